// The programs users run, each run to its end in a child process as a user
// runs it: the scripted Wizard over the sample shop (which builds the model
// package the others use), the Wizard's own program played page by page by
// a script (it builds a second package), the Explorer in its screenshot
// mode with a data window open over the package's ODBC source, the
// registration tool registering and unregistering a server, the debug
// report's demonstration, a host program that loads the package, reads and
// saves one object and returns from main, and the database benchmarks in
// their short mode. Each must end with exit status 0 and write nothing of
// the C library's heap checks or a sanitizer.
//
// With ZORBELS_EXIT_VALGRIND=1 every program runs under valgrind's memcheck,
// which sees a use of a destroyed object whatever the build type (CI runs
// this once so).
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// The longest one program may take (the Wizard compiles the package twice;
// valgrind slows the others down many times).
constexpr int ProgramTimeoutMs = 420 * 1000;

QString SdkBin(const QString& Name) {
    return QDir(qEnvironmentVariable("ZORBELS_TEST_PACKAGES")).absoluteFilePath(QStringLiteral("../../sdk/bin/") + Name);
}

bool UnderValgrind() { return qEnvironmentVariable("ZORBELS_EXIT_VALGRIND") == QLatin1String("1"); }

// What the C library's heap checks and the sanitizers write when they find
// a fault.
const char* const FaultTexts[] = {
    "malloc", "free(): ", "double free", "corrupted", "AddressSanitizer", "LeakSanitizer",
    "runtime error:", "ThreadSanitizer", "Invalid read", "Invalid write", "Invalid free", "Mismatched free",
};

struct TProgram {
    QString Name;  // what the row stands for
    QString Path;
    QStringList Args;
    QProcessEnvironment Env;
    // Run under memcheck when ZORBELS_EXIT_VALGRIND=1. The Wizard's runs do
    // not load the kernel and compile a package: they end the same way in
    // the normal and the sanitizer builds only.
    bool Memcheck = true;
};

struct TOutcome {
    int ExitCode = -1;
    QString ErrorOutput;
    QString Output;
};

TOutcome Run(const TProgram& P) {
    QProcess Proc;
    Proc.setProcessEnvironment(P.Env);
    QString Program = P.Path;
    QStringList Args = P.Args;
    if (UnderValgrind() && P.Memcheck) {
        Args.prepend(Program);
        Args = QStringList{QStringLiteral("--error-exitcode=99"), QStringLiteral("--undef-value-errors=no"),
                           QStringLiteral("--leak-check=no"), QStringLiteral("--quiet"),
                           QStringLiteral("--suppressions=" ZTEST_VALGRIND_SUPP)} +
               Args;
        Program = QStringLiteral("valgrind");
    }
    Proc.start(Program, Args);
    TOutcome R;
    if (!Proc.waitForFinished(ProgramTimeoutMs)) {
        Proc.kill();
        Proc.waitForFinished();
        R.ErrorOutput = QStringLiteral("(did not end in time) ");
    } else if (Proc.exitStatus() == QProcess::NormalExit) {
        R.ExitCode = Proc.exitCode();
    } else {
        R.ErrorOutput = QStringLiteral("(ended by signal) ");
    }
    R.ErrorOutput += QString::fromUtf8(Proc.readAllStandardError());
    R.Output = QString::fromUtf8(Proc.readAllStandardOutput());
    return R;
}

// Runs P and checks how it ended; answers its outcome.
TOutcome Check(const TProgram& P) {
    SCOPED_TRACE(P.Name.toStdString());
    const TOutcome R = Run(P);
    EXPECT_EQ(R.ExitCode, 0) << R.ErrorOutput.toStdString() << R.Output.right(2000).toStdString();
    for (const char* Text : FaultTexts)
        EXPECT_FALSE(R.ErrorOutput.contains(QLatin1String(Text))) << Text << " in:\n" << R.ErrorOutput.toStdString();
    return R;
}

class ProgramExit : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo(SdkBin(QStringLiteral("zwizard-run"))).isExecutable())
            GTEST_SKIP() << "zwizard-run not built";
        if (UnderValgrind() && QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty())
            FAIL() << "ZORBELS_EXIT_VALGRIND=1 but valgrind is not installed";
        ASSERT_TRUE(Dir.isValid());
        Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        Env.insert(QStringLiteral("ZORBELS_REGISTRY_DIR"), Dir.filePath(QStringLiteral("registry")));
        Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir.filePath(QStringLiteral("config")));
        // The package's connection names the ODBC data source "shop": the
        // sample file through the SQLite ODBC driver, in ini files of our own.
        const QString Odbc = Dir.filePath(QStringLiteral("odbc"));
        ASSERT_TRUE(QDir().mkpath(Odbc));
        Env.insert(QStringLiteral("ODBCSYSINI"), Odbc);
        Env.insert(QStringLiteral("ODBCINI"), Odbc + QStringLiteral("/odbc.ini"));
    }

    // The sample shop database from the project's script.
    QString MakeShop() {
        const QString Db = Dir.filePath(QStringLiteral("shop.db"));
        QFile Script(QStringLiteral(ZTEST_SHOP_SQL));
        EXPECT_TRUE(Script.open(QIODevice::ReadOnly));
        sqlite3* H = nullptr;
        EXPECT_EQ(sqlite3_open(QFile::encodeName(Db).constData(), &H), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(H, Script.readAll().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(H);
        sqlite3_close(H);
        return Db;
    }

    // A script that walks ZWizard's pages as a user does: the database in the
    // open dialog, every table, the package file in the save dialog, the
    // library and the compiler in the dialogs that ask for them (the run's
    // registry names neither), the compile, Close.
    QString WriteWizardScript(const QString& Db, const QString& Dpk) {
        const QString Sdk = QDir(SdkBin(QString())).absoluteFilePath(QStringLiteral(".."));
        const QString Script = Dir.filePath(QStringLiteral("wizard.script"));
        QFile F(Script);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(QStringLiteral("click btnForward\n"
                               "set fileNameEdit %1\naccept dlgOpen\n"
                               "checkall lvTables\n"
                               "click btnForward\n"
                               "click btnForward\n"
                               "set fileNameEdit %2\naccept dlgSave\n"
                               "click btnForward\n"
                               "set fileNameEdit %3/lib/libzorbels5.so\naccept dlgOpenZorbelsDCP\n"
                               "set fileNameEdit %3/bin/dcc32\naccept dlgOpenDCC\n"
                               "click btnForward\n"
                               "click btnCloseApp\n")
                    .arg(Db, Dpk, QDir::cleanPath(Sdk))
                    .toUtf8());
        return Script;
    }

    void WriteOdbcSource(const QString& Db) {
        const QString Driver = QStringLiteral(ZTEST_SQLITE_ODBC_DRIVER);
        const QString Odbc = Dir.filePath(QStringLiteral("odbc"));
        QFile Inst(Odbc + QStringLiteral("/odbcinst.ini"));
        ASSERT_TRUE(Inst.open(QIODevice::WriteOnly));
        Inst.write(QStringLiteral("[SQLite3]\nDriver=%1\n").arg(Driver).toUtf8());
        QFile Ini(Odbc + QStringLiteral("/odbc.ini"));
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        Ini.write(QStringLiteral("[shop]\nDriver=SQLite3\nDatabase=%1\n").arg(Db).toUtf8());
    }

    QTemporaryDir Dir;
    QProcessEnvironment Env;
};

TEST_F(ProgramExit, EveryProgramEndsCleanly) {
    const QString Db = MakeShop();
    WriteOdbcSource(Db);
    const QString Dpk = Dir.filePath(QStringLiteral("model/shop.dpk"));
    const QString Package = Dir.filePath(QStringLiteral("model/shop.so"));
    const QString Shots = Dir.filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(Shots));
    QProcessEnvironment ShotEnv = Env;
    ShotEnv.insert(QStringLiteral("SCOUTDECK_SCREENSHOT_DIR"), Shots);
    // The ODBC driver manager unloads the driver at exit: the allocations it
    // keeps for the process then come from no known module, which no leak
    // suppression can name. The address checks stay on.
    if (ShotEnv.contains(QStringLiteral("ASAN_OPTIONS")))
        ShotEnv.insert(QStringLiteral("ASAN_OPTIONS"),
                       ShotEnv.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));

    const QString WizardPackage = Dir.filePath(QStringLiteral("wizard/shop.so"));
    QProcessEnvironment WizardEnv = Env;
    WizardEnv.insert(QStringLiteral("ZWIZARD_SCRIPT"),
                     WriteWizardScript(Db, Dir.filePath(QStringLiteral("wizard/shop.dpk"))));
    ASSERT_TRUE(QDir().mkpath(Dir.filePath(QStringLiteral("wizard"))));

    const QString Packages = qEnvironmentVariable("ZORBELS_TEST_PACKAGES");
    const QString Server = QStringLiteral(ZTEST_SHOP_AX);
    const std::vector<TProgram> Programs = {
        {QStringLiteral("zwizard-run over the sample shop"), SdkBin(QStringLiteral("zwizard-run")),
         {Db, Dpk, QStringLiteral("--sdk"), QDir(SdkBin(QString())).absoluteFilePath(QStringLiteral(".."))}, Env,
         false},
        {QStringLiteral("ZWizard played page by page by a script"), SdkBin(QStringLiteral("ZWizard")), {}, WizardEnv,
         false},
        {QStringLiteral("Scoutdeck, screenshots with a data window, over ODBC"), SdkBin(QStringLiteral("Scoutdeck")),
         {Package}, ShotEnv},
        {QStringLiteral("zregsvr registering a server"), SdkBin(QStringLiteral("zregsvr")), {Server}, Env},
        {QStringLiteral("zregsvr unregistering it"), SdkBin(QStringLiteral("zregsvr")), {QStringLiteral("-u"), Server},
         Env},
        {QStringLiteral("zorbels-demo"), QStringLiteral(ZTEST_ZORBELS_DEMO), {}, Env},
        {QStringLiteral("a host reading and saving one object over SQLite"), Packages + QStringLiteral("/zmodelhost"),
         {Package, Db, QStringLiteral("TCustomers"), QStringLiteral("1"), QStringLiteral("CompanyName")}, Env},
    };
    for (const TProgram& P : Programs) {
        const TOutcome R = Check(P);
        if (P.Path.endsWith(QLatin1String("zwizard-run"))) {
            ASSERT_TRUE(QFileInfo::exists(Package)) << "no package built: " << R.Output.toStdString();
        } else if (P.Path.endsWith(QLatin1String("ZWizard"))) {
            EXPECT_TRUE(QFileInfo::exists(WizardPackage)) << "no package built: " << R.ErrorOutput.toStdString();
        } else if (P.Path.endsWith(QLatin1String("Scoutdeck"))) {
            EXPECT_TRUE(QFileInfo::exists(Shots + QStringLiteral("/frmDataExplorer.png"))) << "no data window";
        } else if (P.Path.endsWith(QLatin1String("zmodelhost"))) {
            EXPECT_FALSE(R.Output.trimmed().isEmpty()) << "no value read";
        }
    }
}

#ifdef ZTEST_BENCH_DBSQLITE
TEST_F(ProgramExit, TheDatabaseBenchmarkEndsCleanly) {
    const TOutcome R = Check({QStringLiteral("bench_DBSQLite --quick"), QStringLiteral(ZTEST_BENCH_DBSQLITE),
                              {QStringLiteral("--quick")}, Env});
    EXPECT_TRUE(R.Output.contains(QLatin1String("checksum"))) << R.Output.toStdString();
}
#endif

#ifdef ZTEST_BENCH_DBPOSTGRESQL
// It starts and stops a PostgreSQL server of its own.
TEST_F(ProgramExit, ThePostgreSQLBenchmarkEndsCleanly) {
    const TOutcome R = Check({QStringLiteral("bench_DBPostgreSQL --quick"), QStringLiteral(ZTEST_BENCH_DBPOSTGRESQL),
                              {QStringLiteral("--quick")}, Env});
    EXPECT_TRUE(R.Output.contains(QLatin1String("checksum"))) << R.Output.toStdString();
}
#endif

}  // namespace
