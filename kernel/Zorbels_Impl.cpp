// Zorbels_Impl.cpp - the automation objects of the kernel.
#include "Zorbels_Impl.h"

#include "ConnectionText.h"
#include "Z_Cache.h"
#include "Z_Consts.h"
#include "Z_Database.h"
#include "Z_Debug.h"
#include "Z_DsgnIntf.h"
#include "Z_System.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <dlfcn.h>
#include <limits>
#include <link.h>

// Class records that NewZView gets when a view is made: SORTOPTIONS for Get_Sorting, CACHEs for
// Get_Cache, DEBUG for Get_Debug, CACHE for TIZCaches::Get_Item and SORTOPTION for
// TIZSortOptions::Get_Item. They are constant-initialized to nullptr, as the unit rule asks.
TClass ZCLASS_CACHE = nullptr;
TClass ZCLASS_CACHEs = nullptr;
TClass ZCLASS_DEBUG = nullptr;
TClass ZCLASS_SORTOPTION = nullptr;
TClass ZCLASS_SORTOPTIONS = nullptr;

namespace {
// Counts Zorbels_Impl_Initialize calls that have not yet been matched by a Finalize; only the
// first call creates State and only the last Finalize deletes it.
int UnitUsers = 0;
// Unit state, made by the unit's initialization.
struct TImplState {
    // Prefix of every program id built here, set through SetLibName; while it is empty,
    // ZorbelProgID gives ".Name".
    QString LibName;
    // Each TZAutoObject between its Initialize and its Destroy, in the order it registered;
    // ReleaseAllZorbelLinks and DoStatusEvent walk it.
    std::vector<TZAutoObject*> Live;
    // Sort views between their Create and their Destroy, released after the wrappers by
    // ReleaseAllZorbelLinks.
    std::vector<TZSortViewBase*> SortViews;
    // Handles of own lists of list wrappers that refused to be freed (a
    // sort view held them); freed once nothing references them. Handles,
    // not addresses: a list freed meanwhile by anyone simply no longer
    // resolves.
    std::vector<qint32> OrphanLists;
};
// Created lazily by St() and deleted by the last Finalize. Code that can run after that point
// (LibName, FreeOrphanLists, the Destroy methods) tests for null instead of calling St(), which
// would create a fresh state.
TImplState* State = nullptr;

// Creates the state on first use, so an object or SetLibName call that comes before the unit's
// initialization still has somewhere to register.
TImplState& St() {
    if (!State)
        State = new TImplState;
    return *State;
}

// Erases only the first match, and does nothing when Item is absent.
template<class T>
void RemoveFirst(std::vector<T*>& V, T* Item) {
    auto It = std::find(V.begin(), V.end(), Item);
    if (It != V.end())
        V.erase(It);
}

// A Boolean for a client: -1 True, 0 False.
qint16 OleBool(bool B) {
    // -1 has all bits set, the automation convention for True.
    return B ? qint16(-1) : qint16(0);
}

// Checks that Value is a TZSorting ordinal.
TZSorting SortingOf(qint32 Value) {
    // The bounds are inclusive: soNone and soDescend pass, while soDescend + 1 throws before any
    // sort option is touched.
    if (Value < soNone || Value > soDescend)
        throw ERangeError(QString::fromLatin1(RS_RANGEERROR));
    return static_cast<TZSorting>(Value);
}

// An automation object level as the kernel's (one lower), saturating.
qint32 KernelLevel(qint32 ObjectLevel) {
    // For example, an automation level of 3 becomes kernel level 2; the minimum value stays as it
    // is instead of overflowing.
    return ObjectLevel == std::numeric_limits<qint32>::min() ? ObjectLevel : ObjectLevel - 1;
}

// Frees the orphaned own lists that nothing references any more.
void FreeOrphanLists() {
    // After the last finalization there is no state and nothing to free.
    if (!State)
        return;
    auto& Orphans = State->OrphanLists;
    for (std::size_t I = 0; I < Orphans.size();) {
        // A handle that no longer resolves gives nullptr; its entry is simply dropped.
        TZorbelList* L = ZorbelListFromHandle(Orphans[I]);
        if (L && L->IsReferenced()) {
            ++I;
            continue;
        }
        // The entry is erased whether or not the list resolved; only a resolved, unreferenced list
        // is then freed, with the same false argument that DropList passes.
        Orphans.erase(Orphans.begin() + static_cast<std::ptrdiff_t>(I));
        if (L)
            L->Free(false);
    }
}

// The sibling wrapper of Object, made through its program id and bound to
// that very object when it is one of ours (in process); another server's
// wrapper is given the object's valid key.
ZComPtr<IZorbel> CoCreateSibling(TZorbel* Object) {
    // The program id comes from the object's class name; with a nil Object the id ends in "." and
    // the unbound result is returned.
    ZComPtr<IDispatch> Disp = CreateOleObject(ZorbelProgID(Object));
    ZComPtr<IZorbel> Result = ZSupports<IZorbel>(Disp);
    if (!Object)
        return Result;
    // The cast succeeds only when the new wrapper is one of this process's TIZorbel objects, which
    // then shares the same object through a counted reference. Another server's wrapper gets only
    // the key, and gets nothing when the key is invalid.
    if (auto* W = dynamic_cast<TIZorbel*>(Result.Get()))
        W->BindZorbel(Object);
    else if (KeyValid(Object->Key()))
        OleCheck(Result->put_Key(Object->Key()));
    return Result;
}

// OLE strings from a client become the kernel's 8-bit strings, also
// inside arrays (key comparisons and searches tell the two kinds apart).
Variant FromOleVariant(const Variant& V) {
    // Arrays of variants are rebuilt with the same bounds and converted element by element through
    // recursion, so nested arrays are converted too; every other value is returned unchanged.
    if (V.VarType() == varOleStr)
        return Variant(V.ToString());
    if (V.IsArray() && V.BaseType() == varVariant) {
        Variant R = Variant::CreateArray(V.ArrayLowBound(), V.ArrayHighBound(), varVariant);
        for (int I = V.ArrayLowBound(); I <= V.ArrayHighBound(); ++I)
            R.PutElement(I, FromOleVariant(V.GetElement(I)));
        return R;
    }
    return V;
}

// 8-bit strings become OLE strings, also inside arrays.
Variant ToOleVariant(const Variant& V) {
    // Arrays whose base type is string are also rebuilt, always as a variant array holding OLE
    // strings.
    if (V.VarType() == varString)
        return Variant::FromOleStr(V.ToString());
    if (V.IsArray() && (V.BaseType() == varVariant || V.BaseType() == varString)) {
        Variant R = Variant::CreateArray(V.ArrayLowBound(), V.ArrayHighBound(), varVariant);
        for (int I = V.ArrayLowBound(); I <= V.ArrayHighBound(); ++I)
            R.PutElement(I, ToOleVariant(V.GetElement(I)));
        return R;
    }
    return V;
}
}  // namespace

void SetLibName(const QString& Name) {
    St().LibName = Name;
}

// Reads the state without creating it, so after the last finalization this returns an empty
// string.
QString LibName() {
    return State ? State->LibName : QString();
}

// The first character of the class name is cut off: with LibName "Lib" and class "TFoo", the
// result is "Lib.Foo".
QString ZorbelProgID(const TObject* Obj) {
    return LibName() + QLatin1Char('.') + (Obj ? Obj->ClassName().mid(1) : QString());
}

// A reference into the state, which becomes invalid once the last Finalize deletes it.
const std::vector<TZAutoObject*>& LiveObjects() {
    return St().Live;
}

// SetDBConnection and RefreshZorbels call this before they change the kernel's objects. It runs in
// three steps: wrappers first, then sort views, then any orphaned lists that those releases have
// left unreferenced.
void ReleaseAllZorbelLinks() {
    // A wrapper's release may destroy other wrappers: the size is checked at
    // every step.
    auto& Live = St().Live;
    for (std::size_t I = 0; I < Live.size(); ++I)
        Live[I]->_ReleaseLink();
    auto& Views = St().SortViews;
    for (std::size_t I = 0; I < Views.size(); ++I)
        Views[I]->_ReleaseLink();
    // This comes last because the views released above may have been the last holders of an
    // orphaned list.
    FreeOrphanLists();
}

// ---------------------------------------------------------------------------
// TZAutoObject.

Z_IMPLEMENT_CLASS(TZAutoObject) {}

void TZAutoObject::Initialize() {
    // The object registers before the inherited initialization, so it is already in Live during
    // that step.
    St().Live.push_back(this);
    Inherited::Initialize();
}

// The base has no link to release; subclasses supply what a link is.
void TZAutoObject::_ReleaseLink() {}

// The held object is released first, and any failure is caught, so the object still leaves Live
// and the inherited Destroy still runs.
void TZAutoObject::Destroy() {
    try {
        _ReleaseZorbelObject();
    } catch (...) {
        // The destruction goes on; the failure is in the debug report.
        QString Cls, Msg;
        ZCurrentExceptionText(Cls, Msg);
        DbgReport(this, QStringLiteral("_ReleaseZorbelObject failed while destroying: %s: %s"), {Cls, Msg});
    }
    // State is null after the last finalization.
    if (State)
        RemoveFirst(State->Live, this);
    Inherited::Destroy();
}

// ---------------------------------------------------------------------------
// TIZorbel.

Z_IMPLEMENT_CLASS(TIZorbel) {}

// Until Zorbel() is first called, the wrapper holds only a key; Null means none.
void TIZorbel::Initialize() {
    Inherited::Initialize();
    FKey = Variant::Null();
    FZorbel = nullptr;
}

// Detaches the held object and gives back the counted reference. A valid key is saved first so
// that a later Zorbel() can make the object again through _CreateZorbel(FKey). WasLast is read
// before _Release: a RefCount of 1 means this wrapper was the only holder.
void TIZorbel::DropZorbel(bool FreeNew, bool ReloadModified) {
    // FZorbel is cleared before _Release, Free or Reload run, so anything that reaches this
    // wrapper during those calls sees it empty.
    TZorbel* Z = std::exchange(FZorbel, nullptr);
    if (!Z)
        return;
    if (KeyValid(Z->Key()))
        FKey = Z->Key();
    const bool WasLast = Z->RefCount() == 1;
    Z->_Release();
    // A new object is freed only when FreeNew is set and nothing else references it. An existing
    // object is reloaded only when ReloadModified is set, this was its last holder, and it is
    // modified.
    if (Z->IsNew()) {
        if (FreeNew && !Z->IsReferenced())
            Z->Free();
    } else if (ReloadModified && WasLast && Z->IsModified()) {
        Z->Reload();
    }
}

// Neither frees a new object nor reloads a modified one.
void TIZorbel::_ReleaseZorbelObject() {
    DropZorbel(false, false);
}

void TIZorbel::_ReleaseLink() {
    // Only existing objects are let go. DropZorbel keeps only a valid key, so a new object
    // released here could not be found again.
    if (FZorbel && !FZorbel->IsNew())
        _ReleaseZorbelObject();
}

void TIZorbel::Destroy() {
    // A new object held at destruction is freed if nothing else references it, and a failure is
    // reported without stopping the destruction. Existing objects are released by the inherited
    // Destroy through _ReleaseZorbelObject.
    if (FZorbel && FZorbel->IsNew()) {
        try {
            DropZorbel(true, false);
        } catch (...) {
            QString Cls, Msg;
            ZCurrentExceptionText(Cls, Msg);
            DbgReport(this, QStringLiteral("freeing the new zorbel failed while destroying: %s: %s"), {Cls, Msg});
        }
    }
    Inherited::Destroy();
}

void TIZorbel::BindZorbel(TZorbel* Object) {
    // The previous object goes first, by the same rules as Set_Key: a new one is freed and a
    // modified one is reloaded when this was its last holder.
    DropZorbel(true, true);
    Object->_AddRef();
    FZorbel = Object;
    // An invalid key is stored as Null, so a later DropZorbel leaves FKey as Null.
    FKey = KeyValid(Object->Key()) ? Object->Key() : Variant::Null();
}

ZComPtr<IZorbel> TIZorbel::_CoCreateZorbel(TZorbel* Object) {
    return CoCreateSibling(Object);
}

TZorbel* TIZorbel::Zorbel() {
    // The object is created lazily from FKey by the subclass's _CreateZorbel. A nil result throws
    // an error naming the wrapper's class; otherwise the one counted reference is taken here.
    if (!FZorbel) {
        TZorbel* Z = _CreateZorbel(FKey);
        if (!Z)
            throw EZorbelError(QString::fromLatin1(RSF_AX_CREATENIL), {ClassName()});
        Z->_AddRef();
        FZorbel = Z;
    }
    return FZorbel;
}

bool TIZorbel::Delete() {
    return Zorbel()->Delete();
}

Variant TIZorbel::Get_Key() {
    // Answers without creating the object; the same holds for Get_IsModified, Get_IsNew and
    // ReLoad.
    return FZorbel ? FZorbel->Key() : FKey;
}

qint32 TIZorbel::Get_Handle() {
    return ZorbelHandle(Zorbel());
}

bool TIZorbel::Get_IsEditable() {
    return Zorbel()->IsEditable();
}

bool TIZorbel::Get_IsModified() {
    return FZorbel ? FZorbel->IsModified() : false;
}

bool TIZorbel::Get_IsNew() {
    // With no object held, the wrapper counts as new.
    return FZorbel ? FZorbel->IsNew() : true;
}

ZComPtr<IZPropInfo> TIZorbel::Get_PropInfo(const QString&) {
    // Throws for every name; the message names the wrapper's class.
    throw EZorbelError(QString::fromLatin1(RSF_AX_NOPROPINFO), {ClassName()});
}

namespace {
// When the property (or dotted path) Name ends at an object-typed property,
// the object it holds (possibly nil) and True; otherwise False.
bool ObjectAtPath(TObject* Obj, const QString& Name, TObject*& Target) {
    // Each dotted part must name a readable class-typed property of the object reached so far. For
    // "Owner.Items", Owner is read from Obj and Items from the object Owner holds. A nil object
    // part-way, or any other kind of part, gives False; parts are trimmed first.
    const QStringList Parts = Name.split(QLatin1Char('.'));
    for (qsizetype I = 0; I < Parts.size(); ++I) {
        if (!Obj)
            return false;
        const TPropInfo* P = Obj->ClassType()->FindProp(Parts[I].trimmed());
        if (!P || !P->PropType || P->PropType->Kind != tkClass || !P->CanRead())
            return false;
        Obj = GetObjectProp(Obj, P);
    }
    Target = Obj;
    return true;
}
}  // namespace

// Creates the object if needed. A path ending at a class-typed property answers the handle of a
// zorbel or zorbel list, and 0 for nil or any other class. Everything else, including a path whose
// getter threw, is read by GetPropValue and converted to OLE strings.
Variant TIZorbel::Get_PropValue(const QString& Name) {
    TZorbel* Z = Zorbel();
    // An object-typed property answers a handle, never an address.
    TObject* Target = nullptr;
    try {
        if (ObjectAtPath(Z, Name, Target)) {
            const bool Handled = Target && (Target->Is<TZorbel>() || Target->Is<TZorbelList>());
            return Variant(Handled ? ZorbelHandle(Target) : qint32(0));
        }
    } catch (const Exception&) {
        // A getter that fails: the kernel's reading reports it as text.
    }
    return ToOleVariant(Z->GetPropValue(Name));
}

void TIZorbel::Set_Key(const Variant& Value) {
    // Drops the held object first, freeing a new one and reloading a modified one if this wrapper
    // was its last holder; the next Zorbel() then creates the object from Value.
    DropZorbel(true, true);
    FKey = Value;
}

void TIZorbel::Set_PropValue(const QString& Name, const Variant& Value) {
    // Value reaches the kernel as given, without FromOleVariant.
    Zorbel()->SetPropValue(Name, Value);
}

void TIZorbel::Save(qint32 ObjectLevel) {
    // Automation levels are one higher than the kernel's.
    Zorbel()->Save(KernelLevel(ObjectLevel));
}

void TIZorbel::ReLoad() {
    // Does nothing when no object is held; it never creates one.
    if (FZorbel)
        FZorbel->Reload();
}

ZComPtr<IZorbel> TIZorbel::Get_AsZorbel() {
    return ZComPtr<IZorbel>(static_cast<IZorbel*>(this));
}

// Each COM entry below runs its method through SafeCallResult or SafeCall. Booleans go out through
// OleBool, and a qint16 flag coming in counts as True when it is nonzero.
HRESULT TIZorbel::get_Key(Variant* Value) {
    return SafeCallResult(Value, [&] { return Get_Key(); });
}
HRESULT TIZorbel::put_Key(const Variant& Value) {
    return SafeCall([&] { Set_Key(Value); });
}
HRESULT TIZorbel::get_Handle(qint32* Value) {
    return SafeCallResult(Value, [&] { return Get_Handle(); });
}
HRESULT TIZorbel::get_IsEditable(qint16* Value) {
    return SafeCallResult(Value, [&] { return OleBool(Get_IsEditable()); });
}
HRESULT TIZorbel::get_IsModified(qint16* Value) {
    return SafeCallResult(Value, [&] { return OleBool(Get_IsModified()); });
}
HRESULT TIZorbel::get_IsNew(qint16* Value) {
    return SafeCallResult(Value, [&] { return OleBool(Get_IsNew()); });
}
HRESULT TIZorbel::get_PropInfo(const QString& Name, IZPropInfo** Value) {
    return SafeCallResult(Value, [&] { return Get_PropInfo(Name); });
}
HRESULT TIZorbel::get_PropValue(const QString& Name, Variant* Value) {
    return SafeCallResult(Value, [&] { return Get_PropValue(Name); });
}
HRESULT TIZorbel::put_PropValue(const QString& Name, const Variant& Value) {
    return SafeCall([&] { Set_PropValue(Name, Value); });
}
HRESULT TIZorbel::raw_Delete(qint16* Result) {
    return SafeCallResult(Result, [&] { return OleBool(Delete()); });
}
HRESULT TIZorbel::raw_ReLoad() {
    return SafeCall([&] { ReLoad(); });
}
HRESULT TIZorbel::raw_Save(qint32 ObjectLevel) {
    return SafeCall([&] { Save(ObjectLevel); });
}

// ---------------------------------------------------------------------------
// TIZorbelList.

Z_IMPLEMENT_CLASS(TIZorbelList) {}

void TIZorbelList::Initialize() {
    // Until GetList or SetList runs, the wrapper holds no list and no parent, and it is neither
    // released nor destroying.
    Inherited::Initialize();
    FList = nullptr;
    FParent = nullptr;
    FDestroying = false;
    FReleased = false;
}

// Clears both fields before anything is released. A list without a parent is freed only when
// FreeOwn is set; if Free(false) refuses, its handle waits in OrphanLists until FreeOrphanLists
// finds it unreferenced. The parent's reference is given back after the list's.
void TIZorbelList::DropList(bool FreeOwn) {
    TZorbelList* L = std::exchange(FList, nullptr);
    TZorbel* P = std::exchange(FParent, nullptr);
    if (L) {
        L->_Release();
        if (!L->Parent() && FreeOwn && !L->Free(false))
            St().OrphanLists.push_back(ZorbelHandle(L));  // a view holds it: freed when it lets go
    }
    if (P)
        P->_Release();
}

void TIZorbelList::_ReleaseZorbelObject() {
    if (!FList)
        return;
    // A parented list is dropped at any time. An own list is dropped only while destroying, or
    // while SetList replaces it. A parented list dropped outside destruction sets FReleased, so
    // GetList refuses to make a list that has lost its parent.
    const bool Parented = FList->Parent() != nullptr;
    if (!FDestroying && !Parented)
        return;  // the wrapper keeps its own list until it goes
    DropList(true);
    if (Parented && !FDestroying)
        FReleased = true;
}

void TIZorbelList::_ReleaseLink() {
    _ReleaseZorbelObject();
}

void TIZorbelList::Destroy() {
    // Set before Inherited::Destroy so that a _ReleaseZorbelObject run from there drops the own
    // list too.
    FDestroying = true;
    Inherited::Destroy();
}

TZorbelList* TIZorbelList::_CreateZorbelList() {
    // The base cannot make a list; subclasses override this method.
    throw EZorbelError(QString::fromLatin1(RSF_AX_NOCREATELIST), {ClassName()});
}

ZComPtr<IZorbel> TIZorbelList::_CoCreateZorbel(TZorbel* Object) {
    return CoCreateSibling(Object);
}

TZorbelList* TIZorbelList::GetList() {
    // Once a parented list has been released, this throws instead of silently making a new list
    // cut off from its parent. Otherwise it creates the list through _CreateZorbelList and takes
    // it over with SetList.
    if (!FList) {
        if (FReleased)
            throw EZorbelError(QString::fromLatin1(RSF_AX_PARENTLISTRELEASED), {ClassName()});
        TZorbelList* L = _CreateZorbelList();
        if (!L)
            throw EZorbelError(QString::fromLatin1(RSF_AX_NOCREATELIST), {ClassName()});
        SetList(L);
    }
    return FList;
}

void TIZorbelList::SetList(TZorbelList* List) {
    // Setting the list already held only clears FReleased.
    if (List == FList) {
        FReleased = false;
        return;
    }
    if (FList) {
        // A replaced own list goes (orphaned when a view still holds it).
        const bool Was = std::exchange(FDestroying, true);
        _ReleaseZorbelObject();
        FDestroying = Was;
    }
    FReleased = false;
    if (!List)
        return;
    // A nil List leaves the wrapper empty and no longer released. Otherwise the list, and its
    // parent if it has one, each get a counted reference, which DropList gives back.
    List->_AddRef();
    FList = List;
    if (TZorbel* P = List->Parent()) {
        // The parent is held too, so it cannot go while its list is held.
        P->_AddRef();
        FParent = P;
    }
}

bool TIZorbelList::Get_Active() {
    // Answers False without creating a list; Get_IsLoading, Get_IsModified, Get_Parent and
    // ClearItems also leave a missing list uncreated.
    return FList ? FList->Active() : false;
}

qint32 TIZorbelList::Get_Count() {
    return GetList()->Count();
}

qint32 TIZorbelList::Get_Handle() {
    return ZorbelHandle(GetList());
}

ZComPtr<IZorbel> TIZorbelList::Get_Zorbel(qint32 Index) {
    TZorbel* Z = GetList()->GetItem(Index);
    // A nil item gives a nil interface; otherwise a sibling wrapper is bound to the item.
    return Z ? _CoCreateZorbel(Z) : nullptr;
}

TDBZorbelList* TIZorbelList::FilterList(const char* Member) {
    // Only a TDBZorbelList that is not clustered has a filter. Member names the calling method in
    // the error.
    TDBZorbelList* L = GetList()->As<TDBZorbelList>();
    if (!L)
        throw EZorbelError(QString::fromLatin1(RSF_AX_NOFILTER), {ClassName(), QString::fromLatin1(Member)});
    if (L->Clustered())
        throw EZorbelError(QString::fromLatin1(RSF_AX_FILTERCLUSTERED), {ClassName(), QString::fromLatin1(Member)});
    return L;
}

QString TIZorbelList::Get_Filter() {
    return FilterList("Get_Filter")->Filter();
}

void TIZorbelList::Set_Filter(const QString& Value) {
    FilterList("Set_Filter")->SetFilter(Value);
}

Variant TIZorbelList::Get_Keys(qint32 Index) {
    return ToOleVariant(GetList()->GetKeys(Index));
}

bool TIZorbelList::Get_IsLoading() {
    return FList ? FList->IsLoading() : false;
}

bool TIZorbelList::Get_IsModified() {
    return FList ? FList->IsModified() : false;
}

bool TIZorbelList::Get_IsMultiKey() {
    // Creates the list if needed, then answers False for any list that is not a TDBZorbelList.
    TDBZorbelList* L = GetList()->As<TDBZorbelList>();
    return L ? L->GetIsMultiKey() : false;
}

ZComPtr<IZorbel> TIZorbelList::Get_Parent() {
    return FList && FList->Parent() ? _CoCreateZorbel(FList->Parent()) : nullptr;
}

ZComPtr<IZSortOptions> TIZorbelList::Get_Sorting() {
    // Each call makes a new view that holds a counted reference to this wrapper's list, creating
    // the list if needed. If NewZView gives no view, its result is returned as it is.
    TIZSortOptions* View = nullptr;
    ZComPtr<IZSortOptions> R = NewZView<TIZSortOptions, IZSortOptions>(ZCLASS_SORTOPTIONS, View);
    if (View)
        View->SetList(GetList());
    return R;
}

qint32 TIZorbelList::AddZorbel(IZorbel* Zorbel, qint32 Index) {
    // A nil Zorbel passes handle 0 to ZorbelFromHandle; any handle that does not resolve throws an
    // error naming it.
    qint32 H = 0;
    if (Zorbel)
        OleCheck(Zorbel->get_Handle(&H));
    TZorbel* Z = ZorbelFromHandle(H);
    if (!Z)
        throw EZorbelError(QString::fromLatin1(RSF_AX_NOHANDLE), {ClassName(), H});
    return GetList()->AddZorbel(Z, Index);
}

void TIZorbelList::ClearItems() {
    if (FList)
        FList->ClearItems();
}

bool TIZorbelList::Delete() {
    return GetList()->Delete();
}

ZComPtr<IZorbel> TIZorbelList::FindZorbel(const Variant& Key, bool StrictCheck) {
    TZorbel* Z = GetList()->FindZorbel(FromOleVariant(Key), StrictCheck);
    return Z ? _CoCreateZorbel(Z) : nullptr;
}

ZComPtr<IZorbel> TIZorbelList::FindZorbel2(const QString& Names, const Variant& Values, qint32 Options) {
    // Bit 1 selects case-sensitive and bit 2 partial matching; Options 3 sets both, and other bits
    // are ignored.
    TZCompareOptions O;
    if (Options & 1)
        O.Include(coCaseSensitive);
    if (Options & 2)
        O.Include(coPartial);
    TZorbel* Z = GetList()->FindZorbel(Names, FromOleVariant(Values), O);
    return Z ? _CoCreateZorbel(Z) : nullptr;
}

qint32 TIZorbelList::FindIndex(const Variant& Key, bool StrictCheck) {
    return GetList()->FindIndex(FromOleVariant(Key), StrictCheck);
}

qint32 TIZorbelList::FindIndex2(IZorbel* Zorbel) {
    // A nil Zorbel or a handle of 0 gives -1 without any lookup, and so does a handle that does
    // not resolve. The list is created only when the object resolves.
    qint32 H = 0;
    if (Zorbel)
        OleCheck(Zorbel->get_Handle(&H));
    TZorbel* Z = H ? ZorbelFromHandle(H) : nullptr;
    return Z ? GetList()->FindIndex(Z) : -1;
}

void TIZorbelList::Invalidate() {
    GetList()->Invalidate();
}

void TIZorbelList::Load() {
    GetList()->Load();
}

void TIZorbelList::ReLoad() {
    GetList()->Reload();
}

void TIZorbelList::Remove(const Variant& Key) {
    GetList()->Remove(FromOleVariant(Key));
}

void TIZorbelList::RemoveIndex(qint32 Index) {
    GetList()->RemoveIndex(Index);
}

void TIZorbelList::Save(qint32 ObjectLevel) {
    // Automation levels are one above the kernel's, as in TIZorbel::Save.
    GetList()->Save(KernelLevel(ObjectLevel));
}

void TIZorbelList::Set_Active(bool Value) {
    GetList()->SetActive(Value);
}

ZComPtr<IZorbelList> TIZorbelList::Get_AsZorbelList() {
    return ZComPtr<IZorbelList>(static_cast<IZorbelList*>(this));
}

HRESULT TIZorbelList::get_Active(qint16* Value) {
    return SafeCallResult(Value, [&] { return OleBool(Get_Active()); });
}
HRESULT TIZorbelList::put_Active(qint16 Value) {
    // Any nonzero value counts as True.
    return SafeCall([&] { Set_Active(Value != 0); });
}
HRESULT TIZorbelList::get_Count(qint32* Value) {
    return SafeCallResult(Value, [&] { return Get_Count(); });
}
HRESULT TIZorbelList::get_Filter(QString* Value) {
    return SafeCallResult(Value, [&] { return Get_Filter(); });
}
HRESULT TIZorbelList::put_Filter(const QString& Value) {
    return SafeCall([&] { Set_Filter(Value); });
}
HRESULT TIZorbelList::get_IsLoading(qint16* Value) {
    return SafeCallResult(Value, [&] { return OleBool(Get_IsLoading()); });
}
HRESULT TIZorbelList::get_Handle(qint32* Value) {
    return SafeCallResult(Value, [&] { return Get_Handle(); });
}
HRESULT TIZorbelList::get_Zorbel(qint32 Index, IZorbel** Value) {
    return SafeCallResult(Value, [&] { return Get_Zorbel(Index); });
}
HRESULT TIZorbelList::get_Keys(qint32 Index, Variant* Value) {
    return SafeCallResult(Value, [&] { return Get_Keys(Index); });
}
HRESULT TIZorbelList::get_IsModified(qint16* Value) {
    return SafeCallResult(Value, [&] { return OleBool(Get_IsModified()); });
}
HRESULT TIZorbelList::get_IsMultiKey(qint16* Value) {
    return SafeCallResult(Value, [&] { return OleBool(Get_IsMultiKey()); });
}
HRESULT TIZorbelList::get_Parent(IZorbel** Value) {
    return SafeCallResult(Value, [&] { return Get_Parent(); });
}
HRESULT TIZorbelList::get_Sorting(IZSortOptions** Value) {
    return SafeCallResult(Value, [&] { return Get_Sorting(); });
}
HRESULT TIZorbelList::raw_AddZorbel(IZorbel* Zorbel, qint32 Index, qint32* Result) {
    return SafeCallResult(Result, [&] { return AddZorbel(Zorbel, Index); });
}
HRESULT TIZorbelList::raw_ClearItems() {
    return SafeCall([&] { ClearItems(); });
}
HRESULT TIZorbelList::raw_Delete(qint16* Result) {
    return SafeCallResult(Result, [&] { return OleBool(Delete()); });
}
HRESULT TIZorbelList::raw_FindZorbel(const Variant& Key, qint16 StrictCheck, IZorbel** Result) {
    return SafeCallResult(Result, [&] { return FindZorbel(Key, StrictCheck != 0); });
}
HRESULT TIZorbelList::raw_FindZorbel2(const QString& Names, const Variant& Values, qint32 Options,
                                      IZorbel** Result) {
    return SafeCallResult(Result, [&] { return FindZorbel2(Names, Values, Options); });
}
HRESULT TIZorbelList::raw_FindIndex(const Variant& Key, qint16 StrictCheck, qint32* Result) {
    return SafeCallResult(Result, [&] { return FindIndex(Key, StrictCheck != 0); });
}
HRESULT TIZorbelList::raw_FindIndex2(IZorbel* Zorbel, qint32* Result) {
    return SafeCallResult(Result, [&] { return FindIndex2(Zorbel); });
}
HRESULT TIZorbelList::raw_Invalidate() {
    return SafeCall([&] { Invalidate(); });
}
HRESULT TIZorbelList::raw_Load() {
    return SafeCall([&] { Load(); });
}
HRESULT TIZorbelList::raw_ReLoad() {
    return SafeCall([&] { ReLoad(); });
}
HRESULT TIZorbelList::raw_Remove(const Variant& Key) {
    return SafeCall([&] { Remove(Key); });
}
HRESULT TIZorbelList::raw_RemoveIndex(qint32 Index) {
    return SafeCall([&] { RemoveIndex(Index); });
}
HRESULT TIZorbelList::raw_Save(qint32 ObjectLevel) {
    return SafeCall([&] { Save(ObjectLevel); });
}

// ---------------------------------------------------------------------------
// TIZorbelSystem.

Z_IMPLEMENT_CLASS(TIZorbelSystem) {}

void TIZorbelSystem::Initialize() {
    Inherited::Initialize();
    // The system object owns an interface that reports only the destruction of zorbels and zorbel
    // lists, delivered to DoStatusEvent.
    FInterface = NewInstanceOf<TZorbelInterface>();
    FInterface->Create(nullptr);
    FInterface->SetOnStatus(TZOnStatusEvent(this, &TIZorbelSystem::DoStatusEvent));
    FInterface->SetStatusEvents({seZorbelDestroy, seZorbelListDestroy});
}

void TIZorbelSystem::Destroy() {
    // FInterface is cleared before Free, so a status event delivered during Free reads serial 0
    // and returns at once.
    if (TZorbelInterface* I = std::exchange(FInterface, nullptr))
        I->Free();
    Inherited::Destroy();
}

ZComPtr<IZCaches> TIZorbelSystem::Get_Cache() {
    TIZCaches* View = nullptr;
    // Each call makes a new view.
    return NewZView<TIZCaches, IZCaches>(ZCLASS_CACHEs, View);
}

ZComPtr<IZDebug> TIZorbelSystem::Get_Debug() {
    TIZDebug* View = nullptr;
    return NewZView<TIZDebug, IZDebug>(ZCLASS_DEBUG, View);
}

QString TIZorbelSystem::Get_DBConnection() {
    // The connection text is returned with the password masked.
    return MaskPasswords(Z_DBConnection, {Z_DBPassword});
}

QString TIZorbelSystem::Get_DBUserName() {
    return Z_DBUsername;
}

void TIZorbelSystem::Set_DBUserName(const QString& Value) {
    Z_DBUsername = Value;
}

QString TIZorbelSystem::Get_DBPassWord() {
    // Always answers an empty string; the password can be written but never read back.
    return QString();
}

void TIZorbelSystem::Set_DBPassWord(const QString& Value) {
    Z_DBPassword = Value;
}

void TIZorbelSystem::SetDBConnection(const QString& Connection, bool ClearCache) {
    // Links are released before the cache is cleared. If any object is still cached after
    // ClearAll, this throws and the connection stays unchanged; with ClearCache false, the
    // connection is set without clearing.
    ReleaseAllZorbelLinks();
    if (ClearCache) {
        auto* C = ZorbelSystem()->Cache();
        C->ClearAll();
        if (C->TotalCount() > 0)
            throw EZorbelError(QString::fromLatin1(RS_AX_REFUSEDTOFREE));
    }
    Z_DBConnection = Connection;
}

ZComPtr<IZorbel> TIZorbelSystem::GetZorbel(const QString& ClassName, const Variant& Key) {
    // A name containing a dot is used as a full program id; otherwise LibName is added in front,
    // so "Foo" becomes "Lib.Foo".
    const QString ProgID = ClassName.contains(QLatin1Char('.')) ? ClassName : LibName() + QLatin1Char('.') + ClassName;
    try {
        ZComPtr<IZorbel> Result = CreateOleObject(ProgID).As<IZorbel>();
        if (!Result)
            throw EOleSysError(Format(QString::fromLatin1(RSF_AX_NOTIZORBEL), {ProgID}), -1);
        OleCheck(Result->put_Key(Key));
        return Result;
    } catch (const EOleSysError& E) {
        // An object without IZorbel travels as code -1 and becomes RSF_AX_NOTIZORBEL, and the two
        // registry codes get their own messages. An error thrown by put_Key passes through
        // unchanged.
        switch (E.ErrorCode()) {
        case REGDB_E_CLASSNOTREG: throw EZorbelError(QString::fromLatin1(RS_AX_CLASSNOTREG));
        case REGDB_E_READREGDB: throw EZorbelError(QString::fromLatin1(RS_AX_READREGISTRY));
        case -1: throw EZorbelError(QString::fromLatin1(RSF_AX_NOTIZORBEL), {ProgID});
        default: throw;  // a failure stays a failure, never a nil success
        }
    }
}

QString TIZorbelSystem::KeyToStr(const Variant& Key) {
    return ::KeyToStr(Key);
}

qint32 TIZorbelSystem::KeyCompare(const Variant& Key1, const Variant& Key2, bool CompareType) {
    return ::KeyCompare(Key1, Key2, CompareType);
}

bool TIZorbelSystem::KeyValid(const Variant& Key) {
    return ::KeyValid(Key);
}

void TIZorbelSystem::RefreshZorbels() {
    // Links are released before the kernel refreshes its objects.
    ReleaseAllZorbelLinks();
    ZorbelSystem()->RefreshZorbels();
}

void TIZorbelSystem::DoStatusEvent(TZStatusEvent StatusEvent, TObject*, float, const QString&) {
    // Matched by the sender's serial, read first (a nested delivery would
    // set another); Obj is never used: by now it may be gone, and its
    // address may hold another object. What a wrapper holds is alive (its
    // counted reference), so reading its serial is safe; serial 0 (a sender
    // without one) matches nothing.
    const quint64 Serial = FInterface ? FInterface->SenderSerial() : 0;
    if (!State || Serial == 0 || (StatusEvent != seZorbelDestroy && StatusEvent != seZorbelListDestroy))
        return;
    const auto Holds = [Serial](const auto* Held) { return Held && Held->Serial() == Serial; };
    // The snapshot is needed because a release can destroy wrappers and change State->Live during
    // the loop; each wrapper is checked to still be registered before it is used.
    const std::vector<TZAutoObject*> Live = State->Live;
    for (TZAutoObject* W : Live) {
        if (std::find(State->Live.begin(), State->Live.end(), W) == State->Live.end())
            continue;
        if (StatusEvent == seZorbelDestroy) {
            // When a zorbel is destroyed, a wrapper holding it lets go of it, and a list wrapper
            // whose parent it was drops its list and becomes released. When a list is destroyed, a
            // wrapper holding that list drops it.
            if (auto* Z = W->As<TIZorbel>(); Z && Holds(Z->HeldZorbel()))
                Z->_ReleaseLink();  // a new object stays
            else if (auto* L = W->As<TIZorbelList>(); L && Holds(L->HeldParent()))
                L->_ReleaseZorbelObject();
        } else if (auto* L = W->As<TIZorbelList>(); L && Holds(L->HeldList())) {
            L->_ReleaseZorbelObject();
        }
    }
}

HRESULT TIZorbelSystem::get_Cache(IZCaches** Value) {
    return SafeCallResult(Value, [&] { return Get_Cache(); });
}
HRESULT TIZorbelSystem::get_DBConnection(QString* Value) {
    return SafeCallResult(Value, [&] { return Get_DBConnection(); });
}
HRESULT TIZorbelSystem::get_DBUserName(QString* Value) {
    return SafeCallResult(Value, [&] { return Get_DBUserName(); });
}
HRESULT TIZorbelSystem::put_DBUserName(const QString& Value) {
    return SafeCall([&] { Set_DBUserName(Value); });
}
HRESULT TIZorbelSystem::get_DBPassWord(QString* Value) {
    return SafeCallResult(Value, [&] { return Get_DBPassWord(); });
}
HRESULT TIZorbelSystem::put_DBPassWord(const QString& Value) {
    return SafeCall([&] { Set_DBPassWord(Value); });
}
HRESULT TIZorbelSystem::get_Debug(IZDebug** Value) {
    return SafeCallResult(Value, [&] { return Get_Debug(); });
}
HRESULT TIZorbelSystem::raw_GetZorbel(const QString& ClassName, const Variant& Key, IZorbel** Result) {
    return SafeCallResult(Result, [&] { return GetZorbel(ClassName, Key); });
}
HRESULT TIZorbelSystem::raw_KeyToStr(const Variant& Key, QString* Result) {
    return SafeCallResult(Result, [&] { return KeyToStr(Key); });
}
HRESULT TIZorbelSystem::raw_KeyCompare(const Variant& Key1, const Variant& Key2, qint16 CompareType,
                                       qint32* Result) {
    return SafeCallResult(Result, [&] { return KeyCompare(Key1, Key2, CompareType != 0); });
}
HRESULT TIZorbelSystem::raw_KeyValid(const Variant& Key, qint16* Result) {
    return SafeCallResult(Result, [&] { return OleBool(KeyValid(Key)); });
}
HRESULT TIZorbelSystem::raw_RefreshZorbels() {
    return SafeCall([&] { RefreshZorbels(); });
}
HRESULT TIZorbelSystem::raw_SetDBConnection(const QString& Connection, qint16 ClearCache) {
    return SafeCall([&] { SetDBConnection(Connection, ClearCache != 0); });
}

// ---------------------------------------------------------------------------
// TIZCache.

Z_IMPLEMENT_CLASS(TIZCache) {}

TZCache* TIZCache::Cache() {
    // The cache is looked up by FIndex on every call, so the view follows whatever item the cache
    // has at that index.
    return ZorbelSystem()->Cache()->GetItem(FIndex);
}

qint32 TIZCache::Get_Count() {
    return Cache()->GetCount();
}

QString TIZCache::Get_ZorbelName() {
    // Any failure, a nil cache or a nil class gives an empty name; otherwise the class name is
    // returned without its first character.
    try {
        TZCache* C = Cache();
        return C && C->ZorbelClass() ? C->ZorbelClass()->ClassName().mid(1) : QString();
    } catch (...) {
        return QString();
    }
}

ZComPtr<IZorbel> TIZCache::Get_Item(qint32 Index) {
    // Unlike CoCreateSibling, this never binds the object in process; the new wrapper gets only
    // the object's key, and only when that key is valid. Registry errors and the internal code -1
    // are mapped to kernel errors, and other errors are rethrown.
    TZorbel* Object = Cache()->GetItem(Index);
    try {
        ZComPtr<IDispatch> Disp = CreateOleObject(ZorbelProgID(Object));
        ZComPtr<IZorbel> Result = Disp.As<IZorbel>();
        if (!Result)
            throw EOleSysError(QString::fromLatin1(RS_AX_NOIZORBEL), -1);
        if (KeyValid(Object->Key()))
            OleCheck(Result->put_Key(Object->Key()));
        return Result;
    } catch (const EOleSysError& E) {
        switch (E.ErrorCode()) {
        case REGDB_E_CLASSNOTREG: throw EZorbelError(QString::fromLatin1(RS_AX_NOCOCLASS));
        case REGDB_E_READREGDB: throw EZorbelError(QString::fromLatin1(RS_AX_READREGISTRY));
        case -1: throw EZorbelError(QString::fromLatin1(RS_AX_NOIZORBEL));
        default: throw;
        }
    }
}

HRESULT TIZCache::get_Count(qint32* Value) {
    return SafeCallResult(Value, [&] { return Get_Count(); });
}
HRESULT TIZCache::get_ZorbelName(QString* Value) {
    return SafeCallResult(Value, [&] { return Get_ZorbelName(); });
}
HRESULT TIZCache::get_Item(qint32 Index, IZorbel** Value) {
    return SafeCallResult(Value, [&] { return Get_Item(Index); });
}

// ---------------------------------------------------------------------------
// TIZCaches.

Z_IMPLEMENT_CLASS(TIZCaches) {}

void TIZCaches::ClearAll() {
    ZorbelSystem()->Cache()->ClearAll();
}

qint32 TIZCaches::Get_Count() {
    return ZorbelSystem()->Cache()->ClassCacheCount();
}

qint32 TIZCaches::Get_ExpirationTimeMS() {
    return ZorbelSystem()->CacheSettings()->ExpirationTimeMS();
}

void TIZCaches::Set_ExpirationTimeMS(qint32 Value) {
    ZorbelSystem()->CacheSettings()->SetExpirationTimeMS(Value);
}

ZComPtr<IZCache> TIZCaches::Get_Item(qint32 Index) {
    TIZCache* View = nullptr;
    // The index is stored unchecked; it is first used when the view reads its cache.
    ZComPtr<IZCache> R = NewZView<TIZCache, IZCache>(ZCLASS_CACHE, View);
    if (View)
        View->FIndex = Index;
    return R;
}

qint32 TIZCaches::Get_TotalCount() {
    const qint64 Total = ZorbelSystem()->Cache()->TotalCount();
    // Clamped to the qint32 range: a total of 3000000000 answers 2147483647.
    return static_cast<qint32>(std::min<qint64>(Total, std::numeric_limits<qint32>::max()));
}

HRESULT TIZCaches::get_Count(qint32* Value) {
    return SafeCallResult(Value, [&] { return Get_Count(); });
}
HRESULT TIZCaches::get_ExpirationTimeMS(qint32* Value) {
    return SafeCallResult(Value, [&] { return Get_ExpirationTimeMS(); });
}
HRESULT TIZCaches::put_ExpirationTimeMS(qint32 Value) {
    return SafeCall([&] { Set_ExpirationTimeMS(Value); });
}
HRESULT TIZCaches::get_Item(qint32 Index, IZCache** Value) {
    return SafeCallResult(Value, [&] { return Get_Item(Index); });
}
HRESULT TIZCaches::get_TotalCount(qint32* Value) {
    return SafeCallResult(Value, [&] { return Get_TotalCount(); });
}
HRESULT TIZCaches::raw_ClearAll() {
    return SafeCall([&] { ClearAll(); });
}

// ---------------------------------------------------------------------------
// TIZDebug.

Z_IMPLEMENT_CLASS(TIZDebug) {}

bool TIZDebug::Get_Active() {
    return DbgReports();
}

void TIZDebug::Set_Active(bool Value) {
    DbgReports(Value);
}

qint32 TIZDebug::Get_Count() {
    return DbgReportsCount();
}

QString TIZDebug::Get_Item(qint32 Index) {
    QString S;
    DbgReports(S, Index);
    return S;
}

void TIZDebug::Add(const QString& Text) {
    // Text added by a client carries RS_AX_DEBUGPREFIX in front.
    DbgReport(QString::fromUtf8(RS_AX_DEBUGPREFIX) + Text);
}

void TIZDebug::Clear() {
    DbgReportsClear();
}

void TIZDebug::SaveToFile(const QString& FileName, bool ClearAfter) {
    // The reports are copied first, then written through QSaveFile, which replaces the target only
    // when commit succeeds. A failed open, a short write, a failed commit or an exception is
    // reported and thrown as E_FAIL. Saved, the number of lines written, is what ClearAfter passes
    // to DbgReportsClearFirst.
    int Saved = 0;
    bool Ok = false;
    try {
        std::unique_ptr<TStringList, TObjectDeleter> Lines(new TStringList);
        DbgReports(Lines.get(), 0, true, 0);
        Saved = Lines->Count();
        QSaveFile File(FileName);
        if (File.open(QIODevice::WriteOnly | QIODevice::Text)) {
            QByteArray Data;
            for (int I = 0; I < Saved; ++I) {
                Data += Lines->Strings(I).toUtf8();
                Data += '\n';
            }
            Ok = File.write(Data) == Data.size() && File.commit();
        }
    } catch (const Exception&) {
        Ok = false;
    }
    if (!Ok) {
        const QString Text = Format(QString::fromLatin1(RSF_AX_SAVETOFILE), {FileName});
        DbgReport(Text);
        throw EOleSysError(Text, E_FAIL);
    }
    if (ClearAfter)
        DbgReportsClearFirst(Saved);
}

HRESULT TIZDebug::get_Active(qint16* Value) {
    return SafeCallResult(Value, [&] { return OleBool(Get_Active()); });
}
HRESULT TIZDebug::put_Active(qint16 Value) {
    return SafeCall([&] { Set_Active(Value != 0); });
}
HRESULT TIZDebug::get_Count(qint32* Value) {
    return SafeCallResult(Value, [&] { return Get_Count(); });
}
HRESULT TIZDebug::get_Item(qint32 Index, QString* Value) {
    return SafeCallResult(Value, [&] { return Get_Item(Index); });
}
HRESULT TIZDebug::raw_Add(const QString& Text) {
    return SafeCall([&] { Add(Text); });
}
HRESULT TIZDebug::raw_Clear() {
    return SafeCall([&] { Clear(); });
}
HRESULT TIZDebug::raw_SaveToFile(const QString& FileName, qint16 ClearAfter) {
    return SafeCall([&] { SaveToFile(FileName, ClearAfter != 0); });
}

// ---------------------------------------------------------------------------
// TIZPropInfo.

Z_IMPLEMENT_CLASS(TIZPropInfo) {}

void TIZPropInfo::SetProps(const QString& Name, const QString& Description, double Min, double Max, qint32 Length) {
    FName = Name;
    FDescription = Description;
    FMin = Min;
    FMax = Max;
    FLength = Length;
}

HRESULT TIZPropInfo::get_Name(QString* Value) {
    return SafeCallResult(Value, [&] { return FName; });
}
HRESULT TIZPropInfo::get_Description(QString* Value) {
    return SafeCallResult(Value, [&] { return FDescription; });
}
HRESULT TIZPropInfo::get_Min(double* Value) {
    return SafeCallResult(Value, [&] { return FMin; });
}
HRESULT TIZPropInfo::get_Max(double* Value) {
    return SafeCallResult(Value, [&] { return FMax; });
}
HRESULT TIZPropInfo::get_Length(qint32* Value) {
    return SafeCallResult(Value, [&] { return FLength; });
}

// ---------------------------------------------------------------------------
// The sort views.

Z_IMPLEMENT_CLASS(TZSortViewBase) {}

void TZSortViewBase::Create(TComServerObject* Server) {
    // The view registers after the inherited Create, in SortViews.
    Inherited::Create(Server);
    St().SortViews.push_back(this);
}

TZorbelList* TZSortViewBase::GetList() {
    // Throws once the list has been released, for example by ReleaseAllZorbelLinks.
    if (!FList)
        throw EZorbelError(QString::fromLatin1(RS_AX_LISTRELEASED));
    return FList;
}

void TZSortViewBase::SetList(TZorbelList* List) {
    // The new list is counted before the old one is released, so setting the same list again never
    // drops its count to zero in between.
    if (List)
        List->_AddRef();
    if (TZorbelList* Old = std::exchange(FList, List))
        Old->_Release();
}

void TZSortViewBase::_ReleaseZorbelObject() {
    // The view may have been the last holder of an orphaned own list, so orphans are checked right
    // after the release.
    if (TZorbelList* Old = std::exchange(FList, nullptr)) {
        Old->_Release();
        FreeOrphanLists();
    }
}

void TZSortViewBase::_ReleaseLink() {
    // Only a parented list is let go; an own list stays held until the view releases it or is
    // itself destroyed.
    if (FList && FList->Parent())
        _ReleaseZorbelObject();
}

void TZSortViewBase::Destroy() {
    if (State)
        RemoveFirst(State->SortViews, this);
    Inherited::Destroy();
}

Z_IMPLEMENT_CLASS(TIZSortOption) {}

QString TIZSortOption::Get_Name() {
    // The option is found by FIndex in the list's sorting on every access, so a deleted or moved
    // option shows through.
    return GetList()->Sorting()->GetItem(FIndex)->Name();
}

void TIZSortOption::Set_Name(const QString& Value) {
    GetList()->Sorting()->GetItem(FIndex)->SetName(Value);
}

qint32 TIZSortOption::Get_Sorting() {
    return GetList()->Sorting()->GetItem(FIndex)->Sorting();
}

void TIZSortOption::Set_Sorting(qint32 Value) {
    // The value is checked before the list is touched.
    const TZSorting S = SortingOf(Value);
    GetList()->Sorting()->GetItem(FIndex)->SetSorting(S);
}

HRESULT TIZSortOption::get_Name(QString* Value) {
    return SafeCallResult(Value, [&] { return Get_Name(); });
}
HRESULT TIZSortOption::put_Name(const QString& Value) {
    return SafeCall([&] { Set_Name(Value); });
}
HRESULT TIZSortOption::get_Sorting(qint32* Value) {
    return SafeCallResult(Value, [&] { return Get_Sorting(); });
}
HRESULT TIZSortOption::put_Sorting(qint32 Value) {
    return SafeCall([&] { Set_Sorting(Value); });
}

Z_IMPLEMENT_CLASS(TIZSortOptions) {}

ZComPtr<IZSortOption> TIZSortOptions::Get_Item(qint32 Index) {
    // The list is fetched first, so a released list throws before any view is made.
    TZorbelList* L = GetList();
    TIZSortOption* View = nullptr;
    ZComPtr<IZSortOption> R = NewZView<TIZSortOption, IZSortOption>(ZCLASS_SORTOPTION, View);
    if (View) {
        View->SetList(L);
        View->FIndex = Index;
    }
    return R;
}

void TIZSortOptions::Set_Item(qint32 Index, IZSortOption* Option) {
    // A nil Option is ignored. Both values are read and the sorting is checked before any change;
    // an Index equal to Count appends, so with Count 2 an Index of 2 adds a third option, and any
    // other Index overwrites that item.
    if (!Option)
        return;
    TZSortOptions* Options = GetList()->Sorting();
    QString Name;
    qint32 Sorting = 0;
    OleCheck(Option->get_Sorting(&Sorting));
    OleCheck(Option->get_Name(&Name));
    const TZSorting S = SortingOf(Sorting);
    if (Index == Options->Count()) {
        Options->Add(Name, S);
        return;
    }
    TZSortOption* Item = Options->GetItem(Index);
    Item->SetName(Name);
    Item->SetSorting(S);
}

void TIZSortOptions::Add(const QString& Name, qint32 Sorting) {
    GetList()->Sorting()->Add(Name, SortingOf(Sorting));
}

void TIZSortOptions::Delete(qint32 Index) {
    GetList()->Sorting()->Delete(Index);
}

void TIZSortOptions::Clear() {
    GetList()->Sorting()->Clear();
}

qint32 TIZSortOptions::FindIndex(const QString& Name) {
    // An unknown name throws instead of answering -1.
    TZSortOption* Item = GetList()->Sorting()->Find(Name);
    if (!Item)
        throw EZorbelError(QString::fromLatin1(RSF_UERROR_INVALIDINDEX), {ClassName(), Name});
    return Item->Index();
}

HRESULT TIZSortOptions::get_Item(qint32 Index, IZSortOption** Value) {
    return SafeCallResult(Value, [&] { return Get_Item(Index); });
}
HRESULT TIZSortOptions::put_Item(qint32 Index, IZSortOption* Value) {
    return SafeCall([&] { Set_Item(Index, Value); });
}
HRESULT TIZSortOptions::raw_Add(const QString& Name, qint32 Sorting) {
    return SafeCall([&] { Add(Name, Sorting); });
}
HRESULT TIZSortOptions::raw_Delete(qint32 Index) {
    return SafeCall([&] { Delete(Index); });
}
HRESULT TIZSortOptions::raw_Clear() {
    return SafeCall([&] { Clear(); });
}
HRESULT TIZSortOptions::raw_FindIndex(const QString& Name, qint32* Result) {
    return SafeCallResult(Result, [&] { return FindIndex(Name); });
}

// ---------------------------------------------------------------------------
// Unit start-up and shut-down.

TZorbel* ZorbelOfClientHandle(qint32 Handle, const QString& Context) {
    // A handle that does not resolve throws an error carrying Context and the handle.
    TZorbel* Z = ZorbelFromHandle(Handle);
    if (!Z)
        throw EZorbelError(QString::fromLatin1(RSF_AX_SETNOHANDLE), {Context, Handle});
    return Z;
}

void Zorbels_Impl_Initialize() {
    // Only the first call creates the state; later calls just count.
    if (UnitUsers++ > 0)
        return;
    St();
}

void Zorbels_Impl_Finalize() {
    // A Finalize without a matching Initialize does nothing. The last one frees the orphaned
    // lists, then deletes the state, after which LibName is empty.
    if (UnitUsers == 0 || --UnitUsers > 0)
        return;
    // The objects in the arrays are not destroyed: their clients own them.
    FreeOrphanLists();
    delete State;
    State = nullptr;
}

// ---------------------------------------------------------------------------
// The model package inside a server library.

namespace {

// The absolute path of the mapped library named Name (a dependency's file
// name), or "" when none is mapped.
QString MappedLibraryPath(const QString& Name) {
    // RTLD_NOLOAD gives a handle only when the library is already mapped. dlerror clears the
    // pending error, and dlclose gives back the reference that dlopen took.
    void* H = dlopen(QFile::encodeName(Name).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!H) {
        dlerror();
        return QString();
    }
    link_map* Map = nullptr;
    QString Path;
    if (dlinfo(H, RTLD_DI_LINKMAP, &Map) == 0 && Map && Map->l_name)
        Path = QFileInfo(QFile::decodeName(Map->l_name)).canonicalFilePath();
    dlclose(H);
    return Path;
}

// True when a registered class record lies in the library at Path.
bool ClassOfLibraryRegistered(const QString& Path) {
    // dladdr finds the file that holds each class record's address; the file paths are compared in
    // canonical form, as MappedLibraryPath returns them.
    for (int I = 0; I < ZGetRegisteredClassCount(); ++I) {
        Dl_info Info{};
        if (dladdr(ZGetRegisteredZorbelClass(I), &Info) && Info.dli_fname &&
            QFileInfo(QFile::decodeName(Info.dli_fname)).canonicalFilePath() == Path)
            return true;
    }
    return false;
}

}  // namespace

TPackageHandle LoadServerModelPackage(const QString& ModelName) {
    // The model must already be mapped with the server. When its classes are already registered,
    // nullptr is returned, and UnloadServerModelPackage treats that as nothing to unload.
    const QString Path = MappedLibraryPath(ModelName);
    if (Path.isEmpty())
        throw EPackageError(QStringLiteral("The model package %1 is not loaded with the server").arg(ModelName));
    if (ClassOfLibraryRegistered(Path))
        return nullptr;
    QString Error;
    TPackageHandle Package = LoadPackage(Path, Error);
    if (!Package)
        throw EPackageError(Error);
    return Package;
}

void UnloadServerModelPackage(TPackageHandle Package) {
    if (!Package)
        return;
    // A failing finalization still gives the loader's reference back: the
    // server's dependency holds the library anyway.
    try {
        // ClosePackage runs exactly once in both paths, and the finalization's exception goes on
        // to the caller.
        FinalizePackage(Package);
    } catch (...) {
        ClosePackage(Package, true);
        throw;
    }
    ClosePackage(Package, true);
}
