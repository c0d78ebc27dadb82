// The browsing session on the demo's sample shop, built as scripts/demo.sh
// builds it: samples/shop.sql into a SQLite file, the scripted Wizard run
// (generate, compile, start the Explorer for its screenshots), the file as
// the ODBC data source "shop" in private ini files. Then the package is
// browsed here in real windows: counts against the database, navigation,
// a list row's detail rows, Inspect, an edit that a second connection
// reads, and the hierarchy of every model class.
#include "../ExplorerFixture.h"

#include "DataSetGrid.h"
#include "DataSetNavigator.h"
#include "OdbcFixture.h"
#include "Z_DBPackage.h"
#include "Z_DataSet.h"
#include "Z_DsgnIntf.h"
#include "ZConnection.h"
#include "fDataExplorer.h"
#include "fHierarchyExplorer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QToolButton>
#include <sqlite3.h>

namespace {

using namespace ztest;

constexpr int WizardTimeoutMs = 240 * 1000;
constexpr int ScreenshotTimeoutMs = 60 * 1000;

QString SdkDir() { return QDir(PackagesDir()).absoluteFilePath(QStringLiteral("../../sdk")); }

class BrowsingSession : public ExplorerFixture {
protected:
    void SetUp() override {
        ExplorerFixture::SetUp();
        if (!QFileInfo(SdkDir() + QStringLiteral("/bin/zwizard-run")).isExecutable()) GTEST_SKIP() << "zwizard-run not built";
        ASSERT_TRUE(Dir.isValid());
        Db = Dir.filePath(QStringLiteral("shop.db"));
        QFile Sql(QStringLiteral(ZTEST_SHOP_SQL));
        ASSERT_TRUE(Sql.open(QIODevice::ReadOnly)) << ZTEST_SHOP_SQL;
        ASSERT_EQ(Exec(Sql.readAll()), QString());
        // The data source "shop" the package's name resolves to.
        const QString Odbc = Dir.filePath(QStringLiteral("odbc"));
        QDir().mkpath(Odbc);
        if (!SetUpSqliteOdbc(Odbc, {{QStringLiteral("shop"), Db}})) GTEST_SKIP() << "the SQLite ODBC driver is missing";
    }

    // Runs SQL on a connection of the test's own; "" or the error.
    QString Exec(const QByteArray& SQL) const {
        sqlite3* H = nullptr;
        if (sqlite3_open(QFile::encodeName(Db).constData(), &H) != SQLITE_OK) return QStringLiteral("cannot open");
        char* Error = nullptr;
        const QString R = sqlite3_exec(H, SQL.constData(), nullptr, nullptr, &Error) == SQLITE_OK
                              ? QString()
                              : QString::fromUtf8(Error ? Error : "error");
        sqlite3_free(Error);
        sqlite3_close(H);
        return R;
    }
    // The first value of a query, read on a connection of the test's own.
    QString Read(const QString& SQL) const {
        QCoreApplication::processEvents();
        sqlite3* H = nullptr;
        sqlite3_open(QFile::encodeName(Db).constData(), &H);
        sqlite3_stmt* S = nullptr;
        QString R = QStringLiteral("<none>");
        if (sqlite3_prepare_v2(H, SQL.toUtf8().constData(), -1, &S, nullptr) == SQLITE_OK && sqlite3_step(S) == SQLITE_ROW)
            R = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(S, 0)));
        sqlite3_finalize(S);
        sqlite3_close(H);
        return R;
    }
    int Count(const QString& SQL) const { return Read(SQL).toInt(); }

    static int RowOf(const TfrmDataExplorer* W, const QString& Name) {
        for (int I = 0; I < W->ItemData->rowCount(); ++I)
            if (W->ItemData->item(I, 0)->text() == Name) return I;
        return -1;
    }
    static QString Value(const TfrmDataExplorer* W, const QString& Name) {
        const int R = RowOf(W, Name);
        return R < 0 ? QStringLiteral("<no row>") : W->ItemData->item(R, 1)->text();
    }
    QStringList Errors() const {
        QStringList R;
        for (const auto& M : Dlg.Messages)
            if (M.Type == TMsgDlgType::mtError) R << M.Text;
        return R;
    }

    QTemporaryDir Dir;
    QString Db;
};

TEST_F(BrowsingSession, TheSampleShopBrowsesAndStores) {
    // The Wizard run, as the demo does it; the Explorer it starts writes
    // its screenshots, a data window among them.
    const QString Shots = Dir.filePath(QStringLiteral("shots"));
    QDir().mkpath(Shots);
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("SCOUTDECK_SCREENSHOT_DIR"), Shots);
    Env.insert(QStringLiteral("ZORBELS_REGISTRY_DIR"), Dir.filePath(QStringLiteral("registry")));
    P.setProcessEnvironment(Env);
    P.start(SdkDir() + QStringLiteral("/bin/zwizard-run"),
            {Db, Dir.filePath(QStringLiteral("model/shop.dpk")), QStringLiteral("--sdk"), SdkDir(),
             QStringLiteral("--start-explorer")});
    ASSERT_TRUE(P.waitForFinished(WizardTimeoutMs));
    ASSERT_EQ(P.exitCode(), 0) << P.readAll().toStdString();
    const QString Package = Dir.filePath(QStringLiteral("model/shop.so"));
    ASSERT_TRUE(QFileInfo::exists(Package));
    QElapsedTimer T;
    T.start();
    const QStringList Names{"frmDataExplorer.png", "frmHierarchyExplorer.png", "frmDebugExplorer.png", "frmSplash.png"};
    auto AllShot = [&] {
        for (const QString& N : Names)
            if (QFileInfo(QDir(Shots).filePath(N)).size() <= 0) return false;
        return true;
    };
    while (!AllShot() && T.elapsed() < ScreenshotTimeoutMs) QThread::msleep(100);
    for (const QString& N : Names) EXPECT_GT(QFileInfo(QDir(Shots).filePath(N)).size(), 0) << N.toStdString();

    Start();
    frmClassExplorer->OpenLibrary(Package);
    Idle();
    ASSERT_GT(ZGetRegisteredClassCount(), 0);

    // Customers: every row of the table, moved with the navigator.
    TfrmDataExplorer* Customers = frmMain->OpenDataExplorer(QStringLiteral("TCustomers"), true);
    ASSERT_NE(Customers, nullptr) << Errors().join(u'\n').toStdString();
    EXPECT_EQ(Customers->ZItemSet->RecordCount(), Count(QStringLiteral("SELECT COUNT(*) FROM Customers")));
    EXPECT_EQ(Customers->lblKey->text(), QStringLiteral("1"));
    QTest::mouseClick(Customers->Navigator->Button(nbNext), Qt::LeftButton);
    EXPECT_EQ(Customers->lblKey->text(), QStringLiteral("2"));
    EXPECT_EQ(Value(Customers, QStringLiteral("CompanyName")), Read(QStringLiteral("SELECT CompanyName FROM Customers WHERE CustomerID = 2")));

    // The orders row: that customer's orders.
    Customers->ItemData->setCurrentCell(RowOf(Customers, QStringLiteral("Ordersses[..]")), 1);
    EXPECT_EQ(Customers->pnlDetail->currentWidget(), Customers->pnlDetailList);
    Customers->DetailSource->SyncNow();
    EXPECT_EQ(Customers->DetailSource->rowCount(), Count(QStringLiteral("SELECT COUNT(*) FROM Orders WHERE CustomerID = 2")));
    EXPECT_GT(Customers->DetailSource->rowCount(), 0);

    // Inspect an order's customer: the customers window moves to it.
    TfrmDataExplorer* Orders = frmMain->OpenDataExplorer(QStringLiteral("TOrders"), true);
    ASSERT_NE(Orders, nullptr);
    Orders->ItemData->setCurrentCell(RowOf(Orders, QStringLiteral("Customer")), 1);
    QTest::mouseClick(Orders->btnInspect, Qt::LeftButton);
    EXPECT_EQ(Customers->lblKey->text(), Read(QStringLiteral("SELECT CustomerID FROM Orders WHERE OrderID = 1")));
    EXPECT_EQ(static_cast<QWidget*>(frmMain->MdiArea->activeSubWindow()), Customers->Frame);

    // An edited text value, after Down, reaches a second connection.
    const QString Key = Customers->lblKey->text();
    Customers->ItemData->setCurrentCell(RowOf(Customers, QStringLiteral("City")), 1);
    Customers->ItemData->setFocus();
    QTest::keyClicks(Customers->ItemData, QStringLiteral("L"));
    QLineEdit* Editor = Customers->ItemData->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(Editor, nullptr);
    Editor->setText(QStringLiteral("Leiden"));
    QTest::keyClick(Editor, Qt::Key_Down);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(u'\n').toStdString();
    EXPECT_EQ(Read(QStringLiteral("SELECT City FROM Customers WHERE CustomerID = %1").arg(Key)), QStringLiteral("Leiden"));
    EXPECT_EQ(Value(Customers, QStringLiteral("City")), QStringLiteral("Leiden"));

    // The hierarchy: each model class's chain reaches TObject.
    frmMain->actViewInheritanceExplorer->trigger();
    Idle();
    ASSERT_NE(frmHierarchyExplorer->Root, nullptr);
    EXPECT_EQ(frmHierarchyExplorer->Root->Name, QStringLiteral("TObject"));
    for (int I = 0; I < ZGetRegisteredClassCount(); ++I) {
        const QString Name = ZGetRegisteredZorbelClass(I)->ClassName();
        EXPECT_NE(frmHierarchyExplorer->FindHierarchyNode(Name), nullptr) << Name.toStdString();
    }
    frmMain->CloseDataWindows();
}

}  // namespace
