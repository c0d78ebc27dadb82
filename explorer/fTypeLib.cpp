// fTypeLib.cpp - the COM wizard: its window, page flow, IDL generation and
// tool steps.
#include "fTypeLib.h"

#include "UnitFiles.h"

#include "Application.h"
#include "AutoObj.h"
#include "ConsoleRunner.h"
#include "ExplorerServices.h"
#include "ExplorerWindows.h"
#include "Exceptions.h"
#include "HLXLabel.h"
#include "MemoLines.h"
#include "Registry.h"
#include "SysUtils.h"
#include "TypeLib.h"
#include "Z_Base.h"
#include "Zorbels3_TLB.h"
#include "fClassExplorer.h"
#include "fMain.h"
#include "uComServer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Window geometry and look.
constexpr int CLIENT_WIDTH = 547;
// The minimum height of 480 is larger than this initial height, so setMinimumSize in the
// constructor grows the window to 480 pixels tall. The initial width of 547 is above the 500-pixel
// minimum and stays as set.
constexpr int CLIENT_HEIGHT = 453;
constexpr int MIN_WIDTH = 500;
constexpr int MIN_HEIGHT = 480;
// Fixed height of the banner label, so the pages and not the banner take any extra height when the
// window is resized.
constexpr int BANNER_HEIGHT = 113;
// The dialog font size; all child widgets inherit it unless they set their own font, as the page
// title and the output memo do.
constexpr int FONT_POINTS = 8;
constexpr int TITLE_POINTS = 10;
// Left and right margin of the page title, the pages and the button row.
constexpr int PAGE_MARGIN = 12;

// Shared by every wizard instance for the life of the process. Empty means the tools are looked up
// in the application's own folder (see ComWizardToolFolder).
QString ToolFolderSetting;

// Converts the UTF-8 text constants below, which contain non-ASCII characters that a Latin-1
// conversion would garble.
QString Tr(const char* S) { return QString::fromUtf8(S); }

// Texts.
constexpr char RS_INTRO[] =
    "This Wizard creates a COM, ActiveX or D-COM library of your Zorbels® Class Model contained in the currently "
    "selected library. ";
// The texts from here on are UTF-8 literals, converted with Tr or Fmt at the point of use.
constexpr char RS_SELECT_TYPE[] = "Select the type of library your want to create:";
constexpr char RS_TYPE_COM[] = "Create only a TypeLibrary";
constexpr char RS_TYPE_COM_HELP[] =
    "This type of library contains the interfaces that you can use to interact with your class model. The Wizard "
    "will not create an implementation or any executable.";
constexpr char RS_TYPE_AX[] = "Create an &ActiveX library";
constexpr char RS_TYPE_AX_HELP[] =
    "Choose this option when you want to create an ActiveX Object Model and compile it into a library. The Wizard "
    "will create a .TLB file and an executable that is ready to use.";
constexpr char RS_TYPE_AX_IN[] = "Create an ActiveX In-Process Library (.so)";
constexpr char RS_TYPE_AX_OUT[] = "Create an ActiveX Out-of-Process Library (executable)";
constexpr char RS_CLASSES[] = "Select the classes from your Zorbels® Class Model that you want to expose in this library.";
constexpr char RS_GENERATE[] =
    "Generating different files needed to build your COM library interfacing your Zorbels® Class Model. Please wait "
    "a moment...";
constexpr char RS_REG_DONE[] =
    "Your Zorbels® ActiveX Library has been generated and compiled. All files are located in the following folder:";
constexpr char RS_REG_HELP[] =
    "To actually use your Zorbels® ActiveX Library, you have to register it on this computer. This way the "
    "interfaces and coclasses defined in your library are published to the entire system. Click the 'Register' "
    "button to register your library.";
constexpr char RS_REG_DIST[] = "Distributing your Zorbels® ActiveX Library";
constexpr char RS_REG_DIST1[] =
    "When you distribute this library to oher computers, f.i. to your end-users, be sure to register the library on "
    "those computers as well. ";
constexpr char RS_REG_DIST2[] =
    "Furthermore, if you connect to a database (as the Zorbels® Wizard initially does for you), you will have to "
    "create the proper databaseconnection (like an ODBC Data Source) on the target computer before your library can "
    "connect to a database.";

constexpr char RS_START[] = "Starting with generation of COM, ActiveX or D-COM Library";
constexpr char RS_QUERY_OVERWRITE[] = "Querying for overwriting existing files";
constexpr char RS_OVERWRITE[] =
    "One or more files in the folder have the same name as one of the files that will be generated. This means the "
    "current file in the folder will be overwritten. As these files have uncommon names, this may very well be what "
    "you want. Please confirm that the existing files may be overwritten.";
constexpr char RS_CANCELLED[] = "Operation cancelled, because overwriting existing files has been disapproved.";
constexpr char RS_END[] = "--end--";
constexpr char RS_COMPLETED[] = "Completed";
constexpr char RS_IDL_CREATED[] = "Object Description Language file created:";
constexpr char RS_UNITS_CREATED[] = "Implementation units for CoClasses created:";
constexpr char RS_TLB_CREATED[] = "TypeLibrary file created:";
constexpr char RS_COMPILING_IDL[] = "Compiling the IDL file";
constexpr char RS_IDL_FAILED[] =
    "An error occurred in compiling the IDL file. The typelibrary.  has not been created and therefore the Wizard "
    "will not continue. Review the output above to analyse the cause.";
constexpr char RS_RUN_TLIBIMP[] = "Running TypeLibrary import utility tlibimp";
constexpr char RS_TLIBIMP_FAILED[] =
    "An error occurred in importing the typelibrary. Review the output of the TypeLibrary import utility above to "
    "analyse the cause.";
constexpr char RS_RUN_DCC[] = "Running compiler dcc32 to compile the library";
constexpr char RS_DCC_FAILED[] =
    "An error occurred in compiling the library. Review the output of the compiler above to analyse the cause.";
// Its one %s is filled by LogFmt with the full path of the IDL compiler that was expected in the
// tool folder.
constexpr char RS_NO_MIDL[] = "The IDL compiler midl was not found: %s";
constexpr char RS_NO_LIBRARY_SKIPPED[] = "The Zorbels® library was not located; the library was not compiled.";
constexpr char RS_NO_KERNEL_TLB[] =
    "The Zorbels® TypeLibrary (zorbels3.tlb) was not found in your computer's registry. You may have deleted the "
    "library or the Zorbels® Setup did not complete successfully.";
constexpr char RS_BAD_KERNEL_TLB[] =
    "The Zorbels® TypeLibrary (zorbels3.tlb) could not be read or does not describe IZorbel.";
constexpr char RS_LIBRARY_NOT_FOUND[] =
    "The Zorbels® library was not found. Select the location of the Zorbels® compiler library libzorbels5.so to be "
    "able to compile your Zorbels® package.";
constexpr char RS_LIBRARY_FILTER[] = "Zorbels® library (libzorbels*.so);;All libraries (*.so)";
// Filled by Fmt in this order: class name, property name, property type name.
constexpr char RS_NO_OLE_TYPE[] = "%s.%s: property not compiled into typelibrary because no OLE datatype can represent %s";
// Filled with class name, property name and the property's type. The type is either a zorbel class
// or a list class whose element class was not ticked on the class page.
constexpr char RS_NOT_SELECTED[] =
    "%s.%s: property not compiled into typelibrary because %s is not among the selected classes";
constexpr char RS_BAD_PROP_NAME[] = "%s.%s: property not compiled into typelibrary because its name is no valid identifier";
// Filled with the full class name and the offending name. The offending name can be the class
// stem, the library base name or the list class stem (see NamesAreUsable).
constexpr char RS_NAME_USED[] = "Class %s cannot be exposed: the name %s is already used in the type library.";
constexpr char RS_REGISTERED[] = "Library registered.";
// The %s receives the whole captured output of the registration tool, so the message box shows why
// it failed.
constexpr char RS_REGISTER_FAILED[] = "The library could not be registered:\n%s";

// Registry keys.
constexpr char KEY_DELPHI5[] = "SOFTWARE\\Borland\\Delphi\\5.0";
constexpr char KEY_DELPHI4[] = "SOFTWARE\\Borland\\Delphi\\4.0";
// Read under the local-machine root by FindLibrary. Its Path value must hold the lib subfolder
// with the library file.
constexpr char KEY_ZORBELS[] = "\\SOFTWARE\\Zorbels\\3.0";
// The value name that FindKernelTypeLibrary passes to ReadString under the type library's registry
// key.
constexpr char DEFAULT_VALUE[] = "@Default";

// Resolved against ComWizardToolFolder both by ExtractTools, which checks that it is executable,
// and by CompileIdl, which runs it.
constexpr char MIDL_PROGRAM[] = "midl";
// Run from the tool folder by btnRegisterClick, with the built shared library as its only
// argument.
constexpr char REGSVR_PROGRAM[] = "zregsvr";

// The eight fixed coclasses: help line, flag line ("" none), coclass, default interface.
struct TFixedCoClass {
    // One complete IDL attribute line with its own indentation. It ends in a comma only when a
    // Flag line follows it.
    const char* Help;
    // An IDL attribute line, or an empty string when the coclass has none; BuildIdl tests the
    // first character to decide whether to emit it.
    const char* Flag;
    // The coclass name. NamesAreUsable also treats it as reserved, so no selected class stem may
    // equal it.
    const char* Name;
    // The interface marked [default] in the generated coclass.
    const char* Intf;
};
// BuildIdl emits these in this order after all class declarations, drawing one GUID for each. The
// ZorbelList entry has an empty flag, so its help line is the last attribute and carries no
// trailing comma.
constexpr TFixedCoClass FixedCoClasses[] = {
    {"    helpstring(\"Concrete Class implementing a Cache for this Zorbels® Library\"),", "    noncreatable", "Cache",
     "IZCache"},
    {"    helpstring(\"Concrete Class implementing the Library Cache for this Zorbels® Library\"),", "    noncreatable",
     "Caches", "IZCaches"},
    {"    helpstring(\"Concrete Class implementing a generic ZorbelList for this Zorbels® Library\")", "",
     "ZorbelList", "IZorbelList"},
    {"    helpstring(\"Concrete Class implementing the Debug interface for this Zorbels® Library\"),",
     "    noncreatable", "Debug", "IZDebug"},
    {"    helpstring(\"Concrete Class implementing a PropInfo for this Zorbels® Library\"),", "    noncreatable",
     "PropInfo", "IZPropInfo"},
    {"    helpstring(\"Concrete Class implementing a SortOption for this Zorbels® Library\"),", "    noncreatable",
     "SortOption", "IZSortOption"},
    {"    helpstring(\"Concrete Class implementing SortOptions for this Zorbels® Library\"),", "    noncreatable",
     "SortOptions", "IZSortOptions"},
    {"    helpstring(\"Concrete Class implementing the ZorbelSystem for this Zorbels® Library\"),", "  appobject",
     "ZorbelSystem", "IZorbelSystem"},
};

// The kernel's IZorbel methods (16 lines).
constexpr const char* ObjectBlock[] = {
    "    [propget, id(0x00000001), helpstring(\"Returns the object as a generic zorbel interface\")]",
    "    HRESULT _stdcall AsZorbel([out, retval] IZorbel ** Value );",
    "    [propget, id(0x00000002), helpstring(\"Returns the value of the Key property, the unique identifier for the zorbel\"), uidefault]",
    "    HRESULT _stdcall Key([out, retval] VARIANT * Value );",
    "    [propget, id(0x00000003), helpstring(\"Returns true if this zorbel can be modified\")]",
    "    HRESULT _stdcall IsEditable([out, retval] VARIANT_BOOL * Value );",
    "    [propget, id(0x00000004), helpstring(\"Returns true if the zorbel has unsaved modifications\")]",
    "    HRESULT _stdcall IsModified([out, retval] VARIANT_BOOL * Value );",
    "    [propget, id(0x00000005), helpstring(\"Returns true if the zorbel is new, that is, it has not been saved to the storage (yet)\")]",
    "    HRESULT _stdcall IsNew([out, retval] VARIANT_BOOL * Value );",
    "    [id(0x00000006), helpstring(\"Deletes the zorbel. This method actually deletes it from the storage. To remove a zorbel from a list, use the Remove methods of the list\")]",
    "    HRESULT _stdcall Delete([out, retval] VARIANT_BOOL * outResult );",
    "    [id(0x00000007), helpstring(\"Reloads the data of this zorbel from its storage, overwriting all modifications\")]",
    "    HRESULT _stdcall ReLoad( void );",
    "    [id(0x00000008), helpstring(\"Saves modifications to the data of this zorbel to its storage\")]",
    "    HRESULT _stdcall Save( void );",
};

// The kernel's IZorbelList methods (46 lines; no id 0x0F).
constexpr const char* ListBlock[] = {
    "    [propget, id(0x00000001), helpstring(\"Returns the object as a generic zorbellist interface\")]",
    "    HRESULT _stdcall AsZorbelList([out, retval] IZorbelList ** Value );",
    "    [propget, id(0x00000002), helpstring(\"Returns/sets the active state of the list. If True, the list has been loaded and can be accessed. If set to true/false it is loaded/cleared\")]",
    "    HRESULT _stdcall Active([out, retval] VARIANT_BOOL * Value );",
    "    [propput, id(0x00000002), helpstring(\"Returns/sets the active state of the list. If True, the list has been loaded and can be accessed. If set to true/false it is loaded/cleared\")]",
    "    HRESULT _stdcall Active([in] VARIANT_BOOL Value );",
    "    [propget, id(0x00000003), helpstring(\"Returns the number of zorbel's in the list. If Loading is true, the result is an estimation of the count after loading has completed\")]",
    "    HRESULT _stdcall Count([out, retval] long * Value );",
    "    [propget, id(0x00000004), helpstring(\"Returns/Sets the filter for the collection. This is only supported when the zorbelclass in this list is TDBZorbel AND when the items in the list are not clustered\")]",
    "    HRESULT _stdcall Filter([out, retval] BSTR * Value );",
    "    [propput, id(0x00000004), helpstring(\"Returns/Sets the filter for the collection. This is only supported when the zorbelclass in this list is TDBZorbel AND when the items in the list are not clustered\")]",
    "    HRESULT _stdcall Filter([in] BSTR Value );",
    "    [propget, id(0x00000005), helpstring(\"Returns the key of the zorbel at the specified index. Querying this property does not initiate a load of the zorbel\")]",
    "    HRESULT _stdcall Keys([in] long Index, [out, retval] VARIANT * Value );",
    "    [propget, id(0x00000006), helpstring(\"Return true if the list or one of it's zorbel's has been modified.\")]",
    "    HRESULT _stdcall IsModified([out, retval] VARIANT_BOOL * Value );",
    "    [propget, id(0x00000007), helpstring(\"Returns true if this zorbellist uses more than one value to build up a key. If true, values returned by the Keys property are always variant arrays\")]",
    "    HRESULT _stdcall IsMultiKey([out, retval] VARIANT_BOOL * Value );",
    "    [propget, id(0x00000008), helpstring(\"Returns the parent zorbel, if any. The parent zorbel is the zorbel that controls this zorbellist\")]",
    "    HRESULT _stdcall Parent([out, retval] IZorbel ** Value );",
    "    [propget, id(0x00000009), helpstring(\"Returns the sorting collection. Add and Remove sorts to change the order of the zorbel's in this list\")]",
    "    HRESULT _stdcall Sorting([out, retval] IZSortOptions ** Value );",
    "    [id(0x0000000A), helpstring(\"Adds the specified zorbel to the list at the specified index\")]",
    "    HRESULT _stdcall AddZorbel([in] IZorbel * Zorbel, [in, optional, defaultvalue(-1)] long Index, [out, retval] long * outIndex );",
    "    [id(0x0000000B), helpstring(\"Clear all zorbel's from the list\")]",
    "    HRESULT _stdcall ClearItems( void );",
    "    [id(0x0000000C), helpstring(\"Deletes all zorbel's in the list\")]",
    "    HRESULT _stdcall Delete([out, retval] VARIANT_BOOL * outResult );",
    "    [id(0x0000000D), helpstring(\"Finds a zorbel in this list, given a Key\")]",
    "    HRESULT _stdcall FindZorbel([in] VARIANT Key, [in, optional, defaultvalue(0)] VARIANT_BOOL StricktCheck, [out, retval] IZorbel ** outZorbel );",
    "    [id(0x0000000E), helpstring(\"Finds a zorbel in the list, given a number of property values\")]",
    "    HRESULT _stdcall FindIndex([in] VARIANT Key, [in, optional, defaultvalue(0)] VARIANT_BOOL StricktCheck, [out, retval] long * outIndex );",
    "    [id(0x00000010), helpstring(\"Returns the index of the zorbel specified\")]",
    "    HRESULT _stdcall FindIndex2([in] IZorbel * Zorbel, [out, retval] long * outIndex );",
    "    [id(0x00000011), helpstring(\"Invalidates the list, causing it to reload upon the next time it is accessed\")]",
    "    HRESULT _stdcall Invalidate( void );",
    "    [id(0x00000012), helpstring(\"Loads the zorbellist, causing Active and IsLoading to become true\")]",
    "    HRESULT _stdcall Load( void );",
    "    [id(0x00000013), helpstring(\"Reloads the zorbellist. This procedure does not reload each zorbel, but only reloads the keys\")]",
    "    HRESULT _stdcall ReLoad( void );",
    "    [id(0x00000014), helpstring(\"Removes a zorbel from the list, given a key. The zorbel itself is not deleted. To delete a zorbel, use the Zorbel.Delete method\")]",
    "    HRESULT _stdcall Remove([in] VARIANT Key );",
    "    [id(0x00000015), helpstring(\"Removes the zorbel at the specified index. The zorbel itself is not deleted. To delete a zorbel, use the Zorbel.Delete method\")]",
    "    HRESULT _stdcall RemoveIndex([in] long Index );",
    "    [id(0x00000016), helpstring(\"Saves the list. See ZObjectLevel to get information about different ways to use this method\")]",
    "    HRESULT _stdcall Save( void );",
};

// Appends a fixed block of IDL lines to L in table order; N is deduced from the array, so the
// block lengths never need to be kept by hand.
template<size_t N>
void AddLines(QStringList& L, const char* const (&Lines)[N]) {
    // Each line becomes its own list entry, so the block appears one IDL line per entry in the
    // saved file.
    for (const char* S : Lines)
        L << QString::fromUtf8(S);
}

// The type maps (keys upper-case).
struct TTypeMapEntry {
    const char* Key;
    const char* Value;
};
// Maps a property type name to the IDL type written into the interface. A type missing here (for
// example a record or set type) makes AddValueProperty skip the property and log RS_NO_OLE_TYPE.
constexpr TTypeMapEntry DelphiToIdl[] = {
    {"INT64", "long"},     {"STRING", "BSTR"},    {"BOOLEAN", "VARIANT_BOOL"}, {"BYTE", "unsigned char"},
    {"SHORTINT", "unsigned char"}, {"CURRENCY", "CURRENCY"}, {"TDATETIME", "DATE"}, {"DOUBLE", "double"},
    {"SINGLE", "float"},   {"TGUID", "GUID"},     {"INTEGER", "long"},         {"LONGINT", "long"},
    {"SMALLINT", "short"}, {"LONGWORD", "long"},  {"CARDINAL", "long"},        {"WORD", "short"},
    {"VARIANT", "VARIANT"}, {"TSTRINGS", "BSTR"}, {"TSTRINGLIST", "BSTR"},
};
// The reverse direction. Keys with a space, such as "UNSIGNED LONG", only match when the input has
// exactly one space between the words, since MapType trims only the ends.
constexpr TTypeMapEntry IdlToDelphi[] = {
    {"BSTR", "WideString"}, {"BYTE", "ShortInt"},  {"CURRENCY", "Currency"},    {"DATE", "TDateTime"},
    {"DOUBLE", "double"},   {"FLOAT", "single"},   {"GUID", "TGUID"},           {"LONG", "integer"},
    {"SHORT", "SmallInt"},  {"UNSIGNED LONG", "cardinal"}, {"UNSIGNED SHORT", "word"},
    {"UNSIGNED CHAR", "byte"}, {"VARIANT", "OleVariant"}, {"VARIANT_BOOL", "WordBool"},
};

// Linear search that returns the first matching row's value. For example " string " is trimmed and
// upper-cased to "STRING" and yields "BSTR". An unknown or empty name yields an empty string,
// which callers treat as "no mapping".
template<size_t N>
QString MapType(const TTypeMapEntry (&Map)[N], const QString& Name) {
    const QString Key = Name.trimmed().toUpper();
    for (const TTypeMapEntry& E : Map)
        if (Key == QLatin1String(E.Key))
            return QString::fromLatin1(E.Value);
    return QString();
}

// True only for a non-empty ASCII identifier: a letter or underscore, then letters, digits or
// underscores. For example "Name2" passes, while "2Name", "" and "Näme" fail.
bool IsIdentifier(const QString& S) {
    // Static, so the pattern is compiled once and reused by every call during a run.
    static const QRegularExpression Re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return Re.match(S).hasMatch();
}

// A class name without its first letter.
QString Stem(const QString& Name) { return Name.mid(1); }

// The registered list class name for a zorbel class, or an empty string when none is registered.
// Callers use the empty result to skip all list-related output.
QString ListClassName(const QString& ClassName) {
    const TZorbelListClass L = ZFindZorbelListClass(ClassName);
    return L ? L->ClassName() : QString();
}

// Case-insensitive membership test, so a property typed "tperson" still counts as selected when
// "TPerson" is ticked.
bool IsSelected(const QStringList& Selected, const QString& Name) {
    return std::any_of(Selected.begin(), Selected.end(),
                       [&](const QString& S) { return S.compare(Name, Qt::CaseInsensitive) == 0; });
}

// Fills each "%s" of a log text in turn (the texts carry no other
// specifier), in one pass: a "%s" inside an argument stays as it is.
QString FillText(const QString& F, const QStringList& Args) {
    // Builds a new string instead of replacing in place, so text copied in from an argument is
    // never scanned again.
    QString R;
    R.reserve(F.size());
    // Index of the next argument to use; each %s consumes one, from left to right.
    qsizetype Next = 0;
    for (qsizetype I = 0; I < F.size(); ++I) {
        // A "%s" is replaced only while arguments remain. For example, "%s.%s: x" with {"TA"}
        // gives "TA.%s: x": the surplus specifier stays literal, and a lone "%" or a "%" at the
        // end is copied as is.
        if (F[I] == QLatin1Char('%') && I + 1 < F.size() && F[I + 1] == QLatin1Char('s') && Next < Args.size()) {
            R += Args[Next++];
            // Skips the "s" of the specifier, which has already been handled together with its
            // "%".
            ++I;
        } else {
            R += F[I];
        }
    }
    return R;
}

// Fmt is FillText for UTF-8 text constants; LogFmt is the logging form of the same filling.
QString Fmt(const char* F, const QStringList& Args) { return FillText(QString::fromUtf8(F), Args); }

// Adds exactly one trailing "/" when the folder lacks one. For example "/opt/sdk" becomes
// "/opt/sdk/", while "/opt/sdk/" is left alone. An empty folder becomes "/".
QString WithSlash(const QString& Folder) {
    return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

}  // namespace

// An explicit setting wins; otherwise the tools are looked for next to the running executable.
QString ComWizardToolFolder() {
    return ToolFolderSetting.isEmpty() ? QCoreApplication::applicationDirPath() : ToolFolderSetting;
}

// Affects every later lookup of the IDL compiler, the import tool and the registration tool,
// including wizards that are already open.
void SetComWizardToolFolder(const QString& Folder) { ToolFolderSetting = Folder; }

// Writes all lines to Path in one call; the bytes and line endings are whatever FileBytes produces
// from the list.
void SaveLinesCrLf(const QStringList& Lines, const QString& Path) { SaveBytes(Path, FileBytes(Lines)); }

// ---------------------------------------------------------------------------
// The window.

TfrmCOMWizard::TfrmCOMWizard(QWidget* Parent) : QDialog(Parent) {
    // The object names given here and below match the members, so widgets can be found by name
    // with findChild.
    setObjectName(QStringLiteral("frmCOMWizard"));
    setWindowTitle(QStringLiteral("ActiveX and D-COM ObjectModel generator"));
    // No minimize button is requested; maximize is allowed, and the layouts resize the pages with
    // the window.
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // Modal, so the main window cannot be used while the wizard runs; Execute also shows it with
    // exec.
    setModal(true);
    resize(CLIENT_WIDTH, CLIENT_HEIGHT);
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    QFont F(QStringLiteral("Tahoma"));
    F.setPointSize(FONT_POINTS);
    setFont(F);
    // Without auto-fill the white palette entry would not be painted behind the dialog's children.
    setAutoFillBackground(true);
    QPalette Pal = palette();
    Pal.setColor(QPalette::Window, Qt::white);
    setPalette(Pal);

    // Zero margins let the banner run to the window's edges; the pages, the title and the button
    // row add PAGE_MARGIN themselves.
    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(0, 0, 0, 0);
    pnlBanner = new QLabel(this);
    pnlBanner->setObjectName(QStringLiteral("pnlBanner"));
    pnlBanner->setFixedHeight(BANNER_HEIGHT);
    pnlBanner->setStyleSheet(QStringLiteral("background: black;"));
    // pnlBanner was created as a QLabel just above, so the cast is valid and reaches setPixmap.
    static_cast<QLabel*>(pnlBanner)->setPixmap(QPixmap(QStringLiteral(":/explorer/banner.jpg")));
    Main->addWidget(pnlBanner);

    lblPageName = new THLXLabel(this);
    lblPageName->setObjectName(QStringLiteral("lblPageName"));
    QFont TF = lblPageName->font();
    TF.setBold(true);
    TF.setPointSize(TITLE_POINTS);
    lblPageName->setFont(TF);
    // Placeholder text only; FormCreate replaces it with PageTitles[0] before the window is shown.
    lblPageName->setText(QStringLiteral("Introduction"));
    // The title lines up with the pages' text, not with the window's edge.
    lblPageName->setContentsMargins(PAGE_MARGIN, PAGE_MARGIN / 2, PAGE_MARGIN, 0);
    Main->addWidget(lblPageName);

    // Pages are added in construction order, so their stack index equals the Page number that
    // GotoPage and PageEntered switch on (0 intro, 1 classes, 2 generate, 3 register).
    pcWizard = new QStackedWidget(this);
    pcWizard->setObjectName(QStringLiteral("pcWizard"));
    // Stretch factor 1 gives the pages all height the banner, title, buttons and status bar do not
    // take.
    Main->addWidget(pcWizard, 1);
    // Creates a page with a vertical layout and appends it to the stack. Every later Text call
    // relies on the page already having that layout.
    auto NewPage = [this](const char* Name) {
        auto* W = new QWidget(pcWizard);
        W->setObjectName(QString::fromLatin1(Name));
        (new QVBoxLayout(W))->setContentsMargins(PAGE_MARGIN, PAGE_MARGIN / 2, PAGE_MARGIN, PAGE_MARGIN / 2);
        pcWizard->addWidget(W);
        return W;
    };
    // Adds a word-wrapped label to the page's layout; Bold is used only for the distribution
    // heading on the register page.
    auto Text = [](QWidget* Page, const char* S, bool Bold = false) {
        auto* L = new QLabel(Tr(S), Page);
        L->setWordWrap(true);
        if (Bold) {
            QFont B = L->font();
            B.setBold(true);
            L->setFont(B);
        }
        Page->layout()->addWidget(L);
        return L;
    };
    // Sets the Text palette role to navy, which colors the typed or listed text of an edit or list
    // widget; Bold also makes its font bold.
    auto Navy = [](QWidget* W, bool Bold) {
        QPalette P = W->palette();
        P.setColor(QPalette::Text, QColor(0, 0, 128));
        W->setPalette(P);
        if (Bold) {
            QFont B = W->font();
            B.setBold(true);
            W->setFont(B);
        }
    };

    // Page 0.
    tshIntroduction = NewPage("tshIntroduction");
    Text(tshIntroduction, RS_INTRO);
    LibraryFile = new QLineEdit(tshIntroduction);
    LibraryFile->setObjectName(QStringLiteral("LibraryFile"));
    LibraryFile->setReadOnly(true);
    // Read-only display of the class explorer's current library, filled in FormCreate; BasePath
    // and GenerateSources derive every output path from it.
    Navy(LibraryFile, true);
    tshIntroduction->layout()->addWidget(LibraryFile);
    Text(tshIntroduction, RS_SELECT_TYPE);
    // typeCOM and typeActiveX share the same parent widget, so Qt's auto-exclusive radio buttons
    // make them one group.
    typeCOM = new QRadioButton(Tr(RS_TYPE_COM), tshIntroduction);
    typeCOM->setObjectName(QStringLiteral("typeCOM"));
    tshIntroduction->layout()->addWidget(typeCOM);
    Text(tshIntroduction, RS_TYPE_COM_HELP);
    typeActiveX = new QRadioButton(Tr(RS_TYPE_AX), tshIntroduction);
    typeActiveX->setObjectName(QStringLiteral("typeActiveX"));
    // ActiveX is the default choice, and within it the in-process variant.
    typeActiveX->setChecked(true);
    tshIntroduction->layout()->addWidget(typeActiveX);
    Text(tshIntroduction, RS_TYPE_AX_HELP);
    // The two ActiveX sub-options get their own parent widget, so they form a separate exclusive
    // group from the two main choices.
    pnlActiveXOption = new QWidget(tshIntroduction);
    pnlActiveXOption->setObjectName(QStringLiteral("pnlActiveXOption"));
    auto* OptL = new QVBoxLayout(pnlActiveXOption);
    // Indents the sub-options 20 pixels under the ActiveX choice they belong to.
    OptL->setContentsMargins(20, 0, 0, 0);
    typeActiveXIn = new QRadioButton(Tr(RS_TYPE_AX_IN), pnlActiveXOption);
    typeActiveXIn->setObjectName(QStringLiteral("typeActiveXIn"));
    typeActiveXIn->setChecked(true);
    typeActiveXOut = new QRadioButton(Tr(RS_TYPE_AX_OUT), pnlActiveXOption);
    typeActiveXOut->setObjectName(QStringLiteral("typeActiveXOut"));
    OptL->addWidget(typeActiveXIn);
    OptL->addWidget(typeActiveXOut);
    tshIntroduction->layout()->addWidget(pnlActiveXOption);
    // Pushes the page's controls to the top instead of spreading them over the page height.
    static_cast<QVBoxLayout*>(tshIntroduction->layout())->addStretch();
    // clicked fires only on user action, not on setChecked. The initial state, with both
    // sub-options enabled, already matches the default ActiveX choice without a call to
    // DoTypeClick.
    connect(typeCOM, &QRadioButton::clicked, this, [this] { GuardedCall([this] { DoTypeClick(); }); });
    connect(typeActiveX, &QRadioButton::clicked, this, [this] { GuardedCall([this] { DoTypeClick(); }); });

    // Page 1.
    tshClasses = NewPage("tshClasses");
    Text(tshClasses, RS_CLASSES);
    // Filled with checkable items each time page 1 is entered going forward; the tick marks decide
    // which classes are generated.
    lvClasses = new QListWidget(tshClasses);
    lvClasses->setObjectName(QStringLiteral("lvClasses"));
    Navy(lvClasses, false);
    tshClasses->layout()->addWidget(lvClasses);
    // itemChanged also fires while PageEntered creates and ticks items. lvClassesChange ignores
    // those signals through the Filling flag.
    connect(lvClasses, &QListWidget::itemChanged, this, [this] { GuardedCall([this] { lvClassesChange(); }); });

    // Page 2.
    tshGenerate = NewPage("tshGenerate");
    Text(tshGenerate, RS_GENERATE);
    // The generation log shown on page 2; it is read-only and not wrapped, so long tool output
    // lines keep their layout.
    txtGenerateOutput = new QPlainTextEdit(tshGenerate);
    txtGenerateOutput->setObjectName(QStringLiteral("txtGenerateOutput"));
    txtGenerateOutput->setReadOnly(true);
    txtGenerateOutput->setFont(QFont(QStringLiteral("Courier New")));
    txtGenerateOutput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtGenerateOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    tshGenerate->layout()->addWidget(txtGenerateOutput);
    // Wraps the memo as a line-list log target; Generate points the log at it, and the destructor
    // frees it.
    FMemoLines = new TMemoLines(txtGenerateOutput);

    // Page 3.
    tshRegister = NewPage("tshRegister");
    Text(tshRegister, RS_REG_DONE);
    OutputFolder = new QLineEdit(tshRegister);
    OutputFolder->setObjectName(QStringLiteral("OutputFolder"));
    OutputFolder->setReadOnly(true);
    tshRegister->layout()->addWidget(OutputFolder);
    // Runs the registration tool on the built shared library; it is disabled after a successful
    // run.
    btnRegister = new QPushButton(QStringLiteral("&Register"), tshRegister);
    btnRegister->setObjectName(QStringLiteral("btnRegister"));
    // Left alignment stops the layout from stretching the button across the page.
    static_cast<QVBoxLayout*>(tshRegister->layout())->addWidget(btnRegister, 0, Qt::AlignLeft);
    connect(btnRegister, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnRegisterClick(); }); });
    Text(tshRegister, RS_REG_HELP);
    Text(tshRegister, RS_REG_DIST, true);
    Text(tshRegister, RS_REG_DIST1);
    Text(tshRegister, RS_REG_DIST2);
    static_cast<QVBoxLayout*>(tshRegister->layout())->addStretch();

    // Buttons and status bar.
    auto* Buttons = new QHBoxLayout;
    // The same side margins as the pages, so the buttons line up with the page text.
    Buttons->setContentsMargins(PAGE_MARGIN, 4, PAGE_MARGIN, 4);
    Buttons->addStretch();
    btnBack = new QPushButton(QStringLiteral("&Back"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnForward = new QPushButton(QStringLiteral("&Forward"), this);
    btnForward->setObjectName(QStringLiteral("btnForward"));
    // Right-to-left layout only moves the button's icon to the right of its text; the text itself
    // is unchanged.
    btnForward->setLayoutDirection(Qt::RightToLeft);  // the glyph on the right
    // Enter on a page that does not take it activates Forward.
    btnForward->setDefault(true);
    btnCloseApp = new QPushButton(QStringLiteral("&Close"), this);
    btnCloseApp->setObjectName(QStringLiteral("btnCloseApp"));
    Buttons->addWidget(btnBack);
    Buttons->addWidget(btnForward);
    Buttons->addWidget(btnCloseApp);
    Main->addLayout(Buttons);
    // Only btnRegisterClick writes to it, to report a successful registration.
    sbMain = new QStatusBar(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    Main->addWidget(sbMain);
    // All three navigation handlers check Busy again, because a click can arrive during the
    // processEvents calls made while logging.
    connect(btnBack, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnBackClick(); }); });
    connect(btnForward, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnForwardClick(); }); });
    connect(btnCloseApp, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnCloseAppClick(); }); });

    // Puts the window on page 0 with the current library name once all widgets exist.
    FormCreate();
}

// The memo wrapper was created with new in the constructor and is freed here; the widgets are
// deleted through their Qt parents.
TfrmCOMWizard::~TfrmCOMWizard() {
    if (FMemoLines)
        FMemoLines->Free();
}

// The unique_ptr deletes the wizard when exec returns, whichever page the user closed it on.
void TfrmCOMWizard::Execute() {
    auto Wizard = std::make_unique<TfrmCOMWizard>(frmMain ? static_cast<QWidget*>(frmMain) : nullptr);
    if (QWidget* P = Wizard->parentWidget())
        Wizard->move(P->geometry().center() - Wizard->rect().center());
    Wizard->exec();
}

// Called once from the constructor; it also sets the Back/Forward state that GotoPage keeps from
// then on.
void TfrmCOMWizard::FormCreate() {
    LibraryFile->setText(frmClassExplorer ? frmClassExplorer->LibraryName : QString());
    pcWizard->setCurrentIndex(0);
    lblPageName->setText(QString::fromUtf8(PageTitles[0]));
    // With Page already 0, a later GotoPage(0) is a no-op; only moves to another page run
    // PageEntered.
    Page = 0;
    btnBack->setVisible(true);
    btnForward->setVisible(true);
    btnBack->setEnabled(false);
    btnForward->setEnabled(true);
}

// Generate keeps the event loop turning through Log's processEvents, so a close request can arrive
// mid-run. While Busy it is ignored and the run continues.
void TfrmCOMWizard::closeEvent(QCloseEvent* Event) {
    if (Busy)
        Event->ignore();
    else
        QDialog::closeEvent(Event);
}

// Escape reaches reject rather than closeEvent, so it needs the same Busy guard.
void TfrmCOMWizard::reject() {
    if (!Busy)
        QDialog::reject();
}

// ---------------------------------------------------------------------------
// Page flow.

void TfrmCOMWizard::btnBackClick() {
    // GotoPage rejects index -1, so Back on page 0 does nothing even if the button were enabled.
    if (!Busy)
        GotoPage(Page - 1);
}

// Moving from page 1 to page 2 starts the generation through PageEntered.
void TfrmCOMWizard::btnForwardClick() {
    if (!Busy)
        GotoPage(Page + 1);
}

// close goes through closeEvent, which repeats the Busy check.
void TfrmCOMWizard::btnCloseAppClick() {
    if (!Busy)
        close();
}

// The in- and out-of-process sub-options only apply to the ActiveX choice, so they are greyed out
// whenever the type-library-only choice is taken.
void TfrmCOMWizard::DoTypeClick() {
    const bool On = typeActiveX->isChecked();
    typeActiveXIn->setEnabled(On);
    typeActiveXOut->setEnabled(On);
}

// Only page 0 has a condition for leaving it: one of the two main library types must be checked.
// Every other page can always be left.
bool TfrmCOMWizard::CanLeavePage(int PageIndex) const {
    return PageIndex != 0 || typeCOM->isChecked() || typeActiveX->isChecked();
}

// Rejects staying on the same page, any index outside 0..LAST_PAGE, and a current page that may
// not be left. Out-of-range clicks therefore change nothing.
void TfrmCOMWizard::GotoPage(int Index) {
    if (Index == Page || Index < 0 || Index > LAST_PAGE || !CanLeavePage(Page))
        return;
    lblPageName->setText(QString::fromUtf8(PageTitles[Index]));
    pcWizard->setCurrentIndex(Index);
    // Back and Forward are enabled from the position alone; PageEntered can then override this, as
    // page 1 does for Forward and page 3 does by hiding both.
    btnBack->setEnabled(Index > 0);
    btnForward->setEnabled(Index < LAST_PAGE);
    const int Old = Page;
    // Page is updated before PageEntered runs. This ordering matters because Generate's cleanup
    // reads Page > 0 to re-enable Back, and on page 2 it finds 2.
    Page = Index;
    PageEntered(Old, Index);
}

// Reacts to arriving on a page: page 1 refills the class list, page 2 runs the whole generation
// synchronously, and page 3 removes the navigation buttons.
void TfrmCOMWizard::PageEntered(int OldPage, int NewPage) {
    switch (NewPage) {
    case 1:
        // The list is rebuilt only when coming forward from page 0. Returning from page 2 keeps
        // the user's tick marks.
        if (OldPage < NewPage) {
            // Set while items are created, because each setCheckState emits itemChanged;
            // lvClassesChange returns early while this is true.
            Filling = true;
            lvClasses->clear();
            const int N = frmClassExplorer ? frmClassExplorer->ClassCount() : 0;
            for (int I = 0; I < N; ++I) {
                auto* It = new QListWidgetItem(frmClassExplorer->ClassNameAt(I), lvClasses);
                It->setFlags(It->flags() | Qt::ItemIsUserCheckable);
                // Every class starts ticked; the user unticks those not to expose.
                It->setCheckState(Qt::Checked);
            }
            Filling = false;
            if (lvClasses->count() > 0)
                lvClasses->setCurrentRow(0);
            lvClasses->setFocus();
            // One explicit check after filling sets Forward for the real state. For example, with
            // no class explorer or no classes, the list is empty and Forward is disabled.
            lvClassesChange();
        }
        break;
    case 2:
        Generate();
        break;
    case 3:
        // Hiding both buttons makes page 3 final; only Close and Register remain.
        btnBack->setVisible(false);
        btnForward->setVisible(false);
        break;
    default:
        break;
    }
}

void TfrmCOMWizard::lvClassesChange() {
    if (Filling)
        return;
    // Forward is enabled only while at least one class is ticked. For example, unticking the last
    // of three classes disables it, and ticking any one enables it again.
    btnForward->setEnabled(!CheckedClasses().isEmpty());
}

// Returns the ticked class names in list order. GenerateSources, BuildIdl and ProjectFiles all
// call this and rely on the same order, so that Units[2*i] belongs to class i.
QStringList TfrmCOMWizard::CheckedClasses() const {
    QStringList R;
    for (int I = 0; I < lvClasses->count(); ++I)
        if (lvClasses->item(I)->checkState() == Qt::Checked)
            R << lvClasses->item(I)->text();
    return R;
}

// Strips only the last suffix of the library path. For example "/p/model.so" gives "/p/model" and
// "/p/a.b.so" gives "/p/a.b"; a path with no suffix is returned unchanged.
QString TfrmCOMWizard::BasePath() const {
    const QString Lib = LibraryFile->text();
    const QFileInfo FI(Lib);
    // The extra 1 also removes the dot before the suffix.
    return FI.suffix().isEmpty() ? Lib : Lib.left(Lib.size() - FI.suffix().size() - 1);
}

// ---------------------------------------------------------------------------
// Log.

void TfrmCOMWizard::CheckLogTarget() const {
    // Every logging call starts here, so logging before SetLogTarget ends the current step through
    // Abort instead of dereferencing a null target.
    if (!FLogTarget)
        Abort();
}

void TfrmCOMWizard::Log(const QString& Line) {
    CheckLogTarget();
    FLogTarget->Add(Line);
    // Repaints the memo after each line while the generation runs on the GUI thread. This is also
    // why the Busy guards exist.
    QCoreApplication::processEvents();
}

void TfrmCOMWizard::LogFmt(const QString& FmtText, const QStringList& Args) { Log(FillText(FmtText, Args)); }

void TfrmCOMWizard::LogStrings(const QStringList* Lines) {
    CheckLogTarget();
    // A null list is ignored, but only after the target check, so a missing target still aborts.
    if (!Lines)
        return;
    for (const QString& L : *Lines)
        FLogTarget->Add(L);
    // One processEvents call after the whole block, not one per line.
    QCoreApplication::processEvents();
}

// A line of 24 dashes that sets each tool's output apart in the log.
void TfrmCOMWizard::LogSeparator() { Log(QString(24, QLatin1Char('-'))); }

void TfrmCOMWizard::LogClear() {
    CheckLogTarget();
    FLogTarget->Clear();
}

// Stores the pointer without taking ownership; the memo wrapper stays owned and freed by the
// wizard.
void TfrmCOMWizard::SetLogTarget(TStrings* Target) { FLogTarget = Target; }

// ---------------------------------------------------------------------------
// Generation.

QStringList TfrmCOMWizard::ProjectFiles(const QString& Base, bool All) const {
    // The two extra header and source files belong only to the in-process ActiveX variant, so both
    // radio buttons must be checked for them to be included.
    const bool InProcess = typeActiveX->isChecked() && typeActiveXIn->isChecked();
    QStringList R;
    for (const char* S : {"_ax.tlb", "_ax_TLB.h", "_ax_TLB.cpp", "_ax.dpr", "_ax.dof", "_ax.res"})
        R << Base + QLatin1String(S);
    if (InProcess)
        R << Base + QStringLiteral("_ax_bdefix.h") << Base + QStringLiteral("_ax_bdefix.cpp");
    if (!All) {
        // Every file a run overwrites: the IDL, the class and list units, the system unit.
        const QDir Dir = QFileInfo(Base).dir();
        R << Base + QStringLiteral("_ax.idl");
        QStringList Units;
        for (const QString& C : CheckedClasses()) {
            Units << Stem(C);
            const QString L = ListClassName(C);
            if (!L.isEmpty())
                Units << Stem(L);
        }
        // The system unit is always listed because GenerateSources writes it for every ActiveX
        // run.
        Units << QStringLiteral("ZorbelSystem");
        for (const QString& U : Units)
            R << Dir.filePath(U + QStringLiteral("_Impl.h")) << Dir.filePath(U + QStringLiteral("_Impl.cpp"));
    }
    return R;
}

bool TfrmCOMWizard::AnyProjectFileExists(const QString& Path) const {
    // A single existing file among those a run would write is enough to ask the user before
    // overwriting.
    const QStringList Files = ProjectFiles(Path, false);
    return std::any_of(Files.begin(), Files.end(), [](const QString& F) { return QFileInfo::exists(F); });
}

bool TfrmCOMWizard::AllProjectFilesExist(const QString& Path) const {
    // Compilation is attempted only if every input file is present. With an empty list this would
    // be true, but the list always holds at least the six base files.
    const QStringList Files = ProjectFiles(Path, true);
    return std::all_of(Files.begin(), Files.end(), [](const QString& F) { return QFileInfo::exists(F); });
}

// Runs the whole generation for page 2 and leaves Forward enabled only when the expected output of
// the chosen type exists.
void TfrmCOMWizard::Generate() {
    const QString L = BasePath();
    btnForward->setEnabled(false);
    // Busy is set before the first Log, because each Log call lets queued clicks and close
    // requests run.
    Busy = true;
    btnBack->setEnabled(false);
    btnCloseApp->setEnabled(false);
    // The destructor runs on every way out, including the early return after a refused overwrite
    // and any exception leaving this function. It clears Busy and re-enables Back and Close.
    struct TBusyEnd {
        TfrmCOMWizard* W;
        ~TBusyEnd() {
            W->Busy = false;
            W->btnBack->setEnabled(W->Page > 0);
            W->btnCloseApp->setEnabled(true);
        }
    } BusyEnd{this};
    // Generation output goes to the page-2 memo, which is cleared first so a second run does not
    // append to the first.
    SetLogTarget(FMemoLines);
    LogClear();
    Log(Tr(RS_START));
    LogSeparator();
    if (AnyProjectFileExists(L)) {
        Log(Tr(RS_QUERY_OVERWRITE));
        if (!Dialogs().Confirm(TMsgDlgType::mtWarning, Tr(RS_OVERWRITE))) {
            Log(Tr(RS_CANCELLED));
            Log(Tr(RS_END));
            // Forward stays disabled after a refusal, so the user can only go Back or Close.
            return;
        }
    }
    try {
        // Results of an earlier run must not pass for this run's.
        QFile::remove(L + QStringLiteral("_ax.so"));
        QFile::remove(L + QStringLiteral("_ax.tlb"));
        // An empty project path makes GenerateSources derive it from the library file, using the
        // same name rule as BasePath plus "_ax".
        GenerateSources(LibraryFile->text(), QString());
        if (typeActiveX->isChecked() && typeActiveXIn->isChecked()) {
            if (AllProjectFilesExist(L)) {
                // Deleted again just before compiling, so the compile step's existence check
                // cannot pick up a stale library.
                QFile::remove(L + QStringLiteral("_ax.so"));
                CompileProject(L + QStringLiteral("_ax.dpr"));
            }
        }
        Log(QString());
        Log(Tr(RS_COMPLETED));
        Log(Tr(RS_END));
    } catch (const EAbort&) {
        GuardedCall([this] { Log(Tr(RS_END)); });
    }
    // For the type-library-only choice the .tlb must exist; for in-process ActiveX the .so must
    // exist. The out-of-process variant leaves Forward disabled.
    bool Enable = false;
    if (typeCOM->isChecked())
        Enable = QFileInfo::exists(L + QStringLiteral("_ax.tlb"));
    else if (typeActiveX->isChecked() && typeActiveXIn->isChecked())
        Enable = QFileInfo::exists(L + QStringLiteral("_ax.so"));
    btnForward->setEnabled(Enable);
}

// Writes the IDL and, for ActiveX, the unit files, then compiles the IDL. ActiveX runs then also
// import the type library and write the project files. Each tool step aborts the rest on failure.
void TfrmCOMWizard::GenerateSources(const QString& Library, const QString& Project) {
    QString ProjectPath = Project;
    if (ProjectPath.isEmpty()) {
        const QFileInfo FI(Library);
        ProjectPath = QDir(FI.path()).filePath(FI.completeBaseName() + QStringLiteral("_ax.dpr"));
    }
    const QFileInfo PI(ProjectPath);
    // For example, library "/p/m.so" gives project "/p/m_ax.dpr" and Base "/p/m_ax", hence
    // "/p/m_ax.idl" and "/p/m_ax.tlb".
    const QString Base = ProjectPath.left(ProjectPath.size() - PI.suffix().size() - 1);
    const bool ActiveX = typeActiveX->isChecked();
    const QStringList Classes = CheckedClasses();
    QStringList Idl;
    // Two slots per ticked class, in CheckedClasses order: slot 2i holds the class unit and slot
    // 2i+1 holds its list unit.
    std::vector<QStringList> Units(2 * static_cast<size_t>(Classes.size()));
    // Fills the IDL text and the unit slots; it aborts when a name cannot be used or the kernel
    // type library cannot be read.
    BuildIdl(Idl, Units, ProjectPath);
    const QString IdlPath = Base + QStringLiteral(".idl");
    SaveLinesCrLf(Idl, IdlPath);
    Log(QString());
    Log(Tr(RS_IDL_CREATED));
    // The "%s" format simply logs the path; LogFmt's single-pass filling keeps any "%s" inside the
    // path as it is.
    LogFmt(QStringLiteral("%s"), {IdlPath});
    if (ActiveX) {
        Log(QString());
        Log(Tr(RS_UNITS_CREATED));
        const QDir Dir = PI.dir();
        for (int I = 0; I < Classes.size(); ++I) {
            // A slot stays empty when GenerateClass returned early, for example for a class the
            // model no longer knows; nothing is saved or logged for it.
            const QStringList& ClassUnit = Units[2 * I];
            if (ClassUnit.isEmpty())
                continue;
            const QString CU = Dir.filePath(Stem(Classes[I]) + QStringLiteral("_Impl"));
            SaveUnitPair(CU, ClassUnit);
            LogFmt(QStringLiteral("%s"), {CU + QStringLiteral(".cpp")});
            const QString LC = ListClassName(Classes[I]);
            // The list unit is saved only when the class has a list class; otherwise slot 2i+1
            // stays empty.
            if (!LC.isEmpty()) {
                const QString LU = Dir.filePath(Stem(LC) + QStringLiteral("_Impl"));
                SaveUnitPair(LU, Units[2 * I + 1]);
                LogFmt(QStringLiteral("%s"), {LU + QStringLiteral(".cpp")});
            }
        }
        // The system unit is written but not logged.
        SaveUnitPair(Dir.filePath(QStringLiteral("ZorbelSystem_Impl")), ComSystemUnit(PI.completeBaseName()));
    }
    // It aborts when the IDL compiler fails, so the TypeLibrary lines below are logged only after
    // a successful compile.
    CompileIdl(IdlPath);
    const QString Tlb = Base + QStringLiteral(".tlb");
    Log(QString());
    Log(Tr(RS_TLB_CREATED));
    Log(Tlb);
    if (ActiveX) {
        // ImportTypeLibrary returns without doing anything when the .tlb is missing, and
        // WriteProjectFiles receives the in-process choice.
        ImportTypeLibrary(Tlb);
        WriteProjectFiles(ProjectPath, typeActiveXIn->isChecked());
    }
}

// Passes each ticked class to the project writer as a pair of stems, using an empty list stem when
// the class has no list class. Progress lines go to the wizard's log.
void TfrmCOMWizard::WriteProjectFiles(const QString& ProjectPath, bool InProcess) {
    std::vector<TComServerClass> Classes;
    for (const QString& C : CheckedClasses()) {
        const QString LC = ListClassName(C);
        Classes.push_back({Stem(C), LC.isEmpty() ? QString() : Stem(LC)});
    }
    ::WriteProjectFiles(ProjectPath, InProcess, Classes, [this](const QString& Line) { Log(Line); });
}

// ---------------------------------------------------------------------------
// Tool steps.

TToolRun TfrmCOMWizard::RunInConsole(const QString& Program, const QStringList& Args, const QString& WorkDir,
                                     bool AddOutput, TStrings* Dest) {
    // The Wizard's compile step runs its compiler through the same runner:
    // an argument list, the output merged, a bounded wait that repaints.
    const TConsoleRun Run = RunConsoleCommand(Program, Args, WorkDir, RunCommandDefaultTimeoutMs, {});
    // Output is copied only when asked and when a destination exists; btnRegisterClick and RunStep
    // both ask for it.
    if (AddOutput && Dest)
        for (const QString& Line : Run.Output)
            Dest->Add(Line);
    TToolRun R;
    R.Started = Run.Started;
    // A run that did not finish within the timeout is reported as exit code -1, so it counts as a
    // failure like a non-zero code.
    R.ExitCode = Run.Finished ? Run.ExitCode : -1;
    return R;
}

// Runs a tool and treats it as failed if it could not start, exits non-zero, did not create
// ResultFile, or printed " error " in its output. On failure it logs FailLine and aborts.
void TfrmCOMWizard::RunStep(const QString& Program, const QStringList& Args, const QString& WorkDir,
                            const QString& ResultFile, const QString& FailLine) {
    CheckLogTarget();
    // Remembers the log length so only lines this tool produced are scanned for errors.
    const int Before = FLogTarget->Count();
    const TToolRun R = RunInConsole(Program, Args, WorkDir, true, FLogTarget);
    bool Failed = !R.Started || R.ExitCode != 0 || (!ResultFile.isEmpty() && !QFileInfo::exists(ResultFile));
    // The spaces around the word matter: a tool line such as "m.idl(12) : error ..." fails the
    // step even with exit code 0, while "errors: 0" does not match.
    for (int I = Before; I < FLogTarget->Count() && !Failed; ++I)
        Failed = FLogTarget->Get(I).contains(QLatin1String(" error "));
    QCoreApplication::processEvents();
    if (Failed) {
        Log(FailLine);
        Abort();
    }
}

// Only checks that the IDL compiler is present and executable in the tool folder; if it is
// missing, its expected path is logged and the run aborts.
void TfrmCOMWizard::ExtractTools() {
    const QString Midl = QDir(ComWizardToolFolder()).filePath(QString::fromLatin1(MIDL_PROGRAM));
    if (!QFileInfo(Midl).isExecutable()) {
        LogFmt(Tr(RS_NO_MIDL), {Midl});
        Abort();
    }
}

void TfrmCOMWizard::DeleteTools() {
    // The tools live in the SDK's folder: nothing was extracted, nothing to delete.
}

// The compiler writes the .tlb next to the IDL file; RunStep treats a missing .tlb as a failure.
void TfrmCOMWizard::CompileIdl(const QString& IdlPath) {
    ExtractTools();
    struct TAfter {
        TfrmCOMWizard* W;
        // Runs DeleteTools on every exit, including the abort from a failed compile.
        ~TAfter() { W->DeleteTools(); }
    } After{this};
    const QFileInfo FI(IdlPath);
    const QString Tlb = QDir(FI.path()).filePath(FI.completeBaseName() + QStringLiteral(".tlb"));
    // Deleting the old .tlb first means its existence after the run proves this compile produced
    // it.
    QFile::remove(Tlb);
    Log(QString());
    Log(Tr(RS_COMPILING_IDL));
    LogSeparator();
    // The output folder is passed with a trailing slash, and the tool runs in the IDL file's
    // folder.
    RunStep(QDir(ComWizardToolFolder()).filePath(QString::fromLatin1(MIDL_PROGRAM)),
            {IdlPath, QStringLiteral("/newtlb"), QStringLiteral("/nologo"), QStringLiteral("/no_def_idir"),
             QStringLiteral("/out"), WithSlash(FI.path())},
            FI.path(), Tlb, Tr(RS_IDL_FAILED));
}

// Returns without logging when the .tlb does not exist; the run then continues with the project
// files.
void TfrmCOMWizard::ImportTypeLibrary(const QString& TlbPath) {
    if (!QFileInfo::exists(TlbPath))
        return;
    const QFileInfo FI(TlbPath);
    // tlibimp is the SDK's, beside midl and the Explorer.
    const QString Bin = WithSlash(ComWizardToolFolder());
    Log(QString());
    Log(Tr(RS_RUN_TLIBIMP));
    LogSeparator();
    // The expected import result. For example "/p/m_ax.tlb" gives "/p/m_ax_TLB.h", the same name
    // ProjectFiles lists as "_ax_TLB.h".
    const QString Header = QDir(FI.path()).filePath(FI.completeBaseName() + QStringLiteral("_TLB.h"));
    RunStep(Bin + QStringLiteral("tlibimp"), {TlbPath, QStringLiteral("-D") + WithSlash(FI.path())}, FI.path(),
            Header, Tr(RS_TLIBIMP_FAILED));
}

// Compiles the generated project into the shared library. Afterwards it fills the output folder
// shown on page 3, which is therefore only set when this step succeeds.
void TfrmCOMWizard::CompileProject(const QString& ProjectPath) {
    if (!QFileInfo::exists(ProjectPath))
        return;
    // This may show a warning and a file dialog; an empty answer aborts the run after logging that
    // the library was skipped.
    const QString Library = FindLibrary(true);
    if (Library.isEmpty()) {
        Log(Tr(RS_NO_LIBRARY_SKIPPED));
        Abort();
    }
    const QString LibFolder = QFileInfo(Library).path();
    const QString Bin = WithSlash(QFileInfo(FindCompiler()).path());
    const QFileInfo PI(ProjectPath);
    Log(QString());
    Log(Tr(RS_RUN_DCC));
    LogSeparator();
    const QString So = QDir(PI.path()).filePath(PI.completeBaseName() + QStringLiteral(".so"));
    // The unit search path joins the library's folder and the lib folder beside the compiler's bin
    // folder, separated by ";". The built .so must appear next to the project.
    RunStep(Bin + QStringLiteral("dcc32"),
            {ProjectPath, QStringLiteral("-B"), QStringLiteral("-Q"),
             QStringLiteral("-U") + LibFolder + QLatin1Char(';') + Bin + QStringLiteral("../lib")},
            PI.path(), So, Tr(RS_DCC_FAILED));
    // This shows the library's folder. The project and its outputs sit there too, since every
    // output name is derived from the library path.
    OutputFolder->setText(QFileInfo(LibraryFile->text()).path());
}

// ---------------------------------------------------------------------------
// Lookups.

QString TfrmCOMWizard::FindCompiler() const {
    for (const char* Key : {KEY_DELPHI5, KEY_DELPHI4}) {
        try {
            TRegistry Reg(TRegistryRoot::LocalMachine);
            if (!Reg.OpenKey(QString::fromLatin1(Key), false))
                continue;
            const QString Root = Reg.ReadString(QStringLiteral("RootDir"));
            if (Root.isEmpty())
                continue;
            const QString Path = WithSlash(Root) + QStringLiteral("bin/dcc32");
            if (QFileInfo::exists(Path))
                return Path;
        } catch (const Exception&) {
        }
    }
    return QString();
}

// Looks up the installed library through the registry. With Ask, a failed lookup warns the user
// and lets them pick the file; the picked path is returned unchecked.
QString TfrmCOMWizard::FindLibrary(bool Ask) {
    QString R;
    try {
        TRegistry Reg(TRegistryRoot::LocalMachine);
        if (Reg.OpenKey(QString::fromLatin1(KEY_ZORBELS), false)) {
            const QString Path = Reg.ReadString(QStringLiteral("Path"));
            if (!Path.isEmpty() && QFileInfo::exists(WithSlash(Path) + QStringLiteral("lib/libzorbels5.so")))
                R = WithSlash(Path) + QStringLiteral("lib/libzorbels5.so");
        }
    } catch (const Exception&) {
    }
    if (R.isEmpty() && Ask) {
        Dialogs().MessageBox(TMsgDlgType::mtWarning, Tr(RS_LIBRARY_NOT_FOUND));
        R = Dialogs().OpenFileName(this, Tr(RS_LIBRARY_FILTER), QStringLiteral("so"));
    }
    return R;
}

// Reads the registered path of the kernel type library from its LIBID version key. With Ask, a
// missing entry is shown, logged and ends the run.
QString TfrmCOMWizard::FindKernelTypeLibrary(bool Ask) {
    QString R;
    try {
        TRegistry Reg(TRegistryRoot::ClassesRoot);
        const QString Key = QStringLiteral("\\TypeLib\\") + GuidToString(LIBID_zorbels3) + QStringLiteral("\\3.0\\0\\win32");
        if (Reg.OpenKey(Key, false))
            R = Reg.ReadString(QString::fromLatin1(DEFAULT_VALUE));
    } catch (const Exception&) {
        R.clear();
    }
    if (R.isEmpty() && Ask) {
        Dialogs().MessageBox(TMsgDlgType::mtWarning, Tr(RS_NO_KERNEL_TLB));
        Log(Tr(RS_NO_KERNEL_TLB));
        Abort();
    }
    return R;
}

// Derives the first dispatch id for generated properties. It takes the highest member id among
// IZorbel's functions from index 7 on and adds 1; for example, a highest id of 0x20 gives 33.
int TfrmCOMWizard::FirstFreeDispId() {
    const QString Path = FindKernelTypeLibrary(true);
    if (Path.isEmpty())
        Abort();
    int Result = 0;
    if (auto Lib = LoadTypeLib(Path)) {
        for (const TTypeLibType& T : Lib->Types) {
            // Only the interface named IZorbel (in any case) counts; the first match ends the
            // search.
            if (T.Kind != QLatin1String("interface") || T.Name.toUpper() != QLatin1String("IZORBEL"))
                continue;
            qint32 Max = 0;
            for (size_t I = 7; I < T.Functions.size(); ++I)
                Max = std::max(Max, T.Functions[I].MemberId);
            Result = Max > 0 ? Max + 1 : 0;
            break;
        }
    }
    // No IZorbel entry, no functions past index 7, or ids of 0 all give 0 here, and the run stops.
    if (Result <= 0) {
        // Ids from 0 would collide with the object block's own.
        Log(Tr(RS_BAD_KERNEL_TLB));
        Abort();
    }
    return Result;
}

// ---------------------------------------------------------------------------
// IDL.

QString TfrmCOMWizard::DelphiTypeToIdl(const QString& TypeName) { return MapType(DelphiToIdl, TypeName); }

QString TfrmCOMWizard::IdlTypeToDelphi(const QString& IdlType) { return MapType(IdlToDelphi, IdlType); }

// A fresh random GUID per run with its first 32-bit field cleared, so NextGuid yields 00000000-…,
// 00000001-… sharing the remaining random part.
void TfrmCOMWizard::NewGuidBase() {
    GuidBase = QUuid::createUuid();
    GuidBase.data1 = 0;
}

QUuid TfrmCOMWizard::NextGuid() {
    // Returns the current value and then increments, so the library uuid uses field value 0 and
    // each later call uses the next number.
    const QUuid R = GuidBase;
    ++GuidBase.data1;
    return R;
}

// Upper-case and without braces, the form written into the IDL's uuid(...) attributes.
QString TfrmCOMWizard::NextGuidString() { return NextGuid().toString(QUuid::WithoutBraces).toUpper(); }

// Checks every ticked class before any IDL is written. It logs the first unusable name and returns
// false, so only one problem is reported per run.
bool TfrmCOMWizard::NamesAreUsable() {
    QStringList Fixed;
    for (const TFixedCoClass& F : FixedCoClasses)
        Fixed << QString::fromLatin1(F.Name).toUpper();
    // Names the generated interfaces must not take: the two base COM interfaces plus every
    // interface the kernel type library declares, compared in upper case.
    QStringList Imported{QStringLiteral("IDISPATCH"), QStringLiteral("IUNKNOWN")};
    for (const TInterfaceDesc* D : Zorbels3TypeLib().Interfaces)
        Imported << D->Name.toUpper();
    // A stem is unusable if it is not an identifier, equals a fixed coclass name, or its
    // "I"-prefixed interface name is already imported. For example "TCache" has stem "Cache",
    // which clashes with a fixed coclass.
    auto Used = [&](const QString& Stemmed) {
        return !IsIdentifier(Stemmed) || Fixed.contains(Stemmed.toUpper()) ||
               Imported.contains(QStringLiteral("I%1").arg(Stemmed).toUpper());
    };
    // The IDL library name, built the same way GenerateSources derives the project base name: the
    // library file name without its suffix, plus "_ax".
    const QString P = QFileInfo(BasePath()).fileName() + QStringLiteral("_ax");
    for (const QString& C : CheckedClasses()) {
        QString Bad;
        // If the class name itself is not an identifier, the whole name is reported rather than
        // its stem.
        if (!IsIdentifier(C) || Used(Stem(C)))
            Bad = IsIdentifier(C) ? Stem(C) : C;
        else if (!IsIdentifier(P) || Fixed.contains(P.toUpper()))
            Bad = P;
        else {
            const QString L = ListClassName(C);
            if (!L.isEmpty() && (!IsIdentifier(L) || Used(Stem(L))))
                Bad = Stem(L);
        }
        if (!Bad.isEmpty()) {
            Log(Fmt(RS_NAME_USED, {C, Bad}));
            return false;
        }
    }
    return true;
}

// Emits the library header, forward declarations, each class's declarations and the fixed
// coclasses, in that order. The GUID order follows the same sequence.
void TfrmCOMWizard::BuildIdl(QStringList& Idl, std::vector<QStringList>& Units, const QString& ProjectPath) {
    NewGuidBase();
    Log(QString());
    // Checked after the GUID base is drawn but before any IDL is produced, so an abort leaves Idl
    // empty.
    if (!NamesAreUsable())
        Abort();
    const QString P = QFileInfo(ProjectPath).completeBaseName();
    Idl << QStringLiteral("[") << QStringLiteral("  uuid(%1),").arg(NextGuidString())
        << QStringLiteral("  helpstring(\"Zorbels® ActiveX Library for [%1]\"),").arg(P)
        << QStringLiteral("  version(1.0)") << QStringLiteral("]") << QStringLiteral("library %1").arg(P)
        << QStringLiteral("{") << QStringLiteral("  importlib(\"stdole2.tlb\");")
        << QStringLiteral("  importlib(\"zorbels3.tlb\");") << QString();
    const QStringList Classes = CheckedClasses();
    // Forward-declares every generated interface, so an interface may refer to one declared later
    // in the file.
    for (const QString& C : Classes) {
        Idl << QStringLiteral("  interface I%1;").arg(Stem(C));
        const QString L = ListClassName(C);
        if (!L.isEmpty())
            Idl << QStringLiteral("  interface I%1;").arg(Stem(L));
    }
    Idl << QString();
    for (int I = 0; I < Classes.size(); ++I) {
        // Both pointers are null when Units has no slot pair for this class; GenerateClass then
        // writes nothing for it. The Units vector from GenerateSources always has the pair.
        QStringList* CU = static_cast<size_t>(2 * I + 1) < Units.size() ? &Units[2 * I] : nullptr;
        QStringList* LU = CU ? &Units[2 * I + 1] : nullptr;
        GenerateClass(Idl, CU, LU, Classes[I], ProjectPath);
    }
    for (const TFixedCoClass& F : FixedCoClasses) {
        Idl << QStringLiteral("  [") << QStringLiteral("    uuid(%1),").arg(NextGuidString()) << Tr(F.Help);
        // An empty Flag leaves the attribute list with the help line alone, which is why that help
        // line has no trailing comma.
        if (*F.Flag)
            Idl << QString::fromLatin1(F.Flag);
        Idl << QStringLiteral("  ]") << QStringLiteral("  coclass %1").arg(QLatin1String(F.Name))
            << QStringLiteral("  {") << QStringLiteral("    [default] interface %1;").arg(QLatin1String(F.Intf))
            << QStringLiteral("      interface IDispatch;") << QStringLiteral("  }") << QString();
    }
    Idl << QStringLiteral("}");
}

// For one class, emits the list coclass and interface (if any), then the class coclass and
// interface with one entry per usable property, and fills the class and list units.
void TfrmCOMWizard::GenerateClass(QStringList& Idl, QStringList* ClassUnit, QStringList* ListUnit,
                                  const QString& ClassName, const QString& ProjectPath) {
    const QString C = ClassName.trimmed();
    // Returns before drawing any GUID, so the classes after a skipped one get numbers shifted down
    // by four.
    if (C.isEmpty() || !ClassUnit || !ListUnit)
        return;
    const TZorbelClass Cls = ZFindZorbelClass(C);
    if (!Cls)
        return;
    // Stem of the class name, used for the coclass, the interface "I"+stem and the unit names; for
    // example "TPerson" gives "Person" and "IPerson".
    const QString c = Stem(C);
    const QString LcFull = ListClassName(C);
    const QString Lc = Stem(LcFull);
    const QString UnitName = Cls->UnitName();  // the model unit declaring C
    const QString P = QFileInfo(ProjectPath).completeBaseName();
    // Each call draws one GUID and emits a coclass whose default interface is "I"+Name.
    auto CoClass = [&](const QString& Name) {
        Idl << QStringLiteral("  [") << QStringLiteral("    uuid(%1),").arg(NextGuidString())
            << QStringLiteral("    helpstring(\"%1 Concrete Class implementing I%1 to connect to the T%1 Zorbels® Class\"),").arg(Name)
            << QStringLiteral("  ]") << QStringLiteral("  coclass %1").arg(Name) << QStringLiteral("  {")
            << QStringLiteral("    [default] interface I%1;").arg(Name) << QStringLiteral("      interface IDispatch;")
            << QStringLiteral("  }") << QString();
    };
    // Drawing two GUIDs even without a list class keeps each class at four GUIDs, the same as a
    // class with a list.
    if (Lc.isEmpty()) {
        // No list class: nothing to declare for it, its two GUIDs are still drawn.
        NextGuid();
        NextGuid();
    } else {
        CoClass(Lc);
        Idl << QStringLiteral("  [") << QStringLiteral("    uuid(%1),").arg(NextGuidString())
            << QStringLiteral("    helpstring(\"This interface is the ActiveX declaration of the T%1 Zorbels® Class\"),").arg(Lc)
            << QStringLiteral("    oleautomation,") << QStringLiteral("    dual") << QStringLiteral("  ]")
            << QStringLiteral("  interface I%1 : IDispatch").arg(Lc) << QStringLiteral("  {");
        // The list interface repeats the kernel list methods, then adds Item with id 0x19, which
        // returns this class's own interface.
        AddLines(Idl, ListBlock);
        Idl << QStringLiteral("    [id(0x00000019), uidefault]")
            << QStringLiteral("    HRESULT _stdcall Item([in] long Index, [out, retval] I%1 ** Value );").arg(c)
            << QStringLiteral("  }") << QString();
    }
    CoClass(c);
    Idl << QStringLiteral("  [") << QStringLiteral("    uuid(%1),").arg(NextGuidString())
        << QStringLiteral("    helpstring(\"This interface is the ActiveX declaration of the %1 Zorbels® Class\"),").arg(C)
        << QStringLiteral("    oleautomation,") << QStringLiteral("    dual") << QStringLiteral("  ]")
        << QStringLiteral("  interface I%1 : IDispatch").arg(c) << QStringLiteral("  {");
    AddLines(Idl, ObjectBlock);

    // The class unit's head: it includes the list units of all selected classes.
    QStringList ListUnits;
    // Every class unit includes the list units of all ticked classes, not only its own, so any
    // list property type can be resolved.
    for (const QString& Sel : CheckedClasses()) {
        const QString L = ListClassName(Sel);
        if (!L.isEmpty())
            ListUnits << Stem(L);
    }
    *ClassUnit << ComClassUnitHead(c, ListUnits, UnitName, P);

    // Rereads the kernel type library for each class. Each emitted property takes one id, and a
    // skipped property takes none; for example a start of 40 gives properties Age and Name ids 40
    // and 41.
    int DispId = FirstFreeDispId();
    // Properties are emitted in case-insensitive name order; the stable sort keeps the model's
    // order for names that differ only in case.
    std::vector<const TPropInfo*> Props(Cls->Properties().begin(), Cls->Properties().end());
    std::stable_sort(Props.begin(), Props.end(), [](const TPropInfo* A, const TPropInfo* B) {
        return A->Name.compare(B->Name, Qt::CaseInsensitive) < 0;
    });
    QStringList Impl;
    const QStringList Selected = CheckedClasses();
    for (const TPropInfo* Prop : Props) {
        // A property without type information gets an empty type name; the value branch then finds
        // no mapping and logs it as skipped.
        const QString T = Prop->PropType ? Prop->PropType->Name : QString();
        const bool ReadOnly = !Prop->CanWrite();
        // An invalid name is logged and skipped before its type is examined.
        if (!IsIdentifier(Prop->Name)) {
            Log(Fmt(RS_BAD_PROP_NAME, {C, Prop->Name}));
            continue;
        }
        // A property typed as a zorbel class is exposed as that class's interface, but only when
        // that class is also ticked.
        if (ZFindZorbelClass(T)) {
            if (!IsSelected(Selected, T)) {
                Log(Fmt(RS_NOT_SELECTED, {C, Prop->Name, T}));
                continue;
            }
            AddZorbelProperty(Idl, *ClassUnit, ReadOnly, DispId, T, Prop->Name, UnitName, C, Impl);
            continue;
        }
        int ListIndex = -1;
        // Looks up the registration index of a list class with the property's type name. The code
        // pairs it with the zorbel class registered at the same index.
        for (int I = 0; I < ZGetRegisteredClassCount() && ListIndex < 0; ++I) {
            const TZorbelListClass L = ZGetRegisteredZorbelListClass(I);
            if (L && L->ClassName().compare(T, Qt::CaseInsensitive) == 0)
                ListIndex = I;
        }
        // List properties are always read-only in the IDL, so AddListProperty takes no ReadOnly
        // flag.
        if (ListIndex >= 0) {
            if (!IsSelected(Selected, ZGetRegisteredZorbelClass(ListIndex)->ClassName())) {
                Log(Fmt(RS_NOT_SELECTED, {C, Prop->Name, T}));
                continue;
            }
            AddListProperty(Idl, *ClassUnit, DispId, ZGetRegisteredZorbelListClass(ListIndex)->ClassName(),
                            Prop->Name, UnitName, C, Impl);
            continue;
        }
        // Anything else is a plain value property; types that DelphiToIdl cannot map are logged
        // and skipped inside.
        AddValueProperty(Idl, *ClassUnit, ReadOnly, DispId, T, Prop->Name, UnitName, C, Impl);
    }
    // Closes the class interface, then assembles the class unit from head, middle, the collected
    // property implementations and end, in that order.
    Idl << QStringLiteral("  }");
    *ClassUnit << ComClassUnitMiddle(c) << Impl << ComClassUnitEnd(c);
    // The list unit is produced only for a class with a list class; otherwise its slot stays
    // empty.
    if (!Lc.isEmpty())
        *ListUnit << ComListUnit(Lc, c, UnitName, P);
}

// For example, a writable property Owner of type TPerson emits a propget returning IPerson** and a
// propput taking IPerson*. Both share one id, and DispId advances once.
void TfrmCOMWizard::AddZorbelProperty(QStringList& Idl, QStringList& ClassUnit, bool ReadOnly, int& DispId,
                                      const QString& TypeName, const QString& PropName, const QString& UnitName,
                                      const QString& ClassName, QStringList& Impl) {
    (void)UnitName;
    const QString R = Stem(TypeName);
    const QString H = QStringLiteral("Returns/Sets the value of the %1 property").arg(PropName);
    Idl << QStringLiteral("    [propget, id(%1), helpstring(\"%2\")]").arg(DispId).arg(H)
        << QStringLiteral("    HRESULT %1([out, retval] I%2** Value);").arg(PropName, R);
    // A read-only property gets only the propget line; setter and getter of a writable one share
    // the same dispatch id.
    if (!ReadOnly)
        Idl << QStringLiteral("    [propput, id(%1), helpstring(\"%2\")]").arg(DispId).arg(H)
            << QStringLiteral("    HRESULT %1([in] I%2* Value);").arg(PropName, R);
    ++DispId;
    ComZorbelPropertyLines(Stem(ClassName), PropName, R, ReadOnly, ClassUnit, Impl);
}

// Emits a getter only, returning the list interface "I"+stem of the list class; one id is used.
void TfrmCOMWizard::AddListProperty(QStringList& Idl, QStringList& ClassUnit, int& DispId, const QString& TypeName,
                                    const QString& PropName, const QString& UnitName, const QString& ClassName,
                                    QStringList& Impl) {
    (void)UnitName;
    const QString M = Stem(TypeName);
    Idl << QStringLiteral("    [propget, id(%1), helpstring(\"Returns the value of the %2 property\")]").arg(DispId).arg(PropName)
        << QStringLiteral("    HRESULT %1([out, retval] I%2** Value);").arg(PropName, M);
    ++DispId;
    ComListPropertyLines(Stem(ClassName), PropName, M, ClassUnit, Impl);
}

// For example, Age of type Integer maps to "long" and gives "HRESULT Age([out, retval] long*
// Value);", plus a propput taking long when writable.
void TfrmCOMWizard::AddValueProperty(QStringList& Idl, QStringList& ClassUnit, bool ReadOnly, int& DispId,
                                     const QString& TypeName, const QString& PropName, const QString& UnitName,
                                     const QString& ClassName, QStringList& Impl) {
    (void)UnitName;
    const QString I = DelphiTypeToIdl(TypeName);
    // An unmapped type is logged with class, property and type; DispId is not advanced, so the
    // next property takes this id.
    if (I.isEmpty()) {
        Log(Fmt(RS_NO_OLE_TYPE, {ClassName, PropName, TypeName}));
        return;
    }
    const QString H = QStringLiteral("Returns/Sets the value of the %1 property").arg(PropName);
    Idl << QStringLiteral("    [propget, id(%1), helpstring(\"%2\")]").arg(DispId).arg(H)
        << QStringLiteral("    HRESULT %1([out, retval] %2* Value);").arg(PropName, I);
    if (!ReadOnly)
        Idl << QStringLiteral("    [propput, id(%1), helpstring(\"%2\")]").arg(DispId).arg(H)
            << QStringLiteral("    HRESULT %1([in] %2 Value);").arg(PropName, I);
    ++DispId;
    // The unit receives the original type name, not the IDL one, because the implementation lines
    // are written in the model's types.
    ComValuePropertyLines(Stem(ClassName), PropName, TypeName, ReadOnly, ClassUnit, Impl);
}

// ---------------------------------------------------------------------------
// Registration.

void TfrmCOMWizard::btnRegisterClick() {
    // Registers the in-process library that Generate built, derived from the same base path.
    const QString So = BasePath() + QStringLiteral("_ax.so");
    // Collects the tool's output, which is shown only when registration fails.
    TStringList* Output = new TStringList;
    // Frees the output list on every exit from this handler.
    struct TFree {
        TStringList* L;
        ~TFree() { L->Free(); }
    } FreeOutput{Output};
    const TToolRun R = RunInConsole(QDir(ComWizardToolFolder()).filePath(QString::fromLatin1(REGSVR_PROGRAM)), {So},
                                    QFileInfo(So).path(), true, Output);
    // Success requires both that the tool started and that it exited with 0; a timeout counts as
    // failure through the -1 exit code.
    if (R.Started && R.ExitCode == 0) {
        sbMain->showMessage(Tr(RS_REGISTERED));
        // Registration is offered only once per wizard run, and Enter then activates Close instead
        // of Register.
        btnRegister->setEnabled(false);
        btnRegister->setDefault(false);
        btnCloseApp->setDefault(true);
    } else {
        // The failure dialog shows the tool's full output, so the user can see the cause without
        // leaving the wizard.
        Dialogs().MessageBox(TMsgDlgType::mtWarning, Fmt(RS_REGISTER_FAILED, {Output->Text()}));
    }
}
