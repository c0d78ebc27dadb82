// Application.h - the application layer: the process's application object.
//
// Stands in for the classic application object over QCoreApplication /
// QApplication: the termination flag, a message pump, the standard error
// box, and the components it owns. Components are destroyed last-first
// when the application shuts down, so a component inserted at index 0 (the
// kernel's system object) goes last.
//
// The one error path: code that must not let an exception escape (event
// handlers, timer ticks, deferred calls; nothing may cross Qt's event loop)
// catches everything and calls HandleCurrentException(), which shows the
// error in the error box and swallows the silent abort (EAbort).
//
// The error box is an interface: the tools install a message box, tests a
// recorder; the default writes the error to the log.
//
// Everything here runs on the GUI thread, except ApplicationTerminated(),
// which any thread may call.
#pragma once

#include "Classes.h"

#include <QString>
#include <atomic>
#include <exception>

class Exception;

// Shows an error, or a plain message, to the user. Implementations must
// not throw.
class IErrorBox {
public:
    virtual ~IErrorBox() = default;
    // ClassName: the exception's class name ("EZorbelError"); Message: its text.
    virtual void ShowError(const QString& ClassName, const QString& Message) = 0;
    // A plain modal message (ShowMessage); by default written to the log.
    virtual void ShowMessage(const QString& Text);
};

class TApplication : public TComponent {
    Z_DECLARE_CLASS(TApplication, TComponent)
public:
    TApplication();

    // True once Terminate() was called or the application shut down.
    bool Terminated() const;
    void Terminate();

    // Runs the Qt events that are pending for the calling (GUI) thread.
    void ProcessMessages();

    // Shows E in the error box; an EAbort is swallowed silently.
    void ShowException(const Exception& E);

    // The error box in use; nullptr restores the default (log output). The
    // application does not own the box.
    void SetErrorBox(IErrorBox* Box);
    IErrorBox* ErrorBox() const;

    QString Title() const { return FTitle; }
    void SetTitle(const QString& Title) { FTitle = Title; }

private:
    IErrorBox* FErrorBox = nullptr;
    QString FTitle;
};

// The process's application object, created on first call (owned by the
// process; ApplicationShutdown destroys it). Answers nullptr after shutdown.
TApplication* Application();

// Whether an application object exists now, without creating one.
bool ApplicationExists();

// Set once the application terminated or shut down (read by
// ApplicationTerminated).
extern std::atomic<bool> ZApplicationTerminatedFlag;
// True once the application terminated or shut down; never creates one.
// In line: every status event asks it.
inline bool ApplicationTerminated() { return ZApplicationTerminatedFlag.load(); }

// Terminates, destroys the application's components last-first, then the
// application object itself. Called at the end of main().
void ApplicationShutdown();

// The system beep: calls the installed beep handler; without one it does
// nothing (a program with a screen installs QApplication::beep, tests a
// counter). SetBeepHandler(nullptr) restores the silent default.
using TBeepHandler = void (*)();
void Beep();
void SetBeepHandler(TBeepHandler Handler);

// Shows Text in the application's box as a plain message (the tools: a
// message box; tests: their recorder; default: the log). Never throws.
void ShowMessage(const QString& Text) noexcept;

// Inside a catch handler: routes the exception in flight to the error box
// (EAbort swallowed; exceptions of other types shown with their what()).
void HandleCurrentException() noexcept;

// Runs Fn and routes any exception it raises through HandleCurrentException.
template <class F>
void GuardedCall(F&& Fn) noexcept {
    try {
        Fn();
    } catch (...) {
        HandleCurrentException();
    }
}

// Runs Body, then the closing step Finally. On the normal path Finally runs
// plainly (what it raises reaches the caller). When Body raises, Finally runs
// through GuardedCall (what it raises goes to the error box) and Body's
// exception passes on. Closing steps that notify listeners belong here, never
// in a destructor: a listener that raises there would end the process.
template <class B, class F>
void TryFinally(B&& Body, F&& Finally) {
    try {
        Body();
    } catch (...) {
        GuardedCall(Finally);
        throw;
    }
    Finally();
}
