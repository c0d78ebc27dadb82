// Tick.h - the millisecond tick count.
//
// GetTickCount() answers a 32-bit millisecond count from a monotonic clock,
// as fine as the scheduler tick (a few milliseconds; the classic tick count
// is coarser still).
// It wraps after about 49.7 days exactly as the classic tick count does, so
// code that measures intervals must subtract in unsigned 32-bit arithmetic.
// Tests replace the source with SetTickSource() to fix or move the clock.
#pragma once

#include <QtGlobal>
#include <functional>

quint32 GetTickCount();

// Replaces the tick source; an empty function restores the monotonic clock.
// Set it before other threads read the tick, and reset it after.
void SetTickSource(std::function<quint32()> Source);

// Milliseconds from Earlier to Later, correct across one wrap of the count.
inline quint32 TicksBetween(quint32 Earlier, quint32 Later) { return Later - Earlier; }
