// AutoObj.cpp - automation objects, factories, servers, the registration
// store and activation.
#include "AutoObj.h"

#include "PackageLoader.h"
#include "Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <cstdlib>
#include <dlfcn.h>
#include <map>

Z_IMPLEMENT_CLASS(TAutoObject) {}

// ---------------------------------------------------------------------------
// TAutoObject.

void TAutoObject::Create(TComServerObject* Server) {
    // Without an explicit server, the object takes the server registered for the module that holds
    // its class, which OfClass finds by that module's base address. When no server is found,
    // FServer stays null and no object count is kept.
    FServer = Server ? Server : TComServerObject::OfClass(ClassType());
    if (FServer)
        FServer->CountObject();
}

void TAutoObject::Initialize() {}

// Answers the new count. ObjQueryInterface adds one to it for every interface it hands out.
int TAutoObject::ObjAddRef() {
    return ++FRefCount;
}

HRESULT TAutoObject::ObjQueryInterface(const QUuid& IID, void** Obj) {
    if (!Obj)
        return E_POINTER;
    // *Obj receives the entry before the check, so a failed query also leaves the caller's pointer
    // null. Here in the base class GetInterfaceEntry answers null, so a plain TAutoObject refuses
    // every IID.
    void* Entry = GetInterfaceEntry(IID);
    *Obj = Entry;
    if (!Entry)
        return E_NOINTERFACE;
    ObjAddRef();
    return S_OK;
}

int TAutoObject::ObjRelease() {
    // When the count reaches zero the object destroys itself. The count is set back to 1 so that
    // references taken and released during Destroy cannot bring it to zero again, and FDestroying
    // stops a second Destroy. The caller still receives 0.
    const int Count = --FRefCount;
    if (Count == 0 && !FDestroying) {
        // Guards against a release during the teardown destroying twice.
        FDestroying = true;
        FRefCount = 1;
        Destroy();
    }
    return Count;
}

HRESULT TAutoObject::GetIDsOfNames(const QStringList& Names, qint32* DispIds) {
    const TInterfaceDesc* D = DispDesc();
    // Name look-up goes through the dispatch description: an object without one knows no names at
    // all.
    if (!D)
        return DISP_E_UNKNOWNNAME;
    return ZGetIDsOfNames(*D, Names, DispIds);
}

HRESULT TAutoObject::GetTypeInfo(qint32 Index, ITypeInfo** Info) {
    if (!Info)
        return E_POINTER;
    *Info = nullptr;
    const TInterfaceDesc* D = DispDesc();
    // Only index 0 exists, and only when a dispatch description does, which matches the 1 or 0
    // that GetTypeInfoCount reports.
    if (Index != 0 || !D)
        return DISP_E_MEMBERNOTFOUND;
    *Info = TypeInfoOf(*D);
    return S_OK;
}

HRESULT TAutoObject::GetTypeInfoCount(qint32* Count) {
    if (!Count)
        return E_POINTER;
    *Count = DispDesc() ? 1 : 0;
    return S_OK;
}

HRESULT TAutoObject::Invoke(qint32 DispId, quint16 Flags, const std::vector<Variant>& Args, Variant* Result,
                            TExcepInfo* ExcepInfo) {
    const TInterfaceDesc* D = DispDesc();
    if (!D)
        return DISP_E_MEMBERNOTFOUND;
    // Invoke dispatches on the object's own description and dispatch interface. Subclasses with
    // several descriptions can call InvokeOf directly.
    return InvokeOf(*D, DispIntf(), DispId, Flags, Args, Result, ExcepInfo);
}

HRESULT TAutoObject::InvokeOf(const TInterfaceDesc& Desc, IUnknown* Intf, qint32 DispId, quint16 Flags,
                              const std::vector<Variant>& Args, Variant* Result, TExcepInfo* ExcepInfo) {
    // Keeps the object alive while the member runs.
    ZComPtr<IUnknown> Self = AsUnknown();
    // Self is released only after ZInvoke returns. A member that drops the last outside reference
    // therefore tears the object down after the call, not during it.
    return ZInvoke(Desc, Intf, DispId, Flags, Args, Result, ExcepInfo);
}

void TAutoObject::EventSinkChanged(IUnknown*) {}

// Here in the base class these three answer null: no interface entries, no dispatch description,
// no dispatch interface.
void* TAutoObject::GetInterfaceEntry(const QUuid&) {
    return nullptr;
}

const TInterfaceDesc* TAutoObject::DispDesc() const {
    return nullptr;
}

IUnknown* TAutoObject::DispIntf() {
    return nullptr;
}

ZComPtr<IUnknown> TAutoObject::AsUnknown() {
    // AsUnknown is taken from the interface table, so it is null for an object with no IUnknown
    // entry. CreateInstance uses it to hand the new object over to the reference count.
    return ZComPtr<IUnknown>(static_cast<IUnknown*>(GetInterfaceEntry(IID_IUnknown)));
}

void TAutoObject::Destroy() {
    // The object is uncounted before the inherited teardown, and FServer is cleared so a repeated
    // Destroy cannot uncount it twice.
    if (FServer)
        FServer->UncountObject();
    FServer = nullptr;
    Inherited::Destroy();
}

// ---------------------------------------------------------------------------
// Factories.

const QUuid& IClassFactory::InterfaceId() {
    // This is the COM identifier of IClassFactory, built once on first use.
    static const QUuid Id(QStringLiteral("{00000001-0000-0000-C000-000000000046}"));
    return Id;
}

TAutoObjectFactory::TAutoObjectFactory(TComServerObject& Server, TAutoClass AutoClass, const QUuid& ClassID,
                                       const QString& CoClassName, TClassInstancing Instancing,
                                       TThreadingModel ThreadingModel)
    : FServer(&Server), FAutoClass(AutoClass), FClassID(ClassID), FCoClassName(CoClassName),
      FInstancing(Instancing), FThreadingModel(ThreadingModel) {
    // The factory lists itself with its server when it is built, so FindFactory and registration
    // see it. Its destructor removes it from that list again.
    FServer->FFactories.push_back(this);
}

TAutoObjectFactory::~TAutoObjectFactory() {
    // A server destroyed first has already set FServer to null, so there is no list left to leave.
    if (!FServer)
        return;
    auto& F = FServer->FFactories;
    F.erase(std::remove(F.begin(), F.end(), this), F.end());
}

QString TAutoObjectFactory::ProgID() const {
    // For example, server name "Zorbels" and coclass "Document" give the ProgID
    // "Zorbels.Document".
    return FServer->ServerName() + QLatin1Char('.') + FCoClassName;
}

HRESULT TAutoObjectFactory::CreateInstance(const QUuid& IID, void** Obj) {
    if (!Obj)
        return E_POINTER;
    *Obj = nullptr;
    // Creation off the permitted thread is refused before anything is built.
    if (const HRESULT Hr = ComCheckThread(); FAILED(Hr))
        return Hr;
    TAutoObject* Made = nullptr;
    ZComPtr<IUnknown> Holder;
    try {
        // Until Holder owns the object, a failure must destroy it directly. Once Holder is set,
        // its release on the way out frees the object, so Destroy is not called a second time.
        // This covers a throwing Initialize.
        Made = NewInstanceOf<TAutoObject>(FAutoClass);
        Made->Create(FServer);
        // From here the reference count owns the object.
        Holder = Made->AsUnknown();
        Made->Initialize();
    } catch (...) {
        const HRESULT Hr = ComHandleSafeCallException();
        if (!Holder && Made) {
            try {
                Made->Destroy();
            } catch (...) {
            }
        }
        return Hr;
    }
    // The requested interface is asked of the created object, so any IID it implements can be
    // returned.
    return Holder->QueryInterface(IID, Obj);
}

ZComPtr<IUnknown> TAutoObjectFactory::CreateComObject() {
    ZComPtr<IUnknown> R;
    // A failure raises through OleCheck instead of answering a null pointer.
    OleCheck(CreateInstance(IID_IUnknown, reinterpret_cast<void**>(R.Put())));
    return R;
}

namespace {
QString ThreadingModelName(TThreadingModel M) {
    switch (M) {
    // A single-threaded server writes an empty ThreadingModel value.
    case tmSingle: return QString();
    case tmApartment: return QStringLiteral("Apartment");
    case tmFree: return QStringLiteral("Free");
    case tmBoth: return QStringLiteral("Both");
    case tmNeutral: return QStringLiteral("Neutral");
    }
    return QString();
}
}  // namespace

void TAutoObjectFactory::UpdateRegistry(bool Register) {
    const QString Clsid = GuidToString(FClassID);
    const QString ClassKey = QStringLiteral("CLSID\\") + Clsid;
    HRESULT Hr;
    if (Register) {
        // Registration writes six values in one update: the ProgID and its CLSID, the CLSID key
        // and its ProgID, and InprocServer32 with the server's file and its threading model.
        Hr = ComRegistryUpdate({{ProgID(), QString(), FCoClassName + QStringLiteral(" Object")},
                                {ProgID() + QStringLiteral("\\CLSID"), QString(), Clsid},
                                {ClassKey, QString(), FCoClassName + QStringLiteral(" Object")},
                                {ClassKey + QStringLiteral("\\ProgID"), QString(), ProgID()},
                                {ClassKey + QStringLiteral("\\InprocServer32"), QString(), FServer->ServerFileName()},
                                {ClassKey + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel"),
                                 ThreadingModelName(FThreadingModel)}});
    } else {
        // Unregistering deletes the ProgID key and the CLSID key.
        Hr = ComRegistryUpdate({}, {ProgID(), ClassKey});
    }
    OleCheck(Hr);
}

HRESULT TAutoObjectFactory::QueryInterface(const QUuid& IID, void** Obj) {
    if (!Obj)
        return E_POINTER;
    // The factory answers only IUnknown and IClassFactory, both with the same pointer. It keeps no
    // reference count of its own, and LockServer does nothing.
    if (IID == IID_IUnknown || IID == IClassFactory::InterfaceId()) {
        *Obj = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *Obj = nullptr;
    return E_NOINTERFACE;
}

HRESULT TAutoObjectFactory::CreateInstance(IUnknown* Outer, const QUuid& IID, void** Obj) {
    if (Outer) {
        // *Obj is cleared so the caller never reads an old pointer after the refusal.
        if (Obj)
            *Obj = nullptr;
        return E_FAIL;  // no aggregation
    }
    return CreateInstance(IID, Obj);
}

HRESULT TAutoObjectFactory::LockServer(bool) {
    return S_OK;
}

// ---------------------------------------------------------------------------
// Servers.

namespace {
// The servers by the base address of their module. GUI thread (libraries
// load and unload there).
std::map<const void*, TComServerObject*>& Servers() {
    static std::map<const void*, TComServerObject*> Map;
    return Map;
}

// Finds the loaded module that holds Address. Its base address keys Servers(), and its file name,
// made absolute, becomes the server's file. Answers false when the dynamic loader knows no module
// there.
bool ModuleOf(const void* Address, const void*& Base, QString& FileName) {
    Dl_info Info{};
    if (!dladdr(Address, &Info) || !Info.dli_fbase)
        return false;
    Base = Info.dli_fbase;
    FileName = Info.dli_fname ? QFileInfo(QString::fromLocal8Bit(Info.dli_fname)).absoluteFilePath() : QString();
    return true;
}
}  // namespace

TComServerObject::TComServerObject(const void* Anchor) {
    // The server registers under its module's base, so OfClass can find it from any class in the
    // same module. A later server in the same module replaces this entry.
    if (ModuleOf(Anchor, FModuleBase, FFileName))
        Servers()[FModuleBase] = this;
    // A program's own name from /proc is more reliable than dladdr's.
    if (FFileName.isEmpty() || !QFileInfo(FFileName).isAbsolute())
        FFileName = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

TComServerObject::~TComServerObject() {
    // Factories that outlive their server (static objects destroyed later)
    // must not reach it.
    for (TAutoObjectFactory* F : FFactories)
        F->FServer = nullptr;
    auto& S = Servers();
    auto It = S.find(FModuleBase);
    // Only this server's own entry is erased: a newer server of the same module keeps its
    // registration.
    if (It != S.end() && It->second == this)
        S.erase(It);
}

TAutoObjectFactory* TComServerObject::FindFactory(const QUuid& ClassID) const {
    for (TAutoObjectFactory* F : FFactories)
        if (F->ClassID() == ClassID)
            return F;
    return nullptr;
}

HRESULT TComServerObject::GetClassObject(const QUuid& ClassID, const QUuid& IID, void** Obj) {
    if (!Obj)
        return E_POINTER;
    *Obj = nullptr;
    TAutoObjectFactory* F = FindFactory(ClassID);
    if (!F)
        return CLASS_E_CLASSNOTAVAILABLE;
    // The factory decides which IIDs it can answer. An unknown ClassID gives
    // CLASS_E_CLASSNOTAVAILABLE before any factory is asked.
    return F->QueryInterface(IID, Obj);
}

HRESULT TComServerObject::RegisterServer() {
    if (const HRESULT Hr = ComCheckThread(); FAILED(Hr))
        return Hr;
    try {
        if (FTypeLib) {
            // The key has the form TypeLib\{LIBID}\major.minor, so version 1.0 gives ...\1.0. The
            // library file goes under 0\win32.
            const QString Key = QStringLiteral("TypeLib\\%1\\%2.%3")
                                    .arg(GuidToString(FTypeLib->LibId))
                                    .arg(FTypeLib->MajorVersion)
                                    .arg(FTypeLib->MinorVersion);
            OleCheck(ComRegistryUpdate({{Key, QString(), FTypeLib->Name},
                                        {Key + QStringLiteral("\\0\\win32"), QString(), TypeLibFile()}}));
        }
        // The first factory whose OleCheck throws ends the loop, and the failure comes back as the
        // HRESULT from ComHandleSafeCallException. Factories registered before it stay registered.
        for (TAutoObjectFactory* F : FFactories)
            F->UpdateRegistry(true);
    } catch (...) {
        return ComHandleSafeCallException();
    }
    return S_OK;
}

HRESULT TComServerObject::UnregisterServer() {
    if (const HRESULT Hr = ComCheckThread(); FAILED(Hr))
        return Hr;
    try {
        for (TAutoObjectFactory* F : FFactories)
            F->UpdateRegistry(false);
        if (FTypeLib)
            OleCheck(ComRegistryUpdate({}, {QStringLiteral("TypeLib\\") + GuidToString(FTypeLib->LibId)}));
    } catch (...) {
        return ComHandleSafeCallException();
    }
    return S_OK;
}

TComServerObject* TComServerObject::OfClass(TClass Cls) {
    const void* Base = nullptr;
    QString Name;
    // The class's own address locates its module. The result is nullptr when Cls is null, when it
    // lies in no module, or when its module has no server.
    if (!Cls || !ModuleOf(Cls, Base, Name))
        return nullptr;
    auto& S = Servers();
    auto It = S.find(Base);
    return It == S.end() ? nullptr : It->second;
}

// ---------------------------------------------------------------------------
// The registration store.

QString GuidToString(const QUuid& Id) {
    // Braces and upper-case hex give the form used in the CLSID and TypeLib keys.
    return Id.toString(QUuid::WithBraces).toUpper();
}

QString ComRegistryFile() {
    return RegistryRootFile(TRegistryRoot::ClassesRoot);
}

namespace {
// The key's default value is stored under this name.
QString ValueName(const QString& Name) {
    return Name.isEmpty() ? QStringLiteral("@Default") : Name;
}

// A store that exists but is no readable file cannot be read (QSettings
// would take it for an empty one).
bool StoreReadable() {
    const QFileInfo Info(ComRegistryFile());
    // A missing store counts as readable, because it is simply empty. A directory or an unreadable
    // file does not.
    return !Info.exists() || (Info.isFile() && Info.isReadable());
}
}  // namespace

HRESULT ComRegistryRead(const QString& Key, const QString& Name, QString& Value) {
    if (!StoreReadable())
        return REGDB_E_READREGDB;
    try {
        TRegistry Reg(TRegistryRoot::ClassesRoot);
        // A missing key or value answers S_FALSE, not a failure. CLSIDFromProgID and
        // CoCreateInstance treat that result as not registered.
        if (!Reg.OpenKey(Key, false) || !Reg.ValueExists(ValueName(Name)))
            return S_FALSE;
        Value = Reg.ReadString(ValueName(Name));
    } catch (const Exception& E) {
        SetErrorInfoText(E.Message());
        return REGDB_E_READREGDB;
    }
    return S_OK;
}

HRESULT ComRegistryUpdate(const std::vector<TComRegistryValue>& Values, const QStringList& Remove) {
    if (!StoreReadable())
        return REGDB_E_READREGDB;
    try {
        TRegistry Reg(TRegistryRoot::ClassesRoot);
        // Removals run before writes, so one update can delete a key and write it afresh.
        for (const QString& K : Remove)
            Reg.DeleteKey(K);
        // Each key is written when the next one is opened (the store file
        // is replaced as a whole each time).
        for (const TComRegistryValue& V : Values) {
            Reg.OpenKey(V.Key, true);
            Reg.WriteString(ValueName(V.Name), V.Value);
        }
        // Closing writes out the last key that was opened.
        Reg.CloseKey();
    } catch (const Exception& E) {
        SetErrorInfoText(E.Message());
        return E_FAIL;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------
// Activation.

HRESULT CLSIDFromProgID(const QString& ProgID, QUuid& ClassID) {
    QString Text;
    const HRESULT Hr = ComRegistryRead(ProgID + QStringLiteral("\\CLSID"), QString(), Text);
    if (FAILED(Hr))
        return Hr;
    const QUuid Id(Text);
    // S_FALSE (no such value) and text that is no GUID both answer REGDB_E_CLASSNOTREG. A read
    // failure passes on unchanged.
    if (Hr != S_OK || Id.isNull())
        return REGDB_E_CLASSNOTREG;
    ClassID = Id;
    return S_OK;
}

namespace {
// The server libraries loaded so far, by absolute path: loaded once through
// the package loader and kept until the process ends, when they are
// finalized and unloaded. That happens in an exit handler registered after
// each load (UnloadServersAtExit): exit handlers run last registered first,
// so it runs before the static objects of the server and of the packages it
// loaded are destroyed (their finalization still uses them: the model
// package unregisters its class records), and before the kernel's own
// shut-down. The extra dlopen handle serves symbol lookups.
struct TLoadedServer {
    TPackageHandle Package = nullptr;
    void* Handle = nullptr;
};
struct TLoadedServers {
    QHash<QString, TLoadedServer> Map;
    QStringList Order;  // paths in load order
    TLoadedServers() = default;
    TLoadedServers(const TLoadedServers&) = delete;
    TLoadedServers& operator=(const TLoadedServers&) = delete;
    // The static object's own destruction also unloads anything still listed.
    ~TLoadedServers() { Unload(false); }
    // Unloads the libraries, last first; with Unused only those whose
    // DllCanUnloadNow answers S_OK.
    void Unload(bool Unused) {
        // Walking backwards unloads the latest library first. It also lets takeAt remove the
        // current path without shifting the paths not yet visited.
        for (qsizetype I = Order.size() - 1; I >= 0; --I) {
            if (Unused) {
                const TLoadedServer& Lib = Map[Order[I]];
                auto CanUnload = reinterpret_cast<TDllEntry>(ComServerEntry(Lib.Handle, Order[I], "DllCanUnloadNow"));
                if (!CanUnload || CanUnload() != S_OK)
                    continue;
            }
            // The entry leaves both Map and Order before the package is unloaded, so a failing
            // finalization is never retried.
            const TLoadedServer L = Map.take(Order.takeAt(I));
            dlclose(L.Handle);
            try {
                UnloadPackage(L.Package);
            } catch (...) {
                // A failing finalization leaves the library mapped.
            }
        }
    }
};
TLoadedServers& LoadedLibraries() {
    static TLoadedServers Servers;
    return Servers;
}

// The exit handler: finalizes and unloads every server still loaded.
void UnloadServersAtExit() { LoadedLibraries().Unload(false); }
}  // namespace

HRESULT ComLoadServerLibrary(const QString& Path, void*& Handle) {
    Handle = nullptr;
    const QFileInfo Info(Path);
    const QString Abs = Info.absoluteFilePath();
    // The path is made absolute first, so relative and absolute spellings of one library share a
    // single entry and it loads only once.
    auto It = LoadedLibraries().Map.constFind(Abs);
    if (It != LoadedLibraries().Map.constEnd()) {
        Handle = It->Handle;
        return S_OK;
    }
    // Only a missing file gives E_MOD_NOT_FOUND. A file that fails to load gives CO_E_ERRORINDLL,
    // with the loader's message as error text.
    if (!Info.isFile())
        return E_MOD_NOT_FOUND;
    QString Error;
    TPackageHandle Package = LoadPackage(Abs, Error);
    if (!Package) {
        SetErrorInfoText(Error);
        return CO_E_ERRORINDLL;
    }
    // One more reference on the loaded library, for dlsym (closed when the
    // library is unloaded at the end).
    void* H = dlopen(Abs.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!H) {
        SetErrorInfoText(QStringLiteral("%1 is not loaded").arg(Abs));
        try {
            UnloadPackage(Package);
        } catch (...) {
        }
        return CO_E_ERRORINDLL;
    }
    LoadedLibraries().Map.insert(Abs, {Package, H});
    LoadedLibraries().Order << Abs;
    // Registered after this library's static objects: see TLoadedServers.
    std::atexit(UnloadServersAtExit);
    Handle = H;
    return S_OK;
}

// Only libraries whose DllCanUnloadNow exists and answers S_OK are unloaded. A library without
// that entry stays loaded.
void CoFreeUnusedLibraries() { LoadedLibraries().Unload(true); }

void* ComServerEntry(void* Handle, const QString& Path, const char* Name) {
    // A null handle gives no entry. The same goes for a symbol whose defining file the loader
    // cannot name.
    void* Sym = Handle ? dlsym(Handle, Name) : nullptr;
    Dl_info Info{};
    if (!Sym || !dladdr(Sym, &Info) || !Info.dli_fname)
        return nullptr;
    // dlsym also searches the library's dependencies (the kernel has entry
    // points of its own): only the library's own definition counts.
    const QString Own = QFileInfo(Path).canonicalFilePath();
    return QFileInfo(QString::fromLocal8Bit(Info.dli_fname)).canonicalFilePath() == Own ? Sym : nullptr;
}

HRESULT CoCreateInstance(const QUuid& ClassID, const QUuid& IID, void** Obj) {
    if (!Obj)
        return E_POINTER;
    *Obj = nullptr;
    if (const HRESULT Hr = ComCheckThread(); FAILED(Hr))
        return Hr;
    QString Path;
    // The server path is the default value of CLSID\{...}\InprocServer32, the value that
    // UpdateRegistry writes.
    HRESULT Hr = ComRegistryRead(QStringLiteral("CLSID\\%1\\InprocServer32").arg(GuidToString(ClassID)), QString(),
                                 Path);
    if (FAILED(Hr))
        return Hr;
    // A missing value and an empty path both count as not registered.
    if (Hr != S_OK || Path.isEmpty())
        return REGDB_E_CLASSNOTREG;
    void* Handle = nullptr;
    Hr = ComLoadServerLibrary(Path, Handle);
    if (FAILED(Hr))
        return Hr;
    // Only the library's own DllGetClassObject is used, never one that dlsym finds in a library it
    // depends on.
    auto GetClassObject = reinterpret_cast<TDllGetClassObject>(ComServerEntry(Handle, Path, "DllGetClassObject"));
    if (!GetClassObject) {
        SetErrorInfoText(QStringLiteral("DllGetClassObject not found in %1").arg(Path));
        return CO_E_ERRORINDLL;
    }
    ZComPtr<IClassFactory> Factory;
    // The factory comes from the server library itself. Its CreateInstance, with no outer object,
    // builds the instance with the requested IID.
    Hr = GetClassObject(ClassID, IClassFactory::InterfaceId(), reinterpret_cast<void**>(Factory.Put()));
    if (FAILED(Hr))
        return Hr;
    return Factory->CreateInstance(nullptr, IID, Obj);
}

ZComPtr<IDispatch> CreateOleObject(const QString& ProgID) {
    // The error text is cleared first so a failure reports only this call's cause. Each step
    // raises through OleCheck rather than answering null.
    ClearErrorInfo();
    QUuid ClassID;
    OleCheck(CLSIDFromProgID(ProgID, ClassID));
    ZComPtr<IDispatch> R;
    OleCheck(CoCreateInstance(ClassID, IID_IDispatch, reinterpret_cast<void**>(R.Put())));
    return R;
}
