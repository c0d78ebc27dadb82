// Z_DsgnIntf.h - the registry of persistent classes.
//
// The process-wide list of (persistent class, list class) pairs, in
// registration order. Every generated class unit of a model package
// registers its pairs when the package loads and removes them when it
// unloads, so the registry always shows the classes of the packages loaded
// now. The Explorer enumerates it; the dataset and the property access by
// name find classes in it by name.
//
// State: no registry -> created by the first ZRegisterClass -> pairs come
// and go -> freed by the unit's finalization (which does not touch the
// cache). The registry owns its pairs, not the classes.
//
// Invariant kept by registration: no two pairs registered by different
// calls carry class names that are equal without regard to case. (Two pairs
// of one call are not checked against each other.)
//
// GUI thread only (packages load and unload there); no lock.
#pragma once

#include "Z_Base.h"

#include <QString>
#include <initializer_list>
#include <span>

// Debug lines and messages of the registry.
inline constexpr char RSF_DSGN_REGISTERED[] = "ZRegisterClass: [%s] registered";
inline constexpr char RSF_DSGN_UNREGISTERED[] = "ZUnRegisterClass: [%s] unregistered";
inline constexpr char RSF_DSGN_ALREADYREGISTERED[] = "Zorbel class %s is already registered.";
inline constexpr char RSF_DSGN_ALREADYREGISTEREDMANY[] = "Zorbel classes %s are already registered.";
// Refusals of bad arguments (nothing is registered then).
inline constexpr char RSF_DSGN_COUNTMISMATCH[] =
    "ZRegisterClass: the number of classes (%d) differs from the number of list classes (%d)";
inline constexpr char RSF_DSGN_NILCLASS[] = "ZRegisterClass: the class at index %d is nil";

// Registers the pairs (ZorbelClasses[i], ListClasses[i]): all of them or
// none. Refused, with nothing registered:
//  - ERangeError "ZRegisterClass: the number of classes (%d) differs from
//    the number of list classes (%d)" when the arrays differ in length;
//  - EZDesignError "ZRegisterClass: the class at index %d is nil" for a nil
//    persistent class (a nil list class is accepted);
//  - EZDesignError "Zorbel class %s is already registered." when one of
//    the classes is named like a registered one (any case), or "Zorbel
//    classes %s are already registered." when several are: their names in
//    array order, the last two joined by " and ", the others by ", ".
// Otherwise each pair is appended in array order after the debug line
// "ZRegisterClass: [%s] registered" (class name). Creates the registry when
// there is none.
void ZRegisterClass(std::span<const TZorbelClass> ZorbelClasses, std::span<const TZorbelListClass> ListClasses);
inline void ZRegisterClass(std::initializer_list<TZorbelClass> ZorbelClasses,
                           std::initializer_list<TZorbelListClass> ListClasses) {
    ZRegisterClass(std::span<const TZorbelClass>(ZorbelClasses.begin(), ZorbelClasses.size()),
                   std::span<const TZorbelListClass>(ListClasses.begin(), ListClasses.size()));
}

// Unregisters each class of ZorbelClasses in array order (nothing at all
// when no registry exists): the first pair holding that very class (by
// identity, not name) is found - a class without a pair is skipped
// silently; when a system object exists (none is created), the class's
// cached objects are freed without saving them (ClearCache with soAll,
// filtered to exactly that class), so their unsaved changes are lost; then
// the pair leaves the registry (later pairs move up) and the debug line
// "ZUnRegisterClass: [%s] unregistered" (class name) is written.
// An object that refuses destruction (counted references) ends the call
// with its silent abort (EAbort): that class's pair and those of the
// classes after it stay registered.
void ZUnRegisterClass(std::span<const TZorbelClass> ZorbelClasses);
inline void ZUnRegisterClass(std::initializer_list<TZorbelClass> ZorbelClasses) {
    ZUnRegisterClass(std::span<const TZorbelClass>(ZorbelClasses.begin(), ZorbelClasses.size()));
}

// The first registered persistent class whose name equals Name without
// regard to case, or nullptr.
TZorbelClass ZFindZorbelClass(const QString& Name);
// The list class of the last registered pair whose persistent class is
// named Name without regard to case, or nullptr.
TZorbelListClass ZFindZorbelListClass(const QString& Name);
// The number of pairs; 0 when nothing was ever registered.
int ZGetRegisteredClassCount();
// The persistent class / list class of pair Index (from 0). nullptr when
// nothing was ever registered; otherwise EListError "List index out of
// bounds (%d)" outside 0..ZGetRegisteredClassCount()-1.
TZorbelClass ZGetRegisteredZorbelClass(int Index);
TZorbelListClass ZGetRegisteredZorbelListClass(int Index);

// Unit start-up and shut-down (counted; see Zorbels5.h). The finalization
// frees the registry and its pairs.
void Z_DsgnIntf_Initialize();
void Z_DsgnIntf_Finalize();
