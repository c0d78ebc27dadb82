// ZorbelSetFixture.h - the fixture of the TZorbelSet tests: sets made at
// design time, lists over stored rows, raised-exception texts.
#pragma once
#include "MemoryZorbel.h"
#include "PropZorbel.h"
#include "StatusRecorder.h"
#include "ZorbelFixture.h"

#include "Z_DataSet.h"
#include "Z_DsgnIntf.h"
#include "Z_Utils.h"

#include "Exceptions.h"

#include <gtest/gtest.h>

namespace ztest {

inline Variant K(int I) { return Variant(qint32(I)); }

class ZorbelSetTest : public ZorbelFixture {
protected:
    void SetUp() override {
        ZorbelFixture::SetUp();
        ZRegisterClass({&TMemoryZorbel::ClassInfo()}, {&TMemoryList::ClassInfo()});
    }
    void TearDown() override {
        Sets.clear();
        ZUnRegisterClass({&TMemoryZorbel::ClassInfo()});
        ZorbelFixture::TearDown();
    }
    TZorbelSet* NewSet(TClass Cls = &TZorbelSet::ClassInfo()) {
        auto* S = NewInstanceOf<TZorbelSet>(Cls);
        S->Create(nullptr);
        Sets.emplace_back(S);
        return S;
    }
    // A list over rows 1..N (stored objects "N1".."Nn", Amount = key x 10).
    TMemoryList* Rows(int N) {
        std::vector<Variant> Keys;
        for (int I = 1; I <= N; ++I) {
            MemoryStore().Put(K(I), QStringLiteral("N%1").arg(I), I * 10, QStringLiteral("memo %1").arg(I));
            Keys.push_back(K(I));
        }
        TMemoryList* L = NewMemoryList(Keys);
        LoadAll(L);
        return L;
    }
    // L will be read at once when the set activates it (no read-ahead),
    // so its count is final.
    static void LoadAll(TZorbelList* L) { L->SetReadAhead(false); }
    template <class F>
    static QString Raised(F&& Fn) {
        try {
            Fn();
        } catch (const Exception& E) {
            return E.ClassName() + QStringLiteral(": ") + E.Message();
        }
        return QString();
    }
    std::vector<TOwnedPtr<TZorbelSet>> Sets;
};

}  // namespace ztest
