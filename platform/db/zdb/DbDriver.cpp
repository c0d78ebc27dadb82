// DbDriver.cpp - the shared part of the driver interface: catalog look-ups,
// identifier quoting, choosing a backend from a connection string, masking
// passwords, the one-statement check and the registry of backends.
#include "DbDriver.h"

#include "Exceptions.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <cmath>
#include <array>
#include <mutex>

// --- catalog and dialect ---------------------------------------------------

int TDbTableInfo::IndexOfColumn(const QString& ColName) const {
    for (int i = 0; i < Columns.size(); ++i)
        if (Columns[i].Name.compare(ColName, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

const TDbIndex* TDbTableInfo::FindIndex(const QString& IndexName) const {
    for (const TDbIndex& I : Indexes)
        if (I.Name.compare(IndexName, Qt::CaseInsensitive) == 0) return &I;
    return nullptr;
}

QString TDbDialect::QuoteIdentifier(const QString& Name) const {
    QString R;
    R.reserve(Name.size() + 2);
    R += IdentQuoteOpen;
    for (QChar C : Name) {
        R += C;
        if (C == IdentQuoteClose) R += C;
    }
    R += IdentQuoteClose;
    return R;
}

[[noreturn]] void DatabaseError(const QString& Msg) { throw EDatabaseError(Msg); }

// --- the one-statement check -----------------------------------------------
//
// Databases disagree on how text is quoted: SQLite and Jet know '...', "..."
// and [...] and no escapes inside them; PostgreSQL knows '...' (no escapes,
// standard_conforming_strings, which the drivers set), E'..\'..' and
// $tag$...$tag$ but reads "[" as a subscript. A connection's guard reads a
// text by its database's rules (TDbQuoting); where the database is not known
// the text is scanned once under each reading, and refused if any reading
// finds a ";" followed by more than blanks and comments, so no quoting trick
// can hide a second statement from the one database that runs it.

namespace {

// What a reading knows besides '...' and "..." with doubled quotes.
enum : unsigned {
    rfBrackets = 1,    // [...]
    rfBackslash = 2,   // a backslash escapes the next character in every quote
    rfEBackslash = 4,  // ... only in E'...'
    rfDollar = 8,      // $tag$...$tag$
};

bool IsIdentChar(QChar C) { return C.isLetterOrNumber() || C == u'_' || C == u'$'; }

// Skips blanks and comments from I; true when the text ends there.
bool OnlyBlanksAndCommentsFrom(const QString& S, qsizetype I) {
    const qsizetype N = S.size();
    while (I < N) {
        const QChar C = S[I];
        if (C.isSpace() || C == u';') {
            ++I;
        } else if (C == u'-' && I + 1 < N && S[I + 1] == u'-') {
            while (I < N && S[I] != u'\n') ++I;
        } else if (C == u'/' && I + 1 < N && S[I + 1] == u'*') {
            const qsizetype E = S.indexOf(QStringLiteral("*/"), I + 2);
            if (E < 0) return true;
            I = E + 2;
        } else {
            return false;
        }
    }
    return true;
}

// True when, under the reading of the flags Reading, S holds a second statement.
bool HoldsSecondStatement(const QString& S, unsigned Reading) {
    const qsizetype N = S.size();
    qsizetype I = 0;
    while (I < N) {
        const QChar C = S[I];
        if (C == u'\'' || C == u'"' || (C == u'[' && (Reading & rfBrackets))) {
            const QChar Close = C == u'[' ? QChar(u']') : C;
            // E'...' (not the end of a longer name) takes backslash escapes.
            const bool EString = C == u'\'' && I > 0 && (S[I - 1] == u'E' || S[I - 1] == u'e') &&
                                 (I < 2 || !IsIdentChar(S[I - 2]));
            const bool Escapes = (Reading & rfBackslash) || ((Reading & rfEBackslash) && EString);
            ++I;
            while (I < N) {
                if (Escapes && S[I] == u'\\') {
                    I += 2;
                    continue;
                }
                if (S[I] == Close) {
                    if (Close != u']' && I + 1 < N && S[I + 1] == Close) {
                        I += 2;  // a doubled quote stands for itself
                        continue;
                    }
                    break;
                }
                ++I;
            }
            ++I;  // past the closing quote (or the end)
        } else if (C == u'$' && (Reading & rfDollar) && (I == 0 || !IsIdentChar(S[I - 1]))) {
            qsizetype J = I + 1;
            while (J < N && IsIdentChar(S[J]) && S[J] != u'$') ++J;
            if (J < N && S[J] == u'$') {
                const QString Tag = S.mid(I, J - I + 1);
                const qsizetype E = S.indexOf(Tag, J + 1);
                I = E < 0 ? N : E + Tag.size();
            } else {
                I = J;
            }
        } else if (C == u'-' && I + 1 < N && S[I + 1] == u'-') {
            while (I < N && S[I] != u'\n') ++I;
        } else if (C == u'/' && I + 1 < N && S[I + 1] == u'*') {
            const qsizetype E = S.indexOf(QStringLiteral("*/"), I + 2);
            I = E < 0 ? N : E + 2;
        } else if (C == u';') {
            return !OnlyBlanksAndCommentsFrom(S, I + 1);
        } else {
            ++I;
        }
    }
    return false;
}

}  // namespace

void CheckSingleStatement(const QString& SQL, TDbQuoting Quoting) {
    if (!SQL.contains(u';')) return;
    static constexpr unsigned AnyReadings[] = {rfBrackets, 0, rfBackslash, rfDollar};
    static constexpr unsigned SQLiteReading[] = {rfBrackets};
    static constexpr unsigned PgReading[] = {rfEBackslash | rfDollar};
    const auto Check = [&](const auto& Readings) {
        for (unsigned R : Readings)
            if (HoldsSecondStatement(SQL, R)) DatabaseError(QStringLiteral("Only one SQL statement allowed"));
    };
    switch (Quoting) {
    case TDbQuoting::Brackets: Check(SQLiteReading); break;
    case TDbQuoting::PostgreSQL: Check(PgReading); break;
    case TDbQuoting::Any: Check(AnyReadings); break;
    }
}

// --- connection strings ----------------------------------------------------

TDbBackend DbBackendFor(const QString& ConnectionString, QString* Target) {
    const QString S = ConnectionString.trimmed();
    auto Result = [&](TDbBackend B, const QString& T) {
        if (Target) *Target = T;
        return B;
    };
    if (S.isEmpty()) return Result(TDbBackend::None, QString());
    if (S.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive)) return Result(TDbBackend::Jet, S);
    if (S.startsWith(QStringLiteral("ODBC;"), Qt::CaseInsensitive))
        return Result(TDbBackend::ODBC, S.mid(5));
    static const QRegularExpression OdbcKey(QStringLiteral("(^|[;\\s])(DSN|DRIVER|FILEDSN)\\s*="),
                                            QRegularExpression::CaseInsensitiveOption);
    if (OdbcKey.match(S).hasMatch()) return Result(TDbBackend::ODBC, S);
    if (S.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ||
        S.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive))
        return Result(TDbBackend::PostgreSQL, S);
    static const QRegularExpression KeyValue(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\s*="));
    if (KeyValue.match(S).hasMatch()) return Result(TDbBackend::PostgreSQL, S);
    if (S.contains(u'/') || S.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive) ||
        S.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive) ||
        S.endsWith(QStringLiteral(".sqlite"), Qt::CaseInsensitive) ||
        S.endsWith(QStringLiteral(".sqlite3"), Qt::CaseInsensitive))
        return Result(TDbBackend::SQLite, S);
    // A bare name: the ODBC data source of that name, braced when it holds
    // characters that would end or open an attribute.
    QString Name = S;
    if (Name.contains(u';') || Name.contains(u'{') || Name.contains(u'}') || Name.contains(u'='))
        Name = u'{' + Name.replace(QStringLiteral("}"), QStringLiteral("}}")) + u'}';
    return Result(TDbBackend::ODBC, QStringLiteral("DSN=") + Name);
}

// --- the registry ----------------------------------------------------------

namespace {

constexpr int BackendCount = int(TDbBackend::SQLite) + 1;

struct TDbRegistry {
    std::mutex Lock;
    std::array<TDbDriverFactory, BackendCount> Factories{};
    TDbConnectionWrapper Wrapper = nullptr;
};

TDbRegistry& Registry() {
    static TDbRegistry R;
    return R;
}

QString BackendText(TDbBackend B) {
    switch (B) {
    case TDbBackend::None: return QStringLiteral("None");
    case TDbBackend::Jet: return QStringLiteral("Jet");
    case TDbBackend::ODBC: return QStringLiteral("ODBC");
    case TDbBackend::PostgreSQL: return QStringLiteral("PostgreSQL");
    case TDbBackend::SQLite: return QStringLiteral("SQLite");
    }
    return QString();
}

}  // namespace

void RegisterDbDriver(TDbBackend Backend, TDbDriverFactory Factory) {
    TDbRegistry& R = Registry();
    std::lock_guard<std::mutex> G(R.Lock);
    R.Factories[size_t(Backend)] = Factory;
}

void SetDbConnectionWrapper(TDbConnectionWrapper Wrapper) {
    TDbRegistry& R = Registry();
    std::lock_guard<std::mutex> G(R.Lock);
    R.Wrapper = Wrapper;
}

std::unique_ptr<IDbConnection> DbConnect(const TDbConnectParams& Params) {
    TDbDriverFactory F;
    TDbConnectionWrapper W;
    {
        TDbRegistry& R = Registry();
        std::lock_guard<std::mutex> G(R.Lock);
        F = R.Factories[size_t(Params.Backend)];
        W = R.Wrapper;
    }
    if (!F) DatabaseError(QStringLiteral("No database driver for %1").arg(BackendText(Params.Backend)));
    std::unique_ptr<IDbConnection> C = F(Params);
    if (W) C = W(std::move(C));
    return C;
}

// --- shared value helpers --------------------------------------------------

QString DbDateTimeText(TDateTime Value) {
    // Whole milliseconds, rounded once, so 23:59:59.9996 becomes the next day.
    const qint64 Ms = qint64(std::llround(Value * 86400000.0));
    qint64 Day = Ms / 86400000;
    qint64 MsOfDay = Ms % 86400000;
    if (MsOfDay < 0) {  // before 1899-12-30 the fraction still counts forward
        MsOfDay = -MsOfDay;
    }
    const QDate D = QDate(1899, 12, 30).addDays(Day);
    const QTime T = QTime::fromMSecsSinceStartOfDay(int(MsOfDay));
    return QStringLiteral("%1-%2-%3 %4")
        .arg(D.year(), 4, 10, QChar(u'0'))
        .arg(D.month(), 2, 10, QChar(u'0'))
        .arg(D.day(), 2, 10, QChar(u'0'))
        .arg(T.toString(QStringLiteral("HH:mm:ss.zzz")));
}

bool DbParseDateTime(const QString& Text, TDateTime& Value) {
    static const QRegularExpression Re(QStringLiteral(
        "^\\s*(?:(-?\\d{4,})-(\\d{1,2})-(\\d{1,2}))?(?:(?:^|[T ])(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?)?"
        "\\s*(?:Z|[+-]\\d{2}(?::?\\d{2})?)?\\s*$"));
    const QRegularExpressionMatch M = Re.match(Text);
    if (!M.hasMatch() || (M.captured(1).isEmpty() && M.captured(4).isEmpty())) return false;
    double Days = 0;
    if (!M.captured(1).isEmpty()) {
        const QDate D(M.captured(1).toInt(), M.captured(2).toInt(), M.captured(3).toInt());
        if (!D.isValid()) return false;
        Days = double(QDate(1899, 12, 30).daysTo(D));
    }
    double Frac = 0;
    if (!M.captured(4).isEmpty()) {
        const int H = M.captured(4).toInt(), Mi = M.captured(5).toInt(), S = M.captured(6).toInt();
        if (H > 23 || Mi > 59 || S > 59) return false;
        const QString F = (M.captured(7) + QStringLiteral("000")).left(3);
        Frac = (((H * 60.0 + Mi) * 60.0 + S) * 1000.0 + F.toInt()) / 86400000.0;
    }
    // Before 1899-12-30 the day counts back but the time of day forward.
    Value = Days < 0 ? Days - Frac : Days + Frac;
    return true;
}
