#include "Detail_Impl.h"
// implementation

// uses
#include "AutoObj.h"
#include "ClassInfo.h"

namespace Detail_Impl {

Z_IMPLEMENT_CLASS(TIDetail) {}

TZorbel* TIDetail::_CreateZorbel(const Variant& Key)
{
  TZorbel* result;
  if (KeyValid(Key))
    /* get an existing zorbel */
    result = ZorbelSystem()->GetZorbel(&TDetail::ClassInfo(), Key);
  else
    /* create a new zorbel */
    result = NewZorbel(&TDetail::ClassInfo());
  return result;
}

TDetail* TIDetail::Detail()
{
  TDetail* result;
  result = ObjectAs<TDetail>(Inherited::Zorbel());
  return result;
}

ZComPtr<IZPropInfo> TIDetail::Get_PropInfo(const QString& Name)
{
  ZComPtr<IZPropInfo> result;
  const TPropInfo* vPI;
  ZorbelSystem_Impl::TZPropInfo* vPropInfo;
  /* use RTTI to extract property information. Override this method to
    implement your own property information */
  vPI = ::GetPropInfo(&TDetail::ClassInfo(), Name);
  if (vPI != nullptr) {
    vPropInfo = NewInstanceOf<ZorbelSystem_Impl::TZPropInfo>();
    vPropInfo->Create();
    /* the result holds the only reference */
    result = ZComPtr<IZPropInfo>(vPropInfo);
    switch (vPI->PropType->Kind) {
    case tkInteger: vPropInfo->SetProps(vPI->Name, QString(), -(MaxInt-1), MaxInt, 0); break;
    case tkChar: vPropInfo->SetProps(vPI->Name, QString(), 0, 255, 1); break;
    case tkFloat: {
        switch (vPI->PropType->FloatType) {
          case ftSingle: vPropInfo->SetProps(vPI->Name, QString(), -MaxSingle() + 1, MaxSingle(), 0); break;
          case ftDouble: vPropInfo->SetProps(vPI->Name, QString(), -MaxDouble() + 1, MaxDouble(), 0); break;
          case ftCurr: vPropInfo->SetProps(vPI->Name, QString(), -MaxCurr() + 1, MaxCurr(), 0); break;
          default: break;
        }
      }
      break;
    case tkString: case tkLString: case tkWString: case tkWChar: 
        vPropInfo->SetProps(vPI->Name, QString(), 0, 0, TDetail::ClassInfo().PropSize(Name));
        break;
    default:
      /* frees vPropInfo */
      result = nullptr;
    }
  }
  return result;
}

void TIDetail::Save_NoParam()
{
  /* NOTE This is a call to the TIZorbel.Save method (implementing IZorbel.Save)
    Therefore the argument is a ZObjectLevel ActiveX constant (which is 1 higher
    than the corresponding Zorbels constant. Therefore 0 means TZorbel.Save(-1) */
  Save(0);
}

qint16 TIDetail::Get_Qty()
{
  qint16 result;
  result = Detail()->GetQty();
  return result;
}

void TIDetail::Set_Qty(qint16 Value)
{
  Detail()->SetQty(Value);
}

}  // namespace Detail_Impl

// initialization
namespace {
/* the factories this unit makes; its finalization frees them */
TAutoObjectFactory* Detail_Impl_Factories[1] = {};
}

void Detail_Impl_Initialize()
{
  Detail_Impl_Factories[0] = new TAutoObjectFactory(ComServer(), &Detail_Impl::TIDetail::ClassInfo(), CLASS_Detail,
    QStringLiteral("Detail"), ciMultiInstance, tmApartment);
}

void Detail_Impl_Finalize()
{
  for (TAutoObjectFactory*& Factory : Detail_Impl_Factories) {
    delete Factory;
    Factory = nullptr;
  }
}
