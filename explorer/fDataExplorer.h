// fDataExplorer.h - TfrmDataExplorer, the MDI child window that browses
// and edits the stored objects of one persistent class.
//
// Two object datasets feed it: ZItemSet over every object of the class
// (moved with Navigator), ZDetailSet over the items of a list property of
// the current object (DetailData, a dataset grid, with DetailNavigator).
// The navigators bind to the sets themselves; DetailSource is the table
// model of DetailData.
//
// Property grid: ItemData row r (from 0) is the property row r + 1 of the
// design's numbering, whose row 0 is the fixed, empty title row (here the
// grid's horizontal header). Column 0 (never editable) holds the name,
// column 1 the value text (the field's Text, its edit form, so a shown
// value stores back) or "(<class>)". Each row's kind is kept with its
// name cell (ROW_KIND_ROLE):
//   value  - a class node child without children: "<name>", the text;
//   object - any other child: "<name>", "(<class>)";
//   list   - a child whose name holds "[..]": "<name>[..]", "(<item class>)".
// Without a class, or without its class node, one row: "" and
// "no classtype specified".
//
// Editing a value: a key on a value row puts ZItemSet in edit state; the
// typed text stays in the cell until it is stored (StoreItemEdit: the
// object's SetPropValue, then Post, which saves it). Storing runs before
// anything moves or closes the set: the current cell (ItemDataSelectCell,
// asked before the move, may refuse), a navigator button, SetKey, closing.
// A failed store shows the error box, keeps the typed text and leaves the
// set in edit state; Esc cancels (the stored value comes back).
// The navigator's insert shows a new object whose value rows edit at once;
// its first stored value saves it, and it then shows its key.
//
// Detail pages (pnlDetail shows exactly one): pnlDetailValue for a value
// row, pnlDetailZorbel for an object row, pnlDetailList for a list row.
// ZDetailSet is open only while the list page shows; a pending detail edit
// is posted (or, failing, shown and cancelled) before the set closes.
//
// CurrentKey is the key of the object the grid shows; it changes only once
// the set stands on that object.
//
// GUI thread only; no exception leaves a Qt handler (GuardedCall).
#pragma once

#include "Variant.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QToolBar;
class TDataSetGrid;
class TDataSetModel;
class TDataSetNavigator;
class TZorbel;
class TZorbelClassInfo;
class TZorbelSet;

inline constexpr char RSF_DATAEXPLORER_CAPTION[] = "%1 - DataExplorer";
inline constexpr char RS_NO_CLASSTYPE[] = "no classtype specified";
inline constexpr char RS_LIST_MARKER[] = "[..]";
inline constexpr char RS_DETAIL_VALUE_TEXT[] =
    "This property contains a value of this zorbel. You can modify the value of this zorbel either by entering "
    "data in the zorbel's property grid above just as you would do in a normal application.";
inline constexpr char RS_DETAIL_ZORBEL_INFO[] =
    "This property returns a reference to a zorbel. This zorbel stores detail information. Press the 'Inspect' "
    "button to open DataExplorer Window for this zorbel.";
inline constexpr char RS_DETAIL_OBJECT_INFO[] =
    "This property returns a reference to an object of a VCL class. This zorbel stores detail information. This "
    "object cannot be explored in the Zorbels® Explorer.";

inline constexpr char RS_NO_DATA[] =
    "The database contains no data for these zorbels. Press the New button to create a new zorbel in this database.";
inline constexpr char RS_NIL_POINTER[] =
    "The property returned a nil-pointer, meaning there is no zorbel linked to this property.";
inline constexpr char RS_MULTI_KEY[] = "(multi)";
inline constexpr char RSF_MULTI_KEY_HINT[] = "The key of this zorbel consists of %1 values (%2)";

// Grid and layout settings.
inline constexpr int DATA_NAME_COLUMN_WIDTH = 137;
inline constexpr int DATA_VALUE_COLUMN_WIDTH = 385;
inline constexpr int DATA_ROW_HEIGHT = 16;
// The property grid's share of the height below the header at first; the
// detail page (with an object's list grid) has the rest, so both grids show
// several rows at any window size.
inline constexpr double DATA_GRID_SHARE = 0.5;
inline constexpr int DATA_DETAIL_MIN_HEIGHT = 60;
inline constexpr int DATA_SPLITTER_WIDTH = 4;
inline constexpr int DATA_CLIENT_WIDTH = 552;
inline constexpr int DATA_CLIENT_HEIGHT = 377;
inline constexpr int DATA_HEADER_FONT_PIXELS = 19;
inline constexpr int DATA_LINK_DEPTH_MAX = 3;

// The property grid's editor delegate: it knows the editor that is open
// now, so the grid can store its text before the current cell moves.
class TCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override;
    mutable QPointer<QWidget> Editor;  // the open editor; null when none
    mutable QPersistentModelIndex EditorIndex;
};

// The property grid: a table widget whose current cell moves only when
// CanSelect allows it (asked before the move), whose keys with a text pass
// OnKeyPress first (true: the key is taken), and whose cancelled editor
// (Esc) reaches OnCancelEdit. It never scrolls sideways to reach a value
// cell: the names stay in view.
class TPropertyGrid : public QTableWidget {
public:
    explicit TPropertyGrid(QWidget* Parent);
    std::function<bool(int Row, int Column)> CanSelect;
    std::function<bool(QKeyEvent* Key)> OnKeyPress;
    std::function<void()> OnCancelEdit;
    // An editor is about to open (a key, a double click, F2); a raise
    // keeps it closed.
    std::function<void()> OnBeginEdit;
    // Writes the open editor's text into its cell; nothing without one.
    void CommitEditor();
    bool EditorOpen() const { return !Delegate->Editor.isNull(); }
    // Moves the current cell without asking CanSelect (filling the grid).
    void SetCurrentUnchecked(int Row, int Column);
    bool Checking() const { return FUnchecked == 0; }
    void BeginUnchecked() { ++FUnchecked; }
    void EndUnchecked() { --FUnchecked; }
    void scrollTo(const QModelIndex& Index, ScrollHint Hint = EnsureVisible) override;
    using QTableWidget::edit;

protected:
    bool edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) override;

private:
    TCellDelegate* Delegate;
    int FUnchecked = 0;
};

class TfrmDataExplorer : public QWidget {
public:
    enum TRowKind { rkValue, rkObject, rkList };
    // The item-data role of a name cell holding its TRowKind.
    static constexpr int ROW_KIND_ROLE = Qt::UserRole + 1;

    explicit TfrmDataExplorer(QWidget* Parent = nullptr);
    ~TfrmDataExplorer() override;

    // Binds the window to Cls (nullptr: none): caption "<class> -
    // DataExplorer", lblClassName, the property grid.
    void SetZorbelClass(const TZorbelClassInfo* Cls);
    // SetZorbelClass with the registered class named Name (any case;
    // nullptr for a name it does not know).
    void SetZorbelClassName(const QString& Name);
    // The class's name; "" without a class.
    QString ZorbelClassName() const;
    QString ZorbelClassNameText() const { return ZorbelClassName(); }
    // Opens ZItemSet on the class (the no-data box when it holds no
    // object) and closes ZDetailSet. A failure goes to the error box and
    // answers false.
    bool OpenData();
    // Closes both sets and detaches ZDetailSet's list.
    void CloseData();
    // Shows the object with Key: stores a pending edit first (raises when
    // that fails, nothing moves), moves ZItemSet to the object (raises
    // when it cannot; CurrentKey keeps the old key), then fills the value
    // cells and the key label.
    void SetKey(const Variant& Key);
    const Variant& CurrentKey() const { return FCurrentKey; }
    // Step 2 of a cell move: in edit or insert state, the current row's
    // text goes into the object (SetPropValue; a text that does not
    // convert stores nothing) and the set posts; the cell then shows the
    // field's text. Raises when the post fails (the set stays in edit).
    // A new object (insert state) is posted with its first typed value and
    // then shows the key it was saved with; until then a cell move keeps
    // it waiting and Leaving (a navigator button, SetKey, closing) cancels
    // it, so an untouched insert saves nothing.
    void StoreItemEdit(bool Leaving);
    // Esc: cancels ZItemSet's edit or insert; the cells show the stored
    // values of the object the set stands on.
    void CancelItemEdit();
    // The close of the window: stores a pending edit; when that fails the
    // error box shows and the window stays (Force: the edit is cancelled
    // and the window closes). Then CloseData and the class let go.
    bool FormCloseQuery(bool Force);
    // True when a class is set and its name equals Name (any case).
    bool ShowsClass(const QString& Name) const;

    // Fills the grid from the class node of Name (trimmed; "" = the
    // window's class). Expands a node that was never expanded.
    void FillPropertyGrid(const QString& Name);
    // Shows the detail page of property row Row (1 = the grid's first row);
    // 0 or an empty name takes the current row. A list row opens ZDetailSet
    // on the current object's list; any other row closes it (a pending
    // detail edit is posted first).
    void ShowPropertyDetail(int Row);
    // True when Name is a field of ZItemSet (a value property); looking it
    // up never raises.
    bool IsItemField(const QString& Name) const;
    // The kind of grid row Row (from 0).
    TRowKind RowKind(int Row) const;
    // Qt's scroll thumb is proportional already: nothing to adjust.
    void AdjustGridScroll() {}

    // Event handlers.
    // The MDI frame is being activated: the detail page of the current row.
    void FormActivate();
    void FormResize();
    // The user moved the splitter: the new share of the property grid is
    // kept when the window is resized.
    void SplitterMoved();
    // The property grid's share of the splitter's height (the detail page
    // has the rest); the user's splitter position sets it.
    double GridShare() const { return FGridShare; }
    // The depth edit lost focus or took Enter: an accepted number becomes
    // the up-down's position; any other text shows the position again.
    void txtLinkFieldsExit();
    // The up-down's new depth: a pending detail edit is posted first, then
    // ZDetailSet rebuilds its fields at that depth.
    void spinLinkFieldsChangingEx(int NewValue);
    // ItemData: a key with a text; true when it is taken (beep or Esc).
    bool ItemDataKeyPress(QKeyEvent* Key);
    // ItemData's current cell is about to move to (Column, Row) (Row in
    // the design's numbering): stores a pending edit; false refuses.
    bool ItemDataSelectCell(int Column, int Row);
    void btnInspectClick();
    void btnInspectListItemClick();
    void ZItemSetAfterScroll();
    void ZItemSetDataEvent(int Event);

    // The MDI frame holding the window, set by the main window (not owned).
    QWidget* Frame = nullptr;

    QWidget* CoolBar1;
    QToolBar* ToolBar1;
    QWidget* pnlHeader;
    QLabel *lblKey, *lblClassName;
    TPropertyGrid* ItemData;
    QSplitter* Splitter;
    QStackedWidget* pnlDetail;
    QWidget *pnlDetailValue, *pnlDetailZorbel, *pnlDetailList;
    QLabel *lblDetailValueName, *lblDetailZorbelName, *lblDetailZorbelClass, *lblDetailZorbelInfo;
    QLabel *lblDetailListName, *lblDetailListClass;
    QPushButton *btnInspect, *btnInspectListItem;
    TDataSetGrid* DetailData;
    TDataSetNavigator *Navigator, *DetailNavigator;
    QSpinBox* spinLinkFields;
    QLineEdit* txtLinkFields;

    TZorbelSet* ZItemSet;
    TZorbelSet* ZDetailSet;
    TDataSetModel* DetailSource;

    bool ValueEditable = false;
    const TZorbelClassInfo* ZorbelClass = nullptr;

    // The window's client area at creation (552 x 377).
    QSize sizeHint() const override { return QSize(DATA_CLIENT_WIDTH, DATA_CLIENT_HEIGHT); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    double FGridShare = DATA_GRID_SHARE;
    // Gives the property grid and the detail page their shares of the
    // splitter's height.
    void ShareSplitter();
    // Switches editing of ItemData's column 1 on or off.
    void SetGridEditing(bool On);
    // Column 1 of every value row from the fields (HasObject) or blank.
    void FillValueCells(bool HasObject);
    // The field's text; "" when it cannot be read.
    QString FieldText(const QString& Name) const;
    QString Cell(int Row, int Column) const;
    void SetCell(int Row, int Column, const QString& Text);
    bool HasObject() const;
    // ZItemSet holds a new object not saved yet (insert state).
    bool Inserting() const;
    // CurrentKey, the value cells (Shows: the fields' texts, editable as
    // the row allows; else blank, read-only) and the key label.
    void ShowKey(const Variant& Key, bool Shows);
    // SetKey with the key of the object ZItemSet stands on.
    void ShowCurrentObject();
    // Posts a pending detail edit; a failure shows the error box and
    // cancels the edit. Then closes ZDetailSet and detaches its list.
    void CloseDetail();
    void CheckDetailBrowseMode();
    // Shows W as an MDI child in front, on the object with Key.
    static void ShowInspected(TfrmDataExplorer* W, const Variant& Key);

    QString FClassName;  // own copy of the class's name
    Variant FCurrentKey;
};
