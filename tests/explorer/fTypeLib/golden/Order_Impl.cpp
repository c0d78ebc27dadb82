#include "Order_Impl.h"
// implementation

// uses
#include "AutoObj.h"
#include "ClassInfo.h"

namespace Order_Impl {

Z_IMPLEMENT_CLASS(TIOrder) {}

TZorbel* TIOrder::_CreateZorbel(const Variant& Key)
{
  TZorbel* result;
  if (KeyValid(Key))
    /* get an existing zorbel */
    result = ZorbelSystem()->GetZorbel(&TOrder::ClassInfo(), Key);
  else
    /* create a new zorbel */
    result = NewZorbel(&TOrder::ClassInfo());
  return result;
}

TOrder* TIOrder::Order()
{
  TOrder* result;
  result = ObjectAs<TOrder>(Inherited::Zorbel());
  return result;
}

ZComPtr<IZPropInfo> TIOrder::Get_PropInfo(const QString& Name)
{
  ZComPtr<IZPropInfo> result;
  const TPropInfo* vPI;
  ZorbelSystem_Impl::TZPropInfo* vPropInfo;
  /* use RTTI to extract property information. Override this method to
    implement your own property information */
  vPI = ::GetPropInfo(&TOrder::ClassInfo(), Name);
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
        vPropInfo->SetProps(vPI->Name, QString(), 0, 0, TOrder::ClassInfo().PropSize(Name));
        break;
    default:
      /* frees vPropInfo */
      result = nullptr;
    }
  }
  return result;
}

void TIOrder::Save_NoParam()
{
  /* NOTE This is a call to the TIZorbel.Save method (implementing IZorbel.Save)
    Therefore the argument is a ZObjectLevel ActiveX constant (which is 1 higher
    than the corresponding Zorbels constant. Therefore 0 means TZorbel.Save(-1) */
  Save(0);
}

ZComPtr<ICustomer> TIOrder::Get_Customer()
{
  ZComPtr<ICustomer> result;
  TZorbel* vZorbel;
  result = nullptr;
  vZorbel = Order()->GetCustomer();
  if (vZorbel != nullptr) {
    /* the wrapper of that very object (also a new, unsaved one) */
    result = ZIntfCast<ICustomer>(_CoCreateZorbel(vZorbel));
  }
  return result;
}

void TIOrder::Set_Customer(ICustomer* Value)
{
  TZorbel* vZorbel;
  vZorbel = nullptr;
  if (Value != nullptr)
    /* the handle, never an address, tells which object the client means */
    vZorbel = ZorbelOfClientHandle(ClientZorbelHandle(Value), QStringLiteral("TIOrder.Set_Customer"));

  Order()->SetCustomer(ObjectAs<TCustomer>(vZorbel));
}

ZComPtr<IDetails> TIOrder::Get_Details()
{
  ZComPtr<IDetails> result;
  Details_Impl::TIDetails* vList;
  result = NewAutoObject<Details_Impl::TIDetails, IDetails>(vList);
  vList->SetList(Order()->GetDetails());
  return result;
}

qint32 TIOrder::Get_ID()
{
  qint32 result;
  result = Order()->GetID();
  return result;
}

Currency TIOrder::Get_Total()
{
  Currency result;
  result = Order()->GetTotal();
  return result;
}

void TIOrder::Set_Total(Currency Value)
{
  Order()->SetTotal(Value);
}

}  // namespace Order_Impl

// initialization
namespace {
/* the factories this unit makes; its finalization frees them */
TAutoObjectFactory* Order_Impl_Factories[1] = {};
}

void Order_Impl_Initialize()
{
  Order_Impl_Factories[0] = new TAutoObjectFactory(ComServer(), &Order_Impl::TIOrder::ClassInfo(), CLASS_Order,
    QStringLiteral("Order"), ciMultiInstance, tmApartment);
}

void Order_Impl_Finalize()
{
  for (TAutoObjectFactory*& Factory : Order_Impl_Factories) {
    delete Factory;
    Factory = nullptr;
  }
}
