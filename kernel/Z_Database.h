// Z_Database.h - persistent objects and lists bound to a dataset.
//
// TDBZorbel binds a persistent object to one record of a dataset: it finds
// the record by key (the cursor's record, up to two neighbours, a hinted
// index, then a search), reads the key under the cursor, writes the key
// fields, posts, deletes, and after a save puts the object into the live
// lists that should show it. The record's own fields are read and written
// by five operations every generated class implements: _Clear, _Delete,
// _Initialize, _Read and _Write.
//
// TDBZorbelList is the object list whose entries are the rows of a query:
// loading builds one SELECT statement (or one dataset filter) from its data
// statement, key fields, cluster, filter and sort options, opens the
// dataset and turns each row into an entry.
//
// Neither class makes a dataset: GetData of the database-specific classes
// (platform/basepkg) does. The kernel uses the abstract TDataSet only, and
// finds the published properties "SQL" and "IndexName" by name.
//
// GUI thread only; the maintenance thread reaches these objects through the
// system object's Synchronize.
#pragma once

#include "DB.h"
#include "Z_Base.h"
#include "Z_Debug.h"
#include "Z_UtilsSQL.h"

#include <QString>
#include <atomic>
#include <vector>

// How KeyGotoValue looks near the cursor before it searches.
enum TZDataOptimization { doNone, doAuto, doForward, doBackward };
Z_DECLARE_ENUM_TYPEINFO(TZDataOptimization, "doNone", "doAuto", "doForward", "doBackward");

// The connection of the loaded model (alias or connection string), its user
// name and password. Empty at start; the unit's finalization empties the
// password, the user name and the connection, in that order. The kernel
// itself never reads them: the database-specific classes connect with them.
extern QString& Z_DBConnection;
extern QString& Z_DBUsername;
extern QString& Z_DBPassword;

// Texts of this unit.
inline constexpr char RSF_DB_KEYNOTVALID[] = "%s: KeyGotoValue.Key is not a valid identifier.";
inline constexpr char RSF_DB_NOSTATEMENTCHANGE[] = "%s: Cannot set DataStatement for loaded zorbel.";
inline constexpr char RSF_DB_SAVEERROR[] = "Exception occured when saving zorbel (key=%s)";
// A new row whose key neither the database nor _Write made (SQLite lets a
// non-integer primary key be NULL): the save fails and the row is rolled back.
inline constexpr char RSF_DB_NOKEYAFTERPOST[] = "%s: the saved row has no key; give its key fields a value before saving";
inline constexpr char RSF_DB_SAVEERRORDETAIL[] = "%s: %s";
inline constexpr char RSF_DB_KEYCOUNT[] = "%s: Key (%s) does not match KeyField (%s)";
inline constexpr char RS_DB_USEDOPTIMIZATION[] = "KeyGotoValue used Optimization";
inline constexpr char RS_DB_USEDLOCATE[] = "KeyGotoValue used TDataset.Locate";
inline constexpr char RS_DB_USEDTRYINDEX[] = "KeyGotoValue used TryIndex";
inline constexpr char RS_DB_GOTOFAILED[] = "KeyGotoValue failed!";
inline constexpr char RS_DB_EDITBYKEY[] = "Save edits the record by its key";
inline constexpr char RS_DB_EDITBYKEYFAILED[] = "Save found no record by its key";
inline constexpr char RSF_DBLIST_NODATASET[] = "%s: BeginLoading has no dataset";
inline constexpr char RS_DBLIST_COUNTSHOULDBE[] = "Count used field FShouldBeCount";
inline constexpr char RS_DBLIST_NOFILTER[] = "Cannot filter a zorbellist that is clustered";
inline constexpr char RSF_DBLIST_NOTINCLUSTER[] = "%s: Cannot add zorbel (%s, %s), because it does not fit in the cluster";
inline constexpr char RS_DBLIST_CLUSTERONEVALUE[] =
    "Cluster contains one value and ClusterName contains more than one propertyname.";
inline constexpr char RSF_DBLIST_CLUSTERPROPS[] =
    "%s.%s: Cannot set cluster properties for zorbel because ClusterName contains propertynames of different "
    "type or a different number of them than Cluster contains values for.\r\n%s: %s";
inline constexpr char RSF_DBLIST_CRITERIA[] =
    "%s.%s: Cannot add zorbel in clustered zorbellist because criteria do not match.";
inline constexpr char RSF_DBLIST_FINDNOTFIELD[] = "FindZorbel: '%s' is not a field name";
inline constexpr char RSF_DBLIST_SORTNOTFIELD[] = "Sort option '%s' is not a field name";

class TDBZorbelList;

// The data statement and key field of a database-bound object. Every
// object of a class sets the same two texts when it is made, so each pair
// is kept once for the process (For) and the objects point to it. A pair
// never changes and is never freed: any thread may read it.
struct TDBZorbelTexts {
    QString DataStatement;
    QString KeyField;  // upper-cased
    // KeyField names several fields (a ";" between names): 1, one: 0; -1
    // while it ends with ";" (GetIsMultiKey takes the pair without them).
    qint8 MultiKey = 0;
    // The pair's number, given in the order the pairs are made (None: 0):
    // At(Id) is this pair. An object keeps the number, half a pointer.
    quint32 Id = 0;

    // The pair numbered Id (made before; any thread).
    static const TDBZorbelTexts* At(quint32 Id) { return GPairs.load(std::memory_order_acquire)[Id]; }
    // The pair of these texts (kept as copies of their own).
    static const TDBZorbelTexts* For(const QString& DataStatement, const QString& KeyField);
    // The pair of two null texts: an object's texts before it sets any.
    static const TDBZorbelTexts None;

    // The pair this one leads to when the key field (the data statement)
    // becomes Value: the answer of the change made last from this pair is
    // kept with it, so objects of one class, which make the same changes
    // one after the other, find their pairs without a look-up.
    const TDBZorbelTexts* WithKeyField(const QString& Value) const;
    const TDBZorbelTexts* WithDataStatement(const QString& Value) const;
    struct TStep;  // a change: the new text and the pair it leads to (never freed)

private:
    friend struct TDBZorbelTextsNumbers;
    // Every pair by its number. A table that grows is copied and the old
    // one kept (never freed): a reader that still holds it finds the same
    // pairs there.
    static std::atomic<const TDBZorbelTexts* const*> GPairs;
    mutable std::atomic<const TStep*> FKeyFieldStep{nullptr};
    mutable std::atomic<const TStep*> FDataStatementStep{nullptr};
};

// ---------------------------------------------------------------------------
// The database-bound object.
//
// Save, step by step (the sound behaviour of the numbered steps):
//   1. neither modified nor new: nothing.  2. CheckData.  3. PrepareData
//   (False: "%s: Preparing the dataset failed. ..."). 4. TStart.
//   6. enlisted in the system transaction when one runs. 7. stored: the
//   record is positioned (not found: EDatabaseError "%s: Zorbel not found
//   (Key=%s)") and edited; new: StoreNewKey (a subclass's KeyGetNew may give
//   the key here), then Append. 8. Write - a failure cancels the edit and
//   passes on without a status event. A dataset that can stand on a record
//   by its key without reading it (TDataSet::PositionOnKey) is positioned
//   so, instead of KeyGotoValue ("Save edits the record by its key"); when
//   the record turns out missing at 7, 8 or 9 the edit is cancelled and
//   the save fails as at 7 ("Save found no record by its key"), without a
//   status event. 9. Post; the inherited Save; a new
//   object takes the key of the row it just posted and enters the cache;
//   Reload; ScanForContainers. 11. a failure in 9 cancels, raises seError
//   "Exception occured when saving zorbel (key=%s)" CR LF "%s: %s" and
//   passes on. 12. without a system transaction: TRollback when still
//   modified, else TCommit.
// A save that fails before the post leaves a new object new and uncached.
class TDBZorbel : public TZorbel {
    Z_DECLARE_CLASS(TDBZorbel, TZorbel)
public:
    // -- Overrides of TZorbel.

    // Takes the dataset from GetData when none is held; still none: the
    // inherited "%s.CheckData: data not available.".
    void CheckData() override;
    // BeginUpdate; the inherited Clear, then _Clear; EndUpdate.
    void Clear() override;
    // _Delete; when it answers True and Synchronize succeeds, the current
    // record is deleted. True only when the record was deleted.
    bool DoDelete() override;
    // BeginUpdate; _Initialize (its exception swallowed); EndUpdate; the
    // inherited Initialize.
    void Initialize() override;
    // The key of the row this object has just posted (inside Save); before
    // that Unassigned, so a new object stays new until its row exists.
    Variant KeyGetNew() override;
    // The key of the record under the cursor: the KeyField value, or a
    // variant array 0..n-1 of the named fields. Unassigned without a
    // dataset. A field that cannot be read: its message in ShowMessage,
    // then the exception passes on.
    Variant KeyGetValue() override;
    // Positions on Key: without a dataset True; an invalid key raises
    // "%s: KeyGotoValue.Key is not a valid identifier."; then the cursor's
    // neighbours, the hinted index, a search. Other exceptions: False.
    // (In line up to the choice of the way, so a subclass's KeyGotoValue
    // that passes on to this one, and a Synchronize that calls it, reach
    // that way without a frame of their own.)
    bool KeyGotoValue(const Variant& Key) override {
        if (NothingToPosition(Key))
            return true;
        if (PostedMarked()) [[unlikely]]
            return NewPostedRowTaken(Key) || KeyGotoPostedRow(Key);
        return KeyGotoValueSearched(Key);
    }
    // The inherited Read, then _Read.
    void Read(quint8 DataLevel) override;
    // Drops the dataset (not freed).
    void ReleaseData() override;
    // The key fields (not while the key is invalid, not auto-increment or
    // read-only ones for a single key), then _Write. A key of several
    // values whose count differs from the key fields': EZorbelError "%s:
    // Key (%s) does not match KeyField (%s)", nothing written.
    void Write(qint32 ObjectLevel) override;
    // Updating or new.
    bool GetIsEditable() const override;
    // FDataset nil; the inherited Create; DataOptimization doAuto. (In
    // line: the package object's Create, in another library, runs it for
    // every object it makes.)
    void Create() override {
        FDataset = nullptr;
        TZorbel::Create();
        FDataOptimization = doAuto;
    }
    // See the class comment.
    void Save(qint32 ObjectLevel = Z_OBJECTLEVEL_ZORBEL) override;
    // After a save: every registered, active list of exactly this class
    // that should show the object gets it once; a clustered list that it
    // does not fit loses it. Lists with a filter or a WHERE in their data
    // statement are left alone (they cannot know whether it belongs).
    void ScanForContainers() override;
    // Remembers whether the object is new when its transaction starts.
    // (In line: the package object's TStart, in another library, calls it
    // on every save.)
    void TStart() override {
        FNewAtStart = GetIsNew();
        TZorbel::TStart();
    }
    // The inherited TRollback; an object that was new at TStart and got a
    // key meanwhile (its insert was rolled back) leaves its lists and the
    // cache (not freed) and becomes new again.
    void TRollback() override;

    // -- New virtual operations.

    // The dataset of the object's record; nil here.
    virtual TDataSet* GetData();
    // Removes every ";" at the end of KeyField; True when one remains.
    virtual bool GetIsMultiKey();
    // EZorbelError "%s: KeyField cannot be changed when modified" when
    // modified; otherwise KeyField = Value upper-cased.
    virtual void SetKeyField(const QString& Value);
    // What a generated class implements; EAbstractError here.
    virtual void _Clear();
    virtual bool _Delete();
    virtual void _Initialize();
    virtual void _Read(qint32 DataLevel);
    virtual void _Write(qint32 ObjectLevel);

    // -- Non-virtual operations.

    // A guess near the cursor (see KeyGotoValue); writes "KeyGotoValue used
    // Optimization" when it finds the record.
    bool KeyGotoValueOptimized(const Variant& Key);
    // First, then Locate; writes "KeyGotoValue used TDataset.Locate", and
    // "KeyGotoValue failed!" when not found.
    bool KeyGotoValueUnOptimized(const Variant& Key);
    // EZorbelError "%s: Cannot set DataStatement for loaded zorbel." when
    // not new; a different value releases the dataset first.
    void SetDataStatement(const QString& Value);

    // -- Properties.
    TDataSet* Dataset() const { return FDataset; }
    const QString& DataStatement() const { return Texts()->DataStatement; }
    const QString& KeyField() const { return Texts()->KeyField; }
    // Both texts as their shared pair: objects whose pairs are the same
    // object have equal texts.
    const TDBZorbelTexts* Texts() const { return TDBZorbelTexts::At(FTexts); }
    TZDataOptimization DataOptimization() const { return static_cast<TZDataOptimization>(FDataOptimization); }
    void SetDataOptimization(TZDataOptimization Value) { FDataOptimization = static_cast<quint8>(Value); }
    bool IsMultiKey() { return GetIsMultiKey(); }
    qint32 IndexHint() const { return FIndexHint != IndexHintAside ? qint32(FIndexHint) - 1 : AsideIndexHint(); }

protected:
    TDBZorbel() = default;
    ~TDBZorbel() override;
    // The index (from 0) at which the record is expected; -1: no hint.
    void SetIndexHint(qint32 Value) {
        if (FIndexHint == IndexHintAside || Value < -1 || Value > IndexHintInBits)
            SetAsideIndexHint(Value);
        else
            FIndexHint = quint8(Value + 1) & 3u;
    }

private:
    // The start of every search: True without a dataset (nothing to
    // position); an invalid key raises "%s: KeyGotoValue.Key is not a valid
    // identifier."; otherwise False. (In line: Save's reload asks it on
    // every positioning.)
    bool NothingToPosition(const Variant& Key) const {
        if (!FDataset)
            return true;
        if (!KeyValid(Key)) [[unlikely]]
            RaiseKeyNotValid();
        return false;
    }
    [[noreturn]] void RaiseKeyNotValid() const;
    // CheckData's and Write's work (see there), in line in Z_Database.cpp:
    // Save takes them without the calls when the virtuals resolve to this
    // class's own.
    void CheckDataOwn();
    void WriteOwn(qint32 ObjectLevel);
    // Initialize by its virtual calls, for a class that overrides Clear,
    // BeginUpdate or EndUpdate (Initialize takes the steps in line else).
    [[gnu::cold, gnu::noinline]] void InitializeByCalls();
    // EZorbelError of Format with the class name (SetKeyField's and
    // SetDataStatement's refusals), out of their way.
    [[noreturn, gnu::cold, gnu::noinline]] void RaiseTextChange(const char* Format) const;
    // SetKeyField and SetDataStatement, every case checked (each answers
    // the usual call in line first).
    [[gnu::noinline]] void SetKeyFieldChecked(const QString& Value);
    [[gnu::noinline]] void SetDataStatementChecked(const QString& Value);
    // Save's reload (FPostedRowCurrent or FPostedByKey set, see there):
    // whether the record under the cursor is the row just posted with Key,
    // writing "KeyGotoValue used Optimization" when it is. Takes both marks
    // (Save sets one of them, never both; a failed look leaves the other
    // ways of KeyGotoValueOptimized). Only after NothingToPosition answered
    // False. KeyGotoValue asks it first (KeyGotoPostedRow), so the reload
    // is positioned without the search's frames.
    bool PostedMarked() const { return FPostedRowCurrent || FPostedByKey; }
    bool TakePostedRow(const Variant& Key);
    // TakePostedRow's usual answer, in line in KeyGotoValue: with the
    // report off (no debug line to write), only the new-row mark set, the
    // dataset in browse state and Key and the object's key two equal
    // 32-bit integers (KeyEqual's first case), the mark is taken and the
    // answer is True. False, nothing taken, in every other case.
    bool NewPostedRowTaken(const Variant& Key) {
        const Variant& Own = TZorbel::Key();
        if (FPostedRowCurrent && !FPostedByKey && !DbgReports() && FDataset->State() == dsBrowse &&
            Key.VarType() == varInteger && Own.VarType() == varInteger && Key.ToInt64() == Own.ToInt64()) [[likely]] {
            FPostedRowCurrent = false;
            return true;
        }
        return false;
    }
    // KeyGotoValue while a posted-row mark is set, past NewPostedRowTaken:
    // TakePostedRow, then (not found) KeyGotoValueSearched; exceptions:
    // False. With the report off, a stored object's reload after a post by
    // its key asks the dataset without TakePostedRow (KeyGotoPostedByKey).
    bool KeyGotoPostedRow(const Variant& Key);
    [[gnu::noinline]] bool KeyGotoPostedRowTaken(const Variant& Key);
    // KeyGotoPostedRow with only the by-key mark set and the report off:
    // the mark taken, the dataset's HoldsPostedRecord, not held: the
    // search (KeyGotoValueSearched); a look that raises: False (as
    // TakePostedRow's way answers).
    [[gnu::noinline]] bool KeyGotoPostedByKey(const Variant& Key);
    // KeyGotoValue past the posted row: the cursor's neighbours, the
    // hinted index, the search; exceptions: False.
    bool KeyGotoValueSearched(const Variant& Key);
    // KeyEqual(KeyGetValue(), Key) for the record under the cursor: in
    // place (no variant made) when KeptKey answers the key (two 32-bit
    // integers, KeyEqual's first case, compared without its call), else by
    // KeyGetValue itself. (In line in Z_Database.cpp, its only user, up to
    // that first case: a search that finds the record compares its key
    // without a frame of its own; CurrentKeyEqualsOther takes the rest.)
    bool CurrentKeyEquals(const Variant& Key);
    // CurrentKeyEquals past the first case, with K the answer KeptKey gave
    // (nullptr: none).
    [[gnu::noinline]] bool CurrentKeyEqualsOther(const Variant& Key, const Variant* K);
    // The key of the record under the cursor as the dataset keeps it, when
    // KeyGetValue would answer a copy of exactly that: KeyGetValue is this
    // class's own (not overridden), the key is one field, already found
    // for this dataset, whose Value() hands its kept value on as it stands
    // (TField's AsVariant for any kept value, TStringField's for a text,
    // TFloatField's for a double) and the value is neither Null nor Empty.
    // nullptr in every other case. FDataset must be set. (In line in
    // Z_Database.cpp, its only user: its callers keep no second frame.)
    const Variant* KeptKey();
    // Save's StoreNewKey done in place when this class's StoreNewKey and
    // KeyGetNew are the kernel's own (told by the functions the virtuals
    // resolve to), with the key they would store: Unassigned before the
    // post (FPostedRow false), after it the posted row's key as KeptKey
    // answers it. False, having done nothing, in every other case (then
    // StoreNewKey runs).
    bool StoreNewKeyInPlace();
    // GetIsMultiKey for a key field that ends with ";": takes the pair
    // without the trailing ones first.
    bool TakeMultiKeyPair();
    // GetIsMultiKey, answered in line from the pair when it is this
    // class's own (told by the function the virtual resolves to) and the
    // key field has no trailing ";" to take off; else by the call.
    // (In line in Z_Database.cpp, its only user.)
    bool MultiKeyNow();
    // Save's refusal of a stored object's record that is not there:
    // EDatabaseError "%s: Zorbel not found (Key=%s)".
    [[noreturn, gnu::cold, gnu::noinline]] void RaiseSavedRecordNotFound() const;
    // Whether the record Save positioned on by its key alone (DS) turned
    // out missing, writing "Save found no record by its key" when it did.
    [[gnu::cold, gnu::noinline]] bool SavedRecordGone(TDataSet* DS) const;
    // Write's key fields for a valid key (see Write).
    [[gnu::noinline]] void WriteKey(const Variant& K);
    // The one key field of FDataset found by name and kept under the pair
    // of texts (SetTaggedField), for the dataset's first write by key.
    [[gnu::cold, gnu::noinline]] TField* TagKeyField();
    // Write's key fields for a key of several values (see Write), out of
    // the way of the one-field key.
    [[gnu::cold, gnu::noinline]] void WriteKeyFields(const Variant& K);
    // The index hint is kept in two bits as the hint + 1 while it is -1, 0
    // or 1 (every object has one, mostly -1 or 0). Any other (rare) is kept
    // aside, in a process-wide table by object, while the bits are
    // IndexHintAside; the entry goes with the object or with a hint that
    // fits again.
    static constexpr qint32 IndexHintInBits = 1;  // the largest hint the bits hold
    static constexpr quint8 IndexHintAside = 3;
    qint32 AsideIndexHint() const;
    void SetAsideIndexHint(qint32 Value);

    // The one byte first: it fills the end of TZorbel's fields up to the
    // pair's number, so the fields end on a multiple of eight bytes (a
    // cached object is smaller by a storage slot step).
    // The flags and the index hint share the byte.
    bool FPostedRow : 1 = false;   // Save has just posted this object's new row
    // Save's reload of a new object: the dataset's current record is the
    // posted row and FKey was read from it. Set only around that reload and
    // taken (cleared) by the first KeyGotoValueOptimized that looks at it.
    bool FPostedRowCurrent : 1 = false;
    bool FNewAtStart : 1 = false;  // new when the object's transaction started
    // Save's reload of a stored object whose edit was posted by its key
    // alone: the dataset may still hold that row (TDataSet::
    // HoldsPostedRecord). Set and taken as FPostedRowCurrent.
    bool FPostedByKey : 1 = false;
    quint8 FDataOptimization : 2 = doAuto;  // a TZDataOptimization
    quint8 FIndexHint : 2 = 1;     // the index hint + 1 (0 here), or IndexHintAside
    // The data statement and the key field, shared (see TDBZorbelTexts),
    // by the pair's number; changed only by SetDataStatement, SetKeyField
    // and GetIsMultiKey.
    quint32 FTexts = 0;
    TDataSet* FDataset = nullptr;  // not owned
};

// ---------------------------------------------------------------------------
// The database-bound list.
//
// The data hint GetItem sets around the binding of an entry: ";SQL=<last
// statement>;INDEX=<n>", else ";FILTER=<last filter>;INDEX=<n>", else "".
class TDBZorbelList : public TZorbelList {
    Z_DECLARE_CLASS(TDBZorbelList, TZorbelList)
public:
    // -- Overrides of TZorbelList.

    // Builds the statement or the filter and opens the dataset; True when
    // it has rows. EZorbelError "%s: BeginLoading has no dataset".
    bool BeginLoadList() override;
    // Appends the keys of the rows up to entry Index (-1: one row); True
    // while rows remain. Without a dataset, or an inactive one: False.
    bool DoLoadList(int Amount, int Index) override;
    // Closes and gives back the dataset; then the inherited EndLoadList.
    bool EndLoadList() override;
    // Gives back a dataset still held; the inherited Finalize.
    void Finalize() override;
    // The key of the row under the cursor (no message box); Unassigned
    // without a dataset.
    Variant KeyGetValue() override;
    // The current row, its neighbours, then First and Locate. Exceptions
    // pass on.
    bool KeyGotoValue(const Variant& Key) override;
    // While loading: the dataset's record count (debug line "Count used
    // field FShouldBeCount").
    int GetCount() override;
    // The inherited GetItem with the data hint set around it.
    TDBZorbel* GetItem(int Index) override;
    // A clustered list adds only a key whose object fits the cluster.
    int Add(const Variant& Key, TZorbelClass ZorbelClass = nullptr, int Index = -1) override;
    // A clustered list writes the cluster into a new object, refuses a
    // stored one that does not fit.
    int AddZorbel(TZorbel* Zorbel, int Index = -1) override;
    // The inherited Create; FShouldBeCount -1, DataOptimization doAuto.
    void Create(TZorbelClass ZorbelClass, TZorbel* Parent) override;
    using TZorbelList::FindZorbel;
    // The first entry's object whose named fields hold Values (a query of
    // its own); nil when none, or when a name is no field name. EZorbelError
    // "SQL statement of zorbellists too complex for Find" for a statement
    // without a select list.
    TZorbel* FindZorbel(const QString& Names, const Variant& Values, TZCompareOptions Options) override;

    // -- New virtual operations.

    // A dataset for the table name or SELECT statement SQL; nil here.
    virtual TDataSet* GetData(const QString& SQL);
    // Removes every ";" at the end of ZorbelKeyField; True when one remains.
    virtual bool GetIsMultiKey();
    // Takes back a dataset GetData gave; nothing here.
    virtual void ReleaseData(TDataSet* DataSet);
    // How date literals are written in the list's statements run on
    // DataSet (nil: on a dataset GetData would give now): the cluster
    // condition and FindZorbel's terms. Here the kernel's style
    // (ZSQL_DATE, CNVFMT_SQL_DATETIME); a base package answers its
    // connection's.
    virtual TZSQLDateStyle SQLDateStyle(TDataSet* DataSet);
    // EZorbelError "%s: KeyField cannot be changed when modified" when the
    // list is modified; otherwise stored upper-cased.
    virtual void SetZorbelKeyField(const QString& Value);

    // -- Non-virtual operations.

    // Zorbel is of exactly the item class and (when clustered) its
    // ClusterName properties hold the Cluster.
    bool ZorbelInCluster(TZorbel* Zorbel);
    void SetCluster(const Variant& Value);      // changed: Reload
    void SetClustered(bool Value);              // changed: Invalidate
    void SetClusterField(const QString& Value); // changed: Invalidate
    void SetClusterName(const QString& Value);
    void SetDataStatement(const QString& Value);  // changed: Invalidate
    // Clustered: EZorbelError "Cannot filter a zorbellist that is
    // clustered". Changed: Reload when complete, else Invalidate.
    void SetFilter(const QString& Value);

    // -- Properties.
    const Variant& Cluster() const { return FCluster; }
    bool Clustered() const { return FClustered; }
    const QString& ClusterField() const { return FClusterField; }
    const QString& ClusterName() const { return FClusterName; }
    const QString& DataStatement() const { return FDataStatement; }
    const QString& Filter() const { return FFilter; }
    const QString& ZorbelKeyField() const { return FZorbelKeyField; }
    TZDataOptimization DataOptimization() const { return FDataOptimization; }
    void SetDataOptimization(TZDataOptimization Value) { FDataOptimization = Value; }
    bool IsMultiKey() { return GetIsMultiKey(); }
    TDataSet* Dataset() const { return FDataset; }
    const QString& LastSQL() const { return FLastSQL; }
    const QString& LastFilter() const { return FLastFilter; }
    qint32 ShouldBeCount() const { return FShouldBeCount; }

    // The cluster condition of the current cluster ("(CUSTOMERID = 5)"),
    // "" when the list is not clustered on a valid key.
    QString ClusterCondition();

protected:
    TDBZorbelList() = default;
    ~TDBZorbelList() override = default;

private:
    // Resolves the key fields of the open dataset (once per load).
    void ResolveKeyFields();
    // Whether KeyGetValue answers the one key field's Value() for every
    // row of the load's dataset (TDBZorbelList's own KeyGetValue, one
    // resolved key field of the open dataset): DoLoadList then reads the
    // keys of a slice in one ReadForward.
    bool KeysReadByField();

    TDataSet* FDataset = nullptr;  // the load's dataset; not owned
    Variant FCluster;
    bool FClustered = false;
    QString FClusterField;
    QString FClusterName;
    QString FZorbelKeyField;       // upper-cased
    QString FDataStatement;
    QString FLastFilter;
    QString FLastSQL;
    QString FFilter;
    qint32 FShouldBeCount = -1;
    TZDataOptimization FDataOptimization = doAuto;
    std::vector<TField*> FKeyFields;  // the load's key fields, resolved once
};

// ---------------------------------------------------------------------------
// Helpers shared with the database-specific classes.

// KeyField with every ";" removed from both ends, split at ";", each name
// trimmed of blanks.
QStringList ZSplitKeyFields(const QString& KeyField);
// Whether Text holds the word OR outside quoted text ('..', "..", [..]).
bool ZSQLHasOr(const QString& Text);
// Whether Name is a plain or dotted identifier ("A", "T.A", "[A B]" is not).
bool ZSQLIsFieldName(const QString& Name);

// Unit start-up and shut-down (counted; see Zorbels5.h).
void Z_Database_Initialize();
void Z_Database_Finalize();
