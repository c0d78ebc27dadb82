// bench_DBPostgreSQL - the kernel's load by key over PostgreSQL against a
// raw libpq PQexecPrepared, side by side in one run.
//
// The program starts its own PostgreSQL server on 127.0.0.1 in a temporary
// folder (the database tests' server, PgServer.h), fills
// bench(ID integer primary key, NAME text not null, CITY text,
// AMOUNT double precision) with 100,000 rows and measures, best of 5
// rounds each (chunks of 500 keys taken by the two in turn, the best time
// of each chunk over the rounds summed):
//   kernel: GetZorbel(TBenchRow, key) over 20,000 shuffled keys, the cache
//           emptied first (untimed), the debug report off, the status
//           events delivered after the round (untimed);
//   raw:    PQexecPrepared of "SELECT NAME, CITY, AMOUNT FROM bench
//           WHERE ID = $1" with the same keys on a connection of its own,
//           the three values read into one heap object per key (the
//           objects freed after the round, untimed).
// It prints the times per load and kernel / raw beside its goal (<= 1.10),
// the client's processor time per load of each (the object work, which
// the waits for the server do not blur),
// and the kernel's round trips per load beside its goal (1): the requests
// the client sent on the kernel's connections during the rounds, counted by
// the operating system (the TCP segments carrying data, TCP_INFO; libpq
// sends each request in one write on a socket without delay, so one
// request is one segment on loopback). The same count on the raw
// connection is printed beside it as the yardstick (1.000).
//
// --quick runs on a few rows, once (its ratios mean nothing; it runs every
// path to the end in seconds).
// Instructions per load (client side): valgrind --tool=callgrind
// --collect-atstart=no bench_DBPostgreSQL --instructions kernel|raw counts
// only the timed part of one round of the kernel (or of the raw peer).
#include "Application.h"
#include "BenchRow.h"
#include "PgServer.h"
#include "Z_BDE.h"
#include "Z_Cache.h"
#include "Z_DBPackage.h"
#include "Z_Database.h"
#include "Z_Debug.h"
#include "Z_System.h"
#include "ZDataSet.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <libpq-fe.h>
#include <linux/tcp.h>
#include <memory>
#include <netinet/in.h>
#include <random>
#include <span>
#include <sys/socket.h>
#include <valgrind/callgrind.h>
#include <vector>

namespace {

// The sizes of a measurement; --quick takes small ones.
int RowCount = 100000;
int LoadCount = 20000;
int Rounds = 5;  // 1 with --quick and --instructions
// The keys the two take in turn (short enough that both see the same
// moments of a busy machine, long enough that the clock costs nothing).
constexpr size_t ChunkSize = 500;

// The goals printed beside the measurements.
constexpr double RatioGoal = 1.10;
constexpr double RoundTripGoal = 1.0;

// The benchmark's database on the server.
const char* const BenchDatabase = "zorbels_bench";

using Clock = std::chrono::steady_clock;

// The time a run of loads took: on the clock, and on the calling thread's
// processor time (the client's own work, without the waits for the server).
struct TTimes {
    double Wall = 1e30, Cpu = 1e30;
};
double ThreadCpuSeconds() {
    timespec T{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}
struct TStopwatch {
    Clock::time_point Wall = Clock::now();
    double Cpu = ThreadCpuSeconds();
    TTimes Elapsed() const {
        return {std::chrono::duration<double>(Clock::now() - Wall).count(), ThreadCpuSeconds() - Cpu};
    }
};
void KeepBest(TTimes& Best, const TTimes& T) {
    Best.Wall = std::min(Best.Wall, T.Wall);
    Best.Cpu = std::min(Best.Cpu, T.Cpu);
}

// --instructions kernel|raw: under callgrind (--collect-atstart=no), only
// the timed part of the kernel's rounds, or of the raw peer's, is counted.
bool CountKernel = false;
bool CountRaw = false;
void CountInstructions(bool On) {
    if (On)
        CALLGRIND_TOGGLE_COLLECT;
}

// --- round trips ----------------------------------------------------------------

// The data segments this process sent to the server's port on its TCP
// sockets, except on the socket Except: the requests of the connections
// other than that one.
quint64 RequestsSent(int ServerPort, int Except) {
    quint64 Sum = 0;
    DIR* D = ::opendir("/proc/self/fd");
    if (!D)
        return 0;
    while (const dirent* E = ::readdir(D)) {
        int Fd = -1;
        const char* End = E->d_name + std::strlen(E->d_name);
        if (std::from_chars(E->d_name, End, Fd).ptr != End || Fd == Except || Fd == ::dirfd(D))
            continue;
        sockaddr_in Peer{};
        socklen_t Len = sizeof Peer;
        if (::getpeername(Fd, reinterpret_cast<sockaddr*>(&Peer), &Len) != 0 || Peer.sin_family != AF_INET
            || ntohs(Peer.sin_port) != ServerPort)
            continue;
        tcp_info Info{};
        socklen_t InfoLen = sizeof Info;
        if (::getsockopt(Fd, IPPROTO_TCP, TCP_INFO, &Info, &InfoLen) == 0)
            Sum += Info.tcpi_data_segs_out;
    }
    ::closedir(D);
    return Sum;
}

// The data segments sent on one socket.
quint64 RequestsSentOn(int Fd) {
    tcp_info Info{};
    socklen_t InfoLen = sizeof Info;
    return ::getsockopt(Fd, IPPROTO_TCP, TCP_INFO, &Info, &InfoLen) == 0 ? Info.tcpi_data_segs_out : 0;
}

// --- the raw peer ---------------------------------------------------------------

// The raw peer's object: the row's values on the heap.
struct TRawRow {
    QString Name, City;
    double Amount = 0;
};

PGconn* RawConnect(const TPgTestServer& Server) {
    const QByteArray Host = Server.Host().toUtf8(), Port = QByteArray::number(Server.Port()),
                     User = Server.User().toUtf8(), Pw = Server.Password().toUtf8();
    const char* Keys[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char* Values[] = {Host.constData(), Port.constData(), BenchDatabase, User.constData(), Pw.constData(),
                            nullptr};
    PGconn* C = PQconnectdbParams(Keys, Values, 0);
    if (PQstatus(C) != CONNECTION_OK) {
        std::fprintf(stderr, "raw connection: %s\n", PQerrorMessage(C));
        std::exit(1);
    }
    PGresult* R = PQprepare(C, "load", "SELECT NAME, CITY, AMOUNT FROM bench WHERE ID = $1", 1, nullptr);
    if (PQresultStatus(R) != PGRES_COMMAND_OK) {
        std::fprintf(stderr, "raw prepare: %s\n", PQerrorMessage(C));
        std::exit(1);
    }
    PQclear(R);
    return C;
}

// The raw loads of Keys; Rows receives the objects (the caller frees them,
// untimed).
TTimes RawLoads(PGconn* C, std::span<const int> Keys, std::vector<TRawRow*>& Rows, long& Sink) {
    CountInstructions(CountRaw);
    const TStopwatch Watch;
    for (int K : Keys) {
        char Key[16];
        const auto End = std::to_chars(Key, Key + sizeof Key - 1, K).ptr;
        *End = '\0';
        const char* Values[] = {Key};
        PGresult* R = PQexecPrepared(C, "load", 1, Values, nullptr, nullptr, 0);
        if (PQresultStatus(R) == PGRES_TUPLES_OK && PQntuples(R) == 1) {
            auto* Row = new TRawRow;
            Row->Name = QString::fromUtf8(PQgetvalue(R, 0, 0), PQgetlength(R, 0, 0));
            Row->City = QString::fromUtf8(PQgetvalue(R, 0, 1), PQgetlength(R, 0, 1));
            const char* A = PQgetvalue(R, 0, 2);
            std::from_chars(A, A + PQgetlength(R, 0, 2), Row->Amount);
            Rows.push_back(Row);
            Sink += Row->Name.size();
        }
        PQclear(R);
    }
    const TTimes T = Watch.Elapsed();
    CountInstructions(CountRaw);
    return T;
}

// --- the kernel -----------------------------------------------------------------


void DeliverEvents() {
    QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0);
    QCoreApplication::processEvents();
}

void EmptyCache() {
    Z_LIBRARYCLOSEACTION = lcaDiscardChanges;
    ZorbelSystem()->Cache()->ClearAll();
    Z_LIBRARYCLOSEACTION = lcaSaveChanges;
    DeliverEvents();
}

// The kernel's loads of Keys (none of them in the cache).
TTimes KernelLoads(std::span<const int> Keys, long& Sink, bool Counted = true) {
    const TZorbelClass Cls = &TBenchRow::ClassInfo();
    CountInstructions(CountKernel && Counted);
    const TStopwatch Watch;
    for (int K : Keys)
        Sink += long(static_cast<TBenchRow*>(ZorbelSystem()->GetZorbel(Cls, Variant(qint32(K))))->Name().size());
    const TTimes T = Watch.Elapsed();
    CountInstructions(CountKernel && Counted);
    return T;
}

int Run(TPgTestServer& Server, long& Sink) {
    Server.CreateDatabase(
        QString::fromLatin1(BenchDatabase),
        {QStringLiteral("CREATE TABLE bench(ID integer PRIMARY KEY, NAME text NOT NULL, CITY text, "
                        "AMOUNT double precision)"),
         QStringLiteral("INSERT INTO bench SELECT n, 'Name ' || n, 'City ' || (n % 100), n * 1.25 "
                        "FROM generate_series(1, %1) AS n")
             .arg(RowCount),
         QStringLiteral("VACUUM ANALYZE bench")});

    std::vector<int> Keys(static_cast<size_t>(RowCount));
    for (int I = 0; I < RowCount; ++I)
        Keys[size_t(I)] = I + 1;
    std::shuffle(Keys.begin(), Keys.end(), std::mt19937(7));
    Keys.resize(size_t(LoadCount));

    DbgReports(false);
    Z_DBConnection = Server.ConnectionString(QString::fromLatin1(BenchDatabase));
    Z_DBUsername = Server.User();
    Z_DBPassword = Server.Password();
    ZorbelSystem();
    PGconn* Raw = RawConnect(Server);
    const int RawSocket = PQsocket(Raw);

    // A first load opens the kernel's connection and prepares its statement.
    EmptyCache();
    KernelLoads(std::span<const int>(Keys).first(1), Sink, false);

    // Each round loads every key, by the kernel (the cache emptied first,
    // untimed) and raw, in chunks taken in turn (which of the two goes
    // first alternates), so both see the same moments of the machine; the
    // best time of each chunk over the rounds counts.
    const size_t Chunks = (Keys.size() + ChunkSize - 1) / ChunkSize;
    std::vector<TTimes> KernelBest(Chunks), RawBest(Chunks);
    quint64 KernelRequests = 0, RawRequests = 0;
    std::vector<TRawRow*> Rows;
    Rows.reserve(Keys.size());
    for (int R = 0; R < Rounds; ++R) {
        EmptyCache();
        for (size_t C = 0; C < Chunks; ++C) {
            const std::span<const int> Chunk =
                std::span<const int>(Keys).subspan(C * ChunkSize, std::min(ChunkSize, Keys.size() - C * ChunkSize));
            for (int Turn = 0; Turn < 2; ++Turn) {
                if ((Turn == 0) == (C % 2 == 0)) {
                    if (CountRaw)
                        continue;
                    const quint64 Before = RequestsSent(Server.Port(), RawSocket);
                    KeepBest(KernelBest[C], KernelLoads(Chunk, Sink));
                    KernelRequests += RequestsSent(Server.Port(), RawSocket) - Before;
                } else {
                    if (CountKernel)
                        continue;
                    const quint64 Before = RequestsSentOn(RawSocket);
                    KeepBest(RawBest[C], RawLoads(Raw, Chunk, Rows, Sink));
                    RawRequests += RequestsSentOn(RawSocket) - Before;
                }
            }
        }
        DeliverEvents();
        for (TRawRow* Row : Rows) delete Row;
        Rows.clear();
    }
    PQfinish(Raw);
    EmptyCache();
    ReleasePackageDatasets();
    TZConnection::ReleaseAll();

    if (CountKernel || CountRaw) {
        std::printf("load by key: %d loads counted (%s)\n", LoadCount, CountKernel ? "kernel" : "raw");
        return 0;
    }
    double KernelTime = 0, RawTime = 0, KernelCpu = 0, RawCpu = 0;
    for (size_t C = 0; C < Chunks; ++C) {
        KernelTime += KernelBest[C].Wall;
        RawTime += RawBest[C].Wall;
        KernelCpu += KernelBest[C].Cpu;
        RawCpu += RawBest[C].Cpu;
    }
    const auto Ns = [](double T) { return T * 1e9 / LoadCount; };
    const double Ratio = KernelTime / RawTime;
    const double Trips = double(KernelRequests) / (double(LoadCount) * Rounds);
    const bool Missed = Ratio > RatioGoal || Trips > RoundTripGoal + 0.005;
    std::printf("load by key (%d of %d rows; per load; best of %d rounds, chunk by chunk)\n", LoadCount, RowCount,
                Rounds);
    std::printf("raw %6.0f ns  kernel %6.0f ns | kernel/raw %5.3f (goal <= %.2f)  "
                "round trips %5.3f (goal %.0f; raw %5.3f)%s\n",
                Ns(RawTime), Ns(KernelTime), Ratio, RatioGoal, Trips, RoundTripGoal,
                double(RawRequests) / (double(LoadCount) * Rounds), Missed ? "  MISSED" : "");
    std::printf("client's processor time: raw %6.0f ns  kernel %6.0f ns (kernel - raw %6.0f ns)\n", Ns(RawCpu),
                Ns(KernelCpu), Ns(KernelCpu - RawCpu));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments();
    if (Args.contains(QStringLiteral("--quick"))) {
        RowCount = 2000;
        LoadCount = 500;
        Rounds = 1;
    }
    const qsizetype CountArg = Args.indexOf(QStringLiteral("--instructions"));
    if (CountArg > 0) {
        CountKernel = Args.value(CountArg + 1) == QLatin1String("kernel");
        CountRaw = Args.value(CountArg + 1) == QLatin1String("raw");
        if (!CountKernel && !CountRaw) {
            std::fprintf(stderr, "usage: bench_DBPostgreSQL [--quick] [--instructions kernel|raw]\n");
            return 2;
        }
        Rounds = 1;
    }

    TPgTestServer Server;
    Server.Start();
    if (!Server.Running()) {
        std::fprintf(stderr, "PostgreSQL server: %s\n", qPrintable(Server.Problem()));
        return 1;
    }
    long Sink = 0;
    int Result = 1;
    try {
        Result = Run(Server, Sink);
    } catch (const Exception& E) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(E.ClassName()), qPrintable(E.Message()));
    }
    TZConnection::ReleaseAll();
    ApplicationShutdown();
    Server.Stop();
    std::printf("(checksum %ld)\n", Sink);
    return Result;
}
