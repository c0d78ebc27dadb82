// ModelHost.cpp - a program as an application writer makes one: loads a
// model package, reads one object by key and saves it, unloads the package
// and returns from main (no shut-down call of its own: the kernel's
// shut-down at exit does the rest).
//   zmodelhost <package> <connection> <class> <integer key> <property>
// Prints the property's value; exit status 0 when every step succeeded.
#include "Exceptions.h"
#include "PackageLoader.h"
#include "Z_Base.h"
#include "Z_Database.h"
#include "Z_DsgnIntf.h"
#include "Z_System.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments();
    if (Args.size() != 6) {
        std::fprintf(stderr, "usage: zmodelhost <package> <connection> <class> <integer key> <property>\n");
        return 2;
    }
    QString Error;
    const TPackageHandle Package = LoadPackage(Args[1], Error);
    if (!Package) {
        std::fprintf(stderr, "%s\n", qPrintable(Error));
        return 1;
    }
    Z_DBConnection = Args[2];
    int Result = 0;
    try {
        const TZorbelClass Class = ZFindZorbelClass(Args[3]);
        if (!Class)
            throw Exception(QStringLiteral("no class %1 in the package").arg(Args[3]));
        TZorbel* Z = ZorbelSystem()->GetZorbel(Class, Variant(Args[4].toInt()));
        const Variant Value = Z->GetPropValue(Args[5]);
        std::printf("%s\n", qPrintable(Value.ToString()));
        Z->SetPropValue(Args[5], Value);
        Z->Save();
    } catch (const Exception& E) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(E.ClassName()), qPrintable(E.Message()));
        Result = 1;
    }
    UnloadPackage(Package);
    return Result;
}
