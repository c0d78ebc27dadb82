#pragma once
// unit Customer_Impl;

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

namespace Customer_Impl {

// type
  class TICustomer : public TICustomerSlots<TICustomer, ::TIZorbel> {
    Z_DECLARE_CLASS(TICustomer, ::TIZorbel)
    /* the interface's slots run the members below */
    friend class TICustomerSlots<TICustomer, ::TIZorbel>;
  private:
  protected:
    TZorbel* _CreateZorbel(const Variant& Key) override;
    TCustomer* Customer();
    ZComPtr<IZPropInfo> Get_PropInfo(const QString& Name) override;

    qint32 Get_Big();
    void Set_Big(qint32 Value);
    QString Get_CompanyName();
    void Set_CompanyName(const QString& Value);
    QString Get_Notes();
    void Set_Notes(const QString& Value);
    TDateTime Get_Since();
    virtual void Save_NoParam();
    /* ICustomer.Save = Save_NoParam: the interface's Save() slot runs it */
    using ::TIZorbel::Save;
    void Save() { Save_NoParam(); }
  public:
  };

}  // namespace Customer_Impl

void Customer_Impl_Initialize();
void Customer_Impl_Finalize();

