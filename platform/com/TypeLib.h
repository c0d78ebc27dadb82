// TypeLib.h - type-library files: our own JSON format ("zorbels-tlb/1"),
// written by the IDL compiler (tools/midl) and by the SDK build for the
// kernel's library, and read back by LoadTypeLib.
//
// File layout: {"format": "zorbels-tlb/1", "library": {name, uuid, version
// "major.minor", helpstring, imports [file names]}, "types": [...]} with
// the types in IDL order. An interface: {kind "interface", name, uuid,
// helpstring, flags [..], base, functions [...]}, its functions in slot
// order (IUnknown's three and IDispatch's four first, member ids
// 0x60000000...); a function: {name, memid, invkind "method" | "propget" |
// "propput", flags [..], params [{name, type, flags}], result type ("" for
// none)}. A coclass: {kind "coclass", name, uuid, helpstring, flags,
// interfaces [{name, default}]}. Types are IDL type texts ("long", "BSTR",
// "IZorbel*", ...).
#pragma once

#include "ComObj.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <vector>

inline constexpr char TYPELIB_FORMAT[] = "zorbels-tlb/1";

struct TTypeLibParam {
    QString Name;
    QString Type;       // IDL text
    QStringList Flags;  // in, out, retval, optional, defaultvalue(n)
};

struct TTypeLibFunc {
    QString Name;
    qint32 MemberId = 0;
    QString InvKind;    // "method", "propget", "propput"
    QStringList Flags;  // the other attributes (helpstring excluded)
    QString Help;
    std::vector<TTypeLibParam> Params;
    QString Result;     // IDL text; "" for none
};

struct TTypeLibType {
    QString Kind;       // "interface" or "coclass"
    QString Name;
    QUuid Uuid;
    QString Help;
    QStringList Flags;
    QString Base;                        // interface: "IDispatch"
    std::vector<TTypeLibFunc> Functions; // interface, slot order
    QStringList Interfaces;              // coclass: member interfaces
    QString DefaultInterface;            // coclass
};

// A whole type library as the file holds it.
struct TTypeLibrary {
    QString Name;
    QUuid LibId;
    quint16 MajorVersion = 1;
    quint16 MinorVersion = 0;
    QString Help;
    QStringList Imports;
    std::vector<TTypeLibType> Types;

    // The ITypeLib-like description: each interface as a TInterfaceDesc
    // (types mapped to TComType; no invoke stubs). Built by LoadTypeLib.
    TTypeLibDesc Desc;
    std::vector<std::unique_ptr<TInterfaceDesc>> OwnedInterfaces;

    // The type named Name (any case), or nullptr.
    const TTypeLibType* FindType(const QString& Name) const;
};

// The seven inherited functions (IUnknown's three, IDispatch's four).
std::vector<TTypeLibFunc> InheritedDispatchFuncs();

// The library as JSON text (UTF-8, indented).
QByteArray TypeLibraryToJson(const TTypeLibrary& Lib);
// The file form of a compiled-in description (the kernel's library):
// interfaces only, types written as IDL texts.
TTypeLibrary TypeLibraryFromDesc(const TTypeLibDesc& Desc, const QString& Help);
// Writes Lib to Path atomically (QSaveFile); false with Error on failure.
bool SaveTypeLibrary(const TTypeLibrary& Lib, const QString& Path, QString* Error);

// Reads a type-library file and builds its description. nullptr (Error
// set) when the file is missing, not JSON, not of our format or malformed.
std::unique_ptr<TTypeLibrary> LoadTypeLib(const QString& Path, QString* Error = nullptr);

// The TComType an IDL type text travels as (None for "" or unknown).
TComType ComTypeOfIdl(const QString& IdlType);
