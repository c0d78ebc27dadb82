// DataSet.h - the abstract dataset and its fields.
//
// TDataSet is the cursor over a table of records that the kernel and the
// tools work with: open and close, a state machine, navigation, locating,
// editing through fields. It holds no data itself. A descendant supplies the
// records through a small set of protected virtual operations (the
// Internal... operations and the two value operations GetFieldData and
// SetFieldData), so every kind of dataset - the database datasets of the
// data-access library, a dataset over object lists - shares this class and
// its rules.
//
// States (TDataSetState, the classic complete list; the printable names are
// the enumerators' names, "dsBrowse"):
//
//   dsInactive --Open--> dsBrowse --Edit--> dsEdit   --Post/Cancel--> dsBrowse
//                           |     --Append--> dsInsert --Post/Cancel--> dsBrowse
//                           +--Close--> dsInactive   (Close in dsEdit/dsInsert cancels)
//
// Nothing posts or cancels implicitly while editing: a move (First, Last,
// Next, Prior, MoveBy, RecNo, Locate, Refresh), Append or Delete in dsEdit
// or dsInsert raises EDatabaseError "Cannot move the cursor while editing"
// and changes nothing. A failed Post keeps the state, so the caller may
// Cancel.
//
// Cursor. Records are numbered from 1 (RecNo); the current record is 0
// when there is none. Opening positions nothing: the first question that
// needs the cursor (Eof, Bof, RecNo, a field value, a move) positions it on
// the first record, so Open itself reads no record. Bof is true after
// First and after a Prior that could not move; Eof after Last and after a
// Next that could not move; both are true for an empty dataset.
//
// Fields exist while the dataset is open (the descendant creates them in
// InternalOpen through AddField). A field read without a current record
// gives Null.
//
// Filter and Filtered are stored here; a descendant applies them when it
// opens (changing them on an open dataset takes effect at the next Open).
//
// GUI thread only, like every dataset.
#pragma once

#include "Classes.h"
#include "ClassInfo.h"
#include "FieldTypes.h"
#include "Sets.h"
#include "Variant.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TDataSet;

enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening
};
Z_DECLARE_ENUM_TYPEINFO(TDataSetState, "dsInactive", "dsBrowse", "dsEdit", "dsInsert", "dsSetKey",
                        "dsCalcFields", "dsFilter", "dsNewValue", "dsOldValue", "dsCurValue",
                        "dsBlockRead", "dsInternalCalc", "dsOpening");

// The printable name of a state ("dsBrowse").
QString DataSetStateName(TDataSetState State);

enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = TSet<TLocateOption, 2>;

// Texts of the dataset layer's errors.
inline constexpr const char* RS_DB_EDITING_MOVE = "Cannot move the cursor while editing";
inline constexpr const char* RS_DB_NOT_EDITING = "Dataset not in edit or insert mode";
inline constexpr const char* RS_DB_CLOSED = "Cannot perform this operation on a closed dataset";
inline constexpr const char* RS_DB_EMPTY = "Cannot perform this operation on an empty dataset";
inline constexpr const char* RS_DB_READ_ONLY = "Cannot modify a read-only dataset";
inline constexpr const char* RSF_DB_FIELD_NOT_FOUND = "Field '%1' not found";
inline constexpr const char* RSF_DB_FIELD_READ_ONLY = "Field '%1' cannot be modified";

// One field (column) of an open dataset. Owned by its dataset; valid while
// the dataset is open. The value lives in the dataset and is reached
// through the dataset's GetFieldData/SetFieldData.
class TField : public TObject {
    Z_DECLARE_CLASS(TField, TObject)
public:
    TField() = default;

    TDataSet* DataSet() const { return FDataSet; }
    const QString& FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FDataType; }
    // Characters for a string field, 0 otherwise.
    int Size() const { return FSize; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    // Position among the dataset's fields (0-based).
    int Index() const { return FIndex; }

    // The current record's value; Null when the record has none or there
    // is no current record.
    Variant Value() const;
    // Writes the current record's value: the dataset must be in dsEdit or
    // dsInsert (RS_DB_NOT_EDITING) and the field writable (RSF_DB_FIELD_READ_ONLY).
    void SetValue(const Variant& V);
    bool IsNull() const;
    // Sets the value to Null.
    void Clear() { SetValue(Variant::Null()); }
    // The value as text ("" for Null); memo fields give their whole text.
    QString AsString() const;
    void SetAsString(const QString& S) { SetValue(Variant(S)); }

private:
    friend class TDataSet;
    TDataSet* FDataSet = nullptr;
    QString FFieldName;
    TFieldType FDataType = ftUnknown;
    int FSize = 0;
    bool FReadOnly = false;
    int FIndex = 0;
};

class TDataSet : public TComponent {
    Z_DECLARE_CLASS(TDataSet, TComponent)
public:
    TDataSet() = default;

    // Closes (cancelling an edit) before the teardown.
    void Destroy() override;

    // --- opening -------------------------------------------------------------
    bool Active() const { return FState != dsInactive; }
    // True opens (nothing when open), false closes (nothing when closed).
    void SetActive(bool Value);
    void Open() { SetActive(true); }
    // Closes; an edit in progress is cancelled (the dataset goes away).
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }

    // --- cursor ----------------------------------------------------------------
    bool Eof() const;
    bool Bof() const;
    // True when the dataset is closed or holds no record (not in dsInsert).
    bool IsEmpty() const;
    // True when RecNo and RecordCount answer without reading every record.
    virtual bool IsSequenced() const { return true; }
    // The current record's number (1-based), 0 when there is none.
    int RecNo() const;
    // Moves to record Value; a number outside 1..RecordCount moves nothing.
    void SetRecNo(int Value);
    // Number of records (may read the rest of them).
    int RecordCount() const;

    void First();
    void Last();
    void Next();
    void Prior();
    // Moves Distance records (negative: back); answers how many it moved.
    int MoveBy(int Distance);

    // Moves to the first record whose fields KeyFields ("A;B") hold
    // KeyValues (a value, or a variant array with one element per field);
    // answers whether it found one. Not found: the cursor does not move.
    // This base implementation compares record by record; descendants
    // search faster.
    virtual bool Locate(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options);

    // --- fields ----------------------------------------------------------------
    int FieldCount() const { return int(FFields.size()); }
    // The field at Index; EListError outside 0..FieldCount()-1.
    TField* Fields(int Index) const;
    // The field named Name (any case), or nullptr.
    TField* FindField(const QString& Name) const;
    // The same; EDatabaseError RSF_DB_FIELD_NOT_FOUND when there is none.
    TField* FieldByName(const QString& Name) const;

    // --- editing ---------------------------------------------------------------
    // dsBrowse -> dsEdit for the current record (on an empty dataset: Append);
    // nothing in dsEdit/dsInsert.
    void Edit();
    // dsBrowse -> dsInsert with a new, empty record.
    void Append();
    // Writes the edited or new record; dsBrowse afterwards.
    void Post();
    // Drops the edit or the new record; nothing in dsBrowse.
    void Cancel();
    // Deletes the current record.
    void Delete();
    // Reads the current record again from its source.
    void Refresh();
    // Whether the dataset can be changed at all.
    virtual bool CanModify() const { return false; }

    // --- filter ----------------------------------------------------------------
    const QString& Filter() const { return FFilter; }
    void SetFilter(const QString& Value) { FFilter = Value; }
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool Value) { FFiltered = Value; }

    // --- values (the two operations a descendant's records answer through) ------
    // Value of Field in the current record (or the edit buffer in dsEdit /
    // dsInsert); false when there is no current record. Must not move.
    virtual bool GetFieldData(const TField* Field, Variant& Value) const = 0;
    // Writes Value into the edit buffer (dsEdit / dsInsert only; TField checks).
    virtual void SetFieldData(TField* Field, const Variant& Value) = 0;

protected:
    // --- what a descendant implements -----------------------------------------
    // Opens the source and creates the fields (AddField); reads no record.
    virtual void InternalOpen() = 0;
    // Releases the source. The fields are freed afterwards by TDataSet.
    virtual void InternalClose() = 0;
    // Makes record RecNo (>= 1) current when it exists and answers true;
    // otherwise answers false and the current record stays what it was.
    virtual bool InternalSeek(int RecNo) = 0;
    // The number of records (reading the rest when needed).
    virtual int InternalRecordCount() = 0;
    // Prepares the edit buffer from the current record.
    virtual void InternalEdit() {}
    // Prepares an empty new record (it becomes current when posted).
    virtual void InternalInsert() {}
    // Writes the edit buffer; on success the current record is the written
    // one, and the answer is its number.
    virtual int InternalPost(bool Inserting) = 0;
    virtual void InternalCancel() {}
    // Deletes the current record.
    virtual void InternalDelete() = 0;
    // Re-reads the current record.
    virtual void InternalRefresh() {}
    // Called once after every state change.
    virtual void DataStateChanged() {}

    // Adds a field while opening.
    TField* AddField(const QString& Name, TFieldType DataType, int Size, bool ReadOnly);
    // The current record after positioning (0 when none).
    int CurrentRecNo() const;
    // Whether the dataset is in dsEdit or dsInsert.
    bool Editing() const { return FState == dsEdit || FState == dsInsert; }
    // Raises RS_DB_CLOSED when closed.
    void CheckActive() const;
    // Raises RS_DB_EDITING_MOVE in dsEdit/dsInsert.
    void CheckNotEditing() const;
    // Raises RS_DB_READ_ONLY unless CanModify().
    void CheckCanModify() const;
    // After a descendant changed the record set behind the cursor (a
    // Locate of its own, a reload): makes record RecNo current (0: none) and
    // clears Bof/Eof.
    void SetCursor(int RecNo, bool AtBof = false, bool AtEof = false);

private:
    void SetState(TDataSetState S);
    void EnsurePositioned() const;

    TDataSetState FState = dsInactive;
    std::vector<TOwnedPtr<TField>> FFields;
    QString FFilter;
    bool FFiltered = false;
    // Cursor: see the header comment. FPositioned false means "not yet on
    // the first record" (right after Open).
    mutable int FCurRec = 0;
    mutable bool FBof = true;
    mutable bool FEof = true;
    mutable bool FPositioned = false;
};
