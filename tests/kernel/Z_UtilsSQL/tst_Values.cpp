// Tests of the dialect settings, SQL literals (numbers in the C form
// whatever the process's separators, exact and round-tripping) and filter
// terms.
#include "SysUtils.h"
#include "Variant.h"
#include "Z_UtilsSQL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

// Checks that the SQL helper's dialect globals start at the values the tests expect, that
// SQLMakeValue turns variants into literals whose numbers do not depend on the process's
// separators, that SQLGetValue reads those literals back (and still reads the process's own
// decimal form), and that SQLMakeFilterExpr builds comparison terms. The fixture copies the
// kernel's format settings in SetUp and puts them back in TearDown, together with the quote, date,
// null and true dialect globals, so each test may change any of these. PrintTo lets gtest print
// QString values in failure messages as quoted text.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace {

// The case tables hold plain char literals, and every comparison goes through this UTF-8
// conversion.
QString U(const char* S) { return QString::fromUtf8(S); }

// Starts every test from the kernel's format settings with "/" as date
// separator and puts back what a test changed, the dialect included.
class SQLValues : public ::testing::Test {
protected:
    // The copy is taken before the change so TearDown restores the host's own settings; the "/"
    // separator makes the expected date literals such as "#31/12/99#" hold whatever the host
    // default is.
    void SetUp() override {
        Saved = FormatSettings();
        FormatSettings().DateSeparator = QLatin1Char('/');
    }
    void TearDown() override {
        FormatSettings() = Saved;
        // Only the dialect globals the tests here change are reset; a new test that alters another
        // global must reset it as well.
        ZSQL_QUOTE = QLatin1Char('\'');
        ZSQL_DATE = QLatin1Char('#');
        ZSQL_NULL = QStringLiteral("NULL");
        ZSQL_TRUE = QStringLiteral("TRUE");
    }
    TFormatSettings Saved;
};

TEST_F(SQLValues, StartValuesOfTheDialect) {
    EXPECT_EQ(ZSQL_QUOTE, QLatin1Char('\''));
    EXPECT_EQ(ZSQL_DATE, QLatin1Char('#'));
    EXPECT_EQ(ZSQL_LIKEANY, QLatin1Char('%'));
    EXPECT_EQ(ZSQL_LIKEONE, QLatin1Char('_'));
    EXPECT_EQ(ZSQL_TRUE, "TRUE");
    EXPECT_EQ(ZSQL_FALSE, "FALSE");
    EXPECT_EQ(ZSQL_NOT, "NOT");
    EXPECT_EQ(ZSQL_NULL, "NULL");
    EXPECT_EQ(ZSQL_ISNULL, "IS NULL");
    // SQL_OPERATORS is indexed by TSQLCompareOp, so the loop relies on opEqual through opLike
    // being consecutive and in this order, each operator padded by one space on either side.
    const char* const Operators[] = {" = ", " <> ", " > ", " >= ", " < ", " <= ", " IN ", " LIKE "};
    for (int Op = opEqual; Op <= opLike; ++Op)
        EXPECT_EQ(QString(SQL_OPERATORS[Op]), U(Operators[Op]));
    // The name comes from the enum's type info, so it must match the identifier exactly.
    EXPECT_EQ(GetEnumName(TypeInfoOf<TSQLCompareOp>(), opGreaterEqual), "opGreaterEqual");
    TSQLCompareOps Ops{opIn, opLike};
    EXPECT_TRUE(Ops.Contains(opLike));
}

TEST_F(SQLValues, MakeValue) {
    // The kernel's defaults: decimal separator ",", thousand separator ".".
    ASSERT_EQ(FormatSettings().DecimalSeparator, QLatin1Char(','));
    // Each case pairs a variant with its literal under the comma-decimal defaults: Empty, Null, an
    // error, NaN and infinity give NULL; quotes inside text are doubled; integers carry no
    // grouping; doubles take the shortest C form that reads back exactly (1.0/3 gives 16 digits);
    // a single is widened to double first; currency shows up to four decimals; dates become
    // day/month/two-digit year between ZSQL_DATE with the time of day dropped; an array gives "".
    const struct {
        Variant V;
        const char* Literal;
    } Cases[] = {
        {Variant(), "NULL"},
        {Variant::Null(), "NULL"},
        {Variant::FromError(5), "NULL"},
        {Variant(true), "TRUE"},
        {Variant(false), "FALSE"},
        {Variant("it's"), "'it''s'"},
        {Variant::FromOleStr(U("O'Brien")), "'O''Brien'"},
        {Variant(""), "''"},
        {Variant("a\r\nb"), "'a\r\nb'"},
        {Variant(5), "5"},
        {Variant(static_cast<qint16>(-7)), "-7"},
        {Variant(static_cast<quint8>(200)), "200"},
        {Variant(static_cast<quint32>(4000000000u)), "4000000000"},
        {Variant(static_cast<qint64>(9007199254740993LL)), "9007199254740993"},
        {Variant(std::numeric_limits<qint64>::min()), "-9223372036854775808"},
        {Variant(1234567), "1234567"},  // no grouping
        {Variant(2.5), "2.5"},
        {Variant(-0.5), "-0.5"},
        {Variant(0.1), "0.1"},
        {Variant(3.0), "3"},
        {Variant(1e20), "1e+20"},
        {Variant(1.0 / 3), "0.3333333333333333"},
        {Variant(0.1f), "0.10000000149011612"},  // the single's own double value
        {Variant(std::nan("")), "NULL"},
        {Variant(std::numeric_limits<double>::infinity()), "NULL"},
        {Variant(Currency::FromDouble(1234.5)), "1234.5"},
        {Variant(Currency::FromScaled(-1)), "-0.0001"},
        {Variant(Currency::FromInt(5)), "5"},
        {Variant(MinCurrency), "-922337203685477.5808"},
        {Variant(MaxCurrency), "922337203685477.5807"},
        {Variant::FromDate(EncodeDate(1999, 12, 31)), "#31/12/99#"},
        {Variant::FromDate(EncodeDate(2003, 1, 5) + 0.75), "#05/01/03#"},
        {Variant::ArrayOf({Variant(1)}), ""},  // an array is no literal
    };
    // Streaming the literal names the failing case in the gtest output.
    for (const auto& C : Cases)
        EXPECT_EQ(SQLMakeValue(C.V), U(C.Literal)) << C.Literal;

    // The same under other separators; the date follows the date separator.
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    FormatSettings().ThousandSeparator = QLatin1Char(',');
    FormatSettings().DateSeparator = QLatin1Char('-');
    // With "," now the thousand separator and "." the decimal one, 1234.25 still comes out as
    // "1234.25", so the number form ignores both separators.
    EXPECT_EQ(SQLMakeValue(Variant(1234.25)), "1234.25");
    EXPECT_EQ(SQLMakeValue(Variant(Currency::FromDouble(1234.5))), "1234.5");
    // Only the date follows the process settings: the "-" separator appears between day, month and
    // year.
    EXPECT_EQ(SQLMakeValue(Variant::FromDate(EncodeDate(1999, 12, 31))), "#31-12-99#");
}

// Each call reads the current globals: a double-quote ZSQL_QUOTE doubles the embedded double
// quotes but leaves single quotes alone, ZSQL_DATE frames dates, and the lower-case ZSQL_NULL is
// used for an Empty variant.
TEST_F(SQLValues, MakeValueReadsTheDialectAtEachCall) {
    ZSQL_QUOTE = QLatin1Char('"');
    ZSQL_DATE = QLatin1Char('\'');
    ZSQL_NULL = QStringLiteral("null");
    EXPECT_EQ(SQLMakeValue(Variant("say \"hi\" 'x'")), "\"say \"\"hi\"\" 'x'\"");
    EXPECT_EQ(SQLMakeValue(Variant::FromDate(EncodeDate(1999, 12, 31))), "'31/12/99'");
    EXPECT_EQ(SQLMakeValue(Variant()), "null");
    // SQLGetValue follows the changed quote as well: the doubled "" inside the literal collapses
    // to one character.
    EXPECT_EQ(SQLGetValue(U("\"a\"\"b\"")).ToString(), "a\"b");
    // The null filter term uses ZSQL_ISNULL, not ZSQL_NULL, so it stays in upper case after
    // ZSQL_NULL was changed.
    EXPECT_EQ(SQLMakeFilterExpr(U("x"), Variant::Null(), opEqual, false), "X IS NULL");
}

TEST_F(SQLValues, GetValue) {
    // Surrounding blanks are ignored, quoted text ends at the first quote that is not doubled,
    // booleans ignore case, whole numbers come back as integers (2.0 and 1e3 included) and widen
    // to qint64 past the qint32 range, unreadable text such as "abc", "NULL" or "1e" gives integer
    // 0, a bad date gives Null and blank input gives Empty.
    const struct {
        const char* Literal;
        Variant V;
    } Cases[] = {
        {"'it''s'", Variant("it's")},
        {" 'a b ' ", Variant("a b ")},
        {"''", Variant("")},
        {"'a'b'", Variant("a")},  // up to the first single quote
        {" true ", Variant(true)},
        {"False", Variant(false)},
        {"12", Variant(12)},
        {"-12", Variant(-12)},
        {"+7", Variant(7)},
        {"2.0", Variant(2)},     // a whole number is the integer
        {"1e3", Variant(1000)},
        {"2.5", Variant(2.5)},   // whatever the process's decimal separator
        {"-0.5", Variant(-0.5)},
        {".5", Variant(0.5)},
        {"1.234", Variant(1.234)},  // "." is no thousand separator here
        {"1e+20", Variant(1e20)},
        {"9007199254740993", Variant(static_cast<qint64>(9007199254740993LL))},
        {"-2147483648", Variant(std::numeric_limits<qint32>::min())},
        {"2147483648", Variant(static_cast<qint64>(2147483648LL))},
        {"2,5", Variant(2.5)},  // the process's own form still reads
        {"abc", Variant(0)},
        {"NULL", Variant(0)},
        {"1e", Variant(0)},
        {"#31/12/99#", Variant::FromDate(EncodeDate(1999, 12, 31))},
        {"#no date#", Variant::Null()},
        {"#", Variant::Null()},
        {"", Variant()},
        {"   ", Variant()},
    };
    // Every case checks the variant type; only values that are neither Empty nor Null are also
    // compared for equality.
    for (const auto& C : Cases) {
        const Variant R = SQLGetValue(U(C.Literal));
        EXPECT_EQ(R.VarType(), C.V.VarType()) << C.Literal;
        if (!C.V.IsEmpty() && !C.V.IsNull()) {
            EXPECT_TRUE(R == C.V) << C.Literal << " gives " << VarToStr(R).toStdString();
        }
    }
}

// Each value must read back equal and with the same variant type under both separator setups;
// 5e-324 and the largest double test full precision at the range ends, and 9007199254740993, which
// is 2^53+1 and so cannot be held by a double, shows that integers never pass through a double.
TEST_F(SQLValues, LiteralsReadBackUnchanged) {
    const Variant Values[] = {
        Variant(2.5),
        Variant(0.1),
        Variant(-1234567.890625),
        Variant(1e20),
        Variant(5e-324),
        Variant(std::numeric_limits<double>::max()),
        Variant(static_cast<qint64>(9007199254740993LL)),
        Variant(std::numeric_limits<qint64>::max()),
        Variant(std::numeric_limits<qint64>::min()),
        Variant(-42),
        Variant("x'y"),
        Variant(true),
    };
    for (const QChar Decimal : {QLatin1Char(','), QLatin1Char('.')}) {
        FormatSettings().DecimalSeparator = Decimal;
        // The thousand separator is always set to the other character so the two separators never
        // coincide.
        FormatSettings().ThousandSeparator = Decimal == u',' ? QLatin1Char('.') : QLatin1Char(',');
        for (const Variant& V : Values) {
            const QString Literal = SQLMakeValue(V);
            const Variant R = SQLGetValue(Literal);
            EXPECT_TRUE(R == V) << Literal.toStdString();
            EXPECT_EQ(R.VarType(), V.VarType()) << Literal.toStdString();
        }
    }
    // Currency comes back as the same amount.
    EXPECT_EQ(SQLGetValue(SQLMakeValue(Variant(Currency::FromDouble(1234.5)))).ToDouble(), 1234.5);
}

TEST_F(SQLValues, FilterExpressions) {
    // Field names are upper-cased unless quoted or in brackets; a Null or Empty value gives IS
    // NULL for any operator except opNotEqual, which gives NOT (... IS NULL); Brackets wraps the
    // whole term; opIn takes the value as an ordinary quoted literal, not as a list.
    const struct {
        const char* Field;
        Variant V;
        TSQLCompareOp Op;
        bool Brackets;
        const char* Term;
    } Cases[] = {
        {"name", Variant("Smith"), opEqual, false, "NAME = 'Smith'"},
        {"Age", Variant(30), opGreater, true, "(AGE > 30)"},
        {"City", Variant::Null(), opNotEqual, false, "NOT (CITY IS NULL)"},
        {"City", Variant::Null(), opLike, false, "CITY IS NULL"},
        {"City", Variant(), opIn, true, "(CITY IS NULL)"},
        {"City", Variant(), opNotEqual, true, "(NOT (CITY IS NULL))"},
        {"X", Variant("(1,2)"), opIn, false, "X IN '(1,2)'"},
        {"name", Variant("Sm%"), opLike, false, "NAME LIKE 'Sm%'"},
        {"p.amount", Variant(2.5), opLessEqual, false, "P.AMOUNT <= 2.5"},
        {"a", Variant(false), opGreaterEqual, false, "A >= FALSE"},
        {"a", Variant(1), opLess, false, "A < 1"},
        {"a", Variant(1), opNotEqual, false, "A <> 1"},
        {"\"Name\"", Variant(1), opEqual, false, "\"Name\" = 1"},  // a quoted name keeps its case
        {"[Ship Date]", Variant::FromDate(EncodeDate(1999, 12, 31)), opEqual, true, "([Ship Date] = #31/12/99#)"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(SQLMakeFilterExpr(U(C.Field), C.V, C.Op, C.Brackets), U(C.Term)) << C.Term;
}

}  // namespace
