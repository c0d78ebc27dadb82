#include "Customers_Impl.h"
// implementation

// uses
#include "AutoObj.h"

namespace Customers_Impl {

Z_IMPLEMENT_CLASS(TICustomers) {}

TZorbelList* TICustomers::_CreateZorbelList()
{
  TZorbelList* result;
  result = NewZorbelList(&TCustomers::ClassInfo(), &TCustomer::ClassInfo(), nullptr);
  return result;
}

ZComPtr<IZSortOptions> TICustomers::Get_Sorting()
{
  ZComPtr<IZSortOptions> result;
  ::TIZSortOptions* vSorting;
  result = NewZView<::TIZSortOptions, IZSortOptions>(&ZorbelSystem_Impl::TZSortOptions::ClassInfo(), vSorting);
  vSorting->SetList(List());

  /* coclass -> interface */
  return result;
}

ZComPtr<ICustomer> TICustomers::Item(qint32 Index)
{
  ZComPtr<ICustomer> result;
  result = ZIntfCast<ICustomer>(Inherited::Get_Zorbel(Index));
  return result;
}

void TICustomers::Save_NoParam()
{
  /* NOTE This is a call to the TIZorbelList.Save method (implementing IZorbelList.Save)
    Therefore the argument is a ZObjectLevel ActiveX constant (which is 1 higher
    than the corresponding Zorbels constant. Therefore 0 means TZorbelList.Save(-1) */
  Save(0);
}


}  // namespace Customers_Impl

// initialization
namespace {
/* the factories this unit makes; its finalization frees them */
TAutoObjectFactory* Customers_Impl_Factories[1] = {};
}

void Customers_Impl_Initialize()
{
  Customers_Impl_Factories[0] = new TAutoObjectFactory(ComServer(), &Customers_Impl::TICustomers::ClassInfo(), CLASS_Customers,
    QStringLiteral("Customers"), ciMultiInstance, tmApartment);
}

void Customers_Impl_Finalize()
{
  for (TAutoObjectFactory*& Factory : Customers_Impl_Factories) {
    delete Factory;
    Factory = nullptr;
  }
}
