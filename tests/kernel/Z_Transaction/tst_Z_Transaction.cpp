// Tests of the transactions: nesting, enlisting, the order in which the
// enlisted objects are finished, the storage hooks of their class, and the
// reports of failing hooks.
#include "MemoryZorbel.h"
#include "StatusRecorder.h"
#include "ZorbelFixture.h"

#include "Z_Base.h"
#include "Z_System.h"
#include "Z_Transaction.h"

#include <gtest/gtest.h>

using namespace ztest;

namespace {

class TransactionTest : public ZorbelFixture {
protected:
    void SetUp() override {
        ZorbelFixture::SetUp();
        T = Transaction();
        ASSERT_FALSE(T->Active());
        ASSERT_EQ(T->ZorbelCount(), 0);
        Objects = LoadRange(1, 3);
        A = Objects[0];
        B = Objects[1];
        C = Objects[2];
        // Cleared after loading, so HookLog and the expected hook lists start from the test's own
        // steps and not from the setup.
        MemoryStore().Log.clear();
        // Marked here, so the debug lines the tests check begin after the setup.
        Debug.Mark();
    }

    // A change and a save (which enlists the object while a transaction runs).
    void Edit(TMemoryZorbel* Z, const QString& Name) {
        Z->SetName(Name);
        Z->Save(0);
    }

    // The store's log without its "Save" entries, which leaves only the hook calls (StorageStart,
    // StorageCommit, TCommit n, TRollback n and so on), each named with the object's key.
    QStringList HookLog() const {
        QStringList Result;
        for (const QString& S : MemoryStore().Log)
            if (!S.startsWith(QStringLiteral("Save")))
                Result.append(S);
        return Result;
    }

    TZorbelTransaction* T = nullptr;
    QList<TMemoryZorbel*> Objects;
    // A, B and C alias Objects[0], Objects[1] and Objects[2], the objects with keys 1, 2 and 3, so
    // "TCommit 2" in the log is B's hook.
    TMemoryZorbel* A = nullptr;
    TMemoryZorbel* B = nullptr;
    TMemoryZorbel* C = nullptr;
};

}  // namespace

// With no level open, Commit and Rollback each only write one misuse line, the level stays 0, and
// Decrement returns false.
TEST_F(TransactionTest, ClosingWithoutAnOpenLevelOnlyReportsMisuse) {
    T->Commit();
    T->Rollback();
    EXPECT_EQ(Debug.Lines(), (QStringList{
                                 QStringLiteral("TZorbelTransaction.Commit while not in a transaction. Review your code."),
                                 QStringLiteral("TZorbelTransaction.Rollback while not in a transaction. Review your code."),
                             }));
    EXPECT_EQ(T->Level(), 0);
    EXPECT_FALSE(T->Decrement(QStringLiteral("Anything")));
}

TEST_F(TransactionTest, TheOutermostCommitFinishesTheObjectsLastFirst) {
    T->Start();
    // Two levels are open, so the first Commit below is the inner one and only lowers the level
    // from 2 to 1.
    T->Start();
    Edit(A, QStringLiteral("a"));
    T->Commit();  // inner: only the level closes
    EXPECT_EQ(T->Level(), 1);
    EXPECT_TRUE(HookLog().filter(QStringLiteral("TCommit")).isEmpty());
    EXPECT_EQ(A->Modifications(), TZModificationTypes({mtNotCommitted}));
    Edit(B, QStringLiteral("b"));
    // Each enlistment takes one reference on its object and keeps it until the outermost level
    // ends.
    EXPECT_EQ(A->RefCount(), 1);
    EXPECT_EQ(B->RefCount(), 1);

    // The outermost commit works through the enlisted objects last first: B is reached first and
    // its storage is committed before the object hooks run, so A's turn finds no storage running.
    T->Commit();

    EXPECT_FALSE(T->Active());
    EXPECT_EQ(HookLog(), (QStringList{
                             QStringLiteral("StorageStart"),   // enlisting A: the class had none running
                             QStringLiteral("StorageCommit"),  // reaching B, the last enlisted
                             QStringLiteral("TCommit 2"),
                             QStringLiteral("TCommit 1"),      // the storage no longer runs: no second commit
                         }));
    EXPECT_EQ(T->ZorbelCount(), 0);
    EXPECT_EQ(A->RefCount(), 0);
    EXPECT_EQ(B->RefCount(), 0);
    EXPECT_EQ(A->Modifications(), TZModificationTypes());
    EXPECT_EQ(B->Modifications(), TZModificationTypes());
    EXPECT_TRUE(Debug.Containing(QStringLiteral("Exception")).isEmpty());
}

TEST_F(TransactionTest, RollbackRestoresTheFlagsOfEachObject) {
    T->Start();
    // The save inside a running transaction keeps the object's pending flags, so the rollback can
    // put mtChanged back on each object.
    Edit(A, QStringLiteral("a"));
    Edit(B, QStringLiteral("b"));
    T->Rollback();
    EXPECT_EQ(HookLog(), (QStringList{QStringLiteral("StorageStart"), QStringLiteral("StorageRollback"),
                                      QStringLiteral("TRollback 2"), QStringLiteral("TRollback 1")}));
    // The flags kept by the save's TStart: the changes are pending again.
    EXPECT_EQ(A->Modifications(), TZModificationTypes({mtChanged}));
    EXPECT_EQ(B->Modifications(), TZModificationTypes({mtChanged}));
    EXPECT_EQ(A->RefCount(), 0);
}

TEST_F(TransactionTest, AFailingObjectHookIsReportedAndTheOthersAreStillFinished) {
    struct Case {
        bool Commit;
        QString Report;
        QString Hook;
    };
    // Key "2" makes B's hook fail in both directions, so each case expects exactly one report,
    // naming TMemoryZorbel and key 2 with "\r\n" between its parts, while the hooks of C and A
    // still run in the order 3, 2, 1.
    const Case Cases[] = {
        {true,
         QStringLiteral("Exception in COMMIT of zorbel (TMemoryZorbel, 2):\r\nEZorbelError: commit failed\r\n"
                        "Review code in .Commit"),
         QStringLiteral("TCommit")},
        {false,
         QStringLiteral("Exception in ROLLBACK of zorbel (TMemoryZorbel, 2):\r\nEZorbelError: rollback failed\r\n"
                        "Review code in .Rollback"),
         QStringLiteral("TRollback")},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Commit ? "commit" : "rollback");
        MemoryStore().Log.clear();
        MemoryStore().FailCommitKey = QStringLiteral("2");
        T->Start();
        Edit(A, QStringLiteral("a"));
        Edit(B, QStringLiteral("b"));
        Edit(C, QStringLiteral("c"));
        Debug.Mark();
        // Both branches are void calls, and the conditional only picks which outermost end this
        // case runs.
        K.Commit ? T->Commit() : T->Rollback();
        EXPECT_EQ(Debug.Containing(QStringLiteral("Exception in")), QStringList{K.Report});
        EXPECT_EQ(HookLog().filter(K.Hook),
                  (QStringList{K.Hook + QStringLiteral(" 3"), K.Hook + QStringLiteral(" 2"), K.Hook + QStringLiteral(" 1")}));
        // Every reference is released even though one hook failed.
        for (TMemoryZorbel* Z : Objects)
            EXPECT_EQ(Z->RefCount(), 0);
        if (K.Commit) {
            EXPECT_EQ(A->Modifications(), TZModificationTypes());  // committed after B failed
        }
        // Cleared at the end of each case, so no later test or case sees B fail.
        MemoryStore().FailCommitKey.clear();
    }
}

TEST_F(TransactionTest, AFailingStorageHook) {
    // A failing storage commit: reported, the storage rolled back, the
    // object rolled back, and the failure raised once all are finished.
    MemoryStore().Log.clear();
    // The storage commit fails: the report is written, no TCommit hook runs, A gets one TRollback,
    // and Commit then throws with the storage's message.
    MemoryStore().FailStorageCommit = true;
    T->Start();
    Edit(A, QStringLiteral("a"));
    Debug.Mark();
    QString Msg;
    try {
        T->Commit();
    } catch (const Exception& E) {
        Msg = E.Message();
    }
    EXPECT_EQ(Msg, QStringLiteral("storage commit failed"));
    EXPECT_EQ(Debug.Containing(QStringLiteral("Exception in")),
              QStringList{QStringLiteral("Exception in STORAGE COMMIT of zorbel (TMemoryZorbel, 1):\r\n"
                                         "EZorbelError: storage commit failed")});
    EXPECT_TRUE(HookLog().filter(QStringLiteral("TCommit")).isEmpty());
    EXPECT_EQ(HookLog().filter(QStringLiteral("TRollback")), QStringList{QStringLiteral("TRollback 1")});
    EXPECT_EQ(A->RefCount(), 0);
    EXPECT_FALSE(T->Active());
    // Cleared here, so the second part starts from a store with no storage running.
    MemoryStore().StorageRunning = false;

    // A failing storage rollback: reported, the object's own hook skipped.
    MemoryStore().Log.clear();
    MemoryStore().FailStorageCommit = false;
    // Unlike the commit, the failing storage rollback is not raised to the caller, since no try
    // block surrounds Rollback; it is only reported, and A's TRollback hook is not called.
    MemoryStore().FailStorageRollback = true;
    T->Start();
    Edit(A, QStringLiteral("b"));
    Debug.Mark();
    T->Rollback();
    EXPECT_EQ(Debug.Containing(QStringLiteral("Exception in")),
              QStringList{QStringLiteral("Exception in STORAGE ROLLBACK of zorbel (TMemoryZorbel, 1):\r\n"
                                         "EZorbelError: storage rollback failed")});
    EXPECT_TRUE(HookLog().filter(QStringLiteral("TCommit")).isEmpty());
    EXPECT_TRUE(HookLog().filter(QStringLiteral("TRollback")).isEmpty());
    EXPECT_EQ(A->RefCount(), 0);
    MemoryStore().StorageRunning = false;
}

TEST_F(TransactionTest, AnObjectSavedTwiceIsFinishedTwice) {
    T->Start();
    Edit(A, QStringLiteral("a"));
    Edit(A, QStringLiteral("b"));
    // Each save enlists A again: two list entries and two references, so the commit runs A's hook
    // twice.
    EXPECT_EQ(A->RefCount(), 2);
    EXPECT_EQ(T->ZorbelCount(), 2);
    T->Commit();
    EXPECT_EQ(HookLog().filter(QStringLiteral("TCommit")), (QStringList{QStringLiteral("TCommit 1"), QStringLiteral("TCommit 1")}));
    EXPECT_EQ(A->RefCount(), 0);
}

// Enlistments past every size the list of enlisted objects grows at are
// kept in order, each with its reference, and finished last first.
TEST_F(TransactionTest, ManyEnlistmentsAreKeptInOrderAndFinishedLastFirst) {
    // Each count enlists A, B, C, A and so on, and expects the commits reversed. For Count 5 the
    // list is A,B,C,A,B and the expected keys are (4%3+1)=2, 1, 3, 2, 1.
    for (const int Count : {1, 2, 3, 4, 5, 8, 9, 33, 100}) {
        SCOPED_TRACE(Count);
        MemoryStore().Log.clear();
        T->Start();
        for (int I = 0; I < Count; ++I)
            T->ZorbelIncluded(Objects[I % 3]);
        ASSERT_EQ(T->ZorbelCount(), Count);
        for (int I = 0; I < Count; ++I)
            EXPECT_EQ(T->Zorbels(I), Objects[I % 3]);
        EXPECT_EQ(A->RefCount() + B->RefCount() + C->RefCount(), Count);
        T->Commit();
        const QStringList Commits = HookLog().filter(QStringLiteral("TCommit"));
        ASSERT_EQ(Commits.size(), Count);
        for (int I = 0; I < Count; ++I)
            EXPECT_EQ(Commits[I], QStringLiteral("TCommit %1").arg((Count - 1 - I) % 3 + 1));
        EXPECT_EQ(T->ZorbelCount(), 0);
        EXPECT_EQ(A->RefCount() + B->RefCount() + C->RefCount(), 0);
    }
}

TEST_F(TransactionTest, AnEnlistedObjectCannotBeDestroyedUntilTheEnd) {
    T->Start();
    Edit(A, QStringLiteral("a"));
    // While enlisted, A refuses destruction with EAbort; after the commit drops the reference,
    // Destroy removes it, and the cache no longer finds key 1.
    EXPECT_THROW(A->Destroy(), EAbort);
    T->Commit();
    A->Destroy();  // the transaction holds it no more
    EXPECT_EQ(Cache->FindZorbelKey(&TMemoryZorbel::ClassInfo(), Variant(qint32(1))), nullptr);
}

TEST_F(TransactionTest, EnlistingWhileIdleWaitsForTheNextOutermostEnd) {
    // Enlisting with no transaction running still takes a reference and keeps A on the list for
    // the next outermost end.
    T->ZorbelIncluded(A);
    EXPECT_EQ(A->RefCount(), 1);
    T->Start();
    T->Start();
    // The inner rollback only closes a level: A keeps its reference and no hook runs.
    T->Rollback();  // inner
    EXPECT_EQ(A->RefCount(), 1);
    T->Rollback();
    EXPECT_EQ(HookLog().filter(QStringLiteral("TRollback")), QStringList{QStringLiteral("TRollback 1")});
    EXPECT_EQ(A->RefCount(), 0);

    // A later transaction finishes only what was enlisted during it.
    MemoryStore().Log.clear();
    // The list was emptied by the rollback above, so this commit runs B's hook alone.
    T->Start();
    Edit(B, QStringLiteral("b"));
    T->Commit();
    EXPECT_EQ(HookLog().filter(QStringLiteral("TCommit")), QStringList{QStringLiteral("TCommit 2")});
}

TEST_F(TransactionTest, ANilObjectIsReportedAndIgnored) {
    // A null object writes a line naming ZorbelIsSaved and enlists nothing.
    T->ZorbelIncluded(nullptr);
    EXPECT_EQ(Debug.Lines(), QStringList{QStringLiteral("TZorbelTransaction.ZorbelIsSaved called with NIL argument")});
    EXPECT_EQ(T->ZorbelCount(), 0);
}

TEST_F(TransactionTest, AutoCommitChangesNothing) {
    EXPECT_TRUE(T->AutoCommit());
    T->SetAutoCommit(false);
    // AutoCommit set to false does not matter outside a transaction: the save still clears the
    // flags at once.
    Edit(A, QStringLiteral("a"));  // no transaction: committed at once
    EXPECT_EQ(A->Modifications(), TZModificationTypes());
    T->SetAutoCommit(true);
    EXPECT_TRUE(T->AutoCommit());
}

TEST_F(TransactionTest, TheSystemObjectHandsOutTheProcessWideTransaction) {
    EXPECT_EQ(ZorbelSystem()->GetTransaction(), Transaction());
    EXPECT_EQ(Transaction(), T);
}

TEST_F(TransactionTest, AnOwnTransactionDestroyedWhileRunningReleasesItsObjects) {
    TZorbelTransaction* Own = NewInstanceOf<TZorbelTransaction>();
    Own->Create();
    // An own transaction, separate from the process-wide one, freed with a level open: it writes a
    // warning and drops both references without running any commit hook.
    Own->Start();
    Own->ZorbelIncluded(A);
    Own->ZorbelIncluded(B);
    Debug.Mark();
    Own->Free();
    EXPECT_EQ(Debug.Lines(), QStringList{QStringLiteral(
                                 "TZorbelTransaction destroying while in transaction. Possible modifications not saved.")});
    EXPECT_EQ(A->RefCount(), 0);
    EXPECT_EQ(B->RefCount(), 0);
    EXPECT_TRUE(HookLog().filter(QStringLiteral("TCommit")).isEmpty());
}

TEST_F(TransactionTest, AnObjectTheCacheLetGoReturnsToItWhenTheTransactionLetsGoLast) {
    // The cache is emptied while the transaction holds B: B leaves the cache
    // alive. At the transaction's end B returns to the cache, unless a
    // caller still holds it (that caller frees it) or the cache meanwhile
    // loaded another copy of its record (then B is freed).
    struct Case {
        bool Commit;
        bool CallerHolds;
        bool CopyLoaded;
    };
    // The four cases are a plain commit, a plain rollback, a commit while a caller holds a
    // reference, and a rollback after the cache loaded another copy of key 2.
    const Case Cases[] = {{true, false, false}, {false, false, false}, {true, true, false}, {false, false, true}};
    const TZorbelClass Cls = &TMemoryZorbel::ClassInfo();
    const Variant Key2(qint32(2));
    for (const Case& Cur : Cases) {
        SCOPED_TRACE(testing::Message() << "commit " << Cur.Commit << ", caller holds " << Cur.CallerHolds
                                        << ", copy loaded " << Cur.CopyLoaded);
        // The store is reset and the objects reloaded, so each case starts with keys 1 to 3 in the
        // cache and no destruction recorded.
        MemoryStore().Reset();
        Objects = LoadRange(1, 3);
        TMemoryZorbel* Held = Objects[1];
        T->Start();
        Edit(Held, QStringLiteral("b"));
        if (Cur.CallerHolds)
            Held->_AddRef();
        // The close action is set to discard changes only for this ClearAll and restored right
        // after. The cache frees keys 3 and 1 (Freed lists that order) and lets go of B without
        // freeing it, because the transaction holds B.
        Z_LIBRARYCLOSEACTION = lcaDiscardChanges;
        Cache->ClearAll();
        Z_LIBRARYCLOSEACTION = lcaSaveChanges;
        const QStringList Freed{QStringLiteral("3"), QStringLiteral("1")};
        EXPECT_EQ(MemoryStore().Destructed, Freed);
        EXPECT_EQ(Cache->TotalCount(), 0);
        // With the cache empty, this load makes a new object for key 2. The assert checks it is
        // not Held, and it also holds when Copy is null.
        TZorbel* Copy = Cur.CopyLoaded ? GetMemoryZorbel(Key2, Cls) : nullptr;
        ASSERT_NE(Copy, Held);

        if (Cur.Commit)
            T->Commit();
        else
            T->Rollback();

        EXPECT_EQ(T->ZorbelCount(), 0);
        if (Cur.CallerHolds) {
            // Still held: alive, out of the cache, freed by its holder.
            EXPECT_EQ(Held->RefCount(), 1);
            EXPECT_EQ(Cache->TotalCount(), 0);
            EXPECT_EQ(MemoryStore().Destructed, Freed);
            // The caller's own reference is returned first, so Destroy can free Held, and "2" is
            // then recorded.
            Held->_Release();
            Held->Destroy();
            EXPECT_EQ(MemoryStore().Destructed, Freed + QStringList{QStringLiteral("2")});
        } else if (Cur.CopyLoaded) {
            // The stale copy goes; the cache keeps the one it loaded.
            EXPECT_EQ(MemoryStore().Destructed, Freed + QStringList{QStringLiteral("2")});
            EXPECT_EQ(Cache->FindZorbelKey(Cls, Key2), Copy);
            EXPECT_EQ(Cache->TotalCount(), 1);
        } else {
            // Back in the cache, which frees it when emptied.
            EXPECT_EQ(MemoryStore().Destructed, Freed);
            EXPECT_EQ(Cache->FindZorbelKey(Cls, Key2), Held);
            EXPECT_EQ(Cache->TotalCount(), 1);
            EXPECT_EQ(Held->RefCount(), 0);
            Cache->ClearAll();
            EXPECT_EQ(MemoryStore().Destructed, Freed + QStringList{QStringLiteral("2")});
        }
        // Empties the cache between cases, so the next case's load starts from nothing.
        Cache->ClearAll();
    }
}
