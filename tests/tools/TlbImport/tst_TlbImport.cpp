// The type-library importer: a small library (two interfaces, one
// referring to the other and to the kernel's IZorbel, two coclasses) is
// imported, the unit's fragments checked, and header and source compiled
// with the C++ compiler; a server class built on the adapter is compiled
// too; what midl writes imports and compiles. Bad input gives an error and
// writes nothing.
#include "TlbImport.h"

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

// Absolute directory of this source file; CompileArgs climbs three levels from it to reach the
// root that holds kernel and platform.
QString TestDir() { return QFileInfo(ztest::SourcePath(__FILE__)).absolutePath(); }

// The test type library as JSON text. BadInputWritesNothing edits it by plain text replacement, so
// the strings it replaces ("zorbels-tlb/1", "double*", "Freight" and the Find Key parameter) must
// stay in it exactly as written. ICustomer refers to IOrder and to IZorbel from the imported
// zorbels3.tlb, and IOrder refers back to ICustomer. Both references must resolve.
const char SHOP_TLB[] = R"TLB({
 "format": "zorbels-tlb/1",
 "library": {"name": "shop_ax", "uuid": "{6f1d2a30-1111-4a2b-9c3d-000000000000}", "version": "1.0",
             "helpstring": "shop", "imports": ["zorbels3.tlb"]},
 "types": [
  {"kind": "interface", "name": "ICustomer", "uuid": "{6f1d2a30-1111-4a2b-9c3d-000000000001}",
   "flags": ["dual", "oleautomation"], "base": "IDispatch", "functions": [
    {"name": "QueryInterface", "memid": 1610612736, "invkind": "method", "flags": [], "params": [], "result": "HRESULT"},
    {"name": "AsZorbel", "memid": 1, "invkind": "propget", "flags": [], "result": "HRESULT",
     "params": [{"name": "Value", "type": "IZorbel**", "flags": ["out", "retval"]}]},
    {"name": "CompanyName", "memid": 11, "invkind": "propget", "flags": [], "result": "HRESULT",
     "params": [{"name": "Value", "type": "BSTR*", "flags": ["out", "retval"]}]},
    {"name": "CompanyName", "memid": 11, "invkind": "propput", "flags": [], "result": "HRESULT",
     "params": [{"name": "Value", "type": "BSTR", "flags": ["in"]}]},
    {"name": "Active", "memid": 12, "invkind": "propget", "flags": [], "result": "HRESULT",
     "params": [{"name": "Value", "type": "VARIANT_BOOL*", "flags": ["out", "retval"]}]},
    {"name": "Big", "memid": 13, "invkind": "propget", "flags": [], "result": "HRESULT",
     "params": [{"name": "Value", "type": "long*", "flags": ["out", "retval"]}]},
    {"name": "Save", "memid": 14, "invkind": "method", "flags": [], "result": "HRESULT", "params": []},
    {"name": "Find", "memid": 15, "invkind": "method", "flags": [], "result": "HRESULT",
     "params": [{"name": "Key", "type": "VARIANT", "flags": ["in"]},
                {"name": "Level", "type": "long", "flags": ["in", "defaultvalue(1)"]},
                {"name": "Result", "type": "IOrder**", "flags": ["out", "retval"]}]}
   ]},
  {"kind": "interface", "name": "IOrder", "uuid": "{6f1d2a30-1111-4a2b-9c3d-000000000002}",
   "flags": ["dual"], "base": "IDispatch", "functions": [
    {"name": "Customer", "memid": 11, "invkind": "propget", "flags": [], "result": "HRESULT",
     "params": [{"name": "Value", "type": "ICustomer**", "flags": ["out", "retval"]}]},
    {"name": "Customer", "memid": 11, "invkind": "propput", "flags": [], "result": "HRESULT",
     "params": [{"name": "Value", "type": "ICustomer*", "flags": ["in"]}]},
    {"name": "Freight", "memid": 12, "invkind": "propget", "flags": [], "result": "HRESULT",
     "params": [{"name": "Value", "type": "double*", "flags": ["out", "retval"]}]},
    {"name": "Qty", "memid": 13, "invkind": "propget", "flags": [], "result": "HRESULT",
     "params": [{"name": "Value", "type": "short*", "flags": ["out", "retval"]}]},
    {"name": "Qty", "memid": 13, "invkind": "propput", "flags": [], "result": "HRESULT",
     "params": [{"name": "Value", "type": "short", "flags": ["in"]}]},
    {"name": "Shipped", "memid": 14, "invkind": "propget", "flags": [], "result": "HRESULT",
     "params": [{"name": "Value", "type": "DATE*", "flags": ["out", "retval"]}]},
    {"name": "Code", "memid": 15, "invkind": "propget", "flags": [], "result": "HRESULT",
     "params": [{"name": "Value", "type": "GUID*", "flags": ["out", "retval"]}]},
    {"name": "Rate", "memid": 16, "invkind": "propget", "flags": [], "result": "HRESULT",
     "params": [{"name": "Value", "type": "float*", "flags": ["out", "retval"]}]},
    {"name": "Flag", "memid": 17, "invkind": "propget", "flags": [], "result": "HRESULT",
     "params": [{"name": "Value", "type": "unsigned char*", "flags": ["out", "retval"]}]},
    {"name": "Total", "memid": 18, "invkind": "propget", "flags": [], "result": "HRESULT",
     "params": [{"name": "Value", "type": "CURRENCY*", "flags": ["out", "retval"]}]}
   ]},
  {"kind": "coclass", "name": "Customer", "uuid": "{6f1d2a30-1111-4a2b-9c3d-000000000003}", "flags": [],
   "interfaces": [{"name": "ICustomer", "default": true}]},
  {"kind": "coclass", "name": "ZorbelSystem", "uuid": "{6f1d2a30-1111-4a2b-9c3d-000000000004}", "flags": [],
   "interfaces": [{"name": "IZorbelSystem", "default": true}]}
 ]
})TLB";

// A server class over the adapter: compiled with the import unit.
const char SERVER[] = R"CPP(#include "shop_ax_TLB.h"
#include "Zorbels_Impl.h"

class TICustomer : public TICustomerSlots<TICustomer, TIZorbel> {
public:
    TZorbel* _CreateZorbel(const Variant&) override { return nullptr; }
    ZComPtr<IZorbel> Get_AsZorbel() { return TIZorbel::Get_AsZorbel(); }
    QString Get_CompanyName() { return QString(); }
    void Set_CompanyName(const QString&) {}
    bool Get_Active() { return true; }
    qint32 Get_Big() { return 0; }
    void Save() {}
    ZComPtr<IOrder> Find(const Variant&, qint32) { return nullptr; }
};

// Making one instantiates every slot of the adapter.
ICustomer* Make() { return new TICustomer(); }

void Use(ICustomerDisp C, IOrderDisp O) {
    (void)C.CompanyName();
    C.SetCompanyName(QStringLiteral("x"));
    (void)C.Find(Variant()).Customer().AsZorbel().Key();
    O.SetCustomer(C.Dispatch());
    (void)O.Freight();
    (void)CoCustomer::Create();
    (void)CoZorbelSystem::Create();
}
)CPP";

// Returns an empty string when the file cannot be opened, so a missing output file makes every
// later contains check fail instead of crashing the test.
QString ReadAll(const QString& Path) {
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

// A failed open ends only this helper through ASSERT_TRUE. The calling test then goes on with the
// file unwritten.
void Write(const QString& Path, const QByteArray& Text) {
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Text);
}

// The arguments are a syntax-only check with all warnings turned into errors, so any warning in
// generated code fails the test. The source's own directory comes first among the include paths,
// so server.cpp finds shop_ax_TLB.h written beside it.
QStringList CompileArgs(const QString& Source) {
    // Three levels up from tests/tools/TlbImport is the tree root, under which kernel and platform
    // live.
    const QString Root = QDir(TestDir() + QStringLiteral("/../../..")).absolutePath();
    // Qt's header directory and its QtCore subdirectory are added so that both <QtCore/...> and
    // bare <QUuid>-style includes resolve.
    const QString Qt = QLibraryInfo::path(QLibraryInfo::HeadersPath);
    QStringList A = {QStringLiteral("-std=c++20"), QStringLiteral("-fsyntax-only"), QStringLiteral("-fPIC"),
                     QStringLiteral("-Wall"), QStringLiteral("-Wextra"), QStringLiteral("-Werror")};
    for (const QString& Dir : {QFileInfo(Source).absolutePath(), Root + QStringLiteral("/kernel"),
                               Root + QStringLiteral("/platform/rtl"), Root + QStringLiteral("/platform/com"),
                               Root + QStringLiteral("/platform/app"), Qt, Qt + QStringLiteral("/QtCore")})
        A << QStringLiteral("-I") + Dir;
    A << Source;
    return A;
}

// Runs the compiler's syntax check on Source; its output on failure.
QString Compile(const QString& Source) {
    // The CXX environment variable overrides the compiler. Without it, g++ is looked up on PATH.
    const QString Cxx = qEnvironmentVariable("CXX", QStandardPaths::findExecutable(QStringLiteral("g++")));
    QProcess P;
    // Merged channels make the returned diagnostics include what the compiler writes to stderr.
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(Cxx, CompileArgs(Source));
    // After two minutes a non-empty message is returned, so the caller's isEmpty check fails
    // rather than hanging.
    if (!P.waitForFinished(120000))
        return QStringLiteral("compiler did not finish");
    // An empty string means success. Any non-zero exit returns the compiler's combined output for
    // the failure message.
    return P.exitCode() == 0 ? QString() : QString::fromLocal8Bit(P.readAll());
}

// Imports SHOP_TLB into a temporary directory and checks the header and source fragments. It then
// compiles the unit alone and again under the SERVER class and client code.
TEST(TlbImport, WritesTheImportUnitThatCompiles) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    Write(Dir.filePath(QStringLiteral("shop_ax.tlb")), SHOP_TLB);
    QString Error;
    // On failure the importer's error text is printed with the assertion.
    ASSERT_TRUE(tlbimp::ImportTypeLibrary(Dir.filePath(QStringLiteral("shop_ax.tlb")), Dir.path(), &Error))
        << Error.toStdString();
    const QString H = ReadAll(Dir.filePath(QStringLiteral("shop_ax_TLB.h")));
    const QString S = ReadAll(Dir.filePath(QStringLiteral("shop_ax_TLB.cpp")));
    // Each fragment must appear verbatim in the header. The ICustomer block must list its slots in
    // library order. Active (VARIANT_BOOL) maps true/false to -1/0 as qint16. Find's
    // defaultvalue(1) survives as a comment in the pure virtual slot and as a real default "= 1"
    // in the ICustomerDisp client.
    for (const char* Fragment :
         {"extern const QUuid LIBID_shop_ax;", "extern const QUuid IID_ICustomer;", "extern const QUuid CLASS_Customer;",
          "extern const QUuid CLASS_ZorbelSystem;", "class CoCustomer {", "static ZComPtr<IZorbelSystem> Create();",
          // slots in type-library order, inherited seven left out, defaults kept
          "    Z_TLB_INTERFACE(ICustomer)\n    virtual HRESULT get_AsZorbel(IZorbel** Value) = 0;\n"
          "    virtual HRESULT get_CompanyName(QString* Value) = 0;\n"
          "    virtual HRESULT put_CompanyName(const QString& Value) = 0;\n"
          "    virtual HRESULT get_Active(qint16* Value) = 0;\n    virtual HRESULT get_Big(qint32* Value) = 0;\n"
          "    virtual HRESULT raw_Save() = 0;\n"
          "    virtual HRESULT raw_Find(const Variant& Key, qint32 Level /* = 1 */, IOrder** Result) = 0;\n",
          "class TICustomerSlots : public TAutoImpl<Base, ICustomer> {",
          "return SafeCallResult(Value, [&] { return static_cast<qint16>(static_cast<Impl*>(this)->Get_Active() ? -1 : 0); });",
          "return SafeCall([&] { static_cast<Impl*>(this)->Set_CompanyName(Value); });",
          "class ICustomerDisp : public TZDispClient {", "    IOrderDisp Find(const Variant& Key, qint32 Level = 1) const;\n",
          // a short result is a number, not a VARIANT_BOOL
          "return SafeCallResult(Value, [&] { return static_cast<qint16>(static_cast<Impl*>(this)->Get_Qty()); });"})
        EXPECT_TRUE(H.contains(QLatin1String(Fragment))) << Fragment;
    // The library's QueryInterface entry on ICustomer must not be emitted anywhere in the header.
    EXPECT_FALSE(H.contains(QLatin1String("QueryInterface")));
    // Fragments of the generated source. The CLASS_Customer constant is the uuid split into
    // fields: 6f1d2a30, 1111, 4a2b, then the bytes 9c 3d and 00 00 00 00 00 03. Find's ZFunc
    // carries 1 as its last argument where the others carry 0; Find is the only function here with
    // a defaultvalue parameter.
    for (const char* Fragment :
         {"#include \"shop_ax_TLB.h\"", "constexpr QUuid CLASS_Customer = QUuid(0x6f1d2a30, 0x1111, 0x4a2b, 0x9c, 0x3d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03);",
          "ZFunc<&I::raw_Find>(QStringLiteral(\"Find\"), 15, DISPATCH_METHOD, 1),",
          "ZFunc<&I::put_Customer>(QStringLiteral(\"Customer\"), 11, DISPATCH_PROPERTYPUT, 0),",
          // short and DATE are named: their C++ types are those of VARIANT_BOOL and double
          "ZFunc<&I::get_Qty, TComType::Smallint>(QStringLiteral(\"Qty\"), 13, DISPATCH_PROPERTYGET, 0),",
          "ZFunc<&I::put_Qty, TComType::Smallint>(QStringLiteral(\"Qty\"), 13, DISPATCH_PROPERTYPUT, 0),",
          "ZFunc<&I::get_Shipped, TComType::Date>(QStringLiteral(\"Shipped\"), 14, DISPATCH_PROPERTYGET, 0),",
          "ZFunc<&I::get_Code>(QStringLiteral(\"Code\"), 15, DISPATCH_PROPERTYGET, 0),"})
        EXPECT_TRUE(S.contains(QLatin1String(Fragment))) << Fragment;

    // The unit compiles alone and under a server class and a client.
    const QString Unit = Compile(Dir.filePath(QStringLiteral("shop_ax_TLB.cpp")));
    // Compiling the .cpp also pulls in the header, so this checks both generated files together.
    EXPECT_TRUE(Unit.isEmpty()) << Unit.toStdString();
    // server.cpp is written next to the generated files, and CompileArgs puts that directory on
    // the include path.
    Write(Dir.filePath(QStringLiteral("server.cpp")), SERVER);
    const QString Server = Compile(Dir.filePath(QStringLiteral("server.cpp")));
    EXPECT_TRUE(Server.isEmpty()) << Server.toStdString();
}

// Each bad input: an error naming the fault, and no file written.
TEST(TlbImport, BadInputWritesNothing) {
    // Each case builds its own modified copy of Good, so one replacement never leaks into the next
    // case.
    const QByteArray Good(SHOP_TLB);
    struct TCase {
        const char* Name;
        QByteArray Text;
        const char* Error;
    } Cases[] = {
        {"garbage", "\x01\x02 not json", "not a type library"},
        {"other format", QByteArray(Good).replace("zorbels-tlb/1", "other/1"), "format"},
        {"unknown type", QByteArray(Good).replace("\"double*\"", "\"wchar_t*\""), "unknown type \"wchar_t\""},
        {"hostile name", QByteArray(Good).replace("\"Freight\"", "\"Freight(); system(0)\""), "no identifier"},
        {"retval not last", QByteArray(Good).replace(R"("type": "VARIANT", "flags": ["in"])",
                                                     R"("type": "VARIANT*", "flags": ["out", "retval"])"),
         "is not the last"},
    };
    // Each case gets a fresh directory, so the file listing at the end sees only what this case's
    // import could have written.
    for (const TCase& C : Cases) {
        QTemporaryDir Dir;
        ASSERT_TRUE(Dir.isValid());
        Write(Dir.filePath(QStringLiteral("x.tlb")), C.Text);
        QString Error;
        // The case name is printed with a failing check to tell the cases apart.
        EXPECT_FALSE(tlbimp::ImportTypeLibrary(Dir.filePath(QStringLiteral("x.tlb")), Dir.path(), &Error)) << C.Name;
        EXPECT_TRUE(Error.contains(QLatin1String(C.Error))) << C.Name << ": " << Error.toStdString();
        // Only the input file may remain. A partial header or source written before the error was
        // found would fail this check.
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("x.tlb")}) << C.Name;
    }
}

// The command: "tlibimp: error : <text>", exit 1, nothing written.
TEST(TlbImport, CommandReportsFailure) {
    // ZTEST_TLIBIMP is a path to the command-line tool supplied by the build.
    const QString Tool = QStringLiteral(ZTEST_TLIBIMP);
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    Write(Dir.filePath(QStringLiteral("bad.tlb")), "garbage");
    QProcess P;
    // The output directory is passed joined to -D with no space between them.
    P.start(Tool, {Dir.filePath(QStringLiteral("bad.tlb")), QStringLiteral("-D") + Dir.path()});
    ASSERT_TRUE(P.waitForFinished(30000));
    EXPECT_EQ(P.exitCode(), 1);
    EXPECT_TRUE(P.readAllStandardError().startsWith("tlibimp: error : "));
    // After the failure the directory must still hold just bad.tlb.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 1);

    // The same directory and QProcess are reused for a good run, which must exit 0 and write the
    // header. Any stderr output is shown if it does not.
    Write(Dir.filePath(QStringLiteral("shop_ax.tlb")), SHOP_TLB);
    P.start(Tool, {Dir.filePath(QStringLiteral("shop_ax.tlb")), QStringLiteral("-D") + Dir.path()});
    ASSERT_TRUE(P.waitForFinished(30000));
    EXPECT_EQ(P.exitCode(), 0) << P.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(Dir.filePath(QStringLiteral("shop_ax_TLB.h"))));
}

// The IDL compiler's own output: what midl writes, tlibimp imports and the
// result compiles.
TEST(TlbImport, ImportsWhatMidlWrites) {
    // midl is found in the SDK's bin directory, two levels above ZORBELS_TEST_PACKAGES.
    const QString Midl =
        QDir(qEnvironmentVariable("ZORBELS_TEST_PACKAGES")).absoluteFilePath(QStringLiteral("../../sdk/bin/midl"));
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    // The IDL uses CRLF line endings, _stdcall, a hex id, a trailing comma inside an attribute
    // list and a forward declaration. The importer must accept whatever midl makes of all of
    // these.
    Write(Dir.filePath(QStringLiteral("shop_ax.idl")),
          "[\r\n  uuid(00000000-1111-2222-3333-444455556666),\r\n  helpstring(\"Shop\"),\r\n  version(1.0)\r\n]\r\n"
          "library shop_ax\r\n{\r\n  importlib(\"stdole2.tlb\");\r\n  importlib(\"zorbels3.tlb\");\r\n\r\n"
          "  interface ICustomer;\r\n\r\n"
          "  [\r\n    uuid(00000001-1111-2222-3333-444455556666),\r\n    oleautomation,\r\n    dual\r\n  ]\r\n"
          "  interface ICustomer : IDispatch\r\n  {\r\n"
          "    [propget, id(0x00000001), helpstring(\"x\")]\r\n"
          "    HRESULT _stdcall AsZorbel([out, retval] IZorbel ** Value );\r\n"
          "    [propget, id(11)]\r\n    HRESULT Big([out, retval] long* Value);\r\n"
          "    [propput, id(11)]\r\n    HRESULT Big([in] long Value);\r\n"
          "    [id(12)]\r\n    HRESULT _stdcall Add([in] ICustomer * C, [in, optional, defaultvalue(-1)] long I, "
          "[out, retval] long * outIndex );\r\n    [id(13)]\r\n    HRESULT _stdcall Save( void );\r\n"
          "  }\r\n\r\n  [\r\n    uuid(00000002-1111-2222-3333-444455556666),\r\n    helpstring(\"c\"),\r\n  ]\r\n"
          "  coclass Customer\r\n  {\r\n    [default] interface ICustomer;\r\n      interface IDispatch;\r\n  }\r\n"
          "}\r\n");
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    // /out is given with a trailing slash, and midl writes shop_ax.tlb into the temporary
    // directory.
    P.start(Midl, {Dir.filePath(QStringLiteral("shop_ax.idl")), QStringLiteral("/newtlb"), QStringLiteral("/nologo"),
                   QStringLiteral("/no_def_idir"), QStringLiteral("/out"), Dir.path() + QStringLiteral("/")});
    ASSERT_TRUE(P.waitForFinished(30000));
    // A midl failure stops the test here and prints midl's merged output.
    ASSERT_EQ(P.exitCode(), 0) << P.readAll().toStdString();
    QString Error;
    ASSERT_TRUE(tlbimp::ImportTypeLibrary(Dir.filePath(QStringLiteral("shop_ax.tlb")), Dir.path(), &Error))
        << Error.toStdString();
    const QString H = ReadAll(Dir.filePath(QStringLiteral("shop_ax_TLB.h")));
    // The propget and propput pair on id 11 become get_Big and put_Big. defaultvalue(-1) is kept
    // as a comment, and "Save( void )" becomes a slot with no parameters.
    EXPECT_TRUE(H.contains(QLatin1String(
        "    virtual HRESULT get_AsZorbel(IZorbel** Value) = 0;\n    virtual HRESULT get_Big(qint32* Value) = 0;\n"
        "    virtual HRESULT put_Big(qint32 Value) = 0;\n"
        "    virtual HRESULT raw_Add(ICustomer* C, qint32 I /* = -1 */, qint32* outIndex) = 0;\n"
        "    virtual HRESULT raw_Save() = 0;\n")))
        << H.toStdString();
    // The unit imported from midl's output must also pass the warnings-as-errors syntax check.
    const QString Unit = Compile(Dir.filePath(QStringLiteral("shop_ax_TLB.cpp")));
    EXPECT_TRUE(Unit.isEmpty()) << Unit.toStdString();
}

}  // namespace
