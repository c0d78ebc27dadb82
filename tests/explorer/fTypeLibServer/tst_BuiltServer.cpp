// The COM wizard's whole run with the real tools: the generated shop_ax
// server over the shop model is imported, compiled by dcc32, registered by
// zregsvr and then used in process while the Explorer (the host) holds the
// model package. One build serves every check.
#include "../ComWizardFixture.h"
#include "OdbcFixture.h"

#include "PackageLoader.h"
#include "Z_Cache.h"
#include "Z_DsgnIntf.h"
#include "Z_System.h"

#include <dlfcn.h>

namespace {

QString TestDir() { return QFileInfo(SourcePath(__FILE__)).absolutePath(); }

QStringList ReadLines(const QString& Path) {
    QFile F(Path);
    if (!F.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(F.readAll()).split(QStringLiteral("\r\n"));
}

// Exported, defined names of a library.
QStringList Exported(const QString& Library) {
    QProcess Nm;
    Nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), Library});
    Nm.waitForFinished();
    QStringList Names;
    for (const QString& L : QString::fromUtf8(Nm.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (L.section(QLatin1Char(' '), 1, 1) != QLatin1String("A")) Names << L.section(QLatin1Char(' '), 2);
    Names.sort();
    return Names;
}

// The uuid in the attribute block of the IDL's "coclass Name".
QString CoclassUuid(const QStringList& Idl, const QString& Name) {
    int At = -1;
    for (int I = 0; I < Idl.size() && At < 0; ++I)
        if (Idl[I].trimmed() == QStringLiteral("coclass ") + Name) At = I;
    for (int I = At - 1; I >= 0; --I) {
        const auto M = QRegularExpression(QStringLiteral("uuid\\(([0-9A-F-]+)\\)")).match(Idl[I]);
        if (M.hasMatch()) return QLatin1Char('{') + M.captured(1) + QLatin1Char('}');
    }
    return QString();
}

// The server's own DllCanUnloadNow.
HRESULT CanUnloadNow(const QString& Server) {
    void* H = dlopen(QFile::encodeName(Server).constData(), RTLD_NOW | RTLD_NOLOAD);
    auto Entry = H ? reinterpret_cast<TDllEntry>(ComServerEntry(H, Server, "DllCanUnloadNow")) : nullptr;
    if (H) dlclose(H);
    return Entry ? Entry() : E_FAIL;
}

void Replace(const QString& Path, const QString& By) {
    QFile::remove(Path);
    ASSERT_TRUE(QFile::copy(By, Path)) << qPrintable(By);
}

// The SDK's tools and kernel library in place of the fixture's stand-ins.
void UseSdkTools(const QString& Tools, const QString& Delphi) {
    Replace(Tools + QStringLiteral("/tlibimp"), SdkDir() + QStringLiteral("/bin/tlibimp"));
    Replace(Tools + QStringLiteral("/zregsvr"), SdkDir() + QStringLiteral("/bin/zregsvr"));
    Replace(Delphi + QStringLiteral("/bin/dcc32"), SdkDir() + QStringLiteral("/bin/dcc32"));
    TRegistry LM(TRegistryRoot::LocalMachine);
    ASSERT_TRUE(LM.OpenKey(QStringLiteral("\\SOFTWARE\\Zorbels\\3.0"), true));
    LM.WriteString(QStringLiteral("Path"), SdkDir() + QLatin1Char('/'));
}

TEST_F(COMWizard, BuiltServerRegistersAndServesTheHostsModel) {
    UseSdkTools(Tools, Delphi);
    // The model's header beside the package, as the Wizard leaves it.
    ASSERT_TRUE(QFile::copy(QDir(TestDir()).absoluteFilePath(QStringLiteral("../../packages/shop/shop_classes.h")),
                            Folder + QStringLiteral("/shop_classes.h")));

    const QStringList Out = Generate({QStringLiteral("TCustomer"), QStringLiteral("TOrder"), QStringLiteral("TDetail")});
    ASSERT_EQ(Out.mid(Out.size() - 2), (QStringList{QStringLiteral("Completed"), QStringLiteral("--end--")}))
        << qPrintable(Out.join(QLatin1Char('\n')));

    // Only the six entry points are exported.
    EXPECT_EQ(Exported(L("_ax.so")),
              (QStringList{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer",
                           "ZorbelsPackageFinalize", "ZorbelsPackageInitialize"}));

    // Register through the register page: the Customer coclass's uuid from
    // the IDL, the library's absolute path, the apartment model.
    QTest::mouseClick(W->btnForward, Qt::LeftButton);
    QTest::mouseClick(W->btnRegister, Qt::LeftButton);
    EXPECT_EQ(W->sbMain->currentMessage(), QStringLiteral("Library registered.")) << Dlg.LastText().toStdString();
    const QString Customer = CoclassUuid(ReadLines(L("_ax.idl")), QStringLiteral("Customer"));
    ASSERT_FALSE(Customer.isEmpty());
    EXPECT_TRUE(Customer.startsWith(QLatin1String("{00000003-")));
    QString V;
    EXPECT_EQ(ComRegistryRead(QStringLiteral("shop_ax.Customer\\CLSID"), QString(), V), S_OK);
    EXPECT_EQ(V, Customer);
    const QString Inproc = QStringLiteral("CLSID\\") + Customer + QStringLiteral("\\InprocServer32");
    EXPECT_EQ(ComRegistryRead(Inproc, QString(), V), S_OK);
    EXPECT_EQ(V, L("_ax.so"));
    EXPECT_EQ(ComRegistryRead(Inproc, QStringLiteral("ThreadingModel"), V), S_OK);
    EXPECT_EQ(V, QStringLiteral("Apartment"));
    EXPECT_EQ(ComRegistryRead(QStringLiteral("shop_ax.ZorbelSystem\\CLSID"), QString(), V), S_OK);

    // The host (the Explorer) holds shop.so: the server uses its classes,
    // registered once, and leaves them when it goes.
    const int Classes = ZGetRegisteredClassCount();
    ASSERT_GT(Classes, 0);
    {
        ZComPtr<IDispatch> Cust = CreateOleObject(QStringLiteral("shop_ax.Customer"));
        ASSERT_TRUE(Cust);
        EXPECT_EQ(ZGetRegisteredClassCount(), Classes);
        // A value the automation type cannot hold: the get fails, no wrap.
        qint32 AsZorbel = -1;
        ASSERT_EQ(Cust->GetIDsOfNames({QStringLiteral("AsZorbel")}, &AsZorbel), S_OK);
        Variant Inner;
        ASSERT_EQ(Cust->Invoke(AsZorbel, DISPATCH_PROPERTYGET, {}, &Inner, nullptr), S_OK);
        ZComPtr<IZorbel> Z = ZComPtr<IInterface>(Inner.ToInterface()).As<IZorbel>();
        ASSERT_TRUE(Z) << Inner.VarType();
        // Through the model's own published property (Int64).
        ASSERT_EQ(Z->put_PropValue(QStringLiteral("Big"), Variant(qint64(1) << 40)), S_OK);
        qint32 Big = -1;
        ASSERT_EQ(Cust->GetIDsOfNames({QStringLiteral("Big")}, &Big), S_OK);
        TExcepInfo Why;
        Variant Value;
        EXPECT_EQ(Cust->Invoke(Big, DISPATCH_PROPERTYGET, {}, &Value, &Why), DISP_E_EXCEPTION);
        EXPECT_EQ(Why.Description, QStringLiteral("Range check error"));
        // A live object: the server stays.
        EXPECT_EQ(CanUnloadNow(L("_ax.so")), S_FALSE);
        // A read-only property refuses a put by dispatch.
        ZComPtr<IDispatch> Order = CreateOleObject(QStringLiteral("shop_ax.Order"));
        qint32 Id = -1;
        ASSERT_EQ(Order->GetIDsOfNames({QStringLiteral("ID")}, &Id), S_OK);
        EXPECT_EQ(Order->Invoke(Id, DISPATCH_PROPERTYPUT, {Variant(qint32(5))}, nullptr, nullptr), HRESULT(0x80020003));
    }
    EXPECT_EQ(CanUnloadNow(L("_ax.so")), S_OK);
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ModuleLoaded(L("_ax.so")));
    EXPECT_TRUE(ModuleLoaded(Shop));
    EXPECT_EQ(ZGetRegisteredClassCount(), Classes);

    // Without the type library dcc32 refuses the project.
    ASSERT_TRUE(QFile::rename(L("_ax.tlb"), L("_ax.tlb.away")));
    QProcess Dcc;
    Dcc.setProcessChannelMode(QProcess::MergedChannels);
    Dcc.start(SdkDir() + QStringLiteral("/bin/dcc32"), {L("_ax.dpr"), QStringLiteral("-U") + SdkDir() + QStringLiteral("/lib")});
    ASSERT_TRUE(Dcc.waitForFinished(60000));
    EXPECT_EQ(Dcc.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(Dcc.readAll()).trimmed().section(QLatin1Char('\n'), -1).startsWith(QLatin1String("dcc32: fatal: ")));
}

// End to end: the scripted Wizard builds the sample shop model (SQLite via
// an ODBC data source), the Explorer holds it, the COM wizard generates,
// compiles and registers its server with all classes; another process
// creates "shop_ax.Customers" by program id, sets its key and prints a
// field stored in the database; once unregistered it finds no class.
class ComWizardEndToEnd : public COMWizard {
protected:
    void CopyModel() override {
        Db = Work.path() + QStringLiteral("/shop.db");
        QProcess Sql;
        Sql.setStandardInputFile(QDir(TestDir()).absoluteFilePath(QStringLiteral("../../../samples/shop.sql")));
        Sql.start(QStringLiteral("sqlite3"), {Db});
        ASSERT_TRUE(Sql.waitForFinished(30000));
        ASSERT_EQ(Sql.exitCode(), 0) << Sql.readAllStandardError().toStdString();
        QProcess Wiz;
        Wiz.setProcessChannelMode(QProcess::MergedChannels);
        Wiz.start(SdkDir() + QStringLiteral("/bin/zwizard-run"),
                  {Db, Folder + QStringLiteral("/shop.dpk"), QStringLiteral("--sdk"), SdkDir()});
        ASSERT_TRUE(Wiz.waitForFinished(240000));
        ASSERT_EQ(Wiz.exitCode(), 0) << Wiz.readAll().toStdString();
        ASSERT_TRUE(QFileInfo::exists(Shop));
    }
    QString Db;
};

QString Client(const QStringList& Args) {
    QProcess P;  // standard output only (the log goes to standard error)
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker stops the client with a fatal error of its own while
    // it scans the thread-local storage of the libraries unloaded at exit;
    // the client runs under AddressSanitizer without it.
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("ASAN_OPTIONS"),
               Env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    P.setProcessEnvironment(Env);
#endif
    P.start(Package(QStringLiteral("zcomclient")), Args);
    if (!P.waitForFinished(60000)) return QStringLiteral("<timeout>");
    return QString::fromUtf8(P.readAllStandardOutput()).trimmed() + QStringLiteral(" exit ") + QString::number(P.exitCode());
}

TEST_F(ComWizardEndToEnd, GeneratedServerServesTheDatabaseToAnotherProcess) {
    ASSERT_TRUE(QDir().mkpath(Work.path() + QStringLiteral("/odbc")));
    if (!SetUpSqliteOdbc(Work.path() + QStringLiteral("/odbc"), {{QStringLiteral("shop"), Db}}))
        GTEST_SKIP() << "no SQLite ODBC driver";
    UseSdkTools(Tools, Delphi);
    W->GotoPage(1);
    QStringList All;
    for (int I = 0; I < W->lvClasses->count(); ++I) All << W->lvClasses->item(I)->text();
    ASSERT_TRUE(All.contains(QStringLiteral("TCustomers"))) << All.join(QLatin1Char(' ')).toStdString();
    const QStringList Out = Generate(All);
    ASSERT_EQ(Out.mid(Out.size() - 2), (QStringList{QStringLiteral("Completed"), QStringLiteral("--end--")}))
        << qPrintable(Out.join(QLatin1Char('\n')));
    QTest::mouseClick(W->btnForward, Qt::LeftButton);
    QTest::mouseClick(W->btnRegister, Qt::LeftButton);
    ASSERT_EQ(W->sbMain->currentMessage(), QStringLiteral("Library registered.")) << Dlg.LastText().toStdString();

    QProcess Sql;
    Sql.start(QStringLiteral("sqlite3"), {Db, QStringLiteral("SELECT CompanyName FROM Customers WHERE CustomerID = 1")});
    ASSERT_TRUE(Sql.waitForFinished(30000));
    const QString Stored = QString::fromUtf8(Sql.readAll()).trimmed();
    ASSERT_FALSE(Stored.isEmpty());
    const QStringList Args = {QStringLiteral("shop_ax.Customers"), QStringLiteral("int:1"), QStringLiteral("CompanyName")};
    EXPECT_EQ(Client(Args).toStdString(), (Stored + QStringLiteral(" exit 0")).toStdString());

    // In process, beside the host: the same row by key, its property
    // description, an edit saved back to the database.
    {
        ZComPtr<IDispatch> Cust = CreateOleObject(QStringLiteral("shop_ax.Customers"));
        const ZComPtr<IZorbel> Z = Cust.As<IZorbel>();
        ASSERT_TRUE(Z);
        ASSERT_EQ(Z->put_Key(Variant(qint32(1))), S_OK);
        const auto Id = [&](const char* Name) {
            qint32 R = -1;
            EXPECT_EQ(Cust->GetIDsOfNames({QLatin1String(Name)}, &R), S_OK) << Name;
            return R;
        };
        Variant Value;
        ASSERT_EQ(Cust->Invoke(Id("CompanyName"), DISPATCH_PROPERTYGET, {}, &Value, nullptr), S_OK);
        EXPECT_EQ(Value.ToString(), Stored);
        qint16 IsNew = -1;
        EXPECT_EQ(Z->get_IsNew(&IsNew), S_OK);
        EXPECT_EQ(IsNew, 0);
        ZComPtr<IZPropInfo> Info;
        ASSERT_EQ(Z->get_PropInfo(QStringLiteral("CompanyName"), Info.Put()), S_OK);
        ASSERT_TRUE(Info);
        qint32 Length = 0;
        EXPECT_EQ(Info->get_Length(&Length), S_OK);
        EXPECT_EQ(Length, 40);
        ZComPtr<IZPropInfo> None;
        EXPECT_EQ(Z->get_PropInfo(QStringLiteral("Nope"), None.Put()), S_OK);
        EXPECT_FALSE(None);
        const QString Text = QStringLiteral("Zürich – 東京");
        ASSERT_EQ(Cust->Invoke(Id("CompanyName"), DISPATCH_PROPERTYPUT, {Variant::FromOleStr(Text)}, nullptr, nullptr), S_OK);
        TExcepInfo Why;
        ASSERT_EQ(Cust->Invoke(Id("Save"), DISPATCH_METHOD, {}, nullptr, &Why), S_OK) << Why.Description.toStdString();
        QProcess Read;
        Read.start(QStringLiteral("sqlite3"), {Db, QStringLiteral("SELECT CompanyName FROM Customers WHERE CustomerID = 1")});
        ASSERT_TRUE(Read.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(Read.readAll()).trimmed().toStdString(), Text.toStdString());
        // A live wrapper: the server stays, and the query cleans nothing
        // up (the wrapper keeps its object, the cache its entries).
        const qint64 Cached = ZorbelSystem()->Cache()->TotalCount();
        ASSERT_GT(Cached, 0);
        EXPECT_EQ(CanUnloadNow(L("_ax.so")), S_FALSE);
        EXPECT_EQ(ZorbelSystem()->Cache()->TotalCount(), Cached);
        ASSERT_EQ(Cust->Invoke(Id("CompanyName"), DISPATCH_PROPERTYGET, {}, &Value, nullptr), S_OK);
        EXPECT_EQ(Value.ToString(), Text);
    }
    // The list: every row, items by dispatch id 0x19; an order's customer
    // reference answers that customer.
    {
        QProcess Q;
        Q.start(QStringLiteral("sqlite3"), {Db, QStringLiteral("SELECT (SELECT count(*) FROM Customers) || ' ' || "
                                                               "(SELECT CustomerID FROM Orders WHERE OrderID = 1)")});
        ASSERT_TRUE(Q.waitForFinished(30000));
        const QStringList Facts = QString::fromUtf8(Q.readAll()).trimmed().split(QLatin1Char(' '));
        ASSERT_EQ(Facts.size(), 2);
        ZComPtr<IDispatch> List = CreateOleObject(QStringLiteral("shop_ax.Customersses"));
        qint32 CountId = -1, ActiveId = -1;
        ASSERT_EQ(List->GetIDsOfNames({QStringLiteral("Active")}, &ActiveId), S_OK);
        ASSERT_EQ(List->Invoke(ActiveId, DISPATCH_PROPERTYPUT, {Variant(true)}, nullptr, nullptr), S_OK);
        ASSERT_EQ(List->GetIDsOfNames({QStringLiteral("Count")}, &CountId), S_OK);
        Variant Count, Item;
        ASSERT_EQ(List->Invoke(CountId, DISPATCH_PROPERTYGET, {}, &Count, nullptr), S_OK);
        EXPECT_EQ(Count.ToString(), Facts[0]);
        ASSERT_EQ(List->Invoke(0x19, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant(qint32(0))}, &Item, nullptr), S_OK);
        EXPECT_TRUE(ZComPtr<IInterface>(Item.ToInterface()).As<IZorbel>());
        // The list's sort options are the server's own view class, named
        // as the kernel's.
        qint32 SortingId = -1;
        ASSERT_EQ(List->GetIDsOfNames({QStringLiteral("Sorting")}, &SortingId), S_OK);
        Variant Sorting;
        ASSERT_EQ(List->Invoke(SortingId, DISPATCH_PROPERTYGET, {}, &Sorting, nullptr), S_OK);
        const auto* Options = dynamic_cast<const TObject*>(Sorting.ToInterface());
        ASSERT_TRUE(Options);
        EXPECT_EQ(Options->ClassName(), QStringLiteral("TZSortOptions"));
        EXPECT_EQ(Options->ClassType()->UnitName(), QStringLiteral("ZorbelSystem_Impl"));
        EXPECT_NE(Options->ClassType(), &::TZSortOptions::ClassInfo());

        ZComPtr<IDispatch> Order = CreateOleObject(QStringLiteral("shop_ax.Orders"));
        ASSERT_EQ(Order.As<IZorbel>()->put_Key(Variant(qint32(1))), S_OK);
        qint32 CustomerId = -1;
        ASSERT_EQ(Order->GetIDsOfNames({QStringLiteral("Customer")}, &CustomerId), S_OK);
        Variant Ref;
        ASSERT_EQ(Order->Invoke(CustomerId, DISPATCH_PROPERTYGET, {}, &Ref, nullptr), S_OK);
        const ZComPtr<IZorbel> RefZ = ZComPtr<IInterface>(Ref.ToInterface()).As<IZorbel>();
        ASSERT_TRUE(RefZ);
        Variant RefKey;
        ASSERT_EQ(RefZ->get_Key(&RefKey), S_OK);
        EXPECT_EQ(RefKey.ToString(), Facts[1]);

        // A new, unsaved customer as a new order's reference: the getter
        // answers that very object, edits and all.
        ZComPtr<IDispatch> Fresh = CreateOleObject(QStringLiteral("shop_ax.Customers"));
        qint32 NameId = -1;
        ASSERT_EQ(Fresh->GetIDsOfNames({QStringLiteral("CompanyName")}, &NameId), S_OK);
        ASSERT_EQ(Fresh->Invoke(NameId, DISPATCH_PROPERTYPUT, {Variant::FromOleStr(QStringLiteral("Newcomer"))}, nullptr, nullptr), S_OK);
        ZComPtr<IDispatch> NewOrder = CreateOleObject(QStringLiteral("shop_ax.Orders"));
        TExcepInfo Why;
        ASSERT_EQ(NewOrder->Invoke(CustomerId, DISPATCH_PROPERTYPUT, {Variant(Fresh.Get())}, nullptr, &Why), S_OK)
            << Why.Description.toStdString();
        Variant Back;
        ASSERT_EQ(NewOrder->Invoke(CustomerId, DISPATCH_PROPERTYGET, {}, &Back, nullptr), S_OK);
        const ZComPtr<IZorbel> BackZ = ZComPtr<IInterface>(Back.ToInterface()).As<IZorbel>();
        ASSERT_TRUE(BackZ);
        qint16 BackNew = 0;
        EXPECT_EQ(BackZ->get_IsNew(&BackNew), S_OK);
        EXPECT_EQ(BackNew, -1);
        Variant BackName;
        EXPECT_EQ(BackZ->get_PropValue(QStringLiteral("CompanyName"), &BackName), S_OK);
        EXPECT_EQ(BackName.ToString(), QStringLiteral("Newcomer"));
    }
    // Every wrapper released: the server may go, and its unload cleanup
    // empties the cache.
    EXPECT_EQ(CanUnloadNow(L("_ax.so")), S_OK);
    EXPECT_EQ(ZorbelSystem()->Cache()->TotalCount(), 0);
    // Released: the server goes, the host's package stays.
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ModuleLoaded(L("_ax.so")));
    EXPECT_TRUE(ModuleLoaded(Shop));

    QProcess Unreg;
    Unreg.start(SdkDir() + QStringLiteral("/bin/zregsvr"), {QStringLiteral("-u"), L("_ax.so")});
    ASSERT_TRUE(Unreg.waitForFinished(60000));
    EXPECT_EQ(Unreg.exitCode(), 0);
    EXPECT_EQ(Client(Args).toStdString(), "failed 0x80040154 exit 1");
}

}  // namespace
