// Z_BDE.h - the base package Zorbels5_bde: TBDEZorbel and TBDEZorbelList,
// from which a generated model's TBaseZorbel and TBaseZorbelList derive.
// Both take every connection form of the data-access library; their
// behaviour is the shared one of Z_DBPackage.
#pragma once

#include "Z_DBPackage.h"

class TBDEZorbel : public TDBPackageZorbel {
    Z_DECLARE_CLASS(TBDEZorbel, TDBPackageZorbel)
protected:
    TBDEZorbel() = default;
    ~TBDEZorbel() override = default;
};

class TBDEZorbelList : public TDBPackageZorbelList {
    Z_DECLARE_CLASS(TBDEZorbelList, TDBPackageZorbelList)
protected:
    TBDEZorbelList() = default;
    ~TBDEZorbelList() override = default;
};
