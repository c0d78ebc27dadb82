// OdbcTestSetup.cpp - the temporary unixODBC set-up of the database tests
// and the ODBC targets of the dataset tests.
#include "OdbcTestSetup.h"

#include "DbTestSupport.h"
#include "OdbcFixture.h"
#include "PgTestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// How long one odbcinst run may take.
constexpr int OdbcInstTimeoutMs = 30000;

// A name or value that fits on one line of an ini file.
bool IniSafe(const QString& S) {
    // Empty text, line breaks and square brackets are refused, because each value is pasted into
    // an ini template. There a newline would start a new key and a bracket a new section.
    return !S.isEmpty() && !S.contains(QLatin1Char('\n')) && !S.contains(QLatin1Char('\r'))
           && !S.contains(QLatin1Char('[')) && !S.contains(QLatin1Char(']'));
}

}  // namespace

TOdbcTestSetup* OdbcTestSetup() {
    // The set-up is made once per process and never freed, so the variables and data sources it
    // installs stay for every later test. The skip reason is printed once. When servers are
    // required, the reason is left to ZTEST_REQUIRE_ODBC's failure instead.
    static TOdbcTestSetup* Setup = [] {
        auto* S = new TOdbcTestSetup;
        S->Install();
        if (!S->Ready() && !DbRequireServers())
            std::fprintf(stderr, "ODBC tests are skipped: %s\n", qPrintable(S->Problem()));
        return S;
    }();
    return Setup;
}

void TOdbcTestSetup::Install() {
    // Each early return leaves FReady false, with FProblem naming the first missing piece.
    FDir = DbTestTempDir() + QStringLiteral("/odbc");
    if (!QDir().mkpath(FDir)) {
        FProblem = QStringLiteral("cannot create %1").arg(FDir);
        return;
    }
    ztest::KeepOdbcInstMapped();
    // These are set before any ODBC handle exists. odbcinst, started later as a child process,
    // inherits them, so it and the driver manager both use the ini files in FDir.
    qputenv("ODBCSYSINI", QFile::encodeName(FDir));
    qputenv("ODBCINI", QFile::encodeName(FDir + QStringLiteral("/odbc.ini")));
    if (QStandardPaths::findExecutable(QStringLiteral("odbcinst")).isEmpty()) {
        FProblem = QStringLiteral("odbcinst not found (package unixodbc)");
        return;
    }
    const QString SqliteDriver = QStringLiteral(ZDB_SQLITE_ODBC_DRIVER);
    const QString PgDriver = QStringLiteral(ZDB_PG_ODBC_DRIVER);
    // The paths supplied by CMake must be absolute and must exist. A relative or missing path
    // counts as a missing package.
    if (!SqliteDriver.startsWith(QLatin1Char('/')) || !QFile::exists(SqliteDriver)) {
        FProblem = QStringLiteral("libsqlite3odbc.so not found (package libsqliteodbc)");
        return;
    }
    if (!PgDriver.startsWith(QLatin1Char('/')) || !QFile::exists(PgDriver)) {
        FProblem = QStringLiteral("psqlodbcw.so not found (package odbc-postgresql)");
        return;
    }
    // Only a successful driver install makes FReady true. AddSqliteDsn and AddPgDsn both require
    // it.
    FReady = OdbcInst({QStringLiteral("-i"), QStringLiteral("-d")},
                      // DontDLClose keeps each driver mapped until the process
                      // ends, so the leak checker can name the driver that
                      // made an allocation it never frees (.ci/lsan.supp).
                      QStringLiteral("[ZSQLite3]\nDescription=SQLite 3 for the tests\nDriver=%1\nDontDLClose=1\n\n"
                                     "[ZPostgreSQL]\nDescription=PostgreSQL for the tests\nDriver=%2\nDontDLClose=1\n")
                          .arg(SqliteDriver, PgDriver));
    if (!FReady)
        return;

    // The data sources, before any connection reads the ini files. "zpg"
    // has a database apart from the native target's, so their connections
    // never wait on each other's locks.
    FSqliteFile = DbTestTempDir() + QStringLiteral("/zsqlite.db");
    QFile Db(FSqliteFile);
    // WriteOnly creates or truncates the empty file that "zsqlite" points at. If AddSqliteDsn
    // fails inside OdbcInst, FProblem is already set, so the "cannot create" text only fills an
    // empty one.
    if (!Db.open(QIODevice::WriteOnly) || !AddSqliteDsn(QStringLiteral("zsqlite"), FSqliteFile)) {
        FReady = false;
        if (FProblem.isEmpty())
            FProblem = QStringLiteral("cannot create %1").arg(FSqliteFile);
        return;
    }
    Db.close();
    TPgTestServer* Server = PgTestServer();
    // When the PostgreSQL server does not run, FReady stays true with just "zsqlite", so
    // ODBC-SQLite still runs. When the server runs, readiness depends on adding "zpg".
    if (Server->Running()) {
        Server->CreateDatabase(PgDatabase());
        FHasPgDsn = AddPgDsn(QStringLiteral("zpg"), *Server, PgDatabase());
        FReady = FHasPgDsn;
    }
}

bool TOdbcTestSetup::OdbcInst(const QStringList& Args, const QString& Template) {
    // The template goes to one fixed file that is rewritten on each call (Truncate) and passed
    // with -f. It is removed afterwards whether odbcinst succeeded or not.
    const QString File = FDir + QStringLiteral("/template.ini");
    QFile F(File);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(Template.toUtf8()) < 0) {
        FProblem = QStringLiteral("cannot write %1").arg(File);
        return false;
    }
    F.close();
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(QStringLiteral("odbcinst"), Args + QStringList{QStringLiteral("-f"), File});
    // Success needs all three: the tool finished within 30 s, exited normally, and returned code
    // 0. On failure, the merged stdout and stderr read so far go into FProblem.
    const bool Ok = P.waitForFinished(OdbcInstTimeoutMs) && P.exitStatus() == QProcess::NormalExit
                    && P.exitCode() == 0;
    if (!Ok)
        FProblem = QStringLiteral("odbcinst %1 failed: %2")
                       .arg(Args.join(QLatin1Char(' ')), QString::fromLocal8Bit(P.readAll()).trimmed());
    QFile::remove(File);
    return Ok;
}

bool TOdbcTestSetup::AddSqliteDsn(const QString& Name, const QString& DatabaseFile) {
    // A refused name or path returns false without setting FProblem, and Install then reports the
    // database file instead.
    if (!FReady || !IniSafe(Name) || !IniSafe(DatabaseFile))
        return false;
    // Because ODBCINI points at FDir/odbc.ini, the new section lands there and not in $HOME.
    return OdbcInst({QStringLiteral("-i"), QStringLiteral("-s"), QStringLiteral("-h")},
                    QStringLiteral("[%1]\nDriver=ZSQLite3\nDatabase=%2\n").arg(Name, DatabaseFile));
}

// BoolsAsChar=0: the PostgreSQL driver then reports boolean columns as
// SQL_BIT (its default reports them as text).
bool TOdbcTestSetup::AddPgDsn(const QString& Name, const TPgTestServer& Server, const QString& Database) {
    if (!FReady || !IniSafe(Name) || !IniSafe(Database))
        return false;
    return OdbcInst({QStringLiteral("-i"), QStringLiteral("-s"), QStringLiteral("-h")},
                    QStringLiteral("[%1]\nDriver=ZPostgreSQL\nServername=%2\nPort=%3\nDatabase=%4\nBoolsAsChar=0\n")
                        .arg(Name, Server.Host())
                        .arg(Server.Port())
                        .arg(Database));
}

QVector<TDbTestTarget> OdbcTestTargets() {
    TOdbcTestSetup* Setup = OdbcTestSetup();
    // A set-up that is not ready yields no ODBC targets at all.
    if (!Setup->Ready())
        return {};
    TDbTestTarget Sqlite = SQLiteTestTarget();
    Sqlite.Name = QStringLiteral("ODBC-SQLite");
    // The ODBC-SQLite target uses the "zsqlite" file, which is apart from the native target's
    // orders.db. It keeps the SQLite OrdersSQL, because that file is still SQLite.
    Sqlite.ConnectionString = QStringLiteral("DSN=zsqlite");
    Sqlite.GeneratedKeyIsAutoInc = false;
    QVector<TDbTestTarget> Targets{Sqlite};
    if (Setup->HasPgDsn()) {
        TDbTestTarget T;
        T.Name = QStringLiteral("ODBC-PostgreSQL");
        T.ConnectionString = QStringLiteral("ODBC;DSN=zpg");
        T.UserName = PgTestServer()->User();
        T.Password = PgTestServer()->Password();
        // The data source reaches PostgreSQL, so the PostgreSQL statements build Orders.
        T.OrdersSQL = PostgreSQLOrdersSQL();
        T.GeneratedKeyIsAutoInc = false;
        Targets << T;
    }
    return Targets;
}
