// BadInitPackage.cpp - a package whose first unit registers TBadA and whose
// second unit raises in its initialization: loading it must undo the first
// unit and report "boom".
#include "PackageEntry.h"
#include "Z_Base.h"
#include "Z_DsgnIntf.h"
#include "Z_Utils.h"

class TBadA : public TZorbel {
    Z_DECLARE_CLASS(TBadA, TZorbel)
protected:
    TBadA() = default;
    ~TBadA() override = default;
};
Z_IMPLEMENT_CLASS(TBadA) {}

namespace {
void BadA_Initialize() { ZRegisterClass({&TBadA::ClassInfo()}, {&TZorbelList::ClassInfo()}); }
void BadA_Finalize() { ZUnRegisterClass({&TBadA::ClassInfo()}); }
void BadB_Initialize() { throw EZorbelError(QStringLiteral("boom")); }
}  // namespace

Z_PACKAGE_UNITS({"BadA", &BadA_Initialize, &BadA_Finalize}, {"BadB", &BadB_Initialize, nullptr})
