// Scoutdeck.cpp - the Explorer program: loads a model package, shows its
// classes. The first argument names a package (opened when the main window
// shows; at once when there are two or more arguments).
//
// With SCOUTDECK_SCREENSHOT_DIR set, the program writes <objectName>.png of
// the main window, each dockable window and the about box after the first
// idle rebuild of the class tree, and exits 0.
#include "Application.h"
#include "ExplorerWindows.h"
#include "fClassExplorer.h"
#include "fDebugExplorer.h"
#include "fHierarchyExplorer.h"
#include "fMain.h"
#include "fSplash.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

namespace {

inline constexpr char SCREENSHOT_DIR_ENV[] = "SCOUTDECK_SCREENSHOT_DIR";
// Polling interval while waiting for the first rebuild of the class tree.
inline constexpr int SCREENSHOT_POLL_MS = 50;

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
    QDir().mkpath(Folder);
    bool Ok = Grab(frmMain, Folder);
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
        CreateExplorerWindows(Args);
        frmMain->show();
        const QString Folder = qEnvironmentVariable(SCREENSHOT_DIR_ENV);
        if (!Folder.isEmpty()) QTimer::singleShot(0, [Folder] { TakeScreenshots(Folder); });
        Result = QApplication::exec();
        DestroyExplorerWindows();
        ApplicationShutdown();
    }
    return Result;
}
