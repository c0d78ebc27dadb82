// DataSet.cpp - the abstract dataset's state machine, cursor and fields.
#include "DataSet.h"

#include "Exceptions.h"

Z_IMPLEMENT_CLASS(TField) {}

Z_IMPLEMENT_CLASS(TDataSet) {
    P.Property("Active", &TDataSet::Active, &TDataSet::SetActive);
    P.Property("Filter", [](const TDataSet& D) { return D.Filter(); }, &TDataSet::SetFilter);
    P.Property("Filtered", &TDataSet::Filtered, &TDataSet::SetFiltered);
}

// An out-of-range value, including any state cast from an integer outside the enumeration, gives
// an empty string rather than indexing past the name list.
QString DataSetStateName(TDataSetState State) {
    const TTypeInfo* T = TypeInfoOf<TDataSetState>();
    return State >= 0 && State < T->EnumNames.size() ? T->EnumNames[State] : QString();
}

// --- TField ------------------------------------------------------------------

Variant TField::Value() const {
    Variant V;
    // A false answer from the descendant (no current record) becomes Null, so a read on an empty
    // or unpositioned dataset never throws here.
    if (!FDataSet->GetFieldData(this, V)) return Variant::Null();
    return V;
}

void TField::SetValue(const Variant& V) {
    // The state check runs before the read-only check, so writing a read-only field while browsing
    // reports RS_DB_NOT_EDITING.
    if (FDataSet->State() != dsEdit && FDataSet->State() != dsInsert)
        throw EDatabaseError(QString::fromLatin1(RS_DB_NOT_EDITING));
    if (FReadOnly) throw EDatabaseError(QString::fromLatin1(RSF_DB_FIELD_READ_ONLY).arg(FFieldName));
    FDataSet->SetFieldData(this, V);
}

bool TField::IsNull() const {
    Variant V;
    // Empty counts as null along with Null and a missing record, so a field never assigned in a
    // new record reads as null.
    return !FDataSet->GetFieldData(this, V) || V.IsNull() || V.IsEmpty();
}

QString TField::AsString() const {
    const Variant V = Value();
    return V.IsNull() ? QString() : V.ToString();
}

// --- TDataSet: opening ---------------------------------------------------------

void TDataSet::Destroy() {
    if (Active()) {
        // Closing may run InternalCancel and InternalClose, either of which can throw; the
        // exception is dropped so that TComponent::Destroy still runs.
        try {
            SetActive(false);
        } catch (...) {
            // A dataset that goes away cannot report: its source is released anyway.
        }
    }
    TComponent::Destroy();
}

void TDataSet::SetActive(bool Value) {
    if (Value == Active()) return;
    if (Value) {
        // The old fields and cursor are reset before InternalOpen so that fields added through
        // AddField get indexes starting at 0 and the first cursor question positions afresh.
        FFields.clear();
        FCurRec = 0;
        FBof = FEof = true;
        FPositioned = false;
        try {
            InternalOpen();
        } catch (...) {
            FFields.clear();
            try {
                InternalClose();
            } catch (...) {
            }
            throw;
        }
        SetState(dsBrowse);
    } else {
        // Cancelling first lets the descendant drop its edit buffer while the source is still
        // open.
        if (Editing()) InternalCancel();
        // The state goes to inactive even when the source fails to close.
        struct TAfter {
            TDataSet* D;
            // Runs as a destructor, so the reset and the move to dsInactive happen after
            // InternalClose whether it returns or throws.
            ~TAfter() {
                D->FFields.clear();
                D->FCurRec = 0;
                D->FBof = D->FEof = true;
                D->FPositioned = false;
                D->SetState(dsInactive);
            }
        } After{this};
        InternalClose();
    }
}

void TDataSet::SetState(TDataSetState S) {
    // Setting the same state again does nothing, so DataStateChanged fires only on a real change.
    if (FState == S) return;
    FState = S;
    DataStateChanged();
}

void TDataSet::CheckActive() const {
    if (!Active()) throw EDatabaseError(QString::fromLatin1(RS_DB_CLOSED));
}

void TDataSet::CheckNotEditing() const {
    if (Editing()) throw EDatabaseError(QString::fromLatin1(RS_DB_EDITING_MOVE));
}

void TDataSet::CheckCanModify() const {
    if (!CanModify()) throw EDatabaseError(QString::fromLatin1(RS_DB_READ_ONLY));
}

// --- TDataSet: cursor ----------------------------------------------------------

void TDataSet::EnsurePositioned() const {
    if (FPositioned || !Active()) return;
    // The flag is set before seeking, so a cursor question asked from inside InternalSeek returns
    // at once instead of recursing.
    FPositioned = true;
    TDataSet* Self = const_cast<TDataSet*>(this);
    // The cursor fields are mutable and the seek is non-const, so const queries such as Eof can
    // position lazily.
    const bool Any = Self->InternalSeek(1);
    FCurRec = Any ? 1 : 0;
    FBof = true;
    FEof = !Any;
}

void TDataSet::SetCursor(int RecNo, bool AtBof, bool AtEof) {
    FPositioned = true;
    FCurRec = RecNo;
    // Record 0 means no record, so it forces both Bof and Eof: SetCursor(0) reports an empty
    // position.
    FBof = AtBof || RecNo == 0;
    FEof = AtEof || RecNo == 0;
}

int TDataSet::CurrentRecNo() const {
    EnsurePositioned();
    return FCurRec;
}

bool TDataSet::Eof() const {
    if (!Active()) return true;
    EnsurePositioned();
    return FEof;
}

bool TDataSet::Bof() const {
    if (!Active()) return true;
    EnsurePositioned();
    return FBof;
}

bool TDataSet::IsEmpty() const {
    if (!Active()) return true;
    // A pending new record counts as content even when the source holds none.
    if (FState == dsInsert) return false;
    EnsurePositioned();
    return FCurRec == 0;
}

int TDataSet::RecNo() const {
    if (!Active()) return 0;
    EnsurePositioned();
    return FCurRec;
}

void TDataSet::SetRecNo(int Value) {
    CheckActive();
    CheckNotEditing();
    EnsurePositioned();
    // A number past the end fails in InternalSeek and leaves the cursor unchanged; for example,
    // with 3 records, SetRecNo(7) keeps the current record.
    if (Value < 1 || Value == FCurRec) return;
    if (InternalSeek(Value)) SetCursor(Value);
}

int TDataSet::RecordCount() const {
    if (!Active()) return 0;
    return const_cast<TDataSet*>(this)->InternalRecordCount();
}

void TDataSet::First() {
    CheckActive();
    CheckNotEditing();
    // Clearing the flag makes EnsurePositioned seek record 1 again and set Bof, which is how First
    // moves.
    FPositioned = false;
    EnsurePositioned();
}

void TDataSet::Last() {
    CheckActive();
    CheckNotEditing();
    const int N = InternalRecordCount();
    // When the dataset is empty or the seek fails, the cursor goes to 0 with Bof and Eof both set.
    if (N > 0 && InternalSeek(N)) {
        SetCursor(N, false, true);
    } else {
        SetCursor(0);
    }
}

void TDataSet::Next() {
    CheckActive();
    CheckNotEditing();
    EnsurePositioned();
    if (FCurRec > 0 && InternalSeek(FCurRec + 1)) {
        SetCursor(FCurRec + 1);
    } else {
        // A Next that cannot move keeps the current record and only raises Eof.
        FEof = true;
    }
}

void TDataSet::Prior() {
    CheckActive();
    CheckNotEditing();
    EnsurePositioned();
    if (FCurRec > 1 && InternalSeek(FCurRec - 1)) {
        SetCursor(FCurRec - 1);
    } else {
        // At record 1, or when the seek fails, the record stays and only Bof is set.
        FBof = true;
    }
}

int TDataSet::MoveBy(int Distance) {
    CheckActive();
    CheckNotEditing();
    int Moved = 0;
    while (Distance > 0 && !Eof()) {
        Next();
        // A step that hits the end is not counted; for example, at record 4 of 5, MoveBy(3) moves
        // once and answers 1.
        if (!FEof) ++Moved;
        --Distance;
    }
    while (Distance < 0 && !Bof()) {
        Prior();
        if (!FBof) --Moved;
        ++Distance;
    }
    return Moved;
}

bool TDataSet::Locate(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    CheckActive();
    CheckNotEditing();
    std::vector<TField*> Fs;
    for (const QString& N : KeyFields.split(u';', Qt::SkipEmptyParts))
        Fs.push_back(FieldByName(N.trimmed()));
    if (Fs.empty()) return false;
    auto Wanted = [&](size_t I) {
        return KeyValues.IsArray() ? KeyValues.GetElement(KeyValues.ArrayLowBound() + int(I)) : KeyValues;
    };
    auto Matches = [&](const Variant& Have, const Variant& Want) {
        // When either side is Null or Empty, the pair matches only if the record's value is Null
        // and the wanted one is Null or Empty.
        if (Have.IsNull() || Want.IsNull() || Want.IsEmpty()) return Have.IsNull() && (Want.IsNull() || Want.IsEmpty());
        if (Options.Contains(loCaseInsensitive) || Options.Contains(loPartialKey)) {
            QString H = Have.ToString(), W = Want.ToString();
            const Qt::CaseSensitivity CS = Options.Contains(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
            // For example, "Smithson" matches "smi" with both options set; with only
            // loCaseInsensitive it must equal "smithson" in any case.
            return Options.Contains(loPartialKey) ? H.startsWith(W, CS) : H.compare(W, CS) == 0;
        }
        try {
            return Variant::Compare(Have, Want) == TVariantRelationship::vrEqual;
        } catch (const Exception&) {
            // Values that Variant::Compare cannot relate count as a mismatch instead of ending the
            // search.
            return false;
        }
    };
    EnsurePositioned();
    const int Start = FCurRec;
    // The scan always starts at record 1, not at the current record, and each seek moves the
    // descendant's record while FCurRec is left alone until a match.
    for (int R = 1; InternalSeek(R); ++R) {
        bool All = true;
        for (size_t I = 0; I < Fs.size() && All; ++I) All = Matches(Fs[I]->Value(), Wanted(I));
        if (All) {
            SetCursor(R);
            return true;
        }
    }
    // Seeking back to the starting record brings the descendant back in line with the unchanged
    // FCurRec; with no record before, nothing is restored.
    if (Start > 0) InternalSeek(Start);
    return false;
}

// --- TDataSet: fields ----------------------------------------------------------

TField* TDataSet::AddField(const QString& Name, TFieldType DataType, int Size, bool ReadOnly) {
    TOwnedPtr<TField> F(NewInstanceOf<TField>());
    F->FDataSet = this;
    F->FFieldName = Name;
    F->FDataType = DataType;
    F->FSize = Size;
    F->FReadOnly = ReadOnly;
    // The index is the count before the push, so it equals the field's position in FFields.
    F->FIndex = int(FFields.size());
    FFields.push_back(std::move(F));
    return FFields.back().get();
}

TField* TDataSet::Fields(int Index) const {
    if (Index < 0 || Index >= int(FFields.size())) RaiseListIndexError(Index);
    return FFields[size_t(Index)].get();
}

TField* TDataSet::FindField(const QString& Name) const {
    for (const auto& F : FFields)
        if (F->FieldName().compare(Name, Qt::CaseInsensitive) == 0) return F.get();
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& Name) const {
    TField* F = FindField(Name);
    if (!F) throw EDatabaseError(QString::fromLatin1(RSF_DB_FIELD_NOT_FOUND).arg(Name));
    return F;
}

// --- TDataSet: editing ---------------------------------------------------------

void TDataSet::Edit() {
    CheckActive();
    if (Editing()) return;
    // The modify check comes before the empty test, so a read-only empty dataset raises
    // RS_DB_READ_ONLY instead of appending.
    CheckCanModify();
    if (IsEmpty()) {
        Append();
        return;
    }
    InternalEdit();
    SetState(dsEdit);
}

void TDataSet::Append() {
    CheckActive();
    CheckNotEditing();
    CheckCanModify();
    InternalInsert();
    SetState(dsInsert);
}

void TDataSet::Post() {
    CheckActive();
    if (!Editing()) throw EDatabaseError(QString::fromLatin1(RS_DB_NOT_EDITING));
    // If InternalPost throws, the state stays dsEdit or dsInsert, so the caller can still Cancel.
    const int R = InternalPost(FState == dsInsert);
    SetCursor(R);
    SetState(dsBrowse);
}

void TDataSet::Cancel() {
    // Being closed also means not editing, so Cancel on a closed dataset does nothing.
    if (!Editing()) return;
    InternalCancel();
    SetState(dsBrowse);
}

void TDataSet::Delete() {
    CheckActive();
    CheckNotEditing();
    CheckCanModify();
    if (IsEmpty()) throw EDatabaseError(QString::fromLatin1(RS_DB_EMPTY));
    const int Was = FCurRec;
    InternalDelete();
    // The record after the deleted one takes its number; at the end, the one before.
    if (InternalSeek(Was)) {
        // For example, with 5 records, deleting record 3 lands on the new record 3, the old 4;
        // deleting record 5 lands on record 4 with Eof set; deleting the only record leaves record
        // 0.
        SetCursor(Was);
    } else if (Was > 1 && InternalSeek(Was - 1)) {
        SetCursor(Was - 1, false, true);
    } else {
        SetCursor(0);
    }
}

void TDataSet::Refresh() {
    CheckActive();
    CheckNotEditing();
    // Positioning first gives the descendant a current record to re-read even right after Open.
    EnsurePositioned();
    InternalRefresh();
}
