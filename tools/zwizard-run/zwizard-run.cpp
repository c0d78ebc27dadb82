// zwizard-run - walks the Wizard's pages on a database without a person:
// the real window (offscreen when no display), with its dialogs answered by
// a script. Used by the demo and the end-to-end tests.
//
//   zwizard-run <database> <package.dpk> [--sdk <dir>] [--start-explorer]
//
// Step 1 opens <database> (a Jet or SQLite file) and checks every listed
// table; Steps 2 to 5 analyse, generate and save the package as
// <package.dpk>; Step 6 takes the compiler and the library from the
// registry stand-in: with --sdk a private registry folder is made whose
// "RootDir" and "Path" name <dir> (the SDK layout bin/, lib/, include/);
// Step 7 compiles; on the Finished page --start-explorer presses "Start
// &Explorer" (Scoutdeck beside this program). Message boxes get their first
// button; every one is printed. Each stage prints one line; the exit code
// is 0 only when the Finished page was reached (and the Explorer started).
#include "Application.h"
#include "Registry.h"
#include "WizardDialogs.h"
#include "WizardUnits.h"
#include "fMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <memory>

namespace {

void Say(const QString& Line) {
    std::printf("%s\n", qPrintable(Line));
    std::fflush(stdout);
}

class TScriptedDialogs : public TWizardDialogs {
public:
    QString Database, Package;
    int Exec(QMessageBox& B) override {
        Say(QStringLiteral("  message: %1").arg(B.text()));
        return B.buttons().isEmpty() ? QMessageBox::Ok : B.standardButton(B.buttons().first());
    }
    bool ExecFile(QFileDialog& D) override {
        const QString Name = D.objectName();
        const QString F = Name == QLatin1String("dlgOpen") ? Database : Name == QLatin1String("dlgSave") ? Package : QString();
        if (F.isEmpty()) return false;
        D.setDirectory(QFileInfo(F).absolutePath());
        D.selectFile(QFileInfo(F).fileName());
        return true;
    }
    bool ChooseOdbcSource(QWidget*, QString&) override { return false; }
};

QByteArray GCallerRegistry;
bool GCallerHadRegistry = false;

void RestoreRegistry() {
    if (GCallerHadRegistry)
        qputenv("ZORBELS_REGISTRY_DIR", GCallerRegistry);
    else
        qunsetenv("ZORBELS_REGISTRY_DIR");
}

int Walk(TfrmMain& W, bool StartExplorer) {
    W.GoToPage(pgSelectDatabase);
    if (!W.DatabaseOpen()) {
        Say(QStringLiteral("Step 1: the database could not be opened"));
        return 2;
    }
    W.mnuTablesSelectAllClick();
    Say(QStringLiteral("Step 1: %1 tables listed").arg(W.lvTables->topLevelItemCount()));
    // Forward until the Finished page; each page either passes on or stops.
    for (int Guard = 0; Guard < 20 && W.PageIndex() < pgFinished; ++Guard) {
        const int Before = W.PageIndex();
        if (!W.btnForward->isEnabled()) break;
        W.btnForwardClick();
        if (W.PageIndex() == Before) break;
        if (W.PageIndex() >= pgManualRefs && Before < pgManualRefs)
            Say(QStringLiteral("Step 2: analysis done, %1 classes").arg(W.cmbItemClasses->count()));
        if (W.PageIndex() == pgShowUnit)
            Say(QStringLiteral("Step 5: package saved as %1").arg(W.txtPackageFile->text()));
        if (W.PageIndex() == pgCompilerOptions)
            Say(QStringLiteral("Step 6: compiler %1, library %2").arg(W.txtCompiler->text(), W.txtZorbelsDCP->text()));
    }
    if (W.PageIndex() != pgFinished) {
        Say(QStringLiteral("stopped on page %1").arg(W.PageIndex()));
        if (W.PageIndex() == pgCompiling) Say(W.txtCompilerOutput->toPlainText());
        return 3;
    }
    const QFileInfo Pkg(W.txtPackageFile->text());
    Say(QStringLiteral("Step 7: package built: %1/%2.so").arg(Pkg.absolutePath(), Pkg.completeBaseName()));
    if (StartExplorer) {
        // The Explorer keeps its settings where the caller's registry is, not in this run's.
        RestoreRegistry();
        W.btnStartScoutdeckClick();
        if (W.isVisible()) {
            Say(QStringLiteral("Finished: the Explorer could not be started"));
            return 4;
        }
        Say(QStringLiteral("Finished: the Explorer was started"));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    QStringList Args = App.arguments().mid(1);
    bool StartExplorer = false;
    QString Sdk;
    QStringList Files;
    for (int I = 0; I < Args.size(); ++I) {
        if (Args[I] == QLatin1String("--start-explorer")) StartExplorer = true;
        else if (Args[I] == QLatin1String("--sdk") && I + 1 < Args.size()) Sdk = Args[++I];
        else Files << Args[I];
    }
    if (Files.size() != 2) {
        std::fprintf(stderr, "usage: zwizard-run <database> <package.dpk> [--sdk <dir>] [--start-explorer]\n");
        return 1;
    }
    QTemporaryDir Registry;
    if (!Sdk.isEmpty()) {
        // A registry of this run's own naming the SDK for the compiler and library look-ups.
        GCallerHadRegistry = qEnvironmentVariableIsSet("ZORBELS_REGISTRY_DIR");
        GCallerRegistry = qgetenv("ZORBELS_REGISTRY_DIR");
        qputenv("ZORBELS_REGISTRY_DIR", Registry.path().toLocal8Bit());
        const QString Root = QFileInfo(Sdk).absoluteFilePath();
        TRegistry Reg(TRegistryRoot::LocalMachine);
        Reg.OpenKey(QStringLiteral("SOFTWARE\\Borland\\Delphi\\5.0"), true);
        Reg.WriteString(QStringLiteral("RootDir"), Root);
        Reg.OpenKey(QStringLiteral("\\SOFTWARE\\Zorbels\\3.0"), true);
        Reg.WriteString(QStringLiteral("Path"), Root + QLatin1Char('/'));
        Reg.CloseKey();
    }
    QDir().mkpath(QFileInfo(Files[1]).absolutePath());
    WizardUnits_Initialize();
    TScriptedDialogs Dialogs;
    Dialogs.Database = QFileInfo(Files[0]).absoluteFilePath();
    Dialogs.Package = QFileInfo(Files[1]).absoluteFilePath();
    InstallWizardDialogs(&Dialogs);
    int Result = 1;
    {
        TfrmMain W;
        if (W.GetDBEngine()) {
            W.show();
            GuardedCall([&] { Result = Walk(W, StartExplorer); });
        }
    }
    InstallWizardDialogs(nullptr);
    ApplicationShutdown();
    WizardUnits_Finalize();
    return Result;
}
