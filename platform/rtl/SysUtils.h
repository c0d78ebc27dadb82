// SysUtils.h - formatting, parsing and date arithmetic of the run-time layer.
//
// Format() follows the classic "%[index:][-][width][.prec]type" specifiers
// (d u e f g n m p s x, "*" for width or precision from the arguments, "%%"
// for a percent sign). It is type-checked against the arguments: a specifier
// whose argument is missing or of the wrong kind raises EConvertError
// ("Format '%s' invalid or incompatible with argument"); arguments left over
// are ignored. Nothing here calls printf: users edit format texts, and a bad
// one must give an error, never undefined behaviour.
//
// Number and date texts follow the process-wide FormatSettings(), which the
// kernel changes at start-up (thousand ".", decimal ",", currency "fl.").
// All settings are read and written on the GUI thread.
#pragma once

#include "Types.h"

#include <QString>
#include <initializer_list>
#include <utility>
#include <vector>

class Variant;
class TObject;
class TClassInfo;

// ---------------------------------------------------------------------------
// Checked integer conversion.

// Raises ERangeError "Range check error".
[[noreturn]] void RaiseRangeError();

// Value as To when To can hold it; ERangeError "Range check error"
// otherwise (a conversion never wraps silently).
template<class To, class From>
To RangeChecked(From Value) {
    static_assert(std::is_integral_v<To> && std::is_integral_v<From>, "integer conversions only");
    if (!std::in_range<To>(Value))
        RaiseRangeError();
    return static_cast<To>(Value);
}

// ---------------------------------------------------------------------------
// Process-wide format settings.

struct TFormatSettings {
    QChar ThousandSeparator;
    QChar DecimalSeparator;
    QChar DateSeparator;
    QChar TimeSeparator;
    QString CurrencyString;
    // Positive currency format: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    quint8 CurrencyFormat = 0;
    // Negative currency format, 0..15, the classic table:
    // 0 ($1) 1 -$1 2 $-1 3 $1- 4 (1$) 5 -1$ 6 1-$ 7 1$- 8 -1 $ 9 -$ 1
    // 10 1 $- 11 $ 1- 12 $ -1 13 1- $ 14 ($ 1) 15 (1 $)
    quint8 NegCurrFormat = 0;
    quint8 CurrencyDecimals = 2;
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QString TimeAMString;
    QString TimePMString;
    QString ShortMonthNames[12];
    QString LongMonthNames[12];
    QString ShortDayNames[7];  // Sunday first
    QString LongDayNames[7];
    int TwoDigitYearCenturyWindow = 0;
};

// The process's settings; created with English defaults on first use:
// "," thousands, "." decimals, "/" dates, ":" times, "$" currency (formats
// 0 and 0, two decimals), short date "M/d/yyyy", long date
// "dddd, MMMM d, yyyy", short time "h:mm AMPM", long time "h:mm:ss AMPM",
// English month and day names.
TFormatSettings& FormatSettings();

// Restores the defaults above (tests use it to start from a known state).
void ResetFormatSettings();

// ---------------------------------------------------------------------------
// Arguments of mixed types: one tagged value of an argument list.

enum TVarRecType : quint8 {
    vtInteger,     // 32-bit integer
    vtBoolean,
    vtChar,        // one 8-bit character
    vtExtended,    // extended float
    vtString,      // short string
    vtPointer,
    vtPChar,       // zero-terminated 8-bit text
    vtObject,
    vtClass,
    vtWideChar,
    vtPWideChar,   // zero-terminated UTF-16 text
    vtAnsiString,  // long string
    vtCurrency,
    vtVariant,
    vtInterface,
    vtWideString,
    vtInt64,
};

class TVarRec {
public:
    TVarRec(int V) : VType(vtInteger), VInteger(V) {}
    TVarRec(bool V) : VType(vtBoolean), VBoolean(V) {}
    TVarRec(char V) : VType(vtChar), VChar(QChar::fromLatin1(V)) {}
    TVarRec(QChar V) : VType(vtWideChar), VChar(V) {}
    TVarRec(double V) : VType(vtExtended), VExtended(V) {}
    TVarRec(long double V) : VType(vtExtended), VExtended(V) {}
    TVarRec(const QString& V) : VType(vtAnsiString), VString(V) {}
    TVarRec(const char* V) : VType(vtPChar), VString(QString::fromUtf8(V)) {}
    TVarRec(Currency V) : VType(vtCurrency), VCurrency(V) {}
    TVarRec(const Variant& V) : VType(vtVariant), VVariant(&V) {}
    TVarRec(const TObject* V) : VType(vtObject), VPointer(V) {}
    TVarRec(const TClassInfo* V) : VType(vtClass), VPointer(V) {}
    TVarRec(const void* V) : VType(vtPointer), VPointer(V) {}
    TVarRec(std::nullptr_t) : VType(vtPointer), VPointer(nullptr) {}
    TVarRec(long long V) : VType(vtInt64), VInt64(V) {}
    TVarRec(long V) : VType(vtInt64), VInt64(V) {}
    TVarRec(unsigned V) : VType(vtInt64), VInt64(V) {}
    TVarRec(unsigned long V) : VType(vtInt64), VInt64(static_cast<qint64>(V)) {}
    TVarRec(unsigned long long V) : VType(vtInt64), VInt64(static_cast<qint64>(V)) {}
    TVarRec(short V) : VType(vtInteger), VInteger(V) {}
    TVarRec(unsigned short V) : VType(vtInteger), VInteger(V) {}
    TVarRec(unsigned char V) : VType(vtInteger), VInteger(V) {}

    // Makes a vtString (short string) element.
    static TVarRec ShortString(const QString& V) { TVarRec R(V); R.VType = vtString; return R; }

    TVarRecType VType;
    bool VBoolean = false;
    qint32 VInteger = 0;
    qint64 VInt64 = 0;
    long double VExtended = 0;
    Currency VCurrency;
    QChar VChar;
    QString VString;                    // vtString, vtAnsiString, vtPChar, vtWideString, vtPWideChar
    const Variant* VVariant = nullptr;  // valid for the duration of the call
    const void* VPointer = nullptr;     // vtPointer, vtObject (a TObject*), vtClass (a TClassInfo*)
};

// A view of an argument list: "array of const". Built from a braced list or
// a std::vector; valid only for the call it is passed to.
class ArrayOfConst {
public:
    ArrayOfConst() = default;
    // The braced list lives until the end of the full expression holding the
    // call, so the view stays valid for the call (assigned in the body: the
    // compiler's lifetime warning is about members kept longer than that).
    ArrayOfConst(std::initializer_list<TVarRec> L) {
        FData = L.begin();
        FSize = L.size();
    }
    ArrayOfConst(const std::vector<TVarRec>& V) : FData(V.data()), FSize(V.size()) {}
    const TVarRec* begin() const { return FData; }
    const TVarRec* end() const { return FData + FSize; }
    qsizetype size() const { return static_cast<qsizetype>(FSize); }
    bool empty() const { return FSize == 0; }
    const TVarRec& operator[](qsizetype I) const { return FData[I]; }

private:
    const TVarRec* FData = nullptr;
    size_t FSize = 0;
};

// ---------------------------------------------------------------------------
// Formatting.

// Formats Fmt with Args (see the file comment). Raises EConvertError.
// d, u and x take vtInteger or vtInt64 (x and u show a negative vtInteger
// as its 32-bit pattern); e f g n m take vtExtended or vtCurrency (the
// currency is formatted from its exact decimal value: e is ffExponent with
// three exponent digits, default precision 15; f, n and m show 2, 2 and
// CurrencyDecimals decimals by default; g is ffGeneral, default precision
// 15, exponent unpadded ("1E20")); s takes every text
// and character kind and vtVariant; p takes vtPointer, vtObject, vtClass
// and vtInterface and shows at least 8 upper-case hex digits (more when the
// address needs them). Width and precision above 1,000,000 are refused as
// malformed, so a bad format cannot ask for a gigabyte of blanks.
QString Format(const QString& Fmt, ArrayOfConst Args);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// All float texts are made from the exact decimal expansion of the binary
// value, rounded half away from zero at the last digit shown. NaN is "NAN",
// the infinities "INF" and "-INF"; a negative value that rounds to zero is
// shown without its sign.

// Float to text with up to 15 significant digits, no thousand separators:
// FloatToStrF(Value, ffGeneral, 15, 0).
QString FloatToStr(long double Value);
// Precision is the number of significant digits (1..18); Digits is the
// number of decimals for ffFixed/ffNumber/ffCurrency (0..18) and the
// minimum number of exponent digits for ffGeneral/ffExponent (0..4).
//   ffGeneral: shortest text, scientific ("1.5E-7", "1E15") when the
//              decimal exponent is >= Precision or < -4.
//   ffExponent: "-d.ddddE+ddd" with Precision digits.
//   ffFixed:    "-ddd.dd"; ffNumber adds thousand separators; ffCurrency
//              places CurrencyString by CurrencyFormat/NegCurrFormat. A
//              value with more than Precision integer digits is shown as
//              ffGeneral.
QString FloatToStrF(long double Value, TFloatFormat Fmt, int Precision, int Digits);
// Sections separated by ";" (positive; negative; zero), "0" "#" "." ","
// "E+" "E-" "e+" "e-" and quoted literals; other characters are copied.
// An empty format gives FloatToStr. A value that rounds to zero in its
// section uses the zero section when there is one.
QString FormatFloat(const QString& Fmt, long double Value);
// Currency texts use the exact value (up to 19 significant digits).
QString CurrToStr(Currency Value);  // ffGeneral: no trailing zeros
QString CurrToStrF(Currency Value, TFloatFormat Fmt, int Digits);
QString FormatCurr(const QString& Fmt, Currency Value);  // empty format: CurrToStr
QString IntToStr(qint64 Value);
// Upper-case hex with at least Digits digits; a negative value shows its
// 64-bit two's complement pattern.
QString IntToHex(qint64 Value, int Digits);

// Date and time tokens (case-insensitive): c d dd ddd dddd ddddd dddddd
// m mm mmm mmmm (minutes right after h/hh) yy yyyy h hh n nn s ss z zzz
// t tt am/pm a/p ampm / : and quoted literals. Hours use the 12-hour clock
// when the format holds an am/pm, a/p or ampm token.
QString FormatDateTime(const QString& Fmt, TDateTime Value);
QString DateToStr(TDateTime Value);      // ShortDateFormat
QString TimeToStr(TDateTime Value);      // LongTimeFormat
QString DateTimeToStr(TDateTime Value);  // "c": the time only when not midnight

// ---------------------------------------------------------------------------
// Parsing. The Str* routines raise EConvertError with the classic texts
// ("'%s' is not a valid integer value", "'%s' is not a valid floating point
// value", "'%s' is not a valid date and time"); the Try* routines answer
// false instead. Blanks around the text are ignored. Integers take an
// optional sign and decimal digits, or hexadecimal digits after "$" or "0x".
// Floats use FormatSettings().DecimalSeparator (no thousand separators).
qint32 StrToInt(const QString& S);
qint32 StrToIntDef(const QString& S, qint32 Default);
bool TryStrToInt(const QString& S, qint32& Value);
// Hexadecimal texts may use the full width of the type: "$FFFFFFFF" is -1
// for StrToInt, as the classic Val reads it.
qint64 StrToInt64(const QString& S);
qint64 StrToInt64Def(const QString& S, qint64 Default);
bool TryStrToInt64(const QString& S, qint64& Value);
// An optional sign, digits with at most one DecimalSeparator (at least one
// digit in all), an optional exponent "E[sign]digits". The other separator
// is refused. A value beyond the long double range is refused.
long double StrToFloat(const QString& S);
long double StrToFloatDef(const QString& S, long double Default);
bool TryStrToFloat(const QString& S, long double& Value);
// The same syntax, read exactly from the digits and rounded half to even at
// the fourth decimal; a value outside the currency range is refused.
Currency StrToCurr(const QString& S);
bool TryStrToCurr(const QString& S, Currency& Value);
// Dates in the order of ShortDateFormat with DateSeparator ("d/m" without a
// year means this year; a one- or two-digit year is placed in the current
// century, or within TwoDigitYearCenturyWindow years when that is set),
// optionally followed by a time "h:mm[:ss[.zzz]]" with TimeSeparator and an
// optional AM/PM marker (TimeAMString/TimePMString, "AM"/"PM", "A"/"P").
// A time alone is accepted too.
TDateTime StrToDateTime(const QString& S);
bool TryStrToDateTime(const QString& S, TDateTime& Value);
// A date alone ("'%s' is not a valid date") and a time alone
// ("'%s' is not a valid time"), with the syntax above.
TDateTime StrToDate(const QString& S);
bool TryStrToDate(const QString& S, TDateTime& Value);
TDateTime StrToTime(const QString& S);
bool TryStrToTime(const QString& S, TDateTime& Value);

// ---------------------------------------------------------------------------
// Date arithmetic. Dates count days from 30 December 1899 (day 0); a
// negative value lies before it, and the absolute value of its fraction is
// the time of day (-1.25 is 29 December 1899, 6:00). Decoding rounds to the
// nearest millisecond, so an encoded value always decodes to what was
// encoded; a time that rounds up to 24:00 belongs to the next day.
bool IsLeapYear(int Year);
// 28..31; 0 for a month outside 1..12.
int DaysInAMonth(int Year, int Month);
// Years 1..9999. Raises EConvertError "Invalid argument to date encode".
TDateTime EncodeDate(int Year, int Month, int Day);
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date);
// Raises EConvertError "Invalid argument to time encode"; the fields must
// lie in 0..23, 0..59, 0..59, 0..999.
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time);
// A date (whole days) and a time of day (0 <= Time < 1) as one value,
// honouring the rule for negative dates.
TDateTime ComposeDateTime(TDateTime Date, TDateTime Time);
void DecodeDate(TDateTime Date, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime Time, int& Hour, int& Min, int& Sec, int& MSec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime Date);
// The local clock.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Upper and lower case as the locale-aware classic routines do.
QString AnsiUpperCase(const QString& S);
QString AnsiLowerCase(const QString& S);

// Time stamps: a day number counted from 1 January of year 1 (day 1) and
// the milliseconds since midnight, as record buffers hold dates and times.
struct TTimeStamp {
    qint32 Time = 0;  // milliseconds since midnight
    qint32 Date = 0;  // day number; DateDelta is 30 December 1899
};
// The day number of TDateTime 0 (30 December 1899).
inline constexpr qint32 DateDelta = 693594;
// M = Value x 86400000 rounded; Date = DateDelta + M div 86400000 (toward
// zero); Time = |M mod 86400000|.
TTimeStamp DateTimeToTimeStamp(TDateTime Value);
// d = Date - DateDelta, t = Time / 86400000: d + t, or d - t when d < 0.
TDateTime TimeStampToDateTime(const TTimeStamp& Value);
// Date x 86400000 + Time.
double TimeStampToMSecs(const TTimeStamp& Value);
TTimeStamp MSecsToTimeStamp(double MSecs);
