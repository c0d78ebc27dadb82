// ComShopModel.cpp - the model package "shop.so" the COM wizard's tests
// generate a server for: customers, orders and order details with every
// kind of property the type maps meet (mapped values, an unmappable
// Extended and enumeration, a string list, read-only values, a reference
// and a list), and TEmpty, a class registered without a list class.
#include "Classes.h"
#include "PackageEntry.h"
#include "Z_Base.h"
#include "Z_DsgnIntf.h"

enum TKind { kdPrivate, kdCompany };
Z_DECLARE_ENUM_TYPEINFO(TKind, "kdPrivate", "kdCompany");

class TDetails;

class TCustomer : public TZorbel {
    Z_DECLARE_CLASS(TCustomer, TZorbel)
public:
    qint64 FBig = 0;
    QString FCompanyName;
    TKind FKind = kdPrivate;
    TStringList* FNotes = nullptr;
    long double FRating = 0;
    double FSince = 0;

protected:
    TCustomer() = default;
    ~TCustomer() override = default;
};

class TOrder : public TZorbel {
    Z_DECLARE_CLASS(TOrder, TZorbel)
public:
    TCustomer* FCustomer = nullptr;
    TDetails* FDetails = nullptr;
    qint32 FID = 0;
    Currency FTotal;

protected:
    TOrder() = default;
    ~TOrder() override = default;
};

class TDetail : public TZorbel {
    Z_DECLARE_CLASS(TDetail, TZorbel)
public:
    qint16 FQty = 0;

protected:
    TDetail() = default;
    ~TDetail() override = default;
};

class TEmpty : public TZorbel {
    Z_DECLARE_CLASS(TEmpty, TZorbel)
protected:
    TEmpty() = default;
    ~TEmpty() override = default;
};

#define SHOP_LIST(Name)                      \
    class Name : public TZorbelList {        \
        Z_DECLARE_CLASS(Name, TZorbelList)   \
    protected:                               \
        Name() = default;                    \
        ~Name() override = default;          \
    };
SHOP_LIST(TCustomers)
SHOP_LIST(TOrders)
SHOP_LIST(TDetails)

// Declared in an order other than by name: the wizard sorts them.
Z_IMPLEMENT_CLASS(TCustomer) {
    P.Property("Since", TypeInfo_DateTime(), &TCustomer::FSince, nullptr);
    P.Property("CompanyName", &TCustomer::FCompanyName, &TCustomer::FCompanyName);
    P.Property("Big", &TCustomer::FBig, &TCustomer::FBig);
    P.Property("Notes", &TCustomer::FNotes, &TCustomer::FNotes);
    P.Property("Kind", &TCustomer::FKind, &TCustomer::FKind);
    P.Property("Rating", &TCustomer::FRating, &TCustomer::FRating);
}
Z_IMPLEMENT_CLASS(TOrder) {
    P.Property("Total", &TOrder::FTotal, &TOrder::FTotal);
    P.Property("Customer", &TOrder::FCustomer, &TOrder::FCustomer);
    P.ReadOnly("ID", &TOrder::FID);
    P.ReadOnly("Details", &TOrder::FDetails);
}
Z_IMPLEMENT_CLASS(TDetail) { P.Property("Qty", &TDetail::FQty, &TDetail::FQty); }
Z_IMPLEMENT_CLASS(TEmpty) {}
Z_IMPLEMENT_CLASS(TCustomers) {}
Z_IMPLEMENT_CLASS(TOrders) {}
Z_IMPLEMENT_CLASS(TDetails) {}

namespace {

void Shop_classes_Initialize() {
    ZRegisterClass({&TCustomer::ClassInfo(), &TOrder::ClassInfo(), &TDetail::ClassInfo(), &TEmpty::ClassInfo()},
                   {&TCustomers::ClassInfo(), &TOrders::ClassInfo(), &TDetails::ClassInfo(), nullptr});
}

void Shop_classes_Finalize() {
    ZUnRegisterClass({&TCustomer::ClassInfo(), &TOrder::ClassInfo(), &TDetail::ClassInfo(), &TEmpty::ClassInfo()});
}

}  // namespace

Z_PACKAGE_UNITS({"Shop_classes", &Shop_classes_Initialize, &Shop_classes_Finalize})
