// fMain.h - TfrmMain, the Explorer's main window: an MDI frame (QMdiArea)
// holding the data windows, with the actions, menus, toolbar, the three
// dock areas of the dockable windows, the status line and the recent
// library list (kept in the registry stand-in under RECENT_KEY).
//
// Recent items are the File menu's actions between miFileNoRecent and N3,
// newest first. Each keeps its path verbatim (trimmed) in its data; the
// caption "&%d. %s" shows it with "&" doubled. Paths compare
// case-sensitively (file systems here are case-sensitive).
//
// The main window makes the data windows (OpenDataExplorer) and keeps a
// guarded pointer to each, shown (an MDI child) or not, so that
// CloseDataWindows can delete every one of them synchronously before a
// package is unloaded.
// GUI thread only.
#pragma once

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>

class QAction;
class QMdiArea;
class QMenu;
class QStatusBar;
class QToolBar;
class QToolButton;
class TAppDockWindow;
class TfrmDataExplorer;

inline constexpr char RECENT_KEY[] = "\\Software\\Zorbels\\Explorer\\Recent";
inline constexpr char RS_MAIN_CAPTION[] = "Zorbels® Explorer";
inline constexpr char RS_NO_RECENT[] = "(no recent files)";
inline constexpr char RS_READY[] = "Ready";
inline constexpr char RSF_RECENT_CAPTION[] = "&%1. %2";
inline constexpr char RSF_INDEX_OUT_OF_BOUNDS[] = "Index out of bounds (%1)";
inline constexpr char RSF_FILE_NOT_ACCESSIBLE[] =
    "The file [%1] is not accessible. Either it has been moved or deleted or the network path if not accessible.";
inline constexpr char RS_SELECTING_LIBRARY[] = "Selecting library";
inline constexpr char RS_PACKAGE_FILTER[] = "Zorbels packages (*.so);;All files (*)";
inline constexpr char RS_PACKAGE_SUFFIX[] = "so";
// The remembered size of a dock area at start (not stored).
inline constexpr int DOCK_SIZE_DEFAULT = 200;
inline constexpr int DOCK_PANEL_MIN_SIZE = 2;

// Remembered widths (left, right) and height (bottom) of the dock areas,
// by alignment: none, top, bottom, left, right, client.
enum TDockAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
extern int DockSizes[6];

// The image list ilMain: ten pictures (0 persistent class, 1 value property,
// 2 list property, 5 class explorer, 6 open, 7 data explorer, 8 COM wizard,
// 9 debug explorer).
QIcon ilMain(int Index);

class TfrmMain : public QMainWindow {
public:
    TfrmMain();
    ~TfrmMain() override;

    // Actions (object name = the action's name).
    QAction *actFileOpenLibrary, *actFileCloseLibrary, *actFileExit, *actHelpAbout, *actHelpWWW;
    QAction *actViewClassExplorer, *actViewClassAncestor, *actViewClassPropValue, *actViewClassPropList,
        *actViewClassPropItem, *actViewDataExplorer, *actViewInheritanceExplorer, *actViewCOMWizard,
        *actViewDebugExplorer;
    // Menus and the items not bound to an action.
    QMenu *mnuFile, *mnuView, *miViewClass, *miWindow, *mnuHelp;
    QAction *N4, *miFileNoRecent, *N3, *miWindowTile, *miWindowCascade, *miWindowSeparatorBar;
    QToolBar* ToolBar1;
    QToolButton *btnOpen, *btnClassExplorer, *btnDataExplorer, *btnCOMWizard;
    QMdiArea* MdiArea;
    QStatusBar* sbMain;
    // The number of File menu items at creation (six); items beyond it are recent items.
    int FixedFileItemCount = 0;

    // The data window of ClassName (any case), made when there is none;
    // nullptr for a class the registry does not know, or when opening its
    // data fails (the error box shows; no window is left). Show makes it
    // an MDI child, shown and in front.
    TfrmDataExplorer* OpenDataExplorer(const QString& ClassName, bool Show);
    // Makes Data an MDI child (once), shown and in front.
    void ShowDataWindow(TfrmDataExplorer* Data);
    // Rebuilds the Window menu's items from the MDI children, leaving out Exclude.
    virtual void UpdateWindowMenu(QWidget* Exclude);
    void WindowMenuClick(QAction* Sender);
    // Deletes every data window this window made, now; each first stores
    // a pending edit (a failure: the error box, the edit dropped).
    void CloseDataWindows();
    // The data windows alive now, in order of creation.
    QList<TfrmDataExplorer*> DataWindows() const;

    // The recent list.
    void AddRecentFile(const QString& Path);
    // The path at Index (from 0); EListError "Index out of bounds (%d)" outside.
    QString GetRecentFile(int Index) const;
    int RecentFileCount() const;
    // True: writes the list to the registry; False: reads it.
    void StoreRecentFiles(bool Save);
    void ClearRecentFiles();
    void RenumberRecentFiles();
    void RecentFileClick(QAction* Sender);

    // The status line follows the application hint ("Ready" when blank).
    void AppEventsHint();
    // Places a dockable window in an area, sized by DockSizes when the area
    // was empty.
    void DockWindow(TAppDockWindow* Window, Qt::DockWidgetArea Area);

    void FormShow();
    // Key preview: Esc stops an expand-all in the class explorer.
    void FormKeyDown(int Key);
    void FormCloseQuery();
    void FormDestroy();

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QAction* NewAction(const char* Name, const QString& Caption, const QString& Hint, const QKeySequence& Shortcut,
                       int Image);
    QList<QAction*> RecentItems() const;
    void ToggleDockWindow(TAppDockWindow* Window, QAction* Action, const QString& HideCaption,
                          const QString& ShowCaption);

    QList<QPointer<TfrmDataExplorer>> FDataWindows;
    bool FShown = false;
    bool FDestroyed = false;
};
