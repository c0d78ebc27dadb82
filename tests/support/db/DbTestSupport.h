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

// Runs each statement of SQL on a new driver connection to Target.
void DbTestExecute(const TDbTestTarget& Target, const QStringList& SQL);
