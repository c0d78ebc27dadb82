// uUnitGen.cpp - the generators of a model package: the classes unit
// (MakeUnit with the class and property writers, SaveClassesUnit), the base
// unit (WriteBaseUnit), the package files (WritePackageFiles) and the check
// of the package's file name (CheckPackageFiles).
//
// The generated source is C++ written against the kernel's interface
// (Z_Base, Z_Database, Z_DsgnIntf, Z_System, Z_Utils, Z_Debug) and a base
// package (Z_BDE or Z_ADO). Each template line of the original Pascal
// generator becomes one C++ line where the language allows, so the output
// reads line by line against the templates:
//   - comments "{: ... }" become "/*: ... */";
//   - the published section becomes P.Property lines of
//     Z_IMPLEMENT_CLASS(CLASS), the class method PropSize a meta class
//     CLASSMeta, "constructor Create" the two-phase Create(), "result :="
//     a local result returned at the end, "with Dataset do" a local DS;
//   - initialization/finalization become UNIT_classes_Initialize() and
//     UNIT_classes_Finalize().
//
// Safety of the output: every text that comes from the database or the user
// (table, key, field and referenced-field names, defaults, the database
// text) lands in the source only through CppString (a string literal) or
// CommentSafe (inside a comment); every name written as an identifier goes
// through Ident. A default value becomes code only when it is a number
// (numeric types), True/False (boolean) or a date keyword; anything else
// assigns null.
#include "uUnitStruct.h"

#include "UnitFiles.h"
#include "WizardDialogs.h"

#include "ConnectionText.h"
#include "SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QUuid>
#include <cmath>

namespace {

// Share of the progress bar per loop of MakeUnit (they add up to 100).
constexpr double PROGRESS_FORWARD_CLASSES = 2;
// Advance divides each share by the class count, so every loop over all classes adds exactly its
// own share to the bar.
constexpr double PROGRESS_FORWARD_LISTS = 3;
constexpr double PROGRESS_DECLARATIONS = 20;
constexpr double PROGRESS_IMPLEMENTATIONS = 70;
constexpr double PROGRESS_REGISTER = 2;
constexpr double PROGRESS_UNREGISTER = 3;

// Optional source of the date stamp in the unit header; when it is empty, MakeUnit uses Now(). Set
// through SetGeneratorClock.
std::function<TDateTime()> GClock;
// Optional runner for message boxes; when it is null, ExecBox runs the box itself with exec().
IWizardDialogs* GDialogs = nullptr;

// Reads a UTF-8 literal; used where a template text holds a non-ASCII sign.
QString Q(const char* S) { return QString::fromUtf8(S); }

// The C++ keywords and the Qt macros spelt like plain words: a bare
// generated name (a class named without its "T") must not be one.
const QSet<QString>& CppReservedWords() {
    // Built once on first use. Besides the keywords and Qt macro words, it holds names that the
    // generated code uses itself, such as "result" (the local in every generated getter) and
    // "Inherited" (used in the generated base calls). A property or class with one of these names
    // would otherwise clash with that code.
    static const QSet<QString> Words = {
        "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
        "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr",
        "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete",
        "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
        "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
        "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
        "requires", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct",
        "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
        "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq", "final",
        "override", "signals", "slots", "emit", "foreach", "forever", "result", "Meta", "Inherited", "ZSelf"};
    return Words;
}

// A name written as an identifier: cleaned so that it can never break the
// source ("_" for an empty name, "_" appended to a C++ keyword).
QString Ident(const QString& Name) {
    // Trims first. An empty result becomes "_". A reserved result gets "_" appended until it is no
    // longer reserved, so if MakeIdentifier returns "class", the identifier becomes "class_".
    QString R = MakeIdentifier(Name.trimmed(), false);
    if (R.isEmpty())
        return QStringLiteral("_");
    while (CppReservedWords().contains(R))
        R += QLatin1Char('_');
    return R;
}

// The C++ types of the model's data types.
enum class TKindOfType { Boolean, Byte, Integer, Int64, Currency, Single, Double, DateTime, String, Guid, Memo, Variant, Other };

// Lookup ignores case and surrounding blanks, so " Integer " maps to Integer. Any name not in the
// table, such as a class name, is Other.
TKindOfType TypeKind(const QString& DataType) {
    const QString T = DataType.trimmed().toLower();
    static const QHash<QString, TKindOfType> Map = {
        {QStringLiteral("boolean"), TKindOfType::Boolean},   {QStringLiteral("byte"), TKindOfType::Byte},
        {QStringLiteral("integer"), TKindOfType::Integer},   {QStringLiteral("int64"), TKindOfType::Int64},
        {QStringLiteral("currency"), TKindOfType::Currency}, {QStringLiteral("single"), TKindOfType::Single},
        {QStringLiteral("double"), TKindOfType::Double},     {QStringLiteral("tdatetime"), TKindOfType::DateTime},
        {QStringLiteral("string"), TKindOfType::String},     {QStringLiteral("tguid"), TKindOfType::Guid},
        {QStringLiteral("tstringlist"), TKindOfType::Memo},  {QStringLiteral("variant"), TKindOfType::Variant},
    };
    return Map.value(T, TKindOfType::Other);
}

// Only these kinds take a numeric default in DefaultExpression; DateTime and Boolean have branches
// of their own.
bool IsNumeric(TKindOfType K) {
    return K == TKindOfType::Byte || K == TKindOfType::Integer || K == TKindOfType::Int64 ||
           K == TKindOfType::Currency || K == TKindOfType::Single || K == TKindOfType::Double;
}

// The C++ type of a value property (kind 0). A type that is no simple type
// is held as a Variant: a value property has no object to point at.
QString ValueType(const QString& DataType) {
    // Variant and Other share the Variant type. The switch has no default, and the return after it
    // covers a value outside the enum.
    switch (TypeKind(DataType)) {
    case TKindOfType::Boolean: return QStringLiteral("bool");
    case TKindOfType::Byte: return QStringLiteral("quint8");
    case TKindOfType::Integer: return QStringLiteral("qint32");
    case TKindOfType::Int64: return QStringLiteral("qint64");
    case TKindOfType::Currency: return QStringLiteral("Currency");
    case TKindOfType::Single: return QStringLiteral("float");
    case TKindOfType::Double: return QStringLiteral("double");
    case TKindOfType::DateTime: return QStringLiteral("TDateTime");
    case TKindOfType::String: return QStringLiteral("QString");
    case TKindOfType::Guid: return QStringLiteral("TGUID");
    case TKindOfType::Memo: return QStringLiteral("TStringList*");
    case TKindOfType::Variant:
    case TKindOfType::Other: return QStringLiteral("Variant");
    }
    return QStringLiteral("Variant");
}

// The parameter type of a setter for C++ type T.
QString ParamType(const QString& T) {
    // String-like class types are passed by const reference, everything else by value: "QString"
    // gives "const QString&", while "qint32" and "TStringList*" stay as they are.
    if (T == QLatin1String("QString") || T == QLatin1String("Variant") || T == QLatin1String("TGUID"))
        return QStringLiteral("const ") + T + QLatin1Char('&');
    return T;
}

// The converter a getter reads a stored value with.
QString Converter(TKindOfType K) {
    // Variant, Memo and Other have no converter. For them the getter written in section 4 returns
    // the stored Variant unchanged.
    switch (K) {
    case TKindOfType::Boolean: return QStringLiteral("CBool");
    case TKindOfType::Byte: return QStringLiteral("CByte");
    case TKindOfType::Integer: return QStringLiteral("CInt");
    case TKindOfType::Int64: return QStringLiteral("CInt64");
    case TKindOfType::Currency: return QStringLiteral("CCurr");
    case TKindOfType::Single: return QStringLiteral("CSingle");
    case TKindOfType::Double: return QStringLiteral("CDouble");
    case TKindOfType::DateTime: return QStringLiteral("CDateTime");
    case TKindOfType::String: return QStringLiteral("CStr");
    case TKindOfType::Guid: return QStringLiteral("CGuid");
    default: return QString();
    }
}

// The Variant a setter stores for Value of kind K.
QString StoredValue(TKindOfType K) {
    // A GUID is stored as its upper-cased braced text and a date through Variant::FromDate; every
    // other kind wraps Value directly.
    switch (K) {
    case TKindOfType::Guid: return QStringLiteral("Variant(Value.toString(QUuid::WithBraces).toUpper())");
    case TKindOfType::DateTime: return QStringLiteral("Variant::FromDate(Value)");
    default: return QStringLiteral("Variant(Value)");
    }
}

// The right-hand side that _Clear assigns for a value property's default,
// or "" for null.
QString DefaultExpression(TKindOfType K, const QString& Default) {
    // Compiled once. Accepts an optional minus sign, digits, an optional fraction and an optional
    // exponent: "-12", "3.5" and "1e3" match, while "+5", ".5" and "0x10" do not.
    static const QRegularExpression Number(
        QStringLiteral("^-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?$"));
    const QString D = Default.trimmed();
    // A date default always yields code. "now" and "now()", and "date", "date()" and
    // "sysutils.date", in any case, become calls evaluated each time the generated _Clear runs.
    // Any other text, untrimmed, reaches the source only as an escaped string literal handed to
    // CDateTime.
    if (K == TKindOfType::DateTime) {
        const QString L = D.toLower();
        if (L == QLatin1String("now") || L == QLatin1String("now()"))
            return QStringLiteral("Variant::FromDate(Now())");
        if (L == QLatin1String("sysutils.date") || L == QLatin1String("date") || L == QLatin1String("date()"))
            return QStringLiteral("Variant::FromDate(Date())");
        return QStringLiteral("Variant::FromDate(CDateTime(") + CppString(Default) + QStringLiteral("))");
    }
    // Only numeric kinds with a pattern-matching text get here; anything else falls through to the
    // empty result, which callers write as null.
    if (IsNumeric(K) && Number.match(D).hasMatch()) {
        // Whole numbers are written again from their parsed value rather than copied, so "007"
        // becomes 7 and the literal stays decimal.
        if (!D.contains(QLatin1Char('.')) && !D.contains(QLatin1Char('e')) && !D.contains(QLatin1Char('E'))) {
            // Written in canonical decimal form: a leading zero would make
            // an octal literal.
            bool Ok = false;
            const qint64 V = D.toLongLong(&Ok);
            // toLongLong fails past the qint64 range, for example with a 25-digit number, and the
            // default becomes null.
            if (!Ok)
                return QString();
            // Values that fit qint32 are written bare; larger ones get a cast and suffix, so
            // 3000000000 becomes qint64(3000000000LL).
            if (V >= std::numeric_limits<qint32>::min() && V <= std::numeric_limits<qint32>::max())
                return QString::number(V);
            return QStringLiteral("qint64(") + QString::number(V) + QStringLiteral("LL)");
        }
        bool Ok = false;
        // Fraction and exponent forms are copied as written once they parse to a finite double;
        // "1e999" parses to infinity and gives null.
        const double V = D.toDouble(&Ok);
        return Ok && std::isfinite(V) ? D : QString();
    }
    // Accepts true or false in any case; any other text, such as "1" or "yes", gives null.
    if (K == TKindOfType::Boolean) {
        if (D.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("true");
        if (D.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("false");
    }
    return QString();
}

// A braced GUID text ({8-4-4-4-12} hex digits).
bool IsBracedGuid(const QString& S) {
    // Exactly 8-4-4-4-12 hex digits of either case inside braces; only such a GUID default is
    // written as a literal.
    static const QRegularExpression Guid(QStringLiteral(
        "^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    return Guid.match(S).hasMatch();
}

QString Quoted(const QString& S) { return QLatin1Char('"') + S + QLatin1Char('"'); }

// The key field text of the generated _Initialize / Initialize.
QString KeyFieldArgument(const QString& Keys) {
    // A blank key list writes a placeholder comment where the argument goes; otherwise the key
    // text becomes an escaped string literal.
    return Keys.trimmed().isEmpty() ? QStringLiteral("/*#specify keyfield(s) here*/") : CppString(Keys);
}

// The ClusterName of a list property whose items are of ItemClass: the
// name of the item-class property reading each of RefField's fields,
// followed by "Key", joined by ";"; RefField itself when ItemClass is not
// in the model.
QString ClusterName(const QString& ItemClass, const QString& RefField) {
    // RefField comes back unchanged when there is no model, when ItemClass is empty, or when the
    // model has no class of that name.
    TClassItem* Item = ClassItems() ? ClassItems()->FindByName(ItemClass) : nullptr;
    if (ItemClass.isEmpty() || !Item)
        return RefField;
    QStringList Names;
    // Each ";"-separated field is matched, trimmed and ignoring case, against the FieldName of the
    // item class's properties. The first match adds its Name + "Key". Fields with no matching
    // property are skipped, so "A;B" where only property "Bp" reads B gives "BpKey", and no match
    // at all gives "".
    const QStringList Fields = RefField.trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& F : Fields) {
        const QString Wanted = F.trimmed().toUpper();
        for (int I = 0; I < Item->Properties()->Count(); ++I) {
            const TPropertyItem* P = Item->Properties()->Items(I);
            if (P->FieldName().trimmed().toUpper() == Wanted) {
                Names << P->Name() + QStringLiteral("Key");
                break;
            }
        }
    }
    return Names.join(QLatin1Char(';'));
}

// PATH without its extension.
QString PackageStem(const QString& PackageFile) {
    // "/p/Shop.dpk" gives "/p/Shop"; completeBaseName keeps inner dots, so "a.b.dpk" gives "a.b".
    const QFileInfo FI(PackageFile);
    return FI.dir().filePath(FI.completeBaseName());
}

// "Z_" + the 2nd to 4th characters of Base upper-cased (Z_BDE, Z_ADO).
QString BaseUnitName(const QString& Base) { return QStringLiteral("Z_") + Base.mid(1, 3).toUpper(); }

// The database text for the package description: password pairs dropped
// (the file is kept and may be shown anywhere).
QString SafeDescription(const QString& Desc) { return StripConnectionPasswords(Desc); }

}  // namespace

// ---------------------------------------------------------------------------
// Texts in literals and comments.

QString CppEscape(const QString& Text) {
    // Works on UTF-16 code units. Backslash and double quote are escaped. Control characters and
    // DEL become three-digit octal escapes, tab giving \011 and DEL \177; three octal digits
    // always end the escape, so a digit that follows cannot extend it. A "?" followed by another
    // "?" becomes "\?". Other characters, non-ASCII included, are copied as they are.
    QString R;
    // Room for a few escapes up front; the string still grows as needed.
    R.reserve(Text.size() + 8);
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const QChar C = Text.at(I);
        const char16_t U = C.unicode();
        if (U == '\\')
            R += QStringLiteral("\\\\");
        else if (U == '"')
            R += QStringLiteral("\\\"");
        else if (U < 0x20 || U == 0x7F)
            R += QStringLiteral("\\%1").arg(static_cast<int>(U), 3, 8, QLatin1Char('0'));
        else if (U == '?' && I + 1 < Text.size() && Text.at(I + 1) == QLatin1Char('?'))
            R += QStringLiteral("\\?");  // no trigraph, whatever the compiler's mode
        else
            R += C;
    }
    return R;
}

// Gives the generated code a QString: the text a"b becomes QStringLiteral("a\"b").
QString CppString(const QString& Text) {
    return QStringLiteral("QStringLiteral(\"") + CppEscape(Text) + QStringLiteral("\")");
}

// The UTF-16 literal form, used for the field names passed to the generated FieldByName calls.
QString CppString16(const QString& Text) { return QStringLiteral("u\"") + CppEscape(Text) + QLatin1Char('"'); }

QString CommentSafe(const QString& Text) {
    QString R = Text;
    for (QChar& C : R)
        if (C.unicode() < 0x20 || C.unicode() == 0x7F)
            C = QLatin1Char(' ');
    R.replace(QStringLiteral("*/"), QStringLiteral("* /"));
    return R;
}

// Passing an empty function makes MakeUnit fall back to Now().
void SetGeneratorClock(std::function<TDateTime()> Clock) { GClock = std::move(Clock); }

// ---------------------------------------------------------------------------
// The classes unit: property writers.
//
// Sections: 0 private fields / constructor body; 1 accessor declarations /
// _Clear body; 2 (nothing) / destructor body; 3 published property with its
// comment / PropSize body; 4 accessors; 5 _Read body; 6 _Write body; 7 Save
// body; 8 RefRemoveZorbelNotify body. Section 9 (implementation only) is
// the property's line in the published table of Z_IMPLEMENT_CLASS.

void TPropertyItem::WriteDeclaration(TStrings* Text, int Section) const {
    // Without an owner the class name is Ident(""), which is "_".
    const QString CLASS = Ident(Owner() ? Owner()->ClassName() : QString());
    const QString NAME = Ident(FName);
    // The field name only appears inside a doc comment here, so CommentSafe is enough;
    // WriteImplementation writes it as a string literal instead.
    const QString FIELD = CommentSafe(FFieldName);
    // A property with no storage name gets no storage identifier; without this test Ident would
    // turn the empty name into "_".
    const QString STORE = StorageName().isEmpty() ? QString() : Ident(StorageName());
    const bool R = FReadOnly;
    // One "@seealso" doc line. Attr is either empty or starts with a space, as Method's output
    // does.
    const auto See = [&](const QString& Cls, const QString& Attr) {
        return QStringLiteral("       @seealso <See Class=\"") + Cls + QLatin1Char('"') + Attr + QLatin1Char('>');
    };
    const auto Method = [](const QString& M) { return QStringLiteral(" Method=\"") + M + QLatin1Char('"'); };
    // The two comment lines of a read-only property.
    const auto ReadOnlyNote = [&] {
        if (!R)
            return;
        Text->Add(QStringLiteral("       This property is readonly, because the database signaled the field"));
        Text->Add(QStringLiteral("       not to be updatable."));
    };
    // The accessors' see-also lines closing the comment, then the property
    // line (a comment: the property itself is published in the source).
    const auto AccessorTail = [&](const QString& PropType) {
        if (R) {
            Text->Add(See(CLASS, Method(QStringLiteral("Get") + NAME)) + QStringLiteral(" */"));
            Text->Add(QStringLiteral("    // property ") + NAME + QStringLiteral(": ") + PropType + QStringLiteral(" read Get") + NAME);
        } else {
            Text->Add(See(CLASS, Method(QStringLiteral("Get") + NAME)) + QLatin1Char(' '));
            Text->Add(See(CLASS, Method(QStringLiteral("Set") + NAME)) + QStringLiteral(" */"));
            Text->Add(QStringLiteral("    // property ") + NAME + QStringLiteral(": ") + PropType + QStringLiteral(" read Get") +
                      NAME + QStringLiteral(" write Set") + NAME);
        }
    };

    // Kind 0 is a plain value stored in a Variant, or in a TStringList* for a memo. Declarations
    // use only sections 0, 1 and 3; the other sections belong to the implementation.
    if (FKind == 0) {
        // T is the C++ type of the accessors; TYPE is the model's type name, used only in the
        // property's comment.
        const QString T = ValueType(FDataType);
        const QString TYPE = Ident(FDataType);
        switch (Section) {
        case 0:
            Text->Add(IsMemo() ? QStringLiteral("    TStringList* ") + STORE + QStringLiteral(" = nullptr;")
                               : QStringLiteral("    Variant ") + STORE + QLatin1Char(';'));
            break;
        case 1:
            Text->Add(QStringLiteral("    virtual ") + T + QStringLiteral(" Get") + NAME + QStringLiteral("();"));
            if (!R)
                Text->Add(QStringLiteral("    virtual void Set") + NAME + QStringLiteral("(") + ParamType(T) +
                          QStringLiteral(" Value);"));
            break;
        case 3:
            Text->Add(QStringLiteral("    /*: Returns the value of the [") + FIELD + QStringLiteral("] field of the record"));
            Text->Add(QStringLiteral("       this zorbel links to. "));
            ReadOnlyNote();
            AccessorTail(TYPE);
            break;
        default:
            break;
        }
        return;
    }

    const QString TYPE = Ident(FDataType);
    // Kind 1 links one object: F<NAME> caches the pointer and STORE keeps its key. The object and
    // the key each get a getter and, unless read-only, a setter.
    if (FKind == 1) {
        switch (Section) {
        case 0:
            Text->Add(QStringLiteral("    ") + TYPE + QStringLiteral("* F") + NAME + QStringLiteral(" = nullptr;"));
            Text->Add(QStringLiteral("    Variant ") + STORE + QLatin1Char(';'));
            break;
        case 1:
            Text->Add(QStringLiteral("    virtual ") + TYPE + QStringLiteral("* Get") + NAME + QStringLiteral("();"));
            Text->Add(QStringLiteral("    virtual Variant Get") + NAME + QStringLiteral("Key();"));
            if (!R) {
                Text->Add(QStringLiteral("    virtual void Set") + NAME + QStringLiteral("(") + TYPE +
                          QStringLiteral("* Value);"));
                Text->Add(QStringLiteral("    virtual void Set") + NAME + QStringLiteral("Key(const Variant& Value);"));
            }
            break;
        case 3:
            Text->Add(QStringLiteral("    /*: Returns the ") + TYPE + QStringLiteral(" zorbel that belongs to this zorbel."));
            ReadOnlyNote();
            Text->Add(See(TYPE, QString()) + QLatin1Char(' '));
            AccessorTail(TYPE);
            Text->Add(QStringLiteral("    /*: Returns the Key of the ") + TYPE +
                      QStringLiteral(" zorbel that belong to this zorbel."));
            ReadOnlyNote();
            Text->Add(See(TYPE, QString()) + QLatin1Char(' '));
            Text->Add(See(CLASS, QStringLiteral(" Property=\"") + NAME + QLatin1Char('"')) + QLatin1Char(' '));
            // The key property's tail is written here rather than through AccessorTail, because
            // its names carry the "Key" suffix and its type is variant.
            if (R) {
                Text->Add(See(CLASS, Method(QStringLiteral("Get") + NAME)) + QStringLiteral(" */"));
                Text->Add(QStringLiteral("    // property ") + NAME + QStringLiteral("Key: variant read Get") + NAME +
                          QStringLiteral("Key"));
            } else {
                Text->Add(See(CLASS, Method(QStringLiteral("Set") + NAME + QStringLiteral("Key"))) + QLatin1Char(' '));
                Text->Add(See(CLASS, Method(QStringLiteral("Get") + NAME)) + QLatin1Char(' '));
                Text->Add(See(CLASS, Method(QStringLiteral("Set") + NAME)) + QStringLiteral(" */"));
                Text->Add(QStringLiteral("    // property ") + NAME + QStringLiteral("Key: variant read Get") + NAME +
                          QStringLiteral("Key write Set") + NAME + QStringLiteral("Key"));
            }
            break;
        default:
            break;
        }
        return;
    }

    // Kind 2: a list.
    const QString ITEM = Ident(ItemClassName(FDataType));
    switch (Section) {
    case 0:
        Text->Add(QStringLiteral("    ") + TYPE + QStringLiteral("* F") + NAME + QStringLiteral(" = nullptr;"));
        if (!STORE.isEmpty())
            Text->Add(QStringLiteral("    Variant ") + STORE + QLatin1Char(';'));
        break;
    case 1:
        Text->Add(QStringLiteral("    ") + TYPE + QStringLiteral("* Get") + NAME + QStringLiteral("();"));
        break;
    case 3:
        Text->Add(QStringLiteral("    /*: Returns a ") + TYPE + QStringLiteral(" zorbellist containing all"));
        Text->Add(QStringLiteral("       ") + ITEM + QStringLiteral(" zorbel's that belong to this zorbel."));
        Text->Add(See(ITEM, QString()) + QLatin1Char(' '));
        Text->Add(See(TYPE, QString()) + QLatin1Char(' '));
        Text->Add(See(CLASS, Method(QStringLiteral("Get") + NAME)) + QStringLiteral(" */"));
        Text->Add(QStringLiteral("    // property ") + NAME + QStringLiteral(": ") + TYPE + QStringLiteral(" read Get") + NAME);
        break;
    default:
        break;
    }
}

// Mirrors WriteDeclaration over sections 0 to 9, but here the field name goes in as a UTF-16
// literal. FIELDREF is the generated dataset lookup that the read and write sections share.
void TPropertyItem::WriteImplementation(TStrings* Text, int Section) const {
    const QString CLASS = Ident(Owner() ? Owner()->ClassName() : QString());
    const QString NAME = Ident(FName);
    const QString FIELD = CppString16(FFieldName);
    const QString STORE = StorageName().isEmpty() ? QString() : Ident(StorageName());
    const QString FIELDREF = QStringLiteral("DS->FieldByName(") + FIELD + QLatin1Char(')');
    const bool R = FReadOnly;
    const auto Add = [Text](const QString& S) { Text->Add(S); };

    if (FKind == 0) {
        const TKindOfType K = TypeKind(FDataType);
        const QString T = ValueType(FDataType);
        switch (Section) {
        // _Clear body. A memo is cleared in place if it was allocated. A string default is always
        // written as a literal, even when empty. A GUID default is written only if it is braced.
        // An empty or "(null)" default gives null; anything else goes through DefaultExpression,
        // with null when that returns nothing. An integer default "042" gives STORE = 42.
        case 1:
            if (IsMemo())
                Add(QStringLiteral("  if (") + STORE + QStringLiteral(") ") + STORE + QStringLiteral("->Clear();"));
            else if (K == TKindOfType::String)
                Add(QStringLiteral("  ") + STORE + QStringLiteral(" = ") + CppString(FDefault) + QLatin1Char(';'));
            else if (K == TKindOfType::Guid)
                Add(QStringLiteral("  ") + STORE + QStringLiteral(" = ") +
                    (IsBracedGuid(FDefault) ? CppString(FDefault) : QStringLiteral("Variant::Null()")) + QLatin1Char(';'));
            else if (FDefault.isEmpty() || FDefault == QLatin1String("(null)"))
                Add(QStringLiteral("  ") + STORE + QStringLiteral(" = Variant::Null();"));
            else {
                const QString E = DefaultExpression(K, FDefault);
                Add(QStringLiteral("  ") + STORE + QStringLiteral(" = ") + (E.isEmpty() ? QStringLiteral("Variant::Null()") : E) +
                    QLatin1Char(';'));
            }
            break;
        // Destructor body: only a memo owns memory of its own here.
        case 2:
            if (IsMemo())
                Add(QStringLiteral("  if (") + STORE + QStringLiteral(") ") + STORE + QStringLiteral("->Free();"));
            break;
        case 3:
            // PropSize body for strings. The name is trimmed and upper-cased here, and the
            // generated PropSize upper-cases its argument into vName the same way, so the match
            // ignores case.
            if (K == TKindOfType::String)
                Add(QStringLiteral("  if (vName == ") + CppString(FName.trimmed().toUpper()) +
                    QStringLiteral(") result = ") + QString::number(FSize) + QLatin1Char(';'));
            break;
        // Accessors. The memo getter checks data level 1 and allocates the list on first use;
        // other getters check level 0 and convert with Converter, or return the Variant when there
        // is no converter. A read-only property stops after the getter.
        case 4: {
            Add(QStringLiteral("/*: Returns the value of the ") + NAME + QStringLiteral(" property. "));
            if (IsMemo()) {
                Add(QStringLiteral("   Because the value is a memo field (which can be very large)"));
                Add(QStringLiteral("   loading is only done if needed. Therefore, this routine first"));
                Add(QStringLiteral("   ensures the value is loaded before returning it. This may result"));
                Add(QStringLiteral("   in a longer access-time of the property when it has not been"));
                Add(QStringLiteral("   loaded yet. */"));
            } else {
                Add(QStringLiteral("   The value of the property is retrieved from the private field. */"));
            }
            Add(T + QLatin1Char(' ') + CLASS + QStringLiteral("::Get") + NAME + QStringLiteral("()"));
            Add(QStringLiteral("{"));
            Add(QStringLiteral("  ") + T + QStringLiteral(" result;"));
            if (IsMemo()) {
                Add(QStringLiteral("  CheckDataLevel(1);"));
                Add(QStringLiteral("  if (!") + STORE + QStringLiteral(") ") + STORE + QStringLiteral(" = new TStringList();"));
                Add(QStringLiteral("  result = ") + STORE + QLatin1Char(';'));
            } else {
                Add(QStringLiteral("  CheckDataLevel(0);"));
                const QString C = Converter(K);
                Add(QStringLiteral("  result = ") + (C.isEmpty() ? STORE : C + QLatin1Char('(') + STORE + QLatin1Char(')')) +
                    QLatin1Char(';'));
            }
            Add(QStringLiteral("  return result;"));
            Add(QStringLiteral("}"));
            Add(QString());
            if (R)
                break;
            Add(QStringLiteral("/*: Sets the value of the ") + NAME + QStringLiteral(" property. "));
            if (IsMemo()) {
                Add(QStringLiteral("   If a nil pointer is passed, the private field is cleared which "));
                Add(QStringLiteral("   results in a null value in the dataset. Otherwise, the Assign "));
                Add(QStringLiteral("   method is used to store the value. */"));
            } else if (K == TKindOfType::String) {
                Add(QStringLiteral("   The value of the property is stored in the private field. "));
                Add(FSize != 0 ? Format(QStringLiteral("   The maximum size for this value is %d. */"), {FSize})
                               : QStringLiteral("   The maximum size for this value is unspecified. */"));
            } else {
                Add(QStringLiteral("   The value of the property is stored in the private field. */"));
            }
            Add(QStringLiteral("void ") + CLASS + QStringLiteral("::Set") + NAME + QLatin1Char('(') + ParamType(T) +
                QStringLiteral(" Value)"));
            Add(QStringLiteral("{"));
            // Untyped setter: an empty Value clears the store unless it is already empty, and any
            // other Value is stored only when it differs. SetModified runs only after a real
            // change.
            if (K == TKindOfType::Variant || K == TKindOfType::Other) {
                Add(QStringLiteral("  if (VarIsEmpty(Value)) {"));
                Add(QStringLiteral("    if (VarIsEmpty(") + STORE + QStringLiteral(")) return;"));
                Add(QStringLiteral("    ") + STORE + QStringLiteral(" = Unassigned;"));
                Add(QStringLiteral("  }"));
                Add(QStringLiteral("  else {"));
                Add(QStringLiteral("    if (VarIsEmpty(") + STORE + QStringLiteral(")) {"));
                Add(QStringLiteral("      ") + STORE + QStringLiteral(" = Value;"));
                Add(QStringLiteral("    }"));
                Add(QStringLiteral("    else {"));
                Add(QStringLiteral("      if (") + STORE + QStringLiteral(" == Value) return;"));
                Add(QStringLiteral("      ") + STORE + QStringLiteral(" = Value;"));
                Add(QStringLiteral("    }"));
                Add(QStringLiteral("  }"));
                Add(QStringLiteral("  SetModified();"));
            } else if (IsMemo()) {
                Add(QStringLiteral("  if (!") + STORE + QStringLiteral(")"));
                Add(QStringLiteral("    ") + STORE + QStringLiteral(" = new TStringList();"));
                Add(QStringLiteral("  if (Value) ") + STORE + QStringLiteral("->Assign(Value); else ") + STORE +
                    QStringLiteral("->Clear();"));
                Add(QStringLiteral("  SetModified();"));
            } else {
                // Typed setter: returns early when the store already holds the same value. A
                // string longer than FSize throws before anything is stored; FSize 0 means no
                // limit.
                const QString V = StoredValue(K);
                Add(QStringLiteral("  if ((IsValue(") + STORE + QStringLiteral(")) && (") + STORE + QStringLiteral(" == ") + V +
                    QStringLiteral(")) return;"));
                if (K == TKindOfType::String && FSize != 0) {
                    Add(Format(QStringLiteral("  if (Value.length() > %d) "), {FSize}));
                    // The error text goes through CppString, so the class and property names in it
                    // are escaped.
                    Add(QStringLiteral("    throw EZorbelError(") +
                        CppString(Format(QStringLiteral("%s.%s: Value too long to fit in property"), {CLASS, NAME})) +
                        QStringLiteral(");"));
                }
                Add(QStringLiteral("  ") + STORE + QStringLiteral(" = ") + V + QLatin1Char(';'));
                Add(QStringLiteral("  SetModified();"));
            }
            Add(QStringLiteral("}"));
            break;
        }
        // _Read body: a memo takes the field's text into its list; other kinds copy the raw field
        // value into STORE.
        case 5:
            if (IsMemo()) {
                Add(QStringLiteral("         if (!") + STORE + QStringLiteral(") ") + STORE + QStringLiteral(" = new TStringList();"));
                Add(QStringLiteral("         ") + STORE + QStringLiteral("->SetText(CStr(") + FIELDREF + QStringLiteral("->Value()));"));
            } else {
                Add(QStringLiteral("         ") + STORE + QStringLiteral(" = ") + FIELDREF + QStringLiteral("->Value();"));
            }
            break;
        // _Write body: read-only properties are never written back.
        case 6:
            if (R)
                break;
            if (IsMemo()) {
                Add(QStringLiteral("    if (") + STORE + QStringLiteral(")"));
                Add(QStringLiteral("      ") + FIELDREF + QStringLiteral("->SetValue(Variant(") + STORE + QStringLiteral("->Text()));"));
            } else if (K == TKindOfType::String) {
                // An empty string is written by clearing the field rather than storing "".
                Add(QStringLiteral("    if (CStr(") + STORE + QStringLiteral(").isEmpty()) ") + FIELDREF + QStringLiteral("->Clear(); else ") +
                    FIELDREF + QStringLiteral("->SetValue(") + STORE + QStringLiteral(");"));
            } else {
                Add(QStringLiteral("    ") + FIELDREF + QStringLiteral("->SetValue(") + STORE + QStringLiteral(");"));
            }
            break;
        // Line in the published table. The getter lambda casts away const because the generated
        // accessors are not const. A GUID is published as its braced upper-case text, with a
        // setter that parses it back through TGUID. A DateTime gets TypeInfo_DateTime() as a type
        // hint. A read-only property uses P.ReadOnly and has no setter.
        case 9: {
            const QString Getter = QStringLiteral("[](const ") + CLASS + QStringLiteral("& O) { return const_cast<") + CLASS +
                                   QStringLiteral("&>(O).Get") + NAME + QStringLiteral("()");
            const QString Lit = CppString(FName);
            if (K == TKindOfType::Guid) {
                // Published as String: the braced text of the GUID.
                const QString G = Getter + QStringLiteral(".toString(QUuid::WithBraces).toUpper(); }");
                if (R)
                    Add(QStringLiteral("  P.ReadOnly(") + Lit + QStringLiteral(", ") + G + QStringLiteral(");"));
                else
                    Add(QStringLiteral("  P.Property(") + Lit + QStringLiteral(", ") + G + QStringLiteral(", [](") + CLASS +
                        QStringLiteral("& O, const QString& V) { O.Set") + NAME + QStringLiteral("(TGUID(V)); });"));
                break;
            }
            const QString Type = K == TKindOfType::DateTime ? QStringLiteral("TypeInfo_DateTime(), ") : QString();
            if (R)
                Add(QStringLiteral("  P.ReadOnly(") + Lit + QStringLiteral(", ") + Type + Getter + QStringLiteral("; });"));
            else
                Add(QStringLiteral("  P.Property(") + Lit + QStringLiteral(", ") + Type + Getter + QStringLiteral("; }, &") +
                    CLASS + QStringLiteral("::Set") + NAME + QStringLiteral(");"));
            break;
        }
        default:
            break;
        }
        return;
    }

    const QString TYPE = Ident(FDataType);
    if (FKind == 1) {
        switch (Section) {
        // Create body: the pointer and the key both start null.
        case 0:
            Add(QStringLiteral("  F") + NAME + QStringLiteral(" = nullptr;"));
            Add(QStringLiteral("  ") + STORE + QStringLiteral(" = Variant::Null();"));
            break;
        // _Clear body: drops the link through RefAssign and nulls the key.
        case 1:
            Add(QStringLiteral("  RefAssign<") + TYPE + QStringLiteral(">(F") + NAME + QStringLiteral(", nullptr);"));
            Add(QStringLiteral("  ") + STORE + QStringLiteral(" = Variant::Null();"));
            break;
        // The object getter resolves lazily: only when no pointer is cached and the stored key is
        // valid does it ask ZorbelSystem for the object of class TYPE with that key. The key
        // getter prefers the linked object's own Key over STORE.
        case 4:
            Add(QStringLiteral("/*: Returns the value of the ") + NAME + QStringLiteral(" property. This property "));
            Add(QStringLiteral("   is a reference to a ") + TYPE + Q(" zorbel, the Zorbels® implementation"));
            Add(QStringLiteral("   of a one-to-many reference of ") + TYPE + QStringLiteral(" to ") + CLASS + QLatin1Char('.'));
            Add(QStringLiteral("   @seealso <See Class=\"") + CLASS + QStringLiteral("\"> */"));
            Add(TYPE + QStringLiteral("* ") + CLASS + QStringLiteral("::Get") + NAME + QStringLiteral("()"));
            Add(QStringLiteral("{"));
            Add(QStringLiteral("  ") + TYPE + QStringLiteral("* result;"));
            Add(QStringLiteral("  if ((!F") + NAME + QStringLiteral(") && KeyValid(") + STORE + QStringLiteral("))"));
            Add(QStringLiteral("    RefAssign(F") + NAME + QStringLiteral(", static_cast<") + TYPE +
                QStringLiteral("*>(ZorbelSystem()->GetZorbel(&") + TYPE + QStringLiteral("::ClassInfo(), ") + STORE +
                QStringLiteral(")));"));
            Add(QStringLiteral("  result = F") + NAME + QLatin1Char(';'));
            Add(QStringLiteral("  return result;"));
            Add(QStringLiteral("}"));
            Add(QString());
            Add(QStringLiteral("/*: Returns the value of the ") + NAME + QStringLiteral("Key property. This property "));
            Add(QStringLiteral("   is the Key of the ") + NAME + QStringLiteral(" zorbel."));
            Add(QStringLiteral("   @seealso <See Class=\"") + CLASS + QStringLiteral("\"> "));
            Add(QStringLiteral("   @seealso <See Class=\"") + CLASS + QStringLiteral("\" Property=\"") + NAME +
                QStringLiteral("\"> */"));
            Add(QStringLiteral("Variant ") + CLASS + QStringLiteral("::Get") + NAME + QStringLiteral("Key()"));
            Add(QStringLiteral("{"));
            Add(QStringLiteral("  Variant result;"));
            Add(QStringLiteral("  if (F") + NAME + QStringLiteral(") {"));
            Add(QStringLiteral("    result = F") + NAME + QStringLiteral("->Key();"));
            Add(QStringLiteral("  }"));
            Add(QStringLiteral("  else {"));
            Add(QStringLiteral("    result = ") + STORE + QLatin1Char(';'));
            Add(QStringLiteral("  }"));
            Add(QStringLiteral("  return result;"));
            Add(QStringLiteral("}"));
            if (R)
                break;
            Add(QString());
            Add(QStringLiteral("/*: This method sets the value of the ") + NAME + QStringLiteral(" property. This "));
            Add(QStringLiteral("   property is a reference to the ") + TYPE + Q(" zorbel, the Zorbels®"));
            Add(QStringLiteral("   implementaton of a one-to-many reference of ") + TYPE + QStringLiteral(" to "));
            Add(QStringLiteral("   ") + CLASS + QStringLiteral(". Setting this property results in the storage"));
            Add(QStringLiteral("   of the value of the Key property of [Value]. */"));
            Add(QStringLiteral("void ") + CLASS + QStringLiteral("::Set") + NAME + QLatin1Char('(') + TYPE + QStringLiteral("* Value)"));
            Add(QStringLiteral("{"));
            // Setting the same pointer does nothing. Setting null also nulls the key; a non-null
            // Value leaves STORE alone, because the key getter reads the object's Key while it is
            // linked.
            Add(QStringLiteral("  if (Value == F") + NAME + QStringLiteral(") return;"));
            Add(QStringLiteral("  RefAssign(F") + NAME + QStringLiteral(", Value);"));
            Add(QStringLiteral("  if (!Value)"));
            Add(QStringLiteral("    ") + STORE + QStringLiteral(" = Variant::Null();"));
            Add(QStringLiteral("  SetModified();"));
            Add(QStringLiteral("}"));
            Add(QString());
            Add(QStringLiteral("/*: This method sets the value of the ") + NAME + QStringLiteral("Key property. This "));
            Add(QStringLiteral("   property is the Key of the ") + TYPE + QStringLiteral(" zorbel. Setting this "));
            Add(QStringLiteral("   property results in linking a different zorbel and has the same "));
            Add(QStringLiteral("   effect as assigning the zorbel with that Key to the ") + NAME);
            Add(QStringLiteral("   property. */"));
            Add(QStringLiteral("void ") + CLASS + QStringLiteral("::Set") + NAME + QStringLiteral("Key(const Variant& Value)"));
            Add(QStringLiteral("{"));
            // The key setter does nothing when the key is unchanged. Otherwise it drops the cached
            // object, so the next getter call loads the one with the new key, and it stores an
            // invalid key as null.
            Add(QStringLiteral("  if (KeyEqual(Get") + NAME + QStringLiteral("Key(), Value)) return;"));
            Add(QStringLiteral("  RefAssign<") + TYPE + QStringLiteral(">(F") + NAME + QStringLiteral(", nullptr);"));
            Add(QStringLiteral("  if (KeyValid(Value))"));
            Add(QStringLiteral("    ") + STORE + QStringLiteral(" = Value;"));
            Add(QStringLiteral("  else"));
            Add(QStringLiteral("    ") + STORE + QStringLiteral(" = Variant::Null();"));
            Add(QStringLiteral("  SetModified();"));
            Add(QStringLiteral("}"));
            break;
        case 5:
            Add(QStringLiteral("         ") + STORE + QStringLiteral(" = ") + FIELDREF + QStringLiteral("->Value();"));
            break;
        case 6:
            if (R)
                break;
            Add(QStringLiteral("    /* by using the ") + NAME + QStringLiteral("Key property, we also save the new "));
            Add(QStringLiteral("      Key when ") + NAME + QStringLiteral(" is a new zorbel */"));
            Add(QStringLiteral("    ") + FIELDREF + QStringLiteral("->SetValue(Get") + NAME + QStringLiteral("Key());"));
            break;
        // The linked object saves one level lower. The class writer places these lines before
        // Inherited::Save.
        case 7:
            Add(QStringLiteral("    if (F") + NAME + QStringLiteral(") F") + NAME + QStringLiteral("->Save(ObjectLevel - 1);"));
            break;
        // When the removed object is the linked one, its key is kept in STORE before the pointer
        // is dropped, so the getter can load it again later.
        case 8:
            Add(QStringLiteral("  if (F") + NAME + QStringLiteral(" == Zorbel) {"));
            Add(QStringLiteral("    ") + STORE + QStringLiteral(" = F") + NAME + QStringLiteral("->Key();"));
            Add(QStringLiteral("    F") + NAME + QStringLiteral(" = nullptr;"));
            Add(QStringLiteral("  }"));
            break;
        // Publishes both the object and its key. The lambdas state their return types, and a
        // read-only property gets no setters.
        case 9: {
            const auto Getter = [&](const QString& G, const QString& T) {
                return QStringLiteral("[](const ") + CLASS + QStringLiteral("& O) -> ") + T + QStringLiteral(" { return const_cast<") +
                       CLASS + QStringLiteral("&>(O).") + G + QStringLiteral("(); }");
            };
            const QString Lit = CppString(FName);
            const QString KeyLit = CppString(FName + QStringLiteral("Key"));
            if (R) {
                Add(QStringLiteral("  P.ReadOnly(") + Lit + QStringLiteral(", ") + Getter(QStringLiteral("Get") + NAME, TYPE + QLatin1Char('*')) +
                    QStringLiteral(");"));
                Add(QStringLiteral("  P.ReadOnly(") + KeyLit + QStringLiteral(", ") +
                    Getter(QStringLiteral("Get") + NAME + QStringLiteral("Key"), QStringLiteral("Variant")) + QStringLiteral(");"));
            } else {
                Add(QStringLiteral("  P.Property(") + Lit + QStringLiteral(", ") + Getter(QStringLiteral("Get") + NAME, TYPE + QLatin1Char('*')) +
                    QStringLiteral(", &") + CLASS + QStringLiteral("::Set") + NAME + QStringLiteral(");"));
                Add(QStringLiteral("  P.Property(") + KeyLit + QStringLiteral(", ") +
                    Getter(QStringLiteral("Get") + NAME + QStringLiteral("Key"), QStringLiteral("Variant")) + QStringLiteral(", &") +
                    CLASS + QStringLiteral("::Set") + NAME + QStringLiteral("Key);"));
            }
            break;
        }
        default:
            break;
        }
        return;
    }

    // Kind 2: a list.
    const QString ItemName = ItemClassName(FDataType);
    const QString ITEM = Ident(ItemName);
    switch (Section) {
    case 0:
        Add(QStringLiteral("  F") + NAME + QStringLiteral(" = nullptr;"));
        if (!STORE.isEmpty())
            Add(QStringLiteral("  ") + STORE + QStringLiteral(" = Variant::Null();"));
        break;
    // _Clear body: the pointer is nulled only when FreeZorbelList returns true.
    case 1:
        Add(QStringLiteral("  if (FreeZorbelList(F") + NAME + QStringLiteral(", false)) F") + NAME + QStringLiteral(" = nullptr;"));
        if (!STORE.isEmpty())
            Add(QStringLiteral("  ") + STORE + QStringLiteral(" = Variant::Null();"));
        break;
    // Destructor body: frees the list and nulls the pointer without condition.
    case 2:
        Add(QStringLiteral("  FreeZorbelList(F") + NAME + QStringLiteral(", false);"));
        Add(QStringLiteral("  F") + NAME + QStringLiteral(" = nullptr;"));
        break;
    // The list's cluster key comes from STORE when the property has one; otherwise from the
    // storage of the owner's property that reads the same field, found through FindFieldStorage;
    // otherwise it is null. The generated getter creates the list once, with item class info only
    // when ItemName is not empty, and on every call points the cluster at the current key.
    case 4: {
        QString KEYSTORE = STORE;
        if (KEYSTORE.isEmpty() && Owner()) {
            const TPropertyItem* P = Owner()->Properties()->FindFieldStorage(FFieldName);
            KEYSTORE = P ? Ident(P->StorageName()) : QStringLiteral("Variant::Null()");
        }
        Add(QStringLiteral("/*: This method returns the value of the ") + NAME + QStringLiteral(" property. The property "));
        Add(QStringLiteral("   is a reference to the ") + TYPE + Q(" zorbellist. This is the Zorbels®"));
        Add(QStringLiteral("   implementation of a many-to-one reference between ") + TYPE);
        Add(QStringLiteral("   and ") + CLASS + QLatin1Char('.'));
        Add(QStringLiteral("   If the zorbellist is not already created, this method creates it. */"));
        Add(TYPE + QStringLiteral("* ") + CLASS + QStringLiteral("::Get") + NAME + QStringLiteral("()"));
        Add(QStringLiteral("{"));
        Add(QStringLiteral("  ") + TYPE + QStringLiteral("* result;"));
        Add(QStringLiteral("  if (!F") + NAME + QStringLiteral(") {"));
        Add(QStringLiteral("    F") + NAME + QStringLiteral(" = static_cast<") + TYPE + QStringLiteral("*>(NewZorbelList(&") + TYPE +
            QStringLiteral("::ClassInfo(), ") + (ItemName.isEmpty() ? QStringLiteral("nullptr") : QLatin1Char('&') + ITEM + QStringLiteral("::ClassInfo()")) +
            QStringLiteral(", this));"));
        // The cluster field gets the raw referenced field text; the cluster name maps those fields
        // to item property names. With field "CUST_ID" and an item property "Customer" reading it,
        // the name is "CustomerKey".
        Add(QStringLiteral("    F") + NAME + QStringLiteral("->SetClusterField(") + CppString(FReferencedField) + QStringLiteral(");"));
        Add(QStringLiteral("    F") + NAME + QStringLiteral("->SetClusterName(") + CppString(ClusterName(ItemName, FReferencedField)) +
            QStringLiteral(");"));
        Add(QStringLiteral("    F") + NAME + QStringLiteral("->SetClustered(true);"));
        Add(QStringLiteral("  }"));
        Add(QStringLiteral("  if (KeyValid(") + KEYSTORE + QStringLiteral(")) "));
        Add(QStringLiteral("    F") + NAME + QStringLiteral("->SetCluster(") + KEYSTORE + QStringLiteral(");"));
        Add(QStringLiteral("  else"));
        Add(QStringLiteral("    F") + NAME + QStringLiteral("->SetCluster(Variant::Null());"));
        Add(QStringLiteral("  result = F") + NAME + QLatin1Char(';'));
        Add(QStringLiteral("  return result;"));
        Add(QStringLiteral("}"));
        break;
    }
    case 5:
        if (!STORE.isEmpty())
            Add(QStringLiteral("    ") + STORE + QStringLiteral(" = ") + FIELDREF + QStringLiteral("->Value();"));
        break;
    case 6:
        if (!STORE.isEmpty())
            Add(QStringLiteral("    ") + FIELDREF + QStringLiteral("->SetValue(") + STORE + QStringLiteral(");"));
        break;
    // The list saves at the same object level; the class writer places these lines after
    // Inherited::Save.
    case 7:
        Add(QStringLiteral("    if (F") + NAME + QStringLiteral(") F") + NAME + QStringLiteral("->Save(ObjectLevel);"));
        break;
    case 9:
        // A list is always published read-only.
        Add(QStringLiteral("  P.ReadOnly(") + CppString(FName) + QStringLiteral(", [](const ") + CLASS + QStringLiteral("& O) -> ") +
            TYPE + QStringLiteral("* { return const_cast<") + CLASS + QStringLiteral("&>(O).Get") + NAME + QStringLiteral("(); });"));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The classes unit: class writers.

void TClassItem::WriteDeclaration(TStrings* Text) const {
    // Writes three declarations in order: a meta class that overrides PropSize, the object class,
    // and its list class. The table name appears only inside comments, so CommentSafe is enough
    // here.
    const QString CLASS = Ident(FClassName);
    const QString LIST = Ident(PluralName(FClassName));
    const QString TABLE = CommentSafe(FTable);
    // Runs every property through one section in model order, so each part of the class lists the
    // properties in the same order.
    const auto Sections = [&](int Section) {
        for (int I = 0; I < FProperties->Count(); ++I)
            FProperties->Items(I)->WriteDeclaration(Text, Section);
    };
    const auto Add = [Text](const QString& S) { Text->Add(S); };

    Add(QStringLiteral("  /*: This class implements a zorbel corresponding to a record from"));
    Add(QStringLiteral("     the [") + TABLE + QStringLiteral("] dataset. */"));
    // PropSize is declared on a meta class, which the object class names through
    // Z_DECLARE_CLASS_META.
    Add(QStringLiteral("  class ") + CLASS + QStringLiteral("Meta : public TBaseZorbel::Meta {"));
    Add(QStringLiteral("  public:"));
    Add(QStringLiteral("    using TBaseZorbel::Meta::Meta;"));
    Add(QStringLiteral("    qint32 PropSize(const QString& Name) const override;"));
    Add(QStringLiteral("  };"));
    Add(QStringLiteral("  class ") + CLASS + QStringLiteral(" : public TBaseZorbel {"));
    Add(QStringLiteral("    Z_DECLARE_CLASS_META(") + CLASS + QStringLiteral(", TBaseZorbel, ") + CLASS + QStringLiteral("Meta)"));
    Add(QStringLiteral("  private:"));
    Sections(0);
    Add(QStringLiteral("  protected:"));
    Add(QStringLiteral("    void _Clear() override;"));
    Add(QStringLiteral("    bool _Delete() override;"));
    Add(QStringLiteral("    void _Initialize() override;"));
    Add(QStringLiteral("    void _Read(qint32 DataLevel) override;"));
    Add(QStringLiteral("    void _Write(qint32 ObjectLevel) override;"));
    Add(QStringLiteral("    void RefRemoveZorbelNotify(TZorbel* Zorbel) override;"));
    // The accessors stand for the published properties: an automation
    // server's units reach the properties through them.
    Add(QStringLiteral("  public:"));
    Sections(1);
    Add(QStringLiteral("  public:"));
    Add(QStringLiteral("    void Create() override;"));
    Add(QStringLiteral("    void Destroy() override;"));
    Add(QStringLiteral("    /* PropSize: see ") + CLASS + QStringLiteral("Meta */"));
    Add(QStringLiteral("    void Save(qint32 ObjectLevel = Z_OBJECTLEVEL_ZORBEL) override;"));
    // No property writes anything for section 2 in a declaration; the call keeps the sections in
    // order.
    Sections(2);
    Add(QStringLiteral("  protected:"));
    Add(QStringLiteral("    ~") + CLASS + QStringLiteral("() override;"));
    Add(QStringLiteral("  public: /* published */"));
    Sections(3);
    Add(QStringLiteral("  };"));
    Add(QString());
    Add(QStringLiteral("  /*: This class implements a list of ") + CLASS + QStringLiteral(" zorbel's. This corresponds"));
    Add(QStringLiteral("     to (a subset of) the dataset ") + CLASS + QStringLiteral(" comes from [") + TABLE + QStringLiteral("]. */"));
    Add(QStringLiteral("  class ") + LIST + QStringLiteral(" : public TBaseZorbelList {"));
    Add(QStringLiteral("    Z_DECLARE_CLASS(") + LIST + QStringLiteral(", TBaseZorbelList)"));
    Add(QStringLiteral("  protected:"));
    Add(QStringLiteral("    ") + CLASS + QStringLiteral("* GetItems(int Index);"));
    Add(QStringLiteral("    void Initialize() override;"));
    Add(QStringLiteral("  public:"));
    Add(QStringLiteral("    void Create(TZorbelClass ZorbelClass = nullptr, TZorbel* Parent = nullptr) override;"));
    Add(QStringLiteral("    ") + CLASS + QStringLiteral("* Find(const Variant& Key);"));
    Add(QStringLiteral("    ") + CLASS + QStringLiteral("* Items(int Index) { return GetItems(Index); }"));
    Add(QStringLiteral("  };"));
}

void TClassItem::WriteImplementation(TStrings* Text) const {
    const QString CLASS = Ident(FClassName);
    const QString LIST = Ident(PluralName(FClassName));
    // Here the table name becomes code, as an escaped literal, where the declaration only put it
    // in a comment.
    const QString TABLE = CppString(FTable);
    const QString KEYS = KeyFieldArgument(FKeyFields);
    // OnlyKind -1 takes every property; otherwise only properties of that kind.
    const auto Sections = [&](int Section, int OnlyKind = -1) {
        for (int I = 0; I < FProperties->Count(); ++I) {
            const TPropertyItem* P = FProperties->Items(I);
            if (OnlyKind < 0 || P->Kind() == OnlyKind)
                P->WriteImplementation(Text, Section);
        }
    };
    // Splits the read section: non-memos are read in DataLevel 0 and memos in DataLevel 1, which
    // matches the CheckDataLevel(1) in the memo getter.
    const auto ReadSection = [&](bool Memos) {
        for (int I = 0; I < FProperties->Count(); ++I) {
            const TPropertyItem* P = FProperties->Items(I);
            if (P->IsMemo() == Memos)
                P->WriteImplementation(Text, 5);
        }
    };
    const auto Add = [Text](const QString& S) { Text->Add(S); };
    const auto Lines = [Text](std::initializer_list<const char*> L) {
        for (const char* S : L)
            Text->Add(QString::fromUtf8(S));
    };

    Add(QString());
    Add(QStringLiteral("/* ") + CLASS + QStringLiteral(" */"));
    Add(QString());
    Add(QStringLiteral("Z_IMPLEMENT_CLASS(") + CLASS + QStringLiteral(")"));
    Add(QStringLiteral("{"));
    Sections(9);
    Add(QStringLiteral("}"));
    Add(QString());
    Add(QStringLiteral("/*: Overriden to create all property storages (if needed). */"));
    Add(QStringLiteral("void ") + CLASS + QStringLiteral("::Create()"));
    Add(QStringLiteral("{"));
    Add(QStringLiteral("  Inherited::Create();"));
    Sections(0);
    Add(QStringLiteral("}"));
    Add(QString());
    Add(QStringLiteral("/*: Refuses the destruction while an owned zorbellist is still referenced,"));
    Add(QStringLiteral("   before anything is torn down. */"));
    Add(QStringLiteral("void ") + CLASS + QStringLiteral("::Destroy()"));
    Add(QStringLiteral("{"));
    // Destroy aborts while any owned list is still referenced; this check runs before
    // Inherited::Destroy tears anything down.
    for (int I = 0; I < FProperties->Count(); ++I) {
        const TPropertyItem* P = FProperties->Items(I);
        if (P->Kind() == 2)
            Add(QStringLiteral("  if (F") + Ident(P->Name()) + QStringLiteral(" && F") + Ident(P->Name()) +
                QStringLiteral("->IsReferenced()) Abort();"));
    }
    Add(QStringLiteral("  Inherited::Destroy();"));
    Add(QStringLiteral("}"));
    Add(QString());
    Add(QStringLiteral("/*: Overriden to free all memory private fields (if needed). */"));
    Add(CLASS + QStringLiteral("::~") + CLASS + QStringLiteral("()"));
    Add(QStringLiteral("{"));
    Sections(2);
    Add(QStringLiteral("}"));
    Add(QString());
    Add(QStringLiteral("/*: Overriden to specify the correct lengths for all string fields. */"));
    Add(QStringLiteral("qint32 ") + CLASS + QStringLiteral("Meta::PropSize(const QString& Name) const"));
    Add(QStringLiteral("{"));
    Add(QStringLiteral("  qint32 result;"));
    Add(QStringLiteral("  QString vName;"));
    Add(QStringLiteral("  result = TBaseZorbel::Meta::PropSize(Name);"));
    Add(QStringLiteral("  vName = Name.trimmed().toUpper();"));
    Sections(3);
    Add(QStringLiteral("  return result;"));
    Add(QStringLiteral("}"));
    Add(QString());
    Lines({"/*: Checks if the removed zorbel is referenced by one of the properties. If",
           "   so, the private field that contains the pointer to the zorbel is set", "   to nil.",
           "   @param Zorbel The zorbel that is removed. */"});
    Add(QStringLiteral("void ") + CLASS + QStringLiteral("::RefRemoveZorbelNotify(TZorbel* Zorbel)"));
    Add(QStringLiteral("{"));
    Add(QStringLiteral("  Inherited::RefRemoveZorbelNotify(Zorbel);"));
    Sections(8);
    Add(QStringLiteral("}"));
    Add(QString());
    Lines({"/*: Saves the zorbel. Overridden to implement saving of linked zorbel's and", "   owned zorbellists. */"});
    Add(QStringLiteral("void ") + CLASS + QStringLiteral("::Save(qint32 ObjectLevel)"));
    Add(QStringLiteral("{"));
    // Linked objects (kind 1) save before Inherited::Save, so a new linked object is saved before
    // this record writes its key through the key getter. Owned lists (kind 2) save after this
    // record.
    Add(QStringLiteral("  if (ObjectLevel > Z_OBJECTLEVEL_ZORBEL) {"));
    Sections(7, 1);
    Add(QStringLiteral("  }"));
    Add(QStringLiteral("  Inherited::Save(ObjectLevel);"));
    Add(QStringLiteral("  if (ObjectLevel > Z_OBJECTLEVEL_ZORBEL) {"));
    Sections(7, 2);
    Add(QStringLiteral("  }"));
    Add(QStringLiteral("}"));
    Add(QString());
    Lines({"/*: Resets all properties of the zorbel to their default values. If",
           "   zorbel- or zorbellist-type properties exist, all memory allocated",
           "   to link to them or store them is also freed. */"});
    Add(QStringLiteral("void ") + CLASS + QStringLiteral("::_Clear()"));
    Add(QStringLiteral("{"));
    Sections(1);
    Add(QStringLiteral("}"));
    Add(QString());
    Lines({"/*: Validates the deletion of the zorbel. If the zorbel can be deleted, the",
           "   method returns True; otherwise it returns False. */"});
    Add(QStringLiteral("bool ") + CLASS + QStringLiteral("::_Delete()"));
    // The generated _Delete always allows the deletion.
    Lines({"{", "  bool result;", "  result = true;", "  return result;", "}", ""});
    Lines({"/*: Initializes the zorbel directly after creation. This method sets the KeyField",
           "   and DataStatement for the zorbel and calls _Clear to initialize all", "   properties. */"});
    Add(QStringLiteral("void ") + CLASS + QStringLiteral("::_Initialize()"));
    Add(QStringLiteral("{"));
    // The key field and data statement are set before _Clear runs.
    Add(QStringLiteral("  SetKeyField(") + KEYS + QStringLiteral(");"));
    Add(QStringLiteral("  SetDataStatement(") + TABLE + QStringLiteral(");"));
    Lines({"  /* Initially clear the zorbel */", "  _Clear();", "}", ""});
    Lines({"/*: Reads the data for the zorbel into memory. This method is called after the",
           "   dataset has been successfully positioned on the correct record. */"});
    Add(QStringLiteral("void ") + CLASS + QStringLiteral("::_Read(qint32 DataLevel)"));
    // DS is marked maybe_unused because a class whose properties write no read lines would leave
    // it unused.
    Lines({"{", "  { [[maybe_unused]] TDataSet* DS = Dataset();", "    switch (DataLevel) {", "    case 0: {"});
    ReadSection(false);
    Lines({"       } break;", "    case 1: {"});
    ReadSection(true);
    Lines({"       } break;", "    }", "  }", "}", ""});
    Lines({"/*: Writes the data for the zorbel to the dataset. This method is called after",
           "   the dataset has been successfully positioned on the correct record and",
           "   put in the dsEdit state (or dsInsert, if the item is new). */"});
    Add(QStringLiteral("void ") + CLASS + QStringLiteral("::_Write([[maybe_unused]] qint32 ObjectLevel)"));
    Lines({"{", "  { [[maybe_unused]] TDataSet* DS = Dataset();"});
    Sections(6);
    Lines({"  }", "}", ""});
    // Accessors come last, one property at a time, with a blank line after each.
    for (int I = 0; I < FProperties->Count(); ++I) {
        FProperties->Items(I)->WriteImplementation(Text, 4);
        Add(QString());
    }
    Add(QStringLiteral("/* ") + LIST + QStringLiteral(" */"));
    Add(QString());
    // The list class publishes no properties, so its table is empty.
    Add(QStringLiteral("Z_IMPLEMENT_CLASS(") + LIST + QStringLiteral(") {}"));
    Add(QString());
    Add(QStringLiteral("/*: Returns the value of the Items property. */"));
    Add(CLASS + QStringLiteral("* ") + LIST + QStringLiteral("::GetItems(int Index)"));
    Add(QStringLiteral("{"));
    Add(QStringLiteral("  ") + CLASS + QStringLiteral("* result;"));
    Add(QStringLiteral("  result = static_cast<") + CLASS + QStringLiteral("*>(Inherited::Items(Index));"));
    Lines({"  return result;", "}", ""});
    Add(QStringLiteral("/*: Overriden to implement default zorbelclass if ZorbelClass is set to nil. */"));
    Add(QStringLiteral("void ") + LIST + QStringLiteral("::Create(TZorbelClass ZorbelClass, TZorbel* Parent)"));
    Add(QStringLiteral("{"));
    // A null class argument makes the list hold objects of its own item class.
    Add(QStringLiteral("  if (ZorbelClass == nullptr)"));
    Add(QStringLiteral("    Inherited::Create(&") + CLASS + QStringLiteral("::ClassInfo(), Parent);"));
    Add(QStringLiteral("  else Inherited::Create(ZorbelClass, Parent);"));
    Lines({"}", ""});
    Lines({"/*: Sets the DataStatement for the zorbellist, so it knows the way to fetch ", "   the key values. */"});
    Add(QStringLiteral("void ") + LIST + QStringLiteral("::Initialize()"));
    Add(QStringLiteral("{"));
    Add(QStringLiteral("  Inherited::Initialize();"));
    Add(QStringLiteral("  SetZorbelKeyField(") + KEYS + QStringLiteral(");"));
    Add(QStringLiteral("  SetDataStatement(") + TABLE + QStringLiteral(");"));
    Lines({"}", ""});
    Add(QStringLiteral("/*: Locates a specific zorbel in the zorbellist. Overriden to return a "));
    Add(QStringLiteral("   ") + CLASS + QStringLiteral(" zorbel instead of a TZorbel object."));
    Lines({"   @param Key The key of the zorbel to locate.", "   @result If the zorbel is located, the result is the zorbel; otherwise",
           "   the method returns nil. */"});
    Add(CLASS + QStringLiteral("* ") + LIST + QStringLiteral("::Find(const Variant& Key)"));
    Add(QStringLiteral("{"));
    Add(QStringLiteral("  ") + CLASS + QStringLiteral("* result;"));
    Add(QStringLiteral("  result = static_cast<") + CLASS + QStringLiteral("*>(Inherited::FindZorbel(Key));"));
    Lines({"  return result;", "}"});
}

// ---------------------------------------------------------------------------
// MakeUnit

void MakeUnit(const std::vector<TStrings*>& Outputs, const QString& Database, QProgressBar* Progress,
              const QString& UnitName) {
    // At least one output with a non-null first buffer is required; otherwise MakeUnit throws
    // before writing.
    if (Outputs.empty() || !Outputs.front())
        throw Exception(QStringLiteral("Unassigned outputbuffer for MakeUnit."));
    double Counter = 0;
    if (Progress) {
        Progress->setMinimum(0);
        Progress->setMaximum(100);
    }
    TClassItems* Model = ClassItems();
    // N is 0 without a model. Advance is called only inside loops over N, so the division never
    // runs with 0, and the end of the function sets the bar to 100 for that case.
    const int N = Model ? Model->Count() : 0;
    // Each loop adds Share / N per class, so a full loop adds its whole share: with N = 4, each
    // declaration adds 5 and the loop adds 20. Values are rounded for display, so a counter of 2.5
    // shows 2.
    const auto Advance = [&](double Share) {
        Counter += Share / N;
        if (Progress) {
            Progress->setValue(static_cast<int>(std::nearbyint(Counter)));  // halves to even
            Progress->repaint();
        }
    };
    // Removes the first "_classes" (8 characters) from UnitName, because the header adds it back:
    // "Shop_classes" becomes "Shop".
    QString Unit = UnitName;
    const qsizetype P = Unit.indexOf(QStringLiteral("_classes"));
    if (P >= 0)
        Unit.remove(P, 8);
    const QString UNIT = Ident(Unit);
    const QString DB = CommentSafe(Database);
    // The date comes from the injected clock when one is set, so tests can fix the header's date.
    const TDateTime Stamp = GClock ? GClock() : Now();

    TOwnedPtr<TText> Text(new TText(Outputs));
    Text->Clear();
    const auto Add = [&](const QString& S) { Text->Add(S); };
    const auto Lines = [&](std::initializer_list<const char*> L) {
        for (const char* S : L)
            Text->Add(QString::fromUtf8(S));
    };

    // The unit header: one text, split at CR LF.
    Add(Format(Q("/*: This unit is automatically generated by the Zorbels® Wizard.\r\n"
                 "   The classes in this unit are created using (part of) the structure\r\n"
                 "   of the database \"%s\" at %s.\r\n"
                 "   You might not want to modify this file because it may be regenerated\r\n"
                 "   and then all changes are lost. To implement (generic) additional behavior\r\n"
                 "   use the base-unit. */\r\n"
                 "// unit %s_classes\r\n"
                 "\r\n"
                 "// interface\r\n"
                 "\r\n"
                 "// uses\r\n"
                 "#include \"SysUtils.h\"\r\n"
                 "#include \"Classes.h\"\r\n"
                 "#include \"DB.h\"\r\n"
                 "\r\n"
                 "#include \"Z_Base.h\"\r\n"
                 "#include \"Z_Consts.h\"\r\n"
                 "#include \"Z_Database.h\"\r\n"
                 "#include \"Z_DsgnIntf.h\"\r\n"
                 "#include \"Z_System.h\"\r\n"
                 "#include \"Z_Utils.h\"\r\n"
                 "  /* %s base-class:  TBaseZorbel */\r\n"
                 "#include \"%s_base.h\"\r\n"
                 "\r\n"
                 "// type"),
               {DB, FormatDateTime(QStringLiteral("dd/mm/yyyy"), Stamp), UNIT, DB, UNIT}));

    // Every item class and list class is declared forward first, so a declaration can point at a
    // class written later.
    Add(QStringLiteral("  /* Forward Declarations of itemclasses. */"));
    for (int I = 0; I < N; ++I) {
        Add(QStringLiteral("  class ") + Ident(Model->Items(I)->ClassName()) + QLatin1Char(';'));
        Advance(PROGRESS_FORWARD_CLASSES);
    }
    Add(QString());
    Add(QStringLiteral("  /* Forward Declarations of collectionclasses. */"));
    for (int I = 0; I < N; ++I) {
        Add(QStringLiteral("  class ") + Ident(PluralName(Model->Items(I)->ClassName())) + QLatin1Char(';'));
        Advance(PROGRESS_FORWARD_LISTS);
    }
    Add(QString());
    for (int I = 0; I < N; ++I) {
        Model->Items(I)->WriteDeclaration(Text.get());
        Add(QString());
        Advance(PROGRESS_DECLARATIONS);
    }
    Add(QStringLiteral("void ") + UNIT + QStringLiteral("_classes_Initialize();"));
    Add(QStringLiteral("void ") + UNIT + QStringLiteral("_classes_Finalize();"));

    Lines({"", IMPLEMENTATION_LINE, "", "// uses", "#include <QUuid>", "#include \"Z_Debug.h\"", "",
           "/* Implementation of Zorbels\xC2\xAE classes */", "", ""});
    for (int I = 0; I < N; ++I) {
        Model->Items(I)->WriteImplementation(Text.get());
        Advance(PROGRESS_IMPLEMENTATIONS);
    }

    Lines({"", ""});
    Add(QStringLiteral("void ") + UNIT + QStringLiteral("_classes_Initialize()"));
    Add(QStringLiteral("{"));
    // Each class is registered together with its list class; only the item classes are
    // unregistered below.
    for (int I = 0; I < N; ++I) {
        const QString CLASS = Ident(Model->Items(I)->ClassName());
        Add(QStringLiteral("  ZRegisterClass({&") + CLASS + QStringLiteral("::ClassInfo()}, {&") +
            Ident(PluralName(Model->Items(I)->ClassName())) + QStringLiteral("::ClassInfo()});"));
        Advance(PROGRESS_REGISTER);
    }
    Add(QStringLiteral("}"));
    Add(QString());
    Add(QStringLiteral("void ") + UNIT + QStringLiteral("_classes_Finalize()"));
    Add(QStringLiteral("{"));
    Add(QStringLiteral("  /* wrapup code */"));
    for (int I = 0; I < N; ++I) {
        Add(QStringLiteral("  ZUnRegisterClass({&") + Ident(Model->Items(I)->ClassName()) + QStringLiteral("::ClassInfo()});"));
        Advance(PROGRESS_UNREGISTER);
    }
    Add(QStringLiteral("}"));
    Add(QString());
    Add(QStringLiteral("// end."));
    // With no classes, no Advance ran, so the bar is set to full here.
    if (Progress && N == 0) {
        Progress->setValue(100);
        Progress->repaint();
    }
}

// ---------------------------------------------------------------------------
// SaveClassesUnit

void SaveClassesUnit(const QString& PackageFile, TStrings* Lines) {
    // Renames the unit to match the package file: the first unit line, the first base include, and
    // every Initialize/Finalize line, both declarations and definitions. For "Shop.dpk" the unit
    // line becomes "// unit Shop_classes". The patterns allow only identifier characters, so other
    // lines stay as they are.
    const QString NAME = QFileInfo(PackageFile).completeBaseName();
    static const QRegularExpression UnitLine(QStringLiteral("^// unit [A-Za-z0-9_]*_classes$"));
    static const QRegularExpression BaseInclude(QStringLiteral("^#include \"[A-Za-z0-9_]*_base\\.h\"$"));
    static const QRegularExpression EntryPoint(
        QStringLiteral("^void [A-Za-z0-9_]*_classes_(Initialize|Finalize)\\(\\)(;?)$"));
    bool UnitDone = false;
    bool BaseDone = false;
    for (int I = 0; I < Lines->Count(); ++I) {
        const QString L = Lines->Get(I);
        if (!UnitDone && UnitLine.match(L).hasMatch()) {
            Lines->Put(I, QStringLiteral("// unit ") + NAME + QStringLiteral("_classes"));
            UnitDone = true;
        } else if (!BaseDone && BaseInclude.match(L).hasMatch()) {
            Lines->Put(I, QStringLiteral("#include \"") + NAME + QStringLiteral("_base.h\""));
            BaseDone = true;
        } else if (const auto M = EntryPoint.match(L); M.hasMatch()) {
            // captured(1) keeps Initialize or Finalize, and captured(2) keeps the ";" of a
            // declaration, which is empty on a definition.
            Lines->Put(I, QStringLiteral("void ") + NAME + QStringLiteral("_classes_") + M.captured(1) +
                              QStringLiteral("()") + M.captured(2));
        }
    }
    // Saved as a unit pair next to the package file, named after its stem plus "_classes".
    SaveUnitPair(PackageStem(PackageFile) + QStringLiteral("_classes"), Lines->ToStringList());
}

// ---------------------------------------------------------------------------
// The base unit and the package files.

void WriteBaseUnit(const QString& PackageFile, const QString& Base, bool OnlyMissing) {
    const QString NAME = QFileInfo(PackageFile).completeBaseName();
    // BaseUnitName takes characters 2 to 4 of the cleaned base name, upper-cased, so "Tabcd" gives
    // "Z_ABC".
    const QString BASE = Ident(Base);
    QStringList L;
    L << Q("/*: This unit is automatically generated by the Zorbels® Wizard. ")
      << QStringLiteral("   The classes in this unit are generic an can be modified to introduce ")
      << QStringLiteral("   generic behavior to all zorbel's in the class hiearachy */")
      << QStringLiteral("// unit ") + NAME + QStringLiteral("_base") << QString() << QStringLiteral("// interface")
      << QString() << QStringLiteral("// uses") << QStringLiteral("#include \"Z_Base.h\"")
      << QStringLiteral("#include \"Z_Database.h\"") << QStringLiteral("#include \"Z_Utils.h\"")
      << QStringLiteral("#include \"") + BaseUnitName(BASE) + QStringLiteral(".h\"") << QString() << QStringLiteral("// type")
      << QStringLiteral("  /*: Baseclass for all zorbel's in this library. Use this class to introduce")
      << QStringLiteral("     behavoir common to all zorbel's in your library. */")
      << QStringLiteral("  class TBaseZorbel : public ") + BASE + QStringLiteral(" {")
      << QStringLiteral("    Z_DECLARE_CLASS(TBaseZorbel, ") + BASE + QLatin1Char(')') << QStringLiteral("  protected:")
      << QStringLiteral("    bool PrepareData() override;") << QStringLiteral("  };") << QString()
      << QStringLiteral("  /*: Baseclass for all zorbellists in this library. Use this class to introduce")
      << QStringLiteral("     behavoir common to all zorbellists in your library. */")
      << QStringLiteral("  class TBaseZorbelList : public ") + BASE + QStringLiteral("List {")
      << QStringLiteral("    Z_DECLARE_CLASS(TBaseZorbelList, ") + BASE + QStringLiteral("List)") << QStringLiteral("  };")
      << QString() << QStringLiteral("void ") + NAME + QStringLiteral("_base_Initialize();")
      << QStringLiteral("void ") + NAME + QStringLiteral("_base_Finalize();") << QString()
      << Q(IMPLEMENTATION_LINE) << QString() << QStringLiteral("// uses") << QStringLiteral("#include \"Z_Debug.h\"")
      << QStringLiteral("#include \"SysUtils.h\"") << QString() << QStringLiteral("Z_IMPLEMENT_CLASS(TBaseZorbel) {}")
      << QStringLiteral("Z_IMPLEMENT_CLASS(TBaseZorbelList) {}") << QString()
      << QStringLiteral("/*: Prepares the dataset for accessing data from the database. In this routine")
      << QStringLiteral("   the result is only set to true after opening the dataset. You can implement")
      << QStringLiteral("   additional functionality before accessing data. */")
      << QStringLiteral("bool TBaseZorbel::PrepareData()") << QStringLiteral("{") << QStringLiteral("  bool result;")
      << QStringLiteral("  result = Inherited::PrepareData();") << QStringLiteral("  if (!result) try {")
      << QStringLiteral("    if (!Dataset()) throw EZorbelError(QStringLiteral(\"No dataset\"));")
      << QStringLiteral("    Dataset()->SetActive(true);") << QStringLiteral("    result = true;")
      << QStringLiteral("  }") << QStringLiteral("  catch (const Exception& E) {") << QStringLiteral("    {")
      << QStringLiteral("      DbgReport(QStringLiteral(\"%s.%s: Exception while activating dataset:\\r\\n%s: %s\"), "
                        "{ClassName(), QStringLiteral(\"PrepareData\"), E.ClassName(), E.Message()});")
      << QStringLiteral("      result = false;") << QStringLiteral("    }") << QStringLiteral("  }")
      << QStringLiteral("  return result;") << QStringLiteral("}") << QString()
      << QStringLiteral("void ") + NAME + QStringLiteral("_base_Initialize()") << QStringLiteral("{")
      << QStringLiteral("  /* TODO -cZorbels : Set the correct database connectionstring here for this ")
      << QStringLiteral("                     package to connect to the database at designtime. */")
      // A copy: a literal's characters live in the package and leave with it,
      // while the connection name outlives the package.
      << QStringLiteral("  Z_DBConnection = QStringView(") + CppString(NAME) + QStringLiteral(").toString();")
      << QStringLiteral("  Z_DBUsername = QString();") << QStringLiteral("  Z_DBPassword = QString();")
      << QStringLiteral("}") << QString() << QStringLiteral("void ") + NAME + QStringLiteral("_base_Finalize()")
      << QStringLiteral("{") << QStringLiteral("}") << QString() << QStringLiteral("// end.");
    // OnlyMissing goes to SaveUnitPair, which decides whether existing files are kept.
    SaveUnitPair(PackageStem(PackageFile) + QStringLiteral("_base"), L, OnlyMissing);
}

void WritePackageFiles(const QString& PackageFile, const QString& Desc, const QString& Base, bool ReplaceAll) {
    const QFileInfo FI(PackageFile);
    const QString NAME = FI.completeBaseName();
    const QString Stem = PackageStem(PackageFile);
    // The directory is made absolute and cleaned before it goes into the options file.
    QString DIR = QDir::cleanPath(FI.absolutePath());
    // A file is written when everything is to be replaced or when it does not exist yet.
    const auto Wanted = [&](const QString& Path) { return ReplaceAll || !QFileInfo::exists(Path); };

    const QString DpkPath = Stem + QStringLiteral(".dpk");
    if (Wanted(DpkPath)) {
        // Passwords are stripped first. Single quotes are doubled for the quoted directive,
        // control characters become spaces, and "}" becomes ")" so the text cannot end the
        // {$DESCRIPTION} directive early: "a'b}" gives "a''b)".
        QString Description = SafeDescription(Desc);
        Description.replace(QLatin1Char('\''), QStringLiteral("''"));
        Description = CommentSafe(Description).replace(QLatin1Char('}'), QLatin1Char(')'));
        QStringList L;
        // The required base package is named from the same three characters of Base as
        // BaseUnitName, lower-cased.
        L << QStringLiteral("package ") + NAME + QLatin1Char(';') << QString() << QStringLiteral("{$R *.RES}")
          << QStringLiteral("{$ALIGN ON}") << QStringLiteral("{$ASSERTIONS OFF}") << QStringLiteral("{$BOOLEVAL OFF}")
          << QStringLiteral("{$DEBUGINFO ON}") << QStringLiteral("{$EXTENDEDSYNTAX ON}") << QStringLiteral("{$IMPORTEDDATA ON}")
          << QStringLiteral("{$IOCHECKS ON}") << QStringLiteral("{$LOCALSYMBOLS ON}") << QStringLiteral("{$LONGSTRINGS ON}")
          << QStringLiteral("{$OPENSTRINGS ON}") << QStringLiteral("{$OPTIMIZATION ON}")
          << QStringLiteral("{$OVERFLOWCHECKS ON}") << QStringLiteral("{$RANGECHECKS ON}")
          << QStringLiteral("{$REFERENCEINFO ON}") << QStringLiteral("{$SAFEDIVIDE ON}") << QStringLiteral("{$STACKFRAMES OFF}")
          << QStringLiteral("{$TYPEDADDRESS OFF}") << QStringLiteral("{$VARSTRINGCHECKS ON}")
          << QStringLiteral("{$WRITEABLECONST ON}") << QStringLiteral("{$MINENUMSIZE 1}")
          << QStringLiteral("{$IMAGEBASE $400000}")
          << Q("{$DESCRIPTION 'Zorbels® Class Model for [") + Description + QStringLiteral("]'}")
          << QStringLiteral("{$IMPLICITBUILD OFF}") << QString() << QStringLiteral("requires") << QStringLiteral("  Zorbels5,")
          << QStringLiteral("  Vcl50,") << QStringLiteral("  Vcldb50,") << QString()
          << QStringLiteral("  Zorbels5_") + Base.mid(1, 3).toLower() + QLatin1Char(';') << QString()
          << QStringLiteral("contains") << QStringLiteral("  ") + NAME + QStringLiteral("_base in '") + NAME +
                                               QStringLiteral("_base.cpp',")
          << QStringLiteral("  ") + NAME + QStringLiteral("_classes in '") + NAME + QStringLiteral("_classes.cpp';")
          << QString() << QStringLiteral("end.");
        SaveBytes(DpkPath, FileBytes(L));
    }
    const QString DofPath = Stem + QStringLiteral(".dof");
    if (Wanted(DofPath)) {
        QStringList L;
        L << QStringLiteral("[Directories]") << QStringLiteral("OutputDir=") + DIR << QStringLiteral("UnitOutputDir=") + DIR
          << QStringLiteral("PackageDLLOutputDir=") + DIR << QStringLiteral("PackageDCPOutputDir=") + DIR;
        SaveBytes(DofPath, FileBytes(L));
    }
    const QString ResPath = Stem + QStringLiteral(".res");
    if (Wanted(ResPath)) {
        // The null entry that begins a 32-bit resource file.
        static const unsigned char NullEntry[32] = {0, 0, 0, 0, 0x20, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0,
                                                    0, 0, 0, 0, 0,    0, 0, 0, 0,    0,    0, 0, 0,    0,    0, 0};
        SaveBytes(ResPath, QByteArray(reinterpret_cast<const char*>(NullEntry), sizeof NullEntry));
    }
}

// ---------------------------------------------------------------------------
// CheckPackageFiles

void SetWizardDialogs(IWizardDialogs* Dialogs) { GDialogs = Dialogs; }

namespace {
int ExecBox(QMessageBox& Box) { return GDialogs ? GDialogs->Exec(Box) : Box.exec(); }
}  // namespace

// Returns 2 when the file name without extension is no valid identifier, and 0 when none of the
// package's files exist or the user picks Replace All. It returns 1 when only the classes unit is
// to be replaced, and -1 on Cancel.
int CheckPackageFiles(const QString& PackageFile) {
    const QFileInfo FI(PackageFile);
    const QString NAME = FI.completeBaseName();
    if (!IsValidIdent(NAME)) {
        QMessageBox Box(QMessageBox::Warning, MsgDlgCaption(TMsgDlgType::mtWarning),
                        QStringLiteral("This filename cannot be used, because without the extension it would result in "
                                       "saving the files with an invalid identifier (") +
                            NAME +
                            QStringLiteral("). Press OK to specify another filename that conforms to the rules for "
                                           "valid identifiers."),
                        QMessageBox::Ok);
        ExecBox(Box);
        return 2;
    }
    const QString Stem = PackageStem(PackageFile);
    // Every file the wizard can write for this package: the three package files and both halves of
    // the base and classes units.
    static const char* const Suffixes[] = {".dpk", ".dof", ".res", "_base.h", "_base.cpp", "_classes.h", "_classes.cpp"};
    QStringList Existing;
    for (const char* S : Suffixes) {
        const QString Path = Stem + QString::fromLatin1(S);
        if (QFileInfo::exists(Path))
            Existing << Quoted(QDir::toNativeSeparators(Path));
    }
    if (Existing.isEmpty())
        return 0;
    // Builds "a, b and c" from the existing files; a single file stands alone.
    QString List = Existing.last();
    if (Existing.size() > 1)
        List = QStringList(Existing.mid(0, Existing.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
               Existing.last();
    const QString ClassesUnit = Quoted(NAME + QStringLiteral("_classes.cpp"));
    QMessageBox Box(QMessageBox::Information, MsgDlgCaption(TMsgDlgType::mtInformation),
                    QStringLiteral("The Wizard creates a number of files, of which the files ") + List +
                        QStringLiteral(" already exist. You may want only the ") + ClassesUnit +
                        QStringLiteral(" C++ unit replaced because its the only one realy changing when the database "
                                       "changes. Please select one of the following options."),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    Box.button(QMessageBox::Yes)->setText(QStringLiteral("Replace &All"));
    Box.button(QMessageBox::No)->setText(QStringLiteral("&Replace ") + ClassesUnit);
    Box.button(QMessageBox::Cancel)->setText(QStringLiteral("&Cancel"));
    switch (ExecBox(Box)) {
    case QMessageBox::No:
        return 1;
    case QMessageBox::Cancel:
        return -1;
    // Replace All (Yes) and any other result both mean replacing everything.
    default:
        return 0;
    }
}
