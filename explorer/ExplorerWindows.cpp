// ExplorerWindows.cpp - creating and destroying the Explorer's windows.
#include "ExplorerWindows.h"

#include "Application.h"
#include "ExplorerServices.h"
#include "Z_Debug.h"
#include "fClassExplorer.h"
#include "fDebugExplorer.h"
#include "fHierarchyExplorer.h"
#include "fMain.h"
#include "fTypeLib.h"

#include <QApplication>

// Each window pointer is null until CreateExplorerWindows and null again after
// DestroyExplorerWindows.
TfrmMain* frmMain = nullptr;
TfrmClassExplorer* frmClassExplorer = nullptr;
TfrmCOMWizard* frmCOMWizard = nullptr;
TfrmDebugExplorer* frmDebugExplorer = nullptr;
TfrmHierarchyExplorer* frmHierarchyExplorer = nullptr;

namespace {

QStringList Arguments;

// The standard error box of the Explorer: an error message box.
class TExplorerErrorBox final : public IErrorBox {
public:
    // The first argument is ignored; only the message reaches the current dialogs as an error box.
    void ShowError(const QString&, const QString& Message) override {
        Dialogs().MessageBox(TMsgDlgType::mtError, Message);
    }
};

TExplorerErrorBox ErrorBox;

template<class T>
void FreeWindow(T*& Window) {
    // The window is deleted through a copy while the global still holds the pointer, and the
    // global is cleared only afterwards.
    T* W = Window;
    delete W;  // its destructor may still read the pointer
    Window = nullptr;
}

}  // namespace

QStringList ExplorerArguments() { return Arguments; }

void CreateExplorerWindows(const QStringList& Args) {
    Arguments = Args;
    Application()->SetTitle(QString::fromUtf8(RS_MAIN_CAPTION));
    Application()->SetErrorBox(&ErrorBox);
    QApplication::setApplicationDisplayName(QString());
    // Every window of the Explorer (data windows and boxes too) shows its icon.
    QApplication::setWindowIcon(ExplorerIcon());
    QApplication::setQuitOnLastWindowClosed(true);
    frmMain = new TfrmMain;
    // The other windows are parented to the main window; the class explorer stays hidden until
    // shown from the main window.
    frmClassExplorer = new TfrmClassExplorer(frmMain);
    frmClassExplorer->hide();
    frmCOMWizard = new TfrmCOMWizard(frmMain);
    frmDebugExplorer = new TfrmDebugExplorer(frmMain);
    frmHierarchyExplorer = new TfrmHierarchyExplorer(frmMain);
    // Both pointers are cast to the common base so the braced list has a single element type.
    for (TAppDockWindow* W : {static_cast<TAppDockWindow*>(frmDebugExplorer), static_cast<TAppDockWindow*>(frmHierarchyExplorer)}) {
        frmMain->addDockWidget(W == frmDebugExplorer ? Qt::BottomDockWidgetArea : Qt::RightDockWidgetArea, W);
        // They are docked first so the main window knows them, then floated and hidden until their
        // view actions show them.
        W->setFloating(true);
        W->hide();
    }
    DbgReports(false);
    // With a single argument nothing opens here; the first argument is opened inside GuardedCall.
    if (Args.size() >= 2) GuardedCall([&] { frmClassExplorer->OpenLibrary(Args.first()); });
}

// Reverse order of creation: the main window, parent of the others, goes last.
void DestroyExplorerWindows() {
    FreeWindow(frmHierarchyExplorer);
    FreeWindow(frmDebugExplorer);
    FreeWindow(frmCOMWizard);
    FreeWindow(frmClassExplorer);
    FreeWindow(frmMain);
    // The error box is only reset while the application object still exists.
    if (ApplicationExists()) Application()->SetErrorBox(nullptr);
}
