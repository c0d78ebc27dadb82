// TlbImport.h - the type-library importer behind tlibimp: reads a type
// library file ("zorbels-tlb/1", as the IDL compiler writes it) and writes
// the C++ import unit <library>_TLB.h/.cpp that a server and its clients
// compile against.
//
// The import unit has the shape of the kernel's Zorbels3_TLB: the library
// id LIBID_<library>, IID_<interface> and CLASS_<coclass> as the IDL
// spells them, each interface as an abstract class of HRESULT slots in
// type-library order (get_X / put_X for a property X, raw_X for a method
// X, the retval parameter last as the result pointer, default values
// kept), its description for dispatch (built from the slots' member
// pointers), a slot adapter template T<interface>Slots<Impl, Base> that
// runs Impl's member of the plain name (Get_X, Set_X, X) in the safecall
// frame, a dispatch-only twin <interface>Disp, and Co<coclass>::Create().
// Interfaces of imported libraries (the kernel's zorbels3) come from
// Zorbels3_TLB.h; no unit is written for an imported library.
#pragma once

#include "TypeLib.h"

#include <QString>

namespace tlbimp {

// The import unit's header and source. False with Error set when a type
// cannot be mapped (an unknown type name, a name that is no identifier).
bool GenerateImportUnit(const TTypeLibrary& Lib, QString* Header, QString* Source, QString* Error);

// The whole tool: reads TlbPath, writes <Dir>/<library>_TLB.h and .cpp.
// False with Error set on failure, in which case nothing is written.
bool ImportTypeLibrary(const QString& TlbPath, const QString& Dir, QString* Error);

}  // namespace tlbimp
