// Tests of the fixed-point Currency type.
#include "Exceptions.h"
#include "Types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Value is the input; Scaled is the expected stored integer, Value times 10000.
struct FromDoubleCase {
    long double Value;
    qint64 Scaled;
};

// Trace: 0.03125 scales to 312.5, which rounds to the even 312; 0.09375 scales to 937.5, which
// rounds to 938. 1.00004 gives 10000.4, which rounds to 10000.
TEST(Currency, FromDoubleRoundsHalfToEven) {
    // The ties are exact binary fractions, so they really are halfway.
    const FromDoubleCase Cases[] = {
        {0, 0},
        {1.5, 15000},
        {-1.5, -15000},
        {0.03125, 312},    // 312.5 -> 312
        {0.09375, 938},    // 937.5 -> 938
        {-0.03125, -312},
        {-0.09375, -938},
        {1.00004, 10000},
        {1.00006, 10001},
        {0.1, 1000},
        {1234.5678, 12345678},
        {922337203685477.0L, 9223372036854770000LL},
        {-922337203685477.5808L, INT64_MIN},
    };
    for (const FromDoubleCase& C : Cases) {
        SCOPED_TRACE(static_cast<double>(C.Value));
        EXPECT_EQ(Currency::FromDouble(C.Value).Value, C.Scaled);
    }
}

// Finite values beyond the range, infinity and NaN all raise EOverflow with the same message.
TEST(Currency, FromDoubleRaisesOutsideTheRange) {
    const long double Bad[] = {1e15, -1e15, 922337203685477.5808L, std::numeric_limits<long double>::infinity(),
                               std::numeric_limits<long double>::quiet_NaN()};
    for (const long double V : Bad) {
        try {
            Currency::FromDouble(V);
            ADD_FAILURE() << "no exception for " << static_cast<double>(V);
        } catch (const EOverflow& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Floating point overflow"));
        }
    }
}

TEST(Currency, ValueHelpers) {
    // FromInt scales by 10000, whereas FromScaled stores the integer as given. Comparison uses the
    // scaled value, so 1 is less than 1.0001.
    EXPECT_EQ(Currency::FromInt(-3).Value, -30000);
    EXPECT_EQ(Currency::FromScaled(12345).ToDouble(), 1.2345);
    EXPECT_LT(Currency::FromInt(1), Currency::FromScaled(10001));
    EXPECT_EQ(MaxCurrency.Value, INT64_MAX);
    EXPECT_EQ(MinCurrency.Value, INT64_MIN);
}

}  // namespace
