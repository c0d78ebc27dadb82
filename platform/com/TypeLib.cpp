// TypeLib.cpp - reading and writing type-library files (see TypeLib.h).
#include "TypeLib.h"

#include <QHash>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// Writes the uuid as upper-case text without braces, which is the form used for library and type
// uuids in the file; LoadTypeLib reads it back with QUuid::fromString.
QString UuidText(const QUuid& U) {
    return U.toString(QUuid::WithoutBraces).toUpper();
}

// Only the exact single values DISPATCH_PROPERTYGET and DISPATCH_PROPERTYPUT get their own names.
// Anything else, including an or-ed combination such as 2|4 = 6, is written as "method".
QString InvKindText(quint16 K) {
    switch (K) {
    case DISPATCH_PROPERTYGET: return QStringLiteral("propget");
    case DISPATCH_PROPERTYPUT: return QStringLiteral("propput");
    default: return QStringLiteral("method");
    }
}

// The inverse of InvKindText: unknown or empty text falls back to DISPATCH_METHOD. A round trip
// therefore keeps only the three single kinds.
quint16 InvKindOf(const QString& S) {
    if (S == QLatin1String("propget"))
        return DISPATCH_PROPERTYGET;
    if (S == QLatin1String("propput"))
        return DISPATCH_PROPERTYPUT;
    return DISPATCH_METHOD;
}

QJsonArray Strings(const QStringList& L) {
    return QJsonArray::fromStringList(L);
}

// A value that is not an array gives an empty list. An element that is not a string becomes an
// empty string, since QJsonValue::toString answers an empty string for it.
QStringList StringsOf(const QJsonValue& V) {
    QStringList R;
    for (const QJsonValue& E : V.toArray())
        R << E.toString();
    return R;
}

// The IDL text of a compiled-in parameter type.
QString IdlOfComType(const TParamDesc& P, const TTypeLibDesc& Lib) {
    // Maps a compiled-in parameter type to the IDL text stored in a parameter's or result's type
    // field. None gives empty text, which is what marks "no result" in the file.
    switch (P.Type) {
    case TComType::None: return QString();
    case TComType::String: return QStringLiteral("BSTR");
    case TComType::Variant: return QStringLiteral("VARIANT");
    case TComType::Boolean: return QStringLiteral("VARIANT_BOOL");
    case TComType::Integer: return QStringLiteral("long");
    case TComType::Double: return QStringLiteral("double");
    // These six types have no IDL spelling here of their own and take ComTypeName's text
    // unchanged.
    case TComType::Smallint:
    case TComType::Byte:
    case TComType::Single:
    case TComType::Currency:
    case TComType::Date:
    case TComType::Guid: return ComTypeName(P.Type);
    // An interface parameter is named after its declared interface when that interface is among
    // this library's interfaces. Otherwise, or without an IID, it is written as IDispatch*.
    case TComType::Interface:
        if (P.IID)
            if (const TInterfaceDesc* D = Lib.Find(*P.IID))
                return D->Name + QLatin1Char('*');
        return QStringLiteral("IDispatch*");
    }
    // Reached only for a value outside the enumerators, since every TComType case above returns.
    return QString();
}

}  // namespace

// Case-insensitive lookup by name. With duplicate names, the first type in Types wins.
const TTypeLibType* TTypeLibrary::FindType(const QString& TypeName) const {
    for (const TTypeLibType& T : Types)
        if (T.Name.compare(TypeName, Qt::CaseInsensitive) == 0)
            return &T;
    return nullptr;
}

// Builds a throw-away description so the names, member ids and kinds match exactly what
// NewDispInterfaceDesc puts in the first slots. Parameters and results are left empty.
std::vector<TTypeLibFunc> InheritedDispatchFuncs() {
    std::vector<TTypeLibFunc> R;
    const TInterfaceDesc D = NewDispInterfaceDesc(QString(), QUuid());
    for (const TFuncDesc& F : D.Funcs) {
        TTypeLibFunc T;
        T.Name = F.Name;
        T.MemberId = F.MemberId;
        T.InvKind = InvKindText(F.InvKind);
        R.push_back(T);
    }
    return R;
}

TComType ComTypeOfIdl(const QString& IdlType) {
    // simplified() collapses runs of whitespace and the removal then drops every space. For
    // example, " unsigned  char " becomes "unsignedchar", which is the key used for Byte below.
    const QString T = IdlType.simplified().remove(QLatin1Char(' '));
    if (T.isEmpty())
        return TComType::None;
    // Any text ending in a star counts as an interface pointer, whatever its name.
    if (T.endsWith(QLatin1Char('*')))
        return TComType::Interface;
    static const QHash<QString, TComType> Types = {
        {QStringLiteral("BSTR"), TComType::String},          {QStringLiteral("GUID"), TComType::Guid},
        {QStringLiteral("VARIANT"), TComType::Variant},      {QStringLiteral("VARIANT_BOOL"), TComType::Boolean},
        {QStringLiteral("long"), TComType::Integer},         {QStringLiteral("int"), TComType::Integer},
        {QStringLiteral("short"), TComType::Smallint},       {QStringLiteral("unsignedchar"), TComType::Byte},
        {QStringLiteral("double"), TComType::Double},        {QStringLiteral("float"), TComType::Single},
        {QStringLiteral("CURRENCY"), TComType::Currency},    {QStringLiteral("DATE"), TComType::Date},
    };
    // The lookup is case-sensitive; unknown text answers None.
    return Types.value(T, TComType::None);
}

QByteArray TypeLibraryToJson(const TTypeLibrary& Lib) {
    QJsonObject L;
    L[QStringLiteral("name")] = Lib.Name;
    L[QStringLiteral("uuid")] = UuidText(Lib.LibId);
    // Written as "major.minor", for example 1.0. LoadTypeLib splits it at the dot.
    L[QStringLiteral("version")] = QStringLiteral("%1.%2").arg(Lib.MajorVersion).arg(Lib.MinorVersion);
    L[QStringLiteral("helpstring")] = Lib.Help;
    L[QStringLiteral("imports")] = Strings(Lib.Imports);
    QJsonArray Types;
    for (const TTypeLibType& T : Lib.Types) {
        QJsonObject O;
        O[QStringLiteral("kind")] = T.Kind;
        O[QStringLiteral("name")] = T.Name;
        O[QStringLiteral("uuid")] = UuidText(T.Uuid);
        O[QStringLiteral("helpstring")] = T.Help;
        O[QStringLiteral("flags")] = Strings(T.Flags);
        // Only an interface writes a base and functions. Any other kind writes its interface list
        // instead.
        if (T.Kind == QLatin1String("interface")) {
            O[QStringLiteral("base")] = T.Base;
            QJsonArray Funcs;
            for (const TTypeLibFunc& F : T.Functions) {
                QJsonObject FO;
                FO[QStringLiteral("name")] = F.Name;
                // The id is stored as its unsigned 32-bit value so that JSON holds a non-negative
                // number. For example, -4 becomes 4294967292, and LoadTypeLib casts it back
                // through quint32 to -4.
                FO[QStringLiteral("memid")] = static_cast<qint64>(static_cast<quint32>(F.MemberId));
                FO[QStringLiteral("invkind")] = F.InvKind;
                FO[QStringLiteral("flags")] = Strings(F.Flags);
                FO[QStringLiteral("helpstring")] = F.Help;
                QJsonArray Params;
                for (const TTypeLibParam& P : F.Params)
                    Params.append(QJsonObject{{QStringLiteral("name"), P.Name},
                                              {QStringLiteral("type"), P.Type},
                                              {QStringLiteral("flags"), Strings(P.Flags)}});
                FO[QStringLiteral("params")] = Params;
                FO[QStringLiteral("result")] = F.Result;
                Funcs.append(FO);
            }
            O[QStringLiteral("functions")] = Funcs;
        } else {
            QJsonArray Intfs;
            for (const QString& I : T.Interfaces)
                Intfs.append(QJsonObject{{QStringLiteral("name"), I},
                                         {QStringLiteral("default"), I == T.DefaultInterface}});
            O[QStringLiteral("interfaces")] = Intfs;
        }
        Types.append(O);
    }
    QJsonObject Root;
    Root[QStringLiteral("format")] = QString::fromLatin1(TYPELIB_FORMAT);
    Root[QStringLiteral("library")] = L;
    Root[QStringLiteral("types")] = Types;
    return QJsonDocument(Root).toJson(QJsonDocument::Indented);
}

// Turns a compiled-in library description into the file model. Each interface becomes a dual,
// automation-compatible interface based on IDispatch. Its functions are copied in slot order, the
// inherited ones included, so a written file lists them too.
TTypeLibrary TypeLibraryFromDesc(const TTypeLibDesc& Desc, const QString& Help) {
    TTypeLibrary L;
    L.Name = Desc.Name;
    L.LibId = Desc.LibId;
    L.MajorVersion = Desc.MajorVersion;
    L.MinorVersion = Desc.MinorVersion;
    L.Help = Help;
    L.Imports << QStringLiteral("stdole2.tlb");
    for (const TInterfaceDesc* D : Desc.Interfaces) {
        TTypeLibType T;
        T.Kind = QStringLiteral("interface");
        T.Name = D->Name;
        T.Uuid = D->IID;
        T.Help = D->Help;
        T.Flags = QStringList{QStringLiteral("dual"), QStringLiteral("oleautomation")};
        T.Base = QStringLiteral("IDispatch");
        for (const TFuncDesc& F : D->Funcs) {
            TTypeLibFunc TF;
            TF.Name = F.Name;
            TF.MemberId = F.MemberId;
            TF.InvKind = InvKindText(F.InvKind);
            int N = 0;
            for (const TParamDesc& P : F.Params) {
                TTypeLibParam TP;
                // Descriptions carry no parameter names, so names are generated as Param1, Param2
                // and so on.
                TP.Name = QStringLiteral("Param%1").arg(++N);
                TP.Type = IdlOfComType(P, Desc);
                TP.Flags << QStringLiteral("in");
                // N counts from 1, so a parameter is optional once N passes RequiredParams. For
                // example, with three parameters and RequiredParams 1, Param2 and Param3 get
                // "optional".
                if (N > F.RequiredParams)
                    TP.Flags << QStringLiteral("optional");
                TF.Params.push_back(TP);
            }
            // The result goes into the function's result text, not a retval parameter; LoadTypeLib
            // reads it back from there.
            TF.Result = IdlOfComType(F.Result, Desc);
            T.Functions.push_back(TF);
        }
        L.Types.push_back(std::move(T));
    }
    return L;
}

bool SaveTypeLibrary(const TTypeLibrary& Lib, const QString& Path, QString* Error) {
    // QSaveFile writes to a temporary file and replaces Path only on commit. After a failed or
    // short write, commit is never called and the target stays untouched.
    QSaveFile F(Path);
    if (F.open(QIODevice::WriteOnly)) {
        const QByteArray Data = TypeLibraryToJson(Lib);
        if (F.write(Data) == Data.size() && F.commit())
            return true;
    }
    if (Error)
        *Error = F.errorString();
    return false;
}

std::unique_ptr<TTypeLibrary> LoadTypeLib(const QString& Path, QString* Error) {
    // Sets Error when the caller gave one and answers null, so every failure path below returns
    // through it.
    auto Fail = [&](const QString& Text) -> std::unique_ptr<TTypeLibrary> {
        if (Error)
            *Error = Text;
        return nullptr;
    };
    QFile F(Path);
    if (!F.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("%1: %2").arg(Path, F.errorString()));
    QJsonParseError PE{};
    const QJsonDocument Doc = QJsonDocument::fromJson(F.readAll(), &PE);
    // The document must parse and have a JSON object at its root.
    if (PE.error != QJsonParseError::NoError || !Doc.isObject())
        return Fail(QStringLiteral("%1: not a type library (%2)").arg(Path, PE.errorString()));
    const QJsonObject Root = Doc.object();
    // Only files carrying exactly TYPELIB_FORMAT are accepted.
    if (Root.value(QStringLiteral("format")).toString() != QLatin1String(TYPELIB_FORMAT))
        return Fail(QStringLiteral("%1: not a type library of format %2").arg(Path, QLatin1String(TYPELIB_FORMAT)));
    auto Lib = std::make_unique<TTypeLibrary>();
    const QJsonObject L = Root.value(QStringLiteral("library")).toObject();
    Lib->Name = L.value(QStringLiteral("name")).toString();
    Lib->LibId = QUuid::fromString(L.value(QStringLiteral("uuid")).toString());
    // Missing parts read as 0. For example, "2" gives version 2.0 and "2.5" gives 2.5.
    const QStringList Ver = L.value(QStringLiteral("version")).toString().split(QLatin1Char('.'));
    Lib->MajorVersion = static_cast<quint16>(Ver.value(0).toUInt());
    Lib->MinorVersion = static_cast<quint16>(Ver.value(1).toUInt());
    Lib->Help = L.value(QStringLiteral("helpstring")).toString();
    Lib->Imports = StringsOf(L.value(QStringLiteral("imports")));
    // A name and a non-null uuid are required. The uuid is null when the text does not parse.
    if (Lib->Name.isEmpty() || Lib->LibId.isNull())
        return Fail(QStringLiteral("%1: the library has no name or uuid").arg(Path));
    for (const QJsonValue& TV : Root.value(QStringLiteral("types")).toArray()) {
        const QJsonObject O = TV.toObject();
        TTypeLibType T;
        T.Kind = O.value(QStringLiteral("kind")).toString();
        T.Name = O.value(QStringLiteral("name")).toString();
        T.Uuid = QUuid::fromString(O.value(QStringLiteral("uuid")).toString());
        T.Help = O.value(QStringLiteral("helpstring")).toString();
        T.Flags = StringsOf(O.value(QStringLiteral("flags")));
        // The first type with an unknown kind or no name fails the whole load, and nothing partial
        // is returned.
        if ((T.Kind != QLatin1String("interface") && T.Kind != QLatin1String("coclass")) || T.Name.isEmpty())
            return Fail(QStringLiteral("%1: a type has no name or an unknown kind").arg(Path));
        if (T.Kind == QLatin1String("interface")) {
            T.Base = O.value(QStringLiteral("base")).toString();
            for (const QJsonValue& FV : O.value(QStringLiteral("functions")).toArray()) {
                const QJsonObject FO = FV.toObject();
                TTypeLibFunc Fn;
                Fn.Name = FO.value(QStringLiteral("name")).toString();
                Fn.MemberId = static_cast<qint32>(static_cast<quint32>(FO.value(QStringLiteral("memid")).toInteger()));
                Fn.InvKind = FO.value(QStringLiteral("invkind")).toString();
                Fn.Flags = StringsOf(FO.value(QStringLiteral("flags")));
                Fn.Help = FO.value(QStringLiteral("helpstring")).toString();
                for (const QJsonValue& PV : FO.value(QStringLiteral("params")).toArray()) {
                    const QJsonObject PO = PV.toObject();
                    // Fields are filled in the order name, type, flags.
                    Fn.Params.push_back({PO.value(QStringLiteral("name")).toString(),
                                         PO.value(QStringLiteral("type")).toString(),
                                         StringsOf(PO.value(QStringLiteral("flags")))});
                }
                Fn.Result = FO.value(QStringLiteral("result")).toString();
                T.Functions.push_back(std::move(Fn));
            }
        } else {
            for (const QJsonValue& IV : O.value(QStringLiteral("interfaces")).toArray()) {
                const QJsonObject IO = IV.toObject();
                T.Interfaces << IO.value(QStringLiteral("name")).toString();
                // When several entries are marked default, the last one wins.
                if (IO.value(QStringLiteral("default")).toBool())
                    T.DefaultInterface = T.Interfaces.last();
            }
        }
        Lib->Types.push_back(std::move(T));
    }
    // The description: interfaces with their functions mapped to TComType.
    Lib->Desc.Name = Lib->Name;
    // The description is built only after all types are read and checked, so a failed load never
    // leaves one half-built.
    Lib->Desc.LibId = Lib->LibId;
    Lib->Desc.MajorVersion = Lib->MajorVersion;
    Lib->Desc.MinorVersion = Lib->MinorVersion;
    for (const TTypeLibType& T : Lib->Types) {
        if (T.Kind != QLatin1String("interface"))
            continue;
        // Each description is owned by OwnedInterfaces while Desc.Interfaces keeps raw pointers.
        // The pointer is taken before the move, and moving a unique_ptr into the vector keeps the
        // object in place, so the pointers live as long as Lib.
        auto D = std::make_unique<TInterfaceDesc>();
        D->Name = T.Name;
        D->IID = T.Uuid;
        D->Help = T.Help;
        for (const TTypeLibFunc& Fn : T.Functions) {
            TFuncDesc FD;
            FD.Name = Fn.Name;
            FD.MemberId = Fn.MemberId;
            // Stub stays nullptr for every loaded function: these descriptions carry types and ids
            // only.
            FD.InvKind = InvKindOf(Fn.InvKind);
            for (const TTypeLibParam& P : Fn.Params) {
                // A retval parameter becomes the result, with its out-pointer star removed first
                // so that, for example, "BSTR*" maps to String rather than Interface.
                if (P.Flags.contains(QLatin1String("retval"))) {
                    FD.Result.Type = ComTypeOfIdl(P.Type.chopped(P.Type.endsWith(QLatin1Char('*')) ? 1 : 0));
                    continue;
                }
                // The declared interface of an interface parameter is not kept (IID stays null).
                FD.Params.push_back({ComTypeOfIdl(P.Type), nullptr});
                // RequiredParams reaches up to the last non-optional parameter. For example, flags
                // [in], [in, optional], [in] give 3, so the optional middle one still counts as
                // required.
                if (!P.Flags.contains(QLatin1String("optional")))
                    FD.RequiredParams = static_cast<int>(FD.Params.size());
            }
            // An explicit result text, as TypeLibraryToJson writes, overrides a retval parameter's
            // type.
            if (!Fn.Result.isEmpty())
                FD.Result.Type = ComTypeOfIdl(Fn.Result);
            D->Funcs.push_back(std::move(FD));
        }
        Lib->Desc.Interfaces.push_back(D.get());
        Lib->OwnedInterfaces.push_back(std::move(D));
    }
    return Lib;
}
