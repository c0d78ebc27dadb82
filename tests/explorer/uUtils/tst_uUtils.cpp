// Tests of the node-text helpers and of fetching objects by property name,
// over the classes of the test model package.
#include "PackageLoader.h"
#include "TestSupport.h"
#include "Z_Base.h"
#include "Z_Database.h"
#include "Z_DsgnIntf.h"
#include "uUtils.h"

#include <QDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Each case holds a node text and what the three helpers should answer for it.
TEST(NodeTexts, Helpers) {
    struct Case {
        const char *Text, *Class, *BeforeParen, *BeforeColon;
    } Cases[] = {
        {"TCustomer (TBaseZorbel)", "TCustomer", "TCustomer", "TCustomer (TBaseZorbel)"},
        {"Owner: TCustomer (TBaseZorbel)", "TCustomer", "Owner: TCustomer", "Owner"},
        {"Orders[..]: TOrder", "TOrder", "Orders[..]: TOrder", "Orders[..]"},
        {"Name: String", "String", "Name: String", "Name"},
        {"a:b:c (d)", "c", "a:b:c", "a"},
        {" Name: String ", "String", " Name: String ", "Name"},
    };
    for (const Case& C : Cases) {
        const QString T = QLatin1String(C.Text);
        EXPECT_EQ(NodeClassName(T), QLatin1String(C.Class)) << C.Text;
        EXPECT_EQ(TextBeforeParen(T), QLatin1String(C.BeforeParen)) << C.Text;
        EXPECT_EQ(TextBeforeColon(T), QLatin1String(C.BeforeColon)) << C.Text;
    }
}

// The tree runs TOrder, Customer, Orders, Lines; the Orders node repeats its ancestor's class
// TOrder.
TEST(NodeTexts, RecursiveNodes) {
    QTreeWidget Tree;
    auto* Order = new QTreeWidgetItem(&Tree, {QStringLiteral("TOrder")});
    auto* Customer = new QTreeWidgetItem(Order, {QStringLiteral("Customer: TCustomer (TBaseZorbel)")});
    auto* Orders = new QTreeWidgetItem(Customer, {QStringLiteral("Orders[..]: TOrder")});
    auto* Lines = new QTreeWidgetItem(Orders, {QStringLiteral("Lines[..]: TOrderLine")});
    EXPECT_FALSE(IsRecursiveNode(nullptr));
    EXPECT_FALSE(IsRecursiveNode(Order));
    EXPECT_FALSE(IsRecursiveNode(Customer));
    EXPECT_TRUE(IsRecursiveNode(Orders));
    // TOrderLine appears only once, yet its node lies below a recursive one and so counts as
    // recursive too.
    EXPECT_TRUE(IsRecursiveNode(Lines));
}

// Each test gets an order whose Customer and Lines properties hold objects made here, with the
// model package loaded.
class ObjectPropTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString Error;
        Package = LoadPackage(QDir(qEnvironmentVariable("ZORBELS_TEST_PACKAGES")).filePath(QStringLiteral("testshop.so")), Error);
        ASSERT_NE(Package, nullptr) << Error.toStdString();
        Order = New(QStringLiteral("TOrder"));
        Customer = New(QStringLiteral("TCustomer"));
        // The list is made for TOrderLine items and given the order as its third argument.
        Lines = NewZorbelList(ZFindZorbelListClass(QStringLiteral("TOrderLine")),
                              ZFindZorbelClass(QStringLiteral("TOrderLine")), Order);
        Set(Order, "Customer", Customer);
        Set(Order, "Lines", Lines);
    }
    void TearDown() override {
        // Objects are freed before the package goes, because their classes come from it.
        if (Lines) FreeZorbelList(Lines, false);
        if (Order) Order->Free();
        if (Customer) Customer->Free();
        if (Package) UnloadPackage(Package);
        // The connection is cleared so the next test does not start with one left from this test.
        Z_DBConnection.clear();
    }
    static TZorbel* New(const QString& Name) {
        TZorbel* Z = NewInstanceOf<TZorbel>(ZFindZorbelClass(Name));
        Z->Create();
        return Z;
    }
    static void Set(TObject* O, const char* Prop, TObject* Value) {
        // The found property is used without a check, so every name passed here must exist on the
        // class.
        O->ClassType()->FindProp(QLatin1String(Prop))->SetValue(O, TPropValue(Value));
    }

    TPackageHandle Package = nullptr;
    TZorbel* Order = nullptr;
    TZorbel* Customer = nullptr;
    TZorbelList* Lines = nullptr;
};

TEST_F(ObjectPropTest, FindsObjectPropertiesByTrimmedNameInAnyCase) {
    EXPECT_EQ(GetObjectPropByName(Order, QStringLiteral(" customer ")), Customer);
    // OrderDate exists but holds no object, so it answers null just like an unknown name.
    EXPECT_EQ(GetObjectPropByName(Order, QStringLiteral("OrderDate")), nullptr);
    EXPECT_EQ(GetObjectPropByName(Order, QStringLiteral("Nope")), nullptr);
    EXPECT_EQ(GetObjectPropByName(nullptr, QStringLiteral("Customer")), nullptr);
    EXPECT_EQ(GetZorbelPropByName(Order, QStringLiteral("CUSTOMER")), Customer);
    EXPECT_EQ(GetZorbelListPropByName(Order, QStringLiteral("lines")), Lines);
    // A property that holds no object answers null rather than raising.
    EXPECT_EQ(GetZorbelPropByName(Customer, QStringLiteral("Orders")), nullptr);  // holds none
    // A property of the wrong kind raises instead of answering null, here a list read as a single
    // object.
    EXPECT_EQ(ztest::Raised([&] { GetZorbelPropByName(Order, QStringLiteral("Lines")); }),
              QStringLiteral("EInvalidCast: Invalid class typecast"));
    EXPECT_EQ(ztest::Raised([&] { GetZorbelListPropByName(Order, QStringLiteral("Customer")); }),
              QStringLiteral("EInvalidCast: Invalid class typecast"));
}

}  // namespace
