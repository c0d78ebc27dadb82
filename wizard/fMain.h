// fMain.h - the Wizard's one window: nine pages walked with Back and
// Forward (open a database, analyse it, shape the class model, generate
// and save the source, compile, start the Explorer).
//
// The page engine: GoToPage is the only way to change the page; it asks
// CanLeavePage (which may redirect the new index or abort silently to stay),
// shows the page with its title and info text, enables Back (not on page 0)
// and Forward, stores the index and then runs EnterPage, the new page's
// entry action. An entry action narrows Forward again:
//   page 1  Forward exactly when a table row is checked;
//   page 2  the analysis; passes on to page 3 by itself when it logged
//           nothing but its closing line (btnForward's tag 1);
//   page 3  package name, description, class combo;
//   page 4  generates the class unit and passes on to page 5;
//   page 5  the save dialog; Forward exactly when the package file exists;
//   page 6  the library and compiler look-ups; Forward exactly when the
//           library, the compiler and the package file exist;
//   page 7  forwards only: the compile (the pane emptied first); success =
//           exit code 0, the built NAME.so present and no "fatal:" line in
//           any case; then the readme and on to page 8; a failure shows
//           lblCompilerError and stays;
//   page 8  Back/Forward hidden, "Start &Explorer" the default button.
// Back from page 3 or later never lands on page 2, Back from page 5 or
// later never on page 4.
//
// Compile state: while RunCommand waits, user input is not processed and a
// close of the window is ignored (FRunning).
//
// Analysis state: while AnalyseDatabase runs, only Cancel reacts (Back,
// Forward and Close are disabled, closing the window is ignored); it lets
// window messages run between fields so Cancel can be pressed.
//
// The log operations write into FLogTarget (a TStrings over one of the
// read-only panes); without a target they end the calling operation with
// the silent abort. Every handler runs inside GuardedCall, so no exception
// leaves into Qt's event loop: errors reach the standard error box.
//
// All on the GUI thread.
#pragma once

#include "Dao.h"

#include <QLabel>
#include <QWidget>
#include <QDateTime>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QStatusBar;
class QTableWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QAction;
class TClassItem;
class TStringList;
class TStrings;
class TMemoLines;
class THLXLabel;
class TCellButton;
class TPropertyItem;
class QPainter;

// Page titles and info texts, by page index.
extern const std::array<QString, 9> PageTitles;
extern const std::array<QString, 9> PageInfos;
// The mark of key fields in the class editing page.
extern const QString KeyMarker;
// The last answers of FindCompiler and FindLibrary (for the run).
extern QString CompilerPathCache;
extern QString LibraryPathCache;
// The bound of a compile's wait (tests shorten it).
void SetCompileTimeout(int Milliseconds);
// The clock of the readme's date line (tests fix it; empty: now).
void SetReadmeClock(std::function<QDateTime()> Clock);

// Page indexes.
enum TWizardPage : int {
    pgIntroduction = 0, pgSelectDatabase, pgParseDatabase, pgManualRefs, pgGenerateUnit, pgShowUnit,
    pgCompilerOptions, pgCompiling, pgFinished, pgCount
};

// The system-table bits of a table's attributes and the field bits that make
// a property read-only (auto-increment or system field).
inline constexpr quint32 SystemTableMask = Dao::dbSystemObject;
inline constexpr qint32 ReadOnlyFieldMask = Dao::dbAutoIncrField | Dao::dbSystemField;
// Texts of the banner's labels and of the window.
inline constexpr char WizardCaption[] = "Zorbels® Wizard";
inline constexpr char WizardTitle[] = "Zorbels® Wizzard";

class TfrmMain : public QWidget {
public:
    explicit TfrmMain(QWidget* Parent = nullptr);
    ~TfrmMain() override;

    // --- program start (DAO engine) ---
    // The engine, created once: ".36", else ".35"; nullptr after the
    // "DAO needed" message when neither exists.
    Dao::DBEnginePtr GetDBEngine();
    // An engine from the factory for "DAO.DBEngine" + Suffix; nullptr on any failure.
    static Dao::DBEnginePtr CreateDBEngine(const QString& Suffix);

    // --- page engine ---
    void GoToPage(int NewIndex);
    bool CanLeavePage(int CurrentIndex, int& NewIndex);
    void EnterPage(int OldIndex, int NewIndex);
    int PageIndex() const { return FPageIndex; }

    // --- log operations ---
    virtual void SetModified(bool Value);
    virtual void Log(const QString& Text);
    virtual void LogFmt(const QString& Fmt, const QStringList& Args);
    virtual void LogStrings(const TStrings* Lines);
    virtual void LogSeparator();
    virtual void LogClear();
    virtual void SetLogTarget(TStrings* Target);
    void CheckLogTarget() const;

    // --- Step 1 ---
    void OpenSelectedDatabase();
    void FillTableList();
    void AddTableRow(const QString& Name, const QString& TypeText, bool System);
    bool AnyTableChecked() const;
    bool DatabaseOpen() const { return FDatabaseOpen; }
    const Dao::DatabasePtr& Database() const { return FDatabase; }

    // --- Step 2 ---
    void AnalyseDatabase();
    void AnalyseTable(const QString& TableName, TClassItem* Item);
    // Adds FieldName of Def as a property of Item; a name Def lacks is
    // logged and raises the collection's EDaoError.
    void AnalyseField(const Dao::TableDef* Def, const QString& FieldName, TClassItem* Item);
    static bool IsUniqueField(const Dao::TableDef& Def, const Dao::Field& F);
    bool Cancelled() const { return FCancelled; }
    bool Analysing() const { return FAnalysing; }

    // --- Step 3: the class editing page (fMainClassPage.cpp) ---
    // The grid's rows are the shown class's properties (row I is property
    // I); its horizontal header is the caption row and column 0, read-only,
    // is the field-name column.
    // Selects the first class whose name begins with Name (any case) and
    // fills the grid; CaretPos -1 stands for the end of the typed text.
    // A call while one runs does nothing.
    void ShowClass(const QString& Name, int CaretPos);
    // Applies the current cell's text to its property, then updates the
    // popup menu for the property of Row; false when the user cancelled a
    // type change (nothing changed then).
    bool CommitGridEdit(int Row);
    // Sets DataType (and its default), then the kind the type name gives:
    // a class of the type list makes a reference, a list class a list,
    // anything else a value (a former reference or list loses its default).
    void ApplyDataType(TPropertyItem* Prop, const QString& TypeName);
    // The column and row under a point of the grid's viewport; -1 beyond
    // the last.
    static QPoint CellAtPoint(const QTableWidget* Grid, const QPoint& At);
    // Writes a cell's text without committing it.
    void WriteCell(int Col, int Row, const QString& Text);
    TClassItem* CurrentClass() const { return FCurrentClass; }
    QString TypedText() const { return FTypedText; }
    QString BaseClassName() const { return FBaseClassName; }
    bool Modified() const { return FModified; }
    TCellButton* CellButton() const { return FCellButton; }
    QString Description() const { return FDescription; }
    // Draws one grid cell (Row -1: nothing; the header draws itself).
    void gridReferencesDrawCell(QPainter* Painter, int Col, int Row, const QRect& Rect, bool Selected,
                                bool Focused);
    void cmbItemClassesKeyPress(int Key, const QString& Text);
    void cmbItemClassesChange();
    void cmbItemClassesClick(int Index);
    void gridReferencesClick();
    void gridReferencesSelectCell(int Col, int Row);
    void gridReferencesSetEditText(int Col, int Row);
    // Answers true when the key is consumed.
    bool gridReferencesKeyDown(int Key, Qt::KeyboardModifiers Modifiers);
    void gridReferencesMouseDown(Qt::MouseButton Button, const QPoint& At);
    void gridReferencesTopLeftChanged();
    void gridReferencesExit();
    void mnuEditPrimairyKeyClick();
    void mnuEditReadonlyClick();
    void mnuEditDeletePropClick();
    void mnuEditInsertPropClick();
    void btnRenameClassClick();
    void rbBaseClassClick();

    // --- Step 5 ---
    const TStringList* GeneratedLines() const { return FGeneratedLines; }
    TStrings* AnalysisLines() const;

    // --- Steps 6 to 8 ---
    // The compiler <RootDir>/bin/dcc32 ("SOFTWARE\Borland\Delphi\5.0", else
    // "\4.0"), the library <Path>lib/libzorbels5.so ("\SOFTWARE\Zorbels\3.0");
    // a remembered answer is returned as it is; when it names no file and Ask
    // is set, a warning and the file dialog. Both store their answer.
    QString FindCompiler(bool Ask);
    QString FindLibrary(bool Ask);
    // Compiles PackageFile with the compiler and library of Step 6's fields;
    // answers success (exit 0, no "fatal:" line). Logs into the log target.
    bool CompilePackage(const QString& PackageFile);
    // Runs Program with Arguments in WorkingFolder: "Running" and a "." per
    // tick while waiting (removed at the end), then the output appended to
    // (AddOutput) or replacing Target. Answers the exit code, -1 when the
    // program did not start, crashed or was killed at the bound.
    virtual int RunCommand(const QString& Program, const QStringList& Arguments, const QString& WorkingFolder,
                           bool AddOutput, TStrings* Target);
    // Writes the readme into txtInfoSuccess and saves it as NAME_readme.txt.
    void WriteReadme();
    void txtCompilerOptionsChange();
    void btnOpenDCCClick();
    void btnOpenZorbelsDCPClick();
    bool Running() const { return FRunning; }

    // --- handlers ---
    void btnBackClick();
    void btnForwardClick();
    void btnCancelClick();
    void btnCloseAppClick();
    void btnSaveUnitClick();
    void btnStartScoutdeckClick();
    void btnBrowseClick();
    void txtDatabaseChange();
    void cmbDBTypeClick();
    void cmbDBTypeDblClick();
    void lvTablesEnter();
    void lvTablesClick();
    void chkShowSystemClick();
    void mnuTablesSelectAllClick();
    void mnuTablesInvertSelectionClick();

    // --- controls (objectName = the field's name) ---
    QLabel* lblBanner;
    QLabel* lblPageName;
    THLXLabel* lblPageInfo;
    QStackedWidget* pcWizard;
    QPushButton* btnBack;
    QPushButton* btnForward;
    QPushButton* btnCancel;
    QPushButton* btnStartScoutdeck;
    QPushButton* btnCloseApp;
    QStatusBar* StatusBar;
    // Introduction
    QTextBrowser* IntroductionBrowser;
    // SelectDatabase
    QComboBox* cmbDBType;
    QLineEdit* txtDatabase;
    QPushButton* btnBrowse;
    QTreeWidget* lvTables;
    QMenu* popTables;
    QAction* mnuTablesSelectAll;
    QAction* mnuTablesInvertSelection;
    QCheckBox* chkShowSystem;
    // ParseDatabase
    QProgressBar* pbProgress;
    QPlainTextEdit* txtAnalysis;
    // ManualRefs
    QLineEdit* txtPackageName;
    QRadioButton* rbBaseClassBDE;
    QRadioButton* rbBaseClassADO;
    QComboBox* cmbItemClasses;
    QPushButton* btnRenameClass;
    QTableWidget* gridReferences;
    QMenu* popEdit;
    QAction* mnuEditPrimairyKey;
    QAction* mnuEditReadonly;
    QAction* mnuEditDeleteProp;
    QAction* mnuEditInsertProp;
    // GenerateUnit
    QProgressBar* pbProgressUnit;
    // ShowUnit
    QPushButton* btnSaveUnit;
    QPlainTextEdit* txtUnit;
    // CompilerOptions
    QLineEdit* txtPackageFile;
    QLineEdit* txtZorbelsDCP;
    QPushButton* btnOpenZorbelsDCP;
    QLineEdit* txtCompiler;
    QPushButton* btnOpenDCC;
    // Compiling
    QLabel* lblCompilerError;
    QLabel* lblCompilerSuccess;
    QPlainTextEdit* txtCompilerOutput;
    // Finished
    QPlainTextEdit* txtInfoSuccess;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The open dialog of Step 1 ("dlgOpen") and the save dialog of Step 5 ("dlgSave").
    std::unique_ptr<QFileDialog> NewOpenDialog();
    std::unique_ptr<QFileDialog> NewSaveDialog();
    void FormCreate();
    void BuildWindow();
    QWidget* BuildPage(int Index);
    void SetForwardTag(int Tag);
    int ForwardTag() const;
    bool IsOdbcKind() const;
    bool IsOdbcDatabase() const;
    void EnterManualRefs();
    // Step 3's controls and their handlers (fMainClassPage.cpp).
    void BuildClassPage(QWidget* Page, class QVBoxLayout* L);
    void ConnectClassPage();
    // Step 3's share of eventFilter; true when the event is consumed.
    bool ClassPageEvent(QObject* Watched, QEvent* Event);
    // The grid's rows from the shown class; nothing is committed meanwhile.
    void FillGridRows();
    void FillGridRow(int Row);
    // Widens the field-name column to its widest name with its marks.
    void FitFieldNameColumn();
    // Shows the source pane from its first line.
    void ShowUnitFromTop();
    // The property of a grid row, nullptr outside the shown class.
    TPropertyItem* RowProperty(int Row) const;
    // Applies the text of one cell to its property (step 2 of CommitGridEdit).
    bool CommitCell(int Col, int Row);
    void UpdatePopup(int Row);
    // A popup command's property: the current row's, nullptr without one.
    TPropertyItem* CommandProperty() const;
    void DetectKeyField(const Dao::TableDef& Def, const Dao::Field& F, TClassItem* Item);
    void ResolveFieldReferences(const Dao::TableDef& Def, const Dao::Field& F, class TPropertyItem* Prop,
                                TClassItem* Item);
    // The default text of a field of DataType from its DefaultValue; no value
    // when the data type's own default is to stay.
    static std::optional<QString> DefaultOf(const QString& DataType, const Variant& Value);

    // Private fields in the window's order.
    QString FBaseClassName;
    bool FCancelled = false;
    TClassItem* FCurrentClass = nullptr;
    Dao::DatabasePtr FDatabase;
    QString FODBCText;
    QString FJetText;
    Dao::DBEnginePtr FEngine;
    QString FDescription;
    bool FDatabaseOpen = false;
    TStrings* FLogTarget = nullptr;  // not owned
    bool FModified = false;
    int FPageIndex = -1;
    TStringList* FSelectedTables = nullptr;  // owned
    TStringList* FGeneratedLines = nullptr;  // owned
    QString FTypedText;
    TCellButton* FCellButton = nullptr;  // owned by the window
    bool FFillingGrid = false;  // cell texts change without being committed

    // Adapters of the panes (owned).
    TMemoLines* FAnalysisLines = nullptr;
    TMemoLines* FUnitLines = nullptr;
    TMemoLines* FCompilerLines = nullptr;
    TMemoLines* FInfoLines = nullptr;
    bool FAnalysing = false;
    bool FRunning = false;
    void EnterCompiling();
    bool FClosingConfirmed = false;
};
