#pragma once
// unit ZorbelSystem_Impl;

// interface

// uses
#include "ComObj.h"
#include "AutoObj.h"

#include "Z_Base.h"
#include "Zorbels_Impl.h"
#include "Zorbels3_TLB.h"
#include "shop_ax_TLB.h"

namespace ZorbelSystem_Impl {

// type
  class TZSystem : public ::TIZorbelSystem {
    Z_DECLARE_CLASS(TZSystem, ::TIZorbelSystem)
  private:
  protected:
  public:
  };

  class TZCache : public ::TIZCache {
    Z_DECLARE_CLASS(TZCache, ::TIZCache)
  private:
  protected:
  public:
  };

  class TZCaches : public ::TIZCaches {
    Z_DECLARE_CLASS(TZCaches, ::TIZCaches)
  private:
  protected:
  public:
  };

  class TZZorbelList : public ::TIZorbelList {
    Z_DECLARE_CLASS(TZZorbelList, ::TIZorbelList)
  private:
  protected:
    TZorbelList* _CreateZorbelList() override;
  public:
  };

  class TZDebug : public ::TIZDebug {
    Z_DECLARE_CLASS(TZDebug, ::TIZDebug)
  private:
  protected:
  public:
  };

  class TZPropInfo : public ::TIZPropInfo {
    Z_DECLARE_CLASS(TZPropInfo, ::TIZPropInfo)
  private:
  protected:
  public:
  };

  class TZSortOption : public ::TIZSortOption {
    Z_DECLARE_CLASS(TZSortOption, ::TIZSortOption)
  private:
  protected:
  public:
  };

  class TZSortOptions : public ::TIZSortOptions {
    Z_DECLARE_CLASS(TZSortOptions, ::TIZSortOptions)
  private:
  protected:
  public:
  };

}  // namespace ZorbelSystem_Impl

void ZorbelSystem_Impl_Initialize();
void ZorbelSystem_Impl_Finalize();

