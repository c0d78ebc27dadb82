// bench_DataSetModel.cpp - the table model over a TZorbelSet beside its
// peers, in one run:
//   1. scroll: DisplayRole of every cell of 100,000 rows x 6 columns
//      (TPropZorbel Count, Flag, Amount, Born, Title, Anything; the objects
//      in memory), row by row; peers: a QAbstractTableModel over a
//      std::vector of the same values, and a QStandardItemModel. Cells per
//      second and both ratios (peer time / model time). Goal: at least
//      1,000,000 cells/s (a 40 x 6 screen in 0.25 ms or less).
//   2. first screen: SetZorbelList of a complete 100,000-entry list whose
//      objects are not loaded (the set refreshes a list that is active; the
//      list reads its keys in one slice, as a database-bound list does),
//      Open, the model, rows 0-49 read (the columns of data level 0). Goal:
//      20 ms or less, exactly 50 "Read" lines.
//   3. memory: what the set and the model add per row once the list is
//      given (open, model, first screen; over 1,000 and over 100,000 rows;
//      goal 0 bytes), beside the bytes of a bound row
//      (list entry + object) and of a QStandardItemModel row with the same
//      columns.
//   4. link refresh: an object referenced (Friend) by 1,000 rows of a
//      100,000-row set at link depth 1 is renamed; the time until the
//      status event, the set's refresh and the model's signal are through.
//      Goal: 5 ms or less.
// Heap bytes are glibc's count of bytes in use (mallinfo2). The debug
// report is off, as the Explorer runs.
#include "Application.h"
#include "DataSetModel.h"
#include "MemoryZorbel.h"
#include "PropZorbel.h"
#include "Z_Cache.h"
#include "Z_DataSet.h"
#include "Z_Debug.h"
#include "Z_DsgnIntf.h"
#include "Z_System.h"
#include "Z_Utils.h"
#include "Z_UtilsDate.h"

#include <QCoreApplication>
#include <QStandardItemModel>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace ztest;

namespace {

constexpr int ScrollRows = 100000;
constexpr int ScrollRounds = 3;
constexpr double ScrollGoalCellsPerSecond = 1000000;
constexpr int ListRows = 100000;
constexpr int SmallRows = 1000;
constexpr int ScreenRows = 50;
constexpr double FirstScreenGoalMs = 20;
constexpr int FirstScreenRounds = 5;
constexpr int FriendRows = 1000;
constexpr double LinkRefreshGoalMs = 5;
const char* const ScrollColumns[] = {"Count", "Flag", "Amount", "Born", "Title", "Anything"};

using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point Start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}
long HeapBytes() { return long(mallinfo2().uordblks); }
qsizetype Sink = 0;

TZorbelSet* NewSet(TZorbelList* L) {
    auto* S = NewInstanceOf<TZorbelSet>();
    S->Create(nullptr);
    S->SetZorbelList(L);
    return S;
}
void FreeSet(TZorbelSet* S) {
    S->Close();
    S->SetZorbelList(nullptr);
    S->Free();
}
// Reads DisplayRole of every cell of rows [From, To) of M.
void ReadCells(const QAbstractItemModel& M, int From, int To) {
    const int Columns = M.columnCount();
    for (int R = From; R < To; ++R)
        for (int C = 0; C < Columns; ++C) Sink += M.data(M.index(R, C), Qt::DisplayRole).toString().size();
}
double BestOf(int Rounds, const std::function<void()>& Fn) {
    double Best = 1e300;
    for (int I = 0; I < Rounds; ++I) {
        const auto T0 = Clock::now();
        Fn();
        Best = std::min(Best, MsSince(T0));
    }
    return Best;
}

// The peer: the same values in a vector of rows.
struct TPeerRow {
    qint32 Count;
    bool Flag;
    double Amount;
    QString Born;
    QString Title;
    qint32 Anything;
};
class TVectorModel : public QAbstractTableModel {
public:
    std::vector<TPeerRow> Rows;
    int rowCount(const QModelIndex& P = {}) const override { return P.isValid() ? 0 : int(Rows.size()); }
    int columnCount(const QModelIndex& P = {}) const override { return P.isValid() ? 0 : 6; }
    QVariant data(const QModelIndex& I, int Role) const override {
        if (Role != Qt::DisplayRole) return {};
        const TPeerRow& R = Rows[size_t(I.row())];
        switch (I.column()) {
        case 0: return R.Count;
        case 1: return R.Flag ? QStringLiteral("True") : QStringLiteral("False");
        case 2: return R.Amount;
        case 3: return R.Born;
        case 4: return R.Title;
        default: return R.Anything;
        }
    }
};

void Scroll() {
    ZRegisterClass({&TPropZorbel::ClassInfo()}, {&TMemoryList::ClassInfo()});
    TMemoryList* L = NewMemoryList({}, &TPropZorbel::ClassInfo());
    L->SetReadAhead(false);
    L->SetActive(true);
    std::vector<TPropZorbel*> Objects;
    Objects.reserve(ScrollRows);
    for (int I = 0; I < ScrollRows; ++I) {
        auto* Z = static_cast<TPropZorbel*>(NewZorbel(&TPropZorbel::ClassInfo()));
        Z->Count = I;
        Z->Flag = I % 2;
        Z->Amount = I * 0.5;
        Z->Born = EncodeDate(2024, 3, 5) + I % 365;
        Z->Title = QStringLiteral("Title %1").arg(I);
        Z->Anything = Variant(qint32(I));
        L->AddZorbel(Z);
        Objects.push_back(Z);
    }
    TZorbelSet* S = NewSet(L);
    S->Open();
    for (int I = 0; I < S->FieldCount(); ++I) {
        TField* F = S->Fields(I);
        F->SetVisible(std::any_of(std::begin(ScrollColumns), std::end(ScrollColumns),
                                  [&](const char* N) { return F->FieldName() == QLatin1String(N); }));
    }
    TDataSetModel Model;
    Model.SetDataSet(S);

    TVectorModel Vector;
    QStandardItemModel Standard(ScrollRows, 6);
    Vector.Rows.reserve(ScrollRows);
    for (int I = 0; I < ScrollRows; ++I) {
        TBookmark B;
        S->RowBookmark(I, B);
        QStringList Texts;
        S->ReadSpareRecord(B, [&] {
            for (int C = 0; C < Model.columnCount(); ++C) Texts << Model.ColumnField(C)->DisplayText();
        });
        const TPropZorbel* Z = Objects[size_t(I)];
        Vector.Rows.push_back({Z->Count, Z->Flag, Z->Amount, Texts[3], Z->Title, I});
        for (int C = 0; C < 6; ++C) Standard.setItem(I, C, new QStandardItem(Texts[C]));
    }
    const int Cells = ScrollRows * Model.columnCount();
    const double ModelMs = BestOf(ScrollRounds, [&] { ReadCells(Model, 0, ScrollRows); });
    const double VectorMs = BestOf(ScrollRounds, [&] { ReadCells(Vector, 0, ScrollRows); });
    const double StandardMs = BestOf(ScrollRounds, [&] { ReadCells(Standard, 0, ScrollRows); });
    const double CellsPerSecond = Cells / (ModelMs / 1000);
    std::printf("scroll %d cells: model %.1f ms (%.0f cells/s, goal >= %.0f) %s; vector peer %.1f ms, ratio %.2f; "
                "QStandardItemModel %.1f ms, ratio %.2f; a 40 x 6 screen %.3f ms\n",
                Cells, ModelMs, CellsPerSecond, ScrollGoalCellsPerSecond,
                CellsPerSecond >= ScrollGoalCellsPerSecond ? "met" : "MISSED", VectorMs, VectorMs / ModelMs,
                StandardMs, StandardMs / ModelMs, ModelMs * 240 / Cells);
    Model.SetDataSet(nullptr);
    FreeSet(S);
    L->Free(false);
    for (TPropZorbel* Z : Objects) Z->Free();
    ZUnRegisterClass({&TPropZorbel::ClassInfo()});
}

}  // namespace

// A list whose source answers all its keys in one slice, as a query does
// (the test list reads one key per slice, logging each).
class TBulkList : public TMemoryList {
    Z_DECLARE_CLASS(TBulkList, TMemoryList)
public:
    bool DoLoadList(int Amount, int Index) override {
        while (NextRow < int(Rows.size())) _Add(Rows[size_t(NextRow++)], nullptr, -1);
        return TZorbelList::DoLoadList(Amount, Index);  // the progress report
    }

protected:
    TBulkList() = default;
    ~TBulkList() override = default;
};
Z_IMPLEMENT_CLASS_INLINE(TBulkList) {}

namespace {

// A complete list over keys [0, Rows) of the store; no object loaded.
TMemoryList* KeyList(int Rows) {
    std::vector<Variant> Keys;
    Keys.reserve(size_t(Rows));
    for (int I = 0; I < Rows; ++I) Keys.push_back(Variant(qint32(I)));
    auto* L = static_cast<TMemoryList*>(NewZorbelList(&TBulkList::ClassInfo(), &TMemoryZorbel::ClassInfo(), nullptr));
    L->Rows = std::move(Keys);
    L->SetReadAhead(false);
    L->SetActive(true);
    return L;
}

void FirstScreen() {
    double ListMs = 1e300, ViewMs = 1e300;
    qsizetype Reads = 0;
    for (int Round = 0; Round < FirstScreenRounds; ++Round) {
        TMemoryList* L = KeyList(ListRows);
        QCoreApplication::processEvents();
        MemoryStore().Log.clear();
        const auto T0 = Clock::now();
        TZorbelSet* S = NewSet(L);  // the set refreshes the active list it is given
        ListMs = std::min(ListMs, MsSince(T0));
        const auto T1 = Clock::now();
        S->Open();
        // Name and Amount: the objects' data level 0 (Memo would read level 1 too).
        S->FieldByName(QStringLiteral("Memo"))->SetVisible(false);
        auto* Model = new TDataSetModel;
        Model->SetDataSet(S);
        ReadCells(*Model, 0, ScreenRows);
        ViewMs = std::min(ViewMs, MsSince(T1));
        Reads = MemoryStore().LogOf(QStringLiteral("Read")).size();
        delete Model;
        FreeSet(S);
        QCoreApplication::processEvents();
        L->Free(false);
        ZorbelSystem()->Cache()->ClearAll();
    }
    const double Ms = ListMs + ViewMs;
    std::printf("first screen of %d rows: %.2f ms (goal <= %.0f) %s: SetZorbelList %.2f ms (the list's refresh), "
                "Open + model + rows 0-%d %.2f ms; Read lines %lld (goal %d) %s\n",
                ListRows, Ms, FirstScreenGoalMs, Ms <= FirstScreenGoalMs ? "met" : "MISSED", ListMs, ScreenRows - 1,
                ViewMs, qlonglong(Reads), ScreenRows, Reads == ScreenRows ? "met" : "MISSED");
}

// The heap bytes a set and a model over L hold once open and showing a
// first screen.
long SetAndModelBytes(TMemoryList* L) {
    TZorbelSet* S = NewSet(L);
    QCoreApplication::processEvents();  // the refresh's load events
    const long Before = HeapBytes();
    S->Open();
    auto* Model = new TDataSetModel;
    Model->SetDataSet(S);
    ReadCells(*Model, 0, ScreenRows);
    const long Bytes = HeapBytes() - Before;
    Model->SetDataSet(nullptr);
    delete Model;
    FreeSet(S);
    QCoreApplication::processEvents();
    return Bytes;
}

void Memory() {
    TMemoryList* Small = KeyList(SmallRows);
    QCoreApplication::processEvents();
    const long Before = HeapBytes();
    TMemoryList* Large = KeyList(ListRows);
    for (int I = 0; I < Large->GetCount(); ++I) static_cast<TMemoryZorbel*>(Large->GetItem(I))->Name();
    QCoreApplication::processEvents();
    const double BoundRow = double(HeapBytes() - Before) / ListRows;
    for (int I = 0; I < Small->GetCount(); ++I) static_cast<TMemoryZorbel*>(Small->GetItem(I))->Name();
    SetAndModelBytes(Small);  // once first: one-time allocations of the classes
    const long SmallBytes = SetAndModelBytes(Small);
    const long LargeBytes = SetAndModelBytes(Large);
    const double PerRow = double(LargeBytes - SmallBytes) / (ListRows - SmallRows);
    // Below one byte per hundred rows is the allocator's bookkeeping, not rows.
    const bool NoBytesPerRow = PerRow < 0.01;

    const long StandardBefore = HeapBytes();
    auto* Standard = new QStandardItemModel(ListRows, 3);
    for (int I = 0; I < ListRows; ++I) {
        auto* Z = static_cast<TMemoryZorbel*>(Large->GetItem(I));
        Standard->setItem(I, 0, new QStandardItem(Z->Name()));
        Standard->setItem(I, 1, new QStandardItem(QString::number(Z->Amount())));
        Standard->setItem(I, 2, new QStandardItem(Z->Memo()));
    }
    const double StandardRow = double(HeapBytes() - StandardBefore) / ListRows;
    delete Standard;
    std::printf("memory: set and model over %d rows %ld bytes, over %d rows %ld bytes: %.3f bytes per row (goal 0) "
                "%s; a bound row (entry + object) %.0f bytes; a QStandardItemModel row of the same 3 columns %.0f "
                "bytes\n",
                SmallRows, SmallBytes, ListRows, LargeBytes, PerRow, NoBytesPerRow ? "met" : "MISSED", BoundRow,
                StandardRow);
    Small->Free(false);
    Large->Free(false);
    ZorbelSystem()->Cache()->ClearAll();
}

void LinkRefresh() {
    TMemoryList* L = KeyList(ListRows);
    TMemoryZorbel* Pal = GetMemoryZorbel(Variant(qint32(ListRows + 1)));
    const int Step = ListRows / FriendRows;
    TZorbelSet* S = NewSet(L);
    S->SetLinkFieldDepth(1);
    S->Open();
    // The references are made once the set shows the list, through the
    // list's entries, which bind their objects as a row read by a view
    // does. (Made before, they would not show: handing the list to the
    // set refreshes it, and the entries it loads again are bound to no
    // object, so no row would be found to refresh - only the model's
    // periodic count check would signal, up to 100 ms later.)
    for (int I = 0; I < ListRows; I += Step) static_cast<TMemoryZorbel*>(L->GetItem(I))->SetFriend(Pal);
    TDataSetModel Model;
    Model.SetDataSet(S);
    int Changed = 0, RowEvents = 0;
    QObject::connect(&Model, &QAbstractItemModel::dataChanged, [&] { ++Changed; });
    S->OnDataEvent = TZDataEventEvent([&](TZorbelSet*, TDataEvent E, qintptr) { RowEvents += E == deRecordChange; });
    QCoreApplication::processEvents();
    double Best = 1e300;
    for (int Round = 0; Round < 5; ++Round) {
        Changed = RowEvents = 0;
        const auto T0 = Clock::now();
        Pal->SetName(QStringLiteral("Pal %1").arg(Round));
        while (Changed == 0) QCoreApplication::processEvents();
        Best = std::min(Best, MsSince(T0));
    }
    std::printf("link refresh: an object referenced by %d of %d rows renamed, %d row events, the model told in %.2f ms "
                "(goal <= %.0f) %s\n",
                ListRows / Step, ListRows, RowEvents, Best, LinkRefreshGoalMs, Best <= LinkRefreshGoalMs ? "met" : "MISSED");
    S->OnDataEvent = nullptr;
    Model.SetDataSet(nullptr);
    FreeSet(S);
    for (int I = 0; I < ListRows; I += Step) static_cast<TMemoryZorbel*>(L->GetItem(I))->SetFriend(nullptr);
    L->Free(false);
    ZorbelSystem()->Cache()->ClearAll();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    DbgReports(false);
    ZorbelSystem();
    ZRegisterClass({&TMemoryZorbel::ClassInfo()}, {&TMemoryList::ClassInfo()});
    for (int I = 0; I <= ListRows + 1; ++I)
        MemoryStore().Put(Variant(qint32(I)), QStringLiteral("Name %1").arg(I), I, QStringLiteral("memo"));
    // ZBENCH_ONLY=scroll (first, memory, link) runs one part alone, for a profiler.
    const QByteArray Only = qgetenv("ZBENCH_ONLY");
    if (Only.isEmpty() || Only == "scroll") Scroll();
    if (Only.isEmpty() || Only == "first") FirstScreen();
    if (Only.isEmpty() || Only == "memory") Memory();
    if (Only.isEmpty() || Only == "link") LinkRefresh();
    std::fflush(stdout);
    return Sink == 0 ? 1 : 0;
}
