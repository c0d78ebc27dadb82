// fDataExplorer.cpp - the data explorer's window: its structure, the
// property grid over the object dataset, the detail pages and Inspect.
#include "fDataExplorer.h"

#include "Application.h"
#include "ExplorerServices.h"
#include "ExplorerWindows.h"
#include "DataSetGrid.h"
#include "DataSetModel.h"
#include "DataSetNavigator.h"
#include "Z_Base.h"
#include "Z_Consts.h"
#include "Z_DataSet.h"
#include "Z_DsgnIntf.h"
#include "Z_Utils.h"
#include "fClassExplorer.h"
#include "fMain.h"
#include "uUtils.h"

#include <QHBoxLayout>
#include <QCloseEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <limits>

namespace {

// With a null Name the object name stays unset.
QLabel* NewLabel(QWidget* Parent, const char* Name, const QString& Text = QString()) {
    auto* L = new QLabel(Text, Parent);
    if (Name) L->setObjectName(QLatin1String(Name));
    return L;
}

// A detail page: a header line of caption/label pairs, then Body below.
QWidget* NewPage(QWidget* Parent, const char* Name) {
    auto* P = new QWidget(Parent);
    P->setObjectName(QLatin1String(Name));
    auto* L = new QVBoxLayout(P);
    L->setContentsMargins(4, 4, 4, 4);
    return P;
}

QHBoxLayout* HeaderLine(QWidget* Page) {
    auto* H = new QHBoxLayout;
    // The cast holds only for pages made by NewPage, whose layout is a QVBoxLayout.
    static_cast<QVBoxLayout*>(Page->layout())->addLayout(H);
    return H;
}

QString StripParens(const QString& S) {
    // For example, "(TOrder)" becomes "TOrder". A string of fewer than two characters, or one
    // without both parentheses, is returned unchanged.
    if (S.size() >= 2 && S.startsWith(QLatin1Char('(')) && S.endsWith(QLatin1Char(')'))) return S.mid(1, S.size() - 2);
    return S;
}

// The property grid's selection model: a move of the current cell is
// asked first (TPropertyGrid::CanSelect) and may be refused.
class TGateSelectionModel : public QItemSelectionModel {
public:
    // The grid owns this model as its Qt parent.
    TGateSelectionModel(QAbstractItemModel* Model, TPropertyGrid* Grid) : QItemSelectionModel(Model, Grid), FGrid(Grid) {}
    void setCurrentIndex(const QModelIndex& Index, QItemSelectionModel::SelectionFlags Command) override {
        // The gate asks only about a move to a different valid cell, and only while the grid is
        // checking and a CanSelect handler is set. A refused move leaves the current cell where it
        // was and records the refusal.
        if (Index.isValid() && Index != currentIndex() && FGrid->Checking() && FGrid->CanSelect &&
            !FGrid->CanSelect(Index.row(), Index.column())) {
            FRefused = true;
            return;
        }
        FRefused = false;
        QItemSelectionModel::setCurrentIndex(Index, Command);
    }
    // A click selects after it set the current cell: after a refusal the
    // selection stays on the current cell.
    void select(const QItemSelection& Selection, QItemSelectionModel::SelectionFlags Command) override {
        // After a refusal, a selection that leaves out the current cell is dropped, so the
        // highlight stays on the cell the refusal kept.
        if (FRefused && currentIndex().isValid() && !Selection.contains(currentIndex())) return;
        QItemSelectionModel::select(Selection, Command);
    }
    using QItemSelectionModel::select;

private:
    TPropertyGrid* FGrid;
    bool FRefused = false;  // the last move was refused
};

// Both edit and insert states count as editing.
bool IsEditing(const TZorbelSet* S) { return S->State() == dsEdit || S->State() == dsInsert; }

}  // namespace

// --- the property grid -----------------------------------------------------------------------

QWidget* TCellDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                                     const QModelIndex& Index) const {
    // The last editor and its cell are remembered so CommitEditor can write typed text into the
    // model while the editor is still open.
    QWidget* E = QStyledItemDelegate::createEditor(Parent, Option, Index);
    Editor = E;
    EditorIndex = Index;
    return E;
}

// The grid starts with two columns, names and values.
TPropertyGrid::TPropertyGrid(QWidget* Parent) : QTableWidget(0, 2, Parent), Delegate(new TCellDelegate(this)) {
    setItemDelegate(Delegate);
    QItemSelectionModel* Old = selectionModel();
    setSelectionModel(new TGateSelectionModel(model(), this));
    // setSelectionModel does not delete the model it replaces, so the old one is deleted here.
    delete Old;
}

// After this call, Cell reads the text the user typed even though the editor stays open.
void TPropertyGrid::CommitEditor() {
    if (Delegate->Editor && Delegate->EditorIndex.isValid())
        Delegate->setModelData(Delegate->Editor, model(), Delegate->EditorIndex);
}

void TPropertyGrid::SetCurrentUnchecked(int Row, int Column) {
    // The move runs in unchecked mode, like the refill in FillPropertyGrid.
    BeginUnchecked();
    setCurrentCell(Row, Column);
    EndUnchecked();
}

void TPropertyGrid::scrollTo(const QModelIndex& Index, ScrollHint Hint) {
    // A value cell is wider than most windows: reaching it would push the
    // names out of view. Its row is reached through the name cell instead.
    QTableWidget::scrollTo(Index.column() > 0 ? Index.siblingAtColumn(0) : Index, Hint);
}

bool TPropertyGrid::edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) {
    // Only a trigger that may open an editor asks: the view also calls
    // this for triggers the grid does not take.
    if (Trigger != NoEditTriggers && (editTriggers() & Trigger) && !EditorOpen() && OnBeginEdit &&
        (Index.flags() & Qt::ItemIsEditable)) {
        // Ok is set only if OnBeginEdit returns normally. Otherwise no editor opens.
        bool Ok = false;
        GuardedCall([&] {
            OnBeginEdit();
            Ok = true;
        });
        if (!Ok) return false;
    }
    return QTableWidget::edit(Index, Trigger, Event);
}

void TPropertyGrid::keyPressEvent(QKeyEvent* Event) {
    if (!Event->text().isEmpty() && OnKeyPress) {
        // Only keys that carry text are offered to the handler; arrows and other navigation keys
        // go straight to the table. Taken starts out true, so a handler that raises also swallows
        // the key.
        bool Taken = true;
        GuardedCall([&] { Taken = OnKeyPress(Event); });
        if (Taken) return;
    }
    QTableWidget::keyPressEvent(Event);
}

void TPropertyGrid::closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) {
    // The remembered editor is forgotten before Qt disposes of it, so CommitEditor never writes
    // through a closed editor.
    if (Editor == Delegate->Editor) Delegate->Editor = nullptr;
    QTableWidget::closeEditor(Editor, Hint);
    // A revert closes the editor without saving, for example after Escape, and the dataset edit is
    // cancelled with it.
    if (Hint == QAbstractItemDelegate::RevertModelCache && OnCancelEdit) GuardedCall([this] { OnCancelEdit(); });
}

// --- the window ------------------------------------------------------------------------------

TfrmDataExplorer::TfrmDataExplorer(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("frmDataExplorer"));
    setWindowIcon(ExplorerIcon());
    resize(DATA_CLIENT_WIDTH, DATA_CLIENT_HEIGHT);
    QFont F = font();
    F.setFamily(QStringLiteral("Tahoma"));
    F.setPointSize(8);
    setFont(F);
    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(0, 0, 0, 0);
    Main->setSpacing(0);

    CoolBar1 = new QWidget(this);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
    auto* CL = new QVBoxLayout(CoolBar1);
    CL->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QToolBar(CoolBar1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    CL->addWidget(ToolBar1);
    Navigator = new TDataSetNavigator(ToolBar1);
    Navigator->setObjectName(QStringLiteral("Navigator"));
    // The main navigator has no post or cancel buttons. Typed values are stored by StoreItemEdit
    // through BeforeAction, or when the current cell moves.
    Navigator->SetVisibleButtons(TNavButtonSet{nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbRefresh});
    ToolBar1->addWidget(Navigator);
    Main->addWidget(CoolBar1);

    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setAutoFillBackground(true);
    QPalette HP = pnlHeader->palette();
    // The header is painted in the palette's dark colour.
    HP.setColor(QPalette::Window, HP.color(QPalette::Dark));
    pnlHeader->setPalette(HP);
    auto* HL = new QHBoxLayout(pnlHeader);
    HL->setContentsMargins(4, 2, 4, 2);
    QFont Big = font();
    Big.setPixelSize(DATA_HEADER_FONT_PIXELS);
    QFont BigBold = Big;
    BigBold.setBold(true);
    HL->addWidget(NewLabel(pnlHeader, "lblKeyCaption", QStringLiteral("key")));
    lblKey = NewLabel(pnlHeader, "lblKey");
    lblKey->setFont(BigBold);
    HL->addWidget(lblKey);
    HL->addSpacing(12);
    HL->addWidget(NewLabel(pnlHeader, "lblClassCaption", QStringLiteral("class")));
    lblClassName = NewLabel(pnlHeader, "lblClassName");
    lblClassName->setFont(Big);
    HL->addWidget(lblClassName, 1);
    Main->addWidget(pnlHeader);

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setHandleWidth(DATA_SPLITTER_WIDTH);
    Splitter->setOpaqueResize(true);
    Splitter->setChildrenCollapsible(false);
    Main->addWidget(Splitter, 1);

    ItemData = new TPropertyGrid(Splitter);
    ItemData->setObjectName(QStringLiteral("ItemData"));
    ItemData->verticalHeader()->hide();
    ItemData->verticalHeader()->setDefaultSectionSize(DATA_ROW_HEIGHT);
    ItemData->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ItemData->setHorizontalHeaderLabels({QString(), QString()});
    ItemData->setColumnWidth(0, DATA_NAME_COLUMN_WIDTH);
    ItemData->setColumnWidth(1, DATA_VALUE_COLUMN_WIDTH);
    ItemData->setShowGrid(false);
    ItemData->setSelectionMode(QAbstractItemView::SingleSelection);
    ItemData->setSelectionBehavior(QAbstractItemView::SelectItems);
    QPalette GP = ItemData->palette();
    GP.setColor(QPalette::Text, QColor(0, 0, 128));
    ItemData->setPalette(GP);

    // The stack holds three detail pages: value, class and list. ShowPropertyDetail picks one
    // according to the current row.
    pnlDetail = new QStackedWidget(Splitter);
    pnlDetail->setObjectName(QStringLiteral("pnlDetail"));
    pnlDetail->setMinimumHeight(DATA_DETAIL_MIN_HEIGHT);

    pnlDetailValue = NewPage(pnlDetail, "pnlDetailValue");
    {
        QHBoxLayout* H = HeaderLine(pnlDetailValue);
        H->addWidget(NewLabel(pnlDetailValue, "lblDetailValueCaption", QStringLiteral("value property")));
        lblDetailValueName = NewLabel(pnlDetailValue, "lblDetailValueName");
        H->addWidget(lblDetailValueName, 1);
        QLabel* Text = NewLabel(pnlDetailValue, "lblDetailValueInfo", QString::fromUtf8(RS_DETAIL_VALUE_TEXT));
        Text->setWordWrap(true);
        pnlDetailValue->layout()->addWidget(Text);
        static_cast<QVBoxLayout*>(pnlDetailValue->layout())->addStretch(1);
    }
    pnlDetailZorbel = NewPage(pnlDetail, "pnlDetailZorbel");
    {
        QHBoxLayout* H = HeaderLine(pnlDetailZorbel);
        H->addWidget(NewLabel(pnlDetailZorbel, "lblDetailZorbelCaption", QStringLiteral("class property")));
        lblDetailZorbelName = NewLabel(pnlDetailZorbel, "lblDetailZorbelName");
        H->addWidget(lblDetailZorbelName);
        H->addSpacing(12);
        H->addWidget(NewLabel(pnlDetailZorbel, "lblDetailZorbelClassCaption", QStringLiteral("classtype")));
        lblDetailZorbelClass = NewLabel(pnlDetailZorbel, "lblDetailZorbelClass");
        H->addWidget(lblDetailZorbelClass, 1);
        auto* Row = new QHBoxLayout;
        lblDetailZorbelInfo = NewLabel(pnlDetailZorbel, "lblDetailZorbelInfo");
        lblDetailZorbelInfo->setWordWrap(true);
        Row->addWidget(lblDetailZorbelInfo, 1);
        btnInspect = new QPushButton(QStringLiteral("&Inspect..."), pnlDetailZorbel);
        btnInspect->setObjectName(QStringLiteral("btnInspect"));
        Row->addWidget(btnInspect, 0, Qt::AlignTop);
        static_cast<QVBoxLayout*>(pnlDetailZorbel->layout())->addLayout(Row, 1);
    }
    pnlDetailList = NewPage(pnlDetail, "pnlDetailList");
    {
        QHBoxLayout* H = HeaderLine(pnlDetailList);
        H->addWidget(NewLabel(pnlDetailList, "lblDetailListCaption", QStringLiteral("TZorbelList property")));
        lblDetailListName = NewLabel(pnlDetailList, "lblDetailListName");
        H->addWidget(lblDetailListName);
        H->addSpacing(12);
        H->addWidget(NewLabel(pnlDetailList, "lblDetailListClassCaption", QStringLiteral("contains")));
        lblDetailListClass = NewLabel(pnlDetailList, "lblDetailListClass");
        H->addWidget(lblDetailListClass, 1);
        auto* Row = new QHBoxLayout;
        auto* Grid = new QVBoxLayout;
        DetailNavigator = new TDataSetNavigator(pnlDetailList);
        DetailNavigator->setObjectName(QStringLiteral("DetailNavigator"));
        DetailNavigator->SetVisibleButtons(
            TNavButtonSet{nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbPost, nbCancel});
        Grid->addWidget(DetailNavigator);
        DetailData = new TDataSetGrid(pnlDetailList);
        DetailData->setObjectName(QStringLiteral("DetailData"));
        Grid->addWidget(DetailData, 1);
        Row->addLayout(Grid, 1);
        auto* Side = new QVBoxLayout;
        btnInspectListItem = new QPushButton(QStringLiteral("&Inspect..."), pnlDetailList);
        btnInspectListItem->setObjectName(QStringLiteral("btnInspectListItem"));
        Side->addWidget(btnInspectListItem);
        Side->addWidget(NewLabel(pnlDetailList, "lblLinkFields", QStringLiteral("Specify LinkFieldDepth")));
        spinLinkFields = new QSpinBox(pnlDetailList);
        spinLinkFields->setObjectName(QStringLiteral("spinLinkFields"));
        spinLinkFields->setRange(0, DATA_LINK_DEPTH_MAX);
        spinLinkFields->setValue(0);
        spinLinkFields->setWrapping(false);
        // This is the spin box's own line edit, so txtLinkFieldsExit can read and rewrite the raw
        // text.
        txtLinkFields = spinLinkFields->findChild<QLineEdit*>();
        txtLinkFields->setObjectName(QStringLiteral("txtLinkFields"));
        Side->addWidget(spinLinkFields);
        Side->addStretch(1);
        Row->addLayout(Side);
        static_cast<QVBoxLayout*>(pnlDetailList->layout())->addLayout(Row, 1);
    }
    pnlDetail->addWidget(pnlDetailValue);
    pnlDetail->addWidget(pnlDetailZorbel);
    pnlDetail->addWidget(pnlDetailList);
    // Both panes start with equal stretch. The event filter then keeps the share the user last
    // chose whenever the splitter resizes.
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 1);
    Splitter->installEventFilter(this);

    // The object datasets and their models.
    ZItemSet = NewInstanceOf<TZorbelSet>();
    ZItemSet->Create(nullptr);
    ZItemSet->SetLinkFieldReadOnly(false);
    ZItemSet->BeforeOpen = TDataSetNotifyEvent([this](TDataSet*) {
        // The class is set only on a closed set. OpenData sets it as well before it opens.
        if (!ZItemSet->Active()) ZItemSet->SetZorbelClassName(ZorbelClassName());
    });
    ZItemSet->AfterScroll = TDataSetNotifyEvent([this](TDataSet*) { ZItemSetAfterScroll(); });
    // Only the event code is passed on. ZItemSetDataEvent ignores the set and the extra argument.
    ZItemSet->OnDataEvent = TZDataEventEvent([this](TZorbelSet*, TDataEvent E, qintptr) { ZItemSetDataEvent(E); });
    ZDetailSet = NewInstanceOf<TZorbelSet>();
    ZDetailSet->Create(nullptr);
    ZDetailSet->SetLinkFieldReadOnly(false);
    ZDetailSet->SetPostAction(paSave);
    Navigator->SetDataSet(ZItemSet);
    // A typed cell is stored before a button moves or changes the set; a
    // failure cancels the click.
    Navigator->BeforeAction = [this](TNavigateBtn) { StoreItemEdit(true); };
    DetailData->SetDataSet(ZDetailSet);
    DetailSource = DetailData->Model();
    DetailNavigator->SetDataSet(ZDetailSet);

    // The grid passes a 0-based row and column, but the window's handlers take a 1-based row,
    // where 0 means "use the current row". Clicking grid row 2 therefore calls
    // ItemDataSelectCell(column, 3), and that shows the detail for row 2.
    ItemData->CanSelect = [this](int Row, int Column) { return ItemDataSelectCell(Column, Row + 1); };
    ItemData->OnKeyPress = [this](QKeyEvent* Key) { return ItemDataKeyPress(Key); };
    ItemData->OnCancelEdit = [this] { CancelItemEdit(); };
    // The set enters edit state before the editor opens, so the typed value has a record to go
    // into.
    ItemData->OnBeginEdit = [this] {
        if (HasObject() && !IsEditing(ZItemSet)) ZItemSet->Edit();
    };
    connect(Splitter, &QSplitter::splitterMoved, this, [this] { SplitterMoved(); });
    // editingFinished normalises the typed text, and valueChanged applies the new depth.
    connect(spinLinkFields, &QSpinBox::editingFinished, this, [this] { GuardedCall([this] { txtLinkFieldsExit(); }); });
    connect(spinLinkFields, &QSpinBox::valueChanged, this,
            [this](int V) { GuardedCall([this, V] { spinLinkFieldsChangingEx(V); }); });
    connect(btnInspect, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnInspectClick(); }); });
    connect(btnInspectListItem, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { btnInspectListItemClick(); }); });

    // The grid starts read-only. ShowKey and ShowPropertyDetail turn editing on for an editable
    // field of a shown object.
    SetGridEditing(false);
}

TfrmDataExplorer::~TfrmDataExplorer() {
    // The frame may be half destroyed already: it is only compared.
    if (frmMain) frmMain->UpdateWindowMenu(Frame ? Frame : this);
    // The views and models let go of the sets before the sets go.
    ItemData->CanSelect = nullptr;
    ItemData->OnKeyPress = nullptr;
    ItemData->OnCancelEdit = nullptr;
    ItemData->OnBeginEdit = nullptr;
    Navigator->BeforeAction = nullptr;
    Navigator->SetDataSet(nullptr);
    DetailNavigator->SetDataSet(nullptr);
    DetailData->SetDataSet(nullptr);
    ZItemSet->AfterScroll = nullptr;
    ZItemSet->BeforeOpen = nullptr;
    ZItemSet->OnDataEvent = nullptr;
    // The sets are freed last, after every handler that could reach them has been cleared. Each
    // Free runs in its own GuardedCall, so a failure freeing the detail set does not stop the item
    // set from being freed.
    GuardedCall([this] { ZDetailSet->Free(); });
    GuardedCall([this] { ZItemSet->Free(); });
}

void TfrmDataExplorer::SetZorbelClass(const TZorbelClassInfo* Cls) {
    // The open data is closed before the class changes. A null class leaves an empty name, and the
    // grid shows its single placeholder row.
    CloseData();
    ZorbelClass = Cls;
    FClassName = Cls ? OwnText(Cls->ClassName()) : QString();
    lblClassName->setText(FClassName);
    setWindowTitle(QString::fromLatin1(RSF_DATAEXPLORER_CAPTION).arg(FClassName));
    // An empty name makes FillPropertyGrid use the class just set.
    FillPropertyGrid(QString());
}

void TfrmDataExplorer::SetZorbelClassName(const QString& Name) {
    CloseData();
    // An unknown name finds no class and behaves like SetZorbelClass(nullptr).
    SetZorbelClass(ZFindZorbelClass(Name));
}

// The answer is empty whenever no class is set.
QString TfrmDataExplorer::ZorbelClassName() const { return ZorbelClass ? FClassName : QString(); }

bool TfrmDataExplorer::OpenData() {
    // The set is reopened for the current class. An empty result shows a notice but still counts
    // as success. Any exception is reported, and the answer is false.
    try {
        ZItemSet->Close();
        ZItemSet->SetZorbelClassName(ZorbelClassName());
        ZItemSet->Open();
        if (ZItemSet->RecordCount() == 0) Dialogs().MessageBox(TMsgDlgType::mtInformation, QString::fromUtf8(RS_NO_DATA));
        CloseDetail();
        return true;
    } catch (...) {
        HandleCurrentException();
        return false;
    }
}

void TfrmDataExplorer::CloseData() {
    ZItemSet->Close();
    ZDetailSet->Close();
    ZDetailSet->SetZorbelList(nullptr);
}

void TfrmDataExplorer::CheckDetailBrowseMode() {
    // A failed check of the detail set is reported, and its pending edit is cancelled instead.
    if (!ZDetailSet->Active()) return;
    try {
        ZDetailSet->CheckBrowseMode();
    } catch (...) {
        HandleCurrentException();
        ZDetailSet->Cancel();
    }
}

void TfrmDataExplorer::CloseDetail() {
    CheckDetailBrowseMode();
    ZDetailSet->Close();
    ZDetailSet->SetZorbelList(nullptr);
}

bool TfrmDataExplorer::HasObject() const { return ZItemSet->Active() && ZItemSet->GetCurrentZorbel() != nullptr; }

QString TfrmDataExplorer::Cell(int Row, int Column) const {
    // A negative row, such as currentRow() with no current cell, or a missing item gives an empty
    // string.
    const QTableWidgetItem* I = Row >= 0 ? ItemData->item(Row, Column) : nullptr;
    return I ? I->text() : QString();
}

void TfrmDataExplorer::SetCell(int Row, int Column, const QString& Text) {
    // A missing cell is skipped, and a cell is written only when its text differs.
    if (QTableWidgetItem* I = ItemData->item(Row, Column); I && I->text() != Text) I->setText(Text);
}

QString TfrmDataExplorer::FieldText(const QString& Name) const {
    QString Text;
    // A closed set, an unknown field or an error while reading the field all give empty text.
    try {
        if (TField* F = ZItemSet->Active() ? ZItemSet->FindField(Name) : nullptr) Text = F->Text();
    } catch (...) {
        Text.clear();
    }
    return Text;
}

void TfrmDataExplorer::FillValueCells(bool HasObject) {
    // Only rows naming a field of the set receive values. Object and list rows keep their
    // "(Class)" text.
    for (int R = 0; R < ItemData->rowCount(); ++R)
        if (IsItemField(Cell(R, 0))) SetCell(R, 1, HasObject ? FieldText(Cell(R, 0)) : QString());
}

void TfrmDataExplorer::SetKey(const Variant& Key) {
    // Asking for the key already shown does nothing, not even storing an edit.
    if (KeyEqual(FCurrentKey, Key)) return;
    // A pending edit is stored before moving. If storing raises, the key and the shown object stay
    // as they were.
    StoreItemEdit(true);
    const bool Shows = KeyValid(Key) && ZItemSet->Active();
    if (Shows) {
        TZorbel* Cur = ZItemSet->GetCurrentZorbel();
        // If the set already stands on the object, no lookup is needed.
        if (!Cur || !KeyEqual(Cur->Key(), Key)) {
            TZorbel* Z = ZorbelSystem()->GetZorbel(ZorbelClass, Key);
            // No object: the set would stand before its first record while
            // the label named the key.
            if (!Z)
                throw EZDataSetError(QString::fromUtf8(RSF_DERROR_ZORBELNOTFOUND),
                                     {ZItemSet->ClassName(), FClassName, KeyToStr(Key)});
            ZItemSet->SetCurrentZorbel(Z);
        }
    }
    // Only now, with the set on the object: a failed move above keeps the
    // old key, so trying the same key again moves again.
    ShowKey(Key, Shows);
}

void TfrmDataExplorer::ShowKey(const Variant& Key, bool Shows) {
    // The key is recorded, and the value cells and edit state are refreshed from it.
    FCurrentKey = Key;
    FillValueCells(Shows);
    SetGridEditing(Shows && ValueEditable);
    // A key that is an array shows a marker, with a tooltip counting its parts. A high bound of 1,
    // for example, gives 2 parts.
    if (!Key.IsArray()) {
        lblKey->setToolTip(QString());
        lblKey->setText(KeyToStr(Key));
    } else {
        lblKey->setText(QString::fromLatin1(RS_MULTI_KEY));
        lblKey->setToolTip(QString::fromLatin1(RSF_MULTI_KEY_HINT).arg(Key.ArrayHighBound() + 1).arg(KeyToStr(Key)));
    }
}

void TfrmDataExplorer::ShowCurrentObject() {
    // With no current object the key is Unassigned, so the cells are cleared and editing is turned
    // off.
    TZorbel* Cur = ZItemSet->Active() ? ZItemSet->GetCurrentZorbel() : nullptr;
    SetKey(Cur ? Cur->Key() : Unassigned);
}

bool TfrmDataExplorer::Inserting() const {
    return ZItemSet->Active() && ZItemSet->State() == dsInsert && ZItemSet->GetCurrentZorbel() != nullptr;
}

void TfrmDataExplorer::StoreItemEdit(bool Leaving) {
    // The typed text is pushed into the cell first, so the comparison and SetPropValue below see
    // it.
    ItemData->CommitEditor();
    if (!ZItemSet->Active() || !IsEditing(ZItemSet)) return;
    const int R = ItemData->currentRow();
    const QString Name = Cell(R, 0);
    const bool IsField = IsItemField(Name);
    const bool Insert = ZItemSet->State() == dsInsert;
    // A new object counts as untouched unless the current row is a field whose cell text differs
    // from the stored value. While the cell moves, such an object waits; a navigator click or
    // closing the window (Leaving) cancels it.
    if (Insert && !(IsField && Cell(R, 1) != FieldText(Name))) {
        // A new object nobody typed into yet: it waits for its first value
        // while the cell moves, and is dropped when the window leaves it.
        if (Leaving) {
            ZItemSet->Cancel();
            ShowCurrentObject();
        }
        return;
    }
    if (IsField)
        if (TZorbel* Z = ZItemSet->GetCurrentZorbel()) Z->SetPropValue(Name, Variant(Cell(R, 1)));
    ZItemSet->Post();
    // The stored value is read back, so the cell shows it as the set formats it.
    if (IsField) SetCell(R, 1, FieldText(Name));
    // A new object has its key once saved.
    if (Insert) ShowCurrentObject();
}

void TfrmDataExplorer::CancelItemEdit() {
    // Inserting is read before Cancel, because afterwards the set is no longer inserting.
    const bool Insert = Inserting();
    if (ZItemSet->Active() && IsEditing(ZItemSet)) ZItemSet->Cancel();
    // A cancelled insert leaves the set on the object it came from.
    if (Insert) ShowCurrentObject();
    FillValueCells(HasObject());
}

void TfrmDataExplorer::ZItemSetAfterScroll() {
    GuardedCall([this] {
        if (Inserting()) {
            // The navigator's insert: a new object, editable at once, with
            // no key until it is saved. Nothing to store first.
            ShowKey(ZItemSet->GetCurrentZorbel()->Key(), true);
        } else {
            ShowCurrentObject();
        }
        // Row 0 means the current row. That row's detail page follows the new object, including
        // its list.
        ShowPropertyDetail(0);
    });
}

void TfrmDataExplorer::ZItemSetDataEvent(int Event) {
    // Only field, record and update changes refresh the cells, and only while an object is shown.
    if (Event != deFieldChange && Event != deRecordChange && Event != deUpdateRecord) return;
    if (!HasObject()) return;
    for (int R = 0; R < ItemData->rowCount(); ++R) {
        const QString Name = Cell(R, 0);
        if (IsItemField(Name)) SetCell(R, 1, FieldText(Name));
    }
}

bool TfrmDataExplorer::ItemDataKeyPress(QKeyEvent* Key) {
    // While no object is shown, every text key beeps and is swallowed.
    if (!HasObject()) {
        Beep();
        return true;
    }
    if (Key->key() == Qt::Key_Escape) {
        if (!IsEditing(ZItemSet)) return false;
        CancelItemEdit();
        return true;
    }
    // Only a value row that may be edited enters edit state; elsewhere the
    // control keys keep their meaning in the grid and the others beep.
    if (IsItemField(Cell(ItemData->currentRow(), 0)) && ValueEditable) {
        if (!IsEditing(ZItemSet)) ZItemSet->Edit();
        return false;
    }
    // keyPressEvent offers only keys with text, so at(0) exists. Control characters such as Tab,
    // Enter and Backspace go on to the grid.
    if (Key->text().at(0).unicode() < 32) return false;
    Beep();
    return true;
}

bool TfrmDataExplorer::ItemDataSelectCell(int, int Row) {
    bool Stored = false;
    GuardedCall([&] {
        StoreItemEdit(false);
        Stored = true;
    });
    // If storing the edit fails, the move is refused and the grid stays on the cell being edited.
    // A failure showing the detail does not refuse the move.
    if (!Stored) return false;
    GuardedCall([&] { ShowPropertyDetail(Row); });
    return true;
}

void TfrmDataExplorer::ShowInspected(TfrmDataExplorer* W, const Variant& Key) {
    // SetKey raises if the object is missing, and the window is then not shown.
    W->SetKey(Key);
    if (!W->ZItemSet->Active()) W->ZItemSet->Open();
    if (frmMain) {
        frmMain->ShowDataWindow(W);
        frmMain->UpdateWindowMenu(nullptr);
    }
}

void TfrmDataExplorer::btnInspectClick() {
    const int R = ItemData->currentRow();
    const QString Name = Cell(R, 0);
    // The value cell of an object row holds "(Class)", so the class name comes out without the
    // parentheses.
    const QString ClassName = StripParens(Cell(R, 1));
    // The referenced object first: an empty reference opens no window.
    TZorbel* Cur = ZItemSet->Active() ? ZItemSet->GetCurrentZorbel() : nullptr;
    TZorbel* Obj = Cur ? GetZorbelPropByName(Cur, Name) : nullptr;
    if (!Obj) {
        Dialogs().MessageBox(TMsgDlgType::mtInformation, QString::fromUtf8(RS_NIL_POINTER));
        return;
    }
    const Variant Key = Obj->Key();
    TfrmDataExplorer* W = frmMain ? frmMain->OpenDataExplorer(ClassName, false) : nullptr;
    if (W) ShowInspected(W, Key);
}

void TfrmDataExplorer::btnInspectListItemClick() {
    TZorbel* Item = ZDetailSet->Active() ? ZDetailSet->GetCurrentZorbel() : nullptr;
    if (!Item || !frmMain) return;
    const Variant Key = Item->Key();
    // The list page's class label names the item class, and the inspected window opens for that
    // class.
    if (TfrmDataExplorer* W = frmMain->OpenDataExplorer(lblDetailListClass->text(), false)) ShowInspected(W, Key);
}

void TfrmDataExplorer::spinLinkFieldsChangingEx(int NewValue) {
    // A pending detail edit is stored, or cancelled, before the depth changes.
    CheckDetailBrowseMode();
    ZDetailSet->SetLinkFieldDepth(NewValue);
}

bool TfrmDataExplorer::FormCloseQuery(bool Force) {
    try {
        // Without Force, a failed store keeps the window open. With Force, the edit is cancelled
        // and closing goes on.
        StoreItemEdit(true);
    } catch (...) {
        HandleCurrentException();
        if (!Force) return false;
        GuardedCall([this] { ZItemSet->Cancel(); });
    }
    CheckDetailBrowseMode();
    // Closing drops the data and forgets the class and the key.
    CloseData();
    ZorbelClass = nullptr;
    FCurrentKey = Unassigned;
    return true;
}

void TfrmDataExplorer::closeEvent(QCloseEvent* Event) {
    bool Close = false;
    // A user's close is never forced, so a failed store keeps the window open.
    GuardedCall([&] { Close = FormCloseQuery(false); });
    if (Close)
        Event->accept();
    else
        Event->ignore();
}

bool TfrmDataExplorer::ShowsClass(const QString& Name) const {
    // The comparison ignores case, and the answer is false while no class is set.
    return ZorbelClass && FClassName.compare(Name, Qt::CaseInsensitive) == 0;
}

void TfrmDataExplorer::FillPropertyGrid(const QString& Name) {
    QString Wanted = Name.trimmed();
    if (Wanted.isEmpty()) Wanted = ZorbelClassName();
    // FindClassNode fills a node's properties if needed, so rows exist even when the class has
    // never been expanded in the class tree.
    QTreeWidgetItem* Node = !Wanted.isEmpty() && frmClassExplorer ? frmClassExplorer->FindClassNode(Wanted) : nullptr;
    // The grid is refilled in unchecked mode, and TEnd ends that mode even if an exception leaves
    // early.
    ItemData->BeginUnchecked();
    struct TEnd {
        TPropertyGrid* G;
        ~TEnd() { G->EndUnchecked(); }
    } End{ItemData};
    ItemData->clearContents();
    // Name cells are never editable. A value cell is editable only in a value row. The row kind is
    // stored under ROW_KIND_ROLE for RowKind.
    auto Put = [this](int Row, const QString& Col0, const QString& Col1, TRowKind Kind) {
        auto* NameCell = new QTableWidgetItem(Col0);
        NameCell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        NameCell->setData(ROW_KIND_ROLE, int(Kind));
        auto* ValueCell = new QTableWidgetItem(Col1);
        ValueCell->setFlags(Kind == rkValue ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                            : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ItemData->setItem(Row, 0, NameCell);
        ItemData->setItem(Row, 1, ValueCell);
    };
    if (!Wanted.isEmpty() && Node) {
        ItemData->setRowCount(Node->childCount());
        for (int I = 0; I < Node->childCount(); ++I) {
            const QTreeWidgetItem* Child = Node->child(I);
            const QString Text = Child->text(0);
            // The name is the text before the colon. List rows keep the list marker in their name,
            // and ShowPropertyDetail strips it later. Object and list nodes carry at least their
            // placeholder child, so a child with no children at all becomes a value row.
            const QString Col0 = TextBeforeColon(Text);
            if (Col0.contains(QLatin1String(RS_LIST_MARKER)))
                Put(I, Col0, QStringLiteral("(%1)").arg(NodeClassName(Text)), rkList);
            else if (Child->childCount() == 0)
                Put(I, Col0, QString(), rkValue);
            else
                Put(I, Col0, QStringLiteral("(%1)").arg(NodeClassName(Text)), rkObject);
        }
    } else {
        // Without a matching class node, the grid shows a single placeholder row.
        ItemData->setRowCount(1);
        Put(0, QString(), QString::fromLatin1(RS_NO_CLASSTYPE), rkObject);
    }
}

TfrmDataExplorer::TRowKind TfrmDataExplorer::RowKind(int Row) const {
    const QTableWidgetItem* Cell = ItemData->item(Row, 0);
    // A missing cell is treated as an object row.
    return Cell ? TRowKind(Cell->data(ROW_KIND_ROLE).toInt()) : rkObject;
}

bool TfrmDataExplorer::IsItemField(const QString& Name) const {
    // An empty name, a closed set or a failed lookup all give false.
    if (Name.isEmpty() || !ZItemSet->Active()) return false;
    try {
        return ZItemSet->FindField(Name) != nullptr;
    } catch (...) {
        return false;
    }
}

void TfrmDataExplorer::ShowPropertyDetail(int Row) {
    QString Name, Text;
    // Row is 1-based, so Row 3 reads grid row 2. Row 0, or a row without a name, falls back to the
    // current row.
    if (Row > 0) {
        Name = Cell(Row - 1, 0);
        Text = Cell(Row - 1, 1);
    }
    if (Name.isEmpty() && ItemData->currentRow() >= 0) {
        Name = Cell(ItemData->currentRow(), 0);
        Text = Cell(ItemData->currentRow(), 1);
    }
    if (!Name.contains(QLatin1String(RS_LIST_MARKER))) {
        CloseDetail();
        if (IsItemField(Name)) {
            pnlDetail->setCurrentWidget(pnlDetailValue);
            const TField* F = ZItemSet->FindField(Name);
            // A field marked read-only keeps the grid read-only.
            ValueEditable = F && !F->ReadOnly();
            lblDetailValueName->setText(Name);
        } else {
            const QString ClassName = StripParens(Text);
            lblDetailZorbelName->setText(Name);
            lblDetailZorbelClass->setText(ClassName);
            // Inspect is enabled only for a class the system knows.
            const bool Known = ZFindZorbelClass(ClassName) != nullptr;
            lblDetailZorbelInfo->setText(QString::fromUtf8(Known ? RS_DETAIL_ZORBEL_INFO : RS_DETAIL_OBJECT_INFO));
            btnInspect->setEnabled(Known);
            pnlDetail->setCurrentWidget(pnlDetailZorbel);
            ValueEditable = false;
        }
    } else {
        const QString PropName = QString(Name).remove(QLatin1String(RS_LIST_MARKER));
        const QString ItemClass = StripParens(Text);
        lblDetailListName->setText(PropName);
        lblDetailListClass->setText(ItemClass);
        pnlDetail->setCurrentWidget(pnlDetailList);
        ValueEditable = false;
        TZorbel* Cur = ZItemSet->Active() ? ZItemSet->GetCurrentZorbel() : nullptr;
        TZorbelList* List = Cur ? GetZorbelListPropByName(Cur, PropName) : nullptr;
        // The detail set is reopened only when the item class, the list or the set's active state
        // has changed, so selecting the same list again keeps the detail position.
        if (ZDetailSet->ZorbelClassName() != ItemClass || ZDetailSet->ZorbelList() != List || !ZDetailSet->Active()) {
            CloseDetail();
            ZDetailSet->SetZorbelClassName(ItemClass);
            ZDetailSet->SetZorbelList(List);
            ZDetailSet->Open();
        }
    }
    // Editing also requires a shown object.
    SetGridEditing(ValueEditable && HasObject());
}

void TfrmDataExplorer::SetGridEditing(bool On) {
    // Any key typed on an editable cell starts editing, as do a double-click and the edit key.
    ItemData->setEditTriggers(On ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                       QAbstractItemView::AnyKeyPressed
                                 : QAbstractItemView::NoEditTriggers);
}

void TfrmDataExplorer::txtLinkFieldsExit() {
    bool Ok = false;
    // Text that is not a number, or falls outside the 16-bit range, is ignored. A value inside
    // that range is clamped by the spin box to 0..DATA_LINK_DEPTH_MAX; "-5", for example, becomes
    // 0. The text is then rewritten from the spin value, so invalid input reverts.
    const int Value = txtLinkFields->text().trimmed().toInt(&Ok);
    if (Ok && Value >= std::numeric_limits<qint16>::min() && Value <= std::numeric_limits<qint16>::max())
        spinLinkFields->setValue(Value);
    txtLinkFields->setText(QString::number(spinLinkFields->value()));
}

void TfrmDataExplorer::FormActivate() {
    ShowPropertyDetail(0);
    AdjustGridScroll();
}

void TfrmDataExplorer::FormResize() {
    // The layouts give the detail pages and lblClassName their widths.
    AdjustGridScroll();
}

void TfrmDataExplorer::SplitterMoved() {
    const QList<int> Sizes = Splitter->sizes();
    const int Total = Sizes.value(0) + Sizes.value(1);
    // The grid's share of the split is remembered. Sizes 300 and 100, for example, give 0.75.
    if (Total > 0) FGridShare = double(Sizes.value(0)) / Total;
    AdjustGridScroll();
}

void TfrmDataExplorer::ShareSplitter() {
    // The handle is excluded from the height. At height 405 with a 5-pixel handle and a share of
    // 0.75, the grid gets 300 and the detail 100. Before layout, with no height, nothing changes.
    const int Total = Splitter->height() - Splitter->handleWidth();
    if (Total <= 0) return;
    const int Grid = qRound(Total * FGridShare);
    Splitter->setSizes({Grid, Total - Grid});
}

bool TfrmDataExplorer::eventFilter(QObject* Watched, QEvent* Event) {
    // Every splitter resize reapplies the remembered share. The event itself still goes on.
    if (Watched == Splitter && Event->type() == QEvent::Resize) ShareSplitter();
    return QWidget::eventFilter(Watched, Event);
}

void TfrmDataExplorer::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    FormResize();
}

void TfrmDataExplorer::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // The main window's window menu is updated each time this window is shown.
    if (frmMain) frmMain->UpdateWindowMenu(nullptr);
}
