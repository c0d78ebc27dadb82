// Tests of the Scoutdeck program itself: the screenshot run on the test
// model package.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(Scoutdeck, ScreenshotRunWritesTheWindowsAndExits) {
    const QDir Packages(qEnvironmentVariable("ZORBELS_TEST_PACKAGES"));
    const QString Program = Packages.absoluteFilePath(QStringLiteral("../../explorer/Scoutdeck"));
    ASSERT_TRUE(QFileInfo(Program).isExecutable()) << Program.toStdString();
    QTemporaryDir Shots, Registry;
    QProcess P;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("SCOUTDECK_SCREENSHOT_DIR"), Shots.path());
    Env.insert(QStringLiteral("ZORBELS_REGISTRY_DIR"), Registry.path());
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    P.setProcessEnvironment(Env);
    P.start(Program, {Packages.filePath(QStringLiteral("testshop.so"))});
    ASSERT_TRUE(P.waitForFinished(60000));
    EXPECT_EQ(P.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(P.exitCode(), 0) << P.readAllStandardError().toStdString();
    for (const char* Name : {"frmMain.png", "frmClassExplorer.png", "frmSplash.png"}) {
        const QFileInfo Shot(QDir(Shots.path()).filePath(QLatin1String(Name)));
        EXPECT_TRUE(Shot.exists()) << Name;
        EXPECT_GT(Shot.size(), 0) << Name;
    }
    EXPECT_TRUE(QFileInfo::exists(Registry.path() + QStringLiteral("/HKEY_CURRENT_USER.ini")));
}

}  // namespace
