// The automation server's project files: the project text, option and
// resource files, the unload unit (compiled with the C++ compiler), the
// log, the out-of-process choice and names that are no identifiers.
#include "uComServer.h"

#include "Exceptions.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Three class and list-class pairs; their order is the order the project source lists the units,
// each class followed by its list class.
const std::vector<TComServerClass> SHOP = {{QStringLiteral("Customer"), QStringLiteral("Customers")},
                                           {QStringLiteral("Order"), QStringLiteral("Orders")},
                                           {QStringLiteral("Detail"), QStringLiteral("Details")}};

// A file that cannot be opened gives an empty array, so a missing output file fails the comparison
// instead of stopping the test.
QByteArray ReadAll(const QString& Path) {
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

QStringList Lines(const QByteArray& B) {
    // The files are written with CRLF line ends, so a closing CRLF leaves one empty last element:
    // "a\r\nb\r\n" splits to "a", "b", "" and comes back as "a", "b".
    QStringList L = QString::fromUtf8(B).split(QStringLiteral("\r\n"));
    if (!L.isEmpty() && L.last().isEmpty())
        L.removeLast();
    return L;
}

TEST(ComServer, ProjectSourceListsUnitsInCompileOrder) {
    const QStringList Expected = {
        "library shop_ax;", "", "uses", "  ComServ,", "  shop_ax_bdefix in 'shop_ax_bdefix.cpp',",
        "  shop_ax_TLB in 'shop_ax_TLB.cpp',", "", "  ZorbelSystem_Impl in 'ZorbelSystem_Impl.cpp', ",
        "  Customer_Impl in 'Customer_Impl.cpp' {Customer: CoClass},",
        "  Customers_Impl in 'Customers_Impl.cpp' {Customers: CoClass},",
        "  Order_Impl in 'Order_Impl.cpp' {Order: CoClass},", "  Orders_Impl in 'Orders_Impl.cpp' {Orders: CoClass},",
        "  Detail_Impl in 'Detail_Impl.cpp' {Detail: CoClass},",
        "  Details_Impl in 'Details_Impl.cpp' {Details: CoClass};", "", "exports", "  DllGetClassObject,",
        "  shop_ax_bdefix.DllCanUnloadNow,", "  DllRegisterServer,", "  DllUnregisterServer;", "", "{$R *.TLB}", "",
        "{$R *.RES}", "", "begin", "  { create DLL-initializing code here }", "end."};
    // The generator returns the lines without line ends; every unit line ends in a comma except
    // the last, whose semicolon closes the uses clause.
    EXPECT_EQ(ComProjectSource(QStringLiteral("shop_ax"), SHOP), Expected);
    // A class without a list class: its own line ends the clause.
    const QStringList One = ComProjectSource(QStringLiteral("p_ax"), {{QStringLiteral("Thing"), QString()}});
    // With an empty list-class name only the class's own unit line is written, so that line takes
    // the closing semicolon.
    EXPECT_TRUE(One.contains(QStringLiteral("  Thing_Impl in 'Thing_Impl.cpp' {Thing: CoClass};")));
}

TEST(ComServer, WritesFilesAndLogs) {
    QTemporaryDir Tmp;
    ASSERT_TRUE(Tmp.isValid());
    // A folder name with a space shows that paths go into the options file and the log as they
    // are, unquoted.
    const QString D = Tmp.filePath(QStringLiteral("my dir"));
    ASSERT_TRUE(QDir().mkpath(D));
    QStringList Log;
    // True asks for the in-process project; the lambda collects each log line so the whole log can
    // be compared at once.
    WriteProjectFiles(D + QStringLiteral("/shop_ax.dpr"), true, SHOP, [&](const QString& L) { Log << L; });

    // All four directory entries point at the project's own folder.
    EXPECT_EQ(Lines(ReadAll(D + QStringLiteral("/shop_ax.dof"))),
              (QStringList{"[Directories]", "OutputDir=" + D, "UnitOutputDir=" + D, "PackageDLLOutputDir=" + D,
                           "PackageDCPOutputDir=" + D}));
    QByteArray Res(32, '\0');
    Res[4] = 0x20;
    Res[8] = Res[9] = Res[12] = Res[13] = char(0xFF);
    // The resource file is compared byte for byte with this fixed 32-byte block.
    EXPECT_EQ(ReadAll(D + QStringLiteral("/shop_ax.res")), Res);
    // The written project file is exactly the generated text joined by CRLF.
    EXPECT_EQ(Lines(ReadAll(D + QStringLiteral("/shop_ax.dpr"))), ComProjectSource(QStringLiteral("shop_ax"), SHOP));
    // Files are logged in the order they are written: a blank line, a caption, then the full path.
    EXPECT_EQ(Log, (QStringList{"", "Implementation for BDE bugfix created:", D + "/shop_ax_bdefix.cpp", "",
                                "DLL project source created:", D + "/shop_ax.dpr", "",
                                "DLL project options file create:", D + "/shop_ax.dof", "",
                                "DLL project resource file:", D + "/shop_ax.res"}));

    // The unload unit: split at the implementation line, and it compiles.
    const QStringList H = Lines(ReadAll(D + QStringLiteral("/shop_ax_bdefix.h")));
    const QStringList C = Lines(ReadAll(D + QStringLiteral("/shop_ax_bdefix.cpp")));
    ASSERT_FALSE(H.isEmpty());
    ASSERT_FALSE(C.isEmpty());
    EXPECT_EQ(H.first(), QStringLiteral("#pragma once"));
    EXPECT_EQ(C.first(), QStringLiteral("#include \"shop_ax_bdefix.h\""));
    EXPECT_TRUE(C.contains(QStringLiteral("   is a BDE bug, and not a bug in Zorbels®. Therefor we developed this fix. */")));
    const qsizetype Ask = C.indexOf(QStringLiteral("  HRESULT result = ComServer().CanUnloadNow();"));
    const qsizetype Release = C.indexOf(QStringLiteral("  ReleaseAllZorbelLinks();"));
    // IndexOf gives -1 for a missing line, so this holds only if both lines exist, the unload
    // query after the include and the link release after the query.
    EXPECT_TRUE(Ask > 0 && Release > Ask);

    // The SDK's headers, as the server library is compiled against them.
    const QString Include =
        QDir(qEnvironmentVariable("ZORBELS_TEST_PACKAGES")).absoluteFilePath(QStringLiteral("../../sdk/include"));
    const QString Qt = QLibraryInfo::path(QLibraryInfo::HeadersPath);
    // Syntax only, so no object file is left behind; -Werror turns any warning into a non-zero
    // exit code.
    QStringList Args = {"-std=c++20", "-fsyntax-only", "-fPIC", "-Wall", "-Wextra", "-Werror"};
    // The project folder supplies shop_ax_bdefix.h; the SDK and Qt folders supply the headers it
    // is compiled against.
    for (const QString& Dir : {D, Include, Qt, Qt + "/QtCore"})
        Args << "-I" + Dir;
    Args << D + "/shop_ax_bdefix.cpp";
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    // CXX picks the compiler, with g++ from the path as the fallback.
    P.start(qEnvironmentVariable("CXX", QStandardPaths::findExecutable("g++")), Args);
    ASSERT_TRUE(P.waitForFinished(120000));
    EXPECT_EQ(P.exitCode(), 0) << P.readAll().toStdString();
}

TEST(ComServer, OutOfProcessOrBadNamesWriteNothing) {
    QTemporaryDir Tmp;
    ASSERT_TRUE(Tmp.isValid());
    QStringList Log;
    auto Logger = [&](const QString& L) { Log << L; };
    // False, an out-of-process server, writes no project files and logs nothing.
    WriteProjectFiles(Tmp.filePath(QStringLiteral("shop_ax.dpr")), false, SHOP, Logger);
    // A class name holding a quote would close the quoted unit path early, so it is refused before
    // anything is written.
    EXPECT_THROW(WriteProjectFiles(Tmp.filePath(QStringLiteral("shop_ax.dpr")), true,
                                   {{QStringLiteral("Cust' in 'x.cpp"), QString()}}, Logger),
                 Exception);
    // A hyphen makes the project name no identifier.
    EXPECT_THROW(WriteProjectFiles(Tmp.filePath(QStringLiteral("shop-ax.dpr")), true, SHOP, Logger), Exception);
    // One check covers all three calls: the folder stays empty and the log untouched.
    EXPECT_TRUE(QDir(Tmp.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(Log.isEmpty());
}

// Names that are no identifiers never reach the units' text.
TEST(ComServer, UnitsRefuseNamesThatAreNoIdentifiers) {
    // Raised answers the text of the exception thrown, prefixed by its class name, and an empty
    // string when none is thrown.
    EXPECT_TRUE(ztest::Raised([] { ComClassUnitHead(QStringLiteral("Customer"), {}, QStringLiteral("shop\"x"),
                                                    QStringLiteral("shop_ax")); })
                    .startsWith(QStringLiteral("EZorbelError: ")));
    EXPECT_FALSE(ztest::Raised([] { ComListUnit(QStringLiteral("Customers"), QStringLiteral("Customer"),
                                               QStringLiteral("shop_classes"), QStringLiteral("my ax")); })
                     .isEmpty());
    EXPECT_FALSE(ztest::Raised([] { ComSystemUnit(QStringLiteral("a;b")); }).isEmpty());
    // A proper identifier passes, so the checks above do not refuse every name.
    EXPECT_TRUE(ztest::Raised([] { ComSystemUnit(QStringLiteral("shop_ax")); }).isEmpty());
}

}  // namespace
