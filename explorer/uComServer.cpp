// uComServer.cpp - the automation server's units and project files.
#include "uComServer.h"

#include "Exceptions.h"
#include "UnitFiles.h"
#include "Z_Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <limits>

namespace {

// The resource file: a null resource entry's header (data size 0, header
// size 32, type and name the ordinal 0, the rest 0).
constexpr unsigned char EMPTY_RESOURCE[32] = {0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,
                                              0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};

// Converts a UTF-8 literal to a QString, so the fixed lines of the generated text can be streamed
// next to the formatted ones.
QString S(const char* Text) { return QString::fromUtf8(Text); }

// Throws EZorbelError unless Name is an ASCII identifier: a letter or underscore, then letters,
// digits or underscores. An empty name has no first character and fails. For example, "_x1"
// passes, while "1abc" and "Shop-ax" throw.
void CheckIdentifier(const QString& Name) {
    // Static, so the pattern is compiled once and shared by every call.
    static const QRegularExpression Re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!Re.match(Name).hasMatch())
        throw EZorbelError(QStringLiteral("\"%1\" is no valid name for a server unit").arg(Name));
}

}  // namespace

// Builds the unload unit as one list of lines: the header part, IMPLEMENTATION_LINE, then the
// source part. P fills the namespace, the file comment and the global Initialize/Finalize names; P
// = "Shop_ax" gives "namespace Shop_ax_bdefix {". P is not checked here; WriteProjectFiles checks
// it before calling. In the generated DllCanUnloadNow, ComServer().CanUnloadNow() comes first, and
// any answer other than S_OK is returned at once. Only after S_OK are the links released and the
// cache cleared.
QStringList ComBdeFixUnit(const QString& P) {
    QStringList L;
    L << QStringLiteral("// unit %1_bdefix;").arg(P) << QString() << QStringLiteral("// interface") << QString()
      << S("#include \"ComObj.h\"") << QString() << QStringLiteral("namespace %1_bdefix {").arg(P) << QString()
      << S("HRESULT DllCanUnloadNow();") << QString() << QStringLiteral("}  // namespace %1_bdefix").arg(P)
      << QString() << QStringLiteral("void %1_bdefix_Initialize();").arg(P)
      << QStringLiteral("void %1_bdefix_Finalize();").arg(P) << QString() << S(IMPLEMENTATION_LINE) << QString() << S("// uses") << S("#include \"AutoObj.h\"")
      << S("#include \"Z_Cache.h\"") << S("#include \"Z_System.h\"") << S("#include \"Zorbels_Impl.h\"") << QString()
      << QStringLiteral("namespace %1_bdefix {").arg(P) << QString()
      << S("/*: This function is an obligatory COM function that tells the COM-client")
      << S("   whether this DLL can be unloaded. Normally, the ComServ unit implements")
      << S("   all we need. But the BDE has a bug, which causes the DbiCloseDatabase")
      << S("   function to 'hang' when it is called in the context of a terminating")
      << S("   COM Server DLL that uses the BDE. When we, the Zorbels® developers, reproduced")
      << S("   the bug using a clean DLL with no Zorbels® code in it, we realized this ")
      << S("   is a BDE bug, and not a bug in Zorbels®. Therefor we developed this fix. */")
      << S("HRESULT DllCanUnloadNow() {")
      << S("  /* ask first: while clients hold objects, their zorbels and edits stay */")
      << S("  HRESULT result = ComServer().CanUnloadNow();") << S("  if (result != S_OK)") << S("    return result;")
      << S("  /* release all zorbel's and lists from the ActiveX objects */") << S("  ReleaseAllZorbelLinks();")
      << S("  /* free all zorbel's (and with that close BDE database) prior to unloading the DLL */")
      << S("  ZorbelSystem()->Cache()->ClearAll();") << QString() << S("  return result;") << S("}") << QString()
      << QStringLiteral("}  // namespace %1_bdefix").arg(P) << QString() << S("/* nothing to set up or tear down */")
      << QStringLiteral("void %1_bdefix_Initialize() {}").arg(P) << QStringLiteral("void %1_bdefix_Finalize() {}").arg(P);
    // The caller splits the list at IMPLEMENTATION_LINE, so this function adds no file markers.
    return L;
}

// Builds the text of the library project. The uses clause lists the unload unit, the import unit
// and the system unit, then each class's unit followed by its list class's unit. The exports and
// the two resource directives come after it.
QStringList ComProjectSource(const QString& P, const std::vector<TComServerClass>& Classes) {
    QStringList L;
    L << QStringLiteral("library %1;").arg(P) << QString() << S("uses") << S("  ComServ,")
      << QStringLiteral("  %1_bdefix in '%1_bdefix.cpp',").arg(P) << QStringLiteral("  %1_TLB in '%1_TLB.cpp',").arg(P)
      << QString() << S("  ZorbelSystem_Impl in 'ZorbelSystem_Impl.cpp', ");
    // Each class gives one uses line, plus a second one only when Lc is not empty. Every one of
    // these lines ends with a comma, so the step after the loop can swap the last comma for the
    // semicolon.
    for (const TComServerClass& C : Classes) {
        L << QStringLiteral("  %1_Impl in '%1_Impl.cpp' {%1: CoClass},").arg(C.c);
        if (!C.Lc.isEmpty())
            L << QStringLiteral("  %1_Impl in '%1_Impl.cpp' {%1: CoClass},").arg(C.Lc);
    }
    // The last unit ends the uses clause.
    if (!Classes.empty())
        L.last().chop(1), L.last() += QLatin1Char(';');
    // DllCanUnloadNow is exported from the unload unit's namespace, not from ComServ, so the
    // client's unload query reaches the generated override. {$R *.TLB} and {$R *.RES} bind the
    // type library and the resource file of the same stem.
    L << QString() << S("exports") << S("  DllGetClassObject,") << QStringLiteral("  %1_bdefix.DllCanUnloadNow,").arg(P)
      << S("  DllRegisterServer,") << S("  DllUnregisterServer;") << QString() << S("{$R *.TLB}") << QString()
      << S("{$R *.RES}") << QString() << S("begin") << S("  { create DLL-initializing code here }") << S("end.");
    return L;
}

// D is taken by value so that its trailing slashes can be cut. The result is five lines: the
// section header and four output directories, all set to the same D.
QStringList ComProjectOptions(QString D) {
    // The size() > 1 guard keeps a lone "/" intact. For example, "C:/Out//" becomes "C:/Out",
    // while "/" stays "/".
    while (D.size() > 1 && D.endsWith(QLatin1Char('/')))
        D.chop(1);
    return {S("[Directories]"), S("OutputDir=") + D, S("UnitOutputDir=") + D, S("PackageDLLOutputDir=") + D,
            S("PackageDCPOutputDir=") + D};
}

// Copies the whole array; sizeof gives its 32 bytes. The entries missing from its initializer are
// zero, because aggregate initialization fills the rest of an array with zeros.
QByteArray ComProjectResource() {
    return QByteArray(reinterpret_cast<const char*>(EMPTY_RESOURCE), sizeof EMPTY_RESOURCE);
}

// Checks every name first, then writes four outputs in a fixed order: the unload unit pair, .dpr,
// .dof and .res. Each write is followed by three Log calls: an empty line, a caption and the path.
// If a save throws, the files written before it stay on disk.
void WriteProjectFiles(const QString& ProjectPath, bool InProcess, const std::vector<TComServerClass>& Classes,
                       const std::function<void(const QString&)>& Log) {
    // Returns before any check, so an out-of-process run reports no invalid names and writes
    // nothing.
    if (!InProcess)
        return;
    const QFileInfo FI(ProjectPath);
    // completeBaseName drops only the last suffix. "/w/Shop_ax.dpr" gives "Shop_ax", but
    // "/w/a.b.dpr" gives "a.b", which the check on the next line then rejects because of the dot.
    const QString P = FI.completeBaseName();
    // All the names are checked before the first file is saved, so one invalid name leaves the
    // directory untouched.
    CheckIdentifier(P);
    for (const TComServerClass& C : Classes) {
        CheckIdentifier(C.c);
        if (!C.Lc.isEmpty())
            CheckIdentifier(C.Lc);
    }
    // The stem is the project's directory plus P. For example, "/w/Shop_ax.bpr" gives
    // "/w/Shop_ax", so the outputs land beside the project whatever its extension.
    const QString Stem = FI.dir().filePath(P);

    // SaveUnitPair receives the stem without an extension and writes both halves of the unit; the
    // log below names only the .cpp.
    SaveUnitPair(Stem + QStringLiteral("_bdefix"), ComBdeFixUnit(P));
    Log(QString());
    Log(S("Implementation for BDE bugfix created:"));
    Log(Stem + QStringLiteral("_bdefix.cpp"));

    // The project's lines are turned into file bytes with FileBytes, the same way as the option
    // file below.
    SaveBytes(Stem + QStringLiteral(".dpr"), FileBytes(ComProjectSource(P, Classes)));
    Log(QString());
    Log(S("DLL project source created:"));
    Log(Stem + QStringLiteral(".dpr"));

    // absolutePath() is the project's own directory, so every output directory in the option file
    // points there.
    SaveBytes(Stem + QStringLiteral(".dof"), FileBytes(ComProjectOptions(FI.absolutePath())));
    Log(QString());
    Log(S("DLL project options file create:"));
    Log(Stem + QStringLiteral(".dof"));

    // The resource bytes are written raw, without passing through FileBytes.
    SaveBytes(Stem + QStringLiteral(".res"), ComProjectResource());
    Log(QString());
    Log(S("DLL project resource file:"));
    Log(Stem + QStringLiteral(".res"));
}

// ---------------------------------------------------------------------------
// Class, list and system units.

namespace {

// Lines with %1, %2, ... filled.
struct TLines {
    // The lines collected so far; callers take them out through T.L once the unit is complete.
    QStringList L;
    // The const char* overload decodes UTF-8, so plain literals can be chained without wrapping.
    // Both overloads return *this to allow chaining.
    TLines& operator<<(const char* Text) {
        L << QString::fromUtf8(Text);
        return *this;
    }
    TLines& operator<<(const QString& Text) {
        L << Text;
        return *this;
    }
};

// Substitutes all of Args into %1, %2, ... in one QString::arg call. A value that itself contains
// "%2" is therefore not substituted again.
template<class... A>
QString F(const char* Text, const A&... Args) {
    return QString::fromUtf8(Text).arg(Args...);
}

// The includes that stand for the class library's units.
void KernelIncludes(TLines& T, bool WithSysUtils) {
    // Only class units pass WithSysUtils as true; ComListUnit passes false.
    T << "// uses" << "#include \"ComObj.h\"" << "#include \"AutoObj.h\"";
    if (WithSysUtils)
        T << "#include \"SysUtils.h\"";
    T << "" << "#include \"Z_Base.h\"" << "#include \"Z_System.h\"" << "#include \"Z_Utils.h\""
      << "#include \"Zorbels_Impl.h\"" << "#include \"Zorbels3_TLB.h\"" << "#include \"ZorbelSystem_Impl.h\"";
}

// An integer type's range, by its C++ name.
struct TIntRange {
    // The minimum is signed and the maximum unsigned, so that both qint64's minimum and quint32's
    // maximum fit without a cast.
    qint64 Min;
    quint64 Max;
};
// Looks up the C++ integer name and fills R. Returns false for any other type, such as "double" or
// "QString", and leaves R untouched then.
bool IntRange(const QString& Cpp, TIntRange& R) {
    // Static, so the table is built once. quint64 has no row and is therefore treated as a
    // non-integer.
    static const QHash<QString, TIntRange> Ranges = {
        {QStringLiteral("qint8"), {-128, 127}},
        {QStringLiteral("quint8"), {0, 255}},
        {QStringLiteral("qint16"), {-32768, 32767}},
        {QStringLiteral("quint16"), {0, 65535}},
        {QStringLiteral("qint32"), {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()}},
        {QStringLiteral("quint32"), {0, std::numeric_limits<quint32>::max()}},
        {QStringLiteral("qint64"), {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}},
    };
    const auto It = Ranges.constFind(Cpp);
    if (It == Ranges.cend())
        return false;
    R = *It;
    return true;
}

// True when a value of the integer type From may not fit To.
bool MayNarrow(const QString& From, const QString& To) {
    // If either side is not an integer type (strings, floats, Variant), the result is false, so no
    // range check is generated.
    TIntRange A, B;
    if (!IntRange(From, A) || !IntRange(To, B))
        return false;
    // For example, quint32 to qint32 gives 4294967295 > 2147483647, so true. qint8 to quint8 gives
    // -128 < 0, so true. quint8 to qint32 stays inside on both ends, so false.
    return A.Min < B.Min || A.Max > B.Max;
}

// How a model type travels through automation: the C++ type of the
// interface's value (from the IDL type) and of the model's accessor.
struct TValueType {
    QString Auto;   // the interface's C++ type
    QString Model;  // the model accessor's C++ type ("" for string lists)
    bool Strings = false;  // TStrings / TStringList: reached through Text
};

// Maps a model type name to its two C++ types. The search is linear over Rows; an unknown name
// returns false and leaves V unchanged. For example, "LongWord" gives Auto qint32 and Model
// quint32. That pair narrows in both directions: the maximum is too large one way, and the minimum
// is below 0 the other way.
bool ValueTypeOf(const QString& T, TValueType& V) {
    struct TRow {
        const char* Key;
        const char* Auto;
        const char* Model;
    };
    // Keyed by the model type's name, upper-cased; the interface types are
    // those of the IDL the wizard writes for it (INT64, LONGWORD and
    // CARDINAL as long, SHORTINT as unsigned char, WORD as short).
    static const TRow Rows[] = {
        {"INT64", "qint32", "qint64"},         {"STRING", "QString", "QString"},
        {"BOOLEAN", "bool", "bool"},           {"BYTE", "quint8", "quint8"},
        {"SHORTINT", "quint8", "qint8"},       {"CURRENCY", "Currency", "Currency"},
        {"TDATETIME", "TDateTime", "TDateTime"}, {"DOUBLE", "double", "double"},
        {"SINGLE", "float", "float"},          {"TGUID", "QUuid", "QUuid"},
        {"INTEGER", "qint32", "qint32"},       {"LONGINT", "qint32", "qint32"},
        {"SMALLINT", "qint16", "qint16"},      {"LONGWORD", "qint32", "quint32"},
        {"CARDINAL", "qint32", "quint32"},     {"WORD", "qint16", "quint16"},
        {"VARIANT", "Variant", "Variant"},     {"TSTRINGS", "QString", ""},
        {"TSTRINGLIST", "QString", ""},
    };
    // Trimming and upper-casing make " integer " and "Integer" both match the key "INTEGER".
    const QString K = T.trimmed().toUpper();
    // The keys are distinct, so at most one row can match and the order of the rows does not
    // matter.
    for (const TRow& R : Rows)
        if (K == QLatin1String(R.Key)) {
            V.Auto = QString::fromLatin1(R.Auto);
            V.Model = QString::fromLatin1(R.Model);
            // Only the TSTRINGS and TSTRINGLIST rows have an empty Model, so only they are reached
            // through Text.
            V.Strings = V.Model.isEmpty();
            return true;
        }
    return false;
}

}  // namespace

// Validates c, U and P, then each list unit, in that order. It throws on the first bad name,
// before any line is built. The returned lines leave the class body open; ComClassUnitMiddle's
// first lines continue it and close it.
QStringList ComClassUnitHead(const QString& c, const QStringList& ListUnits, const QString& U, const QString& P) {
    for (const QString& Name : QStringList{c, U, P} + ListUnits)
        CheckIdentifier(Name);
    TLines T;
    T << F("// unit %1_Impl;", c) << "" << "// interface" << "";
    KernelIncludes(T, true);
    T << "" << "";
    // Each list unit's header is included so that list properties can name <Lc>_Impl::TI<Lc>, as
    // ComListPropertyLines' bodies do.
    for (const QString& Lc : ListUnits)
        T << F("#include \"%1_Impl.h\"", Lc);
    // The class derives from the import unit's slot adapter, instantiated with itself and
    // ::TIZorbel. The friend declaration lets the adapter's slots reach the protected members.
    T << F("#include \"%1.h\"", U) << F("#include \"%1_TLB.h\"", P) << "" << "/* StdVcl: nothing to include */" << ""
      << F("namespace %1_Impl {", c) << "" << "// type"
      << F("  class TI%1 : public TI%1Slots<TI%1, ::TIZorbel> {", c) << F("    Z_DECLARE_CLASS(TI%1, ::TIZorbel)", c)
      << "    /* the interface's slots run the members below */"
      << F("    friend class TI%1Slots<TI%1, ::TIZorbel>;", c) << "  private:" << "  protected:"
      << "    TZorbel* _CreateZorbel(const Variant& Key) override;" << F("    T%1* %1();", c)
      << "    ZComPtr<IZPropInfo> Get_PropInfo(const QString& Name) override;" << "";
    return T.L;
}

// c is not checked here; the text goes into the same unit as the head. "using ::TIZorbel::Save"
// keeps the base's Save overloads visible, since the new Save() would otherwise hide them. The
// generated _CreateZorbel looks up an existing object when the key is valid and makes a new one
// otherwise. The generated Get_PropInfo answers nullptr for property kinds it does not list.
QStringList ComClassUnitMiddle(const QString& c) {
    TLines T;
    T << "    virtual void Save_NoParam();" << F("    /* I%1.Save = Save_NoParam: the interface's Save() slot runs it */", c)
      << "    using ::TIZorbel::Save;" << "    void Save() { Save_NoParam(); }" << "  public:" << "  };" << ""
      << F("}  // namespace %1_Impl", c) << "" << F("void %1_Impl_Initialize();", c)
      << F("void %1_Impl_Finalize();", c) << "" << IMPLEMENTATION_LINE << "" << "// uses"
      << "#include \"AutoObj.h\"" << "#include \"ClassInfo.h\"" << "" << F("namespace %1_Impl {", c) << ""
      << F("Z_IMPLEMENT_CLASS(TI%1) {}", c) << "" << F("TZorbel* TI%1::_CreateZorbel(const Variant& Key)", c) << "{"
      << "  TZorbel* result;" << "  if (KeyValid(Key))" << "    /* get an existing zorbel */"
      << F("    result = ZorbelSystem()->GetZorbel(&T%1::ClassInfo(), Key);", c) << "  else"
      << "    /* create a new zorbel */" << F("    result = NewZorbel(&T%1::ClassInfo());", c) << "  return result;"
      << "}" << "" << F("T%1* TI%1::%1()", c) << "{" << F("  T%1* result;", c)
      << F("  result = ObjectAs<T%1>(Inherited::Zorbel());", c) << "  return result;" << "}" << ""
      << F("ZComPtr<IZPropInfo> TI%1::Get_PropInfo(const QString& Name)", c) << "{"
      << "  ZComPtr<IZPropInfo> result;" << "  const TPropInfo* vPI;" << "  ZorbelSystem_Impl::TZPropInfo* vPropInfo;"
      << "  /* use RTTI to extract property information. Override this method to"
      << "    implement your own property information */" << F("  vPI = ::GetPropInfo(&T%1::ClassInfo(), Name);", c)
      << "  if (vPI != nullptr) {" << "    vPropInfo = NewInstanceOf<ZorbelSystem_Impl::TZPropInfo>();"
      << "    vPropInfo->Create();" << "    /* the result holds the only reference */"
      << "    result = ZComPtr<IZPropInfo>(vPropInfo);" << "    switch (vPI->PropType->Kind) {"
      << "    case tkInteger: vPropInfo->SetProps(vPI->Name, QString(), -(MaxInt-1), MaxInt, 0); break;"
      << "    case tkChar: vPropInfo->SetProps(vPI->Name, QString(), 0, 255, 1); break;" << "    case tkFloat: {"
      << "        switch (vPI->PropType->FloatType) {"
      << "          case ftSingle: vPropInfo->SetProps(vPI->Name, QString(), -MaxSingle() + 1, MaxSingle(), 0); break;"
      << "          case ftDouble: vPropInfo->SetProps(vPI->Name, QString(), -MaxDouble() + 1, MaxDouble(), 0); break;"
      << "          case ftCurr: vPropInfo->SetProps(vPI->Name, QString(), -MaxCurr() + 1, MaxCurr(), 0); break;"
      << "          default: break;" << "        }" << "      }" << "      break;"
      << "    case tkString: case tkLString: case tkWString: case tkWChar: "
      << F("        vPropInfo->SetProps(vPI->Name, QString(), 0, 0, T%1::ClassInfo().PropSize(Name));", c)
      << "        break;" << "    default:" << "      /* frees vPropInfo */" << "      result = nullptr;" << "    }"
      << "  }" << "  return result;" << "}" << "" << F("void TI%1::Save_NoParam()", c) << "{"
      << "  /* NOTE This is a call to the TIZorbel.Save method (implementing IZorbel.Save)"
      << "    Therefore the argument is a ZObjectLevel ActiveX constant (which is 1 higher"
      << "    than the corresponding Zorbels constant. Therefore 0 means TZorbel.Save(-1) */" << "  Save(0);" << "}"
      << "";
    return T.L;
}

namespace {

// A unit's initialization with its factories (class, coclass name) and
// finalization. Extra: lines run first.
QStringList UnitEnd(const QString& Unit, const QStringList& Extra, const QStringList& Finally,
                    const std::vector<std::pair<QString, QString>>& Factories) {
    // UnitEnd closes the unit's namespace and writes Initialize and Finalize. The factory array is
    // sized by Factories.size(), and "= {}" starts every slot as nullptr.
    TLines T;
    T << F("}  // namespace %1", Unit) << "" << "// initialization" << "namespace {"
      << "/* the factories this unit makes; its finalization frees them */"
      << F("TAutoObjectFactory* %1_Factories[%2] = {};", Unit, QString::number(Factories.size())) << "}" << ""
      << F("void %1_Initialize()", Unit) << "{";
    // The Extra lines run before any factory is made; the system unit uses them to set the library
    // name, the server name and the type library first.
    for (const QString& E : Extra)
        T << E;
    for (size_t I = 0; I < Factories.size(); ++I)
        T << F("  %1_Factories[%2] = new TAutoObjectFactory(ComServer(), &%3::%4::ClassInfo(), CLASS_%5,", Unit,
               QString::number(I), Unit, Factories[I].first, Factories[I].second)
          << F("    QStringLiteral(\"%1\"), ciMultiInstance, tmApartment);", Factories[I].second);
    // The Finally lines run before the factories are deleted.
    T << "}" << "" << F("void %1_Finalize()", Unit) << "{";
    for (const QString& E : Finally)
        T << E;
    // Each slot is set back to nullptr after delete. A second Finalize then deletes only null
    // pointers, which does nothing.
    T << F("  for (TAutoObjectFactory*& Factory : %1_Factories) {", Unit) << "    delete Factory;"
      << "    Factory = nullptr;" << "  }" << "}";
    return T.L;
}

}  // namespace

// A single factory: for c = "Shop", the class Shop_Impl::TIShop is registered under CLASS_Shop and
// the name "Shop".
QStringList ComClassUnitEnd(const QString& c) {
    return UnitEnd(c + QStringLiteral("_Impl"), {}, {}, {{QStringLiteral("TI") + c, c}});
}

// The type lookup comes before any append, so an unknown T returns false with both lists
// unchanged. The getter checks the model-to-interface direction and the setter the reverse. For
// example, "Word" (Auto qint16, Model quint16) gives RangeChecked<qint16> in the getter, because
// 65535 > 32767, and RangeChecked<quint16> in the setter, because -32768 < 0. "Int64" (Auto
// qint32, Model qint64) checks only the getter.
bool ComValuePropertyLines(const QString& c, const QString& N, const QString& T, bool ReadOnly, QStringList& ClassUnit,
                           QStringList& Impl) {
    TValueType V;
    if (!ValueTypeOf(T, V))
        return false;
    // Only QString is passed by const reference; every other interface type is passed by value.
    const QString Param = V.Auto == QLatin1String("QString") ? QStringLiteral("const QString& Value")
                                                               : V.Auto + QStringLiteral(" Value");
    ClassUnit << F("    %1 Get_%2();", V.Auto, N);
    // A read-only property gets no setter declaration here and no setter body below.
    if (!ReadOnly)
        ClassUnit << F("    void Set_%1(%2);", N, Param);
    TLines I;
    I << F("%1 TI%2::Get_%3()", V.Auto, c, N) << "{" << F("  %1 result;", V.Auto);
    // String lists are joined into one string through Text() and, in the setter, split again
    // through SetText.
    if (V.Strings)
        I << F("  result = %1()->Get%2()->Text();", c, N);
    else if (MayNarrow(V.Model, V.Auto))
        I << F("  result = RangeChecked<%1>(%2()->Get%3());", V.Auto, c, N);
    else
        I << F("  result = %1()->Get%2();", c, N);
    I << "  return result;" << "}" << "";
    if (!ReadOnly) {
        I << F("void TI%1::Set_%2(%3)", c, N, Param) << "{";
        if (V.Strings)
            I << F("  %1()->Get%2()->SetText(Value);", c, N);
        else if (MayNarrow(V.Auto, V.Model))
            I << F("  %1()->Set%2(RangeChecked<%3>(Value));", c, N, V.Model);
        else
            I << F("  %1()->Set%2(Value);", c, N);
        I << "}" << "";
    }
    Impl << I.L;
    return true;
}

// Declarations use I<R> for the interface and T<R> for the model class. The generated getter
// answers nullptr when the model's reference is null. The generated setter stays with nullptr when
// the client passes null, and otherwise resolves the client's handle, naming "TI<c>.Set_<N>" as
// the caller. The result is cast with ObjectAs<T<R>> before it is stored.
void ComZorbelPropertyLines(const QString& c, const QString& N, const QString& R, bool ReadOnly,
                            QStringList& ClassUnit, QStringList& Impl) {
    ClassUnit << F("    ZComPtr<I%1> Get_%2();", R, N);
    if (!ReadOnly)
        ClassUnit << F("    void Set_%1(I%2* Value);", N, R);
    TLines I;
    I << F("ZComPtr<I%1> TI%2::Get_%3()", R, c, N) << "{" << F("  ZComPtr<I%1> result;", R) << "  TZorbel* vZorbel;"
      << "  result = nullptr;" << F("  vZorbel = %1()->Get%2();", c, N) << "  if (vZorbel != nullptr) {"
      << "    /* the wrapper of that very object (also a new, unsaved one) */"
      << F("    result = ZIntfCast<I%1>(_CoCreateZorbel(vZorbel));", R) << "  }" << "  return result;" << "}" << "";
    if (!ReadOnly)
        I << F("void TI%1::Set_%2(I%3* Value)", c, N, R) << "{" << "  TZorbel* vZorbel;" << "  vZorbel = nullptr;"
          << "  if (Value != nullptr)"
          << "    /* the handle, never an address, tells which object the client means */"
          << F("    vZorbel = ZorbelOfClientHandle(ClientZorbelHandle(Value), QStringLiteral(\"TI%1.Set_%2\"));", c, N)
          << "" << F("  %1()->Set%2(ObjectAs<T%3>(vZorbel));", c, N, R) << "}" << "";
    Impl << I.L;
}

// Only a getter is declared, whatever the property. Each call makes a new list wrapper with
// NewAutoObject and binds it to the model's list through SetList.
void ComListPropertyLines(const QString& c, const QString& N, const QString& M, QStringList& ClassUnit,
                          QStringList& Impl) {
    ClassUnit << F("    ZComPtr<I%1> Get_%2();", M, N);
    Impl << F("ZComPtr<I%1> TI%2::Get_%3()", M, c, N) << QStringLiteral("{") << F("  ZComPtr<I%1> result;", M)
         << F("  %1_Impl::TI%1* vList;", M) << F("  result = NewAutoObject<%1_Impl::TI%1, I%1>(vList);", M)
         << F("  vList->SetList(%1()->Get%2());", c, N) << QStringLiteral("  return result;") << QStringLiteral("}")
         << QString();
}

// Validates Lc, c, U and P before building any line. The list class passes both its own class info
// and its item class's class info to NewZorbelList. Item casts the inherited Get_Zorbel(Index) to
// I<c>. As with the class unit, "using ::TIZorbelList::Save" keeps the base's Save overloads
// visible.
QStringList ComListUnit(const QString& Lc, const QString& c, const QString& U, const QString& P) {
    for (const QString& Name : {Lc, c, U, P})
        CheckIdentifier(Name);
    TLines T;
    T << F("// unit %1_Impl;", Lc) << "" << "// interface" << "";
    // List units skip SysUtils and include no other list unit.
    KernelIncludes(T, false);
    T << "" << F("#include \"%1.h\"", U) << F("#include \"%1_TLB.h\"", P) << "" << "/* StdVcl: nothing to include */"
      << "" << F("namespace %1_Impl {", Lc) << "" << "// type"
      << F("  class TI%1 : public TI%1Slots<TI%1, ::TIZorbelList> {", Lc)
      << F("    Z_DECLARE_CLASS(TI%1, ::TIZorbelList)", Lc) << "    /* the interface's slots run the members below */"
      << F("    friend class TI%1Slots<TI%1, ::TIZorbelList>;", Lc) << "  private:" << "  protected:"
      << "    TZorbelList* _CreateZorbelList() override;" << ""
      << "    ZComPtr<IZSortOptions> Get_Sorting() override;" << F("    virtual ZComPtr<I%1> Item(qint32 Index);", c)
      << "    virtual void Save_NoParam();"
      << F("    /* I%1.Save = Save_NoParam: the interface's Save() slot runs it */", Lc)
      << "    using ::TIZorbelList::Save;" << "    void Save() { Save_NoParam(); }" << "  public:" << "  };" << ""
      << F("}  // namespace %1_Impl", Lc) << "" << F("void %1_Impl_Initialize();", Lc)
      << F("void %1_Impl_Finalize();", Lc) << "" << IMPLEMENTATION_LINE << "" << "// uses"
      << "#include \"AutoObj.h\"" << "" << F("namespace %1_Impl {", Lc) << "" << F("Z_IMPLEMENT_CLASS(TI%1) {}", Lc)
      << "" << F("TZorbelList* TI%1::_CreateZorbelList()", Lc) << "{" << "  TZorbelList* result;"
      << F("  result = NewZorbelList(&T%1::ClassInfo(), &T%2::ClassInfo(), nullptr);", Lc, c) << "  return result;"
      << "}" << "" << F("ZComPtr<IZSortOptions> TI%1::Get_Sorting()", Lc) << "{" << "  ZComPtr<IZSortOptions> result;"
      << "  ::TIZSortOptions* vSorting;"
      << "  result = NewZView<::TIZSortOptions, IZSortOptions>(&ZorbelSystem_Impl::TZSortOptions::ClassInfo(), vSorting);"
      << "  vSorting->SetList(List());" << "" << "  /* coclass -> interface */" << "  return result;" << "}" << ""
      << F("ZComPtr<I%1> TI%2::Item(qint32 Index)", c, Lc) << "{" << F("  ZComPtr<I%1> result;", c)
      << F("  result = ZIntfCast<I%1>(Inherited::Get_Zorbel(Index));", c) << "  return result;" << "}" << ""
      << F("void TI%1::Save_NoParam()", Lc) << "{"
      << "  /* NOTE This is a call to the TIZorbelList.Save method (implementing IZorbelList.Save)"
      << "    Therefore the argument is a ZObjectLevel ActiveX constant (which is 1 higher"
      << "    than the corresponding Zorbels constant. Therefore 0 means TZorbelList.Save(-1) */" << "  Save(0);" << "}"
      << "" << "";
    // UnitEnd's first line closes the "<Lc>_Impl" namespace opened above and adds the single
    // factory for TI<Lc>.
    T.L << UnitEnd(Lc + QStringLiteral("_Impl"), {}, {}, {{QStringLiteral("TI") + Lc, Lc}});
    return T.L;
}

// One table drives three parts: the view classes' declarations, their Z_IMPLEMENT_CLASS lines and
// the eight factories. P, the only name, is checked before any line is built.
QStringList ComSystemUnit(const QString& P) {
    struct TView {
        const char* Name;
        const char* Base;
        const char* CoClass;
    };
    CheckIdentifier(P);
    static const TView Views[] = {
        {"TZSystem", "TIZorbelSystem", "ZorbelSystem"}, {"TZCache", "TIZCache", "Cache"},
        {"TZCaches", "TIZCaches", "Caches"},            {"TZZorbelList", "TIZorbelList", "ZorbelList"},
        {"TZDebug", "TIZDebug", "Debug"},                {"TZPropInfo", "TIZPropInfo", "PropInfo"},
        {"TZSortOption", "TIZSortOption", "SortOption"}, {"TZSortOptions", "TIZSortOptions", "SortOptions"},
    };
    TLines T;
    T << "// unit ZorbelSystem_Impl;" << "" << "// interface" << "" << "// uses" << "#include \"ComObj.h\""
      << "#include \"AutoObj.h\"" << "" << "#include \"Z_Base.h\"" << "#include \"Zorbels_Impl.h\""
      << "#include \"Zorbels3_TLB.h\"" << F("#include \"%1_TLB.h\"", P) << "" << "namespace ZorbelSystem_Impl {" << ""
      << "// type";
    // Each view derives from the kernel class of its Base, written with "::" so that the unit's
    // own names cannot hide it.
    for (const TView& V : Views) {
        T << F("  class %1 : public ::%2 {", QLatin1String(V.Name), QLatin1String(V.Base))
          << F("    Z_DECLARE_CLASS(%1, ::%2)", QLatin1String(V.Name), QLatin1String(V.Base)) << "  private:"
          << "  protected:";
        // Only TZZorbelList overrides _CreateZorbelList; every other view adds nothing of its own.
        if (QLatin1String(V.Name) == QLatin1String("TZZorbelList"))
            T << "    TZorbelList* _CreateZorbelList() override;";
        T << "  public:" << "  };" << "";
    }
    T << "}  // namespace ZorbelSystem_Impl" << "" << "void ZorbelSystem_Impl_Initialize();"
      << "void ZorbelSystem_Impl_Finalize();" << "" << IMPLEMENTATION_LINE << "" << "// uses" << "#include \"AutoObj.h\""
      << "" << "namespace ZorbelSystem_Impl {" << "";
    for (const TView& V : Views)
        T << F("Z_IMPLEMENT_CLASS(%1) {}", QLatin1String(V.Name));
    // The plain list view is built on the kernel's own ::TorbelList class info and gets no item
    // class.
    T << "" << "TZorbelList* TZZorbelList::_CreateZorbelList()" << "{" << "  TZorbelList* result;"
      << "  result = NewZorbelList(&::TZorbelList::ClassInfo(), nullptr, nullptr);" << "  return result;" << "}" << "";
    // These lines become the start of ZorbelSystem_Impl_Initialize. The names and the kernel's
    // five class references are set before any factory exists.
    const QStringList Extra = {
        QStringLiteral("  /* set this library's name; used as prefix for CreateOleObject calls */"),
        F("  SetLibName(QStringLiteral(\"%1\"));", P),
        QStringLiteral("  /* the server's program ids and type library */"),
        F("  ComServer().SetServerName(QStringLiteral(\"%1\"));", P),
        F("  ComServer().SetTypeLib(&%1TypeLib());", P),
        QString(),
        QStringLiteral("  ::ZCLASS_CACHE = &ZorbelSystem_Impl::TZCache::ClassInfo();"),
        QStringLiteral("  ::ZCLASS_CACHEs = &ZorbelSystem_Impl::TZCaches::ClassInfo();"),
        QStringLiteral("  ::ZCLASS_DEBUG = &ZorbelSystem_Impl::TZDebug::ClassInfo();"),
        QStringLiteral("  ::ZCLASS_SORTOPTION = &ZorbelSystem_Impl::TZSortOption::ClassInfo();"),
        QStringLiteral("  ::ZCLASS_SORTOPTIONS = &ZorbelSystem_Impl::TZSortOptions::ClassInfo();"),
        QString(),
    };
    // Finalize clears the same five references before the factories are deleted.
    const QStringList Finally = {
        QStringLiteral("  /* the kernel makes no views of classes that are gone */"),
        QStringLiteral("  ::ZCLASS_CACHE = ::ZCLASS_CACHEs = ::ZCLASS_DEBUG = nullptr;"),
        QStringLiteral("  ::ZCLASS_SORTOPTION = ::ZCLASS_SORTOPTIONS = nullptr;"),
    };
    // The factories in the order of the type library's fixed coclasses,
    // the system's last.
    std::vector<std::pair<QString, QString>> Factories;
    // The loop starts at 1 to skip the system view. Cache gets slot 0 and SortOptions slot 6, and
    // the next line puts ZorbelSystem in slot 7.
    for (size_t I = 1; I < std::size(Views); ++I)
        Factories.emplace_back(QString::fromLatin1(Views[I].Name), QString::fromLatin1(Views[I].CoClass));
    Factories.emplace_back(QString::fromLatin1(Views[0].Name), QString::fromLatin1(Views[0].CoClass));
    // With eight pairs, UnitEnd declares "ZorbelSystem_Impl_Factories[8]".
    T.L << UnitEnd(QStringLiteral("ZorbelSystem_Impl"), Extra, Finally, Factories);
    return T.L;
}
