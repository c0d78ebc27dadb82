// Tests of TMethod: calling, equality by object and member, and the
// object a method belongs to.
#include "Method.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Exercises TMethod, a callable that binds an object to a member function or holds a plain
// function, through two listener classes. TListener records Changed calls in Log and Other calls
// in Others. TLoudListener overrides the virtual Twice so that dynamic dispatch can be seen. The
// fixture owns two separate listeners, A and B, through TOwnedPtr. The tests cover calling the
// member on its bound object, equality by object and member in both operand orders, virtual
// members comparing by slot, plain functions equal only to their copies, unassigned methods, and
// dropping an object's handlers from a list by Object().
class TListener : public TObject {
    Z_DECLARE_CLASS(TListener, TObject)
public:
    TListener() = default;
    void Changed(TObject* Sender) { Log.push_back(Sender); }
    void Other(TObject*) { ++Others; }
    virtual int Twice(int V) { return 2 * V; }
    int Peek(int V) const { return V + Others; }

    std::vector<TObject*> Log;
    int Others = 0;
};

class TLoudListener : public TListener {
    Z_DECLARE_CLASS(TLoudListener, TListener)
public:
    int Twice(int V) override { return 20 * V; }
};

}  // namespace

Z_IMPLEMENT_CLASS(TListener) {}
Z_IMPLEMENT_CLASS(TLoudListener) {}

namespace {

struct MethodTest : ::testing::Test {
    TOwnedPtr<TListener> A{new TListener};
    TOwnedPtr<TListener> B{new TListener};
};

TEST_F(MethodTest, CallsTheMemberOfItsObject) {
    TNotifyEvent E = MakeMethod(A.get(), &TListener::Changed);
    ASSERT_TRUE(E.Assigned());
    EXPECT_EQ(E.Object(), A.get());
    // B is only the Sender argument; the call runs on A, so only A's Log grows.
    E(B.get());
    ASSERT_EQ(A->Log.size(), 1u);
    EXPECT_EQ(A->Log[0], B.get());
    EXPECT_TRUE(B->Log.empty());

    TMethod<int(int)> Peek(A.get(), &TListener::Peek);  // const member
    A->Others = 3;
    // The const member reads Others when it is called, not when it is bound: 4 + 3 gives 7.
    EXPECT_EQ(Peek(4), 7);
}

TEST_F(MethodTest, EqualityComparesObjectAndMember) {
    const TNotifyEvent AChanged = MakeMethod(A.get(), &TListener::Changed);
    struct Case {
        TNotifyEvent Other;
        bool Equal;
        const char* What;
    };
    const Case Cases[] = {
        {MakeMethod(A.get(), &TListener::Changed), true, "same object, same member"},
        {TNotifyEvent(A.get(), &TListener::Changed), true, "built by the constructor"},
        {MakeMethod(A.get(), &TListener::Other), false, "same object, other member"},
        {MakeMethod(B.get(), &TListener::Changed), false, "other object, same member"},
        {TNotifyEvent(), false, "unassigned"},
        {TNotifyEvent([](TObject*) {}), false, "plain function"},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(AChanged == C.Other, C.Equal) << C.What;
        EXPECT_EQ(C.Other == AChanged, C.Equal) << C.What;
    }
    TNotifyEvent Copy = AChanged;
    EXPECT_TRUE(Copy == AChanged);
    EXPECT_TRUE(TNotifyEvent() == TNotifyEvent(nullptr));
}

// Both member pointers name the same virtual slot, so the methods compare equal. Calling either
// one dispatches to the override: 2 gives 40, not 4.
TEST_F(MethodTest, VirtualMembersCompareBySlotAndDispatchDynamically) {
    TOwnedPtr<TLoudListener> Loud(new TLoudListener);
    const TMethod<int(int)> ViaBase = MakeMethod(Loud.get(), &TListener::Twice);
    const TMethod<int(int)> ViaDerived = MakeMethod(Loud.get(), &TLoudListener::Twice);
    EXPECT_EQ(ViaBase(2), 40);
    EXPECT_TRUE(ViaBase == ViaDerived);
    EXPECT_FALSE(ViaBase == MakeMethod(A.get(), &TListener::Twice));
    EXPECT_EQ(MakeMethod(A.get(), &TListener::Twice)(2), 4);
}

// Two lambdas with identical bodies are still different functions; only a copy of F compares equal
// to F. A null function pointer or a null object yields an unassigned method, and calling an
// unassigned method throws EInvalidOperation.
TEST_F(MethodTest, PlainFunctionsEqualOnlyTheirCopies) {
    int Calls = 0;
    const TNotifyEvent F([&Calls](TObject*) { ++Calls; });
    const TNotifyEvent Copy = F;
    const TNotifyEvent Same([&Calls](TObject*) { ++Calls; });
    EXPECT_EQ(F.Object(), nullptr);
    EXPECT_TRUE(F == Copy);
    EXPECT_FALSE(F == Same);
    Copy(nullptr);
    F(nullptr);
    EXPECT_EQ(Calls, 2);

    void (*Null)(TObject*) = nullptr;
    EXPECT_FALSE(TNotifyEvent(Null).Assigned());
    EXPECT_FALSE(TNotifyEvent(static_cast<TListener*>(nullptr), &TListener::Changed).Assigned());
    EXPECT_THROW(TNotifyEvent()(nullptr), EInvalidOperation);
}

TEST_F(MethodTest, ListsDropTheEntriesOfAnObject) {
    // What an event queue does when an object goes away.
    std::vector<TNotifyEvent> Handlers = {
        MakeMethod(A.get(), &TListener::Changed), MakeMethod(B.get(), &TListener::Changed),
        MakeMethod(A.get(), &TListener::Other), TNotifyEvent([](TObject*) {})};
    // Both entries bound to A, Changed and Other, are removed. The plain function has a null
    // Object() and stays.
    std::erase_if(Handlers, [&](const TNotifyEvent& H) { return H.Object() == A.get(); });
    ASSERT_EQ(Handlers.size(), 2u);
    EXPECT_TRUE(Handlers[0] == MakeMethod(B.get(), &TListener::Changed));
    // std::find relies on TMethod's operator== to match by object and member.
    const auto It = std::find(Handlers.begin(), Handlers.end(), MakeMethod(B.get(), &TListener::Changed));
    EXPECT_EQ(It, Handlers.begin());
}

}  // namespace
