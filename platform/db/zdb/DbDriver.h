// DbDriver.h - the driver interface of the data-access library (zdb).
//
// One small interface between the datasets (TZQuery, TZTable) and the
// database client libraries. Every backend (SQLite, PostgreSQL, ODBC, Jet)
// implements IDbConnection and IDbStatement and registers a factory for its
// TDbBackend; TZConnection picks the backend from the connection string
// (DbBackendFor) and asks the registry for a connection (DbConnect). The
// interface is also the seam for a fault-injecting wrapper (see
// SetDbConnectionWrapper): a wrapper implements the same two interfaces
// around the real ones.
//
// Values cross this interface as Variant only. A value's variant kind
// follows its column's declared type, never the statement that read it
// (the type tables are in docs/design.md): an integer key read by a list
// query, by a lookup and by an insert's re-read must compare equal by kind.
//
// Errors: every failure raises EDatabaseError carrying the library's own
// message (sqlite3_errmsg, libpq's primary message, ODBC "[SQLSTATE] text"),
// masked against the connection's passwords by DbConnect (a library may
// repeat a value it could not read). No message, debug line or exception
// text ever holds a password.
//
// Threads: a connection and its statements are used from one thread at a
// time (the GUI thread in the tools).
#pragma once

#include "ConnectionText.h"
#include "FieldTypes.h"
#include "RowValues.h"
#include "Variant.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <memory>

// --- catalog -------------------------------------------------------------

// One column of a table, as the catalog describes it.
struct TDbColumn {
    QString Name;                 // as stored (case kept)
    TFieldType DataType = ftUnknown;  // ftAutoInc for a generated key
    int Size = 0;                 // characters for strings, 0 when unbounded or not a string
    bool AutoInc = false;         // the database generates the value on insert
    bool ReadOnly = false;        // never written by UPDATE/INSERT (generated or computed)
    bool NotNull = false;
};

// One index of a table.
struct TDbIndex {
    QString Name;        // as stored; looked up without regard to case
    QStringList Fields;  // column names in index order
    bool Unique = false;
    bool Primary = false;
};

// A table's catalog: columns in table order, primary key, indexes.
struct TDbTableInfo {
    QString Name;
    QVector<TDbColumn> Columns;
    QStringList PrimaryKey;   // column names; empty when the table has none
    QVector<TDbIndex> Indexes;

    // The position of the column named Name (any case), or -1.
    int IndexOfColumn(const QString& Name) const;
    // The index named Name (any case), or nullptr.
    const TDbIndex* FindIndex(const QString& Name) const;
};

// --- dialect -------------------------------------------------------------

// How a database reads quoted text (for the one-statement check):
// Brackets: '...', "..." and [...] without escapes (SQLite, Jet);
// PostgreSQL: '...' and "..." without escapes, E'...' with backslash
// escapes, $tag$...$tag$; Any: a database not known, every reading at once.
enum class TDbQuoting { Any, Brackets, PostgreSQL };

// How literals and identifiers are written for one backend.
struct TDbDialect {
    TDbQuoting Quoting = TDbQuoting::Any;  // how the database reads quoted text
    QString DateDelimiter = QStringLiteral("'");        // around a date literal ("#" on Jet)
    QString DateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");  // QDateTime format of a date literal
    QChar IdentQuoteOpen = u'"';   // identifier quotes ('[' and ']' on Jet)
    QChar IdentQuoteClose = u'"';

    // Name quoted for this backend, the closing quote inside it doubled.
    QString QuoteIdentifier(const QString& Name) const;
};

// --- statements ----------------------------------------------------------

// One prepared statement. Life cycle (a state machine):
//   prepared --Execute--> executed --Fetch()==true--> on a row --Fetch()==false--> done
//   any state --Reset--> prepared (bindings kept); Bind only in prepared state.
// Parameters are written "?" in the SQL text on every backend (a backend
// whose library wants another form, like libpq's $1, rewrites them outside
// quoted text).
class IDbStatement {
public:
    virtual ~IDbStatement() = default;

    virtual int ParamCount() const = 0;
    // Binds Value to the parameter at Index (0-based); Null and Empty bind SQL NULL.
    virtual void Bind(int Index, const Variant& Value) = 0;
    // Binds a row's values in one call: Values[Pos[i]] at parameter
    // First + i for i in 0..Count-1, each as Bind binds it. The statement
    // may read those values again, in place, until its next Reset,
    // ClearBindings or bind (an insert gives them back as its row): the
    // caller keeps them alive and unchanged until then. Answers true when,
    // as StoredAs would tell it right now, each of these parameters stores
    // exactly its bound value (StoredAs answers true, Stored equal to the
    // bound value in kind and value); false tells nothing (ask StoredAs).
    // Here Bind per value; a backend may bind the row in one pass.
    virtual bool BindRow(int First, const Variant* Values, const int* Pos, int Count) {
        for (int i = 0; i < Count; ++i) Bind(First + i, Values[Pos[i]]);
        return false;
    }
    virtual void ClearBindings() = 0;
    // A row bound and run (a new row's insert): BindRow(0, Values, Pos,
    // Count), then Execute; answers BindRow's answer. Here those two calls;
    // a backend may run them in one call of its own.
    virtual bool ExecuteRow(const Variant* Values, const int* Pos, int Count) {
        const bool AsBound = BindRow(0, Values, Pos, Count);
        Execute();
        return AsBound;
    }

    // Runs the statement with the current bindings. A row-returning
    // statement stands before its first row afterwards.
    virtual void Execute() = 0;
    // Moves to the next row; false (and stays done) after the last row.
    virtual bool Fetch() = 0;
    // Back to the prepared state, ready for new bindings and another Execute.
    virtual void Reset() = 0;
    // A run by one value (an object read by its key): Reset, Bind(0,
    // Value), Execute and Fetch, in that order; answers Fetch's answer.
    // Here those four calls; a backend may run them in one call of its own.
    virtual bool LookUp(const Variant& Value) {
        Reset();
        Bind(0, Value);
        Execute();
        return Fetch();
    }

    // The result's columns, known after Execute (and after Prepare where the
    // library tells them earlier).
    virtual int ColumnCount() const = 0;
    virtual QString ColumnName(int Index) const = 0;
    virtual TFieldType ColumnType(int Index) const = 0;
    // The current row's value of column Index; Null for SQL NULL.
    virtual Variant Value(int Index) const = 0;
    // Moves on up to Max rows (Max >= 1) as Fetch does, making each row's
    // values of columns 0..Columns-1 (as Value gives them) one after
    // another in Out, raw storage for Max * Columns values. Rows counts the
    // rows made so far (set to 0 first); fewer than Max on return: the rows
    // ended (as Fetch answering false). Answers false when no value made
    // owns anything (Variant::OwnsNothing). On an exception the Rows rows
    // made stay made, and nothing of the row being read. Here Fetch and
    // Value per row; a driver may read its rows in one loop of its own.
    virtual bool FetchRows(Variant* Out, int Columns, int Max, int& Rows);
    // Appends the current row's values of columns 0..Count-1 to Out, each
    // as Value gives it (the datasets read their rows so, one call per
    // row). A backend may override it to skip the per-column calls; the
    // values and their kinds stay Value's.
    virtual void AppendValues(int Count, TRowValues& Out) const {
        for (int i = 0; i < Count; ++i) Out.push_back(Value(i));
    }

    // Rows changed by the last Execute of an INSERT, UPDATE or DELETE.
    virtual qint64 RowsAffected() const = 0;

    // After the Execute of a statement of PrepareUpdate that changed one
    // row: true when that row now holds Stored (value and kind, as a read of
    // the row gives it) where parameter Index wrote Bound, and the update
    // changed nothing else in the row (no trigger, generated column or
    // cascade took part). False when the backend cannot tell: the caller
    // reads the row back. Asked after the binds and before the Execute, it
    // tells the same of the row the update would change; an account is
    // withdrawn for the whole statement at once (a schema change), so after
    // the Execute the answer for one parameter tells whether those given
    // before still stand.
    virtual bool StoredAs(int Index, const Variant& Bound, Variant& Stored) const {
        (void)Index;
        (void)Bound;
        (void)Stored;
        return false;
    }
    // After the Execute, where StoredAs answered true for every parameter
    // before it: whether those answers still stand, told by parameter Index
    // bound with Bound (as StoredAs would tell it, without making the
    // stored value).
    virtual bool StoredAsStands(int Index, const Variant& Bound) const {
        Variant Stored;
        return StoredAs(Index, Bound, Stored);
    }
};

// --- connections ---------------------------------------------------------

class IDbConnection {
public:
    virtual ~IDbConnection() = default;

    // "SQLite", "PostgreSQL", "ODBC", "Jet".
    virtual QString BackendName() const = 0;
    // True for read-only backends (Jet): every change raises
    // EDatabaseError "Cannot modify a read-only dataset".
    virtual bool ReadOnly() const = 0;

    // Prepares exactly one statement. Every implementation calls
    // CheckSingleStatement(SQL, Dialect().Quoting) first, so a text holding a second
    // statement is refused before anything runs.
    virtual std::unique_ptr<IDbStatement> Prepare(const QString& SQL) = 0;

    // Prepares an INSERT of Columns (bound in that order) into Table whose
    // Execute leaves the inserted row, every column of the table in table
    // order, as its one fetchable row, generated key included (RETURNING,
    // or the insert followed by a re-select by key / last generated id).
    virtual std::unique_ptr<IDbStatement> PrepareInsert(const QString& Table,
                                                        const QStringList& Columns) = 0;

    // Prepares "UPDATE Table SET c1 = ?, ... WHERE k1 = ? AND k2 IS NULL ...":
    // Columns are bound first, in that order, then the key values of
    // KeyColumns that are not Null (KeyIsNull[i]: KeyColumns[i] is matched
    // by IS NULL and takes no parameter). Names are quoted by the dialect.
    virtual std::unique_ptr<IDbStatement> PrepareUpdate(const QString& Table, const QStringList& Columns,
                                                        const QStringList& KeyColumns,
                                                        const std::vector<bool>& KeyIsNull);
    // The text PrepareUpdate prepares (for a backend's own PrepareUpdate).
    QString UpdateText(const QString& Table, const QStringList& Columns, const QStringList& KeyColumns,
                       const std::vector<bool>& KeyIsNull) const;

    // Explicit transactions. Not nested: StartTransaction inside one raises
    // EDatabaseError. Outside a transaction each statement commits on its own.
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;

    // Table's catalog; EDatabaseError when there is no such table.
    virtual TDbTableInfo TableInfo(const QString& Table) = 0;

    virtual const TDbDialect& Dialect() const = 0;
};

// --- choosing and creating connections -----------------------------------

enum class TDbBackend { None, Jet, ODBC, PostgreSQL, SQLite };

// What a driver receives. Credentials are separate parameters and go to the
// library as such (libpq keywords, SQLConnect arguments, or "UID={..};PWD={..}"
// with "}" doubled), never into a message or a log line.
struct TDbConnectParams {
    TDbBackend Backend = TDbBackend::None;
    QString Target;     // the connection string as the backend takes it ("ODBC;" removed)
    QString UserName;
    QString Password;
    // Further texts no message of the connection may show (the kernel's
    // password variable when it is not the connection's password).
    QStringList OtherPasswords;
};

// The backend for a connection string, by its form (ConnectionFormOf in
// ConnectionText.h); the first matching form wins:
//   ""                                                    None
//   ends ".mdb"                                           Jet (read-only)
//   leading "ODBC;" (removed), or holds DSN=, DRIVER=, FILEDSN=   ODBC
//   "postgresql://...", "postgres://...", other key=value words   PostgreSQL
//   holds "/" or ends .db/.sqlite/.sqlite3, or "file:" URI         SQLite
//   a bare name                                           ODBC data source so named ("DSN=<name>")
// Target receives the string as the backend takes it.
TDbBackend DbBackendFor(const QString& ConnectionString, QString* Target = nullptr);


// Raises EDatabaseError "Only one SQL statement allowed" when SQL holds a
// second statement: a ";" outside quoted text and comments, as Quoting
// reads them, followed by anything but blanks and comments. Every driver's
// Prepare calls it with its dialect's Quoting before handing the text to
// its library.
void CheckSingleStatement(const QString& SQL, TDbQuoting Quoting = TDbQuoting::Any);

// A backend's factory: opens the connection or raises EDatabaseError.
using TDbDriverFactory = std::unique_ptr<IDbConnection> (*)(const TDbConnectParams& Params);

// Registers the factory of a backend (the last registration wins). Each
// driver source registers itself at load time through Z_REGISTER_DB_DRIVER.
void RegisterDbDriver(TDbBackend Backend, TDbDriverFactory Factory);

// Opens a connection for Params.Backend through its registered factory;
// EDatabaseError "No database driver for %s" when none is registered.
// Every EDatabaseError of the connect and of the connection's later calls
// carries the driver's message masked against the connection's passwords
// (MaskPasswords with DbConnectionPasswords).
std::unique_ptr<IDbConnection> DbConnect(const TDbConnectParams& Params);

// The passwords of a connection: those its connection string holds (as
// written and as read), Params.Password and Params.OtherPasswords.
QStringList DbConnectionPasswords(const TDbConnectParams& Params);

// A wrapper applied to every connection DbConnect opens (tests inject
// faults through it); nullptr removes it.
using TDbConnectionWrapper = std::unique_ptr<IDbConnection> (*)(std::unique_ptr<IDbConnection> Inner);
void SetDbConnectionWrapper(TDbConnectionWrapper Wrapper);

// Raises EDatabaseError with Msg (the one error path of the drivers).
[[noreturn]] void DatabaseError(const QString& Msg);

// Registers Factory for Backend while the zdb library loads.
#define Z_REGISTER_DB_DRIVER(Backend, Factory)                               \
    namespace {                                                              \
    const bool ZDbDriverRegistered_##Factory = [] {                          \
        RegisterDbDriver(Backend, Factory);                                  \
        return true;                                                         \
    }();                                                                     \
    }

// --- shared value helpers --------------------------------------------------

// The value of an integer column: a 32-bit integer variant when it fits, a
// 64-bit one otherwise. Callers, generated code and automation clients pass
// keys as 32-bit integers; one width for the same number keeps a key one
// value whichever way it arrived.
inline Variant DbIntegerValue(qint64 Value) {
    if (Value >= INT32_MIN && Value <= INT32_MAX) return Variant(qint32(Value));
    return Variant(Value);
}

// A date-time as ISO text "yyyy-MM-dd HH:mm:ss.zzz" (four-digit year), the
// form every backend binds and reads dates in.
QString DbDateTimeText(TDateTime Value);
// Reads "yyyy-MM-dd", "yyyy-MM-dd HH:mm[:ss[.fff]]" (also with "T"), or
// "HH:mm[:ss[.fff]]" (a time on day 0), ignoring a trailing zone; false
// when Text is none of these.
bool DbParseDateTime(const QString& Text, TDateTime& Value);
