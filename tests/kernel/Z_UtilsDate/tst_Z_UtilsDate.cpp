// Tests of the date conversion: the special words, free-text dates in their
// orders, the two-digit-year window, refusals and calendar errors, and the
// routines built on CDate. The clock is fixed at 10 March 2026, noon.
#include "SysUtils.h"
#include "Variant.h"
#include "Z_Debug.h"
#include "Z_UtilsDate.h"

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace {

const TDateTime FixedToday = EncodeDate(2026, 3, 10);

class DateConversion : public ::testing::Test {
protected:
    void SetUp() override {
        SetDateClock([] { return FixedToday + 0.5; });
        DbgReports(true);
    }
    void TearDown() override {
        SetDateClock({});
        CENTURY_SPLIT = DEFAULT_CENTURY_SPLIT;
    }
};

// The class name of the exception CDate(V) raises; "" when none.
QString RaisedBy(const Variant& V) {
    try {
        CDate(V);
    } catch (const Exception& E) {
        return E.ClassName();
    }
    return QString();
}

TEST_F(DateConversion, SpecialWordsAreDaysFromTodayAtMidnight) {
    const struct {
        const char* Text;
        double Offset;
    } Cases[] = {
        {"today", 0},       {" TOMORROW ", 1},      {"last week", -7},     {"next month", 31},
        {"yesterday", -1},  {"Next Week", 7},       {"last month", -31},   {"\ttoday\r\n", 0},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(CDate(Variant(C.Text)), FixedToday + C.Offset) << C.Text;
        EXPECT_EQ(CDate(Variant::FromOleStr(QString::fromLatin1(C.Text))), FixedToday + C.Offset) << C.Text;
    }
    // Inner blanks are part of the word.
    EXPECT_EQ(RaisedBy(Variant("last  week")), "EHLXDateConversionError");
}

TEST_F(DateConversion, FreeTextInItsOrders) {
    const struct {
        const char* Text;
        int Y, M, D;
    } Cases[] = {
        {"15-1", 2026, 1, 15},           // day-month, this year
        {"1-15", 2026, 1, 15},           // month-day
        {"monday 15-1", 2026, 1, 15},    // a leading word is skipped
        {"15-1-03", 2003, 1, 15},        // day-month-year first
        {"03-1-15", 2015, 1, 3},
        {"15 jan. 2003", 2003, 1, 15},   // ". " collapses into one separator
        {"15 JANUARY 2003", 2003, 1, 15},
        {"January 15, 2003", 2003, 1, 15},  // month-day-year
        {"2003/1/15", 2003, 1, 15},         // year-month-day
        {"jan 2003 15", 2003, 1, 15},       // month-year-day
        {"15/01/2003", 2003, 1, 15},
        {"29-2-2024", 2024, 2, 29},
        {"1.2.3", 2003, 2, 1},
        {"15--1", 2026, 1, 15},          // a run of separators is one
        {"-15-1", 2026, 1, 15},          // an empty first part is skipped
    };
    for (const auto& C : Cases)
        EXPECT_EQ(CDate(Variant(C.Text)), EncodeDate(C.Y, C.M, C.D)) << C.Text;
}

TEST_F(DateConversion, TwoDigitYearsSplitAtTheWindow) {
    // In 2026 with a window of 50: 0..76 this century, 77..99 the last one.
    const struct {
        const char* Text;
        int Year;
    } Cases[] = {
        {"15-1-0", 2000},   {"15-1-25", 2025},  {"15-1-26", 2026},  {"15-1-76", 2076},
        {"15-1-77", 1977},  {"15-1-99", 1999},  {"15-1-100", 100},  {"15-1-0099", 1999},
        // Negative years (year-month-day, blank-separated): R-50 is -24.
        {"-24 1 15", 1976}, {"-25 1 15", 2075},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Year(Variant(C.Text)), C.Year) << C.Text;

    CENTURY_SPLIT = 10;
    EXPECT_EQ(Year(Variant("15-1-36")), 2036);
    EXPECT_EQ(Year(Variant("15-1-37")), 1937);
    EXPECT_EQ(Year(Variant("15-1-16")), 2016);
    EXPECT_EQ(Year(Variant("15-1-15")), 2115);
}

TEST_F(DateConversion, RefusedTextRaisesTheDateErrorWithoutDebugLine) {
    const Variant Refused[] = {
        Variant("1 2 3 4"),   // a fourth part
        Variant("2003"),      // one part
        Variant(""),
        Variant("abc def"),
        Variant("1/2 2003"),  // "1/2" is no number
        Variant("15-13"),     // no month
        Variant("32-1"),      // no day
        Variant("15-jan-x"),
        Variant(),            // empty
        Variant::Null(),
        Variant(true),
        Variant::FromError(5),
    };
    const int LinesBefore = DbgReportsCount();
    for (const Variant& V : Refused) {
        try {
            CDate(V);
            ADD_FAILURE() << "no exception for " << VarToStr(V).toStdString();
        } catch (const EHLXDateConversionError& E) {
            EXPECT_EQ(E.Message(), "Value cannot be converted to a valid date/time");
        }
        EXPECT_FALSE(IsDate(V));
    }
    EXPECT_EQ(DbgReportsCount(), LinesBefore);
}

TEST_F(DateConversion, CalendarErrorsComeFromTheEncoding) {
    EXPECT_EQ(RaisedBy(Variant("31-2-2003")), "EConvertError");
    EXPECT_EQ(RaisedBy(Variant("1-1-10000")), "EConvertError");
    EXPECT_EQ(RaisedBy(Variant("1-1-70000")), "ERangeError");
    EXPECT_EQ(RaisedBy(Variant("1-1-99999999999999999999999")), "ERangeError");
    EXPECT_EQ(RaisedBy(Variant("31-2")), "EConvertError");
    EXPECT_FALSE(IsDate(Variant("31-2-2003")));
    EXPECT_EQ(FormatDate(Variant("31-2-2003"), QStringLiteral("yyyy")), "Not a valid date");
    EXPECT_EQ(FormatDate(Variant("2003"), QStringLiteral("yyyy")), "Not a valid date");
}

TEST_F(DateConversion, NumbersAndDatesAsTheyAre) {
    EXPECT_EQ(CDate(Variant(36526)), EncodeDate(2000, 1, 1));
    EXPECT_EQ(CDate(Variant(1)), EncodeDate(1899, 12, 31));
    EXPECT_EQ(CDate(Variant(static_cast<qint16>(2))), 2.0);
    EXPECT_EQ(CDate(Variant(static_cast<quint8>(3))), 3.0);
    EXPECT_EQ(CDate(Variant(1.25)), 1.25);
    EXPECT_EQ(CDate(Variant(1.5f)), 1.5);
    EXPECT_EQ(CDate(Variant(Currency::FromScaled(22500))), 2.25);
    EXPECT_EQ(CDate(Variant::FromDate(40000.75)), 40000.75);
    // The 64-bit integer kind of database keys counts as a number too.
    EXPECT_EQ(CDate(Variant(static_cast<qint64>(36526))), EncodeDate(2000, 1, 1));
    // Arrays are no date and no error: 0.
    EXPECT_EQ(CDate(Variant::ArrayOf({1, 2})), 0.0);
    EXPECT_TRUE(IsDate(Variant::ArrayOf({})));
}

TEST_F(DateConversion, PartsOfADate) {
    const Variant V("15 jan. 2003");
    EXPECT_EQ(Day(V), 15);
    EXPECT_EQ(Month(V), 1);
    EXPECT_EQ(Year(V), 2003);
    EXPECT_EQ(MonthnameLong(V), MONTH_LONG[1]);
    EXPECT_EQ(MonthnameShort(V), MONTH_SHORT[1]);
    EXPECT_EQ(FormatDate(V, QStringLiteral("yyyy-mm-dd")), "2003-01-15");

    // Every failure, calendar errors and values beyond any calendar
    // included, becomes the date error.
    for (const Variant& Bad : {Variant("abc"), Variant("31-2-2003"), Variant(1e12), Variant()}) {
        EXPECT_THROW(Day(Bad), EHLXDateConversionError);
        EXPECT_THROW(Month(Bad), EHLXDateConversionError);
        EXPECT_THROW(Year(Bad), EHLXDateConversionError);
        EXPECT_THROW(MonthnameLong(Bad), EHLXDateConversionError);
        EXPECT_THROW(MonthnameShort(Bad), EHLXDateConversionError);
    }
    EXPECT_EQ(FormatDate(Variant(1e12), QStringLiteral("yyyy")), "Not a valid date");
}

TEST_F(DateConversion, TablesAndTexts) {
    EXPECT_EQ(RS_HLX_NODATE, "Value cannot be converted to a valid date/time");
    EXPECT_EQ(RS_HLX_NODATERESULT, "Not a valid date");
    const char* const Names[] = {"today", "yesterday", "tomorrow", "last week",
                                 "next week", "next month", "last month"};
    const double Offsets[] = {0, -1, 1, -7, 7, 31, -31};
    for (int I = 0; I < SPECIALS_COUNT; ++I) {
        EXPECT_EQ(SPECIALS[I].Name, QLatin1String(Names[I]));
        EXPECT_EQ(SPECIALS[I].Offset, Offsets[I]);
    }
    EXPECT_THROW(MONTH_LONG[0], ERangeError);
    EXPECT_THROW(MONTH_SHORT[13], ERangeError);
}

TEST_F(DateConversion, StartUpTakesTheLocalesNamesAndWindow) {
    // The package has initialized the unit once; leave and re-enter it with
    // other settings.
    const TFormatSettings Saved = FormatSettings();
    Z_UtilsDate_Finalize();
    FormatSettings().LongMonthNames[2] = QStringLiteral("maart");
    FormatSettings().ShortMonthNames[2] = QStringLiteral("mrt");
    FormatSettings().LongMonthNames[3] = QString();  // left empty: the Dutch name
    FormatSettings().TwoDigitYearCenturyWindow = 30;
    Z_UtilsDate_Initialize();
    EXPECT_EQ(MONTH_LONG[3], "maart");
    EXPECT_EQ(MONTH_SHORT[3], "mrt");
    EXPECT_EQ(MONTH_LONG[4], "april");
    EXPECT_EQ(MONTH_LONG[1], "January");
    EXPECT_EQ(CENTURY_SPLIT, 30);
    EXPECT_EQ(CDate(Variant("15 MAART 2003")), EncodeDate(2003, 3, 15));
    EXPECT_EQ(CDate(Variant("mrt. 15")), EncodeDate(2026, 3, 15));
    EXPECT_EQ(MonthnameLong(Variant("15-3-2003")), "maart");

    // A window of 0 keeps 50.
    Z_UtilsDate_Finalize();
    FormatSettings() = Saved;
    Z_UtilsDate_Initialize();
    EXPECT_EQ(CENTURY_SPLIT, 50);
    EXPECT_EQ(MONTH_LONG[3], "March");
}

TEST_F(DateConversion, RealClockWhenNoneIsSet) {
    SetDateClock({});
    const TDateTime Before = Date();
    const TDateTime Today = CDate(Variant("today"));
    const TDateTime After = Date();
    EXPECT_TRUE(Today == Before || Today == After);
}

}  // namespace
