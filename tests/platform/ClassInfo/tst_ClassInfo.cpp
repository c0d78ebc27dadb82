// Tests of class records, TObject and published properties: creation
// through a record, class methods through meta classes, the property
// table, the property routines and refused destruction.
#include "ClassInfo.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

enum TShape { shCircle, shSquare, shTriangle };
// Three names give ordinals 0 to 2, which the range checks and name lookups below rely on.
Z_DECLARE_ENUM_TYPEINFO(TShape, "shCircle", "shSquare", "shTriangle");

enum TFlag { flBold, flItalic, flUnderline };
Z_DECLARE_ENUM_TYPEINFO(TFlag, "flBold", "flItalic", "flUnderline");
using TFlags = TSet<TFlag, 3>;
// Element n is stored as bit n, so {flBold, flUnderline} is 0b101.
Z_DECLARE_SET_TYPEINFO(TFlags, "TFlags");

namespace {
// Raised by TBase's constructor and lowered by its destructor; the fixture expects zero after each
// test.
int GLive = 0;  // TBase instances alive
}

// Class methods: a virtual on the record, overridden by TDerived's record.
class TBaseMeta : public TClassInfo {
public:
    using TClassInfo::TClassInfo;
    // ClassName is the record's own name, so TLazyRecord, which inherits this meta class, answers
    // "base of TLazyRecord".
    virtual QString Describe() const { return QStringLiteral("base of ") + ClassName(); }
};
class TDerivedMeta : public TBaseMeta {
public:
    using TBaseMeta::TBaseMeta;
    QString Describe() const override { return QStringLiteral("derived ") + ClassName(); }
};

class TBase : public TObject {
    // TBase's record is a TBaseMeta, so ClassMeta<TBaseMeta>() reaches Describe from any TBase or
    // descendant.
    Z_DECLARE_CLASS_META(TBase, TObject, TBaseMeta)
public:
    // The virtual initialisation after NewInstance().
    virtual void Create(int ACount) {
        // FCreated stays false between NewInstance and this call, which lets a test tell the two
        // steps apart.
        FCount = ACount;
        FCreated = true;
    }
    void Destroy() override {
        // Refusing before Inherited::Destroy leaves the object whole and still counted in GLive.
        if (FRefuse)
            Abort();  // before any teardown
        Inherited::Destroy();
    }

    int Count() const { return FCount; }
    void SetCount(int Value) { FCount = Value; }
    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }

    bool FCreated = false;
    bool FRefuse = false;
    // Starts at -1, so Summary can tell a count that was never set.
    int FCount = -1;
    QString FName;
    bool FActive = false;
    TShape FShape = shCircle;
    TFlags FFlags;
    double FBorn = 0;
    Variant FData;
    TBase* FBuddy = nullptr;

protected:
    // Protected: objects come from the record, not from direct construction.
    TBase() { ++GLive; }
    ~TBase() override { --GLive; }
};

// Publishing order gives these the table positions 0 to 7. Count and Name go through methods, the
// rest through fields.
Z_IMPLEMENT_CLASS(TBase) {
    P.Property("Count", &TBase::Count, &TBase::SetCount);
    P.Property("Name", &TBase::Name, &TBase::SetName);
    P.Property("Active", &TBase::FActive, &TBase::FActive);
    P.Property("Shape", &TBase::FShape, &TBase::FShape);
    P.Property("Flags", &TBase::FFlags, &TBase::FFlags);
    // FBorn is a double, so the date-time type is given explicitly; deduction would give Double.
    P.Property("Born", TypeInfo_DateTime(), &TBase::FBorn, &TBase::FBorn);
    P.Property("Data", &TBase::FData, &TBase::FData);
    P.Property("Buddy", &TBase::FBuddy, &TBase::FBuddy);
}

class TDerived : public TBase {
    Z_DECLARE_CLASS_META(TDerived, TBase, TDerivedMeta)
public:
    void Create(int ACount) override {
        // The base sees the doubled count, so Create(5) gives Count 10, and Level is set to 7
        // afterwards.
        Inherited::Create(ACount * 2);
        FLevel = 7;
    }
    QString Summary() const {
        // Throws while the count is negative, so the tests can check that a getter's own exception
        // reaches callers unchanged.
        if (FCount < 0)
            throw EConvertError(QStringLiteral("no summary yet"));
        return QStringLiteral("%1 x%2").arg(FName).arg(FCount);
    }

    qint64 FBig = 0;
    quint8 FLevel = 0;
    long double FRatio = 0;
    QString FSecret;
};

// New properties are appended after TBase's eight at positions 8 to 12, except "name", which takes
// over TBase's position 1.
Z_IMPLEMENT_CLASS_INLINE(TDerived) {
    P.Property("Big", &TDerived::FBig, &TDerived::FBig);
    P.Property("Level", &TDerived::FLevel, &TDerived::FLevel);
    // The writer is a lambda taking the object and the value instead of a member.
    P.Property("Ratio", &TDerived::FRatio, [](TDerived& D, long double V) { D.FRatio = V; });
    P.ReadOnly("Summary", &TDerived::Summary);
    // With no getter to deduce from, the type is given as a template argument; reading Secret is
    // refused.
    P.WriteOnly<QString>("Secret", [](TDerived& D, const QString& V) { D.FSecret = V; });
    // Republished read-only under another case: keeps the base position.
    P.ReadOnly("name", [](const TDerived& D) { return D.FName.toUpper(); });
}

class TAbstractShape : public TObject {
    Z_DECLARE_CLASS(TAbstractShape, TObject)
public:
    // The pure virtual makes the record report IsAbstract and refuse NewInstance.
    virtual double Area() const = 0;
};
Z_IMPLEMENT_CLASS(TAbstractShape) {}

// Publishes a string type over an integer getter: a programming error that
// the table build reports.
class TBadlyPublished : public TObject {
    Z_DECLARE_CLASS(TBadlyPublished, TObject)
public:
    int FValue = 0;
};
// A string type over an int field is rejected when the table is built, and every later query
// raises again (see BadlyPublishedClassReportsOnEveryQuestion).
Z_IMPLEMENT_CLASS(TBadlyPublished) { P.Property("Value", TypeInfo_String(), &TBadlyPublished::FValue, nullptr); }

// Asks for its own table while publishing it.
class TSelfAsking : public TObject {
    Z_DECLARE_CLASS(TSelfAsking, TObject)
};
// The hook looks up its own record while that record's table is being built, which the record
// reports as an error.
Z_IMPLEMENT_CLASS(TSelfAsking) { TSelfAsking::ClassInfo().FindProp(QStringLiteral("X")); }

// Used by nothing but the concurrency test, so its record is created there.
class TLazyRecord : public TBase {
    // Has no Meta of its own, so it uses TBaseMeta; its record is first requested by the
    // concurrency test.
    Z_DECLARE_CLASS(TLazyRecord, TBase)
public:
    int FExtra = 0;
};
Z_IMPLEMENT_CLASS(TLazyRecord) { P.Property("Extra", &TLazyRecord::FExtra, &TLazyRecord::FExtra); }

// A record whose first construction fails: the failed attempt leaves no
// record behind, so the next call makes it, and every call after that gives
// the same record.
namespace {
// Counts constructions of TFailingOnceMeta, so the test can see the record was made exactly twice.
int GFailingRecordTries = 0;
}
class TFailingOnceMeta : public TClassInfo {
public:
    TFailingOnceMeta(const QString& Name, TClass Parent, TFactory Factory, TPublishHook Publish,
                     const char* File)
        : TClassInfo(Name, Parent, Factory, Publish, File) {
        // Only the first construction throws; the second one succeeds.
        if (++GFailingRecordTries == 1)
            throw EInvalidOperation(QStringLiteral("first record fails"));
    }
};
class TFailingOnce : public TObject {
    Z_DECLARE_CLASS_META(TFailingOnce, TObject, TFailingOnceMeta)
};
Z_IMPLEMENT_CLASS(TFailingOnce) {}

namespace {

// An object of Cls created through its record and initialised; freed by the
// fixture.
class ClassInfoTest : public ::testing::Test {
protected:
    // FRefuse is cleared first so no Free is refused, then every object made in the test is freed
    // and GLive must be back to zero.
    void TearDown() override {
        for (TBase* B : FObjects) {
            B->FRefuse = false;
            B->Free();
        }
        EXPECT_EQ(GLive, 0);
    }
    // NewInstanceOf makes the object through the given record as a TBase, then the virtual Create
    // runs with Count, so TDerived objects hold twice that count.
    TBase* Make(TClass Cls, int Count = 1) {
        TBase* B = NewInstanceOf<TBase>(Cls);
        B->Create(Count);
        FObjects.push_back(B);
        return B;
    }
    std::vector<TBase*> FObjects;
};

// Names in table order, inherited ones first.
QStringList PropNames(TClass Cls) {
    QStringList Names;
    for (const TPropInfo* P : Cls->Properties())
        Names << P->Name;
    return Names;
}

TEST_F(ClassInfoTest, CreatesThroughTheRecordThenRunsTheVirtualInitialisation) {
    const TClass Cls = &TDerived::ClassInfo();
    // NewInstance runs only the trivial constructor, and Create is left to the caller.
    TObject* Obj = Cls->NewInstance();
    TBase* B = Obj->As<TBase>();
    ASSERT_NE(B, nullptr);
    FObjects.push_back(B);
    EXPECT_FALSE(B->FCreated);  // only the trivial constructor ran
    B->Create(5);
    EXPECT_TRUE(B->FCreated);
    EXPECT_EQ(B->Count(), 10);  // TDerived::Create doubled it
    EXPECT_EQ(static_cast<TDerived*>(B)->FLevel, 7);
    EXPECT_EQ(Obj->ClassName(), QStringLiteral("TDerived"));
    EXPECT_EQ(Obj->ClassType(), Cls);
    EXPECT_EQ(GLive, 1);
}

TEST_F(ClassInfoTest, RecordsFormTheClassChain) {
    // Each call returns the same record.
    EXPECT_EQ(&TDerived::ClassInfo(), &TDerived::ClassInfo());
    EXPECT_EQ(TDerived::ClassInfo().ClassParent(), &TBase::ClassInfo());
    EXPECT_EQ(TBase::ClassInfo().ClassParent(), &TObject::ClassInfo());
    EXPECT_EQ(TObject::ClassInfo().ClassParent(), nullptr);
    EXPECT_EQ(TObject::ClassInfo().ClassName(), QStringLiteral("TObject"));
    EXPECT_EQ(TBase::ClassInfo().ClassName(), QStringLiteral("TBase"));

    struct Case {
        TClass Cls, Ancestor;
        bool Expected;
    };
    const Case Cases[] = {
        {&TDerived::ClassInfo(), &TDerived::ClassInfo(), true},
        {&TDerived::ClassInfo(), &TBase::ClassInfo(), true},
        {&TDerived::ClassInfo(), &TObject::ClassInfo(), true},
        {&TBase::ClassInfo(), &TDerived::ClassInfo(), false},
        {&TAbstractShape::ClassInfo(), &TBase::ClassInfo(), false},
        {&TBase::ClassInfo(), nullptr, false},
    };
    // A class counts as its own descendant; a null ancestor is never inherited from.
    for (const Case& C : Cases)
        EXPECT_EQ(C.Cls->InheritsFrom(C.Ancestor), C.Expected)
            << qPrintable(C.Cls->ClassName()) << " / " << (C.Ancestor ? qPrintable(C.Ancestor->ClassName()) : "nil");
}

TEST_F(ClassInfoTest, RecordsAndTypeInfosOwnTheirNames) {
    // A name given as a literal lives in the defining module's read-only
    // data (no heap block: not "mutable"); records keep copies of their
    // own, so a copied name stays readable after that module unloads.
    const QString Literal = QStringLiteral("TUnloadedClass");
    // A literal's data is static, not a mutable heap block; a record given it must hold a heap
    // copy, as must the records, type infos and property names made by the macros.
    ASSERT_FALSE(Literal.data_ptr().isMutable());
    const TClassInfo Record(Literal, &TObject::ClassInfo(), nullptr, nullptr);
    EXPECT_EQ(Record.ClassName(), Literal);
    EXPECT_TRUE(Record.ClassName().data_ptr().isMutable());
    EXPECT_TRUE(TBase::ClassInfo().ClassName().data_ptr().isMutable());  // made by the macros
    EXPECT_TRUE(TypeInfoOf<TBase*>()->Name.data_ptr().isMutable());
    EXPECT_TRUE(GetPropInfo(&TBase::ClassInfo(), QStringLiteral("Count"))->Name.data_ptr().isMutable());
}

TEST_F(ClassInfoTest, IsAndAsFollowTheRecords) {
    TBase* Base = Make(&TBase::ClassInfo());
    TBase* Derived = Make(&TDerived::ClassInfo());
    const TObject* ConstDerived = Derived;

    EXPECT_TRUE(Base->Is<TBase>());
    EXPECT_FALSE(Base->Is<TDerived>());
    EXPECT_EQ(Base->As<TDerived>(), nullptr);
    EXPECT_TRUE(Derived->Is<TObject>());
    EXPECT_EQ(Derived->As<TDerived>(), static_cast<TDerived*>(Derived));
    // As also works through a const pointer and keeps the object's address.
    EXPECT_EQ(ConstDerived->As<TBase>(), Derived);
    EXPECT_EQ(Derived->As<TAbstractShape>(), nullptr);
    EXPECT_TRUE(Derived->InheritsFrom(&TBase::ClassInfo()));
}

// A record knows its unit: the base name of the file holding its
// Z_IMPLEMENT_CLASS. ObjectAs is the checked cast.
TEST_F(ClassInfoTest, UnitNamesAndCheckedCasts) {
    // The unit name is the base name of the file holding the record's implementation; a record
    // built without a file has an empty one.
    EXPECT_EQ(TBase::ClassInfo().UnitName(), QStringLiteral("tst_ClassInfo"));
    EXPECT_EQ(TObject::ClassInfo().UnitName(), QStringLiteral("ClassInfo"));
    const TClassInfo Bare(QStringLiteral("TBare"), &TObject::ClassInfo(), nullptr, nullptr);
    EXPECT_EQ(Bare.UnitName(), QString());
    TBase* Base = Make(&TBase::ClassInfo());
    EXPECT_EQ(ObjectAs<TBase>(Base), Base);
    // A null object passes the checked cast as null, while an object of the wrong class raises
    // EInvalidCast with the message shown.
    EXPECT_EQ(ObjectAs<TDerived>(nullptr), nullptr);
    EXPECT_EQ(ztest::Raised([&] { ObjectAs<TDerived>(Base); }), QStringLiteral("EInvalidCast: Invalid class typecast"));
}

TEST_F(ClassInfoTest, MetaClassesCarryVirtualClassMethods) {
    TBase* Base = Make(&TBase::ClassInfo());
    TBase* Derived = Make(&TDerived::ClassInfo());
    EXPECT_EQ(Base->ClassMeta<TBaseMeta>().Describe(), QStringLiteral("base of TBase"));
    EXPECT_EQ(Derived->ClassMeta<TBaseMeta>().Describe(), QStringLiteral("derived TDerived"));
    // Through a class value, without an object.
    const TClass Cls = &TDerived::ClassInfo();
    // A class value points at its record, so casting it to the meta type calls the virtual without
    // any object.
    EXPECT_EQ(static_cast<const TBaseMeta*>(Cls)->Describe(), QStringLiteral("derived TDerived"));
    // A class without its own Meta inherits its parent's meta class.
    static_assert(std::is_same_v<TLazyRecord::Meta, TBaseMeta>);
    EXPECT_EQ(TLazyRecord::ClassInfo().Describe(), QStringLiteral("base of TLazyRecord"));
}

TEST_F(ClassInfoTest, AbstractClassCannotBeInstantiated) {
    EXPECT_TRUE(TAbstractShape::ClassInfo().IsAbstract());
    EXPECT_FALSE(TBase::ClassInfo().IsAbstract());
    EXPECT_FALSE(TObject::ClassInfo().IsAbstract());
    try {
        // Refused with EInvalidOperation, and the message names the class.
        TAbstractShape::ClassInfo().NewInstance();
        FAIL() << "NewInstance of an abstract class succeeded";
    } catch (const EInvalidOperation& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Cannot create an instance of abstract class TAbstractShape"));
    }
    // Asking for a TBase from the abstract shape's record raises EInvalidCast.
    EXPECT_THROW(NewInstanceOf<TBase>(&TAbstractShape::ClassInfo()), EInvalidCast);
}

TEST_F(ClassInfoTest, PropertiesAreListedBaseFirstInDeclarationOrder) {
    // Base properties come first, each class's in publishing order.
    EXPECT_EQ(PropNames(&TBase::ClassInfo()),
              QStringList({"Count", "Name", "Active", "Shape", "Flags", "Born", "Data", "Buddy"}));
    // "name" replaces Name at position 1, and 8 inherited plus 5 appended give 13. Own count 6
    // includes the republished one.
    EXPECT_EQ(PropNames(&TDerived::ClassInfo()),
              QStringList({"Count", "name", "Active", "Shape", "Flags", "Born", "Data", "Buddy", "Big",
                           "Level", "Ratio", "Summary", "Secret"}));
    EXPECT_EQ(TDerived::ClassInfo().PropCount(), 13);
    EXPECT_EQ(TDerived::ClassInfo().OwnPropCount(), 6);
    EXPECT_EQ(TBase::ClassInfo().OwnPropCount(), 8);
    EXPECT_EQ(TObject::ClassInfo().PropCount(), 0);

    const TClassInfo& D = TDerived::ClassInfo();
    // Each property's NameIndex equals its position in the table.
    for (int I = 0; I < D.PropCount(); ++I)
        EXPECT_EQ(D.Prop(I)->NameIndex, I) << qPrintable(D.Prop(I)->Name);
    // Valid positions are 0 to 12; 13 and -1 raise EListError.
    EXPECT_THROW(D.Prop(13), EListError);
    EXPECT_THROW(D.Prop(-1), EListError);

    // Inherited properties are the base record's own; the republished one is not.
    EXPECT_EQ(D.Prop(0), TBase::ClassInfo().Prop(0));
    // An inherited entry is the base record's own object, but the republished one is a separate
    // entry declared by TDerived, read-only while the base's stays writable.
    EXPECT_EQ(D.Prop(0)->DeclaringClass, &TBase::ClassInfo());
    EXPECT_NE(D.Prop(1), TBase::ClassInfo().Prop(1));
    EXPECT_EQ(D.Prop(1)->DeclaringClass, &D);
    EXPECT_FALSE(D.Prop(1)->CanWrite());
    EXPECT_TRUE(TBase::ClassInfo().Prop(1)->CanWrite());
}

TEST_F(ClassInfoTest, PropertyTypesAreDeducedOrGiven) {
    struct Case {
        const char* Prop;
        TTypeKind Kind;
        const char* TypeName;
    };
    // Types are deduced from the member's C++ type: bool gives Boolean, quint8 gives Byte, long
    // double gives Extended. Born's date-time type was given.
    const Case Cases[] = {
        {"Count", tkInteger, "Integer"}, {"Name", tkLString, "String"},
        {"Active", tkEnumeration, "Boolean"}, {"Shape", tkEnumeration, "TShape"},
        {"Flags", tkSet, "TFlags"}, {"Born", tkFloat, "TDateTime"},
        {"Data", tkVariant, "Variant"}, {"Buddy", tkClass, "TBase"},
        {"Big", tkInt64, "Int64"}, {"Level", tkInteger, "Byte"},
        {"Ratio", tkFloat, "Extended"}, {"Summary", tkLString, "String"},
    };
    for (const Case& C : Cases) {
        const TPropInfo* P = GetPropInfo(&TDerived::ClassInfo(), QString::fromLatin1(C.Prop));
        ASSERT_NE(P, nullptr) << C.Prop;
        EXPECT_EQ(P->PropType->Kind, C.Kind) << C.Prop;
        EXPECT_EQ(P->PropType->Name, QString::fromLatin1(C.TypeName)) << C.Prop;
    }
    const TPropInfo* Buddy = GetPropInfo(&TBase::ClassInfo(), QStringLiteral("Buddy"));
    // A class property records its class, a set property its element type, and Born a double float
    // type.
    EXPECT_EQ(Buddy->PropType->ClassType, &TBase::ClassInfo());
    const TPropInfo* Flags = GetPropInfo(&TBase::ClassInfo(), QStringLiteral("Flags"));
    EXPECT_EQ(Flags->PropType->CompType, TypeInfoOf<TFlag>());
    EXPECT_EQ(GetPropInfo(&TBase::ClassInfo(), QStringLiteral("Born"))->PropType->FloatType, ftDouble);
}

TEST_F(ClassInfoTest, FindPropIgnoresCase) {
    const TClassInfo& B = TBase::ClassInfo();
    // Lookup ignores case, matches whole names only ("Counter" is not Count), and an empty name
    // finds nothing.
    const TPropInfo* Count = B.FindProp(QStringLiteral("Count"));
    ASSERT_NE(Count, nullptr);
    for (const char* Name : {"count", "COUNT", "cOuNt"})
        EXPECT_EQ(B.FindProp(QString::fromLatin1(Name)), Count) << Name;
    EXPECT_EQ(B.FindProp(QStringLiteral("Counter")), nullptr);
    EXPECT_EQ(B.FindProp(QString()), nullptr);
    TBase* Obj = Make(&TDerived::ClassInfo());
    EXPECT_EQ(GetPropInfo(Obj, QStringLiteral("BIG")), TDerived::ClassInfo().FindProp(QStringLiteral("Big")));
    // The republished property answers under either spelling.
    EXPECT_EQ(GetPropInfo(Obj, QStringLiteral("Name")), TDerived::ClassInfo().Prop(1));
    // A null object has no property.
    EXPECT_EQ(GetPropInfo(static_cast<const TObject*>(nullptr), QStringLiteral("Name")), nullptr);
}

TEST_F(ClassInfoTest, OrdinalPropertiesRoundTrip) {
    TBase* Obj = Make(&TDerived::ClassInfo());
    // The name is matched ignoring case.
    SetOrdProp(Obj, QStringLiteral("count"), 42);
    EXPECT_EQ(Obj->Count(), 42);
    EXPECT_EQ(GetOrdProp(Obj, QStringLiteral("Count")), 42);

    // A bool is handled as the ordinal 0 or 1.
    SetOrdProp(Obj, QStringLiteral("Active"), 1);
    EXPECT_TRUE(Obj->FActive);
    EXPECT_EQ(GetOrdProp(Obj, QStringLiteral("Active")), 1);

    SetOrdProp(Obj, QStringLiteral("Shape"), shTriangle);
    EXPECT_EQ(Obj->FShape, shTriangle);
    // 3 and -1 fall outside TShape's 0..2, so ERangeError is raised and the stored value is left
    // unchanged.
    EXPECT_THROW(SetOrdProp(Obj, QStringLiteral("Shape"), 3), ERangeError);
    EXPECT_THROW(SetOrdProp(Obj, QStringLiteral("Shape"), -1), ERangeError);
    EXPECT_EQ(Obj->FShape, shTriangle);

    // Sets are passed as bits; the order of elements does not matter, so both give 0b101.
    SetOrdProp(Obj, QStringLiteral("Flags"), TFlags{flBold, flUnderline}.ToBits());
    EXPECT_EQ(Obj->FFlags, (TFlags{flUnderline, flBold}));
    EXPECT_EQ(GetOrdProp(Obj, QStringLiteral("Flags")), 0b101);

    // Integers wrap to the property's size, like the original.
    SetOrdProp(Obj, QStringLiteral("Level"), 300);
    // 300 stored in a Byte wraps: 300 - 256 = 44.
    EXPECT_EQ(GetOrdProp(Obj, QStringLiteral("Level")), 44);

    // 2^40 + 3 does not fit in 32 bits, so it goes through the Int64 routines.
    const qint64 Big = (qint64(1) << 40) + 3;
    SetInt64Prop(Obj, QStringLiteral("Big"), Big);
    EXPECT_EQ(GetInt64Prop(Obj, QStringLiteral("Big")), Big);
}

TEST_F(ClassInfoTest, FloatStringVariantAndObjectPropertiesRoundTrip) {
    TBase* Obj = Make(&TDerived::ClassInfo());
    TBase* Other = Make(&TBase::ClassInfo());

    // 45000.25 is exact in a double, so storing the long double into FBorn and reading it back
    // gives the same value.
    SetFloatProp(Obj, QStringLiteral("Born"), 45000.25L);
    EXPECT_DOUBLE_EQ(Obj->FBorn, 45000.25);
    EXPECT_EQ(GetFloatProp(Obj, QStringLiteral("Born")), 45000.25L);
    // Ratio keeps full long double precision through the lambda writer.
    SetFloatProp(Obj, QStringLiteral("Ratio"), 1.0L / 3);
    EXPECT_EQ(static_cast<TDerived*>(Obj)->FRatio, 1.0L / 3);

    // Name is republished read-only by TDerived; TBase's own is writable.
    SetStrProp(Other, QStringLiteral("Name"), QStringLiteral("Ann"));
    EXPECT_EQ(Other->Name(), QStringLiteral("Ann"));
    Obj->SetName(QStringLiteral("bob"));
    // Obj is a TDerived, so "NAME" finds the republished reader, which uppercases "bob".
    EXPECT_EQ(GetStrProp(Obj, QStringLiteral("NAME")), QStringLiteral("BOB"));
    // Make's Create(1) was doubled by TDerived, hence x2.
    EXPECT_EQ(GetStrProp(Obj, QStringLiteral("Summary")), QStringLiteral("bob x2"));

    // Stored and moved only: the variant's own conversions are tested elsewhere.
    SetVariantProp(Obj, QStringLiteral("Data"), Variant(qint32(7)));
    EXPECT_EQ(Obj->FData.VarType(), varInteger);
    EXPECT_EQ(GetVariantProp(Obj, QStringLiteral("Data")).VarType(), varInteger);

    // A TBase is accepted as Buddy, and a null clears it.
    SetObjectProp(Obj, QStringLiteral("Buddy"), Other);
    EXPECT_EQ(Obj->FBuddy, Other);
    EXPECT_EQ(GetObjectProp(Obj, QStringLiteral("Buddy")), Other);
    SetObjectProp(Obj, QStringLiteral("Buddy"), nullptr);
    EXPECT_EQ(Obj->FBuddy, nullptr);

    // The write-only property is written through its lambda.
    SetStrProp(Obj, QStringLiteral("Secret"), QStringLiteral("s3"));
    EXPECT_EQ(static_cast<TDerived*>(Obj)->FSecret, QStringLiteral("s3"));
}

TEST_F(ClassInfoTest, PropertyRoutinesRejectWrongUse) {
    TBase* Obj = Make(&TDerived::ClassInfo());
    TBase* Base = Make(&TBase::ClassInfo());
    // Checks both that an EPropertyError was raised and its exact text.
    const auto ExpectError = [](auto&& Call, const QString& Message) {
        try {
            Call();
            ADD_FAILURE() << "no error for: " << qPrintable(Message);
        } catch (const EPropertyError& E) {
            EXPECT_EQ(E.Message(), Message);
        }
    };
    // Type mismatches name the property's type, not its name.
    ExpectError([&] { GetStrProp(Obj, QStringLiteral("Count")); }, QStringLiteral("Invalid property type: Integer"));
    ExpectError([&] { SetOrdProp(Obj, QStringLiteral("Name"), 1); }, QStringLiteral("Invalid property type: String"));
    ExpectError([&] { GetFloatProp(Obj, QStringLiteral("Flags")); }, QStringLiteral("Invalid property type: TFlags"));
    // An unknown name, a read-only write, a write-only read and a null property info each have
    // their own message.
    ExpectError([&] { GetOrdProp(Obj, QStringLiteral("Nope")); }, QStringLiteral("Property Nope does not exist"));
    ExpectError([&] { SetStrProp(Obj, QStringLiteral("Summary"), QString()); },
                QStringLiteral("Property Summary is read-only"));
    ExpectError([&] { GetStrProp(Obj, QStringLiteral("Secret")); },
                QStringLiteral("Property Secret is write-only"));
    ExpectError([&] { GetOrdProp(Obj, static_cast<const TPropInfo*>(nullptr)); },
                QStringLiteral("Property does not exist"));

    // An object of another class is refused, by the routines and by the
    // accessors themselves.
    const TPropInfo* Big = TDerived::ClassInfo().FindProp(QStringLiteral("Big"));
    // Big belongs to TDerived, and Base is only a TBase, so both the routine and the accessor
    // refuse it; so does a null object.
    EXPECT_THROW(GetInt64Prop(Base, Big), EInvalidCast);
    EXPECT_THROW(Big->Get(Base), EInvalidCast);
    EXPECT_THROW(Big->Get(nullptr), EInvalidCast);
    TObject* Plain = TObject::ClassInfo().NewInstance();
    // A plain TObject is not a TBase, so the write is refused and Buddy stays null.
    EXPECT_THROW(SetObjectProp(Obj, QStringLiteral("Buddy"), Plain), EInvalidCast);
    Plain->Free();
    EXPECT_EQ(Obj->FBuddy, nullptr);

    // A getter's own error reaches the caller unchanged.
    Obj->SetCount(-5);
    // A count of -5 makes Summary throw, and its EConvertError is not wrapped in a property error.
    EXPECT_THROW(GetStrProp(Obj, QStringLiteral("Summary")), EConvertError);
}

TEST_F(ClassInfoTest, BadlyPublishedClassReportsOnEveryQuestion) {
    // The second attempt also raises, so a failed build is not kept as a table.
    for (int Attempt = 0; Attempt < 2; ++Attempt)
        EXPECT_THROW(TBadlyPublished::ClassInfo().Properties(), EInvalidOperation);
    EXPECT_THROW(TBadlyPublished::ClassInfo().FindProp(QStringLiteral("Value")), EInvalidOperation);
    try {
        // A lookup made from inside the publish hook is reported as recursion, and every later ask
        // raises again.
        TSelfAsking::ClassInfo().PropCount();
        ADD_FAILURE() << "recursive publishing went unnoticed";
    } catch (const EInvalidOperation& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Properties of TSelfAsking asked for while they are being published"));
    }
    EXPECT_THROW(TSelfAsking::ClassInfo().PropCount(), EInvalidOperation);
}

TEST(ClassInfoEnums, NamesAndValuesRoundTrip) {
    const TTypeInfo* Shape = TypeInfoOf<TShape>();
    EXPECT_EQ(Shape->Kind, tkEnumeration);
    EXPECT_EQ(Shape->Name, QStringLiteral("TShape"));
    EXPECT_EQ(Shape->MinValue, 0);
    EXPECT_EQ(Shape->MaxValue, 2);
    // Three values fit in an unsigned byte.
    EXPECT_EQ(Shape->OrdType, otUByte);
    for (int I = 0; I <= 2; ++I) {
        const QString Name = GetEnumName(Shape, I);
        EXPECT_EQ(GetEnumValue(Shape, Name), I);
        EXPECT_EQ(GetEnumValue(Shape, Name.toUpper()), I);
    }
    EXPECT_EQ(GetEnumName(Shape, 1), QStringLiteral("shSquare"));
    // An ordinal with no name comes back as its decimal text. An unknown name, or a type that is
    // not an enumeration, gives -1.
    EXPECT_EQ(GetEnumName(Shape, 3), QStringLiteral("3"));
    EXPECT_EQ(GetEnumValue(Shape, QStringLiteral("shHexagon")), -1);
    EXPECT_EQ(GetEnumValue(TypeInfo_Integer(), QStringLiteral("shSquare")), -1);

    // Boolean's names are False and True, and lookup ignores case.
    EXPECT_EQ(GetEnumName(TypeInfo_Boolean(), 0), QStringLiteral("False"));
    EXPECT_EQ(GetEnumName(TypeInfo_Boolean(), 1), QStringLiteral("True"));
    EXPECT_EQ(GetEnumValue(TypeInfo_Boolean(), QStringLiteral("true")), 1);
}

TEST(ClassInfoEnums, SetTextRoundTrips) {
    const TTypeInfo* Flags = TypeInfoOf<TFlags>();
    struct Case {
        TFlags Set;
        const char* Text;
    };
    // Text lists element names in ordinal order, comma-separated with no blanks, whatever order
    // the set was written in; the empty set gives empty text.
    const Case Cases[] = {
        {{}, ""},
        {{flItalic}, "flItalic"},
        {{flUnderline, flBold}, "flBold,flUnderline"},
        {{flBold, flItalic, flUnderline}, "flBold,flItalic,flUnderline"},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(SetToString(Flags, C.Set.ToBits()), QString::fromLatin1(C.Text));
        EXPECT_EQ(StringToSet(Flags, QString::fromLatin1(C.Text)), C.Set.ToBits()) << C.Text;
    }
    // The element enumeration works as well as the set type.
    EXPECT_EQ(SetToString(TypeInfoOf<TFlag>(), 0b110), QStringLiteral("flItalic,flUnderline"));
    // Brackets, blanks, case and empty elements are accepted on input.
    EXPECT_EQ(StringToSet(Flags, QStringLiteral(" [ flunderline , FLBOLD,, ] ")), 0b101);
    // Brackets with nothing inside give the empty set.
    EXPECT_EQ(StringToSet(Flags, QStringLiteral("[]")), 0);
    try {
        // An unknown element raises EConvertError naming that element.
        StringToSet(Flags, QStringLiteral("flBold,flStrike"));
        ADD_FAILURE() << "unknown element accepted";
    } catch (const EConvertError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Invalid property element: flStrike"));
    }
    // A type that is neither a set nor its element enumeration is refused.
    EXPECT_THROW(StringToSet(TypeInfo_Integer(), QStringLiteral("a")), EPropertyError);
    const TPropInfo* FlagsProp = TBase::ClassInfo().FindProp(QStringLiteral("Flags"));
    // A property info can stand in for its set type.
    EXPECT_EQ(SetToString(FlagsProp, 0b011), QStringLiteral("flBold,flItalic"));
}

TEST(ClassInfoTypes, CppTypesMapToTheClassicTypeNames) {
    struct Case {
        const TTypeInfo* Info;
        TTypeKind Kind;
        const char* Name;
    };
    // Integer names follow size and signedness, for example qint16 is Smallint and quint32 is
    // Cardinal.
    const Case Cases[] = {
        {TypeInfoOf<qint32>(), tkInteger, "Integer"},   {TypeInfoOf<qint16>(), tkInteger, "Smallint"},
        {TypeInfoOf<qint8>(), tkInteger, "Shortint"},   {TypeInfoOf<quint8>(), tkInteger, "Byte"},
        {TypeInfoOf<quint16>(), tkInteger, "Word"},     {TypeInfoOf<quint32>(), tkInteger, "Cardinal"},
        {TypeInfoOf<qint64>(), tkInt64, "Int64"},       {TypeInfoOf<bool>(), tkEnumeration, "Boolean"},
        {TypeInfoOf<QString>(), tkLString, "String"},   {TypeInfoOf<char>(), tkChar, "Char"},
        {TypeInfoOf<float>(), tkFloat, "Single"},       {TypeInfoOf<double>(), tkFloat, "Double"},
        {TypeInfoOf<long double>(), tkFloat, "Extended"}, {TypeInfoOf<Currency>(), tkFloat, "Currency"},
        {TypeInfoOf<Variant>(), tkVariant, "Variant"},  {TypeInfoOf<TBase*>(), tkClass, "TBase"},
        {TypeInfo_WideString(), tkWString, "WideString"}, {TypeInfo_DateTime(), tkFloat, "TDateTime"},
        {TypeInfo_Date(), tkFloat, "TDate"},            {TypeInfo_Time(), tkFloat, "TTime"},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(C.Info->Kind, C.Kind) << C.Name;
        EXPECT_EQ(C.Info->Name, QString::fromLatin1(C.Name));
    }
    // The same type info object is returned each time, and a const-qualified type maps to the same
    // one.
    EXPECT_EQ(TypeInfoOf<qint32>(), TypeInfo_Integer());  // shared, not copied
    EXPECT_EQ(TypeInfoOf<const QString>(), TypeInfo_String());
    EXPECT_EQ(TypeInfo_Smallint()->MinValue, -32768);
    EXPECT_EQ(TypeInfo_Cardinal()->MaxValue, 4294967295LL);
    EXPECT_EQ(TypeInfo_Cardinal()->OrdType, otULong);
    EXPECT_EQ(TypeInfo_Shortint()->OrdType, otSByte);
    EXPECT_EQ(TypeInfo_Currency()->FloatType, ftCurr);
    EXPECT_EQ(TypeInfo_Single()->FloatType, ftSingle);
    // A set of three elements fits in an unsigned byte.
    EXPECT_EQ(TypeInfoOf<TFlags>()->OrdType, otUByte);
    EXPECT_EQ(TypeInfoOf<TBase*>()->ClassType, &TBase::ClassInfo());
}

TEST_F(ClassInfoTest, RefusedDestroyLeavesTheObjectAlive) {
    // Kept out of the fixture's list, so the test frees it itself. Create(3) on a TDerived gives
    // Count 6.
    TBase* Obj = NewInstanceOf<TBase>(&TDerived::ClassInfo());
    Obj->Create(3);
    Obj->FRefuse = true;
    // Free raises the EAbort from Destroy, and the object stays alive with its values intact.
    EXPECT_THROW(Obj->Free(), EAbort);
    EXPECT_EQ(GLive, 1);
    EXPECT_EQ(GetOrdProp(Obj, QStringLiteral("Count")), 6);  // intact

    TBase* Ref = Obj;
    // When destruction is refused, FreeAndNil leaves the pointer as it was.
    EXPECT_THROW(FreeAndNil(Ref), EAbort);
    EXPECT_EQ(Ref, Obj);  // still points at the refusing object

    Obj->FRefuse = false;
    FreeAndNil(Ref);
    EXPECT_EQ(Ref, nullptr);
    EXPECT_EQ(GLive, 0);
    // A null pointer is accepted and nothing happens.
    FreeAndNil(Ref);  // null: nothing
}

TEST_F(ClassInfoTest, OwnedPointerFreesItsObject) {
    {
        // TOwnedPtr frees its object when it leaves scope.
        TOwnedPtr<TBase> Owned(NewInstanceOf<TBase>());
        Owned->Create(1);
        EXPECT_EQ(GLive, 1);
    }
    EXPECT_EQ(GLive, 0);
}

TEST(ClassInfoThreads, RecordAndTableAreBuiltOnceUnderConcurrency) {
    // Each thread waits until all are ready, so the first requests for TLazyRecord's record and
    // table happen at the same time.
    constexpr int Threads = 8;
    std::atomic<int> Ready{0};
    std::vector<const TClassInfo*> Records(Threads);
    std::vector<const TPropInfo*> Extras(Threads);
    std::vector<std::thread> Pool;
    for (int I = 0; I < Threads; ++I) {
        Pool.emplace_back([&, I] {
            ++Ready;
            while (Ready.load() < Threads) {
            }
            Records[I] = &TLazyRecord::ClassInfo();
            Extras[I] = Records[I]->FindProp(QStringLiteral("extra"));
        });
    }
    for (std::thread& T : Pool)
        T.join();
    for (int I = 0; I < Threads; ++I) {
        EXPECT_EQ(Records[I], Records[0]);
        ASSERT_NE(Extras[I], nullptr);
        EXPECT_EQ(Extras[I], Extras[0]);
    }
    // 8 inherited properties plus Extra give 9, with Extra at position 8.
    EXPECT_EQ(Records[0]->PropCount(), 9);
    EXPECT_EQ(Extras[0]->NameIndex, 8);
}

TEST(ClassInfoThreads, FailedRecordIsMadeOnTheNextCallAndThenKept) {
    // The first request throws from the meta constructor; the next one builds the record, and
    // later calls return it without building again.
    EXPECT_THROW(TFailingOnce::ClassInfo(), EInvalidOperation);
    const TClassInfo* Made = &TFailingOnce::ClassInfo();
    EXPECT_EQ(GFailingRecordTries, 2);
    EXPECT_EQ(Made->ClassName(), QStringLiteral("TFailingOnce"));
    EXPECT_EQ(&TFailingOnce::ClassInfo(), Made);
    TObject* Obj = Made->NewInstance();
    EXPECT_EQ(Obj->ClassType(), Made);
    Obj->Free();
    // Making and freeing an object does not build the record again.
    EXPECT_EQ(GFailingRecordTries, 2);
}

// Kept texts compare by their characters whatever their length (short
// ones in place, long ones by the library's equality), by shared data,
// and tell a difference in the last character.
TEST(KeptTexts, CompareByCharactersSharedDataAndLength) {
    // Two 40-character texts that differ only in their last character.
    const QString Long40 = QString(39, u'x') + u'a';
    const QString Long40b = QString(39, u'x') + u'b';
    const QString Short = QStringLiteral("bench");
    struct TCase {
        QString Kept, Text;
        bool Same;
    };
    // Cases cover equal and unequal content at short and long lengths, a length difference, and a
    // null text against an empty one, which count as the same.
    const TCase Cases[] = {
        {KeptText(Short), QStringLiteral("bench"), true},
        {KeptText(Short), QStringLiteral("bencH"), false},
        {KeptText(Short), QStringLiteral("benc"), false},
        {QString(32, u'y'), QString(32, u'y'), true},
        {QString(31, u'y') + u'z', QString(32, u'y'), false},
        {KeptText(Long40), QString(Long40), true},
        {KeptText(Long40), Long40b, false},
        {QString(), QString(), true},
        {QString(), QStringLiteral(""), true},
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(SameKeptText(C.Kept, C.Text), C.Same) << qPrintable(C.Kept) << " / " << qPrintable(C.Text);
        EXPECT_EQ(SameChars(C.Kept, C.Text), C.Same) << qPrintable(C.Kept) << " / " << qPrintable(C.Text);
    }
    // OwnedCopy makes its own copy, and KeptText of that copy shares its data.
    const QString Owned = OwnedCopy(Short);
    EXPECT_TRUE(SameKeptText(KeptText(Owned), Owned));  // the same data
}

// Short texts are compared in blocks of characters: every length up to the
// in-place limit and beyond, with one character changed at each place (in
// the low and in the high byte), answers what the library's equality does.
TEST(KeptTexts, BlockComparisonAgreesWithEqualityAtEveryLengthAndPlace) {
    // Lengths 0 to 34, filled with letters cycling from a to z.
    for (int N = 0; N <= 34; ++N) {
        QString A;
        for (int I = 0; I < N; ++I)
            A += QChar(char16_t(u'a' + I % 26));
        const QString Copy = OwnedCopy(A);
        EXPECT_TRUE(SameChars(A, Copy)) << N;
        EXPECT_TRUE(SameKeptText(KeptText(A), Copy)) << N;
        // One extra character makes the lengths differ.
        EXPECT_FALSE(SameChars(A, A + u'a')) << N;
        for (int I = 0; I < N; ++I) {
            // At each position the low bit and a high-byte bit are flipped in turn, and both
            // argument orders are checked.
            for (const char16_t Flip : {char16_t(0x0001), char16_t(0x0100)}) {
                QString B = Copy;
                B[I] = QChar(char16_t(B[I].unicode() ^ Flip));
                EXPECT_FALSE(SameChars(A, B)) << N << " at " << I;
                EXPECT_FALSE(SameKeptText(KeptText(A), B)) << N << " at " << I;
                EXPECT_FALSE(SameChars(B, A)) << N << " at " << I;
            }
        }
    }
    // Views into the middle of a text (no alignment of their own).
    const QString Text = QStringLiteral("xTBenchRowxTBenchRow");
    // Positions 1 to 9 and 11 to 19 are both "TBenchRow"; starting at 10 gives "xTBenchRo", which
    // differs.
    EXPECT_TRUE(SameChars(QStringView(Text).mid(1, 9), QStringView(Text).mid(11, 9)));
    EXPECT_FALSE(SameChars(QStringView(Text).mid(1, 9), QStringView(Text).mid(10, 9)));
}

}  // namespace
