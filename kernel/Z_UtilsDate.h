// Z_UtilsDate.h - date conversion: any variant to a date-time value, free
// text included.
//
// CDate accepts numbers and dates as they are and reads free text: a few
// English words for days relative to today ("today", "next week", ...) and
// dates written as day, month and year in several orders, with numbers or
// month names, separated by blanks, slashes, hyphens, commas or full stops
// ("15-1", "1/15", "15 jan. 2003", "monday 15-1-03"). The kernel's
// converters (CDateTime) and the dataset's date fields call it.
//
// "Today" and the current year come from the date clock, which tests can
// fix (SetDateClock); CDate reads it once per call.
//
// State: only the tables below. The month names are taken from the
// process's format settings when the unit initializes; CENTURY_SPLIT from
// their two-digit-year window when that is set. Everything here runs on the
// GUI thread.
#pragma once

#include "Exceptions.h"
#include "Types.h"

#include <QLatin1String>
#include <QString>
#include <functional>

class Variant;

// Raised when a value cannot be converted to a date. Derives from the base
// exception directly: unlike the kernel's EZorbelError it writes no debug
// line. Its message is always RS_HLX_NODATE.
Z_EXCEPTION_CLASS(EHLXDateConversionError, Exception);

// "Value cannot be converted to a valid date/time": the message of every
// EHLXDateConversionError.
extern QString& RS_HLX_NODATE;
// "Not a valid date": what FormatDate answers for a value that does not
// convert.
extern QString& RS_HLX_NODATERESULT;

// Twelve month names numbered 1 to 12. Reading or writing outside 1..12
// raises ERangeError ("Range check error").
class TMonthNames {
public:
    QString& operator[](int Month);
    const QString& operator[](int Month) const;

    // Invariant: Names[M - 1] is the name of month M.
    QString Names[12];
};

// Long month names: filled when the unit initializes with the long month
// names of the format settings (the Dutch "januari" .. "december" for any
// name the settings leave empty).
extern TMonthNames& MONTH_LONG;
// Short month names, filled the same way (Dutch "jan" .. "dec" in reserve).
extern TMonthNames& MONTH_SHORT;

// The two-digit-year window of free-text dates (see CDate). 50 until the
// unit initializes; then the format settings' TwoDigitYearCenturyWindow
// when that is not 0, else 50.
extern int CENTURY_SPLIT;
inline constexpr int DEFAULT_CENTURY_SPLIT = 50;

// A word for a day relative to today and its offset in days.
struct TSpecialDate {
    QLatin1String Name;
    double Offset;
};

inline constexpr int SPECIALS_COUNT = 7;
// "today" 0, "yesterday" -1, "tomorrow" +1, "last week" -7, "next week" +7,
// "next month" +31, "last month" -31, searched in this order.
extern const TSpecialDate SPECIALS[SPECIALS_COUNT];

// Sets the clock that "today" and the current year come from (a date-time
// value; only its date counts). An empty function restores the real local
// clock.
void SetDateClock(std::function<TDateTime()> Clock);

// The date-time value of V, by its kind:
//   - empty, null, dispatch, error, Boolean, nested variant, interface:
//     EHLXDateConversionError;
//   - numbers (integers, single, double, currency): the number as a date
//     (1 is 31 December 1899);
//   - a date: unchanged;
//   - text (OLE or 8-bit): the free-text rules (see Z_UtilsDate.cpp);
//     refused text raises EHLXDateConversionError, an impossible calendar
//     date (31 February, a year outside 1..9999) EConvertError, a year
//     above 65535 ERangeError;
//   - anything else (arrays, other kinds): 0, without an exception.
TDateTime CDate(const Variant& V);
// True when CDate(V) raises nothing.
bool IsDate(const Variant& V);
// Day, month and year of CDate(V); every failure of the conversion becomes
// EHLXDateConversionError.
quint16 Day(const Variant& V);
quint16 Month(const Variant& V);
quint16 Year(const Variant& V);
// MONTH_LONG / MONTH_SHORT of the month of CDate(V); failures as for Day.
QString MonthnameLong(const Variant& V);
QString MonthnameShort(const Variant& V);
// FormatDateTime(Fmt, CDate(V)); RS_HLX_NODATERESULT when that fails.
QString FormatDate(const Variant& V, const QString& Fmt);

// Unit start-up and shut-down (counted; see Zorbels5.h).
void Z_UtilsDate_Initialize();
void Z_UtilsDate_Finalize();
