// Z_Cache.cpp - the object cache: per-class arrays of objects sorted by key.
#include "Z_Cache.h"

#include "Z_Debug.h"
#include "Z_System.h"
#include "Z_Utils.h"

#include <algorithm>

namespace {

int UnitUsers = 0;  // modules that use the unit; the first and last do the work

[[noreturn]] void RaiseCacheIndexError(int Index) {
    throw EZCacheError(QStringLiteral("List index out of bounds (%d)"), {Index});
}

// Reports that Zorbel could not be saved before the cache freed it (inside
// a catch handler): seError with class, key and message, which also writes
// the debug line.
void ReportSaveOnClear(TZorbel* Zorbel) noexcept {
    try {
        QString ExceptionClass;
        QString Message;
        ZCurrentExceptionText(ExceptionClass, Message);
        ZorbelStatusEvent(seError, Zorbel, 0,
                          Format(QString::fromUtf8(RSF_CACHE_SAVEONCLEARERROR),
                                 {Zorbel->ClassName(), KeyToStr(Zorbel->Key()), ExceptionClass, Message}));
    } catch (...) {
        // Reporting must not stop the emptying.
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// One class cache.

Z_IMPLEMENT_CLASS(TZCache) {}

void TZCache::Create(TCollection* ACollection) {
    FZorbelClass = nullptr;
    FCount.store(0, std::memory_order_relaxed);
    FItems.assign(static_cast<size_t>(std::max(Z_LIST_MINCAPACITY, 0)), nullptr);
    Inherited::Create(ACollection);
}

void TZCache::Destroy() {
    Clear();
    Inherited::Destroy();
}

int TZCache::GetCount() const { return FCount.load(std::memory_order_relaxed); }

TZorbel* TZCache::GetItem(int Index) const {
    if (Index < 0 || Index >= GetCount())
        RaiseCacheIndexError(Index);
    return FItems[static_cast<size_t>(Index)];
}

void TZCache::SetCapacity(int N) {
    const int Capacity = std::max({N, Z_LIST_MINCAPACITY, GetCount()});
    FItems.resize(static_cast<size_t>(Capacity), nullptr);
}

int TZCache::GetCapacity() const { return static_cast<int>(FItems.size()); }

void TZCache::CheckCapacity(int N) {
    if (GetCapacity() - GetCount() < N)
        SetCapacity(2 * GetCount() + N);
}

void TZCache::Add(TZorbel* Zorbel) {
    if (!Zorbel || Zorbel->ClassType() != FZorbelClass)
        throw EZCacheError(QString::fromUtf8(RS_CERROR_NOCLASSTYPE));
    int Index = 0;
    if (FindEqOrGr(Index, Zorbel->Key()))
        throw EZCacheError(QString::fromUtf8(RSF_CERROR_DUPKEYS), {ClassName()});
    CheckCapacity(1);
    const int Count = GetCount();
    std::move_backward(FItems.begin() + Index, FItems.begin() + Count, FItems.begin() + Count + 1);
    FItems[static_cast<size_t>(Index)] = Zorbel;
    FCount.store(Count + 1, std::memory_order_relaxed);
    if (TZorbelCache* Owner = Cache())
        ++Owner->FTotalCount;
}

void TZCache::Clear() {
    while (GetCount() > 0) {
        const int Before = GetCount();
        TZorbel* Zorbel = FItems[static_cast<size_t>(Before - 1)];
        try {
            if (Zorbel->GetIsModified() && Z_LIBRARYCLOSEACTION == lcaSaveChanges) {
                try {
                    Zorbel->Save(0);
                } catch (...) {
                    // Freed all the same, but never silently lost.
                    ReportSaveOnClear(Zorbel);
                }
            }
            // Destruction takes it out of the cache (RemoveZorbel).
            Zorbel->Destroy();
        } catch (...) {
            // Swallowed: the object refused (it still has counted references)
            // or failed otherwise.
        }
        // A refused object leaves the class cache without being freed (and so
        // does an object whose destruction did not take it out). Only its
        // address is compared: it may be gone.
        if (GetCount() >= Before) {
            const int Last = GetCount() - 1;
            const int Index = FItems[static_cast<size_t>(Last)] == Zorbel ? Last : IndexOf(Zorbel);
            if (Index >= 0)
                DeleteIndex(Index);
        }
    }
}

void TZCache::Delete(TZorbel* Zorbel) {
    if (!Zorbel)
        return;
    ZorbelStatusEvent(seZorbelRemoveFromCache, Zorbel, 0,
                      Format(QString::fromUtf8(RSF_CACHE_REMOVING), {Zorbel->ClassName(), CStr(Zorbel->Key())}));
    const int Index = PlaceOf(Zorbel);
    if (Index >= 0)
        DeleteIndex(Index);
}

void TZCache::DeleteIndex(int Index) {
    const int Count = GetCount();
    if (Index < 0 || Index >= Count)
        RaiseCacheIndexError(Index);
    std::move(FItems.begin() + Index + 1, FItems.begin() + Count, FItems.begin() + Index);
    FItems[static_cast<size_t>(Count - 1)] = nullptr;
    FCount.store(Count - 1, std::memory_order_relaxed);
    if (TZorbelCache* Owner = Cache())
        --Owner->FTotalCount;
    const int Half = GetCapacity() / 2;
    if (Half > Count - 1)
        SetCapacity(Half);
}

TZorbel* TZCache::Find(const Variant& Key) const {
    int Index = 0;
    return FindEqOrGr(Index, Key) ? FItems[static_cast<size_t>(Index)] : nullptr;
}

bool TZCache::FindEqOrGr(int& Index, const Variant& Key) const {
    int Low = 0;
    int High = GetCount() - 1;
    int Middle = 0;
    int Last = 0;
    while (Low <= High) {
        Middle = (Low + High) / 2;
        Last = CompareObjectKey(FItems[static_cast<size_t>(Middle)], Key);
        if (Last < 0)
            Low = Middle + 1;
        else if (Last > 0)
            High = Middle - 1;
        else {
            Index = Middle;
            return true;
        }
    }
    Index = Last < 0 ? Middle + 1 : Middle;
    return false;
}

int TZCache::IndexOf(const TZorbel* Zorbel) const {
    const int Count = GetCount();
    for (int I = 0; I < Count; ++I)
        if (FItems[static_cast<size_t>(I)] == Zorbel)
            return I;
    return -1;
}

int TZCache::PlaceOf(const TZorbel* Zorbel) const {
    // The place its key leads to, when this very object is there; else the
    // walk from the front (an object whose key changed, or one that is not
    // cached at all).
    int Index = 0;
    if (FindEqOrGr(Index, Zorbel->Key()) && FItems[static_cast<size_t>(Index)] == Zorbel)
        return Index;
    return IndexOf(Zorbel);
}

TZorbelCache* TZCache::Cache() const { return static_cast<TZorbelCache*>(Collection()); }

int TZCache::CompareObjectKey(const TZorbel* Zorbel, const Variant& Key) {
    const int Result = Zorbel->CompareKey(Key);
    if (Result != 0)
        return Result;
    // 0 means equal - or a comparison that could not be made, which must
    // never count as equal. Such a pair is ordered by the variant type codes
    // and, for equal codes, by the key texts; identical texts count as
    // "greater", still not equal.
    int Checked = 0;
    if (KeyTryCompare(Zorbel->Key(), Key, false, Checked))
        return 0;
    if (KeyTryCompare(Zorbel->Key(), Key, true, Checked) && Checked != 0)
        return Checked;
    return KeyToStr(Zorbel->Key()).compare(KeyToStr(Key)) < 0 ? -1 : 1;
}

// ---------------------------------------------------------------------------
// The cache.

Z_IMPLEMENT_CLASS(TZorbelCache) {}

TZCache* TZorbelCache::GetItem(int Index) const { return static_cast<TZCache*>(Items(Index)); }

TZCache* TZorbelCache::Add(TZorbelClass AClass) {
    TZCache* ClassCache = static_cast<TZCache*>(Inherited::Add());
    ClassCache->FZorbelClass = AClass;
    return ClassCache;
}

TZCache* TZorbelCache::Find(TZorbelClass AClass) const {
    const int N = Count();
    for (int I = 0; I < N; ++I) {
        TZCache* ClassCache = GetItem(I);
        if (ClassCache->FZorbelClass == AClass)
            return ClassCache;
    }
    return nullptr;
}

void TZorbelCache::Create() {
    Inherited::Create(&TZCache::ClassInfo());
    FTotalCount = 0;
    FThreadClassIndex = 0;
    FThreadItemIndex = 0;
    FStopThread = false;
    StartCacheThread();
}

void TZorbelCache::AddZorbel(TZorbel* Zorbel) {
    if (!Zorbel)
        return;
    const TZorbelClass AClass = &Zorbel->ZorbelClass();
    TZCache* ClassCache = Find(AClass);
    if (!ClassCache)
        ClassCache = Add(AClass);
    ClassCache->Add(Zorbel);
    ZorbelStatusEvent(seZorbelAddtoCache, Zorbel, 0,
                      Format(QString::fromUtf8(RSF_CACHE_ADDED), {Zorbel->ClassName(), KeyToStr(Zorbel->Key())}));
}

void TZorbelCache::RemoveZorbel(TZorbel* Zorbel) {
    if (!Zorbel)
        return;
    TZCache* ClassCache = Find(&Zorbel->ZorbelClass());
    if (!ClassCache)
        return;
    ClassCache->Delete(Zorbel);
    ZorbelStatusEvent(seZorbelRemoveFromCache, Zorbel, 0,
                      Format(QString::fromUtf8(RSF_CACHE_REMOVED), {Zorbel->ClassName(), CStr(Zorbel->Key())}));
}

void TZorbelCache::ClearAll() {
    for (int I = 0; I < Count(); ++I)
        GetItem(I)->Clear();
}

TZorbel* TZorbelCache::FindZorbelKey(TZorbelClass AClass, const Variant& Key) const {
    if (!AClass || !KeyValid(Key))
        return nullptr;
    const TZCache* ClassCache = Find(AClass);
    return ClassCache ? ClassCache->Find(Key) : nullptr;
}

void TZorbelCache::ClearCache(TZSizeOption SizeOption, bool FreeObjects, bool SaveModified,
                              TZorbelClass ClassFilter) {
    for (int C = 0; C < Count(); ++C) {
        TZCache* ClassCache = GetItem(C);
        if (ClassFilter && ClassCache->FZorbelClass != ClassFilter)
            continue;
        if (ClassCache->GetCount() == 0)
            continue;
        int Position = ClassCache->GetCount() - 1;
        while (Position >= 0) {
            TZorbel* Zorbel = ClassCache->FItems[static_cast<size_t>(Position)];
            if (SaveModified && Zorbel->GetIsModified())
                Zorbel->Save(-1);
            if (FreeObjects)
                Zorbel->Destroy();
            if (SizeOption == soMinSize && FTotalCount <= Z_CACHEMINSIZE)
                return;
            if (SizeOption == soMaxSize && FTotalCount <= Z_CACHEMAXSIZE)
                return;
            // Goes on from the new last object when objects left meanwhile.
            Position = std::min(Position, ClassCache->GetCount()) - 1;
        }
    }
}

void TZorbelCache::Destroy() {
    StopCacheThread();
    try {
        ClearAll();
        Clear();  // the class caches themselves
    } catch (...) {
        QString ExceptionClass;
        QString Message;
        ZCurrentExceptionText(ExceptionClass, Message);
        DbgReport(QString::fromUtf8(RSF_CACHE_CLEARERROR), {ExceptionClass, Message});
    }
    Inherited::Destroy();
}

void TZorbelCache::StartCacheThread() {
    // [maintenance thread] Started here once the cache's maintenance thread
    // exists: it walks the class caches and has the GUI thread free or
    // reload the objects that nobody used for a while.
}

void TZorbelCache::StopCacheThread() {
    // [maintenance thread] Stopped here, first thing of the destruction:
    // the stop flag and the event, up to ten rounds 100 ms apart.
}

// ---------------------------------------------------------------------------
// Unit start-up and shut-down.

void Z_Cache_Initialize() {
    if (UnitUsers++ > 0)
        return;
}

void Z_Cache_Finalize() {
    if (UnitUsers == 0 || --UnitUsers > 0)
        return;
}
