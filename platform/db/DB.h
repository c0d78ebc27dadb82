// DB.h - the abstract dataset, its data links, field definitions and fields.
//
// TDataSet is the cursor over a table of records that the kernel, the data
// access library and the tools work with. It keeps no data of its own: a
// descendant supplies records through protected virtual operations and
// opaque record buffers (AllocRecordBuffer, GetRecord, the bookmark
// operations, the Internal... operations), and answers field values through
// GetFieldData/SetFieldData. TDataSet does the buffering, the navigation
// bookkeeping, the state machine and the notification of data links.
//
// States (TDataSetState; printable as "dsBrowse"):
//
//   dsInactive --Open--> dsBrowse --Edit--> dsEdit   --Post/Cancel--> dsBrowse
//                           |     --Insert/Append--> dsInsert --Post/Cancel--> dsBrowse
//                           +--Close--> dsInactive
//
// dsCalcFields is entered while calculated fields are computed; the other
// states are reached only through SetTempState/RestoreState. Every state
// change sends deUpdateState to the links. A move, Refresh, Edit or Insert
// while editing first runs CheckBrowseMode: a modified record is posted, an
// unmodified one cancelled.
//
// Record buffers. The dataset holds a ring of BufferCount() + 1 buffers
// (BufferCount: the largest of its links' BufferCount, at least 1):
//   FBuffers[0 .. FRecordCount-1]  records in cursor order, the window the
//                                  links see; FActiveRecord indexes the
//                                  active one;
//   FBuffers[FRecordCount]         the spare a fetch reads into before the
//                                  ring rotates (always exists).
// FCurrentRecord is the buffer the descendant's cursor stands on (-1: not
// known, the next operation that needs it repositions through
// InternalSetToRecord / InternalFirst / InternalLast by the buffer's
// bookmark flag). Bof/Eof are set by First/Last and by a move that could not
// go further; both are true while empty or closed.
//
// Bookmarks are BookmarkSize() bytes copied out of a buffer by
// GetBookmarkData; they stay valid as long as the descendant says.
//
// Fields. FieldDefs describes the source's columns (rebuilt by
// InitFieldDefs while not Updated). Fields created in code before Open are
// persistent: the definitions then come from them and they outlive Close.
// Otherwise Open creates one field per definition (DefaultFields) and Close
// frees them. Field values pass as typed TFieldValues (see below).
//
// Calculated fields (fkCalculated) are the dataset's own: their values live
// beside each ring buffer (FCalcValues[i] belongs to FBuffers[i] and moves
// with it), never in the descendant's buffer. Each record fetched into the
// ring or the spare is calculated once: OnCalcFields runs in dsCalcFields
// with that buffer active (ActiveBuffer answers it, so data fields read that
// record) and sets the calculated fields. A change of a data field
// recalculates the active buffer while AutoCalcFields is set. Without
// calculated fields nothing of this runs.
//
// GUI thread only, like every dataset.
#pragma once

#include "Classes.h"
#include "ClassInfo.h"
#include "FieldTypes.h"
#include "Method.h"
#include "Overrides.h"
#include "Sets.h"
#include "Types.h"
#include "Variant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstring>
#include <functional>
#include <vector>

class TDataSet;
class TField;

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

// What a data link hears. The ordinals are fixed: handlers store them.
enum TDataEvent {
    deFieldChange = 0,      // Info: the changed TField's address
    deRecordChange = 1,     // Info: the field, or 0 for the whole record
    deDataSetChange = 2,
    deDataSetScroll = 3,    // Info: how many buffers the window scrolled
    deLayoutChange = 4,
    deUpdateRecord = 5,
    deUpdateState = 6,
    deCheckBrowseMode = 7
};
Z_DECLARE_ENUM_TYPEINFO(TDataEvent, "deFieldChange", "deRecordChange", "deDataSetChange",
                        "deDataSetScroll", "deLayoutChange", "deUpdateRecord", "deUpdateState",
                        "deCheckBrowseMode");

enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TGetMode { gmPrior, gmCurrent, gmNext };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TResyncMode { rmExact, rmCenter };
using TResyncModes = TSet<TResyncMode, 2>;
enum TDataAction { daFail, daAbort, daRetry };
enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = TSet<TLocateOption, 2>;
enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };
enum TFieldAttribute { faReadonly };
using TFieldAttributes = TSet<TFieldAttribute, 1>;

// An opaque record buffer: allocated and understood by the descendant only.
using TRecordBuffer = void*;
// A bookmark: BookmarkSize() bytes from GetBookmarkData; empty = none.
using TBookmark = QByteArray;

// A field value as GetFieldData answers and SetFieldData takes it: a typed
// value, never a byte area. The variant's kind follows the field's type:
//   ftString, ftMemo QString; ftSmallint qint16; ftInteger qint32;
//   ftWord quint16; ftBoolean qint16 (-1 true, 0 false); ftFloat,
//   ftCurrency double; ftDate qint32 day number of the time stamp; ftTime
//   qint32 milliseconds since midnight; ftDateTime double milliseconds of
//   the time stamp (TimeStampToMSecs). Other types: the descendant's kind.
// A null TFieldValue* asks only whether the field has a value (reading) or
// clears it (writing).
using TFieldValue = Variant;

// A field's typed value from a value of its natural kind (a varDate for the
// date and time types, a Boolean, a number, a text), and back. Types
// without a typed form pass unchanged.
TFieldValue ToFieldValue(TFieldType DataType, const Variant& Natural);
Variant FromFieldValue(TFieldType DataType, const TFieldValue& Value);

using TDataSetNotifyEvent = TMethod<void(TDataSet*)>;
using TDataSetErrorEvent = TMethod<void(TDataSet*, const EDatabaseError&, TDataAction&)>;
using TFieldNotifyEvent = TMethod<void(TField*)>;

// Texts of the dataset layer's errors.
inline constexpr const char* RS_DB_NOT_EDITING = "Dataset not in edit or insert mode";
inline constexpr const char* RS_DB_CLOSED = "Cannot perform this operation on a closed dataset";
inline constexpr const char* RS_DB_OPEN = "Cannot perform this operation on an open dataset";
inline constexpr const char* RS_DB_EMPTY = "Cannot perform this operation on an empty dataset";
inline constexpr const char* RS_DB_READ_ONLY = "Cannot modify a read-only dataset";
inline constexpr const char* RS_DB_RECORD_NOT_FOUND = "Record not found";
inline constexpr const char* RS_DB_NO_RECORDS = "No records";
inline constexpr const char* RSF_DB_FIELD_NOT_FOUND = "Field '%1' not found";
inline constexpr const char* RSF_DB_FIELD_READ_ONLY = "Field '%1' cannot be modified";
inline constexpr const char* RSF_DB_NOT_INDEX_FIELD = "Field '%1' is not indexed and cannot be modified";
inline constexpr const char* RSF_DB_INVALID_BOOL = "'%1' is not a valid boolean value";
inline constexpr const char* RSF_DB_INVALID_VALUE = "'%1' is not a valid value for field '%2'";

// Raises EDatabaseError Msg (the dataset layer's one error path). Cold:
// a caller's path to it is laid out away from its usual path.
[[noreturn, gnu::cold]] void DatabaseError(const QString& Msg);

// --- data links ------------------------------------------------------------

// A link between a dataset and one listener (a control, a test recorder).
// Attach with SetDataSet; the dataset calls DataEvent for each data event
// while its controls are enabled. Detaches itself when destroyed.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSet* DataSet() const { return FDataSet; }
    // Attaches to Value (nullptr detaches).
    void SetDataSet(TDataSet* Value);
    // How many records the link wants to see at once (>= 1).
    int BufferCount() const { return FBufferCount; }
    void SetBufferCount(int Value);

    virtual void DataEvent(TDataEvent Event, qintptr Info) = 0;
    // Told when the dataset it was attached to is destroyed, after the
    // link was detached (DataSet() is nullptr), so a control stops showing
    // data it can no longer reach. Errors go to the error box.
    virtual void DataSetGone() {}

private:
    TDataSet* FDataSet = nullptr;
    int FBufferCount = 1;
};

// --- field definitions -------------------------------------------------------

class TFieldDef {
public:
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    TFieldAttributes Attributes;
    // Position + 1 among the definitions.
    int FieldNo = 0;
    // A field of this definition (GetFieldClass of its type) owned by DataSet.
    TField* CreateField(TDataSet* DataSet) const;
};

class TFieldDefs {
public:
    int Count() const { return int(FItems.size()); }
    const TFieldDef& Items(int Index) const {
        if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
        return FItems[size_t(Index)];
    }
    TFieldDef& Add(const QString& Name, TFieldType DataType, int Size = 0, TFieldAttributes Attributes = {});
    // The definition named Name (any case), or nullptr.
    const TFieldDef* Find(const QString& Name) const;
    void Clear() { FItems.clear(); }
    // False: the definitions must be rebuilt before the next use.
    bool Updated() const { return FUpdated; }
    void SetUpdated(bool Value) { FUpdated = Value; }

private:
    std::vector<TFieldDef> FItems;
    bool FUpdated = false;
};

// --- fields ---------------------------------------------------------------------

// One field of a dataset. Owned by its dataset (freed with it, or at Close
// when made from the definitions; Destroy detaches it first). The value lives in the dataset's active record buffer and is
// reached through GetData/SetData.
class TField : public TObject {
    Z_DECLARE_CLASS(TField, TObject)
public:
    TField() = default;
    void Destroy() override;

    TDataSet* DataSet() const { return FDataSet; }
    // Attaches the field to Value's fields (detaching it from the old one).
    void SetDataSet(TDataSet* Value);
    const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& Value);
    // DisplayLabel, else FieldName.
    QString DisplayName() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const QString& Value) { FDisplayLabel = Value; }
    TFieldType DataType() const { return FDataType; }
    // Characters for a string field (0: none stated), 0 otherwise.
    int Size() const { return FSize; }
    void SetSize(int Value) { FSize = Value; }
    // The definition's FieldNo for a data field, 0 for the others.
    int FieldNo() const { return FFieldNo; }
    TFieldKind FieldKind() const { return FFieldKind; }
    void SetFieldKind(TFieldKind Value) { FFieldKind = Value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    // Calculated fields keep their value per record buffer in the dataset
    // (fkCalculated: GetData/SetData never reach the descendant).
    bool Calculated() const { return FFieldKind == fkCalculated; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    // Position among the dataset's fields (0-based).
    int Index() const;

    // Lookup fields: LookupDataSet's LookupResultField of the record whose
    // LookupKeyFields hold this dataset's KeyFields.
    TDataSet* LookupDataSet() const { return FLookupDataSet; }
    void SetLookupDataSet(TDataSet* Value) { FLookupDataSet = Value; }
    const QString& KeyFields() const { return FKeyFields; }
    void SetKeyFields(const QString& Value) { FKeyFields = Value; }
    const QString& LookupKeyFields() const { return FLookupKeyFields; }
    void SetLookupKeyFields(const QString& Value) { FLookupKeyFields = Value; }
    const QString& LookupResultField() const { return FLookupResultField; }
    void SetLookupResultField(const QString& Value) { FLookupResultField = Value; }

    // --- values --------------------------------------------------------------
    // Reads the active record's value into Value (nullptr: only the test);
    // false when it is null or there is no record.
    bool GetData(TFieldValue* Value) const;
    // Writes Value (nullptr clears) through the dataset's SetFieldData.
    void SetData(const TFieldValue* Value);
    bool IsNull() const { return !GetData(nullptr); }
    // KeptValue for a caller that compares the value in place (a key).
    const Variant* KeptDataValue() const { return KeptValue(); }
    // KeptValue's answer from V, the value the dataset keeps for this
    // field's active record (see DataSetKeptValue): V when GetData would
    // hand it on as it is, or when it is Null or Empty; else nullptr.
    const Variant* KeptAsIs(const Variant* V) const;  // in line, below TDataSet
    void Clear() { SetData(nullptr); }

    // Typed access; each class converts from and to its own kind. A null
    // value reads as "", 0, false.
    virtual QString AsString() const;
    virtual void SetAsString(const QString& Value);
    virtual qint32 AsInteger() const;
    virtual void SetAsInteger(qint32 Value);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double Value);
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool Value);
    virtual TDateTime AsDateTime() const;
    virtual void SetAsDateTime(TDateTime Value);
    // The value as a variant of the field's natural kind (Null when null).
    virtual Variant AsVariant() const;
    virtual void SetAsVariant(const Variant& Value);
    Variant Value() const { return AsVariant(); }
    void SetValue(const Variant& V) { SetAsVariant(V); }
    // The same for a value the caller gives up (a temporary, as in
    // SetValue(Variant(Text))): a text written to a string field whose
    // SetAsVariant is TStringField's goes straight to the dataset's
    // SetFieldDataTaking, which may take the text over instead of sharing
    // it (V then ends Empty); every other write is SetAsVariant(V).
    inline void SetValue(Variant&& V);  // in line, below TDataSet
    // The edit text and the display text (GetText decides both).
    QString Text() const { return GetText(false); }
    void SetText(const QString& Value) { SetAsString(Value); }
    QString DisplayText() const { return GetText(true); }

    // Validation: runs OnValidate (it may raise to refuse the write).
    void Validate() {
        if (OnValidate) OnValidate(this);
    }
    TFieldNotifyEvent OnValidate;

    // The characters an editor accepts for this field (Latin-1 codes;
    // characters above 255 are accepted when code 255 is).
    bool IsValidChar(QChar C) const;
    void SetValidChars(const QString& Chars);
    void SetValidCharRange(int From, int To);

protected:
    // The text of the value for editing (DisplayText false) or display.
    virtual QString GetText(bool DisplayText) const;
    // Sets ValidChars to every character.
    void AllValidChars();
    // The reading accessors' shortcut past GetData: the active record's
    // value as the dataset keeps it (TDataSet::KeptFieldValue) when GetData
    // would hand exactly that on (ToFieldValue keeps it unchanged for the
    // field's type), Null or Empty for "no value"; nullptr: ask GetData.
    const Variant* KeptValue() const { return KeptAsIs(DataSetKeptValue()); }
    // The active record's value as the dataset keeps it
    // (TDataSet::KeptFieldValue), unfiltered; nullptr for a field without
    // a dataset or a calculated one. (In line, below TDataSet.)
    const Variant* DataSetKeptValue() const;
    // Whether V, a DataSetKeptValue, is a text that KeptAsIs hands on
    // (a text field's kept text): the text readers' usual case.
    bool IsKeptText(const Variant* V) const {
        return V && V->VarType() == varString && (FDataType == ftString || FDataType == ftMemo);
    }

    TDataSet* FDataSet = nullptr;
    QString FFieldName;
    QString FDisplayLabel;
    TFieldType FDataType = ftUnknown;
    int FSize = 0;
    int FFieldNo = 0;
    TFieldKind FFieldKind = fkData;
    bool FReadOnly = false;
    bool FVisible = true;
    TDataSet* FLookupDataSet = nullptr;
    QString FKeyFields, FLookupKeyFields, FLookupResultField;
    quint64 FValidChars[4] = {~0ull, ~0ull, ~0ull, ~0ull};

private:
    // GetData and SetData past their in-line part: a calculated field, no
    // dataset.
    bool GetOtherData(TFieldValue* Value) const;
    void SetOtherData(const TFieldValue* Value);
    int FCalcIndex = -1;  // the value's place beside each buffer (calculated fields)
    // FindField's walk over the dataset's fields while their names are
    // known to differ (see TDataSet::FFindHint): this field's position in
    // the list and the field to try after it: the next one; for the last
    // field the first, or the one its readers asked for after it the last
    // time (see TDataSet::FollowWrap). Set by the dataset's check of the
    // names; stale while that check is due.
    TField* FFindNext = nullptr;
    size_t FFindIndex = 0;
    friend class TDataSet;
    friend class TFieldDef;
};

class TStringField : public TField {
    Z_DECLARE_CLASS(TStringField, TField)
public:
    TStringField() { FDataType = ftString; }
    QString AsString() const override;
    void SetAsString(const QString& Value) override;
    qint32 AsInteger() const override;
    void SetAsInteger(qint32 Value) override { SetAsString(QString::number(Value)); }
    double AsFloat() const override;
    void SetAsFloat(double Value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool Value) override { SetAsString(Value ? QStringLiteral("T") : QStringLiteral("F")); }
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& Value) override;
};

// Integer fields: ftInteger (qint32), ftSmallint (qint16), ftWord (quint16).
// A value outside the type's range raises "'%s' is not a valid value for
// field '%s'".
class TIntegerField : public TField {
    Z_DECLARE_CLASS(TIntegerField, TField)
public:
    TIntegerField();
    QString AsString() const override;
    void SetAsString(const QString& Value) override;
    qint32 AsInteger() const override;
    void SetAsInteger(qint32 Value) override;
    double AsFloat() const override { return AsInteger(); }
    void SetAsFloat(double Value) override;
    bool AsBoolean() const override { return AsInteger() != 0; }
    void SetAsBoolean(bool Value) override { SetAsInteger(Value ? 1 : 0); }
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& Value) override;

protected:
    qint32 FMin, FMax;
};
class TSmallintField : public TIntegerField {
    Z_DECLARE_CLASS(TSmallintField, TIntegerField)
public:
    TSmallintField();
};
class TWordField : public TIntegerField {
    Z_DECLARE_CLASS(TWordField, TIntegerField)
public:
    TWordField();
};

// "True"/"False"; SetAsString accepts any-case prefixes of them, "" clears.
class TBooleanField : public TField {
    Z_DECLARE_CLASS(TBooleanField, TField)
public:
    TBooleanField();
    QString AsString() const override;
    void SetAsString(const QString& Value) override;
    qint32 AsInteger() const override { return AsBoolean() ? 1 : 0; }
    void SetAsInteger(qint32 Value) override { SetAsBoolean(Value != 0); }
    bool AsBoolean() const override;
    void SetAsBoolean(bool Value) override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& Value) override;
};

// Floats: text in the general format with 15 digits.
class TFloatField : public TField {
    Z_DECLARE_CLASS(TFloatField, TField)
public:
    TFloatField();
    QString AsString() const override;
    void SetAsString(const QString& Value) override;
    qint32 AsInteger() const override;
    void SetAsInteger(qint32 Value) override { SetAsFloat(Value); }
    double AsFloat() const override;
    void SetAsFloat(double Value) override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& Value) override;

protected:
    QString GetText(bool DisplayText) const override;
};

// Currency values in a double: displayed in the currency format, edited in
// the fixed format.
class TCurrencyField : public TFloatField {
    Z_DECLARE_CLASS(TCurrencyField, TFloatField)
public:
    TCurrencyField() { FDataType = ftCurrency; }
    Variant AsVariant() const override;

protected:
    QString GetText(bool DisplayText) const override;
};

// Dates and times: ftDate, ftTime or ftDateTime by the definition.
class TDateTimeField : public TField {
    Z_DECLARE_CLASS(TDateTimeField, TField)
public:
    TDateTimeField() { FDataType = ftDateTime; }
    QString AsString() const override { return GetText(false); }
    void SetAsString(const QString& Value) override;
    double AsFloat() const override { return AsDateTime(); }
    void SetAsFloat(double Value) override { SetAsDateTime(Value); }
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime Value) override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& Value) override;

protected:
    QString GetText(bool DisplayText) const override;
};

// --- the dataset ------------------------------------------------------------------

class TDataSet : public TComponent {
    Z_DECLARE_CLASS(TDataSet, TComponent)
public:
    TDataSet() = default;
    void Create(TComponent* AOwner) override;
    // Closes (links are detached, buffers and fields freed) before the teardown.
    void Destroy() override;

    // --- opening ---------------------------------------------------------------
    bool Active() const { return FState != dsInactive; }
    // True opens (nothing when open), false closes (nothing when closed).
    // While loading (BeginLoading) a True is only noted; Loaded opens.
    virtual void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }
    // Raises RS_DB_CLOSED when closed.
    void CheckActive() const;
    // csLoading on, and off again followed by Loaded (reading from a form).
    void BeginLoading();
    void EndLoading();

    // --- cursor ------------------------------------------------------------------
    bool Bof() const { return FBOF; }
    bool Eof() const { return FEOF; }
    // True when there is no record to show (false while inserting).
    bool IsEmpty() const { return FRecordCount == 0 && FState != dsInsert; }
    // True when RecNo and RecordCount answer without reading every record.
    virtual bool IsSequenced() const { return true; }
    // The active record's number (1-based), 0 when there is none; -1 when
    // the descendant cannot tell.
    int RecNo() const { return const_cast<TDataSet*>(this)->GetRecNo(); }
    virtual void SetRecNo(int Value);
    // Number of records (-1 when the descendant cannot tell).
    int RecordCount() const { return const_cast<TDataSet*>(this)->GetRecordCount(); }

    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves Distance records (negative: back); answers how many it moved.
    int MoveBy(int Distance);
    // A forward scan in one call: for each of up to Max records from the
    // active one on, Sink(Field->Value()) then Next(), stopping at Eof -
    // the same values, positions, Bof/Eof and exceptions as that loop (a
    // Sink that raises leaves the dataset on the record it was handed).
    // Answers how many records were read; 0 with nothing done when the
    // walk is not a plain scan (see CanReadForward) or the descendant reads
    // record by record (InternalReadForward): the caller then loops itself.
    int ReadForward(TField* Field, int Max, const std::function<void(const Variant&)>& Sink);
    // Re-reads the buffers around the cursor (see the header comment).
    void Resync(TResyncModes Mode);
    // Forgets where the descendant's cursor stands.
    void CursorPosChanged() { FCurrentRecord = -1; }

    // Moves to the first record whose KeyFields ("A;B") hold KeyValues (a
    // value, or a variant array with one element per field); answers
    // whether it found one; not found, the cursor stays. The base
    // compares record by record.
    virtual bool Locate(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options);
    // The ResultFields of the record Locate finds, without moving.
    virtual Variant Lookup(const QString& KeyFields, const Variant& KeyValues, const QString& ResultFields);
    // Stands on the one record whose key fields KeyFields ("A;B", the
    // dataset's whole unique key) hold KeyValues without reading it: its
    // other fields are read when first asked for, and an edit of it that
    // writes them all may post by the key alone. A record that turns out
    // missing raises EDatabaseError there and is left (KeyedRecordMissing).
    // False, with nothing done, where the dataset cannot stand on a record
    // it has not read (the default).
    virtual bool PositionOnKey(const QString& KeyFields, const Variant& KeyValues) {
        (void)KeyFields;
        (void)KeyValues;
        return false;
    }
    // The record of the last PositionOnKey was found missing (by a read of
    // it or by the post of its edit).
    virtual bool KeyedRecordMissing() const { return false; }
    // The current record is the one the last Post wrote by the key of
    // PositionOnKey(KeyFields, KeyValues) with its key unchanged, every
    // field holding what the database stored, and nothing has changed the
    // records held since. False where the dataset cannot tell (the default).
    virtual bool HoldsPostedRecord(const QString& KeyFields, const Variant& KeyValues) const {
        (void)KeyFields;
        (void)KeyValues;
        return false;
    }

    // --- bookmarks -----------------------------------------------------------------
    int BookmarkSize() const { return FBookmarkSize; }
    // The active record's bookmark; empty when none is available.
    TBookmark GetBookmark() const;
    TBookmark Bookmark() const { return GetBookmark(); }
    void SetBookmark(const TBookmark& Value) { GotoBookmark(Value); }
    // Scrolls to Value (empty: nothing).
    void GotoBookmark(const TBookmark& Value);
    void FreeBookmark(TBookmark& Value) { Value.clear(); }
    // Whether the active record has a bookmark.
    bool BookmarkAvailable() const;

    // Reads the record of Bookmark into the spare buffer, makes it active for
    // Fn and restores the active buffer: no state change, no event, no
    // cursor move seen by the links. False when the record cannot be read.
    bool ReadSpareRecord(const TBookmark& Bookmark, const std::function<void()>& Fn);
    // The bookmark of the Row-th record (from 0) without moving the cursor,
    // for views that read any row (with ReadSpareRecord). False when the set
    // cannot tell (this default).
    virtual bool RowBookmark(int Row, TBookmark& Data) {
        (void)Row;
        (void)Data;
        return false;
    }

    // --- data links and controls --------------------------------------------------------
    // Counted: links hear nothing until the outermost EnableControls, which
    // sends deUpdateState when the state changed, then deDataSetChange
    // (deLayoutChange after a field rebuild) while active.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount != 0; }
    int BufferCount() const { return FBufferCount; }
    // Sends Event to the links (and does the dataset's own bookkeeping).
    // A dataset nobody watches hears most events (scrolls, changes of its
    // rows) with nothing to do: answered in line, before any frame is built.
    virtual void DataEvent(TDataEvent Event, qintptr Info) {
        if (FDisableCount == 0 && FLinks.empty()) {
            if (Event != deFieldChange) return;
            // A field change with no calculated field to follow it: only the
            // dataset's own mark (TellDataEvent's first step, nothing to tell).
            if (FCalcFieldCount == 0) {
                const auto* F = reinterpret_cast<const TField*>(Info);
                if (F && (F->FieldKind() == fkData || F->FieldKind() == fkInternalCalc)) FModified = true;
                return;
            }
        }
        TellDataEvent(Event, Info);
    }
    // Whether anybody hears the data events beside the dataset itself: the
    // links here; a descendant whose DataEvent tells more listeners adds
    // them. A forward step nobody hears skips its notices (MoveBy).
    virtual bool DataEventsHeard() const { return !FLinks.empty(); }
    // The buffer of the active record; nullptr while closed. In line: every
    // field read asks for it.
    TRecordBuffer ActiveBuffer() const {
        // One test for the rare cases (see FActiveAside), answered in line
        // as well (a call there would make every caller keep a frame): the
        // slot OnCalcFields calculates, else the spare record's buffer,
        // which is nullptr while closed (FBufferCount is not 0 only while
        // the ring's buffers exist).
        if (FActiveAside) [[unlikely]]
            return FCalcSlot >= 0 ? FBuffers[size_t(FCalcSlot)] : FSpareActive;
        return FBuffers[size_t(FActiveRecord)];
    }
private:
    // DataEvent's work past its quick return (a field change, disabled
    // controls or links to tell).
    void TellDataEvent(TDataEvent Event, qintptr Info);
public:

    // --- fields -------------------------------------------------------------------
    int FieldCount() const { return int(FFields.size()); }
    // The field at Index; EListError outside 0..FieldCount()-1.
    TField* Fields(int Index) const;
    TFieldDefs& FieldDefs() { return FFieldDefs; }
    // The field named Name (any case), or nullptr; never raises. (Both
    // always in line: a caller naming the field by a literal, as generated
    // classes do per field per row, then has the hint's compare folded to
    // the literal's length.)
    [[gnu::always_inline]] TField* FindField(const QString& Name) const {
        if (TField* F = HintedField(NameChars(Name))) return F;
        return LookUpField(Name);
    }
    // The same; EDatabaseError RSF_DB_FIELD_NOT_FOUND when there is none.
    [[gnu::always_inline]] TField* FieldByName(const QString& Name) const {
        if (TField* F = HintedField(NameChars(Name))) return F;
        return LookUpFieldOrRaise(Name);
    }
    // FieldByName of a name written as a UTF-16 literal (u"NAME", as
    // generated classes name their fields): the same answer and error,
    // without a text made and destroyed per call. A miss hands on the text
    // QStringLiteral makes of the literal (its characters in place, so the
    // name's address is the literal's, as KnownField expects).
    template <size_t N>
    [[gnu::always_inline]] TField* FieldByName(const char16_t (&Name)[N]) const {
        if (TField* F = HintedField(QStringView(Name, qsizetype(N - 1)))) return F;
        return LiteralFieldOrRaise(Name, qsizetype(N - 1));
    }
    // True when the fields were made from the definitions at Open.
    bool DefaultFields() const { return FDefaultFields; }
    bool AutoCalcFields() const { return FAutoCalcFields; }
    void SetAutoCalcFields(bool Value) { FAutoCalcFields = Value; }
    // Builds the definitions when they are out of date.
    void UpdateFieldDefs();
    // A field a caller found once (FieldByName), kept under a tag of the
    // caller's (an address that is never freed, standing for the name it
    // looked for): TaggedField answers it for that tag until the fields
    // change (one is added, removed or renamed), then nullptr. One tag at a
    // time. A hit leaves FindField's start where FieldByName's would, so
    // the reads that follow find their fields as before.
    TField* TaggedField(const void* Tag) const {
        if (!Tag || Tag != FFieldTag) return nullptr;
        if (FFindHint) FFindHint = FTaggedField->FFindNext;
        return FTaggedField;
    }
    // Keeps Field, one of this dataset's fields (else nothing is kept).
    void SetTaggedField(const void* Tag, TField* Field) const;

    // --- editing -------------------------------------------------------------------
    void Edit();
    void Insert();
    void Append();
    // Insert/Append with Values (one per field from the first; Empty skips).
    void InsertRecord(const QList<Variant>& Values) { AddRecordWith(Values, false); }
    void AppendRecord(const QList<Variant>& Values) { AddRecordWith(Values, true); }
    void Post();
    void Cancel();
    void Delete();
    void Refresh();
    // deUpdateRecord to the links; RS_DB_NOT_EDITING outside edit/insert.
    // (In line: every post asks.)
    void UpdateRecord() {
        if (FState != dsEdit && FState != dsInsert && FState != dsSetKey) NotEditingError();
        DataEvent(deUpdateRecord, 0);
    }
    // deCheckBrowseMode; while editing: UpdateRecord, then Post when
    // Modified, else Cancel. (In line up to the edit's end: every edit and
    // positioning asks, mostly in browse state.)
    [[gnu::always_inline]] void CheckBrowseMode() {
        if (!Active()) CheckActive();  // raises
        DataEvent(deCheckBrowseMode, 0);
        if (FState == dsEdit || FState == dsInsert) EndEditForBrowse();
    }
    bool Modified() const { return FModified; }
    virtual bool CanModify() const { return true; }

    // --- filter ------------------------------------------------------------------
    const QString& Filter() const { return FFilter; }
    virtual void SetFilter(const QString& Value) { FFilter = Value; }
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool Value) { FFiltered = Value; }

    // --- values ---------------------------------------------------------------------
    // Value of Field in the active record buffer (see TFieldValue; nullptr:
    // only whether it has one). False when null or without a record.
    virtual bool GetFieldData(TField* Field, TFieldValue* Value) = 0;
    // The value of data field Field in the active record as the dataset
    // keeps it, for a dataset that keeps its values as variants of the
    // fields' natural kinds (FromFieldValue's) and whose GetFieldData
    // answers ToFieldValue of it (no value for Null or Empty): the pointer
    // stays valid until the dataset changes. nullptr while closed, and
    // always in the base: only GetFieldData knows the value.
    virtual const Variant* KeptFieldValue(const TField* Field) {
        (void)Field;
        return nullptr;
    }
    // Writes Value (nullptr: clear) into the active record.
    virtual void SetFieldData(TField* Field, const TFieldValue* Value) = 0;
    // SetFieldData(Field, &Value) for a value its caller gives up: a
    // dataset that keeps the value as it is may take its contents over,
    // leaving Value Empty; otherwise (and in the base) Value stays as it
    // was. The same checks, exceptions and events as SetFieldData.
    virtual void SetFieldDataTaking(TField* Field, TFieldValue& Value) { SetFieldData(Field, &Value); }

    // --- events ---------------------------------------------------------------------
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
        BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
        AfterDelete, BeforeScroll, AfterScroll, OnCalcFields, OnNewRecord;
    TDataSetErrorEvent OnDeleteError, OnEditError, OnPostError;

protected:
    // --- what a descendant implements -----------------------------------------
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    // Frees Buffer and sets it to nullptr.
    virtual void FreeRecordBuffer(TRecordBuffer& Buffer) = 0;
    // Reads the prior, current or next record (from the cursor) into Buffer.
    // DoCheck: raise on grError.
    virtual TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) = 0;
    // Whether Buffer holds already what GetRecord(gmCurrent) would read
    // now (grOK, with no other effect): the record at the cursor as it
    // stands. False where the descendant cannot tell (the base).
    virtual bool HoldsCurrentRecord(TRecordBuffer Buffer) const {
        (void)Buffer;
        return false;
    }
    virtual void GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) const = 0;
    virtual void SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) const = 0;
    virtual void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalGotoBookmark(const TBookmark& Bookmark) = 0;
    virtual void InternalSetToRecord(TRecordBuffer Buffer) = 0;
    virtual void InternalInitRecord(TRecordBuffer Buffer) = 0;
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalInitFieldDefs() {}
    // Editing; the base does nothing.
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    virtual void InternalPost() {}
    virtual void InternalCancel() {}
    virtual void InternalDelete() {}
    virtual void InternalRefresh() {}
    // Adds Buffer's record (InsertRecord/AppendRecord) at the cursor or the end.
    virtual void InternalAddRecord(TRecordBuffer Buffer, bool Append);
    // Inside a catch handler: reports the exception (the error box).
    virtual void InternalHandleException();
    virtual int GetRecNo() { return -1; }
    // ReadForward's work for a descendant that holds its records: reads
    // Field's value (what Field->AsVariant() answers) of up to Max records
    // from the active one on, handing each to Sink and then stepping the
    // active buffer and the cursor to the next record as GetRecord(gmNext)
    // would; at the end the buffer stays on the last record read and the
    // cursor stands past it. Answers the records read and sets AtEnd when
    // the step after the last one found no record; sets Stepped before its
    // first step (so an exception tells whether the cursor moved). Called
    // only in the state CanReadForward describes, the cursor standing on
    // the active buffer or not known. The base reads nothing (0).
    virtual int InternalReadForward(TField* Field, int Max, const std::function<void(const Variant&)>& Sink,
                                    bool& AtEnd, bool& Stepped);
    virtual int GetRecordCount() { return -1; }
    // The field class for a definition's type.
    virtual TClass GetFieldClass(TFieldType FieldType) const;
    // Builds the definitions: InternalInitFieldDefs, or from persistent fields.
    virtual void InitFieldDefs();
    // Makes one field per definition.
    virtual void CreateFields();
    // After reading from a form: opens when an open was asked meanwhile.
    virtual void Loaded();

    // Makes a field of DataType (GetFieldClass) for the definitions: used by
    // descendants whose InternalOpen learns the columns.
    TField* AddField(const QString& Name, TFieldType DataType, int Size, bool ReadOnly);
    // Frees every field.
    void DestroyFields();
    // Moves the cursor onto the active record's buffer when it is elsewhere.
    // (In line: every post and edit asks, and the cursor is mostly there.)
    void UpdateCursorPos() {
        if (FRecordCount > 0 && FCurrentRecord != FActiveRecord) SetCurrentRecord(FActiveRecord);
    }
    // The descendant's cursor onto buffer Index.
    void SetCurrentRecord(int Index);
    // Empties the ring (the buffers stay allocated). (In line: every
    // append and every drop of a table's rows empties it.)
    void ClearBuffers() {
        FRecordCount = 0;
        FActiveRecord = 0;
        FCurrentRecord = -1;
        FBOF = true;
        FEOF = true;
    }
    // InternalPost/InternalDelete/InternalEdit with the error event's retry.
    void CheckOperation(void (TDataSet::*Operation)(), const TDataSetErrorEvent& ErrorEvent);
    // A temporary state without events; RestoreState puts the old one back.
    TDataSetState SetTempState(TDataSetState Value);
    void RestoreState(TDataSetState Value);
    void SetBookmarkSize(int Value) { FBookmarkSize = Value; }
    void SetModified(bool Value) { FModified = Value; }
    // Calculates the calculated fields of ring slot Slot (see the header
    // comment): their values cleared, then OnCalcFields in dsCalcFields with
    // that buffer active. Nothing without calculated fields.
    void CalculateFields(int Slot);
    int ActiveRecordIndex() const { return FActiveRecord; }
    bool Loading() const { return ComponentState().Contains(csLoading); }

    // DataEvent(deFieldChange, Field) after a write of field Field (not
    // nullptr), in line where that call would only mark the record
    // modified: the dataset's DataEvent is TDataSet's own, its controls are
    // enabled, no link listens and there is no calculated field.
    void FieldChanged(TField* Field) {
        if (FUnwatched && OwnDataEvent()) [[likely]] {
            if (Field->FieldKind() == fkData || Field->FieldKind() == fkInternalCalc) FModified = true;
            return;
        }
        DataEvent(deFieldChange, reinterpret_cast<qintptr>(Field));
    }

    void DoBeforeScroll() { Fire(BeforeScroll); }
    void DoAfterScroll() { Fire(AfterScroll); }

private:
    friend class TDataLink;
    friend class TField;
    friend class TFieldDef;
    // Whether DataEvent is TDataSet's own (no descendant overrides it);
    // false where the compiler cannot tell.
    bool OwnDataEvent() const { return Z_VIRTUAL_IS_OWN(const_cast<TDataSet*>(this), TDataSet, DataEvent); }
    void Fire(const TDataSetNotifyEvent& E) {
        if (E) E(this);
    }
    // The state, FModified cleared and deUpdateState, when it changes. (In
    // line: every edit and post changes it twice.)
    void SetState(TDataSetState Value) {
        if (FState == Value) return;
        FState = Value;
        FModified = false;
        DataEvent(deUpdateState, 0);
    }
    // CheckBrowseMode's end of an edit: UpdateRecord, then Post when
    // Modified, else Cancel.
    void EndEditForBrowse();
    // Raises RS_DB_NOT_EDITING.
    [[noreturn, gnu::cold]] static void NotEditingError();
    // Raises RS_DB_RECORD_NOT_FOUND.
    [[noreturn, gnu::cold]] static void RecordNotFoundError();
    // True while open or while InternalOpen has opened the cursor.
    bool IsCursorOpenSafe() const;
    // Leaves a failed insert: InternalCancel, dsBrowse, Resync([]).
    void FreeInsertState();
    // Resync's reads and buffer moves for a ring of one buffer without
    // calculated fields, without its closing event.
    void ResyncSingle(TResyncModes Mode);
    // ResyncSingle's reads past a current record that is gone (not exact):
    // the next record into Buffer, else the prior one; false when neither
    // is there. Cold: out of the usual path's way.
    [[gnu::cold, gnu::noinline]] bool ReadSingleNeighbour(TRecordBuffer Buffer);
    // Resync past the one-buffer case: a ring of several buffers or with
    // calculated fields. (Out of line: Resync's own body is the one-buffer
    // case every object's read takes.)
    [[gnu::noinline]] void ResyncRing(TResyncModes Mode);
    // Post past its unheard case: the events and handlers, then the resync.
    [[gnu::noinline]] void PostHeard();
    // Edit past its unheard case: CheckBrowseMode, the events and handlers.
    [[gnu::noinline]] void EditHeard();
    // Nobody hears the data events of an append or a post: one buffer (a
    // dataset nobody shows), no calculated field, no link or listener
    // (DataEventsHeard). (Their handlers the caller checks.)
    // (DataEventsHeard in line where it is TDataSet's own: no call.)
    bool Unheard() const {
        if (FBufferCount != 1 || FCalcFieldCount != 0) return false;
        if (Z_VIRTUAL_IS_OWN(const_cast<TDataSet*>(this), TDataSet, DataEventsHeard)) [[likely]]
            return FLinks.empty();
        return !DataEventsHeard();
    }
    // InternalInsert is the base's, which does nothing (the cursor stays).
    bool InsertKeepsCursor();
    void OpenCursor();
    void CloseCursor();
    void SetBufListSize(int Value);
    void UpdateBufferCount();
    void FreeBuffers();
    void MoveBuffer(int CurIndex, int NewIndex);
    // The ring holds one record, the first buffer, active; the cursor on it.
    void ActivateBuffers() {
        FRecordCount = 1;
        FActiveRecord = 0;
        FCurrentRecord = 0;
        FBOF = false;
        FEOF = false;
    }
    bool GetNextRecord();
    bool GetPriorRecord();
    // A walk of Value() and Next() does nothing but read and move: open in
    // browse state, one buffer holding the active record, not at Eof, no
    // link or listener (DataEventsHeard), no scroll handler, no calculated
    // field, and Field a data field of this dataset.
    bool CanReadForward(const TField* Field) const;
    int GetNextRecords();
    int GetPriorRecords();
    // An insert's or append's steps before its new buffer (CheckBrowseMode,
    // the modify check, BeforeInsert, BeforeScroll) and after it (dsInsert,
    // OnNewRecord, AfterInsert, AfterScroll). Cold: an append nobody hears
    // (an object's new row) takes neither, and lays out its path without.
    [[gnu::cold]] void BeginInsertAppend();
    [[gnu::cold]] void EndInsertAppend();
    void AddRecordWith(const QList<Variant>& Values, bool Append);
    void InitRecord(int Slot);
    // InitRecord's part for calculated fields: their values beside ring
    // slot Slot made Null. Cold: a dataset without calculated fields (an
    // object's) never runs it, and its appends keep no room for it.
    [[gnu::cold, gnu::noinline]] void NullCalcValues(int Slot);
    // GetRecord into ring slot Slot; a record read is calculated.
    TGetResult FetchRecord(int Slot, TGetMode GetMode, bool DoCheck);
    // The ring slot of ActiveBuffer() (-1 while closed).
    int ActiveSlot() const;
    // The stored value of calculated field F in the active buffer, and its
    // write (write states only; deFieldChange outside dsCalcFields).
    bool GetCalcFieldData(const TField* F, TFieldValue* Value) const;
    void SetCalcFieldData(TField* F, const TFieldValue* Value);
    void AddDataLink(TDataLink* L);
    void RemoveDataLink(TDataLink* L);
    void AddFieldObject(TField* F);
    void RemoveFieldObject(TField* F);
    void BindFields();
    // SetActive past its answer for a set in the state asked for already.
    [[gnu::noinline]] void ChangeActive(bool Value);

    TDataSetState FState = dsInactive;
    std::vector<TRecordBuffer> FBuffers;  // the ring, BufferCount+1 when open
    int FBufferCount = 0;  // 0 while closed; not 0 only while FBuffers holds FBufferCount + 1 (SetBufferCount)
    int FRecordCount = 0;
    int FActiveRecord = 0;
    int FCurrentRecord = -1;
    TRecordBuffer FSpareActive = nullptr;  // set by ReadSpareRecord (SetSpareActive)
    // Calculated values beside each buffer (empty without calculated fields).
    std::vector<std::vector<TFieldValue>> FCalcValues;
    int FCalcFieldCount = 0;
    int FCalcSlot = -1;  // the slot OnCalcFields is calculating (SetCalcSlot)
    // Invariant: FActiveAside == (FCalcSlot >= 0 || FSpareActive ||
    // FBufferCount == 0): the active buffer is not simply the ring's
    // FActiveRecord. Kept by the three setters below, the only writers of
    // those fields, so that ActiveBuffer tests one flag.
    bool FActiveAside = true;
    void NoteActiveAside() { FActiveAside = FCalcSlot >= 0 || FSpareActive || FBufferCount == 0; }
    void SetCalcSlot(int Value) {
        FCalcSlot = Value;
        NoteActiveAside();
    }
    void SetSpareActive(TRecordBuffer Value) {
        FSpareActive = Value;
        NoteActiveAside();
    }
    void SetBufferCount(int Value) {
        FBufferCount = Value;
        NoteActiveAside();
    }
    bool FBOF = true;
    bool FEOF = true;
    bool FModified = false;
    bool FDefaultFields = false;
    bool FAutoCalcFields = true;
    bool FOpenPending = false;  // SetActive(true) while loading
    int FBookmarkSize = 0;
    int FDisableCount = 0;
    // Invariant: FUnwatched == (FDisableCount == 0 && FLinks.empty() &&
    // FCalcFieldCount == 0): a data event reaches nobody and a field change
    // has no calculated field to follow it. Kept by NoteUnwatched after
    // every write of those three (DisableControls, EnableControls,
    // SetTempState, RestoreState, AddDataLink, RemoveDataLink, BindFields),
    // so that a field's write (FieldChanged) tests one flag.
    bool FUnwatched = true;
    void NoteUnwatched() { FUnwatched = FDisableCount == 0 && FLinks.empty() && FCalcFieldCount == 0; }
    TDataSetState FDisableState = dsInactive;
    TDataEvent FEnableEvent = deDataSetChange;
    std::vector<TDataLink*> FLinks;
    std::vector<TField*> FFields;  // owned (freed by DestroyFields / Destroy)
    // FindField's shortcut. While the fields' names are known to differ
    // (without regard to case), it starts looking at the field after its
    // last hit: code that reads a record's fields in their order (generated
    // readers call FieldByName per field per row) finds each at the first
    // compare. FNamesUnique: -1 unknown (the list or a name changed), else
    // 0 or 1; with equal names it searches from the first field, as the
    // first match must win.
    // FFindHint, the field to try first, is one of FFields exactly while
    // FNamesUnique is 1 (the fields' FFindNext and FFindIndex then hold),
    // else nullptr.
    mutable TField* FFindHint = nullptr;
    mutable int FNamesUnique = -1;
    void FieldNamesChanged() {
        FNamesUnique = -1;
        FFindHint = nullptr;
        FNameHints.clear();
        FNameHintCount = 0;
        FFieldTag = nullptr;
    }
    // Whether field name FN is spelt exactly as Name (SameChars on the
    // characters in place: texts of equal length, so both hold characters
    // or both are empty).
    [[gnu::always_inline]] static bool SameName(const QString& FN, QStringView Name) {
        const qsizetype N = FN.size();
        return N == Name.size() && SameChars(QStringView(FN.data_ptr().data(), N), QStringView(Name.utf16(), N));
    }
    [[gnu::always_inline]] static bool SameName(const QString& FN, const QString& Name) {
        return SameName(FN, NameChars(Name));
    }
    // Name's characters in place (a null text's as they are: none).
    [[gnu::always_inline]] static QStringView NameChars(const QString& Name) {
        return QStringView(Name.data_ptr().data(), Name.size());
    }
    // The hinted field when its name is spelt exactly as Name (names known
    // to differ): FindField's answer without a search. Else nullptr. Only
    // for a name SameChars compares in place (the compare then makes no
    // call, and FieldByName's hit no frame); LongHintedField tries the
    // hint for a longer one, first thing past this.
    [[gnu::always_inline]] TField* HintedField(QStringView Name) const {
        TField* F = FFindHint;
        if (!F || Name.size() > SameCharsInPlaceMax || !SameName(F->FFieldName, Name)) return nullptr;
        FFindHint = F->FFindNext;
        return F;
    }
    TField* LongHintedField(const QString& Name) const;
    // The same for the field after the hinted one, when the hint missed:
    // a reader that steps over one field (the key, asked for by other
    // means between two passes over the others) finds the next at the
    // second compare.
    TField* SkipHintedField(const QString& Name) const;
    // Notes that a look-up past the hints found F (a field of the list)
    // with the hint on Hint: when Hint is where the last field's hit leads
    // (its FFindNext), that hit leads to F from now on. A reader that steps
    // over the first field on each pass (a key it leaves to other code)
    // then finds its first field by the hint, every pass. Only the
    // hint moves: every look-up answers as before.
    void FollowWrap(const TField* Hint, TField* F) const {
        TField* Last = FFields.back();
        if (Last->FFindNext == Hint) Last->FFindNext = F;
    }
    // FindField's third shortcut, when the hints above miss (a class
    // that reads its fields in another order than it writes them, a key
    // field asked for in between): the field that a name at the same
    // address found before. Callers name fields by literals or by texts
    // they keep, so the address of a name's characters tells which field
    // it was; the characters are compared all the same, so another text at
    // a reused address only misses. A hit moves the hint past the field
    // found, as a search does. The table (open addressing by that address,
    // linear probing) holds entries only while the names are known to
    // differ (FNamesUnique 1: an exact match is the one match), each for a
    // name spelt exactly as its field's. It is emptied whenever a field
    // joins or leaves the list or is renamed (FieldNamesChanged: so every
    // entry's field is one of the list, named as when it was found), and when half full (so a
    // probe ends at an empty entry). Empty, or a power of two entries.
    struct TNameHint {
        const QChar* Data = nullptr;
        TField* Field = nullptr;  // the field it found
    };
    mutable std::vector<TNameHint> FNameHints;
    mutable size_t FNameHintCount = 0;
    static size_t NameHintHash(const QChar* P) {
        return size_t((quint64(quintptr(P)) * 0x9E3779B97F4A7C15ull) >> 32);
    }
    TField* KnownField(const QString& Name) const;
    // Notes that Name found field F (see KnownField).
    void RememberName(const QString& Name, TField* F) const;
    // FindField and FieldByName past the hint.
    TField* LookUpField(const QString& Name) const;
    TField* LookUpFieldOrRaise(const QString& Name) const;
    // LookUpFieldOrRaise of the literal's text (FieldByName of a literal
    // past its hint).
    [[gnu::noinline]] TField* LiteralFieldOrRaise(const char16_t* Name, qsizetype Size) const;
    // Their tries past SkipHintedField's for a short name (LongHintedField's
    // and SkipHintedField's for a long one), then KnownField and
    // SearchAndRemember; Raise: RSF_DB_FIELD_NOT_FOUND when none matches.
    [[gnu::noinline]] TField* LookUpFieldPastNext(const QString& Name, bool Raise) const;
    // Past KnownField: SearchField, and the name noted.
    TField* SearchAndRemember(const QString& Name) const;
    // FindField's search: every field from the hint on (see above).
    TField* SearchField(const QString& Name) const;
    TFieldDefs FFieldDefs;
    QString FFilter;
    bool FFiltered = false;
    mutable const void* FFieldTag = nullptr;  // see TaggedField; nullptr after a change of the fields
    mutable TField* FTaggedField = nullptr;
};

// --- TField's value access in line (every read and write of a record's
// field goes through these) --------------------------------------------------

inline bool TField::GetData(TFieldValue* Value) const {
    if (!FDataSet || Calculated()) [[unlikely]]
        return GetOtherData(Value);
    return FDataSet->Active() && FDataSet->GetFieldData(const_cast<TField*>(this), Value);
}

inline void TField::SetData(const TFieldValue* Value) {
    if (!FDataSet || Calculated()) [[unlikely]] {
        SetOtherData(Value);
        return;
    }
    FDataSet->SetFieldData(this, Value);
}

inline void TField::SetValue(Variant&& V) {
    // TStringField::SetAsVariant writes a text as it is (SetData): the
    // same write, with the text handed on.
    if (V.VarType() == varString && FDataSet && !Calculated() &&
        Z_VIRTUAL_RESOLVES_TO(this, TField, SetAsVariant, TStringField)) [[likely]] {
        FDataSet->SetFieldDataTaking(this, V);
        return;
    }
    SetAsVariant(V);
}

inline const Variant* TField::DataSetKeptValue() const {
    // (A closed dataset's KeptFieldValue answers nullptr: no test of its own.)
    if (!FDataSet || Calculated()) return nullptr;
    return FDataSet->KeptFieldValue(this);
}

inline const Variant* TField::KeptAsIs(const Variant* V) const {
    if (!V || V->IsNull() || V->IsEmpty()) return V;
    // ToFieldValue's cases that hand the value on as it is.
    switch (FDataType) {
    case ftString:
    case ftMemo: return V->VarType() == varString ? V : nullptr;
    case ftFloat:
    case ftCurrency: return V->VarType() == varDouble ? V : nullptr;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftDate:
    case ftTime:
    case ftDateTime: return nullptr;
    default: return V;
    }
}
