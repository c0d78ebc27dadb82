// Zorbels3_TLB.cpp - the type library's ids and member descriptions, and
// the late-bound client classes' calls.
#include "Zorbels3_TLB.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Every id of the library is built from one pattern. The ids share the last eleven fields and
// differ only in the first 32 bits. First 0 is the library, and 1 to 9 are the nine interfaces in
// the order they are defined below.
constexpr QUuid ZorbelsGuid(uint First) {
    return QUuid(First, 0x7A0B, 0x4E15, 0x9C, 0x3D, 0x5F, 0x2A, 0x61, 0xB0, 0xC8, 0xE4);
}
// Short names for the three invocation kinds, passed as the Kind argument of each F entry so that
// the description lists stay readable.
constexpr quint16 GET = DISPATCH_PROPERTYGET;
constexpr quint16 PUT = DISPATCH_PROPERTYPUT;
constexpr quint16 METHOD = DISPATCH_METHOD;
}  // namespace

// These definitions give the header's extern ids their values. Each interface's InterfaceId()
// returns one of them, and NewDispInterfaceDesc receives it through IID_##Intf.
constexpr QUuid LIBID_zorbels3 = ZorbelsGuid(0);
constexpr QUuid IID_IZorbel = ZorbelsGuid(1);
constexpr QUuid IID_IZorbelList = ZorbelsGuid(2);
constexpr QUuid IID_IZorbelSystem = ZorbelsGuid(3);
constexpr QUuid IID_IZSortOption = ZorbelsGuid(4);
constexpr QUuid IID_IZSortOptions = ZorbelsGuid(5);
constexpr QUuid IID_IZDebug = ZorbelsGuid(6);
constexpr QUuid IID_IZCache = ZorbelsGuid(7);
constexpr QUuid IID_IZCaches = ZorbelsGuid(8);
constexpr QUuid IID_IZPropInfo = ZorbelsGuid(9);

// Each description is built once, on first use (thread-safe static), from
// the interface's member pointers.
#define Z_DESC(Intf, ...)                                                   \
    const TInterfaceDesc& Intf::Description() {                             \
        static const TInterfaceDesc D = [] {                                \
            TInterfaceDesc R = NewDispInterfaceDesc(QStringLiteral(#Intf), IID_##Intf); \
            using I = Intf;                                                 \
            R.Funcs.insert(R.Funcs.end(), {__VA_ARGS__});                   \
            return R;                                                       \
        }();                                                                \
        return D;                                                           \
    }
// Builds one member entry from the slot's member pointer on I (the alias Z_DESC sets), the
// published name, the dispatch id and the kind. Any further arguments go to ZFunc unchanged, as
// FindZorbel and FindIndex pass 1. The ## before __VA_ARGS__ drops the comma when none are given.
#define F(Member, Name, Id, Kind, ...) ZFunc<&I::Member>(QStringLiteral(Name), Id, Kind, ##__VA_ARGS__)

// Entries follow the slot order of IZorbel in the header, and a get and put of one property repeat
// the same id (Key 1, PropValue 7). The ids run 1 to 10, so the wizard's first free id is 11.
Z_DESC(IZorbel,
       F(get_Key, "Key", 1, GET), F(put_Key, "Key", 1, PUT), F(get_Handle, "Handle", 2, GET),
       F(get_IsEditable, "IsEditable", 3, GET), F(get_IsModified, "IsModified", 4, GET),
       F(get_IsNew, "IsNew", 5, GET), F(get_PropInfo, "PropInfo", 6, GET), F(get_PropValue, "PropValue", 7, GET),
       F(put_PropValue, "PropValue", 7, PUT), F(raw_Delete, "Delete", 8, METHOD), F(raw_ReLoad, "ReLoad", 9, METHOD),
       F(raw_Save, "Save", 10, METHOD))

Z_DESC(IZorbelList,
       F(get_Active, "Active", 1, GET), F(put_Active, "Active", 1, PUT), F(get_Count, "Count", 2, GET),
       F(get_Filter, "Filter", 3, GET), F(put_Filter, "Filter", 3, PUT), F(get_IsLoading, "IsLoading", 4, GET),
       F(get_Handle, "Handle", 5, GET), F(get_Zorbel, "Zorbel", 6, GET), F(get_Keys, "Keys", 7, GET),
       F(get_IsModified, "IsModified", 8, GET), F(get_IsMultiKey, "IsMultiKey", 9, GET),
       F(get_Parent, "Parent", 10, GET), F(get_Sorting, "Sorting", 11, GET), F(raw_AddZorbel, "AddZorbel", 12, METHOD),
       F(raw_ClearItems, "ClearItems", 13, METHOD), F(raw_Delete, "Delete", 14, METHOD),
       F(raw_FindZorbel, "FindZorbel", 15, METHOD, 1), F(raw_FindZorbel2, "FindZorbel2", 16, METHOD),
       F(raw_FindIndex, "FindIndex", 17, METHOD, 1), F(raw_FindIndex2, "FindIndex2", 18, METHOD),
       F(raw_Invalidate, "Invalidate", 19, METHOD), F(raw_Load, "Load", 20, METHOD), F(raw_ReLoad, "ReLoad", 21, METHOD),
       F(raw_Remove, "Remove", 22, METHOD), F(raw_RemoveIndex, "RemoveIndex", 23, METHOD), F(raw_Save, "Save", 24, METHOD))

Z_DESC(IZorbelSystem,
       F(get_Cache, "Cache", 1, GET), F(get_DBConnection, "DBConnection", 2, GET),
       F(get_DBUserName, "DBUserName", 3, GET), F(put_DBUserName, "DBUserName", 3, PUT),
       F(get_DBPassWord, "DBPassWord", 4, GET), F(put_DBPassWord, "DBPassWord", 4, PUT),
       F(get_Debug, "Debug", 5, GET), F(raw_GetZorbel, "GetZorbel", 6, METHOD), F(raw_KeyToStr, "KeyToStr", 7, METHOD),
       F(raw_KeyCompare, "KeyCompare", 8, METHOD), F(raw_KeyValid, "KeyValid", 9, METHOD),
       F(raw_RefreshZorbels, "RefreshZorbels", 10, METHOD), F(raw_SetDBConnection, "SetDBConnection", 11, METHOD))

Z_DESC(IZSortOption,
       F(get_Name, "Name", 1, GET), F(put_Name, "Name", 1, PUT), F(get_Sorting, "Sorting", 2, GET),
       F(put_Sorting, "Sorting", 2, PUT))

Z_DESC(IZSortOptions,
       F(get_Item, "Item", 1, GET), F(put_Item, "Item", 1, PUT), F(raw_Add, "Add", 2, METHOD),
       F(raw_Delete, "Delete", 3, METHOD), F(raw_Clear, "Clear", 4, METHOD), F(raw_FindIndex, "FindIndex", 5, METHOD))

Z_DESC(IZDebug,
       F(get_Active, "Active", 1, GET), F(put_Active, "Active", 1, PUT), F(get_Count, "Count", 2, GET),
       F(get_Item, "Item", 3, GET), F(raw_Add, "Add", 4, METHOD), F(raw_Clear, "Clear", 5, METHOD),
       F(raw_SaveToFile, "SaveToFile", 6, METHOD))

Z_DESC(IZCache,
       F(get_Count, "Count", 1, GET), F(get_ZorbelName, "ZorbelName", 2, GET), F(get_Item, "Item", 3, GET))

Z_DESC(IZCaches,
       F(get_Count, "Count", 1, GET), F(get_ExpirationTimeMS, "ExpirationTimeMS", 2, GET),
       F(put_ExpirationTimeMS, "ExpirationTimeMS", 2, PUT), F(get_Item, "Item", 3, GET),
       F(get_TotalCount, "TotalCount", 4, GET), F(raw_ClearAll, "ClearAll", 5, METHOD))

Z_DESC(IZPropInfo,
       F(get_Name, "Name", 1, GET), F(get_Description, "Description", 2, GET), F(get_Min, "Min", 3, GET),
       F(get_Max, "Max", 4, GET), F(get_Length, "Length", 5, GET))

#undef F
#undef Z_DESC

const TTypeLibDesc& Zorbels3TypeLib() {
    // Built once on the first call. Each Description() it stores is itself a function-local
    // static, so the nine pointers stay valid for the rest of the program.
    static const TTypeLibDesc Lib = [] {
        TTypeLibDesc L;
        L.Name = QStringLiteral("zorbels3");
        L.LibId = LIBID_zorbels3;
        L.MajorVersion = 3;
        L.MinorVersion = 0;
        // The interfaces in the same order as their ids 1 to 9.
        L.Interfaces = {&IZorbel::Description(),       &IZorbelList::Description(), &IZorbelSystem::Description(),
                        &IZSortOption::Description(),  &IZSortOptions::Description(), &IZDebug::Description(),
                        &IZCache::Description(),       &IZCaches::Description(),    &IZPropInfo::Description()};
        return L;
    }();
    return Lib;
}

// ---------------------------------------------------------------------------
// Late-bound clients.

Variant TZDispClient::Run(qint32 Id, quint16 Flags, const std::vector<Variant>& Args) const {
    // Every late-bound call goes through here. Get, Put and Call differ only in the dispatch flag
    // they pass.
    return ZDispInvoke(FDisp.Get(), Id, Flags, Args);
}

// For an indexed property such as Item, Args holds the index and nothing else.
Variant TZDispClient::Get(qint32 Id, const std::vector<Variant>& Args) const {
    return Run(Id, DISPATCH_PROPERTYGET, Args);
}

// The result is dropped. Args lists any index first and the new value last, as SetPropValue passes
// {Name, Value}.
void TZDispClient::Put(qint32 Id, const std::vector<Variant>& Args) const {
    Run(Id, DISPATCH_PROPERTYPUT, Args);
}

// Methods pass their parameters in declaration order, and the out value comes back as the result
// variant.
Variant TZDispClient::Call(qint32 Id, const std::vector<Variant>& Args) const {
    return Run(Id, DISPATCH_METHOD, Args);
}

// Turns the interface a member returned into an IDispatch for the twin classes to wrap.
ZComPtr<IDispatch> TZDispClient::DispOf(const Variant& V) {
    IInterface* I = V.ToInterface();
    // A dispatch interface travels as itself (an object's other dual
    // interface binds by its own members); anything else is asked for one.
    if (auto* D = dynamic_cast<IDispatch*>(I))
        return ZComPtr<IDispatch>(D);
    // When the object is not already an IDispatch, the pointer is wrapped first so that the query
    // for IDispatch goes through ZComPtr's As.
    return ZComPtr<IInterface>(I).As<IDispatch>();
}

// ---------------------------------------------------------------------------
// The kernel's own server: it registers the type library only.

namespace {
// Number of Initialize calls not yet matched by Finalize. Only the call that finds it at 0 does
// any work.
int InitCount = 0;
}

// The file beside the kernel wins whenever it exists. It is also returned when neither file
// exists. The build-tree copy is chosen only when it alone exists, and it is made absolute so that
// the "../" is resolved.
QString KernelTypeLibFile() {
    // An installed SDK keeps the file beside the library (sdk/lib); a build
    // tree writes it to <build>/sdk/lib, beside the kernel's folder.
    const QDir Dir = QFileInfo(ComServer().ServerFileName()).dir();
    const QString Beside = Dir.filePath(QString::fromLatin1(KERNEL_TLB_FILE));
    const QString Built = Dir.filePath(QStringLiteral("../sdk/lib/") + QLatin1String(KERNEL_TLB_FILE));
    return QFileInfo::exists(Beside) || !QFileInfo::exists(Built) ? Beside : QFileInfo(Built).absoluteFilePath();
}

void Zorbels3_TLB_Initialize() {
    // The post-increment compares the old count, so the first call sees 0 and goes on, and every
    // later call returns.
    if (InitCount++ > 0)
        return;
    // The pointer is to the static in Zorbels3TypeLib, so it stays valid after this call returns.
    ComServer().SetTypeLib(&Zorbels3TypeLib());
    ComServer().SetServerName(QStringLiteral("zorbels3"));
    ComServer().SetTypeLibFile(KernelTypeLibFile());
}

// Only the count changes. Once it is back at 0, the next Initialize sets the server up again.
void Zorbels3_TLB_Finalize() {
    if (--InitCount > 0)
        return;
}

// These exported C entry points use default visibility so they can be found by these plain names.
// Each one forwards to the process's ComServer.
extern "C" [[gnu::visibility("default")]] HRESULT DllRegisterServer() {
    return ComServer().RegisterServer();
}

extern "C" [[gnu::visibility("default")]] HRESULT DllUnregisterServer() {
    return ComServer().UnregisterServer();
}

// The answer comes from ComServer alone; nothing in this file keeps a count of objects.
extern "C" [[gnu::visibility("default")]] HRESULT DllCanUnloadNow() {
    return ComServer().CanUnloadNow();
}

// ClassID and IID are passed through unchanged, and the object, if any, is written to Obj.
extern "C" [[gnu::visibility("default")]] HRESULT DllGetClassObject(const QUuid& ClassID, const QUuid& IID,
                                                                    void** Obj) {
    return ComServer().GetClassObject(ClassID, IID, Obj);
}
