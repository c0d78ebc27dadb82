// DataSetModel.cpp - TDataSetModel (see the header).
#include "DataSetModel.h"

#include "Application.h"

// Each tick notes pCount, so a flush re-reads the row count even when the set raises no event;
// SetDataSet and Flush start the timer only while the set is open.
TDataSetModel::TDataSetModel(QObject* Parent) : QAbstractTableModel(Parent) {
    FTimer.setInterval(SyncIntervalMs);
    FTimer.callOnTimeout([this] { Note(pCount); });
}

// Detaches the link from its set before the model's members are destroyed.
TDataSetModel::~TDataSetModel() { TDataLink::SetDataSet(nullptr); }

// Everything is re-read inside one reset, so pending notes are dropped; a flush already queued
// still runs but finds pNone and returns early.
void TDataSetModel::SetDataSet(TDataSet* DataSet) {
    beginResetModel();
    FCachedRow = -1;
    TDataLink::SetDataSet(DataSet);
    ReadShape(FColumns, FRows, FInsertRow);
    FCursorRow = ComputeCursorRow();
    FPending = pNone;
    endResetModel();
    if (DataSet && DataSet->Active()) FTimer.start(); else FTimer.stop();
}

// On insert the row goes at RecNo - 1, clamped into 0..Rows; with 5 records and RecNo 7 it is row
// 5 (the end) and Rows becomes 6.
void TDataSetModel::ReadShape(QStringList& Columns, int& Rows, int& InsertRow) const {
    Columns.clear();
    Rows = 0;
    InsertRow = -1;
    TDataSet* D = DataSet();
    if (!D || !D->Active()) return;
    try {
        for (int I = 0; I < D->FieldCount(); ++I) {
            TField* F = D->Fields(I);
            if (F->Visible()) Columns.append(F->FieldName());
        }
        Rows = std::max(0, D->RecordCount());
        if (D->State() == dsInsert) {
            InsertRow = std::clamp(D->RecNo() - 1, 0, Rows);
            ++Rows;
        }
    } catch (...) {
        Columns.clear();
        Rows = 0;
        InsertRow = -1;
    }
}

int TDataSetModel::ComputeCursorRow() const {
    TDataSet* D = DataSet();
    if (!D || !D->Active()) return -1;
    try {
        // The same clamp as ReadShape, so while inserting the cursor row equals the insert row.
        if (D->State() == dsInsert) return std::clamp(D->RecNo() - 1, 0, std::max(0, D->RecordCount()));
        return D->IsEmpty() ? -1 : D->RecNo() - 1;
    } catch (...) {
        return -1;
    }
}

int TDataSetModel::RowRecord(int Row) const {
    // With the insert row at 2, rows 0 and 1 show records 0 and 1, row 2 is the insert buffer
    // (-1), and row 3 shows record 2.
    if (FInsertRow < 0 || Row < FInsertRow) return Row;
    return Row == FInsertRow ? -1 : Row - 1;
}

TField* TDataSetModel::ColumnField(int Column) const {
    TDataSet* D = DataSet();
    if (!D || Column < 0 || Column >= FColumns.size()) return nullptr;
    // The field last found for the column, when it still has the name.
    if (FFieldHint.size() != FColumns.size()) FFieldHint.fill(-1, FColumns.size());
    // The hint is used only if that field still carries the column's name; otherwise FindField
    // looks the field up by name and its index becomes the new hint.
    const int Hint = FFieldHint[Column];
    if (Hint >= 0 && Hint < D->FieldCount()) {
        TField* F = D->Fields(Hint);
        if (F->FieldName() == FColumns[Column]) return F;
    }
    TField* F = D->FindField(FColumns[Column]);
    FFieldHint[Column] = F ? F->Index() : -1;
    return F;
}

int TDataSetModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : FRows; }

int TDataSetModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : int(FColumns.size()); }

QVariant TDataSetModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= FRows) return {};
    // Only display, edit and alignment roles are answered; every other role gets an empty value.
    if (Role != Qt::DisplayRole && Role != Qt::EditRole && Role != Qt::TextAlignmentRole) return {};
    TField* F = ColumnField(Index.column());
    if (!F) return {};
    if (Role == Qt::TextAlignmentRole) {
        switch (F->DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftFloat:
        case ftCurrency: return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        default: return {};
        }
    }
    const bool Display = Role == Qt::DisplayRole;
    const int Record = RowRecord(Index.row());
    // The cache serves only display texts of real records; the insert row and edit texts are
    // always read afresh.
    if (Display && Record >= 0 && Record == FCachedRow) return FCachedTexts.value(Index.column());
    TDataSet* D = DataSet();
    // FReading is counted from a const method; TEnd decrements it on every return and exception,
    // and while it is above zero DataEvent ignores the events a spare-record read may raise.
    auto* Self = const_cast<TDataSetModel*>(this);
    ++Self->FReading;
    struct TEnd {
        TDataSetModel* M;
        ~TEnd() { --M->FReading; }
    } End{Self};
    try {
        if (Record < 0) return Display ? F->DisplayText() : F->Text();  // the insert buffer is the active one
        TBookmark B;
        // A row with no bookmark, for example one past the set's end, reads as empty.
        if (!D->RowBookmark(Record, B)) return {};
        if (!Display) {
            QString Text;
            if (!D->ReadSpareRecord(B, [&] { Text = F->Text(); })) return {};
            return Text;
        }
        // A view asks for a row's cells one after another: the row's display
        // texts are read in one spare-record read and kept.
        FCachedRow = -1;
        FCachedTexts.resize(FColumns.size());
        if (!D->ReadSpareRecord(B, [this] {
                for (int C = 0; C < FColumns.size(); ++C) {
                    QString& Text = FCachedTexts[C];
                    // Each column is guarded on its own, so one failing field blanks only its own
                    // cell.
                    try {
                        TField* CF = ColumnField(C);
                        Text = CF ? CF->DisplayText() : QString();
                    } catch (...) {
                        Text.clear();
                    }
                }
            }))
            return {};
        // The row is marked cached only after the whole spare-record read succeeded.
        FCachedRow = Record;
        return FCachedTexts.value(Index.column());
    } catch (...) {
        return {};
    }
}

QVariant TDataSetModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Role != Qt::DisplayRole) return QAbstractTableModel::headerData(Section, Orientation, Role);
    // Row headers number rows from 1.
    if (Orientation == Qt::Vertical) return Section + 1;
    TField* F = ColumnField(Section);
    return F ? QVariant(F->DisplayName()) : QVariant();
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags Result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    TDataSet* D = DataSet();
    TField* F = ColumnField(Index.column());
    // Cells are editable only while the set is open and the field is not read-only.
    if (D && D->Active() && F && !F->ReadOnly()) Result |= Qt::ItemIsEditable;
    return Result;
}

bool TDataSetModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
    if (!Index.isValid() || Role != Qt::EditRole) return false;
    TDataSet* D = DataSet();
    TField* F = ColumnField(Index.column());
    if (!D || !F) return false;
    // The cursor may move below, so the cached texts no longer match.
    FCachedRow = -1;
    try {
        const int Record = RowRecord(Index.row());
        // RecNo is 1-based, so record 3 is reached by SetRecNo(4); in insert state the cursor
        // stays on the buffer.
        if (Record >= 0 && D->State() != dsInsert && D->RecNo() != Record + 1) D->SetRecNo(Record + 1);
        if (D->State() == dsBrowse) D->Edit();
        // The field may have been rebuilt by the moves above.
        F = ColumnField(Index.column());
        if (!F) return false;
        F->SetText(Value.toString());
        return true;
    } catch (...) {
        // The exception goes to HandleCurrentException, and the edit is reported as not done.
        HandleCurrentException();
        return false;
    }
}

void TDataSetModel::DataEvent(TDataEvent Event, qintptr) {
    // The cache is cleared even for events caused by the model's own reads.
    FCachedRow = -1;
    if (FReading > 0) return;
    switch (Event) {
    case deLayoutChange:
    case deDataSetChange: Note(pReset); break;
    case deRecordChange:
    case deFieldChange:
    case deUpdateRecord: Note(pData | pCursor); break;
    case deUpdateState: Note(pData | pCount | pCursor); break;
    case deDataSetScroll: Note(pCursor | pCount); break;
    default: Note(pCursor); break;
    }
}

void TDataSetModel::Note(unsigned What) {
    FPending |= What;
    // Notes are ORed together, and only one flush is queued at a time, so a burst of events yields
    // one set of signals.
    if (FFlushQueued) return;
    FFlushQueued = true;
    QMetaObject::invokeMethod(this, [this] { Flush(); }, Qt::QueuedConnection);
}

void TDataSetModel::SyncNow() {
    FPending |= pCount | pCursor;
    // Runs at once instead of waiting for the queued call.
    Flush();
}

void TDataSetModel::Flush() {
    // The flag is cleared first, so notes made while signals are sent queue a new flush.
    FFlushQueued = false;
    FCachedRow = -1;
    const unsigned What = std::exchange(FPending, pNone);
    if (What == pNone) return;
    TDataSet* D = DataSet();
    const bool Active = D && D->Active();
    if (Active) FTimer.start(); else FTimer.stop();
    QStringList Columns;
    int Rows = 0, InsertRow = -1;
    // Events raised while reading the shape are ignored like those of data().
    ++FReading;
    ReadShape(Columns, Rows, InsertRow);
    const int Cursor = ComputeCursorRow();
    --FReading;
    // With 5 rows and no insert, a new shape of 6 rows with the insert row at 5 inserts just that
    // row instead of resetting.
    if (Columns == FColumns && InsertRow != FInsertRow && FInsertRow < 0 && Rows == FRows + 1) {
        // An insert began: its row appears at its place.
        beginInsertRows({}, InsertRow, InsertRow);
        FRows = Rows;
        FInsertRow = InsertRow;
        endInsertRows();
    } else if (Columns == FColumns && InsertRow != FInsertRow && InsertRow < 0 && Rows == FRows - 1) {
        // An insert was cancelled: its row goes.
        beginRemoveRows({}, FInsertRow, FInsertRow);
        FRows = Rows;
        FInsertRow = -1;
        endRemoveRows();
    } else if (Columns == FColumns && InsertRow != FInsertRow && InsertRow < 0 && Rows == FRows) {
        // An insert was posted: the row stays, now a record.
        FInsertRow = -1;
    }
    // Any other change of columns or insert row resets the whole model.
    if (Columns != FColumns || InsertRow != FInsertRow) {
        beginResetModel();
        FColumns = Columns;
        FRows = Rows;
        FInsertRow = InsertRow;
        endResetModel();
    } else {
        // A changed count only adds or removes rows at the end; for example, 5 to 8 inserts rows
        // 5..7.
        if (Rows > FRows) {
            beginInsertRows({}, FRows, Rows - 1);
            FRows = Rows;
            endInsertRows();
        } else if (Rows < FRows) {
            beginRemoveRows({}, Rows, FRows - 1);
            FRows = Rows;
            endRemoveRows();
        }
        // dataChanged covers every cell, because records may have changed anywhere.
        if ((What & (pData | pCount | pReset)) && FRows > 0 && !FColumns.isEmpty())
            emit dataChanged(index(0, 0), index(FRows - 1, int(FColumns.size()) - 1));
    }
    if (Cursor != FCursorRow) {
        FCursorRow = Cursor;
        // The callback runs only when the cursor row actually changed.
        if (OnCursorRowChanged) OnCursorRowChanged(Cursor);
    }
}
