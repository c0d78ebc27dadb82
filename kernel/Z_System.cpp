// Z_System.cpp - the system object, its hidden window and deferred-method
// queue, status events, status listeners and the settings objects.
#include "Z_System.h"

#include "Application.h"
#include "Exceptions.h"
#include "Threads.h"
#include "Z_Base.h"
#include "Z_Cache.h"
#include "Z_Debug.h"
#include "Z_Transaction.h"
#include "Z_Utils.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>

// What a thread waiting in Synchronize knows about its call.
//
// States: Waiting -> Running -> Finished (the GUI thread ran it), Waiting ->
// Finished (dropped without running), Waiting -> Abandoned (the caller gave
// up; the GUI thread will skip it). Only Waiting can be abandoned, so a call
// that has started is always waited for to its end.
struct TZSyncState {
    enum TState { Waiting, Running, Finished, Abandoned };
    std::mutex Lock;
    std::condition_variable Changed;
    TState State = Waiting;  // guarded by Lock

    // GUI thread, before running the call: true when the caller still waits
    // for it (the state becomes Running).
    bool Start() {
        std::lock_guard<std::mutex> Guard(Lock);
        if (State != Waiting)
            return false;
        State = Running;
        return true;
    }
    // The call ran or was dropped: releases the caller.
    void Finish() {
        {
            std::lock_guard<std::mutex> Guard(Lock);
            if (State != Abandoned)
                State = Finished;
        }
        Changed.notify_all();
    }
    // The caller's wait: until Finished, or until *Abandon turns true while
    // the call has not started.
    void Wait(const std::atomic<bool>* Abandon) {
        std::unique_lock<std::mutex> Guard(Lock);
        const auto Poll = std::chrono::milliseconds(TZorbelSystem::SynchronizePollMs);
        for (;;) {
            if (Changed.wait_for(Guard, Poll, [this] { return State == Finished; }))
                return;
            if (Abandon && Abandon->load() && State == Waiting) {
                State = Abandoned;
                return;
            }
        }
    }
};

// The process-wide system object: set at the end of its creation, cleared
// at the end of its destruction. Other threads read it (ZorbelSystem()).
std::atomic<TZorbelSystem*> ZorbelSystemDetail::TheSystem{nullptr};
using ZorbelSystemDetail::TheSystem;

namespace {

// The object under creation (GUI thread only): a ZorbelSystem() call made
// while it is being created answers it instead of creating a second one.
TZorbelSystem* Creating = nullptr;

int UnitUsers = 0;  // modules that use the unit; the first and last do the work

// GetZorbel's refusal of a nil class, out of its way.
[[noreturn, gnu::cold, gnu::noinline]] void RaiseGetZorbelNoClass(const TZorbelSystem* System, const Variant& Key) {
    throw EZorbelsError(QStringLiteral("%s.GetZorbel: no class given (Key=%s)"), {System->ClassName(), KeyToStr(Key)});
}

// Queued status events: drained chunks kept for reuse - as many as the last
// burst took, at least StatusSpareChunksMin and at most StatusSpareChunksMax
// (16 KB each, so at most 2 MB: a burst of a million objects' events leaves
// no memory sized for them); the memory beyond goes back.
constexpr size_t StatusSpareChunksMin = 4;
constexpr size_t StatusSpareChunksMax = 128;

// The three event types of the hidden window, registered with Qt once.
QEvent::Type StatusEventType() {
    static const QEvent::Type T = static_cast<QEvent::Type>(QEvent::registerEventType());
    return T;
}
QEvent::Type CallMethodType() {
    static const QEvent::Type T = static_cast<QEvent::Type>(QEvent::registerEventType());
    return T;
}
QEvent::Type CallProcedureType() {
    static const QEvent::Type T = static_cast<QEvent::Type>(QEvent::registerEventType());
    return T;
}

// Whether the hidden window may still do what its events ask: not once the
// application object is gone or reports termination.
bool WindowActive() { return ApplicationExists() && !ApplicationTerminated(); }

// The wake-up of one batch of queued status events.
class TZStatusQEvent final : public QEvent {
public:
    explicit TZStatusQEvent(quint64 ABatch) : QEvent(StatusEventType()), Batch(ABatch) {}
    const quint64 Batch;
};

// A call for the GUI thread: Id names it in the system object's in-flight
// list (a call no longer there was cancelled). Sync is set for a
// Synchronize call; destroying the event - after it ran, or unrun when it is
// dropped with the window - always releases the waiting thread.
class TZCallQEvent : public QEvent {
public:
    TZCallQEvent(QEvent::Type T, quint64 AId, std::shared_ptr<TZSyncState> ASync)
        : QEvent(T), Id(AId), Sync(std::move(ASync)) {}
    ~TZCallQEvent() override {
        if (Sync)
            Sync->Finish();
    }
    TZCallQEvent(const TZCallQEvent&) = delete;
    TZCallQEvent& operator=(const TZCallQEvent&) = delete;
    // Runs the call itself (inside the window's guard).
    virtual void Run() = 0;

    const quint64 Id;
    const std::shared_ptr<TZSyncState> Sync;
};

class TZCallMethodQEvent final : public TZCallQEvent {
public:
    TZCallMethodQEvent(quint64 AId, const TExecMethod& AMethod, std::shared_ptr<TZSyncState> ASync)
        : TZCallQEvent(CallMethodType(), AId, std::move(ASync)), Method(AMethod) {}
    void Run() override {
        if (Method.Assigned() && Method.Object())
            Method();
    }
    const TExecMethod Method;
};

class TZCallProcedureQEvent final : public TZCallQEvent {
public:
    TZCallProcedureQEvent(quint64 AId, std::function<void()> AProc, std::shared_ptr<TZSyncState> ASync)
        : TZCallQEvent(CallProcedureType(), AId, std::move(ASync)), Proc(std::move(AProc)) {}
    void Run() override {
        if (Proc)
            Proc();
    }
    const std::function<void()> Proc;
};

// Percent as the key number of a progress text: rounded half to even, 0
// when it is no finite number in the integer range.
qint32 ProgressKeyNumber(float Percent) {
    // A whole number in range (a list's count: every slice's report) reads
    // as itself; the conversion below gives the same.
    if (std::abs(Percent) < 16777216.0F && Percent == std::trunc(Percent))
        return static_cast<qint32>(Percent);
    try {
        return Variant(static_cast<double>(Percent)).ToInteger();
    } catch (const Exception&) {
        return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The hidden window: receives the three event types on the GUI thread. Every
// handler runs inside GuardedCall, so nothing it raises leaves event().

class TZorbelsWindow final : public QObject {
public:
    explicit TZorbelsWindow(TZorbelSystem* ASystem) : FSystem(ASystem) {}

    bool event(QEvent* E) override {
        // Calls from other threads are built and posted while FPostLock is
        // held; taking it before the event is read orders those writes
        // before these reads also for the thread checker, which cannot see
        // Qt's own hand-over.
        { std::lock_guard<std::mutex> Guard(FSystem->FPostLock); }
        const QEvent::Type T = E->type();
        if (T == StatusEventType()) {
            FSystem->DeliverStatusBatch(static_cast<TZStatusQEvent*>(E)->Batch);
            return true;
        }
        if (T == CallMethodType() || T == CallProcedureType()) {
            auto* Call = static_cast<TZCallQEvent*>(E);
            // Always leaves the in-flight list, whether it runs or not.
            bool Run = FSystem->TakeInFlight(Call->Id) && WindowActive();
            if (Call->Sync && !Call->Sync->Start())
                Run = false;  // the caller abandoned it
            if (Run)
                GuardedCall([&] { Call->Run(); });
            return true;  // the event's destruction releases a waiting caller
        }
        return QObject::event(E);
    }

private:
    TZorbelSystem* const FSystem;
};

// ---------------------------------------------------------------------------
// Status event names.

QString StatusEventName(TZStatusEvent Event) { return GetEnumName(TypeInfoOf<TZStatusEvent>(), Event); }

// ---------------------------------------------------------------------------
// Settings objects.

QString TZSettingsMeta::GetName() const { return QStringLiteral("(unknown)"); }

Z_IMPLEMENT_CLASS(TZSettings) {}

void TZSettings::Create() {}

void TZSettings::Notify(int Setting) { ZorbelSystem()->Notify(this, Setting, Variant(qint32(0))); }

Z_IMPLEMENT_CLASS(TZCacheSettings) {
    P.Property("ExpirationTimeMS", &TZCacheSettings::ExpirationTimeMS, &TZCacheSettings::SetExpirationTimeMS);
    P.Property("MinimumSize", &TZCacheSettings::MinimumSize, &TZCacheSettings::SetMinimumSize);
    P.Property("MaximumSize", &TZCacheSettings::MaximumSize, &TZCacheSettings::SetMaximumSize);
    P.Property("DefaultReadAhead", &TZCacheSettings::DefaultReadAhead, &TZCacheSettings::SetDefaultReadAhead);
}

qint32 TZCacheSettings::ExpirationTimeMS() const {
    if (Z_EXPIRATIONTIMEMS > static_cast<quint32>(std::numeric_limits<qint32>::max()))
        throw ERangeError(QStringLiteral("Range check error"));
    return static_cast<qint32>(Z_EXPIRATIONTIMEMS);
}

void TZCacheSettings::SetExpirationTimeMS(qint32 Value) {
    if (Value < 0)
        throw ERangeError(QStringLiteral("Range check error"));
    Z_EXPIRATIONTIMEMS = static_cast<quint32>(Value);
}

Z_IMPLEMENT_CLASS(TZConvertSettings) {
    P.Property("BoolTrueToString", &TZConvertSettings::BoolTrueToString, &TZConvertSettings::SetBoolTrueToString);
    P.ReadOnly("BoolTrueList", &TZConvertSettings::BoolTrueList);
    P.Property("BoolFalseToString", &TZConvertSettings::BoolFalseToString,
               &TZConvertSettings::SetBoolFalseToString);
    P.Property("CurrencyToString", &TZConvertSettings::CurrencyToString, &TZConvertSettings::SetCurrencyToString);
    P.Property("DateTimeToString", &TZConvertSettings::DateTimeToString, &TZConvertSettings::SetDateTimeToString);
    P.Property("DateToString", &TZConvertSettings::DateToString, &TZConvertSettings::SetDateToString);
    P.Property("NoDateString", &TZConvertSettings::NoDateString, &TZConvertSettings::SetNoDateString);
    P.Property("TimeToString", &TZConvertSettings::TimeToString, &TZConvertSettings::SetTimeToString);
}

// ---------------------------------------------------------------------------
// The system object.

Z_IMPLEMENT_CLASS(TZorbelSystem) {}

void TZorbelSystem::Create(TComponent* AOwner) {
    // 1. A component of AOwner, first in its list: the owner destroys it last.
    Inherited::Create(nullptr);
    if (AOwner)
        AOwner->InsertComponentAt(this, 0);
    // 2. The hidden window, on this (the GUI) thread.
    FLife = std::make_shared<char>(0);
    FHandle = new TZorbelsWindow(this);
    {
        std::lock_guard<std::mutex> Guard(FPostLock);
        FWindowOpen = true;
    }
    // 3.-5.
    FPaused = false;
    FCacheSettings = NewInstanceOf<TZCacheSettings>();
    FCacheSettings->Create();
    FConvertSettings = NewInstanceOf<TZConvertSettings>();
    FConvertSettings->Create();
    FInterfaces.clear();
    // 6. The object cache, which starts the maintenance thread.
    FCache = NewInstanceOf<TZorbelCache>();
    FCache->Create();
    // 7. The registry of live lists.
    FZorbelLists = new TList;
    // 8.-9. An empty queue and the timer.
    FPostedMethods.clear();
    FPostTimer = new QTimer;
    FPostTimer->setInterval(PostTimerIntervalMs);
    QObject::connect(FPostTimer, &QTimer::timeout, FHandle,
                     [this] { GuardedCall([this] { PostTimer_Execute(nullptr); }); });
    StartTimer();
    // 10. From now on ZorbelSystem() answers this object.
    TheSystem.store(this, std::memory_order_release);
}

void TZorbelSystem::Destroy() {
    if (FDestroying)
        return;  // already on its way
    FDestroying = true;

    // 1. No more ticks, an empty queue, and no call handed out earlier runs;
    //    the status events not yet delivered are dropped.
    FLife.reset();
    if (FPostTimer)
        FPostTimer->stop();
    FPostedMethods.clear();
    FStatusChunks.clear();
    SetStatusTail(nullptr, 0);  // (no event goes in line from now on)
    SealStatusBatch();
    FSpareChunks.clear();
    FStatusHead = 0;
    FBurstChunks = 0;
    ForgetStatusNames();
    FStatusTexts.clear();
    {
        std::lock_guard<std::mutex> Guard(FPostLock);
        FInFlight.clear();
    }

    // 2. The whole cache is cleared (modified objects are saved first when
    //    Z_LIBRARYCLOSEACTION is lcaSaveChanges; a failed save is reported).
    if (FCache) {
        try {
            FCache->ClearAll();
        } catch (...) {
            HandleCurrentException();
        }
    }

    // 3. Free the lists still registered, first to last: each list's
    //    entries go first with the plain clearing of its entry collection
    //    (no monitor hears of it), then the list is freed with the abort
    //    flag. A list normally takes itself out of the registry while it is
    //    destroyed; one that refuses (it still has monitors or counted
    //    references) stays alive, is taken out here and the destruction goes
    //    on, so the thread is still stopped and the window destroyed.
    while (FZorbelLists && FZorbelLists->Count() > 0) {
        TObject* List = static_cast<TObject*>(FZorbelLists->First());
        try {
            if (TZorbelList* ZorbelList = List->As<TZorbelList>()) {
                ZorbelList->Clear();
                ZorbelList->Free(true);
            } else {
                List->Free();
            }
        } catch (...) {
            HandleCurrentException();  // the refusal's silent abort is swallowed
        }
        FZorbelLists->Remove(List);  // compares the address only
    }

    // 4. The registry, then the cache (which stops the maintenance thread
    //    first).
    FreeAndNil(FZorbelLists);
    //    Objects freed meanwhile still find the cache through Cache().
    if (FCache) {
        try {
            FCache->Free();
        } catch (...) {
            HandleCurrentException();
        }
        FCache = nullptr;
    }

    // 5. The last debug line: only "ZorbelSystem destroyed (terminating)",
    //    the system object being under destruction.
    StatusEvent(seGeneric, this, 0, QString::fromUtf8(RS_STATUS_SYSTEMDESTROYED));

    // 6. The listener list (not the listeners) and the settings objects.
    FInterfaces.clear();
    FreeAndNil(FCacheSettings);
    FreeAndNil(FConvertSettings);

    // 7. The hidden window: its waiting events are deleted with it, which
    //    releases every thread still waiting in Synchronize.
    QObject* Window = nullptr;
    {
        std::lock_guard<std::mutex> Guard(FPostLock);
        FWindowOpen = false;
        Window = FHandle;
        FHandle = nullptr;
        FInFlight.clear();
    }
    delete Window;

    // 8. The timer and the component part; 9. no system object from then on.
    delete FPostTimer;
    FPostTimer = nullptr;
    //    The pointer is cleared before the object goes, so no caller can
    //    get it while (or after) it is deleted.
    TZorbelSystem* Self = this;
    TheSystem.compare_exchange_strong(Self, nullptr, std::memory_order_acq_rel);
    Inherited::Destroy();
}

void TZorbelSystem::Notify(TObject* /*Sender*/, int /*Setting*/, const Variant& /*Value*/) {}

void TZorbelSystem::PostTimer_Execute(TObject* /*Sender*/) {
    if (FPaused)
        return;  // the timer stays enabled
    if (ApplicationTerminated()) {
        FPostedMethods.clear();
        if (FPostTimer)
            FPostTimer->stop();
        return;
    }
    if (FPostedMethods.isEmpty()) {
        if (FPostTimer)
            FPostTimer->stop();
        return;
    }
    const TExecMethod Method = FPostedMethods.takeFirst();
    if (!Method.Assigned() || !Method.Object() || !FHandle)
        return;  // an entry without object is dropped
    quint64 Id = 0;
    {
        std::lock_guard<std::mutex> Guard(FPostLock);
        Id = AddInFlight(Method.Object());
    }
    QCoreApplication::postEvent(FHandle, new TZCallMethodQEvent(Id, Method, nullptr));
    SealStatusBatch();
}

TZorbelTransaction* TZorbelSystem::GetTransaction() { return Transaction(); }

void TZorbelSystem::RegisterInterface(TZorbelInterface* Listener) {
    if (Listener && !FInterfaces.contains(Listener))
        FInterfaces.append(Listener);
}

void TZorbelSystem::UnRegisterInterface(TZorbelInterface* Listener) {
    const qsizetype Index = FInterfaces.indexOf(Listener);
    if (Index < 0)
        RaiseListIndexError(-1);
    FInterfaces.removeAt(Index);
}

void TZorbelSystem::SettingChanged(int /*Setting*/, Variant& /*OldValue*/) {}

namespace ZorbelSystemDetail {
constinit std::atomic<quint64> LastSerial{0};
}  // namespace ZorbelSystemDetail

void TZorbelSystem::StatusEvent(TZStatusEvent Event, TObject* Obj, float Param, const QString& Text) {
    // The system itself has no serial; asking its class record would also
    // fail at the end of the process, when that record may be gone already.
    RaiseStatus(Event, Obj, Obj == this ? 0 : ZorbelSerial(Obj), Param, Text);
}

void TZorbelSystem::StatusEvent(const TZMessageInfo& Info) {
    RaiseStatus(Info.Event, Info.Sender, Info.SenderSerial, Info.Progress, Info.Text);
}

inline void TZorbelSystem::QueueStatusLater(TZStatusEvent Event, TObject* Obj, float Param, const char* Format,
                                            const QString& First, TZStatusArgKind SecondKind, const Variant& Second,
                                            quint64 SenderSerial) {
    if (FDestroying || DbgReports()) [[unlikely]] {
        StatusEventWritten(Event, Obj, Param, Format, First, SecondKind, Second, SenderSerial);
        return;
    }
    // Without a debug line to write, the event goes straight into its place
    // in the queue: no text made or copied, nothing allocated.
    if (!StatusDeliverable())
        return;  // nobody would ever get it
    TQueuedStatus& Status =
        QueueStatus(Event, Obj, SenderSerial ? SenderSerial : ZorbelSerial(Obj), Param, Format, StatusName(First));
    if (SecondKind == saNone)
        return;
    // The usual second argument, an integer key, in line.
    const quint16 Type = Second.VarType();
    if ((SecondKind == saKeyText || SecondKind == saKeyCStr) && (Type == varInteger || Type == varInt64)) {
        Status.SecondKind = SecondKind;
        Status.SecondInt = Second.ToInt64();
        Status.SecondIsInt = true;
        return;
    }
    QueueStatusSecond(Status, SecondKind, Second);
}

void TZorbelSystem::StatusEventLater(TZStatusEvent Event, TObject* Obj, float Param, const char* Format,
                                     const QString& First, TZStatusArgKind SecondKind, const Variant& Second,
                                     quint64 SenderSerial) {
    QueueStatusLater(Event, Obj, Param, Format, First, SecondKind, Second, SenderSerial);
}

void ZorbelStatusEventLater(TZStatusEvent Event, TObject* Obj, float Param, const char* Format, const QString& First,
                            TZStatusArgKind SecondKind, const Variant& Second, quint64 SenderSerial) {
    if (TZorbelSystem* System = ZorbelSystemIfPresent()) {
        System->QueueStatusLater(Event, Obj, Param, Format, First, SecondKind, Second, SenderSerial);
        return;
    }
    if (!DbgReports())
        return;
    const QString Text = StatusEventText(Format, First, SecondKind, Second);
    DbgReport(QStringLiteral("%s: %s"), {StatusEventName(Event), Text});
}

void TZorbelSystem::StatusEventWritten(TZStatusEvent Event, TObject* Obj, float Param, const char* Format,
                                       const QString& First, TZStatusArgKind SecondKind, const Variant& Second,
                                       quint64 SenderSerial) {
    // The debug line needs the text now (RaiseStatus writes it).
    if (FDestroying && !DbgReports())
        return;
    RaiseStatus(Event, Obj, SenderSerial ? SenderSerial : ZorbelSerial(Obj), Param,
                StatusEventText(Format, First, SecondKind, Second));
}

void TZorbelSystem::QueueStatusSecond(TQueuedStatus& Status, TZStatusArgKind SecondKind, const Variant& Second) {
    Status.SecondKind = SecondKind;
    // Captured as plain values (no variant in the queue).
    switch (SecondKind) {
    case saNone:
        break;
    case saNumber:
        Status.SecondInt = Second.ToInteger();
        Status.SecondIsInt = true;
        break;
    case saText:
        Status.SecondText = StatusText(Second.ToString());
        break;
    case saKeyText:
    case saKeyCStr: {
        // Integers and texts read the same whenever; anything else (dates,
        // floats, composite keys) follows settings: made text now.
        const quint16 Type = Second.VarType();
        if (Type == varInteger || Type == varInt64 || VarTypeIsInteger(Type)) {
            Status.SecondInt = Second.ToInt64();
            Status.SecondIsInt = true;
        } else if (Type == varString || Type == varOleStr) {
            Status.SecondText = StatusText(Second.ToString());
        } else {
            Status.SecondText = StatusText(SecondKind == saKeyText ? KeyToStr(Second) : CStr(Second));
            Status.SecondKind = saText;
        }
        break;
    }
    }
}

void TZorbelSystem::StatusEventLaterPlainOther(TZStatusEvent Event, TObject* Obj, const char* Format,
                                               const QString& First, quint64 SenderSerial) {
    if (FDestroying || DbgReports()) [[unlikely]] {
        StatusEventWritten(Event, Obj, 0, Format, First, saNone, Unassigned, SenderSerial);
        return;
    }
    // As StatusEventLater queues an event without a second argument.
    if (!StatusDeliverable())
        return;  // nobody would ever get it
    QueueStatus(Event, Obj, SenderSerial ? SenderSerial : ZorbelSerial(Obj), 0, Format, StatusName(First));
}

void TZorbelSystem::StatusEventLaterOfClassOther(TZStatusEvent Event, TObject* Obj, const char* Format,
                                                 quint64 SenderSerial) {
    const QString& ClassName = Obj->ClassType()->ClassName();
    // Kept only for an event that is queued (no kept name outlives the
    // queue's events by more than one emptying).
    if (&typeid(*Obj) != FStatusClassType && !FDestroying && !DbgReports() && StatusDeliverable())
        KeepStatusClassName(Obj);
    StatusEventLaterPlain(Event, Obj, Format, ClassName, SenderSerial);
}

void TZorbelSystem::ListProgressLaterOther(TObject* List, quint64 Serial, qint32 Count) {
    const QString& ListName = List->ClassType()->ClassName();
    // Kept only for an event that is queued, as KeepStatusClassName's.
    if (&typeid(*List) != FStatusListType && !FDestroying && !DbgReports() && StatusDeliverable()) {
        FStatusListName = StatusName(ListName);
        FStatusListType = &typeid(*List);
        FStatusListFirst = &ListName;
    }
    StatusEventLater(seZorbelListLoadProgress, List, static_cast<float>(Count), RSF_STATUS_LOADPROGRESS, ListName,
                     saNumber, Variant(Count), Serial);
}

void TZorbelSystem::StatusEventLaterKeyOther(TZStatusEvent Event, TObject* Obj, const char* Format,
                                             const QString& First, TZStatusArgKind SecondKind, const Variant& Key,
                                             quint64 SenderSerial) {
    QueueStatusLater(Event, Obj, 0, Format, First, SecondKind, Key, SenderSerial);
}

const QString* TZorbelSystem::FindStatusName(const QString& First) {
    // The last few entries are enough: events come in runs of one class. A
    // literal is kept as a copy of its own (its module may unload before
    // the event is delivered). The one answered last first.
    if (FLastStatusName && SameKeptText(*FLastStatusName, First))
        return FLastStatusName;
    constexpr int Recent = 4;
    int Looked = 0;
    for (auto It = FStatusNames.rbegin(); It != FStatusNames.rend() && Looked < Recent; ++It, ++Looked) {
        if (SameKeptText(*It, First))
            return FLastStatusName = &*It;
    }
    FStatusNames.push_back(KeptText(First));
    return FLastStatusName = &FStatusNames.back();
}

const QString* TZorbelSystem::KeepStatusClassName(const TObject* Obj) {
    const QString& ClassName = Obj->ClassType()->ClassName();
    const QString* const Name = StatusName(ClassName);
    FStatusClassType = &typeid(*Obj);
    FStatusClassFirst = &ClassName;
    FStatusClassName = Name;
    return Name;
}

void TZorbelSystem::ForgetStatusNames() {
    FStatusNames.clear();
    FLastStatusName = nullptr;
    FStatusClassType = nullptr;
    FStatusClassFirst = nullptr;
    FStatusClassName = nullptr;
    FStatusListType = nullptr;
    FStatusListFirst = nullptr;
    FStatusListName = nullptr;
}

QString StatusEventText(const char* Format, const QString& First, TZStatusArgKind SecondKind, const Variant& Second) {
    const QString Fmt = QString::fromUtf8(Format);
    switch (SecondKind) {
    case saNumber:
        return ::Format(Fmt, {First, Second.ToInteger()});
    case saText:
        return ::Format(Fmt, {First, Second.ToString()});
    case saKeyText:
        return ::Format(Fmt, {First, KeyToStr(Second)});
    case saKeyCStr:
        return ::Format(Fmt, {First, CStr(Second)});
    case saNone:
        break;
    }
    return ::Format(Fmt, {First});
}

const QString& TZorbelSystem::TDeliveredStatus::MadeText() {
    if (Slot.Format) {
        // A key's text depends on its kind only (integer, or quoted text).
        // (Without a second argument its fields are not read: they may be unset.)
        First = StatusEventText(Slot.Format, First, Slot.SecondKind,
                                Slot.SecondKind == saNone ? Variant()
                                : Slot.SecondIsInt        ? Variant(Slot.SecondInt)
                                                          : Variant(Second));
        Slot.Format = nullptr;
        Second = QString();
    }
    return First;
}

void TZorbelSystem::RaiseStatus(TZStatusEvent Event, TObject* Sender, quint64 SenderSerial, float Progress,
                                const QString& Text) {
    if (FDestroying) {
        if (DbgReports())
            DbgReport(QStringLiteral("%s (terminating)"), {Text});
        return;
    }
    if (DbgReports())
        DbgReport(QStringLiteral("%s: %s"), {StatusEventName(Event), Text});
    // Delivered later by the hidden window; not at all once the application
    // terminated (the window would drop it).
    if (!StatusDeliverable())
        return;
    QueueStatus(Event, Sender, SenderSerial, Progress, nullptr, StatusText(Text));
}

void TZorbelSystem::QueueStatusRoom() {
    if (!FStatusBatchOpen.load(std::memory_order_relaxed)) {
        // The first event of a batch: one wake-up for all of it.
        ++FStatusBatch;
        FStatusBatchOpen.store(true, std::memory_order_relaxed);
        QCoreApplication::postEvent(FHandle, new TZStatusQEvent(FStatusBatch));
    }
    if (FStatusNext == FStatusEnd) {  // no last chunk, or a full one
        if (FSpareChunks.empty()) {
            // Left uninitialised: a slot is written whole before it counts.
            FStatusChunks.push_back(std::make_unique_for_overwrite<TStatusChunk>());
        } else {
            FStatusChunks.push_back(std::move(FSpareChunks.back()));
            FSpareChunks.pop_back();
        }
        SetStatusTail(FStatusChunks.back().get(), 0);
        ++FBurstChunks;
    }
}

Variant TZorbelSystem::LoadProgress(TObject* List, TZLoadProgressType ProgressType, float Percent,
                                    TObject* /*Zorbel*/) {
    // Once per slice of a loading list: the class name by reference and the
    // list's serial at hand, so no text copy or class search per report.
    static const QString Nil = QStringLiteral("nil");
    const QString& ListName = List ? List->ClassType()->ClassName() : Nil;
    // (A class record can go with its package, and another class's record
    // take its address: the sender's class is checked every time.)
    const TZorbelList* AsList = List ? List->As<TZorbelList>() : nullptr;
    const quint64 Serial = AsList ? AsList->Serial() : ZorbelSerial(List);
    switch (ProgressType) {
    case lpInitialize:
        StatusEventLater(seZorbelListLoadBegin, List, Percent, RSF_STATUS_LOADBEGIN, ListName, saNone, Unassigned,
                         Serial);
        break;
    case lpProgress:
        StatusEventLater(seZorbelListLoadProgress, List, Percent, RSF_STATUS_LOADPROGRESS, ListName, saNumber,
                         Variant(ProgressKeyNumber(Percent)), Serial);
        break;
    case lpIncomplete:
        StatusEventLater(seZorbelListLoadIncomplete, List, Percent, RSF_STATUS_LOADINCOMPLETE, ListName, saNone,
                         Unassigned, Serial);
        break;
    case lpFinalize:
        StatusEventLater(seZorbelListLoadFinished, List, Percent, RSF_STATUS_LOADFINISHED, ListName, saNone,
                         Unassigned, Serial);
        break;
    }
    return Variant(qint32(0));
}

void TZorbelSystem::Pause() { FPaused = true; }

void TZorbelSystem::Resume() { FPaused = false; }

void TZorbelSystem::RemoveMethods(TObject* Obj) {
    FPostedMethods.removeIf([Obj](const TExecMethod& M) { return M.Object() == Obj; });
    if (!Obj)
        return;
    std::lock_guard<std::mutex> Guard(FPostLock);
    std::erase_if(FInFlight, [Obj](const TInFlightCall& C) { return C.Obj == Obj; });
}

void TZorbelSystem::PostMethod(const TExecMethod& Method) {
    if (ApplicationTerminated())
        return;  // dropped: nothing runs once the application terminates
    FPostedMethods.append(Method);
    StartTimer();
}

TZorbel* TZorbelSystem::GetZorbel(TZorbelClass AClass, const Variant& Key) {
    // 1.
    if (!KeyValid(Key))
        return nullptr;
    if (!AClass) [[unlikely]]
        RaiseGetZorbelNoClass(this, Key);
    // 2. The cache first: exactly this class (class and key are checked).
    TZorbel* Zorbel = FCache ? FCache->FindCheckedKey(AClass, Key) : nullptr;
    // A cached object's steps sit after the load's: a run of loads does not
    // fit the instruction cache, so its steps are kept together, while a
    // run of cache hits is short enough to stay in it wherever they are.
    if (Zorbel) [[unlikely]] {
        // The text is made only when somebody reads it.
        StatusEventLater(seZorbelRetrieve, Zorbel, 0, RSF_STATUS_RETRIEVED, AClass->ClassName(), saKeyCStr,
                         Zorbel->Key(), Zorbel->Serial());
    } else {
        // 3. A new object, loaded by key (which caches it). A failed load
        //    leaves a new object (its key restored), which goes again.
        Zorbel = NewZorbel(AClass);
        try {
            Zorbel->_Load(Key, 0);
        } catch (...) {
            try {
                Zorbel->Destroy();
            } catch (...) {
                // The load's failure is the one to report.
            }
            throw;
        }
    }
    // 4. (The kernel's own SetTimed in line.)
    if (Z_VIRTUAL_IS_OWN(Zorbel, TZorbel, SetTimed)) [[likely]]
        Zorbel->TZorbel::SetTimed();
    else
        Zorbel->SetTimed();
    return Zorbel;
}

TZorbelInterface* TZorbelSystem::GetInterfaces(int Index) const {
    if (Index < 0 || Index >= FInterfaces.size())
        RaiseListIndexError(Index);
    return FInterfaces.at(Index);
}

void TZorbelSystem::Synchronize(const TExecMethod& Method, const std::atomic<bool>* Abandon) {
    if (!Method.Assigned() || !Method.Object())
        return;  // only methods of an object are called
    if (IsMainThread()) {
        Method();  // at once, like a direct call: an exception reaches the caller
        return;
    }
    WaitSynchronized(PostSynchronized(Method), Abandon);
}

std::shared_ptr<TZSyncState> TZorbelSystem::PostSynchronized(const TExecMethod& Method) {
    if (!Method.Assigned() || !Method.Object())
        return nullptr;
    auto Sync = std::make_shared<TZSyncState>();
    std::lock_guard<std::mutex> Guard(FPostLock);
    if (!FWindowOpen || !QCoreApplication::instance() || ApplicationTerminated())
        return nullptr;  // nobody would run it
    const quint64 Id = AddInFlight(Method.Object());
    QCoreApplication::postEvent(FHandle, new TZCallMethodQEvent(Id, Method, Sync));
    SealStatusBatch();
    return Sync;
}

void TZorbelSystem::WaitSynchronized(const std::shared_ptr<TZSyncState>& Call, const std::atomic<bool>* Abandon) {
    if (Call)
        Call->Wait(Abandon);
}

void TZorbelSystem::SynchronizeProcedure(std::function<void()> Proc, const std::atomic<bool>* Abandon) {
    if (!Proc)
        return;
    if (IsMainThread()) {
        Proc();  // at once, like a direct call: an exception reaches the caller
        return;
    }
    auto Sync = std::make_shared<TZSyncState>();
    {
        std::lock_guard<std::mutex> Guard(FPostLock);
        if (!FWindowOpen || !QCoreApplication::instance() || ApplicationTerminated())
            return;
        const quint64 Id = AddInFlight(nullptr);
        QCoreApplication::postEvent(FHandle, new TZCallProcedureQEvent(Id, std::move(Proc), Sync));
        SealStatusBatch();
    }
    Sync->Wait(Abandon);
}

void TZorbelSystem::RefreshZorbels() {
    if (FCache)
        FCache->ClearCache(soAll, false, true, nullptr);
    // Every live list is reloaded, in registration order; by index,
    // re-checking the size, because a reload may create or free lists.
    for (int I = 0; FZorbelLists && I < FZorbelLists->Count(); ++I) {
        if (TZorbelList* List = static_cast<TObject*>(FZorbelLists->Items(I))->As<TZorbelList>())
            List->Reload();
    }
}

int TZorbelSystem::PendingCallCount() const {
    std::lock_guard<std::mutex> Guard(FPostLock);
    return static_cast<int>(FInFlight.size());
}

quint64 TZorbelSystem::AddInFlight(TObject* Obj) {
    const quint64 Id = ++FNextCallId;
    FInFlight.push_back({Id, Obj});
    return Id;
}

bool TZorbelSystem::TakeInFlight(quint64 Id) {
    std::lock_guard<std::mutex> Guard(FPostLock);
    for (auto It = FInFlight.begin(); It != FInFlight.end(); ++It) {
        if (It->Id == Id) {
            FInFlight.erase(It);
            return true;
        }
    }
    return false;
}

void TZorbelSystem::DeliverStatusBatch(quint64 Batch) {
    // This batch's wake-up has come: events raised from now on (by the
    // handlers, say) wait for a wake-up of their own.
    if (Batch == FStatusBatch)
        SealStatusBatch();
    // A handler may destroy the system object: Life tells.
    const std::weak_ptr<char> Life = FLife;
    while (!FStatusChunks.empty() && FStatusHead < StatusCount(*FStatusChunks.front()) &&
           FStatusChunks.front()->Items[FStatusHead].Batch <= Batch) {
        // Taken out first: handlers may raise events (the queue grows) or
        // deliver other batches meanwhile.
        TStatusChunk& First = *FStatusChunks.front();
        // With no listener the event reaches nobody: nothing of it is
        // copied, and no handler runs that could register one. Batch
        // numbers never fall, so when the chunk's last event is of the
        // batches delivered, so are those before it: they go with it.
        const bool Heard = !FInterfaces.isEmpty();
        if (!Heard && First.Items[StatusCount(First) - 1].Batch <= Batch)
            FStatusHead = StatusCount(First) - 1;
        TQueuedStatus& Head = First.Items[FStatusHead];
        TDeliveredStatus Status;
        if (Heard) {
            Status.Slot = Head;
            Status.First = *Status.Slot.Text;
            if (Status.Slot.SecondKind != saNone && !Status.Slot.SecondIsInt && Status.Slot.SecondText)
                Status.Second = *Status.Slot.SecondText;
        }
        if (Heard && Head.ProgressRun && Head.SecondInt < Head.LastCount) {
            // A progress run hands out its first event; the slot stays with
            // the rest (unheard, the run goes whole).
            ++Head.SecondInt;
            Head.Progress = static_cast<float>(Head.SecondInt);
        } else if (++FStatusHead == StatusCount(First)) {
            // Drained (a chunk that is not full is the last one): reused.
            if (&First == FStatusTail)
                SetStatusTail(nullptr, 0);
            if (FSpareChunks.size() < StatusSpareChunksMax)
                FSpareChunks.push_back(std::move(FStatusChunks.front()));
            FStatusChunks.pop_front();
            FStatusHead = 0;
            if (FStatusChunks.empty()) {
                // No queued event refers to the kept texts; the spare
                // chunks shrink to what this burst took.
                ForgetStatusNames();
                FStatusTexts.clear();
                const size_t Keep = std::clamp(FBurstChunks, StatusSpareChunksMin, StatusSpareChunksMax);
                if (FSpareChunks.size() > Keep)
                    FSpareChunks.resize(Keep);
                FBurstChunks = 0;
            }
        }
        // Dropped while the application terminates or no system object exists.
        if (!Heard || !WindowActive() || !ZorbelSystemPresent())
            continue;
        GuardedCall([&] { DeliverStatusEvent(Status); });
        if (Life.expired())
            return;
    }
}

void TZorbelSystem::DeliverStatusEvent(TDeliveredStatus& Status) {
    // Registration order, as the listeners were registered when delivery
    // began. A listener that a handler unregisters (or destroys) meanwhile
    // is skipped; one registered meanwhile gets the next event. A handler's
    // exception ends this delivery (the remaining listeners miss the event)
    // and goes to the error box.
    if (FInterfaces.isEmpty())
        return;
    const QList<TZorbelInterface*> Listeners = FInterfaces;
    for (TZorbelInterface* Listener : Listeners) {
        if (!FInterfaces.contains(Listener))
            continue;
        const auto Event = static_cast<TZStatusEvent>(Status.Slot.Event);
        if (Listener->StatusEvents().Contains(Event)) {
            Listener->FSenderSerial = Status.Slot.SenderSerial;
            Listener->DoOnStatus(Event, Status.Slot.Sender, Status.Slot.Progress, Status.MadeText());
        }
    }
}

void TZorbelSystem::StartTimer() {
    if (FPostTimer && QCoreApplication::instance() && !FPostTimer->isActive())
        FPostTimer->start();
}

TZorbelSystem* ZorbelSystemDetail::CreateZorbelSystem() {
    if (!IsMainThread())
        throw EZorbelsError(QStringLiteral("ZorbelSystem: the system object can only be created on the main thread"));
    if (Creating)
        return Creating;
    TZorbelSystem* S = NewInstanceOf<TZorbelSystem>();
    Creating = S;
    try {
        S->Create(Application());
    } catch (...) {
        Creating = nullptr;
        try {
            S->Free();
        } catch (...) {
            // The half-made object is gone as far as it can go; the first
            // error is the one to report.
        }
        throw;
    }
    Creating = nullptr;
    return S;
}

// ---------------------------------------------------------------------------
// The status listener.

Z_IMPLEMENT_CLASS(TZorbelInterface) {
    P.Property("AllowRuntimeChanges", &TZorbelInterface::AllowRuntimeChanges,
               &TZorbelInterface::SetAllowRuntimeChanges);
    P.Property("LibraryCloseAction", &TZorbelInterface::LibraryCloseAction,
               &TZorbelInterface::SetLibraryCloseAction);
    P.ReadOnly("CacheSettings", &TZorbelInterface::CacheSettings);
    P.ReadOnly("ConvertSettings", &TZorbelInterface::ConvertSettings);
    P.Property("StatusEvents", &TZorbelInterface::StatusEvents, &TZorbelInterface::SetStatusEvents);
}

void TZorbelInterface::Create(TComponent* AOwner) {
    Inherited::Create(AOwner);
    ZorbelSystem()->RegisterInterface(this);
}

void TZorbelInterface::Destroy() {
    if (ZorbelSystemPresent()) {
        TZorbelSystem* S = ZorbelSystem();
        if (S->FInterfaces.contains(this))  // never registered when its Create failed
            S->UnRegisterInterface(this);
    }
    Inherited::Destroy();
}

void TZorbelInterface::DoOnStatus(TZStatusEvent StatusEvent, TObject* Obj, float Param, const QString& Text) {
    if (!FOnStatus.Assigned())
        return;
    // A copy runs: a handler may free this listener (and with it FOnStatus
    // and the closure it owns) while it runs.
    const TZOnStatusEvent Handler = FOnStatus;
    Handler(StatusEvent, Obj, Param, Text);
}

TZLibraryCloseAction TZorbelInterface::LibraryCloseAction() const {
    return static_cast<qint32>(Z_LIBRARYCLOSEACTION) == 0 ? lcaDiscardChanges : lcaSaveChanges;
}

TZCacheSettings* TZorbelInterface::CacheSettings() const { return ZorbelSystem()->CacheSettings(); }

TZConvertSettings* TZorbelInterface::ConvertSettings() const { return ZorbelSystem()->ConvertSettings(); }

// ---------------------------------------------------------------------------
// Unit start-up and shut-down.

void Z_System_Initialize() {
    if (UnitUsers++ > 0)
        return;
    // The event types are registered now, on the loading (GUI) thread.
    StatusEventType();
    CallMethodType();
    CallProcedureType();
}

void Z_System_Finalize() {
    if (UnitUsers == 0 || --UnitUsers > 0)
        return;
    // In a program the application object destroyed the system object
    // already; free it here only when it still exists.
    if (TZorbelSystem* S = TheSystem.load(std::memory_order_acquire)) {
        try {
            S->Free();
        } catch (...) {
            // Nothing may leave a unit finalization.
        }
    }
}
