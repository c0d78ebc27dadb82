// CellButton.cpp - the Datatype column's drop-down button and its list.
#include "CellButton.h"

#include "fMain.h"
#include "uUnitStruct.h"

#include "Application.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <qdrawutil.h>

namespace {

// The types every type list begins with, in this order. TypeEntries appends the model's classes
// after them, and DrawListItem treats index SeparatorIndex (10), the last of these eleven, as the
// boundary. Adding or removing an entry here moves the separator and the maroon colouring off that
// boundary.
const QStringList SimpleTypes = {QStringLiteral("boolean"), QStringLiteral("byte"),      QStringLiteral("currency"),
                                 QStringLiteral("double"),  QStringLiteral("integer"),   QStringLiteral("int64"),
                                 QStringLiteral("single"),  QStringLiteral("string"),    QStringLiteral("TDateTime"),
                                 QStringLiteral("TGUID"),   QStringLiteral("TStringList")};
// Maroon is the pen for class entries (indexes above SeparatorIndex) when they are not selected.
// Green is the pen for the dotted separator line.
const QColor Maroon(128, 0, 0);
const QColor Green(0, 128, 0);

}  // namespace

// The button and its list both become children of the grid's window. Because of that, their
// geometry is in window coordinates, and UpdatePosition adds FormOffset to every cell rectangle.
// FListGuard is a QPointer so the destructor can tell whether the window has already deleted the
// list. The event filter routes the list's key and focus-out events through eventFilter.
TCellButton::TCellButton(QTableWidget* AGrid, TfrmMain* Form) : Grid(AGrid), FForm(Form) {
    setObjectName(QStringLiteral("CellButton"));
    // Grid is already set by the initializer list, so this also measures FormOffset from the
    // grid's viewport.
    QWidget* Parent = ParentFormOf(Grid);
    setParent(Parent);
    List = new QListWidget(Parent);
    FListGuard = List;
    List->setObjectName(QStringLiteral("CellButtonList"));
    List->setItemDelegate(new TTypeListDelegate(List));
    List->setUniformItemSizes(false);
    List->setFrameStyle(QFrame::Box | QFrame::Plain);  // drawn flat
    List->setLineWidth(1);
    List->setSpacing(0);
    List->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // entries end in an ellipsis
    List->setFocusPolicy(Qt::StrongFocus);
    List->hide();
    List->installEventFilter(this);
    // List is the connection's context object, so the connection goes away when the list is
    // destroyed.
    QObject::connect(List, &QListWidget::itemClicked, List, [this] { GuardedCall([this] { ListClick(); }); });
    setFocusPolicy(Qt::NoFocus);
    hide();
}

TCellButton::~TCellButton() {
    // The list is the form's child too: it goes with the button unless the
    // form destroyed it first (raising reorders the form's children).
    delete FListGuard.data();
}

// The result is the simple types plus two entries per class. With no class items, it is only the
// eleven simple types. Example: with two classes there are 15 entries, the class names at 11 and
// 13 and their PluralName forms at 12 and 14.
QStringList TCellButton::TypeEntries() {
    QStringList L = SimpleTypes;
    if (TClassItems* Items = ClassItems()) {
        for (int I = 0; I < Items->Count(); ++I) {
            L.append(Items->Items(I)->ClassName());
            L.append(PluralName(Items->Items(I)->ClassName()));
        }
    }
    return L;
}

// Clearing drops the current row and the selection, which is why DropDown picks its entry only
// after filling.
void TCellButton::FillList() {
    List->clear();
    List->addItems(TypeEntries());
}

// Window() is the top-level widget. The offset is measured from the grid's viewport when Grid is
// set, otherwise from Control itself. Adding it to a viewport-relative cell rectangle gives the
// rectangle in the window's coordinates.
QWidget* TCellButton::ParentFormOf(QWidget* Control) {
    QWidget* Form = Control->window();
    QWidget* Origin = Grid ? Grid->viewport() : Control;
    FormOffset = Origin->mapTo(Form, QPoint(0, 0));
    return Form;
}

// An unset (-1) or out-of-range cell gives a null rectangle, which UpdatePosition treats as
// "hide". visualRect answers in viewport coordinates.
QRect TCellButton::CellRect() const {
    if (!Grid || Row < 0 || Col < 0 || Row >= Grid->rowCount() || Col >= Grid->columnCount())
        return QRect();
    return Grid->visualRect(Grid->model()->index(Row, Col));
}

// The descendant check also covers the grid's cell editor, which is a child of the grid, not the
// grid itself.
bool TCellButton::FocusInGridOrList() const {
    const QWidget* Focus = window()->focusWidget();
    return Focus && (Focus == List || Focus == Grid || Grid->isAncestorOf(Focus));
}

// The list is hidden directly rather than through CloseUp. Nothing is written or committed, the
// row is not repainted, and focus and the default button are left alone.
void TCellButton::SetCell(int ACol, int ARow) {
    List->hide();
    DroppedDown = false;
    Pressed = false;
    Col = ACol;
    Row = ARow;
    UpdatePosition();
}

// The button is shown only for a type-column cell that has focus in the grid or list, is at least
// the default row height tall, and has its top inside the viewport. It is one scroll-bar width
// wide, with its right edge at the cell's right edge. Example: a cell at left 100, width 80, with
// a 16-pixel bar puts the button at FormOffset.x() + 164. When it hides, an open list closes
// without accepting. DropDown relies on this to learn the cell cannot be served.
void TCellButton::UpdatePosition() {
    ParentFormOf(Grid);  // the layout may have moved the grid since
    const QRect R = CellRect();
    const int Bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const bool Show = Col == TypeColumn && Row >= 0 && Grid->isVisible() && FocusInGridOrList() && R.isValid() &&
                      R.height() >= Grid->verticalHeader()->defaultSectionSize() && R.top() >= 0 &&
                      R.top() < Grid->viewport()->height();
    if (Show) {
        setGeometry(FormOffset.x() + R.left() + R.width() - Bar, FormOffset.y() + R.top(), Bar, R.height() + 1);
        show();
    } else {
        hide();
        if (DroppedDown)
            CloseUp(false);
    }
    // Raised on every call so it stays above the grid, which is a sibling in the same window.
    raise();
    UpdateListPosition();
}

// TypeEntries always yields at least eleven entries, so a count of SeparatorIndex or fewer means
// the list has not been filled yet.
void TCellButton::UpdateListPosition() {
    const QRect R = CellRect().translated(FormOffset);
    if (List->count() <= SeparatorIndex)
        FillList();
    // At 20 entries or more the height is capped at 266. Example: 15 entries give 15 × 13 + 6 =
    // 201. The height is then cut to the room left above the window's bottom edge: a top of 500 in
    // a 600-pixel window leaves 99.
    int H = List->count() >= ListMaxEntries ? ListMaxHeight : List->count() * ListItemHeight + ListFrameExtra;
    const int Top = R.top() + R.height();
    const int Bottom = window()->height() - 1;
    if (Top + H > Bottom)
        H = std::max(0, Bottom - Top);
    // A width change repaints the viewport so every entry's ellipsis is recomputed for the new
    // width.
    if (List->width() != R.width() + 1)
        List->viewport()->update();
    List->setGeometry(R.left(), Top, R.width() + 1, H);
    List->setVisible(DroppedDown);
    if (DroppedDown)
        List->raise();
}

void TCellButton::DropDown(bool SetFocus) {
    FillList();  // the model may have changed since the list was filled
    DroppedDown = true;
    update();
    UpdatePosition();
    if (!DroppedDown)
        return;  // the cell cannot be served now
    const QString Text = Grid->item(Row, Col) ? Grid->item(Row, Col)->text() : QString();
    // Clearing first means that when nothing matches, no entry is current and Enter writes nothing
    // until the user picks one. An empty cell text matches the first entry.
    List->setCurrentRow(-1);
    List->clearSelection();
    for (int I = 0; I < List->count(); ++I) {
        if (List->item(I)->text().startsWith(Text, Qt::CaseInsensitive)) {
            List->setCurrentRow(I);
            List->scrollToItem(List->item(I));
            break;
        }
    }
    if (SetFocus)
        List->setFocus();
    FForm->btnForward->setDefault(false);  // Enter is the list's
}

// HadFocus is read before the list hides, because hiding the focused list moves the focus
// elsewhere. Accepting needs an entry that is both current and selected. When CommitGridEdit
// refuses, the previous text is written back. The whole row is repainted, since other columns may
// show the change.
void TCellButton::CloseUp(bool Accept) {
    const bool HadFocus = FocusInGridOrList();
    DroppedDown = false;
    List->hide();
    if (Accept && List->currentItem() && List->currentItem()->isSelected()) {
        const QString Old = Grid->item(Row, Col) ? Grid->item(Row, Col)->text() : QString();
        FForm->WriteCell(Col, Row, List->currentItem()->text());
        if (!FForm->CommitGridEdit(Row))
            FForm->WriteCell(Col, Row, Old);
    }
    for (int C = 0; C < Grid->columnCount(); ++C)
        Grid->update(Grid->model()->index(Row, C));
    // Gives Enter back to the forward button, which DropDown took it from.
    FForm->btnForward->setDefault(true);
    if (HadFocus)
        Grid->setFocus();  // focus that left for another control stays there
    update();
}

void TCellButton::ListClick() { CloseUp(true); }

// A printable key counts as consumed, so the list's own type-ahead search never runs. Example: "a"
// is swallowed, while Down carries no text and still moves the list's current row.
bool TCellButton::ListKeyPress(int Key, const QString& Text) {
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        CloseUp(true);
        return true;
    }
    if (Key == Qt::Key_Escape) {
        CloseUp(false);
        return true;
    }
    return !Text.isEmpty() && Text.at(0).isPrint();
}

// Consumed keys stop here; every other event goes on to the list.
bool TCellButton::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == List) {
        if (Event->type() == QEvent::KeyPress) {
            auto* K = static_cast<QKeyEvent*>(Event);
            bool Consumed = false;
            GuardedCall([&] { Consumed = ListKeyPress(K->key(), K->text()); });
            if (Consumed)
                return true;
        } else if (Event->type() == QEvent::FocusOut) {
            // UpdatePosition runs the focus test again, hiding the button and closing the list
            // without accepting when the focus is no longer in the grid or the list.
            GuardedCall([this] { UpdatePosition(); });  // the grid's exit handler
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// Pressed flips the look. The inner panel is drawn sunken, the black edge moves from the right and
// bottom to the top and left, and the arrow shifts one pixel right and down. The arrow is 7 pixels
// wide and 4 rows high, pointing down from the centre.
void TCellButton::paintEvent(QPaintEvent*) {
    QPainter P(this);
    const QRect R = rect();
    P.fillRect(R, palette().button());
    const QRect Inner = R.adjusted(1, 1, -1, -1);
    qDrawShadePanel(&P, Inner.adjusted(0, 0, -1, -1), palette(), Pressed, 1);
    P.setPen(Qt::black);
    if (Pressed) {
        P.drawLine(R.topLeft(), R.topRight());
        P.drawLine(R.topLeft(), R.bottomLeft());
    } else {
        P.drawLine(R.topRight(), R.bottomRight());
        P.drawLine(R.bottomLeft(), R.bottomRight());
    }
    QPoint C = R.center();
    if (Pressed)
        C += QPoint(1, 1);
    const QPoint Triangle[3] = {C + QPoint(-3, -2), C + QPoint(3, -2), C + QPoint(0, 1)};
    P.setBrush(Qt::black);
    P.drawPolygon(Triangle, 3);
}

// A left press toggles the list. When closed, it opens with the list focused. When open, it closes
// without accepting and the grid gets the focus.
void TCellButton::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton)
        return;
    GuardedCall([this] {
        Pressed = true;
        if (!DroppedDown) {
            DropDown(true);
        } else {
            CloseUp(false);
            Grid->setFocus();
        }
    });
}

void TCellButton::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton)
        return;
    Pressed = false;
    // The button itself never takes focus (NoFocus), so the open list receives it on release.
    if (DroppedDown)
        List->setFocus();
    update();
}

void TCellButton::mouseMoveEvent(QMouseEvent* Event) {
    // Leaving the button while the list is open: a held button carries the
    // drag on into the list; a plain move is passed to the list.
    if (!DroppedDown || rect().contains(Event->position().toPoint()))
        return;
    // The mouse position is mapped from the button's coordinates into the list viewport's
    // coordinates.
    const QPointF InList = List->viewport()->mapFrom(this, Event->position());
    if (Pressed) {
        QMouseEvent Up(QEvent::MouseButtonRelease, Event->position(), Event->globalPosition(), Qt::LeftButton,
                       Qt::NoButton, Event->modifiers());
        // The synthetic release clears Pressed and focuses the list. The press is posted, not
        // sent, so it reaches the list after this move has been handled and the list continues the
        // drag as if it had started there.
        QApplication::sendEvent(this, &Up);
        QApplication::postEvent(List->viewport(),
                                new QMouseEvent(QEvent::MouseButtonPress, InList, Event->globalPosition(),
                                                Qt::LeftButton, Qt::LeftButton, Event->modifiers()));
    } else {
        QMouseEvent Move(QEvent::MouseMove, InList, Event->globalPosition(), Qt::NoButton, Event->buttons(),
                         Event->modifiers());
        QApplication::sendEvent(List->viewport(), &Move);
    }
}

int TCellButton::MeasureListItem(int Index) {
    // Every entry is 13 pixels high except the one at index 10, which is 17.
    return Index == SeparatorIndex ? ListItemHeight + ListSeparatorHeight : ListItemHeight;
}

// Example at index 10, with a rectangle from top 0 to bottom 16: the text area ends at 12, which
// is 13 rows. The 4-row strip starts at 13, and the dotted line runs at y = 15, inset 2 pixels at
// each end. The text is bottom-aligned, indented 2 pixels and cut with a trailing ellipsis.
// Entries past the separator are drawn maroon unless selected.
void TCellButton::DrawListItem(QPainter* Painter, int Index, const QString& Text, const QRect& Rect, bool Selected,
                               const QPalette& Palette, const QFont& Font) {
    QRect TextArea = Rect;
    if (Index == SeparatorIndex)
        TextArea.setBottom(Rect.bottom() - ListSeparatorHeight);
    Painter->save();
    Painter->fillRect(TextArea, Selected ? Palette.highlight() : Palette.base());
    Painter->setPen(Selected ? Palette.highlightedText().color()
                             : (Index <= SeparatorIndex ? Palette.text().color() : Maroon));
    Painter->setFont(Font);
    const QRect TextRect = TextArea.adjusted(2, 0, 0, 0);
    const QString Shown = Painter->fontMetrics().elidedText(Text, Qt::ElideRight, TextRect.width());
    Painter->drawText(TextRect, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, Shown);
    if (Index == SeparatorIndex) {
        const QRect Strip(Rect.left(), TextArea.bottom() + 1, Rect.width(), ListSeparatorHeight);
        Painter->fillRect(Strip, Palette.base());
        QPen Dots(Green);
        Dots.setStyle(Qt::DotLine);
        Painter->setPen(Dots);
        const int Y = Strip.top() + 2;
        Painter->drawLine(Strip.left() + 2, Y, Strip.right() - 2, Y);
    }
    Painter->restore();
}

// The entry index is the model row, so the colouring and the separator assume the model's rows are
// in TypeEntries order.
void TTypeListDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    TCellButton::DrawListItem(Painter, Index.row(), Index.data().toString(), Option.rect,
                              (Option.state & QStyle::State_Selected) != 0, Option.palette, Option.font);
}

// The width is the style's own; only the height comes from MeasureListItem.
QSize TTypeListDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    return QSize(QStyledItemDelegate::sizeHint(Option, Index).width(), TCellButton::MeasureListItem(Index.row()));
}
