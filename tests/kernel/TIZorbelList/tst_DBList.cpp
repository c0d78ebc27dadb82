// Tests of the list wrapper over a database-bound list (the SQLite orders
// model): the filter members, the multi-key flag and Delete of a filtered
// list. The wrapper class is the test's own, made in process.
#include "ModelTest.h"

#include "TestSupport.h"
#include "Z_Database.h"
#include "Zorbels_Impl.h"

using namespace ztest;

namespace {

// An object wrapper that is only ever bound to an object.
class TIAnyZorbel : public TIZorbel {
    Z_DECLARE_CLASS(TIAnyZorbel, TIZorbel)
public:
    // It cannot make an object of its own, so every instance must be bound by BindZorbel before
    // use.
    TZorbel* _CreateZorbel(const Variant&) override { return nullptr; }

protected:
    // Construction is protected, so instances are made only through NewZView.
    TIAnyZorbel() = default;
    ~TIAnyZorbel() override = default;
};
Z_IMPLEMENT_CLASS(TIAnyZorbel) {}

// A list wrapper over a new order list (made plainly, outside LiveObjects);
// its items come back as plain wrappers (no server is registered here).
class TIOrderList : public TIZorbelList {
    Z_DECLARE_CLASS(TIOrderList, TIZorbelList)
public:
    // The list is made with no owner; read-ahead is switched off on it.
    TZorbelList* _CreateZorbelList() override {
        TZorbelList* L = NewZorbelList(&TOrderList::ClassInfo(), nullptr, nullptr);
        L->SetReadAhead(false);
        return L;
    }
    ZComPtr<IZorbel> _CoCreateZorbel(TZorbel* Object) override {
        TIAnyZorbel* Made = nullptr;
        // NewZView sets Made to the new object, which is then bound to the list item it stands
        // for.
        ZComPtr<IZorbel> R = NewZView<TIAnyZorbel, IZorbel>(&TIAnyZorbel::ClassInfo(), Made);
        Made->BindZorbel(Object);
        return R;
    }

protected:
    TIOrderList() = default;
    ~TIOrderList() override = default;
};
Z_IMPLEMENT_CLASS(TIOrderList) {}

// The last error info's text, shown beside failed calls so the server's message appears in the
// test output.
QString ErrorText() {
    QString T;
    GetErrorInfoText(T);
    return T;
}

class TIZorbelListDB : public TModelTest {
protected:
    // Made receives the wrapper object so a test can call SetList on it directly.
    ZComPtr<IZorbelList> NewWrapper(TIOrderList*& Made) {
        return NewZView<TIOrderList, IZorbelList>(&TIOrderList::ClassInfo(), Made);
    }
    // A failed call leaves -1, so the count check fails as well.
    qint32 CountOf(IZorbelList* L) {
        qint32 N = -1;
        EXPECT_EQ(L->get_Count(&N), S_OK) << ErrorText().toStdString();
        return N;
    }
};

}  // namespace

TEST_P(TIZorbelListDB, FilterReadsBackAndSelects) {
    TIOrderList* Made = nullptr;
    ZComPtr<IZorbelList> L = NewWrapper(Made);
    // The filter is set before the list is active; -1 is the automation true value used for
    // Active.
    ASSERT_EQ(L->put_Filter(QStringLiteral("CUSTOMERID = 5")), S_OK) << ErrorText().toStdString();
    QString F;
    ASSERT_EQ(L->get_Filter(&F), S_OK);
    EXPECT_EQ(F, QStringLiteral("CUSTOMERID = 5"));
    ASSERT_EQ(L->put_Active(-1), S_OK);
    EXPECT_EQ(CountOf(L.Get()), 1);
    qint16 Multi = -1;
    EXPECT_EQ(L->get_IsMultiKey(&Multi), S_OK);
    EXPECT_EQ(Multi, 0);
    // Releasing here ends the wrapper before the fixture's teardown runs.
    L = nullptr;
}

TEST_P(TIZorbelListDB, ClusteredListsRefuseFilters) {
    TIOrderList* Made = nullptr;
    ZComPtr<IZorbelList> L = NewWrapper(Made);
    TOrderList* Clustered = NewList<TOrderList>();
    Clustered->SetClusterField(QStringLiteral("CustomerID"));
    Clustered->SetClustered(true);
    // The wrapper is given a clustered list, so both filter calls fail and leave an error text
    // naming the wrapper class and method.
    Made->SetList(Clustered);
    EXPECT_TRUE(FAILED(L->put_Filter(QStringLiteral("x"))));
    EXPECT_EQ(ErrorText(), QStringLiteral("TIOrderList.Set_Filter: filtering not supported (List is clustered)"));
    QString F;
    EXPECT_TRUE(FAILED(L->get_Filter(&F)));
    EXPECT_EQ(ErrorText(), QStringLiteral("TIOrderList.Get_Filter: filtering not supported (List is clustered)"));
    // The list is detached before the wrapper is released at the end of the test.
    Made->SetList(nullptr);
}

TEST_P(TIZorbelListDB, DeleteOfAFilteredListDeletesItsRowsOnly) {
    TIOrderList* Made = nullptr;
    ZComPtr<IZorbelList> L = NewWrapper(Made);
    ASSERT_EQ(L->put_Filter(QStringLiteral("ORDERID <= 3")), S_OK);
    ASSERT_EQ(L->put_Active(-1), S_OK);
    ASSERT_EQ(CountOf(L.Get()), 3);
    qint16 Deleted = 0;
    // Delete reports -1 (true) and removes only the three filtered rows.
    ASSERT_EQ(L->raw_Delete(&Deleted), S_OK) << ErrorText().toStdString();
    EXPECT_EQ(Deleted, -1);
    L = nullptr;
    TIOrderList* Other = nullptr;
    ZComPtr<IZorbelList> All = NewWrapper(Other);
    ASSERT_EQ(All->put_Active(-1), S_OK);
    // A new unfiltered wrapper reads the table again: seven orders remain, key 2 is gone and key 4
    // is still there.
    EXPECT_EQ(CountOf(All.Get()), 7);
    qint32 Index = 0;
    EXPECT_EQ(All->raw_FindIndex(Variant(qint32(2)), 0, &Index), S_OK);
    EXPECT_EQ(Index, -1);
    EXPECT_EQ(All->raw_FindIndex(Variant(qint32(4)), 0, &Index), S_OK);
    EXPECT_GE(Index, 0);
}

TEST_P(TIZorbelListDB, FindByFieldValuesWithOptions) {
    TIOrderList* Made = nullptr;
    ZComPtr<IZorbelList> L = NewWrapper(Made);
    TZorbelList* Persons = NewList<TPersonList>();
    Persons->SetReadAhead(false);
    // The persons list takes the place of the order list, so the same wrapper searches another
    // table.
    Made->SetList(Persons);
    ASSERT_EQ(L->put_Active(-1), S_OK);
    // Bit 1 case-sensitive, bit 2 partial (SQLite's LIKE ignores case: the
    // case-sensitive partial search still tells "smi" from "Smi").
    const struct {
        const char* Value;
        qint32 Options;
        bool Found;
    } Cases[] = {{"smith", 0, true}, {"smith", 1, false}, {"Smith", 1, true}, {"smi", 0, false},
                 {"smi", 2, true},   {"Smithe", 3, true}, {"Smithx", 3, false},
                 {"smithe", 3, false}, {"SMI", 3, false},  {"SMI", 2, true}};
    for (const auto& C : Cases) {
        IZorbel* Got = nullptr;
        ASSERT_EQ(L->raw_FindZorbel2(QStringLiteral("LastName"), Variant::FromOleStr(QString::fromLatin1(C.Value)), C.Options,
                                     &Got),
                  S_OK)
            << ErrorText().toStdString();
        EXPECT_EQ(Got != nullptr, C.Found) << C.Value << " " << C.Options;
        if (Got) {
            Variant Key;
            EXPECT_EQ(Got->get_Key(&Key), S_OK);
            // More than one person may match, so keys 1 and 2 are both accepted.
            EXPECT_TRUE(Key.ToInteger() == 1 || Key.ToInteger() == 2);
            // The raw out pointer carries a reference, which the test must release itself.
            Got->_Release();
        }
    }
    Made->SetList(nullptr);
}

// The suite runs only against the SQLite target; DbTestTargetName names the instance.
INSTANTIATE_TEST_SUITE_P(SQLite, TIZorbelListDB, ::testing::Values(SQLiteTestTarget()), DbTestTargetName);
