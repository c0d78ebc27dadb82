// Z_ADO.h - the base package Zorbels5_ado: TADOZorbel and TADOZorbelList,
// from which a generated model's TBaseZorbel and TBaseZorbelList derive.
// Both take every connection form of the data-access library; their
// behaviour is the shared one of Z_DBPackage.
#pragma once

#include "Z_DBPackage.h"

class TADOZorbel : public TDBPackageZorbel {
    Z_DECLARE_CLASS(TADOZorbel, TDBPackageZorbel)
protected:
    TADOZorbel() = default;
    ~TADOZorbel() override = default;
};

class TADOZorbelList : public TDBPackageZorbelList {
    Z_DECLARE_CLASS(TADOZorbelList, TDBPackageZorbelList)
protected:
    TADOZorbelList() = default;
    ~TADOZorbelList() override = default;
};
