// TZorbelSet over in-memory lists: getting the list, the class name,
// cursor and record numbers, bookmarks, the object behind a record, the
// filter, list ownership and AlwaysOpen, fields over published properties.
#include "ZorbelSetFixture.h"
#include "MemoryZorbel.h"
#include "PropZorbel.h"
#include "StatusRecorder.h"
#include "ZorbelFixture.h"

#include "Z_DataSet.h"
#include "Z_DsgnIntf.h"
#include "Z_Utils.h"
#include "Z_UtilsDate.h"

#include "Application.h"
#include "Exceptions.h"

#include <gtest/gtest.h>

using namespace ztest;

namespace {

// Lets a test mark the set as being designed.
class TDesignedSet : public TZorbelSet {
    Z_DECLARE_CLASS(TDesignedSet, TZorbelSet)
public:
    // Adds csDesigning to the component state. Open then raises the variant of the message that
    // ends with the IDE text instead of the TZorbelSet one.
    void Design() {
        TComponentState S = ComponentState();
        S.Include(csDesigning);
        SetComponentState(S);
    }
};
Z_IMPLEMENT_CLASS(TDesignedSet) {}

// A persistent field of the set's date-time class that holds a time of day.
class TTimeOnlyField : public TZDateTimeField {
    Z_DECLARE_CLASS(TTimeOnlyField, TZDateTimeField)
public:
    // Only the data type differs from the base class: ftTime makes a write keep the time of day,
    // so 10:30 is stored as 0.4375.
    TTimeOnlyField() { FDataType = ftTime; }
};
Z_IMPLEMENT_CLASS(TTimeOnlyField) {}

}  // namespace

// With neither a class name nor a list, Open raises and the set stays dsInactive.
TEST_F(ZorbelSetTest, AnEmptyOrUnknownClassNameRaisesWhenAListIsNeeded) {
    TZorbelSet* S = NewSet();
    EXPECT_EQ(Raised([&] { S->Open(); }),
              QStringLiteral("EZDataSetError: The ZorbelClassName property is empty.\r\nMake sure this class is a) "
                             "registered using ZRegisterClass and b) contained in a package and available to TZorbelSet."));
    EXPECT_EQ(S->State(), dsInactive);
    // NewSet with a class pointer creates that subclass, so the cast matches the object that was
    // made.
    auto* D = static_cast<TDesignedSet*>(NewSet(&TDesignedSet::ClassInfo()));
    D->Design();
    EXPECT_TRUE(Raised([&] { D->Open(); }).endsWith(QStringLiteral("b) contained in a package installed in the IDE.")));

    Debug.Mark();
    // An unknown name is kept as given, and only a warning naming SetZorbelClassName is written.
    // The error comes later, at Open, and quotes the name.
    S->SetZorbelClassName(QStringLiteral("TNoSuch"));
    EXPECT_EQ(S->ZorbelClassName(), QStringLiteral("TNoSuch"));
    EXPECT_EQ(Debug.Containing(QStringLiteral("warning: ZorbelClassName specified is not present.")).size(), 1);
    EXPECT_TRUE(Debug.Containing(QStringLiteral("SetZorbelClassName")).size() == 1);
    EXPECT_EQ(Raised([&] { S->Open(); }),
              QStringLiteral("EZDataSetError: Zorbelclass (\"TNoSuch\") is invalid\r\nMake sure this class is a) "
                             "registered using Z_RegisterClass and b) contained in a package and available to TZorbelSet."));
}

TEST_F(ZorbelSetTest, TheClassNameKeepsItsListAndItsDeclaredCase) {
    TZorbelSet* S = NewSet();
    // The name is matched without regard to case and is stored in the case the registered class
    // declares.
    S->SetZorbelClassName(QStringLiteral("tmemoryzorbel"));
    EXPECT_EQ(S->ZorbelClassName(), QStringLiteral("TMemoryZorbel"));
    S->CheckZorbelList();
    TZorbelList* L = S->ZorbelList();
    ASSERT_NE(L, nullptr);
    // Surrounding spaces are ignored as well. Naming the same class again keeps the existing list
    // object rather than building a new one.
    S->SetZorbelClassName(QStringLiteral(" tmemoryzorbel "));
    EXPECT_EQ(S->ZorbelList(), L);
    S->Open();
    // While the set is active, the change raises, and both the name and the open state stay as
    // they were.
    EXPECT_EQ(Raised([&] { S->SetZorbelClassName(QStringLiteral("TOther")); }),
              QStringLiteral("EZorbelError: TZorbelSet: Cannot set the ZorbelClassName when Active"));
    EXPECT_EQ(S->ZorbelClassName(), QStringLiteral("TMemoryZorbel"));
    EXPECT_TRUE(S->Active());
}

TEST_F(ZorbelSetTest, OpenCloseAndRefreshWriteTheState) {
    TZorbelSet* S = NewSet();
    S->SetZorbelClassName(QStringLiteral("TMemoryZorbel"));
    Debug.Mark();
    S->Open();
    S->Close();
    // The Open/Close pair is expected to write two dsInactive state lines, and Refresh on an open
    // set exactly one dsBrowse line.
    EXPECT_EQ(Debug.Count(QStringLiteral("TZorbelSet: dsInactive")), 2);
    S->Open();
    Debug.Mark();
    S->Refresh();
    EXPECT_EQ(Debug.Count(QStringLiteral("TZorbelSet: dsBrowse")), 1);
}

TEST_F(ZorbelSetTest, RecordNumbersBookmarksAndTheCurrentObject) {
    TMemoryList* L = Rows(3);
    TZorbelSet* S = NewSet();
    S->SetZorbelList(L);
    S->Open();
    // Record numbers count from 1, so the first of the three rows is RecNo 1 and shows "N1".
    EXPECT_EQ(S->RecNo(), 1);
    EXPECT_EQ(S->RecordCount(), 3);
    EXPECT_EQ(S->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("N1"));
    S->Last();
    EXPECT_EQ(S->RecNo(), 3);
    EXPECT_TRUE(S->Eof());
    // The bookmark of the last record is compared as raw bytes; it is saved next so it can be
    // returned to later.
    EXPECT_EQ(S->Bookmark(), QByteArray::fromHex("02000000"));
    EXPECT_EQ(CInt(S->GetCurrentZorbel()->Key()), 3);
    const TBookmark B = S->Bookmark();
    // Passing nullptr moves to the first record rather than leaving the set without a current
    // record.
    S->SetCurrentZorbel(nullptr);
    EXPECT_EQ(S->RecNo(), 1);
    EXPECT_TRUE(S->Bof());
    int Before = 0, After = 0;
    S->BeforeScroll = TDataSetNotifyEvent([&](TDataSet*) { ++Before; });
    S->AfterScroll = TDataSetNotifyEvent([&](TDataSet*) { ++After; });
    // GotoBookmark counts as one scroll, so each scroll event fires exactly once.
    S->GotoBookmark(B);
    EXPECT_EQ(S->RecNo(), 3);
    EXPECT_EQ(Before, 1);
    EXPECT_EQ(After, 1);
    // Cleared so that the lambdas, which capture locals by reference, cannot run after those
    // locals are gone.
    S->BeforeScroll = nullptr;
    S->AfterScroll = nullptr;
    // GetItem takes a zero-based index, so item 1 is record 2, and its Amount is 2 x 10 = 20.
    S->SetCurrentZorbel(L->GetItem(1));
    EXPECT_EQ(S->RecNo(), 2);
    EXPECT_EQ(S->FieldByName(QStringLiteral("Amount"))->AsInteger(), 20);

    // An object of the list's class that the list does not hold.
    MemoryStore().Put(K(7), QStringLiteral("Seven"));
    // Key 7 is stored but is not in the list, so SetCurrentZorbel raises, naming the class and the
    // key.
    TMemoryZorbel* Seven = GetMemoryZorbel(K(7));
    EXPECT_EQ(Raised([&] { S->SetCurrentZorbel(Seven); }),
              QStringLiteral("EZDataSetError: TZorbelSet: Specified zorbel not in this zorbellist (TMemoryZorbel.7)"));

    // Writing outside edit and insert.
    EXPECT_EQ(Raised([&] { S->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("x")); }),
              QStringLiteral("EDatabaseError: Dataset not in edit or insert mode"));

    // A plain list cannot search by field names: nothing found, no move.
    EXPECT_FALSE(S->Locate(QStringLiteral("Name"), Variant(QStringLiteral("N1")), {}));
    // The failed Locate leaves the cursor on record 2.
    EXPECT_EQ(S->RecNo(), 2);
    // Lookup likewise returns an empty variant and does not move the cursor.
    EXPECT_TRUE(S->Lookup(QStringLiteral("Name"), Variant(QStringLiteral("N1")), QStringLiteral("Amount")).IsEmpty());
    EXPECT_EQ(S->RecNo(), 2);

    // After Close there is no current object, and GetActiveZorbel raises because no record buffer
    // is valid.
    S->Close();
    EXPECT_EQ(S->GetCurrentZorbel(), nullptr);
    EXPECT_EQ(Raised([&] { S->GetActiveZorbel(); }),
              QStringLiteral("EZDataSetError: TZorbelSet: Recordbuffer is invalid"));
    // Detaches the given list from the set before the fixture tears the set down.
    S->SetZorbelList(nullptr);
}

TEST_F(ZorbelSetTest, EmptyListAndAListThatShrinksBehindTheCursor) {
    TMemoryList* Empty = NewMemoryList();
    TZorbelSet* S = NewSet();
    S->SetZorbelList(Empty);
    S->Open();
    EXPECT_EQ(S->RecordCount(), 0);
    // An open set over an empty list reports RecNo 0, with Bof and Eof both true.
    EXPECT_EQ(S->RecNo(), 0);
    EXPECT_TRUE(S->Bof() && S->Eof());

    TMemoryList* L = Rows(5);
    S->SetZorbelList(L);
    S->Open();
    // MoveBy(3) from record 1 lands on record 4.
    S->MoveBy(3);
    EXPECT_EQ(S->RecNo(), 4);
    // With notifications off, the set still believes it is on record 4 of 5. Removing indexes 4,
    // 3, 2 from the highest down keeps the lower indexes valid and leaves two rows.
    S->RemoveNotification();
    L->RemoveIndex(4);
    L->RemoveIndex(3);
    L->RemoveIndex(2);
    // Next on this stale cursor raises instead of moving.
    EXPECT_EQ(Raised([&] { S->Next(); }), QStringLiteral("EDatabaseError: No records"));
    // Notifications are reinstalled before the list is detached, so the set ends in its usual
    // state.
    S->InstallNotification();
    S->SetZorbelList(nullptr);
}

TEST_F(ZorbelSetTest, FilterNeedsAnOwnedListAndListsLiveAsLongAsTheirOwner) {
    TMemoryList* L = Rows(2);
    TZorbelSet* S = NewSet();
    S->SetZorbelList(L);
    // Setting a filter on a list the set did not create raises, yet the text is still kept, as
    // ZFilter shows.
    EXPECT_EQ(Raised([&] { S->SetFilter(QStringLiteral("X")); }),
              QStringLiteral("EZDataSetError: Cannot modify filter if zorbellist is not owned"));
    EXPECT_EQ(S->ZFilter(), QStringLiteral("X"));
    // A given list outlives the set, without the set's monitor.
    Sets.clear();
    EXPECT_TRUE(L->GetMonitors().empty());
    EXPECT_TRUE(L->Free(false));

    // An owned list dies with the set.
    TZorbelSet* O = NewSet();
    // A list made from the class name is owned by the set and is destroyed when the set is.
    O->SetZorbelClassName(QStringLiteral("TMemoryZorbel"));
    O->Open();
    Debug.Mark();
    Sets.clear();
    // On failure, every debug line is printed.
    EXPECT_EQ(Debug.Containing(QStringLiteral("seZorbelListDestroy: Zorbellist destroying (TMemoryList)")).size(), 1)
        << Debug.Lines().join(u'\n').toStdString();
}

TEST_F(ZorbelSetTest, AlwaysOpenRefusesToCloseAndReopensOnANewList) {
    TMemoryList* L1 = Rows(2);
    TMemoryList* L2 = NewMemoryList({K(1)});
    LoadAll(L2);
    TZorbelSet* S = NewSet();
    S->SetZorbelList(L1);
    // Turning AlwaysOpen on opens the set at once, and Close then has no effect.
    S->SetAlwaysOpen(true);
    EXPECT_TRUE(S->Active());
    S->Close();
    EXPECT_TRUE(S->Active());
    // Giving a new list while AlwaysOpen is on reopens the set on that list; its single row gives
    // RecordCount 1.
    S->SetZorbelList(L2);
    EXPECT_TRUE(S->Active());
    EXPECT_EQ(S->ZorbelList(), L2);
    EXPECT_EQ(S->RecordCount(), 1);
    // Once AlwaysOpen is off, removing the list closes the set.
    S->SetAlwaysOpen(false);
    S->SetZorbelList(nullptr);
    EXPECT_FALSE(S->Active());
}

TEST_F(ZorbelSetTest, FieldsFollowThePublishedPropertiesAndTheLinkDepth) {
    TMemoryList* L = Rows(2);
    MemoryStore().Put(K(9), QStringLiteral("Pal"));
    TZorbelSet* S = NewSet();
    S->SetZorbelList(L);
    // The depth is kept within 0..3: 5 reads back as 3 and -1 as 0.
    S->SetLinkFieldDepth(5);
    EXPECT_EQ(S->LinkFieldDepth(), 3);
    S->SetLinkFieldDepth(-1);
    EXPECT_EQ(S->LinkFieldDepth(), 0);
    // Depth 1 adds one level of fields from the linked object, named with the link, a dot and the
    // property.
    S->SetLinkFieldDepth(1);
    S->Open();
    QStringList Names;
    for (int I = 0; I < S->FieldCount(); ++I) Names << S->Fields(I)->FieldName();
    EXPECT_EQ(Names.mid(0, 6), QStringList({"Name", "Amount", "Memo", "Friend.Name", "Friend.Amount", "Friend.Memo"}));
    // Field sizes are 40 for names and 1000 for the memo, the same whether the field is direct or
    // reached through the link.
    EXPECT_EQ(S->FieldByName(QStringLiteral("Name"))->Size(), 40);
    EXPECT_EQ(S->FieldByName(QStringLiteral("Memo"))->Size(), 1000);
    EXPECT_EQ(S->FieldByName(QStringLiteral("Friend.Name"))->Size(), 40);
    // Linked fields are read-only by default. SetLinkFieldReadOnly(false) lifts this only once the
    // set is reopened, hence the Close first.
    EXPECT_TRUE(S->FieldByName(QStringLiteral("Friend.Name"))->ReadOnly());
    EXPECT_FALSE(S->FieldByName(QStringLiteral("Name"))->ReadOnly());
    EXPECT_EQ(S->FieldByName(QStringLiteral("Amount"))->DataType(), ftInteger);

    auto* First = static_cast<TMemoryZorbel*>(L->GetItem(0));
    First->SetFriend(GetMemoryZorbel(K(9)));
    S->Close();
    S->SetLinkFieldReadOnly(false);
    S->Open();
    EXPECT_EQ(S->FieldByName(QStringLiteral("Friend.Name"))->AsString(), QStringLiteral("Pal"));
    EXPECT_FALSE(S->FieldByName(QStringLiteral("Friend.Name"))->ReadOnly());
    S->Edit();
    // Writing through the link changes the linked stored object itself, the one with key 9.
    S->FieldByName(QStringLiteral("Friend.Name"))->SetAsString(QStringLiteral("Buddy"));
    EXPECT_EQ(GetMemoryZorbel(K(9))->Name(), QStringLiteral("Buddy"));
    // A long text is stored and read whole.
    const QString Long(300, u'x');
    // 300 characters, well past the field size of 40, come back uncut.
    S->FieldByName(QStringLiteral("Name"))->SetAsString(Long);
    EXPECT_EQ(S->FieldByName(QStringLiteral("Name"))->AsString(), Long);
    // Cancel discards the edit. The link is then cleared so the first row no longer points at key
    // 9.
    S->Cancel();
    First->SetFriend(nullptr);
    S->SetAlwaysOpen(false);
    S->Close();
    S->SetZorbelList(nullptr);
}

TEST_F(ZorbelSetTest, EveryPropertyKindGetsItsFieldType) {
    ZRegisterClass({&TPropZorbel::ClassInfo()}, {&TMemoryList::ClassInfo()});
    // An empty list of the property class is activated, then given one new object through
    // AddZorbel.
    TMemoryList* L = NewMemoryList({}, &TPropZorbel::ClassInfo());
    LoadAll(L);
    L->SetActive(true);
    auto* Z = static_cast<TPropZorbel*>(NewZorbel(&TPropZorbel::ClassInfo()));
    Z->Shade = shGreen;
    Z->Anything = Variant(QStringLiteral("abc"));
    Z->Born = EncodeDate(2024, 3, 5);
    L->AddZorbel(Z);
    TZorbelSet* S = NewSet();
    S->SetZorbelList(L);
    S->Open();
    // Expected fields in order. Only the date property maps to ftDateTime; other floating kinds
    // map to ftFloat, and the remaining kinds map to ftInteger.
    const struct {
        const char* Name;
        TFieldType Type;
    } Want[] = {{"Count", ftInteger},     {"Small", ftInteger},    {"Unsigned", ftInteger}, {"Shade", ftInteger},
                {"Flag", ftBoolean},      {"Ratio", ftFloat},      {"Amount", ftFloat},     {"Born", ftDateTime},
                {"Day", ftFloat},         {"Price", ftFloat},      {"Precise", ftFloat},    {"Title", ftString},
                {"WideTitle", ftString},  {"Anything", ftInteger}, {"Broken", ftInteger},   {"Fixed", ftInteger},
                {"Secret", ftInteger}};
    ASSERT_EQ(S->FieldCount(), int(std::size(Want)));
    for (int I = 0; I < S->FieldCount(); ++I) {
        TField* F = S->Fields(I);
        EXPECT_EQ(F->FieldName(), QString::fromLatin1(Want[I].Name));
        EXPECT_EQ(F->DataType(), Want[I].Type) << Want[I].Name;
        // Only the Fixed field is expected to be read-only.
        EXPECT_EQ(F->ReadOnly(), F->FieldName() == QStringLiteral("Fixed")) << Want[I].Name;
    }
    // Shade and Anything read 0 even though they were set to shGreen and "abc".
    EXPECT_EQ(S->FieldByName(QStringLiteral("Shade"))->AsInteger(), 0);
    EXPECT_EQ(S->FieldByName(QStringLiteral("Anything"))->AsInteger(), 0);
    EXPECT_EQ(S->FieldByName(QStringLiteral("Broken"))->AsInteger(), 0);  // a getter that raises reads empty
    TField* Born = S->FieldByName(QStringLiteral("Born"));
    EXPECT_EQ(Born->ClassName(), QStringLiteral("TZDateTimeField"));
    // Both texts use the date format "d MMMM, yyyy".
    EXPECT_EQ(Born->DisplayText(), QStringLiteral("5 March, 2024"));
    EXPECT_EQ(Born->Text(), QStringLiteral("5 March, 2024"));
    S->Edit();
    // The read-only Fixed field refuses writes even in edit mode.
    EXPECT_EQ(Raised([&] { S->FieldByName(QStringLiteral("Fixed"))->SetAsInteger(1); }),
              QStringLiteral("EDatabaseError: Field 'Fixed' cannot be modified"));
    // The clock is pinned to 5 March 2024 plus 0.25 day (06:00). "today" stores only the date
    // part, so the quarter day is dropped.
    SetDateClock([] { return EncodeDate(2024, 3, 5) + 0.25; });
    Z->Born = 0;
    Born->SetAsString(QStringLiteral("today"));
    // The clock is reset before checking, so a failure does not leave it pinned for later tests.
    SetDateClock({});
    EXPECT_EQ(Z->Born, EncodeDate(2024, 3, 5));
    // Unparsable text stores 0, which displays as 30 December 1899, day zero of this date scale.
    Born->SetAsString(QStringLiteral("xyz"));
    EXPECT_EQ(Z->Born, 0.0);
    EXPECT_EQ(Born->DisplayText(), QStringLiteral("30 December, 1899"));
    // Blank text also stores 0.
    Born->SetAsString(QStringLiteral("  "));
    EXPECT_EQ(Z->Born, 0.0);
    S->Cancel();
    S->Close();
    S->SetZorbelList(nullptr);
    // The new object belongs to nobody: freed after its list.
    EXPECT_TRUE(L->Free(false));
    Z->Free();
    ZUnRegisterClass({&TPropZorbel::ClassInfo()});
}

TEST_F(ZorbelSetTest, APersistentTimeFieldWritesTheTimeOfDayAndAppendRecordTouchesNoObject) {
    ZRegisterClass({&TPropZorbel::ClassInfo()}, {&TMemoryList::ClassInfo()});
    TMemoryList* L = NewMemoryList({}, &TPropZorbel::ClassInfo());
    LoadAll(L);
    L->SetActive(true);
    auto* Z = static_cast<TPropZorbel*>(NewZorbel(&TPropZorbel::ClassInfo()));
    L->AddZorbel(Z);
    TZorbelSet* S = NewSet();
    // A persistent field created before Open, so the set uses it instead of making default fields,
    // as DefaultFields false confirms.
    TField* Born = NewInstanceOf<TField>(&TTimeOnlyField::ClassInfo());
    Born->SetFieldName(QStringLiteral("Born"));
    Born->SetDataSet(S);
    S->SetZorbelList(L);
    S->Open();
    EXPECT_FALSE(S->DefaultFields());
    S->Edit();
    // 10:30 is 10.5 / 24 = 0.4375 of a day.
    Born->SetAsDateTime(EncodeTime(10, 30, 0, 0));
    EXPECT_DOUBLE_EQ(Z->Born, 0.4375);
    S->Cancel();
    Debug.Mark();
    // AppendRecord leaves the existing object at 0.4375 and the count at 1. Reading fields for the
    // appended row finds no active object and logs this once.
    S->AppendRecord({Variant(QStringLiteral("10:00"))});
    EXPECT_EQ(Z->Born, 0.4375);
    EXPECT_EQ(L->GetCount(), 1);
    EXPECT_EQ(Debug.Count(QStringLiteral("TZorbelSet: GetFieldData: GetActiveZorbel = nil")), 1);
    S->Close();
    S->SetZorbelList(nullptr);
    // The new object belongs to nobody: freed after its list.
    EXPECT_TRUE(L->Free(false));
    Z->Free();
    ZUnRegisterClass({&TPropZorbel::ClassInfo()});
}

namespace {
// The beep counter read by the test; CountBeep is a plain function so that its address can be
// handed to SetBeepHandler.
int GBeeps = 0;
void CountBeep() { ++GBeeps; }
}  // namespace

TEST_F(ZorbelSetTest, ANullKeyRowReadsNullAndRefreshSavesModifiedObjects) {
    MemoryStore().Put(K(1), QStringLiteral("N1"));
    MemoryStore().Put(K(3), QStringLiteral("N3"));
    // Variant::Null() as the middle key gives a row with no object behind it.
    TMemoryList* L = NewMemoryList({K(1), Variant::Null(), K(3)});
    LoadAll(L);
    TZorbelSet* S = NewSet();
    S->SetZorbelList(L);
    S->Open();
    S->Next();
    GBeeps = 0;
    // The handler is set only around the read, so only that read's beep is counted.
    SetBeepHandler(&CountBeep);
    Debug.Mark();
    // Reading a field on the null-key row gives null, writes one debug line and beeps once.
    EXPECT_TRUE(S->FieldByName(QStringLiteral("Name"))->IsNull());
    SetBeepHandler(nullptr);
    EXPECT_EQ(Debug.Count(QStringLiteral("TZorbelSet: GetFieldData: GetActiveZorbel = nil")), 1);
    EXPECT_EQ(GBeeps, 1);
    S->Close();
    S->SetZorbelList(nullptr);

    TMemoryList* R = Rows(3);
    S->SetZorbelList(R);
    S->Open();
    auto* Two = static_cast<TMemoryZorbel*>(R->GetItem(1));
    Two->SetName(QStringLiteral("changed"));
    // The log is cleared so that only the saves made by Refresh are counted.
    MemoryStore().Log.clear();
    // Refresh saves only the modified object (key 2) and destroys it; reading row 2 afterwards
    // still shows "changed".
    S->Refresh();
    EXPECT_EQ(S->RecordCount(), 3);
    EXPECT_EQ(MemoryStore().LogOf(QStringLiteral("Save")), QStringList{QStringLiteral("Save 2")});
    EXPECT_TRUE(MemoryStore().Destructed.contains(QStringLiteral("2")));
    S->SetRecNo(2);
    EXPECT_EQ(S->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("changed"));
    S->Close();
    S->SetZorbelList(nullptr);
}

// A list handed over already active (complete, or still loading in the
// background) is refreshed by SetZorbelList: each row is listed once, also
// after the set's own Refresh.
TEST_F(ZorbelSetTest, AnActiveListHandedOverListsEachRowOnce) {
    // Walks the set from First to Eof collecting Name, so a row listed twice shows up as a
    // duplicate.
    auto Names = [](TZorbelSet* S) {
        QStringList Result;
        for (S->First(); !S->Eof(); S->Next()) Result << S->FieldByName(QStringLiteral("Name"))->AsString();
        return Result;
    };
    const QStringList Three{QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral("N3")};
    for (const bool Complete : {true, false}) {
        SCOPED_TRACE(Complete ? "complete" : "loading");
        TMemoryList* L = Rows(3);
        // With read-ahead on, the list is still loading after activation; with it off, all rows
        // are read at once.
        L->SetReadAhead(!Complete);
        L->SetActive(true);
        (void)L->GetItem(0);
        ASSERT_EQ(L->IsLoading(), !Complete);
        TZorbelSet* S = NewSet();
        S->SetZorbelList(L);
        S->Open();
        EXPECT_EQ(Names(S), Three);
        EXPECT_EQ(S->RecordCount(), 3);
        // Refresh must not add the rows a second time, so the count stays 3.
        S->Refresh();
        EXPECT_EQ(S->RecordCount(), 3);
        EXPECT_EQ(Names(S), Three);
        S->Close();
        S->SetZorbelList(nullptr);
    }
}

namespace {
// Keeps error-box messages instead of showing them, so the test can read what reached the box.
struct TErrorRecorder final : IErrorBox {
    QStringList Errors;
    void ShowError(const QString&, const QString& Message) override { Errors << Message; }
};
}  // namespace

// OnDataEvent raising in the event that closes an update bracket (the
// controls enabled again): the call ends with that error, the bracket and
// the controls are closed; when the work inside failed too, its error passes
// on and the listener's goes to the error box.
TEST_F(ZorbelSetTest, AListenerRaisingInAClosingEventEndsOnlyTheCall) {
    TErrorRecorder Box;
    // Reset at the end of the test, since Box is a local.
    Application()->SetErrorBox(&Box);
    TMemoryList* L = Rows(3);
    TZorbelSet* S = NewSet();
    S->SetZorbelList(L);
    S->Open();
    // Throws only for deDataSetChange sent while controls are enabled, that is, the event that
    // closes the update bracket.
    S->OnDataEvent = TZDataEventEvent([](TZorbelSet* Sender, TDataEvent Event, qintptr) {
        if (Event == deDataSetChange && !Sender->ControlsDisabled()) throw EZorbelError(QStringLiteral("listener failed"));
    });
    // The list reloads: the set re-reads inside BeginUpdate/EndUpdate.
    EXPECT_EQ(Raised([&] { L->Refresh(); }), QStringLiteral("EZorbelError: listener failed"));
    // After the throw the bracket is closed: not updating, controls enabled, browse state, and
    // nothing reached the box.
    EXPECT_FALSE(S->Updating());
    EXPECT_FALSE(S->ControlsDisabled());
    EXPECT_EQ(S->State(), dsBrowse);
    EXPECT_TRUE(Box.Errors.isEmpty());
    // A refresh whose reading fails: its error passes on.
    L->FailSlice = true;
    EXPECT_EQ(Raised([&] { S->Refresh(); }), QStringLiteral("EZorbelError: slice failed"));
    // The read failure is what the call raises, while the listener's errors go to the box, which
    // holds nothing else.
    EXPECT_FALSE(Box.Errors.isEmpty());
    EXPECT_EQ(Box.Errors.count(QStringLiteral("listener failed")), Box.Errors.size());
    EXPECT_FALSE(S->Updating());
    EXPECT_FALSE(S->ControlsDisabled());
    EXPECT_EQ(S->State(), dsBrowse);
    L->FailSlice = false;
    S->OnDataEvent = nullptr;
    S->Close();
    S->SetZorbelList(nullptr);
    Application()->SetErrorBox(nullptr);
}

// OnDataEvent hears every step of a set no control shows, as a link would.
TEST_F(ZorbelSetTest, AListenerHearsForwardStepsWithoutLinks) {
    TZorbelSet* S = NewSet();
    S->SetZorbelList(Rows(3));
    S->Open();
    int Scrolls = 0;
    // Counts scroll events only; the bool adds as 0 or 1.
    S->OnDataEvent = TZDataEventEvent([&](TZorbelSet*, TDataEvent Event, qintptr) { Scrolls += Event == deDataSetScroll; });
    S->Next();
    S->Next();
    EXPECT_EQ(S->RecNo(), 3);
    // Two Next calls give two scrolls, with no data link attached.
    EXPECT_EQ(Scrolls, 2);
    S->OnDataEvent = nullptr;
    S->Close();
    S->SetZorbelList(nullptr);
}

TEST_F(ZorbelSetTest, CalculatedFieldsShowTheirOwnRecordsValues) {
    TZorbelSet* S = NewSet();
    S->SetZorbelList(Rows(3));
    // Creates a persistent field of the given class and kind on S; these are added before Open, so
    // they become the set's fields.
    auto Add = [&](TClass Cls, const char* Name, TFieldKind Kind) {
        TField* F = NewInstanceOf<TField>(Cls);
        F->SetFieldName(QString::fromLatin1(Name));
        F->SetFieldKind(Kind);
        F->SetDataSet(S);
        return F;
    };
    TField* Name = Add(&TStringField::ClassInfo(), "Name", fkData);
    TField* Amount = Add(&TIntegerField::ClassInfo(), "Amount", fkData);
    TField* Label = Add(&TStringField::ClassInfo(), "Label", fkCalculated);
    // The label is built from the same record's Name and Amount, so row 2 gives "N2:20".
    S->OnCalcFields = TDataSetNotifyEvent(
        [&](TDataSet*) { Label->SetAsString(Name->AsString() + u':' + Amount->AsString()); });
    S->Open();
    QStringList Labels;
    for (S->First(); !S->Eof(); S->Next()) Labels << Label->AsString();
    EXPECT_EQ(Labels, QStringList({QStringLiteral("N1:10"), QStringLiteral("N2:20"), QStringLiteral("N3:30")}));
    // The new object of an insert is calculated as it is typed.
    S->Append();
    Name->SetAsString(QStringLiteral("Neu"));
    EXPECT_EQ(Label->AsString(), QStringLiteral("Neu:0"));
    S->Cancel();
    // Cancel returns to the last row, whose label is "N3:30".
    EXPECT_EQ(Label->AsString(), QStringLiteral("N3:30"));
    S->OnCalcFields = nullptr;
    S->Close();
    S->SetZorbelList(nullptr);
}
