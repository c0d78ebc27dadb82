// Tests of TComponent: ownership and its destruction order, notifications,
// free notifications, names, and TPersistent's Assign error.
#include "Classes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Readable QString output in failure messages.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace {

// Global because destructors and Notification both write to it and have no other way to reach the
// test. SetUp clears it before each test.
QStringList GLog;  // destructions and notifications, in order

// Logs its destruction; may refuse it, or free another component first.
class TLogged : public TComponent {
    Z_DECLARE_CLASS(TLogged, TComponent)
public:
    // Refuse calls Abort before any other step. The refusing test relies on this to find the
    // component still alive with its name intact.
    void Destroy() override {
        if (Refuse)
            Abort();
        if (FreeFirst) {
            TComponent* Victim = FreeFirst;
            // The field is cleared before Free so that reaching Destroy again cannot free the same
            // victim a second time.
            FreeFirst = nullptr;
            Victim->Free();
        }
        Inherited::Destroy();
    }

    // Set by a test to make Destroy call Abort.
    bool Refuse = false;
    // Component that Destroy frees before running the inherited destruction.
    TComponent* FreeFirst = nullptr;
    // When set, every Notification is logged as "receiver:ins|rem subject".
    bool LogNotifications = false;
    TComponent* FreeOnRemove = nullptr;  // frees it when told it is removed

protected:
    // Protected, so tests end a component only through Free. The "~Name" entries record the order
    // of destruction.
    ~TLogged() override { GLog << QStringLiteral("~") + Name(); }
    void Notification(TComponent* AComponent, TOperation Operation) override {
        if (LogNotifications)
            GLog << QStringLiteral("%1:%2 %3")
                        .arg(Name(), Operation == opInsert ? QStringLiteral("ins") : QStringLiteral("rem"),
                             AComponent->Name());
        // Cleared before Free, like FreeFirst, so a later removal notice cannot free the component
        // again.
        if (Operation == opRemove && AComponent == FreeOnRemove) {
            FreeOnRemove = nullptr;
            AComponent->Free();
        }
        Inherited::Notification(AComponent, Operation);
    }
};

}  // namespace

Z_IMPLEMENT_CLASS(TLogged) {}

namespace {

// Builds a component in two steps. NewInstanceOf allocates it, SetName names it, and Create(Owner)
// joins the owner. Naming first means the insertion notices already log the name.
TLogged* NewLogged(TComponent* Owner, const char* Name) {
    TLogged* C = NewInstanceOf<TLogged>();
    C->SetName(QString::fromLatin1(Name));  // named before joining the owner
    C->Create(Owner);
    return C;
}

struct ComponentTest : ::testing::Test {
    void SetUp() override { GLog.clear(); }
};

// The owned list is [Sys,A,B,C], with Sys inserted at index 0, so B sits at index 2. Free destroys
// from the last index down to the first, then the owner itself.
TEST_F(ComponentTest, OwnerDestroysItsComponentsLastFirst) {
    TLogged* Owner = NewLogged(nullptr, "Owner");
    NewLogged(Owner, "A");
    TLogged* B = NewLogged(Owner, "B");
    NewLogged(Owner, "C");
    TLogged* Sys = NewInstanceOf<TLogged>();
    Sys->SetName(QStringLiteral("Sys"));
    Owner->InsertComponentAt(Sys, 0);  // destroyed last
    ASSERT_EQ(Owner->ComponentCount(), 4);
    EXPECT_EQ(Owner->Components(0), Sys);
    EXPECT_EQ(B->ComponentIndex(), 2);
    EXPECT_EQ(B->Owner(), Owner);

    Owner->Free();
    EXPECT_EQ(GLog, QStringList({"~C", "~B", "~A", "~Sys", "~Owner"}));
}

// C is destroyed first and frees A from its Destroy, so ~A comes before ~C. The owner must then
// skip A, which is no longer in its list, and go on with B.
TEST_F(ComponentTest, ComponentFreeingASiblingDuringDestructionIsNotDestroyedTwice) {
    TLogged* Owner = NewLogged(nullptr, "Owner");
    TLogged* A = NewLogged(Owner, "A");
    NewLogged(Owner, "B");
    TLogged* C = NewLogged(Owner, "C");
    C->FreeFirst = A;  // C frees A, which is still in the owner's list

    Owner->Free();
    EXPECT_EQ(GLog, QStringList({"~A", "~C", "~B", "~Owner"}));
}

// B's Abort stops only B. The owner finishes with C, A and itself, and B ends up without an owner.
// Once Refuse is cleared, a second Free succeeds.
TEST_F(ComponentTest, RefusingComponentIsLeftAliveWithoutOwner) {
    TLogged* Owner = NewLogged(nullptr, "Owner");
    NewLogged(Owner, "A");
    TLogged* B = NewLogged(Owner, "B");
    NewLogged(Owner, "C");
    B->Refuse = true;

    Owner->Free();
    EXPECT_EQ(GLog, QStringList({"~C", "~A", "~Owner"}));
    EXPECT_EQ(B->Owner(), nullptr);
    EXPECT_EQ(B->Name(), QStringLiteral("B"));  // intact

    B->Refuse = false;
    B->Free();
    EXPECT_EQ(GLog.last(), QStringLiteral("~B"));
}

// An insertion is announced to the owner and then to the components it owns. X does not log yet,
// so only two entries appear. On removal the order is the owner, X itself, then the remaining
// components.
TEST_F(ComponentTest, InsertAndRemoveNotifyTheOwnerAndItsComponents) {
    TLogged* Owner = NewLogged(nullptr, "Owner");
    TLogged* Watcher = NewLogged(Owner, "Watcher");
    Owner->LogNotifications = true;
    Watcher->LogNotifications = true;

    TLogged* X = NewLogged(Owner, "X");
    EXPECT_EQ(GLog, QStringList({"Owner:ins X", "Watcher:ins X"}));
    GLog.clear();
    X->LogNotifications = true;
    Owner->RemoveComponent(X);
    EXPECT_EQ(GLog, QStringList({"Owner:rem X", "X:rem X", "Watcher:rem X"}));
    EXPECT_EQ(X->Owner(), nullptr);
    EXPECT_EQ(Owner->ComponentCount(), 1);
    // X is no longer owned, so this must neither raise nor notify. X must be freed separately,
    // because the owner no longer frees it.
    Owner->RemoveComponent(X);  // not owned any more: nothing
    X->Free();

    GLog.clear();
    Owner->LogNotifications = false;
    Watcher->LogNotifications = false;
    Owner->Free();
    EXPECT_EQ(GLog, QStringList({"~Watcher", "~Owner"}));
}

// Link and Target have different owners, so only the free notification lets Target hear of Link.
// Each "X:rem X" entry is the removal notice reaching the component being removed, passed on by
// its owner.
TEST_F(ComponentTest, FreeNotificationLinksComponentsOfDifferentOwners) {
    TLogged* Left = NewLogged(nullptr, "Left");
    TLogged* Right = NewLogged(nullptr, "Right");
    TLogged* Link = NewLogged(Left, "Link");
    TLogged* Target = NewLogged(Right, "Target");
    Target->LogNotifications = true;
    Link->LogNotifications = true;
    Link->FreeNotification(Target);
    EXPECT_TRUE(Link->ComponentState().Contains(csFreeNotification));

    Link->Free();  // Target hears of it first; then Link leaves its owner
    EXPECT_EQ(GLog, QStringList({"Target:rem Link", "Link:rem Link", "~Link"}));
    GLog.clear();
    Right->Free();  // Target's destruction must not reach the freed Link
    // Target's removal is not passed to Link, which was already freed; it reaches only Target
    // itself.
    EXPECT_EQ(GLog, QStringList({"Target:rem Target", "~Target", "~Right"}));
    Left->Free();
}

TEST_F(ComponentTest, RemovedFreeNotificationIsSilent) {
    TLogged* A = NewLogged(nullptr, "A");
    TLogged* B = NewLogged(nullptr, "B");
    B->LogNotifications = true;
    A->FreeNotification(B);
    A->RemoveFreeNotification(B);
    A->Free();
    // After RemoveFreeNotification, B hears nothing when A is destroyed.
    EXPECT_EQ(GLog, QStringList({"~A"}));
    B->Free();
}

// The watcher calls Free on X while X is already being freed. Only one ~X may appear, and the
// owner keeps only the watcher.
TEST_F(ComponentTest, FreeingADyingComponentAgainFromANotificationIsHarmless) {
    TLogged* Owner = NewLogged(nullptr, "Owner");
    TLogged* Watcher = NewLogged(Owner, "Watcher");
    TLogged* X = NewLogged(Owner, "X");
    Watcher->FreeOnRemove = X;
    X->Free();  // X leaves its owner; the watcher frees X again
    EXPECT_EQ(GLog, QStringList({"~X"}));
    EXPECT_EQ(Owner->ComponentCount(), 1);
    Owner->Free();
}

// Names must be ASCII identifiers: a leading digit, a space, a hyphen or an accented letter is
// rejected. Uniqueness within an owner ignores case, as the ALPHA clash shows. A rejected SetName
// leaves the old (empty) name.
TEST_F(ComponentTest, NamesAreIdentifiersAndUniqueWithinTheOwner) {
    TLogged* Owner = NewLogged(nullptr, "Owner");
    TLogged* A = NewLogged(Owner, "Alpha");
    TLogged* B = NewLogged(Owner, "");
    // Fails the test if Call does not raise EComponentError; otherwise compares the message
    // exactly.
    const auto ExpectError = [](auto&& Call, const QString& Message) {
        try {
            Call();
            ADD_FAILURE() << "no error for: " << qPrintable(Message);
        } catch (const EComponentError& E) {
            EXPECT_EQ(E.Message(), Message);
        }
    };
    for (const char* Bad : {"1abc", "a b", "a-b", "é"})
        ExpectError([&] { B->SetName(QString::fromUtf8(Bad)); },
                    QStringLiteral("'%1' is not a valid component name").arg(QString::fromUtf8(Bad)));
    ExpectError([&] { B->SetName(QStringLiteral("ALPHA")); },
                QStringLiteral("A component named ALPHA already exists"));
    EXPECT_EQ(B->Name(), QString());

    // Renaming a component to its own name in another case is allowed. FindComponent then matches
    // without regard to case, and an empty name finds nothing.
    A->SetName(QStringLiteral("alpha"));  // its own name in another case
    B->SetName(QStringLiteral("_beta2"));
    EXPECT_EQ(Owner->FindComponent(QStringLiteral("ALPHA")), A);
    EXPECT_EQ(Owner->FindComponent(QStringLiteral("_BETA2")), B);
    EXPECT_EQ(Owner->FindComponent(QString()), nullptr);

    TLogged* Clash = NewLogged(nullptr, "Alpha");
    // The name check also runs when an already named component is inserted. On failure the
    // component stays unowned and must be freed by the test.
    ExpectError([&] { Owner->InsertComponent(Clash); }, QStringLiteral("A component named Alpha already exists"));
    EXPECT_EQ(Clash->Owner(), nullptr);
    Clash->Free();

    // The published Name goes through the same checks.
    SetStrProp(B, QStringLiteral("Name"), QStringLiteral("Gamma"));
    EXPECT_EQ(B->Name(), QStringLiteral("Gamma"));
    // Going through the Name property does not bypass the case-insensitive uniqueness check.
    EXPECT_THROW(SetStrProp(B, QStringLiteral("Name"), QStringLiteral("alpha")), EComponentError);
    SetOrdProp(B, QStringLiteral("Tag"), 12);
    EXPECT_EQ(B->Tag(), 12);
    Owner->Free();
}

// One owns X, which owns Y. Only errors are tried first; none of them may change ownership.
TEST_F(ComponentTest, OwnershipErrorsAndMoves) {
    TLogged* One = NewLogged(nullptr, "One");
    TLogged* Two = NewLogged(nullptr, "Two");
    TLogged* X = NewLogged(One, "X");
    TLogged* Y = NewLogged(X, "Y");

    try {
        One->Components(3);
        ADD_FAILURE() << "bad index accepted";
    } catch (const EListError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("List index out of bounds (3)"));
    }
    // Two owns nothing, so index 1 is out of range. X stays with One after the failure.
    EXPECT_THROW(Two->InsertComponentAt(X, 1), EListError);
    EXPECT_EQ(X->Owner(), One);
    EXPECT_THROW(Y->InsertComponent(One), EComponentError);   // One owns X owns Y
    EXPECT_THROW(X->InsertComponent(X), EComponentError);
    EXPECT_THROW(One->InsertComponent(nullptr), EComponentError);

    // Y moves along with X. That is why freeing One logs only ~One, and Two then destroys Y before
    // X.
    Two->InsertComponent(X);  // moves with what it owns
    EXPECT_EQ(X->Owner(), Two);
    EXPECT_EQ(One->ComponentCount(), 0);
    EXPECT_EQ(Y->Owner(), X);
    One->Free();
    Two->Free();
    EXPECT_EQ(GLog, QStringList({"~One", "~Y", "~X", "~Two"}));
}

// TPersistent's Assign: unsupported pairs raise with both class names.
TEST_F(ComponentTest, AssignWithoutSupportRaisesTheClassicError) {
    // The message names the source class first and the destination second, and uses "nil" for a
    // nullptr source.
    TLogged* A = NewLogged(nullptr, "A");
    TLogged* B = NewLogged(nullptr, "B");
    try {
        A->Assign(B);
        ADD_FAILURE() << "assign succeeded";
    } catch (const EConvertError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Cannot assign a TLogged to a TLogged"));
    }
    try {
        A->Assign(nullptr);
        ADD_FAILURE() << "assign of nil succeeded";
    } catch (const EConvertError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Cannot assign a nil to a TLogged"));
    }
    // For an unowned component the name path is just its name.
    EXPECT_EQ(A->GetNamePath(), QStringLiteral("A"));
    A->Free();
    B->Free();
}

}  // namespace
