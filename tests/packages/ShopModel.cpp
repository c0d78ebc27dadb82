// ShopModel.cpp - the test model's classes and its two units: Shop_base
// sets the connection (unless built without one; its finalization raises
// when built with SHOP_BAD_FINALIZE), Shop_classes registers the three
// class pairs.
#include "ShopModel.h"

#include "PackageEntry.h"
#include "Z_Database.h"
#include "Z_DsgnIntf.h"
#include "Z_Utils.h"

// The base pair publishes no properties of its own.
Z_IMPLEMENT_CLASS(TBaseZorbel) {}
Z_IMPLEMENT_CLASS(TBaseZorbelList) {}
// Each property is bound straight to a public field, readable and writable.
Z_IMPLEMENT_CLASS(TCustomer) {
    P.Property("Name", &TCustomer::FName, &TCustomer::FName);
    P.Property("Orders", &TCustomer::FOrders, &TCustomer::FOrders);
}
Z_IMPLEMENT_CLASS(TOrder) {
    P.Property("Customer", &TOrder::FCustomer, &TOrder::FCustomer);
    P.Property("Lines", &TOrder::FLines, &TOrder::FLines);
    // The double field is published with DateTime type info.
    P.Property("OrderDate", TypeInfo_DateTime(), &TOrder::FOrderDate, &TOrder::FOrderDate);
}
Z_IMPLEMENT_CLASS(TOrderLine) {
    P.Property("Order", &TOrderLine::FOrder, &TOrderLine::FOrder);
    P.Property("Qty", &TOrderLine::FQty, &TOrderLine::FQty);
    P.Property("comment", &TOrderLine::FComment, &TOrderLine::FComment);
}
Z_IMPLEMENT_CLASS(TCustomerList) {}
Z_IMPLEMENT_CLASS(TOrderList) {}
Z_IMPLEMENT_CLASS(TOrderLineList) {}

namespace {

// Without SHOP_CONNECTION the connection keeps whatever value it had; username and password are
// always emptied.
void Shop_base_Initialize() {
#ifdef SHOP_CONNECTION
    Z_DBConnection = QStringLiteral(SHOP_CONNECTION);
#endif
    Z_DBUsername = QString();
    Z_DBPassword = QString();
}

#ifdef SHOP_BAD_FINALIZE
// With SHOP_BAD_FINALIZE, finalizing the base unit throws "fini boom".
void Shop_base_Finalize() { throw EZorbelError(QStringLiteral("fini boom")); }
#else
// A null function pointer constant, so the same unit list below passes no finalization.
void (*const Shop_base_Finalize)() = nullptr;
#endif

void Shop_classes_Initialize() {
    ZRegisterClass({&TCustomer::ClassInfo(), &TOrder::ClassInfo(), &TOrderLine::ClassInfo()},
                   {&TCustomerList::ClassInfo(), &TOrderList::ClassInfo(), &TOrderLineList::ClassInfo()});
}

void Shop_classes_Finalize() {
    ZUnRegisterClass({&TCustomer::ClassInfo(), &TOrder::ClassInfo(), &TOrderLine::ClassInfo()});
}

}  // namespace

// Shop_base_Finalize is passed without &, since it is either a function or a null pointer.
Z_PACKAGE_UNITS({"Shop_base", &Shop_base_Initialize, Shop_base_Finalize},
                {"Shop_classes", &Shop_classes_Initialize, &Shop_classes_Finalize})
