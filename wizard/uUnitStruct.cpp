// uUnitStruct.cpp - the class model, its naming rules and TText. The
// generators live in uUnitGen.cpp.
#include "uUnitStruct.h"

#include "SysUtils.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// Tables.

const QStringList ReservedWords = {
    // The language's reserved words (64).
    QStringLiteral("and"), QStringLiteral("array"), QStringLiteral("as"), QStringLiteral("asm"),
    QStringLiteral("begin"), QStringLiteral("case"), QStringLiteral("class"), QStringLiteral("const"),
    QStringLiteral("constructor"), QStringLiteral("destructor"), QStringLiteral("dispinterface"),
    QStringLiteral("div"), QStringLiteral("do"), QStringLiteral("downto"), QStringLiteral("else"),
    QStringLiteral("end"), QStringLiteral("except"), QStringLiteral("exports"), QStringLiteral("file"),
    QStringLiteral("finalization"), QStringLiteral("finally"), QStringLiteral("for"), QStringLiteral("function"),
    QStringLiteral("goto"), QStringLiteral("if"), QStringLiteral("implementation"), QStringLiteral("in"),
    QStringLiteral("inherited"), QStringLiteral("initialization"), QStringLiteral("inline"),
    QStringLiteral("interface"), QStringLiteral("is"), QStringLiteral("label"), QStringLiteral("library"),
    QStringLiteral("mod"), QStringLiteral("nil"), QStringLiteral("not"), QStringLiteral("object"),
    QStringLiteral("of"), QStringLiteral("or"), QStringLiteral("out"), QStringLiteral("packed"),
    QStringLiteral("procedure"), QStringLiteral("program"), QStringLiteral("property"), QStringLiteral("raise"),
    QStringLiteral("record"), QStringLiteral("repeat"), QStringLiteral("resourcestring"), QStringLiteral("set"),
    QStringLiteral("shl"), QStringLiteral("shr"), QStringLiteral("string"), QStringLiteral("then"),
    QStringLiteral("threadvar"), QStringLiteral("to"), QStringLiteral("try"), QStringLiteral("type"),
    QStringLiteral("unit"), QStringLiteral("until"), QStringLiteral("uses"), QStringLiteral("var"),
    QStringLiteral("while"), QStringLiteral("with"),
    // Members of the persistent object and further words (19).
    QStringLiteral("key"), QStringLiteral("propvalue"), QStringLiteral("keyfield"), QStringLiteral("ismultikley"),
    QStringLiteral("parent"), QStringLiteral("child"), QStringLiteral("parentcount"), QStringLiteral("childcount"),
    QStringLiteral("parentlist"), QStringLiteral("parentlistcount"), QStringLiteral("iseditable"),
    QStringLiteral("isnew"), QStringLiteral("isreferenced"), QStringLiteral("istimed"), QStringLiteral("handle"),
    QStringLiteral("auto"), QStringLiteral("byte"), QStringLiteral("hresult"), QStringLiteral("_stdcall"),
};

// Checked case-insensitively by CleanedClassName, both with and without a leading T, so a class
// named "TList" or "List" cannot end up as one of these names.
const QStringList ReservedTypeNames = {
    QStringLiteral("TObject"), QStringLiteral("TInterfacedObject"), QStringLiteral("TComObjectFactory"),
    QStringLiteral("TComServerObject"), QStringLiteral("TFactoryProc"), QStringLiteral("TComClassManager"),
    QStringLiteral("TComObject"), QStringLiteral("TComClass"), QStringLiteral("TClassInstancing"),
    QStringLiteral("TThreadingModel"), QStringLiteral("TComObjectFactory"), QStringLiteral("TAggregatedObject"),
    QStringLiteral("TContainedObject"), QStringLiteral("TTypedComObject"), QStringLiteral("TTypedComClass"),
    QStringLiteral("TTypedComObjectFactory"), QStringLiteral("TConnectEvent"), QStringLiteral("TAutoObjectFactory"),
    QStringLiteral("TAutoObject"), QStringLiteral("TAutoClass"), QStringLiteral("TAutoObjectFactory"),
    QStringLiteral("TAutoIntfObject"), QStringLiteral("TSysCharSet"), QStringLiteral("TIntegerSet"),
    QStringLiteral("TMethod"), QStringLiteral("TProcedure"), QStringLiteral("TTimeStamp"), QStringLiteral("TList"),
    QStringLiteral("TThreadList"), QStringLiteral("TInterfaceList"), QStringLiteral("TBits"),
    QStringLiteral("TPersistent"), QStringLiteral("TPersistentClass"), QStringLiteral("TStream"),
    QStringLiteral("TFiler"), QStringLiteral("TReader"), QStringLiteral("TWriter"),
};

// Accessors GetX/SetX/GetXKey/SetXKey of these X exist in the persistent
// object, the database-bound object and their bases.
const QStringList ReservedMemberNames = {
    QStringLiteral("Data"),          QStringLiteral("DataOptimization"), QStringLiteral("DataStatement"),
    QStringLiteral("Dataset"),       QStringLiteral("IndexHint"),        QStringLiteral("IsDeleted"),
    QStringLiteral("IsEditable"),    QStringLiteral("IsModified"),       QStringLiteral("IsMultiKey"),
    QStringLiteral("IsNew"),         QStringLiteral("IsReferenced"),     QStringLiteral("IsTimed"),
    QStringLiteral("IsUpdating"),    QStringLiteral("KeyField"),         QStringLiteral("Modifications"),
    QStringLiteral("Modified"),      QStringLiteral("NamePath"),         QStringLiteral("Owner"),
    QStringLiteral("PropValue"),     QStringLiteral("Timed"),
};

// The classes (and class-like type names) of the run-time layer, the kernel,
// the dataset layer and the base packages that a generated unit sees.
const QStringList ReservedClassNames = {
    // Run-time layer.
    QStringLiteral("TObject"), QStringLiteral("TPersistent"), QStringLiteral("TComponent"),
    QStringLiteral("TCollection"), QStringLiteral("TCollectionItem"), QStringLiteral("TList"),
    QStringLiteral("TStrings"), QStringLiteral("TStringList"), QStringLiteral("TApplication"),
    QStringLiteral("TClass"), QStringLiteral("TClassInfo"), QStringLiteral("TClassFactory"),
    QStringLiteral("TPropInfo"), QStringLiteral("TTypeInfo"), QStringLiteral("TTypeInfoOf"),
    QStringLiteral("TPublisher"), QStringLiteral("TPublisherBase"), QStringLiteral("TPropValue"),
    QStringLiteral("TPropGetter"), QStringLiteral("TPropSetter"), QStringLiteral("TOwnedPtr"),
    QStringLiteral("TObjectDeleter"), QStringLiteral("TSet"), QStringLiteral("TMethod"),
    QStringLiteral("TNotifyEvent"), QStringLiteral("TVarRec"), QStringLiteral("TDateTime"),
    QStringLiteral("TGUID"), QStringLiteral("TEvent"), QStringLiteral("TFormatSettings"),
    QStringLiteral("TComponentState"), QStringLiteral("TDuplicates"), QStringLiteral("TOperation"),
    QStringLiteral("TListSortCompare"), QStringLiteral("TStringListSortCompare"), QStringLiteral("TThread"),
    // Kernel.
    QStringLiteral("TZorbel"), QStringLiteral("TZorbelClass"), QStringLiteral("TZorbelClassInfo"),
    QStringLiteral("TZorbelKey"), QStringLiteral("TZorbelList"), QStringLiteral("TZorbelListClass"),
    QStringLiteral("TZorbelListClassInfo"), QStringLiteral("TZorbelSystem"), QStringLiteral("TZorbelCache"),
    QStringLiteral("TZorbelInterface"), QStringLiteral("TZorbelTransaction"), QStringLiteral("TZorbelsWindow"),
    QStringLiteral("TZCache"), QStringLiteral("TZSettings"), QStringLiteral("TZCacheSettings"),
    QStringLiteral("TZConvertSettings"), QStringLiteral("TZSortOption"), QStringLiteral("TZSortOptions"),
    QStringLiteral("TZLevels"), QStringLiteral("TZModificationTypes"), QStringLiteral("TZMessageInfo"),
    QStringLiteral("TExecMethod"), QStringLiteral("TZListMonitorMethod"), QStringLiteral("TZLoadProgressEvent"),
    QStringLiteral("TZCompareOptions"), QStringLiteral("TZorbelSet"), QStringLiteral("TZDataOptimization"),
    QStringLiteral("TDBZorbel"), QStringLiteral("TDBZorbelList"),
    // Dataset layer and base packages.
    QStringLiteral("TDataSet"), QStringLiteral("TField"), QStringLiteral("TFields"), QStringLiteral("TZTable"),
    QStringLiteral("TZQuery"), QStringLiteral("TBDEZorbel"), QStringLiteral("TBDEZorbelList"),
    QStringLiteral("TADOZorbel"), QStringLiteral("TADOZorbelList"),
    // The generated base unit.
    QStringLiteral("TBaseZorbel"), QStringLiteral("TBaseZorbelList"),
};

namespace {

// One row of FIELD_TYPES: the generated type name for a field type code and the literal used as
// its default value, both plain Latin-1 text.
struct TFieldTypeRow {
    const char* Name;
    const char* Default;
};

// DAO field type codes 1..23.
constexpr TFieldTypeRow FIELD_TYPES[FIELDTYPE_MAX] = {
    {"boolean", "false"},   {"byte", "0"},    {"integer", "0"},     {"integer", "0"},
    {"currency", "0"},      {"single", "0"},  {"double", "0"},      {"TDateTime", "Now"},
    {"string", ""},         {"string", ""},   {"string", ""},       {"TStringList", "nil"},
    {"", ""},               {"", ""},         {"TGUID", "{00000000-0000-0000-00000000}"},
    {"int64", "0"},         {"string", ""},   {"string", ""},       {"integer", "0"},
    {"double", "0"},        {"double", "0"},  {"TDateTime", "Now"}, {"TDateTime", "Now"},
};

// Maps a code in FIELDTYPE_MIN..FIELDTYPE_MAX to row Code - FIELDTYPE_MIN, so FIELDTYPE_MIN lands
// on row 0. Any other code throws ERangeError instead of reading outside the table, and
// SetFieldType relies on that throw to reject a code before it changes anything.
const TFieldTypeRow& FieldTypeRow(int Code) {
    if (Code < FIELDTYPE_MIN || Code > FIELDTYPE_MAX)
        throw ERangeError(QStringLiteral("Range check error"));
    return FIELD_TYPES[Code - FIELDTYPE_MIN];
}

// Only ASCII letters count, so an accented letter is treated as invalid and MakeIdentifier
// replaces it.
bool IsAsciiLetter(QChar C) {
    return (C >= QLatin1Char('a') && C <= QLatin1Char('z')) || (C >= QLatin1Char('A') && C <= QLatin1Char('Z'));
}
bool IsAsciiDigit(QChar C) { return C >= QLatin1Char('0') && C <= QLatin1Char('9'); }

// Upper-cases the ASCII letters only.
QString AsciiUpper(const QString& S) {
    QString R = S;
    for (QChar& C : R)
        if (C >= QLatin1Char('a') && C <= QLatin1Char('z'))
            C = QChar(C.unicode() - 32);
    return R;
}

// Trims blanks and control characters (every character up to " ").
QString TrimControls(const QString& S) {
    // B moves past leading characters with codes up to 0x20 and E moves back past trailing ones.
    // Both loops stop when B meets E, so an all-blank string yields an empty result.
    qsizetype B = 0;
    qsizetype E = S.size();
    while (B < E && S.at(B).unicode() <= ' ')
        ++B;
    while (E > B && S.at(E - 1).unicode() <= ' ')
        --E;
    return S.mid(B, E - B);
}

// Uses Qt's Unicode case folding, which is broader than AsciiUpper. SameText and the SameName
// methods can therefore disagree on non-ASCII names.
bool SameText(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

// Case-insensitive membership. ReservedWords is instead searched with contains on a lowered name,
// which only works because that list is written in lower case.
bool InList(const QStringList& List, const QString& S) {
    return std::any_of(List.begin(), List.end(), [&](const QString& W) { return SameText(W, S); });
}

// The ";"-terminated entries of a key field text (empty entries dropped).
QStringList KeyEntries(const QString& KeyFields) {
    // Empty parts are skipped, so "A;;B;" yields ["A","B"]. Entries are not trimmed, and callers
    // match them case-sensitively, so " A" and "a" never match "A".
    return KeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// Sorts a collection's items stably by Less and renumbers them.
template<class Item, class Coll, class LessFn>
void StableSortItems(Coll* Collection, LessFn Less) {
    // The pointers are copied out first because SetIndex reorders the collection in place.
    // Assigning 0, 1, 2… in sorted order then leaves each item in its sorted slot, since every
    // earlier slot is already settled when the next item moves.
    std::vector<Item*> Items;
    for (int I = 0; I < Collection->Count(); ++I)
        Items.push_back(static_cast<Item*>(Collection->Items(I)));
    std::stable_sort(Items.begin(), Items.end(), Less);
    Collection->BeginUpdate();
    for (int I = 0; I < static_cast<int>(Items.size()); ++I)
        Items[I]->SetIndex(I);
    Collection->EndUpdate();
}

// The shared class collection that ClassItems returns. It is null until uUnitStruct_Initialize
// runs, and ItemClassName returns an empty string while it is null.
TClassItems* GClassItems = nullptr;

}  // namespace

// Both throw ERangeError for codes outside the table. The table has empty rows, and those codes
// return empty strings rather than an error.
QString FieldTypeNames(int Code) { return QString::fromLatin1(FieldTypeRow(Code).Name); }
QString FieldTypeDefaults(int Code) { return QString::fromLatin1(FieldTypeRow(Code).Default); }

// ---------------------------------------------------------------------------
// Naming routines.

QString MakeIdentifier(const QString& Text, bool Collapse) {
    // Empty input is returned unchanged, so the R[0] access below never sees an empty string.
    if (Text.isEmpty())
        return Text;
    QString R = Text;
    // The first character must be a letter or underscore, so a leading digit is replaced. For
    // example, "3d view" becomes "_d_view".
    if (!IsAsciiLetter(R[0]) && R[0] != QLatin1Char('_'))
        R[0] = QLatin1Char('_');
    for (qsizetype I = 1; I < R.size(); ++I)
        if (!IsAsciiLetter(R[I]) && !IsAsciiDigit(R[I]) && R[I] != QLatin1Char('_'))
            R[I] = QLatin1Char('_');
    // Collapsing merges runs of underscores and strips them from both ends. "__a--b__" becomes
    // "__a__b__", then "_a_b_", then "a_b". Input with no letters or digits, such as "%%",
    // collapses to an empty string.
    if (Collapse) {
        QString C;
        for (QChar Ch : R)
            if (Ch != QLatin1Char('_') || !C.endsWith(QLatin1Char('_')))
                C += Ch;
        while (C.startsWith(QLatin1Char('_')))
            C.remove(0, 1);
        while (C.endsWith(QLatin1Char('_')))
            C.chop(1);
        R = C;
    }
    return R;
}

QString MakeValidName(const QString& Text) {
    // Space and the punctuation range up to '/' become underscores without collapsing, so the
    // length is kept and "Order Date" gives "Order_Date".
    QString R = Text;
    for (QChar& C : R)
        if (C.unicode() >= ' ' && C.unicode() <= '/')
            C = QLatin1Char('_');
    return MakeIdentifier(R, false);
}

QString KeepAlphanumeric(const QString& Text) {
    // Invalid characters are dropped rather than replaced, so "Cust_No" becomes "CustNo".
    QString R;
    for (QChar C : Text)
        if (IsAsciiLetter(C) || IsAsciiDigit(C))
            R += C;
    return R;
}

QString PluralName(const QString& Name) {
    QString Rest = Name;
    QString Suffix;
    // A null QChar stands in for the last letter of an empty name, so empty input takes the plain
    // "s" branch.
    const QChar Last = Rest.isEmpty() ? QChar() : Rest.back().toLower();
    if (Last != QLatin1Char('s')) {
        if (Last == QLatin1Char('y')) {
            Rest.chop(1);
            Suffix = QStringLiteral("ies");
        } else {
            Suffix = QStringLiteral("s");
        }
    } else {
        // "Class" ends in a double s and becomes "Classes". "Bus" has a single s and becomes
        // "Busses". "City" becomes "Cities" and "Order" becomes "Orders".
        const bool DoubleS = Rest.size() >= 2 && Rest.at(Rest.size() - 2).toLower() == QLatin1Char('s');
        Suffix = DoubleS ? QStringLiteral("es") : QStringLiteral("ses");
    }
    // A name with no lower-case letters gets an upper-case suffix, so "CITY" gives "CITIES". An
    // empty name gives "S" and "123" gives "123S".
    if (Rest == Rest.toUpper())
        Suffix = Suffix.toUpper();
    return Rest + Suffix;
}

// Reverses PluralName by scanning every class in the shared collection and returning the first
// whose plural matches ListClassName case-insensitively. With no collection or no match, the
// result is empty.
QString ItemClassName(const QString& ListClassName) {
    TClassItems* Items = ClassItems();
    if (!Items)
        return QString();
    const QString Wanted = ListClassName.toLower();
    for (int I = 0; I < Items->Count(); ++I)
        if (PluralName(Items->Items(I)->ClassName()).toLower() == Wanted)
            return Items->Items(I)->ClassName();
    return QString();
}

bool IsValidIdent(const QString& Text) {
    // Empty text or a bad first character fails at once. The all_of pass below then checks every
    // character, including the first.
    if (Text.isEmpty() || (!IsAsciiLetter(Text[0]) && Text[0] != QLatin1Char('_')))
        return false;
    return std::all_of(Text.begin(), Text.end(), [](QChar C) {
        return IsAsciiLetter(C) || IsAsciiDigit(C) || C == QLatin1Char('_');
    });
}

QString CleanedClassName(const QString& ClassName) {
    // Appends underscores until the name is neither a lower-case reserved word nor a listed class
    // or type name. Each underscore eventually takes the name out of every list, so the loop ends.
    const auto CleanPass = [](QString& Name) {
        for (;;) {
            if (ReservedWords.contains(Name.toLower()) || InList(ReservedClassNames, Name) ||
                InList(ReservedTypeNames, Name))
                Name += QLatin1Char('_');
            else
                return;
        }
    };
    QString Name = ClassName;
    // The test is case-sensitive. "TBegin" is checked as "Begin", which becomes "Begin_" and then
    // "TBegin_". The second pass catches names that are only reserved with the T: "TList" gives
    // "List", which passes, then "TList", which becomes "TList_". "Type" gives "ype", then "Type",
    // which becomes "Type_".
    const bool SetAside = Name.startsWith(QLatin1Char('T'));
    if (SetAside)
        Name.remove(0, 1);
    CleanPass(Name);
    if (SetAside) {
        Name.prepend(QLatin1Char('T'));
        CleanPass(Name);
    }
    return Name;
}

// ---------------------------------------------------------------------------
// TText

Z_IMPLEMENT_CLASS(TText) {}

namespace {
// One error serves both cases: creating a TText with bad lists, and using one whose lists were
// never set.
[[noreturn]] void NoStringLists() { throw Exception(QStringLiteral("Cannot create TText with no stringlists...")); }
}  // namespace

// The qualified call runs this class's Create.
TText::TText(std::vector<TStrings*> Lists) { TText::Create(std::move(Lists)); }

void TText::Create(std::vector<TStrings*> Lists) {
    // An empty vector or any null entry is rejected before FLists is touched, so a failed Create
    // leaves the old lists in place.
    if (Lists.empty() || std::find(Lists.begin(), Lists.end(), nullptr) != Lists.end())
        NoStringLists();
    FLists = std::move(Lists);
}

// Every access goes through this guard. Get and Count read only the first list, which is correct
// only while all lists hold the same lines. Clear, Delete and Insert keep them identical by
// applying each change to every list.
const std::vector<TStrings*>& TText::Lists() const {
    if (FLists.empty())
        NoStringLists();
    return FLists;
}

QString TText::Get(int Index) const { return Lists().front()->Get(Index); }
int TText::Count() const { return Lists().front()->Count(); }

void TText::Clear() {
    for (TStrings* L : Lists())
        L->Clear();
}

void TText::Delete(int Index) {
    for (TStrings* L : Lists())
        L->Delete(Index);
}

// Splits S on CRLF and inserts each piece into every list at consecutive positions. "a\r\nb"
// inserted at 2 puts "a" at 2 and "b" at 3. A trailing CRLF adds a final empty line, and a lone
// "\n" is not a split point.
void TText::Insert(int Index, const QString& S) {
    static const QString CRLF = QStringLiteral("\r\n");
    const std::vector<TStrings*>& Targets = Lists();
    QString Rest = S;
    qsizetype P;
    while ((P = Rest.indexOf(CRLF)) >= 0) {
        const QString Line = Rest.left(P);
        for (TStrings* L : Targets)
            L->Insert(Index, Line);
        Rest.remove(0, P + 2);
        ++Index;
    }
    for (TStrings* L : Targets)
        L->Insert(Index, Rest);
}

// ---------------------------------------------------------------------------
// TPropertyItem

Z_IMPLEMENT_CLASS(TPropertyItem) {}

// Finds the owning class through the collection's back-pointer. It is null when the item is not in
// a TPropertyItems, and callers then behave as if there were no key fields and no siblings.
TClassItem* TPropertyItem::Owner() const {
    const auto* Items = dynamic_cast<const TPropertyItems*>(Collection());
    return Items ? Items->OwnerItem() : nullptr;
}

// FDataType keeps the text exactly as given, while the default is chosen from the trimmed, lowered
// type name. " Integer " gives "0", "TDateTime" gives "SysUtils.Date", and any unlisted type such
// as "TStringList" gives "nil". FFieldType is not touched.
void TPropertyItem::SetDataType(const QString& Value) {
    FDataType = Value;
    const QString T = Value.trimmed().toLower();
    static const QStringList Zeros = {QStringLiteral("byte"),    QStringLiteral("currency"),
                                      QStringLiteral("double"),  QStringLiteral("integer"),
                                      QStringLiteral("int64"),   QStringLiteral("single")};
    if (T == QLatin1String("boolean"))
        FDefault = QStringLiteral("False");
    else if (Zeros.contains(T))
        FDefault = QStringLiteral("0");
    else if (T == QLatin1String("string") || T == QLatin1String("tguid"))
        FDefault = QString();
    else if (T == QLatin1String("tdatetime"))
        FDefault = QStringLiteral("SysUtils.Date");
    else
        FDefault = QStringLiteral("nil");
}

void TPropertyItem::SetFieldType(int Value) {
    // Setting the same code again keeps the current FDefault, which SetDataType may have set
    // since. The default is computed before any assignment so that a bad code changes nothing.
    if (Value == FFieldType)
        return;
    const QString NewDefault = FieldTypeDefaults(Value);  // ERangeError before any change
    FFieldType = Value;
    FDefault = NewDefault;
}

void TPropertyItem::SetName(const QString& Value) {
    FName = Value;
    // For kind 1, a name that is not one of the owner's key entries loses an ID suffix, so
    // "CustomerID" becomes "Customer". Every name then goes through MakeUniqueName.
    if (FKind == 1 && !(Owner() && KeyEntries(Owner()->KeyFields()).contains(FName)))
        StripIdSuffix();
    MakeUniqueName();
}

bool TPropertyItem::IsKey() const {
    // An empty field name is never a key. Otherwise the field name must match an entry of the
    // owner's key text exactly, including case.
    return Owner() && !FFieldName.isEmpty() && KeyEntries(Owner()->KeyFields()).contains(FFieldName);
}

void TPropertyItem::SetIsKey(bool Value) {
    if (!Owner() || Value == IsKey())
        return;
    // The key text is rebuilt with a ';' after each entry, so removing B from "A;B;" gives "A;".
    // Only the first matching entry is removed. With an empty FFieldName, setting true appends an
    // empty entry that KeyEntries later drops, so IsKey stays false.
    QStringList Entries = KeyEntries(Owner()->KeyFields());
    if (Value)
        Entries.append(FFieldName);
    else
        Entries.removeAt(Entries.indexOf(FFieldName));
    QString KF;
    for (const QString& E : Entries)
        KF += E + QLatin1Char(';');
    Owner()->SetKeyFields(KF);
}

// A memo is recognised by its data type alone, compared case-insensitively.
bool TPropertyItem::IsMemo() const { return SameText(FDataType, QStringLiteral("tstringlist")); }

QString TPropertyItem::StorageName() const {
    // Kind 0 is stored in "F"+Name and kind 1 in "F"+Name+"Key". Other kinds have no storage when
    // they are derived, or when a sibling of kind 0 or 1 maps the same field, because that sibling
    // already holds it. For example, a list on field "CustNo" gets no storage when the reference
    // "Customer" uses "CustNo" too.
    switch (FKind) {
    case 0:
        return QLatin1Char('F') + FName;
    case 1:
        return QLatin1Char('F') + FName + QStringLiteral("Key");
    default:
        break;
    }
    if (FDerived)
        return QString();
    if (Owner()) {
        const TPropertyItems* Props = Owner()->Properties();
        for (int I = 0; I < Props->Count(); ++I) {
            const TPropertyItem* P = Props->Items(I);
            if (P != this && P->Kind() <= 1 && SameText(P->FieldName(), FFieldName))
                return QString();
        }
    }
    return QLatin1Char('F') + FName + QStringLiteral("Key");
}

// Trims control characters and upper-cases ASCII only, so " id\t" matches "ID", but accented
// letters must match in case.
bool TPropertyItem::SameName(const QString& AName) const {
    return AsciiUpper(TrimControls(AName)) == AsciiUpper(TrimControls(FName));
}

void TPropertyItem::StripIdSuffix() {
    const QString Before = FName;
    // The suffix check ignores case, so "Paid" becomes "Pa" just as "CustomerId" becomes
    // "Customer", while "ID" alone is kept. KeepAlphanumeric then drops underscores. If nothing is
    // left, as with "__ID", the original name is restored.
    const QString Upper = FName.toUpper();
    if (Upper.endsWith(QLatin1String("ID")) && Upper != QLatin1String("ID"))
        FName.chop(2);
    FName = KeepAlphanumeric(FName);
    if (FName.isEmpty())
        FName = Before;
}

void TPropertyItem::MakeUniqueName() {
    const QString Remembered = FName;
    // A name clashes with a reserved word, a base member name or a sibling's name. Because a
    // reference or list X also declares XKey, a plain property "CustomerKey" beside reference
    // "Customer" becomes "CustomerKey_". A reference "Order" beside a property "OrderKey" becomes
    // "Order_".
    const auto Clashes = [this]() {
        if (ReservedWords.contains(FName.toLower()) || InList(ReservedMemberNames, FName))
            return true;
        if (!Owner())
            return false;
        const TPropertyItems* Props = Owner()->Properties();
        for (int I = 0; I < Props->Count(); ++I) {
            const TPropertyItem* P = Props->Items(I);
            if (P == this)
                continue;
            // A reference or list X also declares FXKey, GetXKey and SetXKey.
            if (SameText(P->Name(), FName) ||
                (P->Kind() != 0 && SameText(P->Name() + QStringLiteral("Key"), FName)) ||
                (FKind != 0 && SameText(FName + QStringLiteral("Key"), P->Name())))
                return true;
        }
        return false;
    };
    while (Clashes())
        FName += QLatin1Char('_');
    // Records the rename as "Class.Old property changed into New", or clears the note when the
    // name did not change.
    FChangeNote = FName != Remembered
                      ? Format(QStringLiteral("%s.%s property changed into %s"),
                               {Owner() ? Owner()->ClassName() : QString(), Remembered, FName})
                      : QString();
}

// ---------------------------------------------------------------------------
// TPropertyItems

Z_IMPLEMENT_CLASS(TPropertyItems) {}

// The downcast holds because TClassItem::Create builds this collection with TPropertyItem's class
// info.
TPropertyItem* TPropertyItems::Add() { return static_cast<TPropertyItem*>(TCollection::Add()); }

// Returns the first case-insensitive name match, or nullptr if there is none.
TPropertyItem* TPropertyItems::FindByName(const QString& Name) const {
    for (int I = 0; I < Count(); ++I)
        if (SameText(Items(I)->Name(), Name))
            return Items(I);
    return nullptr;
}

// Skips properties without storage. Because StorageName yields empty for a list or other kind
// sharing a field with a kind 0 or 1 sibling, the sibling that holds the field is returned.
TPropertyItem* TPropertyItems::FindFieldStorage(const QString& FieldName) const {
    for (int I = 0; I < Count(); ++I)
        if (SameText(Items(I)->FieldName(), FieldName) && !Items(I)->StorageName().isEmpty())
            return Items(I);
    return nullptr;
}

void TPropertyItems::SortProperties() {
    // Non-derived properties come before derived ones, keys come before non-keys within each
    // group, and the rest are ordered by ASCII-upper name. The sort is stable, so equal names keep
    // their existing order.
    StableSortItems<TPropertyItem>(this, [](const TPropertyItem* A, const TPropertyItem* B) {
        if (A->Derived() != B->Derived())
            return !A->Derived();
        const bool KA = A->IsKey();
        const bool KB = B->IsKey();
        if (KA != KB)
            return KA;
        return AsciiUpper(A->Name()) < AsciiUpper(B->Name());
    });
}

// ---------------------------------------------------------------------------
// TClassItem

Z_IMPLEMENT_CLASS(TClassItem) {}

void TClassItem::Create(TCollection* ACollection) {
    Inherited::Create(ACollection);
    // The back-pointer is set before the collection's Create, so that properties added later can
    // reach this class through Owner(). Clearing FKeyFields starts the class with no keys.
    FProperties = NewInstanceOf<TPropertyItems>();
    FProperties->FOwnerItem = this;
    FProperties->Create(&TPropertyItem::ClassInfo());
    FKeyFields.clear();
}

void TClassItem::Destroy() {
    // The null check covers a class whose Create never ran. Nulling the pointer before the base
    // Destroy leaves no dangling pointer.
    if (FProperties)
        FProperties->Free();
    FProperties = nullptr;
    Inherited::Destroy();
}

void TClassItem::SetClassName(const QString& Value) {
    // Every assignment is cleaned, so the stored name always passes CleanedClassName's
    // reserved-name checks.
    FClassName = Value;
    CleanClassName();
}

bool TClassItem::SameName(const QString& AName) const {
    return AsciiUpper(TrimControls(AName)) == AsciiUpper(TrimControls(FClassName));
}

void TClassItem::CleanClassName() { FClassName = CleanedClassName(FClassName); }

void TClassItem::MakeUniqueClassName() {
    const auto Clashes = [this](const QString& N) {
        const TCollection* Coll = Collection();
        if (!Coll)
            return false;
        // Each side is compared as the name, its plural and its "Meta" form. A class "Category"
        // therefore clashes with an existing class "Categories" and becomes "Category_". A class
        // outside any collection never clashes.
        const QString Names[] = {N, PluralName(N), N + QStringLiteral("Meta")};
        for (int I = 0; I < Coll->Count(); ++I) {
            const auto* Other = static_cast<const TClassItem*>(Coll->Items(I));
            if (Other == this)
                continue;
            const QString Theirs[] = {Other->ClassName(), PluralName(Other->ClassName()),
                                      Other->ClassName() + QStringLiteral("Meta")};
            for (const QString& A : Names)
                for (const QString& B : Theirs)
                    if (SameText(A, B))
                        return true;
        }
        return false;
    };
    while (Clashes(FClassName))
        SetClassName(FClassName + QLatin1Char('_'));
}

// ---------------------------------------------------------------------------
// TClassItems

Z_IMPLEMENT_CLASS(TClassItems) {}

TClassItem* TClassItems::FindByName(const QString& Name) const {
    // Uses Qt's whitespace trim and Unicode upper-casing, unlike TClassItem::SameName, which uses
    // TrimControls and AsciiUpper.
    const QString Wanted = Name.trimmed().toUpper();
    for (int I = 0; I < Count(); ++I)
        if (Items(I)->ClassName().trimmed().toUpper() == Wanted)
            return Items(I);
    return nullptr;
}

TClassItem* TClassItems::FindByTable(const QString& Table) const {
    // Matches the table name with the same trimmed, upper-cased comparison as FindByName,
    // returning the first hit or nullptr.
    const QString Wanted = Table.trimmed().toUpper();
    for (int I = 0; I < Count(); ++I)
        if (Items(I)->Table().trimmed().toUpper() == Wanted)
            return Items(I);
    return nullptr;
}

void TClassItems::SortClasses() {
    // Classes are ordered by ASCII-upper name, then each class's properties are sorted in turn.
    StableSortItems<TClassItem>(this, [](const TClassItem* A, const TClassItem* B) {
        return AsciiUpper(A->ClassName()) < AsciiUpper(B->ClassName());
    });
    for (int I = 0; I < Count(); ++I)
        Items(I)->Properties()->SortProperties();
}

// Null before uUnitStruct_Initialize and after uUnitStruct_Finalize.
TClassItems* ClassItems() { return GClassItems; }

TClassItems* NewClassItems() {
    // Builds a collection whose items are TClassItem. It is separate from the shared one unless
    // uUnitStruct_Initialize stores it.
    TClassItems* Items = NewInstanceOf<TClassItems>();
    Items->Create(&TClassItem::ClassInfo());
    return Items;
}

void uUnitStruct_Initialize() {
    // A second call keeps the existing collection and its classes.
    if (!GClassItems)
        GClassItems = NewClassItems();
}

// Frees the collection and nulls the pointer, so ClassItems returns null afterwards and a later
// Initialize creates a fresh one.
void uUnitStruct_Finalize() { FreeAndNil(GClassItems); }
