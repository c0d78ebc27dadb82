// ModelTest.cpp - the model fixture.
#include "ModelTest.h"

#include "Z_Database.h"
#include "Z_UtilsSQL.h"
#include "ZConnection.h"

#include <QCoreApplication>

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

void TModelTest::SetUp() {
    ZSQL_DATE = QLatin1Char('#');
    CNVFMT_SQL_DATETIME = QStringLiteral("dd/MM/yy");
    Exec(Target().OrdersSQL + ModelTablesSQL());
    Z_DBConnection = Target().ConnectionString;
    Z_DBUsername = Target().UserName;
    Z_DBPassword = Target().Password;
    ZorbelFixture::SetUp();
}

void TModelTest::TearDown() {
    ZorbelFixture::TearDown();
    ReleasePackageDatasets();
    TZConnection::ReleaseAll();
    Z_DBPassword.clear();
    Z_DBUsername.clear();
    Z_DBConnection.clear();
    ZSQL_DATE = QLatin1Char('#');
    CNVFMT_SQL_DATETIME = QStringLiteral("dd/MM/yy");
    QCoreApplication::processEvents();
}

TOrder* TModelTest::Order(const Variant& Key) {
    return static_cast<TOrder*>(ZorbelSystem()->GetZorbel(&TOrder::ClassInfo(), Key));
}
