// Z_Cache.h - the object cache: every persistent object that has been
// loaded or saved, one key-sorted class cache per persistent class.
//
// The cache owns its objects and frees them when it is cleared or trimmed;
// an object's destruction takes it out (RemoveZorbel). The system object
// creates the cache and frees it; GetZorbel looks here first, loading a new
// object and saving a new database-bound object put it in.
//
// TZCache, one class cache, holds the objects of exactly one class (no
// descendants) in key order, reached by position (0..GetCount()-1) as an
// array would be. Invariants:
//   - its FCount objects are distinct objects of FZorbelClass in ascending
//     key order (CompareKey), no two with equal keys;
//   - the capacity is at least Z_LIST_MINCAPACITY and at least FCount;
//   - the sum of FCount over all class caches is the cache's FTotalCount.
// Growth: when full, the capacity becomes 2 x FCount + 1 (25 -> 51 -> 103);
// after a removal that leaves fewer objects than half the capacity, it
// becomes that half, never below Z_LIST_MINCAPACITY. The capacity is the
// figure this rule gives; the memory follows the objects themselves.
//
// Storage: the objects sit in blocks of at most TZCacheBlock::MaxCount, in
// key order block after block; no block is empty. A tree of the block
// sizes (a Fenwick tree) turns a position into its block and back in
// logarithmic time, and a copy of each block's last object lets a lookup
// pick the block by binary search. An insert or a removal moves at most one
// block's objects; a block that fills up splits in two (an object appended
// to the full last block begins a new one instead), one that falls
// below a quarter joins or evens out with a neighbour (and a block that
// goes is freed), so neither costs time linear in the number of objects.
// A block keeps each object as a slot (the object and, for an integer key,
// a copy of it) - or, while every object of the class cache has a key that
// fits 32 bits (key mode, the common case), as that key alone: the hash
// index below finds its object, so the pair is not kept twice. The first
// other key turns the key blocks into slot blocks (once, in linear time);
// the class cache is in key mode again once it empties.
//
// Lookup is a binary search through the objects' own CompareKey, and so is
// finding the place of an object that leaves; two integer keys are compared
// by their values kept beside the objects, which is what CompareKey answers
// for them (an override of CompareKey keeps that order). A key
// comparison that cannot be made (a text that holds no number against
// numeric keys, two values of a kind that has no order) counts as "not
// equal": it is ordered by the variant type codes (and then by the key
// texts), so a lookup never answers an unrelated object and a distinct key
// is never refused as a duplicate. A lookup allocates nothing.
//
// Integer keys (the common case) take a faster path:
//   - a hash index (TZCacheIntIndex) holds every cached object whose key is
//     an integer, by that integer; FNonIntCount counts the other objects.
//     While FNonIntCount is 0, a lookup with an integer key and the
//     duplicate check of Add ask the index only: no binary search.
//   - while FNonIntCount is 0, Add puts an object whose key is not above
//     the last cached one into an unsorted pending run (FPending) instead
//     of its place in the blocks; a key above them all is appended to the
//     last block. Before anything that needs positions or order (GetItem,
//     FindEqOrGr, IndexOf, PlaceOf, a removal, a lookup or an insert that
//     cannot take the fast path) the pending run is merged into the blocks
//     (Merge): a short run one object at a time, a long one by one merge
//     of all objects (linear), so an insert costs constant time on average.
//     Invariant: the pending objects have integer keys, none equal to
//     another cached key, FPending is empty whenever FNonIntCount > 0, and
//     the blocks plus the pending run hold exactly the FCount objects. The
//     merge changes where objects are kept, never which objects or their
//     order by position, so the class cache reads as one sorted array.
// Threads: every change happens on the GUI thread. The maintenance thread
// (started and stopped by the cache, see StartCacheThread) reads only the
// counts the GUI thread publishes for it (TZCacheCounts: the number of class
// caches and each one's object count, all atomic) and its own control block
// (stop flag, event, cursor); it never touches a class cache or an object.
// Every check of an object runs on the GUI thread through
// ZorbelSystem()->Synchronize.
//
// The maintenance thread's states:
//   not running --StartCacheThread--> running (it has written "Maintenance
//   Thread started" before StartCacheThread returns) --StopCacheThread-->
//   stop asked (flag set, event signalled; a Synchronize it waits in gives
//   up) --> ended ("Maintenance Thread stopped" written, then joined), or,
//   when it has not ended after the last round, released: the timeout line
//   is written, the thread is left to end on its own and from then on
//   touches nothing but its control block. Either way not running again,
//   and StartCacheThread may start a new one.
#pragma once

#include "Classes.h"
#include "Overrides.h"
#include "Variant.h"
#include "Z_Base.h"
#include "Z_Consts.h"

#include <QList>
#include <QString>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

class TZorbelCache;
struct TZCacheThreadControl;

// One cached object with a copy of its key when that is an integer: the
// lookup compares integer keys without touching the objects (each object
// read would be a memory access of its own on a large cache). Sixteen
// bytes: whether the key is an integer is bit 0 of the object's address
// (an object is aligned to more than 2).
struct TZCacheSlot {
    TZCacheSlot() = default;
    TZCacheSlot(TZorbel* Zorbel, bool HasIntKey, qint64 Key)
        : IntKey(Key), FBits(reinterpret_cast<quintptr>(Zorbel) | quintptr(HasIntKey)) {}
    TZorbel* Zorbel() const { return reinterpret_cast<TZorbel*>(FBits & ~quintptr(1)); }
    bool HasIntKey() const { return (FBits & 1u) != 0; }

    qint64 IntKey = 0;  // the key, when HasIntKey()

private:
    quintptr FBits = 0;  // the object | HasIntKey
};
static_assert(sizeof(TZCacheSlot) == 16 && alignof(TZorbel) >= 2);

// One block of a class cache's objects (see the file comment): their slots,
// or, while the class cache keeps keys only, their 32-bit keys.
template<class T>
struct TZCacheBlockOf {
    static constexpr int MaxCount = 512;
    // How full a merge of the whole class cache leaves the blocks (room
    // for inserts before a block splits).
    static constexpr int MergeFill = MaxCount * 3 / 4;
    using Item = T;
    int Count = 0;
    T Items[MaxCount];
};
using TZCacheBlock = TZCacheBlockOf<TZCacheSlot>;
using TZCacheKeyBlock = TZCacheBlockOf<qint32>;

// A pending run of at most 1/Z_CACHE_MERGEINSERTRATIO of the class cache's
// objects is merged one object at a time; a longer one by a merge of all.
inline constexpr int Z_CACHE_MERGEINSERTRATIO = 32;

// An allocator for a large table read at random places (a hash table of a
// big cache): from Z_HUGEPAGE_BYTES on, the system is advised to back the
// huge pages that lie wholly inside the table with huge pages, so a probe
// costs no page walk (a table of millions of entries spans thousands of
// small pages, far more than the address translation cache holds). The
// table itself is not aligned to a huge page: that would cost up to a huge
// page of memory beside every table, while only its two ends miss out.
// Every table comes from the ordinary heap.
inline constexpr size_t Z_HUGEPAGE_BYTES = size_t(2) << 20;
void* ZAllocTable(size_t Bytes);
void ZFreeTable(void* P, size_t Bytes) noexcept;
template<class T>
struct TZTableAllocator {
    using value_type = T;
    TZTableAllocator() = default;
    template<class U>
    TZTableAllocator(const TZTableAllocator<U>&) {}
    T* allocate(size_t N) { return static_cast<T*>(ZAllocTable(N * sizeof(T))); }
    void deallocate(T* P, size_t N) noexcept { ZFreeTable(P, N * sizeof(T)); }
    // A new element without a value is left uninitialised (default
    // initialisation): a table that never reads its free slots is not
    // cleared first.
    template<class U>
    void construct(U* P) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(P)) U;
    }
    template<class U, class... A>
    void construct(U* P, A&&... Args) {
        ::new (static_cast<void*>(P)) U(std::forward<A>(Args)...);
    }
    friend bool operator==(const TZTableAllocator&, const TZTableAllocator&) { return true; }
};

// A hash table of integer keys of type K: key -> object. Open addressing
// with linear probing (the probe wraps from the last slot to the first).
// Growth: while the table has fewer than DenseSlots slots it is at most
// half full and grows fourfold when it would be more, so a table filled
// from empty moves each entry a third of a time on average instead of
// once; from DenseSlots slots on (a big cache, where the table's memory
// counts beside each object's) it may be DenseLoad full and grows by a
// quarter, so it is at least 64% full there once grown into (the probes a
// fuller table costs are short runs of one or two cache lines, most of
// them told by the used bits). It halves when less than a sixteenth is
// used, and holds no memory while empty. Any size works: the home slot is
// the hash scaled to the size (multiply and shift), which for a power of
// two is the hash's top bits. Invariants: every entry sits in the run of
// used slots that starts at its home slot; a removal shifts later entries
// of the run back, so no slot is ever marked deleted. A bit per slot
// (FUsed, 1/80 of the table's size for 32-bit keys, so it stays in the
// CPU's caches) says whether the slot is used: a probe reads only used
// slots, so a key whose home slot is free is known to be absent - and a
// place for it found - without touching the table (a memory miss on a
// large cache). Free slots are never read; their contents are undefined.
// An entry is the object and the key, packed: the object's address in six
// bytes (Holds), ten bytes for a 32-bit key.
template<class K>
class TZCacheIntTable {
public:
    // How an entry keeps the object's address (see above): its low six
    // bytes, which hold every object's (Z_OBJECT_ADDRESS_BITS).
    static constexpr int AddressBytes = 6;
    static_assert(8 * AddressBytes >= Z_OBJECT_ADDRESS_BITS);
    static constexpr quint64 AddressMask = (quint64(1) << (8 * AddressBytes)) - 1;
    // The object of Key, or nullptr.
    TZorbel* Find(K Key) const {
        if (FSize == 0)
            return nullptr;
        for (size_t I = Home(Key); Used(I); I = Next(I)) {
            const TEntry& E = FSlots[I];
            if (E.Key == Key)
                return E.Zorbel();
        }
        return nullptr;
    }
    // Enters Zorbel under Key, which must not be in the table.
    void Add(K Key, TZorbel* Zorbel) {
        if (Full()) [[unlikely]]
            Grow();
        Place(TEntry(Key, Zorbel));
        ++FCount;
    }
    // Find and Add in one probe: the object of Key when there is one (the
    // table unchanged but for room made for one more); otherwise enters
    // Zorbel under Key and answers nullptr.
    TZorbel* FindOrAdd(K Key, TZorbel* Zorbel) {
        if (Full()) [[unlikely]]
            Grow();
        size_t I = Home(Key);
        for (; Used(I); I = Next(I)) {
            const TEntry& E = FSlots[I];
            if (E.Key == Key)
                return E.Zorbel();
        }
        FSlots[I].Set(Key, Zorbel);
        SetUsed(I);
        ++FCount;
        return nullptr;
    }
    // Takes the entry of Key out (none: nothing).
    void Remove(K Key);
    // Empties the table and frees its memory.
    void Clear();
    size_t Count() const { return FCount; }

private:
    // The address bytes come first, so that the address is one 8-byte read
    // of the entry (its top two bytes, the key's first, masked off).
    struct [[gnu::packed]] TEntry {  // uninitialised while its slot is free
        TEntry() = default;
        TEntry(K AKey, TZorbel* Z) { Set(AKey, Z); }
        // Writes the entry in place (no temporary copied in).
        void Set(K AKey, TZorbel* Z) {
            const quint64 V = quint64(reinterpret_cast<quintptr>(Z));
            std::memcpy(static_cast<void*>(this), &V, sizeof V);  // the key's first bytes are written next
            Key = AKey;
        }
        TZorbel* Zorbel() const {
            quint64 V;
            std::memcpy(&V, static_cast<const void*>(this), sizeof V);
            return reinterpret_cast<TZorbel*>(quintptr(V & AddressMask));
        }
        quint8 Address[AddressBytes];  // the object's address, low byte first
        K Key;
    };
    static_assert(sizeof(TEntry) == sizeof(K) + AddressBytes && sizeof(TEntry) >= sizeof(quint64));
    static_assert(std::is_trivially_copyable_v<TEntry>);
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "TEntry::Zorbel reads the address bytes as one number");
    static constexpr size_t InitialSlots = 64;
    // From this many slots on (2^20: 10 MB of 32-bit key entries) the
    // table is dense: filled to DenseLoad, grown by DenseGrowth; below it,
    // half full at most and grown fourfold (see the class comment).
    static constexpr size_t DenseSlots = size_t(1) << 20;
    static constexpr size_t DenseLoadNum = 4, DenseLoadDen = 5;      // DenseLoad: 4/5
    static constexpr size_t DenseGrowthNum = 5, DenseGrowthDen = 4;  // DenseGrowth: 5/4
    // Halved when fewer than 1/ShrinkFraction of the slots are used (below
    // the eighth a fourfold growth leaves, so a table does not swing).
    static constexpr size_t ShrinkFraction = 16;

    // Whether one more entry needs a bigger table.
    bool Full() const { return FCount >= FMaxCount; }
    // The most entries a table of Slots slots holds (see the class comment).
    static size_t MaxCount(size_t Slots) {
        return Slots < DenseSlots ? Slots / 2 : Slots / DenseLoadDen * DenseLoadNum;
    }
    // The size a full table grows to.
    size_t GrownSlots() const {
        const size_t Slots = FSlots.size();
        if (Slots == 0)
            return InitialSlots;
        return Slots < DenseSlots ? Slots * 4 : Slots / DenseGrowthDen * DenseGrowthNum;
    }

    size_t Home(K Key) const { return HomeIn(Key, FSize); }
    // The home slot of Key in a table of Size slots.
    static size_t HomeIn(K Key, quint64 Size) {
        // Fibonacci hashing (consecutive keys spread over the table): the
        // hash's top 32 bits, scaled to the table's size.
        const quint64 Hash = (static_cast<quint64>(qint64(Key)) * 0x9E3779B97F4A7C15ull) >> 32;
        return static_cast<size_t>((Hash * Size) >> 32);
    }
    size_t Next(size_t I) const { return I + 1 == FSize ? 0 : I + 1; }
    bool Used(size_t I) const { return (FUsed[I >> 6] >> (I & 63)) & 1u; }
    void SetUsed(size_t I) { FUsed[I >> 6] |= quint64(1) << (I & 63); }
    void SetFree(size_t I) { FUsed[I >> 6] &= ~(quint64(1) << (I & 63)); }
    void Resize(size_t Slots);
    // Resize(GrownSlots()): once per many entries, kept out of the callers.
    [[gnu::noinline]] void Grow();
    void Place(const TEntry& E) { PlaceIn(FSlots.data(), FUsed.data(), FSize, E); }
    // Place into a table of Size slots given by its parts (Resize keeps
    // them in locals: its stores into the table could otherwise be taken to
    // change the members).
    static void PlaceIn(TEntry* Slots, quint64* UsedBits, quint64 Size, const TEntry& E) {
        size_t I = HomeIn(E.Key, Size);
        while ((UsedBits[I >> 6] >> (I & 63)) & 1u)
            I = I + 1 == Size ? 0 : I + 1;
        Slots[I] = E;
        UsedBits[I >> 6] |= quint64(1) << (I & 63);
    }

    std::vector<TEntry, TZTableAllocator<TEntry>> FSlots;
    std::vector<quint64> FUsed;  // a bit per slot of FSlots: used
    size_t FCount = 0;
    size_t FMaxCount = 0;  // MaxCount(FSize)
    quint64 FSize = 0;  // FSlots.size(), below 2^32 (Home's product fits 64 bits)
};

// The hash index of a class cache's integer keys: key -> object. A key
// that fits 32 bits (the common case: the width the databases read such a
// key in) is kept in a table of 32-bit keys, any other in one of 64-bit
// keys; each key is in exactly one of them, so a key is looked up in one
// table only.
class TZCacheIntIndex {
public:
    // The object of Key, or nullptr.
    TZorbel* Find(qint64 Key) const {
        if (Narrow(Key)) [[likely]]
            return FNarrow.Find(static_cast<qint32>(Key));
        return FWide.Find(Key);
    }
    // Enters Zorbel under Key, which must not be in the index.
    void Add(qint64 Key, TZorbel* Zorbel) {
        if (Narrow(Key))
            FNarrow.Add(static_cast<qint32>(Key), Zorbel);
        else
            FWide.Add(Key, Zorbel);
    }
    // The object of Key, or nullptr after entering Zorbel under Key.
    TZorbel* FindOrAdd(qint64 Key, TZorbel* Zorbel) {
        if (Narrow(Key)) [[likely]]
            return FNarrow.FindOrAdd(static_cast<qint32>(Key), Zorbel);
        return FWide.FindOrAdd(Key, Zorbel);
    }
    // Find of a key that is Narrow.
    TZorbel* FindNarrow(qint32 Key) const { return FNarrow.Find(Key); }
    // FindOrAdd of a key that is Narrow.
    TZorbel* FindOrAddNarrow(qint32 Key, TZorbel* Zorbel) { return FNarrow.FindOrAdd(Key, Zorbel); }
    // Takes the entry of Key out (none: nothing).
    void Remove(qint64 Key) {
        if (Narrow(Key))
            FNarrow.Remove(static_cast<qint32>(Key));
        else
            FWide.Remove(Key);
    }
    // Empties the index and frees its memory.
    void Clear() {
        FNarrow.Clear();
        FWide.Clear();
    }
    int Count() const { return static_cast<int>(FNarrow.Count() + FWide.Count()); }
    // Whether Key is kept in the table of 32-bit keys.
    static bool Narrow(qint64 Key) { return Key == static_cast<qint32>(Key); }

private:

    TZCacheIntTable<qint32> FNarrow;
    TZCacheIntTable<qint64> FWide;
};

// How far a trim of the cache goes.
enum TZSizeOption { soMinSize, soMaxSize, soAll };
Z_DECLARE_ENUM_TYPEINFO(TZSizeOption, "soMinSize", "soMaxSize", "soAll");

// Status texts of the cache (class name, key text).
inline constexpr char RSF_CACHE_ADDED[] = "Zorbel added to cache (%s, %s)";
inline constexpr char RSF_CACHE_REMOVING[] = "Zorbel removing from cache (%s, %s)";
inline constexpr char RSF_CACHE_REMOVED[] = "Zorbel removed from cache (%s, %s)";
inline constexpr char RSF_CACHE_CLEARERROR[] = "%s error at clearing the CacheManager: %s";
// Emptying a class cache could not save a modified object before freeing
// it: class name, key text, exception class, message (seError and a debug
// line; the object is freed all the same).
inline constexpr char RSF_CACHE_SAVEONCLEARERROR[] =
    "Zorbel not saved before it was freed from the cache (%s, %s): %s: %s";

// The maintenance thread's debug lines.
inline constexpr char RS_CACHETHREAD_STARTED[] = "Maintenance Thread started";
inline constexpr char RS_CACHETHREAD_STOPPED[] = "Maintenance Thread stopped";
inline constexpr char RS_CACHETHREAD_TIMEOUT[] =
    "Thread of CacheManager killed because of timeout. Inspect thread action upon closing to prevent timeout.";

// The maintenance thread's pace: its wait after checking an object, after
// finishing a class cache, and while no class cache exists.
inline constexpr quint32 Z_CACHETHREAD_OBJECTWAITMS = 100;
inline constexpr quint32 Z_CACHETHREAD_CLASSWAITMS = 1000;
inline constexpr quint32 Z_CACHETHREAD_IDLEWAITMS = 10000;
// Stopping it: at most this many rounds of this many milliseconds.
inline constexpr int Z_CACHETHREAD_STOPROUNDS = 10;
inline constexpr quint32 Z_CACHETHREAD_STOPROUNDMS = 100;
// How much lower than the GUI thread it runs (a nice increment).
inline constexpr int Z_CACHETHREAD_NICEINCREMENT = 5;

// ---------------------------------------------------------------------------
// What the maintenance thread may read of the cache.

// The number of class caches and each one's object count, by class cache
// index: written on the GUI thread (by the cache, whenever a class cache
// joins or leaves or its count changes), read from any thread. The counts
// live in chunks that never move once made, so a read never races with the
// growth. Class caches past ClassCount() may still have stale counts; a
// reader never looks there.
class TZCacheCounts {
public:
    TZCacheCounts() = default;
    ~TZCacheCounts();
    TZCacheCounts(const TZCacheCounts&) = delete;
    TZCacheCounts& operator=(const TZCacheCounts&) = delete;

    // Any thread.
    int ClassCount() const { return FClassCount.load(std::memory_order_acquire); }
    // The object count published for ClassIndex; 0 outside 0..ClassCount()-1.
    int ObjectCount(int ClassIndex) const;

    // GUI thread only. Publishes Count for ClassIndex (>= 0), making room
    // when needed.
    void SetObjectCount(int ClassIndex, int Count) {
        if (ClassIndex >= 0)
            Slot(ClassIndex)->store(Count, std::memory_order_relaxed);
    }
    // The place of ClassIndex's count (>= 0), made when needed; it never
    // moves, so a class cache may keep it to publish its count directly.
    std::atomic<int>* Slot(int ClassIndex);
    // Publishes the number of class caches; the counts below it are set first.
    void SetClassCount(int Count) { FClassCount.store(Count, std::memory_order_release); }

private:
    // Chunk k holds FirstChunkSlots << k counts, after the chunks before it:
    // enough chunks for every int index.
    static constexpr int FirstChunkSlots = 8;
    static constexpr int ChunkCount = 29;
    // Chunk and place of Index (>= 0).
    static void Locate(int Index, int& Chunk, int& Offset);

    std::atomic<std::atomic<int>*> FChunks[ChunkCount] = {};
    std::atomic<int> FClassCount{0};
};

// ---------------------------------------------------------------------------
// One class cache.

class TZCache : public TCollectionItem {
    Z_DECLARE_CLASS(TZCache, TCollectionItem)
public:
    // Joins ACollection (a TZorbelCache), no objects, capacity
    // Z_LIST_MINCAPACITY.
    void Create(TCollection* ACollection) override;
    // Empties the class cache (Clear), then leaves the collection.
    void Destroy() override;

    // -- Virtual operations, in the kernel's order.

    virtual int GetCount() const;
    // The object at Index; EZCacheError "List index out of bounds (%d)"
    // outside 0..GetCount()-1.
    virtual TZorbel* GetItem(int Index) const;
    // The capacity becomes the largest of N, Z_LIST_MINCAPACITY and GetCount().
    virtual void SetCapacity(int N);
    virtual int GetCapacity() const;
    // When fewer than N places are free, SetCapacity(2 x GetCount() + N).
    virtual void CheckCapacity(int N);
    // Inserts Zorbel at its key's place. EZCacheError "Classtype of zorbel
    // invalid for Cache object" when its class is not exactly the class
    // cache's; "TZCache: Duplicate keys not allowed" when an object with an
    // equal key is cached. Either way nothing changes.
    virtual void Add(TZorbel* Zorbel);
    // Empties the class cache, last object first: a modified object is
    // saved first (Save(0)) when Z_LIBRARYCLOSEACTION is lcaSaveChanges,
    // then every object is freed. A failed save is reported (seError and a
    // debug line with class, key and message) and the object is freed all
    // the same. An object that refuses destruction leaves the class cache
    // without being freed. Nothing is raised.
    virtual void Clear();
    // Raises seZorbelRemoveFromCache "Zorbel removing from cache (%s, %s)",
    // then takes this very object (identity, not key) out; an object that
    // is not here changes nothing. Zorbel must be alive.
    virtual void Delete(TZorbel* Zorbel);
    // Takes the object at Index out (EZCacheError "List index out of bounds
    // (%d)" outside the range) and shrinks the capacity to half when less
    // than half of it is used.
    virtual void DeleteIndex(int Index);
    // The object with a key equal to Key, or nullptr.
    virtual TZorbel* Find(const Variant& Key) const;
    // Binary search: true when an object with an equal key is cached, with
    // Index its place; otherwise false with Index the place where an object
    // with Key belongs (0 for an empty class cache).
    virtual bool FindEqOrGr(int& Index, const Variant& Key) const;

    // The class whose objects this class cache holds (exactly).
    TZorbelClass ZorbelClass() const { return FZorbelClass; }
    // The position of this very object (compared by address only), or -1.
    int IndexOf(const TZorbel* Zorbel) const;
    // The same for a live object, found through its key first (a binary
    // search) and by the walk from the front otherwise.
    int PlaceOf(const TZorbel* Zorbel) const;
    // The cache this class cache belongs to.
    TZorbelCache* Cache() const;

protected:
    TZCache() = default;
    ~TZCache() override = default;

private:
    friend class TZorbelCache;
    // The order of Zorbel's key against Key; a comparison that cannot be
    // made is never 0 (see the file comment).
    static int CompareObjectKey(const TZorbel* Zorbel, const Variant& Key);
    // CompareObjectKey of Slot's object, by the kept value for two integer keys.
    static int CompareSlotKey(const TZCacheSlot& Slot, const Variant& Key, bool IntKey, qint64 KeyInt) {
        if (IntKey && Slot.HasIntKey())
            return Slot.IntKey < KeyInt ? -1 : Slot.IntKey > KeyInt ? 1 : 0;
        return CompareObjectKey(Slot.Zorbel(), Key);
    }
    // The slot of Zorbel (its key as it is now).
    static TZCacheSlot SlotOf(TZorbel* Zorbel) {
        const Variant& Key = Zorbel->Key();
        const quint16 Type = Key.VarType();
        if (Type == varInteger || Type == varInt64 || VarTypeIsInteger(Type))
            return TZCacheSlot(Zorbel, true, Key.ToInt64());
        return TZCacheSlot(Zorbel, false, 0);
    }
    // Puts the pending run into the blocks (see the file comment). Const
    // because it changes only where the objects are kept.
    void Merge() const;
    // Add's cases past its usual one (a key that is no 32-bit integer, or
    // a class cache that holds keys other than integers): leaves key mode
    // when Zorbel's key does not fit it, then enters an integer key through
    // the index (PlaceIntKey) while every key is an integer, or puts the
    // object's slot at its key's place by binary search. Kept out of Add,
    // whose usual case is a 32-bit integer key.
    [[gnu::noinline]] void AddOther(TZorbel* Zorbel);
    // Add past its refusal of the object's class: Zorbel is an object of
    // exactly FZorbelClass. TZorbelCache::AddZorbel, which found this class
    // cache by that class, comes here at once while Add is TZCache's own.
    [[gnu::noinline]] void AddOfClass(TZorbel* Zorbel);
    // Add's placing of Slot, an integer key just entered in the index
    // (every cached key an integer): to the end of the blocks when above
    // them all, else into the pending run; the capacity first. Should that
    // fail, the index gives the key back.
    void PlaceIntKey(const TZCacheSlot& Slot);
    // Find's case past the index alone (a key of another type, or a class
    // cache that holds keys other than integers).
    [[gnu::noinline]] TZorbel* FindOther(const Variant& Key) const;

    // Sets FCount and publishes it for the maintenance thread.
    void SetCountValue(int Value) {
        FCount = Value;
        if (FPublishedCount)
            FPublishedCount->store(Value, std::memory_order_relaxed);
    }

    // -- The blocks. Those of the class cache's mode hold the objects: while
    // -- FKeysOnly the key blocks (FKeyBlocks), else the slot blocks
    // -- (FBlocks); the other list is empty. A template's B is the block
    // -- type of the mode; the plain functions pick it.

    template<class B>
    std::vector<std::unique_ptr<B>>& Blocks() const {
        if constexpr (std::is_same_v<B, TZCacheKeyBlock>)
            return FKeyBlocks;
        else
            return FBlocks;
    }
    int BlockCount() const { return static_cast<int>(FKeysOnly ? FKeyBlocks.size() : FBlocks.size()); }
    // The slot of a block's item: a key block's key with its object (from
    // the index, which holds every object of a class cache in key mode).
    static TZCacheSlot SlotOfItem(const TZCacheSlot& Item, const TZCacheIntIndex&) { return Item; }
    static TZCacheSlot SlotOfItem(qint32 Item, const TZCacheIntIndex& Index) {
        return TZCacheSlot(Index.Find(Item), true, Item);
    }
    // The item a block keeps for Slot (in key mode Slot's key is a narrow integer).
    template<class T>
    static T ItemOf(const TZCacheSlot& Slot) {
        if constexpr (std::is_same_v<T, qint32>)
            return static_cast<qint32>(Slot.IntKey);
        else
            return Slot;
    }
    // The integer key of an item that has one.
    static qint64 IntKeyOf(const TZCacheSlot& Item) { return Item.IntKey; }
    static qint64 IntKeyOf(qint32 Item) { return Item; }
    // Whether Slot can go into a key block.
    static bool FitsKeyBlock(const TZCacheSlot& Slot) {
        return Slot.HasIntKey() && TZCacheIntIndex::Narrow(Slot.IntKey);
    }
    // Leaves key mode for good (until the class cache empties): every key
    // block becomes a slot block. Changes no position.
    void LeaveKeysOnly();

    // The slot at Offset of Block.
    TZCacheSlot SlotAt(int Block, int Offset) const;
    // The block and the place in it of position Index (0..FCount-1).
    void Locate(int Index, int& Block, int& Offset) const;
    // The number of objects in the blocks before Block.
    int BlockStart(int Block) const;
    // Where Key is or belongs in the blocks: its block and place there;
    // true when an object with an equal key is there. No blocks: block 0,
    // place 0. The pending run is not searched (Merge first).
    bool Search(const Variant& Key, int& Block, int& Offset) const;
    template<class B>
    bool SearchIn(const Variant& Key, int& Block, int& Offset) const;
    // The same, by Compare(Item) (the order of the item's key against the
    // key looked for; an item is a block's item or a TZCacheSlot).
    template<class B, class F>
    bool SearchBy(F Compare, int& Block, int& Offset) const;
    template<class B>
    void MergeIn() const;
    // Slot (an integer key above every cached one) after the last object.
    template<class B>
    void Append(const TZCacheSlot& Slot) const;
    // Puts Slot at Offset of Block (a new block when there is none).
    void InsertAt(int Block, int Offset, const TZCacheSlot& Slot) const;
    template<class B>
    void InsertIn(int Block, int Offset, const TZCacheSlot& Slot) const;
    // Takes the object at Offset of Block out.
    void RemoveAt(int Block, int Offset);
    template<class B>
    void RemoveIn(int Block, int Offset);
    // Joins Block with a neighbour, or evens the two out, when it fell
    // below a quarter.
    template<class B>
    void Rebalance(int Block);
    // The Fenwick tree: adds Delta to Block's size; rebuilt whole after the
    // blocks changed.
    void TreeAdd(int Block, int Delta) const;
    void RebuildTree() const;

    TZorbelClass FZorbelClass = nullptr;
    // Where the objects are kept (Merge, a const operation, moves the
    // pending run into the blocks).
    mutable std::vector<std::unique_ptr<TZCacheBlock>> FBlocks;  // in key order; none empty
    mutable std::vector<std::unique_ptr<TZCacheKeyBlock>> FKeyBlocks;  // the same, in key mode
    // Key mode: every object in the blocks has a key that is a narrow
    // integer (the index's 32-bit table finds its object), so a block keeps
    // the key alone. Left for good when another key arrives (Add); taken
    // up again when the class cache empties.
    bool FKeysOnly = true;
    mutable std::vector<TZCacheSlot> FBlockLast;  // the last object of each block (a slot in either mode)
    mutable std::vector<int> FTree;            // Fenwick tree of the block sizes (1-based)
    mutable std::vector<TZCacheSlot> FPending;  // integer keys not yet in the blocks, unsorted
    TZCacheIntIndex FIntIndex;         // every object with an integer key
    int FNonIntCount = 0;              // the objects whose key is no integer
    int FCapacity = 0;                 // the reported capacity (see the file comment)
    int FCount = 0;                    // GUI thread; the thread reads the published copy
    // The class cache is a TZCache itself, no descendant (set by Create):
    // its capacity operations are the ones above, so Add takes them in line.
    bool FOwnCapacity = false;
    // Where FCount is published (the place of this class cache's index in
    // the cache's TZCacheCounts, set by TZorbelCache::PublishCounts);
    // nullptr while it belongs to no cache or is leaving it.
    std::atomic<int>* FPublishedCount = nullptr;
};

// ---------------------------------------------------------------------------
// The cache.

class TZorbelCache : public TCollection {
    Z_DECLARE_CLASS(TZorbelCache, TCollection)
public:
    // -- Virtual operations, in the kernel's order.

    // The class cache at Index; EListError "List index out of bounds (%d)".
    virtual TZCache* GetItem(int Index) const;
    // Appends a new, empty class cache for AClass.
    virtual TZCache* Add(TZorbelClass AClass);
    // The class cache of exactly AClass, or nullptr.
    virtual TZCache* Find(TZorbelClass AClass) const;
    // The initialisation after NewInstance(): no class caches; starts the
    // maintenance thread.
    virtual void Create();
    // Caches Zorbel (nil: nothing) in the class cache of its exact class,
    // adding that class cache when needed; the errors of TZCache::Add pass
    // on. Then seZorbelAddtoCache "Zorbel added to cache (%s, %s)" (class
    // name, KeyToStr of the key).
    virtual void AddZorbel(TZorbel* Zorbel);
    // Takes Zorbel out of its class cache (nil, or no class cache of its
    // class: nothing): "Zorbel removing from cache (%s, %s)", then
    // seZorbelRemoveFromCache "Zorbel removed from cache (%s, %s)" - two
    // events, also when it was not cached.
    virtual void RemoveZorbel(TZorbel* Zorbel);
    // Empties every class cache in order (TZCache::Clear: saving first when
    // Z_LIBRARYCLOSEACTION is lcaSaveChanges); the empty class caches stay.
    virtual void ClearAll();
    // The cached object of exactly AClass with Key; nullptr for a nil
    // class, an invalid key or a class without a class cache.
    virtual TZorbel* FindZorbelKey(TZorbelClass AClass, const Variant& Key) const;
    // FindZorbelKey for a caller that has checked both arguments already
    // (AClass not nil, Key valid): the same answer, and FindZorbelKey
    // itself is called when a descendant overrides it. Without that, the
    // class cache's lookup in line (no call, no second check).
    TZorbel* FindCheckedKey(TZorbelClass AClass, const Variant& Key) const;

    // -- Further operations.

    // Trims the cache. For each class cache in order - skipping those of
    // another class than ClassFilter (when given) and the empty ones - walk
    // its objects from the last to the first, each once: save a modified
    // one with Save(-1) when SaveModified, free it when FreeObjects; then
    // soMinSize ends the whole call once the total is at most
    // Z_CACHEMINSIZE, soMaxSize once it is at most Z_CACHEMAXSIZE, soAll
    // goes on. The test follows each object, so one object is always
    // processed. Exceptions from saving or freeing pass on and end the walk.
    void ClearCache(TZSizeOption SizeOption, bool FreeObjects, bool SaveModified,
                    TZorbelClass ClassFilter = nullptr);
    // Removes the class cache of exactly AClass when it holds no object (a
    // class that is being unregistered: its class record may leave with its
    // package); answers whether it is gone. A class cache with objects
    // stays. GUI thread; the maintenance thread reads the published counts
    // and skips positions that no longer exist.
    bool RemoveClassCache(TZorbelClass AClass);
    // Stops the maintenance thread, empties every class cache (ClearAll)
    // and removes them (a failure is written as "%s error at clearing the
    // CacheManager: %s"), then deletes the object.
    void Destroy() override;

    // The number of objects in all class caches together.
    qint64 TotalCount() const { return FTotalCount; }
    int ClassCacheCount() const { return Count(); }

    // -- The maintenance thread (started by Create, stopped by Destroy).

    // When no maintenance thread runs: starts one, at a lower priority than
    // the GUI thread, and returns once it has written "Maintenance Thread
    // started" (with the maintenance thread's prefix: from now on the debug
    // report marks every line with its thread). The thread walks the class
    // caches object by object, one object about every
    // Z_CACHETHREAD_OBJECTWAITMS, having each checked on the GUI thread
    // (PerformCacheThread_CheckZorbel through ZorbelSystem()->Synchronize;
    // nothing is checked while no system object exists). It waits
    // Z_CACHETHREAD_CLASSWAITMS after each class cache (an empty one too)
    // and Z_CACHETHREAD_IDLEWAITMS while there is no class cache. GUI
    // thread only; std::system_error when no thread can be started.
    void StartCacheThread();
    // When a maintenance thread runs: asks it to stop (a check it waits for
    // gives up and is never made) and waits for its end in up to
    // Z_CACHETHREAD_STOPROUNDS rounds of Z_CACHETHREAD_STOPROUNDMS; it then
    // has written "Maintenance Thread stopped". A thread that has not ended
    // by then is never killed: the timeout line (RS_CACHETHREAD_TIMEOUT) is
    // written, and the thread is released - it ends on its own, writes
    // nothing more and touches neither the cache nor the system object
    // again. Either way no thread runs for this cache afterwards. GUI
    // thread only; runs no events.
    void StopCacheThread();
    // True from StartCacheThread until StopCacheThread (FThreadHandle is
    // set). GUI thread.
    bool CacheThreadRunning() const { return FThreadHandle.joinable(); }
    // The check that the maintenance thread has the GUI thread make: the
    // object at its cursor (CheckZorbel). Does nothing when no maintenance
    // thread runs or a stop was asked (a check that reaches the GUI thread
    // while the cache is being taken down). GUI thread; what the check
    // raises passes on (Synchronize routes it to the error box).
    void PerformCacheThread_CheckZorbel();
    // The check of the object at ItemIndex of the class cache at
    // ClassIndex, in this order: an object used within the expiration time
    // (GetIsTimed) or modified stays; one still held (GetIsReferenced:
    // list entries, referencing objects or counted references) is reloaded
    // and marked as just used - also when the reload fails, whose exception
    // then passes on; any other object is destroyed (which takes it out of
    // the cache). A position outside the cache (it shrank since the thread
    // read its counts) is skipped. GUI thread.
    void CheckZorbel(int ClassIndex, int ItemIndex);
    // The counts the maintenance thread reads.
    const TZCacheCounts& ThreadCounts() const { return FCounts; }

protected:
    TZorbelCache() = default;
    // Stops a maintenance thread that still runs (Destroy has normally
    // stopped it already).
    ~TZorbelCache() override;

    // Keep the published counts in step with the class caches.
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override;
    void Update(TCollectionItem* Item) override;

private:
    friend class TZCache;

    // FindZorbelKey's lookup past its checks: the class cache of AClass,
    // then the object of Key there (nullptr when either is missing).
    TZorbel* FindInClassCache(TZorbelClass AClass, const Variant& Key) const;
    // Find past the class cache it answered last: the walk through all.
    [[gnu::noinline]] TZCache* FindWalk(TZorbelClass AClass) const;
    // Publishes the number of class caches and every count, leaving Leaving
    // (a class cache about to leave) out.
    void PublishCounts(const TCollectionItem* Leaving = nullptr);
    // The check as the maintenance thread asks for it (the method it hands
    // to the GUI thread): PerformCacheThread_CheckZorbel.
    void ThreadCheck();
    // The maintenance thread's body: the start line, the walk, the stop line.
    static void CacheThreadProc(TZorbelCache* Cache, std::shared_ptr<TZCacheThreadControl> Control);
    // The walk, on the maintenance thread, until a stop is asked.
    static void PerformCacheThread(TZorbelCache* Cache, TZCacheThreadControl& Control);

    qint64 FTotalCount = 0;
    // The class cache Find answered last (nullptr: none), so that the
    // objects of one class find theirs at once; forgotten when a class
    // cache leaves (Notify).
    mutable TZCache* FLastFound = nullptr;
    TZCacheCounts FCounts;  // published for the maintenance thread
    // The running maintenance thread (FThreadHandle), and the control block
    // it shares with the cache (stop flag, event, cursor; see Z_Cache.cpp).
    // Both empty while no thread runs.
    std::thread FThreadHandle;
    std::shared_ptr<TZCacheThreadControl> FThread;
};

inline TZorbelCache* TZCache::Cache() const { return static_cast<TZorbelCache*>(Collection()); }

inline TZorbel* TZorbelCache::FindCheckedKey(TZorbelClass AClass, const Variant& Key) const {
    if (!Z_VIRTUAL_IS_OWN(this, TZorbelCache, FindZorbelKey)) [[unlikely]]
        return FindZorbelKey(AClass, Key);
    return FindInClassCache(AClass, Key);
}

inline TZorbel* TZorbelCache::FindInClassCache(TZorbelClass AClass, const Variant& Key) const {
    const TZCache* ClassCache = Find(AClass);
    return ClassCache ? ClassCache->Find(Key) : nullptr;
}

// Unit start-up and shut-down (counted; see Zorbels5.h).
void Z_Cache_Initialize();
void Z_Cache_Finalize();
