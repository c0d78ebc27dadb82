// TZQuery on every database target: lazy rows, Last, Locate by hash,
// field names in any case, one statement per call.
#include "DbTestSupport.h"

#include "Exceptions.h"

using TZQueryTest = TOrdersTest;

TEST_P(TZQueryTest, CountsLocatesAndFindsFieldsInAnyCase) {
    auto Q = NewDataSet<TZQuery>(Target(), QStringLiteral("SELECT OrderID FROM Orders ORDER BY OrderID"));
    Q->Open();
    EXPECT_FALSE(Q->IsEmpty());
    Q->Last();
    EXPECT_TRUE(Q->Eof());
    EXPECT_EQ(Q->RecordCount(), 10);
    EXPECT_EQ(Q->RecNo(), 10);
    ASSERT_TRUE(Q->Locate(QStringLiteral("OrderID"), Variant(7), {}));
    EXPECT_EQ(Q->RecNo(), 7);
    ASSERT_NE(Q->FindField(QStringLiteral("orderid")), nullptr);
    EXPECT_EQ(Q->FieldByName(QStringLiteral("orderid"))->Value().ToInt64(), 7);
    EXPECT_FALSE(Q->Locate(QStringLiteral("OrderID"), Variant(70), {}));
    EXPECT_EQ(Q->RecNo(), 7);
    try {
        Q->FieldByName(QStringLiteral("Missing"));
        ADD_FAILURE();
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Field 'Missing' not found"));
    }
    EXPECT_EQ(Q->MoveBy(-10), -6);
    EXPECT_TRUE(Q->Bof());
    EXPECT_EQ(Q->RecNo(), 1);
    EXPECT_THROW(Q->Edit(), EDatabaseError);
}

TEST_P(TZQueryTest, RefusesASecondStatementBeforeAnythingRuns) {
    auto Q = NewDataSet<TZQuery>(Target(), QStringLiteral("SELECT OrderID FROM Orders; DELETE FROM Orders"));
    try {
        Q->Open();
        ADD_FAILURE() << "two statements ran";
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Only one SQL statement allowed"));
    }
    EXPECT_FALSE(Q->Active());
    EXPECT_EQ(DbTestOrdersRows(Target()).size(), 10);

    // The filter text is pasted into the statement: the same rule holds.
    auto F = NewDataSet<TZQuery>(Target(), QStringLiteral("SELECT OrderID FROM Orders"));
    F->SetFilter(QStringLiteral("1=1); DELETE FROM Orders; --"));
    F->SetFiltered(true);
    EXPECT_THROW(F->Open(), EDatabaseError);
    EXPECT_EQ(DbTestOrdersRows(Target()).size(), 10);
}

TEST_P(TZQueryTest, AppliesFilterAndIndexAtOpen) {
    DbTestExecute(Target(), {QStringLiteral("CREATE INDEX ByCustomer ON Orders (CustomerID)"),
                             QStringLiteral("UPDATE Orders SET CustomerID = 20 - OrderID")});
    auto Q = NewDataSet<TZQuery>(Target(), QStringLiteral("SELECT OrderID, CustomerID FROM Orders"));
    Q->SetFilter(QStringLiteral("OrderID <= 3"));
    Q->SetFiltered(true);
    Q->SetIndexName(QStringLiteral("ByCustomer"));
    Q->Open();
    QStringList Ids;
    for (; !Q->Eof(); Q->Next()) Ids << Q->FieldByName(QStringLiteral("OrderID"))->AsString();
    EXPECT_EQ(Ids.join(u','), QStringLiteral("3,2,1"));
    Q->Close();
    Q->SetIndexName(QStringLiteral("NoSuchIndex"));
    EXPECT_THROW(Q->Open(), EDatabaseError);
}

Z_INSTANTIATE_ORDERS_TESTS(TZQueryTest);
