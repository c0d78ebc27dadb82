// DataSetGrid.h - TDataSetGrid: a table view of one dataset's records,
// through the table model TDataSetModel it owns.
//
// The view and the cursor follow each other:
//   - the view's current row is the cursor's row (the model's CursorRow,
//     the pending insert row included); following it never moves the
//     cursor;
//   - choosing another row (mouse, arrows, Tab past the last cell) moves
//     the cursor there (RecNo: a real scroll, which posts or cancels a
//     pending edit); choosing the insert row moves nothing.
//   While the model changes shape (rows inserted or removed, a reset) the
//   view's own current-index moves are not cursor moves.
//
// Editing: a cell editor refuses the characters its field's IsValidChar
// rejects; the first edit of its text puts the set in dsEdit (the cursor
// stands on the editor's row); the set's UpdateRecord (Post, and every move
// through CheckBrowseMode) writes the editor's text first and closes it;
// a Cancel closes it without writing. Escape outside a cell editor cancels
// the record's edit or insert. Ctrl+Delete asks "Delete record?"
// (DBConfirm) and deletes the record. Leaving the grid (focus to another
// control of the window) during an insert that nothing modified cancels it.
//
// Titles are the fields' display names; columns resize by hand; grid lines
// are shown; Tab moves between cells. Failures go to the error box.
//
// GUI thread only; no exception leaves a Qt handler.
#pragma once

#include "DataSetModel.h"

#include <QTableView>

class TDataSetGrid : public QTableView {
public:
    explicit TDataSetGrid(QWidget* Parent = nullptr);
    ~TDataSetGrid() override;

    // The grid's model (owned by the grid).
    TDataSetModel* Model() const { return FModel; }
    TDataSet* DataSet() const { return FModel->DataSet(); }
    // Shows DataSet (nullptr: nothing).
    void SetDataSet(TDataSet* DataSet);

    // Deletes the cursor's record after "Delete record?" (Ctrl+Delete).
    void DeleteRecord();
    // Whether a cell editor is open.
    bool CellEditorOpen() const { return OpenEditor() != nullptr; }

protected:
    void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    // Hears the set's editing events (beside the model, which shows it).
    class TGridLink : public TDataLink {
    public:
        explicit TGridLink(TDataSetGrid* Grid) : FGrid(Grid) {}
        void DataEvent(TDataEvent Event, qintptr Info) override;

    private:
        TDataSetGrid* FGrid;
    };
    friend class TGridLink;

    // Makes Row (-1: none) the view's current row without moving the cursor.
    void FollowCursor(int Row);
    // The open cell editor, or nullptr.
    QWidget* OpenEditor() const;
    // Writes the open editor's text to the set (Write) and closes it.
    void FinishEditor(bool Write);
    // The set's UpdateRecord and state changes (see the header comment).
    void LinkEvent(TDataEvent Event);

    TDataSetModel* FModel;
    TGridLink FLink{this};
    int FFollowing = 0;  // > 0: current-index changes are not cursor moves
    int FFinishing = 0;  // > 0: FinishEditor under way
};
