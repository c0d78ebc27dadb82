// DaoOdbc.cpp - the ODBC backend of the schema-reading layer: reads an ODBC
// source's tables, columns and indexes through unixODBC's catalog calls.
//
// DAO's values from ODBC's:
//   - tables from SQLTables (types TABLE and SYSTEM TABLE), named schema +
//     "." + table when the source reports a schema; a SYSTEM TABLE or a
//     table named "sqlite_..." is a system table;
//   - columns from SQLColumns, the SQL type mapped to DAO's code (NUMERIC
//     and DECIMAL to 20, which keeps fractions; DAO's 19 would not);
//   - dbAutoIncrField from the column's SQL_DESC_AUTO_UNIQUE_VALUE, asked of
//     an empty result (SELECT * ... WHERE 1=0, the name quoted with the
//     source's identifier quote; not asked when the source has none and
//     the name is not a plain identifier);
//   - indexes from SQLStatistics (unique and not), columns in key order;
//   - no relations (DAO does not report an ODBC source's foreign keys).
// The connection asks for read-only access and never prompts. Connect is
// "ODBC;" followed by the driver's completed connect string with every
// password pair removed.
#include "Dao.h"

#include "ConnectionText.h"
#include <sql.h>
#include <sqlext.h>

#include <QRegularExpression>
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>

namespace Dao {

namespace {

constexpr SQLSMALLINT CompletedConnectCapacity = 4096;
// Each SQLGetData chunk holds up to 1023 bytes of text plus the terminating zero the driver always
// writes.
constexpr SQLLEN TextChunk = 1024;

// One ODBC handle, freed with its kind.
class Handle {
public:
    // When allocation fails the constructor throws, so the destructor never runs for a handle that
    // was not allocated.
    Handle(SQLSMALLINT Type, SQLHANDLE Parent) : FType(Type) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(Type, Parent, &FHandle)))
            throw EDaoError(QStringLiteral("The ODBC driver manager could not allocate a handle."));
    }
    // A connected DBC handle is disconnected before it is freed, since ODBC refuses to free a
    // connection that is still open.
    ~Handle() {
        if (FType == SQL_HANDLE_DBC && FConnected)
            SQLDisconnect(FHandle);
        SQLFreeHandle(FType, FHandle);
    }
    // Not copyable, so each ODBC handle is freed exactly once.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    SQLHANDLE Get() const { return FHandle; }
    SQLSMALLINT Type() const { return FType; }
    void SetConnected() { FConnected = true; }

private:
    SQLSMALLINT FType;
    SQLHANDLE FHandle = SQL_NULL_HANDLE;
    bool FConnected = false;
};

// Collects the message of every diagnostic record, one per line, from record 1 until SQLGetDiagRec
// stops succeeding; the SQLSTATE and native code are fetched but not used.
QString Diagnostics(const Handle& H) {
    QStringList Lines;
    SQLCHAR State[6];
    SQLINTEGER Native = 0;
    SQLCHAR Message[SQL_MAX_MESSAGE_LENGTH];
    SQLSMALLINT Len = 0;
    for (SQLSMALLINT I = 1; SQL_SUCCEEDED(SQLGetDiagRec(H.Type(), H.Get(), I, State, &Native, Message,
                                                         sizeof(Message), &Len)); ++I)
        Lines.append(QString::fromUtf8(reinterpret_cast<const char*>(Message)));
    return Lines.join(QLatin1Char('\n'));
}

// The driver's own messages are preferred; What is the fallback when the driver left no record.
void Check(SQLRETURN Rc, const Handle& H, const char* What) {
    if (!SQL_SUCCEEDED(Rc)) {
        const QString Diag = Diagnostics(H);
        throw EDaoError(Diag.isEmpty() ? QString::fromLatin1(What) : Diag);
    }
}

// Column Col of the current row as text; Null set for SQL NULL.
QString GetText(const Handle& Stmt, SQLUSMALLINT Col, bool* Null = nullptr) {
    // Long values arrive in chunks: SQL_SUCCESS_WITH_INFO means truncated, so the loop asks again.
    // For a 2500-byte value, Ind is 2500 then 1477 (the remainder), giving 1023 + 1023 bytes, then
    // 454 with SQL_SUCCESS, 2500 bytes in all.
    QByteArray Result;
    char Buffer[TextChunk];
    SQLLEN Ind = 0;
    if (Null)
        *Null = false;
    for (;;) {
        const SQLRETURN Rc = SQLGetData(Stmt.Get(), Col, SQL_C_CHAR, Buffer, sizeof(Buffer), &Ind);
        if (Rc == SQL_NO_DATA)
            break;
        Check(Rc, Stmt, "SQLGetData failed.");
        if (Ind == SQL_NULL_DATA) {
            if (Null)
                *Null = true;
            return QString();
        }
        // SQL_NO_TOTAL, or a length that does not fit, means this chunk is full: its size less the
        // terminator.
        const SQLLEN Got = (Ind == SQL_NO_TOTAL || Ind >= static_cast<SQLLEN>(sizeof(Buffer)))
                               ? static_cast<SQLLEN>(sizeof(Buffer)) - 1
                               : Ind;
        Result.append(Buffer, static_cast<qsizetype>(Got));
        // SQL_SUCCESS means the remainder fitted in this chunk, so no further call is needed.
        if (Rc == SQL_SUCCESS)
            break;
    }
    return QString::fromUtf8(Result);
}

// SQL NULL reads as 0, so a missing size becomes 0 and a missing type code falls to DaoType's
// default.
int GetInt(const Handle& Stmt, SQLUSMALLINT Col) {
    SQLINTEGER V = 0;
    SQLLEN Ind = 0;
    Check(SQLGetData(Stmt.Get(), Col, SQL_C_SLONG, &V, 0, &Ind), Stmt, "SQLGetData failed.");
    return Ind == SQL_NULL_DATA ? 0 : V;
}

// Any SQL type not listed, including driver-specific codes, becomes dbText. Date and timestamp
// both give dbDate.
qint16 DaoType(int SqlType) {
    switch (SqlType) {
    case SQL_BIT: return dbBoolean;
    case SQL_TINYINT: return dbByte;
    case SQL_SMALLINT: return dbInteger;
    case SQL_INTEGER: return dbLong;
    case SQL_BIGINT: return dbBigInt;
    case SQL_REAL: return dbSingle;
    case SQL_FLOAT:
    case SQL_DOUBLE: return dbDouble;
    case SQL_NUMERIC:
    case SQL_DECIMAL: return dbDecimal;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR: return dbText;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR: return dbMemo;
    case SQL_BINARY: return dbBinary;
    case SQL_VARBINARY: return dbVarBinary;
    case SQL_LONGVARBINARY: return dbLongBinary;
    case SQL_DATE:
    case SQL_TYPE_DATE:
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: return dbDate;
    case SQL_TIME:
    case SQL_TYPE_TIME: return dbTime;
    case SQL_GUID: return dbGUID;
    default: return dbText;
    }
}

// HasCatalog and HasSchema are false when the driver returned NULL or an empty string; Arg then
// passes nullptr for that part.
struct TableRef {
    QString Catalog, Schema, Name;
    bool HasCatalog = false, HasSchema = false;
};

// Catalog-call arguments: nullptr for a part the source did not report.
struct Arg {
    // Bytes lives as long as the Arg, so Ptr stays valid for the catalog call made while the Arg
    // is in scope.
    explicit Arg(const QString& S, bool Present) : Bytes(S.toUtf8()), Used(Present) {}
    SQLCHAR* Ptr() { return Used ? reinterpret_cast<SQLCHAR*>(Bytes.data()) : nullptr; }
    SQLSMALLINT Len() const { return Used ? static_cast<SQLSMALLINT>(Bytes.size()) : 0; }
    QByteArray Bytes;
    bool Used;
};

class Reader {
public:
    explicit Reader(const QString& ConnectString) : FEnv(SQL_HANDLE_ENV, SQL_NULL_HANDLE) {
        // The ODBC 3 version must be set on the environment before a connection handle can be
        // allocated from it.
        SQLSetEnvAttr(FEnv.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        FDbc = std::make_unique<Handle>(SQL_HANDLE_DBC, FEnv.Get());
        // Read-only access is requested before connecting, as the access mode applies to the
        // connection being opened.
        SQLSetConnectAttr(FDbc->Get(), SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
        QByteArray In = ConnectString.toUtf8();
        SQLCHAR Out[CompletedConnectCapacity];
        SQLSMALLINT OutLen = 0;
        // With no window handle and SQL_DRIVER_NOPROMPT, the driver fails rather than ask for
        // missing values; Out receives the completed string.
        const SQLRETURN Rc = SQLDriverConnect(FDbc->Get(), nullptr, reinterpret_cast<SQLCHAR*>(In.data()),
                                              static_cast<SQLSMALLINT>(In.size()), Out, sizeof(Out), &OutLen,
                                              SQL_DRIVER_NOPROMPT);
        // Wiped before Check, so the copy is cleared on the failing path as well.
        In.fill('\0');  // the password does not linger in this buffer
        try {
            Check(Rc, *FDbc, "The ODBC source could not be opened.");
        } catch (EDaoError& E) {
            // The driver may repeat a value of the connect string it could not read.
            E.SetMessage(MaskPasswords(E.Message(), ConnectionPasswords(ConnectString)));
            throw;
        }
        // Marked only after success, so the destructor disconnects only a connection that was
        // opened.
        FDbc->SetConnected();
        // OutLen reports the full length even when the driver truncated, so it is clamped to the
        // bytes actually in Out.
        const int Len = std::min<int>(OutLen, CompletedConnectCapacity - 1);
        FCompleted = QString::fromUtf8(reinterpret_cast<const char*>(Out), Len);
        std::fill(std::begin(Out), std::end(Out), SQLCHAR(0));
        // A driver without identifier quoting reports a single space, which trims to empty; a
        // failing SQLGetInfo also leaves FQuote empty.
        SQLCHAR Quote[8] = {0};
        SQLSMALLINT QuoteLen = 0;
        if (SQL_SUCCEEDED(SQLGetInfo(FDbc->Get(), SQL_IDENTIFIER_QUOTE_CHAR, Quote, sizeof(Quote), &QuoteLen)))
            FQuote = QString::fromUtf8(reinterpret_cast<const char*>(Quote)).trimmed();
    }

    QString Completed() const { return FCompleted; }

    std::vector<std::pair<TableRef, bool>> Tables() {
        Handle Stmt(SQL_HANDLE_STMT, FDbc->Get());
        // All four filters are null, so every catalog, schema and table type is listed.
        Check(SQLTables(Stmt.Get(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), Stmt, "SQLTables failed.");
        std::vector<std::pair<TableRef, bool>> Result;
        while (SQL_SUCCEEDED(SQLFetch(Stmt.Get()))) {
            TableRef T;
            bool NullCat = false, NullSchem = false;
            // The result columns are TABLE_CAT, TABLE_SCHEM, TABLE_NAME and TABLE_TYPE, read in
            // ascending order as SQLGetData requires on many drivers.
            T.Catalog = GetText(Stmt, 1, &NullCat);
            T.Schema = GetText(Stmt, 2, &NullSchem);
            T.Name = GetText(Stmt, 3);
            T.HasCatalog = !NullCat && !T.Catalog.isEmpty();
            T.HasSchema = !NullSchem && !T.Schema.isEmpty();
            const QString Type = GetText(Stmt, 4).toUpper();
            // Views and other kinds are skipped; the type is upper-cased, so "table" is accepted
            // too.
            if (Type != QLatin1String("TABLE") && Type != QLatin1String("SYSTEM TABLE"))
                continue;
            const bool System = Type == QLatin1String("SYSTEM TABLE") ||
                                T.Name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
            Result.emplace_back(std::move(T), System);
        }
        return Result;
    }

    TableDef ReadTable(const TableRef& T, bool System) {
        TableDef Def;
        // E.g. schema "dbo" and table "Orders" give "dbo.Orders".
        Def.Name = T.HasSchema ? T.Schema + QLatin1Char('.') + T.Name : T.Name;
        Def.Attributes = System ? dbSystemObject : 0;
        // Read first, on its own statement, so its result is ready when the columns are read.
        const std::map<QString, bool> Auto = AutoUniqueColumns(T);
        {
            // Scoped, so the columns statement is freed before the statistics statement is
            // allocated.
            Handle Stmt(SQL_HANDLE_STMT, FDbc->Get());
            Arg Cat(T.Catalog, T.HasCatalog), Schem(T.Schema, T.HasSchema), Name(T.Name, true);
            Check(SQLColumns(Stmt.Get(), Cat.Ptr(), Cat.Len(), Schem.Ptr(), Schem.Len(), Name.Ptr(), Name.Len(),
                             nullptr, 0),
                  Stmt, "SQLColumns failed.");
            while (SQL_SUCCEEDED(SQLFetch(Stmt.Get()))) {
                // Result columns 3, 4, 5, 7 and 13 are TABLE_NAME, COLUMN_NAME, DATA_TYPE,
                // COLUMN_SIZE and COLUMN_DEF. In a pattern "_" matches any character, so "A_B"
                // also returns the columns of "AXB".
                if (GetText(Stmt, 3) != T.Name)
                    continue;  // the table name is a pattern: keep its exact match only
                Field F;
                F.Name = GetText(Stmt, 4);
                F.Type = DaoType(GetInt(Stmt, 5));
                F.Size = GetInt(Stmt, 7);
                F.DefaultValue = Variant::FromOleStr(GetText(Stmt, 13));
                // The lookup uses the exact name; a table that could not be selected gives an
                // empty map and no marks.
                auto It = Auto.find(F.Name);
                if (It != Auto.end() && It->second)
                    F.Attributes |= dbAutoIncrField;
                Def.Fields.Add(std::move(F));
            }
        }
        Handle Stmt(SQL_HANDLE_STMT, FDbc->Get());
        Arg Cat(T.Catalog, T.HasCatalog), Schem(T.Schema, T.HasSchema), Name(T.Name, true);
        Check(SQLStatistics(Stmt.Get(), Cat.Ptr(), Cat.Len(), Schem.Ptr(), Schem.Len(), Name.Ptr(), Name.Len(),
                            SQL_INDEX_ALL, SQL_QUICK),
              Stmt, "SQLStatistics failed.");
        std::vector<Index> Found;
        std::map<QString, std::map<int, QString>> Columns;
        while (SQL_SUCCEEDED(SQLFetch(Stmt.Get()))) {
            // Column 7 is TYPE; a SQL_TABLE_STAT row describes the table itself, not an index.
            if (GetInt(Stmt, 7) == SQL_TABLE_STAT)
                continue;
            const QString IndexName = GetText(Stmt, 6);
            // Column 4 is NON_UNIQUE, so SQL_FALSE means the index is unique.
            const bool Unique = GetInt(Stmt, 4) == SQL_FALSE;
            const int Position = GetInt(Stmt, 8);
            const QString Column = GetText(Stmt, 9);
            // Indexes keep the order in which their first row appears.
            auto It = std::find_if(Found.begin(), Found.end(), [&](const Index& X) { return X.Name == IndexName; });
            if (It == Found.end()) {
                Index X;
                X.Name = IndexName;
                X.Unique = Unique;
                Found.push_back(std::move(X));
            }
            // The inner map sorts each index's columns by ORDINAL_POSITION (column 8); a repeated
            // position replaces the earlier column.
            Columns[IndexName][Position] = Column;
        }
        // Primary is never set here, so every ODBC index reports false.
        for (Index& X : Found) {
            for (const auto& [Pos, Col] : Columns[X.Name]) {
                Field F;
                F.Name = Col;
                X.Fields.Add(std::move(F));
            }
            Def.Indexes.Add(std::move(X));
        }
        return Def;
    }

private:
    // Embedded quote characters are doubled, e.g. with quote " the name a"b becomes "a""b".
    // Without a quote character only plain identifiers are used; any other name answers empty, and
    // the caller then skips the query.
    QString QuoteName(const QString& Name) const {
        static const QRegularExpression Plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (FQuote.isEmpty())
            return Plain.match(Name).hasMatch() ? Name : QString();
        QString Doubled = Name;
        Doubled.replace(FQuote, FQuote + FQuote);
        return FQuote + Doubled + FQuote;
    }

    // Column name -> SQL_DESC_AUTO_UNIQUE_VALUE, from an empty result.
    std::map<QString, bool> AutoUniqueColumns(const TableRef& T) {
        std::map<QString, bool> Result;
        const QString Table = QuoteName(T.Name);
        const QString Schema = T.HasSchema ? QuoteName(T.Schema) : QString();
        // An empty table or schema result means the name cannot be written safely into SQL, so no
        // column is marked.
        if (Table.isEmpty() || (T.HasSchema && Schema.isEmpty()))
            return Result;
        // E.g. schema dbo and table Orders with quote " give SELECT * FROM "dbo"."Orders" WHERE
        // 1=0, which returns no rows but describes every column.
        const QString Sql = QStringLiteral("SELECT * FROM %1%2 WHERE 1=0")
                                .arg(Schema.isEmpty() ? QString() : Schema + QLatin1Char('.'), Table);
        Handle Stmt(SQL_HANDLE_STMT, FDbc->Get());
        QByteArray Bytes = Sql.toUtf8();
        if (!SQL_SUCCEEDED(SQLExecDirect(Stmt.Get(), reinterpret_cast<SQLCHAR*>(Bytes.data()), SQL_NTS)))
            return Result;  // not selectable: no auto-increment marks
        SQLSMALLINT Count = 0;
        SQLNumResultCols(Stmt.Get(), &Count);
        // Count stays 0 if SQLNumResultCols fails, and the loop then does not run.
        for (SQLUSMALLINT C = 1; C <= static_cast<SQLUSMALLINT>(Count); ++C) {
            SQLCHAR Name[512] = {0};
            SQLSMALLINT NameLen = 0;
            // Stays SQL_FALSE when the driver does not answer the attribute, leaving the column
            // unmarked.
            SQLLEN AutoUnique = SQL_FALSE;
            SQLColAttribute(Stmt.Get(), C, SQL_DESC_NAME, Name, sizeof(Name), &NameLen, nullptr);
            SQLColAttribute(Stmt.Get(), C, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &AutoUnique);
            Result[QString::fromUtf8(reinterpret_cast<const char*>(Name))] = AutoUnique == SQL_TRUE;
        }
        return Result;
    }

    // FEnv is declared before FDbc, so it is destroyed after it: the connection is freed before
    // its environment.
    Handle FEnv;
    std::unique_ptr<Handle> FDbc;
    QString FCompleted;
    QString FQuote;
};

}  // namespace

// The Reader constructor raises EDaoError when the source cannot be opened. Name and Connect both
// use the completed connect string with its passwords removed, and no relations are read.
DatabasePtr OpenOdbcDatabase(const QString& ConnectString) {
    Reader R(ConnectString);
    auto Db = std::make_shared<Database>();
    const QString Shown = StripPassword(R.Completed());
    Db->Connect = QStringLiteral("ODBC;") + Shown;
    Db->Name = Shown;
    for (const auto& [Ref, System] : R.Tables())
        Db->TableDefs.Add(R.ReadTable(Ref, System));
    return Db;
}

std::vector<DataSource> DataSources() {
    std::vector<DataSource> Result;
    // An allocation failure raises EDaoError, an Exception, and gives an empty list.
    try {
        Handle Env(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
        SQLSetEnvAttr(Env.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLCHAR Name[SQL_MAX_DSN_LENGTH + 1];
        SQLCHAR Description[512];
        SQLSMALLINT NameLen = 0, DescLen = 0;
        // SQL_FETCH_FIRST starts the listing and SQL_FETCH_NEXT continues it, until SQLDataSources
        // reports no more sources.
        SQLUSMALLINT Direction = SQL_FETCH_FIRST;
        while (SQL_SUCCEEDED(SQLDataSources(Env.Get(), Direction, Name, sizeof(Name), &NameLen, Description,
                                            sizeof(Description), &DescLen))) {
            Result.push_back({QString::fromUtf8(reinterpret_cast<const char*>(Name)),
                              QString::fromUtf8(reinterpret_cast<const char*>(Description))});
            Direction = SQL_FETCH_NEXT;
        }
    } catch (const Exception&) {
        // No driver manager environment: no sources to offer.
    }
    return Result;
}

}  // namespace Dao
