// Tests of the schema-reading layer: a Jet file (the nwind sample), SQLite
// files made here, an SQLite file through the SQLite ODBC driver, the
// engine factory and the password-free connect string.
#include "Dao.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "OdbcFixture.h"
#include "TestSupport.h"

// Prints QString values quoted and readable when gtest reports a failed comparison.
void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace {

using namespace Dao;

// Each test gets a fresh temporary directory; Path names a file inside it.
class DaoTest : public ::testing::Test {
protected:
    QTemporaryDir Tmp;
    QString Path(const char* Name) const { return Tmp.filePath(QString::fromUtf8(Name)); }
    // A file is opened with the options 0 and false and an empty connect string; errors come back
    // as EDaoError exceptions.
    DatabasePtr OpenFile(const QString& File) { return DBEngine().OpenDatabase(File, 0, false, QString()); }
    // Works on a copy in the temporary directory, never on the fixture itself. EXPECT rather than
    // ASSERT is used because gtest allows ASSERT only in functions returning void.
    DatabasePtr OpenNwind() {
        const QString Copy = Path("nwind.mdb");
        if (!QFile::exists(Copy)) {
            EXPECT_TRUE(QFile::copy(ztest::FixturesDir() + QStringLiteral("/nwind.mdb"), Copy));
        }
        return OpenFile(Copy);
    }
};

// The sample has 19 tables: 10 flagged dbSystemObject and 9 user tables. A file opened by path has
// an empty Connect string.
TEST_F(DaoTest, JetTablesAndSystemTables) {
    ZTEST_NEED_FIXTURE("nwind.mdb");
    const DatabasePtr Db = OpenNwind();
    EXPECT_TRUE(Db->Connect.isEmpty());
    EXPECT_EQ(Db->Name, Path("nwind.mdb"));
    ASSERT_EQ(Db->TableDefs.Count(), 19);
    int System = 0;
    QStringList User;
    for (const TableDef& T : Db->TableDefs) {
        if (T.Attributes & dbSystemObject)
            ++System;
        else
            User.append(T.Name);
    }
    EXPECT_EQ(System, 10);
    User.sort();
    EXPECT_EQ(User.join(QLatin1Char(',')), QStringLiteral("Categories,Customers,Employees,Order Details,Orders,"
                                                          "Products,Shippers,Suppliers,Umsätze"));
    // Lookup by name ignores case; an unknown name raises.
    EXPECT_EQ(Db->TableDefs.Item(QStringLiteral("orders")).Name, QStringLiteral("Orders"));
    // Raised gives the thrown class and message. An index equal to Count (19) must raise as well.
    EXPECT_EQ(ztest::Raised([&] { Db->TableDefs.Item(QStringLiteral("NoSuchTable")); }),
              QStringLiteral("EDaoError: Item not found in this collection."));
    EXPECT_FALSE(ztest::Raised([&] { Db->TableDefs.Item(19); }).isEmpty());
}

// The composite primary key lists its fields in key order.
TEST_F(DaoTest, JetFieldsIndexesAndDefaults) {
    ZTEST_NEED_FIXTURE("nwind.mdb");
    const DatabasePtr Db = OpenNwind();
    const TableDef& Details = Db->TableDefs.Item(QStringLiteral("Order Details"));
    const Index& Pk = Details.Indexes.Item(QStringLiteral("PrimaryKey"));
    EXPECT_TRUE(Pk.Primary);
    EXPECT_TRUE(Pk.Unique);
    ASSERT_EQ(Pk.Fields.Count(), 2);
    EXPECT_EQ(Pk.Fields.Item(0).Name, QStringLiteral("OrderID"));
    EXPECT_EQ(Pk.Fields.Item(1).Name, QStringLiteral("ProductID"));
    // Relationship indexes are not listed.
    for (const Index& X : Details.Indexes)
        EXPECT_GT(X.Fields.Count(), 0) << X.Name.toStdString();

    const TableDef& Orders = Db->TableDefs.Item(QStringLiteral("Orders"));
    // OrderID is an autonumber field. CustomerID is text of size 5 and not autonumber, and a plain
    // date field has no attributes.
    EXPECT_EQ(Orders.Fields.Item(QStringLiteral("OrderID")).Attributes & dbAutoIncrField, dbAutoIncrField);
    const Field& Customer = Orders.Fields.Item(QStringLiteral("CustomerID"));
    EXPECT_EQ(Customer.Type, dbText);
    EXPECT_EQ(Customer.Size, 5);
    EXPECT_EQ(Customer.Attributes & dbAutoIncrField, 0);
    EXPECT_EQ(Orders.Fields.Item(QStringLiteral("OrderDate")).Attributes, 0);
    EXPECT_EQ(Orders.Fields.Item(0).Name, QStringLiteral("OrderID"));  // column order

    const TableDef& Products = Db->TableDefs.Item(QStringLiteral("Products"));
    const Field& Discontinued = Products.Fields.Item(QStringLiteral("Discontinued"));
    EXPECT_EQ(Discontinued.Type, dbBoolean);
    // The default comes back as the stored expression text "=No" in an OLE string, not as an
    // evaluated boolean. A field without a default gives an empty string.
    EXPECT_EQ(Discontinued.DefaultValue.VarType(), varOleStr);
    EXPECT_EQ(Discontinued.DefaultValue.ToString(), QStringLiteral("=No"));
    EXPECT_EQ(Products.Fields.Item(QStringLiteral("ProductName")).DefaultValue.ToString(), QString());
    EXPECT_EQ(Db->TableDefs.Item(QStringLiteral("Order Details")).Fields.Item(QStringLiteral("Quantity"))
                  .DefaultValue.ToString(),
              QStringLiteral("1"));
    EXPECT_EQ(Db->TableDefs.Item(QStringLiteral("Categories")).Fields.Item(QStringLiteral("Description")).Type,
              dbMemo);
}

// Each relation has Table on the referenced side and ForeignTable on the referencing side. Its
// fields pair Name in Table with ForeignName in ForeignTable, here ShipperID with ShipVia.
TEST_F(DaoTest, JetRelations) {
    ZTEST_NEED_FIXTURE("nwind.mdb");
    const DatabasePtr Db = OpenNwind();
    ASSERT_EQ(Db->Relations.Count(), 7);
    bool Found = false;
    for (const Relation& R : Db->Relations) {
        ASSERT_GE(R.Fields.Count(), 1);
        if (R.Table == QLatin1String("Shippers") && R.ForeignTable == QLatin1String("Orders")) {
            Found = true;
            ASSERT_EQ(R.Fields.Count(), 1);
            EXPECT_EQ(R.Fields.Item(0).Name, QStringLiteral("ShipperID"));
            EXPECT_EQ(R.Fields.Item(0).ForeignName, QStringLiteral("ShipVia"));
        }
    }
    EXPECT_TRUE(Found);
}

// A text file, a zero-length file, a missing file and an empty path must all fail with EDaoError.
TEST_F(DaoTest, FilesThatAreNoDatabase) {
    QFile Text(Path("notes.mdb"));
    ASSERT_TRUE(Text.open(QIODevice::WriteOnly));
    Text.write("this is not a database, just a few words of text.\n");
    Text.close();
    QFile Empty(Path("empty.mdb"));
    ASSERT_TRUE(Empty.open(QIODevice::WriteOnly));
    Empty.close();
    for (const QString& F : {Path("notes.mdb"), Path("empty.mdb"), Path("missing.mdb"), QString()})
        EXPECT_TRUE(ztest::Raised([&] { OpenFile(F); }).startsWith(QLatin1String("EDaoError: ")))
            << F.toStdString();
}

// Trace of the type mapping: VARCHAR(40) becomes dbText of size 40, and 'it''s' becomes "it's" in
// double quotes. CURRENT_TIMESTAMP becomes Now() and CURRENT_DATE becomes Date(). NUMERIC(10,2)
// becomes dbDecimal of size 16. BLOB and the untyped Misc both become dbLongBinary of size 0.
TEST_F(DaoTest, SqliteSchema) {
    const QString File = Path("shop.db");
    ASSERT_EQ(ztest::MakeSqliteFile(File, QStringLiteral(
        "CREATE TABLE Customers (CustomerID INTEGER PRIMARY KEY, Name VARCHAR(40) DEFAULT 'it''s', "
        "  Since DATETIME DEFAULT CURRENT_TIMESTAMP, Born DATE DEFAULT CURRENT_DATE, Active BOOLEAN DEFAULT 1,"
        "  Photo BLOB, Notes MEMO, Rate REAL, Total NUMERIC(10,2), Big BIGINT, Tag GUID, Starts TIME, Misc);"
        "CREATE TABLE Lines (OrderID INT NOT NULL, LineNo INT NOT NULL, Code TEXT, Other CLOB,"
        "  CustomerID INTEGER REFERENCES Customers, PRIMARY KEY (LineNo, OrderID));"
        "CREATE UNIQUE INDEX LinesCode ON Lines (Code, Other);"
        "CREATE INDEX LinesCust ON Lines (CustomerID);"
        "CREATE TABLE Seq (ID INTEGER PRIMARY KEY AUTOINCREMENT, Word TEXT UNIQUE);"
        "INSERT INTO Seq (Word) VALUES ('x');")), QString());
    const DatabasePtr Db = OpenFile(File);
    EXPECT_EQ(Db->Name, File);
    QStringList Names;
    for (const TableDef& T : Db->TableDefs)
        Names.append(T.Name + ((T.Attributes & dbSystemObject) ? QStringLiteral("*") : QString()));
    // SQLite creates sqlite_sequence for the AUTOINCREMENT table, and it is the one name flagged
    // as a system table.
    EXPECT_EQ(Names.join(QLatin1Char(',')), QStringLiteral("Customers,Lines,Seq,sqlite_sequence*"));

    const TableDef& C = Db->TableDefs.Item(QStringLiteral("Customers"));
    struct Case { const char* Name; qint16 Type; qint32 Size; const char* Default; };
    const Case Cases[] = {
        {"CustomerID", dbLong, 4, ""}, {"Name", dbText, 40, "\"it's\""}, {"Since", dbDate, 8, "Now()"},
        {"Born", dbDate, 8, "Date()"}, {"Active", dbBoolean, 1, "1"}, {"Photo", dbLongBinary, 0, ""},
        {"Notes", dbMemo, 0, ""}, {"Rate", dbDouble, 8, ""}, {"Total", dbDecimal, 16, ""},
        {"Big", dbBigInt, 8, ""}, {"Tag", dbGUID, 16, ""}, {"Starts", dbTime, 8, ""}, {"Misc", dbLongBinary, 0, ""}};
    for (const Case& K : Cases) {
        const Field& F = C.Fields.Item(QString::fromUtf8(K.Name));
        EXPECT_EQ(F.Type, K.Type) << K.Name;
        EXPECT_EQ(F.Size, K.Size) << K.Name;
        EXPECT_EQ(F.DefaultValue.ToString(), QString::fromUtf8(K.Default)) << K.Name;
    }
    // A single INTEGER PRIMARY KEY counts as autonumber even without AUTOINCREMENT.
    EXPECT_EQ(C.Fields.Item(QStringLiteral("CustomerID")).Attributes, dbAutoIncrField);
    EXPECT_EQ(C.Fields.Item(QStringLiteral("Name")).Attributes, 0);

    const TableDef& L = Db->TableDefs.Item(QStringLiteral("Lines"));
    const Index& Pk = L.Indexes.Item(QStringLiteral("PrimaryKey"));
    EXPECT_TRUE(Pk.Primary && Pk.Unique);
    ASSERT_EQ(Pk.Fields.Count(), 2);
    // The primary key follows the order in PRIMARY KEY (LineNo first), not the column order.
    EXPECT_EQ(Pk.Fields.Item(0).Name, QStringLiteral("LineNo"));  // key order
    EXPECT_EQ(L.Fields.Item(QStringLiteral("OrderID")).Attributes, 0);  // a key of two is not numbered
    const Index& Code = L.Indexes.Item(QStringLiteral("LinesCode"));
    EXPECT_TRUE(Code.Unique);
    EXPECT_FALSE(Code.Primary);
    EXPECT_EQ(Code.Fields.Count(), 2);
    EXPECT_FALSE(L.Indexes.Item(QStringLiteral("LinesCust")).Unique);
    // PrimaryKey, LinesCode and LinesCust. The REFERENCES clause adds no index.
    EXPECT_EQ(L.Indexes.Count(), 3);
    const TableDef& S = Db->TableDefs.Item(QStringLiteral("Seq"));
    EXPECT_EQ(S.Fields.Item(QStringLiteral("ID")).Attributes, dbAutoIncrField);
    // The UNIQUE on Word must appear as a unique, non-primary, one-field index; its name is not
    // checked.
    bool WordUnique = false;
    for (const Index& X : S.Indexes)
        WordUnique |= X.Unique && !X.Primary && X.Fields.Count() == 1 && X.Fields.Item(0).Name == QLatin1String("Word");
    EXPECT_TRUE(WordUnique);

    // A reference without a column names the referenced table's key.
    ASSERT_EQ(Db->Relations.Count(), 1);
    const Relation& R = Db->Relations.Item(0);
    EXPECT_EQ(R.Table, QStringLiteral("Customers"));
    EXPECT_EQ(R.ForeignTable, QStringLiteral("Lines"));
    ASSERT_EQ(R.Fields.Count(), 1);
    EXPECT_EQ(R.Fields.Item(0).Name, QStringLiteral("CustomerID"));
    EXPECT_EQ(R.Fields.Item(0).ForeignName, QStringLiteral("CustomerID"));
}

// Table and column names containing quotes and SQL text must be read back exactly. The count of 2
// shows that table t is still there.
TEST_F(DaoTest, SqliteNamesAreNeverSqlText) {
    const QString File = Path("odd.db");
    ASSERT_EQ(ztest::MakeSqliteFile(File, QStringLiteral(
        "CREATE TABLE \"a'); DROP TABLE t; --\" (\"x\"\"y\" TEXT PRIMARY KEY);"
        "CREATE TABLE t (id INTEGER);")), QString());
    const DatabasePtr Db = OpenFile(File);
    ASSERT_EQ(Db->TableDefs.Count(), 2);
    const TableDef& Odd = Db->TableDefs.Item(QStringLiteral("a'); DROP TABLE t; --"));
    EXPECT_EQ(Odd.Fields.Item(0).Name, QStringLiteral("x\"y"));
    EXPECT_EQ(Odd.Indexes.Count(), 1);
    // A TEXT key gets its one index but no autonumber flag.
    EXPECT_EQ(Odd.Fields.Item(0).Attributes, 0);  // a TEXT key is not numbered
}

// PWD and Password keys are dropped, whatever their case, together with their values. This
// includes a braced value holding semicolons and an empty value. PWDX is kept because only whole
// keys match. A trailing semicolon survives when the input had one, e.g.
// "DSN=zt;pwd=secret;UID=u;" gives "DSN=zt;UID=u;".
TEST(DaoConnect, StripPassword) {
    struct Case { const char* In; const char* Out; };
    const Case Cases[] = {
        {"DSN=zt;UID=u;PWD=secret", "DSN=zt;UID=u"},
        {"DSN=zt;pwd=secret;UID=u;", "DSN=zt;UID=u;"},
        {"Password=x;DSN=a", "DSN=a"},
        {"DSN=a;PWD={se;cret}", "DSN=a"},
        {"DSN=a;PWDX=1", "DSN=a;PWDX=1"},
        {"DRIVER={a;b};PWD=", "DRIVER={a;b}"},
        {"", ""}};
    for (const Case& K : Cases)
        EXPECT_EQ(StripPassword(QString::fromUtf8(K.In)), QString::fromUtf8(K.Out)) << K.In;
}

// Versions 36 and 35 yield an engine and 120 yields none. A factory that throws makes CreateEngine
// return nullptr instead of passing the exception on. An empty factory restores the default, so
// later tests see the normal engine.
TEST(DaoEngine, Factory) {
    EXPECT_NE(CreateEngine(QStringLiteral("DAO.DBEngine.36")), nullptr);
    EXPECT_NE(CreateEngine(QStringLiteral("DAO.DBEngine.35")), nullptr);
    EXPECT_EQ(CreateEngine(QStringLiteral("DAO.DBEngine.120")), nullptr);
    SetDBEngineFactory([](const QString&) -> DBEnginePtr { throw EDaoError(QStringLiteral("broken")); });
    EXPECT_EQ(CreateEngine(QStringLiteral("DAO.DBEngine.36")), nullptr);
    SetDBEngineFactory({});
    EXPECT_NE(CreateEngine(QStringLiteral("DAO.DBEngine.36")), nullptr);
}

TEST_F(DaoTest, OdbcSource) {
    const QString File = Path("odbc.db");
    ASSERT_EQ(ztest::MakeSqliteFile(File, QStringLiteral(
        "CREATE TABLE Items (ItemID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(30), Price NUMERIC(10,2));"
        "CREATE TABLE Pairs (A INTEGER, B INTEGER, Note TEXT);"
        "CREATE UNIQUE INDEX PairsAB ON Pairs (A, B);"
        "INSERT INTO Items (Name) VALUES ('x');")), QString());
    // Registers the DSN zt for the file under the temporary directory and returns false when the
    // driver cannot be used. The test fails in that case only when servers are required, and is
    // skipped otherwise.
    if (!ztest::SetUpSqliteOdbc(Tmp.path(), {{QStringLiteral("zt"), File}})) {
        if (ztest::ServersRequired())
            FAIL() << "the SQLite ODBC driver is missing";
        GTEST_SKIP() << "the SQLite ODBC driver is missing";
    }
    EXPECT_FALSE(DataSources().empty());
    bool Listed = false;
    for (const DataSource& S : DataSources())
        Listed |= S.Name == QLatin1String("zt");
    EXPECT_TRUE(Listed);

    // The connect string carries a password so the next checks can show that Connect keeps the DSN
    // but drops the secret.
    const DatabasePtr Db = DBEngine().OpenDatabase(QString(), 0, false, QStringLiteral("ODBC;DSN=zt;UID=u;PWD=secret"));
    EXPECT_TRUE(Db->Connect.startsWith(QLatin1String("ODBC;")));
    EXPECT_TRUE(Db->Connect.contains(QLatin1String("DSN=zt")));
    EXPECT_FALSE(Db->Connect.contains(QLatin1String("secret"), Qt::CaseInsensitive)) << Db->Connect.toStdString();
    // No relations are reported through ODBC, even for a source that holds them.
    EXPECT_EQ(Db->Relations.Count(), 0);
    const TableDef& Items = Db->TableDefs.Item(QStringLiteral("Items"));
    EXPECT_EQ(Items.Attributes, 0u);
    EXPECT_EQ(Items.Fields.Item(QStringLiteral("ItemID")).Attributes & dbAutoIncrField, dbAutoIncrField);
    EXPECT_EQ(Items.Fields.Item(QStringLiteral("Name")).Attributes, 0);
    EXPECT_EQ(Items.Fields.Item(QStringLiteral("Name")).Type, dbText);
    // (the SQLite driver reports NUMERIC columns as SQL_DOUBLE)
    EXPECT_EQ(Items.Fields.Item(QStringLiteral("Price")).Type, dbDouble);
    const TableDef& Pairs = Db->TableDefs.Item(QStringLiteral("Pairs"));
    const Index& AB = Pairs.Indexes.Item(QStringLiteral("PairsAB"));
    EXPECT_TRUE(AB.Unique);
    ASSERT_EQ(AB.Fields.Count(), 2);
    EXPECT_EQ(AB.Fields.Item(0).Name, QStringLiteral("A"));
    EXPECT_TRUE(Db->TableDefs.Item(QStringLiteral("sqlite_sequence")).Attributes & dbSystemObject);

    // An unknown DSN must surface as EDaoError, not as a raw driver error.
    EXPECT_TRUE(ztest::Raised([&] {
        DBEngine().OpenDatabase(QString(), 0, false, QStringLiteral("ODBC;DSN=nosuchsource"));
    }).startsWith(QLatin1String("EDaoError: ")));
}

}  // namespace
