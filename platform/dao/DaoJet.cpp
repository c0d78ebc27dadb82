// DaoJet.cpp - the Jet backend of the schema-reading layer: reads a .mdb
// file's catalog, columns, indexes and relations through libmdb, opened
// read-only (MDB_NOFLAGS).
//
// What DAO reports and where it is read from here:
//   TableDef.Attributes  the catalog entry's flags
//   Field.Type           the column type (1..12, 15; libmdb's numeric $10 is
//                        DAO's decimal, 20)
//   Field.Attributes     dbAutoIncrField when the column is a long auto-number.
//                        libmdb also sets its GUID-auto mark on text and date
//                        columns of Jet 3 files, so that mark is not used.
//   Field.Size           the column size; a Jet 4 file stores text in UCS-2,
//                        so its text sizes are halved to characters
//   Field.DefaultValue   the column property "DefaultValue" ("" when none)
//   Index                the primary index (type 1) and the ordinary ones
//                        (type 0); relationship indexes (type 2, no columns)
//                        are not DAO indexes and are left out
//   Relations            the rows of MSysRelationships, one relation per
//                        szRelationship, column pairs by icolumn
// Names are UTF-8 (libmdb converts them).
#include <glib.h>
#include <mdbtools.h>

#include "Dao.h"

#include <algorithm>
#include <map>
#include <memory>

namespace Dao {

namespace {

constexpr int JetIndexNormal = 0;
constexpr int JetIndexPrimary = 1;
constexpr int JetNumeric = 0x10;
constexpr int JetMaxPlainType = MDB_MEMO;  // 1..12 map one to one

struct MdbCloser {
    void operator()(MdbHandle* H) const { mdb_close(H); }
};
struct TableCloser {
    void operator()(MdbTableDef* T) const { mdb_free_tabledef(T); }
};
using HandlePtr = std::unique_ptr<MdbHandle, MdbCloser>;
using TablePtr = std::unique_ptr<MdbTableDef, TableCloser>;

QString Utf8(const char* S) { return S ? QString::fromUtf8(S) : QString(); }

qint16 JetFieldType(int ColType) {
    if (ColType >= 1 && ColType <= JetMaxPlainType)
        return static_cast<qint16>(ColType);
    if (ColType == MDB_REPID)
        return dbGUID;
    if (ColType == JetNumeric)
        return dbDecimal;
    return dbLongBinary;  // a kind DAO 3.x has no code for: treated as opaque data
}

TableDef ReadTable(MdbHandle* Mdb, MdbCatalogEntry* Entry) {
    TableDef Def;
    Def.Name = Utf8(Entry->object_name);
    Def.Attributes = static_cast<quint32>(Entry->flags);
    TablePtr Table(mdb_read_table(Entry));
    if (!Table)
        throw EDaoError(QStringLiteral("Cannot read the definition of table '%1'.").arg(Def.Name));
    mdb_read_columns(Table.get());
    mdb_read_indices(Table.get());
    const bool Jet4 = !IS_JET3(Mdb);
    for (unsigned I = 0; I < Table->num_cols; ++I) {
        auto* Col = static_cast<MdbColumn*>(g_ptr_array_index(Table->columns, I));
        Field F;
        F.Name = Utf8(Col->name);
        F.Type = JetFieldType(Col->col_type);
        F.Size = Col->col_size;
        if (Jet4 && (F.Type == dbText || F.Type == dbMemo))
            F.Size /= 2;
        if (Col->is_long_auto)
            F.Attributes |= dbAutoIncrField;
        F.DefaultValue = Variant::FromOleStr(Utf8(mdb_col_get_prop(Col, "DefaultValue")));
        Def.Fields.Add(std::move(F));
    }
    for (unsigned I = 0; I < Table->num_idxs; ++I) {
        auto* Idx = static_cast<MdbIndex*>(g_ptr_array_index(Table->indices, I));
        if (Idx->index_type != JetIndexNormal && Idx->index_type != JetIndexPrimary)
            continue;
        Index X;
        X.Name = Utf8(Idx->name);
        X.Primary = Idx->index_type == JetIndexPrimary;
        X.Unique = X.Primary || (Idx->flags & MDB_IDX_UNIQUE) != 0;
        for (unsigned K = 0; K < Idx->num_keys && K < MDB_MAX_IDX_COLS; ++K) {
            const int ColNum = Idx->key_col_num[K] - 1;  // 1-based in the file
            if (ColNum < 0 || ColNum >= static_cast<int>(Table->num_cols))
                continue;
            Field KeyField;
            KeyField.Name = Utf8(static_cast<MdbColumn*>(g_ptr_array_index(Table->columns, ColNum))->name);
            X.Fields.Add(std::move(KeyField));
        }
        Def.Indexes.Add(std::move(X));
    }
    return Def;
}

// The rows of MSysRelationships grouped into relations, in the order their
// first row appears.
void ReadRelations(MdbHandle* Mdb, Database& Db) {
    char TableName[] = "MSysRelationships";
    TablePtr Table(mdb_read_table_by_name(Mdb, TableName, MDB_TABLE));
    if (!Table)
        return;  // a file without relations
    mdb_read_columns(Table.get());
    mdb_rewind_table(Table.get());
    static constexpr const char* Columns[] = {"szRelationship", "szObject", "szColumn",
                                              "szReferencedObject", "szReferencedColumn", "icolumn"};
    constexpr int ColumnCount = static_cast<int>(std::size(Columns));
    std::vector<std::vector<char>> Buffers(ColumnCount, std::vector<char>(MDB_BIND_SIZE + 1, '\0'));
    for (int C = 0; C < ColumnCount; ++C)
        if (mdb_bind_column_by_name(Table.get(), const_cast<gchar*>(Columns[C]), Buffers[C].data(), nullptr) < 0)
            return;  // not the layout this reader knows: no relations
    struct Pair {
        int Position;
        QString Name, ForeignName;
    };
    struct Pending {
        Relation Rel;
        std::vector<Pair> Pairs;
    };
    std::vector<Pending> Found;
    while (mdb_fetch_row(Table.get())) {
        const QString RelName = Utf8(Buffers[0].data());
        auto It = std::find_if(Found.begin(), Found.end(), [&](const Pending& P) { return P.Rel.Name == RelName; });
        if (It == Found.end()) {
            Pending P;
            P.Rel.Name = RelName;
            P.Rel.ForeignTable = Utf8(Buffers[1].data());
            P.Rel.Table = Utf8(Buffers[3].data());
            Found.push_back(std::move(P));
            It = Found.end() - 1;
        }
        It->Pairs.push_back({QString::fromUtf8(Buffers[5].data()).toInt(), Utf8(Buffers[4].data()),
                             Utf8(Buffers[2].data())});
    }
    for (Pending& P : Found) {
        std::stable_sort(P.Pairs.begin(), P.Pairs.end(),
                         [](const Pair& A, const Pair& B) { return A.Position < B.Position; });
        for (const Pair& Pr : P.Pairs) {
            Field F;
            F.Name = Pr.Name;
            F.ForeignName = Pr.ForeignName;
            P.Rel.Fields.Add(std::move(F));
        }
        Db.Relations.Add(std::move(P.Rel));
    }
}

}  // namespace

DatabasePtr OpenJetDatabase(const QString& FileName) {
    const QByteArray Path = FileName.toLocal8Bit();
    HandlePtr Mdb(mdb_open(Path.constData(), MDB_NOFLAGS));
    if (!Mdb)
        throw EDaoError(QStringLiteral("Unrecognized database format '%1'.").arg(FileName));
    GPtrArray* Catalog = mdb_read_catalog(Mdb.get(), MDB_TABLE);
    if (!Catalog)
        throw EDaoError(QStringLiteral("Unrecognized database format '%1'.").arg(FileName));
    auto Db = std::make_shared<Database>();
    Db->Name = FileName;
    for (unsigned I = 0; I < Mdb->num_catalog; ++I) {
        auto* Entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(Mdb->catalog, I));
        if (Entry->object_type != MDB_TABLE)
            continue;
        Db->TableDefs.Add(ReadTable(Mdb.get(), Entry));
    }
    ReadRelations(Mdb.get(), *Db);
    return Db;
}

}  // namespace Dao
