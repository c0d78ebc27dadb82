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
// dataset / Qt. The kernel's own goals
// are measured on top of these by the kernel's benchmark; they cannot be
// met above a slower layer.
#include "Classes.h"
#include "ZDataSet.h"

#include <QCoreApplication>
#ifdef ZBENCH_QT_PEER
#include <QSqlDatabase>
#include <QSqlQuery>
#endif
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int RowCount = 100000;
constexpr int LookupCount = 20000;
constexpr int InsertCount = 10000;
constexpr int Rounds = 5;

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

// Qt: the Qt peer's time (0 when it is not built).
void Report(const char* What, double Raw, double Qt, double Ds, int Count) {
    std::printf("%-7s raw %6.0f ns/item  Qt %6.0f ns/item  dataset %6.0f ns/item  dataset/raw %5.2f  dataset/Qt %5.2f\n",
                What, Raw * 1e9 / Count, Qt * 1e9 / Count, Ds * 1e9 / Count, Ds / Raw, Qt > 0 ? Ds / Qt : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    QTemporaryDir Dir;
    const QString Path = Dir.path() + QStringLiteral("/bench.db");
    Fill(Path);
    sqlite3* Db = nullptr;
    sqlite3_open_v2(Path.toUtf8().constData(), &Db, SQLITE_OPEN_READWRITE, nullptr);

    std::vector<int> Keys(LookupCount);
    std::mt19937 Rng(42);
    for (int& K : Keys) K = int(Rng() % RowCount) + 1;

    long Sink = 0;
    double QtLookup = 0, QtScan = 0, QtInsert = 0;
#ifdef ZBENCH_QT_PEER
    {
        QSqlDatabase QDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        QDb.setDatabaseName(Path);
        if (!QDb.open()) {
            std::fprintf(stderr, "Qt's SQLite driver cannot open the file\n");
            return 1;
        }
        QtLookup = Best([&] {
            QSqlQuery Q(QDb);
            Q.prepare(QStringLiteral("SELECT ID, NAME, CITY, AMOUNT FROM bench WHERE ID = ?"));
            const auto T0 = Clock::now();
            QDb.transaction();
            for (int K : Keys) {
                Q.bindValue(0, K);
                Q.exec();
                if (Q.next()) {
                    Sink += Q.value(1).toString().size() + Q.value(2).toString().size();
                    Sink += long(Q.value(3).toDouble());
                }
            }
            QDb.commit();
            return Seconds(T0);
        });
        QtScan = Best([&] {
            const auto T0 = Clock::now();
            QSqlQuery Q(QDb);
            Q.setForwardOnly(true);
            Q.exec(QStringLiteral("SELECT ID FROM bench"));
            while (Q.next()) Sink += Q.value(0).toLongLong();
            return Seconds(T0);
        });
        QtInsert = Best([&] {
            QSqlQuery Q(QDb);
            Q.prepare(QStringLiteral("INSERT INTO bench(NAME, CITY, AMOUNT) VALUES (?, ?, ?)"));
            const auto T0 = Clock::now();
            QDb.transaction();
            for (int i = 0; i < InsertCount; ++i) {
                Q.bindValue(0, QStringLiteral("New ") + QString::number(i));
                Q.bindValue(1, QStringLiteral("Leiden"));
                Q.bindValue(2, i * 0.5);
                Q.exec();
            }
            QDb.commit();
            const double T = Seconds(T0);
            QSqlQuery(QStringLiteral("DELETE FROM bench WHERE ID > 100000"), QDb);
            return T;
        });
        QDb.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
#endif

    // --- lookup ----------------------------------------------------------------
    const double RawLookup = Best([&] {
        sqlite3_stmt* S = Prepare(Db, "SELECT ID, NAME, CITY, AMOUNT FROM bench WHERE ID = ?");
        const auto T0 = Clock::now();
        Exec(Db, "BEGIN");
        for (int K : Keys) {
            sqlite3_bind_int(S, 1, K);
            if (sqlite3_step(S) == SQLITE_ROW) {
                Sink += sqlite3_column_bytes(S, 1) + sqlite3_column_bytes(S, 2);
                Sink += long(sqlite3_column_double(S, 3));
            }
            sqlite3_reset(S);
        }
        Exec(Db, "COMMIT");
        const double T = Seconds(T0);
        sqlite3_finalize(S);
        return T;
    });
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
    const double RawInsert = Best([&] {
        sqlite3_stmt* S = Prepare(Db, "INSERT INTO bench(NAME, CITY, AMOUNT) VALUES (?, ?, ?)");
        const auto T0 = Clock::now();
        Exec(Db, "BEGIN");
        for (int i = 0; i < InsertCount; ++i) {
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
        Exec(Db, "DELETE FROM bench WHERE ID > 100000");
        return T;
    });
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
        Exec(Db, "DELETE FROM bench WHERE ID > 100000");
        Table->Open();
        return T;
    });
    Report("insert", RawInsert, QtInsert, DsInsert, InsertCount);
    Table.reset();
    Query.reset();
    TZConnection::ReleaseAll();
    sqlite3_close(Db);
    std::printf("(checksum %ld)\n", Sink);
    return 0;
}
