// ZorbelFixture.h - a GoogleTest fixture for tests of persistent objects:
// a system object, an empty memory store, a fixed clock on request, and a
// clean cache, transaction and settings after each test.
#pragma once

#include "MemoryZorbel.h"
#include "StatusRecorder.h"
#include "Tick.h"
#include "Z_Base.h"
#include "Z_Cache.h"
#include "Z_Consts.h"
#include "Z_System.h"
#include "Z_Transaction.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace ztest {

class ZorbelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        MemoryStore().Reset();
        System = ZorbelSystem();
        Cache = System->Cache();
        Debug.Mark();
    }

    void TearDown() override {
        while (Transaction()->Active())
            Transaction()->Rollback();
        FreeLists();
        if (ZorbelSystemPresent() && ZorbelSystem()->Cache()) {
            Z_LIBRARYCLOSEACTION = lcaDiscardChanges;
            ZorbelSystem()->Cache()->ClearAll();
            QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0);
        }
        Z_LIBRARYCLOSEACTION = lcaSaveChanges;
        Z_EXPIRATIONTIMEMS = Z_DEFAULT_EXPIRATIONTIMEMS;
        Z_CACHEMINSIZE = Z_DEFAULT_CACHEMINSIZE;
        Z_CACHEMAXSIZE = Z_DEFAULT_CACHEMAXSIZE;
        Z_LIST_MINCAPACITY = Z_DEFAULT_LIST_MINCAPACITY;
        SetTickSource({});
        MemoryStore().Reset();
    }

    // Frees every list still registered with the system object, so that no
    // list of one test is seen by the next. A list that refuses (monitors,
    // counted references) is a test's fault: it is reported and left.
    void FreeLists() {
        if (!ZorbelSystemPresent())
            return;
        TList* Lists = ZorbelSystem()->ZorbelLists();
        while (Lists && Lists->Count() > 0) {
            TObject* Obj = static_cast<TObject*>(Lists->Last());
            TZorbelList* List = Obj->As<TZorbelList>();
            if (!List || !List->Free(false)) {
                ADD_FAILURE() << "a list still registered could not be freed";
                Lists->Remove(Obj);
            }
        }
    }

    // The clock stands at Now until moved (SetTickSource).
    void FixClock(quint32 Now) {
        Clock = Now;
        SetTickSource([this] { return Clock; });
    }

    // Stores records 1..N ("Name<n>", amount n) and loads them through GetZorbel.
    QList<TMemoryZorbel*> LoadRange(int From, int To, TZorbelClass Cls = &TMemoryZorbel::ClassInfo()) {
        QList<TMemoryZorbel*> Result;
        for (int I = From; I <= To; ++I) {
            MemoryStore().Put(Variant(qint32(I)), QStringLiteral("Name%1").arg(I), I);
            Result.append(GetMemoryZorbel(Variant(qint32(I)), Cls));
        }
        return Result;
    }

    TZorbelSystem* System = nullptr;
    TZorbelCache* Cache = nullptr;
    TDebugLines Debug;
    quint32 Clock = 0;
};

}  // namespace ztest
