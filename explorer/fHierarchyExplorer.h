// fHierarchyExplorer.h - TfrmHierarchyExplorer, the dockable window that
// will draw the inheritance of the model's classes. For now it keeps the
// window, its view action and the rebuild the class explorer asks for.
#pragma once

#include "fAppDockWindow.h"

class TfrmHierarchyExplorer : public TAppDockWindow {
public:
    explicit TfrmHierarchyExplorer(QWidget* Parent = nullptr);
    // Redraws from the class explorer's roots; counts its calls.
    virtual void RebuildHierarchy();
    int RebuildCount = 0;
};
