// DbDriver.cpp - the shared part of the driver interface: catalog look-ups,
// identifier quoting, choosing a backend from a connection string, masking
// passwords, the one-statement check and the registry of backends.
#include "DbDriver.h"

#include "Exceptions.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <array>
#include <memory>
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
    switch (ConnectionFormOf(S)) {
    case TConnectionForm::None: return Result(TDbBackend::None, QString());
    case TConnectionForm::File:
        if (S.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive)) return Result(TDbBackend::Jet, S);
        return Result(TDbBackend::SQLite, S);
    case TConnectionForm::Odbc:
        if (S.startsWith(QStringLiteral("ODBC;"), Qt::CaseInsensitive)) return Result(TDbBackend::ODBC, S.mid(5));
        return Result(TDbBackend::ODBC, S);
    case TConnectionForm::PgUri:
    case TConnectionForm::PgKeywords: return Result(TDbBackend::PostgreSQL, S);
    case TConnectionForm::DataSourceName: break;
    }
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

// --- masking what a driver says -------------------------------------------
//
// A library may repeat a password in its message (libpq names a value it
// cannot decode, SQLite a URI authority it refuses). Every message of a
// connection passes through MaskPasswords with the connection's passwords
// before anyone sees it: at connect in DbConnect, afterwards in the masking
// connection below, which wraps every connection that has a password.

namespace {

using TSecrets = std::shared_ptr<const QStringList>;

// Runs Call; an EDatabaseError leaves it with its message masked.
template<class F>
decltype(auto) Masked(const TSecrets& Secrets, F&& Call) {
    try {
        return Call();
    } catch (EDatabaseError& E) {
        E.SetMessage(MaskPasswords(E.Message(), *Secrets));
        throw;
    }
}

class TDbMaskedStatement final : public IDbStatement {
public:
    TDbMaskedStatement(std::unique_ptr<IDbStatement> Inner, TSecrets Secrets)
        : FInner(std::move(Inner)), FSecrets(std::move(Secrets)) {}
    int ParamCount() const override { return FInner->ParamCount(); }
    void Bind(int Index, const Variant& Value) override {
        Masked(FSecrets, [&] { FInner->Bind(Index, Value); });
    }
    bool BindRow(int First, const Variant* Values, const int* Pos, int Count) override {
        return Masked(FSecrets, [&] { return FInner->BindRow(First, Values, Pos, Count); });
    }
    void ClearBindings() override { Masked(FSecrets, [&] { FInner->ClearBindings(); }); }
    void Execute() override { Masked(FSecrets, [&] { FInner->Execute(); }); }
    bool Fetch() override { return Masked(FSecrets, [&] { return FInner->Fetch(); }); }
    void Reset() override { Masked(FSecrets, [&] { FInner->Reset(); }); }
    int ColumnCount() const override { return FInner->ColumnCount(); }
    QString ColumnName(int Index) const override { return Masked(FSecrets, [&] { return FInner->ColumnName(Index); }); }
    TFieldType ColumnType(int Index) const override {
        return Masked(FSecrets, [&] { return FInner->ColumnType(Index); });
    }
    Variant Value(int Index) const override { return Masked(FSecrets, [&] { return FInner->Value(Index); }); }
    void AppendValues(int Count, TRowValues& Out) const override {
        Masked(FSecrets, [&] { FInner->AppendValues(Count, Out); });
    }
    qint64 RowsAffected() const override { return FInner->RowsAffected(); }
    bool StoredAs(int Index, const Variant& Bound, Variant& Stored) const override {
        return FInner->StoredAs(Index, Bound, Stored);
    }
    bool StoredAsStands(int Index, const Variant& Bound) const override {
        return FInner->StoredAsStands(Index, Bound);
    }

private:
    std::unique_ptr<IDbStatement> FInner;
    TSecrets FSecrets;
};

class TDbMaskedConnection final : public IDbConnection {
public:
    TDbMaskedConnection(std::unique_ptr<IDbConnection> Inner, TSecrets Secrets)
        : FInner(std::move(Inner)), FSecrets(std::move(Secrets)) {}
    QString BackendName() const override { return FInner->BackendName(); }
    bool ReadOnly() const override { return FInner->ReadOnly(); }
    std::unique_ptr<IDbStatement> Prepare(const QString& SQL) override {
        return std::make_unique<TDbMaskedStatement>(Masked(FSecrets, [&] { return FInner->Prepare(SQL); }), FSecrets);
    }
    std::unique_ptr<IDbStatement> PrepareInsert(const QString& Table, const QStringList& Columns) override {
        return std::make_unique<TDbMaskedStatement>(
            Masked(FSecrets, [&] { return FInner->PrepareInsert(Table, Columns); }), FSecrets);
    }
    std::unique_ptr<IDbStatement> PrepareUpdate(const QString& Table, const QStringList& Columns,
                                                const QStringList& KeyColumns, const std::vector<bool>& KeyIsNull) override {
        return std::make_unique<TDbMaskedStatement>(
            Masked(FSecrets, [&] { return FInner->PrepareUpdate(Table, Columns, KeyColumns, KeyIsNull); }), FSecrets);
    }
    void StartTransaction() override { Masked(FSecrets, [&] { FInner->StartTransaction(); }); }
    void Commit() override { Masked(FSecrets, [&] { FInner->Commit(); }); }
    void Rollback() override { Masked(FSecrets, [&] { FInner->Rollback(); }); }
    bool InTransaction() const override { return FInner->InTransaction(); }
    TDbTableInfo TableInfo(const QString& Table) override {
        return Masked(FSecrets, [&] { return FInner->TableInfo(Table); });
    }
    const TDbDialect& Dialect() const override { return FInner->Dialect(); }

private:
    std::unique_ptr<IDbConnection> FInner;
    TSecrets FSecrets;
};

}  // namespace

QStringList DbConnectionPasswords(const TDbConnectParams& Params) {
    QStringList R = ConnectionPasswords(Params.Target);
    R << Params.Password << Params.OtherPasswords;
    R.removeAll(QString());
    R.removeDuplicates();
    return R;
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
    const auto Secrets = std::make_shared<const QStringList>(DbConnectionPasswords(Params));
    std::unique_ptr<IDbConnection> C = Masked(Secrets, [&] { return F(Params); });
    const bool AnyMasked = std::any_of(Secrets->begin(), Secrets->end(),
                                       [](const QString& S) { return S.size() >= MinMaskedPasswordLength; });
    if (AnyMasked) C = std::make_unique<TDbMaskedConnection>(std::move(C), Secrets);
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

bool IDbStatement::FetchRows(Variant* Out, int Columns, int Max, int& Rows) {
    bool Owning = false;
    Rows = 0;
    while (Rows < Max && Fetch()) {
        Variant* Row = Out + size_t(Rows) * size_t(Columns);
        int Made = 0;
        try {
            for (; Made < Columns; ++Made) {
                new (Row + Made) Variant(Value(Made));
                Owning = Owning || !Row[Made].OwnsNothing();
            }
        } catch (...) {
            while (Made > 0) Row[--Made].~Variant();
            throw;
        }
        ++Rows;
    }
    return Owning;
}

std::unique_ptr<IDbStatement> IDbConnection::PrepareUpdate(const QString& Table, const QStringList& Columns,
                                                           const QStringList& KeyColumns,
                                                           const std::vector<bool>& KeyIsNull) {
    return Prepare(UpdateText(Table, Columns, KeyColumns, KeyIsNull));
}

QString IDbConnection::UpdateText(const QString& Table, const QStringList& Columns, const QStringList& KeyColumns,
                                  const std::vector<bool>& KeyIsNull) const {
    const TDbDialect& D = Dialect();
    QStringList Sets;
    for (const QString& C : Columns) Sets << D.QuoteIdentifier(C) + QStringLiteral(" = ?");
    QStringList Terms;
    for (qsizetype i = 0; i < KeyColumns.size(); ++i) {
        const bool Null = size_t(i) < KeyIsNull.size() && KeyIsNull[size_t(i)];
        Terms << D.QuoteIdentifier(KeyColumns[i]) + (Null ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?"));
    }
    return QStringLiteral("UPDATE ") + D.QuoteIdentifier(Table) + QStringLiteral(" SET ") + Sets.join(QStringLiteral(", ")) +
           QStringLiteral(" WHERE ") + Terms.join(QStringLiteral(" AND "));
}
