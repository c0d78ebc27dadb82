// Z_DBPackage.h - what the two base packages (Zorbels5_bde, Zorbels5_ado)
// share: the database-bound object and list over the data-access library
// (zdb), connected with the kernel's three connection variables.
//
// Object: GetData answers nil while Z_DBConnection is empty; otherwise an
// inactive TZTable with keyed access (it never reads the whole table) over
// DataStatement keyed by KeyField on the connection
// of (Z_DBConnection, Z_DBUsername, Z_DBPassword), one per connection,
// statement and key field, shared by every object that asks for it and
// kept until ReleasePackageDatasets. A new Z_DBConnection serves new
// datasets only: an object keeps the dataset it holds. The table connects
// when it opens (the generated PrepareData opens it), so a connection
// failure reaches PrepareData. PrepareData and UnPrepareData let a table in
// browse state forget the rows it read (it stays open with its prepared
// statements; one over a SELECT closes), so every load and save positions
// on rows read afresh by key, rows other connections wrote included.
//
// List: GetData(SQL) is a new TZQuery on the same connection; a table name
// becomes "SELECT <key columns> FROM <quoted name>"; ReleaseData frees it.
//
// The meta class maps the class's storage transaction to the connection's
// begin, commit and rollback; a commit that fails rolls the connection back
// before the failure passes on, so nothing is left half-open.
//
// Outside a transaction of the system object, each save and delete runs in
// a storage transaction of its own (begun at TStart, committed before the
// object's TCommit, rolled back with its TRollback): a statement that fails
// after another one changed the row undoes that change, so the row and the
// object always agree.
//
// Date literals in a list's statements (its cluster condition, FindZorbel's
// terms) are written in the dialect of the connection they run on: on
// SQLite, PostgreSQL and ODBC "'" and a four-digit ISO date-time; on Jet
// files the kernel's ZSQL_DATE and CNVFMT_SQL_DATETIME. The kernel's
// settings are never written here.
//
// GUI thread only.
#pragma once

#include "Z_Database.h"

class TZConnection;

class TDBPackageZorbelMeta : public TZorbelClassInfo {
public:
    using TZorbelClassInfo::TZorbelClassInfo;
    // The connection of the three variables is inside a transaction.
    bool TransactionRunning() const override;
    void TransactionCommit() const override;
    void TransactionRollback() const override;
    void TransactionStart() const override;

private:
    // The connection TransactionRunning found last, with the texts of the
    // three variables it was found by (KeptText) and the registry's
    // generation then: while all four still match, it is the registered
    // connection of the variables (no look-up per save).
    mutable QString FHeldConnection, FHeldUserName, FHeldPassword;
    // TransactionRunning past its check in line: the kept connection when
    // it still matches (SameKeptText of each text), else the connection
    // looked up again and kept; out of line.
    bool HeldTransactionRunning() const;
    mutable TZConnection* FHeld = nullptr;
    mutable quint64 FHeldGeneration = 0;
};

class TDBPackageZorbel : public TDBZorbel {
    Z_DECLARE_CLASS_META(TDBPackageZorbel, TDBZorbel, TDBPackageZorbelMeta)
public:
    // The inherited Create; no index hint (see IndexHint).
    void Create() override;
    TDataSet* GetData() override;
    // Drops the rows the table read before (a query closes); answers
    // False, so the generated PrepareData opens it. Inside Save only the
    // first call drops them: the reload after the post finds the row the
    // post has just read back.
    bool PrepareData() override;
    // The inherited Save, counting its PrepareData calls (see above).
    void Save(qint32 ObjectLevel = Z_OBJECTLEVEL_ZORBEL) override;
    // Drops the rows read (a query closes).
    void UnPrepareData() override;
    // Opens a closed table first (Delete positions without PrepareData).
    bool Synchronize() override;
    // On a dataset that holds no row (the table after it dropped its rows)
    // nothing near the cursor can match: straight to the search
    // (KeyGotoValueUnOptimized, with its debug lines). Otherwise inherited.
    bool KeyGotoValue(const Variant& Key) override;
    // The object's storage transaction (see above).
    void TStart() override;
    // Commits the storage first; when that fails, the storage and the
    // object roll back and the failure passes on.
    void TCommit() override;
    void TRollback() override;

protected:
    TDBPackageZorbel() = default;
    // Ends the object's own storage bookkeeping (not its transaction).
    ~TDBPackageZorbel() override;

private:
    // TStart's and TCommit's work on the object's own storage transaction
    // (an entry of its own in the table, or no system transaction), out of
    // line: a save inside a system transaction passes them by and its
    // calls keep no frame.
    void StartOwnStorage();
    void CommitOwnStorage();
    // KeyGotoValue with DS, the object's dataset (in line in Synchronize
    // too, so its usual call positions without a second virtual call).
    bool KeyGotoValueOn(TDataSet* DS, const Variant& Key);
    // The running Save's PrepareData calls and the connection of the
    // object's own storage transaction are kept aside while they exist
    // (Z_DBPackage.cpp): the object itself adds no field.
};

class TDBPackageZorbelList : public TDBZorbelList {
    Z_DECLARE_CLASS(TDBPackageZorbelList, TDBZorbelList)
public:
    TDataSet* GetData(const QString& SQL) override;
    void ReleaseData(TDataSet* DataSet) override;
    // The style of DataSet's connection; with no dataset, of Z_DBConnection's.
    TZSQLDateStyle SQLDateStyle(TDataSet* DataSet) override;

protected:
    TDBPackageZorbelList() = default;
    ~TDBPackageZorbelList() override = default;
};

// Frees the shared table datasets. Objects still holding one must have
// let go (ReleaseData) before: call it after the cache is emptied.
void ReleasePackageDatasets();
// The number of shared table datasets (tests).
int PackageDatasetCount();
