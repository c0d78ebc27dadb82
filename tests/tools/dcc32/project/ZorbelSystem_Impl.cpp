// ZorbelSystem_Impl.cpp - the root object's factory and the library's name
// (asked from the model package, which the server is linked against).
#include "ZorbelSystem_Impl.h"

#include "Zorbels_Impl.h"
#include "axdemo_ax_TLB.h"
#include "axdemo_classes.h"

namespace ZorbelSystem_Impl {

class TZorbelSystem : public TIZorbelSystem {
    Z_DECLARE_CLASS(TZorbelSystem, TIZorbelSystem)
protected:
    TZorbelSystem() = default;
    ~TZorbelSystem() override = default;
};
Z_IMPLEMENT_CLASS(TZorbelSystem) {}

namespace {
TAutoObjectFactory* Factory = nullptr;
}

void ZorbelSystem_Impl_Initialize() {
    SetLibName(TThing::ServerName());
    ComServer().SetServerName(TThing::ServerName());
    Factory = new TAutoObjectFactory(ComServer(), &TZorbelSystem::ClassInfo(), axdemo_ax_TLB::CLASS_ZorbelSystem,
                                     QStringLiteral("ZorbelSystem"));
}

void ZorbelSystem_Impl_Finalize() {
    delete Factory;
    Factory = nullptr;
}

}  // namespace ZorbelSystem_Impl
