// fClassExplorer.cpp - package loading and the class tree.
#include "fClassExplorer.h"

#include "Application.h"
#include "ExplorerServices.h"
#include "ExplorerWindows.h"
#include "Z_Base.h"
#include "Z_Cache.h"
#include "Z_Database.h"
#include "Z_DsgnIntf.h"
#include "Z_System.h"
#include "fHierarchyExplorer.h"
#include "fMain.h"
#include "uUtils.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Tree items sort by text without regard to case, at every level.
class TClassNode : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // QTreeWidget calls this while sorting is enabled, and it applies at every level because
    // NewNode creates every item as a TClassNode. Texts compare without regard to case, so
    // "tAddress" sorts before "TOrder".
    bool operator<(const QTreeWidgetItem& Other) const override {
        return text(0).compare(Other.text(0), Qt::CaseInsensitive) < 0;
    }
};

// Builds a panel that paints its own background, so it hides the tree it shares a grid cell with.
// The panel holds one centred, word-wrapped label. Label receives that label so the caller can
// install its event filter on it.
QWidget* NewCoverPanel(const char* PanelName, const char* LabelName, const QString& Text, QLabel*& Label,
                       QWidget* Parent) {
    auto* Panel = new QWidget(Parent);
    Panel->setObjectName(QLatin1String(PanelName));
    Panel->setAutoFillBackground(true);
    auto* L = new QVBoxLayout(Panel);
    Label = new QLabel(Text, Panel);
    Label->setObjectName(QLatin1String(LabelName));
    Label->setAlignment(Qt::AlignCenter);
    Label->setWordWrap(true);
    L->addWidget(Label);
    return Panel;
}

}  // namespace

// The constructor builds the toolbar, then the tree with its two cover panels stacked in one cell,
// then the status bar, and finally the zero-delay idle timer through which all rebuilds and
// expand-all endings run.
TfrmClassExplorer::TfrmClassExplorer(QWidget* Parent)
    : TAppDockWindow(QString::fromUtf8(RS_CLASSEXPLORER_CAPTION), Parent) {
    setObjectName(QStringLiteral("frmClassExplorer"));
    resize(222, 233);
    setMinimumSize(50, 150);

    auto* Body = new QWidget(this);
    auto* Layout = new QVBoxLayout(Body);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);

    Toolbar = new QToolBar(Body);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    // Buttons are created only when the main window already exists, because each one borrows one
    // of its actions. An entry with a null name stands for the separator.
    if (frmMain) {
        const struct {
            const char* Name;
            QAction* Action;
        } Buttons[] = {{"btnAncestor", frmMain->actViewClassAncestor},
                       {nullptr, nullptr},
                       {"btnPropValue", frmMain->actViewClassPropValue},
                       {"btnPropItem", frmMain->actViewClassPropItem},
                       {"btnPropList", frmMain->actViewClassPropList}};
        for (const auto& B : Buttons) {
            if (!B.Name) {
                Toolbar->addSeparator()->setObjectName(QStringLiteral("Sep1"));
                continue;
            }
            auto* Btn = new QToolButton(Toolbar);
            Btn->setObjectName(QLatin1String(B.Name));
            // Through its default action the button takes the action's icon and checked state, and
            // a click triggers the action. The ancestor and property toggles therefore stay in
            // step with the main window's menu.
            Btn->setDefaultAction(B.Action);
            Btn->setAutoRaise(true);
            Toolbar->addWidget(Btn);
        }
    }
    Layout->addWidget(Toolbar);

    pnlDetail = new QWidget(Body);
    pnlDetail->setObjectName(QStringLiteral("pnlDetail"));
    auto* Stack = new QGridLayout(pnlDetail);
    Stack->setContentsMargins(0, 0, 0, 0);
    tvClass = new QTreeWidget(pnlDetail);
    tvClass->setObjectName(QStringLiteral("tvClass"));
    tvClass->setHeaderHidden(true);
    // The column takes its widest entry ("OrderLines[..]: TOrderLinesList"):
    // a narrow window scrolls sideways instead of cutting the text.
    tvClass->header()->setStretchLastSection(false);
    tvClass->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tvClass->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The tree stays disabled until ScanLibrary finds classes or a library is loaded.
    tvClass->setEnabled(false);
    tvClass->setIndentation(19);
    tvClass->setSortingEnabled(true);
    tvClass->sortByColumn(0, Qt::AscendingOrder);
    // Key presses reach eventFilter first, so keypad "*" can be taken before the tree handles it.
    tvClass->installEventFilter(this);
    pnlNoClasses = NewCoverPanel("pnlNoClasses", "lblNoClasses", QString::fromUtf8(RS_NO_CLASSES), lblNoClasses, pnlDetail);
    pnlNoLibrary = NewCoverPanel("pnlNoLibrary", "lblNoLibrary", QString::fromUtf8(RS_NO_LIBRARY), lblNoLibrary, pnlDetail);
    lblNoClasses->installEventFilter(this);
    lblNoLibrary->installEventFilter(this);
    // The tree and both cover panels occupy the same cell, and the raised, visible one is drawn on
    // top. At start pnlNoLibrary covers the tree, which matches the "no library" state.
    Stack->addWidget(tvClass, 0, 0);
    Stack->addWidget(pnlNoClasses, 0, 0);
    Stack->addWidget(pnlNoLibrary, 0, 0);
    pnlNoClasses->hide();
    pnlNoLibrary->raise();
    Layout->addWidget(pnlDetail, 1);

    sbStatus = new QStatusBar(Body);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    Layout->addWidget(sbStatus);
    setWidget(Body);

    // With a zero interval the single-shot timer fires once the events already queued have been
    // handled.
    FIdleTimer = new QTimer(this);
    FIdleTimer->setSingleShot(true);
    FIdleTimer->setInterval(0);
    connect(FIdleTimer, &QTimer::timeout, this, [this] {
        // FNested is above zero when the timeout is delivered from inside ProcessMessagesNested.
        // The timer is then re-armed, so the tree is never rebuilt in the middle of an expansion
        // or a scan. The timer is no longer active at this point, so RequestIdle really restarts
        // it.
        if (FNested > 0) {
            RequestIdle();  // not inside nested event processing: try again later
            return;
        }
        GuardedCall([this] { AppEventsIdle(); });
    });

    // itemExpanded is emitted after the node opens. tvClassExpanding then replaces its children.
    connect(tvClass, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* Node) { GuardedCall([&] { tvClassExpanding(Node); }); });
    connect(tvClass, &QTreeWidget::currentItemChanged, this, [this] { GuardedCall([this] { tvClassChange(); }); });
}

// Closing the library on destruction finalizes and unloads any package this window loaded.
TfrmClassExplorer::~TfrmClassExplorer() { FormDestroy(); }

void TfrmClassExplorer::FormDestroy() {
    GuardedCall([this] { OpenLibrary(QString()); });
}

void TfrmClassExplorer::DockedChanged() {
    // The base class restores or lifts the size constraints first. The status bar shows only while
    // the window floats.
    TAppDockWindow::DockedChanged();
    sbStatus->setVisible(!Docked());
}

// The caller's name is not used; the answer is only the Scanning flag.
bool TfrmClassExplorer::IsScanning(const QString&) { return Scanning; }

void TfrmClassExplorer::RequestIdle() {
    // Requests made before the timer fires merge into one idle run.
    if (!FIdleTimer->isActive()) FIdleTimer->start();
}

void TfrmClassExplorer::ProcessMessagesNested() {
    // A counter rather than a flag, so nested calls keep the idle work held off until the
    // outermost one returns. User input stays queued meanwhile, so no click or key can start
    // another action halfway through a scan or an expansion.
    ++FNested;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    --FNested;
}

void TfrmClassExplorer::RequestRefresh() {
    RescanPending = true;
    RequestIdle();
}

void TfrmClassExplorer::CancelExpand() {
    CancelRequested = true;
    RequestIdle();
}

// This works in two passes. A pass that finds a rescan pending rebuilds both trees and, if an
// expand-all or cancel is still open, asks for one more pass. The next pass, with nothing pending,
// turns tree painting back on and clears both flags.
void TfrmClassExplorer::AppEventsIdle() {
    if (RescanPending) {
        RescanPending = false;
        ScanLibrary();
        if (frmHierarchyExplorer) frmHierarchyExplorer->RebuildHierarchy();
        if (ExpandingAll || CancelRequested) RequestIdle();
    } else {
        if (ExpandingAll) tvClass->setUpdatesEnabled(true);
        ExpandingAll = false;
        CancelRequested = false;
    }
}

// -- Package loading.

void TfrmClassExplorer::UnloadCurrentPackage() {
    // The handle is copied because PackageHandle is cleared before the in-use checks, which still
    // need the package. If FinalizePackage raises, PackageHandle is left untouched.
    TPackageHandle Package = PackageHandle;
    FinalizePackage(Package);  // raises when a unit fails: the package stays as it is
    PackageHandle = nullptr;
    // The package's connection means nothing once it is gone.
    Z_DBPassword.clear();
    Z_DBUsername.clear();
    Z_DBConnection.clear();
    // The package counts as in use if any registered class or list class, live list, or class
    // cache of the system comes from it. Each loop stops at the first hit.
    bool InUse = false;
    for (int I = 0; I < ZGetRegisteredClassCount() && !InUse; ++I)
        InUse = PackageContains(Package, ZGetRegisteredZorbelClass(I)) ||
                PackageContains(Package, ZGetRegisteredZorbelListClass(I));
    if (ZorbelSystemPresent()) {
        if (TList* Lists = ZorbelSystem()->ZorbelLists())
            for (int I = 0; I < Lists->Count() && !InUse; ++I) {
                auto* List = static_cast<TObject*>(Lists->Items(I));
                InUse = List && PackageContains(Package, List->ClassType());
            }
        // The cache keeps a class cache (emptied, not removed) per class it has seen.
        if (TZorbelCache* Cache = ZorbelSystem()->Cache())
            for (int I = 0; I < Cache->ClassCacheCount() && !InUse; ++I)
                InUse = PackageContains(Package, Cache->GetItem(I)->ZorbelClass());
    }
    // PackageHandle is already null at this point, so a later OpenLibrary does not try to finalize
    // this package again.
    if (InUse) {
        // Left mapped on purpose: unmapping would pull live classes from under their objects.
        const QString Path = PackagePath(Package);
        KeepPackageMapped(Package);
        Dialogs().MessageBox(TMsgDlgType::mtError, QString::fromUtf8(RSF_STILL_IN_USE).arg(Path));
        return;
    }
    ClosePackage(Package);
}

void TfrmClassExplorer::OpenLibrary(const QString& AName) {
    // An empty name stays empty, meaning no library. Any other name is made absolute, so a
    // relative name and the full path of the same file compare equal to LibraryName.
    const QString Name = AName.isEmpty() ? QString() : QFileInfo(AName).absoluteFilePath();
    // Opening the current library again does nothing, so it is not reloaded.
    if (Name == LibraryName) return;
    // Data windows close before the unload. If the finalization raises, the exception leaves this
    // method with LibraryName and PackageHandle unchanged.
    if (!LibraryName.isEmpty()) {
        if (frmMain) frmMain->CloseDataWindows();
        if (PackageHandle) UnloadCurrentPackage();
    }
    LibraryName = Name;
    // The rescan is queued before the load, so the tree follows whatever state the load ends in.
    RequestRefresh();
    PackageHandle = nullptr;
    if (!Name.isEmpty()) {
        QString Failure;
        bool Failed = false;
        try {
            // A module the process already holds gets no handle here. PackageHandle stays null, so
            // closing the library later does not unload it.
            if (ModuleLoaded(Name)) {
                SetApplicationHint(QString::fromUtf8(RSF_ALREADY_LOADED).arg(Name));
            } else {
                QString Error;
                PackageHandle = LoadPackage(Name, Error);
                // A null handle becomes an exception, so every kind of failure ends in the same
                // handler below.
                if (!PackageHandle) throw EPackageError(Error);
            }
            pnlNoLibrary->hide();
            const QString Caption = QString::fromUtf8(RSF_LIBRARY_CAPTION).arg(QFileInfo(Name).fileName());
            setWindowTitle(Caption);
            Application()->SetTitle(Caption);
            if (frmMain) {
                // The data explorer is offered only if the load left a database connection set.
                if (!Z_DBConnection.isEmpty()) {
                    frmMain->actViewDataExplorer->setEnabled(true);
                } else {
                    Dialogs().MessageBox(TMsgDlgType::mtInformation, QString::fromUtf8(RS_NO_CONNECTION));
                    frmMain->actViewDataExplorer->setEnabled(false);
                }
            }
        } catch (const Exception& E) {
            Failed = true;
            Failure = OwnText(E.Message());  // leave the handler before touching the package again
        } catch (const std::exception& E) {
            Failed = true;
            Failure = QString::fromUtf8(E.what());
        } catch (...) {
            Failed = true;
            Failure = QStringLiteral("Unknown exception");
        }
        // The state is undone back to "none": whatever got loaded is unloaded, LibraryName is
        // cleared and the default title returns. The handle is cleared even if that unload raises.
        if (Failed) {
            if (PackageHandle) {
                GuardedCall([this] { UnloadCurrentPackage(); });
                PackageHandle = nullptr;
            }
            pnlNoLibrary->show();
            pnlNoLibrary->raise();
            LibraryName.clear();
            SetApplicationHint(QString::fromUtf8(RSF_ERROR_LOADING).arg(Name));
            setWindowTitle(QString::fromUtf8(RS_KESTRUM_CAPTION));
            Application()->SetTitle(QString::fromUtf8(RS_KESTRUM_CAPTION));
            Dialogs().MessageBox(TMsgDlgType::mtWarning, QString::fromUtf8(RSF_CANNOT_LOAD).arg(Failure));
        }
    }
    if (frmMain) {
        // The COM wizard is available only while a library is open.
        frmMain->actViewCOMWizard->setEnabled(!LibraryName.isEmpty());
        frmMain->AddRecentFile(LibraryName);
    }
}

// -- The tree.

QTreeWidgetItem* TfrmClassExplorer::NewNode(QTreeWidgetItem* Parent, const QString& Text, int Image, bool WithDummy) {
    // A null Parent makes the node a root of the tree.
    auto* Node = Parent ? new TClassNode(Parent) : new TClassNode(tvClass);
    Node->setText(0, Text);
    Node->setIcon(0, ilMain(Image));
    // The placeholder child gives the node an expand arrow without reading its properties. The
    // first expansion replaces it.
    if (WithDummy) (new TClassNode(Node))->setText(0, QString::fromLatin1(RS_DUMMY_NODE));
    // Roots and nodes built during a scan are never greyed. Only a property node that repeats a
    // class above it gets the recursive colour.
    if (!Scanning && Parent && IsRecursiveNode(Node)) Node->setForeground(0, QColor(QRgb(RECURSIVE_NODE_COLOR)));
    return Node;
}

// For example, the text is "TOrder (TBase)" while the ancestor toggle is checked and the class has
// a parent, and plain "TOrder" otherwise.
QString TfrmClassExplorer::ClassNodeText(const TClassInfo* Cls) const {
    QString Text = Cls->ClassName();
    if (Cls->ClassParent() && frmMain && frmMain->actViewClassAncestor->isChecked())
        Text += QStringLiteral(" (") + Cls->ClassParent()->ClassName() + QStringLiteral(")");
    return OwnText(Text);
}

// The Scanning flag refuses re-entry, for example from the nested event processing below. Finally
// runs on both the normal and the exception path, so painting, the cursor and the flag are always
// restored and the first root becomes current.
void TfrmClassExplorer::ScanLibrary() {
    if (IsScanning(QStringLiteral("ScanLibrary"))) return;
    Scanning = true;
    tvClass->setUpdatesEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto Finally = [this] {
        tvClass->setUpdatesEnabled(true);
        if (tvClass->topLevelItemCount() > 0) tvClass->setCurrentItem(tvClass->topLevelItem(0));
        QApplication::restoreOverrideCursor();
        Scanning = false;
    };
    try {
        // Pending paint and cursor events run before the tree is cleared. FNested keeps the idle
        // timer from starting another scan inside this call.
        ProcessMessagesNested();
        while (tvClass->topLevelItemCount() > 0) delete tvClass->takeTopLevelItem(0);
        const int Count = ZGetRegisteredClassCount();
        for (int I = 0; I < Count; ++I)
            if (TZorbelClass Cls = ZGetRegisteredZorbelClass(I)) NewNode(nullptr, ClassNodeText(Cls), 0, true);
        // There are three outcomes: classes found, which shows the tree; a library with no
        // classes, which raises the "no classes" panel; or no library, which raises the "no
        // library" panel.
        if (tvClass->topLevelItemCount() > 0) {
            pnlNoClasses->hide();
            tvClass->setEnabled(true);
            tvClass->setBackgroundRole(QPalette::Base);
            SetApplicationHint(QString::fromUtf8(RSF_CLASSES_FOUND).arg(Count));
        } else if (!LibraryName.isEmpty()) {
            pnlNoClasses->show();
            pnlNoClasses->raise();
            tvClass->setEnabled(true);
            tvClass->setBackgroundRole(QPalette::Button);
            SetApplicationHint(QString::fromUtf8(RS_NO_CLASSES_FOUND));
        } else {
            pnlNoLibrary->show();
            pnlNoLibrary->raise();
            SetApplicationHint(QString::fromUtf8(RS_NO_LIBRARY_SELECTED));
        }
    } catch (...) {
        Finally();
        throw;
    }
    Finally();
}

// Each published property becomes one of three kinds of row: an object of a known class (image 0,
// expandable), a list (image 2, expandable) or a plain value (image 1, a leaf). Each kind is
// dropped while its toolbar toggle is unchecked.
void TfrmClassExplorer::AddPropertyNodes(const TClassInfo* Cls, QTreeWidgetItem* Node) {
    if (!Cls || !frmMain) return;
    const bool Ancestor = frmMain->actViewClassAncestor->isChecked();
    for (const TPropInfo* P : Cls->Properties()) {
        const QString T = P->PropType->Name;
        if (TZorbelClass Item = ZFindZorbelClass(T)) {
            // continue: a property whose type is a known class never falls through to the value
            // branch, even while object rows are hidden.
            if (!frmMain->actViewClassPropItem->isChecked()) continue;
            QString Text = P->Name + QStringLiteral(": ") + T;
            if (Ancestor && Item->ClassParent())
                Text += QStringLiteral(" (") + Item->ClassParent()->ClassName() + QStringLiteral(")");
            NewNode(Node, OwnText(Text), 0, true);
            continue;
        }
        int ListIndex = -1;
        // The search is case-insensitive over the registered list classes, and the first match
        // wins. The row then names the item class registered at the same index. For example, if
        // list type "TLineList" is found at index 3 and the class at index 3 is "TLine", the text
        // is "Lines[..]: TLine".
        for (int I = 0; I < ZGetRegisteredClassCount() && ListIndex < 0; ++I) {
            TZorbelListClass L = ZGetRegisteredZorbelListClass(I);
            if (L && L->ClassName().compare(T, Qt::CaseInsensitive) == 0) ListIndex = I;
        }
        if (ListIndex >= 0) {
            if (frmMain->actViewClassPropList->isChecked())
                NewNode(Node, OwnText(P->Name + QStringLiteral("[..]: ") + ZGetRegisteredZorbelClass(ListIndex)->ClassName()),
                        2, true);
        } else if (frmMain->actViewClassPropValue->isChecked()) {
            NewNode(Node, OwnText(P->Name + QStringLiteral(": ") + T), 1, false);
        }
    }
}

void TfrmClassExplorer::tvClassExpanding(QTreeWidgetItem* Node) {
    // Expansions are ignored during a scan and after a cancel, until the next idle pass clears
    // CancelRequested.
    if (CancelRequested || Scanning) return;
    // During expand-all a node that repeats a class above it closes again. Otherwise a class
    // holding itself would expand without end. tvClassKeyDown sees it closed and skips its
    // children.
    if (IsRecursiveNode(Node) && ExpandingAll) {
        Node->setExpanded(false);
        return;
    }
    while (Node->childCount() > 0) delete Node->takeChild(0);
    // The class is looked up by the name in the node text. Without a match the node stays empty.
    if (TZorbelClass Cls = ZFindZorbelClass(NodeClassName(Node->text(0)))) AddPropertyNodes(Cls, Node);
    // This keeps the window responsive during a long expand-all, while the idle work stays held
    // off.
    ProcessMessagesNested();
}

bool TfrmClassExplorer::tvClassKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
    if (Key != Qt::Key_Asterisk || !(Modifiers & Qt::KeypadModifier)) return false;
    QTreeWidgetItem* Start = tvClass->currentItem();
    // With no current node the key is still taken, but nothing expands.
    if (!Start) return true;
    // Painting stops until the idle pass started here runs. Because of FNested, that pass cannot
    // run before the whole loop below has finished.
    ExpandingAll = true;
    tvClass->setUpdatesEnabled(false);
    RequestIdle();
    // Depth first, each node expanded before its children are visited (its
    // expansion refills them); a refused node keeps its placeholder.
    QList<QTreeWidgetItem*> Pending{Start};
    // The list is used as a stack, and children are pushed in reverse so that child 0 is visited
    // first. A node is opened before its children are read, because opening it is what fills them.
    while (!Pending.isEmpty()) {
        QTreeWidgetItem* Node = Pending.takeLast();
        // Nodes without children are value rows or empty classes, and are skipped.
        if (Node->childCount() == 0) continue;
        Node->setExpanded(true);
        if (!Node->isExpanded()) continue;
        for (int I = Node->childCount() - 1; I >= 0; --I) Pending.append(Node->child(I));
    }
    return true;
}

void TfrmClassExplorer::tvClassChange() {
    if (!frmMain) return;
    // Every node, property rows included, names the class at its root.
    const QString Name = SelectedClassName();
    frmMain->actViewDataExplorer->setText(QString::fromUtf8(RSF_EXPLORE_CAPTION).arg(Name));
    frmMain->actViewDataExplorer->setStatusTip(QString::fromUtf8(RSF_EXPLORE_HINT).arg(Name));
}

void TfrmClassExplorer::lblClassesDblClick() {
    if (frmMain) frmMain->actFileOpenLibrary->trigger();
}

bool TfrmClassExplorer::eventFilter(QObject* Watched, QEvent* Event) {
    // Only keypad "*" is taken. Every other key reaches the tree as usual.
    if (Watched == tvClass && Event->type() == QEvent::KeyPress) {
        auto* Key = static_cast<QKeyEvent*>(Event);
        bool Taken = false;
        GuardedCall([&] { Taken = tvClassKeyDown(Key->key(), Key->modifiers()); });
        if (Taken) return true;
    }
    // A double-click on either cover label always opens the library dialog, and the event is
    // consumed.
    if ((Watched == lblNoClasses || Watched == lblNoLibrary) && Event->type() == QEvent::MouseButtonDblClick) {
        GuardedCall([this] { lblClassesDblClick(); });
        return true;
    }
    return TAppDockWindow::eventFilter(Watched, Event);
}

// -- Reading the tree.

QString TfrmClassExplorer::SelectedClassName() const {
    const QTreeWidgetItem* Node = tvClass->currentItem();
    // The answer is empty while no library is loaded or no node is current.
    if (LibraryName.isEmpty() || !Node) return QString();
    while (Node->parent()) Node = Node->parent();
    return NodeClassName(Node->text(0));
}

QTreeWidgetItem* TfrmClassExplorer::FindClassNode(const QString& Name) {
    // Matching ignores case and looks only at the text before "(", so "torder" finds "TOrder
    // (TBase)".
    const QString Wanted = Name.trimmed().toUpper();
    for (QTreeWidgetItemIterator It(tvClass); *It; ++It) {
        QTreeWidgetItem* Node = *It;
        if (TextBeforeParen(Node->text(0)).trimmed().toUpper() != Wanted) continue;
        // A node still holding only its placeholder gets its properties filled here, without being
        // expanded in the view. This lets the data explorer read them.
        if (Node->childCount() == 1 && Node->child(0)->text(0) == QLatin1String(RS_DUMMY_NODE)) {
            delete Node->takeChild(0);
            AddPropertyNodes(ZFindZorbelClass(TextBeforeParen(Node->text(0))), Node);
        }
        return Node;
    }
    return nullptr;
}

int TfrmClassExplorer::ClassCount() const { return tvClass->topLevelItemCount(); }

QString TfrmClassExplorer::ClassNameAt(int Index) const {
    const QTreeWidgetItem* Node = tvClass->topLevelItem(Index);
    // An index out of range yields an empty name, because topLevelItem returns null.
    return Node ? NodeClassName(Node->text(0)) : QString();
}
