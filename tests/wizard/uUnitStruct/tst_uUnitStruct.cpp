// Tests of the class model's naming rules, its setters, the key test and
// TText.
#include "WizardTestSupport.h"
#include "uUnitStruct.h"

#include <gtest/gtest.h>

namespace {

// Empties the global model around each test.
class ModelTest : public ::testing::Test {
protected:
    // Both hooks clear the global class list, so no test sees classes or properties left over from
    // another test.
    void SetUp() override { ClassItems()->Clear(); }
    void TearDown() override { ClassItems()->Clear(); }

    // Adds through the global list and only sets the name and key fields; it does not call
    // MakeUniqueClassName, which UniqueClassNames calls itself.
    static TClassItem* AddClass(const QString& Name, const QString& KeyFields = QString()) {
        TClassItem* C = ClassItems()->Add();
        C->SetClassName(Name);
        C->SetKeyFields(KeyFields);
        return C;
    }
    // Kind and field name are set before the name because the stored name depends on them: a Kind
    // 1 reference loses its "ID" suffix, and its field can mark it as a key.
    static TPropertyItem* AddProp(TClassItem* C, const QString& Name, quint8 Kind = 0,
                                  const QString& FieldName = QString()) {
        TPropertyItem* P = C->Properties()->Add();
        P->SetKind(Kind);
        // An empty FieldName falls back to the property name.
        P->SetFieldName(FieldName.isEmpty() ? Name : FieldName);
        P->SetName(Name);
        return P;
    }
};

// A lone trailing "s" gains "ses" while "ss" gains "es", so an already plural "TOrders" becomes
// "TOrdersses". A trailing "y" becomes "ies", in upper case for "TCITY" and also for the lone "y".
TEST(Naming, PluralName) {
    const std::pair<const char*, const char*> Cases[] = {
        {"TOrder", "TOrders"},   {"TCity", "TCities"},       {"TClass", "TClasses"}, {"TStatus", "TStatusses"},
        {"TADDRESS", "TADDRESSES"}, {"TCITY", "TCITIES"},    {"y", "IES"},           {"Bus", "Busses"},
        {"Glass", "Glasses"},    {"TOrders", "TOrdersses"},
    };
    for (const auto& [In, Out] : Cases)
        EXPECT_EQ(PluralName(QString::fromUtf8(In)), QString::fromUtf8(Out)) << In;
}

TEST(Naming, MakeIdentifierAndValidName) {
    // With true, spaces become "_", runs of "_" collapse and outer "_" are trimmed.
    EXPECT_EQ(MakeIdentifier(QStringLiteral("my shop"), true), QStringLiteral("my_shop"));
    EXPECT_EQ(MakeIdentifier(QStringLiteral("__a  b__"), true), QStringLiteral("a_b"));
    // With false, a leading digit is replaced by "_", keeping the length: "1abc" gives "_abc".
    // Empty input stays empty.
    EXPECT_EQ(MakeIdentifier(QStringLiteral("1abc"), false), QStringLiteral("_abc"));
    EXPECT_EQ(MakeIdentifier(QString(), false), QString());
    EXPECT_EQ(MakeValidName(QStringLiteral("Order Details")), QStringLiteral("Order_Details"));
    // One "_" per UTF-16 unit that is no ASCII letter or digit.
    EXPECT_EQ(MakeValidName(QStringLiteral("Umsätze")), QStringLiteral("Ums_tze"));
    // Unlike MakeValidName, KeepAlphanumeric drops unwanted characters instead of replacing them.
    EXPECT_EQ(KeepAlphanumeric(QStringLiteral("Cust_ID 2")), QStringLiteral("CustID2"));
}

// Class names are built as the analysis builds them: "T" plus MakeValidName of the table.
// SetClassName appends "_" to the names listed here as reserved and leaves "TOrders" as it is.
TEST_F(ModelTest, ClassNamesAreCleaned) {
    const std::pair<const char*, const char*> Cases[] = {
        {"Type", "TType_"},     {"Object", "TObject_"},          {"Strings", "TStrings_"},
        {"Order Details", "TOrder_Details"}, {"Umsätze", "TUms_tze"}, {"BaseZorbel", "TBaseZorbel_"},
        {"Orders", "TOrders"},
    };
    for (const auto& [Table, Class] : Cases) {
        TClassItem* C = AddClass(QStringLiteral("T") + MakeValidName(QString::fromUtf8(Table)));
        EXPECT_EQ(C->ClassName(), QString::fromUtf8(Class)) << Table;
    }
}

// Uniqueness is checked against other names ignoring case, and also against the plural of another
// class.
TEST_F(ModelTest, UniqueClassNames) {
    // The analysis makes each new class unique as it adds it.
    TClassItem* Order = AddClass(QStringLiteral("TOrder"));
    Order->MakeUniqueClassName();
    TClassItem* Orders = AddClass(QStringLiteral("TOrders"));
    Orders->MakeUniqueClassName();
    EXPECT_EQ(Order->ClassName(), QStringLiteral("TOrder"));
    // PluralName("TOrder") is "TOrders", so the second class clashes with the first class's plural
    // and gets "_".
    EXPECT_EQ(Orders->ClassName(), QStringLiteral("TOrders_"));
    AddClass(QStringLiteral("TOrder_Details"))->MakeUniqueClassName();
    TClassItem* B = AddClass(QStringLiteral("Torder_details"));
    B->MakeUniqueClassName();
    // "Torder_details" differs from "TOrder_Details" only in case and is still renamed.
    EXPECT_EQ(B->ClassName(), QStringLiteral("Torder_details_"));
    // FindByName trims white space and ignores case.
    EXPECT_EQ(ClassItems()->FindByName(QStringLiteral(" torders_ ")), Orders);
    Orders->SetTable(QStringLiteral("Orders"));
    EXPECT_EQ(ClassItems()->FindByTable(QStringLiteral("ORDERS ")), Orders);
    // SameName trims tabs and line breaks as well. The old name no longer matches after the
    // rename.
    EXPECT_TRUE(Orders->SameName(QStringLiteral("\ttorders_\r\n")));
    EXPECT_FALSE(Orders->SameName(QStringLiteral("TOrders")));
    // ItemClassName maps a plural back to its class. "tordersses" would be the plural of
    // "TOrders", but that class is now "TOrders_", so nothing matches.
    EXPECT_EQ(ItemClassName(QStringLiteral("tordersses")), QString());
    EXPECT_EQ(ItemClassName(QStringLiteral("TORDERS")), QStringLiteral("TOrder"));
}

// Names that clash with members the generated class already has get "_". "Amount" clashes with
// nothing and stays.
TEST_F(ModelTest, PropertyNamesAreMadeUnique) {
    TClassItem* C = AddClass(QStringLiteral("TX"));
    const std::pair<const char*, const char*> Cases[] = {
        {"Key", "Key_"}, {"end", "end_"}, {"Type", "Type_"}, {"IsMultiKey", "IsMultiKey_"},
        {"DataStatement", "DataStatement_"}, {"Data", "Data_"}, {"Amount", "Amount"},
    };
    for (const auto& [In, Out] : Cases)
        EXPECT_EQ(AddProp(C, QString::fromUtf8(In))->Name(), QString::fromUtf8(Out)) << In;
    // The clash test ignores case. The rename is recorded in ChangeNote as "Class.old property
    // changed into new".
    TPropertyItem* Second = AddProp(C, QStringLiteral("amount"));
    EXPECT_EQ(Second->Name(), QStringLiteral("amount_"));
    EXPECT_EQ(Second->ChangeNote(), QStringLiteral("TX.amount property changed into amount_"));
    EXPECT_EQ(C->Properties()->FindByName(QStringLiteral("AMOUNT_")), Second);
    // A reference Customer also declares CustomerKey members.
    AddProp(C, QStringLiteral("CustomerID"), 1);
    EXPECT_EQ(AddProp(C, QStringLiteral("CustomerKey"))->Name(), QStringLiteral("CustomerKey_"));
}

// Only Kind 1 references lose a trailing "ID", along with an "_" before it. "ID" and "_ID" keep it
// because nothing would be left. "OrderID" keeps it because it is listed in the class's KeyFields.
TEST_F(ModelTest, ReferenceNamesLoseTheirIdSuffix) {
    TClassItem* C = AddClass(QStringLiteral("TOrder"), QStringLiteral("OrderID;"));
    const std::pair<const char*, const char*> Cases[] = {
        {"CustomerID", "Customer"}, {"ID", "ID"}, {"Cust_ID", "Cust"}, {"OrderID", "OrderID"}, {"_ID", "_ID"},
    };
    for (const auto& [In, Out] : Cases)
        EXPECT_EQ(AddProp(C, QString::fromUtf8(In), 1)->Name(), QString::fromUtf8(Out)) << In;
    // Class names are never stripped.
    EXPECT_EQ(AddClass(QStringLiteral("TCustomerID"))->ClassName(), QStringLiteral("TCustomerID"));
}

// KeyFields is a list of entries, each ended by ";". SetIsKey(true) appends "FieldName;".
TEST_F(ModelTest, KeyFieldsCompareWholeEntries) {
    TClassItem* C = AddClass(QStringLiteral("TOrder"));
    TPropertyItem* Order = AddProp(C, QStringLiteral("OrderID"));
    Order->SetIsKey(true);
    EXPECT_EQ(C->KeyFields(), QStringLiteral("OrderID;"));
    EXPECT_TRUE(Order->IsKey());

    C->SetKeyFields(QStringLiteral("CUSTID;NAME;ID;"));
    TPropertyItem* Id = AddProp(C, QStringLiteral("ID"));
    // "ID" is found as a whole entry after "NAME;". Clearing it removes only that entry.
    EXPECT_TRUE(Id->IsKey());
    Id->SetIsKey(false);
    EXPECT_EQ(C->KeyFields(), QStringLiteral("CUSTID;NAME;"));

    C->SetKeyFields(QStringLiteral("CUSTID;"));
    // "CUSTID;" ends in "ID;" but holds no "ID" entry, so IsKey is false.
    EXPECT_FALSE(Id->IsKey());
    C->SetKeyFields(QStringLiteral("CUSTID"));  // no trailing ";"
    Id->SetIsKey(true);
    // A missing final ";" is supplied before the new entry is appended.
    EXPECT_EQ(C->KeyFields(), QStringLiteral("CUSTID;ID;"));
}

// Each SetDataType replaces Default. The type is trimmed and its case ignored (" Boolean ",
// "tdatetime").
TEST_F(ModelTest, SettersSetDefaults) {
    TClassItem* C = AddClass(QStringLiteral("TX"));
    TPropertyItem* P = AddProp(C, QStringLiteral("P"));
    const std::pair<const char*, const char*> Types[] = {
        {"tdatetime", "SysUtils.Date"}, {" Boolean ", "False"}, {"TCustomers", "nil"}, {"TGUID", ""},
        {"int64", "0"},                 {"string", ""},         {"TStringList", "nil"},
    };
    for (const auto& [Type, Default] : Types) {
        P->SetDataType(QString::fromUtf8(Type));
        EXPECT_EQ(P->Default(), QString::fromUtf8(Default)) << Type;
    }
    // Setting a field type code loads the default for that code.
    P->SetFieldType(15);
    EXPECT_EQ(P->Default(), QStringLiteral("{00000000-0000-0000-00000000}"));
    P->SetDefault(QStringLiteral("x"));
    // Repeating the current code changes nothing, so a default set by hand survives.
    P->SetFieldType(15);  // unchanged code: nothing
    EXPECT_EQ(P->Default(), QStringLiteral("x"));
    // An out-of-range code raises ERangeError and keeps the old type.
    EXPECT_EQ(ztest::Raised([&] { P->SetFieldType(24); }), QStringLiteral("ERangeError: Range check error"));
    EXPECT_EQ(P->FieldType(), 15);
    EXPECT_EQ(FieldTypeNames(12), QStringLiteral("TStringList"));
    EXPECT_EQ(FieldTypeDefaults(8), QStringLiteral("Now"));
}

// A plain property stores into "F" plus its name.
TEST_F(ModelTest, StorageNames) {
    TClassItem* C = AddClass(QStringLiteral("TCustomers"));
    TPropertyItem* Id = AddProp(C, QStringLiteral("CustomerID"));
    TPropertyItem* Orders = AddProp(C, QStringLiteral("Ordersses"), 2, QStringLiteral("customerid"));
    TPropertyItem* Other = AddProp(C, QStringLiteral("Other"), 2, QStringLiteral("OtherField"));
    EXPECT_EQ(Id->StorageName(), QStringLiteral("FCustomerID"));
    // A Kind 2 property whose field, ignoring case, is already stored by another property gets no
    // storage of its own.
    EXPECT_EQ(Orders->StorageName(), QString());
    // With a field of its own it gets "F" plus its name plus "Key". A derived property has no
    // storage.
    EXPECT_EQ(Other->StorageName(), QStringLiteral("FOtherKey"));
    Other->SetDerived(true);
    EXPECT_EQ(Other->StorageName(), QString());
    EXPECT_EQ(C->Properties()->FindFieldStorage(QStringLiteral("CUSTOMERID")), Id);
}

// SortClasses orders classes by name and each class's properties.
TEST_F(ModelTest, Sorting) {
    TClassItem* B = AddClass(QStringLiteral("Tb"), QStringLiteral("K;"));
    AddClass(QStringLiteral("TA"));
    TPropertyItem* D = AddProp(B, QStringLiteral("Aderived"));
    D->SetDerived(true);
    AddProp(B, QStringLiteral("z"));
    AddProp(B, QStringLiteral("Zkey"), 0, QStringLiteral("K"));
    AddProp(B, QStringLiteral("a"));
    ClassItems()->SortClasses();
    EXPECT_EQ(ClassItems()->Items(0)->ClassName(), QStringLiteral("TA"));
    QStringList Order;
    for (int I = 0; I < B->Properties()->Count(); ++I)
        Order << B->Properties()->Items(I)->Name();
    // Key properties (field "K" is in KeyFields) come first, then the rest by name, with derived
    // properties last.
    EXPECT_EQ(Order, QStringList({"Zkey", "a", "z", "Aderived"}));
}

// Each added string goes to every target list and is split only at "\r\n". A lone "\r" or "\n"
// stays in the line, an empty string still adds one empty line, and "\r\n" adds two. Count follows
// the lists.
TEST(Text, SplitsAtCrLfInEveryTarget) {
    TOwnedPtr<TStringList> A(new TStringList());
    TOwnedPtr<TStringList> B(new TStringList());
    TOwnedPtr<TText> T(new TText({A.get(), B.get()}));
    const std::pair<QString, QStringList> Cases[] = {
        {QStringLiteral("A\r\nB"), {"A", "B"}},
        {QStringLiteral("\r\n"), {"", ""}},
        {QString(), {""}},
        {QStringLiteral("a\rb\nc"), {"a\rb\nc"}},
    };
    for (const auto& [In, Out] : Cases) {
        T->Clear();
        T->Add(In);
        EXPECT_EQ(A->ToStringList(), Out);
        EXPECT_EQ(B->ToStringList(), Out);
        EXPECT_EQ(T->Count(), Out.size());
    }
    // Delete removes the line from every target, so B, left with one line, ends empty.
    T->Delete(0);
    EXPECT_EQ(B->Count(), 0);
    EXPECT_EQ(ztest::Raised([] { TOwnedPtr<TText> X(new TText(std::vector<TStrings*>{})); }), QStringLiteral("Exception: Cannot create TText with no stringlists..."));
}

// Made through its class record, a TText gets its targets from Create;
// before that it refuses every operation instead of reading nothing.
TEST(Text, MadeThroughItsClassRecord) {
    const QString NoLists = QStringLiteral("Exception: Cannot create TText with no stringlists...");
    TOwnedPtr<TStringList> A(new TStringList());
    TOwnedPtr<TStringList> B(new TStringList());
    // Made without targets, every call raises until Create gets a list with no null entry.
    TOwnedPtr<TText> T(NewInstanceOf<TText>());
    EXPECT_EQ(ztest::Raised([&] { (void)T->Count(); }), NoLists);
    EXPECT_EQ(ztest::Raised([&] { T->Add(QStringLiteral("x")); }), NoLists);
    EXPECT_EQ(ztest::Raised([&] { T->Create({A.get(), nullptr}); }), NoLists);
    T->Create({A.get(), B.get()});
    T->Add(QStringLiteral("x\r\ny"));
    EXPECT_EQ(T->Count(), 2);
    EXPECT_EQ(A->ToStringList(), QStringList({"x", "y"}));
    EXPECT_EQ(B->ToStringList(), QStringList({"x", "y"}));
}

// A property made by the collection's own Insert, or through its class
// record, belongs to the class like one made by Add: its key, IsKey and
// the sibling names all work.
TEST_F(ModelTest, PropertiesMadeAnyWayHaveTheirOwner) {
    TClassItem* C = AddClass(QStringLiteral("TX"), QStringLiteral("Code;"));
    AddProp(C, QStringLiteral("Code"));
    auto* Inserted = static_cast<TPropertyItem*>(C->Properties()->Insert(0));
    auto* Made = NewInstanceOf<TPropertyItem>();
    Made->Create(C->Properties());
    const std::pair<TPropertyItem*, QString> Cases[] = {{Inserted, QStringLiteral("Code_")},
                                                        {Made, QStringLiteral("Code__")}};
    for (const auto& [P, Unique] : Cases) {
        EXPECT_EQ(P->Owner(), C);
        P->SetFieldName(QStringLiteral("Code"));
        // The field "Code" is an entry of "Code;", so the new property is a key at once.
        EXPECT_TRUE(P->IsKey());
        P->SetName(QStringLiteral("Code"));
        // The first copy gets "Code_". The second also clashes with that name and gets "Code__".
        EXPECT_EQ(P->Name(), Unique);
        EXPECT_EQ(P->ChangeNote(), QStringLiteral("TX.Code property changed into ") + Unique);
    }
    Inserted->SetFieldName(QStringLiteral("Other"));
    Inserted->SetIsKey(true);
    // "Other;" is appended after the existing "Code;" entry.
    EXPECT_EQ(C->KeyFields(), QStringLiteral("Code;Other;"));
}

}  // namespace
