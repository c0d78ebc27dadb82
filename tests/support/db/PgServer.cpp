// PgServer.cpp - the throw-away PostgreSQL server: start, stop, set-up
// statements over libpq.
#include "PgServer.h"

#include "Exceptions.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long one server tool may run before it counts as failed.
constexpr int PgToolTimeoutMs = 120000;
// Ports tried before the start gives up (another program may take the free
// port between our probe and the server's bind).
constexpr int PgStartAttempts = 3;
// Where Debian keeps the server programs, one folder per major version.
const char* const PgProgramsRoot = "/usr/lib/postgresql";

// A TCP port on 127.0.0.1 that is free right now, 0 when none was found.
int FreeLoopbackPort() {
    // Binding to port 0 makes the kernel pick a free port, which getsockname then reads back. The
    // socket closes at once, so the port is free only at that moment; Start therefore tries
    // several times.
    const int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (Fd < 0)
        return 0;
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof Addr;
    int Port = 0;
    if (::bind(Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) == 0
        && ::getsockname(Fd, reinterpret_cast<sockaddr*>(&Addr), &Len) == 0)
        Port = ntohs(Addr.sin_port);
    ::close(Fd);
    return Port;
}

// A folder counts only when it holds both initdb and pg_ctl. An empty string fails at once.
bool HasServerPrograms(const QString& Bin) {
    return !Bin.isEmpty() && QFile::exists(Bin + QStringLiteral("/initdb"))
           && QFile::exists(Bin + QStringLiteral("/pg_ctl"));
}

// The folder ZORBELS_PG_BINDIR names (and only that one, when set), else
// the folder CMake found, else the newest /usr/lib/postgresql/<v>/bin
// holding initdb and pg_ctl.
QString FindPgPrograms() {
    // When set, the variable wins outright. A folder without the programs gives an empty result,
    // and there is no fallback to the CMake or Debian folders.
    if (qEnvironmentVariableIsSet("ZORBELS_PG_BINDIR")) {
        const QString Chosen = qEnvironmentVariable("ZORBELS_PG_BINDIR");
        return HasServerPrograms(Chosen) ? Chosen : QString();
    }
    const QString Configured = QStringLiteral(ZDB_PG_BINDIR);
    if (HasServerPrograms(Configured))
        return Configured;
    QDir Root(QString::fromLatin1(PgProgramsRoot));
    QStringList Versions = Root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Numeric collation sorts the version folders newest first, so "16" comes before "9". A plain
    // string sort would put "9" first.
    QCollator Numeric;
    Numeric.setNumericMode(true);
    std::sort(Versions.begin(), Versions.end(),
              [&](const QString& A, const QString& B) { return Numeric.compare(A, B) > 0; });
    for (const QString& V : Versions)
        if (HasServerPrograms(Root.filePath(V + QStringLiteral("/bin"))))
            return Root.filePath(V + QStringLiteral("/bin"));
    return QString();
}

// A password of 32 hex digits from the system's random source.
QString RandomPassword() {
    QString S;
    // Each 32-bit value prints as at most 8 hex digits and is left-padded with zeros, so 0xabc
    // becomes "00000abc". The result is always 32 characters.
    for (int I = 0; I < 4; ++I)
        S += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, QLatin1Char('0'));
    return S;
}

// One libpq connection to the test server for set-up work; EDatabaseError.
class TPgAdminConnection {
public:
    TPgAdminConnection(const TPgTestServer& Server, const QString& Database) {
        // The byte arrays live until the constructor ends, so the pointers taken from them stay
        // valid through PQconnectdbParams.
        const QByteArray Host = Server.Host().toUtf8(), Port = QByteArray::number(Server.Port()),
                         Db = Database.toUtf8(), User = Server.User().toUtf8(), Pw = Server.Password().toUtf8();
        const char* Keys[] = {"host", "port", "dbname", "user", "password", "options", nullptr};
        // client_min_messages=warning keeps notices, such as those from DROP ... IF EXISTS, out of
        // the output.
        const char* Values[] = {Host.constData(), Port.constData(), Db.constData(), User.constData(),
                                Pw.constData(), "-c client_min_messages=warning", nullptr};
        // Both arrays end in nullptr, as PQconnectdbParams needs. An expand_dbname of 0 keeps the
        // database name from being read as a connection string.
        FConn = PQconnectdbParams(Keys, Values, 0);
        // libpq returns a connection object even when connecting fails. It is freed here, because
        // a constructor that throws never runs the destructor.
        if (PQstatus(FConn) != CONNECTION_OK) {
            const QString Msg = QString::fromUtf8(PQerrorMessage(FConn)).trimmed();
            PQfinish(FConn);
            throw EDatabaseError(Msg);
        }
    }
    ~TPgAdminConnection() { PQfinish(FConn); }
    TPgAdminConnection(const TPgAdminConnection&) = delete;
    TPgAdminConnection& operator=(const TPgAdminConnection&) = delete;

    void Execute(const QString& SQL) {
        PGresult* R = PQexec(FConn, SQL.toUtf8().constData());
        const ExecStatusType St = PQresultStatus(R);
        // The message is copied before PQclear frees the result. Any status other than a finished
        // command or returned rows throws.
        const QString Msg = QString::fromUtf8(PQresultErrorMessage(R)).trimmed();
        PQclear(R);
        if (St != PGRES_COMMAND_OK && St != PGRES_TUPLES_OK)
            throw EDatabaseError(Msg);
    }

    QString Identifier(const QString& Name) {
        const QByteArray U = Name.toUtf8();
        // PQescapeIdentifier wraps Name in double quotes and doubles any quote inside it, so it
        // can be pasted into DROP and CREATE DATABASE.
        char* Q = PQescapeIdentifier(FConn, U.constData(), size_t(U.size()));
        const QString S = QString::fromUtf8(Q);
        PQfreemem(Q);
        return S;
    }

private:
    PGconn* FConn = nullptr;
};

}  // namespace

QString TPgTestServer::ConnectionString(const QString& Database) const {
    return QStringLiteral("host=%1 port=%2 dbname=%3").arg(Host()).arg(FPort).arg(Database);
}

bool TPgTestServer::RunTool(const QString& Tool, const QStringList& Args, QString* Output) const {
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.setWorkingDirectory(FRoot);
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    // LC_ALL=C gives fixed-language tool messages for FProblem. PGPASSWORD is removed so the tools
    // never take a password from the caller's environment.
    Env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    Env.remove(QStringLiteral("PGPASSWORD"));
    P.setProcessEnvironment(Env);
    const QString Program = FBinDir + QLatin1Char('/') + Tool;
    // As root, the tool runs as postgres through runuser, because the server programs refuse to
    // run as root.
    if (FAsPostgres)
        P.start(QStringLiteral("runuser"),
                QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), Program} + Args);
    else
        P.start(Program, Args);
    const bool Done = P.waitForFinished(PgToolTimeoutMs);
    const QString Text = QString::fromLocal8Bit(P.readAll()).trimmed();
    // On a timeout the process is killed and reaped. The text read so far is dropped in favour of
    // a timeout message.
    if (!Done) {
        P.kill();
        P.waitForFinished();
    }
    if (Output)
        *Output = Done ? Text : Tool + QStringLiteral(" did not finish in time");
    return Done && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
}

void TPgTestServer::Start() {
    FBinDir = FindPgPrograms();
    if (FBinDir.isEmpty()) {
        FProblem = QStringLiteral("initdb and pg_ctl not found (package postgresql; or set ZORBELS_PG_BINDIR)");
        return;
    }
    uid_t Uid = 0;
    gid_t Gid = 0;
    // The effective user id decides this, so a setuid run counts as root too.
    FAsPostgres = ::geteuid() == 0;
    if (FAsPostgres) {
        const passwd* Pw = ::getpwnam("postgres");
        if (!Pw || QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty()) {
            FProblem = QStringLiteral("running as root needs the user postgres and runuser");
            return;
        }
        Uid = Pw->pw_uid;
        Gid = Pw->pw_gid;
    }
    // mkdtemp replaces the XXXXXX in place and creates the folder with owner-only permissions.
    // Template then holds the real path.
    QByteArray Template = QFile::encodeName(QDir::tempPath()) + "/zorbels-pg-XXXXXX";
    if (!::mkdtemp(Template.data())) {
        FProblem = QStringLiteral("cannot create a temporary folder");
        return;
    }
    // From here FRoot is set, so Stop removes the folder even when a later step fails.
    FRoot = QFile::decodeName(Template);
    // As root, the folder is handed to postgres, because initdb, running as that user, must create
    // the data folder inside it.
    if (FAsPostgres && ::chown(Template.constData(), Uid, Gid) != 0) {
        FProblem = QStringLiteral("cannot hand the server folder to postgres");
        return;
    }

    // initdb reads the superuser's password from a file that only the
    // server's user can read; the file goes as soon as initdb is done.
    FPassword = RandomPassword();
    const QString PwFile = FRoot + QStringLiteral("/pw");
    {
        QFile F(PwFile);
        // The owner-only permissions are applied before the password is written.
        if (!F.open(QIODevice::WriteOnly) || !F.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
            || F.write(FPassword.toLatin1() + '\n') < 0) {
            FProblem = QStringLiteral("cannot write the password file");
            return;
        }
        F.close();
        if (FAsPostgres && ::chown(QFile::encodeName(PwFile).constData(), Uid, Gid) != 0) {
            FProblem = QStringLiteral("cannot hand the password file to postgres");
            return;
        }
    }
    QString Out;
    const bool Inited = RunTool(
        QStringLiteral("initdb"),
        {QStringLiteral("-D"), FRoot + QStringLiteral("/data"), QStringLiteral("--auth-local=trust"),
         QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("--pwfile=") + PwFile, QStringLiteral("-U"),
         User(), QStringLiteral("--no-sync"), QStringLiteral("-E"), QStringLiteral("UTF8"),
         // Sorted by code point; letters of every script change case
         // (UPPER and LOWER), as in a database made for real text.
         QStringLiteral("--locale=C"), QStringLiteral("--lc-ctype=C.UTF-8")},
        &Out);
    // The password file is removed whether initdb succeeded or not.
    QFile::remove(PwFile);
    if (!Inited) {
        FProblem = QStringLiteral("initdb failed: ") + Out;
        return;
    }

    // Each attempt probes a new port. A probe that returns 0 uses up an attempt, the loop stops at
    // the first successful start, and Out keeps only the last attempt's output.
    for (int Attempt = 0; Attempt < PgStartAttempts && !FRunning; ++Attempt) {
        FPort = FreeLoopbackPort();
        if (FPort == 0)
            continue;
        // pg_ctl hands -o to a shell; the folder is quoted (a mkdtemp name
        // holds no quote).
        const QString Options = QStringLiteral("-p %1 -k '%2' -c listen_addresses=127.0.0.1 -c fsync=off "
                                               "-c shared_buffers=16MB -c max_connections=40")
                                    .arg(FPort)
                                    .arg(FRoot);
        // -w makes pg_ctl wait until the server accepts connections, which is what Running()
        // promises.
        FRunning = RunTool(QStringLiteral("pg_ctl"),
                           {QStringLiteral("-D"), FRoot + QStringLiteral("/data"), QStringLiteral("-o"), Options,
                            QStringLiteral("-l"), FRoot + QStringLiteral("/log"), QStringLiteral("-w"),
                            QStringLiteral("start")},
                           &Out);
    }
    if (!FRunning) {
        QFile Log(FRoot + QStringLiteral("/log"));
        // The server log is appended to the problem, because pg_ctl's own output rarely says why
        // the start failed.
        const QString LogText = Log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(Log.readAll()) : QString();
        FProblem = QStringLiteral("pg_ctl start failed: ") + Out + QLatin1Char('\n') + LogText;
        return;
    }

    // Should the program die before its tear-down, the watchdog stops the
    // server and removes the folder once the program is gone.
    QProcess Watchdog;
    Watchdog.setProgram(QStringLiteral("/bin/sh"));
    // In the script, $0 is the name, $1 this process's pid, $2 FRoot, $3 pg_ctl and $4 the root
    // flag. kill -0 polls once a second until this process is gone. The script then stops the
    // server immediately, as postgres when $4 is 1, and deletes the folder.
    Watchdog.setArguments(
        {QStringLiteral("-c"),
         QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 1; done; "
                        "if [ \"$4\" = 1 ]; then runuser -u postgres -- \"$3\" -D \"$2/data\" -m immediate stop; "
                        "else \"$3\" -D \"$2/data\" -m immediate stop; fi; rm -rf \"$2\""),
         QStringLiteral("zorbels-pg-watchdog"), QString::number(::getpid()), FRoot,
         FBinDir + QStringLiteral("/pg_ctl"), FAsPostgres ? QStringLiteral("1") : QStringLiteral("0")});
    Watchdog.setStandardOutputFile(QProcess::nullDevice());
    Watchdog.setStandardErrorFile(QProcess::nullDevice());
    Watchdog.setWorkingDirectory(QStringLiteral("/"));
    // startDetached lets the watchdog outlive this program and stores its pid in FWatchdog for
    // Stop.
    Watchdog.startDetached(&FWatchdog);
}

void TPgTestServer::Stop() {
    // A fast stop is used, and its output and result are ignored.
    if (FRunning)
        RunTool(QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), FRoot + QStringLiteral("/data"), QStringLiteral("-m"),
                 QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")},
                nullptr);
    FRunning = false;
    if (FWatchdog > 0)
        ::kill(pid_t(FWatchdog), SIGTERM);
    FWatchdog = 0;
    if (!FRoot.isEmpty())
        QDir(FRoot).removeRecursively();
    // With FRoot cleared, a second Stop leaves the file system alone.
    FRoot.clear();
}

void TPgTestServer::CreateDatabase(const QString& Name, const QStringList& SQL) const {
    {
        // The admin connection uses "postgres" because a database cannot be dropped while
        // connected to it. The scope closes that connection before Execute connects to the new
        // database. FORCE ends any other sessions on the old one.
        TPgAdminConnection Admin(*this, QStringLiteral("postgres"));
        const QString Id = Admin.Identifier(Name);
        Admin.Execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(Id));
        Admin.Execute(QStringLiteral("CREATE DATABASE %1").arg(Id));
    }
    Execute(Name, SQL);
}

void TPgTestServer::Execute(const QString& Database, const QStringList& SQL) const {
    // An empty list opens no connection.
    if (SQL.isEmpty())
        return;
    TPgAdminConnection Conn(*this, Database);
    // Statements run in order on one connection. The first failure throws and skips the rest,
    // while earlier statements keep their effect.
    for (const QString& S : SQL)
        Conn.Execute(S);
}

