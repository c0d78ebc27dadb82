// bench_ZorbelSet.cpp - a walk through a TZorbelSet beside the direct route
// to the same values, in one run:
//   1. walk: Open, then Next over 100,000 rows of an in-memory list whose
//      objects are cached, reading four fields with AsString per row;
//      peer: the list's Items(i) and CStr(GetPropValue(name)) for the same
//      four properties. Goal: the set at least half as fast as the peer
//      (ratio peer time / set time >= 0.5). Allocations per Next printed.
//   2. memory: the allocations the set makes to open and walk to its last
//      row over 1,000 and over 100,000 rows: the same (a ring and a spare,
//      whatever the row count).
// The debug report is off, as the Explorer runs.
#include "AllocationCounter.h"
#include "Application.h"
#include "MemoryZorbel.h"
#include "Z_Cache.h"
#include "Z_DataSet.h"
#include "Z_Debug.h"
#include "Z_DsgnIntf.h"
#include "Z_System.h"
#include "Z_Utils.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace ztest;

namespace {

constexpr int WalkRows = 100000;
constexpr int SmallRows = 1000;
constexpr int Rounds = 5;
constexpr double WalkGoal = 0.5;
const char* const Names[] = {"Name", "Amount", "Memo", "Name"};

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point Start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

// A loaded list of Rows stored objects, every object cached.
TMemoryList* LoadedList(int Rows) {
    std::vector<Variant> Keys;
    for (int I = 0; I < Rows; ++I) {
        MemoryStore().Put(Variant(qint32(I)), QStringLiteral("Name %1").arg(I), I, QStringLiteral("memo"));
        Keys.push_back(Variant(qint32(I)));
    }
    TMemoryList* L = NewMemoryList(Keys);
    L->SetReadAhead(false);
    L->SetActive(true);
    for (int I = 0; I < L->GetCount(); ++I) static_cast<TMemoryZorbel*>(L->GetItem(I))->Memo();
    return L;
}

TZorbelSet* NewSet(TZorbelList* L) {
    auto* S = NewInstanceOf<TZorbelSet>();
    S->Create(nullptr);
    S->SetZorbelList(L);
    return S;
}

qsizetype Sink = 0;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    DbgReports(false);
    ZorbelSystem();
    ZRegisterClass({&TMemoryZorbel::ClassInfo()}, {&TMemoryList::ClassInfo()});

    TMemoryList* L = LoadedList(WalkRows);
    TZorbelSet* S = NewSet(L);
    S->Open();
    TField* F[4];
    for (int I = 0; I < 4; ++I) F[I] = S->FieldByName(QString::fromLatin1(Names[I]));
    const QString PropNames[] = {QStringLiteral("Name"), QStringLiteral("Amount"), QStringLiteral("Memo"),
                                 QStringLiteral("Name")};

    double BestSet = 1e300, BestPeer = 1e300;
    long NextAllocations = 0;
    for (int R = 0; R < Rounds; ++R) {
        auto T0 = Clock::now();
        for (int I = 0; I < L->GetCount(); ++I) {
            TZorbel* Z = L->Items(I);
            for (const QString& N : PropNames) Sink += CStr(Z->GetPropValue(N)).size();
        }
        BestPeer = std::min(BestPeer, MsSince(T0));

        S->Close();
        T0 = Clock::now();
        S->Open();
        long Nexts = 0, Before = 0, During = 0;
        while (!S->Eof()) {
            for (TField* Fd : F) Sink += Fd->AsString().size();
            Before = Allocations;
            S->Next();
            During += Allocations - Before;
            ++Nexts;
        }
        BestSet = std::min(BestSet, MsSince(T0));
        NextAllocations = Nexts ? During / Nexts : 0;
    }
    const double Ratio = BestPeer / BestSet;
    std::printf("walk %d rows: set %.1f ms, peer %.1f ms, ratio %.2f (goal >= %.2f) %s; allocations per Next: %ld\n",
                WalkRows, BestSet, BestPeer, Ratio, WalkGoal, Ratio >= WalkGoal ? "met" : "MISSED", NextAllocations);

    // Memory: what opening and walking to the end allocates inside the set.
    auto SetAllocations = [](TZorbelSet* Set) {
        const long Before = Allocations;
        Set->Open();
        Set->Last();
        Set->First();
        return Allocations - Before;
    };
    S->Close();
    S->SetZorbelList(nullptr);
    TMemoryList* Small = LoadedList(SmallRows);
    TZorbelSet* SmallSet = NewSet(Small);
    SmallSet->Open();  // once before, as the large set was
    SmallSet->Close();
    const long SmallAlloc = SetAllocations(SmallSet);
    S->SetZorbelList(L);
    S->Close();
    const long LargeAlloc = SetAllocations(S);
    std::printf("memory: allocations to open and walk %d rows %ld, %d rows %ld (goal: equal) %s\n", SmallRows,
                SmallAlloc, WalkRows, LargeAlloc, SmallAlloc == LargeAlloc ? "met" : "MISSED");
    SmallSet->Close();
    SmallSet->SetZorbelList(nullptr);
    SmallSet->Free();
    S->Close();
    S->SetZorbelList(nullptr);
    S->Free();
    std::fflush(stdout);
    // The cached objects go while the memory store still exists.
    Small->Free(false);
    L->Free(false);
    ZorbelSystem()->Cache()->ClearAll();
    return Sink == 0 ? 1 : 0;
}
