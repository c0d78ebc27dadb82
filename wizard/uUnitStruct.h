// uUnitStruct.h - the Wizard's class model (TClassItems, TClassItem,
// TPropertyItems, TPropertyItem) with its naming rules, the multi-target
// text TText, and the generators that write a model package from it: the
// classes unit (MakeUnit, SaveClassesUnit), the base unit (WriteBaseUnit)
// and the package files (CheckPackageFiles, WritePackageFiles).
//
// The model describes the C++ source the Wizard writes: one class item per
// selected table, one property item per field, per reference to another
// class (kind 1) and per list of another class's objects (kind 2). The
// database analysis fills it, the editing page and the dialogs change it,
// the generators only read it. Its naming rules make every generated name a
// valid identifier that clashes with no reserved word, no kernel member, no
// class the generated unit sees and no sibling.
//
// One global model exists per Wizard process (ClassItems()): created by
// uUnitStruct_Initialize() at program start, freed by uUnitStruct_Finalize()
// at the end. Everything here runs on the GUI thread.
#pragma once

#include "Classes.h"
#include "Exceptions.h"
#include "UnitFiles.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QMessageBox;
class QProgressBar;
class TClassItem;
class TClassItems;
class TPropertyItem;
class TPropertyItems;

// ---------------------------------------------------------------------------
// Constant tables of the naming rules.

// The 83 lower-case words no generated class or property may be named
// ("ismultikley" is spelt so on purpose: it is the word the rule has always
// checked).
extern const QStringList ReservedWords;
// The 37 class-library type names no generated class may be named (three
// occur twice).
extern const QStringList ReservedTypeNames;
// Every X for which GetX, SetX, GetXKey or SetXKey is a member of the
// persistent object, the database-bound object, the base packages' objects
// or their run-time bases: a property named X would generate an accessor
// that overrides or hides that member. MakeUniqueName treats them like the
// reserved words.
extern const QStringList ReservedMemberNames;
// Every class the generated unit sees (run-time layer, kernel, the base
// packages, the generated base classes): a generated class of the same name
// would not compile. CleanClassName treats them like the reserved type
// names.
extern const QStringList ReservedClassNames;

// The field type code's data type name and default text (DAO codes 1 to
// 23; 13 and 14 are empty). ERangeError "Range check error" outside 1..23.
QString FieldTypeNames(int Code);
QString FieldTypeDefaults(int Code);
inline constexpr int FIELDTYPE_MIN = 1;
inline constexpr int FIELDTYPE_MAX = 23;

// ---------------------------------------------------------------------------
// Naming routines.

// Text with a first character that is no ASCII letter or "_", and every
// later one that is no ASCII letter, digit or "_", turned into "_"; "" stays
// "". Collapse: runs of "_" become one and leading and trailing ones go.
QString MakeIdentifier(const QString& Text, bool Collapse);
// The sixteen characters from blank to "/" become "_", then MakeIdentifier
// without collapsing.
QString MakeValidName(const QString& Text);
// Text without every character that is no ASCII letter or digit.
QString KeepAlphanumeric(const QString& Text);
// The list-class name of a class name (TOrder -> TOrders, TCity ->
// TCities, TClass -> TClasses, TStatus -> TStatusses, TADDRESS ->
// TADDRESSES).
QString PluralName(const QString& Name);
// The ClassName of the first class of the global model whose PluralName
// equals ListClassName (case ignored); "" when none.
QString ItemClassName(const QString& ListClassName);
// ClassName with "_" appended while it is a reserved word, a class the
// generated unit sees or a reserved type name (a leading "T" set aside
// first, then the whole name checked again).
QString CleanedClassName(const QString& ClassName);
// True when Text is an identifier: a first character ASCII letter or "_",
// the rest ASCII letters, digits or "_".
bool IsValidIdent(const QString& Text);

// ---------------------------------------------------------------------------
// TText: a string list that writes every change into several string lists.

// Reading (Get, Count) looks at the first target only; Clear, Delete and
// Insert act on every target in array order. Insert splits its text into
// lines at CR LF (a lone CR or LF stays inside the line). The targets are
// not owned and must outlive the TText; they are expected to hold the same
// number of lines (a writer clears them first).
// Made through its class record (NewInstance), a TText gets its targets
// from Create; until then every operation raises the creation error.
class TText : public TStrings {
    Z_DECLARE_CLASS(TText, TStrings)
public:
    // Raises Exception "Cannot create TText with no stringlists..." when
    // Lists is empty or holds a nullptr.
    explicit TText(std::vector<TStrings*> Lists);
    // The initialisation after NewInstance(), with the same check.
    virtual void Create(std::vector<TStrings*> Lists);

    QString Get(int Index) const override;
    int Count() const override;
    void Clear() override;
    void Delete(int Index) override;
    void Insert(int Index, const QString& S) override;

protected:
    TText() = default;
    ~TText() override = default;

private:
    // The targets; raises the creation error when there are none.
    const std::vector<TStrings*>& Lists() const;
    std::vector<TStrings*> FLists;
};

// ---------------------------------------------------------------------------
// The model.

// One property of a generated class. Kind: 0 value, 1 reference to one
// object of another class (DataType is that class), 2 list of another
// class's objects (DataType is its list class).
class TPropertyItem : public TCollectionItem {
    Z_DECLARE_CLASS(TPropertyItem, TCollectionItem)
public:
    // The class item owning the collection the property is in (nullptr
    // outside one), however the item joined it.
    TClassItem* Owner() const;

    const QString& DataType() const { return FDataType; }
    // Stores Value, then sets Default by the trimmed, lower-cased type:
    // boolean "False"; byte, currency, double, integer, int64, single "0";
    // string and tguid ""; tdatetime "SysUtils.Date"; anything else "nil".
    void SetDataType(const QString& Value);
    const QString& Default() const { return FDefault; }
    void SetDefault(const QString& Value) { FDefault = Value; }
    const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& Value) { FFieldName = Value; }
    int FieldType() const { return FFieldType; }
    // Nothing for the current code; else stores it and Default becomes
    // FieldTypeDefaults(Value) (ERangeError outside 1..23, nothing changed).
    void SetFieldType(int Value);
    const QString& Name() const { return FName; }
    // Stores Value; for a reference whose new name is no key field strips
    // the "ID" suffix (StripIdSuffix); then always MakeUniqueName.
    void SetName(const QString& Value);
    bool Derived() const { return FDerived; }
    void SetDerived(bool Value) { FDerived = Value; }
    quint8 Kind() const { return FKind; }
    void SetKind(quint8 Value) { FKind = Value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    const QString& ReferencedField() const { return FReferencedField; }
    void SetReferencedField(const QString& Value) { FReferencedField = Value; }
    const QString& ReferencedTable() const { return FReferencedTable; }
    void SetReferencedTable(const QString& Value) { FReferencedTable = Value; }
    int Size() const { return FSize; }
    void SetSize(int Value) { FSize = Value; }
    // The note of the last automatic rename by MakeUniqueName ("" when it
    // kept the name).
    const QString& ChangeNote() const { return FChangeNote; }

    // True when FieldName is one of the owner's ";"-terminated KeyFields
    // (whole entries, case-sensitive).
    bool IsKey() const;
    // Adds FieldName to the owner's KeyFields or removes its entry.
    void SetIsKey(bool Value);
    // DataType is "tstringlist" (any case).
    bool IsMemo() const;
    // The private field of the generated class holding the stored value:
    // kind 0 "F"+Name; kind 1 "F"+Name+"Key"; kind 2 "" when Derived or when
    // a kind 0/1 property of the class reads the same field (any case),
    // else "F"+Name+"Key".
    QString StorageName() const;

    // Name and the argument trimmed of blanks and control characters and
    // upper-cased (ASCII) are equal.
    virtual bool SameName(const QString& AName) const;
    // The property's lines of the generated unit for one section (see
    // uUnitStruct.cpp, "The classes unit").
    virtual void WriteDeclaration(TStrings* Text, int Section) const;
    virtual void WriteImplementation(TStrings* Text, int Section) const;

    // Removes a trailing "ID" (any case; the name "ID" itself stays), then
    // keeps only ASCII letters and digits. A name that would become empty
    // keeps the text from before.
    void StripIdSuffix();
    // Appends "_" while the name is a reserved word or member name, or
    // another property of the owner has it (case ignored); sets ChangeNote.
    void MakeUniqueName();

protected:
    TPropertyItem() = default;
    ~TPropertyItem() override = default;

private:
    QString FDataType;
    QString FDefault;
    QString FFieldName;
    int FFieldType = 0;
    QString FName;
    bool FDerived = false;
    quint8 FKind = 0;
    bool FReadOnly = false;
    QString FReferencedField;
    QString FReferencedTable;
    int FSize = 0;
    QString FChangeNote;
};

// The properties of one class item.
class TPropertyItems : public TCollection {
    Z_DECLARE_CLASS(TPropertyItems, TCollection)
public:
    // A new property (its Owner is the owning class item).
    TPropertyItem* Add();
    TPropertyItem* Items(int Index) const { return static_cast<TPropertyItem*>(TCollection::Items(Index)); }
    TClassItem* OwnerItem() const { return FOwnerItem; }
    // The first property named Name (case ignored), or nullptr.
    TPropertyItem* FindByName(const QString& Name) const;
    // The first property reading FieldName (case ignored) that has a
    // storage of its own, or nullptr.
    TPropertyItem* FindFieldStorage(const QString& FieldName) const;
    // Stable sort: own properties before Derived, keys before others, then
    // by Name upper-cased (ASCII), by character codes.
    void SortProperties();

protected:
    TPropertyItems() = default;
    ~TPropertyItems() override = default;

private:
    friend class TClassItem;
    TClassItem* FOwnerItem = nullptr;
};

// One generated class (and its list class).
class TClassItem : public TCollectionItem {
    Z_DECLARE_CLASS(TClassItem, TCollectionItem)
public:
    void Create(TCollection* ACollection) override;
    void Destroy() override;

    // The key field names, each followed by ";".
    const QString& KeyFields() const { return FKeyFields; }
    void SetKeyFields(const QString& Value) { FKeyFields = Value; }
    // The generated class's name (hides TObject::ClassName on purpose, as the
    // model's own name of the class). The setter stores Value and runs
    // CleanClassName.
    const QString& ClassName() const { return FClassName; }
    void SetClassName(const QString& Value);
    TPropertyItems* Properties() const { return FProperties; }
    // The table as the database reports it (the generated data statement).
    const QString& Table() const { return FTable; }
    void SetTable(const QString& Value) { FTable = Value; }

    virtual bool SameName(const QString& AName) const;
    // The class's part of the classes unit (header and source).
    virtual void WriteDeclaration(TStrings* Text) const;
    virtual void WriteImplementation(TStrings* Text) const;

    // ClassName becomes CleanedClassName(ClassName).
    void CleanClassName();
    // Appends "_" while the name or its plural (or its meta-class name)
    // equals another class's name or plural (case ignored); then cleans.
    void MakeUniqueClassName();

protected:
    TClassItem() = default;
    ~TClassItem() override = default;

private:
    QString FKeyFields;
    QString FClassName;
    TPropertyItems* FProperties = nullptr;  // owned
    QString FTable;
};

// The model: the class items in the order added (until SortClasses).
class TClassItems : public TCollection {
    Z_DECLARE_CLASS(TClassItems, TCollection)
public:
    TClassItem* Add() { return static_cast<TClassItem*>(TCollection::Add()); }
    TClassItem* Items(int Index) const { return static_cast<TClassItem*>(TCollection::Items(Index)); }
    // The first class whose ClassName, trimmed and upper-cased, equals Name
    // treated the same way; nullptr when none.
    TClassItem* FindByName(const QString& Name) const;
    // The same test on Table.
    TClassItem* FindByTable(const QString& Table) const;
    // Stable sort by ClassName upper-cased (ASCII), then SortProperties on
    // every class.
    void SortClasses();

protected:
    TClassItems() = default;
    ~TClassItems() override = default;
};

// The global model; nullptr outside uUnitStruct_Initialize .. _Finalize.
TClassItems* ClassItems();
// Creates a TClassItems collection (owned by the caller: Free it).
TClassItems* NewClassItems();
void uUnitStruct_Initialize();
void uUnitStruct_Finalize();

// ---------------------------------------------------------------------------
// Generators.

// Texts of the generated source's string literals and comments.

// A C++ string literal body (without the quotes) holding Text: "\\", "\"",
// control characters (and "?" after "?") as three-digit octal escapes,
// everything else kept (non-ASCII as UTF-8 when the file is written).
QString CppEscape(const QString& Text);
// QStringLiteral("...") of Text.
QString CppString(const QString& Text);
// u"..." of Text: the UTF-16 literal a field is named by (the dataset's
// FieldByName takes it as it is, making no text of it).
QString CppString16(const QString& Text);
// Text safe inside a /* */ comment: control characters become blanks and
// "*/" becomes "* /".
QString CommentSafe(const QString& Text);

// The clock of the generated header's date ("dd/mm/yyyy"); tests replace it
// (an empty function restores the local clock).
void SetGeneratorClock(std::function<TDateTime()> Clock);

// Writes the classes unit of the global model into every output (each
// cleared first). Raises Exception "Unassigned outputbuffer for MakeUnit."
// before writing anything when Outputs is empty or its first is nullptr.
// Progress (may be nullptr) runs from 0 to 100. UnitName's first "_classes"
// is removed.
void MakeUnit(const std::vector<TStrings*>& Outputs, const QString& Database, QProgressBar* Progress,
              const QString& UnitName);
// Patches the package's name into Lines ("// unit NAME_classes" and the
// base unit's include; the database text is left alone) and saves them:
// the lines before "// implementation" to NAME_classes.h (after "#pragma
// once"), the rest to NAME_classes.cpp (after its include of the header).
// Lines keeps the patched text. File errors raise EFCreateError.
void SaveClassesUnit(const QString& PackageFile, TStrings* Lines);
// Writes NAME_base.h / NAME_base.cpp for base class Base ("TBDEZorbel" or
// "TADOZorbel"); with OnlyMissing each file only where it is missing.
void WriteBaseUnit(const QString& PackageFile, const QString& Base, bool OnlyMissing = false);
// Writes the ".dpk", ".dof" and ".res" of the package, each only when
// ReplaceAll or when it does not exist. Desc is the database text (an
// ODBC text loses its password pairs).
void WritePackageFiles(const QString& PackageFile, const QString& Desc, const QString& Base, bool ReplaceAll);

// The Wizard's dialogs: shows a prepared message box modally and answers
// the standard button pressed. Tests install their own to read the box and
// answer without blocking.
class IWizardDialogs {
public:
    virtual ~IWizardDialogs() = default;
    virtual int Exec(QMessageBox& Box) = 0;
};
// Installs Dialogs (not owned); nullptr restores the real modal boxes.
void SetWizardDialogs(IWizardDialogs* Dialogs);

// 2: the package name is no identifier (after a warning); 0: none of the
// seven files exists or the user chose to replace all; 1: replace only the
// classes unit; -1: cancelled.
int CheckPackageFiles(const QString& PackageFile);

