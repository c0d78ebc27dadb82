// Z_Cache.cpp - the object cache: per-class arrays of objects sorted by key.
#include "Z_Cache.h"

#include "Threads.h"
#include "Z_Debug.h"
#include "Z_System.h"
#include "Z_Utils.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <utility>
#include <sys/resource.h>

// The control block that a cache and its maintenance thread share (one per
// thread run). It lives as long as either of them holds it, so a thread
// that was released keeps what it still reads (its stop flag, its event)
// after the cache has gone.
//
// Who touches what:
//   - StopThread (FStopThread), Event (FThreadEvent): set by the GUI thread,
//     read by the thread; StopThread is also the flag that makes a
//     Synchronize the thread waits in give up.
//   - ClassIndex, ItemIndex (FThreadClassIndex, FThreadItemIndex): the
//     object the thread asks the GUI thread to check; written by the thread
//     before it hands the check over, read by the check.
//   - Lease: held by the thread whenever it reaches beyond this block (the
//     cache's published counts, the system object), and only briefly: never
//     while it waits for the GUI thread. StopCacheThread takes it to
//     release a thread that did not end, so once Released is set the
//     thread touches nothing but this block (and the state of a check it
//     still waits for, which it shares with the GUI thread).
//   - Started, Ended: the thread's progress, for StartCacheThread and
//     StopCacheThread to wait on.
struct TZCacheThreadControl {
    TEvent Event;
    std::atomic<bool> StopThread{false};
    std::atomic<int> ClassIndex{0};
    std::atomic<int> ItemIndex{0};

    std::mutex Lease;
    std::atomic<bool> Released{false};

    std::mutex StateLock;
    std::condition_variable StateChanged;
    bool Started = false;  // guarded by StateLock: the start line is written
    bool Ended = false;    // guarded by StateLock: the thread is done with everything but this block

    void SetStarted() {
        {
            std::lock_guard<std::mutex> Guard(StateLock);
            Started = true;
        }
        StateChanged.notify_all();
    }
    void SetEnded() {
        {
            std::lock_guard<std::mutex> Guard(StateLock);
            Ended = true;
        }
        StateChanged.notify_all();
    }
    void WaitStarted() {
        std::unique_lock<std::mutex> Guard(StateLock);
        StateChanged.wait(Guard, [this] { return Started || Ended; });
    }
    // True when the thread ended within Ms milliseconds.
    bool WaitEnded(quint32 Ms) {
        std::unique_lock<std::mutex> Guard(StateLock);
        return StateChanged.wait_for(Guard, std::chrono::milliseconds(Ms), [this] { return Ended; });
    }
};

namespace {

int UnitUsers = 0;  // modules that use the unit; the first and last do the work

[[noreturn]] void RaiseCacheIndexError(int Index) {
    throw EZCacheError(QStringLiteral("List index out of bounds (%d)"), {Index});
}

// TZorbelCache::AddZorbel's event while no system object exists (the
// debug line alone, when the report is on).
[[gnu::cold, gnu::noinline]] void ReportAddedWithoutSystem(TZorbel* Zorbel, TZorbelClass AClass) {
    ZorbelStatusEventLater(seZorbelAddtoCache, Zorbel, 0, RSF_CACHE_ADDED, AClass->ClassName(), saKeyText,
                           Zorbel->Key(), Zorbel->Serial());
}

// TZCache::Add's refusals, out of its way.
[[noreturn, gnu::cold, gnu::noinline]] void RaiseNoClassType() {
    throw EZCacheError(QString::fromUtf8(RS_CERROR_NOCLASSTYPE));
}
[[noreturn, gnu::cold, gnu::noinline]] void RaiseDuplicateKey(const TZCache* ClassCache) {
    throw EZCacheError(QString::fromUtf8(RSF_CERROR_DUPKEYS), {ClassCache->ClassName()});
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
// The counts published for the maintenance thread.

TZCacheCounts::~TZCacheCounts() {
    for (std::atomic<std::atomic<int>*>& Chunk : FChunks)
        delete[] Chunk.load(std::memory_order_relaxed);
}

void TZCacheCounts::Locate(int Index, int& Chunk, int& Offset) {
    // Chunk k starts at FirstChunkSlots x (2^k - 1).
    const unsigned N = static_cast<unsigned>(Index) / FirstChunkSlots + 1;
    Chunk = static_cast<int>(std::bit_width(N)) - 1;
    Offset = Index - FirstChunkSlots * ((1 << Chunk) - 1);
}

int TZCacheCounts::ObjectCount(int ClassIndex) const {
    if (ClassIndex < 0 || ClassIndex >= ClassCount())
        return 0;
    int Chunk = 0;
    int Offset = 0;
    Locate(ClassIndex, Chunk, Offset);
    const std::atomic<int>* Slots = FChunks[Chunk].load(std::memory_order_acquire);
    return Slots ? Slots[Offset].load(std::memory_order_relaxed) : 0;
}

std::atomic<int>* TZCacheCounts::Slot(int ClassIndex) {
    int Chunk = 0;
    int Offset = 0;
    Locate(ClassIndex, Chunk, Offset);
    std::atomic<int>* Slots = FChunks[Chunk].load(std::memory_order_relaxed);
    if (!Slots) {
        // Made whole before it is published, never moved afterwards.
        Slots = new std::atomic<int>[static_cast<size_t>(FirstChunkSlots) << Chunk]();
        FChunks[Chunk].store(Slots, std::memory_order_release);
    }
    return &Slots[Offset];
}

// ---------------------------------------------------------------------------
// Tables read at random places.

void* ZAllocTable(size_t Bytes) {
    void* P = std::malloc(Bytes);
    if (!P)
        throw std::bad_alloc();
    if (Bytes >= Z_HUGEPAGE_BYTES) {
        // The huge pages wholly inside the table. Advice only: without huge
        // pages the table works the same.
        const quintptr Start = (reinterpret_cast<quintptr>(P) + Z_HUGEPAGE_BYTES - 1) & ~quintptr(Z_HUGEPAGE_BYTES - 1);
        const quintptr End = (reinterpret_cast<quintptr>(P) + Bytes) & ~quintptr(Z_HUGEPAGE_BYTES - 1);
        if (End > Start)
            (void)madvise(reinterpret_cast<void*>(Start), End - Start, MADV_HUGEPAGE);
    }
    return P;
}

// A freed table goes back at once, also a large one: a cache that empties
// keeps no memory sized for the objects it held.
void ZFreeTable(void* P, size_t /*Bytes*/) noexcept { std::free(P); }

// ---------------------------------------------------------------------------
// The hash tables of integer keys.

template<class K>
void TZCacheIntTable<K>::Remove(K Key) {
    if (FSlots.empty())
        return;
    size_t Hole = Home(Key);
    for (;; Hole = Next(Hole)) {
        if (!Used(Hole))
            return;
        if (FSlots[Hole].Key == Key)
            break;
    }
    // Backward shift: an entry after the hole moves into it unless its home
    // lies cyclically after the hole (then it is already reachable).
    for (size_t I = Next(Hole); Used(I); I = Next(I)) {
        const size_t H = Home(FSlots[I].Key);
        const bool Stays = Hole <= I ? (Hole < H && H <= I) : (Hole < H || H <= I);
        if (!Stays) {
            FSlots[Hole] = FSlots[I];
            Hole = I;
        }
    }
    SetFree(Hole);
    --FCount;
    if (FCount == 0)
        Clear();
    else if (FSlots.size() > InitialSlots && FCount * ShrinkFraction < FSlots.size())
        Resize(FSlots.size() / 2);
}

template<class K>
void TZCacheIntTable<K>::Clear() {
    decltype(FSlots)().swap(FSlots);
    std::vector<quint64>().swap(FUsed);
    FCount = 0;
    FMaxCount = 0;
    FSize = 0;
}

template<class K>
void TZCacheIntTable<K>::Grow() {
    Resize(GrownSlots());
}

template<class K>
void TZCacheIntTable<K>::Resize(size_t Slots) {
    decltype(FSlots) Old;
    Old.swap(FSlots);
    std::vector<quint64> OldUsed;
    OldUsed.swap(FUsed);
    FSlots.resize(Slots);
    FUsed.assign((Slots + 63) / 64, 0);
    FSize = Slots;
    FMaxCount = MaxCount(Slots);
    TEntry* const Into = FSlots.data();
    quint64* const IntoUsed = FUsed.data();
    const TEntry* const From = Old.data();
    const size_t Words = OldUsed.size();
    for (size_t W = 0; W < Words; ++W)
        for (quint64 Bits = OldUsed[W]; Bits != 0; Bits &= Bits - 1)
            PlaceIn(Into, IntoUsed, Slots, From[W * 64 + static_cast<size_t>(std::countr_zero(Bits))]);
}

template class TZCacheIntTable<qint32>;
template class TZCacheIntTable<qint64>;

// ---------------------------------------------------------------------------
// One class cache.

Z_IMPLEMENT_CLASS(TZCache) {}

void TZCache::Create(TCollection* ACollection) {
    FZorbelClass = nullptr;
    FCount = 0;
    FBlocks.clear();
    FKeyBlocks.clear();
    FKeysOnly = true;
    FBlockLast.clear();
    FTree.assign(1, 0);
    FPending.clear();
    FIntIndex.Clear();
    FNonIntCount = 0;
    FCapacity = std::max(Z_LIST_MINCAPACITY, 0);
    FPublishedCount = nullptr;  // set once the cache has it (PublishCounts)
    FOwnCapacity = ClassType() == &TZCache::ClassInfo();
    Inherited::Create(ACollection);
}

void TZCache::Destroy() {
    Clear();
    Inherited::Destroy();
}

int TZCache::GetCount() const { return FCount; }

TZorbel* TZCache::GetItem(int Index) const {
    if (Index < 0 || Index >= GetCount())
        RaiseCacheIndexError(Index);
    Merge();
    int Block = 0;
    int Offset = 0;
    Locate(Index, Block, Offset);
    return SlotAt(Block, Offset).Zorbel();
}

void TZCache::SetCapacity(int N) { FCapacity = std::max({N, Z_LIST_MINCAPACITY, GetCount()}); }

int TZCache::GetCapacity() const { return FCapacity; }

void TZCache::CheckCapacity(int N) {
    if (GetCapacity() - GetCount() < N)
        SetCapacity(2 * GetCount() + N);
}

void TZCache::Add(TZorbel* Zorbel) {
    if (!Zorbel || Zorbel->ClassType() != FZorbelClass) [[unlikely]]
        RaiseNoClassType();
    AddOfClass(Zorbel);
}

void TZCache::AddOfClass(TZorbel* Zorbel) {
    // The usual key, a 32-bit integer (always narrow), in a class cache of
    // integer keys only: the index knows whether the key is taken (and
    // takes the new one in the same probe). Any other key (a wider integer
    // type too, narrow or not) takes AddOther, which ends the same way for
    // a narrow one.
    const Variant& Key = Zorbel->Key();
    if (Key.VarType() == varInteger && FNonIntCount == 0) [[likely]] {
        const TZCacheSlot Slot(Zorbel, true, Key.ToInt64());
        if (FIntIndex.FindOrAddNarrow(static_cast<qint32>(Slot.IntKey), Zorbel)) [[unlikely]]
            RaiseDuplicateKey(this);
        PlaceIntKey(Slot);
    } else {
        AddOther(Zorbel);
    }
    // GetCount() is FCount for a class cache that is a TZCache itself (the
    // usual one: its step stays on the straight path).
    if (FOwnCapacity) [[likely]]
        SetCountValue(FCount + 1);
    else
        SetCountValue(GetCount() + 1);
    if (TZorbelCache* Owner = Cache()) [[likely]]
        ++Owner->FTotalCount;
}

inline void TZCache::PlaceIntKey(const TZCacheSlot& Slot) {
    try {
        // CheckCapacity(1) in line for a class cache whose capacity
        // operations are these (the same figures, without the calls).
        if (!FOwnCapacity) [[unlikely]]
            CheckCapacity(1);
        else if (FCapacity - FCount < 1) [[unlikely]]
            FCapacity = std::max({2 * FCount + 1, Z_LIST_MINCAPACITY, FCount});
        if (FBlockLast.empty()) [[unlikely]]
            InsertAt(0, 0, Slot);
        else if (FPending.empty() && FBlockLast.back().IntKey < Slot.IntKey) {
            if (FKeysOnly) [[likely]]
                Append<TZCacheKeyBlock>(Slot);
            else
                Append<TZCacheBlock>(Slot);
        }
        else
            FPending.push_back(Slot);
    } catch (...) {
        FIntIndex.Remove(Slot.IntKey);
        throw;
    }
}

void TZCache::AddOther(TZorbel* Zorbel) {
    const TZCacheSlot Slot = SlotOf(Zorbel);
    if (FKeysOnly && !FitsKeyBlock(Slot))
        LeaveKeysOnly();
    if (Slot.HasIntKey() && FNonIntCount == 0) {
        // As in Add: a key above all goes to the end, any other waits in
        // the pending run.
        if (FIntIndex.FindOrAdd(Slot.IntKey, Zorbel))
            RaiseDuplicateKey(this);
        PlaceIntKey(Slot);
        return;
    }
    Merge();
    int Block = 0;
    int Offset = 0;
    if (Search(Zorbel->Key(), Block, Offset))
        RaiseDuplicateKey(this);
    CheckCapacity(1);
    InsertAt(Block, Offset, Slot);
    if (Slot.HasIntKey())
        FIntIndex.Add(Slot.IntKey, Zorbel);
    else
        ++FNonIntCount;
}

void TZCache::Clear() {
    while (GetCount() > 0) {
        const int Before = GetCount();
        TZorbel* Zorbel = GetItem(Before - 1);
        bool Refused = false;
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
            // or failed otherwise. Either happens before anything is torn
            // down (a failed save is handled above): the object is alive.
            Refused = true;
        }
        // A refused object leaves the class cache without being freed (and so
        // does an object whose destruction did not take it out). Only its
        // address is compared: it may be gone.
        if (GetCount() >= Before) {
            const int Last = GetCount() - 1;
            const int Index = GetItem(Last) == Zorbel ? Last : IndexOf(Zorbel);
            if (Index >= 0)
                DeleteIndex(Index);
            // Its holders own it now (the transaction hands it back at its end).
            if (Refused && Zorbel->RefCount() > 0)
                ZorbelLetGoByCache(Zorbel);
        }
    }
}

void TZCache::Delete(TZorbel* Zorbel) {
    if (!Zorbel)
        return;
    ZorbelStatusEventLater(seZorbelRemoveFromCache, Zorbel, 0, RSF_CACHE_REMOVING, Zorbel->ClassType()->ClassName(),
                           saKeyCStr, Zorbel->Key(), Zorbel->Serial());
    const int Index = PlaceOf(Zorbel);
    if (Index >= 0)
        DeleteIndex(Index);
}

void TZCache::DeleteIndex(int Index) {
    const int Count = GetCount();
    if (Index < 0 || Index >= Count)
        RaiseCacheIndexError(Index);
    Merge();
    int Block = 0;
    int Offset = 0;
    Locate(Index, Block, Offset);
    const TZCacheSlot Slot = SlotAt(Block, Offset);
    RemoveAt(Block, Offset);
    if (Slot.HasIntKey())
        FIntIndex.Remove(Slot.IntKey);
    else
        --FNonIntCount;
    SetCountValue(Count - 1);
    if (TZorbelCache* Owner = Cache())
        --Owner->FTotalCount;
    const int Half = GetCapacity() / 2;
    if (Half > Count - 1)
        SetCapacity(Half);
    if (Count == 1) {
        // Emptied: the arrays sized for the objects it held go back.
        decltype(FBlocks)().swap(FBlocks);
        decltype(FKeyBlocks)().swap(FKeyBlocks);
        FKeysOnly = true;
        decltype(FBlockLast)().swap(FBlockLast);
        decltype(FPending)().swap(FPending);
        FTree.assign(1, 0);
        FTree.shrink_to_fit();
    }
}

TZorbel* TZCache::Find(const Variant& Key) const {
    // The usual key, a 32-bit integer (always narrow), is looked up in line;
    // FindOther takes every other (a wider integer type through the index
    // as well).
    if (FNonIntCount == 0 && Key.VarType() == varInteger) [[likely]]
        return FIntIndex.FindNarrow(static_cast<qint32>(Key.ToInt64()));
    return FindOther(Key);
}

TZorbel* TZCache::FindOther(const Variant& Key) const {
    if (FNonIntCount == 0 && VarTypeIsInteger(Key.VarType()))
        return FIntIndex.Find(Key.ToInt64());
    Merge();
    int Block = 0;
    int Offset = 0;
    return Search(Key, Block, Offset) ? SlotAt(Block, Offset).Zorbel() : nullptr;
}

bool TZCache::FindEqOrGr(int& Index, const Variant& Key) const {
    Merge();
    int Block = 0;
    int Offset = 0;
    const bool Found = Search(Key, Block, Offset);
    Index = BlockStart(Block) + Offset;
    return Found;
}

int TZCache::IndexOf(const TZorbel* Zorbel) const {
    Merge();
    int Start = 0;
    const auto Walk = [&](const auto& Blocks) {
        for (const auto& Block : Blocks) {
            for (int I = 0; I < Block->Count; ++I)
                if (SlotOfItem(Block->Items[I], FIntIndex).Zorbel() == Zorbel)
                    return Start + I;
            Start += Block->Count;
        }
        return -1;
    };
    return FKeysOnly ? Walk(FKeyBlocks) : Walk(FBlocks);
}

int TZCache::PlaceOf(const TZorbel* Zorbel) const {
    // The place its key leads to, when this very object is there; else the
    // walk from the front (an object whose key changed, or one that is not
    // cached at all).
    Merge();
    int Block = 0;
    int Offset = 0;
    if (Search(Zorbel->Key(), Block, Offset) && SlotAt(Block, Offset).Zorbel() == Zorbel)
        return BlockStart(Block) + Offset;
    return IndexOf(Zorbel);
}

void TZCache::Locate(int Index, int& Block, int& Offset) const {
    // The Fenwick descent: the last block whose start is at most Index.
    const int Blocks = BlockCount();
    int Position = 0;
    int Rest = Index;
    for (int Step = std::bit_floor(static_cast<unsigned>(Blocks)); Step > 0; Step >>= 1) {
        const int Next = Position + Step;
        if (Next <= Blocks && FTree[static_cast<size_t>(Next)] <= Rest) {
            Position = Next;
            Rest -= FTree[static_cast<size_t>(Next)];
        }
    }
    Block = Position;
    Offset = Rest;
}

int TZCache::BlockStart(int Block) const {
    int Sum = 0;
    for (int I = Block; I > 0; I -= I & -I)
        Sum += FTree[static_cast<size_t>(I)];
    return Sum;
}

TZCacheSlot TZCache::SlotAt(int Block, int Offset) const {
    if (FKeysOnly)
        return SlotOfItem(FKeyBlocks[static_cast<size_t>(Block)]->Items[Offset], FIntIndex);
    return FBlocks[static_cast<size_t>(Block)]->Items[Offset];
}

void TZCache::LeaveKeysOnly() {
    if (!FKeysOnly)
        return;
    // All new blocks first, so that a failure leaves the key blocks as they were.
    std::vector<std::unique_ptr<TZCacheBlock>> Slots(FKeyBlocks.size());
    for (size_t I = 0; I < FKeyBlocks.size(); ++I) {
        const TZCacheKeyBlock& K = *FKeyBlocks[I];
        Slots[I] = std::make_unique<TZCacheBlock>();
        Slots[I]->Count = K.Count;
        for (int J = 0; J < K.Count; ++J)
            Slots[I]->Items[J] = SlotOfItem(K.Items[J], FIntIndex);
    }
    FBlocks.swap(Slots);
    decltype(FKeyBlocks)().swap(FKeyBlocks);
    FKeysOnly = false;
}

bool TZCache::Search(const Variant& Key, int& Block, int& Offset) const {
    return FKeysOnly ? SearchIn<TZCacheKeyBlock>(Key, Block, Offset) : SearchIn<TZCacheBlock>(Key, Block, Offset);
}

template<class B>
bool TZCache::SearchIn(const Variant& Key, int& Block, int& Offset) const {
    // Two integer keys compare by value, without reading the objects.
    const bool IntKey = VarTypeIsInteger(Key.VarType());
    const qint64 KeyInt = IntKey ? Key.ToInt64() : 0;
    const auto Compare = [&](const auto& Item) {
        if constexpr (std::is_same_v<std::decay_t<decltype(Item)>, qint32>) {
            if (IntKey)
                return Item < KeyInt ? -1 : Item > KeyInt ? 1 : 0;
            return CompareObjectKey(FIntIndex.Find(Item), Key);
        } else {
            return CompareSlotKey(Item, Key, IntKey, KeyInt);
        }
    };
    return SearchBy<B>(Compare, Block, Offset);
}

template<class B, class F>
bool TZCache::SearchBy(F Compare, int& Block, int& Offset) const {
    const std::vector<std::unique_ptr<B>>& All = Blocks<B>();
    const int Count = static_cast<int>(All.size());
    if (Count == 0) {
        Block = 0;
        Offset = 0;
        return false;
    }
    // The first block whose last object is not below the key; the last
    // block when the key is above them all.
    int Low = 0;
    int High = Count - 1;
    while (Low < High) {
        const int Middle = (Low + High) / 2;
        if (Compare(FBlockLast[static_cast<size_t>(Middle)]) < 0)
            Low = Middle + 1;
        else
            High = Middle;
    }
    Block = Low;
    // Within the block: the binary search of a sorted array.
    const B& Found = *All[static_cast<size_t>(Block)];
    int Lo = 0;
    int Hi = Found.Count - 1;
    int Middle = 0;
    int Last = 0;
    while (Lo <= Hi) {
        Middle = (Lo + Hi) / 2;
        Last = Compare(Found.Items[Middle]);
        if (Last < 0)
            Lo = Middle + 1;
        else if (Last > 0)
            Hi = Middle - 1;
        else {
            Offset = Middle;
            return true;
        }
    }
    Offset = Last < 0 ? Middle + 1 : Middle;
    return false;
}

void TZCache::Merge() const {
    if (FPending.empty())
        return;
    if (FKeysOnly)
        MergeIn<TZCacheKeyBlock>();
    else
        MergeIn<TZCacheBlock>();
}

template<class B>
void TZCache::MergeIn() const {
    using T = typename B::Item;
    // Every object has an integer key here (see the file comment).
    std::sort(FPending.begin(), FPending.end(),
              [](const TZCacheSlot& X, const TZCacheSlot& Y) { return X.IntKey < Y.IntKey; });
    const int Pending = static_cast<int>(FPending.size());
    const int InBlocks = FCount - Pending;
    if (Pending <= std::max(1, InBlocks / Z_CACHE_MERGEINSERTRATIO)) {
        // A short run: each object to its place.
        for (const TZCacheSlot& Slot : FPending) {
            int Block = 0;
            int Offset = 0;
            const qint64 Key = Slot.IntKey;
            SearchBy<B>(
                [Key](const auto& Item) {
                    const qint64 K = IntKeyOf(Item);
                    return K < Key ? -1 : K > Key ? 1 : 0;
                },
                Block, Offset);
            InsertIn<B>(Block, Offset, Slot);
        }
        FPending.clear();
        return;
    }
    // A long one: all objects merged in one pass and dealt out again into
    // blocks filled evenly to about MergeFill.
    std::vector<std::unique_ptr<B>>& List = Blocks<B>();
    std::vector<T> All;
    All.reserve(static_cast<size_t>(FCount));
    for (const std::unique_ptr<B>& Block : List)
        All.insert(All.end(), Block->Items, Block->Items + Block->Count);
    const size_t InOrder = All.size();
    for (const TZCacheSlot& Slot : FPending)
        All.push_back(ItemOf<T>(Slot));
    std::inplace_merge(All.begin(), All.begin() + static_cast<std::ptrdiff_t>(InOrder), All.end(),
                       [](const T& X, const T& Y) { return IntKeyOf(X) < IntKeyOf(Y); });
    // The run's memory goes back (it may have held most of the objects).
    decltype(FPending)().swap(FPending);
    const int Total = static_cast<int>(All.size());
    const int Count = (Total + B::MergeFill - 1) / B::MergeFill;
    List.resize(static_cast<size_t>(Count));
    FBlockLast.resize(static_cast<size_t>(Count));
    int Next = 0;
    for (int I = 0; I < Count; ++I) {
        std::unique_ptr<B>& Block = List[static_cast<size_t>(I)];
        if (!Block)
            Block = std::make_unique<B>();
        const int End = static_cast<int>(static_cast<qint64>(Total) * (I + 1) / Count);
        Block->Count = End - Next;
        std::copy(All.begin() + Next, All.begin() + End, Block->Items);
        FBlockLast[static_cast<size_t>(I)] = SlotOfItem(Block->Items[Block->Count - 1], FIntIndex);
        Next = End;
    }
    RebuildTree();
}

template<class B>
void TZCache::Append(const TZCacheSlot& Slot) const {
    // To the last block while it has room (what InsertIn does there,
    // without its moves), else through InsertIn.
    std::vector<std::unique_ptr<B>>& List = Blocks<B>();
    const int Last = static_cast<int>(List.size()) - 1;
    B& Block = *List.back();
    if (Block.Count < B::MaxCount) [[likely]] {
        Block.Items[Block.Count++] = ItemOf<typename B::Item>(Slot);
        FBlockLast.back() = Slot;
        // TreeAdd(Last, 1) in line: the tree node of the last block is the
        // only one whose range holds it (Last + 1 + its low bit is past
        // the end).
        FTree[static_cast<size_t>(Last) + 1] += 1;
    } else {
        InsertIn<B>(Last, Block.Count, Slot);
    }
}

void TZCache::InsertAt(int Block, int Offset, const TZCacheSlot& Slot) const {
    if (FKeysOnly)
        InsertIn<TZCacheKeyBlock>(Block, Offset, Slot);
    else
        InsertIn<TZCacheBlock>(Block, Offset, Slot);
}

template<class B>
void TZCache::InsertIn(int Block, int Offset, const TZCacheSlot& Slot) const {
    std::vector<std::unique_ptr<B>>& List = Blocks<B>();
    if (List.empty()) {
        List.push_back(std::make_unique<B>());
        FBlockLast.push_back(TZCacheSlot());
        RebuildTree();
        Block = 0;
        Offset = 0;
    }
    B* Into = List[static_cast<size_t>(Block)].get();
    if (Into->Count == B::MaxCount && Offset == Into->Count && Block + 1 == static_cast<int>(List.size())) {
        // Appended to a full last block: a new last block begins, so objects
        // cached in key order leave full blocks behind them (a split would
        // leave every block half empty).
        List.push_back(std::make_unique<B>());
        FBlockLast.push_back(TZCacheSlot());
        RebuildTree();
        ++Block;
        Offset = 0;
        Into = List.back().get();
    } else if (Into->Count == B::MaxCount) {
        // Full: the upper half moves to a new block after it.
        auto Upper = std::make_unique<B>();
        const int Keep = Into->Count / 2;
        Upper->Count = Into->Count - Keep;
        std::copy(Into->Items + Keep, Into->Items + Into->Count, Upper->Items);
        Into->Count = Keep;
        const TZCacheSlot UpperLast = FBlockLast[static_cast<size_t>(Block)];
        FBlockLast.insert(FBlockLast.begin() + Block + 1, UpperLast);
        FBlockLast[static_cast<size_t>(Block)] = SlotOfItem(Into->Items[Keep - 1], FIntIndex);
        List.insert(List.begin() + Block + 1, std::move(Upper));
        RebuildTree();
        if (Offset > Keep) {
            ++Block;
            Offset -= Keep;
        }
        Into = List[static_cast<size_t>(Block)].get();
    }
    std::copy_backward(Into->Items + Offset, Into->Items + Into->Count, Into->Items + Into->Count + 1);
    Into->Items[Offset] = ItemOf<typename B::Item>(Slot);
    ++Into->Count;
    // The block's last object changes only when Slot went to its end.
    if (Offset + 1 == Into->Count)
        FBlockLast[static_cast<size_t>(Block)] = Slot;
    TreeAdd(Block, 1);
}

void TZCache::RemoveAt(int Block, int Offset) {
    if (FKeysOnly)
        RemoveIn<TZCacheKeyBlock>(Block, Offset);
    else
        RemoveIn<TZCacheBlock>(Block, Offset);
}

template<class B>
void TZCache::RemoveIn(int Block, int Offset) {
    std::vector<std::unique_ptr<B>>& List = Blocks<B>();
    B* From = List[static_cast<size_t>(Block)].get();
    std::copy(From->Items + Offset + 1, From->Items + From->Count, From->Items + Offset);
    --From->Count;
    if (From->Count == 0) {
        List.erase(List.begin() + Block);  // its memory goes with it
        FBlockLast.erase(FBlockLast.begin() + Block);
        RebuildTree();
        return;
    }
    if (Offset == From->Count)
        FBlockLast[static_cast<size_t>(Block)] = SlotOfItem(From->Items[From->Count - 1], FIntIndex);
    TreeAdd(Block, -1);
    if (From->Count < B::MaxCount / 4)
        Rebalance<B>(Block);
}

template<class B>
void TZCache::Rebalance(int Block) {
    std::vector<std::unique_ptr<B>>& List = Blocks<B>();
    const int Count = static_cast<int>(List.size());
    if (Count < 2)
        return;
    // The pair: this block and the next one (the one before for the last).
    const int Left = Block + 1 < Count ? Block : Block - 1;
    B& L = *List[static_cast<size_t>(Left)];
    B& R = *List[static_cast<size_t>(Left + 1)];
    const int Total = L.Count + R.Count;
    if (Total <= B::MaxCount * 3 / 4) {
        // Joined into the left one; the right one is freed.
        std::copy(R.Items, R.Items + R.Count, L.Items + L.Count);
        L.Count = Total;
        FBlockLast[static_cast<size_t>(Left)] = FBlockLast[static_cast<size_t>(Left + 1)];
        List.erase(List.begin() + Left + 1);
        FBlockLast.erase(FBlockLast.begin() + Left + 1);
    } else {
        // Evened out: both keep about half.
        const int Want = Total / 2;
        if (L.Count > Want) {
            const int Move = L.Count - Want;
            std::copy_backward(R.Items, R.Items + R.Count, R.Items + R.Count + Move);
            std::copy(L.Items + Want, L.Items + L.Count, R.Items);
            L.Count = Want;
            R.Count += Move;
        } else {
            const int Move = Want - L.Count;
            std::copy(R.Items, R.Items + Move, L.Items + L.Count);
            std::copy(R.Items + Move, R.Items + R.Count, R.Items);
            L.Count = Want;
            R.Count -= Move;
        }
        FBlockLast[static_cast<size_t>(Left)] = SlotOfItem(L.Items[L.Count - 1], FIntIndex);
    }
    RebuildTree();
}

void TZCache::TreeAdd(int Block, int Delta) const {
    const int Blocks = BlockCount();
    for (int I = Block + 1; I <= Blocks; I += I & -I)
        FTree[static_cast<size_t>(I)] += Delta;
}

void TZCache::RebuildTree() const {
    // Linear in the number of blocks; blocks change once per many inserts
    // or removals (a split or a join moves a quarter of a block at least).
    const auto Build = [this](const auto& Blocks) {
        const int Count = static_cast<int>(Blocks.size());
        FTree.assign(static_cast<size_t>(Count) + 1, 0);
        for (int I = 1; I <= Count; ++I) {
            FTree[static_cast<size_t>(I)] += Blocks[static_cast<size_t>(I) - 1]->Count;
            const int Parent = I + (I & -I);
            if (Parent <= Count)
                FTree[static_cast<size_t>(Parent)] += FTree[static_cast<size_t>(I)];
        }
    };
    if (FKeysOnly)
        Build(FKeyBlocks);
    else
        Build(FBlocks);
}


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
    if (FLastFound && FLastFound->FZorbelClass == AClass) [[likely]]
        return FLastFound;
    return FindWalk(AClass);
}

TZCache* TZorbelCache::FindWalk(TZorbelClass AClass) const {
    const int N = Count();
    for (int I = 0; I < N; ++I) {
        TZCache* ClassCache = GetItem(I);
        if (ClassCache->FZorbelClass == AClass) {
            FLastFound = ClassCache;
            return ClassCache;
        }
    }
    return nullptr;
}

bool TZorbelCache::RemoveClassCache(TZorbelClass AClass) {
    for (int I = 0; I < Count(); ++I) {
        if (GetItem(I)->FZorbelClass != AClass)
            continue;
        if (GetItem(I)->GetCount() > 0)
            return false;
        Delete(I);
        return true;
    }
    return false;
}

void TZorbelCache::Create() {
    Inherited::Create(&TZCache::ClassInfo());
    FTotalCount = 0;
    PublishCounts();
    StartCacheThread();
}

TZorbelCache::~TZorbelCache() {
    if (FThreadHandle.joinable()) {
        try {
            StopCacheThread();
        } catch (...) {
            // A destructor never throws; the thread has been dealt with.
        }
    }
}

void TZorbelCache::Notify(TCollectionItem* Item, TCollectionNotification Action) {
    Inherited::Notify(Item, Action);
    if (Action != cnAdded && Item == FLastFound)
        FLastFound = nullptr;
    if (Action == cnAdded)
        PublishCounts();
    else
        PublishCounts(Item);  // about to leave
}

void TZorbelCache::Update(TCollectionItem* Item) {
    Inherited::Update(Item);
    PublishCounts();  // also after a class cache moved
}

void TZorbelCache::PublishCounts(const TCollectionItem* Leaving) {
    int Index = 0;
    for (int I = 0; I < Count(); ++I) {
        TZCache* ClassCache = GetItem(I);
        if (ClassCache == Leaving) {
            ClassCache->FPublishedCount = nullptr;
            continue;
        }
        std::atomic<int>* Slot = FCounts.Slot(Index++);
        Slot->store(ClassCache->GetCount(), std::memory_order_relaxed);
        ClassCache->FPublishedCount = Slot;
    }
    FCounts.SetClassCount(Index);
}

void TZorbelCache::AddZorbel(TZorbel* Zorbel) {
    if (!Zorbel)
        return;
    const TZorbelClass AClass = &Zorbel->ZorbelClass();
    // Find's usual answer (the class cache found last) in line while Find
    // is this class's own.
    TZCache* ClassCache;
    if (Z_VIRTUAL_IS_OWN(this, TZorbelCache, Find) && FLastFound && FLastFound->FZorbelClass == AClass) [[likely]]
        ClassCache = FLastFound;
    else
        ClassCache = Find(AClass);
    if (!ClassCache) [[unlikely]]  // (the first object of its class only)
        ClassCache = Add(AClass);
    // A class cache of exactly the object's class would not refuse it: Add
    // past that check while it is TZCache's own (the usual case, kept on
    // the straight path).
    if (ClassCache->FZorbelClass != AClass || !Z_VIRTUAL_IS_OWN(ClassCache, TZCache, Add)) [[unlikely]]
        ClassCache->Add(Zorbel);
    else
        ClassCache->AddOfClass(Zorbel);
    // AClass is the object's class record (ClassType()). An integer key
    // goes into the queue in line (StatusEventLaterKey).
    TZorbelSystem* System = ZorbelSystemIfPresent();
    if (!System) [[unlikely]] {
        ReportAddedWithoutSystem(Zorbel, AClass);
        return;
    }
    System->StatusEventLaterKey(seZorbelAddtoCache, Zorbel, RSF_CACHE_ADDED, AClass->ClassName(), saKeyText,
                                Zorbel->Key(), Zorbel->Serial());
}

void TZorbelCache::RemoveZorbel(TZorbel* Zorbel) {
    if (!Zorbel)
        return;
    TZCache* ClassCache = Find(&Zorbel->ZorbelClass());
    if (!ClassCache)
        return;
    ClassCache->Delete(Zorbel);
    ZorbelStatusEventLater(seZorbelRemoveFromCache, Zorbel, 0, RSF_CACHE_REMOVED, Zorbel->ClassType()->ClassName(),
                           saKeyCStr, Zorbel->Key(), Zorbel->Serial());
}

void TZorbelCache::ClearAll() {
    for (int I = 0; I < Count(); ++I)
        GetItem(I)->Clear();
}

TZorbel* TZorbelCache::FindZorbelKey(TZorbelClass AClass, const Variant& Key) const {
    if (!AClass || !KeyValid(Key))
        return nullptr;
    return FindInClassCache(AClass, Key);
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
            TZorbel* Zorbel = ClassCache->GetItem(Position);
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
    if (FThreadHandle.joinable())
        return;
    auto Control = std::make_shared<TZCacheThreadControl>();
    // The debug report marks the threads from now on.
    SetMultiThread();
    FThreadHandle = std::thread(&TZorbelCache::CacheThreadProc, this, Control);
    FThread = Control;
    // Its start line comes before anything written after this call.
    Control->WaitStarted();
}

void TZorbelCache::StopCacheThread() {
    if (!FThreadHandle.joinable())
        return;
    TZCacheThreadControl& Control = *FThread;
    bool Ended = false;
    for (int Round = 0; Round < Z_CACHETHREAD_STOPROUNDS && !Ended; ++Round) {
        Control.StopThread.store(true);
        Control.Event.SetEvent();
        // A check it has handed to the GUI thread gives up (Synchronize
        // watches the stop flag), so no events need to run here.
        Ended = Control.WaitEnded(Z_CACHETHREAD_STOPROUNDMS);
    }
    if (Ended) {
        FThreadHandle.join();
    } else {
        DbgReport(QString::fromUtf8(RS_CACHETHREAD_TIMEOUT));
        // The thread holds the lease only briefly (never while it waits for
        // the GUI thread); once it lets go it never reaches the cache again.
        std::lock_guard<std::mutex> Lease(Control.Lease);
        Control.Released.store(true);
        FThreadHandle.detach();
    }
    FThread.reset();
}

void TZorbelCache::PerformCacheThread_CheckZorbel() {
    if (!FThread || FThread->StopThread.load())
        return;  // the cache is being taken down (or no thread asked)
    CheckZorbel(FThread->ClassIndex.load(), FThread->ItemIndex.load());
}

void TZorbelCache::ThreadCheck() { PerformCacheThread_CheckZorbel(); }

void TZorbelCache::CheckZorbel(int ClassIndex, int ItemIndex) {
    // The thread read the counts a moment ago; the cache may have shrunk
    // since. Such a position is simply skipped.
    if (ClassIndex < 0 || ClassIndex >= Count())
        return;
    const TZCache* ClassCache = GetItem(ClassIndex);
    if (ItemIndex < 0 || ItemIndex >= ClassCache->GetCount())
        return;
    TZorbel* Zorbel = ClassCache->GetItem(ItemIndex);
    // 1.-2. Used recently, or changed: left alone.
    if (Zorbel->GetIsTimed() || Zorbel->GetIsModified())
        return;
    // 3. Still held: refreshed from its record, and counted as used (also
    //    when the reload fails, so a failing record is reported once per
    //    expiration time, not at every pass).
    if (Zorbel->GetIsReferenced()) {
        try {
            Zorbel->Reload();
        } catch (...) {
            Zorbel->SetTimed();
            throw;
        }
        Zorbel->SetTimed();
        return;
    }
    // 4. Nobody needs it: freed (its destruction takes it out of the cache).
    Zorbel->Destroy();
}

namespace {

// Lowers the calling thread's priority below the GUI thread's (Linux gives
// each thread its own nice value). Best effort: a refusal changes nothing.
void LowerCurrentThreadPriority() {
    const id_t Thread = static_cast<id_t>(GetCurrentThreadID());
    errno = 0;
    const int Nice = getpriority(PRIO_PROCESS, Thread);
    if (errno == 0)
        (void)setpriority(PRIO_PROCESS, Thread, Nice + Z_CACHETHREAD_NICEINCREMENT);
}

// A debug line of the maintenance thread; nothing leaves it.
void ThreadLine(const char* Text) noexcept {
    try {
        DbgReport(QString::fromUtf8(Text));
    } catch (...) {
        // The report is best effort here.
    }
}

}  // namespace

void TZorbelCache::CacheThreadProc(TZorbelCache* Cache, std::shared_ptr<TZCacheThreadControl> Control) {
    LowerCurrentThreadPriority();
    ThreadLine(RS_CACHETHREAD_STARTED);
    Control->SetStarted();
    try {
        PerformCacheThread(Cache, *Control);
    } catch (...) {
        // Nothing may leave the thread; the walk catches what it calls.
    }
    {
        // A released thread writes nothing more: the timeout line has
        // reported it, and the report may be going away.
        std::lock_guard<std::mutex> Lease(Control->Lease);
        if (!Control->Released.load())
            ThreadLine(RS_CACHETHREAD_STOPPED);
    }
    Control->SetEnded();
}

void TZorbelCache::PerformCacheThread(TZorbelCache* Cache, TZCacheThreadControl& Control) {
    int ClassIndex = 0;
    int ItemIndex = 0;
    for (;;) {
        quint32 WaitMs = Z_CACHETHREAD_OBJECTWAITMS;
        // The check handed to the GUI thread, waited for after the lease is
        // let go: the GUI thread may stop this thread while the check runs
        // (from an error box the check raised, say), and it takes the lease
        // to release a thread that did not end.
        std::shared_ptr<TZSyncState> Check;
        {
            std::lock_guard<std::mutex> Lease(Control.Lease);
            if (Control.Released.load() || Control.StopThread.load())
                return;
            // Invariant while the lease is held and Released is false: the
            // cache is alive (StopCacheThread returns only after the thread
            // ended or was released).
            const TZCacheCounts& Counts = Cache->FCounts;
            const int Classes = Counts.ClassCount();
            if (ClassIndex >= Classes)
                ClassIndex = 0;
            if (Classes > 0) {
                if (ItemIndex >= Counts.ObjectCount(ClassIndex)) {
                    // The class cache is done (an empty one costs a wait too).
                    ItemIndex = 0;
                    if (++ClassIndex >= Classes)
                        ClassIndex = 0;
                    WaitMs = Z_CACHETHREAD_CLASSWAITMS;
                } else {
                    Control.ClassIndex.store(ClassIndex);
                    Control.ItemIndex.store(ItemIndex);
                    try {
                        // Only an existing system object is used (only the
                        // GUI thread creates one).
                        if (ZorbelSystemPresent())
                            Check = ZorbelSystem()->PostSynchronized(TExecMethod(Cache, &TZorbelCache::ThreadCheck));
                    } catch (...) {
                        // The system object went meanwhile: nothing checked.
                    }
                    ++ItemIndex;
                }
            } else {
                WaitMs = Z_CACHETHREAD_IDLEWAITMS;
            }
        }
        // Blocks until the GUI thread ran the check, dropped it, or the stop
        // flag made it give up; touches nothing but the check's own state.
        TZorbelSystem::WaitSynchronized(Check, &Control.StopThread);
        Check.reset();
        if (Control.StopThread.load())
            return;
        Control.Event.WaitFor(WaitMs);
        if (Control.StopThread.load())
            return;
    }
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
