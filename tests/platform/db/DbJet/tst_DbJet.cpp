// Tests of the read-only Jet backend on a copy of the sample database
// nwind.mdb: the datasets over it, value kinds, the conditions and orders
// the reader evaluates, what it refuses, and a file left byte-identical.
#include "DbDriver.h"
#include "DbTestSupport.h"
#include "Exceptions.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

class DbJet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ztest::MissingFixture("nwind.mdb").isEmpty())
            return;  // each test skips (or fails) in SetUp
        Path() = DbTestTempDir() + QStringLiteral("/nwind.mdb");
        QFile::remove(Path());
        ASSERT_TRUE(QFile::copy(ztest::FixturesDir() + QStringLiteral("/nwind.mdb"), Path()))
            << "nwind.mdb not found in " << ztest::FixturesDir().toStdString();
        QFile::setPermissions(Path(), QFile::ReadOwner | QFile::WriteOwner);  // writable: nothing may write
        Hash() = FileHash();
    }
    static void TearDownTestSuite() {
        TZConnection::ReleaseAll();
        EXPECT_EQ(FileHash(), Hash()) << "the file changed";
    }
    void SetUp() override {
        ZTEST_NEED_FIXTURE("nwind.mdb");
        TDbConnectParams P;
        P.Backend = DbBackendFor(Path(), &P.Target);
        ASSERT_EQ(P.Backend, TDbBackend::Jet);
        Conn = DbConnect(P);
    }

    static QString& Path() {
        static QString P;
        return P;
    }
    static QByteArray& Hash() {
        static QByteArray H;
        return H;
    }
    static QByteArray FileHash() {
        QFile F(Path());
        if (!F.open(QIODevice::ReadOnly))
            return QByteArray();
        QCryptographicHash H(QCryptographicHash::Sha256);
        H.addData(&F);
        return H.result();
    }

    // Column 0 of every row of SQL, as text.
    QStringList Column(const QString& SQL, const QVector<Variant>& Params = {}) {
        auto S = Conn->Prepare(SQL);
        for (int i = 0; i < Params.size(); ++i)
            S->Bind(i, Params[i]);
        S->Execute();
        QStringList R;
        while (S->Fetch())
            R << (S->Value(0).IsNull() ? QStringLiteral("<null>") : S->Value(0).ToString());
        return R;
    }
    QString Refusal(const QString& SQL) {
        try {
            Conn->Prepare(SQL)->Execute();
        } catch (const EDatabaseError& E) {
            return E.Message();
        }
        return QString();
    }

    TDbTestTarget Target() const {
        TDbTestTarget T;
        T.ConnectionString = Path();
        return T;
    }

    std::unique_ptr<IDbConnection> Conn;
};

TEST_F(DbJet, DatasetsReadTheSampleDatabaseAndRefuseChanges) {
    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Customers"));
    T->Open();
    ASSERT_TRUE(T->Locate(QStringLiteral("CustomerID"), Variant(QStringLiteral("ALFKI")), {}));
    EXPECT_EQ(T->FieldByName(QStringLiteral("CompanyName"))->AsString(), QStringLiteral("Alfreds Futterkiste"));
    try {
        T->Edit();
        ADD_FAILURE() << "Edit of a Jet table";
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Cannot modify a read-only dataset"));
    }
    EXPECT_EQ(T->State(), dsBrowse);
    auto Scan = NewDataSet<TZTable>(Target(), QStringLiteral("Customers"));
    Scan->Open();
    EXPECT_EQ(Scan->RecordCount(), 91);
    Scan->Last();
    EXPECT_EQ(Scan->FieldByName(QStringLiteral("CustomerID"))->AsString(), QStringLiteral("WOLZA"));

    auto Q = NewDataSet<TZQuery>(
        Target(), QStringLiteral("SELECT ALL CustomerID FROM CUSTOMERS WHERE (CITY = 'London') ORDER BY CUSTOMERID ASC"));
    Q->Open();
    QStringList Ids;
    for (Q->First(); !Q->Eof(); Q->Next())
        Ids << Q->FieldByName(QStringLiteral("customerid"))->AsString();
    EXPECT_EQ(Ids, QStringList({QStringLiteral("AROUT"), QStringLiteral("BSBEV"), QStringLiteral("CONSH"),
                                QStringLiteral("EASTC"), QStringLiteral("NORTS"), QStringLiteral("SEVES")}));
    EXPECT_THROW(Q->Edit(), EDatabaseError);

    // A dataset's filter and index wrap the statement; the reader takes that too.
    auto F = NewDataSet<TZQuery>(Target(), QStringLiteral("SELECT CustomerID, City FROM Customers"));
    F->SetFilter(QStringLiteral("City = 'Berlin' OR City = 'london'"));
    F->SetFiltered(true);
    F->SetIndexName(QStringLiteral("City"));
    F->Open();
    EXPECT_EQ(F->RecordCount(), 7);
    EXPECT_EQ(F->FieldByName(QStringLiteral("City"))->AsString(), QStringLiteral("Berlin"));
}

TEST_F(DbJet, ValuesKeepTheirColumnKinds) {
    auto S = Conn->Prepare(
        QStringLiteral("SELECT OrderID, CustomerID, OrderDate, Freight, ShipRegion FROM Orders WHERE OrderID = ?"));
    ASSERT_EQ(S->ParamCount(), 1);
    S->Bind(0, Variant(10248));
    S->Execute();
    ASSERT_TRUE(S->Fetch());
    EXPECT_EQ(S->Value(0).VarType(), varInteger);
    EXPECT_EQ(S->Value(1).VarType(), varString);
    EXPECT_EQ(S->Value(2).VarType(), varDate);
    EXPECT_EQ(S->Value(3).VarType(), varCurrency);
    EXPECT_EQ(S->Value(3).ToCurrency(), Currency::FromScaled(323800));  // 32.38 exactly
    EXPECT_EQ(S->ColumnType(2), ftDateTime);
    EXPECT_EQ(S->ColumnType(3), ftCurrency);
    int Y, M, D;
    DecodeDate(S->Value(2).ToDate(), Y, M, D);
    EXPECT_EQ(Y, 1994);  // the century is kept
    EXPECT_FALSE(S->Fetch());

    auto P = Conn->Prepare(QStringLiteral("SELECT Discontinued, UnitsInStock, ProductName FROM Products WHERE ProductID = 5"));
    P->Execute();
    ASSERT_TRUE(P->Fetch());
    EXPECT_EQ(P->Value(0).VarType(), varBoolean);
    EXPECT_TRUE(P->Value(0).ToBoolean());
    EXPECT_EQ(P->Value(1).VarType(), varInteger);

    // Large objects and memos: read when selected.
    auto E = Conn->Prepare(QStringLiteral("SELECT Photo, Notes FROM Employees WHERE EmployeeID = 1"));
    E->Execute();
    ASSERT_TRUE(E->Fetch());
    ASSERT_TRUE(E->Value(0).IsArray());
    EXPECT_GT(E->Value(0).ArrayHighBound(), 1000);
    EXPECT_EQ(E->ColumnType(1), ftMemo);
    EXPECT_GT(E->Value(1).ToString().size(), 50);

    // A table name beyond ASCII.
    EXPECT_FALSE(Column(QStringLiteral("SELECT * FROM [Ums\u00e4tze]")).isEmpty());
}

namespace {

// One line of mdb-export's CSV (-e): fields split at commas outside quotes,
// doubled quotes and the C escapes undone; an unquoted empty field is Null
// ("<null>").
QStringList CsvFields(const QString& Line) {
    QStringList R;
    QString F;
    bool Quoted = false, WasQuoted = false;
    for (qsizetype I = 0; I < Line.size(); ++I) {
        const QChar C = Line[I];
        if (C == u'\\' && I + 1 < Line.size()) {
            const QChar E = Line[++I];
            F += E == u'r' ? QChar(u'\r') : E == u'n' ? QChar(u'\n') : E == u't' ? QChar(u'\t') : E;
        } else if (Quoted) {
            if (C == u'"' && I + 1 < Line.size() && Line[I + 1] == u'"') {
                F += C;
                ++I;
            } else if (C == u'"') {
                Quoted = false;
            } else {
                F += C;
            }
        } else if (C == u'"') {
            Quoted = WasQuoted = true;
        } else if (C == u',') {
            R << (F.isEmpty() && !WasQuoted ? QStringLiteral("<null>") : F);
            F.clear();
            WasQuoted = false;
        } else {
            F += C;
        }
    }
    R << (F.isEmpty() && !WasQuoted ? QStringLiteral("<null>") : F);
    return R;
}

// A field's value in mdb-export's form: money with four decimals, dates as
// "yyyy-MM-dd HH:mm:ss", Booleans 1/0.
QString ExportText(TField* F) {
    const Variant V = F->AsVariant();
    if (V.IsNull()) return QStringLiteral("<null>");
    switch (V.VarType()) {
    case varCurrency: {
        const qint64 S = V.ToCurrency().Value;
        const quint64 A = S < 0 ? quint64(0) - quint64(S) : quint64(S);
        return QStringLiteral("%1%2.%3").arg(S < 0 ? QStringLiteral("-") : QString()).arg(A / 10000).arg(A % 10000, 4, 10, QLatin1Char('0'));
    }
    case varDate: return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), V.ToDate());
    case varBoolean: return V.ToBoolean() ? QStringLiteral("1") : QStringLiteral("0");
    default: return V.ToString();
    }
}

}  // namespace

// Every value of the sample's orders and products, read through a dataset's
// fields, is the value mdb-export prints for it (money included: 18 reads
// 18.0000, not 0.0018).
TEST_F(DbJet, FieldsReadTheValuesMdbExportPrints) {
    for (const QString& Table : {QStringLiteral("Orders"), QStringLiteral("Products")}) {
        QProcess Export;
        Export.start(QStringLiteral("mdb-export"),
                     {QStringLiteral("-e"), QStringLiteral("-T"), QStringLiteral("%Y-%m-%d %H:%M:%S"), Path(), Table});
        ASSERT_TRUE(Export.waitForFinished(60000)) << "mdb-export did not run";
        ASSERT_EQ(Export.exitCode(), 0);
        QStringList Lines = QString::fromUtf8(Export.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_GT(Lines.size(), 1);
        const QStringList Names = CsvFields(Lines.takeFirst());
        // The rows by their key, the first column.
        QHash<QString, QStringList> ByKey;
        for (const QString& L : Lines) {
            const QStringList F = CsvFields(L);
            ByKey.insert(F.value(0), F);
        }
        auto T = NewDataSet<TZTable>(Target(), Table);
        T->Open();
        int Row = 0;
        for (T->First(); !T->Eof(); T->Next(), ++Row) {
            const QStringList Want = ByKey.value(ExportText(T->FieldByName(Names[0])));
            ASSERT_EQ(Want.size(), Names.size()) << "row " << Row;
            for (int C = 0; C < Names.size(); ++C) {
                const QString Got = ExportText(T->FieldByName(Names[C]));
                ASSERT_EQ(Got.toStdString(), Want[C].toStdString())
                    << Table.toStdString() << "." << Names[C].toStdString() << " row " << Row;
            }
        }
        EXPECT_EQ(Row, Lines.size());
    }
}

TEST_F(DbJet, ConditionsAreEvaluatedAsJetDoes) {
    struct Case {
        const char* Where;
        int Count;
    } Cases[] = {
        {"Country = 'Germany'", 11},
        {"country = 'GERMANY'", 11},  // text compares without regard to case
        {"Region IS NULL", 60},
        {"NOT Region IS NULL", 31},
        {"Region IS NOT NULL AND Country = 'USA'", 13},
        {"NOT (Country = 'Germany' OR Country = 'USA')", 67},
        {"Country <> 'Germany'", 80},
        {"Country != 'Germany'", 80},
        {"UPPER(CompanyName) LIKE 'ALF%'", 1},
        {"CompanyName LIKE 'a*'", 4},
        {"CompanyName NOT LIKE 'a%'", 87},
        {"CustomerID LIKE '_LFKI'", 1},
        {"CustomerID LIKE 'A[LN]*'", 3},
        {"(City = 'London' OR City = 'Berlin') AND NOT Fax IS NULL", 6},
        {"Customers.City = \"London\"", 6},
        {"[City] >= 'S' AND City < 'T'", 12},
        {"Fax = NULL", 0},  // a comparison with Null is never true
    };
    for (const Case& C : Cases)
        EXPECT_EQ(Column(QStringLiteral("SELECT CustomerID FROM Customers WHERE ") + QString::fromLatin1(C.Where)).size(),
                  C.Count)
            << C.Where;
    EXPECT_EQ(Column(QStringLiteral("SELECT OrderID FROM Orders WHERE Freight > 100")).size(), 187);
    EXPECT_EQ(Column(QStringLiteral("SELECT OrderID FROM Orders WHERE OrderDate >= #1995-01-01#")).size(), 709);
    EXPECT_EQ(Column(QStringLiteral("SELECT OrderID FROM Orders WHERE OrderID = -1 OR OrderID = 10248.0")),
              QStringList{QStringLiteral("10248")});
    EXPECT_EQ(Column(QStringLiteral("SELECT ProductID FROM Products WHERE Discontinued = TRUE")).size(), 8);
    EXPECT_EQ(Column(QStringLiteral("SELECT CustomerID FROM Customers WHERE UCASE(CustomerID) = ? AND City = ?"),
                     {Variant(QStringLiteral("ALFKI")), Variant(QStringLiteral("Berlin"))}),
              QStringList{QStringLiteral("ALFKI")});
    // An escaped wildcard is literal.
    EXPECT_EQ(Column(QStringLiteral("SELECT CustomerID FROM Customers WHERE CompanyName LIKE ? ESCAPE '\\'"),
                     {Variant(QStringLiteral("Alfreds\\%"))}),
              QStringList());
    EXPECT_EQ(Refusal(QStringLiteral("SELECT CustomerID FROM Customers WHERE CustomerID > 5")),
              QStringLiteral("Data type mismatch in criteria expression"));
}

TEST_F(DbJet, OrdersSortNullFirstAndDistinctFolds) {
    EXPECT_EQ(Column(QStringLiteral("SELECT Region FROM Customers WHERE Country = 'USA' OR CustomerID = 'ALFKI' "
                                    "ORDER BY Region DESC, CustomerID"))
                  .mid(0, 3),
              QStringList({QStringLiteral("WY"), QStringLiteral("WA"), QStringLiteral("WA")}));
    const QStringList Asc = Column(QStringLiteral("SELECT Region AS R FROM Customers ORDER BY R"));
    EXPECT_EQ(Asc.first(), QStringLiteral("<null>"));
    EXPECT_EQ(Asc.size(), 91);
    EXPECT_EQ(Column(QStringLiteral("SELECT DISTINCT Country FROM Customers")).size(), 21);
    EXPECT_EQ(Column(QStringLiteral("SELECT c.CustomerID FROM Customers AS c ORDER BY c.CustomerID DESC")).first(),
              QStringLiteral("WOLZA"));
}

TEST_F(DbJet, RefusesWhatItDoesNotReadAndEveryChange) {
    const QString Unsupported = QStringLiteral("Statement not supported by the Jet reader: %1");
    for (const char* S : {"SELECT Country, COUNT(*) FROM Customers GROUP BY Country",
                          "SELECT * FROM Customers c JOIN Orders o ON o.CustomerID = c.CustomerID",
                          "SELECT CustomerID FROM Customers WHERE City IN ('London')", "EXEC something",
                          "SELECT 'unterminated FROM Customers"})
        EXPECT_EQ(Refusal(QString::fromLatin1(S)), Unsupported.arg(QString::fromLatin1(S))) << S;
    for (const char* S : {"DELETE FROM Customers", "UPDATE Customers SET City = 'x'",
                          "INSERT INTO Customers(CustomerID) VALUES ('X')", "DROP TABLE Customers",
                          "SELECT * INTO Copy FROM Customers"})
        EXPECT_EQ(Refusal(QString::fromLatin1(S)), QStringLiteral("Cannot modify a read-only dataset")) << S;
    EXPECT_EQ(Refusal(QStringLiteral("SELECT CustomerID FROM Customers; DELETE FROM Customers")),
              QStringLiteral("Only one SQL statement allowed"));
    EXPECT_EQ(Refusal(QStringLiteral("SELECT Nope FROM Customers")),
              QStringLiteral("Unknown field name: 'Nope' in: SELECT Nope FROM Customers"));
    EXPECT_EQ(Refusal(QStringLiteral("SELECT * FROM Nowhere")),
              QStringLiteral("Cannot find the input table or query 'Nowhere'"));
    EXPECT_THROW(Conn->PrepareInsert(QStringLiteral("Customers"), {QStringLiteral("CustomerID")}), EDatabaseError);
    EXPECT_TRUE(Conn->ReadOnly());
}

TEST_F(DbJet, CatalogOfATable) {
    const TDbTableInfo Info = Conn->TableInfo(QStringLiteral("customers"));
    EXPECT_EQ(Info.Name, QStringLiteral("Customers"));
    ASSERT_EQ(Info.Columns.size(), 11);
    EXPECT_EQ(Info.Columns[0].Name, QStringLiteral("CustomerID"));
    EXPECT_EQ(Info.Columns[0].Size, 5);
    EXPECT_EQ(Info.PrimaryKey, QStringList{QStringLiteral("CustomerID")});
    const TDbIndex* City = Info.FindIndex(QStringLiteral("CITY"));
    ASSERT_NE(City, nullptr);
    EXPECT_EQ(City->Fields, QStringList{QStringLiteral("City")});
    EXPECT_FALSE(City->Unique);
    EXPECT_EQ(Conn->Dialect().QuoteIdentifier(QStringLiteral("Order Details")), QStringLiteral("[Order Details]"));
}

TEST(DbJetFile, AMissingFileIsReported) {
    TDbConnectParams P;
    P.Backend = DbBackendFor(DbTestTempDir() + QStringLiteral("/none.mdb"), &P.Target);
    try {
        DbConnect(P);
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_TRUE(E.Message().startsWith(QStringLiteral("Could not find file"))) << E.Message().toStdString();
    }
}

}  // namespace
