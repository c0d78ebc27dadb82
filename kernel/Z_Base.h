// Z_Base.h - the persistent object TZorbel, its load, save and delete
// protocol, and the access to its published properties by name and path.
//
// A TZorbel stands for one stored record and is identified by its key, a
// Variant: an object whose key is not valid (KeyValid) is new. The class
// keeps the object's state - key, modification flags, loaded data levels,
// update counter, counted references, last-touch time - and its links to the
// objects it references (ChildLinks), to the objects that reference it
// (ParentLinks) and to the list entries bound to it (KeyItemLinks). It defines the
// virtual operations through which the protocol reaches the database
// binding and the generated model classes; those operations keep their
// names, signatures and order, because generated code overrides them.
//
// Ownership: the object cache owns every object that has been loaded or
// saved; before that the code that created it owns it and may Free it. An
// object with counted references (_AddRef) refuses to be destroyed.
//
// Creation is two-phase: NewInstance() through the class record, then the
// virtual Create() (NewZorbel does both). Destruction goes through the
// virtual Destroy(), which decides a refusal before anything is torn down;
// a descendant's own teardown (memo fields, owned lists) belongs in its C++
// destructor, which runs only once the refusal check has passed (see
// TZorbel::Destroy).
//
// Object states (several may hold at once):
//   new        key not valid       entered by Create; left by _Load with a valid key or StoreNewKey
//   loaded     valid key           entered by a successful _Load or a first save
//   changed    mtChanged           SetModified outside an update; left by Save, Clear, Reload, TCommit
//   own trans. mtNotCommitted      TStart; left by TCommit (flags emptied) or TRollback (flags restored)
//   deleted    mtDeleted           Delete; left by TCommit (holders told ntRemove) or TRollback
//   counted    FRefCount > 0       _AddRef; left by _Release down to 0; destruction refused meanwhile
//   updating   FUpdateCount > 0    BeginUpdate; left by the matching EndUpdate
//
// The unit also holds the object lists: TZorbelKey, one list entry (class,
// key and the object bound to it on first access), and TZorbelList, an
// ordered, loadable list of such entries with monitors (see there).
//
// Every operation runs on the GUI thread; the maintenance thread reaches
// objects only through the system object's Synchronize. No lock is used.
#pragma once

#include "ClassInfo.h"
#include "Classes.h"
#include "Sets.h"
#include "Tick.h"
#include "Variant.h"
#include "Z_System.h"
#include "Z_Utils.h"

#include <QString>
#include <atomic>
#include <bitset>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

class TZorbel;
class TZorbelKey;   // a list entry: class, key and the bound object (declared below)
class TZorbelList;  // a list of entries (declared below)

// ---------------------------------------------------------------------------
// Types.

// What happened to an object or a list.
enum TZNotificationType { ntInsert, ntRemove, ntModify, ntSave, ntLoad, ntClear, ntInvalidate };
Z_DECLARE_ENUM_TYPEINFO(TZNotificationType, "ntInsert", "ntRemove", "ntModify", "ntSave", "ntLoad", "ntClear",
                        "ntInvalidate");

// One flag of an object's state.
enum TZModificationType { mtNew, mtChanged, mtDeleted, mtNotCommitted };
Z_DECLARE_ENUM_TYPEINFO(TZModificationType, "mtNew", "mtChanged", "mtDeleted", "mtNotCommitted");

// The state flags in one byte: bit 0 mtNew, bit 1 mtChanged, bit 2
// mtDeleted, bit 3 mtNotCommitted.
using TZModificationTypes = TSet<TZModificationType, 4>;
Z_DECLARE_SET_TYPEINFO(TZModificationTypes, "TZModificationTypes");
static_assert(sizeof(TZModificationTypes) == 1, "the modification flags are stored in one byte");

// The data levels read from the store since the last Clear: 0..255.
// Levels 0..6 (what objects normally use: every cached object carries the
// byte) are bits of one byte; the others are kept aside, in a
// process-wide table by owner, while the byte's top bit is set (made on
// the first one set, dropped by reset and by the destruction). Not
// copyable.
class TZLevels {
public:
    TZLevels() = default;
    TZLevels(const TZLevels&) = delete;
    TZLevels& operator=(const TZLevels&) = delete;
    ~TZLevels() {
        if (HasHigh())
            DropHigh();
    }
    void set(quint8 Level) {
        if (Level < LowCount) [[likely]]
            FLow |= quint8(1u << Level);
        else
            SetHigh(Level);
    }
    bool test(quint8 Level) const {
        if (Level < LowCount) [[likely]]
            return ((FLow >> Level) & 1u) != 0;
        return HasHigh() && TestHigh(Level);
    }
    // test for a level kept in line (the usual ones) with no call: true
    // only when test is true; false for a level kept aside, set or not.
    bool testInLine(quint8 Level) const { return Level < LowCount && ((FLow >> Level) & 1u) != 0; }
    void reset() {
        if (HasHigh())
            DropHigh();
        FLow = 0;
    }

private:
    static constexpr int LowCount = 7;
    static constexpr quint8 HighBit = quint8(1) << LowCount;  // levels kept aside
    bool HasHigh() const { return (FLow & HighBit) != 0; }
    [[gnu::cold]] void SetHigh(quint8 Level);
    [[gnu::cold]] bool TestHigh(quint8 Level) const;
    [[gnu::cold]] void DropHigh();
    quint8 FLow = 0;
};

// A count of 0 or more (counted references, an update depth) in one byte:
// values 0..Aside-1 (all an object normally reaches) are the byte itself;
// larger ones are kept aside, in a process-wide table by owner, while the
// byte is Aside (entered when the count leaves the byte's range, dropped
// when it comes back and by the destruction). It never goes below 0 (a
// step down from 0 is not made), so it is above 0 exactly when the byte is
// not 0. Reads and changes inside the range touch only the byte. Not
// copyable.
class TZCount {
public:
    TZCount() = default;
    TZCount(const TZCount&) = delete;
    TZCount& operator=(const TZCount&) = delete;
    ~TZCount() {
        if (FValue == Aside)
            Drop();
    }
    operator qint32() const { return FValue != Aside ? qint32(FValue) : AsideValue(); }
    bool Positive() const { return FValue != 0; }
    // One more; answers the count. The byte's range takes the byte alone;
    // the rest is out of line, as a tail call, so that the common path
    // needs no frame.
    qint32 operator++() { return FValue < Aside - 1 ? qint32(++FValue) : StepAside(1); }
    // One less when above 0 (else nothing); answers the count.
    qint32 Decrement() {
        if (quint8(FValue - 1) < Aside - 1)
            return --FValue;
        return FValue == 0 ? 0 : StepAside(-1);
    }
    // Value: 0 or more.
    TZCount& operator=(qint32 Value) {
        if (FValue != Aside && Value >= 0 && Value < Aside) [[likely]]
            FValue = quint8(Value);
        else
            Set(Value);
        return *this;
    }

private:
    static constexpr quint8 Aside = 255;
    qint32 AsideValue() const;
    // Adds Delta (+1 or -1) to the count at Aside - 1 or aside.
    [[gnu::cold]] qint32 StepAside(qint32 Delta);
    // Makes the count Value, kept in the byte or aside; answers it.
    [[gnu::cold]] qint32 Set(qint32 Value);
    [[gnu::cold]] void Drop();
    quint8 FValue = 0;
};

// The links of an object - the objects it references, the list entries
// bound to it, the objects that reference it - in the room of one pointer,
// since most objects have none: nothing is allocated while all three lists
// are empty; otherwise one heap block holds the three counts and
// capacities followed by the items of each list in turn, and the block
// goes back when the last item of all leaves. Not copyable. A list is
// reached through a view (TZLinkList below).
class TZLinks {
public:
    static constexpr int ListCount = 3;
    TZLinks() = default;
    TZLinks(const TZLinks&) = delete;
    TZLinks& operator=(const TZLinks&) = delete;
    ~TZLinks() { std::free(FData); }

    size_t Size(int List) const { return FData ? FData->Count[List] : 0; }
    // True when any list holds an item.
    bool Any() const { return FData != nullptr; }
    void** Begin(int List) const { return FData ? FData->Items() + FData->Start(List) : nullptr; }
    void PushBack(int List, void* Item) {
        if (!FData || FData->Count[List] == FData->Capacity[List])
            Grow(List);
        Begin(List)[FData->Count[List]++] = Item;
    }
    // Takes List's last item out; the memory goes with the last of all.
    void PopBack(int List) {
        --FData->Count[List];
        if (FData->Count[0] + FData->Count[1] + FData->Count[2] == 0) {
            std::free(FData);
            FData = nullptr;
        }
    }

private:
    struct THeader {  // followed by the items of list 0, 1 and 2, each list's capacity long
        quint32 Count[ListCount];
        quint32 Capacity[ListCount];
        void** Items() { return reinterpret_cast<void**>(this + 1); }
        size_t Start(int List) const {
            size_t S = 0;
            for (int I = 0; I < List; ++I)
                S += Capacity[I];
            return S;
        }
    };
    static_assert(sizeof(THeader) % alignof(void*) == 0);
    static constexpr quint32 FirstCapacity = 2;
    // Doubles List's capacity (FirstCapacity for an empty one), moving the
    // lists after it up.
    void Grow(int List);
    THeader* FData = nullptr;  // nullptr while all lists are empty
};

// One list of a TZLinks as pointers to T: the subset of std::vector's
// interface the object uses; begin()/end() are pointers, so the standard
// algorithms apply. Valid until the links change.
template<class T, int List>
class TZLinkList {
public:
    explicit TZLinkList(TZLinks& Links) : FLinks(Links) {}
    size_t size() const { return FLinks.Size(List); }
    bool empty() const { return size() == 0; }
    T** begin() const { return reinterpret_cast<T**>(FLinks.Begin(List)); }
    T** end() const { return begin() + size(); }
    T*& operator[](size_t Index) const { return begin()[Index]; }
    T*& front() const { return begin()[0]; }
    T*& back() const { return begin()[size() - 1]; }
    void push_back(T* Item) { FLinks.PushBack(List, Item); }
    void pop_back() { FLinks.PopBack(List); }

private:
    TZLinks& FLinks;
};

// The object level at which a generated Save saves neither referenced
// objects nor owned lists along; its default level. Saving down the object
// levels (each step one lower) therefore ends at this level, also with
// objects that reference each other; a generated Save treats every level
// at or below it the same way.
inline constexpr qint32 Z_OBJECTLEVEL_ZORBEL = -1;

// The longest rest of a property path (the part after the first full stop)
// that property access by name resolves; a longer rest is cut to this many
// characters.
inline constexpr qsizetype Z_PROPPATH_MAXREST = 1024;

// The text that reading a path through an object-typed property that holds
// no object gives.
inline constexpr char RS_PROP_NOOBJECT[] = "Object not assigned";

// ---------------------------------------------------------------------------
// Texts of the persistent object (status events and debug lines).

inline constexpr char RSF_ZORBEL_CREATED[] = "Zorbel created (%s)";
inline constexpr char RSF_ZORBEL_DESTROYING[] = "Zorbel destroying (%s, %s)";
inline constexpr char RSF_ZORBEL_DESTROYED[] = "Zorbel destroyed (%s, %s)";
inline constexpr char RSF_ZORBEL_REFUSEDESTROY[] =
    "%s: Cannot be destroyed because an anonimous reference (_AddRef) still exists";
inline constexpr char RSF_ZORBEL_MODIFIED[] = "%s: modified";
inline constexpr char RSF_ZORBEL_SAVED[] = "%s: saved";
inline constexpr char RSF_ZORBEL_LOADED[] = "%s: loaded";
inline constexpr char RSF_ZORBEL_RELEASEZERO[] =
    "%s._Release: called when reference-count already is zero. Please debug refcounting.";
inline constexpr char RSF_ZORBEL_ILLEGALFREE[] = "%s: Illegal call to Free of TZorbel. Revise your code.";
inline constexpr char RSF_ZORBEL_NODATA[] = "%s.CheckData: data not available.";
inline constexpr char RSF_ZORBEL_FINDNONAMES[] = "%s.Find: Names is empty";
inline constexpr char RS_ZORBEL_DELETEROLLEDBACK[] = "Zorbel deletion rolled back";
// Written when a step of the destruction after the refusal check fails
// (the destruction goes on): class name, step, exception class, message.
inline constexpr char RSF_ZORBEL_DESTROYSTEPERROR[] = "%s: %s failed while destroying: %s: %s";

// ---------------------------------------------------------------------------
// The class methods of persistent classes.

// The record of a persistent class, carrying its virtual class methods. A
// class that keeps a storage transaction per class, or that states the
// sizes of its string properties, declares its own meta class derived from
// this one (Z_DECLARE_CLASS_META) and overrides them.
class TZorbelClassInfo : public TClassInfo {
public:
    using TClassInfo::TClassInfo;
    // The system object may know the record's name by its address (the
    // status events of the class's objects): it forgets it here.
    ~TZorbelClassInfo() override;

    // The storage-level transaction of the class, driven by the transaction
    // object (Z_Transaction). The kernel's classes keep none: False /
    // nothing.
    virtual bool TransactionRunning() const;
    virtual void TransactionCommit() const;
    virtual void TransactionRollback() const;
    virtual void TransactionStart() const;
    // A new, active list with no item class and no parent, owned by the
    // caller (FreeZorbelList); Names, Values and Options are not applied.
    // EZorbelError "%s.Find: Names is empty" (class name) when Names is
    // empty after trimming blanks.
    virtual TZorbelList* Find(const QString& Names, const Variant& Values, TZCompareOptions Options) const;
    // The maximum length of the string property Name; 0 when the class does
    // not state one. Generated classes override it with the sizes of their
    // string fields and fall back on this one. Here a plain name gives 0; a
    // path "First.Rest" asks the registered persistent class named like the
    // declared type of the object-typed published property First
    // (ZFindZorbelClass) for its PropSize(Rest), the rest cut to
    // Z_PROPPATH_MAXREST characters. Every other path gives 0: First no
    // published property, not object-typed, or its class not registered.
    virtual qint32 PropSize(const QString& Name) const;

private:
    friend TZorbel* NewZorbel(const TZorbelClassInfo* AClass);
    // NewZorbel's instance of AClass while it is not known to have TZorbel
    // among its ancestors (its first object, or no such record at all): the
    // ancestors are walked, the answer kept once it is yes, and a record
    // that is none (or no record) goes NewInstanceOf's checked way, which
    // raises. Once per class: kept out of NewZorbel's way.
    [[gnu::cold, gnu::noinline]] static TZorbel* NewUncheckedInstance(const TZorbelClassInfo* AClass);
    // True once NewZorbel has found TZorbel among the record's ancestors
    // (a record's ancestors never change): later objects skip the walk.
    // Never reset; false only means "not checked yet" (or not a TZorbel).
    mutable std::atomic<bool> FZorbelChecked{false};
};

// The bits of a persistent object's address (see TZorbel::operator new).
inline constexpr int Z_OBJECT_ADDRESS_BITS = 48;

// A persistent class as a value; the record's address is the class identity.
using TZorbelClass = const TZorbelClassInfo*;

// ---------------------------------------------------------------------------
// The persistent object.

class TZorbel : public TPersistent {
    Z_DECLARE_CLASS_META(TZorbel, TPersistent, TZorbelClassInfo)
public:
    // The class record with its class methods.
    const TZorbelClassInfo& ZorbelClass() const { return ClassMeta<TZorbelClassInfo>(); }

    // The objects' storage: slots of one size in shared chunks (one object
    // is made per row loaded; see Z_Base.cpp), larger objects on the heap.
    // A class that wants more alignment than a slot gives comes from the
    // heap with its alignment. Every object lies below 2^Z_OBJECT_ADDRESS_BITS
    // (the cache's index keeps an address in that many bits): storage
    // beyond that (which the heap does not give on the systems this runs
    // on) counts as exhausted (std::bad_alloc).
    static void* operator new(size_t Size);
    static void operator delete(void* Block, size_t Size) noexcept;
    static void* operator new(size_t Size, std::align_val_t Align);
    static void operator delete(void* Block, std::align_val_t Align) noexcept;

    // -- Virtual operations, in the kernel's order (generated code and the
    // -- database binding override them; keep them stable).

    // 1. Marks Level as loaded.
    virtual void _SetLevelLoaded(quint8 Level);
    // 2. Loads data level DataLevel of the record with key Key, in order:
    //    (1) a loaded level of a changed object: nothing at all; (2) Key not
    //    valid: EZorbelError "%s: Zorbel not found (Key=%s)"; (3) a stored
    //    object asked for another key: EZorbelError "%s: Duplicate keys not
    //    allowed"; (4) CheckData, BeginUpdate; (6) PrepareData, False:
    //    EZorbelError "%s: Preparing the dataset failed. ..."; (7) the key
    //    becomes Key; (8) Synchronize, False: the previous key returns,
    //    EZorbelError "%s: Zorbel not found (Key=%s)"; (9) Read(DataLevel);
    //    a new object enters the cache; (10) the level is marked, level 0
    //    notifies ntLoad; (11) always: UnPrepareData, EndUpdate.
    //    A new object whose positioning, read or caching fails gets its
    //    previous (invalid) key back, so no object with a valid key is left
    //    outside the cache; the exception passes on.
    virtual void _Load(const Variant& Key, quint8 DataLevel);
    // 3. Records a reference to Zorbel (AddChild); nil: nothing.
    virtual void RefAddZorbel(TZorbel* Zorbel);
    // 4. Drops one reference to Zorbel (RemoveChild); nil: nothing.
    virtual void RefRemoveZorbel(TZorbel* Zorbel);
    // 5. Called after a reference to Zorbel was dropped; nothing here.
    //    Generated classes clear the reference field that held Zorbel.
    virtual void RefRemoveZorbelNotify(TZorbel* Zorbel);
    // 6. Replaces the object held in the reference field Field by Zorbel:
    //    when they differ, RefRemoveZorbel(old), RefAddZorbel(Zorbel), then
    //    Field = Zorbel; when they are the same, nothing. Either may be nil.
    //    (RefAssign below does the same for a typed field.)
    virtual void RefAssignZorbel(TZorbel*& Field, TZorbel* Zorbel);
    // 7. Opens an update: SetModified does nothing while updating.
    // (The trivial bodies here and below are in line, so that a caller that
    // finds them not overridden runs them without a call.)
    virtual void BeginUpdate() { ++FUpdateCount; }
    // 8. Raises EZorbelError "%s.CheckData: data not available." (class
    //    name); a class that has data overrides it.
    virtual void CheckData();
    // 9. Loads Level when the object is not new and Level is not loaded.
    virtual void CheckDataLevel(quint8 Level);
    // 10. Forgets the loaded levels, removes mtChanged (other flags stay),
    //     then Notification(ntClear, this).
    virtual void Clear() {
        FLevelsLoaded.reset();
        FModifications.Exclude(mtChanged);
        Notification(ntClear, this);
    }
    // 11. The process-wide data hint, which is emptied: each value is handed
    //     out once.
    virtual QString DataHint();
    // 12. Deletes the stored record; False here.
    virtual bool DoDelete();
    // 13. Closes an update; the counter never goes below 0.
    virtual void EndUpdate() { FUpdateCount.Decrement(); }
    // 14. ReleaseData; called by the destruction.
    virtual void Finalize();
    // 15. BeginUpdate, Clear, EndUpdate; called by Create.
    virtual void Initialize();
    // 16. A key for a new record; Unassigned here.
    virtual Variant KeyGetNew();
    // 17. The key of the record under the data cursor; Unassigned here.
    virtual Variant KeyGetValue();
    // 18. Positions on the record with Key; False here.
    virtual bool KeyGotoValue(const Variant& Key);
    // 19. Tells the holders what happened:
    //     ntRemove: the list of each bound entry receives Notification(
    //       ntRemove, Key) (as many rounds as there were entries, each for
    //       the first entry not told yet; the list normally removes the
    //       entry, one that keeps it is not told again), then each referencing object
    //       receives Notification(ntRemove, this) likewise; no status event.
    //     ntModify, ntSave, ntLoad: every entry's list, then every
    //       referencing object, in array order, then one status event:
    //       seZorbelModify "%s: modified", seZorbelSave "%s: saved",
    //       seZorbelLoad "%s: loaded" (class name).
    //     ntInsert, ntClear, ntInvalidate: nothing.
    virtual void Notify(TZNotificationType NotifyType);
    // 20. Hears of a change of a referenced object (or of its own Clear,
    //     ntClear with itself); nothing here.
    virtual void Notification(TZNotificationType NotifyType, TZorbel* Zorbel);
    // 21. Opens what loading needs; False here.
    virtual bool PrepareData();
    // 22. Copies level DataLevel of the positioned record; nothing here.
    virtual void Read(quint8 DataLevel);
    // 23. Gives back what PrepareData opened; nothing here.
    virtual void ReleaseData();
    // 24. Outside an update: mtChanged is added and Notify(ntModify) runs.
    //     While updating: nothing (no flag, no notification).
    virtual void SetModified();
    // 25. The key becomes KeyGetNew(); when that key is valid, mtNew goes.
    virtual void StoreNewKey();
    // 26. Positions on the stored record: KeyGotoValue(Key) for a valid
    //     key, True for a new object.
    virtual bool Synchronize() { return KeyValid(FKey) ? KeyGotoValue(FKey) : true; }
    // 27. Closes what PrepareData opened; nothing here.
    virtual void UnPrepareData();
    // 28. Writes the record while it is being edited; nothing here.
    virtual void Write(qint32 ObjectLevel);
    // 29. Begins the object's own transaction: the flags are kept aside and
    //     mtNotCommitted is added. A second TStart overwrites the copy.
    virtual void TStart() {
        FSavedModifications = FModifications;
        FModifications.Include(mtNotCommitted);
    }
    // 30. Commits it: a deleted object notifies ntRemove; the flags empty.
    virtual void TCommit();
    // 31. Rolls it back: a deleted object reports seError "Zorbel deletion
    //     rolled back" (no object); the flags of the last TStart return.
    virtual void TRollback();
    // (32.-35. TransactionRunning, TransactionCommit, TransactionRollback,
    // TransactionStart: class methods, see TZorbelClassInfo.)
    // 36.-43. The state.
    virtual bool GetIsDeleted() const;     // mtDeleted
    virtual bool GetIsEditable() const;    // True here
    virtual bool GetIsNew() const { return !KeyValid(FKey); }                       // the key is not valid
    virtual bool GetIsModified() const { return FModifications.Contains(mtChanged); }  // mtChanged
    // Bound entries + referencing objects + counted references > 0.
    virtual bool GetIsReferenced() const;
    // Used within the expiration time: no more than Z_EXPIRATIONTIMEMS
    // milliseconds since the last touch, measured across the wrap of the
    // 32-bit tick count.
    virtual bool GetIsTimed() const;
    virtual bool GetIsUpdating() const { return FUpdateCount.Positive(); }  // the update counter is above 0
    // The flags with mtNew brought up to date (also in the stored flags).
    virtual TZModificationTypes GetModifications();
    // 44. The value of the published property Name, or of a dotted path
    //     "First.Rest" through object-typed properties. Never raises.
    //     The path: an empty name, or a first name (any case) that the
    //     object's class does not publish, gives Unassigned. The rest after
    //     the first full stop is cut to Z_PROPPATH_MAXREST characters. When
    //     First is object-typed and a rest follows: no object there gives
    //     "Object not assigned"; a persistent object answers its own
    //     (virtual) GetPropValue(Rest); another object has Rest resolved
    //     with the published properties of First's declared class. Otherwise
    //     the value by the property's kind: integer, character, wide
    //     character the ordinal (a 32-bit integer variant, a 64-bit one
    //     beyond that range); a class the object's address as a 64-bit
    //     integer; an enumeration (Boolean too) the name of its value; a set
    //     its member names joined by "," without brackets; a float whose
    //     type is named "TDateTime", "TDate" or "TTime" a date (CDateTime);
    //     other floats a double; strings a string; a method the name of its
    //     type; a variant as stored; Int64 a 64-bit integer. Any exception
    //     from a getter or a conversion, and a kind that cannot be read,
    //     gives the exception's message as a string.
    virtual Variant GetPropValue(const QString& Name);
    // 45. Stores Value in the published property or path Name (as
    //     GetPropValue walks it). Never raises: a path that does not resolve
    //     (also one through an object-typed property that holds nothing)
    //     stores nothing, and any exception while converting or storing is
    //     dropped. A persistent object on the path stores through its own
    //     (virtual) SetPropValue(Rest, Value). By the property's kind:
    //     integer CInt(Value) clamped, but a text that holds no number
    //     leaves the property unchanged and a number beyond the 32-bit
    //     range is clamped rather than made 0; character and wide character the
    //     numeric value clamped; enumeration (Boolean too) the value named
    //     by an 8-bit string variant (unknown names store nothing), for any
    //     other variant its numeric value clamped (so -1 stores True); set
    //     the bits of a 32-bit integer variant, for any other variant
    //     CStr(Value) read as set text; Single CSingle; a double typed
    //     "TDateTime", "TDate" or "TTime" CDateTime; other Double CDouble;
    //     Currency CCurr; Extended and Comp nothing; strings CStr; Variant
    //     the value itself; Int64 the numeric value clamped. Class, method
    //     and other kinds store nothing. Clamping: the number truncated to a
    //     whole number; below the type's minimum it becomes the maximum for
    //     a type of at most two values, else the minimum; above the maximum
    //     the maximum. Does not mark the object changed: the property's
    //     setter does that.
    virtual void SetPropValue(const QString& Name, const Variant& Value);
    // 46. Takes a counted reference; answers the new count.
    virtual qint32 _AddRef();
    // 47. Gives one back; at 0 the count stays 0 and seError "%s._Release:
    //     called when reference-count already is zero. Please debug
    //     refcounting." is raised. Answers the count after the call.
    virtual qint32 _Release();
    // 48. The initialisation after NewInstance(): key Unassigned, no flags,
    //     touched now, update counter 0; Initialize; then the status event
    //     seZorbelCreate "Zorbel created (%s)" (class name). Descendants set
    //     up their own fields and call Inherited::Create().
    virtual void Create();
    // 49. The order of the object's key against Key: KeyCompare(Key(), Key,
    //     False) - the variant type does not count. The cache sorts by it.
    virtual qint32 CompareKey(const Variant& Key) const;
    // 50. Deletes the object's record: a new object answers False and
    //     nothing happens. Otherwise TStart; inside a transaction the
    //     class's storage transaction begins unless it runs; mtDeleted is
    //     added; the result is DoDelete when Synchronize answers True, else
    //     False. False or an exception (which passes on): TRollback at once,
    //     also inside a transaction (and a storage transaction begun here is
    //     rolled back). True: TCommit, or inside a transaction the object is
    //     enlisted (ZorbelIncluded) and its Commit or Rollback finishes it.
    virtual bool Delete();
    // (51.-52. Find, PropSize: class methods, see TZorbelClassInfo.)
    // 53. GetPropValue of Names when it holds no ";". Otherwise Names is
    //     split at every ";": each piece that a ";" ends is trimmed of
    //     blanks, the last piece is taken as it stands, and a ";" at the
    //     very end adds no piece; the result is a variant array from index 0
    //     with the GetPropValue of each piece (Unassigned for an empty one).
    virtual Variant PropValues(const QString& Names);
    // 54. Clear, then _Load(Key(), 0) when the key is valid: unsaved
    //     changes are lost.
    virtual void Reload();
    // 55. Ends a save: mtChanged goes, then Notify(ntSave). Writing the
    //     record belongs to the database binding. ObjectLevel says how many
    //     levels of referenced objects to save along (generated classes).
    virtual void Save(qint32 ObjectLevel = Z_OBJECTLEVEL_ZORBEL);
    // 56. Makes the live lists agree with the object after a save: every
    //     active list registered with the system object, in registration
    //     order, is visited; a list whose class is exactly this object's
    //     gets the object appended (AddZorbel(this, -1)) when no entry has
    //     its key (strict); any other list loses its entries with this key
    //     (Remove), as long as each removal takes one away. Inactive lists
    //     are left alone (they read the store when activated), and so is
    //     everything for an object without a valid key.
    virtual void ScanForContainers();
    // 57. Marks the object as just used (the current tick count). (In
    //     line, so that a caller that finds it not overridden runs it
    //     without a call.)
    virtual void SetTimed() { FTouchTick = GetTickCount(); }

    // Destruction, in this order:
    //  1. With counted references: the status event seZorbelDestroy "%s:
    //     Cannot be destroyed because an anonimous reference (_AddRef) still
    //     exists", then the silent abort (EAbort). Nothing is changed.
    //  2. seZorbelDestroy "Zorbel destroying (%s, %s)" (class, key text).
    //  3. Finalize.  4. A stored object leaves the cache.
    //  5. Every bound list entry lets go (entries of a stored object keep
    //     class and key; entries of a new object leave their lists).
    //  6. Every referencing object drops its reference to this one.
    //  7. This object drops its references to its children.
    //  8. The C++ destructors run: a descendant's own teardown, then this
    //     class's.
    //  9. seZorbelDestroy "Zorbel destroyed (%s, %s)"; the event carries the
    //     address only.
    // A failure in steps 3 to 7 is written to the debug report and the
    // destruction goes on: once step 1 is passed it always completes.
    // Overrides may refuse before calling Inherited::Destroy(); they tear
    // nothing down there (teardown belongs in the C++ destructor).
    void Destroy() override;

    // Frees the object only while it is new. An object with a valid key
    // belongs to the cache: nothing is freed and the debug line "%s:
    // Illegal call to Free of TZorbel. Revise your code." is written.
    // (Hides TObject::Free on purpose; the cache destroys through Destroy.
    // FreeAndNil of a stored object therefore only clears the pointer.)
    void Free();

    // -- Properties.

    // The key; changed only by _Load and StoreNewKey.
    const Variant& Key() const { return FKey; }
    bool IsNew() const { return GetIsNew(); }
    bool IsModified() const { return GetIsModified(); }
    bool IsDeleted() const { return GetIsDeleted(); }
    bool IsEditable() const { return GetIsEditable(); }
    bool IsReferenced() const { return GetIsReferenced(); }
    bool IsTimed() const { return GetIsTimed(); }
    bool IsUpdating() const { return GetIsUpdating(); }
    TZModificationTypes Modifications() { return GetModifications(); }
    // The indexed property PropValue[Name] (written through SetPropValue).
    Variant PropValue(const QString& Name) { return GetPropValue(Name); }
    // The counted references, the update depth and the last touch (ticks).
    qint32 RefCount() const { return FRefCount; }
    qint32 UpdateCount() const { return FUpdateCount; }
    // The object's serial (NewZorbelSerial), given at construction.
    quint64 Serial() const { return FSerial; }
    quint32 TouchTick() const { return FTouchTick; }

    // -- Links (not owned). Reading functions raise ERangeError "Range
    // -- check error" for an index outside their array.

    int ChildCount() const { return static_cast<int>(FLinks.Size(LinkChildren)); }
    TZorbel* Child(int Index) const;
    int ParentCount() const { return static_cast<int>(FLinks.Size(LinkParents)); }
    TZorbel* Parent(int Index) const;
    int ParentListCount() const { return static_cast<int>(FLinks.Size(LinkKeyItems)); }
    // The list that owns bound entry Index.
    TZorbelList* ParentList(int Index) const;
    // The bound entry Index.
    TZorbelKey* KeyItem(int Index) const;

    // Bookkeeping. Appending adds one element; removing takes the first
    // equal element out and moves the last element into its place, so the
    // order of the others is not kept. Duplicates are allowed.
    //
    // Called by an entry when it binds to this object.
    void AddKeyItem(TZorbelKey* Item);
    // Called by an entry when it unbinds; afterwards, when entries remain,
    // the object is marked as just used.
    void RemoveKeyItem(TZorbelKey* Item);
    // Records that this object references Child (and Child that this one
    // references it). Nil: nothing.
    void AddChild(TZorbel* Child);
    // Drops one such link on both sides, then RefRemoveZorbelNotify(Child)
    // (also when there was no link). Nil: nothing.
    void RemoveChild(TZorbel* Child);
    void _AddParent(TZorbel* Parent);
    void _RemoveParent(TZorbel* Parent);
    // Whether Level has been loaded since the last Clear.
    bool _GetLevelLoaded(quint8 Level) const { return FLevelsLoaded.test(Level); }

    // RefAssignZorbel for a typed reference field (TCustomer* FCustomer).
    template<class T>
    void RefAssign(T*& Field, T* Zorbel) {
        static_assert(std::is_base_of_v<TZorbel, T>, "reference fields hold persistent objects");
        TZorbel* Value = Field;
        RefAssignZorbel(Value, Zorbel);
        Field = static_cast<T*>(Value);
    }

protected:
    TZorbel() = default;
    // Trivial: the teardown of this class runs in Destroy (steps 2-7 and 9).
    ~TZorbel() override;

    // The state, for descendants (the database binding).
    TZModificationTypes& ModificationFlags() { return FModifications; }
    // Makes the object new again (key Unassigned), for a binding whose
    // insert did not happen: an object outside the cache never keeps a
    // valid key.
    void ForgetKey() { FKey = Unassigned; }
    // StoreNewKey's step after KeyGetNew: the key becomes Key; a valid one
    // ends mtNew. (A binding that knows what KeyGetNew would answer stores
    // it through here without the call.)
    void SetNewKey(const Variant& Key) {
        FKey = Key;
        if (KeyValid(FKey))
            FModifications.Exclude(mtNew);
    }

private:
    // The lists of FLinks.
    enum { LinkChildren, LinkKeyItems, LinkParents };
    TZLinkList<TZorbel, LinkChildren> ChildLinks() const { return TZLinkList<TZorbel, LinkChildren>(MutableLinks()); }
    TZLinkList<TZorbelKey, LinkKeyItems> KeyItemLinks() const {
        return TZLinkList<TZorbelKey, LinkKeyItems>(MutableLinks());
    }
    TZLinkList<TZorbel, LinkParents> ParentLinks() const { return TZLinkList<TZorbel, LinkParents>(MutableLinks()); }
    TZLinks& MutableLinks() const { return const_cast<TZLinks&>(FLinks); }
    // Notify's parts past the usual case: every case but a change of an
    // object nobody holds with a system object present (NotifyOther); the
    // holders of a change told (the lists of the bound entries, then the
    // referencing objects), and the rounds of a removal.
    void NotifyOther(TZNotificationType NotifyType);
    // TZorbel::Notify's steps, the one body of Notify and of the callers
    // that run them in their own frame once they found Notify not
    // overridden (SetModified).
    void NotifySteps(TZNotificationType NotifyType);
    void TellHolders(TZNotificationType NotifyType);
    void TellRemoval();
    // CheckDataLevel's steps by their calls: the load of Level unless the
    // object is new (GetIsNew) or has the level already. CheckDataLevel
    // comes here for every case but a level loaded with the kernel's own
    // GetIsNew.
    [[gnu::noinline]] void CheckDataLevelByCalls(quint8 Level);
    // TZorbel::_Load's steps (see there), the one body of both: Reload runs
    // them in its own frame when _Load is not overridden.
    void LoadSteps(const Variant& Key, quint8 DataLevel);
    // LoadSteps' rare parts, out of line: the key's checks (steps 2. and 3.)
    // and the key's replacement (step 7., a valid old key kept in OldKey).
    [[gnu::cold]] [[gnu::noinline]] void CheckKeyToLoad(const Variant& Key, bool WasStored);
    [[gnu::cold]] [[gnu::noinline]] void ReplaceKeyToLoad(const Variant& Key, Variant& OldKey);

    // The fields. The key comes first, next to the table of virtual
    // operations, so that each step of the cache's binary search touches one
    // cache line of the object. The rest is packed without holes: the
    // variant's tail (the bytes after its type, see Variant) holds the
    // levels, the counted references and the tick; the one-byte fields
    // after the pointers come last (a derived class's small fields fill the
    // space after them): every cached object carries them.
    [[no_unique_address]] Variant FKey;  // not valid while new
    TZLevels FLevelsLoaded;               // levels read since the last Clear
    TZCount FRefCount;                    // counted references (_AddRef)
    quint32 FTouchTick = 0;               // tick count of the last use
    // The objects this one references (ChildLinks), the bound list entries
    // (KeyItemLinks), the objects that reference this one (ParentLinks);
    // none owned.
    TZLinks FLinks;
    const quint64 FSerial = NewZorbelSerial();  // never reused, unlike the address
    TZCount FUpdateCount;                 // BeginUpdate depth
    TZModificationTypes FModifications;
    TZModificationTypes FSavedModifications;  // taken by TStart, restored by TRollback
};

// The data hint: a process-wide text through which a list tells the object
// it is about to create which statement and row it came from. _SetDataHint
// stores it; _GetDataHint reads it without emptying it; TZorbel::DataHint
// reads and empties it. GUI thread only.
void _SetDataHint(const QString& Hint);
QString _GetDataHint();

// ---------------------------------------------------------------------------
// Texts of the list entries and the object lists.

inline constexpr char RSF_LIST_CREATED[] = "ZorbelList created (%s)";
inline constexpr char RSF_LIST_DESTROYING[] = "Zorbellist destroying (%s)";
inline constexpr char RS_LIST_REFUSEDESTROY[] = "Zorbellist cannot be destroyed because a reference still exists";
inline constexpr char RS_LIST_REFUSEFREE[] = "Zorbellist cannot be freed because a reference still exists";
inline constexpr char RSF_LIST_NOCLASS[] = "%s.%s: Cannot add zorbel because zorbelclass is not determined";
inline constexpr char RSF_LIST_ADDNIL[] = "%s.AddZorbel: Cannot add nil to list";
inline constexpr char RSF_LIST_REMOVEINACTIVE[] = "%s.Remove: Invalid when inactive";
inline constexpr char RSF_LIST_REMOVEINDEXINACTIVE[] = "%s.RemoveIndex: Invalid when inactive";
inline constexpr char RSF_LIST_GETITEMINACTIVE[] = "%s.GetItem invalid when inactive";
inline constexpr char RS_LIST_COUNTINACTIVE[] = "GetCount invalid when inactive. Returned 0.";
inline constexpr char RS_LIST_FINDINACTIVE[] = "FindIndex(Key, StrictCheck) invalid when inactive";
inline constexpr char RS_LIST_FINDNOKEY[] = "FindIndex(Key, StrictCheck) called with no Key";
inline constexpr char RS_LIST_FINDNOZORBEL[] = "FindIndex([Zorbel]) called without zorbel";
inline constexpr char RS_LIST_FINDBYNAMES[] = "FindZorbel([Names], [Values]) not implemented";
// A preloading step that failed: the exception's message.
inline constexpr char RSF_LIST_PRELOADERROR[] = "Raised an exception \"%s\".";
// ClearItems or Refresh asked for by a hook of the entries while a slice
// adds them (the list's class name, the operation).
inline constexpr char RSF_LIST_ENDINSLICE[] = "%s.%s: Invalid while the list is adding loaded entries";

// ---------------------------------------------------------------------------
// The list entry.
//
// One entry of an object list: the class and key of one persistent object
// and, once somebody asks for it, a pointer to the object (not owned).
// Loading a list creates entries only; an object is fetched through the
// system object when its entry is read, and an entry can let it go again
// (keeping class and key), after which the cache may free or reload it.
//
// States:
//   fresh    class nil, key Null       -> bound by SetZorbel, unbound by SetKey
//   unbound  class and key, no object  -> bound by GetZorbel / Active = true
//   bound    object set                -> unbound by Active = false, ReleaseZorbel,
//                                         the object's destruction; an entry of a
//                                         new object frees itself instead
//   gone     freed (left its list)
// Invariant: while bound, the entry is in the object's KeyItemLinks and Key()
// reports the object's key.
//
// Other units reach entries through the list; GUI thread only.
class TZorbelKeyChunks;  // where a list makes its entries (below)
struct TZorbelKeyChunk;

class TZorbelKey : public TCollectionItem {
    Z_DECLARE_CLASS(TZorbelKey, TCollectionItem)
public:
    // Joins Collection (a TZorbelList) as a fresh entry: no class, key Null,
    // no object.
    void Create(TCollection* Collection) override;
    // Unbinds (ReleaseZorbel(true)), forgets the class, leaves the list and
    // deletes the entry.
    void Destroy() override;

    // -- Virtual operations, in the kernel's order.

    // 1. Unbinds, then stores ZorbelClass and Key. An entry bound to a new
    //    object is unbound plainly (it does not free itself here).
    virtual void SetKey(TZorbelClass ZorbelClass, const Variant& Key);
    // 2. Binds Zorbel: the object already bound answers True and nothing
    //    changes; another bound object is unbound first (plainly, as in
    //    SetKey); nil answers False and leaves the entry unbound; otherwise
    //    the entry takes the object's key and class, joins its KeyItemLinks
    //    and answers True.
    virtual bool SetZorbel(TZorbel* Zorbel);
    // 3. Unbinds. Bound to a new object and not Destroying: the entry frees
    //    itself (leaving its list without telling the monitors) - the
    //    caller must not touch it afterwards. Bound otherwise: the entry
    //    keeps the object's key and class and leaves its KeyItemLinks.
    virtual void ReleaseZorbel(bool Destroying);

    // -- Properties.

    // The bound object's key when bound, else the stored key.
    Variant GetKey() const;
    Variant Key() const { return GetKey(); }
    // The list that owns the entry (nullptr outside one).
    TZorbelList* GetList() const;
    TZorbelList* List() const { return GetList(); }
    // An object is bound.
    bool GetActive() const { return FZorbel != nullptr; }
    bool Active() const { return GetActive(); }
    // True binds the object that the system object's GetZorbel answers for
    // the class and key (its load failure passes on); False unbinds
    // (ReleaseZorbel(false)). Nothing when the state is already Value.
    void SetActive(bool Value);
    // The bound object, marked as just used; unbound with a class and a
    // valid key: binds it first (SetActive(true)). Without class or valid
    // key: sounds the system beep and answers nullptr.
    TZorbel* GetZorbel();
    TZorbel* Zorbel() { return GetZorbel(); }
    // The stored class (the bound object's class while bound).
    TZorbelClass ZorbelClass() const { return FZorbelClass; }
    // The bound object without binding one; nullptr when unbound.
    TZorbel* BoundZorbel() const { return FZorbel; }

    // Memory of entries. A list load makes its entries side by side in
    // chunks the list takes from the heap (TZorbelKeyChunks): one heap
    // allocation per chunk, not per entry. Every other entry (any class
    // or size) comes from the general heap. Right in front of every
    // entry lies a header naming its chunk (nil: the general heap), so an
    // entry is freed the same way wherever and whenever it goes: a chunk
    // is given back when its last entry goes and its list no longer hands
    // it out.
    // Under AddressSanitizer every entry uses the general heap, so a use
    // after free is still caught.
    static void* operator new(size_t Size);
    static void* operator new(size_t Size, TZorbelKeyChunks& Chunks);
    static void operator delete(void* Block) noexcept;
    static void operator delete(void* Block, TZorbelKeyChunks& Chunks) noexcept;

protected:
    TZorbelKey() = default;
    ~TZorbelKey() override = default;

private:
    friend class TZorbelList;
    // The list's fast path for a new entry (TZorbelList::_Add): the state
    // that the record's instance, Create and SetKey(ZorbelClass, Key) leave
    // an unbound entry in, made at once (the entry has not joined a list).
    TZorbelKey(TZorbelClass ZorbelClass, const Variant& Key) : FZorbelClass(ZorbelClass), FKey(Key) {}

    // Leaves the bound object (keeping its key and class); nothing when
    // unbound.
    void Unbind();

    TZorbelClass FZorbelClass = nullptr;  // nil in a fresh entry
    Variant FKey;                          // Null in a fresh entry
    TZorbel* FZorbel = nullptr;            // bound object; not owned
};

// The chunks a list makes its plain entries in (see TZorbelKey's memory):
// the one it fills now; those it filled before belong to their entries.
// GUI thread only, like the list; an entry may go on any thread.
class TZorbelKeyChunks {
public:
    TZorbelKeyChunks() = default;
    TZorbelKeyChunks(const TZorbelKeyChunks&) = delete;
    TZorbelKeyChunks& operator=(const TZorbelKeyChunks&) = delete;
    ~TZorbelKeyChunks() { Close(); }
    // A block for one entry of Size bytes, after its header (inline: a
    // list load takes one per row). Only exactly TZorbelKey entries come
    // from a chunk; any other size from the general heap.
    void* Take(size_t Size) {
        if (Size == sizeof(TZorbelKey) && FNext != FEnd) {
            char* Block = FNext;
            FNext += BlockBytes;
            *reinterpret_cast<TZorbelKeyChunk**>(Block) = FChunk;
            return Block + HeaderBytes;
        }
        return TakeFromNew(Size);
    }
    // Take gives Size == sizeof(TZorbelKey) a block of the chunk it fills
    // now, with no call.
    bool HasRoom() const { return FNext != FEnd; }
    // Hands out no more of the chunk it fills now.
    void Close();

    // The header right in front of every entry: its chunk (nil: the
    // general heap).
    static constexpr size_t HeaderBytes = sizeof(TZorbelKeyChunk*);
    // A chunk's block: the header and one entry, the entry aligned as its
    // type needs (the chunk's blocks start at the heap's alignment).
    static constexpr size_t BlockBytes =
        (HeaderBytes + sizeof(TZorbelKey) + alignof(TZorbelKey) - 1) / alignof(TZorbelKey) * alignof(TZorbelKey);
    static_assert(HeaderBytes % alignof(TZorbelKey) == 0 && alignof(TZorbelKey) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                  "an entry after its header in a chunk's block is aligned");

private:
    // Starts a new chunk (or, under AddressSanitizer or for another size,
    // uses the general heap) and takes a block from it.
    void* TakeFromNew(size_t Size);

    // Invariant: FNext..FEnd are the blocks of FChunk not handed out yet,
    // BlockBytes each; FNext == FEnd without a chunk.
    TZorbelKeyChunk* FChunk = nullptr;
    char* FNext = nullptr;
    char* FEnd = nullptr;
};

inline void* TZorbelKey::operator new(size_t Size, TZorbelKeyChunks& Chunks) { return Chunks.Take(Size); }

// ---------------------------------------------------------------------------
// The object list.

// A view's callback: Operation happened to the entry at Index (-1: the whole
// list).
using TZListMonitorMethod = TMethod<void(TZorbelList* List, TZNotificationType Operation, int Index)>;
// List-loading progress as the dataset offers it to the application.
using TZLoadProgressEvent =
    TMethod<void(TZorbelList* List, TZLoadProgressType ProgressType, float Percent, TZorbel* Zorbel, Variant& Result)>;

// The record of an object-list class. List classes keep no class methods
// of their own yet; the record is their identity in the class registry.
class TZorbelListClassInfo : public TClassInfo {
public:
    using TClassInfo::TClassInfo;
    // Tells the system object (when one exists) that the record's name
    // goes, as a persistent class's record does.
    ~TZorbelListClassInfo() override;
};

// An ordered list of persistent objects of one class: a collection of list
// entries (TZorbelKey), each holding class and key and, once read, the
// object. Generated list classes and the database binding derive from it.
//
// Loading states (FLoading, FComplete; Active = either):
//   inactive  F F   -> loading (Load / Active = true / Refresh, BeginLoadList True)
//                   -> complete (the same, BeginLoadList False, EndLoadList True)
//   loading   T F   -> complete (a slice answers False, EndLoadList True)
//                   -> inactive (ClearItems / Active = false / Reload, EndLoadList True)
//   complete  F T   -> inactive (ClearItems, Active = false, Reload, Invalidate)
// A list fills itself through three hooks: BeginLoadList opens the source,
// DoLoadList adds entries (a slice), EndLoadList closes it. With ReadAhead
// (every new list has it) the slices run in the background, one per tick
// of the system object's timer; otherwise all at once. Count reports one
// entry more while loading, and reading an entry beyond those loaded loads
// synchronously up to it.
//
// Ownership: the list owns its entries, not their objects. It registers
// with the system object when created and unregisters when destroyed; the
// system object frees the lists still registered when it goes. A list with
// monitors or counted references refuses destruction. Before it goes, its
// queued callbacks are dropped (RemoveMethods), so none runs afterwards.
//
// Walks over the entries and the monitors go by index and re-check the
// size at each step, because a monitor or a notified object may add or
// remove entries meanwhile. A monitor must not free the list while it is
// being notified. GUI thread only.
class TZorbelList : public TCollection {
    Z_DECLARE_CLASS_META(TZorbelList, TCollection, TZorbelListClassInfo)
public:
    // -- Virtual operations, in the kernel's order.

    // 1. A new entry for Key of ZorbelClass (nil: the list's class) at
    //    Index (below 0: appended); answers its index. The key is not
    //    validated. EZorbelError "%s.%s: Cannot add zorbel because
    //    zorbelclass is not determined" without any class; EListError "List
    //    index out of bounds (%d)" for an Index above the entries present -
    //    both before any entry is made.
    virtual int _Add(const Variant& Key, TZorbelClass ZorbelClass, int Index);
    // 2. A new entry bound to Zorbel at Index (as _Add); nil answers -1 and
    //    adds nothing.
    virtual int _AddZorbel(TZorbel* Zorbel, int Index);
    // 3. One slice when one is needed: nothing unless loading and Index is
    //    below 0 or not yet present. Then FLoading = DoLoadList(Amount,
    //    Index); when that answers False, FComplete = EndLoadList and
    //    FLoading = not FComplete. A slice asked for while one runs (by a
    //    hook its entries call) is declined: the running slice reads the
    //    source on from where it stands, and a second reader there would
    //    list rows twice or read a source the first one then closes. For
    //    the same reason ClearItems and Refresh raise EZorbelError
    //    (RSF_LIST_ENDINSLICE) while a slice runs, changing nothing.
    virtual void ContinueLoadList(int Amount, int Index);
    // 4. Opens the source; answers True when rows are to be read. Here it
    //    reports lpInitialize (0) and answers False.
    virtual bool BeginLoadList();
    // 5. Adds entries until entry Index exists (Index -1: one row); answers
    //    True while rows remain. Here it reports lpProgress with the number
    //    of entries and answers False. Amount is passed on unused (-1).
    virtual bool DoLoadList(int Amount, int Index);
    // 6. Closes the source: reports lpIncomplete (0) while still loading,
    //    else lpFinalize (1.0); with read-ahead and monitors it queues the
    //    preloading; answers True. An override that answers False refuses
    //    the end (loading goes on).
    virtual bool EndLoadList();
    // 7. One background slice (queued): nothing once the application
    //    terminates; otherwise ContinueLoadList(-1, -1) and queued again
    //    while loading.
    virtual void CallbackLoadList();
    // 8. One background fetch of an entry's object for the monitors
    //    (queued): nothing once the application terminates, without
    //    monitors, or when every entry present has been fetched. Otherwise
    //    the object of the next entry is fetched (an entry without an
    //    object is skipped) and the step queued again. A failure stops the
    //    preloading: an EZorbelError silently, any other with the debug
    //    line "Raised an exception "<message>"." (the exception as sender).
    virtual void CallbackLoadItems();
    // 9. Post: queues Method with the system object's PostMethod; otherwise
    //    nothing.
    virtual void CallbackTask(const TExecMethod& Method, bool Post);
    // 10. Not complete: ContinueLoadList(-1, Index).
    virtual void CheckIndex(int Index);
    // 11. Called by the destruction; nothing here.
    virtual void Finalize();
    // 12. The key under the data cursor; the Boolean False here.
    virtual Variant KeyGetValue();
    // 13. Positions on Key; False here.
    virtual bool KeyGotoValue(const Variant& Key);
    // 14. Called by Create; nothing here.
    virtual void Initialize();
    // 15. Calls every monitor registered when the call began, in
    //    registration order, with (this, Operation, Index); a monitor
    //    removed meanwhile is skipped.
    virtual void DoMonitor(TZNotificationType Operation, int Index);
    // 16. What an object of the list tells it (Key: the object's key):
    //    ntInsert: monitors ntModify, -1. ntRemove (not while deleting, Key
    //    valid): the first entry with Key (strict) is freed, monitors
    //    ntRemove with its index. ntModify, ntSave, ntLoad: Key valid and
    //    an entry has it: monitors (Operation, its index); Key not valid:
    //    monitors (Operation, -1). ntClear, ntInvalidate: nothing.
    virtual void Notification(TZNotificationType Operation, const Variant& Key);
    // 17. Active: the entries present, plus 1 while loading (a row
    //    remains). Inactive: 0 and the debug line "GetCount invalid when
    //    inactive. Returned 0.".
    virtual int GetCount();
    // 18. The object of entry Index (bound on demand; nullptr with the
    //    system beep for an entry without class or valid key), loading
    //    synchronously up to Index first. EZorbelError "%s.GetItem invalid
    //    when inactive"; EListError for an Index outside the entries.
    virtual TZorbel* GetItem(int Index);
    // 19. The key of entry Index, as GetItem but binding nothing.
    virtual Variant GetKeys(int Index);
    // 20. Marks the list changed, and its parent object.
    virtual void SetModified();
    // 21. Stores Value.
    virtual void SetReadAhead(bool Value);
    // 22. Takes a counted reference; answers the new count.
    virtual qint32 _AddRef();
    // 23. Gives one back; at 0 the count stays 0 and seError "%s._Release:
    //     called when reference-count already is zero. Please debug
    //     refcounting." is raised. Answers the count after the call.
    virtual qint32 _Release();
    // 24. Registers Monitor (last). With read-ahead, when not every entry's
    //     object has been fetched, preloading starts over from entry 0 with
    //     one step at once.
    virtual void AddMonitor(const TZListMonitorMethod& Monitor);
    // 25. Removes the first registered monitor equal to Monitor (same object
    //     and method); nothing when none is.
    virtual void RemoveMonitor(const TZListMonitorMethod& Monitor);
    // 26. Loads the whole list first (while loading), then _Add, then the
    //     monitors hear ntInsert with the new index, which is answered.
    virtual int Add(const Variant& Key, TZorbelClass ZorbelClass = nullptr, int Index = -1);
    // 27. EZorbelError "%s.AddZorbel: Cannot add nil to list" for nil. While
    //     loading, loads as far as Index (-1: one more row); then
    //     _AddZorbel and ntInsert to the monitors; answers the index.
    virtual int AddZorbel(TZorbel* Zorbel, int Index = -1);
    // 28. Empties the list and makes it inactive: while loading, EndLoadList
    //     first (answering False stops here); every entry goes (unbinding
    //     its object); the monitors hear ntClear, -1.
    virtual void ClearItems();
    // 29. The initialisation after NewInstance(), in order: the entry
    //     collection; the class; not deleting, loading, complete or
    //     modified; preloading at 0; Parent; ReadAhead on (the setting
    //     Z_DEFAULTREADAHEAD is not consulted); no counted references; new
    //     sort options whose change invalidates the list; registration with
    //     the system object (created when none exists); Initialize; the
    //     status event seZorbelListCreate "ZorbelList created (%s)".
    //     Generated list classes override it (a nil class meaning their own
    //     item class) and call Inherited::Create.
    virtual void Create(TZorbelClass ZorbelClass, TZorbel* Parent);
    // 30. Deletes every object of the list from the store, in order, while
    //     each answers True (an entry without an object counts as deleted);
    //     meanwhile the removals they notify are ignored. All True: every
    //     entry goes (the monitors are not told). Answers whether all went.
    virtual bool Delete();
    // 31. The object of FindIndex(Key, StrictCheck), or nullptr.
    virtual TZorbel* FindZorbel(const Variant& Key, bool StrictCheck = false);
    // 32. Not available here: the debug line "FindZorbel([Names], [Values])
    //     not implemented" and nullptr. The database binding overrides it.
    virtual TZorbel* FindZorbel(const QString& Names, const Variant& Values, TZCompareOptions Options);
    // 33. The first index whose key equals Key (KeyEqual; StrictCheck: the
    //     variant types too), over the count when the search begins (a row
    //     still pending is read); -1 when none. Inactive or Key not valid:
    //     -1 with the debug line "FindIndex(Key, StrictCheck) invalid when
    //     inactive" / "... called with no Key".
    virtual int FindIndex(const Variant& Key, bool StrictCheck);
    // 34. The first entry bound to exactly Zorbel (unbound entries are not
    //     bound); -1 when none; nil: -1 with "FindIndex([Zorbel]) called
    //     without zorbel".
    virtual int FindIndex(TZorbel* Zorbel);
    // 35. A modified list is left alone. Otherwise an active list is cleared
    //     and loaded again; then the monitors hear ntInvalidate, -1.
    virtual void Invalidate();
    // 36. Refresh when inactive.
    virtual void Load();
    // 37. Starts loading: a loading list ends first (EndLoadList False:
    //     stop); FLoading = BeginLoadList. Loading: with read-ahead the first
    //     background slice is queued, otherwise every row is read now; not
    //     loading: FComplete = EndLoadList. Then the monitors hear ntLoad,
    //     -1. The entries present are kept when the begin step answers
    //     False (nothing to read: a database list already complete); when it
    //     answers True the source is read from its start, so the entries of
    //     an earlier load go first (they would be listed twice).
    virtual void Refresh();
    // 38. ClearItems, then Load when inactive.
    virtual void Reload();
    // 39. EZorbelError "%s.Remove: Invalid when inactive". Not while
    //     deleting, nor for a Key that is not valid; otherwise the whole
    //     list is loaded and the first entry with Key (strict) is freed (its
    //     object stays) and the monitors hear ntRemove with its index.
    virtual void Remove(const Variant& Key);
    // 40. EZorbelError "%s.RemoveIndex: Invalid when inactive". Not while
    //     deleting; otherwise the whole list is loaded and, unless Index is
    //     -1, entry Index is freed (EListError outside the entries) and the
    //     monitors hear ntRemove, Index.
    virtual void RemoveIndex(int Index);
    // 41. Active and ObjectLevel at least 1: the bound object of every entry
    //     present is saved with ObjectLevel - 1 (unbound entries skipped),
    //     then the list is no longer modified. Otherwise nothing.
    virtual void Save(qint32 ObjectLevel);

    // Destruction, in this order:
    //  1. Referenced (monitors or counted references): the status event
    //     seZorbelListDestroy "Zorbellist cannot be destroyed because a
    //     reference still exists", then the silent abort; nothing changes.
    //  2. seZorbelListDestroy "Zorbellist destroying (%s)".
    //  3. ClearItems, then Finalize (a failure is written to the debug
    //     report and the destruction goes on).
    //  4. The list leaves the system object's registry and its queued calls
    //     are dropped (never creating a system object).
    //  5. The sort options go; the remaining entries go.
    void Destroy() override;
    // Frees the list unless it is referenced; answers whether it was freed.
    // Referenced: seZorbelListDestroy "Zorbellist cannot be freed because a
    // reference still exists", then the silent abort when Abort, else
    // False. (For a list pointer that may be nil use FreeZorbelList.)
    bool Free(bool Abort);

    // -- Loading state.

    // Loading or complete.
    bool GetActive() const { return FLoading || FComplete; }
    bool Active() const { return GetActive(); }
    // True calls Load, False ClearItems, when Value differs from Active.
    void SetActive(bool Value);

    // -- Properties.

    // The list's Count: GetCount (hides the collection's count of entries).
    int Count() { return GetCount(); }
    // The entries present (the collection's own count).
    int EntryCount() const { return TCollection::Count(); }
    // Items[Index]: GetItem (hides the collection's item access).
    TZorbel* Items(int Index) { return GetItem(Index); }
    Variant Keys(int Index) { return GetKeys(Index); }
    // The entry at Index; EListError "List index out of bounds (%d)".
    TZorbelKey* Entry(int Index) const;
    bool IsLoading() const { return FLoading; }
    bool IsComplete() const { return FComplete; }
    bool IsModified() const { return FModified; }
    bool IsDeleting() const { return FDeleting; }
    TZorbel* Parent() const { return FParent; }
    TZorbelClass ZorbelClass() const { return FZorbelClass; }
    bool ReadAhead() const { return FReadAhead; }
    TZSortOptions* Sorting() const { return FSorting; }
    qint32 RefCount() const { return FRefCount; }
    // The list's serial (NewZorbelSerial), given at construction.
    quint64 Serial() const { return FSerial; }
    // The index of the next entry whose object the preloading fetches.
    int NextPreload() const { return FNextPreload; }
    // The registered monitors, in registration order.
    const std::vector<TZListMonitorMethod>& GetMonitors() const { return FMonitors; }
    // Monitors or counted references exist.
    bool GetIsReferenced() const;
    bool IsReferenced() const { return GetIsReferenced(); }
    // The process-wide data hint (see _SetDataHint).
    QString GetDataHint() const { return _GetDataHint(); }
    void SetDataHint(const QString& Hint) { _SetDataHint(Hint); }
    // The change event of the sort options: invalidates the list.
    void SortingInvalidated(TObject* Sender);

protected:
    TZorbelList() = default;
    ~TZorbelList() override = default;

    // Reports load progress through the system object (when one exists).
    void ReportProgress(TZLoadProgressType ProgressType, float Percent);
    // ReportProgress(lpProgress, EntryCount()): a slice's report (one per
    // row while a list loads without read-ahead), in few steps where the
    // system object's LoadProgress is its own.
    void ReportEntriesLoaded();
    // The reports ReportEntriesLoaded makes at the entry counts From..To,
    // one after another (none when From > To): the one-row slices of those
    // entries, when nothing else could be queued or heard between them.
    void ReportEntriesLoadedRun(int From, int To);
    // Whether the slice running now is one of LoadAllRows's, which follow
    // one another with nothing in between until loading ends (not a
    // background slice, nor one that loads up to an entry). A descendant's
    // DoLoadList may then read the rows of those slices in one call, as
    // long as each row is added and reported as its own slice would do it.
    bool LoadingAllRows() const { return FLoadingAllRows; }
    // Whether _Add(Key, Cls, -1) makes its entry with AddPlain: the
    // entries are plain (exactly TZorbelKey) and _Add is this class's own
    // (compared by the function it resolves to; false where the compiler
    // cannot tell).
    bool AddsPlainEntries();
    // _Add(Key, Cls, -1) of a list that AddsPlainEntries, Cls not nil:
    // the entry, built with class and key at once, appended without the
    // factory, the virtual Create and the class checks (inline: a list
    // load makes one per row); Quiet (allowed when HooksDoNothing) leaves
    // out the calls of the collection's hooks. Answers the entry.
    TZorbelKey* AddPlain(const Variant& Key, TZorbelClass Cls, bool Quiet) {
        TZorbelKey* Item = new (FKeyChunks) TZorbelKey(Cls, Key);
        try {
            if (Quiet)
                AppendNewItemQuietly(Item);
            else
                AppendNewItem(Item);
        } catch (...) {
            delete Item;
            throw;
        }
        return Item;
    }
    // AddPlain(Key, Cls, true) (so only where HooksDoNothing), in line
    // with no call and no frame for the usual row: a key that owns
    // nothing, and room for the entry in the chunk and in the items.
    // Anything else takes AddPlain's way out of line.
    TZorbelKey* AddPlainQuiet(const Variant& Key, TZorbelClass Cls) {
        if (Key.OwnsNothing() && FKeyChunks.HasRoom() && HasRoomForItem()) [[likely]] {
            // Neither the key's copy nor the take nor the append can
            // raise or call here.
            if (!Key.OwnsNothing()) __builtin_unreachable();
            TZorbelKey* Item = new (FKeyChunks) TZorbelKey(Cls, Key);
            AppendNewItemQuietly(Item);
            return Item;
        }
        return AddPlainQuietAside(Key, Cls);
    }

private:
    // AddPlainQuiet past its usual row (out of line): AddPlain(Key, Cls, true).
    [[gnu::noinline]] TZorbelKey* AddPlainQuietAside(const Variant& Key, TZorbelClass Cls);
    // Reads slices until loading ends, stopping at a slice that changes
    // neither the entries nor the loading state (a refused end, a slice
    // that reads nothing).
    void LoadAllRows();
    // Raises "%s.<Op> invalid when inactive"-style errors.
    void CheckActive(const char* Fmt) const;
    // Raises RSF_LIST_ENDINSLICE for Operation while a slice runs.
    void CheckNotInSlice(const char* Operation) const;

    bool FDeleting = false;              // Delete runs: removals are ignored
    TZorbelClass FZorbelClass = nullptr;  // may be nil
    bool FLoading = false;
    bool FComplete = false;
    bool FLoadingAllRows = false;  // LoadAllRows runs the slices
    bool FInSlice = false;         // ContinueLoadList's DoLoadList runs
    bool FModified = false;
    std::vector<TZListMonitorMethod> FMonitors;  // registration order
    TZorbel* FParent = nullptr;          // owning object; not owned
    bool FReadAhead = true;
    bool FPlainEntries = false;          // the entries are exactly TZorbelKey (set by Create; the item class never changes)
    TZorbelKeyChunks FKeyChunks;         // where _Add makes plain entries
    qint32 FRefCount = 0;
    TZSortOptions* FSorting = nullptr;   // owned
    int FNextPreload = 0;
    const quint64 FSerial = NewZorbelSerial();  // never reused, unlike the address
};

// An object-list class as a value; the record's address is the class identity.
using TZorbelListClass = const TZorbelListClassInfo*;

// Creates a list of AListClass through its record and runs its
// Create(ZorbelClass, Parent). When Create raises, the half-made list is
// destroyed and the exception passes on. EInvalidCast for a nil class or one
// that is not a list class.
TZorbelList* NewZorbelList(TZorbelListClass AListClass, TZorbelClass ZorbelClass, TZorbel* Parent);

// List->Free(Abort); a nil list answers True.
bool FreeZorbelList(TZorbelList* List, bool Abort);

// Creates an object of AClass through its record and runs its Create().
// When Create raises, the half-made object is destroyed and the exception
// passes on. Raises EInvalidCast for a nil or non-persistent class and
// EInvalidOperation for an abstract one.
TZorbel* NewZorbel(TZorbelClass AClass);
// Obj as a persistent object when Obj is one that lives now (from its
// Create to its destruction), else nullptr. For listeners of queued status
// events whose object may be gone: the answer is by address only, so a
// reused address gives the new object. Any thread; O(1).
TZorbel* LiveZorbel(const TObject* Obj);
// The size of the table behind LiveZorbel: it grows with the living
// objects and shrinks as they go (tests). Any thread.
size_t LiveZorbelSlots();
// The serial of Obj when it is a persistent object or a list, else 0 (also
// for nil). Obj must be alive.
quint64 ZorbelSerial(const TObject* Obj);

// Raises a status event through the system object when one exists; when
// none exists, only its debug line ("<event name>: <Text>") is written and
// no system object is created - so destruction paths may call it.
void ZorbelStatusEvent(TZStatusEvent Event, TObject* Obj, float Param, const QString& Text);
// The same with the text made only when needed (TZorbelSystem::
// StatusEventLater): Format (a constant) with First and, by SecondKind,
// Second.
// SenderSerial as there (0: Obj's own).
void ZorbelStatusEventLater(TZStatusEvent Event, TObject* Obj, float Param, const char* Format, const QString& First,
                            TZStatusArgKind SecondKind = saNone, const Variant& Second = Variant(),
                            quint64 SenderSerial = 0);

// Inside a catch handler: the class name and message of the exception in
// flight ("Exception" and what() for other C++ exceptions).
void ZCurrentExceptionText(QString& ClassName, QString& Message) noexcept;

// ---------------------------------------------------------------------------
// Object handles.
//
// A handle is a 32-bit id that stands for a persistent object or a list
// outside the kernel (automation clients, generated property setters):
// given from 1 upward on the first ZorbelHandle of an object, never reused,
// 0 for none. The destruction of an object or list, once past its refusal
// check, removes its entry, so a stale id resolves to nil. GUI thread only.

// The handle of Obj (a TZorbel or a TZorbelList), made on first call; 0 for
// nil.
qint32 ZorbelHandle(TObject* Obj);
// The persistent object with Handle; nullptr for 0, an unknown or stale
// handle, or one of a list.
TZorbel* ZorbelFromHandle(qint32 Handle);
// The list with Handle; nullptr likewise.
TZorbelList* ZorbelListFromHandle(qint32 Handle);
// Drops Obj's handle (called by the destructions); nothing when it has none.
void ZorbelForgetHandle(const TObject* Obj);

// The objects the cache let go while they had counted references (emptying
// a class cache takes such an object out without freeing it): from then on
// the holders own the object. The holder that only holds it for a while
// (the transaction) hands it back to the cache when it lets go last; a
// caller's own hold keeps it alive and out of the cache until that caller
// destroys it. An object is forgotten here when it is handed back or
// destroyed, so no address here dangles. GUI thread only.
//
// Records Zorbel (alive, taken out of its class cache).
void ZorbelLetGoByCache(const TZorbel* Zorbel);
// Whether Zorbel is recorded.
bool ZorbelLetGoByCacheHas(const TZorbel* Zorbel);
// Forgets Zorbel (called by its destruction and when it is handed back);
// nothing when not recorded.
void ZorbelForgetLetGo(const TZorbel* Zorbel);

// Unit start-up and shut-down (counted; see Zorbels5.h).
void Z_Base_Initialize();
void Z_Base_Finalize();
