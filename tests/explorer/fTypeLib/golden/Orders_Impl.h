#pragma once
// unit Orders_Impl;

// interface

// uses
#include "ComObj.h"
#include "AutoObj.h"

#include "Z_Base.h"
#include "Z_System.h"
#include "Z_Utils.h"
#include "Zorbels_Impl.h"
#include "Zorbels3_TLB.h"
#include "ZorbelSystem_Impl.h"

#include "shop_classes.h"
#include "shop_ax_TLB.h"

/* StdVcl: nothing to include */

namespace Orders_Impl {

// type
  class TIOrders : public TIOrdersSlots<TIOrders, ::TIZorbelList> {
    Z_DECLARE_CLASS(TIOrders, ::TIZorbelList)
    /* the interface's slots run the members below */
    friend class TIOrdersSlots<TIOrders, ::TIZorbelList>;
  private:
  protected:
    TZorbelList* _CreateZorbelList() override;

    ZComPtr<IZSortOptions> Get_Sorting() override;
    virtual ZComPtr<IOrder> Item(qint32 Index);
    virtual void Save_NoParam();
    /* IOrders.Save = Save_NoParam: the interface's Save() slot runs it */
    using ::TIZorbelList::Save;
    void Save() { Save_NoParam(); }
  public:
  };

}  // namespace Orders_Impl

void Orders_Impl_Initialize();
void Orders_Impl_Finalize();

