// Tests of TSet: storage size, bit layout and the set operations.
#include "Sets.h"

#include <gtest/gtest.h>

namespace {

// The enumerators take ordinals 0 to 6, so dMon is bit 0 and dSun is bit 6, and TDays has exactly
// 7 members to hold them.
enum TDay { dMon, dTue, dWed, dThu, dFri, dSat, dSun };
using TDays = TSet<TDay, 7>;

// The values sit at the edges of the mask widths: 9 is the top bit of a 10-member set and 16 lies
// past it, 31 and 32 straddle the 32-bit boundary, and 63 is the last bit of a 64-member set.
enum TWide : int { w0 = 0, w9 = 9, w16 = 16, w31 = 31, w32 = 32, w63 = 63 };

// The mask lives in the smallest unsigned type with enough bits.
static_assert(sizeof(TSet<TWide, 8>) == 1 && std::is_same_v<TSet<TWide, 8>::Bits, quint8>);
// Nine members need more than 8 bits, so the mask steps up to quint16, and 16 members are the most
// it still holds; the next two lines apply the same rule at 32 and 64.
static_assert(sizeof(TSet<TWide, 9>) == 2 && std::is_same_v<TSet<TWide, 16>::Bits, quint16>);
static_assert(sizeof(TSet<TWide, 17>) == 4 && std::is_same_v<TSet<TWide, 32>::Bits, quint32>);
static_assert(sizeof(TSet<TWide, 33>) == 8 && std::is_same_v<TSet<TWide, 64>::Bits, quint64>);

// Usable in constant expressions.
constexpr TDays Weekend{dSat, dSun};
static_assert(Weekend.Contains(dSun) && !Weekend.Contains(dMon));
// dSat has ordinal 5 and dSun has ordinal 6, so bits 5 and 6 give 0b1100000.
static_assert(Weekend.ToBits() == 0b1100000);
static_assert((TDays{dMon} + Weekend).Count() == 3);

TEST(Sets, BitNIsOrdinalN) {
    TDays D;
    EXPECT_TRUE(D.Empty());
    D.Include(dMon).Include(dWed);
    // dMon sets bit 0 and dWed sets bit 2, which gives 0b101.
    EXPECT_EQ(D.ToBits(), 0b101);
    EXPECT_FALSE(D.Empty());
    // A second Exclude of an absent member leaves the mask unchanged.
    D.Exclude(dMon).Exclude(dMon);
    EXPECT_EQ(D.ToBits(), 0b100);
    EXPECT_TRUE(D.Contains(dWed));
    EXPECT_FALSE(D.Contains(dMon));
}

TEST(Sets, UnionDifferenceIntersection) {
    const TDays A{dMon, dTue, dWed};
    const TDays B{dWed, dThu};
    EXPECT_EQ(A + B, (TDays{dMon, dTue, dWed, dThu}));
    EXPECT_EQ(A - B, (TDays{dMon, dTue}));
    EXPECT_EQ(A * B, (TDays{dWed}));
    EXPECT_EQ(A * Weekend, TDays());
    EXPECT_TRUE(TDays{dWed} <= A);
    EXPECT_FALSE(B <= A);
    TDays C = A;
    C -= TDays{dMon};
    C += Weekend;
    C *= TDays{dTue, dSun, dFri};
    EXPECT_EQ(C, (TDays{dTue, dSun}));
}

TEST(Sets, ValuesOutsideTheRangeNeverEnter) {
    // FromBits keeps only the bits of the 7 members, so 0xFF becomes 0x7F.
    TDays D = TDays::FromBits(0xFF);  // bit 7 is not a day
    EXPECT_EQ(D.ToBits(), 0x7F);
    EXPECT_EQ(D.Count(), 7);
    // Include ignores ordinals outside 0 to 6 and sets no stray bit.
    D.Include(static_cast<TDay>(7)).Include(static_cast<TDay>(-1));
    EXPECT_EQ(D.ToBits(), 0x7F);
    EXPECT_FALSE(D.Contains(static_cast<TDay>(9)));

    // The widest set uses every bit.
    TSet<TWide, 64> Wide{w0, w31, w32, w63};
    EXPECT_EQ(Wide.ToBits(), (quint64(1) << 63) | (quint64(1) << 32) | (quint64(1) << 31) | 1u);
    EXPECT_EQ((TSet<TWide, 64>::FromBits(~quint64(0)).Count()), 64);
    // A 10-member set keeps bits 0 to 9, so 0xFFFF is cut to 0x3FF.
    EXPECT_EQ((TSet<TWide, 10>::FromBits(0xFFFF).ToBits()), 0x3FF);
    EXPECT_TRUE((TSet<TWide, 10>{w9}.Contains(w9)));
    // w16 lies beyond the 10 members, so it is never stored and Contains reports false.
    EXPECT_FALSE((TSet<TWide, 10>{w16}.Contains(w16)));
}

}  // namespace
