// fClassExplorer.h - TfrmClassExplorer, the dockable window that loads a
// model package into the process and shows the classes it registered as a
// tree: classes at the roots, their published properties below, object
// and list properties expandable further.
//
// Package states: none (LibraryName empty, pnlNoLibrary covers the tree)
// -> loaded (LibraryName set; PackageHandle set unless the process held the
// module already) -> none again (OpenLibrary("")). A failed load ends in
// "none" with nothing of the package left in the process.
//
// The tree is rebuilt, and an expand-all ended, at the next idle moment
// (a zero timer: it runs once the pending events are handled), never
// inside the nested event processing of an expansion or a rebuild. Nodes
// hold texts only (no class pointers), so an unloaded package leaves no
// dangling reference in the tree.
// GUI thread only.
#pragma once

#include "PackageLoader.h"
#include "fAppDockWindow.h"

class QLabel;
class QStatusBar;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TClassInfo;

inline constexpr char RS_CLASSEXPLORER_CAPTION[] = "Class Explorer";
inline constexpr char RS_NO_LIBRARY[] = "Please select a library to view the Zorbels contents...";
inline constexpr char RS_NO_CLASSES[] =
    "The selected library contains no Zorbels classes. Please select another library.";
inline constexpr char RSF_ALREADY_LOADED[] = "Library \"%1\" already loaded...";
inline constexpr char RSF_LIBRARY_CAPTION[] = "%1 - Zorbels® Explorer";
inline constexpr char RS_NO_CONNECTION[] =
    "This library does not contain a database-alias or other database connection from itself. Therefore, you "
    "cannot use the DataExplorer feature for this library.";
inline constexpr char RSF_ERROR_LOADING[] = "Error loading library \"%1\"...";
inline constexpr char RS_KESTRUM_CAPTION[] = "Kestrum Class Explorer";
inline constexpr char RSF_CANNOT_LOAD[] =
    "This library cannot be loaded because of the following error:\n%1\nPlease select another library to view.";
inline constexpr char RSF_STILL_IN_USE[] =
    "The library \"%1\" stays loaded: its classes are still in use.";
inline constexpr char RSF_CLASSES_FOUND[] = "%1 item classes found";
inline constexpr char RS_NO_CLASSES_FOUND[] = "No item classes found";
inline constexpr char RS_NO_LIBRARY_SELECTED[] = "No Library selected";
inline constexpr char RSF_EXPLORE_CAPTION[] = "&Explore %1's data...";
inline constexpr char RSF_EXPLORE_HINT[] = "Shows the DataExplorer for viewing data of the %1 class";
inline constexpr char RS_DUMMY_NODE[] = "_dummy";
// Silver: the text colour of a node that repeats a class above it.
inline constexpr unsigned RECURSIVE_NODE_COLOR = 0xC0C0C0;

class TfrmClassExplorer : public TAppDockWindow {
public:
    explicit TfrmClassExplorer(QWidget* Parent = nullptr);
    ~TfrmClassExplorer() override;

    QToolBar* Toolbar;
    QWidget* pnlDetail;
    QTreeWidget* tvClass;
    QWidget *pnlNoClasses, *pnlNoLibrary;
    QLabel *lblNoClasses, *lblNoLibrary;
    QStatusBar* sbStatus;

    bool CancelRequested = false;
    bool RescanPending = false;
    QString LibraryName;
    TPackageHandle PackageHandle = nullptr;
    bool ExpandingAll = false;
    bool Scanning = false;

    void DockedChanged() override;
    virtual bool IsScanning(const QString& CallerName);
    virtual void AddPropertyNodes(const TClassInfo* Cls, QTreeWidgetItem* Node);
    virtual void ScanLibrary();
    // Unloads the current package and loads Name ("" for none); a relative
    // name is taken from the current folder.
    virtual void OpenLibrary(const QString& Name);

    void RequestRefresh();
    void CancelExpand();
    QString SelectedClassName() const;
    QTreeWidgetItem* FindClassNode(const QString& Name);
    int ClassCount() const;
    QString ClassNameAt(int Index) const;

    // Event handlers.
    void AppEventsIdle();
    void tvClassExpanding(QTreeWidgetItem* Node);
    void tvClassChange();
    void lblClassesDblClick();
    // Keypad "*" (answers True, the key is taken): expands everything below
    // the selection; recursive nodes refuse. Other keys: False.
    bool tvClassKeyDown(int Key, Qt::KeyboardModifiers Modifiers);
    void FormDestroy();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void RequestIdle();
    // Runs pending events with the idle moment held off.
    void ProcessMessagesNested();
    // Finalizes and closes the package; keeps it mapped while classes or
    // lists of it are alive. Raises when the finalization fails.
    void UnloadCurrentPackage();
    QTreeWidgetItem* NewNode(QTreeWidgetItem* Parent, const QString& Text, int Image, bool WithDummy);
    QString ClassNodeText(const TClassInfo* Cls) const;

    QTimer* FIdleTimer;
    int FNested = 0;
};
