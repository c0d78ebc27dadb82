// ZDataSet.h - the datasets of the data-access library: TZQuery and TZTable.
//
// Both derive from TZDataSet, which keeps the rows a dataset has fetched
// (one flat array of values, row after row, in the fields' order), the
// edit buffer, and the connection settings. The kernel finds the published
// properties "SQL" (a TStringList) and "IndexName" (short string) by name.
//
// TZQuery: the statement in "SQL"; read-only. Open runs the statement and
// reads rows only as the cursor needs them; Last and RecordCount read the
// rest. Filter (when Filtered) and IndexName apply at Open: the statement
// becomes "SELECT * FROM (<SQL>) zq WHERE (<Filter>) ORDER BY <the index's
// columns>". Locate builds a hash index once per field list.
//
// TZTable: "SQL" holds a table name (or a SELECT, then it behaves as a
// read-only query); KeyFields names its key ("A;B", default: the primary
// key). Open reads the catalog and no row. Moving the cursor starts a scan
// of the table (WHERE (Filter), ORDER BY the index's columns or the key);
// Locate runs one prepared SELECT and afterwards holds only the rows it
// fetched (with KeyedAccess it never scans: it holds only such rows).
// Edit/Append/Post/Delete run prepared UPDATE/INSERT/DELETE on the
// row's original key; a change that touches no row raises EDatabaseError
// "Record not found". Post of an insert re-reads the row (a generated key
// is then known); Refresh re-reads the current row.
//
// Connection: ConnectionString, UserName, Password (see TZConnection), or
// SetConnection with a shared connection.
//
// GUI thread only.
#pragma once

#include "DB.h"
#include "RowValues.h"
#include "ZConnection.h"

#include <QHash>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TStringList;

class TZDataSet : public TDataSet {
    Z_DECLARE_CLASS(TZDataSet, TDataSet)
public:
    TZDataSet() = default;
    void Create(TComponent* AOwner) override;
    void Destroy() override;

    TStringList* SQL() const { return FSQL; }
    void SetSQL(TStringList* Value);
    const QString& IndexName() const { return FIndexName; }
    void SetIndexName(const QString& Value) { FIndexName = Value; }

    const QString& ConnectionString() const { return FConnectionString; }
    void SetConnectionString(const QString& Value);
    const QString& UserName() const { return FUserName; }
    void SetUserName(const QString& Value);
    void SetPassword(const QString& Value);
    // The connection settings change only while the dataset is closed
    // (EDatabaseError otherwise). Uses Conn instead of the settings above.
    void SetConnection(std::shared_ptr<TZConnection> Conn);
    // The connection in use (made from the settings on first need).
    TZConnection& Connection();

    bool GetFieldData(TField* Field, TFieldValue* Value) final;
    // The held row's value while the active record shows a held row as it
    // is (not the edit buffer); else nullptr (also while closed).
    const Variant* KeptFieldValue(const TField* Field) final;
    void SetFieldData(TField* Field, const TFieldValue* Value) override;
    // The usual write (see UsualWriteColumn) moves Value into the edit
    // buffer; any other is SetFieldData's, Value unchanged.
    void SetFieldDataTaking(TField* Field, TFieldValue& Value) override;
    void SetRecNo(int Value) override;
    // Read-only unless a descendant can write (TZTable).
    bool CanModify() const override { return false; }

protected:
    // A record buffer: the held row (0-based) it shows and its flag.
    struct TRowRecord {
        int Row = 0;
        TBookmarkFlag Flag = bfCurrent;
    };
    TRecordBuffer AllocRecordBuffer() override { return new TRowRecord; }
    void FreeRecordBuffer(TRecordBuffer& Buffer) override;
    TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) final;
    // GetRecord(gmCurrent) of a held row at the cursor: that row, current.
    bool HoldsCurrentRecord(TRecordBuffer Buffer) const final {
        return HoldsRowAt(FCursor) && Rec(Buffer)->Row == FCursor && Rec(Buffer)->Flag == bfCurrent;
    }
    // Row R (0-based) is held: R < HeldRows(), without its division.
    bool HoldsRowAt(int R) const {
        return R >= 0 && FFieldCount > 0 && (size_t(R) + 1) * size_t(FFieldCount) <= FValues.size();
    }
    void GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) const override;
    void SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) const override { return Rec(Buffer)->Flag; }
    void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override { Rec(Buffer)->Flag = Value; }
    void InternalFirst() override { FCursor = -1; }
    void InternalLast() override;
    void InternalGotoBookmark(const TBookmark& Bookmark) override;
    void InternalSetToRecord(TRecordBuffer Buffer) override { FCursor = Rec(Buffer)->Row; }
    void InternalInitRecord(TRecordBuffer Buffer) override;
    bool IsCursorOpen() const override { return FCursorOpen; }
    void InternalClose() override;
    void InternalEdit() override;
    void InternalCancel() override;
    void InternalPost() override;
    void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
    int GetRecNo() override;
    int GetRecordCount() override;
    // Reads the held rows (fetching more as a step would) without the
    // ring's moves: the buffer and the cursor step along the rows.
    int InternalReadForward(TField* Field, int Max, const std::function<void(const Variant&)>& Sink, bool& AtEnd,
                            bool& Stepped) override;
    static TRowRecord* Rec(TRecordBuffer B) { return static_cast<TRowRecord*>(B); }
    // The states in which KeptFieldValue may answer a held row's value, a
    // bit per state: every open state but the edit states, whose values
    // are the edit buffer's.
    static constexpr quint32 KeptValueStates = ~((1u << dsInactive) | (1u << dsEdit) | (1u << dsInsert));

    // Reads the unread row (FUnreadRow) when Field (-1: any) is not one of
    // its known key fields; its edit buffer takes the values not written.
    // A missing row: FUnreadMissing, EDatabaseError. Nothing here.
    virtual void ReadUnreadRow(int Field) { (void)Field; }
    // Whether held row RecNo-1 exists (reading rows as needed; RecNo >= 1).
    virtual bool InternalSeek(int RecNo);
    // The number of rows (reading the rest). (In line: with every row held
    // already, as after a post, it only counts them.)
    virtual int InternalRecordCount() {
        if (FScan) FetchAll();
        return HeldRows();
    }
    // Writes the edit buffer (a new row when Inserting); answers the
    // written row's number.
    virtual int PostRow(bool Inserting) = 0;
    // Shows held row Row (0-based) as the current record, with the scroll
    // events. (In line: a positioning by key moves once per object saved.
    // A dataset nobody shows - an object's row read by key - takes
    // Resync's one-buffer step.)
    [[gnu::always_inline]] void MoveToRow(int Row) {
        DoBeforeScroll();
        FCursor = Row;
        Resync({rmExact, rmCenter});
        DoAfterScroll();
    }
    // The edit buffer belongs to the active record buffer.
    bool ShowsEditBuffer() const;

    // Reads the next row of FScan into the held rows; false at its end.
    bool FetchOne();
    // Reads every remaining row of FScan.
    void FetchAll();
    // Starts reading Stmt's rows (executed) as the cursor needs them.
    void StartScan(std::unique_ptr<IDbStatement> Stmt);
    // Drops the held rows and the scan (in line: a keyed table's search
    // finds nothing held, as it drops its rows after each read; held
    // values, the usual thing to drop, are asked for first).
    void ClearRows() {
        FUnreadRow = -1;
        FPostedKeyRow = -1;
        if (FValues.size() != 0 || FScan || !FHashIndexes.isEmpty()) DropHeldParts();
    }
    // ClearRows for a caller that mostly finds a row to drop: its work
    // done in line (DropHeldPartsInLine), with no test of its own first.
    [[gnu::always_inline]] void ClearHeldRows() {
        FUnreadRow = -1;
        FPostedKeyRow = -1;
        DropHeldPartsInLine();
    }
    // Appends the current row of S (columns in field order) to the held rows.
    void AppendRow(const IDbStatement& S) { S.AppendValues(FFieldCount, FValues); }
    // Overwrites held row R (0-based) with the current row of S.
    void StoreRow(int R, const IDbStatement& S);
    int HeldRows() const { return FFieldCount ? int(FValues.size() / size_t(FFieldCount)) : 0; }
    const Variant& HeldValue(int Row, int Field) const { return FValues[size_t(Row) * size_t(FFieldCount) + size_t(Field)]; }
    // Field F (0-based, a held column) of the held row that buffer B shows,
    // or nullptr when B shows none (no record, or not a current one).
    const Variant* HeldRowValue(TRecordBuffer B, int F) const {
        if (IsEmpty() || Rec(B)->Flag != bfCurrent) return nullptr;
        const int R = Rec(B)->Row;
        // R < HeldRows(), without its division (this runs per field read).
        if (R < 0 || (size_t(R) + 1) * size_t(FFieldCount) > FValues.size()) return nullptr;
        return &HeldValue(R, F);
    }
    // A statement prepared once per text for this dataset.
    IDbStatement& Cached(const QString& SQL);
    // Fields from a statement's columns.
    void FieldsFromStatement(const IDbStatement& S);
    // The statement text with the filter and the index's order applied.
    QString FilteredStatement(const QString& Select, const QString& Table);
    // The columns of the index named IndexName on Table (none without one).
    QStringList IndexColumns(const QString& Table);
    // Columns of the index named IndexName on Table (quoted, "," separated).
    QString IndexOrder(const QString& Table);
    // Opens the statement Text (filter and index applied) as a read-only query.
    void OpenQuery(const QString& Text);
    // Runs the query of OpenQuery again, keeping the record number.
    void RefreshQuery();
    // The table of "SELECT ... FROM <table> [alias] [WHERE|ORDER|GROUP ...]";
    // empty when the statement reads no single named table.
    static QString FromTable(const QString& SQL);
    // A hash-indexed Locate over every row (read-only datasets).
    bool LocateByHash(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options);

    int FFieldCount = 0;
    // Held rows, row after row (see TRowValues).
    TRowValues FValues;
    std::unique_ptr<IDbStatement> FScan;    // rows still to read; null when all are held
    // The edit buffer (dsEdit / dsInsert); after a post it holds what the
    // post left of the values (a value it moved into the held row is Empty)
    // until the next edit or insert replaces them. Read only in the edit
    // states.
    std::vector<Variant> FBuffer;
    std::vector<char> FChanged;             // fields written in the edit buffer (0/1, a byte each)
    int FCursor = -1;                       // held row; -1 before the first, rows after the last
    int FEditRow = -1;                      // the row the edit buffer was copied from
    // A held row of which only the key is known (TZTable::PositionOnKey):
    // its other values are Null until ReadUnreadRow reads them. -1: none.
    // Goes with the held rows (ClearRows) and when the row is read.
    int FUnreadRow = -1;
    bool FUnreadMissing = false;            // the unread row was found missing (see KeyedRecordMissing)
    // The held row the last post wrote by its key alone (TZTable::
    // PostUnreadRow), its key unchanged and its values as stored. -1: none.
    // Goes with the held rows (ClearRows), at the next post and a delete.
    int FPostedKeyRow = -1;
    bool FCursorOpen = false;
    std::unordered_map<QString, std::unique_ptr<IDbStatement>> FStatements;
    // Locate's hash indexes: field list -> (value key -> first row).
    QHash<QString, QHash<QString, int>> FHashIndexes;

private:
    // GetRecord past its usual read (out of line): the steps of every mode.
    [[gnu::noinline]] TGetResult GetRecordMoving(TRecordBuffer Buffer, TGetMode GetMode);
    // SetFieldData with every check in its order (raising as it says), for
    // the writes its in-line case does not take.
    void SetFieldDataChecked(TField* Field, const TFieldValue* Value);
    // The usual write, that SetFieldData makes with no frame of its own:
    // every check of SetFieldDataChecked passes (an edit state, a writable
    // column of the edit buffer, no OnValidate), Value is of the field's
    // natural kind and its slot owns nothing (a new or read-in one
    // mostly), so the slot takes the value in place. Its column, or -1
    // when the write is another. After the slot is filled, the caller
    // ends the write with EndUsualWrite.
    int UsualWriteColumn(TField* Field, const TFieldValue* Value) const;
    // The usual write's end, as SetFieldDataChecked's: the column marked
    // written and the field's change event.
    void EndUsualWrite(TField* Field, int F) {
        FChanged[size_t(F)] = true;
        FieldChanged(Field);
    }
    // InternalInitRecord's edit buffer made anew, of FFieldCount fields:
    // every value Null, none written (out of line: a buffer of that size
    // already is reset in place).
    [[gnu::cold, gnu::noinline]] void SizeEditBuffer();
    // ClearRows' work where there is something to drop: the held values
    // (a keyed table's one row, the usual case), and the scan and the
    // hash indexes where there are any (DropScanAndIndexes).
    void DropHeldParts();
    // DropHeldParts' body, in line where a caller drops a row every time
    // (TZTable::DropHeldRows, once per object read or saved: no call and
    // no frame of its own). Also right with nothing held.
    [[gnu::always_inline]] void DropHeldPartsInLine() {
        if (FScan || !FHashIndexes.isEmpty()) [[unlikely]]
            DropScanAndIndexes();
        FValues.Clear(false);
    }
    // DropHeldParts' rare part (out of line): the scan and the hash indexes go.
    [[gnu::cold, gnu::noinline]] void DropScanAndIndexes();
    void CheckClosedForConnection() const;
    // Changes one connection setting: the statements and connection go.
    void ChangeSetting(QString& Setting, const QString& Value);

    QString FQueryText;  // the statement OpenQuery ran
    TStringList* FSQL = nullptr;
    QString FIndexName;
    QString FConnectionString;
    QString FUserName;
    QString FPassword;
    std::shared_ptr<TZConnection> FConn;
};

class TZQuery : public TZDataSet {
    Z_DECLARE_CLASS(TZQuery, TZDataSet)
public:
    TZQuery() = default;
    bool Locate(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) override;

protected:
    void InternalOpen() override;
    int PostRow(bool Inserting) override;
    void InternalDelete() override;
    void InternalRefresh() override;
};

class TZTable : public TZDataSet {
    Z_DECLARE_CLASS(TZTable, TZDataSet)
public:
    TZTable() = default;

    // The key fields ("A;B"); empty: the table's primary key.
    const QString& KeyFields() const { return FKeyFields; }
    void SetKeyFields(const QString& Value) { FKeyFields = Value; }

    bool CanModify() const override;
    bool Locate(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) override;
    // With keyed access, open over a table name, unfiltered, in browse
    // state and holding no row: KeyFields must name the whole key
    // (KeyFields, else the primary key) and cover the primary key, and no
    // value may be Null. Then the table holds that one row as a Locate
    // would have left it (same moves and events), its key as given and
    // its other values unread. An edit of it that writes every other field
    // posts by the key alone when the backend tells how it stores each
    // value (IDbStatement::StoredAs) inside an explicit transaction;
    // otherwise the row is read first, as it is by any read of another
    // field. Writing all the fields leaves the row as writing only the
    // changed ones would: a field written with the value it reads keeps
    // its stored form, as the kinds StoredAs answers for store one form per
    // value (only a value its field cannot read exactly, such as a fraction
    // stored in an integer column, gives way to the value written). An
    // update that changes no row, or a read that finds none, raises
    // "Record not found"; a Cancel then leaves the table holding no row.
    bool PositionOnKey(const QString& KeyFields, const Variant& KeyValues) override;
    bool KeyedRecordMissing() const override { return FUnreadMissing; }
    // After a post by the key alone (see PositionOnKey): the cursor on
    // that row, in browse state, and KeyValues of the same kinds and values
    // as its key (an integer as an integer, a text as that text).
    bool HoldsPostedRecord(const QString& KeyFields, const Variant& KeyValues) const override;

    // Keyed access only: the table never reads all its rows. It opens
    // showing no row and holds only the rows a Locate or an Append brings
    // in (as after DropHeldRows). Off by default; set while closed.
    bool KeyedAccess() const { return FKeyedAccess; }
    void SetKeyedAccess(bool Value) { FKeyedAccess = Value; }

    // Forgets the held rows and any running scan while the table stays
    // open: it shows no row
    // until a Locate or an Append brings one in, and First, Last and the
    // moves keep to the held rows (no new scan). So a caller that keeps
    // the table open between uses reads every row afresh by key, without
    // reading the catalog or preparing the statements again. Only in browse
    // state over a table name; False (nothing done) otherwise. (Flattened:
    // the drop of the held values in line, each value's end included; runs
    // once per object read or saved.)
    [[gnu::flatten]] bool DropHeldRows();

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool InternalSeek(int RecNo) override;
    int InternalRecordCount() override;
    // The edit of the unread row (the usual edit of PositionOnKey's row)
    // copies only its key into the edit buffer: every other value of it
    // is read (ReadUnreadRow, which fills the edit buffer where nothing was
    // written) before anything reads it there. Any other edit: TZDataSet's.
    void InternalEdit() override;
    int PostRow(bool Inserting) override;
    void InternalDelete() override;
    void InternalRefresh() override;
    void ReadUnreadRow(int Field) override;

private:
    // PositionOnKey's key fields: KeyFields ("A;B") kept with their field
    // positions (FKeyEditFields, FKeyEditPos) when they name the whole key
    // and cover the primary key, each field once; else false with no
    // position kept.
    bool AcceptKeyFields(const QString& KeyFields);
    // PositionOnKey past its case of one value: checks KeyValues (one per
    // key field, none Null, Empty or an array), then makes the row as that
    // case does. Checked: the value and the browse check were done by it.
    bool PositionOnKeyValues(const Variant& KeyValues, bool Checked = false);
    // HoldsPostedRecord's comparison of held row R's key (the fields
    // PositionOnKey accepted) with KeyValues, of the same kinds and values.
    [[gnu::noinline]] bool HeldKeyIs(int R, const Variant& KeyValues) const;
    // The key's field positions (KeyFields, else the primary key); empty
    // when the table has none.
    const std::vector<int>& KeyPositions();
    // EDatabaseError when the table has no key to change rows by.
    void RequireKey();
    // " WHERE k1 = ? AND k2 IS NULL ..." for the key values Values.
    QString KeyCondition(const std::vector<Variant>& Values);
    // Binds the non-null key values from parameter First on; answers the next position.
    static int BindKey(IDbStatement& S, int First, const std::vector<Variant>& Values);
    // Reads the row with key Values into held row R (or appends it when R
    // is -1); false when there is no such row.
    bool Reread(const std::vector<Variant>& Values, int R);
    std::vector<Variant> KeyValuesOf(int Row) const;
    // "(Filter)" when filtered, else "".
    QString FilterCondition() const;
    // Starts reading the whole table (filtered, in index or key order).
    void StartTableScan();

    // The statement of a Locate, kept for the next one of the same shape.
    struct TLocatePlan {
        QString Fields;
        TLocateOptions Options;
        quint64 NullMask = 0;  // which values are Null (IS NULL, not bound)
        QString Filter;
        int FieldCount = 0;
        // Equality on every primary key column, no value Null: the table's
        // key makes the result one row at most (a key column holds no two
        // equal values), so the search reads no further than that row.
        bool Unique = false;
        // The usual search (Locate's own case): one field, no option, no
        // value Null, no filter. Known once per plan, not per search.
        bool Usual = false;
        IDbStatement* Stmt = nullptr;  // owned by FStatements
    };
    // Whether the fields of KeyFields ("A;B") include every primary key
    // column (false when the table has no primary key).
    bool CoversPrimaryKey(const QString& KeyFields);
    // Runs St (bound) for FLastLocate and holds the rows it finds.
    bool RunLocate(IDbStatement& St) {
        St.Execute();
        return HoldLocated(St, St.Fetch());
    }
    // RunLocate's end once St ran and fetched (Found: Fetch's answer): the
    // rows found held, or St reset when there are none.
    bool HoldLocated(IDbStatement& St, bool Found);
    // Locate past its usual search (see Locate): any key, options, filter.
    bool LocateByStatement(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options);
    // DropHeldRows' end where its events are heard (out of line): the
    // moves and events of a First that finds no row.
    [[gnu::cold, gnu::noinline]] void DropHeldRowsHeard();
    // PostRow's two cases: a new row, then a changed one (each answers the
    // written row's number). UnreadTried: PostRow tried PostUnreadRow on
    // the unread row at the cursor, which refused.
    int PostNewRow();
    int PostChangedRow(bool UnreadTried);
    // PostNewRow's choice of insert where the fields written differ from
    // the last insert's marks (out of line): FLastInsert and its fields
    // (FLastInsertPos, FLastInsertChanged) made to fit FChanged.
    [[gnu::cold, gnu::noinline]] void ChooseInsert();
    // EDatabaseError: the table cannot be changed (out of line).
    [[noreturn, gnu::cold, gnu::noinline]] static void ReadOnlyError();
    // The update writing the fields Pos, of shape Shape (see PostChangedRow): the
    // last one when the shape matches, else the one kept for that shape.
    IDbStatement& UpdateStatement(const std::vector<int>& Pos, const std::vector<char>& Shape);
    // Posts the edit of the unread row R by its key alone (see
    // PositionOnKey); false, with nothing done, where it cannot.
    bool PostUnreadRow(int R);
    // PostUnreadRow's end where the row is not taken as predicted (out of
    // line: once per update statement, or when the backend withdrew its
    // account): Known, the prediction made and checked against the row
    // read back; else the row read back (or, not found, kept as written).
    // AsBound: the written values stand for their stored forms.
    [[gnu::cold, gnu::noinline]] void ReadBackUnreadRow(const IDbStatement& St, int R, bool Known, bool AsBound);
    // PostUnreadRow's plan, made at its first use after an open: the
    // fields it writes (every one not of the key, in field order), whether
    // all of them are writable, and the update of that shape once run.
    // Forgotten at open and close (the fields, key and statements go).
    void PlanUnreadUpdate();
    void ForgetUnreadUpdate() {
        FUnreadPlanned = false;
        FUnreadWritable = false;
        FUnreadPos.clear();
        FUnreadUpdate = nullptr;
    }
    std::vector<int> FUnreadPos;
    IDbStatement* FUnreadUpdate = nullptr;  // owned by FStatements
    bool FUnreadPlanned = false;
    bool FUnreadWritable = false;
    TLocatePlan PrepareLocate(const QString& KeyFields, TLocateOptions Options, quint64 NullMask);

    TLocatePlan FLastLocate;
    IDbStatement* FLastInsert = nullptr;  // owned by FStatements
    // The insert PostNewRow's end left reset, and nothing ran since: the
    // next post of it binds without a Reset of its own (a second one does
    // nothing). Null after a post that did not reach its end (an error),
    // and at close with FLastInsert.
    IDbStatement* FInsertAtRest = nullptr;
    std::vector<int> FLastInsertPos;      // the fields it writes
    std::vector<char> FLastInsertChanged;  // FChanged of a post that chose it (the same fields written)
    std::vector<int> FInsertPos;          // PostRow's scratch: the fields a post writes
    // The update of the last post of a changed row, kept with its shape:
    // the fields it writes, then which key values are Null (IS NULL, not
    // bound). A post of the same shape reuses it without composing its text.
    IDbStatement* FLastUpdate = nullptr;  // owned by FStatements
    std::vector<char> FLastUpdateShape;  // a flag (0/1) per field, then per key value
    std::vector<char> FUpdateShape;      // PostRow's scratch
    std::vector<Variant> FOldKey;         // PostRow's scratch: the updated row's key values
    // The row an update of a held row leaves, predicted: in an explicit
    // transaction (the row was read in it, and no other connection writes
    // until it ends), the held row with each written value as the backend
    // says it stored it (IDbStatement::StoredAs). Each update statement's
    // first prediction is compared with the row read back; a difference
    // ends predictions for this table until it closes.
    // Answers true when row R was set from the prediction.
    bool UpdatePredicted(const IDbStatement& St, int R, const std::vector<int>& Pos, qint64 Changed);
    // After the read-back of row R: compares it with the prediction made for St, if any.
    void CheckPrediction(const IDbStatement& St, int R);
    std::vector<Variant> FPredicted;                       // UpdatePredicted's row
    std::vector<Variant> FStoredScratch;                   // PostUnreadRow's stored values, by parameter
    const IDbStatement* FPredictedFor = nullptr;           // the statement whose prediction awaits its check
    std::unordered_set<const IDbStatement*> FVerifiedUpdates;  // predictions matched a read-back
    const IDbStatement* FLastVerified = nullptr;  // the one of them found last (no lookup per post)
    // St is one of FVerifiedUpdates.
    bool VerifiedUpdate(const IDbStatement& St) {
        if (&St == FLastVerified) [[likely]]
            return true;
        return FindVerifiedUpdate(St);
    }
    // VerifiedUpdate past the last one found (out of line): looked up, and
    // kept as the last one when found.
    [[gnu::noinline]] bool FindVerifiedUpdate(const IDbStatement& St);
    bool FPredictUpdates = true;
    // Reread's statement, kept with which key values were Null.
    IDbStatement* FLastReread = nullptr;  // owned by FStatements
    quint64 FLastRereadNulls = 0;
    QString FKeyFields;
    QString FKeyEditFields;          // the KeyFields PositionOnKey last accepted (KeptText)
    std::vector<int> FKeyEditPos;    // their field positions, in that order
    bool FIsSelect = false;         // "SQL" holds a SELECT: a read-only query
    bool FReadOnlyBackend = false;  // the backend cannot change data (Jet)
    // The table scan ran (or a Locate, PositionOnKey, DropHeldRows or the
    // post of a new row replaced it). Invariant: over a table name, rows are
    // held only while it is set (InternalSeek answers a held row without a
    // scan to start).
    bool FScanStarted = false;
    bool FKeyedAccess = false;      // see KeyedAccess
    QString FTable;                 // the table's name as stored
    QString FSelectList;            // the quoted columns in field order
    QString FOrder;                 // ORDER BY of the scan and of Locate
    std::vector<int> FKeys;
};
