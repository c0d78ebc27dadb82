// zmktlb.cpp - writes the kernel's type library (its compiled-in
// description) as a type-library file: zmktlb <path>.
#include "TypeLib.h"
#include "Zorbels3_TLB.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zmktlb <file.tlb>\n");
        return 2;
    }
    QString Error;
    if (!SaveTypeLibrary(TypeLibraryFromDesc(Zorbels3TypeLib(), QStringLiteral("Zorbels® Type Library")),
                         QString::fromLocal8Bit(argv[1]), &Error)) {
        std::fprintf(stderr, "zmktlb: %s\n", qPrintable(Error));
        return 1;
    }
    return 0;
}
