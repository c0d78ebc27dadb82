// ModelTest.h - a fixture for tests of the database-bound model over each
// database target: Orders (keys 1-10), Customers (A-D, F-J), "Order
// Details" and Persons re-created before each test, the connection
// variables pointing at the target, and everything released afterwards.
#pragma once

#include "DbTestSupport.h"
#include "OrderModel.h"
#include "ZorbelFixture.h"

class TModelTest : public ztest::ZorbelFixture, public ::testing::WithParamInterface<TDbTestTarget> {
protected:
    void SetUp() override;
    void TearDown() override;
    const TDbTestTarget& Target() const { return GetParam(); }
    bool IsSQLite() const { return Target().Name == QLatin1String("SQLite"); }

    // Runs statements on a connection of the test's own.
    void Exec(const QStringList& SQL) { DbTestExecute(Target(), SQL); }
    TOrder* Order(const Variant& Key);
    // A new list of class L, freed by the fixture.
    template<class L>
    L* NewList() {
        return static_cast<L*>(NewZorbelList(&L::ClassInfo(), nullptr, nullptr));
    }
};
