// Tests of the Scoutdeck program itself: the screenshot run on the test
// model package.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(Scoutdeck, ScreenshotRunWritesTheWindowsAndExits) {
    const QDir Packages(qEnvironmentVariable("ZORBELS_TEST_PACKAGES"));
    const QString Program = Packages.absoluteFilePath(QStringLiteral("../../sdk/bin/Scoutdeck"));
    ASSERT_TRUE(QFileInfo(Program).isExecutable()) << Program.toStdString();
    // The pictures stay for a person to look at (build/tests/screenshots).
    const QString Shots = qEnvironmentVariable("ZORBELS_SCREENSHOTS", QDir::temp().filePath(QStringLiteral("zorbels-shots")))
                          + QStringLiteral("/explorer");
    QDir(Shots).removeRecursively();
    QTemporaryDir Registry;
    QProcess P;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("SCOUTDECK_SCREENSHOT_DIR"), Shots);
    Env.insert(QStringLiteral("ZORBELS_REGISTRY_DIR"), Registry.path());
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    P.setProcessEnvironment(Env);
    P.start(Program, {Packages.filePath(QStringLiteral("testshop.so"))});
    ASSERT_TRUE(P.waitForFinished(60000));
    EXPECT_EQ(P.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(P.exitCode(), 0) << P.readAllStandardError().toStdString();
    // Every window as it first opens, at its minimum size and maximised.
    for (const char* Name : {"frmMain", "frmClassExplorer", "frmHierarchyExplorer", "frmDebugExplorer", "frmDataExplorer",
                             "frmCOMWizard"})
        for (const char* Suffix : {"", "-min", "-max"}) {
            const QString File = QLatin1String(Name) + QLatin1String(Suffix) + QStringLiteral(".png");
            const QFileInfo Shot(QDir(Shots).filePath(File));
            EXPECT_TRUE(Shot.exists()) << File.toStdString();
            EXPECT_GT(Shot.size(), 0) << File.toStdString();
        }
    EXPECT_TRUE(QFileInfo::exists(QDir(Shots).filePath(QStringLiteral("frmSplash.png"))));
    // The debug explorer opens wide enough to read its lines.
    EXPECT_GE(QImage(QDir(Shots).filePath(QStringLiteral("frmDebugExplorer.png"))).width(), 400);
    EXPECT_TRUE(QFileInfo::exists(Registry.path() + QStringLiteral("/HKEY_CURRENT_USER.ini")));
}

}  // namespace
