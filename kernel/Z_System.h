// Z_System.h - the system object, status events, status listeners and the
// settings objects.
//
// The system object (TZorbelSystem, reached through ZorbelSystem()) is the
// one process-wide object of the kernel. It owns the object cache, the two
// settings objects, the list of status listeners and the registry of live
// lists; it runs parameterless methods later on the GUI thread (the
// deferred-method queue, one method per 10 ms tick of its timer), runs
// calls on the GUI thread for other threads (Synchronize), and hands out
// persistent objects by class and key (GetZorbel).
//
// All of it rests on the hidden window: an in-process QObject living on the
// GUI thread that receives three kinds of typed events - a status event
// (carrying a TZMessageInfo by value), a method call (a TExecMethod) and a
// procedure call (a callable). Nothing outside the process can reach it,
// and no code address or pointer is ever read from a message: every call
// travels as a typed value. Every event handler and the timer's tick catch
// everything and route it to the application's error box (GuardedCall), so
// no exception crosses Qt's event loop.
//
// Life cycle: no system object -> created by the first ZorbelSystem() call
// (on the GUI thread), owned by the application object at index 0 of its
// components -> alive while the application runs -> destroyed by the
// application (after all its other components) or by the unit finalization
// when it still exists -> none. ZorbelSystem() after that creates a new one.
//
// Threads: everything runs on the GUI thread, except ZorbelSystem() (which
// another thread may call once the object exists; only the GUI thread
// creates it) and Synchronize(), which is how the cache's maintenance thread
// gets work done on the GUI thread.
#pragma once

#include "Application.h"
#include "Classes.h"
#include "Method.h"
#include "Sets.h"
#include "Variant.h"
#include "Z_Consts.h"
#include "Z_Debug.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

class QObject;
class QTimer;
class TZorbel;
class TZorbelClassInfo;
using TZorbelClass = const TZorbelClassInfo*;  // a persistent class (Z_Base)
class TZorbelCache;
class TZorbelTransaction;
class TZorbelSystem;
class TZorbelInterface;
class TZCacheSettings;
class TZConvertSettings;
struct TZSyncState;

// A parameterless method of an object: the unit of the deferred-method
// queue. Only methods with an object are ever called through the queue.
using TExecMethod = TMethod<void()>;

Z_DECLARE_ENUM_TYPEINFO(TZLibraryCloseAction, "lcaDiscardChanges", "lcaSaveChanges");

// ---------------------------------------------------------------------------
// Status events.

// What happened; the order and names are part of the kernel's interface
// (debug lines name the value, sets store ordinals).
enum TZStatusEvent {
    seGeneric,
    seError,
    seZorbelCreate,
    seZorbelAddtoCache,
    seZorbelRetrieve,
    seZorbelRemoveFromCache,
    seZorbelDestroy,
    seZorbelLoad,
    seZorbelModify,
    seZorbelSave,
    seZorbelListCreate,
    seZorbelListDestroy,
    seZorbelListLoadBegin,
    seZorbelListLoadProgress,
    seZorbelListLoadIncomplete,
    seZorbelListLoadFinished,
    seTransactionStart,
    seTransactionCommit,
    seTransactionRollback,
};
inline constexpr int ZStatusEventCount = seTransactionRollback + 1;  // 19

Z_DECLARE_ENUM_TYPEINFO(TZStatusEvent, "seGeneric", "seError", "seZorbelCreate", "seZorbelAddtoCache",
                        "seZorbelRetrieve", "seZorbelRemoveFromCache", "seZorbelDestroy", "seZorbelLoad",
                        "seZorbelModify", "seZorbelSave", "seZorbelListCreate", "seZorbelListDestroy",
                        "seZorbelListLoadBegin", "seZorbelListLoadProgress", "seZorbelListLoadIncomplete",
                        "seZorbelListLoadFinished", "seTransactionStart", "seTransactionCommit",
                        "seTransactionRollback");

using TZStatusEvents = TSet<TZStatusEvent, ZStatusEventCount>;
Z_DECLARE_SET_TYPEINFO(TZStatusEvents, "TZStatusEvents");

// The name of Event as declared ("seZorbelLoad").
QString StatusEventName(TZStatusEvent Event);

// A status handler: the event, the object or list concerned (may be nullptr,
// and may already have been destroyed when the handler runs: compare it,
// never use it), the load progress for the list-load events (0 otherwise)
// and the text. The sender's serial (see NewZorbelSerial) is the listener's
// SenderSerial() while the handler runs: an address may have been reused by
// delivery time, a serial never is.
using TZOnStatusEvent = TMethod<void(TZStatusEvent StatusEvent, TObject* Obj, float Param, const QString& Text)>;

// One status event on its way from the system object to its listeners.
struct TZMessageInfo {
    QString Text;
    TZStatusEvent Event = seGeneric;
    TObject* Sender = nullptr;  // compared by listeners, never used
    quint64 SenderSerial = 0;   // the sender's serial when raised; 0: none
    float Progress = 0;
};

// A new serial for a persistent object or list: from one process-wide
// counter, 1 upward, never reused (64 bits do not wrap). Any thread; one
// atomic increment, in line (every object made takes one).
namespace ZorbelSystemDetail {
// The serial handed out last (0: none yet). Only NewZorbelSerial changes it.
extern std::atomic<quint64> LastSerial;
}  // namespace ZorbelSystemDetail
inline quint64 NewZorbelSerial() {
    return ZorbelSystemDetail::LastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
}

// How the second argument of a status text made later is turned into text
// (see TZorbelSystem::StatusEventLater).
enum TZStatusArgKind : quint8 {
    saNone,     // no second argument
    saText,     // a text, as it stands
    saNumber,   // an integer (for "%d")
    saKeyText,  // a key, as KeyToStr writes it
    saKeyCStr,  // a key, as CStr writes it
};

// The text of a status event raised with StatusEventLater: Format with
// First and, by SecondKind, Second.
QString StatusEventText(const char* Format, const QString& First, TZStatusArgKind SecondKind, const Variant& Second);

// How far a list has come with loading (the list's progress reports).
enum TZLoadProgressType { lpInitialize, lpProgress, lpIncomplete, lpFinalize };
Z_DECLARE_ENUM_TYPEINFO(TZLoadProgressType, "lpInitialize", "lpProgress", "lpIncomplete", "lpFinalize");

// A settings change; declared for applications, raised nowhere in the kernel.
using TZOnSettingEvent = TMethod<void(int Setting, Variant& OldValue)>;

// Texts of the load-progress events, formatted with the list's class name
// (and for lpProgress the key number).
inline constexpr char RSF_STATUS_LOADBEGIN[] = "%s: Loading started";
inline constexpr char RSF_STATUS_LOADPROGRESS[] = "%s: Loaded key #%d";
inline constexpr char RSF_STATUS_LOADINCOMPLETE[] = "%s: Loading incomplete";
inline constexpr char RSF_STATUS_LOADFINISHED[] = "%s: Loading completed";
// GetZorbel found the object in the cache (class name, CStr of the key).
inline constexpr char RSF_STATUS_RETRIEVED[] = "Zorbel retrieved from cache (%s, %s)";
// The last debug line of the system object's destruction (followed by
// " (terminating)").
inline constexpr char RS_STATUS_SYSTEMDESTROYED[] = "ZorbelSystem destroyed";

// ---------------------------------------------------------------------------
// Settings objects: published properties over the process-wide settings
// variables of Z_Consts. They hold no values of their own: each property
// reads and writes its variable, so a change through any path is seen by
// all of them.

// The class methods of the settings classes.
class TZSettingsMeta : public TClassInfo {
public:
    using TClassInfo::TClassInfo;
    // The settings group's name: "(unknown)" for every settings class.
    virtual QString GetName() const;
};

class TZSettings : public TPersistent {
    Z_DECLARE_CLASS_META(TZSettings, TPersistent, TZSettingsMeta)
public:
    // The class's GetName (a class method; see TZSettingsMeta).
    QString GetName() const { return ClassMeta<TZSettingsMeta>().GetName(); }
    // The initialisation after NewInstance(); nothing to set up here.
    virtual void Create();
    // Hands a change of Setting to the system object's Notify (this object
    // as sender, 0 as value); that has no effect.
    void Notify(int Setting);

protected:
    TZSettings() = default;
    ~TZSettings() override = default;
};

// The cache settings. Published, in order: ExpirationTimeMS
// (Z_EXPIRATIONTIMEMS), MinimumSize (Z_CACHEMINSIZE), MaximumSize
// (Z_CACHEMAXSIZE), DefaultReadAhead (Z_DEFAULTREADAHEAD). The settings are
// not checked against each other.
class TZCacheSettings : public TZSettings {
    Z_DECLARE_CLASS(TZCacheSettings, TZSettings)
public:
    // Z_EXPIRATIONTIMEMS as a signed integer: ERangeError "Range check
    // error" when the variable is above 2147483647.
    qint32 ExpirationTimeMS() const;
    // ERangeError for a negative value (the variable is left unchanged).
    void SetExpirationTimeMS(qint32 Value);
    qint32 MinimumSize() const { return Z_CACHEMINSIZE; }
    void SetMinimumSize(qint32 Value) { Z_CACHEMINSIZE = Value; }
    qint32 MaximumSize() const { return Z_CACHEMAXSIZE; }
    void SetMaximumSize(qint32 Value) { Z_CACHEMAXSIZE = Value; }
    bool DefaultReadAhead() const { return Z_DEFAULTREADAHEAD; }
    void SetDefaultReadAhead(bool Value) { Z_DEFAULTREADAHEAD = Value; }

protected:
    TZCacheSettings() = default;
    ~TZCacheSettings() override = default;
};

// The conversion settings. Published, in order: BoolTrueToString
// (CNVFMT_TRUETOSTR), BoolTrueList (CNVFMT_BOOLTRUE itself, read-only: edit
// its lines to change the words CBool accepts), BoolFalseToString
// (CNVFMT_FALSETOSTR), CurrencyToString (CNVFMT_CURRTOSTR), DateTimeToString
// (CNVFMT_DATETIMETOSTR), DateToString (CNVFMT_DATETOSTR), NoDateString
// (TEXT_NODATE), TimeToString (CNVFMT_TIMETOSTR).
class TZConvertSettings : public TZSettings {
    Z_DECLARE_CLASS(TZConvertSettings, TZSettings)
public:
    QString BoolTrueToString() const { return CNVFMT_TRUETOSTR; }
    void SetBoolTrueToString(const QString& Value) { CNVFMT_TRUETOSTR = Value; }
    TStringList* BoolTrueList() const { return CNVFMT_BOOLTRUE; }
    QString BoolFalseToString() const { return CNVFMT_FALSETOSTR; }
    void SetBoolFalseToString(const QString& Value) { CNVFMT_FALSETOSTR = Value; }
    QString CurrencyToString() const { return CNVFMT_CURRTOSTR; }
    void SetCurrencyToString(const QString& Value) { CNVFMT_CURRTOSTR = Value; }
    QString DateTimeToString() const { return CNVFMT_DATETIMETOSTR; }
    void SetDateTimeToString(const QString& Value) { CNVFMT_DATETIMETOSTR = Value; }
    QString DateToString() const { return CNVFMT_DATETOSTR; }
    void SetDateToString(const QString& Value) { CNVFMT_DATETOSTR = Value; }
    QString NoDateString() const { return TEXT_NODATE; }
    void SetNoDateString(const QString& Value) { TEXT_NODATE = Value; }
    QString TimeToString() const { return CNVFMT_TIMETOSTR; }
    void SetTimeToString(const QString& Value) { CNVFMT_TIMETOSTR = Value; }

protected:
    TZConvertSettings() = default;
    ~TZConvertSettings() override = default;
};

// ---------------------------------------------------------------------------
// The system object.

class TZorbelSystem : public TComponent {
    Z_DECLARE_CLASS(TZorbelSystem, TComponent)
public:
    // Hard limits of the queue and the hidden window.
    static constexpr int PostTimerIntervalMs = 10;  // one deferred method per tick
    static constexpr int SynchronizePollMs = 10;    // how often a waiting Synchronize looks at its stop flag

    // Creation, in this order: joins AOwner at index 0 of its components
    // (so the owner destroys it after all others), creates the hidden
    // window, clears the pause, creates the cache settings and the
    // conversion settings, the listener list, the cache (which starts the
    // maintenance thread), the list registry, empties the queue, creates
    // the 10 ms timer (enabled) and becomes the process-wide system object.
    // Runs on the GUI thread; use ZorbelSystem() rather than calling it.
    void Create(TComponent* AOwner) override;
    // Destruction, in this order (the object counts as being destroyed from
    // the first step on: status events raised meanwhile only write their
    // debug line): stops the timer, empties the queue and cancels the calls
    // handed out but not yet run; clears the cache; frees the lists still
    // registered (their entries cleared plainly first, then Free(true); a
    // list that refuses is left alive and unregistered); frees the list registry and the cache (which stops the
    // maintenance thread); writes "ZorbelSystem destroyed (terminating)";
    // frees the listener list (not the listeners) and the settings objects;
    // destroys the hidden window (calls still waiting there are dropped and
    // threads waiting in Synchronize get control back); destroys the
    // component part and the timer. From then on no system object exists.
    void Destroy() override;

    // -- Virtual operations, in the kernel's order.

    // A settings object changed Setting; no effect.
    virtual void Notify(TObject* Sender, int Setting, const Variant& Value);
    // One tick of the timer: while paused, nothing. When the queue is empty
    // or the application terminated, the timer stops (and a terminated
    // application's queue is dropped). Otherwise the first entry leaves the
    // queue: a method with an object is handed to the hidden window, which
    // calls it after the events already waiting there; an entry without an
    // object is dropped. At most one entry per tick. Tests call it directly.
    virtual void PostTimer_Execute(TObject* Sender = nullptr);
    // The process-wide transaction (Transaction() of Z_Transaction).
    virtual TZorbelTransaction* GetTransaction();
    // Adds Listener at the end of the listener list; a listener that is
    // already registered stays where it is (registered once).
    virtual void RegisterInterface(TZorbelInterface* Listener);
    // Removes Listener from the list; EListError "List index out of bounds
    // (-1)" when it is not registered.
    virtual void UnRegisterInterface(TZorbelInterface* Listener);
    // A setting changed from OldValue; empty.
    virtual void SettingChanged(int Setting, Variant& OldValue);
    // Raises a status event: while the system object is being destroyed,
    // writes the debug line "<Text> (terminating)" and nothing else;
    // otherwise writes "<event name>: <Text>" at once and queues the event
    // for the hidden window, which later hands it to every listener
    // registered at delivery whose event set holds it, in registration
    // order. Events are not delivered once the application terminated.
    //
    // How events travel: one queue on the GUI thread. The first event of a
    // batch posts one wake-up to the hidden window; the events after it
    // join that batch until the wake-up is delivered or a call (a deferred
    // method, a Synchronize) is posted behind it, so events and calls keep
    // their order. The wake-up delivers its batch, event by event, each in
    // its own guard (a handler's exception ends that event's delivery
    // only).
    //
    // The event carries Obj's serial (ZorbelSerial: Obj must be alive or
    // nullptr), taken now.
    virtual void StatusEvent(TZStatusEvent Event, TObject* Obj, float Param, const QString& Text);
    // The same for an event given whole: its sender's serial as it stands
    // (for a sender already gone, or one that has no serial).
    void StatusEvent(const TZMessageInfo& Info);
    // The same event with a text made only when it is needed - by the
    // debug report (at once) or by a listener whose set holds the event (at
    // delivery) - so raising it costs no formatting when neither needs it.
    // The text is Format (a constant of static storage, with "%s" and "%d"
    // only) formatted with First and, by SecondKind, Second. What the text
    // needs is captured now: a key that is not an integer or a text (its
    // text could depend on settings changed meanwhile) is made text at
    // once. Texts, order and senders are those StatusEvent would give.
    // SenderSerial is Obj's serial; 0 takes it from Obj (which must then be
    // alive).
    void StatusEventLater(TZStatusEvent Event, TObject* Obj, float Param, const char* Format, const QString& First,
                          TZStatusArgKind SecondKind = saNone, const Variant& Second = Variant(),
                          quint64 SenderSerial = 0);
    // StatusEventLater's usual case in few steps: no second argument, no
    // debug line to write, the system not being destroyed (the rest goes
    // to StatusEventLater). Events per object change (a modification, a
    // save, a load) come this way. In line: with the sender's serial given,
    // no debug line, an application object and a slot in line
    // (StatusSlotInLine), the event goes straight into the queue; every
    // other case takes StatusEventLaterPlainOther.
    void StatusEventLaterPlain(TZStatusEvent Event, TObject* Obj, const char* Format, const QString& First,
                               quint64 SenderSerial) {
        if (SenderSerial && !DbgReports() && QCoreApplication::instance()) [[likely]] {
            if (TQueuedStatus* Slot = StatusSlotInLine()) [[likely]] {
                FillStatus(*Slot, Event, Obj, SenderSerial, 0, Format, StatusName(First));
                ++FStatusNext;
                return;
            }
        }
        StatusEventLaterPlainOther(Event, Obj, Format, First, SenderSerial);
    }
    // StatusEventLaterPlain for an event of a persistent object (its
    // creation, a change): the first argument is the name of Obj's class record
    // (Obj->ClassType()->ClassName(); Obj a live object whose record is a
    // TZorbelClassInfo). The kept name is found by Obj's dynamic type
    // (FStatusClassType), with no call and no text compared; the steps and
    // the outcome are those of StatusEventLaterPlain. SenderSerial is
    // never 0 here. In line: no debug line, an application object, the
    // class's name kept already and a slot in line (StatusSlotInLine);
    // every other case takes StatusEventLaterOfClassOther. (Always in line:
    // its callers are the per-object steps, each with one call.)
    [[gnu::always_inline]] void StatusEventLaterOfClass(TZStatusEvent Event, TObject* Obj, const char* Format, quint64 SenderSerial) {
        if (!DbgReports() && QCoreApplication::instance() && &typeid(*Obj) == FStatusClassType) [[likely]] {
            if (TQueuedStatus* Slot = StatusSlotInLine()) [[likely]] {
                FillStatusPlain(*Slot, Event, Obj, SenderSerial, Format, FStatusClassName);
                ++FStatusNext;
                return;
            }
        }
        StatusEventLaterOfClassOther(Event, Obj, Format, SenderSerial);
    }
    // A class record is going: its name's address is no longer a key of
    // the kept names (ClassName: the record's ClassName()). Called by
    // ~TZorbelClassInfo and ~TZorbelListClassInfo.
    void ForgetStatusClass(const QString& ClassName) {
        if (FStatusClassFirst == &ClassName) {
            FStatusClassFirst = nullptr;
            FStatusClassType = nullptr;
        }
        if (FStatusListFirst == &ClassName) {
            FStatusListFirst = nullptr;
            FStatusListType = nullptr;
        }
    }
    // StatusEventLater's case of a key as the second argument (saKeyText or
    // saKeyCStr), no progress: the cache's add event. In line: with the
    // sender's serial given, no debug line, an application object, an
    // integer key and a slot in line (StatusSlotInLine), the event goes
    // straight into the queue with the key as its number (what
    // QueueStatusLater does there); every other case takes
    // StatusEventLaterKeyOther, which is StatusEventLater.
    void StatusEventLaterKey(TZStatusEvent Event, TObject* Obj, const char* Format, const QString& First,
                             TZStatusArgKind SecondKind, const Variant& Key, quint64 SenderSerial) {
        if (SenderSerial && !DbgReports() && QCoreApplication::instance() && KeyIsPlainInteger(Key)) [[likely]] {
            // Read right after its kind's test (no atomic read between: the
            // compiler then sees that it needs no conversion).
            const qint64 KeyInt = Key.ToInt64();
            if (TQueuedStatus* Slot = StatusSlotInLine()) [[likely]] {
                FillStatus(*Slot, Event, Obj, SenderSerial, 0, Format, StatusName(First));
                Slot->SecondKind = SecondKind;
                Slot->SecondInt = KeyInt;
                Slot->SecondIsInt = true;
                ++FStatusNext;
                return;
            }
        }
        StatusEventLaterKeyOther(Event, Obj, Format, First, SecondKind, Key, SenderSerial);
    }
    // LoadProgress(List, lpProgress, Count, nullptr) for a system object
    // whose LoadProgress is this class's own (the caller checks that): the
    // report of a live list (Serial its serial) that holds Count entries,
    // 0 <= Count < 2^24 (so that Count as a float reads back as itself).
    // The list's name is found by its dynamic type, as StatusEventLaterOfClass
    // finds an object's (FStatusListType). In line: no debug line, an
    // application object, the list class's name kept already and a slot in
    // line (StatusSlotInLine), the event goes straight into the queue with
    // Count as its number, as QueueStatusLater puts it there; every other
    // case takes ListProgressLaterOther. (One per row while a list loads
    // without read-ahead.)
    [[gnu::always_inline]] void ListProgressLater(TObject* List, quint64 Serial, qint32 Count) {
        if (!DbgReports() && QCoreApplication::instance() && &typeid(*List) == FStatusListType) [[likely]] {
            // The next report of the list whose run was queued last joins
            // that run.
            if (TQueuedStatus* Last = LastProgressRun(List, Serial); Last && Last->LastCount + 1 == Count) [[likely]] {
                Last->LastCount = Count;
                return;
            }
            if (TQueuedStatus* Slot = StatusSlotInLine()) [[likely]] {
                FillStatus(*Slot, seZorbelListLoadProgress, List, Serial, static_cast<float>(Count),
                           RSF_STATUS_LOADPROGRESS, FStatusListName);
                Slot->SecondKind = saNumber;
                Slot->SecondInt = Count;
                Slot->SecondIsInt = true;
                Slot->ProgressRun = true;
                Slot->LastCount = Count;
                ++FStatusNext;
                return;
            }
        }
        ListProgressLaterOther(List, Serial, Count);
    }
    // ListProgressLater(List, Serial, Count) for each Count from From to
    // To (From <= To < 2^24), in order: where the first joins or opens a
    // progress run in line, the others join it in one step.
    void ListProgressRunLater(TObject* List, quint64 Serial, qint32 From, qint32 To) {
        ListProgressLater(List, Serial, From);
        if (From == To)
            return;
        if (TQueuedStatus* Last = LastProgressRun(List, Serial); Last && Last->LastCount == From && !DbgReports())
            [[likely]] {
            Last->LastCount = To;
            return;
        }
        for (qint32 Count = From + 1; Count <= To; ++Count)
            ListProgressLater(List, Serial, Count);
    }
    // A list's load report (List: the loading list; Zorbel is not used).
    // Raises the matching list-load event with Percent as its number and the
    // text formatted with the list's class name ("nil" without a list):
    // lpInitialize "%s: Loading started", lpProgress "%s: Loaded key #%d"
    // (Percent rounded to an integer, half to even; 0 when it cannot be),
    // lpIncomplete "%s: Loading incomplete", lpFinalize "%s: Loading
    // completed". Always answers the integer 0.
    virtual Variant LoadProgress(TObject* List, TZLoadProgressType ProgressType, float Percent,
                                 TObject* Zorbel);
    // While paused, ticks hand out nothing (the queue may grow; the timer
    // keeps running). Resume: the first queued method goes on the next tick.
    virtual void Pause();
    virtual void Resume();
    // Drops every queued method of Obj, keeping the order of the others, and
    // cancels the calls of Obj already handed to the hidden window but not
    // yet run (Synchronize calls included: their callers get control back),
    // so an object that calls this before it dies is never called again.
    // Obj nullptr drops the queued entries without object.
    virtual void RemoveMethods(TObject* Obj);
    // Appends Method to the queue and starts the timer. Dropped once the
    // application terminated. GUI thread only.
    virtual void PostMethod(const TExecMethod& Method);
    // The object of exactly class AClass with that key, marked as just
    // used: nullptr for an invalid key (no event). A cached object raises
    // seZorbelRetrieve "Zorbel retrieved from cache (%s, %s)" (AClass's
    // name, CStr of the key); objects of a descendant class are not found
    // when asking with the ancestor. Otherwise a new object of AClass is
    // created and loaded (_Load(Key, 0), which caches it); when that fails,
    // the new object is destroyed and the exception passes on. A nil class
    // raises EZorbelsError.
    virtual TZorbel* GetZorbel(TZorbelClass AClass, const Variant& Key);

    // -- Further operations.

    int GetInterfaceCount() const { return static_cast<int>(FInterfaces.size()); }
    // The listener at Index (registration order); EListError "List index
    // out of bounds (%d)" outside 0..GetInterfaceCount()-1.
    TZorbelInterface* GetInterfaces(int Index) const;

    // Runs Method (a method with an object) on the GUI thread and waits
    // until it ran. On the GUI thread it is called at once, like a direct
    // call: an exception reaches the caller. From another thread the call is posted to the hidden window; the caller waits until
    // the GUI thread ran it, or dropped it (the application terminated, the
    // system object went, or RemoveMethods cancelled it), or until *Abandon
    // turns true (checked every SynchronizePollMs): an abandoned call that
    // has not started is never made, one already running is waited for. An
    // exception inside a call made for another thread goes to the
    // application's error box on the GUI thread, never to the caller. A
    // method without object is not called.
    void Synchronize(const TExecMethod& Method, const std::atomic<bool>* Abandon = nullptr);
    // The same for a procedure (a plain function or a callable).
    template<class F>
        requires(std::is_invocable_v<std::remove_cvref_t<F>&> &&
                 !std::is_same_v<std::remove_cvref_t<F>, TExecMethod>)
    void Synchronize(F&& Proc, const std::atomic<bool>* Abandon = nullptr) {
        SynchronizeProcedure(std::function<void()>(std::forward<F>(Proc)), Abandon);
    }

    // Saves every modified cached object (a trim with soAll that saves and
    // frees nothing), then reloads every live list in registration order.
    // A failing save or reload passes on.
    void RefreshZorbels();

    // The object cache (owned; nullptr only while the system object is
    // being destroyed, once the cache has gone).
    TZorbelCache* Cache() const { return FCache; }
    TZCacheSettings* CacheSettings() const { return FCacheSettings; }
    TZConvertSettings* ConvertSettings() const { return FConvertSettings; }
    // The lists alive in the process, in creation order (not owned while
    // the system object lives; freed by it when it goes). A list adds
    // itself (as a TObject*) when it is created and removes itself when it
    // is destroyed.
    TList* ZorbelLists() const { return FZorbelLists; }
    bool Paused() const { return FPaused; }
    // The number of methods waiting in the queue.
    int PostedMethodCount() const { return static_cast<int>(FPostedMethods.size()); }
    // The number of calls handed to the hidden window (by the timer or by
    // Synchronize from another thread) that have neither run nor been
    // cancelled yet. Any thread.
    int PendingCallCount() const;
    // The hidden window (FHandle). Tests deliver its waiting events with
    // QCoreApplication::sendPostedEvents(Handle()).
    QObject* Handle() const { return FHandle; }
    // True from the first step of the destruction on.
    bool Destroying() const { return FDestroying; }

protected:
    TZorbelSystem() = default;
    ~TZorbelSystem() override = default;

private:
    friend class TZorbelsWindow;
    friend class TZorbelInterface;
    friend class TZorbelCache;  // the maintenance thread's two-step Synchronize

    // A call handed to the hidden window and not yet run; cancelled calls
    // are taken out of FInFlight, so the window skips them.
    struct TInFlightCall {
        quint64 Id = 0;
        TObject* Obj = nullptr;  // nullptr: a procedure (not cancellable by object)
    };

    void SynchronizeProcedure(std::function<void()> Proc, const std::atomic<bool>* Abandon);
    // Synchronize from another thread in two steps, for a caller that must
    // not hold its own locks while it waits (the cache's maintenance
    // thread): PostSynchronized hands the call to the hidden window and
    // answers its state (nullptr when nobody would run it);
    // WaitSynchronized then waits as Synchronize does. The wait touches
    // nothing but the call's state, which lives as long as either side
    // holds it, so the system object may go meanwhile.
    std::shared_ptr<TZSyncState> PostSynchronized(const TExecMethod& Method);
    static void WaitSynchronized(const std::shared_ptr<TZSyncState>& Call, const std::atomic<bool>* Abandon);
    // Registers a call under a new id (FPostLock held).
    quint64 AddInFlight(TObject* Obj);
    // Takes the call out of FInFlight; true when it was there (not cancelled).
    bool TakeInFlight(quint64 Id);
    // One queued status event, in a compact slot of plain values (a burst
    // of loads queues three per object; a slot is one cache line and a
    // fresh chunk needs no initialisation). Its texts are kept beside the
    // queue (FStatusNames, FStatusTexts) and referred to. Either the text is
    // ready (Format nullptr, *Text the text) or it is made from Format, the
    // first argument *Text and the second (SecondInt when SecondIsInt, else
    // *SecondText, nullptr meaning an empty text) when first needed. Without
    // a second argument (SecondKind saNone) SecondText and SecondInt are
    // never read and may be left unset.
    //
    // A progress run (ProgressRun) is the progress reports of one list
    // loading row by row, queued in line one after another in one batch:
    // one slot stands for the events of the counts SecondInt to LastCount,
    // each delivered as a slot of its own would be (Progress and SecondInt
    // the event's count). Delivery hands them out one by one from the
    // slot, so a load of n rows without read-ahead queues one slot, not n.
    struct TQueuedStatus {
        const char* Format;
        const QString* Text;  // never nullptr in a queued slot
        union {
            const QString* SecondText;  // !SecondIsInt: nullptr is an empty text
            qint64 LastCount;           // ProgressRun: the count of the run's last event
        };
        TObject* Sender;  // compared by listeners, never used
        quint64 SenderSerial;
        qint64 SecondInt;
        quint64 Batch;
        float Progress;
        quint8 Event;  // a TZStatusEvent
        TZStatusArgKind SecondKind;
        bool SecondIsInt;  // the second argument is SecondInt, else SecondText
        bool ProgressRun;  // see above; false for every other slot
    };
    static_assert(std::is_trivially_copyable_v<TQueuedStatus> && sizeof(TQueuedStatus) <= 64);
    // Writes the debug line and queues the event with its ready text
    // (StatusEvent's work).
    void RaiseStatus(TZStatusEvent Event, TObject* Sender, quint64 SenderSerial, float Progress, const QString& Text);
    // Whether a queued event would ever be delivered: the hidden window
    // exists and the application runs on. Asked before an event is queued.
    bool StatusDeliverable() const {
        return FHandle && QCoreApplication::instance() && !ApplicationTerminated();
    }
    // StatusEventLaterPlain past its part in line (the same steps in full).
    // The three ...Other functions are the rare ways (a debug line, a fresh
    // chunk of the queue, a new batch): cold, so their calls sit apart from
    // the callers' usual steps.
    [[gnu::cold]] void StatusEventLaterPlainOther(TZStatusEvent Event, TObject* Obj, const char* Format,
                                                  const QString& First, quint64 SenderSerial);
    // StatusEventLaterOfClass past its part in line: the class's name kept
    // by Obj's type when the event is to be queued, then
    // StatusEventLaterPlain.
    [[gnu::cold]] void StatusEventLaterOfClassOther(TZStatusEvent Event, TObject* Obj, const char* Format,
                                                    quint64 SenderSerial);
    // ListProgressLater past its part in line: keeps the list class's name
    // (when the event is queued), then StatusEventLater in full.
    void ListProgressLaterOther(TObject* List, quint64 Serial, qint32 Count);
    // StatusEventLaterKey past its part in line (StatusEventLater in full).
    [[gnu::cold]] void StatusEventLaterKeyOther(TZStatusEvent Event, TObject* Obj, const char* Format,
                                                const QString& First, TZStatusArgKind SecondKind, const Variant& Key,
                                                quint64 SenderSerial);
    // StatusEventLater while a debug line is to be written or the system
    // is being destroyed: the text is made now (RaiseStatus).
    void StatusEventWritten(TZStatusEvent Event, TObject* Obj, float Param, const char* Format, const QString& First,
                            TZStatusArgKind SecondKind, const Variant& Second, quint64 SenderSerial);
    // StatusEventLater's work (ZorbelStatusEventLater shares it).
    void QueueStatusLater(TZStatusEvent Event, TObject* Obj, float Param, const char* Format, const QString& First,
                          TZStatusArgKind SecondKind, const Variant& Second, quint64 SenderSerial);
    friend void ZorbelStatusEventLater(TZStatusEvent Event, TObject* Obj, float Param, const char* Format,
                                       const QString& First, TZStatusArgKind SecondKind, const Variant& Second,
                                       quint64 SenderSerial);
    // Gives the queued Status its second argument (SecondKind not saNone).
    void QueueStatusSecond(TQueuedStatus& Status, TZStatusArgKind SecondKind, const Variant& Second);
    // The next free place of the queue, in the batch of a wake-up (posting
    // one when needed), filled with these values and no second argument
    // (saNone); the caller may then give it one.
    // The usual case in line: a wake-up is posted and the last chunk has
    // room; else QueueStatusRoom opens the batch or takes a chunk first.
    TQueuedStatus& QueueStatus(TZStatusEvent Event, TObject* Sender, quint64 SenderSerial, float Progress,
                               const char* Format, const QString* Text) {
        TQueuedStatus* Slot = StatusSlotInLine();
        if (!Slot) {
            QueueStatusRoom();
            Slot = FStatusNext;
        }
        FillStatus(*Slot, Event, Sender, SenderSerial, Progress, Format, Text);
        ++FStatusNext;
        return *Slot;
    }
    // The next free place of the queue when the batch of a posted wake-up
    // is open and the last chunk has room, nullptr otherwise. Not counted
    // yet: the caller fills it whole, then counts it (++FStatusNext), with
    // nothing that could raise or queue in between. The room is one
    // comparison: with no last chunk both ends are nullptr.
    //
    // An open batch stands for the system object's checks an event passes
    // before it is queued, so an event of the usual kind needs only this
    // one and the application object's presence: a batch is opened only by
    // an event found deliverable (the hidden window there, the application
    // running), never while the system object is being destroyed, and the
    // destruction drops the queue (no last chunk) before anything else. The
    // application may terminate while a batch is open: an event that joins
    // it then is queued, where StatusDeliverable would have dropped it, and
    // reaches nobody all the same - the window delivers nothing once the
    // application terminated.
    TQueuedStatus* StatusSlotInLine() {
        TQueuedStatus* const Next = FStatusNext;
        if (!FStatusBatchOpen.load(std::memory_order_relaxed) || !(Next < FStatusEnd)) [[unlikely]]
            return nullptr;
        return Next;
    }
    // The last queued slot when it is a progress run of List (Serial its
    // serial) in the open batch, which the list's next report may join;
    // nullptr otherwise.
    TQueuedStatus* LastProgressRun(const TObject* List, quint64 Serial) {
        if (!FStatusBatchOpen.load(std::memory_order_relaxed) || !FStatusTail || FStatusNext == FStatusTail->Items)
            return nullptr;
        TQueuedStatus* const Last = FStatusNext - 1;
        return Last->ProgressRun && Last->Sender == List && Last->SenderSerial == Serial && Last->Batch == FStatusBatch
                   ? Last
                   : nullptr;
    }
    // Whether Key is of the two usual integer kinds (varInteger, varInt64).
    static bool KeyIsPlainInteger(const Variant& Key) {
        const quint16 Type = Key.VarType();
        return Type == varInteger || Type == varInt64;
    }
    // Fills what the delivery reads of an event without a second argument
    // and without progress (saNone: SecondText and SecondInt are not read).
    void FillStatusPlain(TQueuedStatus& Status, TZStatusEvent Event, TObject* Sender, quint64 SenderSerial,
                         const char* Format, const QString* Text) const {
        Status.Format = Format;
        Status.Text = Text;
        Status.Sender = Sender;
        Status.SenderSerial = SenderSerial;
        Status.Batch = FStatusBatch;
        Status.Progress = 0;
        Status.Event = static_cast<quint8>(Event);
        Status.SecondKind = saNone;
        Status.SecondIsInt = false;
        Status.ProgressRun = false;
    }
    // Fills Status with these values and no second argument (saNone):
    // FillStatusPlain's fields, then the progress and the second
    // argument's fields emptied.
    void FillStatus(TQueuedStatus& Status, TZStatusEvent Event, TObject* Sender, quint64 SenderSerial, float Progress,
                    const char* Format, const QString* Text) const {
        FillStatusPlain(Status, Event, Sender, SenderSerial, Format, Text);
        Status.SecondText = nullptr;
        Status.SecondInt = 0;
        Status.Progress = Progress;
    }
    // Opens a batch (posting its wake-up) when none is open and makes room
    // in the last chunk for one more event.
    void QueueStatusRoom();
    // First as kept in FStatusNames (a text equal to a recent one, by its
    // data, shares its entry). The name of the class kept last (the usual
    // first argument) is told in line by its address; FindStatusName looks
    // at the one answered last, then at the recent ones.
    const QString* StatusName(const QString& First) {
        if (&First == FStatusClassFirst) [[likely]]
            return FStatusClassName;
        return FindStatusName(First);
    }
    const QString* FindStatusName(const QString& First);
    // StatusName of the name of Obj's class record (see
    // StatusEventLaterOfClass), from then on remembered by Obj's dynamic
    // type and by the name's address.
    const QString* KeepStatusClassName(const TObject* Obj);
    // Empties the kept names (no queued event refers to them any more).
    void ForgetStatusNames();
    // Text as kept in FStatusTexts (one entry per event).
    const QString* StatusText(const QString& Text) {
        FStatusTexts.push_back(Text);
        return &FStatusTexts.back();
    }
    // The hidden window's handlers (GUI thread). Delivers the queued events
    // of batches up to Batch, each inside GuardedCall.
    void DeliverStatusBatch(quint64 Batch);
    // Status's texts taken out of the kept ones (First and Second), as the
    // delivery needs them once the queue may have dropped its texts.
    struct TDeliveredStatus {
        TQueuedStatus Slot;
        QString First;   // the ready text, or the first argument
        QString Second;  // the second argument when it is a text
        // The text, made (once) when needed.
        const QString& MadeText();
    };
    void DeliverStatusEvent(TDeliveredStatus& Status);
    // A call was posted to the hidden window: later events need a wake-up
    // of their own behind it. Any thread.
    void SealStatusBatch() { FStatusBatchOpen.store(false, std::memory_order_relaxed); }
    void StartTimer();

    TZorbelCache* FCache = nullptr;  // owned (the cache unit creates and frees it)
    TZCacheSettings* FCacheSettings = nullptr;      // owned
    TZConvertSettings* FConvertSettings = nullptr;  // owned
    TList* FZorbelLists = nullptr;                  // the live lists (see ZorbelLists())
    QList<TZorbelInterface*> FInterfaces;           // registered listeners, not owned
    QList<TExecMethod> FPostedMethods;              // the queue, first in first out
    // The status events waiting for delivery (GUI thread), in raising
    // order, batch numbers never falling: the chunks' items from
    // FStatusHead of the first chunk on. Drained chunks are kept for reuse,
    // as many as the last burst (the events queued from an empty queue to
    // the next empty queue) took, within bounds: a stream or a repeated
    // burst of events allocates nothing and touches no fresh memory, and a
    // smaller burst gives the memory of a larger one back.
    // Every chunk but the last is full; the last is filled up to
    // FStatusNext (StatusCount).
    struct TStatusChunk {
        static constexpr int Size = 256;
        TQueuedStatus Items[Size];
    };
    std::deque<std::unique_ptr<TStatusChunk>> FStatusChunks;
    TStatusChunk* FStatusTail = nullptr;  // FStatusChunks' last chunk, nullptr while there is none
    // The last chunk's first free slot and its end (one past its items);
    // both nullptr while there is no last chunk. Set with FStatusTail.
    TQueuedStatus* FStatusNext = nullptr;
    TQueuedStatus* FStatusEnd = nullptr;
    // The filled events of Chunk, one of FStatusChunks.
    int StatusCount(const TStatusChunk& Chunk) const {
        return &Chunk == FStatusTail ? int(FStatusNext - Chunk.Items) : TStatusChunk::Size;
    }
    // Makes Chunk (nullptr: none) the last chunk, with Filled events in it.
    void SetStatusTail(TStatusChunk* Chunk, int Filled) {
        FStatusTail = Chunk;
        FStatusNext = Chunk ? Chunk->Items + Filled : nullptr;
        FStatusEnd = Chunk ? Chunk->Items + TStatusChunk::Size : nullptr;
    }
    // The first arguments of queued events made later (mostly class names):
    // each text held once for many events, so queueing one copies no text.
    // FStatusTexts: the other texts of queued events, one entry per event.
    // Both emptied whenever the queue is (no queued event refers to them).
    std::deque<QString> FStatusNames;
    const QString* FLastStatusName = nullptr;  // the entry StatusName answered last, or nullptr
    // The class whose name KeepStatusClassName kept last: the dynamic type
    // of the object it was asked for, the address of the name in the class
    // record (nullptr: none) and that name's entry in FStatusNames.
    // While set, the record lives (its destruction clears both:
    // ForgetStatusClass) and its name never changes, so a text at that
    // address is that name. Every object of that dynamic type answers that
    // record from ClassType() (the class macros make ClassType answer one
    // record per class), and its type's description lives in the record's
    // module, as long as the record: an object of that type has that name.
    const std::type_info* FStatusClassType = nullptr;
    const QString* FStatusClassFirst = nullptr;
    const QString* FStatusClassName = nullptr;
    // The same for the list whose progress ListProgressLaterOther kept last
    // (a list class record's destruction clears it as well).
    const std::type_info* FStatusListType = nullptr;
    const QString* FStatusListFirst = nullptr;
    const QString* FStatusListName = nullptr;
    std::deque<QString> FStatusTexts;
    std::vector<std::unique_ptr<TStatusChunk>> FSpareChunks;
    size_t FBurstChunks = 0;  // chunks taken into the queue since it was last empty
    int FStatusHead = 0;
    quint64 FStatusBatch = 0;                  // the newest batch
    std::atomic<bool> FStatusBatchOpen{false};  // its wake-up is posted, nothing behind it yet
    std::shared_ptr<char> FLife;               // held while alive: a delivery sees the object go
    bool FPaused = false;
    QTimer* FPostTimer = nullptr;  // owned; ticks PostTimer_Execute
    QObject* FHandle = nullptr;    // the hidden window; owned; GUI thread
    bool FDestroying = false;

    // Guards FInFlight, FNextCallId and FHandle's use by other threads
    // (posting a Synchronize call); the GUI thread takes it to change them.
    mutable std::mutex FPostLock;
    std::vector<TInFlightCall> FInFlight;  // in the order handed out
    quint64 FNextCallId = 0;
    bool FWindowOpen = false;  // FHandle may receive events (guarded by FPostLock)
};

// The system object, created on the first call (on the GUI thread, owned by
// the application object at index 0 of its components). A call after it was
// destroyed creates a new one. From another thread it answers the existing
// object; creating one there raises EZorbelsError.
// These three are asked with every object made, loaded and saved: the look
// at the pointer is in line, the creation apart.
namespace ZorbelSystemDetail {
// Set at the end of the system object's creation, cleared at the end of its
// destruction (by the system object only).
extern std::atomic<TZorbelSystem*> TheSystem;
// ZorbelSystem when no system object exists: creates it (main thread).
TZorbelSystem* CreateZorbelSystem();
}  // namespace ZorbelSystemDetail
inline TZorbelSystem* ZorbelSystem() {
    if (TZorbelSystem* S = ZorbelSystemDetail::TheSystem.load(std::memory_order_acquire)) [[likely]]
        return S;
    return ZorbelSystemDetail::CreateZorbelSystem();
}
// True while a system object exists; never creates one. Any thread.
inline bool ZorbelSystemPresent() { return ZorbelSystemDetail::TheSystem.load(std::memory_order_acquire) != nullptr; }
// The system object while one exists, else nullptr; never creates one
// (ZorbelSystemPresent and ZorbelSystem in one look). Any thread.
inline TZorbelSystem* ZorbelSystemIfPresent() { return ZorbelSystemDetail::TheSystem.load(std::memory_order_acquire); }

// ---------------------------------------------------------------------------
// The status listener.

// A component through which an application follows the status events of its
// choice and edits the process-wide settings. It is registered with the
// system object from its creation to its destruction.
//
// Published, in order: AllowRuntimeChanges (no effect in the kernel),
// LibraryCloseAction (Z_LIBRARYCLOSEACTION: any value other than 0 reads as
// lcaSaveChanges), CacheSettings and ConvertSettings (read-only: the system
// object's settings objects), StatusEvents (the events this listener
// receives; empty at creation). OnStatus is the handler (a method value,
// set in code).
class TZorbelInterface : public TComponent {
    Z_DECLARE_CLASS(TZorbelInterface, TComponent)
public:
    // Creates the component and registers it with the system object,
    // creating the system object when none exists.
    void Create(TComponent* AOwner) override;
    // Leaves the system object's listener list when a system object exists
    // and holds it (never creates one), then destroys the component.
    void Destroy() override;

    // Calls OnStatus with the same arguments when it is assigned.
    virtual void DoOnStatus(TZStatusEvent StatusEvent, TObject* Obj, float Param, const QString& Text);
    // The serial of the sender of the event being handed to this listener
    // (set by the delivery just before DoOnStatus; 0 for a sender without
    // one). A handler reads it first, before anything that could deliver
    // other events.
    quint64 SenderSerial() const { return FSenderSerial; }

    bool AllowRuntimeChanges() const { return FAllowRuntimeChanges; }
    void SetAllowRuntimeChanges(bool Value) { FAllowRuntimeChanges = Value; }
    TZLibraryCloseAction LibraryCloseAction() const;
    void SetLibraryCloseAction(TZLibraryCloseAction Value) { Z_LIBRARYCLOSEACTION = Value; }
    TZCacheSettings* CacheSettings() const;
    TZConvertSettings* ConvertSettings() const;
    TZStatusEvents StatusEvents() const { return FStatusEvents; }
    void SetStatusEvents(TZStatusEvents Value) { FStatusEvents = Value; }
    const TZOnStatusEvent& OnStatus() const { return FOnStatus; }
    void SetOnStatus(const TZOnStatusEvent& Value) { FOnStatus = Value; }

protected:
    TZorbelInterface() = default;
    ~TZorbelInterface() override = default;

private:
    friend class TZorbelSystem;  // sets FSenderSerial at delivery

    bool FAllowRuntimeChanges = false;
    quint64 FSenderSerial = 0;
    TZOnStatusEvent FOnStatus;
    TZStatusEvents FStatusEvents;
};

// Unit start-up and shut-down (counted; see Zorbels5.h). The finalization
// frees the system object when one still exists.
void Z_System_Initialize();
void Z_System_Finalize();
