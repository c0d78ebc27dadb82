// Tests of the key routines (validity, order, equality, text), the variant
// state tests and the array-of-constants readers; and that the key
// comparisons of the cache's hot path allocate nothing.
#include "Classes.h"
#include "Variant.h"
#include "Z_Utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>
#include <new>
#include <ostream>

#include "AllocationCounter.h"

// Lets gtest show a failing QString value as quoted text in its messages.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace {

// A reference-counted interface for the interface kinds of Variant.
class TTestInterface final : public IInterface {
public:
    // Every query fails with a null result, so only reference counting is exercised.
    HRESULT QueryInterface(const QUuid&, void** Obj) override {
        *Obj = nullptr;
        return -1;
    }
    int _AddRef() override { return ++Refs; }
    // _Release only counts down and never deletes, so the object can live on a test's stack.
    int _Release() override { return --Refs; }
    int Refs = 0;
};

class TPlain : public TObject {
    Z_DECLARE_CLASS(TPlain, TObject)
};
Z_IMPLEMENT_CLASS_INLINE(TPlain) {}

// Builds an array typed as OLE strings, with bounds 0 to size - 1, filled in list order; an empty
// list gives bounds 0 to -1.
Variant OleStrings(std::initializer_list<const char*> Texts) {
    Variant A = Variant::CreateArray(0, static_cast<int>(Texts.size()) - 1, varOleStr);
    int I = 0;
    for (const char* T : Texts)
        A.PutElement(I++, Variant::FromOleStr(QString::fromLatin1(T)));
    return A;
}

TEST(Keys, Validity) {
    TTestInterface Intf;
    // Any value is a valid key, even 0, empty text or false. So is a dispatch interface, and so is
    // an array, whether of empty elements or of none. Empty, null and a plain interface are not
    // valid.
    EXPECT_TRUE(KeyValid(Variant(0)));
    EXPECT_TRUE(KeyValid(Variant("")));
    EXPECT_TRUE(KeyValid(Variant(false)));
    EXPECT_TRUE(KeyValid(Variant(&Intf, true)));  // a dispatch interface is a value
    EXPECT_TRUE(KeyValid(Variant::ArrayOf({Variant(), Variant()})));
    EXPECT_TRUE(KeyValid(Variant::ArrayOf({})));
    EXPECT_FALSE(KeyValid(Variant()));
    EXPECT_FALSE(KeyValid(Variant::Null()));
    EXPECT_FALSE(KeyValid(Variant(&Intf, false)));

    // IsNull holds only for null, while IsValue rejects both null and empty.
    EXPECT_TRUE(IsNull(Variant::Null()));
    EXPECT_FALSE(IsNull(Variant()));
    EXPECT_FALSE(IsValue(Variant()));
    EXPECT_FALSE(IsValue(Variant::Null()));
    EXPECT_TRUE(IsValue(Variant(0)));
}

TEST(Keys, Order) {
    TTestInterface Intf;
    // An array with bounds 1 to 2 and no element set.
    const Variant From1 = Variant::CreateArray(1, 2);
    // Empty sorts below everything, and null below any value. Two texts compare by character code,
    // then length. A text against a number compares as numbers when it reads as one and otherwise
    // counts as equal. NaN sorts above a number, and a scalar below an array. Arrays compare
    // element by element, and a missing or incomparable element makes the pair equal.
    const struct {
        Variant A, B;
        bool CompareType;
        int Result;
    } Cases[] = {
        {Variant(1), Variant(2), false, -1},
        {Variant(2), Variant(1), false, 1},
        {Variant(5), Variant(5), false, 0},
        {Variant(3), Variant(3.0), false, 0},
        {Variant(3), Variant(3.0), true, -1},  // code 3 against code 5
        {Variant(3.0), Variant(3), true, 1},
        {Variant(static_cast<qint16>(7)), Variant(1), true, -1},  // the codes decide first
        {Variant(), Variant(1), false, -1},
        {Variant(1), Variant(), false, 1},
        {Variant(), Variant(), false, 0},
        {Variant(), Variant(""), false, -1},  // empty is below everything
        {Variant("abc"), Variant(5), false, 0},  // cannot be compared: equal
        {Variant::Null(), Variant(5), false, -1},
        {Variant(5), Variant::Null(), false, 1},
        {Variant::Null(), Variant::Null(), false, 0},
        {Variant("10"), Variant(9), false, 1},  // as numbers
        {Variant("10"), Variant("9"), false, -1},  // as texts
        {Variant("a"), Variant("B"), false, 1},  // by character code, with case
        {Variant("ab"), Variant("abc"), false, -1},
        {Variant::FromOleStr(QStringLiteral("x")), Variant("x"), false, 0},
        {Variant::FromOleStr(QStringLiteral("x")), Variant("x"), true, -1},
        {Variant(&Intf, true), Variant(1), false, 0},
        {Variant(std::nan("")), Variant(1.0), false, 1},
        {Variant::ArrayOf({1}), Variant(1), false, 1},
        {Variant(1), Variant::ArrayOf({1}), false, -1},
        {Variant::ArrayOf({1, 2}), Variant::ArrayOf({1, 3}), false, -1},
        {Variant::ArrayOf({1, 3}), Variant::ArrayOf({1, 2}), false, 1},
        {Variant::ArrayOf({1, 2}), Variant::ArrayOf({1, 2, 3}), false, 0},
        {Variant::ArrayOf({1, 2, 3}), Variant::ArrayOf({1, 2}), false, 0},  // B lacks index 2
        {Variant::ArrayOf({"a", 1}), Variant::ArrayOf({"a", "x"}), false, 0},
        {From1, Variant::ArrayOf({1, 2}), false, 1},
        {Variant::ArrayOf({1, 2}), From1, false, -1},
        {Variant::ArrayOf({1, "b"}), Variant::ArrayOf({1, "a"}), false, 1},
        {Variant::ArrayOf({1, 2}), Variant::ArrayOf({1, 2.0}), true, -1},
        {Variant::ArrayOf({}), Variant::ArrayOf({1}), false, 0},
    };
    // Counts rows so each failure names the row it came from.
    int Row = 0;
    for (const auto& C : Cases) {
        EXPECT_EQ(KeyCompare(C.A, C.B, C.CompareType), C.Result) << "row " << Row;
        // KeyEqual must agree with KeyCompare on every row.
        EXPECT_EQ(KeyEqual(C.A, C.B, C.CompareType), C.Result == 0) << "row " << Row;
        ++Row;
    }
    EXPECT_EQ(KeyCompare(Variant(1), Variant(2)), -1);  // the type flag defaults to false
    EXPECT_TRUE(KeyEqual(Variant(3), Variant(3.0)));
}

// Integers beside the same numbers in other kinds and widths: the pairs
// the in-line integer paths of KeyEqual and KeyTryCompare must answer as
// KeyCompare does.
std::vector<Variant> IntegersAndTheirNeighbours() {
    // Holds both 32-bit extremes, the first value past 32 bits as 64-bit, and 7 in 16 bits, as a
    // double and as text, plus empty and null. Each in-line integer path thus meets every
    // neighbouring kind.
    return {Variant(0),         Variant(7),
            Variant(-7),        Variant(INT32_MAX),
            Variant(INT32_MIN), Variant(static_cast<qint64>(7)),
            Variant(static_cast<qint64>(INT32_MAX) + 1), Variant(static_cast<qint16>(7)),
            Variant(7.0),       Variant("7"),
            Variant(),          Variant::Null()};
}

TEST(Keys, EqualityOfTwoIntegersIsTheOrdersEquality) {
    // KeyEqual answers two 32-bit integers itself; it must answer as
    // KeyCompare, also beside the same numbers in other kinds and widths.
    const std::vector<Variant> Values = IntegersAndTheirNeighbours();
    // All 12 × 12 pairs with both flags, 288 checks in all.
    for (const Variant& A : Values)
        for (const Variant& B : Values)
            for (const bool CompareType : {false, true})
                EXPECT_EQ(KeyEqual(A, B, CompareType), KeyCompare(A, B, CompareType) == 0)
                    << KeyToStr(A).toStdString() << " " << A.VarType() << " / " << KeyToStr(B).toStdString()
                    << " " << B.VarType() << " " << CompareType;
}

TEST(Keys, TryCompareTellsAnIncomparablePairFromAnEqualOne) {
    TTestInterface Intf;
    // Comparable is false exactly where KeyCompare counts the pair as equal only because it cannot
    // order it. Result is still written as 0 there and matches KeyCompare.
    const struct {
        Variant A, B;
        bool Comparable;
        int Result;
    } Cases[] = {
        {Variant(3), Variant(3.0), true, 0},
        {Variant(1), Variant(2), true, -1},
        {Variant("10"), Variant(9), true, 1},
        {Variant("abc"), Variant(5), false, 0},
        {Variant(&Intf, true), Variant(1), false, 0},
        {Variant::ArrayOf({1, 2}), Variant::ArrayOf({1, 2, 3}), true, 0},
        {Variant::ArrayOf({1, 2, 3}), Variant::ArrayOf({1, 2}), false, 0},  // B lacks index 2
        {Variant::ArrayOf({"a", 1}), Variant::ArrayOf({"a", "x"}), false, 0},
    };
    int Row = 0;
    for (const auto& C : Cases) {
        // 99 is never a valid result, so a Result left unwritten would show.
        int Result = 99;
        EXPECT_EQ(KeyTryCompare(C.A, C.B, false, Result), C.Comparable) << "row " << Row;
        EXPECT_EQ(Result, C.Result) << "row " << Row;
        EXPECT_EQ(Result, KeyCompare(C.A, C.B, false)) << "row " << Row;
        ++Row;
    }
    int Result = 0;
    // With the type flag set, the kind codes decide before the contents, so text against an
    // integer is comparable and orders as 1.
    EXPECT_TRUE(KeyTryCompare(Variant("abc"), Variant(5), true, Result));  // the type codes decide
    EXPECT_EQ(Result, 1);
}

TEST(Keys, TryCompareOfTwoIntegersIsTheOrder) {
    // KeyTryCompare answers two 32-bit integers in line; it must answer as
    // KeyCompare (and as its own path for other kinds) beside the same
    // numbers in other kinds and widths, with either type flag.
    const std::vector<Variant> Values = IntegersAndTheirNeighbours();
    for (const Variant& A : Values)
        for (const Variant& B : Values)
            for (const bool CompareType : {false, true}) {
                int Result = 99;
                // Every pair here is comparable: "7" reads as a number, and empty and null have
                // fixed places in the order.
                EXPECT_TRUE(KeyTryCompare(A, B, CompareType, Result));
                EXPECT_EQ(Result, KeyCompare(A, B, CompareType))
                    << KeyToStr(A).toStdString() << " " << A.VarType() << " / " << KeyToStr(B).toStdString()
                    << " " << B.VarType() << " " << CompareType;
            }
}

TEST(Keys, OneWidthKeepsEveryIntegerThatFitsAs32Bits) {
    const struct {
        Variant Key;
        quint16 Type;  // the kind of the key answered
    } Cases[] = {
        {Variant(qint32(5)), varInteger},
        {Variant(INT32_MIN), varInteger},
        {Variant(static_cast<qint64>(5)), varInteger},
        {Variant(static_cast<qint64>(INT32_MAX) + 1), varInt64},
        {Variant(static_cast<qint16>(-5)), varInteger},
        {Variant(quint8(200)), varInteger},
        {Variant::FromLongWord(4000000000u), varLongWord},
        {Variant(2.5), varDouble},
        {Variant("5"), varString},
    };
    int Row = 0;
    for (const auto& C : Cases) {
        // Integers of 64, 16 or 8 bits whose value fits in 32 bits come back as varInteger.
        // INT32_MAX + 1 stays 64-bit, and the long word 4000000000, above INT32_MAX, stays a long
        // word. Floats and text are untouched.
        const Variant K = KeyOfOneWidth(C.Key);
        EXPECT_EQ(K.VarType(), C.Type) << "row " << Row;
        // The value itself is kept: the new key compares equal to the old one.
        EXPECT_EQ(KeyCompare(K, C.Key), 0) << "row " << Row;
        ++Row;
    }
    // Elements inside an array are narrowed the same way.
    const Variant Inside = KeyOfOneWidth(Variant::ArrayOf({Variant(static_cast<qint64>(3)), Variant(qint32(4))}));
    EXPECT_EQ(Inside.GetElement(0).VarType(), varInteger);
    EXPECT_EQ(Inside.GetElement(1).VarType(), varInteger);
}

TEST(Keys, Text) {
    // A typed string array, which gets one pair of quotes around the whole, like the OLE string
    // array.
    Variant Strings = Variant::CreateArray(0, 1, varString);
    Strings.PutElement(0, Variant("a"));
    Strings.PutElement(1, Variant("b"));
    // Texts get single quotes, with embedded quotes left as they are. Array elements are joined
    // with "; ": variant elements get no quotes, a typed string array gets one pair around the
    // whole, and null or empty elements give empty parts. A float is rounded, true becomes Yes and
    // an error gives empty text.
    const struct {
        Variant Key;
        QString Text;
    } Cases[] = {
        {Variant::Null(), "(null)"},
        {Variant(), "(empty)"},
        {Variant(12), "12"},
        {Variant("abc"), "'abc'"},
        {Variant("it's"), "'it's'"},  // embedded quotes are not doubled
        {Variant::FromOleStr(QStringLiteral("x")), "'x'"},
        {Variant::ArrayOf({1, 2}), "1; 2"},
        {Variant::ArrayOf({"a", "b"}), "a; b"},  // variant elements: no quotes
        {OleStrings({"a", "b"}), "'a; b'"},      // an array of strings: one pair
        {Strings, "'a; b'"},
        {Variant::ArrayOf({}), ""},
        {Variant::ArrayOf({Variant::Null(), Variant()}), "; "},
        {Variant(2.75), "3"},
        {Variant(true), "Yes"},
        {Variant::FromError(1), ""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(KeyToStr(C.Key), C.Text);
}

TEST(Keys, ArrayValueByTag) {
    const Variant Inner = Variant::FromOleStr(QStringLiteral("v"));
    // Created through the class info and freed at the end of the test.
    TPlain* Obj = static_cast<TPlain*>(TPlain::ClassInfo().NewInstance());
    int Target = 0;
    // The elements live in a vector: a view over a braced list lasts only
    // for the call it is written in.
    const std::vector<TVarRec> Elements = {7, true, 'c', 2.5, TVarRec::ShortString(QStringLiteral("short")), "ptext",
                               QStringLiteral("long"), Currency::FromDouble(1.5), TVarRec(Inner),
                               static_cast<const TObject*>(Obj), TVarRec(static_cast<const void*>(&Target)),
                               &TPlain::ClassInfo(), QChar(u'w'), static_cast<qint64>(9000000000LL)};
    const ArrayOfConst Args(Elements);
    // A char and both string kinds come back as varString, and the OLE variant keeps its kind.
    // Object, pointer, class and wide character give the empty variant.
    const struct {
        quint16 Type;
        Variant Value;
    } Expected[] = {
        {varInteger, Variant(7)},
        {varBoolean, Variant(true)},
        {varString, Variant("c")},
        {varDouble, Variant(2.5)},
        {varString, Variant("short")},
        {varString, Variant("ptext")},
        {varString, Variant("long")},
        {varCurrency, Variant(Currency::FromDouble(1.5))},
        {varOleStr, Inner},
        {varEmpty, Variant()},  // object
        {varEmpty, Variant()},  // pointer
        {varEmpty, Variant()},  // class
        {varEmpty, Variant()},  // wide character
        {varInt64, Variant(static_cast<qint64>(9000000000LL))},
    };
    // Fourteen elements, one for each tag tried.
    ASSERT_EQ(Args.size(), static_cast<qsizetype>(std::size(Expected)));
    for (int I = 0; I < Args.size(); ++I) {
        const Variant V = ArrayValue(Args, I);
        EXPECT_EQ(V.VarType(), Expected[I].Type) << I;
        EXPECT_TRUE(KeyEqual(V, Expected[I].Value, true)) << I;
    }
    // Unlike the converters, ArrayValue raises ERangeError for an index outside 0 to size - 1, and
    // for any index into an empty array.
    EXPECT_THROW(ArrayValue(Args, -1), ERangeError);
    EXPECT_THROW(ArrayValue(Args, static_cast<int>(Args.size())), ERangeError);
    EXPECT_THROW(ArrayValue({}, 0), ERangeError);
    Obj->Free();
}

TEST(Keys, ArrayValueIndexFindsTheFirstMatch) {
    // A text that does not read as a number simply fails to match an integer without raising, so
    // the search goes on to index 2.
    EXPECT_EQ(ArrayValueIndex({1, QStringLiteral("a"), 2}, Variant(2)), 2);  // "a" against 2: no match
    EXPECT_EQ(ArrayValueIndex({1, 'a', 2}, Variant(2)), 2);
    EXPECT_EQ(ArrayValueIndex({1, QStringLiteral("a"), 2}, Variant(7)), -1);
    // Without the type flag, integer 2 at index 1 already equals 2.0, so the first match wins over
    // the exact double.
    EXPECT_EQ(ArrayValueIndex({1, 2, 2.0}, Variant(2.0)), 1);
    EXPECT_EQ(ArrayValueIndex({QStringLiteral("x"), QStringLiteral("y")}, Variant("y")), 1);
    // A text element that reads as a number matches an integer.
    EXPECT_EQ(ArrayValueIndex({QStringLiteral("10")}, Variant(10)), 0);  // as numbers
    EXPECT_EQ(ArrayValueIndex({}, Variant(1)), -1);
    // Zero-terminated texts compare as text, exactly and with case.
    EXPECT_EQ(ArrayValueIndex({"abc", "ABC"}, Variant("ABC")), 1);
    // The integer 12 matches the zero-terminated "12"; null matches no zero-terminated text.
    EXPECT_EQ(ArrayValueIndex({"12"}, Variant(12)), 0);
    EXPECT_EQ(ArrayValueIndex({"abc"}, Variant::Null()), -1);
    // The expectations show that the variant's text counts only up to 255 characters here. A
    // 300-character text does not match the same 300 characters, but the 255-character one
    // matches.
    EXPECT_EQ(ArrayValueIndex({QString(300, u'x').toUtf8().constData()}, Variant(QString(300, u'x'))), -1);
    EXPECT_EQ(ArrayValueIndex({QString(255, u'x').toUtf8().constData()}, Variant(QString(300, u'x'))), 0);
    // Pointers, objects, classes and wide characters never match.
    EXPECT_EQ(ArrayValueIndex({nullptr, &TPlain::ClassInfo(), QChar(u'w'), 5}, Variant()), -1);
    EXPECT_EQ(ArrayValueIndex({QChar(u'w')}, Variant("w")), -1);
    const Variant V = Variant::Null();
    // A variant element that is null matches a null value, so index 1 is found.
    EXPECT_EQ(ArrayValueIndex({1, V}, Variant::Null()), 1);
}

TEST(Keys, ScalarKeyComparisonsDoNotAllocate) {
    const Variant S1("alpha"), S2("alphb"), S3 = Variant::FromOleStr(QStringLiteral("alpha"));
    const Variant I1(1), I2(static_cast<qint64>(2)), I3(static_cast<qint16>(1));
    const Variant Empty, Null = Variant::Null();
    // The values are built before the count is read, so their own allocations are not counted.
    const long Before = ztest::Allocations;
    int Hits = 0;
    // A thousand rounds of eight checks over the string, integer, empty and null paths.
    for (int K = 0; K < 1000; ++K) {
        Hits += KeyCompare(S1, S2, false) == -1;
        Hits += KeyEqual(S1, S3, false);
        Hits += KeyCompare(I1, I2, false) == -1;
        Hits += KeyEqual(I1, I3, false);
        Hits += KeyCompare(I3, I1, true) == -1;
        Hits += KeyCompare(Empty, I1, false) == -1;
        Hits += KeyCompare(Null, S1, false) == -1;
        Hits += KeyValid(I1) && KeyValid(S1) && !KeyValid(Empty);
    }
    EXPECT_EQ(ztest::Allocations, Before);
    // Every check must hold, 8 × 1000 of them, so the loop also proves each comparison answered as
    // expected.
    EXPECT_EQ(Hits, 8000);
}

}  // namespace
