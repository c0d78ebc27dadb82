// HierModel.cpp - a package for the hierarchy explorer's tests: TZeta with
// two descendants TAlpha and TBeta, and TQuirk whose parent record is named
// "TOdd(1)" (a name with a parenthesis), all on TBaseZorbel.
#include "ShopModel.h"

#include "PackageEntry.h"
#include "Z_DsgnIntf.h"

class TZeta : public TBaseZorbel {
    Z_DECLARE_CLASS(TZeta, TBaseZorbel)
protected:
    TZeta() = default;
    ~TZeta() override = default;
};
class TAlpha : public TZeta {
    Z_DECLARE_CLASS(TAlpha, TZeta)
protected:
    TAlpha() = default;
    ~TAlpha() override = default;
};
class TBeta : public TZeta {
    Z_DECLARE_CLASS(TBeta, TZeta)
protected:
    TBeta() = default;
    ~TBeta() override = default;
};
// Registered under the record name "TOdd(1)" (see its ClassInfo below).
class TOdd : public TBaseZorbel {
    Z_DECLARE_CLASS(TOdd, TBaseZorbel)
protected:
    TOdd() = default;
    ~TOdd() override = default;
};
class TQuirk : public TOdd {
    Z_DECLARE_CLASS(TQuirk, TOdd)
protected:
    TQuirk() = default;
    ~TQuirk() override = default;
};
class THierList : public TBaseZorbelList {
    Z_DECLARE_CLASS(THierList, TBaseZorbelList)
protected:
    THierList() = default;
    ~THierList() override = default;
};

Z_IMPLEMENT_CLASS(TBaseZorbel) {}
Z_IMPLEMENT_CLASS(TBaseZorbelList) {}
Z_IMPLEMENT_CLASS(TZeta) {}
Z_IMPLEMENT_CLASS(TAlpha) {}
Z_IMPLEMENT_CLASS(TBeta) {}
Z_IMPLEMENT_CLASS(TQuirk) {}
Z_IMPLEMENT_CLASS(THierList) {}

const TOdd::Meta& TOdd::ClassInfo() {
    static const TOdd::Meta Info(QStringLiteral("TOdd(1)"), &TOdd::Inherited::ClassInfo(), TClassFactory<TOdd>::Factory,
                                 &TPublisher<TOdd>::Publish);
    return Info;
}
TClass TOdd::ClassType() const { return &TOdd::ClassInfo(); }
void TOdd::ZPublish(TPublisher<TOdd>&) {}

namespace {

void Hier_Initialize() {
    ZRegisterClass({&TZeta::ClassInfo(), &TAlpha::ClassInfo(), &TBeta::ClassInfo(), &TQuirk::ClassInfo()},
                   {&THierList::ClassInfo(), &THierList::ClassInfo(), &THierList::ClassInfo(), &THierList::ClassInfo()});
}

void Hier_Finalize() {
    ZUnRegisterClass({&TZeta::ClassInfo(), &TAlpha::ClassInfo(), &TBeta::ClassInfo(), &TQuirk::ClassInfo()});
}

}  // namespace

Z_PACKAGE_UNITS({"Hier", &Hier_Initialize, &Hier_Finalize})
