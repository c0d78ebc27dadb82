// uComServer.h - the sources of an automation server that the COM wizard
// writes for a model package: the class unit c_Impl and list unit Lc_Impl
// of each selected class, the system unit ZorbelSystem_Impl, the unload
// unit P_bdefix (each a header and a source), the library project P.dpr
// that our compiler driver reads, its option file P.dof and the empty
// resource file P.res.
//
// A unit is assembled as one list of lines: its header part, the line
// "// implementation", its source part. SaveUnitPair (UnitFiles.h, shared
// with the Wizard) writes the header (after "#pragma once") and the source
// (after the include of its header).
// Each unit declares its classes in `namespace <unit name>` (the scope of a
// unit), so the system unit's TZCache stands beside the kernel's; kernel
// names are written with "::" where a unit's own could hide them. Every
// unit has `<unit>_Initialize()` and `<unit>_Finalize()` at global scope
// (the library's package entry runs them in the project's order): they
// make and free the unit's class factories.
//
// The classes implement their interface through the slot adapter of the
// import unit (T<I>Slots<Impl, Base>, written by tlibimp), whose slots run
// the class's members of the plain names; the interface's Save() slot runs
// Save_NoParam.
//
// P is the project name (the package name + "_ax"), c a selected class's
// name without its first letter, Lc its list class's name without its
// first letter. All of them must be identifiers: they become unit, file
// and namespace names in the generated text.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// One selected class of the server: c and Lc ("" when the class has no
// registered list class).
struct TComServerClass {
    QString c;
    QString Lc;
};

// -- Class unit (c: the class name without its first letter; ListUnits:
// Lc of every selected class that has a list class, in list order; U: the
// model unit declaring the class; P: the project name). Every name must be
// an identifier (EZorbelError otherwise): names become includes,
// namespaces and classes in the text.

// The head: includes, the namespace, the class up to Get_PropInfo.
QStringList ComClassUnitHead(const QString& c, const QStringList& ListUnits, const QString& U, const QString& P);
// The middle: Save_NoParam's declaration, the end of the class, the
// source's includes and the bodies of _CreateZorbel, c(), Get_PropInfo
// (nil for a name that is no published property) and Save_NoParam.
QStringList ComClassUnitMiddle(const QString& c);
// The end: the unit's initialization (the class factory) and finalization.
QStringList ComClassUnitEnd(const QString& c);

// -- The property lines of a class unit: declarations (ClassUnit) and
// bodies (Impl). The model object is reached through its accessors
// (c()->GetN(), SetN(...)).

// A value property N of the model type T (as the class library names it).
// False (nothing added) when T has no automation type. Integers are
// converted with a range check where the automation type is narrower or
// of other sign: no value wraps silently.
bool ComValuePropertyLines(const QString& c, const QString& N, const QString& T, bool ReadOnly,
                           QStringList& ClassUnit, QStringList& Impl);
// A property N referencing an object of the class T + R. The getter
// answers the wrapper bound to that very object; the setter finds the
// object by its handle (EZorbelError when the handle stands for none,
// EInvalidCast for another class; nothing changes then).
void ComZorbelPropertyLines(const QString& c, const QString& N, const QString& R, bool ReadOnly,
                            QStringList& ClassUnit, QStringList& Impl);
// A (read-only) property N holding a list of the list class T + M.
void ComListPropertyLines(const QString& c, const QString& N, const QString& M, QStringList& ClassUnit,
                          QStringList& Impl);

// The list unit of the list class T + Lc whose items are T + c.
QStringList ComListUnit(const QString& Lc, const QString& c, const QString& U, const QString& P);
// The system unit ZorbelSystem_Impl: the views, the library's name, the
// kernel's class references and the eight fixed factories.
QStringList ComSystemUnit(const QString& P);

// The unload unit's lines, header part then source part, split at the
// implementation line (the header gets "#pragma once" first, the source
// "#include "P_bdefix.h"" first when saved). DllCanUnloadNow asks the
// server first and releases the objects' links and clears the cache only
// when the answer is S_OK: a query while clients still hold wrappers
// leaves their objects and unsaved edits alone.
QStringList ComBdeFixUnit(const QString& P);

// The library project's lines: its units in compile order (the unload
// unit, the import unit, the system unit, then each class's unit followed
// by its list class's unit), the exports and the resources.
QStringList ComProjectSource(const QString& P, const std::vector<TComServerClass>& Classes);

// The option file's five lines; D without a trailing "/" (one is cut).
QStringList ComProjectOptions(QString D);

// The 32 bytes of an empty resource file.
QByteArray ComProjectResource();

// Writes P_bdefix.h/.cpp, P.dpr, P.dof and P.res beside ProjectPath (any
// extension), logging a line break, the caption and the path of each
// through Log. Nothing at all when InProcess is false (an out-of-process
// server has no project of its own here). EFCreateError when a file
// cannot be written; EZorbelError before anything is written when a name
// is no identifier.
void WriteProjectFiles(const QString& ProjectPath, bool InProcess, const std::vector<TComServerClass>& Classes,
                       const std::function<void(const QString&)>& Log);
