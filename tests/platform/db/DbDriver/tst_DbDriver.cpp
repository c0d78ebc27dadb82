// Tests of the driver interface's shared part: the one-statement check,
// choosing a backend from a connection string, masking passwords.
#include "DbDriver.h"
#include "Exceptions.h"

#include <gtest/gtest.h>

TEST(DbDriver, RefusesASecondStatement) {
    const char* Refused[] = {
        "SELECT 1; SELECT 2",
        "SELECT OrderID FROM Orders; DELETE FROM Orders",
        "SELECT 'a'';' ; DROP TABLE T",
        "SELECT E'\\''; DELETE FROM T; --'",       // PostgreSQL's backslash escape
        "SELECT $$'$$; DELETE FROM T; --'",       // PostgreSQL's dollar quoting
        "SELECT a[1]; DELETE FROM T --]",         // "[" is a subscript on PostgreSQL
        "SELECT 1 /* c */ ; /* c */ SELECT 2",
        "SELECT [x;y] FROM T",  // a name in brackets holding ";" reads as two statements elsewhere
    };
    for (const char* S : Refused) {
        try {
            CheckSingleStatement(QString::fromUtf8(S));
            ADD_FAILURE() << S;
        } catch (const EDatabaseError& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Only one SQL statement allowed")) << S;
        }
    }
    const char* Allowed[] = {
        "SELECT 1", "SELECT 1;", "SELECT 1 ; -- done", "SELECT 1; /* end */ ;",
        "SELECT 'a;b' FROM T", "SELECT \"x;y\" FROM T", "SELECT [x y] FROM T WHERE A = 'it''s;'",
        "SELECT 1 -- a; b\n", "SELECT 1 /* ; x */",
    };
    for (const char* S : Allowed) EXPECT_NO_THROW(CheckSingleStatement(QString::fromUtf8(S))) << S;
}

TEST(DbDriver, ChoosesTheBackendByConnectionString) {
    struct Case {
        const char* Text;
        TDbBackend Backend;
        const char* Target;
    } Cases[] = {
        {"", TDbBackend::None, ""},
        {"C:/data/nwind.MDB", TDbBackend::Jet, "C:/data/nwind.MDB"},
        {"ODBC;DSN=zpg", TDbBackend::ODBC, "DSN=zpg"},
        {"DSN=zsqlite", TDbBackend::ODBC, "DSN=zsqlite"},
        {"Driver={ZSQLite3};Database=/tmp/a.db", TDbBackend::ODBC, "Driver={ZSQLite3};Database=/tmp/a.db"},
        {"FILEDSN=/tmp/x.dsn", TDbBackend::ODBC, "FILEDSN=/tmp/x.dsn"},
        {"postgresql://u@localhost/db", TDbBackend::PostgreSQL, "postgresql://u@localhost/db"},
        {"postgres://localhost/db", TDbBackend::PostgreSQL, "postgres://localhost/db"},
        {"host=127.0.0.1 port=5432 dbname=z", TDbBackend::PostgreSQL, "host=127.0.0.1 port=5432 dbname=z"},
        {"/tmp/orders.db", TDbBackend::SQLite, "/tmp/orders.db"},
        {"orders.sqlite3", TDbBackend::SQLite, "orders.sqlite3"},
        {"file:orders?mode=ro", TDbBackend::SQLite, "file:orders?mode=ro"},
        {"zsqlite", TDbBackend::ODBC, "DSN=zsqlite"},
        {"odd;name", TDbBackend::ODBC, "DSN={odd;name}"},
    };
    for (const Case& C : Cases) {
        QString Target;
        EXPECT_EQ(DbBackendFor(QString::fromUtf8(C.Text), &Target), C.Backend) << C.Text;
        EXPECT_EQ(Target, QString::fromUtf8(C.Target)) << C.Text;
    }
}

TEST(DbDriver, MasksPasswords) {
    EXPECT_EQ(MaskConnectionString("DSN=zpg;UID=zorbels;PWD={se;cr}}et};X=1"), "DSN=zpg;UID=zorbels;PWD=***;X=1");
    EXPECT_EQ(MaskConnectionString("host=h password=secret user=u"), "host=h password=*** user=u");
    EXPECT_EQ(MaskConnectionString("host=h password = 'se cr\\'et' user=u"), "host=h password = *** user=u");
    EXPECT_EQ(MaskConnectionString("postgresql://u:secret@h/db"), "postgresql://u:***@h/db");
    EXPECT_EQ(MaskConnectionString("/tmp/a.db"), "/tmp/a.db");
}

TEST(DbDriver, QuotesIdentifiersAndReportsMissingDrivers) {
    TDbDialect D;
    EXPECT_EQ(D.QuoteIdentifier("a\"b"), "\"a\"\"b\"");
    D.IdentQuoteOpen = u'[';
    D.IdentQuoteClose = u']';
    EXPECT_EQ(D.QuoteIdentifier("a]b"), "[a]]b]");
    TDbConnectParams P;
    P.Backend = TDbBackend::None;
    EXPECT_THROW(DbConnect(P), EDatabaseError);
}
