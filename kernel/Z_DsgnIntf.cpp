// Z_DsgnIntf.cpp - the registry of persistent classes.
#include "Z_DsgnIntf.h"

#include "Z_Cache.h"
#include "Z_Debug.h"
#include "Z_System.h"
#include "Z_Utils.h"

#include <algorithm>
#include <vector>

namespace {

int UnitUsers = 0;  // modules that use the unit; the first and last do the work

// One registered pair.
struct TZRegisteredClass {
    TZorbelClass ZorbelClass = nullptr;
    TZorbelListClass ListClass = nullptr;
};

// The registry: nullptr until the first registration, freed by the
// finalization. Registration order.
std::vector<TZRegisteredClass>* TheRegistry = nullptr;

bool SameName(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

// The pair at Index; EListError outside the registry (which must exist).
const TZRegisteredClass& PairAt(int Index) {
    if (Index < 0 || Index >= static_cast<int>(TheRegistry->size()))
        RaiseListIndexError(Index);
    return (*TheRegistry)[static_cast<size_t>(Index)];
}

}  // namespace

void ZRegisterClass(std::span<const TZorbelClass> ZorbelClasses, std::span<const TZorbelListClass> ListClasses) {
    // Every argument is checked before anything is registered.
    if (ZorbelClasses.size() != ListClasses.size())
        throw ERangeError(Format(QString::fromUtf8(RSF_DSGN_COUNTMISMATCH),
                                 {static_cast<qint64>(ZorbelClasses.size()), static_cast<qint64>(ListClasses.size())}));
    for (size_t I = 0; I < ZorbelClasses.size(); ++I)
        if (!ZorbelClasses[I])
            throw EZDesignError(QString::fromUtf8(RSF_DSGN_NILCLASS), {static_cast<qint64>(I)});
    if (!TheRegistry)
        TheRegistry = new std::vector<TZRegisteredClass>();
    // The names already registered, collected from the last class to the
    // first: the first found stands alone, the second goes in front with
    // " and ", every further one in front with ", ".
    QString Names;
    int Found = 0;
    for (size_t I = ZorbelClasses.size(); I-- > 0;) {
        const QString& Name = ZorbelClasses[I]->ClassName();
        if (!ZFindZorbelClass(Name))
            continue;
        ++Found;
        if (Found == 1)
            Names = Name;
        else if (Found == 2)
            Names = Name + QStringLiteral(" and ") + Names;
        else
            Names = Name + QStringLiteral(", ") + Names;
    }
    if (Found == 1)
        throw EZDesignError(QString::fromUtf8(RSF_DSGN_ALREADYREGISTERED), {Names});
    if (Found > 1)
        throw EZDesignError(QString::fromUtf8(RSF_DSGN_ALREADYREGISTEREDMANY), {Names});
    TheRegistry->reserve(TheRegistry->size() + ZorbelClasses.size());
    for (size_t I = 0; I < ZorbelClasses.size(); ++I) {
        DbgReport(QString::fromUtf8(RSF_DSGN_REGISTERED), {ZorbelClasses[I]->ClassName()});
        TheRegistry->push_back({ZorbelClasses[I], ListClasses[I]});
    }
}

void ZUnRegisterClass(std::span<const TZorbelClass> ZorbelClasses) {
    if (!TheRegistry)
        return;
    for (const TZorbelClass Cls : ZorbelClasses) {
        auto It = std::find_if(TheRegistry->begin(), TheRegistry->end(),
                               [Cls](const TZRegisteredClass& Pair) { return Pair.ZorbelClass == Cls; });
        if (It == TheRegistry->end())
            continue;
        // The objects of a class that goes away cannot stay in the cache:
        // its code may be unloaded next. Never creates a system object.
        if (ZorbelSystemPresent())
            if (TZorbelCache* Cache = ZorbelSystem()->Cache()) {
                Cache->ClearCache(soAll, true, false, Cls);
                // Its emptied class cache goes too, so nothing of the
                // kernel points at the class record any more.
                Cache->RemoveClassCache(Cls);
            }
        // The cache's work may have run code that changed the registry:
        // find the pair again before removing it.
        It = std::find_if(TheRegistry->begin(), TheRegistry->end(),
                          [Cls](const TZRegisteredClass& Pair) { return Pair.ZorbelClass == Cls; });
        if (It == TheRegistry->end())
            continue;
        const QString Name = Cls->ClassName();
        TheRegistry->erase(It);
        DbgReport(QString::fromUtf8(RSF_DSGN_UNREGISTERED), {Name});
    }
}

TZorbelClass ZFindZorbelClass(const QString& Name) {
    if (!TheRegistry)
        return nullptr;
    for (const TZRegisteredClass& Pair : *TheRegistry)
        if (SameName(Pair.ZorbelClass->ClassName(), Name))
            return Pair.ZorbelClass;
    return nullptr;
}

TZorbelListClass ZFindZorbelListClass(const QString& Name) {
    if (!TheRegistry)
        return nullptr;
    for (auto It = TheRegistry->rbegin(); It != TheRegistry->rend(); ++It)
        if (SameName(It->ZorbelClass->ClassName(), Name))
            return It->ListClass;
    return nullptr;
}

int ZGetRegisteredClassCount() { return TheRegistry ? static_cast<int>(TheRegistry->size()) : 0; }

TZorbelClass ZGetRegisteredZorbelClass(int Index) {
    return TheRegistry ? PairAt(Index).ZorbelClass : nullptr;
}

TZorbelListClass ZGetRegisteredZorbelListClass(int Index) {
    return TheRegistry ? PairAt(Index).ListClass : nullptr;
}

// ---------------------------------------------------------------------------
// Unit start-up and shut-down.

void Z_DsgnIntf_Initialize() {
    if (UnitUsers++ > 0)
        return;
}

void Z_DsgnIntf_Finalize() {
    if (UnitUsers == 0 || --UnitUsers > 0)
        return;
    delete TheRegistry;
    TheRegistry = nullptr;
}
