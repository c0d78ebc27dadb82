// zorbels-demo - a small program over the kernel: switches the debug report
// on, writes a line through every form of DbgReport, and prints the report.
#include "Application.h"
#include "Classes.h"
#include "Z_Debug.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {
// A framework object to name as the sender of some lines.
class TDemoObject : public TObject {
    Z_DECLARE_CLASS(TDemoObject, TObject)
};
Z_IMPLEMENT_CLASS(TDemoObject) {}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    int Result = 0;
    GuardedCall([&] {
        DbgReports(true);
        TDemoObject* Demo = static_cast<TDemoObject*>(TDemoObject::ClassInfo().NewInstance());
        DbgReport(QStringLiteral("Plain message"));
        DbgReport(QStringLiteral("Formatted: %s has %d rows"), {QStringLiteral("Customers"), 91});
        DbgReport(QStringLiteral("Message with a position"), QStringLiteral("Load"));
        DbgReport(QStringLiteral("Key %s"), QStringLiteral("Load"), {QStringLiteral("'ALFKI'")});
        DbgReport(Demo, QStringLiteral("Message about an object"));
        DbgReport(Demo, QStringLiteral("%d%% done"), {100});
        DbgReport(Demo, QStringLiteral("About an object at a position"), QStringLiteral("Save"));
        DbgReport(Demo, QStringLiteral("%s saved"), QStringLiteral("Save"), {QStringLiteral("Order 10248")});
        DbgReport(QStringLiteral("   "));
        DbgReport(QStringLiteral("%s and %s"), {QStringLiteral("only one argument")});
        Demo->Free();

        TStringList* Lines = new TStringList;
        DbgReports(Lines, 0, false, 0);
        QTextStream Out(stdout);
        for (int I = 0; I < Lines->Count(); ++I) Out << Lines->Get(I) << '\n';
        Out << DbgReportsCount() << " lines in the debug report\n";
        Lines->Free();
    });
    ApplicationShutdown();
    return Result;
}
