// MemoryZorbel.cpp - a persistent class over a map in memory.
#include "MemoryZorbel.h"

#include "Z_Cache.h"
#include "Z_Debug.h"
#include "Z_System.h"
#include "Z_Transaction.h"

namespace ztest {

namespace {
QString KeyText(const Variant& Key) { return KeyToStr(Key); }
}  // namespace

void TMemoryStore::Reset() { *this = TMemoryStore(); }

void TMemoryStore::Put(const Variant& Key, const QString& Name, qint32 Amount, const QString& Memo) {
    Records.insert(KeyText(Key), {Name, Amount, Memo});
}

bool TMemoryStore::Has(const Variant& Key) const { return Records.contains(KeyText(Key)); }

QStringList TMemoryStore::LogOf(const QString& Prefix) const {
    QStringList Result;
    for (const QString& S : Log)
        if (S.startsWith(Prefix))
            Result.append(S);
    return Result;
}

TMemoryStore& MemoryStore() {
    static TMemoryStore Store;
    return Store;
}

// ---------------------------------------------------------------------------

bool TMemoryZorbelMeta::TransactionRunning() const { return MemoryStore().StorageRunning; }

void TMemoryZorbelMeta::TransactionCommit() const {
    MemoryStore().Log.append(QStringLiteral("StorageCommit"));
    if (MemoryStore().FailStorageCommit)
        throw EZorbelError(QStringLiteral("storage commit failed"));
    MemoryStore().StorageRunning = false;
}

void TMemoryZorbelMeta::TransactionRollback() const {
    MemoryStore().Log.append(QStringLiteral("StorageRollback"));
    if (MemoryStore().FailStorageRollback)
        throw EZorbelError(QStringLiteral("storage rollback failed"));
    MemoryStore().StorageRunning = false;
}

void TMemoryZorbelMeta::TransactionStart() const {
    MemoryStore().Log.append(QStringLiteral("StorageStart"));
    MemoryStore().StorageRunning = true;
}

qint32 TMemoryZorbelMeta::PropSize(const QString& Name) const {
    if (Name.compare(QStringLiteral("Name"), Qt::CaseInsensitive) == 0)
        return 40;
    if (Name.compare(QStringLiteral("Memo"), Qt::CaseInsensitive) == 0)
        return 1000;
    return TZorbelClassInfo::PropSize(Name);
}

// ---------------------------------------------------------------------------

Z_IMPLEMENT_CLASS(TMemoryZorbel) {
    // The getters read the level they belong to (they load it): a
    // published read goes through them like any caller's.
    P.Property("Name", [](const TMemoryZorbel& Z) { return const_cast<TMemoryZorbel&>(Z).Name(); },
               &TMemoryZorbel::SetName);
    P.Property("Amount", [](const TMemoryZorbel& Z) { return const_cast<TMemoryZorbel&>(Z).Amount(); },
               &TMemoryZorbel::SetAmount);
    P.Property("Memo", [](const TMemoryZorbel& Z) { return const_cast<TMemoryZorbel&>(Z).Memo(); },
               &TMemoryZorbel::SetMemo);
    P.Property("Friend", &TMemoryZorbel::Friend, &TMemoryZorbel::SetFriend);
}

TMemoryZorbel::~TMemoryZorbel() {
    MemoryStore().Destructed.append(KeyText(Key()));
    DbgReport(QStringLiteral("~TMemoryZorbel ") + KeyText(Key()));
}

void TMemoryZorbel::Create() {
    FName.clear();
    FAmount = 0;
    FMemo.clear();
    FFriend = nullptr;
    Inherited::Create();
}

void TMemoryZorbel::SetName(const QString& Value) {
    if (FName == Value)
        return;
    FName = Value;
    SetModified();
}

void TMemoryZorbel::SetAmount(qint32 Value) {
    if (FAmount == Value)
        return;
    FAmount = Value;
    SetModified();
}

void TMemoryZorbel::SetMemo(const QString& Value) {
    if (FMemo == Value)
        return;
    FMemo = Value;
    SetModified();
}

bool TMemoryZorbel::PrepareData() { return !MemoryStore().FailPrepare; }

void TMemoryZorbel::UnPrepareData() {
    MemoryStore().Log.append(QStringLiteral("Unprepare"));
    if (MemoryStore().FailUnprepare)
        throw EZorbelError(QStringLiteral("unprepare failed"));
}

void TMemoryZorbel::ReleaseData() {
    if (MemoryStore().FailRelease)
        throw EZorbelError(QStringLiteral("release failed"));
}

bool TMemoryZorbel::KeyGotoValue(const Variant& Key) {
    if (MemoryStore().ThrowPosition)
        throw EZorbelError(QStringLiteral("positioning failed"));
    if (MemoryStore().FailPosition)
        return false;
    return MemoryStore().Has(Key);
}

void TMemoryZorbel::Read(quint8 DataLevel) {
    MemoryStore().Log.append(QStringLiteral("Read %1 %2").arg(KeyText(Key())).arg(DataLevel));
    if (MemoryStore().FailRead)
        throw EZorbelError(QStringLiteral("read failed"));
    const TMemoryRecord Record = MemoryStore().Records.value(KeyText(Key()));
    if (DataLevel == 0) {
        // Through the setters, as generated code reads: the load's update
        // keeps them from marking the object changed.
        SetName(Record.Name);
        SetAmount(Record.Amount);
    } else if (DataLevel == 1) {
        SetMemo(Record.Memo);
    }
}

Variant TMemoryZorbel::KeyGetNew() { return Variant(MemoryStore().NextKey++); }

bool TMemoryZorbel::DoDelete() {
    MemoryStore().Log.append(QStringLiteral("Delete ") + KeyText(Key()));
    if (MemoryStore().ThrowDelete)
        throw EZorbelError(QStringLiteral("delete failed"));
    if (MemoryStore().FailDelete)
        return false;
    return MemoryStore().Records.remove(KeyText(Key())) > 0;
}

void TMemoryZorbel::Clear() {
    FName.clear();
    FAmount = 0;
    FMemo.clear();
    Inherited::Clear();
}

void TMemoryZorbel::Notification(TZNotificationType NotifyType, TZorbel* Zorbel) {
    Heard.append({NotifyType, Zorbel});
    Inherited::Notification(NotifyType, Zorbel);
}

void TMemoryZorbel::RefRemoveZorbelNotify(TZorbel* Zorbel) {
    if (FFriend == Zorbel)
        FFriend = nullptr;
}

void TMemoryZorbel::TCommit() {
    MemoryStore().Log.append(QStringLiteral("TCommit ") + KeyText(Key()));
    if (!MemoryStore().FailCommitKey.isEmpty() && MemoryStore().FailCommitKey == KeyText(Key()))
        throw EZorbelError(QStringLiteral("commit failed"));
    Inherited::TCommit();
}

void TMemoryZorbel::TRollback() {
    MemoryStore().Log.append(QStringLiteral("TRollback ") + KeyText(Key()));
    if (!MemoryStore().FailCommitKey.isEmpty() && MemoryStore().FailCommitKey == KeyText(Key()))
        throw EZorbelError(QStringLiteral("rollback failed"));
    Inherited::TRollback();
}

void TMemoryZorbel::Save(qint32 ObjectLevel) {
    MemoryStore().Log.append(QStringLiteral("Save ") + KeyText(Key()));
    if (MemoryStore().FailSave)
        throw EZorbelError(QStringLiteral("save failed"));
    TZorbelTransaction* T = Transaction();
    if (T->Active())
        T->ZorbelIncluded(this);
    TStart();
    try {
        const bool WasNew = IsNew();
        if (WasNew)
            StoreNewKey();
        MemoryStore().Records.insert(KeyText(Key()), {FName, FAmount, FMemo});
        if (WasNew)
            ZorbelSystem()->Cache()->AddZorbel(this);
        Inherited::Save(ObjectLevel);
    } catch (...) {
        if (!T->Active())
            TRollback();
        throw;
    }
    if (!T->Active())
        TCommit();
}

Z_IMPLEMENT_CLASS(TMemoryZorbelChild) {}

Z_IMPLEMENT_CLASS(TMemoryList) {}

void TMemoryList::Create(TZorbelClass ZorbelClass, TZorbel* Parent) {
    Rows.clear();
    FailSlice = false;
    RefuseEnd = false;
    NextRow = 0;
    Log.clear();
    Inherited::Create(ZorbelClass ? ZorbelClass : &TMemoryZorbel::ClassInfo(), Parent);
}

bool TMemoryList::BeginLoadList() {
    Log.append(QStringLiteral("Begin"));
    Inherited::BeginLoadList();
    NextRow = 0;
    return !Rows.empty();
}

bool TMemoryList::DoLoadList(int Amount, int Index) {
    Log.append(QStringLiteral("Slice %1").arg(Index));
    if (FailSlice)
        throw EZorbelError(QStringLiteral("slice failed"));
    const int RowCount = static_cast<int>(Rows.size());
    do {
        if (NextRow >= RowCount)
            break;
        _Add(Rows[static_cast<size_t>(NextRow++)], nullptr, -1);
    } while (Index >= 0 && Index >= EntryCount());
    Inherited::DoLoadList(Amount, Index);
    return NextRow < RowCount;
}

bool TMemoryList::EndLoadList() {
    Log.append(QStringLiteral("End"));
    if (RefuseEnd)
        return false;
    return Inherited::EndLoadList();
}

void TMemoryList::Initialize() {
    Log.append(QStringLiteral("Initialize"));
    Inherited::Initialize();
}

void TMemoryList::Finalize() {
    Log.append(QStringLiteral("Finalize"));
    Inherited::Finalize();
}

TMemoryList* NewMemoryList(const std::vector<Variant>& Rows, TZorbelClass Cls, TZorbel* Parent) {
    auto* List = static_cast<TMemoryList*>(NewZorbelList(&TMemoryList::ClassInfo(), Cls, Parent));
    List->Rows = Rows;
    return List;
}

TMemoryZorbel* NewMemoryZorbel(TZorbelClass Cls) { return static_cast<TMemoryZorbel*>(NewZorbel(Cls)); }

TMemoryZorbel* GetMemoryZorbel(const Variant& Key, TZorbelClass Cls) {
    return static_cast<TMemoryZorbel*>(ZorbelSystem()->GetZorbel(Cls, Key));
}

}  // namespace ztest
