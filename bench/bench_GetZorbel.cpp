// bench_GetZorbel.cpp - how fast the system object hands out cached
// objects: GetZorbel hits on 100,000 cached objects of one class, in a
// shuffled order, against a std::map lookup of the same keys in the same
// run. Also the cache's own lookup (FindZorbelKey) without the status event
// that GetZorbel raises for each hit.
//
// The debug report is switched off, as the Explorer runs; the status
// events that GetZorbel posts are delivered between the rounds, outside the
// timed part.
#include "AllocationCounter.h"  // counts allocations: a cache hit makes none
#include "Application.h"
#include "BenchZorbel.h"
#include "Z_Base.h"
#include "Z_Cache.h"
#include "Z_Debug.h"
#include "Z_System.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <cstdio>
#include <map>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int ObjectCount = 100000;
constexpr int Rounds = 5;  // the best round counts

using Clock = std::chrono::steady_clock;

// The best of Rounds runs of Fn over all keys, in nanoseconds per lookup.
template<class F>
double BestNsPerLookup(const std::vector<Variant>& Keys, F&& Fn) {
    double Best = 1e300;
    for (int R = 0; R < Rounds; ++R) {
        const auto Start = Clock::now();
        for (const Variant& Key : Keys)
            Fn(Key);
        const auto Stop = Clock::now();
        const double Ns = std::chrono::duration<double, std::nano>(Stop - Start).count() / double(Keys.size());
        Best = std::min(Best, Ns);
        QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0);
    }
    return Best;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    DbgReports(false);
    TZorbelSystem* System = ZorbelSystem();
    const TZorbelClass Cls = &TBenchZorbel::ClassInfo();

    // Keys 0, 3, 6, ...: the searched values are spread out.
    std::vector<Variant> Keys;
    Keys.reserve(ObjectCount);
    std::map<qint32, TZorbel*> Map;
    for (int I = 0; I < ObjectCount; ++I) {
        const qint32 K = I * 3;
        Keys.emplace_back(K);
        Map.emplace(K, System->GetZorbel(Cls, Keys.back()));
    }
    QCoreApplication::sendPostedEvents(System->Handle(), 0);
    std::shuffle(Keys.begin(), Keys.end(), std::mt19937(42));

    quintptr Check = 0;  // keeps the lookups from being optimised away
    const double GetZorbelNs = BestNsPerLookup(Keys, [&](const Variant& Key) {
        Check += reinterpret_cast<quintptr>(System->GetZorbel(Cls, Key));
    });
    const TZorbelCache* Cache = System->Cache();
    const long AllocationsBefore = ztest::Allocations;
    for (const Variant& Key : Keys)
        Check += reinterpret_cast<quintptr>(Cache->FindZorbelKey(Cls, Key));
    const double AllocationsPerHit = double(ztest::Allocations - AllocationsBefore) / double(Keys.size());
    const double FindNs = BestNsPerLookup(Keys, [&](const Variant& Key) {
        Check += reinterpret_cast<quintptr>(Cache->FindZorbelKey(Cls, Key));
    });
    std::vector<qint32> IntKeys;
    IntKeys.reserve(Keys.size());
    for (const Variant& Key : Keys)
        IntKeys.push_back(Key.ToInteger());
    double MapNs = 1e300;
    for (int R = 0; R < Rounds; ++R) {
        const auto Start = Clock::now();
        for (const qint32 K : IntKeys)
            Check += reinterpret_cast<quintptr>(Map.find(K)->second);
        const auto Stop = Clock::now();
        MapNs = std::min(MapNs, std::chrono::duration<double, std::nano>(Stop - Start).count() / double(IntKeys.size()));
    }

    std::printf("GetZorbel hits on %d cached objects of one class (best of %d rounds)\n", ObjectCount, Rounds);
    std::printf("  GetZorbel (with its status event): %8.1f ns/lookup  ratio to std::map %.2f\n", GetZorbelNs,
                GetZorbelNs / MapNs);
    std::printf("  FindZorbelKey (the cache alone):   %8.1f ns/lookup  ratio to std::map %.2f\n", FindNs,
                FindNs / MapNs);
    std::printf("  std::map<qint32, TZorbel*>::find:  %8.1f ns/lookup\n", MapNs);
    std::printf("  allocations per cache hit: %.2f\n", AllocationsPerHit);
    std::printf("  (checksum %llu)\n", static_cast<unsigned long long>(Check & 0xFFFF));

    ApplicationShutdown();
    return 0;
}
