// Z_Utils.h - the kernel's exceptions, converters, string helpers, keys and
// sort options.
#pragma once

#include "Classes.h"
#include "Exceptions.h"
#include "Method.h"
#include "Sets.h"
#include "SysUtils.h"
#include "Variant.h"
#include "Z_UtilsDate.h"

#include <QString>

// ---------------------------------------------------------------------------
// Exceptions.
//
// EZorbelError is the kernel's exception class. Constructing one (or a
// descendant) writes a debug line with the new exception as sender:
//     Raised an exception "<message argument>".
// where the message argument is the unformatted format for the forms that
// take one. The line names the class actually created, so each descendant
// is declared with Z_ZORBEL_EXCEPTION_CLASS, whose constructors write the
// line once, from the most derived class.
class EZorbelError : public Exception {
public:
    explicit EZorbelError(const QString& Msg, int HelpContext = 0);
    EZorbelError(const QString& Fmt, ArrayOfConst Args, int HelpContext = 0);
    // A braced list is always the arguments, never the help context.
    EZorbelError(const QString& Fmt, std::initializer_list<TVarRec> Args, int HelpContext = 0)
        : EZorbelError(Fmt, ArrayOfConst(Args), HelpContext) {}
    QString ClassName() const override { return QStringLiteral("EZorbelError"); }

protected:
    // Construction without the debug line: the most derived class writes it.
    struct NoReport {};
    EZorbelError(NoReport, const QString& Msg, int HelpContext) : Exception(Msg, HelpContext) {}
    // Writes the "Raised an exception" line for MsgArg.
    void ReportRaised(const QString& MsgArg) const;
};

#define Z_ZORBEL_EXCEPTION_CLASS(Name, Base)                                          \
    class Name : public Base {                                                        \
    public:                                                                           \
        explicit Name(const QString& Msg, int HelpContext = 0)                        \
            : Base(NoReport{}, Msg, HelpContext) {                                    \
            ReportRaised(Msg);                                                        \
        }                                                                             \
        Name(const QString& Fmt, ArrayOfConst Args, int HelpContext = 0)              \
            : Base(NoReport{}, Format(Fmt, Args), HelpContext) {                      \
            ReportRaised(Fmt);                                                        \
        }                                                                             \
        Name(const QString& Fmt, std::initializer_list<TVarRec> Args, int HelpContext = 0) \
            : Name(Fmt, ArrayOfConst(Args), HelpContext) {}                            \
        QString ClassName() const override { return QStringLiteral(#Name); }          \
                                                                                      \
    protected:                                                                        \
        Name(NoReport N, const QString& Msg, int HelpContext) : Base(N, Msg, HelpContext) {} \
    }

Z_ZORBEL_EXCEPTION_CLASS(EZUtilError, EZorbelError);     // this unit's own failures
Z_ZORBEL_EXCEPTION_CLASS(EZDesignError, EZorbelError);   // the class registry
Z_ZORBEL_EXCEPTION_CLASS(EZorbelsError, EZorbelError);   // the system object
Z_ZORBEL_EXCEPTION_CLASS(EZCacheError, EZorbelError);    // the object cache
Z_ZORBEL_EXCEPTION_CLASS(EZDataSetError, EZorbelError);  // the dataset

// ---------------------------------------------------------------------------
// Keys.
//
// A key is a variant: a scalar (one value of any kind except empty, null
// and a plain interface) or a one-dimensional variant array, one element
// per key field. These routines are the one definition of key validity,
// order, equality and text that the cache, lists, the database binding,
// the dataset, the automation layer and generated code use. They keep no
// state and run on the calling thread. Comparing two integers or two
// strings allocates nothing and raises nothing.

// False for an empty or null key and for a plain interface (varUnknown);
// True for everything else, every array included. In line: every load,
// save and cache look-up asks it several times.
inline bool KeyValid(const Variant& Key) {
    const quint16 T = Key.VarType();
    return T != varEmpty && T != varNull && T != varUnknown;
}
// The order of A and B: -1, 0 or 1. With CompareType the full type codes
// decide first (the lower code is the lesser); otherwise, and for equal
// codes, an empty value is below everything else and two values compare by
// Variant::Compare (the classic table: null lowest, numbers by value, a text
// against a number as numbers, two texts by character code with case). An
// array is above a scalar; two arrays compare first by their lower bounds,
// then element by element over A's range. A pair that cannot be compared
// (a text that holds no number against a number, an interface, an index
// of A's range that B lacks) ends the comparison with 0: never raises a
// variant error.
int KeyCompare(const Variant& A, const Variant& B, bool CompareType = false);
// KeyCompare that tells a comparison that could not be made from an equal
// pair: answers false (Result 0) where KeyCompare would turn an
// incomparable pair into 0, otherwise true with Result as KeyCompare's.
// The cache uses it so that an incomparable key never counts as equal.
// Two 32-bit integers (the width keys are kept in) in line: by value,
// whatever CompareType says (the codes are equal); the rest goes to
// KeyTryCompareOther.
bool KeyTryCompareOther(const Variant& A, const Variant& B, bool CompareType, int& Result);
inline bool KeyTryCompare(const Variant& A, const Variant& B, bool CompareType, int& Result) {
    if (A.VarType() == varInteger && B.VarType() == varInteger) {
        const qint64 X = A.ToInt64();
        const qint64 Y = B.ToInt64();
        Result = X < Y ? -1 : X > Y ? 1 : 0;
        return true;
    }
    return KeyTryCompareOther(A, B, CompareType, Result);
}
// KeyCompare(A, B, CompareType) == 0.
bool KeyEqual(const Variant& A, const Variant& B, bool CompareType = false);
// Key with every integer of any width that fits 32 bits (also inside an
// array) as a 32-bit integer, the width the databases read such a key in:
// an object keeps one key whatever width its caller passed.
// A 32-bit integer is answered in line; the rest by KeyOfOneWidthOther.
Variant KeyOfOneWidthOther(const Variant& Key);
inline Variant KeyOfOneWidth(const Variant& Key) {
    if (Key.VarType() == varInteger)
        return Key;
    return KeyOfOneWidthOther(Key);
}
// "(null)", "(empty)", the CStr text of a scalar, or the CStr texts of an
// array's elements joined by "; ". When the key's type code without flags
// is a string kind (a string, or an array of strings) the whole text is
// put between single quotes (embedded quotes are not doubled). Never raises.
QString KeyToStr(const Variant& Key);
// The variant is null.
bool IsNull(const Variant& V);
// The variant is neither null nor empty.
bool IsValue(const Variant& V);
// Element Index of Args as a variant: integers, Booleans, floats, currency
// and variants as themselves, every text kind as a string; pointers,
// objects, classes, interfaces and wide characters give an empty variant.
// Raises ERangeError ("Range check error") for an index outside Args.
Variant ArrayValue(ArrayOfConst Args, int Index);
// The index of the first element of Args equal to Value, or -1. Elements
// are compared as ArrayValue gives them, by Variant::Compare; a
// zero-terminated text element (vtPChar) is compared exactly with the text
// of Value (at most 255 characters); pointers, objects, classes,
// interfaces and wide characters never match. A comparison that fails (a
// text against a number, a Value without text against a vtPChar element)
// counts as no match for that element, so it never raises.
int ArrayValueIndex(ArrayOfConst Args, const Variant& Value);

// ---------------------------------------------------------------------------
// Converters: any variant to a typed value. None raises: a value that
// cannot be converted gives the type's zero value. The "code" is the
// variant's type without the array flag; arrays give the zero value.

// Strings as they are; integers and floats as a whole number (floats
// rounded to the nearest, an exact half to the even neighbour); currency
// by CNVFMT_CURRTOSTR; dates by CNVFMT_DATETIMETOSTR; Booleans as
// CNVFMT_TRUETOSTR / CNVFMT_FALSETOSTR; everything else "".
QString CStr(const Variant& V);
// An 8-bit string (varString): True when the text, trimmed of blanks and in
// lower case, is in CNVFMT_BOOLTRUE. Every other kind, the OLE string
// included: the variant's Boolean conversion ("True"/"False", numbers).
bool CBool(const Variant& V);
// The low 8, 16 or 32 bits of the 32-bit integer conversion (no range
// check: CByte(300) is 44).
quint8 CByte(const Variant& V);
qint8 CShortInt(const Variant& V);
quint16 CWord(const Variant& V);
qint16 CSmallInt(const Variant& V);
quint32 CLongWord(const Variant& V);
// The 32-bit integer conversion: floats and currency rounded half to even,
// texts read as numbers, True -1.
qint32 CInt(const Variant& V);
qint32 CLongInt(const Variant& V);
// Texts read as 64-bit integers: an optional sign, then decimal digits or
// "$" and 1 to 16 hex digits, nothing else (" 42", "42 ", "0x10" and values
// out of range give 0); floats and currency truncated toward zero (-2^63
// included); other integers, dates and Booleans as
// CInt widened (64-bit integers as they are).
qint64 CInt64(const Variant& V);
// The float conversion; CSingle refuses a value beyond the single range.
float CSingle(const Variant& V);
double CDouble(const Variant& V);
long double CExtended(const Variant& V);
Currency CCurr(const Variant& V);
// CDate (Z_UtilsDate); 0 (30 December 1899) when that fails.
TDateTime CDateTime(const Variant& V);
// A string holding a braced GUID ("{8-4-4-4-12 hex digits}"); the all-zero
// GUID for anything else.
TGUID CGuid(const Variant& V);

// Range limits that generated automation servers use for properties.
double MaxSingle();  // 3.4e38
double MaxDouble();  // 1.7e308
double MaxCurr();    // 922337203685477.5807, the largest currency amount

// ---------------------------------------------------------------------------
// String helpers. Trimming removes a given substring, not only blanks.
// CaseSensitive false compares the locale's upper-case forms. An empty Sub
// or Old leaves the text unchanged. None raises.

// TrimLeft(TrimRight(S, Sub, CaseSensitive), Sub, CaseSensitive).
QString Trim(const QString& S, const QString& Sub, bool CaseSensitive);
// S without any number of copies of Sub at its start.
QString TrimLeft(const QString& S, const QString& Sub, bool CaseSensitive);
// S without any number of copies of Sub at its end.
QString TrimRight(const QString& S, const QString& Sub, bool CaseSensitive);
// Trim, then every remaining occurrence of Sub removed, also those that
// removing another one brings together ("aabb" by "ab" gives "").
QString TrimAll(const QString& S, const QString& Sub, bool CaseSensitive);
// S with every occurrence of Old replaced by New, left to right; the text
// that New puts in is not searched again, so the routine always ends
// (ReplaceAll("a", "a", "aa") is "aa").
QString ReplaceAll(const QString& S, const QString& Old, const QString& New, bool CaseSensitive);
// The first N characters (all of S when N is at least its length, "" when N
// is 0 or less).
QString Left(const QString& S, int N);
// The last N characters (all of S when N is at least its length, "" when N
// is 0 or less).
QString Right(const QString& S, int N);

// The published property Name of Obj as a variant: ordinal kinds
// (integers, characters, enumerations, sets) as a 32-bit integer, floats
// as a double, strings as a string, variants as they are. Raises
// EZUtilError RSF_UERROR_UNKNOWNPROPERTY when Obj (null: "nil") does not
// publish Name, and RSF_UERROR_INVALIDPROPERTY for a property it cannot
// read (write-only) or of another kind (method, Int64, class references).
// Errors of the property's getter pass through.
Variant PropertyValue(const TObject* Obj, const QString& Name);

// Where the currency string stands for positive and negative amounts.
enum TSymbolPosition { spPosFront, spPosBack, spNegFront, spNegBack };
using TSymbolPositions = TSet<TSymbolPosition, 4>;

// Sets the process's currency formatting: thousand and decimal separator
// and currency string; the positive format becomes 3 ("1 $") with
// spPosBack and then 2 ("$ 1") with spPosFront; the negative format 8
// ("-1 $") with spNegBack and then 9 ("-$ 1") with spNegFront; a pair
// without either flag keeps its format. The currency decimals become 3
// whatever the arguments. The unit's start-up calls it with ".", ",",
// "fl." and [spPosFront, spNegFront].
void SetCurrencyLocals(QChar ThousandSeparator, QChar DecimalSeparator, const QString& CurrencyString,
                       TSymbolPositions Positions);

// ---------------------------------------------------------------------------
// Sort options.
//
// Every object list owns one TZSortOptions: each item names a property or
// field of the list's items and how to sort on it; the database binding
// turns them, in collection order, into its ORDER BY clause. Changing an
// item's Name or Sorting calls the collection's OnChange (the owning list
// then invalidates itself). Nothing else notifies: Add without arguments,
// freeing an item, Clear and Delete leave OnChange alone.
//
// Names are normalised unevenly, on purpose: Name stores the text trimmed
// of blanks and in lower case when it is assigned, while Add(Name, Sorting)
// and SetSort store the name as given; Find compares trimmed, upper-cased
// forms and NameIs compares with the stored text exactly.

enum TZSorting { soNone, soIndex, soAscend, soDescend };
using TZSortings = TSet<TZSorting, 4>;
// The options of the lists' search by names and values.
enum TZCompareOption { coCaseSensitive, coPartial };
using TZCompareOptions = TSet<TZCompareOption, 2>;

Z_DECLARE_ENUM_TYPEINFO(TZSorting, "soNone", "soIndex", "soAscend", "soDescend");

class TZSortOptions;

class TZSortOption : public TCollectionItem {
    Z_DECLARE_CLASS(TZSortOption, TCollectionItem)
public:
    // The stored name (as set; see above).
    const QString& Name() const { return FName; }
    // Stores Value trimmed of blanks and in lower case; when that changes
    // the stored name, notifies the owning collection.
    void SetName(const QString& Value);
    // soNone for a new item.
    TZSorting Sorting() const { return FSorting; }
    // Stores Value; when it changes, notifies the owning collection.
    void SetSorting(TZSorting Value);
    // Value trimmed of blanks and in lower case equals the stored name.
    bool NameIs(const QString& Value) const;

protected:
    TZSortOption() = default;
    ~TZSortOption() override = default;

private:
    friend class TZSortOptions;
    // Calls Invalidate of the owning collection; nothing when the item is
    // not in a TZSortOptions.
    void NotifyChange();

    QString FName;
    TZSorting FSorting = soNone;
};

class TZSortOptions : public TCollection {
    Z_DECLARE_CLASS(TZSortOptions, TCollection)
public:
    // An empty collection of TZSortOption items, OnChange unassigned.
    void Create();
    // As Create(); AItemClass must be TZSortOption or a descendant
    // (EInvalidCast otherwise).
    void Create(TClass AItemClass) override;

    // Appends an item with an empty name and soNone; does not notify.
    TZSortOption* Add();
    // Appends an item whose stored name is Name unchanged, then sets its
    // sorting through SetSorting (which notifies unless Sorting is soNone).
    TZSortOption* Add(const QString& Name, TZSorting Sorting);
    // The first item whose name equals Name when both are trimmed of blanks
    // and upper-cased; nullptr when none does.
    TZSortOption* Find(const QString& Name) const;
    // The item at Index; EListError "List index out of bounds (%d)".
    TZSortOption* GetItem(int Index) const;
    // The sorting of Find(Name); soNone when there is none.
    TZSorting GetSort(const QString& Name) const;
    // Found: soNone frees the item (no notification), another sorting goes
    // through its SetSorting. Not found: another sorting adds the name
    // unchanged through Add(Name, Sorting); soNone does nothing.
    void SetSort(const QString& Name, TZSorting Sorting);
    // Calls OnChange with this collection as sender when it is assigned.
    void Invalidate();

    // Told when an item's Name or Sorting changes.
    TNotifyEvent OnChange;

protected:
    TZSortOptions() = default;
    ~TZSortOptions() override = default;
};

void Z_Utils_Initialize();
void Z_Utils_Finalize();
