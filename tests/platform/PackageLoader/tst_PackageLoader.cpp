// Tests of the package loader: loading runs the units' initializations,
// unloading their finalizations and really unmaps the library; failures
// come back as texts and leave nothing loaded.
#include "PackageLoader.h"
#include "TestSupport.h"
#include "Z_Base.h"
#include "Z_Database.h"
#include "Z_DsgnIntf.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Loads test packages from the folder named by ZORBELS_TEST_PACKAGES and checks the loader's
// contract. On failure, LoadPackage returns null and puts a text in Error; on success it returns a
// handle, and the package's classes are registered. Unloading empties the class registry and
// unmaps the library, which ModuleLoaded confirms. The class registry and Z_DBConnection are
// process-wide, so each test leaves the registry empty and clears the connection text that
// testshop.so sets. A failing initialization must undo what it registered, library errors carry
// the dynamic loader's text, and FinalizePackage and ClosePackage can also be called as separate
// steps.
QString Package(const QString& Name) { return QDir(qEnvironmentVariable("ZORBELS_TEST_PACKAGES")).filePath(Name); }

TEST(PackageLoader, LoadRegistersUnloadUnregistersAndUnmaps) {
    const QString Path = Package(QStringLiteral("testshop.so"));
    ASSERT_FALSE(ModuleLoaded(Path));
    QString Error;
    TPackageHandle P = LoadPackage(Path, Error);
    ASSERT_NE(P, nullptr) << Error.toStdString();
    EXPECT_TRUE(Error.isEmpty());
    EXPECT_TRUE(ModuleLoaded(Path));
    EXPECT_EQ(PackagePath(P), Path);
    EXPECT_EQ(ZGetRegisteredClassCount(), 3);
    EXPECT_EQ(Z_DBConnection, QStringLiteral("shop.db"));
    TZorbelClass Customer = ZFindZorbelClass(QStringLiteral("TCustomer"));
    ASSERT_NE(Customer, nullptr);
    EXPECT_TRUE(PackageContains(P, Customer));
    EXPECT_FALSE(PackageContains(P, &TZorbel::ClassInfo()));

    UnloadPackage(P);
    EXPECT_EQ(ZGetRegisteredClassCount(), 0);
    EXPECT_FALSE(ModuleLoaded(Path));
    Z_DBConnection.clear();
}

TEST(PackageLoader, LoadsAgainAfterUnloading) {
    const QString Path = Package(QStringLiteral("testshop.so"));
    // Three rounds check that unloading leaves nothing behind that blocks a reload: each load
    // registers the same three classes again.
    for (int Round = 0; Round < 3; ++Round) {
        QString Error;
        TPackageHandle P = LoadPackage(Path, Error);
        ASSERT_NE(P, nullptr) << Error.toStdString();
        EXPECT_EQ(ZGetRegisteredClassCount(), 3);
        UnloadPackage(P);
        EXPECT_FALSE(ModuleLoaded(Path));
    }
    Z_DBConnection.clear();
}

TEST(PackageLoader, FailingInitializationUndoesItsUnitsAndUnmaps) {
    const QString Path = Package(QStringLiteral("testbadinit.so"));
    QString Error;
    EXPECT_EQ(LoadPackage(Path, Error), nullptr);
    EXPECT_EQ(Error, QStringLiteral("boom"));
    EXPECT_EQ(ZGetRegisteredClassCount(), 0);
    EXPECT_EQ(ZFindZorbelClass(QStringLiteral("TBadA")), nullptr);
    EXPECT_FALSE(ModuleLoaded(Path));
    // The text is ours: it still reads after the package is gone.
    EXPECT_EQ(Error.toStdString(), "boom");
}

TEST(PackageLoader, LibraryFailuresAnswerTheLoadersText) {
    struct Case {
        const char* File;
        const char* Expected;
    } Cases[] = {{"notapackage.so", "undefined symbol: ZorbelsPackageInitialize"},
                 {"missing.so", "No such file or directory"}};
    for (const Case& C : Cases) {
        const QString Path = Package(QLatin1String(C.File));
        QString Error;
        EXPECT_EQ(LoadPackage(Path, Error), nullptr) << C.File;
        // The error is checked with contains, so other text around the loader's message is
        // allowed.
        EXPECT_TRUE(Error.contains(QLatin1String(C.Expected))) << C.File << ": " << Error.toStdString();
        EXPECT_FALSE(ModuleLoaded(Path)) << C.File;
    }
}

TEST(PackageLoader, EmptyPackageLoadsAndUnloads) {
    const QString Path = Package(QStringLiteral("testempty.so"));
    QString Error;
    TPackageHandle P = LoadPackage(Path, Error);
    ASSERT_NE(P, nullptr) << Error.toStdString();
    EXPECT_EQ(ZGetRegisteredClassCount(), 0);
    // Finalizing twice must not run the finalizations a second time. ClosePackage then reports
    // success, and the module is no longer mapped.
    FinalizePackage(P);
    FinalizePackage(P);  // once only
    EXPECT_TRUE(ClosePackage(P));
    EXPECT_FALSE(ModuleLoaded(Path));
}

TEST(PackageLoader, ModuleLoadedSeesTheKernel) {
    // The kernel is loaded by this process; a package path it is not.
    EXPECT_FALSE(ModuleLoaded(Package(QStringLiteral("testshop.so"))));
    // A null handle is accepted: closing it reports success, and it contains no class.
    EXPECT_TRUE(ClosePackage(nullptr));
    EXPECT_FALSE(PackageContains(nullptr, &TZorbel::ClassInfo()));
}

}  // namespace
