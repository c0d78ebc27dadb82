// fTypeLib.h - TfrmCOMWizard, the COM wizard: a modal four-page dialog that
// describes the selected classes of the loaded model package in IDL,
// compiles it into a type library (midl), and for an in-process ActiveX
// library imports it (tlibimp), writes the server's sources and compiles
// them (dcc32); its last page registers the built library (zregsvr).
//
// Page flow: 0 Introduction -> 1 Classes (filled when entered forward) ->
// 2 Generate (generates and builds on entry) -> 3 Register (no way back).
// Generation state: idle -> generating (Busy: Back, Forward, Close and the
// window's close are ignored, because Log runs pending events) -> idle.
// Every tool step succeeds only by its result: exit code 0, its file
// present and no output line containing " error "; a failed step logs its
// failure line and ends the generation with the silent abort ("--end--").
//
// Files, with L the package path without ".so": L_ax.idl, L_ax.tlb (midl),
// L_ax_TLB.h/.cpp (tlibimp), L_ax_bdefix.h/.cpp, L_ax.dpr, L_ax.dof,
// L_ax.res, L_ax.so (dcc32), the units <c>_Impl.h/.cpp and
// ZorbelSystem_Impl.h/.cpp in the package's folder. Text files are UTF-8
// with CR LF, written through QSaveFile.
#pragma once

#include "Classes.h"
#include "Z_DsgnIntf.h"

#include <QDialog>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QStatusBar;
class QWidget;
class THLXLabel;

// The folder the wizard finds its tools in (midl, zregsvr): the program's
// own folder unless set (tests point it at the SDK's bin folder).
QString ComWizardToolFolder();
void SetComWizardToolFolder(const QString& Folder);

// Page titles for the page indexes 0..3.
inline constexpr const char* PageTitles[] = {"Introducing the COM-Wizard",
                                             "Select the classes to implement in the Object Model Library",
                                             "Creating your library's sourcefiles",
                                             "Compiling your Object Model Library"};
inline constexpr int LAST_PAGE = 3;

// The result of one tool run.
struct TToolRun {
    bool Started = false;
    int ExitCode = -1;
};

class TfrmCOMWizard : public QDialog {
public:
    explicit TfrmCOMWizard(QWidget* Parent = nullptr);
    ~TfrmCOMWizard() override;

    // Controls (object names as the members).
    QWidget* pnlBanner;
    THLXLabel* lblPageName;
    QStackedWidget* pcWizard;
    QWidget *tshIntroduction, *tshClasses, *tshGenerate, *tshRegister;
    QLineEdit* LibraryFile;
    QRadioButton *typeCOM, *typeActiveX, *typeActiveXIn, *typeActiveXOut;
    QWidget* pnlActiveXOption;
    QListWidget* lvClasses;
    QPlainTextEdit* txtGenerateOutput;
    QLineEdit* OutputFolder;
    QPushButton* btnRegister;
    QPushButton *btnBack, *btnForward, *btnCloseApp;
    QStatusBar* sbMain;

    // State.
    TStrings* FLogTarget = nullptr;  // not owned
    int Page = 0;
    bool Filling = false;
    QUuid GuidBase;
    bool Busy = false;  // generating: user input is ignored

    // Virtual operations.
    // Runs Program with Args in WorkDir; with AddOutput the output's lines
    // are appended to Dest. Never throws for a tool that fails.
    virtual TToolRun RunInConsole(const QString& Program, const QStringList& Args, const QString& WorkDir,
                                  bool AddOutput, TStrings* Dest);
    virtual void AddValueProperty(QStringList& Idl, QStringList& ClassUnit, bool ReadOnly, int& DispId,
                                  const QString& TypeName, const QString& PropName, const QString& UnitName,
                                  const QString& ClassName, QStringList& Impl);
    virtual void GenerateClass(QStringList& Idl, QStringList* ClassUnit, QStringList* ListUnit,
                               const QString& ClassName, const QString& ProjectPath);
    // Writes the project, option, resource and unload files (server sources).
    virtual void WriteProjectFiles(const QString& ProjectPath, bool InProcess);
    virtual void GenerateSources(const QString& Library, const QString& Project);
    virtual void Log(const QString& Line);
    virtual void LogFmt(const QString& Fmt, const QStringList& Args);
    virtual void LogStrings(const QStringList* Lines);
    virtual void LogSeparator();
    virtual void LogClear();
    virtual void SetLogTarget(TStrings* Target);
    // Runs a new wizard modally and frees it afterwards.
    static void Execute();

    // Page flow.
    void GotoPage(int Index);
    bool CanLeavePage(int PageIndex) const;
    void PageEntered(int OldPage, int NewPage);
    // Silent abort when there is no log target.
    void CheckLogTarget() const;

    // Tool steps (each aborts silently after logging its failure).
    void ExtractTools();
    void DeleteTools();
    void CompileIdl(const QString& IdlPath);
    void ImportTypeLibrary(const QString& TlbPath);
    void CompileProject(const QString& ProjectPath);

    // Lookups.
    QString FindCompiler() const;
    QString FindLibrary(bool Ask);
    QString FindKernelTypeLibrary(bool Ask);
    int FirstFreeDispId();

    // Checks over the base path L (package path without extension).
    bool AnyProjectFileExists(const QString& Path) const;
    bool AllProjectFilesExist(const QString& Path) const;

    // IDL generation.
    void BuildIdl(QStringList& Idl, std::vector<QStringList>& Units, const QString& ProjectPath);
    void AddZorbelProperty(QStringList& Idl, QStringList& ClassUnit, bool ReadOnly, int& DispId,
                           const QString& TypeName, const QString& PropName, const QString& UnitName,
                           const QString& ClassName, QStringList& Impl);
    void AddListProperty(QStringList& Idl, QStringList& ClassUnit, int& DispId, const QString& TypeName,
                         const QString& PropName, const QString& UnitName, const QString& ClassName,
                         QStringList& Impl);
    static QString DelphiTypeToIdl(const QString& TypeName);
    static QString IdlTypeToDelphi(const QString& IdlType);
    QUuid NextGuid();
    QString NextGuidString();
    // Starts a run's GUIDs: a new GUID whose first group is 0.
    void NewGuidBase();

    // The classes checked on page 1, in list order.
    QStringList CheckedClasses() const;
    // Package path without its extension.
    QString BasePath() const;

    // Event handlers.
    void FormCreate();
    void btnBackClick();
    void btnForwardClick();
    void btnCloseAppClick();
    void btnRegisterClick();
    void lvClassesChange();
    void DoTypeClick();

protected:
    void closeEvent(QCloseEvent* Event) override;
    void reject() override;

private:
    void Generate();
    bool NamesAreUsable();
    // Runs a tool; on failure logs FailLine and aborts silently. Success
    // needs exit 0, no " error " line among the new ones and (when given)
    // ResultFile present.
    void RunStep(const QString& Program, const QStringList& Args, const QString& WorkDir,
                 const QString& ResultFile, const QString& FailLine);
    QStringList ProjectFiles(const QString& Base, bool All) const;

    TStrings* FMemoLines = nullptr;  // owned: the output memo's lines
};

// Saves Lines as a text file: UTF-8, each line followed by CR LF, through
// QSaveFile. Raises EFCreateError when the file cannot be written.
void SaveLinesCrLf(const QStringList& Lines, const QString& Path);
