// Tests of TCollection and TCollectionItem: items created through the item
// class's record, positions kept current, the Update and Notify hooks,
// freeing and refusing.
#include "Classes.h"

#include <gtest/gtest.h>

#include <ostream>

// Lets gtest print QString values as quoted text in failure messages.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace {

// Counts live TTestItem objects through the constructor and destructor; TearDown expects zero, so
// every test must see all its items freed.
int GLiveItems = 0;
QStringList GLog;  // hook calls, in order

class TTestItem : public TCollectionItem {
    Z_DECLARE_CLASS(TTestItem, TCollectionItem)
public:
    // Value is set before Inherited::Create, so the "added" notification already logs 100;
    // throwing after that call lets a test check that a half-made item is removed and destroyed.
    void Create(TCollection* ACollection) override {
        Value = 100;
        Inherited::Create(ACollection);
        if (FailCreate)
            throw EConvertError(QStringLiteral("cannot create"));
    }
    // With Refuse set, Abort throws EAbort before Inherited::Destroy runs, so the item survives
    // Delete, Clear and Free.
    void Destroy() override {
        if (Refuse)
            Abort();
        Inherited::Destroy();
    }
    // Only another TTestItem supplies Value; any other or null source goes to the inherited
    // Assign.
    void Assign(TPersistent* Source) override {
        if (TTestItem* From = Source ? Source->As<TTestItem>() : nullptr) {
            Value = From->Value;
            return;
        }
        Inherited::Assign(Source);
    }
    // Changed(false) makes the collection call Update with this single item, which is logged as
    // "update 5" rather than "update all".
    void Touch() { Changed(false); }

    int Value = 0;
    bool Refuse = false;
    // Static, so a test can make the next Create fail; the test must reset it, or later Adds would
    // throw.
    static inline bool FailCreate = false;

protected:
    // The protected constructor and destructor mean instances come from the class record and end
    // through Free.
    TTestItem() { ++GLiveItems; }
    ~TTestItem() override { --GLiveItems; }
};

class TAbstractItem : public TCollectionItem {
    Z_DECLARE_CLASS(TAbstractItem, TCollectionItem)
public:
    // The pure virtual makes the class abstract; it also serves as an item class that TTestItem
    // does not derive from.
    virtual void Nothing() = 0;
};

// A null item means the hook concerns the whole collection. The cast assumes every item is a
// TTestItem.
QString ItemText(TCollectionItem* Item) {
    return Item ? QString::number(static_cast<TTestItem*>(Item)->Value) : QStringLiteral("all");
}

class TTestCollection : public TCollection {
    Z_DECLARE_CLASS(TTestCollection, TCollection)
protected:
    void Update(TCollectionItem* Item) override { GLog << QStringLiteral("update ") + ItemText(Item); }
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override {
        // Action is used as an index into this array, and the expected log strings rely on this
        // order.
        static const char* const Names[] = {"added", "extracting", "deleting"};
        GLog << QStringLiteral("%1 %2").arg(QLatin1String(Names[Action]), ItemText(Item));
    }
};

}  // namespace

Z_IMPLEMENT_CLASS(TTestItem) {}
Z_IMPLEMENT_CLASS(TAbstractItem) {}
Z_IMPLEMENT_CLASS(TTestCollection) {}

namespace {

struct CollectionTest : ::testing::Test {
    void SetUp() override {
        GLog.clear();
        Coll = NewInstanceOf<TTestCollection>();
        // Collections are built in two steps: NewInstanceOf, then Create with the item class
        // record.
        Coll->Create(&TTestItem::ClassInfo());
    }
    void TearDown() override {
        // Tests that free Coll themselves set it to null, so it is not freed twice.
        if (Coll)
            Coll->Free();
        EXPECT_EQ(GLiveItems, 0);
    }
    // Adds items with the given values.
    void AddValues(std::initializer_list<int> Values) {
        for (int V : Values)
            static_cast<TTestItem*>(Coll->Add())->Value = V;
    }
    // The values in collection order; checks that every item knows its place.
    QList<int> Values() const {
        QList<int> Result;
        for (int I = 0; I < Coll->Count(); ++I) {
            TCollectionItem* Item = Coll->Items(I);
            EXPECT_EQ(Item->Index(), I);
            EXPECT_EQ(Item->Collection(), Coll);
            Result << static_cast<TTestItem*>(Item)->Value;
        }
        return Result;
    }
    TTestCollection* Coll = nullptr;
};

TEST_F(CollectionTest, AddCreatesItemsOfTheItemClass) {
    TCollectionItem* First = Coll->Add();
    TCollectionItem* Second = Coll->Add();
    EXPECT_EQ(First->ClassType(), &TTestItem::ClassInfo());
    EXPECT_EQ(static_cast<TTestItem*>(First)->Value, 100);  // its Create ran
    EXPECT_EQ(Coll->Count(), 2);
    EXPECT_EQ(Second->Index(), 1);
    // IDs grow with creation order, and FindItemID returns null for an unknown ID such as -1.
    EXPECT_LT(First->ID(), Second->ID());
    EXPECT_EQ(Coll->FindItemID(Second->ID()), Second);
    EXPECT_EQ(Coll->FindItemID(-1), nullptr);
    EXPECT_EQ(Second->GetNamePath(), QStringLiteral("TTestCollection[1]"));
    EXPECT_EQ(Second->GetOwner(), Coll);
    EXPECT_EQ(GLiveItems, 2);
}

TEST_F(CollectionTest, IndexesFollowInsertDeleteAndMoves) {
    AddValues({0, 1, 2, 3});
    EXPECT_EQ(Values(), QList<int>({0, 1, 2, 3}));
    static_cast<TTestItem*>(Coll->Insert(1))->Value = 9;
    EXPECT_EQ(Values(), QList<int>({0, 9, 1, 2, 3}));
    // Index 5 equals Count, so Insert appends.
    static_cast<TTestItem*>(Coll->Insert(5))->Value = 8;  // at the end
    EXPECT_EQ(Values(), QList<int>({0, 9, 1, 2, 3, 8}));
    Coll->Delete(0);
    EXPECT_EQ(Values(), QList<int>({9, 1, 2, 3, 8}));
    // Moving the last item to 1 shifts the others back: 9,1,2,3,8 becomes 9,8,1,2,3.
    Coll->Items(4)->SetIndex(1);
    EXPECT_EQ(Values(), QList<int>({9, 8, 1, 2, 3}));
    Coll->Items(0)->SetIndex(4);
    EXPECT_EQ(Values(), QList<int>({8, 1, 2, 3, 9}));
    Coll->Items(2)->Free();  // freeing an item takes it out
    EXPECT_EQ(Values(), QList<int>({8, 1, 3, 9}));
    Coll->Clear();
    EXPECT_EQ(Coll->Count(), 0);
}

TEST_F(CollectionTest, BadIndexesRaiseListErrors) {
    AddValues({0, 1, 2});
    // Insert accepts Count, but 4 exceeds the count of 3; SetIndex(3) also fails with three items.
    const auto ExpectIndexError = [](auto&& Call, int Index) {
        try {
            Call();
            ADD_FAILURE() << "index " << Index << " accepted";
        } catch (const EListError& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("List index out of bounds (%1)").arg(Index));
        }
    };
    ExpectIndexError([&] { Coll->Items(5); }, 5);
    ExpectIndexError([&] { Coll->Items(-1); }, -1);
    ExpectIndexError([&] { Coll->Delete(3); }, 3);
    ExpectIndexError([&] { Coll->Insert(4); }, 4);
    ExpectIndexError([&] { Coll->Items(0)->SetIndex(3); }, 3);
    EXPECT_EQ(Values(), QList<int>({0, 1, 2}));
}

TEST_F(CollectionTest, HooksReportChangesOutsideUpdates) {
    TCollectionItem* Item = Coll->Add();
    EXPECT_EQ(GLog, QStringList({"added 100", "update all"}));

    GLog.clear();
    static_cast<TTestItem*>(Item)->Value = 5;
    static_cast<TTestItem*>(Item)->Touch();
    EXPECT_EQ(GLog, QStringList({"update 5"}));

    GLog.clear();
    Coll->BeginUpdate();
    Coll->Add();
    Coll->Add();
    Coll->Items(2)->SetIndex(0);
    // Inside BeginUpdate the "added" notifications still arrive, but Update is held back and the
    // move logs nothing; EndUpdate then issues a single "update all".
    EXPECT_EQ(GLog, QStringList({"added 100", "added 100"}));
    Coll->EndUpdate();
    EXPECT_EQ(GLog.last(), QStringLiteral("update all"));
    EXPECT_EQ(GLog.size(), 3);

    GLog.clear();
    // After the move the order is 100, 5, 100, so index 1 holds the item with value 5.
    Coll->Delete(1);  // the item with value 5
    EXPECT_EQ(GLog, QStringList({"deleting 5", "extracting 5", "update all"}));

    GLog.clear();
    Coll->Clear();
    // Clear sends only "extracting" for each item, with no "deleting", followed by one "update
    // all".
    EXPECT_EQ(GLog, QStringList({"extracting 100", "extracting 100", "update all"}));
}

TEST_F(CollectionTest, RefusingItemStaysWhereItWas) {
    AddValues({0, 1, 2});
    TTestItem* Stubborn = static_cast<TTestItem*>(Coll->Items(1));
    Stubborn->Refuse = true;
    EXPECT_THROW(Coll->Delete(1), EAbort);
    EXPECT_EQ(Values(), QList<int>({0, 1, 2}));
    // The list ends as {0,1}, so Clear removed item 2 first, working back from the end until the
    // refusing item threw.
    EXPECT_THROW(Coll->Clear(), EAbort);  // stops at the refusing item
    EXPECT_EQ(Values(), QList<int>({0, 1}));

    // Destroying the collection leaves it alive outside.
    Coll->Free();
    Coll = nullptr;
    EXPECT_EQ(GLiveItems, 1);
    EXPECT_EQ(Stubborn->Collection(), nullptr);
    EXPECT_EQ(Stubborn->Index(), -1);
    Stubborn->Refuse = false;
    // With Refuse cleared, Free destroys the item, so TearDown's count can reach zero.
    Stubborn->Free();
}

TEST_F(CollectionTest, FailedItemCreationLeavesNoTrace) {
    AddValues({1});
    TTestItem::FailCreate = true;
    EXPECT_THROW(Coll->Add(), EConvertError);
    TTestItem::FailCreate = false;
    EXPECT_EQ(Values(), QList<int>({1}));
    EXPECT_EQ(GLiveItems, 1);
}

TEST_F(CollectionTest, AssignCopiesTheItems) {
    AddValues({3, 4});
    TTestCollection* Copy = NewInstanceOf<TTestCollection>();
    Copy->Create(&TTestItem::ClassInfo());
    static_cast<TTestItem*>(Copy->Add())->Value = 99;
    // Assign drops the existing item (99) and builds new items owned by Copy, copying Value
    // through TTestItem::Assign.
    Copy->Assign(Coll);
    ASSERT_EQ(Copy->Count(), 2);
    EXPECT_EQ(static_cast<TTestItem*>(Copy->Items(1))->Value, 4);
    EXPECT_EQ(Copy->Items(1)->Collection(), Copy);

    TStringList* Strings = new TStringList;
    try {
        Copy->Assign(Strings);
        ADD_FAILURE() << "assigned a string list";
    } catch (const EConvertError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Cannot assign a TStringList to a TTestCollection"));
    }
    Strings->Free();
    Copy->Free();
}

TEST_F(CollectionTest, ItemsMoveBetweenCollectionsOfTheirClassOnly) {
    AddValues({1, 2});
    TTestCollection* Other = NewInstanceOf<TTestCollection>();
    Other->Create(&TTestItem::ClassInfo());
    TCollection* Plain = NewInstanceOf<TCollection>();
    Plain->Create(&TAbstractItem::ClassInfo());

    TCollectionItem* Item = Coll->Items(0);
    // The item leaves Coll and is appended to Other at index 0.
    Item->SetCollection(Other);
    EXPECT_EQ(Values(), QList<int>({2}));
    EXPECT_EQ(Item->Collection(), Other);
    EXPECT_EQ(Item->Index(), 0);
    // Plain's item class is TAbstractItem, so the move is refused with EListError and the item
    // stays in Other.
    EXPECT_THROW(Item->SetCollection(Plain), EListError);  // not a TAbstractItem
    EXPECT_EQ(Item->Collection(), Other);
    EXPECT_EQ(Other->Count(), 1);
    Plain->Free();
    Other->Free();
    // Freeing Other frees the moved item; the item with value 2 in Coll is freed by TearDown.
    EXPECT_EQ(GLiveItems, 1);
}

TEST(CollectionClasses, ItemClassMustBeAConcreteItemClass) {
    TCollection* Coll = NewInstanceOf<TCollection>();
    // A class record that is not an item class is rejected with EInvalidCast.
    EXPECT_THROW(Coll->Create(&TStringList::ClassInfo()), EInvalidCast);
    Coll->Create(&TAbstractItem::ClassInfo());
    // An abstract item class is accepted, but Add fails with EInvalidOperation and adds nothing.
    EXPECT_THROW(Coll->Add(), EInvalidOperation);
    EXPECT_EQ(Coll->Count(), 0);
    Coll->Free();
}

}  // namespace
