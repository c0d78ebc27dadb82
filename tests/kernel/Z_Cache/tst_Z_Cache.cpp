// Tests of the object cache: the sorted class caches with their growth and
// shrink rules, duplicates and wrong classes, removal, emptying with and
// without saving, trimming, and keys that cannot be compared.
#include "MemoryZorbel.h"
#include "StatusRecorder.h"
#include "ZorbelFixture.h"

#include "Z_Base.h"
#include "Z_Cache.h"
#include "Z_Debug.h"
#include "Z_System.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <malloc.h>
#include <random>

using namespace ztest;

using ztest::Raised;

namespace {

using CacheTest = ZorbelFixture;

const TZorbelClass Memory = &TMemoryZorbel::ClassInfo();
const TZorbelClass Child = &TMemoryZorbelChild::ClassInfo();

Variant Int(qint32 V) { return Variant(V); }

// A class whose objects no test caches.
class TNeverCached : public TMemoryZorbel {
    Z_DECLARE_CLASS(TNeverCached, TMemoryZorbel)
};
Z_IMPLEMENT_CLASS_INLINE(TNeverCached) {}

// The system cache keeps its class caches once made (emptied, between
// tests): the class cache of Cls, made when there is none.
TZCache* ClassCacheOf(TZorbelCache* Cache, TZorbelClass Cls) {
    TZCache* ClassCache = Cache->Find(Cls);
    return ClassCache ? ClassCache : Cache->Add(Cls);
}

// The keys of a class cache in array order, as text.
QStringList Keys(const TZCache* ClassCache) {
    QStringList Result;
    for (int I = 0; I < ClassCache->GetCount(); ++I)
        Result.append(KeyToStr(ClassCache->GetItem(I)->Key()));
    return Result;
}

// A class whose every key exists and holds nothing: no store involved.
class TStorelessZorbel : public TZorbel {
    Z_DECLARE_CLASS(TStorelessZorbel, TZorbel)
public:
    void CheckData() override {}
    bool PrepareData() override { return true; }
    bool KeyGotoValue(const Variant& /*Key*/) override { return true; }
};
Z_IMPLEMENT_CLASS_INLINE(TStorelessZorbel) {}
class TStorelessWarmUp : public TStorelessZorbel {
    Z_DECLARE_CLASS(TStorelessWarmUp, TStorelessZorbel)
};
Z_IMPLEMENT_CLASS_INLINE(TStorelessWarmUp) {}

}  // namespace

// ---------------------------------------------------------------------------
// Class caches: order, growth and shrinking.

TEST_F(CacheTest, ObjectsAreKeptInKeyOrderWhateverTheLoadingOrder) {
    std::vector<int> Order(40);
    std::iota(Order.begin(), Order.end(), 1);
    std::shuffle(Order.begin(), Order.end(), std::mt19937(7));
    for (const int K : Order)
        LoadRange(K, K);
    const TZCache* ClassCache = Cache->Find(Memory);
    ASSERT_NE(ClassCache, nullptr);
    QStringList Expected;
    for (int K = 1; K <= 40; ++K)
        Expected.append(QString::number(K));
    EXPECT_EQ(Keys(ClassCache), Expected);
    EXPECT_EQ(Cache->TotalCount(), 40);
    for (int K = 1; K <= 40; ++K)
        EXPECT_EQ(CStr(Cache->FindZorbelKey(Memory, Int(K))->Key()), QString::number(K));
}

TEST_F(CacheTest, CapacityGrowsToTwiceTheCountPlusOneAndShrinksByHalves) {
    QList<TMemoryZorbel*> Objects = LoadRange(1, 25);
    TZCache* ClassCache = Cache->Find(Memory);
    EXPECT_EQ(ClassCache->GetCapacity(), 25);
    Objects += LoadRange(26, 26);
    EXPECT_EQ(ClassCache->GetCapacity(), 51);
    Objects += LoadRange(27, 52);
    EXPECT_EQ(ClassCache->GetCapacity(), 103);

    // Removing from the front: the capacity follows the count down.
    struct Step {
        int Left;  // objects left after the removal
        int Capacity;
    };
    const Step Steps[] = {{51, 103}, {50, 51}, {25, 51}, {24, 25}, {1, 25}, {0, 25}};
    for (const Step& S : Steps) {
        while (ClassCache->GetCount() > S.Left)
            ClassCache->GetItem(0)->Destroy();
        EXPECT_EQ(ClassCache->GetCapacity(), S.Capacity) << S.Left << " left";
    }
    EXPECT_EQ(Cache->TotalCount(), 0);
}

TEST_F(CacheTest, TheMemoryGoesBackAsTheCapacityShrinks) {
    // 20,000 objects freed one by one: what the class cache held for them
    // (some 160 KB of places) is given back, not just reported smaller. A
    // first round with another class brings whatever else grows with the
    // number of live objects to its size, so the second round measures the
    // class cache alone.
    constexpr int Count = 20000;
    DbgReports(false);
    const auto HeapInUse = [] {
        const struct mallinfo2 M = mallinfo2();
        return static_cast<long long>(M.uordblks + M.hblkhd);  // small blocks and mapped ones
    };
    std::vector<TZorbel*> Objects;
    Objects.reserve(Count);
    const auto FillAndFree = [&](TZorbelClass Cls) {
        for (int K = 1; K <= Count; ++K) {
            Objects.push_back(ZorbelSystem()->GetZorbel(Cls, Int(K)));
            if (K % 256 == 0)  // the status events go as they come, as in a program
                QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0);
        }
        for (size_t I = 0; I < Objects.size(); ++I) {
            Objects[I]->Destroy();
            if (I % 256 == 0)
                QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0);
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        Objects.clear();
    };
    FillAndFree(&TStorelessWarmUp::ClassInfo());
    const long long Before = HeapInUse();
    FillAndFree(&TStorelessZorbel::ClassInfo());
    const long long Kept = HeapInUse() - Before;
    DbgReports(true);
    EXPECT_EQ(Cache->Find(&TStorelessZorbel::ClassInfo())->GetCapacity(), 25);
    EXPECT_LT(Kept, 96 * 1024) << Kept << " bytes kept";
}

TEST_F(CacheTest, ManyObjectsKeepTheirOrderPositionsAndCapacityRule) {
    // Enough objects for many blocks: inserted in shuffled order, removed
    // in another, checked against a plain sorted array and the capacity
    // rule at every step of the way.
    constexpr int Count = 3000;
    DbgReports(false);
    const TZorbelClass Cls = &TStorelessZorbel::ClassInfo();
    std::vector<int> Order(Count);
    std::iota(Order.begin(), Order.end(), 0);
    std::shuffle(Order.begin(), Order.end(), std::mt19937(3));
    std::vector<int> Model;  // the keys in order
    int Capacity = 25;       // the rule, step by step
    TZCache* ClassCache = nullptr;
    const auto ExpectMatches = [&](const char* When) {
        ASSERT_EQ(ClassCache->GetCount(), static_cast<int>(Model.size())) << When;
        for (int I = 0; I < ClassCache->GetCount(); I += 7) {
            ASSERT_EQ(ClassCache->GetItem(I)->Key().ToInteger(), Model[static_cast<size_t>(I)]) << When << I;
            int Index = -1;
            ASSERT_TRUE(ClassCache->FindEqOrGr(Index, Int(Model[static_cast<size_t>(I)])));
            EXPECT_EQ(Index, I);
            // A missing key between two: the place after the smaller one.
            ASSERT_FALSE(ClassCache->FindEqOrGr(Index, Int(Model[static_cast<size_t>(I)] + 1)));
            EXPECT_EQ(Index, I + 1);
        }
        EXPECT_EQ(ClassCache->GetCapacity(), Capacity) << When;
    };
    std::vector<TZorbel*> Objects(Count);
    for (const int K : Order) {
        Objects[static_cast<size_t>(K)] = ZorbelSystem()->GetZorbel(Cls, Int(K * 2));
        ClassCache = Cache->Find(Cls);
        Model.insert(std::lower_bound(Model.begin(), Model.end(), K * 2), K * 2);
        if (static_cast<int>(Model.size()) > Capacity)
            Capacity = 2 * (static_cast<int>(Model.size()) - 1) + 1;
    }
    ExpectMatches("filled");
    std::shuffle(Order.begin(), Order.end(), std::mt19937(4));
    for (int N = 0; N < Count; ++N) {
        const int K = Order[static_cast<size_t>(N)];
        Objects[static_cast<size_t>(K)]->Destroy();
        Model.erase(std::lower_bound(Model.begin(), Model.end(), K * 2));
        if (Capacity / 2 > static_cast<int>(Model.size()))
            Capacity = std::max(Capacity / 2, 25);
        if (N % 500 == 0) {
            ExpectMatches("removing");
            QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0);
        }
    }
    ExpectMatches("empty");
    DbgReports(true);
}

TEST_F(CacheTest, InsertsBetweenLookupsByPositionKeepOrderWithTextKeysMixedIn) {
    // Objects that wait to be put in order (short and long runs of them),
    // looked at by position between the inserts, a text key joining and
    // leaving on the way: the class cache always reads as one sorted array,
    // and a taken key is refused whether or not its object is in order yet.
    constexpr int Count = 2500;
    DbgReports(false);
    const TZorbelClass Cls = &TStorelessZorbel::ClassInfo();
    std::vector<int> Order(Count);
    std::iota(Order.begin(), Order.end(), 1);
    std::shuffle(Order.begin(), Order.end(), std::mt19937(11));
    std::vector<int> Model;
    TZorbel* TextKeyed = nullptr;
    for (int N = 0; N < Count; ++N) {
        const int K = Order[static_cast<size_t>(N)];
        TZorbel* Z = ZorbelSystem()->GetZorbel(Cls, Int(K));
        Model.insert(std::lower_bound(Model.begin(), Model.end(), K), K);
        EXPECT_EQ(Cache->FindZorbelKey(Cls, Int(K)), Z);
        TZCache* ClassCache = Cache->Find(Cls);
        if (N % 3 == 0) {
            EXPECT_EQ(Raised([&] { ClassCache->Add(Z); }),
                      QStringLiteral("EZCacheError: TZCache: Duplicate keys not allowed"));
        }
        if (N == 1200)
            TextKeyed = ZorbelSystem()->GetZorbel(Cls, Variant(QStringLiteral("abc")));
        if (N == 1900) {
            TextKeyed->Destroy();
            TextKeyed = nullptr;
        }
        // Positions looked at now and then: after a few inserts (merged one
        // by one) and after many (merged all at once).
        if (N % 97 == 0 || N == 999 || N == Count - 1) {
            const int Offset = TextKeyed ? 1 : 0;
            ASSERT_EQ(ClassCache->GetCount(), static_cast<int>(Model.size()) + Offset);
            for (int I = 0; I < static_cast<int>(Model.size()); I += 13) {
                ASSERT_EQ(ClassCache->GetItem(I)->Key().ToInteger(), Model[static_cast<size_t>(I)]) << N << ' ' << I;
                int Index = -1;
                ASSERT_TRUE(ClassCache->FindEqOrGr(Index, Int(Model[static_cast<size_t>(I)])));
                EXPECT_EQ(Index, I);
            }
            if (TextKeyed) {
                EXPECT_EQ(ClassCache->IndexOf(TextKeyed), static_cast<int>(Model.size()));
            }
        }
        if (N % 500 == 0)
            QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0);
    }
    for (int K = 1; K <= Count; K += 111)
        EXPECT_EQ(Cache->FindZorbelKey(Cls, Int(K))->Key().ToInteger(), K);
    EXPECT_EQ(Cache->FindZorbelKey(Cls, Int(Count + 1)), nullptr);
    Cache->ClearAll();
    EXPECT_EQ(Cache->Find(Cls)->GetCount(), 0);
    EXPECT_EQ(Cache->FindZorbelKey(Cls, Int(1)), nullptr);
    DbgReports(true);
}

TEST_F(CacheTest, SetCapacityNeverGoesBelowTheMinimumOrTheCount) {
    LoadRange(1, 30);
    TZCache* ClassCache = Cache->Find(Memory);
    ClassCache->SetCapacity(10);
    EXPECT_EQ(ClassCache->GetCapacity(), 30);
    ClassCache->SetCapacity(200);
    EXPECT_EQ(ClassCache->GetCapacity(), 200);
    ClassCache->CheckCapacity(170);  // exactly 170 free: nothing to do
    EXPECT_EQ(ClassCache->GetCapacity(), 200);
    ClassCache->CheckCapacity(171);
    EXPECT_EQ(ClassCache->GetCapacity(), 2 * 30 + 171);
}

// ---------------------------------------------------------------------------
// Adding.

TEST_F(CacheTest, ADuplicateKeyIsRefusedWithoutAnEvent) {
    TMemoryZorbel* First = LoadRange(7, 7).front();
    TMemoryZorbel* Second = NewMemoryZorbel();
    Debug.Mark();
    EXPECT_EQ(Raised([&] { Second->_Load(Int(7), 0); }),
              QStringLiteral("EZCacheError: TZCache: Duplicate keys not allowed"));
    EXPECT_TRUE(Debug.Containing(QStringLiteral("Zorbel added to cache")).isEmpty());
    EXPECT_EQ(Cache->FindZorbelKey(Memory, Int(7)), First);
    EXPECT_EQ(Cache->TotalCount(), 1);
    Second->Free();
}

TEST_F(CacheTest, AnObjectOfAnotherClassIsRefused) {
    LoadRange(1, 1);
    TMemoryZorbel* Other = NewMemoryZorbel(Child);
    EXPECT_EQ(Raised([&] { Cache->Find(Memory)->Add(Other); }),
              QStringLiteral("EZCacheError: Classtype of zorbel invalid for Cache object"));
    EXPECT_EQ(Cache->TotalCount(), 1);
    Other->Free();
}

TEST_F(CacheTest, AddingReportsTheKeyText) {
    MemoryStore().Put(Variant(QStringLiteral("abc")), QStringLiteral("text key"));
    Debug.Mark();
    GetMemoryZorbel(Variant(QStringLiteral("abc")));
    EXPECT_EQ(Debug.Containing(QStringLiteral("added")),
              QStringList{QStringLiteral("seZorbelAddtoCache: Zorbel added to cache (TMemoryZorbel, 'abc')")});
}

// The add event carries the same text, sender and serial for every kind
// of key, with the debug report off and on (its line only when on).
TEST_F(CacheTest, TheAddEventIsTheSameForEveryKeyAndReportMode) {
    struct TCase {
        Variant Key;
        const char* Text;
    };
    const TCase Cases[] = {{Int(7), "7"},
                           {Variant(qint64(1) << 40), "1099511627776"},
                           {Variant(qint64(-8)), "-8"},
                           {Variant(QStringLiteral("abc")), "'abc'"},
                           {Variant(QStringLiteral("it's")), "'it's'"}};
    for (const bool Report : {false, true}) {
        DbgReports(Report);
        Cache->ClearAll();
        TStatusRecorder Events(TZStatusEvents{seZorbelAddtoCache});
        Debug.Mark();
        QStringList Texts;
        QList<TZorbel*> Loaded;
        for (const TCase& C : Cases) {
            MemoryStore().Put(C.Key, QStringLiteral("key kinds"));
            Loaded.append(GetMemoryZorbel(C.Key));
            Texts.append(QStringLiteral("Zorbel added to cache (TMemoryZorbel, %1)").arg(QLatin1String(C.Text)));
        }
        const QList<TStatusRecorder::TEntry>& Got = Events.Flush();
        ASSERT_EQ(Got.size(), qsizetype(std::size(Cases))) << Report;
        for (qsizetype I = 0; I < Got.size(); ++I) {
            EXPECT_EQ(Got[I].Event, seZorbelAddtoCache);
            EXPECT_EQ(Got[I].Obj, Loaded[I]);
            EXPECT_EQ(Got[I].Serial, Loaded[I]->Serial());
            EXPECT_EQ(Got[I].Text, Texts[I]) << Report;
        }
        QStringList Lines;
        if (Report)
            for (const QString& T : Texts)
                Lines.append(QStringLiteral("seZorbelAddtoCache: ") + T);
        EXPECT_EQ(Debug.Containing(QStringLiteral("added to cache")), Lines) << Report;
    }
}

TEST_F(CacheTest, DescendantsLiveInAClassCacheOfTheirOwn) {
    LoadRange(5, 5, Child);
    EXPECT_EQ(Cache->FindZorbelKey(Memory, Int(5)), nullptr);
    EXPECT_NE(Cache->FindZorbelKey(Child, Int(5)), nullptr);
    EXPECT_NE(Cache->Find(Memory), Cache->Find(Child));
}

TEST_F(CacheTest, FindZorbelKeyWithoutClassOrValidKeyFindsNothing) {
    LoadRange(1, 3);
    EXPECT_EQ(Cache->FindZorbelKey(nullptr, Int(1)), nullptr);
    EXPECT_EQ(Cache->FindZorbelKey(Memory, Variant()), nullptr);
    EXPECT_EQ(Cache->FindZorbelKey(Memory, Variant::Null()), nullptr);
    EXPECT_NE(Cache->FindZorbelKey(Memory, Variant(2.0)), nullptr);  // the variant type does not count
}

TEST_F(CacheTest, IndexErrors) {
    LoadRange(1, 2);
    TZCache* ClassCache = Cache->Find(Memory);
    EXPECT_EQ(Raised([&] { ClassCache->GetItem(2); }), QStringLiteral("EZCacheError: List index out of bounds (2)"));
    EXPECT_EQ(Raised([&] { ClassCache->DeleteIndex(-1); }), QStringLiteral("EZCacheError: List index out of bounds (-1)"));
    const int Past = Cache->ClassCacheCount();
    EXPECT_EQ(Raised([&] { Cache->GetItem(Past); }),
              QStringLiteral("EListError: List index out of bounds (%1)").arg(Past));
    EXPECT_EQ(Cache->TotalCount(), 2);
}

TEST_F(CacheTest, TheBinarySearchAnswersThePlaceOfAMissingKey) {
    int Index = -1;
    TZCache* ClassCache = ClassCacheOf(Cache, Memory);
    ASSERT_EQ(ClassCache->GetCount(), 0);
    EXPECT_FALSE(ClassCache->FindEqOrGr(Index, Int(5)));
    EXPECT_EQ(Index, 0);
    for (const int K : {10, 20, 30})
        LoadRange(K, K);
    struct Case {
        int Key;
        bool Found;
        int Index;
    };
    for (const Case C : {Case{5, false, 0}, Case{10, true, 0}, Case{15, false, 1}, Case{20, true, 1},
                         Case{25, false, 2}, Case{30, true, 2}, Case{35, false, 3}}) {
        EXPECT_EQ(ClassCache->FindEqOrGr(Index, Int(C.Key)), C.Found) << C.Key;
        EXPECT_EQ(Index, C.Index) << C.Key;
    }
}

// Integer keys are compared by value whatever their kind, as CompareKey
// does; other numbers still meet them.
TEST_F(CacheTest, IntegerKeysOfAnyKindFindEachOther) {
    const QList<TMemoryZorbel*> Numbers = LoadRange(1, 1200);  // several blocks
    for (const int K : {1, 2, 511, 512, 513, 1024, 1200}) {
        for (const Variant& Key : {Variant(qint64(K)), Variant(qint32(K)), Variant(double(K)),
                                   K < 32768 ? Variant(qint16(K)) : Variant(qint32(K))})
            EXPECT_EQ(Cache->FindZorbelKey(Memory, Key), Numbers[K - 1]) << K << ' ' << Key.VarType();
    }
    EXPECT_EQ(Cache->FindZorbelKey(Memory, Variant(qint64(1201))), nullptr);
    EXPECT_EQ(Cache->FindZorbelKey(Memory, Variant(2.5)), nullptr);
    EXPECT_EQ(Cache->FindZorbelKey(Memory, Variant(qint64(0))), nullptr);
}

TEST_F(CacheTest, KeysBeyondThirtyTwoBitsLiveBesideTheOthers) {
    // Keys on both sides of the 32-bit range, enough of the wide ones for
    // their table to grow and shrink again; each found by its value in
    // every integer kind that holds it, and gone once its object is.
    std::vector<qint64> Keys = {qint64(INT32_MIN) - 1, INT32_MIN, -1, 0, 1, INT32_MAX, qint64(INT32_MAX) + 1,
                                qint64(1) << 40, -(qint64(1) << 40), INT64_MAX, INT64_MIN};
    for (qint64 K = 1; K <= 200; ++K)
        Keys.push_back((qint64(K) << 32) + K);
    std::map<qint64, TMemoryZorbel*> Objects;
    for (const qint64 K : Keys) {
        MemoryStore().Put(Variant(K), QStringLiteral("N%1").arg(K));
        Objects[K] = GetMemoryZorbel(Variant(K));
    }
    const auto ExpectFound = [&](const char* When) {
        for (const auto& [K, Z] : Objects) {
            EXPECT_EQ(Cache->FindZorbelKey(Memory, Variant(K)), Z) << When << ' ' << K;
            if (K == qint32(K)) {
                EXPECT_EQ(Cache->FindZorbelKey(Memory, Variant(qint32(K))), Z) << When << ' ' << K;
            }
        }
    };
    ExpectFound("filled");
    EXPECT_EQ(Cache->FindZorbelKey(Memory, Variant(qint64(1) << 32)), nullptr);  // low half 0 like key 0
    EXPECT_EQ(Cache->FindZorbelKey(Memory, Variant((qint64(7) << 32) + 8)), nullptr);
    // Half of them go, narrow and wide ones alike.
    int N = 0;
    for (auto It = Objects.begin(); It != Objects.end();) {
        if (N++ % 2 == 0) {
            const qint64 K = It->first;
            It->second->Destroy();
            It = Objects.erase(It);
            EXPECT_EQ(Cache->FindZorbelKey(Memory, Variant(K)), nullptr) << K;
        } else {
            ++It;
        }
    }
    ExpectFound("half gone");
    // The order by position is the key order across both kinds.
    const TZCache* ClassCache = Cache->Find(Memory);
    ASSERT_EQ(ClassCache->GetCount(), static_cast<int>(Objects.size()));
    int I = 0;
    for (const auto& [K, Z] : Objects)
        EXPECT_EQ(ClassCache->GetItem(I++), Z) << K;
}

// ---------------------------------------------------------------------------
// Keys that cannot be compared count as not equal.

TEST_F(CacheTest, AKeyThatCannotBeComparedIsNeverEqual) {
    const QList<TMemoryZorbel*> Numbers = LoadRange(1, 30);
    const Variant Text(QStringLiteral("abc"));
    ASSERT_EQ(KeyCompare(Text, Int(15)), 0);  // the key order itself counts them equal

    // No unrelated object is handed out.
    EXPECT_EQ(Cache->FindZorbelKey(Memory, Text), nullptr);
    EXPECT_EQ(Raised([&] { GetMemoryZorbel(Text); }),
              QStringLiteral("EZorbelError: TMemoryZorbel: Zorbel not found (Key='abc')"));
    EXPECT_EQ(Cache->TotalCount(), 30);

    // A distinct key is never refused as a duplicate.
    MemoryStore().Put(Text, QStringLiteral("text key"));
    TMemoryZorbel* ByText = GetMemoryZorbel(Text);
    EXPECT_EQ(ByText->Name(), QStringLiteral("text key"));
    EXPECT_FALSE(Numbers.contains(ByText));
    EXPECT_EQ(Cache->TotalCount(), 31);
    // And every object is still found by its own key.
    EXPECT_EQ(Cache->FindZorbelKey(Memory, Text), ByText);
    for (int K = 1; K <= 30; ++K)
        EXPECT_EQ(Cache->FindZorbelKey(Memory, Int(K)), Numbers[K - 1]) << K;
    // A second such key finds its own place too.
    MemoryStore().Put(Variant(QStringLiteral("xyz")), QStringLiteral("another"));
    TMemoryZorbel* Another = GetMemoryZorbel(Variant(QStringLiteral("xyz")));
    EXPECT_NE(Another, ByText);
    EXPECT_EQ(Cache->FindZorbelKey(Memory, Text), ByText);
    EXPECT_EQ(Cache->FindZorbelKey(Memory, Variant(QStringLiteral("xyz"))), Another);
}

// ---------------------------------------------------------------------------
// Removing.

TEST_F(CacheTest, RemovingAnObjectThatIsNotCachedReportsTwiceAndChangesNothing) {
    LoadRange(1, 2);
    TMemoryZorbel* Outside = NewMemoryZorbel();
    Debug.Mark();
    Cache->RemoveZorbel(Outside);
    EXPECT_EQ(Debug.Lines(), (QStringList{
                                 QStringLiteral("seZorbelRemoveFromCache: Zorbel removing from cache (TMemoryZorbel, )"),
                                 QStringLiteral("seZorbelRemoveFromCache: Zorbel removed from cache (TMemoryZorbel, )"),
                             }));
    EXPECT_EQ(Cache->TotalCount(), 2);
    Outside->Free();
    // Without a class cache of its class: nothing at all.
    TMemoryZorbel* Other = NewMemoryZorbel(&TNeverCached::ClassInfo());
    Debug.Mark();
    Cache->RemoveZorbel(Other);
    Cache->RemoveZorbel(nullptr);
    EXPECT_TRUE(Debug.Lines().isEmpty());
    Other->Free();
}

// ---------------------------------------------------------------------------
// Emptying.

TEST_F(CacheTest, ClearAllSavesEachModifiedObjectOnceAndFreesEverything) {
    QList<TMemoryZorbel*> Objects = LoadRange(1, 4);
    Objects += LoadRange(5, 6, Child);
    Objects[1]->SetName(QStringLiteral("two"));
    Objects[3]->SetName(QStringLiteral("four"));
    Objects[5]->SetName(QStringLiteral("six"));
    MemoryStore().Log.clear();
    const int ClassCaches = Cache->ClassCacheCount();

    Cache->ClearAll();

    QStringList Saves = MemoryStore().LogOf(QStringLiteral("Save"));
    Saves.sort();
    EXPECT_EQ(Saves, (QStringList{QStringLiteral("Save 2"), QStringLiteral("Save 4"), QStringLiteral("Save 6")}));
    EXPECT_EQ(MemoryStore().Records.value(QStringLiteral("4")).Name, QStringLiteral("four"));
    EXPECT_EQ(Cache->TotalCount(), 0);
    EXPECT_EQ(Cache->ClassCacheCount(), ClassCaches);  // the emptied class caches stay
    EXPECT_EQ(MemoryStore().Destructed.size(), 6);
}

TEST_F(CacheTest, ClearAllDiscardsChangesWhenAskedTo) {
    QList<TMemoryZorbel*> Objects = LoadRange(1, 3);
    Objects[0]->SetName(QStringLiteral("lost"));
    MemoryStore().Log.clear();
    Z_LIBRARYCLOSEACTION = lcaDiscardChanges;
    Cache->ClearAll();
    EXPECT_TRUE(MemoryStore().LogOf(QStringLiteral("Save")).isEmpty());
    EXPECT_EQ(MemoryStore().Records.value(QStringLiteral("1")).Name, QStringLiteral("Name1"));
    EXPECT_EQ(Cache->TotalCount(), 0);
}

TEST_F(CacheTest, AFailedSaveWhileEmptyingIsReportedAndTheObjectStillFreed) {
    QList<TMemoryZorbel*> Objects = LoadRange(1, 3);
    Objects[1]->SetName(QStringLiteral("unsaved"));
    MemoryStore().FailSave = true;
    TStatusRecorder Events(TZStatusEvents{seError});
    Debug.Mark();

    Cache->ClearAll();

    const QString Report =
        QStringLiteral("Zorbel not saved before it was freed from the cache (TMemoryZorbel, 2): EZorbelError: save failed");
    EXPECT_EQ(Debug.Containing(QStringLiteral("not saved")), QStringList{QStringLiteral("seError: ") + Report});
    Events.Flush();
    EXPECT_EQ(Events.Texts(seError), QStringList{Report});
    EXPECT_EQ(Cache->TotalCount(), 0);
    EXPECT_EQ(MemoryStore().Destructed.size(), 3);
}

TEST_F(CacheTest, AnObjectWithACountedReferenceLeavesTheCacheButStaysAlive) {
    QList<TMemoryZorbel*> Objects = LoadRange(1, 3);
    TMemoryZorbel* Held = Objects[1];
    Held->_AddRef();
    Debug.Mark();

    Cache->ClearAll();

    EXPECT_EQ(Cache->TotalCount(), 0);
    EXPECT_EQ(Cache->FindZorbelKey(Memory, Int(2)), nullptr);
    EXPECT_EQ(MemoryStore().Destructed, (QStringList{QStringLiteral("3"), QStringLiteral("1")}));
    EXPECT_EQ(Held->Name(), QStringLiteral("Name2"));  // alive and usable
    EXPECT_EQ(Debug.Containing(QStringLiteral("anonimous")).size(), 1);

    // Its holder lets go; destroying it later finds it no longer cached.
    Held->_Release();
    Held->Destroy();
    EXPECT_EQ(MemoryStore().Destructed.back(), QStringLiteral("2"));
    EXPECT_EQ(Cache->TotalCount(), 0);
}

// ---------------------------------------------------------------------------
// Trimming.

TEST_F(CacheTest, ATrimWithinTheLimitStillProcessesOneObject) {
    LoadRange(1, 5, Child);
    LoadRange(1, 5);
    Cache->ClearCache(soMaxSize, true, false, Memory);
    // The last object of the first class cache that passes the filter.
    EXPECT_EQ(Keys(Cache->Find(Memory)), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                                      QStringLiteral("4")}));
    EXPECT_EQ(Cache->Find(Child)->GetCount(), 5);
    EXPECT_EQ(Cache->TotalCount(), 9);
}

TEST_F(CacheTest, ATrimToTheMinimumStopsAtTheLimit) {
    LoadRange(1, 5);
    LoadRange(1, 5, Child);
    Z_CACHEMINSIZE = 7;
    Cache->ClearCache(soMinSize, true, false);
    EXPECT_EQ(Cache->TotalCount(), 7);
    // The class cache first in the collection goes first (the system cache
    // keeps its class caches across tests, so either may be first).
    TZCache* First = Cache->Find(Memory);
    TZCache* Second = Cache->Find(Child);
    if (Second->Index() < First->Index())
        std::swap(First, Second);
    EXPECT_EQ(First->GetCount(), 2);
    EXPECT_EQ(Second->GetCount(), 5);
}

TEST_F(CacheTest, ATrimThatSavesWithoutFreeingSavesEachModifiedObjectOnce) {
    QList<TMemoryZorbel*> Objects = LoadRange(1, 6);
    for (const int I : {0, 2, 5})
        Objects[I]->SetAmount(100 + I);
    MemoryStore().Log.clear();
    Cache->ClearCache(soAll, false, true);
    EXPECT_EQ(MemoryStore().LogOf(QStringLiteral("Save")),
              (QStringList{QStringLiteral("Save 6"), QStringLiteral("Save 3"), QStringLiteral("Save 1")}));
    EXPECT_EQ(Cache->TotalCount(), 6);
    for (TMemoryZorbel* Z : Objects)
        EXPECT_FALSE(Z->IsModified());
}

TEST_F(CacheTest, ATrimThatFreesEverythingOfOneClass) {
    LoadRange(1, 4);
    LoadRange(1, 3, Child);
    Cache->ClearCache(soAll, true, false, Child);
    EXPECT_EQ(Cache->Find(Child)->GetCount(), 0);
    EXPECT_EQ(Cache->Find(Memory)->GetCount(), 4);
}

TEST_F(CacheTest, ARefusalEndsATrimAndPassesOn) {
    QList<TMemoryZorbel*> Objects = LoadRange(1, 3);
    Objects[1]->_AddRef();
    EXPECT_THROW(Cache->ClearCache(soAll, true, false), EAbort);
    EXPECT_EQ(Keys(Cache->Find(Memory)), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    Objects[1]->_Release();
}

// ---------------------------------------------------------------------------
// The hash table of integer keys past the size where it becomes dense.

TEST(CacheIntTable, ADenseTableOfAnySizeFindsEveryKeyAsItGrowsAndShrinks) {
    // Enough keys to take the table past its dense size and through growth
    // steps by a quarter (sizes that are no power of two), then most of
    // them removed again, so it halves through such sizes. The objects are
    // addresses only: the table never reads through them.
    constexpr qint32 Count = 1200000;
    const auto Object = [](qint32 Key) { return reinterpret_cast<TZorbel*>(quintptr(Key) * 16 + 16); };
    const auto KeyOf = [](qint32 I) { return I * 7 - 3000000; };  // negative and positive, spread
    TZCacheIntTable<qint32> Table;
    for (qint32 I = 0; I < Count; ++I) {
        if (I % 2 == 0)
            Table.Add(KeyOf(I), Object(I));
        else
            ASSERT_EQ(Table.FindOrAdd(KeyOf(I), Object(I)), nullptr) << I;
    }
    ASSERT_EQ(Table.Count(), size_t(Count));
    const auto ExpectHeld = [&](qint32 From, qint32 To, const char* When) {
        for (qint32 I = From; I < To; ++I) {
            ASSERT_EQ(Table.Find(KeyOf(I)), Object(I)) << When << I;
            ASSERT_EQ(Table.Find(KeyOf(I) + 1), nullptr) << When << I;  // between two keys
        }
    };
    ExpectHeld(0, Count, "filled ");
    EXPECT_EQ(Table.FindOrAdd(KeyOf(5), Object(6)), Object(5));
    EXPECT_EQ(Table.Count(), size_t(Count));
    // All but the last 1000 out, in two sweeps that leave holes in every run.
    for (qint32 I = 0; I < Count - 1000; I += 2)
        Table.Remove(KeyOf(I));
    ExpectHeld(Count - 1000, Count, "half gone ");
    for (qint32 I = 1; I < Count - 1000; I += 2)
        Table.Remove(KeyOf(I));
    Table.Remove(KeyOf(0));  // gone already: nothing
    EXPECT_EQ(Table.Count(), size_t(1000));
    ExpectHeld(Count - 1000, Count, "shrunk ");
    EXPECT_EQ(Table.Find(KeyOf(0)), nullptr);
}
