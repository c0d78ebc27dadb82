// Types.cpp - conversions of the run-time layer's scalar types.
#include "Types.h"

#include "Exceptions.h"

#include <cmath>
#include <limits>

// The scaled amount is computed in long double: a double times 10,000 keeps
// every bit that matters for rounding at the fourth decimal (53 + 14 bits
// against a 64-bit mantissa), so a value that sits exactly halfway between
// two ten-thousandths (such as 0.03125) is recognised as a tie and goes to
// the even neighbour, as the classic FPU conversion does.
Currency Currency::FromDouble(long double V) {
    static_assert(std::numeric_limits<long double>::digits >= 64,
                  "Currency::FromDouble needs an extended long double");
    const long double Scaled = V * static_cast<long double>(Scale);
    if (std::isnan(Scaled))
        throw EOverflow(QStringLiteral("Floating point overflow"));
    long double Rounded = std::floor(Scaled);
    const long double Fraction = Scaled - Rounded;
    if (Fraction > 0.5L || (Fraction == 0.5L && std::fmod(Rounded, 2.0L) != 0))
        Rounded += 1;
    // -2^63 and 2^63 are exact in long double; the range is [-2^63, 2^63).
    constexpr long double Limit = 9223372036854775808.0L;
    if (!(Rounded >= -Limit && Rounded < Limit))
        throw EOverflow(QStringLiteral("Floating point overflow"));
    return Currency{static_cast<qint64>(Rounded)};
}
