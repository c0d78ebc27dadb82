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
#include <vector>

class Variant;
class TObject;
class TClassInfo;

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
    ArrayOfConst(std::initializer_list<TVarRec> L) : FData(L.begin()), FSize(L.size()) {}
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
QString Format(const QString& Fmt, ArrayOfConst Args);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Float to text with up to 15 significant digits, no thousand separators.
QString FloatToStr(long double Value);
QString FloatToStrF(long double Value, TFloatFormat Fmt, int Precision, int Digits);
// Sections separated by ";", "0" "#" "." "," "E+" "E-" and quoted literals.
QString FormatFloat(const QString& Fmt, long double Value);
QString CurrToStr(Currency Value);
QString CurrToStrF(Currency Value, TFloatFormat Fmt, int Digits);
QString FormatCurr(const QString& Fmt, Currency Value);
QString IntToStr(qint64 Value);
QString IntToHex(qint64 Value, int Digits);

// Date and time tokens (case-insensitive): c d dd ddd dddd ddddd dddddd
// m mm mmm mmmm (minutes right after h/hh) yy yyyy h hh n nn s ss z zzz
// t tt am/pm a/p ampm / : and quoted literals.
QString FormatDateTime(const QString& Fmt, TDateTime Value);
QString DateToStr(TDateTime Value);
QString TimeToStr(TDateTime Value);
QString DateTimeToStr(TDateTime Value);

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
qint64 StrToInt64(const QString& S);
bool TryStrToInt64(const QString& S, qint64& Value);
long double StrToFloat(const QString& S);
bool TryStrToFloat(const QString& S, long double& Value);
Currency StrToCurr(const QString& S);
bool TryStrToCurr(const QString& S, Currency& Value);
// Dates in the order of ShortDateFormat with DateSeparator, optionally
// followed by a time "h:mm[:ss]" with AM/PM.
TDateTime StrToDateTime(const QString& S);
bool TryStrToDateTime(const QString& S, TDateTime& Value);

// ---------------------------------------------------------------------------
// Date arithmetic. Dates count days from 30 December 1899.
bool IsLeapYear(int Year);
int DaysInAMonth(int Year, int Month);
// Raises EConvertError "Invalid argument to date encode" for an impossible date.
TDateTime EncodeDate(int Year, int Month, int Day);
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date);
// Raises EConvertError "Invalid argument to time encode".
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time);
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
