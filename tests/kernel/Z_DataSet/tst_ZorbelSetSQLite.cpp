// TZorbelSet over a database-bound list on SQLite: Locate and Lookup
// through the list's search by field names, the filter an owned list gets.
#include "ModelTest.h"

#include "Z_DataSet.h"
#include "Z_Database.h"
#include "Z_DsgnIntf.h"

using namespace ztest;

namespace {

class TZorbelSetSQLite : public TModelTest {
protected:
    void SetUp() override {
        TModelTest::SetUp();
        RegisterOrderModel();
    }
    void TearDown() override {
        Sets.clear();
        ZUnRegisterClass({&TOrder::ClassInfo(), &TCustomer::ClassInfo(), &TPerson::ClassInfo()});
        TModelTest::TearDown();
    }
    TZorbelSet* NewSet() {
        auto* S = NewInstanceOf<TZorbelSet>();
        S->Create(nullptr);
        Sets.emplace_back(S);
        return S;
    }
    std::vector<TOwnedPtr<TZorbelSet>> Sets;
};

}  // namespace

TEST_P(TZorbelSetSQLite, LocateAndLookupSearchByFieldNames) {
    TPersonList* List = NewList<TPersonList>();
    List->SetReadAhead(false);
    TZorbelSet* S = NewSet();
    S->SetZorbelList(List);
    S->Open();
    EXPECT_EQ(S->RecordCount(), 6);
    // Case and partial keys follow the options.
    EXPECT_FALSE(S->Locate(QStringLiteral("LastName"), Variant("leiden"), {}));
    EXPECT_EQ(S->RecNo(), 1);
    ASSERT_TRUE(S->Locate(QStringLiteral("lastname; firstname"), Variant::ArrayOf({Variant("smith"), Variant("jo")}),
                          TLocateOptions{loCaseInsensitive, loPartialKey}));
    EXPECT_EQ(CInt64(S->GetCurrentZorbel()->Key()), 2);
    EXPECT_EQ(S->RecNo(), 2);
    // Lookup answers without moving; names are trimmed.
    EXPECT_EQ(S->Lookup(QStringLiteral("LastName"), Variant("Leiden"), QStringLiteral(" City ")).ToString(),
              QStringLiteral("Leiden"));
    const Variant Two = S->Lookup(QStringLiteral("LastName"), Variant("Jones"), QStringLiteral("City, City"));
    ASSERT_TRUE(Two.IsArray());
    EXPECT_EQ(Two.ArrayLowBound(), 0);
    EXPECT_EQ(Two.GetElement(1).ToString(), QStringLiteral("Leiden"));
    EXPECT_EQ(S->RecNo(), 2);
    S->Close();
    S->SetZorbelList(nullptr);
}

TEST_P(TZorbelSetSQLite, AnOwnedListTakesTheFilter) {
    TZorbelSet* S = NewSet();
    S->SetZorbelClassName(QStringLiteral("TPerson"));
    S->SetFilter(QStringLiteral("City = 'Leiden'"));
    S->Open();
    EXPECT_EQ(S->RecordCount(), 2);
    EXPECT_EQ(S->FieldByName(QStringLiteral("City"))->AsString(), QStringLiteral("Leiden"));
    S->SetFilter(QString());
    EXPECT_EQ(S->RecordCount(), 6);
    EXPECT_EQ(S->RecNo(), 1);
}

TEST_P(TZorbelSetSQLite, ALoadingListCountsTheRowsItWillHave) {
    TPersonList* List = NewList<TPersonList>();  // read-ahead: one row per tick
    TZorbelSet* S = NewSet();
    S->SetZorbelList(List);
    S->Open();
    ASSERT_TRUE(List->IsLoading());
    EXPECT_LT(List->EntryCount(), 6);
    // The count the dataset reported, before the rows are read.
    Debug.Mark();
    EXPECT_EQ(S->RecordCount(), 6);
    EXPECT_EQ(Debug.Containing(QStringLiteral("Count used field FShouldBeCount")).size(), 1);
    EXPECT_EQ(S->FieldByName(QStringLiteral("City"))->AsString(), QStringLiteral("Delft"));
    // The last record: its row is read at once when it is shown.
    S->Last();
    EXPECT_EQ(S->RecNo(), 6);
    EXPECT_TRUE(S->Eof());
    EXPECT_EQ(S->FieldByName(QStringLiteral("City"))->AsString(), QStringLiteral("Leiden"));
    EXPECT_EQ(CInt64(S->GetCurrentZorbel()->Key()), 6);
    EXPECT_TRUE(List->IsComplete());
    EXPECT_EQ(List->EntryCount(), 6);
    EXPECT_EQ(S->RecordCount(), 6);
    S->Prior();
    EXPECT_EQ(CInt64(S->GetCurrentZorbel()->Key()), 5);
    S->Close();
    S->SetZorbelList(nullptr);
}

INSTANTIATE_TEST_SUITE_P(SQLite, TZorbelSetSQLite, ::testing::Values(SQLiteTestTarget()), DbTestTargetName);
