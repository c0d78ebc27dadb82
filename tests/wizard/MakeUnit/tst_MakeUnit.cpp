// Tests of the classes-unit generator: the empty model, the progress bar,
// property code for sizes and defaults, hostile database names, saving and
// the golden files of the nwind model.
#include "TestSupport.h"
#include "NwindModel.h"
#include "SysUtils.h"
#include "WizardTestSupport.h"
#include "uUnitStruct.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using ztest::AddClass;
using ztest::TPropSpec;

// The source folder of this test (golden files live below it).
QString TestDir() { return QFileInfo(ztest::SourcePath(__FILE__)).absolutePath(); }

// A missing or unreadable file gives an empty array rather than an error, so a file that was never
// written fails the comparison instead of crashing.
QByteArray ReadAll(const QString& Path) {
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

class MakeUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The model is cleared before and after each test, so every test builds only what it adds.
        ClassItems()->Clear();
        SetGeneratorClock([] { return EncodeDate(2026, 2, 1); });
    }
    void TearDown() override {
        ClassItems()->Clear();
        SetGeneratorClock({});
    }
    // The unit of the current model as one list of lines.
    static QStringList Generate(const QString& Database = QStringLiteral("nwind.mdb"),
                                QProgressBar* Bar = nullptr) {
        TOwnedPtr<TStringList> Out(new TStringList());
        MakeUnit({Out.get()}, Database, Bar, QStringLiteral("nwind_classes"));
        return Out->ToStringList();
    }
    // One class with a single string property of length Size; 0 stands for an unspecified size, as
    // StringSizes checks.
    static TClassItem* Customers(int Size) {
        return AddClass(QStringLiteral("Customers"), QStringLiteral("CustomerID;"),
                        {{"CompanyName", "CompanyName", 10, 0, "string", Size}});
    }
};

TEST_F(MakeUnitTest, WithoutOutputsRaisesAndWritesNothing) {
    TOwnedPtr<TStringList> Out(new TStringList());
    Out->Add(QStringLiteral("kept"));
    // ztest::Raised answers the exception as "Class: message". Both an empty output list and a
    // list holding only a null pointer are refused.
    EXPECT_EQ(ztest::Raised([] { MakeUnit({}, QString(), nullptr, QString()); }),
              QStringLiteral("Exception: Unassigned outputbuffer for MakeUnit."));
    EXPECT_EQ(ztest::Raised([] { MakeUnit({nullptr}, QString(), nullptr, QString()); }),
              QStringLiteral("Exception: Unassigned outputbuffer for MakeUnit."));
    // Out was never passed to MakeUnit, so it must still hold exactly its one line.
    EXPECT_EQ(Out->Count(), 1);
}

TEST_F(MakeUnitTest, EmptyModel) {
    QProgressBar Bar;
    const QStringList L = Generate(QStringLiteral("nwind.mdb"), &Bar);
    // With no classes, each forward-declaration heading is followed straight by a blank line, with
    // no declarations between them.
    const qsizetype Items = L.indexOf(QStringLiteral("  /* Forward Declarations of itemclasses. */"));
    ASSERT_GE(Items, 0);
    EXPECT_EQ(L.at(Items + 1), QString());
    EXPECT_EQ(L.at(Items + 2), QStringLiteral("  /* Forward Declarations of collectionclasses. */"));
    EXPECT_EQ(L.at(Items + 3), QString());
    EXPECT_TRUE(L.contains(QStringLiteral("  /* wrapup code */")));
    EXPECT_TRUE(L.contains(QStringLiteral("// implementation")));
    EXPECT_EQ(L.last(), QStringLiteral("// end."));
    // The bar still ends at 100 when there is nothing to generate.
    EXPECT_EQ(Bar.value(), 100);
    // The third line names the database and a date taken from the generator clock set in SetUp,
    // not from the system clock.
    EXPECT_EQ(L.at(2), QStringLiteral("   of the database \"nwind.mdb\" at 01/02/2026."));
}

TEST_F(MakeUnitTest, ProgressEndsAt100) {
    ztest::BuildNwindModel();
    QProgressBar Bar;
    Generate(QStringLiteral("nwind.mdb"), &Bar);
    EXPECT_EQ(Bar.value(), 100);
}

TEST_F(MakeUnitTest, StringSizes) {
    Customers(40);
    QStringList L = Generate();
    // A size of 40 gives three effects: a doc note, a length check in the setter that throws
    // EZorbelError naming Class.Property, and a size lookup keyed on the upper-cased field name.
    EXPECT_TRUE(L.contains(QStringLiteral("   The maximum size for this value is 40. */")));
    EXPECT_TRUE(L.contains(QStringLiteral("  if (Value.length() > 40) ")));
    EXPECT_TRUE(L.contains(QStringLiteral(
        "    throw EZorbelError(QStringLiteral(\"TCustomers.CompanyName: Value too long to fit in property\"));")));
    EXPECT_TRUE(L.contains(QStringLiteral("  if (vName == QStringLiteral(\"COMPANYNAME\")) result = 40;")));

    ClassItems()->Clear();
    Customers(0);
    L = Generate();
    EXPECT_TRUE(L.contains(QStringLiteral("   The maximum size for this value is unspecified. */")));
    // With size 0 no length check is emitted at all, and the lookup answers 0.
    EXPECT_FALSE(L.join(QLatin1Char('\n')).contains(QStringLiteral("Value.length()")));
    EXPECT_TRUE(L.contains(QStringLiteral("  if (vName == QStringLiteral(\"COMPANYNAME\")) result = 0;")));
}

TEST_F(MakeUnitTest, DefaultsBecomeCodeOnlyWhenSafe) {
    // Each row gives a property type, a default text as stored in the model, and the exact line
    // the default must become.
    const struct {
        const char* Type;
        const char* Default;
        const char* Line;
    } Cases[] = {
        {"TDateTime", "Now", "  FP = Variant::FromDate(Now());"},
        {"TDateTime", "NOW", "  FP = Variant::FromDate(Now());"},
        {"TDateTime", "Now()", "  FP = Variant::FromDate(Now());"},
        {"TDateTime", "SysUtils.Date", "  FP = Variant::FromDate(Date());"},
        {"TDateTime", "1/1/2000", "  FP = Variant::FromDate(CDateTime(QStringLiteral(\"1/1/2000\")));"},
        {"TDateTime", "');system(\"x", "  FP = Variant::FromDate(CDateTime(QStringLiteral(\"');system(\\\"x\")));"},
        {"integer", "(null)", "  FP = Variant::Null();"},
        {"integer", "1+system(0)", "  FP = Variant::Null();"},
        {"integer", "007", "  FP = 7;"},
        {"int64", "9999999999", "  FP = qint64(9999999999LL);"},
        {"double", "-1.5e3", "  FP = -1.5e3;"},
        {"boolean", "False", "  FP = false;"},
        {"boolean", "TRUE", "  FP = true;"},
        {"boolean", "1", "  FP = Variant::Null();"},
        {"string", "O'Brien \"x\"", "  FP = QStringLiteral(\"O'Brien \\\"x\\\"\");"},
        {"TGUID", "{00000000-0000-0000-00000000}", "  FP = Variant::Null();"},
        {"TGUID", "{12345678-9ABC-DEF0-1234-56789ABCDEF0}",
         "  FP = QStringLiteral(\"{12345678-9ABC-DEF0-1234-56789ABCDEF0}\");"},
        {"TStringList", "nil", "  if (FP) FP->Clear();"},
    };
    // Each row rebuilds the model with one class X holding one property P.
    for (const auto& C : Cases) {
        ClassItems()->Clear();
        // As the rows show, date keywords match in any case, with or without a unit prefix or (),
        // and become calls. Other date text becomes an escaped literal passed to CDateTime. Number
        // text is parsed ("007" gives 7), and anything else gives Null. Only True or False, in any
        // case, become bool, so "1" gives Null. A malformed GUID gives Null. A TStringList default
        // only clears the list.
        AddClass(QStringLiteral("X"), QStringLiteral("P;"),
                 {{"P", "P", 0, 0, C.Type, 0, false, C.Default}});
        // The type and default are streamed into the message so that a failure names its row.
        EXPECT_TRUE(Generate().contains(QString::fromUtf8(C.Line))) << C.Type << " " << C.Default;
    }
}

TEST_F(MakeUnitTest, KeysAndSaveLevels) {
    AddClass(QStringLiteral("Thing"), QString(), {});
    const QStringList L = Generate();
    // With no key fields, both key setters get a placeholder comment in place of a literal. That
    // leaves a call without arguments, which a compiler would flag until it is filled in.
    EXPECT_TRUE(L.contains(QStringLiteral("  SetKeyField(/*#specify keyfield(s) here*/);")));
    EXPECT_TRUE(L.contains(QStringLiteral("  SetZorbelKeyField(/*#specify keyfield(s) here*/);")));
    EXPECT_TRUE(L.contains(QStringLiteral("  if (ObjectLevel > Z_OBJECTLEVEL_ZORBEL) {")));
    // The list class name is the item name plus "s": TThing gives TThings.
    EXPECT_TRUE(L.contains(QStringLiteral("  ZRegisterClass({&TThing::ClassInfo()}, {&TThings::ClassInfo()});")));
    EXPECT_TRUE(L.contains(QStringLiteral("  ZUnRegisterClass({&TThing::ClassInfo()});")));
}

TEST_F(MakeUnitTest, DatabaseNamesCannotBreakTheSource) {
    // The table and property names carry a quote, a backslash, a semicolon and a comment
    // terminator.
    AddClass(QStringLiteral("Bob's \"x\" */ t"), QStringLiteral("a\\b;"),
             {{"a\\b", "a\\b", 10, 0, "string", 10}});
    const QStringList L = Generate(QStringLiteral("evil */ #include \"x\"\r\nint y;"));
    const QString All = L.join(QLatin1Char('\n'));
    EXPECT_TRUE(L.contains(QStringLiteral("  SetDataStatement(QStringLiteral(\"Bob's \\\"x\\\" */ t\"));")));
    EXPECT_TRUE(L.contains(QStringLiteral("  SetKeyField(QStringLiteral(\"a\\\\b;\"));")));
    EXPECT_TRUE(L.contains(QStringLiteral("     the [Bob's \"x\" * / t] dataset. */")));
    // The CR LF in the database name becomes two spaces, which keeps the header comment on one
    // line.
    EXPECT_TRUE(L.contains(QStringLiteral("   of the database \"evil * / #include \"x\"  int y;\" at 01/02/2026.")));
    EXPECT_TRUE(All.contains(QStringLiteral("class TBob_s__x_____t : public TBaseZorbel {")));
    EXPECT_TRUE(All.contains(QStringLiteral("FieldByName(u\"a\\\\b\")")));
}

TEST_F(MakeUnitTest, EscapingRoundTrips) {
    // CppEscape's output, compiled as a narrow literal of UTF-8 text, gives
    // back the original bytes; checked here against a small interpreter of
    // the escapes it writes.
    const QString Samples[] = {QStringLiteral("plain"), QStringLiteral("a\\b\"c"), QStringLiteral("tab\there\r\n"),
                               QStringLiteral("\x01" "1"), QStringLiteral("?\?="), QStringLiteral("Umsätze ®")};
    for (const QString& S : Samples) {
        const QString E = CppEscape(S);
        QByteArray Out;
        const QByteArray In = E.toUtf8();
        // The interpreter reads a backslash followed by an octal digit as exactly three octal
        // digits. Any other escaped character is taken literally. CppEscape must therefore write
        // control characters as full three-digit octal, or the "1" after \x01 would be read as
        // part of the escape.
        for (qsizetype I = 0; I < In.size(); ++I) {
            if (In[I] != '\\') {
                Out += In[I];
                continue;
            }
            const char N = In[++I];
            if (N >= '0' && N <= '7') {
                Out += char(In.mid(I, 3).toInt(nullptr, 8));
                I += 2;
            } else {
                Out += N;
            }
        }
        EXPECT_EQ(Out, S.toUtf8()) << E.toStdString();
        // A raw newline inside the escaped text would split the literal across lines.
        EXPECT_FALSE(E.contains(QLatin1Char('\n')));
    }
    EXPECT_EQ(CommentSafe(QStringLiteral("a*/b\nc")), QStringLiteral("a* /b c"));
}

TEST_F(MakeUnitTest, SaveClassesUnitSplitsAndPatches) {
    ztest::BuildNwindModel();
    TOwnedPtr<TStringList> Out(new TStringList());
    // The unit is generated under the name nwind_classes and then saved as shop.dpk, so the header
    // checks below show that the name is patched to the package's name.
    MakeUnit({Out.get()}, QStringLiteral("my_base.mdb [MS Access]"), nullptr, QStringLiteral("nwind_classes"));
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    SaveClassesUnit(Dir.filePath(QStringLiteral("shop.dpk")), Out.get());
    const QString H = QString::fromUtf8(ReadAll(Dir.filePath(QStringLiteral("shop_classes.h"))));
    const QString Cpp = QString::fromUtf8(ReadAll(Dir.filePath(QStringLiteral("shop_classes.cpp"))));
    EXPECT_TRUE(H.startsWith(QStringLiteral("#pragma once\r\n/*: This unit")));
    EXPECT_TRUE(H.contains(QStringLiteral("\r\n   of the database \"my_base.mdb [MS Access]\" at ")));
    EXPECT_TRUE(H.contains(QStringLiteral("\r\n// unit shop_classes\r\n")));
    EXPECT_TRUE(H.contains(QStringLiteral("\r\n#include \"shop_base.h\"\r\n")));
    EXPECT_TRUE(H.contains(QStringLiteral("\r\nvoid shop_classes_Initialize();\r\n")));
    EXPECT_FALSE(H.contains(QStringLiteral("// implementation")));
    EXPECT_TRUE(Cpp.startsWith(QStringLiteral("#include \"shop_classes.h\"\r\n// implementation\r\n")));
    EXPECT_TRUE(Cpp.contains(QStringLiteral("\r\nvoid shop_classes_Finalize()\r\n")));
    EXPECT_TRUE(Cpp.endsWith(QStringLiteral("// end.\r\n")));
    // SaveClassesUnit also patches the unit line in the list it was given, not only the files it
    // writes.
    EXPECT_TRUE(Out->ToStringList().contains(QStringLiteral("// unit shop_classes")));
}

TEST_F(MakeUnitTest, NwindGoldenFiles) {
    ztest::BuildNwindModel();
    TOwnedPtr<TStringList> Out(new TStringList());
    MakeUnit({Out.get()}, QStringLiteral("nwind.mdb"), nullptr, QStringLiteral("nwind_classes"));
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    SaveClassesUnit(Dir.filePath(QStringLiteral("nwind.dpk")), Out.get());
    const QString Golden = TestDir() + QStringLiteral("/golden/");
    for (const char* Name : {"nwind_classes.h", "nwind_classes.cpp"}) {
        const QByteArray Made = ReadAll(Dir.filePath(QString::fromLatin1(Name)));
        // When ZORBELS_UPDATE_GOLDEN is set, the golden file is overwritten before the comparison,
        // which then passes trivially. That is how the expected output is refreshed after an
        // intended change.
        if (qEnvironmentVariableIsSet("ZORBELS_UPDATE_GOLDEN")) {
            QFile F(Golden + QString::fromLatin1(Name));
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
            F.write(Made);
        }
        // The comparison is byte for byte, so line endings and the clock-fixed date count as well.
        EXPECT_EQ(Made, ReadAll(Golden + QString::fromLatin1(Name))) << Name;
    }
    const QStringList L = Out->ToStringList();
    const QString All = L.join(QLatin1Char('\n'));
    EXPECT_TRUE(L.contains(QString::fromUtf8("   is a reference to a TCustomers zorbel, the Zorbels® implementation")));
    EXPECT_TRUE(L.contains(QStringLiteral("   of a one-to-many reference of TCustomers to TOrders.")));
    // The reverse lists: cluster field and name, and the key they cluster on.
    EXPECT_TRUE(All.contains(QStringLiteral(
        "TOrdersses* TCustomers::GetOrdersses()\n{\n  TOrdersses* result;\n  if (!FOrdersses) {\n"
        "    FOrdersses = static_cast<TOrdersses*>(NewZorbelList(&TOrdersses::ClassInfo(), &TOrders::ClassInfo(), this));\n"
        "    FOrdersses->SetClusterField(QStringLiteral(\"CustomerID\"));\n"
        "    FOrdersses->SetClusterName(QStringLiteral(\"CustomerKey\"));\n"
        "    FOrdersses->SetClustered(true);\n  }\n  if (KeyValid(FCustomerID)) \n"
        "    FOrdersses->SetCluster(FCustomerID);")));
    // Orders refer to a second class through ShipVia, so a second reverse list clusters on that
    // field.
    EXPECT_TRUE(All.contains(QStringLiteral(
        "    FOrdersses->SetClusterField(QStringLiteral(\"ShipVia\"));\n"
        "    FOrdersses->SetClusterName(QStringLiteral(\"ShipViaKey\"));")));
}

}  // namespace
