// fMain.cpp - the Wizard's window: layout, page engine, log operations,
// Step 1 (database and table list), Step 2 (analysis), Step 3's entry and
// Steps 4-5 (generate and save). Step 3's page lives in fMainClassPage.cpp.
#include "fMain.h"

#include "CellButton.h"
#include "HLXLabel.h"
#include "JpegImage.h"
#include "MemoLines.h"
#include "WizardDialogs.h"
#include "Z_Utils.h"
#include "uUnitStruct.h"

#include "Application.h"
#include "SysUtils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTextCursor>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

// Registers the resource set named "wizard", which holds the banner picture that BuildWindow loads
// from ":/wizard/banner.jpg". The constructor calls it before any widget is built.
static void InitWizardResources() { Q_INIT_RESOURCE(wizard); }

// These are the banner titles, indexed by page index. GoToPage reads entry NewIndex, so the nine
// entries must follow the order in which BuildPage creates the pages.
const std::array<QString, 9> PageTitles = {
    QStringLiteral("Introduction"), QStringLiteral("Step 1"), QStringLiteral("Step 2"),
    QStringLiteral("Step 3"),       QStringLiteral("Step 4"), QStringLiteral("Step 5"),
    QStringLiteral("Step 6"),       QStringLiteral("Step 7"), QStringLiteral("Finished")};
// The line shown under each title, indexed the same way as PageTitles. The introduction page gets
// an empty one.
const std::array<QString, 9> PageInfos = {
    QString(),
    QStringLiteral("Select the database"),
    QStringLiteral("Analysing the database..."),
    QStringLiteral("View and edit your Zorbels® Class Model"),
    QStringLiteral("Generating the source files"),
    QStringLiteral("View and save your source files"),
    QStringLiteral("Set compilation parameters"),
    QStringLiteral("Compiling your package"),
    QStringLiteral("Your Zorbels® Library is ready")};
const QString KeyMarker = QStringLiteral("*");

namespace {

// BuildPage gives each page widget its object name from this array, one per page index. Its length
// and order therefore match pgCount and the pg constants.
const char* const PageNames[pgCount] = {"Introduction", "SelectDatabase", "ParseDatabase", "ManualRefs",
                                        "GenerateUnit", "ShowUnit",       "CompilerOptions", "Compiling",
                                        "Finished"};

// Messages.
constexpr char RS_DAONeededCaption[] = "Zorbels® Wizard - DAO needed";
// GetDBEngine shows this only after both engine versions have failed to be created.
constexpr char RS_DAONeeded[] = "Initialization of DAO failed. DAO is probably not (properly) installed. \n"
                                "Please install DAO 3.5 or DAO 3.6 before using Zorbels® Wizard.";
// OpenSelectedDatabase shows this when a file database cannot be opened, and then stops with
// Abort.
constexpr char RS_CannotOpen[] = "The database could not be opened. Make sure no other computer or application "
                                 "is using it and that it is not read-only,so it can be accessed exclusively.";
// CanLeavePage fills %1 with the class name through QString::arg. It shows this for the first
// class whose KeyFields are blank.
constexpr char RS_NoKeyFields[] = "The class [%1] has no KeyFields specified, which prevents it from functioning. "
                                  "Please specify one or more keyfields for this class by right-clicking the field";
constexpr char RS_ExitUnsaved[] = "Do you want to exit the Zorbels® Wizard without saving?";
constexpr char RS_DeterminingWork[] = "Determining the work to do...";
// Logged instead of the count when no row in the table list is checked. The analysis then builds
// no classes.
constexpr char RS_NoWork[] = "No work to do because you did not select any dataset. Press \"Back\" to select one "
                             "or more datasets.";
// QString::arg fills %1 with the number of checked tables, for example "3 datasets to analyse.".
constexpr char RS_DatasetsToAnalyse[] = "%1 datasets to analyse.";
constexpr char RS_OdbcNote[] = "Selected database is ODBC. References are not resolved. Check the classes manually.";
constexpr char RS_Cancelled[] = "Analysis cancelled by user. Zorbels® Class Model incomplete...";
constexpr char RS_Complete[] = "Analysis Complete. Press \"Forward\" to proceed...";
// AnalyseTable appends this to the table name without its owner prefix. After that, every field of
// the table becomes a key field.
constexpr char RS_NoPrimaryKey[] = ": Zorbels® Wizard did not find a primairy key for this class; KeyFields will "
                                   "consist of all fields of the table.";
// Filled by LogFmt, not QString::arg: %1 is the name first tried and %2 is the name
// MakeUniqueClassName gave the class.
constexpr char RS_ClassRenamed[] = "%1 classname changed into %2";
constexpr char RS_FieldUnknown[] = ": fieldname not recoqnized";
// LogSeparator writes this line into whatever TStrings the log target currently is.
constexpr char LogSeparatorText[] = "------------------------";  // 24 minus signs

// Layout sizes of the window at design size.
constexpr int ClientWidth = 603, ClientHeight = 454, MinWidth = 473, MinHeight = 300, BannerHeight = 113;
// Column widths of the table list. ColumnMin is the narrowest a header section can be dragged to.
constexpr int ColumnName = 150, ColumnType = 100, ColumnSystem = 100, ColumnMin = 50;
// The table list's row mark (the refresh keeps marked rows).
constexpr int RowMarkRole = Qt::UserRole + 1;
// Field types whose size is not a length.
bool SizeIsNoLength(int Code) { return Code == 9 || Code == 11 || Code == 12 || Code == 17; }

// BlankTrim passes a single blank to Trim. Names and key lists are tested with it, so text of
// blanks alone counts as empty.
QString BlankTrim(const QString& S) { return Trim(S, QStringLiteral(" "), false); }
// Upper-cases the trimmed name. AddTableRow, IsUniqueField and ResolveFieldReferences compare
// names through it, so "Orders " and "ORDERS" match.
QString UpTrim(const QString& S) { return AnsiUpperCase(BlankTrim(S)); }
// The name after its last "." (an owner prefix removed).
QString StripOwner(const QString& Name) { return Name.mid(Name.lastIndexOf(QLatin1Char('.')) + 1); }
// The file-name part of a path written with "/" or "\".
QString FileNamePart(const QString& Path) {
    // Takes whichever separator comes last. For "C:\data\shop.mdb", '/' gives -1 and '\' gives 7,
    // so Cut is 7.
    const int Cut = std::max(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\')));
    // When there is no separator, Cut is -1 and mid(0) returns the whole path. The example above
    // gives "shop.mdb".
    return Path.mid(Cut + 1);
}

// Each factory sets the given object name, so the widget carries the same kind of name as the
// other widgets built in this file.
QLineEdit* NewEdit(QWidget* Parent, const char* Name) {
    auto* E = new QLineEdit(Parent);
    E->setObjectName(QString::fromLatin1(Name));
    return E;
}
QPushButton* NewButton(QWidget* Parent, const char* Name, const QString& Text) {
    auto* B = new QPushButton(Text, Parent);
    B->setObjectName(QString::fromLatin1(Name));
    return B;
}
// Log and output panes are read-only and unwrapped. Fixed selects a monospaced font; the unit and
// compiler panes pass true, the analysis and info panes pass false.
QPlainTextEdit* NewPane(QWidget* Parent, const char* Name, bool Fixed) {
    auto* P = new QPlainTextEdit(Parent);
    P->setObjectName(QString::fromLatin1(Name));
    P->setReadOnly(true);
    P->setLineWrapMode(QPlainTextEdit::NoWrap);
    if (Fixed)
        P->setFont(QFont(QStringLiteral("Courier New")));
    return P;
}
// Makes a word-wrapped label. Bold is used only for the "Note" heading on the unit page.
QLabel* NewText(QWidget* Parent, const QString& Text, bool Bold = false) {
    auto* L = new QLabel(Text, Parent);
    L->setWordWrap(true);
    if (Bold) {
        QFont F = L->font();
        F.setBold(true);
        L->setFont(F);
    }
    return L;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation and layout.

TfrmMain::TfrmMain(QWidget* Parent) : QWidget(Parent) {
    // Resources are registered first, because BuildWindow loads the banner picture from them.
    InitWizardResources();
    setObjectName(QStringLiteral("frmMain"));
    // BuildWindow creates every pane. The TMemoLines wrappers below take those panes, so they must
    // come after it.
    BuildWindow();
    FAnalysisLines = new TMemoLines(txtAnalysis);
    FUnitLines = new TMemoLines(txtUnit);
    FCompilerLines = new TMemoLines(txtCompilerOutput);
    FInfoLines = new TMemoLines(txtInfoSuccess);
    // FormCreate comes last because it ends in GoToPage, which needs the built widgets and the
    // line wrappers.
    FormCreate();
}

// Only the non-widget helpers are freed here. The widgets are deleted with their Qt parents.
TfrmMain::~TfrmMain() {
    // FormDestroy
    FreeAndNil(FGeneratedLines);
    FreeAndNil(FSelectedTables);
    FreeAndNil(FAnalysisLines);
    FreeAndNil(FUnitLines);
    FreeAndNil(FCompilerLines);
    FreeAndNil(FInfoLines);
}

void TfrmMain::FormCreate() {
    // -1 means no page is shown yet. The GoToPage(pgIntroduction) below therefore is not skipped
    // as a move to the current page.
    FPageIndex = -1;
    // The base class name that btnSaveUnitClick passes to WriteBaseUnit and WritePackageFiles.
    FBaseClassName = QStringLiteral("TBDEZorbel");
    FEngine.reset();
    FModified = false;
    // The cell button is attached to gridReferences on the class page, which exists once
    // BuildWindow has run.
    FCellButton = new TCellButton(gridReferences, this);
    FODBCText.clear();
    FJetText.clear();
    // Index 0 is the "UseJet" item, so the Wizard starts with a file database. IsOdbcKind treats
    // index 1 as ODBC.
    cmbDBType->setCurrentIndex(0);
    // Created before the first page is entered. Entering the generate page fills it through
    // MakeUnit, and saving writes it out.
    FGeneratedLines = new TStringList();
    GoToPage(pgIntroduction);
}

// Moves the cursor to the start of the text. After the pane is refilled, its first line is visible
// rather than the last one.
void TfrmMain::ShowUnitFromTop() {
    txtUnit->moveCursor(QTextCursor::Start);
    txtUnit->ensureCursorVisible();
}

void TfrmMain::BuildWindow() {
    // The whole window is a white surface. The pages inherit this palette and the 8-point font
    // unless they set their own.
    setWindowTitle(QString::fromUtf8(WizardCaption));
    resize(ClientWidth, ClientHeight);
    setMinimumSize(MinWidth, MinHeight);
    setAutoFillBackground(true);
    QPalette Pal = palette();
    Pal.setColor(QPalette::Window, Qt::white);
    setPalette(Pal);
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(0, 0, 0, 0);
    Main->setSpacing(0);

    // The banner: a black label with the stretched picture, the page title and info over it.
    lblBanner = new QLabel(this);
    lblBanner->setObjectName(QStringLiteral("lblBanner"));
    // The banner's height is fixed, so resizing the window only changes the page area.
    // setScaledContents stretches the picture to the label's size.
    lblBanner->setFixedHeight(BannerHeight);
    lblBanner->setAutoFillBackground(true);
    QPalette Black = lblBanner->palette();
    Black.setColor(QPalette::Window, Qt::black);
    Black.setColor(QPalette::WindowText, Qt::white);
    lblBanner->setPalette(Black);
    lblBanner->setScaledContents(true);
    const QImage Banner = LoadJpeg(QStringLiteral(":/wizard/banner.jpg"));
    // If the picture cannot be loaded, the banner stays a plain black label with the white title
    // and info over it.
    if (!Banner.isNull())
        lblBanner->setPixmap(QPixmap::fromImage(Banner));
    // The title and info are laid out inside the banner label itself. The stretch added first
    // pushes them to its bottom edge.
    auto* BannerLayout = new QVBoxLayout(lblBanner);
    lblPageName = new QLabel(lblBanner);
    lblPageName->setObjectName(QStringLiteral("lblPageName"));
    QFont TitleFont = lblPageName->font();
    TitleFont.setBold(true);
    TitleFont.setPointSize(10);
    lblPageName->setFont(TitleFont);
    lblPageName->setPalette(Black);
    lblPageInfo = new THLXLabel(lblBanner);
    lblPageInfo->SetUseEndEllipsis(true);
    lblPageInfo->setObjectName(QStringLiteral("lblPageInfo"));
    lblPageInfo->setPalette(Black);
    BannerLayout->addStretch();
    BannerLayout->addWidget(lblPageName);
    BannerLayout->addWidget(lblPageInfo);
    Main->addWidget(lblBanner);

    // The pages scroll when the window is smaller than a page needs: at the
    // minimum size every control stays whole instead of drawing over others.
    auto* PageScroll = new QScrollArea(this);
    PageScroll->setObjectName(QStringLiteral("PageScroll"));
    PageScroll->setFrameShape(QFrame::NoFrame);
    // With a resizable widget and no horizontal bar, the page frame follows the viewport's width
    // and scrolls only vertically.
    PageScroll->setWidgetResizable(true);
    PageScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* PageFrame = new QWidget(PageScroll);
    PageFrame->setObjectName(QStringLiteral("PageFrame"));
    auto* PageFrameLayout = new QVBoxLayout(PageFrame);
    PageFrameLayout->setContentsMargins(8, 8, 8, 8);
    pcWizard = new QStackedWidget(PageFrame);
    pcWizard->setObjectName(QStringLiteral("pcWizard"));
    // One page is added per index in order, so the stack's index equals the page index. GoToPage
    // relies on this in setCurrentIndex.
    for (int I = 0; I < pgCount; ++I)
        pcWizard->addWidget(BuildPage(I));
    PageFrameLayout->addWidget(pcWizard);
    PageScroll->setWidget(PageFrame);
    // Stretch 1 gives the page area all the height left after the banner, the button row and the
    // status bar.
    Main->addWidget(PageScroll, 1);

    auto* Buttons = new QHBoxLayout();
    Buttons->setContentsMargins(8, 4, 8, 4);
    Buttons->addStretch();
    btnBack = NewButton(this, "btnBack", QStringLiteral("&Back"));
    btnForward = NewButton(this, "btnForward", QStringLiteral("&Forward"));
    // As the default button, Forward is pressed by Enter on pages where no other control takes the
    // key.
    btnForward->setDefault(true);
    btnForward->setLayoutDirection(Qt::RightToLeft);  // the glyph on the right
    btnCancel = NewButton(this, "btnCancel", QStringLiteral("C&ancel"));
    // Cancel is shown only while AnalyseDatabase runs. Start Explorer is shown only when the
    // Finished page is entered.
    btnCancel->hide();
    btnStartScoutdeck = NewButton(this, "btnStartScoutdeck", QStringLiteral("Start &Explorer"));
    btnStartScoutdeck->hide();
    btnCloseApp = NewButton(this, "btnCloseApp", QStringLiteral("Close"));
    for (QPushButton* B : {btnBack, btnForward, btnCancel, btnStartScoutdeck, btnCloseApp})
        Buttons->addWidget(B);
    Main->addLayout(Buttons);
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    Main->addWidget(StatusBar);

    // Each handler runs inside GuardedCall. An exception thrown in a handler, such as the one from
    // Abort, reaches GuardedCall instead of unwinding into Qt's signal delivery.
    auto Guarded = [](auto Fn) { return [Fn] { GuardedCall(Fn); }; };
    connect(btnBack, &QPushButton::clicked, this, Guarded([this] { btnBackClick(); }));
    connect(btnForward, &QPushButton::clicked, this, Guarded([this] { btnForwardClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, Guarded([this] { btnCancelClick(); }));
    connect(btnCloseApp, &QPushButton::clicked, this, Guarded([this] { btnCloseAppClick(); }));
    connect(btnStartScoutdeck, &QPushButton::clicked, this, Guarded([this] { btnStartScoutdeckClick(); }));
    // btnOpenDCC, btnSaveUnit, txtDatabase and the other page controls are created by the
    // BuildPage loop above. These connects must stay after it.
    connect(btnOpenDCC, &QPushButton::clicked, this, Guarded([this] { btnOpenDCCClick(); }));
    connect(btnOpenZorbelsDCP, &QPushButton::clicked, this, Guarded([this] { btnOpenZorbelsDCPClick(); }));
    for (QLineEdit* E : {txtCompiler, txtPackageFile, txtZorbelsDCP})
        connect(E, &QLineEdit::textChanged, this, Guarded([this] { txtCompilerOptionsChange(); }));
    connect(btnSaveUnit, &QPushButton::clicked, this, Guarded([this] { btnSaveUnitClick(); }));
    connect(btnBrowse, &QPushButton::clicked, this, Guarded([this] { btnBrowseClick(); }));
    connect(txtDatabase, &QLineEdit::textChanged, this, Guarded([this] { txtDatabaseChange(); }));
    // Changing the database kind swaps the text of txtDatabase. That change then also fires
    // textChanged, so txtDatabaseChange runs as well.
    connect(cmbDBType, &QComboBox::currentIndexChanged, this, Guarded([this] { cmbDBTypeClick(); }));
    // itemChanged also fires when a row's check box is toggled. This keeps Forward in step with
    // the checks while the user clicks.
    connect(lvTables, &QTreeWidget::itemChanged, this, Guarded([this] { lvTablesClick(); }));
    connect(chkShowSystem, &QCheckBox::clicked, this, Guarded([this] { chkShowSystemClick(); }));
    connect(mnuTablesSelectAll, &QAction::triggered, this, Guarded([this] { mnuTablesSelectAllClick(); }));
    connect(mnuTablesInvertSelection, &QAction::triggered, this,
            Guarded([this] { mnuTablesInvertSelectionClick(); }));
    // The requested point is in viewport coordinates, so it is mapped to the screen before the
    // menu pops up there.
    connect(lvTables, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { popTables->popup(lvTables->viewport()->mapToGlobal(At)); });
    // ConnectClassPage wires up the Step 3 widgets that BuildClassPage created inside the page
    // loop.
    ConnectClassPage();
    // These filters send a double-click on the kind combo and focus entering the table list to
    // eventFilter.
    cmbDBType->installEventFilter(this);
    lvTables->installEventFilter(this);
}

QWidget* TfrmMain::BuildPage(int Index) {
    auto* Page = new QWidget(pcWizard);
    // The page's object name comes from PageNames, so Index must lie within 0..pgCount-1.
    Page->setObjectName(QString::fromLatin1(PageNames[Index]));
    auto* L = new QVBoxLayout(Page);
    L->setContentsMargins(0, 0, 0, 0);
    // Each case builds one page's controls and stores them in members that the rest of the form
    // uses. An index without a case gets an empty page.
    switch (Index) {
    case pgIntroduction:
        IntroductionBrowser = new QTextBrowser(Page);
        IntroductionBrowser->setObjectName(QStringLiteral("IntroductionBrowser"));
        IntroductionBrowser->setOpenExternalLinks(true);
        L->addWidget(IntroductionBrowser);
        break;
    case pgSelectDatabase: {
        L->addWidget(NewText(Page, QStringLiteral("Select the database the Wizard should generate the Zorbels® "
                                                  "code for. This can be any database supported by ODBC or the "
                                                  "Borland Database Engine.")));
        auto* Row = new QHBoxLayout();
        auto* lblDatabase = new QLabel(QStringLiteral("&Database"), Page);
        cmbDBType = new QComboBox(Page);
        cmbDBType->setObjectName(QStringLiteral("cmbDBType"));
        // The item order fixes what the index means: 0 is a file database (Jet or SQLite), 1 is
        // ODBC.
        cmbDBType->addItems({QStringLiteral("UseJet"), QStringLiteral("UseODBC")});
        txtDatabase = NewEdit(Page, "txtDatabase");
        // As the label's buddy, the field receives focus from the label's Alt+D mnemonic.
        lblDatabase->setBuddy(txtDatabase);
        btnBrowse = NewButton(Page, "btnBrowse", QStringLiteral("B&rowse"));
        Row->addWidget(lblDatabase);
        Row->addWidget(cmbDBType);
        Row->addWidget(txtDatabase, 1);
        Row->addWidget(btnBrowse);
        L->addLayout(Row);
        lvTables = new QTreeWidget(Page);
        lvTables->setObjectName(QStringLiteral("lvTables"));
        lvTables->setHeaderLabels({QStringLiteral("Dataset Name"), QStringLiteral("Type"), QStringLiteral("System")});
        lvTables->setRootIsDecorated(false);
        lvTables->header()->setMinimumSectionSize(ColumnMin);
        lvTables->setColumnWidth(0, ColumnName);
        lvTables->setColumnWidth(1, ColumnType);
        lvTables->setColumnWidth(2, ColumnSystem);
        QPalette Navy = lvTables->palette();
        Navy.setColor(QPalette::Text, QColor(0, 0, 128));
        lvTables->setPalette(Navy);
        lvTables->setContextMenuPolicy(Qt::CustomContextMenu);
        popTables = new QMenu(lvTables);
        popTables->setObjectName(QStringLiteral("popTables"));
        mnuTablesSelectAll = popTables->addAction(QStringLiteral("Select &All"));
        mnuTablesSelectAll->setObjectName(QStringLiteral("mnuTablesSelectAll"));
        mnuTablesSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
        mnuTablesInvertSelection = popTables->addAction(QStringLiteral("&Invert Selection"));
        mnuTablesInvertSelection->setObjectName(QStringLiteral("mnuTablesInvertSelection"));
        mnuTablesInvertSelection->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
        for (QAction* A : {mnuTablesSelectAll, mnuTablesInvertSelection}) {
            // Because the actions are added to lvTables with this context, Ctrl+A and Ctrl+Insert
            // work only while the list or its children have focus.
            A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            lvTables->addAction(A);
        }
        L->addWidget(lvTables, 1);
        chkShowSystem = new QCheckBox(QStringLiteral("&Show System Tables"), Page);
        chkShowSystem->setObjectName(QStringLiteral("chkShowSystem"));
        L->addWidget(chkShowSystem);
        break;
    }
    case pgParseDatabase:
        L->addWidget(NewText(Page, QStringLiteral("The Wizard is analysing the database and all datasets the you "
                                                  "selected in the previous step. Please wait a moment so the "
                                                  "Wizard can generate the information needed to create your "
                                                  "Zorbels® class hiearachy.")));
        pbProgress = new QProgressBar(Page);
        pbProgress->setObjectName(QStringLiteral("pbProgress"));
        // The bar starts at 0..100. CanLeavePage sets the maximum to the number of listed tables
        // before the analysis starts.
        pbProgress->setRange(0, 100);
        pbProgress->setValue(0);
        L->addWidget(pbProgress);
        // FAnalysisLines wraps this pane in the constructor, and AnalyseDatabase makes it the log
        // target.
        txtAnalysis = NewPane(Page, "txtAnalysis", false);
        {
            QPalette Navy = txtAnalysis->palette();
            Navy.setColor(QPalette::Text, QColor(0, 0, 128));
            txtAnalysis->setPalette(Navy);
        }
        L->addWidget(txtAnalysis, 1);
        break;
    case pgManualRefs:
        // Step 3's controls are built by BuildClassPage into this page's layout.
        BuildClassPage(Page, L);
        break;
    case pgGenerateUnit:
        L->addWidget(NewText(Page, QStringLiteral("The Wizard is creating all nessecary code for your Zorbels® "
                                                  "class hierarchy. Please wait a moment so the Wizard can "
                                                  "compile all information it retrieved from the database and all "
                                                  "other modifications you made...")));
        // MakeUnit receives this bar when the generate page is entered.
        pbProgressUnit = new QProgressBar(Page);
        pbProgressUnit->setObjectName(QStringLiteral("pbProgressUnit"));
        L->addWidget(pbProgressUnit);
        L->addStretch();
        break;
    case pgShowUnit: {
        L->addWidget(NewText(Page, QStringLiteral("Below is the unit the Wizard generated. If it looks fine you "
                                                  "can save the unit by pressing the 'Save' button.")));
        L->addWidget(NewText(Page, QStringLiteral("Note"), true));
        L->addWidget(NewText(Page, QStringLiteral("The text below shows as much of the unit as it can contain. You "
                                                  "may not be able to see all lines. This has no effect on the "
                                                  "saved unit, wich will be complete.")));
        // Entering the unit page also runs this button's handler straight away, so the save dialog
        // appears without a click.
        btnSaveUnit = NewButton(Page, "btnSaveUnit", QStringLiteral("&Save"));
        L->addWidget(btnSaveUnit, 0, Qt::AlignLeft);
        txtUnit = NewPane(Page, "txtUnit", true);
        L->addWidget(txtUnit, 1);
        break;
    }
    case pgCompilerOptions: {
        L->addWidget(NewText(Page, QStringLiteral("The package source has been generated and completed and is ready "
                                                  "to be compiled. Please check the settings below and press "
                                                  "\"Forward\" if you're ready to compile the package.")));
        // Labels go in column 0, edits in column 1 and Select buttons in column 2. The package
        // file has no button, so its edit spans columns 1 and 2.
        auto* Grid = new QGridLayout();
        txtPackageFile = NewEdit(Page, "txtPackageFile");
        txtZorbelsDCP = NewEdit(Page, "txtZorbelsDCP");
        btnOpenZorbelsDCP = NewButton(Page, "btnOpenZorbelsDCP", QStringLiteral("&Select..."));
        txtCompiler = NewEdit(Page, "txtCompiler");
        btnOpenDCC = NewButton(Page, "btnOpenDCC", QStringLiteral("&Select..."));
        Grid->addWidget(new QLabel(QStringLiteral("Your package"), Page), 0, 0);
        Grid->addWidget(txtPackageFile, 0, 1, 1, 2);
        Grid->addWidget(new QLabel(QStringLiteral("Zorbels® library path"), Page), 1, 0);
        Grid->addWidget(txtZorbelsDCP, 1, 1);
        Grid->addWidget(btnOpenZorbelsDCP, 1, 2);
        Grid->addWidget(new QLabel(QStringLiteral("Compiler filename"), Page), 2, 0);
        Grid->addWidget(txtCompiler, 2, 1);
        Grid->addWidget(btnOpenDCC, 2, 2);
        L->addLayout(Grid);
        L->addStretch();
        break;
    }
    case pgCompiling:
        L->addWidget(NewText(Page, QStringLiteral("At this moment the compiler dcc32 is compiling the package "
                                                  "containing your Zorbels® Class tModel. Please wait a "
                                                  "moment....")));
        // Both result labels start hidden. CanLeavePage hides them again when the user goes back
        // from this page.
        lblCompilerSuccess = NewText(Page, QStringLiteral("Your package compiled successfully."));
        lblCompilerSuccess->setObjectName(QStringLiteral("lblCompilerSuccess"));
        lblCompilerSuccess->hide();
        lblCompilerError = NewText(Page, QStringLiteral("The compiler could not compile your package. The area below "
                                                        "displays the compiler output. Try to find out what went "
                                                        "wrong and try again. You can also compile the package "
                                                        "with dcc32 in a terminal."));
        lblCompilerError->setObjectName(QStringLiteral("lblCompilerError"));
        lblCompilerError->hide();
        L->addWidget(lblCompilerSuccess);
        L->addWidget(lblCompilerError);
        txtCompilerOutput = NewPane(Page, "txtCompilerOutput", true);
        L->addWidget(txtCompilerOutput, 1);
        break;
    case pgFinished:
        L->addWidget(NewText(Page, QStringLiteral("The Wizard is complete. This means you now have a package library "
                                                  "containing a Zorbels® Class Model that corresponds with the "
                                                  "structure of your database. Read the information below to start "
                                                  "using your class model.")));
        txtInfoSuccess = NewPane(Page, "txtInfoSuccess", false);
        // The bar is always on, so the pane keeps the same width whether or not its text
        // overflows.
        txtInfoSuccess->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        L->addWidget(txtInfoSuccess, 1);
        break;
    default:
        break;
    }
    return Page;
}

// The file dialogs are made for each use: a dialog's file-system model runs a
// thread of its own, and the Wizard keeps to its GUI thread between dialogs.
std::unique_ptr<QFileDialog> TfrmMain::NewOpenDialog() {
    auto Dialog = std::make_unique<QFileDialog>(this, QStringLiteral("Select the database..."));
    Dialog->setObjectName(QStringLiteral("dlgOpen"));
    // Qt's own dialog is used rather than the platform's, so the name filters and preselected
    // pattern below behave the same everywhere.
    Dialog->setOption(QFileDialog::DontUseNativeDialog);
    // ExistingFile lets the user accept only a file that already exists.
    Dialog->setFileMode(QFileDialog::ExistingFile);
    Dialog->setAcceptMode(QFileDialog::AcceptOpen);
    Dialog->setNameFilters({QStringLiteral("MS Access Databases (*.mdb)"),
                            QStringLiteral("SQLite Databases (*.db *.sqlite *.sqlite3 *.db3)"),
                            QStringLiteral("All files (*)")});
    Dialog->setDefaultSuffix(QStringLiteral("mdb"));
    // Selecting the pattern puts "*.mdb" in the name box, so the list first shows Access files.
    Dialog->selectFile(QStringLiteral("*.mdb"));
    return Dialog;
}

std::unique_ptr<QFileDialog> TfrmMain::NewSaveDialog() {
    auto Dialog = std::make_unique<QFileDialog>(this, QStringLiteral("Specify the package name"));
    Dialog->setObjectName(QStringLiteral("dlgSave"));
    Dialog->setOption(QFileDialog::DontUseNativeDialog);
    Dialog->setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile allows a package name that does not exist yet. The default suffix adds ".dpk" when
    // the typed name has none.
    Dialog->setFileMode(QFileDialog::AnyFile);
    Dialog->setNameFilters({QStringLiteral("Package files (*.dpk)"), QStringLiteral("All files (*)")});
    Dialog->setDefaultSuffix(QStringLiteral("dpk"));
    return Dialog;
}

void TfrmMain::showEvent(QShowEvent* Event) {
    // FormShow: the introduction page lies beside the program.
    QWidget::showEvent(Event);
    // The introduction page is loaded from zwizinfo.htm in the program's directory.
    const QString Intro = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zwizinfo.htm"));
    // The page is loaded only while the browser has no source. Showing the window again keeps
    // whatever page the user navigated to.
    if (QFileInfo::exists(Intro) && IntroductionBrowser->source().isEmpty())
        IntroductionBrowser->setSource(QUrl::fromLocalFile(Intro));
}

void TfrmMain::closeEvent(QCloseEvent* Event) {
    // While the analysis runs only Cancel reacts; otherwise unsaved edits are asked about
    // whichever way the window is closed.
    if (FAnalysing || FRunning) {
        // Ignoring the event keeps the window open. During the analysis only Cancel can end it.
        Event->ignore();
        return;
    }
    // FClosingConfirmed lets a close that was already agreed to pass without asking again.
    if (FModified && !FClosingConfirmed) {
        // Leave starts false, so if the question fails inside GuardedCall the window stays open.
        bool Leave = false;
        GuardedCall([&] {
            Leave = MessageDlg(this, QString::fromUtf8(RS_ExitUnsaved), TMsgDlgType::mtInformation, mbYes | mbNo) ==
                    mbYes;
        });
        if (!Leave) {
            Event->ignore();
            return;
        }
    }
    Event->accept();
}

bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
    // Step 3's filter runs first. An event it handles goes no further.
    if (ClassPageEvent(Watched, Event))
        return true;
    if (Watched == cmbDBType && Event->type() == QEvent::MouseButtonDblClick)
        GuardedCall([this] { cmbDBTypeDblClick(); });
    else if (Watched == lvTables && Event->type() == QEvent::FocusIn)
        GuardedCall([this] { lvTablesEnter(); });
    // Every other event continues to the base class, so the two handlers above only observe events
    // and never swallow them.
    return QWidget::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------
// The DAO engine.

Dao::DBEnginePtr TfrmMain::CreateDBEngine(const QString& Suffix) {
    // The suffix picks the engine version. For example, ".36" is appended to the DAO ProgID.
    return Dao::CreateEngine(QString::fromLatin1(Dao::DBEngineProgId) + Suffix);
}

// The engine is created once and cached. Later calls return the cached engine.
Dao::DBEnginePtr TfrmMain::GetDBEngine() {
    if (FEngine)
        return FEngine;
    // Version 3.6 is tried first, and 3.5 only if it cannot be created.
    FEngine = CreateDBEngine(QStringLiteral(".36"));
    if (!FEngine)
        FEngine = CreateDBEngine(QStringLiteral(".35"));
    // When both fail, the message is shown and a null engine is returned. FEngine stays empty, so
    // the next call tries both versions again.
    if (!FEngine)
        MessageBoxOK(this, QString::fromUtf8(RS_DAONeeded), QString::fromUtf8(RS_DAONeededCaption));
    return FEngine;
}

// ---------------------------------------------------------------------------
// Page engine.

void TfrmMain::SetForwardTag(int Tag) { btnForward->setProperty("Tag", Tag); }
// The tag is a dynamic property on the button. Before SetForwardTag has run, toInt on the missing
// property yields 0.
int TfrmMain::ForwardTag() const { return btnForward->property("Tag").toInt(); }

void TfrmMain::GoToPage(int NewIndex) {
    // Requests for the current page or an index outside the pages are ignored.
    if (NewIndex == FPageIndex || NewIndex < 0 || NewIndex > pgCount - 1)
        return;
    // CanLeavePage may point NewIndex at another page, or throw through Abort. In that case the
    // title, the stack and FPageIndex stay as they were.
    if (!CanLeavePage(FPageIndex, NewIndex))
        return;
    lblPageName->setText(PageTitles[static_cast<size_t>(NewIndex)]);
    lblPageInfo->SetCaption(PageInfos[static_cast<size_t>(NewIndex)]);
    pcWizard->setCurrentIndex(NewIndex);
    // Back is enabled on every page except the first.
    btnBack->setEnabled(NewIndex > 0);
    btnForward->setEnabled(true);
    const int OldIndex = FPageIndex;
    // FPageIndex is set before EnterPage. The GoToPage calls that EnterPage makes itself, from the
    // analysis and generate pages, then start from the new page rather than the old one.
    FPageIndex = NewIndex;
    EnterPage(OldIndex, NewIndex);
}

bool TfrmMain::CanLeavePage(int CurrentIndex, int& NewIndex) {
    // Example: Back from Step 3 asks for Step 2 (the analysis). It is sent on to Step 1, because
    // re-entering Step 2 would run the analysis again.
    if (NewIndex == pgParseDatabase && CurrentIndex > pgParseDatabase)
        NewIndex = pgSelectDatabase;  // the analysis is never re-entered backwards
    // The check runs whichever way the user leaves Step 3. Only the first class with blank
    // KeyFields is reported.
    if (CurrentIndex == pgManualRefs && ClassItems()) {
        for (int I = 0; I < ClassItems()->Count(); ++I) {
            TClassItem* Item = ClassItems()->Items(I);
            if (BlankTrim(Item->KeyFields()).isEmpty()) {
                MessageDlg(this, QString::fromUtf8(RS_NoKeyFields).arg(Item->ClassName()), TMsgDlgType::mtWarning,
                           mbOK);
                // Pointing the move back at Step 3 keeps the user on the class page, where the key
                // fields can be set.
                NewIndex = pgManualRefs;
                break;
            }
        }
    }
    if (NewIndex == pgGenerateUnit && CurrentIndex > pgGenerateUnit)
        NewIndex = pgManualRefs;  // Back skips the generating page
    if (CurrentIndex == pgSelectDatabase && NewIndex > pgSelectDatabase) {
        // Leaving Step 1 forward opens the selected database if it is not open yet. This may show
        // the file or ODBC dialog.
        OpenSelectedDatabase();
        if (!FDatabaseOpen)
            Abort();  // no database to analyse: stay on Step 1
        pbProgress->setValue(0);
        // The maximum is the number of listed rows, with 1 as a floor. A 0..0 range would make
        // QProgressBar show a busy indicator.
        pbProgress->setMaximum(std::max(1, lvTables->topLevelItemCount()));
        txtAnalysis->clear();
    }
    // Going back from the compile page hides its result labels, so an old result is not shown on
    // the next compile.
    if (CurrentIndex == pgCompiling && NewIndex < pgCompiling) {
        lblCompilerSuccess->hide();
        lblCompilerError->hide();
    }
    // A refusal happens only through Abort's exception. Any move that gets this far goes ahead,
    // possibly to a changed NewIndex.
    return true;
}

void TfrmMain::EnterPage(int OldIndex, int NewIndex) {
    switch (NewIndex) {
    case pgIntroduction:
        break;
    case pgSelectDatabase:
        // When the database is already open, only the table list is refreshed. Otherwise the user
        // is asked for one, and focus goes to the list or, on failure, to the database field.
        if (FDatabaseOpen) {
            FillTableList();
        } else {
            OpenSelectedDatabase();
            if (FDatabaseOpen)
                lvTables->setFocus();
            else
                txtDatabase->setFocus();
        }
        break;
    case pgParseDatabase:
        AnalyseDatabase();
        // The analysis runs here, inside the page change. When it ends with Forward enabled and
        // tag 1, Step 3 follows at once without a click.
        if (btnForward->isEnabled() && ForwardTag() > 0)
            GoToPage(pgManualRefs);
        break;
    case pgManualRefs:
        EnterManualRefs();
        break;
    case pgGenerateUnit: {
        // Pending events are handled first, so the generate page is drawn before MakeUnit keeps
        // the thread busy.
        QCoreApplication::processEvents();
        // MakeUnit fills both the unit pane and FGeneratedLines, from the class model, the
        // description and the package name.
        MakeUnit({FUnitLines, FGeneratedLines}, FDescription, pbProgressUnit, txtPackageName->text());
        ShowUnitFromTop();
        // The generate page never stays on screen. Once the unit exists, the unit page is shown.
        GoToPage(pgShowUnit);
        break;
    }
    case pgShowUnit:
        txtUnit->setFocus();
        // The save dialog opens as soon as the unit is shown. Forward is then allowed only when
        // the chosen package file exists.
        btnSaveUnitClick();
        btnForward->setEnabled(!txtPackageFile->text().isEmpty() && QFileInfo::exists(txtPackageFile->text()));
        break;
    case pgCompilerOptions:
        txtZorbelsDCP->setText(FindLibrary(true));
        txtCompiler->setText(FindCompiler(true));
        txtCompilerOptionsChange();
        break;
    case pgCompiling:
        // Compiling starts only when the page is reached from an earlier page.
        if (OldIndex < pgCompiling)
            EnterCompiling();
        break;
    case pgFinished:
        btnBack->hide();
        btnForward->hide();
        btnStartScoutdeck->show();
        btnStartScoutdeck->raise();
        btnCloseApp->setDefault(false);
        btnStartScoutdeck->setDefault(true);
        break;
    default:
        break;
    }
    // This reads FPageIndex, not NewIndex. After a nested GoToPage it therefore refers to the page
    // that was finally shown.
    if (FPageIndex == pgFinished)
        btnForward->setEnabled(false);
    if (FPageIndex == pgIntroduction)
        btnBack->setEnabled(false);
}

void TfrmMain::EnterManualRefs() {
    QString Name;
    const QString Field = txtDatabase->text();
    if (!IsOdbcKind()) {
        // Example: "C:\db\shop.mdb" gives Name "shop.mdb" and FDescription "shop.mdb [MS Access]".
        // It gives "[SQLite]" instead when IsSqliteFile says so.
        Name = FileNamePart(Field);
        FDescription = Name + (Dao::IsSqliteFile(Field) ? QStringLiteral(" [SQLite]") : QStringLiteral(" [MS Access]"));
        // Cutting at the first dot makes the package name "shop". "my.shop.mdb" would give "my".
        const int Dot = Name.indexOf(QLatin1Char('.'));
        if (Dot >= 0)
            Name = Name.left(Dot);
    } else {
        // Example: "ODBC;DSN=Shop;DATABASE=sales;UID=x". DATABASE= is preferred, so Name becomes
        // "sales;UID=x" and then "sales" after the cut at ';'. With neither key, Name stays empty.
        int At = Field.indexOf(QLatin1String("DATABASE="));
        if (At >= 0) {
            // 9 is the length of "DATABASE=", and 4 below is the length of "DSN=". The name starts
            // right after the key.
            Name = Field.mid(At + 9);
        } else if ((At = Field.indexOf(QLatin1String("DSN="))) >= 0) {
            Name = Field.mid(At + 4);
        }
        const int Semi = Name.indexOf(QLatin1Char(';'));
        if (Semi >= 0)
            Name = Name.left(Semi);
        FDescription = Name + QStringLiteral(" [ODBC]");
    }
    txtPackageName->setText(Name);
    cmbItemClasses->clear();
    // The class combo lists the classes in ClassItems order, which SortClasses set after a
    // complete analysis. The first class is shown.
    for (int I = 0; I < ClassItems()->Count(); ++I)
        cmbItemClasses->addItem(ClassItems()->Items(I)->ClassName());
    if (ClassItems()->Count() > 0)
        ShowClass(ClassItems()->Items(0)->ClassName(), -1);
    cmbItemClasses->setFocus();
    // The file or source name may contain characters an identifier cannot, so MakeIdentifier
    // rewrites it in place.
    txtPackageName->setText(MakeIdentifier(txtPackageName->text(), true));
}

// ---------------------------------------------------------------------------
// Buttons.

void TfrmMain::btnBackClick() {
    // Back is ignored while FRunning is set. Forward has no such check of its own.
    if (!FRunning) GoToPage(FPageIndex - 1);
}
void TfrmMain::btnForwardClick() { GoToPage(FPageIndex + 1); }
// The flag is only set here. The analysis loops poll it after each table and field, and
// AnalyseField handles pending clicks through processEvents.
void TfrmMain::btnCancelClick() { FCancelled = true; }
void TfrmMain::btnCloseAppClick() {
    if (!FRunning) close();
}

void TfrmMain::SetModified(bool Value) { FModified = Value; }

void TfrmMain::btnSaveUnitClick() {
    // A new dialog is made for each save, preselected with the package name plus ".dpk".
    const std::unique_ptr<QFileDialog> dlgSave = NewSaveDialog();
    dlgSave->selectFile(txtPackageName->text() + QStringLiteral(".dpk"));
    QString File;
    int Answer = 0;
    // The loop repeats until a name is accepted. Closing the dialog, an empty selection or a
    // negative answer leaves without writing anything.
    for (;;) {
        if (!WizardDialogs().ExecFile(*dlgSave))
            return;
        File = dlgSave->selectedFiles().value(0);
        if (File.isEmpty())
            return;
        // The answer is used like this: below 0 cancels, 0 or 1 goes on to write, and above 1 asks
        // for another name.
        Answer = CheckPackageFiles(File);
        if (Answer < 0)
            return;
        if (Answer <= 1)
            break;
        // the name was refused: ask again
    }
    // The classes unit is written from FGeneratedLines before the base unit and package files that
    // go with it.
    SaveClassesUnit(File, FGeneratedLines);
    // "Replace all" writes the base unit; "Replace the classes unit" writes
    // each of its two files only where it is missing.
    WriteBaseUnit(File, FBaseClassName, Answer == 1);
    // ODBC packages record the whole connect string. File databases record only the file name,
    // without its folder.
    const QString DatabaseText = IsOdbcKind() ? txtDatabase->text() : FileNamePart(txtDatabase->text());
    WritePackageFiles(File, DatabaseText, FBaseClassName, Answer == 0);
    txtPackageFile->setText(File);
    // The unit pane is reloaded from what was saved, and the unsaved flag is cleared, so closing
    // no longer asks.
    FUnitLines->Clear();
    FUnitLines->AddStrings(FGeneratedLines);
    ShowUnitFromTop();
    FModified = false;
    // Forward to the compiler options depends on the package file actually existing on disk.
    btnForward->setEnabled(QFileInfo::exists(txtPackageFile->text()));
    btnForward->repaint();
}

// ---------------------------------------------------------------------------
// Log operations.

void TfrmMain::CheckLogTarget() const {
    // Every log operation first calls this, so logging with no target stops through Abort instead
    // of using a null pointer.
    if (!FLogTarget)
        Abort();
}

void TfrmMain::Log(const QString& Text) {
    CheckLogTarget();
    FLogTarget->Add(Text);
    // Handling events after each line lets the pane redraw during the analysis and lets a Cancel
    // click set FCancelled.
    QCoreApplication::processEvents();
}

void TfrmMain::LogFmt(const QString& Fmt, const QStringList& Args) {
    CheckLogTarget();
    // One pass over the text: "%n" takes the n-th argument; a marker inside
    // an argument is never filled again.
    QString Text;
    Text.reserve(Fmt.size());
    for (qsizetype I = 0; I < Fmt.size(); ++I) {
        qsizetype End = I + 1;
        int N = 0;
        // Digits are read while N is below 100, so at most three are read: "%123" reads 1, 12,
        // then 123 and stops.
        while (Fmt[I] == QLatin1Char('%') && End < Fmt.size() && Fmt[End].isDigit() && N < 100)
            N = N * 10 + Fmt[End++].digitValue();
        // A marker with no matching argument, such as "%0" or "%5" with two arguments, is copied
        // as it stands, starting with its '%'.
        if (N >= 1 && N <= Args.size()) {
            Text += Args[N - 1];
            I = End - 1;
        } else {
            Text += Fmt[I];
        }
    }
    Log(Text);
}

void TfrmMain::LogStrings(const TStrings* Lines) {
    CheckLogTarget();
    // A null list logs nothing. A missing target still aborts first.
    if (!Lines)
        return;
    for (int I = 0; I < Lines->Count(); ++I)
        Log(Lines->Get(I));
}

void TfrmMain::LogSeparator() { Log(QString::fromLatin1(LogSeparatorText)); }

void TfrmMain::LogClear() {
    CheckLogTarget();
    FLogTarget->Clear();
}

// The target is only pointed at, not owned. AnalyseDatabase sets it to the analysis pane's lines.
void TfrmMain::SetLogTarget(TStrings* Target) { FLogTarget = Target; }

TStrings* TfrmMain::AnalysisLines() const { return FAnalysisLines; }

// ---------------------------------------------------------------------------
// Step 1: the database and its tables.

bool TfrmMain::IsOdbcKind() const { return cmbDBType->currentIndex() == 1; }

// This depends on the open database's connect string, not the combo box. It keeps its answer if
// the kind is switched afterwards.
bool TfrmMain::IsOdbcDatabase() const { return FDatabase && FDatabase->Connect.contains(QLatin1String("ODBC")); }

void TfrmMain::OpenSelectedDatabase() {
    // An already open database is kept. btnBrowseClick clears FDatabaseOpen first to force a new
    // choice.
    if (FDatabaseOpen)
        return;
    // The old database is dropped first, so a failed or cancelled open leaves none.
    FDatabase.reset();
    bool Completed = false;
    bool WaitCursor = false;
    lvTables->setUpdatesEnabled(false);
    // The guard runs on every exit, including returns and exceptions. It restores the cursor only
    // if one was set, turns list updates back on and clears the modified flag.
    auto Finally = qScopeGuard([&] {
        if (WaitCursor)
            QApplication::restoreOverrideCursor();
        lvTables->setUpdatesEnabled(true);
        FModified = false;
        if (Completed)
            FDatabaseOpen = true;
    });
    const Dao::DBEnginePtr Engine = GetDBEngine();
    // Without an engine, GetDBEngine has already shown its message, and the open simply ends.
    if (!Engine)
        return;
    if (IsOdbcKind()) {
        QString Connect = txtDatabase->text();
        // The ODBC chooser may change Connect. A false result means the user cancelled.
        if (!WizardDialogs().ChooseOdbcSource(this, Connect))
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        WaitCursor = true;
        try {
            // The "ODBC;" prefix is added to the text the user chose before it is passed to
            // OpenDatabase. An error is shown and the open ends.
            FDatabase = Engine->OpenDatabase(QString(), 0, true, QStringLiteral("ODBC;") + Connect);
        } catch (const Exception& E) {
            MessageBoxOK(this, E.Message(), QString::fromUtf8(WizardTitle));
            return;
        }
        // The database's own connect string replaces the field text. FODBCText keeps it for when
        // the kind is switched back.
        FODBCText = FDatabase->Connect;
        txtDatabase->setText(FODBCText);
    } else {
        const QString Current = txtDatabase->text();
        const std::unique_ptr<QFileDialog> dlgOpen = NewOpenDialog();
        // The dialog starts in the folder of the current file, or in the program's folder when the
        // field is empty.
        dlgOpen->setDirectory(Current.isEmpty() ? QCoreApplication::applicationDirPath()
                                                : QFileInfo(Current).absolutePath());
        if (!WizardDialogs().ExecFile(*dlgOpen))
            return;
        const QString File = dlgOpen->selectedFiles().value(0);
        // Repainting first redraws the area the dialog covered before the wait cursor and the slow
        // open.
        repaint();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        WaitCursor = true;
        try {
            FDatabase = Engine->OpenDatabase(File, 0, true, QString());
        } catch (const Exception&) {
            MessageDlg(this, QString::fromUtf8(RS_CannotOpen), TMsgDlgType::mtWarning, mbOK);
            // Abort stops the open and, when called from a page change, the page change too. The
            // guard still restores the cursor.
            Abort();
        }
        FJetText = FDatabase->Name;
        txtDatabase->setText(FJetText);
    }
    // The table list is filled before Completed, so a failure while filling leaves the database
    // marked as not open.
    FillTableList();
    Completed = true;
}

// The refresh marks and sweeps. AddTableRow marks each row it adds or finds, and the sweep below
// deletes unmarked rows. Rows that survive keep their check state, for example when system tables
// are shown or hidden.
void TfrmMain::FillTableList() {
    lvTables->setUpdatesEnabled(false);
    // The guard re-enables updates if an exception ends the refresh. On the normal path it is
    // dismissed and updates are enabled directly.
    auto Finally = qScopeGuard([&] { lvTables->setUpdatesEnabled(true); });
    if (FDatabase) {
        for (int I = 0; I < FDatabase->TableDefs.Count(); ++I) {
            try {
                const Dao::TableDef& T = FDatabase->TableDefs.Item(I);
                // A table counts as a system table when its attributes share a bit with
                // SystemTableMask. Such tables are listed only while the box is checked.
                const bool System = (T.Attributes & SystemTableMask) != 0;
                if (!System || chkShowSystem->isChecked())
                    AddTableRow(T.Name, QStringLiteral("Table"), System);
            } catch (const Exception&) {
                // a definition that cannot be read is left out
            }
        }
    }
    // The sweep removes unmarked rows and resets the mark on the others for the next refresh. With
    // no database, no row is marked and the list empties.
    for (int I = 0; I < lvTables->topLevelItemCount();) {
        QTreeWidgetItem* Row = lvTables->topLevelItem(I);
        if (Row->data(0, RowMarkRole).toBool()) {
            Row->setData(0, RowMarkRole, false);
            ++I;
        } else {
            delete lvTables->takeTopLevelItem(I);
        }
    }
    // Sorting is by name, ascending, after the sweep. New rows therefore fall into place among the
    // kept ones.
    lvTables->sortItems(0, Qt::AscendingOrder);
    Finally.dismiss();
    lvTables->setUpdatesEnabled(true);
    // Forward follows the checks, so Step 1 cannot be left forwards with nothing checked through
    // this path.
    btnForward->setEnabled(AnyTableChecked());
}

void TfrmMain::AddTableRow(const QString& Name, const QString& TypeText, bool System) {
    // Rows are matched case-insensitively and without blanks. "orders" finds the existing row
    // "Orders", which then takes the new spelling.
    const QString Key = UpTrim(Name);
    QTreeWidgetItem* Row = nullptr;
    for (int I = 0; I < lvTables->topLevelItemCount() && !Row; ++I)
        if (UpTrim(lvTables->topLevelItem(I)->text(0)) == Key)
            Row = lvTables->topLevelItem(I);
    if (!Row) {
        // New rows are checkable and start unchecked. Existing rows keep the check the user gave
        // them.
        Row = new QTreeWidgetItem(lvTables);
        Row->setFlags(Row->flags() | Qt::ItemIsUserCheckable);
        Row->setCheckState(0, Qt::Unchecked);
    }
    Row->setData(0, RowMarkRole, true);
    Row->setText(0, Name);
    Row->setText(1, BlankTrim(TypeText));
    // The System column holds "yes" for system tables and stays blank otherwise.
    Row->setText(2, System ? QStringLiteral("yes") : QString());
}

bool TfrmMain::AnyTableChecked() const {
    for (int I = 0; I < lvTables->topLevelItemCount(); ++I)
        if (lvTables->topLevelItem(I)->checkState(0) == Qt::Checked)
            return true;
    return false;
}

void TfrmMain::txtDatabaseChange() {
    // Any edit means the open database no longer matches the field. The next page change or list
    // focus opens it anew.
    FDatabaseOpen = false;
    // The text is stored under the current kind, so Jet and ODBC each remember their own last
    // text.
    if (IsOdbcKind())
        FODBCText = txtDatabase->text();
    else
        FJetText = txtDatabase->text();
}

// After a switch, the field shows the text last used for the chosen kind.
void TfrmMain::cmbDBTypeClick() { txtDatabase->setText(IsOdbcKind() ? FODBCText : FJetText); }

void TfrmMain::cmbDBTypeDblClick() {
    const QSignalBlocker Quiet(cmbDBType);  // the field's text stays as it is
    // With signals blocked, cmbDBTypeClick does not run. The field keeps its text, and the next
    // edit stores that text under the new kind.
    cmbDBType->setCurrentIndex(IsOdbcKind() ? 0 : 1);
    txtDatabase->setFocus();
}

void TfrmMain::btnBrowseClick() {
    // Clearing the flag forces OpenSelectedDatabase past its early return, so Browse always asks
    // for a database.
    FDatabaseOpen = false;
    OpenSelectedDatabase();
    if (FDatabaseOpen)
        lvTables->setFocus();
}

void TfrmMain::lvTablesEnter() {
    // Focus in the list opens the database only on Step 1. On other pages focus events do nothing
    // here.
    if (FPageIndex != pgSelectDatabase)
        return;
    try {
        OpenSelectedDatabase();
    } catch (...) {
        txtDatabase->setFocus();
        // Focus goes back to the database field, and the error is rethrown to the GuardedCall that
        // called this handler.
        throw;
    }
    if (lvTables->topLevelItemCount() > 0) {
        // The first row becomes current without changing the selection. It is selected only when
        // nothing else is.
        lvTables->setCurrentItem(lvTables->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
        if (lvTables->selectedItems().isEmpty())
            lvTables->topLevelItem(0)->setSelected(true);
    }
}

void TfrmMain::lvTablesClick() {
    if (FPageIndex == pgSelectDatabase)
        btnForward->setEnabled(AnyTableChecked());
}

void TfrmMain::chkShowSystemClick() {
    try {
        // Refreshing through FillTableList keeps the checks on rows that stay listed. Only rows
        // now hidden lose theirs.
        FillTableList();
        lvTables->setFocus();
    } catch (...) {
        chkShowSystem->setFocus();
        throw;
    }
}

void TfrmMain::mnuTablesSelectAllClick() {
    // Each setCheckState fires itemChanged, so lvTablesClick runs once per row as well.
    for (int I = 0; I < lvTables->topLevelItemCount(); ++I)
        lvTables->topLevelItem(I)->setCheckState(0, Qt::Checked);
    // With every row checked, Forward only needs the list to be non-empty.
    btnForward->setEnabled(lvTables->topLevelItemCount() > 0);
}

void TfrmMain::mnuTablesInvertSelectionClick() {
    for (int I = 0; I < lvTables->topLevelItemCount(); ++I) {
        QTreeWidgetItem* Row = lvTables->topLevelItem(I);
        // Each row's check flips. The result may check nothing, so Forward is recomputed.
        Row->setCheckState(0, Row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    btnForward->setEnabled(AnyTableChecked());
}

// ---------------------------------------------------------------------------
// Step 2: the analysis.

void TfrmMain::AnalyseDatabase() {
    FCancelled = false;
    FAnalysing = true;
    btnCancel->show();
    // Navigation and closing are disabled while the analysis runs. Cancel is the only active
    // button, and closeEvent refuses through FAnalysing.
    btnForward->setEnabled(false);
    btnBack->setEnabled(false);
    btnCloseApp->setEnabled(false);
    SetLogTarget(FAnalysisLines);
    int Remembered = 0;
    // Failed is cleared only by the last statement, so any exception or early end counts as a
    // failure in the guard.
    bool Failed = true;
    auto Closing = qScopeGuard([&] {
        // Runs also when an error ends the analysis; the error then goes on to the error box.
        try {
            if (FCancelled) {
                Log(QString::fromUtf8(RS_Cancelled));
                btnForward->setEnabled(false);
            } else if (!Failed) {
                Log(QString::fromUtf8(RS_Complete));
                btnForward->setEnabled(true);
            } else {
                btnForward->setEnabled(false);  // a failed analysis is no result to go on with
            }
        } catch (...) {
            btnForward->setEnabled(false);
        }
        // Tag 1 means the log got exactly one line after Remembered. Example: two tables log two
        // lines (Remembered 2), then "Analysis Complete" makes 3, so Step 3 follows at once. A
        // rename, a key note or the ODBC note adds lines, and the user stays to read them.
        SetForwardTag(btnForward->isEnabled() && FAnalysisLines->Count() == Remembered + 1 ? 1 : 0);
        pbProgress->setValue(0);
        btnBack->setEnabled(true);
        btnCloseApp->setEnabled(true);
        btnCancel->hide();
        FAnalysing = false;
    });

    // The log, the list of selected tables and the class model are reset, so a repeated analysis
    // starts from nothing.
    LogClear();
    if (!FSelectedTables)
        FSelectedTables = new TStringList();
    else
        FSelectedTables->Clear();
    // The current class is cleared before the class list it points into is emptied.
    FCurrentClass = nullptr;
    ClassItems()->Clear();
    Log(QString::fromUtf8(RS_DeterminingWork));
    for (int I = 0; I < lvTables->topLevelItemCount(); ++I)
        if (lvTables->topLevelItem(I)->checkState(0) == Qt::Checked)
            FSelectedTables->Add(lvTables->topLevelItem(I)->text(0));
    if (FSelectedTables->Count() == 0)
        Log(QString::fromUtf8(RS_NoWork));
    else
        Log(QString::fromUtf8(RS_DatasetsToAnalyse).arg(FSelectedTables->Count()));
    // Remembered counts the lines up to and including the count line. Every line logged after it
    // is measured against this in the guard.
    Remembered = FAnalysisLines->Count();
    if (IsOdbcDatabase())
        Log(QString::fromUtf8(RS_OdbcNote));

    // First pass: every class exists before any field is analysed, so relations find
    // the classes of tables analysed later. Each name is made unique against the
    // classes before it, so the later of two equal names is the one renamed.
    for (int I = 0; I < FSelectedTables->Count(); ++I) {
        // Names get the "T" prefix after the owner prefix is removed. For example "dbo.Orders"
        // becomes "T" plus the valid form of "Orders".
        TClassItem* Item = ClassItems()->Add();
        Item->SetClassName(QStringLiteral("T") + MakeValidName(StripOwner(FSelectedTables->Get(I))));
        Item->MakeUniqueClassName();
        Item->SetTable(FSelectedTables->Get(I));
    }
    // Second pass.
    for (int I = 0; I < FSelectedTables->Count(); ++I) {
        // The bar moves before each table is analysed. Its maximum was set in CanLeavePage to the
        // number of listed rows.
        pbProgress->setValue(I + 1);
        AnalyseTable(FSelectedTables->Get(I), ClassItems()->Items(I));
        if (FCancelled)
            break;
    }
    // Classes are sorted only after a complete pass. A cancelled model stays in table order.
    if (!FCancelled)
        ClassItems()->SortClasses();
    Failed = false;
}

void TfrmMain::AnalyseTable(const QString& TableName, TClassItem* Item) {
    // A cancel or a blank table name leaves the class as the first pass made it.
    if (FCancelled || BlankTrim(TableName).isEmpty())
        return;
    const Dao::TableDef& Def = FDatabase->TableDefs.Item(TableName);
    const QString Stripped = StripOwner(TableName);
    const QString Plain = QStringLiteral("T") + MakeValidName(Stripped);
    // The class is named again from the table name. Any name change MakeUniqueClassName makes is
    // then logged below.
    Item->SetClassName(Plain);
    Item->MakeUniqueClassName();
    Item->SetTable(TableName);
    for (int I = 0; I < Def.Fields.Count(); ++I) {
        AnalyseField(&Def, Def.Fields.Item(I).Name, Item);
        if (FCancelled)
            break;
    }
    // Example: with no primary key found and fields ID and Name, KeyFields becomes "ID;Name;".
    // Each field is followed by a ';'.
    if (BlankTrim(Item->KeyFields()).isEmpty()) {
        Log(Stripped + QString::fromUtf8(RS_NoPrimaryKey));
        QString Keys = Item->KeyFields();
        for (const Dao::Field& F : Def.Fields)
            Keys += F.Name + QLatin1Char(';');
        Item->SetKeyFields(Keys);
    }
    // A name that differs from Plain means MakeUniqueClassName changed it. LogFmt then writes both
    // names.
    if (Item->ClassName() != Plain)
        LogFmt(QString::fromUtf8(RS_ClassRenamed), {Plain, Item->ClassName()});
}

void TfrmMain::AnalyseField(const Dao::TableDef* Def, const QString& FieldName, TClassItem* Item) {
    QCoreApplication::processEvents();  // a Cancel click is handled here
    if (FCancelled || !Def || BlankTrim(FieldName).isEmpty())
        return;
    const Dao::Field* F = nullptr;
    try {
        // The field is looked up by name. A name the definition does not know is logged and
        // rethrown, which ends the whole analysis.
        F = &Def->Fields.Item(FieldName);
    } catch (...) {
        Log(FieldName + QString::fromUtf8(RS_FieldUnknown));
        throw;
    }
    // The property is added before the key check and reference check. Those may then overwrite its
    // kind, type, name and default.
    TPropertyItem* Prop = Item->Properties()->Add();
    Prop->SetDerived(false);
    DetectKeyField(*Def, *F, Item);
    Prop->SetName(MakeValidName(FieldName));
    Prop->SetFieldName(FieldName);
    Prop->SetFieldType(F->Type);
    // Kind 0 is the plain value property. ResolveFieldReferences sets 1 for an object reference
    // and 2 for a list.
    Prop->SetKind(0);
    Prop->SetDataType(FieldTypeNames(F->Type));
    // The field is read-only when its attributes share a bit with ReadOnlyFieldMask.
    Prop->SetReadOnly((F->Attributes & ReadOnlyFieldMask) != 0);
    // For the type codes in SizeIsNoLength the size is stored as 0. For the others it is the
    // field's size.
    Prop->SetSize(SizeIsNoLength(F->Type) ? 0 : F->Size);
    // (no value: a date default such as Date() keeps the data type's default)
    QString Default = DefaultOf(Prop->DataType(), F->DefaultValue).value_or(Prop->Default());
    // When DefaultOf gives empty text and the property had no default, the type's default from
    // FieldTypeDefaults is used.
    if (Default.isEmpty())
        Default = FieldTypeDefaults(F->Type);
    Prop->SetDefault(Default);
    // References come from the database's relations and are looked for only on non-ODBC databases.
    // RS_OdbcNote tells the user this.
    if (!IsOdbcDatabase())
        ResolveFieldReferences(*Def, *F, Prop, Item);
    // Whatever note the property holds is logged. This adds a line and stops the automatic move to
    // Step 3.
    if (!Prop->ChangeNote().isEmpty())
        Log(Prop->ChangeNote());
}

std::optional<QString> TfrmMain::DefaultOf(const QString& DataType, const Variant& Value) {
    const bool IsText = Value.VarType() == varOleStr || Value.VarType() == varString;
    // An empty or null value becomes empty text, which AnalyseField later replaces with the type's
    // default.
    const QString Text = (Value.IsEmpty() || Value.IsNull()) ? QString() : Value.ToString();
    if (DataType == QLatin1String("string")) {
        // Surrounding quotes are removed. For example "\"abc\"" gives "abc". A bare "\"\"" has
        // size 2 and is returned as it is.
        if (Text.size() > 2 && Text.startsWith(QLatin1Char('"')) && Text.endsWith(QLatin1Char('"')))
            return Text.mid(1, Text.size() - 2);
        return Text;
    }
    if (DataType == QLatin1String("boolean")) {
        QString Up = AnsiUpperCase(BlankTrim(Text));
        if (Up.startsWith(QLatin1Char('=')))
            Up = BlankTrim(Up.mid(1));  // Jet writes an expression: =Yes, =No
        static const QStringList TrueWords = {QStringLiteral("J"), QStringLiteral("JA"),   QStringLiteral("Y"),
                                              QStringLiteral("YES"), QStringLiteral("T"), QStringLiteral("TRUE"),
                                              QStringLiteral("-1"), QStringLiteral("1")};
        // Example: "=Yes" becomes "YES" and gives "True". "0", "No" and empty text give "False".
        return TrueWords.contains(Up) ? QStringLiteral("True") : QStringLiteral("False");
    }
    if (DataType == QLatin1String("TDateTime")) {
        // A non-text default, such as a stored date value, is returned as its text form.
        if (!IsText)
            return Text;
        if (AnsiUpperCase(Text.left(4)) == QLatin1String("DATE"))
            return std::nullopt;  // the data type's default stays
        if (Text.startsWith(QLatin1Char('#')))
            return Text.mid(1, std::max<qsizetype>(0, Text.size() - 2));
        return Text;
    }
    // Other data types keep the default's text unchanged.
    return Text;
}

// A field counts as unique when it is auto-incrementing, or when a unique index covers exactly
// this one field. Multi-field unique indexes do not count, and read errors give false.
bool TfrmMain::IsUniqueField(const Dao::TableDef& Def, const Dao::Field& F) {
    try {
        if (F.Attributes & Dao::dbAutoIncrField)
            return true;
        const QString Name = UpTrim(F.Name);
        for (const Dao::Index& X : Def.Indexes) {
            try {
                if (X.Unique && X.Fields.Count() == 1 && UpTrim(X.Fields.Item(0).Name) == Name)
                    return true;
            } catch (const Exception&) {
                // this index does not count
            }
        }
    } catch (const Exception&) {
    }
    return false;
}

void TfrmMain::DetectKeyField(const Dao::TableDef& Def, const Dao::Field& F, TClassItem* Item) {
    auto AddKey = [&] { Item->SetKeyFields(Item->KeyFields() + F.Name + QLatin1Char(';')); };
    // ODBC tables are not checked for primary indexes here. Their unique fields become key fields
    // instead.
    if (IsOdbcDatabase()) {
        if (IsUniqueField(Def, F))
            AddKey();
        return;
    }
    const QString Name = AnsiLowerCase(BlankTrim(F.Name));
    // A field is appended as a key, followed by ';', for each primary index that lists it. Names
    // are compared in lower case without blanks.
    for (const Dao::Index& X : Def.Indexes) {
        if (!X.Primary)
            continue;
        // IndexContainsField
        for (int I = 0; I < X.Fields.Count(); ++I) {
            if (AnsiLowerCase(BlankTrim(X.Fields.Item(I).Name)) == Name) {
                AddKey();
                break;
            }
        }
    }
}

// A single-field relation whose foreign side is this table and field links the property to the
// relation's Table. Each matching relation overwrites the settings of the one before, so the last
// match decides.
void TfrmMain::ResolveFieldReferences(const Dao::TableDef& Def, const Dao::Field& F, TPropertyItem* Prop,
                                      TClassItem* Item) {
    TClassItem* Referenced = nullptr;
    for (const Dao::Relation& R : FDatabase->Relations) {
        try {
            // Multi-field relations are skipped, and so are relations on other tables or fields.
            // Names are compared upper-cased without blanks.
            if (R.Fields.Count() != 1 || UpTrim(R.ForeignTable) != UpTrim(Def.Name) ||
                UpTrim(R.Fields.Item(0).ForeignName) != UpTrim(F.Name))
                continue;
            const QString RefFieldName = R.Fields.Item(0).Name;
            const Dao::TableDef& RefDef = FDatabase->TableDefs.Item(R.Table);
            const Dao::Field& RefField = RefDef.Fields.Item(RefFieldName);
            TClassItem* Target = ClassItems()->FindByTable(R.Table);
            const bool Selected = FSelectedTables->IndexOf(R.Table) >= 0;  // case ignored
            // When the referenced field is unique and its table was selected and has a class, the
            // property becomes a single object reference (kind 1) of that class's type, with
            // default nil.
            if (IsUniqueField(RefDef, RefField)) {
                if (Selected && Target) {
                    Prop->SetDataType(Target->ClassName());
                    Prop->SetDefault(QStringLiteral("nil"));
                    Prop->SetKind(1);
                    Prop->SetName(MakeValidName(F.Name));
                    Referenced = Target;
                }
                // The referenced table and field are recorded even when no class exists for the
                // other side.
                Prop->SetReferencedTable(R.Table);
                Prop->SetReferencedField(RefFieldName);
            } else {
                // A list of the referenced class's objects; without that class (its table is
                // not selected) the property stays a value that names the other side.
                if (Target) {
                    Prop->SetKind(2);
                    Prop->SetDataType(PluralName(Target->ClassName()));
                    Prop->SetDefault(QStringLiteral("nil"));
                    Prop->SetName(MakeValidName(F.Name));
                }
                Prop->SetReferencedTable(R.Table);
                Prop->SetReferencedField(RefFieldName);
            }
        } catch (const Exception&) {
            // an error skips the rest of this relation
        }
    }
    // The reverse list is added only when a relation made this property an object reference.
    if (Prop->Kind() != 1 || !Referenced)
        return;
    // The other class gets a list named after this table. The leading "T" added before pluralising
    // is removed again by mid(1).
    QString ListName = PluralName(QStringLiteral("T") + MakeValidName(Item->Table())).mid(1);
    if (Referenced->Properties()->FindByName(ListName))
        ListName = ListName + QLatin1Char('_') + Prop->Name();
    TPropertyItem* List = Referenced->Properties()->Add();
    List->SetKind(2);
    List->SetName(MakeValidName(ListName));
    // The list's field names are this reference's two sides swapped: its own field is the
    // referenced field, and it points back at this property's field and table.
    List->SetFieldName(Prop->ReferencedField());
    List->SetFieldType(F.Type);
    List->SetReferencedField(Prop->FieldName());
    List->SetReferencedTable(Item->Table());
    List->SetDefault(QStringLiteral("nil"));
    List->SetDataType(PluralName(Item->ClassName()));
    // Derived marks the list as made from the other side's relation. Properties that AnalyseField
    // creates for a table's own fields have it false.
    List->SetDerived(true);
}
