// OdbcTestSetup.h - the temporary unixODBC set-up of a test program.
//
// ODBCSYSINI and ODBCINI point into the program's temporary folder, so
// nothing reaches /etc or $HOME. `odbcinst -i -d -f` installs the drivers
// "ZSQLite3" and "ZPostgreSQL" by the absolute paths CMake found
// (libsqlite3odbc.so, psqlodbcw.so); `odbcinst -i -s -h -f` adds data
// sources. Set up on the first call of OdbcTestSetup(), before the process
// opens any ODBC handle (the variables are read then).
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

    // Adds (or replaces) the user DSN Name for the SQLite file DatabaseFile.
    bool AddSqliteDsn(const QString& Name, const QString& DatabaseFile);
    // Adds (or replaces) the user DSN Name for Database on Server (without
    // user name and password).
    bool AddPgDsn(const QString& Name, const TPgTestServer& Server, const QString& Database);

    // Creates the folder and installs the drivers; OdbcTestSetup() calls it.
    void Install();

private:
    bool OdbcInst(const QStringList& Args, const QString& Template);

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
