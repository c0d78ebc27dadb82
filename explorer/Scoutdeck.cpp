// Scoutdeck.cpp - the Explorer program: loads a model package, shows its
// classes. The first argument names a package (opened when the main window
// shows; at once when there are two or more arguments).
//
// With SCOUTDECK_SCREENSHOT_DIR set, the program waits for the first idle
// rebuild of the class tree, shows the hierarchy and debug explorers and a
// data window on the first root class (its first list row selected), writes
// <objectName>.png of the main window, each dockable window, the data
// window and the about box, and exits 0. Nobody answers boxes in that run:
// they are written to the error output.
#include "Application.h"
#include "ExplorerServices.h"
#include "ExplorerWindows.h"
#include "fClassExplorer.h"
#include "fDataExplorer.h"
#include "fDebugExplorer.h"
#include "fHierarchyExplorer.h"
#include "fMain.h"
#include "fSplash.h"

#include <QApplication>
#include <QDir>
#include <QTableWidget>
#include <QTimer>

namespace {

inline constexpr char SCREENSHOT_DIR_ENV[] = "SCOUTDECK_SCREENSHOT_DIR";
// Polling interval while waiting for the first rebuild of the class tree.
inline constexpr int SCREENSHOT_POLL_MS = 50;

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

bool Grab(QWidget* W, const QString& Folder) {
    W->ensurePolished();
    if (W->isHidden()) W->adjustSize();
    return W->grab().save(QDir(Folder).filePath(W->objectName() + QStringLiteral(".png")));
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
    QTimer::singleShot(SCREENSHOT_POLL_MS, [Folder] { GrabAll(Folder); });
}

void GrabAll(const QString& Folder) {
    frmDebugExplorer->tmrMessagesTimer();
    QDir().mkpath(Folder);
    bool Ok = Grab(frmMain, Folder);
    for (TfrmDataExplorer* Data : frmMain->DataWindows()) Ok = Grab(Data, Folder) && Ok;
    for (QWidget* W : {static_cast<QWidget*>(frmClassExplorer), static_cast<QWidget*>(frmHierarchyExplorer),
                       static_cast<QWidget*>(frmDebugExplorer)})
        Ok = Grab(W, Folder) && Ok;
    TfrmSplash Splash;
    Splash.show();
    Ok = Grab(&Splash, Folder) && Ok;
    Splash.hide();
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
        TUnattendedDialogs Unattended;
        if (!Folder.isEmpty()) SetDialogs(&Unattended);
        CreateExplorerWindows(Args);
        frmMain->show();
        if (!Folder.isEmpty()) QTimer::singleShot(0, [Folder] { TakeScreenshots(Folder); });
        Result = QApplication::exec();
        DestroyExplorerWindows();
        SetDialogs(nullptr);
        ApplicationShutdown();
    }
    return Result;
}
