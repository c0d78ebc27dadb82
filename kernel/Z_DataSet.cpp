// Z_DataSet.cpp - TZorbelSet: the list, the cursor, bookmarks, fields and
// their values over the objects' published properties.
#include "Z_DataSet.h"

#include "Z_Cache.h"
#include "Z_Consts.h"
#include "Z_Database.h"
#include "Z_Debug.h"
#include "Z_DsgnIntf.h"
#include "Z_System.h"
#include "Z_Utils.h"
#include "Z_UtilsSQL.h"

#include "Application.h"
#include "SysUtils.h"

#include <cstring>

Z_IMPLEMENT_CLASS(TZDateTimeField) {}

Z_IMPLEMENT_CLASS(TZorbelSet) {
    P.Property("AlwaysOpen", &TZorbelSet::AlwaysOpen, &TZorbelSet::SetAlwaysOpen);
    P.Property("CancelAction", &TZorbelSet::CancelAction, &TZorbelSet::SetCancelAction);
    P.Property("DeleteAction", &TZorbelSet::DeleteAction, &TZorbelSet::SetDeleteAction);
    P.Property("Filter", [](const TZorbelSet& S) { return S.ZFilter(); }, &TZorbelSet::SetFilter);
    P.Property("ZorbelClassName", [](const TZorbelSet& S) { return S.ZorbelClassName(); },
               &TZorbelSet::SetZorbelClassName);
    P.Property("LinkFieldDepth", &TZorbelSet::LinkFieldDepth, &TZorbelSet::SetLinkFieldDepth);
    P.Property("LinkFieldReadOnly", &TZorbelSet::LinkFieldReadOnly, &TZorbelSet::SetLinkFieldReadOnly);
    P.Property("PostAction", &TZorbelSet::PostAction, &TZorbelSet::SetPostAction);
    P.Property("UIDirect", &TZorbelSet::UIDirect, &TZorbelSet::SetUIDirect);
}

namespace {
// The unit's start-up and finalization: forms may hold persistent fields of
// the set's date-time class.
struct TZDataSetUnit {
    TZDataSetUnit() { RegisterClass(&TZDateTimeField::ClassInfo()); }
    ~TZDataSetUnit() { UnRegisterClass(&TZDateTimeField::ClassInfo()); }
} ZDataSetUnit;

// Gives a dataset state its name for the debug reports written after open, close, insert, post and
// cancel.
QString DebugState(TDataSetState S) { return DataSetStateName(S); }
}  // namespace

// --- TZDateTimeField -------------------------------------------------------------

QString TZDateTimeField::GetText(bool) const {
    // A null field shows as an empty string rather than a formatted zero date.
    if (IsNull()) return QString();
    TZConvertSettings* C = ZorbelSystem()->ConvertSettings();
    QString Fmt;
    // The format comes from the system's convert settings and depends on the field's data type;
    // any other type falls back to the base class's text.
    switch (DataType()) {
    case ftDate: Fmt = C->DateToString(); break;
    case ftTime: Fmt = C->TimeToString(); break;
    case ftDateTime: Fmt = C->DateTimeToString(); break;
    default: return TDateTimeField::GetText(false);
    }
    return FormatDateTime(Fmt, CDateTime(Variant::FromDate(AsDateTime())));
}

void TZDateTimeField::SetAsString(const QString& Value) {
    // Blank or whitespace-only text clears the field to null instead of being parsed; for example
    // "  " becomes null.
    if (Value.trimmed().isEmpty()) {
        Clear();
        return;
    }
    // Any other text is converted by CDateTime from a string Variant, and a conversion error
    // raised there reaches the caller.
    SetAsDateTime(CDateTime(Variant(Value)));
}

// --- TZorbelSet: lifecycle ----------------------------------------------------------

void TZorbelSet::Create(TComponent* AOwner) {
    TDataSet::Create(AOwner);
    // A bookmark is one qint32 holding the row index in the list, as written by GetBookmarkData
    // and RowBookmark.
    SetBookmarkSize(int(sizeof(qint32)));
    // The set owns the interface and frees it in Destroy; it subscribes to the load, modify and
    // list-load status events that DoStatus handles.
    FInterface = NewInstanceOf<TZorbelInterface>();
    FInterface->Create(nullptr);
    FInterface->SetStatusEvents({seZorbelLoad, seZorbelModify, seZorbelListLoadBegin, seZorbelListLoadProgress,
                                 seZorbelListLoadIncomplete, seZorbelListLoadFinished});
    FInterface->SetOnStatus(TZOnStatusEvent(this, &TZorbelSet::DoStatus));
}

// Teardown runs in this order: close, drop the list, unhook the interface, then destroy the base.
// Each of the first two steps is guarded so a failure there does not stop the rest.
void TZorbelSet::Destroy() {
    // The destructor's close must not be swallowed by AlwaysOpen.
    FAlwaysOpen = false;
    try {
        // Exceptions from closing are swallowed so that teardown goes on.
        SetActive(false);
    } catch (...) {
    }
    try {
        DestroyZorbelList();
    } catch (...) {
        // An owned list still referenced refuses: it is left to the system
        // object; the set stops listening either way.
        FZorbelList = nullptr;
        FOwnsList = false;
    }
    // The status handler is cleared before the interface is freed, so no late event reaches a
    // half-destroyed set.
    if (FInterface) {
        FInterface->SetOnStatus(TZOnStatusEvent());
        FreeAndNil(FInterface);
    }
    TDataSet::Destroy();
}

void TZorbelSet::Loaded() {
    TDataSet::Loaded();
    // An AlwaysOpen value read while streaming opens the set once loading ends.
    if (FAlwaysOpen && !Active()) SetActive(true);
}

void TZorbelSet::SetActive(bool Value) {
    // With AlwaysOpen set, every request to close is ignored. Destroy, SetZorbelList and
    // SetZorbelClassName clear FAlwaysOpen first so that their close takes effect.
    if (FAlwaysOpen && !Value) return;
    TDataSet::SetActive(Value);
}

void TZorbelSet::SetAlwaysOpen(bool Value) {
    FAlwaysOpen = Value;
    // Setting AlwaysOpen opens the set at once, except at design time.
    if (Value && !Designing()) SetActive(true);
}

// --- the list ------------------------------------------------------------------------

TZorbelClass TZorbelSet::GetZorbelClass() const {
    // A blank or whitespace-only class name yields no class without a lookup.
    if (FZorbelClassName.trimmed().isEmpty()) return nullptr;
    return ZFindZorbelClass(FZorbelClassName);
}

// Creates the set's own list on first need. Any failure surfaces as EZDataSetError: one of that
// type passes through unchanged, and any other exception's message is rewrapped.
void TZorbelSet::CheckZorbelList() {
    if (FZorbelList) return;
    try {
        MakeZorbelList();
    } catch (const EZDataSetError&) {
        throw;
    } catch (const Exception& E) {
        throw EZDataSetError(E.Message());
    }
}

// Builds an owned list. Both the object class and its list class must be found for the name; the
// list is then created, filtered if it is database-bound, activated and monitored.
void TZorbelSet::MakeZorbelList() {
    if (FZorbelClassName.isEmpty())
        throw EZDataSetError(QString::fromUtf8(Designing() ? RS_DS_EMPTYCLASS_DESIGN : RS_DS_EMPTYCLASS_RUN));
    // The lookup uses at most the first 255 characters, while the error message quotes the full
    // name.
    const QString Name = FZorbelClassName.left(255);
    TZorbelClass ZC = ZFindZorbelClass(Name);
    TZorbelListClass LC = ZFindZorbelListClass(Name);
    if (!ZC || !LC)
        throw EZDataSetError(QString::fromUtf8(Designing() ? RSF_DS_INVALIDCLASS_DESIGN : RSF_DS_INVALIDCLASS_RUN),
                             {FZorbelClassName});
    TZorbelList* L = NewInstanceOf<TZorbelList>(LC);
    L->Create(ZC, nullptr);
    FZorbelList = L;
    FOwnsList = true;
    // Only a database-bound list takes the stored filter, and it takes it before activation so the
    // first load is already filtered.
    if (auto* DB = L->As<TDBZorbelList>()) DB->SetFilter(FFilter);
    try {
        L->SetActive(true);
    } catch (...) {
        // The monitor is installed even when activation fails, because the list is already stored
        // in FZorbelList and a later RemoveNotification pairs with it.
        InstallNotification();
        throw;
    }
    InstallNotification();
}

void TZorbelSet::DestroyZorbelList() {
    if (!FZorbelList) return;
    // Monitoring stops before the list is freed, so its teardown sends nothing to the set; a list
    // the set does not own is only forgotten, never freed.
    RemoveNotification();
    if (FOwnsList) {
        // A list still referenced refuses with the silent abort.
        if (!FZorbelList->Free(true)) Abort();
    }
    // Reached only after an owned list was freed, or for a borrowed one; Abort leaves FZorbelList
    // and FOwnsList as they were.
    FZorbelList = nullptr;
    FOwnsList = false;
}

// Both branches end with no list and no monitor. The owned branch can still abort through
// DestroyZorbelList when the list refuses to be freed.
void TZorbelSet::DropList() {
    if (!FZorbelList) return;
    if (!FOwnsList) {
        RemoveNotification();
        FZorbelList = nullptr;
    } else {
        DestroyZorbelList();
    }
}

void TZorbelSet::InstallNotification() {
    // Both calls pass the same object and method, so RemoveNotification names the very entry that
    // InstallNotification added.
    if (FZorbelList) FZorbelList->AddMonitor(TZListMonitorMethod(this, &TZorbelSet::ListMonitor));
}

void TZorbelSet::RemoveNotification() {
    if (FZorbelList) FZorbelList->RemoveMonitor(TZListMonitorMethod(this, &TZorbelSet::ListMonitor));
}

// The list's notifications. Nothing while the set changes its own list or
// is closed; with UIDirect false the controls hear nothing until a refresh.
//   ntInsert, ntRemove (an index, not updating): resynchronise the buffers
//   ntModify, ntSave: deRecordChange with the index as Info (no view reads
//                     that Info as a field)
//   ntLoad index (not updating): deUpdateRecord with the index
//   ntLoad -1 (not updating): the whole list again - buffers cleared,
//                     deDataSetChange, first record, controls held meanwhile
//   ntInvalidate -1 (not updating): the list reloaded, deDataSetChange
//   ntClear: nothing
void TZorbelSet::ListMonitor(TZorbelList*, TZNotificationType Operation, int Index) {
    // Changes the set makes itself, between BeginChangeZorbelList and EndChangeZorbelList, are
    // ignored here because the set already adjusts its own cursor.
    if (ZorbelListChanging() || !Active()) return;
    if (!FUIDirect) return;
    switch (Operation) {
    case ntInsert:
    case ntRemove:
        // An index of -1 names no row and is ignored for inserts and removals.
        if (Index != -1 && !Updating()) Resync({});
        break;
    case ntModify:
    // Forwarded even while updating; this is also the path DoStatus uses to refresh the rows of
    // linked parents.
    case ntSave: DataEvent(deRecordChange, Index); break;
    case ntLoad:
        if (Updating()) break;
        if (Index != -1) {
            DataEvent(deUpdateRecord, Index);
        } else {
            // BeginUpdate disables the controls once for the whole rebuild. Meanwhile Updating()
            // makes nested insert, remove, load and invalidate notifications skip.
            BeginUpdate();
            TryFinally(
                [this] {
                    ClearBuffers();
                    DataEvent(deDataSetChange, 0);
                    First();
                },
                [this] { EndUpdate(); });
        }
        break;
    case ntInvalidate:
        if (Index == -1 && !Updating()) {
            BeginUpdate();
            TryFinally(
                [this] {
                    // Any insert, remove, load or invalidate notification the reload raises is
                    // skipped while Updating() holds.
                    FZorbelList->Reload();
                    DataEvent(deDataSetChange, 0);
                },
                [this] { EndUpdate(); });
        }
        break;
    case ntClear: break;
    }
}

void TZorbelSet::DataEvent(TDataEvent Event, qintptr Info) {
    TDataSet::DataEvent(Event, Info);
    // Every data event reaches OnDataEvent after the base has handled it, with the same Info.
    if (OnDataEvent) OnDataEvent(this, Event, Info);
}

void TZorbelSet::DoStatus(TZStatusEvent StatusEvent, TObject* Obj, float Param, const QString&) {
    // Events are handled only while the set is open. Load, modify and save events walk parent
    // links up to LinkFieldDepth levels, and list-load events become OnLoadProgress calls.
    if (!Active()) return;
    switch (StatusEvent) {
    case seZorbelLoad:
    case seZorbelModify:
    case seZorbelSave: {
        // Obj may have been destroyed before the event arrived, and its
        // address given to another object: only a live object whose serial
        // is the sender's is followed.
        const quint64 Serial = FInterface->SenderSerial();
        TZorbel* Z = LiveZorbel(Obj);
        // A depth of 0 shows no linked fields, so no walk is needed.
        if (!Z || Serial == 0 || Z->Serial() != Serial || FLinkFieldDepth <= 0) return;
        try {
            // The walk is breadth-first, one level per pass: FWalk holds the current level and
            // FWalkNext collects the parents for the next one. With depth 2, the rows of Z's
            // parents are refreshed first, then those of its grandparents.
            FWalk.assign(1, Z);
            for (int L = 1; L <= FLinkFieldDepth && !FWalk.empty(); ++L) {
                FWalkNext.clear();
                // By index, the size checked each time: a row refresh may
                // reload objects and change their links.
                for (size_t I = 0; I < FWalk.size(); ++I) {
                    TZorbel* C = FWalk[I];
                    for (int J = 0; J < C->ParentCount(); ++J) {
                        TZorbel* P = C->Parent(J);
                        if (!P) continue;
                        FWalkNext.push_back(P);
                        // Each key entry of P that belongs to this set's list marks its row as
                        // modified through ListMonitor, which sends deRecordChange for that index
                        // when UIDirect is on.
                        for (int K = 0; K < P->ParentListCount(); ++K) {
                            TZorbelKey* Entry = P->KeyItem(K);
                            if (Entry && Entry->GetList() == FZorbelList)
                                ListMonitor(FZorbelList, ntModify, Entry->Index());
                        }
                    }
                }
                // The swap moves the previous level into FWalkNext, which the next pass clears
                // before use.
                FWalk.swap(FWalkNext);
            }
        } catch (...) {
            // A failed walk ends quietly: the handler never raises.
        }
        // The walk vectors are members; they are emptied so that no object pointers outlive the
        // event.
        FWalk.clear();
        FWalkNext.clear();
        break;
    }
    case seZorbelListLoadBegin:
    case seZorbelListLoadProgress:
    case seZorbelListLoadIncomplete:
    case seZorbelListLoadFinished: {
        // The sender may be a list freed since the event was posted, its
        // address since reused: it is matched by its serial with the set's
        // own list, never by address, cast or used.
        const quint64 Serial = FInterface->SenderSerial();
        if (!FZorbelList || Serial == 0 || FZorbelList->Serial() != Serial) return;
        // Maps the four list-load events, in order, onto the progress types; this relies on the
        // four status constants being consecutive and in that order.
        static constexpr TZLoadProgressType Types[] = {lpInitialize, lpProgress, lpIncomplete, lpFinalize};
        Variant Result;
        try {
            DoLoadProgress(FZorbelList, Types[StatusEvent - seZorbelListLoadBegin], Param, nullptr, Result);
        } catch (...) {
            // An exception from the handler is reported through HandleCurrentException instead of
            // leaving the status callback.
            HandleCurrentException();
        }
        break;
    }
    default: break;
    }
}

void TZorbelSet::DoLoadProgress(TZorbelList* List, TZLoadProgressType ProgressType, float Percent, TZorbel* Zorbel,
                                Variant& Result) {
    // Only the set's own list reports progress, and only when a handler is assigned.
    if (!List || List != FZorbelList || !OnLoadProgress) return;
    const int Count = List->GetCount();
    // When the list has items, Percent is scaled by 100 / Count; for example, 50 with 200 items
    // gives 25. With no items, Percent passes through unchanged.
    OnLoadProgress(List, ProgressType, Count == 0 ? Percent : Percent * 100 / Count, Zorbel, Result);
}

// --- editing -------------------------------------------------------------------

// Insert: the new object joins the list at the cursor only to learn its place
// (a database-bound list fills its cluster properties on the way) and leaves
// it again at once, so the list never holds an entry for an unsaved object.
// The set owns FNewZorbel until Post or Cancel (or Close) ends the insert.
void TZorbelSet::InternalInsert() {
    CheckZorbelList();
    // An earlier pending object is freed first, provided it is still new.
    DropNewZorbel();
    // While the set changes its list, ListMonitor ignores the list's own insert and remove
    // notifications.
    BeginChangeZorbelList();
    auto Join = [this] {
        try {
            FNewZorbel = NewZorbel(GetZorbelClass());
            // AddZorbel's result becomes the cursor; a result of -1 is taken to mean the entry is
            // the last one, as the removal below assumes.
            FCurrent = FZorbelList->AddZorbel(FNewZorbel, FCurrent);
        } catch (const Exception& E) {
            // On failure the half-built object is freed and the error is raised again as a
            // database error naming the set, the exception's class and its message; the removal
            // below is not reached.
            TZorbel* Z = std::exchange(FNewZorbel, nullptr);
            try {
                if (Z) Z->Free();
            } catch (...) {
            }
            DatabaseError(Format(QString::fromUtf8(RSF_DS_INSERTFAILED), {ClassName(), E.ClassName(), E.Message()}));
        }
        // The entry of a new object leaves the list without freeing the object.
        FZorbelList->RemoveIndex(FCurrent == -1 ? FZorbelList->GetCount() - 1 : FCurrent);
        DbgReport(TDbgSender(this), DebugState(State()));
    };
    // EndChangeZorbelList runs whether or not the insert succeeded.
    TryFinally(Join, [this] { EndChangeZorbelList(); });
}

void TZorbelSet::InternalPost() {
    // Saves according to PostAction, then places the cursor on the saved object and ends any
    // running insert.
    TZorbel* Z = GetActiveZorbel();
    try {
        // paSave saves the object with its linked objects to LinkFieldDepth and then the list;
        // paOnlyZorbel saves the object alone at depth 0; paOnlyZorbelList saves only the list.
        if (Z && (FPostAction == paSave || FPostAction == paOnlyZorbel))
            Z->Save(FPostAction == paSave ? FLinkFieldDepth : 0);
        if (FPostAction == paSave || FPostAction == paOnlyZorbelList) FZorbelList->Save(FLinkFieldDepth);
    } catch (const Exception& E) {
        // The set stays in its editing state; FNewZorbel stays for another try.
        DatabaseError(E.ClassName() + QStringLiteral(": ") + E.Message());
    }
    auto Place = [this, Z] {
        // A new object that was saved is no longer new and must enter the list. When it is
        // missing, or the list is sorted, the list is refreshed so it places the object itself.
        if (FNewZorbel && !FNewZorbel->IsNew()) {
            FNewZorbel->ScanForContainers();
            if (FZorbelList->FindIndex(FNewZorbel) == -1 ||
                (FZorbelList->Sorting() && FZorbelList->Sorting()->Count() > 0)) {
                BeginChangeZorbelList();
                TryFinally([this] { FZorbelList->Refresh(); }, [this] { EndChangeZorbelList(); });
            }
        }
        if (Z && !Z->IsNew()) {
            // The cursor follows the saved object's key; if the key is not found, FCurrent is left
            // unchanged.
            const int I = FZorbelList->FindIndex(Z->Key(), true);
            if (I != -1) FCurrent = I;
        }
    };
    TryFinally(Place, [this] {
        DbgReport(TDbgSender(this), DebugState(State()));
        // A new object that no action saved is freed as Cancel frees it.
        try {
            if (FNewZorbel && FNewZorbel->IsNew()) DbgReport(TDbgSender(this), QString::fromUtf8(RS_DS_NEWNOTSAVED));
            DropNewZorbel();
        } catch (...) {
            // The pointer is cleared even when freeing fails, so GetActiveZorbel shows no stale
            // object.
            FNewZorbel = nullptr;
        }
    });
}

void TZorbelSet::DropNewZorbel() {
    // FNewZorbel is cleared before Free, so the pointer is gone even if Free throws. An object
    // that is no longer new is not freed.
    TZorbel* Z = std::exchange(FNewZorbel, nullptr);
    if (Z && Z->IsNew()) Z->Free();
}

void TZorbelSet::InternalCancel() {
    CheckZorbelList();
    CheckBuffer(ActiveBuffer());
    // Cancelling an insert frees the pending object and pulls the cursor back inside the list:
    // FCurrent 5 with 5 items becomes 4, and an empty list gives -1.
    if (State() == dsInsert) {
        DropNewZorbel();
        const int Count = FZorbelList->GetCount();
        if (FCurrent > Count - 1) FCurrent = Count - 1;
        CursorPosChanged();
    } else if (FCancelAction == caReload) {
        ReloadActiveZorbels();
    }
    DbgReport(TDbgSender(this), DebugState(State()));
}

void TZorbelSet::ReloadActiveZorbels() {
    // With caNone nothing is reloaded, even when this is called directly.
    if (FCancelAction == caNone) return;
    TZorbel* Z = GetActiveZorbel();
    if (!Z) return;
    // Children are reloaded to FLinkFieldDepth levels before the object itself.
    if (FLinkFieldDepth > 0) ReloadChildren(Z, FLinkFieldDepth);
    if (Z->IsModified() && !Z->IsNew()) Z->Reload();
}

void TZorbelSet::ReloadChildren(TZorbel* Z, int Levels) {
    // By index with the size re-read: a reload may change the links.
    for (int I = 0; I < Z->ChildCount(); ++I) {
        TZorbel* C = Z->Child(I);
        if (!C) continue;
        // Depth-first with the deepest level first, so a grandchild reloads before its parent;
        // with Levels 1 only the direct children reload.
        if (Levels > 1) ReloadChildren(C, Levels - 1);
        // Only modified objects that are already stored are reread; a new object has nothing to
        // reload from.
        if (C->IsModified() && !C->IsNew()) C->Reload();
    }
}

void TZorbelSet::InternalDelete() {
    switch (FDeleteAction) {
    // daNone leaves the object and the list alone and also skips the cursor adjustment below.
    case daNone: return;
    case daDeleteZorbel: {
        TZorbel* Z = GetActiveZorbel();
        // A deletion rolled back is a failure, not a success.
        if (Z && !Z->Delete())
            DatabaseError(Format(QString::fromUtf8(RSF_DS_DELETEFAILED),
                                 {ClassName(), Z->ClassName(), KeyToStr(Z->Key())}));
        break;
    }
    case daRemoveFromZorbelList: {
        BeginChangeZorbelList();
        // The row comes from the active buffer's index rather than FCurrent; the removal's own
        // notifications are ignored meanwhile.
        TryFinally([this] { FZorbelList->RemoveIndex(Info(ActiveBuffer())->Index); },
                   [this] { EndChangeZorbelList(); });
        break;
    }
    }
    // When the removed row was the last one, the cursor steps back: with 3 items left, FCurrent 3
    // becomes 2.
    if (FZorbelList->GetCount() <= FCurrent) --FCurrent;
}

// Replaces the set's list with one the set does not own, or with none. The set closes, drops its
// current list, takes the new one and reopens.
void TZorbelSet::SetZorbelList(TZorbelList* List) {
    if (List == FZorbelList) return;
    DisableControls();
    const bool WasAlwaysOpen = FAlwaysOpen;
    const bool WasActive = Active();
    // Finally, whatever happened: AlwaysOpen back, the set open again as it
    // was (or as AlwaysOpen wants) when there is a list, the controls back.
    auto Finish = [&] {
        FAlwaysOpen = WasAlwaysOpen;
        try {
            // The set reopens only when it has a list, and AlwaysOpen forces it open; the base
            // SetActive is called directly.
            if (FZorbelList) TDataSet::SetActive(FAlwaysOpen ? true : WasActive);
        } catch (...) {
            // EnableControls runs exactly once on either path, matching the DisableControls above.
            EnableControls();
            throw;
        }
        EnableControls();
    };
    try {
        // FAlwaysOpen is cleared first so that SetActive(false) really closes the set.
        FAlwaysOpen = false;
        SetActive(false);
        DropList();
        FZorbelList = List;
        if (List) {
            TZorbelClass IC = List->ZorbelClass();
            // The set's class name follows the list's class when the two differ, so the field defs
            // match the list's objects.
            if (IC && IC != GetZorbelClass()) FZorbelClassName = IC->ClassName();
            InstallNotification();
            // An inactive list is opened and an active one refreshed, so the set starts on current
            // rows.
            if (!List->Active()) {
                List->SetActive(true);
            } else {
                List->Refresh();
            }
        }
    } catch (...) {
        // Finish also runs on the failure path, through GuardedCall, before the original exception
        // is rethrown.
        GuardedCall(Finish);
        throw;
    }
    Finish();
}

void TZorbelSet::SetZorbelClassName(const QString& Value) {
    // The class name can change only while the set is closed; the old list is dropped and the
    // field defs are marked stale.
    if (Active()) throw EZorbelError(QString::fromUtf8(RSF_DS_CLASSNAMEACTIVE), {ClassName()});
    // The comparison trims the new value and ignores case: " tfoo " against "TFoo" counts as no
    // change.
    if (Value.trimmed().toUpper() == FZorbelClassName.toUpper()) return;
    const bool WasAlwaysOpen = FAlwaysOpen;
    const bool WasActive = Active();
    DisableControls();
    auto Store = [&] {
        FAlwaysOpen = false;
        SetActive(false);
        DropList();
        if (Value.trimmed().isEmpty()) {
            FZorbelClassName.clear();
        } else if (TZorbelClass C = ZFindZorbelClass(Value)) {
            FZorbelClassName = C->ClassName();
        } else {
            FZorbelClassName = Value;
            DbgReport(TDbgSender(this), QString::fromUtf8(RS_DS_CLASSNOTPRESENT), QStringLiteral("SetZorbelClassName"));
        }
    };
    TryFinally(Store, [this] {
        // The field defs are rebuilt from the new class at the next open.
        FieldDefs().SetUpdated(false);
        EnableControls();
    });
    // Reopening and restoring AlwaysOpen happen only when a name remains; a cleared name leaves
    // the set closed with AlwaysOpen off.
    if (!FZorbelClassName.isEmpty()) {
        SetActive(WasActive);
        FAlwaysOpen = WasAlwaysOpen;
    }
}

void TZorbelSet::SetFilter(const QString& Value) {
    // The filter is stored before the list is checked, so a list created by CheckZorbelList picks
    // it up in MakeZorbelList.
    FFilter = Value;
    TDataSet::SetFilter(Value);
    CheckZorbelList();
    // Only an owned list can be filtered; for a borrowed list this raises after FFilter has
    // already been stored.
    if (!FOwnsList) throw EZDataSetError(QString::fromUtf8(RS_DS_FILTERNOTOWNED));
    // A list that is not database-bound keeps the filter stored but does not use it.
    if (auto* DB = FZorbelList->As<TDBZorbelList>()) {
        BeginChangeZorbelList();
        try {
            DB->SetFilter(Value);
        } catch (...) {
            EndChangeZorbelList();
            throw;
        }
        EndChangeZorbelList();
        // The cursor returns to the first row of the filtered list.
        if (Active()) First();
    }
}

TZSortOptions* TZorbelSet::GetSorting() {
    // Creates the list if needed, so sorting can be set before the set is opened.
    CheckZorbelList();
    return FZorbelList->Sorting();
}

void TZorbelSet::BeginUpdate() {
    // Nested calls disable the controls once and enable them at the last EndUpdate: the count goes
    // 0→1 (disable), 1→2, 2→1, then 1→0 (enable). An EndUpdate at zero is ignored.
    if (FUpdateCount++ == 0) DisableControls();
}

void TZorbelSet::EndUpdate() {
    if (FUpdateCount == 0) return;
    if (--FUpdateCount == 0) EnableControls();
}

void TZorbelSet::SetLinkFieldDepth(int Value) {
    // The value is clamped to 0..ZMaxLinkFieldDepth, so a negative depth becomes 0.
    Value = std::clamp(Value, 0, ZMaxLinkFieldDepth);
    if (Value == FLinkFieldDepth) return;
    const bool WasActive = Active();
    DisableControls();
    // Closing first lets the next open rebuild the field defs at the new depth; the set reopens
    // only if it was open before.
    TryFinally(
        [this, Value] {
            SetActive(false);
            FLinkFieldDepth = Value;
            FieldDefs().SetUpdated(false);
        },
        [this] { EnableControls(); });
    SetActive(WasActive);
}

void TZorbelSet::SetLinkFieldReadOnly(bool Value) {
    if (Value == FLinkFieldReadOnly) return;
    FLinkFieldReadOnly = Value;
    // Takes effect at the next build of the field defs; nothing is reopened here.
    FieldDefs().SetUpdated(false);
}

// --- buffers, cursor, bookmarks ---------------------------------------------------------

void TZorbelSet::CheckBuffer(TRecordBuffer Buffer) const {
    if (!Buffer) throw EZDataSetError(QString::fromUtf8(RSF_DERROR_INVALIDBUFFER), {ClassName()});
}

void TZorbelSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
    // Each record buffer is an Info record holding Index and BookmarkFlag; freeing it also nulls
    // the caller's pointer.
    delete Info(Buffer);
    Buffer = nullptr;
}

TGetResult TZorbelSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool) {
    // Moves FCurrent according to the get mode and stamps the buffer with the row. FCurrent -1
    // means before the first row, and Count-1 is the last row.
    CheckBuffer(Buffer);
    CheckZorbelList();
    const int Count = FZorbelList->GetCount();
    // An empty list reports BOF for backward reads and EOF otherwise.
    if (Count == 0) return GetMode == gmPrior ? grBOF : grEOF;
    TGetResult R = grOK;
    switch (GetMode) {
    case gmPrior:
        // Stepping back from row 0, or from -1, parks the cursor at -1 and reports BOF.
        if (FCurrent <= 0) {
            FCurrent = -1;
            R = grBOF;
        } else {
            --FCurrent;
        }
        break;
    case gmCurrent:
        if (FCurrent < 0) {
            R = grBOF;
        } else if (FCurrent > Count - 1) {
            R = grEOF;
        }
        break;
    case gmNext:
        // A cursor beyond Count means the list shrank under it. A cursor at Count itself, as set
        // by InternalLast, reports only EOF.
        if (FCurrent > Count) {
            R = grError;
        } else if (FCurrent >= Count - 1) {
            R = grEOF;
        } else {
            ++FCurrent;
        }
        break;
    }
    if (R == grOK) {
        Info(Buffer)->Index = FCurrent;
        Info(Buffer)->BookmarkFlag = bfCurrent;
    } else if (R == grError) {
        // Whatever the check flag says: the list shrank behind the cursor.
        DatabaseError(QString::fromLatin1(RS_DB_NO_RECORDS));
    }
    return R;
}

bool TZorbelSet::RowBookmark(int Row, TBookmark& Data) {
    // Gives a bookmark for a row without moving the cursor; it returns false with no list, with
    // the set closed, or for a row outside 0..Count-1.
    if (!FZorbelList || !Active() || Row < 0 || Row >= FZorbelList->GetCount()) return false;
    const qint32 I = Row;
    // The bookmark bytes are the qint32 in native byte order, read back the same way by
    // SetBookmarkData and InternalGotoBookmark.
    Data = TBookmark(reinterpret_cast<const char*>(&I), sizeof I);
    return true;
}

void TZorbelSet::GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) const {
    const qint32 I = Info(Buffer)->Index;
    Data = TBookmark(reinterpret_cast<const char*>(&I), sizeof I);
}

void TZorbelSet::SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) {
    qint32 I = 0;
    // A bookmark of any other size leaves the index at 0.
    if (Data.size() == qsizetype(sizeof I)) memcpy(&I, Data.constData(), sizeof I);
    Info(Buffer)->Index = I;
}

void TZorbelSet::InternalGotoBookmark(const TBookmark& Bookmark) {
    qint32 I = 0;
    if (Bookmark.size() == qsizetype(sizeof I)) memcpy(&I, Bookmark.constData(), sizeof I);
    // The index is not range-checked here; a gmCurrent read then reports BOF or EOF for a row
    // outside the list.
    FCurrent = I;
}

void TZorbelSet::InternalLast() {
    CheckZorbelList();
    // Places the cursor one past the last row, so the next backward read lands on Count-1.
    FCurrent = FZorbelList->GetCount();
}

int TZorbelSet::GetRecordCount() {
    CheckZorbelList();
    // Raises when the set is closed.
    CheckActive();
    return FZorbelList->GetCount();
}

int TZorbelSet::GetRecNo() {
    if (!Active()) return 0;
    UpdateCursorPos();
    // A cursor before the first row counts as record 1 when rows exist.
    if (FCurrent == -1 && GetRecordCount() > 0) return 1;
    // FCurrent 4 is record number 5; an empty set gives 0.
    return IsEmpty() ? 0 : FCurrent + 1;
}

void TZorbelSet::SetRecNo(int Value) {
    CheckZorbelList();
    CheckBrowseMode();
    if (Value == GetRecNo()) return;
    DoBeforeScroll();
    // The number is 1-based: Value 5 sets FCurrent to 4, and Resync centres the view on that row.
    FCurrent = Value - 1;
    Resync({rmExact, rmCenter});
    DoAfterScroll();
}

// --- objects -----------------------------------------------------------------------------

TZorbel* TZorbelSet::GetActiveZorbel() {
    // For a current row, the object is the list item at the buffer's index.
    TRecordBuffer B = ActiveBuffer();
    CheckBuffer(B);
    CheckZorbelList();
    CheckActive();
    const TBookmarkFlag F = Info(B)->BookmarkFlag;
    if (F != bfCurrent) {
        // A buffer before the first, after the last or inserted shows the
        // object of the running insert, else none: its index would name
        // another row's object.
        // (FNewZorbel is set exactly while an insert runs, also while its
        // calculated fields are computed in dsCalcFields.)
        return FNewZorbel;
    }
    try {
        return FZorbelList->GetItem(Info(B)->Index);
    } catch (const EListError&) {
        return nullptr;
    }
}

TZorbel* TZorbelSet::GetCurrentZorbel() {
    // Uses the record number rather than the active buffer; during an insert it returns the
    // pending object.
    if (!Active()) return nullptr;
    CheckZorbelList();
    if (State() == dsInsert) return FNewZorbel;
    const int R = GetRecNo();
    if (R >= 1 && R <= FZorbelList->GetCount()) return FZorbelList->GetItem(R - 1);
    return nullptr;
}

void TZorbelSet::SetCurrentZorbel(TZorbel* Zorbel) {
    CheckZorbelList();
    TZorbelClass IC = FZorbelList->ZorbelClass();
    // Class names are compared without regard to case. A null object, or one of another class,
    // moves the cursor before the first row instead.
    if (Zorbel && IC && Zorbel->ClassName().compare(IC->ClassName(), Qt::CaseInsensitive) == 0) {
        int Index = -1;
        try {
            // A lookup that raises counts as not found and leads to EZDataSetError.
            Index = FZorbelList->FindIndex(Zorbel->Key(), true);
        } catch (...) {
            Index = -1;
        }
        if (Index < 0)
            throw EZDataSetError(QString::fromUtf8(RSF_DERROR_ZORBELNOTFOUND),
                                 {ClassName(), Zorbel->ClassName(), KeyToStr(Zorbel->Key())});
        SetRecNo(Index + 1);
        return;
    }
    // First followed by Prior leaves the set at BOF.
    First();
    Prior();
}

// --- opening and closing -------------------------------------------------------------------

void TZorbelSet::InternalOpen() {
    // The cursor starts before the first row, and the field defs are rebuilt at each open from the
    // class and the link depth.
    FCurrent = -1;
    CheckZorbelList();
    FieldDefs().SetUpdated(false);
    UpdateFieldDefs();
    if (DefaultFields()) CreateFields();
    for (int I = 0; I < FieldCount(); ++I) {
        TField* F = Fields(I);
        if (F->DataType() == ftCurrency || F->DataType() == ftDate || F->DataType() == ftTime ||
            F->DataType() == ftDateTime)
            F->SetValidCharRange(32, 255);
    }
    FCursorOpen = true;
    DbgReport(TDbgSender(this), DebugState(State()));
}

void TZorbelSet::InternalClose() {
    // Closing during an insert ends it: the pending object goes with it.
    DropNewZorbel();
    FCurrent = -1;
    FCursorOpen = false;
    DbgReport(TDbgSender(this), DebugState(State()));
}

void TZorbelSet::InternalRefresh() {
    // A refresh during an update, such as a rebuild driven by the list, is skipped.
    if (Updating()) return;
    BeginUpdate();
    auto Reread = [this] {
        CheckZorbelList();
        // The key under the cursor, to stand on again after the reload.
        Variant CurrentKey;
        // Only a row inside the list has a key to return to.
        if (FCurrent >= 0 && FCurrent < FZorbelList->GetCount()) CurrentKey = FZorbelList->GetKeys(FCurrent);
        ClearBuffers();
        if (TZorbelCache* Cache = ZorbelSystem()->Cache()) {
            try {
                // The cache drops the objects of this class, so the reload reads them again.
                Cache->ClearCache(soAll, true, true, ZFindZorbelClass(FZorbelClassName));
            } catch (const EAbort&) {
                // An object still referenced refuses to go: the refresh goes on.
                DbgReport(TDbgSender(this), QStringLiteral("InternalRefresh: an object refused to be freed"));
            }
        }
        const bool ReadAhead = FZorbelList->ReadAhead();
        // Read-ahead is off during the reload and is restored afterwards, even on failure.
        FZorbelList->SetReadAhead(false);
        TryFinally(
            [this] {
                // A database list that is completely loaded would read
                // nothing on Refresh: its rows are read again from the
                // database, so other connections' changes show.
                if (FZorbelList->GetActive() && FZorbelList->As<TDBZorbelList>()) FZorbelList->ClearItems();
                FZorbelList->Refresh();
            },
            [this, ReadAhead] { FZorbelList->SetReadAhead(ReadAhead); });
        // The cursor returns to the same key when it is found. Otherwise FCurrent keeps its
        // number, capped at Count: 10 with 7 rows becomes 7.
        const int Found = KeyValid(CurrentKey) ? FZorbelList->FindIndex(CurrentKey, false) : -1;
        if (Found >= 0) FCurrent = Found;
        if (FZorbelList->GetCount() < FCurrent) FCurrent = FZorbelList->GetCount();
    };
    TryFinally(Reread, [this] {
        EndUpdate();
        DbgReport(TDbgSender(this), DebugState(State()));
    });
}

void TZorbelSet::InternalHandleException() {
    DbgReport(TDbgSender(this), QStringLiteral("InternalHandleException"));
    TDataSet::InternalHandleException();
}

// --- fields ----------------------------------------------------------------------------------

TClass TZorbelSet::GetFieldClass(TFieldType FieldType) const {
    // Date, time and date-time fields use TZDateTimeField, which formats and parses through the
    // system's convert settings.
    if (FieldType == ftDate || FieldType == ftTime || FieldType == ftDateTime) return &TZDateTimeField::ClassInfo();
    return TDataSet::GetFieldClass(FieldType);
}

void TZorbelSet::InternalInitFieldDefs() {
    TZorbelClass C = GetZorbelClass();
    // Without a class there are no field defs, and the silent abort ends the open.
    if (!C) Abort();
    FieldDefs().Clear();
    // The class's own properties are writable unless the property itself is read-only; linked
    // properties follow LinkFieldReadOnly.
    AddFieldDefs(C, QString(), FLinkFieldDepth, false, FLinkFieldReadOnly);
}

void TZorbelSet::AddFieldDefs(TClass Cls, const QString& Prefix, int Level, bool ReadOnly, bool LinkReadOnly) {
    // Turns published properties into field defs, recursing into class-typed properties with a
    // dotted prefix and one level less. Level 0 adds only the class's own properties; at depth 1 a
    // property Owner also adds "Owner.Name".
    if (Level < 0 || !Cls) return;
    for (int I = 0; I < Cls->PropCount(); ++I) {
        const TPropInfo* P = Cls->Prop(I);
        const TTypeInfo* T = P->PropType;
        TFieldType FT = ftUnknown;
        switch (T->Kind) {
        case tkClass: AddFieldDefs(T->ClassType, Prefix + P->Name + u'.', Level - 1, LinkReadOnly, LinkReadOnly); continue;
        case tkInteger: FT = ftInteger; break;
        // Only the type named Boolean becomes a boolean field and only TDateTime a date-time
        // field; other enumerations become integers and other floats become floats.
        case tkEnumeration: FT = T->Name == QStringLiteral("Boolean") ? ftBoolean : ftInteger; break;
        case tkFloat: FT = T->Name == QStringLiteral("TDateTime") ? ftDateTime : ftFloat; break;
        case tkString:
        case tkLString:
        case tkWString: FT = ftString; break;
        // Variant properties are exposed as integer fields.
        case tkVariant: FT = ftInteger; break;
        // A property of any other kind adds no field.
        default: continue;
        }
        const QString Name = Prefix + P->Name;
        int Size = 0;
        // Sizes are taken only for the top class's own properties; dotted names get 0.
        if (!Name.contains(u'.')) {
            TZorbelClass ZC = GetZorbelClass();
            if (ZC) Size = ZC->PropSize(P->Name);
        }
        const bool RO = ReadOnly || !P->CanWrite();
        FieldDefs().Add(Name, FT, Size, RO ? TFieldAttributes{faReadonly} : TFieldAttributes{});
    }
}

void TZorbelSet::CreateFields() {
    TDataSet::CreateFields();
    TZorbelClass ZC = GetZorbelClass();
    for (int I = 0; I < FieldCount(); ++I) {
        TField* F = Fields(I);
        // After the base creates the fields, string field sizes are reset from the class's
        // property sizes, or to 0 when there is no class.
        if (F->DataType() == ftString) F->SetSize(ZC ? ZC->PropSize(F->FieldName()) : 0);
    }
}

bool TZorbelSet::GetFieldData(TField* Field, TFieldValue* Value) {
    // Reads a field's value from the active object's property; false means null or no value.
    if (!Active()) return false;
    TZorbel* Z = GetActiveZorbel();
    if (!Z) {
        DbgReport(TDbgSender(this), QString::fromUtf8(RS_DS_NOACTIVEZORBEL));
        return false;
    }
    try {
        // Lookup fields resolve through the lookup dataset, whose cursor Locate moves.
        if (Field->FieldKind() == fkLookup) {
            TDataSet* L = Field->LookupDataSet();
            if (!L || !L->Active()) return false;
            TField* Key = FindField(Field->KeyFields());
            if (!Key || !L->Locate(Field->LookupKeyFields(), Key->AsVariant(), {})) return false;
            TField* R = L->FieldByName(Field->LookupResultField());
            const Variant V = R->AsVariant();
            // A null or empty result counts as no value.
            if (V.IsNull() || V.IsEmpty()) return false;
            // The result in this field's own kind.
            if (Value) *Value = ToFieldValue(Field->DataType(), V);
            return true;
        }
        const Variant V = Z->GetPropValue(Field->FieldName());
        // Decides which types are supported: a memo reports a value without filling Value, and any
        // unlisted type reads as null.
        switch (Field->DataType()) {
        case ftString:
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftBoolean:
        case ftFloat:
        case ftCurrency:
        case ftDate:
        case ftTime:
        case ftDateTime:
            break;
        case ftMemo:
            return true;
        default:
            return false;
        }
        // A null Value asks only whether the field has data.
        if (!Value) return true;
        switch (Field->DataType()) {
        case ftString: *Value = Variant(CStr(V)); break;
        case ftSmallint: *Value = Variant(CSmallInt(V)); break;
        case ftInteger: *Value = Variant(CInt(V)); break;
        case ftWord: *Value = Variant(CWord(V)); break;
        // A boolean is stored as -1 for true and 0 for false in a 16-bit integer.
        case ftBoolean: *Value = Variant(qint16(CBool(V) ? -1 : 0)); break;
        case ftFloat:
        case ftCurrency: *Value = Variant(CDouble(V)); break;
        // Date, time and date-time values go through a date Variant converted for the field's own
        // type.
        default: *Value = ToFieldValue(Field->DataType(), Variant::FromDate(CDateTime(V))); break;
        }
        return true;
    } catch (...) {
        return false;
    }
}

void TZorbelSet::SetFieldData(TField* Field, const TFieldValue* Value) {
    // Writes a field value into the active object's property, then signals the change.
    const TDataSetState S = State();
    // Only the edit, insert, set-key, calculation, filter and new-value states may write.
    if (S != dsEdit && S != dsInsert && S != dsSetKey && S != dsCalcFields && S != dsFilter && S != dsNewValue &&
        S != dsInternalCalc)
        DatabaseError(QString::fromLatin1(RS_DB_NOT_EDITING));
    CheckZorbelList();
    TZorbel* Z = GetActiveZorbel();
    if (!Z) {
        DbgReport(TDbgSender(this), QString::fromUtf8(RS_DS_NOACTIVEZORBEL));
        return;
    }
    // The set has no index fields, so key mode always raises here.
    if (S == dsSetKey) DatabaseError(QString::fromLatin1(RSF_DB_NOT_INDEX_FIELD).arg(Field->DisplayName()));
    // Fields without a positive field number touch no property and only raise the change event
    // below.
    if (Field->FieldNo() > 0) {
        if (S == dsCalcFields) DatabaseError(QString::fromLatin1(RS_DB_NOT_EDITING));
        // Read-only fields reject writes except in the filter state.
        if (Field->ReadOnly() && S != dsSetKey && S != dsFilter)
            DatabaseError(QString::fromLatin1(RSF_DB_FIELD_READ_ONLY).arg(Field->DisplayName()));
        // Validate runs before the property is set, so a rejected value never reaches the object.
        Field->Validate();
        if (Field->FieldKind() != fkInternalCalc) {
            // Clearing hands the property a Null.
            const Variant V = Value ? FromFieldValue(Field->DataType(), *Value) : Variant::Null();
            Z->SetPropValue(Field->FieldName(), V);
        }
    }
    // Writes made while calculating, filtering or setting new values raise no field-change event.
    if (S != dsCalcFields && S != dsFilter && S != dsNewValue) DataEvent(deFieldChange, reinterpret_cast<qintptr>(Field));
}

// --- Locate and Lookup -------------------------------------------------------------------------

bool TZorbelSet::Locate(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    // Searches the list with FindZorbel, then moves the cursor to the found object's row.
    CheckZorbelList();
    CheckBrowseMode();
    TZCompareOptions CO;
    // Matching is case-sensitive by default; loCaseInsensitive removes that, and loPartialKey
    // allows partial matches.
    if (!Options.Contains(loCaseInsensitive)) CO.Include(coCaseSensitive);
    if (Options.Contains(loPartialKey)) CO.Include(coPartial);
    // The field names are uppercased and converted to the list's key-field form before the search.
    const QString Names = SQLFieldsToKeyFields(KeyFields.toUpper());
    TZorbel* Z = FZorbelList->FindZorbel(Names, KeyValues, CO);
    if (!Z) return false;
    DoBeforeScroll();
    // The row is found again by the object's key and passed to SetRecNo as a 1-based number.
    SetRecNo(FZorbelList->FindIndex(Z->Key(), true) + 1);
    Resync({rmExact, rmCenter});
    DoAfterScroll();
    return true;
}

// Reads the result properties of the object matching the keys, then returns to the bookmarked row,
// with the controls disabled meanwhile.
Variant TZorbelSet::Lookup(const QString& KeyFields, const Variant& KeyValues, const QString& ResultFields) {
    CheckZorbelList();
    CheckActive();
    TBookmark B = GetBookmark();
    Variant Result;
    DisableControls();
    auto Find = [&] {
        // When nothing matches, Result stays an empty Variant.
        if (!Locate(KeyFields, KeyValues, {})) return;
        TZorbel* Z = GetCurrentZorbel();
        if (!Z) return;
        QString Names = SQLFieldsToKeyFields(ResultFields.trimmed());
        while (Names.endsWith(u';')) Names.chop(1);
        // Each name without the blanks around it.
        QStringList List = Names.split(u';');
        for (QString& N : List) N = N.trimmed();
        if (List.size() == 1) {
            Result = Z->GetPropValue(List[0]);
        } else {
            // Several names give a 0-based array: "A; B" fills elements 0 and 1.
            Result = Variant::CreateArray(0, int(List.size()) - 1);
            for (int I = 0; I < List.size(); ++I) Result.PutElement(I, Z->GetPropValue(List[I]));
        }
    };
    TryFinally(Find, [&] {
        try {
            // Errors while returning to the bookmark are swallowed; the bookmark is freed and the
            // controls enabled regardless.
            GotoBookmark(B);
        } catch (...) {
        }
        FreeBookmark(B);
        EnableControls();
    });
    return Result;
}
