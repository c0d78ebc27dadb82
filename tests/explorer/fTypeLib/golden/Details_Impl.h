#pragma once
// unit Details_Impl;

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

namespace Details_Impl {

// type
  class TIDetails : public TIDetailsSlots<TIDetails, ::TIZorbelList> {
    Z_DECLARE_CLASS(TIDetails, ::TIZorbelList)
    /* the interface's slots run the members below */
    friend class TIDetailsSlots<TIDetails, ::TIZorbelList>;
  private:
  protected:
    TZorbelList* _CreateZorbelList() override;

    ZComPtr<IZSortOptions> Get_Sorting() override;
    virtual ZComPtr<IDetail> Item(qint32 Index);
    virtual void Save_NoParam();
    /* IDetails.Save = Save_NoParam: the interface's Save() slot runs it */
    using ::TIZorbelList::Save;
    void Save() { Save_NoParam(); }
  public:
  };

}  // namespace Details_Impl

void Details_Impl_Initialize();
void Details_Impl_Finalize();

