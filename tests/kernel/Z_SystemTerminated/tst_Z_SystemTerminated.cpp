// Tests of the system object once the application reports termination:
// nothing posted runs, no status event reaches a listener, Synchronize from
// another thread returns without running. Termination cannot be undone, so
// these tests have a program of their own.
#include "Application.h"
#include "Classes.h"
#include "Threads.h"
#include "Z_Debug.h"
#include "Z_System.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class TTarget : public TObject {
    Z_DECLARE_CLASS(TTarget, TObject)
public:
    void Destroy() override {
        if (ZorbelSystemPresent())
            ZorbelSystem()->RemoveMethods(this);
        Inherited::Destroy();
    }
    void Run() { ++Calls; }
    std::atomic<int> Calls{0};
};
Z_IMPLEMENT_CLASS_INLINE(TTarget) {}

void Flush() { QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0); }

// The prefix of the GUI thread's debug lines: the system object's cache
// runs the maintenance thread, so the process is multi-threaded.
QString Main() { return QStringLiteral("Zorbels® [MainThread (=%1)]: ").arg(MainThreadID()); }

QString NewestLine() {
    QString S;
    DbgReports(S, -1);
    return S.remove(QRegularExpression(QStringLiteral("^\\d+ ")));
}

}  // namespace

TEST(Terminated, NothingRunsAndNothingIsDeliveredOnceTheApplicationTerminates) {
    DbgReports(true);
    TZorbelSystem* S = ZorbelSystem();
    TTarget* Target = NewInstanceOf<TTarget>();
    TZorbelInterface* Listener = NewInstanceOf<TZorbelInterface>();
    Listener->Create(nullptr);
    Listener->SetStatusEvents({seZorbelLoad});
    int Received = 0;
    Listener->SetOnStatus([&](TZStatusEvent, TObject*, float, const QString&) { ++Received; });

    // Before termination: one call handed out, one queued, one event waiting.
    S->PostMethod(TExecMethod(Target, &TTarget::Run));
    S->PostMethod(TExecMethod(Target, &TTarget::Run));
    S->PostTimer_Execute(nullptr);
    S->StatusEvent(seZorbelLoad, Target, 0, QStringLiteral("before"));

    Application()->Terminate();

    // Raised after termination: written with its name, never delivered.
    S->StatusEvent(seZorbelLoad, Target, 0, QStringLiteral("after"));
    EXPECT_EQ(NewestLine(), Main() + QStringLiteral("seZorbelLoad: after"));
    // An event of the usual kind (no debug line) joins the batch still open
    // in line: never delivered either.
    DbgReports(false);
    S->StatusEventLaterPlain(seZorbelLoad, Target, "%s: in line", QStringLiteral("TTarget"), NewZorbelSerial());
    DbgReports(true);
    // Posted after termination: dropped at once.
    S->PostMethod(TExecMethod(Target, &TTarget::Run));
    EXPECT_EQ(S->PostedMethodCount(), 1);
    // The tick drops the queue; the window drops what waits there.
    S->PostTimer_Execute(nullptr);
    EXPECT_EQ(S->PostedMethodCount(), 0);
    Flush();
    EXPECT_EQ(Target->Calls, 0);
    EXPECT_EQ(Received, 0);
    EXPECT_EQ(S->PendingCallCount(), 0);

    // Synchronize from another thread gets control back without a call.
    std::atomic<bool> Returned{false};
    std::thread Thread([&] {
        ZorbelSystem()->Synchronize(TExecMethod(Target, &TTarget::Run));
        ZorbelSystem()->Synchronize([&] { Target->Run(); });
        Returned = true;
    });
    while (!Returned)
        Flush();
    Thread.join();
    EXPECT_EQ(Target->Calls, 0);

    Listener->Free();
    Target->Free();
}

TEST(Terminated, TheDestructionStillEndsWithTheTerminatingLine) {
    DbgReports(true);
    ZorbelSystem()->Free();
    EXPECT_EQ(NewestLine(), Main() + QStringLiteral("ZorbelSystem destroyed (terminating)"));
    EXPECT_FALSE(ZorbelSystemPresent());
}
