#include "Orders_Impl.h"
// implementation

// uses
#include "AutoObj.h"

namespace Orders_Impl {

Z_IMPLEMENT_CLASS(TIOrders) {}

TZorbelList* TIOrders::_CreateZorbelList()
{
  TZorbelList* result;
  result = NewZorbelList(&TOrders::ClassInfo(), &TOrder::ClassInfo(), nullptr);
  return result;
}

ZComPtr<IZSortOptions> TIOrders::Get_Sorting()
{
  ZComPtr<IZSortOptions> result;
  ::TIZSortOptions* vSorting;
  result = NewZView<::TIZSortOptions, IZSortOptions>(&ZorbelSystem_Impl::TZSortOptions::ClassInfo(), vSorting);
  vSorting->SetList(List());

  /* coclass -> interface */
  return result;
}

ZComPtr<IOrder> TIOrders::Item(qint32 Index)
{
  ZComPtr<IOrder> result;
  result = ZIntfCast<IOrder>(Inherited::Get_Zorbel(Index));
  return result;
}

void TIOrders::Save_NoParam()
{
  /* NOTE This is a call to the TIZorbelList.Save method (implementing IZorbelList.Save)
    Therefore the argument is a ZObjectLevel ActiveX constant (which is 1 higher
    than the corresponding Zorbels constant. Therefore 0 means TZorbelList.Save(-1) */
  Save(0);
}


}  // namespace Orders_Impl

// initialization
namespace {
/* the factories this unit makes; its finalization frees them */
TAutoObjectFactory* Orders_Impl_Factories[1] = {};
}

void Orders_Impl_Initialize()
{
  Orders_Impl_Factories[0] = new TAutoObjectFactory(ComServer(), &Orders_Impl::TIOrders::ClassInfo(), CLASS_Orders,
    QStringLiteral("Orders"), ciMultiInstance, tmApartment);
}

void Orders_Impl_Finalize()
{
  for (TAutoObjectFactory*& Factory : Orders_Impl_Factories) {
    delete Factory;
    Factory = nullptr;
  }
}
