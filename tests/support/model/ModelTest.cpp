// ModelTest.cpp - the model fixture.
#include "ModelTest.h"

#include "Z_Database.h"
#include "Z_UtilsSQL.h"
#include "ZConnection.h"

#include <QCoreApplication>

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
