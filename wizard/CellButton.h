// CellButton.h - the drop-down button of the class editing page's Datatype
// column, and the drawing of its type list (which the new-property dialog's
// type combo shares).
//
// The button and its list are children of the form that holds the grid, so
// the list may reach beyond the grid. The button stands over the right end
// of the served cell; it is visible only while that cell is a Datatype cell
// of a property row (column 2) and the grid (or a widget inside it) or the
// list has the focus.
//
// The list offers, in this order: the eleven simple types (indexes 0 to 10,
// "boolean" ... "TStringList"), then for every class of the model its class
// name (odd index) and its list-class name (even index). Index 10 is drawn
// 4 pixels taller, with a green dotted separator under its text.
//
// States: closed (DroppedDown false, list hidden) and dropped down (list
// shown under the cell). DropDown enters the second, CloseUp and SetCell
// return to the first. Pressed is true while the left button is held on the
// button. All on the GUI thread.
#pragma once

#include <QListWidget>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>

class QTableWidget;
class TfrmMain;

class TCellButton : public QWidget {
public:
    // Item heights of the type list and the list's height limit.
    static constexpr int ListItemHeight = 13;
    static constexpr int ListSeparatorHeight = 4;  // added to the item at SeparatorIndex
    static constexpr int SeparatorIndex = 10;
    static constexpr int ListMaxHeight = 266;  // the height of 20 entries
    static constexpr int ListMaxEntries = 20;
    static constexpr int ListFrameExtra = 6;  // separator and frame: entries x 13 + 6
    static constexpr int TypeColumn = 2;

    // Creates the button and its list over Grid; Form receives the grid's
    // edits (CommitGridEdit) and the focus and default-button changes.
    TCellButton(QTableWidget* AGrid, TfrmMain* Form);
    ~TCellButton() override;

    // The entries of the type list for the current model.
    static QStringList TypeEntries();

    // Opens the list under the cell, preselecting the first entry that
    // begins with the cell's text (any case); SetFocus gives it the focus.
    void DropDown(bool SetFocus);
    // Closes the list; Accept writes the selected entry into the cell and
    // commits it (the cell gets its old text back when the commit is refused).
    void CloseUp(bool Accept);
    // Rebuilds the list from the model.
    void FillList();
    // Shows or hides the button over its cell (closing the list when it
    // hides) and places the list.
    void UpdatePosition();
    void UpdateListPosition();
    // Serves another cell (the list closed).
    void SetCell(int ACol, int ARow);
    // The form holding Control; stores the grid viewport's origin in that
    // form's coordinates in FormOffset.
    QWidget* ParentFormOf(QWidget* Control);

    // The list's handlers.
    void ListClick();
    // Enter accepts, Esc closes without accepting; answers true when the key
    // is consumed (every character key is).
    bool ListKeyPress(int Key, const QString& Text);

    // Drawing and measuring of a type-list entry, for the list and for the
    // new-property dialog's combo.
    static void DrawListItem(QPainter* Painter, int Index, const QString& Text, const QRect& Rect, bool Selected,
                             const QPalette& Palette, const QFont& Font);
    static int MeasureListItem(int Index);

    int Col = -1;
    int Row = -1;
    bool Pressed = false;
    bool DroppedDown = false;
    QTableWidget* Grid = nullptr;
    QListWidget* List = nullptr;
    QPoint FormOffset;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The served cell's rectangle in the grid viewport's coordinates.
    QRect CellRect() const;
    bool FocusInGridOrList() const;
    TfrmMain* FForm = nullptr;
    QPointer<QListWidget> FListGuard;
};

// The item delegate that draws and measures type-list entries (the cell
// button's list and the new-property dialog's type combo).
class TTypeListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};
