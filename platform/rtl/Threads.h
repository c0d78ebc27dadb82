// Threads.h - thread identity and the auto-reset event.
//
// MainThreadID() is the id of the thread that loaded the run-time layer (the
// GUI thread). IsMultiThread() turns true when the process starts its second
// thread through the framework (the cache's maintenance thread) and stays
// true; the debug report adds thread prefixes from then on.
//
// TEvent is an auto-reset event: SetEvent wakes one waiter (or the next one
// to wait), and a successful wait resets it.
#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <mutex>

// The operating system's id of the calling thread.
quint32 GetCurrentThreadID();
quint32 MainThreadID();
bool IsMainThread();

bool IsMultiThread();
void SetMultiThread();

class TEvent {
public:
    TEvent() = default;
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    // Waits up to TimeoutMs milliseconds; true when the event was set (and
    // is now reset), false on timeout.
    bool WaitFor(quint32 TimeoutMs);

private:
    std::mutex FLock;
    std::condition_variable FCond;
    bool FSignaled = false;  // guarded by FLock
};
