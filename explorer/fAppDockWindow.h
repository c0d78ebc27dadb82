// fAppDockWindow.h - TAppDockWindow, the base of the Explorer's dockable
// windows (class explorer, hierarchy explorer, debug explorer).
//
// A dockable window floats or sits in one of the main window's dock areas
// (left, right, bottom). The base:
//  - remembers whether it is docked (Docked follows Qt's topLevelChanged
//    through SetDocked);
//  - lifts its size constraints while docked (SavedConstraints holds them)
//    and restores them when it floats again; a saved maximum of
//    QWIDGETSIZE_MAX is "no limit";
//  - turns its close into its view action (FormClose), so closing hides it
//    and the main window's action follows; without a view action it beeps
//    and stays open;
//  - posts WM_HIDEDOCKPANEL / WM_SHOWDOCKPANEL to its top-level window when
//    it is hidden or shown while alone in its dock area, so the main window
//    remembers and restores the area's size.
// GUI thread only.
#pragma once

#include <QDockWidget>
#include <QEvent>
#include <QPointer>
#include <optional>

class QAction;

// The main window's private messages, posted as events.
inline constexpr QEvent::Type WM_HIDEDOCKPANEL = QEvent::Type(QEvent::User + 0x0500);
inline constexpr QEvent::Type WM_SHOWDOCKPANEL = QEvent::Type(QEvent::User + 0x0501);

// WParam: the dock area (the "panel"); LParam: the window's width or height
// in that area at the time of posting.
class TDockPanelEvent : public QEvent {
public:
    TDockPanelEvent(QEvent::Type Type, Qt::DockWidgetArea Area, QDockWidget* Window, int Size)
        : QEvent(Type), Area(Area), Window(Window), Size(Size) {}
    Qt::DockWidgetArea Area;
    QPointer<QDockWidget> Window;
    int Size;
};

// Set while a close runs a view action (shared by all dockable windows).
extern bool ClosingDockWindow;

struct TSizeConstraints {
    int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
};

class TAppDockWindow : public QDockWidget {
public:
    explicit TAppDockWindow(const QString& Caption, QWidget* Parent = nullptr);

    // Copy of the constraints taken when docked; empty unless docked.
    std::optional<TSizeConstraints> SavedConstraints;
    // The action that shows and hides this window (not owned).
    QPointer<QAction> ViewAction;

    bool Docked() const { return FDocked; }
    void SetDocked(bool Value);
    // Lifts or restores the constraints; descendants call it first.
    virtual void DockedChanged();

    // The close: runs the view action instead (see the header comment).
    // Answers whether the window may close itself (only when a view action
    // is running already).
    bool FormClose();
    // Hidden / shown (descendants call these first when they override).
    virtual void FormHide();
    virtual void FormShow();

    // Where the window first shows when it floats: along this side of the
    // main window's work area (below its menu and tool bar, above its status
    // bar), no wider or higher than that area; Qt::NoDockWidgetArea leaves
    // the window where the toolkit puts it.
    Qt::DockWidgetArea FirstFloatSide = Qt::NoDockWidgetArea;
    // Places the floating window along FirstFloatSide (done once, before it
    // is first shown).
    void PlaceFirstFloat();
    void setVisible(bool Visible) override;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    // True when no other shown, docked window sits in Area (by default the
    // area of this window, which must be docked then).
    bool AloneInArea(Qt::DockWidgetArea Area = Qt::NoDockWidgetArea) const;
    void PostPanelEvent(QEvent::Type Type, Qt::DockWidgetArea Area, int Size);
    // This window's area and its width (left, right) or height (bottom).
    Qt::DockWidgetArea CurrentArea() const;
    int SizeIn(Qt::DockWidgetArea Area) const;

    bool FDocked = false;
    bool FPlaced = false;
    // The area and size while last docked: undocking remembers them.
    Qt::DockWidgetArea FLastArea = Qt::NoDockWidgetArea;
    int FLastDockedSize = 0;
};
