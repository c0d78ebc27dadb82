// Tick.cpp - the millisecond tick count.
#include "Tick.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

std::mutex SourceLock;
std::function<quint32()> Source;     // guarded by SourceLock
std::atomic<bool> HasSource{false};  // fast path: no replacement installed

quint32 MonotonicTicks() {
    using namespace std::chrono;
    const auto Ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<quint32>(static_cast<quint64>(Ms));
}

}  // namespace

quint32 GetTickCount() {
    if (HasSource.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> Guard(SourceLock);
        if (Source) return Source();
    }
    return MonotonicTicks();
}

void SetTickSource(std::function<quint32()> NewSource) {
    std::lock_guard<std::mutex> Guard(SourceLock);
    Source = std::move(NewSource);
    HasSource.store(static_cast<bool>(Source), std::memory_order_release);
}
