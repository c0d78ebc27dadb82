// ExplorerWindows.h - the Explorer's windows as the program holds them:
// one process-wide pointer per window, created in the order main window,
// class explorer, COM wizard, debug explorer, hierarchy explorer, and
// destroyed last created first (the class explorer unloads the package
// before the main window writes the recent list).
#pragma once

#include <QStringList>

class TfrmMain;
class TfrmClassExplorer;
class TfrmCOMWizard;
class TfrmDebugExplorer;
class TfrmHierarchyExplorer;

extern TfrmMain* frmMain;
extern TfrmClassExplorer* frmClassExplorer;
extern TfrmCOMWizard* frmCOMWizard;
extern TfrmDebugExplorer* frmDebugExplorer;
extern TfrmHierarchyExplorer* frmHierarchyExplorer;

// The command-line arguments (without the program), as given to CreateExplorerWindows.
QStringList ExplorerArguments();

// Program start before the message loop: the application title, the five
// windows (in order), the debug report off, and with two or more
// arguments the first opened at once. Installs the desktop error box.
void CreateExplorerWindows(const QStringList& Arguments);
// Destroys the windows, last created first. Never throws.
void DestroyExplorerWindows();
