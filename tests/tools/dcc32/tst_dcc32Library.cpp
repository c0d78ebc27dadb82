// dcc32 on a library project: a small automation server over a model
// package (project/: the model axdemo with TThing, the server's units), the
// project files written by the COM wizard's writer. One build of model and
// server serves every case; the refusals stop before compiling.
#include "AutoObj.h"
#include "PackageLoader.h"
#include "Z_DsgnIntf.h"
#include "uComServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One timeout serves both builds and the helper tools run through RunTool.
constexpr int BuildTimeoutMs = 300 * 1000;
// Compared as text with the value zregsvr stores in the registry, so its brace form and upper case
// must match.
const QString CLASS_THING = QStringLiteral("{7A0D0001-2222-4333-8444-555566667777}");

// The SDK root, two levels above ZORBELS_TEST_PACKAGES, holding bin/dcc32, bin/zregsvr and lib.
QString SdkDir() {
    return QDir(qEnvironmentVariable("ZORBELS_TEST_PACKAGES")).absoluteFilePath(QStringLiteral("../../sdk"));
}

// ExitCode stays -1 when the process times out, fails to start or crashes, so it never equals the
// 0 or 1 that the tests expect.
struct TRun {
    int ExitCode = -1;
    QString Output;
};

TRun RunTool(const QString& Program, const QStringList& Args, const QProcessEnvironment& Env = QProcessEnvironment::systemEnvironment()) {
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.setProcessEnvironment(Env);
    P.start(Program, Args);
    TRun R;
    // The exit code is taken only after a normal exit, so a crash cannot pass as exit code 0.
    if (P.waitForFinished(BuildTimeoutMs) && P.exitStatus() == QProcess::NormalExit)
        R.ExitCode = P.exitCode();
    R.Output = QString::fromUtf8(P.readAll());
    return R;
}

// Builds Project with -B and -Q, with the SDK's lib directory as a unit path.
TRun Dcc32(const QString& Project) {
    return RunTool(SdkDir() + QStringLiteral("/bin/dcc32"),
               {Project, QStringLiteral("-B"), QStringLiteral("-Q"), QStringLiteral("-U") + SdkDir() + QStringLiteral("/lib")});
}

// The project in Folder: the fixture's files, the wizard's project files
// and a type library file.
void MakeProject(const QString& Folder) {
    // Copies the fixture sources, writes the .dpr and its companions through WriteProjectFiles
    // with one class "Thing", and adds a type library that holds nothing but its format.
    QDir().mkpath(Folder);
    const QDir Src(QStringLiteral(ZTEST_DCC32_PROJECT));
    for (const QString& F : Src.entryList(QDir::Files)) QFile::copy(Src.filePath(F), Folder + QLatin1Char('/') + F);
    WriteProjectFiles(Folder + QStringLiteral("/axdemo_ax.dpr"), true, {{QStringLiteral("Thing"), QString()}},
                      [](const QString&) {});
    QFile Tlb(Folder + QStringLiteral("/axdemo_ax.tlb"));
    ASSERT_TRUE(Tlb.open(QIODevice::WriteOnly));
    Tlb.write("{\"format\": \"zorbels-tlb/1\"}\n");
}

// Exported, defined names of a library (demangled with Demangle).
QStringList Exported(const QString& Library, bool Demangle = false) {
    // nm lists the dynamic symbol table, defined symbols only. With Demangle, -C turns C++ names
    // into readable form.
    QStringList Args = {QStringLiteral("-D"), QStringLiteral("--defined-only")};
    if (Demangle) Args << QStringLiteral("-C");
    QProcess Nm;
    Nm.start(QStringLiteral("nm"), Args << Library);
    Nm.waitForFinished();
    QStringList Names;
    for (const QString& L : QString::fromUtf8(Nm.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Field 1 is the symbol type, and absolute (A) symbols are skipped. Field 2 onwards is the
        // name, so demangled names that contain spaces stay whole.
        const QString Type = L.section(QLatin1Char(' '), 1, 1);
        if (Type != QLatin1String("A")) Names << L.section(QLatin1Char(' '), 2);
    }
    // The list is sorted so it can be compared with a literal list in order.
    Names.sort();
    return Names;
}

// The model and server are built once for every test in the suite. SetUp makes each test skip or
// fail depending on those builds.
class Dcc32Library : public ::testing::Test {
protected:
    // The project folder has a space in its name, so the builds run on a path with a space. The
    // server is built only when the model built; otherwise Server keeps ExitCode -1 and every test
    // fails in SetUp.
    static void SetUpTestSuite() {
        Dir = new QTemporaryDir;
        Folder = Dir->filePath(QStringLiteral("my dir"));
        MakeProject(Folder);
        Model = Dcc32(Folder + QStringLiteral("/axdemo.dpk"));
        if (Model.ExitCode == 0) Server = Dcc32(Folder + QStringLiteral("/axdemo_ax.dpr"));
    }
    static void TearDownTestSuite() {
        delete Dir;
        Dir = nullptr;
    }
    void SetUp() override {
        // SetUpTestSuite still ran dcc32 when it is missing. The skip here keeps its failed result
        // from being reported.
        if (!QFileInfo(SdkDir() + QStringLiteral("/bin/dcc32")).isExecutable()) GTEST_SKIP() << "dcc32 not built";
        ASSERT_EQ(Model.ExitCode, 0) << Model.Output.toStdString();
        ASSERT_EQ(Server.ExitCode, 0) << Server.Output.toStdString();
    }
    static QString ServerSo() { return Folder + QStringLiteral("/axdemo_ax.so"); }
    static QString ModelSo() { return Folder + QStringLiteral("/axdemo.so"); }

    // Makes a TThing server object through the library's own entry point.
    static HRESULT MakeObject(ZComPtr<IDispatch>& Obj) {
        // RTLD_NOLOAD returns a handle only if the test already loaded the server, so this never
        // loads it. dlclose then drops just the extra reference taken here.
        void* H = dlopen(QFile::encodeName(ServerSo()).constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!H) return E_FAIL;
        auto GetClassObject = reinterpret_cast<TDllGetClassObject>(ComServerEntry(H, ServerSo(), "DllGetClassObject"));
        dlclose(H);
        if (!GetClassObject) return E_FAIL;
        ZComPtr<IClassFactory> Factory;
        // The class factory for CLASS_THING is asked for, then an instance through IDispatch. Any
        // failing HRESULT is returned as it is.
        HRESULT Hr = GetClassObject(QUuid::fromString(CLASS_THING), IClassFactory::InterfaceId(),
                                    reinterpret_cast<void**>(Factory.Put()));
        if (FAILED(Hr)) return Hr;
        return Factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(Obj.Put()));
    }
    // Returns E_FAIL when the server is not loaded or lacks the entry. Otherwise it returns the
    // server's own answer.
    static HRESULT CanUnloadNow() {
        void* H = dlopen(QFile::encodeName(ServerSo()).constData(), RTLD_NOW | RTLD_NOLOAD);
        auto Entry = H ? reinterpret_cast<TDllEntry>(ComServerEntry(H, ServerSo(), "DllCanUnloadNow")) : nullptr;
        if (H) dlclose(H);
        return Entry ? Entry() : E_FAIL;
    }

    static QTemporaryDir* Dir;
    static QString Folder;
    static TRun Model, Server;
};
// Storage for the suite-wide statics shared by SetUpTestSuite and the tests.
QTemporaryDir* Dcc32Library::Dir = nullptr;
QString Dcc32Library::Folder;
TRun Dcc32Library::Model;
TRun Dcc32Library::Server;

TEST_F(Dcc32Library, ExportsOnlyTheEntryPoints) {
    // The server must export exactly these six names and nothing else.
    EXPECT_EQ(Exported(ServerSo()),
              (QStringList{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer",
                           "ZorbelsPackageFinalize", "ZorbelsPackageInitialize"}));
    // The model package exports its class's members for the server, nothing
    // of Qt or the kernel.
    const QStringList Model = Exported(ModelSo(), true);
    EXPECT_TRUE(Model.contains(QStringLiteral("TThing::ServerName()"))) << Model.join(QLatin1Char('\n')).toStdString();
    // Each model symbol must start with Zorbels, be a TThing member, or end in " TThing", as in
    // demangled forms like "typeinfo for TThing".
    for (const QString& N : Model)
        EXPECT_TRUE(N.startsWith(QLatin1String("Zorbels")) || N.startsWith(QLatin1String("TThing::")) ||
                    N.endsWith(QLatin1String(" TThing")))
            << N.toStdString();
    // Units run in uses order; a unit without initialization has none.
    QFile Entry(Folder + QStringLiteral("/axdemo_ax_package.cpp"));
    // The generated package entry lists units in uses order. axdemo_ax_TLB gets nullptr for both
    // hooks because its unit defines none.
    ASSERT_TRUE(Entry.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(Entry.readAll());
    EXPECT_TRUE(Text.contains(QStringLiteral("{\"axdemo_ax_bdefix\", &axdemo_ax_bdefix_Initialize, &axdemo_ax_bdefix_Finalize},\n"
                                             "                {\"axdemo_ax_TLB\", nullptr, nullptr},\n"
                                             "                {\"ZorbelSystem_Impl\", &ZorbelSystem_Impl::ZorbelSystem_Impl_Initialize, "
                                             "&ZorbelSystem_Impl::ZorbelSystem_Impl_Finalize},\n"
                                             "                {\"Thing_Impl\", &Thing_Impl::Thing_Impl_Initialize, "
                                             "&Thing_Impl::Thing_Impl_Finalize})")))
        << Text.toStdString();
}

TEST_F(Dcc32Library, RegistersWithZregsvr) {
    QTemporaryDir Reg;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    // zregsvr writes into a private registry directory given through the environment.
    Env.insert(QStringLiteral("ZORBELS_REGISTRY_DIR"), Reg.path());
    const QString Zregsvr = SdkDir() + QStringLiteral("/bin/zregsvr");
    const TRun R = RunTool(Zregsvr, {ServerSo()}, Env);
    ASSERT_EQ(R.ExitCode, 0) << R.Output.toStdString();
    const QByteArray Old = qgetenv("ZORBELS_REGISTRY_DIR");
    // This process is pointed at the same registry so ComRegistryRead sees what zregsvr wrote. The
    // old value is put back at the end.
    qputenv("ZORBELS_REGISTRY_DIR", QFile::encodeName(Reg.path()));
    QString V;
    EXPECT_EQ(ComRegistryRead(QStringLiteral("axdemo_ax.Thing\\CLSID"), QString(), V), S_OK);
    EXPECT_EQ(V, CLASS_THING);
    EXPECT_EQ(ComRegistryRead(QStringLiteral("CLSID\\") + CLASS_THING + QStringLiteral("\\InprocServer32"), QString(), V), S_OK);
    EXPECT_EQ(V, ServerSo());
    EXPECT_EQ(ComRegistryRead(QStringLiteral("CLSID\\") + CLASS_THING + QStringLiteral("\\InprocServer32"),
                              QStringLiteral("ThreadingModel"), V),
              S_OK);
    EXPECT_EQ(V, QStringLiteral("Apartment"));
    // ZorbelSystem's program id must be registered too. Its value is not checked.
    EXPECT_EQ(ComRegistryRead(QStringLiteral("axdemo_ax.ZorbelSystem\\CLSID"), QString(), V), S_OK);
    // Unregistered: the program id is gone.
    const TRun U = RunTool(Zregsvr, {QStringLiteral("-u"), ServerSo()}, Env);
    // Unregistering uses the same private registry directory.
    EXPECT_EQ(U.ExitCode, 0) << U.Output.toStdString();
    QUuid Id;
    // After unregistering, the program id no longer resolves.
    EXPECT_EQ(CLSIDFromProgID(QStringLiteral("axdemo_ax.Thing"), Id), REGDB_E_CLASSNOTREG);
    qputenv("ZORBELS_REGISTRY_DIR", Old);
}

// Without a host, the server initializes its model and finalizes it again.
TEST_F(Dcc32Library, ServerInitializesItsModel) {
    QString Error;
    // Loading only the server must also load the model and register its single class, TThing.
    TPackageHandle S = LoadPackage(ServerSo(), Error);
    ASSERT_NE(S, nullptr) << Error.toStdString();
    ASSERT_EQ(ZGetRegisteredClassCount(), 1);
    EXPECT_EQ(ZGetRegisteredZorbelClass(0)->ClassName(), QStringLiteral("TThing"));
    {
        // Obj is released at the end of this block. While it lives the server refuses unloading
        // (S_FALSE), and afterwards it allows it (S_OK).
        ZComPtr<IDispatch> Obj;
        ASSERT_EQ(MakeObject(Obj), S_OK);
        EXPECT_EQ(CanUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(CanUnloadNow(), S_OK);
    UnloadPackage(S);
    // Unloading the server finalizes the model it loaded, so no class remains and neither module
    // stays loaded.
    EXPECT_EQ(ZGetRegisteredClassCount(), 0);
    EXPECT_FALSE(ModuleLoaded(ServerSo()));
    EXPECT_FALSE(ModuleLoaded(ModelSo()));
}

// A host that loaded the model keeps it: its classes are registered once,
// and the server's finalization leaves them.
TEST_F(Dcc32Library, HostKeepsItsModel) {
    QString Error;
    TPackageHandle M = LoadPackage(ModelSo(), Error);
    ASSERT_NE(M, nullptr) << Error.toStdString();
    ASSERT_EQ(ZGetRegisteredClassCount(), 1);
    TPackageHandle S = LoadPackage(ServerSo(), Error);
    ASSERT_NE(S, nullptr) << Error.toStdString();
    // The model was loaded first by the host, so loading the server must not register TThing a
    // second time.
    EXPECT_EQ(ZGetRegisteredClassCount(), 1);
    {
        ZComPtr<IDispatch> Obj;
        EXPECT_EQ(MakeObject(Obj), S_OK);
    }
    UnloadPackage(S);
    EXPECT_FALSE(ModuleLoaded(ServerSo()));
    // The server's finalization leaves the host's model loaded with its class still registered,
    // until the host unloads it.
    EXPECT_EQ(ZGetRegisteredClassCount(), 1);
    EXPECT_TRUE(ModuleLoaded(ModelSo()));
    UnloadPackage(M);
    EXPECT_EQ(ZGetRegisteredClassCount(), 0);
    EXPECT_FALSE(ModuleLoaded(ModelSo()));
}

// Faulty projects: "dcc32: fatal: ..." as the last line, exit 1, no
// library. Each is refused before anything is compiled.
TEST(Dcc32LibraryRefusals, FaultyProjects) {
    if (!QFileInfo(SdkDir() + QStringLiteral("/bin/dcc32")).isExecutable()) GTEST_SKIP() << "dcc32 not built";
    struct TCase {
        const char* Name;
        const char* Remove;       // a file removed from the project
        const char* From;         // a text of the project file replaced
        const char* To;
        const char* Reason;       // part of the fatal line
    };
    // An empty Remove means no file is deleted. An empty From means the .dpr is left unedited.
    const TCase Cases[] = {
        {"no type library", "axdemo_ax.tlb", "", "", "resource file not found"},
        {"no resource file", "axdemo_ax.res", "", "", "resource file not found"},
        {"no model package", "", "", "", "model package not found"},
        {"another name", "", "library axdemo_ax;", "library other_ax;", "differs from the file's name"},
        {"unknown unit", "", "axdemo_ax_bdefix.DllCanUnloadNow", "Nope.DllCanUnloadNow", "does not use"},
        {"no entry point", "", "  DllRegisterServer,\r\n", "", "does not export DllRegisterServer"},
        {"other export", "", "  DllRegisterServer,", "  DllRegisterServer, Foo,", "Foo is no server entry point"},
        {"unit file missing", "Thing_Impl.cpp", "", "", "unit file not found"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        QTemporaryDir Tmp;
        const QString F = Tmp.filePath(QStringLiteral("p"));
        MakeProject(F);
        // The first character is tested to detect an empty string.
        if (*C.Remove) QFile::remove(F + QLatin1Char('/') + QLatin1String(C.Remove));
        if (*C.From) {
            QFile Dpr(F + QStringLiteral("/axdemo_ax.dpr"));
            ASSERT_TRUE(Dpr.open(QIODevice::ReadOnly));
            QByteArray Text = Dpr.readAll();
            Dpr.close();
            // The text to replace must be present, or the case would run on an unchanged project.
            ASSERT_TRUE(Text.contains(C.From));
            Text.replace(C.From, C.To);
            ASSERT_TRUE(Dpr.open(QIODevice::WriteOnly | QIODevice::Truncate));
            Dpr.write(Text);
        } else {
            // A model package stand-in (never compiled against: refused first).
            QFile Model(F + QStringLiteral("/axdemo.so"));
            // Opening for writing creates an empty axdemo.so, except in the "model package not
            // found" case. Cases that edit the .dpr get no axdemo.so at all.
            if (QLatin1String(C.Reason) != QLatin1String("model package not found")) {
                ASSERT_TRUE(Model.open(QIODevice::WriteOnly));
            }
        }
        const TRun R = Dcc32(F + QStringLiteral("/axdemo_ax.dpr"));
        EXPECT_EQ(R.ExitCode, 1) << R.Output.toStdString();
        // The last line of the trimmed output carries the fatal message.
        const QString Last = R.Output.trimmed().section(QLatin1Char('\n'), -1);
        EXPECT_TRUE(Last.startsWith(QLatin1String("dcc32: fatal: ")) && Last.contains(QLatin1String(C.Reason)))
            << Last.toStdString();
        // No refused build may leave a server library behind.
        EXPECT_FALSE(QFileInfo::exists(F + QStringLiteral("/axdemo_ax.so")));
    }
}

}  // namespace
