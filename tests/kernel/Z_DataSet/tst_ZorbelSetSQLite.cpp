// TZorbelSet over a database-bound list on SQLite: Locate and Lookup
// through the list's search by field names, the filter an owned list gets,
// and editing that saves, reloads and deletes through the database.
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

TEST_P(TZorbelSetSQLite, EditingGoesThroughTheDatabase) {
    TOrderList* List = NewList<TOrderList>();
    List->SetReadAhead(false);
    TZorbelSet* S = NewSet();
    S->SetZorbelList(List);
    S->Open();
    ASSERT_EQ(S->RecordCount(), 10);
    TField* Note = S->FieldByName(QStringLiteral("Note"));
    // Edit and Post: the row changes.
    S->SetRecNo(2);
    S->Edit();
    Note->SetAsString(QStringLiteral("typed"));
    S->Post();
    QStringList Rows = DbTestOrdersRows(Target());
    ASSERT_EQ(Rows.size(), 10);
    EXPECT_TRUE(Rows[1].endsWith(QStringLiteral("|typed"))) << Rows[1].toStdString();
    // Edit and Cancel: the stored text is read back.
    S->Edit();
    Note->SetAsString(QStringLiteral("dropped"));
    S->Cancel();
    EXPECT_EQ(Note->AsString(), QStringLiteral("typed"));
    EXPECT_FALSE(S->GetCurrentZorbel()->IsModified());

    // An insert the database refuses (no customer) keeps the set inserting
    // with its new object; completed, the same object is inserted.
    S->Append();
    TZorbel* New = S->GetActiveZorbel();
    S->FieldByName(QStringLiteral("CustomerID"))->Clear();
    Note->SetAsString(QStringLiteral("new"));
    EXPECT_THROW(S->Post(), EDatabaseError);
    EXPECT_EQ(S->State(), dsInsert);
    EXPECT_EQ(S->GetActiveZorbel(), New);
    EXPECT_TRUE(New->IsNew());
    EXPECT_EQ(DbTestOrdersRows(Target()).size(), 10);
    S->FieldByName(QStringLiteral("CustomerID"))->SetAsInteger(4);
    S->Post();
    EXPECT_EQ(S->State(), dsBrowse);
    EXPECT_EQ(S->GetCurrentZorbel(), New);
    EXPECT_FALSE(New->IsNew());
    Rows = DbTestOrdersRows(Target());
    ASSERT_EQ(Rows.size(), 11);
    EXPECT_TRUE(Rows[10].startsWith(QString::number(CInt64(New->Key())) + QStringLiteral("|4|")))
        << Rows[10].toStdString();
    EXPECT_EQ(S->RecordCount(), 11);

    // Delete removes the row.
    S->SetRecNo(3);
    S->Delete();
    Rows = DbTestOrdersRows(Target());
    ASSERT_EQ(Rows.size(), 10);
    EXPECT_FALSE(Rows[2].startsWith(QStringLiteral("3|")));
    EXPECT_EQ(S->RecordCount(), 10);
    S->Close();
    S->SetZorbelList(nullptr);
}

INSTANTIATE_TEST_SUITE_P(SQLite, TZorbelSetSQLite, ::testing::Values(SQLiteTestTarget()), DbTestTargetName);

// Refresh reads a completely loaded list again from the database: rows
// another connection added, changed and deleted show, and the cursor stays
// on its key.
using TZorbelSetRefresh = TZorbelSetSQLite;

TEST_P(TZorbelSetRefresh, RefreshShowsOtherConnectionsRowsAndKeepsTheKey) {
    TPersonList* List = NewList<TPersonList>();
    List->SetReadAhead(false);
    TZorbelSet* S = NewSet();
    S->SetZorbelList(List);
    S->Open();
    ASSERT_EQ(S->RecordCount(), 6);
    ASSERT_TRUE(List->IsComplete());
    ASSERT_TRUE(S->Locate(QStringLiteral("LastName"), Variant("Leiden"), {}));
    Exec({QStringLiteral("INSERT INTO Persons VALUES (7, 'Adams', 'Ada', 'Delft')"),
          QStringLiteral("UPDATE Persons SET City = 'Rotterdam' WHERE ID = 5"),
          QStringLiteral("DELETE FROM Persons WHERE ID = 1")});
    S->Refresh();
    EXPECT_EQ(S->RecordCount(), 6);
    EXPECT_EQ(CInt64(S->GetCurrentZorbel()->Key()), 5);
    EXPECT_EQ(S->FieldByName(QStringLiteral("City"))->AsString(), QStringLiteral("Rotterdam"));
    QList<qint64> Keys;
    for (S->First(); !S->Eof(); S->Next()) Keys.append(CInt64(S->GetCurrentZorbel()->Key()));
    std::sort(Keys.begin(), Keys.end());  // the rows in the database's order
    EXPECT_EQ(Keys, (QList<qint64>{2, 3, 4, 5, 6, 7}));
    S->Close();
    S->SetZorbelList(nullptr);
}

Z_INSTANTIATE_ORDERS_TESTS(TZorbelSetRefresh);
