// ComClient.cpp - a separate client program for the tests: creates the
// object of a program id, sets its key, and prints a property's value.
//
//     zcomclient <ProgID> <key>|int:<key> <property> [<item property>...]
//
// Prints the value and exits 0; on failure prints "failed 0x........" and
// exits 1. With item properties, <property> is a list: one line per item,
// the item properties' values separated by blanks.
#include "Application.h"
#include "OdbcFixture.h"
#include "Zorbels3_TLB.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    // A server over an ODBC source unloads the driver manager at exit:
    // kept mapped, the leak checker names the driver's own leftovers.
    ztest::KeepOdbcInstMapped();
    const QStringList Args = App.arguments();
    if (Args.size() < 4)
        return 2;
    int Result = 0;
    try {
        // The object's IZorbel (a generated server's class answers it
        // beside its own interface: AsZorbel).
        const ZComPtr<IZorbel> Z = CreateOleObject(Args[1]).As<IZorbel>();
        if (!Z)
            OleCheck(E_NOINTERFACE);
        // "int:<n>" passes an integer key.
        const Variant Key = Args[2].startsWith(QLatin1String("int:")) ? Variant(Args[2].mid(4).toInt())
                                                                      : Variant::FromOleStr(Args[2]);
        OleCheck(Z->put_Key(Key));
        if (Args.size() == 4) {
            Variant Value;
            OleCheck(Z->get_PropValue(Args[3], &Value));
            std::printf("%s\n", Value.ToString().toUtf8().constData());
        } else {
            // The list by late binding, its items by the list's default
            // member (dispatch id 0x19).
            const ZComPtr<IDispatch> List =
                ZComPtr<IInterface>(ZDispCall(Z.As<IDispatch>().Get(), Args[3], DISPATCH_PROPERTYGET, {}).ToInterface())
                    .As<IDispatch>();
            if (!List)
                OleCheck(E_NOINTERFACE);
            const int Count = ZDispCall(List.Get(), QStringLiteral("Count"), DISPATCH_PROPERTYGET, {}).ToInteger();
            for (int I = 0; I < Count; ++I) {
                const ZComPtr<IZorbel> Item =
                    ZComPtr<IInterface>(
                        ZDispInvoke(List.Get(), 0x19, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant(I)}).ToInterface())
                        .As<IZorbel>();
                if (!Item)
                    OleCheck(E_NOINTERFACE);
                QStringList Values;
                for (qsizetype A = 4; A < Args.size(); ++A) {
                    Variant Value;
                    OleCheck(Item->get_PropValue(Args[A], &Value));
                    Values << Value.ToString();
                }
                std::printf("%s\n", Values.join(QLatin1Char(' ')).toUtf8().constData());
            }
        }
    } catch (const EOleSysError& E) {
        std::printf("failed %s\n", qPrintable(HResultText(E.ErrorCode())));
        Result = 1;
    }
    ApplicationShutdown();
    return Result;
}
