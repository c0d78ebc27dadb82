// Steps 6 to 8: the compiler and library look-ups through the registry
// stand-in, Step 6's Forward rule, the compile's command and log, what
// counts as failure, the bounded wait, the readme and the Finished page.
// The compiler is a small shell script of the test's making.
#include "WizardFixture.h"

#include "ConnectionPasswordCases.h"
#include "ConsoleRunner.h"
#include "Registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Runs the wizard's compile steps against a registry folder under Tmp and a shell-script compiler.
// SetUp points ZORBELS_REGISTRY_DIR there and empties both path caches before the base SetUp
// builds the window, then lays out an SDK tree and a package inside a folder whose name holds a
// space. UseSdk writes the script and the two registry values the look-ups read. Compile fills the
// package field, jumps to Step 6 and clicks Forward, so each test sets its compiler body first.
// The script records its working folder and arguments in call.txt, which tests read back.
class CompileStepTest : public WizardTest {
protected:
    // Sdk is the root that UseSdk registers for both the compiler and the library path; Pkg is the
    // package handed to the compiler, placed in "my dir" so the space in the folder name is
    // exercised.
    QString Sdk, Pkg;
    void SetUp() override {
        // The variable is set and the caches are cleared before the base SetUp, so the window it
        // builds reads only this test's empty registry and not a path remembered by an earlier
        // test.
        Reg = Tmp.filePath(QStringLiteral("registry"));
        qputenv("ZORBELS_REGISTRY_DIR", Reg.toLocal8Bit());
        CompilerPathCache.clear();
        LibraryPathCache.clear();
        WizardTest::SetUp();
        Sdk = Tmp.filePath(QStringLiteral("sdk"));
        QDir().mkpath(Sdk + QStringLiteral("/bin"));
        QDir().mkpath(Sdk + QStringLiteral("/lib"));
        // Gives the registered library path a file to find; an empty file is enough for these
        // tests.
        Touch(Sdk + QStringLiteral("/lib/libzorbels5.so"));
        QDir().mkpath(Tmp.filePath(QStringLiteral("my dir")));
        Pkg = Tmp.filePath(QStringLiteral("my dir/nwind.dpk"));
        Touch(Pkg);
        // The fixed clock makes the readme's date line known in advance: it reads 5 March 2001,
        // 09:07.
        SetReadmeClock([] { return QDateTime(QDate(2001, 3, 5), QTime(9, 7)); });
    }
    void TearDown() override {
        // ANeverEndingCompilerIsKilledAtTheBound lowers the bound to one second, so it is put back
        // to the default here; the readme clock is cleared likewise.
        SetCompileTimeout(RunCommandDefaultTimeoutMs);
        SetReadmeClock({});
        WizardTest::TearDown();
        // The variable is dropped only after the base teardown has run.
        qunsetenv("ZORBELS_REGISTRY_DIR");
    }
    QString Reg;

    // Creates or truncates Path and writes Text; ASSERT_TRUE inside a void helper returns only
    // from the helper, so a failed open marks the test failed while the caller goes on.
    static void Touch(const QString& Path, const QByteArray& Text = {}) {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Text);
    }
    // Writes one string value under Key below the local-machine root, creating the key if needed
    // (the true argument to OpenKey); a key that cannot be opened fails the test and nothing is
    // written.
    static void SetValue(const QString& Key, const QString& Name, const QString& Value) {
        TRegistry R(TRegistryRoot::LocalMachine);
        ASSERT_TRUE(R.OpenKey(Key, true));
        R.WriteString(Name, Value);
        R.CloseKey();
    }
    // A compiler at <Root>/bin/dcc32 running Body (sh); it records its
    // arguments and working folder in <Root>/call.txt.
    static QString MakeCompiler(const QString& Root, const QByteArray& Body) {
        QDir().mkpath(Root + QStringLiteral("/bin"));
        const QString Path = Root + QStringLiteral("/bin/dcc32");
        // pwd truncates call.txt, so it holds only the latest run; each argument is then appended
        // on its own line, and Body runs last, so its exit code becomes the script's.
        Touch(Path, "#!/bin/sh\npwd > '" + Root.toUtf8() + "/call.txt'\nfor a in \"$@\"; do echo \"$a\" >> '" +
                        Root.toUtf8() + "/call.txt'; done\n" + Body + "\n");
        // Owner read, write and execute; without the execute bit the script could not be started
        // as a program.
        QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return Path;
    }
    void UseSdk(const QByteArray& Body) {
        MakeCompiler(Sdk, Body);
        SetValue(QStringLiteral("SOFTWARE\\Borland\\Delphi\\5.0"), QStringLiteral("RootDir"), Sdk);
        // The library Path is written with a trailing slash, which
        // FindCompilerPrefersFiveAndCachesItsAnswer shows FindLibrary needs in order to name a
        // library.
        SetValue(QStringLiteral("\\SOFTWARE\\Zorbels\\3.0"), QStringLiteral("Path"), Sdk + QLatin1Char('/'));
    }
    // Steps 6 and 7 on the package file Pkg.
    void Compile() {
        W->txtPackageFile->setText(Pkg);
        W->GoToPage(pgCompilerOptions);
        // The assertion stops the test when the three file fields are not all valid, before
        // btnForwardClick starts the compiler; the click returns only once the compile has ended,
        // which is why tests check the page right after.
        ASSERT_TRUE(W->btnForward->isEnabled());
        W->btnForwardClick();
    }
    QString Readme() const {
        // An absent readme reads as an empty string, which the failure test compares against.
        QFile F(Tmp.filePath(QStringLiteral("my dir/nwind_readme.txt")));
        return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
    }
};

// Prints one line, creates an empty nwind.so in the working folder (the package's folder, per
// call.txt) and exits 0; the failure cases show that exit 0 without that file still counts as
// failure.
const QByteArray BuildOk = "echo compiled; : > nwind.so; exit 0";

TEST_F(CompileStepTest, FindCompilerPrefersFiveAndCachesItsAnswer) {
    const QString Four = Tmp.filePath(QStringLiteral("d4")), Five = Tmp.filePath(QStringLiteral("d5"));
    SetValue(QStringLiteral("SOFTWARE\\Borland\\Delphi\\4.0"), QStringLiteral("RootDir"), Four);
    SetValue(QStringLiteral("SOFTWARE\\Borland\\Delphi\\5.0"), QStringLiteral("RootDir"), Five);
    MakeCompiler(Four, "exit 0");
    // Only the 4.0 root has a compiler on disk, so the look-up settles on it even though 5.0 is
    // registered.
    EXPECT_EQ(W->FindCompiler(false), Four + QStringLiteral("/bin/dcc32"));
    // Clearing the cache makes the next call search again instead of returning the 4.0 answer.
    CompilerPathCache.clear();
    MakeCompiler(Five, "exit 0");
    EXPECT_EQ(W->FindCompiler(false), Five + QStringLiteral("/bin/dcc32"));
    // The remembered answer stands after its file has gone; an asking call asks.
    QFile::remove(Five + QStringLiteral("/bin/dcc32"));
    EXPECT_EQ(W->FindCompiler(false), Five + QStringLiteral("/bin/dcc32"));
    EXPECT_TRUE(Script.Boxes.empty());
    // With true the remembered path is not trusted: the absent file yields one message box and one
    // file dialog titled for locating the compiler.
    W->FindCompiler(true);
    ASSERT_EQ(Script.Boxes.size(), 1u);
    EXPECT_TRUE(Script.Boxes[0].Text.startsWith(QStringLiteral("The compiler dcc32 was not found.")));
    EXPECT_EQ(Script.FileTitles, QStringList{QStringLiteral("Locate the compiler dcc32")});
    // A "Path" without its trailing "/" names no library.
    SetValue(QStringLiteral("\\SOFTWARE\\Zorbels\\3.0"), QStringLiteral("Path"), Sdk);
    EXPECT_EQ(W->FindLibrary(false), QString());
}

TEST_F(CompileStepTest, ForwardOnStepSixNeedsAllThreeFiles) {
    UseSdk(BuildOk);
    W->txtPackageFile->setText(Pkg);
    // Only the package field is set, yet Forward is enabled, so entering Step 6 fills the library
    // and compiler fields from the values UseSdk wrote.
    W->GoToPage(pgCompilerOptions);
    EXPECT_TRUE(W->btnForward->isEnabled());
    // Each field in turn gets a suffix naming no file, which must turn Forward off, and its old
    // text must turn it on again with no other call.
    for (QLineEdit* E : {W->txtPackageFile, W->txtZorbelsDCP, W->txtCompiler}) {
        const QString Keep = E->text();
        E->setText(Keep + QStringLiteral(".gone"));
        EXPECT_FALSE(W->btnForward->isEnabled()) << E->objectName().toStdString();
        E->setText(Keep);
        EXPECT_TRUE(W->btnForward->isEnabled());
    }
}

TEST_F(CompileStepTest, CommandLogReadmeAndFinishedPage) {
    // The 0.35 s sleep keeps the compiler running long enough for the 20 ms sampler to catch
    // several progress lines.
    UseSdk("sleep 0.35; " + BuildOk);
    W->txtDatabase->setText(QStringLiteral("/data/nwind.mdb"));
    // A package name unlike the package file, so the readme checks below can tell which of the two
    // they follow.
    W->txtPackageName->setText(QStringLiteral("other"));
    // The progress line while the compiler runs.
    const auto Settings = [this] {
        // Each file in the registry folder as name=content, taken before and after the run.
        QStringList L;
        for (const QFileInfo& F : QDir(Reg).entryInfoList(QDir::Files)) {
            QFile File(F.filePath());
            L << F.fileName() + QLatin1Char('=') +
                     (File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString());
        }
        return L;
    };
    const QStringList SettingsBefore = Settings();
    // A non-empty snapshot shows the values UseSdk wrote landed as files in Reg, so the later
    // equality compares something real.
    ASSERT_FALSE(SettingsBefore.isEmpty());
    QString Progress;  // the longest progress line seen
    QTimer Sampler;
    QObject::connect(&Sampler, &QTimer::timeout, [&] {
        // Only the pane's last line is tested: it must be Running followed by dots alone, and the
        // longest such line is kept.
        const QString Last = W->txtCompilerOutput->toPlainText().section(QLatin1Char('\n'), -1);
        static const QRegularExpression Line(QStringLiteral("^Running\\.*$"));
        if (Line.match(Last).hasMatch() && Last.size() > Progress.size()) Progress = Last;
    });
    Sampler.start(20);
    Compile();
    Sampler.stop();
    QFile Call(Sdk + QStringLiteral("/call.txt"));
    ASSERT_TRUE(Call.open(QIODevice::ReadOnly));
    // call.txt must hold the package's folder as working folder, then the package path, -B, -Q,
    // and one -U path joining Sdk/lib and Sdk/bin/../lib with a semicolon; "my dir" staying on one
    // line shows the path passed as a single argument.
    EXPECT_EQ(QString::fromUtf8(Call.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              QStringList({Tmp.filePath(QStringLiteral("my dir")), Pkg, QStringLiteral("-B"), QStringLiteral("-Q"),
                           QStringLiteral("-U") + Sdk + QStringLiteral("/lib;") + Sdk + QStringLiteral("/bin/../lib")}));
    EXPECT_TRUE(Progress.startsWith(QStringLiteral("Running..."))) << Progress.toStdString();
    // (An empty pane shows the leading empty line as nothing.)
    EXPECT_EQ(W->txtCompilerOutput->toPlainText(),
              QStringLiteral("Running compiler dcc32 to compile the library\n------------------------\ncompiled"));
    EXPECT_EQ(W->PageIndex(), pgFinished);
    EXPECT_EQ(Settings(), SettingsBefore);  // the Wizard only reads its settings
    EXPECT_TRUE(W->btnBack->isHidden());
    EXPECT_TRUE(W->btnForward->isHidden());
    // On the Finished page Back and Forward are hidden and the start button takes Enter.
    EXPECT_TRUE(W->btnStartScoutdeck->isDefault());
    const QStringList R = Readme().split(QLatin1Char('\n'));
    ASSERT_GE(R.size(), 4);
    EXPECT_EQ(R.mid(0, 4), QStringList({QStringLiteral("Zorbels® Wizard"), QStringLiteral("------------------------"),
                                         QStringLiteral("Database = [/data/nwind.mdb]"),
                                         QStringLiteral("Date, time = [5 March 2001, 09:07]")}));
    // Splitting on newline leaves --end-- as the final piece, so the readme ends without a
    // trailing newline.
    EXPECT_EQ(R.last(), QStringLiteral("--end--"));
    // The alias and base file come from the saved package, not from the name field.
    EXPECT_TRUE(Readme().contains(QStringLiteral("has the [nwind] ODBC or BDE alias present")));
    EXPECT_TRUE(Readme().contains(QStringLiteral("your [nwind_base.cpp] file")));
}

// Every form of the password table as the database text: none of the
// files the Wizard writes for a package (the package's .dpk, .dof and .res,
// the base unit, the readme) holds a piece of the password.
TEST_F(CompileStepTest, NoPasswordFormReachesAWrittenFile) {
    W->txtPackageFile->setText(Pkg);
    for (const ztest::TPasswordCase& C : ztest::PasswordCases()) {
        const QString Text = ztest::PasswordCaseText(C);
        W->txtDatabase->setText(Text);
        // The writers are called directly with the case's text, so no compile runs; every case
        // rewrites the same files in "my dir".
        WritePackageFiles(Pkg, Text, QStringLiteral("TADOZorbel"), true);
        WriteBaseUnit(Pkg, QStringLiteral("TADOZorbel"));
        W->WriteReadme();
        QStringList Files;
        for (const QFileInfo& F : QDir(Tmp.filePath(QStringLiteral("my dir"))).entryInfoList(QDir::Files)) {
            QFile File(F.filePath());
            ASSERT_TRUE(File.open(QIODevice::ReadOnly));
            Files << F.fileName() + QStringLiteral(": ") + QString::fromUtf8(File.readAll());
        }
        // At least six files must be present, so writers that produced nothing cannot pass the
        // password check below.
        EXPECT_GE(Files.size(), 6) << C.Name;
        // Joining the offending texts into one string prints any hit in full in the failure
        // message.
        EXPECT_EQ(ztest::TextsShowingPassword(Files, C).join(u'\n').toStdString(), "") << C.Name;
    }
}

TEST_F(CompileStepTest, FailuresShowTheErrorLabelAndWriteNoReadme) {
    // ErrorLine says whether the pane must carry the errors sentence: the two runs printing a
    // fatal line get it although they exit 0 and write nwind.so, while a nonzero exit or an absent
    // nwind.so fails without it.
    const struct {
        const char* Body;
        bool ErrorLine;
    } Cases[] = {
        {"echo 'x.cpp: fatal: no such file'; : > nwind.so; exit 0", true},
        {"echo 'dcc32 Fatal: broken'; : > nwind.so; exit 0", true},
        {"echo 'x.cpp:1: error: nope'; exit 1", false},
        {"echo 'all fine'; exit 0", false},  // no package written
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Body);
        // The previous case's nwind.so and cached compiler path are removed first, so neither can
        // decide this case's outcome.
        QFile::remove(Tmp.filePath(QStringLiteral("my dir/nwind.so")));
        CompilerPathCache.clear();
        UseSdk(C.Body);
        W->GoToPage(pgIntroduction);
        Compile();
        // A failed compile stays on the compiling page with the error label shown and writes no
        // readme.
        EXPECT_EQ(W->PageIndex(), pgCompiling);
        EXPECT_TRUE(W->lblCompilerError->isVisible());
        EXPECT_FALSE(W->lblCompilerSuccess->isVisible());
        EXPECT_TRUE(W->lblCompilerError->text().startsWith(QStringLiteral("The compiler could not compile your package.")));
        EXPECT_EQ(Readme(), QString());
        EXPECT_EQ(W->txtCompilerOutput->toPlainText().contains(QStringLiteral(
                      "One or more errors were encountered while compiling your library. Review the output of the "
                      "compiler above to analyse the cause.")),
                  C.ErrorLine);
    }
    // Back, a fix, Forward: the pane holds only the new run, which succeeds.
    W->btnBackClick();
    // The cache is cleared again so the look-up reads the registry anew before the new script
    // runs.
    CompilerPathCache.clear();
    UseSdk(BuildOk);
    W->GoToPage(pgIntroduction);
    Compile();
    EXPECT_EQ(W->PageIndex(), pgFinished);
    // The pane no longer holds the last failed case's output, so it is emptied for each run.
    EXPECT_FALSE(W->txtCompilerOutput->toPlainText().contains(QStringLiteral("all fine")));
}

TEST_F(CompileStepTest, ANeverEndingCompilerIsKilledAtTheBound) {
    UseSdk("sleep 30");
    // A one-second bound against a 30-second sleep; the test allows ten seconds for the kill and
    // the return.
    SetCompileTimeout(1000);
    bool BackIgnored = false, CloseIgnored = false;
    // 300 ms into the run, while the compile is waiting, Back and both close paths are tried; the
    // page must not change and the window must stay visible.
    QTimer::singleShot(300, [&] {
        W->btnBackClick();
        BackIgnored = W->PageIndex() == pgCompiling;
        W->btnCloseAppClick();
        W->close();
        CloseIgnored = W->isVisible();
    });
    QElapsedTimer T;
    T.start();
    Compile();
    EXPECT_LT(T.elapsed(), 10000);
    EXPECT_TRUE(BackIgnored);
    EXPECT_TRUE(CloseIgnored);
    EXPECT_EQ(W->PageIndex(), pgCompiling);
    EXPECT_TRUE(W->lblCompilerError->isVisible());
}

TEST_F(CompileStepTest, NoExplorerBesideTheWizardWarnsAndStaysOpen) {
    UseSdk(BuildOk);
    Compile();
    ASSERT_EQ(W->PageIndex(), pgFinished);
    // The skip comes after the compile, so the Finished page is checked even when an Explorer
    // program sits beside the test binary.
    if (QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/Scoutdeck")))
        GTEST_SKIP() << "an Explorer lies beside the test";
    // With nothing to start, a box opening with the could-not-be-started text appears and the
    // window stays open.
    W->btnStartScoutdeckClick();
    ASSERT_FALSE(Script.Boxes.empty());
    EXPECT_TRUE(Script.Boxes.back().Text.startsWith(QStringLiteral("Scoutdeck could not be started: ")));
    EXPECT_TRUE(W->isVisible());
}

}  // namespace
