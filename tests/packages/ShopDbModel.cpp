// ShopDbModel.cpp - the database-bound shop of the data explorer's tests,
// written as the Wizard generates a model over the base package
// Zorbels5_bde: TCustomer (text key CustomerID; Name, City, Orders),
// TOrder (key OrderID; Customer, Lines, OrderDate) and TOrderLine (key
// "OrderID;LineNo"; Order, Qty). A line whose Qty is below 0 refuses to be
// saved. The SQLite file is named by the environment variable
// TESTSHOPDB_FILE when the package is loaded (the test makes the file).
#include "PackageEntry.h"
#include "Z_BDE.h"
#include "Z_Debug.h"
#include "Z_DsgnIntf.h"
#include "Z_Utils.h"

namespace {

// Reads the named field of the dataset's current row, turning the Latin-1 name into a QString for
// FieldByName.
Variant Field(TDataSet* DS, const char* Name) { return DS->FieldByName(QString::fromLatin1(Name))->Value(); }
// A null or empty variant clears the field instead of being assigned, so SetValue only ever gets a
// real value.
void SetField(TDataSet* DS, const char* Name, const Variant& V) {
    TField* F = DS->FieldByName(QString::fromLatin1(Name));
    if (V.IsNull() || V.IsEmpty())
        F->Clear();
    else
        F->SetValue(V);
}
// Null or empty field values read as an empty QString, so a missing Name or City comes back as "".
QString Text(const Variant& V) { return V.IsNull() || V.IsEmpty() ? QString() : V.ToString(); }

}  // namespace

class TBaseZorbel : public TBDEZorbel {
    Z_DECLARE_CLASS(TBaseZorbel, TBDEZorbel)
protected:
    // Opens the shared table when the base package left it closed.
    bool PrepareData() override {
        // A true answer from the base package is passed on as it is; otherwise the table is opened
        // here and preparation still counts as done.
        if (Inherited::PrepareData()) return true;
        Dataset()->SetActive(true);
        return true;
    }
    TBaseZorbel() = default;
};

class TBaseZorbelList : public TBDEZorbelList {
    Z_DECLARE_CLASS(TBaseZorbelList, TBDEZorbelList)
protected:
    TBaseZorbelList() = default;
};

class TOrder;
class TOrderList;
class TOrderLineList;

// A list clustered on its owner's key (the owner's "many" side).
template<class L>
L* OwnedList(L*& List, TZorbelClass Item, TZorbel* Owner, const char* Field, const Variant& Key) {
    // The list is made only on the first call, with Owner as its parent and clustered on Field;
    // later calls reuse it.
    if (!List) {
        List = static_cast<L*>(NewZorbelList(&L::ClassInfo(), Item, Owner));
        List->SetClusterField(QString::fromLatin1(Field));
        List->SetClustered(true);
    }
    // Every call points the cluster at the owner's current key, so the list follows a key that
    // changed since the last call; an invalid key clusters on Null instead.
    List->SetCluster(KeyValid(Key) ? Key : Variant::Null());
    return List;
}

class TCustomer : public TBaseZorbel {
    Z_DECLARE_CLASS(TCustomer, TBaseZorbel)
public:
    // Getters call CheckDataLevel(0) so the row is read through _Read before the field is
    // returned; setters only store the value and mark the object modified.
    QString Name() { CheckDataLevel(0); return FName; }
    void SetName(const QString& V) { FName = V; SetModified(); }
    QString City() { CheckDataLevel(0); return FCity; }
    void SetCity(const QString& V) { FCity = V; SetModified(); }
    TOrderList* Orders();

    void Destroy() override;
    // Clears only the data fields; the orders list is kept.
    void _Clear() override { FName.clear(); FCity.clear(); }
    bool _Delete() override { return true; }
    // Sets the key column CustomerID and the Customers table, then starts with cleared fields.
    void _Initialize() override {
        SetKeyField(QStringLiteral("CustomerID"));
        SetDataStatement(QStringLiteral("Customers"));
        _Clear();
    }
    void _Read(qint32 Level) override {
        // Only data level 0 carries fields; any other level reads nothing.
        if (Level != 0) return;
        FName = Text(Field(Dataset(), "Name"));
        FCity = Text(Field(Dataset(), "City"));
    }
    // Both fields are written on every save, whatever the level.
    void _Write(qint32) override {
        SetField(Dataset(), "Name", Variant(FName));
        SetField(Dataset(), "City", Variant(FCity));
    }

protected:
    TCustomer() = default;
    ~TCustomer() override;

private:
    QString FName, FCity;
    // Made on first use by Orders() and freed in the destructor.
    TOrderList* FOrders = nullptr;
};

class TOrder : public TBaseZorbel {
    Z_DECLARE_CLASS(TOrder, TBaseZorbel)
public:
    // The customer is fetched only when first asked for, from the key _Read stored, and held
    // through RefAssign; with no valid key the result is null.
    TCustomer* Customer() {
        if (!FCustomer && KeyValid(FCustomerKey))
            RefAssign(FCustomer, static_cast<TCustomer*>(ZorbelSystem()->GetZorbel(&TCustomer::ClassInfo(), FCustomerKey)));
        return FCustomer;
    }
    // Assigning the pointer already held does nothing and does not mark the object modified;
    // assigning null also drops the stored key, so CustomerKey() then gives Null.
    void SetCustomer(TCustomer* V) {
        if (V == FCustomer) return;
        RefAssign(FCustomer, V);
        if (!V) FCustomerKey = Variant::Null();
        SetModified();
    }
    // A held customer's key wins over the stored one, so a customer assigned before saving is
    // written with its own key.
    Variant CustomerKey() const { return FCustomer ? FCustomer->Key() : FCustomerKey; }
    TDateTime OrderDate() { CheckDataLevel(0); return FOrderDate; }
    void SetOrderDate(TDateTime V) { FOrderDate = V; SetModified(); }
    TOrderLineList* Lines();

    void Destroy() override;
    // When the referenced customer goes away, its key is kept in FCustomerKey before the pointer
    // is dropped, so Customer() can fetch it again later.
    void RefRemoveZorbelNotify(TZorbel* Z) override {
        Inherited::RefRemoveZorbelNotify(Z);
        if (FCustomer == Z) {
            FCustomerKey = FCustomer->Key();
            FCustomer = nullptr;
        }
    }
    void _Clear() override {
        // Releases the customer reference through RefAssign rather than just nulling the pointer.
        RefAssign<TCustomer>(FCustomer, nullptr);
        FCustomerKey = Variant::Null();
        FOrderDate = 0;
    }
    bool _Delete() override { return true; }
    void _Initialize() override {
        SetKeyField(QStringLiteral("OrderID"));
        SetDataStatement(QStringLiteral("Orders"));
        _Clear();
    }
    void _Read(qint32 Level) override {
        if (Level != 0) return;
        // Only the raw key is kept; the customer itself is loaded later by Customer().
        FCustomerKey = Field(Dataset(), "CustomerID");
        const Variant D = Field(Dataset(), "OrderDate");
        // A NULL date reads as 0, and _Write writes 0 back as NULL, so 0 means no date in both
        // directions.
        FOrderDate = D.IsNull() || D.IsEmpty() ? 0 : D.ToDate();
    }
    void _Write(qint32) override {
        SetField(Dataset(), "CustomerID", CustomerKey());
        SetField(Dataset(), "OrderDate", FOrderDate == 0 ? Variant::Null() : Variant::FromDate(FOrderDate));
    }

protected:
    TOrder() = default;
    ~TOrder() override;

private:
    TCustomer* FCustomer = nullptr;
    Variant FCustomerKey;
    TDateTime FOrderDate = 0;
    TOrderLineList* FLines = nullptr;
};

inline constexpr char RS_QTY_NEGATIVE[] = "Qty must not be negative";

class TOrderLine : public TBaseZorbel {
    Z_DECLARE_CLASS(TOrderLine, TBaseZorbel)
public:
    // The key is an array (OrderID, LineNo); its element at the low bound is the OrderID used to
    // fetch the order. With a key that is not an array the result stays null.
    TOrder* Order() {
        const Variant K = Key();
        if (!FOrder && K.IsArray())
            RefAssign(FOrder, static_cast<TOrder*>(ZorbelSystem()->GetZorbel(&TOrder::ClassInfo(), K.GetElement(K.ArrayLowBound()))));
        return FOrder;
    }
    qint32 Qty() { CheckDataLevel(0); return FQty; }
    void SetQty(qint32 V) { FQty = V; SetModified(); }

    // A negative quantity is refused before anything is written.
    void Save(qint32 ObjectLevel) override {
        // Raised before Inherited::Save runs, so nothing is written: a Qty of -1 throws, a Qty of
        // 0 saves.
        if (FQty < 0) throw EZorbelError(QString::fromLatin1(RS_QTY_NEGATIVE));
        Inherited::Save(ObjectLevel);
    }
    void RefRemoveZorbelNotify(TZorbel* Z) override {
        Inherited::RefRemoveZorbelNotify(Z);
        // Only the pointer is dropped; Order() finds the order again from the key.
        if (FOrder == Z) FOrder = nullptr;
    }
    void _Clear() override {
        RefAssign<TOrder>(FOrder, nullptr);
        FQty = 0;
    }
    bool _Delete() override { return true; }
    void _Initialize() override {
        // Two key columns separated by a semicolon, matching the list's key field.
        SetKeyField(QStringLiteral("OrderID;LineNo"));
        SetDataStatement(QStringLiteral("OrderLines"));
        _Clear();
    }
    void _Read(qint32 Level) override {
        // Only level 0 reads Qty; other levels read nothing.
        if (Level == 0) FQty = Field(Dataset(), "Qty").ToInteger();
    }
    void _Write(qint32) override { SetField(Dataset(), "Qty", Variant(FQty)); }

protected:
    TOrderLine() = default;

private:
    TOrder* FOrder = nullptr;
    qint32 FQty = 0;
};

// Create uses Item as the item class when none is given; Initialize sets the key field and table
// after the inherited initialization.
#define SHOP_LIST(L, Item, KeyField, Table)                                         \
    class L : public TBaseZorbelList {                                              \
        Z_DECLARE_CLASS(L, TBaseZorbelList)                                         \
    public:                                                                         \
        void Create(TZorbelClass C = nullptr, TZorbel* Parent = nullptr) override { \
            Inherited::Create(C ? C : &Item::ClassInfo(), Parent);                  \
        }                                                                           \
        void Initialize() override {                                                \
            Inherited::Initialize();                                                \
            SetZorbelKeyField(QStringLiteral(KeyField));                            \
            SetDataStatement(QStringLiteral(Table));                                \
        }                                                                           \
                                                                                    \
    protected:                                                                      \
        L() = default;                                                              \
    };

// Each list uses the same key field and table as its item class.
SHOP_LIST(TCustomerList, TCustomer, "CustomerID", "Customers")
SHOP_LIST(TOrderList, TOrder, "OrderID", "Orders")
SHOP_LIST(TOrderLineList, TOrderLine, "OrderID;LineNo", "OrderLines")

TOrderList* TCustomer::Orders() { return OwnedList(FOrders, &TOrder::ClassInfo(), this, "CustomerID", Key()); }
// An orders list still referenced elsewhere makes Destroy call Abort before Inherited::Destroy.
void TCustomer::Destroy() {
    if (FOrders && FOrders->IsReferenced()) Abort();
    Inherited::Destroy();
}
// Frees the list Orders() made, if any.
TCustomer::~TCustomer() { FreeZorbelList(FOrders, false); }

TOrderLineList* TOrder::Lines() { return OwnedList(FLines, &TOrderLine::ClassInfo(), this, "OrderID", Key()); }
// Same rule as the customer's: lines still referenced elsewhere make Destroy call Abort first.
void TOrder::Destroy() {
    if (FLines && FLines->IsReferenced()) Abort();
    Inherited::Destroy();
}
TOrder::~TOrder() { FreeZorbelList(FLines, false); }

// The base pair publishes no properties of its own.
Z_IMPLEMENT_CLASS(TBaseZorbel) {}
Z_IMPLEMENT_CLASS(TBaseZorbelList) {}
// Published getters take a const object; const_cast reaches the non-const getter so reading loads
// the data level. Orders is read-only.
Z_IMPLEMENT_CLASS(TCustomer) {
    P.Property("Name", [](const TCustomer& O) { return const_cast<TCustomer&>(O).Name(); }, &TCustomer::SetName);
    P.Property("City", [](const TCustomer& O) { return const_cast<TCustomer&>(O).City(); }, &TCustomer::SetCity);
    P.ReadOnly("Orders", [](const TCustomer& O) -> TOrderList* { return const_cast<TCustomer&>(O).Orders(); });
}
// Customer can be read and written, Lines is read-only, and OrderDate is published with DateTime
// type info.
Z_IMPLEMENT_CLASS(TOrder) {
    P.Property("Customer", [](const TOrder& O) -> TCustomer* { return const_cast<TOrder&>(O).Customer(); },
               &TOrder::SetCustomer);
    P.ReadOnly("Lines", [](const TOrder& O) -> TOrderLineList* { return const_cast<TOrder&>(O).Lines(); });
    P.Property("OrderDate", TypeInfo_DateTime(), [](const TOrder& O) { return const_cast<TOrder&>(O).OrderDate(); },
               &TOrder::SetOrderDate);
}
// Order is read-only because it comes from the key.
Z_IMPLEMENT_CLASS(TOrderLine) {
    P.ReadOnly("Order", [](const TOrderLine& O) -> TOrder* { return const_cast<TOrderLine&>(O).Order(); });
    P.Property("Qty", [](const TOrderLine& O) { return const_cast<TOrderLine&>(O).Qty(); }, &TOrderLine::SetQty);
}
Z_IMPLEMENT_CLASS(TCustomerList) {}
Z_IMPLEMENT_CLASS(TOrderList) {}
Z_IMPLEMENT_CLASS(TOrderLineList) {}

namespace {

// The connection is taken from TESTSHOPDB_FILE when the unit initializes; an unset variable gives
// an empty connection. Username and password are emptied.
void ShopDb_base_Initialize() {
    Z_DBConnection = qEnvironmentVariable("TESTSHOPDB_FILE");
    Z_DBUsername = QString();
    Z_DBPassword = QString();
}

// Each item class is paired with the list class at the same position.
void ShopDb_classes_Initialize() {
    ZRegisterClass({&TCustomer::ClassInfo(), &TOrder::ClassInfo(), &TOrderLine::ClassInfo()},
                   {&TCustomerList::ClassInfo(), &TOrderList::ClassInfo(), &TOrderLineList::ClassInfo()});
}

void ShopDb_classes_Finalize() {
    ZUnRegisterClass({&TCustomer::ClassInfo(), &TOrder::ClassInfo(), &TOrderLine::ClassInfo()});
}

}  // namespace

// The base unit comes before the classes unit and has no finalization.
Z_PACKAGE_UNITS({"ShopDb_base", &ShopDb_base_Initialize, nullptr},
                {"ShopDb_classes", &ShopDb_classes_Initialize, &ShopDb_classes_Finalize})
