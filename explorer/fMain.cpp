// fMain.cpp - the main window.
#include "fMain.h"

#include "Application.h"
#include "ExplorerServices.h"
#include "ExplorerWindows.h"
#include "Registry.h"
#include "Z_DsgnIntf.h"
#include "Z_System.h"
#include "fAppDockWindow.h"
#include "fClassExplorer.h"
#include "fDataExplorer.h"
#include "fDebugExplorer.h"
#include "fHierarchyExplorer.h"
#include "fSplash.h"
#include "fTypeLib.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>

// Indexed by TDockAlign through AlignOf, so entry 3 holds the left width, 4 the right width and 2
// the bottom height. event() stores an entry when a panel hides; DockWindow and a panel show read
// it back. AlignOf never returns alClient, so entry 5 is never used.
int DockSizes[6] = {DOCK_SIZE_DEFAULT, DOCK_SIZE_DEFAULT, DOCK_SIZE_DEFAULT,
                    DOCK_SIZE_DEFAULT, DOCK_SIZE_DEFAULT, DOCK_SIZE_DEFAULT};

namespace {

// Maps a Qt dock area to the TDockAlign index used for DockSizes. Any other value, such as
// NoDockWidgetArea, gives alNone, which event() treats as nothing to size.
TDockAlign AlignOf(Qt::DockWidgetArea Area) {
    switch (Area) {
        case Qt::LeftDockWidgetArea: return alLeft;
        case Qt::RightDockWidgetArea: return alRight;
        case Qt::BottomDockWidgetArea: return alBottom;
        case Qt::TopDockWidgetArea: return alTop;
        default: return alNone;
    }
}

// Installed as the hint handler in the constructor and cleared in the destructor. When frmMain is
// null, a hint change does nothing.
void MainHintChanged() {
    if (frmMain) frmMain->AppEventsHint();
}

// Fills RSF_RECENT_CAPTION. Doubling "&" keeps a path's ampersands literal instead of making them
// mnemonics: position 2 and "/lib/a&b.so" give "&2. /lib/a&&b.so", shown as "2. /lib/a&b.so" with
// 2 as the accelerator.
QString RecentCaption(int Position, const QString& Path) {
    return QString::fromLatin1(RSF_RECENT_CAPTION).arg(Position).arg(QString(Path).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

}  // namespace

// The list is built once, by the static initializer on the first call. An index outside 0..9 gives
// a null icon instead of failing.
QIcon ilMain(int Index) {
    // Ten images; 3 and 4 are not used.
    static const QList<QIcon> Icons = [] {
        QList<QIcon> L;
        for (const TPicture P : {TPicture::Class, TPicture::ValueProperty, TPicture::ListProperty}) L.append(Picture(P));
        L << QIcon() << QIcon();
        for (const TPicture P : {TPicture::ClassExplorer, TPicture::Open, TPicture::DataExplorer, TPicture::ComWizard,
                                 TPicture::DebugExplorer})
            L.append(Picture(P));
        return L;
    }();
    return Index >= 0 && Index < Icons.size() ? Icons[Index] : QIcon();
}

// Every action is parented to and named after the main window's field, so a search by object name
// finds it. An Image below zero leaves it without an icon, as for Exit and About.
QAction* TfrmMain::NewAction(const char* Name, const QString& Caption, const QString& Hint,
                             const QKeySequence& Shortcut, int Image) {
    auto* A = new QAction(Caption, this);
    A->setObjectName(QLatin1String(Name));
    A->setStatusTip(Hint);
    // No tool tip of its own: a tool button then shows the caption (without
    // "&" and "..."), and follows it when the caption changes.
    A->setShortcut(Shortcut);
    if (Image >= 0) A->setIcon(ilMain(Image));
    return A;
}

// Actions come first, then the menus and toolbar that hold them, then the handlers. The recent
// list is loaded last because it needs FixedFileItemCount and needs miFileNoRecent and N3 already
// in the File menu.
TfrmMain::TfrmMain() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromUtf8(RS_MAIN_CAPTION));
    setWindowIcon(ExplorerIcon());
    resize(702, 530);
    setMinimumSize(300, 250);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
    const auto U = [](const char* S) { return QString::fromUtf8(S); };

    actFileOpenLibrary = NewAction("actFileOpenLibrary", U("&Open a Zorbels® library..."),
                                   U("Open another library containing a Zorbels® Class Model"), QKeySequence(Qt::CTRL | Qt::Key_O), 6);
    actFileCloseLibrary = NewAction("actFileCloseLibrary", U("Close Library"), U("Close the current opened Zorbels® Library"), {}, -1);
    actFileExit = NewAction("actFileExit", U("E&xit"), U("Close the application"), QKeySequence(Qt::ALT | Qt::Key_F4), -1);
    actHelpAbout = NewAction("actHelpAbout", U("&About the Zorbels® Explorer..."), U("Information about the Zorbels® Explorer"), {}, -1);
    actHelpWWW = NewAction("actHelpWWW", U("Go To the Zorbels® &Web..."), U("Go to the Zorbels® Web on the Internet"), {}, -1);
    actViewClassExplorer = NewAction("actViewClassExplorer", U("&Class Explorer"), U("Click to view/hide the Class Explorer"),
                                     QKeySequence(Qt::Key_F6), 5);
    actViewClassAncestor = NewAction("actViewClassAncestor", U("&Ancestor"),
                                     U("Click to view/hide the classname of the ancestor in the Class Explorer"), {}, -1);
    actViewClassPropValue = NewAction("actViewClassPropValue", U("&Value properties"),
                                      U("Click to view/hide value-properties in the Class Explorer"), {}, 1);
    actViewClassPropList = NewAction("actViewClassPropList", U("&List properties"),
                                     U("Click to view/hide TZorbelList-properties in the Class Explorer"), {}, 2);
    actViewClassPropItem = NewAction("actViewClassPropItem", U("&Zorbel properties"),
                                     U("Click to view/hide TZorbel-properties in the Class Explorer"), {}, 0);
    actViewDataExplorer = NewAction("actViewDataExplorer", U("&Data Explorer..."), U("Show the Data Explorer"), QKeySequence(Qt::Key_F8), 7);
    actViewInheritanceExplorer = NewAction("actViewInheritanceExplorer", U("Inheritance Explorer"),
                                           U("Show the Inheritance Explorer"), QKeySequence(Qt::Key_F7), -1);
    actViewCOMWizard = NewAction("actViewCOMWizard", U("COM-Wizard..."), U("Start the Zorbels® COM-Wizard"), QKeySequence(Qt::Key_F9), 8);
    actViewDebugExplorer = NewAction("actViewDebugExplorer", U("Debug Explorer"), U("Click to view/hide the Debug Explorer"), {}, 9);
    for (QAction* A : {actViewClassExplorer, actViewClassAncestor, actViewClassPropValue, actViewClassPropList,
                       actViewClassPropItem, actViewInheritanceExplorer, actViewDebugExplorer})
        A->setCheckable(true);
    // Of the checkable actions, the four Class Explorer filters and the Inheritance Explorer start
    // checked. Class Explorer and Debug Explorer start unchecked until a toggle sets them from the
    // windows' visibility.
    for (QAction* A : {actViewClassAncestor, actViewClassPropValue, actViewClassPropList, actViewClassPropItem,
                       actViewInheritanceExplorer})
        A->setChecked(true);
    actViewDataExplorer->setEnabled(false);
    actViewCOMWizard->setEnabled(false);

    // Menus.
    mnuFile = menuBar()->addMenu(U("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFile->addAction(actFileOpenLibrary);
    mnuFile->addAction(actFileCloseLibrary);
    N4 = mnuFile->addSeparator();
    N4->setObjectName(QStringLiteral("N4"));
    // miFileNoRecent and N3 fence the recent list: RecentItems takes what lies between them, and
    // AddRecentFile inserts right after miFileNoRecent.
    miFileNoRecent = mnuFile->addAction(U(RS_NO_RECENT));
    miFileNoRecent->setObjectName(QStringLiteral("miFileNoRecent"));
    miFileNoRecent->setEnabled(false);
    N3 = mnuFile->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));
    mnuFile->addAction(actFileExit);

    mnuView = menuBar()->addMenu(U("&View"));
    mnuView->setObjectName(QStringLiteral("mnuView"));
    mnuView->addAction(actViewDataExplorer);
    mnuView->addSeparator();
    miViewClass = mnuView->addMenu(U("&Class Explorer"));
    miViewClass->setObjectName(QStringLiteral("miViewClass"));
    miViewClass->menuAction()->setObjectName(QStringLiteral("miViewClass"));
    miViewClass->addAction(actViewClassExplorer);
    miViewClass->addAction(actViewClassAncestor);
    miViewClass->addSeparator();
    miViewClass->addAction(actViewClassPropValue);
    miViewClass->addAction(actViewClassPropItem);
    miViewClass->addAction(actViewClassPropList);
    mnuView->addAction(actViewInheritanceExplorer);
    mnuView->addAction(actViewDebugExplorer);
    mnuView->addSeparator();
    mnuView->addAction(actViewCOMWizard);

    miWindow = menuBar()->addMenu(U("&Window"));
    miWindow->setObjectName(QStringLiteral("miWindow"));
    miWindowTile = miWindow->addAction(U("&Tile"));
    miWindowTile->setObjectName(QStringLiteral("miWindowTile"));
    miWindowCascade = miWindow->addAction(U("&Cascade"));
    miWindowCascade->setObjectName(QStringLiteral("miWindowCascade"));
    miWindowSeparatorBar = miWindow->addSeparator();
    miWindowSeparatorBar->setObjectName(QStringLiteral("miWindowSeparatorBar"));

    mnuHelp = menuBar()->addMenu(U("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelp->addAction(actHelpWWW);
    mnuHelp->addSeparator();
    mnuHelp->addAction(actHelpAbout);

    // Toolbar.
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    // setDefaultAction makes each button follow its action's text, icon, enabled and checked
    // state, so a change to an action shows on its button.
    const auto Button = [this](const char* Name, QAction* A) {
        auto* B = new QToolButton(ToolBar1);
        B->setObjectName(QLatin1String(Name));
        B->setDefaultAction(A);
        B->setAutoRaise(true);
        ToolBar1->addWidget(B);
        return B;
    };
    btnOpen = Button("btnOpen", actFileOpenLibrary);
    ToolBar1->addSeparator();
    btnClassExplorer = Button("btnClassExplorer", actViewClassExplorer);
    btnDataExplorer = Button("btnDataExplorer", actViewDataExplorer);
    Button("btnDebugExplorer", actViewDebugExplorer);
    ToolBar1->addSeparator();
    btnCOMWizard = Button("btnCOMWizard", actViewCOMWizard);

    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    setCentralWidget(MdiArea);
    sbMain = new QStatusBar(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    setStatusBar(sbMain);

    // Handlers (no exception leaves one: GuardedCall).
    const auto On = [this](QAction* A, auto Fn) {
        connect(A, &QAction::triggered, this, [Fn] { GuardedCall(Fn); });
    };
    // The hint is set before the dialog opens, so the status line shows it while a file is chosen.
    // On cancel it is cleared, which AppEventsHint turns back into Ready. When a file is chosen,
    // the hint is not cleared here.
    On(actFileOpenLibrary, [this] {
        SetApplicationHint(QString::fromUtf8(RS_SELECTING_LIBRARY));
        const QString File = Dialogs().OpenFileName(this, QString::fromUtf8(RS_PACKAGE_FILTER), QString::fromUtf8(RS_PACKAGE_SUFFIX));
        if (!File.isEmpty())
            frmClassExplorer->OpenLibrary(File);
        else
            SetApplicationHint(QString());
    });
    // Closing reuses OpenLibrary with an empty path.
    On(actFileCloseLibrary, [] { frmClassExplorer->OpenLibrary(QString()); });
    On(actFileExit, [this] { close(); });
    On(actViewClassExplorer, [this, U] {
        ToggleDockWindow(frmClassExplorer, actViewClassExplorer, U("Hide &Class Explorer"), U("Show &Class Explorer"));
    });
    On(actViewDebugExplorer, [this, U] {
        ToggleDockWindow(frmDebugExplorer, actViewDebugExplorer, U("Hide &Debug Explorer"), U("Show &Debug Explorer"));
    });
    On(actViewInheritanceExplorer, [this] { ToggleDockWindow(frmHierarchyExplorer, actViewInheritanceExplorer, {}, {}); });
    for (QAction* A : {actViewClassAncestor, actViewClassPropValue, actViewClassPropList, actViewClassPropItem})
        On(A, [] { frmClassExplorer->RequestRefresh(); });  // the action checked itself already
    // Opens, or brings forward, the data window of the class selected in the class explorer. No
    // window appears when that name is not a known class.
    On(actViewDataExplorer, [this] { OpenDataExplorer(frmClassExplorer->SelectedClassName(), true); });
    On(actViewCOMWizard, [] { TfrmCOMWizard::Execute(); });
    On(actHelpAbout, [] { ShowAboutBox([] { return new TfrmSplash; }); });
    On(actHelpWWW, [] { GoToWebAddress(); });
    On(miWindowTile, [this] { MdiArea->tileSubWindows(); });
    On(miWindowCascade, [this] { MdiArea->cascadeSubWindows(); });

    // The handler is set and then called once, so the status line reads Ready from the start. The
    // application-wide filter feeds eventFilter's key preview and is removed in the destructor.
    SetHintHandler(&MainHintChanged);
    AppEventsHint();
    qApp->installEventFilter(this);

    // FormCreate.
    FixedFileItemCount = static_cast<int>(mnuFile->actions().size());
    // Wrapped in GuardedCall, so a failing registry read does not abort construction.
    GuardedCall([this] { StoreRecentFiles(false); });
}

// The hint handler is cleared last, so MainHintChanged stays installed while FormDestroy closes
// the data windows.
TfrmMain::~TfrmMain() {
    qApp->removeEventFilter(this);
    FormDestroy();
    SetHintHandler(nullptr);
}

void TfrmMain::FormDestroy() {
    // FDestroyed makes this run at most once. Each step is guarded on its own, so a failure while
    // closing the data windows still lets the recent list be saved.
    if (FDestroyed) return;
    FDestroyed = true;
    GuardedCall([this] { CloseDataWindows(); });
    GuardedCall([this] { StoreRecentFiles(true); });
}

// Visibility is read from the window, not the action; the checked state and, when captions are
// given, the text are then set to match. For example, a hidden Class Explorer is shown, checked
// and captioned "Hide &Class Explorer". A null Window changes nothing.
void TfrmMain::ToggleDockWindow(TAppDockWindow* Window, QAction* Action, const QString& HideCaption,
                                const QString& ShowCaption) {
    if (!Window) return;
    const bool Show = Window->isHidden();
    Window->setVisible(Show);
    Action->setChecked(Show);
    if (!HideCaption.isEmpty()) Action->setText(Show ? HideCaption : ShowCaption);
}

// FormShow runs only on the first show event; later ones only reach the base handler.
void TfrmMain::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    if (FShown) return;
    FShown = true;
    GuardedCall([this] { FormShow(); });
}

// A first argument naming an existing file is opened before the class explorer is docked. View
// actions are handed only to the dock windows that exist. Triggering the Class Explorer action
// when it is unchecked runs the same toggle as a user click.
void TfrmMain::FormShow() {
    const QStringList Args = ExplorerArguments();
    if (!Args.isEmpty() && QFileInfo(Args.first()).isFile()) frmClassExplorer->OpenLibrary(Args.first());
    frmClassExplorer->ViewAction = actViewClassExplorer;
    DockWindow(frmClassExplorer, Qt::LeftDockWidgetArea);
    if (frmDebugExplorer) frmDebugExplorer->ViewAction = actViewDebugExplorer;
    if (frmHierarchyExplorer) frmHierarchyExplorer->ViewAction = actViewInheritanceExplorer;
    if (!actViewClassExplorer->isChecked()) actViewClassExplorer->trigger();
    ZorbelSystem();
}

// AreaEmpty counts only other direct-child dock widgets that are visible, docked and in Area. Only
// when there are none is Window sized from DockSizes, so a window joining an occupied area keeps
// that area's layout. The bottom area is sized vertically; every other area is sized horizontally.
void TfrmMain::DockWindow(TAppDockWindow* Window, Qt::DockWidgetArea Area) {
    bool AreaEmpty = true;
    for (QDockWidget* Other : findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
        if (Other != Window && !Other->isHidden() && !Other->isFloating() && dockWidgetArea(Other) == Area)
            AreaEmpty = false;
    addDockWidget(Area, Window);
    Window->setFloating(false);
    Window->SetDocked(true);
    if (AreaEmpty)
        resizeDocks({Window}, {DockSizes[AlignOf(Area)]},
                    Area == Qt::BottomDockWidgetArea ? Qt::Vertical : Qt::Horizontal);
}

// Dock panel events are consumed whatever they carry. On hide, the size is remembered only when it
// is at least DOCK_PANEL_MIN_SIZE (2), so a panel collapsed to 0 or 1 pixel keeps the earlier
// size. On show, the remembered size is applied only to a window that is docked and visible.
bool TfrmMain::event(QEvent* Event) {
    if (Event->type() == WM_HIDEDOCKPANEL || Event->type() == WM_SHOWDOCKPANEL) {
        auto* E = static_cast<TDockPanelEvent*>(Event);
        const TDockAlign Align = AlignOf(E->Area);
        if (E->Window && Align != alNone) {
            const Qt::Orientation O = E->Area == Qt::BottomDockWidgetArea ? Qt::Vertical : Qt::Horizontal;
            if (Event->type() == WM_HIDEDOCKPANEL) {
                if (E->Size >= DOCK_PANEL_MIN_SIZE) DockSizes[Align] = E->Size;
            } else if (!E->Window->isFloating() && !E->Window->isHidden()) {
                resizeDocks({E->Window.data()}, {DockSizes[Align]}, O);
            }
        }
        return true;
    }
    // Status tips become the application hint instead of the base class's own status-bar message.
    // The hint handler then brings them to sbMain through AppEventsHint.
    if (Event->type() == QEvent::StatusTip) {
        SetApplicationHint(static_cast<QStatusTipEvent*>(Event)->tip());
        return true;
    }
    return QMainWindow::event(Event);
}

bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
    // Key preview: Esc anywhere in the Explorer's windows stops an expand-all.
    // (The key may pass several receivers; FormKeyDown is idempotent.)
    if (Event->type() == QEvent::KeyPress) {
        // Only presses in this window, or in a top-level window whose parent is this one such as a
        // floating dock window, are previewed. The event is never consumed, so the focused widget
        // still gets the key.
        auto* W = qobject_cast<QWidget*>(Watched);
        QWidget* Window = W ? W->window() : nullptr;
        if (Window && (Window == this || Window->parentWidget() == this))
            FormKeyDown(static_cast<QKeyEvent*>(Event)->key());
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TfrmMain::FormKeyDown(int Key) {
    // Keys other than Esc are ignored, and so is Esc when there is no class explorer.
    if (Key == Qt::Key_Escape && frmClassExplorer) frmClassExplorer->CancelExpand();
}

void TfrmMain::AppEventsHint() {
    const QString Hint = ApplicationHint();
    // A hint of only spaces counts as blank, so " " shows RS_READY.
    sbMain->showMessage(Hint.trimmed().isEmpty() ? QString::fromLatin1(RS_READY) : Hint);
}

// Data windows are closed before the base handler runs; the close itself is never refused here.
void TfrmMain::closeEvent(QCloseEvent* Event) {
    GuardedCall([this] { FormCloseQuery(); });
    QMainWindow::closeEvent(Event);
}

void TfrmMain::FormCloseQuery() { CloseDataWindows(); }

// -- Data windows.

TfrmDataExplorer* TfrmMain::OpenDataExplorer(const QString& ClassName, bool Show) {
    // An unknown class name returns before any window is touched. A window already showing the
    // class is reused, so this method gives each class at most one window. A new window goes into
    // FDataWindows before OpenData; when OpenData fails, deleting the window nulls that guarded
    // pointer, which DataWindows then skips.
    if (!ZFindZorbelClass(ClassName)) return nullptr;
    for (TfrmDataExplorer* Data : DataWindows())
        if (Data->ShowsClass(ClassName)) {
            if (Show) ShowDataWindow(Data);
            return Data;
        }
    auto* Data = new TfrmDataExplorer;
    FDataWindows.append(Data);
    Data->SetZorbelClassName(ClassName);
    if (!Data->OpenData()) {
        // The error box has shown why; no half-open window stays behind.
        delete Data;
        return nullptr;
    }
    if (Show) ShowDataWindow(Data);
    return Data;
}

void TfrmMain::ShowDataWindow(TfrmDataExplorer* Data) {
    // Frame holds the subwindow once it has been made; a null or non-subwindow Frame gets a new
    // one. WA_DeleteOnClose makes closing the subwindow delete it together with Data, its child,
    // which nulls Data's entry in FDataWindows.
    auto* Sub = qobject_cast<QMdiSubWindow*>(Data->Frame);
    if (!Sub) {
        Sub = MdiArea->addSubWindow(Data);
        Data->Frame = Sub;
        // Every activation of the frame calls FormActivate through GuardedCall. The connection
        // ends when Data is destroyed.
        connect(Sub, &QMdiSubWindow::aboutToActivate, Data, [Data] { GuardedCall([Data] { Data->FormActivate(); }); });
        Sub->setAttribute(Qt::WA_DeleteOnClose);
    }
    Sub->show();
    MdiArea->setActiveSubWindow(Sub);
}

// Pointers nulled by deleted windows are dropped, and creation order is kept.
QList<TfrmDataExplorer*> TfrmMain::DataWindows() const {
    QList<TfrmDataExplorer*> Alive;
    for (const QPointer<TfrmDataExplorer>& P : FDataWindows)
        if (P) Alive.append(P.data());
    return Alive;
}

void TfrmMain::CloseDataWindows() {
    // Iterates a snapshot, so deleting a window does not disturb the loop. Removing the subwindow
    // first detaches Data from it, so Data and Sub are deleted one by one. A window that was never
    // shown has no subwindow parent and is deleted alone.
    for (TfrmDataExplorer* Data : DataWindows()) {
        GuardedCall([Data] { Data->FormCloseQuery(true); });
        QWidget* Frame = Data->parentWidget();
        auto* Sub = qobject_cast<QMdiSubWindow*>(Frame);
        if (Sub) {
            // Frame is cleared so it does not keep naming the subwindow that is deleted next.
            Data->Frame = nullptr;
            MdiArea->removeSubWindow(Sub);  // the data window leaves the frame
            delete Data;
            delete Sub;
        } else {
            delete Data;
        }
    }
    // The Window menu is then rebuilt from the MDI children that remain.
    FDataWindows.clear();
    UpdateWindowMenu(nullptr);
}

// Everything after miWindowSeparatorBar is deleted and rebuilt, so Tile and Cascade stay. Exclude
// may be a subwindow or the widget inside it; either is left out. Object names use the creation
// index, so a skipped child leaves a gap, such as Window0 followed by Window2.
void TfrmMain::UpdateWindowMenu(QWidget* Exclude) {
    QList<QAction*> Items = miWindow->actions();
    const qsizetype Bar = Items.indexOf(miWindowSeparatorBar);
    for (qsizetype I = Bar + 1; I < Items.size(); ++I) {
        miWindow->removeAction(Items[I]);
        delete Items[I];
    }
    const QList<QMdiSubWindow*> Children = MdiArea->subWindowList(QMdiArea::CreationOrder);
    for (int I = 0; I < Children.size(); ++I) {
        QMdiSubWindow* Sub = Children[I];
        if (Exclude && (static_cast<QWidget*>(Sub) == Exclude || Sub->widget() == Exclude)) continue;
        auto* Item = miWindow->addAction(Sub->windowTitle());
        Item->setObjectName(QStringLiteral("Window%1").arg(I));
        connect(Item, &QAction::triggered, this, [this, Item] { GuardedCall([&] { WindowMenuClick(Item); }); });
    }
}

// Matches on the title after removing "&" from the item text. The first subwindow in creation
// order with that title is activated, so two windows with the same title both lead to the earlier
// one. No match does nothing.
void TfrmMain::WindowMenuClick(QAction* Sender) {
    const QString Caption = Sender->text().remove(QLatin1Char('&'));
    for (QMdiSubWindow* Sub : MdiArea->subWindowList(QMdiArea::CreationOrder))
        if (Sub->windowTitle() == Caption) {
            MdiArea->setActiveSubWindow(Sub);
            return;
        }
}

// -- Recent list.

QList<QAction*> TfrmMain::RecentItems() const {
    // The slice between miFileNoRecent and N3. With two recent items the File menu has eight
    // actions, with miFileNoRecent at 3 and N3 at 6, which gives indexes 4 and 5.
    const QList<QAction*> All = mnuFile->actions();
    const qsizetype From = All.indexOf(miFileNoRecent) + 1;
    const qsizetype To = All.indexOf(N3);
    return All.mid(From, To - From);
}

// The difference from FixedFileItemCount: eight actions minus six gives two recent items.
int TfrmMain::RecentFileCount() const { return static_cast<int>(mnuFile->actions().size()) - FixedFileItemCount; }

QString TfrmMain::GetRecentFile(int Index) const {
    const QList<QAction*> Items = RecentItems();
    if (Index < 0 || Index >= Items.size())
        throw EListError(QString::fromLatin1(RSF_INDEX_OUT_OF_BOUNDS).arg(Index));
    return Items[Index]->data().toString();
}

// A blank path is ignored. A path already listed (an exact, case-sensitive match after trimming)
// is moved, not duplicated; a new one gets a placeholder caption. Either way the item goes to the
// top of the list and every caption is renumbered, so adding B to [A] gives "&1. B", "&2. A".
void TfrmMain::AddRecentFile(const QString& Path) {
    const QString Trimmed = Path.trimmed();
    if (Trimmed.isEmpty()) return;
    QAction* Item = nullptr;
    for (QAction* A : RecentItems())
        if (A->data().toString() == Trimmed) Item = A;
    if (Item) {
        mnuFile->removeAction(Item);
    } else {
        Item = new QAction(RecentCaption(1, Trimmed), mnuFile);
        Item->setData(Trimmed);
        // The item belongs to mnuFile. Its click reads the item's own data, so renumbering never
        // changes which path it opens.
        connect(Item, &QAction::triggered, this, [this, Item] { GuardedCall([&] { RecentFileClick(Item); }); });
    }
    const QList<QAction*> All = mnuFile->actions();
    mnuFile->insertAction(All.value(All.indexOf(miFileNoRecent) + 1), Item);
    RenumberRecentFiles();
    // The placeholder shows only while the list is empty.
    miFileNoRecent->setVisible(RecentFileCount() == 0);
}

void TfrmMain::RenumberRecentFiles() {
    int N = 0;
    for (QAction* A : RecentItems()) A->setText(RecentCaption(++N, A->data().toString()));
}

void TfrmMain::ClearRecentFiles() {
    for (QAction* A : RecentItems()) {
        mnuFile->removeAction(A);
        delete A;
    }
    miFileNoRecent->setVisible(true);
}

// Saving writes Count and File0..File(Count-1) in menu order, newest first. Values beyond Count
// left from a longer earlier list stay in the registry but are ignored on load.
void TfrmMain::StoreRecentFiles(bool Save) {
    TRegistry Reg;
    Reg.OpenKey(QString::fromLatin1(RECENT_KEY), true);
    if (Save) {
        const int Count = RecentFileCount();
        Reg.WriteInteger(QStringLiteral("Count"), Count);
        for (int I = 0; I < Count; ++I) Reg.WriteString(QStringLiteral("File%1").arg(I), GetRecentFile(I));
        Reg.CloseKey();
        return;
    }
    qint32 Count = 0;
    // When Count cannot be read, 0 is written back and the list is cleared.
    try {
        Count = Reg.ReadInteger(QStringLiteral("Count"));
    } catch (const Exception&) {
        Reg.WriteInteger(QStringLiteral("Count"), 0);
        Count = 0;
    }
    if (Count > 0) {
        // Only the values present below Count, newest last: a huge Count costs nothing.
        QList<int> Present;
        // Only names that are exactly "File" plus a canonical number count, so "File07" or
        // "File-1" are skipped.
        for (const QString& Name : Reg.ValueNames()) {
            bool Ok = false;
            const int I = Name.startsWith(QLatin1String("File")) ? Name.mid(4).toInt(&Ok) : -1;
            if (Ok && I >= 0 && I < Count && Name == QStringLiteral("File%1").arg(I)) Present.append(I);
        }
        // Sorting descending, with each AddRecentFile putting its path on top, leaves File0 first.
        // With Count 3 and only File2 and File0 present, File2 is added, then File0, giving "&1."
        // File0 and "&2." File2.
        std::sort(Present.begin(), Present.end(), std::greater<int>());
        for (int I : Present) AddRecentFile(Reg.ReadString(QStringLiteral("File%1").arg(I)));
    } else {
        // A Count of 0 or below empties the list.
        ClearRecentFiles();
    }
    Reg.CloseKey();
}

void TfrmMain::RecentFileClick(QAction* Sender) {
    const QString Path = Sender->data().toString();
    // The path is checked before opening. A moved or deleted file only brings a warning and stays
    // in the list.
    if (QFileInfo(Path).isFile())
        frmClassExplorer->OpenLibrary(Path);
    else
        Dialogs().MessageBox(TMsgDlgType::mtWarning, QString::fromUtf8(RSF_FILE_NOT_ACCESSIBLE).arg(Path));
}
