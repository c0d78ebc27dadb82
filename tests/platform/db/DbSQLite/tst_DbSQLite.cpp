// The SQLite backend: value kinds by declared column type, the catalog,
// and the shared read transaction's end before a write and in the event loop.
#include "DbTestSupport.h"

#include "DbDriver.h"
#include "Exceptions.h"

#include <QCoreApplication>
#include <QFile>
#include <sqlite3.h>

#include <iterator>
#include <map>
#include <vector>

namespace {

std::unique_ptr<IDbConnection> Open(const TDbTestTarget& T) {
    TDbConnectParams P;
    P.Backend = DbBackendFor(T.ConnectionString, &P.Target);
    return DbConnect(P);
}

TDbTestTarget Typed() {
    TDbTestTarget T = SQLiteTestTarget();
    T.ConnectionString = DbTestTempDir() + QStringLiteral("/types.db");
    DbTestExecute(T, {QStringLiteral("DROP TABLE IF EXISTS T"),
                      QStringLiteral("CREATE TABLE T(ID INTEGER PRIMARY KEY, Big BIGINT, Flag BOOLEAN, "
                                     "Amount DECIMAL(10,2), F REAL, D DATETIME, Name VARCHAR(20), Memo TEXT, "
                                     "Twice INTEGER GENERATED ALWAYS AS (ID * 2) VIRTUAL)"),
                      QStringLiteral("CREATE UNIQUE INDEX ByName ON T(Name, ID)")});
    return T;
}

// A new SQLite file Name in the given text encoding, made by Sql, as a
// target (a failure to make it is the test's failure).
TDbTestTarget EncodedFile(const QString& Name, const char* Encoding, const char* Sql) {
    const QString Path = DbTestTempDir() + QStringLiteral("/%1-%2.db").arg(Name, QLatin1String(Encoding));
    QFile::remove(Path);
    sqlite3* Db = nullptr;
    EXPECT_EQ(sqlite3_open(Path.toUtf8().constData(), &Db), SQLITE_OK);
    const QByteArray Setup = QByteArray("PRAGMA encoding = '") + Encoding + "'; " + Sql;
    EXPECT_EQ(sqlite3_exec(Db, Setup.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(Db);
    TDbTestTarget T = SQLiteTestTarget();
    T.ConnectionString = Path;
    return T;
}

}  // namespace

TEST(DbSQLite, ValueKindsFollowTheColumnTypeOnly) {
    const TDbTestTarget T = Typed();
    auto C = Open(T);
    auto Ins = C->PrepareInsert(QStringLiteral("t"), {QStringLiteral("Big"), QStringLiteral("Flag"),
                                                     QStringLiteral("Amount"), QStringLiteral("F"),
                                                     QStringLiteral("D"), QStringLiteral("Name"), QStringLiteral("Memo")});
    const TDateTime Day = 36525.75;  // 1999-12-31 18:00, the century kept
    const Variant Values[] = {Variant(qint64(9007199254740993LL)), Variant(true), Variant(Currency::FromDouble(1234.5)),
                              Variant(2.5), Variant::FromDate(Day), Variant(QStringLiteral("it's")),
                              Variant(QStringLiteral("long"))};
    for (int i = 0; i < 7; ++i) Ins->Bind(i, Values[i]);
    Ins->Execute();
    ASSERT_TRUE(Ins->Fetch());
    // Integers that fit 32 bits come back as 32-bit integers, wider ones as 64-bit.
    const quint16 Kinds[] = {varInteger, varInt64, varBoolean, varCurrency, varDouble, varDate, varString, varString, varInteger};
    std::vector<Variant> Inserted;
    for (int i = 0; i < 9; ++i) {
        Inserted.push_back(Ins->Value(i));
        EXPECT_EQ(Ins->Value(i).VarType(), Kinds[i]) << i;
    }
    EXPECT_EQ(Inserted[1].ToInt64(), 9007199254740993LL);
    EXPECT_EQ(Inserted[5].ToDate(), Day);
    EXPECT_EQ(Inserted[8].ToInt64(), 2);
    EXPECT_FALSE(Ins->Fetch());

    auto Sel = C->Prepare(QStringLiteral("SELECT * FROM T WHERE ID = ?"));
    Sel->Bind(0, Variant(1));
    Sel->Execute();
    ASSERT_TRUE(Sel->Fetch());
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(Sel->Value(i).VarType(), Kinds[i]) << i;
        EXPECT_TRUE(Variant::Compare(Sel->Value(i), Inserted[size_t(i)]) == TVariantRelationship::vrEqual) << i;
    }
    EXPECT_EQ(Sel->ColumnType(6), ftString);
    EXPECT_EQ(Sel->ColumnType(7), ftMemo);

    const TDbTableInfo I = C->TableInfo(QStringLiteral("t"));
    EXPECT_EQ(I.Name, QStringLiteral("T"));
    EXPECT_EQ(I.PrimaryKey, QStringList{QStringLiteral("ID")});
    EXPECT_EQ(I.Columns[0].DataType, ftAutoInc);
    EXPECT_TRUE(I.Columns[8].ReadOnly);
    EXPECT_EQ(I.Columns[6].Size, 20);
    ASSERT_NE(I.FindIndex(QStringLiteral("byname")), nullptr);
    EXPECT_EQ(I.FindIndex(QStringLiteral("byname"))->Fields, (QStringList{QStringLiteral("Name"), QStringLiteral("ID")}));
    EXPECT_THROW(C->TableInfo(QStringLiteral("Nope")), EDatabaseError);
    EXPECT_THROW(C->Prepare(QStringLiteral("SELEC 1")), EDatabaseError);
}

// An insert reads its row back whatever the table's rowid: a plain one, one
// hidden by a column of that name, none (WITHOUT ROWID); a failed insert
// reads nothing.
TEST(DbSQLite, InsertsReadTheirOwnRowBack) {
    TDbTestTarget T = SQLiteTestTarget();
    T.ConnectionString = DbTestTempDir() + QStringLiteral("/rowid.db");
    DbTestExecute(T, {QStringLiteral("DROP TABLE IF EXISTS A"), QStringLiteral("DROP TABLE IF EXISTS B"),
                      QStringLiteral("DROP TABLE IF EXISTS C"),
                      QStringLiteral("CREATE TABLE A(K TEXT PRIMARY KEY, V TEXT NOT NULL)"),
                      QStringLiteral("CREATE TABLE B(K TEXT PRIMARY KEY, rowid INTEGER, V TEXT)"),
                      QStringLiteral("CREATE TABLE C(K TEXT PRIMARY KEY, V TEXT) WITHOUT ROWID"),
                      QStringLiteral("INSERT INTO A VALUES ('a', 'first')"),
                      QStringLiteral("INSERT INTO B VALUES ('a', 7, 'first')"),
                      QStringLiteral("INSERT INTO C VALUES ('a', 'first')")});
    auto Conn = Open(T);
    for (const char* Table : {"A", "B", "C"}) {
        auto Ins = Conn->PrepareInsert(QString::fromLatin1(Table), {QStringLiteral("K"), QStringLiteral("V")});
        for (const char* Key : {"b", "c"}) {
            Ins->Reset();
            Ins->Bind(0, Variant(QString::fromLatin1(Key)));
            Ins->Bind(1, Variant(QStringLiteral("new")));
            Ins->Execute();
            EXPECT_EQ(Ins->RowsAffected(), 1) << Table;
            ASSERT_TRUE(Ins->Fetch()) << Table;
            EXPECT_EQ(Ins->Value(0).ToString(), QString::fromLatin1(Key)) << Table;
            EXPECT_FALSE(Ins->Fetch()) << Table;
        }
        Ins->Reset();
        Ins->Bind(0, Variant(QStringLiteral("a")));  // a duplicate key
        Ins->Bind(1, Variant(QStringLiteral("dup")));
        EXPECT_THROW(Ins->Execute(), EDatabaseError) << Table;
        EXPECT_FALSE(Ins->Fetch()) << Table;
    }
}

// A connection of its own to a test file straight through the C API, for
// statements whose text holds ";" (trigger bodies). Each statement first
// lets the driver's shared read end.
struct TRawConnection {
    sqlite3* Db = nullptr;
    explicit TRawConnection(const QString& File) {
        if (sqlite3_open(File.toUtf8().constData(), &Db) != SQLITE_OK) {
            sqlite3_close(Db);
            Db = nullptr;
            return;
        }
        sqlite3_busy_timeout(Db, 5000);
    }
    ~TRawConnection() { sqlite3_close(Db); }
    TRawConnection(const TRawConnection&) = delete;
    TRawConnection& operator=(const TRawConnection&) = delete;
    void Exec(const char* SQL) {
        QCoreApplication::processEvents();
        EXPECT_EQ(sqlite3_exec(Db, SQL, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(Db);
    }
};

// The row an insert gives (read back, or built from the bound values when
// nothing in the table can change them) is the stored row, value and kind,
// on every insert of the statement: defaults, triggers (also one created
// after the insert was prepared), affinity conversions (a text in a NUMERIC
// column becomes a number), an INTEGER PRIMARY KEY DESC that is no rowid
// alias, NOT NULL ON CONFLICT REPLACE, an insert that an ON CONFLICT IGNORE
// drops, a text that UTF-8 cannot hold as it stands.
TEST(DbSQLite, AnInsertsRowIsTheStoredRow) {
    TDbTestTarget T = SQLiteTestTarget();
    T.ConnectionString = DbTestTempDir() + QStringLiteral("/insertrow.db");
    DbTestExecute(T, {QStringLiteral("CREATE TABLE IF NOT EXISTS Dummy(X)")});  // makes the file
    TRawConnection Raw(T.ConnectionString);
    ASSERT_TRUE(Raw.Db);
    Raw.Exec("CREATE TABLE P(ID INTEGER PRIMARY KEY, N TEXT, X REAL, I INT, U);"
            "CREATE TABLE D(ID INTEGER PRIMARY KEY, N TEXT, S TEXT DEFAULT 'dflt');"
            "CREATE TABLE R(ID INTEGER PRIMARY KEY, N TEXT NOT NULL ON CONFLICT REPLACE DEFAULT 'x');"
            "CREATE TABLE Q(ID INTEGER PRIMARY KEY DESC, N TEXT);"
            "CREATE TABLE G(ID INTEGER PRIMARY KEY, N TEXT, L INTEGER GENERATED ALWAYS AS (length(N)));"
            "CREATE TABLE I(ID INTEGER PRIMARY KEY, N TEXT UNIQUE ON CONFLICT IGNORE);"
            "CREATE TABLE W(ID INTEGER PRIMARY KEY, N TEXT);"
            "CREATE TABLE J(ID INTEGER PRIMARY KEY, N JSON);"
            "CREATE TABLE E(ID INTEGER PRIMARY KEY, N TEXT);"
            "CREATE TRIGGER WUp AFTER INSERT ON W BEGIN UPDATE W SET N = upper(N) WHERE ID = NEW.ID; END;");
    const Variant A(QStringLiteral("a")), B(QStringLiteral("b"));
    const QStringList N{QStringLiteral("N")};
    struct TCase {
        const char* Table;
        QStringList Columns;
        QList<QList<Variant>> Rows;
        const char* AfterSecond = nullptr;  // run by the other connection after the second insert
    };
    const TCase Cases[] = {
        {"P", {QStringLiteral("N"), QStringLiteral("X"), QStringLiteral("I"), QStringLiteral("U")},
         {{A, Variant(0.5), Variant(qint64(7)), B},
          {B, Variant(2.0), Variant(3), A},
          {A, Variant(1.0), Variant(1), B},
          {Variant(5), Variant(QStringLiteral("1.5")), Variant(QStringLiteral("12")), Variant(3)},
          {Variant::Null(), Variant(), Variant(2.5), Variant(1.25)}},
         "CREATE TRIGGER PUp AFTER INSERT ON P BEGIN UPDATE P SET N = N || '!' WHERE ID = NEW.ID; END;"},
        {"D", N, {{A}, {B}, {A}}},
        {"R", N, {{A}, {B}, {Variant::Null()}, {A}}},
        {"Q", N, {{A}, {B}, {A}}},
        {"G", N, {{A}, {Variant(QStringLiteral("abc"))}}},
        {"I", N, {{A}, {B}, {A}}},
        {"W", N, {{A}, {B}}},
        {"J", N, {{A}, {Variant(QStringLiteral("1.50"))}, {Variant(QStringLiteral("07"))}}},  // NUMERIC affinity
        {"E", N, {{Variant(QString())}, {Variant(QStringLiteral(""))}, {Variant(QStringLiteral("x"))}}},
        // A lone surrogate has no UTF-8: SQLite stores a replacement.
        {"E", N,
         {{A},
          {Variant(QString(QChar(0xD800)) + QStringLiteral("z"))},
          {Variant(QStringLiteral("Gr\u00fc\u00dfe \U0001F600"))},
          {Variant(QStringLiteral("ab") + QChar(0xDC00))},
          // Past a first run of ASCII characters: a letter, a lone surrogate.
          {Variant(QStringLiteral("abcde\u00e9fghi"))},
          {Variant(QStringLiteral("abcdefg") + QChar(0xD800) + QStringLiteral("hi"))},
          // Runs of eight ASCII characters and more: whole, and with another
          // character in a later run or in the last, overlapping one.
          {Variant(QStringLiteral("abcdefgh"))},
          {Variant(QStringLiteral("abcdefghijklmnopqrstu"))},
          {Variant(QStringLiteral("abcdefghij\u00e9k"))},
          {Variant(QStringLiteral("abcdefghijklmnop\u00e9qrs"))},
          {Variant(QStringLiteral("abcdefghi") + QChar(0xDC00))},
          // Four to seven characters: all ASCII, and with another character
          // in the last four or the first four.
          {Variant(QStringLiteral("abcdefg"))},
          {Variant(QStringLiteral("abcd\u00e9f"))},
          {Variant(QStringLiteral("\u00e9bcde"))},
          {B}}},
    };
    const auto Text = [](const Variant& V) { return V.IsNull() ? std::string("Null") : V.ToString().toStdString(); };
    auto Conn = Open(T);
    for (const TCase& C : Cases) {
        const QString Table = QString::fromLatin1(C.Table);
        auto Ins = Conn->PrepareInsert(Table, C.Columns);
        auto Last = Conn->Prepare(QStringLiteral("SELECT max(rowid) FROM ") + Table);
        auto Sel = Conn->Prepare(QStringLiteral("SELECT * FROM ") + Table + QStringLiteral(" WHERE rowid = ?"));
        std::vector<Variant> Buffer;
        std::vector<int> Pos;
        for (int R = 0; R < C.Rows.size(); ++R) {
            Ins->Reset();
            // Every other row bound whole, from a buffer in another order.
            Buffer.assign(C.Rows[R].rbegin(), C.Rows[R].rend());
            Pos.clear();
            for (int P = 0; P < C.Rows[R].size(); ++P) Pos.push_back(int(C.Rows[R].size()) - 1 - P);
            if (R % 2 == 0)
                Ins->BindRow(0, Buffer.data(), Pos.data(), int(Pos.size()));
            else
                for (int P = 0; P < C.Rows[R].size(); ++P) Ins->Bind(P, C.Rows[R][P]);
            Ins->Execute();
            ASSERT_TRUE(Ins->Fetch()) << C.Table << R;
            Last->Execute();
            ASSERT_TRUE(Last->Fetch());
            Sel->Bind(0, Last->Value(0));
            Last->Reset();
            Sel->Execute();
            ASSERT_TRUE(Sel->Fetch()) << C.Table << R;
            ASSERT_EQ(Ins->ColumnCount(), Sel->ColumnCount());
            for (int I = 0; I < Sel->ColumnCount(); ++I) {
                const Variant Got = Ins->Value(I), Stored = Sel->Value(I);
                EXPECT_EQ(Got.VarType(), Stored.VarType()) << C.Table << R << I;
                EXPECT_TRUE(Got.IsNull() ? Stored.IsNull() : Got == Stored)
                    << C.Table << " row " << R << " column " << I << ": " << Text(Got) << " <> " << Text(Stored);
            }
            EXPECT_FALSE(Ins->Fetch());
            Sel->Reset();
            if (R == 1 && C.AfterSecond) Raw.Exec(C.AfterSecond);
        }
    }
    // Empty texts are stored as empty texts, not NULL.
    auto Empty = Conn->Prepare(QStringLiteral("SELECT count(*) FROM E WHERE N = ''"));
    Empty->Execute();
    ASSERT_TRUE(Empty->Fetch());
    EXPECT_EQ(Empty->Value(0).ToInt64(), 2);
    Empty->Reset();
}

// A row bound whole is read from the caller's values only until the next
// Reset or bind: a run after a Reset without new binds, and a run after one
// value bound anew, store and give what SQLite holds bound, whatever the
// caller's values became since.
TEST(DbSQLite, AnInsertsRowBoundWholeOutlivesTheCallersValues) {
    TDbTestTarget T = SQLiteTestTarget();
    T.ConnectionString = DbTestTempDir() + QStringLiteral("/bindrow.db");
    DbTestExecute(T, {QStringLiteral("DROP TABLE IF EXISTS B"),
                      QStringLiteral("CREATE TABLE B(ID INTEGER PRIMARY KEY, N TEXT, F REAL, I INTEGER)")});
    auto C = Open(T);
    auto Ins = C->PrepareInsert(QStringLiteral("B"), {QStringLiteral("N"), QStringLiteral("F"), QStringLiteral("I")});
    auto Sel = C->Prepare(QStringLiteral("SELECT * FROM B WHERE ID = ?"));
    const int Pos[] = {0, 1, 2};
    // How each run ends: 0 a new row bound whole, 1 the same run again
    // after a Reset, 2 one value bound anew over a row bound whole.
    const int Runs[] = {0, 0, 1, 0, 2, 1, 0};
    std::vector<Variant> Buffer;
    for (int R = 0; R < int(std::size(Runs)); ++R) {
        Ins->Reset();
        Buffer = {Variant(QStringLiteral("n") + QString::number(R)), Variant(R * 0.5), Variant(qint64(R))};
        std::vector<Variant> Expected = Buffer;  // N, F, I as the row must hold them
        Expected[2] = DbIntegerValue(R);
        if (Runs[R] == 1) {
            // The previous run's values, still bound.
            Expected = {Variant(QStringLiteral("n") + QString::number(R - 1)), Variant((R - 1) * 0.5),
                        DbIntegerValue(R - 1)};
            if (Runs[R - 1] == 2) Expected[1] = Variant(-1.0);
        } else {
            Ins->BindRow(0, Buffer.data(), Pos, 3);
            if (Runs[R] == 2) {
                Ins->Bind(1, Variant(-1.0));
                Expected[1] = Variant(-1.0);
            }
        }
        // The caller's values change once they are no longer lent.
        if (Runs[R] != 0) Buffer = {Variant(QStringLiteral("gone")), Variant(9.0), Variant(qint64(9))};
        Ins->Execute();
        ASSERT_TRUE(Ins->Fetch()) << R;
        Sel->Bind(0, Ins->Value(0));
        Sel->Execute();
        ASSERT_TRUE(Sel->Fetch()) << R;
        for (int I = 1; I < 4; ++I) {
            const Variant Got = Ins->Value(I), Stored = Sel->Value(I);
            EXPECT_EQ(Got.VarType(), Stored.VarType()) << R << I;
            EXPECT_TRUE(Got == Stored) << R << I;
            EXPECT_TRUE(Got == Expected[size_t(I - 1)] && Got.VarType() == Expected[size_t(I - 1)].VarType()) << R << I;
        }
        Sel->Reset();
        EXPECT_FALSE(Ins->Fetch());
    }
}

// An update tells how it stored a written value only where nothing else
// can change the row (no trigger, generated column or foreign key of the
// table to itself) and the column keeps the value's kind; what it tells is
// what a read of the row gives. A trigger created later by another
// connection ends the account.
TEST(DbSQLite, AnUpdateTellsHowItStoredAValueOnlyWhenItKnows) {
    TDbTestTarget T = SQLiteTestTarget();
    T.ConnectionString = DbTestTempDir() + QStringLiteral("/updaterow.db");
    DbTestExecute(T, {QStringLiteral("CREATE TABLE IF NOT EXISTS Dummy(X)")});  // makes the file
    TRawConnection Raw(T.ConnectionString);
    ASSERT_TRUE(Raw.Db);
    Raw.Exec("CREATE TABLE P(ID INTEGER PRIMARY KEY, N TEXT, X REAL, I INT, U);"
            "CREATE TABLE W(ID INTEGER PRIMARY KEY, N TEXT);"
            "CREATE TRIGGER WUp AFTER UPDATE ON W BEGIN UPDATE W SET N = upper(N) WHERE ID = NEW.ID; END;"
            "CREATE TABLE G(ID INTEGER PRIMARY KEY, N TEXT, L INTEGER GENERATED ALWAYS AS (length(N)));"
            "CREATE TABLE S(ID INTEGER PRIMARY KEY, N TEXT, Up INTEGER REFERENCES S(ID) ON UPDATE CASCADE);"
            "CREATE TABLE R(ID INTEGER PRIMARY KEY, N TEXT NOT NULL ON CONFLICT REPLACE DEFAULT 'x');"
            "CREATE TABLE J(ID INTEGER PRIMARY KEY, N JSON);"
            "INSERT INTO P VALUES (1, 'p', 1.5, 1, 'u'); INSERT INTO W VALUES (1, 'w');"
            "INSERT INTO G(ID, N) VALUES (1, 'g'); INSERT INTO S VALUES (1, 's', 1);"
            "INSERT INTO R VALUES (1, 'r'); INSERT INTO J VALUES (1, 'j');");
    const Variant A(QStringLiteral("a")), Null = Variant::Null();
    struct TCase {
        const char* Table;
        QStringList Columns;
        QList<Variant> Values;
        QList<bool> Known;  // per written value: StoredAs answers true
        const char* Before = nullptr;  // run by the other connection before this update
        bool AsBound = false;  // a row bind tells each value stored as bound
    };
    const QStringList NXIU{QStringLiteral("N"), QStringLiteral("X"), QStringLiteral("I"), QStringLiteral("U")};
    const QStringList N{QStringLiteral("N")};
    const TCase Cases[] = {
        {"P", NXIU, {A, Variant(2.0), Variant(qint64(7)), A}, {true, true, true, true}},
        {"P", {QStringLiteral("N"), QStringLiteral("X")}, {A, Variant(0.5)}, {true, true}, nullptr, true},
        {"P", NXIU, {Variant(5), Variant(QStringLiteral("1.5")), Variant(QStringLiteral("12")), Null},
         {false, false, false, true}},
        {"P", NXIU, {Null, Variant(0.25), Variant(3), Variant(1)}, {true, true, true, false}},
        {"W", N, {A}, {false}},
        {"G", N, {A}, {false}},
        {"S", N, {A}, {false}},
        {"R", N, {A}, {true}},
        {"R", N, {Null}, {false}},
        {"J", N, {Variant(QStringLiteral("1.50"))}, {false}},
        {"P", NXIU, {A, Variant(2.0), Variant(qint64(7)), A}, {false, false, false, false},
         "CREATE TRIGGER PUp AFTER UPDATE ON P BEGIN UPDATE P SET N = N || '!' WHERE ID = NEW.ID; END;"},
    };
    auto Conn = Open(T);
    std::map<QString, std::unique_ptr<IDbStatement>> Updates;  // one statement per table, reused
    for (const TCase& C : Cases) {
        const QString Table = QString::fromLatin1(C.Table);
        if (C.Before) Raw.Exec(C.Before);
        auto& Up = Updates[Table + C.Columns.join(u',')];
        if (!Up) Up = Conn->PrepareUpdate(Table, C.Columns, {QStringLiteral("ID")}, {false});
        Conn->StartTransaction();
        Up->Reset();
        // The values bound one by one, and bound whole (whose answer, where
        // true, is StoredAs's giving each value itself).
        bool AsBound = false;
        if (&C - Cases == 1 || (&C - Cases) % 2 == 0) {
            std::vector<int> Pos;
            for (int P = 0; P < C.Values.size(); ++P) Pos.push_back(P);
            AsBound = Up->BindRow(0, C.Values.constData(), Pos.data(), int(Pos.size()));
        } else {
            for (int P = 0; P < C.Values.size(); ++P) Up->Bind(P, C.Values[P]);
        }
        Up->Bind(int(C.Values.size()), Variant(1));
        EXPECT_TRUE(AsBound || !C.AsBound) << C.Table;
        QList<bool> KnownBefore;  // StoredAs asked before the run
        for (int P = 0; P < C.Values.size(); ++P) {
            Variant Stored;
            KnownBefore << Up->StoredAs(P, C.Values[P], Stored);
            if (AsBound) {
                EXPECT_TRUE(KnownBefore.back() && Stored.VarType() == C.Values[P].VarType() && Stored == C.Values[P])
                    << C.Table << " column " << P;
            }
        }
        Up->Execute();
        ASSERT_EQ(Up->RowsAffected(), 1) << C.Table;
        // Where StoredAs answered true before the run, StoredAsStands tells
        // after it what StoredAs tells then (false once the trigger made
        // by the other connection re-prepared the update).
        for (int P = 0; P < C.Values.size(); ++P) {
            if (!KnownBefore[P]) continue;
            Variant Stored;
            EXPECT_EQ(Up->StoredAsStands(P, C.Values[P]), Up->StoredAs(P, C.Values[P], Stored))
                << C.Table << " column " << P;
            EXPECT_EQ(Up->StoredAsStands(P, C.Values[P]), C.Known[P]) << C.Table << " column " << P;
        }
        Up->Reset();
        auto Sel = Conn->Prepare(QStringLiteral("SELECT ") + C.Columns.join(u',') + QStringLiteral(" FROM ") + Table +
                                 QStringLiteral(" WHERE ID = 1"));
        Sel->Execute();
        ASSERT_TRUE(Sel->Fetch());
        for (int P = 0; P < C.Values.size(); ++P) {
            Variant Stored;
            EXPECT_EQ(Up->StoredAs(P, C.Values[P], Stored), C.Known[P]) << C.Table << " column " << P;
            if (!C.Known[P]) continue;
            const Variant Read = Sel->Value(P);
            EXPECT_EQ(Stored.VarType(), Read.VarType()) << C.Table << " column " << P;
            EXPECT_TRUE(Read.IsNull() ? Stored.IsNull() : Stored == Read) << C.Table << " column " << P;
        }
        Sel->Reset();
        Conn->Commit();
    }
    Updates.clear();
}

TEST(DbSQLite, TheSharedReadEndsBeforeAWriteAndInTheEventLoop) {
    TDbTestTarget T = SQLiteTestTarget();
    DbTestExecute(T, T.OrdersSQL);
    auto C = Open(T);
    auto Other = Open(T);
    // A read left half-way keeps its statement open across the write.
    auto Read = C->Prepare(QStringLiteral("SELECT OrderID FROM Orders ORDER BY OrderID"));
    Read->Execute();
    ASSERT_TRUE(Read->Fetch());
    auto Write = C->Prepare(QStringLiteral("UPDATE Orders SET Note = 'w' WHERE OrderID = 1"));
    Write->Execute();
    EXPECT_EQ(Write->RowsAffected(), 1);
    ASSERT_TRUE(Read->Fetch());
    EXPECT_EQ(Read->Value(0).ToInt64(), 2);
    Read->Reset();
    // The write is committed: another connection sees it.
    auto See = Other->Prepare(QStringLiteral("SELECT Note FROM Orders WHERE OrderID = 1"));
    See->Execute();
    ASSERT_TRUE(See->Fetch());
    EXPECT_EQ(See->Value(0).ToString(), QStringLiteral("w"));
    See->Reset();
    // A read holds the shared transaction until the event loop runs; then
    // another connection can write.
    Read->Execute();
    Read->Reset();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    auto OtherWrite = Other->Prepare(QStringLiteral("DELETE FROM Orders WHERE OrderID = 10"));
    OtherWrite->Execute();
    EXPECT_EQ(OtherWrite->RowsAffected(), 1);
    // Explicit transactions: rollback drops the change.
    See.reset();
    OtherWrite.reset();
    C->StartTransaction();
    EXPECT_THROW(C->StartTransaction(), EDatabaseError);
    C->Prepare(QStringLiteral("DELETE FROM Orders"))->Execute();
    C->Rollback();
    EXPECT_FALSE(C->InTransaction());
    EXPECT_EQ(DbTestOrdersRows(T).size(), 9);
}

TEST(DbSQLite, ATransactionMayStartWhileAQueryIsHalfRead) {
    TDbTestTarget T = SQLiteTestTarget();
    DbTestExecute(T, T.OrdersSQL);
    auto Q = NewDataSet<TZQuery>(T, QStringLiteral("SELECT OrderID FROM Orders ORDER BY OrderID"));
    auto Tb = NewDataSet<TZTable>(T, QStringLiteral("Orders"));
    Q->Open();
    Q->Next();
    Tb->Open();
    IDbConnection& C = Tb->Connection().Db();
    C.StartTransaction();
    Tb->Append();
    Tb->FieldByName(QStringLiteral("CustomerID"))->SetValue(Variant(1));
    Tb->Post();
    C.Commit();
    int Seen = 2;
    for (Q->Next(); !Q->Eof(); Q->Next()) ++Seen;
    EXPECT_GE(Seen, 10);
    Q->Close();
    Tb->Close();
    EXPECT_EQ(DbTestOrdersRows(T).size(), 11);
    TZConnection::ReleaseAll();
}

// FetchRows makes the values that Fetch and Value give, row after row, from
// a fresh statement or one already on a row, read or changing (whose rows
// were kept at its run); integer columns holding other kinds included. It
// answers whether a value made owns something.
TEST(DbSQLite, FetchRowsMakesWhatFetchAndValueGive) {
    TDbTestTarget T = SQLiteTestTarget();
    DbTestExecute(T, T.OrdersSQL);
    DbTestExecute(T, {QStringLiteral("UPDATE Orders SET CustomerID = 'text' WHERE OrderID = 4"),
                      QStringLiteral("UPDATE Orders SET CustomerID = 5000000000 WHERE OrderID = 5"),
                      QStringLiteral("UPDATE Orders SET CustomerID = 2.5 WHERE OrderID = 6"),
                      QStringLiteral("UPDATE Orders SET Note = 'n' || OrderID WHERE OrderID > 8")});
    auto C = Open(T);
    const auto Shown = [](const Variant& V) {
        return V.IsNull() ? QStringLiteral("null") : V.ToString() + u':' + QString::number(V.VarType());
    };
    struct TCase {
        QString SQL;
        int Columns;
        int Max;
        int StepsFirst;  // rows read with Fetch before
    };
    const QString Ids = QStringLiteral("SELECT OrderID, CustomerID FROM Orders WHERE OrderID < 4 ORDER BY OrderID");
    const QString All = QStringLiteral("SELECT OrderID, CustomerID, Note FROM Orders ORDER BY OrderID");
    const QString Changing = QStringLiteral("UPDATE Orders SET Shipped = 1 WHERE OrderID > 7 RETURNING OrderID, Note");
    const TCase Cases[] = {{Ids, 2, 10, 0}, {All, 3, 4, 0}, {All, 2, 1, 1}, {All, 3, 20, 3}, {Changing, 2, 2, 1}};
    for (const TCase& K : Cases) {
        const auto Label = [&] {
            return QStringLiteral("%1 max %2 after %3").arg(K.SQL).arg(K.Max).arg(K.StepsFirst).toStdString();
        };
        // Row by row: the expected values.
        auto S = C->Prepare(K.SQL);
        S->Execute();
        for (int I = 0; I < K.StepsFirst; ++I) ASSERT_TRUE(S->Fetch());
        QStringList Expected;
        bool ExpectOwning = false;
        for (int R = 0; R < K.Max && S->Fetch(); ++R)
            for (int F = 0; F < K.Columns; ++F) {
                Expected << Shown(S->Value(F));
                ExpectOwning = ExpectOwning || !S->Value(F).OwnsNothing();
            }
        const bool MoreAfter = S->Fetch();
        S.reset();
        DbTestExecute(T, {QStringLiteral("UPDATE Orders SET Shipped = NULL")});

        S = C->Prepare(K.SQL);
        S->Execute();
        for (int I = 0; I < K.StepsFirst; ++I) ASSERT_TRUE(S->Fetch());
        // Raw storage: FetchRows makes the values in it.
        auto* Out = static_cast<Variant*>(::operator new(sizeof(Variant) * size_t(K.Max * K.Columns)));
        int Rows = -1;
        const bool Owning = S->FetchRows(Out, K.Columns, K.Max, Rows);
        QStringList Got;
        for (int I = 0; I < Rows * K.Columns; ++I) {
            Got << Shown(Out[I]);
            Out[I].~Variant();
        }
        ::operator delete(Out);
        EXPECT_EQ(Got, Expected) << Label();
        EXPECT_EQ(Owning, ExpectOwning) << Label();
        EXPECT_EQ(S->Fetch(), MoreAfter) << Label();
        S.reset();
        DbTestExecute(T, {QStringLiteral("UPDATE Orders SET Shipped = NULL")});
    }
}

// Texts read the same whatever the file's encoding and however the value
// is stored in the column.
TEST(DbSQLite, TextsReadTheSameInEveryFileEncoding) {
    for (const char* Encoding : {"UTF-8", "UTF-16le", "UTF-16be"}) {
        const TDbTestTarget T = EncodedFile(QStringLiteral("enc"), Encoding,
                                            "CREATE TABLE T(ID INTEGER PRIMARY KEY, Name TEXT, Num INTEGER, Any);"
                                            "INSERT INTO T VALUES (1, 'Zoë ✓ 😀', 'n/a', ''), (2, '', 7, 2.5), "
                                            "(3, NULL, NULL, 'x');");
        ASSERT_FALSE(HasFailure());
        auto C = Open(T);
        auto S = C->Prepare(QStringLiteral("SELECT Name, Num, Any FROM T ORDER BY ID"));
        S->Execute();
        const QStringList Expected[] = {{QStringLiteral("Zoë ✓ 😀"), QStringLiteral("n/a"), QStringLiteral("")},
                                        {QStringLiteral(""), QStringLiteral("7"), QStringLiteral("2.5")},
                                        {QStringLiteral("(null)"), QStringLiteral("(null)"), QStringLiteral("x")}};
        for (const QStringList& Row : Expected) {
            ASSERT_TRUE(S->Fetch()) << Encoding;
            for (int i = 0; i < 3; ++i) {
                const Variant V = S->Value(i);
                EXPECT_EQ(V.IsNull() ? QStringLiteral("(null)") : V.ToString(), Row[i])
                    << Encoding << " column " << i;
            }
        }
        EXPECT_FALSE(S->Fetch());
    }
}

// A row appended whole (AppendValues, the datasets' read) holds what Value
// answers column by column, value and kind, for every declared type and
// every storage class in it; a statement with no row, a changing
// statement's buffered rows and a count beyond the columns read as Value
// does (the last raising).
// True when a held value is the value a statement answers: the same kind
// and value (a blob's bytes compared one by one).
static bool SameHeldValue(const Variant& A, const Variant& B) {
    if (A.VarType() != B.VarType()) return false;
    if (A.IsNull() || A.IsEmpty()) return true;
    if (!A.IsArray()) return Variant::Compare(A, B) == TVariantRelationship::vrEqual;
    if (A.ArrayLowBound() != B.ArrayLowBound() || A.ArrayHighBound() != B.ArrayHighBound()) return false;
    for (int I = A.ArrayLowBound(); I <= A.ArrayHighBound(); ++I)
        if (A.GetElement(I).ToInteger() != B.GetElement(I).ToInteger()) return false;
    return true;
}

TEST(DbSQLite, ARowAppendedWholeIsItsValues) {
    TDbTestTarget T = SQLiteTestTarget();
    T.ConnectionString = DbTestTempDir() + QStringLiteral("/append.db");
    const QString Values[] = {
        QStringLiteral("1, 7, 'x', 2.5, 'true', 1.25, '2024-02-29 10:30:00', 'text', X'0102', 3, NULL"),
        QStringLiteral("2, 5000000000, 'n/a', 4, 'false', 'abc', 45000, X'41', 'blob?', 'six', 'free'"),
        QStringLiteral("3, 2.75, 7, '9', 1, NULL, 2460000.5, 12, NULL, X'00FF', 1.5"),
        QStringLiteral("4, NULL, NULL, NULL, NULL, 7, 'no date', NULL, 'z', NULL, X'01'"),
    };
    QStringList Setup = {QStringLiteral("DROP TABLE IF EXISTS T"),
                         QStringLiteral("CREATE TABLE T(ID INTEGER PRIMARY KEY, Big BIGINT, Name VARCHAR(10), F REAL, "
                                        "Flag BOOLEAN, Amount DECIMAL(10,2), D DATETIME, Memo TEXT, B BLOB, Other INTEGER, Any)")};
    for (const QString& V : Values) Setup << QStringLiteral("INSERT INTO T VALUES (") + V + u')';
    DbTestExecute(T, Setup);
    auto C = Open(T);
    // Each row read twice, by Value and whole, on runs of its own (reading
    // a value as text may change its storage class for later reads).
    auto S = C->Prepare(QStringLiteral("SELECT * FROM T ORDER BY ID"));
    const int N = S->ColumnCount();
    std::vector<Variant> ByValue;
    S->Execute();
    for (int i = 0; i < N; ++i) ByValue.push_back(S->Value(i));  // before the first row: Nulls
    while (S->Fetch())
        for (int i = 0; i < N; ++i) ByValue.push_back(S->Value(i));
    ASSERT_EQ(ByValue.size(), size_t(5 * N));
    TRowValues Rows;
    S->Reset();
    S->Execute();
    S->AppendValues(N, Rows);
    while (S->Fetch()) S->AppendValues(N, Rows);
    ASSERT_EQ(Rows.size(), ByValue.size());
    for (size_t i = 0; i < ByValue.size(); ++i)
        EXPECT_TRUE(SameHeldValue(Rows[i], ByValue[i])) << "row " << i / size_t(N) << " column " << i % size_t(N);
    S->Reset();
    S->Execute();
    ASSERT_TRUE(S->Fetch());
    EXPECT_THROW(S->AppendValues(N + 1, Rows), EListError);
    EXPECT_EQ(Rows.size(), ByValue.size() + size_t(N));

    auto Ins = C->PrepareInsert(QStringLiteral("T"), {QStringLiteral("Name"), QStringLiteral("F")});
    Ins->Bind(0, Variant(QStringLiteral("new")));
    Ins->Bind(1, Variant(0.5));
    Ins->Execute();
    ASSERT_TRUE(Ins->Fetch());
    TRowValues Inserted;
    Ins->AppendValues(N, Inserted);
    for (int i = 0; i < N; ++i) EXPECT_TRUE(SameHeldValue(Inserted[size_t(i)], Ins->Value(i))) << "inserted column " << i;
}

// A statement whose rows come from different parts of it (a compound
// SELECT, each part giving its rows from places of its own) appends each
// row whole as Value answers it, and so does one of a single column.
TEST(DbSQLite, ARowAppendedWholeFromAnyPartOfItsStatement) {
    TDbTestTarget T = SQLiteTestTarget();
    T.ConnectionString = DbTestTempDir() + QStringLiteral("/appendparts.db");
    DbTestExecute(T, {QStringLiteral("DROP TABLE IF EXISTS T"),
                      QStringLiteral("CREATE TABLE T(ID INTEGER PRIMARY KEY, Name TEXT, F REAL, Other TEXT)"),
                      QStringLiteral("INSERT INTO T VALUES (1, 'one', 1.5, 'a'), (2, 'two', NULL, 'b'), "
                                     "(3, 'three', 3.25, 'c')")});
    auto C = Open(T);
    const QString Texts[] = {
        QStringLiteral("SELECT ID, Name, F FROM T WHERE ID < 3 UNION ALL SELECT ID * 10, Other, ID / 2.0 FROM T "
                       "UNION ALL SELECT 7, 'seven', 7.5"),
        QStringLiteral("SELECT Name FROM T ORDER BY ID"),
    };
    for (const QString& Text : Texts) {
        auto S = C->Prepare(Text);
        const int N = S->ColumnCount();
        std::vector<Variant> ByValue;
        TRowValues Rows;
        S->Execute();
        while (S->Fetch()) {
            for (int i = 0; i < N; ++i) ByValue.push_back(S->Value(i));
            S->AppendValues(N, Rows);
        }
        ASSERT_EQ(Rows.size(), ByValue.size()) << Text.toStdString();
        ASSERT_GE(Rows.size(), size_t(3 * N));
        for (size_t i = 0; i < ByValue.size(); ++i)
            EXPECT_TRUE(SameHeldValue(Rows[i], ByValue[i])) << Text.toStdString() << " value " << i;
    }
}

// A SELECT's row appended whole holds what Value answers, value and kind,
// wherever it falls in the held values: inside a chunk (made at once), or
// across the end of one (made value by value), for the kinds read in place
// (integer, text, float) and the others (blob, NULL, a text in a number
// column, a number in a text column).
TEST(DbSQLite, ARowAcrossTheHeldChunksIsItsValues) {
    TDbTestTarget T = SQLiteTestTarget();
    T.ConnectionString = DbTestTempDir() + QStringLiteral("/appendchunks.db");
    DbTestExecute(T, {QStringLiteral("DROP TABLE IF EXISTS T"),
                      QStringLiteral("CREATE TABLE T(ID INTEGER PRIMARY KEY, Name VARCHAR(10), F REAL, B BLOB, Big BIGINT)"),
                      QStringLiteral("INSERT INTO T VALUES (1, 'one', 1.5, X'0102', 5000000000)"),
                      QStringLiteral("INSERT INTO T VALUES (2, 22, 'two', NULL, 'big')")});
    auto C = Open(T);
    auto S = C->Prepare(QStringLiteral("SELECT * FROM T ORDER BY ID"));
    const int N = S->ColumnCount();
    ASSERT_EQ(N, 5);
    for (const size_t Room : {size_t(N), size_t(N - 1), size_t(1), TRowValues::Z_ROWVALUES_CHUNK}) {
        TRowValues Rows;
        while (Rows.size() % TRowValues::Z_ROWVALUES_CHUNK != TRowValues::Z_ROWVALUES_CHUNK - Room)
            Rows.push_back(Variant(qint32(0)));
        S->Reset();
        S->Execute();
        for (int Row = 0; S->Fetch(); ++Row) {
            const size_t Before = Rows.size();
            S->AppendValues(N, Rows);
            ASSERT_EQ(Rows.size(), Before + size_t(N));
            for (int i = 0; i < N; ++i)
                EXPECT_TRUE(SameHeldValue(Rows[Before + size_t(i)], S->Value(i))) << "room " << Room << " row " << Row << " column " << i;
        }
    }
}

// An insert's row appended whole holds what Value answers, value and kind:
// the row the insert predicts (from the second insert of a statement on),
// the row it reads back (a column with a default makes the row unknown),
// no row before the first Fetch or after the last, and a row that does not
// fit the held values' last chunk (made value by value).
TEST(DbSQLite, AnInsertsRowAppendedWholeIsItsValues) {
    TDbTestTarget T = SQLiteTestTarget();
    T.ConnectionString = DbTestTempDir() + QStringLiteral("/appendinsert.db");
    DbTestExecute(T, {QStringLiteral("DROP TABLE IF EXISTS P"), QStringLiteral("DROP TABLE IF EXISTS D"),
                      QStringLiteral("CREATE TABLE P(ID INTEGER PRIMARY KEY, Name TEXT, F REAL, Big BIGINT)"),
                      QStringLiteral("CREATE TABLE D(ID INTEGER PRIMARY KEY, Name TEXT, F REAL, Big BIGINT DEFAULT 7)")});
    auto C = Open(T);
    const auto Same = [](const Variant& A, const Variant& B) {
        return A.VarType() == B.VarType() && (A.IsNull() || A.IsEmpty() || A == B);
    };
    // Held values that leave Room for N values in the last chunk.
    const auto Held = [](TRowValues& Rows, size_t Room) {
        while (Rows.size() % TRowValues::Z_ROWVALUES_CHUNK != TRowValues::Z_ROWVALUES_CHUNK - Room)
            Rows.push_back(Variant(QStringLiteral("filler")));
    };
    for (const char* Table : {"P", "D"}) {
        auto Ins = C->PrepareInsert(QString::fromLatin1(Table), {QStringLiteral("Name"), QStringLiteral("F")});
        const int N = Ins->ColumnCount();
        ASSERT_EQ(N, 4);
        for (int Row = 0; Row < 4; ++Row) {
            Ins->Reset();
            Ins->Bind(0, Variant(QStringLiteral("name ") + QString::number(Row)));
            Ins->Bind(1, Variant(Row * 0.5));
            Ins->Execute();
            for (const bool OnRow : {false, true}) {
                if (OnRow) {
                    ASSERT_TRUE(Ins->Fetch()) << Table << Row;
                }
                for (const size_t Room : {size_t(N), size_t(N - 1)}) {
                    TRowValues Rows;
                    Held(Rows, Room);
                    const size_t Before = Rows.size();
                    Ins->AppendValues(N, Rows);
                    ASSERT_EQ(Rows.size(), Before + size_t(N));
                    for (int i = 0; i < N; ++i) {
                        const Variant V = Ins->Value(i);
                        EXPECT_TRUE(Same(Rows[Before + size_t(i)], V)) << Table << " row " << Row << " column " << i;
                        EXPECT_EQ(V.IsNull(), !OnRow || (i == 3 && Table[0] == 'P')) << Table << Row << i;
                    }
                }
            }
            EXPECT_FALSE(Ins->Fetch());
            TRowValues After;
            Ins->AppendValues(N, After);
            for (int i = 0; i < N; ++i) EXPECT_TRUE(After[size_t(i)].IsNull()) << Table << Row << i;
            EXPECT_THROW(Ins->AppendValues(N + 1, After), EListError);
        }
    }
}

// A row read whole gives a column's repeated short texts as one shared
// string, and every text still reads as Value gives it: short and long,
// empty and Null, with an embedded NUL, invalid UTF-8 and multi-byte
// characters; over more distinct texts than are kept, and over a column
// whose texts do not repeat (whose reader stops looking them up for a
// while) and then do.
TEST(DbSQLite, RepeatedTextsOfAColumnShareOneString) {
    TDbTestTarget T = SQLiteTestTarget();
    T.ConnectionString = DbTestTempDir() + QStringLiteral("/shared.db");
    DbTestExecute(T, {QStringLiteral("DROP TABLE IF EXISTS T"),
                      QStringLiteral("CREATE TABLE T(ID INTEGER PRIMARY KEY, City VARCHAR(20), Odd TEXT, Name VARCHAR(20))"),
                      QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 6000) "
                                     "INSERT INTO T SELECT I, 'City ' || (I % 150), CASE I % 7 WHEN 0 THEN '' "
                                     "WHEN 1 THEN NULL WHEN 2 THEN CAST(X'61006200' AS TEXT) "
                                     "WHEN 3 THEN CAST(X'C328FF41' AS TEXT) WHEN 4 THEN printf('%040d', I % 2) "
                                     "WHEN 5 THEN 'ä€𝄞' ELSE 'x' END, "
                                     "CASE WHEN I < 4400 THEN 'Name ' || I ELSE 'Again ' || (I % 3) END FROM N")});
    auto C = Open(T);
    auto S = C->Prepare(QStringLiteral("SELECT ID, City, Odd, Name FROM T ORDER BY ID"));
    const int N = S->ColumnCount();
    std::vector<Variant> ByValue;
    S->Execute();
    while (S->Fetch())
        for (int i = 0; i < N; ++i) ByValue.push_back(S->Value(i));
    ASSERT_EQ(ByValue.size(), size_t(6000 * N));
    TRowValues Rows;
    S->Reset();
    S->Execute();
    while (S->Fetch()) S->AppendValues(N, Rows);
    ASSERT_EQ(Rows.size(), ByValue.size());
    for (size_t i = 0; i < ByValue.size(); ++i) {
        const Variant& A = Rows[i];
        const Variant& B = ByValue[i];
        ASSERT_EQ(A.VarType(), B.VarType()) << "row " << i / size_t(N) << " column " << i % size_t(N);
        if (B.StringData())
            ASSERT_EQ(*A.StringData(), *B.StringData()) << "row " << i / size_t(N) << " column " << i % size_t(N);
        else
            ASSERT_TRUE(A.IsNull() || Variant::Compare(A, B) == TVariantRelationship::vrEqual) << "row " << i / size_t(N);
    }
    EXPECT_EQ(Rows[size_t(2 * N + 2)].StringData()->size(), 4);  // "a\0b\0"
    const auto Data = [&](int Id, int Column) { return Rows[size_t((Id - 1) * N + Column)].StringData()->constData(); };
    EXPECT_EQ(Data(1, 1), Data(151, 1));    // City 1
    EXPECT_EQ(Data(10, 1), Data(5860, 1));  // City 10
    EXPECT_EQ(Data(2, 2), Data(9, 2));      // the text with a NUL
    EXPECT_EQ(Data(6, 2), Data(13, 2));     // multi-byte characters
    EXPECT_NE(Data(1, 3), Data(2, 3));      // distinct names
}

// A text reads back as it was stored, by Value and appended whole, at
// every length around the reader's blocks of four, eight and sixteen
// bytes, all ASCII (up to its last character, U+007F) or with a
// character beyond ASCII first, in the middle or last; bytes that are no
// UTF-8 read as QString::fromUtf8 makes them.
TEST(DbSQLite, TextsOfEveryLengthReadBackAsStored) {
    TDbTestTarget T = SQLiteTestTarget();
    T.ConnectionString = DbTestTempDir() + QStringLiteral("/lengths.db");
    DbTestExecute(T, {QStringLiteral("DROP TABLE IF EXISTS T"), QStringLiteral("CREATE TABLE T(ID INTEGER PRIMARY KEY, Memo TEXT)")});
    QStringList Texts;
    for (int N = 0; N <= 40; ++N) {
        QString Ascii(N, Qt::Uninitialized);
        for (int I = 0; I < N; ++I) Ascii[I] = QChar(char16_t(0x20 + (I * 7 + 12) % 96));  // 0x7F among them
        Texts << Ascii;
        for (const int At : {0, N / 2, N - 1}) {
            if (At < 0 || At >= N) continue;
            QString Other = Ascii;
            Other[At] = QChar(At % 2 ? u'\u00e9' : u'\u0080');
            Texts << Other;
        }
    }
    auto C = Open(T);
    auto Ins = C->Prepare(QStringLiteral("INSERT INTO T(Memo) VALUES (?)"));
    for (const QString& Text : Texts) {
        Ins->Bind(0, Variant(Text));
        Ins->Execute();
        Ins->Reset();
    }
    const QByteArray Invalid[] = {QByteArray("\xff", 1), QByteArray("ab\xc3", 3), QByteArray("abcdefg\x80xyz", 11)};
    for (const QByteArray& Bytes : Invalid) {
        DbTestExecute(T, {QStringLiteral("INSERT INTO T(Memo) VALUES (CAST(X'%1' AS TEXT))").arg(QLatin1String(Bytes.toHex()))});
        Texts << QString::fromUtf8(Bytes);
    }
    auto S = C->Prepare(QStringLiteral("SELECT Memo FROM T ORDER BY ID"));
    TRowValues Rows;
    S->Execute();
    for (const QString& Text : Texts) {
        ASSERT_TRUE(S->Fetch());
        EXPECT_EQ(S->Value(0).ToString(), Text) << Text.size();
        S->AppendValues(1, Rows);
        EXPECT_EQ(Rows[Rows.size() - 1].ToString(), Text) << Text.size();
    }
    EXPECT_FALSE(S->Fetch());
}

// A literal text bound again at the parameter where it is still bound is
// not bound anew: each run still stores what was bound, also after another
// kind of value or cleared bindings took its place, after a text of its own
// data with the same characters, and for a text over a buffer whose
// characters changed in place (the same address and length).
TEST(DbSQLite, ATextBoundAgainStoresWhatWasBound) {
    TDbTestTarget T = SQLiteTestTarget();
    T.ConnectionString = DbTestTempDir() + QStringLiteral("/rebind.db");
    DbTestExecute(T, {QStringLiteral("DROP TABLE IF EXISTS R"), QStringLiteral("CREATE TABLE R(N INTEGER, V)")});
    auto Conn = Open(T);
    auto Ins = Conn->Prepare(QStringLiteral("INSERT INTO R(N, V) VALUES (?, ?)"));
    char16_t Raw[] = u"abc";
    const QString OverRaw = QString::fromRawData(reinterpret_cast<const QChar*>(Raw), 3);
    const QString Leiden = QStringLiteral("Leiden");
    struct TStep {
        Variant Value;
        bool Clear;        // the bindings cleared first
        char16_t RawFirst;  // written into Raw first (0: none)
        const char* Stored;  // as SQL's quote() gives it: kind and value
    };
    const std::vector<TStep> Steps = {
        {Variant(Leiden), false, 0, "'Leiden'"},
        {Variant(Leiden), false, 0, "'Leiden'"},
        {Variant(qint32(5)), false, 0, "5"},
        {Variant(Leiden), false, 0, "'Leiden'"},
        {Variant(2.5), false, 0, "2.5"},
        {Variant(Leiden), false, 0, "'Leiden'"},
        {Variant(Leiden), true, 0, "'Leiden'"},
        {Variant(QString::fromLatin1("Leiden")), false, 0, "'Leiden'"},
        {Variant(QStringLiteral("Delft")), false, 0, "'Delft'"},
        {Variant(OverRaw), false, 0, "'abc'"},
        {Variant(OverRaw), false, u'x', "'xbc'"},
        {Variant(QString()), false, 0, "''"},
        {Variant(Leiden), false, 0, "'Leiden'"},
    };
    for (size_t i = 0; i < Steps.size(); ++i) {
        const TStep& S = Steps[i];
        if (S.RawFirst) Raw[0] = S.RawFirst;
        Ins->Reset();
        if (S.Clear) Ins->ClearBindings();
        Ins->Bind(0, Variant(qint32(i)));
        Ins->Bind(1, S.Value);
        Ins->Execute();
    }
    auto Sel = Conn->Prepare(QStringLiteral("SELECT quote(V) FROM R ORDER BY N"));
    Sel->Execute();
    for (size_t i = 0; i < Steps.size(); ++i) {
        ASSERT_TRUE(Sel->Fetch()) << i;
        EXPECT_EQ(Sel->Value(0).ToString(), QString::fromLatin1(Steps[i].Stored)) << i;
    }
    EXPECT_FALSE(Sel->Fetch());
}

// The texts of rows bound whole (an insert's VALUES, an update's SET) are
// stored as bound whatever came before at their parameter: texts of the
// same length one after another (in place), of another length, not ASCII,
// a literal, a value of another kind or a text bound on its own between
// them, the bindings cleared; in a UTF-8 file and in a UTF-16 one.
TEST(DbSQLite, TextsOfRowsBoundWholeStoreWhatEachRowBound) {
    enum TBind { Row, Single, ClearThenRow };
    struct TStep {
        TBind How;
        Variant Value;       // N's value (F's is the step's number)
        const char* Stored;  // N as SQL's quote() gives it: kind and value
    };
    const auto Text = [](const char16_t* S) { return Variant(QString::fromUtf16(S)); };  // data of its own
    const std::vector<TStep> Steps = {
        {Row, Text(u"abcd"), "'abcd'"},
        {Row, Text(u"efgh"), "'efgh'"},
        {Row, Text(u"ijkl"), "'ijkl'"},
        {Row, Text(u"mnopq"), "'mnopq'"},
        {Row, Text(u"rstuv"), "'rstuv'"},
        {Row, Text(u"rst\u00e9v"), "'rst\u00e9v'"},
        {Row, Text(u"wxyzA"), "'wxyzA'"},
        {Row, Text(u"BCDEF"), "'BCDEF'"},
        {Single, Variant(qint32(5)), "'5'"},  // (a TEXT column keeps numbers as texts)
        {Row, Text(u"GHIJK"), "'GHIJK'"},
        {Row, Text(u"LMNOP"), "'LMNOP'"},
        {ClearThenRow, Text(u"QRSTU"), "'QRSTU'"},
        {Single, Text(u"VWXYZ"), "'VWXYZ'"},
        {Row, Text(u"abcde"), "'abcde'"},
        {Single, Variant(QStringLiteral("Leide")), "'Leide'"},
        {Row, Text(u"fghij"), "'fghij'"},
        {Row, Text(u"klmno"), "'klmno'"},
        {Single, Variant(2.5), "'2.5'"},
        {Row, Text(u"pqrst"), "'pqrst'"},
        {Row, Text(u"uvwxyz0123456789"), "'uvwxyz0123456789'"},
        {Row, Text(u"0123456789uvwxyz"), "'0123456789uvwxyz'"},
    };
    for (const char* Encoding : {"UTF-8", "UTF-16le"}) {
        const TDbTestTarget T = EncodedFile(QStringLiteral("inplace"), Encoding,
                                            "CREATE TABLE P(ID INTEGER PRIMARY KEY, N TEXT, F REAL);"
                                            "CREATE TABLE U(ID INTEGER PRIMARY KEY, N TEXT, F REAL);"
                                            "INSERT INTO U VALUES (1, NULL, NULL);");
        ASSERT_FALSE(HasFailure());
        auto C = Open(T);
        const QStringList Columns{QStringLiteral("N"), QStringLiteral("F")};
        auto Ins = C->PrepareInsert(QStringLiteral("P"), Columns);
        auto Upd = C->PrepareUpdate(QStringLiteral("U"), Columns, {QStringLiteral("ID")}, {false});
        auto SelP = C->Prepare(QStringLiteral("SELECT quote(N) FROM P WHERE ID = ?"));
        auto SelU = C->Prepare(QStringLiteral("SELECT quote(N) FROM U WHERE ID = 1"));
        const int Pos[] = {0, 1};
        for (size_t i = 0; i < Steps.size(); ++i) {
            const TStep& S = Steps[i];
            const std::vector<Variant> Buffer = {S.Value, Variant(double(i))};
            for (IDbStatement* St : {Ins.get(), Upd.get()}) {
                St->Reset();
                if (S.How == ClearThenRow) St->ClearBindings();
                if (S.How == Single)
                    St->Bind(0, S.Value);
                else
                    St->BindRow(0, Buffer.data(), Pos, 2);
                if (St == Upd.get()) St->Bind(2, Variant(1));
                St->Execute();
                EXPECT_EQ(St->RowsAffected(), 1) << Encoding << " step " << i;
                St->Reset();
            }
            SelP->Bind(0, Variant(qint64(i + 1)));
            for (IDbStatement* Sel : {SelP.get(), SelU.get()}) {
                Sel->Execute();
                ASSERT_TRUE(Sel->Fetch()) << Encoding << " step " << i;
                EXPECT_EQ(Sel->Value(0).ToString(), QString::fromUtf8(S.Stored)) << Encoding << " step " << i;
                Sel->Reset();
            }
        }
    }
}
