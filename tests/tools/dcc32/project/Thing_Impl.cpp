// Thing_Impl.cpp - "axdemo_ax.Thing": a new TThing per object.
#include "Thing_Impl.h"

#include "Zorbels_Impl.h"
#include "axdemo_ax_TLB.h"
#include "axdemo_classes.h"

namespace Thing_Impl {

class TIThing : public TIZorbel {
    Z_DECLARE_CLASS(TIThing, TIZorbel)
public:
    TZorbel* _CreateZorbel(const Variant&) override { return NewZorbel(&TThing::ClassInfo()); }

protected:
    TIThing() = default;
    ~TIThing() override = default;
};
Z_IMPLEMENT_CLASS(TIThing) {}

namespace {
TAutoObjectFactory* Factory = nullptr;
}

}  // namespace Thing_Impl

// Defined outside the namespace block, qualified.
void Thing_Impl::Thing_Impl_Initialize() {
    Factory = new TAutoObjectFactory(ComServer(), &TIThing::ClassInfo(), axdemo_ax_TLB::CLASS_Thing,
                                     QStringLiteral("Thing"));
}

namespace Thing_Impl {
/* void Thing_Impl_Finalize() { in a comment: not a definition } */
void Thing_Impl_Finalize() {
    delete Factory;
    Factory = nullptr;
}
}  // namespace Thing_Impl
