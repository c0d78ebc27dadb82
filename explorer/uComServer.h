// uComServer.h - the project files of an automation server that the COM
// wizard writes for a model package: the unload unit P_bdefix (header and
// source), the library project P.dpr that our compiler driver reads, its
// option file P.dof and the empty resource file P.res.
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
