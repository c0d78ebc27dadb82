// ZDataSet.cpp - held rows, the edit buffer and connection settings shared by
// TZQuery and TZTable; TZQuery.
#include "ZDataSet.h"

#include "Classes.h"
#include "Exceptions.h"

#include <QRegularExpression>
#include <cmath>

Z_IMPLEMENT_CLASS(TZDataSet) {
    P.Property("SQL", &TZDataSet::SQL, &TZDataSet::SetSQL);
    P.Property("IndexName", TypeInfo_ShortString(), [](const TZDataSet& D) { return D.IndexName(); },
               &TZDataSet::SetIndexName);
    P.Property("ConnectionString", [](const TZDataSet& D) { return D.ConnectionString(); },
               &TZDataSet::SetConnectionString);
    P.Property("UserName", [](const TZDataSet& D) { return D.UserName(); }, &TZDataSet::SetUserName);
}
Z_IMPLEMENT_CLASS(TZQuery) {}

namespace {

// Value (a field value of a field of type Type) is already what
// FromFieldValue makes of it: a text for a text field, a double for a float
// field.
// Slot already holds the text Value holds: the same characters at the
// same address (a text written back as it was read, sharing its data).
inline bool HoldsSameText(const Variant& Slot, const Variant& Value) {
    if (Slot.VarType() != varString || Value.VarType() != varString) return false;
    const QString& A = *Slot.StringData();
    const QString& B = *Value.StringData();
    return A.size() == B.size() && A.constData() == B.constData();
}

bool IsNaturalValue(TFieldType Type, const Variant& Value) {
    switch (Type) {
    case ftString:
    case ftMemo: return Value.VarType() == varString;
    case ftFloat:
    case ftCurrency: return Value.VarType() == varDouble;
    default: return false;
    }
}

}  // namespace

// --- TZDataSet -------------------------------------------------------------------

void TZDataSet::Create(TComponent* AOwner) {
    TDataSet::Create(AOwner);
    FSQL = NewInstanceOf<TStringList>();
}

void TZDataSet::Destroy() {
    // Close first: the statements go before the connection and the list.
    if (Active()) {
        try {
            Close();
        } catch (...) {
        }
    }
    FStatements.clear();
    FScan.reset();
    FConn.reset();
    if (FSQL) FreeAndNil(FSQL);
    TDataSet::Destroy();
}

void TZDataSet::SetSQL(TStringList* Value) {
    if (Value && Value != FSQL) FSQL->SetText(Value->Text());
}

void TZDataSet::ChangeSetting(QString& Setting, const QString& Value) {
    if (Value == Setting) return;
    CheckClosedForConnection();
    Setting = Value;
    FStatements.clear();
    FConn.reset();
}

void TZDataSet::SetConnectionString(const QString& Value) { ChangeSetting(FConnectionString, Value); }

void TZDataSet::SetUserName(const QString& Value) { ChangeSetting(FUserName, Value); }

void TZDataSet::SetPassword(const QString& Value) { ChangeSetting(FPassword, Value); }

void TZDataSet::CheckClosedForConnection() const {
    if (Active()) DatabaseError(QStringLiteral("Cannot change the connection of an open dataset"));
}

void TZDataSet::SetConnection(std::shared_ptr<TZConnection> Conn) {
    CheckClosedForConnection();
    FStatements.clear();
    FConn = std::move(Conn);
}

TZConnection& TZDataSet::Connection() {
    if (!FConn) FConn = TZConnection::Get(FConnectionString, FUserName, FPassword);
    return *FConn;
}

IDbStatement& TZDataSet::Cached(const QString& SQL) {
    auto It = FStatements.find(SQL);
    if (It == FStatements.end()) It = FStatements.emplace(SQL, Connection().Db().Prepare(SQL)).first;
    return *It->second;
}

bool TZDataSet::ShowsEditBuffer() const {
    if (State() == dsInsert) return GetBookmarkFlag(ActiveBuffer()) != bfCurrent || FEditRow < 0;
    return State() == dsEdit && Rec(ActiveBuffer())->Row == FEditRow;
}

bool TZDataSet::GetFieldData(TField* Field, TFieldValue* Value) {
    const int F = Field->FieldNo() - 1;
    TRecordBuffer B = ActiveBuffer();
    if (!B || F < 0 || F >= FFieldCount) return false;
    const Variant* V = nullptr;
    if ((State() == dsEdit || State() == dsInsert) && ShowsEditBuffer() && size_t(F) < FBuffer.size()) {
        if (FUnreadRow >= 0 && FEditRow == FUnreadRow && !FChanged[size_t(F)]) [[unlikely]]
            ReadUnreadRow(F);
        V = &FBuffer[size_t(F)];
    } else {
        V = HeldRowValue(B, F);
        if (!V) return false;
        if (Rec(B)->Row == FUnreadRow) [[unlikely]] {
            ReadUnreadRow(F);
            V = &HeldValue(Rec(B)->Row, F);
        }
    }
    if (V->IsNull() || V->IsEmpty()) return false;
    if (Value) *Value = ToFieldValue(Field->DataType(), *V);
    return true;
}

const Variant* TZDataSet::KeptFieldValue(const TField* Field) {
    // GetFieldData's way to the held row, where it reads no edit buffer.
    // The field's column first (F below 0 or past the held columns in one
    // unsigned test) and the state, then the buffer: no buffer is looked
    // for when either answers already.
    const int F = Field->FieldNo() - 1;
    if (unsigned(F) >= unsigned(FFieldCount) || !((KeptValueStates >> unsigned(State())) & 1u)) return nullptr;
    if (IsEmpty()) return nullptr;
    // A record shown (not IsEmpty) lies in the ring, whose buffers exist
    // while it does (the record count never exceeds the buffer count, 0
    // while the ring is gone): the active buffer is never null here.
    const TRowRecord& R = *Rec(ActiveBuffer());
    // A row of which only the key is known yet is read by GetFieldData.
    if (R.Flag != bfCurrent || R.Row == FUnreadRow) return nullptr;
    // HeldRowValue's test in one: the held values are whole rows (FValues
    // grows and shrinks by FFieldCount values), so with F below
    // FFieldCount the value's index is below the count exactly when row R
    // is held; a negative R gives a negative index, out of range as well.
    const qint64 I = qint64(R.Row) * FFieldCount + F;
    if (quint64(I) >= FValues.size()) return nullptr;
    return &std::as_const(FValues)[size_t(I)];
}

inline int TZDataSet::UsualWriteColumn(TField* Field, const TFieldValue* Value) const {
    const int F = Field->FieldNo() - 1;
    if ((State() == dsEdit || State() == dsInsert) && !Field->ReadOnly() && size_t(unsigned(F)) < FBuffer.size() &&
        !Field->OnValidate && Value && IsNaturalValue(Field->DataType(), *Value) && FBuffer[size_t(F)].OwnsNothing())
        [[likely]]
        return F;
    return -1;
}

void TZDataSet::SetFieldData(TField* Field, const TFieldValue* Value) {
    // The usual write first, with no frame: the slot takes a copy in place,
    // as SetFieldDataChecked would make it, with the same event after it.
    const int F = UsualWriteColumn(Field, Value);
    if (F >= 0) [[likely]] {
        new (&FBuffer[size_t(F)]) Variant(*Value);
        EndUsualWrite(Field, F);
        return;
    }
    SetFieldDataChecked(Field, Value);
}

void TZDataSet::SetFieldDataTaking(TField* Field, TFieldValue& Value) {
    // SetFieldData's usual write with Value's contents moved into the slot
    // (a text taken over, not shared: the same value stored).
    const int F = UsualWriteColumn(Field, &Value);
    if (F >= 0) [[likely]] {
        new (&FBuffer[size_t(F)]) Variant(std::move(Value));
        EndUsualWrite(Field, F);
        return;
    }
    SetFieldDataChecked(Field, &Value);
}

void TZDataSet::SetFieldDataChecked(TField* Field, const TFieldValue* Value) {
    if (State() != dsEdit && State() != dsInsert) DatabaseError(QString::fromLatin1(RS_DB_NOT_EDITING));
    if (Field->ReadOnly())
        DatabaseError(QString::fromLatin1(RSF_DB_FIELD_READ_ONLY).arg(Field->DisplayName()));
    const int F = Field->FieldNo() - 1;
    if (F < 0 || size_t(F) >= FBuffer.size()) return;
    Field->Validate();
    Variant& Slot = FBuffer[size_t(F)];
    if (!Value) {
        Slot = Variant::Null();
    } else if (IsNaturalValue(Field->DataType(), *Value)) {
        // FromFieldValue would build the same variant anew. (A slot that
        // owns nothing, as a new or read-in one mostly does, takes a copy
        // made in place: nothing to release first.)
        // A slot holding that very text (an edited row's field written
        // back unchanged) keeps it: nothing to release and take again.
        if (Slot.OwnsNothing())
            new (&Slot) Variant(*Value);
        else if (!HoldsSameText(Slot, *Value))
            Slot = *Value;
    } else {
        Slot = FromFieldValue(Field->DataType(), *Value);
    }
    FChanged[size_t(F)] = true;
    DataEvent(deFieldChange, reinterpret_cast<qintptr>(Field));
}

void TZDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
    delete Rec(Buffer);
    Buffer = nullptr;
}

TGetResult TZDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool) {
    // The usual read, Resync's of the held row at the cursor (once per
    // object read or saved), with no frame: the record shows that row.
    // Every other read is GetRecordMoving's.
    if (GetMode == gmCurrent && HoldsRowAt(FCursor)) [[likely]] {
        Rec(Buffer)->Row = FCursor;
        Rec(Buffer)->Flag = bfCurrent;
        return grOK;
    }
    return GetRecordMoving(Buffer, GetMode);
}

TGetResult TZDataSet::GetRecordMoving(TRecordBuffer Buffer, TGetMode GetMode) {
    switch (GetMode) {
    case gmNext:
        if (!InternalSeek(FCursor + 2)) {
            FCursor = std::max(FCursor, HeldRows());
            return grEOF;
        }
        ++FCursor;
        break;
    case gmPrior:
        if (FCursor <= 0) {
            FCursor = -1;
            return grBOF;
        }
        FCursor = std::min(FCursor - 1, HeldRows() - 1);
        if (FCursor < 0) return grBOF;
        break;
    case gmCurrent:
        if (FCursor < 0) return grBOF;
        // A held row needs no seek (InternalSeek answers true for it, in
        // every descendant: see TZTable's FScanStarted).
        if (!HoldsRowAt(FCursor) && !InternalSeek(FCursor + 1)) return grEOF;
        break;
    }
    Rec(Buffer)->Row = FCursor;
    Rec(Buffer)->Flag = bfCurrent;
    return grOK;
}

int TZDataSet::InternalReadForward(TField* Field, int Max, const std::function<void(const Variant&)>& Sink,
                                   bool& AtEnd, bool& Stepped) {
    TRecordBuffer B = ActiveBuffer();
    if (!B || Rec(B)->Flag != bfCurrent) return 0;
    int R = Rec(B)->Row;
    if (R < 0 || !InternalSeek(R + 1)) return 0;
    FCursor = R;  // the cursor onto the active buffer (InternalSetToRecord)
    // A field of the base class reads its data as GetFieldData gives it
    // (TField::AsVariant): that is read straight from the held row here;
    // any other field class converts in its own AsVariant, called with the
    // buffer on the row.
    const bool AsIs = Field->ClassType() == &TField::ClassInfo();
    const int F = Field->FieldNo() - 1;
    const bool InRow = F >= 0 && F < FFieldCount;
    const TFieldType Type = Field->DataType();
    // ToFieldValue hands the held value on unchanged for these types.
    const bool AsHeld = Type == ftLargeint || Type == ftAutoInc;
    // Rows already held need no InternalSeek (the one above started any
    // scan a descendant starts there).
    int Held = HeldRows();
    int Read = 0;
    // The usual walk - the held value handed on as it is, the next row
    // held already - runs over the rows a chunk of the held values holds
    // side by side, by pointer, with no test per row but the value's kind;
    // the row before a row to fetch (and any other row) takes the loop's
    // body below. The same values, steps and flags either way.
    const bool Direct = AsIs && InRow && AsHeld;
    const Variant Null = Variant::Null();
    const size_t Stride = size_t(FFieldCount);
    for (;;) {
        if (Direct) {
            size_t Left = 0;
            const Variant* V = FValues.Run(size_t(R) * Stride + size_t(F), Left);
            const int Rows = int(std::min({(Left - 1) / Stride + 1, size_t(Held - 1 - R), size_t(Max - Read)}));
            for (int K = 0; K < Rows; ++K, V += Stride) {
                Sink(V->VarType() <= varNull ? Null : *V);  // Null for Null and Empty, as below
                Stepped = true;
                FCursor = ++R;
                Rec(B)->Row = R;
            }
            Read += Rows;
            if (Read == Max) return Read;
            if (Rows > 0) continue;  // the next chunk's rows
        }
        if (!AsIs) {
            Sink(Field->AsVariant());
        } else {
            const Variant* V = InRow ? &HeldValue(R, F) : nullptr;
            if (!V || V->IsNull() || V->IsEmpty())
                Sink(Variant::Null());
            else if (AsHeld)
                Sink(*V);  // ToFieldValue would answer a copy of it
            else
                Sink(ToFieldValue(Type, *V));
        }
        ++Read;
        // The step of GetRecord(gmNext).
        Stepped = true;
        if (R + 2 > Held) {
            if (!InternalSeek(R + 2)) {
                FCursor = std::max(FCursor, HeldRows());
                AtEnd = true;
                return Read;
            }
            Held = HeldRows();
        }
        FCursor = ++R;
        Rec(B)->Row = R;
        if (Read == Max) return Read;
    }
}

void TZDataSet::GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) const {
    const qint32 Row = Rec(Buffer)->Row;
    Data = TBookmark(reinterpret_cast<const char*>(&Row), sizeof Row);
}

void TZDataSet::SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) {
    qint32 Row = 0;
    if (Data.size() == sizeof Row) memcpy(&Row, Data.constData(), sizeof Row);
    Rec(Buffer)->Row = Row;
}

void TZDataSet::InternalGotoBookmark(const TBookmark& Bookmark) {
    qint32 Row = 0;
    if (Bookmark.size() == sizeof Row) memcpy(&Row, Bookmark.constData(), sizeof Row);
    FCursor = Row;
}

void TZDataSet::InternalLast() { FCursor = InternalRecordCount(); }

void TZDataSet::InternalInitRecord(TRecordBuffer Buffer) {
    *Rec(Buffer) = TRowRecord();
    // Every field Null, none written; the room of both is kept. Buffers of
    // that size already (as a post leaves them) are reset in place in one
    // pass: each value not Null ended and made Null where it lies, each
    // mark cleared. (Variant::Null is made in line: a value made Null is
    // two stores.)
    const size_t N = size_t(FFieldCount);
    if (FBuffer.size() == N && FChanged.size() == N) [[likely]] {
        Variant* const Values = FBuffer.data();
        char* const Changed = FChanged.data();
        for (size_t f = 0; f < N; ++f) {
            if (!Values[f].IsNull()) {
                Values[f].~Variant();
                new (&Values[f]) Variant(Variant::Null());
            }
            Changed[f] = false;
        }
    } else {
        SizeEditBuffer();
    }
    FEditRow = -1;
}

void TZDataSet::SizeEditBuffer() {
    const size_t N = size_t(FFieldCount);
    FBuffer.assign(N, Variant::Null());
    FChanged.assign(N, false);
}

int TZDataSet::GetRecNo() {
    if (!Active() || IsEmpty()) return 0;
    TRecordBuffer B = ActiveBuffer();
    return Rec(B)->Flag == bfCurrent ? Rec(B)->Row + 1 : 0;
}

int TZDataSet::GetRecordCount() { return Active() ? InternalRecordCount() : 0; }

void TZDataSet::SetRecNo(int Value) {
    CheckBrowseMode();
    if (Value < 1 || Value == RecNo() || !InternalSeek(Value)) return;
    MoveToRow(Value - 1);
}

void TZDataSet::InternalPost() {
    const int R = PostRow(State() == dsInsert);
    FCursor = R - 1;
    FEditRow = -1;
}

void TZDataSet::InternalAddRecord(TRecordBuffer, bool) {
    const int R = PostRow(true);
    FCursor = R - 1;
    FEditRow = -1;
}

void TZDataSet::InternalClose() {
    FCursorOpen = false;
    FCursor = -1;
    FEditRow = -1;
    FUnreadRow = -1;
    FUnreadMissing = false;
    FPostedKeyRow = -1;
    FScan.reset();
    FValues.Clear(true);
    FBuffer.clear();
    FChanged.clear();
    FHashIndexes.clear();
    FFieldCount = 0;
}

void TZDataSet::DropHeldParts() { DropHeldPartsInLine(); }

void TZDataSet::DropScanAndIndexes() {
    FScan.reset();
    FHashIndexes.clear();
}

void TZDataSet::StartScan(std::unique_ptr<IDbStatement> Stmt) {
    ClearRows();
    FScan = std::move(Stmt);
}

void TZDataSet::StoreRow(int R, const IDbStatement& S) {
    for (int i = 0; i < FFieldCount; ++i) FValues[size_t(R) * size_t(FFieldCount) + size_t(i)] = S.Value(i);
}

bool TZDataSet::FetchOne() {
    if (!FScan) return false;
    if (!FScan->Fetch()) {
        FScan.reset();
        return false;
    }
    AppendRow(*FScan);
    return true;
}

void TZDataSet::FetchAll() {
    // FetchOne's steps: the rows that fit in the held values' current
    // chunk read in one call of the statement, a row that would straddle
    // two chunks on its own.
    if (!FScan) return;
    IDbStatement& S = *FScan;
    const size_t Columns = size_t(FFieldCount);
    for (;;) {
        Variant* Out = nullptr;
        const int Max = Columns ? int(FValues.Room(Out) / Columns) : 0;
        if (Max == 0) {
            if (!S.Fetch()) break;
            AppendRow(S);
            continue;
        }
        int Rows = 0;
        bool Owning = false;
        try {
            Owning = S.FetchRows(Out, FFieldCount, Max, Rows);
        } catch (...) {
            FValues.Appended(size_t(Rows) * Columns, true);
            throw;
        }
        FValues.Appended(size_t(Rows) * Columns, Owning);
        if (Rows < Max) break;
    }
    FScan.reset();
}

bool TZDataSet::InternalSeek(int RecNo) {
    if (RecNo < 1) return false;
    const size_t Need = size_t(RecNo) * size_t(FFieldCount);
    while (Need > FValues.size())
        if (!FetchOne()) return false;
    return true;
}

void TZDataSet::InternalEdit() {
    const int R = FCursor;
    FEditRow = R;
    // The row's values copied at once where they lie in one chunk of the
    // held values (a row made in place always does), else one by one.
    const size_t N = size_t(FFieldCount);
    const size_t First = size_t(R) * N;
    if (N > 0 && First % TRowValues::Z_ROWVALUES_CHUNK + N <= TRowValues::Z_ROWVALUES_CHUNK) {
        const Variant* Row = &HeldValue(R, 0);
        if (FBuffer.size() == N && FChanged.size() == N) [[likely]] {
            // Buffers of that size already (as a post leaves them): each
            // value assigned and each mark cleared where it lies, in one pass.
            Variant* const Values = FBuffer.data();
            char* const Changed = FChanged.data();
            for (size_t f = 0; f < N; ++f) {
                Values[f] = Row[f];
                Changed[f] = false;
            }
            return;
        }
        FBuffer.assign(Row, Row + N);
    } else {
        FBuffer.clear();
        for (size_t f = 0; f < N; ++f) FBuffer.push_back(HeldValue(R, int(f)));
    }
    FChanged.assign(N, false);
}

void TZDataSet::InternalCancel() {
    FEditRow = -1;
    FBuffer.clear();
    FChanged.clear();
    // An edit of a row found missing leaves no row behind (as a search
    // that finds none after the rows were dropped).
    if (FUnreadMissing && FUnreadRow >= 0) {
        ClearRows();
        FCursor = HeldRows();
    }
}

void TZDataSet::FieldsFromStatement(const IDbStatement& S) {
    FieldDefs().Clear();
    FFieldCount = S.ColumnCount();
    for (int i = 0; i < FFieldCount; ++i) {
        const TFieldType T = S.ColumnType(i);
        AddField(S.ColumnName(i), T == ftUnknown ? ftString : T, 0, true);
    }
}

QStringList TZDataSet::IndexColumns(const QString& Table) {
    if (FIndexName.trimmed().isEmpty()) return {};
    if (Table.isEmpty())
        DatabaseError(QStringLiteral("Index '%1' needs a statement over one table").arg(FIndexName));
    const TDbTableInfo& Info = Connection().TableInfo(Table);
    const TDbIndex* I = Info.FindIndex(FIndexName.trimmed());
    if (!I) DatabaseError(QStringLiteral("Index '%1' not found").arg(FIndexName));
    return I->Fields;
}

QString TZDataSet::IndexOrder(const QString& Table) {
    QStringList Cols;
    const TDbDialect& D = Connection().Db().Dialect();
    for (const QString& F : IndexColumns(Table)) Cols << D.QuoteIdentifier(F);
    return Cols.join(QStringLiteral(", "));
}

QString TZDataSet::FilteredStatement(const QString& Select, const QString& Table) {
    const bool Filtering = Filtered() && !Filter().trimmed().isEmpty();
    const QString Order = IndexOrder(Table);
    if (!Filtering && Order.isEmpty()) return Select;
    QString S = QStringLiteral("SELECT * FROM (") + Select + QStringLiteral(") zq");
    if (Filtering) S += QStringLiteral(" WHERE (") + Filter() + u')';
    if (!Order.isEmpty()) S += QStringLiteral(" ORDER BY ") + Order;
    return S;
}

namespace {

// The hash key of a value: numbers (of any kind, dates and Booleans
// included) by their numeric value, so 7 and 7.0 and Int64 7 meet; text
// as text; Null as a mark no text can hold.
QString ValueKey(const Variant& V, bool CaseInsensitive) {
    if (VarTypeIsInteger(V.BaseType())) return QString::number(V.ToInt64());
    switch (V.BaseType()) {
    case varEmpty:
    case varNull:
        return QStringLiteral("\x01N");
    case varBoolean:
        return V.ToBoolean() ? QStringLiteral("-1") : QStringLiteral("0");
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate: {
        const double D = V.ToDouble();
        if (std::trunc(D) == D && std::fabs(D) < 9.0e18) return QString::number(qint64(D));
        return QString::number(D, 'g', 17);
    }
    default:
        return CaseInsensitive ? V.ToString().toUpper() : V.ToString();
    }
}

}  // namespace

bool TZDataSet::LocateByHash(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    CheckBrowseMode();
    if (Options.Contains(loPartialKey)) return TDataSet::Locate(KeyFields, KeyValues, Options);
    std::vector<int> Fs;
    for (const QString& N : KeyFields.split(u';', Qt::SkipEmptyParts)) Fs.push_back(FieldByName(N.trimmed())->FieldNo() - 1);
    if (Fs.empty()) return false;
    const bool CI = Options.Contains(loCaseInsensitive);
    const QString IndexKey = KeyFields.toUpper() + (CI ? QStringLiteral("|CI") : QString());
    auto It = FHashIndexes.find(IndexKey);
    if (It == FHashIndexes.end()) {
        FetchAll();
        QHash<QString, int> H;
        const int N = HeldRows();
        H.reserve(N);
        for (int R = 0; R < N; ++R) {
            QString K;
            for (int F : Fs) K += ValueKey(HeldValue(R, F), CI) + u'\x1f';
            if (!H.contains(K)) H.insert(K, R);  // the first row of equal keys wins
        }
        It = FHashIndexes.insert(IndexKey, std::move(H));
    }
    QString K;
    for (size_t i = 0; i < Fs.size(); ++i) {
        const Variant V = KeyValues.IsArray() ? KeyValues.GetElement(KeyValues.ArrayLowBound() + int(i)) : KeyValues;
        K += ValueKey(V, CI) + u'\x1f';
    }
    auto Hit = It.value().constFind(K);
    if (Hit == It.value().constEnd()) return false;
    MoveToRow(Hit.value());
    return true;
}

// --- TZQuery -----------------------------------------------------------------------

// The table of "SELECT ... FROM <table>" (empty when the statement reads no
// single named table).
QString TZDataSet::FromTable(const QString& SQL) {
    static const QRegularExpression Re(
        QStringLiteral("\\bFROM\\s+(\"(?:[^\"]|\"\")+\"|\\[[^\\]]+\\]|[A-Za-z_][\\w$]*)\\s*(?:$|WHERE\\b|ORDER\\b|GROUP\\b|[A-Za-z_]\\w*\\s*(?:$|WHERE\\b|ORDER\\b|GROUP\\b))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch M = Re.match(SQL);
    if (!M.hasMatch()) return QString();
    QString T = M.captured(1);
    if (T.startsWith(u'"')) return T.mid(1, T.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    if (T.startsWith(u'[')) return T.mid(1, T.size() - 2);
    return T;
}

void TZDataSet::OpenQuery(const QString& Text) {
    if (Text.isEmpty()) DatabaseError(QStringLiteral("No SQL statement"));
    const QString Table = IndexName().trimmed().isEmpty() ? QString() : FromTable(Text);
    const QString S = FilteredStatement(Text, Table);
    std::unique_ptr<IDbStatement> St = Connection().Db().Prepare(S);
    St->Execute();
    FieldsFromStatement(*St);
    // The index orders the statement's own rows: a column the statement
    // does not select would be no order at all (SQLite reads such a quoted
    // name as a text constant), so it is an error.
    for (const QString& C : IndexColumns(Table))
        if (!FindField(C))
            DatabaseError(QStringLiteral("Index '%1': the statement does not select its column %2").arg(IndexName(), C));
    StartScan(std::move(St));
    FQueryText = S;
    FCursorOpen = true;
}

void TZDataSet::RefreshQuery() {
    // Runs the statement again; the cursor keeps its row number where it
    // can (Refresh's resynchronisation falls back to a neighbour).
    std::unique_ptr<IDbStatement> St = Connection().Db().Prepare(FQueryText);
    St->Execute();
    StartScan(std::move(St));
}

void TZQuery::InternalOpen() { OpenQuery(SQL()->Text().trimmed()); }

int TZQuery::PostRow(bool) { DatabaseError(QString::fromLatin1(RS_DB_READ_ONLY)); }

void TZQuery::InternalDelete() { DatabaseError(QString::fromLatin1(RS_DB_READ_ONLY)); }

void TZQuery::InternalRefresh() { RefreshQuery(); }

bool TZQuery::Locate(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    return LocateByHash(KeyFields, KeyValues, Options);
}
