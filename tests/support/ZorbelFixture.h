// ZorbelFixture.h - a GoogleTest fixture for tests of persistent objects:
// a system object, an empty memory store, a fixed clock on request, and a
// clean cache, transaction and settings after each test.
#pragma once

#include "MemoryZorbel.h"
#include "StatusRecorder.h"
#include "Tick.h"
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
