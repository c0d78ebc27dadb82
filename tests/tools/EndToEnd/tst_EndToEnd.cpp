// The whole chain: the scripted Wizard run (zwizard-run) opens a database,
// generates and saves the model, builds it with dcc32 and starts the
// Explorer on it; then the built package is loaded here with the package
// loader and its registered classes and connection are checked.
#include "PackageLoader.h"
#include "TestSupport.h"
#include "Z_Database.h"
#include "Z_DsgnIntf.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// The longest a whole Wizard run (analysis, generation, two compiles) may take.
constexpr int RunTimeoutMs = 240 * 1000;
// The longest wait for the Explorer's screenshot once the Wizard run has ended.
constexpr int ExplorerTimeoutMs = 60 * 1000;

// The SDK folder lies two levels above the package folder named by ZORBELS_TEST_PACKAGES.
QString SdkDir() { return QDir(qEnvironmentVariable("ZORBELS_TEST_PACKAGES")).absoluteFilePath(QStringLiteral("../../sdk")); }

struct TRun {
    // Stays -1 when the run timed out or ended by a signal.
    int ExitCode = -1;
    QString Output;
};

TRun RunWizard(const QString& Database, const QString& Dpk, const QString& Shots) {
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the Wizard and the Explorer run without a display.
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Env.insert(QStringLiteral("SCOUTDECK_SCREENSHOT_DIR"), Shots);
    // Registry settings go into the test's own folder, so each run starts with no stored choices.
    Env.insert(QStringLiteral("ZORBELS_REGISTRY_DIR"), Shots + QStringLiteral("/registry"));
    // The ODBC manager's ini files in the test's folder: asked for its data
    // sources, it would otherwise make one in the home folder.
    const QString Odbc = Shots + QStringLiteral("/odbc");
    QDir().mkpath(Odbc);
    Env.insert(QStringLiteral("ODBCSYSINI"), Odbc);
    Env.insert(QStringLiteral("ODBCINI"), Odbc + QStringLiteral("/odbc.ini"));
    P.setProcessEnvironment(Env);
    P.start(SdkDir() + QStringLiteral("/bin/zwizard-run"),
            {Database, Dpk, QStringLiteral("--sdk"), SdkDir(), QStringLiteral("--start-explorer")});
    TRun R;
    // A run that times out is killed and waited for; its output is still read, with stderr merged
    // into stdout, so a failing assertion can show it.
    if (!P.waitForFinished(RunTimeoutMs)) {
        P.kill();
        P.waitForFinished();
    } else if (P.exitStatus() == QProcess::NormalExit) {
        R.ExitCode = P.exitCode();
    }
    R.Output = QString::fromUtf8(P.readAll());
    return R;
}

// Polls every 100 ms for up to ExplorerTimeoutMs, then always waits 200 ms more before answering
// whether the file exists.
bool WaitForFile(const QString& Path) {
    QElapsedTimer T;
    T.start();
    while (!QFileInfo::exists(Path) && T.elapsed() < ExplorerTimeoutMs) QThread::msleep(100);
    QThread::msleep(200);  // the Explorer writes its pictures in a row, then exits
    return QFileInfo::exists(Path);
}

// The registered pairs of the loaded package as "TItem/TList".
QStringList RegisteredPairs() {
    QStringList R;
    // One entry per registered index; a class without a list class shows as "TItem/".
    for (int I = 0; I < ZGetRegisteredClassCount(); ++I) {
        const TZorbelListClass L = ZGetRegisteredZorbelListClass(I);
        R << QString(ZGetRegisteredZorbelClass(I)->ClassName()) + QLatin1Char('/') +
                 (L ? QString(L->ClassName()) : QString());
    }
    // Sorted so the comparison does not depend on the order of registration.
    R.sort();
    return R;
}

// Loads Package, checks pairs and connection, unloads and checks it left.
void CheckPackage(const QString& Package, const QStringList& Pairs, const QString& Connection) {
    QString Error;
    const TPackageHandle H = LoadPackage(Package, Error);
    // A failed load ends only CheckPackage; the calling test goes on.
    ASSERT_NE(H, nullptr) << Error.toStdString();
    EXPECT_EQ(RegisteredPairs(), Pairs);
    // The connection comes from the package's initialization; no user name is set.
    EXPECT_EQ(Z_DBConnection, Connection);
    EXPECT_EQ(Z_DBUsername, QString());
    UnloadPackage(H);
    EXPECT_EQ(ZGetRegisteredClassCount(), 0);
    // With RTLD_NOLOAD, dlopen answers a handle only if the library is still loaded, and that
    // handle's extra reference is released by dlclose.
    void* Still = dlopen(QFile::encodeName(Package).constData(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(Still, nullptr);
    if (Still) dlclose(Still);
    // The connection variable keeps its value after the package is unloaded.
    EXPECT_EQ(Z_DBConnection, Connection);
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // A tree without the scripted Wizard skips the whole suite.
        if (!QFileInfo(SdkDir() + QStringLiteral("/bin/zwizard-run")).isExecutable())
            GTEST_SKIP() << "zwizard-run not built";
        ASSERT_TRUE(Dir.isValid());
    }
    QTemporaryDir Dir;
};

TEST_F(EndToEnd, JetDatabaseAllTables) {
    // The fixture is copied into the temporary folder, so the run never changes the shared file.
    const QString Fixture = QDir(qEnvironmentVariable("ZORBELS_TEST_DATA")).filePath(QStringLiteral("nwind.mdb"));
    if (!QFileInfo::exists(Fixture)) GTEST_SKIP() << "no nwind.mdb";
    const QString Db = Dir.filePath(QStringLiteral("nwind.mdb"));
    ASSERT_TRUE(QFile::copy(Fixture, Db));
    const QString Shots = Dir.filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(Shots));
    // The package folder's name has a space in it, which the run, the compile and the checks below
    // must handle.
    const QString Dpk = Dir.filePath(QStringLiteral("my dir/nwind.dpk"));
    const TRun R = RunWizard(Db, Dpk, Shots);
    ASSERT_EQ(R.ExitCode, 0) << R.Output.toStdString();
    EXPECT_TRUE(R.Output.contains(QStringLiteral("Finished: the Explorer was started"))) << R.Output.toStdString();
    const QString So = Dir.filePath(QStringLiteral("my dir/nwind.so"));
    // The seven source files, the readme and the package.
    for (const char* S : {".dpk", ".dof", ".res", "_base.h", "_base.cpp", "_classes.h", "_classes.cpp", "_readme.txt", ".so"})
        EXPECT_TRUE(QFileInfo::exists(Dir.filePath(QStringLiteral("my dir/nwind") + QLatin1String(S)))) << S;
    EXPECT_TRUE(WaitForFile(Shots + QStringLiteral("/frmClassExplorer.png"))) << "the Explorer wrote no screenshot";

    // Exported: the two entry points and the members of the model's own
    // classes (a server library links against them); nothing of Qt or the
    // kernel.
    QProcess Nm;
    // nm -D --defined-only -C lists the library's defined dynamic symbols, demangled, one per line
    // as address, type and name.
    Nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral("-C"), So});
    // When nm cannot be started or does not finish, the export checks are skipped and only the
    // package checks below run.
    if (Nm.waitForFinished()) {
        static const QRegularExpression Member(
            QStringLiteral("^(?:typeinfo for |typeinfo name for |vtable for )?(T[A-Za-z0-9_]*)(?:::|$)"));
        QStringList Entries, Classes;
        for (const QString& L : QString::fromUtf8(Nm.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // Absolute symbols (type A) are skipped.
            if (L.section(QLatin1Char(' '), 1, 1) == QLatin1String("A")) continue;
            const QString Name = L.section(QLatin1Char(' '), 2);
            const auto M = Member.match(Name);
            // Names starting with ZorbelsPackage are entry points; each other name must belong to
            // a class, which is listed once; anything else fails the test.
            if (Name.startsWith(QLatin1String("ZorbelsPackage")))
                Entries << Name;
            else if (M.hasMatch() && !Classes.contains(M.captured(1)))
                Classes << M.captured(1);
            else if (!M.hasMatch())
                ADD_FAILURE() << "exported: " << Name.toStdString();
        }
        Entries.sort();
        Classes.sort();
        EXPECT_EQ(Entries, QStringList({QStringLiteral("ZorbelsPackageFinalize"), QStringLiteral("ZorbelsPackageInitialize")}));
        for (const QString& C : Classes)
            EXPECT_TRUE(C.startsWith(QLatin1String("TCategories")) || C.startsWith(QLatin1String("TCustomers")) ||
                        C.startsWith(QLatin1String("TEmployees")) || C.startsWith(QLatin1String("TOrder")) ||
                        C.startsWith(QLatin1String("TProducts")) || C.startsWith(QLatin1String("TShippers")) ||
                        C.startsWith(QLatin1String("TSuppliers")) || C.startsWith(QLatin1String("TUms_tze")) || C.startsWith(QLatin1String("TBase")))
                << C.toStdString();
    }
    // Expected pairs as the Wizard names them for the sample's tables.
    CheckPackage(So,
                 {"TCategories/TCategoriesses", "TCustomers/TCustomersses", "TEmployees/TEmployeesses",
                  "TOrder_Details/TOrder_Detailsses", "TOrders/TOrdersses", "TProducts/TProductsses",
                  "TShippers/TShippersses", "TSuppliers/TSuppliersses", "TUms_tze/TUms_tzes"},
                 QStringLiteral("nwind"));
}

TEST_F(EndToEnd, SqliteDatabaseWithForeignKey) {
    const QString Db = Dir.filePath(QStringLiteral("shop.db"));
    sqlite3* H = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(Db).constData(), &H), SQLITE_OK);
    // Orders.CustomerID references Customers, so the model gets a reference and a derived list.
    ASSERT_EQ(sqlite3_exec(H,
                           "CREATE TABLE Customers(CustomerID INTEGER PRIMARY KEY, Name VARCHAR(40));"
                           "CREATE TABLE Orders(OrderID INTEGER PRIMARY KEY, "
                           "CustomerID INTEGER REFERENCES Customers(CustomerID), Amount DOUBLE);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the Wizard runs, so the whole schema is on disk when it opens the file.
    sqlite3_close(H);
    const QString Shots = Dir.filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(Shots));
    const TRun R = RunWizard(Db, Dir.filePath(QStringLiteral("shop.dpk")), Shots);
    ASSERT_EQ(R.ExitCode, 0) << R.Output.toStdString();
    EXPECT_TRUE(WaitForFile(Shots + QStringLiteral("/frmClassExplorer.png")));
    // The reference and the derived list in the generated class unit.
    QFile Header(Dir.filePath(QStringLiteral("shop_classes.h")));
    ASSERT_TRUE(Header.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(Header.readAll());
    // The foreign key shows as a reference on the referencing class and as a list of referencing
    // objects on the referenced one.
    EXPECT_TRUE(Text.contains(QStringLiteral("TCustomers* GetCustomer()"))) << "no TOrders.Customer reference";
    EXPECT_TRUE(Text.contains(QStringLiteral("TOrdersses* GetOrdersses()"))) << "no TCustomers.Ordersses list";
    CheckPackage(Dir.filePath(QStringLiteral("shop.so")), {"TCustomers/TCustomersses", "TOrders/TOrdersses"},
                 QStringLiteral("shop"));
}

}  // namespace
