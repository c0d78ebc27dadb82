// bench_CacheThreadStop.cpp - how long stopping the cache's maintenance
// thread takes: while it sleeps its long wait (no class caches), and while
// it waits in Synchronize for a check the GUI thread does not run (the
// check gives up on the stop). Stopping may take up to ten rounds of 100 ms
// before the thread is given up; these two cases should end in the first.
#include "Application.h"
#include "BenchZorbel.h"
#include "Z_Base.h"
#include "Z_Cache.h"
#include "Z_Debug.h"
#include "Z_System.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr int Rounds = 10;
constexpr auto Settle = std::chrono::milliseconds(150);  // lets the thread reach its wait

using Clock = std::chrono::steady_clock;

// Worst and best of Rounds stops, each after a fresh start and a pause, in ms.
void MeasureStops(TZorbelCache* Cache, const char* What) {
    double Worst = 0;
    double Best = 1e300;
    for (int R = 0; R < Rounds; ++R) {
        Cache->StartCacheThread();
        std::this_thread::sleep_for(Settle);
        const auto Start = Clock::now();
        Cache->StopCacheThread();
        const double Ms = std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
        Worst = std::max(Worst, Ms);
        Best = std::min(Best, Ms);
    }
    std::printf("  %-52s best %7.2f ms  worst %7.2f ms\n", What, Best, Worst);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    DbgReports(false);
    TZorbelSystem* System = ZorbelSystem();
    TZorbelCache* Cache = System->Cache();
    Cache->StopCacheThread();

    std::printf("StopCacheThread, %d stops each (the limit is %d rounds of %u ms)\n", Rounds,
                Z_CACHETHREAD_STOPROUNDS, Z_CACHETHREAD_STOPROUNDMS);
    MeasureStops(Cache, "during the long wait (no class caches):");

    // Objects that are never checked: no events run here, so the thread
    // sits in Synchronize waiting for the GUI thread when the stop comes.
    for (qint32 K = 1; K <= 10; ++K)
        System->GetZorbel(&TBenchZorbel::ClassInfo(), Variant(K));
    QCoreApplication::sendPostedEvents(System->Handle(), 0);
    MeasureStops(Cache, "while a check waits for the GUI thread:");

    ApplicationShutdown();
    return 0;
}
