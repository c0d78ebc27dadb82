// ClassInfo.cpp - class records, TObject, type infos and the published
// property routines.
#include "ClassInfo.h"

#include <QHash>
#include <cstdint>

namespace {

// Case-folded key used for every name comparison in the property table: the hash keys,
// republishing and duplicate checks. All of them must fold the same way.
QString Folded(const QString& S) { return S.toCaseFolded(); }

// Fills only the ordinal fields; every other TTypeInfo field keeps its default.
TTypeInfo OrdinalInfo(TTypeKind Kind, const char* Name, TOrdType Ord, qint64 Min, qint64 Max) {
    TTypeInfo I;
    I.Kind = Kind;
    I.Name = QString::fromLatin1(Name);
    I.OrdType = Ord;
    I.MinValue = Min;
    I.MaxValue = Max;
    return I;
}

TTypeInfo FloatInfo(const char* Name, TFloatType Float) {
    TTypeInfo I;
    I.Kind = tkFloat;
    I.Name = QString::fromLatin1(Name);
    I.FloatType = Float;
    return I;
}

TTypeInfo SimpleInfo(TTypeKind Kind, const char* Name) {
    TTypeInfo I;
    I.Kind = Kind;
    I.Name = QString::fromLatin1(Name);
    return I;
}

// The smallest unsigned storage for Count values: 2 names give otUByte, 300 give otUWord, 70000
// give otULong. 0x100 values still fit a byte, because the ordinals run from 0 to 255.
TOrdType OrdTypeForCount(qint64 Count) {
    if (Count <= 0x100)
        return otUByte;
    if (Count <= 0x10000)
        return otUWord;
    return otULong;
}

// Defined through PropValueIndex group 1, so a kind added to that group becomes ordinal here as
// well.
bool IsOrdinalKind(TTypeKind Kind) { return PropValueIndex(Kind) == 1; }

bool IsStringKind(TTypeKind Kind) { return Kind == tkString || Kind == tkLString || Kind == tkWString; }

// A null type is reported by the name "nil".
[[noreturn]] void RaiseInvalidPropertyType(const TTypeInfo* Type) {
    throw EPropertyError(
        QStringLiteral("Invalid property type: %1").arg(Type ? Type->Name : QStringLiteral("nil")));
}

[[noreturn]] void RaiseUnknownProperty(const QString& Name) {
    throw EPropertyError(QStringLiteral("Property %1 does not exist").arg(Name));
}

// Returns P unchanged so that calls can chain on it.
const TPropInfo* CheckedProp(const TPropInfo* P) {
    if (!P)
        throw EPropertyError(QStringLiteral("Property does not exist"));
    return P;
}

// A null Obj also ends here, because GetPropInfo answers nullptr for it.
const TPropInfo* PropByName(const TObject* Obj, const QString& Name) {
    const TPropInfo* P = GetPropInfo(Obj, Name);
    if (!P)
        RaiseUnknownProperty(Name);
    return P;
}

// The property after checking that its kind is one the caller handles.
template<class KindOk>
const TPropInfo* CheckedKind(const TPropInfo* P, KindOk Ok) {
    // A null property raises "does not exist"; a property without a type counts as an invalid
    // type.
    CheckedProp(P);
    if (!P->PropType || !Ok(P->PropType->Kind))
        RaiseInvalidPropertyType(P->PropType);
    return P;
}

// The enumeration of a set type (or the enumeration itself), or nullptr.
const TTypeInfo* SetElementType(const TTypeInfo* T) {
    // A null type, or any kind other than set or enumeration, gives nullptr; the set routines turn
    // that into an invalid-type error.
    if (!T)
        return nullptr;
    if (T->Kind == tkSet)
        return T->CompType;
    if (T->Kind == tkEnumeration)
        return T;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Type infos.

#define Z_TYPEINFO_FN(Fn, Init)             \
    const TTypeInfo* Fn() {                 \
        static const TTypeInfo Info = Init; \
        return &Info;                       \
    }

// Each function builds its record once, as a function-local static, and always returns the same
// address. Callers may therefore compare type infos by pointer. TDateTime, TDate and TTime are
// separate records even though all three use ftDouble.
Z_TYPEINFO_FN(TypeInfo_Integer, OrdinalInfo(tkInteger, "Integer", otSLong, INT32_MIN, INT32_MAX))
Z_TYPEINFO_FN(TypeInfo_Smallint, OrdinalInfo(tkInteger, "Smallint", otSWord, INT16_MIN, INT16_MAX))
Z_TYPEINFO_FN(TypeInfo_Shortint, OrdinalInfo(tkInteger, "Shortint", otSByte, INT8_MIN, INT8_MAX))
Z_TYPEINFO_FN(TypeInfo_Byte, OrdinalInfo(tkInteger, "Byte", otUByte, 0, UINT8_MAX))
Z_TYPEINFO_FN(TypeInfo_Word, OrdinalInfo(tkInteger, "Word", otUWord, 0, UINT16_MAX))
Z_TYPEINFO_FN(TypeInfo_Cardinal, OrdinalInfo(tkInteger, "Cardinal", otULong, 0, UINT32_MAX))
Z_TYPEINFO_FN(TypeInfo_Int64, OrdinalInfo(tkInt64, "Int64", otSLong, INT64_MIN, INT64_MAX))
Z_TYPEINFO_FN(TypeInfo_Boolean, MakeEnumTypeInfo("Boolean", {"False", "True"}))
Z_TYPEINFO_FN(TypeInfo_String, SimpleInfo(tkLString, "String"))
Z_TYPEINFO_FN(TypeInfo_WideString, SimpleInfo(tkWString, "WideString"))
Z_TYPEINFO_FN(TypeInfo_ShortString, SimpleInfo(tkString, "ShortString"))
Z_TYPEINFO_FN(TypeInfo_Char, OrdinalInfo(tkChar, "Char", otUByte, 0, UINT8_MAX))
Z_TYPEINFO_FN(TypeInfo_WideChar, OrdinalInfo(tkWChar, "WideChar", otUWord, 0, UINT16_MAX))
Z_TYPEINFO_FN(TypeInfo_Single, FloatInfo("Single", ftSingle))
Z_TYPEINFO_FN(TypeInfo_Double, FloatInfo("Double", ftDouble))
Z_TYPEINFO_FN(TypeInfo_Extended, FloatInfo("Extended", ftExtended))
Z_TYPEINFO_FN(TypeInfo_Currency, FloatInfo("Currency", ftCurr))
Z_TYPEINFO_FN(TypeInfo_DateTime, FloatInfo("TDateTime", ftDouble))
Z_TYPEINFO_FN(TypeInfo_Date, FloatInfo("TDate", ftDouble))
Z_TYPEINFO_FN(TypeInfo_Time, FloatInfo("TTime", ftDouble))
Z_TYPEINFO_FN(TypeInfo_Variant, SimpleInfo(tkVariant, "Variant"))
#undef Z_TYPEINFO_FN

TTypeInfo MakeEnumTypeInfo(const char* Name, std::initializer_list<const char*> Names) {
    TTypeInfo I;
    I.Kind = tkEnumeration;
    I.Name = QString::fromLatin1(Name);
    for (const char* N : Names)
        I.EnumNames.append(QString::fromLatin1(N));
    // Ordinals are 0-based: {"False", "True"} gives MinValue 0 and MaxValue 1. An empty list gives
    // MaxValue -1, so every value then fails CheckPropEnumRange.
    I.MinValue = 0;
    I.MaxValue = I.EnumNames.size() - 1;
    I.OrdType = OrdTypeForCount(I.EnumNames.size());
    return I;
}

TTypeInfo MakeSetTypeInfo(const char* Name, const TTypeInfo* CompType, int ElementCount) {
    TTypeInfo I;
    I.Kind = tkSet;
    I.Name = QString::fromLatin1(Name);
    I.CompType = CompType;
    // Storage follows the element count as a bit count: 8 elements fit a byte, 10 need otUWord,
    // and more than 16 use otULong.
    I.OrdType = ElementCount <= 8 ? otUByte : ElementCount <= 16 ? otUWord : otULong;
    return I;
}

TTypeInfo MakeClassTypeInfo(TClass Cls) {
    TTypeInfo I;
    I.Kind = tkClass;
    // A null class gives an empty name and a null ClassType.
    I.Name = Cls ? OwnedCopy(Cls->ClassName()) : QString();
    I.ClassType = Cls;
    return I;
}

// Groups kinds by the accessor family that reads them: 1 ordinal, 2 float, 3 string, 4 variant, 5
// object. 0 means no family, and TPublisherBase::Add rejects such a type.
int PropValueIndex(TTypeKind Kind) {
    switch (Kind) {
    case tkInteger:
    case tkChar:
    case tkEnumeration:
    case tkSet:
    case tkWChar:
    case tkInt64:
        return 1;
    case tkFloat:
        return 2;
    case tkString:
    case tkLString:
    case tkWString:
        return 3;
    case tkVariant:
        return 4;
    case tkClass:
        return 5;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Value conversions.

qint64 PropValueOrdinal(const TPropValue& Value, const TTypeInfo* Type) {
    // Accepts only the qint64 alternative; anything else raises an error naming Type.
    if (const qint64* I = std::get_if<qint64>(&Value))
        return *I;
    RaiseInvalidPropertyType(Type);
}

long double PropValueFloat(const TPropValue& Value, const TTypeInfo* Type) {
    if (const long double* F = std::get_if<long double>(&Value))
        return *F;
    // An integer value is widened, so a getter that answers 3 reads as 3.0.
    if (const qint64* I = std::get_if<qint64>(&Value))
        return static_cast<long double>(*I);
    RaiseInvalidPropertyType(Type);
}

// The reference points into Value, so it stays valid only while Value lives; GetStrProp copies it
// into its result.
const QString& PropValueString(const TPropValue& Value, const TTypeInfo* Type) {
    if (const QString* S = std::get_if<QString>(&Value))
        return *S;
    RaiseInvalidPropertyType(Type);
}

const Variant& PropValueVariant(const TPropValue& Value, const TTypeInfo* Type) {
    if (const Variant* V = std::get_if<Variant>(&Value))
        return *V;
    RaiseInvalidPropertyType(Type);
}

TObject* PropValueObject(const TPropValue& Value, const TTypeInfo* Type) {
    if (TObject* const* O = std::get_if<TObject*>(&Value))
        return *O;
    RaiseInvalidPropertyType(Type);
}

// Only enumerations are checked; a null type and every other kind pass. For Boolean, 2 raises
// ERangeError.
void CheckPropEnumRange(qint64 Value, const TTypeInfo* Type) {
    if (Type && Type->Kind == tkEnumeration && (Value < Type->MinValue || Value > Type->MaxValue))
        throw ERangeError(QStringLiteral("Range check error"));
}

// A null object fails like an object of the wrong class.
void CheckPropInstance(const TObject* Obj, TClass Cls) {
    if (!Obj || !Obj->InheritsFrom(Cls))
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
}

// ---------------------------------------------------------------------------
// TPropInfo.

TPropValue TPropInfo::GetValue(const TObject* Obj) const {
    // A property published without a getter is write-only; reading it raises an error instead of
    // calling an empty function.
    if (!Get)
        throw EPropertyError(QStringLiteral("Property %1 is write-only").arg(Name));
    return Get(Obj);
}

// Likewise, a missing setter makes the property read-only.
void TPropInfo::SetValue(TObject* Obj, const TPropValue& Value) const {
    if (!Set)
        throw EPropertyError(QStringLiteral("Property %1 is read-only").arg(Name));
    Set(Obj, Value);
}

// ---------------------------------------------------------------------------
// TClassInfo.

// The base name of a source file's path: no folder, no last extension.
static QString UnitNameOf(const char* File) {
    // A null path gives an empty name.
    if (!File)
        return QString();
    QString S = QString::fromUtf8(File);
    // lastIndexOf answers -1 when there is no separator, so mid(0) keeps the whole string. Both
    // separator styles are stripped in turn, so "a/b\\c.cpp" becomes "c.cpp".
    S = S.mid(S.lastIndexOf(QLatin1Char('/')) + 1);
    S = S.mid(S.lastIndexOf(QLatin1Char('\\')) + 1);
    const qsizetype Dot = S.lastIndexOf(QLatin1Char('.'));
    // Dot > 0 keeps a name that starts with its only dot, such as ".x", whole. "ClassInfo.cpp"
    // becomes "ClassInfo" and "a.b.c" becomes "a.b".
    return Dot > 0 ? S.left(Dot) : S;
}

// Builds a new string from the characters instead of sharing S's implicitly shared buffer.
QString OwnedCopy(const QString& S) { return QString(S.constData(), S.size()); }

TClassInfo::TClassInfo(const QString& Name, TClass Parent, TFactory Factory, TPublishHook Publish, const char* File)
    : FName(OwnedCopy(Name)), FUnitName(UnitNameOf(File)), FParent(Parent), FFactory(Factory), FPublish(Publish) {}

TClassInfo::~TClassInfo() = default;

// Walks from this record up the parent chain, so a class inherits from itself. A null Cls never
// matches, because the loop stops before C becomes null.
bool TClassInfo::InheritsFrom(TClass Cls) const {
    for (TClass C = this; C; C = C->FParent)
        if (C == Cls)
            return true;
    return false;
}

void TClassInfo::RaiseAbstract() const {
    throw EInvalidOperation(QStringLiteral("Cannot create an instance of abstract class %1").arg(FName));
}

const TClassInfo::TPropTable& TClassInfo::Table() const {
    // Fast path: the acquire load pairs with the release store below, so a true flag means FTable
    // is complete.
    if (FTableReady.load(std::memory_order_acquire))
        return FTable;
    // Recursive, so a publish hook on the same thread that asks for this table again comes back in
    // and meets the FTableBuilding check instead of deadlocking.
    std::lock_guard<std::recursive_mutex> Lock(FTableLock);
    // Relaxed suffices here because the lock orders this read after any store made under it.
    if (!FTableReady.load(std::memory_order_relaxed)) {
        if (FTableBuilding)
            throw EInvalidOperation(
                QStringLiteral("Properties of %1 asked for while they are being published").arg(FName));
        FTableBuilding = true;
        try {
            BuildTable();
        } catch (...) {
            // A failed build leaves the flag false, so the next call tries the whole build again.
            FTable = TPropTable();  // the next question tries again
            FTableBuilding = false;
            throw;
        }
        FTableBuilding = false;
        FTableReady.store(true, std::memory_order_release);
    }
    return FTable;
}

// The table is built from scratch: the parent's properties first, then the class's own, in
// publishing order.
void TClassInfo::BuildTable() const {
    FTable = TPropTable();
    if (FParent) {
        // Calling Properties() builds the parent's table first, and so on up the chain.
        FTable.All = FParent->Properties();
        for (const TPropInfo* P : FTable.All)
            FTable.ByFoldedName.insert(Folded(P->Name), P);
    }
    if (FPublish)
        FPublish(*this);  // fills FTable.Own through TPublisherBase::Add
    for (const std::unique_ptr<TPropInfo>& Own : FTable.Own) {
        const QString Key = Folded(Own->Name);
        // Example: the parent has A at 0 and B at 1, and the class publishes b and C. b matches B
        // after folding and replaces it at index 1, and C is appended at index 2.
        if (const TPropInfo* Inherited = FTable.ByFoldedName.value(Key)) {
            // Republished: takes the inherited property's place.
            Own->NameIndex = Inherited->NameIndex;
            FTable.All[Own->NameIndex] = Own.get();
        } else {
            Own->NameIndex = static_cast<int>(FTable.All.size());
            FTable.All.push_back(Own.get());
        }
        // Overwrites the inherited entry, so a lookup by name finds the class's own property.
        FTable.ByFoldedName.insert(Key, Own.get());
    }
}

const std::vector<const TPropInfo*>& TClassInfo::Properties() const { return Table().All; }

// Indexes run from 0 to Properties().size() - 1; anything outside raises a list index error.
const TPropInfo* TClassInfo::Prop(int Index) const {
    const std::vector<const TPropInfo*>& All = Properties();
    if (Index < 0 || Index >= static_cast<int>(All.size()))
        RaiseListIndexError(Index);
    return All[Index];
}

const TPropInfo* TClassInfo::FindProp(const QString& Name) const {
    const TPropTable& T = Table();
    // Callers mostly pass a name as published: in a small table an exact
    // comparison (length first) finds it without folding or hashing.
    if (T.All.size() <= ExactScanProps)
        for (const TPropInfo* P : T.All)
            if (P->Name == Name) return P;
    // A miss in the exact scan still reaches the folded lookup, so a name differing only in case
    // is found; unknown names give nullptr.
    return T.ByFoldedName.value(Folded(Name));
}

// Counts every property published by this class, republished ones included.
int TClassInfo::OwnPropCount() const { return static_cast<int>(Table().Own.size()); }

// ---------------------------------------------------------------------------
// TPublisherBase.

void TPublisherBase::Add(const QString& Name, const TTypeInfo* Type, int ValueIndex, TPropGetter Get,
                         TPropSetter Set) {
    // Where serves only the error messages.
    const QString Where = FRecord.ClassName() + QLatin1Char('.') + Name;
    if (Name.isEmpty() || !Type)
        throw EInvalidOperation(QStringLiteral("Published property %1 has no name or type").arg(Where));
    const int Expected = PropValueIndex(Type->Kind);
    // The accessors must belong to the family of the type's kind: a tkFloat type with ordinal
    // accessors is refused, as is any kind outside the families.
    if (Expected == 0 || Expected != ValueIndex)
        throw EInvalidOperation(QStringLiteral("Published property %1: type %2 does not fit its accessors")
                                    .arg(Where, Type->Name));
    TClassInfo::TPropTable& Table = FRecord.FTable;
    const QString Key = Folded(Name);
    // Duplicates are refused only within this class; matching an inherited name is allowed and
    // becomes a republish in BuildTable.
    for (const std::unique_ptr<TPropInfo>& P : Table.Own)
        if (Folded(P->Name) == Key)
            throw EInvalidOperation(QStringLiteral("Property %1 is published twice").arg(Where));
    auto P = std::make_unique<TPropInfo>();
    P->Name = OwnedCopy(Name);
    P->PropType = Type;
    P->DeclaringClass = &FRecord;
    P->Get = std::move(Get);
    P->Set = std::move(Set);
    Table.Own.push_back(std::move(P));
}

// ---------------------------------------------------------------------------
// TObject.

// As the class macros: one load and a return once the record is made.
const TClassInfo& TObject::ClassInfo() {
    // constinit makes the pointer start as null before any code runs, so the fast path needs no
    // static-initialization guard.
    static constinit std::atomic<const TClassInfo*> Made{nullptr};
    if (const TClassInfo* Record = Made.load(std::memory_order_acquire)) [[likely]]
        return *Record;
    // The first call builds the record. If two threads race here, the static is still initialized
    // once and both store the same address.
    return *[]() Z_CLASS_RECORD_COLD -> const TClassInfo* {
        static const TClassInfo Info(QStringLiteral("TObject"), nullptr,
                                     TClassFactory<TObject>::Factory, nullptr, __FILE__);
        // The release store publishes the finished record to the acquire load above.
        Made.store(&Info, std::memory_order_release);
        return &Info;
    }();
}

TObject::~TObject() = default;

TClass TObject::ClassType() const { return &TObject::ClassInfo(); }

QString TObject::ClassName() const { return ClassType()->ClassName(); }

bool TObject::InheritsFrom(TClass Cls) const { return ClassType()->InheritsFrom(Cls); }

// Deletes the object itself, so it must have been created with new and must not be used
// afterwards.
void TObject::Destroy() { delete this; }

// ---------------------------------------------------------------------------
// Property routines.

const TPropInfo* GetPropInfo(const TObject* Obj, const QString& Name) {
    // A null object gives nullptr instead of a lookup.
    return Obj ? Obj->ClassType()->FindProp(Name) : nullptr;
}

const TPropInfo* GetPropInfo(TClass Cls, const QString& Name) {
    return Cls ? Cls->FindProp(Name) : nullptr;
}

qint64 GetOrdProp(const TObject* Obj, const TPropInfo* PropInfo) {
    CheckedKind(PropInfo, IsOrdinalKind);
    return PropValueOrdinal(PropInfo->GetValue(Obj), PropInfo->PropType);
}
qint64 GetOrdProp(const TObject* Obj, const QString& PropName) {
    return GetOrdProp(Obj, PropByName(Obj, PropName));
}
void SetOrdProp(TObject* Obj, const TPropInfo* PropInfo, qint64 Value) {
    CheckedKind(PropInfo, IsOrdinalKind)->SetValue(Obj, Value);
}
void SetOrdProp(TObject* Obj, const QString& PropName, qint64 Value) {
    SetOrdProp(Obj, PropByName(Obj, PropName), Value);
}

long double GetFloatProp(const TObject* Obj, const TPropInfo* PropInfo) {
    CheckedKind(PropInfo, [](TTypeKind K) { return K == tkFloat; });
    return PropValueFloat(PropInfo->GetValue(Obj), PropInfo->PropType);
}
long double GetFloatProp(const TObject* Obj, const QString& PropName) {
    return GetFloatProp(Obj, PropByName(Obj, PropName));
}
void SetFloatProp(TObject* Obj, const TPropInfo* PropInfo, long double Value) {
    CheckedKind(PropInfo, [](TTypeKind K) { return K == tkFloat; })->SetValue(Obj, Value);
}
void SetFloatProp(TObject* Obj, const QString& PropName, long double Value) {
    SetFloatProp(Obj, PropByName(Obj, PropName), Value);
}

QString GetStrProp(const TObject* Obj, const TPropInfo* PropInfo) {
    CheckedKind(PropInfo, IsStringKind);
    return PropValueString(PropInfo->GetValue(Obj), PropInfo->PropType);
}
QString GetStrProp(const TObject* Obj, const QString& PropName) {
    return GetStrProp(Obj, PropByName(Obj, PropName));
}
void SetStrProp(TObject* Obj, const TPropInfo* PropInfo, const QString& Value) {
    CheckedKind(PropInfo, IsStringKind)->SetValue(Obj, Value);
}
void SetStrProp(TObject* Obj, const QString& PropName, const QString& Value) {
    SetStrProp(Obj, PropByName(Obj, PropName), Value);
}

Variant GetVariantProp(const TObject* Obj, const TPropInfo* PropInfo) {
    CheckedKind(PropInfo, [](TTypeKind K) { return K == tkVariant; });
    return PropValueVariant(PropInfo->GetValue(Obj), PropInfo->PropType);
}
Variant GetVariantProp(const TObject* Obj, const QString& PropName) {
    return GetVariantProp(Obj, PropByName(Obj, PropName));
}
void SetVariantProp(TObject* Obj, const TPropInfo* PropInfo, const Variant& Value) {
    CheckedKind(PropInfo, [](TTypeKind K) { return K == tkVariant; })->SetValue(Obj, Value);
}
void SetVariantProp(TObject* Obj, const QString& PropName, const Variant& Value) {
    SetVariantProp(Obj, PropByName(Obj, PropName), Value);
}

TObject* GetObjectProp(const TObject* Obj, const TPropInfo* PropInfo) {
    CheckedKind(PropInfo, [](TTypeKind K) { return K == tkClass; });
    return PropValueObject(PropInfo->GetValue(Obj), PropInfo->PropType);
}
TObject* GetObjectProp(const TObject* Obj, const QString& PropName) {
    return GetObjectProp(Obj, PropByName(Obj, PropName));
}
void SetObjectProp(TObject* Obj, const TPropInfo* PropInfo, TObject* Value) {
    CheckedKind(PropInfo, [](TTypeKind K) { return K == tkClass; })->SetValue(Obj, Value);
}
void SetObjectProp(TObject* Obj, const QString& PropName, TObject* Value) {
    SetObjectProp(Obj, PropByName(Obj, PropName), Value);
}

// These delegate to the ordinal routines, so they accept any ordinal kind, not only tkInt64.
qint64 GetInt64Prop(const TObject* Obj, const TPropInfo* PropInfo) { return GetOrdProp(Obj, PropInfo); }
qint64 GetInt64Prop(const TObject* Obj, const QString& PropName) {
    return GetOrdProp(Obj, PropByName(Obj, PropName));
}
void SetInt64Prop(TObject* Obj, const TPropInfo* PropInfo, qint64 Value) { SetOrdProp(Obj, PropInfo, Value); }
void SetInt64Prop(TObject* Obj, const QString& PropName, qint64 Value) {
    SetOrdProp(Obj, PropByName(Obj, PropName), Value);
}

// A value outside the names, or a type that is not an enumeration, gives the number as decimal
// text: Boolean with 5 gives "5".
QString GetEnumName(const TTypeInfo* TypeInfo, qint64 Value) {
    if (TypeInfo && TypeInfo->Kind == tkEnumeration && Value >= 0 && Value < TypeInfo->EnumNames.size())
        return TypeInfo->EnumNames.at(static_cast<qsizetype>(Value));
    return QString::number(Value);
}

// Matching ignores case and surrounding spaces, and the first match wins: " true " gives 1 for
// Boolean. An unknown name or a non-enumeration type gives -1.
int GetEnumValue(const TTypeInfo* TypeInfo, const QString& Name) {
    if (!TypeInfo || TypeInfo->Kind != tkEnumeration)
        return -1;
    const QString Wanted = Name.trimmed();
    for (qsizetype I = 0; I < TypeInfo->EnumNames.size(); ++I)
        if (TypeInfo->EnumNames.at(I).compare(Wanted, Qt::CaseInsensitive) == 0)
            return static_cast<int>(I);
    return -1;
}

QString SetToString(const TTypeInfo* TypeInfo, qint64 Value) {
    const TTypeInfo* Elem = SetElementType(TypeInfo);
    if (!Elem)
        RaiseInvalidPropertyType(TypeInfo);
    const quint64 Bits = static_cast<quint64>(Value);
    QString Result;
    // Only as many bits as there are names, and at most 64, are read; higher bits are ignored.
    const qsizetype Count = qMin<qsizetype>(Elem->EnumNames.size(), 64);
    for (qsizetype I = 0; I < Count; ++I) {
        if (Bits & (quint64(1) << I)) {
            if (!Result.isEmpty())
                Result += QLatin1Char(',');
            Result += Elem->EnumNames.at(I);
        }
    }
    return Result;
}

QString SetToString(const TPropInfo* PropInfo, qint64 Value) {
    return SetToString(CheckedProp(PropInfo)->PropType, Value);
}

// The reverse of SetToString: "[A, C]" over {A, B, C} gives 5.
qint64 StringToSet(const TTypeInfo* TypeInfo, const QString& Value) {
    const TTypeInfo* Elem = SetElementType(TypeInfo);
    if (!Elem)
        RaiseInvalidPropertyType(TypeInfo);
    QString Text = Value.trimmed();
    // Only one leading and one trailing bracket are removed, and either may be missing.
    if (Text.startsWith(QLatin1Char('[')))
        Text.remove(0, 1);
    if (Text.endsWith(QLatin1Char(']')))
        Text.chop(1);
    quint64 Bits = 0;
    const QStringList Parts = Text.split(QLatin1Char(','));
    for (const QString& Part : Parts) {
        const QString Name = Part.trimmed();
        if (Name.isEmpty())
            continue;
        // Empty parts are skipped, so "[]" gives 0 and "A,,C" is read as "A,C". An unknown name
        // raises EConvertError.
        const int Ord = GetEnumValue(Elem, Name);
        if (Ord < 0 || Ord >= 64)
            throw EConvertError(QStringLiteral("Invalid property element: %1").arg(Name));
        Bits |= quint64(1) << Ord;
    }
    return static_cast<qint64>(Bits);
}

// --- classes registered by name ----------------------------------------------

namespace {
// Maps each upper-cased class name to its record; built on first use.
QHash<QString, TClass>& RegisteredClasses() {
    static QHash<QString, TClass> Map;
    return Map;
}
}  // namespace

// Names are keyed in upper case, so registering a second class under a name that differs only in
// case replaces the first. A null class is ignored.
void RegisterClass(TClass Cls) {
    if (Cls) RegisteredClasses().insert(Cls->ClassName().toUpper(), Cls);
}

void UnRegisterClass(TClass Cls) {
    if (!Cls) return;
    auto& M = RegisteredClasses();
    auto It = M.find(Cls->ClassName().toUpper());
    // Erases only when the entry is this very class, so it leaves alone another class that later
    // took the same name.
    if (It != M.end() && It.value() == Cls) M.erase(It);
}

// The lookup ignores case the same way, and an unregistered name gives nullptr.
TClass GetClass(const QString& Name) { return RegisteredClasses().value(Name.toUpper(), nullptr); }
