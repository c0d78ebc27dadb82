// FieldsToVariant (Z_UtilsSQL) over a real dataset: Null when closed, the
// scalar of a one-field row, an array 0..n-1 of a wider one.
#include "DbTestSupport.h"
#include "Z_UtilsSQL.h"
#include "ZConnection.h"

TEST(FieldsToVariant, RowShapes) {
    const TDbTestTarget T = SQLiteTestTarget();
    DbTestExecute(T, T.OrdersSQL);
    EXPECT_TRUE(FieldsToVariant(nullptr, QString()).IsNull());
    TOwnedPtr<TZQuery> Two = NewDataSet<TZQuery>(T, QStringLiteral("SELECT 1 AS A, 'x' AS B"));
    EXPECT_TRUE(FieldsToVariant(Two.get(), QString()).IsNull());
    Two->Open();
    const Variant V = FieldsToVariant(Two.get(), QStringLiteral("ignored"));
    ASSERT_TRUE(V.IsArray());
    EXPECT_EQ(V.ArrayLowBound(), 0);
    EXPECT_EQ(V.ArrayHighBound(), 1);
    EXPECT_EQ(V.GetElement(0).ToInteger(), 1);
    EXPECT_EQ(V.GetElement(1).ToString(), QStringLiteral("x"));
    TOwnedPtr<TZQuery> One = NewDataSet<TZQuery>(T, QStringLiteral("SELECT OrderID FROM Orders WHERE OrderID = 7"));
    One->Open();
    const Variant S = FieldsToVariant(One.get(), QString());
    EXPECT_FALSE(S.IsArray());
    EXPECT_EQ(S.ToInteger(), 7);
    Two.reset();
    One.reset();
    TZConnection::ReleaseAll();
}
