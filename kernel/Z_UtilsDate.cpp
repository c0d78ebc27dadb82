// Z_UtilsDate.cpp - date conversion: any variant to a date-time value, free
// text included.
//
// Free text, T being the text trimmed of blanks and control characters:
//   1. T in lower case (ASCII letters) equal to a word of SPECIALS: today
//      at midnight plus that word's offset.
//   2. Runs of separators collapse: for each separator c1 and within it for
//      each separator c2 (both in the order blank / - , .), while "c1c2"
//      occurs the c1 of its first occurrence is deleted ("jan. 2003"
//      becomes "jan 2003").
//   3. T is split into at most three parts, separator by separator in that
//      order: while the separator occurs, the text before it becomes the
//      next part. A fourth part is refused. Because only the rest of the
//      text is split further, "1/2 2003" gives the parts "1/2" and "2003".
//   4. The first of parts 1..N-1 that is a day number, a month or a whole
//      number starts the date (so a leading weekday is skipped); fewer than
//      two parts, or no such start, is refused.
//   5. Two parts from the start: day-month, else month-day, in the current
//      year. Three parts: day-month-year, month-day-year, year-month-day,
//      month-year-day, the first whose parts fit; the year goes through the
//      two-digit-year rule (YearOf). Anything else is refused.
// The date is then encoded; EncodeDate refuses an impossible calendar date.
#include "Z_UtilsDate.h"

#include "SysUtils.h"
#include "UnitState.h"
#include "Variant.h"

#include <cmath>
#include <limits>

// Held in TUnitState: set by the unit's initialization, released by its
// finalization, never destroyed by C++ (see UnitState.h).
namespace {
constinit TUnitState<QString> RsHlxNodateState;
constinit TUnitState<QString> RsHlxNodateresultState;
constinit TUnitState<TMonthNames> MonthLongState;
constinit TUnitState<TMonthNames> MonthShortState;
}  // namespace
constinit QString& RS_HLX_NODATE = RsHlxNodateState.Value;
constinit QString& RS_HLX_NODATERESULT = RsHlxNodateresultState.Value;
constinit TMonthNames& MONTH_LONG = MonthLongState.Value;
constinit TMonthNames& MONTH_SHORT = MonthShortState.Value;
int CENTURY_SPLIT = DEFAULT_CENTURY_SPLIT;

const TSpecialDate SPECIALS[SPECIALS_COUNT] = {
    {QLatin1String("today"), 0},       {QLatin1String("yesterday"), -1},
    {QLatin1String("tomorrow"), 1},    {QLatin1String("last week"), -7},
    {QLatin1String("next week"), 7},   {QLatin1String("next month"), 31},
    {QLatin1String("last month"), -31},
};

namespace {

int UnitUsers = 0;  // modules that use the unit; the first and last do the work

constexpr const char* DutchLongMonths[12] = {"januari", "februari", "maart",     "april",
                                             "mei",     "juni",     "juli",      "augustus",
                                             "september", "oktober", "november", "december"};
constexpr const char* DutchShortMonths[12] = {"jan", "feb", "mrt", "apr", "mei", "jun",
                                              "jul", "aug", "sep", "okt", "nov", "dec"};

// The separators of free text, in the order they are collapsed and split.
constexpr char16_t Separators[] = {u' ', u'/', u'-', u',', u'.'};

// A free-text date has at most this many parts.
constexpr int MaxParts = 3;

// The largest year the date encoding accepts as an argument at all; a year
// above it is a range error rather than an impossible date.
constexpr qint64 MaxYearArgument = 65535;

// The clock of "today"; empty means the real local clock.
std::function<TDateTime()>& DateClock() {
    static std::function<TDateTime()> Clock;
    return Clock;
}

TDateTime ClockNow() {
    const std::function<TDateTime()>& Clock = DateClock();
    return Clock ? Clock() : Now();
}

[[noreturn]] void RaiseNoDate() { throw EHLXDateConversionError(RS_HLX_NODATE); }

// S without blanks and control characters at both ends.
QString TrimControls(const QString& S) {
    qsizetype B = 0, E = S.size();
    while (B < E && S[B].unicode() <= u' ')
        ++B;
    while (E > B && S[E - 1].unicode() <= u' ')
        --E;
    return S.mid(B, E - B);
}

// S with the ASCII letters in lower case.
QString AsciiLower(const QString& S) {
    QString R = S;
    for (QChar& C : R)
        if (C.unicode() >= u'A' && C.unicode() <= u'Z')
            C = QChar(static_cast<char16_t>(C.unicode() + (u'a' - u'A')));
    return R;
}

// A whole decimal number with an optional sign (blanks around allowed). A
// value beyond the 64-bit range is read as the nearest 64-bit value: any
// size counts as a whole number, and such a year is refused later anyway.
bool ReadWhole(const QString& Text, qint64& Value) {
    const QString S = Text.trimmed();
    qsizetype I = 0;
    bool Negative = false;
    if (I < S.size() && (S[I] == u'+' || S[I] == u'-')) {
        Negative = S[I] == u'-';
        ++I;
    }
    if (I >= S.size())
        return false;
    qint64 V = 0;
    bool Saturated = false;
    for (; I < S.size(); ++I) {
        const char16_t C = S[I].unicode();
        if (C < u'0' || C > u'9')
            return false;
        if (V > (std::numeric_limits<qint64>::max() - (C - u'0')) / 10)
            Saturated = true;
        if (!Saturated)
            V = V * 10 + (C - u'0');
    }
    if (Saturated)
        V = std::numeric_limits<qint64>::max();
    Value = Negative ? -V : V;
    return true;
}

bool IsDayNumber(const QString& Part, int& Day) {
    qint64 V = 0;
    if (!ReadWhole(Part, V) || V <= 0 || V >= 32)
        return false;
    Day = static_cast<int>(V);
    return true;
}

// A month as its number ("1", "01"), its short name with or without a full
// stop, or its long name (names without regard to case); months are tried
// from 1 to 12.
bool IsMonth(const QString& Part, int& Month) {
    const QString P = Part.trimmed();
    for (int M = 1; M <= 12; ++M) {
        const QString Number = QString::number(M);
        if (P == Number || P == QLatin1Char('0') + Number ||
            P.compare(MONTH_SHORT[M] + QLatin1Char('.'), Qt::CaseInsensitive) == 0 ||
            P.compare(MONTH_SHORT[M], Qt::CaseInsensitive) == 0 ||
            P.compare(MONTH_LONG[M], Qt::CaseInsensitive) == 0) {
            Month = M;
            return true;
        }
    }
    return false;
}

// The year of a whole number V: 100 and above as it is; below that within
// the window of CENTURY_SPLIT years around the current year's position R
// in its century (see the header's table): R .. R+split this century,
// above that the previous one; R-split .. R-1 this century, below that the
// next one.
qint64 YearOf(qint64 V, int CurrentYear) {
    if (V >= 100)
        return V;
    const qint64 C = (CurrentYear / 100) * 100;
    const qint64 R = CurrentYear - C;
    if (V >= R)
        return V <= R + CENTURY_SPLIT ? C + V : C - 100 + V;
    return V >= R - CENTURY_SPLIT ? C + V : C + 100 + V;
}

// EncodeDate with the year checked against its argument range first.
TDateTime EncodeFreeDate(qint64 Y, int M, int D) {
    if (Y < 0 || Y > MaxYearArgument)
        throw ERangeError(QStringLiteral("Range check error"));
    return EncodeDate(static_cast<int>(Y), M, D);
}

TDateTime DateFromText(const QString& Text) {
    const TDateTime Today = std::trunc(ClockNow());
    int CurrentYear = 0, CurrentMonth = 0, CurrentDay = 0;
    DecodeDate(Today, CurrentYear, CurrentMonth, CurrentDay);

    QString T = TrimControls(Text);

    // 1. The special words.
    const QString Lower = AsciiLower(T);
    for (const TSpecialDate& S : SPECIALS)
        if (Lower == S.Name)
            return Today + S.Offset;

    // 2. Collapse separator runs.
    for (char16_t C1 : Separators)
        for (char16_t C2 : Separators) {
            const QString Pair = QString(QChar(C1)) + QChar(C2);
            for (qsizetype P = T.indexOf(Pair); P >= 0; P = T.indexOf(Pair))
                T.remove(P, 1);
        }

    // 3. Split into parts (1-based, as the rules count them).
    QString Parts[MaxParts + 2];
    int Count = 1;
    for (char16_t C : Separators) {
        for (qsizetype P = T.indexOf(QChar(C)); P >= 0; P = T.indexOf(QChar(C))) {
            Parts[Count] = T.left(P);
            T.remove(0, P + 1);
            ++Count;
            if (Count == MaxParts + 1 && !T.isEmpty())
                RaiseNoDate();
        }
    }
    if (!T.isEmpty())
        Parts[Count++] = T;
    const int N = Count - 1;

    // 4. The first part that can start a date.
    int Start = 0;
    for (int I = 1; I <= N - 1 && Start == 0; ++I) {
        int Day = 0, Month = 0;
        qint64 Whole = 0;
        if (IsDayNumber(Parts[I], Day) || IsMonth(Parts[I], Month) || ReadWhole(Parts[I], Whole))
            Start = I;
    }
    if (N < 2 || Start == 0)
        RaiseNoDate();

    // 5. Two or three parts from the start.
    const QString* P = &Parts[Start];
    int D = 0, M = 0;
    qint64 Y = 0;
    if (N - Start + 1 == 2) {
        if ((IsDayNumber(P[0], D) && IsMonth(P[1], M)) || (IsMonth(P[0], M) && IsDayNumber(P[1], D)))
            return EncodeFreeDate(CurrentYear, M, D);
        RaiseNoDate();
    }
    if ((IsDayNumber(P[0], D) && IsMonth(P[1], M) && ReadWhole(P[2], Y)) ||
        (IsMonth(P[0], M) && IsDayNumber(P[1], D) && ReadWhole(P[2], Y)) ||
        (ReadWhole(P[0], Y) && IsMonth(P[1], M) && IsDayNumber(P[2], D)) ||
        (IsMonth(P[0], M) && ReadWhole(P[1], Y) && IsDayNumber(P[2], D)))
        return EncodeFreeDate(YearOf(Y, CurrentYear), M, D);
    RaiseNoDate();
}

// Runs CDate and decodes its date; every failure becomes the date error.
void DecodeOrRaise(const Variant& V, int& Y, int& M, int& D) {
    try {
        DecodeDate(CDate(V), Y, M, D);
    } catch (const Exception&) {
        RaiseNoDate();
    }
    if (Y < 1 || Y > std::numeric_limits<quint16>::max())
        RaiseNoDate();
}

}  // namespace

QString& TMonthNames::operator[](int Month) {
    if (Month < 1 || Month > 12)
        throw ERangeError(QStringLiteral("Range check error"));
    return Names[Month - 1];
}

const QString& TMonthNames::operator[](int Month) const {
    if (Month < 1 || Month > 12)
        throw ERangeError(QStringLiteral("Range check error"));
    return Names[Month - 1];
}

void SetDateClock(std::function<TDateTime()> Clock) { DateClock() = std::move(Clock); }

TDateTime CDate(const Variant& V) {
    switch (V.VarType()) {
    case varEmpty:
    case varNull:
    case varDispatch:
    case varError:
    case varBoolean:
    case varVariant:
    case varUnknown:
        RaiseNoDate();
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varByte:
    // The wider integer kinds that databases deliver count as numbers too.
    case varShortInt:
    case varWord:
    case varLongWord:
    case varInt64:
        return V.ToDouble();
    case varDate:
        return V.ToDate();
    case varOleStr:
    case varString:
        return DateFromText(V.ToString());
    default:
        return 0;  // arrays and other kinds
    }
}

bool IsDate(const Variant& V) {
    try {
        CDate(V);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

quint16 Day(const Variant& V) {
    int Y = 0, M = 0, D = 0;
    DecodeOrRaise(V, Y, M, D);
    return static_cast<quint16>(D);
}

quint16 Month(const Variant& V) {
    int Y = 0, M = 0, D = 0;
    DecodeOrRaise(V, Y, M, D);
    return static_cast<quint16>(M);
}

quint16 Year(const Variant& V) {
    int Y = 0, M = 0, D = 0;
    DecodeOrRaise(V, Y, M, D);
    return static_cast<quint16>(Y);
}

QString MonthnameLong(const Variant& V) {
    int Y = 0, M = 0, D = 0;
    DecodeOrRaise(V, Y, M, D);
    return MONTH_LONG[M];
}

QString MonthnameShort(const Variant& V) {
    int Y = 0, M = 0, D = 0;
    DecodeOrRaise(V, Y, M, D);
    return MONTH_SHORT[M];
}

QString FormatDate(const Variant& V, const QString& Fmt) {
    try {
        return FormatDateTime(Fmt, CDate(V));
    } catch (const Exception&) {
        return RS_HLX_NODATERESULT;
    }
}

// ---------------------------------------------------------------------------
// Unit start-up.

void Z_UtilsDate_Initialize() {
    if (UnitUsers++ > 0)
        return;
    RS_HLX_NODATE = QStringLiteral("Value cannot be converted to a valid date/time");
    RS_HLX_NODATERESULT = QStringLiteral("Not a valid date");
    CENTURY_SPLIT = DEFAULT_CENTURY_SPLIT;
    // The locale's names; the Dutch names stand in for any it leaves empty.
    const TFormatSettings& FS = FormatSettings();
    for (int M = 1; M <= 12; ++M) {
        const QString& Long = FS.LongMonthNames[M - 1];
        const QString& Short = FS.ShortMonthNames[M - 1];
        MONTH_LONG[M] = Long.isEmpty() ? QString::fromLatin1(DutchLongMonths[M - 1]) : Long;
        MONTH_SHORT[M] = Short.isEmpty() ? QString::fromLatin1(DutchShortMonths[M - 1]) : Short;
    }
    if (FS.TwoDigitYearCenturyWindow != 0)
        CENTURY_SPLIT = FS.TwoDigitYearCenturyWindow;
}

void Z_UtilsDate_Finalize() {
    if (UnitUsers == 0 || --UnitUsers > 0)
        return;
    RS_HLX_NODATE = QString();
    RS_HLX_NODATERESULT = QString();
    for (int M = 1; M <= 12; ++M) {
        MONTH_LONG[M] = QString();
        MONTH_SHORT[M] = QString();
    }
}
