#include "Details_Impl.h"
// implementation

// uses
#include "AutoObj.h"

namespace Details_Impl {

Z_IMPLEMENT_CLASS(TIDetails) {}

TZorbelList* TIDetails::_CreateZorbelList()
{
  TZorbelList* result;
  result = NewZorbelList(&TDetails::ClassInfo(), &TDetail::ClassInfo(), nullptr);
  return result;
}

ZComPtr<IZSortOptions> TIDetails::Get_Sorting()
{
  ZComPtr<IZSortOptions> result;
  ::TIZSortOptions* vSorting;
  result = NewZView<::TIZSortOptions, IZSortOptions>(&ZorbelSystem_Impl::TZSortOptions::ClassInfo(), vSorting);
  vSorting->SetList(List());

  /* coclass -> interface */
  return result;
}

ZComPtr<IDetail> TIDetails::Item(qint32 Index)
{
  ZComPtr<IDetail> result;
  result = ZIntfCast<IDetail>(Inherited::Get_Zorbel(Index));
  return result;
}

void TIDetails::Save_NoParam()
{
  /* NOTE This is a call to the TIZorbelList.Save method (implementing IZorbelList.Save)
    Therefore the argument is a ZObjectLevel ActiveX constant (which is 1 higher
    than the corresponding Zorbels constant. Therefore 0 means TZorbelList.Save(-1) */
  Save(0);
}


}  // namespace Details_Impl

// initialization
namespace {
/* the factories this unit makes; its finalization frees them */
TAutoObjectFactory* Details_Impl_Factories[1] = {};
}

void Details_Impl_Initialize()
{
  Details_Impl_Factories[0] = new TAutoObjectFactory(ComServer(), &Details_Impl::TIDetails::ClassInfo(), CLASS_Details,
    QStringLiteral("Details"), ciMultiInstance, tmApartment);
}

void Details_Impl_Finalize()
{
  for (TAutoObjectFactory*& Factory : Details_Impl_Factories) {
    delete Factory;
    Factory = nullptr;
  }
}
