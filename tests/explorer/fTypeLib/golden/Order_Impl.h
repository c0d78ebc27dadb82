#pragma once
// unit Order_Impl;

// interface

// uses
#include "ComObj.h"
#include "AutoObj.h"
#include "SysUtils.h"

#include "Z_Base.h"
#include "Z_System.h"
#include "Z_Utils.h"
#include "Zorbels_Impl.h"
#include "Zorbels3_TLB.h"
#include "ZorbelSystem_Impl.h"


#include "Customers_Impl.h"
#include "Details_Impl.h"
#include "Orders_Impl.h"
#include "shop_classes.h"
#include "shop_ax_TLB.h"

/* StdVcl: nothing to include */

namespace Order_Impl {

// type
  class TIOrder : public TIOrderSlots<TIOrder, ::TIZorbel> {
    Z_DECLARE_CLASS(TIOrder, ::TIZorbel)
    /* the interface's slots run the members below */
    friend class TIOrderSlots<TIOrder, ::TIZorbel>;
  private:
  protected:
    TZorbel* _CreateZorbel(const Variant& Key) override;
    TOrder* Order();
    ZComPtr<IZPropInfo> Get_PropInfo(const QString& Name) override;

    ZComPtr<ICustomer> Get_Customer();
    void Set_Customer(ICustomer* Value);
    ZComPtr<IDetails> Get_Details();
    qint32 Get_ID();
    Currency Get_Total();
    void Set_Total(Currency Value);
    virtual void Save_NoParam();
    /* IOrder.Save = Save_NoParam: the interface's Save() slot runs it */
    using ::TIZorbel::Save;
    void Save() { Save_NoParam(); }
  public:
  };

}  // namespace Order_Impl

void Order_Impl_Initialize();
void Order_Impl_Finalize();

