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
// Each ratio is printed beside its goal: the ratio of the best times of the
// rounds, with the median of the per-round ratios (two measurements made
// one right after the other) beside it.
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
constexpr int Rounds = 7;      // rounds of the hit measurements
constexpr int FillRounds = 5;  // rounds of the (slower) fills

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

// One timed pass of Fn over all keys, in nanoseconds per call, the delivery
// of the raised events included.
template<class K, class F>
double PassNs(const std::vector<K>& Keys, F&& Fn) {
    const auto Start = Clock::now();
    for (const K& Key : Keys)
        Fn(Key);
    DeliverEvents();
    return NsSince(Start, Keys.size());
}

// One fill of an empty cache with new objects for Keys (in their order),
// events delivered, in nanoseconds per object; emptied again afterwards.
double FillNs(TZorbelSystem* System, TZorbelClass Cls, const std::vector<Variant>& Keys) {
    System->Cache()->ClearAll();
    DeliverEvents();
    const double Ns = PassNs(Keys, [&](const Variant& Key) {
        Check += reinterpret_cast<quintptr>(System->GetZorbel(Cls, Key));
    });
    System->Cache()->ClearAll();
    DeliverEvents();
    return Ns;
}

// std::map::emplace of Keys into an empty map, in nanoseconds per key.
double MapEmplaceNs(const std::vector<qint32>& Keys) {
    std::map<qint32, TZorbel*> Map;
    const auto Start = Clock::now();
    for (const qint32 K : Keys)
        Map.emplace(K, nullptr);
    const double Ns = NsSince(Start, Keys.size());
    Check += Map.size();
    return Ns;
}

// The middle value (the machine is shared: a ratio is taken per round, from
// two measurements made one right after the other, and the median of the
// rounds is reported).
double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

// The ratio of the best times is judged against the goal (the best round is
// the one least disturbed by the rest of the machine); the median of the
// per-round ratios is shown beside it.
void PrintRatio(const char* What, double Ratio, double MedianRatio, double Goal) {
    std::printf("  %-56s %6.2f  (median %5.2f)  goal <= %.1f  %s\n", What, Ratio, MedianRatio, Goal,
                Ratio <= Goal ? "met" : "NOT MET");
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
    const TZorbelCache* Cache = System->Cache();
    std::vector<double> HitRatios, FindRatios;
    double GetZorbelNs = 1e300, FindNs = 1e300, MapNs = 1e300;
    for (int R = 0; R < Rounds; ++R) {
        const double M = PassNs(HitIntKeys, [&](qint32 K) { Check += reinterpret_cast<quintptr>(Map.find(K)->second); });
        const double G = PassNs(HitKeys, [&](const Variant& Key) {
            Check += reinterpret_cast<quintptr>(System->GetZorbel(Cls, Key));
        });
        const double F = PassNs(HitKeys, [&](const Variant& Key) {
            Check += reinterpret_cast<quintptr>(Cache->FindZorbelKey(Cls, Key));
        });
        HitRatios.push_back(G / M);
        FindRatios.push_back(F / M);
        MapNs = std::min(MapNs, M);
        GetZorbelNs = std::min(GetZorbelNs, G);
        FindNs = std::min(FindNs, F);
    }
    const long AllocationsBefore = ztest::Allocations;
    for (const Variant& Key : HitKeys)
        Check += reinterpret_cast<quintptr>(System->GetZorbel(Cls, Key));
    const double AllocationsPerHit = double(ztest::Allocations - AllocationsBefore) / double(HitKeys.size());
    DeliverEvents();
    System->Cache()->ClearAll();
    DeliverEvents();

    // 2. Misses: new objects in shuffled key order.
    const std::vector<qint32> FillIntKeys = ShuffledKeys(FillObjectCount, 7);
    const std::vector<Variant> FillKeys = AsVariants(FillIntKeys);
    std::vector<double> FillRatios;
    double BestFillNs = 1e300, BestEmplaceNs = 1e300;
    for (int R = 0; R < FillRounds; ++R) {
        const double E = MapEmplaceNs(FillIntKeys);
        const double F = FillNs(System, Cls, FillKeys);
        FillRatios.push_back(F / E);
        BestFillNs = std::min(BestFillNs, F);
        BestEmplaceNs = std::min(BestEmplaceNs, E);
    }

    // 3. Growth of the fill's per-object cost.
    const std::vector<Variant> SmallKeys = AsVariants(ShuffledKeys(SmallFillCount, 11));
    const std::vector<Variant> LargeKeys = AsVariants(ShuffledKeys(LargeFillCount, 13));
    std::vector<double> GrowthRatios;
    double BestSmallNs = 1e300, BestLargeNs = 1e300;
    for (int R = 0; R < FillRounds; ++R) {
        const double Small = FillNs(System, Cls, SmallKeys);
        const double Large = FillNs(System, Cls, LargeKeys);
        GrowthRatios.push_back(Large / Small);
        BestSmallNs = std::min(BestSmallNs, Small);
        BestLargeNs = std::min(BestLargeNs, Large);
    }

    std::printf("GetZorbel hits on %d cached objects of one class (%d rounds; best times)\n", HitObjectCount, Rounds);
    std::printf("  GetZorbel (with its status event): %8.1f ns/lookup\n", GetZorbelNs);
    std::printf("  FindZorbelKey (the cache alone):   %8.1f ns/lookup  ratio to std::map %.2f\n", FindNs,
                Median(FindRatios));
    std::printf("  std::map<qint32, TZorbel*>::find:  %8.1f ns/lookup\n", MapNs);
    std::printf("  allocations per GetZorbel hit: %.2f\n", AllocationsPerHit);
    std::printf("New objects by GetZorbel in shuffled key order (%d rounds; best times)\n", FillRounds);
    std::printf("  %d objects: %8.1f ns/object; std::map::emplace %8.1f ns/key\n", FillObjectCount, BestFillNs,
                BestEmplaceNs);
    std::printf("  %d objects: %8.1f ns/object; %d objects: %8.1f ns/object\n", SmallFillCount, BestSmallNs,
                LargeFillCount, BestLargeNs);
    std::printf("Ratios of the best times (median of the per-round ratios)\n");
    PrintRatio("GetZorbel hit / std::map::find", GetZorbelNs / MapNs, Median(HitRatios), HitGoal);
    PrintRatio("GetZorbel new object / std::map::emplace (100,000 keys)", BestFillNs / BestEmplaceNs,
               Median(FillRatios), FillGoal);
    PrintRatio("fill cost per object at 400,000 / at 25,000", BestLargeNs / BestSmallNs, Median(GrowthRatios),
               GrowthGoal);
    std::printf("  (checksum %llu)\n", static_cast<unsigned long long>(Check & 0xFFFF));

    ApplicationShutdown();
    return 0;
}
