// Variant.cpp - the one variant type of the framework: storage, conversions
// between the kinds, the classic comparison, arrays and the Qt edge.
#include "Variant.h"

#include "Exceptions.h"
#include "SysUtils.h"

#include <QDateTime>
#include <QStringList>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// The elements of a variant array. Shared between copies of a Variant until
// one of them writes (PutElement detaches first).
struct Variant::ArrayData {
    // LowBound is the index of Items[0]. GetElement and PutElement subtract it in 64 bits, so
    // extreme int indexes cannot overflow.
    int LowBound = 0;
    // varVariant means the array is untyped, and elements keep their own kinds. Any other value
    // makes PutElement convert each stored value with AsType.
    quint16 ElementType = varVariant;
    // Invariant: for a typed array every item has kind ElementType.
    std::vector<Variant> Items;
};

namespace {

// These raisers are noreturn, so the conversion switches need no return after the cases that call
// them. All of them throw EVariantError, which operator== catches.
[[noreturn]] void RaiseCastError() { throw EVariantError(QStringLiteral("Invalid variant type conversion")); }
[[noreturn]] void RaiseOverflow() { throw EVariantError(QStringLiteral("Variant overflow")); }
[[noreturn]] void RaiseInvalidOp() { throw EVariantError(QStringLiteral("Invalid variant operation")); }
[[noreturn]] void RaiseNotArray() { throw EVariantError(QStringLiteral("Variant is not an array")); }
[[noreturn]] void RaiseBounds() { throw EVariantError(QStringLiteral("Variant array index out of bounds")); }

bool IsIntegerKind(quint16 T) { return VarTypeIsInteger(T); }

// varDate counts as a float kind because a TDateTime is a double kept in FDouble.
bool IsFloatKind(quint16 T) { return T == varSingle || T == varDouble || T == varDate; }
bool IsTextKind(quint16 T) { return T == varOleStr || T == varString; }

// Element types a typed array may have.
bool IsArrayElementType(quint16 T) {
    // Empty, Null, Error, interfaces and nested arrays are excluded, so CreateArray rejects them
    // with a cast error.
    return T == varVariant || IsIntegerKind(T) || IsFloatKind(T) || IsTextKind(T) || T == varCurrency ||
           T == varBoolean;
}

// Rounds to the nearest integer, an exact half to the even neighbour.
qint64 RoundHalfEven(long double V) {
    // NaN fails every comparison and would otherwise slip past the range check below.
    if (std::isnan(V))
        RaiseCastError();
    long double R = std::floor(V);
    const long double Fraction = V - R;
    // For 2.5, floor gives 2 with fraction 0.5; 2 is even, so the result stays 2. For 3.5 the
    // result is 4. For -2.5, floor gives -3 and fmod(-3, 2) is -1, so the result becomes -2.
    if (Fraction > 0.5L || (Fraction == 0.5L && std::fmod(R, 2.0L) != 0))
        R += 1;
    constexpr long double Limit = 9223372036854775808.0L;  // 2^63, exact
    // The test is written negated so that infinities fail it too. For an infinite input the
    // fraction is NaN, R stays infinite, and the value raises overflow. The bound 2^63 itself is
    // excluded because it does not fit in qint64.
    if (!(R >= -Limit && R < Limit))
        RaiseOverflow();
    return static_cast<qint64>(R);
}

// A scaled currency amount rounded half to even to whole units.
qint64 CurrencyToInteger(qint64 Scaled) {
    // Integer division truncates toward zero, so Q is rounded toward zero and R keeps the sign of
    // Scaled.
    qint64 Q = Scaled / Currency::Scale;
    const qint64 R = Scaled % Currency::Scale;  // same sign as Scaled
    const qint64 Half = Currency::Scale / 2;
    // 25000 (2.5) gives Q 2 and R 5000, a tie with an even Q, so the result stays 2. 35000 becomes
    // 4. -35000 gives Q -3 and R -5000, Q is odd, so the result is -4.
    if (R > Half || (R == Half && (Q & 1)))
        ++Q;
    else if (R < -Half || (R == -Half && (Q & 1)))
        --Q;
    return Q;
}

qint64 CheckRange(qint64 V, qint64 Low, qint64 High) {
    if (V < Low || V > High)
        RaiseOverflow();
    return V;
}

Currency CurrencyFromInteger(qint64 V) {
    // The limit is 922,337,203,685,477 whole units. Any value inside it multiplies by 10,000
    // without overflowing qint64.
    constexpr qint64 Limit = std::numeric_limits<qint64>::max() / Currency::Scale;
    if (V > Limit || V < -Limit)
        RaiseOverflow();
    return Currency::FromInt(V);
}

Currency CurrencyFromFloat(long double V) {
    // Currency raises EOverflow, which is re-raised here as EVariantError. Variant conversions
    // then fail with one exception type, which operator== can catch.
    try {
        return Currency::FromDouble(V);
    } catch (const EOverflow&) {
        RaiseOverflow();
    }
}

enum class TTextNumber { None, Integer, Float };

// The number a text holds: an integer (decimal or "$" hex) or a float.
TTextNumber ReadTextNumber(const QString& S, qint64& I, long double& F) {
    // The integer parse is tried first, so an integer text is returned exactly and never passes
    // through float rounding.
    if (TryStrToInt64(S, I))
        return TTextNumber::Integer;
    if (TryStrToFloat(S, F))
        return TTextNumber::Float;
    return TTextNumber::None;
}

// The value is split into calendar fields and rebuilt with the QDateTime constructor, which gives
// local time. FromQVariant converts a QDateTime to local time before reading it back.
QDateTime ToQDateTime(TDateTime V) {
    int Y = 0, M = 0, D = 0, H = 0, N = 0, S = 0, Ms = 0;
    DecodeDate(V, Y, M, D);
    DecodeTime(V, H, N, S, Ms);
    return QDateTime(QDate(Y, M, D), QTime(H, N, S, Ms));
}

TDateTime FromQDate(const QDate& D) {
    TDateTime R = 0;
    // A QDate that is invalid, or outside the range TryEncodeDate accepts, raises a cast error.
    if (!D.isValid() || !TryEncodeDate(D.year(), D.month(), D.day(), R))
        RaiseCastError();
    return R;
}

TDateTime FromQTime(const QTime& T) {
    if (!T.isValid())
        RaiseCastError();
    // The result is a fraction of a 86,400,000 ms day. For example, 12:00 gives 43,200,000 /
    // 86,400,000 = 0.5.
    return static_cast<double>(T.msecsSinceStartOfDay()) / 86400000.0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

void Variant::CopyOwned(const Variant& Other) {
    // The switch reads this variant's FType, so the caller must already have set it to Other's
    // kind. The default branch treats every other kind as an array, so only kinds that own
    // something may come here.
    switch (FType) {
    case varOleStr:
    case varString:
        new (&FStr) QString(Other.FStr);
        break;
    case varDispatch:
    case varUnknown:
        // The pointer is shared, and the AddRef gives each variant its own reference for Clear to
        // release.
        FIntf = Other.FIntf;
        if (FIntf != nullptr)
            FIntf->_AddRef();
        break;
    default:  // an array
        new (&FArray) ArrayRef(Other.FArray);
    }
}

void Variant::MoveOwned(Variant& Other) noexcept {
    switch (FType) {
    case varOleStr:
    case varString:
        new (&FStr) QString(std::move(Other.FStr));
        // Union members are not destroyed automatically, so the moved-from string is destroyed
        // here before Other is relabelled Empty.
        Other.FStr.~QString();
        break;
    case varDispatch:
    case varUnknown:
        // There is no AddRef here. Other becomes Empty below, so the single reference is released
        // only once, by this variant.
        FIntf = Other.FIntf;  // the reference moves along
        break;
    default:
        new (&FArray) ArrayRef(std::move(Other.FArray));
        Other.FArray.~ArrayRef();
    }
    // From here on, Other owns nothing, and a later Clear or destructor on it does nothing.
    Other.FType = varEmpty;
    Other.FInt = 0;
}

void Variant::AssignSlow(const Variant& Other) {
    // A text over a text of the same kind, or over a value that owns
    // nothing: the string is shared in place (Other cannot live inside a
    // string, and a plain value has nothing to release).
    const bool OtherText = Other.FType == varString || Other.FType == varOleStr;
    // Same-kind assignment reuses the existing QString, and the QString copy shares its data.
    if (OtherText && FType == Other.FType) {
        FStr = Other.FStr;
        return;
    }
    // A plain kind holds no resource, so the string can be constructed over it without releasing
    // anything first.
    if (OtherText && IsPlainKind(FType)) {
        new (&FStr) QString(Other.FStr);
        FType = Other.FType;
        return;
    }
    // Copied first: Other may live inside what this variant owns (an
    // element of its array).
    Variant Copy(Other);
    *this = std::move(Copy);
}

void Variant::Clear() noexcept {
    // FType becomes Empty before anything is released. Code that runs during a release and reads
    // this variant then sees Empty, not a half-destroyed value.
    const quint16 T = FType;
    FType = varEmpty;
    if (T == varOleStr || T == varString) {
        FStr.~QString();
    } else if (T == varDispatch || T == varUnknown) {
        IInterface* Intf = FIntf;
        FInt = 0;
        if (Intf != nullptr)
            Intf->_Release();  // last: the release may run arbitrary code
        return;
    } else if (!IsPlainKind(T)) {
        // Moving the reference out leaves FArray's storage free to be overwritten by FInt before
        // the elements are dropped.
        ArrayRef Dropped(std::move(FArray));
        FArray.~ArrayRef();
        FInt = 0;
        return;  // Dropped goes last: its elements' release may run arbitrary code
    }
    FInt = 0;
}

// The bytes are read as UTF-8.
Variant::Variant(const char* V) : FType(varString) { new (&FStr) QString(QString::fromUtf8(V)); }

// A null pointer is accepted and stored as an interface kind with a nil pointer. A non-null one
// gets its own reference.
Variant::Variant(IInterface* V, bool Dispatch) : FType(Dispatch ? varDispatch : varUnknown) {
    FIntf = V;
    if (FIntf != nullptr)
        FIntf->_AddRef();
}

// The value is built by the double constructor and then relabelled, so it stays in FDouble, where
// ToDate reads a varDate.
Variant Variant::FromDate(TDateTime V) {
    Variant R(V);
    R.FType = varDate;
    return R;
}

// varOleStr and varString share the FStr member, so relabelling the string variant is enough.
Variant Variant::FromOleStr(const QString& V) {
    Variant R(V);
    R.FType = varOleStr;
    return R;
}

// The code is kept in FInt, where ErrorCode reads it.
Variant Variant::FromError(qint32 Code) {
    Variant R(Code);
    R.FType = varError;
    return R;
}

// The overload chosen by the argument type fixes the kind of the result.
Variant Variant::FromWord(quint16 V) { return Variant(V); }
Variant Variant::FromLongWord(quint32 V) { return Variant(V); }
Variant Variant::FromShortInt(qint8 V) { return Variant(V); }

// ---------------------------------------------------------------------------
// Arrays

Variant Variant::CreateArray(int LowBound, int HighBound, quint16 ElementType) {
    if (!IsArrayElementType(ElementType))
        RaiseCastError();
    // The count is computed in 64 bits because HighBound - LowBound + 1 can overflow int. A count
    // of 0, as in (0, -1), gives an empty array; ArrayOf and FromQVariant rely on this for empty
    // lists.
    const qint64 Count = static_cast<qint64>(HighBound) - LowBound + 1;
    if (Count < 0)
        throw EVariantError(QStringLiteral("Variant array bounds error"));
    auto Data = std::make_shared<ArrayData>();
    Data->LowBound = LowBound;
    Data->ElementType = ElementType;
    // Each slot of a typed array starts as Empty converted to the element type. For example,
    // varInteger gives 0 and varString gives an empty text, which keeps the element-type
    // invariant.
    Data->Items.assign(static_cast<size_t>(Count), ElementType == varVariant ? Variant() : Variant().AsType(ElementType));
    Variant R;
    new (&R.FArray) ArrayRef(std::move(Data));
    // The varArray bit is combined with the element type. AsType refuses any target with bits
    // outside varTypeMask.
    R.FType = static_cast<quint16>(varArray | ElementType);
    return R;
}

Variant Variant::ArrayOf(std::initializer_list<Variant> Values) {
    // An empty list asks for bounds (0, -1). The slots CreateArray fills are then replaced by the
    // values.
    Variant R = CreateArray(0, static_cast<int>(Values.size()) - 1, varVariant);
    R.FArray->Items.assign(Values.begin(), Values.end());
    return R;
}

const Variant::ArrayData& Variant::Array() const {
    // A null array reference also raises, not only a kind without the array bit.
    if (!IsArray() || !FArray)
        RaiseNotArray();
    return *FArray;
}

int Variant::ArrayLowBound() const { return Array().LowBound; }

int Variant::ArrayHighBound() const {
    const ArrayData& A = Array();
    // The sum is computed in 64 bits. An empty array reports LowBound - 1.
    return static_cast<int>(A.LowBound + static_cast<qint64>(A.Items.size()) - 1);
}

// Arrays here have a single dimension, so every array reports 1.
int Variant::ArrayDimCount() const { return IsArray() ? 1 : 0; }

Variant Variant::GetElement(int Index) const {
    const ArrayData& A = Array();
    // The offset is taken in 64 bits. For example, Index INT_MIN with LowBound 1 would overflow in
    // int.
    const qint64 Offset = static_cast<qint64>(Index) - A.LowBound;
    if (Offset < 0 || Offset >= static_cast<qint64>(A.Items.size()))
        RaiseBounds();
    // A copy of the element is returned, so changing it does not touch the array.
    return A.Items[static_cast<size_t>(Offset)];
}

void Variant::PutElement(int Index, const Variant& Value) {
    const ArrayData& A = Array();
    const qint64 Offset = static_cast<qint64>(Index) - A.LowBound;
    if (Offset < 0 || Offset >= static_cast<qint64>(A.Items.size()))
        RaiseBounds();
    // Converted (or copied) before the array changes: Value may be this very
    // variant or one of its elements, and a failed conversion leaves all as it was.
    Variant Stored = A.ElementType == varVariant ? Value : Value.AsType(A.ElementType);
    // Copy-on-write: when another Variant shares the ArrayData, this one takes a private copy
    // first, so earlier copies keep their old values. A still refers to the old data but is not
    // used after this point.
    if (FArray.use_count() > 1)
        FArray = std::make_shared<ArrayData>(*FArray);
    FArray->Items[static_cast<size_t>(Offset)] = std::move(Stored);
}

// ---------------------------------------------------------------------------
// Conversions

qint64 Variant::ToInt64Slow() const {
    // Empty gives 0. Currency is rounded half to even to whole units. Text is parsed as an
    // integer, or as a float that is then rounded, so "2.5" gives 2. Null, Error, interfaces and
    // arrays raise a cast error.
    switch (FType) {
    case varEmpty:
        return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varBoolean:
        return FInt;
    case varSingle:
    case varDouble:
    case varDate:
        // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. NaN raises a cast error
        // and out-of-range values raise overflow.
        return RoundHalfEven(FDouble);
    case varCurrency:
        return CurrencyToInteger(FInt);
    case varOleStr:
    case varString: {
        qint64 I = 0;
        long double F = 0;
        switch (ReadTextNumber(FStr, I, F)) {
        case TTextNumber::Integer: return I;
        case TTextNumber::Float: return RoundHalfEven(F);
        case TTextNumber::None: break;
        }
        // This line is reached only when the text holds no number.
        RaiseCastError();
    }
    default:
        RaiseCastError();
    }
}

qint32 Variant::ToInteger() const {
    // The range is checked on the 64-bit value, so 3,000,000,000 raises overflow instead of
    // wrapping.
    return static_cast<qint32>(CheckRange(ToInt64(), std::numeric_limits<qint32>::min(),
                                          std::numeric_limits<qint32>::max()));
}

long double Variant::ToExtended() const {
    switch (FType) {
    case varEmpty:
        return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varBoolean:
        return static_cast<long double>(FInt);
    case varSingle:
    case varDouble:
    case varDate:
        return FDouble;
    case varCurrency:
        // The scaled value is divided in long double. For example, 12345 becomes 1.2345.
        return Currency::FromScaled(FInt).ToExtended();
    case varOleStr:
    case varString: {
        qint64 I = 0;
        long double F = 0;
        switch (ReadTextNumber(FStr, I, F)) {
        case TTextNumber::Integer: return static_cast<long double>(I);
        case TTextNumber::Float: return F;
        case TTextNumber::None: break;
        }
        RaiseCastError();
    }
    default:
        RaiseCastError();
    }
}

double Variant::ToDoubleSlow() const { return static_cast<double>(ToExtended()); }

// Integers must lie within ±922,337,203,685,477 units. Floats round half to even at the fourth
// decimal. Texts are tried as integers, then as currency digits, then as floats.
Currency Variant::ToCurrency() const {
    switch (FType) {
    case varEmpty:
        return Currency{};
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varBoolean:
        return CurrencyFromInteger(FInt);
    case varSingle:
    case varDouble:
    case varDate:
        return CurrencyFromFloat(FDouble);
    case varCurrency:
        return Currency::FromScaled(FInt);
    case varOleStr:
    case varString: {
        qint64 I = 0;
        if (TryStrToInt64(FStr, I))
            return CurrencyFromInteger(I);
        Currency C;
        if (TryStrToCurr(FStr, C))  // exact from the digits
            return C;
        // The parsed float is thrown away; it only decides between an overflow and a cast error.
        long double F = 0;
        if (TryStrToFloat(FStr, F))
            RaiseOverflow();  // a number, but outside the currency range
        RaiseCastError();
    }
    default:
        RaiseCastError();
    }
}

// Currency is tested on its scaled integer, so any nonzero amount is true, even 0.0001, which is
// stored as 1.
bool Variant::ToBooleanSlow() const {
    switch (FType) {
    case varEmpty:
        return false;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varBoolean:
    case varCurrency:
        return FInt != 0;
    case varSingle:
    case varDouble:
    case varDate:
        return FDouble != 0;
    case varOleStr:
    case varString: {
        // "true" and "false" are matched case-insensitively and ignore surrounding spaces. They
        // are checked before numbers, so "0" and "0.0" give false and "2" gives true.
        const QString T = FStr.trimmed();
        if (T.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (T.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        qint64 I = 0;
        long double F = 0;
        switch (ReadTextNumber(FStr, I, F)) {
        case TTextNumber::Integer: return I != 0;
        case TTextNumber::Float: return F != 0;
        case TTextNumber::None: break;
        }
        RaiseCastError();
    }
    default:
        RaiseCastError();
    }
}

TDateTime Variant::ToDate() const {
    switch (FType) {
    case varEmpty:
        return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varBoolean:
        // An integer is taken as a day count, so 1 means 31 December 1899.
        return static_cast<double>(FInt);
    case varSingle:
    case varDouble:
    case varDate:
        return FDouble;
    case varCurrency:
        // For example, 1.5 units becomes noon on 31 December 1899.
        return Currency::FromScaled(FInt).ToDouble();
    case varOleStr:
    case varString: {
        qint64 I = 0;
        long double F = 0;
        // Numbers are checked first, so a text like "2" is day 2 and is never parsed as a date.
        switch (ReadTextNumber(FStr, I, F)) {
        case TTextNumber::Integer: return static_cast<double>(I);
        case TTextNumber::Float: return static_cast<double>(F);
        case TTextNumber::None: break;
        }
        TDateTime D = 0;
        if (TryStrToDateTime(FStr, D))
            return D;
        RaiseCastError();
    }
    default:
        RaiseCastError();
    }
}

QString Variant::ToStringSlow() const {
    switch (FType) {
    case varEmpty:
        return QString();
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return IntToStr(FInt);
    case varSingle:
        // Single is formatted with FloatToStrF at precision 7, while Double uses FloatToStr.
        return FloatToStrF(FDouble, ffGeneral, 7, 0);
    case varDouble:
        return FloatToStr(FDouble);
    case varCurrency:
        return CurrToStr(Currency::FromScaled(FInt));
    case varDate:
        return DateTimeToStr(FDouble);
    case varOleStr:
    case varString:
        return FStr;
    case varBoolean:
        // ToBooleanSlow accepts these texts back, since it matches case-insensitively.
        return FInt != 0 ? QStringLiteral("True") : QStringLiteral("False");
    default:
        // Null, Error, interfaces and arrays raise a cast error. VarToStr handles Null before it
        // gets here.
        RaiseCastError();
    }
}

IInterface* Variant::ToInterface() const {
    // The pointer is borrowed, with no AddRef, and is valid while the variant holds it. Any other
    // kind gives null instead of raising.
    return FType == varDispatch || FType == varUnknown ? FIntf : nullptr;
}

qint32 Variant::ErrorCode() const {
    // Only varError holds a code, so integer kinds raise here too.
    if (FType != varError)
        RaiseCastError();
    return static_cast<qint32>(FInt);
}

// The variant is not changed; the result is a converted copy. Targets of Empty and Null always
// succeed and drop the value. Array sources and array targets raise.
Variant Variant::AsType(quint16 Target) const {
    if (Target == FType || Target == varVariant)
        return *this;
    if (Target == varEmpty)
        return Variant();
    if (Target == varNull)
        return Null();
    if (IsArray() || (Target & ~varTypeMask) != 0)
        RaiseCastError();
    switch (Target) {
    case varSmallint:
        // Each integer target converts through 64 bits and then checks its own range. For example,
        // 300 to varByte or -1 to varWord raises overflow, and 2.5 to varSmallint gives 2.
        return Variant(static_cast<qint16>(CheckRange(ToInt64(), -32768, 32767)));
    case varInteger:
        return Variant(ToInteger());
    case varShortInt:
        return Variant(static_cast<qint8>(CheckRange(ToInt64(), -128, 127)));
    case varByte:
        return Variant(static_cast<quint8>(CheckRange(ToInt64(), 0, 255)));
    case varWord:
        return Variant(static_cast<quint16>(CheckRange(ToInt64(), 0, 65535)));
    case varLongWord:
        return Variant(static_cast<quint32>(CheckRange(ToInt64(), 0, 4294967295LL)));
    case varInt64:
        return Variant(ToInt64());
    case varSingle: {
        const long double V = ToExtended();
        // Only finite values are checked, so infinities and NaN pass through. A finite value such
        // as 1e39 raises overflow when converted to Single.
        if (std::isfinite(V) && std::fabs(V) > std::numeric_limits<float>::max())
            RaiseOverflow();
        return Variant(static_cast<float>(V));
    }
    case varDouble: {
        const long double V = ToExtended();
        if (std::isfinite(V) && std::fabs(V) > std::numeric_limits<double>::max())
            RaiseOverflow();
        return Variant(static_cast<double>(V));
    }
    case varCurrency:
        return Variant(ToCurrency());
    case varDate:
        return FromDate(ToDate());
    case varOleStr:
        return FromOleStr(ToString());
    case varString:
        return Variant(ToString());
    case varBoolean:
        return Variant(ToBoolean());
    case varDispatch:
    case varUnknown:
        // An interface converts only between Dispatch and Unknown. The constructor takes a new
        // reference to the same pointer.
        if (FType == varDispatch || FType == varUnknown)
            return Variant(FIntf, Target == varDispatch);
        RaiseCastError();
    default:
        RaiseCastError();
    }
}

// ---------------------------------------------------------------------------
// Comparison

namespace {

// The comparison classes of the kinds, and the class a pair is compared in.
enum TCompareClass { ccInteger, ccFloat, ccCurrency, ccText, ccBoolean, ccDate, ccNull, ccEmpty };

// Error, interfaces and arrays raise an invalid operation, which operator== turns into not equal.
// KPairClass is indexed by the first six enumerators, so their order must match its rows and
// columns.
TCompareClass ClassOf(quint16 T) {
    switch (T) {
    case varEmpty: return ccEmpty;
    case varNull: return ccNull;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: return ccInteger;
    case varSingle:
    case varDouble: return ccFloat;
    case varCurrency: return ccCurrency;
    case varDate: return ccDate;
    case varOleStr:
    case varString: return ccText;
    case varBoolean: return ccBoolean;
    default: RaiseInvalidOp();
    }
}

// Rows: left class, columns: right class (integer, floating, currency,
// string, Boolean, date-time). A date-time on either side compares as
// floating; a string and a number compare as that number's class, except
// that an integer widens to floating for strings ("1.5" vs 1).
constexpr TCompareClass KPairClass[6][6] = {
    /* integer  */ {ccInteger, ccFloat, ccCurrency, ccFloat, ccInteger, ccFloat},
    /* floating */ {ccFloat, ccFloat, ccCurrency, ccFloat, ccFloat, ccFloat},
    /* currency */ {ccCurrency, ccCurrency, ccCurrency, ccCurrency, ccCurrency, ccFloat},
    /* string   */ {ccFloat, ccFloat, ccCurrency, ccText, ccBoolean, ccFloat},
    /* Boolean  */ {ccInteger, ccFloat, ccCurrency, ccBoolean, ccBoolean, ccFloat},
    /* date     */ {ccFloat, ccFloat, ccFloat, ccFloat, ccFloat, ccFloat},
};

// Relate uses only < and ==, so it works for qint64, long double and Currency alike. An unordered
// NaN pair gives vrNotEqual.
template <typename T>
TVariantRelationship Relate(const T& A, const T& B) {
    if (A < B)
        return TVariantRelationship::vrLessThan;
    if (B < A)
        return TVariantRelationship::vrGreaterThan;
    if (A == B)
        return TVariantRelationship::vrEqual;
    return TVariantRelationship::vrNotEqual;  // unordered (NaN)
}

}  // namespace

// Text comparison is case-sensitive and works on UTF-16 code units. Integer and text pairs take
// fast paths; Boolean is not an integer kind, so it goes through the table.
TVariantRelationship Variant::Compare(const Variant& A, const Variant& B) {
    // Hot path for keys: two integers or two strings, no conversion.
    if (IsIntegerKind(A.FType) && IsIntegerKind(B.FType))
        return Relate(A.FInt, B.FInt);
    if (IsTextKind(A.FType) && IsTextKind(B.FType)) {
        const int C = QStringView(A.FStr).compare(QStringView(B.FStr), Qt::CaseSensitive);
        return C < 0 ? TVariantRelationship::vrLessThan
                     : C > 0 ? TVariantRelationship::vrGreaterThan : TVariantRelationship::vrEqual;
    }
    TCompareClass CA = ClassOf(A.FType);
    TCompareClass CB = ClassOf(B.FType);
    if (CA == ccEmpty && CB == ccEmpty)
        return TVariantRelationship::vrEqual;
    // Null equals only Null and sorts below every other value, Empty included.
    if (CA == ccNull || CB == ccNull) {
        if (CA == CB)
            return TVariantRelationship::vrEqual;
        return CA == ccNull ? TVariantRelationship::vrLessThan : TVariantRelationship::vrGreaterThan;
    }
    // Empty is the zero of the other side's class; the conversions of Empty
    // give exactly that zero (0, "", False, date 0).
    if (CA == ccEmpty)
        CA = CB;
    // A pair of Empties has already returned, so at most one side is Empty here. Empty against 0
    // compares as integers and is equal; Empty against "" compares as texts and is equal.
    if (CB == ccEmpty)
        CB = CA;
    // "1.5" against 1 falls in the string row and integer column, which is ccFloat, so the text is
    // greater. A text that is not a number, compared with a number, raises a cast error from its
    // conversion.
    switch (KPairClass[CA][CB]) {
    case ccInteger:
        return Relate(A.ToInt64(), B.ToInt64());
    case ccCurrency:
        return Relate(A.ToCurrency(), B.ToCurrency());
    case ccText: {
        // One side may be Empty (the empty text), whose union holds no string.
        const QStringView TA = IsTextKind(A.FType) ? QStringView(A.FStr) : QStringView();
        const QStringView TB = IsTextKind(B.FType) ? QStringView(B.FStr) : QStringView();
        const int C = TA.compare(TB, Qt::CaseSensitive);
        return C < 0 ? TVariantRelationship::vrLessThan
                     : C > 0 ? TVariantRelationship::vrGreaterThan : TVariantRelationship::vrEqual;
    }
    case ccBoolean:
        // Booleans compare as 0 and 1, so False is less than True. "true" against True is equal.
        return Relate(static_cast<int>(A.ToBoolean()), static_cast<int>(B.ToBoolean()));
    default:
        // The float and date classes both come here and are compared in long double.
        return Relate(A.ToExtended(), B.ToExtended());
    }
}

bool operator==(const Variant& A, const Variant& B) {
    // Any EVariantError during the comparison counts as not equal, so "abc" == 1 is false instead
    // of throwing. Other exceptions still propagate.
    try {
        return Variant::Compare(A, B) == TVariantRelationship::vrEqual;
    } catch (const EVariantError&) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// The Qt edge

QVariant Variant::ToQVariant() const {
    // fromValue keeps the exact small integer types. Currency becomes an inexact double, and Error
    // becomes a plain int that FromQVariant reads back as Integer.
    switch (FType) {
    case varEmpty: return QVariant();
    case varNull: return QVariant::fromValue(nullptr);
    case varSmallint: return QVariant::fromValue(static_cast<qint16>(FInt));
    case varInteger: return QVariant(static_cast<int>(FInt));
    case varShortInt: return QVariant::fromValue(static_cast<qint8>(FInt));
    case varByte: return QVariant::fromValue(static_cast<quint8>(FInt));
    case varWord: return QVariant::fromValue(static_cast<quint16>(FInt));
    case varLongWord: return QVariant(static_cast<uint>(FInt));
    case varInt64: return QVariant(static_cast<qlonglong>(FInt));
    case varSingle: return QVariant(static_cast<float>(FDouble));
    case varDouble: return QVariant(FDouble);
    case varCurrency: return QVariant(Currency::FromScaled(FInt).ToDouble());
    case varDate: return QVariant(ToQDateTime(FDouble));
    case varOleStr:
    case varString: return QVariant(FStr);
    case varBoolean: return QVariant(FInt != 0);
    case varError: return QVariant(static_cast<int>(FInt));
    default: break;
    }
    // Arrays become QVariantLists, converted recursively. The low bound and element type are
    // dropped, so FromQVariant gives back an untyped array based at 0.
    if (IsArray()) {
        QVariantList L;
        L.reserve(static_cast<qsizetype>(FArray->Items.size()));
        for (const Variant& Item : FArray->Items)
            L.append(Item.ToQVariant());
        return L;
    }
    RaiseCastError();
}

Variant Variant::FromQVariant(const QVariant& V) {
    if (!V.isValid())
        return Variant();
    // This check runs before the type switch, so a null typed value becomes Null, not a zero of
    // its type.
    if (V.isNull())  // std::nullptr_t, or a typed value never set (a database NULL)
        return Null();
    switch (V.typeId()) {
    case QMetaType::Bool: return Variant(V.toBool());
    case QMetaType::Int: return Variant(static_cast<qint32>(V.toInt()));
    case QMetaType::UInt: return FromLongWord(V.toUInt());
    case QMetaType::LongLong: return Variant(static_cast<qint64>(V.toLongLong()));
    case QMetaType::Long: return Variant(static_cast<qint64>(V.value<long>()));
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const quint64 U = V.toULongLong();
        // Values above the qint64 maximum become Double. For example, 2^64 - 1 loses its low
        // digits as roughly 1.8446744073709552e19.
        if (U > static_cast<quint64>(std::numeric_limits<qint64>::max()))
            return Variant(static_cast<double>(U));
        return Variant(static_cast<qint64>(U));
    }
    case QMetaType::Short: return Variant(static_cast<qint16>(V.value<short>()));
    case QMetaType::UShort: return FromWord(V.value<ushort>());
    // A char is always stored as a signed ShortInt, whatever the platform's char signedness.
    case QMetaType::Char: return FromShortInt(static_cast<qint8>(V.value<char>()));
    case QMetaType::SChar: return FromShortInt(V.value<signed char>());
    case QMetaType::UChar: return Variant(V.value<uchar>());
    case QMetaType::Float: return Variant(V.toFloat());
    case QMetaType::Double: return Variant(V.toDouble());
    case QMetaType::QString: return Variant(V.toString());
    case QMetaType::QChar: return Variant(QString(V.toChar()));
    // The bytes are decoded as UTF-8 text.
    case QMetaType::QByteArray: return Variant(QString::fromUtf8(V.toByteArray()));
    case QMetaType::QDate: return FromDate(FromQDate(V.toDate()));
    case QMetaType::QTime: return FromDate(FromQTime(V.toTime()));
    case QMetaType::QDateTime: {
        // The value is converted to local time first, which matches the local QDateTime that
        // ToQDateTime builds. A UTC value therefore shifts by the local offset.
        const QDateTime DT = V.toDateTime().toLocalTime();
        if (!DT.isValid())
            RaiseCastError();
        // The date and the time are each checked and encoded on their own before they are
        // combined.
        return FromDate(ComposeDateTime(FromQDate(DT.date()), FromQTime(DT.time())));
    }
    case QMetaType::QVariantList: {
        const QVariantList L = V.toList();
        Variant R = CreateArray(0, static_cast<int>(L.size()) - 1, varVariant);
        for (qsizetype I = 0; I < L.size(); ++I)
            R.FArray->Items[static_cast<size_t>(I)] = FromQVariant(L[I]);
        return R;
    }
    case QMetaType::QStringList: {
        const QStringList L = V.toStringList();
        Variant R = CreateArray(0, static_cast<int>(L.size()) - 1, varVariant);
        for (qsizetype I = 0; I < L.size(); ++I)
            R.FArray->Items[static_cast<size_t>(I)] = Variant(L[I]);
        return R;
    }
    default:
        break;
    }
    // As a last resort, any type Qt can turn into a string becomes text. Everything else raises a
    // cast error.
    if (V.canConvert<QString>())
        return Variant(V.toString());
    RaiseCastError();
}

// ---------------------------------------------------------------------------
// The classic free functions

bool VarIsEmpty(const Variant& V) { return V.IsEmpty(); }
bool VarIsNull(const Variant& V) { return V.IsNull(); }
bool VarIsArray(const Variant& V) { return V.IsArray(); }
quint16 VarType(const Variant& V) { return V.VarType(); }
TVariantRelationship VarCompareValue(const Variant& A, const Variant& B) { return Variant::Compare(A, B); }

QString VarToStr(const Variant& V) {
    // Null and Empty both give an empty string, whereas ToString raises on Null.
    if (V.IsNull() || V.IsEmpty())
        return QString();
    return V.ToString();
}

Variant VarAsType(const Variant& V, quint16 VarType) { return V.AsType(VarType); }

// Only the seven integer kinds qualify. Boolean and Currency also live in FInt but are excluded,
// which keeps them out of Compare's integer fast path.
bool VarTypeIsInteger(quint16 BaseType) {
    switch (BaseType) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return true;
    default:
        return false;
    }
}
