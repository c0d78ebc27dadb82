// PgTestServer.cpp - the throw-away PostgreSQL server of the database tests.
// (Placeholder until the server fixture lands: no PostgreSQL target.)
#include "DbTestSupport.h"

QVector<TDbTestTarget> PostgreSQLTestTargets() { return {}; }
