// fDebugExplorer.h - TfrmDebugExplorer, the dockable window that will show
// the kernel's debug report; for now the window with its status bar, shown
// only while it floats.
#pragma once

#include "fAppDockWindow.h"

class QPlainTextEdit;
class QStatusBar;

class TfrmDebugExplorer : public TAppDockWindow {
public:
    explicit TfrmDebugExplorer(QWidget* Parent = nullptr);
    void DockedChanged() override;

    QPlainTextEdit* memDebug;
    QStatusBar* sbStatus;
};
