// Tests of the automation root and list wrapper over the database-bound
// orders model, served by the test library "ZTest" (testorders_ax.so) on a
// SQLite file: the cache clearing of SetDBConnection against transactions
// and objects that enter the cache meanwhile, an order's clustered Details
// list given back with its order, filters and searches.
#include "AutoObj.h"
#include "AxTestServer.h"
#include "DbTestSupport.h"
#include "TestSupport.h"
#include "ZorbelFixture.h"
#include "Z_Database.h"
#include "Zorbels3_TLB.h"
#include "Zorbels_Impl.h"

#include <gtest/gtest.h>
#include <limits>

using namespace ztest;

namespace {

// The fixture loads the orders automation library once per suite; before each test it registers
// the library, seeds the SQLite orders database, points Z_DBConnection at it and creates the
// automation root. Helpers create customer, order and list wrappers by ProgID. They reach the
// kernel object behind a wrapper through its handle, and they send posted events so that queued
// releases take effect. Tests then check cache counts, recorded status events, error texts and
// database rows. TearDown drops the root, requires that no wrapper is left alive, then clears the
// connection and resets the library close action to lcaSaveChanges.
TAxTestServer Server;

// Reads the text of the current error info, so failed HRESULT assertions print it and tests can
// compare exact error messages.
QString ErrorText() {
    QString T;
    GetErrorInfoText(T);
    return T;
}

class OrdersServerTest : public ZorbelFixture {
protected:
    // The library is loaded once for the whole suite and closed after its last test; SetUp only
    // registers it again for each test.
    static void SetUpTestSuite() { Server.Load(QStringLiteral(ZTEST_ORDERS_AX)); }
    static void TearDownTestSuite() { Server.Close(); }
    void SetUp() override {
        ZorbelFixture::SetUp();
        Server.Register();
        SetLibName(QStringLiteral("ZTest"));
        Target = SQLiteTestTarget();
        // The seeded detail rows give order 7 three details and order 8 one; the Details test
        // expects a count of 3 from these rows.
        DbTestExecute(Target, Target.OrdersSQL + ModelTablesSQL() +
                                  QStringList{QStringLiteral("INSERT INTO \"Order Details\" VALUES (7, 1, 10), "
                                                             "(7, 2, 20), (7, 3, 30), (8, 1, 5)")});
        // The connection string is set before the root is created; SetDBConnection tests compare
        // Z_DBConnection against it afterwards.
        Z_DBConnection = Target.ConnectionString;
        Root = CreateOleObject(QStringLiteral("ZTest.ZorbelSystem")).As<IZorbelSystem>();
        ASSERT_TRUE(Root);
    }
    void TearDown() override {
        // The root is dropped first, so the check below sees only the wrappers that a test left
        // behind.
        Root = nullptr;
        EXPECT_TRUE(LiveObjects().empty()) << "a test left wrappers alive";
        ZorbelFixture::TearDown();
        Z_DBConnection.clear();
        Z_LIBRARYCLOSEACTION = lcaSaveChanges;
    }

    // A failure to set the key is reported with its error text, but the wrapper is still returned,
    // so the test goes on with it.
    static ZComPtr<IZorbel> Object(const char* ProgID, const Variant& Key) {
        ZComPtr<IZorbel> Z = CreateOleObject(QString::fromLatin1(ProgID)).As<IZorbel>();
        EXPECT_TRUE(Z);
        EXPECT_EQ(Z->put_Key(Key), S_OK) << ErrorText().toStdString();
        return Z;
    }
    static ZComPtr<IZorbel> Customer(const char* Key) { return Object("ZTest.Customer", Variant::FromOleStr(Key)); }
    static ZComPtr<IZorbel> Order(qint32 Key) { return Object("ZTest.Order", Variant(Key)); }
    static ZComPtr<IZorbelList> List(const char* ProgID) {
        ZComPtr<IZorbelList> L = CreateOleObject(QString::fromLatin1(ProgID)).As<IZorbelList>();
        EXPECT_TRUE(L);
        return L;
    }
    // The kernel object behind a wrapper (made now through Handle).
    static TZorbel* ObjectOf(IZorbel* Z) {
        qint32 H = 0;
        EXPECT_EQ(Z->get_Handle(&H), S_OK);
        // If get_Handle fails, H stays 0 and that is what gets converted.
        return ZorbelFromHandle(H);
    }
    static qint32 CountOf(IZorbelList* L) {
        // N starts at -1, so a failed get_Count shows up as -1 instead of a plausible count.
        qint32 N = -1;
        EXPECT_EQ(L->get_Count(&N), S_OK) << ErrorText().toStdString();
        return N;
    }
    // Sends at once the events posted to the system object's handle, so that releases queued by a
    // wrapper are processed before the test checks their effect.
    static void Deliver() { QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0); }
    static void SetNote(IZorbel* Z, const char* Note) {
        ASSERT_EQ(Z->put_PropValue(QStringLiteral("Note"), Variant::FromOleStr(QString::fromLatin1(Note))), S_OK)
            << ErrorText().toStdString();
    }
    // The second database file, used when a test switches away from the seeded one.
    QString OtherDb() const { return Server.FilePath(QStringLiteral("b.db")); }

    TDbTestTarget Target;
    ZComPtr<IZorbelSystem> Root;
};

}  // namespace

// Customers B and C are cached outside any transaction, and order 7 is cached and changed inside
// one. Switching the database destroys the customers; the order refuses because an anonymous
// reference remains, yet the switch succeeds and the cache ends empty.
TEST_F(OrdersServerTest, AnObjectInATransactionLeavesTheCacheButStays) {
    ZComPtr<IZorbel> B = Customer("B");
    ZComPtr<IZorbel> C = Customer("C");
    ObjectOf(B.Get());
    ObjectOf(C.Get());
    // The transaction starts only after B and C are cached, so the order is the only object
    // changed inside it.
    Transaction()->Start();
    TZorbel* Order7 = nullptr;
    {
        ZComPtr<IZorbel> O = Order(7);
        Order7 = ObjectOf(O.Get());
        SetNote(O.Get(), "in a transaction");
    }
    // Three objects are cached: customers B and C, plus order 7, whose kernel object stays cached
    // after its wrapper O is gone.
    ASSERT_EQ(Cache->TotalCount(), 3);
    TStatusRecorder Events({seZorbelDestroy});
    ASSERT_EQ(Root->raw_SetDBConnection(OtherDb(), -1), S_OK) << ErrorText().toStdString();
    EXPECT_EQ(Cache->TotalCount(), 0);
    EXPECT_EQ(Z_DBConnection, OtherDb());
    Events.Flush();
    // Expected in the recorded order: C is destroyed before B, the reverse of the order they were
    // cached in.
    EXPECT_EQ(Events.Texts(seZorbelDestroy),
              (QStringList{"Zorbel destroying (TCustomer, 'C')", "Zorbel destroyed (TCustomer, 'C')",
                           "Zorbel destroying (TCustomer, 'B')", "Zorbel destroyed (TCustomer, 'B')",
                           "TOrder: Cannot be destroyed because an anonimous reference (_AddRef) still exists"}));
    // Order 7 lives on with its change, held by the transaction only.
    EXPECT_EQ(LiveZorbel(Order7), Order7);
    EXPECT_EQ(Order7->PropValue(QStringLiteral("Note")).ToString(), QStringLiteral("in a transaction"));
    // The seeded connection is set back before the rollback and before the order is destroyed.
    Z_DBConnection = Target.ConnectionString;
    Transaction()->Rollback();
    Order7->Destroy();  // outside the cache, held by nobody now: its holder frees it
}

// Order 7 gets a FetchOnWrite value naming customer J and a note, and its wrapper is then dropped.
// Because the close action saves changes, clearing the cache saves the order. That save fetches J
// into the customer cache after that class cache was already cleared, so J refuses and
// SetDBConnection fails, keeping the old connection.
TEST_F(OrdersServerTest, ObjectsEnteringTheCacheWhileItIsClearedRefuse) {
    Z_LIBRARYCLOSEACTION = lcaSaveChanges;
    ZComPtr<IZorbel> A = Customer("A");
    ObjectOf(A.Get());  // customers are cached first: their class cache is cleared first
    A = nullptr;
    ZComPtr<IZorbel> O = Order(7);
    ASSERT_EQ(O->put_PropValue(QStringLiteral("FetchOnWrite"), Variant::FromOleStr(QStringLiteral("J"))), S_OK);
    SetNote(O.Get(), "saved while clearing");
    O = nullptr;
    const QString Before = Z_DBConnection;
    EXPECT_TRUE(FAILED(Root->raw_SetDBConnection(OtherDb(), -1)));
    EXPECT_EQ(ErrorText(), QStringLiteral("ZorbelSystem: Could not specify another database because some zorbel's "
                                          "refused to free."));
    EXPECT_EQ(Z_DBConnection, Before);
    // Only J remains after the failed switch; the saved order is no longer cached.
    EXPECT_EQ(Cache->TotalCount(), 1);  // customer J, fetched by the save
}

// The order's Details list is bound to a DetailList wrapper, which counts the three seeded rows. A
// first Destroy aborts while the list is held. After Deliver, the wrapper lets go, the order is
// destroyed together with its details, and the wrapper then reports a released list.
TEST_F(OrdersServerTest, AnOrdersDetailsAreGivenBackWithTheOrder) {
    TZorbel* Order7 = nullptr;
    TZorbelList* Details = nullptr;
    ZComPtr<IZorbelList> L = List("ZTest.DetailList");
    {
        ZComPtr<IZorbel> O = Order(7);
        Order7 = ObjectOf(O.Get());
        // An object-typed property answers its object's handle.
        Variant H;
        ASSERT_EQ(O->get_PropValue(QStringLiteral("Details"), &H), S_OK) << ErrorText().toStdString();
        Details = ZorbelListFromHandle(H.ToInteger());
        ASSERT_NE(Details, nullptr);
        // The cast assumes the DetailList wrapper derives from TIZorbelList; SetList hands it the
        // kernel list found through the handle.
        dynamic_cast<TIZorbelList*>(L.Get())->SetList(Details);
    }
    ASSERT_EQ(L->put_Active(-1), S_OK) << ErrorText().toStdString();
    EXPECT_EQ(CountOf(L.Get()), 3);
    // A clustered list takes no filter.
    EXPECT_TRUE(FAILED(L->put_Filter(QStringLiteral("x"))));
    EXPECT_EQ(ErrorText(), QStringLiteral("TIDetailList.Set_Filter: filtering not supported (List is clustered)"));

    // Destroy raises EAbort while the wrapper still holds the details; after Deliver the wrapper
    // holds nothing and the order's reference count is 0.
    EXPECT_THROW(Order7->Destroy(), EAbort);
    Deliver();
    EXPECT_EQ(dynamic_cast<TIZorbelList*>(L.Get())->HeldList(), nullptr);
    EXPECT_EQ(Order7->RefCount(), 0);
    // The serial is read before Destroy, because Details goes with the order and must not be
    // touched afterwards.
    const quint64 DetailsSerial = Details->Serial();
    TStatusRecorder Events({seZorbelListDestroy});
    Order7->Destroy();  // the details go with it
    bool DetailsWent = false;
    // The details' destruction is matched by serial rather than by address.
    for (const auto& E : Events.Flush())
        DetailsWent = DetailsWent || E.Serial == DetailsSerial;
    EXPECT_TRUE(DetailsWent);
    qint32 N = 0;
    EXPECT_TRUE(FAILED(L->get_Count(&N)));
    EXPECT_EQ(ErrorText(), QStringLiteral("TIDetailList: list has been released. Requery the list from its parent "
                                          "zorbel to retrieve a new list object."));
    // Active starts at -1, so reading 0 proves that the released wrapper reports itself inactive.
    qint16 Active = -1;
    EXPECT_EQ(L->get_Active(&Active), S_OK);
    EXPECT_EQ(Active, 0);
    IZorbel* Parent = nullptr;
    EXPECT_EQ(L->get_Parent(&Parent), S_OK);
    EXPECT_EQ(Parent, nullptr);
}

// The root gives no cache object. FindZorbel2 on CUSTOMERID with "b" finds customer B with options
// 2 and 0, and finds nothing with options 3 and 1. On orders, the filter ORDERID <= 3 gives 3 rows
// and Delete answers True; the unfiltered list then counts 7.
TEST_F(OrdersServerTest, SearchesFiltersAndViews) {
    // No view class is set by this server.
    IZCaches* Caches = nullptr;
    EXPECT_EQ(Root->get_Cache(&Caches), S_OK);
    EXPECT_EQ(Caches, nullptr);

    ZComPtr<IZorbelList> Customers = List("ZTest.CustomerList");
    ASSERT_EQ(Customers->put_Active(-1), S_OK);
    const struct {
        qint32 Options;
        const char* Key;  // nullptr: none
    } Cases[] = {{2, "B"}, {3, nullptr}, {0, "B"}, {1, nullptr}};
    for (const auto& C : Cases) {
        IZorbel* Got = nullptr;
        ASSERT_EQ(Customers->raw_FindZorbel2(QStringLiteral("CUSTOMERID"), Variant::FromOleStr(QStringLiteral("b")),
                                             C.Options, &Got),
                  S_OK)
            << ErrorText().toStdString();
        // Attach takes over the reference that the getter returned, so it is released exactly
        // once.
        ZComPtr<IZorbel> Found = ZComPtr<IZorbel>::Attach(Got);
        // A wrapper must come back exactly when the case names a key; the options value is printed
        // on failure.
        ASSERT_EQ(bool(Found), C.Key != nullptr) << C.Options;
        if (Found) {
            Variant Key;
            EXPECT_EQ(Found->get_Key(&Key), S_OK);
            EXPECT_EQ(Key.ToString(), QString::fromLatin1(C.Key));
        }
    }

    ZComPtr<IZorbelList> Orders = List("ZTest.OrderList");
    ASSERT_EQ(Orders->put_Filter(QStringLiteral("ORDERID <= 3")), S_OK) << ErrorText().toStdString();
    ASSERT_EQ(Orders->put_Active(-1), S_OK);
    EXPECT_EQ(CountOf(Orders.Get()), 3);
    qint16 Deleted = 0;
    ASSERT_EQ(Orders->raw_Delete(&Deleted), S_OK) << ErrorText().toStdString();
    // -1 is the automation True.
    EXPECT_EQ(Deleted, -1);
    ASSERT_EQ(Orders->put_Filter(QString()), S_OK);
    ASSERT_EQ(Orders->put_Active(-1), S_OK);
    EXPECT_EQ(CountOf(Orders.Get()), 7);
}

// A new customer, with only CompanyName set, is added to the active list. The entry at the
// returned index is new, keeps the name, and has the same handle as the added wrapper. The second
// half saves an order list at levels 1 and 2.
TEST_F(OrdersServerTest, ANewObjectJoinsAListAndSaveLevelsAreOneHigher) {
    ZComPtr<IZorbelList> Customers = List("ZTest.CustomerList");
    ASSERT_EQ(Customers->put_Active(-1), S_OK);
    ZComPtr<IZorbel> N = CreateOleObject(QStringLiteral("ZTest.Customer")).As<IZorbel>();
    ASSERT_EQ(N->put_PropValue(QStringLiteral("CompanyName"), Variant::FromOleStr(QStringLiteral("Neu"))), S_OK);
    qint32 Index = -1;
    ASSERT_EQ(Customers->raw_AddZorbel(N.Get(), -1, &Index), S_OK) << ErrorText().toStdString();
    // Index 9 is where get_Zorbel below finds the added object.
    EXPECT_EQ(Index, 9);
    IZorbel* Got = nullptr;
    ASSERT_EQ(Customers->get_Zorbel(9, &Got), S_OK);
    ZComPtr<IZorbel> Item = ZComPtr<IZorbel>::Attach(Got);
    qint16 IsNew = 0;
    EXPECT_EQ(Item->get_IsNew(&IsNew), S_OK);
    EXPECT_EQ(IsNew, -1);
    Variant Name;
    EXPECT_EQ(Item->get_PropValue(QStringLiteral("CompanyName"), &Name), S_OK);
    EXPECT_EQ(Name.ToString(), QStringLiteral("Neu"));
    qint32 H1 = 0, H2 = 0;
    EXPECT_EQ(Item->get_Handle(&H1), S_OK);
    EXPECT_EQ(N->get_Handle(&H2), S_OK);
    // Equal handles show that the list entry and N share one kernel object.
    EXPECT_EQ(H1, H2);
    Item = nullptr;
    Customers = nullptr;
    N = nullptr;

    // An order list's Save(1) is the kernel's level 0: the order itself is
    // not written; Save(2) writes it.
    ZComPtr<IZorbelList> Orders = List("ZTest.OrderList");
    ASSERT_EQ(Orders->put_Active(-1), S_OK);
    qint32 At = -1;
    ASSERT_EQ(Orders->raw_FindIndex(Variant(qint32(7)), 0, &At), S_OK);
    IZorbel* Item7 = nullptr;
    ASSERT_EQ(Orders->get_Zorbel(At, &Item7), S_OK);  // the list's entry holds the object
    ZComPtr<IZorbel> O = ZComPtr<IZorbel>::Attach(Item7);
    SetNote(O.Get(), "saved by the list");
    // Rows are snapshot before saving. Level 1 must leave both the rows and the modified flag
    // unchanged; level 2 writes the row and clears the flag.
    const QStringList Rows = DbTestOrdersRows(Target);
    for (const qint32 Level : {1, 2}) {
        ASSERT_EQ(Orders->raw_Save(Level), S_OK) << ErrorText().toStdString();
        qint16 Modified = 0;
        EXPECT_EQ(O->get_IsModified(&Modified), S_OK);
        EXPECT_EQ(Modified != 0, Level == 1) << Level;
        EXPECT_EQ(DbTestOrdersRows(Target) == Rows, Level == 1) << Level;
    }
    // The lowest 32-bit value is still accepted as a save level and answers S_OK.
    EXPECT_EQ(Orders->raw_Save(std::numeric_limits<qint32>::min()), S_OK);
}
