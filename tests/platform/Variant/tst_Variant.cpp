// Tests of the Variant type: kinds, conversions, the classic comparison,
// arrays with copy on write, interface references and the Qt edge.
#include "Exceptions.h"
#include "SysUtils.h"
#include "Variant.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>
#include <ostream>
#include <vector>

#include "AllocationCounter.h"

void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace {

using R = TVariantRelationship;

// The fixture resets the format settings before and after each test, because
// TextsUseTheDecimalSeparator switches the decimal and thousand separators. Without the reset,
// later tests that parse "1.5" or expect "1.5" from ToString would see a comma separator instead.
class VariantTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override { ResetFormatSettings(); }
};

// The message of the EVariantError that Fn raises ("" when none).
template <typename F>
QString VariantErrorOf(F&& Fn) {
    // Only EVariantError is caught. Any other exception escapes and fails the test. If Fn raises
    // nothing, the result is an empty QString, so comparing it to one of the message constants
    // below also fails.
    try {
        Fn();
    } catch (const EVariantError& E) {
        return E.Message();
    }
    return QString();
}

// The tests compare these messages as exact text, so any change of wording in Variant breaks the
// comparisons.
const QString CastError = QStringLiteral("Invalid variant type conversion");
const QString Overflow = QStringLiteral("Variant overflow");
const QString InvalidOp = QStringLiteral("Invalid variant operation");
const QString OutOfBounds = QStringLiteral("Variant array index out of bounds");

// Each constructor or factory must yield its own kind. Several mappings are not one to one: long
// double gives varDouble, long gives varInt64, and a const char* gives varString rather than
// varBoolean. For every scalar, the member VarType, the free VarType and BaseType all agree, and
// the dimension count is 0.
TEST_F(VariantTest, EachScalarKeepsItsKind) {
    struct KindCase {
        Variant V;
        quint16 Type;
    };
    const KindCase Cases[] = {
        {Variant(), varEmpty},
        {Variant::Null(), varNull},
        {Variant(static_cast<qint16>(1)), varSmallint},
        {Variant(1), varInteger},
        {Variant(1.5f), varSingle},
        {Variant(1.5), varDouble},
        {Variant(1.5L), varDouble},
        {Variant(Currency::FromInt(1)), varCurrency},
        {Variant::FromDate(1), varDate},
        {Variant::FromOleStr(QStringLiteral("a")), varOleStr},
        {Variant::FromError(5), varError},
        {Variant(true), varBoolean},
        {Variant::FromShortInt(-1), varShortInt},
        {Variant(static_cast<quint8>(1)), varByte},
        {Variant::FromWord(1), varWord},
        {Variant::FromLongWord(1), varLongWord},
        {Variant(static_cast<qint64>(1)), varInt64},
        {Variant(1L), varInt64},
        {Variant(QStringLiteral("a")), varString},
        {Variant("a"), varString},
    };
    for (const KindCase& C : Cases) {
        EXPECT_EQ(C.V.VarType(), C.Type);
        EXPECT_EQ(VarType(C.V), C.Type);
        EXPECT_EQ(C.V.BaseType(), C.Type);
        EXPECT_FALSE(C.V.IsArray());
        EXPECT_EQ(C.V.ArrayDimCount(), 0);
    }
    // Unassigned is an Empty value. Null and Empty are distinct: neither tests true for the
    // other's predicate.
    EXPECT_TRUE(VarIsEmpty(Unassigned));
    EXPECT_TRUE(VarIsNull(Variant::Null()));
    EXPECT_FALSE(VarIsNull(Variant()));
    EXPECT_FALSE(VarIsEmpty(Variant::Null()));
    // ErrorCode answers only for the varError kind and raises EVariantError for any other kind,
    // such as an integer.
    EXPECT_EQ(Variant::FromError(-7).ErrorCode(), -7);
    EXPECT_THROW(Variant(1).ErrorCode(), EVariantError);
}

TEST_F(VariantTest, CopyAndMoveKeepTheValue) {
    Variant A(QStringLiteral("text"));
    Variant B = A;
    EXPECT_EQ(B.VarType(), varString);
    EXPECT_EQ(B.ToString(), QStringLiteral("text"));
    Variant C = std::move(B);
    EXPECT_EQ(C.ToString(), QStringLiteral("text"));
    // The move constructor leaves its source Empty rather than in an unspecified state. The check
    // after the move relies on that.
    EXPECT_TRUE(B.IsEmpty());  // NOLINT: a moved-from variant is Empty
    C = Variant(2.5);
    EXPECT_EQ(C.VarType(), varDouble);
    EXPECT_EQ(C.ToDouble(), 2.5);
    // Self-assignment must not release the value before copying it, so the double survives.
    C = C;  // self-assignment keeps the value
    EXPECT_EQ(C.ToDouble(), 2.5);
    A = Variant::FromDate(36526.5);
    EXPECT_EQ(A.VarType(), varDate);
    EXPECT_EQ(A.ToDate(), 36526.5);
}

// Copy assignment between any two kinds leaves the target equal to the
// source in kind and value and the source as it was, whichever side holds
// a text (a text over a text or over a plain value is shared in place; the
// other pairs copy first). The text of a string kind is read in place
// (StringData); any other kind has none.
TEST_F(VariantTest, AssignmentBetweenAnyTwoKindsCopiesTheSource) {
    // Kinds builds a fresh set on every call. Each target therefore starts from known values, and
    // a source can be checked against a fresh copy to catch any change that assignment made to it.
    const auto Kinds = [] {
        return std::vector<Variant>{Variant(),
                                    Variant::Null(),
                                    Variant(7),
                                    Variant(2.5),
                                    Variant(QStringLiteral("text")),
                                    Variant::FromOleStr(QStringLiteral("ole")),
                                    Variant(QString()),
                                    Variant::ArrayOf({Variant(1), Variant(QStringLiteral("in array"))})};
    };
    // The kinds must match first. Arrays are compared by high bound and by the text of element 1,
    // because comparing an array raises InvalidOp and == then answers false (see
    // IncomparablePairsRaise). Null and Empty pass on kind alone.
    const auto Same = [](const Variant& A, const Variant& B) {
        if (A.VarType() != B.VarType()) return false;
        if (A.IsArray())
            return A.ArrayHighBound() == B.ArrayHighBound() && A.GetElement(1).ToString() == B.GetElement(1).ToString();
        return A.IsNull() || A.IsEmpty() || A == B;
    };
    const std::vector<Variant> Sources = Kinds();
    // The loops cover every ordered pair of the eight kinds, 64 assignments in all, including
    // same-kind pairs such as a text over a text and an array over an array.
    for (size_t S = 0; S < Sources.size(); ++S) {
        for (size_t T = 0; T < Sources.size(); ++T) {
            std::vector<Variant> Targets = Kinds();
            Targets[T] = Sources[S];
            EXPECT_TRUE(Same(Targets[T], Sources[S])) << S << " over " << T;
            // The source must be unchanged after it was copied, compared with a freshly built
            // value of the same kind.
            EXPECT_TRUE(Same(Sources[S], Kinds()[S])) << S << " over " << T;
            // Self-assignment on a target that may now share its text or array with the source
            // must keep the value.
            Targets[T] = Targets[T];  // self-assignment keeps the value
            EXPECT_TRUE(Same(Targets[T], Sources[S])) << S << " over " << T;
        }
        // StringData gives a pointer into the held text only for varString and varOleStr, and
        // nullptr for every other kind. Where it is non-null, it reads the same text as ToString.
        const QString* Text = Sources[S].StringData();
        const bool IsText = Sources[S].VarType() == varString || Sources[S].VarType() == varOleStr;
        EXPECT_EQ(Text != nullptr, IsText) << S;
        if (Text) {
            EXPECT_EQ(*Text, Sources[S].ToString()) << S;
        }
    }
    // A shared text stays the source's when the target changes.
    Variant A(QStringLiteral("first")), B(QStringLiteral("second"));
    // B now shares A's text. Reassigning A afterwards must replace only A's value and leave B's
    // text as it was.
    B = A;
    A = Variant(QStringLiteral("changed"));
    EXPECT_EQ(B.ToString(), QStringLiteral("first"));
}

// Each comparison case has a name, which is used in SCOPED_TRACE to identify the failing row. It
// also holds the two operands and the relationship that Compare must return.
struct CompareCase {
    const char* Name;
    Variant A;
    Variant B;
    R Expected;
};

// The rows show several rules. Null sorts below everything, Empty included. Empty acts as 0, as
// "", as false and as a zero date. A text against a number is converted, so '10' is greater than
// 9, but two texts compare as strings, so '10' is less than '9'. The text comparison is
// case-sensitive by code point, so 'B' is less than 'a'. The int64 row differs only beyond 2^53,
// where doubles cannot tell the two values apart, so integer pairs must be compared as integers.
TEST_F(VariantTest, CompareByThePairOfKinds) {
    const CompareCase Cases[] = {
        {"empty/empty", Variant(), Variant(), R::vrEqual},
        {"null/null", Variant::Null(), Variant::Null(), R::vrEqual},
        {"null/empty", Variant::Null(), Variant(), R::vrLessThan},
        {"empty/null", Variant(), Variant::Null(), R::vrGreaterThan},
        {"null/int", Variant::Null(), Variant(5), R::vrLessThan},
        {"int/null", Variant(5), Variant::Null(), R::vrGreaterThan},
        {"null/text", Variant::Null(), Variant(""), R::vrLessThan},
        {"null/date", Variant::Null(), Variant::FromDate(-5), R::vrLessThan},
        {"empty/0", Variant(), Variant(0), R::vrEqual},
        {"empty/1", Variant(), Variant(1), R::vrLessThan},
        {"-1/empty", Variant(-1), Variant(), R::vrLessThan},
        {"empty/''", Variant(), Variant(""), R::vrEqual},
        {"empty/'a'", Variant(), Variant("a"), R::vrLessThan},
        {"empty/false", Variant(), Variant(false), R::vrEqual},
        {"empty/cur0", Variant(), Variant(Currency{}), R::vrEqual},
        {"empty/date0", Variant(), Variant::FromDate(0), R::vrEqual},
        {"'10'/9", Variant("10"), Variant(9), R::vrGreaterThan},
        {"'10'/'9'", Variant("10"), Variant("9"), R::vrLessThan},
        {"'1.5'/1", Variant("1.5"), Variant(1), R::vrGreaterThan},
        {"'$10'/16", Variant("$10"), Variant(16), R::vrEqual},
        {"int/int", Variant(3), Variant(4), R::vrLessThan},
        {"smallint/int64", Variant(static_cast<qint16>(7)), Variant(static_cast<qint64>(7)), R::vrEqual},
        {"int64 exact", Variant(static_cast<qint64>(9007199254740993LL)), Variant(static_cast<qint64>(9007199254740992LL)),
         R::vrGreaterThan},
        {"-1/longword max", Variant(-1), Variant::FromLongWord(4294967295u), R::vrLessThan},
        {"int/double", Variant(1), Variant(1.5), R::vrLessThan},
        {"single/double", Variant(2.5f), Variant(2.5), R::vrEqual},
        {"double/int64", Variant(1e300), Variant(static_cast<qint64>(5)), R::vrGreaterThan},
        {"currency/double", Variant(Currency::FromScaled(15000)), Variant(1.5), R::vrEqual},
        {"currency/text", Variant(Currency::FromScaled(15000)), Variant("1.5"), R::vrEqual},
        {"currency/int", Variant(Currency::FromScaled(15001)), Variant(1), R::vrGreaterThan},
        {"date/int", Variant::FromDate(36526.5), Variant(36526), R::vrGreaterThan},
        {"date/currency", Variant::FromDate(1.5), Variant(Currency::FromScaled(15000)), R::vrEqual},
        {"date/date", Variant::FromDate(-2), Variant::FromDate(-1), R::vrLessThan},
        {"true/-1", Variant(true), Variant(-1), R::vrEqual},
        {"true/0", Variant(true), Variant(0), R::vrLessThan},
        {"false/true", Variant(false), Variant(true), R::vrLessThan},
        {"true/false", Variant(true), Variant(false), R::vrGreaterThan},
        {"'True'/false", Variant("True"), Variant(false), R::vrGreaterThan},
        {"'FALSE'/false", Variant("FALSE"), Variant(false), R::vrEqual},
        {"true/'-1'", Variant(true), Variant("-1"), R::vrEqual},
        {"true/0.5", Variant(true), Variant(0.5), R::vrLessThan},
        {"ole/string", Variant::FromOleStr(QStringLiteral("abc")), Variant("abc"), R::vrEqual},
        {"'abc'/'abd'", Variant("abc"), Variant("abd"), R::vrLessThan},
        {"prefix", Variant("ab"), Variant("abc"), R::vrLessThan},
        {"case B/a", Variant("B"), Variant("a"), R::vrLessThan},
        {"case a/A", Variant("a"), Variant("A"), R::vrGreaterThan},
        {"nan", Variant(std::numeric_limits<double>::quiet_NaN()), Variant(1.0), R::vrNotEqual},
    };
    // Compare, the free VarCompareValue and operator== must all agree. operator== holds only when
    // the relationship is vrEqual, so NaN, which gives vrNotEqual, is not equal to anything.
    for (const CompareCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(Variant::Compare(C.A, C.B), C.Expected);
        EXPECT_EQ(VarCompareValue(C.A, C.B), C.Expected);
        EXPECT_EQ(C.A == C.B, C.Expected == R::vrEqual);
    }
}

// A text with no number in it, set against a number, a Boolean or a currency, raises CastError.
// Arrays, error values and interfaces raise InvalidOp, even against Null or Empty.
TEST_F(VariantTest, IncomparablePairsRaise) {
    struct BadCase {
        const char* Name;
        Variant A;
        Variant B;
        QString Message;
    };
    const BadCase Cases[] = {
        {"text without a number", Variant("abc"), Variant(5), CastError},
        {"number and text", Variant(1.5), Variant("x"), CastError},
        {"text without a Boolean", Variant("abc"), Variant(true), CastError},
        {"text and currency", Variant("abc"), Variant(Currency{}), CastError},
        {"array", Variant::ArrayOf({1}), Variant(1), InvalidOp},
        {"array and null", Variant::Null(), Variant::ArrayOf({1}), InvalidOp},
        {"error", Variant::FromError(1), Variant(1), InvalidOp},
        {"dispatch", Variant(static_cast<IInterface*>(nullptr)), Variant(), InvalidOp},
    };
    // Compare raises for these pairs, but == answers false and != answers true without raising.
    for (const BadCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(VariantErrorOf([&] { Variant::Compare(C.A, C.B); }), C.Message);
        EXPECT_FALSE(C.A == C.B);
        EXPECT_TRUE(C.A != C.B);
    }
}

// Conversion to an integer rounds half to even. For example, 2.5 gives 2 and 3.5 gives 4, while
// 2.5000001 gives 3. The same rule holds for currency: FromScaled(-25000) is -2.5 and gives -2,
// but FromScaled(-25001) is -2.5001 and gives -3. Texts are trimmed, and "$10" reads as
// hexadecimal 16. True converts to -1.
TEST_F(VariantTest, FloatToIntegerRoundsHalfToEven) {
    struct RoundCase {
        Variant V;
        qint64 Expected;
    };
    const RoundCase Cases[] = {
        {Variant(2.5), 2},
        {Variant(3.5), 4},
        {Variant(-2.5), -2},
        {Variant(-3.5), -4},
        {Variant(2.4999), 2},
        {Variant(2.5000001), 3},
        {Variant(0.5f), 0},
        {Variant(1.5f), 2},
        {Variant::FromDate(36526.75), 36527},
        {Variant(Currency::FromScaled(25000)), 2},
        {Variant(Currency::FromScaled(35000)), 4},
        {Variant(Currency::FromScaled(-25000)), -2},
        {Variant(Currency::FromScaled(-25001)), -3},
        {Variant("2.5"), 2},
        {Variant("3.5"), 4},
        {Variant(" 12 "), 12},
        {Variant("$10"), 16},
        {Variant("-1e3"), -1000},
        {Variant(true), -1},
        {Variant(false), 0},
        {Variant(), 0},
        {Variant::FromLongWord(4294967295u), 4294967295LL},
    };
    for (const RoundCase& C : Cases) {
        SCOPED_TRACE(C.V.VarType());
        EXPECT_EQ(C.V.ToInt64(), C.Expected);
        // The LongWord maximum fits in ToInt64 but overflows ToInteger, so only results within the
        // 32-bit range are checked through ToInteger.
        if (C.Expected >= INT32_MIN && C.Expected <= INT32_MAX) {
            EXPECT_EQ(C.V.ToInteger(), C.Expected);
        }
    }
    // AsType uses the same rounding: 2.5 becomes an integer 2, of kind varInteger.
    EXPECT_EQ(Variant(2.5).AsType(varInteger).VarType(), varInteger);
    EXPECT_EQ(Variant(2.5).AsType(varInteger).ToInteger(), 2);
}

// Overflow and CastError are kept apart. 3e9 fits ToInt64 but overflows ToInteger, and a 20-digit
// text overflows ToInt64. A NaN has no value at all, so it raises CastError rather than Overflow.
TEST_F(VariantTest, ConversionsOutOfRangeOrWithoutValueRaise) {
    EXPECT_EQ(VariantErrorOf([] { Variant(3e9).ToInteger(); }), Overflow);
    EXPECT_EQ(Variant(3e9).ToInt64(), 3000000000LL);
    EXPECT_EQ(VariantErrorOf([] { Variant(static_cast<qint64>(3000000000LL)).ToInteger(); }), Overflow);
    EXPECT_EQ(VariantErrorOf([] { Variant(1e30).ToInt64(); }), Overflow);
    EXPECT_EQ(VariantErrorOf([] { Variant("99999999999999999999").ToInt64(); }), Overflow);
    EXPECT_EQ(VariantErrorOf([] { Variant(1e300).ToCurrency(); }), Overflow);
    EXPECT_EQ(VariantErrorOf([] { Variant(static_cast<qint64>(INT64_MAX)).ToCurrency(); }), Overflow);
    EXPECT_EQ(VariantErrorOf([] { Variant("1e20").ToCurrency(); }), Overflow);
    EXPECT_EQ(VariantErrorOf([] { Variant(std::numeric_limits<double>::quiet_NaN()).ToInt64(); }), CastError);

    // Unparseable texts raise CastError. This includes "", even though Empty itself converts to 0.
    EXPECT_EQ(VariantErrorOf([] { Variant("abc").ToInteger(); }), CastError);
    EXPECT_EQ(VariantErrorOf([] { Variant("").ToDouble(); }), CastError);
    EXPECT_EQ(VariantErrorOf([] { Variant("yes").ToBoolean(); }), CastError);
    EXPECT_EQ(VariantErrorOf([] { Variant("x").ToDate(); }), CastError);
    EXPECT_EQ(VariantErrorOf([] { Variant("x").ToCurrency(); }), CastError);
    // The second IInterface constructor, given false, makes a varUnknown (see the end of
    // InterfaceKindsHoldAReference). Null, error, dispatch, unknown and array values refuse every
    // conversion, ToString included.
    const Variant NotConvertible[] = {Variant::Null(), Variant::FromError(3), Variant(static_cast<IInterface*>(nullptr)),
                                      Variant(static_cast<IInterface*>(nullptr), false), Variant::ArrayOf({1})};
    for (const Variant& V : NotConvertible) {
        SCOPED_TRACE(V.VarType());
        EXPECT_EQ(VariantErrorOf([&] { V.ToInteger(); }), CastError);
        EXPECT_EQ(VariantErrorOf([&] { V.ToInt64(); }), CastError);
        EXPECT_EQ(VariantErrorOf([&] { V.ToDouble(); }), CastError);
        EXPECT_EQ(VariantErrorOf([&] { V.ToCurrency(); }), CastError);
        EXPECT_EQ(VariantErrorOf([&] { V.ToBoolean(); }), CastError);
        EXPECT_EQ(VariantErrorOf([&] { V.ToDate(); }), CastError);
        EXPECT_EQ(VariantErrorOf([&] { V.ToString(); }), CastError);
    }
    // VarToStr, unlike ToString, maps both Null and Empty to an empty text instead of raising.
    EXPECT_EQ(VarToStr(Variant::Null()), QString());
    EXPECT_EQ(VarToStr(Variant()), QString());
    EXPECT_EQ(VarToStr(Variant(7)), QStringLiteral("7"));
}

TEST_F(VariantTest, OtherConversions) {
    // True converts to -1 in every numeric kind. For currency that is -10000 scaled units, since
    // the scale is 10000 per unit, as "1.0001" giving 10001 shows.
    EXPECT_EQ(Variant(true).ToDouble(), -1.0);
    EXPECT_EQ(Variant(true).ToCurrency().Value, -10000);
    // Texts become Booleans through the names True and False, case-insensitive and trimmed.
    // Otherwise they go through a number, where any nonzero value, 0.5 included, is true.
    EXPECT_TRUE(Variant("TRUE").ToBoolean());
    EXPECT_FALSE(Variant(" false ").ToBoolean());
    EXPECT_FALSE(Variant("0").ToBoolean());
    EXPECT_TRUE(Variant("2").ToBoolean());
    EXPECT_TRUE(Variant("0.5").ToBoolean());
    EXPECT_TRUE(Variant(0.5).ToBoolean());
    EXPECT_TRUE(Variant(-3).ToBoolean());
    EXPECT_FALSE(Variant().ToBoolean());
    EXPECT_TRUE(Variant(Currency::FromScaled(1)).ToBoolean());
    EXPECT_EQ(Variant("1.0001").ToCurrency().Value, 10001);  // exact from the digits
    // 0.03125 is 312.5 scaled units. Half to even gives 312, not 313.
    EXPECT_EQ(Variant(0.03125).ToCurrency().Value, 312);
    EXPECT_EQ(Variant(Currency::FromScaled(12345)).ToExtended(), 1.2345L);
    EXPECT_EQ(Variant("36526.5").ToDate(), 36526.5);
    // A date text is parsed with the current format settings, and 12:00 adds half a day to day
    // 36526.
    EXPECT_EQ(Variant("1/1/2000 12:00").ToDate(), 36526.5);
    EXPECT_EQ(Variant().ToDate(), 0.0);
    EXPECT_EQ(Variant(Currency::FromScaled(15000)).ToDate(), 1.5);
}

// Text parsing and formatting follow FormatSettings' DecimalSeparator. Once it is ',', "1.5" no
// longer parses, ToString writes "1,5", and a text is compared with a number through the same
// separator. The fixture restores the separators afterwards.
TEST_F(VariantTest, TextsUseTheDecimalSeparator) {
    EXPECT_EQ(Variant("1.5").ToDouble(), 1.5);
    EXPECT_THROW(Variant("1,5").ToDouble(), EVariantError);
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    FormatSettings().ThousandSeparator = QLatin1Char('.');
    EXPECT_EQ(Variant("1,5").ToDouble(), 1.5);
    EXPECT_EQ(Variant("1,25").ToCurrency().Value, 12500);
    EXPECT_EQ(VariantErrorOf([] { Variant("1.5").ToDouble(); }), CastError);
    EXPECT_EQ(Variant(1.5).ToString(), QStringLiteral("1,5"));
    EXPECT_EQ(Variant::Compare(Variant("2,5"), Variant(2.5)), R::vrEqual);
}

// Each kind has its own text form. A single prints at its own precision, so 0.1f shows "0.1"
// rather than the digits of its double widening. Large doubles use "1E20". A whole date prints as
// a date only, while a fraction adds the time. Texts keep trailing spaces.
TEST_F(VariantTest, ToStringOfEachKind) {
    struct TextCase {
        Variant V;
        const char* Expected;
    };
    const TextCase Cases[] = {
        {Variant(), ""},
        {Variant(42), "42"},
        {Variant(static_cast<qint64>(INT64_MIN)), "-9223372036854775808"},
        {Variant::FromLongWord(4294967295u), "4294967295"},
        {Variant::FromShortInt(-5), "-5"},
        {Variant(1.5), "1.5"},
        {Variant(0.1), "0.1"},
        {Variant(0.1f), "0.1"},  // a single shows its own precision
        {Variant(1e20), "1E20"},
        {Variant(Currency::FromScaled(12345000)), "1234.5"},
        {Variant::FromDate(36526), "1/1/2000"},
        {Variant::FromDate(36526.5), "1/1/2000 12:00:00 PM"},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant("as is "), "as is "},
        {Variant::FromOleStr(QStringLiteral("ole")), "ole"},
    };
    for (const TextCase& C : Cases) {
        SCOPED_TRACE(C.Expected);
        EXPECT_EQ(C.V.ToString(), QString::fromLatin1(C.Expected));
        // The same text from a variant about to end: a text is moved out
        // (the variant left Empty), any other kind converted in place.
        Variant Ending = C.V;
        EXPECT_EQ(std::move(Ending).ToString(), QString::fromLatin1(C.Expected));
        const bool Text = C.V.VarType() == varString || C.V.VarType() == varOleStr;
        EXPECT_EQ(Ending.VarType(), Text ? quint16(varEmpty) : C.V.VarType());  // NOLINT: inspected after the move
    }
    EXPECT_THROW(Variant::Null().ToString(), EVariantError);
}

TEST_F(VariantTest, AsTypeConvertsAndChecksTheRange) {
    struct AsTypeCase {
        Variant V;
        quint16 Target;
        const char* Text;  // the converted value's text
    };
    const AsTypeCase Good[] = {
        {Variant(2.5), varInteger, "2"},
        {Variant(42), varOleStr, "42"},
        {Variant(42), varString, "42"},
        {Variant("12"), varInt64, "12"},
        {Variant("12"), varSmallint, "12"},
        {Variant(-128), varShortInt, "-128"},
        {Variant(255), varByte, "255"},
        {Variant(65535), varWord, "65535"},
        {Variant(static_cast<qint64>(4294967295LL)), varLongWord, "4294967295"},
        {Variant(5), varBoolean, "True"},
        {Variant("1.5"), varCurrency, "1.5"},
        {Variant(1.5), varSingle, "1.5"},
        {Variant(1), varDouble, "1"},
        {Variant(36526), varDate, "1/1/2000"},
        {Variant(7), varVariant, "7"},
        {Variant(), varInteger, "0"},
        {Variant(), varOleStr, ""},
    };
    for (const AsTypeCase& C : Good) {
        SCOPED_TRACE(C.Text);
        const Variant Converted = C.V.AsType(C.Target);
        const quint16 Expected = C.Target == varVariant ? C.V.VarType() : C.Target;
        EXPECT_EQ(Converted.VarType(), Expected);
        EXPECT_EQ(Converted.ToString(), QString::fromLatin1(C.Text));
        EXPECT_EQ(VarAsType(C.V, C.Target).VarType(), Expected);
    }
    // Each target checks its range. For example, Byte refuses 300 and -1, and ShortInt takes -128
    // but refuses 128. Null refuses every target except varNull, and unparseable text refuses
    // varDouble. varDispatch and varError are not reachable from an integer, and neither an array
    // to a scalar nor a scalar to an array kind converts.
    const AsTypeCase Bad[] = {
        {Variant(300), varByte, nullptr},
        {Variant(-1), varByte, nullptr},
        {Variant(-1), varWord, nullptr},
        {Variant(-1), varLongWord, nullptr},
        {Variant(70000), varSmallint, nullptr},
        {Variant(128), varShortInt, nullptr},
        {Variant(3e9), varInteger, nullptr},
        {Variant(1e39), varSingle, nullptr},
        {Variant::Null(), varInteger, nullptr},
        {Variant::Null(), varOleStr, nullptr},
        {Variant("abc"), varDouble, nullptr},
        {Variant(1), varDispatch, nullptr},
        {Variant(1), varError, nullptr},
        {Variant::ArrayOf({1}), varInteger, nullptr},
        {Variant(1), static_cast<quint16>(varArray | varInteger), nullptr},
    };
    for (const AsTypeCase& C : Bad) {
        SCOPED_TRACE(C.Target);
        EXPECT_THROW(C.V.AsType(C.Target), EVariantError);
    }
    // Converting to varNull or varEmpty succeeds from both values shown here, an integer and a
    // Null.
    EXPECT_TRUE(Variant(5).AsType(varNull).IsNull());
    EXPECT_TRUE(Variant(5).AsType(varEmpty).IsEmpty());
    EXPECT_TRUE(Variant::Null().AsType(varNull).IsNull());
}

// CreateArray(1, 3) makes an array with inclusive bounds 1..3 of kind varArray|varVariant, and its
// elements start Empty. An index outside the bounds, INT_MIN included, raises OutOfBounds rather
// than wrapping around.
TEST_F(VariantTest, ArraysHaveBoundsAndCopyOnWrite) {
    Variant A = Variant::CreateArray(1, 3);
    EXPECT_EQ(A.VarType(), varArray | varVariant);
    EXPECT_EQ(A.BaseType(), varVariant);
    EXPECT_TRUE(A.IsArray());
    EXPECT_TRUE(VarIsArray(A));
    EXPECT_EQ(A.ArrayDimCount(), 1);
    EXPECT_EQ(A.ArrayLowBound(), 1);
    EXPECT_EQ(A.ArrayHighBound(), 3);
    EXPECT_TRUE(A.GetElement(1).IsEmpty());
    EXPECT_EQ(VariantErrorOf([&] { A.GetElement(0); }), OutOfBounds);
    EXPECT_EQ(VariantErrorOf([&] { A.GetElement(4); }), OutOfBounds);
    EXPECT_EQ(VariantErrorOf([&] { A.PutElement(4, 1); }), OutOfBounds);
    EXPECT_EQ(VariantErrorOf([&] { A.GetElement(INT_MIN); }), OutOfBounds);

    A.PutElement(2, Variant("x"));
    A.PutElement(3, Variant::ArrayOf({1, 2}));
    EXPECT_EQ(A.GetElement(2).ToString(), QStringLiteral("x"));
    EXPECT_EQ(A.GetElement(2).VarType(), varString);
    EXPECT_EQ(A.GetElement(3).GetElement(1).ToInteger(), 2);

    // Copies share the elements until one of them writes.
    Variant B = A;
    B.PutElement(2, 99);
    EXPECT_EQ(A.GetElement(2).ToString(), QStringLiteral("x"));
    EXPECT_EQ(B.GetElement(2).ToInteger(), 99);
    A.PutElement(1, true);
    EXPECT_TRUE(B.GetElement(1).IsEmpty());
    // With three variants sharing one array, a write through C leaves both D and B on the
    // unchanged data.
    Variant C = B;
    Variant D = C;
    C.PutElement(1, 5);
    EXPECT_TRUE(D.GetElement(1).IsEmpty());
    EXPECT_TRUE(B.GetElement(1).IsEmpty());

    // An array put into itself holds its former contents.
    Variant E = Variant::ArrayOf({1, 2});
    // Putting E into its own element 0 stores E as it was before the write. Element 0 then holds
    // [1, 2], not a reference back to E itself.
    E.PutElement(0, E);
    EXPECT_TRUE(E.GetElement(0).IsArray());
    EXPECT_EQ(E.GetElement(0).GetElement(0).ToInteger(), 1);
    EXPECT_EQ(E.GetElement(1).ToInteger(), 2);

    // A high bound one below the low bound gives an array with no elements. Two below raises.
    // Element kinds varDispatch and varNull are refused.
    const Variant Empty = Variant::CreateArray(0, -1);
    EXPECT_EQ(Empty.ArrayHighBound(), -1);
    EXPECT_EQ(VariantErrorOf([&] { Empty.GetElement(0); }), OutOfBounds);
    EXPECT_THROW(Variant::CreateArray(0, -2), EVariantError);
    EXPECT_THROW(Variant::CreateArray(0, 1, varDispatch), EVariantError);
    EXPECT_THROW(Variant::CreateArray(0, 1, varNull), EVariantError);

    const Variant Scalar(1);
    EXPECT_EQ(VariantErrorOf([&] { Scalar.GetElement(0); }), QStringLiteral("Variant is not an array"));
    EXPECT_THROW(Scalar.ArrayLowBound(), EVariantError);

    // ArrayOf starts at index 0, and each element keeps the kind of its initializer.
    const Variant L = Variant::ArrayOf({1, "two", 3.5});
    EXPECT_EQ(L.ArrayLowBound(), 0);
    EXPECT_EQ(L.ArrayHighBound(), 2);
    EXPECT_EQ(L.GetElement(1).VarType(), varString);
    EXPECT_EQ(L.GetElement(2).VarType(), varDouble);
}

// In a typed array, each element starts as the empty value of the element kind ("", 0 or false).
// PutElement converts the value it stores, so 42 becomes "42", and 2.5 becomes 2 by half-to-even
// rounding.
TEST_F(VariantTest, TypedArraysConvertTheirElements) {
    Variant S = Variant::CreateArray(0, 1, varOleStr);
    EXPECT_EQ(S.VarType(), varArray | varOleStr);
    EXPECT_EQ(S.GetElement(0).VarType(), varOleStr);
    EXPECT_EQ(S.GetElement(0).ToString(), QString());
    S.PutElement(1, 42);
    EXPECT_EQ(S.GetElement(1).VarType(), varOleStr);
    EXPECT_EQ(S.GetElement(1).ToString(), QStringLiteral("42"));

    Variant I = Variant::CreateArray(5, 6, varInteger);
    EXPECT_EQ(I.GetElement(5).VarType(), varInteger);
    EXPECT_EQ(I.GetElement(5).ToInteger(), 0);
    I.PutElement(6, 2.5);
    EXPECT_EQ(I.GetElement(6).VarType(), varInteger);
    EXPECT_EQ(I.GetElement(6).ToInteger(), 2);
    // Shared keeps a second reference to the array while the put fails. Element 6 still reads 2
    // afterwards, so a failed conversion leaves the stored data as it was.
    const Variant Shared = I;
    EXPECT_THROW(I.PutElement(6, "abc"), EVariantError);
    EXPECT_EQ(I.GetElement(6).ToInteger(), 2);  // unchanged after a failed conversion
    EXPECT_THROW(I.PutElement(5, 3e9), EVariantError);

    const Variant B = Variant::CreateArray(0, 0, varBoolean);
    EXPECT_EQ(B.GetElement(0).VarType(), varBoolean);
    EXPECT_FALSE(B.GetElement(0).ToBoolean());
}

// A reference-counted object for the interface kinds.
class TCounted final : public IInterface {
public:
    // The stub clears Obj and returns a non-zero result, so it offers no interface. Only the
    // reference count matters to the tests.
    HRESULT QueryInterface(const QUuid&, void** Obj) override {
        *Obj = nullptr;
        return -1;
    }
    // Refs counts AddRef and Release calls, so the test can read how many references the variants
    // still hold.
    int _AddRef() override { return ++Refs; }
    int _Release() override { return --Refs; }
    int Refs = 0;
};

// The pointer constructor makes a varDispatch and takes one reference. A copy or copy assignment
// takes another. A move takes none. Overwriting a holder releases its reference.
// AsType(varUnknown) and ArrayOf each add one. Leaving the block must bring the count back to 0.
TEST_F(VariantTest, InterfaceKindsHoldAReference) {
    TCounted Obj;
    {
        Variant V(&Obj);
        EXPECT_EQ(V.VarType(), varDispatch);
        EXPECT_EQ(Obj.Refs, 1);
        EXPECT_EQ(V.ToInterface(), &Obj);
        Variant Copy = V;
        EXPECT_EQ(Obj.Refs, 2);
        Variant Assigned;
        Assigned = Copy;
        EXPECT_EQ(Obj.Refs, 3);
        Variant Moved = std::move(Copy);
        EXPECT_EQ(Obj.Refs, 3);
        Assigned = Variant(1);
        EXPECT_EQ(Obj.Refs, 2);
        const Variant Unknown = V.AsType(varUnknown);
        EXPECT_EQ(Unknown.VarType(), varUnknown);
        EXPECT_EQ(Unknown.ToInterface(), &Obj);
        EXPECT_EQ(Obj.Refs, 3);
        Variant Arr = Variant::ArrayOf({V});
        EXPECT_EQ(Obj.Refs, 4);
        // ToInterface on a non-interface kind answers nullptr rather than raising. ToString and
        // ToQVariant on an interface raise.
        EXPECT_EQ(Variant(1).ToInterface(), nullptr);
        EXPECT_THROW(V.ToString(), EVariantError);
        EXPECT_THROW(V.ToQVariant(), EVariantError);
    }
    EXPECT_EQ(Obj.Refs, 0);
    const Variant NullUnknown(static_cast<IInterface*>(nullptr), false);
    EXPECT_EQ(NullUnknown.VarType(), varUnknown);
    EXPECT_EQ(NullUnknown.ToInterface(), nullptr);
}

// Empty maps to an invalid QVariant and Null maps to a Nullptr QVariant. In the other direction, a
// typed but null QVariant also becomes Null.
TEST_F(VariantTest, QtEdge) {
    EXPECT_FALSE(Variant().ToQVariant().isValid());
    EXPECT_TRUE(Variant::FromQVariant(QVariant()).IsEmpty());
    const QVariant QNull = Variant::Null().ToQVariant();
    EXPECT_EQ(QNull.typeId(), QMetaType::Nullptr);
    EXPECT_TRUE(Variant::FromQVariant(QNull).IsNull());
    EXPECT_TRUE(Variant::FromQVariant(QVariant(QMetaType::fromType<int>())).IsNull());  // a typed null

    struct RoundTrip {
        Variant V;
        int QtType;
    };
    // Each of these kinds has its own Qt type, so the round trip gives back the exact kind and an
    // equal value.
    const RoundTrip Trips[] = {
        {Variant(static_cast<qint16>(-3)), QMetaType::Short},
        {Variant(7), QMetaType::Int},
        {Variant::FromShortInt(-8), QMetaType::SChar},
        {Variant(static_cast<quint8>(200)), QMetaType::UChar},
        {Variant::FromWord(60000), QMetaType::UShort},
        {Variant::FromLongWord(4000000000u), QMetaType::UInt},
        {Variant(static_cast<qint64>(1) << 40), QMetaType::LongLong},
        {Variant(1.25f), QMetaType::Float},
        {Variant(2.5), QMetaType::Double},
        {Variant(true), QMetaType::Bool},
        {Variant("text"), QMetaType::QString},
    };
    for (const RoundTrip& T : Trips) {
        SCOPED_TRACE(T.V.VarType());
        const QVariant Q = T.V.ToQVariant();
        EXPECT_EQ(Q.typeId(), T.QtType);
        const Variant Back = Variant::FromQVariant(Q);
        EXPECT_EQ(Back.VarType(), T.V.VarType());
        EXPECT_EQ(Variant::Compare(Back, T.V), R::vrEqual);
    }
    // Currency and OleStr have no Qt type of their own. They leave as a double and a QString, so
    // their round trip does not keep the kind.
    EXPECT_EQ(Variant(Currency::FromScaled(15000)).ToQVariant(), QVariant(1.5));
    EXPECT_EQ(Variant::FromOleStr(QStringLiteral("o")).ToQVariant(), QVariant(QStringLiteral("o")));

    // A date becomes a QDateTime down to the millisecond, and converting back gives a varDate with
    // the same time, 45 ms included.
    const TDateTime When = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
    const QVariant QWhen = Variant::FromDate(When).ToQVariant();
    EXPECT_EQ(QWhen.typeId(), QMetaType::QDateTime);
    EXPECT_EQ(QWhen.toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 45)));
    const Variant BackWhen = Variant::FromQVariant(QWhen);
    EXPECT_EQ(BackWhen.VarType(), varDate);
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), BackWhen.ToDate()),
              QStringLiteral("2024-03-05 14:07:09.045"));
    // Before day 0, the time fraction counts away from zero. So 06:00, a quarter day, on the day
    // numbered -1 gives -1.25, not -0.75.
    const Variant Old = Variant::FromQVariant(QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_EQ(Old.ToDate(), -1.25);
    // A QDate maps to a whole day number and a QTime to a fraction of a day, so noon is 0.5.
    EXPECT_EQ(Variant::FromQVariant(QDate(2000, 1, 1)).ToDate(), 36526);
    EXPECT_EQ(Variant::FromQVariant(QTime(12, 0)).ToDate(), 0.5);

    // An array becomes a QVariantList, with its Null element as a Nullptr QVariant. Converting
    // back gives a varArray|varVariant with a Null element.
    const QVariant QList = Variant::ArrayOf({1, "a", Variant::Null()}).ToQVariant();
    ASSERT_EQ(QList.typeId(), QMetaType::QVariantList);
    const QVariantList L = QList.toList();
    ASSERT_EQ(L.size(), 3);
    EXPECT_EQ(L[0], QVariant(1));
    EXPECT_EQ(L[1], QVariant(QStringLiteral("a")));
    EXPECT_EQ(L[2].typeId(), QMetaType::Nullptr);
    const Variant Arr = Variant::FromQVariant(QList);
    EXPECT_EQ(Arr.VarType(), varArray | varVariant);
    EXPECT_EQ(Arr.GetElement(1).ToString(), QStringLiteral("a"));
    EXPECT_TRUE(Arr.GetElement(2).IsNull());
    // A QStringList becomes an array from index 0, so two names give a high bound of 1.
    const Variant Names = Variant::FromQVariant(QStringList{QStringLiteral("x"), QStringLiteral("y")});
    EXPECT_EQ(Names.ArrayHighBound(), 1);
    EXPECT_EQ(Names.GetElement(1).ToString(), QStringLiteral("y"));
    // A QByteArray arrives as a text.
    EXPECT_EQ(Variant::FromQVariant(QVariant(QByteArray("b\xc3\xa9"))).ToString(), QStringLiteral("b\u00e9"));
    // 2^63 as an unsigned 64-bit value is beyond the int64 range, so it becomes a double.
    EXPECT_EQ(Variant::FromQVariant(QVariant(static_cast<qulonglong>(1) << 63)).VarType(), varDouble);
}

// ztest::Allocations counts heap allocations. The loop of comparisons and copies of scalars and
// shared texts must leave it unchanged.
TEST_F(VariantTest, ScalarsAndKeyComparisonsDoNotAllocate) {
    const Variant S1("alpha"), S2("alphb"), S3 = Variant::FromOleStr(QStringLiteral("alpha"));
    const Variant I1(1), I2(static_cast<qint64>(2)), I3(static_cast<qint16>(1));
    const long Before = ztest::Allocations;
    int Less = 0;
    for (int K = 0; K < 1000; ++K) {
        Less += Variant::Compare(S1, S2) == R::vrLessThan;
        Less += Variant::Compare(S1, S3) == R::vrEqual;
        Less += Variant::Compare(I1, I2) == R::vrLessThan;
        Less += Variant::Compare(I1, I3) == R::vrEqual;
        Less += S1 == S3;
        Variant Copy = I1;  // scalar kinds live inside the Variant
        Variant Other(2.5);
        Other = Copy;
        Variant Text = S1;  // a shared string, not a new one
        Less += Text == S1;
    }
    EXPECT_EQ(ztest::Allocations, Before);
    // Each of the 1000 iterations adds 1 six times when every comparison gives its expected
    // answer, which makes 6000.
    EXPECT_EQ(Less, 6000);
    // The counter does see allocations: an array does allocate.
    const Variant Arr = Variant::ArrayOf({1});
    EXPECT_GT(ztest::Allocations, Before);
}

}  // namespace
