// DbODBC.cpp - the ODBC backend over unixODBC.
//
// A connection owns an environment and a connection handle. A plain
// "DSN=name" connects with SQLConnect, the user name and password as its
// arguments; any other connection string goes to SQLDriverConnect with
// ";UID={..};PWD={..}" appended ("}" doubled) when they are given. Texts
// travel as UTF-8 through the narrow API. A source whose DBMS is SQLite is
// connected once more with "LoadExt=" naming the Unicode fold extension
// beside this library (see SqliteFold.h), so UPPER and LOWER fold every
// letter there as on the other backends.
//
// Statements are prepared with SQLPrepare; parameters are bound at Execute
// by the value's kind (numbers natively, dates as timestamp structures,
// currency as exact decimal text). A fetched row is read whole into the
// statement, so values can be asked for in any order. A value's kind
// follows the column's ODBC type (type table in docs/design.md).
//
// Transactions: autocommit is on outside a transaction and off inside;
// Commit and Rollback end it with SQLEndTran and switch autocommit back on.
//
// The inserted row: "INSERT ... RETURNING *" where the DBMS answers it
// (PostgreSQL), otherwise the insert followed by a select by primary key,
// a generated key taken from the DBMS's last id (SQLite, MySQL, SQL Server).
#include "DbDriver.h"
#include "DbValueText.h"
#include "Exceptions.h"
#include "SqliteFold.h"

#include <QFileInfo>
#include <QMap>
#include <algorithm>
#include <iterator>
#include <QRegularExpression>
#include <QVector>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <sql.h>
#include <sqlext.h>

namespace {

// Bytes fetched per SQLGetData call for texts and binary values.
constexpr SQLLEN OdbcChunkSize = 8192;
// The widest decimal read as a currency amount (at most four decimals).
constexpr int OdbcMaxCurrencyPrecision = 18;
// The widest decimal read as a double without losing digits.
constexpr int OdbcMaxDoublePrecision = 15;
// Column sizes from this up count as unbounded (long texts).
constexpr SQLULEN OdbcUnboundedSize = 65535;

bool Ok(SQLRETURN R) { return R == SQL_SUCCESS || R == SQL_SUCCESS_WITH_INFO; }

// "[SQLSTATE] text" of the first diagnostic record of a handle.
QString DiagText(SQLSMALLINT Type, SQLHANDLE Handle) {
    SQLCHAR State[6] = {0};
    SQLINTEGER Native = 0;
    SQLCHAR Text[SQL_MAX_MESSAGE_LENGTH + 1] = {0};
    SQLSMALLINT Len = 0;
    if (Handle && Ok(SQLGetDiagRec(Type, Handle, 1, State, &Native, Text, sizeof Text - 1, &Len)))
        return QStringLiteral("[%1] %2")
            .arg(QString::fromLatin1(reinterpret_cast<char*>(State)),
                 QString::fromUtf8(reinterpret_cast<char*>(Text)).trimmed());
    return QStringLiteral("ODBC call failed");
}

void Check(SQLRETURN R, SQLSMALLINT Type, SQLHANDLE Handle) {
    if (!Ok(R))
        DatabaseError(DiagText(Type, Handle));
}

// The handles a connection and its statements share. Invariant: Dbc is
// valid and connected while Open; a statement of a closed session raises
// and never touches its handle (SQLDisconnect freed it).
struct TOdbcSession {
    SQLHENV Env = SQL_NULL_HENV;
    SQLHDBC Dbc = SQL_NULL_HDBC;
    bool Open = false;
    TDbQuoting Quoting = TDbQuoting::Any;  // the one-statement check's reading (by the DBMS)

    void CheckOpen() const {
        if (!Open)
            DatabaseError(QStringLiteral("The connection is closed"));
    }
};

// How a column is read.
enum class TOdbcKind { Text, Boolean, Int32, Int64, Double, Currency, Numeric, Date, Time, Bytes };

struct TOdbcColumn {
    QString Name;
    TOdbcKind Kind = TOdbcKind::Text;
    TFieldType FieldType = ftString;
    int Size = 0;
};

// A column's kind and field type from its ODBC type, size and decimals.
void ClassifyColumn(SQLSMALLINT Type, SQLULEN Size, SQLSMALLINT Decimals, TOdbcColumn& C) {
    auto Set = [&](TOdbcKind K, TFieldType F, int S = 0) {
        C.Kind = K;
        C.FieldType = F;
        C.Size = S;
    };
    switch (Type) {
    case SQL_BIT: Set(TOdbcKind::Boolean, ftBoolean); break;
    case SQL_TINYINT:
    case SQL_SMALLINT: Set(TOdbcKind::Int32, ftSmallint); break;
    case SQL_INTEGER: Set(TOdbcKind::Int32, ftInteger); break;
    case SQL_BIGINT: Set(TOdbcKind::Int64, ftLargeint); break;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: Set(TOdbcKind::Double, ftFloat); break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        if (Decimals >= 0 && Decimals <= 4 && Size > 0 && Size <= OdbcMaxCurrencyPrecision
            && int(Size) - Decimals <= 14)
            Set(TOdbcKind::Currency, ftBCD);
        else if (Size > 0 && Size <= OdbcMaxDoublePrecision)
            Set(TOdbcKind::Double, ftFloat);
        else
            Set(TOdbcKind::Numeric, ftString);
        break;
    case SQL_TYPE_DATE:
    case SQL_DATE: Set(TOdbcKind::Date, ftDate); break;
    case SQL_TYPE_TIME:
    case SQL_TIME: Set(TOdbcKind::Time, ftTime); break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: Set(TOdbcKind::Date, ftDateTime); break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: Set(TOdbcKind::Bytes, ftBlob); break;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR: Set(TOdbcKind::Text, ftMemo); break;
    default:
        Set(TOdbcKind::Text, ftString, Size > 0 && Size < OdbcUnboundedSize ? int(Size) : 0);
        break;
    }
}

// A bound parameter: its buffer lives until the next Execute.
struct TOdbcParam {
    Variant Value;
    QByteArray Buffer;
    SQLLEN Indicator = 0;
    union {
        SQLINTEGER I32;
        SQLBIGINT I64;
        SQLDOUBLE Dbl;
        SQLCHAR Bit;
        SQL_TIMESTAMP_STRUCT Ts;
    } Native{};
};

class TOdbcStatement final : public IDbStatement {
public:
    TOdbcStatement(std::shared_ptr<TOdbcSession> Session, const QString& SQL);
    ~TOdbcStatement() override;

    int ParamCount() const override { return FParams.size(); }
    void Bind(int Index, const Variant& Value) override;
    void ClearBindings() override;
    void Execute() override;
    bool Fetch() override;
    void Reset() override;
    int ColumnCount() const override { return FColumns.size(); }
    QString ColumnName(int Index) const override { return Column(Index).Name; }
    TFieldType ColumnType(int Index) const override { return Column(Index).FieldType; }
    Variant Value(int Index) const override;
    qint64 RowsAffected() const override { return FRowsAffected; }

    // Whether Autoincrement is reported for column Index of the result.
    bool ColumnAutoIncrement(int Index) const;

private:
    const TOdbcColumn& Column(int Index) const;
    void Describe();
    void BindParameter(int Index);
    Variant ReadColumn(int Index);
    QByteArray ReadChunks(int Index, SQLSMALLINT CType, bool& IsNull);
    void Fail(SQLRETURN R) const {
        if (!Ok(R))
            DatabaseError(DiagText(SQL_HANDLE_STMT, FStmt));
    }

    std::shared_ptr<TOdbcSession> FSession;
    SQLHSTMT FStmt = SQL_NULL_HSTMT;
    QVector<TOdbcParam> FParams;
    QVector<TOdbcColumn> FColumns;
    QVector<Variant> FRow;
    bool FExecuted = false;
    bool FOnRow = false;
    bool FDone = false;
    qint64 FRowsAffected = 0;
};

// --- statement --------------------------------------------------------------

TOdbcStatement::TOdbcStatement(std::shared_ptr<TOdbcSession> Session, const QString& SQL)
    : FSession(std::move(Session)) {
    CheckSingleStatement(SQL, FSession->Quoting);
    FSession->CheckOpen();
    Check(SQLAllocHandle(SQL_HANDLE_STMT, FSession->Dbc, &FStmt), SQL_HANDLE_DBC, FSession->Dbc);
    try {
        QByteArray Text = SQL.toUtf8();
        Fail(SQLPrepare(FStmt, reinterpret_cast<SQLCHAR*>(Text.data()), SQLINTEGER(Text.size())));
        SQLSMALLINT N = 0;
        Fail(SQLNumParams(FStmt, &N));
        FParams.resize(N);
        for (TOdbcParam& P : FParams)
            P.Value = Variant::Null();
        Describe();
    } catch (...) {
        // No destructor runs for a constructor that raises.
        SQLFreeHandle(SQL_HANDLE_STMT, FStmt);
        throw;
    }
}

TOdbcStatement::~TOdbcStatement() {
    if (FSession->Open && FStmt != SQL_NULL_HSTMT)
        SQLFreeHandle(SQL_HANDLE_STMT, FStmt);
}

void TOdbcStatement::Describe() {
    SQLSMALLINT N = 0;
    if (!Ok(SQLNumResultCols(FStmt, &N)))
        N = 0;
    FColumns.resize(N);
    for (SQLSMALLINT I = 0; I < N; ++I) {
        SQLCHAR Name[512] = {0};
        SQLSMALLINT NameLen = 0, Type = 0, Decimals = 0, Nullable = 0;
        SQLULEN Size = 0;
        Fail(SQLDescribeCol(FStmt, SQLUSMALLINT(I + 1), Name, sizeof Name - 1, &NameLen, &Type, &Size, &Decimals,
                            &Nullable));
        FColumns[I].Name = QString::fromUtf8(reinterpret_cast<char*>(Name));
        ClassifyColumn(Type, Size, Decimals, FColumns[I]);
    }
}

const TOdbcColumn& TOdbcStatement::Column(int Index) const {
    if (Index < 0 || Index >= FColumns.size())
        DatabaseError(QStringLiteral("Column index out of range: %1").arg(Index));
    return FColumns[Index];
}

bool TOdbcStatement::ColumnAutoIncrement(int Index) const {
    SQLLEN Auto = SQL_FALSE;
    if (!Ok(SQLColAttribute(FStmt, SQLUSMALLINT(Index + 1), SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &Auto)))
        return false;
    return Auto == SQL_TRUE;
}

void TOdbcStatement::Bind(int Index, const Variant& Value) {
    if (Index < 0 || Index >= FParams.size())
        DatabaseError(QStringLiteral("Parameter index out of range: %1").arg(Index));
    FParams[Index].Value = Value;
}

void TOdbcStatement::ClearBindings() {
    for (TOdbcParam& P : FParams)
        P.Value = Variant::Null();
}

void TOdbcStatement::BindParameter(int Index) {
    TOdbcParam& P = FParams[Index];
    const Variant& V = P.Value;
    SQLSMALLINT CType = SQL_C_CHAR, SqlType = SQL_VARCHAR, Decimals = 0;
    SQLULEN Size = 0;
    SQLPOINTER Data = nullptr;
    SQLLEN BufLen = 0;
    P.Indicator = 0;
    const quint16 T = V.BaseType();
    if (V.IsArray()) {
        P.Buffer = zdbtext::VariantBytes(V);
        CType = SQL_C_BINARY;
        SqlType = SQL_LONGVARBINARY;
        Size = SQLULEN(qMax<qsizetype>(P.Buffer.size(), 1));
        Data = P.Buffer.data();
        BufLen = P.Indicator = SQLLEN(P.Buffer.size());
    } else if (T == varEmpty || T == varNull) {
        // The parameter's own type where the driver knows it.
        SQLSMALLINT Described = 0, DescDecimals = 0, Nullable = 0;
        SQLULEN DescSize = 0;
        if (Ok(SQLDescribeParam(FStmt, SQLUSMALLINT(Index + 1), &Described, &DescSize, &DescDecimals, &Nullable))
            && Described != 0) {
            SqlType = Described;
            Size = DescSize;
            Decimals = DescDecimals;
        }
        P.Indicator = SQL_NULL_DATA;
    } else if (T == varBoolean) {
        P.Native.Bit = V.ToBoolean() ? 1 : 0;
        CType = SQL_C_BIT;
        SqlType = SQL_BIT;
        Size = 1;
        Data = &P.Native.Bit;
    } else if (T == varInt64 || T == varLongWord) {
        P.Native.I64 = V.ToInt64();
        CType = SQL_C_SBIGINT;
        SqlType = SQL_BIGINT;
        Size = 19;
        Data = &P.Native.I64;
    } else if (VarTypeIsInteger(T)) {
        P.Native.I32 = V.ToInteger();
        CType = SQL_C_SLONG;
        SqlType = SQL_INTEGER;
        Size = 10;
        Data = &P.Native.I32;
    } else if (T == varSingle || T == varDouble) {
        P.Native.Dbl = V.ToDouble();
        CType = SQL_C_DOUBLE;
        SqlType = SQL_DOUBLE;
        Size = 15;
        Data = &P.Native.Dbl;
    } else if (T == varCurrency) {
        P.Buffer = zdbtext::FormatCurrency(V.ToCurrency());
        SqlType = SQL_DECIMAL;
        Size = 19;
        Decimals = 4;
        Data = P.Buffer.data();
        BufLen = P.Indicator = SQLLEN(P.Buffer.size());
    } else if (T == varDate) {
        const QByteArray Iso = DbDateTimeText(V.ToDate()).toLatin1();  // yyyy-MM-dd HH:mm:ss.zzz
        SQL_TIMESTAMP_STRUCT& Ts = P.Native.Ts;
        Ts.year = SQLSMALLINT(Iso.left(4).toInt());
        Ts.month = SQLUSMALLINT(Iso.mid(5, 2).toInt());
        Ts.day = SQLUSMALLINT(Iso.mid(8, 2).toInt());
        Ts.hour = SQLUSMALLINT(Iso.mid(11, 2).toInt());
        Ts.minute = SQLUSMALLINT(Iso.mid(14, 2).toInt());
        Ts.second = SQLUSMALLINT(Iso.mid(17, 2).toInt());
        Ts.fraction = SQLUINTEGER(Iso.mid(20, 3).toInt()) * 1000000u;
        CType = SQL_C_TYPE_TIMESTAMP;
        SqlType = SQL_TYPE_TIMESTAMP;
        Size = 23;
        Decimals = 3;
        Data = &Ts;
        BufLen = sizeof Ts;
    } else if (T == varOleStr || T == varString) {
        P.Buffer = V.ToString().toUtf8();
        SqlType = P.Buffer.size() > 4000 ? SQL_LONGVARCHAR : SQL_VARCHAR;
        Size = SQLULEN(qMax<qsizetype>(P.Buffer.size(), 1));
        Data = P.Buffer.data();
        BufLen = P.Indicator = SQLLEN(P.Buffer.size());
    } else {
        DatabaseError(QStringLiteral("Cannot pass a value of variant type %1 to the database").arg(T));
    }
    Fail(SQLBindParameter(FStmt, SQLUSMALLINT(Index + 1), SQL_PARAM_INPUT, CType, SqlType, Size, Decimals, Data,
                          BufLen, &P.Indicator));
}

void TOdbcStatement::Execute() {
    FSession->CheckOpen();
    Reset();
    for (int I = 0; I < FParams.size(); ++I)
        BindParameter(I);
    const SQLRETURN R = SQLExecute(FStmt);
    if (R != SQL_NO_DATA)  // a change that touched no row
        Fail(R);
    SQLLEN Count = 0;
    FRowsAffected = Ok(SQLRowCount(FStmt, &Count)) && Count > 0 ? Count : 0;
    Describe();
    FExecuted = true;
}

bool TOdbcStatement::Fetch() {
    FSession->CheckOpen();
    if (!FExecuted || FDone || FColumns.isEmpty()) {
        FOnRow = false;
        FDone = true;
        return false;
    }
    const SQLRETURN R = SQLFetch(FStmt);
    if (R == SQL_NO_DATA) {
        FOnRow = false;
        FDone = true;
        return false;
    }
    Fail(R);
    FRow.resize(FColumns.size());
    for (int I = 0; I < FColumns.size(); ++I)
        FRow[I] = ReadColumn(I);
    FOnRow = true;
    return true;
}

void TOdbcStatement::Reset() {
    if (FSession->Open)
        SQLFreeStmt(FStmt, SQL_CLOSE);
    FExecuted = FOnRow = FDone = false;
    FRowsAffected = 0;
    FRow.clear();
}

Variant TOdbcStatement::Value(int Index) const {
    Column(Index);
    if (!FOnRow)
        DatabaseError(QStringLiteral("No current row"));
    return FRow[Index];
}

QByteArray TOdbcStatement::ReadChunks(int Index, SQLSMALLINT CType, bool& IsNull) {
    QByteArray Result;
    IsNull = false;
    // Text chunks end in a terminating zero that is not part of the value.
    const SQLLEN Terminator = CType == SQL_C_CHAR ? 1 : 0;
    char Buf[OdbcChunkSize];
    for (;;) {
        SQLLEN Ind = 0;
        const SQLRETURN R = SQLGetData(FStmt, SQLUSMALLINT(Index + 1), CType, Buf, sizeof Buf, &Ind);
        if (R == SQL_NO_DATA)
            break;
        Fail(R);
        if (Ind == SQL_NULL_DATA) {
            IsNull = true;
            return QByteArray();
        }
        const bool More = R == SQL_SUCCESS_WITH_INFO && (Ind == SQL_NO_TOTAL || Ind > SQLLEN(sizeof Buf) - Terminator);
        Result.append(Buf, More ? SQLLEN(sizeof Buf) - Terminator : Ind);
        if (!More)
            break;
    }
    return Result;
}

Variant TOdbcStatement::ReadColumn(int Index) {
    const TOdbcColumn& C = FColumns[Index];
    const SQLUSMALLINT Col = SQLUSMALLINT(Index + 1);
    SQLLEN Ind = 0;
    switch (C.Kind) {
    case TOdbcKind::Boolean: {
        SQLCHAR B = 0;
        Fail(SQLGetData(FStmt, Col, SQL_C_BIT, &B, sizeof B, &Ind));
        return Ind == SQL_NULL_DATA ? Variant::Null() : Variant(B != 0);
    }
    case TOdbcKind::Int32: {
        SQLINTEGER V = 0;
        Fail(SQLGetData(FStmt, Col, SQL_C_SLONG, &V, sizeof V, &Ind));
        return Ind == SQL_NULL_DATA ? Variant::Null() : Variant(qint32(V));
    }
    case TOdbcKind::Int64: {
        SQLBIGINT V = 0;
        Fail(SQLGetData(FStmt, Col, SQL_C_SBIGINT, &V, sizeof V, &Ind));
        return Ind == SQL_NULL_DATA ? Variant::Null() : DbIntegerValue(qint64(V));
    }
    case TOdbcKind::Double: {
        SQLDOUBLE V = 0;
        Fail(SQLGetData(FStmt, Col, SQL_C_DOUBLE, &V, sizeof V, &Ind));
        return Ind == SQL_NULL_DATA ? Variant::Null() : Variant(double(V));
    }
    case TOdbcKind::Date: {
        SQL_TIMESTAMP_STRUCT Ts{};
        Fail(SQLGetData(FStmt, Col, SQL_C_TYPE_TIMESTAMP, &Ts, sizeof Ts, &Ind));
        if (Ind == SQL_NULL_DATA)
            return Variant::Null();
        char Iso[64];
        std::snprintf(Iso, sizeof Iso, "%04d-%02u-%02u %02u:%02u:%02u.%06u", int(Ts.year), unsigned(Ts.month),
                      unsigned(Ts.day), unsigned(Ts.hour), unsigned(Ts.minute), unsigned(Ts.second),
                      unsigned(Ts.fraction / 1000u));
        TDateTime V = 0;
        if (!DbParseDateTime(QString::fromLatin1(Iso), V))
            DatabaseError(QStringLiteral("Date out of range: %1").arg(QString::fromLatin1(Iso)));
        return Variant::FromDate(V);
    }
    case TOdbcKind::Time: {
        SQL_TIME_STRUCT Tm{};
        Fail(SQLGetData(FStmt, Col, SQL_C_TYPE_TIME, &Tm, sizeof Tm, &Ind));
        if (Ind == SQL_NULL_DATA)
            return Variant::Null();
        return Variant::FromDate((Tm.hour * 3600.0 + Tm.minute * 60.0 + Tm.second) / 86400.0);
    }
    case TOdbcKind::Bytes: {
        bool IsNull = false;
        const QByteArray B = ReadChunks(Index, SQL_C_BINARY, IsNull);
        return IsNull ? Variant::Null() : zdbtext::ByteArrayVariant(B.constData(), B.size());
    }
    case TOdbcKind::Currency: {
        bool IsNull = false;
        const QByteArray Text = ReadChunks(Index, SQL_C_CHAR, IsNull).trimmed();
        if (IsNull)
            return Variant::Null();
        Currency V;
        if (!zdbtext::ParseCurrency(Text, V))
            DatabaseError(QStringLiteral("Value out of range for a currency: %1").arg(QString::fromLatin1(Text)));
        return Variant(V);
    }
    case TOdbcKind::Numeric:
    case TOdbcKind::Text: break;
    }
    bool IsNull = false;
    const QByteArray Text = ReadChunks(Index, SQL_C_CHAR, IsNull);
    return IsNull ? Variant::Null() : Variant(QString::fromUtf8(Text));
}

// --- connection -------------------------------------------------------------

class TOdbcConnection final : public IDbConnection {
public:
    explicit TOdbcConnection(const TDbConnectParams& P);
    ~TOdbcConnection() override;

    QString BackendName() const override { return QStringLiteral("ODBC"); }
    bool ReadOnly() const override { return false; }
    std::unique_ptr<IDbStatement> Prepare(const QString& SQL) override {
        return std::make_unique<TOdbcStatement>(FSession, SQL);
    }
    std::unique_ptr<IDbStatement> PrepareInsert(const QString& Table, const QStringList& Columns) override;
    void StartTransaction() override;
    void Commit() override { EndTransaction(SQL_COMMIT); }
    void Rollback() override { EndTransaction(SQL_ROLLBACK); }
    bool InTransaction() const override { return FInTransaction; }
    TDbTableInfo TableInfo(const QString& Table) override;
    const TDbDialect& Dialect() const override { return FDialect; }

private:
    void Close();
    void EndTransaction(SQLSMALLINT Completion);
    QString Info(SQLUSMALLINT What) const;
    // Runs a catalog function on a new statement handle and hands each row
    // to Row (which reads columns through the reader it gets).
    using TCatalogCall = SQLRETURN (*)(SQLHSTMT, const QByteArray&);
    void Catalog(const QByteArray& Table, TCatalogCall Call,
                 const std::function<void(const std::function<QString(int)>&)>& Row);
    // The catalog's spelling of Table: as written, lower case or upper case.
    QString ResolveTable(const QString& Table);

    std::shared_ptr<TOdbcSession> FSession = std::make_shared<TOdbcSession>();
    TDbDialect FDialect;
    QString FDbmsName;
    bool FInTransaction = false;
};

// The parts of a plain "DSN=name" connection string (no other attribute),
// so it can go through SQLConnect with the credentials as arguments.
bool PlainDataSource(const QString& Target, QString& Name) {
    static const QRegularExpression Plain(QStringLiteral("^\\s*DSN\\s*=\\s*(\\{((?:[^}]|\\}\\})*)\\}|[^;{}]*?)\\s*;?\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch M = Plain.match(Target);
    if (!M.hasMatch())
        return false;
    Name = M.capturedLength(2) > 0 || M.captured(1).startsWith(u'{')
               ? M.captured(2).replace(QStringLiteral("}}"), QStringLiteral("}"))
               : M.captured(1);
    return !Name.isEmpty();
}

// The Unicode fold extension for SQLite, beside this library; empty when
// it is not there or its path holds a character that a driver's
// connection-string reader could take for a separator.
QString FoldExtensionPath() {
    static const QString Path = [] {
        Dl_info Info{};
        if (!dladdr(reinterpret_cast<void*>(&FoldExtensionPath), &Info) || !Info.dli_fname)
            return QString();
        const QString P = QFileInfo(QString::fromLocal8Bit(Info.dli_fname)).absolutePath() + u'/' +
                          QLatin1String(zorbels_sqlitefold::EXTENSION_FILE);
        static const QRegularExpression Unsafe(QStringLiteral("[;,{}=\\s]"));
        return QFileInfo::exists(P) && !P.contains(Unsafe) ? P : QString();
    }();
    return Path;
}

// Value braced for a connection string: "{" + value with "}" doubled + "}".
QString Braced(const QString& Value) {
    QString V = Value;
    return u'{' + V.replace(QStringLiteral("}"), QStringLiteral("}}")) + u'}';
}

TOdbcConnection::TOdbcConnection(const TDbConnectParams& P) {
    TOdbcSession& S = *FSession;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &S.Env)))
        DatabaseError(QStringLiteral("Cannot allocate an ODBC environment"));
    SQLSetEnvAttr(S.Env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, S.Env, &S.Dbc))) {
        const QString Msg = DiagText(SQL_HANDLE_ENV, S.Env);
        SQLFreeHandle(SQL_HANDLE_ENV, S.Env);
        DatabaseError(Msg);
    }
    // Extra: attributes added to the connection string (none: a plain
    // "DSN=name" goes through SQLConnect with the credentials as arguments).
    const auto Attempt = [&](const QString& Extra) {
        QString Dsn;
        if (Extra.isEmpty() && PlainDataSource(P.Target, Dsn)) {
            QByteArray D = Dsn.toUtf8(), U = P.UserName.toUtf8(), W = P.Password.toUtf8();
            const SQLRETURN R = SQLConnect(S.Dbc, reinterpret_cast<SQLCHAR*>(D.data()), SQLSMALLINT(D.size()),
                                           reinterpret_cast<SQLCHAR*>(U.data()), SQLSMALLINT(U.size()),
                                           reinterpret_cast<SQLCHAR*>(W.data()), SQLSMALLINT(W.size()));
            W.fill('\0');
            return R;
        }
        QString Text = P.Target;
        if (!Extra.isEmpty()) {
            if (!Text.trimmed().endsWith(u';'))
                Text += u';';
            Text += Extra;
        }
        if (!P.UserName.isEmpty() || !P.Password.isEmpty()) {
            if (!Text.trimmed().endsWith(u';'))
                Text += u';';
            Text += QStringLiteral("UID=") + Braced(P.UserName) + QStringLiteral(";PWD=") + Braced(P.Password);
        }
        QByteArray C = Text.toUtf8();
        SQLCHAR Out[1024];
        SQLSMALLINT OutLen = 0;
        const SQLRETURN R = SQLDriverConnect(S.Dbc, nullptr, reinterpret_cast<SQLCHAR*>(C.data()),
                                             SQLSMALLINT(C.size()), Out, sizeof Out, &OutLen, SQL_DRIVER_NOPROMPT);
        C.fill('\0');  // the password does not linger in these buffers
        std::fill(std::begin(Out), std::end(Out), SQLCHAR(0));
        return R;
    };
    const auto Fail = [&] {
        const QString Msg = DiagText(SQL_HANDLE_DBC, S.Dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, S.Dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, S.Env);
        DatabaseError(Msg);
    };
    if (!Ok(Attempt(QString())))
        Fail();
    // SQLite behind its ODBC driver folds ASCII only, and the driver's
    // connection is not ours to register functions on: the driver connects
    // once more and loads the fold extension beside this library (its
    // LoadExt setting). Where that fails, the first kind of connection
    // stays.
    if (Info(SQL_DBMS_NAME).contains(QStringLiteral("SQLite"), Qt::CaseInsensitive)) {
        const QString Extension = FoldExtensionPath();
        if (!Extension.isEmpty() && !P.Target.contains(QStringLiteral("LoadExt"), Qt::CaseInsensitive)) {
            SQLDisconnect(S.Dbc);
            if (!Ok(Attempt(QStringLiteral("LoadExt=") + Extension)) && !Ok(Attempt(QString())))
                Fail();
        }
    }
    S.Open = true;
    FDbmsName = Info(SQL_DBMS_NAME);
    // The one-statement check reads statements as the DBMS behind the
    // driver does, where it is one we know.
    if (FDbmsName.contains(QStringLiteral("SQLite"), Qt::CaseInsensitive)) {
        S.Quoting = TDbQuoting::Brackets;
    } else if (FDbmsName.contains(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive)) {
        try {
            // '...' without escapes, as the check reads it.
            TOdbcStatement(FSession, QStringLiteral("SET standard_conforming_strings TO on")).Execute();
            S.Quoting = TDbQuoting::PostgreSQL;
        } catch (const EDatabaseError&) {
            // Left to the server's setting: every reading is checked.
        }
    }
    FDialect.Quoting = S.Quoting;
    const QString Quote = Info(SQL_IDENTIFIER_QUOTE_CHAR).trimmed();
    if (Quote.size() == 1) {
        FDialect.IdentQuoteOpen = FDialect.IdentQuoteClose = Quote[0];
    } else if (Quote.isEmpty()) {
        FDialect.IdentQuoteOpen = u'[';
        FDialect.IdentQuoteClose = u']';
    }
}

TOdbcConnection::~TOdbcConnection() { Close(); }

void TOdbcConnection::Close() {
    TOdbcSession& S = *FSession;
    if (!S.Open)
        return;
    if (FInTransaction)
        SQLEndTran(SQL_HANDLE_DBC, S.Dbc, SQL_ROLLBACK);
    S.Open = false;
    SQLDisconnect(S.Dbc);  // frees the statements still open
    SQLFreeHandle(SQL_HANDLE_DBC, S.Dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, S.Env);
}

QString TOdbcConnection::Info(SQLUSMALLINT What) const {
    SQLCHAR Buf[256] = {0};
    SQLSMALLINT Len = 0;
    if (!Ok(SQLGetInfo(FSession->Dbc, What, Buf, sizeof Buf - 1, &Len)))
        return QString();
    return QString::fromUtf8(reinterpret_cast<char*>(Buf));
}

void TOdbcConnection::StartTransaction() {
    FSession->CheckOpen();
    if (FInTransaction)
        DatabaseError(QStringLiteral("A transaction is already active"));
    Check(SQLSetConnectAttr(FSession->Dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                            SQL_IS_UINTEGER),
          SQL_HANDLE_DBC, FSession->Dbc);
    FInTransaction = true;
}

void TOdbcConnection::EndTransaction(SQLSMALLINT Completion) {
    FSession->CheckOpen();
    if (!FInTransaction)
        DatabaseError(QStringLiteral("No transaction is active"));
    FInTransaction = false;
    const SQLRETURN R = SQLEndTran(SQL_HANDLE_DBC, FSession->Dbc, Completion);
    const QString Msg = Ok(R) ? QString() : DiagText(SQL_HANDLE_DBC, FSession->Dbc);
    // Back to one transaction per statement, also after a failed end (the
    // driver then rolls back what is left).
    SQLSetConnectAttr(FSession->Dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                      SQL_IS_UINTEGER);
    if (!Msg.isEmpty())
        DatabaseError(Msg);
}

void TOdbcConnection::Catalog(const QByteArray& Table, TCatalogCall Call,
                              const std::function<void(const std::function<QString(int)>&)>& Row) {
    FSession->CheckOpen();
    SQLHSTMT St = SQL_NULL_HSTMT;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, FSession->Dbc, &St), SQL_HANDLE_DBC, FSession->Dbc);
    struct TFree {
        SQLHSTMT H;
        ~TFree() { SQLFreeHandle(SQL_HANDLE_STMT, H); }
    } Guard{St};
    Check(Call(St, Table), SQL_HANDLE_STMT, St);
    auto Reader = [St](int Col) {
        SQLCHAR Buf[1024] = {0};
        SQLLEN Ind = 0;
        if (!Ok(SQLGetData(St, SQLUSMALLINT(Col), SQL_C_CHAR, Buf, sizeof Buf - 1, &Ind)) || Ind == SQL_NULL_DATA)
            return QString();
        return QString::fromUtf8(reinterpret_cast<char*>(Buf));
    };
    for (;;) {
        const SQLRETURN R = SQLFetch(St);
        if (R == SQL_NO_DATA)
            break;
        Check(R, SQL_HANDLE_STMT, St);
        Row(Reader);
    }
}

SQLRETURN CallColumns(SQLHSTMT St, const QByteArray& Table) {
    return SQLColumns(St, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(const_cast<char*>(Table.constData())),
                      SQLSMALLINT(Table.size()), nullptr, 0);
}

SQLRETURN CallPrimaryKeys(SQLHSTMT St, const QByteArray& Table) {
    return SQLPrimaryKeys(St, nullptr, 0, nullptr, 0,
                          reinterpret_cast<SQLCHAR*>(const_cast<char*>(Table.constData())), SQLSMALLINT(Table.size()));
}

SQLRETURN CallStatistics(SQLHSTMT St, const QByteArray& Table) {
    return SQLStatistics(St, nullptr, 0, nullptr, 0,
                         reinterpret_cast<SQLCHAR*>(const_cast<char*>(Table.constData())), SQLSMALLINT(Table.size()),
                         SQL_INDEX_ALL, SQL_QUICK);
}

QString TOdbcConnection::ResolveTable(const QString& Table) {
    for (const QString& Candidate : {Table, Table.toLower(), Table.toUpper()}) {
        bool Found = false;
        Catalog(Candidate.toUtf8(), CallColumns, [&](const auto&) { Found = true; });
        if (Found)
            return Candidate;
    }
    DatabaseError(QStringLiteral("Table not found: %1").arg(Table));
}

TDbTableInfo TOdbcConnection::TableInfo(const QString& Table) {
    TDbTableInfo Info;
    Info.Name = ResolveTable(Table);
    const QByteArray Name = Info.Name.toUtf8();
    // SQLColumns: 4 COLUMN_NAME, 5 DATA_TYPE, 6 TYPE_NAME, 7 COLUMN_SIZE,
    // 9 DECIMAL_DIGITS, 11 NULLABLE, 13 COLUMN_DEF.
    Catalog(Name, CallColumns, [&](const std::function<QString(int)>& Get) {
        TDbColumn C;
        C.Name = Get(4);
        TOdbcColumn K;
        ClassifyColumn(SQLSMALLINT(Get(5).toInt()), SQLULEN(Get(7).toULongLong()), SQLSMALLINT(Get(9).toInt()), K);
        C.DataType = K.FieldType;
        C.Size = K.Size;
        C.NotNull = Get(11).toInt() == SQL_NO_NULLS;
        const QString TypeName = Get(6), Default = Get(13);
        C.AutoInc = TypeName.contains(QStringLiteral("serial"), Qt::CaseInsensitive)
                    || Default.startsWith(QStringLiteral("nextval("), Qt::CaseInsensitive);
        Info.Columns << C;
    });
    // What the driver says of an empty result of the table: generated keys.
    {
        auto Probe = std::make_unique<TOdbcStatement>(
            FSession, QStringLiteral("SELECT * FROM ") + FDialect.QuoteIdentifier(Info.Name) + QStringLiteral(" WHERE 1 = 0"));
        Probe->Execute();
        for (int I = 0; I < Probe->ColumnCount() && I < Info.Columns.size(); ++I)
            if (Probe->ColumnAutoIncrement(I))
                Info.Columns[I].AutoInc = true;
    }
    for (TDbColumn& C : Info.Columns)
        if (C.AutoInc && (C.DataType == ftInteger || C.DataType == ftLargeint || C.DataType == ftSmallint))
            C.DataType = ftAutoInc;
    // SQLPrimaryKeys: 4 COLUMN_NAME, 5 KEY_SEQ.
    QMap<int, QString> Key;
    Catalog(Name, CallPrimaryKeys, [&](const std::function<QString(int)>& Get) { Key.insert(Get(5).toInt(), Get(4)); });
    Info.PrimaryKey = Key.values();
    // SQLStatistics: 4 NON_UNIQUE, 6 INDEX_NAME, 7 TYPE, 8 ORDINAL_POSITION, 9 COLUMN_NAME.
    Catalog(Name, CallStatistics, [&](const std::function<QString(int)>& Get) {
        if (Get(7).toInt() == SQL_TABLE_STAT)
            return;
        const QString IndexName = Get(6);
        if (Info.Indexes.isEmpty() || Info.Indexes.last().Name != IndexName) {
            TDbIndex X;
            X.Name = IndexName;
            X.Unique = Get(4).toInt() == SQL_FALSE;
            Info.Indexes << X;
        }
        Info.Indexes.last().Fields << Get(9);
    });
    for (TDbIndex& X : Info.Indexes)
        X.Primary = !Info.PrimaryKey.isEmpty() && X.Unique && X.Fields == Info.PrimaryKey;
    return Info;
}

// --- the inserted row -------------------------------------------------------

// An INSERT followed by the select of the row it made: by the primary key's
// bound values, or, for a generated key, by the DBMS's last id.
class TOdbcInsertStatement final : public IDbStatement {
public:
    TOdbcInsertStatement(std::unique_ptr<TOdbcStatement> Insert, std::unique_ptr<TOdbcStatement> Select,
                         std::unique_ptr<TOdbcStatement> LastId, QVector<int> KeySources)
        : FInsert(std::move(Insert)), FSelect(std::move(Select)), FLastId(std::move(LastId)),
          FKeySources(std::move(KeySources)) {}

    int ParamCount() const override { return FInsert->ParamCount(); }
    void Bind(int Index, const Variant& Value) override {
        FInsert->Bind(Index, Value);
        if (Index >= FBound.size())
            FBound.resize(Index + 1);
        FBound[Index] = Value;
    }
    void ClearBindings() override {
        FInsert->ClearBindings();
        FBound.clear();
    }
    void Execute() override {
        FInsert->Execute();
        for (int K = 0; K < FKeySources.size(); ++K) {
            Variant V;
            if (FKeySources[K] >= 0) {
                V = FKeySources[K] < FBound.size() ? FBound[FKeySources[K]] : Variant::Null();
            } else {
                FLastId->Execute();
                if (!FLastId->Fetch())
                    DatabaseError(QStringLiteral("The generated key of the inserted row is unknown"));
                V = FLastId->Value(0);
            }
            FSelect->Bind(K, V);
        }
        FSelect->Execute();
    }
    bool Fetch() override { return FSelect->Fetch(); }
    void Reset() override {
        FInsert->Reset();
        FSelect->Reset();
    }
    int ColumnCount() const override { return FSelect->ColumnCount(); }
    QString ColumnName(int Index) const override { return FSelect->ColumnName(Index); }
    TFieldType ColumnType(int Index) const override { return FSelect->ColumnType(Index); }
    Variant Value(int Index) const override { return FSelect->Value(Index); }
    qint64 RowsAffected() const override { return FInsert->RowsAffected(); }

private:
    std::unique_ptr<TOdbcStatement> FInsert, FSelect, FLastId;
    QVector<int> FKeySources;  // per key column: the parameter it was bound to, or -1 for the last id
    QVector<Variant> FBound;
};

// The DBMS's expression for the last generated key of this connection.
QString LastIdExpression(const QString& Dbms) {
    if (Dbms.contains(QStringLiteral("SQLite"), Qt::CaseInsensitive))
        return QStringLiteral("SELECT last_insert_rowid()");
    if (Dbms.contains(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive))
        return QStringLiteral("SELECT lastval()");
    if (Dbms.contains(QStringLiteral("MySQL"), Qt::CaseInsensitive)
        || Dbms.contains(QStringLiteral("MariaDB"), Qt::CaseInsensitive))
        return QStringLiteral("SELECT LAST_INSERT_ID()");
    if (Dbms.contains(QStringLiteral("SQL Server"), Qt::CaseInsensitive))
        return QStringLiteral("SELECT SCOPE_IDENTITY()");
    return QString();
}

// Whether the DBMS answers "INSERT ... RETURNING *" with a result set
// through its ODBC driver (SQLite's driver runs it but returns no rows).
bool KnowsReturning(const QString& Dbms) { return Dbms.contains(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive); }

std::unique_ptr<IDbStatement> TOdbcConnection::PrepareInsert(const QString& Table, const QStringList& Columns) {
    const TDbTableInfo Info = TableInfo(Table);
    QString Sql = QStringLiteral("INSERT INTO ") + FDialect.QuoteIdentifier(Info.Name);
    QStringList Names;
    for (const QString& C : Columns) {
        const int I = Info.IndexOfColumn(C);
        Names << (I >= 0 ? Info.Columns[I].Name : C);
    }
    if (Names.isEmpty()) {
        Sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList Quoted, Marks;
        for (const QString& N : Names) {
            Quoted << FDialect.QuoteIdentifier(N);
            Marks << QStringLiteral("?");
        }
        Sql += QStringLiteral(" (") + Quoted.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
               + Marks.join(QStringLiteral(", ")) + u')';
    }
    if (KnowsReturning(FDbmsName))
        return Prepare(Sql + QStringLiteral(" RETURNING *"));

    if (Info.PrimaryKey.isEmpty())
        DatabaseError(QStringLiteral("Cannot read back a row inserted into %1: the table has no primary key").arg(Info.Name));
    QStringList Where;
    QVector<int> Sources;
    bool NeedsLastId = false;
    for (const QString& K : Info.PrimaryKey) {
        Where << FDialect.QuoteIdentifier(K) + QStringLiteral(" = ?");
        const int Source = Names.indexOf(QRegularExpression(
            QStringLiteral("^") + QRegularExpression::escape(K) + QStringLiteral("$"),
            QRegularExpression::CaseInsensitiveOption));
        Sources << Source;
        NeedsLastId = NeedsLastId || Source < 0;
    }
    std::unique_ptr<TOdbcStatement> LastId;
    if (NeedsLastId) {
        const QString Expr = LastIdExpression(FDbmsName);
        if (Expr.isEmpty() || Info.PrimaryKey.size() != 1)
            DatabaseError(QStringLiteral("Cannot read back the generated key of a row inserted into %1").arg(Info.Name));
        LastId = std::make_unique<TOdbcStatement>(FSession, Expr);
    }
    auto Insert = std::make_unique<TOdbcStatement>(FSession, Sql);
    auto Select = std::make_unique<TOdbcStatement>(FSession, QStringLiteral("SELECT * FROM ")
                                                                 + FDialect.QuoteIdentifier(Info.Name)
                                                                 + QStringLiteral(" WHERE ")
                                                                 + Where.join(QStringLiteral(" AND ")));
    return std::make_unique<TOdbcInsertStatement>(std::move(Insert), std::move(Select), std::move(LastId), Sources);
}

std::unique_ptr<IDbConnection> CreateOdbcConnection(const TDbConnectParams& Params) {
    return std::make_unique<TOdbcConnection>(Params);
}

}  // namespace

Z_REGISTER_DB_DRIVER(TDbBackend::ODBC, CreateOdbcConnection)
