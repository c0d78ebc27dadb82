// Tests of the parsing routines and the date arithmetic of SysUtils.
#include "Exceptions.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <QDate>
#include <cmath>
#include <ostream>

// Lets googletest print a QString in a failed expectation as quoted text.
void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace {

// FormatSettings is one shared object, so each test starts and ends with the defaults whatever it
// changed.
class SysUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override { ResetFormatSettings(); }
};

// The message of the EConvertError that F raises ("" when none).
template <typename F>
QString ConvertErrorOf(F&& Fn) {
    try {
        Fn();
    } catch (const EConvertError& E) {
        return E.Message();
    }
    // Reached only when Fn returns normally. Other exception types are not caught.
    return QString();
}

TEST_F(SysUtilsTest, SettingsDefaultsAndReset) {
    // FS is held across ResetFormatSettings, so the later checks prove that the reset rewrites the
    // same object in place.
    const TFormatSettings& FS = FormatSettings();
    EXPECT_EQ(FS.ThousandSeparator, QLatin1Char(','));
    EXPECT_EQ(FS.DecimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(FS.CurrencyString, QStringLiteral("$"));
    EXPECT_EQ(FS.ShortDateFormat, QStringLiteral("M/d/yyyy"));
    EXPECT_EQ(FS.LongTimeFormat, QStringLiteral("h:mm:ss AMPM"));
    // The name arrays are zero-based: [11] is December and [0] is Sunday.
    EXPECT_EQ(FS.LongMonthNames[11], QStringLiteral("December"));
    EXPECT_EQ(FS.ShortDayNames[0], QStringLiteral("Sun"));

    FormatSettings().DecimalSeparator = QLatin1Char(',');
    FormatSettings().LongDayNames[1] = QStringLiteral("maandag");
    FormatSettings().NegCurrFormat = 9;
    ResetFormatSettings();
    EXPECT_EQ(FS.DecimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(FS.LongDayNames[1], QStringLiteral("Monday"));
    EXPECT_EQ(FS.NegCurrFormat, 0);
    EXPECT_EQ(&FormatSettings(), &FS);  // one object for the process
}

struct IntCase {
    const char* Text;
    bool Valid;
    qint64 Value;
};

TEST_F(SysUtilsTest, IntegerTexts) {
    // Blanks may surround the number but not sit inside it. Hex takes "$" or "0x" after an
    // optional sign and is read as 32 raw bits: $FFFFFFFF is -1, while decimal 2147483648
    // overflows and $100000000 needs 33 bits.
    const IntCase Int32Cases[] = {
        {"42", true, 42},
        {" -17 ", true, -17},
        {"+5", true, 5},
        {"007", true, 7},
        {"$FF", true, 255},
        {"-$10", true, -16},
        {"0x1f", true, 31},
        {"$FFFFFFFF", true, -1},  // hex fills the whole width
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483648LL},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"$100000000", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"abc", false, 0},
        {"1.5", false, 0},
        {"12a", false, 0},
        {"$", false, 0},
        {"- 5", false, 0},
        {"1 2", false, 0},
    };
    for (const IntCase& C : Int32Cases) {
        SCOPED_TRACE(C.Text);
        qint32 V = 0;
        EXPECT_EQ(TryStrToInt(QString::fromLatin1(C.Text), V), C.Valid);
        if (C.Valid) {
            EXPECT_EQ(V, C.Value);
            // StrToInt agrees with TryStrToInt on valid text. On invalid text it raises, and
            // StrToIntDef returns the default instead.
            EXPECT_EQ(StrToInt(QString::fromLatin1(C.Text)), C.Value);
        } else {
            EXPECT_THROW(StrToInt(QString::fromLatin1(C.Text)), EConvertError);
            EXPECT_EQ(StrToIntDef(QString::fromLatin1(C.Text), -99), -99);
        }
    }
    // The same rules at 64 bits: $100000000 now fits, and sixteen F digits fill all 64 bits,
    // giving -1.
    const IntCase Int64Cases[] = {
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"$FFFFFFFFFFFFFFFF", true, -1},
        {"$100000000", true, 4294967296LL},
        {"9223372036854775808", false, 0},
        {"$10000000000000000", false, 0},
    };
    for (const IntCase& C : Int64Cases) {
        SCOPED_TRACE(C.Text);
        qint64 V = 0;
        EXPECT_EQ(TryStrToInt64(QString::fromLatin1(C.Text), V), C.Valid);
        if (C.Valid) {
            EXPECT_EQ(V, C.Value);
        }
        // The Def form returns the value, or 3 when the text is invalid.
        EXPECT_EQ(StrToInt64Def(QString::fromLatin1(C.Text), 3), C.Valid ? C.Value : 3);
    }
    // The message quotes the text as given, leading blank included.
    EXPECT_EQ(ConvertErrorOf([] { StrToInt(QStringLiteral(" abc")); }),
              QStringLiteral("' abc' is not a valid integer value"));
    EXPECT_EQ(ConvertErrorOf([] { StrToInt64(QStringLiteral("x")); }),
              QStringLiteral("'x' is not a valid integer value"));
}

struct FloatTextCase {
    const char* Text;
    bool Valid;
    long double Value;
};

TEST_F(SysUtilsTest, FloatTextsRespectTheDecimalSeparator) {
    // With '.' as the decimal separator, digits may be missing on one side of it but not on both
    // ("."). An exponent needs digits before and after "e". Underflow (1e-5000) reads as 0, but
    // overflow is invalid. Currency signs and inner blanks are refused.
    const FloatTextCase Dot[] = {
        {"1.5", true, 1.5L},
        {" -2.25e2 ", true, -225.0L},
        {"+3E-2", true, 0.03L},
        {".5", true, 0.5L},
        {"5.", true, 5.0L},
        {"0.1", true, 0.1L},  // correctly rounded in long double
        {"1e-5000", true, 0.0L},
        {"1,5", false, 0},
        {"1.5.2", false, 0},
        {"1e", false, 0},
        {"e5", false, 0},
        {".", false, 0},
        {"", false, 0},
        {"abc", false, 0},
        {"1e5000", false, 0},
        {"$10", false, 0},
        {"1 000", false, 0},
    };
    for (const FloatTextCase& C : Dot) {
        SCOPED_TRACE(C.Text);
        long double V = -1;
        EXPECT_EQ(TryStrToFloat(QString::fromLatin1(C.Text), V), C.Valid);
        if (C.Valid) {
            // Exact equality: the text must round to the nearest long double, so "0.1" has to
            // equal the literal 0.1L.
            EXPECT_EQ(V, C.Value);
        } else {
            EXPECT_THROW(StrToFloat(QString::fromLatin1(C.Text)), EConvertError);
        }
    }

    // Once ',' is the decimal separator, '.' is accepted neither as a decimal point nor as a
    // thousands separator.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    FormatSettings().ThousandSeparator = QLatin1Char('.');
    EXPECT_EQ(StrToFloat(QStringLiteral("1,5")), 1.5L);
    // -1234.25 times 10 is -12342.5.
    EXPECT_EQ(StrToFloat(QStringLiteral("-1234,25E1")), -12342.5L);
    EXPECT_EQ(ConvertErrorOf([] { StrToFloat(QStringLiteral("1.5")); }),
              QStringLiteral("'1.5' is not a valid floating point value"));
    EXPECT_THROW(StrToFloat(QStringLiteral("1.234,5")), EConvertError);  // no thousand separators
    // "1.5" is invalid under these settings, so the default 7 comes back.
    EXPECT_EQ(StrToFloatDef(QStringLiteral("1.5"), 7), 7.0L);
}

struct CurrTextCase {
    const char* Text;
    bool Valid;
    // The amount times 10000, as an integer.
    qint64 Scaled;
};

TEST_F(SysUtilsTest, CurrencyTextsAreReadExactly) {
    // A fifth decimal rounds half to even: 0.00005 gives 0.5, then 0; 0.00015 gives 1.5, then 2;
    // -1.00015 gives -10001.5, then -10002. Anything above half rounds away, so 0.000051 gives 1.
    // The limits are the qint64 range over 10000. ...58074 rounds down to INT64_MAX, while ...5808
    // and 1e15 (1e19 scaled) overflow.
    const CurrTextCase Cases[] = {
        {"1.2345", true, 12345},
        {"0.1", true, 1000},
        {"-7", true, -70000},
        {"1e3", true, 10000000},
        {"12.5e-1", true, 12500},
        {"0.00005", true, 0},  // half: to the even neighbour
        {"0.00015", true, 2},
        {"0.000051", true, 1},
        {"-1.00005", true, -10000},
        {"-1.00015", true, -10002},
        {"0.00004999", true, 0},
        {"922337203685477.5807", true, INT64_MAX},
        {"-922337203685477.5808", true, INT64_MIN},
        {"922337203685477.58074", true, INT64_MAX},
        {"922337203685477.5808", false, 0},
        {"1e15", false, 0},
        {"abc", false, 0},
        {"1,5", false, 0},
    };
    for (const CurrTextCase& C : Cases) {
        SCOPED_TRACE(C.Text);
        Currency V;
        EXPECT_EQ(TryStrToCurr(QString::fromLatin1(C.Text), V), C.Valid);
        if (C.Valid) {
            EXPECT_EQ(V.Value, C.Scaled);
        }
    }
    // A currency error reports a floating point value.
    EXPECT_EQ(ConvertErrorOf([] { StrToCurr(QStringLiteral("x")); }),
              QStringLiteral("'x' is not a valid floating point value"));
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    // 12.5 times 10000.
    EXPECT_EQ(StrToCurr(QStringLiteral("12,5")).Value, 125000);
}

TEST_F(SysUtilsTest, DateTextsFollowShortDateFormat) {
    // Default: month/day/year.
    EXPECT_EQ(StrToDateTime(QStringLiteral("1/2/2000")), EncodeDate(2000, 1, 2));
    EXPECT_EQ(StrToDateTime(QStringLiteral(" 1/2/2000 13:45 ")), EncodeDate(2000, 1, 2) + EncodeTime(13, 45, 0, 0));
    // AM/PM suffixes ignore case. 12 am is hour 0 and 1 PM is hour 13.
    EXPECT_EQ(StrToDateTime(QStringLiteral("1/2/2000 1:45:30 PM")), EncodeDate(2000, 1, 2) + EncodeTime(13, 45, 30, 0));
    EXPECT_EQ(StrToDateTime(QStringLiteral("12/31/1899 12:00:01 am")), EncodeDate(1899, 12, 31) + EncodeTime(0, 0, 1, 0));
    // Day -1 plus six hours gives -1.25, not -0.75: the time fraction is counted away from zero.
    EXPECT_EQ(StrToDateTime(QStringLiteral("12/29/1899 6:00")), -1.25);  // negative dates keep the rule
    // With no date the day part is 0. Milliseconds follow a '.'.
    EXPECT_EQ(StrToDateTime(QStringLiteral("12:30:15.250")), EncodeTime(12, 30, 15, 250));
    EXPECT_EQ(StrToDateTime(QStringLiteral("3 PM")), EncodeTime(15, 0, 0, 0));
    EXPECT_EQ(StrToDate(QStringLiteral("2/29/2024")), EncodeDate(2024, 2, 29));
    EXPECT_EQ(StrToTime(QStringLiteral("23:59:59")), EncodeTime(23, 59, 59, 0));
    const int ThisYear = QDate::currentDate().year();
    // A missing year is the current year.
    EXPECT_EQ(StrToDate(QStringLiteral("3/5")), EncodeDate(ThisYear, 3, 5));
    // Without a century window, a two-digit year stays in the current century: in 2025, "07" is
    // 2007.
    EXPECT_EQ(StrToDate(QStringLiteral("3/5/07")), EncodeDate(ThisYear / 100 * 100 + 7, 3, 5));

    // Month 13, February 30, hour 25, minute 61, trailing text, the wrong separator, 13 with PM,
    // and year 10000 beyond the range.
    const char* const Bad[] = {"13/1/2000", "2/30/2000", "1/2/2000 25:00", "1/2/2000 10:61", "1/2/2000x",
                               "abc",       "",          "1-2-2000",       "13:00 PM",       "1/2/10000"};
    for (const char* B : Bad) {
        SCOPED_TRACE(B);
        TDateTime V = 0;
        EXPECT_FALSE(TryStrToDateTime(QString::fromLatin1(B), V));
    }
    EXPECT_EQ(ConvertErrorOf([] { StrToDateTime(QStringLiteral("abc")); }),
              QStringLiteral("'abc' is not a valid date and time"));
    // StrToDate refuses a time part, and StrToTime refuses a date part.
    EXPECT_EQ(ConvertErrorOf([] { StrToDate(QStringLiteral("1/2/2000 10:00")); }),
              QStringLiteral("'1/2/2000 10:00' is not a valid date"));
    EXPECT_EQ(ConvertErrorOf([] { StrToTime(QStringLiteral("1/2/2000")); }),
              QStringLiteral("'1/2/2000' is not a valid time"));

    TFormatSettings& FS = FormatSettings();
    FS.ShortDateFormat = QStringLiteral("d-M-yyyy");
    FS.DateSeparator = QLatin1Char('-');
    FS.TimeSeparator = QLatin1Char('.');
    EXPECT_EQ(StrToDateTime(QStringLiteral("31-12-1999 23.30")), EncodeDate(1999, 12, 31) + EncodeTime(23, 30, 0, 0));
    // Two fields are read as day and month in the format's order, with the current year.
    EXPECT_EQ(StrToDate(QStringLiteral("5-3")), EncodeDate(ThisYear, 3, 5));
    FS.ShortDateFormat = QStringLiteral("yyyy/MM/dd");
    // The fields are taken in the format's year-month-day order, with text separated by
    // DateSeparator, which is still '-'.
    EXPECT_EQ(StrToDate(QStringLiteral("2024-03-05")), EncodeDate(2024, 3, 5));

    // A century window places two-digit years within 100 years from a pivot.
    FS.ShortDateFormat = QStringLiteral("M/d/yyyy");
    FS.DateSeparator = QLatin1Char('/');
    // Two-digit years land in the hundred years from Pivot. In 2025 the pivot is 1975, so 80 is
    // 1980, 30 is 2030 and 0 is 2000.
    FS.TwoDigitYearCenturyWindow = 50;
    const int Pivot = ThisYear - 50;
    for (int YY : {0, 30, 80, 99}) {
        int Y = 0, M = 0, D = 0;
        DecodeDate(StrToDate(QStringLiteral("1/1/%1").arg(YY)), Y, M, D);
        EXPECT_EQ(Y % 100, YY);
        EXPECT_GE(Y, Pivot);
        EXPECT_LT(Y, Pivot + 100);
    }
}

TEST_F(SysUtilsTest, CalendarBasics) {
    // Years divisible by 4 are leap years, except centuries not divisible by 400.
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(DaysInAMonth(1900, 2), 28);
    EXPECT_EQ(DaysInAMonth(2023, 4), 30);
    // An invalid month gives 0 rather than raising.
    EXPECT_EQ(DaysInAMonth(2023, 13), 0);

    // Day 0 is 12/30/1899 and earlier dates are negative. Years 1 to 9999 span serials -693593 to
    // 2958465.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
    // Numbering runs from 1 for Sunday to 7 for Saturday, so day -1, a Friday, is 6.
    EXPECT_EQ(DayOfWeek(0), 7);      // Saturday
    EXPECT_EQ(DayOfWeek(36526), 7);  // 1 January 2000 was a Saturday
    EXPECT_EQ(DayOfWeek(-1), 6);

    // Each refused date has its year, month or day out of range.
    const int Bad[][3] = {{2023, 2, 29}, {0, 1, 1}, {10000, 1, 1}, {2000, 13, 1}, {2000, 0, 1}, {2000, 1, 0}, {2000, 4, 31}};
    for (const auto& B : Bad) {
        TDateTime V = 0;
        EXPECT_FALSE(TryEncodeDate(B[0], B[1], B[2], V)) << B[0] << "-" << B[1] << "-" << B[2];
    }
    EXPECT_EQ(ConvertErrorOf([] { EncodeDate(2023, 2, 29); }), QStringLiteral("Invalid argument to date encode"));
    EXPECT_EQ(ConvertErrorOf([] { EncodeTime(24, 0, 0, 0); }), QStringLiteral("Invalid argument to time encode"));
    TDateTime T = 0;
    // Minutes and seconds must be 0 to 59, milliseconds 0 to 999, and no field may be negative.
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, T));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, T));
    EXPECT_FALSE(TryEncodeTime(-1, 0, 0, 0, T));
}

// Every day from 1 January 0001 to 31 December 9999: serial numbers are
// consecutive, decode back to the same date and cycle through the week.
TEST_F(SysUtilsTest, EveryDateRoundTrips) {
    // Expected advances one serial per day. ExpectedDow wraps 7 back to 1 through % 7 + 1.
    TDateTime Expected = EncodeDate(1, 1, 1);
    int ExpectedDow = DayOfWeek(Expected);
    int Failures = 0;
    // Stops after five failures, checked once per year, to keep the output short.
    for (int Y = 1; Y <= 9999 && Failures < 5; ++Y) {
        for (int M = 1; M <= 12; ++M) {
            for (int D = 1; D <= DaysInAMonth(Y, M); ++D) {
                const TDateTime V = EncodeDate(Y, M, D);
                int Y2 = 0, M2 = 0, D2 = 0;
                DecodeDate(V, Y2, M2, D2);
                const int Dow = DayOfWeek(V);
                if (V != Expected || Y2 != Y || M2 != M || D2 != D || Dow != ExpectedDow) {
                    ADD_FAILURE() << Y << "-" << M << "-" << D << ": " << V << " decodes as " << Y2 << "-" << M2
                                  << "-" << D2;
                    ++Failures;
                }
                Expected += 1;
                ExpectedDow = ExpectedDow % 7 + 1;
            }
        }
    }
    // Ending one past the last serial proves that no day was skipped or repeated.
    EXPECT_EQ(Expected, EncodeDate(9999, 12, 31) + 1);
}

// Times decode to the very millisecond they were encoded with, on either
// side of day 0 and far from it.
TEST_F(SysUtilsTest, TimesRoundTripToTheMillisecond) {
    // Day 0, a negative day, a leap day and both ends of the range.
    const TDateTime Dates[] = {0, EncodeDate(1899, 12, 29), EncodeDate(2024, 2, 29), EncodeDate(1, 1, 1),
                               EncodeDate(9999, 12, 31)};
    int Failures = 0;
    for (const TDateTime Day : Dates) {
        // Steps of 31 and 997 ms don't divide 1000, so the millisecond field keeps changing. Day 0
        // is sampled about 2.8 million times, the other days about 86,700 times each.
        for (qint64 Ms = 0; Ms < 86400000 && Failures < 5; Ms += (Day == 0 ? 31 : 997)) {
            // Splits Ms into its fields, e.g. 3723004 gives 1:02:03.004.
            const int H = static_cast<int>(Ms / 3600000), N = static_cast<int>(Ms / 60000 % 60),
                      S = static_cast<int>(Ms / 1000 % 60), Z = static_cast<int>(Ms % 1000);
            const TDateTime V = ComposeDateTime(Day, EncodeTime(H, N, S, Z));
            int H2 = 0, N2 = 0, S2 = 0, Z2 = 0, Y = 0, M = 0, D = 0, Y0 = 0, M0 = 0, D0 = 0;
            DecodeTime(V, H2, N2, S2, Z2);
            DecodeDate(V, Y, M, D);
            // The time must not round the date into a neighbouring day.
            DecodeDate(Day, Y0, M0, D0);
            if (H2 != H || N2 != N || S2 != S || Z2 != Z || Y != Y0 || M != M0 || D != D0) {
                ADD_FAILURE() << "day " << Day << " ms " << Ms << " decodes as " << H2 << ":" << N2 << ":" << S2
                              << "." << Z2;
                ++Failures;
            }
        }
    }
}

TEST_F(SysUtilsTest, NegativeDatesAndRounding) {
    int Y = 0, M = 0, D = 0, H = 0, N = 0, S = 0, Z = 0;
    // The same rule as in the parsing test: -1.25 is 6:00 on day -1.
    DecodeDate(-1.25, Y, M, D);
    DecodeTime(-1.25, H, N, S, Z);
    EXPECT_EQ(QDate(Y, M, D), QDate(1899, 12, 29));
    EXPECT_EQ(H, 6);
    EXPECT_EQ(ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0)), -1.25);

    // 23:59:59.9996 rounds up to midnight of the next day.
    const TDateTime Late = 36526 + 86399999.6 / 86400000.0;
    DecodeDate(Late, Y, M, D);
    DecodeTime(Late, H, N, S, Z);
    EXPECT_EQ(QDate(Y, M, D), QDate(2000, 1, 2));
    // Every field is zero.
    EXPECT_EQ(H + N + S + Z, 0);
    // Formatting rounds the same way as decoding.
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), Late), QStringLiteral("2000-01-02 00:00:00.000"));

    // NaN is not a date.
    EXPECT_THROW(DecodeDate(std::nan(""), Y, M, D), EConvertError);
}

TEST_F(SysUtilsTest, LocalClock) {
    const TDateTime Today = Date();
    // Date carries no time part.
    EXPECT_EQ(Today, std::floor(Today));
    const TDateTime T = Time();
    EXPECT_GE(T, 0);
    EXPECT_LT(T, 1);
    int Y = 0, M = 0, D = 0;
    DecodeDate(Now(), Y, M, D);
    // The clock is far from day 0.
    EXPECT_GE(Y, 2024);
}

TEST_F(SysUtilsTest, CaseConversion) {
    // Upper-casing maps "ß" to "SS", so the result can be longer than its input.
    EXPECT_EQ(AnsiUpperCase(QStringLiteral("stra\u00dfe \u00e9t\u00e9")), QStringLiteral("STRASSE \u00c9T\u00c9"));
    EXPECT_EQ(AnsiLowerCase(QStringLiteral("\u00c9T\u00c9 ABC")), QStringLiteral("\u00e9t\u00e9 abc"));
}

}  // namespace

// Checked integer conversions: a value that the target cannot hold raises
// instead of wrapping.
TEST(RangeChecked, ConvertsOrRaises) {
    EXPECT_EQ(RangeChecked<qint32>(qint64(2147483647)), 2147483647);
    EXPECT_EQ(RangeChecked<quint8>(qint8(5)), 5);
    EXPECT_EQ(RangeChecked<qint64>(quint32(4000000000u)), 4000000000LL);
    // Returns true only for ERangeError with this message. It returns false when nothing is
    // raised. Other exception types are not caught.
    const auto Fails = [](auto Fn) {
        try {
            Fn();
        } catch (const ERangeError& E) {
            return E.Message() == QStringLiteral("Range check error");
        }
        return false;
    };
    // 2^40 exceeds qint32, unsigned types refuse -1, and 200 exceeds qint8.
    EXPECT_TRUE(Fails([] { RangeChecked<qint32>(qint64(1) << 40); }));
    EXPECT_TRUE(Fails([] { RangeChecked<quint32>(qint32(-1)); }));
    EXPECT_TRUE(Fails([] { RangeChecked<qint8>(quint8(200)); }));
    EXPECT_TRUE(Fails([] { RangeChecked<quint8>(qint8(-1)); }));
}
