// Tests of the sort options: the uneven normalisation of names, which
// changes notify the owning list and which do not, and the published
// properties of an item.
#include "ClassInfo.h"
#include "Z_Utils.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest prints a value through a matching PrintTo when one is found, so a failed QString
// comparison shows the text in quotes instead of raw bytes.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace {

// Counts the notifications of one collection.
class TListener : public TObject {
    Z_DECLARE_CLASS(TListener, TObject)
public:
    // Has the shape TNotifyEvent needs in SetUp. Each call adds one to Count and keeps the sender,
    // so a test can check both how many notifications came and which object sent them.
    void Changed(TObject* Sender) {
        ++Count;
        LastSender = Sender;
    }
    // Starts at zero in every test, because SetUp makes a fresh listener each time.
    int Count = 0;
    // Stays null until the first notification.
    TObject* LastSender = nullptr;
};
Z_IMPLEMENT_CLASS_INLINE(TListener) {}

class SortOptions : public ::testing::Test {
protected:
    // OnChange is hooked up only after Create, so every count a test reads comes from that test's
    // own calls.
    void SetUp() override {
        Options = NewInstanceOf<TZSortOptions>();
        Options->Create();
        Listener = NewInstanceOf<TListener>();
        Options->OnChange = TNotifyEvent(Listener, &TListener::Changed);
    }
    // The collection is freed first, while the listener its OnChange points to still exists.
    void TearDown() override {
        Options->Free();
        Listener->Free();
    }
    TZSortOptions* Options = nullptr;
    TListener* Listener = nullptr;
};

// An unknown name makes SetSort add one item. The item keeps the name as given, capital included,
// and the collection sends one notification as itself.
TEST_F(SortOptions, SetSortCreatesTheNameAsGivenAndNotifiesOnce) {
    Options->SetSort(QStringLiteral("Name"), soAscend);
    ASSERT_EQ(Options->Count(), 1);
    EXPECT_EQ(Options->GetItem(0)->Name(), "Name");
    EXPECT_EQ(Options->GetItem(0)->Sorting(), soAscend);
    EXPECT_EQ(Listener->Count, 1);
    EXPECT_EQ(Listener->LastSender, Options);

    // Find trims and ignores case; NameIs compares with the stored text.
    EXPECT_EQ(Options->GetSort(QStringLiteral(" name ")), soAscend);
    EXPECT_EQ(Options->Find(QStringLiteral("NAME")), Options->GetItem(0));
    // NameIs trims and lower-cases its argument and then compares it exactly with the stored text.
    // SetSort stored "Name" with its capital, so "name" does not match.
    EXPECT_FALSE(Options->GetItem(0)->NameIs(QStringLiteral("name")));
    EXPECT_EQ(Options->GetSort(QStringLiteral("other")), soNone);

    // The same sorting again changes nothing; another one notifies.
    Options->SetSort(QStringLiteral("NAME"), soAscend);
    // Sorting is already soAscend, so nothing changes and Count stays 1.
    EXPECT_EQ(Listener->Count, 1);
    // The new sorting goes to the same item found by name, so no second item appears.
    Options->SetSort(QStringLiteral("NAME"), soDescend);
    EXPECT_EQ(Options->GetItem(0)->Sorting(), soDescend);
    EXPECT_EQ(Listener->Count, 2);
    EXPECT_EQ(Options->Count(), 1);
}

TEST_F(SortOptions, AssigningTheNameNormalisesAndNotifiesOnChangeOnly) {
    TZSortOption* Item = Options->Add();
    EXPECT_EQ(Listener->Count, 0);  // adding does not notify
    EXPECT_EQ(Item->Name(), "");
    EXPECT_EQ(Item->Sorting(), soNone);

    // SetName stores the trimmed, lower-cased text. " Amount " becomes "amount" and notifies once;
    // "AMOUNT" gives "amount" again, so it does not notify.
    Item->SetName(QStringLiteral(" Amount "));
    EXPECT_EQ(Item->Name(), "amount");
    EXPECT_EQ(Listener->Count, 1);
    Item->SetName(QStringLiteral("AMOUNT"));
    EXPECT_EQ(Item->Name(), "amount");
    EXPECT_EQ(Listener->Count, 1);
    EXPECT_TRUE(Item->NameIs(QStringLiteral("  AMOUNT")));

    // SetSorting notifies only when the value differs; setting soIndex a second time leaves Count
    // at 2.
    Item->SetSorting(soIndex);
    EXPECT_EQ(Listener->Count, 2);
    Item->SetSorting(soIndex);
    EXPECT_EQ(Listener->Count, 2);
}

TEST_F(SortOptions, RemovingAndAddingWithoutSortingDoNotNotify) {
    Options->SetSort(QStringLiteral("a"), soAscend);
    Options->SetSort(QStringLiteral("b"), soDescend);
    ASSERT_EQ(Listener->Count, 2);

    // soNone finds "b" through trimming and case, then removes it. Count stays 2, so removal sends
    // no notification.
    Options->SetSort(QStringLiteral(" B"), soNone);  // frees the item
    EXPECT_EQ(Options->Count(), 1);
    EXPECT_EQ(Options->Find(QStringLiteral("b")), nullptr);
    Options->SetSort(QStringLiteral("c"), soNone);  // nobody carries it: nothing
    EXPECT_EQ(Options->Count(), 1);

    // Unlike SetName, Add with a name stores it untrimmed and in its own case. With soNone it
    // sends no notification.
    TZSortOption* Added = Options->Add(QStringLiteral(" Mixed Case "), soNone);
    EXPECT_EQ(Added->Name(), " Mixed Case ");  // stored unchanged
    EXPECT_EQ(Options->Count(), 2);

    Options->Delete(1);
    Options->Clear();
    EXPECT_EQ(Options->Count(), 0);
    EXPECT_EQ(Listener->Count, 2);  // none of these notified
}

TEST_F(SortOptions, FindReturnsTheFirstOfNamesThatDifferInCaseAndBlanks) {
    TZSortOption* First = Options->Add(QStringLiteral("City"), soAscend);
    Options->Add(QStringLiteral(" CITY "), soDescend);
    // Each Add with a sorting other than soNone notified once.
    EXPECT_EQ(Listener->Count, 2);
    // Both names reduce to "city". Find gives the earlier item, so the lookup stops at the first
    // match.
    EXPECT_EQ(Options->Find(QStringLiteral("city")), First);
    EXPECT_EQ(Options->GetSort(QStringLiteral("CiTy ")), soAscend);
}

TEST_F(SortOptions, InvalidateWithoutListenerAndItemsOutsideACollection) {
    // With no handler, Invalidate and the SetSort after it must run without a listener. Count
    // stays 0.
    Options->OnChange = nullptr;
    EXPECT_NO_THROW(Options->Invalidate());
    Options->SetSort(QStringLiteral("x"), soAscend);
    EXPECT_EQ(Listener->Count, 0);

    // An item of no collection stores its values and notifies nobody.
    TZSortOption* Loose = NewInstanceOf<TZSortOption>();
    // A null owner gives an item outside any collection. Its setters still normalise and store the
    // values.
    Loose->Create(nullptr);
    Loose->SetName(QStringLiteral(" Loose "));
    Loose->SetSorting(soDescend);
    EXPECT_EQ(Loose->Name(), "loose");
    EXPECT_EQ(Loose->Sorting(), soDescend);
    Loose->Free();
}

TEST_F(SortOptions, ItemClassAndBadIndexes) {
    EXPECT_EQ(Options->ItemClass(), &TZSortOption::ClassInfo());
    // The collection is still empty, so index 0 is out of range.
    EXPECT_THROW(Options->GetItem(0), EListError);
    TZSortOptions* Other = NewInstanceOf<TZSortOptions>();
    // The base item class is refused. The second Create with the right class then succeeds on the
    // same object.
    EXPECT_THROW(Other->Create(&TCollectionItem::ClassInfo()), EInvalidCast);
    Other->Create(&TZSortOption::ClassInfo());
    Other->Free();
}

TEST_F(SortOptions, NameAndSortingArePublished) {
    TZSortOption* Item = Options->Add();
    // The property writers go through the item's setters. The name is normalised, and each change
    // notifies, which gives the count of 2.
    SetStrProp(Item, QStringLiteral("Name"), QStringLiteral(" Total "));
    EXPECT_EQ(Item->Name(), "total");
    SetOrdProp(Item, QStringLiteral("Sorting"), soDescend);
    EXPECT_EQ(Item->Sorting(), soDescend);
    EXPECT_EQ(Listener->Count, 2);
    EXPECT_EQ(GetEnumName(GetPropInfo(Item, QStringLiteral("Sorting"))->PropType, soAscend), "soAscend");
    // "name" finds the "Name" property, so property lookup ignores case.
    EXPECT_EQ(GetStrProp(Item, QStringLiteral("name")), "total");
}

}  // namespace
