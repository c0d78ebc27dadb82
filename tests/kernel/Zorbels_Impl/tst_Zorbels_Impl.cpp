// Tests of the kernel's automation objects: the type library, the object
// wrapper over a served class ("Shop.Customer" of the test server library),
// live links, object handles, the cache, debug and sort-option views, the
// list wrapper ("Shop.CustomerList", a customer's Friends) and the system
// root ("Shop.ZorbelSystem") with its status relay.
#include "AutoObj.h"
#include "AxTestServer.h"
#include "ConnectionPasswordCases.h"
#include "MemoryZorbel.h"
#include "TestSupport.h"
#include "ZorbelFixture.h"
#include "Z_Database.h"
#include "Z_Debug.h"
#include "Zorbels3_TLB.h"
#include "Zorbels_Impl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <thread>

using namespace ztest;

namespace {

// Exercises the kernel's automation layer against the Shop test server library, which the suite
// loads once and registers again before each test. AutomationTest copies the five view class
// references at suite start and restores them in every SetUp, because several tests set them to
// nil or swap them, and its TearDown demands that no wrapper outlives a test. The helpers reach
// from a wrapper to its kernel object through the Handle property, which makes the wrapper create
// or fetch its object. ListAndSystemTest adds the ZorbelSystem root, saves and restores the
// database connection, user and password globals, and uses Deliver to process the events posted to
// the system so relayed status events take effect. The last test runs the registration tool and a
// client in child processes that share a private registry directory.
TAxTestServer Shop;

class AutomationTest : public ZorbelFixture {
protected:
    static void SetUpTestSuite() {
        // Classes records the class references as they stand once the library is loaded, before
        // any test changes them.
        Shop.Load(QStringLiteral(ZTEST_SHOP_AX));
        Classes = {ZCLASS_CACHE, ZCLASS_CACHEs, ZCLASS_DEBUG, ZCLASS_SORTOPTION, ZCLASS_SORTOPTIONS};
    }
    static void TearDownTestSuite() {
        Shop.Close();
    }
    void SetUp() override {
        ZorbelFixture::SetUp();
        // Registration is repeated for each test because some tests rewrite or break the registry
        // entries of Shop.Customer.
        Shop.Register();
        SetLibName(QStringLiteral("Shop"));
        // Puts back references that an earlier test may have set to nil or to another class.
        ZCLASS_CACHE = Classes[0];
        ZCLASS_CACHEs = Classes[1];
        ZCLASS_DEBUG = Classes[2];
        ZCLASS_SORTOPTION = Classes[3];
        ZCLASS_SORTOPTIONS = Classes[4];
    }
    void TearDown() override {
        // LiveObjects lists every live wrapper, so every interface pointer a test holds must be
        // released before this point.
        EXPECT_TRUE(LiveObjects().empty()) << "a test left wrappers alive";
        ZorbelFixture::TearDown();
    }

    static ZComPtr<IZorbel> NewCustomer() {
        // CreateOleObject answers IDispatch, and As queries for IZorbel; EXPECT is used because
        // ASSERT cannot appear in a function that returns a value.
        ZComPtr<IZorbel> Z = CreateOleObject(QStringLiteral("Shop.Customer")).As<IZorbel>();
        EXPECT_TRUE(Z);
        return Z;
    }
    static ZComPtr<IZorbel> Customer(const QString& Key) {
        ZComPtr<IZorbel> Z = NewCustomer();
        EXPECT_EQ(Z->put_Key(Variant::FromOleStr(Key)), S_OK);
        return Z;
    }
    // The kernel object behind a wrapper (made now through Handle).
    static TZorbel* ObjectOf(IZorbel* Z) {
        // Reading the handle makes the wrapper create or fetch its object; ZorbelFromHandle maps
        // the table id back to it, nullptr when the id stands for no object.
        qint32 H = 0;
        EXPECT_EQ(Z->get_Handle(&H), S_OK);
        return ZorbelFromHandle(H);
    }
    // nullptr when the interface is not implemented by a TIZorbel.
    static TIZorbel* WrapperOf(IZorbel* Z) { return dynamic_cast<TIZorbel*>(Z); }
    static Variant PropValue(IZorbel* Z, const QString& Name) {
        Variant V;
        EXPECT_EQ(Z->get_PropValue(Name, &V), S_OK);
        return V;
    }
    static QString ErrorText() {
        QString T;
        GetErrorInfoText(T);
        return T;
    }
    // The index of the class cache of the class named Name, -1 when none.
    int ClassCacheIndex(const QString& Name) {
        // A linear search over the class caches, matching the kernel class name such as
        // "TCustomer".
        for (int I = 0; I < Cache->ClassCacheCount(); ++I)
            if (Cache->GetItem(I)->ZorbelClass()->ClassName() == Name)
                return I;
        return -1;
    }

    // Inline static, so one vector serves AutomationTest and ListAndSystemTest.
    static inline std::vector<TClass> Classes;
};

// --- The type library.

TEST_F(AutomationTest, IdsAndInterfaceQueries) {
    EXPECT_EQ(IID_IZorbel, QUuid(QStringLiteral("{00000001-7A0B-4E15-9C3D-5F2A61B0C8E4}")));
    EXPECT_EQ(LIBID_zorbels3, QUuid(QStringLiteral("{00000000-7A0B-4E15-9C3D-5F2A61B0C8E4}")));
    EXPECT_EQ(IID_IZPropInfo, QUuid(QStringLiteral("{00000009-7A0B-4E15-9C3D-5F2A61B0C8E4}")));

    ZComPtr<IDispatch> D = CreateOleObject(QStringLiteral("Shop.Customer"));
    ZComPtr<IZorbel> A = D.As<IZorbel>();
    // Two queries for the same interface must give the same pointer.
    ZComPtr<IZorbel> B = D.As<IZorbel>();
    EXPECT_EQ(A.Get(), B.Get());
    // Out is preset to a non-null value to show that the failed query clears it.
    void* List = reinterpret_cast<void*>(1);
    EXPECT_EQ(D->QueryInterface(IID_IZorbelList, &List), E_NOINTERFACE);
    EXPECT_EQ(List, nullptr);
}

TEST_F(AutomationTest, NamesIdsAndTypeInfo) {
    ZComPtr<IZorbel> Z = NewCustomer();
    // Names match without regard to case; 1, 7 and 10 are the dispatch ids of Key, PropValue and
    // Save.
    const std::pair<QString, qint32> Cases[] = {{"key", 1}, {"PROPVALUE", 7}, {"Save", 10}};
    for (const auto& [Name, Id] : Cases) {
        qint32 Got = 0;
        EXPECT_EQ(Z->GetIDsOfNames({Name}, &Got), S_OK) << Name.toStdString();
        EXPECT_EQ(Got, Id) << Name.toStdString();
    }
    qint32 Got = 0;
    EXPECT_EQ(Z->GetIDsOfNames({QStringLiteral("Nope")}, &Got), DISP_E_UNKNOWNNAME);

    ITypeInfo* Info = nullptr;
    ASSERT_EQ(Z->GetTypeInfo(0, &Info), S_OK);
    // The 19 functions include the inherited ones, so FuncDesc(0) is QueryInterface;
    // IZorbel_FirstFreeDispId is one past the highest own member id, 10 + 1 = 11.
    EXPECT_EQ(Info->FuncCount(), 19);
    EXPECT_EQ(Info->Desc().MaxOwnMemberId(), 10);
    EXPECT_EQ(Info->Desc().MaxOwnMemberId() + 1, IZorbel_FirstFreeDispId);
    EXPECT_EQ(Info->FuncDesc(7)->Name, QStringLiteral("Key"));
    EXPECT_EQ(Info->FuncDesc(0)->Name, QStringLiteral("QueryInterface"));
    // The library describes nine interfaces.
    EXPECT_EQ(Zorbels3TypeLib().Interfaces.size(), 9u);
}

TEST_F(AutomationTest, KernelRegistersItsTypeLibraryOnly) {
    Dl_info Info{};
    // dladdr on a kernel symbol yields the path of the kernel library, whose DllRegisterServer is
    // then called directly.
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&Zorbels3TypeLib), &Info), 0);
    // RTLD_NOLOAD answers a handle only for a library already loaded; the dlclose at the end
    // balances the reference this call adds.
    void* Kernel = dlopen(Info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(Kernel, nullptr);
    auto Reg = reinterpret_cast<TDllEntry>(dlsym(Kernel, "DllRegisterServer"));
    ASSERT_NE(Reg, nullptr);
    // The registry store is deleted first, so what it holds afterwards comes from this
    // registration alone.
    QFile::remove(ComRegistryFile());
    ASSERT_EQ(Reg(), S_OK);
    QString Path;
    EXPECT_EQ(ComRegistryRead(QStringLiteral("TypeLib\\{00000000-7A0B-4E15-9C3D-5F2A61B0C8E4}\\3.0\\0\\win32"),
                              QString(), Path),
              S_OK);
    // The type-library file the SDK build writes.
    EXPECT_TRUE(Path.endsWith(QStringLiteral("/zorbels3.tlb"))) << Path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Path)) << Path.toStdString();
    QFile Store(ComRegistryFile());
    ASSERT_TRUE(Store.open(QIODevice::ReadOnly));
    // The kernel registers its type library only, so no server entry appears in the store.
    EXPECT_FALSE(Store.readAll().contains("InprocServer32"));
    dlclose(Kernel);
}

// --- The object wrapper.

TEST_F(AutomationTest, FreshWrapperMakesNoObject) {
    // Reading Key, IsNew and IsModified and calling ReLoad on a wrapper with no key must make no
    // object; an unchanged cache total proves it.
    const qint64 Before = Cache->TotalCount();
    ZComPtr<IZorbel> Z = NewCustomer();
    // Key is preset to a non-null value so the Null result is known to come from get_Key.
    Variant Key = Variant(1);
    qint16 IsNew = 0, IsModified = 5;
    EXPECT_EQ(Z->get_Key(&Key), S_OK);
    EXPECT_TRUE(Key.IsNull());
    EXPECT_EQ(Z->get_IsNew(&IsNew), S_OK);
    // Automation booleans: -1 stands for true, 0 for false.
    EXPECT_EQ(IsNew, -1);
    EXPECT_EQ(Z->get_IsModified(&IsModified), S_OK);
    EXPECT_EQ(IsModified, 0);
    EXPECT_EQ(Z->raw_ReLoad(), S_OK);
    EXPECT_EQ(WrapperOf(Z.Get())->HeldZorbel(), nullptr);
    EXPECT_EQ(Cache->TotalCount(), Before);
}

TEST_F(AutomationTest, KeyAndPropValue) {
    ZComPtr<IZorbel> Z = Customer(QStringLiteral("ALFKI"));
    const Variant V = PropValue(Z.Get(), QStringLiteral("CompanyName"));
    EXPECT_EQ(V.VarType(), varOleStr);
    EXPECT_EQ(V.ToString(), QStringLiteral("Alfreds Futterkiste"));
    TZorbel* Obj = ObjectOf(Z.Get());
    ASSERT_NE(Obj, nullptr);
    // The wrapper holds exactly one reference on its object.
    EXPECT_EQ(Obj->RefCount(), 1);

    // An object-typed property answers the object's handle, also on a path.
    const Variant Self = PropValue(Z.Get(), QStringLiteral("Self"));
    // An object-typed property answers a varInteger handle; path steps go through it, and the step
    // names also ignore case ("self").
    EXPECT_EQ(Self.VarType(), varInteger);
    EXPECT_EQ(ZorbelFromHandle(Self.ToInteger()), Obj);
    EXPECT_EQ(PropValue(Z.Get(), QStringLiteral("Self.Self")).ToInteger(), Self.ToInteger());
    EXPECT_EQ(PropValue(Z.Get(), QStringLiteral("self.CompanyName")).ToString(), QStringLiteral("Alfreds Futterkiste"));

    // Text keeps every character.
    const QString Text = QStringLiteral("Zürich – 東京");
    // Text outside Latin-1 must survive the round trip through an OleStr variant.
    EXPECT_EQ(Z->put_PropValue(QStringLiteral("CompanyName"), Variant::FromOleStr(Text)), S_OK);
    EXPECT_EQ(PropValue(Z.Get(), QStringLiteral("CompanyName")).ToString(), Text);
    // ReLoad drops the edit from the cached object.
    EXPECT_EQ(Z->raw_ReLoad(), S_OK);
}

TEST_F(AutomationTest, PropInfoFailureDirectAndLateBound) {
    ZComPtr<IZorbel> Z = Customer(QStringLiteral("ALFKI"));
    // The result is cleared on entry (the preset reference is given back).
    TIZPropInfo* Preset = nullptr;
    IZPropInfo* Out = NewZView<TIZPropInfo, IZPropInfo>(&TIZPropInfo::ClassInfo(), Preset).Detach();
    ASSERT_NE(Out, nullptr);
    EXPECT_EQ(Z->get_PropInfo(QStringLiteral("Name"), &Out), E_UNEXPECTED);
    EXPECT_EQ(Out, nullptr);
    // The failure also sets the error-info text, which names the wrapper class.
    EXPECT_EQ(ErrorText(), QStringLiteral("TICustomer: PropInfo not supported"));

    Variant Result;
    TExcepInfo Info;
    // Through Invoke (dispatch id 6) the same failure comes back as DISP_E_EXCEPTION, with the
    // real code and text in the exception info and the result left Empty.
    EXPECT_EQ(Z->Invoke(6, DISPATCH_PROPERTYGET, {Variant::FromOleStr(QStringLiteral("Name"))}, &Result, &Info),
              DISP_E_EXCEPTION);
    EXPECT_EQ(Info.scode, E_UNEXPECTED);
    EXPECT_EQ(Info.Description, QStringLiteral("TICustomer: PropInfo not supported"));
    EXPECT_TRUE(Result.IsEmpty());
}

TEST_F(AutomationTest, SaveLevelsAreOneHigher) {
    ZComPtr<IZorbel> Z = Customer(QStringLiteral("ALFKI"));
    // An automation save level n reaches the kernel as n - 1: 1 gives 0, 0 gives -1, 5 gives 4.
    const std::pair<qint32, qint32> Cases[] = {{1, 0}, {0, -1}, {5, 4}};
    for (const auto& [Auto, Kernel] : Cases) {
        ASSERT_EQ(Z->raw_Save(Auto), S_OK);
        EXPECT_EQ(PropValue(Z.Get(), QStringLiteral("LastSaveLevel")).ToInteger(), Kernel);
    }
    // Late bound, with the argument converted to the declared type.
    IZorbelDisp(ZComPtr<IDispatch>(Z.As<IDispatch>())).Save(1);
    EXPECT_EQ(IZorbelDisp(Z.As<IDispatch>()).PropValue(QStringLiteral("LastSaveLevel")).ToInteger(), 0);
    TExcepInfo Info;
    // The string "2" is converted to the declared integer type, giving level 2 - 1 = 1; "x" cannot
    // be converted, no argument or two arguments break the count, and id 42 names no member.
    EXPECT_EQ(Z->Invoke(10, DISPATCH_METHOD, {Variant(QStringLiteral("2"))}, nullptr, &Info), S_OK);
    EXPECT_EQ(PropValue(Z.Get(), QStringLiteral("LastSaveLevel")).ToInteger(), 1);
    EXPECT_EQ(Z->Invoke(10, DISPATCH_METHOD, {Variant(QStringLiteral("x"))}, nullptr, &Info), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Z->Invoke(10, DISPATCH_METHOD, {}, nullptr, &Info), DISP_E_PARAMNOTOPTIONAL);
    EXPECT_EQ(Z->Invoke(10, DISPATCH_METHOD, {Variant(1), Variant(2)}, nullptr, &Info), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Z->Invoke(42, DISPATCH_METHOD, {}, nullptr, &Info), DISP_E_MEMBERNOTFOUND);
}

TEST_F(AutomationTest, LiveObjectsKeepOrderAndViewsNeverJoin) {
    ZComPtr<IZorbel> A = NewCustomer(), B = NewCustomer(), C = NewCustomer();
    TIZDebug* Dbg = nullptr;
    // NewZView makes a view of the given class, sets Dbg to the raw object and answers its
    // interface.
    ZComPtr<IZDebug> D = NewZView<TIZDebug, IZDebug>(ZCLASS_DEBUG, Dbg);
    ASSERT_TRUE(D);
    // Releasing the middle wrapper leaves the others in their creation order, and the debug view
    // never appears in the list.
    B = nullptr;
    ASSERT_EQ(LiveObjects().size(), 2u);
    EXPECT_EQ(LiveObjects()[0], WrapperOf(A.Get()));
    EXPECT_EQ(LiveObjects()[1], WrapperOf(C.Get()));

    // A plainly made view of the server's class counts for its unloading.
    auto CanUnloadNow = reinterpret_cast<TDllEntry>(Shop.Entry("DllCanUnloadNow"));
    A = nullptr;
    C = nullptr;
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    D = nullptr;
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST_F(AutomationTest, ReleaseAllZorbelLinks) {
    ReleaseAllZorbelLinks();  // nothing live: nothing happens
    ZComPtr<IZorbel> Z = Customer(QStringLiteral("ALFKI"));
    TZorbel* Obj = ObjectOf(Z.Get());
    ASSERT_EQ(Obj->RefCount(), 1);
    // Each wrapper gives back its loaded object, so the count drops to 0 while the wrapper keeps
    // the key; the next Handle fetches the same cached object and holds it again.
    ReleaseAllZorbelLinks();
    EXPECT_EQ(Obj->RefCount(), 0);
    Variant Key;
    EXPECT_EQ(Z->get_Key(&Key), S_OK);
    EXPECT_EQ(Key.ToString(), QStringLiteral("ALFKI"));
    EXPECT_EQ(WrapperOf(Z.Get())->HeldZorbel(), nullptr);
    EXPECT_EQ(ObjectOf(Z.Get()), Obj);
    EXPECT_EQ(Obj->RefCount(), 1);

    // A new object is kept: nothing else could find it again.
    ZComPtr<IZorbel> N = NewCustomer();
    TZorbel* New = ObjectOf(N.Get());
    ReleaseAllZorbelLinks();
    EXPECT_EQ(New->RefCount(), 1);
}

// Handles are positive ids, the same on repeated calls, and valid for objects only;
// ZorbelListFromHandle refuses them.
TEST_F(AutomationTest, HandlesAreTableIds) {
    qint32 H1 = 0, H2 = 0;
    {
        ZComPtr<IZorbel> Z = Customer(QStringLiteral("ALFKI"));
        ASSERT_EQ(Z->get_Handle(&H1), S_OK);
        ASSERT_EQ(Z->get_Handle(&H2), S_OK);
        EXPECT_GT(H1, 0);
        EXPECT_EQ(H1, H2);
        EXPECT_NE(ZorbelFromHandle(H1), nullptr);
        EXPECT_EQ(ZorbelListFromHandle(H1), nullptr);
    }
    // Clearing the cache frees the object, so its id stands for nothing; the reloaded customer
    // gets a new id, different from the old one, and 0 stands for no object.
    Cache->ClearAll();
    EXPECT_EQ(ZorbelFromHandle(H1), nullptr);
    ZComPtr<IZorbel> Z = Customer(QStringLiteral("ALFKI"));
    qint32 H3 = 0;
    ASSERT_EQ(Z->get_Handle(&H3), S_OK);
    EXPECT_NE(H3, H1);
    EXPECT_EQ(ZorbelFromHandle(0), nullptr);
}

// What a generated reference setter does with the client's object: the
// handle finds the object; a stale one raises and names the setter.
TEST_F(AutomationTest, ClientHandlesFindObjectsOrRaise) {
    ZComPtr<IZorbel> Z = Customer(QStringLiteral("ALFKI"));
    qint32 H = 0;
    ASSERT_EQ(Z->get_Handle(&H), S_OK);
    // A valid handle resolves as it does in ZorbelFromHandle; a stale one raises an EZorbelError
    // whose text names the given setter and the handle.
    EXPECT_EQ(ZorbelOfClientHandle(H, QStringLiteral("TIOrder.Set_Customer")), ZorbelFromHandle(H));
    Z = nullptr;
    Cache->ClearAll();
    EXPECT_EQ(Raised([&] { ZorbelOfClientHandle(H, QStringLiteral("TIOrder.Set_Customer")); }),
              QStringLiteral("EZorbelError: TIOrder.Set_Customer: handle %1 stands for no zorbel").arg(H));
}

TEST_F(AutomationTest, NewObjectGoesWithItsWrapperUnlessHeld) {
    // An edited new object held only by its wrapper is freed with it, so its handle goes stale.
    qint32 H = 0;
    {
        ZComPtr<IZorbel> Z = NewCustomer();
        ASSERT_EQ(Z->put_PropValue(QStringLiteral("CompanyName"), Variant::FromOleStr(QStringLiteral("x"))), S_OK);
        ASSERT_EQ(Z->get_Handle(&H), S_OK);
        ASSERT_NE(ZorbelFromHandle(H), nullptr);
    }
    EXPECT_EQ(ZorbelFromHandle(H), nullptr);

    TZorbel* Obj = nullptr;
    TMemoryList* List = nullptr;
    {
        ZComPtr<IZorbel> Z = NewCustomer();
        Obj = ObjectOf(Z.Get());
        // Once a list also holds the object, releasing the wrapper leaves it alive in the list
        // with a count of 0.
        List = NewMemoryList({}, static_cast<TZorbelClass>(Obj->ClassType()));
        List->Load();
        List->AddZorbel(Obj);
    }
    EXPECT_NE(ZorbelFromHandle(ZorbelHandle(Obj)), nullptr);
    EXPECT_EQ(List->EntryCount(), 1);
    EXPECT_EQ(Obj->RefCount(), 0);
    // The list is emptied and the object freed by hand so nothing outlives the test.
    List->ClearItems();
    Obj->Free();
}

// A and B share one cached object: B changing its key while A holds it leaves A's edit in place
// and moves B alone to the other customer.
TEST_F(AutomationTest, SetKeyKeepsAnotherWrappersEdits) {
    ZComPtr<IZorbel> A = Customer(QStringLiteral("ALFKI"));
    ZComPtr<IZorbel> B = Customer(QStringLiteral("ALFKI"));
    TZorbel* Obj = ObjectOf(A.Get());
    ASSERT_EQ(ObjectOf(B.Get()), Obj);
    ASSERT_EQ(A->put_PropValue(QStringLiteral("CompanyName"), Variant::FromOleStr(QStringLiteral("x"))), S_OK);
    ASSERT_EQ(B->put_Key(Variant::FromOleStr(QStringLiteral("ANATR"))), S_OK);
    EXPECT_EQ(Obj->GetPropValue(QStringLiteral("CompanyName")).ToString(), QStringLiteral("x"));
    EXPECT_TRUE(Obj->IsModified());
    EXPECT_EQ(PropValue(B.Get(), QStringLiteral("CompanyName")).ToString(),
              QStringLiteral("Ana Trujillo Emparedados y helados"));
    // A alone holds it: the modifications are discarded.
    ASSERT_EQ(A->put_Key(Variant::FromOleStr(QStringLiteral("ANATR"))), S_OK);
    EXPECT_FALSE(Obj->IsModified());
    EXPECT_EQ(Obj->GetPropValue(QStringLiteral("CompanyName")).ToString(), QStringLiteral("Alfreds Futterkiste"));
    // A new object is freed by Set_Key.
    ZComPtr<IZorbel> N = NewCustomer();
    qint32 H = 0;
    ASSERT_EQ(N->get_Handle(&H), S_OK);
    // Changing the key of a new object frees it, so its old handle stands for nothing, while the
    // wrapper answers the new key.
    ASSERT_EQ(N->put_Key(Variant::FromOleStr(QStringLiteral("ALFKI"))), S_OK);
    EXPECT_EQ(ZorbelFromHandle(H), nullptr);
    Variant Key;
    EXPECT_EQ(N->get_Key(&Key), S_OK);
    EXPECT_EQ(Key.ToString(), QStringLiteral("ALFKI"));
}

TEST_F(AutomationTest, WrongThreadRunsNothing) {
    ZComPtr<IZorbel> Z = Customer(QStringLiteral("ALFKI"));
    HRESULT Hr = S_OK;
    // A call from another thread answers RPC_E_WRONG_THREAD and changes nothing; Hr is read only
    // after join.
    std::thread T([&] { Hr = Z->put_PropValue(QStringLiteral("CompanyName"), Variant::FromOleStr(QStringLiteral("y"))); });
    T.join();
    EXPECT_EQ(Hr, RPC_E_WRONG_THREAD);
    EXPECT_EQ(PropValue(Z.Get(), QStringLiteral("CompanyName")).ToString(), QStringLiteral("Alfreds Futterkiste"));
}

// --- The cache views.

TEST_F(AutomationTest, CacheViewItemFailures) {
    {
        // Loads the customer and then releases the wrapper, so the TCustomer class cache exists
        // and holds the entry.
        ZComPtr<IZorbel> Z = Customer(QStringLiteral("ALFKI"));
        ObjectOf(Z.Get());
    }
    const int Index = ClassCacheIndex(QStringLiteral("TCustomer"));
    ASSERT_GE(Index, 0);
    TIZCache* View = nullptr;
    ZComPtr<IZCache> C = NewZView<TIZCache, IZCache>(ZCLASS_CACHE, View);
    ASSERT_TRUE(C);
    // FIndex picks the class cache the view shows; ZorbelName drops the leading T of the class
    // name.
    View->FIndex = Index;
    QString Name;
    EXPECT_EQ(C->get_ZorbelName(&Name), S_OK);
    EXPECT_EQ(Name, QStringLiteral("Customer"));

    IZorbel* Item = nullptr;
    ASSERT_EQ(C->get_Item(0, &Item), S_OK);
    // std::exchange hands the reference to Got and resets Item, so the later checks see the
    // failures leave it nullptr.
    ZComPtr<IZorbel> Got = ZComPtr<IZorbel>::Attach(std::exchange(Item, nullptr));
    EXPECT_EQ(PropValue(Got.Get(), QStringLiteral("CompanyName")).ToString(), QStringLiteral("Alfreds Futterkiste"));
    Got = nullptr;

    // With the library name "Nope" no coclass is found for the class.
    SetLibName(QStringLiteral("Nope"));
    EXPECT_EQ(C->get_Item(0, &Item), E_UNEXPECTED);
    EXPECT_EQ(ErrorText(), QString::fromLatin1(RS_AX_NOCOCLASS));
    SetLibName(QStringLiteral("Shop"));

    const QString Store = ComRegistryFile();
    // Putting a directory in place of the registry file makes reading the registry fail; the file
    // is moved back afterwards.
    ASSERT_TRUE(QFile::rename(Store, Store + QStringLiteral(".saved")));
    ASSERT_TRUE(QDir().mkdir(Store));
    EXPECT_EQ(C->get_Item(0, &Item), E_UNEXPECTED);
    EXPECT_EQ(ErrorText(), QString::fromLatin1(RS_AX_READREGISTRY));
    ASSERT_TRUE(QDir().rmdir(Store));
    ASSERT_TRUE(QFile::rename(Store + QStringLiteral(".saved"), Store));

    QString Other;
    ASSERT_EQ(ComRegistryRead(QStringLiteral("Shop.NotZorbel\\CLSID"), QString(), Other), S_OK);
    // Pointing Shop.Customer at the CLSID of Shop.NotZorbel makes the created object lack IZorbel,
    // and Item stays nullptr.
    ASSERT_EQ(ComRegistryUpdate({{QStringLiteral("Shop.Customer\\CLSID"), QString(), Other}}), S_OK);
    EXPECT_EQ(C->get_Item(0, &Item), E_UNEXPECTED);
    EXPECT_EQ(ErrorText(), QString::fromLatin1(RS_AX_NOIZORBEL));
    EXPECT_EQ(Item, nullptr);

    // Registering again restores the entries; then the class's server path is pointed at a library
    // that does not exist.
    Shop.Register();
    QString Clsid;
    ASSERT_EQ(ComRegistryRead(QStringLiteral("Shop.Customer\\CLSID"), QString(), Clsid), S_OK);
    ASSERT_EQ(ComRegistryUpdate({{QStringLiteral("CLSID\\%1\\InprocServer32").arg(Clsid), QString(),
                                  Shop.FilePath(QStringLiteral("gone.so"))}}),
              S_OK);
    EXPECT_EQ(C->get_Item(0, &Item), E_MOD_NOT_FOUND);

    // A view over an index that no class cache has.
    View->FIndex = 999;
    qint32 Count = 0;
    // With no class cache at index 999, Count fails while ZorbelName answers an empty string.
    EXPECT_TRUE(FAILED(C->get_Count(&Count)));
    EXPECT_EQ(C->get_ZorbelName(&Name), S_OK);
    EXPECT_EQ(Name, QString());
}

TEST_F(AutomationTest, CachesView) {
    Cache->ClearAll();
    LoadRange(1, 3);
    // Three objects of one class and two of the child class: five in all, over at least two class
    // caches.
    LoadRange(4, 5, &TMemoryZorbelChild::ClassInfo());
    TIZCaches* View = nullptr;
    ZComPtr<IZCaches> C = NewZView<TIZCaches, IZCaches>(ZCLASS_CACHEs, View);
    ASSERT_TRUE(C);
    qint32 Count = 0, Total = 0, Ms = 0;
    EXPECT_EQ(C->get_Count(&Count), S_OK);
    EXPECT_EQ(Count, Cache->ClassCacheCount());
    EXPECT_GE(Count, 2);
    EXPECT_EQ(C->get_TotalCount(&Total), S_OK);
    EXPECT_EQ(Total, 5);

    // The setter writes the unsigned global Z_EXPIRATIONTIMEMS; a negative value is a range error
    // and leaves 5000 in place.
    EXPECT_EQ(C->put_ExpirationTimeMS(5000), S_OK);
    EXPECT_EQ(Z_EXPIRATIONTIMEMS, 5000u);
    EXPECT_EQ(C->put_ExpirationTimeMS(-1), E_UNEXPECTED);
    EXPECT_EQ(ErrorText(), QStringLiteral("Range check error"));
    EXPECT_EQ(C->get_ExpirationTimeMS(&Ms), S_OK);
    EXPECT_EQ(Ms, 5000);

    IZCache* Item = nullptr;
    // Item takes a class cache index and answers that cache's view, here the child class with its
    // two objects.
    ASSERT_EQ(C->get_Item(ClassCacheIndex(QStringLiteral("TMemoryZorbelChild")), &Item), S_OK);
    ZComPtr<IZCache> Child = ZComPtr<IZCache>::Attach(Item);
    ASSERT_TRUE(Child);
    EXPECT_EQ(Child->get_Count(&Count), S_OK);
    EXPECT_EQ(Count, 2);

    EXPECT_EQ(C->raw_ClearAll(), S_OK);
    EXPECT_EQ(C->get_TotalCount(&Total), S_OK);
    EXPECT_EQ(Total, 0);
}

TEST_F(AutomationTest, WithoutClassReferencesViewsAreNil) {
    // With the class references nil, the item getters succeed and answer nil.
    ZCLASS_CACHE = nullptr;
    ZCLASS_SORTOPTION = nullptr;
    TIZCaches* CV = nullptr;
    ZComPtr<IZCaches> C = NewZView<TIZCaches, IZCaches>(&TIZCaches::ClassInfo(), CV);
    IZCache* Item = reinterpret_cast<IZCache*>(0);
    EXPECT_EQ(C->get_Item(0, &Item), S_OK);
    EXPECT_EQ(Item, nullptr);

    TMemoryList* List = NewMemoryList();
    TIZSortOptions* SV = nullptr;
    ZComPtr<IZSortOptions> S = NewZView<TIZSortOptions, IZSortOptions>(&TIZSortOptions::ClassInfo(), SV);
    // SetList ties the sort view to the list.
    SV->SetList(List);
    IZSortOption* Opt = nullptr;
    EXPECT_EQ(S->get_Item(0, &Opt), S_OK);
    EXPECT_EQ(Opt, nullptr);
    // A wrong class gives nil too.
    ZCLASS_SORTOPTION = &TIZDebug::ClassInfo();
    EXPECT_EQ(S->get_Item(0, &Opt), S_OK);
    EXPECT_EQ(Opt, nullptr);
}

// --- The debug view.

TEST_F(AutomationTest, DebugView) {
    TIZDebug* View = nullptr;
    ZComPtr<IZDebug> D = NewZView<TIZDebug, IZDebug>(ZCLASS_DEBUG, View);
    ASSERT_TRUE(D);
    // Add prefixes the line with "ActiveX: "; Item(-1) reads the last line.
    ASSERT_EQ(D->raw_Add(QStringLiteral("hello")), S_OK);
    QString Line;
    ASSERT_EQ(D->get_Item(-1, &Line), S_OK);
    EXPECT_TRUE(Line.endsWith(QStringLiteral("ActiveX: hello"))) << Line.toStdString();

    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("debug.txt"));
    {
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        // The file is first filled with 100000 'o' bytes, so a save that left any of them would be
        // caught.
        F.write(QByteArray(100000, 'o'));
    }
    qint32 Count = 0;
    ASSERT_EQ(D->get_Count(&Count), S_OK);
    // The saved file holds one line per debug entry and replaces the old content; after this save
    // the debug list is empty.
    ASSERT_EQ(D->raw_SaveToFile(File, -1), S_OK);
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QByteArray Saved = F.readAll();
    EXPECT_FALSE(Saved.contains("ooo"));
    EXPECT_EQ(Saved.count('\n'), Count);
    EXPECT_TRUE(Saved.contains("ActiveX: hello"));
    EXPECT_EQ(D->get_Count(&Count), S_OK);
    EXPECT_EQ(Count, 0);

    ASSERT_EQ(D->raw_Add(QStringLiteral("kept")), S_OK);
    // Saving to a directory fails with E_FAIL; the error text is also added as a debug line, so
    // Count becomes 2 ("kept" and the error) and the list is not cleared.
    EXPECT_EQ(D->raw_SaveToFile(Dir.path(), 0), E_FAIL);
    const QString Expected = QStringLiteral("TIZDebug.SaveToFile: Cannot create file [%1]").arg(Dir.path());
    EXPECT_EQ(ErrorText(), Expected);
    EXPECT_EQ(D->get_Count(&Count), S_OK);
    EXPECT_EQ(Count, 2);
    ASSERT_EQ(D->get_Item(-1, &Line), S_OK);
    EXPECT_TRUE(Line.endsWith(Expected));

    qint16 Active = 0;
    EXPECT_EQ(D->get_Active(&Active), S_OK);
    EXPECT_EQ(Active, -1);
}

// --- The sort views.

TEST_F(AutomationTest, SortOptionsView) {
    TMemoryList* List = NewMemoryList({Variant(1), Variant(2)});
    List->Load();
    // The list gets two entries and two sort options; after SetList the view holds the one
    // reference on the list.
    List->Sorting()->Add(QStringLiteral("name"), soAscend);
    List->Sorting()->Add(QStringLiteral("amount"), soDescend);
    TIZSortOptions* View = nullptr;
    ZComPtr<IZSortOptions> S = NewZView<TIZSortOptions, IZSortOptions>(ZCLASS_SORTOPTIONS, View);
    ASSERT_TRUE(S);
    View->SetList(List);
    EXPECT_EQ(List->RefCount(), 1);

    IZSortOption* Raw = nullptr;
    ASSERT_EQ(S->get_Item(0, &Raw), S_OK);
    ZComPtr<IZSortOption> First = ZComPtr<IZSortOption>::Attach(Raw);
    ASSERT_TRUE(First);
    // Index 2 equals the current count, so the option is added at the end; index 5 lies past it
    // and is refused.
    EXPECT_EQ(S->put_Item(2, First.Get()), S_OK);
    EXPECT_EQ(List->Sorting()->Count(), 3);
    EXPECT_EQ(S->put_Item(5, First.Get()), E_UNEXPECTED);
    EXPECT_EQ(ErrorText(), QStringLiteral("List index out of bounds (5)"));

    qint32 Index = -1;
    // The name search trims blanks and ignores case; an unknown name raises with the sort options
    // class name.
    EXPECT_EQ(S->raw_FindIndex(QStringLiteral(" NAME "), &Index), S_OK);
    EXPECT_EQ(Index, 0);
    EXPECT_EQ(S->raw_FindIndex(QStringLiteral("zz"), &Index), E_UNEXPECTED);
    EXPECT_EQ(ErrorText(), QStringLiteral("TShopSortOptions: Index out of bounds (zz)"));

    // Changing a sorting invalidates the list at once; a bad one changes nothing.
    List->Log.clear();
    EXPECT_EQ(First->put_Sorting(3), S_OK);
    EXPECT_EQ(List->Sorting()->GetItem(0)->Sorting(), soDescend);
    EXPECT_TRUE(List->Log.contains(QStringLiteral("Begin")));
    // 7 is out of range: the call fails and the sorting stays soDescend.
    EXPECT_EQ(First->put_Sorting(7), E_UNEXPECTED);
    EXPECT_EQ(ErrorText(), QStringLiteral("Range check error"));
    EXPECT_EQ(List->Sorting()->GetItem(0)->Sorting(), soDescend);
    QString Name;
    EXPECT_EQ(First->get_Name(&Name), S_OK);
    EXPECT_EQ(Name, QStringLiteral("name"));

    // First is bound to index 0, not to one option, so after Delete(0) it shows the option that
    // moved up.
    EXPECT_EQ(S->raw_Delete(0), S_OK);
    EXPECT_EQ(First->get_Name(&Name), S_OK);
    EXPECT_EQ(Name, QStringLiteral("amount"));
    EXPECT_EQ(S->raw_Clear(), S_OK);
    EXPECT_EQ(List->Sorting()->Count(), 0);

    // A list that belongs to a parent object is given back by
    // ReleaseAllZorbelLinks; its views then fail.
    EXPECT_EQ(List->RefCount(), 2);
    ReleaseAllZorbelLinks();
    EXPECT_EQ(List->RefCount(), 2);  // no parent: kept
    First = nullptr;
    S = nullptr;
    EXPECT_EQ(List->RefCount(), 0);
}

TEST_F(AutomationTest, SortViewsGiveBackAParentsList) {
    TMemoryZorbel* Parent = LoadRange(1, 1).first();
    ASSERT_NE(Parent, nullptr);
    TMemoryList* List = NewMemoryList({}, &TMemoryZorbel::ClassInfo(), Parent);
    TIZSortOptions* View = nullptr;
    ZComPtr<IZSortOptions> S = NewZView<TIZSortOptions, IZSortOptions>(ZCLASS_SORTOPTIONS, View);
    View->SetList(List);
    // A list with a parent object is given back, so its count drops to 0 and the view then fails
    // with RS_AX_LISTRELEASED.
    ReleaseAllZorbelLinks();
    EXPECT_EQ(List->RefCount(), 0);
    EXPECT_EQ(S->raw_Add(QStringLiteral("a"), 1), E_UNEXPECTED);
    EXPECT_EQ(ErrorText(), QString::fromLatin1(RS_AX_LISTRELEASED));
}

// --- The list wrapper and the system root.

// A client-made object wrapper answering a fixed handle (no object behind).
class TFixedHandle : public TIZorbel {
    // Supplies the ClassInfo that NewZView takes.
    Z_DECLARE_CLASS(TFixedHandle, TIZorbel)
public:
    qint32 FHandle = 0;
    // No object is ever made behind this wrapper; only the handle it answers matters.
    TZorbel* _CreateZorbel(const Variant&) override { return nullptr; }
    qint32 Get_Handle() override { return FHandle; }

protected:
    // Construction goes through NewZView, which answers the interface with its reference.
    TFixedHandle() = default;
    ~TFixedHandle() override = default;
};
Z_IMPLEMENT_CLASS(TFixedHandle) {}

ZComPtr<IZorbel> FixedHandle(qint32 Handle) {
    TFixedHandle* Made = nullptr;
    ZComPtr<IZorbel> Z = NewZView<TFixedHandle, IZorbel>(&TFixedHandle::ClassInfo(), Made);
    Made->FHandle = Handle;
    return Z;
}

class ListAndSystemTest : public AutomationTest {
protected:
    void SetUp() override {
        AutomationTest::SetUp();
        // The root tests change these globals, so they are saved here and restored in TearDown.
        SavedConnection = Z_DBConnection;
        SavedUser = Z_DBUsername;
        SavedPassword = Z_DBPassword;
        Root = CreateOleObject(QStringLiteral("Shop.ZorbelSystem")).As<IZorbelSystem>();
        ASSERT_TRUE(Root);
    }
    void TearDown() override {
        Root = nullptr;
        Z_DBConnection = SavedConnection;
        Z_DBUsername = SavedUser;
        Z_DBPassword = SavedPassword;
        AutomationTest::TearDown();
    }
    static ZComPtr<IZorbelList> NewList() {
        ZComPtr<IZorbelList> L = CreateOleObject(QStringLiteral("Shop.CustomerList")).As<IZorbelList>();
        EXPECT_TRUE(L);
        return L;
    }
    static TIZorbelList* ListWrapperOf(IZorbelList* L) { return dynamic_cast<TIZorbelList*>(L); }
    static qint32 CountOf(IZorbelList* L) {
        qint32 N = -1;
        EXPECT_EQ(L->get_Count(&N), S_OK) << ErrorText().toStdString();
        return N;
    }
    // The cached customer Key (no wrapper holds it).
    static TZorbel* CustomerObject(const QString& Key) {
        ZComPtr<IZorbel> W = Customer(Key);
        return ObjectOf(W.Get());
    }
    // The customer's own list, as a generated getter hands it out.
    static TZorbelList* FriendsOf(TZorbel* Customer) {
        // The property is read through the class's property info, as a generated getter does;
        // nullptr when the property or object is missing.
        const TPropInfo* P = Customer->ClassType()->FindProp(QStringLiteral("Friends"));
        TObject* Got = P ? GetObjectProp(Customer, P) : nullptr;
        EXPECT_NE(Got, nullptr);
        return Got ? Got->As<TZorbelList>() : nullptr;
    }
    // Event type 0 makes Qt deliver every event posted to the system's handle, so relayed status
    // events take effect here.
    static void Deliver() { QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0); }
    static TZorbelList* ListOf(IZorbelList* L) {
        qint32 H = 0;
        EXPECT_EQ(L->get_Handle(&H), S_OK);
        return ZorbelListFromHandle(H);
    }

    ZComPtr<IZorbelSystem> Root;
    QString SavedConnection, SavedUser, SavedPassword;
};

TEST_F(ListAndSystemTest, KeyFunctionsLateBound) {
    IZorbelSystemDisp R(Root.As<IDispatch>());
    // With true, integer 3 and double 3.0 compare as -1; with false they are equal.
    EXPECT_EQ(R.KeyCompare(Variant(3), Variant(3.0), true), -1);
    EXPECT_EQ(R.KeyCompare(Variant(3), Variant(3.0), false), 0);
    EXPECT_EQ(R.KeyToStr(Variant::Null()), QStringLiteral("(null)"));
    // Null shows as "(null)", text is quoted, and array elements are joined with "; ".
    EXPECT_EQ(R.KeyToStr(Variant::FromOleStr(QStringLiteral("abc"))), QStringLiteral("'abc'"));
    Variant A = Variant::CreateArray(0, 1, varVariant);
    A.PutElement(0, Variant(1));
    A.PutElement(1, Variant(2));
    EXPECT_EQ(R.KeyToStr(A), QStringLiteral("1; 2"));
    EXPECT_FALSE(R.KeyValid(Variant()));
    // Empty is no valid key, while an empty string is.
    EXPECT_TRUE(R.KeyValid(Variant::FromOleStr(QString())));
    qint32 Cmp = 0;
    // The direct call takes 1 for true and answers through the out parameter.
    EXPECT_EQ(Root->raw_KeyCompare(Variant(3), Variant(3.0), 1, &Cmp), S_OK);
    EXPECT_EQ(Cmp, -1);
}

TEST_F(ListAndSystemTest, GetZorbelByNameAndItsFailures) {
    IZorbelSystemDisp R(Root.As<IDispatch>());
    IZorbelDisp A = R.GetZorbel(QStringLiteral("Customer"), Variant::FromOleStr(QStringLiteral("ANATR")));
    // The short name is taken within the library, so "Customer" and "Shop.Customer" give the same
    // object and so the same handle.
    IZorbelDisp B = R.GetZorbel(QStringLiteral("Shop.Customer"), Variant::FromOleStr(QStringLiteral("ANATR")));
    EXPECT_EQ(A.Key().ToString(), QStringLiteral("ANATR"));
    EXPECT_EQ(A.Handle(), B.Handle());

    struct Case {
        QString Name;
        QString Text;
    } Cases[] = {
        {QStringLiteral("Other.Customer"), QStringLiteral("Class not registered in the registry.")},
        {QStringLiteral("Shop.NotZorbel"), QStringLiteral("Shop.NotZorbel does not implement IZorbel.")},
        {QStringLiteral("NotZorbel"), QStringLiteral("Shop.NotZorbel does not implement IZorbel.")},
    };
    // Each failure leaves the out pointer nullptr and sets the error text; the short "NotZorbel"
    // is resolved to "Shop.NotZorbel" before the check.
    for (const Case& C : Cases) {
        IZorbel* Got = nullptr;
        EXPECT_TRUE(FAILED(Root->raw_GetZorbel(C.Name, Variant::FromOleStr(QStringLiteral("ANATR")), &Got)));
        EXPECT_EQ(Got, nullptr);
        EXPECT_EQ(ErrorText(), C.Text);
    }
    // A factory that raises: a failure, never a success with nil.
    IZorbel* Got = nullptr;
    EXPECT_TRUE(FAILED(Root->raw_GetZorbel(QStringLiteral("Broken"), Variant(1), &Got)));
    EXPECT_EQ(Got, nullptr);

    const QString Store = ComRegistryFile();
    // As before, a directory in place of the registry file makes the lookup fail with
    // RS_AX_READREGISTRY.
    ASSERT_TRUE(QFile::rename(Store, Store + QStringLiteral(".saved")));
    ASSERT_TRUE(QDir().mkdir(Store));
    EXPECT_TRUE(FAILED(Root->raw_GetZorbel(QStringLiteral("Customer"), Variant(1), &Got)));
    EXPECT_EQ(ErrorText(), QString::fromLatin1(RS_AX_READREGISTRY));
    ASSERT_TRUE(QDir().rmdir(Store));
    ASSERT_TRUE(QFile::rename(Store + QStringLiteral(".saved"), Store));
}

TEST_F(ListAndSystemTest, ViewsFollowTheClassReferences) {
    ZComPtr<IZorbelList> L = NewList();
    IZCaches* C = nullptr;
    IZDebug* D = nullptr;
    IZSortOptions* S = nullptr;
    // With nil class references each getter succeeds and answers nil, and get_Sorting makes no
    // list for the wrapper.
    ZCLASS_CACHEs = ZCLASS_DEBUG = ZCLASS_SORTOPTIONS = nullptr;
    EXPECT_EQ(Root->get_Cache(&C), S_OK);
    EXPECT_EQ(Root->get_Debug(&D), S_OK);
    EXPECT_EQ(L->get_Sorting(&S), S_OK);
    EXPECT_EQ(C, nullptr);
    EXPECT_EQ(D, nullptr);
    EXPECT_EQ(S, nullptr);
    EXPECT_EQ(ListWrapperOf(L.Get())->HeldList(), nullptr);

    ZCLASS_CACHEs = Classes[1];
    ZCLASS_DEBUG = Classes[2];
    ZCLASS_SORTOPTIONS = Classes[4];
    ASSERT_EQ(Root->get_Cache(&C), S_OK);
    ASSERT_EQ(Root->get_Debug(&D), S_OK);
    ASSERT_EQ(L->get_Sorting(&S), S_OK);
    ZComPtr<IZCaches> CC = ZComPtr<IZCaches>::Attach(C);
    ZComPtr<IZDebug> DD = ZComPtr<IZDebug>::Attach(D);
    ZComPtr<IZSortOptions> SS = ZComPtr<IZSortOptions>::Attach(S);
    EXPECT_TRUE(CC && DD && SS);
    // Once the views are made, the list is held by the list wrapper and by the sorting view.
    EXPECT_EQ(ListOf(L.Get())->RefCount(), 2);  // wrapper and view
}

TEST_F(ListAndSystemTest, ConnectionUserAndPasswordThroughTheRoot) {
    IZorbelSystemDisp R(Root.As<IDispatch>());
    {
        ZComPtr<IZorbel> A = Customer(QStringLiteral("ALFKI"));
        ObjectOf(A.Get());
    }
    const qint64 Cached = Cache->TotalCount();
    ASSERT_GT(Cached, 0);
    const QString Db = Shop.FilePath(QStringLiteral("b.db"));
    // With false the connection changes but the cache keeps its objects.
    R.SetDBConnection(Db, false);
    EXPECT_EQ(Z_DBConnection, Db);
    EXPECT_EQ(R.DBConnection(), Db);
    EXPECT_EQ(Cache->TotalCount(), Cached);

    R.SetDBUserName(QStringLiteral("zorbels"));
    EXPECT_EQ(Z_DBUsername, QStringLiteral("zorbels"));
    EXPECT_EQ(R.DBUserName(), QStringLiteral("zorbels"));
    R.SetDBPassWord(QStringLiteral("s3cret"));
    EXPECT_EQ(Z_DBPassword, QStringLiteral("s3cret"));
    // The password getter always answers an empty string.
    EXPECT_EQ(R.DBPassWord(), QString());

    // The password never comes back, nor reaches a debug line.
    const struct {
        QString Connection;
        QString Shown;
    } Cases[] = {
        {QStringLiteral("DSN=zs;UID=u;PWD=s3cret"), QStringLiteral("DSN=zs;UID=u;PWD=***")},
        {QStringLiteral("host=h password=s3cret dbname=d"), QStringLiteral("host=h password=*** dbname=d")},
        {QStringLiteral("postgresql://u:s3cret@h/d"), QStringLiteral("postgresql://u:***@h/d")},
    };
    for (const auto& C : Cases) {
        R.SetDBConnection(C.Connection, false);
        EXPECT_EQ(Z_DBConnection, C.Connection);
        EXPECT_EQ(R.DBConnection(), C.Shown);
    }
    EXPECT_TRUE(Debug.Containing(QStringLiteral("s3cret")).isEmpty());
}

// Every form of the password table: DBConnection shows no piece of the
// password, DBPassWord reads "", and no debug line holds one.
TEST_F(ListAndSystemTest, NoPasswordFormComesBackFromTheRoot) {
    IZorbelSystemDisp R(Root.As<IDispatch>());
    for (const ztest::TPasswordCase& C : ztest::PasswordCases()) {
        // Mark starts a new window of debug lines, so Lines holds only what this case wrote.
        Debug.Mark();
        R.SetDBConnection(ztest::PasswordCaseText(C), false);
        R.SetDBPassWord(ztest::PasswordCaseVariable(C));
        QStringList Texts{R.DBConnection(), R.DBPassWord()};
        Texts << Debug.Lines();
        // TextsShowingPassword returns each text that reveals any piece of the password; joined,
        // the result must be empty, and the case name labels a failure.
        EXPECT_EQ(ztest::TextsShowingPassword(Texts, C).join(u'\n').toStdString(), "") << C.Name;
        EXPECT_EQ(R.DBPassWord(), QString()) << C.Name;
    }
}

TEST_F(ListAndSystemTest, ClearingTheCacheMakesWrappersGiveBackButKeepsNewObjects) {
    ZComPtr<IZorbel> A = Customer(QStringLiteral("ALFKI"));
    ZComPtr<IZorbel> B = Customer(QStringLiteral("ANATR"));
    ZComPtr<IZorbel> N = NewCustomer();
    ObjectOf(A.Get());
    ObjectOf(B.Get());
    TZorbel* New = ObjectOf(N.Get());
    ASSERT_EQ(N->put_PropValue(QStringLiteral("CompanyName"), Variant::FromOleStr(QStringLiteral("Neu"))), S_OK);
    const QString Db = Shop.FilePath(QStringLiteral("b.db"));
    // With -1 the connection change also clears the cache: loaded objects are given back and the
    // total drops to 0, while the edited new object stays with its wrapper.
    ASSERT_EQ(Root->raw_SetDBConnection(Db, -1), S_OK) << ErrorText().toStdString();
    EXPECT_EQ(Cache->TotalCount(), 0);
    EXPECT_EQ(Z_DBConnection, Db);
    EXPECT_EQ(WrapperOf(A.Get())->HeldZorbel(), nullptr);
    EXPECT_EQ(WrapperOf(N.Get())->HeldZorbel(), New);
    EXPECT_EQ(PropValue(N.Get(), QStringLiteral("CompanyName")).ToString(), QStringLiteral("Neu"));
    // The next member loads anew.
    EXPECT_EQ(PropValue(A.Get(), QStringLiteral("CompanyName")).ToString(), QStringLiteral("Alfreds Futterkiste"));
}

TEST_F(ListAndSystemTest, RelayGivesBackARefusedObjectOnly) {
    ZComPtr<IZorbel> W = Customer(QStringLiteral("ALFKI"));
    TZorbel* Obj = ObjectOf(W.Get());
    TStatusRecorder Events({seZorbelDestroy});
    // Destroying a held object is refused with EAbort, and no destroy event has been recorded yet.
    EXPECT_THROW(Obj->Destroy(), EAbort);
    EXPECT_EQ(Obj->RefCount(), 1);
    EXPECT_TRUE(Events.Texts(seZorbelDestroy).isEmpty());
    // Delivering the posted refusal makes the wrapper give back the object, count 0, while it
    // keeps the key.
    Deliver();
    EXPECT_TRUE(Events.Flush().size() > 0);
    EXPECT_EQ(WrapperOf(W.Get())->HeldZorbel(), nullptr);
    EXPECT_EQ(Obj->RefCount(), 0);
    Variant Key;
    ASSERT_EQ(W->get_Key(&Key), S_OK);
    EXPECT_EQ(Key.ToString(), QStringLiteral("ALFKI"));
    // With no holder left the destroy succeeds, and the wrapper loads the customer anew on the
    // next access.
    Obj->Destroy();
    Deliver();
    EXPECT_EQ(PropValue(W.Get(), QStringLiteral("CompanyName")).ToString(), QStringLiteral("Alfreds Futterkiste"));

    // Matched by serial, not by address: an event with this very address
    // but another serial (an object that lived there before) changes
    // nothing; one whose sender is a list or has no serial neither.
    ZComPtr<IZorbel> W2 = Customer(QStringLiteral("ANATR"));
    TZorbel* C = ObjectOf(W2.Get());
    ASSERT_EQ(W2->put_PropValue(QStringLiteral("CompanyName"), Variant::FromOleStr(QStringLiteral("Neu"))), S_OK);
    // None of these serials matches the object's own, so the wrapper keeps its object and its
    // edit.
    for (const quint64 Serial : {C->Serial() + 1000, C->Serial() - 1, quint64(0)}) {
        TZMessageInfo Info;
        Info.Event = seZorbelDestroy;
        Info.Sender = C;
        Info.SenderSerial = Serial;
        Info.Text = QStringLiteral("an earlier object at this address");
        ZorbelSystem()->StatusEvent(Info);
        Deliver();
        EXPECT_EQ(C->RefCount(), 1) << Serial;
        EXPECT_EQ(WrapperOf(W2.Get())->HeldZorbel(), C);
    }
    EXPECT_TRUE(C->IsModified());
    EXPECT_EQ(PropValue(W2.Get(), QStringLiteral("CompanyName")).ToString(), QStringLiteral("Neu"));
    // Reload drops the edit from the cached object.
    C->Reload();

    // An event about another object changes no wrapper.
    ZComPtr<IZorbel> N = NewCustomer();
    TZorbel* New = ObjectOf(N.Get());
    ASSERT_EQ(N->put_PropValue(QStringLiteral("CompanyName"), Variant::FromOleStr(QStringLiteral("Neu"))), S_OK);
    // The new object cannot be found again, so neither the refused destroy nor the refresh takes
    // it from its wrapper, and its edit survives.
    EXPECT_THROW(New->Destroy(), EAbort);
    ASSERT_EQ(Root->raw_RefreshZorbels(), S_OK);
    Deliver();
    EXPECT_EQ(WrapperOf(N.Get())->HeldZorbel(), New);
    EXPECT_EQ(New->RefCount(), 1);
    EXPECT_TRUE(New->IsNew());
    EXPECT_EQ(PropValue(N.Get(), QStringLiteral("CompanyName")).ToString(), QStringLiteral("Neu"));
}

TEST_F(ListAndSystemTest, AParentsListIsGivenBackWithItsParent) {
    // The same steps run once through RefreshZorbels and once through the relayed refusal of a
    // destroy.
    for (const bool ByRefresh : {false, true}) {
        SCOPED_TRACE(ByRefresh ? "refresh" : "relay");
        TZorbel* Parent = CustomerObject(QStringLiteral("ALFKI"));
        TZorbelList* Friends = FriendsOf(Parent);
        ZComPtr<IZorbelList> L = NewList();
        ListWrapperOf(L.Get())->SetList(Friends);
        ASSERT_EQ(L->put_Active(-1), S_OK);
        EXPECT_EQ(CountOf(L.Get()), 2);
        // The list holds its parent: the parent's count is 1 though no customer wrapper exists.
        EXPECT_EQ(Parent->RefCount(), 1);
        IZorbel* P = nullptr;
        ASSERT_EQ(L->get_Parent(&P), S_OK);
        ZComPtr<IZorbel> PW = ZComPtr<IZorbel>::Attach(P);
        // The Parent getter wraps that very object, not a copy loaded by key.
        EXPECT_EQ(WrapperOf(PW.Get())->HeldZorbel(), Parent);  // the very object
        PW = nullptr;

        if (ByRefresh) {
            ASSERT_EQ(Root->raw_RefreshZorbels(), S_OK);
        } else {
            EXPECT_THROW(Parent->Destroy(), EAbort);
            Deliver();
        }
        // Giving back the list also gives back the parent, whose count drops to 0.
        EXPECT_EQ(ListWrapperOf(L.Get())->HeldList(), nullptr);
        EXPECT_EQ(Parent->RefCount(), 0);
        Parent->Destroy();  // frees the customer and its list
        Deliver();
        qint32 N = 0;
        // After the parent is freed, member calls on the list fail with the released text, while
        // Active answers 0 and Parent nil.
        EXPECT_TRUE(FAILED(L->get_Count(&N)));
        EXPECT_EQ(ErrorText(), QStringLiteral("TICustomerList: list has been released. Requery the list from its "
                                              "parent zorbel to retrieve a new list object."));
        qint16 Active = -1;
        EXPECT_EQ(L->get_Active(&Active), S_OK);
        EXPECT_EQ(Active, 0);
        P = nullptr;
        EXPECT_EQ(L->get_Parent(&P), S_OK);
        EXPECT_EQ(P, nullptr);
    }
    // An own list stays with its wrapper.
    ZComPtr<IZorbelList> Own = NewList();
    const TZorbelList* Before = ListOf(Own.Get());
    ASSERT_EQ(Root->raw_RefreshZorbels(), S_OK);
    // A list the wrapper made itself is kept across a refresh.
    EXPECT_EQ(ListWrapperOf(Own.Get())->HeldList(), Before);
}

TEST_F(ListAndSystemTest, AddZorbelAndHandles) {
    ZComPtr<IZorbelList> L = NewList();
    ZComPtr<IZorbelList> L2 = NewList();
    qint32 H1 = 0, H2 = 0;
    ASSERT_EQ(L->get_Handle(&H1), S_OK);
    ASSERT_EQ(L2->get_Handle(&H2), S_OK);
    EXPECT_NE(H1, 0);
    EXPECT_NE(H1, H2);
    // The handle is a table id, distinct per list and not the list's address cut to 32 bits.
    EXPECT_NE(quint32(H1), quint32(reinterpret_cast<quintptr>(ListWrapperOf(L.Get())->HeldList())));

    ASSERT_EQ(L->put_Active(-1), S_OK);
    ASSERT_EQ(CountOf(L.Get()), 2);
    ZComPtr<IZorbel> N = NewCustomer();
    ASSERT_EQ(N->put_PropValue(QStringLiteral("CompanyName"), Variant::FromOleStr(QStringLiteral("Neu"))), S_OK);
    qint32 Index = -5;
    // Index -1 appends, so after the two loaded entries the new one lands at 2.
    ASSERT_EQ(L->raw_AddZorbel(N.Get(), -1, &Index), S_OK) << ErrorText().toStdString();
    EXPECT_EQ(Index, 2);
    IZorbel* Item = nullptr;
    ASSERT_EQ(L->get_Zorbel(2, &Item), S_OK);
    ZComPtr<IZorbel> It = ZComPtr<IZorbel>::Attach(Item);
    qint16 IsNew = 0;
    EXPECT_EQ(It->get_IsNew(&IsNew), S_OK);
    EXPECT_EQ(IsNew, -1);
    EXPECT_EQ(PropValue(It.Get(), QStringLiteral("CompanyName")).ToString(), QStringLiteral("Neu"));
    // The item wrapper stands for the same object, with its new flag and edit.
    EXPECT_EQ(ObjectOf(It.Get()), ObjectOf(N.Get()));
    qint32 Found = -5;
    EXPECT_EQ(L->raw_FindIndex2(N.Get(), &Found), S_OK);
    EXPECT_EQ(Found, 2);

    // Handles standing for no object: the list unchanged.
    for (const qint32 H : {qint32(2147483647), H2, qint32(0)}) {
        ZComPtr<IZorbel> Fake = FixedHandle(H);
        EXPECT_TRUE(FAILED(L->raw_AddZorbel(Fake.Get(), -1, &Index)));
        EXPECT_EQ(ErrorText(), QStringLiteral("TICustomerList.AddZorbel: handle %1 stands for no zorbel").arg(H));
        EXPECT_EQ(CountOf(L.Get()), 3);
        EXPECT_EQ(L->raw_FindIndex2(Fake.Get(), &Found), S_OK);
        EXPECT_EQ(Found, -1);
    }
    // Handle 0 on a fresh list wrapper makes no list.
    ZComPtr<IZorbelList> Fresh = NewList();
    ZComPtr<IZorbel> Zero = FixedHandle(0);
    EXPECT_EQ(Fresh->raw_FindIndex2(Zero.Get(), &Found), S_OK);
    EXPECT_EQ(Found, -1);
    // Looking up handle 0 in a fresh wrapper makes no list for it.
    EXPECT_EQ(ListWrapperOf(Fresh.Get())->HeldList(), nullptr);
    ASSERT_EQ(L->raw_ClearItems(), S_OK);
}

TEST_F(ListAndSystemTest, FreshWrapperAndThePlainClass) {
    ZComPtr<IZorbelList> L = NewList();
    qint16 Active = -1, Loading = -1, Modified = -1;
    IZorbel* P = nullptr;
    // A fresh list wrapper answers false and nil for these members without making a list.
    EXPECT_EQ(L->get_Active(&Active), S_OK);
    EXPECT_EQ(L->get_IsLoading(&Loading), S_OK);
    EXPECT_EQ(L->get_IsModified(&Modified), S_OK);
    EXPECT_EQ(L->get_Parent(&P), S_OK);
    EXPECT_EQ(L->raw_ClearItems(), S_OK);
    EXPECT_EQ(Active | Loading | Modified, 0);
    EXPECT_EQ(P, nullptr);
    EXPECT_EQ(ListWrapperOf(L.Get())->HeldList(), nullptr);
    // Count makes the list but leaves it unloaded, so 0 items with the wrapper as sole holder;
    // Load then fills in the two customers.
    EXPECT_EQ(CountOf(L.Get()), 0);  // made, not loaded
    ASSERT_NE(ListWrapperOf(L.Get())->HeldList(), nullptr);
    EXPECT_EQ(ListWrapperOf(L.Get())->HeldList()->RefCount(), 1);
    ASSERT_EQ(L->raw_Load(), S_OK);
    EXPECT_EQ(CountOf(L.Get()), 2);

    IZorbelListDisp D(L.As<IDispatch>());
    // Keys(1) answers the second key as an OleStr.
    EXPECT_EQ(D.Keys(1).ToString(), QStringLiteral("ANATR"));
    EXPECT_EQ(D.Keys(1).VarType(), varOleStr);
    EXPECT_EQ(D.FindIndex(Variant::FromOleStr(QStringLiteral("ANATR")), true), 1);
    EXPECT_EQ(D.FindZorbel(Variant::FromOleStr(QStringLiteral("ANATR")), false).Key().ToString(),
              QStringLiteral("ANATR"));
    EXPECT_FALSE(D.IsMultiKey());

    TIZorbelList* Made = nullptr;
    ZComPtr<IZorbelList> Plain = NewZView<TIZorbelList, IZorbelList>(&TIZorbelList::ClassInfo(), Made);
    ASSERT_TRUE(Plain);
    qint32 N = 0;
    // The plain class does not provide _CreateZorbelList, so its first member call fails with that
    // name.
    EXPECT_TRUE(FAILED(Plain->get_Count(&N)));
    EXPECT_EQ(ErrorText(), QStringLiteral("TIZorbelList: _CreateZorbelList not implemented"));
}

TEST_F(ListAndSystemTest, FilterNeedsADatabaseList) {
    ZComPtr<IZorbelList> L = NewList();
    // Filtering needs a TDBZorbelList; both the setter and the getter fail and name themselves.
    EXPECT_TRUE(FAILED(L->put_Filter(QStringLiteral("x"))));
    EXPECT_EQ(ErrorText(), QStringLiteral("TICustomerList.Set_Filter: filtering not supported (no TDBZorbelList)"));
    QString F;
    EXPECT_TRUE(FAILED(L->get_Filter(&F)));
    EXPECT_EQ(ErrorText(), QStringLiteral("TICustomerList.Get_Filter: filtering not supported (no TDBZorbelList)"));
}

TEST_F(ListAndSystemTest, SaveLevelsAndSearches) {
    ZComPtr<IZorbelList> L = NewList();
    ASSERT_EQ(L->put_Active(-1), S_OK);
    IZorbel* Item = nullptr;
    ASSERT_EQ(L->get_Zorbel(0, &Item), S_OK);
    ZComPtr<IZorbel> It = ZComPtr<IZorbel>::Attach(Item);
    ASSERT_EQ(It->put_PropValue(QStringLiteral("CompanyName"), Variant::FromOleStr(QStringLiteral("Neu"))), S_OK);
    qint16 Modified = 0;
    // After Save(1) the edited item is still modified; after Save(2) it is not.
    ASSERT_EQ(L->raw_Save(1), S_OK);
    EXPECT_EQ(It->get_IsModified(&Modified), S_OK);
    EXPECT_EQ(Modified, -1);
    ASSERT_EQ(L->raw_Save(2), S_OK);
    EXPECT_EQ(It->get_IsModified(&Modified), S_OK);
    EXPECT_EQ(Modified, 0);
    EXPECT_EQ(PropValue(It.Get(), QStringLiteral("LastSaveLevel")).ToInteger(), 0);
    // The lowest qint32 level, the end of the range for the level shift, must still be accepted.
    EXPECT_EQ(L->raw_Save(std::numeric_limits<qint32>::min()), S_OK);
    // The original name is written back and saved.
    ASSERT_EQ(It->put_PropValue(QStringLiteral("CompanyName"), Variant::FromOleStr(QStringLiteral("Alfreds Futterkiste"))),
              S_OK);
    ASSERT_EQ(It->raw_Save(1), S_OK);

    // A list that is not database-bound finds nothing by field values.
    IZorbelListDisp D(L.As<IDispatch>());
    // A list not bound to a database finds nothing by field value.
    EXPECT_FALSE(D.FindZorbel2(QStringLiteral("CompanyName"), Variant::FromOleStr(QStringLiteral("Ana")), 0));
}

TEST_F(ListAndSystemTest, OwnListsGoWithTheWrapperOrWhenTheViewLetsGo) {
    TStatusRecorder Events({seZorbelListDestroy});
    ZComPtr<IZorbelList> L = NewList();
    qint32 H = 0;
    ASSERT_EQ(L->get_Handle(&H), S_OK);
    IZSortOptions* S = nullptr;
    ASSERT_EQ(L->get_Sorting(&S), S_OK);
    ZComPtr<IZSortOptions> View = ZComPtr<IZSortOptions>::Attach(S);
    // Releasing the wrapper cannot free the list while the sort view holds it; the refusal is
    // posted as a destroy event.
    L = nullptr;  // refused: the view holds the list
    Events.Flush();
    EXPECT_TRUE(Events.Texts(seZorbelListDestroy)
                    .contains(QStringLiteral("Zorbellist cannot be freed because a reference still exists")));
    EXPECT_NE(ZorbelListFromHandle(H), nullptr);
    // Once the view lets go, the list is freed and its handle goes stale.
    View = nullptr;
    EXPECT_EQ(ZorbelListFromHandle(H), nullptr);

    // SetList over an own list frees the old one; a parent's list is only
    // given back.
    ZComPtr<IZorbelList> A = NewList();
    qint32 HA = 0;
    ASSERT_EQ(A->get_Handle(&HA), S_OK);
    TZorbel* Parent = CustomerObject(QStringLiteral("ALFKI"));
    TZorbelList* Friends = FriendsOf(Parent);
    // SetList frees the wrapper's own list (its handle goes stale) and holds the parent's list
    // once, which in turn holds the parent.
    ListWrapperOf(A.Get())->SetList(Friends);
    EXPECT_EQ(ZorbelListFromHandle(HA), nullptr);
    EXPECT_EQ(Friends->RefCount(), 1);
    EXPECT_EQ(Parent->RefCount(), 1);
    // SetList(nullptr) gives the list back, and with it the parent.
    ListWrapperOf(A.Get())->SetList(nullptr);
    EXPECT_EQ(Friends->RefCount(), 0);
    EXPECT_EQ(Parent->RefCount(), 0);
}

// --- Separate processes.

TEST_F(AutomationTest, RegisterAndCreateInOtherProcesses) {
    QTemporaryDir Dir;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    // Every child process reads and writes the registry in the temporary directory, away from the
    // test's own store.
    Env.insert(QStringLiteral("ZORBELS_REGISTRY_DIR"), Dir.path());
    // Run waits up to 60 seconds, optionally passes back the trimmed standard output, and answers
    // the exit code.
    auto Run = [&](const QString& Program, const QStringList& Args, QString* Out = nullptr) {
        QProcess P;
        P.setProcessEnvironment(Env);
        P.start(Program, Args);
        EXPECT_TRUE(P.waitForFinished(60000));
        if (Out)
            *Out = QString::fromUtf8(P.readAllStandardOutput()).trimmed();
        return P.exitCode();
    };
    // This local path hides the global test server object within the test.
    const QString Shop = QStringLiteral(ZTEST_SHOP_AX);
    const QStringList ClientArgs{QStringLiteral("Shop.Customer"), QStringLiteral("ALFKI"),
                                 QStringLiteral("CompanyName")};
    QString Out;
    ASSERT_EQ(Run(QStringLiteral(ZTEST_ZREGSVR), {Shop}), 0);
    // The client creates Shop.Customer, sets the key and prints the named property.
    EXPECT_EQ(Run(QStringLiteral(ZTEST_COMCLIENT), ClientArgs, &Out), 0);
    EXPECT_EQ(Out, QStringLiteral("Alfreds Futterkiste"));
    // After unregistering, the client fails with exit code 1 and prints the failure code.
    ASSERT_EQ(Run(QStringLiteral(ZTEST_ZREGSVR), {QStringLiteral("-u"), Shop}), 0);
    EXPECT_EQ(Run(QStringLiteral(ZTEST_COMCLIENT), ClientArgs, &Out), 1);
    EXPECT_EQ(Out, QStringLiteral("failed 0x80040154"));
    // A missing library makes registration exit with 1.
    EXPECT_EQ(Run(QStringLiteral(ZTEST_ZREGSVR), {Dir.filePath(QStringLiteral("missing.so"))}), 1);
    // A package without the server entry points (the kernel's do not count).
    EXPECT_EQ(Run(QStringLiteral(ZTEST_ZREGSVR),
                  {qEnvironmentVariable("ZORBELS_TEST_PACKAGES") + QStringLiteral("/testempty.so")}),
              1);
}

}  // namespace
