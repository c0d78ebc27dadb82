// Scoutdeck.cpp - the Explorer program: loads a model package, shows its
// classes. The first argument names a package (opened when the main window
// shows; at once when there are two or more arguments).
//
// With SCOUTDECK_SCREENSHOT_DIR set, the program waits for the first idle
// rebuild of the class tree, shows the hierarchy and debug explorers and a
// data window on the first root class (its first list row selected), writes
// <objectName>.png of the main window, each dockable window, the data
// window, the COM wizard and the about box as they first open, then
// <objectName>-min.png at each window's minimum size and
// <objectName>-max.png maximised (a data window inside the main window),
// and exits 0. Nobody answers boxes in that run: they are written to the
// error output.
//
// With SCOUTDECK_SCRIPT naming a file, the program plays that script once
// its main window shows (TScriptPlayer: a test's way to drive the real
// program from outside). Boxes are answered as in the screenshot run.
#include "Application.h"
#include "ExplorerServices.h"
#include "ExplorerWindows.h"
#include "ScriptPlayer.h"
#include "fClassExplorer.h"
#include "fDataExplorer.h"
#include "fDebugExplorer.h"
#include "fHierarchyExplorer.h"
#include "fMain.h"
#include "fSplash.h"
#include "fTypeLib.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <memory>

namespace {

inline constexpr char SCREENSHOT_DIR_ENV[] = "SCOUTDECK_SCREENSHOT_DIR";
// Polling interval while waiting for the first rebuild of the class tree.
inline constexpr int SCREENSHOT_POLL_MS = 50;
inline constexpr char SCRIPT_ENV[] = "SCOUTDECK_SCRIPT";

void GrabAll(const QString& Folder);

// The dialogs of the screenshot run: nobody is there to answer, so a box
// is written to the error output and answered with OK; file dialogs are
// cancelled.
class TUnattendedDialogs final : public IExplorerDialogs {
public:
    void MessageBox(TMsgDlgType, const QString& Text) override { qWarning("%s", qUtf8Printable(Text)); }
    bool Confirm(TMsgDlgType Type, const QString& Text) override {
        MessageBox(Type, Text);
        return true;
    }
    QString OpenFileName(QWidget*, const QString&, const QString&) override { return QString(); }
    QString SaveFileName(QWidget*, const QString&, const QString&) override { return QString(); }
    void OpenUrl(const QUrl&) override {}
};

bool Grab(QWidget* W, const QString& Folder, const QString& Suffix = QString()) {
    W->ensurePolished();
    if (W->isHidden()) W->adjustSize();
    return W->grab().save(QDir(Folder).filePath(W->objectName() + Suffix + QStringLiteral(".png")));
}

// Lets pending layouts and item views settle before a grab.
void Settle() {
    for (int I = 0; I < 3; ++I) QCoreApplication::processEvents();
}

void TakeScreenshots(const QString& Folder) {
    // Wait until the first idle rebuild has run, then grab and quit.
    if (frmClassExplorer->RescanPending || frmClassExplorer->Scanning) {
        QTimer::singleShot(SCREENSHOT_POLL_MS, [Folder] { TakeScreenshots(Folder); });
        return;
    }
    if (frmHierarchyExplorer->isHidden()) frmMain->actViewInheritanceExplorer->trigger();
    if (frmDebugExplorer->isHidden()) frmMain->actViewDebugExplorer->trigger();
    if (frmClassExplorer->ClassCount() > 0)
        if (TfrmDataExplorer* Data = frmMain->OpenDataExplorer(frmClassExplorer->ClassNameAt(0), true)) {
            for (int Row = 0; Row < Data->ItemData->rowCount(); ++Row)
                if (Data->RowKind(Row) == TfrmDataExplorer::rkList) {
                    Data->ItemData->setCurrentCell(Row, 1);
                    break;
                }
        }
    // The first tick lists the report; the list lays out its rows before the grab.
    frmDebugExplorer->tmrMessagesTimer();
    QTimer::singleShot(SCREENSHOT_POLL_MS, [Folder] { GrabAll(Folder); });
}

void GrabAll(const QString& Folder) {
    QDir().mkpath(Folder);
    const QList<QWidget*> Docks = {frmClassExplorer, frmHierarchyExplorer, frmDebugExplorer};
    // As they first open.
    bool Ok = Grab(frmMain, Folder);
    for (TfrmDataExplorer* Data : frmMain->DataWindows()) Ok = Grab(Data, Folder) && Ok;
    for (QWidget* W : Docks) Ok = Grab(W, Folder) && Ok;
    TfrmSplash Splash;
    Splash.show();
    Ok = Grab(&Splash, Folder) && Ok;
    Splash.hide();
    TfrmCOMWizard Wizard(frmMain);
    Wizard.setModal(false);
    Wizard.show();
    Settle();
    Ok = Grab(&Wizard, Folder) && Ok;
    // Each page of the COM wizard at its first size (the last one holds Register).
    for (int Page = 1; Page < Wizard.pcWizard->count(); ++Page) {
        Wizard.pcWizard->setCurrentIndex(Page);
        Settle();
        Ok = Grab(&Wizard, Folder, QStringLiteral("-page%1").arg(Page)) && Ok;
    }
    Wizard.pcWizard->setCurrentIndex(0);

    // At the minimum size.
    const auto AtMinimum = [](QWidget* W) {
        W->resize(W->minimumSize().expandedTo(W->minimumSizeHint()).expandedTo(QSize(1, 1)));
        Settle();
    };
    for (QWidget* W : Docks) {
        AtMinimum(W);
        Ok = Grab(W, Folder, QStringLiteral("-min")) && Ok;
    }
    for (TfrmDataExplorer* Data : frmMain->DataWindows()) {
        QWidget* Frame = Data->Frame ? Data->Frame : Data;
        AtMinimum(Frame);
        Ok = Grab(Data, Folder, QStringLiteral("-min")) && Ok;
    }
    AtMinimum(frmMain);
    Ok = Grab(frmMain, Folder, QStringLiteral("-min")) && Ok;
    AtMinimum(&Wizard);
    Ok = Grab(&Wizard, Folder, QStringLiteral("-min")) && Ok;

    // Maximised: the main window and the COM wizard fill the screen, a data
    // window fills the main window's work area, a floating window the screen.
    frmMain->showMaximized();
    Wizard.showMaximized();
    for (QWidget* W : Docks) W->showMaximized();
    Settle();
    for (QWidget* W : Docks) Ok = Grab(W, Folder, QStringLiteral("-max")) && Ok;
    Ok = Grab(&Wizard, Folder, QStringLiteral("-max")) && Ok;
    for (TfrmDataExplorer* Data : frmMain->DataWindows()) {
        if (Data->Frame) Data->Frame->showMaximized();
        Settle();
        Ok = Grab(Data, Folder, QStringLiteral("-max")) && Ok;
    }
    Ok = Grab(frmMain, Folder, QStringLiteral("-max")) && Ok;
    Wizard.hide();
    QCoreApplication::exit(Ok ? 0 : 1);
}

}  // namespace

int main(int argc, char* argv[]) {
    int Result = 0;
    {
        QApplication App(argc, argv);
        SetBeepHandler(&QApplication::beep);
        QStringList Args = QCoreApplication::arguments();
        Args.removeFirst();
        const QString Folder = qEnvironmentVariable(SCREENSHOT_DIR_ENV);
        const QString Script = qEnvironmentVariable(SCRIPT_ENV);
        TUnattendedDialogs Unattended;
        if (!Folder.isEmpty() || !Script.isEmpty()) SetDialogs(&Unattended);
        CreateExplorerWindows(Args);
        frmMain->show();
        if (!Folder.isEmpty()) QTimer::singleShot(0, [Folder] { TakeScreenshots(Folder); });
        std::unique_ptr<TScriptPlayer> Player;
        if (!Script.isEmpty()) Player = std::make_unique<TScriptPlayer>(Script);
        Result = QApplication::exec();
        Player.reset();
        DestroyExplorerWindows();
        SetDialogs(nullptr);
        ApplicationShutdown();
    }
    return Result;
}
