// MemoryZorbel.h - a small persistent class whose store is a map in memory,
// so that the whole load, save and delete protocol runs without a
// database. Switches in the store make a preparation, a positioning, a
// read, a save, a delete or a commit fail, and the store logs the hooks it
// sees, so tests can check their order.
//
// TMemoryList is a list class over rows kept in a vector, for the same
// purpose.
//
// Records are kept by the text of their key (KeyToStr), so the integer 5
// and the text '5' are different records, as in a table whose key column
// has one type.
#pragma once

#include "Z_Base.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

namespace ztest {

// One stored record: level 0 holds Name and Amount, level 1 the Memo.
struct TMemoryRecord {
    QString Name;
    qint32 Amount = 0;
    QString Memo;
};

// The one store of every TMemoryZorbel (and descendant).
struct TMemoryStore {
    QMap<QString, TMemoryRecord> Records;  // by KeyToStr of the key
    qint32 NextKey = 1000;                 // KeyGetNew hands out this, then counts up

    // Switches (all off after Reset).
    bool FailPrepare = false;        // PrepareData answers False
    bool FailPosition = false;       // KeyGotoValue answers False
    bool ThrowPosition = false;      // KeyGotoValue raises EZorbelError "positioning failed"
    bool FailRead = false;           // Read raises EZorbelError "read failed"
    bool FailUnprepare = false;      // UnPrepareData raises EZorbelError "unprepare failed"
    bool FailRelease = false;        // ReleaseData raises EZorbelError "release failed"
    bool FailSave = false;           // Save raises EZorbelError "save failed"
    bool FailDelete = false;         // DoDelete answers False
    bool ThrowDelete = false;        // DoDelete raises EZorbelError "delete failed"
    bool FailStorageCommit = false;  // the class's storage commit raises
    bool FailStorageRollback = false;
    QString FailCommitKey;           // KeyToStr of an object whose TCommit/TRollback raises

    // The storage transaction of the class (TransactionRunning).
    bool StorageRunning = false;

    // What happened: "Read <key> <level>", "Save <key>", "Delete <key>",
    // "TCommit <key>", "TRollback <key>", "StorageStart", "StorageCommit",
    // "StorageRollback", "Unprepare".
    QStringList Log;
    // Objects whose C++ destructor ran (key text). The destructor also
    // writes the debug line "~TMemoryZorbel <key text>".
    QStringList Destructed;

    // Everything back to the start: no records, switches off, empty log.
    void Reset();
    // Stores a record under Key.
    void Put(const Variant& Key, const QString& Name, qint32 Amount = 0, const QString& Memo = QString());
    bool Has(const Variant& Key) const;
    // Log lines that start with Prefix.
    QStringList LogOf(const QString& Prefix) const;
};

TMemoryStore& MemoryStore();

// The class methods: the storage transaction lives in the store.
class TMemoryZorbelMeta : public TZorbelClassInfo {
public:
    using TZorbelClassInfo::TZorbelClassInfo;
    bool TransactionRunning() const override;
    void TransactionCommit() const override;
    void TransactionRollback() const override;
    void TransactionStart() const override;
    // "Name" is 40 characters wide, "Memo" 1000; other names as inherited.
    qint32 PropSize(const QString& Name) const override;
};

class TMemoryZorbel : public TZorbel {
    Z_DECLARE_CLASS_META(TMemoryZorbel, TZorbel, TMemoryZorbelMeta)
public:
    void Create() override;

    // Level 0 properties; the setters mark the object changed.
    QString Name() {
        CheckDataLevel(0);
        return FName;
    }
    void SetName(const QString& Value);
    qint32 Amount() {
        CheckDataLevel(0);
        return FAmount;
    }
    void SetAmount(qint32 Value);
    // A level 1 property (read on first use).
    QString Memo() {
        CheckDataLevel(1);
        return FMemo;
    }
    void SetMemo(const QString& Value);
    // A reference to another object (cleared when that object goes).
    TMemoryZorbel* Friend() const { return FFriend; }
    void SetFriend(TMemoryZorbel* Value) { RefAssign(FFriend, Value); }

    // What this object heard through Notification, in order.
    QList<QPair<TZNotificationType, TZorbel*>> Heard;

    // The protocol's hooks over the store.
    void CheckData() override {}
    bool PrepareData() override;
    void UnPrepareData() override;
    void ReleaseData() override;
    bool KeyGotoValue(const Variant& Key) override;
    void Read(quint8 DataLevel) override;
    Variant KeyGetNew() override;
    bool DoDelete() override;
    void Clear() override;
    void Notification(TZNotificationType NotifyType, TZorbel* Zorbel) override;
    void RefRemoveZorbelNotify(TZorbel* Zorbel) override;
    void TCommit() override;
    void TRollback() override;
    // A save as a database binding does it: enlists in a running
    // transaction, TStart, takes a new key for a new object, writes the
    // record, caches a new object, ends the save (inherited), then commits
    // (or rolls back on failure) unless a transaction runs.
    void Save(qint32 ObjectLevel = Z_OBJECTLEVEL_ZORBEL) override;

protected:
    TMemoryZorbel() = default;
    ~TMemoryZorbel() override;

private:
    QString FName;
    qint32 FAmount = 0;
    QString FMemo;
    TMemoryZorbel* FFriend = nullptr;
};

// A descendant: its objects live in a class cache of their own.
class TMemoryZorbelChild : public TMemoryZorbel {
    Z_DECLARE_CLASS(TMemoryZorbelChild, TMemoryZorbel)
protected:
    TMemoryZorbelChild() = default;
    ~TMemoryZorbelChild() override = default;
};

// A list whose source is a vector of keys in memory: the begin step opens
// it (rows to read when the vector is not empty), each slice adds the next
// rows as entries (until the entry asked for exists, or one row for -1),
// the end step closes it. Switches make a slice raise or the end step
// refuse. A nil class at creation means TMemoryZorbel.
class TMemoryList : public TZorbelList {
    Z_DECLARE_CLASS(TMemoryList, TZorbelList)
public:
    void Create(TZorbelClass ZorbelClass, TZorbel* Parent) override;

    // The source: the key of each row, in order. Read from the start by
    // every begin step.
    std::vector<Variant> Rows;
    // Switches.
    bool FailSlice = false;  // DoLoadList raises EZorbelError "slice failed"
    bool RefuseEnd = false;  // EndLoadList answers False (before reporting)
    // The next row a slice reads.
    int NextRow = 0;
    // What happened: "Begin", "Slice <Index>", "End", "Initialize", "Finalize".
    QStringList Log;

    bool BeginLoadList() override;
    bool DoLoadList(int Amount, int Index) override;
    bool EndLoadList() override;
    void Initialize() override;
    void Finalize() override;

protected:
    TMemoryList() = default;
    ~TMemoryList() override = default;
};

// A new list of TMemoryList (or ListClass) for Cls with Rows as its source;
// inactive.
TMemoryList* NewMemoryList(const std::vector<Variant>& Rows = {}, TZorbelClass Cls = &TMemoryZorbel::ClassInfo(),
                           TZorbel* Parent = nullptr);

// A new object of Cls (TMemoryZorbel by default).
TMemoryZorbel* NewMemoryZorbel(TZorbelClass Cls = &TMemoryZorbel::ClassInfo());
// The object of Cls with Key through the system object (GetZorbel).
TMemoryZorbel* GetMemoryZorbel(const Variant& Key, TZorbelClass Cls = &TMemoryZorbel::ClassInfo());

}  // namespace ztest
