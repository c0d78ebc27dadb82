// fHierarchyExplorer.h - TfrmHierarchyExplorer, the dockable window that
// draws the inheritance of the loaded model's classes as a tree of boxes,
// from left to right.
//
// The classes are the class explorer's roots, in its order; every ancestor
// up to TObject is included, so one diagram shows where the model's classes
// meet in the kernel's base classes. The diagram is rebuilt after every
// rescan of the class explorer and on every resize of the window's client
// area (the scroll area's viewport).
//
// Layout (pixels): the root's box starts at (20, 0); a box is as wide as its
// name plus 10 and 20 high (from Y - 10 to Y + 10); children sit 20 to the
// right of their parent's box, sibling bands 10 apart, each band at least
// 20 high; a record is centred on the band its subtree occupies. The
// painted area is the diagram plus 40 in width and 20 in height; when the
// client area is larger the diagram is centred in it, else it starts at
// (20, 10) and the window scrolls.
//
// Boxes follow the GDI convention: a box from (L, T) to (R, B) covers the
// pixels L..R-1 and T..B-1.
//
// GUI thread only. The tree is rebuilt whole; nothing is cached (diagrams
// are small: one record per model class and per ancestor).
#pragma once

#include "fAppDockWindow.h"

#include <QLine>
#include <QList>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

class QScrollArea;

// One class of the diagram.
struct THierarchy {
    QString Name;  // the class name (the Explorer's own copy)
    int X = 0;     // left edge of the box, diagram coordinates
    int Y = 0;     // vertical centre of the box, diagram coordinates
    // The direct descendants in the diagram, in the order they were added.
    std::vector<std::unique_ptr<THierarchy>> Children;
};

class TfrmHierarchyExplorer : public TAppDockWindow {
public:
    explicit TfrmHierarchyExplorer(QWidget* Parent = nullptr);
    ~TfrmHierarchyExplorer() override;

    // Frees the tree, builds it from the class explorer's roots, lays it
    // out, sizes Display and repaints. Never raises (a failure is a debug
    // line and leaves whatever was built); a call made while a rebuild runs
    // (a resize caused by the rebuild itself) makes that rebuild run once
    // more instead of re-entering it.
    virtual void RebuildHierarchy();
    int RebuildCount = 0;  // number of finished rebuilds

    // The painted surface and the scroll area around it (the viewport is
    // the window's client area).
    QWidget* Display;
    QScrollArea* ScrollBox;

    std::unique_ptr<THierarchy> Root;  // nullptr when the diagram is empty
    int OffsetX = 0;
    int OffsetY = 0;

    // Builders.
    void BuildHierarchy();
    // Adds the class Name (the kernel's registered persistent class, else
    // the class registered by name) and its ancestors; a name that is not
    // registered (any more) adds nothing and raises nothing.
    void AddClassToHierarchy(const QString& Name);
    // Depth-first search from Start (Root when nullptr), case-sensitive.
    THierarchy* FindHierarchyNode(const QString& Name, THierarchy* Start = nullptr) const;
    void FreeHierarchy();

    // Layout.
    void LayoutHierarchy();
    void PlaceNode(QPoint P, THierarchy* Node);
    int NodeWidth(const THierarchy* Node) const;
    int NodeHeight(const THierarchy* Node) const;
    int SubtreeWidth(const THierarchy* Node) const;
    void SizeDisplay();

    // Geometry as drawn, in Display coordinates: the box (its pixels) and
    // the line segments of the connector from Parent to Child.
    QRect NodeRect(const THierarchy* Node) const;
    QList<QLine> ConnectorPoints(const THierarchy* Parent, const THierarchy* Child) const;

    // Painting.
    void DisplayPaint();
    void DrawHierarchy(class QPainter& Canvas, const THierarchy* Node, bool Recurse, bool Connect) const;
    void DrawNode(QPainter& Canvas, const THierarchy* Node) const;
    void DrawConnector(QPainter& Canvas, const THierarchy* Parent, const THierarchy* Child) const;

    // Event handlers.
    void FormCreate();
    void FormResize();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool FRebuilding = false;
    bool FRebuildAgain = false;
};

// Layout constants (pixels).
inline constexpr int HIERARCHY_ROOT_X = 20;
inline constexpr int HIERARCHY_ROOT_Y = 0;
inline constexpr int HIERARCHY_GAP_X = 20;        // box to its children
inline constexpr int HIERARCHY_GAP_Y = 10;        // between sibling bands
inline constexpr int HIERARCHY_MIN_BAND = 20;     // a band's least height
inline constexpr int HIERARCHY_BOX_HALF = 10;     // box from Y - 10 to Y + 10
inline constexpr int HIERARCHY_TEXT_MARGIN = 10;  // box width = text width + 10
inline constexpr int HIERARCHY_MARGIN_W = 40;     // painted area beyond the diagram
inline constexpr int HIERARCHY_MARGIN_H = 20;
inline constexpr int HIERARCHY_OFFSET_X = 20;     // default offsets
inline constexpr int HIERARCHY_OFFSET_Y = 10;
// A rebuild that resizes its own viewport runs again at most this often.
inline constexpr int HIERARCHY_MAX_REBUILD_PASSES = 3;
