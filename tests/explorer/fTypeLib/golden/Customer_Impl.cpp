#include "Customer_Impl.h"
// implementation

// uses
#include "AutoObj.h"
#include "ClassInfo.h"

namespace Customer_Impl {

Z_IMPLEMENT_CLASS(TICustomer) {}

TZorbel* TICustomer::_CreateZorbel(const Variant& Key)
{
  TZorbel* result;
  if (KeyValid(Key))
    /* get an existing zorbel */
    result = ZorbelSystem()->GetZorbel(&TCustomer::ClassInfo(), Key);
  else
    /* create a new zorbel */
    result = NewZorbel(&TCustomer::ClassInfo());
  return result;
}

TCustomer* TICustomer::Customer()
{
  TCustomer* result;
  result = ObjectAs<TCustomer>(Inherited::Zorbel());
  return result;
}

ZComPtr<IZPropInfo> TICustomer::Get_PropInfo(const QString& Name)
{
  ZComPtr<IZPropInfo> result;
  const TPropInfo* vPI;
  ZorbelSystem_Impl::TZPropInfo* vPropInfo;
  /* use RTTI to extract property information. Override this method to
    implement your own property information */
  vPI = ::GetPropInfo(&TCustomer::ClassInfo(), Name);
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
        vPropInfo->SetProps(vPI->Name, QString(), 0, 0, TCustomer::ClassInfo().PropSize(Name));
        break;
    default:
      /* frees vPropInfo */
      result = nullptr;
    }
  }
  return result;
}

void TICustomer::Save_NoParam()
{
  /* NOTE This is a call to the TIZorbel.Save method (implementing IZorbel.Save)
    Therefore the argument is a ZObjectLevel ActiveX constant (which is 1 higher
    than the corresponding Zorbels constant. Therefore 0 means TZorbel.Save(-1) */
  Save(0);
}

qint32 TICustomer::Get_Big()
{
  qint32 result;
  result = RangeChecked<qint32>(Customer()->GetBig());
  return result;
}

void TICustomer::Set_Big(qint32 Value)
{
  Customer()->SetBig(Value);
}

QString TICustomer::Get_CompanyName()
{
  QString result;
  result = Customer()->GetCompanyName();
  return result;
}

void TICustomer::Set_CompanyName(const QString& Value)
{
  Customer()->SetCompanyName(Value);
}

QString TICustomer::Get_Notes()
{
  QString result;
  result = Customer()->GetNotes()->Text();
  return result;
}

void TICustomer::Set_Notes(const QString& Value)
{
  Customer()->GetNotes()->SetText(Value);
}

TDateTime TICustomer::Get_Since()
{
  TDateTime result;
  result = Customer()->GetSince();
  return result;
}

}  // namespace Customer_Impl

// initialization
namespace {
/* the factories this unit makes; its finalization frees them */
TAutoObjectFactory* Customer_Impl_Factories[1] = {};
}

void Customer_Impl_Initialize()
{
  Customer_Impl_Factories[0] = new TAutoObjectFactory(ComServer(), &Customer_Impl::TICustomer::ClassInfo(), CLASS_Customer,
    QStringLiteral("Customer"), ciMultiInstance, tmApartment);
}

void Customer_Impl_Finalize()
{
  for (TAutoObjectFactory*& Factory : Customer_Impl_Factories) {
    delete Factory;
    Factory = nullptr;
  }
}
