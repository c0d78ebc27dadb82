// PgTestServer.h - the throw-away PostgreSQL server of a test program.
//
// One server per test program, started on the first call of PgTestServer()
// (or PostgreSQLTestTargets()) and stopped, its folder removed, when the
// program's tests are over (a GoogleTest environment's tear-down). The
// server runs from a temporary folder: initdb with a random password for
// the superuser "zorbels" (scram-sha-256 over TCP, trust only on the
// private socket), pg_ctl on 127.0.0.1 and a free port. As root the server
// programs run as the user postgres (they refuse root) and the folder is
// handed to that user. A watchdog process stops the server and removes the
// folder should the program die before its tear-down.
//
// Missing server programs: PgTestServer()->Running() is false and
// Problem() says why; the tests skip, or fail when ZORBELS_REQUIRE_SERVERS=1.
#pragma once

#include <QString>
#include <QStringList>

class TPgTestServer {
public:
    // Invariant: Running() implies a server that accepts connections on
    // Port(); when not running, Problem() says why.
    bool Running() const { return FRunning; }
    const QString& Problem() const { return FProblem; }

    QString Host() const { return QStringLiteral("127.0.0.1"); }
    int Port() const { return FPort; }
    QString User() const { return QStringLiteral("zorbels"); }
    const QString& Password() const { return FPassword; }

    // A keyword connection string for Database over TCP, without user name
    // and password (those go to the library as parameters).
    QString ConnectionString(const QString& Database) const;

    // Creates the database Name (dropping one of that name first) and runs
    // each statement of SQL in it; EDatabaseError with the server's message.
    void CreateDatabase(const QString& Name, const QStringList& SQL = {}) const;
    // Runs each statement of SQL in Database; EDatabaseError on failure.
    void Execute(const QString& Database, const QStringList& SQL) const;

    // Starting and stopping; PgTestServer() and its environment call them.
    void Start();
    void Stop();

private:
    bool RunTool(const QString& Tool, const QStringList& Args, QString* Output) const;

    bool FRunning = false;
    QString FProblem;
    QString FBinDir;
    QString FRoot;  // the server's folder: data, socket, log
    int FPort = 0;
    QString FPassword;
    qint64 FWatchdog = 0;
    bool FAsPostgres = false;
};

// The program's server, started on the first call.
TPgTestServer* PgTestServer();

// Statements that (re)create the Orders table of the dataset tests on
// PostgreSQL (OrderID serial, keys 1-10, the sequence at 10).
QStringList PostgreSQLOrdersSQL();

// Skips (or, when servers are required, fails) the current test unless the
// program's PostgreSQL server runs.
#define ZTEST_REQUIRE_PG()                                                              \
    do {                                                                                \
        if (!PgTestServer()->Running()) {                                               \
            const std::string Why = PgTestServer()->Problem().toStdString();            \
            if (DbRequireServers())                                                     \
                FAIL() << "PostgreSQL test server: " << Why;                            \
            GTEST_SKIP() << "PostgreSQL test server: " << Why;                          \
        }                                                                               \
    } while (false)
