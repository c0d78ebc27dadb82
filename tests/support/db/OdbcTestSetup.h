// OdbcTestSetup.h - the temporary unixODBC set-up of a test program.
//
// ODBCSYSINI and ODBCINI point into the program's temporary folder, so
// nothing reaches /etc or $HOME. `odbcinst -i -d -f` installs the drivers
// "ZSQLite3" and "ZPostgreSQL" by the absolute paths CMake found
// (libsqlite3odbc.so, psqlodbcw.so); `odbcinst -i -s -h -f` adds data
// the data sources "zsqlite" (a SQLite file of its own) and, when the
// program's PostgreSQL server runs, "zpg" (its database "zorbels_odbc").
// All of it happens on the first call of OdbcTestSetup(), before the process
// opens any ODBC handle: the driver manager reads the variables then and
// caches the ini files by their modification time (whole seconds), so a
// data source added later may stay unseen.
#pragma once

#include <QString>

class TPgTestServer;

class TOdbcTestSetup {
public:
    // Whether the drivers are installed; else Problem() says why.
    bool Ready() const { return FReady; }
    const QString& Problem() const { return FProblem; }
    // The folder of the ini files.
    const QString& Dir() const { return FDir; }
    // The SQLite file of "zsqlite" (created empty).
    const QString& SqliteFile() const { return FSqliteFile; }
    // Whether "zpg" exists (the PostgreSQL server runs).
    bool HasPgDsn() const { return FHasPgDsn; }
    // The database of "zpg" on the program's server.
    static QString PgDatabase() { return QStringLiteral("zorbels_odbc"); }

    // Creates the folder, installs the drivers and the data sources;
    // OdbcTestSetup() calls it.
    void Install();

private:
    bool AddSqliteDsn(const QString& Name, const QString& DatabaseFile);
    bool AddPgDsn(const QString& Name, const TPgTestServer& Server, const QString& Database);
    bool OdbcInst(const QStringList& Args, const QString& Template);

    QString FSqliteFile;
    bool FHasPgDsn = false;

    QString FDir;
    bool FReady = false;
    QString FProblem;
};

// The program's set-up, made on the first call.
TOdbcTestSetup* OdbcTestSetup();

// Skips (or, when servers are required, fails) the current test unless the
// ODBC drivers are installed.
#define ZTEST_REQUIRE_ODBC()                                                            \
    do {                                                                                \
        if (!OdbcTestSetup()->Ready()) {                                                \
            const std::string Why = OdbcTestSetup()->Problem().toStdString();           \
            if (DbRequireServers())                                                     \
                FAIL() << "unixODBC set-up: " << Why;                                   \
            GTEST_SKIP() << "unixODBC set-up: " << Why;                                 \
        }                                                                               \
    } while (false)
