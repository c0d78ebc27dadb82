// Tests of the type-library files: the SDK's zorbels3.tlb describes what
// the kernel's compiled-in description does; bad files are refused.
#include "TestSupport.h"
#include "TypeLib.h"
#include "Zorbels3_TLB.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString SdkTlb() {
    // Resolved against the directory in ZORBELS_TEST_PACKAGES. The test needs that variable to be
    // set.
    return QDir(qEnvironmentVariable("ZORBELS_TEST_PACKAGES")).absoluteFilePath(QStringLiteral("../../sdk/lib/zorbels3.tlb"));
}

TEST(TypeLib, SdkFileMatchesTheCompiledInDescription) {
    QString Error;
    auto Lib = LoadTypeLib(SdkTlb(), &Error);
    // A failed load leaves Lib false and explains why in Error.
    ASSERT_TRUE(Lib) << qPrintable(Error);
    const TTypeLibDesc& K = Zorbels3TypeLib();
    EXPECT_EQ(Lib->Name, K.Name);
    EXPECT_EQ(Lib->LibId, K.LibId);
    EXPECT_EQ(Lib->MajorVersion, K.MajorVersion);
    // Interfaces and functions are matched by position, so order must agree too. The size checks
    // stop the test before indexing past the shorter list.
    ASSERT_EQ(Lib->Desc.Interfaces.size(), K.Interfaces.size());
    for (size_t I = 0; I < K.Interfaces.size(); ++I) {
        const TInterfaceDesc& A = *Lib->Desc.Interfaces[I];
        const TInterfaceDesc& B = *K.Interfaces[I];
        SCOPED_TRACE(qPrintable(B.Name));
        EXPECT_EQ(A.Name, B.Name);
        EXPECT_EQ(A.IID, B.IID);
        ASSERT_EQ(A.Funcs.size(), B.Funcs.size());
        for (size_t F = 0; F < B.Funcs.size(); ++F) {
            EXPECT_EQ(A.Funcs[F].Name, B.Funcs[F].Name);
            EXPECT_EQ(A.Funcs[F].MemberId, B.Funcs[F].MemberId);
            EXPECT_EQ(A.Funcs[F].InvKind, B.Funcs[F].InvKind);
            EXPECT_EQ(A.Funcs[F].Params.size(), B.Funcs[F].Params.size());
            EXPECT_EQ(A.Funcs[F].RequiredParams, B.Funcs[F].RequiredParams);
            EXPECT_EQ(A.Funcs[F].Result.Type, B.Funcs[F].Result.Type);
        }
    }
    // Looking up "izorbel" must give as many functions as the first compiled-in interface has.
    EXPECT_EQ(Lib->FindType(QStringLiteral("izorbel"))->Functions.size(),
              K.Interfaces[0]->Funcs.size());
    // The first free dispatch id is one past the highest member id of the first interface.
    EXPECT_EQ(Zorbels3TypeLib().Interfaces[0]->MaxOwnMemberId() + 1, IZorbel_FirstFreeDispId);
}

TEST(TypeLib, BadFilesAreRefused) {
    QTemporaryDir Dir;
    // Broken JSON, a wrong format tag, a library without name or uuid, and a type without a name.
    // Each must be refused with a message.
    const struct {
        const char* Name;
        QByteArray Data;
    } Cases[] = {{"not JSON", "{"}, {"other format", R"({"format":"x"})"},
                 {"no library", R"({"format":"zorbels-tlb/1","library":{}})"},
                 {"type without name", R"({"format":"zorbels-tlb/1","library":{"name":"a","uuid":"00000000-1111-2222-3333-444455556666"},"types":[{"kind":"interface"}]})"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The same file is rewritten for each case, since WriteOnly truncates it.
        QFile F(Dir.filePath(QStringLiteral("x.tlb")));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(C.Data);
        F.close();
        QString Error;
        EXPECT_FALSE(LoadTypeLib(F.fileName(), &Error));
        EXPECT_FALSE(Error.isEmpty());
    }
    QString Error;
    EXPECT_FALSE(LoadTypeLib(Dir.filePath(QStringLiteral("missing.tlb")), &Error));
    // A missing file's message names the file.
    EXPECT_TRUE(Error.contains(QStringLiteral("missing.tlb")));
}

}  // namespace
