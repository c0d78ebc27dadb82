// bench_GetZorbel.cpp - how fast the system object hands out objects, each
// measured side by side with a std::map of the same keys in the same run:
//   1. hits: GetZorbel on 100,000 cached objects of one class, in shuffled
//      order, against std::map::find (the map built in one pass from sorted
//      keys, its best layout); also the cache's own lookup (FindZorbelKey)
//      without the status event GetZorbel raises for each hit;
//   2. misses: creating 100,000 new objects by GetZorbel in shuffled key
//      order, against std::map::emplace of the same keys into an empty map;
//   3. growth: the per-object cost of that fill at 400,000 objects against
//      its cost at 25,000.
// Each ratio is printed beside its goal.
//
// The debug report is switched off and no listener is registered, as the
// Explorer runs; delivering the status events that the timed calls raise
// is part of the timed work.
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
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <vector>

namespace {

constexpr int HitObjectCount = 100000;
constexpr int FillObjectCount = 100000;
constexpr int SmallFillCount = 25000;
constexpr int LargeFillCount = 400000;
constexpr int Rounds = 5;      // the best round counts
constexpr int FillRounds = 3;  // the same for the (slower) fills

constexpr double HitGoal = 1.5;
constexpr double FillGoal = 5.0;
constexpr double GrowthGoal = 2.0;

using Clock = std::chrono::steady_clock;

double NsSince(Clock::time_point Start, size_t Count) {
    return std::chrono::duration<double, std::nano>(Clock::now() - Start).count() / double(Count);
}

// Delivers what the timed calls raised (the status events).
void DeliverEvents() { QCoreApplication::sendPostedEvents(); }

// Keys 0, 3, 6, ... (spread out), shuffled.
std::vector<qint32> ShuffledKeys(int Count, unsigned Seed) {
    std::vector<qint32> Keys(static_cast<size_t>(Count));
    for (int I = 0; I < Count; ++I)
        Keys[static_cast<size_t>(I)] = I * 3;
    std::shuffle(Keys.begin(), Keys.end(), std::mt19937(Seed));
    return Keys;
}

std::vector<Variant> AsVariants(const std::vector<qint32>& Keys) {
    return std::vector<Variant>(Keys.begin(), Keys.end());
}

quintptr Check = 0;  // keeps the work from being optimised away

// The best of Rounds runs of Fn over all keys, in nanoseconds per call,
// the delivery of the raised events included.
template<class F>
double BestNsPerCall(const std::vector<Variant>& Keys, F&& Fn) {
    double Best = 1e300;
    for (int R = 0; R < Rounds; ++R) {
        const auto Start = Clock::now();
        for (const Variant& Key : Keys)
            Fn(Key);
        DeliverEvents();
        Best = std::min(Best, NsSince(Start, Keys.size()));
    }
    return Best;
}

// The best of FillRounds fills of an empty cache with new objects for Keys
// (in their order), events delivered, in nanoseconds per object.
double BestFillNs(TZorbelSystem* System, TZorbelClass Cls, const std::vector<Variant>& Keys) {
    double Best = 1e300;
    for (int R = 0; R < FillRounds; ++R) {
        System->Cache()->ClearAll();
        DeliverEvents();
        const auto Start = Clock::now();
        for (const Variant& Key : Keys)
            Check += reinterpret_cast<quintptr>(System->GetZorbel(Cls, Key));
        DeliverEvents();
        Best = std::min(Best, NsSince(Start, Keys.size()));
    }
    System->Cache()->ClearAll();
    DeliverEvents();
    return Best;
}

// The best of FillRounds runs of std::map::emplace of Keys into an empty
// map, in nanoseconds per key.
double BestMapEmplaceNs(const std::vector<qint32>& Keys) {
    double Best = 1e300;
    for (int R = 0; R < FillRounds; ++R) {
        std::map<qint32, TZorbel*> Map;
        const auto Start = Clock::now();
        for (const qint32 K : Keys)
            Map.emplace(K, nullptr);
        Best = std::min(Best, NsSince(Start, Keys.size()));
        Check += Map.size();
    }
    return Best;
}

void PrintRatio(const char* What, double Ratio, double Goal) {
    std::printf("  %-58s %6.2f   goal <= %.1f  %s\n", What, Ratio, Goal, Ratio <= Goal ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    DbgReports(false);
    TZorbelSystem* System = ZorbelSystem();
    const TZorbelClass Cls = &TBenchZorbel::ClassInfo();

    // 1. Hits.
    const std::vector<qint32> HitIntKeys = ShuffledKeys(HitObjectCount, 42);
    const std::vector<Variant> HitKeys = AsVariants(HitIntKeys);
    std::vector<qint32> Sorted = HitIntKeys;
    std::sort(Sorted.begin(), Sorted.end());
    std::map<qint32, TZorbel*> Map;
    for (const qint32 K : Sorted)
        Map.emplace_hint(Map.end(), K, System->GetZorbel(Cls, Variant(K)));
    DeliverEvents();

    const double GetZorbelNs = BestNsPerCall(HitKeys, [&](const Variant& Key) {
        Check += reinterpret_cast<quintptr>(System->GetZorbel(Cls, Key));
    });
    const TZorbelCache* Cache = System->Cache();
    const long AllocationsBefore = ztest::Allocations;
    for (const Variant& Key : HitKeys)
        Check += reinterpret_cast<quintptr>(System->GetZorbel(Cls, Key));
    const double AllocationsPerHit = double(ztest::Allocations - AllocationsBefore) / double(HitKeys.size());
    DeliverEvents();
    const double FindNs = BestNsPerCall(HitKeys, [&](const Variant& Key) {
        Check += reinterpret_cast<quintptr>(Cache->FindZorbelKey(Cls, Key));
    });
    double MapNs = 1e300;
    for (int R = 0; R < Rounds; ++R) {
        const auto Start = Clock::now();
        for (const qint32 K : HitIntKeys)
            Check += reinterpret_cast<quintptr>(Map.find(K)->second);
        MapNs = std::min(MapNs, NsSince(Start, HitIntKeys.size()));
    }
    System->Cache()->ClearAll();
    DeliverEvents();

    // 2. Misses: new objects in shuffled key order.
    const std::vector<qint32> FillIntKeys = ShuffledKeys(FillObjectCount, 7);
    const double FillNs = BestFillNs(System, Cls, AsVariants(FillIntKeys));
    const double EmplaceNs = BestMapEmplaceNs(FillIntKeys);

    // 3. Growth of the fill's per-object cost.
    const double SmallNs = BestFillNs(System, Cls, AsVariants(ShuffledKeys(SmallFillCount, 11)));
    const double LargeNs = BestFillNs(System, Cls, AsVariants(ShuffledKeys(LargeFillCount, 13)));

    std::printf("GetZorbel hits on %d cached objects of one class (best of %d rounds)\n", HitObjectCount, Rounds);
    std::printf("  GetZorbel (with its status event): %8.1f ns/lookup\n", GetZorbelNs);
    std::printf("  FindZorbelKey (the cache alone):   %8.1f ns/lookup  ratio to std::map %.2f\n", FindNs,
                FindNs / MapNs);
    std::printf("  std::map<qint32, TZorbel*>::find:  %8.1f ns/lookup\n", MapNs);
    std::printf("  allocations per GetZorbel hit: %.2f\n", AllocationsPerHit);
    std::printf("New objects by GetZorbel in shuffled key order (best of %d rounds)\n", FillRounds);
    std::printf("  %d objects: %8.1f ns/object; std::map::emplace %8.1f ns/key\n", FillObjectCount, FillNs,
                EmplaceNs);
    std::printf("  %d objects: %8.1f ns/object; %d objects: %8.1f ns/object\n", SmallFillCount, SmallNs,
                LargeFillCount, LargeNs);
    std::printf("Ratios\n");
    PrintRatio("GetZorbel hit / std::map::find", GetZorbelNs / MapNs, HitGoal);
    PrintRatio("GetZorbel new object / std::map::emplace (100,000 keys)", FillNs / EmplaceNs, FillGoal);
    PrintRatio("fill cost per object at 400,000 / at 25,000", LargeNs / SmallNs, GrowthGoal);
    std::printf("  (checksum %llu)\n", static_cast<unsigned long long>(Check & 0xFFFF));

    ApplicationShutdown();
    return 0;
}
