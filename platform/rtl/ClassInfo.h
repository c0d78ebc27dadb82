// ClassInfo.h - class records, the root class TObject and published properties.
//
// Class records. Every framework class has one class record (TClassInfo),
// created on first use; its address is the identity of the class, and a
// TClass (a pointer to a record) is a class passed around as a value. A
// record knows the class name, its parent's record, whether the class is
// abstract, how to create an instance, and the class's published
// properties. Records may be subclassed ("meta classes") to carry virtual
// class methods: a class declares `using Meta = TMyMeta;` (through
// Z_DECLARE_CLASS_META) and its record is then an instance of TMyMeta, so a
// descendant overrides a class method by declaring its own Meta subclass.
// Records are function-local statics (thread-safe creation); a record
// creates its parent's record first.
//
// Two-phase creation. TClassInfo::NewInstance() runs only the class's
// trivial C++ constructor (no arguments, no work). The caller then calls the
// class's virtual initialisation - TComponent::Create(Owner), in the kernel
// a virtual Create(...) - which does everything a constructor would. That
// is how an object of a class known only at run time is created and
// initialised: the initialisation is virtual, a C++ constructor is not.
//
// Destruction. Objects live on the heap and are destroyed through the
// virtual Destroy() (Free() calls it); the C++ destructor is protected.
// Destroy() may refuse by throwing EAbort, which it must do before it tears
// anything down: the object is then still intact and can be freed later.
//
// Class chains. Every class in a record chain is also derived in C++ from
// the class of the parent record, so once InheritsFrom() has accepted an
// object a static_cast to that class is valid (Is<T>, As<T>). A class that
// wants its own record declares Z_DECLARE_CLASS in its body and
// Z_IMPLEMENT_CLASS in one source file; a C++ class without them shares its
// parent's record (and cannot be used with Is/As).
//
// Published properties. Z_IMPLEMENT_CLASS's body lists the class's
// published properties through a TPublisher<Cls> named P:
//
//     Z_IMPLEMENT_CLASS(TBase) {
//         P.Property("Count", &TBase::Count, &TBase::SetCount);
//         P.Property("Born", TypeInfo_DateTime(), &TBase::FBorn, &TBase::FBorn);
//         P.ReadOnly("Owner", &TBase::Owner);
//     }
//
// A record builds its property table on the first question about it (not
// when it is created, so properties may refer to any class), base class
// first. Values travel through one type-erased value type, TPropValue; the
// free functions GetOrdProp, SetStrProp, ... are how the rest of the system
// reads and writes published properties.
//
// Records and type infos are immutable once built and may be read from any
// thread; objects themselves are not thread-safe.
#pragma once

#include "Exceptions.h"
#include "Sets.h"
#include "Types.h"
#include "Variant.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <type_traits>
#include <variant>
#include <vector>

class TObject;
class TClassInfo;
struct TPropInfo;
struct TTypeInfo;
template<class Cls> class TPublisher;

// A class as a value: the address of its record.
using TClass = const TClassInfo*;

// A copy of S in memory of its own. A QStringLiteral points into the
// read-only data of the module that made it; a text kept beyond that
// module's life (class names, texts remembered across calls) must stay
// readable after the module unloads.
QString OwnedCopy(const QString& S);
// A text to keep for later comparisons (KeptText) and the comparison
// (SameKeptText): a text with data of its own is kept by sharing that data,
// so a text that shares it is equal without comparing characters (nothing
// else can sit at that address while it is kept); a literal is kept as an
// owned copy and compared by its characters.
inline QString KeptText(const QString& S) { return S.data_ptr().isMutable() ? S : OwnedCopy(S); }
// The longest texts SameChars compares in place (without a call).
inline constexpr qsizetype SameCharsInPlaceMax = 32;
// True when A and B hold the same characters (case-sensitive). Names and
// keys on the load path are short: those are compared in place, without
// the call QStringView's equality makes; long ones by that equality.
// Short ones go four characters (eight bytes) at a time, the last block
// overlapping the one before it; every read stays inside both texts.
[[gnu::always_inline]] inline bool SameChars(QStringView A, QStringView B) {
    constexpr qsizetype InPlaceMax = SameCharsInPlaceMax;
    const qsizetype N = A.size();
    if (N != B.size()) return false;
    if (N > InPlaceMax) return A == B;
    const char16_t* P = A.utf16();
    const char16_t* Q = B.utf16();
    if (P == Q) return true;
    const auto Same = [P, Q]<class W>(W, qsizetype At) {
        W X, Y;
        std::memcpy(&X, P + At, sizeof X);
        std::memcpy(&Y, Q + At, sizeof Y);
        return X == Y;
    };
    if (N >= 4) {
        for (qsizetype I = 0; I + 4 < N; I += 4)
            if (!Same(quint64(), I)) return false;
        return Same(quint64(), N - 4);
    }
    if (N >= 2) return Same(quint32(), 0) && Same(quint32(), N - 2);
    return N == 0 || P[0] == Q[0];
}
inline bool SameKeptText(const QString& Kept, const QString& S) {
    // Texts of other lengths and empty ones at once; a text of the same
    // length at the kept text's data address by that address alone (the
    // same characters are compared with themselves); else by the characters.
    return Kept.size() == S.size() &&
           (S.isEmpty() || Kept.data_ptr().data() == S.data_ptr().data() || SameChars(Kept, S));
}

// Raised for a published property that does not exist, cannot be read or
// written that way, or is of a type the call does not handle.
Z_EXCEPTION_CLASS(EPropertyError, Exception);

// ---------------------------------------------------------------------------
// Type information of published properties.

enum TTypeKind {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray,
};

enum TFloatType { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

enum TOrdType { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };

// The type of a published property. Name is the type name as the original
// class library prints it ("Integer", "String", "TDateTime", a class name,
// an enumeration's name); dates are recognised by their name ("TDateTime",
// "TDate", "TTime" over a Double). Type infos are created once and never
// change; compare them by address or by Name.
struct TTypeInfo {
    TTypeKind Kind = tkUnknown;
    QString Name;
    TOrdType OrdType = otSLong;      // ordinal kinds: the storage size and sign
    qint64 MinValue = 0;             // ordinal kinds: the range of values
    qint64 MaxValue = 0;
    TFloatType FloatType = ftDouble;  // tkFloat
    QStringList EnumNames;            // tkEnumeration: the name of each ordinal
    const TTypeInfo* CompType = nullptr;  // tkSet: the element enumeration
    TClass ClassType = nullptr;           // tkClass: the class's record
};

// The built-in types.
const TTypeInfo* TypeInfo_Integer();     // tkInteger otSLong
const TTypeInfo* TypeInfo_Smallint();    // tkInteger otSWord
const TTypeInfo* TypeInfo_Shortint();    // tkInteger otSByte
const TTypeInfo* TypeInfo_Byte();        // tkInteger otUByte
const TTypeInfo* TypeInfo_Word();        // tkInteger otUWord
const TTypeInfo* TypeInfo_Cardinal();    // tkInteger otULong
const TTypeInfo* TypeInfo_Int64();       // tkInt64
const TTypeInfo* TypeInfo_Boolean();     // tkEnumeration False/True, otUByte
const TTypeInfo* TypeInfo_String();      // tkLString
const TTypeInfo* TypeInfo_WideString();  // tkWString
const TTypeInfo* TypeInfo_ShortString(); // tkString (publish a QString with it explicitly)
const TTypeInfo* TypeInfo_Char();        // tkChar otUByte (one 8-bit character)
const TTypeInfo* TypeInfo_WideChar();    // tkWChar otUWord (one UTF-16 unit)
const TTypeInfo* TypeInfo_Single();      // tkFloat ftSingle
const TTypeInfo* TypeInfo_Double();      // tkFloat ftDouble
const TTypeInfo* TypeInfo_Extended();    // tkFloat ftExtended
const TTypeInfo* TypeInfo_Currency();    // tkFloat ftCurr
const TTypeInfo* TypeInfo_DateTime();    // tkFloat ftDouble named "TDateTime"
const TTypeInfo* TypeInfo_Date();        // tkFloat ftDouble named "TDate"
const TTypeInfo* TypeInfo_Time();        // tkFloat ftDouble named "TTime"
const TTypeInfo* TypeInfo_Variant();     // tkVariant

// Builders behind the macros below; they answer a new, unshared type info.
TTypeInfo MakeEnumTypeInfo(const char* Name, std::initializer_list<const char*> Names);
TTypeInfo MakeSetTypeInfo(const char* Name, const TTypeInfo* CompType, int ElementCount);
TTypeInfo MakeClassTypeInfo(TClass Cls);

// TTypeInfoOf<T>::Get() answers the type info of the C++ type T; see
// TypeInfoOf below for the mapping. Enumerations and sets get theirs from
// Z_DECLARE_ENUM_TYPEINFO / Z_DECLARE_SET_TYPEINFO.
template<class T, class Enable = void>
struct TTypeInfoOf {
    static_assert(!sizeof(T*),
                  "no type info for this type: publish it with an explicit type, or declare it "
                  "with Z_DECLARE_ENUM_TYPEINFO / Z_DECLARE_SET_TYPEINFO");
};

#define Z_BUILTIN_TYPEINFO(CppType, Fn)                          \
    template<>                                                   \
    struct TTypeInfoOf<CppType> {                                \
        static const TTypeInfo* Get() { return Fn(); }           \
    }
Z_BUILTIN_TYPEINFO(qint32, TypeInfo_Integer);
Z_BUILTIN_TYPEINFO(qint16, TypeInfo_Smallint);
Z_BUILTIN_TYPEINFO(qint8, TypeInfo_Shortint);
Z_BUILTIN_TYPEINFO(quint8, TypeInfo_Byte);
Z_BUILTIN_TYPEINFO(quint16, TypeInfo_Word);
Z_BUILTIN_TYPEINFO(quint32, TypeInfo_Cardinal);
Z_BUILTIN_TYPEINFO(qint64, TypeInfo_Int64);
Z_BUILTIN_TYPEINFO(long, TypeInfo_Int64);  // int64_t on this platform
Z_BUILTIN_TYPEINFO(bool, TypeInfo_Boolean);
Z_BUILTIN_TYPEINFO(QString, TypeInfo_String);
Z_BUILTIN_TYPEINFO(char, TypeInfo_Char);
Z_BUILTIN_TYPEINFO(QChar, TypeInfo_WideChar);
Z_BUILTIN_TYPEINFO(float, TypeInfo_Single);
Z_BUILTIN_TYPEINFO(double, TypeInfo_Double);
Z_BUILTIN_TYPEINFO(long double, TypeInfo_Extended);
Z_BUILTIN_TYPEINFO(Currency, TypeInfo_Currency);
Z_BUILTIN_TYPEINFO(Variant, TypeInfo_Variant);
#undef Z_BUILTIN_TYPEINFO

// Pointers to TObject and its descendants: a tkClass info named after the
// class; see the specialisation after TObject.

// The type info of T: qint32 Integer, qint16 Smallint, qint8 Shortint,
// quint8 Byte, quint16 Word, quint32 Cardinal, qint64 (and long) Int64, bool Boolean,
// QString String, char Char, QChar WideChar, float Single, double Double,
// long double Extended, Currency Currency, Variant Variant, TFoo* the class
// TFoo, and declared enumerations and sets. (TDateTime is a double: publish
// dates with an explicit TypeInfo_DateTime().)
template<class T>
const TTypeInfo* TypeInfoOf() {
    return TTypeInfoOf<std::remove_cv_t<T>>::Get();
}

// Declares the type info of an enumeration, at namespace scope (in a header
// beside the enumeration): ordinal n is named by the n-th name; the range is
// 0..count-1 and the storage size follows the count.
//     enum TColor { clRed, clGreen };
//     Z_DECLARE_ENUM_TYPEINFO(TColor, "clRed", "clGreen");
#define Z_DECLARE_ENUM_TYPEINFO(EnumType, ...)                                          \
    template<>                                                                          \
    struct TTypeInfoOf<EnumType> {                                                      \
        static_assert(std::is_enum_v<EnumType>, #EnumType " is not an enumeration");     \
        static const TTypeInfo* Get() {                                                 \
            static const TTypeInfo Info = MakeEnumTypeInfo(#EnumType, {__VA_ARGS__});  \
            return &Info;                                                               \
        }                                                                               \
    }

// Declares the type info of a TSet type (whose enumeration has its own type
// info), named TypeName:
//     using TColors = TSet<TColor, 2>;
//     Z_DECLARE_SET_TYPEINFO(TColors, "TColors");
#define Z_DECLARE_SET_TYPEINFO(SetType, TypeName)                                        \
    template<>                                                                           \
    struct TTypeInfoOf<SetType> {                                                        \
        static const TTypeInfo* Get() {                                                  \
            static const TTypeInfo Info = MakeSetTypeInfo(                               \
                TypeName, TypeInfoOf<SetType::Element>(), SetType::Size);                \
            return &Info;                                                                \
        }                                                                                \
    }

// ---------------------------------------------------------------------------
// Published property values and descriptions.

// One property value, whatever the property's type: ordinal kinds
// (integers, Int64, Boolean, enumerations, sets as their bit mask,
// characters) as qint64; floats (Currency included, as its amount) as long
// double; strings as QString; Variant as Variant; class-typed properties as
// TObject*. std::monostate is "no value".
using TPropValue = std::variant<std::monostate, qint64, long double, QString, Variant, TObject*>;

// The TPropValue alternative a property of Kind travels as (1 ordinal,
// 2 float, 3 string, 4 variant, 5 object), 0 for kinds that cannot be
// published.
int PropValueIndex(TTypeKind Kind);

using TPropGetter = std::function<TPropValue(const TObject*)>;
using TPropSetter = std::function<void(TObject*, const TPropValue&)>;

// One published property of a class. Get and Set are empty for a write-only
// or read-only property; both may throw (the getter of a computed property
// can raise like any code), and callers handle that. Both check that the
// object is an instance of the declaring class (EInvalidCast otherwise).
struct TPropInfo {
    QString Name;
    const TTypeInfo* PropType = nullptr;
    int NameIndex = 0;                // position in the class's full property list
    TClass DeclaringClass = nullptr;  // the class whose record published it
    TPropGetter Get;
    TPropSetter Set;

    bool CanRead() const { return static_cast<bool>(Get); }
    bool CanWrite() const { return static_cast<bool>(Set); }
    // Reads the value of Obj's property; EPropertyError when write-only.
    TPropValue GetValue(const TObject* Obj) const;
    // Writes it; EPropertyError when read-only.
    void SetValue(TObject* Obj, const TPropValue& Value) const;
};

// ---------------------------------------------------------------------------
// The class record.

class TClassInfo {
public:
    // Creates an instance with the class's trivial C++ constructor.
    using TFactory = TObject* (*)();
    // Lists the class's own published properties (Z_IMPLEMENT_CLASS's body).
    using TPublishHook = void (*)(const TClassInfo& Record);

    // A record for class Name whose parent record is Parent (nullptr only for
    // TObject). Factory is nullptr for an abstract class; Publish may be
    // nullptr when the class publishes nothing. File is the source file
    // holding the class's Z_IMPLEMENT_CLASS (__FILE__; nullptr: unknown).
    // Called by the macros below (and by meta classes through
    // `using TClassInfo::TClassInfo;`).
    TClassInfo(const QString& Name, TClass Parent, TFactory Factory, TPublishHook Publish,
               const char* File = nullptr);
    virtual ~TClassInfo();
    TClassInfo(const TClassInfo&) = delete;
    TClassInfo& operator=(const TClassInfo&) = delete;
    TClassInfo(TClassInfo&&) = delete;
    TClassInfo& operator=(TClassInfo&&) = delete;

    const QString& ClassName() const { return FName; }
    // The name of the unit that implements the class: the base name of the
    // file holding its Z_IMPLEMENT_CLASS ("shop_classes" for
    // ".../shop_classes.cpp"); "" when unknown.
    const QString& UnitName() const { return FUnitName; }
    // The parent class; nullptr for TObject.
    TClass ClassParent() const { return FParent; }
    // True when Cls is this class or one of its ancestors.
    bool InheritsFrom(TClass Cls) const;
    // True when the class cannot be instantiated.
    bool IsAbstract() const { return FFactory == nullptr; }
    // A new instance made by the class's trivial constructor; the caller
    // runs its virtual initialisation next and owns it (Free when done).
    // Raises EInvalidOperation "Cannot create an instance of abstract class
    // %s" for an abstract class. In line: one object is made per row a
    // load reads, and the factory's call is all there is to it.
    TObject* NewInstance() const {
        if (!FFactory) [[unlikely]]
            RaiseAbstract();
        return FFactory();
    }

    // All published properties: the parent's first (a property republished
    // under the same name keeps its parent's position), then this class's
    // own in declaration order. Built on first use; raises
    // EInvalidOperation when a class publishes a property wrongly (and
    // again on every later question). A publish body must not ask for
    // property tables itself.
    const std::vector<const TPropInfo*>& Properties() const;
    int PropCount() const { return static_cast<int>(Properties().size()); }
    // The property at position Index (0..PropCount()-1); EListError outside.
    const TPropInfo* Prop(int Index) const;
    // The property called Name (any case), or nullptr.
    const TPropInfo* FindProp(const QString& Name) const;
    // Number of properties this class publishes itself (not inherited).
    int OwnPropCount() const;

private:
    friend class TPublisherBase;

    // Up to this many properties, FindProp first compares the names exactly.
    static constexpr size_t ExactScanProps = 64;
    struct TPropTable {
        std::vector<std::unique_ptr<TPropInfo>> Own;    // declaration order
        std::vector<const TPropInfo*> All;              // base first
        QHash<QString, const TPropInfo*> ByFoldedName;  // case-folded name -> property
    };
    const TPropTable& Table() const;
    void BuildTable() const;
    // NewInstance's refusal of an abstract class, out of its way.
    [[noreturn]] [[gnu::cold]] [[gnu::noinline]] void RaiseAbstract() const;

    QString FName;
    QString FUnitName;
    TClass FParent;
    TFactory FFactory;
    TPublishHook FPublish;
    // The table is built under FTableLock and published by FTableReady; from
    // then on it is only read. (Not std::call_once: a failed build must
    // leave the record usable for the next attempt.)
    mutable std::recursive_mutex FTableLock;
    mutable std::atomic<bool> FTableReady{false};
    mutable bool FTableBuilding = false;  // guarded by FTableLock
    mutable TPropTable FTable;
};

// ---------------------------------------------------------------------------
// Class macros.

// Creates instances of C for its record; a friend of every class so that
// their constructors may stay protected. Abstract classes get no factory.
template<class C, bool Abstract = std::is_abstract_v<C>>
struct TClassFactory {
    static TObject* Create() { return new C(); }
    static constexpr TClassInfo::TFactory Factory = &Create;
};
template<class C>
struct TClassFactory<C, true> {
    static constexpr TClassInfo::TFactory Factory = nullptr;
};

// In the body of class Cls derived from ParentCls: declares Inherited, the
// record accessor ClassInfo() (of type Meta, inherited from the parent
// unless redefined), the ClassType() override and the publish hook, and
// befriends the factory and the publisher. Leaves the access at public.
#define Z_DECLARE_CLASS(Cls, ParentCls)                         \
public:                                                         \
    using Inherited = ParentCls;                                \
    using ZSelf = Cls;                                          \
    static const Meta& ClassInfo();                             \
    TClass ClassType() const override;                          \
                                                                \
private:                                                        \
    template<class, bool>                                       \
    friend struct ::TClassFactory;                              \
    friend class ::TPublisher<Cls>;                             \
    static void ZPublish(TPublisher<Cls>& P);                   \
                                                                \
public:

// Marks the one-time construction of a class record: never inlined into
// the accessor, laid out with the rarely run code.
#if defined(__GNUC__) || defined(__clang__)
#define Z_CLASS_RECORD_COLD __attribute__((noinline, cold))
#else
#define Z_CLASS_RECORD_COLD
#endif

// Like Z_DECLARE_CLASS, with the class's own meta class MetaCls (derived
// from the parent's Meta) as the type of its record.
#define Z_DECLARE_CLASS_META(Cls, ParentCls, MetaCls) \
public:                                               \
    using Meta = MetaCls;                             \
    Z_DECLARE_CLASS(Cls, ParentCls)

// The record accessor's usual call is one load and a return: Made holds the
// record once it is made. The first calls take the cold path, where the
// function-local static makes the record exactly once (thread-safe; a
// failed construction leaves Made empty for the next attempt) and then
// publishes it in Made (release; the accessor's acquire load sees it whole).
// Kept out of line so that the usual call saves no registers.
#define Z_IMPLEMENT_CLASS_WITH(Linkage, Cls)                                                   \
    Linkage const Cls::Meta& Cls::ClassInfo() {                                                \
        static constinit std::atomic<const Cls::Meta*> Made{nullptr};                          \
        if (const Cls::Meta* Record = Made.load(std::memory_order_acquire)) [[likely]]         \
            return *Record;                                                                    \
        return *[]() Z_CLASS_RECORD_COLD -> const Cls::Meta* {                                 \
            static const Cls::Meta Info(QStringLiteral(#Cls), &Cls::Inherited::ClassInfo(),    \
                                        TClassFactory<Cls>::Factory,                           \
                                        &TPublisher<Cls>::Publish, __FILE__);                  \
            Made.store(&Info, std::memory_order_release);                                      \
            return &Info;                                                                      \
        }();                                                                                   \
    }                                                                                          \
    [[maybe_unused]] Linkage TClass Cls::ClassType() const { return &Cls::ClassInfo(); }       \
    Linkage void Cls::ZPublish([[maybe_unused]] TPublisher<Cls>& P)

// In one source file, followed by the publish body (which may be empty):
//     Z_IMPLEMENT_CLASS(TBase) { P.Property("Count", &TBase::Count, &TBase::SetCount); }
// Defines the record (named #Cls, parent Inherited's record, created by
// `new Cls()` unless Cls is abstract) and the publish function.
#define Z_IMPLEMENT_CLASS(Cls) Z_IMPLEMENT_CLASS_WITH(, Cls)
// The same as inline definitions, for a class defined wholly in a header.
#define Z_IMPLEMENT_CLASS_INLINE(Cls) Z_IMPLEMENT_CLASS_WITH(inline, Cls)

// ---------------------------------------------------------------------------
// The root class.

class TObject {
public:
    using Meta = TClassInfo;
    using ZSelf = TObject;

    // TObject's own record (concrete, publishes nothing).
    static const TClassInfo& ClassInfo();
    // The record of the object's class.
    virtual TClass ClassType() const;
    QString ClassName() const;
    // True when the object's class is Cls or a descendant of it.
    bool InheritsFrom(TClass Cls) const;

    // True when the object is a T (T must declare its own record).
    template<class T>
    bool Is() const {
        static_assert(std::is_same_v<typename T::ZSelf, T>,
                      "Is<T>/As<T> need a class that declares Z_DECLARE_CLASS");
        return InheritsFrom(&T::ClassInfo());
    }
    // The object as a T, or nullptr when it is not one.
    template<class T>
    T* As() {
        return Is<T>() ? static_cast<T*>(this) : nullptr;
    }
    template<class T>
    const T* As() const {
        return Is<T>() ? static_cast<const T*>(this) : nullptr;
    }

    // The object's record as meta class M (M must be the Meta of the class
    // or of one of its ancestors), for calling virtual class methods.
    template<class M>
    const M& ClassMeta() const {
        Q_ASSERT(dynamic_cast<const M*>(ClassType()) != nullptr);
        return static_cast<const M&>(*ClassType());
    }

    // Destroys the object: runs its teardown and deletes it. Overrides do
    // their own teardown and then call Inherited::Destroy(). An override may
    // refuse by throwing EAbort, but only before any teardown; the object is
    // then unchanged and may be destroyed later.
    virtual void Destroy();
    // Calls Destroy(). (Not for a null pointer; use FreeAndNil for that.)
    void Free() { Destroy(); }

    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    TObject(TObject&&) = delete;
    TObject& operator=(TObject&&) = delete;

protected:
    // Trivial construction; the initialisation belongs in a virtual Create.
    TObject() = default;
    // Only Destroy() deletes.
    virtual ~TObject();

private:
    template<class, bool>
    friend struct TClassFactory;
};

// Frees the object P points at (nothing when P is null) and sets P to
// nullptr. When the object refuses (Destroy throws), P keeps pointing at it
// and the exception propagates.
template<class T>
void FreeAndNil(T*& P) {
    static_assert(std::is_base_of_v<TObject, T>, "FreeAndNil frees TObject descendants");
    T* Obj = P;
    if (!Obj)
        return;
    P = nullptr;
    try {
        Obj->Free();
    } catch (...) {
        P = Obj;
        throw;
    }
}

// The checked class cast ("Obj as T"): nullptr stays nullptr; an object
// that is not a T raises EInvalidCast "Invalid class typecast".
template<class T>
T* ObjectAs(TObject* Obj) {
    if (!Obj)
        return nullptr;
    if (T* R = Obj->As<T>())
        return R;
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
}

// Creates an instance of Cls, which must be T or a descendant of T (by
// default T itself), through its record; the caller runs its virtual
// initialisation next. Raises EInvalidCast when Cls is not a T, and
// EInvalidOperation when it is abstract.
template<class T>
T* NewInstanceOf(TClass Cls = &T::ClassInfo()) {
    if (!Cls || !Cls->InheritsFrom(&T::ClassInfo()))
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return static_cast<T*>(Cls->NewInstance());
}

// Deletes through Free(); for owning smart pointers of objects that never
// refuse destruction (a refusal would escape a destructor).
struct TObjectDeleter {
    void operator()(TObject* Obj) const {
        if (Obj)
            Obj->Free();
    }
};
template<class T>
using TOwnedPtr = std::unique_ptr<T, TObjectDeleter>;

template<class T>
struct TTypeInfoOf<T*, std::enable_if_t<std::is_base_of_v<TObject, T>>> {
    static const TTypeInfo* Get() {
        static const TTypeInfo Info = MakeClassTypeInfo(&std::remove_cv_t<T>::ClassInfo());
        return &Info;
    }
};

// ---------------------------------------------------------------------------
// Conversions between C++ property types and TPropValue.

// Checked extraction, raising EPropertyError "Invalid property type: %s"
// (Type's name) when Value holds the wrong alternative. PropValueFloat
// also accepts an ordinal.
qint64 PropValueOrdinal(const TPropValue& Value, const TTypeInfo* Type);
long double PropValueFloat(const TPropValue& Value, const TTypeInfo* Type);
const QString& PropValueString(const TPropValue& Value, const TTypeInfo* Type);
const Variant& PropValueVariant(const TPropValue& Value, const TTypeInfo* Type);
TObject* PropValueObject(const TPropValue& Value, const TTypeInfo* Type);
// Raises ERangeError "Range check error" when an enumeration value is
// outside Type's range (Type of another kind: no check).
void CheckPropEnumRange(qint64 Value, const TTypeInfo* Type);
// Raises EInvalidCast "Invalid class typecast" unless Obj is an instance of
// Cls (a null Obj included).
void CheckPropInstance(const TObject* Obj, TClass Cls);

namespace ZPropDetail {
template<class T>
struct IsTSet : std::false_type {};
template<class E, int N>
struct IsTSet<TSet<E, N>> : std::true_type {};

template<class T>
inline constexpr bool IsObjectPtr =
    std::is_pointer_v<T> && std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<T>>>;

// The TPropValue alternative T travels as (see PropValueIndex).
template<class T>
constexpr int ValueIndexOf() {
    if constexpr (std::is_integral_v<T> || std::is_enum_v<T> || IsTSet<T>::value ||
                  std::is_same_v<T, QChar>)
        return 1;
    else if constexpr (std::is_floating_point_v<T> || std::is_same_v<T, Currency>)
        return 2;
    else if constexpr (std::is_same_v<T, QString>)
        return 3;
    else if constexpr (std::is_same_v<T, Variant>)
        return 4;
    else if constexpr (IsObjectPtr<T>)
        return 5;
    else
        return 0;
}

template<class T>
TPropValue ToValue(const T& V) {
    if constexpr (std::is_same_v<T, bool>)
        return qint64(V ? 1 : 0);
    else if constexpr (std::is_same_v<T, char>)
        return qint64(static_cast<unsigned char>(V));
    else if constexpr (std::is_integral_v<T>)
        return static_cast<qint64>(V);
    else if constexpr (std::is_enum_v<T>)
        return static_cast<qint64>(static_cast<std::underlying_type_t<T>>(V));
    else if constexpr (IsTSet<T>::value)
        return static_cast<qint64>(V.ToBits());
    else if constexpr (std::is_same_v<T, QChar>)
        return qint64(V.unicode());
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<long double>(V);
    else if constexpr (std::is_same_v<T, Currency>)
        return V.ToExtended();
    else if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, Variant>)
        return V;
    else if constexpr (IsObjectPtr<T>)
        return static_cast<TObject*>(const_cast<std::remove_cv_t<std::remove_pointer_t<T>>*>(V));
    else
        static_assert(!sizeof(T*), "this C++ type cannot be published");
}

template<class T>
T FromValue(const TPropValue& V, const TTypeInfo* Type) {
    if constexpr (std::is_same_v<T, bool>)
        return PropValueOrdinal(V, Type) != 0;
    else if constexpr (std::is_integral_v<T>)
        return static_cast<T>(PropValueOrdinal(V, Type));  // wraps like the original
    else if constexpr (std::is_enum_v<T>) {
        const qint64 Ord = PropValueOrdinal(V, Type);
        CheckPropEnumRange(Ord, Type);
        return static_cast<T>(static_cast<std::underlying_type_t<T>>(Ord));
    } else if constexpr (IsTSet<T>::value)
        return T::FromBits(static_cast<typename T::Bits>(PropValueOrdinal(V, Type)));
    else if constexpr (std::is_same_v<T, QChar>)
        return QChar(static_cast<char16_t>(PropValueOrdinal(V, Type)));
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(PropValueFloat(V, Type));
    else if constexpr (std::is_same_v<T, Currency>)
        return Currency::FromDouble(PropValueFloat(V, Type));
    else if constexpr (std::is_same_v<T, QString>)
        return PropValueString(V, Type);
    else if constexpr (std::is_same_v<T, Variant>)
        return PropValueVariant(V, Type);
    else if constexpr (IsObjectPtr<T>) {
        using C = std::remove_cv_t<std::remove_pointer_t<T>>;
        TObject* Obj = PropValueObject(V, Type);
        if (!Obj)
            return nullptr;
        CheckPropInstance(Obj, &C::ClassInfo());
        return static_cast<C*>(Obj);
    } else
        static_assert(!sizeof(T*), "this C++ type cannot be published");
}
}  // namespace ZPropDetail

// ---------------------------------------------------------------------------
// Publishing.

// The part of TPublisher that does not depend on the class.
class TPublisherBase {
public:
    TPublisherBase(const TPublisherBase&) = delete;
    TPublisherBase& operator=(const TPublisherBase&) = delete;

protected:
    explicit TPublisherBase(const TClassInfo& Record) : FRecord(Record) {}
    // Adds a property to the record's own list. Raises EInvalidOperation
    // when Type is missing, of a kind that cannot be published or not
    // carried as ValueIndex, or when the class already published Name.
    void Add(const QString& Name, const TTypeInfo* Type, int ValueIndex, TPropGetter Get,
             TPropSetter Set);

    const TClassInfo& FRecord;
};

// Lists the published properties of Cls; handed to Z_IMPLEMENT_CLASS's body
// as P. Accessors:
//   Getter: a const member function `T (Cls::*)() const`, a data member
//           pointer `T Cls::*`, or any callable taking `const Cls&`;
//   Setter: `void (Cls::*)(T)`, `void (Cls::*)(const T&)`, a data member
//           pointer, a callable taking `(Cls&, T)`, or nullptr for none.
// The property's type is deduced from the getter's result (decayed) unless
// given explicitly; an explicit type must travel as the same TPropValue
// alternative as the getter's result (e.g. TypeInfo_DateTime() over a
// double getter).
template<class Cls>
class TPublisher : private TPublisherBase {
public:
    template<class G, class S>
    void Property(const QString& Name, G Getter, S Setter) {
        Property(Name, TypeInfoOf<GetterType<G>>(), std::move(Getter), std::move(Setter));
    }
    template<class G, class S>
    void Property(const QString& Name, const TTypeInfo* Type, G Getter, S Setter) {
        using T = GetterType<G>;
        Add(Name, Type, ZPropDetail::ValueIndexOf<T>(), MakeGetter<T>(std::move(Getter)),
            MakeSetter<T>(Type, std::move(Setter)));
    }
    template<class G>
    void ReadOnly(const QString& Name, G Getter) {
        Property(Name, std::move(Getter), nullptr);
    }
    template<class G>
    void ReadOnly(const QString& Name, const TTypeInfo* Type, G Getter) {
        Property(Name, Type, std::move(Getter), nullptr);
    }
    // A property that can only be written, carried as C++ type T.
    template<class T, class S>
    void WriteOnly(const QString& Name, S Setter) {
        WriteOnly<T>(Name, TypeInfoOf<T>(), std::move(Setter));
    }
    template<class T, class S>
    void WriteOnly(const QString& Name, const TTypeInfo* Type, S Setter) {
        Add(Name, Type, ZPropDetail::ValueIndexOf<T>(), {}, MakeSetter<T>(Type, std::move(Setter)));
    }

    // The publish hook of Cls's record.
    static void Publish(const TClassInfo& Record) {
        TPublisher<Cls> P(Record);
        Cls::ZPublish(P);
    }

private:
    explicit TPublisher(const TClassInfo& Record) : TPublisherBase(Record) {}

    template<class G>
    using GetterType = std::remove_cvref_t<std::invoke_result_t<const G&, const Cls&>>;

    template<class T, class G>
    TPropGetter MakeGetter(G Getter) {
        static_assert(ZPropDetail::ValueIndexOf<T>() != 0, "this C++ type cannot be published");
        TClass Record = &FRecord;
        return [Getter = std::move(Getter), Record](const TObject* Obj) -> TPropValue {
            CheckPropInstance(Obj, Record);
            return ZPropDetail::ToValue<T>(std::invoke(Getter, *static_cast<const Cls*>(Obj)));
        };
    }

    template<class T, class S>
    TPropSetter MakeSetter(const TTypeInfo* Type, S Setter) {
        if constexpr (std::is_null_pointer_v<S>) {
            return {};
        } else {
            static_assert(ZPropDetail::ValueIndexOf<T>() != 0, "this C++ type cannot be published");
            TClass Record = &FRecord;
            return [Setter = std::move(Setter), Record, Type](TObject* Obj, const TPropValue& V) {
                CheckPropInstance(Obj, Record);
                Cls& Instance = *static_cast<Cls*>(Obj);
                if constexpr (std::is_member_object_pointer_v<S>) {
                    std::invoke(Setter, Instance) = ZPropDetail::FromValue<T>(V, Type);
                } else {
                    static_assert(std::is_invocable_v<const S&, Cls&, T>,
                                  "the setter does not take the getter's type");
                    std::invoke(Setter, Instance, ZPropDetail::FromValue<T>(V, Type));
                }
            };
        }
    }
};

// ---------------------------------------------------------------------------
// Reading and writing published properties.
//
// The PropInfo overloads raise EPropertyError for a null PropInfo, for
// reading a write-only or writing a read-only property, and for a property
// of a kind the call does not handle ("Invalid property type: %s"); the
// name overloads also raise EPropertyError "Property %s does not exist".
// Getters and setters may raise errors of their own.

// The property called Name (any case), or nullptr.
const TPropInfo* GetPropInfo(const TObject* Obj, const QString& Name);
const TPropInfo* GetPropInfo(TClass Cls, const QString& Name);

// Ordinal kinds: integers, Int64, characters, enumerations (Boolean
// included) and sets (the bit mask). Writing an enumeration outside its
// range raises ERangeError; integers wrap to the property's size.
qint64 GetOrdProp(const TObject* Obj, const TPropInfo* PropInfo);
qint64 GetOrdProp(const TObject* Obj, const QString& PropName);
void SetOrdProp(TObject* Obj, const TPropInfo* PropInfo, qint64 Value);
void SetOrdProp(TObject* Obj, const QString& PropName, qint64 Value);
// tkFloat (Single, Double, Extended, Currency, dates).
long double GetFloatProp(const TObject* Obj, const TPropInfo* PropInfo);
long double GetFloatProp(const TObject* Obj, const QString& PropName);
void SetFloatProp(TObject* Obj, const TPropInfo* PropInfo, long double Value);
void SetFloatProp(TObject* Obj, const QString& PropName, long double Value);
// String kinds (tkString, tkLString, tkWString).
QString GetStrProp(const TObject* Obj, const TPropInfo* PropInfo);
QString GetStrProp(const TObject* Obj, const QString& PropName);
void SetStrProp(TObject* Obj, const TPropInfo* PropInfo, const QString& Value);
void SetStrProp(TObject* Obj, const QString& PropName, const QString& Value);
// tkVariant.
Variant GetVariantProp(const TObject* Obj, const TPropInfo* PropInfo);
Variant GetVariantProp(const TObject* Obj, const QString& PropName);
void SetVariantProp(TObject* Obj, const TPropInfo* PropInfo, const Variant& Value);
void SetVariantProp(TObject* Obj, const QString& PropName, const Variant& Value);
// tkClass. Writing an object that is not of the property's class raises
// EInvalidCast; nullptr is allowed.
TObject* GetObjectProp(const TObject* Obj, const TPropInfo* PropInfo);
TObject* GetObjectProp(const TObject* Obj, const QString& PropName);
void SetObjectProp(TObject* Obj, const TPropInfo* PropInfo, TObject* Value);
void SetObjectProp(TObject* Obj, const QString& PropName, TObject* Value);
// tkInt64 (and the other ordinal kinds).
qint64 GetInt64Prop(const TObject* Obj, const TPropInfo* PropInfo);
qint64 GetInt64Prop(const TObject* Obj, const QString& PropName);
void SetInt64Prop(TObject* Obj, const TPropInfo* PropInfo, qint64 Value);
void SetInt64Prop(TObject* Obj, const QString& PropName, qint64 Value);

// The name of ordinal Value of enumeration TypeInfo; the number as text for
// a value outside the range or a type that is not an enumeration.
QString GetEnumName(const TTypeInfo* TypeInfo, qint64 Value);
// The ordinal named Name (any case) in enumeration TypeInfo; -1 when the
// name is unknown or the type is not an enumeration.
int GetEnumValue(const TTypeInfo* TypeInfo, const QString& Name);
// The names of the elements in set mask Value, in ordinal order, joined
// with "," and no brackets ("a,b"; "" for the empty set). TypeInfo is the
// set's type info (or its enumeration's); PropInfo a set property.
QString SetToString(const TTypeInfo* TypeInfo, qint64 Value);
QString SetToString(const TPropInfo* PropInfo, qint64 Value);
// The set mask of a text like "a,b" or "[a, b]" (any case, blanks and
// brackets optional, empty elements skipped). Raises EConvertError
// "Invalid property element: %s" for a name that is not an element.
qint64 StringToSet(const TTypeInfo* TypeInfo, const QString& Value);

// ---------------------------------------------------------------------------
// Classes registered by name, so that a stored class name (a persistent
// field's class in a form) finds its class again. GUI thread.

// Registers Cls under its class name (again: nothing).
void RegisterClass(TClass Cls);
// Removes Cls (not registered: nothing).
void UnRegisterClass(TClass Cls);
// The registered class named Name (any case), or nullptr.
TClass GetClass(const QString& Name);
