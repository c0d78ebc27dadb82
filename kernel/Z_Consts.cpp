// Z_Consts.cpp - the kernel's settings variables, formats and texts.
#include "Z_Consts.h"

#include "Classes.h"
#include "UnitState.h"

// Every variable is constant-initialized here and gets its start value in
// Z_Consts_Initialize, so the package's unit order decides, not the linker.
quint32 Z_EXPIRATIONTIMEMS = Z_DEFAULT_EXPIRATIONTIMEMS;
qint32 Z_CACHEMINSIZE = Z_DEFAULT_CACHEMINSIZE;
qint32 Z_CACHEMAXSIZE = Z_DEFAULT_CACHEMAXSIZE;
bool Z_DEFAULTREADAHEAD = true;
TZLibraryCloseAction Z_LIBRARYCLOSEACTION = lcaSaveChanges;
qint32 Z_LIST_MINCAPACITY = Z_DEFAULT_LIST_MINCAPACITY;

// Held in TUnitState: set by the unit's initialization, released by its
// finalization, never destroyed by C++ (see UnitState.h).
namespace {
constinit TUnitState<QString> CnvfmtDatetostrState;
constinit TUnitState<QString> CnvfmtDatetimetostrState;
constinit TUnitState<QString> CnvfmtTimetostrState;
constinit TUnitState<QString> CnvfmtCurrtostrState;
constinit TUnitState<QString> CnvfmtTruetostrState;
constinit TUnitState<QString> CnvfmtFalsetostrState;
constinit TUnitState<QString> CnvfmtSqlDatetimeState;
constinit TUnitState<QString> TextNodateState;
constinit TUnitState<TZSharedText> ZDebugMessageState;
constinit TUnitState<TZSharedText> ZDebugPosmessageState;
constinit TUnitState<TZSharedText> ZDebugClassmessageState;
constinit TUnitState<TZSharedText> ZDebugClassposmessageState;
}  // namespace
constinit QString& CNVFMT_DATETOSTR = CnvfmtDatetostrState.Value;
constinit QString& CNVFMT_DATETIMETOSTR = CnvfmtDatetimetostrState.Value;
constinit QString& CNVFMT_TIMETOSTR = CnvfmtTimetostrState.Value;
constinit QString& CNVFMT_CURRTOSTR = CnvfmtCurrtostrState.Value;
constinit QString& CNVFMT_TRUETOSTR = CnvfmtTruetostrState.Value;
constinit QString& CNVFMT_FALSETOSTR = CnvfmtFalsetostrState.Value;
constinit QString& CNVFMT_SQL_DATETIME = CnvfmtSqlDatetimeState.Value;
constinit QString& TEXT_NODATE = TextNodateState.Value;
constinit TZSharedText& Z_DEBUG_MESSAGE = ZDebugMessageState.Value;
constinit TZSharedText& Z_DEBUG_POSMESSAGE = ZDebugPosmessageState.Value;
constinit TZSharedText& Z_DEBUG_CLASSMESSAGE = ZDebugClassmessageState.Value;
constinit TZSharedText& Z_DEBUG_CLASSPOSMESSAGE = ZDebugClassposmessageState.Value;

TStringList* CNVFMT_BOOLTRUE = nullptr;

const int DefaultFieldSizes[FieldTypeCount] = {
    0,    // ftUnknown
    255,  // ftString
    2,    // ftSmallint
    4,    // ftInteger
    2,    // ftWord
    1,    // ftBoolean
    8,    // ftFloat
    8,    // ftCurrency
    8,    // ftBCD
    8,    // ftDate
    8,    // ftTime
    8,    // ftDateTime
    0,    // ftBytes
    0,    // ftVarBytes
    4,    // ftAutoInc
    0,    // ftBlob
    0,    // ftMemo
    0,    // ftGraphic
    0,    // ftFmtMemo
    0,    // ftParadoxOle
    0,    // ftDBaseOle
    0,    // ftTypedBinary
    0,    // ftCursor
    255,  // ftFixedChar
    0,    // ftWideString
    8,    // ftLargeint
    0,    // ftADT
    0,    // ftArray
    0,    // ftReference
    0,    // ftDataSet
};

const char* const CNVFMT_COUNT[CnvFmtCountSize] = {
    "minus", "plus", "zero", "one", "two", "three", "four", "five", "six", "seven",
    "eight", "nine", "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen",
    "sixteen", "seventeen", "eightteen", "nineteen", "twenty", "thirty", "fourty",
    "fifty", "sixty", "seventy", "eighty", "ninety", "hundred", "thousand", "million",
};

namespace {

int UnitUsers = 0;  // modules that use the unit; the first and last do the work

// The fixed words that count as True, in the order CBool's list holds them.
constexpr const char* TrueWords[] = {
    "yes", "true", "t", "1", "plus", "+", "sure", "of course", "naturally", "positive",
    "affirmative", "real", "yep", "course", "j", "ja", "jawel", "zeker", "natuurlijk",
    "tuurlijk", "wel", "waar", "echt", "reeel",
};

}  // namespace

void Z_Consts_Initialize() {
    if (UnitUsers++ > 0) return;

    Z_EXPIRATIONTIMEMS = Z_DEFAULT_EXPIRATIONTIMEMS;
    Z_CACHEMINSIZE = Z_DEFAULT_CACHEMINSIZE;
    Z_CACHEMAXSIZE = Z_DEFAULT_CACHEMAXSIZE;
    Z_DEFAULTREADAHEAD = true;
    Z_LIBRARYCLOSEACTION = lcaSaveChanges;
    Z_LIST_MINCAPACITY = Z_DEFAULT_LIST_MINCAPACITY;

    CNVFMT_DATETOSTR = QStringLiteral("d MMMM, yyyy");
    CNVFMT_DATETIMETOSTR = QStringLiteral("d MMMM, yyyy");
    CNVFMT_TIMETOSTR = QStringLiteral("hh:mm:ss");
    CNVFMT_CURRTOSTR = QStringLiteral("#,###,###,###,###,##0.00");
    CNVFMT_TRUETOSTR = QStringLiteral("Yes");
    CNVFMT_FALSETOSTR = QStringLiteral("No");
    CNVFMT_SQL_DATETIME = QStringLiteral("dd/MM/yy");
    TEXT_NODATE = QStringLiteral("(unknown)");
    Z_DEBUG_MESSAGE = QStringLiteral("%s");
    Z_DEBUG_POSMESSAGE = QStringLiteral("at '%s': %s");
    Z_DEBUG_CLASSMESSAGE = QStringLiteral("%s: %s");
    Z_DEBUG_CLASSPOSMESSAGE = QStringLiteral("%s at '%s': %s");

    CNVFMT_BOOLTRUE = new TStringList;
    for (const char* Word : TrueWords) CNVFMT_BOOLTRUE->Add(QString::fromUtf8(Word));
    CNVFMT_BOOLTRUE->Add(CNVFMT_TRUETOSTR.trimmed().toLower());
    CNVFMT_BOOLTRUE->Add(CNVFMT_TRUETOSTR.left(1).trimmed().toLower());
}

void Z_Consts_Finalize() {
    if (UnitUsers == 0 || --UnitUsers > 0) return;
    FreeAndNil(CNVFMT_BOOLTRUE);
    for (QString* S : {&CNVFMT_DATETOSTR, &CNVFMT_DATETIMETOSTR, &CNVFMT_TIMETOSTR, &CNVFMT_CURRTOSTR,
                       &CNVFMT_TRUETOSTR, &CNVFMT_FALSETOSTR, &CNVFMT_SQL_DATETIME, &TEXT_NODATE})
        *S = QString();
    for (TZSharedText* S : {&Z_DEBUG_MESSAGE, &Z_DEBUG_POSMESSAGE, &Z_DEBUG_CLASSMESSAGE, &Z_DEBUG_CLASSPOSMESSAGE})
        S->clear();
}
