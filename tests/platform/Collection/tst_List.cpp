// Tests of TList, the list of untyped pointers.
#include "Classes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Items are addresses into this array, so Contents can turn each item back into its number and
// expectations can be written as plain ints.
int N[8] = {0, 1, 2, 3, 4, 5, 6, 7};

// Logs what the list tells Notify.
class TLoggingList : public TList {
    Z_DECLARE_CLASS(TLoggingList, TList)
public:
    // Each Notify call is appended in call order, so a test can compare the whole sequence at
    // once.
    std::vector<std::pair<void*, TListNotification>> Log;

protected:
    // Records the pair and does nothing else, so the list behaves exactly as a plain TList would.
    void Notify(void* Ptr, TListNotification Action) override { Log.emplace_back(Ptr, Action); }
};

}  // namespace

Z_IMPLEMENT_CLASS(TLoggingList) {}

namespace {

// Dereferences each item as an int and maps a nullptr item to -1, so the padding added by SetCount
// shows up as -1 in expectations.
QList<int> Contents(const TList* L) {
    QList<int> Result;
    for (int I = 0; I < L->Count(); ++I)
        Result << (L->Items(I) ? *static_cast<int*>(L->Items(I)) : -1);
    return Result;
}

struct ListTest : ::testing::Test {
    TOwnedPtr<TLoggingList> L{new TLoggingList};
};

// Trace: Add gives [1] then [1,3]; Insert(1) gives [1,2,3]; Insert(0) gives [0,1,2,3]; Insert(4)
// on a count of 4 appends. So an index equal to Count is valid for Insert.
TEST_F(ListTest, AddInsertDeleteRemove) {
    EXPECT_EQ(L->Add(&N[1]), 0);
    EXPECT_EQ(L->Add(&N[3]), 1);
    L->Insert(1, &N[2]);
    L->Insert(0, &N[0]);
    L->Insert(4, &N[4]);
    EXPECT_EQ(Contents(L.get()), QList<int>({0, 1, 2, 3, 4}));
    EXPECT_EQ(L->IndexOf(&N[3]), 3);
    EXPECT_EQ(L->IndexOf(&N[7]), -1);
    EXPECT_EQ(L->First(), &N[0]);
    EXPECT_EQ(L->Last(), &N[4]);
    // Delete(0) leaves [1,2,3,4]. Remove then returns the index the item had, 2, and -1 once it is
    // gone. Extract returns the pointer itself, then nullptr.
    L->Delete(0);
    EXPECT_EQ(L->Remove(&N[3]), 2);
    EXPECT_EQ(L->Remove(&N[3]), -1);
    EXPECT_EQ(L->Extract(&N[4]), &N[4]);
    EXPECT_EQ(L->Extract(&N[4]), nullptr);
    EXPECT_EQ(Contents(L.get()), QList<int>({1, 2}));
    // Put replaces the item in place without shifting the others.
    L->Put(0, &N[5]);
    EXPECT_EQ(Contents(L.get()), QList<int>({5, 2}));
}

// Trace: a nullptr item is silent in both directions. Extract reports lnExtracted rather than
// lnDeleted. Put over the nullptr reports only the new item as added, and Clear reports the one
// non-null item left.
TEST_F(ListTest, NotifyHearsOfEveryItem) {
    L->Add(&N[1]);
    L->Add(nullptr);  // null items are not reported
    L->Add(&N[2]);
    L->Delete(0);
    L->Extract(&N[2]);
    L->Put(0, &N[3]);
    L->Clear();
    const std::vector<std::pair<void*, TListNotification>> Expected = {
        {&N[1], lnAdded}, {&N[2], lnAdded}, {&N[1], lnDeleted}, {&N[2], lnExtracted},
        {&N[3], lnAdded}, {&N[3], lnDeleted}};
    EXPECT_EQ(L->Log, Expected);
    EXPECT_EQ(L->Count(), 0);
}

// Each call must raise EListError whose message carries the offending index: the second index for
// Exchange(0,2) and the first for Move(-1,0). Insert accepts Count (2 here) but rejects 3.
TEST_F(ListTest, BadIndexesRaiseListIndexErrors) {
    L->Add(&N[0]);
    L->Add(&N[1]);
    struct Case {
        std::function<void()> Call;
        int Index;
    };
    const Case Cases[] = {
        {[&] { L->Items(2); }, 2},        {[&] { L->Items(-1); }, -1},
        {[&] { L->Delete(5); }, 5},       {[&] { L->Insert(3, nullptr); }, 3},
        {[&] { L->Put(2, nullptr); }, 2}, {[&] { L->Exchange(0, 2); }, 2},
        {[&] { L->Move(-1, 0); }, -1},
    };
    for (const Case& C : Cases) {
        try {
            C.Call();
            // Reached only when the call returned without raising.
            ADD_FAILURE() << "index " << C.Index << " accepted";
        } catch (const EListError& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("List index out of bounds (%1)").arg(C.Index));
        }
    }
    // None of the rejected calls changed the list.
    EXPECT_EQ(Contents(L.get()), QList<int>({0, 1}));
    TOwnedPtr<TList> Empty(new TList);
    // First and Last raise on an empty list rather than return nullptr.
    EXPECT_THROW(Empty->First(), EListError);
    EXPECT_THROW(Empty->Last(), EListError);
}

// Trace: [3,1,4,0,2]; Exchange swaps the ends to [2,1,4,0,3]; Move(2,0) lifts the 4 to the front;
// Move(0,4) sends it to the end, giving [2,1,0,3,4].
TEST_F(ListTest, ExchangeMoveSortPack) {
    for (int I : {3, 1, 4, 0, 2})
        L->Add(&N[I]);
    L->Exchange(0, 4);
    EXPECT_EQ(Contents(L.get()), QList<int>({2, 1, 4, 0, 3}));
    L->Move(2, 0);
    EXPECT_EQ(Contents(L.get()), QList<int>({4, 2, 1, 0, 3}));
    L->Move(0, 4);
    EXPECT_EQ(Contents(L.get()), QList<int>({2, 1, 0, 3, 4}));
    // The comparator's sign comes from subtracting the two values; values from 0 to 7 cannot
    // overflow.
    L->Sort([](void* A, void* B) { return *static_cast<int*>(A) - *static_cast<int*>(B); });
    EXPECT_EQ(Contents(L.get()), QList<int>({0, 1, 2, 3, 4}));

    L->SetCount(7);  // two nullptr items
    EXPECT_EQ(Contents(L.get()), QList<int>({0, 1, 2, 3, 4, -1, -1}));
    // With nullptr at index 1 too, Pack drops all three nullptr items: [0,-1,2,3,4,-1,-1] becomes
    // [0,2,3,4].
    L->Put(1, nullptr);
    L->Pack();
    EXPECT_EQ(Contents(L.get()), QList<int>({0, 2, 3, 4}));
    // A smaller count truncates from the end.
    L->SetCount(2);
    EXPECT_EQ(Contents(L.get()), QList<int>({0, 2}));
}

TEST_F(ListTest, CapacityNeverBelowCount) {
    L->SetCapacity(100);
    // Only a lower bound is checked, since the list may reserve more than was asked.
    EXPECT_GE(L->Capacity(), 100);
    L->Add(&N[0]);
    L->Add(&N[1]);
    try {
        L->SetCapacity(1);
        ADD_FAILURE() << "capacity below count accepted";
    } catch (const EListError& E) {
        // The message carries the requested capacity, and the existing items stay as they were.
        EXPECT_EQ(E.Message(), QStringLiteral("List capacity out of bounds (1)"));
    }
    EXPECT_EQ(Contents(L.get()), QList<int>({0, 1}));
}

}  // namespace
