// Classes.cpp - persistent objects, components, collections, pointer lists
// and string lists.
#include "Classes.h"

#include "Overrides.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <vector>

namespace {

// Letters, digits and "_", not starting with a digit.
bool IsValidIdent(const QString& S) {
    // An empty string fails at once, so callers such as SetName must treat the empty name
    // separately before calling this.
    if (S.isEmpty())
        return false;
    for (qsizetype I = 0; I < S.size(); ++I) {
        const QChar C = S.at(I);
        // Only ASCII letters and digits count, because each test also needs unicode() below 128,
        // so a string with an accented letter is rejected. A digit is accepted only after the
        // first position: "_1a" and "a1" pass, "1a" fails.
        const bool Ok = C == QLatin1Char('_') || (C.unicode() < 128 && C.isLetter()) ||
                        (I > 0 && C.unicode() < 128 && C.isDigit());
        if (!Ok)
            return false;
    }
    return true;
}

// Runs a function when the scope ends. When the scope ends by an exception,
// an error of the function is dropped so that the first one propagates.
template<class F>
class TScopeExit {
public:
    // The exception count taken here lets the destructor tell a new unwind from one already in
    // progress, so a guard created inside a catch block or during another unwind still lets its
    // function's error out on a normal exit.
    explicit TScopeExit(F Fn) : FFn(std::move(Fn)), FExceptions(std::uncaught_exceptions()) {}
    // The destructor is declared noexcept(false) because a destructor is otherwise implicitly
    // noexcept, and an error from the function on a normal exit would then end the program instead
    // of propagating.
    ~TScopeExit() noexcept(false) {
        if (std::uncaught_exceptions() > FExceptions) {
            try {
                FFn();
            } catch (...) {
            }
        } else {
            FFn();
        }
    }
    // Copying is deleted so the function runs exactly once, from the one guard that owns it.
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    F FFn;
    int FExceptions;
};

// Frees an object whose initialisation failed; its own errors are dropped
// because the initialisation's exception is the one to report.
void DisposeFailed(TObject* Obj) noexcept {
    try {
        // Called by TCollection::Add when an item's Create throws; the caller rethrows the Create
        // error afterwards.
        Obj->Destroy();
    } catch (...) {
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// TPersistent

Z_IMPLEMENT_CLASS(TPersistent) {}

// Double dispatch: the source decides how to copy itself into this object through AssignTo. A null
// source goes straight to AssignError, which names it "nil".
void TPersistent::Assign(TPersistent* Source) {
    if (Source)
        Source->AssignTo(this);
    else
        AssignError(nullptr);
}

// Reached when neither side's class knows how to copy the other. The error is raised on Dest, so
// the message names Dest as the target.
void TPersistent::AssignTo(TPersistent* Dest) {
    // Dest does not know this class, and this class does not know Dest's.
    Dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* Source) const {
    // With a null Source the message reads "Cannot assign a nil to a " followed by this object's
    // class name.
    const QString SourceName = Source ? Source->ClassName() : QStringLiteral("nil");
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(SourceName, ClassName()));
}

// The base path is just the class name; TCollectionItem builds on its collection's path.
QString TPersistent::GetNamePath() const { return ClassName(); }

// ---------------------------------------------------------------------------
// TComponent

Z_IMPLEMENT_CLASS(TComponent) {
    // Name is published with SetName as its setter, so a name set this way goes through the
    // identifier and uniqueness checks.
    P.Property("Name", &TComponent::Name, &TComponent::SetName);
    P.Property("Tag", &TComponent::Tag, &TComponent::SetTag);
}

// With an owner the component joins the end of the owner's list, and the owner's DestroyComponents
// later destroys it. Without one it stays unowned.
void TComponent::Create(TComponent* AOwner) {
    if (AOwner)
        AOwner->InsertComponent(this);
}

void TComponent::Destroy() {
    if (FState.Contains(csDestroying))
        return;  // already on its way (a notification freed it again)
    // The flag is set before any notification goes out, so a Destroy reached again from a
    // Notification handler returns at once.
    FState.Include(csDestroying);
    while (!FFreeNotifies.isEmpty()) {
        // Each link is removed from both lists before the handler runs, so every pass shrinks
        // FFreeNotifies and a handler that frees or unlinks components cannot make the loop
        // revisit a pair.
        TComponent* Other = FFreeNotifies.takeLast();
        Other->FFreeNotifies.removeAll(this);
        Other->Notification(this, opRemove);
    }
    // Owned components are destroyed while this one is still linked to its owner. The owner is
    // left only afterwards, through RemoveComponent, which tells the owner and its other
    // components with opRemove.
    DestroyComponents();
    if (FOwner)
        FOwner->RemoveComponent(this);
    Inherited::Destroy();
}

TComponent* TComponent::Components(int Index) const {
    // The bound is the live list size, so valid indexes run from 0 to ComponentCount() - 1.
    if (Index < 0 || Index >= FComponents.size())
        RaiseListIndexError(Index);
    return FComponents.at(Index);
}

int TComponent::ComponentIndex() const {
    // Returns -1 for an unowned component. Otherwise it is a linear search of the owner's list.
    return FOwner ? static_cast<int>(FOwner->FComponents.indexOf(const_cast<TComponent*>(this))) : -1;
}

TComponent* TComponent::FindComponent(const QString& Name) const {
    // Unnamed components are never found, which lets any number of them share one owner.
    if (Name.isEmpty())
        return nullptr;
    // Matching ignores case and returns the first hit, so "Button1" finds a component named
    // "BUTTON1".
    for (TComponent* C : FComponents)
        if (C->FName.compare(Name, Qt::CaseInsensitive) == 0)
            return C;
    return nullptr;
}

void TComponent::SetName(const QString& NewName) {
    // Setting the same name again does nothing. An empty name is allowed and makes the component
    // unnamed.
    if (FName == NewName)
        return;
    if (!NewName.isEmpty() && !IsValidIdent(NewName))
        throw EComponentError(QStringLiteral("'%1' is not a valid component name").arg(NewName));
    // The owner checks before the field changes, so a rejected rename leaves the old name in
    // place.
    if (FOwner)
        FOwner->ValidateRename(this, FName, NewName);
    FName = NewName;
}

void TComponent::ValidateRename(TComponent* AComponent, const QString& CurName,
                                const QString& NewName) const {
    // A rename that only changes case, such as "button1" to "Button1", skips the search, which
    // would otherwise find the component itself and reject the rename.
    if (AComponent && AComponent->FOwner == this &&
        CurName.compare(NewName, Qt::CaseInsensitive) != 0 && FindComponent(NewName))
        throw EComponentError(QStringLiteral("A component named %1 already exists").arg(NewName));
}

void TComponent::InsertComponent(TComponent* AComponent) {
    // When the component is already owned here it is counted out, because InsertComponentAt
    // removes it first. For example, with three children including A, Count is 2, and A is taken
    // out and put back at index 2, the end.
    const int Count = ComponentCount() - (AComponent && AComponent->FOwner == this ? 1 : 0);
    InsertComponentAt(AComponent, Count);
}

void TComponent::InsertComponentAt(TComponent* AComponent, int Index) {
    if (!AComponent)
        throw EComponentError(QStringLiteral("Cannot insert a nil component"));
    // This walks up the owner chain from this component. Finding AComponent there, including this
    // itself, means the insert would create an ownership cycle.
    for (const TComponent* C = this; C; C = C->FOwner)
        if (C == AComponent)
            throw EComponentError(QStringLiteral("A component cannot own itself"));
    // The index is checked against the list as it will be after AComponent leaves this owner, so
    // the valid range is 0 through Count.
    const int Count = ComponentCount() - (AComponent->FOwner == this ? 1 : 0);
    if (Index < 0 || Index > Count)
        RaiseListIndexError(Index);
    // The clash check applies only to a component coming from elsewhere; one already owned here
    // would just find itself.
    if (!AComponent->FName.isEmpty() && AComponent->FOwner != this) {
        if (FindComponent(AComponent->FName))
            throw EComponentError(
                QStringLiteral("A component named %1 already exists").arg(AComponent->FName));
    }
    // The old owner is told first (opRemove). The opInsert notification then goes to this
    // component and every child, the inserted one included, because it is already in FComponents.
    if (AComponent->FOwner)
        AComponent->FOwner->RemoveComponent(AComponent);
    InsertSilently(AComponent, Index);
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    // Null and components owned elsewhere are ignored, so calling this twice is harmless.
    if (!AComponent || AComponent->FOwner != this)
        return;
    // The notification is sent while the component is still in the list, so it and its siblings
    // all receive opRemove before it is unlinked.
    Notification(AComponent, opRemove);
    RemoveSilently(AComponent);
}

// InsertSilently and RemoveSilently keep FComponents and FOwner in step with no notification;
// callers decide whether to notify.
void TComponent::InsertSilently(TComponent* AComponent, int Index) {
    FComponents.insert(Index, AComponent);
    AComponent->FOwner = this;
}

void TComponent::RemoveSilently(TComponent* AComponent) {
    FComponents.removeOne(AComponent);
    AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
    // Take the last one out before destroying it: whatever its destruction
    // does to the list (freeing siblings included), the loop only ever sees
    // live components.
    while (!FComponents.isEmpty()) {
        TComponent* C = FComponents.last();
        // Only a component that has free notifications is removed with an opRemove broadcast.
        // Others are unlinked silently, which costs nothing per child.
        if (C->HasFreeNotifications())
            RemoveComponent(C);  // tells the others, which may hold links to it
        else
            RemoveSilently(C);
        try {
            // A refused destruction is harmless to the loop because the component was already
            // unlinked. Any other exception leaves the loop and propagates, and the remaining
            // children stay owned.
            C->Destroy();
        } catch (const EAbort&) {
            // Refused: it stays alive without owner; go on with the rest.
        }
    }
}

// Null and self are ignored. No link is made when both components have the same non-null owner,
// because that owner's Notification broadcast already reaches both. This component is flagged with
// csFreeNotification in every case that passes the first check.
void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this)
        return;
    if (!FOwner || AComponent->FOwner != FOwner) {
        // The contains checks keep each pair linked once, so Destroy notifies a partner only once.
        if (!FFreeNotifies.contains(AComponent))
            FFreeNotifies.append(AComponent);
        if (!AComponent->FFreeNotifies.contains(this))
            AComponent->FFreeNotifies.append(this);
        AComponent->FState.Include(csFreeNotification);
    }
    FState.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    // Null is ignored. Both directions are removed, but the csFreeNotification flags stay set.
    if (!AComponent)
        return;
    FFreeNotifies.removeAll(AComponent);
    AComponent->FFreeNotifies.removeAll(this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    // The free-notification link to a departing component is dropped first, so this one never
    // notifies it later from Destroy.
    if (Operation == opRemove && AComponent)
        RemoveFreeNotification(AComponent);
    // Downwards by index, re-checking the bound: a receiver may remove
    // components from this list.
    for (qsizetype I = FComponents.size() - 1; I >= 0; --I) {
        if (I >= FComponents.size())
            continue;
        FComponents.at(I)->Notification(AComponent, Operation);
    }
}

// ---------------------------------------------------------------------------
// TCollectionItem

Z_IMPLEMENT_CLASS(TCollectionItem) {}

// SetCollection checks the item's class and joins the collection. A null collection leaves the
// item unattached.
void TCollectionItem::Create(TCollection* ACollection) { SetCollection(ACollection); }

void TCollectionItem::Destroy() {
    // The item leaves its collection before it is destroyed, so the collection's list never holds
    // a destroyed item.
    SetCollection(nullptr);
    Inherited::Destroy();
}

// Assigning the current collection again does nothing.
void TCollectionItem::SetCollection(TCollection* Value) {
    if (FCollection == Value)
        return;
    // Because the class is checked before leaving, a rejected move leaves the item where it was. A
    // move first renumbers the old collection, then hands the item to the new one.
    if (Value)
        Value->CheckItemClass(this);  // before leaving the current one
    if (FCollection)
        FCollection->RemoveItem(this);
    if (Value)
        Value->InsertItem(this);
}

// An item outside any collection ignores the call. Otherwise the value must be an existing index.
void TCollectionItem::SetIndex(int Value) {
    if (!FCollection)
        return;
    if (Value < 0 || Value >= FCollection->Count())
        RaiseListIndexError(Value);
    const int Cur = FIndex;
    if (Cur == Value)
        return;
    auto& Items = FCollection->FItems;
    // rotate moves one slot and shifts the ones between. With [a,b,c,d], moving b from 1 to 3
    // rotates [1,4) into [a,c,d,b]. Moving d from 3 to 1 gives [a,d,b,c].
    if (Cur < Value)
        std::rotate(Items.begin() + Cur, Items.begin() + Cur + 1, Items.begin() + Value + 1);
    else
        std::rotate(Items.begin() + Value, Items.begin() + Cur, Items.begin() + Cur + 1);
    // Only positions between the old and new index changed, so only they are renumbered.
    // Changed(true) then reports the whole collection.
    FCollection->Renumber(qMin(Cur, Value), qMax(Cur, Value));
    Changed(true);
}

QString TCollectionItem::GetNamePath() const {
    if (!FCollection)
        return ClassName();
    // The path is the collection's path followed by the index in brackets; for example, a
    // collection path of X gives X[2] for the item at index 2.
    return QStringLiteral("%1[%2]").arg(FCollection->GetNamePath()).arg(FIndex);
}

TPersistent* TCollectionItem::GetOwner() const { return FCollection; }

void TCollectionItem::Changed(bool AllItems) {
    // Nothing is reported while the collection is inside BeginUpdate/EndUpdate. AllItems turns
    // into Update(nullptr), which means the whole collection rather than this item.
    if (FCollection && FCollection->FUpdateCount == 0)
        FCollection->Update(AllItems ? nullptr : this);
}

// ---------------------------------------------------------------------------
// TCollection

Z_IMPLEMENT_CLASS(TCollection) {}

void TCollection::Create(TClass AItemClass) {
    // Only TCollectionItem or a descendant is accepted. On failure FItemClass stays unset, so a
    // later Add also fails.
    if (!AItemClass || !AItemClass->InheritsFrom(&TCollectionItem::ClassInfo()))
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    FItemClass = AItemClass;
}

void TCollection::Destroy() {
    FUpdateCount = 1;  // no more Update calls
    // Taking the last item keeps RemoveItem's erase and renumbering trivial. RemoveItem clears the
    // item's collection link, so SetCollection(nullptr) in the item's Destroy returns at once. A
    // refused item is already out, so the loop still ends.
    while (!FItems.empty()) {
        TCollectionItem* Item = FItems.back();
        RemoveItem(Item);
        try {
            Item->Destroy();
        } catch (const EAbort&) {
            // Refused: it stays alive outside the collection.
        }
    }
    Inherited::Destroy();
}

TCollectionItem* TCollection::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        RaiseListIndexError(Index);
    // FItems is a std::vector, hence the size_t index after the range check.
    return FItems[size_t(Index)];
}

// The item at Index keeps its identity and takes Value's content through Assign; Value itself is
// not stored in the list.
void TCollection::SetItem(int Index, TCollectionItem* Value) { Items(Index)->Assign(Value); }

TCollectionItem* TCollection::Add() {
    // Create accepted only TCollectionItem descendants, so the record's
    // instance is one; a collection never created has no item class.
    if (!FItemClass)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    // The cast is valid because Create accepted only item classes. Create links the new item into
    // this collection through SetCollection.
    auto* Item = static_cast<TCollectionItem*>(FItemClass->NewInstance());
    try {
        Item->Create(this);
    } catch (...) {
        // If Create failed after joining, the item's Destroy takes it out again before the
        // original error is rethrown.
        DisposeFailed(Item);
        throw;
    }
    return Item;
}

TCollectionItem* TCollection::Insert(int Index) {
    // Index may equal Count, which appends. The check runs before Add, so a bad index creates
    // nothing.
    if (Index < 0 || Index > Count())
        RaiseListIndexError(Index);
    TCollectionItem* Item = Add();
    // Add always appends, and SetIndex then rotates the item into place. For example, with 3
    // items, Insert(1) adds at 3 and moves it to 1; Insert(3) leaves it where it is.
    Item->SetIndex(Index);
    return Item;
}

void TCollection::Delete(int Index) {
    TCollectionItem* Item = Items(Index);
    // The hook runs while the item is still in the collection at Index.
    Notify(Item, cnDeleting);
    Item->Free();
}

void TCollection::Clear() {
    // An empty collection returns without an update bracket, so no Changed call follows.
    if (FItems.empty())
        return;
    BeginUpdate();
    // The guard ends the update even if freeing an item throws.
    TScopeExit End([this] { EndUpdate(); });
    // The loop ends only because destroying an item removes it from FItems;
    // TCollectionItem::Destroy does that first, through SetCollection(nullptr).
    while (!FItems.empty())
        FItems.back()->Free();
}

TCollectionItem* TCollection::FindItemID(int ID) const {
    // Linear search that returns the first item with a matching FID, or nullptr.
    for (TCollectionItem* Item : FItems)
        if (Item->FID == ID)
            return Item;
    return nullptr;
}

void TCollection::EndUpdate() {
    // The counter never drops below zero, so an unmatched EndUpdate is harmless. Changed is called
    // on every EndUpdate, not only on the outermost.
    if (FUpdateCount > 0)
        --FUpdateCount;
    Changed();
}

void TCollection::Assign(TPersistent* Source) {
    if (TCollection* From = Source ? Source->As<TCollection>() : nullptr) {
        // Assigning a collection to itself must return here, because Clear would otherwise empty
        // the source before copying.
        if (From == this)
            return;
        BeginUpdate();
        TScopeExit End([this] { EndUpdate(); });
        Clear();
        // Each source item's content goes into a new item of this collection's item class, all
        // inside one update bracket. Any other source falls back to TPersistent::Assign.
        for (TCollectionItem* Item : From->FItems)
            Add()->Assign(Item);
        return;
    }
    Inherited::Assign(Source);
}

QString TCollection::GetNamePath() const { return ClassName(); }

// Update and Notify are empty hooks; descendants override them to react to changes.
void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::CheckItemClass(const TCollectionItem* Item) const {
    // An item must descend from the collection's item class. A collection with no item class
    // rejects every item.
    if (!FItemClass || !Item->InheritsFrom(FItemClass))
        throw EListError(QStringLiteral("Invalid property value"));
}

bool TCollection::HooksDoNothing() {
    return Z_VIRTUAL_IS_OWN(this, TCollection, Notify) && Z_VIRTUAL_IS_OWN(this, TCollection, Update);
}

void TCollection::Reserve(int Capacity) {
    // Reserve only grows the vector; zero, negative or smaller capacities are ignored.
    if (Capacity > 0 && size_t(Capacity) > FItems.capacity())
        FItems.reserve(size_t(Capacity));
}

// Capacity doubles with a floor of 16: 0 becomes 16, 16 becomes 32, 40 becomes 80.
void TCollection::GrowItems() { FItems.reserve(std::max<size_t>(16, FItems.capacity() * 2)); }

void TCollection::InsertItem(TCollectionItem* Item) {
    // The class was checked by the caller (SetCollection).
    AppendNewItem(Item);
}

void TCollection::RemoveItem(TCollectionItem* Item) {
    // cnExtracting is sent while the item is still at its index.
    Notify(Item, cnExtracting);
    const int Index = Item->FIndex;
    FItems.erase(FItems.begin() + Index);
    // Every item after the gap shifts down. For example, removing index 1 of four items renumbers
    // indexes 1 and 2. Removing the last item gives From greater than To, so nothing is
    // renumbered.
    Renumber(Index, static_cast<int>(FItems.size()) - 1);
    Item->FCollection = nullptr;
    Item->FIndex = -1;
    Changed();
}

void TCollection::Renumber(int From, int To) {
    // Both bounds are inclusive.
    for (int I = From; I <= To; ++I)
        FItems[size_t(I)]->FIndex = I;
}

// ---------------------------------------------------------------------------
// TList

Z_IMPLEMENT_CLASS(TList) {}

void TList::Destroy() {
    // Clear sends lnDeleted for every non-null item before the list goes away.
    Clear();
    Inherited::Destroy();
}

void TList::CheckIndex(int Index) const {
    if (Index < 0 || Index >= FList.size())
        RaiseListIndexError(Index);
}

// A null pointer is stored but produces no notification. The return value is the new item's index.
int TList::Add(void* Item) {
    const int Index = Count();
    FList.append(Item);
    if (Item)
        Notify(Item, lnAdded);
    return Index;
}

void TList::Insert(int Index, void* Item) {
    // Index may equal the size, which appends.
    if (Index < 0 || Index > FList.size())
        RaiseListIndexError(Index);
    FList.insert(Index, Item);
    if (Item)
        Notify(Item, lnAdded);
}

void TList::Delete(int Index) {
    CheckIndex(Index);
    // The item is removed before the notification, so the hook sees the list without it.
    void* Item = FList.takeAt(Index);
    if (Item)
        Notify(Item, lnDeleted);
}

int TList::Remove(void* Item) {
    // Only the first occurrence is removed. The return value is its former index, or -1 when the
    // item is absent.
    const int Index = IndexOf(Item);
    if (Index >= 0)
        Delete(Index);
    return Index;
}

void* TList::Extract(void* Item) {
    const int Index = IndexOf(Item);
    // Extract differs from Remove in sending lnExtracted instead of lnDeleted. Both a missing item
    // and a null item return nullptr.
    if (Index < 0)
        return nullptr;
    FList.removeAt(Index);
    if (Item)
        Notify(Item, lnExtracted);
    return Item;
}

void TList::SetCount(int Value) {
    if (Value < 0)
        throw EListError(QStringLiteral("List count out of bounds (%1)").arg(Value));
    // Growing pads with null pointers without notifying. Shrinking deletes from the end, so each
    // removed non-null item sends lnDeleted.
    if (Value > FList.size()) {
        FList.resize(Value);  // new items are nullptr
        return;
    }
    for (int I = Count() - 1; I >= Value; --I)
        Delete(I);
}

void* TList::Items(int Index) const {
    CheckIndex(Index);
    return FList.at(Index);
}

void TList::Put(int Index, void* Item) {
    CheckIndex(Index);
    void* Old = FList.at(Index);
    // Storing the same pointer again is a no-op. Otherwise the new pointer is stored first, then
    // the old one is reported deleted and the new one added.
    if (Old == Item)
        return;
    FList[Index] = Item;
    if (Old)
        Notify(Old, lnDeleted);
    if (Item)
        Notify(Item, lnAdded);
}

void TList::Clear() {
    // From the end, one at a time, so Notify sees a consistent list.
    for (int I = Count() - 1; I >= 0; --I)
        if (I < Count())
            Delete(I);
    // squeeze gives back the spare capacity after emptying.
    FList.squeeze();
}

void TList::Exchange(int Index1, int Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    // Exchange, Move and Sort only reorder items, so they send no notifications.
    FList.swapItemsAt(Index1, Index2);
}

void TList::Move(int CurIndex, int NewIndex) {
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    // Both indexes must exist, so NewIndex is at most Count() - 1.
    FList.move(CurIndex, NewIndex);
}

// Only a negative result counts as "less", so items that compare equal keep their order.
void TList::Sort(const TListSortCompare& Compare) {
    // Stable and safe with an inconsistent Compare (no reads outside the list).
    std::stable_sort(FList.begin(), FList.end(),
                     [&Compare](void* A, void* B) { return Compare(A, B) < 0; });
}

// Null entries are removed with no notifications, as they never received any.
void TList::Pack() { FList.removeAll(nullptr); }

void TList::SetCapacity(int Value) {
    // Capacity cannot drop below Count and only ever grows.
    if (Value < Count())
        throw EListError(QStringLiteral("List capacity out of bounds (%1)").arg(Value));
    if (Value > FList.capacity())
        FList.reserve(Value);
}

void TList::Notify(void*, TListNotification) {}

// ---------------------------------------------------------------------------
// TStrings

Z_IMPLEMENT_CLASS(TStrings) {}

void TStrings::Put(int Index, const QString& S) {
    // The object is read before Delete, then reattached with the new string, all inside one update
    // bracket.
    TObject* Obj = GetObject(Index);
    BeginUpdate();
    TScopeExit End([this] { EndUpdate(); });
    Delete(Index);
    InsertObject(Index, S, Obj);
}

// The base class has no object storage: GetObject returns nullptr and PutObject ignores its
// arguments.
TObject* TStrings::GetObject(int) const { return nullptr; }

void TStrings::PutObject(int, TObject*) {}

int TStrings::Add(const QString& S) {
    // Add inserts at the end and returns that index. TStringList replaces it for sorted lists.
    const int Index = Count();
    Insert(Index, S);
    return Index;
}

int TStrings::AddObject(const QString& S, TObject* Obj) {
    const int Index = Add(S);
    // The object is stored at the index Add reports, which for a sorted TStringList is the sorted
    // position.
    PutObject(Index, Obj);
    return Index;
}

void TStrings::InsertObject(int Index, const QString& S, TObject* Obj) {
    Insert(Index, S);
    PutObject(Index, Obj);
}

void TStrings::AddStrings(const TStrings* Strings) {
    // A null source is ignored. Strings and their object pointers are appended in order inside one
    // update bracket.
    if (!Strings)
        return;
    BeginUpdate();
    TScopeExit End([this] { EndUpdate(); });
    const int N = Strings->Count();
    for (int I = 0; I < N; ++I)
        AddObject(Strings->Get(I), Strings->GetObject(I));
}

void TStrings::AddStrings(const QStringList& Strings) {
    BeginUpdate();
    TScopeExit End([this] { EndUpdate(); });
    for (const QString& S : Strings)
        Add(S);
}

// Equality follows CompareStrings, which ignores case here and follows CaseSensitive in
// TStringList.
int TStrings::IndexOf(const QString& S) const {
    const int N = Count();
    for (int I = 0; I < N; ++I)
        if (CompareStrings(Get(I), S) == 0)
            return I;
    return -1;
}

int TStrings::IndexOfName(const QString& Name) const {
    const int N = Count();
    for (int I = 0; I < N; ++I) {
        const QString S = Get(I);
        // The name is the text before the first '=', so "a=b=c" has the name "a". Lines without
        // '=' never match.
        const qsizetype P = S.indexOf(QLatin1Char('='));
        if (P >= 0 && CompareStrings(S.left(P), Name) == 0)
            return I;
    }
    return -1;
}

int TStrings::IndexOfObject(const TObject* Obj) const {
    const int N = Count();
    for (int I = 0; I < N; ++I)
        if (GetObject(I) == Obj)
            return I;
    return -1;
}

// Swaps through Put and PutObject in one update bracket.
void TStrings::Exchange(int Index1, int Index2) {
    BeginUpdate();
    TScopeExit End([this] { EndUpdate(); });
    const QString S1 = Get(Index1);
    TObject* O1 = GetObject(Index1);
    const QString S2 = Get(Index2);
    TObject* O2 = GetObject(Index2);
    Put(Index1, S2);
    PutObject(Index1, O2);
    Put(Index2, S1);
    PutObject(Index2, O1);
}

void TStrings::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex)
        return;
    // NewIndex must be below Count because the item is deleted first. For example, with 4 items,
    // Move(0, 3) deletes to 3 items, then inserts at 3, the end.
    if (NewIndex < 0 || NewIndex >= Count())
        RaiseListIndexError(NewIndex);
    BeginUpdate();
    TScopeExit End([this] { EndUpdate(); });
    const QString S = Get(CurIndex);
    TObject* Obj = GetObject(CurIndex);
    Delete(CurIndex);
    InsertObject(NewIndex, S, Obj);
}

// With "Key=Val=x", Names gives "Key" and ValueFromIndex gives "Val=x". Without '=', both return
// an empty string.
QString TStrings::Names(int Index) const {
    const QString S = Get(Index);
    const qsizetype P = S.indexOf(QLatin1Char('='));
    return P >= 0 ? S.left(P) : QString();
}

QString TStrings::ValueFromIndex(int Index) const {
    const QString S = Get(Index);
    const qsizetype P = S.indexOf(QLatin1Char('='));
    return P >= 0 ? S.mid(P + 1) : QString();
}

QString TStrings::Values(const QString& Name) const {
    const int I = IndexOfName(Name);
    return I >= 0 ? ValueFromIndex(I) : QString();
}

void TStrings::SetValue(const QString& Name, const QString& Value) {
    int I = IndexOfName(Name);
    // An empty value removes the Name entry, if one exists. Otherwise the entry is replaced in
    // place or appended as "Name=Value".
    if (Value.isEmpty()) {
        if (I >= 0)
            Delete(I);
        return;
    }
    const QString Line = Name + QLatin1Char('=') + Value;
    if (I < 0)
        Add(Line);
    else
        Put(I, Line);
}

// Every line is followed by '\n': ["a","b"] gives "a\nb\n", and an empty list gives an empty
// string.
QString TStrings::Text() const {
    QString Result;
    const int N = Count();
    for (int I = 0; I < N; ++I) {
        Result += Get(I);
        Result += QLatin1Char('\n');
    }
    return Result;
}

// Lines may end in "\n", "\r\n" or a lone "\r", and a final break adds no empty line. For example,
// "a\r\nb\n" gives ["a","b"] and "a\n\nb" gives ["a","","b"].
void TStrings::SetText(const QString& Value) {
    BeginUpdate();
    TScopeExit End([this] { EndUpdate(); });
    Clear();
    const qsizetype Len = Value.size();
    qsizetype Start = 0;
    while (Start < Len) {
        qsizetype P = Start;
        while (P < Len && Value.at(P) != QLatin1Char('\n') && Value.at(P) != QLatin1Char('\r'))
            ++P;
        Add(Value.mid(Start, P - Start));
        if (P < Len && Value.at(P) == QLatin1Char('\r'))
            ++P;
        if (P < Len && Value.at(P) == QLatin1Char('\n'))
            ++P;
        Start = P;
    }
}

QString TStrings::DelimitedTextWith(QChar Delim, QChar Quote) const {
    const int N = Count();
    // A single empty string becomes two quote characters, so it reads back as one empty item
    // instead of an empty list.
    if (N == 1 && Get(0).isEmpty())
        return QString(2, Quote);
    QString Result;
    for (int I = 0; I < N; ++I) {
        QString S = Get(I);
        // A string is quoted when it holds a space, a control character, the quote or the
        // delimiter, and inner quotes are doubled. For example, with ',' and '"', he"y becomes
        // "he""y" and "a b" becomes "a b" in quotes.
        const bool NeedsQuotes = std::any_of(S.cbegin(), S.cend(), [&](QChar C) {
            return C.unicode() <= ' ' || C == Quote || C == Delim;
        });
        if (NeedsQuotes) {
            S.replace(Quote, QString(2, Quote));
            S = Quote + S + Quote;
        }
        if (I > 0)
            Result += Delim;
        Result += S;
    }
    return Result;
}

// Blanks (characters up to space) around items are skipped. An unquoted item also ends at a blank,
// so "a b,c" gives ["a","b","c"]. A quote left open takes the rest of the text.
void TStrings::SetDelimitedTextWith(const QString& Value, QChar Delim, QChar Quote) {
    BeginUpdate();
    TScopeExit End([this] { EndUpdate(); });
    Clear();
    const qsizetype Len = Value.size();
    const auto IsBlank = [&](qsizetype I) { return I < Len && Value.at(I).unicode() <= ' '; };
    qsizetype P = 0;
    while (IsBlank(P))
        ++P;
    while (P < Len) {
        QString S;
        if (Value.at(P) == Quote) {
            // Quoted: up to the closing quote; a doubled quote is one quote.
            ++P;
            while (P < Len) {
                if (Value.at(P) == Quote) {
                    if (P + 1 < Len && Value.at(P + 1) == Quote) {
                        S += Quote;
                        P += 2;
                        continue;
                    }
                    ++P;
                    break;
                }
                S += Value.at(P++);
            }
        } else {
            const qsizetype From = P;
            while (P < Len && Value.at(P).unicode() > ' ' && Value.at(P) != Delim)
                ++P;
            S = Value.mid(From, P - From);
        }
        Add(S);
        while (IsBlank(P))
            ++P;
        if (P < Len && Value.at(P) == Delim) {
            // Only a delimiter that is the very last character adds the empty item: "a," gives
            // ["a",""], but "a, " gives only ["a"].
            if (P + 1 == Len)
                Add(QString());  // a delimiter at the end: one more, empty string
            do
                ++P;
            while (IsBlank(P));
        }
    }
}

// DelimitedText uses the list's own delimiter and quote fields; CommaText always uses ',' and '"'.
QString TStrings::DelimitedText() const { return DelimitedTextWith(FDelimiter, FQuoteChar); }

void TStrings::SetDelimitedText(const QString& Value) {
    SetDelimitedTextWith(Value, FDelimiter, FQuoteChar);
}

QString TStrings::CommaText() const {
    return DelimitedTextWith(QLatin1Char(','), QLatin1Char('"'));
}

void TStrings::SetCommaText(const QString& Value) {
    SetDelimitedTextWith(Value, QLatin1Char(','), QLatin1Char('"'));
}

QStringList TStrings::ToStringList() const {
    QStringList Result;
    const int N = Count();
    Result.reserve(N);
    for (int I = 0; I < N; ++I)
        Result.append(Get(I));
    return Result;
}

// Strings are compared exactly and with case, not through CompareStrings, and attached objects are
// ignored.
bool TStrings::Equals(const TStrings* Strings) const {
    if (!Strings)
        return false;
    const int N = Count();
    if (N != Strings->Count())
        return false;
    for (int I = 0; I < N; ++I)
        if (Get(I) != Strings->Get(I))
            return false;
    return true;
}

void TStrings::BeginUpdate() {
    // The counter still reads zero during SetUpdateState(true) and already reads zero again during
    // SetUpdateState(false), so only the outermost bracket triggers either call.
    if (FUpdateCount == 0)
        SetUpdateState(true);
    ++FUpdateCount;
}

void TStrings::EndUpdate() {
    // An unmatched EndUpdate is ignored.
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0)
        SetUpdateState(false);
}

void TStrings::Assign(TPersistent* Source) {
    // Self-assignment returns before Clear would erase the source. The copy keeps the same object
    // pointers as the source.
    if (TStrings* From = Source ? Source->As<TStrings>() : nullptr) {
        if (From == this)
            return;
        BeginUpdate();
        TScopeExit End([this] { EndUpdate(); });
        Clear();
        AddStrings(From);
        return;
    }
    Inherited::Assign(Source);
}

void TStrings::SetUpdateState(bool) {}

// The base comparison ignores case.
int TStrings::CompareStrings(const QString& S1, const QString& S2) const {
    return S1.compare(S2, Qt::CaseInsensitive);
}

// ---------------------------------------------------------------------------
// TStringList

Z_IMPLEMENT_CLASS(TStringList) {}

void TStringList::CheckIndex(int Index) const {
    if (Index < 0 || Index >= FList.size())
        RaiseListIndexError(Index);
}

// Raised by operations that would place an item by position in a sorted list.
void TStringList::SortedListError() const {
    throw EListError(QStringLiteral("Operation not allowed on sorted list"));
}

QString TStringList::Get(int Index) const {
    CheckIndex(Index);
    return FList.at(Index).S;
}

void TStringList::Insert(int Index, const QString& S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(int Index, const QString& S, TObject* Obj) {
    // Positional inserts are refused on a sorted list. Index may equal the size.
    if (FSorted)
        SortedListError();
    if (Index < 0 || Index > FList.size())
        RaiseListIndexError(Index);
    InsertItem(Index, S, Obj);
}

// Skips the sorted check, so Add can place a string at the position Find chose. Changing fires
// before the change and Changed after it.
void TStringList::InsertItem(int Index, const QString& S, TObject* Obj) {
    Changing();
    FList.insert(Index, TItem{S, Obj});
    Changed();
}

int TStringList::Add(const QString& S) {
    int Index = Count();
    // An unsorted list appends at Count. A sorted list inserts where Find points: dupIgnore
    // returns the existing index without adding, dupError throws, and dupAccept inserts before the
    // first equal string.
    if (FSorted && Find(S, Index)) {
        if (FDuplicates == dupIgnore)
            return Index;
        if (FDuplicates == dupError)
            throw EListError(QStringLiteral("String list does not allow duplicates"));
    }
    InsertItem(Index, S, nullptr);
    return Index;
}

void TStringList::Delete(int Index) {
    // Deletion is allowed on a sorted list, since removing an item keeps the order.
    CheckIndex(Index);
    Changing();
    FList.removeAt(Index);
    Changed();
}

void TStringList::Clear() {
    // An empty list returns without firing Changing or Changed.
    if (FList.isEmpty())
        return;
    Changing();
    FList.clear();
    Changed();
}

void TStringList::Put(int Index, const QString& S) {
    // Replacing a string could break the order, so it is refused on a sorted list.
    if (FSorted)
        SortedListError();
    CheckIndex(Index);
    Changing();
    FList[Index].S = S;
    Changed();
}

TObject* TStringList::GetObject(int Index) const {
    CheckIndex(Index);
    return FList.at(Index).Obj;
}

void TStringList::PutObject(int Index, TObject* Obj) {
    // Objects may change even in a sorted list, since order depends only on the strings.
    CheckIndex(Index);
    Changing();
    FList[Index].Obj = Obj;
    Changed();
}

int TStringList::IndexOf(const QString& S) const {
    // A sorted list uses binary search, which is valid only if it was sorted with the same
    // CompareStrings.
    if (!FSorted)
        return TStrings::IndexOf(S);
    int Index = 0;
    return Find(S, Index) ? Index : -1;
}

void TStringList::Exchange(int Index1, int Index2) {
    if (FSorted)
        SortedListError();
    CheckIndex(Index1);
    CheckIndex(Index2);
    Changing();
    FList.swapItemsAt(Index1, Index2);
    Changed();
}

void TStringList::Move(int CurIndex, int NewIndex) {
    if (FSorted)
        SortedListError();
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    // Equal indexes return after validation without firing events.
    if (CurIndex == NewIndex)
        return;
    Changing();
    FList.move(CurIndex, NewIndex);
    Changed();
}

// Binary search that leaves Index at the match or at the insertion point. In ["a","c"], "b" gives
// Index 1 and false. In ["b","b","b"], "b" gives Index 1 without dupAccept (the first match
// probed) and Index 0 with dupAccept (the first match).
bool TStringList::Find(const QString& S, int& Index) const {
    bool Found = false;
    int L = 0;
    int H = Count() - 1;
    while (L <= H) {
        const int I = L + (H - L) / 2;
        const int C = CompareStrings(FList.at(I).S, S);
        if (C < 0) {
            L = I + 1;
        } else {
            H = I - 1;
            if (C == 0) {
                Found = true;
                if (FDuplicates != dupAccept)
                    L = I;
            }
        }
    }
    Index = L;
    return Found;
}

void TStringList::Sort() {
    // A list already flagged sorted is taken as ordered and left alone; SetCaseSensitive clears
    // the flag to force a re-sort.
    if (!FSorted)
        SortBy([](TStringList* List, int A, int B) {
            return List->CompareStrings(List->FList.at(A).S, List->FList.at(B).S);
        });
}

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
    // A custom order on a sorted list would break Find, so it is refused.
    if (FSorted)
        SortedListError();
    SortBy(Compare);
}

void TStringList::SortBy(const TStringListSortCompare& Compare) {
    if (FList.size() < 2)
        return;
    // Changing and Changed fire once for the whole sort. For example, ["c","a","b"] gives the
    // order [1,2,0], which builds ["a","b","c"].
    Changing();
    // Sort positions, not items: Compare reads the list as it was.
    std::vector<int> Order(FList.size());
    std::iota(Order.begin(), Order.end(), 0);
    std::stable_sort(Order.begin(), Order.end(),
                     [&](int A, int B) { return Compare(this, A, B) < 0; });
    QList<TItem> Sorted;
    Sorted.reserve(FList.size());
    for (int I : Order)
        Sorted.append(FList.at(I));
    FList.swap(Sorted);
    Changed();
}

void TStringList::SetSorted(bool Value) {
    if (FSorted == Value)
        return;
    // Sorting runs while FSorted is still false, so Sort does not skip it. Turning the flag off
    // keeps the current order.
    if (Value)
        Sort();
    FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
    if (FCaseSensitive == Value)
        return;
    FCaseSensitive = Value;
    // A sorted list is re-sorted under the new rule, so Find stays valid. For example,
    // case-insensitive ["a","B","c"] becomes ["B","a","c"] when case counts.
    if (FSorted) {
        FSorted = false;
        Sort();
        FSorted = true;
    }
}

void TStringList::Changed() {
    // Changed and Changing fire only outside an update bracket and only when a handler is
    // assigned.
    if (UpdateCount() == 0 && FOnChange.Assigned())
        FOnChange(this);
}

void TStringList::Changing() {
    if (UpdateCount() == 0 && FOnChanging.Assigned())
        FOnChanging(this);
}

void TStringList::SetUpdateState(bool Updating) {
    // Begin and end of an update batch map to one Changing and one Changed, so a bulk edit raises
    // a single pair of events.
    if (Updating)
        Changing();
    else
        Changed();
}

int TStringList::CompareStrings(const QString& S1, const QString& S2) const {
    // Comparison follows the CaseSensitive setting, which also sets the sort order and what Find
    // and IndexOf treat as duplicates.
    return S1.compare(S2, FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}
