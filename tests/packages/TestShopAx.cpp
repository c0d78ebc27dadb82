// TestShopAx.cpp - a small automation server library, shaped like the ones
// the COM wizard generates, over a model of customers kept in memory.
//
// The library is named "Shop": its customer class TCustomer is served as
// "Shop.Customer" by TICustomer, whose _CreateZorbel fetches a stored
// customer through the system object when the key is valid and makes a new
// one otherwise. It declares its own views (TShopCache, ...) and sets the
// kernel's class references to them. "Shop.NotZorbel" is a class that does
// not implement IZorbel (tests point a program id at it).
//
// The store holds 'ALFKI' "Alfreds Futterkiste" and 'ANATR' "Ana Trujillo
// Emparedados y helados" when the library starts; a save writes the store
// and records its object level in LastSaveLevel.
//
// Lists: "Shop.CustomerList" (TICustomerList) makes its own list of every
// stored customer (TCustomerList, in key order); a customer owns a list of
// its own (Friends: every stored customer too, the customer as its parent),
// freed with Free(False) when the customer finalizes, as generated classes
// do. "Shop.ZorbelSystem" is the root; "Shop.Broken" is a class whose
// initialization raises.
#include "AutoObj.h"
#include "AxTestServer.h"
#include "PackageEntry.h"
#include "Z_Base.h"
#include "Z_Cache.h"
#include "Z_System.h"
#include "Zorbels_Impl.h"

#include <QMap>

namespace {

// Made by the unit's initialization, freed by its finalization: nothing
// here has a static destructor (the package is finalized by the loader,
// possibly after static destruction began).
QMap<QString, QString>* TheStore = nullptr;
QMap<QString, QString>& Store() {
    return *TheStore;
}
int NextKey = 1;

class TCustomerList;

class TCustomer : public TZorbel {
    Z_DECLARE_CLASS(TCustomer, TZorbel)
public:
    // The customer's own list, made on first use.
    TCustomerList* Friends();
    TCustomerList* FriendsProp() const { return const_cast<TCustomer*>(this)->Friends(); }
    void Finalize() override;

    // Published getters are const; reading may load the data level.
    QString CompanyName() const {
        const_cast<TCustomer*>(this)->CheckDataLevel(0);
        return FCompanyName;
    }
    void SetCompanyName(const QString& Value) {
        if (FCompanyName == Value)
            return;
        FCompanyName = Value;
        SetModified();
    }
    qint32 LastSaveLevel() const { return FLastSaveLevel; }
    // An object-typed property (clients see a handle).
    TCustomer* Self() const { return const_cast<TCustomer*>(this); }

    void CheckData() override {}
    bool PrepareData() override { return true; }
    bool KeyGotoValue(const Variant& Key) override { return Store().contains(Key.ToString()); }
    void Read(quint8 DataLevel) override {
        if (DataLevel == 0)
            SetCompanyName(Store().value(Key().ToString()));
    }
    Variant KeyGetNew() override { return Variant(QStringLiteral("NEW%1").arg(NextKey++)); }
    void Clear() override {
        FCompanyName.clear();
        Inherited::Clear();
    }
    void Save(qint32 ObjectLevel) override {
        FLastSaveLevel = ObjectLevel;
        const bool WasNew = IsNew();
        if (WasNew)
            StoreNewKey();
        Store().insert(Key().ToString(), FCompanyName);
        if (WasNew)
            ZorbelSystem()->Cache()->AddZorbel(this);
        Inherited::Save(ObjectLevel);
    }

protected:
    TCustomer() = default;
    ~TCustomer() override = default;

private:
    QString FCompanyName;
    qint32 FLastSaveLevel = -100;
    // Friends by handle: a list freed by someone else no longer resolves.
    qint32 FFriends = 0;
};

// Every stored customer, in key order.
class TCustomerList : public TZorbelList {
    Z_DECLARE_CLASS(TCustomerList, TZorbelList)
public:
    // Every row is read at once (no background slices).
    void Create(TZorbelClass ZorbelClass, TZorbel* Parent) override {
        Inherited::Create(ZorbelClass, Parent);
        SetReadAhead(false);
    }
    bool BeginLoadList() override {
        Inherited::BeginLoadList();
        FRows = Store().keys();
        FNext = 0;
        return !FRows.isEmpty();
    }
    bool DoLoadList(int Amount, int Index) override {
        do {
            if (FNext >= FRows.size())
                break;
            _Add(Variant(FRows[FNext++]), nullptr, -1);
        } while (Index >= 0 && Index >= EntryCount());
        Inherited::DoLoadList(Amount, Index);
        return FNext < FRows.size();
    }

protected:
    TCustomerList() = default;
    ~TCustomerList() override = default;

private:
    QStringList FRows;
    qsizetype FNext = 0;
};
Z_IMPLEMENT_CLASS(TCustomerList) {}

TCustomerList* TCustomer::Friends() {
    TZorbelList* L = FFriends ? ZorbelListFromHandle(FFriends) : nullptr;
    if (!L) {
        L = NewZorbelList(&TCustomerList::ClassInfo(), &TCustomer::ClassInfo(), this);
        FFriends = ZorbelHandle(L);
    }
    return static_cast<TCustomerList*>(L);
}

void TCustomer::Finalize() {
    // A list still held elsewhere refuses and stays.
    if (FreeZorbelList(FFriends ? ZorbelListFromHandle(FFriends) : nullptr, false))
        FFriends = 0;
    Inherited::Finalize();
}

Z_IMPLEMENT_CLASS(TCustomer) {
    P.Property("CompanyName", &TCustomer::CompanyName, &TCustomer::SetCompanyName);
    P.ReadOnly("LastSaveLevel", &TCustomer::LastSaveLevel);
    P.ReadOnly("Self", &TCustomer::Self);
    P.ReadOnly("Friends", &TCustomer::FriendsProp);
}


Z_AX_TEST_CLASS(TICustomer, TIModelZorbel<TCustomer>)

// Every stored customer, its own list.
class TICustomerList : public TIZorbelList {
    Z_DECLARE_CLASS(TICustomerList, TIZorbelList)
public:
    TZorbelList* _CreateZorbelList() override {
        return NewZorbelList(&TCustomerList::ClassInfo(), &TCustomer::ClassInfo(), nullptr);
    }

protected:
    TICustomerList() = default;
    ~TICustomerList() override = default;
};
Z_IMPLEMENT_CLASS(TICustomerList) {}

Z_AX_TEST_CLASS(TIShopSystem, TIZorbelSystem)

// A class whose initialization raises.
class TIBroken : public TICustomer {
    Z_DECLARE_CLASS(TIBroken, TICustomer)
public:
    void Initialize() override { throw EZorbelError(QStringLiteral("TIBroken: cannot be made")); }

protected:
    TIBroken() = default;
    ~TIBroken() override = default;
};
Z_IMPLEMENT_CLASS(TIBroken) {}

// A class that answers IZPropInfo only.
Z_AX_TEST_CLASS(TINotZorbel, TIZPropInfo)

Z_AX_TEST_CLASS(TShopCache, TIZCache)
Z_AX_TEST_CLASS(TShopCaches, TIZCaches)
Z_AX_TEST_CLASS(TShopDebug, TIZDebug)
Z_AX_TEST_CLASS(TShopSortOption, TIZSortOption)
Z_AX_TEST_CLASS(TShopSortOptions, TIZSortOptions)

constexpr QUuid CLASS_Customer(0x5A0B0001, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);
constexpr QUuid CLASS_NotZorbel(0x5A0B0002, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);
constexpr QUuid CLASS_CustomerList(0x5A0B0003, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);
constexpr QUuid CLASS_ZorbelSystem(0x5A0B0004, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);
constexpr QUuid CLASS_Broken(0x5A0B0005, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);

TAutoObjectFactory* CustomerFactory = nullptr;
TAutoObjectFactory* NotZorbelFactory = nullptr;
TAutoObjectFactory* CustomerListFactory = nullptr;
TAutoObjectFactory* SystemFactory = nullptr;
TAutoObjectFactory* BrokenFactory = nullptr;

}  // namespace

Z_COM_SERVER_EXPORTS()

namespace {
// The server's unit: store, library name, factories and view classes.
void TestShopAx_Initialize() {
    TheStore = new QMap<QString, QString>;
    Store().insert(QStringLiteral("ALFKI"), QStringLiteral("Alfreds Futterkiste"));
    Store().insert(QStringLiteral("ANATR"), QStringLiteral("Ana Trujillo Emparedados y helados"));
    SetLibName(QStringLiteral("Shop"));
    ComServer().SetServerName(QStringLiteral("Shop"));
    CustomerFactory =
        new TAutoObjectFactory(ComServer(), &TICustomer::ClassInfo(), CLASS_Customer, QStringLiteral("Customer"));
    NotZorbelFactory = new TAutoObjectFactory(ComServer(), &TINotZorbel::ClassInfo(), CLASS_NotZorbel,
                                              QStringLiteral("NotZorbel"));
    CustomerListFactory = new TAutoObjectFactory(ComServer(), &TICustomerList::ClassInfo(), CLASS_CustomerList,
                                                 QStringLiteral("CustomerList"));
    SystemFactory = new TAutoObjectFactory(ComServer(), &TIShopSystem::ClassInfo(), CLASS_ZorbelSystem,
                                           QStringLiteral("ZorbelSystem"));
    BrokenFactory =
        new TAutoObjectFactory(ComServer(), &TIBroken::ClassInfo(), CLASS_Broken, QStringLiteral("Broken"));
    ZCLASS_CACHE = &TShopCache::ClassInfo();
    ZCLASS_CACHEs = &TShopCaches::ClassInfo();
    ZCLASS_DEBUG = &TShopDebug::ClassInfo();
    ZCLASS_SORTOPTION = &TShopSortOption::ClassInfo();
    ZCLASS_SORTOPTIONS = &TShopSortOptions::ClassInfo();
}

void TestShopAx_Finalize() {
    ZCLASS_CACHE = ZCLASS_CACHEs = ZCLASS_DEBUG = ZCLASS_SORTOPTION = ZCLASS_SORTOPTIONS = nullptr;
    delete CustomerFactory;
    delete NotZorbelFactory;
    delete CustomerListFactory;
    delete SystemFactory;
    delete BrokenFactory;
    CustomerFactory = NotZorbelFactory = CustomerListFactory = SystemFactory = BrokenFactory = nullptr;
    delete TheStore;
    TheStore = nullptr;
}
}  // namespace

Z_PACKAGE_UNITS({"TestShopAx", &TestShopAx_Initialize, &TestShopAx_Finalize})
