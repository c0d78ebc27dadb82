// Tests of the list entry (TZorbelKey), the object list (TZorbelList) and
// its loading, and of the links between objects and lists, over the
// in-memory persistent class and the in-memory list class.
//
// Background slices and preloading steps are deferred calls: a test runs
// one tick of the system object's queue with Tick() and never waits for
// the timer.
#include "MemoryZorbel.h"
#include "StatusRecorder.h"
#include "ZorbelFixture.h"

#include "Application.h"
#include "Z_Base.h"
#include "Z_Debug.h"
#include "Z_System.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace ztest;

namespace {

// Exercises the list entries, object lists, monitors and background loading against the in-memory
// store, checking each outcome through monitor notifications, the store's operation log, debug
// lines, status events and raised error texts. ListTest sends the error box and beeps into
// counters the tests can read, and empties the system queue before each test. Tick runs one step
// of that queue and then delivers what the step posted to the system window. Records stores rows
// in the memory store and returns their keys, and CompleteList turns those keys into a list that
// is fully read on activation. K makes every key a qint32 Variant, so comparisons that take the
// type into account see the same type each time.
Variant K(int I) { return Variant(qint32(I)); }

// A view that follows a list: records every (operation, index) it hears and
// may act on each call.
class TMonitor : public TObject {
public:
    TMonitor() = default;
    ~TMonitor() override = default;

    // The call is recorded before the hook runs, so a monitor whose hook removes it from the list
    // still has that call in Calls.
    void Heard(TZorbelList* List, TZNotificationType Operation, int Index) {
        Calls.append({Operation, Index});
        if (OnHeard)
            OnHeard(List, Operation, Index);
    }
    // A new method value is built on each call, yet RemoveMonitor accepts one built later than the
    // value given to AddMonitor, so a monitor is matched by its object and method.
    TZListMonitorMethod Method() { return TZListMonitorMethod(this, &TMonitor::Heard); }

    // Notifications in the order they arrived, as (operation, index) pairs with -1 for list-wide
    // events; tests clear this after setup so only the step under test is counted.
    QList<QPair<TZNotificationType, int>> Calls;
    // Optional; when empty the monitor only records what it hears.
    std::function<void(TZorbelList*, TZNotificationType, int)> OnHeard;
};

using Call = QPair<TZNotificationType, int>;

// Keeps each error as "Class: Message", the exact form the tests compare against, for example
// "EZorbelError: slice failed".
class TRecordingErrorBox final : public IErrorBox {
public:
    void ShowError(const QString& ClassName, const QString& Message) override {
        Shown.append(ClassName + QStringLiteral(": ") + Message);
    }
    QStringList Shown;
};

// A global because the beep handler is a plain function; SetUp resets it so each test counts only
// its own beeps.
int Beeps = 0;
void CountBeep() { ++Beeps; }

class ListTest : public ZorbelFixture {
protected:
    // The base SetUp runs first because it provides System, which the queue drain below needs.
    void SetUp() override {
        ZorbelFixture::SetUp();
        Application()->SetErrorBox(&Box);
        Beeps = 0;
        SetBeepHandler(&CountBeep);
        // Nothing of an earlier test waits in the queue.
        while (System->PostedMethodCount() > 0)
            Tick();
    }
    // Handlers are detached and the global read-ahead default is restored before the base
    // teardown, so a test that turned Z_DEFAULTREADAHEAD off cannot affect later tests.
    void TearDown() override {
        SetBeepHandler(nullptr);
        Application()->SetErrorBox(nullptr);
        Z_DEFAULTREADAHEAD = true;
        ZorbelFixture::TearDown();
    }

    // One tick of the queue, then the window's delivery of what it handed out.
    void Tick() {
        // Runs one queued call directly, without waiting for the timer.
        System->PostTimer_Execute(nullptr);
        // Some steps are handed to the system window rather than run in place; this delivers them
        // so one Tick covers a full step.
        QCoreApplication::sendPostedEvents(System->Handle(), 0);
    }

    // Stores records From..To and answers their keys as rows.
    std::vector<Variant> Records(int From, int To) {
        // Example: Records(1, 3) stores keys 1, 2, 3 named Name1..Name3 with values 1..3, and
        // returns {1, 2, 3}.
        std::vector<Variant> Rows;
        for (int I = From; I <= To; ++I) {
            MemoryStore().Put(K(I), QStringLiteral("Name%1").arg(I), I);
            Rows.push_back(K(I));
        }
        return Rows;
    }

    // A complete list of the rows From..To (stored records), read at once.
    TMemoryList* CompleteList(int From, int To, TZorbelClass Cls = &TMemoryZorbel::ClassInfo()) {
        TMemoryList* List = NewMemoryList(Records(From, To), Cls);
        // Read-ahead must be off before activation; otherwise activation reads only part of the
        // list and leaves the rest to background ticks.
        List->SetReadAhead(false);
        List->SetActive(true);
        return List;
    }

    // The keys of the objects read from the store, in order.
    QStringList Reads() const { return MemoryStore().LogOf(QStringLiteral("Read")); }

    // Installed as the application error box in SetUp, so errors from background slices end up in
    // Shown and not in a dialog.
    TRecordingErrorBox Box;
};

}  // namespace

// ---------------------------------------------------------------------------
// The list entry.

TEST_F(ListTest, AFreshEntryHasANullKeyAndNoObject) {
    TMemoryList* List = NewMemoryList();
    // Going through the collection's own Add skips the list's Add, which gives the entry no key
    // and no class.
    auto* Entry = static_cast<TZorbelKey*>(List->TCollection::Add());
    EXPECT_TRUE(VarIsNull(Entry->Key()));
    EXPECT_FALSE(Entry->Active());
    EXPECT_EQ(Entry->List(), List);
    // Binding nil fails and leaves the entry inactive.
    EXPECT_FALSE(Entry->SetZorbel(nullptr));
    EXPECT_FALSE(Entry->Active());
    EXPECT_EQ(List->EntryCount(), 1);
    // Free(false) returns true only once the list has actually been freed.
    EXPECT_TRUE(List->Free(false));
}

// An entry class of its own, larger than the plain entry.
class TBigKey : public TZorbelKey {
    // Mark is filled with 'x' so that any write by other entries into this larger block is
    // detected at the end.
    Z_DECLARE_CLASS(TBigKey, TZorbelKey)
public:
    char Mark[200] = {};

protected:
    TBigKey() = default;
};
Z_IMPLEMENT_CLASS(TBigKey) {}

TEST_F(ListTest, EntriesKeepTheirKeysWhileOthersComeAndGo) {
    // Entries freed and made again in between, beside an entry of a
    // larger class.
    TMemoryList* A = NewMemoryList();
    TMemoryList* B = NewMemoryList();
    A->SetActive(true);
    B->SetActive(true);
    auto* Big = NewInstanceOf<TBigKey>();
    Big->Create(nullptr);
    std::fill(std::begin(Big->Mark), std::end(Big->Mark), 'x');
    // A and B grow together so their entries are created one after another in memory.
    for (int I = 0; I < 3000; ++I) {
        A->Add(K(I), &TMemoryZorbel::ClassInfo());
        B->Add(K(-I), &TMemoryZorbel::ClassInfo());
    }
    // Counts down by two from 2999, which removes odd indices 2999, 2997, ... 1 and leaves keys 0,
    // 2, ... 2998, so A->Keys(I) equals 2*I.
    for (int I = A->EntryCount() - 1; I >= 0; I -= 2)
        A->RemoveIndex(I);
    for (int I = 0; I < 1500; ++I)
        B->Add(K(10000 + I), &TMemoryZorbel::ClassInfo());
    ASSERT_EQ(A->EntryCount(), 1500);
    ASSERT_EQ(B->EntryCount(), 4500);
    for (int I = 0; I < 1500; ++I)
        ASSERT_EQ(CInt64(A->Keys(I)), 2 * I);
    for (int I = 0; I < 4500; ++I)
        ASSERT_EQ(CInt64(B->Keys(I)), I < 3000 ? -I : 10000 + I - 3000);
    // All 200 marks intact means no entry of A or B wrote into the larger entry.
    EXPECT_EQ(std::count(std::begin(Big->Mark), std::end(Big->Mark), 'x'), 200);
    Big->Free();
    EXPECT_TRUE(A->Free(false));
    EXPECT_TRUE(B->Free(false));
}

TEST_F(ListTest, EntriesThatLeaveTheirListOutliveIt) {
    // Entries made by the list's own path (side by side with their
    // neighbours) taken out of the list, the list freed, then the entries:
    // each keeps its key to the end, whichever goes first - also while
    // other lists make their entries in the memory the freed list's other
    // entries left.
    TMemoryList* List = NewMemoryList();
    List->SetActive(true);
    for (int I = 0; I < 1000; ++I)
        List->Add(K(I), &TMemoryZorbel::ClassInfo());
    std::vector<TZorbelKey*> Kept;
    for (int I : {999, 600, 300, 0})
        Kept.push_back(List->Entry(I));
    // Detaching takes each entry out of the list without freeing it, so the count falls from 1000
    // to 996.
    for (TZorbelKey* E : Kept)
        E->SetCollection(nullptr);
    EXPECT_EQ(List->EntryCount(), 996);
    EXPECT_TRUE(List->Free(false));
    // Two rounds of 2000 entries, likely placed in memory the freed list left behind, must not
    // overwrite the four detached entries.
    for (int Round = 0; Round < 2; ++Round) {
        TMemoryList* Next = NewMemoryList();
        Next->SetActive(true);
        for (int I = 0; I < 2000; ++I)
            Next->Add(K(-I), &TMemoryZorbel::ClassInfo());
        for (int I = 0; I < 2000; ++I)
            ASSERT_EQ(CInt64(Next->Keys(I)), -I) << Round;
        EXPECT_TRUE(Next->Free(false));
    }
    const int Expected[] = {999, 600, 300, 0};
    for (size_t I = 0; I < Kept.size(); ++I) {
        EXPECT_EQ(CInt64(Kept[I]->Key()), Expected[I]);
        // A detached entry reports no list, even after that list has been freed.
        EXPECT_EQ(Kept[I]->List(), nullptr);
        Kept[I]->Free();
    }
}

TEST_F(ListTest, AnEntryBindsItsObjectOnceAndRefreshesItsTouchTime) {
    // A fixed clock lets the test compare the touch time exactly: 1000 at binding, 5000 on the
    // second access.
    FixClock(1000);
    TMemoryList* List = CompleteList(1, 1);
    TZorbelKey* Entry = List->Entry(0);
    EXPECT_FALSE(Entry->Active());
    TZorbel* Z = Entry->Zorbel();
    ASSERT_NE(Z, nullptr);
    EXPECT_TRUE(Entry->Active());
    EXPECT_EQ(Z->ParentListCount(), 1);
    EXPECT_EQ(Z->ParentList(0), List);
    EXPECT_EQ(Z->KeyItem(0), Entry);

    // Debug queries below see only lines written after this mark, so they cover just the second
    // access.
    Debug.Mark();
    Clock = 5000;
    // The second access returns the bound object, sets its touch tick to the current clock and
    // neither reads the store nor asks the cache.
    EXPECT_EQ(Entry->Zorbel(), Z);
    EXPECT_EQ(Z->TouchTick(), 5000U);
    EXPECT_EQ(Reads(), QStringList{QStringLiteral("Read 1 0")});  // read once
    EXPECT_TRUE(Debug.Containing(QStringLiteral("retrieved from cache")).isEmpty());  // not asked again
}

TEST_F(ListTest, DeactivatingAnEntryOfAStoredObjectKeepsClassAndKey) {
    TMemoryList* List = CompleteList(1, 1);
    TZorbelKey* Entry = List->Entry(0);
    TZorbel* Z = Entry->Zorbel();
    // Unbinding an entry of a stored object keeps its class and key so it can be bound again
    // later.
    Entry->SetActive(false);
    EXPECT_FALSE(Entry->Active());
    EXPECT_EQ(Entry->ZorbelClass(), &TMemoryZorbel::ClassInfo());
    EXPECT_EQ(CStr(Entry->Key()), QStringLiteral("1"));
    EXPECT_EQ(Z->ParentListCount(), 0);
    Entry->SetActive(true);
    // Rebinding returns the same object, because it is still in the cache.
    EXPECT_EQ(Entry->BoundZorbel(), Z);  // what the system object answers: the cached object
}

TEST_F(ListTest, AnEntryOfANewObjectLeavesItsListWhenReleased) {
    TMemoryList* List = CompleteList(1, 1);
    TMonitor Monitor;
    List->AddMonitor(Monitor.Method());
    TMemoryZorbel* Fresh = NewMemoryZorbel();
    // AddZorbel with index -1 appends, so it returns 1 after the one stored row.
    EXPECT_EQ(List->AddZorbel(Fresh, -1), 1);
    Monitor.Calls.clear();

    // An entry of an unsaved object has no key to rebind with, so deactivating it removes the
    // entry completely.
    List->Entry(1)->SetActive(false);
    EXPECT_EQ(List->EntryCount(), 1);
    EXPECT_EQ(Fresh->ParentListCount(), 0);
    EXPECT_TRUE(Monitor.Calls.isEmpty());  // the monitors are not told
    List->RemoveMonitor(Monitor.Method());
    Fresh->Free();
}

TEST_F(ListTest, AnEntryWithoutClassOrValidKeyGivesNilAndBeeps) {
    // A list with no item class, so the entry below has nothing to fall back on.
    TZorbelList* List = NewZorbelList(&TZorbelList::ClassInfo(), nullptr, nullptr);
    List->SetActive(true);
    auto* NoClass = static_cast<TZorbelKey*>(List->TCollection::Add());
    // Sets a key but passes no class.
    NoClass->SetKey(nullptr, K(1));
    // Adds an entry with a class but a null key; it lands at index 1.
    EXPECT_EQ(List->_Add(Variant::Null(), &TMemoryZorbel::ClassInfo(), -1), 1);
    EXPECT_EQ(List->Items(0), nullptr);
    EXPECT_EQ(List->Items(1), nullptr);
    EXPECT_EQ(List->Items(1), nullptr);
    // Three reads give three beeps: nothing is cached, and each failed read beeps again.
    EXPECT_EQ(Beeps, 3);  // every time it is asked
    EXPECT_TRUE(List->Free(false));
}

TEST_F(ListTest, DestroyingAStoredObjectLeavesUnboundEntriesWithClassAndKey) {
    TMemoryList* First = CompleteList(7, 7);
    TMemoryList* Second = CompleteList(7, 7);
    // Both lists resolve key 7 to the same cached object, which therefore has two parent lists.
    TZorbel* Z = First->Items(0);
    ASSERT_EQ(Second->Items(0), Z);
    EXPECT_EQ(Z->ParentListCount(), 2);

    // Destruction unbinds the object from every list but leaves each entry's class and key, so
    // they can be read again.
    Z->Destroy();  // as the cache destroys it
    for (TMemoryList* List : {First, Second}) {
        ASSERT_EQ(List->EntryCount(), 1);
        EXPECT_FALSE(List->Entry(0)->Active());
        EXPECT_EQ(List->Entry(0)->ZorbelClass(), &TMemoryZorbel::ClassInfo());
        EXPECT_EQ(CStr(List->Entry(0)->Key()), QStringLiteral("7"));
    }
}

TEST_F(ListTest, DestroyingANewObjectRemovesItsEntries) {
    TMemoryList* First = CompleteList(1, 1);
    TMemoryList* Second = CompleteList(1, 1);
    TMemoryZorbel* Fresh = NewMemoryZorbel();
    // Inserted first in one list and appended in the other, so its removal is checked at both
    // ends.
    First->AddZorbel(Fresh, 0);
    Second->AddZorbel(Fresh, -1);
    // Freeing an unsaved object removes its entries, because without a key they could never be
    // bound again.
    Fresh->Free();
    EXPECT_EQ(First->EntryCount(), 1);
    EXPECT_EQ(CStr(First->Keys(0)), QStringLiteral("1"));
    EXPECT_EQ(Second->EntryCount(), 1);
}

TEST_F(ListTest, UnbindingTheFirstOfTwoEntriesRefreshesTheTouchTimeTheLastDoesNot) {
    FixClock(100);
    TMemoryList* First = CompleteList(1, 1);
    TMemoryList* Second = CompleteList(1, 1);
    TZorbel* Z = First->Items(0);
    Second->Items(0);
    Clock = 200;
    // The first unbinding, with another list still holding the object, refreshes the touch tick to
    // 200.
    First->Entry(0)->SetActive(false);
    EXPECT_EQ(Z->TouchTick(), 200U);
    Clock = 300;
    // The last unbinding leaves the tick at 200 and the object unreferenced.
    Second->Entry(0)->SetActive(false);
    EXPECT_EQ(Z->TouchTick(), 200U);
    EXPECT_FALSE(Z->IsReferenced());
}

// ---------------------------------------------------------------------------
// References between objects.

TEST_F(ListTest, ReferencesMayBeDuplicatedAndEachRemovalTakesOneAway) {
    TMemoryZorbel* A = NewMemoryZorbel();
    TMemoryZorbel* B = NewMemoryZorbel();
    // Adding the same child twice gives two separate references on both sides.
    A->RefAddZorbel(B);
    A->RefAddZorbel(B);
    EXPECT_EQ(A->ChildCount(), 2);
    EXPECT_EQ(B->ParentCount(), 2);
    A->RefRemoveZorbel(B);
    EXPECT_EQ(A->ChildCount(), 1);
    EXPECT_EQ(B->ParentCount(), 1);
    // Nil is ignored on removal and on addition, and the counts do not change.
    A->RefRemoveZorbel(nullptr);  // ignored
    A->RefAddZorbel(nullptr);
    EXPECT_EQ(A->ChildCount(), 1);
    // Freeing the parent removes its remaining reference to B, so B's parent count falls to 0.
    A->Free();  // drops its reference on the way
    EXPECT_EQ(B->ParentCount(), 0);
    B->Free();
}

TEST_F(ListTest, ScanForContainersMakesTheActiveListsAgreeAfterASave) {
    TMemoryList* Own = CompleteList(1, 2);
    TMemoryList* Other = CompleteList(1, 2, &TMemoryZorbelChild::ClassInfo());
    TMemoryList* Inactive = NewMemoryList({}, &TMemoryZorbel::ClassInfo());
    TMemoryZorbel* Z = NewMemoryZorbel();
    Z->Save();  // key 1000
    Other->Add(K(1000));
    // A qint16 key of the same value; strict comparison tells it apart from qint32 1000, as the
    // FindIndex checks below show.
    Other->Add(Variant(qint16(1000)));  // not the same key when strict

    // Only the active list of the object's own class gains an entry bound to the saved object.
    Z->ScanForContainers();
    EXPECT_EQ(Own->EntryCount(), 3);
    EXPECT_EQ(Own->Entry(2)->BoundZorbel(), Z);
    EXPECT_EQ(Other->EntryCount(), 3);
    EXPECT_EQ(Other->FindIndex(K(1000), true), -1);
    EXPECT_EQ(Other->FindIndex(K(1000), false), 2);
    // The inactive list is left alone; it would get the row from the store when activated.
    EXPECT_EQ(Inactive->EntryCount(), 0);  // read from the store when activated

    // A second scan adds nothing to a list that already holds the object.
    Z->ScanForContainers();  // held already: nothing more
    EXPECT_EQ(Own->EntryCount(), 3);
}

// ---------------------------------------------------------------------------
// The object list.

TEST_F(ListTest, ANewListIsInactiveEmptyRegisteredAndReadsAhead) {
    // Turns the global default off; the test expects a new memory list to read ahead anyway, and
    // TearDown restores the default.
    Z_DEFAULTREADAHEAD = false;
    TStatusRecorder Events;
    TMemoryList* List = NewMemoryList();
    EXPECT_FALSE(List->Active());
    EXPECT_TRUE(List->ReadAhead());
    EXPECT_EQ(List->Count(), 0);
    // Count on an inactive list returns 0 and writes exactly one debug line.
    EXPECT_EQ(Debug.Count(QStringLiteral("TMemoryList: GetCount invalid when inactive. Returned 0.")), 1);
    EXPECT_EQ(List->Log, QStringList{QStringLiteral("Initialize")});
    // Creation registers the list with the system object, and Free below unregisters it.
    EXPECT_GE(System->ZorbelLists()->IndexOf(static_cast<TObject*>(List)), 0);
    Events.Flush();
    EXPECT_EQ(Events.Texts(seZorbelListCreate), QStringList{QStringLiteral("ZorbelList created (TMemoryList)")});
    // The creation event carries the new list as its object.
    EXPECT_EQ(Events.Flush().back().Obj, List);

    EXPECT_TRUE(List->Free(false));
    EXPECT_EQ(System->ZorbelLists()->IndexOf(static_cast<TObject*>(List)), -1);
    Events.Flush();
    EXPECT_EQ(Events.Texts(seZorbelListDestroy), QStringList{QStringLiteral("Zorbellist destroying (TMemoryList)")});
}

TEST_F(ListTest, AddAtIndexZeroPutsTheEntryFirstAndTellsTheMonitors) {
    TMemoryList* List = CompleteList(1, 3);
    TMonitor Monitor;
    List->AddMonitor(Monitor.Method());
    Monitor.Calls.clear();
    // Index 0 inserts ahead of the existing rows and returns 0; a nil class means the list's own
    // item class.
    EXPECT_EQ(List->Add(K(9), nullptr, 0), 0);
    EXPECT_EQ(CStr(List->Keys(0)), QStringLiteral("9"));
    EXPECT_EQ(CStr(List->Keys(1)), QStringLiteral("1"));
    // The monitor hears one insert at the new index.
    EXPECT_EQ(Monitor.Calls, (QList<Call>{{ntInsert, 0}}));
    List->RemoveMonitor(Monitor.Method());
}

TEST_F(ListTest, AddingChecksClassObjectAndIndexBeforeMakingAnEntry) {
    TZorbelList* NoClass = NewZorbelList(&TZorbelList::ClassInfo(), nullptr, nullptr);
    NoClass->SetActive(true);
    EXPECT_EQ(Raised([&] { NoClass->Add(K(1)); }),
              QStringLiteral("EZorbelError: TZorbelList._Add: Cannot add zorbel because zorbelclass is not determined"));
    EXPECT_EQ(Raised([&] { NoClass->AddZorbel(nullptr, -1); }),
              QStringLiteral("EZorbelError: TZorbelList.AddZorbel: Cannot add nil to list"));
    // The unprefixed _AddZorbel returns -1 for nil instead of raising.
    EXPECT_EQ(NoClass->_AddZorbel(nullptr, 0), -1);
    EXPECT_EQ(Raised([&] { NoClass->Add(K(1), &TMemoryZorbel::ClassInfo(), 1); }),
              QStringLiteral("EListError: List index out of bounds (1)"));
    EXPECT_EQ(NoClass->EntryCount(), 0);  // no orphan entry
    // A negative index other than -1 also appends, so the first entry returns 0.
    EXPECT_EQ(NoClass->Add(K(1), &TMemoryZorbel::ClassInfo(), -5), 0);  // below 0: appended
    EXPECT_TRUE(NoClass->Free(false));
}

TEST_F(ListTest, RemovingOneOfTwoMonitorsLeavesTheOtherCalled) {
    TMemoryList* List = CompleteList(1, 1);
    TMonitor First;
    TMonitor Second;
    List->AddMonitor(First.Method());
    List->AddMonitor(Second.Method());
    List->RemoveMonitor(First.Method());
    // Removing a monitor that is not registered does nothing.
    List->RemoveMonitor(First.Method());  // not registered: nothing
    List->Invalidate();
    EXPECT_TRUE(First.Calls.isEmpty());
    // Only the remaining monitor hears the list-wide invalidate, with index -1.
    EXPECT_EQ(Second.Calls.back(), Call(ntInvalidate, -1));
    EXPECT_EQ(List->GetMonitors().size(), 1U);
    List->RemoveMonitor(Second.Method());
}

TEST_F(ListTest, AReferencedListRefusesToGo) {
    TMemoryList* List = NewMemoryList();
    TMonitor Monitor;
    List->AddMonitor(Monitor.Method());
    TStatusRecorder Events;

    // A registered monitor counts as a reference: Free(false) returns false, and Free(true) and
    // Destroy raise EAbort.
    EXPECT_FALSE(List->Free(false));
    EXPECT_THROW(List->Free(true), EAbort);
    EXPECT_THROW(List->Destroy(), EAbort);
    Events.Flush();
    EXPECT_EQ(Events.Texts(seZorbelListDestroy),
              (QStringList{QStringLiteral("Zorbellist cannot be freed because a reference still exists"),
                           QStringLiteral("Zorbellist cannot be freed because a reference still exists"),
                           QStringLiteral("Zorbellist cannot be destroyed because a reference still exists")}));
    // Each refusal leaves the list alive and still registered.
    EXPECT_GE(System->ZorbelLists()->IndexOf(static_cast<TObject*>(List)), 0);  // untouched

    List->RemoveMonitor(Monitor.Method());
    // With the monitor gone, _AddRef counts from zero to 1, which is again enough to stop Free.
    EXPECT_EQ(List->_AddRef(), 1);
    EXPECT_FALSE(List->Free(false));
    EXPECT_EQ(List->_Release(), 0);
    // A release at zero stays at zero and reports the miscount as an seError event.
    EXPECT_EQ(List->_Release(), 0);
    Events.Flush();
    EXPECT_EQ(Events.Texts(seError),
              QStringList{QStringLiteral(
                  "TMemoryList._Release: called when reference-count already is zero. Please debug refcounting.")});
    EXPECT_TRUE(List->Free(false));
    // Freeing a nil list counts as success.
    EXPECT_TRUE(FreeZorbelList(nullptr, true));
}

TEST_F(ListTest, TheMonitorsFollowTheObjectsOfTheList) {
    TMemoryList* List = CompleteList(1, 2);
    TMemoryZorbel* Z = static_cast<TMemoryZorbel*>(List->Items(1));
    TMemoryZorbel* Fresh = NewMemoryZorbel();
    List->AddZorbel(Fresh);
    TMonitor Monitor;
    List->AddMonitor(Monitor.Method());
    Monitor.Calls.clear();

    Z->SetName(QStringLiteral("changed"));
    Z->Save();
    Fresh->SetName(QStringLiteral("new"));
    Z->Reload();
    // Expected order: modify and save of the row at index 1, a modify with index -1 for the
    // unsaved object's change, then the reload at index 1.
    EXPECT_EQ(Monitor.Calls, (QList<Call>{{ntModify, 1}, {ntSave, 1}, {ntModify, -1}, {ntLoad, 1}}));

    // A committed deletion takes the entry away.
    Monitor.Calls.clear();
    // A committed delete removes the entry and notifies its former index; the unsaved object moves
    // down to index 1.
    EXPECT_TRUE(Z->Delete());
    EXPECT_EQ(Monitor.Calls, (QList<Call>{{ntRemove, 1}}));
    EXPECT_EQ(List->EntryCount(), 2);
    EXPECT_EQ(List->FindIndex(Fresh), 1);
    List->RemoveMonitor(Monitor.Method());
    // The unsaved object's entry is unbound before the object is freed.
    List->Entry(1)->ReleaseZorbel(false);
    Fresh->Free();
}

TEST_F(ListTest, DeleteOfTheListKeepsTheEntriesUntilAllObjectsWent) {
    TMemoryList* List = CompleteList(1, 3);
    TMonitor Monitor;
    List->AddMonitor(Monitor.Method());
    Monitor.Calls.clear();
    int EntriesDuringDeletion = -1;
    MemoryStore().Log.clear();

    // Deleting the list deletes all three objects from the store and then drops every entry at
    // once, without notifying monitors.
    EXPECT_TRUE(List->Delete());
    EntriesDuringDeletion = static_cast<int>(MemoryStore().LogOf(QStringLiteral("Delete")).size());
    EXPECT_EQ(EntriesDuringDeletion, 3);
    EXPECT_EQ(List->EntryCount(), 0);
    EXPECT_TRUE(Monitor.Calls.isEmpty());  // all at once, untold
    EXPECT_FALSE(List->IsDeleting());

    // A refusing object stops the walk and every entry stays.
    TMemoryList* Second = CompleteList(4, 6);
    // The store refuses deletes, so the walk stops at the first object (key 4) and all three
    // entries remain.
    MemoryStore().FailDelete = true;
    MemoryStore().Log.clear();
    EXPECT_FALSE(Second->Delete());
    EXPECT_EQ(MemoryStore().LogOf(QStringLiteral("Delete")), QStringList{QStringLiteral("Delete 4")});
    EXPECT_EQ(Second->EntryCount(), 3);
    List->RemoveMonitor(Monitor.Method());
}

TEST_F(ListTest, DeleteOfAListLetsEveryOtherListsEntryGoWhicheverWasBoundFirst) {
    // Both lists hold the same objects; the deleting list's entries were
    // bound first, so they are the first the objects tell of the removal.
    TMemoryList* Deleting = CompleteList(1, 3);
    TMemoryList* Other = CompleteList(1, 3);
    TMemoryList* Third = CompleteList(2, 3);
    // Binds every entry of all three lists, so each object has several parent lists when the
    // delete starts.
    for (TMemoryList* List : {Deleting, Other, Third})
        for (int I = 0; I < List->EntryCount(); ++I)
            ASSERT_NE(List->GetItem(I), nullptr);
    EXPECT_TRUE(Deleting->Delete());
    EXPECT_EQ(Deleting->EntryCount(), 0);
    // No entry of the other lists is left bound to a deleted object.
    EXPECT_EQ(Other->EntryCount(), 0);
    // Third held only keys 2 and 3, both deleted, so it ends up empty just like Other.
    EXPECT_EQ(Third->EntryCount(), 0);
}

TEST_F(ListTest, InvalidateReloadsAnUnmodifiedListOnly) {
    TMemoryList* List = CompleteList(1, 2);
    TMonitor Monitor;
    List->AddMonitor(Monitor.Method());
    Monitor.Calls.clear();
    List->SetModified();
    // A modified list ignores Invalidate and sends no notification.
    List->Invalidate();
    EXPECT_TRUE(Monitor.Calls.isEmpty());
    // Saving clears the modified mark, so the next Invalidate reloads.
    List->Save(1);  // no longer modified
    EXPECT_FALSE(List->IsModified());
    List->Invalidate();
    // Reloading notifies in this order: clear, load, then invalidate.
    EXPECT_EQ(Monitor.Calls, (QList<Call>{{ntClear, -1}, {ntLoad, -1}, {ntInvalidate, -1}}));
    EXPECT_EQ(List->EntryCount(), 2);

    // Changing the sort options invalidates the list.
    Monitor.Calls.clear();
    // Adding a sort field invalidates the list.
    List->Sorting()->Add(QStringLiteral("Name"), soAscend);
    EXPECT_EQ(Monitor.Calls.back(), Call(ntInvalidate, -1));
    List->RemoveMonitor(Monitor.Method());
}

TEST_F(ListTest, SaveSavesTheBoundObjectsOneLevelLower) {
    TMemoryList* List = CompleteList(1, 3);
    // Only rows 0 and 2 are bound; row 1 stays unbound.
    List->Items(0);
    List->Items(2);
    List->SetModified();
    MemoryStore().Log.clear();
    // Save at level 0 saves no objects, and the list stays modified.
    List->Save(0);
    EXPECT_TRUE(MemoryStore().LogOf(QStringLiteral("Save")).isEmpty());
    EXPECT_TRUE(List->IsModified());
    // Level 2 saves the bound objects (keys 1 and 3) in order and clears the list's modified mark.
    List->Save(2);
    EXPECT_EQ(MemoryStore().LogOf(QStringLiteral("Save")),
              (QStringList{QStringLiteral("Save 1"), QStringLiteral("Save 3")}));
    EXPECT_FALSE(List->IsModified());
    EXPECT_FALSE(List->Entry(1)->Active());  // unbound entries left alone
}

TEST_F(ListTest, SetModifiedMarksTheParentObject) {
    TMemoryZorbel* Owner = NewMemoryZorbel();
    TMemoryList* List = NewMemoryList({}, nullptr, Owner);
    EXPECT_EQ(List->Parent(), Owner);
    EXPECT_EQ(List->ZorbelClass(), &TMemoryZorbel::ClassInfo());  // nil means the list's own item class
    // Marking the list also marks its parent object.
    List->SetModified();
    EXPECT_TRUE(List->IsModified());
    EXPECT_TRUE(Owner->IsModified());
    EXPECT_TRUE(List->Free(false));
    Owner->Free();
}

TEST_F(ListTest, FindIndexComparesKeysWithAndWithoutTheirType) {
    TMemoryList* List = CompleteList(1, 1);
    // Appends a qint16 key 5 at index 1 next to qint32 key 1.
    List->Add(Variant(qint16(5)));
    struct Case {
        Variant Key;
        bool Strict;
        int Expected;
    };
    // Non-strict matching compares values across types (qint32 5 and 5.0 match qint16 5); strict
    // matching also needs the same type.
    const Case Cases[] = {
        {Variant(qint32(5)), false, 1},
        {Variant(qint32(5)), true, -1},
        {Variant(qint16(5)), true, 1},
        {Variant(5.0), false, 1},
        {Variant(qint32(6)), false, -1},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(List->FindIndex(C.Key, C.Strict), C.Expected) << KeyToStr(C.Key).toStdString() << C.Strict;
    EXPECT_EQ(List->FindZorbel(Variant(qint32(1))), List->Items(0));
    EXPECT_EQ(List->FindZorbel(Variant(qint32(8))), nullptr);

    // The four rejected calls below each write one debug line, in call order, and return -1 or
    // nil.
    Debug.Mark();
    EXPECT_EQ(List->FindIndex(Unassigned, false), -1);
    EXPECT_EQ(List->FindIndex(nullptr), -1);
    EXPECT_EQ(List->FindZorbel(QStringLiteral("Name"), Variant(QStringLiteral("x")), {}), nullptr);
    List->SetActive(false);
    EXPECT_EQ(List->FindIndex(K(1), false), -1);
    EXPECT_EQ(Debug.Lines(),
              (QStringList{QStringLiteral("TMemoryList: FindIndex(Key, StrictCheck) called with no Key"),
                           QStringLiteral("TMemoryList: FindIndex([Zorbel]) called without zorbel"),
                           QStringLiteral("TMemoryList: FindZorbel([Names], [Values]) not implemented"),
                           QStringLiteral("TMemoryList: FindIndex(Key, StrictCheck) invalid when inactive")}));
}

TEST_F(ListTest, RemoveAndRemoveIndex) {
    TMemoryList* List = CompleteList(1, 3);
    TMonitor Monitor;
    List->AddMonitor(Monitor.Method());
    Monitor.Calls.clear();
    TZorbel* Z = List->Items(1);
    // Removing key 2 drops index 1 and unbinds its object without freeing it.
    List->Remove(K(2));
    EXPECT_EQ(List->EntryCount(), 2);
    EXPECT_EQ(Z->ParentListCount(), 0);  // unbound, not freed
    // An unknown key, an invalid key and index -1 each do nothing and notify nothing.
    List->Remove(K(42));                 // no such entry
    List->Remove(Unassigned);            // no valid key
    List->RemoveIndex(-1);               // nothing
    List->RemoveIndex(0);
    // Only the two real removals are heard, each at its index at the moment of removal.
    EXPECT_EQ(Monitor.Calls, (QList<Call>{{ntRemove, 1}, {ntRemove, 0}}));
    EXPECT_EQ(Raised([&] { List->RemoveIndex(5); }), QStringLiteral("EListError: List index out of bounds (5)"));
    List->RemoveMonitor(Monitor.Method());

    List->SetActive(false);
    // An inactive list raises on both kinds of removal.
    EXPECT_EQ(Raised([&] { List->Remove(K(1)); }), QStringLiteral("EZorbelError: TMemoryList.Remove: Invalid when inactive"));
    EXPECT_EQ(Raised([&] { List->RemoveIndex(0); }),
              QStringLiteral("EZorbelError: TMemoryList.RemoveIndex: Invalid when inactive"));
}

TEST_F(ListTest, AMonitorThatRemovesItselfAndOneThatBindsObjects) {
    TMemoryList* List = CompleteList(1, 3);
    TMonitor Leaving;
    TMonitor Reading;
    TMonitor Last;
    // Removes itself on its first notification, so it hears exactly one.
    Leaving.OnHeard = [&](TZorbelList* L, TZNotificationType, int) { L->RemoveMonitor(Leaving.Method()); };
    Reading.OnHeard = [&](TZorbelList* L, TZNotificationType Operation, int) {
        if (Operation != ntModify)
            return;
        for (int I = 0; I < L->Count(); ++I)  // binds every object while the list notifies
            L->Items(I);
        // Adding during a notification appends key 3 at index 3, and the other monitors hear that
        // insert too.
        L->Add(K(3));  // and grows the list
    };
    List->AddMonitor(Leaving.Method());
    List->AddMonitor(Reading.Method());
    List->AddMonitor(Last.Method());
    Last.Calls.clear();

    // Renaming the first object starts the chain: modify at index 0, then the insert that Reading
    // causes.
    static_cast<TMemoryZorbel*>(List->Items(0))->SetName(QStringLiteral("x"));
    EXPECT_EQ(Leaving.Calls.size(), 1);
    EXPECT_TRUE(Last.Calls.contains(Call(ntModify, 0)));
    EXPECT_TRUE(Last.Calls.contains(Call(ntInsert, 3)));
    // Leaving is gone and Reading and Last remain; every entry was bound inside the notification,
    // so Entry(2) is active.
    EXPECT_EQ(List->GetMonitors().size(), 2U);
    EXPECT_EQ(List->EntryCount(), 4);
    EXPECT_TRUE(List->Entry(2)->Active());
    List->RemoveMonitor(Reading.Method());
    List->RemoveMonitor(Last.Method());
}

TEST_F(ListTest, FindOfAClassAnswersAnActiveEmptyList) {
    // A class-level search returns an active empty list with no class and no parent, which the
    // caller frees.
    TZorbelList* List = TMemoryZorbel::ClassInfo().Find(QStringLiteral("Name"), Variant(QStringLiteral("x")), {});
    ASSERT_NE(List, nullptr);
    EXPECT_TRUE(List->Active());
    EXPECT_EQ(List->Count(), 0);
    EXPECT_EQ(List->ZorbelClass(), nullptr);
    EXPECT_EQ(List->Parent(), nullptr);
    EXPECT_TRUE(FreeZorbelList(List, false));
}

// ---------------------------------------------------------------------------
// Loading.

TEST_F(ListTest, TheBaseHooksMakeAnActiveListCompleteAndEmptyAtOnce) {
    // The plain list class with the memory item class: its base loading hooks finish at once.
    TZorbelList* List = NewZorbelList(&TZorbelList::ClassInfo(), &TMemoryZorbel::ClassInfo(), nullptr);
    TMonitor Monitor;
    List->AddMonitor(Monitor.Method());
    TStatusRecorder Events(TZStatusEvents({seZorbelListLoadBegin, seZorbelListLoadProgress,
                                           seZorbelListLoadIncomplete, seZorbelListLoadFinished}));
    List->SetActive(true);
    EXPECT_TRUE(List->Active());
    EXPECT_TRUE(List->IsComplete());
    EXPECT_FALSE(List->IsLoading());
    EXPECT_EQ(List->Count(), 0);
    // Activation gives one list-wide load notification and no progress or incomplete events, only
    // begin and completed.
    EXPECT_EQ(Monitor.Calls, (QList<Call>{{ntLoad, -1}}));
    Events.Flush();
    ASSERT_EQ(Events.Flush().size(), 2);
    EXPECT_EQ(Events.Flush()[0].Text, QStringLiteral("TZorbelList: Loading started"));
    EXPECT_EQ(Events.Flush()[1].Text, QStringLiteral("TZorbelList: Loading completed"));
    List->RemoveMonitor(Monitor.Method());
    EXPECT_TRUE(List->Free(false));
}

TEST_F(ListTest, ReadAheadLoadsOneRowPerTick) {
    TMemoryList* List = NewMemoryList(Records(1, 3));
    List->SetActive(true);
    // Count includes one pending row even before the first entry exists.
    EXPECT_EQ(List->Count(), 1);  // no entry yet, one pending
    EXPECT_TRUE(List->IsLoading());
    // Exactly one background slice is queued, and each Tick loads one row.
    EXPECT_EQ(System->PostedMethodCount(), 1);
    Tick();
    EXPECT_EQ(List->EntryCount(), 1);
    EXPECT_EQ(List->Count(), 2);
    Tick();
    Tick();
    EXPECT_EQ(List->Count(), 3);
    EXPECT_TRUE(List->IsComplete());
    EXPECT_FALSE(List->IsLoading());
    EXPECT_EQ(System->PostedMethodCount(), 0);
    // Three slices, one per row, then End on the third tick, which completes the list.
    EXPECT_EQ(List->Log, (QStringList{QStringLiteral("Initialize"), QStringLiteral("Begin"), QStringLiteral("Slice -1"),
                                      QStringLiteral("Slice -1"), QStringLiteral("Slice -1"), QStringLiteral("End")}));
    // Background loading creates entries only; no object is read from the store.
    EXPECT_TRUE(Reads().isEmpty());  // entries only: no object was read
}

TEST_F(ListTest, ReadingAnEntryAheadOfTheBackgroundLoadsUpToIt) {
    TMemoryList* List = NewMemoryList(Records(1, 4));
    List->SetActive(true);
    // Asking for row 2 loads rows 0..2 at once, so there are 3 entries and loading goes on.
    TZorbel* Z = List->Items(2);
    ASSERT_NE(Z, nullptr);
    EXPECT_EQ(CStr(Z->Key()), QStringLiteral("3"));
    EXPECT_EQ(List->EntryCount(), 3);
    EXPECT_TRUE(List->IsLoading());
    // The next tick loads the last row and completes the list.
    Tick();  // the background goes on from there
    EXPECT_EQ(List->EntryCount(), 4);
    EXPECT_TRUE(List->IsComplete());
    EXPECT_EQ(CStr(List->Keys(3)), QStringLiteral("4"));
}

TEST_F(ListTest, WithoutReadAheadActivationReadsEveryRow) {
    TMemoryList* List = NewMemoryList(Records(1, 3));
    List->SetReadAhead(false);
    List->SetActive(true);
    EXPECT_EQ(List->Count(), 3);
    EXPECT_TRUE(List->IsComplete());
    // Nothing is queued because activation already read every row.
    EXPECT_EQ(System->PostedMethodCount(), 0);
}

TEST_F(ListTest, DeactivatingMidLoadReportsIncompleteAndStopsTheBackground) {
    TMemoryList* List = NewMemoryList(Records(1, 3));
    TMonitor Monitor;
    List->AddMonitor(Monitor.Method());
    TStatusRecorder Events(TZStatusEvents({seZorbelListLoadIncomplete}));
    List->SetActive(true);
    Tick();
    Monitor.Calls.clear();
    // Deactivating after one slice clears the entries, notifies ntClear and reports the load as
    // incomplete.
    List->SetActive(false);
    EXPECT_EQ(List->EntryCount(), 0);
    EXPECT_FALSE(List->Active());
    EXPECT_EQ(Monitor.Calls, (QList<Call>{{ntClear, -1}}));
    Events.Flush();
    EXPECT_EQ(Events.Texts(seZorbelListLoadIncomplete), QStringList{QStringLiteral("TMemoryList: Loading incomplete")});
    List->Log.clear();
    // Draining the queue runs the slice that was left behind, which no longer does anything for
    // the inactive list.
    while (System->PostedMethodCount() > 0)
        Tick();
    EXPECT_TRUE(List->Log.isEmpty());  // the queued slice did nothing
    EXPECT_EQ(List->EntryCount(), 0);
    List->RemoveMonitor(Monitor.Method());
}

TEST_F(ListTest, DestroyingAListDropsItsQueuedCallbacks) {
    TMemoryList* HandedOut = NewMemoryList(Records(1, 3));
    HandedOut->SetActive(true);
    TMemoryList* Queued = NewMemoryList(Records(1, 3));
    Queued->SetActive(true);
    // One step hands the first list's slice to the window; the second list's slice stays pending.
    System->PostTimer_Execute(nullptr);  // the first slice goes to the window, the second waits
    EXPECT_EQ(System->PendingCallCount(), 1);
    // Freeing both lists drops both the handed-out call and the pending call.
    EXPECT_TRUE(Queued->Free(false));
    EXPECT_TRUE(HandedOut->Free(false));
    EXPECT_EQ(System->PendingCallCount(), 0);
    EXPECT_EQ(System->PostedMethodCount(), 0);
    // Delivering the window's events and one more tick must run nothing and show no error.
    QCoreApplication::sendPostedEvents(System->Handle(), 0);  // runs nothing
    Tick();
    EXPECT_TRUE(Box.Shown.isEmpty());
}

TEST_F(ListTest, AnInactiveListCannotBeRead) {
    TMemoryList* List = NewMemoryList(Records(1, 1));
    // Items and Keys on an inactive list raise the same GetItem message.
    EXPECT_EQ(Raised([&] { List->Items(0); }), QStringLiteral("EZorbelError: TMemoryList.GetItem invalid when inactive"));
    EXPECT_EQ(Raised([&] { List->Keys(0); }), QStringLiteral("EZorbelError: TMemoryList.GetItem invalid when inactive"));
    List->SetReadAhead(false);
    List->SetActive(true);
    // One row means index 1 is out of range once active.
    EXPECT_EQ(Raised([&] { List->Items(1); }), QStringLiteral("EListError: List index out of bounds (1)"));
}

TEST_F(ListTest, AMonitoredListFetchesItsObjectsOnePerTickInOrder) {
    std::vector<Variant> Rows = Records(1, 3);
    // A null key at index 1; preloading skips it.
    Rows.insert(Rows.begin() + 1, Variant::Null());  // a row without an object is skipped
    TMemoryList* List = NewMemoryList(Rows);
    List->SetReadAhead(false);
    List->SetActive(true);
    // Read-ahead is turned on after a complete activation, so only a monitor starts object
    // preloading.
    List->SetReadAhead(true);
    TMonitor Monitor;
    // Adding the monitor fetches the first object at once; each later tick fetches the next.
    List->AddMonitor(Monitor.Method());  // the first fetch at once
    EXPECT_EQ(Reads(), QStringList{QStringLiteral("Read 1 0")});
    // The loop is capped at 10 ticks so a preload that never ends fails the test instead of
    // hanging it.
    for (int I = 0; I < 10 && System->PostedMethodCount() > 0; ++I)
        Tick();
    EXPECT_EQ(Reads(), (QStringList{QStringLiteral("Read 1 0"), QStringLiteral("Read 2 0"), QStringLiteral("Read 3 0")}));
    // 4 points past the last of the four rows (indices 0..3).
    EXPECT_EQ(List->NextPreload(), 4);
    EXPECT_EQ(System->PostedMethodCount(), 0);  // ended: nothing queued forever
    List->RemoveMonitor(Monitor.Method());

    // Without a monitor nothing is fetched.
    MemoryStore().Log.clear();
    // Without a monitor, the background completes the list but reads no objects.
    TMemoryList* Plain = NewMemoryList(Records(5, 6));
    Plain->SetActive(true);
    for (int I = 0; I < 5; ++I)
        Tick();
    EXPECT_TRUE(Plain->IsComplete());
    EXPECT_TRUE(Reads().isEmpty());
}

TEST_F(ListTest, PreloadingStartsWhenBackgroundLoadingEndsWithAMonitor) {
    TMemoryList* List = NewMemoryList(Records(1, 2));
    TMonitor Monitor;
    List->AddMonitor(Monitor.Method());
    // The monitor is there before activation, so preloading starts as soon as background loading
    // finishes.
    List->SetActive(true);
    for (int I = 0; I < 10 && System->PostedMethodCount() > 0; ++I)
        Tick();
    EXPECT_TRUE(List->IsComplete());
    EXPECT_EQ(Reads(), (QStringList{QStringLiteral("Read 1 0"), QStringLiteral("Read 2 0")}));
    List->RemoveMonitor(Monitor.Method());
}

TEST_F(ListTest, AFailingPreloadStopsIt) {
    TMemoryList* List = CompleteList(1, 2);
    List->SetReadAhead(true);
    // The failure during the first fetch is swallowed: nothing is queued and NextPreload stays at
    // 0.
    MemoryStore().FailRead = true;  // an EZorbelError: silently
    TMonitor Monitor;
    List->AddMonitor(Monitor.Method());
    EXPECT_EQ(System->PostedMethodCount(), 0);
    EXPECT_EQ(List->NextPreload(), 0);
    List->RemoveMonitor(Monitor.Method());
}

TEST_F(ListTest, ReloadClearsAndLoadsAgain) {
    TMemoryList* List = CompleteList(1, 2);
    TMonitor Monitor;
    List->AddMonitor(Monitor.Method());
    Monitor.Calls.clear();
    // Reload clears and loads again, notifying ntClear then ntLoad, and the list is complete
    // again.
    List->Reload();
    EXPECT_EQ(Monitor.Calls, (QList<Call>{{ntClear, -1}, {ntLoad, -1}}));
    EXPECT_EQ(List->EntryCount(), 2);
    EXPECT_TRUE(List->IsComplete());
    List->RemoveMonitor(Monitor.Method());

    // The system object reloads every live list.
    List->Log.clear();
    // The system-wide refresh starts this list's load again, and its log begins with Begin.
    System->RefreshZorbels();
    EXPECT_EQ(List->Log.first(), QStringLiteral("Begin"));
}

TEST_F(ListTest, AddWhileLoadingLoadsTheWholeListFirst) {
    TMemoryList* List = NewMemoryList(Records(1, 3));
    List->SetActive(true);
    // Adding while loading first loads every row, so the new key goes to index 3.
    EXPECT_EQ(List->Add(K(9)), 3);
    EXPECT_TRUE(List->IsComplete());
    // The same object can be appended again, at index 4.
    EXPECT_EQ(List->AddZorbel(List->Items(0)), 4);
}

TEST_F(ListTest, AFailingSliceReachesTheErrorBoxAndTheListStaysLoading) {
    TMemoryList* List = NewMemoryList(Records(1, 3));
    List->SetActive(true);
    // The next slice raises; the error reaches the error box because no caller is waiting for it.
    List->FailSlice = true;
    Tick();
    EXPECT_EQ(Box.Shown, QStringList{QStringLiteral("EZorbelError: slice failed")});
    EXPECT_TRUE(List->IsLoading());
    // The failed slice is not queued again, so the list stays loading until something reads it.
    EXPECT_EQ(System->PostedMethodCount(), 0);  // not queued again
    // A read runs the slice directly and gets the same error; once the failure is switched off the
    // read succeeds.
    EXPECT_EQ(Raised([&] { List->Items(0); }), QStringLiteral("EZorbelError: slice failed"));
    List->FailSlice = false;
    EXPECT_NE(List->Items(0), nullptr);
}

TEST_F(ListTest, ARefusedEndDoesNotLoopForever) {
    TMemoryList* List = NewMemoryList(Records(1, 2));
    List->RefuseEnd = true;
    List->SetReadAhead(false);
    // Every row is read but the end is refused, so the list stays loading with 2 entries.
    List->SetActive(true);  // every row read, the end refused: still loading
    EXPECT_TRUE(List->IsLoading());
    EXPECT_EQ(List->EntryCount(), 2);
    // Loading to the end stops when it makes no progress, then appends key 7 at index 2.
    EXPECT_EQ(List->Add(K(7)), 2);  // loads "until the end": stops without progress
    List->SetActive(false);         // refused too: the list stays
    EXPECT_TRUE(List->IsLoading());
    // Three entries plus the one pending row that a loading list counts gives 4.
    EXPECT_EQ(List->Count(), 4);
    List->RefuseEnd = false;
    // With the end accepted, deactivation goes through.
    List->SetActive(false);
    EXPECT_FALSE(List->Active());
}

TEST_F(ListTest, TheSystemObjectFreesTheListsStillRegisteredWhenItGoes) {
    TMemoryList* Plain = CompleteList(1, 2);
    TZorbel* Z = Plain->Items(0);
    EXPECT_EQ(Z->ParentListCount(), 1);
    TMemoryList* Watched = NewMemoryList();
    TMonitor Monitor;
    Watched->AddMonitor(Monitor.Method());
    Monitor.Calls.clear();

    // Freeing the system object frees the lists still registered; the monitored list refuses and
    // stays alive.
    System->Free();
    EXPECT_FALSE(ZorbelSystemPresent());
    // The refusing list stays alive, unregistered and untold.
    EXPECT_TRUE(Monitor.Calls.isEmpty());
    Watched->RemoveMonitor(Monitor.Method());
    // Freeing the leftover list works with no system object present.
    EXPECT_TRUE(Watched->Free(false));  // never creates a system object
    EXPECT_FALSE(ZorbelSystemPresent());
    // The fixture's System and Cache are pointed at a new system object so the rest of the test
    // and TearDown use a live one.
    System = ZorbelSystem();
    Cache = System->Cache();
    EXPECT_EQ(System->ZorbelLists()->Count(), 0);
    EXPECT_TRUE(Box.Shown.isEmpty());
}
