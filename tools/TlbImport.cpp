// TlbImport.cpp - reading a type-library file and writing its import unit.
#include "TlbImport.h"

#include "Zorbels3_TLB.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

namespace tlbimp {

namespace {

// Member ids from here on belong to IUnknown's and IDispatch's seven
// inherited members, which every interface repeats first in the file.
constexpr quint32 INHERITED_MEMBER_IDS = 0x60000000u;

// A failure with its text (caught inside this unit only).
struct TImportError {
    QString Text;
};

[[noreturn]] void Fail(const QString& Text) { throw TImportError{Text}; }

bool IsIdentifier(const QString& S) {
    static const QRegularExpression Re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return Re.match(S).hasMatch();
}

QString Identifier(const QString& S, const char* What) {
    if (!IsIdentifier(S))
        Fail(QStringLiteral("%1 is no identifier: \"%2\"").arg(QLatin1String(What), S));
    return S;
}

// ---------------------------------------------------------------------------
// Types.

// How an IDL type travels in C++.
struct TCpp {
    QString Value;     // the value type: "QString", "qint32", "IZorbel*"
    QString Kind;      // its automation type: a TComType member's name
    bool Interface = false;
    QString IntfName;  // interface types: "IZorbel"
    bool ByRef = false;  // passed as const T& when in
};

class TTypeMap {
public:
    explicit TTypeMap(const TTypeLibrary& Lib) {
        for (const TTypeLibType& T : Lib.Types)
            if (T.Kind == QLatin1String("interface"))
                FOwn.insert(T.Name);
        for (const TInterfaceDesc* D : Zorbels3TypeLib().Interfaces)
            FImported.insert(D->Name);
    }

    bool IsInterface(const QString& Name) const {
        return FOwn.contains(Name) || FImported.contains(Name) || Name == QLatin1String("IDispatch") ||
               Name == QLatin1String("IUnknown");
    }
    bool HasTwin(const QString& Name) const { return FOwn.contains(Name) || FImported.contains(Name); }

    // The C++ form of a value type (no pointer level beyond an interface's).
    TCpp Map(const QString& Idl) const {
        static const QHash<QString, std::pair<QString, QString>> Base = {
            {QStringLiteral("BSTR"), {QStringLiteral("QString"), QStringLiteral("String")}},
            {QStringLiteral("VARIANT_BOOL"), {QStringLiteral("qint16"), QStringLiteral("Boolean")}},
            {QStringLiteral("long"), {QStringLiteral("qint32"), QStringLiteral("Integer")}},
            {QStringLiteral("int"), {QStringLiteral("qint32"), QStringLiteral("Integer")}},
            {QStringLiteral("short"), {QStringLiteral("qint16"), QStringLiteral("Smallint")}},
            {QStringLiteral("unsigned char"), {QStringLiteral("quint8"), QStringLiteral("Byte")}},
            {QStringLiteral("double"), {QStringLiteral("double"), QStringLiteral("Double")}},
            {QStringLiteral("float"), {QStringLiteral("float"), QStringLiteral("Single")}},
            {QStringLiteral("CURRENCY"), {QStringLiteral("Currency"), QStringLiteral("Currency")}},
            {QStringLiteral("DATE"), {QStringLiteral("TDateTime"), QStringLiteral("Date")}},
            {QStringLiteral("GUID"), {QStringLiteral("QUuid"), QStringLiteral("Guid")}},
            {QStringLiteral("VARIANT"), {QStringLiteral("Variant"), QStringLiteral("Variant")}},
        };
        const QString T = Idl.trimmed();
        TCpp R;
        if (const auto It = Base.constFind(T); It != Base.cend()) {
            R.Value = It->first;
            R.Kind = It->second;
            R.ByRef = R.Value == QLatin1String("QString") || R.Value == QLatin1String("Variant") ||
                      R.Value == QLatin1String("QUuid");
            return R;
        }
        if (T.endsWith(QLatin1Char('*'))) {
            const QString Name = T.chopped(1).trimmed();
            if (IsIdentifier(Name) && IsInterface(Name)) {
                R.Value = Name + QLatin1Char('*');
                R.Kind = QStringLiteral("Interface");
                R.Interface = true;
                R.IntfName = Name;
                return R;
            }
        }
        Fail(QStringLiteral("unknown type \"%1\"").arg(Idl));
    }

    // An out parameter's pointee: "long*" -> long, "IZorbel**" -> IZorbel*.
    TCpp MapOut(const QString& Idl) const {
        const QString T = Idl.trimmed();
        if (!T.endsWith(QLatin1Char('*')))
            Fail(QStringLiteral("out parameter of type \"%1\" is no pointer").arg(Idl));
        return Map(T.chopped(1));
    }

private:
    QSet<QString> FOwn;
    QSet<QString> FImported;
};

bool HasFlag(const TTypeLibParam& P, const char* Flag) {
    for (const QString& F : P.Flags)
        if (F.compare(QLatin1String(Flag), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The default value of P as C++ text, or "" for none.
QString DefaultOf(const TTypeLibParam& P, const TCpp& Type) {
    static const QRegularExpression Re(QStringLiteral("^defaultvalue\\((.*)\\)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    for (const QString& F : P.Flags) {
        const auto M = Re.match(F.trimmed());
        if (!M.hasMatch())
            continue;
        const QString V = M.captured(1).trimmed();
        static const QRegularExpression Number(QStringLiteral("^[-+]?[0-9]+(\\.[0-9]+)?$"));
        if (Number.match(V).hasMatch()) {
            if (Type.Value == QLatin1String("Variant"))
                return QStringLiteral("Variant(%1)").arg(V);
            return V;
        }
        Fail(QStringLiteral("unsupported default value %1 of parameter %2").arg(V, P.Name));
    }
    return QString();
}

// One member as the generated text needs it.
struct TMember {
    const TTypeLibFunc* Func = nullptr;
    QString Slot;        // get_X, put_X, raw_X
    QString ImplName;    // Get_X, Set_X, X
    QString TwinName;    // X, SetX, X
    quint16 Kind = 0;    // DISPATCH_*
    std::vector<std::pair<TCpp, QString>> In;  // in parameters: type, name
    QStringList Defaults;                      // per in parameter, "" for none
    bool HasResult = false;
    TCpp Result;
    QString ResultName;
    int Optional = 0;
};

TMember MemberOf(const TTypeLibFunc& F, const TTypeMap& Types) {
    TMember M;
    M.Func = &F;
    const QString Name = Identifier(F.Name, "member name");
    if (F.InvKind == QLatin1String("propget")) {
        M.Slot = QStringLiteral("get_") + Name;
        M.ImplName = QStringLiteral("Get_") + Name;
        M.TwinName = Name;
        M.Kind = DISPATCH_PROPERTYGET;
    } else if (F.InvKind == QLatin1String("propput")) {
        M.Slot = QStringLiteral("put_") + Name;
        M.ImplName = QStringLiteral("Set_") + Name;
        M.TwinName = QStringLiteral("Set") + Name;
        M.Kind = DISPATCH_PROPERTYPUT;
    } else if (F.InvKind == QLatin1String("method")) {
        M.Slot = QStringLiteral("raw_") + Name;
        M.ImplName = Name;
        M.TwinName = Name;
        M.Kind = DISPATCH_METHOD;
    } else {
        Fail(QStringLiteral("member %1 has unknown kind \"%2\"").arg(Name, F.InvKind));
    }
    for (size_t I = 0; I < F.Params.size(); ++I) {
        const TTypeLibParam& P = F.Params[I];
        const QString PName = Identifier(P.Name, "parameter name");
        if (HasFlag(P, "retval")) {
            if (I + 1 != F.Params.size())
                Fail(QStringLiteral("retval parameter %1 of %2 is not the last").arg(PName, Name));
            M.HasResult = true;
            M.Result = Types.MapOut(P.Type);
            M.ResultName = PName;
            continue;
        }
        if (HasFlag(P, "out"))
            Fail(QStringLiteral("out parameter %1 of %2 is not the retval").arg(PName, Name));
        const TCpp T = Types.Map(P.Type);
        M.In.emplace_back(T, PName);
        const QString Def = DefaultOf(P, T);
        M.Defaults << Def;
        if (!Def.isEmpty() || HasFlag(P, "optional"))
            ++M.Optional;
        else if (M.Optional > 0)
            Fail(QStringLiteral("parameter %1 of %2 without default after optional ones").arg(PName, Name));
    }
    if (M.Kind == DISPATCH_PROPERTYGET && !M.HasResult)
        Fail(QStringLiteral("property %1 has no retval").arg(Name));
    if (M.Kind == DISPATCH_PROPERTYPUT && (M.HasResult || M.In.empty()))
        Fail(QStringLiteral("property put %1 takes no value").arg(Name));
    return M;
}

QString InDecl(const TCpp& T, const QString& Name) {
    if (T.ByRef)
        return QStringLiteral("const %1& %2").arg(T.Value, Name);
    return QStringLiteral("%1 %2").arg(T.Value, Name);
}

// The slot's parameter list.
QString SlotParams(const TMember& M, bool WithDefaults) {
    QStringList P;
    for (size_t I = 0; I < M.In.size(); ++I) {
        QString D = InDecl(M.In[I].first, M.In[I].second);
        // C++ allows no default before the result pointer: there the
        // default stays as a comment (the late-bound twin applies it).
        if (WithDefaults && !M.Defaults[int(I)].isEmpty())
            D += M.HasResult ? QStringLiteral(" /* = %1 */").arg(M.Defaults[int(I)])
                             : QStringLiteral(" = ") + M.Defaults[int(I)];
        P << D;
    }
    if (M.HasResult)
        P << QStringLiteral("%1* %2").arg(M.Result.Value, M.ResultName);
    return P.join(QStringLiteral(", "));
}

QString ArgNames(const TMember& M) {
    QStringList A;
    for (const auto& [T, Name] : M.In)
        A << Name;
    return A.join(QStringLiteral(", "));
}

// -- The late-bound twin: strings, Booleans, integers, doubles, variants
// and interfaces keep their types; the others travel as variants.

QString TwinType(const TCpp& T, const TTypeMap& Types) {
    if (T.Interface)
        return Types.HasTwin(T.IntfName) ? T.IntfName + QStringLiteral("Disp") : QStringLiteral("ZComPtr<IDispatch>");
    if (T.Value == QLatin1String("QString") || T.Value == QLatin1String("qint32") ||
        T.Value == QLatin1String("double"))
        return T.Value;
    if (T.Kind == QLatin1String("Boolean"))
        return QStringLiteral("bool");
    return QStringLiteral("Variant");
}

QString TwinParam(const TCpp& T, const TTypeMap& Types, const QString& Name) {
    if (T.Interface)
        return QStringLiteral("IDispatch* ") + Name;
    const QString Ty = TwinType(T, Types);
    if (Ty == QLatin1String("QString") || Ty == QLatin1String("Variant"))
        return QStringLiteral("const %1& %2").arg(Ty, Name);
    return Ty + QLatin1Char(' ') + Name;
}

// " = <default>" for a twin's parameter declaration, or "".
QString TwinDefault(const TCpp& T, const TTypeMap& Types, const QString& Default) {
    if (Default.isEmpty())
        return QString();
    if (TwinType(T, Types) == QLatin1String("Variant") && !Default.startsWith(QLatin1String("Variant(")))
        return QStringLiteral(" = Variant(%1)").arg(Default);
    return QStringLiteral(" = ") + Default;
}

QString TwinArg(const TCpp& T, const TTypeMap& Types, const QString& Name) {
    if (T.Interface)
        return QStringLiteral("Variant(static_cast<IInterface*>(%1), true)").arg(Name);
    const QString Ty = TwinType(T, Types);
    if (Ty == QLatin1String("QString"))
        return QStringLiteral("Variant::FromOleStr(%1)").arg(Name);
    if (Ty == QLatin1String("Variant"))
        return Name;
    return QStringLiteral("Variant(%1)").arg(Name);
}

QString TwinResult(const TCpp& T, const TTypeMap& Types, const QString& Expr) {
    if (T.Interface)
        return Types.HasTwin(T.IntfName) ? QStringLiteral("%1Disp(DispOf(%2))").arg(T.IntfName, Expr)
                                         : QStringLiteral("DispOf(%1)").arg(Expr);
    const QString Ty = TwinType(T, Types);
    if (Ty == QLatin1String("QString"))
        return Expr + QStringLiteral(".ToString()");
    if (Ty == QLatin1String("qint32"))
        return Expr + QStringLiteral(".ToInteger()");
    if (Ty == QLatin1String("double"))
        return Expr + QStringLiteral(".ToDouble()");
    if (Ty == QLatin1String("bool"))
        return Expr + QStringLiteral(".ToBoolean()");
    return Expr;
}

// ", TComType::..." for every parameter (the result last) when one of
// them is short or DATE, whose C++ types (qint16, double) would otherwise
// describe them as VARIANT_BOOL and double; "" otherwise.
QString ExplicitKinds(const TMember& M) {
    QStringList Kinds;
    bool Needed = false;
    auto Add = [&](const TCpp& T) {
        Kinds << QStringLiteral("TComType::") + T.Kind;
        Needed = Needed || T.Kind == QLatin1String("Smallint") || T.Kind == QLatin1String("Date");
    };
    for (const auto& [T, Name] : M.In)
        Add(T);
    if (M.HasResult)
        Add(M.Result);
    return Needed ? QStringLiteral(", ") + Kinds.join(QStringLiteral(", ")) : QString();
}

// The slot adapter's body for one member.
QString AdapterBody(const TMember& M) {
    const QString Call = QStringLiteral("static_cast<Impl*>(this)->%1(%2)").arg(M.ImplName, ArgNames(M));
    if (!M.HasResult)
        return QStringLiteral("return SafeCall([&] { %1; });").arg(Call);
    QString Value = Call;
    if (M.Result.Kind == QLatin1String("Boolean"))
        Value = QStringLiteral("static_cast<qint16>(%1 ? -1 : 0)").arg(Call);
    else if (!M.Result.Interface)
        Value = QStringLiteral("static_cast<%1>(%2)").arg(M.Result.Value, Call);
    return QStringLiteral("return SafeCallResult(%1, [&] { return %2; });").arg(M.ResultName, Value);
}

struct TIntf {
    const TTypeLibType* Type = nullptr;
    std::vector<TMember> Members;
};

QString Generate(const TTypeLibrary& Lib, QString* SourceOut) {
    const QString LibName = Identifier(Lib.Name, "library name");
    const TTypeMap Types(Lib);
    std::vector<TIntf> Intfs;
    std::vector<std::pair<const TTypeLibType*, QString>> CoClasses;  // with the default interface
    QSet<QString> Names;
    for (const TTypeLibType& T : Lib.Types) {
        Identifier(T.Name, "type name");
        if (Names.contains(T.Name.toLower()))
            Fail(QStringLiteral("type %1 declared twice").arg(T.Name));
        Names.insert(T.Name.toLower());
        if (T.Kind == QLatin1String("interface")) {
            if (T.Base != QLatin1String("IDispatch"))
                Fail(QStringLiteral("interface %1 derives from %2, not IDispatch").arg(T.Name, T.Base));
            TIntf I{&T, {}};
            for (const TTypeLibFunc& F : T.Functions)
                if (static_cast<quint32>(F.MemberId) < INHERITED_MEMBER_IDS)
                    I.Members.push_back(MemberOf(F, Types));
            Intfs.push_back(std::move(I));
        } else if (T.Kind == QLatin1String("coclass")) {
            // Without a flagged default the first interface is the default.
            const QString Default = T.DefaultInterface.isEmpty() ? T.Interfaces.value(0) : T.DefaultInterface;
            if (!IsIdentifier(Default) || !Types.IsInterface(Default))
                Fail(QStringLiteral("coclass %1 has no known default interface").arg(T.Name));
            CoClasses.emplace_back(&T, Default);
        } else {
            Fail(QStringLiteral("type %1 has unknown kind \"%2\"").arg(T.Name, T.Kind));
        }
    }

    QString H;
    H += QStringLiteral(
             "// %1_TLB.h - the import unit of type library %1 (version %2.%3),\n"
             "// written by tlibimp from %1.tlb: ids, interfaces, slot adapters,\n"
             "// late-bound twins and class creators. Do not edit.\n"
             "#pragma once\n\n#include \"AutoObj.h\"\n#include \"ComObj.h\"\n#include \"Zorbels3_TLB.h\"\n\n"
             "#include <QString>\n#include <QUuid>\n\n")
             .arg(LibName)
             .arg(Lib.MajorVersion)
             .arg(Lib.MinorVersion);
    H += QStringLiteral("extern const QUuid LIBID_%1;\n").arg(LibName);
    for (const TIntf& I : Intfs)
        H += QStringLiteral("extern const QUuid IID_%1;\n").arg(I.Type->Name);
    for (const auto& [C, Default] : CoClasses)
        H += QStringLiteral("extern const QUuid CLASS_%1;\n").arg(C->Name);
    H += QLatin1Char('\n');
    for (const TIntf& I : Intfs)
        H += QStringLiteral("class %1;\n").arg(I.Type->Name);
    H += QLatin1Char('\n');

    for (const TIntf& I : Intfs) {
        H += QStringLiteral("class %1 : public IDispatch {\n    Z_TLB_INTERFACE(%1)\n").arg(I.Type->Name);
        for (const TMember& M : I.Members)
            H += QStringLiteral("    virtual HRESULT %1(%2) = 0;\n").arg(M.Slot, SlotParams(M, true));
        H += QStringLiteral("};\n\n");
    }

    // Slot adapters.
    for (const TIntf& I : Intfs) {
        const QString N = I.Type->Name;
        H += QStringLiteral(
                 "// Implements %1 over Base (an automation object class): each slot runs\n"
                 "// Impl's member of the plain name in the safecall frame.\n"
                 "template<class Impl, class Base>\n"
                 "class T%1Slots : public TAutoImpl<Base, %1> {\npublic:\n")
                 .arg(N);
        for (const TMember& M : I.Members)
            H += QStringLiteral("    HRESULT %1(%2) override {\n        %3\n    }\n")
                     .arg(M.Slot, SlotParams(M, false), AdapterBody(M));
        H += QStringLiteral("\nprotected:\n    T%1Slots() = default;\n    ~T%1Slots() override = default;\n};\n\n").arg(N);
    }

    H += QStringLiteral("// The type library: LIBID_%1, its interfaces.\nconst TTypeLibDesc& %1TypeLib();\n\n").arg(LibName);

    // Late-bound twins (an interface's twin may return another's: declare all first).
    for (const TIntf& I : Intfs)
        H += QStringLiteral("class %1Disp;\n").arg(I.Type->Name);
    H += QLatin1Char('\n');
    for (const TIntf& I : Intfs) {
        H += QStringLiteral("class %1Disp : public TZDispClient {\npublic:\n    using TZDispClient::TZDispClient;\n")
                 .arg(I.Type->Name);
        for (const TMember& M : I.Members) {
            QStringList Params, Args;
            for (size_t K = 0; K < M.In.size(); ++K) {
                const auto& [T, Name] = M.In[K];
                Params << TwinParam(T, Types, Name) + TwinDefault(T, Types, M.Defaults[int(K)]);
                Args << TwinArg(T, Types, Name);
            }
            const QString Id = QString::number(M.Func->MemberId);
            const QString ArgList = Args.isEmpty() ? QString() : QStringLiteral(", {%1}").arg(Args.join(QStringLiteral(", ")));
            const QString Runner = M.Kind == DISPATCH_PROPERTYGET   ? QStringLiteral("Get")
                                   : M.Kind == DISPATCH_PROPERTYPUT ? QStringLiteral("Put")
                                                                    : QStringLiteral("Call");
            const QString Expr = QStringLiteral("%1(%2%3)").arg(Runner, Id, M.Kind == DISPATCH_PROPERTYPUT
                                                                                 ? QStringLiteral(", {%1}").arg(Args.join(QStringLiteral(", ")))
                                                                                 : ArgList);
            if (M.HasResult)
                H += QStringLiteral("    %1 %2(%3) const;\n").arg(TwinType(M.Result, Types), M.TwinName, Params.join(QStringLiteral(", ")));
            else
                H += QStringLiteral("    void %1(%2) const { %3; }\n").arg(M.TwinName, Params.join(QStringLiteral(", ")), Expr);
        }
        H += QStringLiteral("};\n\n");
    }

    // Class creators.
    for (const auto& [C, Default] : CoClasses)
        H += QStringLiteral(
                 "// Makes a %1 object (CLASS_%1) through its registered server; EOleSysError\n"
                 "// when that fails.\nclass Co%1 {\npublic:\n    static ZComPtr<%2> Create();\n};\n\n")
                 .arg(C->Name, Default);

    H += QStringLiteral("void %1_TLB_Initialize();\nvoid %1_TLB_Finalize();\n").arg(LibName);

    // -- Source.
    QString S;
    S += QStringLiteral("// %1_TLB.cpp - the import unit's ids, descriptions, late-bound calls and\n"
                        "// class creators, written by tlibimp. Do not edit.\n#include \"%1_TLB.h\"\n\n")
             .arg(LibName);
    auto Guid = [](const QUuid& U) {
        const QByteArray B = U.toRfc4122();
        QStringList Bytes;
        for (int I = 8; I < 16; ++I)
            Bytes << QStringLiteral("0x%1").arg(quint8(B[I]), 2, 16, QLatin1Char('0'));
        return QStringLiteral("QUuid(0x%1, 0x%2, 0x%3, %4)")
            .arg(U.data1, 8, 16, QLatin1Char('0'))
            .arg(U.data2, 4, 16, QLatin1Char('0'))
            .arg(U.data3, 4, 16, QLatin1Char('0'))
            .arg(Bytes.join(QStringLiteral(", ")));
    };
    S += QStringLiteral("constexpr QUuid LIBID_%1 = %2;\n").arg(LibName, Guid(Lib.LibId));
    for (const TIntf& I : Intfs)
        S += QStringLiteral("constexpr QUuid IID_%1 = %2;\n").arg(I.Type->Name, Guid(I.Type->Uuid));
    for (const auto& [C, Default] : CoClasses)
        S += QStringLiteral("constexpr QUuid CLASS_%1 = %2;\n").arg(C->Name, Guid(C->Uuid));
    S += QLatin1Char('\n');

    static const char* const KindNames[] = {"", "DISPATCH_METHOD", "DISPATCH_PROPERTYGET", "",
                                            "DISPATCH_PROPERTYPUT"};
    for (const TIntf& I : Intfs) {
        const QString N = I.Type->Name;
        S += QStringLiteral("const TInterfaceDesc& %1::Description() {\n"
                            "    static const TInterfaceDesc D = [] {\n"
                            "        TInterfaceDesc R = NewDispInterfaceDesc(QStringLiteral(\"%1\"), IID_%1);\n"
                            "        using I = %1;\n"
                            "        R.Funcs.insert(R.Funcs.end(), {\n")
                 .arg(N);
        for (const TMember& M : I.Members)
            S += QStringLiteral("            ZFunc<&I::%1%6>(QStringLiteral(\"%2\"), %3, %4, %5),\n")
                     .arg(M.Slot, M.Func->Name, QString::number(M.Func->MemberId), QLatin1String(KindNames[M.Kind]),
                          QString::number(M.Optional), ExplicitKinds(M));
        S += QStringLiteral("        });\n        return R;\n    }();\n    return D;\n}\n\n");
    }

    S += QStringLiteral("const TTypeLibDesc& %1TypeLib() {\n    static const TTypeLibDesc Lib = [] {\n"
                        "        TTypeLibDesc L;\n        L.Name = QStringLiteral(\"%1\");\n        L.LibId = LIBID_%1;\n"
                        "        L.MajorVersion = %2;\n        L.MinorVersion = %3;\n")
             .arg(LibName)
             .arg(Lib.MajorVersion)
             .arg(Lib.MinorVersion);
    for (const TIntf& I : Intfs)
        S += QStringLiteral("        L.Interfaces.push_back(&%1::Description());\n").arg(I.Type->Name);
    S += QStringLiteral("        return L;\n    }();\n    return Lib;\n}\n\n");

    for (const TIntf& I : Intfs)
        for (const TMember& M : I.Members) {
            if (!M.HasResult)
                continue;
            QStringList Params, Args;
            for (const auto& [T, Name] : M.In) {
                Params << TwinParam(T, Types, Name);
                Args << TwinArg(T, Types, Name);
            }
            const QString Runner = M.Kind == DISPATCH_PROPERTYGET ? QStringLiteral("Get") : QStringLiteral("Call");
            const QString Expr = QStringLiteral("%1(%2%3)").arg(
                Runner, QString::number(M.Func->MemberId),
                Args.isEmpty() ? QString() : QStringLiteral(", {%1}").arg(Args.join(QStringLiteral(", "))));
            S += QStringLiteral("%1 %2Disp::%3(%4) const {\n    return %5;\n}\n")
                     .arg(TwinType(M.Result, Types), I.Type->Name, M.TwinName, Params.join(QStringLiteral(", ")),
                          TwinResult(M.Result, Types, Expr));
        }
    S += QLatin1Char('\n');

    for (const auto& [C, Default] : CoClasses)
        S += QStringLiteral("ZComPtr<%2> Co%1::Create() {\n    ZComPtr<%2> R;\n"
                            "    OleCheck(CoCreateInstance(CLASS_%1, IID_%2, reinterpret_cast<void**>(R.Put())));\n"
                            "    return R;\n}\n\n")
                 .arg(C->Name, Default);

    S += QStringLiteral("void %1_TLB_Initialize() {}\nvoid %1_TLB_Finalize() {}\n").arg(LibName);
    *SourceOut = S;
    return H;
}

}  // namespace

bool GenerateImportUnit(const TTypeLibrary& Lib, QString* Header, QString* Source, QString* Error) {
    try {
        QString S;
        const QString H = Generate(Lib, &S);
        *Header = H;
        *Source = S;
        return true;
    } catch (const TImportError& E) {
        *Error = E.Text;
        return false;
    }
}

bool ImportTypeLibrary(const QString& TlbPath, const QString& Dir, QString* Error) {
    const std::unique_ptr<TTypeLibrary> Lib = LoadTypeLib(TlbPath, Error);
    QString H, S;
    if (!Lib || !GenerateImportUnit(*Lib, &H, &S, Error))
        return false;
    const QDir D(Dir);
    if (!D.exists()) {
        *Error = QStringLiteral("output folder %1 does not exist").arg(Dir);
        return false;
    }
    // Both files are prepared first and committed together: a failure
    // leaves neither behind.
    QSaveFile Hf(D.filePath(Lib->Name + QStringLiteral("_TLB.h")));
    QSaveFile Sf(D.filePath(Lib->Name + QStringLiteral("_TLB.cpp")));
    if (!Hf.open(QIODevice::WriteOnly) || !Sf.open(QIODevice::WriteOnly) || Hf.write(H.toUtf8()) < 0 ||
        Sf.write(S.toUtf8()) < 0) {
        *Error = QStringLiteral("cannot write the import unit into %1").arg(Dir);
        return false;
    }
    if (!Hf.commit()) {
        *Error = QStringLiteral("cannot write %1").arg(Hf.fileName());
        return false;
    }
    if (!Sf.commit()) {
        QFile::remove(Hf.fileName());
        *Error = QStringLiteral("cannot write %1").arg(Sf.fileName());
        return false;
    }
    return true;
}

}  // namespace tlbimp
