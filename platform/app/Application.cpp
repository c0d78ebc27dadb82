// Application.cpp - the application layer.
#include "Application.h"

#include "Exceptions.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <atomic>

Q_LOGGING_CATEGORY(lcZorbelsApp, "zorbels.application")

constinit std::atomic<bool> ZApplicationTerminatedFlag{false};

namespace {

TApplication* TheApplication = nullptr;  // GUI thread only
bool ShutDown = false;
std::atomic<TBeepHandler> BeepHandler{nullptr};

// Default error box: the log.
class LogErrorBox final : public IErrorBox {
public:
    void ShowError(const QString& ClassName, const QString& Message) override {
        qCWarning(lcZorbelsApp).noquote() << ClassName + QStringLiteral(": ") + Message;
    }
};

LogErrorBox& DefaultErrorBox() {
    static LogErrorBox Box;
    return Box;
}

}  // namespace

Z_IMPLEMENT_CLASS(TApplication) {}

void IErrorBox::ShowMessage(const QString& Text) { qCInfo(lcZorbelsApp).noquote() << Text; }

void ShowMessage(const QString& Text) noexcept {
    try {
        IErrorBox* Box = Application() ? Application()->ErrorBox() : &DefaultErrorBox();
        Box->ShowMessage(Text);
    } catch (...) {
        // A message that cannot be shown is dropped; the caller goes on.
    }
}

TApplication::TApplication() = default;

bool TApplication::Terminated() const { return ZApplicationTerminatedFlag.load(); }

void TApplication::Terminate() { ZApplicationTerminatedFlag.store(true); }

void TApplication::ProcessMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void TApplication::ShowException(const Exception& E) {
    if (dynamic_cast<const EAbort*>(&E)) return;
    ErrorBox()->ShowError(E.ClassName(), E.Message());
}

void TApplication::SetErrorBox(IErrorBox* Box) { FErrorBox = Box; }

IErrorBox* TApplication::ErrorBox() const { return FErrorBox ? FErrorBox : &DefaultErrorBox(); }

TApplication* Application() {
    if (!TheApplication && !ShutDown) {
        TheApplication = static_cast<TApplication*>(TApplication::ClassInfo().NewInstance());
        TheApplication->Create(nullptr);
    }
    return TheApplication;
}

bool ApplicationExists() { return TheApplication != nullptr; }


void ApplicationShutdown() {
    if (!TheApplication) {
        ShutDown = true;
        ZApplicationTerminatedFlag.store(true);
        return;
    }
    TheApplication->Terminate();
    TheApplication->DestroyComponents();
    TApplication* App = TheApplication;
    TheApplication = nullptr;
    ShutDown = true;
    App->Free();
}

void HandleCurrentException() noexcept {
    try {
        throw;
    } catch (const EAbort&) {
        // The silent abort ends an operation without a message.
    } catch (const Exception& E) {
        if (TApplication* App = Application()) App->ShowException(E);
        else DefaultErrorBox().ShowError(E.ClassName(), E.Message());
    } catch (const std::exception& E) {
        IErrorBox* Box = Application() ? Application()->ErrorBox() : &DefaultErrorBox();
        Box->ShowError(QStringLiteral("Exception"), QString::fromUtf8(E.what()));
    } catch (...) {
        IErrorBox* Box = Application() ? Application()->ErrorBox() : &DefaultErrorBox();
        Box->ShowError(QStringLiteral("Exception"), QStringLiteral("Unknown exception"));
    }
}

void Beep() {
    if (const TBeepHandler Handler = BeepHandler.load())
        Handler();
}

void SetBeepHandler(TBeepHandler Handler) { BeepHandler.store(Handler); }
