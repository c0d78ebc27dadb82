// Tests of the cache's maintenance thread: the check of one object (run
// directly, with a fixed clock), the counts the thread reads, and the real
// thread - freeing and reloading objects, stopping while it waits, a stop
// that has to release the thread, and a run beside a busy GUI thread (this
// folder also runs under ThreadSanitizer).
#include "Application.h"
#include "MemoryZorbel.h"
#include "StatusRecorder.h"
#include "Threads.h"
#include "ZorbelFixture.h"

#include "Z_Base.h"
#include "Z_Cache.h"
#include "Z_Debug.h"
#include "Z_System.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>

using namespace ztest;

namespace {

const TZorbelClass Memory = &TMemoryZorbel::ClassInfo();

Variant Int(qint32 V) { return Variant(V); }

// Records what reaches the error box.
class TRecordingErrorBox final : public IErrorBox {
public:
    void ShowError(const QString& ClassName, const QString& Message) override {
        Shown.append(ClassName + QStringLiteral(": ") + Message);
    }
    QStringList Shown;
};

// A class whose GetIsTimed (the first thing a check asks) runs a hook.
class THookedZorbel : public TMemoryZorbel {
    Z_DECLARE_CLASS(THookedZorbel, TMemoryZorbel)
public:
    static std::function<void()>& Hook() {
        static std::function<void()> H;
        return H;
    }
    bool GetIsTimed() const override {
        if (Hook())
            Hook()();
        return TMemoryZorbel::GetIsTimed();
    }
};
Z_IMPLEMENT_CLASS_INLINE(THookedZorbel) {}

// Classes of their own, so class caches are added while the thread runs.
#define ZTEST_LOAD_CLASS(N)                               \
    class TLoad##N : public TMemoryZorbel {               \
        Z_DECLARE_CLASS(TLoad##N, TMemoryZorbel)          \
    };                                                    \
    Z_IMPLEMENT_CLASS_INLINE(TLoad##N) {}
ZTEST_LOAD_CLASS(0)
ZTEST_LOAD_CLASS(1)
ZTEST_LOAD_CLASS(2)
ZTEST_LOAD_CLASS(3)
ZTEST_LOAD_CLASS(4)
ZTEST_LOAD_CLASS(5)
ZTEST_LOAD_CLASS(6)
ZTEST_LOAD_CLASS(7)
ZTEST_LOAD_CLASS(8)
ZTEST_LOAD_CLASS(9)
ZTEST_LOAD_CLASS(10)
ZTEST_LOAD_CLASS(11)
#undef ZTEST_LOAD_CLASS

const TZorbelClass LoadClasses[] = {
    &TLoad0::ClassInfo(), &TLoad1::ClassInfo(), &TLoad2::ClassInfo(),  &TLoad3::ClassInfo(),
    &TLoad4::ClassInfo(), &TLoad5::ClassInfo(), &TLoad6::ClassInfo(),  &TLoad7::ClassInfo(),
    &TLoad8::ClassInfo(), &TLoad9::ClassInfo(), &TLoad10::ClassInfo(), &TLoad11::ClassInfo(),
};

// The raw debug lines (tick count removed) from index From on.
QStringList RawLinesFrom(int From) {
    static const QRegularExpression Tick(QStringLiteral("^\\d+ "));
    QStringList Result;
    for (int I = From; I < DbgReportsCount(); ++I) {
        QString S;
        DbgReports(S, I);
        Result.append(S.remove(Tick));
    }
    return Result;
}

// A line written by a maintenance thread (not the GUI thread) with Text.
bool IsThreadLine(const QString& Line, const QString& Text) {
    static const QRegularExpression Re(QStringLiteral("^Zorbels® \\[MaintananceThread \\(=(\\d+)\\)\\]: (.*)$"));
    const QRegularExpressionMatch M = Re.match(Line);
    return M.hasMatch() && M.captured(1).toUInt() != MainThreadID() && M.captured(2) == Text;
}

// Runs what waits at the system object's hidden window (the checks that
// the thread hands over) until Done() or a generous bound; answers Done().
bool PumpUntil(const std::function<bool()>& Done, int BoundMs = 20000) {
    const QDeadlineTimer Deadline(BoundMs);
    while (!Done() && !Deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return Done();
}

int Reads(const Variant& Key) { return static_cast<int>(MemoryStore().LogOf(QStringLiteral("Read %1 ").arg(CStr(Key))).size()); }

// ---------------------------------------------------------------------------
// The check itself, run directly with a fixed clock. The system cache's own
// thread is stopped meanwhile, so nothing else checks these objects.

class CheckTest : public ZorbelFixture {
protected:
    void SetUp() override {
        ZorbelFixture::SetUp();
        Cache->StopCacheThread();
        Application()->SetErrorBox(&Box);
    }
    void TearDown() override {
        THookedZorbel::Hook() = nullptr;
        ZorbelFixture::TearDown();
        Application()->SetErrorBox(nullptr);
        if (ZorbelSystemPresent())
            ZorbelSystem()->Cache()->StartCacheThread();
    }

    // Checks the cached object of Memory with Key where it stands now.
    void CheckKey(const Variant& Key) {
        const TZCache* ClassCache = Cache->Find(Memory);
        const int Index = ClassCache->IndexOf(Cache->FindZorbelKey(Memory, Key));
        ASSERT_GE(Index, 0);
        Cache->CheckZorbel(ClassCache->Index(), Index);
    }

    TRecordingErrorBox Box;
};

TEST_F(CheckTest, TheCheckKeepsRecentOrModifiedObjectsReloadsHeldOnesAndFreesTheRest) {
    enum Outcome { Stays, Reloaded, Freed };
    enum Holding { Nothing, Modified, Referenced, Counted, Entry };
    struct Case {
        const char* What;
        Holding Hold;
        quint32 Elapsed;  // since the last use
        Outcome Expected;
    };
    const Case Cases[] = {
        {"unused for exactly the expiration time", Nothing, 30000, Stays},
        {"unused 1 ms longer", Nothing, 30001, Freed},
        {"modified, unused for long", Modified, 1000000, Stays},
        {"held by another object, recently used", Referenced, 30000, Stays},
        {"held by another object", Referenced, 30001, Reloaded},
        {"held by a counted reference", Counted, 30001, Reloaded},
        {"held by a list entry", Entry, 30001, Reloaded},
    };
    const quint32 Start = 1000;
    qint32 Key = 0;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        ++Key;
        FixClock(Start);
        TMemoryZorbel* Z = LoadRange(Key, Key).front();
        TMemoryZorbel* Holder = nullptr;
        TMemoryList* List = nullptr;
        switch (C.Hold) {
        case Nothing:
            break;
        case Modified:
            Z->SetName(QStringLiteral("changed"));
            break;
        case Referenced:
            Holder = NewMemoryZorbel();
            Holder->SetFriend(Z);
            break;
        case Counted:
            Z->_AddRef();
            break;
        case Entry:
            List = NewMemoryList({Int(Key)});
            List->SetReadAhead(false);
            List->SetActive(true);
            ASSERT_EQ(List->Items(0), Z);  // the entry binds the cached object
            break;
        }
        // The record changes behind the object's back: a reload shows it.
        MemoryStore().Put(Int(Key), QStringLiteral("stored again"), Key);
        const int ReadsBefore = Reads(Int(Key));
        Clock = Start + C.Elapsed;
        Debug.Mark();

        CheckKey(Int(Key));

        TZorbel* Cached = Cache->FindZorbelKey(Memory, Int(Key));
        EXPECT_EQ(Cached == nullptr, C.Expected == Freed);
        EXPECT_EQ(Reads(Int(Key)), ReadsBefore + (C.Expected == Reloaded ? 1 : 0));
        if (C.Expected == Freed) {
            EXPECT_EQ(MemoryStore().Destructed.count(QString::number(Key)), 1);
            EXPECT_EQ(Debug.Containing(QStringLiteral("Zorbel destroyed (TMemoryZorbel, %1)").arg(Key)).size(), 1);
        } else {
            ASSERT_EQ(Cached, Z);
            // A reloaded object counts as just used; the others keep their time.
            EXPECT_EQ(Z->TouchTick(), C.Expected == Reloaded ? Clock : Start);
            EXPECT_EQ(Z->Name(), C.Hold == Modified        ? QStringLiteral("changed")
                                 : C.Expected == Reloaded ? QStringLiteral("stored again")
                                                          : QStringLiteral("Name%1").arg(Key));
            EXPECT_EQ(Z->IsModified(), C.Hold == Modified);
        }
        if (C.Hold == Counted)
            Z->_Release();
        if (Holder)
            Holder->Free();
        if (List)
            List->Free(false);
    }
    EXPECT_TRUE(Box.Shown.isEmpty());
}

TEST_F(CheckTest, AReloadThatFailsStillRenewsTheTimeAndPassesTheError) {
    FixClock(1000);
    TMemoryZorbel* Z = LoadRange(5, 5).front();
    Z->_AddRef();
    MemoryStore().FailPosition = true;  // the record cannot be found any more
    Clock = 1000 + 40000;
    EXPECT_ANY_THROW(CheckKey(Int(5)));
    EXPECT_EQ(Cache->FindZorbelKey(Memory, Int(5)), Z);
    EXPECT_EQ(Z->TouchTick(), 41000u);  // not tried again before it expires again
    MemoryStore().FailPosition = false;
    Z->_Release();
}

TEST_F(CheckTest, APositionThatIsNoLongerInTheCacheIsSkipped) {
    FixClock(1000);
    LoadRange(1, 3);
    Clock = 1000 + 40000;
    const int ClassIndex = Cache->Find(Memory)->Index();
    Debug.Mark();
    EXPECT_NO_THROW(Cache->CheckZorbel(ClassIndex, 3));
    EXPECT_NO_THROW(Cache->CheckZorbel(ClassIndex, -1));
    EXPECT_NO_THROW(Cache->CheckZorbel(Cache->Count(), 0));
    EXPECT_NO_THROW(Cache->CheckZorbel(-1, 0));
    EXPECT_EQ(Cache->Find(Memory)->GetCount(), 3);
    EXPECT_TRUE(Debug.Lines().isEmpty());
}

TEST_F(CheckTest, WithoutARunningThreadTheThreadsCheckDoesNothing) {
    FixClock(1000);
    LoadRange(1, 1);
    Clock = 1000 + 40000;
    ASSERT_FALSE(Cache->CacheThreadRunning());
    Cache->PerformCacheThread_CheckZorbel();
    EXPECT_NE(Cache->FindZorbelKey(Memory, Int(1)), nullptr);
}

// ---------------------------------------------------------------------------
// The counts that the thread reads.

TEST(CacheCounts, EveryIndexKeepsItsCountAcrossTheChunks) {
    TZCacheCounts Counts;
    EXPECT_EQ(Counts.ClassCount(), 0);
    EXPECT_EQ(Counts.ObjectCount(0), 0);
    const int N = 1000;  // several chunks
    for (int I = 0; I < N; ++I)
        Counts.SetObjectCount(I, 3 * I + 1);
    Counts.SetClassCount(N);
    for (int I = 0; I < N; ++I)
        ASSERT_EQ(Counts.ObjectCount(I), 3 * I + 1) << I;
    EXPECT_EQ(Counts.ObjectCount(N), 0);   // past the class count
    EXPECT_EQ(Counts.ObjectCount(-1), 0);
    Counts.SetClassCount(10);
    EXPECT_EQ(Counts.ObjectCount(10), 0);
    EXPECT_EQ(Counts.ObjectCount(9), 28);
}

using CountsTest = ZorbelFixture;

// The published counts equal the cache's own.
void ExpectCountsMatch(const TZorbelCache* Cache) {
    const TZCacheCounts& Counts = Cache->ThreadCounts();
    ASSERT_EQ(Counts.ClassCount(), Cache->Count());
    for (int I = 0; I < Cache->Count(); ++I)
        EXPECT_EQ(Counts.ObjectCount(I), Cache->GetItem(I)->GetCount()) << "class cache " << I;
}

TEST_F(CountsTest, ThePublishedCountsFollowTheClassCachesAndTheirObjects) {
    LoadRange(1, 5);
    LoadRange(1, 3, &TMemoryZorbelChild::ClassInfo());
    ExpectCountsMatch(Cache);
    Cache->FindZorbelKey(Memory, Int(2))->Destroy();
    ExpectCountsMatch(Cache);
    Cache->ClearAll();
    ExpectCountsMatch(Cache);

    // Class caches that leave, in the middle and at the end, and one that moves.
    std::vector<TZCache*> Added;
    for (const TZorbelClass Cls : LoadClasses)
        Added.push_back(Cache->Add(Cls));
    LoadRange(7, 9, LoadClasses[5]);
    ExpectCountsMatch(Cache);
    Added[3]->Free();
    ExpectCountsMatch(Cache);
    Added.back()->Free();
    ExpectCountsMatch(Cache);
    Added[5]->SetIndex(0);
    ExpectCountsMatch(Cache);
    Added[5]->SetIndex(Cache->Count() - 1);
    for (TZCache* ClassCache : Added)
        if (ClassCache != Added[3] && ClassCache != Added.back())
            ClassCache->Free();
    ExpectCountsMatch(Cache);
}

TEST_F(CountsTest, ObjectsCountedAfterAClassCacheLeftOrMovedArePublishedAtTheirNewPlace) {
    std::vector<TZCache*> Added;
    for (const TZorbelClass Cls : LoadClasses)
        Added.push_back(Cache->Add(Cls));
    Added[1]->Free();  // the class caches after it move down
    LoadRange(1, 4, LoadClasses[4]);
    ExpectCountsMatch(Cache);
    Added[4]->SetIndex(0);
    LoadRange(5, 6, LoadClasses[4]);
    LoadRange(1, 2, LoadClasses[2]);
    ExpectCountsMatch(Cache);
    Cache->FindZorbelKey(LoadClasses[4], Int(5))->Destroy();
    ExpectCountsMatch(Cache);
    Cache->ClearAll();
    for (TZCache* ClassCache : Added)
        if (ClassCache != Added[1])
            ClassCache->Free();
    ExpectCountsMatch(Cache);
}

// ---------------------------------------------------------------------------
// The real thread.

class ThreadTest : public ZorbelFixture {
protected:
    void SetUp() override {
        ZorbelFixture::SetUp();
        Application()->SetErrorBox(&Box);
    }
    void TearDown() override {
        THookedZorbel::Hook() = nullptr;
        ZorbelFixture::TearDown();
        Application()->SetErrorBox(nullptr);
    }

    // A new system object: no class caches, a thread in its long wait.
    void NewSystem() {
        ZorbelSystem()->Free();
        System = ZorbelSystem();
        Cache = System->Cache();
        MemoryStore().Destructed.clear();
    }
    // A new thread, which starts with the class caches there are now.
    void RestartThread() {
        Cache->StopCacheThread();
        Cache->StartCacheThread();
    }

    TRecordingErrorBox Box;
};

TEST_F(ThreadTest, StartingWritesTheStartLineWithTheThreadsPrefixBeforeItReturns) {
    Cache->StopCacheThread();
    EXPECT_FALSE(Cache->CacheThreadRunning());
    const int From = DbgReportsCount();
    Cache->StartCacheThread();
    EXPECT_TRUE(Cache->CacheThreadRunning());
    EXPECT_TRUE(IsMultiThread());
    const QStringList Lines = RawLinesFrom(From);
    ASSERT_EQ(Lines.size(), 1);
    EXPECT_TRUE(IsThreadLine(Lines[0], QString::fromUtf8(RS_CACHETHREAD_STARTED))) << Lines[0].toStdString();
    // A second start while one runs does nothing.
    Cache->StartCacheThread();
    EXPECT_EQ(DbgReportsCount(), From + 1);
}

TEST_F(ThreadTest, WithNoExpirationTheThreadFreesWhatNobodyHoldsAndReloadsWhatIsHeld) {
    NewSystem();
    Z_EXPIRATIONTIMEMS = 0;
    MemoryStore().Put(Int(1), QStringLiteral("free me"));
    MemoryStore().Put(Int(2), QStringLiteral("held"));
    MemoryStore().Put(Int(3), QStringLiteral("modified"));
    GetMemoryZorbel(Int(1));
    TMemoryZorbel* Held = GetMemoryZorbel(Int(2));
    TMemoryZorbel* Holder = NewMemoryZorbel();
    Holder->SetFriend(Held);
    GetMemoryZorbel(Int(3))->SetName(QStringLiteral("changed"));
    const int HeldReads = Reads(Int(2));
    RestartThread();

    EXPECT_TRUE(PumpUntil([&] {
        return Cache->FindZorbelKey(Memory, Int(1)) == nullptr && Reads(Int(2)) > HeldReads;
    }));
    EXPECT_EQ(Cache->FindZorbelKey(Memory, Int(1)), nullptr);
    EXPECT_EQ(MemoryStore().Destructed, QStringList{QStringLiteral("1")});
    EXPECT_EQ(Cache->FindZorbelKey(Memory, Int(2)), Held);
    EXPECT_GT(Reads(Int(2)), HeldReads);
    ASSERT_NE(Cache->FindZorbelKey(Memory, Int(3)), nullptr);
    EXPECT_TRUE(Cache->FindZorbelKey(Memory, Int(3))->IsModified());
    EXPECT_TRUE(Box.Shown.isEmpty()) << Box.Shown.join(QLatin1Char('\n')).toStdString();
    Holder->Free();
}

TEST_F(ThreadTest, AStopDuringTheLongWaitEndsTheThreadWithItsStopLine) {
    NewSystem();  // no class caches: the thread waits its 10 seconds
    ASSERT_EQ(Cache->Count(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int From = DbgReportsCount();
    Cache->StopCacheThread();
    EXPECT_FALSE(Cache->CacheThreadRunning());
    const QStringList Lines = RawLinesFrom(From);
    ASSERT_EQ(Lines.size(), 1) << Lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(IsThreadLine(Lines[0], QString::fromUtf8(RS_CACHETHREAD_STOPPED))) << Lines[0].toStdString();
    // Stopping again does nothing; starting again works.
    Cache->StopCacheThread();
    EXPECT_EQ(DbgReportsCount(), From + 1);
    Cache->StartCacheThread();
    EXPECT_TRUE(Cache->CacheThreadRunning());
}

TEST_F(ThreadTest, AStopRightAfterTheStartIsNotLost) {
    Cache->StopCacheThread();
    for (int I = 0; I < 20; ++I) {
        const int From = DbgReportsCount();
        Cache->StartCacheThread();
        Cache->StopCacheThread();
        const QStringList Lines = RawLinesFrom(From);
        ASSERT_EQ(Lines.size(), 2) << Lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(IsThreadLine(Lines[0], QString::fromUtf8(RS_CACHETHREAD_STARTED)));
        EXPECT_TRUE(IsThreadLine(Lines[1], QString::fromUtf8(RS_CACHETHREAD_STOPPED)));
    }
    Cache->StartCacheThread();
}

TEST_F(ThreadTest, AThreadThatCannotEndIsReleasedNotKilledAndTheCacheGoesOn) {
    // The stop is asked from inside the very check the thread waits for, so
    // the thread cannot end before the stop gives up.
    NewSystem();
    MemoryStore().Put(Int(1), QStringLiteral("hooked"));
    TMemoryZorbel* Z = GetMemoryZorbel(Int(1), &THookedZorbel::ClassInfo());
    ASSERT_NE(Z, nullptr);
    int From = -1;
    bool RunningAfterStop = true;
    THookedZorbel::Hook() = [&] {
        THookedZorbel::Hook() = nullptr;  // once
        From = DbgReportsCount();
        ZorbelSystem()->Cache()->StopCacheThread();
        RunningAfterStop = ZorbelSystem()->Cache()->CacheThreadRunning();
    };
    RestartThread();
    ASSERT_TRUE(PumpUntil([&] { return From >= 0; }));
    EXPECT_FALSE(RunningAfterStop);
    const QStringList Lines = RawLinesFrom(From);
    ASSERT_GE(Lines.size(), 1);
    EXPECT_EQ(Lines[0], QStringLiteral("Zorbels® [MainThread (=%1)]: %2")
                            .arg(MainThreadID())
                            .arg(QString::fromUtf8(RS_CACHETHREAD_TIMEOUT)));
    for (const QString& L : Lines)
        EXPECT_FALSE(L.contains(QString::fromUtf8(RS_CACHETHREAD_STOPPED))) << L.toStdString();
    // The object is untouched, and a new thread can start.
    EXPECT_EQ(Cache->FindZorbelKey(&THookedZorbel::ClassInfo(), Int(1)), Z);
    Cache->StartCacheThread();
    EXPECT_TRUE(Cache->CacheThreadRunning());
    EXPECT_TRUE(Box.Shown.isEmpty());
}

TEST_F(ThreadTest, AStopFromAnErrorBoxThatACheckRaisedReturnsInItsRounds) {
    // The check raises; while its error box is shown (the thread still
    // waits for the check to end), the box stops the thread - as a box that
    // ends the program would. The stop returns within its rounds.
    class TStoppingErrorBox final : public IErrorBox {
    public:
        void ShowError(const QString& ClassName, const QString& Message) override {
            Shown.append(ClassName + QStringLiteral(": ") + Message);
            const auto Start = std::chrono::steady_clock::now();
            ZorbelSystem()->Cache()->StopCacheThread();
            StopMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
            RunningAfterStop = ZorbelSystem()->Cache()->CacheThreadRunning();
            Stopped = true;
        }
        QStringList Shown;
        std::atomic<bool> Stopped{false};
        double StopMs = -1;
        bool RunningAfterStop = true;
    };
    NewSystem();
    MemoryStore().Put(Int(1), QStringLiteral("hooked"));
    ASSERT_NE(GetMemoryZorbel(Int(1), &THookedZorbel::ClassInfo()), nullptr);
    TStoppingErrorBox StoppingBox;
    Application()->SetErrorBox(&StoppingBox);
    THookedZorbel::Hook() = [] {
        THookedZorbel::Hook() = nullptr;  // once
        throw EZorbelError(QStringLiteral("check failed"));
    };
    // A stop that never returns would hang the suite: a watchdog ends the
    // program with a message instead.
    std::atomic<bool> Finished{false};
    std::thread Watchdog([&] {
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Finished && std::chrono::steady_clock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!Finished) {
            std::fprintf(stderr, "StopCacheThread did not return: deadlock\n");
            std::_Exit(1);
        }
    });
    RestartThread();
    const bool Done = PumpUntil([&] { return StoppingBox.Stopped.load(); });
    Finished = true;
    Watchdog.join();
    Application()->SetErrorBox(&Box);
    ASSERT_TRUE(Done);
    EXPECT_EQ(StoppingBox.Shown, QStringList({"EZorbelError: check failed"}));
    EXPECT_FALSE(StoppingBox.RunningAfterStop);
    // Ten rounds of 100 ms at most, with room for a slow machine.
    EXPECT_LT(StoppingBox.StopMs, Z_CACHETHREAD_STOPROUNDS * Z_CACHETHREAD_STOPROUNDMS + 1000.0);
    Cache->StartCacheThread();
    EXPECT_TRUE(Cache->CacheThreadRunning());
}

TEST_F(ThreadTest, FiveSecondsOfChangesOnTheGuiThreadBesideTheThread) {
    // The GUI thread adds, changes, links and frees objects of more and more
    // classes (and now and then drops a class cache), running the checks
    // the thread hands over between the steps; with no expiration time the
    // thread frees and reloads objects all the time.
    Z_EXPIRATIONTIMEMS = 0;
    Z_LIBRARYCLOSEACTION = lcaDiscardChanges;
    const int Keys = 40;
    for (int K = 1; K <= Keys; ++K)
        MemoryStore().Put(Int(K), QStringLiteral("Name%1").arg(K), K);
    RestartThread();

    std::mt19937 Random(11);
    auto Pick = [&](int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); };
    const int ClassCount = static_cast<int>(std::size(LoadClasses));
    int OwnFrees = 0;
    const QDeadlineTimer End(5000);
    int Steps = 0;
    while (!End.hasExpired()) {
        ++Steps;
        // One more class becomes available every 300 ms or so.
        const int Classes = std::min(ClassCount, 1 + static_cast<int>((5000 - End.remainingTime()) / 300));
        const TZorbelClass Cls = LoadClasses[Pick(Classes)];
        const Variant Key = Int(1 + Pick(Keys));
        switch (Pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3:
            GetMemoryZorbel(Key, Cls);
            break;
        case 4:
            if (TZorbel* Z = Cache->FindZorbelKey(Cls, Key)) {
                Z->Destroy();
                ++OwnFrees;
            }
            break;
        case 5:
            if (auto* Z = static_cast<TMemoryZorbel*>(Cache->FindZorbelKey(Cls, Key)))
                Z->SetAmount(Z->Amount() + 1);
            break;
        case 6:
            if (auto* Z = static_cast<TMemoryZorbel*>(Cache->FindZorbelKey(Cls, Key))) {
                auto* Other = static_cast<TMemoryZorbel*>(Cache->FindZorbelKey(Cls, Int(1 + Pick(Keys))));
                if (Other != Z)
                    Z->SetFriend(Other);
            }
            break;
        case 7:
            if (TZorbel* Z = Cache->FindZorbelKey(Cls, Key)) {
                Z->_AddRef();
                Z->SetTimed();
                Z->_Release();
            }
            break;
        case 8:
            if (Pick(20) == 0) {
                const qint64 Before = Cache->TotalCount();
                Cache->ClearCache(soAll, true, false, Cls);
                OwnFrees += static_cast<int>(Before - Cache->TotalCount());
            }
            break;
        case 9:
            if (Pick(50) == 0 && Cache->Count() > 0) {
                TZCache* Last = Cache->GetItem(Cache->Count() - 1);
                OwnFrees += Last->GetCount();
                Last->Free();
            }
            break;
        }
        QCoreApplication::sendPostedEvents(System->Handle(), 0);
        if (Steps % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    EXPECT_TRUE(Cache->CacheThreadRunning());
    EXPECT_TRUE(Box.Shown.isEmpty()) << Box.Shown.join(QLatin1Char('\n')).toStdString();
    qint64 Total = 0;
    for (int I = 0; I < Cache->Count(); ++I)
        Total += Cache->GetItem(I)->GetCount();
    EXPECT_EQ(Cache->TotalCount(), Total);
    ExpectCountsMatch(Cache);
    // The thread freed objects of its own accord.
    EXPECT_GT(MemoryStore().Destructed.size(), OwnFrees);
}

}  // namespace
