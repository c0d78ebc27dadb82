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
// delivered between rounds, untimed), each beside its raw and Qt peers and
// its goal (kernel at least 0.85 x raw speed; at least 3 x Qt's speed for
// loads by key and list loads, 1.8 x for saves):
//   load by key: GetZorbel(TBenchRow, key) over 100,000 shuffled keys, the
//           cache emptied first, no transaction;
//   list load: TBenchRowList "bench" activated and read to its last entry
//           (one synchronous slice), and with read-ahead off;
//   save:   10,000 new TBenchRow, three properties each, saved inside
//           Transaction()->Start() ... Commit().
// A missed goal also prints the kernel's time split: SQL (the driver's
// steps, timed in an extra round so the clock stays out of the ratios),
// object work (the rest) and the status events' delivery.
//
// --quick runs every measurement on a few rows, once (its ratios mean
// nothing; tests run the program to its end with it).
// For profiling one operation: bench_DBSQLite --kernel load|list|save runs
// only that kernel measurement and its peers (no dataset comparison).
#include "Application.h"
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
#include <random>
#include <sqlite3.h>
#include <vector>

namespace {

// The sizes of a measurement; --quick takes small ones (a run through
// every path in seconds, for tests that run the program to its end).
int RowCount = 100000;
int LookupCount = 20000;
int InsertCount = 10000;
int Rounds = 5;

// Removes the rows a measurement added after the filled ones.
QByteArray DeleteAdded() { return "DELETE FROM bench WHERE ID > " + QByteArray::number(RowCount); }

using Clock = std::chrono::steady_clock;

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

int KernelRounds = 3;

// The kernel operation asked for on the command line ("" runs them all).
QString OnlyKernel;
bool Runs(const char* What) { return OnlyKernel.isEmpty() || OnlyKernel == QLatin1String(What); }
int KernelLoadCount = 100000;
int KernelSaveCount = 10000;

// One row of the bench table, shaped as the Wizard generates a class.
class TBenchRow : public TBDEZorbel {
    Z_DECLARE_CLASS(TBenchRow, TBDEZorbel)
public:
    QString Name() { CheckDataLevel(0); return FName; }
    void SetName(const QString& V) { FName = V; SetModified(); }
    QString City() { CheckDataLevel(0); return FCity; }
    void SetCity(const QString& V) { FCity = V; SetModified(); }
    double Amount() { CheckDataLevel(0); return FAmount; }
    void SetAmount(double V) { FAmount = V; SetModified(); }

    bool PrepareData() override {
        bool Result = Inherited::PrepareData();
        if (!Result) {
            try {
                Dataset()->SetActive(true);
                Result = true;
            } catch (const Exception& E) {
                DbgReport(QStringLiteral("%s.%s: Exception while activating dataset:\r\n%s: %s"),
                          {ClassName(), QStringLiteral("PrepareData"), E.ClassName(), E.Message()});
            }
        }
        return Result;
    }
    void _Clear() override {
        FName.clear();
        FCity.clear();
        FAmount = 0;
    }
    bool _Delete() override { return true; }
    void _Initialize() override {
        SetKeyField(QStringLiteral("ID"));
        SetDataStatement(QStringLiteral("bench"));
        _Clear();
    }
    void _Read(qint32 DataLevel) override {
        if (DataLevel != 0)
            return;
        FName = Dataset()->FieldByName(QStringLiteral("NAME"))->Value().ToString();
        FCity = Dataset()->FieldByName(QStringLiteral("CITY"))->AsString();
        FAmount = Dataset()->FieldByName(QStringLiteral("AMOUNT"))->Value().ToDouble();
    }
    void _Write(qint32 /*ObjectLevel*/) override {
        Dataset()->FieldByName(QStringLiteral("NAME"))->SetValue(Variant(FName));
        Dataset()->FieldByName(QStringLiteral("CITY"))->SetValue(Variant(FCity));
        Dataset()->FieldByName(QStringLiteral("AMOUNT"))->SetValue(Variant(FAmount));
    }

protected:
    TBenchRow() = default;

private:
    QString FName, FCity;
    double FAmount = 0;
};
Z_IMPLEMENT_CLASS(TBenchRow) {}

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

// One kernel measurement: best time, and the split of that round.
struct TKernelTime {
    double Total = 1e30;
    double Sql = 0;
    double Events = 0;
};

// The best of KernelRounds untimed rounds (the driver's steps pass the
// timing wrapper without reading the clock), then one more round with the
// steps timed for the split: the clock's own cost stays out of the ratios.
template<class Setup, class F, class Teardown>
TKernelTime KernelBest(Setup&& Before, F&& Fn, Teardown&& After) {
    TKernelTime Best;
    for (int R = 0; R <= KernelRounds; ++R) {
        const bool Split = R == KernelRounds;
        Before();
        SqlSeconds = 0;
        TimingSql = Split;
        const auto T0 = Clock::now();
        Fn();
        const double T = Seconds(T0);
        TimingSql = false;
        const double Events = DeliverEvents();
        After();
        if (Split) {
            // The timed round's SQL time (at most the best round's whole).
            Best.Sql = std::min(SqlSeconds, Best.Total);
            Best.Events = Events;
        } else if (T < Best.Total) {
            Best.Total = T;
        }
    }
    return Best;
}

// Prints one kernel line: times per item, the two ratios beside their goals.
void KernelReport(const char* What, double Raw, double Qt, const TKernelTime& K, int Count, double QtGoal) {
    const double RawRatio = Raw / K.Total;  // kernel speed as a share of raw
    const double QtRatio = Qt > 0 ? Qt / K.Total : 0;
    const bool Missed = RawRatio < 0.85 || (Qt > 0 && QtRatio < QtGoal);
    std::printf("%-12s raw %7.0f ns  Qt %7.0f ns  kernel %7.0f ns  raw/kernel %5.2f (goal >= 0.85)  "
                "Qt/kernel %5.2f (goal >= %.1f)%s\n",
                What, Raw * 1e9 / Count, Qt * 1e9 / Count, K.Total * 1e9 / Count, RawRatio, QtRatio, QtGoal,
                Missed ? "  MISSED" : "");
    if (Missed)
        std::printf("%-12s   split: SQL %7.0f ns, object work %7.0f ns, status events %7.0f ns (per item)\n", "",
                    K.Sql * 1e9 / Count, (K.Total - K.Sql) * 1e9 / Count, K.Events * 1e9 / Count);
}

void KernelHalf(const QString& Path, sqlite3* Db, long& Sink) {
    DbgReports(false);
    SetDbConnectionWrapper(&TimedWrap);
    TZConnection::ReleaseAll();
    Z_DBConnection = Path;
    Z_DBUsername.clear();
    Z_DBPassword.clear();
    ZorbelSystem();

    std::vector<int> Keys(KernelLoadCount);
    for (int I = 0; I < KernelLoadCount; ++I)
        Keys[size_t(I)] = I + 1;
    std::shuffle(Keys.begin(), Keys.end(), std::mt19937(7));

    // --- load by key
    double RawLoad = 0, RawList = 0, RawSave = 0;
    double QtLoad = 0, QtList = 0, QtSave = 0;
    TKernelTime KLoad, KList, KListNoReadAhead, KSave;
    const TZorbelClass Cls = &TBenchRow::ClassInfo();
#ifdef ZBENCH_QT_PEER
    QSqlDatabase QDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kernel"));
    QDb.setDatabaseName(Path);
    QDb.open();
#endif
    if (Runs("load")) {
        RawLoad = Best([&] { return RawLookupRound(Db, Keys, Sink); });
#ifdef ZBENCH_QT_PEER
        QtLoad = Best([&] { return QtLookupRound(QDb, Keys, Sink); });
#endif
        KLoad = KernelBest([] { EmptyCache(); },
                           [&] {
                               for (int K : Keys)
                                   Sink += long(static_cast<TBenchRow*>(
                                                    ZorbelSystem()->GetZorbel(Cls, Variant(qint32(K))))
                                                    ->Name()
                                                    .size());
                           },
                           [] {});
        EmptyCache();
    }

    // --- list load
    if (Runs("list")) {
        RawList = Best([&] {
            const auto T0 = Clock::now();
            std::vector<qint64> Ids;
            sqlite3_stmt* S = Prepare(Db, "SELECT bench.ID FROM bench");
            while (sqlite3_step(S) == SQLITE_ROW)
                Ids.push_back(sqlite3_column_int64(S, 0));
            sqlite3_finalize(S);
            Sink += long(Ids.size());
            return Seconds(T0);
        });
#ifdef ZBENCH_QT_PEER
        QtList = Best([&] {
            const auto T0 = Clock::now();
            QSqlQuery Q(QDb);
            Q.setForwardOnly(true);
            Q.exec(QStringLiteral("SELECT bench.ID FROM bench"));
            std::vector<qint64> Ids;
            while (Q.next())
                Ids.push_back(Q.value(0).toLongLong());
            Sink += long(Ids.size());
            return Seconds(T0);
        });
#endif
        TBenchRowList* List = nullptr;
        auto ListLoad = [&](bool ReadAhead) {
            return KernelBest(
                [&] {
                    List = static_cast<TBenchRowList*>(NewZorbelList(&TBenchRowList::ClassInfo(), nullptr, nullptr));
                    List->SetReadAhead(ReadAhead);
                },
                [&] {
                    List->SetActive(true);
                    Sink += long(CInt64(List->Keys(List->Count() - 1)));
                },
                [&] { FreeZorbelList(List, false); });
        };
        KList = ListLoad(true);
        KListNoReadAhead = ListLoad(false);
    }

    // --- save
    if (Runs("save")) {
        RawSave = Best([&] { return RawInsertRound(Db, KernelSaveCount); });
#ifdef ZBENCH_QT_PEER
        QtSave = Best([&] { return QtInsertRound(QDb, KernelSaveCount); });
#endif
        KSave = KernelBest([] { EmptyCache(); },
                           [&] {
                               Transaction()->Start();
                               for (int i = 0; i < KernelSaveCount; ++i) {
                                   auto* R = static_cast<TBenchRow*>(NewZorbel(Cls));
                                   R->SetName(QStringLiteral("New ") + QString::number(i));
                                   R->SetCity(QStringLiteral("Leiden"));
                                   R->SetAmount(i * 0.5);
                                   R->Save();
                               }
                               Transaction()->Commit();
                           },
                           [&] {
                               EmptyCache();
                               ReleasePackageDatasets();
                               TZConnection::ReleaseAll();
                               QCoreApplication::processEvents();
                               Exec(Db, DeleteAdded().constData());
                           });
    }
#ifdef ZBENCH_QT_PEER
    QDb.close();
    QDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("kernel"));
#endif
    std::printf("\nkernel (per item; best of %d rounds)\n", KernelRounds);
    if (Runs("load"))
        KernelReport("load by key", RawLoad, QtLoad, KLoad, KernelLoadCount, 3.0);
    if (Runs("list")) {
            KernelReport("list load", RawList, QtList, KList, RowCount, 3.0);
            KernelReport("  no r-ahead", RawList, QtList, KListNoReadAhead, RowCount, 3.0);
    }
    if (Runs("save"))
        KernelReport("save new", RawSave, QtSave, KSave, KernelSaveCount, 1.8);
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
    }
    const qsizetype KernelArg = Args.indexOf(QStringLiteral("--kernel"));
    if (KernelArg > 0) {
        OnlyKernel = Args.value(KernelArg + 1);
        if (OnlyKernel != QLatin1String("load") && OnlyKernel != QLatin1String("list") &&
            OnlyKernel != QLatin1String("save")) {
            std::fprintf(stderr, "usage: bench_DBSQLite [--quick] [--kernel load|list|save]\n");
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
