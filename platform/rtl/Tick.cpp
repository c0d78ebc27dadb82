// Tick.cpp - the millisecond tick count.
#include "Tick.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace {

std::mutex SourceLock;
std::function<quint32()> Source;     // guarded by SourceLock
std::atomic<bool> HasSource{false};  // fast path: no replacement installed

// The monotonic clock at the resolution of the scheduler tick (a few
// milliseconds, like the tick count it stands in for): read without the
// fine clock's cost, since objects read it whenever they are touched.
quint32 MonotonicTicks() {
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &Now);
    const quint64 Ms = static_cast<quint64>(Now.tv_sec) * 1000u + static_cast<quint64>(Now.tv_nsec) / 1000000u;
    return static_cast<quint32>(Ms);
}

// The replaced source, or the clock when it was reset meanwhile.
[[gnu::noinline]] quint32 SourceTicks() {
    {
        std::lock_guard<std::mutex> Guard(SourceLock);
        if (Source) return Source();
    }
    return MonotonicTicks();
}

}  // namespace

quint32 GetTickCount() {
    // Read whenever an object is made or touched: the clock in line, the
    // replaced source (tests) apart.
    if (HasSource.load(std::memory_order_acquire)) [[unlikely]]
        return SourceTicks();
    return MonotonicTicks();
}

void SetTickSource(std::function<quint32()> NewSource) {
    std::lock_guard<std::mutex> Guard(SourceLock);
    Source = std::move(NewSource);
    HasSource.store(static_cast<bool>(Source), std::memory_order_release);
}
