// shop_classes.cpp - the model unit of "shop.so": class records and
// registration (see shop_classes.h).
#include "shop_classes.h"

#include "PackageEntry.h"

// The list is created on the first call, so a customer whose notes are never read or written holds
// no list. SetNotes goes through this method and copies into that list with Assign, so it never
// takes over the caller's list.
TStringList* TCustomer::GetNotes() {
    if (!FNotes)
        FNotes = new TStringList;
    return FNotes;
}

// FNotes stays null unless GetNotes made it, so only a list that was created is freed.
TCustomer::~TCustomer() {
    if (FNotes)
        FNotes->Free();
}

// Declared in an order other than by name: the wizard sorts them.
Z_IMPLEMENT_CLASS(TCustomer) {
    // FSince is a plain double, so the date-time type is given explicitly. The null writer makes
    // Since read-only.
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
    // ID and Details are published with a reader only.
    P.ReadOnly("ID", &TOrder::FID);
    P.ReadOnly("Details", &TOrder::FDetails);
}
Z_IMPLEMENT_CLASS(TDetail) { P.Property("Qty", &TDetail::FQty, &TDetail::FQty); }
Z_IMPLEMENT_CLASS(TEmpty) {}
Z_IMPLEMENT_CLASS(TCustomers) {}
Z_IMPLEMENT_CLASS(TOrders) {}
Z_IMPLEMENT_CLASS(TDetails) {}

// Each item class is paired with the list class in the same position of the second list. TEmpty's
// partner is null, so it is registered without a list class.
void shop_classes_Initialize() {
    ZRegisterClass({&TCustomer::ClassInfo(), &TOrder::ClassInfo(), &TDetail::ClassInfo(), &TEmpty::ClassInfo()},
                   {&TCustomers::ClassInfo(), &TOrders::ClassInfo(), &TDetails::ClassInfo(), nullptr});
}

// Only the four item classes are passed here, with no list classes.
void shop_classes_Finalize() {
    ZUnRegisterClass({&TCustomer::ClassInfo(), &TOrder::ClassInfo(), &TDetail::ClassInfo(), &TEmpty::ClassInfo()});
}

// Gives the package entry this unit's name and its initialise and finalise routines.
Z_PACKAGE_UNITS({"shop_classes", &shop_classes_Initialize, &shop_classes_Finalize})
