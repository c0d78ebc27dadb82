#pragma once
// unit Detail_Impl;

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

namespace Detail_Impl {

// type
  class TIDetail : public TIDetailSlots<TIDetail, ::TIZorbel> {
    Z_DECLARE_CLASS(TIDetail, ::TIZorbel)
    /* the interface's slots run the members below */
    friend class TIDetailSlots<TIDetail, ::TIZorbel>;
  private:
  protected:
    TZorbel* _CreateZorbel(const Variant& Key) override;
    TDetail* Detail();
    ZComPtr<IZPropInfo> Get_PropInfo(const QString& Name) override;

    qint16 Get_Qty();
    void Set_Qty(qint16 Value);
    virtual void Save_NoParam();
    /* IDetail.Save = Save_NoParam: the interface's Save() slot runs it */
    using ::TIZorbel::Save;
    void Save() { Save_NoParam(); }
  public:
  };

}  // namespace Detail_Impl

void Detail_Impl_Initialize();
void Detail_Impl_Finalize();

