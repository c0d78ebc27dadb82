// Tests of the text formatting routines: Format, the float and currency
// texts, FormatFloat/FormatCurr and FormatDateTime, under the default
// settings and under the settings the kernel installs at start-up.
#include "Exceptions.h"
#include "SysUtils.h"
#include "Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

// Shows QString values in failure messages.
void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace {

// Every test starts from the default settings and leaves them as found.
class FormatTest : public ::testing::Test {
protected:
    // Checks the text formatting routines against fixed tables of inputs and expected texts:
    // Format and its specifiers, FloatToStr and FloatToStrF, the currency texts, FormatFloat and
    // FormatCurr section formats, the integer texts and the FormatDateTime tokens. Each
    // table-driven test loops over a case array and tags failures with SCOPED_TRACE, so the
    // failing format or expected text is named. FormatSettings() is global state shared by all
    // these routines. SetUp and TearDown reset it so that one test's changes never leak into the
    // next. Tests that need other separators or currency layouts change it only after SetUp has
    // run.
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override { ResetFormatSettings(); }

    // The settings the kernel installs at start-up.
    static void UseDutchSettings() {
        // Edits the global settings object in place, and TearDown's reset undoes it. By the tables
        // in CurrencyFormatsFollowTheSettings, CurrencyFormat 2 is the "$ 1.50" layout and
        // NegCurrFormat 9 is "-$ 1.50". So 1234.5 becomes "fl. 1.234,500" and -1234.5 becomes
        // "-fl. 1.234,500".
        TFormatSettings& FS = FormatSettings();
        FS.ThousandSeparator = QLatin1Char('.');
        FS.DecimalSeparator = QLatin1Char(',');
        FS.CurrencyString = QStringLiteral("fl.");
        FS.CurrencyFormat = 2;
        FS.NegCurrFormat = 9;
        // Three currency decimals is why %m and ffCurrency show ",500" under these settings, where
        // the defaults give two decimals.
        FS.CurrencyDecimals = 3;
    }
};

// Declared as long double so they go through the same overloads as ordinary values. The tests
// expect them spelled "NAN", "INF" and "-INF" whatever the format, precision or separators.
const long double NaN = std::numeric_limits<long double>::quiet_NaN();
const long double Inf = std::numeric_limits<long double>::infinity();

// Args holds TVarRec values built from braced literals, so each literal becomes the argument kind
// Format checks against its specifier. In the refusal table Expected is nullptr, because only the
// exception is checked there.
struct FormatCase {
    const char* Fmt;
    std::vector<TVarRec> Args;
    const char* Expected;
};

// Width and precision compose: for "%6.3d|" with -7, precision 3 pads the digits to "007", the
// sign makes "-007", and width 6 right-aligns that to "  -007". For %u and %x the argument's own
// width decides the result: a 32-bit -1 gives 4294967295 or FFFFFFFF, while a qint64 -1 gives the
// 64-bit values.
TEST_F(FormatTest, FormatsEachSpecifier) {
    const Variant IntVariant(42);
    const Variant TextVariant("text");
    const Variant DoubleVariant(1.5);
    // Index rules shown below: after an explicit index such as "%1:", the next unindexed specifier
    // takes the following argument, so "%1:s %s" over a, b, c gives "b c". "*" consumes one
    // argument as width or precision, and a negative width such as -4 left-aligns as "-" would.
    const FormatCase Cases[] = {
        {"%s: %s", {"A", "b"}, "A: b"},
        {"%d", {42}, "42"},
        {"%d", {-42}, "-42"},
        {"%d", {static_cast<qint64>(INT64_MIN)}, "-9223372036854775808"},
        {"%5d|%-5d|", {1, 2}, "    1|2    |"},
        {"%.3d", {7}, "007"},
        {"%.3d", {-7}, "-007"},
        {"%6.3d|", {-7}, "  -007|"},
        {"%u", {-1}, "4294967295"},
        {"%u", {static_cast<qint64>(-1)}, "18446744073709551615"},
        {"%x", {255}, "FF"},
        {"%X", {255}, "FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%x", {static_cast<qint64>(-1)}, "FFFFFFFFFFFFFFFF"},
        {"%.4x", {26}, "001A"},
        {"%D", {5}, "5"},
        // Floats: the decimal expansion of the binary value, half away from zero.
        {"%.0f", {1.5}, "2"},
        {"%.0f", {2.5}, "3"},
        {"%.0f", {-2.5}, "-3"},
        {"%.2f", {2.125}, "2.13"},
        {"%.2f", {2.675}, "2.67"},  // the double is 2.67499999999999982...
        {"%.2f", {2.345}, "2.35"},  // the double is 2.34500000000000019...
        {"%f", {1234.5}, "1234.50"},
        {"%.1f", {-0.04}, "0.0"},  // rounds to zero: no sign
        {"%8.1f|", {3.25}, "     3.3|"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%.0n", {-999.5}, "-1,000"},
        {"%e", {1000.0}, "1.00000000000000E+003"},
        {"%.3e", {-0.000123456}, "-1.23E-004"},
        {"%e", {0.0}, "0.00000000000000E+000"},
        {"%g", {0.1}, "0.1"},
        {"%g", {1e20}, "1E20"},
        {"%.3g", {1234.5}, "1.23E3"},
        {"%m", {1234.5}, "$1,234.50"},
        {"%m", {-1234.5}, "($1,234.50)"},
        {"%.0m", {2.5}, "$3"},
        {"%f", {NaN}, "NAN"},
        {"%e", {-Inf}, "-INF"},
        // Currency arguments are formatted from their exact value.
        {"%.2f", {Currency::FromScaled(10050)}, "1.01"},
        {"%.2f", {1.005}, "1.00"},  // the double is 1.00499999999999989...
        {"%m", {Currency::FromScaled(12355)}, "$1.24"},
        {"%g", {Currency::FromScaled(-5)}, "-0.0005"},
        // Strings and characters.
        {"%5s|%-5s|", {"ab", "cd"}, "   ab|cd   |"},
        {"%.2s", {"abcdef"}, "ab"},
        {"%s", {QStringLiteral("Qt")}, "Qt"},
        {"%s", {TVarRec::ShortString(QStringLiteral("short"))}, "short"},
        {"%s%s", {'c', QChar(u'\u00e9')}, "c\u00e9"},
        {"%s", {IntVariant}, "42"},
        {"%s", {TextVariant}, "text"},
        {"%s", {DoubleVariant}, "1.5"},
        // Pointers: at least 8 upper-case hex digits.
        {"%p", {nullptr}, "00000000"},
        {"%p", {reinterpret_cast<const void*>(0xab12)}, "0000AB12"},
        // Index, "*" and percent signs.
        {"%1:s %0:s", {"a", "b"}, "b a"},
        {"%1:s %s", {"a", "b", "c"}, "b c"},
        {"%0:s%0:s", {"x"}, "xx"},
        {"%*d", {5, 42}, "   42"},
        {"%-*d|", {4, 7}, "7   |"},
        {"%*d|", {-4, 7}, "7   |"},
        {"%.*f", {1, 2.25}, "2.3"},
        {"%*.*f", {6, 1, 2.25}, "   2.3"},
        {"%%", {}, "%"},
        {"100%% of %d", {3}, "100% of 3"},
        {"no specifiers", {}, "no specifiers"},
        {"", {}, ""},
        // Arguments left over are ignored.
        {"%s", {"a", "extra"}, "a"},
    };
    for (const FormatCase& C : Cases) {
        SCOPED_TRACE(C.Fmt);
        // Both texts are read as UTF-8 because one case writes é as UTF-8 in a narrow literal;
        // read as Latin-1 it would become two characters.
        EXPECT_EQ(Format(QString::fromUtf8(C.Fmt), C.Args), QString::fromUtf8(C.Expected));
    }
}

// Every case must throw EConvertError rather than produce partial text. This includes a type
// mismatch such as a Boolean, an integer for %f or %s, and a variant that is null or an array. It
// also includes a dangling "%", a "." with no digits after it, an index past the last argument,
// and a width too large for an int.
TEST_F(FormatTest, RefusesBadFormatsAndArguments) {
    const Variant NullVariant = Variant::Null();
    const Variant ArrayVariant = Variant::ArrayOf({1, 2});
    const FormatCase Cases[] = {
        {"%s %s %s", {"a", "b"}, nullptr},  // too few arguments
        {"%d", {}, nullptr},
        {"%d", {"x"}, nullptr},  // a string for %d
        {"%d", {1.5}, nullptr},
        {"%d", {Currency::FromInt(1)}, nullptr},
        {"%s", {true}, nullptr},  // Booleans fit no specifier
        {"%d", {false}, nullptr},
        {"%f", {1}, nullptr},  // an integer for %f
        {"%s", {1}, nullptr},  // an integer for %s
        {"%x", {2.0}, nullptr},
        {"%p", {5}, nullptr},
        {"%s", {NullVariant}, nullptr},  // a variant that cannot become text
        {"%s", {ArrayVariant}, nullptr},
        {"%q", {1}, nullptr},  // unknown type letter
        {"%", {1}, nullptr},   // malformed
        {"abc%", {}, nullptr},
        {"%5", {1}, nullptr},
        {"%.f", {1.0}, nullptr},
        {"%-", {1}, nullptr},
        {"%2:s", {"a", "b"}, nullptr},  // index past the arguments
        {"%*d", {"x", 5}, nullptr},     // "*" needs an integer
        {"%99999999999d", {1}, nullptr},
    };
    for (const FormatCase& C : Cases) {
        SCOPED_TRACE(C.Fmt);
        EXPECT_THROW(Format(QString::fromUtf8(C.Fmt), C.Args), EConvertError);
    }
    try {
        Format(QStringLiteral("%d items"), {"x"});
        FAIL() << "no exception";
    } catch (const EConvertError& E) {
        // The message quotes the whole format string as given, not just the offending specifier.
        EXPECT_EQ(E.Message(), QStringLiteral("Format '%d items' invalid or incompatible with argument"));
    }
}

// Format reads the settings at call time. After the switch, %f and %e use "," as the decimal
// point, and %n groups thousands with ".". The exponent part "E+000" is unchanged.
TEST_F(FormatTest, FormatUsesTheSettings) {
    UseDutchSettings();
    EXPECT_EQ(Format(QStringLiteral("%.2f"), {1234.5}), QStringLiteral("1234,50"));
    EXPECT_EQ(Format(QStringLiteral("%n"), {1234567.5}), QStringLiteral("1.234.567,50"));
    EXPECT_EQ(Format(QStringLiteral("%m"), {1234.5}), QStringLiteral("fl. 1.234,500"));
    EXPECT_EQ(Format(QStringLiteral("%m"), {-1234.5}), QStringLiteral("-fl. 1.234,500"));
    EXPECT_EQ(Format(QStringLiteral("%e"), {1.5}), QStringLiteral("1,50000000000000E+000"));
}

struct FloatCase {
    long double Value;
    const char* Expected;
};

// Text is produced with at most 15 significant digits, switching to exponent form when plain text
// would need more. For example, 1e14 has 15 digits and stays plain; 1e15 needs 16 and becomes
// "1E15". 999999999999999.5 rounds at 15 digits up to 1e15 and gives the same text. Small values
// stay plain down to 0.0001, while 0.00001 gives "1E-5". 0.1 + 0.2 prints "0.3" because 15 digits
// hide the binary error.
TEST_F(FormatTest, FloatToStrGivesTheShortestText) {
    const FloatCase Cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {100, "100"},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {1.0L / 3, "0.333333333333333"},
        {123.456, "123.456"},
        {1e14, "100000000000000"},
        {1e15, "1E15"},
        {999999999999999.5, "1E15"},  // rounds up into the next decade
        {123456789012345678.0, "1.23456789012346E17"},
        {-2.5e20, "-2.5E20"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00001, "1E-5"},
        {1.5e-7, "1.5E-7"},
        {1e-300, "1E-300"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {std::numeric_limits<long double>::max(), "1.18973149535723E4932"},
        {std::numeric_limits<long double>::denorm_min(), "3.64519953188247E-4951"},
        {NaN, "NAN"},
        {Inf, "INF"},
        {-Inf, "-INF"},
    };
    for (const FloatCase& C : Cases) {
        SCOPED_TRACE(C.Expected);
        EXPECT_EQ(FloatToStr(C.Value), QString::fromLatin1(C.Expected));
    }
    // The decimal separator is applied in exponent form as well as in plain form.
    UseDutchSettings();
    EXPECT_EQ(FloatToStr(1234.5), QStringLiteral("1234,5"));
    EXPECT_EQ(FloatToStr(1.5e-7), QStringLiteral("1,5E-7"));
}

struct FloatFormatCase {
    long double Value;
    TFloatFormat Fmt;
    int Precision;
    int Digits;
    const char* Expected;
};

// Precision limits the significant digits before Digits pads. 1234.5678 with precision 4 rounds to
// 1235 and is then padded to "1235.00". For ffExponent and ffGeneral, Digits is the minimum number
// of exponent digits: 1234.5 with Digits 2 gives "E+03". A value that rounds to zero, such as
// -0.001, loses its sign, and in ffCurrency it also loses the parentheses.
TEST_F(FormatTest, FloatToStrFFormats) {
    const FloatFormatCase Cases[] = {
        {1234.5, ffFixed, 15, 2, "1234.50"},
        {1234.5, ffNumber, 15, 2, "1,234.50"},
        {-1234567.125, ffNumber, 15, 2, "-1,234,567.13"},
        {123, ffNumber, 15, 0, "123"},
        {999.999, ffNumber, 15, 2, "1,000.00"},
        {1234.5678, ffFixed, 4, 2, "1235.00"},  // Precision limits the significant digits
        {12345, ffFixed, 4, 2, "1.235E4"},      // more integer digits than Precision
        {-0.001, ffFixed, 15, 2, "0.00"},
        {0.5, ffFixed, 15, 0, "1"},
        {0.004, ffFixed, 15, 2, "0.00"},
        {0.006, ffFixed, 15, 2, "0.01"},
        {1234.5, ffExponent, 4, 2, "1.235E+03"},
        {-0.000125, ffExponent, 2, 0, "-1.3E-4"},
        {0, ffExponent, 15, 3, "0.00000000000000E+000"},
        {5, ffExponent, 1, 1, "5E+0"},
        {1234.5, ffGeneral, 15, 0, "1234.5"},
        {1234.5, ffGeneral, 3, 0, "1.23E3"},
        {1e-7, ffGeneral, 15, 2, "1E-07"},
        {1234.5, ffCurrency, 15, 2, "$1,234.50"},
        {-1234.5, ffCurrency, 15, 2, "($1,234.50)"},
        {-0.001, ffCurrency, 15, 2, "$0.00"},
        {NaN, ffCurrency, 15, 2, "NAN"},
    };
    for (const FloatFormatCase& C : Cases) {
        SCOPED_TRACE(C.Expected);
        EXPECT_EQ(FloatToStrF(C.Value, C.Fmt, C.Precision, C.Digits), QString::fromLatin1(C.Expected));
    }
}

// CurrToStr uses only the decimal separator: it adds no currency string and no grouping, hence
// "1234,5".
TEST_F(FormatTest, CurrencyFormatsFollowTheSettings) {
    UseDutchSettings();
    EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 18, 3), QStringLiteral("fl. 1.234,500"));
    EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 18, 3), QStringLiteral("-fl. 1.234,500"));
    EXPECT_EQ(CurrToStrF(Currency::FromScaled(12345000), ffCurrency, 3), QStringLiteral("fl. 1.234,500"));
    EXPECT_EQ(CurrToStr(Currency::FromScaled(12345000)), QStringLiteral("1234,5"));

    // The reset is done mid-test so that each loop below differs from the defaults only in the one
    // field it sets.
    ResetFormatSettings();
    const char* const Positive[4] = {"$1.50", "1.50$", "$ 1.50", "1.50 $"};
    for (int F = 0; F < 4; ++F) {
        FormatSettings().CurrencyFormat = static_cast<quint8>(F);
        // Positive is indexed by CurrencyFormat 0 to 3 and Negative by NegCurrFormat 0 to 15. The
        // streamed F names the failing index.
        EXPECT_EQ(FloatToStrF(1.5, ffCurrency, 15, 2), QString::fromLatin1(Positive[F])) << F;
    }
    const char* const Negative[16] = {"($1.50)", "-$1.50",  "$-1.50",  "$1.50-",  "(1.50$)",  "-1.50$",
                                      "1.50-$",  "1.50$-",  "-1.50 $", "-$ 1.50", "1.50 $-",  "$ 1.50-",
                                      "$ -1.50", "1.50- $", "($ 1.50)", "(1.50 $)"};
    for (int F = 0; F < 16; ++F) {
        FormatSettings().NegCurrFormat = static_cast<quint8>(F);
        EXPECT_EQ(FloatToStrF(-1.5, ffCurrency, 15, 2), QString::fromLatin1(Negative[F])) << F;
    }
}

// FromScaled takes ten-thousandths: 12345000 is 1234.5 and -1 is -0.0001. MaxCurrency and
// MinCurrency print all their digits without floating rounding, and their magnitudes differ by one
// in the last place.
TEST_F(FormatTest, CurrencyTextsAreExact) {
    EXPECT_EQ(CurrToStr(Currency::FromScaled(12345000)), QStringLiteral("1234.5"));
    EXPECT_EQ(CurrToStr(Currency{}), QStringLiteral("0"));
    EXPECT_EQ(CurrToStr(Currency::FromScaled(-1)), QStringLiteral("-0.0001"));
    EXPECT_EQ(CurrToStr(MaxCurrency), QStringLiteral("922337203685477.5807"));
    EXPECT_EQ(CurrToStr(MinCurrency), QStringLiteral("-922337203685477.5808"));
    EXPECT_EQ(CurrToStrF(Currency::FromScaled(12345678), ffFixed, 2), QStringLiteral("1234.57"));
    EXPECT_EQ(CurrToStrF(Currency::FromScaled(12345678), ffCurrency, 2), QStringLiteral("$1,234.57"));
    EXPECT_EQ(CurrToStrF(MinCurrency, ffNumber, 4), QStringLiteral("-922,337,203,685,477.5808"));
}

struct FormatFloatCase {
    const char* Fmt;
    long double Value;
    const char* Expected;
};

// A format has up to three sections: positive, negative, and zero. The zero section is chosen when
// the value rounds to zero at the format's decimals, so 0.001 under "0.00" uses it. An empty
// negative section falls back to the first section with a minus sign. Quoted text is copied as is,
// and so are unquoted characters that are no placeholder, as in "0 kg". With "E-" the exponent
// sign appears only when it is negative. An empty format behaves like FloatToStr.
TEST_F(FormatTest, FormatFloatSections) {
    const FormatFloatCase Cases[] = {
        {"#,###,###,###,###,##0.00", 1234.5, "1,234.50"},
        {"#,##0.00", 0, "0.00"},
        {"#,##0.00", -1234567.891, "-1,234,567.89"},
        {"#,##0.00", 999.999, "1,000.00"},
        {"#,##0", 1234567, "1,234,567"},
        {"#,##0", 123, "123"},
        {"0.00;(0.00)", -5.5, "(5.50)"},
        {"0.00;(0.00)", 5.5, "5.50"},
        {"0.00;(0.00);'zero'", 0, "zero"},
        {"0.00;(0.00);'zero'", 0.001, "zero"},  // rounds to zero
        {"0.00;(0.00);zero", -0.001, "zero"},
        {"0.00;;'zero'", -1.5, "-1.50"},  // an empty negative section
        {"0.00;", -1.5, "-1.50"},
        {"0.00", -0.001, "0.00"},  // no sign when it rounds to zero
        {"#.##", 0.5, ".5"},
        {"#", 0, ""},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"000", 7, "007"},
        {"0.###", 1.5, "1.5"},
        {"0.000", 1.5, "1.500"},
        {"0.0##", 1.23456, "1.235"},
        {"0.0##", 1, "1.0"},
        {"0.##", 1, "1"},
        {".00", 12.5, "12.50"},
        {"0.00E+00", 1234.5, "1.23E+03"},
        {"0.00E-00", 1234.5, "1.23E03"},
        {"0.00e+0", 0.000123, "1.23e-4"},
        {"0.00E+00", -1234.5, "-1.23E+03"},
        {"00.0E+0", 12345, "12.3E+3"},
        {"0.0E+00", 0, "0.0E+00"},
        {"'$'#,##0.00", 1234.5, "$1,234.50"},
        {"'$'#,##0.00", -1234.5, "-$1,234.50"},
        {"\"x\"0", 5, "x5"},
        {"0 kg", 12.4, "12 kg"},
        {"000-000", 123456, "123-456"},
        {"0.00", 1e20, "100000000000000000000.00"},
        {"0.00", NaN, "NAN"},
        {"", 1.5, "1.5"},
        {"", 1e15, "1E15"},
    };
    // "#" prints a digit only when it is significant, so 0 under "#" is empty and 0.5 under "#.##"
    // is ".5". "0" always prints a digit, and the digits fill the placeholders around literal
    // text, as with "000-000".
    for (const FormatFloatCase& C : Cases) {
        SCOPED_TRACE(C.Fmt);
        EXPECT_EQ(FormatFloat(QString::fromLatin1(C.Fmt), C.Value), QString::fromLatin1(C.Expected));
    }
}

// In the format, "," always means grouping and "." the decimal point; the output uses the
// characters from the settings.
TEST_F(FormatTest, FormatFloatUsesTheSettings) {
    UseDutchSettings();
    EXPECT_EQ(FormatFloat(QStringLiteral("#,###,###,###,###,##0.00"), 1234.5), QStringLiteral("1.234,50"));
    EXPECT_EQ(FormatFloat(QStringLiteral("0.0##"), 0.25), QStringLiteral("0,25"));
    // A "." in the format is the decimal point whatever the separator.
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00 'EUR'"), -7), QStringLiteral("-7,00 EUR"));
}

// Currency values are exact. FromScaled(10050) is exactly 1.005, so "0.00" rounds it half away
// from zero to "1.01", while the double 1.005 gives "1.00" in Format. With "0", MinCurrency's
// fraction .5808 rounds the magnitude up to ...478.
TEST_F(FormatTest, FormatCurrIsExact) {
    EXPECT_EQ(FormatCurr(QStringLiteral("#,##0.0000"), Currency::FromScaled(12345678)), QStringLiteral("1,234.5678"));
    EXPECT_EQ(FormatCurr(QStringLiteral("0.00"), Currency::FromScaled(10050)), QStringLiteral("1.01"));
    EXPECT_EQ(FormatCurr(QStringLiteral("0"), MinCurrency), QStringLiteral("-922337203685478"));
    EXPECT_EQ(FormatCurr(QStringLiteral("0.00;(0.00)"), Currency::FromScaled(-15000)), QStringLiteral("(1.50)"));
    EXPECT_EQ(FormatCurr(QString(), Currency::FromScaled(15000)), QStringLiteral("1.5"));
}

TEST_F(FormatTest, IntegerTexts) {
    EXPECT_EQ(IntToStr(-42), QStringLiteral("-42"));
    EXPECT_EQ(IntToStr(INT64_MIN), QStringLiteral("-9223372036854775808"));
    // The second argument is a minimum digit count: 0xABCDEF with 2 still prints all six digits.
    // -1 prints sixteen F's, so the value is taken as 64 bits.
    EXPECT_EQ(IntToHex(255, 4), QStringLiteral("00FF"));
    EXPECT_EQ(IntToHex(0xABCDEF, 2), QStringLiteral("ABCDEF"));
    EXPECT_EQ(IntToHex(-1, 2), QStringLiteral("FFFFFFFFFFFFFFFF"));
}

struct DateCase {
    const char* Fmt;
    const char* Expected;
};

// The first checks fix the serial numbers: 36526 is 1 January 2000 and 0.5 is noon. m and mm mean
// minutes only when they follow an h or hh token, even with literal text in between; otherwise
// they mean the month. am/pm and a/p keep the letter case as written, while ampm prints "PM" here.
// ddddd, dddddd, c, t and tt expand through the short and long formats in the settings.
TEST_F(FormatTest, FormatDateTimeTokens) {
    EXPECT_EQ(FormatDateTime(QStringLiteral("d MMMM, yyyy"), 36526), QStringLiteral("1 January, 2000"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:mm:ss"), 0.5), QStringLiteral("12:00:00"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/MM/yy"), 36526), QStringLiteral("01/01/00"));

    // Tuesday 5 March 2024, 14:07:09.045
    const TDateTime V = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
    const DateCase Cases[] = {
        {"yyyy-mm-dd hh:nn:ss.zzz", "2024-03-05 14:07:09.045"},
        {"h:m:s", "14:7:9"},            // m right after h is minutes
        {"hh\"h\"mm", "14h07"},         // ... also across literal text
        {"mm/dd/yyyy", "03/05/2024"},   // otherwise the month
        {"hh dd mm", "14 05 03"},       // a token in between: the month
        {"HH:MM", "14:07"},             // case does not matter
        {"hh:mm am/pm", "02:07 pm"},
        {"h:mm AM/PM", "2:07 PM"},
        {"h:mm Am/Pm", "2:07 Pm"},
        {"h:mm a/p", "2:07 p"},
        {"h:mm ampm", "2:07 PM"},
        {"ddd dddd", "Tue Tuesday"},
        {"mmm mmmm", "Mar March"},
        {"ddddd", "3/5/2024"},
        {"dddddd", "Tuesday, March 5, 2024"},
        {"c", "3/5/2024 2:07:09 PM"},
        {"t", "2:07 PM"},
        {"tt", "2:07:09 PM"},
        {"y yy yyy yyyy", "24 24 2024 2024"},
        {"z zzz", "45 045"},
        {"'d' \"m\" d", "d m 5"},
        {"d-x-y", "5-x-24"},  // letters that are no token are copied
    };
    for (const DateCase& C : Cases) {
        SCOPED_TRACE(C.Fmt);
        EXPECT_EQ(FormatDateTime(QString::fromLatin1(C.Fmt), V), QString::fromLatin1(C.Expected));
    }
    // The 12-hour clock shows hour 0 and hour 12 both as 12; midnight is am and noon is pm.
    EXPECT_EQ(FormatDateTime(QStringLiteral("h:nn am/pm"), EncodeTime(0, 5, 0, 0)), QStringLiteral("12:05 am"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("h:nn am/pm"), EncodeTime(12, 0, 0, 0)), QStringLiteral("12:00 pm"));
    // For a negative value the integer part counts days back, and the fraction is taken as
    // positive. So -1.25 is day -1, 1899-12-29, and 0.25 of a day is 06:00.
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), -1.25), QStringLiteral("1899-12-29 06:00"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), 36526), QStringLiteral("1/1/2000"));  // midnight: no time
}

// DateTimeToStr leaves out the time when the fraction is zero. Below, "/" in a format prints
// DateSeparator and ":" prints TimeSeparator. So "dd/mm/yyyy hh:nn" at 36526.75, where 0.75 of a
// day is 18:00, gives "01-01-2000 18.00". LongMonthNames[0] is January's name.
TEST_F(FormatTest, DateTextsFollowTheSettings) {
    EXPECT_EQ(DateToStr(36526), QStringLiteral("1/1/2000"));
    EXPECT_EQ(TimeToStr(0.5), QStringLiteral("12:00:00 PM"));
    EXPECT_EQ(DateTimeToStr(36526), QStringLiteral("1/1/2000"));
    EXPECT_EQ(DateTimeToStr(36526.5), QStringLiteral("1/1/2000 12:00:00 PM"));

    TFormatSettings& FS = FormatSettings();
    FS.DateSeparator = QLatin1Char('-');
    FS.TimeSeparator = QLatin1Char('.');
    FS.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    FS.LongTimeFormat = QStringLiteral("hh:nn:ss");
    FS.LongMonthNames[0] = QStringLiteral("januari");
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), 36526.75), QStringLiteral("01-01-2000 18.00"));
    EXPECT_EQ(DateTimeToStr(36526.75), QStringLiteral("01-01-2000 18.00.00"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("d mmmm"), 36526), QStringLiteral("1 januari"));

    // A settings format that names itself ends instead of recursing.
    FS.ShortDateFormat = QStringLiteral("c");
    // Only the absence of an exception is checked; the text produced is not.
    EXPECT_NO_THROW(DateTimeToStr(36526.5));
}

}  // namespace
