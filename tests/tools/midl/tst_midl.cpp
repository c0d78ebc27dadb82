// Tests of the IDL compiler: a small library compiles into a loadable type
// library; faulty IDL gives one error line naming the file and line, exit 1
// and no file.
#include "TestSupport.h"
#include "TypeLib.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The compiler path is built from the directory named by ZORBELS_TEST_PACKAGES: two levels up from
// it, then sdk/bin/midl.
QString Midl() {
    return QDir(qEnvironmentVariable("ZORBELS_TEST_PACKAGES")).absoluteFilePath(QStringLiteral("../../sdk/bin/midl"));
}

// A library importing the kernel's, with one interface and its coclass;
// Body goes inside the interface, Extra after the coclass.
QByteArray Source(const QByteArray& Body, const QByteArray& Extra = {}) {
    return "[\r\n  uuid(00000000-1111-2222-3333-444455556666),\r\n  helpstring(\"Test\"),\r\n  version(1.0)\r\n]\r\n"
           "library t_ax\r\n{\r\n  importlib(\"stdole2.tlb\");\r\n  importlib(\"zorbels3.tlb\");\r\n\r\n"
           "  interface ICustomer;\r\n\r\n"
           "  [\r\n    uuid(00000001-1111-2222-3333-444455556666),\r\n    oleautomation,\r\n    dual\r\n  ]\r\n"
           "  interface ICustomer : IDispatch\r\n  {\r\n"
           "    [propget, id(0x00000001), helpstring(\"x\")]\r\n"
           "    HRESULT _stdcall AsZorbel([out, retval] IZorbel ** Value );\r\n" +
           Body +
           "  }\r\n\r\n  [\r\n    uuid(00000002-1111-2222-3333-444455556666),\r\n    helpstring(\"c\"),\r\n  ]\r\n"
           "  coclass Customer\r\n  {\r\n    [default] interface ICustomer;\r\n      interface IDispatch;\r\n  }\r\n" +
           Extra + "}\r\n";
}

// Output holds what the process wrote to its standard output, read once it has finished.
struct TRun {
    int Code;
    QString Output;
};

class MidlTest : public ::testing::Test {
protected:
    // It uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions that
    // return void. The /out argument points at the temporary directory, so a successful run leaves
    // t_ax.tlb next to the IDL file, where Tlb() looks for it.
    TRun Compile(const QByteArray& Text) {
        QFile F(Dir.filePath(QStringLiteral("t_ax.idl")));
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Text);
        F.close();
        QProcess P;
        P.start(Midl(), {F.fileName(), QStringLiteral("/newtlb"), QStringLiteral("/nologo"),
                         QStringLiteral("/no_def_idir"), QStringLiteral("/out"), Dir.path() + QStringLiteral("/")});
        EXPECT_TRUE(P.waitForFinished(30000));
        return {P.exitCode(), QString::fromUtf8(P.readAll())};
    }
    QString Tlb() const { return Dir.filePath(QStringLiteral("t_ax.tlb")); }
    // gtest builds a new fixture for each test, so each test gets its own directory. Cases that
    // loop inside one test share the same directory.
    QTemporaryDir Dir;
};

TEST_F(MidlTest, GoodLibraryLoads) {
    const TRun R = Compile(Source(
        "    [propget, id(11), helpstring(\"h\")]\r\n    HRESULT Big([out, retval] long* Value);\r\n"
        "    [propput, id(11), helpstring(\"h\")]\r\n    HRESULT Big([in] long Value);\r\n"
        "    [id(0x0000000A)]\r\n    HRESULT _stdcall Add([in] ICustomer * C, [in, optional, defaultvalue(-1)] long I, "
        "[out, retval] long * outIndex );\r\n    [id(12)]\r\n    HRESULT _stdcall ReLoad( void );\r\n"));
    ASSERT_EQ(R.Code, 0) << qPrintable(R.Output);
    QString Error;
    auto Lib = LoadTypeLib(Tlb(), &Error);
    ASSERT_TRUE(Lib) << qPrintable(Error);
    EXPECT_EQ(Lib->Name, QStringLiteral("t_ax"));
    EXPECT_EQ(Lib->Imports, (QStringList{"stdole2.tlb", "zorbels3.tlb"}));
    ASSERT_EQ(Lib->Types.size(), 2u);
    const TTypeLibType& I = Lib->Types[0];
    // Twelve functions are the 7 inherited through IDispatch (3 from IUnknown, 4 from IDispatch)
    // plus this interface's 5. That puts AsZorbel at index 7, Big's getter and setter at 8 and 9,
    // and Add at 10.
    ASSERT_EQ(I.Functions.size(), 12u);
    EXPECT_EQ(I.Functions[7].Name, QStringLiteral("AsZorbel"));
    EXPECT_EQ(I.Functions[8].InvKind, QStringLiteral("propget"));
    EXPECT_EQ(I.Functions[9].InvKind, QStringLiteral("propput"));
    EXPECT_EQ(I.Functions[10].MemberId, 10);
    EXPECT_EQ(I.Functions[10].Params[1].Flags, (QStringList{"in", "optional", "defaultvalue(-1)"}));
    // The description: the retval is the result.
    ASSERT_EQ(Lib->Desc.Interfaces.size(), 1u);
    const TFuncDesc& Add = Lib->Desc.Interfaces[0]->Funcs[10];
    EXPECT_EQ(Add.Params.size(), 2u);
    EXPECT_EQ(Add.RequiredParams, 1);
    EXPECT_EQ(Add.Result.Type, TComType::Integer);
    EXPECT_EQ(Lib->Types[1].DefaultInterface, QStringLiteral("ICustomer"));
}

TEST_F(MidlTest, FaultyIdlGivesOneErrorLineAndNoFile) {
    // Both "coclass twice" and "imported name" expect the same code: one reuses the name Customer,
    // the other the imported name IZorbel. "uuid twice" reuses the coclass uuid, "syntax" leaves
    // out a semicolon, and "forward never defined" declares IOrder without ever defining it.
    const struct {
        const char* Name;
        QByteArray Text;
        const char* Code;
    } Cases[] = {
        {"unknown type", Source("    [id(11)]\r\n    HRESULT X([in] IMissing* Value);\r\n"), "MIDL2011"},
        {"id twice", Source("    [propget, id(12)]\r\n    HRESULT A([out, retval] long* Value);\r\n"
                            "    [propget, id(12)]\r\n    HRESULT B([out, retval] long* Value);\r\n"), "MIDL2272"},
        {"coclass twice", Source("", "  [\r\n    uuid(00000003-1111-2222-3333-444455556666)\r\n  ]\r\n"
                                     "  coclass Customer\r\n  {\r\n    [default] interface ICustomer;\r\n  }\r\n"), "MIDL2270"},
        {"imported name", Source("", "  [\r\n    uuid(00000003-1111-2222-3333-444455556666)\r\n  ]\r\n"
                                     "  coclass IZorbel\r\n  {\r\n    [default] interface ICustomer;\r\n  }\r\n"), "MIDL2270"},
        {"uuid twice", Source("", "  [\r\n    uuid(00000002-1111-2222-3333-444455556666)\r\n  ]\r\n"
                                  "  coclass Other\r\n  {\r\n    [default] interface ICustomer;\r\n  }\r\n"), "MIDL2271"},
        {"syntax", Source("    [id(11)]\r\n    HRESULT X([in] long Value)\r\n"), "MIDL2025"},
        {"forward never defined", Source("", "  interface IOrder;\r\n"), "MIDL2273"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // All cases share one directory, so a file left by an earlier run would break the final
        // check.
        QFile::remove(Tlb());
        const TRun R = Compile(C.Text);
        EXPECT_EQ(R.Code, 1);
        // SkipEmptyParts stops a trailing newline from counting as a second line.
        const QStringList Lines = R.Output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(Lines.size(), 1) << qPrintable(R.Output);
        EXPECT_TRUE(Lines[0].startsWith(Dir.filePath(QStringLiteral("t_ax.idl")) + QLatin1Char('(')));
        EXPECT_TRUE(Lines[0].contains(QStringLiteral(") : error ") + QLatin1String(C.Code) + QStringLiteral(" : ")))
            << qPrintable(Lines[0]);
        EXPECT_FALSE(QFile::exists(Tlb()));
    }
}

TEST_F(MidlTest, ErrorLineNumbers) {
    const TRun R = Compile(Source("    [id(11)]\r\n    HRESULT X([in] IMissing* Value);\r\n"));
    // The member is on line 23 of the source.
    EXPECT_TRUE(R.Output.contains(QStringLiteral("t_ax.idl(23) : error MIDL2011")) ) << qPrintable(R.Output);
}

}  // namespace
