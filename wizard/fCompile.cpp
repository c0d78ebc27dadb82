// fCompile.cpp - the Wizard's Steps 6 to 8: finding the compiler dcc32 and
// the kernel library, compiling the saved package, the readme, and starting
// the Explorer on the built package (members of TfrmMain, see fMain.h).
#include "fMain.h"

#include "ConnectionText.h"
#include "ConsoleRunner.h"
#include "MemoLines.h"
#include "Registry.h"
#include "WizardDialogs.h"
#include "Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QSaveFile>

// Tried first by FindCompiler and FindLibrary; a nonempty cache skips the registry lookup. Each
// Find call stores its final answer here, even when it is empty or names a missing file.
QString CompilerPathCache;
QString LibraryPathCache;

namespace {

// Limit for every RunCommand call; SetCompileTimeout changes it.
int GCompileTimeoutMs = RunCommandDefaultTimeoutMs;
// When set through SetReadmeClock, supplies the readme's timestamp instead of the current time.
std::function<QDateTime()> GReadmeClock;

constexpr char RS_CompilerNotFound[] =
    "The compiler dcc32 was not found. Select the location of the compiler dcc32 to be able to compile your "
    "Zorbels® package.";
constexpr char RS_LibraryNotFound[] =
    "The Zorbels® library was not found. Select the location of the Zorbels® compiler library libzorbels5.so "
    "to be able to compile your Zorbels® package.";
constexpr char RS_CompileErrors[] =
    "One or more errors were encountered while compiling your library. Review the output of the compiler above "
    "to analyse the cause.";
constexpr char RS_ScoutdeckNotStarted[] = "Scoutdeck could not be started: %1";

// The file named by a registry value under Key of the local machine,
// followed by Tail; empty when the key or the file does not exist.
QString RegistryFile(const QString& Key, const QString& Value, const QString& Tail) {
    // Reads under the local machine root; OpenKey with false does not create a missing key.
    TRegistry Reg(TRegistryRoot::LocalMachine);
    if (!Reg.OpenKey(Key, false))
        return QString();
    const QString Base = Reg.ReadString(Value);
    if (Base.isEmpty())
        return QString();
    // Tail is appended as it is, with no separator added: RootDir "/opt/d5" and "/bin/dcc32" give
    // "/opt/d5/bin/dcc32".
    const QString File = Base + Tail;
    return QFileInfo(File).isFile() ? File : QString();
}

// Sibling of the package file, made absolute, with everything after the last dot replaced by
// Suffix: "/w/model.dpk" with "_base.h" gives "/w/model_base.h".
QString FileExt(const QString& PackageFile, const QString& Suffix) {
    const QFileInfo FI(PackageFile);
    return FI.absolutePath() + QLatin1Char('/') + FI.completeBaseName() + Suffix;
}

// An empty path is rejected before QFileInfo sees it.
bool IsFile(const QString& Path) { return !Path.isEmpty() && QFileInfo(Path).isFile(); }

// Asks for a file with a dialog named Name; empty when cancelled.
QString AskFile(QWidget* Parent, const char* Name, const QString& Title, const QStringList& Filters,
                const QString& FileName) {
    // A Qt-built dialog, found through its object name, gives an ExecFile implementation such as a
    // script real widgets to fill in and accept.
    QFileDialog Dialog(Parent, Title);
    Dialog.setObjectName(QString::fromLatin1(Name));
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    Dialog.setFileMode(QFileDialog::ExistingFile);
    Dialog.setAcceptMode(QFileDialog::AcceptOpen);
    Dialog.setNameFilters(Filters);
    Dialog.selectFile(FileName);
    // Both a cancelled dialog and an accepted dialog with no selection give an empty answer.
    if (!WizardDialogs().ExecFile(Dialog) || Dialog.selectedFiles().isEmpty())
        return QString();
    return Dialog.selectedFiles().constFirst();
}

}  // namespace

void SetCompileTimeout(int Milliseconds) { GCompileTimeoutMs = Milliseconds; }
void SetReadmeClock(std::function<QDateTime()> Clock) { GReadmeClock = std::move(Clock); }

// Candidates in order: the cache, then the Delphi 5.0 registry root, then 4.0. For example, with
// the cache empty, no 5.0 key and 4.0 RootDir "/opt/d4", the answer is "/opt/d4/bin/dcc32" when
// that file exists.
QString TfrmMain::FindCompiler(bool Ask) {
    QString Answer = CompilerPathCache;
    if (Answer.isEmpty()) {
        Answer = RegistryFile(QStringLiteral("SOFTWARE\\Borland\\Delphi\\5.0"), QStringLiteral("RootDir"),
                              QStringLiteral("/bin/dcc32"));
        if (Answer.isEmpty())
            Answer = RegistryFile(QStringLiteral("SOFTWARE\\Borland\\Delphi\\4.0"), QStringLiteral("RootDir"),
                                  QStringLiteral("/bin/dcc32"));
    }
    // With Ask false the answer is the path found, possibly empty or missing, and no dialog
    // appears. A cancelled file dialog keeps the unusable answer.
    if (!IsFile(Answer) && Ask) {
        MessageDlg(this, QString::fromUtf8(RS_CompilerNotFound), TMsgDlgType::mtWarning, mbOK);
        const QString Chosen = AskFile(this, "dlgOpenDCC", QStringLiteral("Locate the compiler dcc32"),
                                       {QStringLiteral("Compiler (dcc32)"), QStringLiteral("All files (*)")},
                                       QStringLiteral("dcc32"));
        if (!Chosen.isEmpty())
            Answer = Chosen;
    }
    // An empty answer makes the next call retry the registry; a nonempty missing one goes straight
    // to the check and the dialog.
    CompilerPathCache = Answer;
    return Answer;
}

// Same scheme as FindCompiler, with a single registry location and no fallback.
QString TfrmMain::FindLibrary(bool Ask) {
    QString Answer = LibraryPathCache;
    if (Answer.isEmpty())
        Answer = RegistryFile(QStringLiteral("\\SOFTWARE\\Zorbels\\3.0"), QStringLiteral("Path"),
                              QStringLiteral("lib/libzorbels5.so"));
    if (!IsFile(Answer) && Ask) {
        MessageDlg(this, QString::fromUtf8(RS_LibraryNotFound), TMsgDlgType::mtWarning, mbOK);
        const QString Chosen =
            AskFile(this, "dlgOpenZorbelsDCP", QStringLiteral("Locate the Zorbels® library files"),
                    {QStringLiteral("Zorbels® library (libzorbels*.so)"), QStringLiteral("All libraries (*.so)")},
                    QStringLiteral("libzorbels5.so"));
        if (!Chosen.isEmpty())
            Answer = Chosen;
    }
    LibraryPathCache = Answer;
    return Answer;
}

// Acts only on the compiler options page; Forward needs the library, compiler and package fields
// to name existing files.
void TfrmMain::txtCompilerOptionsChange() {
    if (FPageIndex != pgCompilerOptions)
        return;
    btnForward->setEnabled(IsFile(txtZorbelsDCP->text()) && IsFile(txtCompiler->text()) &&
                           IsFile(txtPackageFile->text()));
}

void TfrmMain::btnOpenDCCClick() {
    const QString F = AskFile(this, "dlgOpenDCC", QStringLiteral("Locate the compiler dcc32"),
                              {QStringLiteral("Compiler (dcc32)"), QStringLiteral("All files (*)")},
                              QStringLiteral("dcc32"));
    if (!F.isEmpty())
        txtCompiler->setText(F);
}

void TfrmMain::btnOpenZorbelsDCPClick() {
    const QString F =
        AskFile(this, "dlgOpenZorbelsDCP", QStringLiteral("Locate the Zorbels® library files"),
                {QStringLiteral("Zorbels® library (libzorbels*.so)"), QStringLiteral("All libraries (*.so)")},
                QStringLiteral("libzorbels5.so"));
    if (!F.isEmpty())
        txtZorbelsDCP->setText(F);
}

// Answers the exit code, or -1 when the command did not finish. Each progress callback appends a
// dot to the last log line (the "Running" line), and that line is deleted once the command ends.
int TfrmMain::RunCommand(const QString& Program, const QStringList& Arguments, const QString& WorkingFolder,
                         bool AddOutput, TStrings* Target) {
    Log(QStringLiteral("Running"));
    FRunning = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard resets FRunning and the cursor even when RunConsoleCommand throws.
    const auto Restore = qScopeGuard([this] {
        FRunning = false;
        QApplication::restoreOverrideCursor();
    });
    // Taken once, so the progress callback keeps using the log target that was in force when the
    // command started.
    TStrings* Progress = FLogTarget;
    const TConsoleRun Run = RunConsoleCommand(Program, Arguments, WorkingFolder, GCompileTimeoutMs, [Progress] {
        const int Last = Progress->Count() - 1;
        if (Last >= 0)
            Progress->Put(Last, Progress->Get(Last) + QLatin1Char('.'));
    });
    // The progress line goes before any output is added, so the output follows the earlier log
    // lines directly.
    if (Progress->Count() > 0)
        Progress->Delete(Progress->Count() - 1);
    // Output is copied only when the command finished; AddOutput false clears Target first, while
    // CompilePackage appends to its own log.
    if (Target && Run.Finished) {
        if (!AddOutput)
            Target->Clear();
        for (const QString& Line : Run.Output)
            Target->Add(Line);
    }
    return Run.Finished ? Run.ExitCode : -1;
}

bool TfrmMain::CompilePackage(const QString& PackageFile) {
    if (!IsFile(PackageFile))
        return false;
    // The fields of Step 6 name the library and the compiler (a file chosen
    // there is the one used).
    const QString Library = txtZorbelsDCP->text();
    const QString Compiler = txtCompiler->text();
    if (!IsFile(Library) || !IsFile(Compiler))
        return false;
    const QFileInfo Pkg(PackageFile);
    const QString LibraryFolder = QFileInfo(Library).absolutePath();
    const QString CompilerFolder = QFileInfo(Compiler).absolutePath() + QLatin1Char('/');
    // Example: package "/w/model.dpk", library "/z/lib/libzorbels5.so" and compiler "/d/bin/dcc32"
    // give "/w/model.dpk -B -Q -U/z/lib;/d/bin/../lib".
    const QStringList Arguments = {Pkg.absoluteFilePath(), QStringLiteral("-B"), QStringLiteral("-Q"),
                                   QStringLiteral("-U") + LibraryFolder + QLatin1Char(';') + CompilerFolder +
                                       QStringLiteral("../lib")};
    Log(QString());
    Log(QStringLiteral("Running compiler dcc32 to compile the library"));
    LogSeparator();
    // The count before the run, so only lines this compile adds are searched for "fatal:".
    const int Before = FLogTarget->Count();
    // The compiler runs in the package's own folder.
    const int ExitCode = RunCommand(Compiler, Arguments, Pkg.absolutePath(), true, FLogTarget);
    bool Fatal = false;
    // The scan stops at the first line containing "fatal:" in any case.
    for (int I = Before; I < FLogTarget->Count() && !Fatal; ++I)
        Fatal = FLogTarget->Get(I).contains(QLatin1String("fatal:"), Qt::CaseInsensitive);
    if (Fatal)
        Log(QString::fromUtf8(RS_CompileErrors));
    // A run that did not finish answers -1, so it fails here as well.
    return ExitCode == 0 && !Fatal;
}

void TfrmMain::EnterCompiling() {
    lblCompilerError->hide();
    lblCompilerSuccess->hide();
    btnForward->setEnabled(false);
    // The compiler's output lands in FCompilerLines, which WriteReadme copies into the readme
    // later.
    SetLogTarget(FCompilerLines);
    LogClear();
    const QString PackageFile = txtPackageFile->text();
    bool OK = CompilePackage(PackageFile);
    // A built package is part of success: NAME.so where the option file puts it
    // (the package's folder as the Wizard writes it).
    OK = OK && IsFile(FileExt(PackageFile, QStringLiteral(".so")));
    lblCompilerError->setVisible(!OK);
    lblCompilerSuccess->setVisible(OK);
    if (!OK)
        return;
    // WriteReadme throws EOSError when the file cannot be saved; Forward then stays disabled and
    // the page does not change.
    WriteReadme();
    btnForward->setEnabled(true);
    GoToPage(pgFinished);
}

// Builds the summary in FInfoLines, then saves txtInfoSuccess's plain text as NAME_readme.txt next
// to the package.
void TfrmMain::WriteReadme() {
    const QString Pkg = QFileInfo(txtPackageFile->text()).absoluteFilePath();
    SetLogTarget(FInfoLines);
    LogClear();
    const QDateTime When = GReadmeClock ? GReadmeClock() : QDateTime::currentDateTime();
    Log(QStringLiteral("Zorbels® Wizard"));
    LogSeparator();
    // The readme is a file: a typed password pair does not go into it.
    Log(QStringLiteral("Database = [%1]").arg(StripConnectionPasswords(txtDatabase->text())));
    // English month names whatever the system locale; "hh" without AM/PM gives a 24-hour clock.
    Log(QStringLiteral("Date, time = [%1]").arg(QLocale(QLocale::English).toString(When, QStringLiteral("d MMMM yyyy, hh:mm"))));
    Log(QStringLiteral("\nDatabase analysis results"));
    LogSeparator();
    LogStrings(FAnalysisLines);
    Log(QStringLiteral("\nPackage Compiler result"));
    LogSeparator();
    LogStrings(FCompilerLines);
    Log(QStringLiteral("\nSummary"));
    LogSeparator();
    Log(QStringLiteral("Your Zorbels® Class Model has been generated. The Wizard created a number of sourcefiles that "
                       "together define your class model in C++. These sourcefiles are the following:"));
    const QString BaseText = QStringLiteral("  defines TBaseZorbel, the baseclass of all zorbel's in your model, and "
                                            "specifies the database alias.");
    const QString ClassesText = QStringLiteral("  defines your Zorbels® classes.");
    // Each entry is the full path of a sibling file followed by its description.
    Log(FileExt(Pkg, QStringLiteral(".dpk")) +
        QStringLiteral("  package source file; open this file in Delphi to modify your class model library."));
    Log(FileExt(Pkg, QStringLiteral(".res")) + QStringLiteral("  package resourcefile; contains resources for the package."));
    Log(FileExt(Pkg, QStringLiteral(".dof")) +
        QStringLiteral("  package option file; specifies options for the compiler for this package."));
    Log(FileExt(Pkg, QStringLiteral("_base.h")) + BaseText);
    Log(FileExt(Pkg, QStringLiteral("_base.cpp")) + BaseText);
    Log(FileExt(Pkg, QStringLiteral("_classes.h")) + ClassesText);
    Log(FileExt(Pkg, QStringLiteral("_classes.cpp")) + ClassesText);
    Log(QStringLiteral("\nAfter these files were generated, the Wizard started the compiler dcc32 to compile your "
                       "class model into a package library. This resulted in successfully compiling your class model "
                       "and with that, the compiler dcc32 generated the following files:"));
    Log(FileExt(Pkg, QStringLiteral(".so")) +
        QStringLiteral("  your runtime Zorbels® Class Model Library, loaded by Scoutdeck and by the programs that use "
                       "your classes."));
    Log(QStringLiteral("\nSpecifying the Database alias"));
    LogSeparator();
    // The alias is the saved package's name: the base unit sets the connection to it.
    const QString Name = QFileInfo(Pkg).completeBaseName();
    Log(QStringLiteral("In generating the sourcefiles for your class mode, the Wizard assumed that your computer has "
                       "the [%1] ODBC or BDE alias present. If not, you should either create this alias, or modify "
                       "the alias in your [%2] file.")
            .arg(Name, Name + QStringLiteral("_base.cpp")));
    Log(QStringLiteral("\nUsing your package"));
    LogSeparator();
    Log(QStringLiteral("Programs use your class model by including [%1] and linking your package file [%2].")
            .arg(FileExt(Pkg, QStringLiteral("_classes.h")), FileExt(Pkg, QStringLiteral(".so"))));
    Log(QStringLiteral("--end--"));
    // QSaveFile replaces the target only on commit, so a failed or short write leaves any earlier
    // readme in place; every failure throws EOSError naming the file.
    QSaveFile F(FileExt(Pkg, QStringLiteral("_readme.txt")));
    const QByteArray Bytes = txtInfoSuccess->toPlainText().toUtf8();
    if (!F.open(QIODevice::WriteOnly) || F.write(Bytes) != Bytes.size() || !F.commit())
        throw EOSError(QStringLiteral("Cannot write %1").arg(F.fileName()));
}

void TfrmMain::btnStartScoutdeckClick() {
    // Scoutdeck is expected beside the Wizard's executable and is given the built .so as its
    // argument.
    const QString Explorer = QCoreApplication::applicationDirPath() + QStringLiteral("/Scoutdeck");
    const QString Package = FileExt(txtPackageFile->text(), QStringLiteral(".so"));
    // Detached, with its standard channels on the null device: the Explorer
    // outlives the Wizard and whatever pipe the Wizard's own output goes to.
    QProcess Start;
    Start.setProgram(Explorer);
    Start.setArguments({Package});
    Start.setStandardInputFile(QProcess::nullDevice());
    Start.setStandardOutputFile(QProcess::nullDevice());
    Start.setStandardErrorFile(QProcess::nullDevice());
    // On failure the user is warned and the Wizard stays open; on success the Wizard closes.
    if (!Start.startDetached()) {
        MessageDlg(this, QString::fromUtf8(RS_ScoutdeckNotStarted).arg(Explorer), TMsgDlgType::mtWarning, mbOK);
        return;
    }
    btnCloseAppClick();
}
