#include "nwind_classes.h"
// implementation

// uses
#include <QUuid>
#include "Z_Debug.h"

/* Implementation of Zorbels® classes */



/* TCustomers */

Z_IMPLEMENT_CLASS(TCustomers)
{
  P.Property(QStringLiteral("CustomerID"), [](const TCustomers& O) { return const_cast<TCustomers&>(O).GetCustomerID(); }, &TCustomers::SetCustomerID);
  P.Property(QStringLiteral("CompanyName"), [](const TCustomers& O) { return const_cast<TCustomers&>(O).GetCompanyName(); }, &TCustomers::SetCompanyName);
  P.Property(QStringLiteral("ContactName"), [](const TCustomers& O) { return const_cast<TCustomers&>(O).GetContactName(); }, &TCustomers::SetContactName);
  P.Property(QStringLiteral("City"), [](const TCustomers& O) { return const_cast<TCustomers&>(O).GetCity(); }, &TCustomers::SetCity);
  P.ReadOnly(QStringLiteral("Ordersses"), [](const TCustomers& O) -> TOrdersses* { return const_cast<TCustomers&>(O).GetOrdersses(); });
}

/*: Overriden to create all property storages (if needed). */
void TCustomers::Create()
{
  Inherited::Create();
  FOrdersses = nullptr;
}

/*: Refuses the destruction while an owned zorbellist is still referenced,
   before anything is torn down. */
void TCustomers::Destroy()
{
  if (FOrdersses && FOrdersses->IsReferenced()) Abort();
  Inherited::Destroy();
}

/*: Overriden to free all memory private fields (if needed). */
TCustomers::~TCustomers()
{
  FreeZorbelList(FOrdersses, false);
  FOrdersses = nullptr;
}

/*: Overriden to specify the correct lengths for all string fields. */
qint32 TCustomersMeta::PropSize(const QString& Name) const
{
  qint32 result;
  QString vName;
  result = TBaseZorbel::Meta::PropSize(Name);
  vName = Name.trimmed().toUpper();
  if (vName == QStringLiteral("CUSTOMERID")) result = 5;
  if (vName == QStringLiteral("COMPANYNAME")) result = 40;
  if (vName == QStringLiteral("CONTACTNAME")) result = 30;
  if (vName == QStringLiteral("CITY")) result = 15;
  return result;
}

/*: Checks if the removed zorbel is referenced by one of the properties. If
   so, the private field that contains the pointer to the zorbel is set
   to nil.
   @param Zorbel The zorbel that is removed. */
void TCustomers::RefRemoveZorbelNotify(TZorbel* Zorbel)
{
  Inherited::RefRemoveZorbelNotify(Zorbel);
}

/*: Saves the zorbel. Overridden to implement saving of linked zorbel's and
   owned zorbellists. */
void TCustomers::Save(qint32 ObjectLevel)
{
  if (ObjectLevel > Z_OBJECTLEVEL_ZORBEL) {
  }
  Inherited::Save(ObjectLevel);
  if (ObjectLevel > Z_OBJECTLEVEL_ZORBEL) {
    if (FOrdersses) FOrdersses->Save(ObjectLevel);
  }
}

/*: Resets all properties of the zorbel to their default values. If
   zorbel- or zorbellist-type properties exist, all memory allocated
   to link to them or store them is also freed. */
void TCustomers::_Clear()
{
  FCustomerID = QStringLiteral("");
  FCompanyName = QStringLiteral("");
  FContactName = QStringLiteral("");
  FCity = QStringLiteral("");
  if (FreeZorbelList(FOrdersses, false)) FOrdersses = nullptr;
}

/*: Validates the deletion of the zorbel. If the zorbel can be deleted, the
   method returns True; otherwise it returns False. */
bool TCustomers::_Delete()
{
  bool result;
  result = true;
  return result;
}

/*: Initializes the zorbel directly after creation. This method sets the KeyField
   and DataStatement for the zorbel and calls _Clear to initialize all
   properties. */
void TCustomers::_Initialize()
{
  SetKeyField(QStringLiteral("CustomerID;"));
  SetDataStatement(QStringLiteral("Customers"));
  /* Initially clear the zorbel */
  _Clear();
}

/*: Reads the data for the zorbel into memory. This method is called after the
   dataset has been successfully positioned on the correct record. */
void TCustomers::_Read(qint32 DataLevel)
{
  { [[maybe_unused]] TDataSet* DS = Dataset();
    switch (DataLevel) {
    case 0: {
         FCustomerID = DS->FieldByName(u"CustomerID")->Value();
         FCompanyName = DS->FieldByName(u"CompanyName")->Value();
         FContactName = DS->FieldByName(u"ContactName")->Value();
         FCity = DS->FieldByName(u"City")->Value();
       } break;
    case 1: {
       } break;
    }
  }
}

/*: Writes the data for the zorbel to the dataset. This method is called after
   the dataset has been successfully positioned on the correct record and
   put in the dsEdit state (or dsInsert, if the item is new). */
void TCustomers::_Write([[maybe_unused]] qint32 ObjectLevel)
{
  { [[maybe_unused]] TDataSet* DS = Dataset();
    if (CStr(FCustomerID).isEmpty()) DS->FieldByName(u"CustomerID")->Clear(); else DS->FieldByName(u"CustomerID")->SetValue(FCustomerID);
    if (CStr(FCompanyName).isEmpty()) DS->FieldByName(u"CompanyName")->Clear(); else DS->FieldByName(u"CompanyName")->SetValue(FCompanyName);
    if (CStr(FContactName).isEmpty()) DS->FieldByName(u"ContactName")->Clear(); else DS->FieldByName(u"ContactName")->SetValue(FContactName);
    if (CStr(FCity).isEmpty()) DS->FieldByName(u"City")->Clear(); else DS->FieldByName(u"City")->SetValue(FCity);
  }
}

/*: Returns the value of the CustomerID property. 
   The value of the property is retrieved from the private field. */
QString TCustomers::GetCustomerID()
{
  QString result;
  CheckDataLevel(0);
  result = CStr(FCustomerID);
  return result;
}

/*: Sets the value of the CustomerID property. 
   The value of the property is stored in the private field. 
   The maximum size for this value is 5. */
void TCustomers::SetCustomerID(const QString& Value)
{
  if ((IsValue(FCustomerID)) && (FCustomerID == Variant(Value))) return;
  if (Value.length() > 5) 
    throw EZorbelError(QStringLiteral("TCustomers.CustomerID: Value too long to fit in property"));
  FCustomerID = Variant(Value);
  SetModified();
}

/*: Returns the value of the CompanyName property. 
   The value of the property is retrieved from the private field. */
QString TCustomers::GetCompanyName()
{
  QString result;
  CheckDataLevel(0);
  result = CStr(FCompanyName);
  return result;
}

/*: Sets the value of the CompanyName property. 
   The value of the property is stored in the private field. 
   The maximum size for this value is 40. */
void TCustomers::SetCompanyName(const QString& Value)
{
  if ((IsValue(FCompanyName)) && (FCompanyName == Variant(Value))) return;
  if (Value.length() > 40) 
    throw EZorbelError(QStringLiteral("TCustomers.CompanyName: Value too long to fit in property"));
  FCompanyName = Variant(Value);
  SetModified();
}

/*: Returns the value of the ContactName property. 
   The value of the property is retrieved from the private field. */
QString TCustomers::GetContactName()
{
  QString result;
  CheckDataLevel(0);
  result = CStr(FContactName);
  return result;
}

/*: Sets the value of the ContactName property. 
   The value of the property is stored in the private field. 
   The maximum size for this value is 30. */
void TCustomers::SetContactName(const QString& Value)
{
  if ((IsValue(FContactName)) && (FContactName == Variant(Value))) return;
  if (Value.length() > 30) 
    throw EZorbelError(QStringLiteral("TCustomers.ContactName: Value too long to fit in property"));
  FContactName = Variant(Value);
  SetModified();
}

/*: Returns the value of the City property. 
   The value of the property is retrieved from the private field. */
QString TCustomers::GetCity()
{
  QString result;
  CheckDataLevel(0);
  result = CStr(FCity);
  return result;
}

/*: Sets the value of the City property. 
   The value of the property is stored in the private field. 
   The maximum size for this value is 15. */
void TCustomers::SetCity(const QString& Value)
{
  if ((IsValue(FCity)) && (FCity == Variant(Value))) return;
  if (Value.length() > 15) 
    throw EZorbelError(QStringLiteral("TCustomers.City: Value too long to fit in property"));
  FCity = Variant(Value);
  SetModified();
}

/*: This method returns the value of the Ordersses property. The property 
   is a reference to the TOrdersses zorbellist. This is the Zorbels®
   implementation of a many-to-one reference between TOrdersses
   and TCustomers.
   If the zorbellist is not already created, this method creates it. */
TOrdersses* TCustomers::GetOrdersses()
{
  TOrdersses* result;
  if (!FOrdersses) {
    FOrdersses = static_cast<TOrdersses*>(NewZorbelList(&TOrdersses::ClassInfo(), &TOrders::ClassInfo(), this));
    FOrdersses->SetClusterField(QStringLiteral("CustomerID"));
    FOrdersses->SetClusterName(QStringLiteral("CustomerKey"));
    FOrdersses->SetClustered(true);
  }
  if (KeyValid(FCustomerID)) 
    FOrdersses->SetCluster(FCustomerID);
  else
    FOrdersses->SetCluster(Variant::Null());
  result = FOrdersses;
  return result;
}

/* TCustomersses */

Z_IMPLEMENT_CLASS(TCustomersses) {}

/*: Returns the value of the Items property. */
TCustomers* TCustomersses::GetItems(int Index)
{
  TCustomers* result;
  result = static_cast<TCustomers*>(Inherited::Items(Index));
  return result;
}

/*: Overriden to implement default zorbelclass if ZorbelClass is set to nil. */
void TCustomersses::Create(TZorbelClass ZorbelClass, TZorbel* Parent)
{
  if (ZorbelClass == nullptr)
    Inherited::Create(&TCustomers::ClassInfo(), Parent);
  else Inherited::Create(ZorbelClass, Parent);
}

/*: Sets the DataStatement for the zorbellist, so it knows the way to fetch 
   the key values. */
void TCustomersses::Initialize()
{
  Inherited::Initialize();
  SetZorbelKeyField(QStringLiteral("CustomerID;"));
  SetDataStatement(QStringLiteral("Customers"));
}

/*: Locates a specific zorbel in the zorbellist. Overriden to return a 
   TCustomers zorbel instead of a TZorbel object.
   @param Key The key of the zorbel to locate.
   @result If the zorbel is located, the result is the zorbel; otherwise
   the method returns nil. */
TCustomers* TCustomersses::Find(const Variant& Key)
{
  TCustomers* result;
  result = static_cast<TCustomers*>(Inherited::FindZorbel(Key));
  return result;
}

/* TEmployees */

Z_IMPLEMENT_CLASS(TEmployees)
{
  P.Property(QStringLiteral("EmployeeID"), [](const TEmployees& O) { return const_cast<TEmployees&>(O).GetEmployeeID(); }, &TEmployees::SetEmployeeID);
  P.Property(QStringLiteral("LastName"), [](const TEmployees& O) { return const_cast<TEmployees&>(O).GetLastName(); }, &TEmployees::SetLastName);
  P.Property(QStringLiteral("BirthDate"), TypeInfo_DateTime(), [](const TEmployees& O) { return const_cast<TEmployees&>(O).GetBirthDate(); }, &TEmployees::SetBirthDate);
  P.Property(QStringLiteral("Notes"), [](const TEmployees& O) { return const_cast<TEmployees&>(O).GetNotes(); }, &TEmployees::SetNotes);
  P.ReadOnly(QStringLiteral("Ordersses"), [](const TEmployees& O) -> TOrdersses* { return const_cast<TEmployees&>(O).GetOrdersses(); });
}

/*: Overriden to create all property storages (if needed). */
void TEmployees::Create()
{
  Inherited::Create();
  FOrdersses = nullptr;
}

/*: Refuses the destruction while an owned zorbellist is still referenced,
   before anything is torn down. */
void TEmployees::Destroy()
{
  if (FOrdersses && FOrdersses->IsReferenced()) Abort();
  Inherited::Destroy();
}

/*: Overriden to free all memory private fields (if needed). */
TEmployees::~TEmployees()
{
  if (FNotes) FNotes->Free();
  FreeZorbelList(FOrdersses, false);
  FOrdersses = nullptr;
}

/*: Overriden to specify the correct lengths for all string fields. */
qint32 TEmployeesMeta::PropSize(const QString& Name) const
{
  qint32 result;
  QString vName;
  result = TBaseZorbel::Meta::PropSize(Name);
  vName = Name.trimmed().toUpper();
  if (vName == QStringLiteral("LASTNAME")) result = 20;
  return result;
}

/*: Checks if the removed zorbel is referenced by one of the properties. If
   so, the private field that contains the pointer to the zorbel is set
   to nil.
   @param Zorbel The zorbel that is removed. */
void TEmployees::RefRemoveZorbelNotify(TZorbel* Zorbel)
{
  Inherited::RefRemoveZorbelNotify(Zorbel);
}

/*: Saves the zorbel. Overridden to implement saving of linked zorbel's and
   owned zorbellists. */
void TEmployees::Save(qint32 ObjectLevel)
{
  if (ObjectLevel > Z_OBJECTLEVEL_ZORBEL) {
  }
  Inherited::Save(ObjectLevel);
  if (ObjectLevel > Z_OBJECTLEVEL_ZORBEL) {
    if (FOrdersses) FOrdersses->Save(ObjectLevel);
  }
}

/*: Resets all properties of the zorbel to their default values. If
   zorbel- or zorbellist-type properties exist, all memory allocated
   to link to them or store them is also freed. */
void TEmployees::_Clear()
{
  FEmployeeID = 0;
  FLastName = QStringLiteral("");
  FBirthDate = Variant::FromDate(Now());
  if (FNotes) FNotes->Clear();
  if (FreeZorbelList(FOrdersses, false)) FOrdersses = nullptr;
}

/*: Validates the deletion of the zorbel. If the zorbel can be deleted, the
   method returns True; otherwise it returns False. */
bool TEmployees::_Delete()
{
  bool result;
  result = true;
  return result;
}

/*: Initializes the zorbel directly after creation. This method sets the KeyField
   and DataStatement for the zorbel and calls _Clear to initialize all
   properties. */
void TEmployees::_Initialize()
{
  SetKeyField(QStringLiteral("EmployeeID;"));
  SetDataStatement(QStringLiteral("Employees"));
  /* Initially clear the zorbel */
  _Clear();
}

/*: Reads the data for the zorbel into memory. This method is called after the
   dataset has been successfully positioned on the correct record. */
void TEmployees::_Read(qint32 DataLevel)
{
  { [[maybe_unused]] TDataSet* DS = Dataset();
    switch (DataLevel) {
    case 0: {
         FEmployeeID = DS->FieldByName(u"EmployeeID")->Value();
         FLastName = DS->FieldByName(u"LastName")->Value();
         FBirthDate = DS->FieldByName(u"BirthDate")->Value();
       } break;
    case 1: {
         if (!FNotes) FNotes = new TStringList();
         FNotes->SetText(CStr(DS->FieldByName(u"Notes")->Value()));
       } break;
    }
  }
}

/*: Writes the data for the zorbel to the dataset. This method is called after
   the dataset has been successfully positioned on the correct record and
   put in the dsEdit state (or dsInsert, if the item is new). */
void TEmployees::_Write([[maybe_unused]] qint32 ObjectLevel)
{
  { [[maybe_unused]] TDataSet* DS = Dataset();
    DS->FieldByName(u"EmployeeID")->SetValue(FEmployeeID);
    if (CStr(FLastName).isEmpty()) DS->FieldByName(u"LastName")->Clear(); else DS->FieldByName(u"LastName")->SetValue(FLastName);
    DS->FieldByName(u"BirthDate")->SetValue(FBirthDate);
    if (FNotes)
      DS->FieldByName(u"Notes")->SetValue(Variant(FNotes->Text()));
  }
}

/*: Returns the value of the EmployeeID property. 
   The value of the property is retrieved from the private field. */
qint32 TEmployees::GetEmployeeID()
{
  qint32 result;
  CheckDataLevel(0);
  result = CInt(FEmployeeID);
  return result;
}

/*: Sets the value of the EmployeeID property. 
   The value of the property is stored in the private field. */
void TEmployees::SetEmployeeID(qint32 Value)
{
  if ((IsValue(FEmployeeID)) && (FEmployeeID == Variant(Value))) return;
  FEmployeeID = Variant(Value);
  SetModified();
}

/*: Returns the value of the LastName property. 
   The value of the property is retrieved from the private field. */
QString TEmployees::GetLastName()
{
  QString result;
  CheckDataLevel(0);
  result = CStr(FLastName);
  return result;
}

/*: Sets the value of the LastName property. 
   The value of the property is stored in the private field. 
   The maximum size for this value is 20. */
void TEmployees::SetLastName(const QString& Value)
{
  if ((IsValue(FLastName)) && (FLastName == Variant(Value))) return;
  if (Value.length() > 20) 
    throw EZorbelError(QStringLiteral("TEmployees.LastName: Value too long to fit in property"));
  FLastName = Variant(Value);
  SetModified();
}

/*: Returns the value of the BirthDate property. 
   The value of the property is retrieved from the private field. */
TDateTime TEmployees::GetBirthDate()
{
  TDateTime result;
  CheckDataLevel(0);
  result = CDateTime(FBirthDate);
  return result;
}

/*: Sets the value of the BirthDate property. 
   The value of the property is stored in the private field. */
void TEmployees::SetBirthDate(TDateTime Value)
{
  if ((IsValue(FBirthDate)) && (FBirthDate == Variant::FromDate(Value))) return;
  FBirthDate = Variant::FromDate(Value);
  SetModified();
}

/*: Returns the value of the Notes property. 
   Because the value is a memo field (which can be very large)
   loading is only done if needed. Therefore, this routine first
   ensures the value is loaded before returning it. This may result
   in a longer access-time of the property when it has not been
   loaded yet. */
TStringList* TEmployees::GetNotes()
{
  TStringList* result;
  CheckDataLevel(1);
  if (!FNotes) FNotes = new TStringList();
  result = FNotes;
  return result;
}

/*: Sets the value of the Notes property. 
   If a nil pointer is passed, the private field is cleared which 
   results in a null value in the dataset. Otherwise, the Assign 
   method is used to store the value. */
void TEmployees::SetNotes(TStringList* Value)
{
  if (!FNotes)
    FNotes = new TStringList();
  if (Value) FNotes->Assign(Value); else FNotes->Clear();
  SetModified();
}

/*: This method returns the value of the Ordersses property. The property 
   is a reference to the TOrdersses zorbellist. This is the Zorbels®
   implementation of a many-to-one reference between TOrdersses
   and TEmployees.
   If the zorbellist is not already created, this method creates it. */
TOrdersses* TEmployees::GetOrdersses()
{
  TOrdersses* result;
  if (!FOrdersses) {
    FOrdersses = static_cast<TOrdersses*>(NewZorbelList(&TOrdersses::ClassInfo(), &TOrders::ClassInfo(), this));
    FOrdersses->SetClusterField(QStringLiteral("EmployeeID"));
    FOrdersses->SetClusterName(QStringLiteral("EmployeeKey"));
    FOrdersses->SetClustered(true);
  }
  if (KeyValid(FEmployeeID)) 
    FOrdersses->SetCluster(FEmployeeID);
  else
    FOrdersses->SetCluster(Variant::Null());
  result = FOrdersses;
  return result;
}

/* TEmployeesses */

Z_IMPLEMENT_CLASS(TEmployeesses) {}

/*: Returns the value of the Items property. */
TEmployees* TEmployeesses::GetItems(int Index)
{
  TEmployees* result;
  result = static_cast<TEmployees*>(Inherited::Items(Index));
  return result;
}

/*: Overriden to implement default zorbelclass if ZorbelClass is set to nil. */
void TEmployeesses::Create(TZorbelClass ZorbelClass, TZorbel* Parent)
{
  if (ZorbelClass == nullptr)
    Inherited::Create(&TEmployees::ClassInfo(), Parent);
  else Inherited::Create(ZorbelClass, Parent);
}

/*: Sets the DataStatement for the zorbellist, so it knows the way to fetch 
   the key values. */
void TEmployeesses::Initialize()
{
  Inherited::Initialize();
  SetZorbelKeyField(QStringLiteral("EmployeeID;"));
  SetDataStatement(QStringLiteral("Employees"));
}

/*: Locates a specific zorbel in the zorbellist. Overriden to return a 
   TEmployees zorbel instead of a TZorbel object.
   @param Key The key of the zorbel to locate.
   @result If the zorbel is located, the result is the zorbel; otherwise
   the method returns nil. */
TEmployees* TEmployeesses::Find(const Variant& Key)
{
  TEmployees* result;
  result = static_cast<TEmployees*>(Inherited::FindZorbel(Key));
  return result;
}

/* TOrders */

Z_IMPLEMENT_CLASS(TOrders)
{
  P.ReadOnly(QStringLiteral("OrderID"), [](const TOrders& O) { return const_cast<TOrders&>(O).GetOrderID(); });
  P.Property(QStringLiteral("Customer"), [](const TOrders& O) -> TCustomers* { return const_cast<TOrders&>(O).GetCustomer(); }, &TOrders::SetCustomer);
  P.Property(QStringLiteral("CustomerKey"), [](const TOrders& O) -> Variant { return const_cast<TOrders&>(O).GetCustomerKey(); }, &TOrders::SetCustomerKey);
  P.ReadOnly(QStringLiteral("Employee"), [](const TOrders& O) -> TEmployees* { return const_cast<TOrders&>(O).GetEmployee(); });
  P.ReadOnly(QStringLiteral("EmployeeKey"), [](const TOrders& O) -> Variant { return const_cast<TOrders&>(O).GetEmployeeKey(); });
  P.Property(QStringLiteral("OrderDate"), TypeInfo_DateTime(), [](const TOrders& O) { return const_cast<TOrders&>(O).GetOrderDate(); }, &TOrders::SetOrderDate);
  P.Property(QStringLiteral("ShipVia"), [](const TOrders& O) -> TShippers* { return const_cast<TOrders&>(O).GetShipVia(); }, &TOrders::SetShipVia);
  P.Property(QStringLiteral("ShipViaKey"), [](const TOrders& O) -> Variant { return const_cast<TOrders&>(O).GetShipViaKey(); }, &TOrders::SetShipViaKey);
  P.Property(QStringLiteral("Freight"), [](const TOrders& O) { return const_cast<TOrders&>(O).GetFreight(); }, &TOrders::SetFreight);
  P.Property(QStringLiteral("ShipName"), [](const TOrders& O) { return const_cast<TOrders&>(O).GetShipName(); }, &TOrders::SetShipName);
}

/*: Overriden to create all property storages (if needed). */
void TOrders::Create()
{
  Inherited::Create();
  FCustomer = nullptr;
  FCustomerKey = Variant::Null();
  FEmployee = nullptr;
  FEmployeeKey = Variant::Null();
  FShipVia = nullptr;
  FShipViaKey = Variant::Null();
}

/*: Refuses the destruction while an owned zorbellist is still referenced,
   before anything is torn down. */
void TOrders::Destroy()
{
  Inherited::Destroy();
}

/*: Overriden to free all memory private fields (if needed). */
TOrders::~TOrders()
{
}

/*: Overriden to specify the correct lengths for all string fields. */
qint32 TOrdersMeta::PropSize(const QString& Name) const
{
  qint32 result;
  QString vName;
  result = TBaseZorbel::Meta::PropSize(Name);
  vName = Name.trimmed().toUpper();
  if (vName == QStringLiteral("SHIPNAME")) result = 40;
  return result;
}

/*: Checks if the removed zorbel is referenced by one of the properties. If
   so, the private field that contains the pointer to the zorbel is set
   to nil.
   @param Zorbel The zorbel that is removed. */
void TOrders::RefRemoveZorbelNotify(TZorbel* Zorbel)
{
  Inherited::RefRemoveZorbelNotify(Zorbel);
  if (FCustomer == Zorbel) {
    FCustomerKey = FCustomer->Key();
    FCustomer = nullptr;
  }
  if (FEmployee == Zorbel) {
    FEmployeeKey = FEmployee->Key();
    FEmployee = nullptr;
  }
  if (FShipVia == Zorbel) {
    FShipViaKey = FShipVia->Key();
    FShipVia = nullptr;
  }
}

/*: Saves the zorbel. Overridden to implement saving of linked zorbel's and
   owned zorbellists. */
void TOrders::Save(qint32 ObjectLevel)
{
  if (ObjectLevel > Z_OBJECTLEVEL_ZORBEL) {
    if (FCustomer) FCustomer->Save(ObjectLevel - 1);
    if (FEmployee) FEmployee->Save(ObjectLevel - 1);
    if (FShipVia) FShipVia->Save(ObjectLevel - 1);
  }
  Inherited::Save(ObjectLevel);
  if (ObjectLevel > Z_OBJECTLEVEL_ZORBEL) {
  }
}

/*: Resets all properties of the zorbel to their default values. If
   zorbel- or zorbellist-type properties exist, all memory allocated
   to link to them or store them is also freed. */
void TOrders::_Clear()
{
  FOrderID = 0;
  RefAssign<TCustomers>(FCustomer, nullptr);
  FCustomerKey = Variant::Null();
  RefAssign<TEmployees>(FEmployee, nullptr);
  FEmployeeKey = Variant::Null();
  FOrderDate = Variant::FromDate(Now());
  RefAssign<TShippers>(FShipVia, nullptr);
  FShipViaKey = Variant::Null();
  FFreight = 0;
  FShipName = QStringLiteral("");
}

/*: Validates the deletion of the zorbel. If the zorbel can be deleted, the
   method returns True; otherwise it returns False. */
bool TOrders::_Delete()
{
  bool result;
  result = true;
  return result;
}

/*: Initializes the zorbel directly after creation. This method sets the KeyField
   and DataStatement for the zorbel and calls _Clear to initialize all
   properties. */
void TOrders::_Initialize()
{
  SetKeyField(QStringLiteral("OrderID;"));
  SetDataStatement(QStringLiteral("Orders"));
  /* Initially clear the zorbel */
  _Clear();
}

/*: Reads the data for the zorbel into memory. This method is called after the
   dataset has been successfully positioned on the correct record. */
void TOrders::_Read(qint32 DataLevel)
{
  { [[maybe_unused]] TDataSet* DS = Dataset();
    switch (DataLevel) {
    case 0: {
         FOrderID = DS->FieldByName(u"OrderID")->Value();
         FCustomerKey = DS->FieldByName(u"CustomerID")->Value();
         FEmployeeKey = DS->FieldByName(u"EmployeeID")->Value();
         FOrderDate = DS->FieldByName(u"OrderDate")->Value();
         FShipViaKey = DS->FieldByName(u"ShipVia")->Value();
         FFreight = DS->FieldByName(u"Freight")->Value();
         FShipName = DS->FieldByName(u"ShipName")->Value();
       } break;
    case 1: {
       } break;
    }
  }
}

/*: Writes the data for the zorbel to the dataset. This method is called after
   the dataset has been successfully positioned on the correct record and
   put in the dsEdit state (or dsInsert, if the item is new). */
void TOrders::_Write([[maybe_unused]] qint32 ObjectLevel)
{
  { [[maybe_unused]] TDataSet* DS = Dataset();
    /* by using the CustomerKey property, we also save the new 
      Key when Customer is a new zorbel */
    DS->FieldByName(u"CustomerID")->SetValue(GetCustomerKey());
    DS->FieldByName(u"OrderDate")->SetValue(FOrderDate);
    /* by using the ShipViaKey property, we also save the new 
      Key when ShipVia is a new zorbel */
    DS->FieldByName(u"ShipVia")->SetValue(GetShipViaKey());
    DS->FieldByName(u"Freight")->SetValue(FFreight);
    if (CStr(FShipName).isEmpty()) DS->FieldByName(u"ShipName")->Clear(); else DS->FieldByName(u"ShipName")->SetValue(FShipName);
  }
}

/*: Returns the value of the OrderID property. 
   The value of the property is retrieved from the private field. */
qint32 TOrders::GetOrderID()
{
  qint32 result;
  CheckDataLevel(0);
  result = CInt(FOrderID);
  return result;
}


/*: Returns the value of the Customer property. This property 
   is a reference to a TCustomers zorbel, the Zorbels® implementation
   of a one-to-many reference of TCustomers to TOrders.
   @seealso <See Class="TOrders"> */
TCustomers* TOrders::GetCustomer()
{
  TCustomers* result;
  if ((!FCustomer) && KeyValid(FCustomerKey))
    RefAssign(FCustomer, static_cast<TCustomers*>(ZorbelSystem()->GetZorbel(&TCustomers::ClassInfo(), FCustomerKey)));
  result = FCustomer;
  return result;
}

/*: Returns the value of the CustomerKey property. This property 
   is the Key of the Customer zorbel.
   @seealso <See Class="TOrders"> 
   @seealso <See Class="TOrders" Property="Customer"> */
Variant TOrders::GetCustomerKey()
{
  Variant result;
  if (FCustomer) {
    result = FCustomer->Key();
  }
  else {
    result = FCustomerKey;
  }
  return result;
}

/*: This method sets the value of the Customer property. This 
   property is a reference to the TCustomers zorbel, the Zorbels®
   implementaton of a one-to-many reference of TCustomers to 
   TOrders. Setting this property results in the storage
   of the value of the Key property of [Value]. */
void TOrders::SetCustomer(TCustomers* Value)
{
  if (Value == FCustomer) return;
  RefAssign(FCustomer, Value);
  if (!Value)
    FCustomerKey = Variant::Null();
  SetModified();
}

/*: This method sets the value of the CustomerKey property. This 
   property is the Key of the TCustomers zorbel. Setting this 
   property results in linking a different zorbel and has the same 
   effect as assigning the zorbel with that Key to the Customer
   property. */
void TOrders::SetCustomerKey(const Variant& Value)
{
  if (KeyEqual(GetCustomerKey(), Value)) return;
  RefAssign<TCustomers>(FCustomer, nullptr);
  if (KeyValid(Value))
    FCustomerKey = Value;
  else
    FCustomerKey = Variant::Null();
  SetModified();
}

/*: Returns the value of the Employee property. This property 
   is a reference to a TEmployees zorbel, the Zorbels® implementation
   of a one-to-many reference of TEmployees to TOrders.
   @seealso <See Class="TOrders"> */
TEmployees* TOrders::GetEmployee()
{
  TEmployees* result;
  if ((!FEmployee) && KeyValid(FEmployeeKey))
    RefAssign(FEmployee, static_cast<TEmployees*>(ZorbelSystem()->GetZorbel(&TEmployees::ClassInfo(), FEmployeeKey)));
  result = FEmployee;
  return result;
}

/*: Returns the value of the EmployeeKey property. This property 
   is the Key of the Employee zorbel.
   @seealso <See Class="TOrders"> 
   @seealso <See Class="TOrders" Property="Employee"> */
Variant TOrders::GetEmployeeKey()
{
  Variant result;
  if (FEmployee) {
    result = FEmployee->Key();
  }
  else {
    result = FEmployeeKey;
  }
  return result;
}

/*: Returns the value of the OrderDate property. 
   The value of the property is retrieved from the private field. */
TDateTime TOrders::GetOrderDate()
{
  TDateTime result;
  CheckDataLevel(0);
  result = CDateTime(FOrderDate);
  return result;
}

/*: Sets the value of the OrderDate property. 
   The value of the property is stored in the private field. */
void TOrders::SetOrderDate(TDateTime Value)
{
  if ((IsValue(FOrderDate)) && (FOrderDate == Variant::FromDate(Value))) return;
  FOrderDate = Variant::FromDate(Value);
  SetModified();
}

/*: Returns the value of the ShipVia property. This property 
   is a reference to a TShippers zorbel, the Zorbels® implementation
   of a one-to-many reference of TShippers to TOrders.
   @seealso <See Class="TOrders"> */
TShippers* TOrders::GetShipVia()
{
  TShippers* result;
  if ((!FShipVia) && KeyValid(FShipViaKey))
    RefAssign(FShipVia, static_cast<TShippers*>(ZorbelSystem()->GetZorbel(&TShippers::ClassInfo(), FShipViaKey)));
  result = FShipVia;
  return result;
}

/*: Returns the value of the ShipViaKey property. This property 
   is the Key of the ShipVia zorbel.
   @seealso <See Class="TOrders"> 
   @seealso <See Class="TOrders" Property="ShipVia"> */
Variant TOrders::GetShipViaKey()
{
  Variant result;
  if (FShipVia) {
    result = FShipVia->Key();
  }
  else {
    result = FShipViaKey;
  }
  return result;
}

/*: This method sets the value of the ShipVia property. This 
   property is a reference to the TShippers zorbel, the Zorbels®
   implementaton of a one-to-many reference of TShippers to 
   TOrders. Setting this property results in the storage
   of the value of the Key property of [Value]. */
void TOrders::SetShipVia(TShippers* Value)
{
  if (Value == FShipVia) return;
  RefAssign(FShipVia, Value);
  if (!Value)
    FShipViaKey = Variant::Null();
  SetModified();
}

/*: This method sets the value of the ShipViaKey property. This 
   property is the Key of the TShippers zorbel. Setting this 
   property results in linking a different zorbel and has the same 
   effect as assigning the zorbel with that Key to the ShipVia
   property. */
void TOrders::SetShipViaKey(const Variant& Value)
{
  if (KeyEqual(GetShipViaKey(), Value)) return;
  RefAssign<TShippers>(FShipVia, nullptr);
  if (KeyValid(Value))
    FShipViaKey = Value;
  else
    FShipViaKey = Variant::Null();
  SetModified();
}

/*: Returns the value of the Freight property. 
   The value of the property is retrieved from the private field. */
Currency TOrders::GetFreight()
{
  Currency result;
  CheckDataLevel(0);
  result = CCurr(FFreight);
  return result;
}

/*: Sets the value of the Freight property. 
   The value of the property is stored in the private field. */
void TOrders::SetFreight(Currency Value)
{
  if ((IsValue(FFreight)) && (FFreight == Variant(Value))) return;
  FFreight = Variant(Value);
  SetModified();
}

/*: Returns the value of the ShipName property. 
   The value of the property is retrieved from the private field. */
QString TOrders::GetShipName()
{
  QString result;
  CheckDataLevel(0);
  result = CStr(FShipName);
  return result;
}

/*: Sets the value of the ShipName property. 
   The value of the property is stored in the private field. 
   The maximum size for this value is 40. */
void TOrders::SetShipName(const QString& Value)
{
  if ((IsValue(FShipName)) && (FShipName == Variant(Value))) return;
  if (Value.length() > 40) 
    throw EZorbelError(QStringLiteral("TOrders.ShipName: Value too long to fit in property"));
  FShipName = Variant(Value);
  SetModified();
}

/* TOrdersses */

Z_IMPLEMENT_CLASS(TOrdersses) {}

/*: Returns the value of the Items property. */
TOrders* TOrdersses::GetItems(int Index)
{
  TOrders* result;
  result = static_cast<TOrders*>(Inherited::Items(Index));
  return result;
}

/*: Overriden to implement default zorbelclass if ZorbelClass is set to nil. */
void TOrdersses::Create(TZorbelClass ZorbelClass, TZorbel* Parent)
{
  if (ZorbelClass == nullptr)
    Inherited::Create(&TOrders::ClassInfo(), Parent);
  else Inherited::Create(ZorbelClass, Parent);
}

/*: Sets the DataStatement for the zorbellist, so it knows the way to fetch 
   the key values. */
void TOrdersses::Initialize()
{
  Inherited::Initialize();
  SetZorbelKeyField(QStringLiteral("OrderID;"));
  SetDataStatement(QStringLiteral("Orders"));
}

/*: Locates a specific zorbel in the zorbellist. Overriden to return a 
   TOrders zorbel instead of a TZorbel object.
   @param Key The key of the zorbel to locate.
   @result If the zorbel is located, the result is the zorbel; otherwise
   the method returns nil. */
TOrders* TOrdersses::Find(const Variant& Key)
{
  TOrders* result;
  result = static_cast<TOrders*>(Inherited::FindZorbel(Key));
  return result;
}

/* TShippers */

Z_IMPLEMENT_CLASS(TShippers)
{
  P.Property(QStringLiteral("ShipperID"), [](const TShippers& O) { return const_cast<TShippers&>(O).GetShipperID(); }, &TShippers::SetShipperID);
  P.Property(QStringLiteral("CompanyName"), [](const TShippers& O) { return const_cast<TShippers&>(O).GetCompanyName(); }, &TShippers::SetCompanyName);
  P.Property(QStringLiteral("Phone"), [](const TShippers& O) { return const_cast<TShippers&>(O).GetPhone(); }, &TShippers::SetPhone);
  P.ReadOnly(QStringLiteral("Ordersses"), [](const TShippers& O) -> TOrdersses* { return const_cast<TShippers&>(O).GetOrdersses(); });
}

/*: Overriden to create all property storages (if needed). */
void TShippers::Create()
{
  Inherited::Create();
  FOrdersses = nullptr;
}

/*: Refuses the destruction while an owned zorbellist is still referenced,
   before anything is torn down. */
void TShippers::Destroy()
{
  if (FOrdersses && FOrdersses->IsReferenced()) Abort();
  Inherited::Destroy();
}

/*: Overriden to free all memory private fields (if needed). */
TShippers::~TShippers()
{
  FreeZorbelList(FOrdersses, false);
  FOrdersses = nullptr;
}

/*: Overriden to specify the correct lengths for all string fields. */
qint32 TShippersMeta::PropSize(const QString& Name) const
{
  qint32 result;
  QString vName;
  result = TBaseZorbel::Meta::PropSize(Name);
  vName = Name.trimmed().toUpper();
  if (vName == QStringLiteral("COMPANYNAME")) result = 40;
  if (vName == QStringLiteral("PHONE")) result = 24;
  return result;
}

/*: Checks if the removed zorbel is referenced by one of the properties. If
   so, the private field that contains the pointer to the zorbel is set
   to nil.
   @param Zorbel The zorbel that is removed. */
void TShippers::RefRemoveZorbelNotify(TZorbel* Zorbel)
{
  Inherited::RefRemoveZorbelNotify(Zorbel);
}

/*: Saves the zorbel. Overridden to implement saving of linked zorbel's and
   owned zorbellists. */
void TShippers::Save(qint32 ObjectLevel)
{
  if (ObjectLevel > Z_OBJECTLEVEL_ZORBEL) {
  }
  Inherited::Save(ObjectLevel);
  if (ObjectLevel > Z_OBJECTLEVEL_ZORBEL) {
    if (FOrdersses) FOrdersses->Save(ObjectLevel);
  }
}

/*: Resets all properties of the zorbel to their default values. If
   zorbel- or zorbellist-type properties exist, all memory allocated
   to link to them or store them is also freed. */
void TShippers::_Clear()
{
  FShipperID = 0;
  FCompanyName = QStringLiteral("");
  FPhone = QStringLiteral("");
  if (FreeZorbelList(FOrdersses, false)) FOrdersses = nullptr;
}

/*: Validates the deletion of the zorbel. If the zorbel can be deleted, the
   method returns True; otherwise it returns False. */
bool TShippers::_Delete()
{
  bool result;
  result = true;
  return result;
}

/*: Initializes the zorbel directly after creation. This method sets the KeyField
   and DataStatement for the zorbel and calls _Clear to initialize all
   properties. */
void TShippers::_Initialize()
{
  SetKeyField(QStringLiteral("ShipperID;"));
  SetDataStatement(QStringLiteral("Shippers"));
  /* Initially clear the zorbel */
  _Clear();
}

/*: Reads the data for the zorbel into memory. This method is called after the
   dataset has been successfully positioned on the correct record. */
void TShippers::_Read(qint32 DataLevel)
{
  { [[maybe_unused]] TDataSet* DS = Dataset();
    switch (DataLevel) {
    case 0: {
         FShipperID = DS->FieldByName(u"ShipperID")->Value();
         FCompanyName = DS->FieldByName(u"CompanyName")->Value();
         FPhone = DS->FieldByName(u"Phone")->Value();
       } break;
    case 1: {
       } break;
    }
  }
}

/*: Writes the data for the zorbel to the dataset. This method is called after
   the dataset has been successfully positioned on the correct record and
   put in the dsEdit state (or dsInsert, if the item is new). */
void TShippers::_Write([[maybe_unused]] qint32 ObjectLevel)
{
  { [[maybe_unused]] TDataSet* DS = Dataset();
    DS->FieldByName(u"ShipperID")->SetValue(FShipperID);
    if (CStr(FCompanyName).isEmpty()) DS->FieldByName(u"CompanyName")->Clear(); else DS->FieldByName(u"CompanyName")->SetValue(FCompanyName);
    if (CStr(FPhone).isEmpty()) DS->FieldByName(u"Phone")->Clear(); else DS->FieldByName(u"Phone")->SetValue(FPhone);
  }
}

/*: Returns the value of the ShipperID property. 
   The value of the property is retrieved from the private field. */
qint32 TShippers::GetShipperID()
{
  qint32 result;
  CheckDataLevel(0);
  result = CInt(FShipperID);
  return result;
}

/*: Sets the value of the ShipperID property. 
   The value of the property is stored in the private field. */
void TShippers::SetShipperID(qint32 Value)
{
  if ((IsValue(FShipperID)) && (FShipperID == Variant(Value))) return;
  FShipperID = Variant(Value);
  SetModified();
}

/*: Returns the value of the CompanyName property. 
   The value of the property is retrieved from the private field. */
QString TShippers::GetCompanyName()
{
  QString result;
  CheckDataLevel(0);
  result = CStr(FCompanyName);
  return result;
}

/*: Sets the value of the CompanyName property. 
   The value of the property is stored in the private field. 
   The maximum size for this value is 40. */
void TShippers::SetCompanyName(const QString& Value)
{
  if ((IsValue(FCompanyName)) && (FCompanyName == Variant(Value))) return;
  if (Value.length() > 40) 
    throw EZorbelError(QStringLiteral("TShippers.CompanyName: Value too long to fit in property"));
  FCompanyName = Variant(Value);
  SetModified();
}

/*: Returns the value of the Phone property. 
   The value of the property is retrieved from the private field. */
QString TShippers::GetPhone()
{
  QString result;
  CheckDataLevel(0);
  result = CStr(FPhone);
  return result;
}

/*: Sets the value of the Phone property. 
   The value of the property is stored in the private field. 
   The maximum size for this value is 24. */
void TShippers::SetPhone(const QString& Value)
{
  if ((IsValue(FPhone)) && (FPhone == Variant(Value))) return;
  if (Value.length() > 24) 
    throw EZorbelError(QStringLiteral("TShippers.Phone: Value too long to fit in property"));
  FPhone = Variant(Value);
  SetModified();
}

/*: This method returns the value of the Ordersses property. The property 
   is a reference to the TOrdersses zorbellist. This is the Zorbels®
   implementation of a many-to-one reference between TOrdersses
   and TShippers.
   If the zorbellist is not already created, this method creates it. */
TOrdersses* TShippers::GetOrdersses()
{
  TOrdersses* result;
  if (!FOrdersses) {
    FOrdersses = static_cast<TOrdersses*>(NewZorbelList(&TOrdersses::ClassInfo(), &TOrders::ClassInfo(), this));
    FOrdersses->SetClusterField(QStringLiteral("ShipVia"));
    FOrdersses->SetClusterName(QStringLiteral("ShipViaKey"));
    FOrdersses->SetClustered(true);
  }
  if (KeyValid(FShipperID)) 
    FOrdersses->SetCluster(FShipperID);
  else
    FOrdersses->SetCluster(Variant::Null());
  result = FOrdersses;
  return result;
}

/* TShippersses */

Z_IMPLEMENT_CLASS(TShippersses) {}

/*: Returns the value of the Items property. */
TShippers* TShippersses::GetItems(int Index)
{
  TShippers* result;
  result = static_cast<TShippers*>(Inherited::Items(Index));
  return result;
}

/*: Overriden to implement default zorbelclass if ZorbelClass is set to nil. */
void TShippersses::Create(TZorbelClass ZorbelClass, TZorbel* Parent)
{
  if (ZorbelClass == nullptr)
    Inherited::Create(&TShippers::ClassInfo(), Parent);
  else Inherited::Create(ZorbelClass, Parent);
}

/*: Sets the DataStatement for the zorbellist, so it knows the way to fetch 
   the key values. */
void TShippersses::Initialize()
{
  Inherited::Initialize();
  SetZorbelKeyField(QStringLiteral("ShipperID;"));
  SetDataStatement(QStringLiteral("Shippers"));
}

/*: Locates a specific zorbel in the zorbellist. Overriden to return a 
   TShippers zorbel instead of a TZorbel object.
   @param Key The key of the zorbel to locate.
   @result If the zorbel is located, the result is the zorbel; otherwise
   the method returns nil. */
TShippers* TShippersses::Find(const Variant& Key)
{
  TShippers* result;
  result = static_cast<TShippers*>(Inherited::FindZorbel(Key));
  return result;
}


void nwind_classes_Initialize()
{
  ZRegisterClass({&TCustomers::ClassInfo()}, {&TCustomersses::ClassInfo()});
  ZRegisterClass({&TEmployees::ClassInfo()}, {&TEmployeesses::ClassInfo()});
  ZRegisterClass({&TOrders::ClassInfo()}, {&TOrdersses::ClassInfo()});
  ZRegisterClass({&TShippers::ClassInfo()}, {&TShippersses::ClassInfo()});
}

void nwind_classes_Finalize()
{
  /* wrapup code */
  ZUnRegisterClass({&TCustomers::ClassInfo()});
  ZUnRegisterClass({&TEmployees::ClassInfo()});
  ZUnRegisterClass({&TOrders::ClassInfo()});
  ZUnRegisterClass({&TShippers::ClassInfo()});
}

// end.
