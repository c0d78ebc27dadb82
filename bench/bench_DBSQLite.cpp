// bench_DBSQLite - the data-access library's datasets over SQLite against
// the raw sqlite3 C API, side by side in one run on one temporary file
// holding bench(ID INTEGER PRIMARY KEY, NAME TEXT NOT NULL, CITY TEXT,
// AMOUNT REAL) with 100,000 rows. Best of 5 rounds each:
//   lookup: TZTable.Locate by ID plus three FieldByName reads over shuffled
//           keys, against a raw prepared SELECT by key (one read transaction);
//   scan:   TZQuery open and scan of "SELECT ID FROM bench", against a raw
//           step loop;
//   insert: 10,000 Append/Post in one transaction, against raw prepared
//           inserts in one transaction.
// The same three with Qt's SQLite driver (QSqlQuery) as a peer, when Qt's
// SQL module is present. Prints each time and the ratios dataset / raw and
// dataset / Qt.
//
// Then the kernel over the same file (debug report off; status events
// delivered between rounds, untimed), each operation beside four peers
// doing the same work on the same rows:
//   bound:  the least the design needs: raw sqlite3 on a connection tuned
//           as the kernel's (page cache, memory map) doing the storage work,
//           plus the least object work - one heap object holding the
//           row's values, one cache entry, the status events' records
//           appended without texts (list load: one contiguous entry per
//           row and the load's events);
//   tuned:  the raw SQL alone on the kernel's tuning;
//   raw:    the raw SQL alone on an untuned connection;
//   Qt:     Qt's SQLite driver.
// The operations:
//   load by key: GetZorbel(TBenchRow, key) over 100,000 shuffled keys, the
//           cache emptied first, no transaction;
//   list load: TBenchRowList "bench" activated and read to its last entry
//           (one synchronous slice), and with read-ahead off;
//   save new: 10,000 new TBenchRow, three properties each, saved inside
//           Transaction()->Start() ... Commit();
//   save changed: 10,000 loaded TBenchRow, one property changed each,
//           saved inside Transaction()->Start() ... Commit().
//   memory: MemoryCount (1,000,000) TBenchRow loaded by GetZorbel in key
//           order from the table (its rows past RowCount added for this,
//           untimed, and deleted afterwards); the heap per cached object
//           beside its goal (<= 200 bytes), then the heap left per object
//           after the cache is emptied (ClearAll) beside its goal (<= 10
//           bytes). Heap: glibc's bytes in use (mallinfo2: uordblks plus
//           hblkhd, so malloc's own overhead counts) less SQLite's own
//           (its page cache is the database's, not the objects'), against
//           the figure before the objects were made (one object loaded and
//           the cache emptied first, so the shared dataset exists).
// The kernel and its peers run alternately, round by round (best of 5
// each), so that a change in the machine's pace falls on all of them
// alike.
// Each line prints the times per item, kernel / bound beside its goal
// (<= 1.3), kernel / tuned and kernel / raw, and kernel / Qt beside its
// goal (<= 0.4 for list loads, <= 0.67 for saves: 2.5 and 1.5 x Qt's
// speed). A missed goal also prints the kernel's time split: SQL (the
// driver's steps, timed in an extra round on wrapped connections so
// neither the wrapper nor the clock is in the ratios), object work (the
// rest) and the status events' delivery; and the page faults per 1,000
// items in the best rounds of the kernel and of the bound (memory the heap
// gave back to the system and takes again costs a fault per 4 KB: several
// microseconds each on a virtual machine).
//
// --quick runs every measurement on a few rows, once (its ratios mean
// nothing; tests run the program to its end with it).
// For profiling one operation: bench_DBSQLite --kernel load|list|save|change|memory
// runs only that kernel measurement and its peers (no dataset comparison).
// Instructions per item: valgrind --tool=callgrind --collect-atstart=no
// bench_DBSQLite --kernel <op> --instructions kernel|bound counts only the
// timed part of one round of the kernel (or of the bound), every
// measurement running one round.
#include "Application.h"
#include "BenchRow.h"
#include "Classes.h"
#include "DbHooked.h"
#include "ZDataSet.h"
#include "Z_BDE.h"
#include "Z_Cache.h"
#include "Z_Debug.h"
#include "Z_System.h"
#include "Z_Transaction.h"

#include <QCoreApplication>
#ifdef ZBENCH_QT_PEER
#include <QSqlDatabase>
#include <QSqlQuery>
#endif
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <malloc.h>
#include <random>
#include <sqlite3.h>
#include <sys/resource.h>
#include <valgrind/callgrind.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The sizes of a measurement; --quick takes small ones (a run through
// every path in seconds, for tests that run the program to its end).
int RowCount = 100000;
int LookupCount = 20000;
int InsertCount = 10000;
int Rounds = 5;  // 1 with --quick and --instructions

// Removes the rows a measurement added after the filled ones.
QByteArray DeleteAdded() { return "DELETE FROM bench WHERE ID > " + QByteArray::number(RowCount); }

using Clock = std::chrono::steady_clock;

// --instructions kernel|bound: under callgrind (--collect-atstart=no), only
// the timed part of the kernel's rounds, or of the bound's, is counted.
bool CountKernel = false;
bool CountBound = false;
void CountInstructions(bool On) {
    if (On)
        CALLGRIND_TOGGLE_COLLECT;
}

double Seconds(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

template<class F>
double Best(F Fn) {
    double B = 1e30;
    for (int R = 0; R < Rounds; ++R) B = std::min(B, Fn());
    return B;
}

void Exec(sqlite3* Db, const char* SQL) {
    char* Err = nullptr;
    if (sqlite3_exec(Db, SQL, nullptr, nullptr, &Err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", SQL, Err);
        std::exit(1);
    }
}

sqlite3_stmt* Prepare(sqlite3* Db, const char* SQL) {
    sqlite3_stmt* S = nullptr;
    if (sqlite3_prepare_v2(Db, SQL, -1, &S, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", SQL, sqlite3_errmsg(Db));
        std::exit(1);
    }
    return S;
}

void Fill(const QString& Path) {
    sqlite3* Db = nullptr;
    sqlite3_open(Path.toUtf8().constData(), &Db);
    Exec(Db, "CREATE TABLE bench(ID INTEGER PRIMARY KEY, NAME TEXT NOT NULL, CITY TEXT, AMOUNT REAL)");
    Exec(Db, "BEGIN");
    sqlite3_stmt* S = Prepare(Db, "INSERT INTO bench VALUES (?, ?, ?, ?)");
    for (int i = 1; i <= RowCount; ++i) {
        const QByteArray Name = "Name " + QByteArray::number(i);
        const QByteArray City = "City " + QByteArray::number(i % 100);
        sqlite3_bind_int(S, 1, i);
        sqlite3_bind_text(S, 2, Name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(S, 3, City.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(S, 4, i * 1.25);
        sqlite3_step(S);
        sqlite3_reset(S);
    }
    sqlite3_finalize(S);
    Exec(Db, "COMMIT");
    sqlite3_close(Db);
}

// One round of the raw lookups: a prepared SELECT by key per key in one read
// transaction, the texts made QStrings.
double RawLookupRound(sqlite3* Db, const std::vector<int>& Keys, long& Sink) {
    sqlite3_stmt* S = Prepare(Db, "SELECT ID, NAME, CITY, AMOUNT FROM bench WHERE ID = ?");
    const auto T0 = Clock::now();
    Exec(Db, "BEGIN");
    for (int K : Keys) {
        sqlite3_bind_int(S, 1, K);
        if (sqlite3_step(S) == SQLITE_ROW) {
            const QString Name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(S, 1)));
            const QString City = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(S, 2)));
            Sink += Name.size() + City.size() + long(sqlite3_column_double(S, 3));
        }
        sqlite3_reset(S);
    }
    Exec(Db, "COMMIT");
    const double T = Seconds(T0);
    sqlite3_finalize(S);
    return T;
}

// One round of Count raw inserts in one transaction; the rows are deleted
// afterwards, untimed.
double RawInsertRound(sqlite3* Db, int Count) {
    sqlite3_stmt* S = Prepare(Db, "INSERT INTO bench(NAME, CITY, AMOUNT) VALUES (?, ?, ?)");
    const auto T0 = Clock::now();
    Exec(Db, "BEGIN");
    for (int i = 0; i < Count; ++i) {
        const QByteArray Name = "New " + QByteArray::number(i);
        sqlite3_bind_text(S, 1, Name.constData(), int(Name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(S, 2, "Leiden", 6, SQLITE_STATIC);
        sqlite3_bind_double(S, 3, i * 0.5);
        sqlite3_step(S);
        sqlite3_reset(S);
    }
    Exec(Db, "COMMIT");
    const double T = Seconds(T0);
    sqlite3_finalize(S);
    Exec(Db, DeleteAdded().constData());
    return T;
}

#ifdef ZBENCH_QT_PEER
// The same two with Qt's driver.
double QtLookupRound(QSqlDatabase& QDb, const std::vector<int>& Keys, long& Sink) {
    QSqlQuery Q(QDb);
    Q.prepare(QStringLiteral("SELECT ID, NAME, CITY, AMOUNT FROM bench WHERE ID = ?"));
    const auto T0 = Clock::now();
    QDb.transaction();
    for (int K : Keys) {
        Q.bindValue(0, K);
        Q.exec();
        if (Q.next())
            Sink += Q.value(1).toString().size() + Q.value(2).toString().size() + long(Q.value(3).toDouble());
    }
    QDb.commit();
    return Seconds(T0);
}

double QtInsertRound(QSqlDatabase& QDb, int Count) {
    QSqlQuery Q(QDb);
    Q.prepare(QStringLiteral("INSERT INTO bench(NAME, CITY, AMOUNT) VALUES (?, ?, ?)"));
    const auto T0 = Clock::now();
    QDb.transaction();
    for (int i = 0; i < Count; ++i) {
        Q.bindValue(0, QStringLiteral("New ") + QString::number(i));
        Q.bindValue(1, QStringLiteral("Leiden"));
        Q.bindValue(2, i * 0.5);
        Q.exec();
    }
    QDb.commit();
    const double T = Seconds(T0);
    QSqlQuery(QString::fromLatin1(DeleteAdded()), QDb);
    return T;
}
#endif

// Qt: the Qt peer's time (0 when it is not built).
void Report(const char* What, double Raw, double Qt, double Ds, int Count) {
    std::printf("%-7s raw %6.0f ns/item  Qt %6.0f ns/item  dataset %6.0f ns/item  dataset/raw %5.2f  dataset/Qt %5.2f\n",
                What, Raw * 1e9 / Count, Qt * 1e9 / Count, Ds * 1e9 / Count, Ds / Raw, Qt > 0 ? Ds / Qt : 0.0);
}


// --- the kernel -------------------------------------------------------------------

int KernelRounds = 5;  // 1 with --quick and --instructions

// The kernel operation asked for on the command line ("" runs them all).
QString OnlyKernel;
bool Runs(const char* What) { return OnlyKernel.isEmpty() || OnlyKernel == QLatin1String(What); }
int KernelLoadCount = 100000;
int KernelSaveCount = 10000;
int MemoryCount = 1000000;  // objects cached for the memory measurement

// The goals of the memory measurement, in heap bytes per object.
constexpr double MemoryGoalCached = 200;
constexpr double MemoryGoalLeft = 10;


class TBenchRowList : public TBDEZorbelList {
    Z_DECLARE_CLASS(TBenchRowList, TBDEZorbelList)
public:
    void Create(TZorbelClass ZorbelClass, TZorbel* Parent) override {
        Inherited::Create(ZorbelClass ? ZorbelClass : &TBenchRow::ClassInfo(), Parent);
    }
    void Initialize() override {
        Inherited::Initialize();
        SetZorbelKeyField(QStringLiteral("ID"));
        SetDataStatement(QStringLiteral("bench"));
    }

protected:
    TBenchRowList() = default;
};
Z_IMPLEMENT_CLASS(TBenchRowList) {}

// The driver's share of the time: every step that reaches the database.
double SqlSeconds = 0;
bool TimingSql = false;

class TTimedConnection : public TDbHookedConnection {
public:
    using TDbHookedConnection::TDbHookedConnection;
    void Step(TDbStep /*Kind*/, const std::function<void()>& Run) override {
        if (!TimingSql)
            return Run();
        const auto T0 = Clock::now();
        Run();
        SqlSeconds += Seconds(T0);
    }
};

std::unique_ptr<IDbConnection> TimedWrap(std::unique_ptr<IDbConnection> Inner) {
    return std::make_unique<TTimedConnection>(std::move(Inner));
}

// Delivers the waiting status events; answers how long that took.
double DeliverEvents() {
    const auto T0 = Clock::now();
    QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0);
    QCoreApplication::processEvents();
    return Seconds(T0);
}

void EmptyCache() {
    Z_LIBRARYCLOSEACTION = lcaDiscardChanges;
    ZorbelSystem()->Cache()->ClearAll();
    Z_LIBRARYCLOSEACTION = lcaSaveChanges;
    DeliverEvents();
}

// One kernel measurement: best time, and the split of that round; the
// page faults of the best rounds of the kernel and of its bound.
struct TKernelTime {
    double Total = 1e30;
    double Sql = 0;
    double Events = 0;
    long Faults = 0;
    long BoundFaults = 0;
};

// The page faults of the process so far (minor and major).
long PageFaults() {
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    return U.ru_minflt + U.ru_majflt;
}

// Connections made from now on pass the timing wrapper (On) or not: the
// cache, the shared datasets and the connections go first.
void UseTimedConnections(bool On) {
    EmptyCache();
    ReleasePackageDatasets();
    TZConnection::ReleaseAll();
    QCoreApplication::processEvents();
    SetDbConnectionWrapper(On ? &TimedWrap : nullptr);
}

// A further peer of the kernel: its round (answering its seconds) and
// where its best time goes.
struct TPeerRound {
    double* Best;
    std::function<double()> Round;
};

// The kernel and its peers, side by side: each of KernelRounds rounds runs
// the further peers' rounds (Peers, in their order), the bound's round
// (BoundRound), then the kernel's on plain connections, so that a change
// in the machine's pace between rounds falls on all of them alike; each
// keeps its best (the bound's into BoundBest). Each side frees its objects
// after its round, untimed, so both start on a heap just emptied by the
// other. Then one more kernel round on connections whose steps are timed,
// for the split: neither the wrapper's nor the clock's cost is in the
// ratios. Counting the kernel's instructions runs no peer's round: the
// count stays the kernel's own work on a heap the bound did not just empty.
template<class BoundFn, class Setup, class F, class Teardown>
TKernelTime KernelBest(double& BoundBest, BoundFn&& BoundRound, std::initializer_list<TPeerRound> Peers,
                       Setup&& Before, F&& Fn, Teardown&& After) {
    TKernelTime Best;
    BoundBest = 1e30;
    for (const TPeerRound& P : Peers)
        *P.Best = 1e30;
    for (int R = 0; R <= KernelRounds; ++R) {
        const bool Split = R == KernelRounds;
        if (Split) {
            UseTimedConnections(true);
        } else if (!CountKernel) {
            for (const TPeerRound& P : Peers)
                *P.Best = std::min(*P.Best, P.Round());
            const long F0 = PageFaults();
            const double B = BoundRound();
            if (B < BoundBest) {
                BoundBest = B;
                Best.BoundFaults = PageFaults() - F0;
            }
        }
        Before();
        SqlSeconds = 0;
        TimingSql = Split;
        CountInstructions(CountKernel && !Split);
        const long F0 = PageFaults();
        const auto T0 = Clock::now();
        Fn();
        const double T = Seconds(T0);
        const long Faults = PageFaults() - F0;
        CountInstructions(CountKernel && !Split);
        TimingSql = false;
        const double Events = DeliverEvents();
        After();
        if (Split)
            UseTimedConnections(false);
        if (Split) {
            // The timed round's SQL share, applied to the best round.
            Best.Sql = T > 0 ? Best.Total * std::min(1.0, SqlSeconds / T) : 0;
            Best.Events = Events;
        } else if (T < Best.Total) {
            Best.Total = T;
            Best.Faults = Faults;
        }
    }
    return Best;
}

// --- the peers of the kernel ------------------------------------------------------

// A connection tuned as the kernel's SQLite connection is (page cache,
// memory map).
sqlite3* OpenTuned(const QString& Path) {
    sqlite3* Db = nullptr;
    sqlite3_open_v2(Path.toUtf8().constData(), &Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    Exec(Db, "PRAGMA cache_size = -32768");
    Exec(Db, "PRAGMA mmap_size = 268435456");
    return Db;
}

// The bound's object: the row's values on the heap.
struct TBoundRow {
    qint64 Key = 0;
    QString Name, City;
    double Amount = 0;
};

// A status event's record as a queue holds one: plain values, no text.
struct TBoundStatus {
    const char* Format;
    const void* Name;
    void* Sender;
    quint64 Serial;
    qint64 SecondInt;
    float Progress;
    quint8 Event;
};

// The bound's object work: the cache (one entry per object) and the
// status records.
struct TBound {
    std::unordered_map<qint64, TBoundRow*> Cache;
    std::vector<TBoundStatus> Events;
    void Status(int Count, TBoundRow* R) {
        for (int I = 0; I < Count; ++I)
            Events.push_back({"%s", &Events, R, quint64(R->Key), R->Key, 0, quint8(I)});
    }
    // Untimed: frees the objects and the records.
    void Clear() {
        for (auto& E : Cache) delete E.second;
        Cache = {};
        Events = {};
    }
};

// Ends a timed round of a peer (Bound null) or of the bound: commits, stops
// the clock and the instruction count, then, untimed, frees the statement
// and the bound's objects; answers the round's seconds.
double EndBoundRound(sqlite3* Db, sqlite3_stmt* S, Clock::time_point T0, TBound* Bound) {
    Exec(Db, "COMMIT");
    const double T = Seconds(T0);
    CountInstructions(CountBound && Bound);
    sqlite3_finalize(S);
    if (Bound)
        Bound->Clear();
    return T;
}

// The status events the kernel queues per item of an operation (counted
// once by a listener, outside the timed rounds): the bound appends as many.
class TEventCounter : public TZorbelInterface {
    Z_DECLARE_CLASS(TEventCounter, TZorbelInterface)
public:
    int Count = 0;
    void DoOnStatus(TZStatusEvent, TObject*, float, const QString&) override { ++Count; }

protected:
    TEventCounter() = default;
};
Z_IMPLEMENT_CLASS(TEventCounter) {}

template<class F>
int CountEvents(F&& Fn) {
    auto* L = NewInstanceOf<TEventCounter>();
    L->Create(nullptr);
    TZStatusEvents All;
    for (int E = 0; E < ZStatusEventCount; ++E)
        All.Include(TZStatusEvent(E));
    L->SetStatusEvents(All);
    DeliverEvents();
    L->Count = 0;
    Fn();
    DeliverEvents();
    const int N = L->Count;
    L->Destroy();
    return N;
}

// Load by key: a prepared SELECT per key in one read transaction; Bound
// also makes the object, its cache entry and its status records.
double LookupRound(sqlite3* Db, const std::vector<int>& Keys, TBound* Bound, int EventsPerItem, long& Sink) {
    sqlite3_stmt* S = Prepare(Db, "SELECT NAME, CITY, AMOUNT FROM bench WHERE ID = ?");
    CountInstructions(CountBound && Bound);
    const auto T0 = Clock::now();
    Exec(Db, "BEGIN");
    for (int K : Keys) {
        sqlite3_bind_int64(S, 1, K);
        if (sqlite3_step(S) == SQLITE_ROW) {
            const auto Text = [&](int C) {
                return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(S, C)),
                                         sqlite3_column_bytes(S, C));
            };
            if (Bound) {
                auto* R = new TBoundRow{K, Text(0), Text(1), sqlite3_column_double(S, 2)};
                Bound->Cache.emplace(R->Key, R);
                Bound->Status(EventsPerItem, R);
                Sink += R->Name.size();
            } else {
                Sink += Text(0).size() + Text(1).size() + long(sqlite3_column_double(S, 2));
            }
        }
        sqlite3_reset(S);
    }
    return EndBoundRound(Db, S, T0, Bound);
}

// List load: the keys of every row; Bound stores them as contiguous
// entries (key and object slot) and appends the load's status records.
double ListRound(sqlite3* Db, bool Bound, int Events, long& Sink) {
    struct TEntry {
        qint64 Key;
        void* Object;
    };
    CountInstructions(CountBound && Bound);
    const auto T0 = Clock::now();
    std::vector<TEntry> Entries;
    std::vector<qint64> Ids;
    std::vector<TBoundStatus> Status;
    sqlite3_stmt* S = Prepare(Db, "SELECT bench.ID FROM bench");
    while (sqlite3_step(S) == SQLITE_ROW) {
        if (Bound)
            Entries.push_back({sqlite3_column_int64(S, 0), nullptr});
        else
            Ids.push_back(sqlite3_column_int64(S, 0));
    }
    sqlite3_finalize(S);
    for (int I = 0; Bound && I < Events; ++I)
        Status.push_back({"%s", &Status, &Entries, 0, 0, 0, quint8(I)});
    Sink += long(Entries.size() + Ids.size());
    const double T = Seconds(T0);
    CountInstructions(CountBound && Bound);
    return T;
}

// Save new: Count inserts in one transaction; Bound also makes each
// object, takes the new row's key, caches it and appends its status
// records. The rows go afterwards, untimed.
double InsertRound(sqlite3* Db, int Count, TBound* Bound, int EventsPerItem) {
    sqlite3_stmt* S = Prepare(Db, "INSERT INTO bench(NAME, CITY, AMOUNT) VALUES (?, ?, ?)");
    CountInstructions(CountBound && Bound);
    const auto T0 = Clock::now();
    Exec(Db, "BEGIN");
    for (int i = 0; i < Count; ++i) {
        if (Bound) {
            auto* R = new TBoundRow{0, QStringLiteral("New ") + QString::number(i), QStringLiteral("Leiden"), i * 0.5};
            const QByteArray Name = R->Name.toUtf8();
            const QByteArray City = R->City.toUtf8();
            sqlite3_bind_text(S, 1, Name.constData(), int(Name.size()), SQLITE_STATIC);
            sqlite3_bind_text(S, 2, City.constData(), int(City.size()), SQLITE_STATIC);
            sqlite3_bind_double(S, 3, R->Amount);
            sqlite3_step(S);
            sqlite3_reset(S);
            R->Key = sqlite3_last_insert_rowid(Db);
            Bound->Cache.emplace(R->Key, R);
            Bound->Status(EventsPerItem, R);
            continue;
        }
        const QByteArray Name = "New " + QByteArray::number(i);
        sqlite3_bind_text(S, 1, Name.constData(), int(Name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(S, 2, "Leiden", 6, SQLITE_STATIC);
        sqlite3_bind_double(S, 3, i * 0.5);
        sqlite3_step(S);
        sqlite3_reset(S);
    }
    const double T = EndBoundRound(Db, S, T0, Bound);
    Exec(Db, DeleteAdded().constData());
    return T;
}

// Save changed: the rows of Keys updated (all three columns, by key) in
// one transaction, one value changed; Bound works on objects it loaded
// before (untimed) and appends their status records.
double UpdateRound(sqlite3* Db, const std::vector<int>& Keys, TBound* Bound, int EventsPerItem, int Round) {
    std::vector<TBoundRow*> Rows;
    if (Bound) {
        long Ignored = 0;
        sqlite3_stmt* L = Prepare(Db, "SELECT NAME, CITY, AMOUNT FROM bench WHERE ID = ?");
        for (int K : Keys) {
            sqlite3_bind_int64(L, 1, K);
            sqlite3_step(L);
            auto* R = new TBoundRow{K, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(L, 0))),
                                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(L, 1))),
                                    sqlite3_column_double(L, 2)};
            sqlite3_reset(L);
            Bound->Cache.emplace(R->Key, R);
            Rows.push_back(R);
        }
        sqlite3_finalize(L);
        Ignored += long(Rows.size());
    }
    sqlite3_stmt* S = Prepare(Db, "UPDATE bench SET NAME = ?, CITY = ?, AMOUNT = ? WHERE ID = ?");
    CountInstructions(CountBound && Bound);
    const auto T0 = Clock::now();
    Exec(Db, "BEGIN");
    for (size_t I = 0; I < Keys.size(); ++I) {
        const double Amount = Keys[I] * 1.25 + Round;
        // Bound without a copy: the texts live until the step has run.
        QByteArray Name, City;
        if (Bound) {
            TBoundRow* R = Rows[I];
            R->Amount = Amount;
            Name = R->Name.toUtf8();
            City = R->City.toUtf8();
            sqlite3_bind_text(S, 1, Name.constData(), int(Name.size()), SQLITE_STATIC);
            sqlite3_bind_text(S, 2, City.constData(), int(City.size()), SQLITE_STATIC);
            sqlite3_bind_double(S, 3, R->Amount);
            sqlite3_bind_int64(S, 4, R->Key);
            Bound->Status(EventsPerItem, R);
        } else {
            Name = "Name " + QByteArray::number(Keys[I]);
            City = "City " + QByteArray::number(Keys[I] % 100);
            sqlite3_bind_text(S, 1, Name.constData(), int(Name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(S, 2, City.constData(), int(City.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(S, 3, Amount);
            sqlite3_bind_int64(S, 4, Keys[I]);
        }
        sqlite3_step(S);
        sqlite3_reset(S);
    }
    return EndBoundRound(Db, S, T0, Bound);
}

#ifdef ZBENCH_QT_PEER
double QtListRound(QSqlDatabase& QDb, long& Sink) {
    const auto T0 = Clock::now();
    QSqlQuery Q(QDb);
    Q.setForwardOnly(true);
    Q.exec(QStringLiteral("SELECT bench.ID FROM bench"));
    std::vector<qint64> Ids;
    while (Q.next())
        Ids.push_back(Q.value(0).toLongLong());
    Sink += long(Ids.size());
    return Seconds(T0);
}

double QtUpdateRound(QSqlDatabase& QDb, const std::vector<int>& Keys, int Round) {
    QSqlQuery Q(QDb);
    Q.prepare(QStringLiteral("UPDATE bench SET NAME = ?, CITY = ?, AMOUNT = ? WHERE ID = ?"));
    const auto T0 = Clock::now();
    QDb.transaction();
    for (int K : Keys) {
        Q.bindValue(0, QStringLiteral("Name ") + QString::number(K));
        Q.bindValue(1, QStringLiteral("City ") + QString::number(K % 100));
        Q.bindValue(2, K * 1.25 + Round);
        Q.bindValue(3, K);
        Q.exec();
    }
    QDb.commit();
    return Seconds(T0);
}
#endif

// The peers' times of one operation (0: not measured).
struct TPeers {
    double Bound = 0, Tuned = 0, Raw = 0, Qt = 0;
};

// Prints one kernel line: times per item, the ratios beside their goals
// (QtGoal 0: none against Qt).
void KernelReport(const char* What, const TPeers& P, const TKernelTime& K, int Count, double QtGoal) {
    const double ToBound = K.Total / P.Bound;
    const double ToQt = P.Qt > 0 ? K.Total / P.Qt : 0;
    const bool Missed = ToBound > 1.3 || (P.Qt > 0 && QtGoal > 0 && ToQt > QtGoal);
    const auto Ns = [&](double T) { return T * 1e9 / Count; };
    std::printf("%-13s bound %6.0f ns  tuned %6.0f ns  raw %6.0f ns  Qt %6.0f ns  kernel %6.0f ns | "
                "kernel/bound %5.2f (goal <= 1.30)  kernel/tuned %5.2f  kernel/raw %5.2f  "
                "kernel/Qt %5.2f %s%s\n",
                What, Ns(P.Bound), Ns(P.Tuned), Ns(P.Raw), Ns(P.Qt), Ns(K.Total), ToBound, K.Total / P.Tuned,
                K.Total / P.Raw, ToQt, QtGoal > 0 ? qPrintable(QStringLiteral("(goal <= %1)").arg(QtGoal, 0, 'f', 2)) : "",
                Missed ? "  MISSED" : "");
    if (Missed)
        std::printf("%-13s   split: SQL %6.0f ns, object work %6.0f ns, status events %6.0f ns (per item); "
                    "page faults per 1,000 items: kernel %.1f, bound %.1f\n",
                    "", Ns(K.Sql), Ns(K.Total - K.Sql), Ns(K.Events), K.Faults * 1000.0 / Count,
                    K.BoundFaults * 1000.0 / Count);
}

// The heap in use now (malloc's overhead included), less SQLite's own.
double HeapBytes() {
    const struct mallinfo2 M = mallinfo2();
    return double(M.uordblks) + double(M.hblkhd) - double(sqlite3_memory_used());
}

// The memory measurement (see the file comment): heap bytes per cached
// object, and per object left once the cache is emptied.
struct TMemory {
    double Cached = 0;
    double Left = 0;
    double LoadSeconds = 0;
};
TMemory MeasureMemory(sqlite3* Tuned, long& Sink) {
    if (MemoryCount > RowCount) {
        Exec(Tuned, "BEGIN");
        sqlite3_stmt* S = Prepare(Tuned, "INSERT INTO bench VALUES (?, ?, ?, ?)");
        for (int i = RowCount + 1; i <= MemoryCount; ++i) {
            const QByteArray Name = "Name " + QByteArray::number(i);
            const QByteArray City = "City " + QByteArray::number(i % 100);
            sqlite3_bind_int(S, 1, i);
            sqlite3_bind_text(S, 2, Name.constData(), int(Name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(S, 3, City.constData(), int(City.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(S, 4, i * 1.25);
            sqlite3_step(S);
            sqlite3_reset(S);
        }
        sqlite3_finalize(S);
        Exec(Tuned, "COMMIT");
    }
    const TZorbelClass Cls = &TBenchRow::ClassInfo();
    const auto Load = [&](int Key) {
        Sink += long(static_cast<TBenchRow*>(ZorbelSystem()->GetZorbel(Cls, Variant(qint32(Key))))->Name().size());
    };
    EmptyCache();
    Load(1);
    EmptyCache();
    TMemory M;
    const double Before = HeapBytes();
    const auto T0 = Clock::now();
    for (int K = 1; K <= MemoryCount; ++K)
        Load(K);
    M.LoadSeconds = Seconds(T0);
    DeliverEvents();
    M.Cached = (HeapBytes() - Before) / MemoryCount;
    EmptyCache();
    M.Left = (HeapBytes() - Before) / MemoryCount;
    if (MemoryCount > RowCount)
        Exec(Tuned, DeleteAdded().constData());
    return M;
}

void KernelHalf(const QString& Path, sqlite3* Db, long& Sink) {
    DbgReports(false);
    SetDbConnectionWrapper(nullptr);
    TZConnection::ReleaseAll();
    Z_DBConnection = Path;
    Z_DBUsername.clear();
    Z_DBPassword.clear();
    ZorbelSystem();
    sqlite3* Tuned = OpenTuned(Path);

    std::vector<int> Keys(KernelLoadCount);
    for (int I = 0; I < KernelLoadCount; ++I)
        Keys[size_t(I)] = I + 1;
    std::shuffle(Keys.begin(), Keys.end(), std::mt19937(7));
    const std::vector<int> ChangeKeys(Keys.begin(), Keys.begin() + KernelSaveCount);

    TPeers PLoad, PList, PListNoReadAhead, PSave, PChange;
    TKernelTime KLoad, KList, KListNoReadAhead, KSave, KChange;
    const TZorbelClass Cls = &TBenchRow::ClassInfo();
#ifdef ZBENCH_QT_PEER
    QSqlDatabase QDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kernel"));
    QDb.setDatabaseName(Path);
    QDb.open();
#endif
    const auto LoadRows = [&](const std::vector<int>& Which) {
        for (int K : Which)
            Sink += long(static_cast<TBenchRow*>(ZorbelSystem()->GetZorbel(Cls, Variant(qint32(K))))->Name().size());
    };
    TBound Bound;

    // --- load by key
    if (Runs("load")) {
        EmptyCache();
        const int Events = CountEvents([&] { LoadRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}); }) / 10;
        KLoad = KernelBest(PLoad.Bound, [&] { return LookupRound(Tuned, Keys, &Bound, Events, Sink); },
                           {{&PLoad.Tuned, [&] { return LookupRound(Tuned, Keys, nullptr, 0, Sink); }},
                            {&PLoad.Raw, [&] { return LookupRound(Db, Keys, nullptr, 0, Sink); }},
#ifdef ZBENCH_QT_PEER
                            {&PLoad.Qt, [&] { return QtLookupRound(QDb, Keys, Sink); }},
#endif
                           },
                           [] { EmptyCache(); }, [&] { LoadRows(Keys); }, [] { EmptyCache(); });
        EmptyCache();
    }

    // --- list load
    if (Runs("list")) {
        TBenchRowList* List = nullptr;
        const auto NewList = [&](bool ReadAhead) {
            List = static_cast<TBenchRowList*>(NewZorbelList(&TBenchRowList::ClassInfo(), nullptr, nullptr));
            List->SetReadAhead(ReadAhead);
        };
        const auto LoadList = [&] {
            List->SetActive(true);
            Sink += long(CInt64(List->Keys(List->Count() - 1)));
        };
        // Each load's own status events: without read-ahead, every row is
        // a slice of its own, with its progress report.
        const auto LoadEvents = [&](bool ReadAhead) {
            NewList(ReadAhead);
            const int Events = CountEvents(LoadList);
            FreeZorbelList(List, false);
            DeliverEvents();
            return Events;
        };
        const int Events = LoadEvents(true);
        const int EventsNoReadAhead = LoadEvents(false);
        const auto ListLoad = [&](bool ReadAhead, TPeers& P) {
            const int LoadEvents = ReadAhead ? Events : EventsNoReadAhead;
            return KernelBest(P.Bound, [&] { return ListRound(Tuned, true, LoadEvents, Sink); },
                              {{&P.Tuned, [&] { return ListRound(Tuned, false, 0, Sink); }},
                               {&P.Raw, [&] { return ListRound(Db, false, 0, Sink); }},
#ifdef ZBENCH_QT_PEER
                               {&P.Qt, [&] { return QtListRound(QDb, Sink); }},
#endif
                              },
                              [&] { NewList(ReadAhead); }, LoadList, [&] { FreeZorbelList(List, false); });
        };
        KList = ListLoad(true, PList);
        // (--instructions counts the load with read-ahead only.)
        const bool Counting = std::exchange(CountKernel, false);
        const bool CountingBound = std::exchange(CountBound, false);
        KListNoReadAhead = ListLoad(false, PListNoReadAhead);
        CountKernel = Counting;
        CountBound = CountingBound;
    }

    const auto AfterSave = [&] {
        EmptyCache();
        ReleasePackageDatasets();
        TZConnection::ReleaseAll();
        QCoreApplication::processEvents();
    };

    // --- save new
    if (Runs("save")) {
        const auto SaveNew = [&](int Count) {
            Transaction()->Start();
            for (int i = 0; i < Count; ++i) {
                auto* R = static_cast<TBenchRow*>(NewZorbel(Cls));
                R->SetName(QStringLiteral("New ") + QString::number(i));
                R->SetCity(QStringLiteral("Leiden"));
                R->SetAmount(i * 0.5);
                R->Save();
            }
            Transaction()->Commit();
        };
        const int Events = CountEvents([&] { SaveNew(10); }) / 10;
        AfterSave();
        Exec(Db, DeleteAdded().constData());
        KSave = KernelBest(PSave.Bound, [&] { return InsertRound(Tuned, KernelSaveCount, &Bound, Events); },
                           {{&PSave.Tuned, [&] { return InsertRound(Tuned, KernelSaveCount, nullptr, 0); }},
                            {&PSave.Raw, [&] { return InsertRound(Db, KernelSaveCount, nullptr, 0); }},
#ifdef ZBENCH_QT_PEER
                            {&PSave.Qt, [&] { return QtInsertRound(QDb, KernelSaveCount); }},
#endif
                           },
                           [] { EmptyCache(); }, [&] { SaveNew(KernelSaveCount); },
                           [&] {
                               AfterSave();
                               Exec(Db, DeleteAdded().constData());
                           });
    }

    // --- save changed
    if (Runs("change")) {
        int Round = 0;
        std::vector<TBenchRow*> Rows;
        const auto LoadChanged = [&](const std::vector<int>& Which) {
            EmptyCache();
            Rows.clear();
            for (int K : Which)
                Rows.push_back(static_cast<TBenchRow*>(ZorbelSystem()->GetZorbel(Cls, Variant(qint32(K)))));
            ++Round;
            DeliverEvents();
        };
        const auto SaveChanged = [&] {
            Transaction()->Start();
            for (TBenchRow* R : Rows) {
                R->SetAmount(double(CInt64(R->Key())) * 1.25 + Round);
                R->Save();
            }
            Transaction()->Commit();
        };
        const std::vector<int> Ten(ChangeKeys.begin(), ChangeKeys.begin() + 10);
        LoadChanged(Ten);
        const int Events = CountEvents(SaveChanged) / 10;
        KChange = KernelBest(PChange.Bound, [&] { return UpdateRound(Tuned, ChangeKeys, &Bound, Events, ++Round); },
                             {{&PChange.Tuned, [&] { return UpdateRound(Tuned, ChangeKeys, nullptr, 0, ++Round); }},
                              {&PChange.Raw, [&] { return UpdateRound(Db, ChangeKeys, nullptr, 0, ++Round); }},
#ifdef ZBENCH_QT_PEER
                              {&PChange.Qt, [&] { return QtUpdateRound(QDb, ChangeKeys, ++Round); }},
#endif
                             },
                             [&] { LoadChanged(ChangeKeys); }, SaveChanged, [&] { Rows.clear(); AfterSave(); });
    }

    // --- memory (last: it adds rows to the table for a while)
    TMemory Memory;
    if (Runs("memory"))
        Memory = MeasureMemory(Tuned, Sink);
#ifdef ZBENCH_QT_PEER
    QDb.close();
    QDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("kernel"));
#endif
    sqlite3_close(Tuned);
    std::printf("\nkernel (per item; the kernel and its peers alternated round by round, best of %d each)\n",
                KernelRounds);
    if (Runs("load"))
        KernelReport("load by key", PLoad, KLoad, KernelLoadCount, 0);
    if (Runs("list")) {
        KernelReport("list load", PList, KList, RowCount, 0.4);
        KernelReport("  no r-ahead", PListNoReadAhead, KListNoReadAhead, RowCount, 0.4);
    }
    if (Runs("save"))
        KernelReport("save new", PSave, KSave, KernelSaveCount, 1 / 1.5);
    if (Runs("change"))
        KernelReport("save changed", PChange, KChange, KernelSaveCount, 1 / 1.5);
    if (Runs("memory")) {
        std::printf("memory at %d cached objects (loaded in %.2f s): %6.1f bytes/object (goal <= %.0f)  "
                    "left after emptying: %6.1f bytes/object (goal <= %.0f)\n",
                    MemoryCount, Memory.LoadSeconds, Memory.Cached, MemoryGoalCached, Memory.Left, MemoryGoalLeft);
    }
    EmptyCache();
    ReleasePackageDatasets();
    SetDbConnectionWrapper(nullptr);
}

// The data-access library's datasets against raw sqlite3 and Qt's driver
// (lookup, scan, insert); false when Qt's driver cannot open the file.
bool DataSetHalf(QCoreApplication& App, const QString& Path, sqlite3* Db, long& Sink) {
    std::vector<int> Keys(LookupCount);
    std::mt19937 Rng(42);
    for (int& K : Keys) K = int(Rng() % RowCount) + 1;

    double QtLookup = 0, QtScan = 0, QtInsert = 0;
#ifdef ZBENCH_QT_PEER
    {
        QSqlDatabase QDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        QDb.setDatabaseName(Path);
        if (!QDb.open()) {
            std::fprintf(stderr, "Qt's SQLite driver cannot open the file\n");
            return false;
        }
        QtLookup = Best([&] { return QtLookupRound(QDb, Keys, Sink); });
        QtScan = Best([&] {
            const auto T0 = Clock::now();
            QSqlQuery Q(QDb);
            Q.setForwardOnly(true);
            Q.exec(QStringLiteral("SELECT ID FROM bench"));
            while (Q.next()) Sink += Q.value(0).toLongLong();
            return Seconds(T0);
        });
        QtInsert = Best([&] { return QtInsertRound(QDb, InsertCount); });
        QDb.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
#endif

    // --- lookup ----------------------------------------------------------------
    const double RawLookup = Best([&] { return RawLookupRound(Db, Keys, Sink); });
    TOwnedPtr<TZTable> Table(NewInstanceOf<TZTable>());
    Table->Create(nullptr);
    Table->SetConnectionString(Path);
    Table->SQL()->SetText(QStringLiteral("bench"));
    Table->SetKeyFields(QStringLiteral("ID"));
    Table->Open();
    const double DsLookup = Best([&] {
        const auto T0 = Clock::now();
        for (int K : Keys) {
            if (Table->Locate(QStringLiteral("ID"), Variant(K), {})) {
                Sink += Table->FieldByName(QStringLiteral("NAME"))->Value().ToString().size();
                Sink += Table->FieldByName(QStringLiteral("CITY"))->Value().ToString().size();
                Sink += long(Table->FieldByName(QStringLiteral("AMOUNT"))->Value().ToDouble());
            }
        }
        return Seconds(T0);
    });
    Table->Close();
    App.processEvents();  // ends the shared read transaction
    Report("lookup", RawLookup, QtLookup, DsLookup, LookupCount);

    // --- scan --------------------------------------------------------------------
    const double RawScan = Best([&] {
        const auto T0 = Clock::now();
        sqlite3_stmt* S = Prepare(Db, "SELECT ID FROM bench");
        while (sqlite3_step(S) == SQLITE_ROW) Sink += sqlite3_column_int64(S, 0);
        sqlite3_finalize(S);
        return Seconds(T0);
    });
    TOwnedPtr<TZQuery> Query(NewInstanceOf<TZQuery>());
    Query->Create(nullptr);
    Query->SetConnectionString(Path);
    Query->SQL()->SetText(QStringLiteral("SELECT ID FROM bench"));
    const double DsScan = Best([&] {
        const auto T0 = Clock::now();
        Query->Open();
        TField* Id = Query->FieldByName(QStringLiteral("ID"));
        for (; !Query->Eof(); Query->Next()) Sink += Id->Value().ToInt64();
        Query->Close();
        return Seconds(T0);
    });
    App.processEvents();
    Report("scan", RawScan, QtScan, DsScan, RowCount);

    // --- insert ------------------------------------------------------------------
    const double RawInsert = Best([&] { return RawInsertRound(Db, InsertCount); });
    Table->Open();
    const double DsInsert = Best([&] {
        IDbConnection& C = Table->Connection().Db();
        const auto T0 = Clock::now();
        C.StartTransaction();
        TField* Name = Table->FieldByName(QStringLiteral("NAME"));
        TField* City = Table->FieldByName(QStringLiteral("CITY"));
        TField* Amount = Table->FieldByName(QStringLiteral("AMOUNT"));
        for (int i = 0; i < InsertCount; ++i) {
            Table->Append();
            Name->SetValue(Variant(QStringLiteral("New ") + QString::number(i)));
            City->SetValue(Variant(QStringLiteral("Leiden")));
            Amount->SetValue(Variant(i * 0.5));
            Table->Post();
        }
        C.Commit();
        const double T = Seconds(T0);
        Table->Close();
        Exec(Db, DeleteAdded().constData());
        Table->Open();
        return T;
    });
    Report("insert", RawInsert, QtInsert, DsInsert, InsertCount);
    Table.reset();
    Query.reset();
    TZConnection::ReleaseAll();
    App.processEvents();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments();
    if (Args.contains(QStringLiteral("--quick"))) {
        RowCount = 2000;
        LookupCount = 500;
        InsertCount = 200;
        Rounds = 1;
        KernelRounds = 1;
        KernelLoadCount = RowCount;
        KernelSaveCount = InsertCount;
        MemoryCount = RowCount;
    }
    const qsizetype CountArg = Args.indexOf(QStringLiteral("--instructions"));
    if (CountArg > 0) {
        CountKernel = Args.value(CountArg + 1) == QLatin1String("kernel");
        CountBound = Args.value(CountArg + 1) == QLatin1String("bound");
        Rounds = 1;
        KernelRounds = 1;
    }
    const qsizetype KernelArg = Args.indexOf(QStringLiteral("--kernel"));
    if (KernelArg > 0) {
        OnlyKernel = Args.value(KernelArg + 1);
        if (OnlyKernel != QLatin1String("load") && OnlyKernel != QLatin1String("list") &&
            OnlyKernel != QLatin1String("save") && OnlyKernel != QLatin1String("change") &&
            OnlyKernel != QLatin1String("memory")) {
            std::fprintf(stderr, "usage: bench_DBSQLite [--quick] [--kernel load|list|save|change|memory] "
                                 "[--instructions kernel|bound]\n");
            return 2;
        }
    }
    QTemporaryDir Dir;
    const QString Path = Dir.path() + QStringLiteral("/bench.db");
    Fill(Path);
    sqlite3* Db = nullptr;
    sqlite3_open_v2(Path.toUtf8().constData(), &Db, SQLITE_OPEN_READWRITE, nullptr);

    long Sink = 0;
    if (OnlyKernel.isEmpty() && !DataSetHalf(App, Path, Db, Sink))
        return 1;
    KernelHalf(Path, Db, Sink);
    TZConnection::ReleaseAll();
    ApplicationShutdown();
    sqlite3_close(Db);
    std::printf("(checksum %ld)\n", Sink);
    return 0;
}
