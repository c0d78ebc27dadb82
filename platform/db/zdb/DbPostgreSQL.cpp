// DbPostgreSQL.cpp - the PostgreSQL backend over libpq.
//
// A connection is one PGconn opened with PQconnectdbParams: the connection
// string goes in as "dbname" with expand_dbname set (so keyword strings and
// postgresql:// URIs both work), user name and password as keywords of
// their own, never pasted into a string. Every statement is a server-side
// prepared statement of its own name, deallocated with the statement
// object; "?" parameters are rewritten to $1..$n outside quoted text.
// Values travel in libpq's text form and are read by the column's type
// (its OID and type modifier), never by the statement (type table in
// docs/design.md). A result is received whole by Execute; Fetch walks it.
//
// Executing a prepared statement is one round trip (PQexecPrepared) and,
// for a statement run again and again (a load by key), allocates nothing
// of the backend's own: the parameter arrays live with the statement, an
// integer parameter is written into its kept buffer, and the columns are
// described again only when a result's shape differs from the described
// one.
//
// Transactions: BEGIN/COMMIT/ROLLBACK; outside one, each statement commits
// on its own (the server's autocommit).
#include "DbDriver.h"
#include "DbValueText.h"

#include <QHash>
#include <QTimeZone>
#include <QVector>
#include <charconv>
#include <cstring>
#include <limits>
#include <utility>
#include <memory>
#include <vector>
#include <libpq-fe.h>

namespace {

// Type OIDs of the built-in types that the backend reads natively.
enum : Oid {
    PgBool = 16, PgBytea = 17, PgName = 19, PgInt8 = 20, PgInt2 = 21, PgInt4 = 23, PgText = 25,
    PgOid = 26, PgFloat4 = 700, PgFloat8 = 701, PgMoney = 790, PgBpchar = 1042, PgVarchar = 1043,
    PgDate = 1082, PgTime = 1083, PgTimestamp = 1114, PgTimestampTz = 1184, PgTimeTz = 1266,
    PgNumeric = 1700,
};

// How a column's text is turned into a variant.
enum class TPgKind { Text, Boolean, Int32, Int64, Double, Currency, Numeric, Date, Bytes };

// The highest numeric precision read as a double without losing digits.
constexpr int PgMaxDoublePrecision = 15;
// The highest numeric precision (with at most four decimals) that fits a
// currency amount.
constexpr int PgMaxCurrencyPrecision = 18;

struct TPgColumnType {
    TPgKind Kind = TPgKind::Text;
    TFieldType FieldType = ftString;
    int Size = 0;
};

// A column's kind from its type OID and modifier: the same column reads the
// same way in every statement.
TPgColumnType PgColumnType(Oid Type, int TypMod) {
    switch (Type) {
    case PgBool: return {TPgKind::Boolean, ftBoolean, 0};
    case PgInt2: return {TPgKind::Int32, ftSmallint, 0};
    case PgInt4: return {TPgKind::Int32, ftInteger, 0};
    case PgInt8:
    case PgOid: return {TPgKind::Int64, ftLargeint, 0};
    case PgFloat4:
    case PgFloat8: return {TPgKind::Double, ftFloat, 0};
    case PgMoney: return {TPgKind::Currency, ftCurrency, 0};
    case PgNumeric: {
        if (TypMod >= 4) {
            const int Precision = ((TypMod - 4) >> 16) & 0xffff;
            const int Scale = (TypMod - 4) & 0xffff;
            if (Scale <= 4 && Precision <= PgMaxCurrencyPrecision && Precision - Scale <= 14)
                return {TPgKind::Currency, ftBCD, 0};
            if (Precision <= PgMaxDoublePrecision)
                return {TPgKind::Double, ftFloat, 0};
        }
        // Unconstrained or too wide for a double: the exact text.
        return {TPgKind::Numeric, ftString, 0};
    }
    case PgDate: return {TPgKind::Date, ftDate, 0};
    case PgTime:
    case PgTimeTz: return {TPgKind::Date, ftTime, 0};
    case PgTimestamp:
    case PgTimestampTz: return {TPgKind::Date, ftDateTime, 0};
    case PgBytea: return {TPgKind::Bytes, ftBlob, 0};
    case PgBpchar:
    case PgVarchar: return {TPgKind::Text, ftString, TypMod >= 4 ? TypMod - 4 : 0};
    case PgName: return {TPgKind::Text, ftString, 63};
    default: return {TPgKind::Text, ftString, 0};
    }
}

// The primary message of a failed result, else the connection's message.
QString PgErrorText(PGconn* Conn, const PGresult* Result) {
    if (Result) {
        if (const char* Primary = PQresultErrorField(Result, PG_DIAG_MESSAGE_PRIMARY))
            return QString::fromUtf8(Primary);
    }
    return QString::fromUtf8(PQerrorMessage(Conn)).trimmed();
}

// Owns one PGresult.
struct TPgResult {
    PGresult* R = nullptr;
    TPgResult() = default;
    explicit TPgResult(PGresult* Result) : R(Result) {}
    ~TPgResult() { PQclear(R); }
    TPgResult(const TPgResult&) = delete;
    TPgResult& operator=(const TPgResult&) = delete;
    TPgResult(TPgResult&& O) noexcept : R(std::exchange(O.R, nullptr)) {}
    TPgResult& operator=(TPgResult&& O) noexcept {
        std::swap(R, O.R);
        return *this;
    }
};

// Rewrites "?" placeholders to $1..$n outside string literals ('..',
// E'..' with backslash escapes), quoted identifiers, dollar-quoted text and
// comments. Count receives the number of parameters.
QString RewritePlaceholders(const QString& S, int& Count) {
    Count = 0;
    QString R;
    R.reserve(S.size() + 8);
    const qsizetype N = S.size();
    qsizetype I = 0;
    auto IsIdent = [](QChar C) { return C.isLetterOrNumber() || C == u'_' || C == u'$'; };
    while (I < N) {
        const QChar C = S[I];
        if (C == u'\'' || C == u'"') {
            const bool Backslash = C == u'\'' && I > 0 && (S[I - 1] == u'E' || S[I - 1] == u'e')
                                   && (I < 2 || !IsIdent(S[I - 2]));
            qsizetype J = I + 1;
            while (J < N) {
                if (Backslash && S[J] == u'\\') {
                    J += 2;
                    continue;
                }
                if (S[J] == C) {
                    if (J + 1 < N && S[J + 1] == C) {
                        J += 2;
                        continue;
                    }
                    break;
                }
                ++J;
            }
            J = qMin(J + 1, N);
            R += QStringView(S).mid(I, J - I);
            I = J;
        } else if (C == u'$' && (I == 0 || !IsIdent(S[I - 1]))) {
            qsizetype J = I + 1;
            while (J < N && IsIdent(S[J]) && S[J] != u'$' && !S[J].isDigit())
                ++J;
            if (J < N && S[J] == u'$') {
                const QString Tag = S.mid(I, J - I + 1);
                const qsizetype E = S.indexOf(Tag, J + 1);
                const qsizetype End = E < 0 ? N : E + Tag.size();
                R += QStringView(S).mid(I, End - I);
                I = End;
            } else {
                R += C;
                ++I;
            }
        } else if (C == u'-' && I + 1 < N && S[I + 1] == u'-') {
            qsizetype J = S.indexOf(u'\n', I);
            J = J < 0 ? N : J;
            R += QStringView(S).mid(I, J - I);
            I = J;
        } else if (C == u'/' && I + 1 < N && S[I + 1] == u'*') {
            const qsizetype E = S.indexOf(QStringLiteral("*/"), I + 2);
            const qsizetype End = E < 0 ? N : E + 2;
            R += QStringView(S).mid(I, End - I);
            I = End;
        } else if (C == u'?') {
            R += u'$' + QString::number(++Count);
            ++I;
        } else {
            R += C;
            ++I;
        }
    }
    return R;
}

// The libpq connection that a connection and its statements share: a
// statement that outlives its connection finds Conn null and raises
// instead of touching a closed connection.
struct TPgSession {
    PGconn* Conn = nullptr;
    quint64 StatementCount = 0;
    TDbQuoting Quoting = TDbQuoting::Any;  // the one-statement check's reading

    PGconn* Live() const {
        if (!Conn)
            DatabaseError(QStringLiteral("The connection is closed"));
        return Conn;
    }
};

class TPgStatement final : public IDbStatement {
public:
    TPgStatement(std::shared_ptr<TPgSession> Session, const QString& SQL);
    ~TPgStatement() override;

    int ParamCount() const override { return FParams.size(); }
    void Bind(int Index, const Variant& Value) override;
    void ClearBindings() override;
    void Execute() override;
    bool Fetch() override;
    void Reset() override;
    int ColumnCount() const override { return FColumns.size(); }
    QString ColumnName(int Index) const override { return Column(Index).Name; }
    TFieldType ColumnType(int Index) const override { return Column(Index).Type.FieldType; }
    Variant Value(int Index) const override;
    qint64 RowsAffected() const override { return FRowsAffected; }

private:
    struct TColumn {
        QString Name;
        TPgColumnType Type;
        QByteArray RawName;  // what Name and Type were read from
        Oid TypeOid = 0;
        int TypMod = -1;
    };
    struct TParam {
        QByteArray Text;  // its capacity is kept from one binding to the next
        bool Null = true;
        bool Binary = false;
    };
    const TColumn& Column(int Index) const;
    // Reads R's columns unless they are the ones described already.
    void Describe(const PGresult* R);

    std::shared_ptr<TPgSession> FSession;
    QByteArray FName;
    QVector<TParam> FParams;
    // PQexecPrepared's arrays, one entry per parameter, refilled by Execute.
    std::vector<const char*> FValues;
    std::vector<int> FLengths, FFormats;
    QVector<TColumn> FColumns;
    TPgResult FResult;
    int FRow = -1;  // -1 before the first row; PQntuples when done
    int FRows = 0;
    qint64 FRowsAffected = 0;
    bool FExecuted = false;
};

class TPgConnection final : public IDbConnection {
public:
    explicit TPgConnection(const TDbConnectParams& P);
    ~TPgConnection() override;

    QString BackendName() const override { return QStringLiteral("PostgreSQL"); }
    bool ReadOnly() const override { return false; }
    std::unique_ptr<IDbStatement> Prepare(const QString& SQL) override;
    std::unique_ptr<IDbStatement> PrepareInsert(const QString& Table, const QStringList& Columns) override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return FInTransaction; }
    TDbTableInfo TableInfo(const QString& Table) override;
    const TDbDialect& Dialect() const override { return FDialect; }

private:
    void Command(const char* SQL);
    // Runs a catalog query with text parameters.
    TPgResult Query(const char* SQL, std::initializer_list<QByteArray> Params);

    std::shared_ptr<TPgSession> FSession = std::make_shared<TPgSession>();
    PGconn* FConn = nullptr;  // FSession->Conn, for the connection's own calls
    TDbDialect FDialect;
    bool FInTransaction = false;
};

// --- statement --------------------------------------------------------------

TPgStatement::TPgStatement(std::shared_ptr<TPgSession> Session, const QString& SQL)
    : FSession(std::move(Session)) {
    CheckSingleStatement(SQL, FSession->Quoting);
    int Count = 0;
    const QByteArray Text = RewritePlaceholders(SQL, Count).toUtf8();
    PGconn* Conn = FSession->Live();
    FName = "zdb_" + QByteArray::number(++FSession->StatementCount);
    TPgResult R(PQprepare(Conn, FName.constData(), Text.constData(), Count, nullptr));
    if (PQresultStatus(R.R) != PGRES_COMMAND_OK)
        DatabaseError(PgErrorText(Conn, R.R));
    FParams.resize(Count);
    FValues.resize(size_t(Count));
    FLengths.resize(size_t(Count));
    FFormats.resize(size_t(Count));
    TPgResult D(PQdescribePrepared(Conn, FName.constData()));
    if (PQresultStatus(D.R) == PGRES_COMMAND_OK)
        Describe(D.R);
}

TPgStatement::~TPgStatement() {
    // A statement of a connection in a failed transaction cannot be
    // deallocated now; the server drops it with the session.
    if (FSession->Conn) {
        const QByteArray Sql = "DEALLOCATE " + FName;
        PQclear(PQexec(FSession->Conn, Sql.constData()));
    }
}

void TPgStatement::Describe(const PGresult* R) {
    // A prepared statement's result keeps its shape (the server refuses to
    // run it otherwise), so this compares and usually returns.
    const int N = PQnfields(R);
    bool Same = N == FColumns.size();
    for (int I = 0; Same && I < N; ++I) {
        const TColumn& C = FColumns[I];
        Same = C.TypeOid == PQftype(R, I) && C.TypMod == PQfmod(R, I)
               && std::strcmp(C.RawName.constData(), PQfname(R, I)) == 0;
    }
    if (Same)
        return;
    FColumns.resize(N);
    for (int I = 0; I < N; ++I) {
        TColumn& C = FColumns[I];
        C.RawName = PQfname(R, I);
        C.Name = QString::fromUtf8(C.RawName);
        C.TypeOid = PQftype(R, I);
        C.TypMod = PQfmod(R, I);
        C.Type = PgColumnType(C.TypeOid, C.TypMod);
    }
}

const TPgStatement::TColumn& TPgStatement::Column(int Index) const {
    if (Index < 0 || Index >= FColumns.size())
        DatabaseError(QStringLiteral("Column index out of range: %1").arg(Index));
    return FColumns[Index];
}

void TPgStatement::Bind(int Index, const Variant& Value) {
    if (Index < 0 || Index >= FParams.size())
        DatabaseError(QStringLiteral("Parameter index out of range: %1").arg(Index));
    TParam& P = FParams[Index];
    if (!Value.IsArray() && VarTypeIsInteger(Value.BaseType())) {
        // The decimal text BindText makes, written into the kept buffer.
        constexpr qsizetype Digits = std::numeric_limits<qint64>::digits10 + 3;  // sign and one more
        P.Text.resize(Digits);
        const auto End = std::to_chars(P.Text.data(), P.Text.data() + Digits, Value.ToInt64()).ptr;
        P.Text.truncate(End - P.Text.constData());
        P.Null = false;
        P.Binary = false;
        return;
    }
    P.Text = zdbtext::BindText(Value, P.Null, P.Binary);
}

void TPgStatement::ClearBindings() {
    for (TParam& P : FParams)
        P = TParam();
}

void TPgStatement::Execute() {
    Reset();
    for (qsizetype I = 0; I < FParams.size(); ++I) {
        const TParam& P = FParams[I];
        FValues[size_t(I)] = P.Null ? nullptr : P.Text.constData();
        FLengths[size_t(I)] = int(P.Text.size());
        FFormats[size_t(I)] = P.Binary ? 1 : 0;
    }
    PGconn* Conn = FSession->Live();
    FResult = TPgResult(PQexecPrepared(Conn, FName.constData(), int(FParams.size()), FValues.data(),
                                       FLengths.data(), FFormats.data(), 0));
    const ExecStatusType St = PQresultStatus(FResult.R);
    if (St != PGRES_COMMAND_OK && St != PGRES_TUPLES_OK) {
        const QString Msg = PgErrorText(Conn, FResult.R);
        FResult = TPgResult();
        DatabaseError(Msg);
    }
    if (St == PGRES_TUPLES_OK)
        Describe(FResult.R);
    FRows = PQntuples(FResult.R);
    // The count of the command tag ("" when the command has none: 0).
    const char* Tuples = PQcmdTuples(FResult.R);
    qint64 Affected = 0;
    std::from_chars(Tuples, Tuples + std::strlen(Tuples), Affected);
    FRowsAffected = Affected;
    FExecuted = true;
}

bool TPgStatement::Fetch() {
    if (!FExecuted || FRow >= FRows)
        return false;
    ++FRow;
    return FRow < FRows;
}

void TPgStatement::Reset() {
    FResult = TPgResult();
    FRow = -1;
    FRows = 0;
    FRowsAffected = 0;
    FExecuted = false;
}

Variant TPgStatement::Value(int Index) const {
    const TColumn& C = Column(Index);
    if (!FExecuted || FRow < 0 || FRow >= FRows)
        DatabaseError(QStringLiteral("No current row"));
    if (PQgetisnull(FResult.R, FRow, Index))
        return Variant::Null();
    const char* Raw = PQgetvalue(FResult.R, FRow, Index);
    const QByteArrayView Text(Raw, PQgetlength(FResult.R, FRow, Index));
    switch (C.Type.Kind) {
    case TPgKind::Boolean: return Variant(Text == "t");
    case TPgKind::Int32: {
        qint32 V = 0;
        std::from_chars(Raw, Raw + Text.size(), V);
        return Variant(V);
    }
    case TPgKind::Int64: {
        qint64 V = 0;
        std::from_chars(Raw, Raw + Text.size(), V);
        return DbIntegerValue(V);
    }
    case TPgKind::Double: {
        if (Text == "NaN")
            return Variant(std::numeric_limits<double>::quiet_NaN());
        if (Text == "Infinity" || Text == "-Infinity")
            return Variant(Text[0] == '-' ? -std::numeric_limits<double>::infinity()
                                          : std::numeric_limits<double>::infinity());
        double V = 0;
        std::from_chars(Raw, Raw + Text.size(), V);
        return Variant(V);
    }
    case TPgKind::Currency: {
        // money comes with the server's currency sign and grouping.
        QByteArray Plain;
        for (char Ch : Text)
            if ((Ch >= '0' && Ch <= '9') || Ch == '.' || Ch == '-')
                Plain += Ch;
        Currency V;
        if (!zdbtext::ParseCurrency(Plain, V))
            DatabaseError(QStringLiteral("Value out of range for a currency: %1").arg(QString::fromUtf8(Text)));
        return Variant(V);
    }
    case TPgKind::Date: {
        TDateTime V = 0;
        if (!DbParseDateTime(QString::fromLatin1(Text.data(), Text.size()), V))
            DatabaseError(QStringLiteral("Date out of range: %1").arg(QString::fromUtf8(Text)));
        return Variant::FromDate(V);
    }
    case TPgKind::Bytes: {
        size_t Len = 0;
        unsigned char* Bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(Raw), &Len);
        if (!Bytes)
            DatabaseError(QStringLiteral("Out of memory"));
        const Variant R = zdbtext::ByteArrayVariant(reinterpret_cast<const char*>(Bytes), qsizetype(Len));
        PQfreemem(Bytes);
        return R;
    }
    case TPgKind::Numeric:
    case TPgKind::Text: break;
    }
    return Variant(QString::fromUtf8(Text.data(), Text.size()));
}

// --- connection -------------------------------------------------------------

void IgnoreNotice(void*, const char*) {}

TPgConnection::TPgConnection(const TDbConnectParams& P) {
    const QByteArray Target = P.Target.toUtf8(), User = P.UserName.toUtf8(), Password = P.Password.toUtf8();
    QVector<const char*> Keys{"dbname"}, Values{Target.constData()};
    if (!User.isEmpty()) {
        Keys << "user";
        Values << User.constData();
    }
    if (!Password.isEmpty()) {
        Keys << "password";
        Values << Password.constData();
    }
    Keys << "client_encoding" << "fallback_application_name" << nullptr;
    Values << "UTF8" << "zorbels" << nullptr;
    FConn = PQconnectdbParams(Keys.constData(), Values.constData(), 1);
    if (!FConn)
        DatabaseError(QStringLiteral("Out of memory"));
    if (PQstatus(FConn) != CONNECTION_OK) {
        // libpq's message names the server, the user and the reason, and
        // may quote a value it could not read: DbConnect masks it.
        const QString Msg = QString::fromUtf8(PQerrorMessage(FConn)).trimmed();
        PQfinish(FConn);
        FConn = nullptr;
        DatabaseError(Msg);
    }
    FSession->Conn = FConn;
    PQsetNoticeProcessor(FConn, IgnoreNotice, nullptr);
    // Dates in the form the reader expects, whatever the server's default;
    // times with a zone in the process's own zone, so the reader can drop
    // the offset (a zone the server does not know leaves its default).
    try {
        Command("SET DateStyle TO ISO, YMD");
        // '...' holds no escapes (a backslash stands for itself), the
        // reading the one-statement check makes of the statements.
        Command("SET standard_conforming_strings TO on");
        FDialect.Quoting = FSession->Quoting = TDbQuoting::PostgreSQL;
        QByteArray Zone = QTimeZone::systemTimeZoneId();
        if (!Zone.isEmpty()) {
            const QByteArray Set = "SET TimeZone TO '" + Zone.replace('\'', "''") + '\'';
            PQclear(PQexec(FConn, Set.constData()));
        }
    } catch (...) {
        FSession->Conn = nullptr;
        PQfinish(FConn);
        throw;
    }
}

TPgConnection::~TPgConnection() {
    FSession->Conn = nullptr;
    PQfinish(FConn);
}

void TPgConnection::Command(const char* SQL) {
    TPgResult R(PQexec(FConn, SQL));
    if (PQresultStatus(R.R) != PGRES_COMMAND_OK)
        DatabaseError(PgErrorText(FConn, R.R));
}

TPgResult TPgConnection::Query(const char* SQL, std::initializer_list<QByteArray> Params) {
    QVector<const char*> Values;
    for (const QByteArray& B : Params)
        Values << B.constData();
    TPgResult R(PQexecParams(FConn, SQL, Values.size(), nullptr, Values.constData(), nullptr, nullptr, 0));
    if (PQresultStatus(R.R) != PGRES_TUPLES_OK)
        DatabaseError(PgErrorText(FConn, R.R));
    return R;
}

std::unique_ptr<IDbStatement> TPgConnection::Prepare(const QString& SQL) {
    return std::make_unique<TPgStatement>(FSession, SQL);
}

std::unique_ptr<IDbStatement> TPgConnection::PrepareInsert(const QString& Table, const QStringList& Columns) {
    const TDbTableInfo Info = TableInfo(Table);
    QString Sql = QStringLiteral("INSERT INTO ") + FDialect.QuoteIdentifier(Info.Name);
    if (Columns.isEmpty()) {
        Sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList Names, Marks;
        for (const QString& C : Columns) {
            const int I = Info.IndexOfColumn(C);
            Names << FDialect.QuoteIdentifier(I >= 0 ? Info.Columns[I].Name : C);
            Marks << QStringLiteral("?");
        }
        Sql += QStringLiteral(" (") + Names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
               + Marks.join(QStringLiteral(", ")) + u')';
    }
    Sql += QStringLiteral(" RETURNING *");
    return Prepare(Sql);
}

void TPgConnection::StartTransaction() {
    if (FInTransaction)
        DatabaseError(QStringLiteral("A transaction is already active"));
    Command("BEGIN");
    FInTransaction = true;
}

void TPgConnection::Commit() {
    if (!FInTransaction)
        DatabaseError(QStringLiteral("No transaction is active"));
    FInTransaction = false;
    Command("COMMIT");
}

void TPgConnection::Rollback() {
    if (!FInTransaction)
        DatabaseError(QStringLiteral("No transaction is active"));
    FInTransaction = false;
    Command("ROLLBACK");
}

TDbTableInfo TPgConnection::TableInfo(const QString& Table) {
    // The table as written unquoted (folded to lower case) or by its exact
    // name; "schema.table" through the server's own name resolution.
    const QByteArray Name = Table.toUtf8();
    TPgResult Rel = Table.contains(u'.')
                        ? Query("SELECT c.oid, c.relname FROM pg_class c WHERE c.oid = to_regclass($1)", {Name})
                        : Query("SELECT c.oid, c.relname FROM pg_class c "
                                "WHERE c.relkind IN ('r','v','m','p','f') AND pg_table_is_visible(c.oid) "
                                "AND (c.relname = $1 OR c.relname = lower($1)) "
                                "ORDER BY c.relname = $1 DESC LIMIT 1",
                                {Name});
    if (PQntuples(Rel.R) == 0)
        DatabaseError(QStringLiteral("Table not found: %1").arg(Table));
    const QByteArray RelOid = PQgetvalue(Rel.R, 0, 0);
    TDbTableInfo Info;
    Info.Name = QString::fromUtf8(PQgetvalue(Rel.R, 0, 1));

    TPgResult Cols = Query(
        "SELECT a.attname, a.atttypid, a.atttypmod, a.attnotnull, a.attidentity, a.attgenerated, "
        "COALESCE(pg_get_expr(d.adbin, d.adrelid), '') "
        "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
        "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
        {RelOid});
    for (int I = 0; I < PQntuples(Cols.R); ++I) {
        TDbColumn C;
        C.Name = QString::fromUtf8(PQgetvalue(Cols.R, I, 0));
        const TPgColumnType T = PgColumnType(Oid(QByteArray(PQgetvalue(Cols.R, I, 1)).toUInt()),
                                             QByteArray(PQgetvalue(Cols.R, I, 2)).toInt());
        C.DataType = T.FieldType;
        C.Size = T.Size;
        C.NotNull = PQgetvalue(Cols.R, I, 3)[0] == 't';
        const char Identity = PQgetvalue(Cols.R, I, 4)[0];
        const char Generated = PQgetvalue(Cols.R, I, 5)[0];
        const QByteArray Default = PQgetvalue(Cols.R, I, 6);
        C.AutoInc = Identity == 'a' || Identity == 'd' || Default.startsWith("nextval(");
        // GENERATED ALWAYS identities and generated columns take no value.
        C.ReadOnly = Identity == 'a' || Generated == 's';
        if (C.AutoInc && (T.Kind == TPgKind::Int32 || T.Kind == TPgKind::Int64))
            C.DataType = ftAutoInc;
        Info.Columns << C;
    }

    TPgResult Idx = Query(
        "SELECT ic.relname, i.indisunique, i.indisprimary, a.attname "
        "FROM pg_index i JOIN pg_class ic ON ic.oid = i.indexrelid "
        "CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, ord) "
        "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
        "WHERE i.indrelid = $1::oid ORDER BY ic.relname, k.ord",
        {RelOid});
    for (int I = 0; I < PQntuples(Idx.R); ++I) {
        const QString IndexName = QString::fromUtf8(PQgetvalue(Idx.R, I, 0));
        if (Info.Indexes.isEmpty() || Info.Indexes.last().Name != IndexName) {
            TDbIndex X;
            X.Name = IndexName;
            X.Unique = PQgetvalue(Idx.R, I, 1)[0] == 't';
            X.Primary = PQgetvalue(Idx.R, I, 2)[0] == 't';
            Info.Indexes << X;
        }
        Info.Indexes.last().Fields << QString::fromUtf8(PQgetvalue(Idx.R, I, 3));
    }
    for (const TDbIndex& X : Info.Indexes)
        if (X.Primary)
            Info.PrimaryKey = X.Fields;
    return Info;
}

std::unique_ptr<IDbConnection> CreatePostgreSQLConnection(const TDbConnectParams& Params) {
    return std::make_unique<TPgConnection>(Params);
}

}  // namespace

Z_REGISTER_DB_DRIVER(TDbBackend::PostgreSQL, CreatePostgreSQLConnection)
