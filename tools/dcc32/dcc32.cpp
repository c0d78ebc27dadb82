// dcc32 - the compiler driver the Wizard runs to build a model package and
// the COM wizard runs to build an automation server library: reads the
// project file (NAME.dpk or NAME.dpr) and its option file (NAME.dof), writes
// the entry points (NAME_package.cpp), and compiles and links the units with
// the C++ compiler into NAME.so.
//
//   dcc32 <NAME.dpk|NAME.dpr> [-B] [-Q] [-U<dir>[;<dir>...]]
//
// A package file: "package NAME;", "requires A, B;", "contains U in
// 'file', ...;", "end."; {...} directives and // comments are ignored. Units
// are files relative to the package file. The option file's [Directories]
// "PackageDLLOutputDir" receives NAME.so and "UnitOutputDir" the objects
// (both default to the package's folder).
//
// A library file (an automation server over a model package):
//   library NAME;
//   uses ComServ, U in 'U.cpp', ...;     entries without "in" are the COM
//                                        layer's; the others are compiled in
//                                        this order
//   exports DllGetClassObject, U.DllCanUnloadNow, DllRegisterServer,
//           DllUnregisterServer;         the COM layer's entry points, or a
//                                        unit's function of that name
//   {$R *.TLB} {$R *.RES}                NAME.tlb and NAME.res must exist
//   begin ... end.
// The server serves the model package whose name is NAME without "_ax"
// (the library's folder holds <model>.so and its headers): it is linked
// against it (an rpath to its folder) and initializes it through the package
// loader (Zorbels_Impl.h, LoadServerModelPackage) before its own units. The
// option file's "OutputDir" receives NAME.so, beside which NAME.tlb is
// copied; the server registers that file as its type library.
// A unit's initialization and finalization are its functions
// U_Initialize() and U_Finalize() (each optional), at namespace scope in
// U's file.
//
// Each -U folder is a library folder (-L, and an rpath so the package finds
// its libraries where it was built against them); the first one holding
// libzorbels5.so also gives the headers (<dir>/../include). Requires map to
// libraries: Zorbels5 -> zorbels5, Zorbels5_bde/_ado -> the base package
// libraries, Vcl50/Vcldb50 -> Qt's Core, Gui and Widgets.
//
// A package exports its two entry points and the members of the classes its
// units declare (a server library links against them); a server library its
// two entry points and its four server entry points (version scripts).
// Nothing else: an exported template instance of Qt or the kernel could bind
// later libraries to the package and keep it mapped after it is unloaded.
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

// The COM layer's four server entry points, in the order they are written.
const QStringList ServerEntries = {QStringLiteral("DllGetClassObject"), QStringLiteral("DllCanUnloadNow"),
                                   QStringLiteral("DllRegisterServer"), QStringLiteral("DllUnregisterServer")};

// One exported server entry point: the COM layer's (Unit empty) or the
// function of that name in a unit's namespace.
struct TExport {
    QString Name;
    QString Unit;
};

struct TPackage {
    bool IsLibrary = false;
    QString Name;
    QStringList Requires;
    QStringList Units;  // unit names, in contains (uses) order
    QStringList Files;  // absolute source files, in contains (uses) order
    // Libraries only.
    std::vector<TExport> Exports;
    QStringList Resources;  // absolute paths of the {$R} files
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

// A library file: its name, uses, exports and resources (see the top).
TPackage ReadLibrary(const QString& DprPath, const QString& Raw) {
    TPackage P;
    P.IsLibrary = true;
    const QFileInfo Info(DprPath);
    const QDir Dir = Info.absoluteDir();
    // {$R file}: "*" stands for the library's name.
    static const QRegularExpression Resource(QStringLiteral("\\{\\$R\\s+([^}]*)\\}"),
                                             QRegularExpression::CaseInsensitiveOption);
    QStringList ResourceNames;
    for (auto It = Resource.globalMatch(Raw); It.hasNext();) ResourceNames << It.next().captured(1).trimmed();
    const QString Text = StripComments(Raw);
    static const QRegularExpression Head(QStringLiteral("^\\s*library\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*;"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto M = Head.match(Text);
    if (!M.hasMatch()) Fatal(QStringLiteral("%1: no \"library NAME;\" line").arg(DprPath));
    P.Name = M.captured(1);
    if (P.Name.compare(Info.completeBaseName(), Qt::CaseInsensitive) != 0)
        Fatal(QStringLiteral("%1: the library's name %2 differs from the file's name").arg(DprPath, P.Name));
    P.Name = Info.completeBaseName();
    for (QString R : ResourceNames) {
        R.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (R.startsWith(QLatin1Char('*'))) R = P.Name + R.mid(1);
        const QString Path = QDir::cleanPath(Dir.absoluteFilePath(R));
        // The file system is case-sensitive: "*.TLB" also finds NAME.tlb.
        QString Found = QFileInfo(Path).isFile() ? Path : QString();
        if (Found.isEmpty()) {
            const QFileInfo RI(Path);
            const QStringList Near = RI.absoluteDir().entryList({RI.fileName()}, QDir::Files);
            if (!Near.isEmpty()) Found = RI.absoluteDir().filePath(Near.first());
        }
        if (Found.isEmpty()) Fatal(QStringLiteral("resource file not found: %1").arg(Path));
        P.Resources << Found;
    }

    static const QRegularExpression Clause(QStringLiteral("\\b(uses|exports)\\b([^;]*);"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression Unit(
        QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)(?:\\s+in\\s+'([^']*)')?$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression Export(QStringLiteral("^(?:([A-Za-z_][A-Za-z0-9_]*)\\s*\\.\\s*)?([A-Za-z_][A-Za-z0-9_]*)$"));
    QStringList ComUnits;
    const qsizetype Begin = Text.indexOf(QRegularExpression(QStringLiteral("\\bbegin\\b"),
                                                            QRegularExpression::CaseInsensitiveOption), M.capturedEnd());
    const QString Declarations = Text.mid(M.capturedEnd(), Begin < 0 ? -1 : Begin - M.capturedEnd());
    for (auto It = Clause.globalMatch(Declarations); It.hasNext();) {
        const auto C = It.next();
        const bool IsUses = C.captured(1).compare(QLatin1String("uses"), Qt::CaseInsensitive) == 0;
        for (QString Item : C.captured(2).split(QLatin1Char(','))) {
            Item = Item.simplified();
            if (Item.isEmpty()) Fatal(QStringLiteral("%1: empty %2 entry").arg(DprPath, C.captured(1)));
            if (IsUses) {
                const auto U = Unit.match(Item);
                if (!U.hasMatch()) Fatal(QStringLiteral("%1: bad uses entry \"%2\"").arg(DprPath, Item));
                if (P.Units.contains(U.captured(1), Qt::CaseInsensitive) ||
                    ComUnits.contains(U.captured(1), Qt::CaseInsensitive))
                    Fatal(QStringLiteral("%1: unit %2 is used twice").arg(DprPath, U.captured(1)));
                if (U.captured(2).isEmpty()) {
                    ComUnits << U.captured(1);  // the COM layer's (ComServ, ...)
                    continue;
                }
                QString File = U.captured(2);
                File.replace(QLatin1Char('\\'), QLatin1Char('/'));
                P.Units << U.captured(1);
                P.Files << QDir::cleanPath(Dir.absoluteFilePath(File));
                continue;
            }
            const auto E = Export.match(Item);
            if (!E.hasMatch()) Fatal(QStringLiteral("%1: bad exports entry \"%2\"").arg(DprPath, Item));
            const QString Name = E.captured(2);
            QString Owner = E.captured(1);
            if (!ServerEntries.contains(Name))
                Fatal(QStringLiteral("%1: %2 is no server entry point (%3)").arg(DprPath, Name, ServerEntries.join(QStringLiteral(", "))));
            if (!Owner.isEmpty() && ComUnits.contains(Owner, Qt::CaseInsensitive)) {
                Owner.clear();  // ComServ.DllRegisterServer: the COM layer's
            } else if (!Owner.isEmpty()) {
                const qsizetype I = P.Units.indexOf(QRegularExpression(
                    QStringLiteral("^%1$").arg(QRegularExpression::escape(Owner)), QRegularExpression::CaseInsensitiveOption));
                if (I < 0) Fatal(QStringLiteral("%1: exports %2 of unit %3, which the library does not use").arg(DprPath, Name, Owner));
                Owner = P.Units[I];
            }
            for (const TExport& X : P.Exports)
                if (X.Name == Name) Fatal(QStringLiteral("%1: %2 is exported twice").arg(DprPath, Name));
            P.Exports.push_back({Name, Owner});
        }
    }
    if (P.Units.isEmpty()) Fatal(QStringLiteral("%1: the library uses no unit file").arg(DprPath));
    for (const QString& N : ServerEntries) {
        bool Have = false;
        for (const TExport& X : P.Exports) Have = Have || X.Name == N;
        if (!Have) Fatal(QStringLiteral("%1: the library does not export %2").arg(DprPath, N));
    }
    return P;
}

TPackage ReadPackage(const QString& DpkPath) {
    QFile F(DpkPath);
    if (!F.open(QIODevice::ReadOnly)) Fatal(QStringLiteral("cannot read %1").arg(DpkPath));
    const QString Raw = QString::fromUtf8(F.readAll());
    const QString Text = StripComments(Raw);
    static const QRegularExpression Library(QStringLiteral("^\\s*library\\b"), QRegularExpression::CaseInsensitiveOption);
    if (Library.match(Text).hasMatch()) return ReadLibrary(DpkPath, Raw);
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

// The qualified name ("ns::U_Initialize") of a function void Function()
// defined in the C++ source Source at namespace scope; "" when the file
// defines none. Comments, strings and character literals are skipped; a
// definition inside an unnamed namespace or a class is fatal (not callable
// from the entry points).
QString FindUnitFunction(const QString& SourcePath, const QString& Function) {
    QFile F(SourcePath);
    if (!F.open(QIODevice::ReadOnly)) Fatal(QStringLiteral("cannot read %1").arg(SourcePath));
    const QString Text = QString::fromUtf8(F.readAll());
    // Code only: comments and literals become blanks (positions kept).
    QString Code = Text;
    for (qsizetype I = 0; I < Code.size(); ++I) {
        const QChar C = Code.at(I);
        const QChar N = I + 1 < Code.size() ? Code.at(I + 1) : QChar();
        if (C == QLatin1Char('/') && N == QLatin1Char('/')) {
            while (I < Code.size() && Code.at(I) != QLatin1Char('\n')) Code[I++] = QLatin1Char(' ');
        } else if (C == QLatin1Char('/') && N == QLatin1Char('*')) {
            const qsizetype End = Code.indexOf(QStringLiteral("*/"), I + 2);
            const qsizetype Stop = End < 0 ? Code.size() : End + 2;
            for (; I < Stop; ++I) Code[I] = QLatin1Char(' ');
            --I;
        } else if (C == QLatin1Char('"') || C == QLatin1Char('\'')) {
            Code[I++] = QLatin1Char(' ');
            while (I < Code.size() && Code.at(I) != C) {
                if (Code.at(I) == QLatin1Char('\\') && I + 1 < Code.size()) Code[I++] = QLatin1Char(' ');
                Code[I++] = QLatin1Char(' ');
            }
            if (I < Code.size()) Code[I] = QLatin1Char(' ');
        }
    }
    static const QRegularExpression Namespace(QStringLiteral("\\bnamespace\\s*([A-Za-z_][A-Za-z0-9_]*)?\\s*\\{"));
    const QRegularExpression Definition(
        QStringLiteral("\\bvoid\\s+((?:[A-Za-z_][A-Za-z0-9_]*\\s*::\\s*)*)%1\\s*\\(\\s*(?:void\\s*)?\\)\\s*(?:noexcept\\s*)?\\{")
            .arg(QRegularExpression::escape(Function)));
    const auto D = Definition.match(Code);
    if (!D.hasMatch()) return QString();
    // The braces open before the definition: namespaces (named or not) or
    // anything else.
    QStringList Scopes;  // a name, "" for an unnamed namespace, "{" for other braces
    for (qsizetype I = 0; I < D.capturedStart(); ++I) {
        const QChar C = Code.at(I);
        if (C == QLatin1Char('}')) {
            if (!Scopes.isEmpty()) Scopes.removeLast();
        } else if (C == QLatin1Char('{')) {
            Scopes << QStringLiteral("{");
        } else if (C == QLatin1Char('n')) {
            const auto N = Namespace.match(Code, I, QRegularExpression::NormalMatch,
                                           QRegularExpression::AnchorAtOffsetMatchOption);
            if (N.hasMatch() && (I == 0 || !(Code.at(I - 1).isLetterOrNumber() || Code.at(I - 1) == QLatin1Char('_')))) {
                Scopes << N.captured(1);
                I = N.capturedEnd() - 1;
            }
        }
    }
    QString Qualified;
    for (const QString& Sc : Scopes) {
        if (Sc.isEmpty() || Sc == QLatin1String("{"))
            Fatal(QStringLiteral("%1: %2 is not visible outside its unit").arg(SourcePath, Function));
        Qualified += Sc + QStringLiteral("::");
    }
    QString Prefix = D.captured(1);
    Prefix.remove(QRegularExpression(QStringLiteral("\\s")));
    return Qualified + Prefix + Function;
}

// A library's entry points: the model package, then the units'
// initializations in uses order (finalizations reversed), the type
// library's file, and the exported server entry points forwarding to the COM
// layer or a unit (no exception leaves one).
QByteArray LibrarySource(const TPackage& P, const QString& ModelName, const QString& TlbFileName) {
    const QByteArray Name = P.Name.toUtf8();
    QByteArray Decl, Units;
    QByteArray S = "// " + Name + "_package.cpp - written by dcc32: the server library's entry points.\n"
                   "#include \"AutoObj.h\"\n#include \"PackageEntry.h\"\n#include \"Zorbels_Impl.h\"\n\n#include <QFileInfo>\n\n";
    for (qsizetype I = 0; I < P.Units.size(); ++I) {
        const QString& U = P.Units[I];
        QByteArray Entry = "{\"" + U.toUtf8() + "\", ";
        for (const char* Part : {"_Initialize", "_Finalize"}) {
            const QString Fn = FindUnitFunction(P.Files[I], U + QLatin1String(Part));
            if (Fn.isEmpty()) {
                Entry += "nullptr";
            } else {
                QStringList Ns = Fn.split(QStringLiteral("::"));
                const QString Last = Ns.takeLast();
                for (const QString& N : Ns) Decl += "namespace " + N.toUtf8() + " { ";
                Decl += "void " + Last.toUtf8() + "();";
                for (qsizetype K = 0; K < Ns.size(); ++K) Decl += " }";
                Decl += "\n";
                Entry += "&" + Fn.toUtf8();
            }
            Entry += Part[1] == 'I' ? ", " : "}";
        }
        Units += ",\n                " + Entry;
    }
    for (const TExport& X : P.Exports)
        if (!X.Unit.isEmpty())
            Decl += "namespace " + X.Unit.toUtf8() + " { HRESULT " + X.Name.toUtf8() +
                    (X.Name == QLatin1String("DllGetClassObject") ? "(const QUuid&, const QUuid&, void**)" : "()") + "; }\n";
    S += Decl;
    S += "\nnamespace {\n"
         "TPackageHandle ModelPackage = nullptr;\n\n"
         "// The model package first (unless a host has it initialized already),\n"
         "// and the type library beside the server's file.\n"
         "void Library_Initialize() {\n"
         "    ModelPackage = LoadServerModelPackage(QStringLiteral(\"" + ModelName.toUtf8() + "\"));\n";
    if (!TlbFileName.isEmpty())
        S += "    ComServer().SetTypeLibFile(QFileInfo(ComServer().ServerFileName()).absolutePath() +\n"
             "                               QStringLiteral(\"/" + TlbFileName.toUtf8() + "\"));\n";
    S += "}\n\n"
         "void Library_Finalize() {\n"
         "    TPackageHandle Package = ModelPackage;\n"
         "    ModelPackage = nullptr;\n"
         "    UnloadServerModelPackage(Package);\n"
         "}\n\n"
         "HRESULT Guarded(HRESULT (*Entry)()) noexcept {\n"
         "    try {\n"
         "        return Entry();\n"
         "    } catch (...) {\n"
         "        return ComHandleSafeCallException();\n"
         "    }\n"
         "}\n"
         "}  // namespace\n\n"
         "Z_PACKAGE_UNITS({\"" + Name + "\", &Library_Initialize, &Library_Finalize}" + Units + ")\n\n";
    for (const TExport& X : P.Exports) {
        const QByteArray N = X.Name.toUtf8();
        if (X.Name == QLatin1String("DllGetClassObject")) {
            S += "extern \"C\" [[gnu::visibility(\"default\")]] HRESULT DllGetClassObject(const QUuid& ClassID, const QUuid& IID,\n"
                 "                                                                    void** Obj) {\n";
            if (X.Unit.isEmpty())
                S += "    try {\n        return ComServer().GetClassObject(ClassID, IID, Obj);\n"
                     "    } catch (...) {\n        return ComHandleSafeCallException();\n    }\n}\n";
            else
                S += "    try {\n        return " + X.Unit.toUtf8() + "::DllGetClassObject(ClassID, IID, Obj);\n"
                     "    } catch (...) {\n        return ComHandleSafeCallException();\n    }\n}\n";
            continue;
        }
        QByteArray Target;
        if (!X.Unit.isEmpty())
            Target = "&" + X.Unit.toUtf8() + "::" + N;
        else if (X.Name == QLatin1String("DllCanUnloadNow"))
            Target = "[] { return ComServer().CanUnloadNow(); }";
        else if (X.Name == QLatin1String("DllRegisterServer"))
            Target = "[] { return ComServer().RegisterServer(); }";
        else
            Target = "[] { return ComServer().UnregisterServer(); }";
        S += "extern \"C\" [[gnu::visibility(\"default\")]] HRESULT " + N + "() { return Guarded(" + Target + "); }\n";
    }
    return S;
}

// The classes a package's units declare (in U.h or U's file), sorted.
QStringList PackageClasses(const TPackage& P) {
    static const QRegularExpression Class(
        QStringLiteral("^\\s*class\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*(?:final\\s*)?:"), QRegularExpression::MultilineOption);
    QStringList Names;
    for (const QString& Src : P.Files) {
        const QFileInfo FI(Src);
        for (const QString& Path : {Src, FI.absolutePath() + QLatin1Char('/') + FI.completeBaseName() + QStringLiteral(".h")}) {
            QFile F(Path);
            if (!F.open(QIODevice::ReadOnly)) continue;
            const QString Text = QString::fromUtf8(F.readAll());
            for (auto It = Class.globalMatch(Text); It.hasNext();) {
                const QString N = It.next().captured(1);
                if (!Names.contains(N)) Names << N;
            }
        }
    }
    Names.sort();
    return Names;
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
    if (Dpk.isEmpty()) Fatal(QStringLiteral("usage: dcc32 <package.dpk|library.dpr> [-B] [-Q] [-U<dir>[;<dir>]]"));
    if (!QFileInfo(Dpk).isFile()) Fatal(QStringLiteral("project file not found: %1").arg(Dpk));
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
    const QString SoDir = OutDir(P.IsLibrary ? QStringLiteral("OutputDir") : QStringLiteral("PackageDLLOutputDir"));
    const QString ObjDir = OutDir(QStringLiteral("UnitOutputDir"));
    if (!QDir().mkpath(SoDir) || !QDir().mkpath(ObjDir)) Fatal(QStringLiteral("cannot make the output folders"));

    QString Compiler = qEnvironmentVariable("CXX");
    if (Compiler.isEmpty()) Compiler = QStandardPaths::findExecutable(QStringLiteral("g++"));
    if (Compiler.isEmpty()) Fatal(QStringLiteral("no C++ compiler (g++) found"));

    // A library: the model package it serves and its type library.
    QString ModelFile, TlbFile;
    if (P.IsLibrary) {
        if (!P.Name.endsWith(QLatin1String("_ax")) || P.Name.size() == 3)
            Fatal(QStringLiteral("the library's name %1 does not name a model package (<model>_ax)").arg(P.Name));
        ModelFile = DpkInfo.absolutePath() + QLatin1Char('/') + P.Name.chopped(3) + QStringLiteral(".so");
        if (!QFileInfo(ModelFile).isFile()) Fatal(QStringLiteral("model package not found: %1").arg(ModelFile));
        for (const QString& R : P.Resources)
            if (QFileInfo(R).suffix().compare(QLatin1String("tlb"), Qt::CaseInsensitive) == 0) TlbFile = R;
    }

    const QString EntryFile = ObjDir + QLatin1Char('/') + P.Name + QStringLiteral("_package.cpp");
    WriteFile(EntryFile, P.IsLibrary ? LibrarySource(P, QFileInfo(ModelFile).fileName(), QFileInfo(TlbFile).fileName())
                                     : EntrySource(P));
    const QString MapFile = ObjDir + QLatin1Char('/') + P.Name + QStringLiteral("_package.map");
    QByteArray Map = "{\n  global:\n    ZorbelsPackageInitialize;\n    ZorbelsPackageFinalize;\n";
    if (P.IsLibrary) {
        for (const QString& E : ServerEntries) Map += "    " + E.toUtf8() + ";\n";
    } else if (const QStringList Classes = PackageClasses(P); !Classes.isEmpty()) {
        // The classes' own members, for a server library linked against the
        // package; nothing of the kernel or Qt.
        Map += "    extern \"C++\" {\n";
        for (const QString& C : Classes) {
            const QByteArray N = C.toUtf8();
            // A quoted name matches exactly, an unquoted one as a pattern.
            Map += "      " + N + "::*;\n      \"typeinfo for " + N + "\";\n      \"typeinfo name for " + N +
                   "\";\n      \"vtable for " + N + "\";\n";
        }
        Map += "    };\n";
    }
    WriteFile(MapFile, Map + "  local:\n    *;\n};\n");

    const QString QtHeaders = QLibraryInfo::path(QLibraryInfo::HeadersPath);
    // -fno-gnu-unique: an exported inline static must not pin the library.
    const QStringList CommonArgs = {QStringLiteral("-std=c++20"), QStringLiteral("-fPIC"), QStringLiteral("-O1"),
                                    QStringLiteral("-fno-gnu-unique"),
                                    QStringLiteral("-I") + IncludeDir, QStringLiteral("-I") + QtHeaders,
                                    QStringLiteral("-I") + QtHeaders + QStringLiteral("/QtCore"),
                                    QStringLiteral("-I") + QtHeaders + QStringLiteral("/QtGui"),
                                    QStringLiteral("-I") + QtHeaders + QStringLiteral("/QtWidgets"),
                                    QStringLiteral("-I") + DpkInfo.absolutePath()};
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
    if (P.IsLibrary) {
        // The model package (found through an rpath to its folder), the
        // kernel with its COM layer, and what the model's headers may need.
        const QString ModelDir = QFileInfo(ModelFile).absolutePath();
        Link << QStringLiteral("-L") + ModelDir << QStringLiteral("-Wl,-rpath,") + ModelDir
             << QStringLiteral("-l:") + QFileInfo(ModelFile).fileName() << QStringLiteral("-Wl,--as-needed");
        Libs << QStringLiteral("-lzorbels5");
        for (const char* Base : {"Zorbels5_bde", "Zorbels5_ado", "zorbels5_dbpkg", "zdb"})
            if (QFileInfo::exists(KernelDir + QStringLiteral("/lib") + QLatin1String(Base) + QStringLiteral(".so")))
                Libs << QStringLiteral("-l") + QLatin1String(Base);
        Libs << QStringLiteral("-lQt6Widgets") << QStringLiteral("-lQt6Gui");
    }
    for (const QString& R : P.Requires)
        for (const QString& L : RequireLibraries(R))
            if (!Libs.contains(L)) Libs << L;
    if (!Libs.contains(QStringLiteral("-lQt6Core"))) Libs << QStringLiteral("-lQt6Core");
    Link << Libs;
    RunCompiler(Compiler, Link, P.Name + QStringLiteral(".so"));
    if (!QFileInfo(Out).isFile()) Fatal(QStringLiteral("%1 was not written").arg(Out));
    if (!TlbFile.isEmpty()) {
        // The type library goes beside the library, where it registers it.
        const QString Beside = SoDir + QLatin1Char('/') + QFileInfo(TlbFile).fileName();
        if (QFileInfo(Beside).canonicalFilePath() != QFileInfo(TlbFile).canonicalFilePath()) {
            QFile In(TlbFile);
            if (!In.open(QIODevice::ReadOnly)) Fatal(QStringLiteral("cannot read %1").arg(TlbFile));
            WriteFile(Beside, In.readAll());
        }
    }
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
