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

// Each form a library reads: how it is shown, what is kept when it is
// written, and the password as the library reads it.
TEST(DbDriver, ReadsEachPasswordAsItsLibraryDoes) {
    const struct {
        const char* Text;
        const char* Masked;
        const char* Stripped;
        const char* Read;  // the first password read
    } Cases[] = {
        // ODBC: a value runs to ";" (blanks and quotes included), braces to the undoubled "}".
        {"DSN=zs;UID=u;PWD=OdbcS3c ret10", "DSN=zs;UID=u;PWD=***", "DSN=zs;UID=u", "OdbcS3c ret10"},
        {"DSN=zs;Pwd='a b';UID=u", "DSN=zs;Pwd=***;UID=u", "DSN=zs;UID=u", "'a b'"},
        {"DSN=zs;PWD={a;b }}c };UID=u", "DSN=zs;PWD=***;UID=u", "DSN=zs;UID=u", "a;b }c "},
        {"DSN=zs;PWD={open;UID=u", "DSN=zs;PWD=***", "DSN=zs", "open;UID=u"},
        {"PASSWORD=x1;DSN=a", "PASSWORD=***;DSN=a", "DSN=a", "x1"},
        {"ODBC;DSN=x;PWD=", "ODBC;DSN=x;PWD=***", "ODBC;DSN=x", ""},
        // libpq keyword/value: blanks end a plain value, quotes and backslashes escape.
        {"host=h password='Sp ace\'9' user=u", "host=h password=*** user=u", "host=h user=u", "Sp ace'9"},
        {"host=h password=a\\ b\\\\c user=u", "host=h password=*** user=u", "host=h user=u", "a b\\c"},
        {"host=h password=Sp ace9 user=u", "host=h password=*** user=u", "host=h user=u", "Sp"},
        {"host=h user=u password=Sp ace9", "host=h user=u password=***", "host=h user=u", "Sp"},
        {"host=h sslpassword=k3y dbname=d", "host=h sslpassword=*** dbname=d", "host=h dbname=d", "k3y"},
        // URIs: percent-encoding decoded where valid, user info to the first "@" before a "/".
        {"postgresql://u:P%40ss%20w@h:5/db", "postgresql://u:***@h:5/db", "postgresql://u@h:5/db", "P@ss w"},
        {"postgresql://u:Bad%zzPw8@h/db", "postgresql://u:***@h/db", "postgresql://u@h/db", "Bad%zzPw8"},
        {"postgres://u:a?b:c@h/db", "postgres://u:***@h/db", "postgres://u@h/db", "a?b:c"},
        {"postgresql://h/db?user=u&password=Qp%3Bx&sslmode=disable", "postgresql://h/db?user=u&password=***&sslmode=disable",
         "postgresql://h/db?user=u&sslmode=disable", "Qp;x"},
        {"postgresql://h/db?password=a&b&user=u", "postgresql://h/db?password=***&user=u", "postgresql://h/db?user=u",
         "a&b"},
        {"file:/tmp/a.db?mode=ro&key=S3cr%zz", "file:/tmp/a.db?mode=ro&key=***", "file:/tmp/a.db?mode=ro", "S3cr%zz"},
        {"file://u:Au7h@localhost/tmp/a.db", "file://u:***@localhost/tmp/a.db", "file://u@localhost/tmp/a.db", "Au7h"},
        // A URI inside another text.
        {"dbname=postgresql://u:In3r@h/db", "dbname=postgresql://u:***@h/db", "dbname=postgresql://u:In3r@h/db", "In3r"},
        // No password.
        {"/tmp/a.db", "/tmp/a.db", "/tmp/a.db", nullptr},
        {"DSN=zs;UID=u;PWDX=1", "DSN=zs;UID=u;PWDX=1", "DSN=zs;UID=u;PWDX=1", nullptr},
    };
    for (const auto& C : Cases) {
        const QString Text = QString::fromUtf8(C.Text);
        EXPECT_EQ(MaskConnectionString(Text), QString::fromUtf8(C.Masked)) << C.Text;
        EXPECT_EQ(StripConnectionPasswords(Text), QString::fromUtf8(C.Stripped)) << C.Text;
        const QStringList Read = ConnectionPasswords(Text);
        if (!C.Read) {
            EXPECT_TRUE(Read.isEmpty()) << C.Text;
        } else if (*C.Read) {
            EXPECT_TRUE(Read.contains(QString::fromUtf8(C.Read))) << C.Text << " read " << Read.join(u'|').toStdString();
        }
    }
}

// A library's message may name a password or a piece of one.
TEST(DbDriver, MasksPasswordsInMessages) {
    const QStringList Pg = ConnectionPasswords(QStringLiteral("host=h password=Sp ace9 user=u"));
    EXPECT_EQ(MaskPasswords(QStringLiteral("missing \"=\" after \"ace9\" in connection info string"), Pg),
              QStringLiteral("missing \"=\" after \"***\" in connection info string"));
    const QStringList Uri = ConnectionPasswords(QStringLiteral("postgresql://u:Bad%zzPw8@h/db"));
    EXPECT_EQ(MaskPasswords(QStringLiteral("invalid percent-encoded token: \"Bad%zzPw8\""), Uri),
              QStringLiteral("invalid percent-encoded token: \"***\""));
    EXPECT_EQ(MaskPasswords(QStringLiteral("failed for host=h password=x user=Var1able"), {QStringLiteral("Var1able")}),
              QStringLiteral("failed for host=h password=*** user=***"));
    // Short texts are not searched for: they would mask ordinary words.
    EXPECT_EQ(MaskPasswords(QStringLiteral("no such table: ab"), {QStringLiteral("ab")}),
              QStringLiteral("no such table: ab"));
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
