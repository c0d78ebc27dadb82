// tlibimp - writes the C++ import unit of a type library file:
//   tlibimp <x.tlb> -D<folder>
// writes <folder>/<library>_TLB.h and .cpp. On failure it prints
// "tlibimp: error : <text>", writes nothing and exits with 1.
#include "TlbImport.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments().mid(1);
    QString Tlb, Dir = QDir::currentPath(), Error;
    for (const QString& A : Args) {
        if (A.startsWith(QLatin1String("-D")))
            Dir = A.mid(2);
        else if (Tlb.isEmpty() && !A.startsWith(QLatin1Char('-')))
            Tlb = A;
        else
            Error = QStringLiteral("unknown argument %1").arg(A);
    }
    if (Error.isEmpty() && Tlb.isEmpty())
        Error = QStringLiteral("usage: tlibimp <x.tlb> -D<folder>");
    if (!Error.isEmpty() || !tlbimp::ImportTypeLibrary(Tlb, Dir, &Error)) {
        std::fprintf(stderr, "tlibimp: error : %s\n", qUtf8Printable(Error));
        return 1;
    }
    return 0;
}
