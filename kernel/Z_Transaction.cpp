// Z_Transaction.cpp - nestable transactions over persistent objects.
#include "Z_Transaction.h"

#include "Z_Base.h"
#include "Z_Cache.h"
#include "Z_Debug.h"
#include "Z_Utils.h"

#include <exception>

// The process-wide transaction (created by the first Transaction() call,
// never freed).
TZorbelTransaction* ZorbelTransactionDetail::TheTransaction = nullptr;
using ZorbelTransactionDetail::TheTransaction;

namespace {

int UnitUsers = 0;  // modules that use the unit; the first and last do the work


const QString CrLf = QStringLiteral("\r\n");

// Writes the failure of a hook of Zorbel: the first line (a format taking
// class name and key text), "<exception class>: <message>", and, when
// given, the closing advice, joined by CR LF. Inside a catch handler.
void ReportHookFailure(const char* FirstLine, TZorbel* Zorbel, const char* Advice) noexcept {
    try {
        QString ExceptionClass;
        QString Message;
        ZCurrentExceptionText(ExceptionClass, Message);
        QString Text = QString::fromUtf8(FirstLine) + CrLf + QString::fromUtf8(RSF_TRANSACTION_EXCEPTION);
        if (Advice)
            Text += CrLf + QString::fromUtf8(Advice);
        DbgReport(Text, {Zorbel->ClassName(), KeyToStr(Zorbel->Key()), ExceptionClass, Message});
    } catch (...) {
        // Reporting must not end the transaction's work.
    }
}

// ZorbelIncluded's complaint about a nil object, out of its way.
[[gnu::cold, gnu::noinline]] void ReportNilZorbel() {
    DbgReport(QString::fromUtf8(RS_TRANSACTION_NILZORBEL));
}

// Gives back the transaction's hold on Zorbel. An object that the cache let
// go while it was held (emptying a class cache could not free it), that
// nobody holds any more and that is still stored returns to the cache, which
// owns every stored object: it is neither lost nor freed under a caller that
// still has its address. Should the cache meanwhile hold another object
// with its key, that one stands for the record and this stale copy is freed,
// and so it is when no cache exists any more. (An object that became new
// again belongs to the code that created it.)
void ReleaseEnlisted(TZorbel* Zorbel) {
    if (Zorbel->_Release() != 0 || !ZorbelLetGoByCacheHas(Zorbel) || Zorbel->IsNew()) [[likely]]
        return;
    ZorbelForgetLetGo(Zorbel);
    TZorbelCache* Cache = ZorbelSystemPresent() ? ZorbelSystem()->Cache() : nullptr;
    if (Cache) {
        const TZorbel* Cached = Cache->FindZorbelKey(&Zorbel->ZorbelClass(), Zorbel->Key());
        if (Cached == Zorbel)
            return;
        if (!Cached) {
            Cache->AddZorbel(Zorbel);
            return;
        }
    }
    Zorbel->Destroy();
}

}  // namespace

Z_IMPLEMENT_CLASS(TZorbelTransaction) {}

void TZorbelTransaction::Create() {
    FAutoCommit = true;
    FZorbels.clear();
    FLevel = 0;
}

TZorbelTransaction::~TZorbelTransaction() {
    if (FLevel >= 1)
        DbgReport(QString::fromUtf8(RS_TRANSACTION_DESTROYRUNNING));
    std::vector<TZorbel*> Enlisted;
    Enlisted.swap(FZorbels);
    for (TZorbel* Zorbel : Enlisted) {
        try {
            ReleaseEnlisted(Zorbel);
        } catch (...) {
            // A destructor never throws.
        }
    }
}

void TZorbelTransaction::ZorbelIncluded(TZorbel* Zorbel) {
    if (!Zorbel) [[unlikely]] {
        ReportNilZorbel();
        return;
    }
    // (The storage grown out of line, so the usual call keeps a small frame.)
    if (FZorbels.size() != FZorbels.capacity()) [[likely]]
        FZorbels.push_back(Zorbel);
    else
        AppendGrowing(Zorbel);
    Zorbel->_AddRef();
    // The class's storage transaction is started by its first object only.
    const TZorbelClassInfo& Cls = Zorbel->ZorbelClass();
    if (!Cls.TransactionRunning()) [[unlikely]]
        Cls.TransactionStart();
}

void TZorbelTransaction::AppendGrowing(TZorbel* Zorbel) { FZorbels.push_back(Zorbel); }

void TZorbelTransaction::Start() { ++FLevel; }

void TZorbelTransaction::Commit() {
    if (!Decrement(QStringLiteral("Commit")) || FLevel > 0)
        return;  // misuse, or an inner commit: only the level closes
    Finish(true);
}

void TZorbelTransaction::Rollback() {
    if (!Decrement(QStringLiteral("Rollback")) || FLevel > 0)
        return;
    Finish(false);
}

bool TZorbelTransaction::Decrement(const QString& MethodName) {
    if (FLevel == 0) {
        DbgReport(QString::fromUtf8(RSF_TRANSACTION_NOTRUNNING), {MethodName});
        return false;
    }
    --FLevel;
    return true;
}

TZorbel* TZorbelTransaction::Zorbels(int Index) const {
    if (Index < 0 || Index >= ZorbelCount())
        throw ERangeError(QStringLiteral("Range check error"));
    return FZorbels[static_cast<size_t>(Index)];
}

void TZorbelTransaction::Finish(bool Commit) {
    // The objects enlisted so far are finished; one that a hook enlists
    // meanwhile waits for the next outermost Commit or Rollback.
    std::vector<TZorbel*> Enlisted;
    Enlisted.swap(FZorbels);
    // A storage commit that fails has lost what the storage held: from then
    // on the objects roll back (so none claims a row the store does not
    // have), and the failure is raised once every object is finished.
    std::exception_ptr StorageFailure;
    for (auto It = Enlisted.rbegin(); It != Enlisted.rend(); ++It) {
        TZorbel* Zorbel = *It;
        const TZorbelClassInfo& Cls = Zorbel->ZorbelClass();
        // 1. The storage transaction of the object's class (the finish of
        //    the first of its objects here ends it, so it is rarely running).
        try {
            if (Cls.TransactionRunning()) [[unlikely]] {
                if (Commit)
                    Cls.TransactionCommit();
                else
                    Cls.TransactionRollback();
            }
        } catch (...) {
            ReportHookFailure(Commit ? RSF_TRANSACTION_STORAGECOMMITERROR : RSF_TRANSACTION_STORAGEROLLBACKERROR,
                              Zorbel, nullptr);
            if (!Commit)
                continue;  // the object's own hook is skipped
            StorageFailure = std::current_exception();
            Commit = false;
            try {
                if (Cls.TransactionRunning())
                    Cls.TransactionRollback();
            } catch (...) {
                ReportHookFailure(RSF_TRANSACTION_STORAGEROLLBACKERROR, Zorbel, nullptr);
            }
        }
        // 2. The object's own transaction.
        try {
            if (Commit)
                Zorbel->TCommit();
            else
                Zorbel->TRollback();
        } catch (...) {
            ReportHookFailure(Commit ? RSF_TRANSACTION_COMMITERROR : RSF_TRANSACTION_ROLLBACKERROR, Zorbel,
                              Commit ? RS_TRANSACTION_REVIEWCOMMIT : RS_TRANSACTION_REVIEWROLLBACK);
        }
    }
    // 3. The transaction holds none of them any more.
    for (TZorbel* Zorbel : Enlisted) {
        try {
            ReleaseEnlisted(Zorbel);
        } catch (...) {
            // _Release reports its own misuse; nothing may stop the others.
        }
    }
    if (StorageFailure)
        std::rethrow_exception(StorageFailure);
}

TZorbelTransaction* ZorbelTransactionDetail::CreateTransaction() {
    if (!TheTransaction) {
        TZorbelTransaction* T = NewInstanceOf<TZorbelTransaction>();
        T->Create();
        TheTransaction = T;
    }
    return TheTransaction;
}

void Z_Transaction_Initialize() {
    if (UnitUsers++ > 0)
        return;
}

void Z_Transaction_Finalize() {
    if (UnitUsers == 0 || --UnitUsers > 0)
        return;
    // The process-wide transaction lives until the process ends.
}
