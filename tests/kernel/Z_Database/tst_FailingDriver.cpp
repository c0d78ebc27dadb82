// Saving a new and a stored object and deleting one, with and without a
// transaction, while the driver fails its Nth statement, for every N: each
// call succeeds or raises, and the table and the object agree afterwards.
#include "ModelTest.h"

#include "DbHooked.h"
#include "Z_Database.h"
#include "ZConnection.h"

using namespace ztest;

namespace {

// The statement counter of the failing driver: counts every Execute and
// transaction step while Armed; the FailAt-th raises.
struct TFailCounter {
    bool Armed = false;
    int Count = 0;
    int FailAt = -1;
    bool FailRollback = false;  // every rollback fails too (after the count)
    void Step(TDbStep Kind) {
        if (!Armed)
            return;
        if (++Count == FailAt)
            DatabaseError(QStringLiteral("injected failure"));
        if (FailRollback && Kind == TDbStep::Rollback)
            DatabaseError(QStringLiteral("injected rollback failure"));
    }
};
TFailCounter Counter;

// Fails the Nth Execute or transaction step (fetching rows is not counted).
class TFailingConnection : public TDbHookedConnection {
public:
    using TDbHookedConnection::TDbHookedConnection;
    void Step(TDbStep Kind, const std::function<void()>& Run) override {
        if (Kind != TDbStep::Fetch)
            Counter.Step(Kind);
        Run();
    }
};

std::unique_ptr<IDbConnection> Wrap(std::unique_ptr<IDbConnection> Inner) {
    return std::make_unique<TFailingConnection>(std::move(Inner));
}

enum TScenario { scNew, scStored, scDelete };

}  // namespace

class TFailingDriver : public TModelTest {
protected:
    void SetUp() override {
        TModelTest::SetUp();
        SetDbConnectionWrapper(&Wrap);
        TZConnection::ReleaseAll();
    }
    void TearDown() override {
        Counter = TFailCounter();
        TModelTest::TearDown();
        SetDbConnectionWrapper(nullptr);
    }

    // Back to a fresh table and an empty cache.
    void Fresh() {
        Counter.Armed = false;
        while (Transaction()->Active())
            Transaction()->Rollback();
        Z_LIBRARYCLOSEACTION = lcaDiscardChanges;
        Cache->ClearAll();
        Z_LIBRARYCLOSEACTION = lcaSaveChanges;
        ReleasePackageDatasets();
        TZConnection::ReleaseAll();
        Exec(Target().OrdersSQL);
    }

    // Runs the scenario with the FailAt-th step failing (-1: none); checks
    // that table and object agree. Answers the number of steps counted.
    int Run(TScenario S, bool InTransaction, int FailAt) {
        Fresh();
        TOrder* O = nullptr;
        if (S == scNew) {
            O = static_cast<TOrder*>(NewZorbel(&TOrder::ClassInfo()));
            O->SetCustomerID(Variant(qint32(3)));
        } else {
            O = Order(Variant(qint32(S == scStored ? 7 : 8)));
            if (S == scStored)
                O->SetNote(QStringLiteral("z"));
        }
        const QStringList Before = DbTestOrdersRows(Target());
        Counter.Count = 0;
        Counter.FailAt = FailAt;
        Counter.Armed = true;
        bool Raised = false;
        bool Deleted = false;
        try {
            if (InTransaction)
                Transaction()->Start();
            if (S == scDelete)
                Deleted = O->Delete();
            else
                O->Save();
            if (InTransaction)
                Transaction()->Commit();
        } catch (const Exception&) {
            Raised = true;
            if (InTransaction) {
                try {
                    while (Transaction()->Active())
                        Transaction()->Rollback();
                } catch (const Exception&) {
                }
            }
        }
        Counter.Armed = false;
        const int Steps = Counter.Count;
        const QStringList After = DbTestOrdersRows(Target());
        const std::string Where = "failing step " + std::to_string(FailAt) + (InTransaction ? " in a transaction" : "") +
                                  (Raised ? " (raised)" : "");
        switch (S) {
        case scNew:
            if (O->IsNew()) {
                EXPECT_EQ(After, Before) << Where;
                O->Free();
            } else {
                EXPECT_EQ(After.size(), 11) << Where;
                EXPECT_EQ(QString::number(CInt64(O->Key())), After.value(10).section(QLatin1Char('|'), 0, 0)) << Where;
            }
            break;
        case scStored:
            if (O->IsModified()) {
                EXPECT_EQ(After, Before) << Where;
            } else {
                EXPECT_TRUE(After.value(6).endsWith(QLatin1String("|z"))) << Where;
                EXPECT_EQ(After.size(), 10) << Where;
            }
            break;
        case scDelete:
            // The object is gone from the store exactly when its record is.
            if (Deleted && !Raised) {
                EXPECT_EQ(After.size(), 9) << Where;
                EXPECT_FALSE(After.contains(QStringLiteral("8|8|NULL|NULL|NULL"))) << Where;
            } else {
                EXPECT_EQ(After, Before) << Where;
                EXPECT_FALSE(O->IsDeleted()) << Where;
            }
            break;
        }
        return Steps;
    }
};

TEST_P(TFailingDriver, EveryStepMayFail) {
    for (TScenario S : {scNew, scStored, scDelete})
        for (bool InTransaction : {false, true}) {
            const int Steps = Run(S, InTransaction, -1);
            ASSERT_GT(Steps, 0);
            for (int N = 1; N <= Steps; ++N)
                Run(S, InTransaction, N);
        }
}

// A save whose rollback fails too raises the save's own error; the
// rollback's failure goes to the status event beside it.
TEST_P(TFailingDriver, AFailingRollbackLeavesTheFirstError) {
    const int Steps = Run(scStored, false, -1);
    ASSERT_GT(Steps, 0);
    int Reported = 0;
    for (int N = 1; N <= Steps; ++N) {
        Fresh();
        TOrder* O = Order(Variant(qint32(7)));
        O->SetNote(QStringLiteral("z"));
        TStatusRecorder Events;
        Counter.Count = 0;
        Counter.FailAt = N;
        Counter.FailRollback = true;
        Counter.Armed = true;
        QString Msg;
        try {
            O->Save();
        } catch (const Exception& E) {
            Msg = E.Message();
        }
        Counter.Armed = false;
        Counter.FailRollback = false;
        EXPECT_NE(Msg, QStringLiteral("injected rollback failure")) << "failing step " << N;
        Events.Flush();
        if (Events.Texts(seError).join(u'\n').contains(QStringLiteral("injected rollback failure"))) ++Reported;
    }
    EXPECT_GT(Reported, 0);
}

INSTANTIATE_TEST_SUITE_P(SQLite, TFailingDriver, ::testing::Values(SQLiteTestTarget()), DbTestTargetName);
