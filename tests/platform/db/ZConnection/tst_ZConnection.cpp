// TZConnection: choosing the backend, sharing, and what an unreachable
// database reports.
#include "DbTestSupport.h"

#include "Exceptions.h"

#include <QFile>

// A SQLite path that does not exist must fail at Open with the driver's message, create no file
// and leave the query inactive.
TEST(ZConnection, AMissingSQLiteFileIsNotCreated) {
    const QString Path = DbTestTempDir() + QStringLiteral("/missing.db");
    TDbTestTarget T;
    T.ConnectionString = Path;
    auto Q = NewDataSet<TZQuery>(T, QStringLiteral("SELECT 1"));
    try {
        Q->Open();
        ADD_FAILURE() << "opened a missing file";
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("unable to open database file"));
    }
    // Checked after the failed Open: a connect that created the file would fail this even though
    // the error was raised.
    EXPECT_FALSE(QFile::exists(Path));
    EXPECT_FALSE(Q->Active());
    // Drops the registered connections so a later test's Get builds a fresh one.
    TZConnection::ReleaseAll();
}

TEST(ZConnection, OneConnectionPerStringUserAndPassword) {
    // Get keys on all three of string, user and password: the same triple returns the same
    // pointer, while a changed password gives a new one.
    auto A = TZConnection::Get(QStringLiteral("/tmp/a.db"), QStringLiteral("u"), QStringLiteral("p"));
    EXPECT_EQ(A, TZConnection::Get(QStringLiteral("/tmp/a.db"), QStringLiteral("u"), QStringLiteral("p")));
    EXPECT_NE(A, TZConnection::Get(QStringLiteral("/tmp/a.db"), QStringLiteral("u"), QStringLiteral("q")));
    // By reference: the registered one, whichever triple was asked last.
    EXPECT_EQ(&TZConnection::Shared(QStringLiteral("/tmp/a.db"), QStringLiteral("u"), QStringLiteral("p")), A.get());
    auto B = TZConnection::Get(QStringLiteral("/tmp/b.db"), QStringLiteral("u"), QStringLiteral("p"));
    EXPECT_EQ(&TZConnection::Shared(QStringLiteral("/tmp/b.db"), QStringLiteral("u"), QStringLiteral("p")), B.get());
    // Registering b in between leaves what Shared returns for a unchanged.
    EXPECT_EQ(&TZConnection::Shared(QStringLiteral("/tmp/a.db"), QStringLiteral("u"), QStringLiteral("p")), A.get());
    EXPECT_FALSE(A->Connected());  // opened on first use only
    EXPECT_EQ(A->Backend(), TDbBackend::SQLite);
    // An empty string selects no backend, and Db then throws.
    auto N = TZConnection::Get(QString(), QString(), QString());
    EXPECT_EQ(N->Backend(), TDbBackend::None);
    EXPECT_THROW(N->Db(), EDatabaseError);
    TZConnection::ReleaseAll();
}

TEST(ZConnection, TheDisplayStringMasksThePassword) {
    auto C = TZConnection::Get(QStringLiteral("host=127.0.0.1 user=zorbels password=geheim"), QString(), QString());
    // Only the value after password= is masked; host and user stay readable.
    EXPECT_EQ(C->DisplayString(), QStringLiteral("host=127.0.0.1 user=zorbels password=***"));
    TZConnection::ReleaseAll();
}
