// Tests of the millisecond tick count.
#include "Tick.h"

#include <gtest/gtest.h>

TEST(Tick, MonotonicAndReplaceable) {
    const quint32 A = GetTickCount();
    const quint32 B = GetTickCount();
    EXPECT_LE(TicksBetween(A, B), 1000u);

    // Near the top of the 32-bit range, so adding 0x20 wraps to 0x10. TicksBetween still counts
    // 0x20 across the wrap.
    quint32 Fixed = 0xFFFFFFF0u;
    SetTickSource([&] { return Fixed; });
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    Fixed += 0x20;  // wraps
    EXPECT_EQ(GetTickCount(), 0x10u);
    EXPECT_EQ(TicksBetween(0xFFFFFFF0u, GetTickCount()), 0x20u);
    // An empty function restores the real clock.
    SetTickSource({});
    EXPECT_NE(GetTickCount(), 0x10u);
}
