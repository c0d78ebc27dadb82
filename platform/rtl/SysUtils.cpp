// SysUtils.cpp - formatting, parsing and date arithmetic of the run-time layer.
//
// Every number text comes from one decimal engine: a float is expanded into
// its exact decimal digits (a binary fraction always has a finite decimal
// expansion), then rounded half away from zero at the last digit the format
// shows. Because the expansion is exact, the first dropped digit alone
// decides the rounding. Currency values are expanded from their scaled
// integer and never pass through binary floating point.
//
// Nothing here uses printf or its relatives; std::to_chars and
// std::from_chars do the integer digit and text-to-binary work.
#include "SysUtils.h"

#include "Exceptions.h"
#include "Variant.h"

#include <QDateTime>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

// ===========================================================================
// Format settings

namespace {

// Index 0 is January. SetDefaultSettings derives each short month name from the first three
// letters of these, and the mmm/mmmm tokens index them with Month - 1.
const char* const KLongMonthNames[12] = {"January", "February", "March",     "April",
                                         "May",     "June",     "July",      "August",
                                         "September", "October", "November", "December"};
// Index 0 is Sunday, which matches TDateParts.DayOfWeek - 1 as used by the ddd and dddd tokens.
const char* const KLongDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};

// Assigning a value-initialised TFormatSettings first resets every field, so any field not set
// below keeps its member default. The rest fills in comma grouping, a point for decimals, slash
// dates and colon times.
void SetDefaultSettings(TFormatSettings& S) {
    S = TFormatSettings{};
    S.ThousandSeparator = QLatin1Char(',');
    S.DecimalSeparator = QLatin1Char('.');
    S.DateSeparator = QLatin1Char('/');
    S.TimeSeparator = QLatin1Char(':');
    S.CurrencyString = QStringLiteral("$");
    // Index 0 in both tables: a positive amount becomes "$1" and a negative one "($1)". So -12.5
    // with two decimals prints as "($12.50)".
    S.CurrencyFormat = 0;
    S.NegCurrFormat = 0;
    S.CurrencyDecimals = 2;
    S.ShortDateFormat = QStringLiteral("M/d/yyyy");
    S.LongDateFormat = QStringLiteral("dddd, MMMM d, yyyy");
    // "AMPM" is the ampm token of AppendDateTime. Because it is present, HasAmPmToken also
    // switches the h token of these formats to the 12-hour clock.
    S.ShortTimeFormat = QStringLiteral("h:mm AMPM");
    S.LongTimeFormat = QStringLiteral("h:mm:ss AMPM");
    S.TimeAMString = QStringLiteral("AM");
    S.TimePMString = QStringLiteral("PM");
    for (int I = 0; I < 12; ++I) {
        S.LongMonthNames[I] = QString::fromLatin1(KLongMonthNames[I]);
        S.ShortMonthNames[I] = S.LongMonthNames[I].left(3);
    }
    for (int I = 0; I < 7; ++I) {
        S.LongDayNames[I] = QString::fromLatin1(KLongDayNames[I]);
        S.ShortDayNames[I] = S.LongDayNames[I].left(3);
    }
    // Zero means ScanDate puts one- and two-digit years into the current century, with no sliding
    // window.
    S.TwoDigitYearCenturyWindow = 0;
}

}  // namespace

// One mutable instance is shared by all formatting and parsing below. A change made through the
// returned reference affects every later call.
TFormatSettings& FormatSettings() {
    // Created on first use and never destroyed, so code that formats while
    // static objects are torn down still finds valid settings.
    static TFormatSettings* const Settings = [] {
        auto* S = new TFormatSettings;
        SetDefaultSettings(*S);
        return S;
    }();
    return *Settings;
}

// The shared instance is overwritten in place, so references returned earlier stay valid and see
// the defaults.
void ResetFormatSettings() { SetDefaultSettings(FormatSettings()); }

void RaiseRangeError() { throw ERangeError(QStringLiteral("Range check error")); }

// ===========================================================================
// The decimal engine

namespace {

// frexp gives a fraction in [0.5, 1). Scaling it by 2^64 must give an integer that fits quint64
// exactly, which holds only while the mantissa has at most 64 bits.
static_assert(std::numeric_limits<long double>::digits <= 64,
              "the exact expansion reads the mantissa into 64 bits");

// A decimal number: (Negative ? -1 : 1) * 0.Digits * 10^Exponent.
// Invariant: Digits holds '0'..'9' with no leading and no trailing zero; an
// empty Digits is zero (its Exponent then means nothing, Negative still
// tells -0 apart for section choice).
struct TDecimal {
    bool Negative = false;
    // Position of the decimal point relative to the first digit. 12.5 is Digits "125" with
    // Exponent 2; 0.005 is Digits "5" with Exponent -2.
    int Exponent = 0;
    std::string Digits;

    bool IsZero() const { return Digits.empty(); }
    // The Index-th significant digit (0 = first); '0' beyond either end.
    char DigitAt(qint64 Index) const {
        // Reading past the stored digits yields zeros, so callers can print places the trimmed
        // Digits no longer hold. 1200 is stored as "12" with Exponent 4 and still prints all four
        // integer digits.
        return Index >= 0 && Index < static_cast<qint64>(Digits.size()) ? Digits[Index] : '0';
    }
};

// Trailing zeros never change the value, so Exponent stays as it is. An all-zero string becomes
// empty, which the invariant treats as zero.
void StripTrailingZeros(TDecimal& D) {
    const size_t Last = D.Digits.find_last_not_of('0');
    D.Digits.resize(Last == std::string::npos ? 0 : Last + 1);
}

// An unsigned integer in base 10^9 limbs (least significant first), large
// enough for the exact value of any long double scaled to an integer: at most
// 64 mantissa bits times 5^16509 (about 11,560 digits) or times 2^16320.
class TBigDecimalInt {
public:
    // Splits V into base-10^9 limbs, low limb first. V = 0 leaves no limbs, and AppendTo then
    // writes nothing.
    explicit TBigDecimalInt(quint64 V) {
        while (V != 0) {
            FLimb[FCount++] = static_cast<quint32>(V % Base);
            V /= Base;
        }
    }
    // Every instance carries the full fixed limb array, so copies are refused.
    TBigDecimalInt(const TBigDecimalInt&) = delete;
    TBigDecimalInt& operator=(const TBigDecimalInt&) = delete;

    // this *= Factor (any 32-bit factor: limb * factor + carry fits 64 bits).
    void Multiply(quint32 Factor) {
        quint64 Carry = 0;
        for (int I = 0; I < FCount; ++I) {
            const quint64 P = static_cast<quint64>(FLimb[I]) * Factor + Carry;
            FLimb[I] = static_cast<quint32>(P % Base);
            Carry = P / Base;
        }
        // The carry left after the top limb becomes new limbs. Q_ASSERT checks the capacity only
        // in debug builds.
        while (Carry != 0) {
            Q_ASSERT(FCount < MaxLimbs);
            FLimb[FCount++] = static_cast<quint32>(Carry % Base);
            Carry /= Base;
        }
    }

    // Appends the decimal digits, most significant first, without leading zeros.
    void AppendTo(std::string& Out) const {
        if (FCount == 0)
            return;
        char Buf[16];
        // The top limb is written without padding, so the text has no leading zeros.
        auto R = std::to_chars(Buf, Buf + sizeof Buf, FLimb[FCount - 1]);
        Out.append(Buf, R.ptr);
        for (int I = FCount - 2; I >= 0; --I) {
            quint32 L = FLimb[I];
            char Nine[9];
            // Lower limbs are padded to exactly nine digits; a limb of 5 below a higher limb is
            // written as "000000005".
            for (int K = 8; K >= 0; --K) {
                Nine[K] = static_cast<char>('0' + L % 10);
                L /= 10;
            }
            Out.append(Nine, 9);
        }
    }

private:
    static constexpr quint32 Base = 1000000000;
    static constexpr int MaxLimbs = 1400;
    quint32 FLimb[MaxLimbs];  // only [0, FCount) is ever read
    int FCount = 0;
};

// The exact decimal expansion of a finite V.
TDecimal ExactDecimal(long double V) {
    TDecimal D;
    // signbit keeps -0 apart from +0, so FormatDecimal can still choose a section by sign.
    D.Negative = std::signbit(V);
    V = std::fabs(V);
    // Zero returns empty Digits with only the sign set.
    if (V == 0)
        return D;
    int E2 = 0;
    const long double Fraction = std::frexp(V, &E2);  // V = Fraction * 2^E2, 0.5 <= Fraction < 1
    // Fraction * 2^64 lies in [2^63, 2^64). With at most 64 mantissa bits (see the static_assert)
    // it is an integer, so the cast loses nothing.
    quint64 M = static_cast<quint64>(std::ldexp(Fraction, 64));  // exact: at most 64 bits
    E2 -= 64;
    // Dropping the trailing zero bits makes M odd and keeps the big multiplications short. For V =
    // 12, frexp gives 0.75 and 4, so M = 3*2^62 and E2 = -60; removing 62 zeros leaves M = 3, E2 =
    // 2.
    const int Zeros = std::countr_zero(M);
    M >>= Zeros;
    E2 += Zeros;  // V = M * 2^E2 with M odd
    // Fast path when M << E2 still fits 64 bits, since countl_zero(M) counts the free high bits.
    // For 12: M = 3, E2 = 2 gives "12" with Exponent 2.
    if (E2 >= 0 && E2 <= std::countl_zero(M)) {
        char Buf[24];
        auto R = std::to_chars(Buf, Buf + sizeof Buf, M << E2);
        D.Digits.assign(Buf, R.ptr);
        D.Exponent = static_cast<int>(D.Digits.size());
    } else if (E2 > 0) {
        TBigDecimalInt B(M);
        for (int Left = E2; Left > 0;) {
            // Powers of two are applied at most 31 bits at a time, so each factor fits the quint32
            // argument of Multiply.
            const int Step = std::min(Left, 31);
            B.Multiply(quint32{1} << Step);
            Left -= Step;
        }
        B.AppendTo(D.Digits);
        D.Exponent = static_cast<int>(D.Digits.size());
    } else {
        // M * 2^-K = M * 5^K / 10^K: the digits of M * 5^K, point K places from the right.
        static constexpr quint32 Pow5[14] = {1,       5,        25,        125,       625,
                                             3125,    15625,    78125,     390625,    1953125,
                                             9765625, 48828125, 244140625, 1220703125};
        // Example 0.375 = 3 * 2^-3: M = 3 and K = 3, so 3 * 125 = 375 and Exponent = 3 - 3 = 0,
        // which reads 0.375.
        const int K = -E2;
        TBigDecimalInt B(M);
        for (int Left = K; Left > 0;) {
            // 5^13 is the largest power of five that fits 32 bits, so steps stop at 13 and Pow5 is
            // indexed by the step itself.
            const int Step = std::min(Left, 13);
            B.Multiply(Pow5[Step]);
            Left -= Step;
        }
        B.AppendTo(D.Digits);
        D.Exponent = static_cast<int>(D.Digits.size()) - K;
    }
    // The integer branches can end in zeros when M holds a factor of five. V = 10 gives "10",
    // which becomes "1" with Exponent still 2.
    StripTrailingZeros(D);
    return D;
}

// The exact decimal value of a currency amount.
TDecimal CurrencyDecimal(Currency C) {
    TDecimal D;
    D.Negative = C.Value < 0;
    // The magnitude is taken in unsigned arithmetic, so the most negative amount still yields its
    // correct digit string.
    const quint64 U = C.Value < 0 ? 0 - static_cast<quint64>(C.Value) : static_cast<quint64>(C.Value);
    if (U == 0)
        return D;
    char Buf[24];
    auto R = std::to_chars(Buf, Buf + sizeof Buf, U);
    D.Digits.assign(Buf, R.ptr);
    // Value is the amount times 10^4, so the point sits four digits from the right. Value 12345
    // gives "12345" with Exponent 1, which is 1.2345.
    D.Exponent = static_cast<int>(D.Digits.size()) - 4;
    StripTrailingZeros(D);
    return D;
}

// Keeps the first Keep significant digits, rounding half away from zero
// (the expansion is exact, so the first dropped digit decides). Keep <= 0
// keeps nothing: the result is zero, or one unit in the first dropped place.
void RoundDigits(TDecimal& D, qint64 Keep) {
    // Nothing to drop when Keep reaches the number of stored digits.
    if (Keep >= static_cast<qint64>(D.Digits.size()))
        return;
    if (Keep < 0) {
        D.Digits.clear();
        return;
    }
    // Keep = 0 still rounds. 0.7 ("7", Exponent 0) drops its '7', rounds up from an empty string
    // and becomes "1" with Exponent 1, which is 1.
    const bool Up = D.Digits[Keep] >= '5';
    D.Digits.resize(Keep);
    if (Up) {
        qint64 I = Keep - 1;
        // The carry turns trailing 9s into 0s. 9.96 ("996", Exponent 1) kept to two digits gives
        // "99", then "00", then "100" with Exponent 2, stripped to "1", which is 10.
        while (I >= 0 && D.Digits[I] == '9') {
            D.Digits[I] = '0';
            --I;
        }
        if (I < 0) {
            D.Digits.insert(D.Digits.begin(), '1');
            ++D.Exponent;
        } else {
            ++D.Digits[I];
        }
    }
    StripTrailingZeros(D);
}

// Only called for non-finite values: NaN first, otherwise the sign picks between the two
// infinities.
QString SpecialFloatText(long double V) {
    if (std::isnan(V))
        return QStringLiteral("NAN");
    return V < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Appends U in Base (10 or 16, upper case) with at least MinDigits digits.
void AppendUnsigned(QString& Out, quint64 U, int Base, qint64 MinDigits) {
    char Buf[72];
    auto R = std::to_chars(Buf, Buf + sizeof Buf, U, Base);
    const qint64 Len = R.ptr - Buf;
    // Zero-padding up to MinDigits. A zero or negative MinDigits, such as Format's "no precision"
    // of -1, pads nothing.
    for (qint64 I = Len; I < MinDigits; ++I)
        Out += QLatin1Char('0');
    for (char* P = Buf; P != R.ptr; ++P)
        Out += QLatin1Char(*P >= 'a' ? static_cast<char>(*P - 'a' + 'A') : *P);
}

void AppendExponentDigits(QString& Out, int E, int MinDigits) {
    // Only the magnitude is written; callers emit any sign. Negation goes through qint64, so even
    // the lowest int is defined.
    AppendUnsigned(Out, static_cast<quint64>(E < 0 ? -static_cast<qint64>(E) : E), 10, MinDigits);
}

// General format: shortest text of D rounded to Precision digits.
void AppendGeneral(QString& Out, TDecimal D, int Precision, int ExpDigits, const TFormatSettings& FS) {
    // Rounding comes before the layout choice because it can add a digit. 9.99 at two digits
    // becomes 10 and moves the exponent.
    RoundDigits(D, Precision);
    // Zero prints a bare "0" with no sign, even for -0.
    if (D.IsZero()) {
        Out += QLatin1Char('0');
        return;
    }
    if (D.Negative)
        Out += QLatin1Char('-');
    const int N = static_cast<int>(D.Digits.size());
    const int E = D.Exponent - 1;  // scientific exponent: d.ddd * 10^E
    // Precision 15 shows 1e15 as "1E15", 0.0001 as "0.0001" and 0.00001 as "1E-5". A positive
    // exponent gets no '+', and ExpDigits 0 means no padding.
    if (E >= Precision || E < -4) {
        Out += QLatin1Char(D.Digits[0]);
        if (N > 1) {
            Out += FS.DecimalSeparator;
            Out += QLatin1StringView(D.Digits.data() + 1, N - 1);
        }
        Out += QLatin1Char('E');
        if (E < 0)
            Out += QLatin1Char('-');
        AppendExponentDigits(Out, E, ExpDigits);
    } else if (D.Exponent <= 0) {
        Out += QLatin1Char('0');
        Out += FS.DecimalSeparator;
        for (int I = D.Exponent; I < 0; ++I)
            Out += QLatin1Char('0');
        Out += QLatin1StringView(D.Digits.data(), N);
    } else {
        // DigitAt supplies the zeros the stored digits lack: "12" with Exponent 4 prints "1200".
        for (int I = 0; I < D.Exponent; ++I)
            Out += QLatin1Char(D.DigitAt(I));
        if (N > D.Exponent) {
            Out += FS.DecimalSeparator;
            Out += QLatin1StringView(D.Digits.data() + D.Exponent, N - D.Exponent);
        }
    }
}

// Scientific format: "-d.dddE+ddd" with Precision significant digits.
void AppendScientific(QString& Out, TDecimal D, int Precision, int ExpDigits, const TFormatSettings& FS) {
    // Digits past the rounded value come from DigitAt as zeros. 1234.5 at Precision 3 with
    // ExpDigits 3 prints "1.23E+003"; zero prints "0.00E+000".
    RoundDigits(D, Precision);
    // No minus for a value that rounded to zero.
    if (!D.IsZero() && D.Negative)
        Out += QLatin1Char('-');
    Out += QLatin1Char(D.DigitAt(0));
    if (Precision > 1) {
        Out += FS.DecimalSeparator;
        for (int I = 1; I < Precision; ++I)
            Out += QLatin1Char(D.DigitAt(I));
    }
    const int E = D.IsZero() ? 0 : D.Exponent - 1;
    Out += QLatin1Char('E');
    Out += QLatin1Char(E < 0 ? '-' : '+');
    AppendExponentDigits(Out, E, ExpDigits);
}

// |D|, already rounded to Decimals places, as integer digits (grouped by
// Thousands unless it is null) and exactly Decimals decimals.
void AppendFixedDigits(QString& Out, const TDecimal& D, int Decimals, QChar Thousands, QChar DecimalSep) {
    // A value below one has no integer digits, so a single "0" stands before the point.
    const int IntDigits = D.IsZero() ? 0 : std::max(D.Exponent, 0);
    if (IntDigits == 0)
        Out += QLatin1Char('0');
    for (int I = 0; I < IntDigits; ++I) {
        // A separator goes before a digit whenever the number of digits left is a multiple of
        // three: 1234567 becomes "1,234,567".
        if (I > 0 && !Thousands.isNull() && (IntDigits - I) % 3 == 0)
            Out += Thousands;
        Out += QLatin1Char(D.DigitAt(I));
    }
    if (Decimals > 0) {
        Out += DecimalSep;
        for (int I = 0; I < Decimals; ++I)
            Out += QLatin1Char(D.IsZero() ? '0' : D.DigitAt(static_cast<qint64>(D.Exponent) + I));
    }
}

// The classic currency layouts: '$' stands for CurrencyString, '1' for the number.
const char* const KPositiveCurrency[4] = {"$1", "1$", "$ 1", "1 $"};
// Negative layouts, indexed by NegCurrFormat; for example index 1 puts a leading minus before the
// currency string.
const char* const KNegativeCurrency[16] = {"($1)", "-$1",  "$-1",  "$1-",  "(1$)",  "-1$",
                                           "1-$",  "1$-",  "-1 $", "-$ 1", "1 $-",  "$ 1-",
                                           "$ -1", "1- $", "($ 1)", "(1 $)"};

void AppendCurrency(QString& Out, const QString& Number, bool Negative, const TFormatSettings& FS) {
    // Format numbers above a table's size use its last layout.
    const char* P = Negative ? KNegativeCurrency[std::min<int>(FS.NegCurrFormat, 15)]
                             : KPositiveCurrency[std::min<int>(FS.CurrencyFormat, 3)];
    // '$' becomes CurrencyString and '1' the formatted number. Every other character (parenthesis,
    // minus, blank) is copied as is.
    for (; *P; ++P) {
        if (*P == '$')
            Out += FS.CurrencyString;
        else if (*P == '1')
            Out += Number;
        else
            Out += QLatin1Char(*P);
    }
}

// FloatToStrF over an exact decimal. Precision >= 1.
QString DecimalToText(const TDecimal& Exact, TFloatFormat Fmt, int Precision, int Digits) {
    const TFormatSettings& FS = FormatSettings();
    QString Out;
    switch (Fmt) {
    case ffGeneral:
        // The exponent is padded to Digits, limited to 0..4 digits.
        AppendGeneral(Out, Exact, Precision, std::clamp(Digits, 0, 4), FS);
        break;
    case ffExponent:
        AppendScientific(Out, Exact, Precision, std::clamp(Digits, 0, 4), FS);
        break;
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
        // Digits is the number of decimals, limited to 0..18.
        Digits = std::clamp(Digits, 0, 18);
        TDecimal R = Exact;
        if (!R.IsZero())
            RoundDigits(R, std::min<qint64>(Precision, static_cast<qint64>(R.Exponent) + Digits));
        // When the integer part alone needs more than Precision digits, the fixed layouts fall
        // back to general format. 1e20 at Precision 18 prints "1E20".
        if (!R.IsZero() && R.Exponent > Precision) {
            AppendGeneral(Out, Exact, Precision, 0, FS);
            break;
        }
        // The sign follows the rounded value, so -0.001 with two decimals prints "0.00" rather
        // than "-0.00".
        const bool Negative = Exact.Negative && !R.IsZero();
        // A null QChar tells AppendFixedDigits not to group, so ffFixed never shows thousands
        // separators.
        const QChar Thousands = Fmt == ffFixed ? QChar() : FS.ThousandSeparator;
        if (Fmt == ffCurrency) {
            QString Number;
            AppendFixedDigits(Number, R, Digits, Thousands, FS.DecimalSeparator);
            AppendCurrency(Out, Number, Negative, FS);
        } else {
            if (Negative)
                Out += QLatin1Char('-');
            AppendFixedDigits(Out, R, Digits, Thousands, FS.DecimalSeparator);
        }
        break;
    }
    }
    return Out;
}

// Significant digits of the two value kinds: extended and currency.
constexpr int KFloatDigits = 18;
// The largest qint64 has 19 decimal digits, so 19 significant digits keep every digit a currency
// value can hold.
constexpr int KCurrencyDigits = 19;

}  // namespace

// General format with 15 significant digits. A binary 0.1, whose exact expansion is
// 0.1000000000000000055..., rounds to "0.1".
QString FloatToStr(long double Value) { return FloatToStrF(Value, ffGeneral, 15, 0); }

// ExactDecimal needs a finite value, so NaN and infinities get their fixed texts first. Precision
// is limited to 1..18.
QString FloatToStrF(long double Value, TFloatFormat Fmt, int Precision, int Digits) {
    if (!std::isfinite(Value))
        return SpecialFloatText(Value);
    return DecimalToText(ExactDecimal(Value), Fmt, std::clamp(Precision, 1, KFloatDigits), Digits);
}

// With 19 significant digits no currency digit is lost: Value 12345 prints "1.2345".
QString CurrToStr(Currency Value) { return DecimalToText(CurrencyDecimal(Value), ffGeneral, KCurrencyDigits, 0); }

QString CurrToStrF(Currency Value, TFloatFormat Fmt, int Digits) {
    // Precision stays at the full 19 digits; only Fmt and Digits shape the text.
    return DecimalToText(CurrencyDecimal(Value), Fmt, KCurrencyDigits, Digits);
}

QString IntToStr(qint64 Value) {
    char Buf[24];
    // to_chars writes the sign itself; 24 bytes hold the longest qint64 text, which is 20
    // characters.
    auto R = std::to_chars(Buf, Buf + sizeof Buf, Value);
    return QString::fromLatin1(Buf, R.ptr - Buf);
}

QString IntToHex(qint64 Value, int Digits) {
    QString Out;
    // Negative values are shown as their 64-bit two's-complement pattern, so IntToHex(-1, 4) gives
    // sixteen Fs. Digits is a minimum width: IntToHex(255, 4) gives "00FF".
    AppendUnsigned(Out, static_cast<quint64>(Value), 16, Digits);
    return Out;
}

// ===========================================================================
// FormatFloat

namespace {

// One ";"-separated section of a FormatFloat format, analysed.
struct TFloatSection {
    qsizetype Begin = 0, End = 0;  // the section's characters in the format
    int IntPlaces = 0;             // "0"/"#" before the decimal point
    int MinInt = 0;                // integer digits always shown (from the first "0")
    int FracPlaces = 0;            // "0"/"#" after the decimal point
    int MinFrac = 0;               // decimals always shown (up to the last "0")
    int ExpDigits = 0;             // "0"s after "E+"/"E-"
    bool Thousands = false;        // a "," in the integer part
    bool Scientific = false;

    // A section with no characters, such as the middle one of "0;;0", is skipped when
    // FormatDecimal chooses by sign.
    bool Empty() const { return Begin == End; }
};

// Index after the quoted literal that starts at I (a quote character).
qsizetype SkipQuoted(const QString& F, qsizetype I, qsizetype End) {
    const QChar Quote = F[I];
    ++I;
    while (I < End && F[I] != Quote)
        ++I;
    // A quote with no closing partner runs to End.
    return I < End ? I + 1 : End;
}

bool IsExponentAt(const QString& F, qsizetype I, qsizetype End) {
    // An E without a following sign is not an exponent and stays literal text.
    return (F[I] == QLatin1Char('E') || F[I] == QLatin1Char('e')) && I + 1 < End &&
           (F[I + 1] == QLatin1Char('+') || F[I + 1] == QLatin1Char('-'));
}

// Example "#,##0.0#": IntPlaces 4, the first "0" at index 3 so MinInt 1, FracPlaces 2, MinFrac 1,
// Thousands true.
TFloatSection AnalyseSection(const QString& F, qsizetype Begin, qsizetype End) {
    TFloatSection S;
    S.Begin = Begin;
    S.End = End;
    int FirstIntZero = -1;
    bool Point = false;
    for (qsizetype I = Begin; I < End;) {
        const QChar C = F[I];
        if (C == QLatin1Char('\'') || C == QLatin1Char('"')) {
            I = SkipQuoted(F, I, End);
            continue;
        }
        if (C == QLatin1Char('0') || C == QLatin1Char('#')) {
            if (!Point) {
                if (C == QLatin1Char('0') && FirstIntZero < 0)
                    FirstIntZero = S.IntPlaces;
                ++S.IntPlaces;
            } else {
                ++S.FracPlaces;
                if (C == QLatin1Char('0'))
                    S.MinFrac = S.FracPlaces;
            }
        } else if (C == QLatin1Char('.')) {
            Point = true;
        } else if (C == QLatin1Char(',') && !Point) {
            S.Thousands = true;
        } else if (IsExponentAt(F, I, End)) {
            S.Scientific = true;
            // The E and its sign are skipped and the zeros that follow are counted. The rest of
            // the section is left to EmitSection.
            I += 2;
            while (I < End && F[I] == QLatin1Char('0')) {
                ++S.ExpDigits;
                ++I;
            }
            break;  // the rest of the section is literal text
        }
        ++I;
    }
    // MinInt counts the placeholders from the first "0" to the point, so "#0#" always shows at
    // least two integer digits.
    S.MinInt = FirstIntZero < 0 ? 0 : S.IntPlaces - FirstIntZero;
    return S;
}

// Splits F into at most three sections; answers how many there are.
int SplitSections(const QString& F, TFloatSection (&Sections)[3]) {
    int Count = 0;
    qsizetype Start = 0;
    const qsizetype N = F.size();
    for (qsizetype I = 0; I < N;) {
        const QChar C = F[I];
        // A ";" inside quotes does not split sections.
        if (C == QLatin1Char('\'') || C == QLatin1Char('"')) {
            I = SkipQuoted(F, I, N);
            continue;
        }
        if (C == QLatin1Char(';')) {
            Sections[Count++] = AnalyseSection(F, Start, I);
            Start = I + 1;
            if (Count == 3)
                return Count;  // further sections are ignored
        }
        ++I;
    }
    // The text after the last ";" always forms a section, so "0;" gives two sections, the second
    // empty, and an empty format gives one empty section.
    Sections[Count++] = AnalyseSection(F, Start, N);
    return Count;
}

// The digits a section shows for a value.
struct TFloatParts {
    std::string Int;   // integer digits, padded to MinInt
    std::string Frac;  // decimals, trailing zeros trimmed down to MinFrac
    int Exponent = 0;  // scientific sections only
    bool Zero = true;  // the value rounded to zero
};

TFloatParts MakeParts(const TFloatSection& S, const TDecimal& Exact, int MaxDigits) {
    TDecimal R = Exact;
    TFloatParts P;
    if (S.Scientific) {
        // Scientific sections keep one digit per placeholder, at least 1 and at most MaxDigits.
        // "0.00E+00" rounds 1234.5 to "123".
        RoundDigits(R, std::clamp(S.IntPlaces + S.FracPlaces, 1, MaxDigits));
        P.Zero = R.IsZero();
        if (!P.Zero) {
            // The exponent is shifted so IntPlaces digits stand before the point. With "00.0E+0",
            // 1234.5 rounds to "123" with Exponent 4, giving 12.3 and exponent 2.
            P.Exponent = R.Exponent - S.IntPlaces;
            for (int I = 0; I < S.IntPlaces; ++I)
                P.Int += R.DigitAt(I);
            for (int I = 0; I < S.FracPlaces; ++I)
                P.Frac += R.DigitAt(S.IntPlaces + I);
        }
    } else {
        if (!R.IsZero())
            RoundDigits(R, std::min<qint64>(MaxDigits, static_cast<qint64>(R.Exponent) + S.FracPlaces));
        P.Zero = R.IsZero();
        if (!P.Zero) {
            // A value below one has Exponent <= 0 and gets no integer digits here; padding to
            // MinInt supplies the "0".
            for (int I = 0; I < R.Exponent; ++I)
                P.Int += R.DigitAt(I);
            for (int I = 0; I < S.FracPlaces; ++I)
                P.Frac += R.DigitAt(static_cast<qint64>(R.Exponent) + I);
        }
    }
    // A zero value fills every decimal placeholder with '0'; the trimming below then keeps MinFrac
    // of them.
    if (P.Zero)
        P.Frac.assign(S.FracPlaces, '0');
    if (static_cast<int>(P.Int.size()) < S.MinInt)
        P.Int.insert(0, S.MinInt - P.Int.size(), '0');
    // Optional "#" decimals drop trailing zeros: "0.0#" with 1.5 yields Frac "50", trimmed to "5",
    // so 1.5 prints "1.5".
    while (static_cast<int>(P.Frac.size()) > S.MinFrac && P.Frac.back() == '0')
        P.Frac.pop_back();
    return P;
}

// Writes a section with its digits: placeholders take digits, surplus
// integer digits go to the first placeholder, literals stay where they are.
void EmitSection(QString& Out, const QString& F, const TFloatSection& S, const TFloatParts& P,
                 const TFormatSettings& FS) {
    const int L = static_cast<int>(P.Int.size());
    const int K = S.IntPlaces;
    const bool Group = S.Thousands && !FS.ThousandSeparator.isNull();
    auto EmitInt = [&](int Q) {
        // A separator goes before digit Q when the digits left after it number a multiple of
        // three. It is only used when the section has a comma and the setting is not null.
        if (Group && Q > 0 && (L - Q) % 3 == 0)
            Out += FS.ThousandSeparator;
        Out += QLatin1Char(P.Int[Q]);
    };
    int IntIndex = 0, FracIndex = 0;
    bool Point = false, AfterExponent = false;
    for (qsizetype I = S.Begin; I < S.End;) {
        const QChar C = F[I];
        if (C == QLatin1Char('\'') || C == QLatin1Char('"')) {
            const qsizetype Next = SkipQuoted(F, I, S.End);
            // Close excludes the closing quote when there is one; an unterminated literal is
            // copied to the section end.
            const qsizetype Close = Next > I + 1 && F[Next - 1] == C ? Next - 1 : Next;
            Out += QStringView(F).mid(I + 1, Close - I - 1);
            I = Next;
            continue;
        }
        // Everything after the exponent digits is literal, matching where AnalyseSection stopped.
        if (AfterExponent) {
            Out += C;
        } else if (C == QLatin1Char('0') || C == QLatin1Char('#')) {
            if (!Point) {
                // Placeholders are right-aligned to the digits. With "1234" and "#0", the first
                // placeholder gets Pos 2 and writes "123", the second writes "4". With "5" and
                // "##0", only the last placeholder writes.
                const int Pos = L - K + IntIndex;
                if (IntIndex == 0) {
                    for (int Q = 0; Q <= Pos; ++Q)
                        EmitInt(Q);
                } else if (Pos >= 0) {
                    EmitInt(Pos);
                }
                ++IntIndex;
            } else {
                if (FracIndex < static_cast<int>(P.Frac.size()))
                    Out += QLatin1Char(P.Frac[FracIndex]);
                ++FracIndex;
            }
        } else if (C == QLatin1Char('.') && !Point) {
            Point = true;
            // A format with no integer placeholders still shows the integer digits at the point:
            // ".00" prints 12.5 as "12.50".
            if (K == 0)
                for (int Q = 0; Q < L; ++Q)
                    EmitInt(Q);
            // The separator appears only when decimals are shown, so "0.#" prints 3 as "3".
            if (!P.Frac.empty())
                Out += FS.DecimalSeparator;
        } else if (C == QLatin1Char(',') && !Point) {
            // the thousands flag: not shown itself
        } else if (IsExponentAt(F, I, S.End)) {
            Out += C;
            // A minus is written whenever the exponent is negative; a '+' only when the format
            // wrote "E+".
            if (P.Exponent < 0)
                Out += QLatin1Char('-');
            else if (F[I + 1] == QLatin1Char('+'))
                Out += QLatin1Char('+');
            AppendExponentDigits(Out, P.Exponent, S.ExpDigits);
            // Moves past E, the sign and the zeros AnalyseSection counted for this exponent.
            I += 2 + S.ExpDigits;
            AfterExponent = true;
            continue;
        } else {
            Out += C;
        }
        ++I;
    }
}

QString FormatDecimal(const QString& Fmt, const TDecimal& Exact, int MaxDigits) {
    const TFormatSettings& FS = FormatSettings();
    TFloatSection Sections[3];
    const int Count = SplitSections(Fmt, Sections);
    int Index = 0;
    // A nonzero negative value uses the second section when it has text; zero uses the third
    // section when it has text.
    if (!Exact.IsZero() && Exact.Negative && Count >= 2 && !Sections[1].Empty())
        Index = 1;
    else if (Exact.IsZero() && Count >= 3 && !Sections[2].Empty())
        Index = 2;
    TFloatParts Parts = MakeParts(Sections[Index], Exact, MaxDigits);
    // A value that rounds to zero in its chosen section is redrawn with the zero section. With
    // "0;-0;'zero'", 0.3 rounds to zero and prints "zero".
    if (Parts.Zero && Index != 2 && Count >= 3 && !Sections[2].Empty()) {
        Index = 2;  // rounds to zero: the zero section shows it
        Parts = MakeParts(Sections[2], TDecimal{}, MaxDigits);
    }
    QString Out;
    // Only the first section gets an automatic minus; the second shows the magnitude, so "0;(0)"
    // prints -5 as "(5)".
    if (Index == 0 && Exact.Negative && !Parts.Zero)
        Out += QLatin1Char('-');
    EmitSection(Out, Fmt, Sections[Index], Parts, FS);
    return Out;
}

}  // namespace

QString FormatFloat(const QString& Fmt, long double Value) {
    // An empty format falls back to general text with 15 digits.
    if (Fmt.isEmpty())
        return FloatToStr(Value);
    if (!std::isfinite(Value))
        return SpecialFloatText(Value);
    return FormatDecimal(Fmt, ExactDecimal(Value), KFloatDigits);
}

QString FormatCurr(const QString& Fmt, Currency Value) {
    if (Fmt.isEmpty())
        return CurrToStr(Value);
    // Currency amounts are never non-finite, so they go straight to the section engine with 19
    // digits.
    return FormatDecimal(Fmt, CurrencyDecimal(Value), KCurrencyDigits);
}

// ===========================================================================
// Format

namespace {

// Width, precision and index above this are refused as malformed.
constexpr qint64 KMaxFormatCount = 1000000;

[[noreturn]] void RaiseFormatError(const QString& Fmt) {
    // The message quotes the whole format string rather than the failing specifier.
    throw EConvertError(QStringLiteral("Format '") + Fmt +
                        QStringLiteral("' invalid or incompatible with argument"));
}

bool IsAsciiDigit(QChar C) { return C >= QLatin1Char('0') && C <= QLatin1Char('9'); }

char AsciiUpper(QChar C) {
    const char16_t U = C.unicode();
    if (U >= 'a' && U <= 'z')
        return static_cast<char>(U - 'a' + 'A');
    // Characters outside ASCII map to '\0', so they never match a specifier or date token letter.
    return U < 128 ? static_cast<char>(U) : '\0';
}

bool IntegerArgument(const TVarRec& A, qint64& V) {
    // Only the two integer kinds count. A float argument for "*" or "%d" is rejected, and Format
    // then raises.
    if (A.VType == vtInteger)
        V = A.VInteger;
    else if (A.VType == vtInt64)
        V = A.VInt64;
    else
        return false;
    return true;
}

// Formats one argument for specifier Type (upper case). Prec < 0: none
// given. Answers false when the argument's kind does not fit the type.
bool FormatArgument(QString& Text, char Type, const TVarRec& A, qint64 Prec, const TFormatSettings& FS) {
    switch (Type) {
    // Prec is a minimum digit count and the sign precedes the zeros: "%.4d" prints -42 as "-0042".
    // The magnitude is taken unsigned, so the lowest qint64 also prints.
    case 'D': {
        qint64 V = 0;
        if (!IntegerArgument(A, V))
            return false;
        if (V < 0)
            Text += QLatin1Char('-');
        AppendUnsigned(Text, V < 0 ? 0 - static_cast<quint64>(V) : static_cast<quint64>(V), 10, Prec);
        return true;
    }
    case 'U':
    case 'X': {
        quint64 U = 0;
        // A 32-bit argument is read through its unsigned bit pattern, so -1 prints as "4294967295"
        // with %u or "FFFFFFFF" with %x; a 64-bit one uses all 64 bits.
        if (A.VType == vtInteger)
            U = static_cast<quint32>(A.VInteger);
        else if (A.VType == vtInt64)
            U = static_cast<quint64>(A.VInt64);
        else
            return false;
        AppendUnsigned(Text, U, Type == 'U' ? 10 : 16, Prec);
        return true;
    }
    case 'E':
    case 'F':
    case 'G':
    case 'N':
    case 'M': {
        TDecimal D;
        int MaxDigits = KFloatDigits;
        if (A.VType == vtExtended) {
            // Non-finite floats print NAN or INF whatever the specifier.
            if (!std::isfinite(A.VExtended)) {
                Text = SpecialFloatText(A.VExtended);
                return true;
            }
            D = ExactDecimal(A.VExtended);
        } else if (A.VType == vtCurrency) {
            D = CurrencyDecimal(A.VCurrency);
            MaxDigits = KCurrencyDigits;
        } else {
            return false;
        }
        // Prec is capped before it narrows to int; a negative Prec still means "none" in the
        // checks below.
        const int P = static_cast<int>(std::min<qint64>(Prec, 1000));
        switch (Type) {
        case 'E':
            // Default 15 significant digits and an exponent of at least three digits: "%e" prints
            // 1234.5 as "1.23450000000000E+003".
            Text = DecimalToText(D, ffExponent, Prec < 0 ? 15 : std::clamp(P, 1, MaxDigits), 3);
            break;
        case 'F':
            // Prec is the decimal count, default 2, rounded half away from zero: "%.1f" prints the
            // exact binary 2.25 as "2.3".
            Text = DecimalToText(D, ffFixed, MaxDigits, Prec < 0 ? 2 : P);
            break;
        case 'G':
            Text = DecimalToText(D, ffGeneral, Prec < 0 ? 15 : std::clamp(P, 1, MaxDigits), 0);
            break;
        case 'N':
            Text = DecimalToText(D, ffNumber, MaxDigits, Prec < 0 ? 2 : P);
            break;
        default:
            // %m defaults to CurrencyDecimals places and uses the currency layouts of the
            // settings.
            Text = DecimalToText(D, ffCurrency, MaxDigits, Prec < 0 ? FS.CurrencyDecimals : P);
            break;
        }
        return true;
    }
    case 'S': {
        switch (A.VType) {
        case vtString:
        case vtAnsiString:
        case vtPChar:
        case vtWideString:
        case vtPWideChar:
            Text = A.VString;
            break;
        case vtChar:
        case vtWideChar:
            Text = QString(A.VChar);
            break;
        case vtVariant:
            // A null variant, or one whose ToString throws, counts as an unfit argument, so Format
            // raises its format error.
            if (A.VVariant == nullptr)
                return false;
            try {
                Text = A.VVariant->ToString();
            } catch (const Exception&) {
                return false;
            }
            break;
        default:
            return false;
        }
        // Precision truncates strings: "%.3s" prints "abcdef" as "abc".
        if (Prec >= 0 && Text.size() > Prec)
            Text.truncate(Prec);
        return true;
    }
    case 'P':
        switch (A.VType) {
        case vtPointer:
        case vtObject:
        case vtClass:
        case vtInterface:
            // Pointers print in upper-case hex with at least eight digits.
            AppendUnsigned(Text, reinterpret_cast<quintptr>(A.VPointer), 16, 8);
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

}  // namespace

QString Format(const QString& Fmt, ArrayOfConst Args) {
    const TFormatSettings& FS = FormatSettings();
    const qsizetype N = Fmt.size();
    const QChar* F = Fmt.constData();
    QString Out;
    // A rough guess of the output size, so most appends need no reallocation.
    Out.reserve(N + 8 * Args.size());
    qsizetype ArgIndex = 0;

    // A count: decimal digits, or "*" taking the next argument (an integer).
    auto ReadCount = [&](qsizetype& I, qint64& Value) -> bool {
        // "*" takes the next argument, which must be an integer within plus or minus
        // KMaxFormatCount; only this path can give a negative count.
        if (I < N && F[I] == QLatin1Char('*')) {
            if (ArgIndex >= Args.size() || !IntegerArgument(Args[ArgIndex], Value))
                RaiseFormatError(Fmt);
            ++ArgIndex;
            ++I;
            if (Value > KMaxFormatCount || Value < -KMaxFormatCount)
                RaiseFormatError(Fmt);
            return true;
        }
        if (I >= N || !IsAsciiDigit(F[I]))
            return false;
        Value = 0;
        while (I < N && IsAsciiDigit(F[I])) {
            Value = Value * 10 + (F[I].unicode() - '0');
            if (Value > KMaxFormatCount)
                RaiseFormatError(Fmt);
            ++I;
        }
        return true;
    };

    qsizetype I = 0;
    while (I < N) {
        const qsizetype Start = I;
        while (I < N && F[I] != QLatin1Char('%'))
            ++I;
        Out.append(F + Start, I - Start);
        if (I >= N)
            break;
        // A lone "%" at the end of the format is malformed.
        if (++I >= N)
            RaiseFormatError(Fmt);
        // "%%" writes one percent sign and uses no argument.
        if (F[I] == QLatin1Char('%')) {
            Out += QLatin1Char('%');
            ++I;
            continue;
        }
        // "%" [index ":"] ["-"] [width] ["." prec] type
        qint64 Width = 0, Prec = -1, Value = 0;
        bool Left = false;
        bool HaveWidth = ReadCount(I, Value);
        // A count followed by ':' is an argument index: "%1:s %s" formats argument 1 and then
        // argument 2.
        if (HaveWidth && I < N && F[I] == QLatin1Char(':')) {
            if (Value < 0)
                RaiseFormatError(Fmt);
            ArgIndex = Value;  // later specifiers continue after this one
            ++I;
            // After an index the width is read afresh, so "%0:-5d" left-justifies argument 0 in
            // five columns.
            HaveWidth = false;
        }
        if (HaveWidth) {
            Width = Value;
        } else {
            // The '-' flag is only looked for when no count was read before it.
            if (I < N && F[I] == QLatin1Char('-')) {
                Left = true;
                ++I;
            }
            if (ReadCount(I, Value))
                Width = Value;
        }
        if (I < N && F[I] == QLatin1Char('.')) {
            ++I;
            if (!ReadCount(I, Value))
                RaiseFormatError(Fmt);
            // A negative "*" precision counts as no precision.
            Prec = Value < 0 ? -1 : Value;
        }
        if (I >= N || ArgIndex >= Args.size())
            RaiseFormatError(Fmt);
        // The specifier letter is case-insensitive, so "%D" and "%d" do the same.
        const char Type = AsciiUpper(F[I++]);
        QString Text;
        if (!FormatArgument(Text, Type, Args[ArgIndex++], Prec, FS))
            RaiseFormatError(Fmt);
        // "%*d" with -5 and 42 prints "42" and three blanks.
        if (Width < 0) {  // a negative "*" width left-justifies
            Left = true;
            Width = -Width;
        }
        // Width only pads with blanks; a longer text is never cut.
        const qint64 Pad = Width - Text.size();
        if (Pad > 0 && !Left)
            Out.append(QString(Pad, QLatin1Char(' ')));
        Out += Text;
        if (Pad > 0 && Left)
            Out.append(QString(Pad, QLatin1Char(' ')));
    }
    return Out;
}

// ===========================================================================
// Date arithmetic

namespace {

constexpr qint64 KMSecsPerDay = 86400000;
// So day 0 of a TDateTime is 30 December 1899, and whole days count from there.
constexpr qint64 KDaysTo1970 = 25569;  // 30 December 1899 .. 1 January 1970

// Days since 1 January 1970 of a proleptic Gregorian date (M 1..12).
qint64 DaysFromCivil(qint64 Y, int M, int D) {
    // Years are shifted to start on 1 March so a leap day falls at a year's end. 1 January 1970
    // gives Y 1969, DayOfYear 306, DayOfEra 135080 and era 4, and the result is 0.
    Y -= M <= 2;
    // Floor division, so negative years fall into the era below zero.
    const qint64 Era = (Y >= 0 ? Y : Y - 399) / 400;
    const qint64 YearOfEra = Y - Era * 400;                                // 0..399
    const qint64 DayOfYear = (153 * (M > 2 ? M - 3 : M + 9) + 2) / 5 + D - 1;  // from 1 March
    const qint64 DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
    // An era of 400 years has 146097 days; 719468 is the day count from 1 March of year 0 to 1
    // January 1970.
    return Era * 146097 + DayOfEra - 719468;
}

void CivilFromDays(qint64 Z, int& Y, int& M, int& D) {
    Z += 719468;
    const qint64 Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const qint64 DayOfEra = Z - Era * 146097;
    // Removes one leap day per 4 years (1460 days), adds back one per century (36524) and removes
    // the 400-year one, then divides by 365.
    const qint64 YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
    const qint64 DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
    const qint64 MP = (5 * DayOfYear + 2) / 153;
    D = static_cast<int>(DayOfYear - (153 * MP + 2) / 5 + 1);
    M = static_cast<int>(MP < 10 ? MP + 3 : MP - 9);
    // MP counts months from March, so January and February belong to the next civil year.
    Y = static_cast<int>(YearOfEra + Era * 400 + (M <= 2));
}

// Splits V into a day number and the millisecond of that day, rounding to
// the nearest millisecond; 24:00 becomes midnight of the next day.
void SplitDateTime(TDateTime V, qint64& Day, qint64& MSec) {
    // Far beyond year 9999 either way; keeps the integer conversions defined.
    if (!(std::fabs(V) < 1e10))
        throw EConvertError(QStringLiteral("Invalid date and time value"));
    // trunc works toward zero, so a negative value splits into a negative day and a positive
    // fraction. -1.25 is day -1 at 06:00, matching ComposeDateTime.
    const double Whole = std::trunc(V);
    const long double Fraction = std::fabs(static_cast<long double>(V) - Whole);
    // Rounds to the nearest millisecond; 0.5 day gives 43200000.
    qint64 Ms = static_cast<qint64>(std::floor(Fraction * KMSecsPerDay + 0.5L));
    Day = static_cast<qint64>(Whole);
    if (Ms >= KMSecsPerDay) {
        Ms -= KMSecsPerDay;
        ++Day;
    }
    MSec = Ms;
}

TDateTime DateTimeFromQt(const QDate& D, const QTime& T) {
    // The date becomes whole days from the 1899 epoch; the time becomes the fraction of a day.
    const TDateTime Days = static_cast<double>(DaysFromCivil(D.year(), D.month(), D.day()) + KDaysTo1970);
    return ComposeDateTime(Days, static_cast<double>(T.msecsSinceStartOfDay()) / KMSecsPerDay);
}

}  // namespace

// 1900 is not a leap year; 2000 is.
bool IsLeapYear(int Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

int DaysInAMonth(int Year, int Month) {
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // An invalid month gives 0 days, which also makes TryEncodeDate reject any day.
    if (Month < 1 || Month > 12)
        return 0;
    return Month == 2 && IsLeapYear(Year) ? 29 : Days[Month - 1];
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date) {
    // Years are limited to 1..9999 and the day must exist in that month.
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInAMonth(Year, Month))
        return false;
    // EncodeDate(1970, 1, 1) gives 25569.
    Date = static_cast<double>(DaysFromCivil(Year, Month, Day) + KDaysTo1970);
    return true;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
    TDateTime R = 0;
    if (!TryEncodeDate(Year, Month, Day, R))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return R;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time) {
    if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
        return false;
    // 12:00:00.000 is 43200000 ms, which is 0.5.
    const qint64 Ms = ((static_cast<qint64>(Hour) * 60 + Min) * 60 + Sec) * 1000 + MSec;
    Time = static_cast<double>(Ms) / KMSecsPerDay;
    return true;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
    TDateTime R = 0;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, R))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return R;
}

TDateTime ComposeDateTime(TDateTime Date, TDateTime Time) {
    // For negative dates the time is subtracted, so the fraction's magnitude is still the time:
    // date -1 with 06:00 gives -1.25.
    return Date < 0 ? Date - Time : Date + Time;
}

void DecodeDate(TDateTime Date, int& Year, int& Month, int& Day) {
    qint64 D = 0, Ms = 0;
    // The time part only matters when it rounds up to a full day, which advances the day.
    SplitDateTime(Date, D, Ms);
    CivilFromDays(D - KDaysTo1970, Year, Month, Day);
}

void DecodeTime(TDateTime Time, int& Hour, int& Min, int& Sec, int& MSec) {
    qint64 D = 0, Ms = 0;
    SplitDateTime(Time, D, Ms);
    // The day number is dropped: 0.75 and 3.75 both decode to 18:00:00.000.
    Hour = static_cast<int>(Ms / 3600000);
    Min = static_cast<int>(Ms / 60000 % 60);
    Sec = static_cast<int>(Ms / 1000 % 60);
    MSec = static_cast<int>(Ms % 1000);
}

int DayOfWeek(TDateTime Date) {
    qint64 D = 0, Ms = 0;
    SplitDateTime(Date, D, Ms);
    // C++ remainders of negative days lie in -6..0, so adding 13 keeps the sum positive. Day 0
    // gives 7, and 1 is Sunday.
    return static_cast<int>((D % 7 + 13) % 7) + 1;  // day 0 was a Saturday
}

TDateTime Now() {
    const QDateTime N = QDateTime::currentDateTime();
    // The local date and time; the time is kept to the millisecond.
    return DateTimeFromQt(N.date(), N.time());
}

TDateTime Date() {
    const QDate D = QDate::currentDate();
    // Whole days only; the time part is zero.
    return static_cast<double>(DaysFromCivil(D.year(), D.month(), D.day()) + KDaysTo1970);
}

// Local time of day as a fraction, with no day number.
TDateTime Time() { return static_cast<double>(QTime::currentTime().msecsSinceStartOfDay()) / KMSecsPerDay; }

// ===========================================================================
// FormatDateTime

namespace {

struct TDateParts {
    int Year = 0, Month = 0, Day = 0, DayOfWeek = 0;  // DayOfWeek 1 = Sunday
    int Hour = 0, Min = 0, Sec = 0, MSec = 0;
    // When true, the "c" token prints only the date.
    bool Midnight = true;
};

TDateParts DecodeParts(TDateTime V) {
    TDateParts P;
    qint64 Day = 0, Ms = 0;
    // One split serves every field, so the date and the time agree when the fraction rounds up to
    // a full day.
    SplitDateTime(V, Day, Ms);
    CivilFromDays(Day - KDaysTo1970, P.Year, P.Month, P.Day);
    P.DayOfWeek = static_cast<int>((Day % 7 + 13) % 7) + 1;
    P.Hour = static_cast<int>(Ms / 3600000);
    P.Min = static_cast<int>(Ms / 60000 % 60);
    P.Sec = static_cast<int>(Ms / 1000 % 60);
    P.MSec = static_cast<int>(Ms % 1000);
    P.Midnight = Ms == 0;
    return P;
}

// Case-insensitive match of the ASCII word W at F[I].
bool MatchWord(QStringView F, qsizetype I, const char* W) {
    // W is compared letter by letter without regard to case; running past the end of F is a
    // mismatch.
    for (; *W; ++W, ++I)
        if (I >= F.size() || AsciiUpper(F[I]) != AsciiUpper(QLatin1Char(*W)))
            return false;
    return true;
}

// The 12-hour clock is used when the format holds an am/pm token.
bool HasAmPmToken(QStringView F) {
    // The whole format is scanned before any output, so "h" is on the 12-hour clock even when the
    // am/pm token comes after it. Quoted text is skipped.
    for (qsizetype I = 0; I < F.size(); ++I) {
        const QChar C = F[I];
        if (C == QLatin1Char('"') || C == QLatin1Char('\'')) {
            qsizetype J = I + 1;
            while (J < F.size() && F[J] != C)
                ++J;
            I = J;
            continue;
        }
        if (AsciiUpper(C) == 'A' && (MatchWord(F, I, "am/pm") || MatchWord(F, I, "a/p") || MatchWord(F, I, "ampm")))
            return true;
    }
    return false;
}

void AppendNumber(QString& Out, qint64 V, int MinDigits) {
    // Only the day-of-year style fields reach here, but a negative value would still print its
    // minus before the padded digits.
    if (V < 0) {
        Out += QLatin1Char('-');
        V = -V;
    }
    AppendUnsigned(Out, static_cast<quint64>(V), 10, MinDigits);
}

// Formats with F. Depth counts the settings formats (c, ddddd, t, ...)
// being expanded, so a settings format that names itself cannot recurse
// without end.
void AppendDateTime(QString& Out, QStringView F, const TDateParts& P, const TFormatSettings& FS, int Depth) {
    if (Depth > 2)
        return;
    const bool Clock12 = HasAmPmToken(F);
    const qsizetype N = F.size();
    bool AfterHour = false;  // the last token was h or hh: m means minutes
    qsizetype I = 0;
    // Counts the run of one letter, in either case, and moves the cursor past it: "dddd" gives 4.
    auto Run = [&](char Upper) {
        qsizetype J = I;
        while (J < N && AsciiUpper(F[J]) == Upper)
            ++J;
        const int Count = static_cast<int>(J - I);
        I = J;
        return Count;
    };
    while (I < N) {
        const QChar C = F[I];
        switch (AsciiUpper(C)) {
        case '"':
        case '\'': {
            qsizetype J = I + 1;
            while (J < N && F[J] != C)
                ++J;
            // Quoted text is copied without its quotes; an unterminated quote copies to the end.
            Out += F.mid(I + 1, J - I - 1);
            I = J < N ? J + 1 : N;
            break;
        }
        case 'C':
            ++I;
            AppendDateTime(Out, FS.ShortDateFormat, P, FS, Depth + 1);
            if (!P.Midnight) {
                Out += QLatin1Char(' ');
                AppendDateTime(Out, FS.LongTimeFormat, P, FS, Depth + 1);
            }
            AfterHour = false;
            break;
        case 'D':
            // Runs longer than six act as six, the long date format.
            switch (std::min(Run('D'), 6)) {
            case 1: AppendNumber(Out, P.Day, 1); break;
            case 2: AppendNumber(Out, P.Day, 2); break;
            case 3: Out += FS.ShortDayNames[P.DayOfWeek - 1]; break;
            case 4: Out += FS.LongDayNames[P.DayOfWeek - 1]; break;
            case 5: AppendDateTime(Out, FS.ShortDateFormat, P, FS, Depth + 1); break;
            default: AppendDateTime(Out, FS.LongDateFormat, P, FS, Depth + 1); break;
            }
            AfterHour = false;
            break;
        case 'M': {
            const int Count = Run('M');
            // After h or hh, "m" and "mm" mean minutes. ':' and '/' keep AfterHour, so "h:mm"
            // works; "mmm" is still a month name.
            if (AfterHour && Count <= 2) {
                AppendNumber(Out, P.Min, Count);
            } else {
                switch (std::min(Count, 4)) {
                case 1: AppendNumber(Out, P.Month, 1); break;
                case 2: AppendNumber(Out, P.Month, 2); break;
                case 3: Out += FS.ShortMonthNames[P.Month - 1]; break;
                default: Out += FS.LongMonthNames[P.Month - 1]; break;
                }
            }
            AfterHour = false;
            break;
        }
        case 'Y':
            // "y" and "yy" print the last two digits ("24" for 2024); three or more print at least
            // four.
            if (Run('Y') <= 2)
                AppendNumber(Out, P.Year % 100, 2);
            else
                AppendNumber(Out, P.Year, 4);
            AfterHour = false;
            break;
        case 'H': {
            const int Count = Run('H');
            // On the 12-hour clock hours 0 and 12 show as 12, and 13 shows as 1.
            const int Hour = Clock12 ? (P.Hour % 12 == 0 ? 12 : P.Hour % 12) : P.Hour;
            AppendNumber(Out, Hour, Count >= 2 ? 2 : 1);
            AfterHour = true;
            break;
        }
        case 'N':
            AppendNumber(Out, P.Min, Run('N') >= 2 ? 2 : 1);
            AfterHour = false;
            break;
        case 'S':
            AppendNumber(Out, P.Sec, Run('S') >= 2 ? 2 : 1);
            AfterHour = false;
            break;
        case 'Z':
            // "z" prints the milliseconds unpadded; "zzz" or longer pads them to three digits.
            AppendNumber(Out, P.MSec, Run('Z') >= 3 ? 3 : 1);
            AfterHour = false;
            break;
        case 'T':
            // "t" expands ShortTimeFormat and "tt" or longer LongTimeFormat.
            AppendDateTime(Out, Run('T') == 1 ? FS.ShortTimeFormat : FS.LongTimeFormat, P, FS, Depth + 1);
            AfterHour = false;
            break;
        case 'A': {
            const bool Am = P.Hour < 12;
            if (MatchWord(F, I, "am/pm")) {
                // "am/pm" copies the format's own letters, so "AM/PM" at 15:00 prints "PM" and
                // "am/pm" prints "pm".
                Out += Am ? F.mid(I, 2) : F.mid(I + 3, 2);
                I += 5;
            } else if (MatchWord(F, I, "a/p")) {
                Out += Am ? F[I] : F[I + 2];
                I += 3;
            } else if (MatchWord(F, I, "ampm")) {
                // "ampm" uses the AM and PM strings of the settings.
                Out += Am ? FS.TimeAMString : FS.TimePMString;
                I += 4;
            } else {
                // A lone 'a' is literal and leaves AfterHour as it was.
                Out += C;  // a literal letter
                ++I;
                break;
            }
            AfterHour = false;
            break;
        }
        case '/':
            // Separators are taken from the settings and, like plain literals, leave AfterHour
            // unchanged.
            Out += FS.DateSeparator;
            ++I;
            break;
        case ':':
            Out += FS.TimeSeparator;
            ++I;
            break;
        default:
            Out += C;
            ++I;
            break;
        }
    }
}

}  // namespace

QString FormatDateTime(const QString& Fmt, TDateTime Value) {
    QString Out;
    // The value is decoded once; every token, including nested settings formats, reads the same
    // parts.
    AppendDateTime(Out, Fmt, DecodeParts(Value), FormatSettings(), 0);
    return Out;
}

// "ddddd" expands ShortDateFormat: 25569 prints "1/1/1970" with the default settings.
QString DateToStr(TDateTime Value) { return FormatDateTime(QStringLiteral("ddddd"), Value); }

QString TimeToStr(TDateTime Value) { return FormatDateTime(QStringLiteral("tt"), Value); }

// "c" adds the long time only when the value is not exactly midnight.
QString DateTimeToStr(TDateTime Value) { return FormatDateTime(QStringLiteral("c"), Value); }

// ===========================================================================
// Parsing

namespace {

int DigitValue(QChar C, int Base) {
    const char16_t U = C.unicode();
    // 99 exceeds every base used, so characters that are not digits map to -1.
    int V = 99;
    if (U >= '0' && U <= '9')
        V = U - '0';
    else if (U >= 'a' && U <= 'f')
        V = U - 'a' + 10;
    else if (U >= 'A' && U <= 'F')
        V = U - 'A' + 10;
    return V < Base ? V : -1;
}

// Integer text of Bits (32 or 64) bits: decimal within the signed range, or
// hexadecimal after "$"/"0x" within the unsigned range (read as the bit
// pattern).
bool ParseInteger(QStringView S, int Bits, qint64& Value) {
    // Blanks around the number are ignored.
    S = S.trimmed();
    const qsizetype N = S.size();
    qsizetype I = 0;
    bool Negative = false;
    if (I < N && (S[I] == QLatin1Char('+') || S[I] == QLatin1Char('-'))) {
        Negative = S[I] == QLatin1Char('-');
        ++I;
    }
    bool Hex = false;
    if (I < N && S[I] == QLatin1Char('$')) {
        Hex = true;
        ++I;
    } else if (I + 1 < N && S[I] == QLatin1Char('0') && (S[I + 1] == QLatin1Char('x') || S[I + 1] == QLatin1Char('X'))) {
        Hex = true;
        I += 2;
    }
    if (I >= N)
        return false;
    // Hex text may use the whole unsigned range; decimal text must stay within the signed range.
    const quint64 HexLimit = Bits == 32 ? 0xFFFFFFFFull : ~0ull;
    // A negative decimal may reach one past the positive limit: "-2147483648" parses for 32 bits,
    // but "2147483648" does not.
    const quint64 DecLimit = Bits == 32 ? (Negative ? 2147483648ull : 2147483647ull)
                                        : (Negative ? 9223372036854775808ull : 9223372036854775807ull);
    quint64 U = 0;
    for (; I < N; ++I) {
        const int D = DigitValue(S[I], Hex ? 16 : 10);
        if (D < 0)
            return false;
        if (Hex) {
            // Checked before the shift, so no set bit is pushed out of the limit.
            if (U > (HexLimit >> 4))
                return false;
            U = (U << 4) | static_cast<quint64>(D);
        } else {
            // Rearranged form of U * 10 + D <= DecLimit, so the test itself never overflows.
            if (U > (DecLimit - static_cast<quint64>(D)) / 10)
                return false;
            U = U * 10 + static_cast<quint64>(D);
        }
    }
    const quint64 R = Negative ? 0 - U : U;
    // For 32 bits the result is truncated and sign-extended, so "$FFFFFFFF" reads as -1.
    Value = Bits == 32 ? static_cast<qint64>(static_cast<qint32>(static_cast<quint32>(R))) : static_cast<qint64>(R);
    return true;
}

// Reads "[sign]digits[Sep digits][E[sign]digits]" (at least one mantissa
// digit, blanks around ignored) exactly into D.
bool ParseDecimalText(QStringView S, QChar Sep, TDecimal& D) {
    S = S.trimmed();
    const qsizetype N = S.size();
    qsizetype I = 0;
    D = TDecimal{};
    if (I < N && (S[I] == QLatin1Char('+') || S[I] == QLatin1Char('-'))) {
        D.Negative = S[I] == QLatin1Char('-');
        ++I;
    }
    std::string Raw;
    // The number of digits before the separator; only the first separator counts.
    qint64 PointPos = -1;
    for (; I < N; ++I) {
        const QChar C = S[I];
        if (IsAsciiDigit(C))
            Raw += static_cast<char>(C.unicode());
        else if (C == Sep && PointPos < 0)
            PointPos = static_cast<qint64>(Raw.size());
        else
            break;
    }
    if (Raw.empty())
        return false;
    if (PointPos < 0)
        PointPos = static_cast<qint64>(Raw.size());
    qint64 Exp10 = 0;
    if (I < N && (S[I] == QLatin1Char('E') || S[I] == QLatin1Char('e'))) {
        ++I;
        bool ExpNegative = false;
        if (I < N && (S[I] == QLatin1Char('+') || S[I] == QLatin1Char('-'))) {
            ExpNegative = S[I] == QLatin1Char('-');
            ++I;
        }
        if (I >= N || !IsAsciiDigit(S[I]))
            return false;
        for (; I < N && IsAsciiDigit(S[I]); ++I)
            Exp10 = std::min<qint64>(Exp10 * 10 + (S[I].unicode() - '0'), 1000000000);
        if (ExpNegative)
            Exp10 = -Exp10;
    }
    if (I != N)
        return false;
    // Leading zeros move the point. "0.0125" gives Raw "00125" with PointPos 1 and Lead 2, so
    // Digits "125" and Exponent -1.
    const size_t Lead = std::min(Raw.find_first_not_of('0'), Raw.size());
    Raw.erase(0, Lead);
    D.Digits = std::move(Raw);
    StripTrailingZeros(D);
    // Zero keeps Exponent 0, and "-0" keeps its sign.
    if (!D.IsZero())
        D.Exponent = static_cast<int>(std::clamp<qint64>(PointPos - static_cast<qint64>(Lead) + Exp10,
                                                         -2000000000, 2000000000));
    return true;
}

bool DecimalToFloat(const TDecimal& D, long double& Value) {
    if (D.IsZero()) {
        Value = D.Negative ? -0.0L : 0.0L;
        return true;
    }
    // Exponents this far out are settled without conversion: large ones fail, tiny ones become a
    // signed zero.
    if (D.Exponent > 5000 || D.Exponent < -5000) {  // far outside the range either way
        if (D.Exponent > 0)
            return false;
        Value = D.Negative ? -0.0L : 0.0L;
        return true;
    }
    // The digits are rebuilt as "0.<digits>e<exponent>" so std::from_chars makes the binary value
    // from the exact decimal text.
    std::string Text = D.Negative ? "-0." : "0.";
    Text += D.Digits;
    Text += 'e';
    char Buf[16];
    auto R = std::to_chars(Buf, Buf + sizeof Buf, D.Exponent);
    Text.append(Buf, R.ptr);
    long double V = 0;
    const auto Res = std::from_chars(Text.data(), Text.data() + Text.size(), V);
    // A result too large for the range fails; one too small becomes a signed zero.
    if (Res.ec == std::errc::result_out_of_range) {
        if (D.Exponent > 0)
            return false;
        V = D.Negative ? -0.0L : 0.0L;  // underflow
    } else if (Res.ec != std::errc() || !std::isfinite(V)) {
        return false;
    }
    Value = V;
    return true;
}

// The amount times 10^4, rounded half to even; false outside the range.
bool DecimalToCurrency(const TDecimal& D, Currency& Value) {
    if (D.IsZero()) {
        Value = Currency{};
        return true;
    }
    // 12.34567 has Exponent 2, so six digits "123456" form the scaled integer; the next digit '7'
    // rounds it to 123457, which is 12.3457.
    const qint64 Keep = static_cast<qint64>(D.Exponent) + 4;  // digits of the scaled integer
    // More than 19 digits of the scaled integer always exceed qint64.
    if (Keep > 19)
        return false;
    quint64 U = 0;
    for (qint64 I = 0; I < Keep; ++I)
        U = U * 10 + static_cast<quint64>(D.DigitAt(I) - '0');
    // Half goes to even: 0.00015 gives U = 1 and a lone '5', so it rounds to 2; 0.00005 gives U =
    // 0, which stays 0. A negative Keep means a value below 0.00001, which stays 0.
    if (Keep >= 0) {
        const char Next = D.DigitAt(Keep);
        const bool MoreAfter = static_cast<qint64>(D.Digits.size()) > Keep + 1;
        if (Next > '5' || (Next == '5' && (MoreAfter || (U & 1))))
            ++U;
    }
    // A negative amount may reach one past the positive limit.
    if (U > (D.Negative ? 9223372036854775808ull : 9223372036854775807ull))
        return false;
    Value = Currency{static_cast<qint64>(D.Negative ? 0 - U : U)};
    return true;
}

QString Quoted(const QString& S) { return QLatin1Char('\'') + S + QLatin1Char('\''); }

// A cursor over a date or time text.
struct TScanner {
    QStringView S;
    qsizetype I = 0;

    // Every read below skips blanks first except TakeWord, which ScanTime prepares with its own
    // SkipBlanks.
    void SkipBlanks() {
        while (I < S.size() && S[I].isSpace())
            ++I;
    }
    bool AtEnd() const { return I >= S.size(); }
    bool Take(QChar C) {
        SkipBlanks();
        if (I < S.size() && S[I] == C) {
            ++I;
            return true;
        }
        return false;
    }
    // One to nine decimal digits.
    bool Number(int& Value, int& Digits) {
        SkipBlanks();
        Value = 0;
        Digits = 0;
        while (I < S.size() && IsAsciiDigit(S[I]) && Digits < 9) {
            Value = Value * 10 + (S[I].unicode() - '0');
            ++Digits;
            ++I;
        }
        return Digits > 0 && (I >= S.size() || !IsAsciiDigit(S[I]));
    }
    // Case-insensitive Word at the cursor; taken when it matches.
    bool TakeWord(const QString& Word) {
        // An empty word never matches, so an empty AM or PM setting falls through to the fixed
        // words.
        if (Word.isEmpty() || I + Word.size() > S.size())
            return false;
        if (S.mid(I, Word.size()).compare(Word, Qt::CaseInsensitive) != 0)
            return false;
        I += Word.size();
        return true;
    }
};

enum class TDateOrder { MDY, DMY, YMD };

// The first of Y, M or D outside quotes decides the order: "dd.mm.yyyy" gives DMY. A format with
// none of them gives MDY.
TDateOrder DateOrder(const QString& ShortDateFormat) {
    for (qsizetype I = 0; I < ShortDateFormat.size(); ++I) {
        const QChar C = ShortDateFormat[I];
        if (C == QLatin1Char('"') || C == QLatin1Char('\'')) {
            I = SkipQuoted(ShortDateFormat, I, ShortDateFormat.size()) - 1;
            continue;
        }
        switch (AsciiUpper(C)) {
        case 'Y': return TDateOrder::YMD;
        case 'M': return TDateOrder::MDY;
        case 'D': return TDateOrder::DMY;
        default: break;
        }
    }
    return TDateOrder::MDY;
}

bool ScanDate(TScanner& Sc, const TFormatSettings& FS, TDateTime& Value) {
    int N[3] = {0, 0, 0}, Digits[3] = {0, 0, 0};
    if (!Sc.Number(N[0], Digits[0]) || !Sc.Take(FS.DateSeparator) || !Sc.Number(N[1], Digits[1]))
        return false;
    int Count = 2;
    // If no third part follows, the cursor goes back, so text after a two-part date can still be
    // read as a time.
    const qsizetype Mark = Sc.I;
    if (Sc.Take(FS.DateSeparator) && Sc.Number(N[2], Digits[2]))
        Count = 3;
    else
        Sc.I = Mark;
    const TDateOrder Order = DateOrder(FS.ShortDateFormat);
    const int CurrentYear = QDate::currentDate().year();
    // A two-part date takes the current year and keeps YearDigits 4, so no century is added.
    int Y = CurrentYear, M = 0, D = 0, YearDigits = 4;
    if (Count == 3) {
        switch (Order) {
        case TDateOrder::MDY: M = N[0]; D = N[1]; Y = N[2]; YearDigits = Digits[2]; break;
        case TDateOrder::DMY: D = N[0]; M = N[1]; Y = N[2]; YearDigits = Digits[2]; break;
        case TDateOrder::YMD: Y = N[0]; M = N[1]; D = N[2]; YearDigits = Digits[0]; break;
        }
    } else if (Order == TDateOrder::DMY) {
        D = N[0];
        M = N[1];
    } else {
        M = N[0];
        D = N[1];
    }
    // One- or two-digit years are widened. With a current year of 2050 and window 30, Pivot is
    // 2020: "15" becomes 2015, which is below the pivot, so 2115; "25" becomes 2025.
    if (YearDigits <= 2) {
        const int Window = FS.TwoDigitYearCenturyWindow;
        if (Window > 0) {
            const int Pivot = CurrentYear - Window;  // the year lands in Pivot .. Pivot + 99
            Y += Pivot - Pivot % 100;
            if (Y < Pivot)
                Y += 100;
        } else {
            // Without a window, "99" lands in the current century, such as 2099 in a 2000s year.
            Y += CurrentYear / 100 * 100;
        }
    }
    return TryEncodeDate(Y, M, D, Value);
}

bool ScanTime(TScanner& Sc, const TFormatSettings& FS, TDateTime& Value) {
    int H = 0, M = 0, S = 0, MS = 0, Digits = 0;
    if (!Sc.Number(H, Digits))
        return false;
    // An hour alone is accepted only with an AM or PM marker: "3 PM" is 15:00.
    bool HaveMinutes = false;
    if (Sc.Take(FS.TimeSeparator)) {
        if (!Sc.Number(M, Digits))
            return false;
        HaveMinutes = true;
        if (Sc.Take(FS.TimeSeparator)) {
            if (!Sc.Number(S, Digits))
                return false;
            // The millisecond part may follow either the settings' decimal separator or a point.
            if (Sc.Take(FS.DecimalSeparator) || Sc.Take(QLatin1Char('.'))) {
                if (!Sc.Number(MS, Digits))
                    return false;
            }
        }
    }
    Sc.SkipBlanks();
    int Marker = 0;  // 1 AM, 2 PM
    // The settings strings are tried before the fixed words, and each longer word before its
    // one-letter form.
    if (Sc.TakeWord(FS.TimeAMString) || Sc.TakeWord(QStringLiteral("AM")) || Sc.TakeWord(QStringLiteral("A")))
        Marker = 1;
    else if (Sc.TakeWord(FS.TimePMString) || Sc.TakeWord(QStringLiteral("PM")) || Sc.TakeWord(QStringLiteral("P")))
        Marker = 2;
    if (!HaveMinutes && Marker == 0)
        return false;
    if (Marker != 0) {
        // With a marker the hour must be 0..12; 12 AM is hour 0 and 12 PM is hour 12.
        if (H > 12)
            return false;
        if (H == 12)
            H = 0;
        if (Marker == 2)
            H += 12;
    }
    return TryEncodeTime(H, M, S, MS, Value);
}

bool AtEndAfterBlanks(TScanner& Sc) {
    Sc.SkipBlanks();
    return Sc.AtEnd();
}

}  // namespace

bool TryStrToInt(const QString& S, qint32& Value) {
    qint64 V = 0;
    // Thirty-two-bit rules: decimal within qint32, or hex up to eight F digits read as a bit
    // pattern.
    if (!ParseInteger(S, 32, V))
        return false;
    Value = static_cast<qint32>(V);
    return true;
}

qint32 StrToInt(const QString& S) {
    qint32 V = 0;
    if (!TryStrToInt(S, V))
        throw EConvertError(Quoted(S) + QStringLiteral(" is not a valid integer value"));
    return V;
}

qint32 StrToIntDef(const QString& S, qint32 Default) {
    qint32 V = 0;
    return TryStrToInt(S, V) ? V : Default;
}

bool TryStrToInt64(const QString& S, qint64& Value) { return ParseInteger(S, 64, Value); }

qint64 StrToInt64(const QString& S) {
    qint64 V = 0;
    if (!TryStrToInt64(S, V))
        throw EConvertError(Quoted(S) + QStringLiteral(" is not a valid integer value"));
    return V;
}

qint64 StrToInt64Def(const QString& S, qint64 Default) {
    qint64 V = 0;
    return TryStrToInt64(S, V) ? V : Default;
}

bool TryStrToFloat(const QString& S, long double& Value) {
    TDecimal D;
    // Only the settings' decimal separator is accepted; exponents and surrounding blanks are
    // allowed.
    return ParseDecimalText(S, FormatSettings().DecimalSeparator, D) && DecimalToFloat(D, Value);
}

long double StrToFloat(const QString& S) {
    long double V = 0;
    if (!TryStrToFloat(S, V))
        throw EConvertError(Quoted(S) + QStringLiteral(" is not a valid floating point value"));
    return V;
}

long double StrToFloatDef(const QString& S, long double Default) {
    long double V = 0;
    return TryStrToFloat(S, V) ? V : Default;
}

bool TryStrToCurr(const QString& S, Currency& Value) {
    TDecimal D;
    // The amount is rounded to four decimals, half to even, and rejected when it falls outside the
    // qint64 range.
    return ParseDecimalText(S, FormatSettings().DecimalSeparator, D) && DecimalToCurrency(D, Value);
}

Currency StrToCurr(const QString& S) {
    Currency V;
    if (!TryStrToCurr(S, V))
        throw EConvertError(Quoted(S) + QStringLiteral(" is not a valid floating point value"));
    return V;
}

bool TryStrToDateTime(const QString& S, TDateTime& Value) {
    const TFormatSettings& FS = FormatSettings();
    TScanner Sc{S};
    TDateTime D = 0, T = 0;
    // When a date parses, the rest must be blank or a complete time; a bad time fails without a
    // second try as a time alone.
    if (ScanDate(Sc, FS, D)) {
        if (!AtEndAfterBlanks(Sc) && !(ScanTime(Sc, FS, T) && AtEndAfterBlanks(Sc)))
            return false;
        Value = ComposeDateTime(D, T);
        return true;
    }
    // No date was found: the text is scanned again from the start as a time alone.
    Sc.I = 0;
    if (ScanTime(Sc, FS, T) && AtEndAfterBlanks(Sc)) {
        Value = T;
        return true;
    }
    return false;
}

TDateTime StrToDateTime(const QString& S) {
    TDateTime V = 0;
    if (!TryStrToDateTime(S, V))
        throw EConvertError(Quoted(S) + QStringLiteral(" is not a valid date and time"));
    return V;
}

bool TryStrToDate(const QString& S, TDateTime& Value) {
    TScanner Sc{S};
    TDateTime D = 0;
    // Trailing text other than blanks makes the date invalid.
    if (!ScanDate(Sc, FormatSettings(), D) || !AtEndAfterBlanks(Sc))
        return false;
    Value = D;
    return true;
}

TDateTime StrToDate(const QString& S) {
    TDateTime V = 0;
    if (!TryStrToDate(S, V))
        throw EConvertError(Quoted(S) + QStringLiteral(" is not a valid date"));
    return V;
}

bool TryStrToTime(const QString& S, TDateTime& Value) {
    TScanner Sc{S};
    TDateTime T = 0;
    // The time must fill the text apart from blanks.
    if (!ScanTime(Sc, FormatSettings(), T) || !AtEndAfterBlanks(Sc))
        return false;
    Value = T;
    return true;
}

TDateTime StrToTime(const QString& S) {
    TDateTime V = 0;
    if (!TryStrToTime(S, V))
        throw EConvertError(Quoted(S) + QStringLiteral(" is not a valid time"));
    return V;
}

// ===========================================================================
// Case

QString AnsiUpperCase(const QString& S) { return S.toUpper(); }

// Case mapping is Unicode-wide and does not depend on the settings.
QString AnsiLowerCase(const QString& S) { return S.toLower(); }

// --- time stamps -------------------------------------------------------------

namespace {
constexpr qint64 MSecsPerDay = 86400000;
}  // namespace

TTimeStamp DateTimeToTimeStamp(TDateTime Value) {
    // The whole value becomes milliseconds, rounded. The day count is offset by DateDelta and the
    // time of day is the absolute remainder.
    const qint64 M = std::llround(double(Value) * double(MSecsPerDay));
    TTimeStamp T;
    T.Date = qint32(DateDelta + M / MSecsPerDay);
    T.Time = qint32(std::llabs(M % MSecsPerDay));
    return T;
}

TDateTime TimeStampToDateTime(const TTimeStamp& Value) {
    const double D = double(Value.Date) - DateDelta;
    const double T = double(Value.Time) / double(MSecsPerDay);
    // Negative day counts subtract the time, the same sign rule as ComposeDateTime.
    return D < 0 ? D - T : D + T;
}

double TimeStampToMSecs(const TTimeStamp& Value) {
    // Total milliseconds from the Date and Time fields as stored, with no DateDelta offset.
    return double(Value.Date) * double(MSecsPerDay) + double(Value.Time);
}

TTimeStamp MSecsToTimeStamp(double MSecs) {
    const qint64 M = std::llround(MSecs);
    TTimeStamp T;
    // Whole days by C++ truncating division; the remainder is the millisecond of the day.
    T.Date = qint32(M / MSecsPerDay);
    T.Time = qint32(M % MSecsPerDay);
    return T;
}
