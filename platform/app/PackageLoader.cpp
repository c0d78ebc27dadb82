// PackageLoader.cpp - packages loaded with dlopen and unloaded for good.
#include "PackageLoader.h"

#include "PackageEntry.h"

#include <QFile>
#include <QLoggingCategory>

#include <memory>
#include <vector>

#include <dlfcn.h>

// Warnings from ClosePackage about a library that stays mapped are written under this category.
Q_LOGGING_CATEGORY(lcZorbelsPackages, "zorbels.packages")

struct TPackage {
    // The dlopen handle, closed only by ClosePackage.
    void* Library = nullptr;
    QString Path;
    // Besides running the finalization, this pointer gives PackageContains an address known to lie
    // inside the library.
    TZorbelsPackageEntry Finalize = nullptr;
    // Makes FinalizePackage run the package's finalization at most once.
    bool Finalized = false;
};

namespace {

// Copies the package's message into memory of our own.
void CopyError(void* Context, const char16_t* Text, long Length) {
    *static_cast<QString*>(Context) = QString(reinterpret_cast<const QChar*>(Text), static_cast<qsizetype>(Length));
}

// Falls back to a fixed text when dlerror has no error recorded.
QString DlError() {
    const char* E = dlerror();
    return E ? QString::fromLocal8Bit(E) : QStringLiteral("Unknown error");
}

QByteArray NativePath(const QString& Path) { return QFile::encodeName(Path); }

}  // namespace

TPackageHandle LoadPackage(const QString& AbsolutePath, QString& Error) {
    Error.clear();
    // Clears any earlier error, so DlError reports a failure of this load.
    dlerror();
    void* Lib = dlopen(NativePath(AbsolutePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!Lib) {
        Error = DlError();
        return nullptr;
    }
    auto Init = reinterpret_cast<TZorbelsPackageEntry>(dlsym(Lib, PACKAGE_INITIALIZE_SYMBOL));
    // The finalize symbol is looked up only when the initialize symbol was found, so dlerror's
    // text names the first entry point that is missing.
    auto Fini = Init ? reinterpret_cast<TZorbelsPackageEntry>(dlsym(Lib, PACKAGE_FINALIZE_SYMBOL)) : nullptr;
    if (!Init || !Fini) {
        Error = DlError();
        dlclose(Lib);
        return nullptr;
    }
    QString InitError;
    // CopyError copies the message into InitError while the library is still mapped, so the text
    // survives the dlclose below.
    if (Init(&CopyError, &InitError) != 0) {
        // A package that fails without calling the sink still gets a message.
        Error = InitError.isEmpty() ? QStringLiteral("Package initialization failed") : InitError;
        dlclose(Lib);
        return nullptr;
    }
    // The caller now holds the handle until ClosePackage frees it or KeepPackageMapped takes it
    // over.
    auto* P = new TPackage;
    P->Library = Lib;
    P->Path = AbsolutePath;
    P->Finalize = Fini;
    return P;
}

void FinalizePackage(TPackageHandle Package) {
    if (!Package || Package->Finalized) return;
    // Set before the call, so a finalization that throws still counts as done and a second call
    // does nothing.
    Package->Finalized = true;
    QString FiniError;
    if (Package->Finalize(&CopyError, &FiniError) != 0) throw EPackageError(FiniError);
}

void KeepPackageMapped(TPackageHandle Package) {
    // The unique_ptrs free the TPackage records at process exit but never call dlclose on their
    // libraries.
    static std::vector<std::unique_ptr<TPackage>> Kept;  // never closed; freed at exit
    if (Package) Kept.emplace_back(Package);
}

bool ClosePackage(TPackageHandle Package, bool Shared) {
    if (!Package) return true;
    // The path is copied first, because the handle is freed before the probe below.
    const QByteArray Path = NativePath(Package->Path);
    dlclose(Package->Library);
    delete Package;
    // RTLD_NOLOAD succeeds only for a library that is still loaded, and it adds a reference;
    // closing that reference at once keeps the probe from holding the library.
    void* Still = dlopen(Path.constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!Still) return true;
    dlclose(Still);
    if (Shared) return false;
    qCWarning(lcZorbelsPackages).noquote() << QStringLiteral("Package %1 is still mapped after unloading").arg(QString::fromLocal8Bit(Path));
    return false;
}

void UnloadPackage(TPackageHandle Package) {
    FinalizePackage(Package);
    // Reached only when FinalizePackage did not throw; otherwise the library stays open.
    ClosePackage(Package);
}

bool ModuleLoaded(const QString& Path) {
    void* H = dlopen(NativePath(Path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!H) {
        // Clears the error left by the failed probe, so a later DlError does not report it.
        dlerror();
        return false;
    }
    dlclose(H);
    return true;
}

bool PackageContains(TPackageHandle Package, const void* Address) {
    if (!Package || !Address) return false;
    Dl_info Lib{}, Of{};
    // Both addresses resolve to the base address of their library, so equal bases mean Address
    // lies in the same library as the package's finalize entry point.
    if (!dladdr(reinterpret_cast<const void*>(Package->Finalize), &Lib) || !dladdr(Address, &Of)) return false;
    return Lib.dli_fbase == Of.dli_fbase;
}

QString PackagePath(TPackageHandle Package) { return Package ? Package->Path : QString(); }
