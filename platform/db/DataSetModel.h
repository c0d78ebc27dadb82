// DataSetModel.h - TDataSetModel: a Qt table model over one TDataSet, for
// grids and views that show a dataset's records.
//
// A data link on the set. Columns are the set's visible fields in order,
// found again by name on every read (never through a kept TField*, which a
// field rebuild frees). Rows are a snapshot of RecordCount (0 when closed)
// plus the pending insert row at the insert buffer's place.
//
// Reads never move the cursor: a cell is read through the set's spare-record
// read (ReadSpareRecord with the row's bookmark, RowBookmark), which raises no
// scroll or data event. A read that fails gives an empty value. A view reads
// a row's cells one after another, so the display texts of the last row
// read are kept until the set's next data event (or the next flush or count
// tick, at most SyncIntervalMs later while open).
//
// Signals come from the event loop, at most once per turn, never inside a
// dataset operation: the link only notes what happened, a queued call sends
// the signals (fields changed or set closed: reset; count changed: rows
// inserted or removed at the end and dataChanged over all; record, field and
// update-record events: dataChanged over all). The count is also re-read
// every SyncIntervalMs while the set is open (a list that loads in the
// background grows without an event); SyncNow() does it at once.
//
// GUI thread only.
#pragma once

#include "DB.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QTimer>

#include <functional>

class TDataSetModel : public QAbstractTableModel, private TDataLink {
public:
    // How often the count is re-read while the set is open.
    static constexpr int SyncIntervalMs = 100;

    explicit TDataSetModel(QObject* Parent = nullptr);
    ~TDataSetModel() override;

    TDataSet* DataSet() const { return TDataLink::DataSet(); }
    // Attaches to DataSet (nullptr detaches); resets the model.
    void SetDataSet(TDataSet* DataSet);

    // The row the cursor stands on (RecNo - 1, or the insert row); -1 when
    // closed or empty.
    int CursorRow() const { return FCursorRow; }
    // Called whenever CursorRow changes (from the event loop).
    std::function<void(int Row)> OnCursorRowChanged;
    // Sends what is pending now and re-reads the count.
    void SyncNow();

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    // Moves the cursor to the row (a real scroll), Edit, the field's Text =
    // Value. The edit stays pending until the cursor moves, Post or Cancel.
    // A failure goes to the error box and answers false.
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;

    // The field of a column (nullptr when none): found by name now.
    TField* ColumnField(int Column) const;
    // The record (from 0) a model row shows; -1 for the pending insert row.
    int RowRecord(int Row) const;
    // The pending insert's row, -1 when none.
    int InsertRow() const { return FInsertRow; }

private:
    void DataEvent(TDataEvent Event, qintptr Info) override;
    // What the link noted, sent by Flush from the event loop.
    enum TPending : unsigned { pNone = 0, pReset = 1, pCount = 2, pData = 4, pCursor = 8 };
    void Note(unsigned What);
    void Flush();
    // The set's state now: its columns, its row count, the insert row.
    void ReadShape(QStringList& Columns, int& Rows, int& InsertRow) const;
    int ComputeCursorRow() const;

    QStringList FColumns;
    int FRows = 0;
    int FInsertRow = -1;  // the pending insert's row, -1 when none
    int FCursorRow = -1;
    unsigned FPending = pNone;
    bool FFlushQueued = false;
    int FReading = 0;  // own reads under way: their events are ignored
    QTimer FTimer;
    // The display texts of one record (FCachedRow, -1: none), kept from one
    // read until the next data event of the set, flush or count tick.
    mutable int FCachedRow = -1;
    mutable QList<QString> FCachedTexts;
    // Per column, the field index it was last found at (-1: not known).
    mutable QList<int> FFieldHint;
};
