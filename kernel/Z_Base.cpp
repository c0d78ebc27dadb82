// Z_Base.cpp - the persistent object TZorbel, its load, save and delete
// protocol, the access to its published properties by name and path, the
// list entry TZorbelKey and the object list TZorbelList with its loading.
#include "Z_Base.h"

#include "Application.h"
#include "Overrides.h"
#include "Tick.h"
#include "Z_Cache.h"
#include "Z_Debug.h"
#include "Z_DsgnIntf.h"
#include "Z_System.h"
#include "Z_Transaction.h"
#include "UnitState.h"

#include <QHash>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <bit>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

int UnitUsers = 0;  // modules that use the unit; the first and last do the work

// The data hint (see _SetDataHint). Empty at start and at the end.
// Held in TUnitState (see UnitState.h): released by the unit's finalization.
constinit TUnitState<QString> DataHintState;
constinit QString& TheDataHint = DataHintState.Value;

// Removes the first element equal to Value by moving the last element into
// its place; answers whether one was found.
template<class L, class T>
bool RemoveFirst(L&& Array, const T* Value) {
    const auto It = std::find(Array.begin(), Array.end(), Value);
    if (It == Array.end())
        return false;
    *It = Array.back();
    Array.pop_back();
    return true;
}

}  // namespace

namespace {

// The data levels above the word of each object that has any (TZLevels),
// by owner. Objects may be made on loader threads: the table has its own
// lock.
struct THighLevels {
    QMutex Lock;
    QHash<const void*, std::bitset<256>> Map;
};
THighLevels& HighLevels() {
    static THighLevels* H = new THighLevels;  // outlives every object
    return *H;
}

}  // namespace

void TZLevels::SetHigh(quint8 Level) {
    THighLevels& H = HighLevels();
    QMutexLocker Guard(&H.Lock);
    H.Map[this].set(Level);
    FLow |= HighBit;
}

bool TZLevels::TestHigh(quint8 Level) const {
    THighLevels& H = HighLevels();
    QMutexLocker Guard(&H.Lock);
    const auto It = H.Map.constFind(this);
    return It != H.Map.cend() && It->test(Level);
}

void TZLevels::DropHigh() {
    THighLevels& H = HighLevels();
    QMutexLocker Guard(&H.Lock);
    H.Map.remove(this);
    FLow &= ~HighBit;
}

namespace {

// The counts kept aside (TZCount), by owner. Objects may be made on loader
// threads: the table has its own lock.
struct TAsideCounts {
    QMutex Lock;
    QHash<const void*, qint32> Map;
};
TAsideCounts& AsideCounts() {
    static TAsideCounts* A = new TAsideCounts;  // outlives every object
    return *A;
}

}  // namespace

qint32 TZCount::AsideValue() const {
    TAsideCounts& A = AsideCounts();
    QMutexLocker Guard(&A.Lock);
    return A.Map.value(this);
}

qint32 TZCount::StepAside(qint32 Delta) {
    const qint64 Now = *this;
    // A count held in 32 bits; past its top it stays there.
    return Set(static_cast<qint32>(std::clamp<qint64>(Now + Delta, 0, std::numeric_limits<qint32>::max())));
}

qint32 TZCount::Set(qint32 Value) {
    TAsideCounts& A = AsideCounts();
    QMutexLocker Guard(&A.Lock);
    if (Value >= 0 && Value < Aside) {
        if (FValue == Aside)
            A.Map.remove(this);
        FValue = quint8(Value);
    } else {
        A.Map.insert(this, Value);
        FValue = Aside;
    }
    return Value;
}

void TZCount::Drop() {
    TAsideCounts& A = AsideCounts();
    QMutexLocker Guard(&A.Lock);
    A.Map.remove(this);
    FValue = 0;
}

void TZLinks::Grow(int List) {
    const quint32 Old = FData ? FData->Capacity[List] : 0;
    const quint32 Added = Old ? Old : FirstCapacity;
    size_t Items = Added;
    for (int I = 0; FData && I < ListCount; ++I)
        Items += FData->Capacity[I];
    auto* Data = static_cast<THeader*>(std::realloc(FData, sizeof(THeader) + Items * sizeof(void*)));
    if (!Data)
        throw std::bad_alloc();
    if (!FData) {
        *Data = THeader{};
    } else {
        // The lists after List move up by the added room (their old place
        // is computed with List's old capacity).
        const size_t From = Data->Start(List) + Old;
        const size_t After = Items - Added - From;
        std::memmove(Data->Items() + From + Added, Data->Items() + From, After * sizeof(void*));
    }
    Data->Capacity[List] = Old + Added;
    FData = Data;
}

namespace {

template<class L>
auto ElementAt(const L& Array, int Index) {
    if (Index < 0 || Index >= static_cast<int>(Array.size()))
        throw ERangeError(QStringLiteral("Range check error"));
    return Array[static_cast<size_t>(Index)];
}

// What the object asks of its list entries and their lists.
TZorbelList* EntryList(TZorbelKey* Item) { return Item ? Item->GetList() : nullptr; }
void EntryReleaseZorbel(TZorbelKey* Item) { Item->ReleaseZorbel(false); }
void ListNotification(TZorbelList* List, TZNotificationType NotifyType, const Variant& Key) {
    if (List)
        List->Notification(NotifyType, Key);
}

// Writes the failure of one destruction step (inside a catch handler).
void ReportDestroyStep(const QString& ClassName, const char* Step) noexcept {
    try {
        QString ExceptionClass;
        QString Message;
        ZCurrentExceptionText(ExceptionClass, Message);
        DbgReport(QString::fromUtf8(RSF_ZORBEL_DESTROYSTEPERROR),
                  {ClassName, QString::fromUtf8(Step), ExceptionClass, Message});
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// Property access by name.

// Splits Path at its first full stop into First and Rest, Rest cut to
// Z_PROPPATH_MAXREST characters; without a full stop First is the whole
// path and Rest empty. Answers whether there was a full stop.
bool SplitPath(const QString& Path, QString& First, QString& Rest) {
    const qsizetype Dot = Path.indexOf(QLatin1Char('.'));
    if (Dot < 0) {
        First = Path;
        Rest.clear();
        return false;
    }
    First = Path.left(Dot);
    Rest = Path.mid(Dot + 1, Z_PROPPATH_MAXREST);
    return true;
}

// Dates are doubles recognised by the name of their type.
bool IsDateType(const TTypeInfo* Type) {
    return Type->Kind == tkFloat && Type->FloatType == ftDouble &&
           (Type->Name == QLatin1String("TDateTime") || Type->Name == QLatin1String("TDate") ||
            Type->Name == QLatin1String("TTime"));
}

[[noreturn]] void RaiseInvalidPropertyType(const TTypeInfo* Type) {
    throw EPropertyError(QStringLiteral("Invalid property type: %1").arg(Type->Name));
}

// An ordinal as a variant: a 32-bit integer when it fits (the common case),
// else a 64-bit one, so that no value of an unsigned 32-bit property turns
// negative.
Variant OrdinalVariant(qint64 Value) {
    if (Value >= std::numeric_limits<qint32>::min() && Value <= std::numeric_limits<qint32>::max())
        return Variant(static_cast<qint32>(Value));
    return Variant(Value);
}

// The numeric value of Value truncated to a whole number: integers and
// Booleans (True is -1) exactly, everything else through its float value,
// saturated at the 64-bit range. Raises for a value that has no number (a
// text that holds none, Null, an array) and for NaN.
qint64 WholeNumber(const Variant& Value) {
    const quint16 Type = Value.VarType();
    if (VarTypeIsInteger(Type) || Type == varBoolean)
        return Value.ToInt64();
    const long double X = std::trunc(Value.ToExtended());
    if (std::isnan(X))
        throw ERangeError(QStringLiteral("Range check error"));
    if (X <= static_cast<long double>(std::numeric_limits<qint64>::min()))
        return std::numeric_limits<qint64>::min();
    if (X >= static_cast<long double>(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(X);
}

// Brings Value into the range of the ordinal Type: below the minimum it
// becomes the maximum when the type has at most two values (so the
// automation value -1 for True stores True), else the minimum; above the
// maximum it becomes the maximum.
qint64 ClampOrdinal(qint64 Value, const TTypeInfo* Type) {
    const qint64 Min = Type->MinValue;
    const qint64 Max = Type->MaxValue;
    if (Value < Min)
        Value = (Max <= Min || Max - 1 <= Min) ? Max : Min;
    if (Value > Max)
        Value = Max;
    return Value;
}

// The value of the published property Prop of Obj by its kind (see
// TZorbel::GetPropValue). Raises what the getter raises, and EPropertyError
// for a kind that cannot be read as a value.
Variant ReadProp(const TObject* Obj, const TPropInfo* Prop) {
    const TTypeInfo* Type = Prop->PropType;
    switch (Type->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
        return OrdinalVariant(GetOrdProp(Obj, Prop));
    case tkClass:
        // The object reference as a number; a 64-bit integer holds any address.
        return Variant(static_cast<qint64>(reinterpret_cast<quintptr>(GetObjectProp(Obj, Prop))));
    case tkEnumeration:
        return Variant(GetEnumName(Type, GetOrdProp(Obj, Prop)));
    case tkSet:
        return Variant(SetToString(Prop, GetOrdProp(Obj, Prop)));
    case tkFloat: {
        const long double Value = GetFloatProp(Obj, Prop);
        if (IsDateType(Type))
            return Variant::FromDate(CDateTime(Variant(static_cast<double>(Value))));
        return Variant(static_cast<double>(Value));
    }
    case tkString:
    case tkLString:
    case tkWString:
        return Variant(GetStrProp(Obj, Prop));
    case tkMethod:
        return Variant(Type->Name);  // the event's type, never the handler
    case tkVariant:
        return GetVariantProp(Obj, Prop);
    case tkInt64:
        return Variant(GetInt64Prop(Obj, Prop));
    default:
        RaiseInvalidPropertyType(Type);
    }
}

// Stores Value in the published property Prop of Obj by its kind (see
// TZorbel::SetPropValue). Raises when the value cannot be converted or
// stored; the caller drops that.
void WriteProp(TObject* Obj, const TPropInfo* Prop, const Variant& Value) {
    const TTypeInfo* Type = Prop->PropType;
    switch (Type->Kind) {
    case tkInteger: {
        // CInt makes 0 of a text that holds no number; such a text must not
        // overwrite the property, so it is refused first (ToExtended raises).
        if (Value.VarType() == varString || Value.VarType() == varOleStr)
            (void)Value.ToExtended();
        // CInt also makes 0 of a number beyond the 32-bit range; such a
        // number (a Cardinal value, or one too large for the property) is
        // clamped to the property's range instead.
        qint64 Number = 0;
        try {
            Number = Value.ToInteger();
        } catch (const EVariantError&) {
            try {
                Number = WholeNumber(Value);
            } catch (const Exception&) {
                Number = CInt(Value);  // no number at all (Null): CInt's 0
            }
        }
        SetOrdProp(Obj, Prop, ClampOrdinal(Number, Type));
        return;
    }
    case tkChar:
    case tkWChar:
        SetOrdProp(Obj, Prop, ClampOrdinal(WholeNumber(Value), Type));
        return;
    case tkEnumeration:
        // Only an 8-bit string is taken as a value name.
        if (Value.VarType() == varString) {
            const int Ordinal = GetEnumValue(Type, Value.ToString());
            if (Ordinal < 0)
                throw EConvertError(QStringLiteral("Invalid property element: %1").arg(Value.ToString()));
            SetOrdProp(Obj, Prop, Ordinal);
        } else {
            SetOrdProp(Obj, Prop, ClampOrdinal(WholeNumber(Value), Type));
        }
        return;
    case tkSet:
        if (Value.VarType() == varInteger)
            SetOrdProp(Obj, Prop, static_cast<qint64>(static_cast<quint32>(Value.ToInteger())));
        else
            SetOrdProp(Obj, Prop, StringToSet(Type, CStr(Value)));
        return;
    case tkFloat:
        switch (Type->FloatType) {
        case ftSingle:
            SetFloatProp(Obj, Prop, CSingle(Value));
            return;
        case ftDouble:
            SetFloatProp(Obj, Prop, IsDateType(Type) ? CDateTime(Value) : CDouble(Value));
            return;
        case ftCurr:
            SetFloatProp(Obj, Prop, CCurr(Value).ToExtended());
            return;
        case ftExtended:
        case ftComp:
            return;  // not stored
        }
        return;
    case tkString:
    case tkLString:
    case tkWString:
        SetStrProp(Obj, Prop, CStr(Value));
        return;
    case tkVariant:
        SetVariantProp(Obj, Prop, Value);
        return;
    case tkInt64:
        SetInt64Prop(Obj, Prop, ClampOrdinal(WholeNumber(Value), Type));
        return;
    default:
        RaiseInvalidPropertyType(Type);
    }
}

// Reads Path in Obj with the published properties of Info (Obj's class or
// an ancestor of it). Never raises: see TZorbel::GetPropValue.
Variant ReadPath(TObject* Obj, TClass Info, const QString& Path) noexcept {
    try {
        if (Path.isEmpty())
            return Unassigned;
        QString First;
        QString Rest;
        SplitPath(Path, First, Rest);
        const TPropInfo* Prop = Info->FindProp(First);
        if (!Prop)
            return Unassigned;
        if (Prop->PropType->Kind == tkClass && !Rest.isEmpty()) {
            TObject* Held = GetObjectProp(Obj, Prop);
            if (!Held)
                return Variant(QString::fromUtf8(RS_PROP_NOOBJECT));
            if (TZorbel* Zorbel = Held->As<TZorbel>())
                return Zorbel->GetPropValue(Rest);
            return ReadPath(Held, Prop->PropType->ClassType, Rest);
        }
        return ReadProp(Obj, Prop);
    } catch (...) {
        QString ExceptionClass;
        QString Message;
        ZCurrentExceptionText(ExceptionClass, Message);
        try {
            return Variant(Message);
        } catch (...) {
            return Unassigned;
        }
    }
}

// Stores Value at Path in Obj with the published properties of Info.
// Never raises: see TZorbel::SetPropValue.
void WritePath(TObject* Obj, TClass Info, const QString& Path, const Variant& Value) noexcept {
    try {
        if (Path.isEmpty())
            return;
        QString First;
        QString Rest;
        SplitPath(Path, First, Rest);
        const TPropInfo* Prop = Info->FindProp(First);
        if (!Prop)
            return;
        if (Prop->PropType->Kind == tkClass && !Rest.isEmpty()) {
            TObject* Held = GetObjectProp(Obj, Prop);
            if (!Held)
                return;
            if (TZorbel* Zorbel = Held->As<TZorbel>())
                Zorbel->SetPropValue(Rest, Value);
            else
                WritePath(Held, Prop->PropType->ClassType, Rest, Value);
            return;
        }
        WriteProp(Obj, Prop, Value);
    } catch (...) {
        // Dropped: writing by name reports nothing.
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers.

void ZorbelStatusEvent(TZStatusEvent Event, TObject* Obj, float Param, const QString& Text) {
    if (ZorbelSystemPresent())
        ZorbelSystem()->StatusEvent(Event, Obj, Param, Text);
    else
        DbgReport(QStringLiteral("%s: %s"), {StatusEventName(Event), Text});
}

// ZorbelStatusEventLater is defined beside TZorbelSystem::StatusEventLater.

void ZCurrentExceptionText(QString& ClassName, QString& Message) noexcept {
    try {
        throw;
    } catch (const Exception& E) {
        ClassName = E.ClassName();
        Message = E.Message();
    } catch (const std::exception& E) {
        ClassName = QStringLiteral("Exception");
        Message = QString::fromUtf8(E.what());
    } catch (...) {
        ClassName = QStringLiteral("Exception");
        Message = QStringLiteral("Unknown exception");
    }
}

void _SetDataHint(const QString& Hint) { TheDataHint = Hint; }

QString _GetDataHint() { return TheDataHint; }

TZorbel* TZorbelClassInfo::NewUncheckedInstance(const TZorbelClassInfo* AClass) {
    const TClass Base = &TZorbel::ClassInfo();
    TClass C = AClass;
    while (C && C != Base)
        C = C->ClassParent();
    if (!C)
        return NewInstanceOf<TZorbel>(AClass);
    AClass->FZorbelChecked.store(true, std::memory_order_relaxed);
    return static_cast<TZorbel*>(AClass->NewInstance());
}

TZorbel* NewZorbel(TZorbelClass AClass) {
    // NewInstanceOf's class check in line: a record known to have TZorbel
    // among its ancestors makes its instance at once; any other takes
    // NewUncheckedInstance, so the ancestors are walked once per class.
    TZorbel* Zorbel;
    if (AClass && AClass->FZorbelChecked.load(std::memory_order_relaxed)) [[likely]]
        Zorbel = static_cast<TZorbel*>(AClass->NewInstance());
    else
        Zorbel = TZorbelClassInfo::NewUncheckedInstance(AClass);
    try {
        Zorbel->Create();
    } catch (...) {
        try {
            Zorbel->Destroy();
        } catch (...) {
            // The first error is the one to report.
        }
        throw;
    }
    return Zorbel;
}

// ---------------------------------------------------------------------------
// Class methods.

TZorbelClassInfo::~TZorbelClassInfo() {
    // (At the end of the process the system object may be gone already.)
    if (TZorbelSystem* System = ZorbelSystemIfPresent())
        System->ForgetStatusClass(ClassName());
}

TZorbelListClassInfo::~TZorbelListClassInfo() {
    if (TZorbelSystem* System = ZorbelSystemIfPresent())
        System->ForgetStatusClass(ClassName());
}

bool TZorbelClassInfo::TransactionRunning() const { return false; }

void TZorbelClassInfo::TransactionCommit() const {}

void TZorbelClassInfo::TransactionRollback() const {}

void TZorbelClassInfo::TransactionStart() const {}

TZorbelList* TZorbelClassInfo::Find(const QString& Names, const Variant& /*Values*/,
                                    TZCompareOptions /*Options*/) const {
    if (Names.trimmed().isEmpty())
        throw EZorbelError(QString::fromUtf8(RSF_ZORBEL_FINDNONAMES), {ClassName()});
    TZorbelList* List = NewZorbelList(&TZorbelList::ClassInfo(), nullptr, nullptr);
    try {
        List->SetActive(true);
    } catch (...) {
        try {
            List->Destroy();
        } catch (...) {
            // The activation's failure is the one to report.
        }
        throw;
    }
    return List;
}

qint32 TZorbelClassInfo::PropSize(const QString& Name) const {
    QString First;
    QString Rest;
    if (!SplitPath(Name, First, Rest))
        return 0;  // a plain name: this class states no sizes
    const TPropInfo* Prop = FindProp(First);
    if (!Prop || Prop->PropType->Kind != tkClass)
        return 0;
    // The class is found by the name of the declared type, so a registered
    // class's own PropSize answers.
    const TZorbelClass Cls = ZFindZorbelClass(Prop->PropType->Name);
    return Cls ? Cls->PropSize(Rest) : 0;
}

// ---------------------------------------------------------------------------
// The persistent object.

Z_IMPLEMENT_CLASS(TZorbel) {}

// The addresses of the persistent objects alive now (LiveZorbel). Objects
// may be made on loader threads, so the set has its own lock.
//
// The set is a bit per possible object address: an object starts on a
// multiple of Granule bytes (every object comes from TZorbel::operator new,
// whose blocks have the default new alignment), so a page of PageBytes of
// the address space has PageBytes / Granule places, one bit each in the
// page's record (TPage). Only pages where objects live have a record. A
// page is as large as a chunk of the objects' storage, so the objects of
// one chunk share one record, and the set costs about a byte per object
// (an address each would cost 16 at the table's load). A bit is only ever compared, never read through,
// so a stale address is answered by address alone.
//
// The records are found through an open-addressing table by page number
// (linear probing, power-of-two capacity, at most half full: it doubles
// when it would be more, and halves - down to InitialSlots - when less
// than an eighth is used). A slot holds a record (nullptr: free).
// Invariants: a record has at least one bit set (the record of a page
// whose last object went is freed at once); every record sits in the run
// of used slots that starts at its home slot; removal shifts later entries
// of the run back, so no slot is ever marked deleted. FLast is the record
// touched last (or nullptr), so the objects of one page find it without
// a probe.
class TLiveZorbels {
public:
    QMutex Lock;

    // The object at address Obj, or nullptr when none lives there.
    TZorbel* Find(const TObject* Obj) {
        const quintptr A = reinterpret_cast<quintptr>(Obj);
        if (A % Granule != 0)
            return nullptr;
        const TPage* P = FindPage(A / PageBytes);
        return P && P->Test(Place(A)) ? static_cast<TZorbel*>(const_cast<TObject*>(Obj)) : nullptr;
    }

    // Enters Z (a new object, not in the set). The page touched last (the
    // objects of a chunk come one after another) in line, the rest in
    // AddElsewhere.
    void Add(TZorbel* Z) {
        const quintptr A = Address(Z);
        Q_ASSERT(A % Granule == 0);
        if (FLast && FLast->Number == A / PageBytes) [[likely]]
            FLast->Set(Place(A));
        else
            AddElsewhere(A);
    }
    // Add for an object at address A off the page touched last.
    [[gnu::cold]] [[gnu::noinline]] void AddElsewhere(quintptr A) {
        const quintptr Number = A / PageBytes;
        TPage* P = FindPage(Number);
        if (!P) {
            if ((FCount + 1) * 2 > FSlots.size())
                Resize(FSlots.empty() ? InitialSlots : FSlots.size() * 2);
            P = new TPage(Number);
            Enter(P);
            ++FCount;
            FLast = P;
        }
        P->Set(Place(A));
    }

    // The table's size.
    size_t Slots() const { return FSlots.size(); }

    // Removes Z, if it is in the set.
    void Remove(TZorbel* Z) {
        const quintptr A = Address(Z);
        TPage* P = FindPage(A / PageBytes);
        if (!P)
            return;
        P->Reset(Place(A));
        if (!P->Empty())
            return;
        RemovePage(P);
        delete P;
    }

private:
    static constexpr quintptr Granule = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    static constexpr quintptr PageBytes = 16 * 1024;
    static constexpr size_t PagePlaces = PageBytes / Granule;
    static constexpr size_t InitialSlots = 64;
    static_assert(Granule >= 8 && PagePlaces % 64 == 0);

    struct TPage {
        explicit TPage(quintptr N) : Number(N) {}
        quintptr Number;  // the page: the address / PageBytes
        quint64 Bits[PagePlaces / 64] = {};
        bool Test(size_t I) const { return (Bits[I / 64] >> (I % 64)) & 1u; }
        void Set(size_t I) { Bits[I / 64] |= quint64(1) << (I % 64); }
        void Reset(size_t I) { Bits[I / 64] &= ~(quint64(1) << (I % 64)); }
        bool Empty() const {
            quint64 Any = 0;
            for (quint64 W : Bits)
                Any |= W;
            return Any == 0;
        }
    };

    static quintptr Address(const TZorbel* Z) { return reinterpret_cast<quintptr>(static_cast<const TObject*>(Z)); }
    static size_t Place(quintptr A) { return (A % PageBytes) / Granule; }

    size_t Home(quintptr Number) const {
        // Fibonacci hashing: neighbouring pages spread over the table.
        return size_t((quint64(Number) * 0x9E3779B97F4A7C15ull) >> FShift) & (FSlots.size() - 1);
    }
    size_t Next(size_t I) const { return (I + 1) & (FSlots.size() - 1); }

    TPage* FindPage(quintptr Number) {
        if (FLast && FLast->Number == Number)
            return FLast;
        if (FSlots.empty())
            return nullptr;
        for (size_t I = Home(Number);; I = Next(I)) {
            TPage* P = FSlots[I];
            if (!P)
                return nullptr;
            if (P->Number == Number) {
                FLast = P;
                return P;
            }
        }
    }

    // Stores P, whose page has no record in the table.
    void Enter(TPage* P) {
        size_t I = Home(P->Number);
        while (FSlots[I])
            I = Next(I);
        FSlots[I] = P;
    }

    void RemovePage(const TPage* P) {
        if (FLast == P)
            FLast = nullptr;
        size_t Hole = Home(P->Number);
        while (FSlots[Hole] != P)
            Hole = Next(Hole);
        // Backward shift: an entry after the hole moves into it unless its
        // home lies cyclically after the hole (then it is already reachable).
        for (size_t I = Next(Hole); FSlots[I]; I = Next(I)) {
            const size_t H = Home(FSlots[I]->Number);
            const bool Stays = Hole <= I ? (Hole < H && H <= I) : (Hole < H || H <= I);
            if (!Stays) {
                FSlots[Hole] = FSlots[I];
                Hole = I;
            }
        }
        FSlots[Hole] = nullptr;
        --FCount;
        if (FSlots.size() > InitialSlots && FCount * 8 < FSlots.size())
            Resize(FSlots.size() / 2);
    }

    void Resize(size_t N) {
        std::vector<TPage*> Old(N, nullptr);
        Old.swap(FSlots);
        FShift = 64 - static_cast<int>(std::bit_width(N) - 1);
        for (TPage* P : Old)
            if (P)
                Enter(P);
    }

    std::vector<TPage*> FSlots;
    size_t FCount = 0;  // records in the table
    int FShift = 64;
    TPage* FLast = nullptr;
};

namespace {
// The set in static storage, made at compile time (so a use reads no guard
// of a first-use construction) and never destroyed: it outlives every
// object, also those still alive when static storage is torn down.
union TLiveZorbelsStorage {
    constexpr TLiveZorbelsStorage() : Set() {}
    ~TLiveZorbelsStorage() {}
    TLiveZorbels Set;
};
constinit TLiveZorbelsStorage LiveZorbelsStorage;

TLiveZorbels& LiveZorbels() { return LiveZorbelsStorage.Set; }
}  // namespace

TZorbel* LiveZorbel(const TObject* Obj) {
    if (!Obj) return nullptr;
    TLiveZorbels& L = LiveZorbels();
    QMutexLocker Guard(&L.Lock);
    // Looked up by address only: a stale one is never cast or dereferenced.
    return L.Find(Obj);
}

size_t LiveZorbelSlots() {
    TLiveZorbels& L = LiveZorbels();
    QMutexLocker Guard(&L.Lock);
    return L.Slots();
}

quint64 ZorbelSerial(const TObject* Obj) {
    if (!Obj)
        return 0;
    if (const auto* Z = Obj->As<TZorbel>())
        return Z->Serial();
    if (const auto* L = Obj->As<TZorbelList>())
        return L->Serial();
    return 0;
}

// --- The objects' storage ------------------------------------------------------
//
// One object is made for every row a load reads, so the objects do not
// come one by one from the heap: they take slots in chunks of
// ObjChunkBytes, aligned to their own size, each chunk holding slots of
// one size (the object's size rounded up to ObjSlotAlign, the alignment
// operator new promises). A slot's chunk is found from its address alone:
// no header per object. Objects larger than ObjSlotMax come from the heap.
// Under the address and thread sanitizers every object comes from the heap,
// so they see each object on its own.
//
// Invariants (under GObjLock): a chunk with a free slot (on its free list
// or in its never-used tail) is in its size's Partial list, a full chunk in
// none; Used counts a chunk's live slots; a chunk whose last object goes is
// released at once, except one empty chunk kept per size (Spare), so a
// make and drop at a chunk's edge do not allocate each time.
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool ObjChunksOn = false;
#else
constexpr bool ObjChunksOn = true;
#endif
constexpr size_t ObjChunkBytes = 16 * 1024;
constexpr size_t ObjSlotAlign = 16;
constexpr size_t ObjSlotMax = 1024;

struct alignas(ObjSlotAlign) TObjChunk {
    TObjChunk* Prev;  // in the Partial list of its size
    TObjChunk* Next;
    void* Free;      // freed slots, each holding the next
    char* Tail;      // the first slot never used
    char* End;       // the end of the last whole slot
    size_t Used;     // live slots
    bool InPartial;
    char* Slots() { return reinterpret_cast<char*>(this + 1); }
};
static_assert(sizeof(TObjChunk) % ObjSlotAlign == 0, "slots after the chunk header stay aligned");

struct TObjSize {
    TObjChunk* Partial = nullptr;
    TObjChunk* Spare = nullptr;
};

constinit QBasicMutex GObjLock;
constinit TObjSize GObjSizes[ObjSlotMax / ObjSlotAlign];

size_t ObjStride(size_t Size) { return (Size + ObjSlotAlign - 1) / ObjSlotAlign * ObjSlotAlign; }

// Storage for objects from the heap, whose address must fit
// Z_OBJECT_ADDRESS_BITS (a chunk is checked once, for all its slots).
// Out of line, as are the chunks' rare steps below (a chunk made, a chunk
// leaving the Partial list), so that the code of a slot taken stays
// together.
template<class... A>
[[gnu::cold]] [[gnu::noinline]] void* ObjHeapBlock(size_t Size, A... Align) {
    void* P = ::operator new(Size, Align...);
    if ((quint64(reinterpret_cast<quintptr>(P)) + Size) >> Z_OBJECT_ADDRESS_BITS) {
        ::operator delete(P, Align...);
        throw std::bad_alloc();
    }
    return P;
}

bool InObjChunk(size_t Stride) { return ObjChunksOn && Stride != 0 && Stride <= ObjSlotMax; }

void LinkPartial(TObjSize& S, TObjChunk* K) {
    K->Prev = nullptr;
    K->Next = S.Partial;
    if (S.Partial)
        S.Partial->Prev = K;
    S.Partial = K;
    K->InPartial = true;
}

[[gnu::cold]] [[gnu::noinline]] void UnlinkPartial(TObjSize& S, TObjChunk* K) {
    (K->Prev ? K->Prev->Next : S.Partial) = K->Next;
    if (K->Next)
        K->Next->Prev = K->Prev;
    K->Prev = K->Next = nullptr;
    K->InPartial = false;
}

// An empty chunk for slots of Stride bytes (the spare one when there is one).
[[gnu::cold]] [[gnu::noinline]] TObjChunk* NewObjChunk(TObjSize& S, size_t Stride) {
    TObjChunk* K = std::exchange(S.Spare, nullptr);
    if (!K) {
        void* Raw = std::aligned_alloc(ObjChunkBytes, ObjChunkBytes);
        if (!Raw)
            throw std::bad_alloc();
        if ((quint64(reinterpret_cast<quintptr>(Raw)) + ObjChunkBytes) >> Z_OBJECT_ADDRESS_BITS) {
            std::free(Raw);
            throw std::bad_alloc();
        }
        K = new (Raw) TObjChunk{};
    }
    K->Free = nullptr;
    K->Tail = K->Slots();
    K->End = K->Tail + (ObjChunkBytes - sizeof(TObjChunk)) / Stride * Stride;
    K->Used = 0;
    return K;
}

}  // namespace

void* TZorbel::operator new(size_t Size) {
    const size_t Stride = ObjStride(Size);
    if (!InObjChunk(Stride)) [[unlikely]]
        return ObjHeapBlock(Size);
    std::lock_guard<QBasicMutex> Guard(GObjLock);
    TObjSize& S = GObjSizes[Stride / ObjSlotAlign - 1];
    TObjChunk* K = S.Partial;
    if (!K) [[unlikely]] {
        K = NewObjChunk(S, Stride);
        LinkPartial(S, K);
    }
    void* Block;
    if (K->Free) {
        Block = K->Free;
        K->Free = *static_cast<void**>(Block);
    } else {
        Block = K->Tail;
        K->Tail += Stride;
    }
    ++K->Used;
    if (!K->Free && K->Tail == K->End) [[unlikely]]
        UnlinkPartial(S, K);
    return Block;
}

void* TZorbel::operator new(size_t Size, std::align_val_t Align) { return ObjHeapBlock(Size, Align); }

void TZorbel::operator delete(void* Block, std::align_val_t Align) noexcept { ::operator delete(Block, Align); }

void TZorbel::operator delete(void* Block, size_t Size) noexcept {
    if (!Block)
        return;
    const size_t Stride = ObjStride(Size);
    if (!InObjChunk(Stride)) {
        ::operator delete(Block);
        return;
    }
    std::lock_guard<QBasicMutex> Guard(GObjLock);
    TObjSize& S = GObjSizes[Stride / ObjSlotAlign - 1];
    auto* K = reinterpret_cast<TObjChunk*>(reinterpret_cast<quintptr>(Block) & ~quintptr(ObjChunkBytes - 1));
    *static_cast<void**>(Block) = K->Free;
    K->Free = Block;
    if (!K->InPartial)
        LinkPartial(S, K);
    if (--K->Used != 0)
        return;
    UnlinkPartial(S, K);
    if (!S.Spare)
        S.Spare = K;
    else
        std::free(K);
}

TZorbel::~TZorbel() {
    TLiveZorbels& L = LiveZorbels();
    std::lock_guard<QMutex> Guard(L.Lock);
    L.Remove(this);
}

void TZorbel::_SetLevelLoaded(quint8 Level) { FLevelsLoaded.set(Level); }

namespace {
// The status event and text of each change (ntModify, ntSave, ntLoad: the
// three are consecutive).
static_assert(ntSave == ntModify + 1 && ntLoad == ntModify + 2);
constexpr unsigned ChangeCount = 3;
constexpr TZStatusEvent ChangeEvents[ChangeCount] = {seZorbelModify, seZorbelSave, seZorbelLoad};
constexpr const char* ChangeTexts[ChangeCount] = {RSF_ZORBEL_MODIFIED, RSF_ZORBEL_SAVED, RSF_ZORBEL_LOADED};
}  // namespace

[[gnu::always_inline]] inline void TZorbel::NotifySteps(TZNotificationType NotifyType) {
    // A change (modify, save, load) of an object nobody holds, with a
    // system object, is the usual case: only its status event, in the
    // caller's frame (NotifyOther takes every other case).
    const unsigned Change = unsigned(NotifyType) - unsigned(ntModify);
    TZorbelSystem* const System = ZorbelSystemIfPresent();
    if (Change >= ChangeCount || FLinks.Any() || !System) [[unlikely]] {
        NotifyOther(NotifyType);
        return;
    }
    System->StatusEventLaterOfClass(ChangeEvents[Change], this, ChangeTexts[Change], FSerial);
}

// Steps 2. and 3. of a load (see LoadSteps) for every case but a new object
// loaded with a 32-bit integer key; raises what those steps raise.
[[gnu::cold]] [[gnu::noinline]] void TZorbel::CheckKeyToLoad(const Variant& Key, bool WasStored) {
    if (!KeyValid(Key))
        throw EZorbelError(QString::fromUtf8(RSF_ERROR_INVALID_ID), {ClassName(), KeyToStr(Key)});
    int Order = 0;
    if (WasStored && !(KeyTryCompare(Key, FKey, false, Order) && Order == 0))
        throw EZorbelError(QString::fromUtf8(RSF_CERROR_DUPKEYS), {ClassName()});
}

// Step 7. of a load (see LoadSteps) for every case but an empty key
// replaced by a 32-bit integer: a valid key is kept aside in OldKey.
[[gnu::cold]] [[gnu::noinline]] void TZorbel::ReplaceKeyToLoad(const Variant& Key, Variant& OldKey) {
    if (KeyValid(FKey))
        OldKey = FKey;
    FKey = KeyOfOneWidth(Key);
}

namespace {
// Raises the failure a load kept for after its end (out of line: a load
// usually has none).
[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void RaiseLoadFailure(const std::exception_ptr& Failure) {
    std::rethrow_exception(Failure);
}

// Lets go of a key a load kept aside (out of line: usually there is none).
[[gnu::cold]] [[gnu::noinline]] void LetGoKey(Variant& Key) { Key = Variant(); }
}  // namespace

// (In line in _Load and in Reload: Reload's own key, at level 0, lets the
// compiler fold the key's checks away. The usual cases - a new object
// loaded by a 32-bit integer key, a stored one by its own - run in line;
// the rest of steps 3. and 7. is out of line, so that the code each load
// runs stays together.)
[[gnu::always_inline]] inline void TZorbel::LoadSteps(const Variant& Key, quint8 DataLevel) {
    // 1. A changed object is never overwritten by a load.
    //    (A level loaded already is the rare case: a load is usually of a
    //    level not loaded, or after Reload's Clear.)
    if (_GetLevelLoaded(DataLevel)) [[unlikely]] {
        if (GetIsModified())
            return;
    }
    // 2. Only a valid key can be loaded. 3. A stored object is only ever
    //    loaded with its own key (a key that cannot even be compared with
    //    it is not its own). Its own key passed as itself, a 32-bit integer
    //    (a reload, a level's load), is both: nothing to check; a 32-bit
    //    integer for a new object is valid and has nothing to compare with.
    const bool WasStored = KeyValid(FKey);
    const bool OwnKey = &Key == &FKey && FKey.VarType() == varInteger;  // implies WasStored
    if (!OwnKey && (WasStored || Key.VarType() != varInteger)) [[unlikely]]
        CheckKeyToLoad(Key, WasStored);
    // 4. (The kernel's own trivial steps - BeginUpdate here, EndUpdate,
    //    _SetLevelLoaded and Notify below - run in this frame when not
    //    overridden; an override is called.)
    CheckData();
    if (Z_VIRTUAL_IS_OWN(this, TZorbel, BeginUpdate)) [[likely]]
        TZorbel::BeginUpdate();
    else
        BeginUpdate();
    // 5.-10. in a protected section whose end (11.) always runs.
    std::exception_ptr Failure;
    try {
        // 6.
        if (!PrepareData()) [[unlikely]]
            throw EZorbelError(QString::fromUtf8(RS_ERROR_PREPAREFAIL), {ClassName()});
        // 7. (The own key, see above, stays as it is; then there is nothing
        //    to put back either. An empty key has nothing to put back.)
        const bool KeyReplaced = &Key != &FKey || FKey.VarType() != varInteger;
        Variant OldKey;  // the key put back on failure (KeyReplaced only)
        if (KeyReplaced) {
            if (FKey.VarType() == varEmpty && Key.VarType() == varInteger) [[likely]]
                FKey = Key;
            else
                ReplaceKeyToLoad(Key, OldKey);
        }
        bool Cached = false;  // a new object entered the cache
        try {
            // 8.
            if (!Synchronize()) [[unlikely]]
                throw EZorbelError(QString::fromUtf8(RSF_ERROR_INVALID_ID), {ClassName(), KeyToStr(Key)});
            // 9.
            Read(DataLevel);
            if (!WasStored) [[likely]] {  // a load's usual object is a new one (GetZorbel)
                TZorbelCache* Cache = ZorbelSystem()->Cache();
                if (!Cache) [[unlikely]]
                    throw EZCacheError(QStringLiteral("%s: no object cache available"), {ClassName()});
                Cache->AddZorbel(this);
                Cached = true;
            }
        } catch (...) {
            // The previous key returns (for a stored object the same key), so
            // a new object that did not make it into the cache stays new: no
            // object with a valid key is left outside the cache. Once cached,
            // the object keeps its key and belongs to the cache.
            if (!Cached && KeyReplaced)
                FKey = OldKey;
            throw;
        }
        // 10.
        if (Z_VIRTUAL_IS_OWN(this, TZorbel, _SetLevelLoaded)) [[likely]]
            TZorbel::_SetLevelLoaded(DataLevel);
        else
            _SetLevelLoaded(DataLevel);
        if (DataLevel == 0) [[likely]] {
            if (Z_VIRTUAL_IS_OWN(this, TZorbel, Notify)) [[likely]]
                NotifySteps(ntLoad);
            else
                Notify(ntLoad);
        }
        // (So the usual load, with nothing kept aside, leaves OldKey
        // without a release in line.)
        if (!OldKey.IsEmpty()) [[unlikely]]
            LetGoKey(OldKey);
    } catch (...) {
        Failure = std::current_exception();
    }
    // 11.
    try {
        UnPrepareData();
    } catch (...) {
        if (!Failure)
            Failure = std::current_exception();
    }
    if (Z_VIRTUAL_IS_OWN(this, TZorbel, EndUpdate)) [[likely]]
        TZorbel::EndUpdate();
    else
        EndUpdate();
    if (Failure) [[unlikely]]
        RaiseLoadFailure(Failure);
}

void TZorbel::_Load(const Variant& Key, quint8 DataLevel) { LoadSteps(Key, DataLevel); }

void TZorbel::RefAddZorbel(TZorbel* Zorbel) { AddChild(Zorbel); }

void TZorbel::RefRemoveZorbel(TZorbel* Zorbel) { RemoveChild(Zorbel); }

void TZorbel::RefRemoveZorbelNotify(TZorbel* /*Zorbel*/) {}

void TZorbel::RefAssignZorbel(TZorbel*& Field, TZorbel* Zorbel) {
    if (Field == Zorbel)
        return;
    RefRemoveZorbel(Field);
    RefAddZorbel(Zorbel);
    Field = Zorbel;
}

void TZorbel::CheckData() { throw EZorbelError(QString::fromUtf8(RSF_ZORBEL_NODATA), {ClassName()}); }

void TZorbel::CheckDataLevel(quint8 Level) {
    // A level loaded with the kernel's own GetIsNew (which only reads the
    // key) needs nothing whatever that answers: told without the call (and
    // without a frame; the rest is out of line).
    if (FLevelsLoaded.testInLine(Level) && Z_VIRTUAL_IS_OWN(this, TZorbel, GetIsNew)) [[likely]]
        return;
    CheckDataLevelByCalls(Level);
}

void TZorbel::CheckDataLevelByCalls(quint8 Level) {
    if (!GetIsNew() && !_GetLevelLoaded(Level))
        _Load(FKey, Level);
}

QString TZorbel::DataHint() {
    QString Hint;
    Hint.swap(TheDataHint);
    return Hint;
}

bool TZorbel::DoDelete() { return false; }

void TZorbel::Finalize() { ReleaseData(); }

void TZorbel::Initialize() {
    BeginUpdate();
    try {
        Clear();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

Variant TZorbel::KeyGetNew() { return Unassigned; }

Variant TZorbel::KeyGetValue() { return Unassigned; }

bool TZorbel::KeyGotoValue(const Variant& /*Key*/) { return false; }

void TZorbel::Notify(TZNotificationType NotifyType) { NotifySteps(NotifyType); }

void TZorbel::NotifyOther(TZNotificationType NotifyType) {
    const unsigned Change = unsigned(NotifyType) - unsigned(ntModify);
    if (Change >= ChangeCount) {
        // ntRemove tells the holders; ntInsert, ntClear and ntInvalidate
        // tell nobody.
        if (NotifyType == ntRemove)
            TellRemoval();
        return;
    }
    if (FLinks.Any())
        TellHolders(NotifyType);
    const TZStatusEvent Event = ChangeEvents[Change];
    const char* const Text = ChangeTexts[Change];
    if (TZorbelSystem* System = ZorbelSystemIfPresent())
        System->StatusEventLaterOfClass(Event, this, Text, FSerial);
    else
        ZorbelStatusEventLater(Event, this, 0, Text, ClassType()->ClassName(), saNone, Variant(), FSerial);
}

void TZorbel::TellHolders(TZNotificationType NotifyType) {
    // Array order; the arrays may shrink while the holders are told.
    for (size_t I = 0; I < KeyItemLinks().size(); ++I)
        ListNotification(EntryList(KeyItemLinks()[I]), NotifyType, FKey);
    for (size_t I = 0; I < ParentLinks().size(); ++I)
        ParentLinks()[I]->Notification(NotifyType, this);
}

void TZorbel::TellRemoval() {
    // Each round tells the list of the first entry not told yet; a list
    // normally lets its entry go during the call. One that keeps it (a
    // list deleting its own objects ignores the notice) is not told
    // again, so every other entry's list hears of the removal whichever
    // entry was bound first. The number of rounds is fixed at the start.
    const size_t Entries = KeyItemLinks().size();
    std::vector<TZorbelKey*> Kept;  // compared by address only
    for (size_t Round = 0; Round < Entries; ++Round) {
        const auto Items = KeyItemLinks();
        const auto Next = std::find_if(Items.begin(), Items.end(), [&Kept](TZorbelKey* Item) {
            return std::find(Kept.begin(), Kept.end(), Item) == Kept.end();
        });
        if (Next == Items.end())
            break;
        TZorbelKey* const Item = *Next;
        ListNotification(EntryList(Item), ntRemove, FKey);
        if (std::find(KeyItemLinks().begin(), KeyItemLinks().end(), Item) != KeyItemLinks().end())
            Kept.push_back(Item);
    }
    const size_t Parents = ParentLinks().size();
    for (size_t Round = 0; Round < Parents && !ParentLinks().empty(); ++Round)
        ParentLinks().front()->Notification(ntRemove, this);
}

void TZorbel::Notification(TZNotificationType /*NotifyType*/, TZorbel* /*Zorbel*/) {}

bool TZorbel::PrepareData() { return false; }

void TZorbel::Read(quint8 /*DataLevel*/) {}

void TZorbel::ReleaseData() {}

void TZorbel::SetModified() {
    // With the kernel's own GetIsUpdating and Notify (the usual object, as
    // a generated setter calls this once per property set) both run in
    // this frame: the counter read, the flag, Notify's steps. Any other
    // object takes the calls.
    if (Z_VIRTUAL_IS_OWN(this, TZorbel, GetIsUpdating) && Z_VIRTUAL_IS_OWN(this, TZorbel, Notify)) [[likely]] {
        if (FUpdateCount.Positive())
            return;
        FModifications.Include(mtChanged);
        NotifySteps(ntModify);
        return;
    }
    if (GetIsUpdating())
        return;
    FModifications.Include(mtChanged);
    Notify(ntModify);
}

void TZorbel::StoreNewKey() { SetNewKey(KeyGetNew()); }

void TZorbel::UnPrepareData() {}

void TZorbel::Write(qint32 /*ObjectLevel*/) {}

void TZorbel::TCommit() {
    if (FModifications.Contains(mtDeleted))
        Notify(ntRemove);
    FModifications = TZModificationTypes();
}

void TZorbel::TRollback() {
    if (FModifications.Contains(mtDeleted))
        ZorbelStatusEvent(seError, nullptr, 0, QString::fromUtf8(RS_ZORBEL_DELETEROLLEDBACK));
    FModifications = FSavedModifications;
}

bool TZorbel::GetIsDeleted() const { return FModifications.Contains(mtDeleted); }

bool TZorbel::GetIsEditable() const { return true; }

bool TZorbel::GetIsReferenced() const {
    return static_cast<qint64>(KeyItemLinks().size()) + static_cast<qint64>(ParentLinks().size()) + FRefCount > 0;
}

bool TZorbel::GetIsTimed() const {
    // Unsigned 32-bit subtraction measures the time since the last touch
    // correctly across the wrap of the tick count.
    return TicksBetween(FTouchTick, GetTickCount()) <= Z_EXPIRATIONTIMEMS;
}

TZModificationTypes TZorbel::GetModifications() {
    if (GetIsNew())
        FModifications.Include(mtNew);
    else
        FModifications.Exclude(mtNew);
    return FModifications;
}

Variant TZorbel::GetPropValue(const QString& Name) { return ReadPath(this, ClassType(), Name); }

void TZorbel::SetPropValue(const QString& Name, const Variant& Value) { WritePath(this, ClassType(), Name, Value); }

qint32 TZorbel::_AddRef() { return ++FRefCount; }

namespace {
// _Release's report of a release at a count of 0 (out of line: the common
// path then needs no frame).
[[gnu::cold]] [[gnu::noinline]] void ReportReleaseAtZero(TZorbel* Zorbel) {
    ZorbelStatusEvent(seError, Zorbel, 0, Format(QString::fromUtf8(RSF_ZORBEL_RELEASEZERO), {Zorbel->ClassName()}));
}
}  // namespace

qint32 TZorbel::_Release() {
    if (!FRefCount.Positive()) [[unlikely]] {
        ReportReleaseAtZero(this);
        return 0;
    }
    return FRefCount.Decrement();
}

void TZorbel::Create() {
    {
        TLiveZorbels& L = LiveZorbels();
        std::lock_guard<QMutex> Guard(L.Lock);
        L.Add(this);
    }
    if (!FKey.IsEmpty()) [[unlikely]]  // (a new object's key is Unassigned already)
        FKey = Unassigned;
    FModifications = TZModificationTypes();
    FTouchTick = GetTickCount();
    FUpdateCount = 0;
    Initialize();
    // The first object creates the system object. The event has no second
    // argument and no progress, and its first is the name of the object's
    // class record: the way of the change events (Notify), which knows
    // that name by the object's type, queues it as StatusEventLater would,
    // in line when no debug line is to be written.
    ZorbelSystem()->StatusEventLaterOfClass(seZorbelCreate, this, RSF_ZORBEL_CREATED, FSerial);
}

qint32 TZorbel::CompareKey(const Variant& Key) const { return KeyCompare(FKey, Key, false); }

bool TZorbel::Delete() {
    if (GetIsNew())
        return false;
    TStart();
    // Inside a transaction the storage transaction of the class begins
    // before the record is touched, and a deletion that happened is
    // enlisted, so the transaction's Commit or Rollback finishes it.
    const bool InTransaction = Transaction()->Active();
    const TZorbelClassInfo& Cls = ZorbelClass();
    bool StartedStorage = false;
    // A deletion that did not happen is rolled back at once, also inside a
    // transaction: the object must not count as deleted while its record
    // is still there; a storage transaction begun for it alone ends too.
    const auto Undo = [&] {
        TRollback();
        if (StartedStorage) {
            try {
                if (Cls.TransactionRunning())
                    Cls.TransactionRollback();
            } catch (...) {
            }
        }
    };
    bool Result = false;
    try {
        if (InTransaction && !Cls.TransactionRunning()) {
            Cls.TransactionStart();
            StartedStorage = true;
        }
        FModifications.Include(mtDeleted);
        Result = Synchronize() ? DoDelete() : false;
    } catch (...) {
        Undo();
        throw;
    }
    if (!Result)
        Undo();
    else if (InTransaction)
        Transaction()->ZorbelIncluded(this);
    else
        TCommit();
    return Result;
}

Variant TZorbel::PropValues(const QString& Names) {
    if (!Names.contains(QLatin1Char(';')))
        return GetPropValue(Names);
    // Every piece that a ";" ends is trimmed; the last piece is taken as it
    // stands; a ";" at the very end adds no piece.
    QStringList Pieces;
    qsizetype Start = 0;
    for (;;) {
        const qsizetype Semi = Names.indexOf(QLatin1Char(';'), Start);
        if (Semi < 0) {
            if (Start < Names.size())
                Pieces.append(Names.mid(Start));
            break;
        }
        Pieces.append(Names.mid(Start, Semi - Start).trimmed());
        Start = Semi + 1;
    }
    Variant Result = Variant::CreateArray(0, static_cast<int>(Pieces.size()) - 1);
    for (int I = 0; I < Pieces.size(); ++I)
        Result.PutElement(I, Pieces[I].isEmpty() ? Unassigned : GetPropValue(Pieces[I]));
    return Result;
}

void TZorbel::Reload() {
    Clear();
    if (!KeyValid(FKey))
        return;
    // _Load's steps in this frame when _Load is this class's own: the same
    // steps, with the key known to be the object's own.
    if (Z_VIRTUAL_IS_OWN(this, TZorbel, _Load)) [[likely]] {
        LoadSteps(FKey, 0);
        return;
    }
    _Load(FKey, 0);
}

void TZorbel::Save(qint32 /*ObjectLevel*/) {
    FModifications.Exclude(mtChanged);
    Notify(ntSave);
}

void TZorbel::ScanForContainers() {
    if (!KeyValid(FKey) || !ZorbelSystemPresent())
        return;
    TList* Lists = ZorbelSystem()->ZorbelLists();
    // By index, re-checking the size: a list's monitors may create or free
    // lists meanwhile.
    for (int I = 0; Lists && I < Lists->Count(); ++I) {
        TZorbelList* List = static_cast<TObject*>(Lists->Items(I))->As<TZorbelList>();
        if (!List || !List->GetActive())
            continue;
        if (List->ZorbelClass() == ClassType()) {
            if (List->FindIndex(FKey, true) < 0)
                List->AddZorbel(this, -1);
            continue;
        }
        // Each round must take an entry away; a list that keeps it (it is
        // deleting) ends the rounds.
        while (List->FindIndex(FKey, true) >= 0) {
            const int Before = List->EntryCount();
            List->Remove(FKey);
            if (List->EntryCount() >= Before)
                break;
        }
    }
}

void TZorbel::Destroy() {
    // 1. Refused before anything is touched.
    if (FRefCount.Positive()) {
        ZorbelStatusEvent(seZorbelDestroy, this, 0,
                          Format(QString::fromUtf8(RSF_ZORBEL_REFUSEDESTROY), {ClassName()}));
        Abort();
    }
    ZorbelForgetHandle(this);
    ZorbelForgetLetGo(this);
    // 2.
    const QString Name = ClassName();
    QString KeyText;
    try {
        KeyText = KeyToStr(KeyValid(FKey) ? FKey : Unassigned);
        ZorbelStatusEventLater(seZorbelDestroy, this, 0, RSF_ZORBEL_DESTROYING, Name, saText, Variant(KeyText));
    } catch (...) {
        ReportDestroyStep(Name, "reporting");
    }
    // 3.
    try {
        Finalize();
    } catch (...) {
        ReportDestroyStep(Name, "Finalize");
    }
    // 4. A stored object leaves the cache (never creating a system object).
    if (!GetIsNew() && ZorbelSystemPresent()) {
        try {
            if (TZorbelCache* Cache = ZorbelSystem()->Cache())
                Cache->RemoveZorbel(this);
        } catch (...) {
            ReportDestroyStep(Name, "RemoveZorbel");
        }
    }
    // 5. The bound entries let go, the last first.
    while (!KeyItemLinks().empty()) {
        TZorbelKey* Item = KeyItemLinks().back();
        try {
            EntryReleaseZorbel(Item);
        } catch (...) {
            // Swallowed: the destruction goes on.
        }
        if (!KeyItemLinks().empty() && KeyItemLinks().back() == Item)
            KeyItemLinks().pop_back();
    }
    // 6. The referencing objects drop their references.
    while (!ParentLinks().empty()) {
        TZorbel* Parent = ParentLinks().front();
        try {
            Parent->RefRemoveZorbel(this);
        } catch (...) {
        }
        if (!ParentLinks().empty() && ParentLinks().front() == Parent)
            RemoveFirst(ParentLinks(), Parent);
    }
    // 7. This object drops its references.
    while (!ChildLinks().empty()) {
        TZorbel* Child = ChildLinks().front();
        try {
            RefRemoveZorbel(Child);
        } catch (...) {
        }
        if (!ChildLinks().empty() && ChildLinks().front() == Child)
            RemoveFirst(ChildLinks(), Child);
    }
    // 8. The C++ destructors (a descendant's own teardown first).
    TObject* const Address = this;
    const quint64 Serial = FSerial;
    Inherited::Destroy();
    // 9. The event carries the address and the serial only.
    try {
        ZorbelStatusEventLater(seZorbelDestroy, Address, 0, RSF_ZORBEL_DESTROYED, Name, saText, Variant(KeyText),
                               Serial);
    } catch (...) {
    }
}

void TZorbel::Free() {
    if (GetIsNew())
        Destroy();
    else
        DbgReport(QString::fromUtf8(RSF_ZORBEL_ILLEGALFREE), {ClassName()});
}

TZorbel* TZorbel::Child(int Index) const { return ElementAt(ChildLinks(), Index); }

TZorbel* TZorbel::Parent(int Index) const { return ElementAt(ParentLinks(), Index); }

TZorbelList* TZorbel::ParentList(int Index) const { return EntryList(ElementAt(KeyItemLinks(), Index)); }

TZorbelKey* TZorbel::KeyItem(int Index) const { return ElementAt(KeyItemLinks(), Index); }

void TZorbel::AddKeyItem(TZorbelKey* Item) { KeyItemLinks().push_back(Item); }

void TZorbel::RemoveKeyItem(TZorbelKey* Item) {
    RemoveFirst(KeyItemLinks(), Item);
    if (!KeyItemLinks().empty())
        SetTimed();
}

void TZorbel::AddChild(TZorbel* Child) {
    if (!Child)
        return;
    ChildLinks().push_back(Child);
    Child->_AddParent(this);
}

void TZorbel::RemoveChild(TZorbel* Child) {
    if (!Child)
        return;
    Child->_RemoveParent(this);
    RemoveFirst(ChildLinks(), Child);
    RefRemoveZorbelNotify(Child);
}

void TZorbel::_AddParent(TZorbel* Parent) { ParentLinks().push_back(Parent); }

void TZorbel::_RemoveParent(TZorbel* Parent) { RemoveFirst(ParentLinks(), Parent); }

// ---------------------------------------------------------------------------
// The list entry.

Z_IMPLEMENT_CLASS(TZorbelKey) {}

// The memory of entries (see TZorbelKey). Invariant: a chunk's Live counts
// its blocks handed out and not yet freed, plus its blocks not handed out
// and one more while its list still fills it; the chunk goes when Live
// reaches 0, which only the last of those releases can make happen.
struct alignas(__STDCPP_DEFAULT_NEW_ALIGNMENT__) TZorbelKeyChunk {
    std::atomic<int> Live;
    // The blocks follow, Z_KEYCHUNK_BLOCKS of them.
    char* Blocks() { return reinterpret_cast<char*>(this) + sizeof(TZorbelKeyChunk); }
};

namespace {

constexpr int Z_KEYCHUNK_BLOCKS = 256;

// A block of the general heap: the entry at the heap's alignment, its
// header (nil) right in front of it.
constexpr size_t HeapLeadBytes = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
static_assert(HeapLeadBytes >= TZorbelKeyChunks::HeaderBytes, "the header fits in front of a heap entry");
static_assert(sizeof(TZorbelKeyChunk) % __STDCPP_DEFAULT_NEW_ALIGNMENT__ == 0,
              "blocks after the chunk header start at the heap's alignment");

// The header in front of the entry at Block.
TZorbelKeyChunk*& KeyHeader(void* Block) {
    return *reinterpret_cast<TZorbelKeyChunk**>(static_cast<char*>(Block) - TZorbelKeyChunks::HeaderBytes);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool KeyChunksOn = false;
#else
constexpr bool KeyChunksOn = true;
#endif

void ReleaseKeyBlocks(TZorbelKeyChunk* Chunk, int Count) {
    if (Chunk->Live.fetch_sub(Count, std::memory_order_acq_rel) == Count) {
        Chunk->~TZorbelKeyChunk();
        ::operator delete(Chunk);
    }
}

void* HeapKeyBlock(size_t Size) {
    void* Block = static_cast<char*>(::operator new(HeapLeadBytes + Size)) + HeapLeadBytes;
    KeyHeader(Block) = nullptr;
    return Block;
}

}  // namespace

void* TZorbelKeyChunks::TakeFromNew(size_t Size) {
    if (!KeyChunksOn || Size != sizeof(TZorbelKey))
        return HeapKeyBlock(Size);
    void* Raw = ::operator new(sizeof(TZorbelKeyChunk) + BlockBytes * Z_KEYCHUNK_BLOCKS);
    Close();
    FChunk = new (Raw) TZorbelKeyChunk{{Z_KEYCHUNK_BLOCKS + 1}};
    FNext = FChunk->Blocks();
    FEnd = FNext + BlockBytes * Z_KEYCHUNK_BLOCKS;
    return Take(Size);
}

void TZorbelKeyChunks::Close() {
    if (TZorbelKeyChunk* C = std::exchange(FChunk, nullptr)) {
        const int Unused = int((FEnd - FNext) / ptrdiff_t(BlockBytes));
        FNext = FEnd = nullptr;
        ReleaseKeyBlocks(C, Unused + 1);
    }
}

void* TZorbelKey::operator new(size_t Size) { return HeapKeyBlock(Size); }

void TZorbelKey::operator delete(void* Block) noexcept {
    if (!Block)
        return;
    if (TZorbelKeyChunk* Chunk = KeyHeader(Block))
        ReleaseKeyBlocks(Chunk, 1);
    else
        ::operator delete(static_cast<char*>(Block) - HeapLeadBytes);
}

void TZorbelKey::operator delete(void* Block, TZorbelKeyChunks& /*Chunks*/) noexcept { operator delete(Block); }

void TZorbelKey::Create(TCollection* Collection) {
    Inherited::Create(Collection);
    FZorbelClass = nullptr;
    FKey = Variant::Null();
    FZorbel = nullptr;
}

void TZorbelKey::Destroy() {
    ReleaseZorbel(true);
    FZorbelClass = nullptr;
    Inherited::Destroy();
}

void TZorbelKey::SetKey(TZorbelClass ZorbelClass, const Variant& Key) {
    // Plainly: an entry of a new object must not free itself here, since
    // the caller goes on writing to it.
    Unbind();
    FKey = KeyOfOneWidth(Key);
    FZorbelClass = ZorbelClass;
}

bool TZorbelKey::SetZorbel(TZorbel* Zorbel) {
    if (FZorbel && FZorbel == Zorbel)
        return true;
    Unbind();
    if (!Zorbel)
        return false;
    FZorbel = Zorbel;
    FKey = Zorbel->Key();
    FZorbelClass = &Zorbel->ZorbelClass();
    Zorbel->AddKeyItem(this);
    return true;
}

void TZorbelKey::ReleaseZorbel(bool Destroying) {
    if (FZorbel && !Destroying && FZorbel->IsNew()) {
        // A new object has no key: an unbound entry for it would be useless.
        // The entry leaves its list (no monitor hears of it) and is gone.
        Destroy();
        return;
    }
    Unbind();
}

void TZorbelKey::Unbind() {
    TZorbel* Zorbel = FZorbel;
    if (!Zorbel)
        return;
    FKey = Zorbel->Key();
    FZorbelClass = &Zorbel->ZorbelClass();
    FZorbel = nullptr;
    Zorbel->RemoveKeyItem(this);
}

Variant TZorbelKey::GetKey() const { return FZorbel ? FZorbel->Key() : FKey; }

TZorbelList* TZorbelKey::GetList() const {
    TCollection* Owner = Collection();
    return Owner ? Owner->As<TZorbelList>() : nullptr;
}

void TZorbelKey::SetActive(bool Value) {
    if (Value == GetActive())
        return;
    if (Value)
        SetZorbel(ZorbelSystem()->GetZorbel(FZorbelClass, FKey));
    else
        ReleaseZorbel(false);
}

TZorbel* TZorbelKey::GetZorbel() {
    if (FZorbel) {
        FZorbel->SetTimed();
        return FZorbel;
    }
    if (FZorbelClass && KeyValid(FKey)) {
        SetActive(true);
        return FZorbel;
    }
    Beep();
    return nullptr;
}

// ---------------------------------------------------------------------------
// The object list.

Z_IMPLEMENT_CLASS(TZorbelList) {}

TZorbelList* NewZorbelList(TZorbelListClass AListClass, TZorbelClass ZorbelClass, TZorbel* Parent) {
    TZorbelList* List = NewInstanceOf<TZorbelList>(AListClass);
    try {
        List->Create(ZorbelClass, Parent);
    } catch (...) {
        try {
            List->Destroy();
        } catch (...) {
            // The first error is the one to report.
        }
        throw;
    }
    return List;
}

bool FreeZorbelList(TZorbelList* List, bool Abort) { return List ? List->Free(Abort) : true; }

void TZorbelList::Create(TZorbelClass ZorbelClass, TZorbel* Parent) {
    Inherited::Create(&TZorbelKey::ClassInfo());
    FPlainEntries = ItemClass() == &TZorbelKey::ClassInfo();
    FZorbelClass = ZorbelClass;
    FDeleting = false;
    FLoading = false;
    FModified = false;
    FNextPreload = 0;
    FParent = Parent;
    FReadAhead = true;  // whatever Z_DEFAULTREADAHEAD holds
    FRefCount = 0;
    FSorting = NewInstanceOf<TZSortOptions>();
    FSorting->Create();
    FSorting->OnChange = TNotifyEvent(this, &TZorbelList::SortingInvalidated);
    // The first list may create the system object.
    ZorbelSystem()->ZorbelLists()->Add(static_cast<TObject*>(this));
    Initialize();
    ZorbelStatusEventLater(seZorbelListCreate, this, 0, RSF_LIST_CREATED, ClassType()->ClassName());
}

void TZorbelList::Destroy() {
    // 1. Refused before anything is touched.
    if (GetIsReferenced()) {
        ZorbelStatusEvent(seZorbelListDestroy, this, 0, QString::fromUtf8(RS_LIST_REFUSEDESTROY));
        Abort();
    }
    ZorbelForgetHandle(this);
    const QString Name = ClassName();
    // 2.
    try {
        ZorbelStatusEvent(seZorbelListDestroy, this, 0, Format(QString::fromUtf8(RSF_LIST_DESTROYING), {Name}));
    } catch (...) {
        ReportDestroyStep(Name, "reporting");
    }
    // 3. (A list whose Create failed early has no entry collection yet.)
    if (ItemClass()) {
        try {
            ClearItems();
        } catch (...) {
            ReportDestroyStep(Name, "ClearItems");
        }
    }
    try {
        Finalize();
    } catch (...) {
        ReportDestroyStep(Name, "Finalize");
    }
    // 4. Never creating a system object.
    if (ZorbelSystemPresent()) {
        try {
            TZorbelSystem* System = ZorbelSystem();
            if (TList* Lists = System->ZorbelLists())
                Lists->Remove(static_cast<TObject*>(this));
            System->RemoveMethods(this);
        } catch (...) {
            ReportDestroyStep(Name, "unregistering");
        }
    }
    // 5. The remaining entries go with the collection.
    if (FSorting) {
        FSorting->OnChange = TNotifyEvent();
        try {
            FSorting->Free();
        } catch (...) {
            ReportDestroyStep(Name, "freeing the sort options");
        }
        FSorting = nullptr;
    }
    FMonitors.clear();
    Inherited::Destroy();
}

bool TZorbelList::Free(bool Abort) {
    if (GetIsReferenced()) {
        ZorbelStatusEvent(seZorbelListDestroy, this, 0, QString::fromUtf8(RS_LIST_REFUSEFREE));
        if (Abort)
            ::Abort();
        return false;
    }
    Destroy();
    return true;
}

void TZorbelList::ReportProgress(TZLoadProgressType ProgressType, float Percent) {
    if (ZorbelSystemPresent())
        ZorbelSystem()->LoadProgress(this, ProgressType, Percent, nullptr);
}

// Counts below this read back as themselves once made a float (24 bits of
// mantissa): a list's report may give them as integers.
constexpr int FloatExactCount = 1 << 24;

void TZorbelList::ReportEntriesLoaded() {
    const int Count = EntryCount();
    ReportEntriesLoadedRun(Count, Count);
}

void TZorbelList::ReportEntriesLoadedRun(int From, int To) {
    if (From > To)
        return;
    TZorbelSystem* System = ZorbelSystemIfPresent();
    if (!System)
        return;
    if (To < FloatExactCount && Z_VIRTUAL_IS_OWN(System, TZorbelSystem, LoadProgress)) [[likely]] {
        System->ListProgressRunLater(this, FSerial, From, To);
        return;
    }
    for (int Count = From; Count <= To; ++Count)
        System->LoadProgress(this, lpProgress, static_cast<float>(Count), nullptr);
}

void TZorbelList::CheckNotInSlice(const char* Operation) const {
    if (FInSlice) [[unlikely]]
        throw EZorbelError(QString::fromUtf8(RSF_LIST_ENDINSLICE), {ClassName(), QString::fromUtf8(Operation)});
}

void TZorbelList::CheckActive(const char* Fmt) const {
    if (!GetActive())
        throw EZorbelError(QString::fromUtf8(Fmt), {ClassName()});
}

TZorbelKey* TZorbelList::Entry(int Index) const { return static_cast<TZorbelKey*>(TCollection::Items(Index)); }

namespace {

// _Add's error for a list without a class (out of line: the raise's
// temporaries stay out of _Add's frame).
[[noreturn]] __attribute__((noinline, cold)) void RaiseNoListClass(const TZorbelList* List) {
    throw EZorbelError(QString::fromUtf8(RSF_LIST_NOCLASS), {List->ClassName(), QStringLiteral("_Add")});
}

}  // namespace

int TZorbelList::_Add(const Variant& Key, TZorbelClass ZorbelClass, int Index) {
    const TZorbelClass Cls = ZorbelClass ? ZorbelClass : FZorbelClass;
    if (!Cls) [[unlikely]]
        RaiseNoListClass(this);
    // Checked before the entry exists, so a bad index leaves no orphan.
    if (Index > EntryCount()) [[unlikely]]
        RaiseListIndexError(Index);
    TZorbelKey* Item;
    if (FPlainEntries) [[likely]] {
        // The entries are exactly TZorbelKey (Create makes them so).
        Item = AddPlain(Key, Cls, false);
    } else {
        Item = static_cast<TZorbelKey*>(TCollection::Add());
        Item->SetKey(Cls, Key);
    }
    if (Index >= 0)
        Item->SetIndex(Index);
    return Item->Index();
}

TZorbelKey* TZorbelList::AddPlainQuietAside(const Variant& Key, TZorbelClass Cls) { return AddPlain(Key, Cls, true); }

bool TZorbelList::AddsPlainEntries() {
    if (!FPlainEntries)
        return false;
    return Z_VIRTUAL_IS_OWN(this, TZorbelList, _Add);
}

int TZorbelList::_AddZorbel(TZorbel* Zorbel, int Index) {
    if (!Zorbel)
        return -1;
    if (Index > EntryCount())
        RaiseListIndexError(Index);
    auto* Item = static_cast<TZorbelKey*>(TCollection::Add());
    if (Index >= 0)
        Item->SetIndex(Index);
    const int Result = Item->Index();
    Item->SetZorbel(Zorbel);
    return Result;
}

void TZorbelList::ContinueLoadList(int Amount, int Index) {
    if (!FLoading || FInSlice)
        return;
    if (Index > -1 && Index < EntryCount())
        return;  // the entry is there already
    FInSlice = true;
    try {
        FLoading = DoLoadList(Amount, Index);
    } catch (...) {
        FInSlice = false;
        throw;
    }
    FInSlice = false;
    if (!FLoading) {
        FComplete = EndLoadList();
        FLoading = !FComplete;
    }
}

void TZorbelList::LoadAllRows() {
    if (!FLoading)
        return;
    const bool Outer = !std::exchange(FLoadingAllRows, true);
    TryFinally(
        [this] {
            while (FLoading) {
                const int Before = EntryCount();
                ContinueLoadList(-1, -1);
                if (FLoading && EntryCount() == Before)
                    break;  // no progress: a refused end or a slice that read nothing
            }
        },
        [this, Outer] {
            if (Outer)
                FLoadingAllRows = false;
        });
}

bool TZorbelList::BeginLoadList() {
    ReportProgress(lpInitialize, 0);
    return false;
}

bool TZorbelList::DoLoadList(int /*Amount*/, int /*Index*/) {
    ReportEntriesLoaded();
    return false;
}

bool TZorbelList::EndLoadList() {
    if (FLoading)
        ReportProgress(lpIncomplete, 0);
    else
        ReportProgress(lpFinalize, 1.0F);
    if (FReadAhead && !FMonitors.empty())
        CallbackTask(TExecMethod(this, &TZorbelList::CallbackLoadItems), true);
    return true;
}

void TZorbelList::CallbackLoadList() {
    if (ApplicationTerminated())
        return;  // background loading stops for good
    ContinueLoadList(-1, -1);
    CallbackTask(TExecMethod(this, &TZorbelList::CallbackLoadList), FLoading);
}

void TZorbelList::CallbackLoadItems() {
    if (ApplicationTerminated() || FMonitors.empty() || FNextPreload >= EntryCount())
        return;
    try {
        (void)GetItem(FNextPreload);
        // An entry without an object is skipped too: trying it again on
        // every tick would never end.
        ++FNextPreload;
        CallbackTask(TExecMethod(this, &TZorbelList::CallbackLoadItems), true);
    } catch (const EZorbelError&) {
        // Ends the preloading silently.
    } catch (const Exception& E) {
        DbgReport(TDbgSender(E), QString::fromUtf8(RSF_LIST_PRELOADERROR), {E.Message()});
    }
}

void TZorbelList::CallbackTask(const TExecMethod& Method, bool Post) {
    if (Post && ZorbelSystemPresent())
        ZorbelSystem()->PostMethod(Method);
}

void TZorbelList::CheckIndex(int Index) {
    if (!FComplete)
        ContinueLoadList(-1, Index);
}

void TZorbelList::Finalize() {}

Variant TZorbelList::KeyGetValue() { return Variant(false); }

bool TZorbelList::KeyGotoValue(const Variant& /*Key*/) { return false; }

void TZorbelList::Initialize() {}

void TZorbelList::DoMonitor(TZNotificationType Operation, int Index) {
    // The monitors registered when the call began; one that a monitor
    // removes meanwhile is skipped, one added meanwhile hears the next call.
    const std::vector<TZListMonitorMethod> Monitors = FMonitors;
    for (size_t I = 0; I < Monitors.size(); ++I) {
        const TZListMonitorMethod& Monitor = Monitors[I];
        if (std::find(FMonitors.begin(), FMonitors.end(), Monitor) == FMonitors.end())
            continue;
        Monitor(this, Operation, Index);
    }
}

void TZorbelList::Notification(TZNotificationType Operation, const Variant& Key) {
    switch (Operation) {
    case ntInsert:
        DoMonitor(ntModify, -1);
        break;
    case ntRemove: {
        if (FDeleting || !KeyValid(Key))
            break;
        const int Index = FindIndex(Key, true);
        if (Index < 0)
            break;
        Entry(Index)->Free();
        DoMonitor(ntRemove, Index);
        break;
    }
    case ntModify:
    case ntSave:
    case ntLoad:
        if (KeyValid(Key)) {
            const int Index = FindIndex(Key, true);
            if (Index >= 0)
                DoMonitor(Operation, Index);
        } else {
            DoMonitor(Operation, -1);
        }
        break;
    case ntClear:
    case ntInvalidate:
        break;
    }
}

int TZorbelList::GetCount() {
    if (!GetActive()) {
        DbgReport(this, QString::fromUtf8(RS_LIST_COUNTINACTIVE));
        return 0;
    }
    return EntryCount() + (FLoading ? 1 : 0);
}

TZorbel* TZorbelList::GetItem(int Index) {
    CheckActive(RSF_LIST_GETITEMINACTIVE);
    CheckIndex(Index);
    return Entry(Index)->GetZorbel();
}

Variant TZorbelList::GetKeys(int Index) {
    CheckActive(RSF_LIST_GETITEMINACTIVE);
    CheckIndex(Index);
    return Entry(Index)->GetKey();
}

void TZorbelList::SetModified() {
    FModified = true;
    if (FParent)
        FParent->SetModified();
}

void TZorbelList::SetReadAhead(bool Value) { FReadAhead = Value; }

qint32 TZorbelList::_AddRef() { return ++FRefCount; }

qint32 TZorbelList::_Release() {
    if (FRefCount == 0) {
        ZorbelStatusEvent(seError, this, 0, Format(QString::fromUtf8(RSF_ZORBEL_RELEASEZERO), {ClassName()}));
        return 0;
    }
    return --FRefCount;
}

void TZorbelList::AddMonitor(const TZListMonitorMethod& Monitor) {
    FMonitors.push_back(Monitor);
    if (FReadAhead && FNextPreload != EntryCount()) {
        FNextPreload = 0;
        CallbackLoadItems();
    }
}

void TZorbelList::RemoveMonitor(const TZListMonitorMethod& Monitor) {
    const auto It = std::find(FMonitors.begin(), FMonitors.end(), Monitor);
    if (It != FMonitors.end())
        FMonitors.erase(It);
}

int TZorbelList::Add(const Variant& Key, TZorbelClass ZorbelClass, int Index) {
    LoadAllRows();
    const int Result = _Add(Key, ZorbelClass, Index);
    DoMonitor(ntInsert, Result);
    return Result;
}

int TZorbelList::AddZorbel(TZorbel* Zorbel, int Index) {
    if (!Zorbel)
        throw EZorbelError(QString::fromUtf8(RSF_LIST_ADDNIL), {ClassName()});
    if (FLoading)
        CheckIndex(Index);
    const int Result = _AddZorbel(Zorbel, Index);
    DoMonitor(ntInsert, Result);
    return Result;
}

void TZorbelList::ClearItems() {
    CheckNotInSlice("ClearItems");
    if (FLoading && !EndLoadList())
        return;
    TCollection::Clear();  // each entry unbinds its object
    FLoading = false;
    FComplete = false;
    FNextPreload = 0;
    CallbackTask(TExecMethod(this, &TZorbelList::CallbackLoadList), false);
    DoMonitor(ntClear, -1);
}

bool TZorbelList::Delete() {
    bool Result = true;
    FDeleting = true;
    try {
        const int Count = GetCount();
        for (int I = 0; I < Count && Result; ++I) {
            // A row counted but not there (the rows ended) ends the walk.
            CheckIndex(I);
            if (I >= EntryCount())
                break;
            // An entry without an object has nothing stored to delete.
            if (TZorbel* Zorbel = GetItem(I))
                Result = Zorbel->Delete();
        }
    } catch (...) {
        FDeleting = false;
        throw;
    }
    FDeleting = false;
    if (Result)
        TCollection::Clear();
    return Result;
}

TZorbel* TZorbelList::FindZorbel(const Variant& Key, bool StrictCheck) {
    const int Index = FindIndex(Key, StrictCheck);
    return Index >= 0 ? GetItem(Index) : nullptr;
}

TZorbel* TZorbelList::FindZorbel(const QString& /*Names*/, const Variant& /*Values*/, TZCompareOptions /*Options*/) {
    DbgReport(this, QString::fromUtf8(RS_LIST_FINDBYNAMES));
    return nullptr;
}

int TZorbelList::FindIndex(const Variant& Key, bool StrictCheck) {
    if (!GetActive()) {
        DbgReport(this, QString::fromUtf8(RS_LIST_FINDINACTIVE));
        return -1;
    }
    if (!KeyValid(Key)) {
        DbgReport(this, QString::fromUtf8(RS_LIST_FINDNOKEY));
        return -1;
    }
    const int Count = GetCount();
    for (int I = 0; I < Count; ++I) {
        CheckIndex(I);  // the pending row is read when the search reaches it
        if (I >= EntryCount())
            break;
        if (KeyEqual(GetKeys(I), Key, StrictCheck))
            return I;
    }
    return -1;
}

int TZorbelList::FindIndex(TZorbel* Zorbel) {
    if (!Zorbel) {
        DbgReport(this, QString::fromUtf8(RS_LIST_FINDNOZORBEL));
        return -1;
    }
    for (int I = 0; I < EntryCount(); ++I)
        if (Entry(I)->BoundZorbel() == Zorbel)
            return I;
    return -1;
}

void TZorbelList::Invalidate() {
    if (FModified)
        return;
    if (GetActive()) {
        ClearItems();
        Refresh();
    }
    DoMonitor(ntInvalidate, -1);
}

void TZorbelList::Load() {
    if (!GetActive())
        Refresh();
}

void TZorbelList::Refresh() {
    CheckNotInSlice("Refresh");
    const bool WasActive = GetActive();
    // 1.
    if (FLoading && !EndLoadList())
        return;
    // 2. (A list that loads again is no longer complete.)
    FLoading = BeginLoadList();
    if (FLoading) {
        // The begin step reads the source from its start: the entries of an
        // earlier load go first, or each of its rows would be listed twice.
        if (WasActive) {
            TCollection::Clear();  // each entry unbinds its object
            FNextPreload = 0;
        }
        FComplete = false;
        // 3.
        if (FReadAhead)
            CallbackTask(TExecMethod(this, &TZorbelList::CallbackLoadList), true);
        else
            LoadAllRows();
    } else {
        // 4.
        FComplete = EndLoadList();
        FLoading = !FComplete;
    }
    DoMonitor(ntLoad, -1);
}

void TZorbelList::Reload() {
    ClearItems();
    if (!GetActive())
        Load();
}

void TZorbelList::Remove(const Variant& Key) {
    CheckActive(RSF_LIST_REMOVEINACTIVE);
    if (FDeleting || !KeyValid(Key))
        return;
    LoadAllRows();
    const int Index = FindIndex(Key, true);
    if (Index < 0)
        return;
    Entry(Index)->Free();
    DoMonitor(ntRemove, Index);
}

void TZorbelList::RemoveIndex(int Index) {
    CheckActive(RSF_LIST_REMOVEINDEXINACTIVE);
    if (FDeleting)
        return;
    LoadAllRows();
    if (Index == -1)
        return;
    Entry(Index)->Free();
    DoMonitor(ntRemove, Index);
}

void TZorbelList::Save(qint32 ObjectLevel) {
    if (!GetActive() || ObjectLevel < 1)
        return;
    for (int I = 0; I < EntryCount(); ++I)
        if (TZorbel* Zorbel = Entry(I)->BoundZorbel())
            Zorbel->Save(ObjectLevel - 1);
    FModified = false;
}

void TZorbelList::SetActive(bool Value) {
    if (Value == GetActive())
        return;
    if (Value)
        Load();
    else
        ClearItems();
}

bool TZorbelList::GetIsReferenced() const { return !FMonitors.empty() || FRefCount > 0; }

void TZorbelList::SortingInvalidated(TObject* /*Sender*/) { Invalidate(); }

// ---------------------------------------------------------------------------
// Unit start-up and shut-down.

// ---------------------------------------------------------------------------
// Object handles.

namespace {
// The two directions of the handle table; empty until the first handle is
// asked for, so destructions look nothing up before that.
struct THandleTable {
    QHash<const TObject*, qint32> ByObject;
    QHash<qint32, TObject*> ByHandle;
    qint32 Next = 1;
};
THandleTable* Handles = nullptr;  // made on first use, freed by the unit's finalization
}  // namespace

qint32 ZorbelHandle(TObject* Obj) {
    if (!Obj)
        return 0;
    if (!Handles)
        Handles = new THandleTable;
    auto It = Handles->ByObject.constFind(Obj);
    if (It != Handles->ByObject.constEnd())
        return It.value();
    if (Handles->Next == std::numeric_limits<qint32>::max())
        throw EZorbelError(QStringLiteral("Out of object handles"));
    const qint32 H = Handles->Next++;
    Handles->ByObject.insert(Obj, H);
    Handles->ByHandle.insert(H, Obj);
    return H;
}

namespace {
TObject* ObjectFromHandle(qint32 Handle) {
    return Handles && Handle > 0 ? Handles->ByHandle.value(Handle, nullptr) : nullptr;
}
}  // namespace

TZorbel* ZorbelFromHandle(qint32 Handle) {
    TObject* Obj = ObjectFromHandle(Handle);
    return Obj ? Obj->As<TZorbel>() : nullptr;
}

TZorbelList* ZorbelListFromHandle(qint32 Handle) {
    TObject* Obj = ObjectFromHandle(Handle);
    return Obj ? Obj->As<TZorbelList>() : nullptr;
}

void ZorbelForgetHandle(const TObject* Obj) {
    if (!Handles || Handles->ByObject.isEmpty())
        return;
    if (const qint32 H = Handles->ByObject.take(Obj))
        Handles->ByHandle.remove(H);
}

namespace {

// The objects the cache let go while held (see ZorbelLetGoByCache); made on
// first use and never freed, so a destruction at process exit still finds
// it. A set: a transaction emptied out of the cache may hold thousands.
std::unordered_set<const TZorbel*>* LetGoZorbels = nullptr;

// Whether the set (made already) holds Zorbel.
[[gnu::noinline]] bool LetGoZorbelsHave(const TZorbel* Zorbel) { return LetGoZorbels->contains(Zorbel); }

}  // namespace

void ZorbelLetGoByCache(const TZorbel* Zorbel) {
    if (!LetGoZorbels)
        LetGoZorbels = new std::unordered_set<const TZorbel*>;
    LetGoZorbels->insert(Zorbel);
}

bool ZorbelLetGoByCacheHas(const TZorbel* Zorbel) {
    // Usually none was let go: the set's lookup stays out of the way.
    if (!LetGoZorbels || LetGoZorbels->empty()) [[likely]]
        return false;
    return LetGoZorbelsHave(Zorbel);
}

void ZorbelForgetLetGo(const TZorbel* Zorbel) {
    if (LetGoZorbels && !LetGoZorbels->empty())
        LetGoZorbels->erase(Zorbel);
}

void Z_Base_Initialize() {
    if (UnitUsers++ > 0)
        return;
    TheDataHint.clear();
}

void Z_Base_Finalize() {
    if (UnitUsers == 0 || --UnitUsers > 0)
        return;
    TheDataHint.clear();
    delete Handles;
    Handles = nullptr;
}
