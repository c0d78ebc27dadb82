// Tests of the PostgreSQL backend on the program's throw-away server:
// signing in, value kinds by column type, parameters, the inserted row,
// the catalog, transactions and the one-statement rule.
#include "DbDriver.h"
#include "DbTestSupport.h"
#include "Exceptions.h"
#include "PgTestServer.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

namespace {

class DbPostgreSQL : public ::testing::Test {
protected:
    void SetUp() override {
        ZTEST_REQUIRE_PG();
        // A function-local static is initialized only on first use, so the database is created
        // once per process while the table is remade in every SetUp.
        static const bool Created = [] {
            PgTestServer()->CreateDatabase(QStringLiteral("zorbels_driver"));
            return true;
        }();
        Q_UNUSED(Created);
        // Setup runs through the test server's own helper, not the driver under test. The table
        // has 14 columns (ID 0 … Gen 13). Gen is computed by the server as I * 2, and the unique
        // index covers V then I.
        PgTestServer()->Execute(QStringLiteral("zorbels_driver"),
                                {QStringLiteral("DROP TABLE IF EXISTS Kinds"),
                                 QStringLiteral("CREATE TABLE Kinds(ID serial PRIMARY KEY, B boolean, S smallint, "
                                                "I integer, L bigint, F double precision, C numeric(12,2), "
                                                "W numeric(40,10), D date, TS timestamp, T text, V varchar(20), "
                                                "Bin bytea, Gen integer GENERATED ALWAYS AS (I * 2) STORED)"),
                                 QStringLiteral("CREATE UNIQUE INDEX Kinds_V ON Kinds(V, I)")});
        Conn = Connect(PgTestServer()->Password());
    }

    std::unique_ptr<IDbConnection> Connect(const QString& Password) {
        TDbConnectParams P;
        // The connection text for the "zorbels_driver" database comes from the test server.
        // DbBackendFor derives the backend and P.Target from it, as in the ODBC tests.
        P.Backend = DbBackendFor(PgTestServer()->ConnectionString(QStringLiteral("zorbels_driver")), &P.Target);
        P.UserName = PgTestServer()->User();
        P.Password = Password;
        return DbConnect(P);
    }

    qint64 Count(const QString& Where = QString()) {
        // Where is appended as is, so it must begin with a space, for example " WHERE I = 1".
        auto S = Conn->Prepare(QStringLiteral("SELECT count(*) FROM Kinds") + Where);
        S->Execute();
        EXPECT_TRUE(S->Fetch());
        return S->Value(0).ToInt64();
    }

    std::unique_ptr<IDbConnection> Conn;
};

TEST_F(DbPostgreSQL, WrongPasswordNamesTheUserButNeverThePassword) {
    // The wrong password shares its first four characters with the real one, so check 273 shows
    // that no form of the password leaks into the message.
    const QString Wrong = QStringLiteral("not-the-pw-") + PgTestServer()->Password().left(4);
    try {
        Connect(Wrong);
        FAIL() << "connected with a wrong password";
    } catch (const EDatabaseError& E) {
        // The server's message reaches the caller with the user name intact.
        EXPECT_TRUE(E.Message().contains(QStringLiteral("password authentication failed for user \"zorbels\"")))
            << E.Message().toStdString();
        EXPECT_FALSE(E.Message().contains(Wrong));
    }
}

TEST_F(DbPostgreSQL, ValuesReadByColumnTypeAndRoundTrip) {
    auto Ins = Conn->Prepare(QStringLiteral(
        "INSERT INTO Kinds(B, S, I, L, F, C, W, D, TS, T, V, Bin) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    ASSERT_EQ(Ins->ParamCount(), 12);
    // A leap-day stamp with 678 ms must come back exact, as the checks on columns 7 and 8 show.
    const TDateTime Day = EncodeDate(99, 5, 6);  // the first century keeps its century
    const TDateTime Stamp = EncodeDate(2024, 2, 29) + EncodeTime(13, 14, 15, 678);
    const Variant Values[] = {Variant(true),
                              Variant(qint16(-7)),
                              Variant(qint32(1000000000)),
                              Variant(qint64(9007199254740993LL)),
                              Variant(2.5),
                              Variant(Currency::FromScaled(12345000)),  // 1234.5
                              Variant::FromOleStr(QStringLiteral("123456789012345678901234567.1234567891")),
                              Variant::FromDate(Day),
                              Variant::FromDate(Stamp),
                              Variant::FromOleStr(QStringLiteral("it's ? \u00e9")),
                              Variant(QStringLiteral("short")),
                              Variant::ArrayOf({})};
    for (int I = 0; I < 11; ++I)
        Ins->Bind(I, Values[I]);
    Variant Bytes = Variant::CreateArray(0, 2, varByte);
    Bytes.PutElement(0, Variant(quint8(0)));
    Bytes.PutElement(1, Variant(quint8(255)));
    // Bytes 0, 255 and a single quote must pass through bytea without escaping damage.
    Bytes.PutElement(2, Variant(quint8('\'')));
    Ins->Bind(11, Bytes);
    Ins->Execute();
    EXPECT_EQ(Ins->RowsAffected(), 1);

    // Select positions differ from the table: B 0 … Bin 11, Gen 12, and the literal Q 13. There is
    // no ID.
    auto Sel = Conn->Prepare(QStringLiteral("SELECT B, S, I, L, F, C, W, D, TS, T, V, Bin, Gen, '?' AS Q FROM Kinds"));
    EXPECT_EQ(Sel->ParamCount(), 0);  // a "?" inside a literal is text
    Sel->Execute();
    ASSERT_TRUE(Sel->Fetch());
    struct Expect {
        quint16 Kind;
        TFieldType Type;
    } Kinds[] = {{varBoolean, ftBoolean}, {varInteger, ftSmallint}, {varInteger, ftInteger},
                 {varInt64, ftLargeint},  {varDouble, ftFloat},     {varCurrency, ftBCD},
                 {varString, ftString},   {varDate, ftDate},        {varDate, ftDateTime},
                 {varString, ftString},   {varString, ftString}};
    for (int I = 0; I < 11; ++I) {
        EXPECT_EQ(Sel->Value(I).VarType(), Kinds[I].Kind) << I;
        EXPECT_EQ(Sel->ColumnType(I), Kinds[I].Type) << I;
        EXPECT_EQ(VarCompareValue(Sel->Value(I), Values[I]), TVariantRelationship::vrEqual) << I;
    }
    EXPECT_EQ(Sel->Value(3).ToInt64(), 9007199254740993LL);
    EXPECT_EQ(Sel->Value(6).ToString(), QStringLiteral("123456789012345678901234567.1234567891"));
    EXPECT_EQ(Sel->Value(7).ToDate(), Day);
    EXPECT_EQ(Sel->Value(8).ToDate(), Stamp);
    const Variant Got = Sel->Value(11);
    ASSERT_TRUE(Got.IsArray());
    ASSERT_EQ(Got.ArrayHighBound(), 2);
    EXPECT_EQ(Got.GetElement(1).ToInteger(), 255);
    // Gen is 1000000000 * 2 = 2000000000, still below the 32-bit limit of 2147483647.
    EXPECT_EQ(Sel->Value(12).ToInteger(), 2000000000);
    EXPECT_EQ(Sel->Value(13).ToString(), QStringLiteral("?"));
    EXPECT_FALSE(Sel->Fetch());
    // Fetch past the end keeps answering false.
    EXPECT_FALSE(Sel->Fetch());
}

TEST_F(DbPostgreSQL, NullsAndRebinding) {
    auto Ins = Conn->Prepare(QStringLiteral("INSERT INTO Kinds(I, T) VALUES (?, ?)"));
    for (int K = 1; K <= 3; ++K) {
        Ins->Bind(0, Variant(qint32(K)));
        // Row 2 stores NULL in T; rows 1 and 3 store "1" and "3".
        Ins->Bind(1, K == 2 ? Variant::Null() : Variant::FromOleStr(QString::number(K)));
        Ins->Execute();
    }
    auto Sel = Conn->Prepare(QStringLiteral("SELECT T FROM Kinds WHERE I = ?"));
    Sel->Bind(0, Variant(qint32(2)));
    Sel->Execute();
    ASSERT_TRUE(Sel->Fetch());
    EXPECT_TRUE(Sel->Value(0).IsNull());
    // Reset before rebinding and running the same statement again.
    Sel->Reset();
    Sel->Bind(0, Variant(qint32(3)));
    Sel->Execute();
    ASSERT_TRUE(Sel->Fetch());
    EXPECT_EQ(Sel->Value(0).ToString(), QStringLiteral("3"));
}

TEST_F(DbPostgreSQL, RebindingOneParameterKeepsEachValueWhole) {
    // One parameter bound again and again with values of other lengths and
    // kinds: each execution sends exactly the value bound last.
    const struct {
        Variant I;
        const char* T;
    } Rows[] = {{Variant(qint64(1234567890123)), "long"}, {Variant::Null(), "null"},
                {Variant(qint32(7)), "short"}, {Variant(qint32(-42)), "negative"}};
    auto Ins = Conn->Prepare(QStringLiteral("INSERT INTO Kinds(L, T) VALUES (?, ?)"));
    for (const auto& R : Rows) {
        Ins->Bind(0, R.I);
        Ins->Bind(1, Variant::FromOleStr(QString::fromLatin1(R.T)));
        Ins->Execute();
    }
    // Each value as it is and as text, in turn in the same parameter.
    auto Sel = Conn->Prepare(QStringLiteral("SELECT T, L FROM Kinds WHERE L IS NOT DISTINCT FROM ?"));
    for (const auto& R : Rows) {
        // Each key is tried as its own kind and then as text, for example 1234567890123 and
        // "1234567890123". NULL has no text form, so it is tried twice as Null.
        for (const Variant& Key : {R.I, R.I.IsNull() ? R.I : Variant::FromOleStr(R.I.ToString())}) {
            Sel->Reset();
            Sel->Bind(0, Key);
            Sel->Execute();
            ASSERT_TRUE(Sel->Fetch()) << R.T;
            EXPECT_EQ(Sel->Value(0).ToString(), QString::fromLatin1(R.T));
            EXPECT_EQ(Sel->Value(1).IsNull(), R.I.IsNull()) << R.T;
            if (!R.I.IsNull()) {
                EXPECT_EQ(Sel->Value(1).ToInt64(), R.I.ToInt64()) << R.T;
            }
            EXPECT_FALSE(Sel->Fetch()) << R.T;
        }
    }
}

TEST_F(DbPostgreSQL, InsertLeavesTheWholeRowWithItsGeneratedKey) {
    // "KINDS" and "i" are unquoted and fold to lower case, so differently cased names still reach
    // the table.
    auto Ins = Conn->PrepareInsert(QStringLiteral("KINDS"), {QStringLiteral("i"), QStringLiteral("T")});
    Ins->Bind(0, Variant(qint32(21)));
    Ins->Bind(1, Variant::FromOleStr(QStringLiteral("x")));
    Ins->Execute();
    ASSERT_TRUE(Ins->Fetch());
    EXPECT_EQ(Ins->ColumnCount(), 14);
    // The returned row reports the server's folded name "id".
    EXPECT_EQ(Ins->ColumnName(0), QStringLiteral("id"));
    EXPECT_EQ(Ins->Value(0).VarType(), varInteger);
    EXPECT_EQ(Ins->Value(0).ToInteger(), 1);
    // 21 * 2 = 42.
    EXPECT_EQ(Ins->Value(13).ToInteger(), 42);  // the generated column, computed by the server
    EXPECT_FALSE(Ins->Fetch());
}

TEST_F(DbPostgreSQL, CatalogFoldsUnquotedNames) {
    const TDbTableInfo Info = Conn->TableInfo(QStringLiteral("Kinds"));
    // The name given as "Kinds" comes back folded to lower case.
    EXPECT_EQ(Info.Name, QStringLiteral("kinds"));
    ASSERT_EQ(Info.Columns.size(), 14);
    // Column 0 is the serial ID, reported as auto-increment and not null.
    EXPECT_EQ(Info.Columns[0].DataType, ftAutoInc);
    EXPECT_TRUE(Info.Columns[0].AutoInc);
    EXPECT_TRUE(Info.Columns[0].NotNull);
    // Column 11 is V, varchar(20).
    EXPECT_EQ(Info.Columns[11].Size, 20);
    // Column 13 is the generated Gen, which cannot be written. Column 2, S, can be.
    EXPECT_TRUE(Info.Columns[13].ReadOnly);
    EXPECT_FALSE(Info.Columns[2].ReadOnly);
    EXPECT_EQ(Info.PrimaryKey, QStringList{QStringLiteral("id")});
    // The index is found by an upper-case name, and its fields come back in index order, V then I.
    const TDbIndex* X = Info.FindIndex(QStringLiteral("KINDS_V"));
    ASSERT_NE(X, nullptr);
    EXPECT_TRUE(X->Unique);
    EXPECT_EQ(X->Fields, (QStringList{QStringLiteral("v"), QStringLiteral("i")}));
    EXPECT_THROW(Conn->TableInfo(QStringLiteral("NoSuchTable")), EDatabaseError);
}

TEST_F(DbPostgreSQL, TransactionsCommitAndRollBack) {
    auto Ins = Conn->Prepare(QStringLiteral("INSERT INTO Kinds(I) VALUES (1)"));
    Conn->StartTransaction();
    EXPECT_TRUE(Conn->InTransaction());
    // A second StartTransaction inside an open one raises; there is no nesting.
    EXPECT_THROW(Conn->StartTransaction(), EDatabaseError);
    Ins->Execute();
    Conn->Rollback();
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(Count(), 0);
    Conn->StartTransaction();
    Ins->Execute();
    Conn->Commit();
    EXPECT_EQ(Count(), 1);
}

TEST_F(DbPostgreSQL, OneStatementAndServerErrors) {
    // The row is written through the server helper, outside Conn.
    PgTestServer()->Execute(QStringLiteral("zorbels_driver"), {QStringLiteral("INSERT INTO Kinds(I) VALUES (5)")});
    try {
        Conn->Prepare(QStringLiteral("SELECT I FROM Kinds; DELETE FROM Kinds"));
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Only one SQL statement allowed"));
    }
    // Still 1, which shows the refused DELETE never ran.
    EXPECT_EQ(Count(), 1);
    try {
        // Unlike the ODBC test, the error comes at Prepare, and the message is the server's text
        // with the unquoted name folded to lower case.
        Conn->Prepare(QStringLiteral("SELECT NoSuchColumn FROM Kinds"));
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("column \"nosuchcolumn\" does not exist"));
    }
}

TEST_F(DbPostgreSQL, StatementOutlivingItsConnectionRaises) {
    auto S = Conn->Prepare(QStringLiteral("SELECT 1"));
    // Destroying the connection leaves S behind. Execute then raises EDatabaseError.
    Conn.reset();
    EXPECT_THROW(S->Execute(), EDatabaseError);
}

}  // namespace
