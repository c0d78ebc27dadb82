// SqliteFoldExt.cpp - the loadable SQLite extension zorbels_sqlitefold:
// registers the Unicode UPPER and LOWER of SqliteFold.h on the connection
// that loads it. The ODBC backend has the SQLite ODBC driver load it
// (the driver's LoadExt setting), as that driver's connection is not ours to
// register functions on.
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include "SqliteFold.h"

extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3* Db, char** /*ErrorText*/,
                                                                             const sqlite3_api_routines* Api) {
    SQLITE_EXTENSION_INIT2(Api);
    return zorbels_sqlitefold::RegisterFoldFunctions(Db);
}
