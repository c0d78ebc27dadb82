// ModelTest.cpp - the model fixture.
#include "ModelTest.h"

#include "Z_Database.h"
#include "ZConnection.h"

#include <QCoreApplication>

void TModelTest::SetUp() {
    // The tables are recreated and the connection variables set before the base fixture's SetUp,
    // so the fixture starts on fresh rows of this test's target.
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
    // Lets events posted while the objects and connections were released be handled before the
    // next test starts.
    QCoreApplication::processEvents();
}

TOrder* TModelTest::Order(const Variant& Key) {
    return static_cast<TOrder*>(ZorbelSystem()->GetZorbel(&TOrder::ClassInfo(), Key));
}
