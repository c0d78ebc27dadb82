// PgServer.h - a throw-away PostgreSQL server in a temporary folder.
//
// Start() runs initdb with a random password for the superuser "zorbels"
// (scram-sha-256 over TCP, trust only on the private socket) and pg_ctl on
// 127.0.0.1 and a free port; Stop() stops it and removes the folder. As
// root the server programs run as the user postgres (they refuse root) and
// the folder is handed to that user. A watchdog process stops the server
// and removes the folder should the program die before Stop().
//
// Missing server programs: Running() is false and Problem() says why.
// The database tests reach it through PgTestServer() (PgTestServer.h); the
// PostgreSQL benchmark starts one of its own. Nothing here depends on a
// test framework.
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

    // Starts the server (Running() tells whether it did); stops it and
    // removes its folder.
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
