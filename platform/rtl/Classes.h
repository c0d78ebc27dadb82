// Classes.h - the base classes of the class library: persistent objects,
// components and their ownership, collections, pointer lists and string
// lists.
//
// All classes here have class records (Z_DECLARE_CLASS) and follow
// TObject's life cycle: trivial C++ construction, a virtual initialisation
// where the class needs one (TComponent::Create(Owner),
// TCollectionItem::Create(Collection), TCollection::Create(ItemClass)), and
// destruction through Destroy()/Free().
//
// None of these classes is thread-safe: an object belongs to one thread at a
// time (in practice the GUI thread). Code that shares one guards it itself.
#pragma once

#include "ClassInfo.h"
#include "Exceptions.h"
#include "Method.h"
#include "Sets.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Raised for component names and ownership errors.
Z_EXCEPTION_CLASS(EComponentError, Exception);

// ---------------------------------------------------------------------------
// TPersistent: an object that can be copied from another (Assign).

class TPersistent : public TObject {
    Z_DECLARE_CLASS(TPersistent, TObject)
public:
    // Copies Source into this object. The default hands the work to
    // Source->AssignTo(this); when no class knows how, raises EConvertError
    // "Cannot assign a %s to a %s" (Source's class name or "nil", then this
    // object's class name).
    virtual void Assign(TPersistent* Source);
    // The name the designer shows for this object: the class name here.
    virtual QString GetNamePath() const;
    // The object that owns this one in the designer's sense, or nullptr.
    virtual TPersistent* GetOwner() const { return nullptr; }

protected:
    TPersistent() = default;
    ~TPersistent() override = default;
    // Copies this object into Dest; the default raises the Assign error for
    // Dest (this class cannot be assigned to Dest's).
    virtual void AssignTo(TPersistent* Dest);
    // Raises EConvertError "Cannot assign a %s to a %s" for Source.
    [[noreturn]] void AssignError(const TPersistent* Source) const;
};

// ---------------------------------------------------------------------------
// TComponent: a named object that owns other components.
//
// Ownership: a component with an owner is in the owner's Components list;
// when the owner is destroyed it destroys them, last-inserted first (from
// the highest index down), so a component inserted at index 0 is destroyed
// last. Each owned component is taken out of the list before its Destroy()
// is called, so a component that another one frees meanwhile is never
// destroyed twice. A component that refuses (its Destroy throws EAbort)
// stays alive without owner and the owner goes on with the next one; its
// refusal does not stop the owner's destruction. Other exceptions
// propagate.
//
// Notifications: inserting or removing a component calls the owner's
// Notification(Component, opInsert / opRemove), which by default passes it
// on to every component the owner owns. FreeNotification links two
// components of different owners so that each gets opRemove when the other
// is destroyed.

enum TOperation { opInsert, opRemove };

enum TComponentStateFlag {
    csLoading,
    csReading,
    csWriting,
    csDestroying,
    csDesigning,
    csAncestor,
    csUpdating,
    csFixups,
    csFreeNotification,
    csInline,
    csDesignInstance,
};
using TComponentState = TSet<TComponentStateFlag, 11>;

class TComponent : public TPersistent {
    Z_DECLARE_CLASS(TComponent, TPersistent)
public:
    // The initialisation after NewInstance(): inserts the component into
    // AOwner (when not null). Called once per object.
    virtual void Create(TComponent* AOwner);
    // Sends the free notifications, destroys the owned components (see
    // above), leaves the owner and deletes the object. Calling it again
    // while it runs does nothing.
    void Destroy() override;

    TComponent* Owner() const { return FOwner; }
    TPersistent* GetOwner() const override { return FOwner; }
    const QString& Name() const { return FName; }
    // Renames the component. Raises EComponentError "'%s' is not a valid
    // component name" for a name that is not an identifier (empty is
    // allowed), and "A component named %s already exists" when the owner
    // already has a component of that name (any case).
    virtual void SetName(const QString& NewName);
    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }
    QString GetNamePath() const override { return FName; }
    TComponentState ComponentState() const { return FState; }

    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    // The owned component at Index; EListError "List index out of bounds
    // (%d)" outside 0..ComponentCount()-1.
    TComponent* Components(int Index) const;
    // This component's position in its owner's list; -1 without owner.
    int ComponentIndex() const;
    // The owned component called Name (any case), or nullptr (also for "").
    TComponent* FindComponent(const QString& Name) const;

    // Makes this component the owner of AComponent, appended to the list
    // (taken from its previous owner first). Raises EComponentError for a
    // duplicate name or an ownership cycle.
    void InsertComponent(TComponent* AComponent);
    // The same at position Index (0..ComponentCount()); the system object is
    // inserted at index 0 so that it is destroyed last. EListError for a bad
    // index.
    void InsertComponentAt(TComponent* AComponent, int Index);
    // Takes AComponent out of this component's list (it then has no owner);
    // nothing when this component does not own it.
    void RemoveComponent(TComponent* AComponent);
    // Destroys every owned component, highest index first (see above).
    void DestroyComponents();

    // Links this component and AComponent: each gets
    // Notification(other, opRemove) when the other is destroyed. Nothing is
    // linked when both have the same owner (the owner's notification
    // reaches them anyway).
    void FreeNotification(TComponent* AComponent);
    // Undoes FreeNotification in both directions.
    void RemoveFreeNotification(TComponent* AComponent);

protected:
    TComponent() = default;
    ~TComponent() override = default;
    // Informs this component that AComponent was inserted or removed (or is
    // being destroyed). The default drops AComponent's free-notification
    // link on opRemove and passes the call on to every owned component.
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    // Raises the duplicate-name error when AComponent (owned by this
    // component) cannot be renamed from CurName to NewName.
    virtual void ValidateRename(TComponent* AComponent, const QString& CurName,
                                const QString& NewName) const;
    void SetComponentState(TComponentState State) { FState = State; }

private:
    void InsertSilently(TComponent* AComponent, int Index);
    void RemoveSilently(TComponent* AComponent);
    bool HasFreeNotifications() const { return FState.Contains(csFreeNotification); }

    TComponent* FOwner = nullptr;
    QList<TComponent*> FComponents;     // owned; each one's FOwner is this
    QList<TComponent*> FFreeNotifies;   // linked both ways (see FreeNotification)
    QString FName;
    int FTag = 0;
    TComponentState FState;
};

// ---------------------------------------------------------------------------
// TCollection and TCollectionItem: a list that owns items of one class.
//
// A collection creates its items through the item class's record (Add),
// keeps them in order and frees them (Delete, Clear, its own destruction).
// An item knows its collection and its position; freeing an item takes it
// out of its collection. After every change the collection calls
// Update(nullptr) (the whole collection) or Update(Item) (one item changed)
// unless an update is in progress (BeginUpdate .. EndUpdate, which ends
// with Update(nullptr)). Notify is told of additions (cnAdded), of items
// leaving (cnExtracting) and, before Delete frees one, cnDeleting.

class TCollection;

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollectionItem : public TPersistent {
    Z_DECLARE_CLASS(TCollectionItem, TPersistent)
public:
    // The initialisation after NewInstance(): appends the item to
    // ACollection (when not null). Descendants initialise their own fields
    // and call Inherited::Create.
    virtual void Create(TCollection* ACollection);
    // Leaves the collection, then deletes the object.
    void Destroy() override;

    TCollection* Collection() const { return FCollection; }
    // Moves the item to another collection (or none). EListError "Invalid
    // property value" when it is not of that collection's item class (the
    // item then stays where it was).
    void SetCollection(TCollection* Value);
    // Position in the collection, -1 without one. Invariant: the collection's
    // Items(Index()) is this item.
    int Index() const { return FIndex; }
    // Moves the item to position Value; EListError for a bad position.
    virtual void SetIndex(int Value);
    // A number unique within the collection, given when the item joined it.
    int ID() const { return FID; }
    virtual QString GetDisplayName() const { return ClassName(); }
    // "<collection path>[<index>]".
    QString GetNamePath() const override;
    TPersistent* GetOwner() const override;

protected:
    TCollectionItem() = default;
    ~TCollectionItem() override = default;
    // Tells the collection that this item (AllItems false) or the whole
    // collection changed: calls its Update unless it is updating.
    void Changed(bool AllItems);

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
    int FIndex = -1;
    int FID = 0;
};

class TCollection : public TPersistent {
    Z_DECLARE_CLASS(TCollection, TPersistent)
public:
    // The initialisation after NewInstance(): items will be of ItemClass (a
    // TCollectionItem descendant; EInvalidCast otherwise).
    virtual void Create(TClass AItemClass);
    // Frees the items, last first, then deletes the object. An item that
    // refuses is left alive outside the collection.
    void Destroy() override;

    TClass ItemClass() const { return FItemClass; }
    int Count() const { return static_cast<int>(FItems.size()); }
    // The item at Index; EListError "List index out of bounds (%d)".
    TCollectionItem* Items(int Index) const;
    // Assigns Value to the item at Index.
    void SetItem(int Index, TCollectionItem* Value);

    // A new item of the item class at the end (created through the record,
    // then its virtual Create(this)).
    TCollectionItem* Add();
    // A new item at position Index (0..Count()); EListError otherwise.
    TCollectionItem* Insert(int Index);
    // Frees the item at Index (after Notify(cnDeleting)); EListError for a
    // bad index. An item that refuses stays, and the EAbort propagates.
    void Delete(int Index);
    // Frees every item, last first, inside one update. Stops with the
    // exception of an item that refuses; that item and those before it stay.
    void Clear();
    // The item with ID, or nullptr.
    TCollectionItem* FindItemID(int ID) const;

    void BeginUpdate() { ++FUpdateCount; }
    // Ends an update; the last one calls Update(nullptr).
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    // From another collection: clears this one and adds a copy (Assign) of
    // each of its items, inside one update. Otherwise inherited.
    void Assign(TPersistent* Source) override;
    QString GetNamePath() const override;

protected:
    TCollection() = default;
    ~TCollection() override = default;
    // Called after changes outside updates: Item changed, or (nullptr) the
    // collection as a whole. Does nothing here.
    virtual void Update(TCollectionItem* Item);
    // Called when Item is added, is leaving, or is about to be deleted.
    virtual void Notify(TCollectionItem* Item, TCollectionNotification Action);
    // Calls Update(nullptr) unless updating.
    void Changed() {
        if (FUpdateCount == 0)
            Update(nullptr);
    }
    // Appends Item as Item->Create(this) would join it, without the class
    // check: for a descendant that made Item itself, of exactly the item
    // class, outside any collection (a fast path for bulk filling; inline,
    // as a list load runs it once per row).
    void AppendNewItem(TCollectionItem* Item) {
        AppendNewItemQuietly(Item);
        Notify(Item, cnAdded);
        Changed();
    }
    // AppendNewItem without its calls of Notify and Changed: for a
    // collection whose HooksDoNothing.
    void AppendNewItemQuietly(TCollectionItem* Item) {
        if (FItems.size() == FItems.capacity()) [[unlikely]]
            GrowItems();
        // GrowItems made room: the append below never reallocates (so its
        // inline code holds no reallocation).
        if (FItems.size() >= FItems.capacity()) __builtin_unreachable();
        Item->FIndex = Count();
        FItems.push_back(Item);
        Item->FCollection = this;
        Item->FID = FNextID++;
    }
    // AppendNewItemQuietly makes no room: the items' storage holds one
    // more (a bulk fill's test for its path with no call).
    bool HasRoomForItem() const { return FItems.size() != FItems.capacity(); }
    // Whether Notify and Update are TCollection's own, which do nothing
    // (compared by the function each resolves to; false where the compiler
    // cannot tell): a bulk fill may then leave their calls out.
    bool HooksDoNothing();
    // Room for Capacity items without growing (a hint; never shrinks).
    void Reserve(int Capacity);
    // Room for at least one item more (twice the room, as a vector grows).
    void GrowItems();

private:
    friend class TCollectionItem;
    // Raises EListError "Invalid property value" unless Item is of the item class.
    void CheckItemClass(const TCollectionItem* Item) const;
    void InsertItem(TCollectionItem* Item);
    void RemoveItem(TCollectionItem* Item);
    void Renumber(int From, int To);  // FIndex of items From..To (inclusive)

    TClass FItemClass = nullptr;
    std::vector<TCollectionItem*> FItems;  // owned; invariant: FItems[i]->FIndex == i
    int FUpdateCount = 0;
    int FNextID = 0;
};

// ---------------------------------------------------------------------------
// TList: an ordered list of untyped pointers (not owned).

enum TListNotification { lnAdded, lnExtracted, lnDeleted };

// Sort order of two items: negative, zero or positive.
using TListSortCompare = std::function<int(void* Item1, void* Item2)>;

class TList : public TObject {
    Z_DECLARE_CLASS(TList, TObject)
public:
    TList() = default;
    // Clears the list (telling Notify), then deletes the object.
    void Destroy() override;

    // Appends Item; answers its index.
    int Add(void* Item);
    // Inserts Item at Index (0..Count()).
    void Insert(int Index, void* Item);
    // Removes the item at Index.
    void Delete(int Index);
    // Removes the first occurrence of Item; answers its former index or -1.
    int Remove(void* Item);
    // Removes the first occurrence of Item without deleting; answers Item or
    // nullptr.
    void* Extract(void* Item);
    int IndexOf(void* Item) const { return static_cast<int>(FList.indexOf(Item)); }
    int Count() const { return static_cast<int>(FList.size()); }
    // Grows with nullptr items or shrinks (deleting) to Value items.
    void SetCount(int Value);
    void* Items(int Index) const;
    void Put(int Index, void* Item);
    void* First() const { return Items(0); }
    void* Last() const { return Items(Count() - 1); }
    void Clear();
    // Swaps the items at Index1 and Index2.
    void Exchange(int Index1, int Index2);
    // Moves the item at CurIndex to NewIndex.
    void Move(int CurIndex, int NewIndex);
    // Sorts with Compare (stable: equal items keep their order).
    void Sort(const TListSortCompare& Compare);
    // Removes all nullptr items.
    void Pack();
    int Capacity() const { return static_cast<int>(FList.capacity()); }
    // Reserves room for Value items; EListError "List capacity out of bounds
    // (%d)" below Count().
    void SetCapacity(int Value);

    // All bad indexes raise EListError "List index out of bounds (%d)".

protected:
    ~TList() override = default;
    // Called for a non-null item that was added, extracted or deleted.
    virtual void Notify(void* Ptr, TListNotification Action);

private:
    void CheckIndex(int Index) const;
    QList<void*> FList;
};

// ---------------------------------------------------------------------------
// TStrings: the abstract list of strings with attached objects, and
// TStringList, its storage.

// Which duplicates a sorted string list accepts.
enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings : public TPersistent {
    Z_DECLARE_CLASS(TStrings, TPersistent)
public:
    // Storage (descendants). Bad indexes raise EListError "List index out
    // of bounds (%d)".
    virtual QString Get(int Index) const = 0;
    virtual int Count() const = 0;
    virtual void Insert(int Index, const QString& S) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;
    // Replaces the string at Index (keeping its object).
    virtual void Put(int Index, const QString& S);
    // The object attached to the string at Index (nullptr here).
    virtual TObject* GetObject(int Index) const;
    // Attaches Obj to the string at Index (ignored here).
    virtual void PutObject(int Index, TObject* Obj);

    QString Strings(int Index) const { return Get(Index); }
    TObject* Objects(int Index) const { return GetObject(Index); }

    // Adds S at the end (a sorted list: at its place); answers its index.
    virtual int Add(const QString& S);
    int AddObject(const QString& S, TObject* Obj);
    virtual void InsertObject(int Index, const QString& S, TObject* Obj);
    // Adds every string (and object) of Strings, inside one update.
    void AddStrings(const TStrings* Strings);
    void AddStrings(const QStringList& Strings);

    // The first index of S (compared as CompareStrings does: without case by
    // default), or -1.
    virtual int IndexOf(const QString& S) const;
    // The first index of a "Name=value" line with that name, or -1.
    int IndexOfName(const QString& Name) const;
    int IndexOfObject(const TObject* Obj) const;

    // Swaps two strings (with their objects).
    virtual void Exchange(int Index1, int Index2);
    // Moves the string (with its object) at CurIndex to NewIndex.
    virtual void Move(int CurIndex, int NewIndex);

    // "name=value" lines: the name of line Index ("" when it has no "="),
    // its value, and the value of the first line called Name ("" when
    // none). SetValue replaces that line, adds one, or for an empty Value
    // deletes it.
    QString Names(int Index) const;
    QString ValueFromIndex(int Index) const;
    QString Values(const QString& Name) const;
    void SetValue(const QString& Name, const QString& Value);

    // Every line followed by "\n" ("a\nb\n"; "" for an empty list).
    virtual QString Text() const;
    // Replaces the contents with the lines of Value, split at "\r\n", "\n"
    // or "\r"; a line break at the end does not add an empty line.
    virtual void SetText(const QString& Value);
    // The strings separated by Delimiter, each quoted with QuoteChar (inner
    // quotes doubled) when it holds a blank, a control character, the quote
    // or the delimiter; a single empty string gives two quotes.
    QString DelimitedText() const;
    // Replaces the contents by parsing Value: blanks and Delimiter separate
    // strings, a quoted string may hold both.
    void SetDelimitedText(const QString& Value);
    // DelimitedText with "," and '"'.
    QString CommaText() const;
    void SetCommaText(const QString& Value);
    QChar Delimiter() const { return FDelimiter; }
    void SetDelimiter(QChar Value) { FDelimiter = Value; }
    QChar QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(QChar Value) { FQuoteChar = Value; }

    QStringList ToStringList() const;
    // Same count and the same strings (with case).
    bool Equals(const TStrings* Strings) const;

    // Updates bracket a series of changes: the change events fire once, at
    // BeginUpdate (changing) and EndUpdate (changed), not per change.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    // From another TStrings: its strings and objects (inside one update).
    void Assign(TPersistent* Source) override;

protected:
    TStrings() = default;
    ~TStrings() override = default;
    // Called when the first BeginUpdate starts (true) and the last EndUpdate
    // ends (false) an update.
    virtual void SetUpdateState(bool Updating);
    // The order and equality of strings: without case here.
    virtual int CompareStrings(const QString& S1, const QString& S2) const;

private:
    QString DelimitedTextWith(QChar Delim, QChar Quote) const;
    void SetDelimitedTextWith(const QString& Value, QChar Delim, QChar Quote);

    int FUpdateCount = 0;
    QChar FDelimiter = QLatin1Char(',');
    QChar FQuoteChar = QLatin1Char('"');
};

// Compares the strings at Index1 and Index2 of List (for CustomSort).
class TStringList;
using TStringListSortCompare = std::function<int(TStringList* List, int Index1, int Index2)>;

// The string list: unsorted by default (duplicates kept); when Sorted it
// keeps its strings in CompareStrings order and Duplicates decides about
// equal strings (dupIgnore: Add answers the existing index; dupError:
// EListError "String list does not allow duplicates"; dupAccept: kept).
// Insert, Put, Move, Exchange and CustomSort on a sorted list raise
// EListError "Operation not allowed on sorted list". Comparison ignores case unless CaseSensitive.
// OnChanging / OnChange fire before and after each change made outside an
// update. Objects are not owned.
class TStringList : public TStrings {
    Z_DECLARE_CLASS(TStringList, TStrings)
public:
    TStringList() = default;

    QString Get(int Index) const override;
    int Count() const override { return static_cast<int>(FList.size()); }
    void Insert(int Index, const QString& S) override;
    void InsertObject(int Index, const QString& S, TObject* Obj) override;
    void Delete(int Index) override;
    void Clear() override;
    void Put(int Index, const QString& S) override;
    TObject* GetObject(int Index) const override;
    void PutObject(int Index, TObject* Obj) override;
    int Add(const QString& S) override;
    int IndexOf(const QString& S) const override;
    void Exchange(int Index1, int Index2) override;
    void Move(int CurIndex, int NewIndex) override;

    // Binary search of a sorted list: true when S is present, Index its
    // (first) position or where it would be inserted. Meaningless unsorted.
    virtual bool Find(const QString& S, int& Index) const;
    // Sorts an unsorted list once (a sorted list is always in order).
    virtual void Sort();
    // Sorts by Compare (stable); Compare sees the list as it was before.
    virtual void CustomSort(const TStringListSortCompare& Compare);

    bool Sorted() const { return FSorted; }
    // Turning Sorted on sorts the list.
    void SetSorted(bool Value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
    bool CaseSensitive() const { return FCaseSensitive; }
    // A sorted list is sorted again under the new comparison.
    void SetCaseSensitive(bool Value);

    const TNotifyEvent& OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& Value) { FOnChange = Value; }
    const TNotifyEvent& OnChanging() const { return FOnChanging; }
    void SetOnChanging(const TNotifyEvent& Value) { FOnChanging = Value; }

protected:
    ~TStringList() override = default;
    // Fire OnChange / OnChanging outside updates.
    virtual void Changed();
    virtual void Changing();
    void SetUpdateState(bool Updating) override;
    int CompareStrings(const QString& S1, const QString& S2) const override;

private:
    struct TItem {
        QString S;
        TObject* Obj = nullptr;
    };
    void CheckIndex(int Index) const;
    [[noreturn]] void SortedListError() const;
    void InsertItem(int Index, const QString& S, TObject* Obj);
    void SortBy(const TStringListSortCompare& Compare);

    QList<TItem> FList;
    bool FSorted = false;
    TDuplicates FDuplicates = dupIgnore;
    bool FCaseSensitive = false;
    TNotifyEvent FOnChange;
    TNotifyEvent FOnChanging;
};
