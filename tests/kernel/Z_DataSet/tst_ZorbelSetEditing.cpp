// TZorbelSet editing over in-memory lists: what Post saves by PostAction,
// a failed save, insert, cancel by CancelAction, delete by DeleteAction, the
// list monitor with UIDirect, link rows refreshed by status events, load
// progress, and the pending new object's end.
#include "ZorbelSetFixture.h"

#include "DB.h"

#include <QCoreApplication>

using namespace ztest;

namespace {

class ZorbelSetEditing : public ZorbelSetTest {
protected:
    // The handlers capture the test's locals: gone before the sets close.
    void TearDown() override {
        for (auto& S : Sets) {
            S->OnDataEvent = nullptr;
            S->OnLoadProgress = nullptr;
            S->OnPostError = nullptr;
        }
        // The base teardown runs only after every set's handlers are cleared, so sets closed there
        // cannot call into a lambda whose captured locals are gone.
        ZorbelSetTest::TearDown();
    }
    // A set open over rows 1..3, on row RecNo.
    TZorbelSet* Open3(int RecNo = 1) {
        TZorbelSet* S = NewSet();
        S->SetZorbelList(Rows(3));
        S->Open();
        S->SetRecNo(RecNo);
        // The log is cleared after opening, so later checks see only the calls made by the test's
        // own steps and not the reads done while opening.
        MemoryStore().Log.clear();
        return S;
    }
    static TField* Name(TZorbelSet* S) { return S->FieldByName(QStringLiteral("Name")); }
    // Delivers the queued status events.
    static void Deliver() {
        // Runs the timer step by hand, then dispatches the events posted to the system's handle,
        // so status changes queued during the step reach the sets within this one call.
        ZorbelSystem()->PostTimer_Execute(nullptr);
        QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0);
    }
    QStringList Saves() const { return MemoryStore().LogOf(QStringLiteral("Save")); }
};

TEST_F(ZorbelSetEditing, PostSavesWhatPostActionSays) {
    struct Case {
        TZPostAction Action;
        QStringList Saves;
        bool Row2StillModified;
    };
    const Case Cases[] = {
        {paOnlyZorbel, {QStringLiteral("Save 2")}, false},
        {paSave, {QStringLiteral("Save 2")}, false},  // the list's Save(0) saves nothing
        {paOnlyZorbelList, {}, true},
        {paNone, {}, true},
    };
    // Each round opens a fresh set on row 2 and ends by clearing the sets, the cache and the
    // lists, so no round sees the previous one's objects.
    for (const Case& C : Cases) {
        SCOPED_TRACE(int(C.Action));
        TZorbelSet* S = Open3(2);
        S->SetPostAction(C.Action);
        // Row 1 is changed outside the edit: the expected saves list only "Save 2", so Post saves
        // just the edited row, never other modified objects.
        GetMemoryZorbel(K(1))->SetName(QStringLiteral("changed"));
        S->Edit();
        Name(S)->SetAsString(QStringLiteral("Two"));
        MemoryStore().Log.clear();
        S->Post();
        EXPECT_EQ(Saves(), C.Saves);
        // With paOnlyZorbelList or paNone nothing is saved, so row 2 keeps its edit and still
        // reports itself modified.
        EXPECT_EQ(GetMemoryZorbel(K(2))->IsModified(), C.Row2StillModified);
        EXPECT_EQ(S->State(), dsBrowse);
        Sets.clear();
        Cache->ClearAll();
        FreeLists();
    }
}

TEST_F(ZorbelSetEditing, AFailedSaveKeepsTheEditAndCanBePostedAgain) {
    TZorbelSet* S = Open3(2);
    QString Seen;
    S->OnPostError = TDataSetErrorEvent([&](TDataSet*, const EDatabaseError& E, TDataAction&) { Seen = E.Message(); });
    S->Edit();
    Name(S)->SetAsString(QStringLiteral("Typed"));
    MemoryStore().FailSave = true;
    // The store's EZorbelError reaches the caller wrapped in EDatabaseError, while OnPostError
    // gets the inner message without that prefix.
    EXPECT_EQ(Raised([&] { S->Post(); }), QStringLiteral("EDatabaseError: EZorbelError: save failed"));
    EXPECT_EQ(Seen, QStringLiteral("EZorbelError: save failed"));
    // The set stays in dsEdit with the typed value, so the second Post below can save it once
    // FailSave is off.
    EXPECT_EQ(S->State(), dsEdit);
    MemoryStore().FailSave = false;
    S->Post();
    EXPECT_EQ(S->State(), dsBrowse);
    EXPECT_EQ(MemoryStore().Records.value(QStringLiteral("2")).Name, QStringLiteral("Typed"));
}

TEST_F(ZorbelSetEditing, AppendPostStoresTheNewObjectAndMovesToIt) {
    TZorbelSet* S = Open3();
    Debug.Mark();
    S->Append();
    EXPECT_EQ(S->State(), dsInsert);
    // After the mark, Append writes exactly one debug line naming dsBrowse, and Post below writes
    // one naming dsInsert.
    EXPECT_EQ(Debug.Count(QStringLiteral("TZorbelSet: dsBrowse")), 1);
    Name(S)->SetAsString(QStringLiteral("Neu"));
    S->Post();
    EXPECT_EQ(Debug.Count(QStringLiteral("TZorbelSet: dsInsert")), 1);
    EXPECT_TRUE(MemoryStore().Has(K(1000)));
    ASSERT_NE(S->GetCurrentZorbel(), nullptr);
    EXPECT_EQ(KeyToStr(S->GetCurrentZorbel()->Key()), QStringLiteral("1000"));
    // RecNo 4 of RecordCount 4: the posted object is placed after the three rows and the cursor
    // moves onto it.
    EXPECT_EQ(S->RecNo(), 4);
    EXPECT_EQ(S->RecordCount(), 4);
}

TEST_F(ZorbelSetEditing, AFailedInsertLeavesNoObjectBehind) {
    std::vector<Variant> Keys;
    for (int I = 1; I <= 3; ++I) {
        MemoryStore().Put(K(I), QStringLiteral("N%1").arg(I), I);
        Keys.push_back(K(I));
    }
    TMemoryList* L = NewMemoryList(Keys);  // read-ahead: rows come later
    TZorbelSet* S = NewSet();
    S->SetZorbelList(L);
    S->Open();
    // FailSlice is set only after Open, so opening succeeds and only the slice taken for the new
    // row fails.
    L->FailSlice = true;
    Debug.Mark();
    EXPECT_EQ(Raised([&] { S->Append(); }),
              QStringLiteral("EDatabaseError: TZorbelSet.InternalInsert: exception while adding new zorbel:\r\n"
                             "EZorbelError: slice failed"));
    // The failed Append raises and leaves the set in dsBrowse, not half inside an insert.
    EXPECT_EQ(S->State(), dsBrowse);
    L->FailSlice = false;
}

TEST_F(ZorbelSetEditing, CancelledInsertFreesTheNewObject) {
    TZorbelSet* S = Open3(2);
    S->Insert();
    auto* New = static_cast<TMemoryZorbel*>(S->GetCurrentZorbel());
    ASSERT_NE(New, nullptr);
    EXPECT_EQ(LiveZorbel(New), New);
    EXPECT_EQ(S->ZorbelList()->GetCount(), 3);  // the list holds no entry for it
    Debug.Mark();
    S->Cancel();
    // After Cancel, LiveZorbel no longer finds the object, so the pending object is freed rather
    // than kept.
    EXPECT_EQ(LiveZorbel(New), nullptr);
    EXPECT_EQ(S->ZorbelList()->GetCount(), 3);
    // Cancel returns the cursor to row 2, where Insert started.
    EXPECT_EQ(S->RecNo(), 2);
    EXPECT_EQ(Debug.Count(QStringLiteral("TZorbelSet: dsInsert")), 1);
}

TEST_F(ZorbelSetEditing, APendingNewObjectNeverOutlivesTheInsert) {
    // Posted with paNone: not saved, freed.
    TZorbelSet* S = Open3();
    S->SetPostAction(paNone);
    S->Append();
    TZorbel* New = S->GetCurrentZorbel();
    S->Post();
    EXPECT_EQ(LiveZorbel(New), nullptr);
    // Under paNone the posted object is neither saved nor added, so the count stays at the three
    // rows.
    EXPECT_EQ(S->RecordCount(), 3);
    // Closed during an insert.
    S->Insert();
    New = S->GetCurrentZorbel();
    S->Close();
    EXPECT_EQ(LiveZorbel(New), nullptr);
}

TEST_F(ZorbelSetEditing, CancelReloadsOrKeepsTheTypedValue) {
    for (TZCancelAction A : {caReload, caNone}) {
        SCOPED_TRACE(int(A));
        TZorbelSet* S = Open3(2);
        S->SetCancelAction(A);
        S->Edit();
        Name(S)->SetAsString(QStringLiteral("X"));
        MemoryStore().Log.clear();
        Debug.Mark();
        S->Cancel();
        EXPECT_EQ(Debug.Count(QStringLiteral("TZorbelSet: dsEdit")), 1);
        TMemoryZorbel* Z = GetMemoryZorbel(K(2));
        if (A == caReload) {
            // caReload reads row 2 exactly once and restores the stored name N2, while caNone
            // keeps "X" and leaves the object modified.
            EXPECT_EQ(MemoryStore().LogOf(QStringLiteral("Read")), QStringList{QStringLiteral("Read 2 0")});
            EXPECT_EQ(Z->Name(), QStringLiteral("N2"));
        } else {
            EXPECT_EQ(Z->Name(), QStringLiteral("X"));
            EXPECT_TRUE(Z->IsModified());
        }
        Sets.clear();
        // Under caNone the object is still modified, so changes are set to be discarded before the
        // cache is cleared rather than saved.
        Z_LIBRARYCLOSEACTION = lcaDiscardChanges;
        Cache->ClearAll();
        FreeLists();
    }
}

TEST_F(ZorbelSetEditing, DeleteActsAsDeleteActionSays) {
    struct Case {
        TZDeleteAction Action;
        bool StoreKeeps2;
        int Rows;
    };
    // daDeleteZorbel removes record 2 from the store and the row, daRemoveFromZorbelList drops
    // only the row, and daNone leaves both, for 2, 2 and 3 rows.
    for (const Case& C : {Case{daDeleteZorbel, false, 2}, Case{daRemoveFromZorbelList, true, 2}, Case{daNone, true, 3}}) {
        SCOPED_TRACE(int(C.Action));
        TZorbelSet* S = Open3(2);
        S->SetDeleteAction(C.Action);
        S->Delete();
        EXPECT_EQ(MemoryStore().Has(K(2)), C.StoreKeeps2);
        EXPECT_EQ(S->RecordCount(), C.Rows);
        Sets.clear();
        Cache->ClearAll();
        FreeLists();
        // The store is reset because daDeleteZorbel removed record 2 and later rounds need it
        // back.
        MemoryStore().Reset();
    }
    // With the default action, deleting the last of three rows leaves two and moves the cursor
    // onto the new last row, 2.
    TZorbelSet* S = Open3(3);
    S->Delete();
    EXPECT_EQ(S->RecordCount(), 2);
    EXPECT_EQ(S->RecNo(), 2);
}

TEST_F(ZorbelSetEditing, ARolledBackDeleteIsAnError) {
    TZorbelSet* S = Open3(2);
    MemoryStore().FailDelete = true;
    EXPECT_EQ(Raised([&] { S->Delete(); }),
              QStringLiteral("EDatabaseError: TZorbelSet.InternalDelete: zorbel not deleted (TMemoryZorbel, 2)"));
    // A delete the store refuses raises, and the row stays in the set: still three records.
    EXPECT_EQ(S->RecordCount(), 3);
}

TEST_F(ZorbelSetEditing, UIDirectDecidesWhetherObjectChangesReachTheViews) {
    TZorbelSet* S = Open3();
    std::vector<std::pair<int, qintptr>> Events;
    S->OnDataEvent =
        TZDataEventEvent([&](TZorbelSet*, TDataEvent Ev, qintptr Info) { Events.emplace_back(int(Ev), Info); });
    // GetItem(1) is the second row, so the one event below carries Info 1.
    auto* Row2 = static_cast<TMemoryZorbel*>(S->ZorbelList()->GetItem(1));
    S->SetUIDirect(false);
    Row2->SetName(QStringLiteral("a"));
    // With UIDirect off, the change made to the object sends no data event at all.
    EXPECT_TRUE(Events.empty());
    S->SetUIDirect(true);
    Row2->SetName(QStringLiteral("b"));
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0], std::make_pair(int(deRecordChange), qintptr(1)));
}

TEST_F(ZorbelSetEditing, ALinkedObjectsChangeRefreshesTheRowsThatShowIt) {
    MemoryStore().Put(K(1), QStringLiteral("A"), 1);
    TMemoryZorbel* A = GetMemoryZorbel(K(1));
    TMemoryZorbel* B = NewMemoryZorbel();
    TMemoryZorbel* C = NewMemoryZorbel();
    // A links to B and B to C, so C is two links away from the row's object A.
    A->SetFriend(B);
    B->SetFriend(C);
    TMemoryList* L = NewMemoryList({K(1)});
    LoadAll(L);
    TZorbelSet* S = NewSet();
    S->SetZorbelList(L);
    S->Open();
    ASSERT_EQ(S->GetCurrentZorbel(), A);  // the row's entry is bound to A
    std::vector<std::pair<int, qintptr>> Events;
    S->OnDataEvent =
        TZDataEventEvent([&](TZorbelSet*, TDataEvent Ev, qintptr Info) { Events.emplace_back(int(Ev), Info); });
    // Depth 0 ignores C's change, while depth 2 reaches C through A and B and refreshes row 0.
    for (int Depth : {0, 2}) {
        SCOPED_TRACE(Depth);
        S->SetLinkFieldDepth(Depth);
        // Events from changing the depth are delivered and dropped first, so only the rename is
        // counted.
        Deliver();
        Events.clear();
        C->SetName(QStringLiteral("renamed %1").arg(Depth));
        Deliver();
        const bool Refreshed = std::find(Events.begin(), Events.end(), std::make_pair(int(deRecordChange), qintptr(0))) !=
                               Events.end();
        EXPECT_EQ(Refreshed, Depth == 2);
    }
    // A new object freed before its event arrives: nothing is followed.
    TMemoryZorbel* D = NewMemoryZorbel();
    D->SetName(QStringLiteral("gone"));
    D->Free();
    Events.clear();
    Deliver();
    EXPECT_TRUE(Events.empty());
    S->Close();
    // The links are cleared before B and C are freed, so A and B hold no pointer to a freed
    // object.
    A->SetFriend(nullptr);
    B->SetFriend(nullptr);
    B->Free();
    C->Free();
}

TEST_F(ZorbelSetEditing, LoadProgressIsScaledByTheListsCount) {
    std::vector<Variant> Keys;
    for (int I = 1; I <= 200; ++I) {
        MemoryStore().Put(K(I), QStringLiteral("N%1").arg(I), I);
        Keys.push_back(K(I));
    }
    TMemoryList* L = NewMemoryList(Keys);
    LoadAll(L);
    TMemoryList* Other = NewMemoryList({});
    TZorbelSet* S = NewSet();
    S->SetZorbelList(L);
    S->Open();
    std::vector<std::pair<int, float>> Calls;
    S->OnLoadProgress = TZLoadProgressEvent([&](TZorbelList*, TZLoadProgressType T, float P, TZorbel* Z, Variant&) {
        EXPECT_EQ(Z, nullptr);
        Calls.emplace_back(int(T), P);
    });
    // Progress of 50 on the set's list of 200 entries is reported as 25, scaled by the list's
    // count.
    S->DoStatus(seZorbelListLoadProgress, L, 50, QString());
    // A list the set does not show is ignored: no call.
    S->DoStatus(seZorbelListLoadProgress, Other, 50, QString());
    // A list freed before its event arrived is never looked at.
    alignas(TObject) unsigned char Freed[sizeof(void*) * 8] = {};
    S->DoStatus(seZorbelListLoadFinished, reinterpret_cast<TObject*>(Freed), 100, QString());
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0], std::make_pair(int(lpProgress), 25.0f));
    // A list freed before its loading events arrive is never touched.
    QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0);
    Calls.clear();
    TMemoryList* Gone = NewMemoryList(Keys);
    LoadAll(Gone);
    Gone->SetActive(true);
    // Free(false) succeeds while loading, and the load events queued for Gone then reach no
    // handler of the set.
    ASSERT_TRUE(Gone->Free(false));
    QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0);
    EXPECT_TRUE(Calls.empty());
}

}  // namespace
