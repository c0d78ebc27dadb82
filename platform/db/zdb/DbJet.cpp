// DbJet.cpp - the read-only Jet (.mdb) backend over mdbtools' libmdb.
//
// The file is opened read-only (libmdb never writes it). A table is read
// once per connection, row by row through libmdb, into variants by its
// column types (type table in docs/design.md); OLE objects are read
// only by statements that select them and are not kept.
//
// The reader understands the statements the framework writes against a
// single table, evaluated in memory:
//   SELECT [ALL|DISTINCT|DISTINCTROW] *|items FROM table [[AS] alias]
//     [WHERE condition] [ORDER BY expr [ASC|DESC], ...]
// where items are column names (plain, [bracketed] or alias-qualified,
// optionally "AS name") and a condition combines comparisons (= <> != < <=
// > >=), IS [NOT] NULL, [NOT] LIKE with an optional ESCAPE, NOT, AND, OR and
// brackets over column names, literals ('text', "text", numbers,
// #date#, TRUE/FALSE, NULL), "?" parameters and UPPER/UCASE/LOWER/LCASE.
// The table may also be a bracketed SELECT of this form with an alias, as
// the datasets wrap a statement to filter and order it. Text compares and
// sorts without regard to case, Null sorts first, as in Jet.
// Anything else raises "Statement not supported by the Jet reader: %s";
// a change raises "Cannot modify a read-only dataset".
#include "DbDriver.h"
#include "DbValueText.h"

#include "Exceptions.h"
#include "SysUtils.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QVector>
#include <QtEndian>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

// glib first: mdbtools.h relies on its types.
#include <glib.h>
#include <mdbtools.h>

namespace {

// One message shared by the prepare-time checks on changing statements and by PrepareInsert, so
// every attempt to write reports the same text.
const QString ReadOnlyText = QStringLiteral("Cannot modify a read-only dataset");
// The mask of a row's offset in a page's row table (flags live above it).
constexpr int JetRowOffsetMask = 0x1fff;
// The widest Jet decimal read as a currency amount, and as a double.
constexpr int JetMaxCurrencyPrecision = 18;
// JetFieldType reads a numeric column as ftFloat only up to this precision; a wider column that
// also fails the currency test is read as text instead.
constexpr int JetMaxDoublePrecision = 15;

// The tokenizer and parser signal rejection by throwing false; the statement constructor catches
// that and calls this, so the error always carries the whole SQL.
[[noreturn]] void Unsupported(const QString& SQL) {
    DatabaseError(QStringLiteral("Statement not supported by the Jet reader: %1").arg(SQL));
}

// --- the file and its tables ---------------------------------------------------

struct TJetColumn {
    QString Name;
    // The libmdb type code, kept so Decode can choose how to read the raw bytes; FieldType is what
    // the framework sees.
    int MdbType = 0;
    TFieldType FieldType = ftUnknown;
    // Characters for text columns (bytes halved on files newer than Jet 3, as set in Table); zero
    // for every other type.
    int Size = 0;
    bool AutoInc = false;
    // Scale and Precision are set for every column but only read for MDB_NUMERIC, where Decode
    // passes them to mdb_numeric_to_string.
    int Scale = 0;
    int Precision = 0;
    bool LargeObject = false;  // OLE: read only when a statement asks for it
};

using TJetRow = std::vector<Variant>;

// One table's schema and row cache, built by TJetFile::Table on first mention and then shared by
// every statement on the same file.
struct TJetTable {
    QString Name;  // as the catalog spells it
    QVector<TJetColumn> Columns;
    TDbTableInfo Info;
    // Set after the first full read so Rows returns the cache from then on; RowsWithLargeObjects
    // neither reads nor fills it.
    bool RowsRead = false;
    std::vector<TJetRow> Rows;  // large objects left Null
};

// Maps a libmdb column to the framework's field type and, as a side effect, marks OLE columns in J
// as large objects, which is why J is taken by reference. Unknown codes give ftUnknown.
TFieldType JetFieldType(const MdbColumn* C, TJetColumn& J) {
    switch (C->col_type) {
    case MDB_BOOL: return ftBoolean;
    case MDB_BYTE: return ftWord;
    case MDB_INT: return ftSmallint;
    // An auto-increment long integer is the only column reported as ftAutoInc.
    case MDB_LONGINT: return C->is_long_auto ? ftAutoInc : ftInteger;
    case MDB_MONEY: return ftCurrency;
    case MDB_FLOAT:
    case MDB_DOUBLE: return ftFloat;
    case MDB_DATETIME: return ftDateTime;
    case MDB_TEXT: return ftString;
    case MDB_MEMO: return ftMemo;
    case MDB_OLE: J.LargeObject = true; return ftBlob;
    case MDB_BINARY: return ftBytes;
    // A replication ID is reported as text; Decode formats it with mdb_uuid_to_string.
    case MDB_REPID: return ftString;
    case MDB_NUMERIC:
        // ftBCD needs scale at most 4, precision at most 18 and at most 14 digits before the
        // point. NUMERIC(18,4) passes (18-4 = 14); NUMERIC(16,0) fails on 16 integer digits and,
        // being over 15, becomes ftString; NUMERIC(12,6) fails on scale and becomes ftFloat.
        if (C->col_scale <= 4 && C->col_prec <= JetMaxCurrencyPrecision && C->col_prec - C->col_scale <= 14)
            return ftBCD;
        return C->col_prec <= JetMaxDoublePrecision ? ftFloat : ftString;
    default: return ftUnknown;
    }
}

// The open file: one libmdb handle and the tables read so far.
class TJetFile {
public:
    // The existence check comes first so a missing file gets its own message instead of a generic
    // open failure; the catalog is read once here and Table scans it later.
    explicit TJetFile(const QString& Path) {
        if (!QFileInfo(Path).isFile())
            DatabaseError(QStringLiteral("Could not find file '%1'.").arg(Path));
        // QFile::encodeName gives libmdb the path in the local file-system encoding.
        FMdb = mdb_open(QFile::encodeName(Path).constData(), MDB_NOFLAGS);
        if (!FMdb)
            DatabaseError(QStringLiteral("Cannot open '%1' as a Jet database").arg(Path));
        // A failed catalog read closes the handle here, because a destructor never runs for an
        // object whose constructor throws.
        if (!mdb_read_catalog(FMdb, MDB_TABLE)) {
            mdb_close(FMdb);
            DatabaseError(QStringLiteral("Cannot read the catalog of '%1'").arg(Path));
        }
    }
    // Table defs are freed right after each use, so the handle is the only libmdb resource left to
    // release.
    ~TJetFile() { mdb_close(FMdb); }
    // Copying would close one handle twice; connections and statements share the file through
    // std::shared_ptr instead.
    TJetFile(const TJetFile&) = delete;
    TJetFile& operator=(const TJetFile&) = delete;

    // The table named Name (any case), its columns read; EDatabaseError
    // when there is none.
    TJetTable& Table(const QString& Name);
    // Its rows (read on first use, large objects Null).
    const std::vector<TJetRow>& Rows(TJetTable& T);
    // Its rows read afresh with the large objects.
    std::vector<TJetRow> RowsWithLargeObjects(TJetTable& T);

private:
    // Appends the table's rows to Out; LargeObjects decides whether OLE columns are bound and
    // decoded or left Null.
    void ReadRows(TJetTable& T, bool LargeObjects, std::vector<TJetRow>& Out);
    Variant Decode(MdbTableDef* Def, MdbColumn* C, const TJetColumn& J, const MdbField& F);
    // Returns a table def with its columns read; the caller must free it with mdb_free_tabledef.
    // Raises a database error when either step fails.
    MdbTableDef* Open(const TJetTable& T);

    MdbHandle* FMdb = nullptr;
    // Values are held by shared_ptr so the TJetTable references handed out by Table stay valid
    // when later inserts make the hash reallocate.
    QHash<QString, std::shared_ptr<TJetTable>> FTables;  // by upper-cased name
};

MdbTableDef* TJetFile::Open(const TJetTable& T) {
    // The UTF-8 bytes are kept in a local so the pointer passed to libmdb stays valid for the
    // whole call.
    QByteArray Name = T.Name.toUtf8();
    MdbTableDef* Def = mdb_read_table_by_name(FMdb, Name.data(), MDB_TABLE);
    // A def that was found but whose columns could not be read is freed before raising, so nothing
    // is left open.
    if (!Def || !mdb_read_columns(Def)) {
        if (Def)
            mdb_free_tabledef(Def);
        DatabaseError(QStringLiteral("Cannot read the table '%1'").arg(T.Name));
    }
    return Def;
}

// The cache is tried first; otherwise the catalog is scanned for a table whose name matches
// ignoring case, and its catalog spelling becomes the name. Example: Table("customers") on a file
// holding "Customers" caches key "CUSTOMERS" with Name "Customers".
TJetTable& TJetFile::Table(const QString& Name) {
    const QString Key = Name.toUpper();
    auto It = FTables.find(Key);
    if (It != FTables.end())
        return *It.value();
    QString Found;
    for (guint i = 0; i < FMdb->num_catalog; ++i) {
        const auto* E = static_cast<const MdbCatalogEntry*>(g_ptr_array_index(FMdb->catalog, i));
        const QString N = QString::fromUtf8(E->object_name);
        if (E->object_type == MDB_TABLE && N.compare(Name, Qt::CaseInsensitive) == 0) {
            Found = N;
            break;
        }
    }
    // An empty Found means no catalog entry of table type matched, including when the name belongs
    // to some other kind of object.
    if (Found.isEmpty())
        DatabaseError(QStringLiteral("Cannot find the input table or query '%1'").arg(Name));
    auto T = std::make_shared<TJetTable>();
    T->Name = Found;
    MdbTableDef* Def = Open(*T);
    T->Info.Name = Found;
    for (guint i = 0; i < Def->num_cols; ++i) {
        auto* C = static_cast<MdbColumn*>(g_ptr_array_index(Def->columns, i));
        TJetColumn J;
        J.Name = QString::fromUtf8(C->name);
        J.MdbType = C->col_type;
        J.FieldType = JetFieldType(C, J);
        J.AutoInc = C->is_long_auto;
        J.Scale = C->col_scale;
        J.Precision = C->col_prec;
        // A Jet 4 text column with col_size 100 reports Size 50; on a Jet 3 file it reports 100.
        if (C->col_type == MDB_TEXT)  // Jet 4 stores two bytes a character
            J.Size = FMdb->f->jet_version == MDB_VER_JET3 ? C->col_size : C->col_size / 2;
        T->Columns << J;
        TDbColumn D;
        D.Name = J.Name;
        D.DataType = J.FieldType;
        D.Size = J.Size;
        D.AutoInc = J.AutoInc;
        D.ReadOnly = true;  // nothing is ever written here
        T->Info.Columns << D;
    }
    // Indexes are read after the columns so their key numbers can be turned into the names
    // collected above.
    mdb_read_indices(Def);
    if (Def->indices) {
        for (guint i = 0; i < Def->indices->len; ++i) {
            const auto* X = static_cast<const MdbIndex*>(g_ptr_array_index(Def->indices, i));
            if (X->index_type == 2 || X->num_keys == 0)  // the far side of a relationship
                continue;
            TDbIndex I;
            I.Name = QString::fromUtf8(X->name);
            I.Primary = X->index_type == 1;
            I.Unique = I.Primary || (X->flags & MDB_IDX_UNIQUE);
            // key_col_num is one-based, hence the minus one; a number outside the column list is
            // dropped, and the loop never reads past MDB_MAX_IDX_COLS keys.
            for (unsigned k = 0; k < X->num_keys && k < MDB_MAX_IDX_COLS; ++k) {
                const int Col = X->key_col_num[k] - 1;
                if (Col >= 0 && Col < T->Columns.size())
                    I.Fields << T->Columns[Col].Name;
            }
            // The primary index's fields become the key, and the index is still listed among
            // Indexes as well.
            if (I.Primary)
                T->Info.PrimaryKey = I.Fields;
            T->Info.Indexes << I;
        }
    }
    // Freed once the schema is copied out; row reads later reopen the table through Open.
    mdb_free_tabledef(Def);
    // Inserted only after every step succeeded, so a failure above leaves no half-built entry in
    // the cache.
    FTables.insert(Key, T);
    return *T;
}

// Returns a reference into the cached table, which lives as long as the file; statements read it
// without building their own copy.
const std::vector<TJetRow>& TJetFile::Rows(TJetTable& T) {
    if (!T.RowsRead) {
        ReadRows(T, false, T.Rows);
        T.RowsRead = true;
    }
    return T.Rows;
}

// Never cached: each call reads the whole table again, because OLE values are not kept between
// reads.
std::vector<TJetRow> TJetFile::RowsWithLargeObjects(TJetTable& T) {
    std::vector<TJetRow> R;
    ReadRows(T, true, R);
    return R;
}

void TJetFile::ReadRows(TJetTable& T, bool LargeObjects, std::vector<TJetRow>& Out) {
    MdbTableDef* Def = Open(T);
    // Guard frees the def on every exit, including a throw from Decode; its Buffers are destroyed
    // only after the destructor body, so the bound buffers outlive the def that points at them.
    struct TFree {
        MdbTableDef* D;
        std::vector<QByteArray> Buffers;
        ~TFree() { mdb_free_tabledef(D); }
    } Guard{Def, {}};
    // Large objects are read through libmdb's binding of the column: the
    // bound buffer receives the value's header and then its pages.
    if (LargeObjects)
        for (int i = 0; i < T.Columns.size(); ++i)
            if (T.Columns[i].LargeObject) {
                // One zeroed buffer of the handle's bind size per OLE column; when the vector
                // grows only the QByteArray handles move, so the bytes already bound stay in
                // place.
                Guard.Buffers.emplace_back(int(FMdb->bind_size), '\0');
                // mdb_bind_column numbers columns from one, hence i + 1.
                mdb_bind_column(Def, i + 1, Guard.Buffers.back().data(), nullptr);
            }
    std::vector<MdbField> Fields(Def->num_cols + 1);
    mdb_rewind_table(Def);
    while (mdb_fetch_row(Def)) {
        // The row just fetched, taken apart again for its raw fields.
        int Start = 0;
        size_t Len = 0;
        // cur_row - 1 names the row just fetched; a row whose position cannot be found is skipped
        // rather than failing the read.
        if (mdb_find_row(FMdb, int(Def->cur_row) - 1, &Start, &Len) != 0)
            continue;
        // N is the number of fields cracked from the row; a negative result skips the row.
        const int N = mdb_crack_row(Def, Start & JetRowOffsetMask, Len, Fields.data());
        if (N < 0)
            continue;
        // Every column starts Null, so a column libmdb returned no field for, or an OLE column not
        // asked for, stays Null.
        TJetRow Row(size_t(T.Columns.size()), Variant::Null());
        for (int f = 0; f < N && f < int(Def->num_cols); ++f) {
            // Fields are placed by their colnum, not by their position in Fields, and a colnum
            // outside the table's columns is ignored.
            const int Col = Fields[f].colnum;
            if (Col < 0 || Col >= T.Columns.size())
                continue;
            auto* C = static_cast<MdbColumn*>(g_ptr_array_index(Def->columns, Col));
            if (T.Columns[Col].LargeObject && !LargeObjects)
                continue;
            Row[size_t(Col)] = Decode(Def, C, T.Columns[Col], Fields[f]);
        }
        Out.push_back(std::move(Row));
    }
}

// Turns one cracked field into a variant by the column's libmdb type; Booleans are handled before
// the null test because their value is the null bit itself.
Variant TJetFile::Decode(MdbTableDef*, MdbColumn* C, const TJetColumn& J, const MdbField& F) {
    if (J.MdbType == MDB_BOOL)  // a Boolean lives in the null mask: set is True
        return Variant(!F.is_null);
    if (F.is_null)
        return Variant::Null();
    // Every offset indexes the page buffer the row was cracked from; S is where this field starts.
    const unsigned char* Buf = FMdb->pg_buf;
    const int S = F.start;
    // Takes ownership of a string libmdb allocated: copies it into a QString, frees it with
    // g_free, and reads a null result as empty text.
    auto Text = [](char* Raw) {
        const QString R = QString::fromUtf8(Raw ? Raw : "");
        g_free(Raw);
        return R;
    };
    switch (J.MdbType) {
    case MDB_BYTE: return Variant(qint32(mdb_get_byte(FMdb->pg_buf, S)));
    // The 16-bit value goes through qint16 first so a negative number keeps its sign when widened.
    case MDB_INT: return Variant(qint32(qint16(mdb_get_int16(FMdb->pg_buf, S))));
    case MDB_LONGINT: return Variant(qint32(mdb_get_int32(FMdb->pg_buf, S)));
    // Eight little-endian bytes read as a signed 64-bit integer and passed to Currency::FromScaled
    // as they stand.
    case MDB_MONEY: return Variant(Currency::FromScaled(qFromLittleEndian<qint64>(Buf + S)));
    case MDB_FLOAT: return Variant(double(mdb_get_single(FMdb->pg_buf, S)));
    case MDB_DOUBLE: return Variant(mdb_get_double(FMdb->pg_buf, S));
    case MDB_DATETIME: return Variant::FromDate(mdb_get_double(FMdb->pg_buf, S));
    case MDB_TEXT:
    case MDB_MEMO:
        return Variant(Text(mdb_col_to_string(FMdb, FMdb->pg_buf, S, J.MdbType, F.siz)));
    case MDB_REPID: return Variant(Text(mdb_uuid_to_string(FMdb->pg_buf, S)));
    case MDB_BINARY: return zdbtext::ByteArrayVariant(reinterpret_cast<const char*>(Buf + S), F.siz);
    case MDB_NUMERIC: {
        // The number arrives as text and is converted by the type JetFieldType chose; a ftBCD
        // column whose text ParseCurrency rejects, and every ftString column, return the text
        // itself.
        const QString T = Text(mdb_numeric_to_string(FMdb, S, J.Scale, J.Precision));
        if (J.FieldType == ftBCD) {
            Currency V;
            if (zdbtext::ParseCurrency(T.toLatin1(), V))
                return Variant(V);
        } else if (J.FieldType == ftFloat) {
            return Variant(T.toDouble());
        }
        return Variant(T);
    }
    case MDB_OLE: {
        // bind_ptr is set only when ReadRows bound the column, which happens only for reads with
        // large objects; otherwise the value is Null.
        if (!C->bind_ptr)
            return Variant::Null();
        size_t Size = 0;
        // The block mdb_ole_read_full returns is released with free once ByteArrayVariant has
        // built the variant from it.
        void* Data = mdb_ole_read_full(FMdb, C, &Size);
        const Variant V = zdbtext::ByteArrayVariant(static_cast<const char*>(Data), qsizetype(Size));
        free(Data);
        return V;
    }
    default: return Variant::Null();
    }
}

// --- statements: tokens ---------------------------------------------------------

enum class TTok { End, Name, Quoted, String, Number, Date, Param, Op };

struct TToken {
    TTok Kind = TTok::End;
    QString Text;  // the name (brackets removed), the literal's text, or the operator
    // Matches a keyword or operator ignoring case; quoted names and literals never match, so
    // [Select] still works as a column name.
    bool Is(const char* Word) const {
        return (Kind == TTok::Name || Kind == TTok::Op) && Text.compare(QLatin1String(Word), Qt::CaseInsensitive) == 0;
    }
};

// Splits a statement into tokens; throws false on text it cannot split.
QVector<TToken> Tokenize(const QString& S) {
    QVector<TToken> R;
    const qsizetype N = S.size();
    qsizetype I = 0;
    while (I < N) {
        const QChar C = S[I];
        if (C.isSpace()) {
            ++I;
        } else if (C == u'[') {
            QString Name;
            for (++I; I < N; ++I) {
                if (S[I] == u']') {
                    // A doubled ]] inside brackets stands for one ]: [a]]b] yields the name a]b.
                    if (I + 1 < N && S[I + 1] == u']') {
                        Name += u']';
                        ++I;
                        continue;
                    }
                    break;
                }
                Name += S[I];
            }
            // Running off the end means the closing bracket was never found.
            if (I >= N)
                throw false;
            ++I;
            R.push_back({TTok::Quoted, Name});
        } else if (C == u'\'' || C == u'"') {
            QString Text;
            for (++I; I < N; ++I) {
                if (S[I] == C) {
                    // Single and double quotes both give String tokens, and a doubled quote inside
                    // is kept once: 'it''s' yields it's.
                    if (I + 1 < N && S[I + 1] == C) {
                        Text += C;
                        ++I;
                        continue;
                    }
                    break;
                }
                Text += S[I];
            }
            if (I >= N)
                throw false;
            ++I;
            R.push_back({TTok::String, Text});
        } else if (C == u'#') {
            // A date literal runs to the next #, with surrounding spaces trimmed; Operand parses
            // its text later.
            const qsizetype E = S.indexOf(u'#', I + 1);
            if (E < 0)
                throw false;
            R.push_back({TTok::Date, S.mid(I + 1, E - I - 1).trimmed()});
            I = E + 1;
        } else if (C.isDigit() || (C == u'.' && I + 1 < N && S[I + 1].isDigit())) {
            qsizetype J = I;
            // Digits and dots are collected without counting the dots; a text such as 1.2.3 is
            // rejected later when Operand cannot convert it.
            while (J < N && (S[J].isDigit() || S[J] == u'.'))
                ++J;
            // An exponent is taken only when a digit follows the e and optional sign: 1e5 is one
            // number, while 1ex gives the number 1 and then the name ex.
            if (J < N && (S[J] == u'e' || S[J] == u'E')) {
                qsizetype K = J + 1;
                if (K < N && (S[K] == u'+' || S[K] == u'-'))
                    ++K;
                if (K < N && S[K].isDigit()) {
                    while (K < N && S[K].isDigit())
                        ++K;
                    J = K;
                }
            }
            R.push_back({TTok::Number, S.mid(I, J - I)});
            I = J;
        } else if (C.isLetter() || C == u'_') {
            qsizetype J = I;
            // Names continue through letters, digits, _ and $, so Price$ is a single token.
            while (J < N && (S[J].isLetterOrNumber() || S[J] == u'_' || S[J] == u'$'))
                ++J;
            R.push_back({TTok::Name, S.mid(I, J - I)});
            I = J;
        } else if (C == u'?') {
            R.push_back({TTok::Param, QStringLiteral("?")});
            ++I;
        } else {
            // Each two-character operator is tested against the current position; on a match it
            // replaces the single character, so <> becomes one token rather than < and >.
            static const char* const Two[] = {"<>", "<=", ">=", "!="};
            QString Op(C);
            for (const char* T : Two)
                if (I + 1 < N && S[I] == QLatin1Char(T[0]) && S[I + 1] == QLatin1Char(T[1]))
                    Op = QString::fromLatin1(T);
            // A single character outside this set rejects the statement; two-character matches
            // always pass, so ! is accepted only as part of !=.
            if (!QStringLiteral("=<>(),.*;-+").contains(Op[0]) && Op.size() == 1)
                throw false;
            R.push_back({TTok::Op, Op});
            I += Op.size();
        }
    }
    // The End token always closes the list, which lets Peek and Next clamp to it instead of
    // reading past the end.
    R.push_back({TTok::End, QString()});
    return R;
}

// --- statements: expressions -------------------------------------------------------

struct TExpr {
    // A and B hold the operands (A alone for Not, IsNull, Upper and Lower); C holds only a LIKE's
    // ESCAPE operand.
    enum TKind { Column, Literal, Param, Not, And, Or, Compare, Like, IsNull, Upper, Lower } Kind = Literal;
    enum TCmp { Eq, Ne, Lt, Le, Gt, Ge } Cmp = Eq;
    bool Negated = false;  // NOT LIKE, IS NOT NULL
    QString Qualifier, Name;  // a column as written
    // For a column, its position among the query's source columns, set by ResolveColumns; for a
    // parameter, its position counting from zero in order of appearance, set by the parser.
    int Index = -1;           // the source column, or the parameter
    Variant Value;            // a literal
    std::unique_ptr<TExpr> A, B, C;
};
using TExprPtr = std::unique_ptr<TExpr>;

struct TSelectItem {
    TExprPtr Expr;  // null for "*"
    QString Alias;
};

struct TOrderItem {
    TExprPtr Expr;
    bool Descending = false;
};

// One SELECT level. An inner query is resolved and run first, and its output columns become this
// level's source columns.
struct TQuery {
    bool Distinct = false;
    std::vector<TSelectItem> Items;
    QString Table;                  // a named table, or
    std::unique_ptr<TQuery> Inner;  // a bracketed SELECT
    QString Alias;
    TExprPtr Where;
    std::vector<TOrderItem> Order;
    // Resolved at prepare time:
    QStringList SourceNames;
    QVector<TFieldType> SourceTypes;
    // Filled only for a table source; an inner query loads its own large objects when it runs.
    QVector<int> SourceLargeObjects;  // source columns that are large objects
    QStringList OutputNames;
    QVector<TFieldType> OutputTypes;
};

// Recursive descent over the tokens; throws false when the statement is
// not one the reader knows.
class TParser {
public:
    // Keeps a reference to the tokens, so the vector must outlive the parser.
    explicit TParser(const QVector<TToken>& T) : FT(T) {}

    // Trailing semicolons are allowed; any other token left after the query rejects the statement.
    std::unique_ptr<TQuery> Statement() {
        auto Q = Query();
        while (Peek().Is(";"))
            ++FPos;
        Expect(Peek().Kind == TTok::End);
        return Q;
    }
    int ParamCount() const { return FParams; }

private:
    // Both accessors clamp to the last token, the End marker, so looking past the end keeps
    // returning End.
    const TToken& Peek(int Ahead = 0) const { return FT[qMin<qsizetype>(FPos + Ahead, FT.size() - 1)]; }
    const TToken& Next() { return FT[qMin<qsizetype>(FPos++, FT.size() - 1)]; }
    static void Expect(bool Ok) {
        if (!Ok)
            throw false;
    }
    bool Accept(const char* Word) {
        if (!Peek().Is(Word))
            return false;
        ++FPos;
        return true;
    }
    // Words that may not serve as bare names or implicit aliases. Listing GROUP, JOIN, UNION and
    // the like means they are never taken as an alias, so they stay unconsumed and Statement
    // rejects the query.
    static bool Reserved(const TToken& T) {
        static const char* const Words[] = {"SELECT", "FROM", "WHERE", "ORDER", "GROUP", "HAVING", "AND", "OR",
                                            "NOT", "LIKE", "IS", "NULL", "AS", "ASC", "DESC", "BY", "ESCAPE",
                                            "INTO", "UNION", "JOIN", "ON", "WITH", "IN", "BETWEEN"};
        if (T.Kind != TTok::Name)
            return false;
        for (const char* W : Words)
            if (T.Is(W))
                return true;
        return false;
    }
    QString Identifier() {
        const TToken& T = Next();
        Expect((T.Kind == TTok::Name && !Reserved(T)) || T.Kind == TTok::Quoted);
        return T.Text;
    }

    std::unique_ptr<TQuery> Query() {
        auto Q = std::make_unique<TQuery>();
        // DISTINCTROW is accepted and treated like ALL.
        Expect(Accept("SELECT"));
        if (Accept("DISTINCT"))
            Q->Distinct = true;
        else if (!Accept("ALL"))
            Accept("DISTINCTROW");
        do {
            TSelectItem Item;
            if (Peek().Is("*")) {
                ++FPos;
            } else if ((Peek().Kind == TTok::Name || Peek().Kind == TTok::Quoted) && Peek(1).Is(".") && Peek(2).Is("*")) {
                FPos += 3;
            } else {
                Item.Expr = Expression();
                // Without AS, a following non-reserved name or bracketed name is the alias: SELECT
                // Price P FROM T names the column P.
                if (Accept("AS"))
                    Item.Alias = Identifier();
                else if ((Peek().Kind == TTok::Name && !Reserved(Peek())) || Peek().Kind == TTok::Quoted)
                    Item.Alias = Identifier();
            }
            Q->Items.push_back(std::move(Item));
        } while (Accept(","));
        Expect(Accept("FROM"));
        // A bracketed SELECT as the source; its alias, if any, follows the closing bracket.
        if (Accept("(")) {
            Q->Inner = Query();
            Expect(Accept(")"));
        } else {
            Q->Table = Identifier();
        }
        if (Accept("AS"))
            Q->Alias = Identifier();
        else if ((Peek().Kind == TTok::Name && !Reserved(Peek())) || Peek().Kind == TTok::Quoted)
            Q->Alias = Identifier();
        if (Accept("WHERE"))
            Q->Where = Expression();
        if (Accept("ORDER")) {
            Expect(Accept("BY"));
            do {
                TOrderItem O;
                O.Expr = Expression();
                if (Accept("DESC"))
                    O.Descending = true;
                else
                    Accept("ASC");
                Q->Order.push_back(std::move(O));
            } while (Accept(","));
        }
        if (Accept("WITH")) {  // WITH OWNERACCESS OPTION changes nothing here
            Expect(Accept("OWNERACCESS"));
            Expect(Accept("OPTION"));
        }
        return Q;
    }

    static TExprPtr Node(TExpr::TKind K, TExprPtr A = nullptr, TExprPtr B = nullptr) {
        auto E = std::make_unique<TExpr>();
        E->Kind = K;
        E->A = std::move(A);
        E->B = std::move(B);
        return E;
    }

    // OR binds loosest, then AND, then NOT, so a OR b AND c groups as a OR (b AND c); each loop
    // builds a chain that leans left.
    TExprPtr Expression() {
        TExprPtr L = Conjunction();
        while (Accept("OR"))
            L = Node(TExpr::Or, std::move(L), Conjunction());
        return L;
    }
    TExprPtr Conjunction() {
        TExprPtr L = Negation();
        while (Accept("AND"))
            L = Node(TExpr::And, std::move(L), Negation());
        return L;
    }
    TExprPtr Negation() {
        // NOT may repeat: NOT NOT x nests two Not nodes.
        if (Accept("NOT"))
            return Node(TExpr::Not, Negation());
        return Predicate();
    }
    // Takes at most one comparison: in a = b = c the second = is left unconsumed and Statement
    // rejects the query.
    TExprPtr Predicate() {
        TExprPtr L = Operand();
        static const struct {
            const char* Op;
            TExpr::TCmp Cmp;
        } Ops[] = {{"=", TExpr::Eq},  {"<>", TExpr::Ne}, {"!=", TExpr::Ne}, {"<", TExpr::Lt},
                   {"<=", TExpr::Le}, {">", TExpr::Gt},  {">=", TExpr::Ge}};
        for (const auto& O : Ops)
            if (Peek().Kind == TTok::Op && Peek().Text == QLatin1String(O.Op)) {
                ++FPos;
                TExprPtr E = Node(TExpr::Compare, std::move(L), Operand());
                E->Cmp = O.Cmp;
                return E;
            }
        if (Accept("IS")) {
            const bool Not = Accept("NOT");
            Expect(Accept("NULL"));
            TExprPtr E = Node(TExpr::IsNull, std::move(L));
            E->Negated = Not;
            return E;
        }
        // Looks two tokens ahead so that NOT is consumed here only when LIKE follows it.
        const bool Not = Peek().Is("NOT") && Peek(1).Is("LIKE");
        if (Not)
            ++FPos;
        if (Accept("LIKE")) {
            TExprPtr E = Node(TExpr::Like, std::move(L), Operand());
            if (Accept("ESCAPE"))
                E->C = Operand();
            E->Negated = Not;
            return E;
        }
        return L;
    }
    TExprPtr Operand() {
        const TToken& T = Next();
        auto Literal = [](const Variant& V) {
            TExprPtr E = Node(TExpr::Literal);
            E->Value = V;
            return E;
        };
        switch (T.Kind) {
        case TTok::String: return Literal(Variant(T.Text));
        case TTok::Number: {
            bool Ok = false;
            // Whole numbers become qint32 when they fit, else qint64; text toLongLong rejects is
            // tried as a double. Example: 3000000000 becomes a qint64, 2.5 a double, and a text
            // neither accepts rejects the statement.
            const qlonglong I = T.Text.toLongLong(&Ok);
            if (Ok)
                return Literal(I >= INT_MIN && I <= INT_MAX ? Variant(qint32(I)) : Variant(qint64(I)));
            const double D = T.Text.toDouble(&Ok);
            Expect(Ok);
            return Literal(Variant(D));
        }
        case TTok::Date: {
            TDateTime D = 0;
            // The driver's own date parser is tried before the general one; if neither accepts the
            // text the statement is rejected.
            Expect(DbParseDateTime(T.Text, D) || TryStrToDateTime(T.Text, D));
            return Literal(Variant::FromDate(D));
        }
        case TTok::Param: {
            TExprPtr E = Node(TExpr::Param);
            // Parameters are numbered in the order they are met, across WHERE, select list and
            // ORDER BY alike.
            E->Index = FParams++;
            return E;
        }
        case TTok::Op:
            if (T.Text == QLatin1String("(")) {
                TExprPtr E = Expression();
                Expect(Accept(")"));
                return E;
            }
            // A minus sign is accepted only directly before a number. Example: -5 parses 5,
            // negates it as qint64 -5 and narrows it back to qint32; -2147483648 parses as qint64
            // 2147483648 and, once negated, fits qint32.
            if (T.Text == QLatin1String("-") && Peek().Kind == TTok::Number) {
                TExprPtr E = Operand();
                E->Value = E->Value.BaseType() == varDouble ? Variant(-E->Value.ToDouble())
                                                             : Variant(qint64(-E->Value.ToInt64()));
                if (E->Value.BaseType() == varInt64 && E->Value.ToInt64() >= INT_MIN)
                    E->Value = Variant(qint32(E->Value.ToInt64()));
                return E;
            }
            throw false;
        case TTok::Name:
            if (T.Is("NULL"))
                return Literal(Variant::Null());
            // TRUE, YES and ON are literal True; FALSE, NO and OFF literal False.
            if (T.Is("TRUE") || T.Is("YES") || T.Is("ON"))
                return Literal(Variant(true));
            if (T.Is("FALSE") || T.Is("NO") || T.Is("OFF"))
                return Literal(Variant(false));
            // Only UPPER, UCASE, LOWER and LCASE may be called; any other name before ( rejects
            // the statement.
            if (Peek().Is("(")) {
                const bool Up = T.Is("UPPER") || T.Is("UCASE");
                Expect(Up || T.Is("LOWER") || T.Is("LCASE"));
                ++FPos;
                TExprPtr E = Node(Up ? TExpr::Upper : TExpr::Lower, Expression());
                Expect(Accept(")"));
                return E;
            }
            Expect(!Reserved(T));
            [[fallthrough]];
        case TTok::Quoted: {
            TExprPtr E = Node(TExpr::Column);
            E->Name = T.Text;
            // A dot after the name makes the first part the qualifier and the next token the
            // column, as in t.Name or [t].[Name].
            if (Peek().Is(".") && (Peek(1).Kind == TTok::Name || Peek(1).Kind == TTok::Quoted)) {
                ++FPos;
                E->Qualifier = E->Name;
                E->Name = Next().Text;
            }
            return E;
        }
        case TTok::End: break;
        }
        throw false;
    }

    const QVector<TToken>& FT;
    qsizetype FPos = 0;
    int FParams = 0;
};

// --- statements: evaluation ------------------------------------------------------

bool IsText(const Variant& V) { return V.BaseType() == varOleStr || V.BaseType() == varString; }

[[noreturn]] void TypeMismatch() { DatabaseError(QStringLiteral("Data type mismatch in criteria expression")); }

// Jet's order of two non-null values: text without regard to case,
// numbers, dates and Booleans (True = -1) by value; text against a number
// by the number the text reads as.
int CompareValues(const Variant& A, const Variant& B) {
    // Text against text compares ignoring case; any other pairing compares as numbers, reading a
    // text side as a double.
    const bool TA = IsText(A), TB = IsText(B);
    if (TA && TB) {
        const int C = QString::compare(A.ToString(), B.ToString(), Qt::CaseInsensitive);
        return C < 0 ? -1 : C > 0 ? 1 : 0;
    }
    if (A.IsArray() || B.IsArray())
        TypeMismatch();
    // Text is trimmed and read as a double: '12' against 9 compares 12 with 9 and gives 1, while
    // 'abc' against 9 raises the mismatch.
    auto Number = [](const Variant& V, bool Text) -> long double {
        if (!Text)
            return V.ToExtended();
        bool Ok = false;
        const double D = V.ToString().trimmed().toDouble(&Ok);
        if (!Ok)
            TypeMismatch();
        return D;
    };
    try {
        const long double X = Number(A, TA), Y = Number(B, TB);
        return X < Y ? -1 : X > Y ? 1 : 0;
    } catch (const EVariantError&) {
        TypeMismatch();
    }
}

// One element of a LIKE pattern.
struct TLikeItem {
    enum { Any, One, Digit, Char, Class } Kind = Char;
    QChar Ch;
    QString Set;  // a class: single characters and ranges "a-z"
    bool Negated = false;
};

// The pattern's elements: "%" and "*" any run, "_" and "?" one character,
// "#" one digit, "[...]" a class ("[!...]" its complement), Escape before
// any character makes it literal. Case is folded.
QVector<TLikeItem> LikePattern(const QString& P, QChar Escape) {
    QVector<TLikeItem> R;
    for (qsizetype I = 0; I < P.size(); ++I) {
        const QChar C = P[I];
        TLikeItem T;
        // An escape character in the last position has nothing to protect and is read as an
        // ordinary pattern character.
        if (!Escape.isNull() && C == Escape && I + 1 < P.size()) {
            T.Ch = P[++I].toCaseFolded();
        } else if (C == u'%' || C == u'*') {
            T.Kind = TLikeItem::Any;
        } else if (C == u'_' || C == u'?') {
            T.Kind = TLikeItem::One;
        } else if (C == u'#') {
            T.Kind = TLikeItem::Digit;
        } else if (C == u'[' && P.indexOf(u']', I + 1) > I + 1) {
            const qsizetype E = P.indexOf(u']', I + 1);
            T.Kind = TLikeItem::Class;
            T.Set = P.mid(I + 1, E - I - 1).toCaseFolded();
            // A leading ! negates the class: [!0-9] matches any character except a digit.
            if (T.Set.startsWith(u'!')) {
                T.Negated = true;
                T.Set.remove(0, 1);
            }
            I = E;
        } else {
            T.Ch = C.toCaseFolded();
        }
        R << T;
    }
    return R;
}

bool LikeItemMatches(const TLikeItem& T, QChar C) {
    switch (T.Kind) {
    case TLikeItem::One: return true;
    case TLikeItem::Digit: return C.isDigit();
    case TLikeItem::Char: return T.Ch == C;
    case TLikeItem::Class: {
        bool In = false;
        for (qsizetype i = 0; i < T.Set.size() && !In; ++i) {
            // A three-character span with - in the middle is a range: [a-f] matches c; otherwise
            // each character stands for itself.
            if (i + 2 < T.Set.size() && T.Set[i + 1] == u'-') {
                In = C >= T.Set[i] && C <= T.Set[i + 2];
                i += 2;
            } else {
                In = C == T.Set[i];
            }
        }
        return In != T.Negated;
    }
    case TLikeItem::Any: break;
    }
    // Any is never matched here; LikeMatches handles runs itself.
    return false;
}

// Whether Text matches Pattern (greedy with backtracking to the last run).
bool LikeMatches(const QString& Text, const QVector<TLikeItem>& P) {
    // Walks text and pattern together, remembering the last run item; on a mismatch it retries
    // with that run taking one more character. Example: a%c against abc matches a, notes the run
    // at text position 1, fails b against c, retries from position 2 and matches c.
    const QString S = Text.toCaseFolded();
    qsizetype Si = 0, Pi = 0, StarP = -1, StarS = 0;
    while (Si < S.size()) {
        if (Pi < P.size() && P[Pi].Kind == TLikeItem::Any) {
            StarP = Pi++;
            StarS = Si;
        } else if (Pi < P.size() && LikeItemMatches(P[Pi], S[Si])) {
            ++Pi;
            ++Si;
        } else if (StarP >= 0) {
            Pi = StarP + 1;
            Si = ++StarS;
        } else {
            return false;
        }
    }
    // Runs left at the end of the pattern match the empty rest of the text.
    while (Pi < P.size() && P[Pi].Kind == TLikeItem::Any)
        ++Pi;
    return Pi == P.size();
}

// A condition's value: True, False, or Null (unknown).
Variant Truth(bool B) { return Variant(B); }

// Returns True, False or Null; Null (or Empty) stands for unknown and spreads through NOT,
// comparisons and LIKE.
Variant Evaluate(const TExpr& E, const TJetRow& Row, const QVector<Variant>& Params) {
    switch (E.Kind) {
    case TExpr::Column: return Row[size_t(E.Index)];
    case TExpr::Literal: return E.Value;
    case TExpr::Param: return E.Index < Params.size() ? Params[E.Index] : Variant::Null();
    case TExpr::Not: {
        const Variant V = Evaluate(*E.A, Row, Params);
        return V.IsNull() || V.IsEmpty() ? Variant::Null() : Truth(!V.ToBoolean());
    }
    // A known False decides AND even when the other side is unknown: Null AND False is False, Null
    // AND True is Null.
    case TExpr::And: {
        const Variant L = Evaluate(*E.A, Row, Params);
        if (!L.IsNull() && !L.IsEmpty() && !L.ToBoolean())
            return Truth(false);
        const Variant R = Evaluate(*E.B, Row, Params);
        if (!R.IsNull() && !R.IsEmpty() && !R.ToBoolean())
            return Truth(false);
        return L.IsNull() || L.IsEmpty() || R.IsNull() || R.IsEmpty() ? Variant::Null() : Truth(true);
    }
    // A known True decides OR: Null OR True is True, Null OR False is Null.
    case TExpr::Or: {
        const Variant L = Evaluate(*E.A, Row, Params);
        if (!L.IsNull() && !L.IsEmpty() && L.ToBoolean())
            return Truth(true);
        const Variant R = Evaluate(*E.B, Row, Params);
        if (!R.IsNull() && !R.IsEmpty() && R.ToBoolean())
            return Truth(true);
        return L.IsNull() || L.IsEmpty() || R.IsNull() || R.IsEmpty() ? Variant::Null() : Truth(false);
    }
    case TExpr::Compare: {
        const Variant L = Evaluate(*E.A, Row, Params), R = Evaluate(*E.B, Row, Params);
        if (L.IsNull() || L.IsEmpty() || R.IsNull() || R.IsEmpty())
            return Variant::Null();
        const int C = CompareValues(L, R);
        switch (E.Cmp) {
        case TExpr::Eq: return Truth(C == 0);
        case TExpr::Ne: return Truth(C != 0);
        case TExpr::Lt: return Truth(C < 0);
        case TExpr::Le: return Truth(C <= 0);
        case TExpr::Gt: return Truth(C > 0);
        case TExpr::Ge: return Truth(C >= 0);
        }
        return Variant::Null();
    }
    case TExpr::Like: {
        const Variant L = Evaluate(*E.A, Row, Params), R = Evaluate(*E.B, Row, Params);
        if (L.IsNull() || L.IsEmpty() || R.IsNull() || R.IsEmpty())
            return Variant::Null();
        QChar Escape;
        if (E.C) {
            // The escape is evaluated for each row and must be exactly one character.
            const QString Esc = VarToStr(Evaluate(*E.C, Row, Params));
            if (Esc.size() != 1)
                DatabaseError(QStringLiteral("Invalid escape character in a LIKE pattern"));
            Escape = Esc[0];
        }
        if (L.IsArray() || R.IsArray())
            TypeMismatch();
        return Truth(LikeMatches(L.ToString(), LikePattern(R.ToString(), Escape)) != E.Negated);
    }
    case TExpr::IsNull: {
        const Variant V = Evaluate(*E.A, Row, Params);
        // IS [NOT] NULL is the one test that never yields Null.
        return Truth((V.IsNull() || V.IsEmpty()) != E.Negated);
    }
    case TExpr::Upper:
    case TExpr::Lower: {
        const Variant V = Evaluate(*E.A, Row, Params);
        if (V.IsNull() || V.IsEmpty())
            return Variant::Null();
        if (V.IsArray())
            TypeMismatch();
        const QString S = V.ToString();
        return Variant(E.Kind == TExpr::Upper ? S.toUpper() : S.toLower());
    }
    }
    return Variant::Null();
}

// Binds the column names of E to Q's source columns; throws false for a
// name that is none of them (or a qualifier that names another table).
void ResolveColumns(TExpr& E, const TQuery& Q, const QString& SQL) {
    // For a bracketed source Q.Table is empty, so only the alias can qualify a column. The first
    // source column whose name matches ignoring case is taken; a foreign qualifier rejects the
    // statement, an unknown name raises a field error.
    if (E.Kind == TExpr::Column) {
        if (!E.Qualifier.isEmpty() && E.Qualifier.compare(Q.Alias, Qt::CaseInsensitive) != 0
            && E.Qualifier.compare(Q.Table, Qt::CaseInsensitive) != 0)
            throw false;
        for (int i = 0; i < Q.SourceNames.size() && E.Index < 0; ++i)
            if (Q.SourceNames[i].compare(E.Name, Qt::CaseInsensitive) == 0)
                E.Index = i;
        if (E.Index < 0)
            DatabaseError(QStringLiteral("Unknown field name: '%1' in: %2").arg(E.Name, SQL));
    }
    for (TExpr* Sub : {E.A.get(), E.B.get(), E.C.get()})
        if (Sub)
            ResolveColumns(*Sub, Q, SQL);
}

// Run uses this to decide whether a select item needs the large objects loaded.
bool UsesColumn(const TExpr& E, int Column) {
    if (E.Kind == TExpr::Column && E.Index == Column)
        return true;
    for (const TExpr* Sub : {E.A.get(), E.B.get(), E.C.get()})
        if (Sub && UsesColumn(*Sub, Column))
            return true;
    return false;
}

TFieldType ExprType(const TExpr& E, const TQuery& Q) {
    switch (E.Kind) {
    case TExpr::Column: return Q.SourceTypes[E.Index];
    case TExpr::Upper:
    case TExpr::Lower: return ftString;
    case TExpr::Literal:
        switch (E.Value.BaseType()) {
        case varInteger: return ftInteger;
        case varInt64: return ftLargeint;
        case varDouble: return ftFloat;
        case varDate: return ftDateTime;
        case varBoolean: return ftBoolean;
        default: return ftString;
        }
    // A parameter's type is unknown at prepare time and reported as ftString; every condition node
    // is ftBoolean.
    default: return E.Kind == TExpr::Param ? ftString : ftBoolean;
    }
}

// --- statements ---------------------------------------------------------------

class TJetStatement final : public IDbStatement {
public:
    TJetStatement(std::shared_ptr<TJetFile> File, const QString& SQL);

    int ParamCount() const override { return FParams.size(); }
    void Bind(int Index, const Variant& Value) override {
        if (Index < 0 || Index >= FParams.size())
            DatabaseError(QStringLiteral("Parameter index out of range: %1").arg(Index));
        FParams[Index] = Value;
    }
    // Keeps the parameter count and resets every value to Null.
    void ClearBindings() override { FParams.fill(Variant::Null()); }
    // Re-runs the query with the bindings as they stand now; the parameters themselves survive
    // Reset.
    void Execute() override {
        Reset();
        FRows = Run(*FQuery);
        FExecuted = true;
    }
    // The cursor starts at -1, so the first Fetch moves to row 0; once past the last row, further
    // calls keep returning false.
    bool Fetch() override {
        if (!FExecuted || FRow >= qsizetype(FRows.size()))
            return false;
        return ++FRow < qsizetype(FRows.size());
    }
    void Reset() override {
        FRows.clear();
        FRow = -1;
        FExecuted = false;
    }
    int ColumnCount() const override { return FQuery->OutputNames.size(); }
    QString ColumnName(int Index) const override {
        CheckColumn(Index);
        return FQuery->OutputNames[Index];
    }
    TFieldType ColumnType(int Index) const override {
        CheckColumn(Index);
        return FQuery->OutputTypes[Index];
    }
    Variant Value(int Index) const override {
        CheckColumn(Index);
        if (!FExecuted || FRow < 0 || FRow >= qsizetype(FRows.size()))
            DatabaseError(QStringLiteral("No current row"));
        return FRows[size_t(FRow)][size_t(Index)];
    }
    // Always zero, since no statement that changes data ever runs here.
    qint64 RowsAffected() const override { return 0; }

private:
    void CheckColumn(int Index) const {
        if (Index < 0 || Index >= FQuery->OutputNames.size())
            DatabaseError(QStringLiteral("Column index out of range: %1").arg(Index));
    }
    // Resolves Q's names against its source (recursively) and names its
    // output columns.
    void Resolve(TQuery& Q);
    std::vector<TJetRow> Run(TQuery& Q);

    std::shared_ptr<TJetFile> FFile;
    QString FSQL;
    std::unique_ptr<TQuery> FQuery;
    QVector<Variant> FParams;
    std::vector<TJetRow> FRows;
    qsizetype FRow = -1;
    bool FExecuted = false;
};

TJetStatement::TJetStatement(std::shared_ptr<TJetFile> File, const QString& SQL)
    : FFile(std::move(File)), FSQL(SQL) {
    // Called with bracket quoting, matching the dialect TJetConnection declares.
    CheckSingleStatement(SQL, TDbQuoting::Brackets);
    QVector<TToken> Tokens;
    try {
        Tokens = Tokenize(SQL);
    } catch (bool) {
        Unsupported(SQL);
    }
    // Changing statements are refused by their first word before parsing, so they report the
    // read-only message rather than the unsupported one.
    const TToken& First = Tokens.first();
    for (const char* Change : {"INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER", "TRUNCATE"})
        if (First.Is(Change))
            DatabaseError(ReadOnlyText);
    // SELECT ... INTO anywhere in the statement counts as a change.
    if (First.Is("SELECT"))
        for (const TToken& T : Tokens)
            if (T.Is("INTO"))
                DatabaseError(ReadOnlyText);
    // Only thrown bools are caught; errors raised while resolving, such as an unknown table or
    // field, pass through with their own message.
    try {
        TParser P(Tokens);
        FQuery = P.Statement();
        FParams.fill(Variant::Null(), P.ParamCount());
        Resolve(*FQuery);
    } catch (bool) {
        Unsupported(SQL);
    }
}

void TJetStatement::Resolve(TQuery& Q) {
    if (Q.Inner) {
        Resolve(*Q.Inner);
        Q.SourceNames = Q.Inner->OutputNames;
        Q.SourceTypes = Q.Inner->OutputTypes;
    } else {
        const TJetTable& T = FFile->Table(Q.Table);
        // The catalog spelling replaces the written name, so Run's later lookup finds the cached
        // table under the same name.
        Q.Table = T.Name;
        for (const TJetColumn& C : T.Columns) {
            Q.SourceNames << C.Name;
            Q.SourceTypes << C.FieldType;
        }
        for (int i = 0; i < T.Columns.size(); ++i)
            if (T.Columns[i].LargeObject)
                Q.SourceLargeObjects << i;
    }
    if (Q.Where)
        ResolveColumns(*Q.Where, Q, FSQL);
    for (TSelectItem& I : Q.Items) {
        if (!I.Expr) {
            // * adds every source column, in source order.
            Q.OutputNames += Q.SourceNames;
            Q.OutputTypes += Q.SourceTypes;
            continue;
        }
        ResolveColumns(*I.Expr, Q, FSQL);
        // An item's name is its alias, else a plain column's source name, else Expr plus 1000 plus
        // the count of outputs so far: an unnamed expression as the first output is Expr1000.
        Q.OutputNames << (!I.Alias.isEmpty()                 ? I.Alias
                          : I.Expr->Kind == TExpr::Column ? Q.SourceNames[I.Expr->Index]
                                                          : QStringLiteral("Expr%1").arg(1000 + Q.OutputNames.size()));
        Q.OutputTypes << ExprType(*I.Expr, Q);
    }
    // An unqualified ORDER BY name that is not a source column may be a select alias: in SELECT
    // Name AS N FROM T ORDER BY N, N is rewritten to Name before resolving.
    for (TOrderItem& O : Q.Order) {
        // A name of the source, else the alias of a selected column.
        if (O.Expr->Kind == TExpr::Column && O.Expr->Qualifier.isEmpty()
            && !Q.SourceNames.contains(O.Expr->Name, Qt::CaseInsensitive))
            for (const TSelectItem& I : Q.Items)
                if (I.Expr && I.Expr->Kind == TExpr::Column && I.Alias.compare(O.Expr->Name, Qt::CaseInsensitive) == 0) {
                    O.Expr->Name = Q.SourceNames[I.Expr->Index];
                    break;
                }
        ResolveColumns(*O.Expr, Q, FSQL);
    }
}

std::vector<TJetRow> TJetStatement::Run(TQuery& Q) {
    // The source rows: the table (large objects only when asked for), or
    // the inner statement's result.
    std::vector<TJetRow> Owned;
    const std::vector<TJetRow>* Source = nullptr;
    if (Q.Inner) {
        Owned = Run(*Q.Inner);
        Source = &Owned;
    } else {
        TJetTable& T = FFile->Table(Q.Table);
        bool Large = false;
        // Only the select list decides: a * or an item that uses an OLE column reads the table
        // afresh with large objects; otherwise the cached rows are used.
        for (int Col : Q.SourceLargeObjects)
            for (const TSelectItem& I : Q.Items)
                Large = Large || !I.Expr || UsesColumn(*I.Expr, Col);
        if (Large) {
            Owned = FFile->RowsWithLargeObjects(T);
            Source = &Owned;
        } else {
            Source = &FFile->Rows(T);
        }
    }
    // Filter, then order the matching rows (stable: equal keys keep file order).
    std::vector<const TJetRow*> Match;
    Match.reserve(Source->size());
    for (const TJetRow& R : *Source) {
        if (Q.Where) {
            const Variant V = Evaluate(*Q.Where, R, FParams);
            // A row is kept only when the condition is known True; Null drops it, as False does.
            if (V.IsNull() || V.IsEmpty() || !V.ToBoolean())
                continue;
        }
        Match.push_back(&R);
    }
    if (!Q.Order.empty()) {
        // Keys are computed once per row rather than on every comparison.
        std::vector<std::vector<Variant>> Keys(Match.size());
        for (size_t i = 0; i < Match.size(); ++i)
            for (const TOrderItem& O : Q.Order)
                Keys[i].push_back(Evaluate(*O.Expr, *Match[i], FParams));
        std::vector<size_t> Idx(Match.size());
        for (size_t i = 0; i < Idx.size(); ++i)
            Idx[i] = i;
        std::stable_sort(Idx.begin(), Idx.end(), [&](size_t A, size_t B) {
            for (size_t k = 0; k < Q.Order.size(); ++k) {
                const Variant &X = Keys[A][k], &Y = Keys[B][k];
                const bool NX = X.IsNull() || X.IsEmpty(), NY = Y.IsNull() || Y.IsEmpty();
                // Null keys sort first ascending and, once the result is negated, last when
                // descending; two nulls tie and the next key decides.
                int C = NX || NY ? (NX == NY ? 0 : NX ? -1 : 1) : CompareValues(X, Y);
                if (Q.Order[k].Descending)
                    C = -C;
                if (C != 0)
                    return C < 0;
            }
            return false;
        });
        std::vector<const TJetRow*> Sorted;
        Sorted.reserve(Idx.size());
        for (size_t i : Idx)
            Sorted.push_back(Match[i]);
        Match.swap(Sorted);
    }
    // The select list, distinct rows once (text without regard to case).
    std::vector<TJetRow> Out;
    Out.reserve(Match.size());
    QSet<QString> Seen;
    for (const TJetRow* R : Match) {
        TJetRow Row;
        Row.reserve(size_t(Q.OutputNames.size()));
        for (const TSelectItem& I : Q.Items) {
            if (!I.Expr)
                Row.insert(Row.end(), R->begin(), R->end());
            else
                Row.push_back(Evaluate(*I.Expr, *R, FParams));
        }
        if (Q.Distinct) {
            // The key joins each value's case-folded text with a separator, marking Nulls apart,
            // so 'ABC' and 'abc' count as the same row.
            QString Key;
            for (const Variant& V : Row)
                Key += (V.IsNull() || V.IsEmpty() ? QStringLiteral("\x01") : VarToStr(V).toCaseFolded()) + u'\x1f';
            if (Seen.contains(Key))
                continue;
            Seen.insert(Key);
        }
        Out.push_back(std::move(Row));
    }
    return Out;
}

// --- connection ------------------------------------------------------------------

class TJetConnection final : public IDbConnection {
public:
    // Opens the file at once, so a bad path fails at connect time; every statement prepared here
    // shares the handle and its table cache.
    explicit TJetConnection(const TDbConnectParams& P) : FFile(std::make_shared<TJetFile>(P.Target)) {
        FDialect.DateDelimiter = QStringLiteral("#");
        FDialect.DateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        FDialect.IdentQuoteOpen = u'[';
        FDialect.IdentQuoteClose = u']';
        FDialect.Quoting = TDbQuoting::Brackets;
    }

    QString BackendName() const override { return QStringLiteral("Jet"); }
    bool ReadOnly() const override { return true; }
    std::unique_ptr<IDbStatement> Prepare(const QString& SQL) override {
        return std::make_unique<TJetStatement>(FFile, SQL);
    }
    // Refused before anything is prepared, with the same message as a changing SQL statement.
    std::unique_ptr<IDbStatement> PrepareInsert(const QString&, const QStringList&) override {
        DatabaseError(ReadOnlyText);
    }
    // Reads only: a transaction has nothing to keep apart, but its rules hold.
    void StartTransaction() override {
        // Tracks only the flag, so a second start or an end without a start raises the same errors
        // a writable backend would.
        if (FInTransaction)
            DatabaseError(QStringLiteral("A transaction is already active"));
        FInTransaction = true;
    }
    void Commit() override { EndTransaction(); }
    void Rollback() override { EndTransaction(); }
    bool InTransaction() const override { return FInTransaction; }
    // Reads the schema on first use and then returns a copy of the cached Info.
    TDbTableInfo TableInfo(const QString& Table) override { return FFile->Table(Table).Info; }
    const TDbDialect& Dialect() const override { return FDialect; }

private:
    void EndTransaction() {
        if (!FInTransaction)
            DatabaseError(QStringLiteral("No transaction is active"));
        FInTransaction = false;
    }

    std::shared_ptr<TJetFile> FFile;
    TDbDialect FDialect;
    bool FInTransaction = false;
};

// Each call opens its own file, so separate connections do not share table caches.
std::unique_ptr<IDbConnection> CreateJetConnection(const TDbConnectParams& Params) {
    return std::make_unique<TJetConnection>(Params);
}

}  // namespace

// Pairs TDbBackend::Jet with CreateJetConnection through the registration macro.
Z_REGISTER_DB_DRIVER(TDbBackend::Jet, CreateJetConnection)
