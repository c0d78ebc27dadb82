// SqliteFold.h - UPPER and LOWER over all of Unicode for a SQLite
// connection (SQLite's own fold only ASCII), so a search without regard to
// case finds "ünal" as the kernel, which upper-cases the whole value, and
// the other backends do. Null stays null; any other value is folded as its
// text, as SQLite's own functions do.
//
// Header-only, so one definition serves both bindings: the SQLite backend
// registers the functions on its own connections (calling the SQLite
// library directly), and the loadable extension zorbels_sqlitefold
// (sqlitefold/) registers them on an ODBC driver's connection, where
// sqlite3ext.h, included first, routes every sqlite3_* call through the
// loader's routine table.
#pragma once

#include <QString>
#include <sqlite3.h>  // after sqlite3ext.h in the extension: its routing stays

namespace zorbels_sqlitefold {

// sqlite3_user_data is non-null for UPPER, null for LOWER.
inline void FoldCase(sqlite3_context* Context, int, sqlite3_value** Args) {
    if (sqlite3_value_type(Args[0]) == SQLITE_NULL) return;  // the result stays NULL
    const auto* Text = static_cast<const char16_t*>(sqlite3_value_text16(Args[0]));
    if (!Text) {
        sqlite3_result_error_nomem(Context);
        return;
    }
    const QString In = QString::fromUtf16(Text, sqlite3_value_bytes16(Args[0]) / 2);
    const QString Out = sqlite3_user_data(Context) ? In.toUpper() : In.toLower();
    sqlite3_result_text16(Context, Out.utf16(), int(Out.size() * 2), SQLITE_TRANSIENT);
}

// Registers UPPER and LOWER on Db; answers SQLite's result code.
inline int RegisterFoldFunctions(sqlite3* Db) {
    static int Upper = 1;
    const int Flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
    const int R = sqlite3_create_function_v2(Db, "upper", 1, Flags, &Upper, FoldCase, nullptr, nullptr, nullptr);
    if (R != SQLITE_OK) return R;
    return sqlite3_create_function_v2(Db, "lower", 1, Flags, nullptr, FoldCase, nullptr, nullptr, nullptr);
}

// The file name of the loadable extension, beside the data-access library.
inline constexpr char EXTENSION_FILE[] = "zorbels_sqlitefold.so";

}  // namespace zorbels_sqlitefold
