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

const TZorbelClass Memory = &TMemoryZorbel::ClassInfo();
const TZorbelClass Child = &TMemoryZorbelChild::ClassInfo();

}  // namespace

TEST_F(GetZorbelTest, AnInvalidKeyAnswersNilAndRaisesNoEvent) {
    TStatusRecorder Events;
    for (const Variant& Key : {Variant(), Variant::Null()}) {
        EXPECT_EQ(System->GetZorbel(Memory, Key), nullptr);
        EXPECT_EQ(System->GetZorbel(nullptr, Key), nullptr);
    }
    EXPECT_TRUE(Events.Flush().isEmpty());
    EXPECT_TRUE(Debug.Lines().isEmpty());
}

TEST_F(GetZorbelTest, ANewKeyIsLoadedAndCached) {
    MemoryStore().Put(Variant(qint32(3)), QStringLiteral("Three"));
    FixClock(5000);
    TMemoryZorbel* Z = GetMemoryZorbel(Variant(qint32(3)));
    ASSERT_NE(Z, nullptr);
    EXPECT_EQ(Z->ClassType(), Memory);
    EXPECT_EQ(Z->Name(), QStringLiteral("Three"));
    EXPECT_EQ(Z->TouchTick(), 5000u);
    EXPECT_EQ(Cache->FindZorbelKey(Memory, Variant(qint32(3))), Z);
    EXPECT_TRUE(Debug.Containing(QStringLiteral("retrieved")).isEmpty());
}

TEST_F(GetZorbelTest, ACachedObjectIsRetrievedAndTouched) {
    FixClock(1000);
    TMemoryZorbel* Z = LoadRange(7, 7).front();
    Clock = 1000 + 40000;
    ASSERT_FALSE(Z->IsTimed());
    TStatusRecorder Events;
    Debug.Mark();

    EXPECT_EQ(System->GetZorbel(Memory, Variant(qint32(7))), Z);

    EXPECT_TRUE(Z->IsTimed());
    EXPECT_EQ(Z->TouchTick(), 41000u);
    EXPECT_EQ(Debug.Lines(), QStringList{QStringLiteral("seZorbelRetrieve: Zorbel retrieved from cache (TMemoryZorbel, 7)")});
    Events.Flush();
    ASSERT_EQ(Events.Count(seZorbelRetrieve), 1);
    EXPECT_EQ(Events.Flush().front().Obj, Z);
    EXPECT_TRUE(MemoryStore().LogOf(QStringLiteral("Read")).size() == 1);  // not read again
}

TEST_F(GetZorbelTest, AskingWithTheBaseClassMissesTheDescendantsObject) {
    TMemoryZorbel* Cached = LoadRange(4, 4, Child).front();
    Debug.Mark();
    TMemoryZorbel* Z = GetMemoryZorbel(Variant(qint32(4)), Memory);
    EXPECT_NE(Z, Cached);
    EXPECT_EQ(Z->ClassType(), Memory);
    EXPECT_TRUE(Debug.Containing(QStringLiteral("retrieved")).isEmpty());
    EXPECT_EQ(GetMemoryZorbel(Variant(qint32(4)), Child), Cached);
}

TEST_F(GetZorbelTest, AFailedLoadDestroysTheNewObjectAndPassesTheError) {
    MemoryStore().Put(Variant(qint32(7)), QStringLiteral("Seven"));
    struct Case {
        const char* Name;
        bool* Switch;
        QString Message;
    };
    const Case Cases[] = {
        {"read", &MemoryStore().FailRead, QStringLiteral("read failed")},
        {"positioning", &MemoryStore().FailPosition, QStringLiteral("TMemoryZorbel: Zorbel not found (Key=7)")},
        // The object is cached by then: it leaves the cache as it goes.
        {"after caching", &MemoryStore().FailUnprepare, QStringLiteral("unprepare failed")},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        *C.Switch = true;
        MemoryStore().Destructed.clear();
        Debug.Mark();
        try {
            GetMemoryZorbel(Variant(qint32(7)));
            ADD_FAILURE() << "no exception";
        } catch (const EZorbelError& E) {
            EXPECT_EQ(E.Message(), C.Message);
        }
        *C.Switch = false;
        EXPECT_EQ(MemoryStore().Destructed.size(), 1);
        EXPECT_EQ(Debug.Containing(QStringLiteral("Zorbel destroyed")).size(), 1);
        EXPECT_EQ(Cache->FindZorbelKey(Memory, Variant(qint32(7))), nullptr);
        EXPECT_EQ(Cache->TotalCount(), 0);
    }
}

TEST_F(GetZorbelTest, ANilClassIsAnError) {
    EXPECT_THROW(System->GetZorbel(nullptr, Variant(qint32(1))), EZorbelsError);
}

TEST_F(GetZorbelTest, RefreshZorbelsSavesTheModifiedObjectsAndFreesNone) {
    QList<TMemoryZorbel*> Objects = LoadRange(1, 3);
    Objects[0]->SetName(QStringLiteral("one"));
    Objects[2]->SetName(QStringLiteral("three"));
    MemoryStore().Log.clear();
    System->RefreshZorbels();
    EXPECT_EQ(MemoryStore().LogOf(QStringLiteral("Save")),
              (QStringList{QStringLiteral("Save 3"), QStringLiteral("Save 1")}));
    EXPECT_EQ(Cache->TotalCount(), 3);
    EXPECT_FALSE(Objects[0]->IsModified());
}

TEST_F(GetZorbelTest, TheSystemObjectSavesAndFreesTheCachedObjectsWhenItGoes) {
    QList<TMemoryZorbel*> Objects = LoadRange(1, 2);
    Objects[1]->SetName(QStringLiteral("saved at the end"));
    MemoryStore().Log.clear();
    Debug.Mark();
    System->Free();
    EXPECT_FALSE(ZorbelSystemPresent());
    EXPECT_EQ(MemoryStore().LogOf(QStringLiteral("Save")), QStringList{QStringLiteral("Save 2")});
    EXPECT_EQ(MemoryStore().Records.value(QStringLiteral("2")).Name, QStringLiteral("saved at the end"));
    EXPECT_EQ(MemoryStore().Destructed.size(), 2);
    // Events raised while it goes only write their line, marked as such.
    EXPECT_EQ(Debug.Containing(QStringLiteral("Zorbel destroyed")),
              (QStringList{QStringLiteral("Zorbel destroyed (TMemoryZorbel, 2) (terminating)"),
                           QStringLiteral("Zorbel destroyed (TMemoryZorbel, 1) (terminating)")}));
    // A new system object starts with an empty cache.
    System = ZorbelSystem();
    Cache = System->Cache();
    EXPECT_EQ(Cache->TotalCount(), 0);
    EXPECT_EQ(Cache->ClassCacheCount(), 0);
}
