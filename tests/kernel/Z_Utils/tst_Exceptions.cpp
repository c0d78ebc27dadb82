// Tests of the kernel's exceptions (the debug line each construction
// writes, once and with the class actually created) and of PropertyValue.
#include "ClassInfo.h"
#include "Z_Consts.h"
#include "Z_Debug.h"
#include "Z_Utils.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <ostream>

// Lets gtest show a failing QString value as quoted text in its messages.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace {

// The newest debug line without its tick count.
QString NewestLine() {
    // The pattern strips the leading tick count and its space; being static, it is built once for
    // every call.
    static const QRegularExpression Tick(QStringLiteral("^\\d+ "));
    QString S;
    DbgReports(S, -1);
    return S.remove(Tick);
}

class KernelExceptions : public ::testing::Test {
protected:
    // Reports are switched on and cleared, so each test counts debug lines from zero.
    void SetUp() override {
        DbgReports(true);
        DbgReportsClear();
    }
};

TEST_F(KernelExceptions, DuplicateKeyInTheCache) {
    // Message holds the argument filled into the resource text, while the debug line keeps the
    // unformatted "%s" text.
    const EZCacheError E(RSF_CERROR_DUPKEYS, {QStringLiteral("TZCache")});
    EXPECT_EQ(E.Message(), "TZCache: Duplicate keys not allowed");
    EXPECT_EQ(E.ClassName(), "EZCacheError");
    // Exactly one line shows that the construction wrote once.
    ASSERT_EQ(DbgReportsCount(), 1);
    EXPECT_EQ(NewestLine(), "Zorbels®: EZCacheError: Raised an exception \"%s: Duplicate keys not allowed\".");
}

TEST_F(KernelExceptions, EveryFormWritesOneLineForTheClassCreated) {
    {
        const EZorbelError E(QStringLiteral("plain"));
        EXPECT_EQ(NewestLine(), "Zorbels®: EZorbelError: Raised an exception \"plain\".");
    }
    {
        const EZUtilError E(QStringLiteral("with help"), 42);
        EXPECT_EQ(E.HelpContext(), 42);
        EXPECT_EQ(NewestLine(), "Zorbels®: EZUtilError: Raised an exception \"with help\".");
    }
    {
        // Message is formatted to "x-7", but the debug line below still shows the format text.
        const EZDesignError E(QStringLiteral("%s-%d"), {QStringLiteral("x"), 7}, 9);
        EXPECT_EQ(E.Message(), "x-7");
        EXPECT_EQ(E.HelpContext(), 9);
        EXPECT_EQ(NewestLine(), "Zorbels®: EZDesignError: Raised an exception \"%s-%d\".");
    }
    const EZorbelsError A(QStringLiteral("a"));
    const EZDataSetError B(QStringLiteral("b"));
    // Five constructions so far, each writing one line.
    EXPECT_EQ(DbgReportsCount(), 5);
    EXPECT_EQ(NewestLine(), "Zorbels®: EZDataSetError: Raised an exception \"b\".");

    // Caught as the base class.
    try {
        // Throwing raises the count by just one, to 6. Caught through the base reference,
        // ClassName still reports the derived class.
        throw EZCacheError(QStringLiteral("c"));
    } catch (const EZorbelError& E) {
        EXPECT_EQ(E.ClassName(), "EZCacheError");
    }
    EXPECT_EQ(DbgReportsCount(), 6);

    // The date error writes nothing.
    const EHLXDateConversionError D(RS_HLX_NODATE);
    // Constructing the date error writes no line, so the count stays at 6.
    EXPECT_EQ(DbgReportsCount(), 6);
}

// A class with a published property of every kind PropertyValue meets.
enum TShade { shLight, shDark };
using TShades = TSet<TShade, 2>;

}  // namespace

Z_DECLARE_ENUM_TYPEINFO(TShade, "shLight", "shDark");
Z_DECLARE_SET_TYPEINFO(TShades, "TShades");

namespace {

// Each field's initial value is what PropertyValue is expected to return. Raising throws on every
// read, to show that a getter's exception passes through.
class TSample : public TObject {
    Z_DECLARE_CLASS(TSample, TObject)
public:
    qint32 FInt = -5;
    bool FBool = true;
    TShade FShade = shDark;
    TShades FShades{shLight, shDark};
    char FChar = 'A';
    double FDouble = 2.5;
    Currency FCurr = Currency::FromDouble(1.25);
    double FWhen = 36526;
    QString FText = QStringLiteral("text");
    Variant FVar = Variant::FromOleStr(QStringLiteral("v"));
    qint64 FBig = 1;
    TSample* FOther = nullptr;
    int Raising() const { throw EConvertError(QStringLiteral("getter failed")); }
};
// Most properties read and write a field directly. When tags a plain double with the date-time
// type info, Sink can only be written and Raising can only be read.
Z_IMPLEMENT_CLASS_INLINE(TSample) {
    P.Property("Int", &TSample::FInt, &TSample::FInt);
    P.Property("Bool", &TSample::FBool, &TSample::FBool);
    P.Property("Shade", &TSample::FShade, &TSample::FShade);
    P.Property("Shades", &TSample::FShades, &TSample::FShades);
    P.Property("Char", &TSample::FChar, &TSample::FChar);
    P.Property("Double", &TSample::FDouble, &TSample::FDouble);
    P.Property("Curr", &TSample::FCurr, &TSample::FCurr);
    P.Property("When", TypeInfo_DateTime(), &TSample::FWhen, &TSample::FWhen);
    P.Property("Text", &TSample::FText, &TSample::FText);
    P.Property("Var", &TSample::FVar, &TSample::FVar);
    P.Property("Big", &TSample::FBig, &TSample::FBig);
    P.Property("Other", &TSample::FOther, &TSample::FOther);
    P.WriteOnly<qint32>("Sink", [](TSample& S, qint32 V) { S.FInt = V; });
    P.ReadOnly("Raising", &TSample::Raising);
}

TEST_F(KernelExceptions, PropertyValueByKind) {
    TSample* S = NewInstanceOf<TSample>();
    // Ordinals come back as integers: true as 1, shDark as 1, the set {shLight, shDark} as bits 1
    // + 2 = 3, and 'A' as 65. Currency and dates come back as doubles, and "bool" in lower case
    // still finds Bool.
    const struct {
        const char* Name;
        quint16 Type;
        Variant Value;
    } Cases[] = {
        {"Int", varInteger, Variant(-5)},
        {"bool", varInteger, Variant(1)},  // an enumeration's ordinal
        {"Shade", varInteger, Variant(1)},
        {"Shades", varInteger, Variant(3)},
        {"Char", varInteger, Variant(65)},
        {"Double", varDouble, Variant(2.5)},
        {"Curr", varDouble, Variant(1.25)},
        {"When", varDouble, Variant(36526.0)},
        {"Text", varString, Variant("text")},
        {"Var", varOleStr, Variant::FromOleStr(QStringLiteral("v"))},
    };
    for (const auto& C : Cases) {
        const Variant V = PropertyValue(S, QString::fromLatin1(C.Name));
        EXPECT_EQ(V.VarType(), C.Type) << C.Name;
        // The type flag is set, so the kind must match as well as the value.
        EXPECT_TRUE(KeyEqual(V, C.Value, true)) << C.Name;
    }

    // Cleared so that the newest line afterwards is the one the failed lookup wrote.
    DbgReportsClear();
    try {
        PropertyValue(S, QStringLiteral("Missing"));
        ADD_FAILURE();
    } catch (const EZUtilError& E) {
        EXPECT_EQ(E.Message(), "TSample.Missing: Unknown property or class");
    }
    EXPECT_EQ(NewestLine(), "Zorbels®: EZUtilError: Raised an exception \"%s.%s: Unknown property or class\".");
    // A 64-bit integer, an object reference and a write-only property cannot be read; each raises
    // "Invalid property type".
    for (const char* Name : {"Big", "Other", "Sink"}) {
        try {
            PropertyValue(S, QString::fromLatin1(Name));
            ADD_FAILURE() << Name;
        } catch (const EZUtilError& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("TSample.%1: Invalid property type").arg(QLatin1String(Name)));
        }
    }
    try {
        // A null object is named "nil" in the message.
        PropertyValue(nullptr, QStringLiteral("Int"));
        ADD_FAILURE();
    } catch (const EZUtilError& E) {
        EXPECT_EQ(E.Message(), "nil.Int: Unknown property or class");
    }
    // The getter's own exception reaches the caller as EConvertError, not as EZUtilError.
    EXPECT_THROW(PropertyValue(S, QStringLiteral("Raising")), EConvertError);
    S->Free();
}

}  // namespace
