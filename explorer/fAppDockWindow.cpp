// fAppDockWindow.cpp - the dockable window base.
#include "fAppDockWindow.h"

#include "Application.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMainWindow>

// Re-entrancy guard for FormClose, shared by every dock window.
bool ClosingDockWindow = false;

TAppDockWindow::TAppDockWindow(const QString& Caption, QWidget* Parent) : QDockWidget(Caption, Parent) {
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    // The window's constraints are its own (SavedConstraints): the layout
    // must not impose its contents' minimum on top of them.
    if (layout()) layout()->setSizeConstraint(QLayout::SetNoConstraint);
    // Floating off clears the docked state, docking sets it; the main window is told by posted
    // panel events to show or hide an area that this window alone fills.
    connect(this, &QDockWidget::topLevelChanged, this, [this](bool Floating) {
        SetDocked(!Floating);
        if (!Floating) {
            // Dropped into an empty area: the area takes its remembered size.
            if (AloneInArea()) PostPanelEvent(WM_SHOWDOCKPANEL, CurrentArea(), SizeIn(CurrentArea()));
        } else if (FLastArea != Qt::NoDockWidgetArea && AloneInArea(FLastArea)) {
            // Left its area empty: the area remembers the size it had.
            PostPanelEvent(WM_HIDEDOCKPANEL, FLastArea, FLastDockedSize);
        }
    });
    // Records the area only while docked, so FLastArea still names the area left when the window
    // floats.
    connect(this, &QDockWidget::dockLocationChanged, this, [this](Qt::DockWidgetArea Area) {
        if (Area != Qt::NoDockWidgetArea && !isFloating()) FLastArea = Area;
    });
}

void TAppDockWindow::SetDocked(bool Value) {
    if (Value == FDocked) return;
    FDocked = Value;
    DockedChanged();
}

void TAppDockWindow::DockedChanged() {
    // On docking, the floating constraints are saved once and then lifted, so the dock area can
    // size the window freely.
    if (FDocked && !SavedConstraints) {
        SavedConstraints = TSizeConstraints{minimumWidth(), minimumHeight(), maximumWidth(), maximumHeight()};
        setMinimumHeight(0);
        setMinimumWidth(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        setMaximumWidth(QWIDGETSIZE_MAX);
    } else if (!FDocked && SavedConstraints) {
        const TSizeConstraints C = *SavedConstraints;
        SavedConstraints.reset();
        setMinimumSize(C.MinWidth, C.MinHeight);
        // A saved maximum of 0 or less is restored as unbounded.
        setMaximumSize(C.MaxWidth > 0 ? C.MaxWidth : QWIDGETSIZE_MAX, C.MaxHeight > 0 ? C.MaxHeight : QWIDGETSIZE_MAX);
    }
}

// Returns true only when called again from inside its own triggered action; otherwise the view
// action hides the window (or a beep sounds when there is none) and false makes closeEvent ignore
// the close.
bool TAppDockWindow::FormClose() {
    if (ClosingDockWindow) return true;
    ClosingDockWindow = true;
    GuardedCall([this] {
        if (ViewAction)
            ViewAction->trigger();
        else
            Beep();
    });
    ClosingDockWindow = false;
    return false;
}

void TAppDockWindow::closeEvent(QCloseEvent* Event) {
    if (FormClose())
        QDockWidget::closeEvent(Event);
    else
        Event->ignore();
}

// NoDockWidgetArea while floating or when the parent is not a QMainWindow.
Qt::DockWidgetArea TAppDockWindow::CurrentArea() const {
    auto* Main = qobject_cast<QMainWindow*>(parentWidget());
    if (!Main || isFloating()) return Qt::NoDockWidgetArea;
    return Main->dockWidgetArea(const_cast<TAppDockWindow*>(this));
}

int TAppDockWindow::SizeIn(Qt::DockWidgetArea Area) const {
    // A bottom area is sized by height, the side areas by width.
    return Area == Qt::BottomDockWidgetArea ? height() : width();
}

void TAppDockWindow::resizeEvent(QResizeEvent* Event) {
    QDockWidget::resizeEvent(Event);
    const Qt::DockWidgetArea Area = CurrentArea();
    // Only a visible, docked window updates the remembered size, so the size from before a hide or
    // float survives.
    if (Area != Qt::NoDockWidgetArea && !isHidden()) {
        FLastArea = Area;
        FLastDockedSize = SizeIn(Area);
    }
}

// With no area given it checks the current one; false when there is no main window or no area, or
// when another visible, docked direct child shares the area.
bool TAppDockWindow::AloneInArea(Qt::DockWidgetArea Area) const {
    auto* Main = qobject_cast<QMainWindow*>(parentWidget());
    if (!Main) return false;
    if (Area == Qt::NoDockWidgetArea) Area = CurrentArea();
    if (Area == Qt::NoDockWidgetArea) return false;
    for (QDockWidget* Other : Main->findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
        if (Other != this && !Other->isHidden() && !Other->isFloating() && Main->dockWidgetArea(Other) == Area)
            return false;
    return true;
}

void TAppDockWindow::PostPanelEvent(QEvent::Type Type, Qt::DockWidgetArea Area, int Size) {
    if (auto* Main = qobject_cast<QMainWindow*>(parentWidget()))
        QCoreApplication::postEvent(Main, new TDockPanelEvent(Type, Area, this, Size));
}

void TAppDockWindow::FormHide() {
    if (AloneInArea()) PostPanelEvent(WM_HIDEDOCKPANEL, CurrentArea(), SizeIn(CurrentArea()));
}

void TAppDockWindow::FormShow() {
    if (AloneInArea()) PostPanelEvent(WM_SHOWDOCKPANEL, CurrentArea(), SizeIn(CurrentArea()));
}

void TAppDockWindow::setVisible(bool Visible) {
    // Only once the main window shows: before, its work area has no size.
    if (Visible && !FPlaced && isFloating() && parentWidget() && parentWidget()->isVisible()) PlaceFirstFloat();
    QDockWidget::setVisible(Visible);
}

void TAppDockWindow::PlaceFirstFloat() {
    // Set first, so placement is tried only once even when there is no main window or no first
    // side.
    FPlaced = true;
    auto* Main = qobject_cast<QMainWindow*>(parentWidget());
    if (!Main || FirstFloatSide == Qt::NoDockWidgetArea) return;
    QWidget* Work = Main->centralWidget() ? Main->centralWidget() : Main;
    const QRect Area(Work->mapToGlobal(QPoint(0, 0)), Work->size());
    // The size is clipped to the work area but never below the minimum; a top or bottom side also
    // spans the full work-area width.
    QSize Size = size().boundedTo(Area.size()).expandedTo(minimumSize());
    if (FirstFloatSide == Qt::BottomDockWidgetArea || FirstFloatSide == Qt::TopDockWidgetArea)
        Size.setWidth(Area.width());
    QPoint At = Area.topLeft();
    // The window's far edge meets the work area's: for an area at (100, 200) sized 800 x 600 and a
    // 300 x 200 window, Right gives x = 899 + 1 - 300 = 600, Bottom y = 799 + 1 - 200 = 600.
    if (FirstFloatSide == Qt::BottomDockWidgetArea) At.setY(Area.bottom() + 1 - Size.height());
    if (FirstFloatSide == Qt::RightDockWidgetArea) At.setX(Area.right() + 1 - Size.width());
    setGeometry(QRect(At, Size));
}

void TAppDockWindow::hideEvent(QHideEvent* Event) {
    QDockWidget::hideEvent(Event);
    // Only an explicit hide, not the hiding of the whole main window.
    if (isHidden()) FormHide();
}

void TAppDockWindow::showEvent(QShowEvent* Event) {
    QDockWidget::showEvent(Event);
    // Unlike hideEvent, every show event reaches FormShow, including the one when the main window
    // shows.
    FormShow();
}
