// OrderModel.h - a small model shaped as the Wizard generates it: the base
// classes TBaseZorbel / TBaseZorbelList over the base package Zorbels5_bde
// (with the generated PrepareData), and TOrder / TOrderList (Orders),
// TCustomer / TCustomerList (Customers, text key), TDetail / TDetailList
// ("Order Details", key "OrderID;ProductID"; an order owns the list of its
// details, Details), TPerson / TPersonList (Persons), TBenchRow /
// TBenchRowList (bench).
#pragma once

#include "Z_BDE.h"
#include "Z_UtilsDate.h"

class TBaseZorbel : public TBDEZorbel {
    Z_DECLARE_CLASS(TBaseZorbel, TBDEZorbel)
protected:
    // The inherited PrepareData; when it answers False the dataset is
    // opened here, a failure logged ("%s.%s: Exception while activating
    // dataset:" CR LF "%s: %s") and answered with False.
    bool PrepareData() override;
    TBaseZorbel() = default;
};

class TBaseZorbelList : public TBDEZorbelList {
    Z_DECLARE_CLASS(TBaseZorbelList, TBDEZorbelList)
protected:
    TBaseZorbelList() = default;
};

class TDetailList;

class TOrder : public TBaseZorbel {
    Z_DECLARE_CLASS(TOrder, TBaseZorbel)
public:
    // The order's details (clustered on ORDERID), made on first use; freed
    // with Free(False) by _Clear, as generated classes do (a list still held
    // elsewhere stays).
    TDetailList* Details();
    // A customer key whose object _Write fetches (tests of objects entering
    // the cache while it is cleared); "" fetches nothing.
    QString FetchOnWrite;

    Variant OrderID() { return Key(); }
    Variant CustomerID() { CheckDataLevel(0); return FCustomerID; }
    void SetCustomerID(const Variant& Value) { FCustomerID = Value; SetModified(); }
    bool Shipped() { CheckDataLevel(0); return FShipped; }
    void SetShipped(bool Value) { FShipped = Value; SetModified(); }
    TDateTime OrderDate() { CheckDataLevel(0); return FOrderDate; }
    void SetOrderDate(TDateTime Value) { FOrderDate = Value; SetModified(); }
    QString Note() { CheckDataLevel(0); return FNote; }
    void SetNote(const QString& Value) { FNote = Value; SetModified(); }

    void _Clear() override;
    bool _Delete() override { return true; }
    void _Initialize() override;
    void _Read(qint32 DataLevel) override;
    void _Write(qint32 ObjectLevel) override;
    // The details go with the order (Free(False) too).
    void Finalize() override;

    // A dataset of the test's own instead of the package's (nullptr: the package's).
    TDataSet* OwnData = nullptr;
    TDataSet* GetData() override { return OwnData ? OwnData : Inherited::GetData(); }
    using TDBZorbel::SetIndexHint;

protected:
    TOrder() = default;

private:
    Variant FCustomerID;
    qint32 FDetails = 0;  // the details list by handle: one freed elsewhere no longer resolves
    bool FShipped = false;
    TDateTime FOrderDate = 0;
    QString FNote;
};

class TOrderList : public TBaseZorbelList {
    Z_DECLARE_CLASS(TOrderList, TBaseZorbelList)
public:
    void Create(TZorbelClass ZorbelClass, TZorbel* Parent) override;
    void Initialize() override;
    TOrder* Items(int Index) { return static_cast<TOrder*>(GetItem(Index)); }
    // The statement GetData was last asked for (tests).
    QString AskedSQL;
    bool NoData = false;  // GetData answers nil
    TDataSet* GetData(const QString& SQL) override {
        AskedSQL = SQL;
        return NoData ? nullptr : Inherited::GetData(SQL);
    }

protected:
    TOrderList() = default;
};

class TCustomer : public TBaseZorbel {
    Z_DECLARE_CLASS(TCustomer, TBaseZorbel)
public:
    QString CompanyName() { CheckDataLevel(0); return FCompanyName; }
    void SetCompanyName(const QString& Value) { FCompanyName = Value; SetModified(); }
    // The key a new customer's _Write stores.
    QString NewID;

    void _Clear() override;
    bool _Delete() override { return true; }
    void _Initialize() override;
    void _Read(qint32 DataLevel) override;
    void _Write(qint32 ObjectLevel) override;

protected:
    TCustomer() = default;

private:
    QString FCompanyName;
};

class TCustomerList : public TBaseZorbelList {
    Z_DECLARE_CLASS(TCustomerList, TBaseZorbelList)
public:
    void Create(TZorbelClass ZorbelClass, TZorbel* Parent) override;
    void Initialize() override;

protected:
    TCustomerList() = default;
};

class TDetail : public TBaseZorbel {
    Z_DECLARE_CLASS(TDetail, TBaseZorbel)
public:
    qint32 Quantity() { CheckDataLevel(0); return FQuantity; }
    void SetQuantity(qint32 Value) { FQuantity = Value; SetModified(); }
    // A key a new detail takes at its save (Unassigned: none).
    Variant GivenKey;
    Variant KeyGetNew() override { return GivenKey.IsEmpty() ? Inherited::KeyGetNew() : GivenKey; }

    void _Clear() override;
    bool _Delete() override { return true; }
    void _Initialize() override;
    void _Read(qint32 DataLevel) override;
    void _Write(qint32 ObjectLevel) override;

protected:
    TDetail() = default;

private:
    qint32 FQuantity = 0;
};

class TDetailList : public TBaseZorbelList {
    Z_DECLARE_CLASS(TDetailList, TBaseZorbelList)
public:
    void Create(TZorbelClass ZorbelClass, TZorbel* Parent) override;
    void Initialize() override;

protected:
    TDetailList() = default;
};

class TPerson : public TBaseZorbel {
    Z_DECLARE_CLASS(TPerson, TBaseZorbel)
public:
    QString LastName() { CheckDataLevel(0); return FLastName; }
    QString FirstName() { CheckDataLevel(0); return FFirstName; }
    QString City() { CheckDataLevel(0); return FCity; }
    void SetCity(const QString& Value) { FCity = Value; SetModified(); }

    void _Clear() override;
    bool _Delete() override { return true; }
    void _Initialize() override;
    void _Read(qint32 DataLevel) override;
    void _Write(qint32 ObjectLevel) override;

protected:
    TPerson() = default;

private:
    QString FLastName, FFirstName, FCity;
};

class TPersonList : public TBaseZorbelList {
    Z_DECLARE_CLASS(TPersonList, TBaseZorbelList)
public:
    void Create(TZorbelClass ZorbelClass, TZorbel* Parent) override;
    void Initialize() override;

protected:
    TPersonList() = default;
};

// Registers the model's classes with the class registry.
void RegisterOrderModel();
