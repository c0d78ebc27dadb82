// ComWizardFixture.h - the COM wizard's test fixture: a window over a copy
// of the shop model package in "<tmp>/my dir", the SDK's midl in a private
// tool folder, stand-in scripts (recording their arguments) for tlibimp,
// dcc32 and zregsvr, and the registry stand-in pointing at them.
#pragma once

#include "../ExplorerFixture.h"
#include "TestSupport.h"
#include "AutoObj.h"
#include "HLXLabel.h"
#include "TypeLib.h"
#include "Zorbels3_TLB.h"
#include "fTypeLib.h"

#include <QCryptographicHash>
#include <QLibraryInfo>
#include <QListWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStandardPaths>
#include <memory>
#include <vector>

using namespace ztest;

// Included by one source file per test program (plain functions).
namespace comwizard {

QString SdkDir() { return QDir(PackagesDir()).absoluteFilePath(QStringLiteral("../../sdk")); }

void WriteFile(const QString& Path, const QByteArray& Data) {
    QDir().mkpath(QFileInfo(Path).path());
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << qPrintable(Path);
    F.write(Data);
}

// A stand-in tool: records its arguments (one a line) in <path>.argv and
// runs Body.
void WriteStub(const QString& Path, const QByteArray& Body) {
    WriteFile(Path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.argv\"\n" + Body + "\n");
    QFile::setPermissions(Path, QFile::permissions(Path) | QFile::ExeOwner | QFile::ExeUser);
}

QStringList Argv(const QString& StubPath) {
    QFile F(StubPath + QStringLiteral(".argv"));
    if (!F.open(QIODevice::ReadOnly))
        return {QStringLiteral("<not run>")};
    QStringList L = QString::fromUtf8(F.readAll()).split(QLatin1Char('\n'));
    if (!L.isEmpty() && L.last().isEmpty())
        L.removeLast();
    return L;
}

QByteArray Hash(const QString& Path) {
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(F.readAll(), QCryptographicHash::Sha1) : QByteArray();
}

class COMWizard : public ExplorerFixture {
protected:
    void SetUp() override {
        ExplorerFixture::SetUp();
        ASSERT_TRUE(Work.isValid());
        Folder = Work.path() + QStringLiteral("/my dir");
        QDir().mkpath(Folder);
        Shop = Folder + QStringLiteral("/shop.so");
        CopyModel();
        // A copy of the SDK's tools: the tests replace some of them by stand-ins.
        Tools = Work.path() + QStringLiteral("/sdk/bin");
        QDir().mkpath(Tools);
        QDir().mkpath(Work.path() + QStringLiteral("/sdk/lib"));
        ASSERT_TRUE(QFile::copy(SdkDir() + QStringLiteral("/lib/zorbels3.tlb"), Work.path() + QStringLiteral("/sdk/lib/zorbels3.tlb")));
        ASSERT_TRUE(QFile::copy(SdkDir() + QStringLiteral("/bin/midl"), Tools + QStringLiteral("/midl")));
        SetComWizardToolFolder(Tools);
        // The registered kernel type library, the kernel library and the compiler.
        RegisterKernelTlb(SdkDir() + QStringLiteral("/lib/zorbels3.tlb"));
        Root = Work.path() + QStringLiteral("/zorbels/");
        WriteFile(Root + QStringLiteral("lib/libzorbels5.so"), "");
        Delphi = Work.path() + QStringLiteral("/delphi");
        WriteStub(Delphi + QStringLiteral("/bin/dcc32"), "touch \"${1%.dpr}.so\"");
        WriteStub(Tools + QStringLiteral("/tlibimp"), "touch \"${1%.tlb}_TLB.h\"");
        TRegistry LM(TRegistryRoot::LocalMachine);
        ASSERT_TRUE(LM.OpenKey(QStringLiteral("\\SOFTWARE\\Zorbels\\3.0"), true));
        LM.WriteString(QStringLiteral("Path"), Root);
        LM.CloseKey();
        ASSERT_TRUE(LM.OpenKey(QStringLiteral("SOFTWARE\\Borland\\Delphi\\5.0"), true));
        LM.WriteString(QStringLiteral("RootDir"), Delphi);
        Start({Shop});
        Idle();
        ASSERT_EQ(frmClassExplorer->LibraryName, Shop);
        W = std::make_unique<TfrmCOMWizard>();
        W->show();
    }
    // Puts the model package (and whatever it needs) into Folder as shop.so.
    virtual void CopyModel() { ASSERT_TRUE(QFile::copy(Package(QStringLiteral("shop.so")), Shop)); }
    void TearDown() override {
        W.reset();
        SetComWizardToolFolder(QString());
        ExplorerFixture::TearDown();
    }

    void RegisterKernelTlb(const QString& Path) {
        TRegistry CR(TRegistryRoot::ClassesRoot);
        const QString Key = QStringLiteral("\\TypeLib\\") + GuidToString(LIBID_zorbels3) + QStringLiteral("\\3.0\\0\\win32");
        if (Path.isEmpty()) {
            CR.DeleteKey(Key);
            return;
        }
        ASSERT_TRUE(CR.OpenKey(Key, true));
        CR.WriteString(QStringLiteral("@Default"), Path);
    }

    // Goes to page 1 and checks exactly Classes.
    void Select(const QStringList& Classes) {
        W->GotoPage(1);
        for (int I = 0; I < W->lvClasses->count(); ++I) {
            QListWidgetItem* It = W->lvClasses->item(I);
            It->setCheckState(Classes.contains(It->text()) ? Qt::Checked : Qt::Unchecked);
        }
    }
    // The IDL text of Classes, with the log in Log.
    QStringList Idl(const QStringList& Classes) {
        Select(Classes);
        LogLines = new TStringList;
        W->SetLogTarget(LogLines);
        QStringList R;
        std::vector<QStringList> Units(2 * Classes.size());
        W->BuildIdl(R, Units, Folder + QStringLiteral("/shop_ax.dpr"));
        Log = LogLines->ToStringList();
        W->SetLogTarget(nullptr);
        LogLines->Free();
        return R;
    }
    // Runs the generation (page 1 -> 2) and answers the log.
    QStringList Generate(const QStringList& Classes) {
        Select(Classes);
        QTest::mouseClick(W->btnForward, Qt::LeftButton);
        return W->txtGenerateOutput->toPlainText().split(QLatin1Char('\n'));
    }
    QString L(const char* Suffix) const { return Folder + QStringLiteral("/shop") + QLatin1String(Suffix); }

    QTemporaryDir Work;
    QString Folder, Shop, Tools, Root, Delphi;
    std::unique_ptr<TfrmCOMWizard> W;
    TStringList* LogLines = nullptr;
    QStringList Log;
};

// Clicks a radio button on its indicator (the middle of a wide button is no hit).
void ClickRadio(QRadioButton* B) { QTest::mouseClick(B, Qt::LeftButton, {}, QPoint(6, B->height() / 2)); }

int IndexOf(const QStringList& L, const QString& S, int From = 0) { return static_cast<int>(L.indexOf(S, From)); }

}  // namespace comwizard

using namespace comwizard;
