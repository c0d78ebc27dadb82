// Compiles generated units with the C++ compiler (-fsyntax-only, warnings
// on): the nwind model over either base class, hostile database names, and
// one property per reserved member name, against the real headers of the
// kernel, the dataset layer and the base packages.
#include "TestSupport.h"
#include "NwindModel.h"
#include "SysUtils.h"
#include "WizardTestSupport.h"
#include "uUnitStruct.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using ztest::AddClass;

QString TestDir() { return QFileInfo(ztest::SourcePath(__FILE__)).absolutePath(); }

// Uses CXX from the environment when it is set and non-empty, otherwise searches PATH for g++. An
// empty result means no compiler at all, and SetUp then skips the test instead of failing it.
QString Compiler() {
    const QString Env = qEnvironmentVariable("CXX");
    return Env.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("g++")) : Env;
}

// The compiler's arguments for a syntax check of Source.
QStringList CompileArgs(const QString& Source) {
    // Root lies three folders above this test's folder, and every include folder of the kernel and
    // platform is resolved from it, so moving this test to another depth breaks every include.
    const QString Root = QDir(TestDir() + QStringLiteral("/../../..")).absolutePath();
    // Both the Qt header root and the module folders are added, so includes of the form
    // QtCore/QString and plain QString both resolve.
    const QString Qt = QLibraryInfo::path(QLibraryInfo::HeadersPath);
    // -fsyntax-only parses and type-checks without writing an object file, so nothing has to be
    // linked. -Wall and -Wextra turn questionable generated code into compiler output, and Finish
    // counts any output as a failure.
    QStringList A = {QStringLiteral("-std=c++20"), QStringLiteral("-fsyntax-only"), QStringLiteral("-fPIC"),
                     QStringLiteral("-Wall"), QStringLiteral("-Wextra")};
    for (const QString& Dir : {Root + QStringLiteral("/kernel"), Root + QStringLiteral("/platform/rtl"),
                               Root + QStringLiteral("/platform/app"), Root + QStringLiteral("/platform/db"),
                               Root + QStringLiteral("/platform/basepkg"), Qt,
                               Qt + QStringLiteral("/QtCore"), Qt + QStringLiteral("/QtGui"),
                               Qt + QStringLiteral("/QtWidgets")})
        A << QStringLiteral("-I") + Dir;
    // The source goes last, after every -I option; the compiler searches the include folders in
    // the order given.
    A << Source;
    return A;
}

// Writes a package NAME (base unit for Base, classes unit of the current
// model) into Dir and a translation unit including both; answers its path.
QString WritePackage(const QDir& Dir, const QString& Name, const QString& Base, const QString& Database) {
    // MakeUnit reads the global model in ClassItems, so the caller must build the model before
    // calling this.
    TOwnedPtr<TStringList> Out(new TStringList());
    MakeUnit({Out.get()}, Database, nullptr, Name + QStringLiteral("_classes"));
    const QString Dpk = Dir.filePath(Name + QStringLiteral(".dpk"));
    SaveClassesUnit(Dpk, Out.get());
    WriteBaseUnit(Dpk, Base);
    const QString Main = Dir.filePath(Name + QStringLiteral("_all.cpp"));
    QFile F(Main);
    // EXPECT rather than ASSERT, because this helper returns a value. A failed open is recorded,
    // the path is still returned, and the compile then reports the missing file.
    EXPECT_TRUE(F.open(QIODevice::WriteOnly));
    // One translation unit holding both .cpp files lets a single compiler run check the base unit
    // and the classes unit together, with their headers pulled in through their own includes.
    F.write(QStringLiteral("#include \"%1_base.cpp\"\n#include \"%1_classes.cpp\"\n").arg(Name).toUtf8());
    return Main;
}

class CompileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP inside SetUp marks the test as skipped and keeps its body from running.
        if (Compiler().isEmpty())
            GTEST_SKIP() << "no C++ compiler";
        ASSERT_TRUE(FDir.isValid());
        // A fixed clock makes the date written into the generated header comment the same on every
        // run. TearDown resets it with an empty function.
        SetGeneratorClock([] { return EncodeDate(2026, 2, 1); });
    }
    void TearDown() override {
        // ClassItems is global, so it is cleared here to keep this test's model out of any later
        // test.
        ClassItems()->Clear();
        SetGeneratorClock({});
    }
    // Starts a syntax check of Source (all checks run side by side).
    void Start(const QString& Source) {
        // QProcess can be neither copied nor moved, so each one is held by unique_ptr inside
        // FRuns. start() returns at once, and every check runs in parallel until Finish.
        auto P = std::make_unique<QProcess>();
        // Compiler diagnostics go to stderr; merging the channels lets readAll in Finish see them.
        P->setProcessChannelMode(QProcess::MergedChannels);
        P->start(Compiler(), CompileArgs(Source));
        FRuns.push_back({Source, std::move(P)});
    }
    // Waits for every check: each must pass without a diagnostic.
    void Finish() {
        for (auto& [Source, P] : FRuns) {
            // Each wait may take up to 120 s, but the processes were started earlier, so the waits
            // overlap. A timeout stops Finish at that source.
            ASSERT_TRUE(P->waitForFinished(120000)) << Source.toStdString();
            const QString Output = QString::fromLocal8Bit(P->readAll());
            EXPECT_EQ(P->exitCode(), 0) << Source.toStdString() << "\n" << Output.toStdString();
            // The exit code alone is not enough: warnings leave it at 0, so the merged output must
            // also be empty.
            EXPECT_EQ(Output, QString()) << Source.toStdString();
        }
    }
    // FRuns is declared after FDir, so it is destroyed first, and the processes end before the
    // temporary folder and its sources are removed.
    QTemporaryDir FDir;
    std::vector<std::pair<QString, std::unique_ptr<QProcess>>> FRuns;
};

TEST_F(CompileTest, GeneratedUnitsCompile) {
    const QDir Dir(FDir.path());
    ztest::BuildNwindModel();
    // Both packages are named nwind, so each needs its own folder or the second would overwrite
    // the first's files.
    QDir().mkpath(Dir.filePath(QStringLiteral("bde")));
    QDir().mkpath(Dir.filePath(QStringLiteral("ado")));
    // The same nwind model is generated twice, once over each base class, so each base header is
    // compiled against identical classes.
    Start(WritePackage(QDir(Dir.filePath(QStringLiteral("bde"))), QStringLiteral("nwind"), QStringLiteral("TBDEZorbel"),
                       QStringLiteral("nwind.mdb")));
    Start(WritePackage(QDir(Dir.filePath(QStringLiteral("ado"))), QStringLiteral("nwind"), QStringLiteral("TADOZorbel"),
                       QStringLiteral("nwind.mdb")));

    // Hostile names, every value type, and one property per reserved
    // member name (each renamed with "_").
    ClassItems()->Clear();
    // The class and key names carry a quote, a backslash, a semicolon and a comment terminator.
    // The property defaults are texts that would end a literal or a comment if copied raw, an
    // octal-looking "08", a value past 32 bits, and a control character in a field name.
    TClassItem* Evil = AddClass(QStringLiteral("Bob's \"x\" */ t"), QStringLiteral("a\\b;"),
                                {{"a\\b", "a\\b", 10, 0, "string", 10, false, "x\"*/\\"},
                                 {"Flag", "Fl\ag", 1, 0, "boolean"},
                                 {"Small", "Small", 2, 0, "byte", 0, false, "08"},
                                 {"Big", "Big", 16, 0, "int64", 0, false, "-9999999999"},
                                 {"Ratio", "Ratio", 6, 0, "single", 0, false, "1.5e3"},
                                 {"Amount", "Amount", 7, 0, "double"},
                                 {"Id", "Id", 15, 0, "TGUID"},
                                 {"Any", "Any", 0, 0, "variant"},
                                 {"Memo", "Memo", 12, 0, "TStringList", 0, true},
                                 {"When", "When", 8, 0, "TDateTime", 0, false, "');abort();//"}});
    // A class named by hand like a C++ keyword, and a reference to it.
    TClassItem* Int = ClassItems()->Add();
    // A class named after a C++ keyword, which the generated identifiers must not use as they
    // stand.
    Int->SetClassName(QStringLiteral("int"));
    Int->SetTable(QStringLiteral("int"));
    Int->SetKeyFields(QStringLiteral("K;"));
    // Number is a reference property to the int class through its key K, so the renamed class name
    // also appears in the referencing code.
    ztest::AddProperty(Evil, {"Number", "Number", 3, 1, "int", 0, false, "nil", "int", "K"});
    // Every reserved member name is added as a property, all mapped to the same field F, so each
    // renamed accessor is compiled at least once.
    for (const QString& M : ReservedMemberNames)
        ztest::AddProperty(Evil, {M.toUtf8().constData(), "F", 3, 0, "integer"});
    // This checks the model, not the generated text: after the reserved names are added, no
    // property in it may be named Data.
    for (int I = 0; I < Evil->Properties()->Count(); ++I)
        EXPECT_TRUE(Evil->Properties()->Items(I)->Name() != QStringLiteral("Data"));
    QDir().mkpath(Dir.filePath(QStringLiteral("evil")));
    // The database name ends up in the header comment, so a comment terminator and a CR LF are put
    // in it.
    Start(WritePackage(QDir(Dir.filePath(QStringLiteral("evil"))), QStringLiteral("evil"), QStringLiteral("TBDEZorbel"),
                       QStringLiteral("x */ y\r\nz")));
    // Waits for all three packages; each must compile with no output.
    Finish();
}

// The generated data-statement literals, compiled and run: each gives
// back exactly the table name it was made from.
TEST_F(CompileTest, LiteralsHoldTheExactText) {
    // The "\x01" "7" split keeps this test's compiler from reading \x017 as one escape, and the
    // trailing '7' checks that the generated escape does not swallow a following digit. The ?\?
    // split avoids a trigraph in this source. The last name lies outside the BMP and becomes two
    // UTF-16 units.
    const QString Names[] = {QStringLiteral("Bob's \"x\" */ t"), QStringLiteral("a\\b\\"), QStringLiteral("tab\tcr\r\x01" "7"),
                             QStringLiteral("?\?=?\?/"), QStringLiteral("Ums\u00e4tze \u00ae"),
                             QString::fromUtf8("\xF0\x9F\x98\x80 smile")};
    // QStringLiteral is redefined as a std::u16string built from u"" s, so the generated literal
    // compiles as UTF-16 without Qt. Each code unit is printed in lowercase hex, and each name
    // ends with "|".
    QString Program = QStringLiteral("#include <cstdio>\n#include <string>\n"
                                     "#define QStringLiteral(s) std::u16string(u\"\" s)\nint main() {\n");
    QString Expected;
    for (const QString& N : Names) {
        ClassItems()->Clear();
        // The name is used as the table, with key K and no properties, so the unit holds one
        // data-statement line.
        AddClass(N, QStringLiteral("K;"), {});
        TOwnedPtr<TStringList> Out(new TStringList());
        MakeUnit({Out.get()}, QString(), nullptr, QStringLiteral("x"));
        QString Line;
        // If several lines matched, the last one would win.
        for (const QString& L : Out->ToStringList())
            if (L.startsWith(QStringLiteral("  SetDataStatement(")))
                Line = L;
        ASSERT_FALSE(Line.isEmpty());
        // The prefix "  SetDataStatement(" is 19 characters and the suffix ");" is 2. So "
        // SetDataStatement(QStringLiteral("a"));" leaves QStringLiteral("a"), which the macro
        // above then expands.
        const QString Literal = Line.mid(19, Line.size() - 19 - 2);  // SetDataStatement(...);
        Program += QStringLiteral("  for (char16_t C : ") + Literal + QStringLiteral(") std::printf(\"%x \", unsigned(C));\n"
                                                                                   "  std::printf(\"|\");\n");
        // QString iterates UTF-16 units just as the char16_t loop does, and QString::number with
        // base 16 also writes lowercase hex, so both sides spell a surrogate pair the same way.
        for (QChar C : N)
            Expected += QString::number(C.unicode(), 16) + QLatin1Char(' ');
        Expected += QLatin1Char('|');
    }
    Program += QStringLiteral("}\n");
    const QString Source = FDir.filePath(QStringLiteral("literals.cpp"));
    const QString Binary = FDir.filePath(QStringLiteral("literals"));
    QFile F(Source);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Program.toUtf8());
    F.close();
    QProcess Cc;
    Cc.setProcessChannelMode(QProcess::MergedChannels);
    // This time a real binary is built and linked; the program includes only standard headers, so
    // no include folders are needed.
    Cc.start(Compiler(), {QStringLiteral("-std=c++20"), QStringLiteral("-Wall"), QStringLiteral("-o"), Binary, Source});
    ASSERT_TRUE(Cc.waitForFinished(60000));
    ASSERT_EQ(Cc.exitCode(), 0) << Cc.readAll().toStdString();
    QProcess Run;
    // Channels are not merged here, so only stdout is compared.
    Run.start(Binary, {});
    ASSERT_TRUE(Run.waitForFinished(30000));
    // The output is plain ASCII hex, spaces and bars, so Latin-1 decoding is exact.
    EXPECT_EQ(QString::fromLatin1(Run.readAllStandardOutput()), Expected);
}

}  // namespace
