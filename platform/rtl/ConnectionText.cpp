// ConnectionText.cpp - finding, masking and dropping the passwords of
// connection strings. Each reading (ODBC, libpq keyword/value, URI) scans
// the whole text and reports the password values it finds; masking covers
// the union, so a text read one way by its library is safe however the
// others would read it.
#include "ConnectionText.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QVector>
#include <algorithm>

namespace {

// One password value found in a connection string.
struct TPasswordValue {
    qsizetype ValueStart = 0, ValueEnd = 0;  // the value as written: masked
    qsizetype PairStart = 0, PairEnd = 0;    // what Strip removes (key, value and one separator)
    QString Read;                            // the value as the library reads it
};

bool IsBlank(QChar C) { return C.isSpace(); }

bool OneOf(const QString& Key, std::initializer_list<const char*> Names) {
    for (const char* N : Names)
        if (Key.compare(QLatin1String(N), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int HexDigit(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

// Text with every valid "%HH" decoded; an invalid one stays as written
// (SQLite's reading; libpq refuses the whole value).
QString PercentDecoded(const QString& Text) {
    if (!Text.contains(u'%'))
        return Text;
    const QByteArray In = Text.toUtf8();
    QByteArray Out;
    Out.reserve(In.size());
    for (qsizetype I = 0; I < In.size(); ++I) {
        if (In[I] == '%' && I + 2 < In.size() && HexDigit(In[I + 1]) >= 0 && HexDigit(In[I + 2]) >= 0) {
            Out += char(HexDigit(In[I + 1]) * 16 + HexDigit(In[I + 2]));
            I += 2;
        } else {
            Out += In[I];
        }
    }
    return QString::fromUtf8(Out);
}

// --- ODBC: key=value;key={va;lue}}} ----------------------------------------

void OdbcReading(const QString& S, QVector<TPasswordValue>& Out) {
    const qsizetype N = S.size();
    qsizetype I = 0;
    while (I < N) {
        while (I < N && (IsBlank(S[I]) || S[I] == u';'))
            ++I;
        if (I >= N)
            break;
        const qsizetype KeyStart = I;
        while (I < N && S[I] != u'=' && S[I] != u';')
            ++I;
        if (I >= N || S[I] == u';')
            continue;  // an attribute without a value
        const QString Key = S.mid(KeyStart, I - KeyStart).trimmed();
        const qsizetype ValueStart = ++I;
        qsizetype J = I;
        while (J < N && S[J] == u' ')
            ++J;
        QString Read;
        qsizetype End;
        if (J < N && S[J] == u'{') {
            qsizetype K = J + 1;
            while (K < N) {
                if (S[K] == u'}') {
                    if (K + 1 < N && S[K + 1] == u'}') {
                        Read += u'}';
                        K += 2;
                        continue;
                    }
                    break;
                }
                Read += S[K++];
            }
            End = K < N ? K + 1 : N;
            // Text after the closing brace belongs to no other attribute.
            while (End < N && S[End] != u';')
                ++End;
        } else {
            End = I;
            while (End < N && S[End] != u';')
                ++End;
            Read = S.mid(I, End - I);
        }
        if (OneOf(Key, {"PWD", "PASSWORD"})) {
            TPasswordValue V;
            V.ValueStart = ValueStart;
            V.ValueEnd = End;
            V.Read = Read;
            // The pair goes with the ";" before it, or the one after it when
            // it comes first.
            qsizetype Before = KeyStart;
            while (Before > 0 && IsBlank(S[Before - 1]))
                --Before;
            if (Before > 0 && S[Before - 1] == u';') {
                V.PairStart = Before - 1;
                V.PairEnd = End;
            } else {
                V.PairStart = KeyStart;
                V.PairEnd = End < N ? End + 1 : End;
            }
            Out << V;
        }
        I = End;
    }
}

// --- libpq: key=value key = 'va\'lue' ---------------------------------------

void KeywordReading(const QString& S, QVector<TPasswordValue>& Out) {
    const qsizetype N = S.size();
    auto SkipBlanks = [&](qsizetype I) {
        while (I < N && IsBlank(S[I]))
            ++I;
        return I;
    };
    // The end of a word that libpq would take for a keyword.
    auto WordEnd = [&](qsizetype I) {
        while (I < N && S[I] != u'=' && !IsBlank(S[I]))
            ++I;
        return I;
    };
    qsizetype I = SkipBlanks(0);
    while (I < N) {
        const qsizetype KeyStart = I;
        const qsizetype KeyEnd = WordEnd(I);
        I = SkipBlanks(KeyEnd);
        if (I >= N || S[I] != u'=') {
            // libpq stops here ("missing "=""); the rest is still looked at.
            I = SkipBlanks(KeyEnd);
            continue;
        }
        I = SkipBlanks(I + 1);
        const qsizetype ValueStart = I;
        QString Read;
        qsizetype End;
        if (I < N && S[I] == u'\'') {
            qsizetype K = I + 1;
            while (K < N && S[K] != u'\'') {
                if (S[K] == u'\\' && K + 1 < N)
                    ++K;
                Read += S[K++];
            }
            End = K < N ? K + 1 : N;
        } else {
            qsizetype K = I;
            while (K < N && !IsBlank(S[K])) {
                if (S[K] == u'\\' && K + 1 < N)
                    ++K;
                Read += S[K++];
            }
            End = K;
        }
        const QString Key = S.mid(KeyStart, KeyEnd - KeyStart);
        if (OneOf(Key, {"password", "sslpassword"})) {
            // Words that no "=" follows: libpq refuses them (and names
            // them in its message), the user typed them as the password.
            qsizetype Extended = End;
            for (;;) {
                const qsizetype W = SkipBlanks(Extended);
                if (W >= N)
                    break;
                const qsizetype WEnd = WordEnd(W);
                const qsizetype After = SkipBlanks(WEnd);
                if (WEnd > W && After < N && S[After] == u'=')
                    break;  // the next keyword
                if (WEnd == W)
                    break;  // a stray "=": the next pair's business
                Extended = WEnd;
            }
            TPasswordValue V;
            V.ValueStart = ValueStart;
            V.ValueEnd = Extended;
            V.Read = Read;
            V.PairStart = KeyStart;
            V.PairEnd = SkipBlanks(Extended);
            if (V.PairEnd >= N) {
                // The last pair takes the blanks before it instead.
                V.PairEnd = N;
                while (V.PairStart > 0 && IsBlank(S[V.PairStart - 1]))
                    --V.PairStart;
            }
            Out << V;
            End = Extended;
        }
        I = SkipBlanks(End);
    }
}

// --- URIs: scheme://user:password@host/db?password=...&... -------------------

// The password of "user:password@" in the authority starting at From (just
// after "//"). Inner: a URI inside another text, which ends at a blank.
void UserInfoReading(const QString& S, qsizetype From, bool Inner, QVector<TPasswordValue>& Out,
                     qsizetype* AuthorityEnd) {
    const qsizetype N = S.size();
    qsizetype P = From;
    while (P < N && S[P] != u'@' && S[P] != u'/' && !(Inner && IsBlank(S[P])))
        ++P;
    *AuthorityEnd = P;
    if (P >= N || S[P] != u'@')
        return;
    const qsizetype Colon = S.indexOf(u':', From);
    if (Colon < 0 || Colon > P)
        return;
    TPasswordValue V;
    V.ValueStart = Colon + 1;
    V.ValueEnd = P;
    V.Read = PercentDecoded(S.mid(V.ValueStart, P - V.ValueStart));
    V.PairStart = Colon;
    V.PairEnd = P;
    Out << V;
}

void QueryReading(const QString& S, qsizetype Question, QVector<TPasswordValue>& Out) {
    const qsizetype N = S.size();
    qsizetype I = Question + 1;
    while (I < N) {
        qsizetype Amp = S.indexOf(u'&', I);
        if (Amp < 0)
            Amp = N;
        const qsizetype Eq = S.indexOf(u'=', I);
        if (Eq < 0 || Eq > Amp) {
            I = Amp + 1;
            continue;
        }
        const QString Key = PercentDecoded(S.mid(I, Eq - I));
        if (!OneOf(Key, {"password", "sslpassword", "pwd", "key", "hexkey", "textkey"})) {
            I = Amp + 1;
            continue;
        }
        // An "&" that starts no "name=value" is still the value's: libpq
        // refuses it, the user typed it as the password.
        qsizetype End = Amp;
        while (End < N) {
            qsizetype Next = S.indexOf(u'&', End + 1);
            if (Next < 0)
                Next = N;
            if (S.mid(End + 1, Next - End - 1).contains(u'='))
                break;
            End = Next;
        }
        TPasswordValue V;
        V.ValueStart = Eq + 1;
        V.ValueEnd = End;
        V.Read = PercentDecoded(S.mid(V.ValueStart, End - V.ValueStart));
        if (End < N) {
            V.PairStart = I;
            V.PairEnd = End + 1;
        } else {
            V.PairStart = I - 1;  // with the "?" or "&" before it
            V.PairEnd = N;
        }
        Out << V;
        I = End + 1;
    }
}

void UriReading(const QString& S, QVector<TPasswordValue>& Out) {
    const qsizetype N = S.size();
    qsizetype Start = 0;
    while (Start < N && IsBlank(S[Start]))
        ++Start;
    qsizetype Scheme = Start;
    while (Scheme < N && (S[Scheme].isLetterOrNumber() || S[Scheme] == u'+' || S[Scheme] == u'.' ||
                          S[Scheme] == u'-'))
        ++Scheme;
    const bool LeadingUri = Scheme > Start && S[Start].isLetter() && Scheme < N && S[Scheme] == u':';
    qsizetype QueryFrom = -1;
    if (LeadingUri) {
        if (S.mid(Scheme, 3) == QLatin1String("://")) {
            qsizetype AuthorityEnd = N;
            UserInfoReading(S, Scheme + 3, false, Out, &AuthorityEnd);
            QueryFrom = AuthorityEnd;
        } else {
            QueryFrom = Scheme + 1;  // "file:name?..."
        }
        const qsizetype Question = S.indexOf(u'?', QueryFrom);
        if (Question >= 0)
            QueryReading(S, Question, Out);
    }
    // A URI inside another text (a keyword's value, a message).
    for (qsizetype At = S.indexOf(QLatin1String("://")); At >= 0; At = S.indexOf(QLatin1String("://"), At + 3)) {
        if (LeadingUri && At == Scheme)
            continue;
        qsizetype End = 0;
        UserInfoReading(S, At + 3, true, Out, &End);
    }
}

// Every reading but the keyword one for a text in ODBC form: that reading
// would take a whole ";"-separated text for the value of its first key.
QVector<TPasswordValue> PasswordValues(const QString& S) {
    QVector<TPasswordValue> Out;
    OdbcReading(S, Out);
    if (ConnectionFormOf(S) != TConnectionForm::Odbc)
        KeywordReading(S, Out);
    UriReading(S, Out);
    return Out;
}

struct TSpan {
    qsizetype Start, End;
};

// Spans sorted and merged where they overlap (an empty span at the same
// place as another counts once).
QVector<TSpan> Merged(QVector<TSpan> Spans) {
    std::sort(Spans.begin(), Spans.end(),
              [](const TSpan& A, const TSpan& B) { return A.Start < B.Start || (A.Start == B.Start && A.End > B.End); });
    QVector<TSpan> R;
    for (const TSpan& S : Spans) {
        if (!R.isEmpty() && (S.Start < R.last().End || (S.Start == R.last().Start)))
            R.last().End = std::max(R.last().End, S.End);
        else
            R << S;
    }
    return R;
}

// S with each span replaced by With.
QString Replaced(const QString& S, const QVector<TSpan>& Spans, const QString& With) {
    QString R;
    qsizetype At = 0;
    for (const TSpan& Sp : Merged(Spans)) {
        R += QStringView(S).mid(At, Sp.Start - At);
        R += With;
        At = Sp.End;
    }
    R += QStringView(S).mid(At);
    return R;
}

}  // namespace

TConnectionForm ConnectionFormOf(const QString& ConnectionString) {
    const QString S = ConnectionString.trimmed();
    if (S.isEmpty()) return TConnectionForm::None;
    if (S.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive)) return TConnectionForm::File;
    if (S.startsWith(QStringLiteral("ODBC;"), Qt::CaseInsensitive)) return TConnectionForm::Odbc;
    static const QRegularExpression OdbcKey(QStringLiteral("(^|[;\\s])(DSN|DRIVER|FILEDSN)\\s*="),
                                            QRegularExpression::CaseInsensitiveOption);
    if (OdbcKey.match(S).hasMatch()) return TConnectionForm::Odbc;
    if (S.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ||
        S.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive))
        return TConnectionForm::PgUri;
    static const QRegularExpression KeyValue(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\s*="));
    if (KeyValue.match(S).hasMatch()) return TConnectionForm::PgKeywords;
    if (S.contains(u'/') || S.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive) ||
        S.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive) ||
        S.endsWith(QStringLiteral(".sqlite"), Qt::CaseInsensitive) ||
        S.endsWith(QStringLiteral(".sqlite3"), Qt::CaseInsensitive))
        return TConnectionForm::File;
    return TConnectionForm::DataSourceName;
}

QString MaskConnectionString(const QString& ConnectionString) {
    QVector<TSpan> Spans;
    for (const TPasswordValue& V : PasswordValues(ConnectionString))
        Spans << TSpan{V.ValueStart, V.ValueEnd};
    if (Spans.isEmpty())
        return ConnectionString;
    return Replaced(ConnectionString, Spans, QStringLiteral("***"));
}

QString StripConnectionPasswords(const QString& ConnectionString) {
    // A text that is used again is read in its own form only: another
    // reading could take a whole ODBC text for one keyword's value.
    QVector<TPasswordValue> Values;
    switch (ConnectionFormOf(ConnectionString)) {
    case TConnectionForm::PgKeywords: KeywordReading(ConnectionString, Values); break;
    case TConnectionForm::PgUri:
    case TConnectionForm::File: UriReading(ConnectionString, Values); break;
    default: OdbcReading(ConnectionString, Values); break;
    }
    QVector<TSpan> Spans;
    for (const TPasswordValue& V : Values)
        Spans << TSpan{V.PairStart, V.PairEnd};
    if (Spans.isEmpty())
        return ConnectionString;
    return Replaced(ConnectionString, Spans, QString());
}

QStringList ConnectionPasswords(const QString& ConnectionString) {
    QStringList R;
    for (const TPasswordValue& V : PasswordValues(ConnectionString)) {
        const QString Written = ConnectionString.mid(V.ValueStart, V.ValueEnd - V.ValueStart).trimmed();
        R << Written << V.Read;
        // Without its quotes or braces, as a library may quote it back.
        if (Written.size() >= 2 && (Written.front() == u'\'' || Written.front() == u'{'))
            R << Written.mid(1, Written.size() - 2);
    }
    R.removeDuplicates();
    R.removeAll(QString());
    return R;
}

QString MaskPasswords(const QString& Text, const QStringList& Passwords) {
    QString R = MaskConnectionString(Text);
    QStringList Needles;
    for (const QString& P : Passwords) {
        Needles << P;
        // A library names a part of a value it could not read: a word of it
        // between blanks (libpq), a piece between ";" (ODBC), "&" or "=" (URIs).
        qsizetype From = 0;
        for (qsizetype I = 0; I <= P.size(); ++I) {
            if (I == P.size() || IsBlank(P[I]) || P[I] == u';' || P[I] == u'&' || P[I] == u'=') {
                if (I > From && I - From < P.size())
                    Needles << P.mid(From, I - From);
                From = I + 1;
            }
        }
    }
    Needles.removeDuplicates();
    std::sort(Needles.begin(), Needles.end(), [](const QString& A, const QString& B) { return A.size() > B.size(); });
    for (const QString& N : Needles)
        if (N.size() >= MinMaskedPasswordLength)
            R.replace(N, QStringLiteral("***"));
    return R;
}
