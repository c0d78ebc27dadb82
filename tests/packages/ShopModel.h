// ShopModel.h - the hand-written model of the test packages: a base class
// pair over TZorbel / TZorbelList and three classes that reference each
// other (customer -> orders -> order lines -> order), shaped as a model
// package's generated units are.
#pragma once

#include "Z_Base.h"

class TBaseZorbel : public TZorbel {
    Z_DECLARE_CLASS(TBaseZorbel, TZorbel)
protected:
    TBaseZorbel() = default;
    ~TBaseZorbel() override = default;
};

class TBaseZorbelList : public TZorbelList {
    Z_DECLARE_CLASS(TBaseZorbelList, TZorbelList)
protected:
    TBaseZorbelList() = default;
    ~TBaseZorbelList() override = default;
};

class TOrderList;
class TOrderLineList;
class TCustomer;
class TOrder;

class TCustomer : public TBaseZorbel {
    Z_DECLARE_CLASS(TCustomer, TBaseZorbel)
public:
    QString FName;
    TOrderList* FOrders = nullptr;

protected:
    TCustomer() = default;
    ~TCustomer() override = default;
};

class TOrder : public TBaseZorbel {
    Z_DECLARE_CLASS(TOrder, TBaseZorbel)
public:
    TCustomer* FCustomer = nullptr;
    TOrderLineList* FLines = nullptr;
    double FOrderDate = 0;

protected:
    TOrder() = default;
    ~TOrder() override = default;
};

class TOrderLine : public TBaseZorbel {
    Z_DECLARE_CLASS(TOrderLine, TBaseZorbel)
public:
    TOrder* FOrder = nullptr;
    qint32 FQty = 0;
    QString FComment;  // a lower-case name: the tree sorts without regard to case

protected:
    TOrderLine() = default;
    ~TOrderLine() override = default;
};

class TCustomerList : public TBaseZorbelList {
    Z_DECLARE_CLASS(TCustomerList, TBaseZorbelList)
protected:
    TCustomerList() = default;
    ~TCustomerList() override = default;
};

class TOrderList : public TBaseZorbelList {
    Z_DECLARE_CLASS(TOrderList, TBaseZorbelList)
protected:
    TOrderList() = default;
    ~TOrderList() override = default;
};

class TOrderLineList : public TBaseZorbelList {
    Z_DECLARE_CLASS(TOrderLineList, TBaseZorbelList)
protected:
    TOrderLineList() = default;
    ~TOrderLineList() override = default;
};
