// ZTable.cpp - TZTable: a table's rows by key, changed through prepared
// UPDATE/INSERT/DELETE statements on the row's original key.
#include "ZDataSet.h"

#include "Classes.h"
#include "Exceptions.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

Z_IMPLEMENT_CLASS(TZTable) {
    P.Property("KeyFields", [](const TZTable& T) { return T.KeyFields(); }, &TZTable::SetKeyFields);
}

namespace {

bool IsSelect(const QString& Text) {
    static const QRegularExpression Re(QStringLiteral("^\\s*(SELECT|WITH)\\b"), QRegularExpression::CaseInsensitiveOption);
    return Re.match(Text).hasMatch();
}

QString RecordNotFound() { return QStringLiteral("Record not found"); }

// Escapes the LIKE wildcards of a text with "\".
QString LikeEscaped(QString S) {
    S.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    S.replace(QStringLiteral("%"), QStringLiteral("\\%"));
    S.replace(QStringLiteral("_"), QStringLiteral("\\_"));
    return S;
}

// SameKeptText with its own steps in line (flatten), one body for
// PositionOnKey and HoldsPostedRecord, which compare the key fields' text
// once per object saved.
[[gnu::flatten]] inline bool SameKeyFieldsText(const QString& Kept, const QString& S) { return SameKeptText(Kept, S); }

// Whether the N marks (bytes) at A and B are the same. A field count of 4
// to 16 is compared in line, two words that may overlap (no call);
// others by memcmp.
inline bool SameMarks(const char* A, const char* B, size_t N) {
    const auto Same = [&](size_t At, auto Word) {
        std::memcpy(&Word, A + At, sizeof Word);
        decltype(Word) Other;
        std::memcpy(&Other, B + At, sizeof Other);
        return Word == Other;
    };
    if (N >= 8 && N <= 16) return Same(0, quint64()) && Same(N - 8, quint64());
    if (N >= 4 && N < 8) return Same(0, quint32()) && Same(N - 4, quint32());
    return std::memcmp(A, B, N) == 0;
}

}  // namespace

bool TZTable::CanModify() const { return Active() && !FIsSelect && !FReadOnlyBackend; }

void TZTable::InternalOpen() {
    const QString Text = SQL()->Text().trimmed();
    FieldDefs().Clear();
    FKeys.clear();
    ForgetUnreadUpdate();
    FScanStarted = false;
    FIsSelect = IsSelect(Text);
    FReadOnlyBackend = Connection().Db().ReadOnly();
    if (FIsSelect) {
        OpenQuery(Text);
        return;
    }
    if (Text.isEmpty()) DatabaseError(QStringLiteral("No table name"));
    const TDbTableInfo& Info = Connection().TableInfo(Text);
    const TDbDialect& D = Connection().Db().Dialect();
    FTable = Info.Name;
    QStringList Cols;
    for (const TDbColumn& C : Info.Columns) {
        AddField(C.Name, C.DataType, C.Size, C.ReadOnly);
        Cols << D.QuoteIdentifier(C.Name);
    }
    FFieldCount = Info.Columns.size();
    FSelectList = Cols.join(QStringLiteral(", "));
    // Checked now, so a bad index or filter fails the Open, not a later move.
    FOrder = IndexOrder(FTable);
    if (FOrder.isEmpty() && !KeyPositions().empty()) {
        QStringList K;
        for (int P : FKeys) K << D.QuoteIdentifier(FieldDefs().Items(P).Name);
        FOrder = K.join(QStringLiteral(", "));
    }
    if (Filtered() && !Filter().trimmed().isEmpty()) CheckSingleStatement(Filter(), D.Quoting);
    FScanStarted = FKeyedAccess;  // keyed access: no scan, no row until a Locate
    FCursorOpen = true;
}

void TZTable::InternalClose() {
    TZDataSet::InternalClose();
    FLastLocate = TLocatePlan();
    FLastInsert = nullptr;
    FInsertAtRest = nullptr;
    FLastUpdate = nullptr;
    ForgetUnreadUpdate();
    FLastReread = nullptr;
    FKeyEditFields.clear();
    FKeyEditPos.clear();
    FVerifiedUpdates.clear();
    FLastVerified = nullptr;
    FPredictedFor = nullptr;
    FPredictUpdates = true;
    FKeys.clear();
    FScanStarted = false;
}

bool TZTable::DropHeldRows() {
    if (State() != dsBrowse || FIsSelect)
        return false;
    // (Mostly a row is held: the one an object was read or saved by.)
    ClearHeldRows();
    FScanStarted = true;
    // Nobody hears the events below (no link or listener, none held back,
    // no scroll handler; in browse state CheckBrowseMode has nothing to
    // post): only their effects on the dataset.
    // (ClearRows left no row held: the cursor after them is row 0.)
    if (!ControlsDisabled() && !DataEventsHeard() && !BeforeScroll && !AfterScroll) [[likely]] {
        ClearBuffers();
        FCursor = 0;
        return true;
    }
    DropHeldRowsHeard();
    return true;
}

void TZTable::DropHeldRowsHeard() {
    // What First does here, without its fetch attempt (no row is held and
    // no scan runs, so the step forward fails): the same events, the ring
    // emptied, the cursor where a failed step leaves it.
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    FCursor = HeldRows();
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

QString TZTable::FilterCondition() const {
    return Filtered() && !Filter().trimmed().isEmpty() ? QStringLiteral("(") + Filter() + u')' : QString();
}

void TZTable::StartTableScan() {
    FScanStarted = true;
    QString S = QStringLiteral("SELECT ") + FSelectList + QStringLiteral(" FROM ") +
                Connection().Db().Dialect().QuoteIdentifier(FTable);
    const QString F = FilterCondition();
    if (!F.isEmpty()) S += QStringLiteral(" WHERE ") + F;
    if (!FOrder.isEmpty()) S += QStringLiteral(" ORDER BY ") + FOrder;
    std::unique_ptr<IDbStatement> St = Connection().Db().Prepare(S);
    St->Execute();
    StartScan(std::move(St));
}

bool TZTable::InternalSeek(int RecNo) {
    if (!FIsSelect && !FScanStarted) StartTableScan();
    return TZDataSet::InternalSeek(RecNo);
}

int TZTable::InternalRecordCount() {
    if (!FIsSelect && !FScanStarted) StartTableScan();
    return TZDataSet::InternalRecordCount();
}

const std::vector<int>& TZTable::KeyPositions() {
    if (!FKeys.empty()) return FKeys;
    QStringList Names;
    if (!FKeyFields.trimmed().isEmpty()) {
        for (const QString& N : FKeyFields.split(u';', Qt::SkipEmptyParts))
            if (!N.trimmed().isEmpty()) Names << N.trimmed();
    } else {
        Names = Connection().TableInfo(FTable).PrimaryKey;
    }
    for (const QString& N : Names) FKeys.push_back(FieldByName(N)->FieldNo() - 1);
    return FKeys;
}

std::vector<Variant> TZTable::KeyValuesOf(int Row) const {
    std::vector<Variant> V;
    for (int P : FKeys) V.push_back(HeldValue(Row, P));
    return V;
}

QString TZTable::KeyCondition(const std::vector<Variant>& Values) {
    const TDbDialect& D = Connection().Db().Dialect();
    QStringList Terms;
    for (size_t i = 0; i < FKeys.size(); ++i) {
        const QString N = D.QuoteIdentifier(FieldDefs().Items(FKeys[i]).Name);
        Terms << (Values[i].IsNull() || Values[i].IsEmpty() ? N + QStringLiteral(" IS NULL") : N + QStringLiteral(" = ?"));
    }
    return QStringLiteral(" WHERE ") + Terms.join(QStringLiteral(" AND "));
}

int TZTable::BindKey(IDbStatement& S, int First, const std::vector<Variant>& Values) {
    for (const Variant& V : Values)
        if (!V.IsNull() && !V.IsEmpty()) S.Bind(First++, V);
    return First;
}

void TZTable::RequireKey() {
    if (KeyPositions().empty())
        DatabaseError(QStringLiteral("Table %1 has no key to change its rows by").arg(FTable));
}

bool TZTable::Reread(const std::vector<Variant>& Values, int R) {
    // The statement depends only on which key values are Null: the last one
    // is reused without composing its text (keys of up to 64 fields).
    quint64 Nulls = 0;
    for (size_t i = 0; i < Values.size() && i < 64; ++i)
        if (Values[i].IsNull() || Values[i].IsEmpty()) Nulls |= quint64(1) << i;
    if (!FLastReread || Nulls != FLastRereadNulls || Values.size() > 64) {
        const QString S = QStringLiteral("SELECT ") + FSelectList + QStringLiteral(" FROM ") +
                          Connection().Db().Dialect().QuoteIdentifier(FTable) + KeyCondition(Values);
        FLastReread = &Cached(S);
        FLastRereadNulls = Nulls;
    }
    IDbStatement& St = *FLastReread;
    St.Reset();
    BindKey(St, 0, Values);
    St.Execute();
    const bool Found = St.Fetch();
    if (Found) {
        if (R < 0) {
            AppendRow(St);
        } else {
            StoreRow(R, St);
        }
    }
    St.Reset();
    return Found;
}

TZTable::TLocatePlan TZTable::PrepareLocate(const QString& KeyFields, TLocateOptions Options, quint64 NullMask) {
    const TDbDialect& D = Connection().Db().Dialect();
    TLocatePlan Plan;
    Plan.Fields = KeyFields;
    Plan.Options = Options;
    Plan.NullMask = NullMask;
    Plan.Filter = FilterCondition();
    QStringList Terms;
    int i = 0;
    for (const QString& Name : KeyFields.split(u';', Qt::SkipEmptyParts)) {
        if (Name.trimmed().isEmpty()) continue;
        const QString N = D.QuoteIdentifier(FieldByName(Name.trimmed())->FieldName());
        if (NullMask & (quint64(1) << i)) {
            Terms << N + QStringLiteral(" IS NULL");
        } else if (Options.Contains(loPartialKey)) {
            const bool CI = Options.Contains(loCaseInsensitive);
            Terms << (CI ? QStringLiteral("UPPER(") + N + u')' : N) + QStringLiteral(" LIKE ? ESCAPE '\\'");
        } else if (Options.Contains(loCaseInsensitive)) {
            Terms << QStringLiteral("UPPER(") + N + QStringLiteral(") = ?");
        } else {
            Terms << N + QStringLiteral(" = ?");
        }
        ++i;
    }
    if (Terms.isEmpty()) DatabaseError(QStringLiteral("No fields to locate by"));
    Plan.FieldCount = i;
    Plan.Unique = NullMask == 0 && !Options.Contains(loPartialKey) && !Options.Contains(loCaseInsensitive) &&
                  CoversPrimaryKey(KeyFields);
    Plan.Usual = i == 1 && Options.Count() == 0 && NullMask == 0 && Plan.Filter.isEmpty();
    if (!Plan.Filter.isEmpty()) Terms << Plan.Filter;
    QString S = QStringLiteral("SELECT ") + FSelectList + QStringLiteral(" FROM ") + D.QuoteIdentifier(FTable) +
                QStringLiteral(" WHERE ") + Terms.join(QStringLiteral(" AND "));
    if (!FOrder.isEmpty()) S += QStringLiteral(" ORDER BY ") + FOrder;
    Plan.Stmt = &Cached(S);
    return Plan;
}

bool TZTable::CoversPrimaryKey(const QString& KeyFields) {
    const QStringList& PK = Connection().TableInfo(FTable).PrimaryKey;
    if (PK.isEmpty()) return false;
    const QStringList Names = KeyFields.split(u';', Qt::SkipEmptyParts);
    for (const QString& K : PK) {
        const TField* KF = FindField(K);
        bool Found = false;
        for (const QString& N : Names)
            if (!N.trimmed().isEmpty() && KF && FindField(N.trimmed()) == KF) Found = true;
        if (!Found) return false;
    }
    return true;
}

bool TZTable::Locate(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    if (FIsSelect) return LocateByHash(KeyFields, KeyValues, Options);
    CheckBrowseMode();
    // The usual search again (an object read by its key): one value, not
    // Null, no option, no filter, the same single field as the last search;
    // its statement bound with the value as it is. Anything else (a first
    // search too) takes the general way, which comes to the same here.
    // (A plan marked Usual has its statement.)
    const TLocatePlan& L = FLastLocate;
    if (L.Usual && Options.Count() == 0 && !KeyValues.IsArray() && !KeyValues.IsNull() && !KeyValues.IsEmpty() &&
        !Filtered() && SameChars(L.Fields, KeyFields)) {
        // (Reset, bind, run and first fetch in one call: see LookUp.)
        return HoldLocated(*L.Stmt, L.Stmt->LookUp(KeyValues));
    }
    return LocateByStatement(KeyFields, KeyValues, Options);
}

bool TZTable::LocateByStatement(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    // The same search as the last one (fields, options, which values are
    // Null) reuses its statement without building any text. A single value
    // is read in place (no copy); an array's elements are copied out.
    const bool IsArray = KeyValues.IsArray();
    auto ValueAt = [&](int i) {
        return IsArray ? KeyValues.GetElement(KeyValues.ArrayLowBound() + i) : KeyValues;
    };
    quint64 NullMask = 0;
    if (!IsArray) {
        if (KeyValues.IsNull() || KeyValues.IsEmpty()) NullMask = 1;
    } else {
        const int Count = KeyValues.ArrayHighBound() - KeyValues.ArrayLowBound() + 1;
        for (int i = 0; i < Count && i < 64; ++i) {
            const Variant V = ValueAt(i);
            if (V.IsNull() || V.IsEmpty()) NullMask |= quint64(1) << i;
        }
    }
    if (!FLastLocate.Stmt || !SameChars(FLastLocate.Fields, KeyFields) || FLastLocate.Options != Options ||
        FLastLocate.NullMask != NullMask ||
        // (Unfiltered, the condition is the empty text: no text made for it.)
        (Filtered() ? !SameChars(FLastLocate.Filter, FilterCondition()) : !FLastLocate.Filter.isEmpty())) {
        FLastLocate = PrepareLocate(KeyFields, Options, NullMask);
    }
    IDbStatement& St = *FLastLocate.Stmt;
    St.Reset();
    if (!IsArray && FLastLocate.FieldCount == 1 && NullMask == 0 && Options.Count() == 0) {
        // The usual search: one value, bound as it is (a direct key bind).
        St.Bind(0, KeyValues);
        return RunLocate(St);
    }
    int b = 0;
    for (int i = 0; i < FLastLocate.FieldCount; ++i) {
        if (NullMask & (quint64(1) << i)) continue;
        const Variant V = ValueAt(i);
        if (Options.Contains(loPartialKey)) {
            const QString T = Options.Contains(loCaseInsensitive) ? V.ToString().toUpper() : V.ToString();
            St.Bind(b++, Variant(LikeEscaped(T) + u'%'));
        } else if (Options.Contains(loCaseInsensitive) && (V.BaseType() == varString || V.BaseType() == varOleStr)) {
            St.Bind(b++, Variant(V.ToString().toUpper()));
        } else {
            St.Bind(b++, V);
        }
    }
    return RunLocate(St);
}

bool TZTable::HoldLocated(IDbStatement& St, bool Found) {
    if (!Found) {
        St.Reset();
        return false;
    }
    // From now on the dataset holds exactly the rows this search found. A
    // search by the whole primary key (Unique) finds at most one row: no
    // step to the end of the result.
    ClearRows();
    FScanStarted = true;
    do {
        AppendRow(St);
    } while (!FLastLocate.Unique && St.Fetch());
    St.Reset();
    MoveToRow(0);
    return true;
}

namespace {

// True when A and B are the same value of the same kind (dates to the
// millisecond, which is all a date field holds).
bool SameValue(const Variant& A, const Variant& B) {
    if (A.VarType() != B.VarType()) return false;
    if (A.IsNull() || A.IsEmpty()) return true;
    if (A.IsArray()) {
        if (A.ArrayLowBound() != B.ArrayLowBound() || A.ArrayHighBound() != B.ArrayHighBound()) return false;
        for (int I = A.ArrayLowBound(); I <= A.ArrayHighBound(); ++I)
            if (!SameValue(A.GetElement(I), B.GetElement(I))) return false;
        return true;
    }
    switch (A.VarType()) {
    case varDate: return std::llround(A.ToDate() * 86400000.0) == std::llround(B.ToDate() * 86400000.0);
    case varDouble: return A.ToDouble() == B.ToDouble();  // what Compare answers for two doubles (NaN unequal)
    default: return A == B;  // two texts compare in place, character by character
    }
}

}  // namespace

int TZTable::PostRow(bool Inserting) {
    FPostedKeyRow = -1;
    if (!CanModify()) [[unlikely]]
        ReadOnlyError();
    // Each kind of post in a body of its own: the code one post runs
    // lies together. The edit of an unread row by its key alone (the
    // usual change of an object read by key) is tried here, with a key
    // known already; PostChangedRow does the rest as it would.
    if (Inserting) return PostNewRow();
    const int R = FCursor;
    const bool TryUnread = R == FUnreadRow && !FKeys.empty();
    if (TryUnread && PostUnreadRow(R)) return R + 1;
    return PostChangedRow(TryUnread);
}

void TZTable::ReadOnlyError() { DatabaseError(QString::fromLatin1(RS_DB_READ_ONLY)); }

int TZTable::PostNewRow() {
    // One prepared insert per set of written fields; the last one is
    // reused without building its cache key (ChooseInsert otherwise). The
    // field lists are kept between posts (no allocation per row).
    // The same fields written as for the last insert (the usual case) is
    // the same set: the fields' attributes stay while it is kept. (The
    // marks compared in line: a few bytes, no call.)
    const size_t N = FChanged.size();
    if (!FLastInsert || FLastInsertChanged.size() != N || !SameMarks(FChanged.data(), FLastInsertChanged.data(), N))
        [[unlikely]]
        ChooseInsert();
    const std::vector<int>& Pos = FLastInsertPos;
    IDbStatement& St = *FLastInsert;
    // (Reset already where the last post of it ended as usual.)
    if (FInsertAtRest != &St) [[unlikely]]
        St.Reset();
    FInsertAtRest = nullptr;
    // (The statement may read the buffer's values until its Reset
    // below: the buffer stays as it is until then.)
    St.ExecuteRow(FBuffer.data(), Pos.data(), int(Pos.size()));
    // The held rows end with the new one; a scan still running would
    // read it a second time, so it stops here.
    FScan.reset();
    FScanStarted = true;
    if (!FHashIndexes.isEmpty()) FHashIndexes.clear();  // (no call when none was built)
    const bool Got = St.Fetch();
    if (Got) AppendRow(St);
    St.Reset();
    FInsertAtRest = &St;
    if (!Got) DatabaseError(RecordNotFound());
    // The edit buffer keeps the row's values until the next record's
    // init assigns them in place (no allocation per new row).
    return HeldRows();
}

void TZTable::ChooseInsert() {
    // The written fields in field order: equal lists are equal sets.
    // Other marks than the last insert's are matched against its list as
    // the fields are found; only another set is listed anew (FInsertPos).
    const TFieldDefs& Defs = FieldDefs();
    const char* const Changed = FChanged.data();
    if (FLastInsert) {
        const size_t LastCount = FLastInsertPos.size();
        size_t Matched = 0;
        bool Same = true;
        for (int f = 0; f < FFieldCount && Same; ++f)
            if (Changed[f] && !Defs.Items(f).Attributes.Contains(faReadonly))
                Same = Matched < LastCount && FLastInsertPos[Matched++] == f;
        if (Same && Matched == LastCount) {
            FLastInsertChanged = FChanged;
            return;
        }
    }
    std::vector<int>& Pos = FInsertPos;
    Pos.clear();
    for (int f = 0; f < FFieldCount; ++f)
        if (Changed[f] && !Defs.Items(f).Attributes.Contains(faReadonly)) Pos.push_back(f);
    QString CacheKey(FFieldCount + 1, u'0');
    CacheKey[0] = u'\x01';
    QStringList Cols;
    for (int P : Pos) {
        CacheKey[P + 1] = u'1';
        Cols << FieldDefs().Items(P).Name;
    }
    auto It = FStatements.find(CacheKey);
    if (It == FStatements.end())
        It = FStatements.emplace(CacheKey, Connection().Db().PrepareInsert(FTable, Cols)).first;
    FLastInsert = It->second.get();
    FLastInsertPos = Pos;
    FLastInsertChanged = FChanged;
}

int TZTable::PostChangedRow(bool UnreadTried) {
    if (FKeys.empty()) RequireKey();  // (known once found: no call per post)
    const int R = FCursor;
    if (R == FUnreadRow) {
        // (A refusal of PostUnreadRow leaves nothing done: not asked twice.)
        if (!UnreadTried && PostUnreadRow(R)) return R + 1;
        ReadUnreadRow(-1);  // then as any read row
    }
    // The row's key as it stands (a scratch kept between posts: no
    // allocation per row).
    std::vector<Variant>& OldKey = FOldKey;
    OldKey.clear();
    for (int P : FKeys) OldKey.push_back(HeldValue(R, P));
    // One prepared update per shape (written fields, Null key values); the
    // last one is reused without composing its text (the table, its
    // fields, key and connection stay while it is open).
    std::vector<int>& Pos = FInsertPos;
    std::vector<char>& Shape = FUpdateShape;
    Pos.clear();
    Shape.assign(size_t(FFieldCount) + OldKey.size(), false);
    // A field written with the value it holds is left alone: the database
    // keeps its bytes (a date stored as "2024-02-29" is not rewritten in
    // another form), so an object that loads and saves changes nothing.
    for (int f = 0; f < FFieldCount; ++f)
        if (FChanged[size_t(f)] && !FieldDefs().Items(f).Attributes.Contains(faReadonly) &&
            !SameValue(FBuffer[size_t(f)], HeldValue(R, f))) {
            Pos.push_back(f);
            Shape[size_t(f)] = true;
        }
    for (size_t i = 0; i < OldKey.size(); ++i)
        Shape[size_t(FFieldCount) + i] = OldKey[i].IsNull() || OldKey[i].IsEmpty();
    if (!Pos.empty()) {
        IDbStatement& St = UpdateStatement(Pos, Shape);
        St.Reset();
        St.BindRow(0, FBuffer.data(), Pos.data(), int(Pos.size()));
        BindKey(St, int(Pos.size()), OldKey);
        St.Execute();
        const qint64 N = St.RowsAffected();
        St.Reset();
        if (N == 0) DatabaseError(RecordNotFound());
        // The row as it stands now: predicted from the held row and the
        // written values where the backend tells how it stored each of them
        // (see UpdatePredicted), else read back by its (new) key.
        if (!UpdatePredicted(St, R, Pos, N)) {
            std::vector<Variant> NewKey;
            for (int P : FKeys) NewKey.push_back(FBuffer[size_t(P)]);
            if (Reread(NewKey, R)) {
                CheckPrediction(St, R);
            } else {
                // Out of reach of its key now (a NULL key): keep what was
                // written. Nothing was read back to check a prediction by.
                FPredictedFor = nullptr;
                for (int f = 0; f < FFieldCount; ++f) FValues[size_t(R) * size_t(FFieldCount) + size_t(f)] = FBuffer[size_t(f)];
            }
        }
        if (!FHashIndexes.isEmpty()) FHashIndexes.clear();  // (no call when none was built)
    }
    // The edit buffer keeps what the post left in it until the next edit
    // or record's init assigns over it in place (no values made and ended
    // per post).
    return R + 1;
}

IDbStatement& TZTable::UpdateStatement(const std::vector<int>& Pos, const std::vector<char>& Shape) {
    if (!FLastUpdate || Shape != FLastUpdateShape) {
        // Cache key: "\x02", then per field whether it is written, then
        // per key value whether it is Null.
        QString CacheKey(qsizetype(Shape.size()) + 1, u'0');
        CacheKey[0] = u'\x02';
        QStringList Cols, KeyCols;
        std::vector<bool> KeyIsNull;
        for (size_t i = 0; i < Shape.size(); ++i)
            if (Shape[i]) CacheKey[qsizetype(i) + 1] = u'1';
        for (int P : Pos) Cols << FieldDefs().Items(P).Name;
        for (size_t i = 0; i < FKeys.size(); ++i) {
            KeyCols << FieldDefs().Items(FKeys[i]).Name;
            KeyIsNull.push_back(Shape[size_t(FFieldCount) + i]);
        }
        auto It = FStatements.find(CacheKey);
        if (It == FStatements.end())
            It = FStatements.emplace(CacheKey, Connection().Db().PrepareUpdate(FTable, Cols, KeyCols, KeyIsNull)).first;
        FLastUpdate = It->second.get();
        FLastUpdateShape = Shape;
    }
    return *FLastUpdate;
}

bool TZTable::PositionOnKey(const QString& KeyFields, const Variant& KeyValues) {
    FUnreadMissing = false;
    // (Rows are held whole: no held value, no held row.)
    if (!Active() || State() != dsBrowse || FIsSelect || !FKeyedAccess || !CanModify() || !IsEmpty() ||
        FValues.size() != 0 || (Filtered() && !Filter().trimmed().isEmpty()))  // as FilterCondition
        return false;
    // The key fields' positions are kept with the text last accepted (the
    // same text mostly comes again, sharing the kept one's characters).
    if ((FKeyEditPos.empty() || !SameKeyFieldsText(FKeyEditFields, KeyFields)) && !AcceptKeyFields(KeyFields))
        return false;
    if (KeyValues.IsArray() || FKeyEditPos.size() != 1) return PositionOnKeyValues(KeyValues);
    if (KeyValues.IsNull() || KeyValues.IsEmpty()) return false;
    // One key value (the usual case). What a Locate that finds the row
    // does: the browse check, the held rows replaced, the cursor moved onto
    // it. The row holds the key's value, an integer of the kind a read
    // gives (the rest as given: the first post of each update statement
    // checks the row it predicts against a read-back, see UpdatePredicted),
    // and Null elsewhere.
    CheckBrowseMode();
    ClearRows();
    FScanStarted = true;
    Variant* Row = nullptr;
    if (FValues.Room(Row) < size_t(FFieldCount)) return PositionOnKeyValues(KeyValues, true);
    // The row made in place in the room ClearRows left, the key first
    // (nothing can fail once it exists); the values own something only
    // when the key does. (The usual integer kinds are told without a call.)
    const int KeyPos = FKeyEditPos[0];
    const quint16 KeyType = KeyValues.VarType();
    const bool IntegerKey = KeyType == varInteger || KeyType == varInt64 || VarTypeIsInteger(KeyType);
    const Variant* Key = new (Row + KeyPos) Variant(IntegerKey ? DbIntegerValue(KeyValues.ToInt64()) : KeyValues);
    for (int f = 0; f < KeyPos; ++f) new (Row + f) Variant(Variant::Null());
    for (int f = KeyPos + 1; f < FFieldCount; ++f) new (Row + f) Variant(Variant::Null());
    FValues.Appended(size_t(FFieldCount), !Key->OwnsNothing());
    FUnreadRow = 0;
    MoveToRow(0);
    return true;
}

bool TZTable::AcceptKeyFields(const QString& KeyFields) {
    FKeyEditPos.clear();
    const std::vector<int>& Keys = KeyPositions();
    const QStringList Names = KeyFields.split(u';', Qt::SkipEmptyParts);
    if (Keys.empty() || size_t(Names.size()) != Keys.size() || !CoversPrimaryKey(KeyFields)) return false;
    std::vector<int> Pos;
    for (const QString& N : Names) {
        const TField* F = FindField(N.trimmed());
        const int P = F ? F->FieldNo() - 1 : -1;
        if (P < 0 || std::find(Keys.begin(), Keys.end(), P) == Keys.end() ||
            std::find(Pos.begin(), Pos.end(), P) != Pos.end())
            return false;
        Pos.push_back(P);
    }
    FKeyEditFields = KeptText(KeyFields);
    FKeyEditPos = std::move(Pos);
    return true;
}

bool TZTable::PositionOnKeyValues(const Variant& KeyValues, bool Checked) {
    const int Count = int(FKeyEditPos.size());
    const bool IsArray = KeyValues.IsArray();
    if (!Checked) {
        if (IsArray ? KeyValues.ArrayHighBound() - KeyValues.ArrayLowBound() + 1 != Count : Count != 1) return false;
        for (int i = 0; IsArray && i < Count; ++i) {
            const Variant V = KeyValues.GetElement(KeyValues.ArrayLowBound() + i);
            if (V.IsNull() || V.IsEmpty() || V.IsArray()) return false;
        }
        if (!IsArray && (KeyValues.IsNull() || KeyValues.IsEmpty())) return false;
        // As PositionOnKey's own case: the browse check, the held rows
        // replaced, the row of the key's values and Null elsewhere.
        CheckBrowseMode();
        ClearRows();
        FScanStarted = true;
    }
    const size_t Base = FValues.size();
    static const Variant Null = Variant::Null();
    for (int f = 0; f < FFieldCount; ++f) FValues.push_back(Variant(Null));
    for (int i = 0; i < Count; ++i) {
        Variant V = IsArray ? KeyValues.GetElement(KeyValues.ArrayLowBound() + i) : KeyValues;
        if (VarTypeIsInteger(V.VarType())) V = DbIntegerValue(V.ToInt64());
        FValues[Base + size_t(FKeyEditPos[size_t(i)])] = std::move(V);
    }
    FUnreadRow = 0;
    MoveToRow(0);
    return true;
}

bool TZTable::HoldsPostedRecord(const QString& KeyFields, const Variant& KeyValues) const {
    const int R = FPostedKeyRow;
    if (R < 0 || R != FCursor || R == FUnreadRow || R >= HeldRows() || State() != dsBrowse ||
        !SameKeyFieldsText(FKeyEditFields, KeyFields))
        return false;
    // The usual key (one 32-bit integer) in line; the rest apart, so this
    // answer keeps a small frame.
    if (FKeyEditPos.size() == 1 && !KeyValues.IsArray()) {
        const Variant& Held = HeldValue(R, FKeyEditPos[0]);
        if (Held.VarType() == varInteger && KeyValues.VarType() == varInteger)
            return Held.ToInt64() == KeyValues.ToInt64();
    }
    return HeldKeyIs(R, KeyValues);
}

bool TZTable::HeldKeyIs(int R, const Variant& KeyValues) const {
    // Same kind and value: integers as integers, texts character by
    // character; anything else is not told.
    const auto IsInteger = [](quint16 T) { return T == varInteger || T == varInt64 || VarTypeIsInteger(T); };
    const auto Same = [&](const Variant& Held, const Variant& V) {
        if (IsInteger(Held.VarType()) && IsInteger(V.VarType())) return Held.ToInt64() == V.ToInt64();
        const bool HeldText = Held.VarType() == varString || Held.VarType() == varOleStr;
        const bool Text = V.VarType() == varString || V.VarType() == varOleStr;
        return HeldText && Text && Held.ToString() == V.ToString();
    };
    const int Count = int(FKeyEditPos.size());
    if (!KeyValues.IsArray()) {
        if (Count != 1) return false;
        return Same(HeldValue(R, FKeyEditPos[0]), KeyValues);
    }
    const int Low = KeyValues.ArrayLowBound();
    if (KeyValues.ArrayHighBound() - Low + 1 != Count) return false;
    for (int i = 0; i < Count; ++i)
        if (!Same(HeldValue(R, FKeyEditPos[size_t(i)]), KeyValues.GetElement(Low + i))) return false;
    return true;
}

void TZTable::ReadUnreadRow(int Field) {
    const int R = FUnreadRow;
    if (R < 0) return;
    if (Field >= 0 && std::find(FKeys.begin(), FKeys.end(), Field) != FKeys.end()) return;  // known
    if (!Reread(KeyValuesOf(R), R)) {
        FUnreadMissing = true;
        DatabaseError(RecordNotFound());
    }
    FUnreadRow = -1;
    // An edit of it shows the values read where it wrote none.
    if (FEditRow == R && FBuffer.size() == size_t(FFieldCount) && FChanged.size() == size_t(FFieldCount))
        for (int f = 0; f < FFieldCount; ++f)
            if (!FChanged[size_t(f)]) FBuffer[size_t(f)] = HeldValue(R, f);
}

void TZTable::InternalEdit() {
    const int R = FCursor;
    const size_t N = size_t(FFieldCount);
    // (Buffers of the row's size, as a post leaves them: else TZDataSet's
    // copy sizes them.)
    if (R < 0 || R != FUnreadRow || FKeys.empty() || FBuffer.size() != N || FChanged.size() != N) {
        TZDataSet::InternalEdit();
        return;
    }
    FEditRow = R;
    for (int K : FKeys) FBuffer[size_t(K)] = HeldValue(R, K);
    std::fill(FChanged.begin(), FChanged.end(), false);
}

bool TZTable::PostUnreadRow(int R) {
    // Inside an explicit transaction only, as the predictions of the row
    // an update leaves (UpdatePredicted).
    if (!FPredictUpdates || !Connection().Db().InTransaction()) return false;
    // Its fields (every one that is not a key) are known once per open:
    // the field definitions and the key stay while the table is open.
    if (!FUnreadPlanned) [[unlikely]]
        PlanUnreadUpdate();
    if (!FUnreadWritable) return false;  // a read-only field, or none but the key
    const std::vector<int>& Pos = FUnreadPos;
    // The key stays (a new key needs the row's other values).
    const size_t Base = size_t(R) * size_t(FFieldCount);
    for (int K : FKeys)
        if (FChanged[size_t(K)] && !(FBuffer[size_t(K)] == HeldValue(R, K))) return false;
    // Every other field written.
    for (int f : Pos)
        if (!FChanged[size_t(f)]) return false;
    const size_t Count = Pos.size();
    if (!FUnreadUpdate) [[unlikely]] {
        // Written: every non-key field; no key value is Null (PositionOnKey).
        std::vector<char>& Shape = FUpdateShape;
        Shape.assign(size_t(FFieldCount) + FKeys.size(), false);
        for (int f : Pos) Shape[size_t(f)] = true;
        FUnreadUpdate = &UpdateStatement(Pos, Shape);
    }
    IDbStatement& St = *FUnreadUpdate;
    St.Reset();
    Variant* const Buffer = FBuffer.data();
    // AsBound: the backend stores every written value as it is bound (as
    // StoredAs would tell, giving the value itself).
    const bool AsBound = St.BindRow(0, Buffer, Pos.data(), int(Count));
    int b = int(Count);
    for (int K : FKeys) St.Bind(b++, HeldValue(R, K));  // no key value is Null
    // Every written value must be one whose stored form the backend knows
    // before it runs (so the stored row is known without a read); asked
    // once bound. A refusal leaves only the binds, which the next use
    // replaces. Stored: by parameter (unless AsBound: the written values
    // themselves); the key fields keep what the row holds.
    std::vector<Variant>& Stored = FStoredScratch;
    if (!AsBound) {
        if (Stored.size() != Count) Stored.resize(Count);
        for (size_t i = 0; i < Count; ++i)
            if (!St.StoredAs(int(i), Buffer[Pos[i]], Stored[i])) return false;
    }
    St.Execute();
    const qint64 N = St.RowsAffected();
    St.Reset();
    if (N == 0) {
        FUnreadMissing = true;
        DatabaseError(RecordNotFound());
    }
    FUnreadRow = -1;
    if (!FHashIndexes.isEmpty()) FHashIndexes.clear();  // (no call when none was built)
    // Whether the backend's account still stands after the run (a schema
    // change withdraws it for the whole statement, so one parameter tells).
    const bool Known = N == 1 && St.StoredAsStands(0, Buffer[Pos[0]]);
    if (Known && VerifiedUpdate(St)) {
        for (size_t b = 0; b < Count; ++b) {
            // (A value the row holds that owns nothing is replaced in place.
            // A written value stored as bound moves from the buffer, where
            // the next edit or init assigns over what it leaves.)
            Variant& From = AsBound ? Buffer[Pos[b]] : Stored[b];
            Variant& Held = FValues[Base + size_t(Pos[b])];
            if (Held.OwnsNothing())
                new (&Held) Variant(std::move(From));
            else
                Held = std::move(From);
        }
        FPostedKeyRow = R;
        return true;
    }
    ReadBackUnreadRow(St, R, Known, AsBound);
    return true;
}

void TZTable::ReadBackUnreadRow(const IDbStatement& St, int R, bool Known, bool AsBound) {
    // The statement's first such row (or an account the backend withdrew):
    // read back, and compared with the prediction (the whole row).
    const std::vector<int>& Pos = FUnreadPos;
    const size_t Base = size_t(R) * size_t(FFieldCount);
    Variant* const Buffer = FBuffer.data();
    std::vector<Variant>& Stored = FStoredScratch;
    FPredictedFor = Known ? &St : nullptr;
    if (Known) {
        FPredicted.resize(size_t(FFieldCount));
        for (int f = 0; f < FFieldCount; ++f) FPredicted[size_t(f)] = HeldValue(R, f);
        for (size_t b = 0; b < Pos.size(); ++b)
            FPredicted[size_t(Pos[b])] = AsBound ? Buffer[Pos[b]] : std::move(Stored[b]);
    }
    if (Reread(KeyValuesOf(R), R)) {
        CheckPrediction(St, R);
        FPostedKeyRow = R;  // as read back
    } else {
        FPredictedFor = nullptr;
        for (int f = 0; f < FFieldCount; ++f) FValues[Base + size_t(f)] = FBuffer[size_t(f)];
    }
}

void TZTable::PlanUnreadUpdate() {
    FUnreadPos.clear();
    FUnreadWritable = true;
    for (int f = 0; f < FFieldCount; ++f) {
        if (std::find(FKeys.begin(), FKeys.end(), f) != FKeys.end()) continue;
        if (FieldDefs().Items(f).Attributes.Contains(faReadonly)) FUnreadWritable = false;
        FUnreadPos.push_back(f);
    }
    if (FUnreadPos.empty()) FUnreadWritable = false;
    FUnreadPlanned = true;
}

bool TZTable::FindVerifiedUpdate(const IDbStatement& St) {
    if (FVerifiedUpdates.count(&St) == 0) return false;
    FLastVerified = &St;
    return true;
}

bool TZTable::UpdatePredicted(const IDbStatement& St, int R, const std::vector<int>& Pos, qint64 Changed) {
    FPredictedFor = nullptr;
    if (!FPredictUpdates || Changed != 1 || !Connection().Db().InTransaction()) return false;
    const size_t Base = size_t(R) * size_t(FFieldCount);
    if (VerifiedUpdate(St)) {
        // Only the written fields change. A value the backend cannot tell
        // leaves the row to the read-back, which overwrites every field.
        Variant Stored;
        for (size_t b = 0; b < Pos.size(); ++b) {
            if (!St.StoredAs(int(b), FBuffer[size_t(Pos[b])], Stored)) return false;
            FValues[Base + size_t(Pos[b])] = std::move(Stored);
        }
        return true;
    }
    // The statement's first prediction: the whole row, checked against the
    // read-back (CheckPrediction).
    FPredicted.resize(size_t(FFieldCount));
    for (int f = 0; f < FFieldCount; ++f) FPredicted[size_t(f)] = HeldValue(R, f);
    for (size_t b = 0; b < Pos.size(); ++b)
        if (!St.StoredAs(int(b), FBuffer[size_t(Pos[b])], FPredicted[size_t(Pos[b])])) return false;
    FPredictedFor = &St;
    return false;
}

void TZTable::CheckPrediction(const IDbStatement& St, int R) {
    if (std::exchange(FPredictedFor, nullptr) != &St) return;
    for (int f = 0; f < FFieldCount; ++f) {
        const Variant& Read = HeldValue(R, f);
        const Variant& Own = FPredicted[size_t(f)];
        if (Read.VarType() != Own.VarType() || (!Read.IsNull() && !Read.IsEmpty() && !(Read == Own))) {
            FPredictUpdates = false;  // the backend's account missed something: read back from now on
            return;
        }
    }
    FVerifiedUpdates.insert(&St);
}

void TZTable::InternalDelete() {
    if (FIsSelect) DatabaseError(QString::fromLatin1(RS_DB_READ_ONLY));
    RequireKey();
    const int R = FCursor;
    const std::vector<Variant> Key = KeyValuesOf(R);
    if (R == FUnreadRow) FUnreadRow = -1;  // deleted by its key, or "Record not found"
    FPostedKeyRow = -1;
    const TDbDialect& D = Connection().Db().Dialect();
    IDbStatement& St = Cached(QStringLiteral("DELETE FROM ") + D.QuoteIdentifier(FTable) + KeyCondition(Key));
    St.Reset();
    BindKey(St, 0, Key);
    St.Execute();
    const qint64 N = St.RowsAffected();
    St.Reset();
    if (N == 0) DatabaseError(RecordNotFound());
    FValues.Erase(size_t(R) * size_t(FFieldCount), size_t(R + 1) * size_t(FFieldCount));
    FHashIndexes.clear();
}

void TZTable::InternalRefresh() {
    if (FIsSelect) {
        RefreshQuery();
        return;
    }
    const int R = FCursor;
    if (R < 0 || R >= HeldRows()) return;
    RequireKey();
    if (R == FUnreadRow) {
        ReadUnreadRow(-1);
        return;
    }
    if (!Reread(KeyValuesOf(R), R)) DatabaseError(RecordNotFound());
}
