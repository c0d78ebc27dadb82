// fDebugExplorer.cpp - the debug explorer's window.
#include "fDebugExplorer.h"

#include "Application.h"
#include "Classes.h"
#include "Exceptions.h"
#include "ExplorerServices.h"
#include "Z_Debug.h"

#include <QListWidget>
#include <QMenu>
#include <QSaveFile>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Both captions serve as the popup item's text and, through ToolTipOf, as the button's tool tip;
// tbDebugInfoClick swaps between them so both always name the action a click would take.
const QString TurnOnCaption = QStringLiteral("Turn on Debug &Information");
const QString TurnOffCaption = QStringLiteral("Turn off Debug &Information");

// A caption as a tool tip: without its "&" and "...".
QString ToolTipOf(QString Caption) { return Caption.remove(QLatin1Char('&')).remove(QStringLiteral("...")); }

// The row at the top of the list's view; -1 when empty.
int TopRow(const QListWidget* List) {
    // indexAt finds the row whose item covers the viewport's top-left point; with no rows there
    // the index is invalid, which gives -1.
    const QModelIndex Top = List->indexAt(QPoint(0, 0));
    return Top.isValid() ? Top.row() : -1;
}

}  // namespace

// The three pictures are built once, on the first call; any index outside 0 to 2 gives an empty
// icon instead of reading past the list.
QIcon ilToolbar(int Index) {
    static const QList<QIcon> Icons = {Picture(TPicture::DebugExplorer), Picture(TPicture::Save),
                                       Picture(TPicture::Clear)};
    return Index >= 0 && Index < Icons.size() ? Icons[Index] : QIcon();
}

TfrmDebugExplorer::TfrmDebugExplorer(QWidget* Parent) : TAppDockWindow(QStringLiteral("Debug explorer"), Parent) {
    setObjectName(QStringLiteral("frmDebugExplorer"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    // Floating, it first shows along the bottom of the main window's work
    // area, as wide as that area.
    resize(DEBUG_WINDOW_WIDTH, DEBUG_WINDOW_HEIGHT);
    FirstFloatSide = Qt::BottomDockWidgetArea;
    auto* Body = new QWidget(this);
    auto* L = new QVBoxLayout(Body);
    L->setContentsMargins(0, 0, 0, 0);
    L->setSpacing(0);

    CoolBar1 = new QWidget(Body);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
    auto* CL = new QVBoxLayout(CoolBar1);
    CL->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QToolBar(CoolBar1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
    CL->addWidget(ToolBar1);
    tbDebugInfo = new QToolButton(ToolBar1);
    tbDebugInfo->setObjectName(QStringLiteral("tbDebugInfo"));
    // Checkable, so the button's checked state holds the report switch; tbDebugInfoClick reads it
    // and makes the popup item follow it.
    tbDebugInfo->setCheckable(true);
    tbDebugInfo->setAutoRaise(true);
    tbDebugInfo->setIcon(ilToolbar(0));
    tbDebugInfo->setToolTip(ToolTipOf(TurnOnCaption));
    ToolBar1->addWidget(tbDebugInfo);
    ToolBar1->addSeparator();
    tbSave = new QToolButton(ToolBar1);
    tbSave->setObjectName(QStringLiteral("tbSave"));
    tbSave->setAutoRaise(true);
    tbSave->setIcon(ilToolbar(1));
    tbSave->setToolTip(ToolTipOf(QStringLiteral("&Save to file...")));
    ToolBar1->addWidget(tbSave);

    lstMessages = new QListWidget(Body);
    lstMessages->setObjectName(QStringLiteral("lstMessages"));
    lstMessages->setFrameShape(QFrame::NoFrame);
    lstMessages->setUniformItemSizes(true);
    // Custom policy makes the list emit customContextMenuRequested, which is connected below to
    // show mnuDebug.
    lstMessages->setContextMenuPolicy(Qt::CustomContextMenu);

    sbStatus = new QStatusBar(Body);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->setSizeGripEnabled(false);
    // Hidden at start; DockedChanged shows it only while the window floats.
    sbStatus->hide();
    L->addWidget(CoolBar1);
    // Stretch 1 gives the list all spare height, while the toolbar and the status bar keep their
    // natural heights.
    L->addWidget(lstMessages, 1);
    L->addWidget(sbStatus);
    setWidget(Body);

    mnuDebug = new QMenu(this);
    mnuDebug->setObjectName(QStringLiteral("mnuDebug"));
    miDebugClear = mnuDebug->addAction(ilToolbar(2), QStringLiteral("&Clear all messages"));
    miDebugClear->setObjectName(QStringLiteral("miDebugClear"));
    miDebugSave = mnuDebug->addAction(ilToolbar(1), QStringLiteral("&Save to file..."));
    miDebugSave->setObjectName(QStringLiteral("miDebugSave"));
    mnuDebug->addSeparator();
    // Starts unchecked with the "on" caption, matching the unchecked button.
    miDebugOnOff = mnuDebug->addAction(TurnOnCaption);
    miDebugOnOff->setObjectName(QStringLiteral("miDebugOnOff"));
    miDebugOnOff->setCheckable(true);
    miDebugOnOff->setChecked(false);

    tmrMessages = new QTimer(this);
    tmrMessages->setObjectName(QStringLiteral("tmrMessages"));
    // Only the interval is set here; FormShow starts the timer and FormHide stops it, so a hidden
    // window does not poll.
    tmrMessages->setInterval(DEBUG_TIMER_INTERVAL_MS);

    // Every handler is guarded: no exception crosses the event loop.
    connect(tmrMessages, &QTimer::timeout, this, [this] { GuardedCall([this] { tmrMessagesTimer(); }); });
    connect(tbDebugInfo, &QToolButton::clicked, this, [this] { GuardedCall([this] { tbDebugInfoClick(); }); });
    connect(tbSave, &QToolButton::clicked, this, [this] { GuardedCall([this] { tbSaveClick(); }); });
    connect(miDebugClear, &QAction::triggered, this, [this] { GuardedCall([this] { miDebugClearClick(); }); });
    // The menu's save item shares the toolbar button's handler.
    connect(miDebugSave, &QAction::triggered, this, [this] { GuardedCall([this] { tbSaveClick(); }); });
    // Triggering already flips the item's own check mark, but the handler flips the button and
    // tbDebugInfoClick then sets the item's check from the button, so the two never drift apart.
    connect(miDebugOnOff, &QAction::triggered, this,
            [this] { GuardedCall([this] { TurnOffDebugInformation1Click(); }); });
    connect(lstMessages, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { mnuDebug->popup(lstMessages->viewport()->mapToGlobal(P)); });
    // FormCreate runs last, after every widget exists, and allocates ReportLines.
    FormCreate();
}

// FormDestroy stops the timer before ReportLines is freed, so no tick can run on a freed list.
TfrmDebugExplorer::~TfrmDebugExplorer() { FormDestroy(); }

void TfrmDebugExplorer::FormCreate() {
    ReportLines = new TStringList;
    // Zero means the first tick asks for the report from its first line.
    LinesTaken = 0;
}

void TfrmDebugExplorer::FormDestroy() {
    if (tmrMessages) tmrMessages->stop();
    if (ReportLines) ReportLines->Free();
    // Nulling lets DockedChanged, which checks ReportLines, and a repeated FormDestroy skip the
    // freed list.
    ReportLines = nullptr;
}

void TfrmDebugExplorer::FormShow() {
    TAppDockWindow::FormShow();
    tmrMessages->start();
}

void TfrmDebugExplorer::FormHide() {
    TAppDockWindow::FormHide();
    tmrMessages->stop();
}

void TfrmDebugExplorer::tmrMessagesTimer() {
    // The kernel numbers its lines over the whole run, so a clear made
    // elsewhere (an automation client) loses no line written after it.
    const int Before = ReportLines->Count();
    // The rows of lstMessages mirror ReportLines index for index, so the count change names the
    // rows to add: e.g. 40 lines before and 43 after appends indices 40 to 42.
    DbgReportsTake(ReportLines, LinesTaken);
    const int Added = ReportLines->Count() - Before;
    // No new line leaves the list, its selection and its scroll position untouched.
    if (Added <= 0) return;
    // Appending keeps the selected and the top row (the same list as a
    // refill from ReportLines, without rebuilding it each second).
    QStringList New;
    New.reserve(Added);
    for (int I = Before; I < ReportLines->Count(); ++I) New.append(ReportLines->Get(I));
    // One addItems call adds the whole batch of new lines.
    lstMessages->addItems(New);
}

void TfrmDebugExplorer::ReloadList() {
    // The selection and the top row are kept by row number; when the refilled list is shorter than
    // either, that row is left unset or unscrolled.
    const int Selected = lstMessages->currentRow();
    const int Top = TopRow(lstMessages);
    lstMessages->clear();
    QStringList All;
    All.reserve(ReportLines->Count());
    for (int I = 0; I < ReportLines->Count(); ++I) All.append(ReportLines->Get(I));
    lstMessages->addItems(All);
    if (Selected >= 0 && Selected < lstMessages->count()) lstMessages->setCurrentRow(Selected);
    if (Top >= 0 && Top < lstMessages->count())
        lstMessages->scrollToItem(lstMessages->item(Top), QAbstractItemView::PositionAtTop);
}

void TfrmDebugExplorer::tbDebugInfoClick() {
    // clicked is emitted after the button toggles, so isChecked is already the new state.
    const bool Down = tbDebugInfo->isChecked();
    DbgReports(Down);
    miDebugOnOff->setText(Down ? TurnOffCaption : TurnOnCaption);
    tbDebugInfo->setToolTip(ToolTipOf(miDebugOnOff->text()));
    miDebugOnOff->setChecked(Down);
}

void TfrmDebugExplorer::TurnOffDebugInformation1Click() {
    // setChecked emits no clicked signal, so the shared handler is called directly after the flip.
    tbDebugInfo->setChecked(!tbDebugInfo->isChecked());
    tbDebugInfoClick();
}

void TfrmDebugExplorer::miDebugClearClick() {
    // Both are emptied together so the list rows keep matching ReportLines indices, which the next
    // tick's Before count relies on.
    ReportLines->Clear();
    lstMessages->clear();
}

void TfrmDebugExplorer::tbSaveClick() {
    const QString Path = Dialogs().SaveFileName(this, QString::fromLatin1(DEBUG_SAVE_FILTER),
                                                QString::fromLatin1(DEBUG_SAVE_SUFFIX));
    // An empty path is taken as no file chosen, and nothing is written.
    if (Path.isEmpty()) return;
    SaveLines(Path);
}

void TfrmDebugExplorer::SaveLines(const QString& Path) const {
    QByteArray Data;
    // The lines come from the list's rows, which hold the same text as ReportLines.
    for (int I = 0; I < lstMessages->count(); ++I) {
        Data += lstMessages->item(I)->text().toUtf8();
        Data += '\n';
    }
    QSaveFile File(Path);
    // Short-circuiting makes a failed open, a short write or a failed commit all lead to the same
    // error path.
    if (!File.open(QIODevice::WriteOnly) || File.write(Data) != Data.size() || !File.commit()) {
        // The system's text is read before cancelWriting, which could otherwise replace it.
        const QString Why = File.errorString();
        File.cancelWriting();
        throw EOSError(QStringLiteral("Cannot save the messages to \"%1\": %2").arg(Path, Why));
    }
}

void TfrmDebugExplorer::DockedChanged() {
    TAppDockWindow::DockedChanged();
    sbStatus->setVisible(!Docked());
    // The refill runs only while ReportLines exists, that is, between FormCreate and FormDestroy.
    if (ReportLines) ReloadList();
}
