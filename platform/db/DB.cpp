// DB.cpp - the abstract dataset's state machine and record-buffer ring,
// data links, field definitions and the field classes.
#include "DB.h"

#include "Application.h"
#include "Exceptions.h"
#include "SysUtils.h"

#include <algorithm>
#include <cmath>
#include <utility>

Z_IMPLEMENT_CLASS(TField) {}
Z_IMPLEMENT_CLASS(TStringField) {}
Z_IMPLEMENT_CLASS(TIntegerField) {}
Z_IMPLEMENT_CLASS(TSmallintField) {}
Z_IMPLEMENT_CLASS(TWordField) {}
Z_IMPLEMENT_CLASS(TBooleanField) {}
Z_IMPLEMENT_CLASS(TFloatField) {}
Z_IMPLEMENT_CLASS(TCurrencyField) {}
Z_IMPLEMENT_CLASS(TDateTimeField) {}

Z_IMPLEMENT_CLASS(TDataSet) {
    P.Property("Active", &TDataSet::Active, &TDataSet::SetActive);
    P.Property("AutoCalcFields", &TDataSet::AutoCalcFields, &TDataSet::SetAutoCalcFields);
    P.Property("Filter", [](const TDataSet& D) { return D.Filter(); }, &TDataSet::SetFilter);
    P.Property("Filtered", &TDataSet::Filtered, &TDataSet::SetFiltered);
}

QString DataSetStateName(TDataSetState State) {
    const TTypeInfo* T = TypeInfoOf<TDataSetState>();
    return State >= 0 && State < T->EnumNames.size() ? T->EnumNames[State] : QString();
}

void DatabaseError(const QString& Msg) { throw EDatabaseError(Msg); }

namespace {
QString Fmt1(const char* Text, const QString& A) { return QString::fromLatin1(Text).arg(A); }
}  // namespace

TFieldValue ToFieldValue(TFieldType DataType, const Variant& Natural) {
    switch (DataType) {
    case ftString:
    case ftMemo:
        if (Natural.VarType() == varString) return Natural;  // already the text kind: one copy
        return Variant(Natural.ToString());
    case ftSmallint: return Variant(qint16(Natural.ToInteger()));
    case ftInteger: return Variant(qint32(Natural.ToInteger()));
    case ftWord: return Variant(quint16(Natural.ToInteger()));
    case ftBoolean: return Variant(qint16(Natural.ToBoolean() ? -1 : 0));
    case ftFloat:
    case ftCurrency:
        if (Natural.VarType() == varDouble) return Natural;
        return Variant(Natural.ToDouble());
    case ftDate: return Variant(qint32(DateTimeToTimeStamp(Natural.ToDate()).Date));
    case ftTime: return Variant(qint32(DateTimeToTimeStamp(Natural.ToDate()).Time));
    case ftDateTime: return Variant(TimeStampToMSecs(DateTimeToTimeStamp(Natural.ToDate())));
    default: return Natural;
    }
}

Variant FromFieldValue(TFieldType DataType, const TFieldValue& Value) {
    TTimeStamp T;
    switch (DataType) {
    case ftString:
    case ftMemo: return Variant(Value.ToString());
    case ftSmallint:
    case ftInteger:
    case ftWord: return Variant(Value.ToInteger());
    case ftBoolean: return Variant(Value.ToInteger() != 0);
    case ftFloat:
    case ftCurrency: return Variant(Value.ToDouble());
    case ftDate:
        T.Date = Value.ToInteger();
        return Variant::FromDate(TimeStampToDateTime(T));
    case ftTime:
        // The time of day on the day TDateTime 0 stands for.
        T.Date = DateDelta;
        T.Time = Value.ToInteger();
        return Variant::FromDate(TimeStampToDateTime(T));
    case ftDateTime: return Variant::FromDate(TimeStampToDateTime(MSecsToTimeStamp(Value.ToDouble())));
    default: return Value;
    }
}

// --- TDataLink ----------------------------------------------------------------

TDataLink::~TDataLink() {
    if (FDataSet) FDataSet->RemoveDataLink(this);
}

void TDataLink::SetDataSet(TDataSet* Value) {
    if (Value == FDataSet) return;
    if (FDataSet) FDataSet->RemoveDataLink(this);
    FDataSet = Value;
    if (FDataSet) FDataSet->AddDataLink(this);
}

void TDataLink::SetBufferCount(int Value) {
    Value = std::max(1, Value);
    if (Value == FBufferCount) return;
    FBufferCount = Value;
    if (FDataSet) FDataSet->UpdateBufferCount();
}

// --- field definitions -----------------------------------------------------------

TFieldDef& TFieldDefs::Add(const QString& Name, TFieldType DataType, int Size, TFieldAttributes Attributes) {
    TFieldDef D;
    D.Name = Name;
    D.DataType = DataType;
    D.Size = Size;
    D.Attributes = Attributes;
    D.FieldNo = Count() + 1;
    FItems.push_back(std::move(D));
    return FItems.back();
}

const TFieldDef* TFieldDefs::Find(const QString& Name) const {
    for (const TFieldDef& D : FItems)
        if (D.Name.compare(Name, Qt::CaseInsensitive) == 0) return &D;
    return nullptr;
}

TField* TFieldDef::CreateField(TDataSet* DataSet) const {
    TField* F = NewInstanceOf<TField>(DataSet->GetFieldClass(DataType));
    F->FFieldName = Name;
    F->FDataType = DataType;
    F->FSize = DataType == ftString || DataType == ftMemo ? Size : 0;
    F->FReadOnly = Attributes.Contains(faReadonly);
    F->FFieldNo = FieldNo;
    F->SetDataSet(DataSet);
    return F;
}

// --- TField ------------------------------------------------------------------------

void TField::Destroy() {
    SetDataSet(nullptr);
    TObject::Destroy();
}

void TField::SetFieldName(const QString& Value) {
    FFieldName = Value;
    if (FDataSet) FDataSet->FieldNamesChanged();
}

void TField::SetDataSet(TDataSet* Value) {
    if (Value == FDataSet) return;
    if (FDataSet) FDataSet->RemoveFieldObject(this);
    FDataSet = Value;
    if (FDataSet) FDataSet->AddFieldObject(this);
}

int TField::Index() const {
    if (!FDataSet) return -1;
    const auto& L = FDataSet->FFields;
    return int(std::find(L.begin(), L.end(), this) - L.begin());
}

bool TField::GetOtherData(TFieldValue* Value) const {
    if (!FDataSet || !FDataSet->Active()) return false;
    return FDataSet->GetCalcFieldData(this, Value);
}

void TField::SetOtherData(const TFieldValue* Value) {
    if (!FDataSet) DatabaseError(Fmt1("Field '%1' has no dataset", DisplayName()));
    FDataSet->SetCalcFieldData(this, Value);
}

QString TField::AsString() const { return GetText(false); }
void TField::SetAsString(const QString& Value) { SetAsVariant(Variant(Value)); }
qint32 TField::AsInteger() const { return AsVariant().ToInteger(); }
void TField::SetAsInteger(qint32 Value) { SetAsVariant(Variant(Value)); }
double TField::AsFloat() const { return AsVariant().ToDouble(); }
void TField::SetAsFloat(double Value) { SetAsVariant(Variant(Value)); }
bool TField::AsBoolean() const { return AsVariant().ToBoolean(); }
void TField::SetAsBoolean(bool Value) { SetAsVariant(Variant(Value)); }
TDateTime TField::AsDateTime() const { return AsVariant().ToDate(); }
void TField::SetAsDateTime(TDateTime Value) { SetAsVariant(Variant::FromDate(Value)); }

// The reading accessors' parts past the kept value (KeptValue answered
// nullptr), each out of line: the accessors' usual path (a kept value)
// then needs no frame for the local value below.
namespace {

[[gnu::noinline]] Variant VariantFromData(const TField* Field) {
    TFieldValue V;
    if (!Field->GetData(&V)) return Variant::Null();
    return V;
}

[[gnu::noinline]] QString TextFromData(const TField* Field) {
    TFieldValue V;
    return Field->GetData(&V) ? V.ToString() : QString();
}

[[gnu::noinline]] Variant TextVariantFromData(const TField* Field) {
    TFieldValue V;
    if (!Field->GetData(&V)) return Variant::Null();
    if (V.VarType() == varString) return V;  // the usual case: no second string
    return Variant(V.ToString());
}

[[gnu::noinline]] Variant FloatVariantFromData(const TField* Field) {
    TFieldValue V;
    if (!Field->GetData(&V)) return Variant::Null();
    if (V.VarType() == varDouble) return V;
    return Variant(V.ToDouble());
}

// The readers' cases past their in-line one, V being the dataset's kept
// value (TField::DataSetKeptValue): TStringField::AsString's,
// TStringField::AsVariant's, TFloatField::AsVariant's. Cold: the reader's
// call to one is laid out away from its in-line case.
[[gnu::cold, gnu::noinline]] QString TextFromKept(const TField* Field, const Variant* V) {
    if (const Variant* K = Field->KeptAsIs(V)) {
        if (const QString* S = K->StringData()) return *S;
        return K->IsNull() || K->IsEmpty() ? QString() : K->ToString();
    }
    return TextFromData(Field);
}

[[gnu::cold, gnu::noinline]] Variant TextVariantFromKept(const TField* Field, const Variant* V) {
    if (const Variant* K = Field->KeptAsIs(V)) {
        if (K->VarType() == varString) return Variant(*K->StringData());
        if (K->IsNull() || K->IsEmpty()) return Variant::Null();
    }
    return TextVariantFromData(Field);
}

[[gnu::cold, gnu::noinline]] Variant FloatVariantFromKept(const TField* Field, const Variant* V) {
    if (const Variant* K = Field->KeptAsIs(V)) {
        if (K->VarType() == varDouble) return *K;
        if (K->IsNull() || K->IsEmpty()) return Variant::Null();
    }
    return FloatVariantFromData(Field);
}

// SetAsVariant's cases past its in-line one, each out of line (that case
// then needs no frame): of a string field, and of a float field.
[[gnu::noinline]] void StringFieldSetOther(TStringField* Field, const Variant& Value) {
    if (Value.IsNull() || Value.IsEmpty())
        Field->Clear();
    else
        Field->SetAsString(Value.ToString());
}

[[gnu::noinline]] void FloatFieldSetOther(TFloatField* Field, const Variant& Value) {
    if (Value.IsNull() || Value.IsEmpty()) {
        Field->Clear();
    } else if (Value.BaseType() == varString || Value.BaseType() == varOleStr) {
        Field->SetAsString(Value.ToString());
    } else {
        Field->SetAsFloat(Value.ToDouble());
    }
}

}  // namespace

Variant TField::AsVariant() const {
    if (const Variant* K = KeptValue()) return K->IsNull() || K->IsEmpty() ? Variant::Null() : *K;
    return VariantFromData(this);
}

void TField::SetAsVariant(const Variant& Value) {
    if (Value.IsNull() || Value.IsEmpty()) {
        SetData(nullptr);
    } else {
        SetData(&Value);
    }
}

QString TField::GetText(bool) const {
    const Variant V = AsVariant();
    return V.IsNull() ? QString() : V.ToString();
}

bool TField::IsValidChar(QChar C) const {
    const int Code = std::min<int>(C.unicode(), 255);
    return (FValidChars[Code >> 6] >> (Code & 63)) & 1u;
}

void TField::SetValidChars(const QString& Chars) {
    std::fill(std::begin(FValidChars), std::end(FValidChars), 0);
    for (QChar C : Chars)
        if (C.unicode() < 256) FValidChars[C.unicode() >> 6] |= 1ull << (C.unicode() & 63);
}

void TField::SetValidCharRange(int From, int To) {
    std::fill(std::begin(FValidChars), std::end(FValidChars), 0);
    for (int C = std::max(0, From); C <= std::min(255, To); ++C) FValidChars[C >> 6] |= 1ull << (C & 63);
}

void TField::AllValidChars() { std::fill(std::begin(FValidChars), std::end(FValidChars), ~0ull); }

// --- TStringField --------------------------------------------------------------------

QString TStringField::AsString() const {
    // The kept text first, with no frame; the rest out of line.
    const Variant* V = DataSetKeptValue();
    if (IsKeptText(V)) [[likely]]
        return *V->StringData();
    return TextFromKept(this, V);
}

void TStringField::SetAsString(const QString& Value) {
    // The whole text is stored: Size only declares the width.
    const TFieldValue V(Value);
    SetData(&V);
}

qint32 TStringField::AsInteger() const { return StrToInt(AsString()); }

double TStringField::AsFloat() const { return double(StrToFloat(AsString())); }

void TStringField::SetAsFloat(double Value) { SetAsString(FloatToStr(Value)); }

bool TStringField::AsBoolean() const {
    const QString S = AsString();
    return !S.isEmpty() && QStringLiteral("TtYy").contains(S.at(0));
}

Variant TStringField::AsVariant() const {
    // The kept text shared in line, with no frame (the variant's own copy
    // of a text goes out of line); the rest out of line.
    const Variant* V = DataSetKeptValue();
    if (IsKeptText(V)) [[likely]]
        return Variant(*V->StringData());
    return TextVariantFromKept(this, V);
}

void TStringField::SetAsVariant(const Variant& Value) {
    // A text, the usual case, first and with no frame: already the text
    // SetAsString would make.
    if (Value.VarType() == varString) [[likely]] {
        SetData(&Value);
        return;
    }
    StringFieldSetOther(this, Value);
}

// --- integer fields --------------------------------------------------------------------

TIntegerField::TIntegerField() : FMin(std::numeric_limits<qint32>::min()), FMax(std::numeric_limits<qint32>::max()) {
    FDataType = ftInteger;
    SetValidChars(QStringLiteral("+-0123456789"));
}

TSmallintField::TSmallintField() {
    FDataType = ftSmallint;
    FMin = -32768;
    FMax = 32767;
}

TWordField::TWordField() {
    FDataType = ftWord;
    FMin = 0;
    FMax = 65535;
}

qint32 TIntegerField::AsInteger() const {
    TFieldValue V;
    return GetData(&V) ? V.ToInteger() : 0;
}

QString TIntegerField::AsString() const {
    TFieldValue V;
    return GetData(&V) ? QString::number(V.ToInteger()) : QString();
}

void TIntegerField::SetAsInteger(qint32 Value) {
    if (Value < FMin || Value > FMax)
        DatabaseError(QString::fromLatin1(RSF_DB_INVALID_VALUE).arg(QString::number(Value), DisplayName()));
    TFieldValue V;
    switch (FDataType) {
    case ftSmallint: V = Variant(qint16(Value)); break;
    case ftWord: V = Variant(quint16(Value)); break;
    default: V = Variant(qint32(Value)); break;
    }
    SetData(&V);
}

void TIntegerField::SetAsString(const QString& Value) {
    if (Value.trimmed().isEmpty()) {
        Clear();
        return;
    }
    bool Ok = false;
    const qint64 N = Value.trimmed().toLongLong(&Ok);
    if (!Ok || N < FMin || N > FMax)
        DatabaseError(QString::fromLatin1(RSF_DB_INVALID_VALUE).arg(Value, DisplayName()));
    SetAsInteger(qint32(N));
}

void TIntegerField::SetAsFloat(double Value) {
    if (!(Value >= FMin && Value <= FMax))
        DatabaseError(QString::fromLatin1(RSF_DB_INVALID_VALUE).arg(FloatToStr(Value), DisplayName()));
    SetAsInteger(qint32(std::llround(Value)));
}

Variant TIntegerField::AsVariant() const {
    TFieldValue V;
    return GetData(&V) ? Variant(V.ToInteger()) : Variant::Null();
}

void TIntegerField::SetAsVariant(const Variant& Value) {
    if (Value.IsNull() || Value.IsEmpty()) {
        Clear();
    } else if (Value.BaseType() == varString || Value.BaseType() == varOleStr) {
        SetAsString(Value.ToString());
    } else {
        SetAsInteger(Value.ToInteger());
    }
}

// --- TBooleanField ------------------------------------------------------------------------

TBooleanField::TBooleanField() { FDataType = ftBoolean; }

bool TBooleanField::AsBoolean() const {
    TFieldValue V;
    return GetData(&V) && V.ToInteger() != 0;
}

void TBooleanField::SetAsBoolean(bool Value) {
    const TFieldValue V(qint16(Value ? -1 : 0));
    SetData(&V);
}

QString TBooleanField::AsString() const {
    if (IsNull()) return QString();
    return AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
}

void TBooleanField::SetAsString(const QString& Value) {
    if (Value.isEmpty()) {
        Clear();
    } else if (QStringLiteral("True").startsWith(Value, Qt::CaseInsensitive)) {
        SetAsBoolean(true);
    } else if (QStringLiteral("False").startsWith(Value, Qt::CaseInsensitive)) {
        SetAsBoolean(false);
    } else {
        DatabaseError(Fmt1(RSF_DB_INVALID_BOOL, Value));
    }
}

Variant TBooleanField::AsVariant() const {
    TFieldValue V;
    return GetData(&V) ? Variant(V.ToInteger() != 0) : Variant::Null();
}

void TBooleanField::SetAsVariant(const Variant& Value) {
    if (Value.IsNull() || Value.IsEmpty()) {
        Clear();
    } else if (Value.BaseType() == varString || Value.BaseType() == varOleStr) {
        SetAsString(Value.ToString());
    } else {
        SetAsBoolean(Value.ToBoolean());
    }
}

// --- TFloatField / TCurrencyField ------------------------------------------------------------

TFloatField::TFloatField() {
    FDataType = ftFloat;
    QString Chars = QStringLiteral("+-0123456789Ee");
    Chars += FormatSettings().DecimalSeparator;
    SetValidChars(Chars);
}

double TFloatField::AsFloat() const {
    TFieldValue V;
    return GetData(&V) ? V.ToDouble() : 0.0;
}

void TFloatField::SetAsFloat(double Value) {
    const TFieldValue V(Value);
    SetData(&V);
}

qint32 TFloatField::AsInteger() const { return qint32(std::llround(AsFloat())); }

QString TFloatField::AsString() const {
    TFieldValue V;
    return GetData(&V) ? FloatToStrF(V.ToDouble(), ffGeneral, 15, 0) : QString();
}

void TFloatField::SetAsString(const QString& Value) {
    if (Value.trimmed().isEmpty()) {
        Clear();
        return;
    }
    long double D = 0;
    if (!TryStrToFloat(Value.trimmed(), D))
        DatabaseError(QString::fromLatin1(RSF_DB_INVALID_VALUE).arg(Value, DisplayName()));
    SetAsFloat(double(D));
}

QString TFloatField::GetText(bool) const { return AsString(); }

Variant TFloatField::AsVariant() const {
    // The kept double of a float field first, with no frame (KeptAsIs hands
    // it on as it is); the rest out of line.
    const Variant* V = DataSetKeptValue();
    if (V && V->VarType() == varDouble && (FDataType == ftFloat || FDataType == ftCurrency)) [[likely]]
        return *V;
    return FloatVariantFromKept(this, V);
}

void TFloatField::SetAsVariant(const Variant& Value) {
    // A double into a field whose SetAsFloat is this class's: that would
    // write a copy of this very value, so Value itself is written, with
    // no frame.
    if (Value.VarType() == varDouble && Z_VIRTUAL_IS_OWN(this, TFloatField, SetAsFloat)) [[likely]] {
        SetData(&Value);
        return;
    }
    FloatFieldSetOther(this, Value);
}

Variant TCurrencyField::AsVariant() const {
    TFieldValue V;
    if (!GetData(&V)) return Variant::Null();
    // A currency value is kept exact; any other number is an amount.
    if (V.VarType() == varCurrency) return V;
    return Variant(V.ToCurrency());
}

QString TCurrencyField::GetText(bool DisplayText) const {
    TFieldValue V;
    if (!GetData(&V)) return QString();
    const int Digits = FormatSettings().CurrencyDecimals;
    return FloatToStrF(V.ToDouble(), DisplayText ? ffCurrency : ffFixed, 15, Digits);
}

// --- TDateTimeField ------------------------------------------------------------------------

TDateTime TDateTimeField::AsDateTime() const {
    TFieldValue V;
    if (!GetData(&V)) return 0;
    TTimeStamp T;
    switch (FDataType) {
    case ftDate:
        T.Date = V.ToInteger();
        T.Time = 0;
        return TimeStampToDateTime(T);
    case ftTime:
        T.Date = DateDelta;
        T.Time = V.ToInteger();
        return TimeStampToDateTime(T);
    default:
        return TimeStampToDateTime(MSecsToTimeStamp(V.ToDouble()));
    }
}

void TDateTimeField::SetAsDateTime(TDateTime Value) {
    const TTimeStamp T = DateTimeToTimeStamp(Value);
    TFieldValue V;
    switch (FDataType) {
    case ftDate: V = Variant(qint32(T.Date)); break;
    case ftTime: V = Variant(qint32(T.Time)); break;
    default: V = Variant(TimeStampToMSecs(T)); break;
    }
    SetData(&V);
}

void TDateTimeField::SetAsString(const QString& Value) {
    if (Value.trimmed().isEmpty()) {
        Clear();
        return;
    }
    TDateTime D = 0;
    bool Ok = false;
    switch (FDataType) {
    case ftDate: Ok = TryStrToDate(Value, D); break;
    case ftTime: Ok = TryStrToTime(Value, D); break;
    default: Ok = TryStrToDateTime(Value, D); break;
    }
    if (!Ok) DatabaseError(QString::fromLatin1(RSF_DB_INVALID_VALUE).arg(Value, DisplayName()));
    SetAsDateTime(D);
}

QString TDateTimeField::GetText(bool) const {
    if (IsNull()) return QString();
    const TDateTime D = AsDateTime();
    switch (FDataType) {
    case ftDate: return DateToStr(D);
    case ftTime: return TimeToStr(D);
    default: return DateTimeToStr(D);
    }
}

Variant TDateTimeField::AsVariant() const {
    return IsNull() ? Variant::Null() : Variant::FromDate(AsDateTime());
}

void TDateTimeField::SetAsVariant(const Variant& Value) {
    if (Value.IsNull() || Value.IsEmpty()) {
        Clear();
    } else if (Value.BaseType() == varString || Value.BaseType() == varOleStr) {
        SetAsString(Value.ToString());
    } else {
        SetAsDateTime(Value.ToDate());
    }
}

// --- TDataSet: lifecycle ---------------------------------------------------------------------

void TDataSet::Create(TComponent* AOwner) { TComponent::Create(AOwner); }

void TDataSet::Destroy() {
    if (Active()) {
        try {
            SetActive(false);
        } catch (...) {
            // The dataset goes away: its source is released below anyway.
        }
        if (Active()) {
            // A descendant refused to close: close the cursor regardless.
            GuardedCall([this] {
                FState = dsInactive;
                CloseCursor();
            });
        }
    }
    // Closing above may not have reached the links (controls disabled, a
    // refused close): each is told that the set is gone.
    while (!FLinks.empty()) {
        TDataLink* L = FLinks.back();
        L->SetDataSet(nullptr);
        GuardedCall([L] { L->DataSetGone(); });
    }
    DestroyFields();
    TComponent::Destroy();
}

void TDataSet::BeginLoading() {
    TComponentState S = ComponentState();
    S.Include(csLoading);
    SetComponentState(S);
}

void TDataSet::EndLoading() {
    TComponentState S = ComponentState();
    S.Exclude(csLoading);
    SetComponentState(S);
    Loaded();
}

void TDataSet::Loaded() {
    if (FOpenPending) {
        FOpenPending = false;
        SetActive(true);
    }
}

void TDataSet::SetActive(bool Value) {
    // The state it asks for already (the usual call: an open on an open
    // set) is answered without a frame; a change (or loading) goes on.
    if (Value == Active() && !Loading()) [[likely]]
        return;
    ChangeActive(Value);
}

void TDataSet::ChangeActive(bool Value) {
    if (Loading()) {
        FOpenPending = Value;
        return;
    }
    if (Value == Active()) return;
    if (Value) {
        Fire(BeforeOpen);
        try {
            OpenCursor();
            SetState(dsBrowse);
            DataEvent(deDataSetChange, 0);
        } catch (...) {
            // Whatever failed (the silent abort too): the cursor closes.
            FState = dsInactive;
            try {
                CloseCursor();
            } catch (...) {
            }
            throw;
        }
        Fire(AfterOpen);
        if (!IsEmpty()) DoAfterScroll();
    } else {
        Fire(BeforeClose);
        if (FState == dsEdit || FState == dsInsert) {
            try {
                InternalCancel();
            } catch (...) {
            }
        }
        SetState(dsInactive);
        CloseCursor();
        Fire(AfterClose);
    }
}

void TDataSet::OpenCursor() {
    FDefaultFields = FFields.empty();
    InternalOpen();
    BindFields();
    FBOF = true;
    FEOF = true;
    UpdateBufferCount();
    // The ring from the first record.
    ClearBuffers();
    InternalFirst();
    if (GetNextRecord()) GetNextRecords();
    FBOF = true;
    FEOF = FRecordCount == 0;
}

void TDataSet::CloseCursor() {
    TryFinally([this] { InternalClose(); },
               [this] {
                   FreeBuffers();
                   if (FDefaultFields) DestroyFields();
                   FDefaultFields = false;
               });
}

TDataSetState TDataSet::SetTempState(TDataSetState Value) {
    const TDataSetState Old = FState;
    FState = Value;
    ++FDisableCount;
    NoteUnwatched();
    FModified = false;
    return Old;
}

void TDataSet::RestoreState(TDataSetState Value) {
    FState = Value;
    --FDisableCount;
    NoteUnwatched();
    FModified = false;
}

void TDataSet::CheckActive() const {
    if (!Active()) DatabaseError(QString::fromLatin1(RS_DB_CLOSED));
}

// --- TDataSet: data links and events ------------------------------------------------------

void TDataSet::AddDataLink(TDataLink* L) {
    FLinks.push_back(L);
    NoteUnwatched();
    UpdateBufferCount();
}

void TDataSet::RemoveDataLink(TDataLink* L) {
    FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), L), FLinks.end());
    NoteUnwatched();
    UpdateBufferCount();
}

void TDataSet::DisableControls() {
    if (FDisableCount == 0) {
        FDisableState = FState;
        FEnableEvent = deDataSetChange;
    }
    ++FDisableCount;
    NoteUnwatched();
}

void TDataSet::EnableControls() {
    if (FDisableCount == 0) return;
    --FDisableCount;
    NoteUnwatched();
    if (FDisableCount != 0) return;
    if (FDisableState != FState) DataEvent(deUpdateState, 0);
    if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FEnableEvent, 0);
}

void TDataSet::TellDataEvent(TDataEvent Event, qintptr Info) {
    if (Event == deFieldChange) {
        auto* F = reinterpret_cast<TField*>(Info);
        if (F && (F->FieldKind() == fkData || F->FieldKind() == fkInternalCalc)) FModified = true;
        // A data field changed: the active record's calculated fields follow.
        if (F && F->FieldKind() == fkData && FState != dsSetKey && FState != dsCalcFields && FAutoCalcFields)
            CalculateFields(ActiveSlot());
    }
    if (FDisableCount == 0) {
        if (FLinks.empty()) return;
        // A link may detach itself while it hears the event.
        const std::vector<TDataLink*> Links = FLinks;
        for (TDataLink* L : Links)
            if (std::find(FLinks.begin(), FLinks.end(), L) != FLinks.end()) L->DataEvent(Event, Info);
    } else if ((Event == deUpdateState && FState == dsInactive) || Event == deLayoutChange) {
        FEnableEvent = deLayoutChange;
    }
}

void TDataSet::CalculateFields(int Slot) {
    if (FCalcFieldCount == 0 || Slot < 0 || Slot >= int(FCalcValues.size())) return;
    for (TFieldValue& V : FCalcValues[size_t(Slot)]) V = Variant::Null();
    if (!OnCalcFields) return;
    const TDataSetState Old = SetTempState(dsCalcFields);
    const int OldSlot = FCalcSlot;
    SetCalcSlot(Slot);
    TryFinally([this] { OnCalcFields(this); },
               [&] {
                   SetCalcSlot(OldSlot);
                   RestoreState(Old);
               });
}

int TDataSet::ActiveSlot() const {
    if (FCalcSlot >= 0) return FCalcSlot;
    if (FBuffers.empty() || FBufferCount == 0) return -1;
    if (FSpareActive) return int(std::find(FBuffers.begin(), FBuffers.end(), FSpareActive) - FBuffers.begin());
    return FActiveRecord;
}

bool TDataSet::GetCalcFieldData(const TField* F, TFieldValue* Value) const {
    const int Slot = ActiveSlot();
    if (Slot < 0 || size_t(Slot) >= FCalcValues.size() || F->FCalcIndex < 0) return false;
    const TFieldValue& V = FCalcValues[size_t(Slot)][size_t(F->FCalcIndex)];
    if (V.IsNull() || V.IsEmpty()) return false;
    if (Value) *Value = V;
    return true;
}

void TDataSet::SetCalcFieldData(TField* F, const TFieldValue* Value) {
    const TDataSetState S = FState;
    if (S != dsEdit && S != dsInsert && S != dsSetKey && S != dsCalcFields && S != dsFilter && S != dsNewValue &&
        S != dsInternalCalc)
        DatabaseError(QString::fromLatin1(RS_DB_NOT_EDITING));
    const int Slot = ActiveSlot();
    if (Slot < 0 || size_t(Slot) >= FCalcValues.size() || F->FCalcIndex < 0) return;
    FCalcValues[size_t(Slot)][size_t(F->FCalcIndex)] = Value ? *Value : Variant::Null();
    if (S != dsCalcFields && S != dsFilter && S != dsNewValue) DataEvent(deFieldChange, reinterpret_cast<qintptr>(F));
}

// --- TDataSet: the ring ----------------------------------------------------------------------

void TDataSet::UpdateBufferCount() {
    if (!IsCursorOpenSafe()) return;
    int N = 1;
    for (TDataLink* L : FLinks) N = std::max(N, L->BufferCount());
    if (N == FBufferCount) return;
    if (FBufferCount == 0 || FRecordCount == 0) {
        SetBufListSize(N);
        if (FState != dsInactive && FRecordCount == 0) {
            // Nothing shown yet: nothing to keep.
        }
        return;
    }
    // Keep the active record: reposition on it, then refill around it.
    UpdateCursorPos();
    MoveBuffer(FActiveRecord, 0);
    FRecordCount = 0;
    SetBufListSize(N);
    if (FetchRecord(0, gmCurrent, false) == grOK) {
        ActivateBuffers();
        GetNextRecords();
        GetPriorRecords();
    } else {
        ClearBuffers();
    }
    DataEvent(deDataSetChange, 0);
}

bool TDataSet::IsCursorOpenSafe() const { return FState != dsInactive || IsCursorOpen(); }

void TDataSet::SetBufListSize(int Value) {
    const size_t Want = size_t(Value) + 1;
    while (FBuffers.size() > Want) {
        FreeRecordBuffer(FBuffers.back());
        FBuffers.pop_back();
    }
    while (FBuffers.size() < Want) FBuffers.push_back(AllocRecordBuffer());
    FCalcValues.resize(FCalcFieldCount > 0 ? Want : 0);
    for (auto& C : FCalcValues) C.resize(size_t(FCalcFieldCount));
    SetBufferCount(Value);
    FRecordCount = std::min(FRecordCount, FBufferCount);
    FActiveRecord = std::min(FActiveRecord, std::max(0, FRecordCount - 1));
}

void TDataSet::FreeBuffers() {
    for (TRecordBuffer& B : FBuffers) FreeRecordBuffer(B);
    FBuffers.clear();
    FCalcValues.clear();
    SetBufferCount(0);
    FRecordCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
    FBOF = FEOF = true;
}

void TDataSet::MoveBuffer(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex) return;
    TRecordBuffer B = FBuffers[size_t(CurIndex)];
    if (CurIndex < NewIndex) {
        for (int I = CurIndex; I < NewIndex; ++I) FBuffers[size_t(I)] = FBuffers[size_t(I) + 1];
    } else {
        for (int I = CurIndex; I > NewIndex; --I) FBuffers[size_t(I)] = FBuffers[size_t(I) - 1];
    }
    FBuffers[size_t(NewIndex)] = B;
    // The calculated values travel with their buffer.
    if (!FCalcValues.empty()) {
        const auto First = FCalcValues.begin();
        if (CurIndex < NewIndex) {
            std::rotate(First + CurIndex, First + CurIndex + 1, First + NewIndex + 1);
        } else {
            std::rotate(First + NewIndex, First + CurIndex, First + CurIndex + 1);
        }
    }
}

TGetResult TDataSet::FetchRecord(int Slot, TGetMode GetMode, bool DoCheck) {
    const TGetResult R = GetRecord(FBuffers[size_t(Slot)], GetMode, DoCheck);
    if (R == grOK && FCalcFieldCount > 0) CalculateFields(Slot);
    return R;
}

void TDataSet::SetCurrentRecord(int Index) {
    if (FCurrentRecord == Index) return;
    TRecordBuffer B = FBuffers[size_t(Index)];
    switch (GetBookmarkFlag(B)) {
    case bfCurrent:
    case bfInserted: InternalSetToRecord(B); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
    }
    FCurrentRecord = Index;
}

bool TDataSet::GetNextRecord() {
    TGetMode Mode = gmNext;
    if (FRecordCount > 0) {
        SetCurrentRecord(FRecordCount - 1);
        if (FState == dsInsert && FCurrentRecord == FActiveRecord &&
            GetBookmarkFlag(FBuffers[size_t(FActiveRecord)]) == bfCurrent)
            Mode = gmCurrent;
    }
    const bool Ok = FetchRecord(FRecordCount, Mode, true) == grOK;
    if (Ok) {
        if (FRecordCount == 0) {
            ActivateBuffers();
        } else if (FRecordCount < FBufferCount) {
            ++FRecordCount;
        } else {
            MoveBuffer(0, FRecordCount);
        }
        FCurrentRecord = FRecordCount - 1;
    } else {
        CursorPosChanged();
    }
    return Ok;
}

bool TDataSet::GetPriorRecord() {
    if (FRecordCount > 0) SetCurrentRecord(0);
    const bool Ok = FetchRecord(FRecordCount, gmPrior, true) == grOK;
    if (Ok) {
        if (FRecordCount == 0) {
            ActivateBuffers();
        } else {
            MoveBuffer(FRecordCount, 0);
            if (FRecordCount < FBufferCount) {
                ++FRecordCount;
                ++FActiveRecord;
            }
        }
        FCurrentRecord = 0;
    } else {
        CursorPosChanged();
    }
    return Ok;
}

int TDataSet::GetNextRecords() {
    int N = 0;
    try {
        while (FRecordCount < FBufferCount && GetNextRecord()) ++N;
    } catch (...) {
        InternalHandleException();
    }
    return N;
}

int TDataSet::GetPriorRecords() {
    int N = 0;
    try {
        while (FRecordCount < FBufferCount && GetPriorRecord()) ++N;
    } catch (...) {
        InternalHandleException();
    }
    return N;
}

void TDataSet::RecordNotFoundError() { DatabaseError(QString::fromLatin1(RS_DB_RECORD_NOT_FOUND)); }

bool TDataSet::ReadSingleNeighbour(TRecordBuffer Buffer) {
    return GetRecord(Buffer, gmNext, false) == grOK || GetRecord(Buffer, gmPrior, false) == grOK;
}

// (Forced in line: Resync's one-buffer case runs per record a search finds.)
[[gnu::always_inline]] inline void TDataSet::ResyncSingle(TResyncModes Mode) {
    TRecordBuffer B = FBuffers[size_t(FRecordCount)];
    if (Mode.Contains(rmExact)) {
        CursorPosChanged();
        if (GetRecord(B, gmCurrent, true) != grOK) RecordNotFoundError();
    } else if (GetRecord(B, gmCurrent, false) != grOK && !ReadSingleNeighbour(B)) {
        ClearBuffers();
        return;
    }
    // MoveBuffer(FRecordCount, 0) of two buffers (no calculated values
    // travel with them), then ActivateBuffers.
    if (FRecordCount != 0) std::swap(FBuffers[0], FBuffers[1]);
    ActivateBuffers();
}

void TDataSet::Resync(TResyncModes Mode) {
    // A ring of one buffer without calculated fields (a dataset nobody
    // shows, as after an object's post): the record read is the ring, with
    // no neighbour to read in any mode ((1 - 1) / 2 = 0 centred, and the
    // active record is the only one), and nothing to calculate. The same
    // reads, buffer order and event as ResyncRing's, without the general
    // steps.
    if (FBufferCount == 1 && FCalcFieldCount == 0) [[likely]] {
        ResyncSingle(Mode);
        // deDataSetChange, which TDataSet's own DataEvent answers at once
        // while nobody watches (FUnwatched): no call then.
        if (!FUnwatched || !OwnDataEvent()) DataEvent(deDataSetChange, 0);
        return;
    }
    ResyncRing(Mode);
}

void TDataSet::ResyncRing(TResyncModes Mode) {
    if (Mode.Contains(rmExact)) {
        CursorPosChanged();
        if (FetchRecord(FRecordCount, gmCurrent, true) != grOK) RecordNotFoundError();
    } else if (FetchRecord(FRecordCount, gmCurrent, false) != grOK &&
               FetchRecord(FRecordCount, gmNext, false) != grOK &&
               FetchRecord(FRecordCount, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange, 0);
        return;
    }
    int Count = Mode.Contains(rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
    MoveBuffer(FRecordCount, 0);
    ActivateBuffers();
    // A single record buffer (a dataset nobody shows) is full with the
    // record just read: the reads of neighbours below would stop before
    // their first step. Only the change event remains.
    if (Count == 0 && FRecordCount >= FBufferCount) {
        DataEvent(deDataSetChange, 0);
        return;
    }
    try {
        try {
            while (Count > 0 && GetPriorRecord()) --Count;
        } catch (...) {
            InternalHandleException();
        }
        GetNextRecords();
        GetPriorRecords();
    } catch (...) {
        GuardedCall([this] { DataEvent(deDataSetChange, 0); });
        throw;
    }
    DataEvent(deDataSetChange, 0);
}

// --- TDataSet: navigation ---------------------------------------------------------------------

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    TryFinally(
        [this] {
            InternalFirst();
            if (GetNextRecord()) GetNextRecords();
        },
        [this] {
            FBOF = true;
            DataEvent(deDataSetChange, 0);
        });
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    TryFinally(
        [this] {
            InternalLast();
            if (GetPriorRecord()) GetPriorRecords();
        },
        [this] {
            FEOF = true;
            DataEvent(deDataSetChange, 0);
        });
    DoAfterScroll();
}

int TDataSet::MoveBy(int Distance) {
    CheckActive();
    if ((Distance > 0 && FEOF) || (Distance < 0 && FBOF) || Distance == 0) return 0;
    if (Distance == 1 && FState == dsBrowse && FBufferCount == 1 && FRecordCount == 1 && !DataEventsHeard()) {
        // A forward step of a dataset nobody shows (a scan such as a list's
        // load): the same steps as below, without the events nobody hears
        // (CheckBrowseMode has nothing to post in browse state, and the
        // scroll event reaches nobody).
        DoBeforeScroll();
        FBOF = false;
        FEOF = false;
        const bool Moved = GetNextRecord();
        if (!Moved) FEOF = true;
        DoAfterScroll();
        return Moved ? 1 : 0;
    }
    CheckBrowseMode();
    DoBeforeScroll();
    int Result = 0;
    FBOF = false;
    FEOF = false;
    const int OldRecordCount = FRecordCount;
    int ScrollCount = 0;
    // The links hear the scroll also when a step raised.
    auto Steps = [&] {
        while (Distance > 0) {
            if (FActiveRecord < FRecordCount - 1) {
                ++FActiveRecord;
            } else {
                const int I = FRecordCount < FBufferCount ? 0 : 1;
                if (!GetNextRecord()) {
                    FEOF = true;
                    break;
                }
                ScrollCount -= I;
                if (I == 0) FActiveRecord = FRecordCount - 1;
            }
            --Distance;
            ++Result;
        }
        while (Distance < 0) {
            if (FActiveRecord > 0) {
                --FActiveRecord;
            } else {
                const int I = FRecordCount < FBufferCount ? 0 : 1;
                if (!GetPriorRecord()) {
                    FBOF = true;
                    break;
                }
                ScrollCount += I;
                FActiveRecord = 0;
            }
            ++Distance;
            --Result;
        }
    };
    TryFinally(Steps, [&] {
        if (FRecordCount != OldRecordCount) {
            DataEvent(deDataSetChange, 0);
        } else {
            DataEvent(deDataSetScroll, ScrollCount);
        }
    });
    DoAfterScroll();
    return Result;
}

bool TDataSet::CanReadForward(const TField* Field) const {
    return FState == dsBrowse && !FEOF && FBufferCount == 1 && FRecordCount == 1 && FCalcFieldCount == 0 &&
           !BeforeScroll && !AfterScroll && Field && Field->DataSet() == this && Field->FieldKind() == fkData &&
           !DataEventsHeard();
}

int TDataSet::ReadForward(TField* Field, int Max, const std::function<void(const Variant&)>& Sink) {
    if (Max <= 0 || !CanReadForward(Field)) return 0;
    // The loop's forward steps (MoveBy's path for a set nobody shows) with
    // no handler to fire and no calculated field to compute: what remains
    // of each is the descendant's move and the flags set here.
    bool AtEnd = false;
    bool Stepped = false;
    int Read = 0;
    try {
        Read = InternalReadForward(Field, Max, Sink, AtEnd, Stepped);
    } catch (...) {
        if (Stepped) {
            // Raised by a Sink after a step, or by a step itself: the
            // cursor stands on the active buffer, as MoveBy leaves it.
            FBOF = false;
            FCurrentRecord = 0;
        }
        throw;
    }
    if (Read == 0) return 0;
    FBOF = false;
    if (AtEnd) {
        FEOF = true;
        CursorPosChanged();  // as after a failed GetNextRecord
    } else {
        FCurrentRecord = 0;
    }
    return Read;
}

int TDataSet::InternalReadForward(TField*, int, const std::function<void(const Variant&)>&, bool&, bool&) {
    return 0;
}

void TDataSet::SetRecNo(int) {}

bool TDataSet::Locate(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    CheckBrowseMode();
    std::vector<TField*> Fs;
    for (const QString& N : KeyFields.split(u';', Qt::SkipEmptyParts)) Fs.push_back(FieldByName(N.trimmed()));
    if (Fs.empty()) return false;
    auto Wanted = [&](size_t I) {
        return KeyValues.IsArray() ? KeyValues.GetElement(KeyValues.ArrayLowBound() + int(I)) : KeyValues;
    };
    auto Matches = [&](const Variant& Have, const Variant& Want) {
        if (Have.IsNull() || Want.IsNull() || Want.IsEmpty())
            return Have.IsNull() && (Want.IsNull() || Want.IsEmpty());
        if (Options.Contains(loCaseInsensitive) || Options.Contains(loPartialKey)) {
            const QString H = Have.ToString(), W = Want.ToString();
            const Qt::CaseSensitivity CS = Options.Contains(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
            return Options.Contains(loPartialKey) ? H.startsWith(W, CS) : H.compare(W, CS) == 0;
        }
        try {
            return Variant::Compare(Have, Want) == TVariantRelationship::vrEqual;
        } catch (const Exception&) {
            return false;
        }
    };
    // Walk with the controls quiet; the position found is shown once.
    const TBookmark Start = GetBookmark();
    bool Found = false;
    DisableControls();
    try {
        for (First(); !Eof(); Next()) {
            bool All = true;
            for (size_t I = 0; I < Fs.size() && All; ++I) All = Matches(Fs[I]->AsVariant(), Wanted(I));
            if (All) {
                Found = true;
                break;
            }
        }
        if (!Found && !Start.isEmpty()) GotoBookmark(Start);
    } catch (...) {
        GuardedCall([this] { EnableControls(); });
        throw;
    }
    EnableControls();
    return Found;
}

Variant TDataSet::Lookup(const QString& KeyFields, const Variant& KeyValues, const QString& ResultFields) {
    CheckActive();
    const TBookmark Start = GetBookmark();
    Variant Result;
    DisableControls();
    try {
        if (Locate(KeyFields, KeyValues, {})) {
            const QStringList Names = ResultFields.split(u';', Qt::SkipEmptyParts);
            if (Names.size() == 1) {
                Result = FieldByName(Names[0].trimmed())->AsVariant();
            } else {
                Result = Variant::CreateArray(0, int(Names.size()) - 1);
                for (int I = 0; I < Names.size(); ++I)
                    Result.PutElement(I, FieldByName(Names[I].trimmed())->AsVariant());
            }
        }
        if (!Start.isEmpty()) GotoBookmark(Start);
    } catch (...) {
        GuardedCall([this] { EnableControls(); });
        throw;
    }
    EnableControls();
    return Result;
}

// --- TDataSet: bookmarks ------------------------------------------------------------------------

bool TDataSet::BookmarkAvailable() const {
    return (FState == dsBrowse || FState == dsEdit || FState == dsInsert) && !IsEmpty() &&
           GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() const {
    TBookmark B;
    if (!BookmarkAvailable()) return B;
    B.resize(FBookmarkSize);
    GetBookmarkData(ActiveBuffer(), B);
    return B;
}

void TDataSet::GotoBookmark(const TBookmark& Value) {
    if (Value.isEmpty()) return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(Value);
    Resync({rmExact, rmCenter});
    DoAfterScroll();
}

bool TDataSet::ReadSpareRecord(const TBookmark& Bookmark, const std::function<void()>& Fn) {
    CheckActive();
    if (FSpareActive) DatabaseError(QStringLiteral("A spare-record read is already running"));
    // The spare is the buffer past the window; the descendant's cursor is
    // left where it was (FCurrentRecord still describes it after the read
    // through InternalSetToRecord below).
    TRecordBuffer Spare = FBuffers[size_t(FRecordCount)];
    SetBookmarkData(Spare, Bookmark);
    SetBookmarkFlag(Spare, bfCurrent);
    const int OldCurrent = FCurrentRecord;
    InternalSetToRecord(Spare);
    CursorPosChanged();
    bool Ok = false;
    TryFinally(
        [&] {
            Ok = FetchRecord(FRecordCount, gmCurrent, false) == grOK;
            if (!Ok) return;
            SetSpareActive(Spare);
            Fn();
        },
        [&] {
            SetSpareActive(nullptr);
            CursorPosChanged();
            if (OldCurrent >= 0 && OldCurrent < FRecordCount) SetCurrentRecord(OldCurrent);
        });
    return Ok;
}

// --- TDataSet: fields ------------------------------------------------------------------------------

void TDataSet::AddFieldObject(TField* F) {
    FFields.push_back(F);
    FieldNamesChanged();
}

void TDataSet::RemoveFieldObject(TField* F) {
    FFields.erase(std::remove(FFields.begin(), FFields.end(), F), FFields.end());
    FieldNamesChanged();
}

void TDataSet::DestroyFields() {
    while (!FFields.empty()) FFields.back()->Free();
}

TField* TDataSet::Fields(int Index) const {
    if (Index < 0 || Index >= int(FFields.size())) RaiseListIndexError(Index);
    return FFields[size_t(Index)];
}

// The most fields FindField checks pairwise for equal names (once per
// change of the list) to search from its last hit.
constexpr size_t MaxHintedFields = 64;

// KnownField's table: entries per field (a power of two, the smallest
// at least this many times the fields), so that the names a class uses
// stay well below half of it.
constexpr size_t NameHintsPerField = 4;
constexpr size_t MinNameHints = 16;

// In line here: the two look-ups below ask it next.
inline TField* TDataSet::KnownField(const QString& Name) const {
    const size_t Size = FNameHints.size();
    if (Size == 0) return nullptr;
    const QChar* P = Name.constData();
    for (size_t I = NameHintHash(P) & (Size - 1);; I = (I + 1) & (Size - 1)) {
        const TNameHint& H = FNameHints[I];
        if (!H.Data) return nullptr;
        if (H.Data != P) continue;
        TField* F = H.Field;
        if (!SameName(F->FieldName(), Name)) return nullptr;
        FFindHint = F->FFindNext;
        return F;
    }
}

void TDataSet::RememberName(const QString& Name, TField* F) const {
    if (FNamesUnique != 1 || !SameName(F->FieldName(), Name)) return;
    if (FNameHints.empty()) {
        size_t Size = MinNameHints;
        while (Size < NameHintsPerField * FFields.size()) Size *= 2;
        FNameHints.assign(Size, TNameHint());
    } else if (2 * (FNameHintCount + 1) > FNameHints.size()) {
        std::fill(FNameHints.begin(), FNameHints.end(), TNameHint());
        FNameHintCount = 0;
    }
    const QChar* P = Name.constData();
    const size_t Mask = FNameHints.size() - 1;
    size_t I = NameHintHash(P) & Mask;
    // An entry of the same address (another text there before) is replaced.
    while (FNameHints[I].Data && FNameHints[I].Data != P) I = (I + 1) & Mask;
    if (!FNameHints[I].Data) ++FNameHintCount;
    FNameHints[I] = TNameHint{P, F};
}

TField* TDataSet::SearchAndRemember(const QString& Name) const {
    TField* F = SearchField(Name);
    if (F) RememberName(Name, F);
    return F;
}

// In line here: the two look-ups below ask it first.
inline TField* TDataSet::SkipHintedField(const QString& Name) const {
    const TField* Hint = FFindHint;
    if (!Hint) return nullptr;
    TField* F = Hint->FFindNext;
    if (!SameName(F->FFieldName, Name)) return nullptr;
    FollowWrap(Hint, F);
    FFindHint = F->FFindNext;
    return F;
}

inline TField* TDataSet::LongHintedField(const QString& Name) const {
    TField* F = FFindHint;
    if (!F || Name.size() <= SameCharsInPlaceMax || !SameName(F->FFieldName, Name)) return nullptr;
    FFindHint = F->FFindNext;
    return F;
}

// LookUpField and LookUpFieldOrRaise try the field after the hinted one
// first, without a frame, for a name compared in place (LongHintedField
// finds nothing for such a name: the order of the tries is the same).
TField* TDataSet::LookUpField(const QString& Name) const {
    if (Name.size() <= SameCharsInPlaceMax)
        if (TField* F = SkipHintedField(Name)) return F;
    return LookUpFieldPastNext(Name, false);
}

TField* TDataSet::LookUpFieldOrRaise(const QString& Name) const {
    if (Name.size() <= SameCharsInPlaceMax)
        if (TField* F = SkipHintedField(Name)) return F;
    return LookUpFieldPastNext(Name, true);
}

TField* TDataSet::LiteralFieldOrRaise(const char16_t* Name, qsizetype Size) const {
    // The very text QStringLiteral makes: no data of its own, the
    // literal's characters in place.
    const QString S(QStringPrivate(nullptr, const_cast<char16_t*>(Name), Size));
    return LookUpFieldOrRaise(S);
}

TField* TDataSet::LookUpFieldPastNext(const QString& Name, bool Raise) const {
    if (Name.size() > SameCharsInPlaceMax) {
        if (TField* F = LongHintedField(Name)) return F;
        if (TField* F = SkipHintedField(Name)) return F;
    }
    const TField* Hint = FFindHint;
    TField* F = KnownField(Name);
    if (!F) F = SearchAndRemember(Name);
    if (F && Hint && FFindHint) FollowWrap(Hint, F);
    if (!F && Raise) DatabaseError(Fmt1(RSF_DB_FIELD_NOT_FOUND, Name));
    return F;
}

TField* TDataSet::SearchField(const QString& Name) const {
    const size_t N = FFields.size();
    if (FNamesUnique < 0) {
        // Pairwise, with the very compare of the search below; a long list
        // keeps the plain search.
        FNamesUnique = N > 0 && N <= MaxHintedFields ? 1 : 0;
        for (size_t I = 0; FNamesUnique == 1 && I < N; ++I)
            for (size_t J = I + 1; J < N; ++J)
                if (FFields[I]->FieldName().compare(FFields[J]->FieldName(), Qt::CaseInsensitive) == 0) {
                    FNamesUnique = 0;
                    break;
                }
        if (FNamesUnique == 1) {
            for (size_t I = 0; I < N; ++I) {
                FFields[I]->FFindIndex = I;
                FFields[I]->FFindNext = FFields[I + 1 < N ? I + 1 : 0];
            }
            FFindHint = FFields[0];
        }
    }
    // Every field is compared once, from the start field on, wrapping
    // around; with unique names the match is the one match. A name spelt
    // exactly as the field's (the usual case) is found by the plain
    // compare, without folding each character.
    const size_t Start = FFindHint ? FFindHint->FFindIndex : 0;
    for (size_t K = 0; K < N; ++K) {
        const size_t I = Start + K < N ? Start + K : Start + K - N;
        TField* F = FFields[I];
        const QString& FN = F->FieldName();
        if (FN.size() == Name.size() && (SameChars(FN, Name) || FN.compare(Name, Qt::CaseInsensitive) == 0)) {
            if (FFindHint) FFindHint = F->FFindNext;
            return F;
        }
    }
    return nullptr;
}

void TDataSet::SetTaggedField(const void* Tag, TField* Field) const {
    if (!Tag || std::find(FFields.begin(), FFields.end(), Field) == FFields.end()) {
        FFieldTag = nullptr;
        return;
    }
    FFieldTag = Tag;
    FTaggedField = Field;
}

TClass TDataSet::GetFieldClass(TFieldType FieldType) const {
    switch (FieldType) {
    case ftSmallint: return &TSmallintField::ClassInfo();
    case ftInteger: return &TIntegerField::ClassInfo();
    case ftWord: return &TWordField::ClassInfo();
    case ftBoolean: return &TBooleanField::ClassInfo();
    case ftFloat: return &TFloatField::ClassInfo();
    case ftCurrency: return &TCurrencyField::ClassInfo();
    case ftDate:
    case ftTime:
    case ftDateTime: return &TDateTimeField::ClassInfo();
    case ftString:
    case ftMemo: return &TStringField::ClassInfo();
    default:
        // Generated keys, large integers, exact numbers, binary data: the
        // value in the kind its source gives.
        return &TField::ClassInfo();
    }
}

void TDataSet::UpdateFieldDefs() {
    if (FFieldDefs.Updated()) return;
    InitFieldDefs();
    FFieldDefs.SetUpdated(true);
}

void TDataSet::InitFieldDefs() {
    if (FDefaultFields || FFields.empty()) {
        InternalInitFieldDefs();
        return;
    }
    // Definitions from the persistent fields.
    FFieldDefs.Clear();
    for (TField* F : FFields)
        if (F->FieldKind() == fkData)
            FFieldDefs.Add(F->FieldName(), F->DataType(), F->Size(),
                           F->ReadOnly() ? TFieldAttributes{faReadonly} : TFieldAttributes{});
}

void TDataSet::CreateFields() {
    for (int I = 0; I < FFieldDefs.Count(); ++I) FFieldDefs.Items(I).CreateField(this);
}

void TDataSet::BindFields() {
    FCalcFieldCount = 0;
    for (TField* F : FFields) {
        F->FCalcIndex = F->Calculated() ? FCalcFieldCount++ : -1;
        if (F->FieldKind() != fkData) {
            F->FFieldNo = 0;
            continue;
        }
        const TFieldDef* D = FFieldDefs.Find(F->FieldName());
        F->FFieldNo = D ? D->FieldNo : 0;
    }
    NoteUnwatched();
}

TField* TDataSet::AddField(const QString& Name, TFieldType DataType, int Size, bool ReadOnly) {
    const TFieldDef& D = FFieldDefs.Add(Name, DataType, Size, ReadOnly ? TFieldAttributes{faReadonly} : TFieldAttributes{});
    FFieldDefs.SetUpdated(true);
    if (!FDefaultFields) return FindField(Name);
    return D.CreateField(this);
}

// --- TDataSet: editing -------------------------------------------------------------------------------

void TDataSet::EndEditForBrowse() {
    UpdateRecord();
    if (FModified) {
        Post();
    } else {
        Cancel();
    }
}

void TDataSet::NotEditingError() { DatabaseError(QString::fromLatin1(RS_DB_NOT_EDITING)); }

void TDataSet::CheckOperation(void (TDataSet::*Operation)(), const TDataSetErrorEvent& ErrorEvent) {
    for (;;) {
        try {
            UpdateCursorPos();
            (this->*Operation)();
            return;
        } catch (const EDatabaseError& E) {
            TDataAction Action = daFail;
            if (ErrorEvent) ErrorEvent(this, E, Action);
            if (Action == daFail) throw;
            if (Action == daAbort) Abort();
        }
    }
}

void TDataSet::Edit() {
    if (FState == dsEdit || FState == dsInsert) return;
    if (FRecordCount == 0) {
        Insert();
        return;
    }
    if (FState == dsBrowse && !BeforeEdit && !OnEditError && !AfterEdit && Unheard()) [[likely]] {
        // An edit nobody hears (an object's save): in browse state
        // CheckBrowseMode has only its event to send; the checks and the
        // operation as in EditHeard, the state set without its event.
        if (!CanModify()) DatabaseError(QString::fromLatin1(RS_DB_READ_ONLY));
        UpdateCursorPos();
        InternalEdit();
        FState = dsEdit;  // SetState(dsEdit)
        FModified = false;
        return;
    }
    EditHeard();
}

void TDataSet::EditHeard() {
    CheckBrowseMode();
    if (!CanModify()) DatabaseError(QString::fromLatin1(RS_DB_READ_ONLY));
    Fire(BeforeEdit);
    // Without an error handler CheckOperation's loop runs the operation once
    // and passes its exception on as it is: the same, called directly.
    if (OnEditError) {
        CheckOperation(&TDataSet::InternalEdit, OnEditError);
    } else {
        UpdateCursorPos();
        InternalEdit();
    }
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    Fire(AfterEdit);
}

// (Forced in line: an object's append runs it per new row.)
[[gnu::always_inline]] inline void TDataSet::InitRecord(int Slot) {
    TRecordBuffer Buffer = FBuffers[size_t(Slot)];
    InternalInitRecord(Buffer);
    if (!FCalcValues.empty()) NullCalcValues(Slot);
    SetBookmarkFlag(Buffer, bfInserted);
}

void TDataSet::NullCalcValues(int Slot) {
    for (TFieldValue& V : FCalcValues[size_t(Slot)]) V = Variant::Null();
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    if (!CanModify()) DatabaseError(QString::fromLatin1(RS_DB_READ_ONLY));
    Fire(BeforeInsert);
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    SetState(dsInsert);
    try {
        Fire(OnNewRecord);
    } catch (...) {
        GuardedCall([this] {
            UpdateCursorPos();
            FreeInsertState();
        });
        throw;
    }
    FModified = false;
    DataEvent(deDataSetChange, 0);
    Fire(AfterInsert);
    DoAfterScroll();
}

void TDataSet::FreeInsertState() {
    try {
        InternalCancel();
    } catch (...) {
    }
    SetState(dsBrowse);
    Resync({});
}

void TDataSet::Insert() {
    BeginInsertAppend();
    UpdateCursorPos();
    const TBookmark OldCurrent = GetBookmark();
    MoveBuffer(FRecordCount, FActiveRecord);
    TRecordBuffer Buffer = ActiveBuffer();
    InitRecord(FActiveRecord);
    if (FRecordCount == 0) {
        SetBookmarkFlag(Buffer, bfBOF);
    } else {
        SetBookmarkData(Buffer, OldCurrent);
    }
    if (FRecordCount < FBufferCount) ++FRecordCount;
    try {
        InternalInsert();
    } catch (...) {
        GuardedCall([this] {
            Resync({});
            SetState(dsBrowse);
        });
        throw;
    }
    EndInsertAppend();
}

bool TDataSet::InsertKeepsCursor() {
    return Z_VIRTUAL_IS_OWN(this, TDataSet, InternalInsert);
}

void TDataSet::Append() {
    // An append nobody hears (an object's new row) takes the same steps with
    // no handler to fire and no event anybody hears: in browse state
    // CheckBrowseMode has nothing to post, and the one buffer is the whole
    // ring (no prior record to read).
    const bool Heard = FState != dsBrowse || BeforeInsert || OnNewRecord || AfterInsert || BeforeScroll ||
                       AfterScroll || !Unheard();
    if (Heard)
        BeginInsertAppend();
    else if (!CanModify())
        DatabaseError(QString::fromLatin1(RS_DB_READ_ONLY));
    ClearBuffers();
    TRecordBuffer Buffer = FBuffers[0];
    InitRecord(0);
    SetBookmarkFlag(Buffer, bfEOF);
    FRecordCount = 1;
    FBOF = false;
    // (A ring of one buffer is full already: no prior record to read.)
    if (FRecordCount < FBufferCount) GetPriorRecords();
    // The base's InternalInsert does nothing: where it is the one that
    // runs, it is not called.
    const bool KeepsCursor = InsertKeepsCursor();
    try {
        InternalLast();
        if (!KeepsCursor) InternalInsert();
    } catch (...) {
        GuardedCall([this] {
            Resync({});
            SetState(dsBrowse);
        });
        throw;
    }
    if (Heard) {
        EndInsertAppend();
        return;
    }
    // InternalLast put the cursor where SetCurrentRecord(0) puts it for
    // this buffer (bfEOF); the base's InternalInsert leaves it there, so
    // the post finds it in place. A descendant's may move it.
    if (KeepsCursor) FCurrentRecord = 0;
    // SetState(dsInsert) and EndInsertAppend's own mark.
    FState = dsInsert;
    FModified = false;
}

void TDataSet::InternalAddRecord(TRecordBuffer, bool) {}

void TDataSet::AddRecordWith(const QList<Variant>& Values, bool AppendIt) {
    BeginInsertAppend();
    if (!AppendIt) UpdateCursorPos();
    TRecordBuffer Buffer = FBuffers[size_t(FRecordCount)];
    InitRecord(FRecordCount);
    if (AppendIt) {
        SetBookmarkFlag(Buffer, bfEOF);
    } else if (FRecordCount == 0) {
        SetBookmarkFlag(Buffer, bfBOF);
    } else {
        TBookmark B(FBookmarkSize, '\0');
        GetBookmarkData(ActiveBuffer(), B);
        SetBookmarkData(Buffer, B);
    }
    // The values are set in dsInsert with the new buffer active.
    SetState(dsInsert);
    SetSpareActive(Buffer);
    try {
        for (int I = 0; I < Values.size() && I < int(FFields.size()); ++I)
            if (!Values[I].IsEmpty()) FFields[size_t(I)]->SetAsVariant(Values[I]);
        InternalAddRecord(Buffer, AppendIt);
    } catch (...) {
        SetSpareActive(nullptr);
        GuardedCall([this] { FreeInsertState(); });
        throw;
    }
    SetSpareActive(nullptr);
    SetState(dsBrowse);
    Resync({});
    Fire(AfterInsert);
    DoAfterScroll();
}

void TDataSet::Post() {
    if ((FState == dsEdit || FState == dsInsert) && !BeforePost && !OnPostError && !AfterPost && Unheard())
        [[likely]] {
        // A post nobody hears (an object's save): InternalPost, the state
        // and the one buffer read again, as PostHeard does, without the events
        // nobody hears (UpdateRecord's check passes in these states).
        UpdateCursorPos();
        InternalPost();
        FState = dsBrowse;  // SetState(dsBrowse)
        FModified = false;
        ResyncSingle({});
        return;
    }
    PostHeard();
}

void TDataSet::PostHeard() {
    UpdateRecord();
    if (FState != dsEdit && FState != dsInsert) return;
    DataEvent(deCheckBrowseMode, 0);
    Fire(BeforePost);
    const bool Editing = FState == dsEdit;
    // (As Edit: no error handler, no retry loop.)
    if (OnPostError) {
        CheckOperation(&TDataSet::InternalPost, OnPostError);
    } else {
        UpdateCursorPos();
        InternalPost();
    }
    SetState(dsBrowse);
    // An edit of a ring of one buffer without calculated fields whose
    // record stays as it would be read again (written in place): Resync's
    // one-buffer step without the read - the buffer kept, the ring's marks
    // and the event.
    if (Editing && FBufferCount == 1 && FRecordCount == 1 && FCalcFieldCount == 0 && !FSpareActive &&
        FCalcSlot < 0 && HoldsCurrentRecord(FBuffers[0])) {
        ActivateBuffers();
        DataEvent(deDataSetChange, 0);
    } else {
        Resync({});
    }
    Fire(AfterPost);
}

void TDataSet::Cancel() {
    if (FState != dsEdit && FState != dsInsert) return;
    DataEvent(deCheckBrowseMode, 0);
    const bool Scrolls = FState == dsInsert;
    Fire(BeforeCancel);
    if (Scrolls) DoBeforeScroll();
    UpdateCursorPos();
    InternalCancel();
    SetState(dsBrowse);
    Resync({});
    Fire(AfterCancel);
    if (Scrolls) DoAfterScroll();
}

void TDataSet::Delete() {
    CheckActive();
    if (FState == dsInsert || FState == dsSetKey) {
        Cancel();
        return;
    }
    if (FRecordCount == 0) DatabaseError(QString::fromLatin1(RS_DB_EMPTY));
    DataEvent(deCheckBrowseMode, 0);
    Fire(BeforeDelete);
    DoBeforeScroll();
    CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
    SetState(dsBrowse);
    Resync({});
    Fire(AfterDelete);
    DoAfterScroll();
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    UpdateCursorPos();
    try {
        InternalRefresh();
    } catch (...) {
        GuardedCall([this] { Resync({}); });
        throw;
    }
    Resync({});
}

void TDataSet::InternalHandleException() { HandleCurrentException(); }
