// PgTestServer.cpp - the throw-away PostgreSQL server of the database tests
// and the PostgreSQL target of the dataset tests.
#include "PgTestServer.h"

#include "DbTestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

// The database of the PostgreSQL dataset target.
const char* const PgTargetDatabase = "zorbels_pg";

class TPgServerEnvironment : public ::testing::Environment {
public:
    explicit TPgServerEnvironment(TPgTestServer* Server) : FServer(Server) {}
    void SetUp() override {
        // Only a failure when servers are required; otherwise PgTestServer() has already printed
        // the skip notice once, on its first call.
        if (!FServer->Running() && DbRequireServers())
            ADD_FAILURE() << "PostgreSQL test server: " << FServer->Problem().toStdString();
    }
    // Runs once, after the last test of the program, on the server that PgTestServer() made.
    void TearDown() override { FServer->Stop(); }

private:
    TPgTestServer* FServer;
};

}  // namespace

TPgTestServer* PgTestServer() {
    // The lambda runs on the first call only; later calls answer the same pointer. GoogleTest owns
    // the environment, and the environment keeps this pointer, so the server must stay allocated
    // until the environment's TearDown has run.
    static TPgTestServer* Server = [] {
        auto* S = new TPgTestServer;
        S->Start();
        // The notice goes to stderr because no test is running yet; with servers required, the
        // environment's SetUp reports a failure instead.
        if (!S->Running() && !DbRequireServers())
            std::fprintf(stderr, "PostgreSQL tests are skipped: %s\n", qPrintable(S->Problem()));
        ::testing::AddGlobalTestEnvironment(new TPgServerEnvironment(S));
        return S;
    }();
    return Server;
}

QStringList PostgreSQLOrdersSQL() {
    return {
        QStringLiteral("DROP TABLE IF EXISTS Orders"),
        QStringLiteral("CREATE TABLE Orders(OrderID serial PRIMARY KEY, CustomerID integer NOT NULL, "
                       "Shipped boolean, OrderDate timestamp, Note text)"),
        QStringLiteral("INSERT INTO Orders(OrderID, CustomerID) SELECT n, n FROM generate_series(1, 10) AS n"),
        QStringLiteral("SELECT setval(pg_get_serial_sequence('orders', 'orderid'), 10)"),
    };
}

QVector<TDbTestTarget> PostgreSQLTestTargets() {
    TPgTestServer* S = PgTestServer();
    if (!S->Running())
        return {};
    // The target database is made once per program, on the first call that finds the server
    // running; later calls reuse it as it stands.
    static const bool Created = [S] {
        S->CreateDatabase(QString::fromLatin1(PgTargetDatabase));
        return true;
    }();
    Q_UNUSED(Created);
    TDbTestTarget T;
    T.Name = QStringLiteral("PostgreSQL");
    T.ConnectionString = S->ConnectionString(QString::fromLatin1(PgTargetDatabase));
    T.UserName = S->User();
    T.Password = S->Password();
    T.OrdersSQL = PostgreSQLOrdersSQL();
    // OrderID is a serial column, so the dataset tests expect the key the database generates on
    // insert.
    T.GeneratedKeyIsAutoInc = true;
    return {T};
}
