// DbTestSupport.cpp - temporary folder, SQLite target, running statements.
#include "DbTestSupport.h"

#include "DbDriver.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

// The folder is made on the first call and kept in a function-local static, so every target and
// the ODBC set-up share one path. The unique_ptr is destroyed at program exit, and QTemporaryDir
// then removes the folder and its contents. If the folder cannot be created, qFatal ends the
// program, because no database test could run without it.
QString DbTestTempDir() {
    static std::unique_ptr<QTemporaryDir> Dir = [] {
        auto D = std::make_unique<QTemporaryDir>();
        if (!D->isValid()) qFatal("cannot create a temporary folder");
        return D;
    }();
    return Dir->path();
}

// Only the exact value "1" counts. Unset, empty, "true" or "0" all leave a missing server as a
// skip.
bool DbRequireServers() { return qgetenv("ZORBELS_REQUIRE_SERVERS") == "1"; }

TDbTestTarget SQLiteTestTarget() {
    TDbTestTarget T;
    T.Name = QStringLiteral("SQLite");
    // Every call gives the same file, because the folder path is fixed for the process. Each test
    // reuses the file, and OrdersSQL re-creates the table inside it.
    T.ConnectionString = DbTestTempDir() + QStringLiteral("/orders.db");
    // The recursive CTE counts n from 1 to 10 and inserts one row per n with OrderID = CustomerID
    // = n. Shipped, OrderDate and Note stay NULL. Because SQLite's AUTOINCREMENT records the
    // largest explicit key, the next generated OrderID is 11.
    T.OrdersSQL = {
        QStringLiteral("DROP TABLE IF EXISTS Orders"),
        QStringLiteral("CREATE TABLE Orders(OrderID INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "CustomerID INTEGER NOT NULL, Shipped BOOLEAN, OrderDate DATETIME, Note TEXT)"),
        QStringLiteral("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 10) "
                       "INSERT INTO Orders(OrderID, CustomerID) SELECT n, n FROM k"),
    };
    return T;
}

QVector<TDbTestTarget> DbTestTargets() {
    // SQLite comes first and is always present. Either of the other two lists may be empty, which
    // leaves only SQLite.
    QVector<TDbTestTarget> R{SQLiteTestTarget()};
    R += PostgreSQLTestTargets();
    R += OdbcTestTargets();
    return R;
}

void DbTestExecute(const TDbTestTarget& Target, const QStringList& SQL) {
    // Control back in the event loop: the datasets' shared read
    // transactions end, so another connection may write.
    QCoreApplication::processEvents();
    TDbConnectParams P;
    // The backend is chosen from the connection string, and P.Target receives what to connect to.
    // For SQLite that is the file path checked below.
    P.Backend = DbBackendFor(Target.ConnectionString, &P.Target);
    P.UserName = Target.UserName;
    P.Password = Target.Password;
    if (P.Backend == TDbBackend::SQLite) {
        // The SQLite driver never creates a file: make it here.
        QFile F(P.Target);
        // An existing file is left as it is. Opening a new path WriteOnly creates an empty file,
        // which SQLite opens as an empty database.
        if (!F.exists() && F.open(QIODevice::WriteOnly)) F.close();
    }
    std::unique_ptr<IDbConnection> C = DbConnect(P);
    // The statements run in list order on one connection, and the order matters: OrdersSQL drops,
    // then creates, then fills. The connection goes when C leaves scope.
    for (const QString& S : SQL) C->Prepare(S)->Execute();
}

QStringList DbTestOrdersRows(const TDbTestTarget& Target) {
    QCoreApplication::processEvents();
    TDbConnectParams P;
    P.Backend = DbBackendFor(Target.ConnectionString, &P.Target);
    P.UserName = Target.UserName;
    P.Password = Target.Password;
    std::unique_ptr<IDbConnection> C = DbConnect(P);
    std::unique_ptr<IDbStatement> S =
        C->Prepare(QStringLiteral("SELECT OrderID, CustomerID, Shipped, OrderDate, Note FROM Orders ORDER BY OrderID"));
    S->Execute();
    QStringList Rows;
    while (S->Fetch()) {
        QStringList Row;
        for (int i = 0; i < S->ColumnCount(); ++i) {
            const Variant V = S->Value(i);
            // A NULL cell becomes the text "NULL". For example, a freshly seeded row reads
            // "1|1|NULL|NULL|NULL".
            Row << (V.IsNull() ? QStringLiteral("NULL") : V.ToString());
        }
        Rows << Row.join(u'|');
    }
    return Rows;
}

QStringList ModelTablesSQL() {
    return {
        QStringLiteral("DROP TABLE IF EXISTS Customers"),
        QStringLiteral("CREATE TABLE Customers(CustomerID VARCHAR(5) PRIMARY KEY, CompanyName VARCHAR(40), "
                       "City VARCHAR(40))"),
        QStringLiteral("INSERT INTO Customers(CustomerID, CompanyName) VALUES ('A', 'Company A'), ('B', 'Company B'), "
                       "('C', 'Company C'), ('D', 'Company D'), ('F', 'Company F'), ('G', 'Company G'), "
                       "('H', 'Company H'), ('I', 'Company I'), ('J', 'Company J')"),
        QStringLiteral("DROP TABLE IF EXISTS \"Order Details\""),
        QStringLiteral("CREATE TABLE \"Order Details\"(OrderID INTEGER NOT NULL, ProductID INTEGER NOT NULL, "
                       "Quantity INTEGER, PRIMARY KEY(OrderID, ProductID))"),
        QStringLiteral("INSERT INTO \"Order Details\" VALUES (10248, 11, 12), (10248, 42, 10), (10249, 14, 9)"),
        QStringLiteral("DROP TABLE IF EXISTS Persons"),
        QStringLiteral("CREATE TABLE Persons(ID INTEGER PRIMARY KEY, LastName VARCHAR(40), FirstName VARCHAR(40), "
                       "City VARCHAR(40))"),
        QStringLiteral("INSERT INTO Persons VALUES (1, 'Smithers', 'Ann', 'Delft'), (2, 'Smith', 'John', 'Delft'), "
                       "(3, '500', 'Piet', 'Delft'), (4, '50%', 'Kees', 'Delft'), (5, 'Leiden', 'Jan', 'Leiden'), "
                       "(6, 'Jones', 'Ann', 'Leiden')"),
    };
}

// Runs before every test of an instantiated suite, so each test starts from the ten seeded orders
// whatever the previous test changed.
void TOrdersTest::SetUp() { DbTestExecute(GetParam(), GetParam().OrdersSQL); }

void TOrdersTest::TearDown() { TZConnection::ReleaseAll(); }

std::string DbTestTargetName(const ::testing::TestParamInfo<TDbTestTarget>& Info) {
    QString N = Info.param.Name;
    // gtest accepts only letters, digits and underscores in parameter names, so "ODBC-PostgreSQL"
    // becomes "ODBC_PostgreSQL".
    N.replace(u'-', u'_');
    return N.toStdString();
}

std::vector<TDbTestTarget> DbTestTargetList() {
    const QVector<TDbTestTarget> T = DbTestTargets();
    // The list is built when the suite is instantiated. Through OdbcTestTargets, that is also
    // where the ODBC set-up first runs.
    return std::vector<TDbTestTarget>(T.begin(), T.end());
}

void PrintTo(const TDbTestTarget& Target, std::ostream* Out) { *Out << Target.Name.toStdString(); }
