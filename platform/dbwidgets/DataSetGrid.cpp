// DataSetGrid.cpp - TDataSetGrid (see the header).
#include "DataSetGrid.h"

#include "Application.h"
#include "DBConfirm.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QValidator>

namespace {

// Refuses a text holding a character the column's field rejects. The field
// is found by name on every check (a kept TField* may have been freed).
class TFieldCharValidator : public QValidator {
public:
    TFieldCharValidator(const TDataSetModel* Model, int Column, QObject* Parent)
        : QValidator(Parent), FModel(Model), FColumn(Column) {}
    State validate(QString& Input, int&) const override {
        const TField* F = FModel->ColumnField(FColumn);
        if (!F) return Acceptable;
        for (QChar C : Input)
            if (!F->IsValidChar(C)) return Invalid;
        return Acceptable;
    }

private:
    const TDataSetModel* FModel;
    int FColumn;
};

// The cell editor: a line edit with the field's characters; its first
// change of text starts the set's edit.
class TDataSetGridDelegate : public QStyledItemDelegate {
public:
    TDataSetGridDelegate(TDataSetModel* Model, QObject* Parent) : QStyledItemDelegate(Parent), FModel(Model) {}
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override {
        QWidget* W = QStyledItemDelegate::createEditor(Parent, Option, Index);
        if (auto* E = qobject_cast<QLineEdit*>(W)) {
            E->setObjectName(QStringLiteral("edtGridCell"));
            E->setValidator(new TFieldCharValidator(FModel, Index.column(), E));
            TDataSetModel* M = FModel;
            QObject::connect(E, &QLineEdit::textEdited, E, [M] {
                GuardedCall([M] {
                    TDataSet* D = M->DataSet();
                    if (D && D->State() == dsBrowse && !D->IsEmpty()) D->Edit();
                });
            });
        }
        return W;
    }

private:
    TDataSetModel* FModel;
};

}  // namespace

TDataSetGrid::TDataSetGrid(QWidget* Parent) : QTableView(Parent), FModel(new TDataSetModel(this)) {
    setObjectName(QStringLiteral("grdDataSet"));
    FModel->setObjectName(QStringLiteral("mdlDataSet"));
    // Before setModel, so these run before the selection model moves its
    // current index for the same change.
    auto Begin = [this] { ++FFollowing; };
    connect(FModel, &QAbstractItemModel::rowsAboutToBeInserted, this, Begin);
    connect(FModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, Begin);
    connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, Begin);
    setModel(FModel);
    // After setModel, so these run after the view's own handlers.
    auto End = [this] {
        --FFollowing;
        FollowCursor(FModel->CursorRow());
    };
    connect(FModel, &QAbstractItemModel::rowsInserted, this, End);
    connect(FModel, &QAbstractItemModel::rowsRemoved, this, End);
    connect(FModel, &QAbstractItemModel::modelReset, this, End);
    FModel->OnCursorRowChanged = [this](int Row) { FollowCursor(Row); };
    setItemDelegate(new TDataSetGridDelegate(FModel, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setShowGrid(true);
    setTabKeyNavigation(true);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
}

TDataSetGrid::~TDataSetGrid() {
    FModel->OnCursorRowChanged = nullptr;
    FLink.SetDataSet(nullptr);
}

void TDataSetGrid::SetDataSet(TDataSet* DataSet) {
    FinishEditor(false);
    FLink.SetDataSet(DataSet);
    FModel->SetDataSet(DataSet);
}

QWidget* TDataSetGrid::OpenEditor() const {
    if (state() != QAbstractItemView::EditingState) return nullptr;
    return indexWidget(currentIndex());
}

void TDataSetGrid::FinishEditor(bool Write) {
    QWidget* Editor = OpenEditor();
    if (!Editor || FFinishing > 0) return;
    ++FFinishing;
    if (Write) commitData(Editor);
    closeEditor(Editor, QAbstractItemDelegate::NoHint);
    --FFinishing;
}

void TDataSetGrid::TGridLink::DataEvent(TDataEvent Event, qintptr) { FGrid->LinkEvent(Event); }

void TDataSetGrid::LinkEvent(TDataEvent Event) {
    TDataSet* D = DataSet();
    switch (Event) {
    case deUpdateRecord:
        // Post or a move through CheckBrowseMode: the editor's text goes first.
        FinishEditor(true);
        break;
    case deUpdateState:
        // Cancel (or a close): the editor's text is dropped.
        if (!D || D->State() == dsBrowse || D->State() == dsInactive) FinishEditor(false);
        break;
    default: break;
    }
}

void TDataSetGrid::FollowCursor(int Row) {
    if (Row >= FModel->rowCount()) Row = -1;
    const QModelIndex Now = currentIndex();
    if (Row >= 0 && Now.isValid() && Now.row() == Row) return;
    ++FFollowing;
    if (OpenEditor() && (!Now.isValid() || Now.row() != Row)) FinishEditor(false);
    if (Row < 0) {
        selectionModel()->clearCurrentIndex();
    } else {
        const QModelIndex To = FModel->index(Row, Now.isValid() ? Now.column() : 0);
        selectionModel()->setCurrentIndex(To, QItemSelectionModel::ClearAndSelect);
        scrollTo(To);
    }
    --FFollowing;
}

void TDataSetGrid::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
    QTableView::currentChanged(Current, Previous);
    if (FFollowing > 0 || !Current.isValid() || (Previous.isValid() && Current.row() == Previous.row())) return;
    const int Record = FModel->RowRecord(Current.row());
    if (Record < 0) return;  // the insert row: the cursor is there
    GuardedCall([&] {
        TDataSet* D = DataSet();
        if (D && D->Active() && D->RecNo() != Record + 1) D->SetRecNo(Record + 1);
    });
}

void TDataSetGrid::DeleteRecord() {
    GuardedCall([this] {
        TDataSet* D = DataSet();
        if (!D || !D->Active() || D->IsEmpty()) return;
        if (!DBConfirm().Confirm(this, QString::fromLatin1(RS_DELETE_RECORD_QUESTION))) return;
        FinishEditor(false);
        D->Delete();
    });
}

void TDataSetGrid::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Delete && (Event->modifiers() & Qt::ControlModifier)) {
        DeleteRecord();
        Event->accept();
        return;
    }
    if (Event->key() == Qt::Key_Escape && !CellEditorOpen()) {
        // Escape outside a cell editor cancels the record's edit or insert.
        GuardedCall([this] {
            TDataSet* D = DataSet();
            if (D && (D->State() == dsEdit || D->State() == dsInsert)) D->Cancel();
        });
        Event->accept();
        return;
    }
    QTableView::keyPressEvent(Event);
}

void TDataSetGrid::focusOutEvent(QFocusEvent* Event) {
    QTableView::focusOutEvent(Event);
    // Another window or a menu taking the focus is no leaving; nor is the
    // grid's own cell editor.
    if (Event->reason() == Qt::ActiveWindowFocusReason || Event->reason() == Qt::PopupFocusReason) return;
    QWidget* To = QApplication::focusWidget();
    if (To && isAncestorOf(To)) return;
    GuardedCall([this] {
        TDataSet* D = DataSet();
        if (D && D->State() == dsInsert && !D->Modified()) D->Cancel();
    });
}
