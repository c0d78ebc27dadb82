// Tests of the system object's way to persistent objects: GetZorbel (the
// cache first, else a new object loaded by key), RefreshZorbels, and the
// cache's part in the system object's life.
#include "MemoryZorbel.h"
#include "StatusRecorder.h"
#include "ZorbelFixture.h"

#include "Z_Base.h"
#include "Z_Cache.h"
#include "Z_System.h"

#include <gtest/gtest.h>

using namespace ztest;

namespace {

using GetZorbelTest = ZorbelFixture;

// Memory and Child are the class handles passed to GetZorbel and to the cache lookups; the
// base-class test shows that an object of Child is found only when asked for with Child.
const TZorbelClass Memory = &TMemoryZorbel::ClassInfo();
const TZorbelClass Child = &TMemoryZorbelChild::ClassInfo();

}  // namespace

// An unassigned Variant and a Null Variant both count as invalid keys. With either key, nil comes
// back for a real class and for a nil class alike. ANilClassIsAnError shows that a nil class with
// a valid key throws instead, so the key is judged before the class.
TEST_F(GetZorbelTest, AnInvalidKeyAnswersNilAndRaisesNoEvent) {
    TStatusRecorder Events;
    for (const Variant& Key : {Variant(), Variant::Null()}) {
        EXPECT_EQ(System->GetZorbel(Memory, Key), nullptr);
        EXPECT_EQ(System->GetZorbel(nullptr, Key), nullptr);
    }
    // Flushing the recorder proves that nothing was queued, and the empty debug report proves that
    // nothing was written: an invalid key leaves no trace at all.
    EXPECT_TRUE(Events.Flush().isEmpty());
    EXPECT_TRUE(Debug.Lines().isEmpty());
}

TEST_F(GetZorbelTest, ANewKeyIsLoadedAndCached) {
    // A miss loads from the store, so the record for key 3 must exist before the call.
    MemoryStore().Put(Variant(qint32(3)), QStringLiteral("Three"));
    // The tick is pinned so that TouchTick can be compared exactly: a newly loaded object takes
    // the tick of its load, 5000 here.
    FixClock(5000);
    TMemoryZorbel* Z = GetMemoryZorbel(Variant(qint32(3)));
    ASSERT_NE(Z, nullptr);
    EXPECT_EQ(Z->ClassType(), Memory);
    EXPECT_EQ(Z->Name(), QStringLiteral("Three"));
    EXPECT_EQ(Z->TouchTick(), 5000u);
    // Looking up the cache by class and key gives back the same pointer, which proves the new
    // object was cached as part of the miss.
    EXPECT_EQ(Cache->FindZorbelKey(Memory, Variant(qint32(3))), Z);
    // A miss writes no "retrieved" line; only a cache hit writes one.
    EXPECT_TRUE(Debug.Containing(QStringLiteral("retrieved")).isEmpty());
}

TEST_F(GetZorbelTest, ACachedObjectIsRetrievedAndTouched) {
    FixClock(1000);
    // LoadRange loads and caches key 7 at tick 1000, so the call under test below is a hit.
    TMemoryZorbel* Z = LoadRange(7, 7).front();
    // The clock moves 40000 ticks past the load, so the hit must set TouchTick to 1000 + 40000 =
    // 41000.
    Clock = 1000 + 40000;
    // A freshly loaded object is not timed; the hit must switch it to timed.
    ASSERT_FALSE(Z->IsTimed());
    TStatusRecorder Events;
    // The mark means Lines() below holds only what the hit wrote, not the lines from LoadRange.
    Debug.Mark();

    EXPECT_EQ(System->GetZorbel(Memory, Variant(qint32(7))), Z);

    EXPECT_TRUE(Z->IsTimed());
    EXPECT_EQ(Z->TouchTick(), 41000u);
    EXPECT_EQ(Debug.Lines(), QStringList{QStringLiteral("seZorbelRetrieve: Zorbel retrieved from cache (TMemoryZorbel, 7)")});
    // This first Flush delivers the queued events, so that Count can see the single retrieve
    // event.
    Events.Flush();
    ASSERT_EQ(Events.Count(seZorbelRetrieve), 1);
    // The retrieve event's sender is the cached object itself.
    EXPECT_EQ(Events.Flush().front().Obj, Z);
    // The store's read log still holds only the one Read done by LoadRange: a hit never goes back
    // to the store.
    EXPECT_TRUE(MemoryStore().LogOf(QStringLiteral("Read")).size() == 1);  // not read again
}

// A descendant's object cached under key 4 does not answer a request made with the base class,
// because the cache is keyed by class as well as by key.
TEST_F(GetZorbelTest, AskingWithTheBaseClassMissesTheDescendantsObject) {
    TMemoryZorbel* Cached = LoadRange(4, 4, Child).front();
    Debug.Mark();
    // Asking with Memory misses and loads a new base-class object; being a miss, it writes no
    // "retrieved" line.
    TMemoryZorbel* Z = GetMemoryZorbel(Variant(qint32(4)), Memory);
    EXPECT_NE(Z, Cached);
    EXPECT_EQ(Z->ClassType(), Memory);
    EXPECT_TRUE(Debug.Containing(QStringLiteral("retrieved")).isEmpty());
    // Asking with Child still finds the original object, so loading the base-class object neither
    // replaced nor removed it.
    EXPECT_EQ(GetMemoryZorbel(Variant(qint32(4)), Child), Cached);
}

// Each case switches on one failure of the store, expects the error to pass through, and then
// checks that the half-built object was destroyed and left nothing in the cache.
TEST_F(GetZorbelTest, AFailedLoadDestroysTheNewObjectAndPassesTheError) {
    MemoryStore().Put(Variant(qint32(7)), QStringLiteral("Seven"));
    struct Case {
        const char* Name;
        bool* Switch;
        QString Message;
    };
    // The three failure points are the read, the positioning (whose message carries the class name
    // and the key), and unprepare, which fails after the object is already in the cache.
    const Case Cases[] = {
        {"read", &MemoryStore().FailRead, QStringLiteral("read failed")},
        {"positioning", &MemoryStore().FailPosition, QStringLiteral("TMemoryZorbel: Zorbel not found (Key=7)")},
        // The object is cached by then: it leaves the cache as it goes.
        {"after caching", &MemoryStore().FailUnprepare, QStringLiteral("unprepare failed")},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        *C.Switch = true;
        // Destructed is cleared for each case, so the count of one below belongs to this case's
        // object alone.
        MemoryStore().Destructed.clear();
        Debug.Mark();
        try {
            GetMemoryZorbel(Variant(qint32(7)));
            // This line is reached only if the call returned normally; every case must throw
            // EZorbelError instead.
            ADD_FAILURE() << "no exception";
        } catch (const EZorbelError& E) {
            // The message of the store's error reaches the caller unchanged.
            EXPECT_EQ(E.Message(), C.Message);
        }
        *C.Switch = false;
        // Exactly one object is destroyed for each failure: the new one.
        EXPECT_EQ(MemoryStore().Destructed.size(), 1);
        EXPECT_EQ(Debug.Containing(QStringLiteral("Zorbel destroyed")).size(), 1);
        // The key is gone from the cache afterwards, including in the unprepare case, where the
        // object had already been cached.
        EXPECT_EQ(Cache->FindZorbelKey(Memory, Variant(qint32(7))), nullptr);
        // Nothing else is left behind either: the total count is zero.
        EXPECT_EQ(Cache->TotalCount(), 0);
    }
}

TEST_F(GetZorbelTest, ANilClassIsAnError) {
    // With a valid key, a nil class raises EZorbelsError rather than answering nil; compare the
    // invalid-key test above.
    EXPECT_THROW(System->GetZorbel(nullptr, Variant(qint32(1))), EZorbelsError);
}

// RefreshZorbels saves the objects whose names were set and keeps every object cached.
TEST_F(GetZorbelTest, RefreshZorbelsSavesTheModifiedObjectsAndFreesNone) {
    QList<TMemoryZorbel*> Objects = LoadRange(1, 3);
    Objects[0]->SetName(QStringLiteral("one"));
    Objects[2]->SetName(QStringLiteral("three"));
    // The log is cleared so that only the saves made by the refresh are counted.
    MemoryStore().Log.clear();
    System->RefreshZorbels();
    // Only the modified keys 1 and 3 are saved, key 3 first; the unmodified key 2 is not written.
    EXPECT_EQ(MemoryStore().LogOf(QStringLiteral("Save")),
              (QStringList{QStringLiteral("Save 3"), QStringLiteral("Save 1")}));
    // The refresh frees nothing: all three objects stay in the cache.
    EXPECT_EQ(Cache->TotalCount(), 3);
    // Saving clears the modified flag.
    EXPECT_FALSE(Objects[0]->IsModified());
}

TEST_F(GetZorbelTest, TheSystemObjectSavesAndFreesTheCachedObjectsWhenItGoes) {
    QList<TMemoryZorbel*> Objects = LoadRange(1, 2);
    Objects[1]->SetName(QStringLiteral("saved at the end"));
    MemoryStore().Log.clear();
    Debug.Mark();
    // Freeing the system object saves the modified cached objects and then destroys all of them.
    System->Free();
    EXPECT_FALSE(ZorbelSystemPresent());
    // Only object 2 was modified, so only it is saved, and the store's record now holds its new
    // name.
    EXPECT_EQ(MemoryStore().LogOf(QStringLiteral("Save")), QStringList{QStringLiteral("Save 2")});
    EXPECT_EQ(MemoryStore().Records.value(QStringLiteral("2")).Name, QStringLiteral("saved at the end"));
    // Both cached objects are destroyed, key 2 before key 1, as the debug lines below show.
    EXPECT_EQ(MemoryStore().Destructed.size(), 2);
    // Events raised while it goes only write their line, marked as such.
    EXPECT_EQ(Debug.Containing(QStringLiteral("Zorbel destroyed")),
              (QStringList{QStringLiteral("Zorbel destroyed (TMemoryZorbel, 2) (terminating)"),
                           QStringLiteral("Zorbel destroyed (TMemoryZorbel, 1) (terminating)")}));
    // A new system object starts with an empty cache.
    System = ZorbelSystem();
    // The cache must be fetched again from the new system object, because the old cache went with
    // the old system object.
    Cache = System->Cache();
    EXPECT_EQ(Cache->TotalCount(), 0);
    // No cache for any class survives either.
    EXPECT_EQ(Cache->ClassCacheCount(), 0);
}

// ---------------------------------------------------------------------------
// The status events of the common paths, as listeners receive them.

TEST_F(GetZorbelTest, TheEventsOfAMissAHitASaveADeleteAndAListLoadInOrder) {
    // Every event reaches a listener registered before it was raised and one
    // registered after it was raised but before it was delivered, with the
    // same senders and texts, in raising order; the debug lines come at once.
    MemoryStore().Put(Variant(qint32(1)), QStringLiteral("One"));
    // Integer keys 1 and 2 and the text key "k" let the expected texts show both kinds of key: 'k'
    // is quoted in some lines and bare in the removal lines.
    MemoryStore().Put(Variant(qint32(2)), QStringLiteral("Two"));
    MemoryStore().Put(Variant(QStringLiteral("k")), QStringLiteral("Text key"));
    // Early is registered before any event is raised.
    TStatusRecorder Early;
    // A miss raises the create, add-to-cache and load events for key 1.
    TMemoryZorbel* Z = GetMemoryZorbel(Variant(qint32(1)));  // a miss
    // A hit raises only a retrieve event.
    EXPECT_EQ(GetMemoryZorbel(Variant(qint32(1))), Z);       // a hit
    TMemoryZorbel* T = GetMemoryZorbel(Variant(QStringLiteral("k")));
    Z->SetName(QStringLiteral("Uno"));
    Z->Save();
    T->Destroy();
    // Delete answers true and raises no event; the Destroy that follows raises the destroy and
    // remove events for key 1.
    EXPECT_TRUE(Z->Delete());  // no event of its own
    Z->Destroy();
    TMemoryList* List = NewMemoryList({Variant(qint32(2))});
    // With read-ahead off, object 2 is loaded by GetItem(0), after the list's own load events,
    // which is why its create, cache and load events come last.
    List->SetReadAhead(false);
    List->SetActive(true);
    ASSERT_NE(List->GetItem(0), nullptr);
    QStringList DebugLines = Debug.Lines();
    // Only the lines starting with "se", the lines of the status events, are kept for comparison
    // with Expected.
    DebugLines.removeIf([](const QString& L) { return !L.startsWith(QLatin1String("se")); });  // the events' lines

    QList<TStatusRecorder::TEntry> Late;
    // Late is registered after every event was raised but before Early.Flush delivers them, and it
    // must still receive all of them.
    TZorbelInterface* LateListener = NewInstanceOf<TZorbelInterface>();
    LateListener->Create(nullptr);
    LateListener->SetStatusEvents(AllStatusEvents());
    LateListener->SetOnStatus([&Late](TZStatusEvent E, TObject* O, float, const QString& Text) {
        Late.append({E, O, Text});
    });

    // This Flush delivers the pending events to both listeners in a single delivery.
    const QList<TStatusRecorder::TEntry>& Got = Early.Flush();
    QStringList Texts;
    for (const TStatusRecorder::TEntry& E : Got)
        Texts.append(StatusEventName(E.Event) + QStringLiteral(": ") + E.Text);
    // The order is the raising order: each destroy is framed by "destroying" and "destroyed", with
    // the removal from the cache in between.
    const QStringList Expected = {
        "seZorbelCreate: Zorbel created (TMemoryZorbel)",
        "seZorbelAddtoCache: Zorbel added to cache (TMemoryZorbel, 1)",
        "seZorbelLoad: TMemoryZorbel: loaded",
        "seZorbelRetrieve: Zorbel retrieved from cache (TMemoryZorbel, 1)",
        "seZorbelCreate: Zorbel created (TMemoryZorbel)",
        "seZorbelAddtoCache: Zorbel added to cache (TMemoryZorbel, 'k')",
        "seZorbelLoad: TMemoryZorbel: loaded",
        "seZorbelModify: TMemoryZorbel: modified",
        "seZorbelSave: TMemoryZorbel: saved",
        "seZorbelDestroy: Zorbel destroying (TMemoryZorbel, 'k')",
        "seZorbelRemoveFromCache: Zorbel removing from cache (TMemoryZorbel, k)",
        "seZorbelRemoveFromCache: Zorbel removed from cache (TMemoryZorbel, k)",
        "seZorbelDestroy: Zorbel destroyed (TMemoryZorbel, 'k')",
        "seZorbelDestroy: Zorbel destroying (TMemoryZorbel, 1)",
        "seZorbelRemoveFromCache: Zorbel removing from cache (TMemoryZorbel, 1)",
        "seZorbelRemoveFromCache: Zorbel removed from cache (TMemoryZorbel, 1)",
        "seZorbelDestroy: Zorbel destroyed (TMemoryZorbel, 1)",
        "seZorbelListCreate: ZorbelList created (TMemoryList)",
        "seZorbelListLoadBegin: TMemoryList: Loading started",
        "seZorbelListLoadProgress: TMemoryList: Loaded key #1",
        "seZorbelListLoadFinished: TMemoryList: Loading completed",
        "seZorbelCreate: Zorbel created (TMemoryZorbel)",
        "seZorbelAddtoCache: Zorbel added to cache (TMemoryZorbel, 2)",
        "seZorbelLoad: TMemoryZorbel: loaded",
    };
    // Early receives exactly these texts in this order.
    EXPECT_EQ(Texts, Expected);
    // The debug report wrote the same, at once (before the delivery).
    EXPECT_EQ(DebugLines, Expected);
    // Late gets the same number of events as Early, and each one matches by index in event, sender
    // and text.
    ASSERT_EQ(Late.size(), Got.size());
    for (qsizetype I = 0; I < Got.size(); ++I) {
        EXPECT_EQ(Late[I].Event, Got[I].Event) << I;
        EXPECT_EQ(Late[I].Obj, Got[I].Obj) << I;
        EXPECT_EQ(Late[I].Text, Got[I].Text) << I;
    }
    // Event 0 is the creation of Z.
    EXPECT_EQ(Got[0].Obj, Z);
    // Event 3 is the retrieval of Z.
    EXPECT_EQ(Got[3].Obj, Z);
    // Event 16 is Z's final "destroyed"; only its address is compared, because Z no longer exists.
    EXPECT_EQ(Got[16].Obj, Z);  // the address only: it is gone
    // The last event's sender is the list's first item, object 2.
    EXPECT_EQ(Got.back().Obj, List->GetItem(0));
    LateListener->Free();
}
