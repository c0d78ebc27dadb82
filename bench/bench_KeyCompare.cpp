// bench_KeyCompare - the cache's hot path: binary search by KeyCompare over
// 100,000 sorted keys (integers, then strings), against the same search by
// the bare variant comparison as the baseline. Prints the time per lookup
// and the ratio: what the key rules (empty values, arrays, the guard that
// turns incomparable pairs into 0) and one more call level cost.
#include "Variant.h"
#include "Z_Utils.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int KeyCount = 100000;
constexpr int Rounds = 20;

// Binary search for Key; Compare answers <0, 0, >0.
template<class F>
int Find(const std::vector<Variant>& Keys, const Variant& Key, F Compare) {
    int Low = 0, High = static_cast<int>(Keys.size()) - 1;
    while (Low <= High) {
        const int Mid = (Low + High) / 2;
        const int C = Compare(Keys[static_cast<size_t>(Mid)], Key);
        if (C == 0)
            return Mid;
        if (C < 0)
            Low = Mid + 1;
        else
            High = Mid - 1;
    }
    return -1;
}

int BareCompare(const Variant& A, const Variant& B) {
    switch (Variant::Compare(A, B)) {
    case TVariantRelationship::vrLessThan: return -1;
    case TVariantRelationship::vrEqual: return 0;
    default: return 1;
    }
}

// Nanoseconds per lookup of every key, Rounds times.
template<class F>
double Measure(const std::vector<Variant>& Keys, F Compare, long& Found) {
    const auto Start = std::chrono::steady_clock::now();
    for (int R = 0; R < Rounds; ++R)
        for (const Variant& K : Keys)
            Found += Find(Keys, K, Compare) >= 0;
    const auto Ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - Start).count();
    return Ns / (static_cast<double>(Rounds) * static_cast<double>(Keys.size()));
}

void Run(const char* Name, const std::vector<Variant>& Keys) {
    long Found = 0;
    Measure(Keys, BareCompare, Found);  // warm-up: caches and branch history
    const double Base = Measure(Keys, BareCompare, Found);
    const double Key = Measure(Keys, [](const Variant& A, const Variant& B) { return KeyCompare(A, B, false); }, Found);
    std::printf("%-8s baseline %7.1f ns/lookup  KeyCompare %7.1f ns/lookup  ratio %.2f  (%ld found)\n", Name,
                Base, Key, Key / Base, Found);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    std::vector<Variant> Integers, Strings;
    Integers.reserve(KeyCount);
    Strings.reserve(KeyCount);
    for (int I = 0; I < KeyCount; ++I) {
        Integers.emplace_back(static_cast<qint32>(I * 3));
        Strings.emplace_back(QStringLiteral("K%1").arg(I, 8, 10, QLatin1Char('0')));
    }
    Run("integer", Integers);
    Run("string", Strings);
    return 0;
}
