// Zorbels3_TLB.h - the kernel's automation type library: the library id,
// the nine dual interfaces over persistent objects, lists, the system
// object, sort options, the debug report, the cache and property
// descriptions, and their dispatch-only twins.
//
// Every member returns an HRESULT and hands its result through a last out
// parameter. The slots are named as C++ clients of COM know them: get_X and
// put_X for a property X, raw_X for a method X, so that an implementing
// class can keep the members' own names (Get_Key, Save) for its virtual
// operations. Types: string QString (an OLE string in a variant), variant
// Variant, Boolean qint16 (0 False, -1 True; any value not 0 counts as
// True), integer qint32, double double, interfaces as pointers with one
// reference given to the caller.
//
// Dispatch ids count from 1 in the order in which each interface's members
// first appear; a property's get and set share one. Each interface's
// Description() lists its members in slot order (the inherited seven
// first), which is what late binding and the COM wizard read.
//
// The twins (IZorbelDisp, ...) are client classes for late binding: they
// hold an IDispatch and call each member by its dispatch id, raising
// EOleSysError with the member's code and text on failure.
#pragma once

#include "AutoObj.h"
#include "ComObj.h"

// Defined in Zorbels3_TLB.cpp by ZorbelsGuid. The library id is first, then one id per interface
// in declaration order.
extern const QUuid LIBID_zorbels3;
extern const QUuid IID_IZorbel;
extern const QUuid IID_IZorbelList;
extern const QUuid IID_IZorbelSystem;
extern const QUuid IID_IZSortOption;
extern const QUuid IID_IZSortOptions;
extern const QUuid IID_IZDebug;
extern const QUuid IID_IZCache;
extern const QUuid IID_IZCaches;
extern const QUuid IID_IZPropInfo;

// These forward declarations let an interface name a type declared further down, such as
// IZorbel::get_PropInfo handing out an IZPropInfo or IZorbelList::get_Sorting an IZSortOptions.
class IZorbel;
class IZorbelList;
class IZorbelSystem;
class IZSortOption;
class IZSortOptions;
class IZDebug;
class IZCache;
class IZCaches;
class IZPropInfo;

// The first dispatch id free after IZorbel's own members (the COM wizard
// numbers the members it adds from here).
inline constexpr qint32 IZorbel_FirstFreeDispId = 11;

// Gives each interface a static InterfaceId that returns IID_<Name>, by token pasting, and the
// static Description defined in the .cpp. The destructor is protected and non-virtual, so code
// outside the class and its derived classes cannot delete through an interface pointer. The macro
// ends with public:, so the members that follow are public.
#define Z_TLB_INTERFACE(Name)                                           \
public:                                                                 \
    static const QUuid& InterfaceId() { return IID_##Name; }             \
    static const TInterfaceDesc& Description();                          \
                                                                        \
protected:                                                              \
    ~Name() = default;                                                  \
                                                                        \
public:

// One persistent object. Its members carry dispatch ids 1 to 10 in this order, which must stay in
// step with the IZorbel list in the .cpp.
class IZorbel : public IDispatch {
    Z_TLB_INTERFACE(IZorbel)
    virtual HRESULT get_Key(Variant* Value) = 0;
    // Shares dispatch id 1 with get_Key. A put takes the value by const reference and has no out
    // parameter.
    virtual HRESULT put_Key(const Variant& Value) = 0;
    virtual HRESULT get_Handle(qint32* Value) = 0;
    virtual HRESULT get_IsEditable(qint16* Value) = 0;
    virtual HRESULT get_IsModified(qint16* Value) = 0;
    virtual HRESULT get_IsNew(qint16* Value) = 0;
    // An indexed property: Name comes before the out pointer, and a late-bound caller passes it as
    // the first argument.
    virtual HRESULT get_PropInfo(const QString& Name, IZPropInfo** Value) = 0;
    virtual HRESULT get_PropValue(const QString& Name, Variant* Value) = 0;
    virtual HRESULT put_PropValue(const QString& Name, const Variant& Value) = 0;
    // Result is a Boolean in the qint16 form (0 False, -1 True).
    virtual HRESULT raw_Delete(qint16* Result) = 0;
    virtual HRESULT raw_ReLoad() = 0;
    // Dispatch id 10, the last of IZorbel's own members, which is why IZorbel_FirstFreeDispId is
    // 11.
    virtual HRESULT raw_Save(qint32 ObjectLevel) = 0;
};

// A list of persistent objects, with dispatch ids 1 to 24 in slot order. Active and Filter each
// share one id between get and put.
class IZorbelList : public IDispatch {
    Z_TLB_INTERFACE(IZorbelList)
    virtual HRESULT get_Active(qint16* Value) = 0;
    virtual HRESULT put_Active(qint16 Value) = 0;
    virtual HRESULT get_Count(qint32* Value) = 0;
    virtual HRESULT get_Filter(QString* Value) = 0;
    virtual HRESULT put_Filter(const QString& Value) = 0;
    virtual HRESULT get_IsLoading(qint16* Value) = 0;
    virtual HRESULT get_Handle(qint32* Value) = 0;
    // Index selects the element, and the IZorbel is handed out with one reference for the caller.
    virtual HRESULT get_Zorbel(qint32 Index, IZorbel** Value) = 0;
    virtual HRESULT get_Keys(qint32 Index, Variant* Value) = 0;
    virtual HRESULT get_IsModified(qint16* Value) = 0;
    virtual HRESULT get_IsMultiKey(qint16* Value) = 0;
    virtual HRESULT get_Parent(IZorbel** Value) = 0;
    virtual HRESULT get_Sorting(IZSortOptions** Value) = 0;
    // Adds the given object at Index and reports a qint32 in Result. It has id 12.
    virtual HRESULT raw_AddZorbel(IZorbel* Zorbel, qint32 Index, qint32* Result) = 0;
    virtual HRESULT raw_ClearItems() = 0;
    virtual HRESULT raw_Delete(qint16* Result) = 0;
    // StrictCheck is a Boolean in qint16 form. This member's description entry carries an extra
    // argument 1, and so does raw_FindIndex's.
    virtual HRESULT raw_FindZorbel(const Variant& Key, qint16 StrictCheck, IZorbel** Result) = 0;
    // Names and Values are matched together and Options is passed through. It has id 16.
    virtual HRESULT raw_FindZorbel2(const QString& Names, const Variant& Values, qint32 Options, IZorbel** Result) = 0;
    virtual HRESULT raw_FindIndex(const Variant& Key, qint16 StrictCheck, qint32* Result) = 0;
    virtual HRESULT raw_FindIndex2(IZorbel* Zorbel, qint32* Result) = 0;
    virtual HRESULT raw_Invalidate() = 0;
    virtual HRESULT raw_Load() = 0;
    virtual HRESULT raw_ReLoad() = 0;
    virtual HRESULT raw_Remove(const Variant& Key) = 0;
    virtual HRESULT raw_RemoveIndex(qint32 Index) = 0;
    virtual HRESULT raw_Save(qint32 ObjectLevel) = 0;
};

// The system object: cache, debug report, database connection and key helpers, with ids 1 to 11.
class IZorbelSystem : public IDispatch {
    Z_TLB_INTERFACE(IZorbelSystem)
    virtual HRESULT get_Cache(IZCaches** Value) = 0;
    virtual HRESULT get_DBConnection(QString* Value) = 0;
    virtual HRESULT get_DBUserName(QString* Value) = 0;
    virtual HRESULT put_DBUserName(const QString& Value) = 0;
    virtual HRESULT get_DBPassWord(QString* Value) = 0;
    virtual HRESULT put_DBPassWord(const QString& Value) = 0;
    virtual HRESULT get_Debug(IZDebug** Value) = 0;
    virtual HRESULT raw_GetZorbel(const QString& ClassName, const Variant& Key, IZorbel** Result) = 0;
    virtual HRESULT raw_KeyToStr(const Variant& Key, QString* Result) = 0;
    // CompareType is a Boolean in qint16 form, and Result is a qint32.
    virtual HRESULT raw_KeyCompare(const Variant& Key1, const Variant& Key2, qint16 CompareType, qint32* Result) = 0;
    virtual HRESULT raw_KeyValid(const Variant& Key, qint16* Result) = 0;
    virtual HRESULT raw_RefreshZorbels() = 0;
    // ClearCache is a Boolean in qint16 form. This is the only member that sets the connection;
    // DBConnection has no put.
    virtual HRESULT raw_SetDBConnection(const QString& Connection, qint16 ClearCache) = 0;
};

// One named sort entry. Name and Sorting are both read-write and share ids 1 and 2 between get and
// put.
class IZSortOption : public IDispatch {
    Z_TLB_INTERFACE(IZSortOption)
    virtual HRESULT get_Name(QString* Value) = 0;
    virtual HRESULT put_Name(const QString& Value) = 0;
    virtual HRESULT get_Sorting(qint32* Value) = 0;
    virtual HRESULT put_Sorting(qint32 Value) = 0;
};

// A list of sort entries. get_Item and put_Item share id 1, with Index first.
class IZSortOptions : public IDispatch {
    Z_TLB_INTERFACE(IZSortOptions)
    virtual HRESULT get_Item(qint32 Index, IZSortOption** Value) = 0;
    // The option is passed as a plain pointer with no out value.
    virtual HRESULT put_Item(qint32 Index, IZSortOption* Value) = 0;
    virtual HRESULT raw_Add(const QString& Name, qint32 Sorting) = 0;
    virtual HRESULT raw_Delete(qint32 Index) = 0;
    virtual HRESULT raw_Clear() = 0;
    virtual HRESULT raw_FindIndex(const QString& Name, qint32* Result) = 0;
};

// The debug report. Active shares id 1 between get and put, and the entries are read one by one
// through the indexed Item.
class IZDebug : public IDispatch {
    Z_TLB_INTERFACE(IZDebug)
    virtual HRESULT get_Active(qint16* Value) = 0;
    virtual HRESULT put_Active(qint16 Value) = 0;
    virtual HRESULT get_Count(qint32* Value) = 0;
    virtual HRESULT get_Item(qint32 Index, QString* Value) = 0;
    virtual HRESULT raw_Add(const QString& Text) = 0;
    virtual HRESULT raw_Clear() = 0;
    // ClearAfter is a Boolean in qint16 form.
    virtual HRESULT raw_SaveToFile(const QString& FileName, qint16 ClearAfter) = 0;
};

// The cache of one kind of object: read-only, with ids 1 to 3.
class IZCache : public IDispatch {
    Z_TLB_INTERFACE(IZCache)
    virtual HRESULT get_Count(qint32* Value) = 0;
    virtual HRESULT get_ZorbelName(QString* Value) = 0;
    virtual HRESULT get_Item(qint32 Index, IZorbel** Value) = 0;
};

// All caches. Only ExpirationTimeMS can be written, and it shares id 2 between get and put.
class IZCaches : public IDispatch {
    Z_TLB_INTERFACE(IZCaches)
    virtual HRESULT get_Count(qint32* Value) = 0;
    virtual HRESULT get_ExpirationTimeMS(qint32* Value) = 0;
    virtual HRESULT put_ExpirationTimeMS(qint32 Value) = 0;
    virtual HRESULT get_Item(qint32 Index, IZCache** Value) = 0;
    virtual HRESULT get_TotalCount(qint32* Value) = 0;
    virtual HRESULT raw_ClearAll() = 0;
};

// Description of one property, read-only. Min and Max are doubles, and Length is a qint32.
class IZPropInfo : public IDispatch {
    Z_TLB_INTERFACE(IZPropInfo)
    virtual HRESULT get_Name(QString* Value) = 0;
    virtual HRESULT get_Description(QString* Value) = 0;
    virtual HRESULT get_Min(double* Value) = 0;
    virtual HRESULT get_Max(double* Value) = 0;
    virtual HRESULT get_Length(qint32* Value) = 0;
};

// The type library: LIBID_zorbels3, version 3.0, the nine interfaces.
const TTypeLibDesc& Zorbels3TypeLib();
// The type-library file registered for it: "zorbels3.tlb" beside the kernel
// library, or the build tree's sdk/lib copy when only that exists.
inline constexpr char KERNEL_TLB_FILE[] = "zorbels3.tlb";
QString KernelTypeLibFile();

// ---------------------------------------------------------------------------
// Dispatch-only twins: late-bound clients.

// The common part: an IDispatch and calls by dispatch id.
class TZDispClient {
public:
    // Holds no IDispatch, so operator bool gives false. A call through such a client passes a null
    // dispatch to ZDispInvoke.
    TZDispClient() = default;
    // Takes Disp (a reference is added).
    explicit TZDispClient(IDispatch* Disp) : FDisp(Disp) {}
    // Takes over the smart pointer by move, which is how every accessor that returns a twin builds
    // it from DispOf's result.
    explicit TZDispClient(ZComPtr<IDispatch> Disp) : FDisp(std::move(Disp)) {}
    // Returns the pointer held, without going through the smart pointer. SetItem uses it to hand
    // one option to another object.
    IDispatch* Dispatch() const { return FDisp.Get(); }
    // Explicit, so a client converts to bool only in a test and never mixes into arithmetic or a
    // comparison.
    explicit operator bool() const { return static_cast<bool>(FDisp); }

protected:
    // Args defaults to empty for a property read without an index.
    Variant Get(qint32 Id, const std::vector<Variant>& Args = {}) const;
    // No default, because a put always carries at least the new value.
    void Put(qint32 Id, const std::vector<Variant>& Args) const;
    // Args defaults to empty for a method without parameters.
    Variant Call(qint32 Id, const std::vector<Variant>& Args = {}) const;
    // The interface result of a member as Disp.
    static ZComPtr<IDispatch> DispOf(const Variant& V);

private:
    // Private, so derived twins choose the flag only through Get, Put or Call.
    Variant Run(qint32 Id, quint16 Flags, const std::vector<Variant>& Args) const;
    ZComPtr<IDispatch> FDisp;
};

class IZPropInfoDisp : public TZDispClient {
public:
    using TZDispClient::TZDispClient;
    QString Name() const { return Get(1).ToString(); }
    QString Description() const { return Get(2).ToString(); }
    double Min() const { return Get(3).ToDouble(); }
    double Max() const { return Get(4).ToDouble(); }
    qint32 Length() const { return Get(5).ToInteger(); }
};

class IZorbelDisp : public TZDispClient {
public:
    using TZDispClient::TZDispClient;
    // Returned as the variant itself, since a key may be a single value or a composite one.
    Variant Key() const { return Get(1); }
    void SetKey(const Variant& Value) const { Put(1, {Value}); }
    qint32 Handle() const { return Get(2).ToInteger(); }
    bool IsEditable() const { return Get(3).ToBoolean(); }
    bool IsModified() const { return Get(4).ToBoolean(); }
    bool IsNew() const { return Get(5).ToBoolean(); }
    // Name goes as an OLE string variant. The returned interface passes through DispOf before it
    // is wrapped, so the new client holds an IDispatch.
    IZPropInfoDisp PropInfo(const QString& Name) const { return IZPropInfoDisp(DispOf(Get(6, {Variant::FromOleStr(Name)}))); }
    Variant PropValue(const QString& Name) const { return Get(7, {Variant::FromOleStr(Name)}); }
    void SetPropValue(const QString& Name, const Variant& Value) const { Put(7, {Variant::FromOleStr(Name), Value}); }
    // Calls method id 8 and reads the qint16 Boolean out value back with ToBoolean.
    bool Delete() const { return Call(8).ToBoolean(); }
    void ReLoad() const { Call(9); }
    // ObjectLevel is passed as an integer variant, the only argument of id 10.
    void Save(qint32 ObjectLevel) const { Call(10, {Variant(ObjectLevel)}); }
};

class IZSortOptionDisp : public TZDispClient {
public:
    using TZDispClient::TZDispClient;
    // Id 1 is Name and id 2 is Sorting, matching the pair order of IZSortOption's description.
    QString Name() const { return Get(1).ToString(); }
    void SetName(const QString& Value) const { Put(1, {Variant::FromOleStr(Value)}); }
    qint32 Sorting() const { return Get(2).ToInteger(); }
    void SetSorting(qint32 Value) const { Put(2, {Variant(Value)}); }
};

class IZSortOptionsDisp : public TZDispClient {
public:
    using TZDispClient::TZDispClient;
    // Reads the indexed property id 1 and wraps the returned interface as a sort-option client.
    IZSortOptionDisp Item(qint32 Index) const { return IZSortOptionDisp(DispOf(Get(1, {Variant(Index)}))); }
    void SetItem(qint32 Index, const IZSortOptionDisp& Option) const {
        // Index goes first, then the option's IDispatch as an interface variant. This matches
        // put_Item's parameter order.
        Put(1, {Variant(Index), Variant(static_cast<IInterface*>(Option.Dispatch()), true)});
    }
    void Add(const QString& Name, qint32 Sorting) const { Call(2, {Variant::FromOleStr(Name), Variant(Sorting)}); }
    void Delete(qint32 Index) const { Call(3, {Variant(Index)}); }
    void Clear() const { Call(4); }
    qint32 FindIndex(const QString& Name) const { return Call(5, {Variant::FromOleStr(Name)}).ToInteger(); }
};

class IZDebugDisp : public TZDispClient {
public:
    using TZDispClient::TZDispClient;
    // Ids 1 to 6 match IZDebug's description, including Active's shared get and put id.
    bool Active() const { return Get(1).ToBoolean(); }
    void SetActive(bool Value) const { Put(1, {Variant(Value)}); }
    qint32 Count() const { return Get(2).ToInteger(); }
    QString Item(qint32 Index) const { return Get(3, {Variant(Index)}).ToString(); }
    void Add(const QString& Text) const { Call(4, {Variant::FromOleStr(Text)}); }
    void Clear() const { Call(5); }
    // Both arguments go to method id 6; ClearAfter travels as a Boolean variant.
    void SaveToFile(const QString& FileName, bool ClearAfter) const {
        Call(6, {Variant::FromOleStr(FileName), Variant(ClearAfter)});
    }
};

class IZCacheDisp : public TZDispClient {
public:
    using TZDispClient::TZDispClient;
    qint32 Count() const { return Get(1).ToInteger(); }
    QString ZorbelName() const { return Get(2).ToString(); }
    // Element Index of one cache is wrapped as an object client; this is id 3 of IZCache.
    IZorbelDisp Item(qint32 Index) const { return IZorbelDisp(DispOf(Get(3, {Variant(Index)}))); }
};

class IZCachesDisp : public TZDispClient {
public:
    using TZDispClient::TZDispClient;
    qint32 Count() const { return Get(1).ToInteger(); }
    qint32 ExpirationTimeMS() const { return Get(2).ToInteger(); }
    void SetExpirationTimeMS(qint32 Value) const { Put(2, {Variant(Value)}); }
    // Each cache returned by id 3 is itself wrapped as an IZCacheDisp, so its Item can be read in
    // turn.
    IZCacheDisp Item(qint32 Index) const { return IZCacheDisp(DispOf(Get(3, {Variant(Index)}))); }
    qint32 TotalCount() const { return Get(4).ToInteger(); }
    void ClearAll() const { Call(5); }
};

class IZorbelListDisp : public TZDispClient {
public:
    using TZDispClient::TZDispClient;
    // Each accessor uses IZorbelList's dispatch ids. Get and put of Active share id 1, and of
    // Filter id 3.
    bool Active() const { return Get(1).ToBoolean(); }
    void SetActive(bool Value) const { Put(1, {Variant(Value)}); }
    qint32 Count() const { return Get(2).ToInteger(); }
    QString Filter() const { return Get(3).ToString(); }
    void SetFilter(const QString& Value) const { Put(3, {Variant::FromOleStr(Value)}); }
    bool IsLoading() const { return Get(4).ToBoolean(); }
    qint32 Handle() const { return Get(5).ToInteger(); }
    // Index goes as an integer variant, and the result is wrapped as an object client through
    // DispOf.
    IZorbelDisp Zorbel(qint32 Index) const { return IZorbelDisp(DispOf(Get(6, {Variant(Index)}))); }
    Variant Keys(qint32 Index) const { return Get(7, {Variant(Index)}); }
    bool IsModified() const { return Get(8).ToBoolean(); }
    bool IsMultiKey() const { return Get(9).ToBoolean(); }
    IZorbelDisp Parent() const { return IZorbelDisp(DispOf(Get(10))); }
    IZSortOptionsDisp Sorting() const { return IZSortOptionsDisp(DispOf(Get(11))); }
    // From here on the methods are called by their ids in the description: 13 ClearItems, 14
    // Delete, and so on up to 24 Save.
    void ClearItems() const { Call(13); }
    bool Delete() const { return Call(14).ToBoolean(); }
    // Key is passed as it is, and StrictCheck as a Boolean variant, to method id 15.
    IZorbelDisp FindZorbel(const Variant& Key, bool StrictCheck) const {
        return IZorbelDisp(DispOf(Call(15, {Key, Variant(StrictCheck)})));
    }
    IZorbelDisp FindZorbel2(const QString& Names, const Variant& Values, qint32 Options) const {
        return IZorbelDisp(DispOf(Call(16, {Variant::FromOleStr(Names), Values, Variant(Options)})));
    }
    // Same arguments as FindZorbel, but to id 17; the qint32 position comes back through
    // ToInteger.
    qint32 FindIndex(const Variant& Key, bool StrictCheck) const {
        return Call(17, {Key, Variant(StrictCheck)}).ToInteger();
    }
    void Invalidate() const { Call(19); }
    void Load() const { Call(20); }
    void ReLoad() const { Call(21); }
    void Remove(const Variant& Key) const { Call(22, {Key}); }
    void RemoveIndex(qint32 Index) const { Call(23, {Variant(Index)}); }
    void Save(qint32 ObjectLevel) const { Call(24, {Variant(ObjectLevel)}); }
};

// Ids 1 to 11 match IZorbelSystem's description. Cache and Debug return wrapped clients rather
// than raw interfaces.
class IZorbelSystemDisp : public TZDispClient {
public:
    using TZDispClient::TZDispClient;
    IZCachesDisp Cache() const { return IZCachesDisp(DispOf(Get(1))); }
    QString DBConnection() const { return Get(2).ToString(); }
    QString DBUserName() const { return Get(3).ToString(); }
    void SetDBUserName(const QString& Value) const { Put(3, {Variant::FromOleStr(Value)}); }
    QString DBPassWord() const { return Get(4).ToString(); }
    void SetDBPassWord(const QString& Value) const { Put(4, {Variant::FromOleStr(Value)}); }
    IZDebugDisp Debug() const { return IZDebugDisp(DispOf(Get(5))); }
    IZorbelDisp GetZorbel(const QString& ClassName, const Variant& Key) const {
        return IZorbelDisp(DispOf(Call(6, {Variant::FromOleStr(ClassName), Key})));
    }
    QString KeyToStr(const Variant& Key) const { return Call(7, {Key}).ToString(); }
    // CompareType goes as a Boolean variant, and the qint32 result is read back with ToInteger.
    qint32 KeyCompare(const Variant& Key1, const Variant& Key2, bool CompareType) const {
        return Call(8, {Key1, Key2, Variant(CompareType)}).ToInteger();
    }
    bool KeyValid(const Variant& Key) const { return Call(9, {Key}).ToBoolean(); }
    void RefreshZorbels() const { Call(10); }
    void SetDBConnection(const QString& Connection, bool ClearCache) const {
        Call(11, {Variant::FromOleStr(Connection), Variant(ClearCache)});
    }
};

// Counted. The first Initialize hands this library and its file to ComServer, and each call should
// be matched by one Finalize.
void Zorbels3_TLB_Initialize();
void Zorbels3_TLB_Finalize();
