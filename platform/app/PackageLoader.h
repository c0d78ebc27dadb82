// PackageLoader.h - the one package loader: loads packages (shared
// libraries with the entry points of PackageEntry.h) by absolute path into
// the process and unloads them again, so that they are really unmapped.
//
// Load: dlopen(path, RTLD_NOW | RTLD_LOCAL), then the package's
// initialization (its units register their classes). A library that cannot
// be opened or lacks an entry point answers dlerror()'s text; a failing
// initialization answers its message (the package already undid its units)
// and the library is closed again.
// Unload: the package's finalization (its units unregister their classes),
// then dlclose, after which dlopen(path, RTLD_NOLOAD) must answer null;
// when it does not, that handle is closed and a debug line is written.
//
// States of a TPackage: loaded (initialized) -> finalized -> closed (freed).
// A finalization that fails leaves the package finalized (each unit ran
// once) and still mapped; the caller decides whether to close it.
//
// GUI thread only.
#pragma once

#include "Exceptions.h"

#include <QString>

Z_EXCEPTION_CLASS(EPackageError, Exception);

struct TPackage;
// A loaded package; nullptr for none. Owned by the loader until ClosePackage.
using TPackageHandle = TPackage*;

// Loads and initializes the package at AbsolutePath. Answers its handle, or
// nullptr with Error set to the reason; nothing stays loaded then.
TPackageHandle LoadPackage(const QString& AbsolutePath, QString& Error);

// Runs the package's finalization (once; later calls do nothing). Raises
// EPackageError with the finalization's message when a unit failed.
void FinalizePackage(TPackageHandle Package);

// Closes the library and frees the handle (nothing for nullptr). Answers
// whether the library left the process; a library still mapped gets a debug
// line unless Shared (another library depends on it, so it stays by design).
bool ClosePackage(TPackageHandle Package, bool Shared = false);

// Keeps a finalized package mapped for the rest of the process (objects
// still use its classes): the loader holds the handle; the caller forgets it.
void KeepPackageMapped(TPackageHandle Package);

// FinalizePackage, then ClosePackage. When the finalization raises, the
// package stays loaded and the error propagates.
void UnloadPackage(TPackageHandle Package);

// True when the process holds a library of the file at Path (by any path
// that names the same file).
bool ModuleLoaded(const QString& Path);

// True when Address lies in the package's library.
bool PackageContains(TPackageHandle Package, const void* Address);

// The path the package was loaded from.
QString PackagePath(TPackageHandle Package);
