// Tests of the ODBC backend through unixODBC with drivers and data sources
// in temporary ini files: to SQLite ("zsqlite") and to the program's
// PostgreSQL server ("zpg"). Connection forms, credentials, value kinds,
// the inserted row, the catalog, transactions, the one-statement rule.
#include "DbDriver.h"
#include "DbTestSupport.h"
#include "Exceptions.h"
#include "OdbcTestSetup.h"
#include "PgTestServer.h"
#include "SysUtils.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// One ODBC data source under test.
struct TSource {
    // Used by INSTANTIATE_TEST_SUITE_P to name each instance, so a failure reads as, for example,
    // "Sources/DbODBC.CatalogOfATable/PostgreSQL".
    const char* Name;  // the test's name
    const char* ConnectionString;
    bool Pg;           // needs the PostgreSQL server (and its credentials)
};

// Each source is reached through a different connection-string form: "DSN=zsqlite" without a
// prefix, and "ODBC;DSN=zpg" with the backend named first.
const TSource Sources[] = {{"SQLite", "DSN=zsqlite", false}, {"PostgreSQL", "ODBC;DSN=zpg", true}};

class DbODBC : public ::testing::TestWithParam<TSource> {
protected:
    void SetUp() override {
        ZTEST_REQUIRE_ODBC();
        if (GetParam().Pg)
            ZTEST_REQUIRE_PG();
        // Only the PostgreSQL source gets the server's password; the SQLite source is opened with
        // an empty one.
        Conn = Connect(QString::fromLatin1(GetParam().ConnectionString), GetParam().Pg ? PgTestServer()->Password() : QString());
        // The table is dropped and made again before every test, so counts, generated IDs and the
        // unique index start fresh each time.
        Run(QStringLiteral("DROP TABLE IF EXISTS Kinds"));
        // Both dialects declare the same ten columns in the same order (ID 0, B 1, I 2, L 3, F 4,
        // C 5, D 6, T 7, V 8, Bin 9). The tests index columns by these positions.
        Run(GetParam().Pg ? QStringLiteral("CREATE TABLE Kinds(ID serial PRIMARY KEY, B boolean, I integer, "
                                           "L bigint, F double precision, C numeric(12,2), D timestamp, T text, "
                                           "V varchar(20), Bin bytea)")
                          : QStringLiteral("CREATE TABLE Kinds(ID INTEGER PRIMARY KEY AUTOINCREMENT, B BOOLEAN, "
                                           "I INTEGER, L BIGINT, F DOUBLE, C NUMERIC(12,2), D TIMESTAMP, T TEXT, "
                                           "V VARCHAR(20), Bin BLOB)"));
        // CatalogOfATable looks this index up as "kinds_v", in lower case.
        Run(QStringLiteral("CREATE UNIQUE INDEX Kinds_V ON Kinds(V)"));
    }

    std::unique_ptr<IDbConnection> Connect(const QString& Text, const QString& Password) {
        TDbConnectParams P;
        // DbBackendFor picks the backend from the text and writes the rest into P.Target. Connect
        // relies on it choosing ODBC for both the prefixed and the bare forms.
        P.Backend = DbBackendFor(Text, &P.Target);
        if (GetParam().Pg)
            P.UserName = PgTestServer()->User();
        P.Password = Password;
        return DbConnect(P);
    }

    // Prepares and runs one statement and discards any result. It suits only text that Prepare
    // accepts as a single statement.
    void Run(const QString& SQL) { Conn->Prepare(SQL)->Execute(); }

    qint64 Count() {
        auto S = Conn->Prepare(QStringLiteral("SELECT count(*) FROM Kinds"));
        S->Execute();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(S->Fetch());
        return S->Value(0).ToInt64();
    }

    std::unique_ptr<IDbConnection> Conn;
};

TEST_P(DbODBC, OpensByDataSourceName) {
    EXPECT_EQ(Conn->BackendName(), QStringLiteral("ODBC"));
    // The bare name is the data source of that name.
    const QString Bare = GetParam().Pg ? QStringLiteral("zpg") : QStringLiteral("zsqlite");
    // A bare data-source name with no "DSN=" still selects the ODBC backend.
    EXPECT_EQ(DbBackendFor(Bare), TDbBackend::ODBC);
    // A second connection, independent of Conn, opened from the bare name.
    auto Other = Connect(Bare, GetParam().Pg ? PgTestServer()->Password() : QString());
    auto S = Other->Prepare(QStringLiteral("SELECT 1 + 1"));
    S->Execute();
    ASSERT_TRUE(S->Fetch());
    EXPECT_EQ(S->Value(0).ToInteger(), 2);
}

TEST_P(DbODBC, ValuesRoundTripWithTheirKinds) {
    auto Ins = Conn->Prepare(QStringLiteral("INSERT INTO Kinds(B, I, L, F, C, D, T, V, Bin) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    ASSERT_EQ(Ins->ParamCount(), 9);
    // A stamp with a 250 ms fraction, so the round trip must keep milliseconds as well as the day
    // and time.
    const TDateTime Stamp = ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 30, 0, 250));
    Variant Bytes = Variant::CreateArray(0, 1, varByte);
    Bytes.PutElement(0, Variant(quint8(0)));
    Bytes.PutElement(1, Variant(quint8(200)));
    // The values probe edge cases. -2147483647 sits near the 32-bit limit. 9007199254740993 is
    // 2^53+1, which no double holds exactly. 0.1 has no exact binary form. Currency -12345000 is
    // -1234.5, which fits NUMERIC(12,2). The text has a quote and the non-Latin-1 character €.
    const Variant Values[] = {Variant(true),
                              Variant(qint32(-2147483647)),
                              Variant(qint64(9007199254740993LL)),
                              Variant(0.1),
                              Variant(Currency::FromScaled(-12345000)),
                              Variant::FromDate(Stamp),
                              Variant::FromOleStr(QStringLiteral("it's \u00e9\u20ac")),
                              Variant(QStringLiteral("v")),
                              Bytes};
    for (int I = 0; I < 9; ++I)
        Ins->Bind(I, Values[I]);
    Ins->Execute();
    EXPECT_EQ(Ins->RowsAffected(), 1);

    // V is unique, so at most one row can match "v".
    auto Sel = Conn->Prepare(QStringLiteral("SELECT B, I, L, F, C, D, T, V, Bin FROM Kinds WHERE V = ?"));
    Sel->Bind(0, Variant(QStringLiteral("v")));
    Sel->Execute();
    ASSERT_TRUE(Sel->Fetch());
    // SQLite's driver reports NUMERIC(12,2) as a double.
    const quint16 Kinds[] = {varBoolean, varInteger, varInt64, varDouble,
                             quint16(GetParam().Pg ? varCurrency : varDouble), varDate, varString, varString};
    for (int I = 0; I < 8; ++I) {
        EXPECT_EQ(Sel->Value(I).VarType(), Kinds[I]) << I;
        EXPECT_EQ(VarCompareValue(Sel->Value(I), Values[I]), TVariantRelationship::vrEqual) << I;
    }
    // Checked again as an integer, because 2^53+1 read through a double would come back as 2^53.
    EXPECT_EQ(Sel->Value(2).ToInt64(), 9007199254740993LL);
    EXPECT_EQ(Sel->Value(5).ToDate(), Stamp);
    const Variant Got = Sel->Value(8);
    ASSERT_TRUE(Got.IsArray());
    // Bounds 0..1 as created, so both bytes survived, including the 200 above 127.
    ASSERT_EQ(Got.ArrayHighBound(), 1);
    EXPECT_EQ(Got.GetElement(1).ToInteger(), 200);
    EXPECT_FALSE(Sel->Fetch());
}

TEST_P(DbODBC, NullsBindAndRead) {
    auto Ins = Conn->Prepare(QStringLiteral("INSERT INTO Kinds(I, T, D) VALUES (?, ?, ?)"));
    Ins->Bind(0, Variant::Null());
    Ins->Bind(1, Variant::Null());
    // An unassigned Variant binds as NULL, just like Variant::Null().
    Ins->Bind(2, Variant());
    Ins->Execute();
    auto Sel = Conn->Prepare(QStringLiteral("SELECT I, T, D FROM Kinds"));
    Sel->Execute();
    ASSERT_TRUE(Sel->Fetch());
    for (int I = 0; I < 3; ++I)
        EXPECT_TRUE(Sel->Value(I).IsNull()) << I;
}

// PrepareInsert's statement yields, after each Execute, one row with all ten columns. Value(0) is
// the generated ID, 1 then 2 in the fresh table, and Value(2) is I, 10 then 20.
TEST_P(DbODBC, InsertLeavesTheRowWithItsGeneratedKey) {
    auto Ins = Conn->PrepareInsert(QStringLiteral("Kinds"), {QStringLiteral("I"), QStringLiteral("T")});
    for (int K = 1; K <= 2; ++K) {
        Ins->Bind(0, Variant(qint32(K * 10)));
        Ins->Bind(1, Variant::FromOleStr(QStringLiteral("x")));
        Ins->Execute();
        ASSERT_TRUE(Ins->Fetch());
        EXPECT_EQ(Ins->ColumnCount(), 10);
        EXPECT_EQ(Ins->Value(0).ToInteger(), K);
        EXPECT_EQ(Ins->Value(2).ToInteger(), K * 10);
        EXPECT_FALSE(Ins->Fetch());
    }
}

TEST_P(DbODBC, CatalogOfATable) {
    const TDbTableInfo Info = Conn->TableInfo(QStringLiteral("Kinds"));
    ASSERT_EQ(Info.Columns.size(), 10);
    EXPECT_EQ(Info.Columns[0].Name.toUpper(), QStringLiteral("ID"));
    // Column 8 is V, declared VARCHAR(20).
    EXPECT_EQ(Info.Columns[8].Size, 20);
    ASSERT_EQ(Info.PrimaryKey.size(), 1);
    EXPECT_EQ(Info.PrimaryKey[0].toUpper(), QStringLiteral("ID"));
    const TDbIndex* X = Info.FindIndex(QStringLiteral("kinds_v"));
    ASSERT_NE(X, nullptr);
    EXPECT_TRUE(X->Unique);
    // An unknown table raises an error rather than giving an empty description.
    EXPECT_THROW(Conn->TableInfo(QStringLiteral("NoSuchTable")), EDatabaseError);
}

TEST_P(DbODBC, TransactionsTurnAutocommitOffInside) {
    auto Ins = Conn->Prepare(QStringLiteral("INSERT INTO Kinds(I) VALUES (1)"));
    Conn->StartTransaction();
    Ins->Execute();
    Conn->Rollback();
    // The rolled-back insert leaves no row.
    EXPECT_EQ(Count(), 0);
    Conn->StartTransaction();
    Ins->Execute();
    Conn->Commit();
    EXPECT_FALSE(Conn->InTransaction());
    Ins->Execute();  // autocommit again
    // One committed row plus one written in autocommit gives 2.
    EXPECT_EQ(Count(), 2);
}

TEST_P(DbODBC, OneStatementOnly) {
    Run(QStringLiteral("INSERT INTO Kinds(I) VALUES (1)"));
    try {
        // The two-statement text is refused at Prepare, before anything runs.
        Conn->Prepare(QStringLiteral("SELECT I FROM Kinds; DELETE FROM Kinds"));
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Only one SQL statement allowed"));
    }
    // Still 1, which shows the DELETE after the semicolon never ran.
    EXPECT_EQ(Count(), 1);
}

TEST_P(DbODBC, ErrorsCarryTheSqlState) {
    try {
        auto S = Conn->Prepare(QStringLiteral("SELECT NoSuchColumn FROM Kinds"));
        S->Execute();
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_TRUE(E.Message().startsWith(u'[')) << E.Message().toStdString();
        // The message begins with the five-character SQLSTATE in brackets: '[' at 0, the code at
        // 1..5, ']' at 6.
        EXPECT_EQ(E.Message().indexOf(u']'), 6) << E.Message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, DbODBC, ::testing::ValuesIn(Sources),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(DbODBCPg, WrongPasswordIsRefusedWithoutShowingIt) {
    ZTEST_REQUIRE_ODBC();
    ZTEST_REQUIRE_PG();
    TDbConnectParams P;
    P.Backend = DbBackendFor(QStringLiteral("ODBC;DSN=zpg"), &P.Target);
    P.UserName = PgTestServer()->User();
    // '}' and ';' are special in ODBC connection strings. The password also carries the first
    // three characters of the real one, and check 209 requires that the whole text never shows in
    // the message.
    P.Password = QStringLiteral("wrong}pw;") + PgTestServer()->Password().left(3);
    try {
        DbConnect(P);
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_TRUE(E.Message().contains(QStringLiteral("password authentication failed"))) << E.Message().toStdString();
        EXPECT_FALSE(E.Message().contains(P.Password));
    }
}

}  // namespace
