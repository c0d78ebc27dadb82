// dcc32 - the package compiler driver the Wizard runs to build a model
// package: reads the package file (NAME.dpk) and its option file (NAME.dof),
// writes the package's entry points (NAME_package.cpp), and compiles and
// links the package's units with the C++ compiler into NAME.so.
//
//   dcc32 <pkg.dpk> [-B] [-Q] [-U<dir>[;<dir>...]]
//
// The package file: "package NAME;", "requires A, B;", "contains U in
// 'file', ...;", "end."; {...} directives and // comments are ignored. Units
// are files relative to the package file. The option file's [Directories]
// "PackageDLLOutputDir" receives NAME.so and "UnitOutputDir" the objects
// (both default to the package's folder).
//
// Each -U folder is a library folder (-L, and an rpath so the package finds
// its libraries where it was built against them); the first one holding
// libzorbels5.so also gives the headers (<dir>/../include). Requires map to
// libraries: Zorbels5 -> zorbels5, Zorbels5_bde/_ado -> the base package
// libraries, Vcl50/Vcldb50 -> Qt's Core, Gui and Widgets.
//
// The package exports only its two entry points (a version script): other
// exported symbols (unique template instances) would keep it mapped after
// it is unloaded.
//
// Output: the C++ compiler's own output is echoed. Exit 0 with NAME.so
// written; otherwise the last line is "dcc32: fatal: <reason>" and the exit
// code 1. The compiler runs with an argument list (no shell); every path is
// one argument.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstdio>
#include <stdexcept>

namespace {

// The longest a single compiler run may take.
constexpr int CompileTimeoutMs = 20 * 60 * 1000;

struct TFatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fatal(const QString& Reason) { throw TFatal(Reason.toStdString()); }

void Echo(const QByteArray& Bytes) {
    std::fwrite(Bytes.constData(), 1, static_cast<size_t>(Bytes.size()), stdout);
    std::fflush(stdout);
}

struct TPackage {
    QString Name;
    QStringList Requires;
    QStringList Units;  // unit names, in contains order
    QStringList Files;  // absolute source files, in contains order
};

// The package file's text without {...} directives and // comments.
QString StripComments(const QString& Text) {
    QString R;
    R.reserve(Text.size());
    int Depth = 0;
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const QChar C = Text.at(I);
        if (Depth > 0) {
            if (C == QLatin1Char('}')) --Depth;
            continue;
        }
        if (C == QLatin1Char('{')) {
            ++Depth;
        } else if (C == QLatin1Char('/') && I + 1 < Text.size() && Text.at(I + 1) == QLatin1Char('/')) {
            while (I < Text.size() && Text.at(I) != QLatin1Char('\n')) ++I;
            R += QLatin1Char('\n');
        } else {
            R += C;
        }
    }
    return R;
}

TPackage ReadPackage(const QString& DpkPath) {
    QFile F(DpkPath);
    if (!F.open(QIODevice::ReadOnly)) Fatal(QStringLiteral("cannot read %1").arg(DpkPath));
    const QString Text = StripComments(QString::fromUtf8(F.readAll()));
    TPackage P;
    static const QRegularExpression Head(QStringLiteral("^\\s*package\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*;"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto M = Head.match(Text);
    if (!M.hasMatch()) Fatal(QStringLiteral("%1: no \"package NAME;\" line").arg(DpkPath));
    P.Name = M.captured(1);
    const QDir Dir = QFileInfo(DpkPath).absoluteDir();
    static const QRegularExpression Clause(QStringLiteral("\\b(requires|contains)\\b([^;]*);"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression Unit(
        QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)(?:\\s+in\\s+'([^']*)')?$"), QRegularExpression::CaseInsensitiveOption);
    for (auto It = Clause.globalMatch(Text, M.capturedEnd()); It.hasNext();) {
        const auto C = It.next();
        const bool IsRequires = C.captured(1).compare(QLatin1String("requires"), Qt::CaseInsensitive) == 0;
        for (QString Item : C.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            Item = Item.simplified();
            if (Item.isEmpty()) continue;
            if (IsRequires) {
                P.Requires << Item;
                continue;
            }
            const auto U = Unit.match(Item);
            if (!U.hasMatch()) Fatal(QStringLiteral("%1: bad contains entry \"%2\"").arg(DpkPath, Item));
            QString File = U.captured(2).isEmpty() ? U.captured(1) + QStringLiteral(".cpp") : U.captured(2);
            File.replace(QLatin1Char('\\'), QLatin1Char('/'));
            P.Units << U.captured(1);
            P.Files << QDir::cleanPath(Dir.absoluteFilePath(File));
        }
    }
    if (P.Units.isEmpty()) Fatal(QStringLiteral("%1: the package contains no unit").arg(DpkPath));
    return P;
}

// A value of the option file's [Directories] section; empty when absent.
QString ReadOption(const QString& DofPath, const QString& Key) {
    QFile F(DofPath);
    if (!F.open(QIODevice::ReadOnly)) return QString();
    bool InSection = false;
    for (const QByteArray& Raw : F.readAll().split('\n')) {
        const QString Line = QString::fromUtf8(Raw).trimmed();
        if (Line.startsWith(QLatin1Char('['))) {
            InSection = Line.compare(QLatin1String("[Directories]"), Qt::CaseInsensitive) == 0;
        } else if (InSection) {
            const qsizetype Eq = Line.indexOf(QLatin1Char('='));
            if (Eq > 0 && Line.left(Eq).trimmed().compare(Key, Qt::CaseInsensitive) == 0)
                return Line.mid(Eq + 1).trimmed();
        }
    }
    return QString();
}

// The linker arguments of one required package.
QStringList RequireLibraries(const QString& Require) {
    const QString R = Require.toLower();
    if (R == QLatin1String("zorbels5")) return {QStringLiteral("-lzorbels5")};
    // The base packages share zorbels5_dbpkg over the data-access library zdb.
    if (R == QLatin1String("zorbels5_bde"))
        return {QStringLiteral("-lZorbels5_bde"), QStringLiteral("-lzorbels5_dbpkg"), QStringLiteral("-lzdb")};
    if (R == QLatin1String("zorbels5_ado"))
        return {QStringLiteral("-lZorbels5_ado"), QStringLiteral("-lzorbels5_dbpkg"), QStringLiteral("-lzdb")};
    if (R == QLatin1String("vcl50") || R == QLatin1String("vcldb50"))
        return {QStringLiteral("-lQt6Widgets"), QStringLiteral("-lQt6Gui"), QStringLiteral("-lQt6Core")};
    Fatal(QStringLiteral("unknown required package \"%1\"").arg(Require));
}

// The package's entry points: the units' initializations in contains order,
// finalizations in reverse (PackageEntry.h keeps exceptions inside).
QByteArray EntrySource(const TPackage& P) {
    QByteArray S = "// " + P.Name.toUtf8() + "_package.cpp - written by dcc32: the package's entry points.\n"
                   "#include \"PackageEntry.h\"\n\n";
    for (const QString& U : P.Units)
        S += "void " + U.toUtf8() + "_Initialize();\nvoid " + U.toUtf8() + "_Finalize();\n";
    S += "\nZ_PACKAGE_UNITS(";
    for (qsizetype I = 0; I < P.Units.size(); ++I) {
        const QByteArray U = P.Units[I].toUtf8();
        S += (I ? ",\n                " : "") + QByteArray("{\"") + U + "\", &" + U + "_Initialize, &" + U + "_Finalize}";
    }
    S += ")\n";
    return S;
}

void WriteFile(const QString& Path, const QByteArray& Bytes) {
    QSaveFile F(Path);
    if (!F.open(QIODevice::WriteOnly) || F.write(Bytes) != Bytes.size() || !F.commit())
        Fatal(QStringLiteral("cannot write %1").arg(Path));
}

// Runs the C++ compiler, echoing its output; fatal on a failed run.
void RunCompiler(const QString& Compiler, const QStringList& Args, const QString& What) {
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(Compiler, Args);
    if (!P.waitForStarted()) Fatal(QStringLiteral("cannot start the C++ compiler %1").arg(Compiler));
    if (!P.waitForFinished(CompileTimeoutMs)) {
        P.kill();
        P.waitForFinished();
        Echo(P.readAll());
        Fatal(QStringLiteral("the C++ compiler took too long on %1").arg(What));
    }
    Echo(P.readAll());
    if (P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0)
        Fatal(QStringLiteral("could not compile %1").arg(What));
}

int Run(const QStringList& Args) {
    QString Dpk;
    QStringList LibDirs;
    for (const QString& A : Args) {
        if (A.startsWith(QLatin1String("-U")) || A.startsWith(QLatin1String("-u"))) {
            for (const QString& D : A.mid(2).split(QLatin1Char(';'), Qt::SkipEmptyParts))
                LibDirs << QDir::cleanPath(QFileInfo(D).absoluteFilePath());
        } else if (A.startsWith(QLatin1Char('-'))) {
            continue;  // -B (build all) and -Q (quiet) are what this driver always does
        } else if (Dpk.isEmpty()) {
            Dpk = QFileInfo(A).absoluteFilePath();
        } else {
            Fatal(QStringLiteral("more than one package file"));
        }
    }
    if (Dpk.isEmpty()) Fatal(QStringLiteral("usage: dcc32 <package.dpk> [-B] [-Q] [-U<dir>[;<dir>]]"));
    if (!QFileInfo(Dpk).isFile()) Fatal(QStringLiteral("package file not found: %1").arg(Dpk));
    const TPackage P = ReadPackage(Dpk);
    for (const QString& F : P.Files)
        if (!QFileInfo(F).isFile()) Fatal(QStringLiteral("unit file not found: %1").arg(F));

    QString KernelDir;
    for (const QString& D : LibDirs)
        if (KernelDir.isEmpty() && QFileInfo(D + QStringLiteral("/libzorbels5.so")).exists()) KernelDir = D;
    if (KernelDir.isEmpty()) Fatal(QStringLiteral("libzorbels5.so not found in the library folders (-U)"));
    const QString IncludeDir = QDir::cleanPath(KernelDir + QStringLiteral("/../include"));

    const QFileInfo DpkInfo(Dpk);
    const QString Dof = DpkInfo.absolutePath() + QLatin1Char('/') + DpkInfo.completeBaseName() + QStringLiteral(".dof");
    const auto OutDir = [&](const QString& Key) {
        QString D = ReadOption(Dof, Key);
        D.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return D.isEmpty() ? DpkInfo.absolutePath() : QDir(DpkInfo.absolutePath()).absoluteFilePath(D);
    };
    const QString SoDir = OutDir(QStringLiteral("PackageDLLOutputDir"));
    const QString ObjDir = OutDir(QStringLiteral("UnitOutputDir"));
    if (!QDir().mkpath(SoDir) || !QDir().mkpath(ObjDir)) Fatal(QStringLiteral("cannot make the output folders"));

    QString Compiler = qEnvironmentVariable("CXX");
    if (Compiler.isEmpty()) Compiler = QStandardPaths::findExecutable(QStringLiteral("g++"));
    if (Compiler.isEmpty()) Fatal(QStringLiteral("no C++ compiler (g++) found"));

    const QString EntryFile = ObjDir + QLatin1Char('/') + P.Name + QStringLiteral("_package.cpp");
    WriteFile(EntryFile, EntrySource(P));
    const QString MapFile = ObjDir + QLatin1Char('/') + P.Name + QStringLiteral("_package.map");
    WriteFile(MapFile, "{\n  global:\n    ZorbelsPackageInitialize;\n    ZorbelsPackageFinalize;\n  local:\n    *;\n};\n");

    const QString QtHeaders = QLibraryInfo::path(QLibraryInfo::HeadersPath);
    const QStringList CommonArgs = {QStringLiteral("-std=c++20"), QStringLiteral("-fPIC"), QStringLiteral("-O1"),
                                    QStringLiteral("-I") + IncludeDir, QStringLiteral("-I") + QtHeaders,
                                    QStringLiteral("-I") + QtHeaders + QStringLiteral("/QtCore"),
                                    QStringLiteral("-I") + QtHeaders + QStringLiteral("/QtGui"),
                                    QStringLiteral("-I") + QtHeaders + QStringLiteral("/QtWidgets")};
    QStringList Objects;
    QStringList Sources = P.Files;
    Sources << EntryFile;
    for (const QString& Src : Sources) {
        const QString Obj = ObjDir + QLatin1Char('/') + QFileInfo(Src).completeBaseName() + QStringLiteral(".o");
        RunCompiler(Compiler, CommonArgs + QStringList{QStringLiteral("-c"), Src, QStringLiteral("-o"), Obj},
                    QFileInfo(Src).fileName());
        Objects << Obj;
    }

    const QString Out = SoDir + QLatin1Char('/') + P.Name + QStringLiteral(".so");
    QFile::remove(Out);
    QStringList Link = {QStringLiteral("-shared"), QStringLiteral("-o"), Out};
    Link << Objects;
    for (const QString& D : LibDirs) Link << QStringLiteral("-L") + D << QStringLiteral("-Wl,-rpath,") + D;
    Link << QStringLiteral("-L") + QLibraryInfo::path(QLibraryInfo::LibrariesPath)
         << QStringLiteral("-Wl,--version-script=") + MapFile << QStringLiteral("-Wl,--no-undefined");
    QStringList Libs;
    for (const QString& R : P.Requires)
        for (const QString& L : RequireLibraries(R))
            if (!Libs.contains(L)) Libs << L;
    if (!Libs.contains(QStringLiteral("-lQt6Core"))) Libs << QStringLiteral("-lQt6Core");
    Link << Libs;
    RunCompiler(Compiler, Link, P.Name + QStringLiteral(".so"));
    if (!QFileInfo(Out).isFile()) Fatal(QStringLiteral("%1 was not written").arg(Out));
    Echo(QStringLiteral("%1 written\n").arg(Out).toUtf8());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    try {
        return Run(App.arguments().mid(1));
    } catch (const std::exception& E) {
        std::fflush(stdout);
        std::printf("dcc32: fatal: %s\n", E.what());
        std::fflush(stdout);
        return 1;
    }
}
