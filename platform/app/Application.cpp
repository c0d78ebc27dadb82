// Application.cpp - the application layer.
#include "Application.h"

#include "Exceptions.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <atomic>
#include <cstdlib>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif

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

// The heap's policy for freed memory, set when the application object is
// made: blocks up to HeapMmapThreshold come from the heap, and free memory
// at the heap's top is handed back to the system only beyond
// HeapTrimThreshold. glibc starts lower (128 KB each) and raises both to
// these values by itself once the program frees a large mapped block, so
// without this the memory a list load takes (its entries, its held rows,
// the list's item array) came fresh from the system or not depending on
// what the program happened to free before: one page fault per 4 KB, which
// on a virtual machine made loading a list again several times slower.
// Kept as glibc would reach it; nothing is set where the environment
// configures malloc itself (GLIBC_TUNABLES or a MALLOC_*_ variable), and
// the sanitizers' allocators ignore it.
constexpr int HeapMmapThreshold = 32 * 1024 * 1024;
constexpr int HeapTrimThreshold = 2 * HeapMmapThreshold;

void SetHeapPolicy() {
#ifdef __GLIBC__
    const char* Tunables = std::getenv("GLIBC_TUNABLES");
    if (Tunables && std::strstr(Tunables, "glibc.malloc."))
        return;
    for (const char* Name : {"MALLOC_MMAP_THRESHOLD_", "MALLOC_TRIM_THRESHOLD_", "MALLOC_TOP_PAD_", "MALLOC_MMAP_MAX_"})
        if (std::getenv(Name))
            return;
    mallopt(M_MMAP_THRESHOLD, HeapMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, HeapTrimThreshold);
#endif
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
        SetHeapPolicy();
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
