// TestOrdersAx.cpp - an automation server library over the database-bound
// orders model of the tests (tests/support/model: customers, orders and
// their details, in the SQLite file Z_DBConnection names), shaped like the
// ones the COM wizard generates. The in-memory "Shop" server cannot stand
// in here: cache clearing, transactions and clustered parent lists need a
// real database binding.
//
// The library is named "ZTest": "ZTest.ZorbelSystem" is the root;
// "ZTest.Customer" and "ZTest.Order" the object wrappers (a valid key
// fetches the stored object, anything else makes a new one);
// "ZTest.CustomerList", "ZTest.OrderList" and "ZTest.DetailList" list
// wrappers over lists of every row (an order's own Details list, clustered
// on ORDERID, is handed to a DetailList wrapper through its List). No view
// class is set: Cache, Debug and Sorting answer nil.
#include "AutoObj.h"
#include "AxTestServer.h"
#include "OrderModel.h"
#include "PackageEntry.h"

namespace {

Z_AX_TEST_CLASS(TICustomer, TIModelZorbel<TCustomer>)
Z_AX_TEST_CLASS(TIOrder, TIModelZorbel<TOrder>)
Z_AX_TEST_CLASS(TICustomerList, TIModelList<TCustomerList>)
Z_AX_TEST_CLASS(TIOrderList, TIModelList<TOrderList>)
Z_AX_TEST_CLASS(TIDetailList, TIModelList<TDetailList>)
Z_AX_TEST_CLASS(TIZTestSystem, TIZorbelSystem)

struct TServed {
    TClass Class;
    QUuid Id;
    const char* Name;
};
const TServed Served[] = {
    {&TIZTestSystem::ClassInfo(), QUuid(0x5A0C0001, 0x2222, 0x4333, 0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77),
     "ZorbelSystem"},
    {&TICustomer::ClassInfo(), QUuid(0x5A0C0002, 0x2222, 0x4333, 0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77),
     "Customer"},
    {&TIOrder::ClassInfo(), QUuid(0x5A0C0003, 0x2222, 0x4333, 0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77),
     "Order"},
    {&TICustomerList::ClassInfo(), QUuid(0x5A0C0004, 0x2222, 0x4333, 0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77),
     "CustomerList"},
    {&TIOrderList::ClassInfo(), QUuid(0x5A0C0005, 0x2222, 0x4333, 0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77),
     "OrderList"},
    {&TIDetailList::ClassInfo(), QUuid(0x5A0C0006, 0x2222, 0x4333, 0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77),
     "DetailList"},
};
constexpr int ServedCount = int(sizeof(Served) / sizeof(Served[0]));
TAutoObjectFactory* Factories[ServedCount] = {};

}  // namespace

Z_COM_SERVER_EXPORTS()

namespace {
void TestOrdersAx_Initialize() {
    SetLibName(QStringLiteral("ZTest"));
    ComServer().SetServerName(QStringLiteral("ZTest"));
    for (int I = 0; I < ServedCount; ++I)
        Factories[I] =
            new TAutoObjectFactory(ComServer(), Served[I].Class, Served[I].Id, QString::fromLatin1(Served[I].Name));
}

void TestOrdersAx_Finalize() {
    for (TAutoObjectFactory*& F : Factories) {
        delete F;
        F = nullptr;
    }
}
}  // namespace

Z_PACKAGE_UNITS({"TestOrdersAx", &TestOrdersAx_Initialize, &TestOrdersAx_Finalize})
