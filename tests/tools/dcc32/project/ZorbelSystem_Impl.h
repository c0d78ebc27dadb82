// ZorbelSystem_Impl.h - the server's root object.
#pragma once

namespace ZorbelSystem_Impl {
void ZorbelSystem_Impl_Initialize();
void ZorbelSystem_Impl_Finalize();
}  // namespace ZorbelSystem_Impl
