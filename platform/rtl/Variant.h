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
    Variant() noexcept = default;
    Variant(const Variant& Other);
    Variant(Variant&& Other) noexcept;
    Variant& operator=(const Variant& Other);
    Variant& operator=(Variant&& Other) noexcept;
    ~Variant();

    // Scalars, each to its own kind.
    Variant(qint8 V);           // varShortInt
    Variant(qint16 V);          // varSmallint
    Variant(qint32 V);          // varInteger
    Variant(quint8 V);          // varByte
    Variant(quint16 V);         // varWord
    Variant(quint32 V);         // varLongWord
    Variant(qint64 V);          // varInt64
    Variant(long V);            // varInt64
    Variant(float V);           // varSingle
    Variant(double V);          // varDouble
    Variant(long double V);     // varDouble (rounded to double)
    Variant(bool V);            // varBoolean
    Variant(Currency V);        // varCurrency
    Variant(const QString& V);  // varString (the 8-bit string kind)
    Variant(const char* V);     // varString
    Variant(IInterface* V, bool Dispatch = true);  // varDispatch or varUnknown; takes a reference

    static Variant Null();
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
    qint32 ToInteger() const;
    qint64 ToInt64() const;
    long double ToExtended() const;
    double ToDouble() const;
    Currency ToCurrency() const;
    bool ToBoolean() const;
    TDateTime ToDate() const;
    // Text of the value: strings as they are, numbers through FloatToStr or
    // IntToStr, currency through CurrToStr, dates through DateTimeToStr,
    // Booleans "True"/"False", Empty "", Null raises. A single shows up to
    // 7 significant digits (its own precision), a double 15.
    QString ToString() const;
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
    void Clear() noexcept;
    const ArrayData& Array() const;  // raises when not an array

    // Invariant: exactly the member that FType names is in use; the others
    // stay empty (null string, null interface, no array).
    quint16 FType = varEmpty;
    union {
        qint64 FInt = 0;  // integers, Boolean (-1/0), currency (scaled), error code
        double FDouble;   // single, double, date
    };
    QString FStr;                       // varOleStr, varString
    IInterface* FIntf = nullptr;        // varDispatch, varUnknown: one reference held
    std::shared_ptr<ArrayData> FArray;  // arrays: shared until written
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
