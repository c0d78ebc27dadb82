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
#include "AutoObj.h"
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

class TCustomer : public TZorbel {
    Z_DECLARE_CLASS(TCustomer, TZorbel)
public:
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
};

Z_IMPLEMENT_CLASS(TCustomer) {
    P.Property("CompanyName", &TCustomer::CompanyName, &TCustomer::SetCompanyName);
    P.ReadOnly("LastSaveLevel", &TCustomer::LastSaveLevel);
    P.ReadOnly("Self", &TCustomer::Self);
}

class TICustomer : public TIZorbel {
    Z_DECLARE_CLASS(TICustomer, TIZorbel)
public:
    TZorbel* _CreateZorbel(const Variant& Key) override {
        if (KeyValid(Key))
            return ZorbelSystem()->GetZorbel(&TCustomer::ClassInfo(), Key);
        return NewZorbel(&TCustomer::ClassInfo());
    }

protected:
    TICustomer() = default;
    ~TICustomer() override = default;
};
Z_IMPLEMENT_CLASS(TICustomer) {}

// A class that answers IZPropInfo only.
class TINotZorbel : public TIZPropInfo {
    Z_DECLARE_CLASS(TINotZorbel, TIZPropInfo)
protected:
    TINotZorbel() = default;
    ~TINotZorbel() override = default;
};
Z_IMPLEMENT_CLASS(TINotZorbel) {}

#define Z_SHOP_VIEW(Name, Base)             \
    class Name : public Base {              \
        Z_DECLARE_CLASS(Name, Base)         \
    protected:                              \
        Name() = default;                   \
        ~Name() override = default;         \
    };                                      \
    Z_IMPLEMENT_CLASS(Name) {}

Z_SHOP_VIEW(TShopCache, TIZCache)
Z_SHOP_VIEW(TShopCaches, TIZCaches)
Z_SHOP_VIEW(TShopDebug, TIZDebug)
Z_SHOP_VIEW(TShopSortOption, TIZSortOption)
Z_SHOP_VIEW(TShopSortOptions, TIZSortOptions)

constexpr QUuid CLASS_Customer(0x5A0B0001, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);
constexpr QUuid CLASS_NotZorbel(0x5A0B0002, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);

TAutoObjectFactory* CustomerFactory = nullptr;
TAutoObjectFactory* NotZorbelFactory = nullptr;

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
    CustomerFactory = NotZorbelFactory = nullptr;
    delete TheStore;
    TheStore = nullptr;
}
}  // namespace

Z_PACKAGE_UNITS({"TestShopAx", &TestShopAx_Initialize, &TestShopAx_Finalize})
