// The COM wizard as a user runs it, in the real programs: the scripted
// Wizard builds the demo's sample shop (samples/shop.sql in a SQLite file,
// the ODBC data source "shop" in private ini files); the Scoutdeck program,
// a child process driven by a script it plays, opens the COM wizard on
// that package, goes through its pages with every class checked, lets it
// write the IDL, the type library and the C++ server, build and register
// it; a third process (zcomclient) then makes objects by program id and
// reads a customer's name and an order's lines through the server.
// Pictures of the pages go to <build>/tests/screenshots.
#include "AutoObj.h"
#include "OdbcFixture.h"
#include "Registry.h"
#include "TestSupport.h"
#include "Zorbels3_TLB.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace ztest;

constexpr int WizardTimeoutMs = 240 * 1000;
constexpr int ExplorerTimeoutMs = 600 * 1000;
constexpr int ClientTimeoutMs = 60 * 1000;

QString PackagesDir() { return qEnvironmentVariable("ZORBELS_TEST_PACKAGES"); }
QString SdkDir() { return QDir(PackagesDir()).absoluteFilePath(QStringLiteral("../../sdk")); }

struct TRun {
    int Exit = -1;
    QString Out, Err;
};

// Runs Program to its end (the environment is this process's).
TRun RunProgram(const QString& Program, const QStringList& Args, int TimeoutMs, const QString& StdIn = QString(),
         const QProcessEnvironment& Env = QProcessEnvironment::systemEnvironment()) {
    QProcess P;
    P.setProcessEnvironment(Env);
    if (!StdIn.isEmpty())
        P.setStandardInputFile(StdIn);
    P.start(Program, Args);
    TRun R;
    if (!P.waitForFinished(TimeoutMs)) {
        P.kill();
        P.waitForFinished();
        R.Err = QStringLiteral("<timeout> ");
    }
    if (P.exitStatus() == QProcess::NormalExit)
        R.Exit = P.exitCode();
    R.Out = QString::fromUtf8(P.readAllStandardOutput()).trimmed();
    R.Err += QString::fromUtf8(P.readAllStandardError());
    return R;
}

QStringList Sorted(QStringList L) {
    L.sort();
    return L;
}

class ComWizardSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Work.isValid());
        for (const char* Tool : {"zwizard-run", "Scoutdeck", "midl", "tlibimp", "dcc32", "zregsvr"})
            if (!QFileInfo(SdkDir() + QStringLiteral("/bin/") + QLatin1String(Tool)).isExecutable())
                GTEST_SKIP() << Tool << " not built";
        // A registry of the test's own, for this process and its children.
        qputenv("ZORBELS_REGISTRY_DIR", QFile::encodeName(Work.filePath(QStringLiteral("registry"))));
        Folder = Work.filePath(QStringLiteral("my dir"));
        ASSERT_TRUE(QDir().mkpath(Folder));
        Db = Work.filePath(QStringLiteral("shop.db"));
        const TRun Sql = RunProgram(QStringLiteral("sqlite3"), {Db}, 30000, QStringLiteral(ZTEST_SHOP_SQL));
        ASSERT_EQ(Sql.Exit, 0) << Sql.Err.toStdString();
        ASSERT_TRUE(QDir().mkpath(Work.filePath(QStringLiteral("odbc"))));
        if (!SetUpSqliteOdbc(Work.filePath(QStringLiteral("odbc")), {{QStringLiteral("shop"), Db}}))
            GTEST_SKIP() << "the SQLite ODBC driver is missing";
    }
    void TearDown() override { qunsetenv("ZORBELS_REGISTRY_DIR"); }

    // What an installation of the SDK leaves in the registry: the kernel's
    // folder and type library, and the compiler's root.
    static void Install() {
        TRegistry LM(TRegistryRoot::LocalMachine);
        ASSERT_TRUE(LM.OpenKey(QStringLiteral("\\SOFTWARE\\Zorbels\\3.0"), true));
        LM.WriteString(QStringLiteral("Path"), SdkDir() + QLatin1Char('/'));
        LM.CloseKey();
        ASSERT_TRUE(LM.OpenKey(QStringLiteral("\\SOFTWARE\\Borland\\Delphi\\5.0"), true));
        LM.WriteString(QStringLiteral("RootDir"), SdkDir());
        LM.CloseKey();
        TRegistry CR(TRegistryRoot::ClassesRoot);
        ASSERT_TRUE(CR.OpenKey(QStringLiteral("\\TypeLib\\") + GuidToString(LIBID_zorbels3) +
                                   QStringLiteral("\\3.0\\0\\win32"),
                               true));
        CR.WriteString(QStringLiteral("@Default"), SdkDir() + QStringLiteral("/lib/zorbels3.tlb"));
    }
    QString Sqlite(const QString& Query) const {
        return RunProgram(QStringLiteral("sqlite3"), {Db, Query}, 30000).Out;
    }
    // The client program's output and exit status.
    static QString Client(const QStringList& Args) {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
#if defined(__SANITIZE_ADDRESS__)
        // As in the built server's test: the leak checker stops the client
        // while it scans the storage of the libraries unloaded at exit.
        Env.insert(QStringLiteral("ASAN_OPTIONS"),
                   Env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
#endif
        const TRun R = RunProgram(PackagesDir() + QStringLiteral("/zcomclient"), Args, ClientTimeoutMs, QString(), Env);
        return R.Out + QStringLiteral(" exit ") + QString::number(R.Exit);
    }

    QTemporaryDir Work;
    QString Folder, Db;
};

TEST_F(ComWizardSession, ScoutdeckBuildsAndRegistersTheServerThatAnotherProcessUses) {
    const QString Shop = Folder + QStringLiteral("/shop.so");
    const TRun Wizard = RunProgram(SdkDir() + QStringLiteral("/bin/zwizard-run"),
                            {Db, Folder + QStringLiteral("/shop.dpk"), QStringLiteral("--sdk"), SdkDir()}, WizardTimeoutMs);
    ASSERT_EQ(Wizard.Exit, 0) << Wizard.Out.toStdString() << Wizard.Err.toStdString();
    ASSERT_TRUE(QFileInfo::exists(Shop));
    Install();

    // The pages, as a user goes through them.
    const QString Shots = QDir(PackagesDir()).absoluteFilePath(QStringLiteral("../screenshots"));
    ASSERT_TRUE(QDir().mkpath(Shots));
    const auto Shot = [&](const char* Name) {
        return QStringLiteral("shot frmCOMWizard ") + Shots + QStringLiteral("/comwizard-") + QLatin1String(Name) +
               QStringLiteral(".png");
    };
    const QStringList Script = {QStringLiteral("trigger actViewCOMWizard"),
                                Shot("1-introduction"),
                                QStringLiteral("click btnForward"),
                                QStringLiteral("checkall lvClasses"),
                                Shot("2-classes"),
                                QStringLiteral("click btnForward"),
                                QStringLiteral("wait txtGenerateOutput --end--"),
                                Shot("3-generate"),
                                QStringLiteral("click btnForward"),
                                Shot("4-register"),
                                QStringLiteral("click btnRegister"),
                                QStringLiteral("wait sbMain Library registered."),
                                Shot("5-registered"),
                                QStringLiteral("click btnCloseApp"),
                                QStringLiteral("quit")};
    const QString ScriptFile = Work.filePath(QStringLiteral("comwizard.script"));
    {
        QFile F(ScriptFile);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Script.join(QLatin1Char('\n')).toUtf8());
    }
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("SCOUTDECK_SCRIPT"), ScriptFile);
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const TRun Explorer = RunProgram(SdkDir() + QStringLiteral("/bin/Scoutdeck"), {Shop}, ExplorerTimeoutMs, QString(), Env);
    ASSERT_EQ(Explorer.Exit, 0) << Explorer.Err.toStdString();

    // The files it wrote and built, and its registration.
    for (const char* File : {"shop_ax.idl", "shop_ax.tlb", "shop_ax_TLB.h", "shop_ax.dpr", "shop_ax.so",
                             "Customers_Impl.cpp", "Orders_Impl.cpp", "OrderLines_Impl.cpp", "ZorbelSystem_Impl.cpp"})
        EXPECT_TRUE(QFileInfo::exists(Folder + QLatin1Char('/') + QLatin1String(File))) << File;
    QString Clsid, Server;
    ASSERT_EQ(ComRegistryRead(QStringLiteral("shop_ax.Customers\\CLSID"), QString(), Clsid), S_OK);
    ASSERT_EQ(ComRegistryRead(QStringLiteral("CLSID\\") + Clsid + QStringLiteral("\\InprocServer32"), QString(), Server),
              S_OK);
    EXPECT_EQ(Server, Folder + QStringLiteral("/shop_ax.so"));
    for (const char* Name : {"1-introduction", "2-classes", "3-generate", "4-register", "5-registered"})
        EXPECT_GT(QFileInfo(Shots + QStringLiteral("/comwizard-") + QLatin1String(Name) + QStringLiteral(".png")).size(),
                  0)
            << Name;

    // Another process, through the registered server: a customer's name,
    // an order's lines.
    const QString Name = Sqlite(QStringLiteral("SELECT CompanyName FROM Customers WHERE CustomerID = 7"));
    ASSERT_FALSE(Name.isEmpty());
    EXPECT_EQ(Client({QStringLiteral("shop_ax.Customers"), QStringLiteral("int:7"), QStringLiteral("CompanyName")}).toStdString(),
              (Name + QStringLiteral(" exit 0")).toStdString());
    const QStringList Lines =
        Sqlite(QStringLiteral("SELECT LineNo || ' ' || Quantity FROM OrderLines WHERE OrderID = 3")).split(QLatin1Char('\n'));
    ASSERT_GE(Lines.size(), 1);
    const QString Got = Client({QStringLiteral("shop_ax.Orders"), QStringLiteral("int:3"), QStringLiteral("OrderLinesses"),
                                QStringLiteral("LineNo"), QStringLiteral("Quantity")});
    ASSERT_TRUE(Got.endsWith(QStringLiteral(" exit 0"))) << Got.toStdString();
    EXPECT_EQ(Sorted(Got.chopped(7).split(QLatin1Char('\n'))), Sorted(Lines));
}

}  // namespace
