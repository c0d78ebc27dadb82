// Z_UtilsSQL.cpp - SQL text helpers: statements, clauses, field lists,
// literals and filter terms.
#include "Z_UtilsSQL.h"

#include "DB.h"
#include "Exceptions.h"
#include "SysUtils.h"
#include "UnitState.h"
#include "Z_Consts.h"
#include "Z_Utils.h"
#include "Z_UtilsDate.h"

#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <limits>

// Every variable is constant-initialized here and gets its start value in
// Z_UtilsSQL_Initialize, so the package's unit order decides, not the linker.
QChar ZSQL_QUOTE;
QChar ZSQL_DATE;
QChar ZSQL_LIKEANY;
QChar ZSQL_LIKEONE;
// Held in TUnitState: set by the unit's initialization, released by its
// finalization, never destroyed by C++ (see UnitState.h).
namespace {
constinit TUnitState<QString> ZsqlTrueState;
constinit TUnitState<QString> ZsqlFalseState;
constinit TUnitState<QString> ZsqlNotState;
constinit TUnitState<QString> ZsqlNullState;
constinit TUnitState<QString> ZsqlIsnullState;
}  // namespace
constinit QString& ZSQL_TRUE = ZsqlTrueState.Value;
constinit QString& ZSQL_FALSE = ZsqlFalseState.Value;
constinit QString& ZSQL_NOT = ZsqlNotState.Value;
constinit QString& ZSQL_NULL = ZsqlNullState.Value;
constinit QString& ZSQL_ISNULL = ZsqlIsnullState.Value;

namespace {

// ---------------------------------------------------------------------------
// Characters and words.

// White space between words: blank, tab, line breaks, form feed.
inline bool IsWhite(QChar C) {
    switch (C.unicode()) {
    case u' ':
    case u'\t':
    case u'\r':
    case u'\n':
    case u'\f':
    case u'\v':
        return true;
    default:
        return false;
    }
}

// A character of a word (a name or a keyword). Surrogates count as letters,
// so a name with a character outside the basic plane stays one word.
inline bool IsWordChar(QChar C) {
    const char16_t U = C.unicode();
    if (U < 128)
        return (U >= u'a' && U <= u'z') || (U >= u'A' && U <= u'Z') || (U >= u'0' && U <= u'9') || U == u'_' ||
               U == u'$';
    return C.isLetterOrNumber() || C.isSurrogate();
}

// The characters that open quoted text: a literal ('...' or "...") or a
// bracketed name ([...]).
inline bool IsQuoteOpen(QChar C) { return C == u'\'' || C == u'"' || C == u'['; }

// The position just behind the quoted text that opens at I (S[I] is a
// quote character). Inside '...' and "..." a doubled quote stands for one
// and does not close; [...] closes at the first "]". Unterminated quoted
// text runs to the end.
qsizetype SkipQuoted(QStringView S, qsizetype I) {
    const QChar Open = S[I];
    const QChar Close = Open == u'[' ? QChar(u']') : Open;
    const qsizetype N = S.size();
    for (++I; I < N; ++I) {
        if (S[I] != Close)
            continue;
        if (Close != u']' && I + 1 < N && S[I + 1] == Close) {
            ++I;  // a doubled quote
            continue;
        }
        return I + 1;
    }
    return N;
}

// Where the comment that starts at I ends: behind "*/" for a block comment
// (the end of S when unterminated), at the line break (kept) for "--".
// -1 when no comment starts at I.
qsizetype CommentEnd(QStringView S, qsizetype I) {
    const qsizetype N = S.size();
    if (I + 1 >= N)
        return -1;
    if (S[I] == u'-' && S[I + 1] == u'-') {
        qsizetype J = I + 2;
        while (J < N && S[J] != u'\r' && S[J] != u'\n')
            ++J;
        return J;
    }
    if (S[I] == u'/' && S[I + 1] == u'*') {
        const qsizetype J = S.indexOf(u"*/", I + 2);
        return J < 0 ? N : J + 2;
    }
    return -1;
}

QStringView TrimWhite(QStringView S) {
    qsizetype B = 0, E = S.size();
    while (B < E && IsWhite(S[B]))
        ++B;
    while (E > B && IsWhite(S[E - 1]))
        --E;
    return S.sliced(B, E - B);
}

bool IsBlankText(QStringView S) { return TrimWhite(S).isEmpty(); }

inline char16_t UpperOf(QChar C) {
    const char16_t U = C.unicode();
    if (U < 128)
        return (U >= u'a' && U <= u'z') ? char16_t(U - 32) : U;
    return char16_t(QChar::toUpper(U));
}

// Word equals the ASCII keyword Key, compared in upper case.
bool WordIs(QStringView Word, QLatin1String Key) {
    if (Word.size() != Key.size())
        return false;
    for (qsizetype I = 0; I < Word.size(); ++I)
        if (UpperOf(Word[I]) != char16_t(Key[I].unicode()))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Upper-casing that leaves quoted text alone.

// Appends S upper-cased by the locale's rules. ASCII text is done in place
// without a temporary; other text goes through QString's full case mapping
// (which may change the length, "ß" becomes "SS").
void AppendUpperPlain(QString& Out, QStringView S) {
    const qsizetype Old = Out.size();
    Out.resize(Old + S.size());
    char16_t* D = reinterpret_cast<char16_t*>(Out.data()) + Old;
    const char16_t* P = reinterpret_cast<const char16_t*>(S.data());
    for (qsizetype I = 0; I < S.size(); ++I) {
        const char16_t U = P[I];
        if (U >= 128) {  // beyond ASCII: the full case mapping
            Out.truncate(Old);
            Out += S.toString().toUpper();
            return;
        }
        D[I] = (U >= u'a' && U <= u'z') ? char16_t(U - 32) : U;
    }
}

// Appends S upper-cased, except its quoted parts ('...', "...", [...]),
// which keep their case: a literal keeps its value and a quoted name stays
// the name it is.
void AppendUpper(QString& Out, QStringView S) {
    qsizetype Start = 0, I = 0;
    const qsizetype N = S.size();
    while (I < N) {
        if (!IsQuoteOpen(S[I])) {
            ++I;
            continue;
        }
        AppendUpperPlain(Out, S.sliced(Start, I - Start));
        const qsizetype J = SkipQuoted(S, I);
        Out += S.sliced(I, J - I);
        Start = I = J;
    }
    AppendUpperPlain(Out, S.sliced(Start, N - Start));
}

QString UpperKeepingQuoted(QStringView S) {
    QString R;
    R.reserve(S.size());
    AppendUpper(R, S);
    return R;
}

// ---------------------------------------------------------------------------
// Reading a SELECT.

enum TClause { clDistinct, clSelect, clFrom, clWhere, clGroup, clHaving, clOrder, clCount };

enum TMarkerKind : quint8 { mkSelect, mkFrom, mkWhere, mkGroup, mkHaving, mkOrder, mkOwnerAccess };

// One clause marker of the working text: [Begin, End) covers its words.
struct TMarker {
    TMarkerKind Kind;
    qsizetype Begin;
    qsizetype End;
};

// Typical statements have at most seven markers; more live on the heap.
inline constexpr int InlineMarkers = 16;

// The predicate words, as the readers give them.
constexpr QStringView PredicateDistinctRow = u"DISTINCTROW";
constexpr QStringView PredicateDistinct = u"DISTINCT";
constexpr QStringView PredicateAll = u"ALL";

// One statement taken apart. The constructor builds the working text (see
// Z_UtilsSQL.h), finds the markers in one pass and keeps each clause as a
// view into the working text, trimmed of white space.
//
// Invariants: FText views the statement itself or FBuffer (when line breaks
// or comments had to be rewritten); every clause view lies inside FText;
// FPredicate is empty exactly when the text is no flat SELECT (see
// Z_UtilsSQL.h), and then every clause is empty too; without a FROM only the
// predicate is set. Neither copyable nor movable: the views point into the
// object.
class TSelectText {
public:
    explicit TSelectText(const QString& SQL) {
        MakeWorkingText(SQL);
        FindClauses();
    }
    TSelectText(const TSelectText&) = delete;
    TSelectText& operator=(const TSelectText&) = delete;

    // "DISTINCTROW", "DISTINCT" or "ALL" (also without a predicate word);
    // empty when the text is no flat SELECT.
    QStringView Predicate() const { return FPredicate; }
    // The clause, case kept; empty when the text is not a SELECT.
    QStringView Clause(TClause C) const { return FClauses[C]; }

private:
    void MakeWorkingText(const QString& SQL);
    void FindClauses();
    // Finds the markers and answers where the statement ends: before a
    // run of ";" and white space that closes the text (outside quoted text
    // and brackets), else at the end of the working text.
    qsizetype FindMarkers(QVarLengthArray<TMarker, InlineMarkers>& Markers) const;
    // The next word behind position I when only white space (at least one
    // character of it) lies between: its bounds, or false.
    bool NextWord(qsizetype I, qsizetype& Begin, qsizetype& End) const;
    qsizetype WordEnd(qsizetype I) const {
        while (I < FText.size() && IsWordChar(FText[I]))
            ++I;
        return I;
    }

    QString FBuffer;
    QStringView FText;
    QStringView FPredicate;
    QStringView FClauses[clCount];
};

void TSelectText::MakeWorkingText(const QString& SQL) {
    const QStringView S(SQL);
    const qsizetype N = S.size();
    // Most statements hold neither line breaks nor comments: then the
    // statement itself is the working text.
    qsizetype First = -1;
    for (qsizetype I = 0; I < N && First < 0;) {
        const QChar C = S[I];
        if (IsQuoteOpen(C))
            I = SkipQuoted(S, I);
        else if (C == u'\r' || C == u'\n' || ((C == u'-' || C == u'/') && CommentEnd(S, I) >= 0))
            First = I;
        else
            ++I;
    }
    if (First < 0) {
        FText = TrimWhite(S);
        return;
    }
    FBuffer.reserve(N);
    FBuffer += S.first(First);
    for (qsizetype I = First; I < N;) {
        const QChar C = S[I];
        if (IsQuoteOpen(C)) {
            const qsizetype J = SkipQuoted(S, I);
            FBuffer += S.sliced(I, J - I);  // a line break inside a literal is its value
            I = J;
        } else if (C == u'\r' || C == u'\n') {
            FBuffer += u' ';
            ++I;
        } else if (const qsizetype J = CommentEnd(S, I); J >= 0) {
            FBuffer += u' ';
            I = J;
        } else {
            FBuffer += C;
            ++I;
        }
    }
    FText = TrimWhite(FBuffer);
}

bool TSelectText::NextWord(qsizetype I, qsizetype& Begin, qsizetype& End) const {
    const qsizetype Start = I;
    while (I < FText.size() && IsWhite(FText[I]))
        ++I;
    if (I == Start || I >= FText.size() || !IsWordChar(FText[I]))
        return false;
    Begin = I;
    End = WordEnd(I);
    return true;
}

qsizetype TSelectText::FindMarkers(QVarLengthArray<TMarker, InlineMarkers>& Markers) const {
    const QStringView S = FText;
    const qsizetype N = S.size();
    int Depth = 0;
    bool SeenFrom = false;
    qsizetype Tail = -1;  // where the closing run of ";" began, or -1
    qsizetype I = 0;
    while (I < N) {
        const QChar C = S[I];
        if (C == u';' && Depth == 0) {
            if (Tail < 0)
                Tail = I;
            ++I;
            continue;
        }
        if (!IsWhite(C))
            Tail = -1;
        if (IsQuoteOpen(C)) {
            I = SkipQuoted(S, I);
            continue;
        }
        if (C == u'(') {
            ++Depth;
            ++I;
            continue;
        }
        if (C == u')') {
            if (Depth > 0)  // a stray ")" does not hide the rest
                --Depth;
            ++I;
            continue;
        }
        if (!IsWordChar(C)) {
            ++I;
            continue;
        }
        qsizetype End = WordEnd(I);
        if (Depth == 0) {
            const QStringView Word = S.sliced(I, End - I);
            qsizetype B1 = 0, E1 = 0, B2 = 0, E2 = 0;
            if (Markers.isEmpty()) {
                // A flat SELECT begins with its SELECT: a text that begins
                // otherwise (INSERT ... SELECT, WITH ... SELECT) is none.
                if (I != 0 || !WordIs(Word, QLatin1String("SELECT")))
                    return N;
                Markers.append({mkSelect, I, End});
            } else if (WordIs(Word, QLatin1String("SELECT")) || WordIs(Word, QLatin1String("UNION")) ||
                       WordIs(Word, QLatin1String("INTERSECT")) || WordIs(Word, QLatin1String("EXCEPT"))) {
                // Joined statements (a second SELECT outside brackets, or
                // UNION, INTERSECT, EXCEPT): no flat SELECT. Rebuilding one
                // of their clauses would silently drop or misplace others.
                Markers.clear();
                return N;
            } else if (WordIs(Word, QLatin1String("FROM"))) {
                if (!SeenFrom)  // the first FROM decides; later ones belong to others
                    Markers.append({mkFrom, I, End});
                SeenFrom = true;
            } else if (WordIs(Word, QLatin1String("WHERE"))) {
                Markers.append({mkWhere, I, End});
            } else if (WordIs(Word, QLatin1String("HAVING"))) {
                Markers.append({mkHaving, I, End});
            } else if (WordIs(Word, QLatin1String("ORDER")) || WordIs(Word, QLatin1String("GROUP"))) {
                if (NextWord(End, B1, E1) && WordIs(S.sliced(B1, E1 - B1), QLatin1String("BY"))) {
                    Markers.append({Word.front().toUpper() == u'O' ? mkOrder : mkGroup, I, E1});
                    End = E1;
                }
            } else if (WordIs(Word, QLatin1String("WITH"))) {
                if (NextWord(End, B1, E1) && WordIs(S.sliced(B1, E1 - B1), QLatin1String("OWNERACCESS")) &&
                    NextWord(E1, B2, E2) && WordIs(S.sliced(B2, E2 - B2), QLatin1String("OPTION"))) {
                    Markers.append({mkOwnerAccess, I, E2});
                    End = E2;
                }
            }
        }
        I = End;
    }
    return Tail < 0 ? N : Tail;
}

void TSelectText::FindClauses() {
    QVarLengthArray<TMarker, InlineMarkers> Markers;
    // A closing ";" is no part of the last clause: a rebuilt statement
    // would otherwise carry it into the middle.
    FText = TrimWhite(FText.first(FindMarkers(Markers)));
    if (Markers.isEmpty())
        return;
    const QStringView S = FText;
    const qsizetype SelectEnd = Markers.front().End;

    // The predicate: the word right behind SELECT, when it is one of the
    // three and no clause marker has begun.
    qsizetype FromBegin = S.size();
    for (const TMarker& M : Markers)
        if (M.Kind == mkFrom)
            FromBegin = M.Begin;
    qsizetype ListBegin = SelectEnd;
    FPredicate = PredicateAll;
    qsizetype B = 0, E = 0;
    if (NextWord(SelectEnd, B, E) && E <= FromBegin) {
        static constexpr struct {
            QLatin1String Key;
            QStringView Text;
        } Predicates[] = {{QLatin1String("DISTINCTROW"), PredicateDistinctRow},
                          {QLatin1String("DISTINCT"), PredicateDistinct},
                          {QLatin1String("ALL"), PredicateAll}};
        const QStringView Word = S.sliced(B, E - B);
        for (const auto& P : Predicates)
            if (WordIs(Word, P.Key)) {
                FPredicate = P.Text;
                ListBegin = E;
                break;
            }
    }
    if (FromBegin == S.size())
        return;  // no FROM: not a SELECT
    FClauses[clDistinct] = FPredicate;
    FClauses[clSelect] = TrimWhite(S.sliced(ListBegin, FromBegin - ListBegin));

    // Every other clause runs from its first marker to the next marker of
    // another clause (a FROM ends only the select list).
    static constexpr struct {
        TClause Clause;
        TMarkerKind Kind;
    } Starts[] = {{clFrom, mkFrom}, {clWhere, mkWhere}, {clGroup, mkGroup}, {clHaving, mkHaving}, {clOrder, mkOrder}};
    for (const auto& St : Starts) {
        qsizetype I = 0;
        while (I < Markers.size() && Markers[I].Kind != St.Kind)
            ++I;
        if (I == Markers.size())
            continue;
        const qsizetype Begin = Markers[I].End;
        qsizetype End = S.size();
        for (++I; I < Markers.size(); ++I) {
            const TMarkerKind K = Markers[I].Kind;
            if (K != St.Kind && K != mkSelect && K != mkFrom) {
                End = Markers[I].Begin;
                break;
            }
        }
        FClauses[St.Clause] = TrimWhite(S.sliced(Begin, End - Begin));
    }
}

// ---------------------------------------------------------------------------
// Composing.

// SQLMakeSelect over views: the one place that writes a statement.
QString Compose(const QStringView (&Parts)[clCount]) {
    static constexpr struct {
        QStringView Lead;
        bool Upper;
    } Layout[clCount] = {
        {u" ", true},           // clDistinct
        {u" ", false},          // clSelect
        {u" FROM ", true},      // clFrom
        {u" WHERE ", false},    // clWhere
        {u" GROUP BY ", true},  // clGroup
        {u" HAVING ", false},   // clHaving
        {u" ORDER BY ", true},  // clOrder
    };
    qsizetype Size = 6;
    for (int C = 0; C < clCount; ++C)
        Size += Layout[C].Lead.size() + Parts[C].size();
    QString R;
    R.reserve(Size);
    R += u"SELECT";
    for (int C = 0; C < clCount; ++C) {
        if (IsBlankText(Parts[C]))
            continue;
        R += Layout[C].Lead;
        if (Layout[C].Upper)
            AppendUpper(R, Parts[C]);
        else
            R += Parts[C];
    }
    return R;
}

// The statement rebuilt with Value in the place of clause Which.
QString Rebuild(const QString& SQL, TClause Which, const QString& Value) {
    const TSelectText T(SQL);
    QStringView Parts[clCount];
    for (int C = 0; C < clCount; ++C)
        Parts[C] = T.Clause(TClause(C));
    Parts[clDistinct] = T.Predicate();  // also for a SELECT without FROM
    Parts[Which] = Value;
    return Compose(Parts);
}

QString ClauseCaseKept(const QString& SQL, TClause C) { return TSelectText(SQL).Clause(C).toString(); }

QString ClauseUpper(const QString& SQL, TClause C) { return UpperKeepingQuoted(TSelectText(SQL).Clause(C)); }

// ---------------------------------------------------------------------------
// Literals.

// A double in the C form: the shortest text that reads back to the same
// value. No SQL literal writes an infinity or NaN: those give ZSQL_NULL.
QString FloatLiteral(double V) {
    if (!std::isfinite(V))
        return ZSQL_NULL;
    char Buf[32];
    const std::to_chars_result R = std::to_chars(Buf, Buf + sizeof Buf, V);
    return QString::fromLatin1(Buf, R.ptr - Buf);
}

// Currency exactly: the whole amount, then "." and up to four decimals
// without trailing zeros.
QString CurrencyLiteral(Currency V) {
    const bool Negative = V.Value < 0;
    const quint64 Magnitude = Negative ? 0 - quint64(V.Value) : quint64(V.Value);
    quint64 Fraction = Magnitude % quint64(Currency::Scale);
    char Buf[32];
    char* P = Buf;
    if (Negative)
        *P++ = '-';
    P = std::to_chars(P, Buf + sizeof Buf, Magnitude / quint64(Currency::Scale)).ptr;
    if (Fraction != 0) {
        *P++ = '.';
        int Digits = 4;
        while (Fraction % 10 == 0) {
            Fraction /= 10;
            --Digits;
        }
        for (int I = Digits - 1; I >= 0; --I) {
            P[I] = char('0' + Fraction % 10);
            Fraction /= 10;
        }
        P += Digits;
    }
    return QString::fromLatin1(Buf, P - Buf);
}

// Text between two ZSQL_QUOTE characters, each one inside doubled.
QString QuotedLiteral(const QString& Text) {
    const QChar Q = ZSQL_QUOTE;
    QString R;
    R.reserve(Text.size() + 2);
    R += Q;
    for (QChar C : Text) {
        if (C == Q)
            R += Q;
        R += C;
    }
    R += Q;
    return R;
}

// The number written in the C form (see SQLGetValue), or false. Never
// consults the process's format settings.
bool ReadCNumber(QStringView T, Variant& Result) {
    constexpr qsizetype MaxLength = 64;  // longer texts are no literal we write
    if (T.isEmpty() || T.size() > MaxLength)
        return false;
    char Buf[MaxLength];
    qsizetype N = 0;
    for (QChar C : T) {
        if (C.unicode() >= 128)
            return false;
        Buf[N++] = char(C.unicode());
    }
    // The form: [+-] (digits [. digits] | . digits) [(e|E) [+-] digits].
    qsizetype I = 0;
    if (Buf[I] == '+' || Buf[I] == '-')
        ++I;
    const qsizetype NumberBegin = I;
    qsizetype IntDigits = 0, FracDigits = 0;
    while (I < N && Buf[I] >= '0' && Buf[I] <= '9')
        ++I, ++IntDigits;
    bool Whole = true;
    if (I < N && Buf[I] == '.') {
        Whole = false;
        ++I;
        while (I < N && Buf[I] >= '0' && Buf[I] <= '9')
            ++I, ++FracDigits;
    }
    if (IntDigits + FracDigits == 0)
        return false;
    if (I < N && (Buf[I] == 'e' || Buf[I] == 'E')) {
        Whole = false;
        ++I;
        if (I < N && (Buf[I] == '+' || Buf[I] == '-'))
            ++I;
        qsizetype ExpDigits = 0;
        while (I < N && Buf[I] >= '0' && Buf[I] <= '9')
            ++I, ++ExpDigits;
        if (ExpDigits == 0)
            return false;
    }
    if (I != N)
        return false;
    // from_chars takes no "+"; the sign is applied by hand.
    const bool Negative = Buf[0] == '-';
    if (Whole) {
        quint64 Magnitude = 0;
        const auto R = std::from_chars(Buf + NumberBegin, Buf + N, Magnitude);
        if (R.ec == std::errc() &&
            Magnitude <= quint64(std::numeric_limits<qint64>::max()) + (Negative ? 1 : 0)) {
            const qint64 Value = Negative ? qint64(0 - Magnitude) : qint64(Magnitude);
            if (Value >= std::numeric_limits<qint32>::min() && Value <= std::numeric_limits<qint32>::max())
                Result = Variant(qint32(Value));
            else
                Result = Variant(Value);
            return true;
        }
        // Too long for 64 bits: read as a double below.
    }
    double D = 0;
    const auto R = std::from_chars(Buf + NumberBegin, Buf + N, D);
    if (R.ec != std::errc() || R.ptr != Buf + N)
        return false;
    if (Negative)
        D = -D;
    if (D == std::trunc(D) && D >= std::numeric_limits<qint32>::min() && D <= std::numeric_limits<qint32>::max())
        Result = Variant(qint32(D));
    else
        Result = Variant(D);
    return true;
}

// Text equals Word after upper-casing by the locale's rules.
bool UpperEquals(QStringView Text, const QString& Word) {
    for (QChar C : Text)
        if (C.unicode() >= 128)
            return Text.toString().toUpper() == Word;
    if (Text.size() != Word.size())
        return false;
    for (qsizetype I = 0; I < Text.size(); ++I)
        if (UpperOf(Text[I]) != Word[I].unicode())
            return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Statements and clauses.

QString SQLMakeSelect(const QString& Distinct, const QString& Select, const QString& From, const QString& Where,
                      const QString& Group, const QString& Having, const QString& Order) {
    const QStringView Parts[clCount] = {Distinct, Select, From, Where, Group, Having, Order};
    return Compose(Parts);
}

bool SQLIsSelect(const QString& SQL) {
    const TSelectText T(SQL);
    return !T.Clause(clSelect).isEmpty() && !T.Clause(clFrom).isEmpty();
}

QString SQLGetSelect(const QString& SQL) { return ClauseCaseKept(SQL, clSelect); }
QString SQLGetFrom(const QString& SQL) { return ClauseUpper(SQL, clFrom); }
QString SQLGetWhere(const QString& SQL) { return ClauseCaseKept(SQL, clWhere); }
QString SQLGetOrder(const QString& SQL) { return ClauseUpper(SQL, clOrder); }
QString SQLGetGroup(const QString& SQL) { return ClauseUpper(SQL, clGroup); }
QString SQLGetHaving(const QString& SQL) { return ClauseCaseKept(SQL, clHaving); }

QString SQLGetDistinct(const QString& SQL) {
    // The three predicate texts are literals: no allocation.
    const QStringView P = TSelectText(SQL).Predicate();
    if (P == PredicateDistinctRow)
        return QStringLiteral("DISTINCTROW");
    if (P == PredicateDistinct)
        return QStringLiteral("DISTINCT");
    if (P == PredicateAll)
        return QStringLiteral("ALL");
    return QString();
}

QString SQLSetSelect(const QString& SQL, const QString& Value) { return Rebuild(SQL, clSelect, Value); }
QString SQLSetFrom(const QString& SQL, const QString& Value) { return Rebuild(SQL, clFrom, Value); }
QString SQLSetWhere(const QString& SQL, const QString& Value) { return Rebuild(SQL, clWhere, Value); }
QString SQLSetOrder(const QString& SQL, const QString& Value) { return Rebuild(SQL, clOrder, Value); }
QString SQLSetGroup(const QString& SQL, const QString& Value) { return Rebuild(SQL, clGroup, Value); }
QString SQLSetHaving(const QString& SQL, const QString& Value) { return Rebuild(SQL, clHaving, Value); }
QString SQLSetDistinct(const QString& SQL, const QString& Value) { return Rebuild(SQL, clDistinct, Value); }

QString KeyFieldsToSQLFields(const QString& KeyFields, const QString& Table) {
    QStringView Keys(KeyFields);
    while (Keys.endsWith(u';'))
        Keys.chop(1);
    if (Keys.isEmpty())
        return QString();  // no names: no field list (not a bare "T.")
    const qsizetype Separators = Keys.count(u';');
    const qsizetype PrefixSize = Table.isEmpty() ? 0 : Table.size() + 1;
    QString R;
    R.reserve(Keys.size() + Separators + (Separators + 1) * PrefixSize);
    const auto AppendPrefix = [&] {
        if (PrefixSize > 0) {
            R += Table;
            R += u'.';
        }
    };
    AppendPrefix();
    for (QChar C : Keys) {
        if (C == u';') {
            R += u", ";
            AppendPrefix();
        } else {
            R += C;
        }
    }
    while (R.endsWith(u','))
        R.chop(1);
    return R;
}

QString SQLFieldsToKeyFields(const QString& SQLFields) {
    QStringView Fields(SQLFields);
    while (Fields.endsWith(u','))
        Fields.chop(1);
    QString R = Fields.toString();
    R.replace(u',', u';');
    while (R.endsWith(u';'))
        R.chop(1);
    return R;
}

// ---------------------------------------------------------------------------
// Values.

TZSQLDateStyle SQLKernelDateStyle() { return TZSQLDateStyle{ZSQL_DATE, CNVFMT_SQL_DATETIME}; }

QString SQLMakeValue(const Variant& Value) { return SQLMakeValue(Value, SQLKernelDateStyle()); }

QString SQLMakeValue(const Variant& Value, const TZSQLDateStyle& Style) {
    if (Value.IsArray())
        return QString();
    const quint16 Code = Value.VarType();
    if (VarTypeIsInteger(Code))
        return QString::number(Value.ToInt64());
    switch (Code) {
    case varEmpty:
    case varNull:
    case varError:
        return ZSQL_NULL;
    case varBoolean:
        return Value.ToBoolean() ? ZSQL_TRUE : ZSQL_FALSE;
    case varOleStr:
    case varString:
        return QuotedLiteral(Value.ToString());
    case varSingle:
    case varDouble:
        return FloatLiteral(Value.ToDouble());
    case varCurrency:
        return CurrencyLiteral(Value.ToCurrency());
    case varDate:
        try {
            return Style.Delimiter + FormatDateTime(Style.Format, Value.ToDate()) + Style.Delimiter;
        } catch (const Exception&) {
            return QString();  // a date outside the calendar
        }
    default:
        return QString();
    }
}

Variant SQLGetValue(const QString& Literal) {
    const QStringView T = TrimWhite(Literal);
    if (T.isEmpty())
        return Variant();
    const QChar Q = ZSQL_QUOTE;
    if (T.size() >= 2 && T.front() == Q && T.back() == Q) {
        QString R;
        R.reserve(T.size() - 2);
        for (qsizetype I = 1; I < T.size(); ++I) {
            if (T[I] == Q) {
                if (I + 1 < T.size() && T[I + 1] == Q) {
                    R += Q;
                    ++I;
                    continue;
                }
                break;  // the literal ends at the first single quote
            }
            R += T[I];
        }
        return Variant(R);
    }
    const QChar D = ZSQL_DATE;
    if (T.front() == D && T.back() == D) {
        const Variant Inner(T.size() >= 2 ? T.sliced(1, T.size() - 2).toString() : QString());
        try {
            return Variant::FromDate(CDate(Inner));
        } catch (const Exception&) {
            return Variant::Null();
        }
    }
    if (UpperEquals(T, ZSQL_TRUE))
        return Variant(true);
    if (UpperEquals(T, ZSQL_FALSE))
        return Variant(false);
    Variant Number;
    if (ReadCNumber(T, Number))
        return Number;
    // Not the C form: as the converters read it with the process's settings.
    const Variant Text(T.toString());
    const qint32 I = CInt(Text);
    const double F = CDouble(Text);
    if (double(I) == F)
        return Variant(I);
    return Variant(F);
}

QString SQLMakeFilterExpr(const QString& Field, const Variant& Value, TSQLCompareOp Operator, bool Brackets) {
    return SQLMakeFilterExpr(Field, Value, Operator, Brackets, SQLKernelDateStyle());
}

QString SQLMakeFilterExpr(const QString& Field, const Variant& Value, TSQLCompareOp Operator, bool Brackets,
                          const TZSQLDateStyle& Style) {
    QString R;
    R.reserve(Field.size() + 24);
    if (Brackets)
        R += u'(';
    const quint16 Code = Value.BaseType();
    if (Code == varEmpty || Code == varNull) {
        if (Operator == opNotEqual) {
            R += ZSQL_NOT;
            R += u" (";
            AppendUpper(R, Field);
            R += u' ';
            R += ZSQL_ISNULL;
            R += u')';
        } else {
            AppendUpper(R, Field);
            R += u' ';
            R += ZSQL_ISNULL;
        }
    } else {
        AppendUpper(R, Field);
        // An operator outside the enumeration writes no operator, so the
        // statement fails at the database instead of comparing wrongly.
        if (unsigned(Operator) < std::size(SQL_OPERATORS))
            R += SQL_OPERATORS[Operator];
        R += SQLMakeValue(Value, Style);
    }
    if (Brackets)
        R += u')';
    return R;
}

// ---------------------------------------------------------------------------
// Unit start-up.

namespace {
int UnitUsers = 0;
}

Variant FieldsToVariant(TDataSet* DataSet, const QString& /*Fields*/) {
    if (!DataSet || !DataSet->Active() || DataSet->FieldCount() == 0)
        return Variant::Null();
    const int Count = DataSet->FieldCount();
    if (Count == 1) {
        try {
            return DataSet->Fields(0)->Value();
        } catch (...) {
            return Variant::Null();
        }
    }
    Variant Result = Variant::CreateArray(0, Count - 1);
    for (int I = 0; I < Count; ++I) {
        try {
            Result.PutElement(I, DataSet->Fields(I)->Value());
        } catch (...) {
            // The element stays unassigned.
        }
    }
    return Result;
}

void Z_UtilsSQL_Initialize() {
    if (UnitUsers++ > 0)
        return;
    ZSQL_QUOTE = QLatin1Char('\'');
    ZSQL_DATE = QLatin1Char('#');
    ZSQL_LIKEANY = QLatin1Char('%');
    ZSQL_LIKEONE = QLatin1Char('_');
    ZSQL_TRUE = QStringLiteral("TRUE");
    ZSQL_FALSE = QStringLiteral("FALSE");
    ZSQL_NOT = QStringLiteral("NOT");
    ZSQL_NULL = QStringLiteral("NULL");
    ZSQL_ISNULL = QStringLiteral("IS NULL");
}

void Z_UtilsSQL_Finalize() {
    if (UnitUsers == 0 || --UnitUsers > 0)
        return;
    for (QString* S : {&ZSQL_TRUE, &ZSQL_FALSE, &ZSQL_NOT, &ZSQL_NULL, &ZSQL_ISNULL})
        *S = QString();
}
