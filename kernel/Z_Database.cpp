// Z_Database.cpp - the database-bound object and list.
#include "Z_Database.h"

#include "Application.h"
#include "Exceptions.h"
#include "Overrides.h"
#include "SysUtils.h"
#include "UnitState.h"
#include "Z_Cache.h"
#include "Z_Consts.h"
#include "Z_Debug.h"
#include "Z_Transaction.h"
#include "Z_UtilsSQL.h"

#include <QMutex>
#include <QRegularExpression>
#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <utility>

// Held in TUnitState: set by the unit's initialization, released by its
// finalization, never destroyed by C++ (see UnitState.h).
namespace {
constinit TUnitState<QString> ZDbconnectionState;
constinit TUnitState<QString> ZDbusernameState;
constinit TUnitState<QString> ZDbpasswordState;
}  // namespace
constinit QString& Z_DBConnection = ZDbconnectionState.Value;
constinit QString& Z_DBUsername = ZDbusernameState.Value;
constinit QString& Z_DBPassword = ZDbpasswordState.Value;

namespace {

int UnitUsers = 0;

// KeyField without ";" at its end (the stored value is shortened in place
// by GetIsMultiKey).
QString StripTrailingSemis(QString S) {
    while (S.endsWith(QLatin1Char(';')))
        S.chop(1);
    return S;
}

QString StripSemis(QString S) {
    S = StripTrailingSemis(S);
    while (S.startsWith(QLatin1Char(';')))
        S.remove(0, 1);
    return S;
}

// DbgLine's line written (the report is on), out of the callers' way.
[[gnu::cold, gnu::noinline]] void DbgLineWritten(const TObject* Sender, const char* Text) {
    DbgReport(TDbgSender(Sender), QString::fromUtf8(Text));
}

// A positioning debug line of Sender; nothing is made while the report
// is off (these lines come with every load by key and every save by key:
// the test is made in line, the line out of line).
inline void DbgLine(const TObject* Sender, const char* Text) {
    if (DbgReports()) [[unlikely]]
        DbgLineWritten(Sender, Text);
}

bool EditMode(const TDataSet* DS) {
    const TDataSetState S = DS->State();
    return S == dsEdit || S == dsInsert || S == dsSetKey;
}

// The key of DataSet's current row for the key field list KeyField (upper-
// cased, no trailing ";"): one field's value, or a variant array 0..n-1.
Variant RowKey(TDataSet* DataSet, const QString& KeyField, bool MultiKey) {
    if (!MultiKey)
        return DataSet->FieldByName(KeyField)->Value();
    const QStringList Names = ZSplitKeyFields(KeyField);
    Variant Result = Variant::CreateArray(0, int(Names.size()) - 1);
    for (int I = 0; I < Names.size(); ++I)
        Result.PutElement(I, DataSet->FieldByName(Names[I])->Value());
    return Result;
}

// The neighbour steps of the optimized search: up to two moves from the
// current record, each followed by Matches(). Only in browse state and not
// with doNone.
template<class F>
bool TryNeighbours(TDataSet* DS, TZDataOptimization Opt, F Matches) {
    if (DS->State() != dsBrowse || Opt == doNone)
        return false;
    if (Opt == doBackward)
        DS->Prior();
    else
        DS->Next();
    if (Matches())
        return true;
    switch (Opt) {
    case doAuto: DS->MoveBy(-2); break;
    case doForward: DS->Next(); break;
    case doBackward: DS->Prior(); break;
    case doNone: break;
    }
    return Matches();
}

// The published short-string property Name of Obj, or nullptr.
const TPropInfo* ShortStringProp(const TObject* Obj, const QString& Name) {
    const TPropInfo* P = GetPropInfo(Obj, Name);
    return P && P->PropType && P->PropType->Kind == tkString && P->CanWrite() ? P : nullptr;
}

void SetIndexNameProp(TDataSet* DS, const QString& Value) {
    if (const TPropInfo* P = ShortStringProp(DS, QStringLiteral("IndexName")))
        SetStrProp(DS, P, Value);
}

// The string list of DataSet's published class-typed property "SQL", or
// nullptr.
TStringList* SQLProp(TDataSet* DS) {
    const TPropInfo* P = GetPropInfo(DS, QStringLiteral("SQL"));
    if (!P || !P->PropType || P->PropType->Kind != tkClass || !P->CanRead())
        return nullptr;
    TObject* O = GetObjectProp(DS, P);
    return O ? O->As<TStringList>() : nullptr;
}

QString BracketIfOr(const QString& S) { return ZSQLHasOr(S) ? QStringLiteral("(") + S + QStringLiteral(")") : S; }

// "(" Msg ")" of the exception in flight: "<class>: <message>".
QString CurrentExceptionLine() {
    QString Cls, Msg;
    ZCurrentExceptionText(Cls, Msg);
    return Format(QString::fromUtf8(RSF_DB_SAVEERRORDETAIL), {Cls, Msg});
}

// A text literal of S in ZSQL_QUOTE quotes.
QString TextLiteral(const QString& S) {
    QString Q(ZSQL_QUOTE);
    QString Inner = S;
    Inner.replace(Q, Q + Q);
    return Q + Inner + Q;
}

bool IsTextValue(const Variant& V) {
    const quint16 T = V.VarType();
    return T == varString || T == varOleStr || T == varByte;
}

// V, or an element of the array V, is a text.
bool HasTextValue(const Variant& V) {
    if (!V.IsArray())
        return IsTextValue(V);
    for (int I = V.ArrayLowBound(); I <= V.ArrayHighBound(); ++I)
        if (IsTextValue(V.GetElement(I)))
            return true;
    return false;
}

// The current row's values from column First on begin with Prefixes, in
// order and with case.
bool RowHasPrefixes(TDataSet* DS, int First, const QStringList& Prefixes) {
    for (int I = 0; I < Prefixes.size(); ++I)
        if (!DS->Fields(First + I)->AsString().startsWith(Prefixes[I], Qt::CaseSensitive))
            return false;
    return true;
}

// The key of the current row from its first Count columns, as
// FieldsToVariant makes it from all of them.
Variant LeadingFields(TDataSet* DS, int Count) {
    if (Count == 1)
        return DS->Fields(0)->Value();
    Variant Result = Variant::CreateArray(0, Count - 1);
    for (int I = 0; I < Count; ++I)
        Result.PutElement(I, DS->Fields(I)->Value());
    return Result;
}

// Escapes the LIKE wildcards of a partial search ("\" is the escape).
QString EscapeLike(QString S) {
    S.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    S.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    S.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return S;
}

// One term of FindZorbel by names.
QString FindTerm(const QString& Name, const Variant& Value, TZCompareOptions Options, const TZSQLDateStyle& Dates) {
    if (IsTextValue(Value)) {
        const bool Case = Options.Contains(coCaseSensitive);
        const bool Partial = Options.Contains(coPartial);
        QString Text = CStr(Value);
        QString Field = Name;
        if (!Case) {
            Text = Text.toUpper();
            Field = QStringLiteral("UPPER(") + Name + QStringLiteral(")");
        }
        if (Partial)
            return QStringLiteral("(") + Field + QStringLiteral(" LIKE ") +
                   TextLiteral(EscapeLike(Text) + ZSQL_LIKEANY) + QStringLiteral(" ESCAPE '\\')");
        return QStringLiteral("(") + Field + QStringLiteral(" = ") + TextLiteral(Text) + QStringLiteral(")");
    }
    if (Value.IsNull() || Value.IsEmpty())
        return QStringLiteral("(") + Name + QStringLiteral(" IS NULL)");
    return QStringLiteral("(") + Name + QStringLiteral(" = ") + SQLMakeValue(Value, Dates) + QStringLiteral(")");
}

// A table name as it may stand after FROM: a plain or dotted identifier as
// it is, anything else in double quotes (the standard identifier quotes).
QString TableRef(const QString& Table) {
    const QString T = Table.trimmed();
    if (ZSQLIsFieldName(T))
        return T;
    QString Inner = T;
    Inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QStringLiteral("\"") + Inner + QStringLiteral("\"");
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers.

QStringList ZSplitKeyFields(const QString& KeyField) {
    QStringList Names = StripSemis(KeyField).split(QLatin1Char(';'));
    for (QString& N : Names)
        N = N.trimmed();
    return Names;
}

bool ZSQLHasOr(const QString& Text) {
    const qsizetype N = Text.size();
    for (qsizetype I = 0; I < N; ++I) {
        const QChar C = Text[I];
        if (C == QLatin1Char('\'') || C == QLatin1Char('"') || C == QLatin1Char('[')) {
            const QChar Close = C == QLatin1Char('[') ? QLatin1Char(']') : C;
            ++I;
            while (I < N && Text[I] != Close)
                ++I;
            continue;
        }
        if (C.isLetterOrNumber() || C == QLatin1Char('_') || C == QLatin1Char('$')) {
            const qsizetype Start = I;
            while (I < N && (Text[I].isLetterOrNumber() || Text[I] == QLatin1Char('_') || Text[I] == QLatin1Char('$')))
                ++I;
            if (I - Start == 2 && Text.mid(Start, 2).compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0)
                return true;
            --I;
        }
    }
    return false;
}

bool ZSQLIsFieldName(const QString& Name) {
    static const QRegularExpression Re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*(\\.[A-Za-z_][A-Za-z0-9_$]*)*$"));
    return Re.match(Name).hasMatch();
}

// ---------------------------------------------------------------------------
// TDBZorbel.

Z_IMPLEMENT_CLASS(TDBZorbel) {}

namespace {
// The index hints kept aside (see TDBZorbel::SetIndexHint), by object.
// Made on first use and never freed, so an object destroyed late in the
// process's end still finds it.
QBasicMutex GAsideHintsLock;  // constant-initialised, never destroyed
std::map<const TDBZorbel*, qint32>& AsideHints() {
    static auto* Hints = new std::map<const TDBZorbel*, qint32>;
    return *Hints;
}
}  // namespace

// The small fields (one byte) fill the end of TZorbel's fields up to the
// pair's number and the dataset: a small generated class (two texts and a
// number) fits a 128-byte storage slot.
static_assert(sizeof(void*) != 8 || sizeof(TDBZorbel) == 72, "a database-bound object's fields have a hole");

TDBZorbel::~TDBZorbel() {
    if (FIndexHint == IndexHintAside) {
        QMutexLocker Lock(&GAsideHintsLock);
        AsideHints().erase(this);
    }
}

qint32 TDBZorbel::AsideIndexHint() const {
    QMutexLocker Lock(&GAsideHintsLock);
    return AsideHints().at(this);
}

void TDBZorbel::SetAsideIndexHint(qint32 Value) {
    QMutexLocker Lock(&GAsideHintsLock);
    if (Value >= -1 && Value <= IndexHintInBits) {
        AsideHints().erase(this);
        FIndexHint = quint8(Value + 1) & 3u;
    } else {
        AsideHints()[this] = Value;
        FIndexHint = IndexHintAside;
    }
}

inline bool TDBZorbel::MultiKeyNow() {
    if (Z_VIRTUAL_IS_OWN(this, TDBZorbel, GetIsMultiKey)) [[likely]] {
        const qint8 MultiKey = Texts()->MultiKey;
        if (MultiKey >= 0) [[likely]]
            return MultiKey == 1;
    }
    return GetIsMultiKey();
}

inline void TDBZorbel::CheckDataOwn() {
    if (!FDataset)
        FDataset = GetData();
    if (!FDataset)
        TZorbel::CheckData();
}

void TDBZorbel::CheckData() { CheckDataOwn(); }

void TDBZorbel::Clear() {
    BeginUpdate();
    try {
        TZorbel::Clear();
        _Clear();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

bool TDBZorbel::DoDelete() {
    if (!_Delete())
        return false;
    if (!Synchronize() || !FDataset)
        return false;
    FDataset->Delete();
    return true;
}

namespace {

// Whether Zorbel's GetIsNew and GetIsModified are the kernel's own (told
// by the functions the virtuals resolve to), so Save may test the state
// without the calls. (The text setters each ask for the one they test.)
bool KernelStateTests(TDBZorbel* Zorbel) {
    return Z_VIRTUAL_IS_OWN(Zorbel, TZorbel, GetIsNew) && Z_VIRTUAL_IS_OWN(Zorbel, TZorbel, GetIsModified);
}

// Whether Zorbel's Clear, BeginUpdate and EndUpdate are TDBZorbel's and
// the kernel's own (told by the functions the virtuals resolve to), so
// Initialize may take TZorbel::Initialize's steps without its calls.
bool OwnUpdateAndClear(TDBZorbel* Zorbel) {
    return Z_VIRTUAL_RESOLVES_TO(Zorbel, TZorbel, Clear, TDBZorbel) && Z_VIRTUAL_IS_OWN(Zorbel, TZorbel, BeginUpdate) &&
           Z_VIRTUAL_IS_OWN(Zorbel, TZorbel, EndUpdate);
}

}  // namespace

void TDBZorbel::Initialize() {
    if (!OwnUpdateAndClear(this)) [[unlikely]] {
        InitializeByCalls();
        return;
    }
    // InitializeByCalls with its calls resolved (OwnUpdateAndClear, which
    // stays true for the object's life): the same steps in line - the
    // update around _Initialize, then TZorbel::Initialize's update and
    // TDBZorbel::Clear's opened, the inherited Clear and _Clear, both
    // updates closed (also on an exception, passed on).
    TZorbel::BeginUpdate();
    try {
        _Initialize();
    } catch (...) {
        // A generated _Initialize that fails leaves the defaults.
    }
    // The update closed and two opened: one more than _Initialize left
    // open, or two when it left none (closing does nothing at 0).
    if (!TZorbel::GetIsUpdating()) [[unlikely]]
        TZorbel::BeginUpdate();
    TZorbel::BeginUpdate();
    try {
        TZorbel::Clear();
        _Clear();
    } catch (...) {
        TZorbel::EndUpdate();
        TZorbel::EndUpdate();
        throw;
    }
    TZorbel::EndUpdate();
    TZorbel::EndUpdate();
}

void TDBZorbel::InitializeByCalls() {
    BeginUpdate();
    try {
        _Initialize();
    } catch (...) {
        // A generated _Initialize that fails leaves the defaults.
    }
    EndUpdate();
    TZorbel::Initialize();
}

Variant TDBZorbel::KeyGetNew() { return FPostedRow ? KeyGetValue() : Unassigned; }

Variant TDBZorbel::KeyGetValue() {
    if (!FDataset)
        return Unassigned;
    try {
        if (GetIsMultiKey())
            return RowKey(FDataset, KeyField(), true);
        // The key field found once per dataset, under the pair of texts
        // that names it (pairs are never freed): until its fields change.
        TField* F = FDataset->TaggedField(Texts());
        if (!F) {
            F = FDataset->FieldByName(KeyField());
            FDataset->SetTaggedField(Texts(), F);
        }
        return F->Value();
    } catch (const Exception& E) {
        ShowMessage(E.Message());
        throw;
    }
}

void TDBZorbel::RaiseKeyNotValid() const {
    throw EZorbelError(QString::fromUtf8(RSF_DB_KEYNOTVALID), {ClassName()});
}

[[gnu::always_inline]] inline const Variant* TDBZorbel::KeptKey() {
    if (!Z_VIRTUAL_IS_OWN(this, TDBZorbel, KeyGetValue))
        return nullptr;
    // MultiKeyNow with the pair read once: this class's GetIsMultiKey and
    // one key field answer from the pair in hand; any other case asks
    // MultiKeyNow (which may take another pair).
    const TDBZorbelTexts* T = Texts();
    if (!Z_VIRTUAL_IS_OWN(this, TDBZorbel, GetIsMultiKey) || T->MultiKey != 0) [[unlikely]] {
        if (MultiKeyNow())
            return nullptr;
        T = Texts();
    }
    const TField* F = FDataset->TaggedField(T);
    if (!F)
        return nullptr;  // KeyGetValue finds it first
    const Variant* K = F->KeptDataValue();
    if (!K || K->IsNull() || K->IsEmpty())
        return nullptr;
    if (Z_VIRTUAL_IS_OWN(F, TField, AsVariant) ||
        (Z_VIRTUAL_RESOLVES_TO(F, TField, AsVariant, TStringField) && K->VarType() == varString) ||
        (Z_VIRTUAL_RESOLVES_TO(F, TField, AsVariant, TFloatField) && K->VarType() == varDouble))
        return K;
    return nullptr;
}

namespace {

// Whether Zorbel's ScanForContainers after a save may do anything: always
// when its class overrides it; TDBZorbel's own visits the registered lists
// only, so with none registered (or no system object) it does nothing and
// Save leaves the call out.
bool ContainersToScan(TDBZorbel* Zorbel) {
    if (!Z_VIRTUAL_IS_OWN(Zorbel, TDBZorbel, ScanForContainers))
        return true;
    const TZorbelSystem* System = ZorbelSystemIfPresent();
    const TList* Lists = System ? System->ZorbelLists() : nullptr;
    return Lists && Lists->Count() > 0;
}

}  // namespace

// (In line here: Save, in this unit, is its only caller.)
[[gnu::always_inline]] inline bool TDBZorbel::StoreNewKeyInPlace() {
    if (!Z_VIRTUAL_IS_OWN(this, TZorbel, StoreNewKey) || !Z_VIRTUAL_IS_OWN(this, TDBZorbel, KeyGetNew))
        return false;
    if (!FPostedRow) {
        // KeyGetNew's Unassigned, which leaves mtNew as it is.
        if (!Key().IsEmpty())
            ForgetKey();
        return true;
    }
    const Variant* K = FDataset ? KeptKey() : nullptr;
    if (!K)
        return false;
    SetNewKey(*K);
    return true;
}

[[gnu::always_inline]] inline bool TDBZorbel::CurrentKeyEquals(const Variant& Key) {
    // KeyEqual's first case in line: two 32-bit integers (the width keys
    // are read in, so every load by an integer key) are equal by value.
    // Every other pair is KeyEqual's to judge.
    const Variant* K = KeptKey();
    if (K && K->VarType() == varInteger && Key.VarType() == varInteger) [[likely]]
        return K->ToInt64() == Key.ToInt64();
    return CurrentKeyEqualsOther(Key, K);
}

bool TDBZorbel::CurrentKeyEqualsOther(const Variant& Key, const Variant* K) {
    if (K)
        return KeyEqual(*K, Key, false);
    return KeyEqual(KeyGetValue(), Key, false);
}

bool TDBZorbel::TakePostedRow(const Variant& Key) {
    // Both marks taken at once (Save sets one of them, never both).
    const bool RowCurrent = FPostedRowCurrent;
    const bool ByKey = FPostedByKey;
    FPostedRowCurrent = false;
    FPostedByKey = false;
    // The reload right after a new object's post: its key was just read
    // from the current row, so that row is the one sought (same answer and
    // debug line as the look at the row would give).
    if (RowCurrent && FDataset->State() == dsBrowse && KeyEqual(Key, TZorbel::Key(), false)) {
        DbgLine(this, RS_DB_USEDOPTIMIZATION);
        return true;
    }
    // The reload right after a post by the key alone: the dataset tells
    // whether its current record is still that row (then the look at the
    // row would find the key there too: same answer and debug line).
    if (ByKey && FDataset->HoldsPostedRecord(KeyField(), Key)) {
        DbgLine(this, RS_DB_USEDOPTIMIZATION);
        return true;
    }
    return false;
}

bool TDBZorbel::KeyGotoValueOptimized(const Variant& Key) {
    if (NothingToPosition(Key))
        return true;
    if (PostedMarked() && TakePostedRow(Key))
        return true;
    bool Found = false;
    try {
        // (One copy of the comparison for the three looks.)
        const auto Matches = [&]() __attribute__((noinline)) { return CurrentKeyEquals(Key); };
        Found = Matches() || TryNeighbours(FDataset, DataOptimization(), Matches);
    } catch (...) {
        Found = false;
    }
    if (Found)
        DbgLine(this, RS_DB_USEDOPTIMIZATION);
    return Found;
}

bool TDBZorbel::KeyGotoValueUnOptimized(const Variant& Key) {
    if (NothingToPosition(Key))
        return true;
    bool Found = false;
    try {
        DbgLine(this, RS_DB_USEDLOCATE);
        // Locate searches the whole dataset wherever the cursor stands; First
        // only matters for a dataset that shows records (the cursor a failed
        // search leaves behind). An open dataset showing none (a keyed table
        // after its rows were dropped) stays as it is: First would change
        // nothing there but cost a fetch attempt and its data events.
        if (!FDataset->Active() || !FDataset->IsEmpty())
            FDataset->First();
        Found = FDataset->Locate(KeyField(), Key, TLocateOptions());
        if (Found && !CurrentKeyEquals(Key)) {
            FDataset->Prior();
            Found = KeyGotoValueOptimized(Key);
        }
    } catch (...) {
        Found = false;
    }
    if (!Found)
        DbgLine(this, RS_DB_GOTOFAILED);
    return Found;
}

bool TDBZorbel::KeyGotoPostedRow(const Variant& Key) {
    // TakePostedRow's answers with no debug line to write: a stored
    // object's reload after a post by its key alone asks the dataset in a
    // frame of its own (KeyGotoPostedByKey; a new object's usual reload was
    // answered in line by NewPostedRowTaken). Every other case takes the
    // full way. (Only tests and tail calls: the function keeps no frame.)
    if (!DbgReports() && !FPostedRowCurrent)  // the by-key mark alone (PostedMarked)
        return KeyGotoPostedByKey(Key);
    return KeyGotoPostedRowTaken(Key);
}

bool TDBZorbel::KeyGotoPostedByKey(const Variant& Key) {
    FPostedByKey = false;
    try {
        if (FDataset->HoldsPostedRecord(KeyField(), Key))
            return true;
    } catch (...) {
        return false;
    }
    return KeyGotoValueSearched(Key);
}

bool TDBZorbel::KeyGotoPostedRowTaken(const Variant& Key) {
    try {
        if (TakePostedRow(Key))
            return true;
    } catch (...) {
        return false;
    }
    return KeyGotoValueSearched(Key);
}

bool TDBZorbel::KeyGotoValueSearched(const Variant& Key) {
    try {
        if (KeyGotoValueOptimized(Key))
            return true;
        if (const qint32 Hint = IndexHint(); Hint != -1) {
            if (FDataset->IsSequenced()) {
                FDataset->SetRecNo(Hint + 1);
            } else {
                FDataset->First();
                FDataset->MoveBy(Hint);
            }
            if (CurrentKeyEquals(Key)) {
                DbgLine(this, RS_DB_USEDTRYINDEX);
                return true;
            }
        }
        return KeyGotoValueUnOptimized(Key);
    } catch (...) {
        return false;
    }
}

void TDBZorbel::Read(quint8 DataLevel) {
    // TZorbel::Read reads nothing: the generated reader does the work.
    _Read(DataLevel);
}

void TDBZorbel::ReleaseData() { FDataset = nullptr; }

inline void TDBZorbel::WriteOwn(qint32 ObjectLevel) {
    // A new object's key fields are left to the database (a generated key)
    // or to _Write: its key is not known before the row is posted. (The
    // key's writing out of line: a new object's write keeps no frame.)
    if (KeyValid(Key()))
        WriteKey(Key());
    _Write(ObjectLevel);
}

void TDBZorbel::Write(qint32 ObjectLevel) { WriteOwn(ObjectLevel); }

void TDBZorbel::WriteKey(const Variant& K) {
    if (MultiKeyNow()) [[unlikely]] {
        WriteKeyFields(K);
        return;
    }
    // The key field as KeyGetValue finds it: kept under the pair of texts
    // that names it until the dataset's fields change.
    TField* F = FDataset->TaggedField(Texts());
    if (!F) [[unlikely]]
        F = TagKeyField();
    if (F->DataType() != ftAutoInc && !F->ReadOnly())
        F->SetValue(K);
}

TField* TDBZorbel::TagKeyField() {
    TField* F = FDataset->FieldByName(KeyField());
    FDataset->SetTaggedField(Texts(), F);
    return F;
}

void TDBZorbel::WriteKeyFields(const Variant& K) {
    const QStringList Names = ZSplitKeyFields(KeyField());
    const int Low = K.ArrayLowBound();
    const int High = K.ArrayHighBound();
    if (High - Low + 1 != Names.size())
        throw EZorbelError(QString::fromUtf8(RSF_DB_KEYCOUNT), {ClassName(), KeyToStr(K), KeyField()});
    for (int I = 0; I < Names.size(); ++I) {
        const Variant V = K.GetElement(Low + I);
        if (!Names[I].isEmpty() && !V.IsEmpty())
            FDataset->FieldByName(Names[I])->SetValue(V);
    }
}

bool TDBZorbel::GetIsEditable() const { return GetIsUpdating() || GetIsNew(); }

void TDBZorbel::Save(qint32 ObjectLevel) {
    // The state tests of the kernel's own GetIsNew and GetIsModified are
    // made in line (told once: an object's virtuals do not change while it
    // saves); overridden ones are called.
    const bool KernelState = KernelStateTests(this);
    const auto IsNewNow = [this, KernelState] {
        if (KernelState) [[likely]]
            return TZorbel::GetIsNew();
        return GetIsNew();
    };
    const auto IsModifiedNow = [this, KernelState] {
        if (KernelState) [[likely]]
            return TZorbel::GetIsModified();
        return GetIsModified();
    };
    // 1.
    if (!IsModifiedNow() && !IsNewNow())
        return;
    // 2., 3. (This class's CheckData, told by the function the virtual
    // resolves to, in line.)
    if (Z_VIRTUAL_RESOLVES_TO(this, TZorbel, CheckData, TDBZorbel)) [[likely]]
        CheckDataOwn();
    else
        CheckData();
    if (!PrepareData())
        throw EZorbelError(QString::fromUtf8(RS_ERROR_PREPAREFAIL), {ClassName()});
    // 4.
    TDataSet* DS = FDataset;
    const bool WasNew = IsNewNow();
    bool Cached = false;  // a new object has entered the cache
    TStart();
    std::exception_ptr Failure;
    // A stored object's record, positioned on by its key without a read
    // (TDataSet::PositionOnKey): a record that turns out missing at the
    // edit, the write or the post fails the save as a failed positioning
    // does (step 7), without a status event (SavedRecordGone,
    // RaiseSavedRecordNotFound).
    bool ByKey = false;
    try {
        // 6.
        if (Transaction()->Active())
            Transaction()->ZorbelIncluded(this);
        // 7.
        if (!WasNew) {
            ByKey = KeyValid(Key()) && DS->PositionOnKey(KeyField(), Key());
            if (ByKey)
                DbgLine(this, RS_DB_EDITBYKEY);
            else if (!Synchronize())
                RaiseSavedRecordNotFound();
            try {
                DS->Edit();
            } catch (...) {
                if (ByKey && SavedRecordGone(DS))
                    RaiseSavedRecordNotFound();
                throw;
            }
        } else {
            if (!StoreNewKeyInPlace())
                StoreNewKey();
            DS->Append();
        }
        // 8. A failed write must not leave a half-written record in the
        //    shared dataset for somebody else's Post.
        try {
            // (This class's Write in line, as CheckData above.)
            if (Z_VIRTUAL_RESOLVES_TO(this, TZorbel, Write, TDBZorbel)) [[likely]]
                WriteOwn(ObjectLevel);
            else
                Write(ObjectLevel);
        } catch (...) {
            if (EditMode(DS))
                DS->Cancel();
            if (ByKey && SavedRecordGone(DS))
                RaiseSavedRecordNotFound();
            throw;
        }
        // 9.
        try {
            if (EditMode(DS))
                DS->Post();
            TZorbel::Save(0);
            if (WasNew && IsNewNow()) {
                // The key of the row just posted (one look at the row). A
                // dataset whose post did not read the row back (a generated
                // key still unknown) reads it again, and the key is taken
                // once more.
                FPostedRow = true;
                try {
                    if (!StoreNewKeyInPlace())
                        StoreNewKey();
                    if (IsNewNow()) {
                        try {
                            DS->Refresh();
                        } catch (...) {
                        }
                        StoreNewKey();
                    }
                } catch (...) {
                    FPostedRow = false;
                    throw;
                }
                FPostedRow = false;
                // A row without a usable key could never be found again:
                // refuse it rather than cache an object nobody can fetch.
                if (IsNewNow())
                    throw EDatabaseError(Format(QString::fromUtf8(RSF_DB_NOKEYAFTERPOST), {ClassName()}));
            }
            if (WasNew) {
                TZorbelCache* Cache = ZorbelSystem()->Cache();
                if (Cache)
                    Cache->AddZorbel(this);
                Cached = true;
            }
            // A new object's key came from the current row (above); nothing
            // has moved the dataset since, so the reload's positioning may
            // take that row as it stands. The mark is gone after the reload.
            // (Both marks are clear outside this reload; WasNew and ByKey
            // never hold together.)
            if (WasNew)
                FPostedRowCurrent = true;
            else if (ByKey)
                FPostedByKey = true;
            try {
                Reload();
            } catch (...) {
                FPostedRowCurrent = false;
                FPostedByKey = false;
                throw;
            }
            FPostedRowCurrent = false;
            FPostedByKey = false;
            if (ContainersToScan(this))
                ScanForContainers();
        } catch (...) {
            // 11.
            try {
                if (EditMode(DS))
                    DS->Cancel();
            } catch (...) {
            }
            if (ByKey && SavedRecordGone(DS))
                RaiseSavedRecordNotFound();
            const QString Text = Format(QString::fromUtf8(RSF_DB_SAVEERROR), {KeyToStr(Key())}) +
                                 QStringLiteral("\r\n") + CurrentExceptionLine();
            ZorbelStatusEvent(seError, this, 0, Text);
            throw;
        }
    } catch (...) {
        Failure = std::current_exception();
        // A key taken at step 7 or after the post does not stay on a new
        // object that did not make it into the cache.
        if (WasNew && !Cached)
            ForgetKey();
    }
    // 12.
    if (!Transaction()->Active()) {
        // A new object that did not reach the cache has no row either.
        if (IsModifiedNow() || (WasNew && !Cached)) {
            try {
                TRollback();
            } catch (...) {
                if (!Failure)
                    throw;
                // The caller gets the failure of the save; the rollback's
                // own failure is reported beside it.
                ZorbelStatusEvent(seError, this, 0,
                                  QStringLiteral("Rollback after the failed save failed:\r\n") + CurrentExceptionLine());
            }
        } else {
            TCommit();
        }
    }
    if (Failure)
        std::rethrow_exception(Failure);
}

void TDBZorbel::RaiseSavedRecordNotFound() const {
    throw EDatabaseError(Format(QString::fromUtf8(RSF_ERROR_INVALID_ID), {ClassName(), KeyToStr(Key())}));
}

bool TDBZorbel::SavedRecordGone(TDataSet* DS) const {
    if (!DS->KeyedRecordMissing())
        return false;
    DbgLine(this, RS_DB_EDITBYKEYFAILED);
    return true;
}

void TDBZorbel::ScanForContainers() {
    if (!KeyValid(Key()) || !ZorbelSystemPresent())
        return;
    TList* Lists = ZorbelSystem()->ZorbelLists();
    for (int I = 0; Lists && I < Lists->Count(); ++I) {
        TZorbelList* List = static_cast<TObject*>(Lists->Items(I))->As<TZorbelList>();
        if (!List || !List->GetActive() || List->ZorbelClass() != ClassType())
            continue;
        TDBZorbelList* DBList = List->As<TDBZorbelList>();
        if (!DBList) {
            if (List->FindIndex(Key(), true) < 0)
                List->AddZorbel(this, -1);
            continue;
        }
        // A list whose statement selects rows by a condition of its own
        // cannot tell whether the object belongs.
        const bool OwnCondition = !SQLGetWhere(DBList->DataStatement()).trimmed().isEmpty();
        if (DBList->Clustered()) {
            if (DBList->ZorbelInCluster(this)) {
                if (!OwnCondition && DBList->FindIndex(Key(), true) < 0)
                    DBList->AddZorbel(this, -1);
            } else {
                while (DBList->FindIndex(Key(), true) >= 0) {
                    const int Before = DBList->EntryCount();
                    DBList->Remove(Key());
                    if (DBList->EntryCount() >= Before)
                        break;
                }
            }
        } else if (DBList->Filter().trimmed().isEmpty() && !OwnCondition && DBList->FindIndex(Key(), true) < 0) {
            DBList->AddZorbel(this, -1);
        }
    }
}

void TDBZorbel::TRollback() {
    TZorbel::TRollback();
    if (!FNewAtStart || !KeyValid(Key()))
        return;
    // The insert was rolled back: the key may be handed to the next insert.
    Notify(ntRemove);
    if (ZorbelSystemPresent())
        if (TZorbelCache* Cache = ZorbelSystem()->Cache())
            Cache->RemoveZorbel(this);
    FPostedRow = false;
    ForgetKey();
}

TDataSet* TDBZorbel::GetData() { return nullptr; }

bool TDBZorbel::GetIsMultiKey() {
    const qint8 MultiKey = Texts()->MultiKey;
    if (MultiKey >= 0)
        return MultiKey == 1;
    return TakeMultiKeyPair();
}

bool TDBZorbel::TakeMultiKeyPair() {
    const TDBZorbelTexts* T = Texts();
    T = TDBZorbelTexts::For(T->DataStatement, StripTrailingSemis(T->KeyField));
    FTexts = T->Id;
    return T->MultiKey == 1;
}

struct TDBZorbelTexts::TStep {
    QString Value;  // a copy of its own; null kept apart from empty
    const TDBZorbelTexts* To;
    bool Matches(const QString& V) const { return Value.isNull() == V.isNull() && SameChars(Value, V); }
    // Matches for a V of Size characters, Size at most SameCharsInPlaceMax:
    // the comparison is made in line, without a call. Only texts of no
    // characters can be null, so null and empty are told apart for those
    // alone; longer ones are compared by their characters straight away.
    bool MatchesShort(const QString& V, qsizetype Size) const {
        if (Value.size() != Size)
            return false;
        if (Size == 0) [[unlikely]]
            return Value.isNull() == V.isNull();
        return SameChars(QStringView(Value.data_ptr().data(), Size), QStringView(V.data_ptr().data(), Size));
    }
};

// The access of the pairs' numbering to the table of numbers.
struct TDBZorbelTextsNumbers {
    static const TDBZorbelTexts* const* Pairs() { return TDBZorbelTexts::GPairs.load(std::memory_order_relaxed); }
    static void Publish(const TDBZorbelTexts* const* Pairs) {
        TDBZorbelTexts::GPairs.store(Pairs, std::memory_order_release);
    }
    // The pair T leads to when its key field (its data statement) becomes
    // Value, when that is the change made last from T (see WithKeyField);
    // else nullptr, and WithKeyField (WithDataStatement) answers. Every
    // object of a class makes the same two changes when it is made: this
    // answers them in line.
    static const TDBZorbelTexts* LastKeyFieldStep(const TDBZorbelTexts* T, const QString& Value) {
        const TDBZorbelTexts::TStep* Last = T->FKeyFieldStep.load(std::memory_order_acquire);
        return Last && Last->Matches(Value) ? Last->To : nullptr;
    }
    static const TDBZorbelTexts* LastDataStatementStep(const TDBZorbelTexts* T, const QString& Value) {
        const TDBZorbelTexts::TStep* Last = T->FDataStatementStep.load(std::memory_order_acquire);
        return Last && Last->Matches(Value) ? Last->To : nullptr;
    }
    // The same for a Value of Size characters, at most SameCharsInPlaceMax
    // (see TStep::MatchesShort).
    static const TDBZorbelTexts* LastKeyFieldStepShort(const TDBZorbelTexts* T, const QString& Value, qsizetype Size) {
        const TDBZorbelTexts::TStep* Last = T->FKeyFieldStep.load(std::memory_order_acquire);
        return Last && Last->MatchesShort(Value, Size) ? Last->To : nullptr;
    }
    static const TDBZorbelTexts* LastDataStatementStepShort(const TDBZorbelTexts* T, const QString& Value,
                                                            qsizetype Size) {
        const TDBZorbelTexts::TStep* Last = T->FDataStatementStep.load(std::memory_order_acquire);
        return Last && Last->MatchesShort(Value, Size) ? Last->To : nullptr;
    }
};

namespace {

// The pairs and the changes between them, made once each and never freed
// (a class makes one pair and the steps to it). Objects may be made on
// loader threads: the table has its own lock.
struct TTextsTable {
    QMutex Lock;
    // Null and empty texts are kept apart, as the objects kept them.
    using TKey = std::tuple<QString, bool, QString, bool>;
    std::map<TKey, std::unique_ptr<TDBZorbelTexts>> Pairs;
    // By the pair changed, the text changed (0: key field, 1: data
    // statement) and the new text.
    using TStepKey = std::tuple<const TDBZorbelTexts*, int, QString, bool>;
    std::map<TStepKey, std::unique_ptr<TDBZorbelTexts::TStep>> Steps;
    // The tables of the pairs by number made so far, the one in use last
    // (see TDBZorbelTexts::GPairs; before the first pair is made, a static
    // table holding None alone is in use).
    std::vector<std::unique_ptr<const TDBZorbelTexts*[]>> Numbered;
    quint32 Count = 1;     // pairs numbered (None is 0)
    quint32 Capacity = 1;  // the size of the table in use
};

TTextsTable& TextsTable() {
    static TTextsTable* T = new TTextsTable;  // outlives every object
    return *T;
}

// Gives Texts the next number and enters it in the table of numbers (a
// larger copy, published once it holds Texts, when the one in use is
// full); Table locked.
void Number(TTextsTable& Table, const TDBZorbelTexts* Texts) {
    if (Table.Count == std::numeric_limits<quint32>::max())
        throw std::length_error("too many data statement and key field pairs");
    const TDBZorbelTexts* const* InUse = TDBZorbelTextsNumbers::Pairs();
    const_cast<TDBZorbelTexts*>(Texts)->Id = Table.Count;
    if (Table.Count < Table.Capacity) {
        const_cast<const TDBZorbelTexts**>(InUse)[Table.Count] = Texts;  // a table of Numbered
    } else {
        const quint32 Capacity = Table.Capacity > std::numeric_limits<quint32>::max() / 2
                                     ? std::numeric_limits<quint32>::max()
                                     : Table.Capacity * 2 + 15;
        std::unique_ptr<const TDBZorbelTexts*[]> Pairs(new const TDBZorbelTexts*[Capacity]);
        std::copy(InUse, InUse + Table.Count, Pairs.get());
        Pairs[Table.Count] = Texts;
        TDBZorbelTextsNumbers::Publish(Pairs.get());
        Table.Numbered.push_back(std::move(Pairs));
        Table.Capacity = Capacity;
    }
    ++Table.Count;
}

QString OwnedText(const QString& S) { return S.isNull() ? QString() : OwnedCopy(S); }

// The pair of the two texts; Table locked.
const TDBZorbelTexts* PairLocked(TTextsTable& Table, const QString& DataStatement, const QString& KeyField) {
    if (DataStatement.isNull() && KeyField.isNull())
        return &TDBZorbelTexts::None;
    const TTextsTable::TKey Key{DataStatement, DataStatement.isNull(), KeyField, KeyField.isNull()};
    auto It = Table.Pairs.find(Key);
    if (It == Table.Pairs.end()) {
        auto Texts = std::make_unique<TDBZorbelTexts>();
        Texts->DataStatement = OwnedText(DataStatement);
        Texts->KeyField = OwnedText(KeyField);
        Texts->MultiKey = KeyField.endsWith(QLatin1Char(';')) ? -1 : KeyField.contains(QLatin1Char(';')) ? 1 : 0;
        Number(Table, Texts.get());
        // The key holds the kept copies (a text looked for may live in a
        // package that unloads).
        TTextsTable::TKey Kept{Texts->DataStatement, DataStatement.isNull(), Texts->KeyField, KeyField.isNull()};
        It = Table.Pairs.emplace(std::move(Kept), std::move(Texts)).first;
    }
    return It->second.get();
}

// The step from From when its text Which (see TTextsTable::Steps) becomes
// Value, leading to To; Table locked.
const TDBZorbelTexts::TStep* StepLocked(TTextsTable& Table, const TDBZorbelTexts* From, int Which,
                                         const QString& Value, const TDBZorbelTexts* To) {
    auto It = Table.Steps.find(TTextsTable::TStepKey{From, Which, Value, Value.isNull()});
    if (It == Table.Steps.end()) {
        auto Step = std::make_unique<TDBZorbelTexts::TStep>(TDBZorbelTexts::TStep{OwnedText(Value), To});
        TTextsTable::TStepKey Kept{From, Which, Step->Value, Value.isNull()};
        It = Table.Steps.emplace(std::move(Kept), std::move(Step)).first;
    }
    return It->second.get();
}

}  // namespace

const TDBZorbelTexts TDBZorbelTexts::None;
namespace {
const TDBZorbelTexts* const GFirstPairs[1] = {&TDBZorbelTexts::None};
}  // namespace
std::atomic<const TDBZorbelTexts* const*> TDBZorbelTexts::GPairs{GFirstPairs};

const TDBZorbelTexts* TDBZorbelTexts::For(const QString& DataStatement, const QString& KeyField) {
    TTextsTable& Table = TextsTable();
    QMutexLocker Guard(&Table.Lock);
    return PairLocked(Table, DataStatement, KeyField);
}

const TDBZorbelTexts* TDBZorbelTexts::WithKeyField(const QString& Value) const {
    const TStep* Last = FKeyFieldStep.load(std::memory_order_acquire);
    if (Last && Last->Matches(Value))
        return Last->To;
    TTextsTable& Table = TextsTable();
    QMutexLocker Guard(&Table.Lock);
    const TDBZorbelTexts* To = PairLocked(Table, DataStatement, Value.toUpper());
    FKeyFieldStep.store(StepLocked(Table, this, 0, Value, To), std::memory_order_release);
    return To;
}

const TDBZorbelTexts* TDBZorbelTexts::WithDataStatement(const QString& Value) const {
    const TStep* Last = FDataStatementStep.load(std::memory_order_acquire);
    if (Last && Last->Matches(Value))
        return Last->To;
    TTextsTable& Table = TextsTable();
    QMutexLocker Guard(&Table.Lock);
    const TDBZorbelTexts* To = PairLocked(Table, Value, KeyField);
    FDataStatementStep.store(StepLocked(Table, this, 1, Value, To), std::memory_order_release);
    return To;
}

void TDBZorbel::RaiseTextChange(const char* Format) const {
    throw EZorbelError(QString::fromUtf8(Format), {ClassName()});
}

// (Flattened: the texts are compared in line too.)
[[gnu::flatten]] void TDBZorbel::SetKeyField(const QString& Value) {
    // The usual call (an unmodified object whose key field changes as the
    // change made last from its pair did) in a frame without calls: the
    // kernel's GetIsModified, a text short enough to compare in place.
    // Every other case takes the checked steps.
    const qsizetype Size = Value.size();
    if (Size <= SameCharsInPlaceMax && Z_VIRTUAL_IS_OWN(this, TZorbel, GetIsModified) && !TZorbel::GetIsModified())
        [[likely]] {
        if (const TDBZorbelTexts* To = TDBZorbelTextsNumbers::LastKeyFieldStepShort(Texts(), Value, Size)) {
            FTexts = To->Id;
            return;
        }
    }
    SetKeyFieldChecked(Value);
}

void TDBZorbel::SetKeyFieldChecked(const QString& Value) {
    if (GetIsModified())
        RaiseTextChange(RSF_ERROR_NO_KEYCHANGE);
    const TDBZorbelTexts* From = Texts();
    const TDBZorbelTexts* To = TDBZorbelTextsNumbers::LastKeyFieldStep(From, Value);
    FTexts = (To ? To : From->WithKeyField(Value))->Id;
}

void TDBZorbel::_Clear() { AbstractError(); }
bool TDBZorbel::_Delete() { AbstractError(); }
void TDBZorbel::_Initialize() { AbstractError(); }
void TDBZorbel::_Read(qint32 /*DataLevel*/) { AbstractError(); }
void TDBZorbel::_Write(qint32 /*ObjectLevel*/) { AbstractError(); }

// (Flattened: the texts are compared in line too.)
[[gnu::flatten]] void TDBZorbel::SetDataStatement(const QString& Value) {
    // The usual call (a new object without a dataset whose statement
    // changes as the change made last from its pair did, to another pair
    // and a text of another length, so another statement) in a frame
    // without calls: the kernel's GetIsNew, a text short enough to compare
    // in place. Every other case takes the checked steps.
    const qsizetype Size = Value.size();
    if (Size <= SameCharsInPlaceMax && Z_VIRTUAL_IS_OWN(this, TZorbel, GetIsNew) && TZorbel::GetIsNew() && !FDataset)
        [[likely]] {
        const TDBZorbelTexts* From = Texts();
        const TDBZorbelTexts* To = TDBZorbelTextsNumbers::LastDataStatementStepShort(From, Value, Size);
        if (To && To != From && Size != From->DataStatement.size()) {
            FTexts = To->Id;
            return;
        }
    }
    SetDataStatementChecked(Value);
}

void TDBZorbel::SetDataStatementChecked(const QString& Value) {
    if (!GetIsNew())
        RaiseTextChange(RSF_DB_NOSTATEMENTCHANGE);
    // The same statement (by ==) leads to a pair with the same texts.
    const TDBZorbelTexts* From = Texts();
    const TDBZorbelTexts* To = TDBZorbelTextsNumbers::LastDataStatementStep(From, Value);
    if (!To)
        To = From->WithDataStatement(Value);
    if (To == From || (Value.size() == From->DataStatement.size() && Value == From->DataStatement))
        return;
    if (FDataset)
        ReleaseData();
    FTexts = To->Id;
}

// ---------------------------------------------------------------------------
// TDBZorbelList.

Z_IMPLEMENT_CLASS(TDBZorbelList) {}

void TDBZorbelList::Create(TZorbelClass ZorbelClass, TZorbel* Parent) {
    TZorbelList::Create(ZorbelClass, Parent);
    FShouldBeCount = -1;
    FDataOptimization = doAuto;
}

QString TDBZorbelList::ClusterCondition() {
    if (FClusterField.isEmpty() || !FClustered || !KeyValid(FCluster))
        return QString();
    const TZSQLDateStyle Dates = SQLDateStyle(FDataset);
    if (!FCluster.IsArray())
        return SQLMakeFilterExpr(StripSemis(FClusterField), FCluster, opEqual, true, Dates);
    const QStringList Names = ZSplitKeyFields(FClusterField);
    QStringList Terms;
    const int Low = FCluster.ArrayLowBound();
    for (int I = Low; I <= FCluster.ArrayHighBound(); ++I) {
        const QString Name = I - Low < Names.size() ? Names[I - Low] : QString();
        Terms.append(QStringLiteral("(") + SQLMakeFilterExpr(Name, FCluster.GetElement(I), opEqual, true, Dates) +
                     QStringLiteral(")"));
    }
    return Terms.join(QStringLiteral(" AND "));
}

bool TDBZorbelList::BeginLoadList() {
    // 1., 2.
    TZorbelList::BeginLoadList();
    if (IsComplete())
        return false;
    // 3., 4.
    QString S = FDataStatement;
    if (!FDataset) {
        if (!SQLIsSelect(S) && !S.contains(QLatin1Char(' ')))
            S = Format(QStringLiteral("SELECT %s FROM %s"), {KeyFieldsToSQLFields(FZorbelKeyField, S), S});
        FDataset = GetData(S);
    }
    // 5.
    if (!FDataset)
        throw EZorbelError(QString::fromUtf8(RSF_DBLIST_NODATASET), {ClassName()});
    // 6., 7.
    FLastFilter.clear();
    FLastSQL.clear();
    const QString Cond = ClusterCondition();
    if (!SQLIsSelect(S)) {
        // 8. The dataset filters.
        if (!Cond.isEmpty()) {
            FDataset->SetFilter(Cond);
            FDataset->SetFiltered(true);
        } else if (!FFilter.trimmed().isEmpty()) {
            if (FDataset->Filtered())
                FDataset->SetFilter(QStringLiteral("(") + FDataset->Filter() + QStringLiteral(") AND (") + FFilter +
                                    QStringLiteral(")"));
            else
                FDataset->SetFilter(QStringLiteral("(") + FFilter + QStringLiteral(")"));
            FDataset->SetFiltered(true);
        } else {
            FDataset->SetFiltered(false);
        }
        for (int I = 0; I < Sorting()->Count(); ++I)
            if (Sorting()->GetItem(I)->Sorting() == soIndex) {
                SetIndexNameProp(FDataset, Sorting()->GetItem(I)->Name());
                break;
            }
        if (FDataset->Filtered())
            FLastFilter = FDataset->Filter();
    } else {
        // 9. The statement is rebuilt. A condition holding OR is bracketed
        //    before another one is joined to it with AND.
        QString W = SQLGetWhere(S);
        if (!Cond.isEmpty()) {
            W = W.isEmpty() ? Cond : BracketIfOr(W) + QStringLiteral(" AND ") + Cond;
        } else if (!FFilter.trimmed().isEmpty()) {
            W = W.trimmed().isEmpty() ? FFilter : BracketIfOr(W) + QStringLiteral(" AND ") + BracketIfOr(FFilter);
        }
        QStringList Order;
        for (int I = 0; I < Sorting()->Count(); ++I) {
            const TZSortOption* O = Sorting()->GetItem(I);
            if (O->Sorting() != soAscend && O->Sorting() != soDescend)
                continue;
            if (!ZSQLIsFieldName(O->Name())) {
                DbgReport(TDbgSender(this), QString::fromUtf8(RSF_DBLIST_SORTNOTFIELD), {O->Name()});
                continue;
            }
            Order.append(O->Name() + (O->Sorting() == soAscend ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
        }
        S = SQLSetOrder(SQLSetWhere(S, W), Order.join(QLatin1Char(',')));
        if (TStringList* L = SQLProp(FDataset))
            L->SetText(S);
        FLastSQL = S;
    }
    // 10.
    try {
        FDataset->SetActive(true);
        FDataset->First();
        FDataset->Last();
        FShouldBeCount = FDataset->RecordCount();
        FDataset->First();
        ResolveKeyFields();
        TZorbelList::BeginLoadList();
        return !FDataset->IsEmpty();
    } catch (...) {
        try {
            FDataset->SetActive(false);
            FDataset->SetFiltered(false);
        } catch (...) {
        }
        throw;
    }
}

void TDBZorbelList::ResolveKeyFields() {
    FKeyFields.clear();
    GetIsMultiKey();
    for (const QString& N : ZSplitKeyFields(FZorbelKeyField))
        FKeyFields.push_back(FDataset->FieldByName(N));
}

bool TDBZorbelList::DoLoadList(int Amount, int Index) {
    if (!FDataset || !FDataset->Active())
        return false;
    bool More = !FDataset->Eof();
    if (FShouldBeCount > EntryCount())
        Reserve(FShouldBeCount);  // the entries of the rows the statement holds
    // The rows the loop below would read, in one call where the dataset
    // can (the same keys, entries and final position; see ReadForward). A
    // lone slice of one row (Index -1) steps as below: the call costs more
    // than it saves there. LoadAllRows's one-row slices, which run back to
    // back until the end, are read in one call too where nothing can tell
    // the slices apart (this class's own ContinueLoadList and DoLoadList):
    // each row then gets the progress report of its own slice, after the
    // step past it, as the slices would give it.
    const bool SlicePerRow = Index < 0 && LoadingAllRows() && Z_VIRTUAL_IS_OWN(this, TZorbelList, ContinueLoadList) &&
                             Z_VIRTUAL_IS_OWN(this, TDBZorbelList, DoLoadList);
    bool Bulk = More && (SlicePerRow || Index + 1 - EntryCount() > 1) && KeysReadByField();
    while (More) {
        if (Bulk) {
            const TZorbelClass Cls = ZorbelClass();
            const int Want = SlicePerRow ? std::numeric_limits<int>::max() : Index + 1 - EntryCount();
            // Reads up to Want rows handing each key to Add; in slices of a
            // row, each row but the last is reported when the next one comes
            // (so after its step); the last is reported below, as a slice's.
            const auto ReadRows = [&](auto Add) {
                if (!SlicePerRow)
                    return FDataset->ReadForward(FKeyFields.front(), Want, Add);
                bool Pending = false;
                return FDataset->ReadForward(FKeyFields.front(), Want, [&](const Variant& Key) {
                    if (Pending)
                        TZorbelList::DoLoadList(Amount, Index);
                    Add(Key);
                    Pending = true;
                });
            };
            // _Add(Key, Cls, -1) per row, inline where it makes plain
            // entries, without the hooks' calls where they do nothing.
            const bool Plain = Cls && AddsPlainEntries();
            const bool Quiet = Plain && HooksDoNothing();
            int Read;
            if (Quiet && SlicePerRow) {
                // Nothing is heard or queued while the entries are made, so
                // the reports of the rows whose next row came go after the
                // read, as one run (on an error too: those rows were read).
                const int First = EntryCount();
                try {
                    Read = FDataset->ReadForward(FKeyFields.front(), Want,
                                                 [this, Cls](const Variant& Key) { AddPlainQuiet(Key, Cls); });
                } catch (...) {
                    ReportEntriesLoadedRun(First + 1, EntryCount() - 1);
                    throw;
                }
                ReportEntriesLoadedRun(First + 1, EntryCount() - 1);
            } else if (Quiet)
                Read = ReadRows([this, Cls](const Variant& Key) { AddPlainQuiet(Key, Cls); });
            else if (Plain)
                Read = ReadRows([&](const Variant& Key) { AddPlain(Key, Cls, false); });
            else
                Read = ReadRows([&](const Variant& Key) { _Add(Key, Cls, -1); });
            if (Read > 0) {
                More = !FDataset->Eof();
                if (EntryCount() > Index)
                    break;
                continue;
            }
            Bulk = false;  // the dataset steps record by record
        }
        _Add(KeyGetValue(), ZorbelClass(), -1);
        FDataset->Next();
        More = !FDataset->Eof();
        if (EntryCount() > Index)
            break;
    }
    TZorbelList::DoLoadList(Amount, Index);
    return More;
}

bool TDBZorbelList::EndLoadList() {
    if (FDataset) {
        TDataSet* DS = FDataset;
        DS->SetActive(false);
        DS->SetFiltered(false);
        SetIndexNameProp(DS, QString());
        FDataset = nullptr;
        FKeyFields.clear();
        ReleaseData(DS);
    }
    FShouldBeCount = -1;
    return TZorbelList::EndLoadList();
}

void TDBZorbelList::Finalize() {
    if (FDataset) {
        TDataSet* DS = FDataset;
        FDataset = nullptr;
        FKeyFields.clear();
        ReleaseData(DS);
    }
    TZorbelList::Finalize();
}

bool TDBZorbelList::KeysReadByField() {
    if (FKeyFields.size() != 1 || FKeyFields.front()->DataSet() != FDataset || !FDataset->Active())
        return false;
    // KeyGetValue then answers the key field's Value() - unless a
    // descendant overrides it (compared by the function it resolves to;
    // where the compiler cannot tell, the keys are read row by row).
    return Z_VIRTUAL_IS_OWN(this, TDBZorbelList, KeyGetValue);
}

Variant TDBZorbelList::KeyGetValue() {
    if (!FDataset)
        return Unassigned;
    if (!FKeyFields.empty() && FKeyFields.front()->DataSet() == FDataset && FDataset->Active()) {
        if (FKeyFields.size() == 1)
            return FKeyFields.front()->Value();
        Variant Result = Variant::CreateArray(0, int(FKeyFields.size()) - 1);
        for (int I = 0; I < int(FKeyFields.size()); ++I)
            Result.PutElement(I, FKeyFields[size_t(I)]->Value());
        return Result;
    }
    return RowKey(FDataset, FZorbelKeyField, GetIsMultiKey());
}

bool TDBZorbelList::KeyGotoValue(const Variant& Key) {
    const auto Matches = [&] { return KeyEqual(KeyGetValue(), Key, false); };
    if (Matches())
        return true;
    if (!FDataset || FDataset->State() != dsBrowse)
        return false;
    if (TryNeighbours(FDataset, FDataOptimization, Matches))
        return true;
    FDataset->First();
    return FDataset->Locate(FZorbelKeyField, Key, TLocateOptions());
}

int TDBZorbelList::GetCount() {
    if (IsLoading() && !IsComplete() && FShouldBeCount >= 0) {
        if (DbgReports())  // no sender name or text made while the report is off
            DbgReport(TDbgSender(this), QString::fromUtf8(RS_DBLIST_COUNTSHOULDBE));
        return FShouldBeCount;
    }
    return TZorbelList::GetCount();
}

TDBZorbel* TDBZorbelList::GetItem(int Index) {
    QString Hint;
    if (!FLastSQL.isEmpty())
        Hint = QStringLiteral(";SQL=") + FLastSQL + QStringLiteral(";INDEX=") + QString::number(Index);
    else if (!FLastFilter.isEmpty())
        Hint = QStringLiteral(";FILTER=") + FLastFilter + QStringLiteral(";INDEX=") + QString::number(Index);
    _SetDataHint(Hint);
    TZorbel* Z = nullptr;
    try {
        Z = TZorbelList::GetItem(Index);
    } catch (...) {
        _SetDataHint(QString());
        throw;
    }
    _SetDataHint(QString());
    if (!Z)
        return nullptr;
    TDBZorbel* Result = Z->As<TDBZorbel>();
    if (!Result)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return Result;
}

int TDBZorbelList::Add(const Variant& Key, TZorbelClass AClass, int Index) {
    if (!FClustered)
        return TZorbelList::Add(Key, AClass, Index);
    // A nil class means the list's item class (the fetch refuses nil).
    TZorbel* Z = ZorbelSystem()->GetZorbel(AClass ? AClass : ZorbelClass(), Key);
    if (!ZorbelInCluster(Z))
        throw EZorbelError(QString::fromUtf8(RSF_DBLIST_NOTINCLUSTER),
                           {ClassName(), Z ? Z->ClassName() : QString(), KeyToStr(Z ? Z->Key() : Key)});
    return TZorbelList::Add(Key, AClass, Index);
}

int TDBZorbelList::AddZorbel(TZorbel* Zorbel, int Index) {
    if (!FClustered || !Zorbel)
        return TZorbelList::AddZorbel(Zorbel, Index);
    if (Zorbel->IsNew()) {
        try {
            const QStringList Names = ZSplitKeyFields(FClusterName);
            if (!FCluster.IsArray()) {
                if (Names.size() > 1)
                    throw EZorbelError(QString::fromUtf8(RS_DBLIST_CLUSTERONEVALUE));
                Zorbel->SetPropValue(Names.value(0), FCluster);
            } else {
                const int Low = FCluster.ArrayLowBound();
                for (int I = Low; I <= FCluster.ArrayHighBound(); ++I)
                    Zorbel->SetPropValue(Names.at(I - Low), FCluster.GetElement(I));
            }
            return TZorbelList::AddZorbel(Zorbel, Index);
        } catch (...) {
            QString Cls, Msg;
            ZCurrentExceptionText(Cls, Msg);
            throw EZorbelError(QString::fromUtf8(RSF_DBLIST_CLUSTERPROPS),
                               {ClassName(), QStringLiteral("AddZorbel"), Cls, Msg});
        }
    }
    if (!ZorbelInCluster(Zorbel))
        throw EZorbelError(QString::fromUtf8(RSF_DBLIST_CRITERIA), {ClassName(), QStringLiteral("AddZorbel")});
    return TZorbelList::AddZorbel(Zorbel, Index);
}

TZorbel* TDBZorbelList::FindZorbel(const QString& Names, const Variant& Values, TZCompareOptions Options) {
    // 1., 2. The key field is looked up in the list, unless a text would be
    // compared otherwise than the key comparison does (exactly, with case):
    // then the query below applies the options.
    if (Names.trimmed().isEmpty())
        return nullptr;
    const bool KeyComparisonFits = !Options.Contains(coPartial) && Options.Contains(coCaseSensitive);
    if (Names == FZorbelKeyField && (KeyComparisonFits || !HasTextValue(Values))) {
        try {
            return TZorbelList::FindZorbel(Values, false);
        } catch (...) {
            return nullptr;
        }
    }
    // 3. Names and values; a name that is no field name asks nothing.
    // A case-sensitive partial text is also checked here, on the row's value
    // (selected as an extra column): a database's LIKE may ignore case
    // (SQLite's does, for ASCII), so the query alone may answer too much.
    const QStringList NameList = StripTrailingSemis(Names).split(QLatin1Char(';'));
    const bool CheckPrefix = Options.Contains(coCaseSensitive) && Options.Contains(coPartial);
    const TZSQLDateStyle Dates = SQLDateStyle(nullptr);  // the query runs on a dataset GetData makes
    QStringList Terms;
    QString PrefixColumns;
    QStringList Prefixes;
    for (int I = 0; I < NameList.size(); ++I) {
        const QString Name = NameList[I].trimmed();
        if (!ZSQLIsFieldName(Name)) {
            DbgReport(TDbgSender(this), QString::fromUtf8(RSF_DBLIST_FINDNOTFIELD), {NameList[I]});
            return nullptr;
        }
        Variant V;
        if (Values.IsArray()) {
            const int J = Values.ArrayLowBound() + I;
            V = J <= Values.ArrayHighBound() ? Values.GetElement(J) : Unassigned;
        } else {
            V = I == 0 ? Values : Unassigned;
        }
        Terms.append(FindTerm(Name, V, Options, Dates));
        if (CheckPrefix && IsTextValue(V)) {
            PrefixColumns += QStringLiteral(", ") + Name + QStringLiteral(" AS ZFIND") + QString::number(I);
            Prefixes.append(CStr(V));
        }
    }
    const QString KeyFields = KeyFieldsToSQLFields(FZorbelKeyField, QString()) + PrefixColumns;
    const int KeyCount = Prefixes.isEmpty() ? 0 : int(ZSplitKeyFields(FZorbelKeyField).size());
    QString Query;
    if (!FDataStatement.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) {
        // 4. A table.
        Query = QStringLiteral("SELECT ") + KeyFields + QStringLiteral(" FROM ") + TableRef(FDataStatement) +
                QStringLiteral(" WHERE ") + Terms.join(QStringLiteral(" AND "));
    } else {
        // 5. A statement.
        if (SQLGetSelect(FDataStatement).isEmpty())
            throw EZorbelError(QString::fromUtf8(RS_ERROR_OUTOFRANGE));
        const QString W = SQLGetWhere(FDataStatement);
        Query = QStringLiteral("SELECT ") + KeyFields + QStringLiteral(" FROM ") + SQLGetFrom(FDataStatement) +
                QStringLiteral(" WHERE ") + (W.isEmpty() ? QString() : BracketIfOr(W) + QStringLiteral(" AND ")) +
                Terms.join(QStringLiteral(" AND "));
    }
    // 6. The first matching row the list holds. The database's refusal of
    // the query (or any error of its own) is the caller's: an empty answer
    // would claim that no row matches.
    TDataSet* DS = nullptr;
    TZorbel* Result = nullptr;
    std::exception_ptr DatabaseFailure;
    try {
        DS = GetData(Query);
        if (DS) {
            DS->SetActive(true);
            for (DS->First(); !DS->Eof() && !Result; DS->Next()) {
                if (!Prefixes.isEmpty() && !RowHasPrefixes(DS, KeyCount, Prefixes))
                    continue;
                const Variant K = Prefixes.isEmpty() ? FieldsToVariant(DS, QString()) : LeadingFields(DS, KeyCount);
                if (GetActive() && KeyValid(K) && FindIndex(K, false) >= 0)
                    Result = TZorbelList::FindZorbel(K, false);
            }
        }
    } catch (const EDatabaseError&) {
        Result = nullptr;
        DatabaseFailure = std::current_exception();
    } catch (...) {
        Result = nullptr;
    }
    if (DS) {
        try {
            ReleaseData(DS);
        } catch (...) {
        }
    }
    if (DatabaseFailure)
        std::rethrow_exception(DatabaseFailure);
    return Result;
}

TDataSet* TDBZorbelList::GetData(const QString& /*SQL*/) { return nullptr; }

TZSQLDateStyle TDBZorbelList::SQLDateStyle(TDataSet* /*DataSet*/) { return SQLKernelDateStyle(); }

bool TDBZorbelList::GetIsMultiKey() {
    FZorbelKeyField = StripTrailingSemis(FZorbelKeyField);
    return FZorbelKeyField.contains(QLatin1Char(';'));
}

void TDBZorbelList::ReleaseData(TDataSet* /*DataSet*/) {}

void TDBZorbelList::SetZorbelKeyField(const QString& Value) {
    if (IsModified())
        throw EZorbelError(QString::fromUtf8(RSF_ERROR_NO_KEYCHANGE), {ClassName()});
    FZorbelKeyField = Value.toUpper();
}

bool TDBZorbelList::ZorbelInCluster(TZorbel* Zorbel) {
    if (!Zorbel || Zorbel->ClassType() != ZorbelClass())
        return false;
    if (!FClustered)
        return true;
    return KeyEqual(Zorbel->PropValues(FClusterName), FCluster, false);
}

void TDBZorbelList::SetCluster(const Variant& Value) {
    if (KeyEqual(FCluster, Value, false))
        return;
    FCluster = Value;
    Reload();
}

void TDBZorbelList::SetClustered(bool Value) {
    if (Value == FClustered)
        return;
    FClustered = Value;
    Invalidate();
}

void TDBZorbelList::SetClusterField(const QString& Value) {
    if (Value == FClusterField)
        return;
    FClusterField = Value;
    Invalidate();
}

void TDBZorbelList::SetClusterName(const QString& Value) { FClusterName = Value; }

void TDBZorbelList::SetDataStatement(const QString& Value) {
    if (Value == FDataStatement)
        return;
    FDataStatement = Value;
    Invalidate();
}

void TDBZorbelList::SetFilter(const QString& Value) {
    if (FClustered)
        throw EZorbelError(QString::fromUtf8(RS_DBLIST_NOFILTER));
    if (Value == FFilter)
        return;
    FFilter = Value;
    if (IsComplete())
        Reload();
    else
        Invalidate();
}

// ---------------------------------------------------------------------------

void Z_Database_Initialize() {
    if (UnitUsers++ > 0)
        return;
    Z_DBConnection.clear();
    Z_DBUsername.clear();
    Z_DBPassword.clear();
}

void Z_Database_Finalize() {
    if (UnitUsers == 0 || --UnitUsers > 0)
        return;
    Z_DBPassword.clear();
    Z_DBUsername.clear();
    Z_DBConnection.clear();
}
