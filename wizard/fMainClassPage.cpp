// fMainClassPage.cpp - Step 3 of the Wizard's window: the class editing
// page. Package name, base class, the class combo (typed names select the
// first class they begin), the property grid with its Datatype drop-down,
// the popup commands and the rename and new-property dialogs.
//
// The grid's cells always show the model: an edit is applied to the
// property when its editor closes (or the drop-down writes it), and a
// refused or cancelled edit puts the model's text back. ShowingClass keeps
// ShowClass from running inside itself (a commit may ask for it).
#include "CellButton.h"
#include "WizardDialogs.h"
#include "fCreateProp.h"
#include "fMain.h"
#include "fRenameClass.h"
#include "uUnitStruct.h"

#include "Application.h"
#include "SysUtils.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <qdrawutil.h>

namespace {

// File-wide re-entry flag for ShowClass; a commit made while it is set (CommitCell on a property
// rename) refills the grid rows instead of calling ShowClass again, because that call would return
// at once.
bool ShowingClass = false;

// The grid's layout.
constexpr int GridColumnWidths[4] = {120, 130, 112, 115};
// Used as both the default and the minimum row height, and to size the grid's minimum height.
constexpr int GridRowHeight = 18;
// The column indices follow the header labels' order and the Texts array in FillGridRow.
enum TGridColumn : int { colFieldName = 0, colPropertyName, colDataType, colDefault };
// Pixel offsets for cell text: the fixed column's text starts 14 px in, past the key marker box.
constexpr int TextOffsetX = 4, FixedTextOffsetX = 14, TextOffsetY = 2;
// The key marker is drawn in the band from 4 to 15 px of the fixed column, left of the name text
// at 14 px.
constexpr int KeyMarkerLeft = 4, KeyMarkerRight = 15;
// Appended to a read-only property's field name when it is drawn, and counted when the fixed
// column is widened to fit.
const QString ReadOnlyMark = QStringLiteral(" (readonly)");
// The grid shows at least this many rows at the Wizard's minimum size.
constexpr int GridMinimumRows = 5;

// Text colours: Navy by default, Maroon for a property whose Kind is not 0, Green for a derived
// one, and Silver for cell lines and for a Default cell that cannot be edited.
const QColor Navy(0, 0, 128);
const QColor Maroon(128, 0, 0);
const QColor Green(0, 128, 0);
const QColor Silver(192, 192, 192);

// The %1 in these message templates is filled with the property's name through arg().
constexpr char RS_TypeChanged[] = "The datatype of the \"%1\" property has changed. Do you want to change the "
                                  "datatype of all properties by that name?";
constexpr char RS_KeyWarning[] =
    "With changing a property's presence in the Zorbels® Key, the generated Class Model may not work properly if "
    "the database requires the field behind the property to be in the primairy key. Before changing this value, be "
    "sure to check this! Do you still want to change the Primairy check of this property?";
constexpr char RS_DeleteProperty[] = "Zorbels® Wizzard will not generate code for properties not listed here.\n"
                                     "Do you want to delete the property \"%1\"? \n";

// The comparison key for property names across classes: trimmed and upper-cased, so " Name" and
// "NAME" match.
QString UpTrimmed(const QString& S) { return AnsiUpperCase(S.trimmed()); }

// Every cell of the grid is drawn by the window.
class TGridDelegate : public QStyledItemDelegate {
public:
    // The form is not owned; the delegate calls back into it for every cell it paints.
    TGridDelegate(TfrmMain* Form, QObject* Parent) : QStyledItemDelegate(Parent), FForm(Form) {}
    // The style's own painting is skipped entirely; gridReferencesDrawCell draws the cell, wrapped
    // in GuardedCall like every other handler on this page.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        GuardedCall([&] {
            FForm->gridReferencesDrawCell(Painter, Index.column(), Index.row(), Option.rect,
                                          (Option.state & QStyle::State_Selected) != 0,
                                          (Option.state & QStyle::State_HasFocus) != 0);
        });
    }

private:
    // Not owned: the delegate is parented to the grid, and every paint goes through this pointer.
    TfrmMain* FForm;
};

}  // namespace

// ---------------------------------------------------------------------------
// Controls.

void TfrmMain::BuildClassPage(QWidget* Page, QVBoxLayout* L) {
    // Makes a bold section heading parented to the page.
    auto Bold = [Page](const QString& Text) {
        auto* Label = new QLabel(Text, Page);
        QFont F = Label->font();
        F.setBold(true);
        Label->setFont(F);
        return Label;
    };
    // Layout rows: 0 is the package heading, 1 the name, 2 the base-class radios, 3 the class
    // heading, 4 the class combo and Rename, and 5 the Layout label. The grid goes below this
    // layout in L.
    auto* Grid = new QGridLayout();
    Grid->addWidget(Bold(QStringLiteral("Package")), 0, 0, 1, 3);
    auto* lblName = new QLabel(QStringLiteral("&Name"), Page);
    txtPackageName = new QLineEdit(Page);
    txtPackageName->setObjectName(QStringLiteral("txtPackageName"));
    lblName->setBuddy(txtPackageName);
    Grid->addWidget(lblName, 1, 0);
    Grid->addWidget(txtPackageName, 1, 1, 1, 2);
    auto* lblSettings = new QLabel(QStringLiteral("&Settings"), Page);
    Grid->addWidget(lblSettings, 2, 0);
    rbBaseClassBDE = new QRadioButton(QStringLiteral("Use &BDE"), Page);
    lblSettings->setBuddy(rbBaseClassBDE);
    rbBaseClassBDE->setObjectName(QStringLiteral("rbBaseClassBDE"));
    // BDE is the starting choice; rbBaseClassClick derives FBaseClassName from the ADO button
    // alone.
    rbBaseClassBDE->setChecked(true);
    rbBaseClassADO = new QRadioButton(QStringLiteral("Use &ADO"), Page);
    rbBaseClassADO->setObjectName(QStringLiteral("rbBaseClassADO"));
    Grid->addWidget(rbBaseClassBDE, 2, 1);
    Grid->addWidget(rbBaseClassADO, 2, 2);
    Grid->addWidget(Bold(QStringLiteral("Class model")), 3, 0, 1, 3);
    auto* lblClass = new QLabel(QStringLiteral("&Classname"), Page);
    cmbItemClasses = new QComboBox(Page);
    cmbItemClasses->setObjectName(QStringLiteral("cmbItemClasses"));
    // The combo is editable but never inserts typed text as an item: ShowClass only selects
    // existing classes.
    cmbItemClasses->setEditable(true);
    cmbItemClasses->setInsertPolicy(QComboBox::NoInsert);
    cmbItemClasses->setCompleter(nullptr);  // the page completes names itself
    cmbItemClasses->setMaxVisibleItems(20);
    lblClass->setBuddy(cmbItemClasses);
    btnRenameClass = new QPushButton(QStringLiteral("&Rename"), Page);
    btnRenameClass->setObjectName(QStringLiteral("btnRenameClass"));
    Grid->addWidget(lblClass, 4, 0);
    Grid->addWidget(cmbItemClasses, 4, 1);
    Grid->addWidget(btnRenameClass, 4, 2);
    auto* lblLayout = new QLabel(QStringLiteral("&Layout"), Page);
    Grid->addWidget(lblLayout, 5, 0);
    L->addLayout(Grid);

    // Four columns and no rows; FillGridRows sets the row count.
    gridReferences = new QTableWidget(0, 4, Page);
    gridReferences->setObjectName(QStringLiteral("gridReferences"));
    lblLayout->setBuddy(gridReferences);
    gridReferences->setHorizontalHeaderLabels(
        {QStringLiteral("Fieldname"), QStringLiteral("PropertyName"), QStringLiteral("Datatype"),
         QStringLiteral("Default")});
    QFont HeaderFont = gridReferences->horizontalHeader()->font();
    HeaderFont.setBold(true);
    gridReferences->horizontalHeader()->setFont(HeaderFont);
    gridReferences->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    gridReferences->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    gridReferences->horizontalHeader()->setHighlightSections(false);
    for (int C = 0; C < 4; ++C)
        gridReferences->setColumnWidth(C, GridColumnWidths[C]);
    gridReferences->verticalHeader()->hide();
    // The minimum section size is lowered too, so rows can be exactly GridRowHeight tall.
    gridReferences->verticalHeader()->setMinimumSectionSize(GridRowHeight);
    gridReferences->verticalHeader()->setDefaultSectionSize(GridRowHeight);
    gridReferences->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    gridReferences->setFrameShape(QFrame::NoFrame);
    gridReferences->setShowGrid(false);  // the cells draw their own lines
    gridReferences->setSelectionMode(QAbstractItemView::SingleSelection);
    gridReferences->setSelectionBehavior(QAbstractItemView::SelectItems);
    // AnyKeyPressed lets typing on a cell open its editor with that key.
    gridReferences->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed);
    gridReferences->setWordWrap(false);
    // Every cell's painting goes to gridReferencesDrawCell through this delegate.
    gridReferences->setItemDelegate(new TGridDelegate(this, gridReferences));
    // The customContextMenuRequested signal shows popEdit, connected in ConnectClassPage.
    gridReferences->setContextMenuPolicy(Qt::CustomContextMenu);
    // The header plus GridMinimumRows rows of 18 px plus 2 px, so at least 5 rows (90 px) stay
    // visible.
    gridReferences->setMinimumHeight(gridReferences->horizontalHeader()->sizeHint().height() +
                                     GridMinimumRows * GridRowHeight + 2);
    L->addWidget(gridReferences, 1);

    popEdit = new QMenu(gridReferences);
    popEdit->setObjectName(QStringLiteral("popEdit"));
    // Each action is also added to the grid, with a widget-with-children shortcut context. Its
    // shortcut then works while the grid or an open cell editor has focus.
    auto AddItem = [this](const char* Name, const QString& Text, const QString& Hint) {
        QAction* A = popEdit->addAction(Text);
        A->setObjectName(QString::fromLatin1(Name));
        A->setStatusTip(Hint);
        A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        gridReferences->addAction(A);
        return A;
    };
    mnuEditPrimairyKey = AddItem("mnuEditPrimairyKey", QStringLiteral("&Primary Key"),
                                 QStringLiteral("This property is part of the primairy key"));
    mnuEditPrimairyKey->setCheckable(true);
    mnuEditReadonly = AddItem("mnuEditReadonly", QStringLiteral("&Read only"),
                              QStringLiteral("Set or Clear the readonly flag for this property"));
    mnuEditReadonly->setCheckable(true);
    popEdit->addSeparator();
    mnuEditDeleteProp = AddItem("mnuEditDeleteProp", QStringLiteral("&Delete property               "),
                                QStringLiteral("Delete the selected property"));
    // Ctrl+Delete is also caught in gridReferencesKeyDown, which calls the same delete command.
    mnuEditDeleteProp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    mnuEditInsertProp = AddItem("mnuEditInsertProp", QStringLiteral("&Insert property"), QString());
    mnuEditInsertProp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
}

// Needs the widgets that BuildClassPage created. Guarded turns a callable into a parameterless
// slot that runs it through GuardedCall.
void TfrmMain::ConnectClassPage() {
    auto Guarded = [](auto Fn) { return [Fn] { GuardedCall(Fn); }; };
    connect(rbBaseClassBDE, &QRadioButton::clicked, this, Guarded([this] { rbBaseClassClick(); }));
    connect(rbBaseClassADO, &QRadioButton::clicked, this, Guarded([this] { rbBaseClassClick(); }));
    connect(btnRenameClass, &QPushButton::clicked, this, Guarded([this] { btnRenameClassClick(); }));
    // activated carries the chosen index, so this slot is written out rather than made by Guarded.
    connect(cmbItemClasses, &QComboBox::activated, this,
            [this](int Index) { GuardedCall([&] { cmbItemClassesClick(Index); }); });
    // textEdited comes only from user edits, so the setEditText calls in ShowClass do not loop
    // back here.
    connect(cmbItemClasses->lineEdit(), &QLineEdit::textEdited, this, Guarded([this] { cmbItemClassesChange(); }));
    // Key presses in the combo's edit field, and the grid's own events, first reach this window's
    // event filter.
    cmbItemClasses->lineEdit()->installEventFilter(this);
    gridReferences->installEventFilter(this);
    gridReferences->viewport()->installEventFilter(this);
    // FFillingGrid is set while the page writes cells itself, so only user edits are committed.
    connect(gridReferences, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* Item) {
        if (!FFillingGrid)
            GuardedCall([&] { gridReferencesSetEditText(Item->column(), Item->row()); });
    });
    // After a move, CommitGridEdit works on the new current cell and refreshes the popup for the
    // new row; then the cell button follows to that cell.
    connect(gridReferences, &QTableWidget::currentCellChanged, this, [this](int Row, int Col, int, int) {
        if (!FFillingGrid)
            GuardedCall([&] { gridReferencesSelectCell(Col, Row); });
    });
    connect(gridReferences, &QTableWidget::cellClicked, this, Guarded([this] { gridReferencesClick(); }));
    connect(gridReferences->verticalScrollBar(), &QScrollBar::valueChanged, this,
            Guarded([this] { gridReferencesTopLeftChanged(); }));
    connect(gridReferences->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            Guarded([this] { gridReferencesTopLeftChanged(); }));
    connect(gridReferences->horizontalHeader(), &QHeaderView::sectionResized, this,
            Guarded([this] { gridReferencesTopLeftChanged(); }));
    // The requested point is relative to the viewport, so it is mapped to global coordinates for
    // the popup.
    connect(gridReferences, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        popEdit->popup(gridReferences->viewport()->mapToGlobal(At));
    });
    // A menu item's check mark is the handler's to change: Qt's own toggle is undone first.
    connect(mnuEditPrimairyKey, &QAction::triggered, this, [this] {
        // For example, with the key mark unchecked, Qt checks it and this line unchecks it again.
        // On a confirmed Yes the handler checks it and sets IsKey; on Cancel the mark stays
        // unchecked.
        mnuEditPrimairyKey->setChecked(!mnuEditPrimairyKey->isChecked());
        GuardedCall([this] { mnuEditPrimairyKeyClick(); });
    });
    connect(mnuEditReadonly, &QAction::triggered, this, [this] {
        mnuEditReadonly->setChecked(!mnuEditReadonly->isChecked());
        GuardedCall([this] { mnuEditReadonlyClick(); });
    });
    connect(mnuEditDeleteProp, &QAction::triggered, this, Guarded([this] { mnuEditDeletePropClick(); }));
    connect(mnuEditInsertProp, &QAction::triggered, this, Guarded([this] { mnuEditInsertPropClick(); }));
    // Hovering a popup item shows its hint in the status bar.
    for (QAction* A : {mnuEditPrimairyKey, mnuEditReadonly, mnuEditDeleteProp, mnuEditInsertProp})
        connect(A, &QAction::hovered, this, [this, A] { StatusBar->showMessage(A->statusTip()); });
}

// Events of the class combo's edit field and of the grid.
bool TfrmMain::ClassPageEvent(QObject* Watched, QEvent* Event) {
    // Character keys, Backspace and Enter in the class field are rebuilt into FTypedText by
    // cmbItemClassesKeyPress and then eaten, because the field's text includes the selected
    // completion.
    if (Watched == cmbItemClasses->lineEdit() && Event->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(Event);
        const QString Text = K->text();
        const bool Character = !Text.isEmpty() || K->key() == Qt::Key_Backspace || K->key() == Qt::Key_Return ||
                               K->key() == Qt::Key_Enter;
        // Arrows, Delete and Ctrl shortcuts reach the line edit unchanged; their text change then
        // arrives through cmbItemClassesChange.
        if (!Character || (K->modifiers() & Qt::ControlModifier))
            return false;  // editing keys keep their work (the change handler follows)
        GuardedCall([&] { cmbItemClassesKeyPress(K->key(), Text); });
        return true;
    }
    // Keys that gridReferencesKeyDown does not claim go on to the table, for navigation and its
    // edit triggers.
    if (Watched == gridReferences && Event->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(Event);
        bool Consumed = false;
        GuardedCall([&] { Consumed = gridReferencesKeyDown(K->key(), K->modifiers()); });
        return Consumed;
    }
    // Focus changes only reposition the cell button; returning false lets the table handle focus
    // as usual.
    if (Watched == gridReferences && Event->type() == QEvent::FocusOut) {
        GuardedCall([this] { gridReferencesExit(); });
        return false;
    }
    if (Watched == gridReferences && Event->type() == QEvent::FocusIn) {
        GuardedCall([this] { FCellButton->UpdatePosition(); });
        return false;
    }
    // A right press first makes the cell under the mouse current, so the context menu that follows
    // acts on that row.
    if (Watched == gridReferences->viewport() && Event->type() == QEvent::MouseButtonPress) {
        auto* M = static_cast<QMouseEvent*>(Event);
        GuardedCall([&] { gridReferencesMouseDown(M->button(), M->position().toPoint()); });
        return false;
    }
    return false;
}

void TfrmMain::rbBaseClassClick() {
    // Both radios call this; the ADO button's state alone chooses the name.
    FBaseClassName = rbBaseClassADO->isChecked() ? QStringLiteral("TADOZorbel") : QStringLiteral("TBDEZorbel");
}

// ---------------------------------------------------------------------------
// Showing a class.

void TfrmMain::ShowClass(const QString& Name, int CaretPos) {
    // A nested call returns without doing anything; the scope guard clears the flag even when an
    // exception leaves early.
    if (ShowingClass)
        return;
    ShowingClass = true;
    auto Finally = qScopeGuard([] { ShowingClass = false; });

    // The first class in ClassItems order whose name begins with Name, ignoring case, is chosen.
    // FTypedText then takes that class's spelling, so "cu" with "Customer" gives "Cu". An empty
    // Name matches the first class.
    FTypedText = Name;
    FCurrentClass = nullptr;
    for (int I = 0; I < ClassItems()->Count(); ++I) {
        TClassItem* C = ClassItems()->Items(I);
        if (Name.size() <= C->ClassName().size() &&
            AnsiUpperCase(C->ClassName().left(Name.size())) == AnsiUpperCase(Name)) {
            FCurrentClass = C;
            FTypedText = C->ClassName().left(Name.size());
            break;
        }
    }
    // The rows are rebuilt before the combo changes, so the grid already shows the chosen class,
    // or the placeholder row.
    FillGridRows();

    QLineEdit* Edit = cmbItemClasses->lineEdit();
    {
        // Blocks the combo's signals, so setting its index and text does not call the combo
        // handlers again.
        const QSignalBlocker Quiet(cmbItemClasses);
        if (FCurrentClass) {
            const QString Full = FCurrentClass->ClassName();
            cmbItemClasses->setCurrentIndex(cmbItemClasses->findText(Full, Qt::MatchExactly | Qt::MatchCaseSensitive));
            cmbItemClasses->setEditText(Full);
            // With CaretPos -1 the completed tail is selected. For example, Full "Customer" and
            // FTypedText "Cu" give From 2 and select the 6 letters "stomer". If From reaches the
            // end, nothing is selected and the caret sits at the end.
            const int From = CaretPos < 0 ? static_cast<int>(FTypedText.size()) : std::min<int>(CaretPos, Full.size());
            Edit->setSelection(From, static_cast<int>(Full.size()) - From);
            if (From == Full.size())
                Edit->setCursorPosition(From);
        } else {
            // No class matches: no item is current, the text stays as typed, and the caret goes to
            // CaretPos (capped) or to the end.
            cmbItemClasses->setCurrentIndex(-1);
            cmbItemClasses->setEditText(FTypedText);
            Edit->deselect();
            Edit->setCursorPosition(CaretPos < 0 ? static_cast<int>(FTypedText.size())
                                                 : std::min<int>(CaretPos, FTypedText.size()));
        }
    }
    // Commits the current cell against the newly shown class and sets the popup's checks for the
    // current row.
    CommitGridEdit(gridReferences->currentRow());
}

TPropertyItem* TfrmMain::RowProperty(int Row) const {
    // Grid rows map one to one onto the current class's properties in list order. No class, a
    // negative row, or the placeholder row of an empty class gives null.
    if (!FCurrentClass || Row < 0 || Row >= FCurrentClass->Properties()->Count())
        return nullptr;
    return FCurrentClass->Properties()->Items(Row);
}

void TfrmMain::FillGridRows() {
    // Stops the itemChanged and currentCellChanged handlers from committing while rows are
    // rebuilt; the guard clears the flag.
    FFillingGrid = true;
    auto Finally = qScopeGuard([this] { FFillingGrid = false; });
    const int Count = FCurrentClass ? FCurrentClass->Properties()->Count() : 0;
    if (Count > 0) {
        gridReferences->setEnabled(true);
        gridReferences->setRowCount(Count);
        for (int R = 0; R < Count; ++R)
            FillGridRow(R);
        FitFieldNameColumn();
    } else {
        // With no class or no properties, a single empty row with no item flags is shown and the
        // grid is disabled.
        gridReferences->setRowCount(1);
        for (int C = 0; C < gridReferences->columnCount(); ++C) {
            auto* Item = new QTableWidgetItem();
            Item->setFlags(Qt::NoItemFlags);
            gridReferences->setItem(0, C, Item);
        }
        gridReferences->setEnabled(false);
    }
    gridReferences->viewport()->update();
}

void TfrmMain::FitFieldNameColumn() {
    // The field-name column shows each name whole, with its read-only mark
    // (" (readonly)"), in the bold face a key field may be drawn in.
    QFont Bold = gridReferences->font();
    Bold.setBold(true);
    const QFontMetrics FM(Bold);
    // Starts at the default width and only widens, so the column never shrinks. For example, a 100
    // px name gives 14 + 100 + 4 = 118, and the column stays 120.
    int Width = GridColumnWidths[colFieldName];
    for (int R = 0; R < gridReferences->rowCount(); ++R)
        if (const TPropertyItem* P = RowProperty(R)) {
            const QString Shown = P->FieldName() + (P->ReadOnly() ? ReadOnlyMark : QString());
            Width = std::max(Width, FixedTextOffsetX + FM.horizontalAdvance(Shown) + TextOffsetX);
        }
    // A column the user dragged wider than needed keeps its width.
    if (gridReferences->columnWidth(colFieldName) < Width)
        gridReferences->setColumnWidth(colFieldName, Width);
}

void TfrmMain::FillGridRow(int Row) {
    const TPropertyItem* P = RowProperty(Row);
    if (!P)
        return;
    // The caller's filling state is kept, so a call made from FillGridRows leaves the flag set for
    // that loop.
    const bool WasFilling = FFillingGrid;
    FFillingGrid = true;
    auto Finally = qScopeGuard([&] { FFillingGrid = WasFilling; });
    // The texts follow the column order in TGridColumn.
    const QString Texts[4] = {P->FieldName(), P->Name(), P->DataType(), P->Default()};
    for (int C = 0; C < 4; ++C) {
        QTableWidgetItem* Item = gridReferences->item(Row, C);
        // Existing items are reused; missing ones are created, which happens when the row count
        // has just grown.
        if (!Item) {
            Item = new QTableWidgetItem();
            gridReferences->setItem(Row, C, Item);
        }
        // The fixed column can be neither selected nor edited. Default is read-only for a property
        // whose Kind is not 0.
        Qt::ItemFlags Flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
        if (C == colFieldName)
            Flags = Qt::NoItemFlags;  // the fixed column
        else if (C == colDefault && P->Kind() != 0)
            Flags &= ~Qt::ItemIsEditable;
        Item->setFlags(Flags);
        Item->setText(Texts[C]);
    }
    if (!WasFilling)
        FitFieldNameColumn();  // one row changed (its read-only mark may be new)
}

// Writes a cell with commits suppressed; used to put the model's text back or to show a normalised
// value.
void TfrmMain::WriteCell(int Col, int Row, const QString& Text) {
    const bool WasFilling = FFillingGrid;
    FFillingGrid = true;
    auto Finally = qScopeGuard([&] { FFillingGrid = WasFilling; });
    if (QTableWidgetItem* Item = gridReferences->item(Row, Col))
        Item->setText(Text);
}

// ---------------------------------------------------------------------------
// Typing in the class combo.

void TfrmMain::cmbItemClassesKeyPress(int Key, const QString& Text) {
    QLineEdit* Edit = cmbItemClasses->lineEdit();
    // Both the selection and the caret refer to the field's full text, which holds FTypedText
    // followed by any selected completion.
    const int SelStart = Edit->hasSelectedText() ? Edit->selectionStart() : Edit->cursorPosition();
    const int SelLength = static_cast<int>(Edit->selectedText().size());
    int Caret = -1;
    if (Key == Qt::Key_Backspace) {
        // Without a selection the character before the caret is removed; at position 0 the length
        // is 0, so nothing is removed.
        if (SelLength == 0)
            FTypedText.remove(SelStart - 1, SelStart > 0 ? 1 : 0);
        else
            FTypedText.remove(SelStart, SelLength);
        Caret = SelStart - 1;  // -1 (at the start) stands for the end of the typed text
    } else if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        // Enter only closes the list; the text is unchanged and is shown again with the caret at
        // the end of the typed part.
        cmbItemClasses->hidePopup();
    } else if (!Text.isEmpty() && Text.at(0).unicode() > 30) {
        FTypedText = FTypedText.left(SelStart) + Text + FTypedText.mid(SelStart + SelLength);
        Caret = SelStart + 1;
    }
    // Always re-shows, so the field's text, selection and the grid all follow FTypedText.
    ShowClass(FTypedText, Caret);
}

void TfrmMain::cmbItemClassesChange() {
    QLineEdit* Edit = cmbItemClasses->lineEdit();
    // Handles text changes the key filter let through, such as Delete or a paste, keeping the
    // current caret or selection start.
    ShowClass(cmbItemClasses->currentText(), Edit->hasSelectedText() ? Edit->selectionStart() : Edit->cursorPosition());
}

void TfrmMain::cmbItemClassesClick(int Index) {
    // Index -1 means no item; a chosen item shows its full name, with nothing selected.
    if (Index >= 0)
        ShowClass(cmbItemClasses->itemText(Index), -1);
}

// ---------------------------------------------------------------------------
// Committing edits.

bool TfrmMain::CommitGridEdit(int Row) {
    // The current cell is committed whatever Row is; Row only chooses the popup's state. False
    // means a datatype change was cancelled.
    bool Result = true;
    if (RowProperty(gridReferences->currentRow()))
        Result = CommitCell(gridReferences->currentColumn(), gridReferences->currentRow());
    UpdatePopup(Row);
    return Result;
}

bool TfrmMain::CommitCell(int Col, int Row) {
    TPropertyItem* P = RowProperty(Row);
    const QTableWidgetItem* Item = gridReferences->item(Row, Col);
    if (!P || !Item)
        return true;
    // The cell's text is compared with the model; an unchanged cell commits nothing.
    const QString Text = Item->text();
    switch (Col) {
    case colPropertyName: {
        if (Text == P->Name())
            break;
        // MakeValidName may change the entry; an empty result counts as a refusal.
        const QString Valid = MakeValidName(Text);
        if (Valid.isEmpty()) {
            // A property needs a name: an empty entry keeps the old one.
            Beep();
            WriteCell(Col, Row, P->Name());
            break;
        }
        P->SetName(Valid);
        FModified = true;
        WriteCell(Col, Row, P->Name());
        // Sorting may move the renamed property to another row, so the whole grid is rebuilt.
        // Inside ShowClass only the rows are refilled; otherwise ShowClass runs with the class
        // field's caret kept.
        FCurrentClass->Properties()->SortProperties();
        const int SelStart = cmbItemClasses->lineEdit()->hasSelectedText()
                                 ? cmbItemClasses->lineEdit()->selectionStart()
                                 : cmbItemClasses->lineEdit()->cursorPosition();
        if (ShowingClass)
            FillGridRows();
        else
            ShowClass(FTypedText, SelStart);
        break;
    }
    case colDataType: {
        if (Text == P->DataType())
            break;
        if (Text.trimmed().isEmpty()) {
            // A property needs a type: an empty entry keeps the old one.
            Beep();
            WriteCell(Col, Row, P->DataType());
            break;
        }
        // Cancel puts the old type back and returns false. Yes retypes every property with the
        // same trimmed, case-insensitive name in every class, this one included. No retypes only
        // this property.
        const unsigned Answer = MessageDlg(this, QString::fromUtf8(RS_TypeChanged).arg(P->Name()),
                                           TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel);
        if (Answer == mbCancel) {
            WriteCell(Col, Row, P->DataType());
            return false;
        }
        if (Answer == mbYes) {
            const QString Wanted = UpTrimmed(P->Name());
            for (int C = 0; C < ClassItems()->Count(); ++C) {
                TPropertyItems* Props = ClassItems()->Items(C)->Properties();
                for (int I = 0; I < Props->Count(); ++I)
                    if (UpTrimmed(Props->Items(I)->Name()) == Wanted)
                        ApplyDataType(Props->Items(I), Text);
            }
        } else {
            ApplyDataType(P, Text);
        }
        FModified = true;
        // The row is refilled because a new Kind can change whether Default is editable and what
        // it holds.
        FillGridRow(Row);
        break;
    }
    case colDefault: {
        if (Text == P->Default())
            break;
        // "null" or "(null)", in any case and with spaces around it, is stored as "(null)". Any
        // other text is stored exactly as typed.
        const QString Lower = Text.trimmed().toLower();
        if (Lower == QLatin1String("null") || Lower == QLatin1String("(null)"))
            P->SetDefault(QStringLiteral("(null)"));
        else
            P->SetDefault(Text);
        FModified = true;
        WriteCell(Col, Row, P->Default());
        break;
    }
    default:
        break;
    }
    return true;
}

void TfrmMain::ApplyDataType(TPropertyItem* Prop, const QString& TypeName) {
    // The name is stored as given, even if the drop-down does not offer it.
    Prop->SetDataType(TypeName);
    // The entries the drop-down offers for the model as it is now.
    const QStringList Entries = TCellButton::TypeEntries();
    // Finds the first drop-down entry equal to the name, ignoring case; -1 if there is none.
    int Index = -1;
    for (int I = 0; I < Entries.size() && Index < 0; ++I)
        if (Entries[I].compare(TypeName, Qt::CaseInsensitive) == 0)
            Index = I;
    // Entries after SeparatorIndex set Kind 1 at an odd index and Kind 2 at an even one, so index
    // 7 gives 1 and index 8 gives 2. Any other type, or one not listed, gives Kind 0 and clears
    // the Default of a property that had a non-zero Kind.
    if (Index > TCellButton::SeparatorIndex) {
        Prop->SetKind(Index % 2 == 1 ? 1 : 2);
    } else {
        if (Prop->Kind() != 0)
            Prop->SetDefault(QString());
        Prop->SetKind(0);
    }
    // Shows the current row's Default again, so a default cleared by the type change appears at
    // once.
    const int Current = gridReferences->currentRow();
    if (const TPropertyItem* P = RowProperty(Current))
        WriteCell(colDefault, Current, P->Default());
}

void TfrmMain::UpdatePopup(int Row) {
    const TPropertyItem* P = RowProperty(Row);
    // Read only applies to Kind 0 or 1, Primary Key only to Kind 0; the key mark is shown only
    // when the item is enabled. With no property both items are disabled and unchecked.
    mnuEditReadonly->setEnabled(P && P->Kind() <= 1);
    mnuEditReadonly->setChecked(P && P->ReadOnly());
    mnuEditPrimairyKey->setEnabled(P && P->Kind() == 0);
    mnuEditPrimairyKey->setChecked(P && P->IsKey() && mnuEditPrimairyKey->isEnabled());
}

// ---------------------------------------------------------------------------
// Grid events.

QPoint TfrmMain::CellAtPoint(const QTableWidget* Grid, const QPoint& At) {
    // Columns from the left edge of the visible part, rows from its top; -1 beyond the last.
    return QPoint(Grid->columnAt(At.x()), Grid->rowAt(At.y()));
}

void TfrmMain::gridReferencesSelectCell(int Col, int Row) {
    // The commit runs before the button moves, so a refused edit is already reverted when the
    // button attaches to its new cell.
    CommitGridEdit(Row);
    FCellButton->SetCell(Col, Row);
}

void TfrmMain::gridReferencesSetEditText(int Col, int Row) {
    // Any user change marks the data modified, even one the commit then refuses. The current cell
    // also refreshes the popup; a cell left behind is only committed.
    FModified = true;
    if (Col == gridReferences->currentColumn() && Row == gridReferences->currentRow())
        CommitGridEdit(Row);
    else
        CommitCell(Col, Row);
}

void TfrmMain::gridReferencesClick() {
    // A click closes any open drop-down before the button attaches to the current cell.
    FCellButton->CloseUp(false);
    FCellButton->SetCell(gridReferences->currentColumn(), gridReferences->currentRow());
}

void TfrmMain::gridReferencesTopLeftChanged() { FCellButton->UpdatePosition(); }
void TfrmMain::gridReferencesExit() { FCellButton->UpdatePosition(); }

bool TfrmMain::gridReferencesKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
    // The keypad flag is dropped, so keypad keys count as their plain keys.
    const Qt::KeyboardModifiers Mods = Modifiers & ~Qt::KeypadModifier;
    if (Key == Qt::Key_Down && Mods == Qt::AltModifier && FCellButton->isVisible()) {
        FCellButton->DropDown(true);
        return true;
    }
    // Plain Delete with no cell editor open clears an editable cell. The itemChanged handler then
    // commits it, so an empty name or type is refused and restored. Delete is claimed even on a
    // cell that cannot be edited.
    if (Key == Qt::Key_Delete && Mods == Qt::NoModifier &&
        !gridReferences->viewport()->isAncestorOf(focusWidget())) {  // no cell editor open
        QTableWidgetItem* Item = gridReferences->currentItem();
        if (Item && (Item->flags() & Qt::ItemIsEditable))
            Item->setText(QString());  // committed as an edit
        return true;
    }
    // Ctrl+Delete deletes the current property through the popup command, after its confirmation.
    if (Key == Qt::Key_Delete && Mods == Qt::ControlModifier) {
        mnuEditDeletePropClick();
        return true;
    }
    return false;
}

void TfrmMain::gridReferencesMouseDown(Qt::MouseButton Button, const QPoint& At) {
    if (Button != Qt::RightButton)
        return;
    const QPoint Cell = CellAtPoint(gridReferences, At);
    // Only a data cell moves the current cell: column 0 and space below the last row (-1) leave it
    // where it is.
    if (Cell.x() >= 1 && Cell.y() >= 0)
        gridReferences->setCurrentCell(Cell.y(), Cell.x());
}

// ---------------------------------------------------------------------------
// Drawing.

void TfrmMain::gridReferencesDrawCell(QPainter* Painter, int Col, int Row, const QRect& Rect, bool Selected,
                                      bool Focused) {
    // The text comes from the cell item, and the property gives the key marker and colours; the
    // placeholder row has no property.
    const TPropertyItem* P = RowProperty(Row);
    const QTableWidgetItem* Item = gridReferences->item(Row, Col);
    const QString Text = Item ? Item->text() : QString();
    const bool Enabled = gridReferences->isEnabled();
    const QPalette& Pal = gridReferences->palette();
    Painter->save();
    auto Finally = qScopeGuard([Painter] { Painter->restore(); });
    QFont Font = gridReferences->font();
    Font.setBold(false);
    if (Col == colFieldName) {
        // The fixed column.
        Painter->fillRect(Rect, Pal.button());
        qDrawShadePanel(Painter, Rect, Pal, false, 1);
        // Only a key property that is not derived gets the red bold marker.
        if (P && P->IsKey() && !P->Derived()) {
            QFont KeyFont = Font;
            KeyFont.setBold(true);
            Painter->setFont(KeyFont);
            Painter->setPen(Qt::red);
            const QRect Mark(Rect.left() + KeyMarkerLeft, Rect.top() + TextOffsetY, KeyMarkerRight - KeyMarkerLeft,
                             Rect.height() - TextOffsetY);
            Painter->drawText(Mark, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, KeyMarker);
        }
        Painter->setFont(Font);
        // Field names are drawn in Navy, or in the disabled text colour when the grid is disabled
        // (the placeholder row).
        Painter->setPen(Enabled ? Navy : Pal.color(QPalette::Disabled, QPalette::WindowText));
        QString Shown = Text;
        if (P && P->ReadOnly())
            Shown += ReadOnlyMark;
        const QRect TextRect = Rect.adjusted(FixedTextOffsetX, TextOffsetY, 0, 0);
        Painter->drawText(TextRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          Painter->fontMetrics().elidedText(Shown, Qt::ElideRight, TextRect.width()));
    } else {
        Painter->setFont(Font);
        // Selection decides the colours first. Otherwise a non-editable Default is Silver, a
        // derived property is Green, a non-zero Kind is Maroon, and anything else is Navy.
        QColor Back = Pal.color(QPalette::Base);
        QColor Fore = Navy;
        if (Selected) {
            // A disabled grid shows its selected cells on the normal background.
            Back = Enabled ? Pal.color(QPalette::Highlight) : Pal.color(QPalette::Base);
            Fore = Pal.color(QPalette::HighlightedText);
        } else if (P) {
            if (Col == colDefault && P->Kind() != 0)
                Fore = Silver;
            else if (P->Derived())
                Fore = Green;
            else if (P->Kind() != 0)
                Fore = Maroon;
        }
        Painter->fillRect(Rect, Back);
        Painter->setPen(Fore);
        const QRect TextRect = Rect.adjusted(TextOffsetX, TextOffsetY, 0, 0);
        Painter->drawText(TextRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          Painter->fontMetrics().elidedText(Text, Qt::ElideRight, TextRect.width()));
        // Draws each cell's bottom and right lines, because the table's own grid is turned off.
        Painter->setPen(Silver);
        Painter->drawLine(Rect.bottomLeft(), Rect.bottomRight());
        Painter->drawLine(Rect.topRight(), Rect.bottomRight());
        // The zero-delay timer runs the update on a later pass of the event loop, after painting
        // has finished.
        if (Selected && Col == colDataType)  // placed after the paint: it may show, hide or move widgets
            QTimer::singleShot(0, this, [this] { GuardedCall([this] { FCellButton->UpdatePosition(); }); });
    }
    if (Focused) {
        // The dotted focus frame sits 1 px inside the cell.
        Painter->setPen(QPen(Pal.color(QPalette::WindowText), 1, Qt::DotLine));
        Painter->drawRect(Rect.adjusted(1, 1, -2, -2));
    }
}

// ---------------------------------------------------------------------------
// Popup commands.

TPropertyItem* TfrmMain::CommandProperty() const { return RowProperty(gridReferences->currentRow()); }

void TfrmMain::mnuEditPrimairyKeyClick() {
    // Acts on the current row, which a right press has already moved to the cell under the mouse.
    TPropertyItem* P = CommandProperty();
    if (!P)
        return;
    if (MessageDlg(this, QString::fromUtf8(RS_KeyWarning), TMsgDlgType::mtWarning, mbYes | mbCancel) != mbYes)
        return;
    // The triggered slot undid Qt's toggle, so this flip gives the new state.
    mnuEditPrimairyKey->setChecked(!mnuEditPrimairyKey->isChecked());
    P->SetIsKey(mnuEditPrimairyKey->isChecked());
    FModified = true;
    // Sorting can reorder the rows, so the whole class is shown again from its full name.
    FCurrentClass->Properties()->SortProperties();
    ShowClass(FCurrentClass->ClassName(), -1);
}

void TfrmMain::mnuEditReadonlyClick() {
    TPropertyItem* P = CommandProperty();
    if (!P)
        return;
    // Read only needs no confirmation; the new state comes from the same flip used for the key
    // item.
    mnuEditReadonly->setChecked(!mnuEditReadonly->isChecked());
    P->SetReadOnly(mnuEditReadonly->isChecked());
    FModified = true;
    ShowClass(FCurrentClass->ClassName(), -1);
}

void TfrmMain::mnuEditDeletePropClick() {
    TPropertyItem* P = CommandProperty();
    if (!P)
        return;
    // Only a Yes frees the property. The grid is rebuilt either way from the typed text.
    if (MessageDlg(this, QString::fromUtf8(RS_DeleteProperty).arg(P->Name()), TMsgDlgType::mtWarning,
                   mbYes | mbCancel) == mbYes) {
        P->Free();
        FModified = true;
    }
    ShowClass(FTypedText, -1);
}

void TfrmMain::mnuEditInsertPropClick() {
    if (!FCurrentClass)
        return;
    // Uses the shared dialog when one exists; otherwise a local one is created and destroyed when
    // this method returns.
    TfrmCreateProp* Dialog = TfrmCreateProp::Instance();
    std::unique_ptr<TfrmCreateProp> Own;
    if (!Dialog) {
        Own = std::make_unique<TfrmCreateProp>(this);
        Dialog = Own.get();
    }
    // The type list is refilled before the dialog opens.
    FCellButton->FillList();
    Dialog->SetClassItem(FCurrentClass);
    if (WizardDialogs().ExecDialog(*Dialog) != QDialog::Accepted)
        return;
    FModified = true;
    ShowClass(FTypedText, -1);
    // Rows follow property order, so the new property's Index is its row; the cursor moves to its
    // name cell.
    if (TPropertyItem* New = Dialog->NewProperty())
        gridReferences->setCurrentCell(New->Index(), colPropertyName);
}

void TfrmMain::btnRenameClassClick() {
    TClassItem* Item = FCurrentClass;
    if (!Item)
        return;
    // The class list is sorted and the combo reloaded whether or not the rename went through.
    if (TfrmRenameClass::Execute(Item, this))
        FModified = true;
    ClassItems()->SortClasses();
    cmbItemClasses->clear();
    for (int I = 0; I < ClassItems()->Count(); ++I)
        cmbItemClasses->addItem(ClassItems()->Items(I)->ClassName());
    // Caret 0 selects the whole new name, since From is 0 and the selection covers its full
    // length.
    ShowClass(Item->ClassName(), 0);
    FCellButton->FillList();
}
