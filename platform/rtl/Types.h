// Types.h - the run-time layer's scalar types.
//
// TDateTime is a double counting days since 30 December 1899 (the fraction
// is the time of day); Currency is a 64-bit integer scaled by 10,000, so it
// holds four decimals exactly. TGUID is a QUuid.
#pragma once

#include <QUuid>
#include <QtGlobal>
#include <compare>
#include <cstdint>

// The result code of COM-like calls: negative values are failures.
using HRESULT = std::int32_t;

using TDateTime = double;

// The largest Integer.
inline constexpr qint32 MaxInt = 2147483647;
using TGUID = QUuid;

// Fixed-point money value: Value / 10000 is the amount.
struct Currency {
    qint64 Value = 0;  // the amount times 10,000

    static constexpr qint64 Scale = 10000;

    // Converts a float, rounding half to even at the fourth decimal. Raises
    // EOverflow when the amount is outside the currency range.
    static Currency FromDouble(long double V);
    static constexpr Currency FromScaled(qint64 Scaled) { return Currency{Scaled}; }
    static constexpr Currency FromInt(qint64 I) { return Currency{I * Scale}; }

    long double ToExtended() const { return static_cast<long double>(Value) / Scale; }
    double ToDouble() const { return static_cast<double>(ToExtended()); }

    friend constexpr bool operator==(Currency A, Currency B) { return A.Value == B.Value; }
    friend constexpr auto operator<=>(Currency A, Currency B) { return A.Value <=> B.Value; }
};

// Largest and smallest currency values.
inline constexpr Currency MaxCurrency{INT64_MAX};
inline constexpr Currency MinCurrency{INT64_MIN};
