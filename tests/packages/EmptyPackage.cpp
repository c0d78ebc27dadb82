// EmptyPackage.cpp - a package whose one unit registers nothing.
#include "PackageEntry.h"

namespace {
void Empty_Initialize() {}
}  // namespace

Z_PACKAGE_UNITS({"Empty", &Empty_Initialize, nullptr})
