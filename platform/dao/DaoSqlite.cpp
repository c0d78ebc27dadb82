// DaoSqlite.cpp - the SQLite backend of the schema-reading layer: reads a
// database file's tables, columns, indexes and foreign keys through the
// schema pragmas, opened with SQLITE_OPEN_READONLY.
//
// DAO's values from SQLite's:
//   - tables named "sqlite_..." are system tables (dbSystemObject);
//   - the field type follows the declared type, checked in this order:
//     BIGINT 16; other INT 4; BOOL 1; CHAR/CLOB/TEXT 10 with the size in
//     parentheses (0 when none); BLOB or no type 11; REAL/FLOA/DOUB 7;
//     DATE (also DATETIME) 8; TIME 22; MEMO 12; GUID 15; anything else
//     (NUMERIC, DECIMAL) 20;
//   - the primary-key columns form the index "PrimaryKey" (Primary, Unique)
//     in key order; a sole INTEGER PRIMARY KEY column is auto-increment;
//   - defaults are given in Jet's form: a quoted string 'abc' becomes "abc"
//     in double quotes, CURRENT_TIMESTAMP Now(), CURRENT_DATE Date(),
//     CURRENT_TIME Time(); other expressions as written;
//   - each foreign key (one pragma id) is one relation.
// Table names reach SQLite only as bound parameters.
#include "Dao.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <map>
#include <memory>

namespace Dao {

namespace {

struct DbCloser {
    void operator()(sqlite3* Db) const { sqlite3_close_v2(Db); }
};
struct StmtCloser {
    void operator()(sqlite3_stmt* S) const { sqlite3_finalize(S); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtCloser>;

QString Text(sqlite3_stmt* S, int Col) {
    const auto* P = reinterpret_cast<const char*>(sqlite3_column_text(S, Col));
    return P ? QString::fromUtf8(P) : QString();
}

StmtPtr Prepare(sqlite3* Db, const char* Sql, const QString& Param = QString()) {
    sqlite3_stmt* S = nullptr;
    if (sqlite3_prepare_v2(Db, Sql, -1, &S, nullptr) != SQLITE_OK)
        throw EDaoError(QString::fromUtf8(sqlite3_errmsg(Db)));
    StmtPtr Result(S);
    if (!Param.isNull()) {
        const QByteArray P = Param.toUtf8();
        sqlite3_bind_text(S, 1, P.constData(), static_cast<int>(P.size()), SQLITE_TRANSIENT);
    }
    return Result;
}

bool Step(sqlite3* Db, sqlite3_stmt* S) {
    const int Rc = sqlite3_step(S);
    if (Rc == SQLITE_ROW)
        return true;
    if (Rc == SQLITE_DONE)
        return false;
    throw EDaoError(QString::fromUtf8(sqlite3_errmsg(Db)));
}

void TypeOf(const QString& Declared, qint16& Type, qint32& Size) {
    const QString T = Declared.toUpper();
    Size = 0;
    auto Has = [&](const char* W) { return T.contains(QLatin1String(W)); };
    if (Has("BIGINT")) { Type = dbBigInt; Size = 8; }
    else if (Has("INT")) { Type = dbLong; Size = 4; }
    else if (Has("BOOL")) { Type = dbBoolean; Size = 1; }
    else if (Has("CHAR") || Has("CLOB") || Has("TEXT")) {
        Type = dbText;
        static const QRegularExpression Length(QStringLiteral("\\(\\s*(\\d+)"));
        const auto M = Length.match(T);
        if (M.hasMatch())
            Size = M.captured(1).toInt();
    }
    else if (Has("BLOB") || T.trimmed().isEmpty()) Type = dbLongBinary;
    else if (Has("REAL") || Has("FLOA") || Has("DOUB")) { Type = dbDouble; Size = 8; }
    else if (Has("DATE")) { Type = dbDate; Size = 8; }
    else if (Has("TIME")) { Type = dbTime; Size = 8; }
    else if (Has("MEMO")) Type = dbMemo;
    else if (Has("GUID")) { Type = dbGUID; Size = 16; }
    else { Type = dbDecimal; Size = 16; }
}

QString JetDefault(const QString& Sql) {
    const QString D = Sql.trimmed();
    if (D.isEmpty() || D.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return QString();
    if (D.size() >= 2 && D.startsWith(QLatin1Char('\'')) && D.endsWith(QLatin1Char('\''))) {
        QString Inner = D.mid(1, D.size() - 2);
        Inner.replace(QLatin1String("''"), QLatin1String("'"));
        return QLatin1Char('"') + Inner + QLatin1Char('"');
    }
    if (D.compare(QLatin1String("CURRENT_TIMESTAMP"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Now()");
    if (D.compare(QLatin1String("CURRENT_DATE"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Date()");
    if (D.compare(QLatin1String("CURRENT_TIME"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Time()");
    return D;
}

TableDef ReadTable(sqlite3* Db, const QString& Name, std::map<int, QString>& PrimaryOrder) {
    TableDef Def;
    Def.Name = Name;
    if (Name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        Def.Attributes = dbSystemObject;
    // cid, name, type, notnull, dflt_value, pk
    StmtPtr Cols = Prepare(Db, "SELECT name, type, dflt_value, pk FROM pragma_table_info(?1)", Name);
    PrimaryOrder.clear();
    QString IntegerKey;
    std::vector<Field> Columns;
    while (Step(Db, Cols.get())) {
        Field F;
        F.Name = Text(Cols.get(), 0);
        const QString Declared = Text(Cols.get(), 1);
        TypeOf(Declared, F.Type, F.Size);
        F.DefaultValue = Variant::FromOleStr(JetDefault(Text(Cols.get(), 2)));
        const int Pk = sqlite3_column_int(Cols.get(), 3);
        if (Pk > 0) {
            PrimaryOrder[Pk] = F.Name;
            if (Declared.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                IntegerKey = F.Name;
        }
        Columns.push_back(std::move(F));
    }
    // An INTEGER PRIMARY KEY of its own is the rowid: SQLite numbers it.
    for (Field& F : Columns) {
        if (PrimaryOrder.size() == 1 && F.Name == IntegerKey)
            F.Attributes |= dbAutoIncrField;
        Def.Fields.Add(std::move(F));
    }
    if (!PrimaryOrder.empty()) {
        Index Pk;
        Pk.Name = QStringLiteral("PrimaryKey");
        Pk.Primary = true;
        Pk.Unique = true;
        for (const auto& [Pos, Col] : PrimaryOrder) {
            Field F;
            F.Name = Col;
            Pk.Fields.Add(std::move(F));
        }
        Def.Indexes.Add(std::move(Pk));
    }
    // seq, name, unique, origin, partial; the primary key's own index is listed above
    StmtPtr Idx = Prepare(Db, "SELECT name, \"unique\", origin FROM pragma_index_list(?1)", Name);
    std::vector<Index> Found;
    while (Step(Db, Idx.get())) {
        if (Text(Idx.get(), 2) == QLatin1String("pk"))
            continue;
        Index X;
        X.Name = Text(Idx.get(), 0);
        X.Unique = sqlite3_column_int(Idx.get(), 1) != 0;
        StmtPtr Info = Prepare(Db, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno", X.Name);
        bool Expression = false;
        while (Step(Db, Info.get())) {
            if (sqlite3_column_type(Info.get(), 0) == SQLITE_NULL) {
                Expression = true;  // an index on an expression has no column to name
                continue;
            }
            Field F;
            F.Name = Text(Info.get(), 0);
            X.Fields.Add(std::move(F));
        }
        if (!Expression)
            Found.push_back(std::move(X));
    }
    for (Index& X : Found)
        Def.Indexes.Add(std::move(X));
    return Def;
}

void ReadRelations(sqlite3* Db, const QString& Table, Database& Result,
                   const std::map<QString, std::vector<QString>>& PrimaryKeys) {
    // id, seq, table, from, to, on_update, on_delete, match
    StmtPtr Fk = Prepare(Db, "SELECT id, seq, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?1) "
                             "ORDER BY id, seq", Table);
    int CurrentId = -1;
    Relation Rel;
    auto Flush = [&] {
        if (CurrentId >= 0)
            Result.Relations.Add(std::move(Rel));
        Rel = Relation();
    };
    while (Step(Db, Fk.get())) {
        const int Id = sqlite3_column_int(Fk.get(), 0);
        const int Seq = sqlite3_column_int(Fk.get(), 1);
        if (Id != CurrentId) {
            Flush();
            CurrentId = Id;
            Rel.Table = Text(Fk.get(), 2);
            Rel.ForeignTable = Table;
            Rel.Name = Rel.Table + Rel.ForeignTable;
        }
        Field F;
        F.ForeignName = Text(Fk.get(), 3);
        if (sqlite3_column_type(Fk.get(), 4) != SQLITE_NULL) {
            F.Name = Text(Fk.get(), 4);
        } else {
            // No column named: the referenced table's primary key, in key order.
            auto It = PrimaryKeys.find(Rel.Table.toLower());
            if (It != PrimaryKeys.end() && Seq < static_cast<int>(It->second.size()))
                F.Name = It->second[static_cast<size_t>(Seq)];
        }
        Rel.Fields.Add(std::move(F));
    }
    Flush();
}

}  // namespace

DatabasePtr OpenSqliteDatabase(const QString& FileName) {
    sqlite3* Raw = nullptr;
    const QByteArray Path = FileName.toUtf8();
    const int Rc = sqlite3_open_v2(Path.constData(), &Raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, DbCloser> Db(Raw);
    if (Rc != SQLITE_OK)
        throw EDaoError(QStringLiteral("Cannot open '%1': %2")
                            .arg(FileName, Raw ? QString::fromUtf8(sqlite3_errmsg(Raw)) : QString()));
    auto Result = std::make_shared<Database>();
    Result->Name = FileName;
    // One read transaction for the whole schema: one consistent picture, one lock.
    sqlite3_exec(Db.get(), "BEGIN", nullptr, nullptr, nullptr);
    StmtPtr Tables = Prepare(Db.get(), "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid");
    QStringList Names;
    while (Step(Db.get(), Tables.get()))
        Names.append(Text(Tables.get(), 0));
    Tables.reset();
    std::map<QString, std::vector<QString>> PrimaryKeys;
    for (const QString& Name : Names) {
        std::map<int, QString> Order;
        Result->TableDefs.Add(ReadTable(Db.get(), Name, Order));
        auto& Keys = PrimaryKeys[Name.toLower()];
        for (const auto& [Pos, Col] : Order)
            Keys.push_back(Col);
    }
    for (const QString& Name : Names)
        ReadRelations(Db.get(), Name, *Result, PrimaryKeys);
    sqlite3_exec(Db.get(), "COMMIT", nullptr, nullptr, nullptr);
    return Result;
}

}  // namespace Dao
