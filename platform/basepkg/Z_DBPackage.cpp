// Z_DBPackage.cpp - the shared part of the base packages.
#include "Z_DBPackage.h"

#include "Z_Consts.h"
#include "Z_Transaction.h"
#include "Z_UtilsSQL.h"
#include "ZConnection.h"
#include "ZDataSet.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <vector>
#include <utility>
#include <tuple>

namespace {

// The date literal of the backends that read ISO dates between single
// quotes (a "#...#" literal is a syntax error there and a two-digit year
// loses the century).
constexpr QLatin1Char ISO_SQL_DATE('\'');
constexpr QLatin1String ISO_SQL_DATETIME("yyyy-mm-dd hh:nn:ss");

using TPoolKey = std::tuple<QString, QString, QString, QString, QString>;

// The shared table datasets, by connection triple, statement and key field.
// The pool frees its tables when this library unloads (an in-process server
// that is unloaded takes its packages with it) or the process ends, so their
// connections close while the database layer is still there.
struct TPool : std::map<TPoolKey, TZTable*> {
    TPool() = default;
    TPool(const TPool&) = delete;
    TPool& operator=(const TPool&) = delete;
    ~TPool() {
        while (!empty()) {
            TZTable* T = begin()->second;
            erase(begin());
            try {
                T->Free();
            } catch (...) {
                // Nothing can report it any more; the next table goes all the same.
            }
        }
    }
};
TPool& Pool() {
    static TPool P;
    return P;
}

// The last datasets GetData answered, with what they were found by: most
// loads ask for the dataset of the class before, so the pool's search by
// five texts is skipped. The statement and key field are known by their
// shared pair (pairs are never freed, and one pair means equal texts); the
// connection texts are kept with KeptText (a text may be a literal of a
// package that unloads). Emptied with the pool.
struct TRecentTable {
    QString Connection, UserName, Password;
    const TDBZorbelTexts* Texts = nullptr;
    TZTable* Table = nullptr;
};
constexpr int RecentTableCount = 8;
TRecentTable RecentTables[RecentTableCount];
int RecentTableNext = 0;  // the place the next new entry takes

// The entry answered last (loads come in runs of one class).
int RecentTableHit = 0;

// SameKeptText's usual answer in few steps: True when S is Kept by its
// size and data address (or both are empty); False leaves the look at the
// characters to SameKeptText. Needs no frame, so the per-save checks of
// the connection variables that use it keep none in their usual case.
inline bool SameKeptData(const QString& Kept, const QString& S) {
    return Kept.size() == S.size() && (S.isEmpty() || Kept.data_ptr().data() == S.data_ptr().data());
}

// R was made for these texts and the connection variables as they are now.
inline bool RecentMatches(const TRecentTable& R, const TDBZorbelTexts* Texts) {
    return R.Table && R.Texts == Texts && SameKeptText(R.Connection, Z_DBConnection) &&
           SameKeptText(R.UserName, Z_DBUsername) && SameKeptText(R.Password, Z_DBPassword);
}
// RecentMatches by SameKeptData: True only where RecentMatches is.
inline bool RecentMatchesByData(const TRecentTable& R, const TDBZorbelTexts* Texts) {
    return R.Table && R.Texts == Texts && SameKeptData(R.Connection, Z_DBConnection) &&
           SameKeptData(R.UserName, Z_DBUsername) && SameKeptData(R.Password, Z_DBPassword);
}

// Another recent entry for these texts (which becomes the one answered
// last), or nullptr: the entry answered last did not match (GetData asks
// that one first).
TZTable* OtherRecentTable(const TDBZorbelTexts* Texts) {
    for (int I = 0; I < RecentTableCount; ++I) {
        if (I != RecentTableHit && RecentMatches(RecentTables[I], Texts)) {
            RecentTableHit = I;
            return RecentTables[I].Table;
        }
    }
    return nullptr;
}

void ForgetRecentTables() {
    for (TRecentTable& R : RecentTables)
        R = TRecentTable();
    RecentTableNext = 0;
    RecentTableHit = 0;
}

// The shared connection of the three variables.
std::shared_ptr<TZConnection> CurrentConnection() {
    return TZConnection::Get(Z_DBConnection, Z_DBUsername, Z_DBPassword);
}

template<class T>
T* NewConnectedDataSet() {
    T* D = NewInstanceOf<T>();
    D->Create(nullptr);
    D->SetConnectionString(Z_DBConnection);
    D->SetUserName(Z_DBUsername);
    D->SetPassword(Z_DBPassword);
    return D;
}

// Rolls back C's open transaction; a failure of that is dropped (the
// caller passes on the failure that made it roll back).
void RollbackQuietly(TZConnection& C) noexcept {
    try {
        if (C.Db().InTransaction())
            C.Db().Rollback();
    } catch (...) {
    }
}

// Lets DS forget the rows it read, so the next positioning reads afresh: a
// table keeps open (its statements stay prepared), a query closes. A table
// with keyed access that shows no record holds no row (it reads only the
// rows a search asks for), so there is nothing to forget: the load after
// a load skips the second drop.
//
// In line up to the table's own drop: the recent table (every load and
// save asks for it just before) drops its rows by a direct call; any other
// dataset is looked at out of line (DropHeldRowsOf), so the usual calls
// keep no frame of their own around the drop.
void DropHeldRowsOf(TDataSet* DS);
inline void DropRows(TDataSet* DS) {
    if (!DS || DS->State() != dsBrowse)
        return;
    // A table of the pool (the recent entry answered last) is a table
    // without the class check.
    TZTable* const Recent = RecentTables[RecentTableHit].Table;
    if (DS == Recent) [[likely]] {
        if (Recent->KeyedAccess() && Recent->IsEmpty())
            return;
        if (!Recent->DropHeldRows()) [[unlikely]]
            DS->Close();
        return;
    }
    DropHeldRowsOf(DS);
}

// DropRows for a dataset in browse state that is not the recent table.
[[gnu::noinline]] void DropHeldRowsOf(TDataSet* DS) {
    TZTable* T = DS->As<TZTable>();
    if (T && T->KeyedAccess() && T->IsEmpty())
        return;
    if (!T || !T->DropHeldRows())
        DS->Close();
}

// The date style of statements run on a connection of Backend.
TZSQLDateStyle PackageDateStyle(TDbBackend Backend) {
    switch (Backend) {
    case TDbBackend::SQLite:
    case TDbBackend::PostgreSQL:
    case TDbBackend::ODBC:
        return TZSQLDateStyle{ISO_SQL_DATE, ISO_SQL_DATETIME};
    default:
        return SQLKernelDateStyle();
    }
}

// What an object's Save and storage transaction keep while they run, held
// here rather than in every object (a cached object is smaller by a malloc
// step). GUI thread, as the objects.
//
// The running Saves of package objects: each Save's frame, innermost
// first through Outer. Saves nest as calls do, so the first frame of an
// object is its innermost running Save. Each frame lives in its Save's
// stack frame (see TDBPackageZorbel::Save).
struct TRunningSave {
    const TDBPackageZorbel* Zorbel;
    int Prepares;  // PrepareData calls in this Save so far
    TRunningSave* Outer;
};
TRunningSave* GInnermostSave = nullptr;

// The objects that began their connection's storage transaction (TStart)
// and have not ended it (TCommit, TRollback, their destruction), each with
// that connection: at most one per connection, so the table stays short.
// The first OwnStoragesInPlace entries live in the table itself (a save
// outside a transaction begins and ends one: no allocation per save); more
// go to the heap, which is given back with the last entry (nothing to free
// when the library unloads).
struct TOwnStorage {
    const TDBPackageZorbel* Zorbel;
    TZConnection* Connection;
};
constexpr size_t OwnStoragesInPlace = 4;
struct TOwnStorages {
    TOwnStorage InPlace[OwnStoragesInPlace];
    TOwnStorage* Items = InPlace;
    size_t Count = 0;
    size_t Capacity = OwnStoragesInPlace;
};
TOwnStorages GOwnStorages;

// Begins C's storage transaction as Zorbel's own.
[[gnu::noinline]] void BeginOwnStorage(const TDBPackageZorbel* Zorbel, TZConnection& C) {
    TOwnStorages& Own = GOwnStorages;
    if (Own.Count == Own.Capacity) {  // room first: nothing can fail once it began
        const size_t Capacity = Own.Capacity * 2;
        auto* Items = static_cast<TOwnStorage*>(std::malloc(Capacity * sizeof(TOwnStorage)));
        if (!Items)
            throw std::bad_alloc();
        std::memcpy(Items, Own.Items, Own.Count * sizeof(TOwnStorage));
        if (Own.Items != Own.InPlace)
            std::free(Own.Items);
        Own.Items = Items;
        Own.Capacity = Capacity;
    }
    C.Db().StartTransaction();
    Own.Items[Own.Count++] = TOwnStorage{Zorbel, &C};
}

// Zorbel's entry taken out: its connection, or nullptr.
TZConnection* TakeOwnStorage(const TDBPackageZorbel* Zorbel) {
    TOwnStorages& Own = GOwnStorages;
    for (size_t I = 0; I < Own.Count; ++I)
        if (Own.Items[I].Zorbel == Zorbel) {
            TZConnection* C = Own.Items[I].Connection;
            Own.Items[I] = Own.Items[--Own.Count];
            if (Own.Count == 0 && Own.Items != Own.InPlace) {
                std::free(Own.Items);
                Own.Items = Own.InPlace;
                Own.Capacity = OwnStoragesInPlace;
            }
            return C;
        }
    return nullptr;
}

}  // namespace

void ReleasePackageDatasets() {
    auto& P = Pool();
    ForgetRecentTables();
    while (!P.empty()) {
        TZTable* T = P.begin()->second;
        P.erase(P.begin());
        T->Free();
    }
}

int PackageDatasetCount() { return int(Pool().size()); }

// --- the meta class ------------------------------------------------------------

bool TDBPackageZorbelMeta::TransactionRunning() const {
    if (Z_DBConnection.isEmpty())
        return false;
    // Asked twice per save inside a transaction: the connection found last
    // while the variables and the registry are as they were then, else the
    // registered one by reference (no share of its ownership taken).
    // In line by SameKeptData; any other case out of line, reached by a
    // tail call, so the usual call needs no frame.
    if (!FHeld || FHeldGeneration != TZConnection::Generation() || !SameKeptData(FHeldConnection, Z_DBConnection) ||
        !SameKeptData(FHeldUserName, Z_DBUsername) || !SameKeptData(FHeldPassword, Z_DBPassword)) [[unlikely]]
        return HeldTransactionRunning();
    return FHeld->Connected() && FHeld->Db().InTransaction();
}

[[gnu::noinline]] bool TDBPackageZorbelMeta::HeldTransactionRunning() const {
    if (!FHeld || FHeldGeneration != TZConnection::Generation() || !SameKeptText(FHeldConnection, Z_DBConnection) ||
        !SameKeptText(FHeldUserName, Z_DBUsername) || !SameKeptText(FHeldPassword, Z_DBPassword)) {
        FHeld = &TZConnection::Shared(Z_DBConnection, Z_DBUsername, Z_DBPassword);
        FHeldGeneration = TZConnection::Generation();
        FHeldConnection = KeptText(Z_DBConnection);
        FHeldUserName = KeptText(Z_DBUsername);
        FHeldPassword = KeptText(Z_DBPassword);
    }
    return FHeld->Connected() && FHeld->Db().InTransaction();
}

void TDBPackageZorbelMeta::TransactionCommit() const {
    const auto C = CurrentConnection();
    try {
        C->Db().Commit();
    } catch (...) {
        RollbackQuietly(*C);
        throw;
    }
}

void TDBPackageZorbelMeta::TransactionRollback() const { CurrentConnection()->Db().Rollback(); }

void TDBPackageZorbelMeta::TransactionStart() const {
    if (!Z_DBConnection.isEmpty())
        CurrentConnection()->Db().StartTransaction();
}

// --- the object ------------------------------------------------------------------

Z_IMPLEMENT_CLASS(TDBPackageZorbel) {}

namespace {

// The pool's table for the connection triple and Texts (made when there is
// none), entered as the recent table answered last.
[[gnu::noinline]] TZTable* PoolTable(const TDBZorbelTexts* Texts) {
    const TPoolKey Key{Z_DBConnection, Z_DBUsername, Z_DBPassword, Texts->DataStatement, Texts->KeyField};
    auto& P = Pool();
    auto It = P.find(Key);
    if (It == P.end()) {
        TZTable* T = NewConnectedDataSet<TZTable>();
        T->SQL()->SetText(Texts->DataStatement);
        T->SetKeyFields(Texts->KeyField);
        T->SetKeyedAccess(true);  // every load and save positions by key
        It = P.emplace(Key, T).first;
    }
    RecentTables[RecentTableNext] =
        TRecentTable{KeptText(Z_DBConnection), KeptText(Z_DBUsername), KeptText(Z_DBPassword), Texts, It->second};
    RecentTableHit = RecentTableNext;
    RecentTableNext = (RecentTableNext + 1) % RecentTableCount;
    return It->second;
}

// The table for Texts when RecentMatchesByData did not take the recent
// entry answered last: that entry when RecentMatches does, else another
// recent entry, else the pool's. Out of line, so that GetData's usual
// answer needs no frame.
[[gnu::noinline]] TZTable* TableAfterMiss(const TDBZorbelTexts* Texts) {
    if (const TRecentTable& R = RecentTables[RecentTableHit]; RecentMatches(R, Texts))
        return R.Table;
    if (TZTable* T = OtherRecentTable(Texts))
        return T;
    return PoolTable(Texts);
}

}  // namespace

TDataSet* TDBPackageZorbel::GetData() {
    if (Z_DBConnection.isEmpty())
        return nullptr;
    const TDBZorbelTexts* const T = Texts();
    if (const TRecentTable& R = RecentTables[RecentTableHit]; RecentMatchesByData(R, T)) [[likely]]
        return R.Table;
    return TableAfterMiss(T);
}

void TDBPackageZorbel::Create() {
    Inherited::Create();
    // A table over a table name holds only the rows a search fetched: no
    // record stands at a list index.
    SetIndexHint(-1);
}

static_assert(sizeof(TDBPackageZorbel) == sizeof(TDBZorbel), "the package object adds no field");

TDBPackageZorbel::~TDBPackageZorbel() {
    if (GOwnStorages.Count != 0)
        TakeOwnStorage(this);
}

bool TDBPackageZorbel::PrepareData() {
    TRunningSave* S = GInnermostSave;
    while (S && S->Zorbel != this)
        S = S->Outer;
    if (!S || S->Prepares++ == 0)
        DropRows(Dataset());
    return false;
}

void TDBPackageZorbel::Save(qint32 ObjectLevel) {
    TRunningSave Frame{this, 0, GInnermostSave};
    GInnermostSave = &Frame;
    try {
        Inherited::Save(ObjectLevel);
    } catch (...) {
        GInnermostSave = Frame.Outer;
        throw;
    }
    GInnermostSave = Frame.Outer;
}

void TDBPackageZorbel::UnPrepareData() { DropRows(Dataset()); }

inline bool TDBPackageZorbel::KeyGotoValueOn(TDataSet* DS, const Variant& Key) {
    if (DS && DS->State() == dsBrowse && DS->IsEmpty())
        return KeyGotoValueUnOptimized(Key);
    return Inherited::KeyGotoValue(Key);
}

bool TDBPackageZorbel::KeyGotoValue(const Variant& Key) { return KeyGotoValueOn(Dataset(), Key); }

bool TDBPackageZorbel::Synchronize() {
    // An open dataset, a stored object and this class's KeyGotoValue (told
    // by the function the virtual resolves to): the inherited Synchronize's
    // call taken here, without its second call through the table.
    if (TDataSet* DS = Dataset(); DS && DS->Active() && KeyValid(Key()) &&
                                  Z_VIRTUAL_RESOLVES_TO(this, TZorbel, KeyGotoValue, TDBPackageZorbel)) [[likely]]
        return KeyGotoValueOn(DS, Key());
    if (Dataset() && !Dataset()->Active() && KeyValid(Key()))
        Dataset()->SetActive(true);
    return Inherited::Synchronize();
}

void TDBPackageZorbel::TStart() {
    // Inside a transaction the storage transaction is the class's (no class lookup per save).
    if (GOwnStorages.Count != 0 || (Dataset() && !Transaction()->Active())) [[unlikely]]
        StartOwnStorage();
    Inherited::TStart();
}

[[gnu::noinline]] void TDBPackageZorbel::StartOwnStorage() {
    if (GOwnStorages.Count != 0)
        TakeOwnStorage(this);
    TZDataSet* D = Dataset() && !Transaction()->Active() ? Dataset()->As<TZDataSet>() : nullptr;
    if (D) {
        TZConnection& C = D->Connection();
        IDbConnection& Db = C.Db();
        if (!Db.ReadOnly() && !Db.InTransaction())
            BeginOwnStorage(this, C);
    }
}

void TDBPackageZorbel::TCommit() {
    if (GOwnStorages.Count != 0) [[unlikely]]
        CommitOwnStorage();
    Inherited::TCommit();
}

[[gnu::noinline]] void TDBPackageZorbel::CommitOwnStorage() {
    if (TZConnection* C = TakeOwnStorage(this)) {
        try {
            C->Db().Commit();
        } catch (...) {
            RollbackQuietly(*C);
            Inherited::TRollback();
            throw;
        }
    }
}

void TDBPackageZorbel::TRollback() {
    if (TZConnection* C = GOwnStorages.Count == 0 ? nullptr : TakeOwnStorage(this)) {
        try {
            if (C->Db().InTransaction())
                C->Db().Rollback();
        } catch (...) {
            Inherited::TRollback();
            throw;
        }
    }
    Inherited::TRollback();
}

// --- the list --------------------------------------------------------------------

Z_IMPLEMENT_CLASS(TDBPackageZorbelList) {}

TDataSet* TDBPackageZorbelList::GetData(const QString& SQL) {
    if (Z_DBConnection.isEmpty())
        return nullptr;
    QString Text = SQL;
    if (!SQLIsSelect(Text)) {
        // A table name (the list passes one that holds a blank as it
        // stands): all its columns, so the filter, the cluster and the
        // index order the list gives the dataset find the columns they
        // name.
        Text = QStringLiteral("SELECT * FROM ") + CurrentConnection()->Db().Dialect().QuoteIdentifier(SQL.trimmed());
    }
    TZQuery* Q = NewConnectedDataSet<TZQuery>();
    Q->SQL()->SetText(Text);
    return Q;
}

void TDBPackageZorbelList::ReleaseData(TDataSet* DataSet) {
    if (DataSet)
        DataSet->Free();
}

TZSQLDateStyle TDBPackageZorbelList::SQLDateStyle(TDataSet* DataSet) {
    if (TZDataSet* D = DataSet ? DataSet->As<TZDataSet>() : nullptr)
        return PackageDateStyle(D->Connection().Backend());
    return PackageDateStyle(DbBackendFor(Z_DBConnection));
}
