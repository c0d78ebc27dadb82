// PackageEntry.h - the two entry points of a package (a model package, a
// test package), included by exactly one source file of the package.
//
// A package is a shared library whose units have an initialization and a
// finalization. Nothing runs in static initializers: the loader
// (PackageLoader.h) calls ZorbelsPackageInitialize after loading, which runs
// the units' initializations in order, and ZorbelsPackageFinalize before
// unloading, which runs the finalizations in reverse order.
//
// No exception crosses an entry point. A failing initialization finalizes
// the units it had finished (last first) and hands the failure's message to
// the loader's sink as UTF-16 characters, which the loader copies at once:
// nothing of the package's memory is used after it is unloaded. A failing
// finalization goes on with the other units and reports the first failure.
//
// Packages are linked with cmake/package.map, which exports only these two
// names: weak template instances and inline statics then stay local to the
// package instead of becoming unique symbols that would keep it mapped.
//
// Use, in one source file of the package:
//     Z_PACKAGE_UNITS({"Shop_base", &Shop_base_Initialize, &Shop_base_Finalize},
//                     {"Shop_classes", &Shop_classes_Initialize, &Shop_classes_Finalize})
#pragma once

#include "Exceptions.h"

#include <QString>
#include <cstddef>
#include <exception>

extern "C" {
// Receives a failure's message; Text is valid only during the call.
typedef void (*TZorbelsPackageErrorSink)(void* Context, const char16_t* Text, long Length);
// Both answer 0 on success and non-zero after reporting a failure to Sink.
typedef int (*TZorbelsPackageEntry)(TZorbelsPackageErrorSink Sink, void* Context);
}

inline constexpr char PACKAGE_INITIALIZE_SYMBOL[] = "ZorbelsPackageInitialize";
inline constexpr char PACKAGE_FINALIZE_SYMBOL[] = "ZorbelsPackageFinalize";

// One unit of a package.
struct TPackageUnit {
    const char* Name;
    void (*Initialize)();
    void (*Finalize)();
};

namespace ZPackageDetail {

// Hands the message of the exception in flight to Sink.
inline void ReportCurrentException(TZorbelsPackageErrorSink Sink, void* Context) noexcept {
    QString Text;
    try {
        throw;
    } catch (const Exception& E) {
        Text = E.Message();
    } catch (const std::exception& E) {
        Text = QString::fromUtf8(E.what());
    } catch (...) {
        Text = QStringLiteral("Unknown exception");
    }
    if (Sink) Sink(Context, reinterpret_cast<const char16_t*>(Text.utf16()), static_cast<long>(Text.size()));
}

// Finalizes units Count-1 .. 0; answers 0, or 1 after reporting the first
// failure. Count goes down as each unit is done, failing or not.
inline int FinalizeUnits(const TPackageUnit* Units, std::size_t& Count, TZorbelsPackageErrorSink Sink,
                         void* Context) noexcept {
    int Result = 0;
    while (Count > 0) {
        const TPackageUnit& Unit = Units[--Count];
        try {
            if (Unit.Finalize) Unit.Finalize();
        } catch (...) {
            if (Result == 0) ReportCurrentException(Sink, Context);
            Result = 1;
        }
    }
    return Result;
}

// Initializes the units in order; on a failure finalizes those done and
// reports it (the finalizations' own failures are not reported then).
inline int InitializeUnits(const TPackageUnit* Units, std::size_t UnitCount, std::size_t& Count,
                           TZorbelsPackageErrorSink Sink, void* Context) noexcept {
    while (Count < UnitCount) {
        try {
            if (Units[Count].Initialize) Units[Count].Initialize();
        } catch (...) {
            ReportCurrentException(Sink, Context);
            FinalizeUnits(Units, Count, nullptr, nullptr);
            return 1;
        }
        ++Count;
    }
    return 0;
}

}  // namespace ZPackageDetail

#define Z_PACKAGE_UNITS(...)                                                                              \
    namespace {                                                                                           \
    const TPackageUnit ZPackageUnits[] = {__VA_ARGS__};                                                   \
    std::size_t ZPackageInitialized = 0;                                                                  \
    }                                                                                                     \
    extern "C" __attribute__((visibility("default"))) int ZorbelsPackageInitialize(                       \
        TZorbelsPackageErrorSink Sink, void* Context) {                                                   \
        return ZPackageDetail::InitializeUnits(ZPackageUnits, sizeof(ZPackageUnits) / sizeof(TPackageUnit), \
                                               ZPackageInitialized, Sink, Context);                       \
    }                                                                                                     \
    extern "C" __attribute__((visibility("default"))) int ZorbelsPackageFinalize(                         \
        TZorbelsPackageErrorSink Sink, void* Context) {                                                   \
        return ZPackageDetail::FinalizeUnits(ZPackageUnits, ZPackageInitialized, Sink, Context);           \
    }
