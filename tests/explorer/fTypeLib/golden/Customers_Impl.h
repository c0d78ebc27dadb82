#pragma once
// unit Customers_Impl;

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

namespace Customers_Impl {

// type
  class TICustomers : public TICustomersSlots<TICustomers, ::TIZorbelList> {
    Z_DECLARE_CLASS(TICustomers, ::TIZorbelList)
    /* the interface's slots run the members below */
    friend class TICustomersSlots<TICustomers, ::TIZorbelList>;
  private:
  protected:
    TZorbelList* _CreateZorbelList() override;

    ZComPtr<IZSortOptions> Get_Sorting() override;
    virtual ZComPtr<ICustomer> Item(qint32 Index);
    virtual void Save_NoParam();
    /* ICustomers.Save = Save_NoParam: the interface's Save() slot runs it */
    using ::TIZorbelList::Save;
    void Save() { Save_NoParam(); }
  public:
  };

}  // namespace Customers_Impl

void Customers_Impl_Initialize();
void Customers_Impl_Finalize();

