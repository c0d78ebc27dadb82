// BenchZorbel.h - the persistent class the benchmarks load: every key
// exists and holds nothing, so a benchmark measures the kernel, not storage.
#pragma once

#include "Z_Base.h"

class TBenchZorbel : public TZorbel {
    Z_DECLARE_CLASS(TBenchZorbel, TZorbel)
public:
    void CheckData() override {}
    bool PrepareData() override { return true; }
    bool KeyGotoValue(const Variant& /*Key*/) override { return true; }

protected:
    TBenchZorbel() = default;
    ~TBenchZorbel() override = default;
};
Z_IMPLEMENT_CLASS_INLINE(TBenchZorbel) {}
