// OdbcTestSetup.cpp - the temporary ODBC set-up of the database tests.
// (Placeholder until the ODBC fixture lands: no ODBC targets.)
#include "DbTestSupport.h"

QVector<TDbTestTarget> OdbcTestTargets() { return {}; }
