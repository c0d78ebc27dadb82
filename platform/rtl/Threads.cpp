// Threads.cpp - thread identity and the auto-reset event.
#include "Threads.h"

#include <atomic>
#include <chrono>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The flag only ever changes from false to true. The release store in SetMultiThread pairs with
// the acquire load in IsMultiThread, so a thread that reads true also sees what the setting thread
// wrote before setting it.
std::atomic<bool> MultiThread{false};
// Taken when the library is loaded, which happens on the main thread.
const quint32 TheMainThreadID = GetCurrentThreadID();
}  // namespace

quint32 GetCurrentThreadID() { return static_cast<quint32>(::syscall(SYS_gettid)); }
quint32 MainThreadID() { return TheMainThreadID; }
bool IsMainThread() { return GetCurrentThreadID() == TheMainThreadID; }
bool IsMultiThread() { return MultiThread.load(std::memory_order_acquire); }
void SetMultiThread() { MultiThread.store(true, std::memory_order_release); }

void TEvent::SetEvent() {
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FSignaled = true;
    }
    // The waiter is notified after the lock is released, so it does not wake only to block on
    // FLock. When no thread is waiting, the flag stays set for the next WaitFor.
    FCond.notify_one();
}

void TEvent::ResetEvent() {
    std::lock_guard<std::mutex> Guard(FLock);
    FSignaled = false;
}

bool TEvent::WaitFor(quint32 TimeoutMs) {
    std::unique_lock<std::mutex> Guard(FLock);
    // The predicate form checks FSignaled again after a spurious wakeup. It also returns at once
    // if the event was already set. A zero timeout only polls.
    if (!FCond.wait_for(Guard, std::chrono::milliseconds(TimeoutMs), [this] { return FSignaled; }))
        return false;
    // Clearing the flag under the lock is what makes the event auto-reset: each SetEvent satisfies
    // one successful wait.
    FSignaled = false;
    return true;
}
