// Tests of the system object: creation and destruction, the deferred-method
// queue, Synchronize, status events and listeners, the settings objects.
//
// The hidden window's events are delivered with sendPostedEvents on the
// window alone, and ticks are run by calling PostTimer_Execute, so the real
// 10 ms timer never interferes with what a test counts.
#include "Application.h"
#include "Classes.h"
#include "SysUtils.h"
#include "Threads.h"
#include "Z_Base.h"
#include "Z_Consts.h"
#include "Z_Debug.h"
#include "Z_System.h"
#include "Z_Utils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// An object whose methods are posted; it records its calls. Like a list, it
// withdraws its work from the system object when it is destroyed.
class TTarget : public TObject {
    // Z_DECLARE_CLASS supplies the class information and the Inherited alias that Destroy uses.
    Z_DECLARE_CLASS(TTarget, TObject)
public:
    // RemoveMethods runs before destruction, so no queued entry or handed-out call can reach a
    // freed target. The presence check matters because calling ZorbelSystem() would create a new
    // system object after one was freed.
    void Destroy() override {
        if (ZorbelSystemPresent())
            ZorbelSystem()->RemoveMethods(this);
        Inherited::Destroy();
    }
    void A() { Record(QStringLiteral("A")); }
    void B() { Record(QStringLiteral("B")); }
    // Raise records the call before it throws, so the log shows that the call ran even though it
    // failed.
    void Raise() {
        Record(QStringLiteral("Raise"));
        throw EZorbelError(QStringLiteral("deferred failure"));
    }
    // Quiet aborts silently; the tests expect nothing from it in the error box.
    void Quiet() {
        Record(QStringLiteral("Quiet"));
        Abort();
    }
    // Registers Listener, which records the texts of generic events.
    void Listen();
    // The listener is set by Listen, and the test that posts Listen frees it.
    TZorbelInterface* Listener = nullptr;

    QString Name;
    // With Log left null, Record writes nothing.
    QStringList* Log = nullptr;  // shared by the targets of one test
    // The flag is atomic because it is written by whichever thread runs the call and read
    // afterwards by the test.
    std::atomic<bool> OnMainThread{false};

private:
    void Record(const QString& What) {
        // The flag keeps the thread of the latest call only.
        OnMainThread = IsMainThread();
        if (Log)
            Log->append(Name + QLatin1Char('.') + What);
    }
};
Z_IMPLEMENT_CLASS_INLINE(TTarget) {}

// Records what reaches the error box.
class TRecordingErrorBox final : public IErrorBox {
public:
    // Shown keeps every error as "ClassName: Message" in arrival order, so tests can compare the
    // box's whole history.
    void ShowError(const QString& ClassName, const QString& Message) override {
        Shown.append(ClassName + QStringLiteral(": ") + Message);
    }
    QStringList Shown;
};

// Creating the listener registers it with the system object (see TheListenerListRegistersOnce).
// The default empty set hears no events, for tests where only registration matters.
TZorbelInterface* NewListener(TZStatusEvents Events = {}) {
    TZorbelInterface* L = NewInstanceOf<TZorbelInterface>();
    L->Create(nullptr);
    L->SetStatusEvents(Events);
    return L;
}

// Listen registers a listener from inside a deferred call, and that listener appends the text of
// every generic event to the shared Log.
void TTarget::Listen() {
    Record(QStringLiteral("Listen"));
    Listener = NewListener({seGeneric});
    Listener->SetOnStatus([this](TZStatusEvent, TObject*, float, const QString& Text) { Log->append(Text); });
}

// Delivers what waits at the hidden window (not the timer).
void Flush() { QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0); }

// One tick of the queue, then the window's delivery of what it handed out.
void Tick() {
    // A null sender runs the timer's handler directly, which hands at most one queued method to
    // the window.
    ZorbelSystem()->PostTimer_Execute(nullptr);
    // Delivering right away runs the handed-out method before Tick returns.
    Flush();
}

// The prefix of the GUI thread's debug lines: the system object's cache
// runs the maintenance thread, so the process is multi-threaded.
QString Main() { return QStringLiteral("Zorbels® [MainThread (=%1)]: ").arg(MainThreadID()); }

// The newest debug line without its tick count.
QString NewestLine() {
    // The pattern strips the leading tick count and its space.
    static const QRegularExpression Tick(QStringLiteral("^\\d+ "));
    QString S;
    // Index -1 selects the newest line.
    DbgReports(S, -1);
    return S.remove(Tick);
}

class SystemTest : public ::testing::Test {
protected:
    // SetUp turns the debug report on, installs the recording error box and creates three targets
    // named T1 to T3 that share Log.
    void SetUp() override {
        DbgReports(true);
        Application()->SetErrorBox(&Box);
        // This call creates the system object if none exists.
        System = ZorbelSystem();
        for (TTarget*& T : Targets) {
            T = NewInstanceOf<TTarget>();
            T->Log = &Log;
        }
        Targets[0]->Name = QStringLiteral("T1");
        Targets[1]->Name = QStringLiteral("T2");
        Targets[2]->Name = QStringLiteral("T3");
    }
    // TearDown frees the targets first, so each one withdraws its own entries. It then drains what
    // remains so that nothing posted leaks into the next test, and detaches the box last because
    // the box dies with the fixture.
    void TearDown() override {
        // Targets freed earlier with FreeAndNil are null and are skipped.
        for (TTarget* T : Targets)
            if (T)
                T->Free();
        // Some tests free the system object; then there is no queue to drain, and calling
        // ZorbelSystem() would create a new one.
        if (ZorbelSystemPresent()) {
            // Resume comes first, because while paused the entries never leave and the loop would
            // not end.
            ZorbelSystem()->Resume();
            while (ZorbelSystem()->PostedMethodCount() > 0)
                Tick();
            Flush();
        }
        Application()->SetErrorBox(nullptr);
    }

    // M binds one of the three targets (index 0 to 2) to a method of TTarget.
    TExecMethod M(int Target, void (TTarget::*Fn)()) { return TExecMethod(Targets[Target], Fn); }

    TZorbelSystem* System = nullptr;
    TTarget* Targets[3] = {};
    QStringList Log;
    TRecordingErrorBox Box;
};

}  // namespace

// ---------------------------------------------------------------------------
// Creation and destruction.

TEST(SystemObject, PresentNeverCreatesAndTheFirstCallDoes) {
    // The test starts with no system object.
    if (ZorbelSystemPresent())
        ZorbelSystem()->Free();
    // Asking whether one is present, however often, never creates one.
    for (int I = 0; I < 3; ++I)
        EXPECT_FALSE(ZorbelSystemPresent());
    TZorbelSystem* S = ZorbelSystem();
    EXPECT_TRUE(ZorbelSystemPresent());
    // A second call returns the same object.
    EXPECT_EQ(ZorbelSystem(), S);
    EXPECT_EQ(S->Owner(), Application());
    // The system object is component 0 of the application.
    EXPECT_EQ(Application()->Components(0), S);
    EXPECT_NE(S->CacheSettings(), nullptr);
    EXPECT_NE(S->ConvertSettings(), nullptr);
    EXPECT_NE(S->ZorbelLists(), nullptr);
    EXPECT_NE(S->Handle(), nullptr);
    EXPECT_FALSE(S->Paused());
}

// Earlier is created first, yet the system object takes index 0 and pushes Earlier to index 1.
TEST(SystemObject, GoesFirstInTheApplicationSoItIsDestroyedLast) {
    if (ZorbelSystemPresent())
        ZorbelSystem()->Free();
    TComponent* Earlier = NewInstanceOf<TComponent>();
    Earlier->Create(Application());
    TZorbelSystem* S = ZorbelSystem();
    EXPECT_EQ(S->ComponentIndex(), 0);
    EXPECT_EQ(Earlier->ComponentIndex(), 1);
    Earlier->Free();
}

TEST(SystemObject, DestructionEndsWithTheTerminatingLineAndLeavesNoSystemObject) {
    DbgReports(true);
    // The listener is registered before Free; Received stays 0 because no event reaches listeners
    // during destruction.
    TZorbelInterface* Listener = NewListener({seGeneric});
    int Received = 0;
    Listener->SetOnStatus([&](TZStatusEvent, TObject*, float, const QString&) { ++Received; });
    TZorbelSystem* S = ZorbelSystem();
    S->Free();
    // The last debug line is the system object's own terminating line.
    EXPECT_EQ(NewestLine(), Main() + QStringLiteral("ZorbelSystem destroyed (terminating)"));
    EXPECT_FALSE(ZorbelSystemPresent());
    // No component of the application is a system object any more.
    for (int I = 0; I < Application()->ComponentCount(); ++I)
        EXPECT_FALSE(Application()->Components(I)->Is<TZorbelSystem>());
    // A listener that outlives the system object leaves without creating one.
    Listener->Free();
    // Freeing the listener without a system object does not create one.
    EXPECT_FALSE(ZorbelSystemPresent());
    EXPECT_EQ(Received, 0);
    // The next call creates a new one.
    EXPECT_NE(ZorbelSystem(), nullptr);
    EXPECT_TRUE(ZorbelSystemPresent());
}

TEST(SystemObject, EventsRaisedDuringDestructionOnlyReachTheDebugReport) {
    // A registered "list" whose destruction raises an event: it is written
    // as "<text> (terminating)", before the system object's own last line.
    class TNoisy : public TObject {
    public:
        void Destroy() override {
            // TNoisy raises an event from its Destroy, which runs while the system object frees
            // its lists.
            ZorbelSystem()->StatusEvent(seZorbelListDestroy, this, 0, QStringLiteral("list gone"));
            TObject::Destroy();
        }
    };
    DbgReports(true);
    TZorbelSystem* S = ZorbelSystem();
    TZorbelInterface* Listener = NewListener({seZorbelListDestroy});
    int Received = 0;
    Listener->SetOnStatus([&](TZStatusEvent, TObject*, float, const QString&) { ++Received; });
    // Being added to ZorbelLists is what makes the system object destroy TNoisy.
    S->ZorbelLists()->Add(static_cast<TObject*>(new TNoisy));
    // The report is cleared so that only the lines written by the destruction are counted.
    DbgReportsClear();
    S->Free();
    QStringList Lines;
    for (int I = 0; I < DbgReportsCount(); ++I) {
        QString L;
        DbgReports(L, I);
        // The leading tick count is stripped from each line.
        Lines.append(L.remove(QRegularExpression(QStringLiteral("^\\d+ "))));
    }
    // The cache stops its maintenance thread between the two.
    ASSERT_EQ(Lines.size(), 3) << Lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Lines[0], Main() + QStringLiteral("list gone (terminating)"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Zorbels® \\[MaintananceThread \\(=\\d+\\)\\]: "
                                                  "Maintenance Thread stopped$"))
                    .match(Lines[1])
                    .hasMatch())
        << Lines[1].toStdString();
    EXPECT_EQ(Lines[2], Main() + QStringLiteral("ZorbelSystem destroyed (terminating)"));
    Listener->Free();
    // The listener received nothing during the destruction.
    EXPECT_EQ(Received, 0);
}

TEST(SystemObject, ARegisteredListThatRefusesDoesNotStopTheDestruction) {
    class TRefusing : public TObject {
    public:
        bool Refuse = true;
        void Destroy() override {
            // Abort fires only while Refuse is true; the system object carries on with its
            // destruction regardless.
            if (Refuse)
                Abort();
            TObject::Destroy();
        }
    };
    TRecordingErrorBox Box;
    Application()->SetErrorBox(&Box);
    // Refusing survives its refused destruction, so the test frees it itself once Refuse is
    // cleared.
    auto* Refusing = new TRefusing;
    ZorbelSystem()->ZorbelLists()->Add(static_cast<TObject*>(Refusing));
    ZorbelSystem()->Free();
    EXPECT_FALSE(ZorbelSystemPresent());
    // The silent abort is swallowed and never reaches the box.
    EXPECT_TRUE(Box.Shown.isEmpty());  // the refusal's silent abort is swallowed
    Refusing->Refuse = false;
    Refusing->Free();
    Application()->SetErrorBox(nullptr);
}

TEST(SystemObject, ThePointerIsClearedBeforeTheObjectGoes) {
    // A component told of the system object's destruction (the last thing
    // before the object is deleted) no longer finds it.
    class TWatcher : public TComponent {
    public:
        // At opRemove for the system object, the watcher records whether the system object still
        // counts as present.
        void Notification(TComponent* AComponent, TOperation Operation) override {
            TComponent::Notification(AComponent, Operation);
            if (Operation == opRemove && AComponent->Is<TZorbelSystem>())
                PresentWhileGoing = ZorbelSystemPresent() ? 1 : 0;
        }
        // -1 means the watcher was never notified; the test expects 0.
        int PresentWhileGoing = -1;
    };
    TZorbelSystem* S = ZorbelSystem();
    auto* Watcher = new TWatcher;
    Watcher->Create(nullptr);
    // FreeNotification registers the watcher to be told when S goes.
    S->FreeNotification(Watcher);
    S->Free();
    EXPECT_EQ(Watcher->PresentWhileGoing, 0);
    EXPECT_FALSE(ZorbelSystemPresent());
    Watcher->Free();
}

// ---------------------------------------------------------------------------
// The deferred-method queue.

TEST_F(SystemTest, ThreeMethodsRunOnThreeSuccessiveTicksInPostingOrder) {
    // Each tick hands out one entry, in posting order.
    System->PostMethod(M(0, &TTarget::A));
    System->PostMethod(M(1, &TTarget::A));
    System->PostMethod(M(0, &TTarget::B));
    EXPECT_EQ(System->PostedMethodCount(), 3);

    // A tick hands the method to the window; it runs when the window gets to it.
    System->PostTimer_Execute(nullptr);
    // A tick alone runs nothing: the method waits at the window until the window's events are
    // delivered.
    EXPECT_TRUE(Log.isEmpty());
    Flush();
    EXPECT_EQ(Log, QStringList({"T1.A"}));
    Tick();
    EXPECT_EQ(Log, QStringList({"T1.A", "T2.A"}));
    Tick();
    EXPECT_EQ(Log, QStringList({"T1.A", "T2.A", "T1.B"}));
    // A fourth tick with an empty queue does nothing.
    Tick();
    EXPECT_EQ(Log.size(), 3);
    EXPECT_EQ(System->PostedMethodCount(), 0);
}

TEST_F(SystemTest, NothingRunsWhilePausedAndTheFirstRunsOnTheTickAfterResume) {
    System->PostMethod(M(0, &TTarget::A));
    // The pause comes after the first posting, so both entries wait.
    System->Pause();
    System->PostMethod(M(1, &TTarget::A));
    for (int I = 0; I < 3; ++I)
        Tick();
    EXPECT_TRUE(Log.isEmpty());
    EXPECT_EQ(System->PostedMethodCount(), 2);
    EXPECT_TRUE(System->Paused());
    System->Resume();
    // The first tick after Resume runs only the first entry.
    Tick();
    EXPECT_EQ(Log, QStringList({"T1.A"}));
}

TEST_F(SystemTest, RemoveMethodsDropsEveryEntryOfTheObjectAndKeepsTheOthersInOrder) {
    System->PostMethod(M(0, &TTarget::A));
    System->PostMethod(M(1, &TTarget::A));
    System->PostMethod(M(0, &TTarget::B));
    System->PostMethod(M(2, &TTarget::A));
    System->PostMethod(M(1, &TTarget::B));
    // RemoveMethods drops both of T1's entries wherever they sit in the queue, leaving T2.A, T3.A
    // and T2.B in order.
    System->RemoveMethods(Targets[0]);
    EXPECT_EQ(System->PostedMethodCount(), 3);
    for (int I = 0; I < 3; ++I)
        Tick();
    EXPECT_EQ(Log, QStringList({"T2.A", "T3.A", "T2.B"}));
}

TEST_F(SystemTest, AnEntryWithoutObjectIsDroppedAtItsTick) {
    int LambdaCalls = 0;
    // An empty TExecMethod and one built from a lambda both count as having no object; each still
    // uses up a tick, and the lambda is never called.
    System->PostMethod(TExecMethod());
    System->PostMethod(TExecMethod([&] { ++LambdaCalls; }));
    System->PostMethod(M(0, &TTarget::A));
    Tick();
    // The first two ticks are spent dropping the two entries without an object.
    Tick();
    EXPECT_TRUE(Log.isEmpty());
    Tick();
    EXPECT_EQ(Log, QStringList({"T1.A"}));
    EXPECT_EQ(LambdaCalls, 0);
}

TEST_F(SystemTest, AMethodHandedOutIsNotCalledOnceItsObjectIsDestroyed) {
    System->PostMethod(M(0, &TTarget::A));
    System->PostMethod(M(1, &TTarget::A));
    // Two ticks hand out two calls before any delivery.
    System->PostTimer_Execute(nullptr);  // T1.A now waits at the window
    System->PostTimer_Execute(nullptr);  // and T2.A behind it
    // FreeAndNil also nulls the slot, so TearDown skips it; the target's Destroy withdraws the
    // call already waiting at the window.
    FreeAndNil(Targets[0]);              // withdraws its work
    Flush();
    // Only T2's handed-out call runs.
    EXPECT_EQ(Log, QStringList({"T2.A"}));
}

TEST_F(SystemTest, AnExceptionInADeferredCallReachesTheErrorBoxOnceTheSilentAbortNever) {
    System->PostMethod(M(0, &TTarget::Raise));
    System->PostMethod(M(1, &TTarget::Quiet));
    System->PostMethod(M(2, &TTarget::A));
    for (int I = 0; I < 3; ++I)
        Tick();
    // All three run: a failing deferred call does not stop the queue.
    EXPECT_EQ(Log, QStringList({"T1.Raise", "T2.Quiet", "T3.A"}));
    // Only Raise reaches the box, prefixed with the exception's class name; Quiet's silent abort
    // does not.
    EXPECT_EQ(Box.Shown, QStringList({"EZorbelError: deferred failure"}));
}

TEST_F(SystemTest, TheTimerHandsOutTheQueueByItself) {
    System->PostMethod(M(0, &TTarget::A));
    System->PostMethod(M(1, &TTarget::A));
    System->PostMethod(M(2, &TTarget::A));
    // The deadline lets a broken timer fail the test instead of hanging it.
    const QDeadlineTimer Deadline(10000);
    while (Log.size() < 3 && !Deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Log, QStringList({"T1.A", "T2.A", "T3.A"}));
}

// ---------------------------------------------------------------------------
// Synchronize.

TEST_F(SystemTest, SynchronizeOnTheGuiThreadRunsBeforeItReturns) {
    System->Synchronize(M(0, &TTarget::A));
    EXPECT_EQ(Log, QStringList({"T1.A"}));
    bool Ran = false;
    // Synchronize also accepts a plain procedure.
    System->Synchronize([&] { Ran = true; });
    EXPECT_TRUE(Ran);
    // A call at once: exceptions reach the caller, like any direct call,
    // and nothing reaches the error box.
    EXPECT_THROW(System->Synchronize(M(1, &TTarget::Raise)), EZorbelError);
    EXPECT_THROW(System->Synchronize([] { throw EZorbelError(QStringLiteral("in a procedure")); }), EZorbelError);
    // T2.Raise is logged before its exception.
    EXPECT_EQ(Log, QStringList({"T1.A", "T2.Raise"}));
    EXPECT_TRUE(Box.Shown.isEmpty());
}

namespace {
// Runs Work on a new thread while the GUI thread delivers the window's
// events, until the thread is done.
void RunOnThreadWhileDelivering(const std::function<void()>& Work) {
    // The worker sets Done once Work returns, and the GUI thread watches it.
    std::atomic<bool> Done{false};
    std::thread Thread([&] {
        Work();
        Done = true;
    });
    // The GUI thread keeps delivering the window's events so that the worker's Synchronize calls
    // can run.
    while (!Done)
        QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0);
    // The join comes after the loop, once Done is set.
    Thread.join();
}
}  // namespace

TEST_F(SystemTest, SynchronizeFromAnotherThreadRunsOnTheGuiThreadAndReturnsAfterItRan) {
    bool SawMethodRun = false;
    bool SawProcedureRun = false;
    std::atomic<bool> ProcedureOnMainThread{false};
    RunOnThreadWhileDelivering([&] {
        ZorbelSystem()->Synchronize(TExecMethod(Targets[0], &TTarget::A));
        // The read happens after Synchronize returns, which is when the GUI thread's append must
        // already be done.
        SawMethodRun = Log.contains(QStringLiteral("T1.A"));  // read after the GUI thread wrote it
        bool Ran = false;
        ZorbelSystem()->Synchronize([&] {
            // The procedure records whether it ran on the main thread.
            ProcedureOnMainThread = IsMainThread();
            Ran = true;
        });
        SawProcedureRun = Ran;
        // An exception stays on the GUI thread.
        ZorbelSystem()->Synchronize(TExecMethod(Targets[1], &TTarget::Raise));
    });
    EXPECT_TRUE(SawMethodRun);
    EXPECT_TRUE(Targets[0]->OnMainThread);
    EXPECT_TRUE(SawProcedureRun);
    EXPECT_TRUE(ProcedureOnMainThread);
    // The worker's Synchronize of Raise returns without throwing, and the exception shows up only
    // in the box.
    EXPECT_EQ(Box.Shown, QStringList({"EZorbelError: deferred failure"}));
}

TEST_F(SystemTest, AnAbandonedSynchronizeReturnsAndItsCallIsNeverMade) {
    // The GUI thread does not deliver while the thread waits (as when it
    // waits for that thread to stop); the thread is asked to stop.
    std::atomic<bool> Stop{false};
    std::atomic<bool> Returned{false};
    // The worker waits until the call is delivered or Stop becomes true.
    std::thread Thread([&] {
        ZorbelSystem()->Synchronize(TExecMethod(Targets[0], &TTarget::A), &Stop);
        Returned = true;
    });
    // Stop is set without any delivery, so the worker must give up the wait on its own.
    Stop = true;
    // The join returns only because Synchronize abandoned the wait.
    Thread.join();
    EXPECT_TRUE(Returned);
    // Even after delivery, the abandoned call never runs.
    Flush();
    EXPECT_TRUE(Log.isEmpty());
}

TEST_F(SystemTest, DestroyingTheSystemObjectReleasesAThreadWaitingInSynchronize) {
    std::atomic<bool> Returned{false};
    // The pointer is copied for the worker's closure.
    TZorbelSystem* S = System;
    std::thread Thread([&] {
        S->Synchronize(TExecMethod(Targets[0], &TTarget::A));
        Returned = true;
    });
    // Once the call waits at the window, the system object goes without
    // delivering it: the thread gets control back and the method never runs.
    while (S->PendingCallCount() == 0)
        std::this_thread::yield();
    // The system object is freed while the call is still pending.
    S->Free();
    Thread.join();
    EXPECT_TRUE(Returned);
    // The worker returned, and A never ran.
    EXPECT_TRUE(Log.isEmpty());
}

TEST_F(SystemTest, RemoveMethodsReleasesAThreadWhoseCallWasWaiting) {
    std::atomic<bool> Returned{false};
    std::thread Thread([&] {
        ZorbelSystem()->Synchronize(TExecMethod(Targets[0], &TTarget::A));
        Returned = true;
    });
    // The test waits until the worker's call is pending.
    while (System->PendingCallCount() == 0)
        std::this_thread::yield();
    // RemoveMethods also drops the object's pending Synchronize calls.
    System->RemoveMethods(Targets[0]);
    EXPECT_EQ(System->PendingCallCount(), 0);
    // Delivery skips the cancelled call and releases its caller.
    Flush();  // the cancelled call is skipped and its caller released
    Thread.join();
    EXPECT_TRUE(Returned);
    EXPECT_TRUE(Log.isEmpty());
}

// ---------------------------------------------------------------------------
// Status events and listeners.

TEST_F(SystemTest, AStatusEventIsWrittenAtOnceAndDeliveredLater) {
    // The listener hears only seZorbelLoad.
    TZorbelInterface* L = NewListener({seZorbelLoad});
    struct TGot {
        TZStatusEvent Event;
        TObject* Obj;
        float Param;
        QString Text;
    };
    std::vector<TGot> Got;
    L->SetOnStatus([&](TZStatusEvent E, TObject* O, float P, const QString& T) { Got.push_back({E, O, P, T}); });
    System->StatusEvent(seZorbelLoad, Targets[0], 2.5f, QStringLiteral("Zorbel loaded (7)"));
    // The debug line is written at raising time: the thread prefix, the event name, a colon, then
    // the text.
    EXPECT_EQ(NewestLine(), Main() + QStringLiteral("seZorbelLoad: Zorbel loaded (7)"));
    // Nothing is delivered until the window's events are processed.
    EXPECT_TRUE(Got.empty());
    Flush();
    ASSERT_EQ(Got.size(), 1u);
    EXPECT_EQ(Got[0].Event, seZorbelLoad);
    EXPECT_EQ(Got[0].Obj, Targets[0]);
    // The float parameter is delivered unchanged.
    EXPECT_EQ(Got[0].Param, 2.5f);
    EXPECT_EQ(Got[0].Text, QStringLiteral("Zorbel loaded (7)"));
    L->Free();
}

// An object change's event by the short way (StatusEventLaterPlain) is
// the event StatusEventLater raises with no second argument: the same
// debug line when the report is on, nothing written when it is off, and
// the same delivery (event, sender, progress, text) in raising order.
TEST_F(SystemTest, AnEventWithoutSecondArgumentIsTheSameByTheShortWay) {
    struct TGot {
        TZStatusEvent Event;
        TObject* Obj;
        float Param;
        QString Text;
        bool operator==(const TGot&) const = default;
    };
    std::vector<TGot> Got;
    TZorbelInterface* L = NewListener({seZorbelModify, seZorbelSave});
    L->SetOnStatus([&](TZStatusEvent E, TObject* O, float P, const QString& T) { Got.push_back({E, O, P, T}); });
    const QString Name = QStringLiteral("TShort");
    // The comparison runs once with the debug report on and once with it off.
    for (const bool Report : {true, false}) {
        DbgReports(Report);
        std::vector<std::vector<TGot>> Delivered;
        QStringList Lines[2];
        // Short=false uses the full StatusEventLater with saNone and an empty Variant; Short=true
        // uses StatusEventLaterPlain. Both pass the same serial.
        for (const bool Short : {false, true}) {
            Got.clear();
            DbgReportsClear();
            // Two events are raised, with serials 7 and 9.
            for (const auto& [Event, Serial] : {std::pair{seZorbelModify, quint64(7)}, std::pair{seZorbelSave, quint64(9)}}) {
                if (Short)
                    System->StatusEventLaterPlain(Event, Targets[1], RSF_ZORBEL_MODIFIED, Name, Serial);
                else
                    System->StatusEventLater(Event, Targets[1], 0, RSF_ZORBEL_MODIFIED, Name, saNone, Variant(), Serial);
            }
            for (int I = 0; I < DbgReportsCount(); ++I) {
                QString S;
                DbgReports(S, I);
                // The bool Short indexes Lines, giving 0 for the long way and 1 for the short way.
                Lines[Short] << S.remove(QRegularExpression(QStringLiteral("^\\d+ ")));
            }
            Flush();
            Delivered.push_back(Got);
        }
        // Both ways write identical debug lines.
        EXPECT_EQ(Lines[0], Lines[1]) << Report;
        // One line is written per event with the report on, and none with it off.
        EXPECT_EQ(Lines[0].size(), Report ? 2 : 0);
        ASSERT_EQ(Delivered[0].size(), 2u) << Report;
        // Both ways deliver identical events.
        EXPECT_TRUE(Delivered[0] == Delivered[1]) << Report;
        EXPECT_EQ(Delivered[0][1].Event, seZorbelSave);
        EXPECT_EQ(Delivered[0][1].Obj, Targets[1]);
        // The delivered text is RSF_ZORBEL_MODIFIED formatted with Name.
        EXPECT_EQ(Delivered[0][1].Text, Format(QString::fromUtf8(RSF_ZORBEL_MODIFIED), {Name}));
    }
    DbgReports(true);
    L->Free();
}

// Without the sender's serial (0) the short way steps aside: the event
// takes the sender's own serial as StatusEventLater does, the same
// delivery with the debug report off.
TEST_F(SystemTest, AnEventWithoutSerialIsTheSameByTheShortWay) {
    std::vector<std::pair<TObject*, QString>> Got;
    TZorbelInterface* L = NewListener({seZorbelLoad});
    L->SetOnStatus([&](TZStatusEvent, TObject* O, float, const QString& T) { Got.push_back({O, T}); });
    DbgReports(false);
    const QString Name = QStringLiteral("TNoSerial");
    // Serial 0 is used both ways.
    System->StatusEventLater(seZorbelLoad, Targets[0], 0, RSF_ZORBEL_LOADED, Name, saNone, Variant(), 0);
    System->StatusEventLaterPlain(seZorbelLoad, Targets[0], RSF_ZORBEL_LOADED, Name, 0);
    Flush();
    DbgReports(true);
    ASSERT_EQ(Got.size(), 2u);
    // The two deliveries match in sender and text.
    EXPECT_EQ(Got[0], Got[1]);
    EXPECT_EQ(Got[1].first, Targets[0]);
    // The text is the loaded format filled with Name.
    EXPECT_EQ(Got[1].second, QStringLiteral("TNoSerial: loaded"));
    L->Free();
}

// An event with a key as its second argument is delivered with the text
// made from the key as it was raised, whichever way it comes (the system's
// StatusEventLater or ZorbelStatusEventLater) and whatever the key's kind
// (the integer kinds queued in line, the others made text or kept): the
// text StatusEventText gives at once, and the same debug line.
TEST_F(SystemTest, AnEventWithAKeyGivesTheTextOfTheKeyItWasRaisedWith) {
    std::vector<QString> Got;
    TZorbelInterface* L = NewListener({seZorbelRetrieve});
    L->SetOnStatus([&](TZStatusEvent, TObject*, float, const QString& T) { Got.push_back(T); });
    const QString Name = QStringLiteral("TKeyed");
    // The keys cover signed and unsigned integers of several widths, a 64-bit value, text with a
    // quote, a double, a date and an array.
    const Variant Keys[] = {Variant(qint32(-7)), Variant(qint64(1) << 40), Variant::FromShortInt(-3), Variant(quint8(200)),
                            Variant::FromLongWord(4000000000u), Variant(QStringLiteral("O'Brien")), Variant(2.5),
                            Variant::FromDate(45000.25), Variant::ArrayOf({Variant(qint32(1)), Variant(QStringLiteral("b"))})};
    // Every combination of report on or off, key kind, and free function or method is checked.
    for (const bool Report : {false, true}) {
        DbgReports(Report);
        for (const TZStatusArgKind Kind : {saKeyText, saKeyCStr}) {
            for (const bool Free : {false, true}) {
                Got.clear();
                DbgReportsClear();
                QStringList Expected;
                for (const Variant& Key : Keys) {
                    // The expected text is computed with StatusEventText before the raise, and the
                    // delivery must match it.
                    Expected << StatusEventText(RSF_STATUS_RETRIEVED, Name, Kind, Key);
                    if (Free)
                        ZorbelStatusEventLater(seZorbelRetrieve, Targets[0], 0, RSF_STATUS_RETRIEVED, Name, Kind, Key, 5);
                    else
                        System->StatusEventLater(seZorbelRetrieve, Targets[0], 0, RSF_STATUS_RETRIEVED, Name, Kind, Key, 5);
                }
                QStringList Lines;
                for (int I = 0; I < DbgReportsCount(); ++I) {
                    QString S;
                    DbgReports(S, I);
                    Lines << S.remove(QRegularExpression(QStringLiteral("^\\d+ ")));
                }
                Flush();
                ASSERT_EQ(Got.size(), std::size(Keys)) << Report << Kind << Free;
                for (size_t I = 0; I < Got.size(); ++I)
                    EXPECT_EQ(Got[I], Expected[qsizetype(I)]) << Report << Kind << Free << I;
                // There is one debug line per key with the report on, and none with it off.
                ASSERT_EQ(Lines.size(), Report ? Expected.size() : 0) << Kind << Free;
                for (qsizetype I = 0; I < Lines.size(); ++I)
                    EXPECT_EQ(Lines[I], Main() + QStringLiteral("seZorbelRetrieve: ") + Expected[I]) << Kind << Free;
            }
        }
    }
    // A 64-bit key is written in full decimal: 1 << 40 = 1099511627776.
    EXPECT_EQ(StatusEventText(RSF_STATUS_RETRIEVED, Name, saKeyCStr, Variant(qint64(1) << 40)),
              QStringLiteral("Zorbel retrieved from cache (TKeyed, 1099511627776)"));
    DbgReports(true);
    L->Free();
}

TEST_F(SystemTest, ABatchOfEventsTakesOneWakeUpAndKeepsItsPlaceBetweenCalls) {
    // Counts what reaches the hidden window.
    class TCounter final : public QObject {
    public:
        // The filter counts every event that reaches the window and returns false, so delivery is
        // unaffected.
        bool eventFilter(QObject*, QEvent*) override {
            ++Seen;
            return false;
        }
        int Seen = 0;
    };
    TCounter Counter;
    System->Handle()->installEventFilter(&Counter);
    QStringList Got;
    TZorbelInterface* L = NewListener({seGeneric});
    L->SetOnStatus([&](TZStatusEvent, TObject*, float, const QString& Text) { Got << Text; });
    for (int I = 0; I < 100; ++I)
        System->StatusEvent(seGeneric, nullptr, 0, QString::number(I));
    Flush();
    // One window event carries all 100 status events.
    EXPECT_EQ(Counter.Seen, 1);
    ASSERT_EQ(Got.size(), 100);
    EXPECT_EQ(Got.front(), "0");
    EXPECT_EQ(Got.back(), "99");

    // An event, a deferred call, an event: delivered in that order.
    Got.clear();
    // The handler now writes to Log, so events and deferred calls interleave in one list.
    L->SetOnStatus([&](TZStatusEvent, TObject*, float, const QString& Text) { Log << Text; });
    System->StatusEvent(seGeneric, nullptr, 0, QStringLiteral("before"));
    System->PostMethod(M(0, &TTarget::A));
    // T1.A is handed to the window between the two events.
    System->PostTimer_Execute(nullptr);
    System->StatusEvent(seGeneric, nullptr, 0, QStringLiteral("after"));
    Flush();
    // Delivery keeps raising order across events and deferred calls.
    EXPECT_EQ(Log, QStringList({"before", "T1.A", "after"}));
    System->Handle()->removeEventFilter(&Counter);
    L->Free();
}

// Events nobody hears are passed over, but only those of the batches being
// delivered: a listener that a deferred call registers hears every event
// raised after that call, in a chunk of the queue shared with unheard ones
// and beyond.
TEST_F(SystemTest, AListenerThatADeferredCallRegistersHearsTheEventsRaisedAfterIt) {
    // These 300 events are raised while nobody hears generic events.
    for (int I = 0; I < 300; ++I)
        System->StatusEvent(seGeneric, nullptr, 0, QStringLiteral("unheard"));
    // Listen is queued and handed out after the unheard events.
    System->PostMethod(M(0, &TTarget::Listen));
    System->PostTimer_Execute(nullptr);
    QStringList Expected{QStringLiteral("T1.Listen")};
    // Another 300 events are raised after the registering call.
    for (int I = 0; I < 300; ++I) {
        System->StatusEvent(seGeneric, nullptr, 0, QString::number(I));
        Expected << QString::number(I);
    }
    Flush();
    // Log begins with T1.Listen, followed by every one of the 300 later texts in order; none of
    // them is skipped.
    EXPECT_EQ(Log, Expected);
    ASSERT_NE(Targets[0]->Listener, nullptr);
    // The listener that Listen created is freed here.
    Targets[0]->Listener->Free();
}

// The queue keeps its events in chunks of a fixed size. Any number of
// events, raised in turn by the short way (in line) and by the texted way,
// comes out whole and in raising order, also right after a burst that left
// drained chunks to reuse; the events a handler raises while a batch is
// delivered (the queue growing behind the one being drained) follow in a
// batch of their own.
TEST_F(SystemTest, EventsOfAnyCountComeOutInRaisingOrderAcrossTheQueuesChunks) {
    struct TCase {
        int Count;      // events raised
        int EchoEvery;  // the handler raises one more after every so many (0: none)
    };
    // The counts fall on both sides of 256 and 512, then a large count, then small counts after
    // it, plus cases with echoes.
    const TCase Cases[] = {{1, 0},   {255, 0},  {256, 0},  {257, 0},  {511, 0}, {512, 0},
                           {513, 0}, {1200, 0}, {3, 0},    {600, 7},  {256, 1}, {2, 1}};
    DbgReports(false);
    // All plain events share one serial.
    const quint64 Serial = NewZorbelSerial();
    QStringList Got;
    int EchoEvery = 0;
    int Delivered = 0;
    TZorbelInterface* L = NewListener({seGeneric, seZorbelLoad});
    // With EchoEvery set, every EchoEvery-th delivery of a non-echo event raises an echo; for
    // example, 600 events with EchoEvery 7 give echoes after deliveries 7, 14, …, 595, which is 85
    // echoes.
    L->SetOnStatus([&](TZStatusEvent, TObject*, float, const QString& Text) {
        Got << Text;
        if (EchoEvery && !Text.startsWith(QLatin1String("echo")) && ++Delivered % EchoEvery == 0)
            ZorbelSystem()->StatusEvent(seGeneric, nullptr, 0, QStringLiteral("echo ") + Text);
    });
    for (const TCase& C : Cases) {
        Got.clear();
        EchoEvery = C.EchoEvery;
        Delivered = 0;
        QStringList Expected;
        QStringList Echoes;
        for (int I = 0; I < C.Count; ++I) {
            const QString Text = QString::number(I);
            // Even indices go the short way and odd indices the texted way.
            if (I % 2 == 0)
                System->StatusEventLaterPlain(seZorbelLoad, Targets[0], "%s", Text, Serial);
            else
                System->StatusEvent(seGeneric, nullptr, 0, Text);
            Expected << Text;
            // This mirrors the handler: the echo follows the (I+1)-th original, since only
            // originals are counted.
            if (C.EchoEvery && (I + 1) % C.EchoEvery == 0)
                Echoes << QStringLiteral("echo ") + Text;
        }
        Flush();
        // The second Flush delivers the echoes, which were raised during the first delivery as a
        // batch of their own.
        Flush();
        // All originals come first in order, then the echoes in order.
        EXPECT_EQ(Got, Expected + Echoes) << "count " << C.Count << ", echo every " << C.EchoEvery;
    }
    DbgReports(true);
    L->Free();
}

TEST_F(SystemTest, EachListenerReceivesExactlyTheEventsOfItsSet) {
    struct TCase {
        TZStatusEvents Set;
        std::vector<TZStatusEvent> Expected;
    };
    std::vector<TZStatusEvent> All;
    TZStatusEvents Full;
    // This builds the list of every event and the full set containing them all.
    for (int E = 0; E < ZStatusEventCount; ++E) {
        All.push_back(TZStatusEvent(E));
        Full.Include(TZStatusEvent(E));
    }
    // The cases are an empty set, a single event, a pair, and the full set.
    std::vector<TCase> Cases = {
        {{}, {}},
        {{seZorbelLoad}, {seZorbelLoad}},
        {{seError, seTransactionRollback}, {seError, seTransactionRollback}},
        {Full, All},
    };
    std::vector<TZorbelInterface*> Listeners;
    std::vector<std::vector<TZStatusEvent>> Got(Cases.size());
    for (size_t I = 0; I < Cases.size(); ++I) {
        Listeners.push_back(NewListener(Cases[I].Set));
        Listeners.back()->SetOnStatus(
            [&Got, I](TZStatusEvent E, TObject*, float, const QString&) { Got[I].push_back(E); });
    }
    // Each event is raised once, with its name as its text.
    for (TZStatusEvent E : All)
        System->StatusEvent(E, nullptr, 0, StatusEventName(E));
    Flush();
    for (size_t I = 0; I < Cases.size(); ++I)
        EXPECT_EQ(Got[I], Cases[I].Expected) << "case " << I;
    for (TZorbelInterface* L : Listeners)
        L->Free();
}

TEST_F(SystemTest, ListenersReceiveInRegistrationOrderAndSurviveChangesDuringDelivery) {
    QStringList Got;
    TZorbelInterface* L1 = NewListener({seZorbelSave});
    TZorbelInterface* L2 = NewListener({seZorbelSave});
    TZorbelInterface* L3 = NewListener({seZorbelSave});
    TZorbelInterface* L4 = NewListener({seZorbelSave});
    L2->SetOnStatus([&](TZStatusEvent, TObject*, float, const QString&) { Got << "L2"; });
    L3->SetOnStatus([&](TZStatusEvent, TObject*, float, const QString&) { Got << "L3"; });
    L4->SetOnStatus([&](TZStatusEvent, TObject*, float, const QString&) { Got << "L4"; });
    // On "first", L1 unregisters L2 and frees L3 during delivery.
    L1->SetOnStatus([&](TZStatusEvent, TObject*, float, const QString& Text) {
        Got << "L1";
        if (Text == QLatin1String("first")) {
            // One listener unregisters another and destroys a third during
            // delivery; neither is called, the walk goes on.
            ZorbelSystem()->UnRegisterInterface(L2);
            L3->Free();
            L3 = nullptr;
        }
    });
    System->StatusEvent(seZorbelSave, nullptr, 0, QStringLiteral("first"));
    System->StatusEvent(seZorbelSave, nullptr, 0, QStringLiteral("second"));
    Flush();
    // Both events reach L1 and L4 only: L2 and L3 are skipped from the first event on.
    EXPECT_EQ(Got, QStringList({"L1", "L4", "L1", "L4"}));
    // L3 is already gone, and L2 is unregistered but still alive.
    for (TZorbelInterface* L : {L1, L2, L4})
        L->Free();
}

TEST_F(SystemTest, AHandlerExceptionReachesTheErrorBoxAndTheRestMissThatEventOnly) {
    QStringList Got;
    TZorbelInterface* L1 = NewListener({seZorbelModify});
    TZorbelInterface* L2 = NewListener({seZorbelModify});
    L1->SetOnStatus([&](TZStatusEvent, TObject*, float, const QString& Text) {
        Got << "L1 " + Text;
        if (Text == QLatin1String("bad"))
            throw EZorbelError(QStringLiteral("handler failed"));
    });
    L2->SetOnStatus([&](TZStatusEvent, TObject*, float, const QString& Text) { Got << "L2 " + Text; });
    System->StatusEvent(seZorbelModify, nullptr, 0, QStringLiteral("bad"));
    System->StatusEvent(seZorbelModify, nullptr, 0, QStringLiteral("good"));
    Flush();
    // L1's exception on "bad" costs L2 that event only; L2 still gets "good".
    EXPECT_EQ(Got, QStringList({"L1 bad", "L1 good", "L2 good"}));
    // The handler's exception is shown once in the box.
    EXPECT_EQ(Box.Shown, QStringList({"EZorbelError: handler failed"}));
    L1->Free();
    L2->Free();
}

TEST_F(SystemTest, AListenerMayFreeItselfInItsOwnHandler) {
    // The handler's closure owns a value it still reads after the listener
    // (and with it the handler) is gone; it must stay alive for the call.
    struct TTracked {
        bool* Gone = nullptr;
        // Destruction sets the flag that Gone points to.
        ~TTracked() { *Gone = true; }
    };
    bool ClosureGone = false;
    // The flag starts true, so a handler that never ran fails the check.
    bool GoneDuringCall = true;
    auto Tracked = std::make_shared<TTracked>();
    Tracked->Gone = &ClosureGone;
    TZorbelInterface* L = NewListener({seZorbelSave});
    // The closure holds L and Tracked by value.
    L->SetOnStatus([&, Tracked, L](TZStatusEvent, TObject*, float, const QString&) {
        L->Free();
        GoneDuringCall = *Tracked->Gone;
    });
    // After the reset, only the closure keeps TTracked alive.
    Tracked.reset();
    System->StatusEvent(seZorbelSave, nullptr, 0, QStringLiteral("saved"));
    Flush();
    // The closure survived its own listener's Free until the call ended.
    EXPECT_FALSE(GoneDuringCall);
    EXPECT_TRUE(ClosureGone);  // and freed once the call returned
    EXPECT_TRUE(Box.Shown.isEmpty());
}

TEST_F(SystemTest, TheListenerListRegistersOnceAndRefusesUnknownListeners) {
    const int Before = System->GetInterfaceCount();
    // Creating a listener registers it at the end of the list.
    TZorbelInterface* L = NewListener();
    EXPECT_EQ(System->GetInterfaceCount(), Before + 1);
    EXPECT_EQ(System->GetInterfaces(Before), L);
    // Registering it again does not add a duplicate.
    System->RegisterInterface(L);
    EXPECT_EQ(System->GetInterfaceCount(), Before + 1);
    System->UnRegisterInterface(L);
    // A second unregister throws EListError with index -1.
    try {
        System->UnRegisterInterface(L);
        ADD_FAILURE() << "no error";
    } catch (const EListError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("List index out of bounds (-1)"));
    }
    // Index Before is out of range now that the listener is unregistered.
    EXPECT_THROW(System->GetInterfaces(Before), EListError);
    L->Free();  // not registered: leaves quietly
    EXPECT_EQ(System->GetInterfaceCount(), Before);
}

TEST_F(SystemTest, LoadProgressRaisesTheListLoadEventsAndAnswersZero) {
    struct TCase {
        TZLoadProgressType Type;
        float Percent;
        TZStatusEvent Event;
        QString Text;
    };
    // The progress text shows the percent rounded to a key number: 41.5 and 42.5 both give 42, and
    // 7.25 gives 7.
    const std::vector<TCase> Cases = {
        {lpInitialize, 0, seZorbelListLoadBegin, "TTarget: Loading started"},
        {lpProgress, 41.5f, seZorbelListLoadProgress, "TTarget: Loaded key #42"},
        {lpProgress, 42.5f, seZorbelListLoadProgress, "TTarget: Loaded key #42"},
        {lpProgress, 7.25f, seZorbelListLoadProgress, "TTarget: Loaded key #7"},
        {lpProgress, 1e20f, seZorbelListLoadProgress, "TTarget: Loaded key #0"},
        {lpIncomplete, 50, seZorbelListLoadIncomplete, "TTarget: Loading incomplete"},
        {lpFinalize, 100, seZorbelListLoadFinished, "TTarget: Loading completed"},
    };
    TZStatusEvents Loads{seZorbelListLoadBegin, seZorbelListLoadProgress, seZorbelListLoadIncomplete,
                         seZorbelListLoadFinished};
    TZorbelInterface* L = NewListener(Loads);
    struct TGot {
        TZStatusEvent Event;
        TObject* Obj;
        float Param;
        QString Text;
    };
    std::vector<TGot> Got;
    L->SetOnStatus([&](TZStatusEvent E, TObject* O, float P, const QString& T) { Got.push_back({E, O, P, T}); });
    for (const TCase& C : Cases) {
        // Targets[1] is passed as the last argument, while the delivered sender is Targets[0].
        const Variant R = System->LoadProgress(Targets[0], C.Type, C.Percent, Targets[1]);
        // LoadProgress answers the integer 0 every time.
        EXPECT_EQ(R.VarType(), varInteger);
        EXPECT_EQ(R.ToInteger(), 0);
        // Each debug line is written at once, before delivery.
        EXPECT_EQ(NewestLine(), Main() + StatusEventName(C.Event) + ": " + C.Text);
    }
    Flush();
    ASSERT_EQ(Got.size(), Cases.size());
    for (size_t I = 0; I < Cases.size(); ++I) {
        EXPECT_EQ(Got[I].Event, Cases[I].Event);
        EXPECT_EQ(Got[I].Obj, Targets[0]);
        // The percent arrives unchanged as the parameter.
        EXPECT_EQ(Got[I].Param, Cases[I].Percent);
        EXPECT_EQ(Got[I].Text, Cases[I].Text);
    }
    L->Free();
}

TEST(StatusEvents, NamesFollowTheDeclaredOrder) {
    const QStringList Names = {
        "seGeneric", "seError", "seZorbelCreate", "seZorbelAddtoCache", "seZorbelRetrieve",
        "seZorbelRemoveFromCache", "seZorbelDestroy", "seZorbelLoad", "seZorbelModify", "seZorbelSave",
        "seZorbelListCreate", "seZorbelListDestroy", "seZorbelListLoadBegin", "seZorbelListLoadProgress",
        "seZorbelListLoadIncomplete", "seZorbelListLoadFinished", "seTransactionStart", "seTransactionCommit",
        "seTransactionRollback"};
    // There is one name for each event, and the order matters.
    ASSERT_EQ(Names.size(), ZStatusEventCount);
    for (int I = 0; I < ZStatusEventCount; ++I)
        EXPECT_EQ(StatusEventName(TZStatusEvent(I)), Names[I]);
}

// ---------------------------------------------------------------------------
// The listener's published properties and the settings objects.

namespace {
class SettingsTest : public ::testing::Test {
protected:
    // TearDown restores the process-wide variables that the settings tests write.
    void TearDown() override {
        Z_EXPIRATIONTIMEMS = Z_DEFAULT_EXPIRATIONTIMEMS;
        Z_CACHEMINSIZE = Z_DEFAULT_CACHEMINSIZE;
        Z_CACHEMAXSIZE = Z_DEFAULT_CACHEMAXSIZE;
        Z_DEFAULTREADAHEAD = true;
        Z_LIBRARYCLOSEACTION = lcaSaveChanges;
        CNVFMT_TRUETOSTR = QStringLiteral("Yes");
        CNVFMT_FALSETOSTR = QStringLiteral("No");
        CNVFMT_CURRTOSTR = QStringLiteral("#,###,###,###,###,##0.00");
        CNVFMT_DATETIMETOSTR = QStringLiteral("d MMMM, yyyy");
        CNVFMT_DATETOSTR = QStringLiteral("d MMMM, yyyy");
        CNVFMT_TIMETOSTR = QStringLiteral("hh:mm:ss");
        TEXT_NODATE = QStringLiteral("(unknown)");
    }
};

// Only properties declared by the class itself are listed, in declaration order; inherited ones
// are skipped.
QStringList PropNames(TClass Cls) {
    QStringList Names;
    for (const TPropInfo* P : Cls->Properties())
        if (P->DeclaringClass == Cls)
            Names << P->Name;
    return Names;
}
}  // namespace

TEST_F(SettingsTest, PublishedPropertiesInTheirOrder) {
    EXPECT_EQ(PropNames(&TZCacheSettings::ClassInfo()),
              QStringList({"ExpirationTimeMS", "MinimumSize", "MaximumSize", "DefaultReadAhead"}));
    EXPECT_EQ(PropNames(&TZConvertSettings::ClassInfo()),
              QStringList({"BoolTrueToString", "BoolTrueList", "BoolFalseToString", "CurrencyToString",
                           "DateTimeToString", "DateToString", "NoDateString", "TimeToString"}));
    EXPECT_EQ(PropNames(&TZorbelInterface::ClassInfo()),
              QStringList({"AllowRuntimeChanges", "LibraryCloseAction", "CacheSettings", "ConvertSettings",
                           "StatusEvents"}));
    // BoolTrueList and CacheSettings are read-only.
    EXPECT_FALSE(TZConvertSettings::ClassInfo().FindProp("BoolTrueList")->CanWrite());
    EXPECT_FALSE(TZorbelInterface::ClassInfo().FindProp("CacheSettings")->CanWrite());
}

TEST_F(SettingsTest, CacheSettingsReadAndWriteTheVariables) {
    TZCacheSettings* S = ZorbelSystem()->CacheSettings();
    SetOrdProp(S, "ExpirationTimeMS", 5000);
    EXPECT_EQ(Z_EXPIRATIONTIMEMS, 5000u);
    // Not checked against each other.
    SetOrdProp(S, "MinimumSize", 2000);
    // A minimum above the maximum is accepted without complaint.
    SetOrdProp(S, "MaximumSize", 10);
    EXPECT_EQ(Z_CACHEMINSIZE, 2000);
    EXPECT_EQ(Z_CACHEMAXSIZE, 10);
    SetOrdProp(S, "DefaultReadAhead", 0);
    EXPECT_FALSE(Z_DEFAULTREADAHEAD);
    // The getter reads the variable as it is now, not a value stored earlier.
    Z_CACHEMINSIZE = 7;
    EXPECT_EQ(GetOrdProp(S, "MinimumSize"), 7);
}

TEST_F(SettingsTest, ExpirationTimeOutsideTheSignedRangeIsARangeError) {
    TZCacheSettings* S = ZorbelSystem()->CacheSettings();
    Z_EXPIRATIONTIMEMS = 1234;
    // -1 is rejected, and the variable keeps its value.
    EXPECT_THROW(SetOrdProp(S, "ExpirationTimeMS", -1), ERangeError);
    EXPECT_EQ(Z_EXPIRATIONTIMEMS, 1234u);
    // 2147483647, the largest signed 32-bit value, reads back fine.
    Z_EXPIRATIONTIMEMS = 2147483647u;
    EXPECT_EQ(GetOrdProp(S, "ExpirationTimeMS"), 2147483647);
    // 2147483648 cannot be returned as a signed ordinal, so reading it raises a range error.
    Z_EXPIRATIONTIMEMS = 2147483648u;
    try {
        GetOrdProp(S, "ExpirationTimeMS");
        ADD_FAILURE() << "no error";
    } catch (const ERangeError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Range check error"));
    }
}

TEST_F(SettingsTest, ConvertSettingsReadAndWriteTheVariables) {
    TZConvertSettings* S = ZorbelSystem()->ConvertSettings();
    const std::vector<std::pair<const char*, QString*>> Cases = {
        {"BoolTrueToString", &CNVFMT_TRUETOSTR},   {"BoolFalseToString", &CNVFMT_FALSETOSTR},
        {"CurrencyToString", &CNVFMT_CURRTOSTR},   {"DateTimeToString", &CNVFMT_DATETIMETOSTR},
        {"DateToString", &CNVFMT_DATETOSTR},       {"NoDateString", &TEXT_NODATE},
        {"TimeToString", &CNVFMT_TIMETOSTR},
    };
    for (const auto& [Name, Var] : Cases) {
        // Setting the property writes the variable, and setting the variable changes what the
        // property reads.
        SetStrProp(S, Name, QStringLiteral("new ") + Name);
        EXPECT_EQ(*Var, QStringLiteral("new ") + Name);
        *Var = QStringLiteral("direct");
        EXPECT_EQ(GetStrProp(S, Name), QStringLiteral("direct")) << Name;
    }
}

TEST_F(SettingsTest, BoolTrueListIsTheWordListItselfAndTheTrueTextLeavesItAlone) {
    TZConvertSettings* S = ZorbelSystem()->ConvertSettings();
    // The property returns the CNVFMT_BOOLTRUE object itself.
    EXPECT_EQ(GetObjectProp(S, "BoolTrueList"), CNVFMT_BOOLTRUE);
    const QString Before = CNVFMT_BOOLTRUE->Text();
    SetStrProp(S, "BoolTrueToString", QStringLiteral("Ja"));
    EXPECT_EQ(CNVFMT_TRUETOSTR, QStringLiteral("Ja"));
    // Changing the true text leaves the word list's text as it was.
    EXPECT_EQ(CNVFMT_BOOLTRUE->Text(), Before);
}

TEST_F(SettingsTest, GetNameIsUnknownForBothSettingsClasses) {
    EXPECT_EQ(TZCacheSettings::ClassInfo().GetName(), QStringLiteral("(unknown)"));
    EXPECT_EQ(TZConvertSettings::ClassInfo().GetName(), QStringLiteral("(unknown)"));
    EXPECT_EQ(ZorbelSystem()->CacheSettings()->GetName(), QStringLiteral("(unknown)"));
    EXPECT_EQ(ZorbelSystem()->ConvertSettings()->GetName(), QStringLiteral("(unknown)"));
}

TEST_F(SettingsTest, TwoListenersShowTheSameProcessWideSettings) {
    TZorbelInterface* A = NewListener();
    TZorbelInterface* B = NewListener();
    // The defaults are: no runtime changes, an empty event set and no handler.
    EXPECT_FALSE(A->AllowRuntimeChanges());
    EXPECT_TRUE(A->StatusEvents().Empty());
    EXPECT_FALSE(A->OnStatus().Assigned());
    TObject* CacheA = GetObjectProp(A, "CacheSettings");
    // Both listeners return one shared settings object.
    EXPECT_EQ(CacheA, GetObjectProp(B, "CacheSettings"));
    EXPECT_EQ(GetObjectProp(A, "ConvertSettings"), ZorbelSystem()->ConvertSettings());
    SetOrdProp(CacheA, "MaximumSize", 4321);
    EXPECT_EQ(GetOrdProp(GetObjectProp(B, "CacheSettings"), "MaximumSize"), 4321);

    // The close action is the process's: set through one, read through the other.
    SetOrdProp(A, "LibraryCloseAction", lcaDiscardChanges);
    // The close action is the process-wide variable itself.
    EXPECT_EQ(Z_LIBRARYCLOSEACTION, lcaDiscardChanges);
    EXPECT_EQ(GetOrdProp(B, "LibraryCloseAction"), lcaDiscardChanges);
    Z_LIBRARYCLOSEACTION = static_cast<TZLibraryCloseAction>(5);
    // An out-of-range stored value reads back as lcaSaveChanges.
    EXPECT_EQ(B->LibraryCloseAction(), lcaSaveChanges);
    // Setting ordinal 2 raises a range error.
    EXPECT_THROW(SetOrdProp(A, "LibraryCloseAction", 2), ERangeError);

    SetOrdProp(A, "StatusEvents", TZStatusEvents{seError, seZorbelSave}.ToBits());
    EXPECT_EQ(A->StatusEvents(), (TZStatusEvents{seError, seZorbelSave}));
    // The set property reads back as its names, joined by commas.
    EXPECT_EQ(SetToString(GetPropInfo(A, "StatusEvents"), GetOrdProp(A, "StatusEvents")),
              QStringLiteral("seError,seZorbelSave"));
    A->Free();
    B->Free();
}
