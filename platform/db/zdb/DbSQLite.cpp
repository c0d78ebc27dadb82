// DbSQLite.cpp - the SQLite backend of the driver interface (sqlite3 C API).
//
// A database file is opened read-write but never created: a missing file is
// the error "unable to open database file", and no empty file appears.
//
// Read transaction. Outside an explicit transaction, every statement would
// take and drop the file lock on its own (about 14 us a lookup). Reads
// therefore share one read transaction ("BEGIN" on the first read), which
// ends (COMMIT) before the first write and when control returns to the
// event loop (a zero-time timer), so other connections are not held off for
// longer than one pass of the program's work. States:
//   idle --read--> shared read --write / event loop / StartTransaction--> idle
//   idle --StartTransaction--> explicit --Commit/Rollback--> idle
//
// A statement that changes data runs to completion in Execute (its rows,
// such as those of INSERT ... RETURNING, are kept in memory), so the
// statement's implicit transaction ends at once; a SELECT steps row by row
// as Fetch asks.
//
// Value kinds follow the declared column type (SQLiteFieldType); a column
// without one (an expression) follows the stored value's class.
#include "DbDriver.h"

#include "Exceptions.h"
#include "SqliteFold.h"

#include <QObject>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTimer>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Milliseconds a statement waits for another connection's lock.
constexpr int SQLiteBusyTimeoutMs = 5000;
// The page cache of a connection (a negative size counts KiB): lookups by
// key over a table larger than SQLite's 2 MB default would otherwise read
// pages from the file again and again.
constexpr char SQLitePageCachePragma[] = "PRAGMA cache_size = -32768";
// Reads through a memory map of the file (up to 256 MB) instead of a read
// call and a copy per page: a scan or a lookup that misses the page cache
// then makes no system call. Writes still go through the normal path, and
// the map shows other connections' changes (the one page cache of the OS).
constexpr char SQLiteMmapPragma[] = "PRAGMA mmap_size = 268435456";

// The field type of a declared SQLite column type (ftUnknown: none, the
// value's storage class decides). Size: characters of "CHAR(n)" types.
TFieldType SQLiteFieldType(const QString& Declared, int* Size = nullptr) {
    const QString U = Declared.toUpper();
    if (Size) *Size = 0;
    if (U.isEmpty()) return ftUnknown;
    static const QRegularExpression Args(QStringLiteral("\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
    const QRegularExpressionMatch M = Args.match(U);
    if (U.contains(QStringLiteral("BOOL"))) return ftBoolean;
    if (U.contains(QStringLiteral("INT"))) return ftLargeint;
    if (U.contains(QStringLiteral("DATETIME")) || U.contains(QStringLiteral("TIMESTAMP"))) return ftDateTime;
    if (U.contains(QStringLiteral("DATE"))) return ftDate;
    if (U.contains(QStringLiteral("TIME"))) return ftTime;
    if (U.contains(QStringLiteral("CHAR")) || U.contains(QStringLiteral("CLOB")) || U.contains(QStringLiteral("TEXT"))) {
        if (M.hasMatch()) {
            if (Size) *Size = M.captured(1).toInt();
            return ftString;
        }
        return ftMemo;
    }
    if (U.contains(QStringLiteral("BLOB"))) return ftBlob;
    if (U.contains(QStringLiteral("REAL")) || U.contains(QStringLiteral("FLOA")) || U.contains(QStringLiteral("DOUB")))
        return ftFloat;
    if (U.contains(QStringLiteral("MONEY")) || U.contains(QStringLiteral("CURRENCY"))) return ftBCD;
    if ((U.contains(QStringLiteral("NUMERIC")) || U.contains(QStringLiteral("DECIMAL"))) && M.hasMatch() &&
        M.captured(2).toInt() <= 4 && M.captured(1).toInt() <= 18)
        return ftBCD;
    if (U.contains(QStringLiteral("NUMERIC")) || U.contains(QStringLiteral("DECIMAL"))) return ftFloat;
    return ftUnknown;
}

TFieldType StorageFieldType(int StorageClass) {
    switch (StorageClass) {
    case SQLITE_INTEGER: return ftLargeint;
    case SQLITE_FLOAT: return ftFloat;
    case SQLITE_BLOB: return ftBlob;
    case SQLITE_TEXT: return ftMemo;
    default: return ftUnknown;
    }
}

// Eight bytes read as one 64-bit word are all ASCII when none of these
// bits is set.
constexpr quint64 AsciiEightBytesMask = 0x8080808080808080ull;

#if defined(__SSE2__)
// Whether the N bytes at P (N >= 1) are all ASCII: eight per test, the
// last eight (or, below eight, the first and the last four) overlapping
// those tested; below four one by one.
[[gnu::always_inline]] inline bool AllAsciiBytes(const char* P, int N) {
    if (N >= 8) {
        quint64 Any = 0, W;
        for (int I = 0; I + 8 <= N; I += 8) {
            std::memcpy(&W, P + I, sizeof W);
            Any |= W;
        }
        std::memcpy(&W, P + N - 8, sizeof W);
        return ((Any | W) & AsciiEightBytesMask) == 0;
    }
    if (N >= 4) {
        quint32 A, B;
        std::memcpy(&A, P, sizeof A);
        std::memcpy(&B, P + N - 4, sizeof B);
        return ((A | B) & quint32(AsciiEightBytesMask)) == 0;
    }
    for (int I = 0; I < N; ++I)
        if (quint8(P[I]) >= 0x80) return false;
    return true;
}

// Writes the N ASCII bytes at P (N >= 1) at To as N UTF-16 units: eight
// per widening, the last eight (or, below eight, the first and the last
// four) overlapping those written; below four one by one.
[[gnu::always_inline]] inline void WidenAscii(QChar* To, const char* P, int N) {
    const __m128i Zero = _mm_setzero_si128();
    if (N >= 8) {
        const auto Eight = [&](int I) {
            const __m128i Bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(P + I));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(To + I), _mm_unpacklo_epi8(Bytes, Zero));
        };
        for (int I = 0; I + 8 <= N; I += 8) Eight(I);
        Eight(N - 8);
        return;
    }
    if (N >= 4) {
        const auto Four = [&](int I) {
            quint32 W;
            std::memcpy(&W, P + I, sizeof W);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(To + I), _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(W)), Zero));
        };
        Four(0);
        Four(N - 4);
        return;
    }
    for (int I = 0; I < N; ++I) To[I] = QChar(char16_t(quint8(P[I])));
}
#endif

// The text of the N UTF-8 bytes at P, exactly as QString::fromUtf8(P, N)
// makes it. A non-empty all-ASCII text (the usual one) has one UTF-16
// unit per byte and nothing to decode: it is widened here into a text of
// N units, allocated as fromUtf8 allocates it; any other text (empty, or
// with a byte beyond ASCII: a BOM, a multi-byte character, invalid bytes)
// goes through fromUtf8.
inline QString Utf8Text(const char* P, int N) {
#if defined(__SSE2__)
    if (N > 0 && P && AllAsciiBytes(P, N)) [[likely]] {
        QString T(N, Qt::Uninitialized);
        WidenAscii(T.data(), P, N);
        return T;
    }
#endif
    return QString::fromUtf8(P, N);
}

QString ValueText(sqlite3_value* V) {
    const auto* P = reinterpret_cast<const char*>(sqlite3_value_text(V));
    return Utf8Text(P, sqlite3_value_bytes(V));
}

// The texts of one result column of a SELECT, as its row reader made
// them: a column whose short texts repeat (cities, codes, states) hands out
// one shared QString per distinct text instead of converting and
// allocating it again for every row, so the rows and the objects read from
// them share it (a QString is implicitly shared: no caller can tell).
//
// The table keeps up to TextShareMaxEntries texts of at most
// TextShareMaxBytes UTF-8 bytes each: the bytes and the QString made from
// them, found through a hash of the bytes (open addressing over
// TextShareSlots one-byte slots, at most half used, no removal) and
// compared in full, so an entry answers only for exactly its bytes
// (embedded NULs and invalid UTF-8 included: the conversion of equal bytes
// gives an equal text). A text not found is converted as without the table
// and, while there is room, kept. What the table holds is bounded by those
// two figures, and goes with the statement.
//
// A column whose texts do not repeat (names, unique codes) would pay the
// probe on every row for nothing, so the table watches itself. States:
//   probing --TextShareTrialReads texts read, fewer than 1 in
//   TextShareMinHitRatio found--> resting (the table emptied and its memory
//   freed; texts converted as without it) --TextShareRestReads texts-->
//   probing, with an empty table (a column whose texts changed starts over)
// A column that keeps finding its texts stays probing.
constexpr int TextShareSlots = 256;        // hash slots per column (a power of two, <= 256)
constexpr int TextShareMaxEntries = 128;   // texts kept per column (at most half the slots)
constexpr int TextShareMaxBytes = 32;      // the longest text kept (UTF-8 bytes)
constexpr int TextShareTrialReads = 256;   // texts read before a probing column is judged
constexpr int TextShareMinHitRatio = 8;    // at least 1 hit in this many reads keeps it probing
constexpr int TextShareRestReads = 4096;   // texts read without the table while resting
static_assert((TextShareSlots & (TextShareSlots - 1)) == 0 && TextShareSlots <= 256);
static_assert(TextShareMaxEntries * 2 <= TextShareSlots && TextShareMaxEntries < 256);

class TSQLiteTextShare {
public:
    // The text of V (a text value), shared with an earlier equal one where
    // the table holds it. (In line up to a text found; the rest out of line.)
    QString Text(sqlite3_value* V) {
        const auto* P = reinterpret_cast<const char*>(sqlite3_value_text(V));
        const int N = sqlite3_value_bytes(V);
        if (FResting > 0 || N > TextShareMaxBytes) return Unshared(P, N);
        const quint32 H = Hash(P, N);
        size_t I = H & (TextShareSlots - 1);
        for (; FSlot[I] != 0; I = (I + 1) & (TextShareSlots - 1)) {
            const TEntry& E = FEntries[FSlot[I] - 1u];
            if (E.Hash == H && E.Bytes == N && SameBytes(E.Data, P, N)) {
                ++FHits;
                Judge();
                return E.Text;
            }
        }
        return NotFound(P, N, H, I);
    }

private:
    // A text converted without the table: resting (counting the rest down;
    // at its end the trial starts over), or longer than any text kept.
    Q_NEVER_INLINE QString Unshared(const char* P, int N) {
        if (FResting > 0 && --FResting == 0) FReads = FHits = 0;
        return Utf8Text(P, N);
    }
    // A text the table does not hold (hash H, free slot I): converted, and
    // kept while there is room and the column stays probing.
    Q_NEVER_INLINE QString NotFound(const char* P, int N, quint32 H, size_t I) {
        QString T = Utf8Text(P, N);
        if (Judge() && FEntries.size() < size_t(TextShareMaxEntries)) {
            TEntry& E = FEntries.emplace_back();
            E.Hash = H;
            E.Bytes = N;
            std::memcpy(E.Data, P, size_t(N));
            E.Text = T;
            FSlot[I] = quint8(FEntries.size());
        }
        return T;
    }
    // Whether the N bytes at A and B are the same (N <= TextShareMaxBytes):
    // up to sixteen bytes by two fixed-size reads each, which overlap.
    static bool SameBytes(const char* A, const char* B, int N) {
        if (N >= 8 && N <= 16) {
            quint64 A1, A2, B1, B2;
            std::memcpy(&A1, A, 8);
            std::memcpy(&A2, A + N - 8, 8);
            std::memcpy(&B1, B, 8);
            std::memcpy(&B2, B + N - 8, 8);
            return ((A1 ^ B1) | (A2 ^ B2)) == 0;
        }
        if (N >= 4 && N < 8) {
            quint32 A1, A2, B1, B2;
            std::memcpy(&A1, A, 4);
            std::memcpy(&A2, A + N - 4, 4);
            std::memcpy(&B1, B, 4);
            std::memcpy(&B2, B + N - 4, 4);
            return ((A1 ^ B1) | (A2 ^ B2)) == 0;
        }
        return std::memcmp(A, B, size_t(N)) == 0;
    }

    struct TEntry {
        quint32 Hash = 0;
        int Bytes = 0;
        char Data[TextShareMaxBytes];
        QString Text;
    };
    static quint32 Hash(const char* P, int N) {
        // The first and the last eight bytes and the length (the bytes in
        // between count through the comparison only); below eight bytes the
        // first and the last four, which overlap, or the first, middle and
        // last byte: every byte, by fixed-size reads.
        quint64 A = 0, B = 0;
        if (N >= 8) {
            std::memcpy(&A, P, 8);
            std::memcpy(&B, P + N - 8, 8);
        } else if (N >= 4) {
            quint32 Lo = 0, Hi = 0;
            std::memcpy(&Lo, P, 4);
            std::memcpy(&Hi, P + N - 4, 4);
            A = Lo | (quint64(Hi) << 32);
        } else if (N > 0) {
            A = quint64(quint8(P[0])) | quint64(quint8(P[N / 2])) << 8 | quint64(quint8(P[N - 1])) << 16;
        }
        // A multiplication carries a byte's change only upwards: fold the
        // high half down before and after (texts often differ only in
        // their last bytes, the high bytes of A or B).
        quint64 H = A ^ (B * 0x9E3779B97F4A7C15ull) ^ quint64(N);
        H ^= H >> 32;
        H *= 0xC2B2AE3D27D4EB4Full;
        H ^= H >> 29;
        return quint32(H);
    }
    // Counts a probed text (its hit already counted); at the end of a
    // trial, a column that found too few goes resting. False: it does now.
    bool Judge() { return ++FReads < TextShareTrialReads || EndTrial(); }
    // The end of a trial (see Judge).
    Q_NEVER_INLINE bool EndTrial() {
        const bool Keep = FHits * TextShareMinHitRatio >= FReads;
        FReads = FHits = 0;
        if (Keep) return true;
        FResting = TextShareRestReads;
        std::vector<TEntry>().swap(FEntries);
        std::memset(FSlot, 0, sizeof FSlot);
        return false;
    }

    quint8 FSlot[TextShareSlots] = {};  // 0: free; else 1 + the entry's index
    std::vector<TEntry> FEntries;
    int FReads = 0;    // texts probed since the trial began
    int FHits = 0;     // of which found
    int FResting = 0;  // texts still to read without the table
};

void RegisterSQLiteFunctions(sqlite3* Db) { zorbels_sqlitefold::RegisterFoldFunctions(Db); }

Variant ByteArrayVariant(const void* Data, int Bytes) {
    Variant V = Variant::CreateArray(0, Bytes - 1, varByte);
    const auto* P = static_cast<const unsigned char*>(Data);
    for (int i = 0; i < Bytes; ++i) V.PutElement(i, Variant(quint8(P[i])));
    return V;
}

// The value of a column of the current row (V, from sqlite3_column_value),
// of the kind that Type gives (Storage: the value's storage class).
//
// A column's value object answers its storage class, its number and its
// text without a column lookup per call. (SQLite calls reading that object
// "not threadsafe"; a connection here is opened without mutexes and used
// by one thread only.)
Variant ColumnValueOf(sqlite3_value* V, TFieldType Type, int Storage) {
    if (Storage == SQLITE_NULL) return Variant::Null();
    if (Type == ftUnknown) Type = StorageFieldType(Storage);
    switch (Type) {
    case ftLargeint:
    case ftAutoInc:
        if (Storage == SQLITE_INTEGER || Storage == SQLITE_FLOAT) return DbIntegerValue(sqlite3_value_int64(V));
        break;  // a text in an integer column keeps its text
    case ftBoolean:
        if (Storage == SQLITE_TEXT) {
            const QString T = ValueText(V).trimmed();
            if (T.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return Variant(true);
            if (T.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return Variant(false);
        }
        return Variant(sqlite3_value_int64(V) != 0);
    case ftFloat:
        if (Storage != SQLITE_TEXT) return Variant(sqlite3_value_double(V));
        break;
    case ftBCD:
        if (Storage != SQLITE_TEXT) return Variant(Currency::FromDouble(sqlite3_value_double(V)));
        break;
    case ftDate:
    case ftTime:
    case ftDateTime: {
        if (Storage == SQLITE_TEXT) {
            TDateTime D;
            if (DbParseDateTime(ValueText(V), D)) return Variant::FromDate(D);
            break;  // not a date: the text as stored, nothing lost
        }
        if (Storage == SQLITE_INTEGER)  // Unix seconds
            return Variant::FromDate(double(sqlite3_value_int64(V)) / 86400.0 + 25569.0);
        return Variant::FromDate(sqlite3_value_double(V) - 2415018.5);  // Julian day
    }
    case ftBlob:
        if (Storage == SQLITE_BLOB) return ByteArrayVariant(sqlite3_value_blob(V), sqlite3_value_bytes(V));
        break;
    default:
        break;
    }
    if (Storage == SQLITE_BLOB) return ByteArrayVariant(sqlite3_value_blob(V), sqlite3_value_bytes(V));
    return Variant(ValueText(V));
}

// The value of column I of S's current row, of the kind that Type gives.
inline Variant ColumnValue(sqlite3_stmt* S, int I, TFieldType Type) {
    sqlite3_value* V = sqlite3_column_value(S, I);
    return ColumnValueOf(V, Type, sqlite3_value_type(V));
}

// Makes ColumnValueOf(V, Type, Storage) at To (raw storage); answers
// whether it may own something. MakeColumnValue's every case but its
// common ones (out of line: a row's usual columns never come here).
[[gnu::cold, gnu::noinline]] bool MakeOtherColumnValue(sqlite3_value* V, TFieldType Type, int Storage, Variant* To) {
    new (To) Variant(ColumnValueOf(V, Type, Storage));
    return !To->OwnsNothing();
}

// Makes ColumnValueOf(V, Type, ...) at To (raw storage), V a column's value
// object (sqlite3_column_value) of the current row; the common kinds made
// in place (an integer in an integer column, a text in a text column, a
// number in a float column: ColumnValueOf's first answers for them). Share:
// the column's shared texts (nullptr: none), for a text in a text column.
// Answers whether the value made may own something (see
// Variant::OwnsNothing). Nothing is made when it throws.
inline bool MakeColumnValue(sqlite3_value* V, TFieldType Type, Variant* To, TSQLiteTextShare* Share) {
    const int Storage = sqlite3_value_type(V);
    switch (Type) {
    case ftLargeint:
    case ftAutoInc:
        if (Storage == SQLITE_INTEGER) [[likely]] {
            new (To) Variant(DbIntegerValue(sqlite3_value_int64(V)));
            return false;
        }
        break;
    case ftString:
    case ftMemo:
        // (A read's text columns have their shared texts, but for a column
        // whose kind its first row did not tell: see MakeShares.)
        if (Storage == SQLITE_TEXT) [[likely]] {
            if (Share) [[likely]]
                new (To) Variant(Share->Text(V));
            else
                new (To) Variant(ValueText(V));
            return true;
        }
        break;
    case ftFloat:
        if (Storage == SQLITE_FLOAT || Storage == SQLITE_INTEGER) [[likely]] {
            new (To) Variant(sqlite3_value_double(V));
            return false;
        }
        break;
    default:
        break;
    }
    return MakeOtherColumnValue(V, Type, Storage, To);
}

// Four UTF-16 units read as one 64-bit word are all ASCII when none of
// these bits is set (the same in either byte order).
constexpr quint64 AsciiFourMask = 0xFF80FF80FF80FF80ull;

#if defined(__SSE2__)
// The eight UTF-16 units at From, when all are ASCII, written at To one
// byte each (answers true); else nothing written (false). One test and
// one narrowing for the eight (a unit is ASCII when no bit above the
// seventh is set; the narrowing then keeps each unit's value).
[[gnu::always_inline]] inline bool AsciiEightInto(char* To, const QChar* From) {
    const __m128i Units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(From));
    const __m128i High = _mm_and_si128(Units, _mm_set1_epi16(short(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(High, _mm_setzero_si128())) != 0xFFFF) return false;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(To), _mm_packus_epi16(Units, Units));
    return true;
}
#endif

// AsciiInto's work from character I on, the I before it copied and all
// ASCII: four characters per test while they are ASCII, then one by one
// (out of line: the usual texts end in AsciiInto's blocks).
[[gnu::noinline]] qsizetype AsciiIntoFrom(char* To, const QChar* From, qsizetype N, qsizetype I) {
    for (; I + 4 <= N; I += 4) {
        quint64 Four;
        std::memcpy(&Four, From + I, sizeof Four);
        if (Four & AsciiFourMask) break;
        To[I] = char(From[I].unicode());
        To[I + 1] = char(From[I + 1].unicode());
        To[I + 2] = char(From[I + 2].unicode());
        To[I + 3] = char(From[I + 3].unicode());
    }
    // All ASCII so far and one to three left: the last four characters,
    // which overlap those copied, tested and copied at once.
    if (I < N && I + 4 > N && N >= 4) {
        const qsizetype J = N - 4;
        quint64 Four;
        std::memcpy(&Four, From + J, sizeof Four);
        if ((Four & AsciiFourMask) == 0) {
            To[J] = char(From[J].unicode());
            To[J + 1] = char(From[J + 1].unicode());
            To[J + 2] = char(From[J + 2].unicode());
            To[J + 3] = char(From[J + 3].unicode());
            return N;
        }
    }
    for (; I < N && From[I].unicode() < 0x80; ++I) To[I] = char(From[I].unicode());
    return I;
}

#if defined(__SSE2__)
// The four UTF-16 units at From, all ASCII, written at To one byte each.
[[gnu::always_inline]] inline void AsciiFourInto(char* To, const QChar* From) {
    const __m128i Units = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(From));
    const int Bytes = _mm_cvtsi128_si32(_mm_packus_epi16(Units, Units));
    std::memcpy(To, &Bytes, sizeof Bytes);
}
#endif

// Copies the ASCII characters at the start of the N characters at From to
// To (room for N bytes), one byte each, up to the first other character;
// answers how many it copied (N: all of them). A text of four characters
// or more that is all ASCII is copied here in whole blocks; any other
// goes on in AsciiIntoFrom from the first block not copied.
[[gnu::always_inline]] inline qsizetype AsciiInto(char* To, const QChar* From, qsizetype N) {
#if defined(__SSE2__)
    if (N >= 8) {
        // Eight characters per test while they are ASCII; all ASCII with
        // one to seven left: the last eight, which overlap those copied,
        // tested and copied at once.
        qsizetype I = 0;
        for (; I + 8 <= N; I += 8)
            if (!AsciiEightInto(To + I, From + I)) break;
        if (I == N || (I + 8 > N && AsciiEightInto(To + N - 8, From + N - 8))) return N;
        return AsciiIntoFrom(To, From, N, I);
    }
    if (N >= 4) {
        // Four to seven: the first four and the last four (which overlap),
        // tested at once.
        quint64 First, Last;
        std::memcpy(&First, From, sizeof First);
        std::memcpy(&Last, From + N - 4, sizeof Last);
        if (((First | Last) & AsciiFourMask) != 0) return AsciiIntoFrom(To, From, N, 0);
        AsciiFourInto(To, From);
        AsciiFourInto(To + N - 4, From + N - 4);
        return N;
    }
    qsizetype I = 0;
    for (; I < N && From[I].unicode() < 0x80; ++I) To[I] = char(From[I].unicode());
    return I;
#else
    return AsciiIntoFrom(To, From, N, 0);
#endif
}

// Whether the N UTF-16 units at A and at B are the same: four per
// comparison, then one by one.
[[gnu::always_inline]] inline bool SameUnits(const QChar* A, const QChar* B, qsizetype N) {
    qsizetype I = 0;
    for (; I + 4 <= N; I += 4) {
        quint64 FourA, FourB;
        std::memcpy(&FourA, A + I, sizeof FourA);
        std::memcpy(&FourB, B + I, sizeof FourB);
        if (FourA != FourB) return false;
    }
    // One to three left: the last four units, which overlap those compared.
    if (I < N && N >= 4) {
        quint64 FourA, FourB;
        std::memcpy(&FourA, A + N - 4, sizeof FourA);
        std::memcpy(&FourB, B + N - 4, sizeof FourB);
        return FourA == FourB;
    }
    for (; I < N; ++I)
        if (A[I] != B[I]) return false;
    return true;
}

class TSQLiteConnection;

// IDbStatement's own row bind and row read for S (a value at a time through
// its Bind and Value), out of line: the statements here call them for the
// rows their one-pass code does not take.
[[gnu::cold, gnu::noinline]] bool BindRowByValue(IDbStatement& S, int First, const Variant* Values, const int* Pos,
                                                 int Count) {
    return S.IDbStatement::BindRow(First, Values, Pos, Count);
}
[[gnu::cold, gnu::noinline]] void AppendValuesByValue(const IDbStatement& S, int Count, TRowValues& Out) {
    S.IDbStatement::AppendValues(Count, Out);
}

class TSQLiteStatement final : public IDbStatement {
public:
    TSQLiteStatement(TSQLiteConnection& C, sqlite3_stmt* S, std::vector<TFieldType> Types);
    ~TSQLiteStatement() override { sqlite3_finalize(FStmt); }

    int ParamCount() const override { return sqlite3_bind_parameter_count(FStmt); }
    // The kinds a row's values mostly are (a text, an integer, a double),
    // told by their exact kind and bound here, in line in the insert and
    // update that forward to it; every other kind goes to BindOther. Any
    // value but a text takes the place of a text kept there (ForgetText).
    [[gnu::always_inline]] void Bind(int Index, const Variant& V) override {
        if (FRun != rsPrepared) [[unlikely]]
            ResetIfRun();
        BindPrepared(Index, V);
    }
    // Binds Values[Pos[i]] at parameter First + i for i in 0..Count-1,
    // each as Bind binds it, in one pass (the insert's and the update's
    // rows). Usual[i]: the kind that parameter First + i's column keeps as
    // it stands (see UsualKindOf; NoUsualKind for none). Answers whether
    // every value was of its Usual kind and went to SQLite as it is: a
    // text whose UTF-8 reads back as the same text (TextBoundAsIs), a
    // double that is no NaN (which binds as NULL), any 64-bit integer.
    // The parameters First..First+Count-1 exist (each has its FTexts entry).
    // (In line in its two callers, the insert's and the update's BindRow:
    // one frame per row bind.)
    [[gnu::always_inline]] bool BindUsualRow(int First, const Variant* Values, const int* Pos, int Count,
                                             const quint16* Usual) {
        if (FRun != rsPrepared) [[unlikely]]
            ResetIfRun();
        bool AllUsual = true;
        for (int i = 0; i < Count; ++i) {
            const Variant& V = Values[Pos[i]];
            const int Index = First + i;
            const quint16 T = V.VarType();
            if (T != Usual[i]) [[unlikely]] {
                BindUnusual(Index, V);
                AllUsual = false;
                continue;
            }
            // T is a usual kind (varString, varDouble or varInt64), bound
            // as BindPrepared binds it.
            if (T == varString) {
                const QString& S = *V.StringData();
                TTextParam& Text = FTexts[size_t(Index)];
                if (!BindAsciiText(Index, Text, S, FTextsInPlace) && BindText(Index, S) != SQLITE_OK) Fail();
                AllUsual = AllUsual && Text.AsIs;
            } else if (T == varDouble) {
                if (FKeptTexts != 0) ForgetText(FTexts[size_t(Index)]);
                const double D = V.ToDouble();
                if (sqlite3_bind_double(FStmt, Index + 1, D) != SQLITE_OK) Fail();
                AllUsual = AllUsual && !std::isnan(D);
            } else {
                if (FKeptTexts != 0) ForgetText(FTexts[size_t(Index)]);
                if (sqlite3_bind_int64(FStmt, Index + 1, V.ToInt64()) != SQLITE_OK) Fail();
            }
        }
        return AllUsual;
    }
    // BindPrepared out of line: BindUsualRow's value not of its usual kind.
    [[gnu::cold, gnu::noinline]] void BindUnusual(int Index, const Variant& V) { BindPrepared(Index, V); }
    // Bind's work once the statement stands prepared.
    // (An integer told first: a key, the usual single bind, then takes
    // the fewest steps.)
    [[gnu::always_inline]] void BindPrepared(int Index, const Variant& V) {
        const quint16 T = V.VarType();
        if (T == varInteger || T == varInt64) [[likely]] {
            ForgetText(Index);
            if (sqlite3_bind_int64(FStmt, Index + 1, V.ToInt64()) != SQLITE_OK) Fail();
            return;
        }
        switch (T) {
        case varString:
        case varOleStr:
            // A text (the usual parameter) read in place: see BindText.
            if (BindAsciiText(Index, *V.StringData())) return;
            if (BindText(Index, *V.StringData()) != SQLITE_OK) Fail();
            return;
        case varDouble:
            ForgetText(Index);
            if (sqlite3_bind_double(FStmt, Index + 1, V.ToDouble()) != SQLITE_OK) Fail();
            return;
        default:
            BindOther(Index, V);
        }
    }
    void ClearBindings() override {
        ResetIfRun();
        sqlite3_clear_bindings(FStmt);
        for (TTextParam& T : FTexts) {
            T.Bound = false;
            T.Placed = -1;
        }
        FKeptTexts = 0;
    }
    // Lets a row bind (BindUsualRow) leave a text in place: see
    // TTextParam::Placed. Only for a statement whose row-bound texts
    // take no part in its plan (an INSERT's VALUES, an UPDATE's SET), in
    // a database that keeps its texts in UTF-8.
    void SetTextsInPlace(bool InPlace) { FTextsInPlace = InPlace; }
    void Execute() override;
    // Execute, for the statements that change data (the insert's and the
    // update's), with their usual run (no row, no error) in line.
    void ExecuteChange();
    // Execute's run of a read (FReadOnly): stepped to its first row.
    // (In line in Execute and LookUp.)
    void ExecuteRead();
    // A read's first row, which its Execute stepped to, in line (a lookup
    // by key fetches just that one); every other case by FetchNext.
    bool Fetch() override {
        if (FRun == rsPending && !FBufferedMode) [[likely]] {
            FRun = rsOnRow;
            return true;
        }
        return FetchNext();
    }
    // Fetch's work past a read's first row, and over a changing
    // statement's kept rows.
    [[gnu::noinline]] bool FetchNext();
    // ExecuteChange as Execute calls it, out of line (Execute's usual
    // statement is a read).
    [[gnu::cold, gnu::noinline]] void ExecuteChangeOutOfLine();
    // A read's step failed: the statement reset, back where it was
    // prepared, and the error raised.
    [[noreturn, gnu::cold, gnu::noinline]] void FailRun();
    void Reset() override { ResetIfRun(); }
    // Reset, Bind(0, Value), Execute and Fetch in one frame: a read's run
    // (ExecuteRead) and its first row (Fetch) in line.
    bool LookUp(const Variant& Value) override;

    int ColumnCount() const override { return sqlite3_column_count(FStmt); }
    QString ColumnName(int Index) const override {
        CheckColumn(Index);
        return QString::fromUtf8(sqlite3_column_name(FStmt, Index));
    }
    TFieldType ColumnType(int Index) const override {
        CheckColumn(Index);
        return FTypes[size_t(Index)];
    }
    Variant Value(int Index) const override;
    bool FetchRows(Variant* Out, int Columns, int Max, int& Rows) override;
    void AppendValues(int Count, TRowValues& Out) const override;
    qint64 RowsAffected() const override { return FChanges; }
    // How often SQLite re-prepared the statement after a schema change.
    int Reprepared() const { return sqlite3_stmt_status(FStmt, SQLITE_STMTSTATUS_REPREPARE, 0); }
    // The text last bound at Index (by Bind) went to SQLite as it stands:
    // its UTF-8 reads back as the same text (no lone surrogate replaced).
    bool TextBoundAsIs(int Index) const {
        return Index >= 0 && size_t(Index) < FTexts.size() && FTexts[size_t(Index)].AsIs;
    }
    // The UTF-8 of a text parameter, bound in place (see BindText): its
    // room grows to the longest text bound there and is never shrunk.
    // Text: while Bound, an owned copy of the text over data it did not
    // own (a literal) whose UTF-8 Bytes hold: SQLite keeps a binding
    // across resets until another value is bound there or the bindings
    // are cleared (see BindText).
    struct TTextParam {
        std::unique_ptr<char[]> Bytes;
        qsizetype Room = 0;
        QString Text;
        // SQLite's binding at this parameter is Bytes, Placed bytes long,
        // made by a row bind (BindUsualRow); -1: not so (any other bind
        // there, or the bindings cleared). SQLite reads a text bound with
        // SQLITE_STATIC from its bytes each time the statement runs (a
        // UTF-8 database keeps no copy, and a VALUES or SET parameter
        // plays no part in the plan), so a text of that length written
        // into Bytes by the next row bind is bound as it stands: no
        // sqlite3_bind_text call.
        qsizetype Placed = -1;
        bool AsIs = false;   // see TextBoundAsIs
        bool Bound = false;  // SQLite holds Bytes as Text's value at this parameter
    };

private:
    // Lifecycle: see IDbStatement. FBuffered: the rows of a changing
    // statement, run to completion by Execute; FRow indexes them.
    enum TRun { rsPrepared, rsPending, rsOnRow, rsDone };
    // Back where the statement was prepared: a read's run reset in SQLite,
    // a changing statement's kept rows dropped (SQLite reset it in its
    // Execute). (In line: a keyed read resets its one row per lookup.)
    void ResetIfRun() {
        if (FRun == rsPrepared) return;
        FRun = rsPrepared;
        if (FBufferedMode) [[unlikely]]
            DropBuffered();
        else
            sqlite3_reset(FStmt);  // a read keeps no rows (see FBufferedMode)
    }
    // ResetIfRun's part for a changing statement: its kept rows dropped.
    [[gnu::noinline]] void DropBuffered();
    // The rest of a changing statement's run, whose step answered Rc: its
    // rows kept, its error raised, EndChange.
    void FinishChange(int Rc);
    // The end of a changing statement's run: its count of changed rows
    // taken, and the statement reset (which ends its implicit transaction),
    // standing before its kept rows (where there are any).
    void EndChange();
    // Bind's work for the kinds it does not tell in line (any but a text,
    // an integer of 32 or 64 bits and a double), after ResetIfRun.
    void BindOther(int Index, const Variant& V);
    // Binds text S at parameter Index (0-based); answers SQLite's code.
    int BindText(int Index, const QString& S);
    // BindText's work, in line, for its most frequent case: a text of
    // ASCII characters with data of its own whose UTF-8 fits the room of
    // the parameter's buffer (no literal kept there). Answers false, with
    // nothing bound, for any other text (BindText then binds it).
    // Likewise the literal that is still bound there (BindText's first
    // case), compared in line.
    [[gnu::always_inline]] bool BindAsciiText(int Index, const QString& S) {
        return size_t(Index) < FTexts.size() && BindAsciiText(Index, FTexts[size_t(Index)], S, false);
    }
    // The same with the parameter's entry T of FTexts at hand. InPlace:
    // the text may be left in place (see TTextParam::Placed); else the
    // bind is made, and the bytes are not counted as placed.
    [[gnu::always_inline]] bool BindAsciiText(int Index, TTextParam& T, const QString& S, bool InPlace) {
        const qsizetype N = S.size();
        if (T.Bound) return !S.data_ptr().isMutable() && N == T.Text.size() && SameUnits(S.constData(), T.Text.constData(), N);
        // (An empty text is BindText's: the room may have no buffer yet.)
        if (size_t(N) - 1 >= size_t(T.Room) || !S.data_ptr().isMutable()) return false;
        if (AsciiInto(T.Bytes.get(), S.constData(), N) != N) return false;
        T.AsIs = true;
        if (InPlace && T.Placed == N) return true;  // SQLite reads the bytes just written
        ForgetPlaced(T);
        if (sqlite3_bind_text(FStmt, Index + 1, T.Bytes.get(), int(N), SQLITE_STATIC) != SQLITE_OK) Fail();
        if (InPlace) {
            T.Placed = N;
            ++FKeptTexts;
        }
        return true;
    }
    // A value other than BindText's goes to parameter Index: the text kept
    // there is no longer its binding, nor are the bytes placed there.
    // (One test while no parameter keeps or places a text.)
    void ForgetText(int Index) {
        if (FKeptTexts != 0 && size_t(Index) < FTexts.size()) [[unlikely]]
            ForgetText(FTexts[size_t(Index)]);
    }
    // The same for the parameter's entry T of FTexts.
    void ForgetText(TTextParam& T) {
        if (T.Bound) [[unlikely]] {
            T.Bound = false;
            --FKeptTexts;
        }
        ForgetPlaced(T);
    }
    // T's bytes are no longer counted as SQLite's binding (another bind
    // at its parameter follows).
    void ForgetPlaced(TTextParam& T) {
        if (T.Placed >= 0) {
            T.Placed = -1;
            --FKeptTexts;
        }
    }
    void CheckColumn(int Index) const;
    [[noreturn, gnu::cold]] void Fail() const;
    // Tells the kinds of the columns still ftUnknown from the current
    // (first) row's values; sets FTypesKnown once none is left.
    [[gnu::noinline]] void TypesFromFirstRow();
    // Sets FColumnStride (see there) from the current row's columns.
    [[gnu::cold, gnu::noinline]] void MeasureColumnStride() const;
    // AppendValues' rarer cases, out of line: FShares made on a SELECT's
    // first row; a row that falls across two chunks of Out or whose
    // columns are not reached by the stride, made value by value (Stride:
    // see AppendValues; 0: each column asked for).
    [[gnu::cold, gnu::noinline]] void MakeShares() const;
    [[gnu::cold, gnu::noinline]] void AppendSplitRow(int Count, TRowValues& Out, qptrdiff Stride) const;

    TSQLiteConnection& FConn;
    sqlite3_stmt* FStmt;
    std::vector<TFieldType> FTypes;
    bool FReadOnly;
    TRun FRun = rsPrepared;
    qint64 FChanges = 0;
    std::vector<Variant> FBuffered;  // row after row, ColumnCount values each
    std::vector<TTextParam> FTexts;  // by parameter (each from the start): the UTF-8 of the text last bound there
    // The entries of FTexts that are Bound or have Placed >= 0 (never
    // both: a text is placed only where no literal is kept).
    int FKeptTexts = 0;
    bool FTextsInPlace = false;      // see SetTextsInPlace
    // By column, the shared texts of a SELECT's text columns (AppendValues;
    // made on its first row, nullptr for the other columns).
    mutable std::vector<std::unique_ptr<TSQLiteTextShare>> FShares;
    int FBufferedRows = 0;
    int FRow = -1;
    // The last run was a changing statement's (Execute ran it to the end,
    // its rows kept in FBuffered). A statement is a read or a changing one
    // for good (FReadOnly), so while this is false FBuffered is empty,
    // FBufferedRows is 0 and FRow is -1.
    bool FBufferedMode = false;
    // Every column's kind is told (none ftUnknown): a first row has no
    // kind left to tell. A kind once told never changes.
    bool FTypesKnown = false;
    // AppendValues' reach of a row's columns. SQLite hands a row's columns
    // out as the value objects of its result, which lie one after another
    // (the row's registers): the column after another one is found at a
    // fixed distance, without a library call per column. Measured on the
    // first row AppendValues reads (every column asked for, and the layout
    // checked for all of them): FColumnStride is that distance in bytes
    // where it holds, 0 where it does not (each column then asked for).
    mutable bool FStrideMeasured = false;
    mutable qptrdiff FColumnStride = 0;
};

// What an insert into a rowid table tells about the row it makes, learned
// once from the catalog when the insert is prepared. Per table column (in
// table order): the parameter that writes it (-1: not written), its kind as
// the read-back gives it, and whether it has a DEFAULT. Predictable: the
// table has no trigger and no generated column, and no unwritten column has
// a default, so the stored row is the written values (each converted by the
// column's affinity), NULL elsewhere, and the rowid in RowidColumn.
struct TSQLiteInsertPlan {
    // A column's affinity, from its declared type by SQLite's rules: it
    // decides how a bound value is stored.
    enum TAffinity : char { afText, afBlob, afInteger, afReal, afNumeric };
    std::vector<int> Param;
    std::vector<TFieldType> Types;
    std::vector<TAffinity> Affinity;
    std::vector<bool> HasDefault;
    int RowidColumn = -1;  // the INTEGER PRIMARY KEY candidate, or -1
    bool Predictable = false;
};

// No variant kind (UsualKindOf's answer for a column without one).
constexpr quint16 NoUsualKind = 0xFFFF;

// The kind of a bound value, met for most rows, that a column of Type and
// affinity Aff stores and reads back unchanged with at most one check left
// per value (a text: its UTF-8 as it stands; a double: not NaN): varString
// in a text column of TEXT or BLOB affinity, varDouble in a float column
// of REAL or NUMERIC affinity, varInt64 in an integer column of INTEGER
// affinity; NoUsualKind for any other column. The same rules as the
// insert's prediction and the update's StoredAs, answered once per column.
constexpr quint16 UsualKindOf(TFieldType Type, TSQLiteInsertPlan::TAffinity Aff) {
    switch (Type) {
    case ftLargeint: return Aff == TSQLiteInsertPlan::afInteger ? quint16(varInt64) : NoUsualKind;
    case ftString:
    case ftMemo:
        return Aff == TSQLiteInsertPlan::afText || Aff == TSQLiteInsertPlan::afBlob ? quint16(varString) : NoUsualKind;
    case ftFloat:
        return Aff == TSQLiteInsertPlan::afReal || Aff == TSQLiteInsertPlan::afNumeric ? quint16(varDouble)
                                                                                        : NoUsualKind;
    default: return NoUsualKind;
    }
}

// Puts V into To, made in place where To owns nothing (a plain value has
// nothing to release: no assignment, no temporary).
template<class T>
inline void PutValue(Variant& To, T&& V) {
    if (To.OwnsNothing())
        new (&To) Variant(std::forward<T>(V));
    else
        To = Variant(std::forward<T>(V));
}

// An INSERT whose Execute also gives the inserted row as its one fetchable
// row (see PrepareInsert). Two ways to know the row:
//   - read it back by its rowid (FRead);
//   - when the plan is predictable and every bound value is of a kind the
//     column stores and reads back unchanged (text in a text column, an
//     integer in an integer column, a number in a float column, Null where
//     there is no default), build it from the bound values and the rowid,
//     with no second statement.
// The first predicted row of the statement is still read back and compared
// value by value and kind by kind; a difference (a declaration the catalog
// does not show, such as an INTEGER PRIMARY KEY DESC that is no rowid
// alias) turns prediction off for good. So does a schema change (a trigger
// or default added later re-prepares the insert: SQLITE_STMTSTATUS_REPREPARE),
// and an insert that changed no row (ON CONFLICT IGNORE).
class TSQLiteInsertStatement final : public IDbStatement {
public:
    TSQLiteInsertStatement(TSQLiteConnection& C, std::unique_ptr<TSQLiteStatement> Insert,
                           std::unique_ptr<TSQLiteStatement> Read, TSQLiteInsertPlan Plan);

    int ParamCount() const override { return FInsert->ParamCount(); }
    void Bind(int Index, const Variant& Value) override {
        DropRow();
        if (FBorrowed) KeepBorrowed();
        FRowUsual = false;
        FInsert->Bind(Index, Value);
        if (Index >= 0 && size_t(Index) < FBound.size()) FBound[size_t(Index)] = Value;
    }
    // Every parameter's value at once (First 0, Count every parameter):
    // bound in one pass and read in place from the caller's values (see
    // IDbStatement::BindRow), with no copy kept; any other row as Bind
    // binds each value. (In line in ExecuteRow.)
    [[gnu::always_inline]] bool BindRow(int First, const Variant* Values, const int* Pos, int Count) override {
        if (First != 0 || Count <= 0 || size_t(Count) != FBound.size()) [[unlikely]]
            return BindRowByValue(*this, First, Values, Pos, Count);
        DropRow();
        // Until every value is bound, what SQLite holds is not told.
        FBorrowed = false;
        FBoundLost = true;
        FRowUsual = FInsert->BindUsualRow(0, Values, Pos, Count, FParamUsual.data());
        FRowValues = Values;
        FRowPos = Pos;
        FBorrowed = true;
        FBoundLost = false;
        return false;
    }
    void ClearBindings() override {
        DropRow();
        FInsert->ClearBindings();
        for (Variant& V : FBound) V = Variant();
        FBorrowed = FBoundLost = FRowUsual = false;
    }
    // (In line in ExecuteRow.)
    [[gnu::always_inline]] void Execute() override;
    // BindRow and Execute in one frame (a new row's usual insert).
    bool ExecuteRow(const Variant* Values, const int* Pos, int Count) override {
        const bool AsBound = BindRow(0, Values, Pos, Count);
        Execute();
        return AsBound;
    }
    bool Fetch() override {
        if (!FOwnRow) [[unlikely]]
            return FRead->Fetch();
        FOnOwnRow = !FOwnRowTaken;
        FOwnRowTaken = true;
        return FOnOwnRow;
    }
    void Reset() override {
        DropRow();
        FInsert->Reset();
        // The caller's values lent by BindRow are no longer read: SQLite
        // keeps their binding, but a run without new binds reads its row
        // back.
        if (FBorrowed) {
            FBorrowed = FRowUsual = false;
            FBoundLost = true;
        }
    }
    int ColumnCount() const override { return FRead->ColumnCount(); }
    QString ColumnName(int Index) const override { return FRead->ColumnName(Index); }
    TFieldType ColumnType(int Index) const override { return FRead->ColumnType(Index); }
    Variant Value(int Index) const override {
        if (!FOwnRow) return FRead->Value(Index);
        if (Index < 0 || size_t(Index) >= FPlan.Types.size()) RaiseListIndexError(Index);
        return FOnOwnRow ? PredictedValue(size_t(Index)) : Variant::Null();
    }
    // The row as Value gives it, without a call per column.
    void AppendValues(int Count, TRowValues& Out) const override {
        if (!FOwnRow) {
            FRead->AppendValues(Count, Out);
            return;
        }
        // Made in place where the chunk has room for the whole row.
        Variant* At = nullptr;
        if (FOnOwnRow && Count >= 0 && size_t(Count) <= FPlan.Types.size() && FRowUsual && FBorrowed &&
            Out.Room(At) >= size_t(Count)) [[likely]] {
            // Every bound value is of its column's usual kind, as it stands
            // (BindRow): each column is its source's value, with no kind to
            // tell (MakePredictedValue's first answers; nothing throws).
            for (size_t c = 0; c < size_t(Count); ++c) {
                const TColumnSource& S = FColumns[c];
                Variant* const To = At + c;
                switch (S.Kind) {
                case csRowid: new (To) Variant(DbIntegerValue(FRowid)); break;
                case csNull: new (To) Variant(Variant::Null()); break;
                case csText: new (To) Variant(*FRowValues[FRowPos[S.Param]].StringData()); break;
                case csFloat: new (To) Variant(FRowValues[FRowPos[S.Param]].ToDouble()); break;
                case csInteger: new (To) Variant(DbIntegerValue(FRowValues[FRowPos[S.Param]].ToInt64())); break;
                }
            }
            Out.Appended(size_t(Count), FTextColumns);
            return;
        }
        AppendOwnRow(Count, Out);
    }
    qint64 RowsAffected() const override { return FInsert->RowsAffected(); }

private:
    // AppendValues' every case of its own row but the usual one (see
    // there), out of line.
    [[gnu::cold, gnu::noinline]] void AppendOwnRow(int Count, TRowValues& Out) const {
        if (!FOnOwnRow || Count < 0 || size_t(Count) > FPlan.Types.size()) {
            AppendValuesByValue(*this, Count, Out);
            return;
        }
        Variant* At = nullptr;
        const size_t Room = Out.Room(At);
        if (Room < size_t(Count)) {
            for (size_t c = 0; c < size_t(Count); ++c) Out.push_back(PredictedValue(c));
            return;
        }
        bool Owning = false;
        size_t Made = 0;
        try {
            for (; Made < size_t(Count); ++Made) {
                MakePredictedValue(Made, At + Made);
                Owning = Owning || !At[Made].OwnsNothing();
            }
        } catch (...) {
            while (Made > 0) At[--Made].~Variant();
            throw;
        }
        Out.Appended(Made, Owning);
    }
    void DropRow() {
        FRead->Reset();
        FOwnRow = FOnOwnRow = FOwnRowTaken = false;
    }
    // The value bound at parameter P: the caller's, read in place, while
    // BindRow lent them, else the copy kept.
    const Variant& BoundValue(size_t P) const { return FBorrowed ? FRowValues[FRowPos[P]] : FBound[P]; }
    // The lent values copied into FBound (a single bind follows).
    void KeepBorrowed() {
        for (size_t P = 0; P < FBound.size(); ++P) FBound[P] = FRowValues[FRowPos[P]];
        FBorrowed = false;
    }
    // Every bound value's stored form is certain (see the class comment):
    // the usual kind of each column answered here, any other value by
    // CanPredictValue. (Out of line: a row bind that found every value
    // usual answers without it.)
    [[gnu::noinline]] bool CanPredict() const {
        for (const TWritten& W : FWritten) {
            const Variant& V = BoundValue(size_t(W.Param));
            const quint16 T = V.VarType();
            if (T != W.Usual) {
                if (!CanPredictValue(W, V)) return false;
            } else if (T == varString) {
                if (!FInsert->TextBoundAsIs(W.Param)) return false;  // UTF-8 changed it
            } else if (T == varDouble) {
                if (std::isnan(V.ToDouble())) return false;  // binds as NULL
            }
        }
        return true;
    }
    // Column c of the row the insert made (rowid FRowid), from the bound
    // values; only after CanPredict answered true.
    Variant PredictedValue(size_t c) const {
        const TColumnSource& S = FColumns[c];
        if (S.Kind == csRowid) return DbIntegerValue(FRowid);
        if (S.Kind == csNull) return Variant::Null();
        const Variant& V = BoundValue(size_t(S.Param));
        if (V.IsNull() || V.IsEmpty()) return Variant::Null();
        switch (S.Kind) {
        case csInteger: return DbIntegerValue(V.ToInt64());
        case csFloat: return Variant(V.ToDouble());
        default: return V.VarType() == varString ? V : Variant(V.ToString());
        }
    }
    // PredictedValue(c) made in place at To (raw room): a bound text is
    // copied once, with no temporary to move from.
    // (The rowid and a bound text, double or 64-bit integer in its own
    // kind's column made here; every other case as PredictedValue.)
    void MakePredictedValue(size_t c, Variant* To) const {
        const TColumnSource& S = FColumns[c];
        if (S.Kind == csRowid) {
            new (To) Variant(DbIntegerValue(FRowid));
            return;
        }
        if (S.Kind != csNull) {
            const Variant& V = BoundValue(size_t(S.Param));
            const quint16 T = V.VarType();
            if (S.Kind == csText && T == varString) {
                new (To) Variant(*V.StringData());
                return;
            }
            if (S.Kind == csFloat && T == varDouble) {
                new (To) Variant(V.ToDouble());
                return;
            }
            if (S.Kind == csInteger && T == varInt64) {
                new (To) Variant(DbIntegerValue(V.ToInt64()));
                return;
            }
        }
        new (To) Variant(PredictedValue(c));
    }
    // The predicted row equals FRead's current row, value and kind.
    bool SameAsRead() const;
    // Execute's end for a row not known without reading it (Predicted:
    // the plan predicts it, not yet verified): read back by Rowid, and the
    // first predicted row compared with what was stored (out of line).
    [[gnu::cold, gnu::noinline]] void ReadBackRow(qint64 Rowid, bool Predicted);
    void ReadBack(qint64 Rowid) {
        FRead->Reset();
        FRead->Bind(0, Variant(Rowid));
        FRead->Execute();
    }

    // A column the insert writes (not the rowid), as the plan tells it:
    // what CanPredict looks at, one entry per such column in table order.
    struct TWritten {
        int Param;
        TFieldType Type;
        TSQLiteInsertPlan::TAffinity Affinity;
        bool HasDefault;
        quint16 Usual;  // UsualKindOf(Type, Affinity)
    };
    // Whether V, bound for W, is stored and read back unchanged (the full
    // rules, for every kind).
    Q_NEVER_INLINE bool CanPredictValue(const TWritten& W, const Variant& V) const;

    TSQLiteConnection& FConn;
    std::unique_ptr<TSQLiteStatement> FInsert;
    std::unique_ptr<TSQLiteStatement> FRead;
    TSQLiteInsertPlan FPlan;
    std::vector<TWritten> FWritten;  // from FPlan, made once
    // Where PredictedValue takes a table column from, by column (from
    // FPlan, made once): the rowid, Null (no parameter writes it), or a
    // bound value as an integer, a double or a text, by the column's kind.
    enum TColumnSourceKind : char { csRowid, csNull, csInteger, csFloat, csText };
    struct TColumnSource {
        TColumnSourceKind Kind;
        int Param;
    };
    std::vector<TColumnSource> FColumns;
    bool FTextColumns = false;  // a column of FColumns is csText (its value may own a text)
    // The values bound, by parameter: kept here (copies) after Bind; read
    // from the caller's values (FRowValues[FRowPos[p]]) while FBorrowed.
    // FBoundLost: what SQLite holds is not told (lent values no longer
    // read, or a row bind that failed): no run predicts its row until
    // every parameter is bound anew (BindRow) or cleared.
    std::vector<Variant> FBound;
    const Variant* FRowValues = nullptr;
    const int* FRowPos = nullptr;
    bool FBorrowed = false;
    bool FBoundLost = false;
    // The last BindRow found every value of its parameter's usual kind,
    // as it stands (so CanPredict answers true); cleared by any other bind.
    bool FRowUsual = false;
    // By parameter, the usual kind of the column it writes (TWritten's
    // Usual), NoUsualKind for the rowid and any other parameter.
    std::vector<quint16> FParamUsual;
    qint64 FRowid = 0;            // the rowid of the last insert
    int FReprepared = 0;          // the insert's re-prepare count when planned
    bool FVerified = false;       // a predicted row matched its read-back
    bool FOwnRow = false;         // Execute gave the predicted row (no read-back)
    bool FOnOwnRow = false;       // Fetch stands on it
    bool FOwnRowTaken = false;    // Fetch has moved past the start
};

// An UPDATE of one table (see PrepareUpdate) that tells, after its Execute,
// how the row stores each written value (StoredAs), by the same account of
// the table as an insert's prediction (TSQLiteInsertPlan, with Param
// mapping columns to the SET parameters): no trigger, no generated column
// and no foreign key of the table to itself (whose actions could change the
// row being updated), a value of a kind its column keeps unchanged. A
// schema change since the plan (the update re-prepared) ends the account.
// SQLite re-prepares a statement only inside a step, so the re-prepare
// count is looked at once per run (Execute), not once per value asked.
class TSQLiteUpdateStatement final : public IDbStatement {
public:
    TSQLiteUpdateStatement(std::unique_ptr<TSQLiteStatement> Update, TSQLiteInsertPlan Plan)
        : FUpdate(std::move(Update)), FPlan(std::move(Plan)), FReprepared(FUpdate->Reprepared()) {
        for (size_t c = 0; c < FPlan.Param.size(); ++c) {
            const int P = FPlan.Param[c];
            if (P < 0) continue;
            if (FParams.size() <= size_t(P)) FParams.resize(size_t(P) + 1);
            FParams[size_t(P)] = {true, FPlan.Types[c], FPlan.Affinity[c], bool(FPlan.HasDefault[c]),
                                  UsualKindOf(FPlan.Types[c], FPlan.Affinity[c])};
        }
        // A text or a double is stored as it is bound; an integer StoredAs
        // gives in its narrowest kind (DbIntegerValue), so not always as bound.
        FAsBoundKind.assign(size_t(std::max(0, FUpdate->ParamCount())), NoUsualKind);
        for (size_t P = 0; P < FParams.size() && P < FAsBoundKind.size(); ++P)
            if (FParams[P].Usual == varString || FParams[P].Usual == varDouble) FAsBoundKind[P] = FParams[P].Usual;
    }

    int ParamCount() const override { return FUpdate->ParamCount(); }
    void Bind(int Index, const Variant& Value) override { FUpdate->Bind(Index, Value); }
    // Bound in one pass; true where StoredAs's in-line rules (a text that
    // went as it is, a double that is no NaN, each in a column that keeps
    // it) give each value itself.
    bool BindRow(int First, const Variant* Values, const int* Pos, int Count) override {
        if (First < 0 || Count < 0 || size_t(First) + size_t(Count) > FAsBoundKind.size()) [[unlikely]]
            return BindRowByValue(*this, First, Values, Pos, Count);
        return FUpdate->BindUsualRow(First, Values, Pos, Count, FAsBoundKind.data() + First) && FPlan.Predictable;
    }
    void ClearBindings() override { FUpdate->ClearBindings(); }
    void Execute() override {
        // A run that fails may have re-prepared the statement too: the
        // count is taken on every way out.
        try {
            FUpdate->ExecuteChange();
        } catch (...) {
            NoteReprepare();
            throw;
        }
        NoteReprepare();
    }
    bool Fetch() override { return FUpdate->Fetch(); }
    void Reset() override { FUpdate->Reset(); }
    int ColumnCount() const override { return FUpdate->ColumnCount(); }
    QString ColumnName(int Index) const override { return FUpdate->ColumnName(Index); }
    TFieldType ColumnType(int Index) const override { return FUpdate->ColumnType(Index); }
    Variant Value(int Index) const override { return FUpdate->Value(Index); }
    qint64 RowsAffected() const override { return FUpdate->RowsAffected(); }
    // The kind a column keeps unchanged, as Bind most often meets it (a
    // text, a double, a 64-bit integer), answered here; every other case
    // by StoredAsOther, which holds the full rules.
    bool StoredAs(int Index, const Variant& Bound, Variant& Stored) const override {
        // (A re-prepared statement has lost its plan: see NoteReprepare.)
        if (!FPlan.Predictable || size_t(Index) >= FParams.size()) return false;  // (a negative Index too)
        const TParamColumn& C = FParams[size_t(Index)];
        const quint16 T = Bound.VarType();
        if (T == C.Usual) {
            switch (T) {
            case varString:
                // Its bind (the caller binds Bound at Index first) found
                // whether its UTF-8 reads back as the same text.
                if (!FUpdate->TextBoundAsIs(Index)) return false;
                PutValue(Stored, *Bound.StringData());  // shares the text
                return true;
            case varDouble: {
                const double D = Bound.ToDouble();
                if (std::isnan(D)) return false;  // binds as NULL
                PutValue(Stored, D);
                return true;
            }
            default:  // varInt64
                PutValue(Stored, DbIntegerValue(Bound.ToInt64()));
                return true;
            }
        }
        return StoredAsOther(C, Index, Bound, Stored);
    }
    // StoredAs's answers for one run differ after its Execute only by the
    // plan, which a re-prepare withdraws for every parameter at once.
    bool StoredAsStands(int, const Variant&) const override { return FPlan.Predictable; }

private:
    // Ends the account for good once the statement was re-prepared.
    void NoteReprepare() {
        if (FPlan.Predictable && FUpdate->Reprepared() != FReprepared) FPlan.Predictable = false;
    }

    // A SET parameter's column, as the plan tells it (what StoredAs looks
    // at, made once): Writes is false for a parameter of no column.
    struct TParamColumn {
        bool Writes = false;
        TFieldType Type = ftUnknown;
        TSQLiteInsertPlan::TAffinity Affinity = TSQLiteInsertPlan::afNumeric;
        bool HasDefault = false;
        // The bound kind StoredAs answers in line for this column (see
        // UsualKindOf); NoUsualKind where none.
        quint16 Usual = NoUsualKind;
    };
    // StoredAs's rules for every parameter and kind (out of line).
    Q_NEVER_INLINE bool StoredAsOther(const TParamColumn& C, int Index, const Variant& Bound, Variant& Stored) const;

    std::unique_ptr<TSQLiteStatement> FUpdate;
    TSQLiteInsertPlan FPlan;  // Predictable: cleared by the first run that re-prepared
    std::vector<TParamColumn> FParams;  // by SET parameter
    // By parameter, the kind BindRow finds stored as bound (varString or
    // varDouble where the column keeps it), NoUsualKind for any other.
    std::vector<quint16> FAsBoundKind;
    int FReprepared = 0;         // the re-prepare count when planned
};

class TSQLiteConnection final : public IDbConnection {
public:
    explicit TSQLiteConnection(const TDbConnectParams& P) {
        const QByteArray Path = P.Target.toUtf8();
        int Flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        if (P.Target.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) Flags |= SQLITE_OPEN_URI;
        const int Rc = sqlite3_open_v2(Path.constData(), &FDb, Flags, nullptr);
        if (Rc != SQLITE_OK) {
            const QString Msg = FDb ? QString::fromUtf8(sqlite3_errmsg(FDb)) : QString::fromUtf8(sqlite3_errstr(Rc));
            sqlite3_close(FDb);
            FDb = nullptr;
            DatabaseError(Msg);
        }
        sqlite3_busy_timeout(FDb, SQLiteBusyTimeoutMs);
        RegisterSQLiteFunctions(FDb);
        sqlite3_extended_result_codes(FDb, 0);
        sqlite3_exec(FDb, SQLitePageCachePragma, nullptr, nullptr, nullptr);  // a tuning: failure changes nothing
        sqlite3_exec(FDb, SQLiteMmapPragma, nullptr, nullptr, nullptr);       // likewise
        FDialect.DateDelimiter = QStringLiteral("'");
        FDialect.DateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        FDialect.Quoting = TDbQuoting::Brackets;
    }
    ~TSQLiteConnection() override {
        if (FDb) {
            if (FReadOpen || FExplicit) sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close_v2(FDb);
        }
    }

    QString BackendName() const override { return QStringLiteral("SQLite"); }
    bool ReadOnly() const override { return false; }

    std::unique_ptr<IDbStatement> Prepare(const QString& SQL) override {
        return PrepareTyped(SQL, {});
    }

    std::unique_ptr<IDbStatement> PrepareInsert(const QString& Table, const QStringList& Columns) override {
        const TDbTableInfo Info = TableInfo(Table);
        QString SQL = QStringLiteral("INSERT INTO ") + FDialect.QuoteIdentifier(Info.Name);
        if (Columns.isEmpty()) {
            SQL += QStringLiteral(" DEFAULT VALUES");
        } else {
            QStringList Names, Marks;
            for (const QString& C : Columns) {
                Names << FDialect.QuoteIdentifier(C);
                Marks << QStringLiteral("?");
            }
            SQL += QStringLiteral(" (") + Names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                   Marks.join(QStringLiteral(", ")) + u')';
        }
        QStringList All;
        std::vector<TFieldType> Types;
        for (const TDbColumn& C : Info.Columns) {
            All << FDialect.QuoteIdentifier(C.Name);
            Types.push_back(C.DataType);
        }
        // A rowid table reads the new row back by its rowid: an INSERT with
        // RETURNING builds and drops a temporary table for its rows on every
        // run, several times the work of the insert itself. A table
        // WITHOUT ROWID, or one with a column named like the rowid, takes
        // RETURNING.
        if (HasPlainRowid(Info)) {
            const QString Select = QStringLiteral("SELECT ") + All.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                                   FDialect.QuoteIdentifier(Info.Name) + QStringLiteral(" WHERE rowid = ?");
            auto Read = PrepareStatement(Select, Types);
            TSQLiteInsertPlan Plan = InsertPlan(Info, Columns);
            auto Insert = PrepareStatement(SQL, {});
            Insert->SetTextsInPlace(Utf8Texts());
            return std::make_unique<TSQLiteInsertStatement>(*this, std::move(Insert), std::move(Read), std::move(Plan));
        }
        SQL += QStringLiteral(" RETURNING ") + All.join(QStringLiteral(", "));
        return PrepareTyped(SQL, std::move(Types));
    }

    std::unique_ptr<IDbStatement> PrepareUpdate(const QString& Table, const QStringList& Columns,
                                                const QStringList& KeyColumns,
                                                const std::vector<bool>& KeyIsNull) override {
        auto Update = PrepareStatement(UpdateText(Table, Columns, KeyColumns, KeyIsNull), {});
        TSQLiteInsertPlan Plan = WritePlan(TableInfo(Table), Columns, true);
        // (Its row binds are the SET values; the key's go as Bind binds them.)
        Update->SetTextsInPlace(Utf8Texts());
        return std::make_unique<TSQLiteUpdateStatement>(std::move(Update), std::move(Plan));
    }

    void StartTransaction() override {
        if (FExplicit) DatabaseError(QStringLiteral("A transaction is already active"));
        EndRead();
        Exec("BEGIN IMMEDIATE");
        FExplicit = true;
    }
    void Commit() override {
        if (!FExplicit) DatabaseError(QStringLiteral("No transaction is active"));
        Exec("COMMIT");
        FExplicit = false;
    }
    void Rollback() override {
        if (!FExplicit) DatabaseError(QStringLiteral("No transaction is active"));
        FExplicit = false;
        // After some failures (a full disk, an I/O error) SQLite has rolled
        // the transaction back itself: nothing is left to undo.
        if (sqlite3_get_autocommit(FDb)) return;
        Exec("ROLLBACK");
    }
    bool InTransaction() const override { return FExplicit; }

    TDbTableInfo TableInfo(const QString& Table) override;
    const TDbDialect& Dialect() const override { return FDialect; }

    // --- for the statements -------------------------------------------------
    sqlite3* Handle() const { return FDb; }
    [[noreturn]] void Fail() const { DatabaseError(QString::fromUtf8(sqlite3_errmsg(FDb))); }

    // Before a read: joins the explicit transaction or the shared read one.
    void BeforeRead() {
        if (FExplicit || FReadOpen) [[likely]]
            return;
        OpenRead();
    }
    // Before a write outside an explicit transaction: ends the shared read.
    void BeforeWrite() { EndRead(); }

private:
    // BeforeRead's start of the shared read transaction (out of line: once
    // per turn of the event loop, not per read).
    [[gnu::cold, gnu::noinline]] void OpenRead() {
        Exec("BEGIN");
        FReadOpen = true;
        if (!FEndPosted) {
            FEndPosted = true;
            // Ends the read transaction once control is back in the event loop.
            QTimer::singleShot(0, &FContext, [this] {
                FEndPosted = false;
                EndRead();
            });
        }
    }

    std::unique_ptr<IDbStatement> PrepareTyped(const QString& SQL, std::vector<TFieldType> Types) {
        return PrepareStatement(SQL, std::move(Types));
    }
    std::unique_ptr<TSQLiteStatement> PrepareStatement(const QString& SQL, std::vector<TFieldType> Types) {
        CheckSingleStatement(SQL, FDialect.Quoting);
        const QByteArray Text = SQL.toUtf8();
        sqlite3_stmt* S = nullptr;
        if (sqlite3_prepare_v3(FDb, Text.constData(), int(Text.size()), SQLITE_PREPARE_PERSISTENT, &S, nullptr) !=
            SQLITE_OK)
            Fail();
        if (!S) DatabaseError(QStringLiteral("Empty SQL statement"));
        return std::make_unique<TSQLiteStatement>(*this, S, std::move(Types));
    }

    // What an insert of Columns into the rowid table Info tells about its
    // row (see TSQLiteInsertPlan): triggers of the table (also temporary
    // ones), generated columns and defaults from the catalog.
    TSQLiteInsertPlan InsertPlan(const TDbTableInfo& Info, const QStringList& Columns) {
        return WritePlan(Info, Columns, false);
    }
    // The plan of an insert, or of an update (ForUpdate) of Columns: an
    // update leaves the other columns as they are (their defaults play no
    // part), and a foreign key of the table to itself may change the row.
    TSQLiteInsertPlan WritePlan(const TDbTableInfo& Info, const QStringList& Columns, bool ForUpdate) {
        TSQLiteInsertPlan Plan;
        const int N = int(Info.Columns.size());
        Plan.Param.assign(size_t(N), -1);
        Plan.HasDefault.assign(size_t(N), false);
        Plan.Affinity.assign(size_t(N), TSQLiteInsertPlan::afNumeric);
        for (int c = 0; c < N; ++c) {
            Plan.Types.push_back(Info.Columns[c].DataType);
            if (Info.Columns[c].DataType == ftAutoInc) Plan.RowidColumn = c;
        }
        for (int p = 0; p < Columns.size(); ++p) {
            const int c = Info.IndexOfColumn(Columns[p]);
            if (c < 0) return Plan;
            Plan.Param[size_t(c)] = p;
        }
        auto Triggers = Prepare(QStringLiteral(
            "SELECT (SELECT count(*) FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE) + "
            "(SELECT count(*) FROM sqlite_temp_schema WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE)"));
        Triggers->Bind(0, Variant(Info.Name));
        Triggers->Execute();
        if (!Triggers->Fetch() || Triggers->Value(0).ToInt64() != 0) return Plan;
        auto Defaults =
            Prepare(QStringLiteral("SELECT name, dflt_value IS NOT NULL, hidden, type FROM pragma_table_xinfo(?)"));
        Defaults->Bind(0, Variant(Info.Name));
        Defaults->Execute();
        while (Defaults->Fetch()) {
            if (Defaults->Value(2).ToInt64() == 2 || Defaults->Value(2).ToInt64() == 3) return Plan;  // generated
            const int c = Info.IndexOfColumn(Defaults->Value(0).ToString());
            if (c >= 0) Plan.Affinity[size_t(c)] = AffinityOf(Defaults->Value(3).ToString());
            if (c >= 0 && Defaults->Value(1).ToInt64() != 0) {
                Plan.HasDefault[size_t(c)] = true;
                if (!ForUpdate && Plan.Param[size_t(c)] < 0 && c != Plan.RowidColumn) return Plan;
            }
        }
        if (ForUpdate) {
            auto SelfKeys = Prepare(
                QStringLiteral("SELECT count(*) FROM pragma_foreign_key_list(?1) WHERE \"table\" = ?1 COLLATE NOCASE"));
            SelfKeys->Bind(0, Variant(Info.Name));
            SelfKeys->Execute();
            if (!SelfKeys->Fetch() || SelfKeys->Value(0).ToInt64() != 0) return Plan;
        }
        Plan.Predictable = true;
        return Plan;
    }

    // The affinity of a declared column type (SQLite's rules, in their order).
    static TSQLiteInsertPlan::TAffinity AffinityOf(const QString& Declared) {
        const QString U = Declared.toUpper();
        if (U.contains(QStringLiteral("INT"))) return TSQLiteInsertPlan::afInteger;
        if (U.contains(QStringLiteral("CHAR")) || U.contains(QStringLiteral("CLOB")) || U.contains(QStringLiteral("TEXT")))
            return TSQLiteInsertPlan::afText;
        if (U.isEmpty() || U.contains(QStringLiteral("BLOB"))) return TSQLiteInsertPlan::afBlob;
        if (U.contains(QStringLiteral("REAL")) || U.contains(QStringLiteral("FLOA")) || U.contains(QStringLiteral("DOUB")))
            return TSQLiteInsertPlan::afReal;
        return TSQLiteInsertPlan::afNumeric;
    }

    // Table has a rowid no column hides.
    bool HasPlainRowid(const TDbTableInfo& Info) {
        for (const TDbColumn& C : Info.Columns)
            for (const char* Alias : {"rowid", "oid", "_rowid_"})
                if (C.Name.compare(QLatin1String(Alias), Qt::CaseInsensitive) == 0) return false;
        sqlite3_stmt* S = nullptr;
        const QByteArray Probe = (QStringLiteral("SELECT rowid FROM ") + FDialect.QuoteIdentifier(Info.Name) +
                                  QStringLiteral(" LIMIT 0"))
                                     .toUtf8();
        const bool Ok = sqlite3_prepare_v2(FDb, Probe.constData(), int(Probe.size()), &S, nullptr) == SQLITE_OK;
        sqlite3_finalize(S);
        return Ok;
    }

    // Whether the database keeps its texts in UTF-8 (PRAGMA encoding),
    // asked until it answers: a text bound there stays in the bound bytes,
    // read at each run (another encoding converts it into a copy at the
    // bind). The encoding is fixed once the database holds a table. No
    // answer (the file busy): false, this time.
    bool Utf8Texts() {
        if (FEncoding == TEncoding::Unknown) {
            sqlite3_stmt* S = nullptr;
            if (sqlite3_prepare_v2(FDb, "PRAGMA encoding", -1, &S, nullptr) == SQLITE_OK && S &&
                sqlite3_step(S) == SQLITE_ROW) {
                const auto* E = reinterpret_cast<const char*>(sqlite3_column_text(S, 0));
                FEncoding = E && std::strcmp(E, "UTF-8") == 0 ? TEncoding::Utf8 : TEncoding::Other;
            }
            sqlite3_finalize(S);
        }
        return FEncoding == TEncoding::Utf8;
    }

    void EndRead() {
        if (!FReadOpen) [[likely]]
            return;
        // A COMMIT that fails (a statement of this connection still busy)
        // leaves the read transaction open; it ends at the next chance.
        if (sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) FReadOpen = false;
    }

    void Exec(const char* SQL) {
        if (sqlite3_exec(FDb, SQL, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
    }

    sqlite3* FDb = nullptr;
    TDbDialect FDialect;
    bool FExplicit = false;   // inside StartTransaction .. Commit/Rollback
    bool FReadOpen = false;   // the shared read transaction is open
    bool FEndPosted = false;  // its end is posted to the event loop
    enum class TEncoding : char { Unknown, Utf8, Other };
    TEncoding FEncoding = TEncoding::Unknown;  // see Utf8Texts
    QObject FContext;         // the posted end dies with the connection
};

TSQLiteStatement::TSQLiteStatement(TSQLiteConnection& C, sqlite3_stmt* S, std::vector<TFieldType> Types)
    : FConn(C), FStmt(S), FTypes(std::move(Types)), FReadOnly(sqlite3_stmt_readonly(S) != 0) {
    // An entry per parameter from the start (BindUsualRow reaches them
    // without a check).
    FTexts.resize(size_t(std::max(0, sqlite3_bind_parameter_count(S))));
    const int N = sqlite3_column_count(S);
    if (int(FTypes.size()) != N) {
        FTypes.assign(size_t(N), ftUnknown);
        for (int i = 0; i < N; ++i) {
            const char* D = sqlite3_column_decltype(S, i);
            FTypes[size_t(i)] = SQLiteFieldType(D ? QString::fromUtf8(D) : QString());
        }
    }
}

void TSQLiteStatement::Fail() const { FConn.Fail(); }

TSQLiteInsertStatement::TSQLiteInsertStatement(TSQLiteConnection& C, std::unique_ptr<TSQLiteStatement> Insert,
                                               std::unique_ptr<TSQLiteStatement> Read, TSQLiteInsertPlan Plan)
    : FConn(C), FInsert(std::move(Insert)), FRead(std::move(Read)), FPlan(std::move(Plan)) {
    FBound.resize(size_t(std::max(0, FInsert->ParamCount())));
    FReprepared = FInsert->Reprepared();
    for (size_t c = 0; c < FPlan.Types.size(); ++c) {
        const int P = FPlan.Param[c];
        if (int(c) == FPlan.RowidColumn || P < 0 || size_t(P) >= FBound.size()) continue;
        FWritten.push_back({P, FPlan.Types[c], FPlan.Affinity[c], bool(FPlan.HasDefault[c]),
                            UsualKindOf(FPlan.Types[c], FPlan.Affinity[c])});
    }
    FParamUsual.assign(FBound.size(), NoUsualKind);
    for (const TWritten& W : FWritten) FParamUsual[size_t(W.Param)] = W.Usual;
    for (size_t c = 0; c < FPlan.Types.size(); ++c) {
        const int P = FPlan.Param[c];
        TColumnSourceKind Kind = csText;
        if (int(c) == FPlan.RowidColumn)
            Kind = csRowid;
        else if (P < 0 || size_t(P) >= FBound.size())
            Kind = csNull;
        else if (FPlan.Types[c] == ftLargeint)
            Kind = csInteger;
        else if (FPlan.Types[c] == ftFloat)
            Kind = csFloat;
        FColumns.push_back({Kind, P});
        FTextColumns = FTextColumns || Kind == csText;
    }
}

inline void TSQLiteInsertStatement::Execute() {
    DropRow();
    FInsert->ExecuteChange();
    const qint64 Rowid = sqlite3_last_insert_rowid(FConn.Handle());
    if (FPlan.Predictable && FInsert->Reprepared() != FReprepared) [[unlikely]]
        FPlan.Predictable = false;
    FRowid = Rowid;
    const bool Predicted =
        FPlan.Predictable && !FBoundLost && FInsert->RowsAffected() == 1 && (FRowUsual || CanPredict());
    if (Predicted && FVerified) [[likely]] {
        FOwnRow = true;
        return;
    }
    ReadBackRow(Rowid, Predicted);
}

void TSQLiteInsertStatement::ReadBackRow(qint64 Rowid, bool Predicted) {
    ReadBack(Rowid);
    if (!Predicted) return;
    // The first predicted row: compared with the stored one.
    if (FRead->Fetch() && SameAsRead()) {
        FVerified = true;
        FRead->Reset();
        FOwnRow = true;
        return;
    }
    FPlan.Predictable = false;
    ReadBack(Rowid);
}

bool TSQLiteInsertStatement::CanPredictValue(const TWritten& W, const Variant& V) const {
    const int P = W.Param;
    const quint16 T = V.VarType();
    if (T == varNull || T == varEmpty) return !W.HasDefault;  // NOT NULL ON CONFLICT REPLACE takes the default
    const TSQLiteInsertPlan::TAffinity Aff = W.Affinity;
    switch (W.Type) {
    case ftLargeint:  // an integer stays that integer
        return VarTypeIsInteger(T) && Aff == TSQLiteInsertPlan::afInteger;
    case ftString:  // a text stays that text (NUMERIC affinity would turn "1.50" into 1.5)
    case ftMemo:
        if ((T != varString && T != varOleStr) || (Aff != TSQLiteInsertPlan::afText && Aff != TSQLiteInsertPlan::afBlob))
            return false;
        return FInsert->TextBoundAsIs(P);  // false: UTF-8 changed it
    case ftFloat:  // a number read back as the same double
        if (T != varDouble && T != varSingle) return false;
        if (Aff != TSQLiteInsertPlan::afReal && Aff != TSQLiteInsertPlan::afNumeric) return false;
        return !std::isnan(V.ToDouble());  // NaN binds as NULL
    default:
        return false;
    }
}

bool TSQLiteInsertStatement::SameAsRead() const {
    for (size_t c = 0; c < FPlan.Types.size(); ++c) {
        const Variant R = FRead->Value(int(c));
        const Variant Own = PredictedValue(c);
        if (R.VarType() != Own.VarType()) return false;
        if (!R.IsNull() && !(R == Own)) return false;
    }
    return true;
}

bool TSQLiteUpdateStatement::StoredAsOther(const TParamColumn& C, int Index, const Variant& Bound,
                                           Variant& Stored) const {
    if (!C.Writes) return false;
    const quint16 T = Bound.VarType();
    if (T == varNull || T == varEmpty) {
        if (C.HasDefault) return false;  // NOT NULL ON CONFLICT REPLACE takes the default
        Stored = Variant::Null();
        return true;
    }
    const TSQLiteInsertPlan::TAffinity Aff = C.Affinity;
    switch (C.Type) {
    case ftLargeint:  // an integer stays that integer
        if (!VarTypeIsInteger(T) || Aff != TSQLiteInsertPlan::afInteger) return false;
        PutValue(Stored, DbIntegerValue(Bound.ToInt64()));
        return true;
    case ftString:  // a text stays that text (NUMERIC affinity would turn "1.50" into 1.5)
    case ftMemo: {
        if ((T != varString && T != varOleStr) || (Aff != TSQLiteInsertPlan::afText && Aff != TSQLiteInsertPlan::afBlob))
            return false;
        // Its bind (the caller binds Bound at Index first) found whether
        // its UTF-8 reads back as the same text (no lone surrogate).
        if (!FUpdate->TextBoundAsIs(Index)) return false;
        // A varString, as the column reads (a text already one is shared).
        if (T == varString)
            PutValue(Stored, Bound);
        else
            PutValue(Stored, Bound.ToString());
        return true;
    }
    case ftFloat: {  // a number read back as the same double
        if (T != varDouble && T != varSingle) return false;
        if (Aff != TSQLiteInsertPlan::afReal && Aff != TSQLiteInsertPlan::afNumeric) return false;
        const double D = Bound.ToDouble();
        if (std::isnan(D)) return false;  // binds as NULL
        PutValue(Stored, D);
        return true;
    }
    default:
        return false;
    }
}

void TSQLiteStatement::CheckColumn(int Index) const {
    if (Index < 0 || Index >= int(FTypes.size())) RaiseListIndexError(Index);
}

void TSQLiteStatement::DropBuffered() {
    // A changing statement was reset by its Execute (its rows are kept
    // here): nothing is left to reset in SQLite.
    FBuffered.clear();
    FBufferedRows = 0;
    FRow = -1;
}


// Gives Buffer room for at least Need bytes, keeping its first Keep.
void GrowTextRoom(std::unique_ptr<char[]>& Buffer, qsizetype& Room, qsizetype Need, qsizetype Keep) {
    if (Need <= Room) return;
    auto Bigger = std::make_unique<char[]>(size_t(Need));
    if (Keep > 0) std::memcpy(Bigger.get(), Buffer.get(), size_t(Keep));
    Buffer = std::move(Bigger);
    Room = Need;
}

// The UTF-8 of S written into Buffer of Room bytes (grown when too small,
// never shrunk); answers its length in bytes. AsIs: S had no lone
// surrogate, so the bytes read back as S. A text of ASCII characters
// (names, codes, most keys) is copied byte by byte; any other goes through
// Qt's encoder.
qsizetype Utf8Into(std::unique_ptr<char[]>& Buffer, qsizetype& Room, const QString& S, bool& AsIs) {
    const qsizetype N = S.size();
    GrowTextRoom(Buffer, Room, N, 0);
    char* To = Buffer.get();
    const qsizetype I = AsciiInto(To, S.constData(), N);
    if (I == N) {
        AsIs = true;
        return N;
    }
    QStringEncoder Utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    GrowTextRoom(Buffer, Room, I + Utf8.requiredSpace(N - I), I);
    To = Buffer.get();
    const qsizetype Bytes = Utf8.appendToBuffer(To + I, QStringView(S).mid(I)) - To;
    AsIs = !Utf8.hasError();
    return Bytes;
}

void TSQLiteStatement::BindOther(int Index, const Variant& V) {
    const int P = Index + 1;
    int Rc = SQLITE_OK;
    // (A text made from the value below binds through BindText again.)
    ForgetText(Index);
    if (VarTypeIsInteger(V.BaseType()) && !V.IsArray()) {  // an array of bytes is a blob
        if (sqlite3_bind_int64(FStmt, P, V.ToInt64()) != SQLITE_OK) Fail();
        return;
    }
    switch (V.BaseType()) {
    case varEmpty:
    case varNull:
        Rc = sqlite3_bind_null(FStmt, P);
        break;
    case varBoolean:
        Rc = sqlite3_bind_int(FStmt, P, V.ToBoolean() ? 1 : 0);
        break;
    case varSingle:
    case varDouble:
    case varCurrency:
        Rc = sqlite3_bind_double(FStmt, P, V.ToDouble());
        break;
    case varDate: {
        const QByteArray T = DbDateTimeText(V.ToDate()).toUtf8();
        Rc = sqlite3_bind_text(FStmt, P, T.constData(), int(T.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        if (V.IsArray()) {
            QByteArray B;
            for (int i = V.ArrayLowBound(); i <= V.ArrayHighBound(); ++i) B.append(char(V.GetElement(i).ToInteger()));
            Rc = sqlite3_bind_blob(FStmt, P, B.constData(), int(B.size()), SQLITE_TRANSIENT);
        } else {
            Rc = BindText(Index, V.ToString());
        }
    }
    if (Rc != SQLITE_OK) Fail();
}

int TSQLiteStatement::BindText(int Index, const QString& S) {
    // Encoded into the parameter's own buffer, which SQLite reads in place
    // (SQLITE_STATIC): no allocation and no copy per value once the buffer
    // is large enough. The buffer changes only right before the parameter
    // is bound again, or, where a row bind leaves its text in place
    // (TTextParam::Placed), before the run that reads it.
    if (FTexts.size() <= size_t(Index)) [[unlikely]]
        FTexts.resize(size_t(Index) + 1);
    TTextParam& T = FTexts[size_t(Index)];
    // (Bound anew below, from a buffer that may move.)
    ForgetPlaced(T);
    // A literal bound here last and still bound (the same text for many
    // rows): SQLite still holds its bytes. A text over data it does not
    // own (a literal, or raw data its owner may change) is kept as an
    // owned copy and compared by its characters. A text with data of its
    // own is encoded and bound each time (no copy kept per row).
    if (T.Bound) {
        if (!S.data_ptr().isMutable() && S.size() == T.Text.size() && QStringView(S) == QStringView(T.Text))
            return SQLITE_OK;
        T.Bound = false;
        --FKeptTexts;
    }
    const qsizetype Bytes = Utf8Into(T.Bytes, T.Room, S, T.AsIs);
    // (An empty text has no room yet: SQLite takes a null pointer for NULL.)
    const int Rc = sqlite3_bind_text(FStmt, Index + 1, T.Bytes ? T.Bytes.get() : "", int(Bytes), SQLITE_STATIC);
    if (!S.data_ptr().isMutable() && Rc == SQLITE_OK) [[unlikely]] {
        T.Text = QString(S.constData(), S.size());
        T.Bound = true;
        ++FKeptTexts;
    }
    return Rc;
}

void TSQLiteStatement::TypesFromFirstRow() {
    if (FTypesKnown) return;
    bool Known = true;
    for (size_t i = 0; i < FTypes.size(); ++i) {
        if (FTypes[i] == ftUnknown) FTypes[i] = StorageFieldType(sqlite3_column_type(FStmt, int(i)));
        Known = Known && FTypes[i] != ftUnknown;
    }
    FTypesKnown = Known;
}

[[gnu::always_inline]] inline void TSQLiteStatement::ExecuteRead() {
    if (FRun != rsPrepared) [[unlikely]]
        ResetIfRun();
    FChanges = 0;
    FConn.BeforeRead();
    FBufferedMode = false;
    const int Rc = sqlite3_step(FStmt);
    if (Rc == SQLITE_ROW) [[likely]] {
        if (!FTypesKnown) [[unlikely]]
            TypesFromFirstRow();
        FRun = rsPending;
    } else if (Rc == SQLITE_DONE) {
        FRun = rsDone;
    } else {
        FailRun();
    }
}

void TSQLiteStatement::Execute() {
    if (!FReadOnly) [[unlikely]] {
        // A changing statement runs to completion now; its rows are kept.
        ExecuteChangeOutOfLine();
        return;
    }
    ExecuteRead();
}

bool TSQLiteStatement::LookUp(const Variant& Value) {
    ResetIfRun();
    BindPrepared(0, Value);
    if (!FReadOnly) [[unlikely]]
        ExecuteChangeOutOfLine();
    else
        ExecuteRead();
    return Fetch();
}

void TSQLiteStatement::FailRun() {
    sqlite3_reset(FStmt);
    FRun = rsPrepared;
    Fail();
}

void TSQLiteStatement::ExecuteChangeOutOfLine() { ExecuteChange(); }

void TSQLiteStatement::FinishChange(int Rc) {
    const int N = int(FTypes.size());
    for (;; Rc = sqlite3_step(FStmt)) {
        if (Rc == SQLITE_ROW) {
            if (FBufferedRows == 0) TypesFromFirstRow();
            for (int i = 0; i < N; ++i) FBuffered.push_back(ColumnValue(FStmt, i, FTypes[size_t(i)]));
            ++FBufferedRows;
        } else if (Rc == SQLITE_DONE) {
            break;
        } else {
            const QString Msg = QString::fromUtf8(sqlite3_errmsg(FConn.Handle()));
            sqlite3_reset(FStmt);
            FBuffered.clear();
            FBufferedRows = 0;
            FRun = rsPrepared;
            DatabaseError(Msg);
        }
    }
    EndChange();
}

[[gnu::always_inline]] inline void TSQLiteStatement::EndChange() {
    FChanges = sqlite3_changes64(FConn.Handle());
    sqlite3_reset(FStmt);
    // Before the kept rows; with none kept (the usual change) the
    // statement is back where a reset leaves it (Fetch and Value answer
    // alike in both states), so the next Bind or Reset has nothing to do.
    FRun = FBufferedRows != 0 ? rsPending : rsPrepared;
    FRow = -1;
}

[[gnu::always_inline]] inline void TSQLiteStatement::ExecuteChange() {
    if (FReadOnly) [[unlikely]] {
        Execute();
        return;
    }
    if (FRun != rsPrepared) [[unlikely]]
        ResetIfRun();
    FChanges = 0;
    FConn.BeforeWrite();
    FBufferedMode = true;
    const int Rc = sqlite3_step(FStmt);
    if (Rc == SQLITE_DONE) [[likely]]
        EndChange();
    else
        FinishChange(Rc);
}

bool TSQLiteStatement::FetchNext() {
    if (FBufferedMode) {
        if (FRun == rsPrepared || FRun == rsDone) return false;
        if (++FRow < FBufferedRows) {
            FRun = rsOnRow;
            return true;
        }
        FRun = rsDone;
        return false;
    }
    switch (FRun) {
    case rsPending:
        FRun = rsOnRow;
        return true;
    case rsOnRow: {
        const int Rc = sqlite3_step(FStmt);
        if (Rc == SQLITE_ROW) return true;
        FRun = rsDone;
        if (Rc != SQLITE_DONE) Fail();
        return false;
    }
    default:
        return false;
    }
}

// Fetch's steps and Value's reads in one loop: the rows of a scan (a
// dataset reading all of them) without two calls per row and value.
bool TSQLiteStatement::FetchRows(Variant* Out, int Columns, int Max, int& Rows) {
    Rows = 0;
    if (FBufferedMode || Columns > int(FTypes.size())) return IDbStatement::FetchRows(Out, Columns, Max, Rows);
    // Fetch's states: rsPending stands on the first row already, rsOnRow
    // steps to the next one, any other has no row.
    if (FRun != rsPending && FRun != rsOnRow) return false;
    bool Step = FRun == rsOnRow;
    FRun = rsOnRow;
    const TFieldType* Types = FTypes.data();
    sqlite3_stmt* const S = FStmt;
    bool Owning = false;
    int N = 0;  // rows made; Rows is set from it on every way out
    // Fetch's step onto the next row: False past the last one (Rows set;
    // a failed step raises).
    const auto NextRow = [&] {
        if (Step) {
            const int Rc = sqlite3_step(S);
            if (Rc != SQLITE_ROW) {
                FRun = rsDone;
                Rows = N;
                if (Rc != SQLITE_DONE) Fail();
                return false;
            }
        }
        Step = true;
        return true;
    };
    // Rows of integer columns only (a list's keys, mostly) in a loop of
    // their own: the values made one after the other by pointer, with no
    // test of a column's kind per value (and, for one column, no loop over
    // the row's columns). The same values as below.
    bool Integers = Columns > 0;
    for (int C = 0; C < Columns; ++C) Integers = Integers && (Types[C] == ftLargeint || Types[C] == ftAutoInc);
    const auto IntegerRows = [&](auto One) {
        const int Count = decltype(One)::value ? 1 : Columns;
        Variant* To = Out;
        for (; N < Max; ++N) {
            if (!NextRow()) return Owning;
            for (int C = 0; C < Count; ++C, ++To) {
                sqlite3_value* V = sqlite3_column_value(S, C);
                const int Storage = sqlite3_value_type(V);
                if (Storage == SQLITE_INTEGER) [[likely]] {
                    new (To) Variant(DbIntegerValue(sqlite3_value_int64(V)));
                    continue;
                }
                try {
                    Owning = MakeOtherColumnValue(V, Types[C], Storage, To) || Owning;
                } catch (...) {
                    while (C > 0) (--To)->~Variant(), --C;
                    Rows = N;
                    throw;
                }
            }
        }
        Rows = N;
        return Owning;
    };
    if (Integers) return Columns == 1 ? IntegerRows(std::true_type()) : IntegerRows(std::false_type());
    for (; N < Max; ++N) {
        if (!NextRow()) return Owning;
        Variant* Row = Out + size_t(N) * size_t(Columns);
        int Made = 0;
        try {
            for (; Made < Columns; ++Made) {
                // ColumnValue's integer read, which makes a value that owns nothing.
                const TFieldType T = Types[Made];
                if (T == ftLargeint || T == ftAutoInc) {
                    sqlite3_value* V = sqlite3_column_value(S, Made);
                    if (sqlite3_value_type(V) == SQLITE_INTEGER) {
                        new (Row + Made) Variant(DbIntegerValue(sqlite3_value_int64(V)));
                        continue;
                    }
                }
                new (Row + Made) Variant(ColumnValue(S, Made, T));
                Owning = Owning || !Row[Made].OwnsNothing();
            }
        } catch (...) {
            while (Made > 0) Row[--Made].~Variant();
            Rows = N;
            throw;
        }
    }
    Rows = N;
    return Owning;
}

Variant TSQLiteStatement::Value(int Index) const {
    CheckColumn(Index);
    if (FRun != rsOnRow) return Variant::Null();
    if (FBufferedMode) return FBuffered[size_t(FRow) * FTypes.size() + size_t(Index)];
    return ColumnValue(FStmt, Index, FTypes[size_t(Index)]);
}

void TSQLiteStatement::AppendValues(int Count, TRowValues& Out) const {
    // Read straight from the statement's row; anything else (buffered rows,
    // no row, columns beyond the result) as Value answers it.
    if (FRun != rsOnRow || FBufferedMode || Count > int(FTypes.size())) [[unlikely]] {
        AppendValuesByValue(*this, Count, Out);
        return;
    }
    if (Count <= 0) [[unlikely]]
        return;
    // A run that is not buffered is a read's (a changing statement's runs
    // all are), and FShares has an entry per column (Count of them at
    // least) once made.
    if (FShares.empty()) [[unlikely]]
        MakeShares();
    sqlite3_stmt* const S = FStmt;
    if (!FStrideMeasured) [[unlikely]]
        MeasureColumnStride();
    // Column I's value object: at the fixed distance from the first one's
    // where the layout was found to hold and the row has every column
    // asked for (a statement SQLite prepared again after a change of the
    // schema may have fewer), else asked for.
    const qptrdiff Stride = Count <= sqlite3_column_count(S) ? FColumnStride : 0;
    // The row made in the held values' storage at once when the chunk it
    // falls in holds it whole (one room check and one count per row) and
    // its columns are reached by the stride (a row of one column needs
    // none); any other row goes value by value.
    Variant* Row = nullptr;
    if ((Stride == 0 && Count > 1) || Out.Room(Row) < size_t(Count)) [[unlikely]] {
        AppendSplitRow(Count, Out, Stride);
        return;
    }
    // One pointer per array walked (no index, no stride test per column).
    quintptr Value = reinterpret_cast<quintptr>(sqlite3_column_value(S, 0));
    const TFieldType* Type = FTypes.data();
    const std::unique_ptr<TSQLiteTextShare>* Share = FShares.data();
    Variant* To = Row;
    Variant* const End = Row + Count;
    bool Owning = false;
    try {
        for (; To != End; ++To, ++Type, ++Share, Value += quintptr(Stride))
            Owning |= MakeColumnValue(reinterpret_cast<sqlite3_value*>(Value), *Type, To, Share->get());
    } catch (...) {
        // The values made before the failing one stay appended, as a read
        // value by value leaves them.
        Out.Appended(size_t(To - Row), true);
        throw;
    }
    Out.Appended(size_t(Count), Owning);
}

void TSQLiteStatement::MakeShares() const {
    // (A column whose kind a later run's first row tells, TypesFromFirstRow,
    // has none: its texts are converted each time.)
    FShares.resize(FTypes.size());
    for (size_t i = 0; i < FTypes.size(); ++i)
        if (FTypes[i] == ftString || FTypes[i] == ftMemo) FShares[i] = std::make_unique<TSQLiteTextShare>();
}

void TSQLiteStatement::AppendSplitRow(int Count, TRowValues& Out, qptrdiff Stride) const {
    const std::unique_ptr<TSQLiteTextShare>* Shares = FShares.empty() ? nullptr : FShares.data();
    char* const First = Stride != 0 ? reinterpret_cast<char*>(sqlite3_column_value(FStmt, 0)) : nullptr;
    for (int i = 0; i < Count; ++i) {
        sqlite3_value* const V =
            Stride != 0 ? reinterpret_cast<sqlite3_value*>(First + i * Stride) : sqlite3_column_value(FStmt, i);
        Variant* Row = nullptr;
        Out.Room(Row);
        Out.Appended(1, MakeColumnValue(V, FTypes[size_t(i)], Row, Shares ? Shares[i].get() : nullptr));
    }
}

void TSQLiteStatement::MeasureColumnStride() const {
    // On a row (the caller's): every column's value object asked for, the
    // distance taken from the first two and required of all of them.
    FStrideMeasured = true;
    FColumnStride = 0;
    const int N = sqlite3_column_count(FStmt);
    if (N < 2) return;  // one column: nothing to reach past the first
    const auto At = [&](int I) { return reinterpret_cast<quintptr>(sqlite3_column_value(FStmt, I)); };
    const quintptr Base = At(0);
    const qptrdiff Stride = qptrdiff(At(1) - Base);
    if (Stride <= 0) return;
    for (int I = 2; I < N; ++I)
        if (At(I) != Base + quintptr(I) * quintptr(Stride)) return;
    FColumnStride = Stride;
}

TDbTableInfo TSQLiteConnection::TableInfo(const QString& Table) {
    TDbTableInfo Info;
    {
        auto S = Prepare(QStringLiteral(
            "SELECT name, type, \"notnull\", pk, hidden, (SELECT name FROM sqlite_schema WHERE type = 'table' "
            "AND name = ?1 COLLATE NOCASE) FROM pragma_table_xinfo(?1)"));
        S->Bind(0, Variant(Table));
        S->Execute();
        std::vector<std::pair<int, QString>> Pk;
        while (S->Fetch()) {
            TDbColumn C;
            C.Name = S->Value(0).ToString();
            const QString Declared = S->Value(1).ToString();
            C.DataType = SQLiteFieldType(Declared, &C.Size);
            if (C.DataType == ftUnknown) C.DataType = ftString;
            C.NotNull = S->Value(2).ToInt64() != 0;
            const int PkPos = int(S->Value(3).ToInt64());
            if (PkPos > 0) Pk.emplace_back(PkPos, C.Name);
            const qint64 Hidden = S->Value(4).ToInt64();
            C.ReadOnly = Hidden == 2 || Hidden == 3;  // generated columns
            if (!S->Value(5).IsNull()) Info.Name = S->Value(5).ToString();
            if (Declared.compare(QStringLiteral("INTEGER"), Qt::CaseInsensitive) == 0 && PkPos > 0) C.AutoInc = true;
            if (Hidden != 1) Info.Columns.push_back(C);
        }
        if (Info.Columns.isEmpty()) DatabaseError(QStringLiteral("no such table: %1").arg(Table));
        std::sort(Pk.begin(), Pk.end());
        for (const auto& P : Pk) Info.PrimaryKey << P.second;
        // Only the single INTEGER PRIMARY KEY column is the generated row id.
        for (TDbColumn& C : Info.Columns) {
            if (C.AutoInc && Pk.size() != 1) C.AutoInc = false;
            if (C.AutoInc) C.DataType = ftAutoInc;
        }
        if (Info.Name.isEmpty()) Info.Name = Table;  // a view
    }
    auto L = Prepare(QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?)"));
    auto C = Prepare(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"));
    L->Bind(0, Variant(Info.Name));
    L->Execute();
    while (L->Fetch()) {
        TDbIndex I;
        I.Name = L->Value(0).ToString();
        I.Unique = L->Value(1).ToInt64() != 0;
        I.Primary = L->Value(2).ToString() == QStringLiteral("pk");
        C->Bind(0, Variant(I.Name));
        C->Execute();
        while (C->Fetch()) I.Fields << C->Value(0).ToString();
        Info.Indexes.push_back(I);
    }
    if (!Info.PrimaryKey.isEmpty() && std::none_of(Info.Indexes.begin(), Info.Indexes.end(),
                                                   [](const TDbIndex& I) { return I.Primary; })) {
        TDbIndex I;  // the row-id key has no index of its own in the catalog
        I.Name = QStringLiteral("PRIMARY");
        I.Fields = Info.PrimaryKey;
        I.Unique = I.Primary = true;
        Info.Indexes.push_back(I);
    }
    return Info;
}

std::unique_ptr<IDbConnection> CreateSQLiteConnection(const TDbConnectParams& P) {
    return std::make_unique<TSQLiteConnection>(P);
}

}  // namespace

Z_REGISTER_DB_DRIVER(TDbBackend::SQLite, CreateSQLiteConnection)
