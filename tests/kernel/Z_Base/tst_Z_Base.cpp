// Tests of the persistent object: its state, counted references and
// refused destruction, touch time, references between objects, and the
// load, save and delete protocol over the in-memory store.
#include "MemoryZorbel.h"
#include "StatusRecorder.h"
#include "ZorbelFixture.h"

#include "Z_Base.h"
#include "Z_Cache.h"
#include "Z_Debug.h"
#include "Z_System.h"
#include "Z_Transaction.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace ztest;

using ztest::Raised;

namespace {

using ZorbelTest = ZorbelFixture;

const QString Empty = QStringLiteral("(empty)");

TZModificationTypes Flags(std::initializer_list<TZModificationType> L) { return TZModificationTypes(L); }

}  // namespace

// ---------------------------------------------------------------------------
// A fresh object.

TEST_F(ZorbelTest, FreshObjectIsNewUnchangedAndJustTouched) {
    TStatusRecorder Events;
    TMemoryZorbel* Z = NewMemoryZorbel();
    EXPECT_TRUE(Z->IsNew());
    EXPECT_EQ(Z->Modifications(), Flags({mtNew}));
    EXPECT_FALSE(Z->IsModified());
    EXPECT_FALSE(Z->IsDeleted());
    EXPECT_FALSE(Z->IsReferenced());
    EXPECT_TRUE(Z->IsTimed());
    EXPECT_TRUE(Z->IsEditable());
    EXPECT_TRUE(VarIsEmpty(Z->Key()));
    EXPECT_EQ(Debug.Count(QStringLiteral("seZorbelCreate: Zorbel created (TMemoryZorbel)")), 1);
    Events.Flush();
    ASSERT_EQ(Events.Count(seZorbelCreate), 1);
    EXPECT_EQ(Events.Flush().front().Obj, Z);
    EXPECT_EQ(Cache->TotalCount(), 0);  // a new object is in no cache
    Z->Free();
}

// NewZorbel makes objects of persistent classes only: without a class, or
// for a record whose ancestors do not hold TZorbel (here without a
// factory, so that a record let through would raise another error), it
// raises before anything is made; a persistent class is made.
TEST_F(ZorbelTest, NewZorbelMakesPersistentClassesOnly) {
    const TZorbelClassInfo Stranger(QStringLiteral("TStranger"), &TObject::ClassInfo(), nullptr, nullptr);
    const TZorbelClassInfo Sibling(QStringLiteral("TSibling"), &TPersistent::ClassInfo(), nullptr, nullptr);
    const QString Refused = QStringLiteral("EInvalidCast: Invalid class typecast");
    for (TZorbelClass Cls : {static_cast<TZorbelClass>(nullptr), &Stranger, &Sibling})
        EXPECT_EQ(Raised([&] { NewZorbel(Cls); }), Refused);
    EXPECT_EQ(Debug.Containing(QStringLiteral("seZorbelCreate")).size(), 0);
    TZorbel* Z = NewZorbel(&TMemoryZorbel::ClassInfo());
    EXPECT_EQ(Z->ClassType(), &TMemoryZorbel::ClassInfo());
    EXPECT_EQ(Debug.Count(QStringLiteral("seZorbelCreate: Zorbel created (TMemoryZorbel)")), 1);
    Z->Free();
}

TEST_F(ZorbelTest, ModificationsTrackTheKeyAndOneByteHoldsThem) {
    TMemoryZorbel* Z = NewMemoryZorbel();
    Z->StoreNewKey();  // 1000 from the store
    EXPECT_EQ(CStr(Z->Key()), QStringLiteral("1000"));
    EXPECT_FALSE(Z->Modifications().Contains(mtNew));
    EXPECT_EQ(TZModificationTypes({mtNew, mtNotCommitted}).ToBits(), 0x09);
    Z->Destroy();
}

// ---------------------------------------------------------------------------
// Updates and modification.

TEST_F(ZorbelTest, SetModifiedInsideAnUpdateDoesNothing) {
    TMemoryZorbel* Z = NewMemoryZorbel();
    TMemoryZorbel* Holder = NewMemoryZorbel();
    Holder->SetFriend(Z);  // Holder references Z: it hears of Z's changes
    Holder->Heard.clear();
    Debug.Mark();

    Z->BeginUpdate();
    Z->SetName(QStringLiteral("a"));
    EXPECT_TRUE(Z->IsUpdating());
    Z->EndUpdate();
    EXPECT_FALSE(Z->IsModified());
    EXPECT_TRUE(Holder->Heard.isEmpty());
    EXPECT_TRUE(Debug.Containing(QStringLiteral("modified")).isEmpty());

    Z->SetName(QStringLiteral("b"));
    EXPECT_TRUE(Z->IsModified());
    ASSERT_EQ(Holder->Heard.size(), 1);
    EXPECT_EQ(Holder->Heard.front().first, ntModify);
    EXPECT_EQ(Holder->Heard.front().second, Z);
    EXPECT_EQ(Debug.Containing(QStringLiteral("modified")),
              QStringList{QStringLiteral("seZorbelModify: TMemoryZorbel: modified")});
    Holder->Free();
    Z->Free();
}

// An object's change events (modified, saved, loaded) are queued in line
// when the debug report is off and nobody holds the object, and the full
// way otherwise: the same events, senders, serials and texts in the same
// order either way, and a holder hears of each change before its event.
// Objects of two classes take turns: each event names its object's class.
TEST_F(ZorbelTest, ChangeEventsAreTheSameWhicheverWayTheyAreQueued) {
    const QList<TMemoryZorbel*> Loaded = {LoadRange(1, 1)[0],
                                          LoadRange(3, 3, &TMemoryZorbelChild::ClassInfo())[0],
                                          LoadRange(2, 2)[0]};
    TMemoryZorbel* Holder = NewMemoryZorbel();
    Holder->SetFriend(Loaded[0]);
    std::vector<QList<TStatusRecorder::TEntry>> Runs;
    for (const bool Report : {true, false}) {
        DbgReports(Report);
        TStatusRecorder Events({seZorbelModify, seZorbelSave, seZorbelLoad});
        Holder->Heard.clear();
        for (TMemoryZorbel* Z : Loaded) {
            Z->SetName(Report ? QStringLiteral("r") : QStringLiteral("q"));
            Z->Save(0);
            Z->Reload();
        }
        EXPECT_EQ(Holder->Heard, (QList<QPair<TZNotificationType, TZorbel*>>{
                                     {ntModify, Loaded[0]}, {ntSave, Loaded[0]}, {ntLoad, Loaded[0]}}));
        Runs.push_back(Events.Flush());
    }
    DbgReports(true);
    ASSERT_EQ(Runs[0].size(), 9);
    ASSERT_EQ(Runs[1].size(), Runs[0].size());
    const QStringList Changes{QStringLiteral("modified"), QStringLiteral("saved"), QStringLiteral("loaded")};
    for (qsizetype I = 0; I < Runs[0].size(); ++I) {
        const auto& A = Runs[0][I];
        const auto& B = Runs[1][I];
        EXPECT_EQ(A.Event, B.Event) << I;
        EXPECT_EQ(A.Obj, B.Obj) << I;
        EXPECT_EQ(A.Text, B.Text) << I;
        EXPECT_EQ(A.Serial, B.Serial) << I;
        EXPECT_EQ(A.Obj, Loaded[I / 3]) << I;
        EXPECT_EQ(A.Serial, Loaded[I / 3]->Serial()) << I;
        EXPECT_EQ(B.Text, Loaded[I / 3]->ClassName() + QStringLiteral(": ") + Changes[I % 3]) << I;
    }
    EXPECT_EQ(Runs[1][3].Text, QStringLiteral("TMemoryZorbelChild: modified"));
    Holder->Free();
}

TEST_F(ZorbelTest, EndUpdateWithoutBeginUpdateKeepsTheCounterAtZero) {
    TMemoryZorbel* Z = NewMemoryZorbel();
    Z->EndUpdate();
    EXPECT_EQ(Z->UpdateCount(), 0);
    Z->BeginUpdate();
    Z->BeginUpdate();
    Z->EndUpdate();
    EXPECT_TRUE(Z->IsUpdating());
    Z->EndUpdate();
    EXPECT_FALSE(Z->IsUpdating());
    Z->Free();
}

// ---------------------------------------------------------------------------
// Counted references and destruction.

TEST_F(ZorbelTest, CountedReferencesRefuseDestructionBeforeAnyTeardown) {
    TStatusRecorder Events;
    TMemoryZorbel* Z = NewMemoryZorbel();
    Z->SetName(QStringLiteral("kept"));
    EXPECT_EQ(Z->_AddRef(), 1);
    EXPECT_EQ(Z->_AddRef(), 2);
    const TZModificationTypes Before = Z->Modifications();
    Events.Clear();
    Debug.Mark();

    EXPECT_THROW(Z->Free(), EAbort);

    // Intact: state, count, and the descendant's own teardown did not run.
    EXPECT_EQ(Z->RefCount(), 2);
    EXPECT_EQ(Z->Modifications(), Before);
    EXPECT_EQ(Z->Name(), QStringLiteral("kept"));
    EXPECT_TRUE(MemoryStore().Destructed.isEmpty());
    const QString Refusal =
        QStringLiteral("TMemoryZorbel: Cannot be destroyed because an anonimous reference (_AddRef) still exists");
    EXPECT_EQ(Debug.Lines(), QStringList{QStringLiteral("seZorbelDestroy: ") + Refusal});
    Events.Flush();
    ASSERT_EQ(Events.Texts(seZorbelDestroy), QStringList{Refusal});
    EXPECT_EQ(Events.Flush().front().Obj, Z);

    EXPECT_EQ(Z->_Release(), 1);
    EXPECT_EQ(Z->_Release(), 0);
    Debug.Mark();
    Z->Free();
    EXPECT_EQ(Debug.Lines(), (QStringList{
                                 QStringLiteral("seZorbelDestroy: Zorbel destroying (TMemoryZorbel, (empty))"),
                                 QStringLiteral("~TMemoryZorbel (empty)"),
                                 QStringLiteral("seZorbelDestroy: Zorbel destroyed (TMemoryZorbel, (empty))"),
                             }));
}

TEST_F(ZorbelTest, EventsCarryTheSendersSerialEvenAfterItWent) {
    TStatusRecorder Events({seZorbelCreate, seZorbelDestroy, seZorbelListCreate, seZorbelListDestroy, seGeneric});
    TMemoryZorbel* A = NewMemoryZorbel();
    TMemoryZorbel* B = NewMemoryZorbel();
    TZorbelList* L = NewZorbelList(&TZorbelList::ClassInfo(), &TMemoryZorbel::ClassInfo(), nullptr);
    const quint64 SA = A->Serial(), SB = B->Serial(), SL = L->Serial();
    EXPECT_GT(SB, SA);
    EXPECT_GT(SL, SB);
    A->Free();
    L->Free(false);
    // Another sender, or none: serial 0.
    ZorbelSystem()->StatusEvent(seGeneric, nullptr, 0, QStringLiteral("none"));
    ZorbelSystem()->StatusEvent(seGeneric, ZorbelSystem(), 0, QStringLiteral("system"));
    std::vector<std::pair<TZStatusEvent, quint64>> Got;
    for (const auto& E : Events.Flush())
        Got.emplace_back(E.Event, E.Serial);
    const std::vector<std::pair<TZStatusEvent, quint64>> Expected = {
        {seZorbelCreate, SA}, {seZorbelCreate, SB},   {seZorbelListCreate, SL},
        {seZorbelDestroy, SA}, {seZorbelDestroy, SA}, {seZorbelListDestroy, SL},
        {seGeneric, 0},        {seGeneric, 0}};
    EXPECT_EQ(Got, Expected);
    B->Free();
}

TEST_F(ZorbelTest, ReleaseAtZeroAnswersZeroAndReportsIt) {
    TMemoryZorbel* Z = NewMemoryZorbel();
    Debug.Mark();
    EXPECT_EQ(Z->_Release(), 0);
    EXPECT_EQ(Z->RefCount(), 0);
    EXPECT_EQ(Debug.Lines(), QStringList{QStringLiteral(
                                 "seError: TMemoryZorbel._Release: called when reference-count already is zero. "
                                 "Please debug refcounting.")});
    Z->Free();
}

TEST_F(ZorbelTest, FreeOfAStoredObjectIsRefusedAndTheObjectStaysUsable) {
    TMemoryZorbel* Z = LoadRange(1, 1).front();
    Debug.Mark();
    Z->Free();
    EXPECT_EQ(Debug.Lines(),
              QStringList{QStringLiteral("TMemoryZorbel: Illegal call to Free of TZorbel. Revise your code.")});
    EXPECT_EQ(Z->Name(), QStringLiteral("Name1"));
    EXPECT_EQ(Cache->FindZorbelKey(&TMemoryZorbel::ClassInfo(), Variant(qint32(1))), Z);
}

TEST_F(ZorbelTest, DestroyingAStoredObjectTakesItOutOfTheCache) {
    TMemoryZorbel* Z = LoadRange(4, 4).front();
    Debug.Mark();
    Z->Destroy();
    EXPECT_EQ(Cache->TotalCount(), 0);
    EXPECT_EQ(Debug.Lines(), (QStringList{
                                 QStringLiteral("seZorbelDestroy: Zorbel destroying (TMemoryZorbel, 4)"),
                                 QStringLiteral("seZorbelRemoveFromCache: Zorbel removing from cache (TMemoryZorbel, 4)"),
                                 QStringLiteral("seZorbelRemoveFromCache: Zorbel removed from cache (TMemoryZorbel, 4)"),
                                 QStringLiteral("~TMemoryZorbel 4"),
                                 QStringLiteral("seZorbelDestroy: Zorbel destroyed (TMemoryZorbel, 4)"),
                             }));
}

TEST_F(ZorbelTest, AFailingFinalizeIsReportedAndTheDestructionCompletes) {
    TMemoryZorbel* Z = LoadRange(2, 2).front();
    MemoryStore().FailRelease = true;
    Debug.Mark();
    Z->Destroy();
    EXPECT_EQ(Cache->TotalCount(), 0);
    EXPECT_EQ(MemoryStore().Destructed, QStringList{QStringLiteral("2")});
    EXPECT_EQ(Debug.Containing(QStringLiteral("failed while destroying")),
              QStringList{QStringLiteral("TMemoryZorbel: Finalize failed while destroying: EZorbelError: release failed")});
}

// ---------------------------------------------------------------------------
// Touch time.

TEST_F(ZorbelTest, IsTimedCountsTheMillisecondsSinceTheTouchAcrossTheWrap) {
    struct Case {
        quint32 Touch;
        quint32 Elapsed;
        bool Timed;
    };
    const Case Cases[] = {
        {1000, 0, true},
        {1000, 30000, true},
        {1000, 30001, false},
        {0xFFFFFFFFu - 9999, 30000, true},   // the tick count wraps in between
        {0xFFFFFFFFu - 9999, 30001, false},
        {0xFFFFFFFFu, 1, true},              // touched at the last tick before the wrap
        {0xFFFF0000u, 20000, true},          // touch + expiration passes the 32-bit range
    };
    for (const Case& C : Cases) {
        FixClock(C.Touch);
        TMemoryZorbel* Z = NewMemoryZorbel();
        EXPECT_EQ(Z->TouchTick(), C.Touch);
        Clock = C.Touch + C.Elapsed;  // wraps like the tick count
        EXPECT_EQ(Z->IsTimed(), C.Timed) << "touched at " << C.Touch << ", " << C.Elapsed << " ms ago";
        EXPECT_EQ(Z->TouchTick(), C.Touch);  // asking does not touch
        Z->SetTimed();
        EXPECT_TRUE(Z->IsTimed());
        Z->Free();
    }
}

// ---------------------------------------------------------------------------
// References between objects.

TEST_F(ZorbelTest, ReferencesLinkBothSidesAndOnlyTheReferencedCounts) {
    TMemoryZorbel* A = NewMemoryZorbel();
    TMemoryZorbel* B = NewMemoryZorbel();
    A->SetFriend(B);
    EXPECT_EQ(A->ChildCount(), 1);
    EXPECT_EQ(A->Child(0), B);
    EXPECT_EQ(B->ParentCount(), 1);
    EXPECT_EQ(B->Parent(0), A);
    EXPECT_TRUE(B->IsReferenced());
    EXPECT_FALSE(A->IsReferenced());
    EXPECT_THROW(A->Child(1), ERangeError);
    EXPECT_THROW(B->Parent(-1), ERangeError);
    EXPECT_THROW(A->ParentList(0), ERangeError);

    A->SetFriend(B);  // the same value: nothing changes
    EXPECT_EQ(A->ChildCount(), 1);
    EXPECT_EQ(B->ParentCount(), 1);

    A->SetFriend(nullptr);
    EXPECT_EQ(A->Friend(), nullptr);
    EXPECT_EQ(A->ChildCount(), 0);
    EXPECT_EQ(B->ParentCount(), 0);
    EXPECT_FALSE(B->IsReferenced());
    A->Free();
    B->Free();
}

TEST_F(ZorbelTest, DestroyingEitherSideOfAReferenceUnlinksIt) {
    TMemoryZorbel* A = NewMemoryZorbel();
    TMemoryZorbel* B = NewMemoryZorbel();
    TMemoryZorbel* C = NewMemoryZorbel();
    A->SetFriend(B);
    B->SetFriend(C);
    B->Free();  // referenced by A, referencing C
    EXPECT_EQ(A->Friend(), nullptr);  // the holder cleared its field
    EXPECT_EQ(A->ChildCount(), 0);
    EXPECT_EQ(C->ParentCount(), 0);
    A->Free();
    C->Free();
}

// The three link lists share one block: each keeps its items in order
// while the others grow and shrink around it.
TEST_F(ZorbelTest, ChildrenAndParentsKeepTheirOrderWhileBothChange) {
    TMemoryZorbel* Z = NewMemoryZorbel();
    std::vector<TMemoryZorbel*> Children, Parents;
    for (int I = 0; I < 9; ++I) {
        Children.push_back(NewMemoryZorbel());
        Z->AddChild(Children.back());
        Parents.push_back(NewMemoryZorbel());
        Parents.back()->AddChild(Z);
    }
    ASSERT_EQ(Z->ChildCount(), 9);
    ASSERT_EQ(Z->ParentCount(), 9);
    for (int I = 0; I < 9; ++I) {
        EXPECT_EQ(Z->Child(I), Children[size_t(I)]);
        EXPECT_EQ(Z->Parent(I), Parents[size_t(I)]);
    }
    // A removal moves the last item into the hole.
    Z->RemoveChild(Children[2]);
    Parents[0]->RemoveChild(Z);
    EXPECT_EQ(Z->Child(2), Children[8]);
    EXPECT_EQ(Z->Parent(0), Parents[8]);
    EXPECT_EQ(Z->ChildCount(), 8);
    EXPECT_EQ(Z->ParentCount(), 8);
    EXPECT_EQ(Children[8]->ParentCount(), 1);
    Z->Free();  // every link goes both ways
    for (TMemoryZorbel* C : Children) {
        EXPECT_EQ(C->ParentCount(), 0);
        C->Free();
    }
    for (TMemoryZorbel* P : Parents) {
        EXPECT_EQ(P->ChildCount(), 0);
        P->Free();
    }
}

// Levels above the first word are kept per object and forgotten by Clear.
TEST_F(ZorbelTest, HighDataLevelsArePerObject) {
    TMemoryZorbel* A = NewMemoryZorbel();
    TMemoryZorbel* B = NewMemoryZorbel();
    for (const quint8 Level : {quint8(30), quint8(31), quint8(32), quint8(63), quint8(64), quint8(255)}) {
        A->_SetLevelLoaded(Level);
        EXPECT_TRUE(A->_GetLevelLoaded(Level)) << int(Level);
        EXPECT_FALSE(B->_GetLevelLoaded(Level)) << int(Level);
    }
    EXPECT_FALSE(A->_GetLevelLoaded(200));
    A->Clear();
    for (const quint8 Level : {quint8(30), quint8(31), quint8(32), quint8(63), quint8(64), quint8(255)})
        EXPECT_FALSE(A->_GetLevelLoaded(Level)) << int(Level);
    A->_SetLevelLoaded(100);
    A->Free();  // takes its levels along
    B->Free();
}

// The data levels on either side of those kept in the object itself.
TEST_F(ZorbelTest, DataLevelsAroundTheObjectsOwnAreKeptApart) {
    TMemoryZorbel* A = NewMemoryZorbel();
    TMemoryZorbel* B = NewMemoryZorbel();
    const quint8 Levels[] = {0, 5, 6, 7, 8, 30};
    for (const quint8 Level : Levels) {
        A->_SetLevelLoaded(Level);
        EXPECT_TRUE(A->_GetLevelLoaded(Level)) << int(Level);
        EXPECT_FALSE(B->_GetLevelLoaded(Level)) << int(Level);
    }
    for (const quint8 Level : {quint8(1), quint8(9), quint8(31)})
        EXPECT_FALSE(A->_GetLevelLoaded(Level)) << int(Level);
    A->Clear();
    for (const quint8 Level : Levels)
        EXPECT_FALSE(A->_GetLevelLoaded(Level)) << int(Level);
    A->Free();
    B->Free();
}

// Counted references and the update depth count on far beyond the small
// values objects normally reach, each object its own, and back down.
TEST_F(ZorbelTest, LargeCountsAndUpdateDepthsArePerObject) {
    TMemoryZorbel* A = NewMemoryZorbel();
    TMemoryZorbel* B = NewMemoryZorbel();
    constexpr int Top = 600;
    for (int I = 1; I <= Top; ++I) {
        ASSERT_EQ(A->_AddRef(), I);
        A->BeginUpdate();
        ASSERT_EQ(A->UpdateCount(), I);
    }
    EXPECT_EQ(B->_AddRef(), 1);
    EXPECT_EQ(A->RefCount(), Top);
    EXPECT_TRUE(A->IsReferenced());
    EXPECT_TRUE(A->IsUpdating());
    EXPECT_EQ(B->UpdateCount(), 0);
    for (int I = Top - 1; I >= 0; --I) {
        ASSERT_EQ(A->_Release(), I);
        A->EndUpdate();
        ASSERT_EQ(A->UpdateCount(), I);
        ASSERT_EQ(A->IsUpdating(), I > 0);
    }
    A->EndUpdate();  // at 0: stays there
    EXPECT_EQ(A->UpdateCount(), 0);
    EXPECT_FALSE(A->IsReferenced());
    EXPECT_EQ(B->RefCount(), 1);
    B->_Release();
    // An object freed while its counts are large takes them along; a new
    // object (perhaps at the same address) starts from 0.
    for (int I = 0; I < Top; ++I)
        A->BeginUpdate();
    A->Free();
    TMemoryZorbel* C = NewMemoryZorbel();
    EXPECT_EQ(C->UpdateCount(), 0);
    EXPECT_EQ(C->RefCount(), 0);
    C->Free();
    B->Free();
}

// The key and the small fields packed beside it are independent: a key
// of every kind taken by a load, and given back, leaves the counted
// references, the update depth, the loaded levels and the touch as they
// were, and they leave the key.
TEST_F(ZorbelTest, TheKeyAndTheFieldsBesideItKeepTheirOwnValues) {
    const Variant Keys[] = {Variant(qint32(-7)), Variant(qint64(1) << 40),
                            Variant(QStringLiteral("a key text longer than the variant itself")), Variant(2.5),
                            Variant(quint8(255)), Variant(true)};
    for (const Variant& Key : Keys) {
        const QString Text = KeyToStr(Key);
        MemoryStore().Put(Key, QStringLiteral("N"), 1);
        FixClock(0xA5A5A5A5u);
        TMemoryZorbel* Z = NewMemoryZorbel();
        for (int I = 0; I < 3; ++I) {
            Z->_AddRef();
            Z->BeginUpdate();
        }
        Z->_SetLevelLoaded(5);
        Clock = 0x5A5A5A5Au;
        Z->_Load(Key, 0);
        EXPECT_EQ(KeyToStr(Z->Key()), Text);
        EXPECT_EQ(Z->RefCount(), 3) << qPrintable(Text);
        EXPECT_EQ(Z->UpdateCount(), 3) << qPrintable(Text);
        EXPECT_TRUE(Z->_GetLevelLoaded(5)) << qPrintable(Text);
        EXPECT_TRUE(Z->_GetLevelLoaded(0)) << qPrintable(Text);
        EXPECT_FALSE(Z->_GetLevelLoaded(1)) << qPrintable(Text);
        EXPECT_EQ(Z->TouchTick(), 0xA5A5A5A5u) << qPrintable(Text);
        Z->SetTimed();
        for (int I = 0; I < 3; ++I) {
            Z->_Release();
            Z->EndUpdate();
        }
        EXPECT_EQ(KeyToStr(Z->Key()), Text);
        EXPECT_EQ(Z->TouchTick(), 0x5A5A5A5Au);
        EXPECT_EQ(Cache->FindZorbelKey(&TMemoryZorbel::ClassInfo(), Key), Z) << qPrintable(Text);
        Z->Destroy();
    }
}

TEST_F(ZorbelTest, CountedReferencesMakeAnObjectReferenced) {
    TMemoryZorbel* Z = NewMemoryZorbel();
    Z->_AddRef();
    EXPECT_TRUE(Z->IsReferenced());
    Z->_Release();
    EXPECT_FALSE(Z->IsReferenced());
    Z->Free();
}

TEST_F(ZorbelTest, TheLiveObjectsStayKnownWhileTheirTableShrinksBack) {
    NewMemoryZorbel()->Free();  // the table exists at its first size
    const size_t Before = LiveZorbelSlots();
    std::vector<TMemoryZorbel*> Objects;
    for (int I = 0; I < 5000; ++I)
        Objects.push_back(NewMemoryZorbel());
    const size_t Grown = LiveZorbelSlots();
    EXPECT_GT(Grown, Before);
    std::vector<TMemoryZorbel*> Kept;
    for (size_t I = 0; I < Objects.size(); ++I) {
        if (I % 1000 == 7)
            Kept.push_back(Objects[I]);
        else
            Objects[I]->Free();
    }
    EXPECT_LT(LiveZorbelSlots(), Grown);
    for (TMemoryZorbel* Z : Kept) {
        EXPECT_EQ(LiveZorbel(Z), Z);
        Z->Free();
    }
    EXPECT_EQ(LiveZorbelSlots(), Before);
}

TEST_F(ZorbelTest, OnlyTheStartOfALiveObjectIsALiveObject) {
    // Objects made one after another share pages of the address space;
    // freeing every other one leaves its neighbours known and itself not.
    std::vector<TMemoryZorbel*> Objects;
    for (int I = 0; I < 300; ++I)
        Objects.push_back(NewMemoryZorbel());
    std::vector<const TObject*> Gone;
    for (size_t I = 0; I < Objects.size(); I += 2) {
        Gone.push_back(Objects[I]);
        Objects[I]->Free();
    }
    for (const TObject* G : Gone) {
        if (std::find(Objects.begin() + 1, Objects.end(), G) == Objects.end()) {  // an address not taken again
            EXPECT_EQ(LiveZorbel(G), nullptr);
        }
    }
    for (size_t I = 1; I < Objects.size(); I += 2) {
        TMemoryZorbel* Z = Objects[I];
        EXPECT_EQ(LiveZorbel(Z), Z);
        // An address inside the object, aligned or not, is no object.
        const auto* Bytes = reinterpret_cast<const char*>(static_cast<const TObject*>(Z));
        EXPECT_EQ(LiveZorbel(reinterpret_cast<const TObject*>(Bytes + 1)), nullptr);
        EXPECT_EQ(LiveZorbel(reinterpret_cast<const TObject*>(Bytes + 8)), nullptr);
    }
    for (size_t I = 1; I < Objects.size(); I += 2)
        Objects[I]->Free();
}

// Objects of four kinds: the shared slots of one size, a class whose
// member wants 16-byte alignment, one too large for a slot (heap), and
// one whose member wants more alignment than a slot gives (heap, aligned).
class TWideZorbel : public TMemoryZorbel {
    Z_DECLARE_CLASS(TWideZorbel, TMemoryZorbel)
public:
    long double Wide = 0;
    char Mark[40] = {};

protected:
    TWideZorbel() = default;
};
Z_IMPLEMENT_CLASS_INLINE(TWideZorbel) {}

class THugeZorbel : public TMemoryZorbel {
    Z_DECLARE_CLASS(THugeZorbel, TMemoryZorbel)
public:
    char Mark[3000] = {};

protected:
    THugeZorbel() = default;
};
Z_IMPLEMENT_CLASS_INLINE(THugeZorbel) {}

class TLaneZorbel : public TMemoryZorbel {
    Z_DECLARE_CLASS(TLaneZorbel, TMemoryZorbel)
public:
    alignas(256) char Mark[256] = {};

protected:
    TLaneZorbel() = default;
};
Z_IMPLEMENT_CLASS_INLINE(TLaneZorbel) {}

TEST_F(ZorbelTest, ObjectsOfEverySizeKeepTheirOwnStorageAligned) {
    // Enough objects for several chunks of each slot size, made and
    // dropped in a mixed order: every object keeps what it was given.
    const TZorbelClass Classes[] = {&TMemoryZorbel::ClassInfo(), &TWideZorbel::ClassInfo(),
                                    &THugeZorbel::ClassInfo(), &TLaneZorbel::ClassInfo()};
    std::vector<TMemoryZorbel*> Objects;
    const auto Make = [&](int I) {
        TMemoryZorbel* Z = NewMemoryZorbel(Classes[I % 4]);
        EXPECT_EQ(reinterpret_cast<quintptr>(Z) % (Z->As<TLaneZorbel>() ? 256 : 16), 0u);
        Z->SetName(QString::number(I));
        if (auto* W = Z->As<TWideZorbel>()) {
            W->Wide = I;
            std::fill(std::begin(W->Mark), std::end(W->Mark), char(I));
        } else if (auto* H = Z->As<THugeZorbel>()) {
            std::fill(std::begin(H->Mark), std::end(H->Mark), char(I));
        } else if (auto* L = Z->As<TLaneZorbel>()) {
            std::fill(std::begin(L->Mark), std::end(L->Mark), char(I));
        }
        return Z;
    };
    const auto Intact = [](TMemoryZorbel* Z, int I) {
        bool Ok = Z->Name() == QString::number(I) && LiveZorbel(Z) == Z;
        if (auto* W = Z->As<TWideZorbel>())
            Ok = Ok && W->Wide == I && std::all_of(std::begin(W->Mark), std::end(W->Mark), [&](char C) { return C == char(I); });
        else if (auto* H = Z->As<THugeZorbel>())
            Ok = Ok && std::all_of(std::begin(H->Mark), std::end(H->Mark), [&](char C) { return C == char(I); });
        else if (auto* L = Z->As<TLaneZorbel>())
            Ok = Ok && std::all_of(std::begin(L->Mark), std::end(L->Mark), [&](char C) { return C == char(I); });
        return Ok;
    };
    const int Count = 4 * 600;
    for (int I = 0; I < Count; ++I)
        Objects.push_back(Make(I));
    // Every other object goes; the freed places serve the next objects.
    for (int I = 0; I < Count; I += 2)
        Objects[size_t(I)]->Free();
    for (int I = 0; I < Count; I += 2)
        Objects[size_t(I)] = Make(I);
    for (int I = 0; I < Count; ++I)
        ASSERT_TRUE(Intact(Objects[size_t(I)], I)) << I;
    for (TMemoryZorbel* Z : Objects)
        Z->Free();
    // All gone, the storage serves again.
    TMemoryZorbel* Z = Make(7);
    EXPECT_TRUE(Intact(Z, 7));
    Z->Free();
}

// ---------------------------------------------------------------------------
// Loading.

TEST_F(ZorbelTest, LoadingReadsLevelZeroCachesAndNotifies) {
    MemoryStore().Put(Variant(qint32(7)), QStringLiteral("Seven"), 77, QStringLiteral("long text"));
    TMemoryZorbel* Z = NewMemoryZorbel();
    Debug.Mark();
    Z->_Load(Variant(qint32(7)), 0);
    EXPECT_FALSE(Z->IsNew());
    EXPECT_FALSE(Z->IsModified());  // the setters ran inside the load's update
    EXPECT_EQ(Z->Name(), QStringLiteral("Seven"));
    EXPECT_EQ(Z->Amount(), 77);
    EXPECT_TRUE(Z->_GetLevelLoaded(0));
    EXPECT_FALSE(Z->_GetLevelLoaded(1));
    EXPECT_EQ(Z->UpdateCount(), 0);
    EXPECT_EQ(Cache->FindZorbelKey(&TMemoryZorbel::ClassInfo(), Variant(qint32(7))), Z);
    EXPECT_EQ(Debug.Lines(), (QStringList{
                                 QStringLiteral("seZorbelAddtoCache: Zorbel added to cache (TMemoryZorbel, 7)"),
                                 QStringLiteral("seZorbelLoad: TMemoryZorbel: loaded"),
                             }));
    EXPECT_EQ(MemoryStore().Log, (QStringList{QStringLiteral("Read 7 0"), QStringLiteral("Unprepare")}));

    // Level 1 on first use: read, marked, no load notification.
    Debug.Mark();
    EXPECT_EQ(Z->Memo(), QStringLiteral("long text"));
    EXPECT_TRUE(Z->_GetLevelLoaded(1));
    EXPECT_TRUE(Debug.Lines().isEmpty());
    EXPECT_EQ(MemoryStore().LogOf(QStringLiteral("Read")),
              (QStringList{QStringLiteral("Read 7 0"), QStringLiteral("Read 7 1")}));
    Z->Memo();
    EXPECT_EQ(MemoryStore().LogOf(QStringLiteral("Read")).size(), 2);  // read once
}

TEST_F(ZorbelTest, ALoadedLevelOfAChangedObjectIsNeverOverwritten) {
    TMemoryZorbel* Z = LoadRange(3, 3).front();
    Z->SetName(QStringLiteral("edited"));
    MemoryStore().Log.clear();
    Debug.Mark();
    Z->_Load(Z->Key(), 0);
    EXPECT_EQ(Z->Name(), QStringLiteral("edited"));
    EXPECT_TRUE(MemoryStore().Log.isEmpty());
    EXPECT_TRUE(Debug.Lines().isEmpty());
}

TEST_F(ZorbelTest, ALoadedLevelOfAnUnchangedObjectIsReadAgain) {
    TMemoryZorbel* Z = LoadRange(3, 3).front();
    MemoryStore().Put(Variant(qint32(3)), QStringLiteral("renamed"));
    Debug.Mark();
    Z->_Load(Variant(qint32(3)), 0);
    EXPECT_EQ(Z->Name(), QStringLiteral("renamed"));
    EXPECT_EQ(Debug.Lines(), QStringList{QStringLiteral("seZorbelLoad: TMemoryZorbel: loaded")});
}

TEST_F(ZorbelTest, CheckDataLevelOfANewObjectReadsNothing) {
    TMemoryZorbel* Z = NewMemoryZorbel();
    Z->CheckDataLevel(1);
    EXPECT_FALSE(Z->_GetLevelLoaded(1));
    EXPECT_TRUE(MemoryStore().Log.isEmpty());
    Z->Free();
}

// A class whose GetIsNew is its own: it counts the times it is asked.
class TAskedNewZorbel : public TMemoryZorbel {
    Z_DECLARE_CLASS(TAskedNewZorbel, TMemoryZorbel)
public:
    mutable int Asked = 0;
    bool GetIsNew() const override {
        ++Asked;
        return Inherited::GetIsNew();
    }

protected:
    TAskedNewZorbel() = default;
};
Z_IMPLEMENT_CLASS_INLINE(TAskedNewZorbel) {}

// A stored object reads a level on its first use only: a level kept in the
// object or aside, with the kernel's GetIsNew or one of the class's own,
// which is asked at every check.
TEST_F(ZorbelTest, CheckDataLevelReadsALevelOnce) {
    struct Case {
        TZorbelClass Cls;
        quint8 Level;
    };
    const Case Cases[] = {{&TMemoryZorbel::ClassInfo(), 1},
                          {&TMemoryZorbel::ClassInfo(), 30},
                          {&TAskedNewZorbel::ClassInfo(), 1}};
    int Key = 3;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Cls->ClassName().toStdString() + " level " + std::to_string(C.Level));
        TMemoryZorbel* Z = LoadRange(Key, Key, C.Cls).front();
        auto* Asking = Z->As<TAskedNewZorbel>();
        const QString Read = QStringLiteral("Read %1 %2").arg(Key++).arg(C.Level);
        MemoryStore().Log.clear();
        Z->CheckDataLevel(C.Level);
        EXPECT_TRUE(Z->_GetLevelLoaded(C.Level));
        EXPECT_EQ(MemoryStore().LogOf(QStringLiteral("Read")), QStringList{Read});
        const int AskedBefore = Asking ? Asking->Asked : 0;
        Z->CheckDataLevel(C.Level);
        EXPECT_EQ(MemoryStore().LogOf(QStringLiteral("Read")), QStringList{Read});
        if (Asking) {
            EXPECT_EQ(Asking->Asked, AskedBefore + 1);
        }
    }
}

// A failed load leaves a new object exactly as it was: new, not updating,
// no level loaded, not cached; it can still be freed as a new object.
TEST_F(ZorbelTest, AFailedLoadOfANewObjectChangesNothing) {
    struct Case {
        const char* Name;
        std::function<void()> Arrange;
        Variant Key;
        QString Message;
    };
    const QString NotFound7 = QStringLiteral("EZorbelError: TMemoryZorbel: Zorbel not found (Key=7)");
    const Case Cases[] = {
        {"empty key", [] {}, Variant(), QStringLiteral("EZorbelError: TMemoryZorbel: Zorbel not found (Key=(empty))")},
        {"null key", [] {}, Variant::Null(), QStringLiteral("EZorbelError: TMemoryZorbel: Zorbel not found (Key=(null))")},
        {"preparing", [] { MemoryStore().FailPrepare = true; }, Variant(qint32(7)),
         QStringLiteral("EZorbelError: TMemoryZorbel: Preparing the dataset failed. See debugoutput for possible reason")},
        {"no record", [] { MemoryStore().Records.clear(); }, Variant(qint32(7)), NotFound7},
        {"positioning fails", [] { MemoryStore().FailPosition = true; }, Variant(qint32(7)), NotFound7},
        {"positioning raises", [] { MemoryStore().ThrowPosition = true; }, Variant(qint32(7)),
         QStringLiteral("EZorbelError: positioning failed")},
        {"read raises", [] { MemoryStore().FailRead = true; }, Variant(qint32(7)),
         QStringLiteral("EZorbelError: read failed")},
        {"key already cached", [this] { GetMemoryZorbel(Variant(qint32(7))); }, Variant(qint32(7)),
         QStringLiteral("EZCacheError: TZCache: Duplicate keys not allowed")},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        MemoryStore().Reset();
        MemoryStore().Put(Variant(qint32(7)), QStringLiteral("Seven"));
        C.Arrange();
        const qint64 Cached = Cache->TotalCount();
        const TZorbel* Before = Cache->FindZorbelKey(&TMemoryZorbel::ClassInfo(), Variant(qint32(7)));
        TMemoryZorbel* Z = NewMemoryZorbel();
        Debug.Mark();

        EXPECT_EQ(Raised([&] { Z->_Load(C.Key, 0); }), C.Message);

        EXPECT_TRUE(Z->IsNew());
        EXPECT_TRUE(VarIsEmpty(Z->Key()));
        EXPECT_EQ(Z->UpdateCount(), 0);
        EXPECT_FALSE(Z->_GetLevelLoaded(0));
        EXPECT_EQ(Z->Modifications(), Flags({mtNew}));
        EXPECT_EQ(Cache->TotalCount(), Cached);
        EXPECT_EQ(Cache->FindZorbelKey(&TMemoryZorbel::ClassInfo(), Variant(qint32(7))), Before);
        EXPECT_TRUE(Debug.Containing(QStringLiteral("seZorbelLoad")).isEmpty());
        Z->Free();  // still a new object: freed
        EXPECT_EQ(MemoryStore().Destructed.back(), Empty);
        Z_LIBRARYCLOSEACTION = lcaDiscardChanges;
        Cache->ClearAll();
    }
}

TEST_F(ZorbelTest, UnprepareAndEndUpdateRunAfterEveryLoad) {
    MemoryStore().Put(Variant(qint32(7)), QStringLiteral("Seven"));
    MemoryStore().FailRead = true;
    TMemoryZorbel* Z = NewMemoryZorbel();
    EXPECT_THROW(Z->_Load(Variant(qint32(7)), 0), EZorbelError);
    EXPECT_EQ(MemoryStore().LogOf(QStringLiteral("Unprepare")).size(), 1);
    EXPECT_EQ(Z->UpdateCount(), 0);
    Z->Free();
}

TEST_F(ZorbelTest, AStoredObjectLoadsOnlyItsOwnKey) {
    TMemoryZorbel* Z = LoadRange(7, 7).front();
    MemoryStore().Put(Variant(QStringLiteral("abc")), QStringLiteral("text key"));
    const QString Duplicate = QStringLiteral("EZorbelError: TMemoryZorbel: Duplicate keys not allowed");
    EXPECT_EQ(Raised([&] { Z->_Load(Variant(qint32(8)), 0); }), Duplicate);
    // A text that cannot even be compared with 7 is not its key either
    // (although KeyEqual counts such a pair as equal).
    EXPECT_TRUE(KeyEqual(Variant(QStringLiteral("abc")), Variant(qint32(7))));
    EXPECT_EQ(Raised([&] { Z->_Load(Variant(QStringLiteral("abc")), 0); }), Duplicate);
    EXPECT_EQ(CStr(Z->Key()), QStringLiteral("7"));
    // Its own key of another variant type is its own key.
    Z->_Load(Variant(7.0), 0);
    EXPECT_EQ(Z->Name(), QStringLiteral("Name7"));
}

TEST_F(ZorbelTest, ReloadDropsUnsavedChanges) {
    TMemoryZorbel* Z = LoadRange(5, 5).front();
    Z->Memo();  // level 1 loaded
    Z->SetName(QStringLiteral("changed"));
    ASSERT_TRUE(Z->IsModified());
    Z->Reload();
    EXPECT_FALSE(Z->IsModified());
    EXPECT_EQ(Z->Name(), QStringLiteral("Name5"));
    EXPECT_TRUE(Z->_GetLevelLoaded(0));
    EXPECT_FALSE(Z->_GetLevelLoaded(1));  // read again only when asked for
}

// Classes that each override one of the kernel's trivial steps which a
// load, a change and a reload run in their own frame while the step is the
// kernel's: the override records its call and does the kernel's work.
QStringList StepCalls;
#define Z_STEP_ZORBEL(Cls, Step, Decl, Call)                   \
    class Cls : public TMemoryZorbel {                         \
        Z_DECLARE_CLASS(Cls, TMemoryZorbel)                    \
    public:                                                    \
        Decl override {                                        \
            StepCalls << QStringLiteral(Step);                 \
            return Inherited::Call;                            \
        }                                                      \
                                                               \
    protected:                                                 \
        Cls() = default;                                       \
    };                                                         \
    Z_IMPLEMENT_CLASS_INLINE(Cls) {}
Z_STEP_ZORBEL(TOwnUpdatingZorbel, "GetIsUpdating", bool GetIsUpdating() const, GetIsUpdating())
Z_STEP_ZORBEL(TOwnNotifyZorbel, "Notify", void Notify(TZNotificationType T), Notify(T))
Z_STEP_ZORBEL(TOwnBeginZorbel, "BeginUpdate", void BeginUpdate(), BeginUpdate())
Z_STEP_ZORBEL(TOwnEndZorbel, "EndUpdate", void EndUpdate(), EndUpdate())
Z_STEP_ZORBEL(TOwnLevelZorbel, "_SetLevelLoaded", void _SetLevelLoaded(quint8 L), _SetLevelLoaded(L))
Z_STEP_ZORBEL(TOwnTimedZorbel, "SetTimed", void SetTimed(), SetTimed())
#undef Z_STEP_ZORBEL

// A class that overrides one of those steps has its override called at
// every place the step belongs to - the load by key, a property's change,
// the reload - and the object ends in the same state with the same debug
// lines as one whose steps are all the kernel's.
TEST_F(ZorbelTest, OverriddenTrivialStepsAreCalledByLoadChangeAndReload) {
    struct TCase {
        TZorbelClass Cls;
        const char* Step;  // "" for none
        bool OnLoad, OnChange, OnReload;
    };
    const TCase Cases[] = {
        {&TMemoryZorbel::ClassInfo(), "", false, false, false},
        {&TOwnUpdatingZorbel::ClassInfo(), "GetIsUpdating", true, true, true},  // (the read sets through the setters)
        {&TOwnNotifyZorbel::ClassInfo(), "Notify", true, true, true},
        {&TOwnBeginZorbel::ClassInfo(), "BeginUpdate", true, false, true},
        {&TOwnEndZorbel::ClassInfo(), "EndUpdate", true, false, true},
        {&TOwnLevelZorbel::ClassInfo(), "_SetLevelLoaded", true, false, true},
        {&TOwnTimedZorbel::ClassInfo(), "SetTimed", true, false, false},
    };
    // The debug lines of each phase, the class name as %1, the key as %2.
    const QStringList LoadLines = {QStringLiteral("seZorbelCreate: Zorbel created (%1)"),
                                   QStringLiteral("seZorbelAddtoCache: Zorbel added to cache (%1, %2)"),
                                   QStringLiteral("seZorbelLoad: %1: loaded")};
    const QStringList ChangeLines = {QStringLiteral("seZorbelModify: %1: modified")};
    const QStringList ReloadLines = {QStringLiteral("seZorbelLoad: %1: loaded")};
    const auto Lines = [](const QStringList& Lines, const QString& Name, int Key) {
        QStringList Result;
        for (const QString& L : Lines)
            Result << L.arg(Name).arg(Key);
        return Result;
    };
    int Key = 20;
    for (const TCase& C : Cases) {
        const QString Name = C.Cls->ClassName();
        SCOPED_TRACE(Name.toStdString());
        const QString Step = QString::fromLatin1(C.Step);
        MemoryStore().Put(Variant(qint32(Key)), QStringLiteral("Stored"), Key);

        StepCalls.clear();
        Debug.Mark();
        TMemoryZorbel* Z = GetMemoryZorbel(Variant(qint32(Key)), C.Cls);
        EXPECT_EQ(Debug.Lines(), Lines(LoadLines, Name, Key));
        EXPECT_EQ(StepCalls.contains(Step), C.OnLoad);
        EXPECT_TRUE(Z->_GetLevelLoaded(0));
        EXPECT_EQ(Z->UpdateCount(), 0);
        EXPECT_FALSE(Z->IsModified());

        StepCalls.clear();
        Debug.Mark();
        Z->SetName(QStringLiteral("Changed"));
        EXPECT_EQ(Debug.Lines(), Lines(ChangeLines, Name, Key));
        EXPECT_EQ(StepCalls.contains(Step), C.OnChange);
        EXPECT_TRUE(Z->IsModified());

        StepCalls.clear();
        Debug.Mark();
        Z->Reload();
        EXPECT_EQ(Debug.Lines(), Lines(ReloadLines, Name, Key));
        EXPECT_EQ(StepCalls.contains(Step), C.OnReload);
        EXPECT_FALSE(Z->IsModified());
        EXPECT_EQ(Z->Name(), QStringLiteral("Stored"));
        EXPECT_TRUE(Z->_GetLevelLoaded(0));
        EXPECT_EQ(Z->UpdateCount(), 0);
        ++Key;
    }
}

// Hands out new keys as 64-bit integers.
class TInt64KeyZorbel : public TMemoryZorbel {
    Z_DECLARE_CLASS(TInt64KeyZorbel, TMemoryZorbel)
public:
    Variant KeyGetNew() override { return Variant(qint64(MemoryStore().NextKey++)); }

protected:
    TInt64KeyZorbel() = default;
};
Z_IMPLEMENT_CLASS_INLINE(TInt64KeyZorbel) {}

// A reload keeps the object's key exactly as it was (value and variant
// kind), whether the key is a 32-bit integer (kept as it stands) or of any
// other kind (made of one width again, which leaves it as it is); a failing
// reload leaves it so too, and the object stays cached under it.
TEST_F(ZorbelTest, AReloadKeepsTheKeyAsItWasWhetherItSucceedsOrFails) {
    const Variant Keys[] = {Variant(qint32(7)), Variant(qint32(-2147483647 - 1)), Variant(qint64(5000000000LL)),
                            Variant(7.5), Variant(QStringLiteral("abc"))};
    for (const Variant& Key : Keys) {
        SCOPED_TRACE(KeyToStr(Key).toStdString());
        MemoryStore().Reset();
        MemoryStore().Put(Key, QStringLiteral("Stored"));
        TMemoryZorbel* Z = GetMemoryZorbel(Key);
        ASSERT_NE(Z, nullptr);
        const quint16 Kind = Z->Key().VarType();
        const QString Text = KeyToStr(Z->Key());
        for (const bool Fail : {false, true}) {
            SCOPED_TRACE(Fail ? "failing" : "succeeding");
            Z->SetName(QStringLiteral("changed"));
            MemoryStore().FailRead = Fail;
            if (Fail)
                EXPECT_EQ(Raised([&] { Z->Reload(); }), QStringLiteral("EZorbelError: read failed"));
            else
                Z->Reload();
            MemoryStore().FailRead = false;
            EXPECT_EQ(Z->Key().VarType(), Kind);
            EXPECT_EQ(KeyToStr(Z->Key()), Text);
            EXPECT_EQ(Z->UpdateCount(), 0);
            EXPECT_EQ(Cache->FindZorbelKey(&TMemoryZorbel::ClassInfo(), Key), Z);
        }
        EXPECT_EQ(Z->Name(), QStringLiteral("Stored"));
        Z_LIBRARYCLOSEACTION = lcaDiscardChanges;
        Cache->ClearAll();
    }
    // A key taken as a 64-bit integer that fits 32 bits (as a database's
    // 64-bit key column hands it out) is made a 32-bit one by the reload.
    MemoryStore().Reset();
    MemoryStore().Put(Variant(qint32(1000)), QStringLiteral("Stored"));
    TMemoryZorbel* Z = static_cast<TMemoryZorbel*>(NewZorbel(&TInt64KeyZorbel::ClassInfo()));
    Z->StoreNewKey();
    ASSERT_EQ(Z->Key().VarType(), varInt64);
    Cache->AddZorbel(Z);
    Z->Reload();
    EXPECT_EQ(Z->Key().VarType(), varInteger);
    EXPECT_EQ(CStr(Z->Key()), QStringLiteral("1000"));
    EXPECT_EQ(Z->Name(), QStringLiteral("Stored"));
    Z_LIBRARYCLOSEACTION = lcaDiscardChanges;
    Cache->ClearAll();
}

TEST_F(ZorbelTest, ClearForgetsLevelsAndChangesAndTellsItself) {
    TMemoryZorbel* Z = LoadRange(5, 5).front();
    Z->TStart();
    Z->SetName(QStringLiteral("changed"));
    Z->Heard.clear();
    Z->Clear();
    EXPECT_FALSE(Z->_GetLevelLoaded(0));
    EXPECT_EQ(Z->Modifications(), Flags({mtNotCommitted}));
    ASSERT_EQ(Z->Heard.size(), 1);
    EXPECT_EQ(Z->Heard.front().first, ntClear);
    EXPECT_EQ(Z->Heard.front().second, Z);
}

TEST_F(ZorbelTest, TheBaseClassHasNoData) {
    TZorbel* Z = NewZorbel(&TZorbel::ClassInfo());
    EXPECT_EQ(Raised([&] { Z->_Load(Variant(qint32(1)), 0); }),
              QStringLiteral("EZorbelError: TZorbel.CheckData: data not available."));
    EXPECT_EQ(Z->UpdateCount(), 0);  // raised before the update began
    EXPECT_TRUE(Z->IsNew());
    Z->Free();
}

// ---------------------------------------------------------------------------
// Saving, the object's own transaction and deleting.

TEST_F(ZorbelTest, TheBaseSaveEndsASaveWhateverTheLevel) {
    for (const qint32 Level : {5, -1, Z_OBJECTLEVEL_ZORBEL}) {
        TZorbel* Z = NewZorbel(&TZorbel::ClassInfo());
        Z->SetModified();
        Debug.Mark();
        Z->Save(Level);
        EXPECT_FALSE(Z->IsModified());
        EXPECT_EQ(Debug.Lines(), QStringList{QStringLiteral("seZorbelSave: TZorbel: saved")});
        Z->Free();
    }
}

TEST_F(ZorbelTest, TheObjectsOwnTransactionKeepsAndRestoresItsFlags) {
    TMemoryZorbel* Z = LoadRange(1, 1).front();
    Z->SetName(QStringLiteral("x"));
    Z->TStart();
    EXPECT_EQ(Z->Modifications(), Flags({mtChanged, mtNotCommitted}));
    Z->Save(0);  // the memory class commits itself: flags empty
    EXPECT_EQ(Z->Modifications(), Flags({}));

    Z->SetName(QStringLiteral("y"));
    Z->TStart();
    Z->TStart();  // overwrites the kept copy
    Z->TRollback();
    EXPECT_EQ(Z->Modifications(), Flags({mtChanged, mtNotCommitted}));
}

TEST_F(ZorbelTest, DeleteOfAStoredObject) {
    struct Case {
        const char* Name;
        std::function<void()> Arrange;
        bool Changed;  // the object is modified before it is deleted
        bool InTransaction;
        bool Result;
        QString Raised;
        TZModificationTypes Flags;
        bool RecordGone;
        bool RolledBack;  // "Zorbel deletion rolled back" reported
    };
    const Case Cases[] = {
        {"committed", [] {}, true, false, true, QString(), TZModificationTypes(), true, false},
        {"inside a transaction", [] {}, false, true, true, QString(), Flags({mtDeleted, mtNotCommitted}), true, false},
        {"delete answers False", [] { MemoryStore().FailDelete = true; }, true, false, false, QString(),
         Flags({mtChanged}), false, true},
        {"no record to position on", [] { MemoryStore().FailPosition = true; }, false, false, false, QString(),
         TZModificationTypes(), false, true},
        {"delete raises", [] { MemoryStore().ThrowDelete = true; }, true, false, false,
         QStringLiteral("EZorbelError: delete failed"), Flags({mtChanged}), false, true},
        {"fails inside a transaction", [] { MemoryStore().FailDelete = true; }, true, true, false, QString(),
         Flags({mtChanged}), false, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        MemoryStore().Reset();
        TMemoryZorbel* Z = LoadRange(9, 9).front();
        TMemoryZorbel* Holder = NewMemoryZorbel();
        Holder->SetFriend(Z);
        if (C.Changed)
            Z->SetName(QStringLiteral("changed"));
        Holder->Heard.clear();
        C.Arrange();
        if (C.InTransaction)
            Transaction()->Start();
        Debug.Mark();

        bool Result = !C.Result;
        EXPECT_EQ(Raised([&] { Result = Z->Delete(); }), C.Raised);
        if (C.Raised.isEmpty()) {
            EXPECT_EQ(Result, C.Result);
        }
        EXPECT_EQ(Z->Modifications(), C.Flags);
        EXPECT_EQ(!MemoryStore().Has(Variant(qint32(9))), C.RecordGone);
        EXPECT_EQ(Debug.Count(QStringLiteral("seError: Zorbel deletion rolled back")), C.RolledBack ? 1 : 0);
        // The holders hear of a committed deletion only.
        const bool Committed = C.Result && !C.InTransaction;
        EXPECT_EQ(Holder->Heard.size(), Committed ? 1 : 0);
        if (Committed) {
            EXPECT_EQ(Holder->Heard.front().first, ntRemove);
            EXPECT_EQ(Holder->Heard.front().second, Z);
        }
        EXPECT_EQ(Cache->FindZorbelKey(&TMemoryZorbel::ClassInfo(), Variant(qint32(9))), Z);  // stays cached

        if (C.InTransaction) {
            // A deletion that happened was enlisted: the commit finishes it
            // and the holders hear of it. A failed one was rolled back.
            Transaction()->Commit();
            EXPECT_EQ(Z->Modifications(), C.Result ? TZModificationTypes() : C.Flags);
            EXPECT_EQ(Holder->Heard.size(), C.Result ? 1 : 0);
        }
        Holder->Free();
        Z_LIBRARYCLOSEACTION = lcaDiscardChanges;
        Cache->ClearAll();
    }
}

TEST_F(ZorbelTest, DeleteOfANewObjectDoesNothing) {
    TMemoryZorbel* Z = NewMemoryZorbel();
    EXPECT_FALSE(Z->Delete());
    EXPECT_EQ(Z->Modifications(), Flags({mtNew}));
    EXPECT_TRUE(MemoryStore().Log.isEmpty());
    Z->Free();
}

// ---------------------------------------------------------------------------
// Data hint and class methods.

TEST_F(ZorbelTest, TheDataHintIsHandedOutOnce) {
    TMemoryZorbel* Z = NewMemoryZorbel();
    _SetDataHint(QStringLiteral("SELECT * FROM T #3"));
    EXPECT_EQ(_GetDataHint(), QStringLiteral("SELECT * FROM T #3"));
    EXPECT_EQ(Z->DataHint(), QStringLiteral("SELECT * FROM T #3"));
    EXPECT_EQ(Z->DataHint(), QString());
    EXPECT_EQ(_GetDataHint(), QString());
    Z->Free();
}

TEST_F(ZorbelTest, ClassMethods) {
    EXPECT_FALSE(TZorbel::ClassInfo().TransactionRunning());
    EXPECT_EQ(TZorbel::ClassInfo().PropSize(QStringLiteral("Name")), 0);
    EXPECT_EQ(TMemoryZorbel::ClassInfo().PropSize(QStringLiteral("name")), 40);
    EXPECT_EQ(TMemoryZorbelChild::ClassInfo().PropSize(QStringLiteral("Memo")), 1000);  // inherited meta
    EXPECT_EQ(Raised([] { TMemoryZorbel::ClassInfo().Find(QStringLiteral("   "), Variant(), {}); }),
              QStringLiteral("EZorbelError: TMemoryZorbel.Find: Names is empty"));
}

TEST_F(ZorbelTest, CompareKeyIgnoresTheVariantType) {
    TMemoryZorbel* Z = LoadRange(3, 3).front();
    EXPECT_EQ(Z->CompareKey(Variant(3.0)), 0);
    EXPECT_EQ(Z->CompareKey(Variant(qint32(4))), -1);
    EXPECT_EQ(Z->CompareKey(Variant(qint16(2))), 1);
}
