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
//   page 5  the save dialog; Forward exactly when the package file exists.
// Back from page 3 or later never lands on page 2, Back from page 5 or
// later never on page 4.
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
#include <array>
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

// Page titles and info texts, by page index.
extern const std::array<QString, 9> PageTitles;
extern const std::array<QString, 9> PageInfos;
// The mark of key fields in the class editing page.
extern const QString KeyMarker;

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
    // Virtual so that a test can hand it a field name its table lacks.
    virtual void AnalyseField(const Dao::TableDef* Def, const QString& FieldName, TClassItem* Item);
    static bool IsUniqueField(const Dao::TableDef& Def, const Dao::Field& F);
    bool Cancelled() const { return FCancelled; }
    bool Analysing() const { return FAnalysing; }

    // --- Step 3 (the grid itself belongs to the class editing page) ---
    void ShowClass(const QString& Name, int CaretPos);
    TClassItem* CurrentClass() const { return FCurrentClass; }
    QString Description() const { return FDescription; }

    // --- Step 5 ---
    const TStringList* GeneratedLines() const { return FGeneratedLines; }
    TStrings* AnalysisLines() const;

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

    // Adapters of the panes (owned).
    TMemoLines* FAnalysisLines = nullptr;
    TMemoLines* FUnitLines = nullptr;
    TMemoLines* FCompilerLines = nullptr;
    TMemoLines* FInfoLines = nullptr;
    bool FAnalysing = false;
    bool FClosingConfirmed = false;
};
