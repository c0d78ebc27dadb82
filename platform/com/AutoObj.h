// AutoObj.h - automation objects, class factories, server libraries and
// activation by program id.
//
// TAutoObject is the class library's automation object: a framework object
// (class record, two-phase creation) with a reference count, an interface
// table and late binding from the description of its dispatch interface.
// A concrete class adds its interface with TAutoImpl<Base, Intf>, which
// answers IUnknown's and IDispatch's members by calling the object's
// virtual operations (ObjAddRef, ObjQueryInterface, ..., Invoke).
//
// Lifetime: made by a factory (NewInstance, Create, then Initialize) or
// plainly (NewInstance, Create); the last _Release runs the virtual
// Destroy(), which deletes. While it lives, an object counts in its
// server's ObjectCount, so the library that holds its code is not unloaded
// under it.
//
// A server library (a .so) has one TComServerObject, ComServer(), a hidden
// per-library instance; its initialization makes one TAutoObjectFactory per
// class, and it exports DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer and DllUnregisterServer (Z_COM_SERVER_EXPORTS).
//
// The registration store is the registry stand-in's ClassesRoot
// (platform/app/Registry.h: HKEY_CLASSES_ROOT.ini in the folder that
// ZORBELS_REGISTRY_DIR names), with the Windows key paths <ProgID>\CLSID, CLSID\{...}\ProgID,
// CLSID\{...}\InprocServer32 (absolute library path, ThreadingModel) and
// TypeLib\{...}\<major>.<minor>\0\win32. CoCreateInstance / CreateOleObject
// read it, load the library once and ask its factory.
//
// Everything here runs on the GUI thread.
#pragma once

#include "ComObj.h"

#include <QString>
#include <QUuid>
#include <vector>

class TComServerObject;
class TAutoObjectFactory;

class TAutoObject : public TObject {
    Z_DECLARE_CLASS(TAutoObject, TObject)
public:
    // The plain construction's initialisation: counts the object in the
    // server library that holds its class (found by the class record's
    // module). A factory passes its server.
    virtual void Create(TComServerObject* Server = nullptr);

    // -- Virtual operations, in the class library's order.

    // Called by a factory after Create; nothing here.
    virtual void Initialize();
    // The reference count's step up; answers the new count.
    virtual int ObjAddRef();
    // The interface IID from the interface table with a reference taken:
    // S_OK, or E_NOINTERFACE with *Obj null.
    virtual HRESULT ObjQueryInterface(const QUuid& IID, void** Obj);
    // The step down; at 0 the object is destroyed (Destroy). Answers the
    // new count.
    virtual int ObjRelease();
    // Late binding through DispDesc(); without one every name is unknown
    // and every member missing.
    virtual HRESULT GetIDsOfNames(const QStringList& Names, qint32* DispIds);
    virtual HRESULT GetTypeInfo(qint32 Index, ITypeInfo** Info);
    virtual HRESULT GetTypeInfoCount(qint32* Count);
    virtual HRESULT Invoke(qint32 DispId, quint16 Flags, const std::vector<Variant>& Args, Variant* Result,
                           TExcepInfo* ExcepInfo);
    // Late binding over Desc for the interface pointer Intf: what Invoke
    // does for the object's other interfaces (each dispatches by its own
    // description).
    HRESULT InvokeOf(const TInterfaceDesc& Desc, IUnknown* Intf, qint32 DispId, quint16 Flags,
                     const std::vector<Variant>& Args, Variant* Result, TExcepInfo* ExcepInfo);
    // Event sinks: no events exist here; never called.
    virtual void EventSinkChanged(IUnknown* EventSink);

    // -- The interface table (TAutoImpl fills it).

    // The interface pointer for IID without a reference, or nullptr.
    virtual void* GetInterfaceEntry(const QUuid& IID);
    // The description that late binding uses; nullptr here.
    virtual const TInterfaceDesc* DispDesc() const;
    // The interface pointer DispDesc() describes.
    virtual IUnknown* DispIntf();

    // The object as IUnknown (one pointer per object), with a reference.
    ZComPtr<IUnknown> AsUnknown();
    int RefCount() const { return FRefCount; }
    TComServerObject* Server() const { return FServer; }
    // Leaves the server's count, then deletes.
    void Destroy() override;

protected:
    TAutoObject() = default;
    ~TAutoObject() override = default;

private:
    int FRefCount = 0;
    bool FDestroying = false;
    TComServerObject* FServer = nullptr;
};

using TAutoClass = const TClassInfo*;

// Interface Intf's IDispatch members over the automation object that
// implements it. An object may implement several dual interfaces (a
// server's class also implements the kernel's IZorbel): each interface
// pointer binds late by its own description, so its member ids mean its
// own members. The object's default interface (DispDesc) goes through the
// object's virtual operations.
template<class Intf>
class TAutoDispatch : public Intf {
public:
    HRESULT GetTypeInfoCount(qint32* Count) override { return DispatchObject()->GetTypeInfoCount(Count); }
    HRESULT GetTypeInfo(qint32 Index, ITypeInfo** Info) override {
        TAutoObject* O = DispatchObject();
        if (IsDefault(O))
            return O->GetTypeInfo(Index, Info);
        if (!Info)
            return E_POINTER;
        *Info = nullptr;
        if (Index != 0)
            return DISP_E_MEMBERNOTFOUND;
        *Info = TypeInfoOf(Intf::Description());
        return S_OK;
    }
    HRESULT GetIDsOfNames(const QStringList& Names, qint32* DispIds) override {
        TAutoObject* O = DispatchObject();
        return IsDefault(O) ? O->GetIDsOfNames(Names, DispIds) : ZGetIDsOfNames(Intf::Description(), Names, DispIds);
    }
    HRESULT Invoke(qint32 DispId, quint16 Flags, const std::vector<Variant>& Args, Variant* Result,
                   TExcepInfo* ExcepInfo) override {
        TAutoObject* O = DispatchObject();
        if (IsDefault(O))
            return O->Invoke(DispId, Flags, Args, Result, ExcepInfo);
        return O->InvokeOf(Intf::Description(), static_cast<Intf*>(this), DispId, Flags, Args, Result, ExcepInfo);
    }

protected:
    TAutoDispatch() = default;
    ~TAutoDispatch() = default;
    // The object that implements the interface.
    virtual TAutoObject* DispatchObject() = 0;

private:
    static bool IsDefault(TAutoObject* O) { return O->DispDesc() == &Intf::Description(); }
};

// Adds interface Intf (and IDispatch and IUnknown) to Base's objects: the
// interface's inherited members call the object's virtual operations.
template<class Base, class Intf>
class TAutoImpl : public Base, public TAutoDispatch<Intf> {
public:
    HRESULT QueryInterface(const QUuid& IID, void** Obj) override { return this->ObjQueryInterface(IID, Obj); }
    int _AddRef() override { return this->ObjAddRef(); }
    int _Release() override { return this->ObjRelease(); }
    void* GetInterfaceEntry(const QUuid& IID) override {
        if (IID == ZInterfaceId<Intf>::Get() || IID == IID_IDispatch || IID == IID_IUnknown)
            return static_cast<Intf*>(this);
        return Base::GetInterfaceEntry(IID);
    }
    const TInterfaceDesc* DispDesc() const override { return &Intf::Description(); }
    IUnknown* DispIntf() override { return static_cast<Intf*>(this); }

protected:
    TAutoImpl() = default;
    ~TAutoImpl() override = default;
    TAutoObject* DispatchObject() override { return this; }
};

// ---------------------------------------------------------------------------
// Class factories and servers.

enum TClassInstancing { ciInternal, ciSingleInstance, ciMultiInstance };
enum TThreadingModel { tmSingle, tmApartment, tmFree, tmBoth, tmNeutral };

// A class factory as DllGetClassObject hands it out (owned by its server;
// its reference count is a no-op).
class IClassFactory : public IUnknown {
public:
    static const QUuid& InterfaceId();
    // A new object asked for IID. Outer must be null (no aggregation:
    // CLASS_E_NOAGGREGATION-like E_FAIL otherwise).
    virtual HRESULT CreateInstance(IUnknown* Outer, const QUuid& IID, void** Obj) = 0;
    virtual HRESULT LockServer(bool Lock) = 0;

protected:
    ~IClassFactory() = default;
};

class TAutoObjectFactory : public IClassFactory {
public:
    // Registers with Server. CoClassName: the program id is the server's
    // name, a full stop and CoClassName. AutoClass must be a TAutoObject
    // class.
    TAutoObjectFactory(TComServerObject& Server, TAutoClass AutoClass, const QUuid& ClassID,
                       const QString& CoClassName, TClassInstancing Instancing = ciMultiInstance,
                       TThreadingModel ThreadingModel = tmApartment);
    virtual ~TAutoObjectFactory();
    TAutoObjectFactory(const TAutoObjectFactory&) = delete;
    TAutoObjectFactory& operator=(const TAutoObjectFactory&) = delete;

    // NewInstance, Create(server), Initialize, then the interface IID; an
    // exception answers its failure code (the half-made object is
    // destroyed). E_NOINTERFACE when the object lacks IID.
    HRESULT CreateInstance(const QUuid& IID, void** Obj);
    // The same, raising EOleSysError.
    ZComPtr<IUnknown> CreateComObject();
    // Writes (Register) or removes this class's keys in the registration
    // store; EOleSysError on failure.
    virtual void UpdateRegistry(bool Register);

    HRESULT QueryInterface(const QUuid& IID, void** Obj) override;
    int _AddRef() override { return 1; }
    int _Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* Outer, const QUuid& IID, void** Obj) override;
    HRESULT LockServer(bool Lock) override;

    const QUuid& ClassID() const { return FClassID; }
    TAutoClass AutoClass() const { return FAutoClass; }
    QString ProgID() const;
    const QString& CoClassName() const { return FCoClassName; }
    TThreadingModel ThreadingModel() const { return FThreadingModel; }
    TComServerObject& ComServer() const { return *FServer; }

private:
    friend class TComServerObject;
    TComServerObject* FServer;  // nil once the server has gone
    TAutoClass FAutoClass;
    QUuid FClassID;
    QString FCoClassName;
    TClassInstancing FInstancing;
    TThreadingModel FThreadingModel;
};

// One server library's state: the factories, the count of live objects,
// its name (program id prefix) and type library.
class TComServerObject {
public:
    // Anchor: an address inside the library (its module is found by it).
    explicit TComServerObject(const void* Anchor);
    ~TComServerObject();
    TComServerObject(const TComServerObject&) = delete;
    TComServerObject& operator=(const TComServerObject&) = delete;

    int ObjectCount() const { return FObjectCount; }
    void CountObject() { ++FObjectCount; }
    void UncountObject() { --FObjectCount; }
    // The absolute path of the library (the program for an executable).
    QString ServerFileName() const { return FFileName; }
    const QString& ServerName() const { return FServerName; }
    void SetServerName(const QString& Name) { FServerName = Name; }
    // The type library the server registers (may stay nullptr), and the
    // path written as its file: the type-library file when one is set
    // (SetTypeLibFile), else the server's own file.
    const TTypeLibDesc* TypeLib() const { return FTypeLib; }
    void SetTypeLib(const TTypeLibDesc* Lib) { FTypeLib = Lib; }
    QString TypeLibFile() const { return FTypeLibFile.isEmpty() ? FFileName : FTypeLibFile; }
    void SetTypeLibFile(const QString& Path) { FTypeLibFile = Path; }

    const std::vector<TAutoObjectFactory*>& Factories() const { return FFactories; }
    TAutoObjectFactory* FindFactory(const QUuid& ClassID) const;

    // The exported entry points' work.
    HRESULT GetClassObject(const QUuid& ClassID, const QUuid& IID, void** Obj);
    HRESULT CanUnloadNow() const { return FObjectCount == 0 ? S_OK : S_FALSE; }
    HRESULT RegisterServer();
    HRESULT UnregisterServer();

    // The server of the library that holds Cls's class record, or nullptr.
    static TComServerObject* OfClass(TClass Cls);

private:
    friend class TAutoObjectFactory;
    int FObjectCount = 0;
    QString FFileName;
    const void* FModuleBase = nullptr;
    QString FServerName;
    const TTypeLibDesc* FTypeLib = nullptr;
    QString FTypeLibFile;
    std::vector<TAutoObjectFactory*> FFactories;
};

// The server object of the library (or program) that includes this header:
// hidden visibility gives each library its own.
[[gnu::visibility("hidden")]] inline TComServerObject& ComServer() {
    static TComServerObject Server(&Server);
    return Server;
}

// The entry points of a server library, over its ComServer().
#define Z_COM_SERVER_EXPORTS()                                                                        \
    extern "C" [[gnu::visibility("default")]] HRESULT DllGetClassObject(const QUuid& ClassID,         \
                                                                        const QUuid& IID, void** Obj) { \
        return ComServer().GetClassObject(ClassID, IID, Obj);                                         \
    }                                                                                                 \
    extern "C" [[gnu::visibility("default")]] HRESULT DllCanUnloadNow() { return ComServer().CanUnloadNow(); } \
    extern "C" [[gnu::visibility("default")]] HRESULT DllRegisterServer() {                           \
        return ComServer().RegisterServer();                                                          \
    }                                                                                                 \
    extern "C" [[gnu::visibility("default")]] HRESULT DllUnregisterServer() {                         \
        return ComServer().UnregisterServer();                                                        \
    }

using TDllGetClassObject = HRESULT (*)(const QUuid&, const QUuid&, void**);
using TDllEntry = HRESULT (*)();

// ---------------------------------------------------------------------------
// The registration store.

// The store's file (RegistryRootFile of the ClassesRoot).
QString ComRegistryFile();
// Reads the value Name ("" the key's default value) of Key (a backslash
// path): S_OK with Value, S_FALSE when absent, REGDB_E_READREGDB when the
// store cannot be read.
HRESULT ComRegistryRead(const QString& Key, const QString& Name, QString& Value);
// One value to write.
struct TComRegistryValue {
    QString Key;
    QString Name;
    QString Value;
};
// Removes the keys in Remove (with their subkeys), then writes Values; each
// write replaces the store file as a whole. REGDB_E_READREGDB when the store
// cannot be read, E_FAIL (with the error text) when it cannot be written.
HRESULT ComRegistryUpdate(const std::vector<TComRegistryValue>& Values, const QStringList& Remove = {});

// "{XXXXXXXX-...}" in upper case, as the keys hold it.
QString GuidToString(const QUuid& Id);

// ---------------------------------------------------------------------------
// Activation.

// The class id registered for ProgID: S_OK, REGDB_E_CLASSNOTREG or
// REGDB_E_READREGDB.
HRESULT CLSIDFromProgID(const QString& ProgID, QUuid& ClassID);
// A new object of ClassID asked for IID: the library registered for the
// class is loaded once (its package initialization makes the factories),
// then its DllGetClassObject and the factory's CreateInstance. Unknown
// class or no library key: REGDB_E_CLASSNOTREG; unreadable store:
// REGDB_E_READREGDB; library file missing: E_MOD_NOT_FOUND; not loadable,
// entry point missing or initialization failing: CO_E_ERRORINDLL (the
// thread's error text says why).
HRESULT CoCreateInstance(const QUuid& ClassID, const QUuid& IID, void** Obj);
// The object of ProgID as IDispatch; EOleSysError with the failure code.
ZComPtr<IDispatch> CreateOleObject(const QString& ProgID);
// Loads the server library at Path once through the package loader (kept
// loaded): an HRESULT as CoCreateInstance answers; Handle receives a dlopen
// handle for its entry points.
HRESULT ComLoadServerLibrary(const QString& Path, void*& Handle);
// Unloads every server library ComLoadServerLibrary loaded whose
// DllCanUnloadNow answers S_OK, last first: its finalization (factories,
// then its model package) and dlclose; the others stay. A program calls it
// at the end of main(): left to static destruction at exit, a library's own
// statics (class records) may already be gone when its finalization runs.
// A failing finalization leaves its library mapped.
void CoFreeUnusedLibraries();
// The entry point Name that the library at Path (loaded, Handle) defines
// itself; nullptr when it has none (a dependency's does not count).
void* ComServerEntry(void* Handle, const QString& Path, const char* Name);
