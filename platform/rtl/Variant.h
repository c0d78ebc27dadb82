// Variant.h - the one variant type of the framework.
//
// A Variant keeps the OLE automation kinds apart, because key order and the
// converters depend on them: Empty is not Null, an OLE string (varOleStr, 8)
// is not the 8-bit string (varString, 256), 16- and 32-bit integers, single
// and double, Currency, Date and Boolean are distinct kinds. A variant array
// is one-dimensional with a lower bound and holds Variant elements (element
// type varVariant, 12) or elements of one scalar type.
//
// Conversions between kinds follow the classic variant rules:
//   - Boolean True is -1 as a number; any non-zero number is True.
//   - Float to integer rounds to nearest, an exact half to the even
//     neighbour; a result outside the target range raises EVariantError
//     ("Variant overflow"), and so does an integer too large for a smaller
//     integer kind.
//   - Text to number reads an integer (decimal, or hex after "$") or a
//     float with the process's DecimalSeparator; a text that holds no number
//     raises EVariantError ("Invalid variant type conversion").
//   - Text to Boolean accepts "True"/"False" (any case) or a number.
//   - Empty converts to 0, "", False and date 0. Null, the interface kinds,
//     varError and arrays convert to no number and no text: EVariantError
//     ("Invalid variant type conversion").
// Scalar kinds never allocate; comparing two integers or two strings never
// allocates either.
// Conversion to and from QVariant happens only at the Qt edge (ToQVariant,
// FromQVariant).
//
// Values are copied by value; an array's elements are shared until written
// (copy on write). Not thread-safe: a Variant belongs to one thread at a time.
#pragma once

#include "Types.h"

#include <QString>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <new>

// Type codes of the OLE automation variant, plus the 8-bit string.
enum : quint16 {
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2,
    varInteger = 3,
    varSingle = 4,
    varDouble = 5,
    varCurrency = 6,
    varDate = 7,
    varOleStr = 8,
    varDispatch = 9,
    varError = 10,
    varBoolean = 11,
    varVariant = 12,
    varUnknown = 13,
    varShortInt = 16,
    varByte = 17,
    varWord = 18,
    varLongWord = 19,
    varInt64 = 20,
    varString = 256,
    varTypeMask = 0x0FFF,
    varArray = 0x2000,
    varByRef = 0x4000,
};

// A reference-counted interface as the variant's varDispatch/varUnknown
// kinds carry it. The COM-like layer derives its interfaces from this.
class IInterface {
public:
    // Answers S_OK (0) with *Obj set and a reference taken, or
    // E_NOINTERFACE (0x80004002, negative) with *Obj null.
    virtual HRESULT QueryInterface(const QUuid& IID, void** Obj) = 0;
    virtual int _AddRef() = 0;
    virtual int _Release() = 0;

protected:
    ~IInterface() = default;
};

// Result of comparing two variants.
enum class TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

class Variant {
public:
    // Empty (Unassigned).
    Variant() noexcept {}
    // Copy, move and destruction of the plain kinds (see IsPlainKind) are
    // inline and touch only the type and the 8-byte payload; so are those
    // of the texts (IsTextKind), the owning kind met most, which share
    // their string. The other kinds that own something (interfaces,
    // arrays) go out of line.
    Variant(const Variant& Other) : FType(Other.FType) {
        if (IsPlainKind(FType))
            FInt = Other.FInt;  // the payload, whichever scalar member is in use
        else
            ShareOwned(Other);
    }
    // A moved-from variant is Empty.
    Variant(Variant&& Other) noexcept : FType(Other.FType) {
        if (IsPlainKind(FType)) {
            FInt = Other.FInt;
            Other.FType = varEmpty;
            Other.FInt = 0;
        } else {
            TakeOwned(Other);
        }
    }
    Variant& operator=(const Variant& Other) {
        if (IsPlainKind(FType) && IsPlainKind(Other.FType)) {
            FType = Other.FType;
            FInt = Other.FInt;
        } else if (this != &Other) {
            AssignSlow(Other);
        }
        return *this;
    }
    Variant& operator=(Variant&& Other) noexcept {
        if (this == &Other)
            return *this;
        if (!IsPlainKind(FType))
            ReleaseOwned();
        FType = Other.FType;
        if (IsPlainKind(FType)) {
            FInt = Other.FInt;
            Other.FType = varEmpty;
            Other.FInt = 0;
        } else {
            TakeOwned(Other);
        }
        return *this;
    }
    ~Variant() {
        if (!IsPlainKind(FType))
            ReleaseOwned();
    }

    // Scalars, each to its own kind (in line: a field's value is made per write).
    Variant(qint8 V) : FInt(V), FType(varShortInt) {}
    Variant(qint16 V) : FInt(V), FType(varSmallint) {}
    Variant(qint32 V) : FInt(V), FType(varInteger) {}
    Variant(quint8 V) : FInt(V), FType(varByte) {}
    Variant(quint16 V) : FInt(V), FType(varWord) {}
    Variant(quint32 V) : FInt(V), FType(varLongWord) {}
    Variant(qint64 V) : FInt(V), FType(varInt64) {}
    Variant(long V) : FInt(V), FType(varInt64) {}
    Variant(float V) : FDouble(V), FType(varSingle) {}
    Variant(double V) : FDouble(V), FType(varDouble) {}
    Variant(long double V) : FDouble(static_cast<double>(V)), FType(varDouble) {}  // rounded to double
    Variant(bool V) : FInt(V ? -1 : 0), FType(varBoolean) {}
    Variant(Currency V) : FInt(V.Value), FType(varCurrency) {}
    Variant(const QString& V) : FType(varString) { new (&FStr) QString(V); }  // the 8-bit string kind
    Variant(QString&& V) noexcept : FType(varString) { new (&FStr) QString(std::move(V)); }  // varString
    Variant(const char* V);     // varString
    Variant(IInterface* V, bool Dispatch = true);  // varDispatch or varUnknown; takes a reference

    // Null, made in line: two stores, no call (every new record's fields
    // start Null).
    static Variant Null() noexcept { return Variant(NullTag{}); }
    static Variant FromDate(TDateTime V);        // varDate
    static Variant FromOleStr(const QString& V);  // varOleStr
    static Variant FromError(qint32 Code);       // varError
    static Variant FromWord(quint16 V);
    static Variant FromLongWord(quint32 V);
    static Variant FromShortInt(qint8 V);

    // A one-dimensional array LowBound..HighBound of ElementType (varVariant,
    // or a scalar code: 2..8, 11, 16..20, 256), every element Empty (or that
    // type's zero). HighBound = LowBound - 1 makes an empty array. Raises
    // EVariantError for another element type or HighBound < LowBound - 1.
    static Variant CreateArray(int LowBound, int HighBound, quint16 ElementType = varVariant);
    // A zero-based array of varVariant elements holding Values.
    static Variant ArrayOf(std::initializer_list<Variant> Values);

    // The full type code (flags included) and the code without flags.
    quint16 VarType() const { return FType; }
    quint16 BaseType() const { return FType & varTypeMask; }
    bool IsEmpty() const { return FType == varEmpty; }
    bool IsNull() const { return FType == varNull; }
    bool IsArray() const { return (FType & varArray) != 0; }
    // Holds nothing of its own (no text, interface or array): destroying
    // it does nothing.
    bool OwnsNothing() const { return IsPlainKind(FType); }

    // Array access; raise EVariantError when not an array ("Variant is not
    // an array") or when the index is outside the bounds ("Variant array
    // index out of bounds"). PutElement converts Value to the element type
    // of a typed array and copies the shared elements first when another
    // Variant still shares them.
    int ArrayLowBound() const;
    int ArrayHighBound() const;
    int ArrayDimCount() const;  // 0 for a scalar, 1 for an array
    Variant GetElement(int Index) const;
    void PutElement(int Index, const Variant& Value);

    // Conversions; raise EVariantError when the value cannot be converted.
    // (ToInt64, ToDouble, ToBoolean and ToString answer the common kinds
    // inline and hand the rest to the full conversion.)
    qint32 ToInteger() const;
    qint64 ToInt64() const { return IsIntegerStorage(FType) ? FInt : ToInt64Slow(); }
    long double ToExtended() const;
    double ToDouble() const {
        if (FType == varDouble)
            return FDouble;
        return IsIntegerStorage(FType) ? static_cast<double>(FInt) : ToDoubleSlow();
    }
    Currency ToCurrency() const;
    bool ToBoolean() const { return IsIntegerStorage(FType) ? FInt != 0 : ToBooleanSlow(); }
    TDateTime ToDate() const;
    // Text of the value: strings as they are, numbers through FloatToStr or
    // IntToStr, currency through CurrToStr, dates through DateTimeToStr,
    // Booleans "True"/"False", Empty "", Null raises. A single shows up to
    // 7 significant digits (its own precision), a double 15.
    QString ToString() const& { return FType == varString || FType == varOleStr ? FStr : ToStringSlow(); }
    // The same for a variant about to end (a value just answered): its text
    // is moved out, not shared, and the variant left Empty. (The moved-from
    // text holds nothing: it is left to the Empty payload's write, with no
    // destructor run on it.)
    QString ToString() && {
        if (!IsTextKind(FType)) return ToStringSlow();
        QString S(std::move(FStr));
        FType = varEmpty;
        FInt = 0;
        return S;
    }
    // The text of a string kind (varString, varOleStr) in place, without a
    // copy; nullptr for every other kind.
    const QString* StringData() const { return FType == varString || FType == varOleStr ? &FStr : nullptr; }
    IInterface* ToInterface() const;  // varDispatch/varUnknown (no reference taken), else nullptr
    // The code of a varError value; raises EVariantError for other kinds.
    qint32 ErrorCode() const;

    // The same value converted to another kind (VarAsType): the conversion
    // rules above, with the range of the target integer kind checked.
    // varEmpty gives Empty, varNull gives Null, varVariant the value itself;
    // an array converts only to its own type code.
    Variant AsType(quint16 VarType) const;

    // The classic comparison: by the pair of kinds (null below everything,
    // numbers numerically, two strings by character code with case, a
    // string against a number as numbers, ...). Empty equals Empty and
    // otherwise counts as the zero of the other side's kind. Raises
    // EVariantError ("Invalid variant operation") for the interface kinds,
    // varError and arrays, and the conversion errors when a text holds no
    // number (or no Boolean). Unordered floats (NaN) give vrNotEqual.
    static TVariantRelationship Compare(const Variant& A, const Variant& B);

    // Equality by value through Compare; false when incomparable.
    friend bool operator==(const Variant& A, const Variant& B);

    // Empty <-> an invalid QVariant; Null <-> a QVariant holding
    // std::nullptr_t; numbers, Boolean and text as themselves (Currency as
    // double); a date as a local QDateTime; an array as a QVariantList.
    // ToQVariant raises EVariantError for the interface kinds; FromQVariant
    // takes QDate, QTime, QByteArray (UTF-8), QStringList and anything Qt
    // can turn into text, and raises EVariantError for the rest.
    QVariant ToQVariant() const;
    static Variant FromQVariant(const QVariant& V);

private:
    struct ArrayData;
    using ArrayRef = std::shared_ptr<ArrayData>;

    // Null's own constructor (FInt 0 by its default).
    struct NullTag {};
    explicit Variant(NullTag) noexcept : FType(varNull) {}

    // The kinds whose payload is FInt or FDouble alone: everything but the
    // strings (varOleStr, varString), the interfaces (varDispatch,
    // varUnknown) and arrays. Copying one copies 8 bytes; destroying one
    // does nothing.
    static constexpr bool IsPlainKind(quint16 T) {
        constexpr quint32 Owning = (1u << varOleStr) | (1u << varDispatch) | (1u << varUnknown);
        return T < 32 && ((Owning >> T) & 1u) == 0;
    }
    // The kinds whose FInt is their integer value (the integer kinds and
    // Boolean's -1/0).
    static constexpr bool IsIntegerStorage(quint16 T) {
        constexpr quint32 Kinds = (1u << varSmallint) | (1u << varInteger) | (1u << varBoolean) |
                                  (1u << varShortInt) | (1u << varByte) | (1u << varWord) |
                                  (1u << varLongWord) | (1u << varInt64);
        return T < 32 && ((Kinds >> T) & 1u) != 0;
    }

    // The two string kinds (varString, varOleStr): FStr is their payload.
    static constexpr bool IsTextKind(quint16 T) { return T == varString || T == varOleStr; }

    // Back to Empty, releasing what the owning kinds hold.
    void Clear() noexcept;
    // CopyOwned and MoveOwned with the texts in line.
    void ShareOwned(const Variant& Other) {
        if (IsTextKind(FType))
            new (&FStr) QString(Other.FStr);
        else
            CopyOwned(Other);
    }
    void TakeOwned(Variant& Other) noexcept {
        if (IsTextKind(FType)) {
            new (&FStr) QString(std::move(Other.FStr));
            Other.FStr.~QString();
            Other.FType = varEmpty;
            Other.FInt = 0;
        } else {
            MoveOwned(Other);
        }
    }
    // For an owning kind: releases what it holds, a text in line, the
    // others through Clear. Afterwards no union member is alive unless
    // the variant is Empty; the caller sets the type and payload anew or
    // is the destructor.
    void ReleaseOwned() noexcept {
        if (IsTextKind(FType))
            FStr.~QString();
        else
            Clear();
    }
    // Copy and move of an owning kind into this variant, whose FType is set
    // already and whose union holds no live member; the move leaves Other
    // Empty.
    void CopyOwned(const Variant& Other);
    void MoveOwned(Variant& Other) noexcept;
    // Copy assignment where either side owns something.
    void AssignSlow(const Variant& Other);
    // The full conversions behind the inline ones.
    qint64 ToInt64Slow() const;
    double ToDoubleSlow() const;
    bool ToBooleanSlow() const;
    QString ToStringSlow() const;
    const ArrayData& Array() const;  // raises when not an array

    // Invariant: exactly the union member that FType names is alive: FStr
    // for the strings, FIntf (one reference held, may be null) for the
    // interfaces, FArray (never null) for arrays, else FInt or FDouble
    // (FInt 0 for Empty and Null). The owning members are constructed and
    // destroyed explicitly (placement new, Clear, ReleaseOwned).
    // The type follows the payload, so that the bytes after it are the
    // variant's tail: a class holding a variant as a [[no_unique_address]]
    // member may put its own small fields there. Nothing here copies or
    // clears the variant as a whole block of bytes.
    union {
        qint64 FInt = 0;     // integers, Boolean (-1/0), currency (scaled), error code
        double FDouble;      // single, double, date
        QString FStr;        // varOleStr, varString
        IInterface* FIntf;   // varDispatch, varUnknown
        ArrayRef FArray;     // arrays: shared until written
    };
    quint16 FType = varEmpty;
};

// The classic names for the common tests.
inline const Variant Unassigned{};
bool VarIsEmpty(const Variant& V);
bool VarIsNull(const Variant& V);
bool VarIsArray(const Variant& V);
quint16 VarType(const Variant& V);
// Whether a type code (without flags) is one of the integer kinds
// (varSmallint, varInteger, varShortInt, varByte, varWord, varLongWord,
// varInt64).
bool VarTypeIsInteger(quint16 BaseType);
TVariantRelationship VarCompareValue(const Variant& A, const Variant& B);
// The text of V, "" for Null and Empty (ToString raises for Null).
QString VarToStr(const Variant& V);
Variant VarAsType(const Variant& V, quint16 VarType);
