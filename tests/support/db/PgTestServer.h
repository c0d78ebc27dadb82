// PgTestServer.h - the throw-away PostgreSQL server of a test program.
//
// One server per test program (TPgTestServer, PgServer.h), started on the
// first call of PgTestServer() (or PostgreSQLTestTargets()) and stopped,
// its folder removed, when the program's tests are over (a GoogleTest
// environment's tear-down).
//
// Missing server programs: PgTestServer()->Running() is false and
// Problem() says why; the tests skip, or fail when ZORBELS_REQUIRE_SERVERS=1.
#pragma once

#include "DbTestSupport.h"
#include "PgServer.h"

#include <QString>
#include <gtest/gtest.h>
#include <string>

// The program's server, started on the first call.
TPgTestServer* PgTestServer();

// Statements that (re)create the Orders table of the dataset tests on
// PostgreSQL (OrderID serial, keys 1-10, the sequence at 10).
QStringList PostgreSQLOrdersSQL();

// Skips the current test with a message when Ready is false, or fails it
// when servers are required (ZORBELS_REQUIRE_SERVERS=1).
#define ZTEST_REQUIRE_SERVER(Ready, What, Why)                                          \
    do {                                                                                \
        if (!(Ready)) {                                                                 \
            const std::string Text = std::string(What) + ": " + (Why).toStdString();    \
            if (DbRequireServers())                                                     \
                FAIL() << Text;                                                         \
            GTEST_SKIP() << Text;                                                       \
        }                                                                               \
    } while (false)

// The same for the program's PostgreSQL server.
#define ZTEST_REQUIRE_PG() \
    ZTEST_REQUIRE_SERVER(PgTestServer()->Running(), "PostgreSQL test server", PgTestServer()->Problem())
