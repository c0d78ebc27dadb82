// Z_DataSet.h - TZorbelSet: a dataset that shows one object list as a table.
//
// Each record is one entry of the list; each field one published property
// of the list's persistent class, or (LinkFieldDepth > 0) a property of an
// object a class-typed property refers to ("Friend.Name"). The set stores
// no data: a record buffer (TZRecordInfo) holds the entry's list index and
// its bookmark flag, and every field read or write goes to the object the
// list gives for that index (GetPropValue / SetPropValue).
//
// The list: either made and owned from ZorbelClassName (CheckZorbelList,
// with Filter handed to a database-bound list) or given by SetZorbelList
// (not owned). A list, once made, stays across Close and Open; it goes with
// SetZorbelClassName, SetZorbelList and destruction.
//
// Cursor: FCurrent is a list index; -1 stands before the first entry, the
// list's count after the last. A bookmark is the index (4 bytes): valid
// while the list keeps its order.
//
// AlwaysOpen: SetActive(false) is ignored while it is set; SetZorbelList and
// SetZorbelClassName clear it for the time they need the set closed; the
// destructor clears it and closes.
//
// GUI thread only.
#pragma once

#include "DB.h"
#include "Z_Base.h"
#include "Z_System.h"

#include <vector>

class TZorbelSet;

enum TZPostAction { paNone, paSave, paOnlyZorbel, paOnlyZorbelList };
Z_DECLARE_ENUM_TYPEINFO(TZPostAction, "paNone", "paSave", "paOnlyZorbel", "paOnlyZorbelList");
enum TZCancelAction { caNone, caReload };
Z_DECLARE_ENUM_TYPEINFO(TZCancelAction, "caNone", "caReload");
enum TZDeleteAction { daNone, daDeleteZorbel, daRemoveFromZorbelList };
Z_DECLARE_ENUM_TYPEINFO(TZDeleteAction, "daNone", "daDeleteZorbel", "daRemoveFromZorbelList");

using TZDataEventEvent = TMethod<void(TZorbelSet* Sender, TDataEvent Event, qintptr Info)>;

// The whole content of one record buffer.
struct TZRecordInfo {
    qint32 Index = 0;
    TBookmarkFlag BookmarkFlag = bfCurrent;
};

// Texts of the set.
inline constexpr char RS_DS_EMPTYCLASS_RUN[] =
    "The ZorbelClassName property is empty.\r\nMake sure this class is a) registered using ZRegisterClass and b) "
    "contained in a package and available to TZorbelSet.";
inline constexpr char RS_DS_EMPTYCLASS_DESIGN[] =
    "The ZorbelClassName property is empty.\r\nMake sure this class is a) registered using ZRegisterClass and b) "
    "contained in a package installed in the IDE.";
inline constexpr char RSF_DS_INVALIDCLASS_RUN[] =
    "Zorbelclass (\"%s\") is invalid\r\nMake sure this class is a) registered using Z_RegisterClass and b) "
    "contained in a package and available to TZorbelSet.";
inline constexpr char RSF_DS_INVALIDCLASS_DESIGN[] =
    "Zorbelclass (\"%s\") is invalid\r\nMake sure this class is a) registered using Z_RegisterClass and b) "
    "contained in a package installed in the IDE.";
inline constexpr char RSF_DS_CLASSNAMEACTIVE[] = "%s: Cannot set the ZorbelClassName when Active";
inline constexpr char RS_DS_FILTERNOTOWNED[] = "Cannot modify filter if zorbellist is not owned";
inline constexpr char RS_DS_CLASSNOTPRESENT[] = "warning: ZorbelClassName specified is not present.";
inline constexpr char RS_DS_NOACTIVEZORBEL[] = "GetFieldData: GetActiveZorbel = nil";
inline constexpr char RSF_DS_INSERTFAILED[] = "%s.InternalInsert: exception while adding new zorbel:\r\n%s: %s";
inline constexpr char RSF_DS_DELETEFAILED[] = "%s.InternalDelete: zorbel not deleted (%s, %s)";
inline constexpr char RS_DS_NEWNOTSAVED[] = "InternalPost: new zorbel not saved, freed";

// The deepest link-field level.
inline constexpr int ZMaxLinkFieldDepth = 3;

// The date-time field of a set: the kernel's date texts.
class TZDateTimeField : public TDateTimeField {
    Z_DECLARE_CLASS(TZDateTimeField, TDateTimeField)
public:
    TZDateTimeField() = default;
    // Blank clears; otherwise the kernel's free-text date (a text that does
    // not convert stores 0, 30 December 1899).
    void SetAsString(const QString& Value) override;

protected:
    // The setting DateToString / TimeToString / DateTimeToString by type,
    // for display and edit alike; "" when null.
    QString GetText(bool DisplayText) const override;
};

class TZorbelSet : public TDataSet {
    Z_DECLARE_CLASS(TZorbelSet, TDataSet)
public:
    TZorbelSet() = default;
    void Create(TComponent* AOwner) override;
    void Destroy() override;

    // --- the list ---------------------------------------------------------------
    TZorbel* GetCurrentZorbel();
    // Moves to Zorbel's record; nullptr or another class: before the first.
    void SetCurrentZorbel(TZorbel* Zorbel);
    TZorbelList* ZorbelList() const { return FZorbelList; }
    void SetZorbelList(TZorbelList* List);
    TZorbelClass GetZorbelClass() const;
    TZSortOptions* GetSorting();
    // The object of the active record buffer (see the header comment).
    TZorbel* GetActiveZorbel();
    void CheckZorbelList();
    void MakeZorbelList();
    void DestroyZorbelList();
    void CheckBuffer(TRecordBuffer Buffer) const;
    void InstallNotification();
    void RemoveNotification();
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }
    void BeginChangeZorbelList() { ++FListChanging; }
    void EndChangeZorbelList() {
        if (FListChanging > 0) --FListChanging;
    }
    bool ZorbelListChanging() const { return FListChanging > 0; }

    // --- properties -------------------------------------------------------------
    bool AlwaysOpen() const { return FAlwaysOpen; }
    void SetAlwaysOpen(bool Value);
    TZCancelAction CancelAction() const { return FCancelAction; }
    void SetCancelAction(TZCancelAction Value) { FCancelAction = Value; }
    TZDeleteAction DeleteAction() const { return FDeleteAction; }
    void SetDeleteAction(TZDeleteAction Value) { FDeleteAction = Value; }
    const QString& ZFilter() const { return FFilter; }
    void SetFilter(const QString& Value) override;
    const QString& ZorbelClassName() const { return FZorbelClassName; }
    void SetZorbelClassName(const QString& Value);
    int LinkFieldDepth() const { return FLinkFieldDepth; }
    void SetLinkFieldDepth(int Value);
    bool LinkFieldReadOnly() const { return FLinkFieldReadOnly; }
    void SetLinkFieldReadOnly(bool Value);
    TZPostAction PostAction() const { return FPostAction; }
    void SetPostAction(TZPostAction Value) { FPostAction = Value; }
    bool UIDirect() const { return FUIDirect; }
    void SetUIDirect(bool Value) { FUIDirect = Value; }
    TZDataEventEvent OnDataEvent;
    TZLoadProgressEvent OnLoadProgress;
    // The status listener (owned; its handler is DoStatus).
    TZorbelInterface* StatusInterface() const { return FInterface; }

    // The data event of the class library (the data links), then
    // OnDataEvent - also while the controls are disabled.
    void DataEvent(TDataEvent Event, qintptr Info) override;
    // The links, and OnDataEvent when it is set.
    bool DataEventsHeard() const override { return TDataSet::DataEventsHeard() || bool(OnDataEvent); }
    // What the list tells its monitors (see the table in the source).
    virtual void ListMonitor(TZorbelList* List, TZNotificationType Operation, int Index);
    // The listener's handler: refreshes the rows that show Obj through link
    // fields, and turns the set's own list's loading events into
    // DoLoadProgress. The sender is matched by the listener's SenderSerial
    // (an address may have been reused since the event was raised), so a
    // call outside a delivery (serial 0) does nothing. Never raises.
    virtual void DoStatus(TZStatusEvent StatusEvent, TObject* Obj, float Param, const QString& Text);
    // OnLoadProgress for the set's own list, Percent scaled by its count.
    virtual void DoLoadProgress(TZorbelList* List, TZLoadProgressType ProgressType, float Percent, TZorbel* Zorbel,
                                Variant& Result);

    void SetActive(bool Value) override;
    bool GetFieldData(TField* Field, TFieldValue* Value) override;
    void SetFieldData(TField* Field, const TFieldValue* Value) override;
    void SetRecNo(int Value) override;
    // Row is the list index: its bookmark, while the list holds it.
    bool RowBookmark(int Row, TBookmark& Data) override;
    // Asks the list's FindZorbel (a database-bound list searches; a plain
    // list finds nothing) and moves to the object's record.
    bool Locate(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) override;
    // The ResultFields ("A;B") property values of the object Locate finds
    // (an array from index 0 for several names), without moving.
    Variant Lookup(const QString& KeyFields, const Variant& KeyValues, const QString& ResultFields) override;

protected:
    TRecordBuffer AllocRecordBuffer() override { return new TZRecordInfo; }
    void FreeRecordBuffer(TRecordBuffer& Buffer) override;
    TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
    void GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) const override;
    void SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) const override { return Info(Buffer)->BookmarkFlag; }
    void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override { Info(Buffer)->BookmarkFlag = Value; }
    void InternalFirst() override { FCurrent = -1; }
    void InternalLast() override;
    void InternalGotoBookmark(const TBookmark& Bookmark) override;
    void InternalSetToRecord(TRecordBuffer Buffer) override { FCurrent = Info(Buffer)->Index; }
    void InternalInitRecord(TRecordBuffer Buffer) override { *Info(Buffer) = TZRecordInfo(); }
    void InternalOpen() override;
    void InternalClose() override;
    void InternalRefresh() override;
    void InternalHandleException() override;
    bool IsCursorOpen() const override { return FCursorOpen; }
    void InternalInitFieldDefs() override;
    void CreateFields() override;
    TClass GetFieldClass(TFieldType FieldType) const override;
    int GetRecNo() override;
    int GetRecordCount() override;
    void Loaded() override;
    // Editing: see the source for each step.
    void InternalInsert() override;
    void InternalAddRecord(TRecordBuffer, bool) override {}
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    // The reload of caReload: referenced objects down to LinkFieldDepth
    // depth first, the record's object last; only modified, stored ones.
    void ReloadActiveZorbels();
    static TZRecordInfo* Info(TRecordBuffer B) { return static_cast<TZRecordInfo*>(B); }
    bool Designing() const { return ComponentState().Contains(csDesigning); }

private:
    // The definitions of the properties of Cls under Prefix (see InternalInitFieldDefs).
    void AddFieldDefs(TClass Cls, const QString& Prefix, int Level, bool ReadOnly, bool LinkReadOnly);
    // Drops the old list for SetZorbelList / SetZorbelClassName.
    void DropList();
    TZorbelClass ClassOfPath(const QString& Path, QString& Rest) const;
    void ReloadChildren(TZorbel* Z, int Levels);
    // Frees the pending new object when it is still new (a saved one
    // belongs to the cache) and clears FNewZorbel.
    void DropNewZorbel();

    bool FAlwaysOpen = false;
    TZCancelAction FCancelAction = caReload;
    qint32 FCurrent = -1;
    QString FZorbelClassName;
    TZorbelList* FZorbelList = nullptr;
    qint32 FListChanging = 0;
    bool FOwnsList = false;
    TZDeleteAction FDeleteAction = daDeleteZorbel;
    QString FFilter;
    TZorbel* FNewZorbel = nullptr;
    qint32 FLinkFieldDepth = 0;
    bool FLinkFieldReadOnly = true;
    bool FCursorOpen = false;
    TZPostAction FPostAction = paOnlyZorbel;
    bool FUIDirect = true;
    qint32 FUpdateCount = 0;
    TZorbelInterface* FInterface = nullptr;
    // The walk of DoStatus, kept to spare an allocation per event.
    std::vector<TZorbel*> FWalk, FWalkNext;
};
