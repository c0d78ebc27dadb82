// DbTestSupport.h - what the database tests share: a temporary folder, the
// databases the dataset tests run against, and running set-up statements.
//
// DbTestTargets() lists every database a dataset test runs on: SQLite
// always, PostgreSQL and ODBC (to SQLite and to PostgreSQL) when their
// servers and drivers are present here. A missing server skips its targets
// with a message, or fails the test program when ZORBELS_REQUIRE_SERVERS=1.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// One database the dataset tests run against.
struct TDbTestTarget {
    QString Name;              // "SQLite", "PostgreSQL", "ODBC-SQLite", "ODBC-PostgreSQL"
    QString ConnectionString;  // as a dataset's connection string
    QString UserName;
    QString Password;
    // Statements that (re)create Orders(OrderID generated key, CustomerID
    // integer not null, Shipped boolean, OrderDate date-time, Note text)
    // holding the keys 1-10 (CustomerID = key, Note NULL), dropping any
    // earlier one first. Every test runs them before it starts.
    QStringList OrdersSQL;
    bool GeneratedKeyIsAutoInc = true;  // whether OrderID's DataType is ftAutoInc
};

// The test program's temporary folder (created on first call, removed at exit).
QString DbTestTempDir();

// True when ZORBELS_REQUIRE_SERVERS=1: a missing server fails instead of skipping.
bool DbRequireServers();

// The SQLite target (a file in DbTestTempDir()).
TDbTestTarget SQLiteTestTarget();
// The PostgreSQL target (the throw-away server); empty when it cannot run here.
QVector<TDbTestTarget> PostgreSQLTestTargets();
// The ODBC targets ("ODBC-SQLite", "ODBC-PostgreSQL"); empty when unavailable.
QVector<TDbTestTarget> OdbcTestTargets();
// All of the above, SQLite first.
QVector<TDbTestTarget> DbTestTargets();

// The statements that (re)create the test model's other tables: Customers
// ('A'-'D', 'F'-'J', CompanyName "Company <key>"), "Order Details" and
// Persons.
QStringList ModelTablesSQL();

// Runs each statement of SQL on a new driver connection to Target.
void DbTestExecute(const TDbTestTarget& Target, const QStringList& SQL);

// --- datasets over a target -----------------------------------------------

#include "ClassInfo.h"
#include "ZDataSet.h"

#include <gtest/gtest.h>

// A new dataset of class T (TZQuery or TZTable) on Target's connection,
// with Text in "SQL"; closed. Freed by the owning pointer.
template<class T>
TOwnedPtr<T> NewDataSet(const TDbTestTarget& Target, const QString& Text) {
    TOwnedPtr<T> D(NewInstanceOf<T>());
    D->Create(nullptr);
    D->SetConnectionString(Target.ConnectionString);
    D->SetUserName(Target.UserName);
    D->SetPassword(Target.Password);
    D->SQL()->SetText(Text);
    return D;
}

// Orders's rows as text, one line per row in key order (for "what changed").
QStringList DbTestOrdersRows(const TDbTestTarget& Target);

// A test over each target: SetUp re-creates Orders, TearDown forgets the
// shared connections.
class TOrdersTest : public ::testing::TestWithParam<TDbTestTarget> {
protected:
    void SetUp() override;
    void TearDown() override;
    const TDbTestTarget& Target() const { return GetParam(); }
};

// DbTestTargets() as a vector, for ValuesIn.
std::vector<TDbTestTarget> DbTestTargetList();

// Prints a target by its name in test output.
void PrintTo(const TDbTestTarget& Target, std::ostream* Out);

// Names a parametrized test after its target ("ODBC_SQLite").
std::string DbTestTargetName(const ::testing::TestParamInfo<TDbTestTarget>& Info);

#define Z_INSTANTIATE_ORDERS_TESTS(Suite) \
    INSTANTIATE_TEST_SUITE_P(AllTargets, Suite, ::testing::ValuesIn(DbTestTargetList()), DbTestTargetName)
