// OrderModel.cpp - the test model's generated-style code.
#include "OrderModel.h"

#include "Z_Debug.h"
#include "Z_DsgnIntf.h"

namespace {

// Unlike the FindField lookups in TOrder::_Read, this and SetField expect the named field to exist
// in the dataset.
Variant FieldValue(TDataSet* DS, const char* Name) { return DS->FieldByName(QString::fromLatin1(Name))->Value(); }

void SetField(TDataSet* DS, const char* Name, const Variant& V) {
    DS->FieldByName(QString::fromLatin1(Name))->SetValue(V);
}

// A Null or Unassigned variant reads as an empty string instead of ToString's text for it.
QString Text(const Variant& V) { return V.IsNull() || V.IsEmpty() ? QString() : V.ToString(); }

}  // namespace

Z_IMPLEMENT_CLASS(TBaseZorbel) {}
Z_IMPLEMENT_CLASS(TBaseZorbelList) {}

// The dataset is activated here only when the inherited step answers false. An exception while
// activating is caught, reported through DbgReport and answered false, so it never reaches the
// caller.
bool TBaseZorbel::PrepareData() {
    bool Result = Inherited::PrepareData();
    if (!Result) {
        try {
            Dataset()->SetActive(true);
            Result = true;
        } catch (...) {
            QString Cls, Msg;
            ZCurrentExceptionText(Cls, Msg);
            DbgReport(QStringLiteral("%s.%s: Exception while activating dataset:\r\n%s: %s"),
                      {ClassName(), QStringLiteral("PrepareData"), Cls, Msg});
            Result = false;
        }
    }
    return Result;
}

// --- TOrder ----------------------------------------------------------------

Z_IMPLEMENT_CLASS(TOrder) {
    // The getters call CheckDataLevel, which is not const, hence the const_cast in each reader.
    P.Property("CustomerID", [](const TOrder& O) { return const_cast<TOrder&>(O).CustomerID(); }, &TOrder::SetCustomerID);
    P.ReadOnly("Details", [](const TOrder& O) { return const_cast<TOrder&>(O).Details(); });
    // FetchOnWrite is a plain field: setting it does not call SetModified.
    P.Property("FetchOnWrite", [](const TOrder& O) { return O.FetchOnWrite; },
               [](TOrder& O, const QString& V) { O.FetchOnWrite = V; });
    P.Property("Shipped", [](const TOrder& O) { return const_cast<TOrder&>(O).Shipped(); }, &TOrder::SetShipped);
    P.Property("Note", [](const TOrder& O) { return const_cast<TOrder&>(O).Note(); }, &TOrder::SetNote);
}

// The list is found again by its handle on each call. If it was freed elsewhere, the handle no
// longer resolves and a new list is made. It is clustered on OrderID with this order's key, so it
// holds only this order's details, and it does not read ahead.
TDetailList* TOrder::Details() {
    TZorbelList* L = FDetails ? ZorbelListFromHandle(FDetails) : nullptr;
    if (!L) {
        auto* D = static_cast<TDetailList*>(NewZorbelList(&TDetailList::ClassInfo(), &TDetail::ClassInfo(), this));
        D->SetReadAhead(false);
        D->SetClusterField(QStringLiteral("OrderID"));
        D->SetClusterName(QStringLiteral("OrderID"));
        D->SetClustered(true);
        D->SetCluster(Key());
        FDetails = ZorbelHandle(D);
        L = D;
    }
    return static_cast<TDetailList*>(L);
}

void TOrder::Finalize() {
    // The handle is cleared only when FreeZorbelList reports the list freed; otherwise it still
    // names the list that survived.
    if (FreeZorbelList(FDetails ? ZorbelListFromHandle(FDetails) : nullptr, false))
        FDetails = 0;
    Inherited::Finalize();
}

void TOrder::_Clear() {
    if (FreeZorbelList(FDetails ? ZorbelListFromHandle(FDetails) : nullptr, false))
        FDetails = 0;
    FCustomerID = Variant::Null();
    FShipped = false;
    // An OrderDate of 0 means no date: _Write stores it as NULL, and _Read turns NULL back into 0.
    FOrderDate = 0;
    FNote.clear();
}

void TOrder::_Initialize() {
    // The key field and the table are set before _Clear resets the members.
    SetKeyField(QStringLiteral("OrderID"));
    SetDataStatement(QStringLiteral("Orders"));
    _Clear();
}

void TOrder::_Read(qint32 DataLevel) {
    // Only data level 0 is read; other levels leave the members unchanged.
    if (DataLevel != 0)
        return;
    TDataSet* DS = Dataset();
    FCustomerID = FieldValue(DS, "CustomerID");
    // Shipped, OrderDate and Note are looked up with FindField: when a target's table lacks a
    // column, that member keeps its previous value. A NULL Shipped reads as false.
    if (TField* F = DS->FindField(QStringLiteral("Shipped")))
        FShipped = !F->IsNull() && F->Value().ToBoolean();
    if (TField* F = DS->FindField(QStringLiteral("OrderDate")))
        FOrderDate = F->IsNull() ? 0 : F->Value().ToDate();
    if (TField* F = DS->FindField(QStringLiteral("Note")))
        FNote = Text(F->Value());
}

void TOrder::_Write(qint32 /*ObjectLevel*/) {
    // The fetched customer is thrown away; only the fetch's effect on the cache during a write
    // matters.
    if (!FetchOnWrite.isEmpty())
        ZorbelSystem()->GetZorbel(&TCustomer::ClassInfo(), Variant(FetchOnWrite));
    TDataSet* DS = Dataset();
    SetField(DS, "CustomerID", FCustomerID);
    // Shipped is always written as a boolean, so false is stored as false and never as NULL; an
    // empty Note and a zero date are stored as NULL.
    SetField(DS, "Shipped", Variant(FShipped));
    SetField(DS, "OrderDate", FOrderDate == 0 ? Variant::Null() : Variant::FromDate(FOrderDate));
    SetField(DS, "Note", FNote.isEmpty() ? Variant::Null() : Variant(FNote));
}

Z_IMPLEMENT_CLASS(TOrderList) {}

void TOrderList::Create(TZorbelClass ZorbelClass, TZorbel* Parent) {
    // With no item class given, the list makes TOrder items; the other lists do the same with
    // their own item class.
    Inherited::Create(ZorbelClass ? ZorbelClass : &TOrder::ClassInfo(), Parent);
}

void TOrderList::Initialize() {
    Inherited::Initialize();
    SetZorbelKeyField(QStringLiteral("OrderID"));
    SetDataStatement(QStringLiteral("Orders"));
}

// --- TCustomer ---------------------------------------------------------------

Z_IMPLEMENT_CLASS(TCustomer) {
    P.Property("CompanyName", [](const TCustomer& O) { return const_cast<TCustomer&>(O).CompanyName(); },
               &TCustomer::SetCompanyName);
}

void TCustomer::_Clear() { FCompanyName.clear(); }

void TCustomer::_Initialize() {
    SetKeyField(QStringLiteral("CustomerID"));
    SetDataStatement(QStringLiteral("Customers"));
    _Clear();
}

void TCustomer::_Read(qint32 DataLevel) {
    if (DataLevel == 0)
        FCompanyName = Text(FieldValue(Dataset(), "CompanyName"));
}

void TCustomer::_Write(qint32 /*ObjectLevel*/) {
    // A key is written only for a new customer with a non-empty NewID; an existing customer's key
    // is never rewritten here.
    if (IsNew() && !NewID.isEmpty())
        SetField(Dataset(), "CustomerID", Variant(NewID));
    SetField(Dataset(), "CompanyName", Variant(FCompanyName));
}

Z_IMPLEMENT_CLASS(TCustomerList) {}

void TCustomerList::Create(TZorbelClass ZorbelClass, TZorbel* Parent) {
    Inherited::Create(ZorbelClass ? ZorbelClass : &TCustomer::ClassInfo(), Parent);
}

void TCustomerList::Initialize() {
    Inherited::Initialize();
    SetZorbelKeyField(QStringLiteral("CustomerID"));
    SetDataStatement(QStringLiteral("Customers"));
}

// --- TDetail -------------------------------------------------------------------

Z_IMPLEMENT_CLASS(TDetail) {}

void TDetail::_Clear() { FQuantity = 0; }

void TDetail::_Initialize() {
    // The compound key names its two columns separated by a semicolon; TDetailList uses the same
    // form.
    SetKeyField(QStringLiteral("OrderID;ProductID"));
    SetDataStatement(QStringLiteral("Order Details"));
    _Clear();
}

void TDetail::_Read(qint32 DataLevel) {
    if (DataLevel == 0)
        FQuantity = FieldValue(Dataset(), "Quantity").ToInteger();
}

// Quantity is the only field written here.
void TDetail::_Write(qint32 /*ObjectLevel*/) { SetField(Dataset(), "Quantity", Variant(FQuantity)); }

Z_IMPLEMENT_CLASS(TDetailList) {}

void TDetailList::Create(TZorbelClass ZorbelClass, TZorbel* Parent) {
    Inherited::Create(ZorbelClass ? ZorbelClass : &TDetail::ClassInfo(), Parent);
}

void TDetailList::Initialize() {
    Inherited::Initialize();
    SetZorbelKeyField(QStringLiteral("OrderID;ProductID"));
    SetDataStatement(QStringLiteral("Order Details"));
}

// --- TPerson -------------------------------------------------------------------

Z_IMPLEMENT_CLASS(TPerson) {
    P.Property("City", [](const TPerson& O) { return const_cast<TPerson&>(O).City(); }, &TPerson::SetCity);
}

void TPerson::_Clear() {
    FLastName.clear();
    FFirstName.clear();
    FCity.clear();
}

void TPerson::_Initialize() {
    SetKeyField(QStringLiteral("ID"));
    SetDataStatement(QStringLiteral("Persons"));
    _Clear();
}

void TPerson::_Read(qint32 DataLevel) {
    if (DataLevel != 0)
        return;
    FLastName = Text(FieldValue(Dataset(), "LastName"));
    FFirstName = Text(FieldValue(Dataset(), "FirstName"));
    FCity = Text(FieldValue(Dataset(), "City"));
}

// Only City is written; LastName and FirstName are read but never saved.
void TPerson::_Write(qint32 /*ObjectLevel*/) { SetField(Dataset(), "City", Variant(FCity)); }

Z_IMPLEMENT_CLASS(TPersonList) {}

void TPersonList::Create(TZorbelClass ZorbelClass, TZorbel* Parent) {
    Inherited::Create(ZorbelClass ? ZorbelClass : &TPerson::ClassInfo(), Parent);
}

void TPersonList::Initialize() {
    Inherited::Initialize();
    SetZorbelKeyField(QStringLiteral("ID"));
    SetDataStatement(QStringLiteral("Persons"));
}

void RegisterOrderModel() {
    // Three item/list pairs are registered; TDetail and TDetailList are not among them.
    ZRegisterClass({&TOrder::ClassInfo(), &TCustomer::ClassInfo(), &TPerson::ClassInfo()},
                   {&TOrderList::ClassInfo(), &TCustomerList::ClassInfo(), &TPersonList::ClassInfo()});
}
