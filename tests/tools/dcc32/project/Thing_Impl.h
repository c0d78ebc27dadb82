// Thing_Impl.h - the server's class for TThing.
#pragma once

namespace Thing_Impl {
void Thing_Impl_Initialize();
void Thing_Impl_Finalize();
}  // namespace Thing_Impl
