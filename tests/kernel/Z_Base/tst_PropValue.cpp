// Tests of property access by name and path: GetPropValue and SetPropValue
// over every kind of published property, paths through persistent and other
// objects, PropValues, and PropSize through the class registry.
#include "MemoryZorbel.h"
#include "PropZorbel.h"
#include "StatusRecorder.h"
#include "ZorbelFixture.h"

#include "SysUtils.h"
#include "Z_Base.h"
#include "Z_DsgnIntf.h"
#include "Z_Utils.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ztest;

namespace {

// A descendant that publishes more than the declared class knows of.
class TBigTag : public TTag {
    // Tests GetPropValue and SetPropValue on a TPropZorbel that each test creates fresh; TearDown
    // frees it, the optional Other object and every tag recorded through NewTag. Shown and Text
    // turn variants into "type code:text" strings, so each expectation checks the variant type as
    // well as its value. TBigTag publishes a property that its declared class TTag lacks, showing
    // that paths through non-persistent objects resolve against the declared class.
    // TOwnAccessZorbel records each get and set that reaches it, showing that paths through
    // persistent objects call that object's own overrides. PropSizeTest unregisters the classes it
    // registers after each test.
    Z_DECLARE_CLASS(TBigTag, TTag)
public:
    // Extra starts at 7, so a write that never reaches it stays visible.
    qint32 Extra = 7;
    // Created through the class info because the constructor is protected.
    static TBigTag* New() { return static_cast<TBigTag*>(ClassInfo().NewInstance()); }

protected:
    TBigTag() = default;
    ~TBigTag() override = default;
};
// Extra is published with the field serving as both its getter and its setter.
Z_IMPLEMENT_CLASS(TBigTag) { P.Property("Extra", &TBigTag::Extra, &TBigTag::Extra); }

// A persistent class with its own property access: a path that reaches one
// of its objects goes through these overrides.
class TOwnAccessZorbel : public TPropZorbel {
    Z_DECLARE_CLASS(TOwnAccessZorbel, TPropZorbel)
public:
    // Records "get Name" or "set Name" with the spelling that arrived, so the path test sees "get
    // TITLE" from "partner.TITLE".
    QStringList Asked;
    Variant GetPropValue(const QString& Name) override {
        Asked.append(QStringLiteral("get ") + Name);
        return TPropZorbel::GetPropValue(Name);
    }
    void SetPropValue(const QString& Name, const Variant& Value) override {
        Asked.append(QStringLiteral("set ") + Name);
        TPropZorbel::SetPropValue(Name, Value);
    }

protected:
    TOwnAccessZorbel() = default;
    ~TOwnAccessZorbel() override = default;
};
// Adds no properties of its own, so Title and Count reached through it are TPropZorbel's.
Z_IMPLEMENT_CLASS(TOwnAccessZorbel) {}

class PropValueTest : public ZorbelFixture {
protected:
    void SetUp() override {
        ZorbelFixture::SetUp();
        Z = static_cast<TPropZorbel*>(NewZorbel(&TPropZorbel::ClassInfo()));
    }
    void TearDown() override {
        // Each tag is freed once through Tags, even one whose Next points back to itself.
        Z->Free();
        if (Other)
            Other->Free();
        for (TTag* T : Tags)
            T->Free();
        ZorbelFixture::TearDown();
    }
    TTag* NewTag(TTag* T) {
        Tags.append(T);
        return T;
    }

    TPropZorbel* Z = nullptr;
    TOwnAccessZorbel* Other = nullptr;
    QList<TTag*> Tags;
};

// A readable form of a variant: "<type code>:<text>", "empty" or "null".
std::string Shown(const Variant& V) {
    if (V.IsEmpty())
        return "empty";
    if (V.IsNull())
        return "null";
    // Type code and text together, so an integer and a string holding the same digits never
    // compare equal.
    return std::to_string(V.VarType()) + ":" + V.ToString().toStdString();
}

// The expected form of an 8-bit string value (varString).
std::string Text(const char* S) { return std::to_string(varString) + ":" + S; }

}  // namespace

// ---------------------------------------------------------------------------
// Reading.

TEST_F(PropValueTest, ReadingGivesEachKindItsValue) {
    // The fields are set directly, so each case below tests only the read conversion.
    Z->Count = -12;
    Z->Unsigned = 4000000000u;
    // 2^60 + 1 = 1152921504606846977 needs more than a double's 53-bit mantissa, so reading every
    // digit back proves that no Double conversion happened.
    Z->Huge = (qint64(1) << 60) + 1;
    Z->Letter = 'A';
    Z->Wide = QChar(0x263A);
    Z->Shade = shGreen;
    Z->Flag = true;
    Z->Shades = TShades({shRed, shBlue});
    Z->Ratio = 0.5f;
    Z->Amount = 2.25;
    // FromScaled(12345) reads back as 1,2345, so Currency keeps four decimals.
    Z->Price = Currency::FromScaled(12345);
    Z->Precise = 1.5L;
    Z->Title = QStringLiteral("Mr");
    Z->WideTitle = QStringLiteral("Dr");
    Z->Anything = Variant::Null();
    struct {
        const char* Name;
        std::string Expected;
    } const Cases[] = {
        {"Count", std::to_string(varInteger) + ":-12"},
        {"Unsigned", std::to_string(varInt64) + ":4000000000"},  // not turned negative
        {"Huge", std::to_string(varInt64) + ":1152921504606846977"},  // every digit kept
        {"Letter", std::to_string(varInteger) + ":65"},
        {"Wide", std::to_string(varInteger) + ":9786"},
        {"Shade", Text("shGreen")},
        {"Flag", Text("True")},
        {"Shades", Text("shRed,shBlue")},
        {"Ratio", std::to_string(varDouble) + ":0,5"},
        {"Amount", std::to_string(varDouble) + ":2,25"},
        {"Price", std::to_string(varDouble) + ":1,2345"},
        {"Precise", std::to_string(varDouble) + ":1,5"},
        {"Title", Text("Mr")},
        {"WideTitle", Text("Dr")},
        {"Anything", "null"},
        {"Fixed", std::to_string(varInteger) + ":5"},
        {"Partner", std::to_string(varInt64) + ":0"},  // the reference as a number
        {"Broken", Text("the getter broke")},       // the message, never an exception
        {"Secret", Text("Property Secret is write-only")},
        {"NoSuchProperty", "empty"},
        {"", "empty"},
        {".Count", "empty"},
    };
    // The case name is printed on failure. Floats show a comma as the decimal separator, and
    // Partner, which is unset, reads as the number 0.
    for (const auto& Case : Cases)
        EXPECT_EQ(Shown(Z->GetPropValue(QString::fromLatin1(Case.Name))), Case.Expected) << Case.Name;
}

// Names match regardless of case, both when reading and when writing.
TEST_F(PropValueTest, NamesIgnoreCase) {
    Z->Count = 3;
    EXPECT_EQ(Z->GetPropValue(QStringLiteral("cOUNT")).ToInteger(), 3);
    Z->SetPropValue(QStringLiteral("COUNT"), Variant(qint32(4)));
    EXPECT_EQ(Z->Count, 4);
}

TEST_F(PropValueTest, DatesAreRecognisedByTheirTypeName) {
    // The 0.5 adds a time of noon to the date, and reading Born keeps it.
    Z->Born = EncodeDate(2003, 1, 15) + 0.5;
    Z->Day = EncodeDate(2004, 2, 29);
    const Variant Born = Z->GetPropValue(QStringLiteral("Born"));
    EXPECT_EQ(Born.VarType(), varDate);
    EXPECT_DOUBLE_EQ(Born.ToDate(), EncodeDate(2003, 1, 15) + 0.5);
    EXPECT_EQ(Z->GetPropValue(QStringLiteral("Day")).VarType(), varDate);
    Z->Amount = EncodeDate(2003, 1, 15);  // a plain Double stays a number
    EXPECT_EQ(Z->GetPropValue(QStringLiteral("Amount")).VarType(), varDouble);
}

TEST_F(PropValueTest, AnObjectReferenceReadsAsItsAddress) {
    TTag* Tag = NewTag(TTag::New());
    Z->Tag = Tag;
    // An object property reads as its pointer value, widened to 64 bits.
    EXPECT_EQ(Z->GetPropValue(QStringLiteral("Tag")).ToInt64(),
              static_cast<qint64>(reinterpret_cast<quintptr>(Tag)));
}

// ---------------------------------------------------------------------------
// Paths.

TEST_F(PropValueTest, APathThroughNothingReadsObjectNotAssigned) {
    // An unassigned object in the middle of a path reads as the text "Object not assigned", not as
    // empty.
    EXPECT_EQ(Shown(Z->GetPropValue(QStringLiteral("Partner.Title"))), Text("Object not assigned"));
    EXPECT_EQ(Shown(Z->GetPropValue(QStringLiteral("Tag.Label"))), Text("Object not assigned"));
    Z->SetPropValue(QStringLiteral("Partner.Title"), Variant("x"));  // nothing to store into, no error
}

TEST_F(PropValueTest, APathThroughAPersistentObjectUsesItsOwnAccess) {
    Other = static_cast<TOwnAccessZorbel*>(NewZorbel(&TOwnAccessZorbel::ClassInfo()));
    Other->Title = QStringLiteral("inner");
    Z->Partner = Other;
    // Both path segments match regardless of case, and the rest of the path reaches Other's
    // override with the caller's spelling.
    EXPECT_EQ(Shown(Z->GetPropValue(QStringLiteral("partner.TITLE"))), Text("inner"));
    Z->SetPropValue(QStringLiteral("Partner.Count"), Variant(qint32(9)));
    EXPECT_EQ(Other->Count, 9);
    // Each call reaches the override once, with only the part of the path after "Partner.".
    EXPECT_EQ(Other->Asked, QStringList({"get TITLE", "set Count"}));
    // Deeper: Partner.Partner is nil in the inner object.
    EXPECT_EQ(Shown(Z->GetPropValue(QStringLiteral("Partner.Partner.Title"))), Text("Object not assigned"));
    // A property that is not object-typed ends the path there.
    EXPECT_EQ(Z->GetPropValue(QStringLiteral("Count.Whatever")).ToInteger(), 0);
}

TEST_F(PropValueTest, APathThroughAnotherObjectUsesTheDeclaredClass) {
    TBigTag* Tag = static_cast<TBigTag*>(NewTag(TBigTag::New()));
    Tag->Label = QStringLiteral("tagged");
    Z->Tag = Tag;
    // The tag is not persistent, so the path resolves against TTag's published properties.
    EXPECT_EQ(Shown(Z->GetPropValue(QStringLiteral("Tag.Label"))), Text("tagged"));
    Z->SetPropValue(QStringLiteral("Tag.Label"), Variant(qint32(12)));
    // The integer 12 written into the string Label becomes "12".
    EXPECT_EQ(Tag->Label, QStringLiteral("12"));
    // TTag, the declared class, does not publish Extra.
    EXPECT_TRUE(Z->GetPropValue(QStringLiteral("Tag.Extra")).IsEmpty());
    Z->SetPropValue(QStringLiteral("Tag.Extra"), Variant(qint32(1)));
    // The write went through TTag, which has no Extra, so the field keeps its 7.
    EXPECT_EQ(Tag->Extra, 7);
}

TEST_F(PropValueTest, TheRestOfAPathIsCutAfter1024Characters) {
    TTag* Tag = NewTag(TTag::New());
    Tag->Label = QStringLiteral("deep");
    Tag->Next = Tag;
    Z->Tag = Tag;
    // "Next." five characters at a time, then "Label".
    const QString Fits = QStringLiteral("Next.").repeated(203) + QStringLiteral("Label");  // 1020
    const QString TooLong = QStringLiteral("Next.").repeated(204) + QStringLiteral("Label");  // 1025
    // 203 × 5 + 5 = 1020 and 204 × 5 + 5 = 1025; the part after "Tag." is what the 1024 limit
    // measures.
    ASSERT_EQ(Fits.size(), 1020);
    ASSERT_EQ(TooLong.size(), 1025);
    // All 203 Next hops land on the same tag, so the path ends at its Label.
    EXPECT_EQ(Shown(Z->GetPropValue(QStringLiteral("Tag.") + Fits)), Text("deep"));
    // Cut to "...Next.Labe", which no class publishes.
    EXPECT_TRUE(Z->GetPropValue(QStringLiteral("Tag.") + TooLong).IsEmpty());
    // A write through the cut path changes nothing and raises nothing.
    Z->SetPropValue(QStringLiteral("Tag.") + TooLong, Variant("lost"));
    EXPECT_EQ(Tag->Label, QStringLiteral("deep"));
    Z->SetPropValue(QStringLiteral("Tag.") + Fits, Variant("kept"));
    EXPECT_EQ(Tag->Label, QStringLiteral("kept"));
}

// ---------------------------------------------------------------------------
// Writing.

TEST_F(PropValueTest, BooleansTakeAutomationValuesNumbersAndNames) {
    // Start is the opposite of Expected whenever the write should change the flag; unchanged cases
    // start true and must stay true.
    struct {
        Variant Value;
        bool Start;
        bool Expected;
    } const Cases[] = {
        {Variant(qint32(-1)), false, true},  // the automation True
        {Variant(qint32(0)), true, false},
        {Variant(qint32(1)), false, true},
        {Variant(true), false, true},
        {Variant(qint16(-1)), false, true},
        {Variant("True"), false, true},
        {Variant("false"), true, false},
        {Variant(7.9), false, true},                       // above the range: the maximum
        {Variant::FromOleStr(QStringLiteral("True")), false, false},  // only an 8-bit string is a name
        {Variant("Maybe"), true, true},                     // no such name: unchanged
        {Variant::Null(), true, true},                      // no number: unchanged
    };
    // Flag is reset to Start before each write, so the cases do not depend on each other.
    for (const auto& Case : Cases) {
        Z->Flag = Case.Start;
        Z->SetPropValue(QStringLiteral("Flag"), Case.Value);
        EXPECT_EQ(Z->Flag, Case.Expected) << Shown(Case.Value);
    }
}

TEST_F(PropValueTest, EnumerationsClampOutOfRangeNumbers) {
    struct {
        Variant Value;
        TShade Expected;
    } const Cases[] = {
        {Variant(qint32(200)), shMagenta},
        {Variant(qint32(-3)), shRed},
        {Variant(qint32(2)), shBlue},
        {Variant(3.9), shCyan},  // truncated
        {Variant("shcyan"), shCyan},
        {Variant::FromOleStr(QStringLiteral("shGreen")), shCyan},  // not a number: unchanged
        {Variant::FromOleStr(QStringLiteral("1")), shGreen},       // a number in a wide string
    };
    for (const auto& Case : Cases) {
        Z->SetPropValue(QStringLiteral("Shade"), Case.Value);
        EXPECT_EQ(Z->Shade, Case.Expected) << Shown(Case.Value);
    }
}

TEST_F(PropValueTest, IntegersConvertClampAndIgnoreTextsThatHoldNoNumber) {
    Z->Count = 17;
    Z->SetPropValue(QStringLiteral("Count"), Variant("not a number"));
    EXPECT_EQ(Z->Count, 17);
    Z->SetPropValue(QStringLiteral("Count"), Variant::FromOleStr(QStringLiteral("nope")));
    EXPECT_EQ(Z->Count, 17);
    Z->SetPropValue(QStringLiteral("Count"), Variant("42"));
    EXPECT_EQ(Z->Count, 42);
    // 2.5 lies halfway between 2 and 3 and rounds to the even 2.
    Z->SetPropValue(QStringLiteral("Count"), Variant(2.5));  // CInt: half to even
    EXPECT_EQ(Z->Count, 2);
    // True converts to -1, the automation True.
    Z->SetPropValue(QStringLiteral("Count"), Variant(true));
    EXPECT_EQ(Z->Count, -1);
    Z->SetPropValue(QStringLiteral("Count"), Variant::Null());  // CInt: 0
    EXPECT_EQ(Z->Count, 0);
    // Beyond the 32-bit range: clamped, not made 0.
    Z->SetPropValue(QStringLiteral("Count"), Variant(1e12));
    EXPECT_EQ(Z->Count, std::numeric_limits<qint32>::max());
    Z->SetPropValue(QStringLiteral("Count"), Variant("-99999999999"));
    EXPECT_EQ(Z->Count, std::numeric_limits<qint32>::min());
    Z->SetPropValue(QStringLiteral("Unsigned"), Variant(qint64(4000000000)));
    EXPECT_EQ(Z->Unsigned, 4000000000u);
    struct {
        Variant Value;
        quint8 Expected;
    } const ByteCases[] = {
        {Variant(qint32(300)), 255},
        {Variant(qint32(-5)), 0},  // more than two values: the minimum
        {Variant(qint32(200)), 200},
    };
    // 300 clamps to 255, and 200 fits as it is.
    for (const auto& Case : ByteCases) {
        Z->SetPropValue(QStringLiteral("Small"), Case.Value);
        EXPECT_EQ(Z->Small, Case.Expected) << Shown(Case.Value);
    }
}

TEST_F(PropValueTest, CharactersAndInt64TakeTheNumericValue) {
    Z->SetPropValue(QStringLiteral("Letter"), Variant(qint32(66)));
    EXPECT_EQ(Z->Letter, 'B');
    // 1000 clamps to the byte maximum 255; the text "C" that follows is no number, so 255 stays.
    Z->SetPropValue(QStringLiteral("Letter"), Variant(qint32(1000)));
    EXPECT_EQ(static_cast<unsigned char>(Z->Letter), 255);
    Z->SetPropValue(QStringLiteral("Letter"), Variant("C"));  // a text is no number: unchanged
    EXPECT_EQ(static_cast<unsigned char>(Z->Letter), 255);
    Z->SetPropValue(QStringLiteral("Wide"), Variant(qint32(0x263A)));
    EXPECT_EQ(Z->Wide, QChar(0x263A));
    Z->SetPropValue(QStringLiteral("Huge"), Variant((qint64(1) << 60) + 1));
    EXPECT_EQ(Z->Huge, (qint64(1) << 60) + 1);
    // -1e30 is below the 64-bit range and clamps to its minimum; the 8-bit text "123" is then
    // parsed as a number.
    Z->SetPropValue(QStringLiteral("Huge"), Variant(-1e30));
    EXPECT_EQ(Z->Huge, std::numeric_limits<qint64>::min());
    Z->SetPropValue(QStringLiteral("Huge"), Variant("123"));
    EXPECT_EQ(Z->Huge, 123);
}

TEST_F(PropValueTest, SetsTakeBitsOrText) {
    // 5 is binary 101, bits 0 and 2, which are shRed and shBlue; this matches shBlue being 2 in
    // the enumeration test.
    Z->SetPropValue(QStringLiteral("Shades"), Variant(qint32(5)));
    EXPECT_EQ(Z->Shades, TShades({shRed, shBlue}));
    Z->SetPropValue(QStringLiteral("Shades"), Variant("[shGreen, shCyan]"));
    EXPECT_EQ(Z->Shades, TShades({shGreen, shCyan}));
    Z->SetPropValue(QStringLiteral("Shades"), Variant("shMagenta,shPink"));  // unknown member: unchanged
    EXPECT_EQ(Z->Shades, TShades({shGreen, shCyan}));
    Z->SetPropValue(QStringLiteral("Shades"), Variant(qint16(1)));  // not a 32-bit integer: read as text
    EXPECT_EQ(Z->Shades, TShades({shGreen, shCyan}));
    // An empty text clears the set.
    Z->SetPropValue(QStringLiteral("Shades"), Variant(""));
    EXPECT_EQ(Z->Shades, TShades());
}

TEST_F(PropValueTest, FloatsStringsAndVariantsGoThroughTheConverters) {
    Z->SetPropValue(QStringLiteral("Ratio"), Variant(qint32(3)));
    EXPECT_FLOAT_EQ(Z->Ratio, 3.0f);
    // 1e300 does not fit a Single, and CSingle then gives 0.
    Z->SetPropValue(QStringLiteral("Ratio"), Variant(1e300));  // beyond Single: CSingle gives 0
    EXPECT_FLOAT_EQ(Z->Ratio, 0.0f);
    // The comma is read as the decimal separator, matching how floats are shown when read.
    Z->SetPropValue(QStringLiteral("Amount"), Variant("2,5"));
    EXPECT_DOUBLE_EQ(Z->Amount, 2.5);
    // 1.23456 rounds to four decimals, 1.2346, which is 12346 scaled.
    Z->SetPropValue(QStringLiteral("Price"), Variant(1.23456));
    EXPECT_EQ(Z->Price, Currency::FromScaled(12346));
    Z->Precise = 1.5L;
    Z->SetPropValue(QStringLiteral("Precise"), Variant(9.0));  // Extended: nothing is stored
    EXPECT_EQ(Z->Precise, 1.5L);
    Z->SetPropValue(QStringLiteral("Title"), Variant(qint32(12)));
    EXPECT_EQ(Z->Title, QStringLiteral("12"));
    Z->SetPropValue(QStringLiteral("WideTitle"), Variant(true));
    EXPECT_EQ(Z->WideTitle, QStringLiteral("Yes"));  // CStr of a Boolean
    // A Variant property stores the value as it is, keeping the wide-string type.
    Z->SetPropValue(QStringLiteral("Anything"), Variant::FromOleStr(QStringLiteral("as is")));
    EXPECT_EQ(Z->Anything.VarType(), varOleStr);
}

TEST_F(PropValueTest, ADateTextStoresTheDateThatCDateTimeMakes) {
    // A text date is converted by CDateTime to a whole day with no time part.
    Z->SetPropValue(QStringLiteral("Born"), Variant("15 jan 2003"));
    EXPECT_DOUBLE_EQ(Z->Born, EncodeDate(2003, 1, 15));
    EXPECT_DOUBLE_EQ(Z->Born, CDateTime(Variant("15 jan 2003")));
    Z->SetPropValue(QStringLiteral("Day"), Variant::FromDate(EncodeDate(1999, 12, 31)));
    EXPECT_DOUBLE_EQ(Z->Day, EncodeDate(1999, 12, 31));
}

// Each failing write below is dropped without an exception escaping; Count and Partner show that
// nothing else was touched.
TEST_F(PropValueTest, FailedWritesAreDroppedSilently) {
    Z->Count = 1;
    Z->SetPropValue(QStringLiteral("Broken"), Variant(qint32(1)));     // the setter raises
    Z->SetPropValue(QStringLiteral("Fixed"), Variant(qint32(1)));      // read-only
    Z->SetPropValue(QStringLiteral("Partner"), Variant(qint32(1)));    // a class property
    Z->SetPropValue(QStringLiteral("NoSuchProperty"), Variant(qint32(1)));
    Z->SetPropValue(QString(), Variant(qint32(1)));
    EXPECT_EQ(Z->Partner, nullptr);
    EXPECT_EQ(Z->Count, 1);
    Z->SetPropValue(QStringLiteral("Secret"), Variant(qint32(8)));  // write-only is writable
    EXPECT_EQ(Z->WriteOnlyValue, 8);
}

TEST_F(PropValueTest, WritingDoesNotMarkTheObjectChanged) {
    // SetPropValue changes the field without setting the modified flag.
    Z->SetPropValue(QStringLiteral("Count"), Variant(qint32(5)));
    EXPECT_FALSE(Z->IsModified());
}

// ---------------------------------------------------------------------------
// PropValues.

TEST_F(PropValueTest, PropValuesSplitsAtSemicolons) {
    Z->Count = 3;
    Z->Title = QStringLiteral("Mr");
    Z->Flag = true;
    // The result has three values, not four: the trailing semicolon adds no element, and the
    // spaces around Title in a middle piece are trimmed.
    const Variant Values = Z->PropValues(QStringLiteral("Count; Title ;Flag;"));
    ASSERT_TRUE(Values.IsArray());
    ASSERT_EQ(Values.ArrayLowBound(), 0);
    ASSERT_EQ(Values.ArrayHighBound(), 2);
    EXPECT_EQ(Values.GetElement(0).ToInteger(), 3);
    EXPECT_EQ(Shown(Values.GetElement(1)), Text("Mr"));
    EXPECT_EQ(Shown(Values.GetElement(2)), Text("True"));
    // One name: a single value; an empty piece: Unassigned; the last piece untrimmed.
    EXPECT_EQ(Z->PropValues(QStringLiteral("Count")).ToInteger(), 3);
    // The leading semicolon makes element 0 an empty name, which reads as Unassigned.
    const Variant Gaps = Z->PropValues(QStringLiteral(";Count; Title"));
    ASSERT_EQ(Gaps.ArrayHighBound(), 2);
    EXPECT_TRUE(Gaps.GetElement(0).IsEmpty());
    EXPECT_TRUE(Gaps.GetElement(2).IsEmpty());  // " Title" is no property name
}

// ---------------------------------------------------------------------------
// PropSize.

class PropSizeTest : public ZorbelFixture {
protected:
    void TearDown() override {
        // Both classes are unregistered, so a registration made in one test does not carry into
        // the next.
        ZUnRegisterClass({&TMemoryZorbel::ClassInfo(), &TPropZorbel::ClassInfo()});
        ZorbelFixture::TearDown();
    }
};

// A path asks the registered class of its first property's type for the size of the rest; anything
// it cannot follow gives 0.
TEST_F(PropSizeTest, APathAsksTheRegisteredClassOfTheFirstProperty) {
    const TZorbelClassInfo& Cls = TPropZorbel::ClassInfo();
    EXPECT_EQ(Cls.PropSize(QStringLiteral("Friend.Name")), 0);  // TMemoryZorbel not registered
    ZRegisterClass({&TMemoryZorbel::ClassInfo()}, {&TZorbelList::ClassInfo()});
    // 40 and 1000 are TMemoryZorbel's own answers, found regardless of case; its Amount has no
    // size and gives 0.
    EXPECT_EQ(Cls.PropSize(QStringLiteral("friend.name")), 40);  // its own PropSize answers
    EXPECT_EQ(Cls.PropSize(QStringLiteral("Friend.Memo")), 1000);
    EXPECT_EQ(Cls.PropSize(QStringLiteral("Friend.Amount")), 0);
    struct {
        const char* Name;
        qint32 Expected;
    } const Zeros[] = {
        {"Title", 0},           // a plain name
        {"Nobody.Name", 0},     // no published property
        {"Title.Name", 0},      // not object-typed
        {"Tag.Label", 0},       // TTag is no registered class
        {"Partner.Friend.Name", 0},  // TPropZorbel not registered
    };
    // Each path stops at a step it cannot follow and gives 0.
    for (const auto& Case : Zeros)
        EXPECT_EQ(Cls.PropSize(QString::fromLatin1(Case.Name)), Case.Expected) << Case.Name;
    // Registered, the path goes on through it.
    ZRegisterClass({&TPropZorbel::ClassInfo()}, {&TZorbelList::ClassInfo()});
    // With TPropZorbel registered, the path passes through two classes, TPropZorbel for Partner
    // and TMemoryZorbel for Friend, and ends at Name's 40.
    EXPECT_EQ(Cls.PropSize(QStringLiteral("Partner.Friend.Name")), 40);
}
