// A dataset of its own over an array of integers: what a descendant has to
// supply (record buffers, GetRecord, bookmarks, the Internal operations and
// the two value operations) and the sequences TDataSet runs for every
// descendant: events in order, data events to links, the ring, bookmarks,
// editing with retries, controls disabled and enabled.
#include "Application.h"
#include "DB.h"
#include "Exceptions.h"
#include "SysUtils.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct TRec {
    int Index = 0;
    TBookmarkFlag Flag = bfCurrent;
};

class TArraySet : public TDataSet {
public:
    std::vector<int> Rows;
    int Edited = 0;     // the value being edited or inserted
    int Cursor = -1;    // -1 before the first row, Rows.size() after the last
    int Failures = 0;   // InternalPost raises this many times first
    QStringList Log;    // what the dataset asked, in order
    bool Open_ = false;
    bool FailOpen = false;

    bool GetFieldData(TField*, TFieldValue* Value) override {
        TRec* R = static_cast<TRec*>(ActiveBuffer());
        if (!R) return false;
        int V = 0;
        const bool Editing = State() == dsEdit || State() == dsInsert || State() == dsCalcFields;
        if (Editing && (R->Flag == bfInserted || (R->Flag == bfCurrent && R->Index == EditIndex))) {
            V = Edited;
        } else {
            if (R->Index < 0 || R->Index >= int(Rows.size())) return false;
            V = Rows[size_t(R->Index)];
        }
        if (Value) *Value = Variant(qint32(V));
        return true;
    }
    void SetFieldData(TField* F, const TFieldValue* Value) override {
        if (State() != dsEdit && State() != dsInsert) DatabaseError(QString::fromLatin1(RS_DB_NOT_EDITING));
        Edited = Value ? Value->ToInteger() : 0;
        DataEvent(deFieldChange, reinterpret_cast<qintptr>(F));
    }

protected:
    int EditIndex = -1;
    TRecordBuffer AllocRecordBuffer() override { return new TRec; }
    void FreeRecordBuffer(TRecordBuffer& B) override {
        delete static_cast<TRec*>(B);
        B = nullptr;
    }
    TGetResult GetRecord(TRecordBuffer B, TGetMode Mode, bool) override {
        const int Count = int(Rows.size());
        if (Count == 0) return Mode == gmPrior ? grBOF : grEOF;
        switch (Mode) {
        case gmPrior:
            if (Cursor <= 0) {
                Cursor = -1;
                return grBOF;
            }
            --Cursor;
            break;
        case gmCurrent:
            if (Cursor < 0) return grBOF;
            if (Cursor > Count - 1) return grEOF;
            break;
        case gmNext:
            if (Cursor > Count) DatabaseError(QString::fromLatin1(RS_DB_NO_RECORDS));
            if (Cursor >= Count - 1) return grEOF;
            ++Cursor;
            break;
        }
        *static_cast<TRec*>(B) = TRec{Cursor, bfCurrent};
        return grOK;
    }
    void GetBookmarkData(TRecordBuffer B, TBookmark& D) const override {
        const qint32 I = static_cast<TRec*>(B)->Index;
        D = TBookmark(reinterpret_cast<const char*>(&I), 4);
    }
    void SetBookmarkData(TRecordBuffer B, const TBookmark& D) override {
        qint32 I = 0;
        memcpy(&I, D.constData(), 4);
        static_cast<TRec*>(B)->Index = I;
    }
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer B) const override { return static_cast<TRec*>(B)->Flag; }
    void SetBookmarkFlag(TRecordBuffer B, TBookmarkFlag F) override { static_cast<TRec*>(B)->Flag = F; }
    void InternalFirst() override { Cursor = -1; }
    void InternalLast() override { Cursor = int(Rows.size()); }
    void InternalGotoBookmark(const TBookmark& D) override {
        qint32 I = 0;
        memcpy(&I, D.constData(), 4);
        Cursor = I;
    }
    void InternalSetToRecord(TRecordBuffer B) override { Cursor = static_cast<TRec*>(B)->Index; }
    void InternalInitRecord(TRecordBuffer B) override {
        *static_cast<TRec*>(B) = TRec{};
        Edited = 0;
        EditIndex = -1;
    }
    void InternalInitFieldDefs() override {
        FieldDefs().Clear();
        FieldDefs().Add(QStringLiteral("N"), ftInteger);
    }
    void InternalOpen() override {
        Log << QStringLiteral("InternalOpen:") + DataSetStateName(State());
        Cursor = -1;
        FieldDefs().SetUpdated(false);
        UpdateFieldDefs();
        if (DefaultFields()) CreateFields();
        Open_ = true;
        if (FailOpen) Abort();
    }
    void InternalClose() override {
        Log << QStringLiteral("InternalClose");
        Open_ = false;
    }
    bool IsCursorOpen() const override { return Open_; }
    void InternalEdit() override {
        Edited = Rows[size_t(Cursor)];
        EditIndex = Cursor;
    }
    void InternalPost() override {
        Log << QStringLiteral("InternalPost");
        if (Failures > 0) {
            --Failures;
            DatabaseError(QStringLiteral("busy"));
        }
        if (State() == dsInsert) {
            const int At = Cursor < 0 ? 0 : std::min(Cursor, int(Rows.size()));
            Rows.insert(Rows.begin() + At, Edited);
            Cursor = At;
        } else {
            Rows[size_t(Cursor)] = Edited;
        }
        EditIndex = -1;
    }
    void InternalAddRecord(TRecordBuffer, bool Append) override {
        if (Append) {
            Rows.push_back(Edited);
            Cursor = int(Rows.size()) - 1;
        } else {
            Rows.insert(Rows.begin() + std::max(0, Cursor), Edited);
        }
    }
    void InternalDelete() override { Rows.erase(Rows.begin() + Cursor); }
    void InternalCancel() override { EditIndex = -1; }
    void InternalInsert() override { Log << QStringLiteral("InternalInsert"); }
    int GetRecNo() override {
        UpdateCursorPos();
        if (Rows.empty()) return 0;
        return Cursor < 0 ? 1 : Cursor + 1;
    }
    int GetRecordCount() override { return int(Rows.size()); }
};

// Hears every data event: "deDataSetChange", "deUpdateState:dsEdit"...
struct TRecordingLink : TDataLink {
    QStringList Events;
    void DataEvent(TDataEvent Event, qintptr) override {
        QString S = TypeInfoOf<TDataEvent>()->EnumNames[Event];
        if (Event == deUpdateState) S += u':' + DataSetStateName(DataSet()->State());
        Events << S;
    }
};

TOwnedPtr<TArraySet> NewSet(std::vector<int> Rows) {
    TOwnedPtr<TArraySet> S(new TArraySet);
    S->Create(nullptr);
    S->Rows = std::move(Rows);
    return S;
}

int Current(TDataSet& S) { return S.FieldByName(QStringLiteral("n"))->AsInteger(); }

// Records the dataset's notify events into Log.
void Hook(TArraySet& S) {
    auto On = [&S](const char* Name) {
        return TDataSetNotifyEvent([&S, Name](TDataSet*) { S.Log << QString::fromLatin1(Name); });
    };
    S.BeforeOpen = On("BeforeOpen");
    S.AfterOpen = On("AfterOpen");
    S.BeforeClose = On("BeforeClose");
    S.AfterClose = On("AfterClose");
    S.BeforeScroll = On("BeforeScroll");
    S.AfterScroll = On("AfterScroll");
    S.BeforeInsert = On("BeforeInsert");
    S.AfterInsert = On("AfterInsert");
    S.BeforePost = On("BeforePost");
    S.AfterPost = On("AfterPost");
    S.BeforeCancel = On("BeforeCancel");
    S.AfterCancel = On("AfterCancel");
    S.BeforeEdit = On("BeforeEdit");
    S.AfterEdit = On("AfterEdit");
    S.OnNewRecord = On("OnNewRecord");
}

}  // namespace

TEST(DerivedDataSet, OpenAndCloseRunTheirSequences) {
    auto S = NewSet({10, 20, 30});
    Hook(*S);
    TRecordingLink L;
    L.SetDataSet(S.get());
    EXPECT_EQ(S->ActiveBuffer(), nullptr);
    S->Open();
    EXPECT_EQ(S->Log, QStringList({"BeforeOpen", "InternalOpen:dsInactive", "AfterOpen", "AfterScroll"}));
    EXPECT_EQ(L.Events, QStringList({"deUpdateState:dsBrowse", "deDataSetChange"}));
    EXPECT_TRUE(S->DefaultFields());
    EXPECT_EQ(S->Fields(0)->FieldNo(), 1);
    EXPECT_EQ(S->Fields(0)->ClassName(), QStringLiteral("TIntegerField"));
    EXPECT_EQ(Current(*S), 10);
    EXPECT_TRUE(S->Bof());
    EXPECT_EQ(S->RecNo(), 1);
    S->Log.clear();
    L.Events.clear();
    S->Close();
    EXPECT_EQ(S->Log, QStringList({"BeforeClose", "InternalClose", "AfterClose"}));
    EXPECT_EQ(L.Events, QStringList({"deUpdateState:dsInactive"}));
    EXPECT_EQ(S->FieldCount(), 0);  // default fields go with the cursor
    EXPECT_EQ(S->ActiveBuffer(), nullptr);
    EXPECT_THROW(S->Next(), EDatabaseError);

    // Empty: no AfterScroll; a failing open closes the cursor again.
    auto E = NewSet({});
    Hook(*E);
    E->Open();
    EXPECT_EQ(E->Log.last(), QStringLiteral("AfterOpen"));
    EXPECT_TRUE(E->IsEmpty() && E->Bof() && E->Eof());
    EXPECT_EQ(E->RecNo(), 0);
    E->Close();
    E->FailOpen = true;
    EXPECT_THROW(E->Open(), EAbort);
    EXPECT_EQ(E->State(), dsInactive);
    EXPECT_EQ(E->Log.last(), QStringLiteral("InternalClose"));
}

TEST(DerivedDataSet, NavigationScrollsAWindowOfBuffers) {
    auto S = NewSet({10, 20, 30, 40, 50});
    TRecordingLink L;
    L.SetBufferCount(3);
    L.SetDataSet(S.get());
    S->Open();
    EXPECT_EQ(S->BufferCount(), 3);
    L.Events.clear();
    S->Next();
    S->Next();
    EXPECT_EQ(Current(*S), 30);
    S->Next();  // past the window: it scrolls by one
    EXPECT_EQ(Current(*S), 40);
    L.Events.removeAll(QStringLiteral("deCheckBrowseMode"));
    EXPECT_EQ(L.Events, QStringList({"deDataSetScroll", "deDataSetScroll", "deDataSetScroll"}));
    EXPECT_EQ(S->MoveBy(10), 1);
    EXPECT_TRUE(S->Eof());
    EXPECT_EQ(S->MoveBy(1), 0);  // nothing at Eof
    EXPECT_EQ(S->MoveBy(-10), -4);
    EXPECT_TRUE(S->Bof());
    EXPECT_EQ(Current(*S), 10);
    S->Last();
    EXPECT_TRUE(S->Eof());
    EXPECT_EQ(Current(*S), 50);
    EXPECT_EQ(S->RecNo(), 5);
    S->First();
    EXPECT_TRUE(S->Bof());
    EXPECT_EQ(Current(*S), 10);

}

TEST(DerivedDataSet, ForwardStepsWithoutALinkMatchAShownDataSet) {
    // A dataset nobody shows takes a shorter path for Next: the same
    // records, scroll events, calculated values, Eof, and an edit ended first.
    auto Walk = [](bool Shown) {
        auto S = NewSet({10, 20, 30});
        TField* N = NewInstanceOf<TField>(&TIntegerField::ClassInfo());
        N->SetFieldName(QStringLiteral("n"));
        N->SetDataSet(S.get());
        TField* Twice = NewInstanceOf<TField>(&TIntegerField::ClassInfo());
        Twice->SetFieldName(QStringLiteral("Twice"));
        Twice->SetFieldKind(fkCalculated);
        Twice->SetDataSet(S.get());
        S->OnCalcFields = TDataSetNotifyEvent([=](TDataSet*) { Twice->SetAsInteger(2 * N->AsInteger()); });
        TRecordingLink L;
        if (Shown) L.SetDataSet(S.get());
        S->Open();
        Hook(*S);
        QStringList Seen;
        auto Note = [&] {
            Seen << QStringLiteral("%1/%2/%3/%4").arg(N->AsInteger()).arg(Twice->AsInteger()).arg(S->Eof()).arg(S->Bof());
        };
        while (!S->Eof()) {
            S->Next();
            Note();
        }
        Seen << QString::number(S->MoveBy(1));
        S->First();
        S->Edit();
        S->Next();  // ends the edit first
        Note();
        Seen << S->Log;
        S->Close();
        return Seen;
    };
    const QStringList Shown = Walk(true);
    EXPECT_EQ(Walk(false), Shown);
    EXPECT_EQ(Shown.mid(0, 4), QStringList({"20/40/0/0", "30/60/0/0", "30/60/1/0", "0"}));
    EXPECT_EQ(Shown.count(QStringLiteral("AfterScroll")), 5);
    // An unchanged edit ends before the step.
    EXPECT_EQ(Shown.mid(Shown.indexOf(QStringLiteral("BeforeEdit"))),
              QStringList({"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel", "BeforeScroll", "AfterScroll"}));
}

TEST(DerivedDataSet, AOneRecordWindowResyncsAsAWiderOne) {
    // After a post, cancel, delete or refresh the dataset reads its records
    // again around the cursor; a window of one record has no room for a
    // neighbour and stops after the current one. What the caller sees is
    // what a window of three shows: record, Bof/Eof, number, events.
    auto Walk = [](int Buffers) {
        auto S = NewSet({10, 20, 30, 40});
        Hook(*S);
        TRecordingLink L;
        L.SetBufferCount(Buffers);
        L.SetDataSet(S.get());
        S->Open();
        TField* N = S->FieldByName(QStringLiteral("N"));
        QStringList Seen;
        auto Note = [&] {
            Seen << QStringLiteral("%1/%2/%3/%4").arg(Current(*S)).arg(S->Bof()).arg(S->Eof()).arg(S->RecNo());
        };
        S->Next();
        S->Next();
        S->Edit();
        N->SetAsInteger(25);
        S->Post();
        Note();
        S->Append();
        N->SetAsInteger(50);
        S->Post();
        Note();
        S->Insert();
        S->Cancel();
        Note();
        S->Prior();
        S->Delete();
        Note();
        S->Refresh();
        Note();
        S->First();
        S->Refresh();
        Note();
        L.Events.removeAll(QStringLiteral("deDataSetScroll"));  // a wider window scrolls less often
        Seen << S->Log << L.Events;
        return Seen;
    };
    const QStringList Wide = Walk(3);
    EXPECT_EQ(Walk(1), Wide);
    EXPECT_EQ(Wide.mid(0, 6), QStringList({"25/0/0/3", "50/0/0/5", "50/0/0/5", "50/0/0/4", "50/0/0/4", "10/0/0/1"}));
}

TEST(DerivedDataSet, ARowSetShrunkBehindTheCursorReportsNoRecords) {
    auto S = NewSet({1, 2, 3, 4, 5});
    S->Open();
    S->MoveBy(3);
    EXPECT_EQ(Current(*S), 4);
    S->Rows.resize(2);
    try {
        S->Next();
        ADD_FAILURE() << "moved past a shrunk row set";
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("No records"));
    }
}

TEST(DerivedDataSet, BookmarksScrollOnceAndTheSpareRecordReadsAside) {
    auto S = NewSet({10, 20, 30});
    S->Open();
    S->Last();
    const TBookmark B = S->Bookmark();
    EXPECT_EQ(B, QByteArray::fromHex("02000000"));
    S->First();
    int Before = 0, After = 0;
    S->BeforeScroll = TDataSetNotifyEvent([&](TDataSet*) { ++Before; });
    S->AfterScroll = TDataSetNotifyEvent([&](TDataSet*) { ++After; });
    S->GotoBookmark(B);
    EXPECT_EQ(Current(*S), 30);
    EXPECT_EQ(Before, 1);
    EXPECT_EQ(After, 1);

    TRecordingLink L;
    L.SetDataSet(S.get());
    S->First();
    L.Events.clear();
    int Seen = 0;
    EXPECT_TRUE(S->ReadSpareRecord(QByteArray::fromHex("01000000"), [&] { Seen = Current(*S); }));
    EXPECT_EQ(Seen, 20);
    EXPECT_EQ(Current(*S), 10);
    EXPECT_EQ(S->State(), dsBrowse);
    EXPECT_TRUE(L.Events.isEmpty());
    S->Next();
    EXPECT_EQ(Current(*S), 20);  // the cursor was put back
}

TEST(DerivedDataSet, EditingPostsCancelsAndRetries) {
    auto S = NewSet({10, 20});
    Hook(*S);
    TRecordingLink L;
    L.SetDataSet(S.get());
    S->Open();
    TField* N = S->FieldByName(QStringLiteral("N"));
    try {
        N->SetAsInteger(1);
        ADD_FAILURE() << "written in dsBrowse";
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Dataset not in edit or insert mode"));
    }
    S->Log.clear();
    L.Events.clear();
    S->Edit();
    EXPECT_EQ(S->Log, QStringList({"BeforeEdit", "AfterEdit"}));
    EXPECT_EQ(L.Events, QStringList({"deCheckBrowseMode", "deUpdateState:dsEdit", "deRecordChange"}));
    EXPECT_FALSE(S->Modified());
    N->SetAsInteger(11);
    EXPECT_TRUE(S->Modified());
    // A move posts the modified record.
    S->Failures = 1;
    S->OnPostError = TDataSetErrorEvent([](TDataSet*, const EDatabaseError&, TDataAction& A) { A = daRetry; });
    S->Next();
    EXPECT_EQ(S->Rows, (std::vector<int>{11, 20}));
    EXPECT_EQ(S->Log.count(QStringLiteral("InternalPost")), 2);
    // daAbort ends silently, daFail passes the error on; the edit stays.
    S->Edit();
    N->SetAsInteger(21);
    S->Failures = 1;
    S->OnPostError = TDataSetErrorEvent([](TDataSet*, const EDatabaseError&, TDataAction& A) { A = daAbort; });
    EXPECT_THROW(S->Post(), EAbort);
    S->Failures = 1;
    S->OnPostError = nullptr;
    EXPECT_THROW(S->Post(), EDatabaseError);
    EXPECT_EQ(S->State(), dsEdit);
    S->Cancel();
    EXPECT_EQ(Current(*S), 20);
    // An unmodified edit is cancelled by a move.
    S->Edit();
    S->Prior();
    EXPECT_EQ(S->State(), dsBrowse);
    EXPECT_EQ(S->Rows, (std::vector<int>{11, 20}));

    // Insert before the current record.
    S->Log.clear();
    S->Insert();
    EXPECT_EQ(S->Log, QStringList({"BeforeInsert", "BeforeScroll", "InternalInsert", "OnNewRecord",
                                   "AfterInsert", "AfterScroll"}));
    N->SetAsInteger(5);
    S->Post();
    EXPECT_EQ(S->Rows, (std::vector<int>{5, 11, 20}));
    EXPECT_EQ(Current(*S), 5);
    // Append at the end; cancel of an insert scrolls back.
    S->Append();
    EXPECT_TRUE(N->IsNull() == false);
    N->SetAsInteger(30);
    S->Post();
    EXPECT_EQ(S->Rows, (std::vector<int>{5, 11, 20, 30}));
    EXPECT_EQ(Current(*S), 30);
    S->Append();
    S->Cancel();
    EXPECT_EQ(Current(*S), 30);
    EXPECT_EQ(S->Rows.size(), 4u);
    // AppendRecord: no InternalInsert, the values set in dsInsert.
    S->Log.clear();
    S->AppendRecord({Variant(40)});
    EXPECT_FALSE(S->Log.contains(QStringLiteral("InternalInsert")));
    EXPECT_EQ(S->Rows.back(), 40);
    EXPECT_EQ(S->State(), dsBrowse);
    // Delete: the record after takes the place; inserting, Delete cancels.
    S->First();
    S->Delete();
    EXPECT_EQ(Current(*S), 11);
    S->Insert();
    S->Delete();
    EXPECT_EQ(S->State(), dsBrowse);
    EXPECT_EQ(S->Rows, (std::vector<int>{11, 20, 30, 40}));
    auto E = NewSet({});
    E->Open();
    try {
        E->Delete();
        ADD_FAILURE() << "deleted from an empty dataset";
    } catch (const EDatabaseError& Err) {
        EXPECT_EQ(Err.Message(), QStringLiteral("Cannot perform this operation on an empty dataset"));
    }
    E->Edit();  // empty: a new record
    EXPECT_EQ(E->State(), dsInsert);
}

namespace {
// A set whose own DataEvent records what it hears before passing it on.
class TTellingSet : public TArraySet {
public:
    QStringList Heard;
    void DataEvent(TDataEvent Event, qintptr Info) override {
        Heard << TypeInfoOf<TDataEvent>()->EnumNames[Event];
        TArraySet::DataEvent(Event, Info);
    }
};
}  // namespace

// An append nobody hears (no handler, no link) still runs a descendant's
// InternalInsert, and the record it makes posts as on the heard path.
TEST(DerivedDataSet, AnUnheardAppendRunsTheDescendantsInsert) {
    auto S = NewSet({10, 20});
    S->Open();
    S->Log.clear();
    S->Append();
    EXPECT_EQ(S->Log, QStringList{QStringLiteral("InternalInsert")});
    EXPECT_EQ(S->State(), dsInsert);
    EXPECT_FALSE(S->Modified());
    S->FieldByName(QStringLiteral("N"))->SetAsInteger(30);
    S->Post();
    EXPECT_EQ(S->Rows, (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(Current(*S), 30);
    EXPECT_EQ(S->State(), dsBrowse);
}

// A resync of a one-buffer ring tells its change to whoever listens: a
// descendant's own DataEvent with no link (disabled controls or not: it
// hears every call), a link of the base's while controls are enabled.
TEST(DerivedDataSet, AOneBufferResyncTellsItsChangeToWhoeverListens) {
    struct ResyncCase {
        const char* Name;
        bool Telling;   // a set whose DataEvent records
        bool Linked;    // a recording link attached
        bool Disabled;  // controls disabled around the resync
        int Changes;    // deDataSetChange heard by the set or the link
    };
    const ResyncCase Cases[] = {
        {"own event", true, false, false, 1},
        {"link", false, true, false, 1},
        {"own event, disabled", true, false, true, 1},
        {"link, disabled", false, true, true, 0},
    };
    for (const ResyncCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TOwnedPtr<TArraySet> S(C.Telling ? new TTellingSet : new TArraySet);
        S->Create(nullptr);
        S->Rows = {10, 20};
        TRecordingLink L;
        if (C.Linked) L.SetDataSet(S.get());
        S->Open();
        S->Next();
        EXPECT_EQ(S->BufferCount(), 1);
        auto* T = dynamic_cast<TTellingSet*>(S.get());
        if (T) T->Heard.clear();
        L.Events.clear();
        if (C.Disabled) S->DisableControls();
        S->Resync({});
        const QStringList& Heard = T ? T->Heard : L.Events;
        EXPECT_EQ(Heard.count(QStringLiteral("deDataSetChange")), C.Changes);
        EXPECT_EQ(Current(*S), 20);
        if (C.Disabled) S->EnableControls();
        L.SetDataSet(nullptr);
    }
}

TEST(DerivedDataSet, DisabledControlsHearOneChangeAtTheEnd) {
    auto S = NewSet({10, 20, 30});
    TRecordingLink L;
    L.SetDataSet(S.get());
    S->Open();
    L.Events.clear();
    S->DisableControls();
    S->DisableControls();
    S->Next();
    S->Edit();
    S->EnableControls();
    EXPECT_TRUE(L.Events.isEmpty());
    S->EnableControls();
    EXPECT_EQ(L.Events, QStringList({"deUpdateState:dsEdit", "deDataSetChange"}));
    S->Cancel();
    L.Events.clear();
    S->DisableControls();
    S->Close();
    S->EnableControls();
    EXPECT_EQ(L.Events, QStringList({"deUpdateState:dsInactive"}));
}

TEST(DerivedDataSet, PersistentFieldsAndLoading) {
    auto S = NewSet({10});
    TField* F = NewInstanceOf<TField>(&TIntegerField::ClassInfo());
    F->SetFieldName(QStringLiteral("N"));
    F->SetDataSet(S.get());
    S->BeginLoading();
    S->SetActive(true);
    EXPECT_FALSE(S->Active());  // noted only
    S->EndLoading();
    EXPECT_TRUE(S->Active());
    EXPECT_FALSE(S->DefaultFields());
    EXPECT_EQ(F->FieldNo(), 1);
    EXPECT_EQ(F->AsInteger(), 10);
    EXPECT_EQ(S->FindField(QStringLiteral("nope")), nullptr);
    try {
        S->FieldByName(QStringLiteral("nope"));
        ADD_FAILURE();
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Field 'nope' not found"));
    }
    S->Close();
    EXPECT_EQ(S->FieldCount(), 1);  // persistent fields stay
}

// FindField answers the first field of a name (any case) whatever it found
// before: with equal names, after a rename, after a field leaves.
TEST(DerivedDataSet, FindFieldAnswersTheFirstMatchWhateverItFoundBefore) {
    auto S = NewSet({10});
    std::vector<TField*> F;
    for (const char* Name : {"A", "B", "a", "C"}) {
        F.push_back(NewInstanceOf<TField>(&TIntegerField::ClassInfo()));
        F.back()->SetFieldName(QString::fromLatin1(Name));
        F.back()->SetDataSet(S.get());
    }
    EXPECT_EQ(S->FindField(QStringLiteral("b")), F[1]);
    EXPECT_EQ(S->FindField(QStringLiteral("A")), F[0]);  // not the later "a"
    EXPECT_EQ(S->FindField(QStringLiteral("c")), F[3]);
    EXPECT_EQ(S->FindField(QStringLiteral("a")), F[0]);
    F[0]->SetFieldName(QStringLiteral("X"));  // names now unique
    EXPECT_EQ(S->FindField(QStringLiteral("B")), F[1]);
    EXPECT_EQ(S->FindField(QStringLiteral("A")), F[2]);
    EXPECT_EQ(S->FindField(QStringLiteral("x")), F[0]);
    F[3]->SetFieldName(QStringLiteral("B"));  // equal again: the first wins
    EXPECT_EQ(S->FindField(QStringLiteral("b")), F[1]);
    F[1]->Free();
    EXPECT_EQ(S->FindField(QStringLiteral("b")), F[3]);
    EXPECT_EQ(S->FindField(QStringLiteral("AB")), nullptr);
}

// A name written as a UTF-16 literal (as generated readers name fields)
// finds what its text finds: by the hint, past it, in another case, when
// long, with equal names in the list; and raises the same error.
TEST(DerivedDataSet, ALiteralNameFindsWhatItsTextFinds) {
    auto S = NewSet({10});
    const QString Long = QStringLiteral("a_field_name_longer_than_thirty_two_chars");
    std::vector<TField*> F;
    for (const QString& Name : {QStringLiteral("K"), QStringLiteral("A"), QStringLiteral("B"), Long}) {
        F.push_back(NewInstanceOf<TField>(&TIntegerField::ClassInfo()));
        F.back()->SetFieldName(Name);
        F.back()->SetDataSet(S.get());
    }
    for (int Round = 0; Round < 2; ++Round) {
        EXPECT_EQ(S->FieldByName(u"A"), F[1]);
        EXPECT_EQ(S->FieldByName(u"B"), F[2]);
        EXPECT_EQ(S->FieldByName(u"a_field_name_longer_than_thirty_two_chars"), F[3]);
        EXPECT_EQ(S->FieldByName(u"K"), F[0]);
        EXPECT_EQ(S->FieldByName(u"b"), F[2]);
        EXPECT_EQ(S->FieldByName(u"A"), F[1]);
    }
    F[2]->SetFieldName(QStringLiteral("a"));
    EXPECT_EQ(S->FieldByName(u"a"), F[1]);
    try {
        S->FieldByName(u"nope");
        ADD_FAILURE();
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Field 'nope' not found"));
    }
}

// A name asked for again at the same address (a literal in a reader, a
// text kept by its caller) finds what a search would find: after the list
// was rebuilt or renamed, in any order, in any case, and when another text
// sits at that address.
TEST(DerivedDataSet, ANameAskedForAgainFindsWhatASearchWould) {
    auto S = NewSet({10});
    auto Add = [&](const QString& Name) {
        TField* F = NewInstanceOf<TField>(&TIntegerField::ClassInfo());
        F->SetFieldName(Name);
        F->SetDataSet(S.get());
        return F;
    };
    // Each name a literal of its own call site, asked for as a class's
    // reader asks: out of the fields' order, so the sequential hint misses.
    auto A = [&] { return S->FindField(QStringLiteral("A")); };
    auto B = [&] { return S->FindField(QStringLiteral("B")); };
    auto C = [&] { return S->FindField(QStringLiteral("C")); };
    TField* FA = Add(QStringLiteral("A"));
    TField* FB = Add(QStringLiteral("B"));
    TField* FC = Add(QStringLiteral("C"));
    for (int Round = 0; Round < 3; ++Round) {
        EXPECT_EQ(C(), FC);
        EXPECT_EQ(A(), FA);
        EXPECT_EQ(B(), FB);
        EXPECT_EQ(S->FieldByName(QStringLiteral("c")), FC);  // any case
    }
    // Renamed: the same literals find the fields now so named.
    FA->SetFieldName(QStringLiteral("B"));
    FB->SetFieldName(QStringLiteral("A"));
    EXPECT_EQ(C(), FC);
    EXPECT_EQ(A(), FB);
    EXPECT_EQ(B(), FA);
    // Names equal without regard to case: the first field wins.
    FA->SetFieldName(QStringLiteral("a"));
    EXPECT_EQ(B(), nullptr);
    EXPECT_EQ(A(), FA);
    EXPECT_EQ(A(), FA);
    FA->SetFieldName(QStringLiteral("X"));
    EXPECT_EQ(A(), FB);
    // The list rebuilt: new fields (possibly at the old ones' addresses).
    FA->Free();
    FB->Free();
    FC->Free();
    TField* FC2 = Add(QStringLiteral("C"));
    TField* FA2 = Add(QStringLiteral("A"));
    EXPECT_EQ(C(), FC2);
    EXPECT_EQ(A(), FA2);
    EXPECT_EQ(B(), nullptr);
    EXPECT_THROW(S->FieldByName(QStringLiteral("B")), EDatabaseError);
    // Another text at an address a name was found at: found by its text.
    char16_t Buffer[] = u"A";
    EXPECT_EQ(S->FindField(QString::fromRawData(reinterpret_cast<const QChar*>(Buffer), 1)), FA2);
    EXPECT_EQ(S->FindField(QString::fromRawData(reinterpret_cast<const QChar*>(Buffer), 1)), FA2);
    Buffer[0] = u'C';
    EXPECT_EQ(S->FindField(QString::fromRawData(reinterpret_cast<const QChar*>(Buffer), 1)), FC2);
    Buffer[0] = u'Z';
    EXPECT_EQ(S->FindField(QString::fromRawData(reinterpret_cast<const QChar*>(Buffer), 1)), nullptr);
}

// A reader that steps over a field (a key asked for by other means) finds
// the next one as a search would: spelt in another case, renamed, or with
// equal names in the list, where the first match must win.
TEST(DerivedDataSet, AFieldPastTheExpectedOneIsFoundAsASearchWould) {
    auto S = NewSet({10});
    std::vector<TField*> F;
    for (const char* Name : {"K", "A", "B", "C"}) {
        F.push_back(NewInstanceOf<TField>(&TIntegerField::ClassInfo()));
        F.back()->SetFieldName(QString::fromLatin1(Name));
        F.back()->SetDataSet(S.get());
    }
    for (int Round = 0; Round < 2; ++Round) {
        EXPECT_EQ(S->FindField(QStringLiteral("A")), F[1]);
        EXPECT_EQ(S->FindField(QStringLiteral("C")), F[3]);  // B stepped over
        EXPECT_EQ(S->FindField(QStringLiteral("A")), F[1]);  // K stepped over
    }
    // A reader that asks for the first field after the last one again.
    for (int Round = 0; Round < 2; ++Round) {
        EXPECT_EQ(S->FindField(QStringLiteral("C")), F[3]);
        EXPECT_EQ(S->FindField(QStringLiteral("K")), F[0]);
        EXPECT_EQ(S->FindField(QStringLiteral("A")), F[1]);
    }
    EXPECT_EQ(S->FindField(QStringLiteral("c")), F[3]);  // the next in another case
    F[2]->SetFieldName(QStringLiteral("X"));
    EXPECT_EQ(S->FindField(QStringLiteral("A")), F[1]);
    EXPECT_EQ(S->FindField(QStringLiteral("B")), nullptr);  // B renamed
    EXPECT_EQ(S->FindField(QStringLiteral("A")), F[1]);
    F[0]->SetFieldName(QStringLiteral("c"));  // equal to C: the first wins
    EXPECT_EQ(S->FindField(QStringLiteral("A")), F[1]);
    EXPECT_EQ(S->FindField(QStringLiteral("C")), F[0]);
}

// A field kept under a tag is answered for that tag only, and for none
// once a field is renamed, added or removed.
TEST(DerivedDataSet, ATaggedFieldIsForgottenWhenTheFieldsChange) {
    auto S = NewSet({10});
    const int TagA = 0, TagB = 0;
    TField* N = NewInstanceOf<TField>(&TIntegerField::ClassInfo());
    N->SetFieldName(QStringLiteral("n"));
    N->SetDataSet(S.get());
    const auto Kept = [&] {
        S->SetTaggedField(&TagA, N);
        return S->TaggedField(&TagA) == N && !S->TaggedField(&TagB) && !S->TaggedField(nullptr);
    };
    EXPECT_TRUE(Kept());
    N->SetFieldName(QStringLiteral("m"));
    EXPECT_EQ(S->TaggedField(&TagA), nullptr);
    EXPECT_TRUE(Kept());
    TField* Added = NewInstanceOf<TField>(&TIntegerField::ClassInfo());
    Added->SetFieldName(QStringLiteral("x"));
    Added->SetDataSet(S.get());
    EXPECT_EQ(S->TaggedField(&TagA), nullptr);
    EXPECT_TRUE(Kept());
    Added->Free();
    EXPECT_EQ(S->TaggedField(&TagA), nullptr);
    EXPECT_TRUE(Kept());
    S->SetTaggedField(&TagA, nullptr);  // not a field of S
    EXPECT_EQ(S->TaggedField(&TagA), nullptr);
}

TEST(DerivedDataSet, CalculatedFieldsAreKeptPerRecordBuffer) {
    auto S = NewSet({10, 20, 30, 40, 50});
    auto Add = [&](const char* Name, TFieldKind Kind) {
        TField* F = NewInstanceOf<TField>(&TIntegerField::ClassInfo());
        F->SetFieldName(QString::fromLatin1(Name));
        F->SetFieldKind(Kind);
        F->SetDataSet(S.get());
        return F;
    };
    TField* N = Add("N", fkData);
    TField* Twice = Add("Twice", fkCalculated);
    QList<int> Calculated;  // N of each record calculated, in order
    S->OnCalcFields = TDataSetNotifyEvent([&](TDataSet* D) {
        EXPECT_EQ(D->State(), dsCalcFields);
        EXPECT_TRUE(Twice->IsNull());  // cleared first
        Calculated << N->AsInteger();
        Twice->SetAsInteger(2 * N->AsInteger());
    });
    TRecordingLink L;
    L.SetBufferCount(3);
    L.SetDataSet(S.get());
    S->Open();
    EXPECT_EQ(Calculated, QList<int>({10, 20, 30}));  // each record of the ring once
    EXPECT_EQ(Twice->FieldNo(), 0);
    // Inside the window every buffer keeps its own values.
    S->Next();
    EXPECT_EQ(Twice->AsInteger(), 40);
    S->Next();
    EXPECT_EQ(Twice->AsInteger(), 60);
    S->Next();  // the window scrolls: one record is read and calculated
    EXPECT_EQ(Twice->AsInteger(), 80);
    S->MoveBy(-2);
    EXPECT_EQ(Twice->AsInteger(), 40);
    EXPECT_EQ(Calculated, QList<int>({10, 20, 30, 40}));
    // The spare record is calculated for its reader; the active one stays.
    int Seen = 0;
    EXPECT_TRUE(S->ReadSpareRecord(QByteArray::fromHex("04000000"), [&] { Seen = Twice->AsInteger(); }));
    EXPECT_EQ(Seen, 100);
    EXPECT_EQ(Twice->AsInteger(), 40);
    EXPECT_THROW(Twice->SetAsInteger(1), EDatabaseError);  // not editing

    // A changed data field recalculates its record while AutoCalcFields is on.
    S->Edit();
    N->SetAsInteger(21);
    EXPECT_EQ(Twice->AsInteger(), 42);
    S->SetAutoCalcFields(false);
    N->SetAsInteger(22);
    EXPECT_EQ(Twice->AsInteger(), 42);
    Twice->SetAsInteger(7);  // written by hand while editing
    EXPECT_EQ(Twice->AsInteger(), 7);
    S->SetAutoCalcFields(true);
    S->Cancel();
    EXPECT_EQ(Twice->AsInteger(), 40);  // read and calculated again
    // An inserted record starts without values.
    S->Insert();
    EXPECT_TRUE(Twice->IsNull());
    N->SetAsInteger(5);
    EXPECT_EQ(Twice->AsInteger(), 10);
    S->Cancel();
    EXPECT_EQ(Twice->AsInteger(), 40);

    // A handler that raises: the state comes back, the error passes on.
    S->OnCalcFields = TDataSetNotifyEvent([](TDataSet*) { DatabaseError(QStringLiteral("calc failed")); });
    EXPECT_THROW(S->Last(), EDatabaseError);
    EXPECT_EQ(S->State(), dsBrowse);
    EXPECT_FALSE(S->ControlsDisabled());
    S->OnCalcFields = nullptr;
    S->Close();
}

namespace {
// Raises when it hears Event; the error box records what reaches it.
struct TRaisingLink : TDataLink {
    TDataEvent On = deDataSetChange;
    int Raised = 0;
    void DataEvent(TDataEvent Event, qintptr) override {
        if (Event != On) return;
        ++Raised;
        DatabaseError(QStringLiteral("link failed"));
    }
};
struct TErrorRecorder final : IErrorBox {
    QStringList Errors;
    void ShowError(const QString&, const QString& Message) override { Errors << Message; }
};
QString Message(const std::function<void()>& Fn) {
    try {
        Fn();
    } catch (const Exception& E) {
        return E.Message();
    }
    return QString();
}
}  // namespace

// The closing events of a move are sent on both paths: a link raising there
// ends the call, never the process, and the dataset stays consistent.
TEST(DerivedDataSet, ALinkRaisingInAClosingEventEndsOnlyTheCall) {
    TErrorRecorder Box;
    Application()->SetErrorBox(&Box);
    auto S = NewSet({10, 20, 30, 40});
    S->Open();
    TRaisingLink L;
    L.SetDataSet(S.get());
    // Normal path: the link's error reaches the caller.
    L.On = deDataSetScroll;
    EXPECT_EQ(Message([&] { S->Next(); }), QStringLiteral("link failed"));
    EXPECT_EQ(Current(*S), 20);
    L.On = deDataSetChange;
    EXPECT_EQ(Message([&] { S->Last(); }), QStringLiteral("link failed"));
    EXPECT_TRUE(S->Eof());
    EXPECT_EQ(Current(*S), 40);
    EXPECT_EQ(Message([&] { S->First(); }), QStringLiteral("link failed"));
    EXPECT_TRUE(S->Bof());
    EXPECT_TRUE(Box.Errors.isEmpty());
    // Failure path: the move fails and the closing event raises too; the
    // move's error passes on, the link's goes to the error box.
    S->MoveBy(2);
    L.On = deDataSetScroll;
    S->Rows.resize(1);
    EXPECT_EQ(Message([&] { S->Next(); }), QStringLiteral("No records"));
    EXPECT_EQ(Box.Errors, QStringList{QStringLiteral("link failed")});
    EXPECT_EQ(S->State(), dsBrowse);
    EXPECT_FALSE(S->ControlsDisabled());
    L.SetDataSet(nullptr);
    Application()->SetErrorBox(nullptr);
}

TEST(DataSetRtl, TimeStampsAndClassesByName) {
    struct Case {
        double D;
        qint32 Date, Time;
    } Cases[] = {
        {0.0, DateDelta, 0},
        {0.4375, DateDelta, 37800000},
        {-1.25, DateDelta - 1, 21600000},
        {45356.5, DateDelta + 45356, 43200000},
    };
    for (const Case& C : Cases) {
        const TTimeStamp T = DateTimeToTimeStamp(C.D);
        EXPECT_EQ(T.Date, C.Date) << C.D;
        EXPECT_EQ(T.Time, C.Time) << C.D;
        EXPECT_DOUBLE_EQ(TimeStampToDateTime(T), C.D);
        const TTimeStamp Back = MSecsToTimeStamp(TimeStampToMSecs(T));
        EXPECT_EQ(Back.Date, T.Date);
        EXPECT_EQ(Back.Time, T.Time);
    }
    EXPECT_EQ(GetClass(QStringLiteral("TBooleanField")), nullptr);
    RegisterClass(&TBooleanField::ClassInfo());
    EXPECT_EQ(GetClass(QStringLiteral("tbooleanfield")), &TBooleanField::ClassInfo());
    UnRegisterClass(&TBooleanField::ClassInfo());
    EXPECT_EQ(GetClass(QStringLiteral("TBooleanField")), nullptr);
    EXPECT_EQ(DataSetStateName(dsCalcFields), QStringLiteral("dsCalcFields"));
    EXPECT_EQ(int(deCheckBrowseMode), 7);
}
