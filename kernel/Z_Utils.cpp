// Z_Utils.cpp - the kernel's exceptions, converters, string helpers, keys
// and sort options.
#include "Z_Utils.h"

#include "Z_Consts.h"
#include "Z_Debug.h"

#include <cmath>
#include <limits>

// ---------------------------------------------------------------------------
// Exceptions.

EZorbelError::EZorbelError(const QString& Msg, int HelpContext) : Exception(Msg, HelpContext) {
    ReportRaised(Msg);
}

EZorbelError::EZorbelError(const QString& Fmt, ArrayOfConst Args, int HelpContext)
    : Exception(Format(Fmt, Args), HelpContext) {
    ReportRaised(Fmt);
}

void EZorbelError::ReportRaised(const QString& MsgArg) const {
    DbgReport(TDbgSender(*this), QStringLiteral("Raised an exception \"") + MsgArg + QStringLiteral("\"."));
}

// ---------------------------------------------------------------------------
// Keys.

namespace {

// One pair of scalars (or of array elements). Raises EVariantError for a
// pair that cannot be compared; KeyCompare turns that into 0. Inlined: it
// is the whole of KeyCompare's scalar path, which the cache runs most.
[[gnu::always_inline]] inline int CompareScalars(const Variant& A, const Variant& B, bool CompareType) {
    if (CompareType && A.VarType() != B.VarType())
        return A.VarType() < B.VarType() ? -1 : 1;
    if (A.IsEmpty() || B.IsEmpty())
        return A.IsEmpty() == B.IsEmpty() ? 0 : A.IsEmpty() ? -1 : 1;
    // By table rather than by branches: on the cache's binary search the
    // outcome is unpredictable, and a mispredicted branch costs more than
    // the comparison itself.
    static constexpr int Result[] = {
        0,   // vrEqual
        -1,  // vrLessThan
        1,   // vrGreaterThan
        1,   // vrNotEqual: unordered (NaN)
    };
    return Result[static_cast<int>(Variant::Compare(A, B))];
}

}  // namespace

namespace {

// KeyCompare when at least one side is an array (kept out of the scalar
// path, which the cache runs most).
int CompareWithArrays(const Variant& A, const Variant& B, bool CompareType) {
    if (A.IsArray() != B.IsArray())
        return A.IsArray() ? 1 : -1;
    const int ALow = A.ArrayLowBound();
    const int BLow = B.ArrayLowBound();
    if (ALow != BLow)
        return ALow < BLow ? -1 : 1;
    const int AHigh = A.ArrayHighBound();
    for (int I = ALow; I <= AHigh; ++I) {
        const int R = CompareScalars(A.GetElement(I), B.GetElement(I), CompareType);
        if (R != 0)
            return R;
    }
    return 0;
}

}  // namespace

int KeyCompare(const Variant& A, const Variant& B, bool CompareType) {
    try {
        if (!A.IsArray() && !B.IsArray())
            return CompareScalars(A, B, CompareType);
        return CompareWithArrays(A, B, CompareType);
    } catch (const EVariantError&) {
        // An incomparable pair, or an index of A's range that B lacks: every
        // earlier pair was equal, so the result so far is 0.
        return 0;
    }
}

bool KeyTryCompareOther(const Variant& A, const Variant& B, bool CompareType, int& Result) {
    try {
        Result = (!A.IsArray() && !B.IsArray()) ? CompareScalars(A, B, CompareType)
                                                : CompareWithArrays(A, B, CompareType);
        return true;
    } catch (const EVariantError&) {
        Result = 0;
        return false;
    }
}

bool KeyEqual(const Variant& A, const Variant& B, bool CompareType) {
    // Two 32-bit integers (the width keys are read in): equal by value,
    // whatever CompareType says (the codes are equal).
    if (A.VarType() == varInteger && B.VarType() == varInteger)
        return A.ToInt64() == B.ToInt64();
    return KeyCompare(A, B, CompareType) == 0;
}

Variant KeyOfOneWidthOther(const Variant& Key) {
    if (Key.IsArray()) {
        if (Key.BaseType() != varVariant) return Key;
        Variant R = Key;
        for (int I = Key.ArrayLowBound(); I <= Key.ArrayHighBound(); ++I)
            R.PutElement(I, KeyOfOneWidth(Key.GetElement(I)));
        return R;
    }
    const quint16 T = Key.VarType();
    if (T == varInteger || !VarTypeIsInteger(T)) return Key;
    const qint64 V = Key.ToInt64();
    return V >= INT32_MIN && V <= INT32_MAX ? Variant(qint32(V)) : Key;
}

QString KeyToStr(const Variant& Key) {
    if (Key.IsNull())
        return QStringLiteral("(null)");
    if (Key.IsEmpty())
        return QStringLiteral("(empty)");
    QString R;
    if (Key.IsArray()) {
        const int Low = Key.ArrayLowBound();
        const int High = Key.ArrayHighBound();
        for (int I = Low; I <= High; ++I) {
            if (I > Low)
                R += QStringLiteral("; ");
            R += CStr(Key.GetElement(I));
        }
    } else {
        R = CStr(Key);
    }
    const quint16 Code = Key.BaseType();
    if (Code == varOleStr || Code == varString)
        R = QLatin1Char('\'') + R + QLatin1Char('\'');
    return R;
}

bool IsNull(const Variant& V) { return V.IsNull(); }

bool IsValue(const Variant& V) { return !V.IsNull() && !V.IsEmpty(); }

namespace {

// The variant of one constant: integers, Booleans, floats, currency and
// variants as themselves, the text kinds as a string; Empty for the kinds
// that hold no value (pointers, objects, classes, interfaces, wide
// characters and zero-terminated wide texts).
Variant ConstToVariant(const TVarRec& A) {
    switch (A.VType) {
    case vtInteger:
        return Variant(A.VInteger);
    case vtBoolean:
        return Variant(A.VBoolean);
    case vtChar:
        return Variant(QString(A.VChar));
    case vtExtended:
        return Variant(A.VExtended);
    case vtString:
    case vtPChar:
    case vtAnsiString:
    case vtWideString:
        return Variant(A.VString);
    case vtCurrency:
        return Variant(A.VCurrency);
    case vtVariant:
        return A.VVariant ? *A.VVariant : Variant();
    case vtInt64:
        return Variant(static_cast<qint64>(A.VInt64));
    default:
        return Variant();
    }
}

// The length of the short string a zero-terminated text is compared with.
constexpr int ShortStringLength = 255;

}  // namespace

Variant ArrayValue(ArrayOfConst Args, int Index) {
    if (Index < 0 || Index >= Args.size())
        throw ERangeError(QStringLiteral("Range check error"));
    return ConstToVariant(Args[Index]);
}

int ArrayValueIndex(ArrayOfConst Args, const Variant& Value) {
    for (qsizetype I = 0; I < Args.size(); ++I) {
        const TVarRec& A = Args[I];
        try {
            switch (A.VType) {
            case vtPointer:
            case vtObject:
            case vtClass:
            case vtWideChar:
            case vtPWideChar:
            case vtInterface:
                break;  // never match
            case vtPChar:
                if (A.VString == Value.ToString().left(ShortStringLength))
                    return static_cast<int>(I);
                break;
            default:
                if (Variant::Compare(ConstToVariant(A), Value) == TVariantRelationship::vrEqual)
                    return static_cast<int>(I);
                break;
            }
        } catch (const EVariantError&) {
            // This element cannot be compared with Value: no match.
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Converters.

namespace {

// 2^63: the first float outside the 64-bit integer range.
constexpr long double Int64Limit = 9223372036854775808.0L;

// A float as a whole number, rounded half to even. Beyond the 64-bit range
// the float has no fraction and is written out in full; NaN and the
// infinities have no whole number.
QString WholeNumberText(double V) {
    if (!std::isfinite(V))
        return QString();
    const double R = std::nearbyint(V);  // the default rounding: half to even
    if (std::fabs(static_cast<long double>(R)) < Int64Limit)
        return IntToStr(static_cast<qint64>(R));
    return FormatFloat(QStringLiteral("0"), R);
}

// Reads Text as a 64-bit integer, exactly as the class library's integer
// parsing takes it: an optional sign, then decimal digits or a dollar sign
// followed by 1 to 16 hexadecimal digits (two's complement: "$FFFFFFFFFFFFFFFF"
// is -1). Nothing else - no blanks, no "0x" - and nothing outside the range.
bool ReadInt64Text(const QString& Text, qint64& Value) {
    const qsizetype N = Text.size();
    qsizetype I = 0;
    bool Negative = false;
    if (I < N && (Text[I] == QLatin1Char('+') || Text[I] == QLatin1Char('-')))
        Negative = Text[I++] == QLatin1Char('-');
    if (I < N && Text[I] == QLatin1Char('$')) {
        ++I;
        if (I == N || N - I > 16)
            return false;
        quint64 Bits = 0;
        for (; I < N; ++I) {
            const char16_t C = Text[I].unicode();
            const int Digit = C >= u'0' && C <= u'9'   ? C - u'0'
                              : C >= u'a' && C <= u'f' ? C - u'a' + 10
                              : C >= u'A' && C <= u'F' ? C - u'A' + 10
                                                       : -1;
            if (Digit < 0)
                return false;
            Bits = (Bits << 4) | static_cast<quint64>(Digit);
        }
        Value = static_cast<qint64>(Negative ? 0 - Bits : Bits);
        return true;
    }
    if (I == N)
        return false;
    // Accumulated as a magnitude; the negative range is one larger.
    const quint64 Limit = Negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    quint64 Magnitude = 0;
    for (; I < N; ++I) {
        const char16_t C = Text[I].unicode();
        if (C < u'0' || C > u'9')
            return false;
        const quint64 Digit = C - u'0';
        if (Magnitude > (Limit - Digit) / 10)
            return false;
        Magnitude = Magnitude * 10 + Digit;
    }
    Value = static_cast<qint64>(Negative ? 0 - Magnitude : Magnitude);
    return true;
}

}  // namespace

QString CStr(const Variant& V) {
    try {
        const quint16 Code = V.VarType();  // an array has the flag: no text
        if (VarTypeIsInteger(Code))
            return IntToStr(V.ToInt64());
        switch (Code) {
        case varOleStr:
        case varString:
            return V.ToString();
        case varSingle:
        case varDouble:
            return WholeNumberText(V.ToDouble());
        case varCurrency:
            return FormatCurr(CNVFMT_CURRTOSTR, V.ToCurrency());
        case varDate:
            return FormatDateTime(CNVFMT_DATETIMETOSTR, V.ToDate());
        case varBoolean:
            return V.ToBoolean() ? CNVFMT_TRUETOSTR : CNVFMT_FALSETOSTR;
        default:
            return QString();
        }
    } catch (const Exception&) {
        return QString();
    }
}

bool CBool(const Variant& V) {
    try {
        if (V.VarType() == varString) {
            if (!CNVFMT_BOOLTRUE)
                return false;
            const QString Word = AnsiLowerCase(Trim(V.ToString(), QStringLiteral(" "), true));
            return CNVFMT_BOOLTRUE->IndexOf(Word) >= 0;
        }
        return V.ToBoolean();
    } catch (const Exception&) {
        return false;
    }
}

qint32 CInt(const Variant& V) {
    try {
        return V.ToInteger();
    } catch (const Exception&) {
        return 0;
    }
}

qint32 CLongInt(const Variant& V) { return CInt(V); }
quint8 CByte(const Variant& V) { return static_cast<quint8>(CInt(V)); }
qint8 CShortInt(const Variant& V) { return static_cast<qint8>(CInt(V)); }
quint16 CWord(const Variant& V) { return static_cast<quint16>(CInt(V)); }
qint16 CSmallInt(const Variant& V) { return static_cast<qint16>(CInt(V)); }
quint32 CLongWord(const Variant& V) { return static_cast<quint32>(CInt(V)); }

qint64 CInt64(const Variant& V) {
    try {
        switch (V.VarType()) {
        case varOleStr:
        case varString: {
            qint64 R = 0;
            return ReadInt64Text(V.ToString(), R) ? R : 0;
        }
        case varSmallint:
        case varInteger:
        case varByte:
        case varDate:
        case varBoolean:
            return CInt(V);
        case varShortInt:
        case varWord:
        case varLongWord:
        case varInt64:
            return V.ToInt64();  // exact: these kinds may exceed 32 bits
        case varSingle:
        case varDouble: {
            // -2^63 itself is in range; 2^63 is not.
            const long double X = std::trunc(V.ToExtended());
            return X >= -Int64Limit && X < Int64Limit ? static_cast<qint64>(X) : 0;
        }
        case varCurrency:
            return V.ToCurrency().Value / Currency::Scale;  // truncates toward zero
        default:
            return 0;
        }
    } catch (const Exception&) {
        return 0;
    }
}

float CSingle(const Variant& V) {
    try {
        const long double X = V.ToExtended();
        if (std::isfinite(X) && std::fabs(X) > std::numeric_limits<float>::max())
            return 0;
        return static_cast<float>(X);
    } catch (const Exception&) {
        return 0;
    }
}

double CDouble(const Variant& V) {
    try {
        const long double X = V.ToExtended();
        if (std::isfinite(X) && std::fabs(X) > std::numeric_limits<double>::max())
            return 0;
        return static_cast<double>(X);
    } catch (const Exception&) {
        return 0;
    }
}

long double CExtended(const Variant& V) {
    try {
        return V.ToExtended();
    } catch (const Exception&) {
        return 0;
    }
}

Currency CCurr(const Variant& V) {
    try {
        return V.ToCurrency();
    } catch (const Exception&) {
        return Currency{};
    }
}

TDateTime CDateTime(const Variant& V) {
    try {
        return CDate(V);
    } catch (const Exception&) {
        return 0;
    }
}

namespace {

// The braced GUID form: "{" 8-4-4-4-12 hexadecimal digits "}".
bool IsBracedGuid(const QString& S) {
    constexpr qsizetype BracedGuidLength = 38;
    if (S.size() != BracedGuidLength || S.front() != u'{' || S.back() != u'}')
        return false;
    for (qsizetype I = 1; I < BracedGuidLength - 1; ++I) {
        const char16_t C = S[I].unicode();
        if (I == 9 || I == 14 || I == 19 || I == 24) {
            if (C != u'-')
                return false;
        } else if (!((C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

TGUID CGuid(const Variant& V) {
    if (V.VarType() != varOleStr && V.VarType() != varString)
        return TGUID();
    const QString S = CStr(V);
    return IsBracedGuid(S) ? TGUID::fromString(S) : TGUID();
}

double MaxSingle() { return 3.4e38; }
double MaxDouble() { return 1.7e308; }
double MaxCurr() { return 922337203685477.5807; }

// ---------------------------------------------------------------------------
// String helpers.

namespace {

// Finds Sub in a text, exactly or (CaseSensitive false) by comparing the
// locale's upper-case forms.
class TSubFinder {
public:
    TSubFinder(const QString& Sub, bool CaseSensitive)
        : FSub(Sub), FCaseSensitive(CaseSensitive), FSubUpper(CaseSensitive ? QString() : AnsiUpperCase(Sub)) {}
    TSubFinder(const TSubFinder&) = delete;
    TSubFinder& operator=(const TSubFinder&) = delete;

    qsizetype Length() const { return FSub.size(); }

    // S holds Sub at Pos.
    bool MatchesAt(const QString& S, qsizetype Pos) const {
        if (Pos < 0 || Pos + FSub.size() > S.size())
            return false;
        const QStringView Window = QStringView(S).mid(Pos, FSub.size());
        if (FCaseSensitive)
            return Window == FSub;
        return AnsiUpperCase(Window.toString()) == FSubUpper;
    }

    // The first position at or after From where S holds Sub; -1 when none.
    qsizetype IndexIn(const QString& S, qsizetype From) const {
        if (FCaseSensitive)
            return S.indexOf(FSub, From);
        const QString Upper = AnsiUpperCase(S);
        if (Upper.size() == S.size() && FSubUpper.size() == FSub.size())
            return Upper.indexOf(FSubUpper, From);  // positions agree
        for (qsizetype I = From; I + FSub.size() <= S.size(); ++I)
            if (MatchesAt(S, I))
                return I;
        return -1;
    }

private:
    const QString FSub;
    const bool FCaseSensitive;
    const QString FSubUpper;
};

}  // namespace

QString TrimRight(const QString& S, const QString& Sub, bool CaseSensitive) {
    if (Sub.isEmpty())
        return S;
    const TSubFinder Finder(Sub, CaseSensitive);
    qsizetype End = S.size();
    while (End >= Finder.Length() && Finder.MatchesAt(S, End - Finder.Length()))
        End -= Finder.Length();
    return S.left(End);
}

QString TrimLeft(const QString& S, const QString& Sub, bool CaseSensitive) {
    if (Sub.isEmpty())
        return S;
    const TSubFinder Finder(Sub, CaseSensitive);
    qsizetype Begin = 0;
    while (Finder.MatchesAt(S, Begin))
        Begin += Finder.Length();
    return S.mid(Begin);
}

QString Trim(const QString& S, const QString& Sub, bool CaseSensitive) {
    return TrimLeft(TrimRight(S, Sub, CaseSensitive), Sub, CaseSensitive);
}

QString TrimAll(const QString& S, const QString& Sub, bool CaseSensitive) {
    QString R = Trim(S, Sub, CaseSensitive);
    if (Sub.isEmpty())
        return R;
    const TSubFinder Finder(Sub, CaseSensitive);
    for (qsizetype P = Finder.IndexIn(R, 0); P >= 0;) {
        R.remove(P, Finder.Length());
        // No occurrence started before P; a new one can only span the joint.
        P = Finder.IndexIn(R, std::max<qsizetype>(0, P - Finder.Length() + 1));
    }
    return R;
}

QString ReplaceAll(const QString& S, const QString& Old, const QString& New, bool CaseSensitive) {
    if (Old.isEmpty())
        return S;
    const TSubFinder Finder(Old, CaseSensitive);
    QString R;
    qsizetype From = 0;
    for (qsizetype P = Finder.IndexIn(S, 0); P >= 0; P = Finder.IndexIn(S, From)) {
        R += QStringView(S).mid(From, P - From);
        R += New;
        From = P + Finder.Length();
    }
    R += QStringView(S).mid(From);
    return R;
}

QString Left(const QString& S, int N) { return N <= 0 ? QString() : S.left(N); }

QString Right(const QString& S, int N) { return N <= 0 ? QString() : S.right(N); }

// ---------------------------------------------------------------------------
// Properties and the currency set-up.

Variant PropertyValue(const TObject* Obj, const QString& Name) {
    const QString ClassName = Obj ? Obj->ClassName() : QStringLiteral("nil");
    const TPropInfo* Info = Obj ? GetPropInfo(Obj, Name) : nullptr;
    if (!Info)
        throw EZUtilError(RSF_UERROR_UNKNOWNPROPERTY, {ClassName, Name});
    if (Info->CanRead()) {
        switch (Info->PropType->Kind) {
        case tkInteger:
        case tkChar:
        case tkEnumeration:
        case tkSet:
        case tkWChar:
            return Variant(static_cast<qint32>(GetOrdProp(Obj, Info)));
        case tkFloat:
            return Variant(static_cast<double>(GetFloatProp(Obj, Info)));
        case tkString:
        case tkLString:
        case tkWString:
            return Variant(GetStrProp(Obj, Info));
        case tkVariant:
            return GetVariantProp(Obj, Info);
        default:
            break;
        }
    }
    throw EZUtilError(RSF_UERROR_INVALIDPROPERTY, {ClassName, Name});
}

namespace {
// The currency formats SetCurrencyLocals chooses (see TFormatSettings).
constexpr quint8 CurrFmtSymbolBlankAmount = 2;     // "$ 1"
constexpr quint8 CurrFmtAmountBlankSymbol = 3;     // "1 $"
constexpr quint8 NegCurrFmtMinusAmountSymbol = 8;  // "-1 $"
constexpr quint8 NegCurrFmtMinusSymbolAmount = 9;  // "-$ 1"
constexpr quint8 KernelCurrencyDecimals = 3;
}  // namespace

void SetCurrencyLocals(QChar ThousandSeparator, QChar DecimalSeparator, const QString& CurrencyString,
                       TSymbolPositions Positions) {
    TFormatSettings& FS = FormatSettings();
    FS.ThousandSeparator = ThousandSeparator;
    FS.DecimalSeparator = DecimalSeparator;
    FS.CurrencyString = CurrencyString;
    if (Positions.Contains(spPosBack))
        FS.CurrencyFormat = CurrFmtAmountBlankSymbol;
    if (Positions.Contains(spPosFront))
        FS.CurrencyFormat = CurrFmtSymbolBlankAmount;
    if (Positions.Contains(spNegBack))
        FS.NegCurrFormat = NegCurrFmtMinusAmountSymbol;
    if (Positions.Contains(spNegFront))
        FS.NegCurrFormat = NegCurrFmtMinusSymbolAmount;
    FS.CurrencyDecimals = KernelCurrencyDecimals;
}

// ---------------------------------------------------------------------------
// Sort options.

namespace {
// The form NameIs and SetName compare and store.
QString StoredNameOf(const QString& Name) { return AnsiLowerCase(Trim(Name, QStringLiteral(" "), true)); }
// The form Find compares.
QString FindNameOf(const QString& Name) { return AnsiUpperCase(Trim(Name, QStringLiteral(" "), true)); }
}  // namespace

Z_IMPLEMENT_CLASS(TZSortOption) {
    P.Property("Name", &TZSortOption::Name, &TZSortOption::SetName);
    P.Property("Sorting", &TZSortOption::Sorting, &TZSortOption::SetSorting);
}

void TZSortOption::SetName(const QString& Value) {
    const QString New = StoredNameOf(Value);
    if (New == FName)
        return;
    FName = New;
    NotifyChange();
}

void TZSortOption::SetSorting(TZSorting Value) {
    if (Value == FSorting)
        return;
    FSorting = Value;
    NotifyChange();
}

bool TZSortOption::NameIs(const QString& Value) const { return StoredNameOf(Value) == FName; }

void TZSortOption::NotifyChange() {
    if (TCollection* Owner = Collection())
        if (TZSortOptions* Options = Owner->As<TZSortOptions>())
            Options->Invalidate();
}

Z_IMPLEMENT_CLASS(TZSortOptions) {}

void TZSortOptions::Create() { Create(&TZSortOption::ClassInfo()); }

void TZSortOptions::Create(TClass AItemClass) {
    if (!AItemClass || !AItemClass->InheritsFrom(&TZSortOption::ClassInfo()))
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    Inherited::Create(AItemClass);
}

TZSortOption* TZSortOptions::Add() { return static_cast<TZSortOption*>(Inherited::Add()); }

TZSortOption* TZSortOptions::Add(const QString& Name, TZSorting Sorting) {
    TZSortOption* Item = Add();
    Item->FName = Name;  // stored as given, not normalised
    Item->SetSorting(Sorting);
    return Item;
}

TZSortOption* TZSortOptions::Find(const QString& Name) const {
    const QString Wanted = FindNameOf(Name);
    for (int I = 0; I < Count(); ++I) {
        TZSortOption* Item = GetItem(I);
        if (FindNameOf(Item->Name()) == Wanted)
            return Item;
    }
    return nullptr;
}

TZSortOption* TZSortOptions::GetItem(int Index) const { return static_cast<TZSortOption*>(Items(Index)); }

TZSorting TZSortOptions::GetSort(const QString& Name) const {
    const TZSortOption* Item = Find(Name);
    return Item ? Item->Sorting() : soNone;
}

void TZSortOptions::SetSort(const QString& Name, TZSorting Sorting) {
    TZSortOption* Item = Find(Name);
    if (Item) {
        if (Sorting == soNone)
            Item->Free();  // leaves the collection; no notification
        else
            Item->SetSorting(Sorting);
    } else if (Sorting != soNone) {
        Add(Name, Sorting);
    }
}

void TZSortOptions::Invalidate() {
    if (OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------------------
// Unit start-up.

namespace {
int UnitUsers = 0;
}

void Z_Utils_Initialize() {
    if (UnitUsers++ > 0)
        return;
    SetCurrencyLocals(QLatin1Char('.'), QLatin1Char(','), QStringLiteral("fl."), {spPosFront, spNegFront});
}

void Z_Utils_Finalize() {
    if (UnitUsers == 0 || --UnitUsers > 0)
        return;
    // Nothing to undo: the currency set-up stays for the rest of the process.
}
