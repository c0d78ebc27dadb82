// Tests of the converters: each kind to each type, the zero values of what
// cannot be converted (none raises), the range limits and the process's
// currency set-up.
#include "SysUtils.h"
#include "Variant.h"
#include "Z_Consts.h"
#include "Z_Utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

// Lets gtest show a failing QString value as quoted text in its messages.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace {

// Starts every test from the kernel's start-up settings and puts back what a
// test changed.
class Converters : public ::testing::Test {
protected:
    // Copies the process-wide settings before each test. TearDown assigns through
    // FormatSettings(), so it hands out the live settings by reference, and anything a test
    // changes there is undone afterwards.
    void SetUp() override { Saved = FormatSettings(); }
    void TearDown() override { FormatSettings() = Saved; }
    TFormatSettings Saved;
};

// These are the start-up values. Currency format 2 puts the symbol before the amount with a space,
// and negative format 9 adds a leading minus to that. With three currency decimals, 1234.5 becomes
// "1.234,500": the dot groups thousands and the comma marks the decimals.
TEST_F(Converters, StartUpSetsTheCurrencyLocals) {
    const TFormatSettings& FS = FormatSettings();
    EXPECT_EQ(FS.ThousandSeparator, QLatin1Char('.'));
    EXPECT_EQ(FS.DecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(FS.CurrencyString, "fl.");
    EXPECT_EQ(FS.CurrencyFormat, 2);
    EXPECT_EQ(FS.NegCurrFormat, 9);
    EXPECT_EQ(FS.CurrencyDecimals, 3);
    EXPECT_EQ(Format(QStringLiteral("%m"), {1234.5}), "fl. 1.234,500");
    EXPECT_EQ(Format(QStringLiteral("%m"), {-1234.5}), "-fl. 1.234,500");
}

TEST_F(Converters, SetCurrencyLocalsFrontWinsAndEmptyKeepsTheFormats) {
    TFormatSettings& FS = FormatSettings();
    // The flag set holds both a back and a front position for positive amounts; the front one
    // wins, giving format 2. No negative flag is given, so the negative format stays at its
    // start-up 9, while the separators and the symbol are replaced.
    SetCurrencyLocals(QLatin1Char(' '), QLatin1Char('.'), QStringLiteral("EUR"), {spPosBack, spPosFront});
    EXPECT_EQ(FS.CurrencyFormat, 2);
    EXPECT_EQ(FS.NegCurrFormat, 9);  // kept: neither negative flag
    EXPECT_EQ(FS.CurrencyString, "EUR");
    EXPECT_EQ(FS.ThousandSeparator, QLatin1Char(' '));
    EXPECT_EQ(FS.DecimalSeparator, QLatin1Char('.'));

    // A back position for both signs gives format 3 for positive amounts and 8 for negative ones.
    SetCurrencyLocals(QLatin1Char(','), QLatin1Char('.'), QStringLiteral("$"), {spPosBack, spNegBack});
    EXPECT_EQ(FS.CurrencyFormat, 3);
    EXPECT_EQ(FS.NegCurrFormat, 8);

    // Other values are written first so the next call can show two things: an empty flag set
    // leaves both formats as they were, and CurrencyDecimals is reset to 3.
    FS.CurrencyFormat = 1;
    FS.NegCurrFormat = 5;
    FS.CurrencyDecimals = 2;
    SetCurrencyLocals(QLatin1Char(','), QLatin1Char('.'), QStringLiteral("$"), {});
    EXPECT_EQ(FS.CurrencyFormat, 1);
    EXPECT_EQ(FS.NegCurrFormat, 5);
    EXPECT_EQ(FS.CurrencyDecimals, 3);  // whatever the arguments
}

TEST_F(Converters, CStrByKind) {
    // Floats are rounded to whole numbers half to even: 2.75 to 3, 2.5 to 2, 3.5 to 4 and -2.5 to
    // -2. Currency gets two decimals with the process's separators, booleans become words, and a
    // date loses its half day of time. Null, empty, error, arrays, NaN and out-of-range dates all
    // give empty text instead of raising.
    const struct {
        Variant V;
        QString Text;
    } Cases[] = {
        {Variant(2.75), "3"},
        {Variant(2.5), "2"},   // an exact half goes to the even neighbour
        {Variant(3.5), "4"},
        {Variant(-2.5), "-2"},
        {Variant(2.5f), "2"},
        {Variant(12), "12"},
        {Variant(static_cast<qint16>(-7)), "-7"},
        {Variant(static_cast<quint8>(200)), "200"},
        {Variant(Currency::FromDouble(1234.5)), "1.234,50"},
        {Variant(true), "Yes"},
        {Variant(false), "No"},
        {Variant("abc"), "abc"},
        {Variant::FromOleStr(QStringLiteral("ole")), "ole"},
        {Variant::FromDate(EncodeDate(2003, 1, 15) + 0.5), "15 January, 2003"},
        {Variant::Null(), ""},
        {Variant(), ""},
        {Variant::FromError(3), ""},
        {Variant::ArrayOf({1, 2}), ""},
        {Variant(std::nan("")), ""},
        // Wider than 32 bits: written in full rather than lost.
        {Variant(static_cast<qint64>(5000000000LL)), "5000000000"},
        {Variant(1e10), "10000000000"},
        {Variant(1e20), "100000000000000000000"},
        // Beyond any date: no text.
        {Variant::FromDate(1e12), ""},
    };
    // Each failure is printed with the value's kind code, which identifies the row.
    for (const auto& C : Cases)
        EXPECT_EQ(CStr(C.V), C.Text) << VarType(C.V);

    // The word for true and the currency format are globals outside the format settings the
    // fixture restores, so each is saved and put back by hand.
    const QString SavedTrue = CNVFMT_TRUETOSTR;
    CNVFMT_TRUETOSTR = QStringLiteral("Waar");
    EXPECT_EQ(CStr(Variant(true)), "Waar");
    CNVFMT_TRUETOSTR = SavedTrue;
    const QString SavedCurr = CNVFMT_CURRTOSTR;
    CNVFMT_CURRTOSTR = QStringLiteral("0.0");
    // With the one-decimal format, 2.25 is written as "2,3": the half rounds up here, and the
    // comma comes from the process settings.
    EXPECT_EQ(CStr(Variant(Currency::FromDouble(2.25))), "2,3");
    CNVFMT_CURRTOSTR = QStringLiteral("0.0\"");  // an unclosed quote
    // A malformed format must still not raise; only the absence of an exception is checked, not
    // the text produced.
    EXPECT_NO_THROW(CStr(Variant(Currency::FromDouble(2.25))));
    CNVFMT_CURRTOSTR = SavedCurr;
}

TEST_F(Converters, CBoolReadsTheWordListForStringsOnly) {
    // Plain strings are trimmed and matched against a word list without regard to case, so " Yes
    // ", "JA" and "1" are true but "2" is false. Numbers are true when not zero, -3.5 included.
    // Null, empty and arrays give false. OLE strings use the variant's own conversion instead:
    // "True" and "7" are true, and "yes" gives false.
    const struct {
        Variant V;
        bool Result;
    } Cases[] = {
        {Variant(" Yes "), true},
        {Variant("no"), false},
        {Variant("JA"), true},
        {Variant("of course"), true},
        {Variant("y"), true},
        {Variant("1"), true},
        {Variant("2"), false},  // not a word of the list
        {Variant(""), false},
        {Variant(1), true},
        {Variant(0), false},
        {Variant(-3.5), true},
        {Variant(true), true},
        {Variant::Null(), false},
        {Variant(), false},
        // The OLE string goes through the variant's own conversion.
        {Variant::FromOleStr(QStringLiteral("True")), true},
        {Variant::FromOleStr(QStringLiteral("yes")), false},
        {Variant::FromOleStr(QStringLiteral("7")), true},
        {Variant::ArrayOf({true}), false},
    };
    // A failure shows the value as text together with its kind code.
    for (const auto& C : Cases)
        EXPECT_EQ(CBool(C.V), C.Result) << VarToStr(C.V).toStdString() << " kind " << VarType(C.V);
}

TEST_F(Converters, IntegerConvertersKeepTheLowBits) {
    // Values outside the target type keep only their low bits: 300 - 256 = 44, 200 - 256 = -56,
    // 70000 - 65536 = 4464 and 40000 - 65536 = -25536. Read as 32 unsigned bits, -1 is 4294967295.
    EXPECT_EQ(CByte(Variant(300)), 44);
    EXPECT_EQ(CShortInt(Variant(200)), -56);
    EXPECT_EQ(CWord(Variant(70000)), 4464);
    EXPECT_EQ(CSmallInt(Variant(40000)), -25536);
    EXPECT_EQ(CLongWord(Variant(-1)), 4294967295u);
    // Rounding to an integer is half to even, so 2.5 and currency 2.5 give 2 and 3.5 gives 4. True
    // gives -1, and "1,5" is read as 1.5 through the comma separator and then rounded to 2.
    EXPECT_EQ(CInt(Variant(2.5)), 2);
    EXPECT_EQ(CInt(Variant(3.5)), 4);
    EXPECT_EQ(CInt(Variant(Currency::FromDouble(2.5))), 2);
    EXPECT_EQ(CInt(Variant(true)), -1);
    EXPECT_EQ(CInt(Variant("12")), 12);
    EXPECT_EQ(CInt(Variant("1,5")), 2);  // the process's decimal separator
    EXPECT_EQ(CLongInt(Variant("-8")), -8);
    // Not convertible: 0.
    for (const Variant& V : {Variant("abc"), Variant::Null(), Variant(1e10), Variant::FromError(1),
                             Variant::ArrayOf({1})}) {
        // 1e10 is not cut to its low bits but counts as not convertible, like non-numeric text,
        // null, error and arrays; each of these converters answers 0 for them.
        EXPECT_EQ(CInt(V), 0);
        EXPECT_EQ(CByte(V), 0);
        EXPECT_EQ(CLongWord(V), 0u);
    }
    EXPECT_EQ(CInt(Variant()), 0);
}

TEST_F(Converters, CInt64TruncatesFloatsAndReadsTexts) {
    // Unlike CInt, CInt64 truncates floats and currency toward zero, so 2.9 gives 2 and -2.9 gives
    // -2.
    EXPECT_EQ(CInt64(Variant(2.9)), 2);
    EXPECT_EQ(CInt64(Variant(-2.9)), -2);
    EXPECT_EQ(CInt64(Variant(2.9f)), 2);
    EXPECT_EQ(CInt64(Variant(Currency::FromDouble(-2.9))), -2);
    // Texts are read as integers that may exceed 32 bits, with a leading dollar sign for
    // hexadecimal ($FF is 255), but a decimal point is not accepted, so "2.5" gives 0.
    EXPECT_EQ(CInt64(Variant("$FF")), 255);
    EXPECT_EQ(CInt64(Variant::FromOleStr(QStringLiteral("-9000000000"))), -9000000000LL);
    EXPECT_EQ(CInt64(Variant("2.5")), 0);  // texts are read as integers only
    EXPECT_EQ(CInt64(Variant(true)), -1);
    EXPECT_EQ(CInt64(Variant(static_cast<qint16>(7))), 7);
    // A date is not truncated like a float: it goes through CInt's rounding, so 2.5 rounds half to
    // even to 2.
    EXPECT_EQ(CInt64(Variant::FromDate(2.5)), 2);  // through CInt: half to even
    EXPECT_EQ(CInt64(Variant(static_cast<qint64>(9000000000LL))), 9000000000LL);
    EXPECT_EQ(CInt64(Variant(static_cast<quint32>(4000000000u))), 4000000000LL);
    // 1e30 lies beyond the 64-bit range and NaN has no integer value; both give 0, as null and
    // arrays do.
    EXPECT_EQ(CInt64(Variant(1e30)), 0);
    EXPECT_EQ(CInt64(Variant(std::nan(""))), 0);
    EXPECT_EQ(CInt64(Variant::Null()), 0);
    EXPECT_EQ(CInt64(Variant::ArrayOf({1})), 0);
}

TEST_F(Converters, CInt64ReadsOnlyASignAndDecimalOrDollarHexDigits) {
    struct TCase {
        const char* Text;
        qint64 Expected;
    };
    // Sixteen hex digits set all 64 bits, which as a signed value is -1; a seventeenth digit
    // overflows and gives 0, as does one step past either end of the decimal range. Spaces before
    // or after, a 0x prefix, a lone sign or dollar sign, and a letter past F all fall outside the
    // grammar and give 0.
    const TCase Cases[] = {
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"$10", 16},
        {"$ff", 255},
        {"-$10", -16},
        {"$FFFFFFFFFFFFFFFF", -1},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        // Not the grammar, or out of range: 0.
        {"42 ", 0},
        {" 42", 0},
        {"0x10", 0},
        {"", 0},
        {"-", 0},
        {"$", 0},
        {"$10000000000000000", 0},
        {"$1G", 0},
        {"4 2", 0},
        {"9223372036854775808", 0},
        {"-9223372036854775809", 0},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(CInt64(Variant(QString::fromUtf8(C.Text))), C.Expected) << C.Text;
    // Digits outside ASCII are refused, even though Unicode counts them as decimal digits.
    EXPECT_EQ(CInt64(Variant(QString::fromUtf16(u"\u0664\u0662"))), 0);  // Arabic-Indic digits
    // The floats at the ends of the range.
    EXPECT_EQ(CInt64(Variant(-9223372036854775808.0)), std::numeric_limits<qint64>::min());
    // -2^63 is exactly the smallest 64-bit value and converts, but 2^63 is one past the largest,
    // so it gives 0.
    EXPECT_EQ(CInt64(Variant(9223372036854775808.0)), 0);
}

TEST_F(Converters, FloatsCurrencyAndDates) {
    // 1e39 is above the single maximum of 3.4e38, so the answer is 0 rather than infinity.
    EXPECT_EQ(CSingle(Variant(1.5)), 1.5f);
    EXPECT_EQ(CSingle(Variant(1e39)), 0.0f);  // beyond the single range
    EXPECT_EQ(CDouble(Variant("1,5")), 1.5);
    EXPECT_EQ(CDouble(Variant("abc")), 0.0);
    EXPECT_EQ(CExtended(Variant(Currency::FromDouble(2.25))), 2.25L);
    EXPECT_EQ(CCurr(Variant("1,5")), Currency::FromDouble(1.5));
    // 1e30 exceeds the currency range, so the zero currency comes back, as it does for null.
    EXPECT_EQ(CCurr(Variant(1e30)), Currency{});
    EXPECT_EQ(CCurr(Variant::Null()), Currency{});
    EXPECT_EQ(CDateTime(Variant()), 0.0);
    // The 31st of February is no date, so the answer is 0, the same as for an empty variant.
    EXPECT_EQ(CDateTime(Variant("31-2-2003")), 0.0);
    EXPECT_EQ(CDateTime(Variant("15 jan. 2003")), EncodeDate(2003, 1, 15));
    // A number is taken as a day count, and day 36526 is 1 January 2000.
    EXPECT_EQ(CDateTime(Variant(36526)), EncodeDate(2000, 1, 1));
}

TEST_F(Converters, CGuidReadsTheBracedFormOnly) {
    const QString Text = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    EXPECT_EQ(CGuid(Variant(Text)), TGUID::fromString(Text));
    EXPECT_EQ(CGuid(Variant::FromOleStr(Text.toLower())), TGUID::fromString(Text));
    // Only the braced form with hex digits and hyphens is read, in either case. A missing brace, a
    // non-hex digit, a plus in place of a hyphen, a trailing space, a number or null all give the
    // null GUID.
    for (const Variant& V : {Variant("6F9619FF-8B86-D011-B42D-00C04FC964FF"), Variant("nope"),
                             Variant("{6F9619FF-8B86-D011-B42D-00C04FC964FG}"),
                             Variant("{6F9619FF-8B86-D011-B42D+00C04FC964FF}"), Variant(5), Variant::Null(),
                             Variant(Text + " ")})
        EXPECT_TRUE(CGuid(V).isNull()) << VarToStr(V).toStdString();
}

TEST_F(Converters, RangeLimits) {
    EXPECT_EQ(MaxSingle(), 3.4e38);
    EXPECT_EQ(MaxDouble(), 1.7e308);
    // 922337203685477.5807 is the largest signed 64-bit integer, 9223372036854775807, divided by
    // 10000; both sides compare as the nearest double.
    EXPECT_EQ(MaxCurr(), 922337203685477.5807);
    EXPECT_EQ(MaxCurr(), MaxCurrency.ToDouble());
}

}  // namespace
