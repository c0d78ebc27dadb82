// ComClient.cpp - a separate client program for the tests: creates the
// object of a program id, sets its key, and prints a property's value.
//
//     zcomclient <ProgID> <key> <property>
//
// Prints the value and exits 0; on failure prints "failed 0x........" and
// exits 1.
#include "Application.h"
#include "Zorbels3_TLB.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments();
    if (Args.size() != 4)
        return 2;
    int Result = 0;
    try {
        IZorbelDisp Z(CreateOleObject(Args[1]));
        Z.SetKey(Variant::FromOleStr(Args[2]));
        std::printf("%s\n", Z.PropValue(Args[3]).ToString().toUtf8().constData());
    } catch (const EOleSysError& E) {
        std::printf("failed %s\n", qPrintable(HResultText(E.ErrorCode())));
        Result = 1;
    }
    ApplicationShutdown();
    return Result;
}
