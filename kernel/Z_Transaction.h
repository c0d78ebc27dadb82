// Z_Transaction.h - nestable transactions over persistent objects.
//
// One process-wide transaction object, reached through Transaction() (and
// the system object's GetTransaction), counts nested Start calls. While it
// runs, every database-bound object that is saved enlists itself
// (ZorbelIncluded); the outermost Commit or Rollback then finishes the
// enlisted objects in reverse order: first the storage-level transaction of
// the object's class (the class methods TransactionRunning /
// TransactionCommit / TransactionRollback), then the object's own TCommit or
// TRollback. A failing hook is written to the debug report and never stops
// the other objects. Transactions raise no status events.
//
// State machine:
//   idle (level 0, nothing enlisted) --Start--> running (level >= 1; further
//   Start calls nest; saves enlist their objects) --the Commit/Rollback that
//   brings the level back to 0--> finishes the enlisted objects --> idle.
//   A Commit or Rollback at level 0 only writes the misuse line.
//
// Enlisting while no transaction runs is accepted: the object waits for the
// next outermost Commit or Rollback. Each enlistment holds one counted
// reference (_AddRef) on the object, so an enlisted object cannot be
// destroyed until the transaction has finished it.
//
// GUI thread only; no lock.
#pragma once

#include "ClassInfo.h"

#include <QString>
#include <vector>

class TZorbel;

// Debug lines of the transaction.
inline constexpr char RS_TRANSACTION_NILZORBEL[] = "TZorbelTransaction.ZorbelIsSaved called with NIL argument";
inline constexpr char RSF_TRANSACTION_NOTRUNNING[] =
    "TZorbelTransaction.%s while not in a transaction. Review your code.";
inline constexpr char RS_TRANSACTION_DESTROYRUNNING[] =
    "TZorbelTransaction destroying while in transaction. Possible modifications not saved.";
// A failing hook: the lines are joined with a carriage return and a line
// feed and formatted with the object's class name, KeyToStr of its key, the
// exception's class name and its message.
inline constexpr char RSF_TRANSACTION_COMMITERROR[] = "Exception in COMMIT of zorbel (%s, %s):";
inline constexpr char RSF_TRANSACTION_STORAGECOMMITERROR[] = "Exception in STORAGE COMMIT of zorbel (%s, %s):";
inline constexpr char RSF_TRANSACTION_ROLLBACKERROR[] = "Exception in ROLLBACK of zorbel (%s, %s):";
inline constexpr char RSF_TRANSACTION_STORAGEROLLBACKERROR[] = "Exception in STORAGE ROLLBACK of zorbel (%s, %s):";
inline constexpr char RSF_TRANSACTION_EXCEPTION[] = "%s: %s";
inline constexpr char RS_TRANSACTION_REVIEWCOMMIT[] = "Review code in .Commit";
inline constexpr char RS_TRANSACTION_REVIEWROLLBACK[] = "Review code in .Rollback";

class TZorbelTransaction : public TObject {
    Z_DECLARE_CLASS(TZorbelTransaction, TObject)
public:
    // -- Virtual operations, in the kernel's order.

    // The initialisation after NewInstance(): AutoCommit on, level 0,
    // nothing enlisted.
    virtual void Create();
    // Enlists Zorbel: appends it and takes a counted reference on it; when
    // its class reports no running storage transaction, starts one
    // (TransactionStart of its class). Nil writes "TZorbelTransaction.
    // ZorbelIsSaved called with NIL argument" and is ignored. An object saved
    // twice is enlisted twice (two references, its hooks run twice).
    virtual void ZorbelIncluded(TZorbel* Zorbel);
    // Opens a transaction or a nested level.
    virtual void Start();
    // Closes one level. The outermost Commit finishes the enlisted objects
    // from the last to the first: the storage commit of the object's class
    // when that class reports a running storage transaction, then the
    // object's TCommit. A failing storage commit is logged with the
    // "STORAGE COMMIT" lines; the storage is rolled back and from then on
    // the objects roll back (TRollback), and once all are finished the
    // storage's exception is raised again: nothing is reported committed
    // that the store lost. A failing
    // TCommit is logged with the three "COMMIT" lines; either way the other
    // objects are still finished. Then every enlisted object's reference is
    // released. Objects enlisted by the hooks themselves wait for the next
    // outermost Commit or Rollback. At level 0: the misuse line only.
    virtual void Commit();
    // The same with the storage rollback and the object's TRollback.
    virtual void Rollback();

    // -- Further operations.

    // Closes one level and answers true; at level 0 writes
    // "TZorbelTransaction.<MethodName> while not in a transaction. Review
    // your code." and answers false.
    bool Decrement(const QString& MethodName);
    // A transaction runs: the level is above 0.
    bool GetActive() const { return FLevel > 0; }
    bool Active() const { return GetActive(); }
    // Kept for applications; nothing in the kernel reads it.
    bool AutoCommit() const { return FAutoCommit; }
    void SetAutoCommit(bool Value) { FAutoCommit = Value; }
    // The number of Start calls not yet closed.
    int Level() const { return FLevel; }
    // The enlisted objects, in enlisting order.
    int ZorbelCount() const { return static_cast<int>(FZorbels.size()); }
    // ERangeError "Range check error" outside 0..ZorbelCount()-1.
    TZorbel* Zorbels(int Index) const;

protected:
    TZorbelTransaction() = default;
    // Writes the "destroying while in transaction" line when a level is
    // still open, then releases every enlisted object, first to last. (The
    // process-wide transaction is never destroyed; this concerns transaction
    // objects that an application creates itself.)
    ~TZorbelTransaction() override;

private:
    // Finishes the enlisted objects (Commit or Rollback) and releases them.
    void Finish(bool Commit);
    // Appends Zorbel to FZorbels when their storage is full (it grows).
    [[gnu::noinline]] void AppendGrowing(TZorbel* Zorbel);

    bool FAutoCommit = true;
    std::vector<TZorbel*> FZorbels;  // enlisted, one counted reference each
    int FLevel = 0;
};

// The process-wide transaction, created on the first call; never freed.
// Asked several times per save: the look at the pointer is in line.
namespace ZorbelTransactionDetail {
extern TZorbelTransaction* TheTransaction;  // set once by CreateTransaction
TZorbelTransaction* CreateTransaction();
}  // namespace ZorbelTransactionDetail
inline TZorbelTransaction* Transaction() {
    if (TZorbelTransaction* T = ZorbelTransactionDetail::TheTransaction) [[likely]]
        return T;
    return ZorbelTransactionDetail::CreateTransaction();
}

// Unit start-up and shut-down (counted; see Zorbels5.h).
void Z_Transaction_Initialize();
void Z_Transaction_Finalize();
