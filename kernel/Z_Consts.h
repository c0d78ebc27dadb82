// Z_Consts.h - what the whole kernel shares as plain data.
//
// The process-wide settings variables with their defaults, the conversion
// formats, the four formats of a debug line, the kernel's message texts, two
// lookup tables and the list of words that count as "true". Everything is
// exported by name so applications, model packages and the tools can read
// and change it. Nothing is stored: each process starts from the defaults
// (assigned by Z_Consts_Initialize) and a change lasts until it ends.
//
// The variables are read and written on the GUI thread, with one
// exception: the four debug line formats, which every thread that writes a
// debug line reads (the cache's maintenance thread among them). Those are
// TZSharedText values, read and assigned under a lock of their own.
#pragma once

#include "FieldTypes.h"

#include <QString>
#include <QtGlobal>
#include <mutex>

class TStringList;

// Whether emptying a class cache saves modified objects first.
enum TZLibraryCloseAction : qint32 { lcaDiscardChanges, lcaSaveChanges };

// ---------------------------------------------------------------------------
// Settings variables (a change takes effect at the next read).

// An object counts as recently used while no more than this many
// milliseconds have passed since it was last touched.
extern quint32 Z_EXPIRATIONTIMEMS;      // 30000
extern qint32 Z_CACHEMINSIZE;           // 100: stop limit of a trim with soMinSize
extern qint32 Z_CACHEMAXSIZE;           // 1000: stop limit of a trim with soMaxSize
extern bool Z_DEFAULTREADAHEAD;         // true; new lists read ahead regardless
extern TZLibraryCloseAction Z_LIBRARYCLOSEACTION;  // lcaSaveChanges
extern qint32 Z_LIST_MINCAPACITY;       // 25: smallest capacity of a class cache's array

inline constexpr quint32 Z_DEFAULT_EXPIRATIONTIMEMS = 30000;
inline constexpr qint32 Z_DEFAULT_CACHEMINSIZE = 100;
inline constexpr qint32 Z_DEFAULT_CACHEMAXSIZE = 1000;
inline constexpr qint32 Z_DEFAULT_LIST_MINCAPACITY = 25;

// ---------------------------------------------------------------------------
// Format variables.

extern QString& CNVFMT_DATETOSTR;        // "d MMMM, yyyy"
extern QString& CNVFMT_DATETIMETOSTR;    // "d MMMM, yyyy": CStr of a date
extern QString& CNVFMT_TIMETOSTR;        // "hh:mm:ss"
extern QString& CNVFMT_CURRTOSTR;        // "#,###,###,###,###,##0.00": CStr of currency
extern QString& CNVFMT_TRUETOSTR;        // "Yes"
extern QString& CNVFMT_FALSETOSTR;       // "No"
extern QString& CNVFMT_SQL_DATETIME;     // "dd/MM/yy": date literals in SQL text
extern QString& TEXT_NODATE;             // "(unknown)"
// A text that one thread may assign while others read it: every read
// answers a whole value (a copy taken under the lock), every assignment
// replaces it whole. Reads and assignments look like those of a QString.
class TZSharedText {
public:
    TZSharedText() = default;
    TZSharedText(const TZSharedText&) = delete;
    TZSharedText& operator=(const TZSharedText&) = delete;

    TZSharedText& operator=(const QString& Value) {
        QString Old;  // released outside the lock
        std::lock_guard<std::mutex> Guard(FLock);
        Old.swap(FValue);
        FValue = Value;
        return *this;
    }
    // A copy of the current value.
    QString Value() const {
        std::lock_guard<std::mutex> Guard(FLock);
        return FValue;
    }
    operator QString() const { return Value(); }
    bool isEmpty() const { return Value().isEmpty(); }
    void clear() { *this = QString(); }

    friend bool operator==(const TZSharedText& X, const QString& Y) { return X.Value() == Y; }
    friend bool operator==(const TZSharedText& X, const char* Y) { return X.Value() == QString::fromUtf8(Y); }

private:
    mutable std::mutex FLock;
    QString FValue;
};

// Debug line formats (shared between threads, see TZSharedText); they take, in order, the sender's class name, the
// position and the text, each only where the form has it. Empty: the text
// is used unformatted.
extern TZSharedText& Z_DEBUG_MESSAGE;         // "%s"
extern TZSharedText& Z_DEBUG_POSMESSAGE;      // "at '%s': %s"
extern TZSharedText& Z_DEBUG_CLASSMESSAGE;    // "%s: %s"
extern TZSharedText& Z_DEBUG_CLASSPOSMESSAGE; // "%s at '%s': %s"

// Lower-case words that CBool accepts as True (unsorted, duplicates kept).
// Built at start-up: 24 fixed words, then CNVFMT_TRUETOSTR trimmed and
// lower-cased, then its first character ("yes" and "y" by default).
extern TStringList* CNVFMT_BOOLTRUE;

// The default size of each field type; the kernel itself does not read it.
extern const int DefaultFieldSizes[FieldTypeCount];

// Number words; the kernel itself does not read them.
enum TCnvFmtCount {
    cMinus, cPlus, cZero, cOne, cTwo, cThree, cFour, cFive, cSix, cSeven, cEight, cNine,
    cTen, cEleven, cTwelve, cThirteen, cFourteen, cFifteen, cSixteen, cSeventeen,
    cEightteen, cNineteen, cTwenty, cThirty, cFourty, cFifty, cSixty, cSeventy, cEighty,
    cNinety, cHundred, Thousand, cMillion
};
inline constexpr int CnvFmtCountSize = cMillion + 1;  // 33
extern const char* const CNVFMT_COUNT[CnvFmtCountSize];

// ---------------------------------------------------------------------------
// Message texts. RS_ texts are used as they stand, RSF_ texts are formats.
// Groups: ERROR (objects and lists), CERROR (cache), DERROR (lists and the
// dataset), UERROR (utilities).

inline constexpr char RSF_ERROR_OUTOFRANGE[] = "Index (%d) out of range";
inline constexpr char RSF_ERROR_READONLYFIELD[] = "Specified field cannot be modified (%s)";
inline constexpr char RSF_ERROR_NO_KEYCHANGE[] = "%s: KeyField cannot be changed when modified";
inline constexpr char RSF_ERROR_NO_CLUSTERCHANGE[] = "%s: ClusterField cannot be changed when modified";
inline constexpr char RSF_ERROR_INVALID_ID[] = "%s: Zorbel not found (Key=%s)";
inline constexpr char RSF_ERROR_MODIFIED[] = "%s: Cannot link a dataset when the zorbellist is modified";
// Formatted with the class name although its prefix says plain text.
inline constexpr char RS_ERROR_PREPAREFAIL[] =
    "%s: Preparing the dataset failed. See debugoutput for possible reason";
inline constexpr char RSF_ERROR_SAVECLOSEERROR[] = "%s: %s\r\n";
inline constexpr char RS_ERROR_OUTOFRANGE[] = "SQL statement of zorbellists too complex for Find";
inline constexpr char RS_CERROR_NOCACHE[] = "Attempt to delete zorbel but there's no cache";
inline constexpr char RS_CERROR_NOCLASSTYPE[] = "Classtype of zorbel invalid for Cache object";
inline constexpr char RS_CERROR_CLASSTYPEASSIGNED[] = "Classtype of Cache object alreaddy assigned";
inline constexpr char RSF_CERROR_DUPKEYS[] = "%s: Duplicate keys not allowed";
inline constexpr char RSF_DERROR_INVALIDFIELDTYPE[] = "%s: Fieldtype (%s) not supported by TZorbelset";
inline constexpr char RS_DERROR_NOSORTSPEC[] = "Cannot set [Sorted] to True when [SortOn] is not specified";
inline constexpr char RSF_DERROR_AMBIGUOUSDATABASE[] = "%s: Not clear which database to use";
inline constexpr char RSF_DERROR_ZORBELNOTFOUND[] = "%s: Specified zorbel not in this zorbellist (%s.%s)";
inline constexpr char RSF_DERROR_NOTLOADED[] =
    "%s.%s: can only be used when ZorbelList has been loaded completely.";
inline constexpr char RSF_DERROR_INVALIDBUFFER[] = "%s: Recordbuffer is invalid";
inline constexpr char RSF_DERROR_NOZORBELLIST[] = "%s: Zorbellist not specified";
inline constexpr char RSF_UERROR_UNKNOWNPROPTYPE[] = "%s.%s: Unknown property type";
inline constexpr char RSF_UERROR_UNKNOWNPROPERTY[] = "%s.%s: Unknown property or class";
inline constexpr char RSF_UERROR_INVALIDPROPERTY[] = "%s.%s: Invalid property type";
inline constexpr char RSF_UERROR_DUPNAME[] = "%s: Duplicate name (%s)";
inline constexpr char RSF_UERROR_INVALIDINDEX[] = "%s: Index out of bounds (%s)";
inline constexpr char RSF_UERROR_INVALIDINDEXTYPE[] = "%s: Only strings and integers are valid indexes";
inline constexpr char RSF_UERROR_VVEXISTS[] = "%s: Value (\"%s\") cannot be added because it is virtual";
inline constexpr char RS_UERROR_OWNERNEEDED[] = "%s: Owner is nil or not a TZorbel descendant.";

// Unit start-up and shut-down (counted; see Zorbels5.h).
void Z_Consts_Initialize();
void Z_Consts_Finalize();
