// uComServer.cpp - the automation server's project files.
#include "uComServer.h"

#include "Exceptions.h"
#include "UnitFiles.h"
#include "Z_Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The resource file: a null resource entry's header (data size 0, header
// size 32, type and name the ordinal 0, the rest 0).
constexpr unsigned char EMPTY_RESOURCE[32] = {0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,
                                              0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};

QString S(const char* Text) { return QString::fromUtf8(Text); }

void CheckIdentifier(const QString& Name) {
    static const QRegularExpression Re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!Re.match(Name).hasMatch())
        throw EZorbelError(QStringLiteral("\"%1\" is no valid name for a server unit").arg(Name));
}

}  // namespace

QStringList ComBdeFixUnit(const QString& P) {
    QStringList L;
    L << QStringLiteral("// unit %1_bdefix;").arg(P) << QString() << QStringLiteral("// interface") << QString()
      << S("#include \"ComObj.h\"") << QString() << QStringLiteral("namespace %1_bdefix {").arg(P) << QString()
      << S("HRESULT DllCanUnloadNow();") << QString() << QStringLiteral("}  // namespace %1_bdefix").arg(P)
      << QString() << S(IMPLEMENTATION_LINE) << QString() << S("// uses") << S("#include \"AutoObj.h\"")
      << S("#include \"Z_Cache.h\"") << S("#include \"Z_System.h\"") << S("#include \"Zorbels_Impl.h\"") << QString()
      << QStringLiteral("namespace %1_bdefix {").arg(P) << QString()
      << S("/*: This function is an obligatory COM function that tells the COM-client")
      << S("   whether this DLL can be unloaded. Normally, the ComServ unit implements")
      << S("   all we need. But the BDE has a bug, which causes the DbiCloseDatabase")
      << S("   function to 'hang' when it is called in the context of a terminating")
      << S("   COM Server DLL that uses the BDE. When we, the Zorbels® developers, reproduced")
      << S("   the bug using a clean DLL with no Zorbels® code in it, we realized this ")
      << S("   is a BDE bug, and not a bug in Zorbels®. Therefor we developed this fix. */")
      << S("HRESULT DllCanUnloadNow() {")
      << S("  /* ask first: while clients hold objects, their zorbels and edits stay */")
      << S("  HRESULT result = ComServer().CanUnloadNow();") << S("  if (result != S_OK)") << S("    return result;")
      << S("  /* release all zorbel's and lists from the ActiveX objects */") << S("  ReleaseAllZorbelLinks();")
      << S("  /* free all zorbel's (and with that close BDE database) prior to unloading the DLL */")
      << S("  ZorbelSystem()->Cache()->ClearAll();") << QString() << S("  return result;") << S("}") << QString()
      << QStringLiteral("}  // namespace %1_bdefix").arg(P);
    return L;
}

QStringList ComProjectSource(const QString& P, const std::vector<TComServerClass>& Classes) {
    QStringList L;
    L << QStringLiteral("library %1;").arg(P) << QString() << S("uses") << S("  ComServ,")
      << QStringLiteral("  %1_bdefix in '%1_bdefix.cpp',").arg(P) << QStringLiteral("  %1_TLB in '%1_TLB.cpp',").arg(P)
      << QString() << S("  ZorbelSystem_Impl in 'ZorbelSystem_Impl.cpp', ");
    for (const TComServerClass& C : Classes) {
        L << QStringLiteral("  %1_Impl in '%1_Impl.cpp' {%1: CoClass},").arg(C.c);
        if (!C.Lc.isEmpty())
            L << QStringLiteral("  %1_Impl in '%1_Impl.cpp' {%1: CoClass},").arg(C.Lc);
    }
    // The last unit ends the uses clause.
    if (!Classes.empty())
        L.last().chop(1), L.last() += QLatin1Char(';');
    L << QString() << S("exports") << S("  DllGetClassObject,") << QStringLiteral("  %1_bdefix.DllCanUnloadNow,").arg(P)
      << S("  DllRegisterServer,") << S("  DllUnregisterServer;") << QString() << S("{$R *.TLB}") << QString()
      << S("{$R *.RES}") << QString() << S("begin") << S("  { create DLL-initializing code here }") << S("end.");
    return L;
}

QStringList ComProjectOptions(QString D) {
    while (D.size() > 1 && D.endsWith(QLatin1Char('/')))
        D.chop(1);
    return {S("[Directories]"), S("OutputDir=") + D, S("UnitOutputDir=") + D, S("PackageDLLOutputDir=") + D,
            S("PackageDCPOutputDir=") + D};
}

QByteArray ComProjectResource() {
    return QByteArray(reinterpret_cast<const char*>(EMPTY_RESOURCE), sizeof EMPTY_RESOURCE);
}

void WriteProjectFiles(const QString& ProjectPath, bool InProcess, const std::vector<TComServerClass>& Classes,
                       const std::function<void(const QString&)>& Log) {
    if (!InProcess)
        return;
    const QFileInfo FI(ProjectPath);
    const QString P = FI.completeBaseName();
    CheckIdentifier(P);
    for (const TComServerClass& C : Classes) {
        CheckIdentifier(C.c);
        if (!C.Lc.isEmpty())
            CheckIdentifier(C.Lc);
    }
    const QString Stem = FI.dir().filePath(P);

    SaveUnitPair(Stem + QStringLiteral("_bdefix"), ComBdeFixUnit(P));
    Log(QString());
    Log(S("Implementation for BDE bugfix created:"));
    Log(Stem + QStringLiteral("_bdefix.cpp"));

    SaveBytes(Stem + QStringLiteral(".dpr"), FileBytes(ComProjectSource(P, Classes)));
    Log(QString());
    Log(S("DLL project source created:"));
    Log(Stem + QStringLiteral(".dpr"));

    SaveBytes(Stem + QStringLiteral(".dof"), FileBytes(ComProjectOptions(FI.absolutePath())));
    Log(QString());
    Log(S("DLL project options file create:"));
    Log(Stem + QStringLiteral(".dof"));

    SaveBytes(Stem + QStringLiteral(".res"), ComProjectResource());
    Log(QString());
    Log(S("DLL project resource file:"));
    Log(Stem + QStringLiteral(".res"));
}
