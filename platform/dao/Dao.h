// Dao.h - the schema-reading database layer the Wizard reads databases
// through: DAO's object model (engine, database, table definitions, fields,
// indexes, relations) over three backends:
//   - Jet .mdb files through libmdb (mdbtools),
//   - SQLite database files through the SQLite C API,
//   - ODBC sources through unixODBC's catalog calls.
//
// Everything is read-only: every backend opens its database read-only and
// the layer offers no operation that writes. The whole structure is read
// when the database is opened, so the objects are plain values afterwards:
// no handle stays open and nothing raises after the open, except a
// collection asked for an element it does not hold.
//
// Flag and type codes are DAO's (field types 1..23, dbAutoIncrField $10,
// dbSystemField $2000, the system-object bits $80000002 of a table), so
// code written against DAO reads the same values here.
//
// All on the calling thread; an open database may be shared between
// threads once opened (it is immutable).
#pragma once

#include "Exceptions.h"
#include "Variant.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace Dao {

// The layer's errors: a database that cannot be opened, an element a
// collection does not hold.
Z_EXCEPTION_CLASS(EDaoError, Exception);

// Field attributes.
inline constexpr qint32 dbAutoIncrField = 0x10;
inline constexpr qint32 dbSystemField = 0x2000;
// Table attributes: a system table shares a bit with dbSystemObject.
inline constexpr quint32 dbSystemObject = 0x80000002u;
inline constexpr quint32 dbSystemTableFlag = 0x80000000u;
inline constexpr quint32 dbHiddenObject = 0x00000002u;

// Field type codes.
enum TDaoFieldType : qint16 {
    dbBoolean = 1, dbByte = 2, dbInteger = 3, dbLong = 4, dbCurrency = 5, dbSingle = 6,
    dbDouble = 7, dbDate = 8, dbBinary = 9, dbText = 10, dbLongBinary = 11, dbMemo = 12,
    dbGUID = 15, dbBigInt = 16, dbVarBinary = 17, dbChar = 18, dbNumeric = 19, dbDecimal = 20,
    dbFloat = 21, dbTime = 22, dbTimeStamp = 23
};

// A named collection: Count, Item by index (EDaoError outside 0..Count-1)
// and Item by name (case ignored; EDaoError "Item not found in this
// collection." for an unknown name), as DAO's collections answer them.
template <class T>
class Collection {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    const T& Item(int Index) const {
        if (Index < 0 || Index >= Count())
            RaiseIndex(Index);
        return FItems[static_cast<size_t>(Index)];
    }
    const T& Item(const QString& Name) const {
        for (const T& E : FItems)
            if (E.Name.compare(Name, Qt::CaseInsensitive) == 0)
                return E;
        RaiseName(Name);
    }
    // Whether an element of that name (case ignored) exists.
    bool Contains(const QString& Name) const {
        for (const T& E : FItems)
            if (E.Name.compare(Name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    void Add(T Item) { FItems.push_back(std::move(Item)); }
    typename std::vector<T>::const_iterator begin() const { return FItems.begin(); }
    typename std::vector<T>::const_iterator end() const { return FItems.end(); }

private:
    [[noreturn]] static void RaiseIndex(int Index);
    [[noreturn]] static void RaiseName(const QString& Name);
    std::vector<T> FItems;
};

[[noreturn]] void RaiseItemNotFound(const QString& Name);
[[noreturn]] void RaiseItemIndex(int Index);
template <class T>
void Collection<T>::RaiseIndex(int Index) { RaiseItemIndex(Index); }
template <class T>
void Collection<T>::RaiseName(const QString& Name) { RaiseItemNotFound(Name); }

// A column of a table, of an index, or a pair of a relation (Name the
// referenced side, ForeignName the referring side).
struct Field {
    QString Name;
    qint16 Type = 0;          // field type code (TDaoFieldType); 0 in index and relation fields
    qint32 Size = 0;          // text: characters; other types: bytes
    qint32 Attributes = 0;    // dbAutoIncrField, dbSystemField
    Variant DefaultValue;     // the default expression as text (an OLE string; "" when none)
    QString ForeignName;      // relation fields only
};

struct Index {
    QString Name;
    bool Primary = false;
    bool Unique = false;      // a primary index is unique too
    Collection<Field> Fields; // the indexed columns in key order (Name only)
};

struct TableDef {
    QString Name;             // ODBC: schema + "." + table when the source has schemas
    quint32 Attributes = 0;   // system tables share a bit with dbSystemObject
    Collection<Field> Fields; // in column order
    Collection<Index> Indexes;
};

// A foreign key: Table is the referenced (primary) table, ForeignTable the
// referring one; Fields hold the column pairs in key order.
struct Relation {
    QString Name;
    QString Table;
    QString ForeignTable;
    Collection<Field> Fields;
};

struct Database {
    QString Name;             // Jet/SQLite: the file's full name; ODBC: the DSN or driver
    QString Connect;          // "" for files; "ODBC;" + the completed connect string, no password
    Collection<TableDef> TableDefs;
    Collection<Relation> Relations;  // empty for ODBC sources
};

using DatabasePtr = std::shared_ptr<const Database>;

// The engine.
class DBEngine {
public:
    virtual ~DBEngine() = default;
    // Opens a database, always read-only. Connect beginning with "ODBC;"
    // (any case) opens that ODBC source; otherwise Name is a file: an SQLite
    // file (its first 16 bytes are "SQLite format 3\0") or a Jet file.
    // Options and ReadOnly are accepted for DAO's signature and change
    // nothing. Raises EDaoError with the reason when it cannot open.
    virtual DatabasePtr OpenDatabase(const QString& Name, const Variant& Options = Variant(),
                                     const Variant& ReadOnly = Variant(), const Variant& Connect = Variant());
};
using DBEnginePtr = std::shared_ptr<DBEngine>;

// Makes an engine for a program identifier ("DAO.DBEngine.36"); answers
// nullptr when it has none for it. May raise; CreateEngine catches that.
using DBEngineFactory = std::function<DBEnginePtr(const QString& ProgId)>;

// The identifiers the built-in factory answers.
inline constexpr char DBEngineProgId[] = "DAO.DBEngine";

// Replaces the factory (tests: an engine that is missing, or present under
// one identifier only); an empty function restores the built-in one, which
// answers an engine for "DAO.DBEngine.36" and "DAO.DBEngine.35".
void SetDBEngineFactory(DBEngineFactory Factory);

// Asks the factory for ProgId; any error answers nullptr. Each call makes a
// new engine: there is no running engine to attach to.
DBEnginePtr CreateEngine(const QString& ProgId);

// The connect string with every PWD= / PASSWORD= pair removed (key case
// ignored; values in braces kept whole), so it can be shown and written.
QString StripPassword(const QString& ConnectString);

// One ODBC data source, as SQLDataSources lists them.
struct DataSource {
    QString Name;
    QString Description;
};
// The user and system data sources the driver manager knows (empty when
// it cannot be asked).
std::vector<DataSource> DataSources();

// Backends (DaoJet.cpp, DaoSqlite.cpp, DaoOdbc.cpp).
DatabasePtr OpenJetDatabase(const QString& FileName);
DatabasePtr OpenSqliteDatabase(const QString& FileName);
DatabasePtr OpenOdbcDatabase(const QString& ConnectString);
// Whether the file begins with the SQLite header.
bool IsSqliteFile(const QString& FileName);

}  // namespace Dao
