#include "ZorbelSystem_Impl.h"
// implementation

// uses
#include "AutoObj.h"

namespace ZorbelSystem_Impl {

Z_IMPLEMENT_CLASS(TZSystem) {}
Z_IMPLEMENT_CLASS(TZCache) {}
Z_IMPLEMENT_CLASS(TZCaches) {}
Z_IMPLEMENT_CLASS(TZZorbelList) {}
Z_IMPLEMENT_CLASS(TZDebug) {}
Z_IMPLEMENT_CLASS(TZPropInfo) {}
Z_IMPLEMENT_CLASS(TZSortOption) {}
Z_IMPLEMENT_CLASS(TZSortOptions) {}

TZorbelList* TZZorbelList::_CreateZorbelList()
{
  TZorbelList* result;
  result = NewZorbelList(&::TZorbelList::ClassInfo(), nullptr, nullptr);
  return result;
}

}  // namespace ZorbelSystem_Impl

// initialization
namespace {
/* the factories this unit makes; its finalization frees them */
TAutoObjectFactory* ZorbelSystem_Impl_Factories[8] = {};
}

void ZorbelSystem_Impl_Initialize()
{
  /* set this library's name; used as prefix for CreateOleObject calls */
  SetLibName(QStringLiteral("shop_ax"));
  /* the server's program ids and type library */
  ComServer().SetServerName(QStringLiteral("shop_ax"));
  ComServer().SetTypeLib(&shop_axTypeLib());

  ::ZCLASS_CACHE = &ZorbelSystem_Impl::TZCache::ClassInfo();
  ::ZCLASS_CACHEs = &ZorbelSystem_Impl::TZCaches::ClassInfo();
  ::ZCLASS_DEBUG = &ZorbelSystem_Impl::TZDebug::ClassInfo();
  ::ZCLASS_SORTOPTION = &ZorbelSystem_Impl::TZSortOption::ClassInfo();
  ::ZCLASS_SORTOPTIONS = &ZorbelSystem_Impl::TZSortOptions::ClassInfo();

  ZorbelSystem_Impl_Factories[0] = new TAutoObjectFactory(ComServer(), &ZorbelSystem_Impl::TZCache::ClassInfo(), CLASS_Cache,
    QStringLiteral("Cache"), ciMultiInstance, tmApartment);
  ZorbelSystem_Impl_Factories[1] = new TAutoObjectFactory(ComServer(), &ZorbelSystem_Impl::TZCaches::ClassInfo(), CLASS_Caches,
    QStringLiteral("Caches"), ciMultiInstance, tmApartment);
  ZorbelSystem_Impl_Factories[2] = new TAutoObjectFactory(ComServer(), &ZorbelSystem_Impl::TZZorbelList::ClassInfo(), CLASS_ZorbelList,
    QStringLiteral("ZorbelList"), ciMultiInstance, tmApartment);
  ZorbelSystem_Impl_Factories[3] = new TAutoObjectFactory(ComServer(), &ZorbelSystem_Impl::TZDebug::ClassInfo(), CLASS_Debug,
    QStringLiteral("Debug"), ciMultiInstance, tmApartment);
  ZorbelSystem_Impl_Factories[4] = new TAutoObjectFactory(ComServer(), &ZorbelSystem_Impl::TZPropInfo::ClassInfo(), CLASS_PropInfo,
    QStringLiteral("PropInfo"), ciMultiInstance, tmApartment);
  ZorbelSystem_Impl_Factories[5] = new TAutoObjectFactory(ComServer(), &ZorbelSystem_Impl::TZSortOption::ClassInfo(), CLASS_SortOption,
    QStringLiteral("SortOption"), ciMultiInstance, tmApartment);
  ZorbelSystem_Impl_Factories[6] = new TAutoObjectFactory(ComServer(), &ZorbelSystem_Impl::TZSortOptions::ClassInfo(), CLASS_SortOptions,
    QStringLiteral("SortOptions"), ciMultiInstance, tmApartment);
  ZorbelSystem_Impl_Factories[7] = new TAutoObjectFactory(ComServer(), &ZorbelSystem_Impl::TZSystem::ClassInfo(), CLASS_ZorbelSystem,
    QStringLiteral("ZorbelSystem"), ciMultiInstance, tmApartment);
}

void ZorbelSystem_Impl_Finalize()
{
  /* the kernel makes no views of classes that are gone */
  ::ZCLASS_CACHE = ::ZCLASS_CACHEs = ::ZCLASS_DEBUG = nullptr;
  ::ZCLASS_SORTOPTION = ::ZCLASS_SORTOPTIONS = nullptr;
  for (TAutoObjectFactory*& Factory : ZorbelSystem_Impl_Factories) {
    delete Factory;
    Factory = nullptr;
  }
}
