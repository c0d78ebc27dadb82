// fDataExplorer.h - TfrmDataExplorer, the MDI child window that browses
// and edits the stored objects of one persistent class.
//
// This part holds the window's structure and what needs no dataset: the
// header (key and class), the property grid built from the class
// explorer's tree (so its filters apply), and the detail pages that follow
// the selected row. Binding the object and detail datasets (values, the
// navigators, saving, Inspect) comes with the dataset layer.
//
// Property grid: ItemData row r (from 0) is the property row r + 1 of the
// design's numbering, whose row 0 is the fixed, empty title row (here the
// grid's horizontal header). Column 0 (never editable) holds the name,
// column 1 the value text or "(<class>)". Each row's kind is kept with its
// name cell (ROW_KIND_ROLE):
//   value  - a class node child without children: "<name>", the text;
//   object - any other child: "<name>", "(<class>)";
//   list   - a child whose name holds "[..]": "<name>[..]", "(<item class>)".
// Without a class, or without its class node, one row: "" and
// "no classtype specified".
//
// Detail pages (pnlDetail shows exactly one): pnlDetailValue for a value
// row, pnlDetailZorbel for an object row, pnlDetailList for a list row.
//
// GUI thread only; no exception leaves a Qt handler (GuardedCall).
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QTableView;
class QTableWidget;
class QToolBar;
class TZorbelClassInfo;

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

// Grid and layout settings.
inline constexpr int DATA_NAME_COLUMN_WIDTH = 137;
inline constexpr int DATA_VALUE_COLUMN_WIDTH = 385;
inline constexpr int DATA_ROW_HEIGHT = 16;
inline constexpr int DATA_DETAIL_HEIGHT = 117;
inline constexpr int DATA_DETAIL_MIN_HEIGHT = 60;
inline constexpr int DATA_SPLITTER_WIDTH = 4;
inline constexpr int DATA_CLIENT_WIDTH = 552;
inline constexpr int DATA_CLIENT_HEIGHT = 377;
inline constexpr int DATA_HEADER_FONT_PIXELS = 19;
inline constexpr int DATA_LINK_DEPTH_MAX = 3;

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
    // Opens the class's data (with the dataset layer).
    void OpenData();
    void CloseData();
    // True when a class is set and its name equals Name (any case).
    bool ShowsClass(const QString& Name) const;

    // Fills the grid from the class node of Name (trimmed; "" = the
    // window's class). Expands a node that was never expanded.
    void FillPropertyGrid(const QString& Name);
    // Shows the detail page of property row Row (1 = the grid's first row);
    // 0 or an empty name takes the current row.
    void ShowPropertyDetail(int Row);
    // True when Name is a value property row of the grid.
    bool IsItemField(const QString& Name) const;
    // The kind of grid row Row (from 0).
    TRowKind RowKind(int Row) const;
    // Qt's scroll thumb is proportional already: nothing to adjust.
    void AdjustGridScroll() {}

    // Event handlers.
    // The MDI frame is being activated: the detail page of the current row.
    void FormActivate();
    void FormResize();
    void SplitterMoved() { AdjustGridScroll(); }
    // The depth edit lost focus or took Enter: an accepted number becomes
    // the up-down's position; any other text shows the position again.
    void txtLinkFieldsExit();

    // The MDI frame holding the window, set by the main window (not owned).
    QWidget* Frame = nullptr;

    QWidget* CoolBar1;
    QToolBar* ToolBar1;
    QWidget* pnlHeader;
    QLabel *lblKey, *lblClassName;
    QTableWidget* ItemData;
    QSplitter* Splitter;
    QStackedWidget* pnlDetail;
    QWidget *pnlDetailValue, *pnlDetailZorbel, *pnlDetailList;
    QLabel *lblDetailValueName, *lblDetailZorbelName, *lblDetailZorbelClass, *lblDetailZorbelInfo;
    QLabel *lblDetailListName, *lblDetailListClass;
    QPushButton *btnInspect, *btnInspectListItem;
    QTableView* DetailData;
    QSpinBox* spinLinkFields;
    QLineEdit* txtLinkFields;

    bool ValueEditable = false;
    const TZorbelClassInfo* ZorbelClass = nullptr;

    // The window's client area at creation (552 x 377).
    QSize sizeHint() const override { return QSize(DATA_CLIENT_WIDTH, DATA_CLIENT_HEIGHT); }

protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    // Switches editing of ItemData's column 1 on or off.
    void SetGridEditing(bool On);
    QString FClassName;  // own copy of the class's name
};
