// shop_classes.h - the model unit of the package "shop.so" that the COM
// wizard's tests generate a server for: customers, orders and order
// details with every kind of property the type maps meet (mapped values,
// an unmappable Extended and enumeration, a string list, read-only values,
// a reference and a list), and TEmpty, a class registered without a list
// class. Properties are reached through public accessors GetN / SetN, as
// the generated server units do.
#pragma once

#include "Classes.h"
#include "Z_Base.h"
#include "Z_DsgnIntf.h"

enum TKind { kdPrivate, kdCompany };
Z_DECLARE_ENUM_TYPEINFO(TKind, "kdPrivate", "kdCompany");

class TDetails;

class TCustomer : public TZorbel {
    Z_DECLARE_CLASS(TCustomer, TZorbel)
public:
    qint64 GetBig() { return FBig; }
    void SetBig(qint64 Value) { FBig = Value; }
    QString GetCompanyName() { return FCompanyName; }
    void SetCompanyName(const QString& Value) { FCompanyName = Value; }
    TKind GetKind() { return FKind; }
    void SetKind(TKind Value) { FKind = Value; }
    // Made on first use, freed with the customer.
    TStringList* GetNotes();
    void SetNotes(TStringList* Value) { GetNotes()->Assign(Value); }
    long double GetRating() { return FRating; }
    void SetRating(long double Value) { FRating = Value; }
    TDateTime GetSince() { return FSince; }

    qint64 FBig = 0;
    QString FCompanyName;
    TKind FKind = kdPrivate;
    TStringList* FNotes = nullptr;
    long double FRating = 0;
    double FSince = 0;

protected:
    TCustomer() = default;
    ~TCustomer() override;
};

class TOrder : public TZorbel {
    Z_DECLARE_CLASS(TOrder, TZorbel)
public:
    TCustomer* GetCustomer() { return FCustomer; }
    void SetCustomer(TCustomer* Value) { FCustomer = Value; }
    TDetails* GetDetails() { return FDetails; }
    qint32 GetID() { return FID; }
    Currency GetTotal() { return FTotal; }
    void SetTotal(Currency Value) { FTotal = Value; }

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
    qint16 GetQty() { return FQty; }
    void SetQty(qint16 Value) { FQty = Value; }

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
#undef SHOP_LIST

void shop_classes_Initialize();
void shop_classes_Finalize();
