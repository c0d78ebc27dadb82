// zregsvr.cpp - registers or unregisters an automation server library in
// the registration store (the place of regsvr32).
//
//     zregsvr [-u] <library>
//
// Loads the library (running its package initialization), then calls its
// DllRegisterServer, or DllUnregisterServer with -u. Exit code 0 when the
// call answers S_OK; otherwise the HRESULT (and the error text, when there
// is one) is printed on standard error and the exit code is 1.
#include "AutoObj.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace {
int Fail(const QString& What, HRESULT Hr) {
    QString Text;
    GetErrorInfoText(Text);
    std::fprintf(stderr, "zregsvr: %s failed: %s%s%s\n", qPrintable(What), qPrintable(HResultText(Hr)),
                 Text.isEmpty() ? "" : " ", qPrintable(Text));
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    QStringList Args = App.arguments().mid(1);
    const bool Unregister = !Args.isEmpty() && Args.first() == QStringLiteral("-u");
    if (Unregister)
        Args.removeFirst();
    if (Args.size() != 1) {
        std::fprintf(stderr, "usage: zregsvr [-u] <library>\n");
        return 2;
    }
    const QString Path = QFileInfo(Args.first()).absoluteFilePath();
    void* Handle = nullptr;
    HRESULT Hr = ComLoadServerLibrary(Path, Handle);
    if (FAILED(Hr))
        return Fail(QStringLiteral("loading %1").arg(Path), Hr);
    const char* Entry = Unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto Fn = reinterpret_cast<TDllEntry>(ComServerEntry(Handle, Path, Entry));
    if (!Fn)
        return Fail(QString::fromLatin1(Entry), CO_E_ERRORINDLL);
    Hr = Fn();
    const int Result = Hr == S_OK ? 0 : Fail(QString::fromLatin1(Entry), Hr);
    // The library goes before the program's statics do.
    CoFreeUnusedLibraries();
    return Result;
}
