// Tests of the class registry: registering pairs (all or none, the
// "already registered" texts), finding classes by name, enumerating, and
// unregistering (which frees the cached objects of a class without saving
// them, and never creates a system object).
#include "MemoryZorbel.h"
#include "StatusRecorder.h"
#include "ZorbelFixture.h"

#include "Z_Base.h"
#include "Z_Cache.h"
#include "Z_DsgnIntf.h"
#include "Z_System.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ztest;

namespace {

// Class records without C++ classes behind them: the registry only looks
// at a record's identity and name.
const TZorbelClassInfo ClassTA(QStringLiteral("TA"), &TZorbel::ClassInfo(), nullptr, nullptr);
// These records are distinct objects with names only. The registry tells them apart by address,
// not by name.
const TZorbelClassInfo ClassTB(QStringLiteral("TB"), &TZorbel::ClassInfo(), nullptr, nullptr);
const TZorbelClassInfo ClassTC(QStringLiteral("TC"), &TZorbel::ClassInfo(), nullptr, nullptr);
const TZorbelClassInfo ClassTNew(QStringLiteral("TNew"), &TZorbel::ClassInfo(), nullptr, nullptr);
// Other classes under names that are taken (as two packages may bring).
const TZorbelClassInfo OtherTa(QStringLiteral("Ta"), &TZorbel::ClassInfo(), nullptr, nullptr);
// OtherTB has exactly TB's name but is another record. Unregistering it must leave TB in place.
const TZorbelClassInfo OtherTB(QStringLiteral("TB"), &TZorbel::ClassInfo(), nullptr, nullptr);
const TZorbelClassInfo OtherTC(QStringLiteral("TC"), &TZorbel::ClassInfo(), nullptr, nullptr);
// Two records with one name, used to register both in a single call.
const TZorbelClassInfo TwinOne(QStringLiteral("TTwin"), &TZorbel::ClassInfo(), nullptr, nullptr);
const TZorbelClassInfo TwinTwo(QStringLiteral("TTwin"), &TZorbel::ClassInfo(), nullptr, nullptr);
const TZorbelListClassInfo ListTA(QStringLiteral("TAList"), &TZorbelList::ClassInfo(), nullptr, nullptr);
const TZorbelListClassInfo ListTB(QStringLiteral("TBList"), &TZorbelList::ClassInfo(), nullptr, nullptr);
const TZorbelListClassInfo ListTC(QStringLiteral("TCList"), &TZorbelList::ClassInfo(), nullptr, nullptr);

// These return record addresses. The tests compare registered classes by pointer identity.
TZorbelClass A() { return &ClassTA; }
TZorbelClass B() { return &ClassTB; }
TZorbelClass C() { return &ClassTC; }
TZorbelListClass AList() { return &ListTA; }
TZorbelListClass BList() { return &ListTB; }
TZorbelListClass CList() { return &ListTC; }

// A trivial list class with a C++ class behind it.
class TMemoryZorbelList : public TZorbelList {
    Z_DECLARE_CLASS(TMemoryZorbelList, TZorbelList)
protected:
    // The constructor is protected, so instances come only through the class record.
    TMemoryZorbelList() = default;
    ~TMemoryZorbelList() override = default;
};
Z_IMPLEMENT_CLASS(TMemoryZorbelList) {}

// These classes keep their records in MemoryStore. The unregistering tests inspect its log,
// records and destruction order.
TZorbelClass Memory() { return &TMemoryZorbel::ClassInfo(); }
TZorbelClass MemoryChild() { return &TMemoryZorbelChild::ClassInfo(); }
TZorbelListClass MemoryList() { return &TMemoryZorbelList::ClassInfo(); }

// "<class>: <message>" of the exception Fn raises ("" when none).
QString Raised(const std::function<void()>& Fn) {
    // Only Exception and its descendants are caught. Anything else propagates out of the test.
    try {
        Fn();
    } catch (const Exception& E) {
        return E.ClassName() + QStringLiteral(": ") + E.Message();
    }
    return QString();
}

// The registered class names in order.
QStringList Registered() {
    QStringList Names;
    for (int I = 0; I < ZGetRegisteredClassCount(); ++I)
        Names.append(ZGetRegisteredZorbelClass(I)->ClassName());
    return Names;
}

void UnregisterAll() {
    // Always removes the class at index 0, so the loop ends once the count reaches 0 or an
    // unregister raises.
    while (ZGetRegisteredClassCount() > 0)
        ZUnRegisterClass({ZGetRegisteredZorbelClass(0)});
}

// The registry starts and ends every test empty, with a system object.
class RegistryTest : public ZorbelFixture {
protected:
    void SetUp() override {
        ZorbelFixture::SetUp();
        UnregisterAll();
        // Marking after the clearing means Debug.Lines() in each test holds only the lines written
        // since, not the unregister lines above.
        Debug.Mark();
    }
    void TearDown() override {
        UnregisterAll();
        ZorbelFixture::TearDown();
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Before anything was registered.

TEST(RegistryStart, NothingRegisteredAnswersZeroAndNil) {
    // As after the package's first load: the finalization frees the
    // registry, the next start has none.
    ZRegisterClass({A()}, {AList()});
    // Finalizing frees the registry and Initialize does not create one. Lookups then answer 0 and
    // nil instead of raising.
    Z_DsgnIntf_Finalize();
    Z_DsgnIntf_Initialize();
    EXPECT_EQ(ZGetRegisteredClassCount(), 0);
    for (int Index : {-1, 0, 5}) {
        EXPECT_EQ(ZGetRegisteredZorbelClass(Index), nullptr);
        EXPECT_EQ(ZGetRegisteredZorbelListClass(Index), nullptr);
    }
    EXPECT_EQ(ZFindZorbelClass(QStringLiteral("TA")), nullptr);
    EXPECT_EQ(ZFindZorbelListClass(QStringLiteral("TA")), nullptr);
    ZUnRegisterClass({A()});  // no registry: nothing happens
    EXPECT_EQ(ZGetRegisteredClassCount(), 0);
}

// ---------------------------------------------------------------------------
// Registering.

TEST_F(RegistryTest, PairsAreRegisteredInOrderWithTheirLines) {
    // Classes are kept in call order, and each list class stays paired by index with its class.
    ZRegisterClass({A(), B()}, {AList(), BList()});
    ZRegisterClass({C()}, {CList()});
    EXPECT_EQ(Registered(), QStringList({"TA", "TB", "TC"}));
    EXPECT_EQ(ZGetRegisteredZorbelListClass(1), BList());
    EXPECT_EQ(Debug.Lines(), QStringList({"ZRegisterClass: [TA] registered", "ZRegisterClass: [TB] registered",
                                          "ZRegisterClass: [TC] registered"}));
    // Once a registry exists, out-of-range indexes raise EListError, unlike the nil answers
    // without one.
    EXPECT_EQ(Raised([] { ZGetRegisteredZorbelClass(3); }), QStringLiteral("EListError: List index out of bounds (3)"));
    EXPECT_EQ(Raised([] { ZGetRegisteredZorbelListClass(-1); }),
              QStringLiteral("EListError: List index out of bounds (-1)"));
}

TEST_F(RegistryTest, FindingIgnoresCase) {
    ZRegisterClass({A(), B()}, {AList(), BList()});
    // Name lookup ignores case. The list class is found through its zorbel class's name, not its
    // own.
    EXPECT_EQ(ZFindZorbelClass(QStringLiteral("tb")), B());
    EXPECT_EQ(ZFindZorbelListClass(QStringLiteral("TB")), BList());
    EXPECT_EQ(ZFindZorbelClass(QStringLiteral("TBList")), nullptr);  // list classes are not found by name
    EXPECT_EQ(ZFindZorbelClass(QStringLiteral("TX")), nullptr);
    EXPECT_EQ(ZFindZorbelListClass(QStringLiteral("TX")), nullptr);
}

TEST_F(RegistryTest, AlreadyRegisteredNamesAreListedAndNothingIsRegistered) {
    // Every case is refused whole, so TNew never gets registered. The message names the taken
    // classes in call order, spelled as given ("Ta"): one uses "is", two use "and", three use
    // commas and "and".
    ZRegisterClass({A(), B(), C()}, {AList(), BList(), CList()});
    const TZorbelClassInfo& OtherA = OtherTa;  // the same name but for case
    const TZorbelClassInfo& OtherB = OtherTB;
    const TZorbelClassInfo& OtherC = OtherTC;
    const TZorbelClassInfo& New = ClassTNew;
    struct {
        std::vector<TZorbelClass> Classes;
        QString Message;
    } const Cases[] = {
        {{&OtherA}, "EZDesignError: Zorbel class Ta is already registered."},
        {{&New, &OtherC}, "EZDesignError: Zorbel class TC is already registered."},
        {{&OtherA, &New, &OtherC}, "EZDesignError: Zorbel classes Ta and TC are already registered."},
        {{&OtherA, &OtherB, &OtherC}, "EZDesignError: Zorbel classes Ta, TB and TC are already registered."},
        {{&OtherC, &New, &OtherB, &OtherA},
         "EZDesignError: Zorbel classes TC, TB and Ta are already registered."},
    };
    for (const auto& Case : Cases) {
        // The list vector only matches the class count, so the size check passes and the name
        // check decides.
        const std::vector<TZorbelListClass> Lists(Case.Classes.size(), AList());
        EXPECT_EQ(Raised([&] { ZRegisterClass(Case.Classes, Lists); }), Case.Message);
        EXPECT_EQ(Registered(), QStringList({"TA", "TB", "TC"})) << Case.Message.toStdString();
    }
    EXPECT_EQ(ZFindZorbelClass(QStringLiteral("TNew")), nullptr);
}

TEST_F(RegistryTest, TwoClassesOfOneNameInOneCallAreBothRegistered) {
    // Names are checked only against earlier registrations, not within one call. Finding "TTwin"
    // answers TwinOne for the class, but BList, the second pair's, for the list class.
    ZRegisterClass({&TwinOne, &TwinTwo}, {AList(), BList()});
    EXPECT_EQ(ZGetRegisteredClassCount(), 2);
    EXPECT_EQ(ZFindZorbelClass(QStringLiteral("TTwin")), &TwinOne);
    EXPECT_EQ(ZFindZorbelListClass(QStringLiteral("TTwin")), BList());
}

TEST_F(RegistryTest, BadArgumentsRegisterNothing) {
    // Size mismatches raise ERangeError and a nil class raises EZDesignError with its index. Each
    // is rejected before anything registers or any line is written.
    EXPECT_EQ(Raised([] { ZRegisterClass({A(), B()}, {AList()}); }),
              QStringLiteral("ERangeError: ZRegisterClass: the number of classes (2) differs from the number of list classes (1)"));
    EXPECT_EQ(Raised([] { ZRegisterClass({A()}, {AList(), BList()}); }),
              QStringLiteral("ERangeError: ZRegisterClass: the number of classes (1) differs from the number of list classes (2)"));
    EXPECT_EQ(Raised([] { ZRegisterClass({A(), nullptr}, {AList(), BList()}); }),
              QStringLiteral("EZDesignError: ZRegisterClass: the class at index 1 is nil"));
    EXPECT_EQ(ZGetRegisteredClassCount(), 0);
    EXPECT_TRUE(Debug.Containing(QStringLiteral("ZRegisterClass: [")).isEmpty());
    // A nil list class is accepted.
    ZRegisterClass({A()}, {nullptr});
    EXPECT_EQ(ZFindZorbelClass(QStringLiteral("TA")), A());
    EXPECT_EQ(ZFindZorbelListClass(QStringLiteral("TA")), nullptr);
}

// ---------------------------------------------------------------------------
// Unregistering.

TEST_F(RegistryTest, UnregisteringRemovesPairsByIdentity) {
    ZRegisterClass({A(), B(), C()}, {AList(), BList(), CList()});
    Debug.Mark();
    // Removal goes by identity: OtherTB is skipped, and lines follow the argument order, TC then
    // TA.
    ZUnRegisterClass({&OtherTB, C(), A()});  // another class named TB is not TB
    EXPECT_EQ(Registered(), QStringList({"TB"}));
    EXPECT_EQ(ZGetRegisteredZorbelListClass(0), BList());
    EXPECT_EQ(Debug.Lines(),
              QStringList({"ZUnRegisterClass: [TC] unregistered", "ZUnRegisterClass: [TA] unregistered"}));
    Debug.Mark();
    ZUnRegisterClass({C()});  // no longer registered: no line
    EXPECT_TRUE(Debug.Lines().isEmpty());
    // A name freed by unregistering can be registered again.
    ZRegisterClass({A()}, {AList()});
    EXPECT_EQ(Registered(), QStringList({"TB", "TA"}));
}

TEST_F(RegistryTest, UnregisteringFreesTheClassCachedObjectsWithoutSavingThem) {
    ZRegisterClass({Memory(), MemoryChild()}, {MemoryList(), MemoryList()});
    // LoadRange loads keys 1 and 2 as TMemoryZorbel and key 3 as its descendant.
    QList<TMemoryZorbel*> Objects = LoadRange(1, 2);
    LoadRange(3, 3, MemoryChild());
    Objects[0]->SetName(QStringLiteral("changed"));
    ASSERT_TRUE(Objects[0]->IsModified());
    // Even with lcaSaveChanges, unregistering frees without saving.
    Z_LIBRARYCLOSEACTION = lcaSaveChanges;  // even so: nothing is saved
    MemoryStore().Log.clear();

    ZUnRegisterClass({Memory()});

    EXPECT_TRUE(MemoryStore().LogOf(QStringLiteral("Save")).isEmpty());
    EXPECT_EQ(MemoryStore().Records.value(QStringLiteral("1")).Name, QStringLiteral("Name1"));
    // Objects are destroyed newest first, 2 then 1, and the store keeps Name1 unchanged.
    EXPECT_EQ(MemoryStore().Destructed, QStringList({"2", "1"}));
    EXPECT_EQ(Cache->FindZorbelKey(Memory(), Variant(qint32(1))), nullptr);
    // Exactly the class: the descendant's objects stay cached.
    EXPECT_NE(Cache->FindZorbelKey(MemoryChild(), Variant(qint32(3))), nullptr);
    EXPECT_EQ(Registered(), QStringList({"TMemoryZorbelChild"}));
}

TEST_F(RegistryTest, ARefusedDestructionLeavesThatClassAndTheLaterOnesRegistered) {
    ZRegisterClass({A(), Memory(), B()}, {AList(), MemoryList(), BList()});
    // _AddRef holds key 1, so freeing TMemoryZorbel's objects is refused.
    TMemoryZorbel* Held = LoadRange(1, 1).front();
    Held->_AddRef();
    // Classes are removed in argument order. TA goes first, then EAbort stops at TMemoryZorbel, so
    // it and TB stay registered and the held object stays cached.
    EXPECT_EQ(Raised([] { ZUnRegisterClass({A(), Memory(), B()}); }), QStringLiteral("EAbort: Operation aborted"));
    EXPECT_EQ(Registered(), QStringList({"TMemoryZorbel", "TB"}));
    EXPECT_EQ(Cache->FindZorbelKey(Memory(), Variant(qint32(1))), Held);
    // Once released, the object can be freed, so the rest unregister and the cache empties.
    Held->_Release();
    ZUnRegisterClass({Memory(), B()});
    EXPECT_EQ(ZGetRegisteredClassCount(), 0);
    EXPECT_EQ(Cache->TotalCount(), 0);
}

TEST(RegistryWithoutSystem, UnregisteringCreatesNoSystemObject) {
    // The existing system object is freed first, so the test can see whether registering or
    // unregistering creates a new one.
    if (ZorbelSystemPresent())
        ZorbelSystem()->Free();
    ASSERT_FALSE(ZorbelSystemPresent());
    // This test has no fixture, so lines are collected by its own TDebugLines.
    TDebugLines Debug;
    ZRegisterClass({Memory()}, {MemoryList()});
    ZUnRegisterClass({Memory()});
    EXPECT_FALSE(ZorbelSystemPresent());
    EXPECT_EQ(ZGetRegisteredClassCount(), 0);
    EXPECT_EQ(Debug.Count(QStringLiteral("ZUnRegisterClass: [TMemoryZorbel] unregistered")), 1);
}
