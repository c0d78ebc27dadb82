// Tests of the database-bound list over each database target: the
// statements a load builds, clusters, the data hint, the search by field
// names, and which lists a saved object joins.
#include "ModelTest.h"
#include "StatusRecorder.h"

#include "Z_Database.h"
#include "Z_UtilsSQL.h"

#include <sys/resource.h>

using namespace ztest;

namespace {

Variant I32(qint32 V) { return Variant(V); }

template<class F>
QString Raised(F&& Fn) {
    try {
        Fn();
    } catch (const Exception& E) {
        return E.Message();
    }
    return QString();
}

QList<qint64> Keys(TZorbelList* List) {
    QList<qint64> R;
    for (int I = 0; I < List->Count(); ++I)
        R.append(CInt64(List->Keys(I)));
    return R;
}

// Hears the data hint while an object is created from an entry.
class THintOrder : public TOrder {
    Z_DECLARE_CLASS(THintOrder, TOrder)
public:
    static QString LastHint;
    TDataSet* GetData() override {
        LastHint = _GetDataHint();
        return Inherited::GetData();
    }
};
QString THintOrder::LastHint;
Z_IMPLEMENT_CLASS(THintOrder) {}

// Reads its keys its own way: a load must ask it for every row.
class TOffsetOrderList : public TOrderList {
    Z_DECLARE_CLASS(TOffsetOrderList, TOrderList)
public:
    Variant KeyGetValue() override { return Variant(CInt64(Inherited::KeyGetValue()) + 1000); }

protected:
    TOffsetOrderList() = default;
};
Z_IMPLEMENT_CLASS(TOffsetOrderList) {}

// Hear their entries arrive (Calls): a load must call an overridden _Add,
// or the collection's Notify or Update, for every row.
class TAddHearingList : public TOrderList {
    Z_DECLARE_CLASS(TAddHearingList, TOrderList)
public:
    int Calls = 0;
    int _Add(const Variant& Key, TZorbelClass ZorbelClass, int Index) override {
        ++Calls;
        return Inherited::_Add(Key, ZorbelClass, Index);
    }

protected:
    TAddHearingList() = default;
};
Z_IMPLEMENT_CLASS(TAddHearingList) {}

class TNotifyHearingList : public TOrderList {
    Z_DECLARE_CLASS(TNotifyHearingList, TOrderList)
public:
    int Calls = 0;

protected:
    TNotifyHearingList() = default;
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override {
        Calls += Action == cnAdded;
        Inherited::Notify(Item, Action);
    }
};
Z_IMPLEMENT_CLASS(TNotifyHearingList) {}

class TUpdateHearingList : public TOrderList {
    Z_DECLARE_CLASS(TUpdateHearingList, TOrderList)
public:
    int Calls = 0;

protected:
    TUpdateHearingList() = default;
    void Update(TCollectionItem* Item) override {
        ++Calls;
        Inherited::Update(Item);
    }
};
Z_IMPLEMENT_CLASS(TUpdateHearingList) {}

// While its third entry arrives (a hook running while a load adds
// entries), asks for its last entry, then to be cleared, then refreshed;
// keeps the answers.
class TReenteringList : public TOrderList {
    Z_DECLARE_CLASS(TReenteringList, TOrderList)
public:
    int Added = 0;
    QStringList Answers;

protected:
    TReenteringList() = default;
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override {
        Inherited::Notify(Item, Action);
        if (Action == cnAdded && ++Added == 3)
            Answers << Raised([this] { (void)Keys(9); }) << Raised([this] { ClearItems(); })
                    << Raised([this] { Refresh(); });
    }
};
Z_IMPLEMENT_CLASS(TReenteringList) {}

}  // namespace

using TDBZorbelListTest = TModelTest;

TEST_P(TDBZorbelListTest, ClusteredSortedStatement) {
    Exec({QStringLiteral("UPDATE Orders SET CustomerID = 5, Shipped = TRUE, OrderDate = '2020-01-02 00:00:00' "
                         "WHERE OrderID = 2"),
          QStringLiteral("UPDATE Orders SET CustomerID = 5, Shipped = TRUE, OrderDate = '2021-03-04 00:00:00' "
                         "WHERE OrderID = 5"),
          QStringLiteral("UPDATE Orders SET CustomerID = 5, Shipped = FALSE WHERE OrderID = 8"),
          QStringLiteral("UPDATE Orders SET Shipped = TRUE WHERE OrderID = 6")});
    TOrderList* List = NewList<TOrderList>();
    List->SetReadAhead(false);
    List->SetDataStatement(QStringLiteral("SELECT OrderID, CustomerID FROM Orders WHERE Shipped = TRUE"));
    List->SetClusterField(QStringLiteral("CustomerID"));
    List->SetClusterName(QStringLiteral("CustomerID"));
    List->SetClustered(true);
    List->SetCluster(I32(5));
    List->Sorting()->Add(QStringLiteral("orderdate"), soDescend);
    List->SetActive(true);
    EXPECT_EQ(List->LastSQL(), QStringLiteral("SELECT ALL OrderID, CustomerID FROM ORDERS WHERE Shipped = TRUE AND "
                                              "(CUSTOMERID = 5) ORDER BY ORDERDATE DESC"));
    EXPECT_EQ(Keys(List), (QList<qint64>{5, 2}));
}

TEST_P(TDBZorbelListTest, AnOrInTheStatementIsBracketed) {
    Exec({QStringLiteral("UPDATE Orders SET Shipped = TRUE WHERE OrderID IN (1, 2)"),
          QStringLiteral("UPDATE Orders SET CustomerID = 5, Note = 'x' WHERE OrderID = 3")});
    TOrderList* List = NewList<TOrderList>();
    List->SetReadAhead(false);
    List->SetDataStatement(QStringLiteral("SELECT OrderID FROM Orders WHERE Shipped = TRUE OR Note = 'x'"));
    List->SetClusterField(QStringLiteral("CustomerID"));
    List->SetClusterName(QStringLiteral("CustomerID"));
    List->SetClustered(true);
    List->SetCluster(I32(5));
    List->SetActive(true);
    EXPECT_EQ(List->LastSQL(), QStringLiteral("SELECT ALL OrderID FROM ORDERS WHERE (Shipped = TRUE OR Note = 'x') "
                                              "AND (CUSTOMERID = 5)"));
    EXPECT_EQ(Keys(List), (QList<qint64>{3}));
}

TEST_P(TDBZorbelListTest, FindByFieldNames) {
    TPersonList* List = NewList<TPersonList>();
    List->SetReadAhead(false);
    List->SetActive(true);
    TZorbel* Z = List->FindZorbel(QStringLiteral("LastName;FirstName"),
                                  Variant::ArrayOf({Variant("smith"), Variant("john")}), TZCompareOptions{coPartial});
    ASSERT_NE(Z, nullptr);
    EXPECT_EQ(CInt64(Z->Key()), 2);
    Z = List->FindZorbel(QStringLiteral("LastName"), Variant("50%"), TZCompareOptions{coPartial});
    ASSERT_NE(Z, nullptr);
    EXPECT_EQ(CInt64(Z->Key()), 4);
    // A case-sensitive partial search keeps to case on every database (some
    // LIKEs ignore it); a wildcard in the text stands for itself.
    const TZCompareOptions CasePartial{coCaseSensitive, coPartial};
    const struct {
        const char* Name;
        const char* Value;
        TZCompareOptions Options;
        qint64 Key;  // 0: none
    } Cases[] = {{"LastName", "Smithe", CasePartial, 1}, {"LastName", "smi", CasePartial, 0},
                 {"LastName", "SMITH", CasePartial, 0},  {"LastName", "smithe", TZCompareOptions{coPartial}, 1},
                 {"LastName", "5_", CasePartial, 0},     {"LastName", "50%", CasePartial, 4}};
    for (const auto& C : Cases) {
        Z = List->FindZorbel(QString::fromLatin1(C.Name), Variant(C.Value), C.Options);
        EXPECT_EQ(Z ? CInt64(Z->Key()) : 0, C.Key) << C.Value;
    }
    // The key field asked with options the key comparison does not make
    // goes through the query: partial, without case.
    TCustomerList* Customers = NewList<TCustomerList>();
    Customers->SetReadAhead(false);
    Customers->SetActive(true);
    Z = Customers->FindZorbel(QStringLiteral("CUSTOMERID"), Variant("b"), TZCompareOptions{coPartial});
    ASSERT_NE(Z, nullptr);
    EXPECT_EQ(Z->Key().ToString(), QStringLiteral("B"));
    EXPECT_EQ(Customers->FindZorbel(QStringLiteral("CUSTOMERID"), Variant("b"), CasePartial), nullptr);
    EXPECT_EQ(Customers->FindZorbel(QStringLiteral("CUSTOMERID"), Variant("b"), TZCompareOptions{coCaseSensitive}),
              nullptr);
    EXPECT_EQ(Customers->FindZorbel(QStringLiteral("CUSTOMERID"), Variant("B"), TZCompareOptions{coCaseSensitive}),
              Customers->FindZorbel(Variant("B")));

    TPersonList* Positive = NewList<TPersonList>();
    Positive->SetReadAhead(false);
    Positive->SetDataStatement(QStringLiteral("SELECT ID, LastName FROM Persons WHERE ID > 0"));
    Positive->SetActive(true);
    EXPECT_EQ(Positive->FindZorbel(QStringLiteral("LastName"), Variant("city"), TZCompareOptions{coCaseSensitive}),
              nullptr);
    EXPECT_EQ(Positive->FindZorbel(QStringLiteral("LastName"), Variant("Leiden"), TZCompareOptions{coCaseSensitive}),
              Positive->FindZorbel(I32(5)));

    TPersonList* Leiden = NewList<TPersonList>();
    Leiden->SetReadAhead(false);
    Leiden->SetClusterField(QStringLiteral("City"));
    Leiden->SetClusterName(QStringLiteral("City"));
    Leiden->SetClustered(true);
    Leiden->SetCluster(Variant("Leiden"));
    Leiden->SetActive(true);
    Z = Leiden->FindZorbel(QStringLiteral("FirstName"), Variant("Ann"), TZCompareOptions());
    ASSERT_NE(Z, nullptr);
    EXPECT_EQ(CInt64(Z->Key()), 6);

    Debug.Mark();
    EXPECT_EQ(List->FindZorbel(QStringLiteral("LastName = 'x' OR 1=1 --"), Variant("a"), TZCompareOptions()), nullptr);
    EXPECT_EQ(Debug.Containing(QStringLiteral("is not a field name")).size(), 1);
}

// A search without regard to case folds letters beyond ASCII on every
// database, as the kernel folds the value it searches for.
TEST_P(TDBZorbelListTest, CaseInsensitiveSearchFoldsEveryLetter) {
    Exec({QStringLiteral("INSERT INTO Persons VALUES (7, '\u00fcnal', '\u00c9mile', 'K\u00f6ln')")});
    TPersonList* List = NewList<TPersonList>();
    List->SetReadAhead(false);
    List->SetActive(true);
    const struct {
        QString Name, Value;
        TZCompareOptions Options;
    } Cases[] = {{QStringLiteral("LastName"), QStringLiteral("\u00dcNAL"), TZCompareOptions()},
                 {QStringLiteral("LastName"), QStringLiteral("\u00fcnal"), TZCompareOptions()},
                 {QStringLiteral("LastName"), QStringLiteral("\u00dcn"), TZCompareOptions{coPartial}},
                 {QStringLiteral("FirstName"), QStringLiteral("\u00e9MILE"), TZCompareOptions()},
                 {QStringLiteral("City"), QStringLiteral("K\u00d6LN"), TZCompareOptions()}};
    for (const auto& C : Cases) {
        TZorbel* Z = List->FindZorbel(C.Name, Variant(C.Value), C.Options);
        EXPECT_EQ(Z ? CInt64(Z->Key()) : 0, 7) << C.Value.toStdString();
    }
    // With case, the other case stays unfound.
    EXPECT_EQ(List->FindZorbel(QStringLiteral("LastName"), Variant(QStringLiteral("\u00dcNAL")),
                               TZCompareOptions{coCaseSensitive}),
              nullptr);
}

// A list over a table whose name holds a blank filters, clusters and sorts
// on columns other than its key.
TEST_P(TDBZorbelListTest, ATableNameWithABlankFiltersAndSortsOnAnyColumn) {
    Exec({QStringLiteral("CREATE INDEX ByQuantity ON \"Order Details\"(Quantity)")});
    // The product of each entry (the key's second field), in list order.
    auto Products = [](TZorbelList* L) {
        QList<qint64> R;
        for (int I = 0; I < L->Count(); ++I) R.append(CInt64(L->Keys(I).GetElement(1)));
        return R;
    };
    TDetailList* Filtered = NewList<TDetailList>();
    Filtered->SetReadAhead(false);
    Filtered->SetFilter(QStringLiteral("Quantity > 9"));
    Filtered->Sorting()->Add(QStringLiteral("ByQuantity"), soIndex);
    Filtered->SetActive(true);
    EXPECT_EQ(Products(Filtered), (QList<qint64>{42, 11}));

    TDetailList* Sorted = NewList<TDetailList>();
    Sorted->SetReadAhead(false);
    Sorted->Sorting()->Add(QStringLiteral("byquantity"), soIndex);
    Sorted->SetActive(true);
    EXPECT_EQ(Products(Sorted), (QList<qint64>{14, 42, 11}));

    TDetailList* Clustered = NewList<TDetailList>();
    Clustered->SetReadAhead(false);
    Clustered->SetClusterField(QStringLiteral("Quantity"));
    Clustered->SetClusterName(QStringLiteral("Quantity"));
    Clustered->SetClustered(true);
    Clustered->SetCluster(I32(10));
    Clustered->SetActive(true);
    EXPECT_EQ(Products(Clustered), (QList<qint64>{42}));
}

// A stored text holding a backslash, a quote and a semicolon is found; a
// search the database refuses is an error, not an empty answer.
TEST_P(TDBZorbelListTest, SearchesFindQuotedTextAndReportRefusals) {
    Exec({QStringLiteral("UPDATE Persons SET City = 'C:\\''; x' WHERE ID = 3")});
    TPersonList* List = NewList<TPersonList>();
    List->SetReadAhead(false);
    List->SetActive(true);
    TZorbel* Z = List->FindZorbel(QStringLiteral("City"), Variant(QStringLiteral("C:\\'; x")), TZCompareOptions());
    EXPECT_EQ(Z ? CInt64(Z->Key()) : 0, 3);
    Z = List->FindZorbel(QStringLiteral("City"), Variant(QStringLiteral("c:\\'; X")), TZCompareOptions{coPartial});
    EXPECT_EQ(Z ? CInt64(Z->Key()) : 0, 3);

    TPersonList* Broken = NewList<TPersonList>();
    Broken->SetReadAhead(false);
    Broken->SetDataStatement(QStringLiteral("SELECT ID FROM Persons WHERE NoSuchColumn = 1"));
    EXPECT_THROW(Broken->FindZorbel(QStringLiteral("City"), Variant("Delft"), TZCompareOptions()), EDatabaseError);
}

TEST_P(TDBZorbelListTest, SavedObjectsJoinTheListsThatShowThem) {
    auto MakeList = [&](const QString& Statement, const Variant& Cluster, bool Active) {
        TOrderList* L = NewList<TOrderList>();
        L->SetReadAhead(false);
        if (!Statement.isEmpty())
            L->SetDataStatement(Statement);
        if (!Cluster.IsEmpty()) {
            L->SetClusterField(QStringLiteral("CustomerID"));
            L->SetClusterName(QStringLiteral("CustomerID"));
            L->SetClustered(true);
            L->SetCluster(Cluster);
        }
        L->SetActive(Active);
        return L;
    };
    TOrderList* All = MakeList(QString(), Unassigned, true);
    TOrderList* Five = MakeList(QString(), I32(5), true);
    TOrderList* Six = MakeList(QString(), I32(6), true);
    TOrderList* Later = MakeList(QString(), Unassigned, false);
    TOrderList* Shipped = MakeList(QStringLiteral("SELECT OrderID FROM Orders WHERE Shipped = TRUE"), Unassigned, true);
    const int ShippedBefore = Shipped->Count();

    auto* O = static_cast<TOrder*>(NewZorbel(&TOrder::ClassInfo()));
    O->SetCustomerID(I32(5));
    O->Save();
    const Variant K = O->Key();
    auto Occurrences = [&](TZorbelList* L) {
        int N = 0;
        for (int I = 0; I < L->Count(); ++I)
            N += KeyEqual(L->Keys(I), K) ? 1 : 0;
        return N;
    };
    EXPECT_EQ(Occurrences(All), 1);
    EXPECT_EQ(Occurrences(Five), 1);
    EXPECT_EQ(Occurrences(Six), 0);
    Later->SetActive(true);
    EXPECT_EQ(Occurrences(Later), 1);
    EXPECT_EQ(Shipped->Count(), ShippedBefore);
}

// An order fetched by a 32-bit or a 64-bit key and moved to another
// customer: each clustered list then holds exactly the orders whose rows
// match, and an unclustered list holds it once.
TEST_P(TDBZorbelListTest, AnObjectMovesBetweenClustersWhateverItsKeyWidth) {
    auto Clustered = [&](qint32 Customer) {
        TOrderList* L = NewList<TOrderList>();
        L->SetReadAhead(false);
        L->SetClusterField(QStringLiteral("CustomerID"));
        L->SetClusterName(QStringLiteral("CustomerID"));
        L->SetClustered(true);
        L->SetCluster(I32(Customer));
        L->SetActive(true);
        return L;
    };
    TOrderList* All = NewList<TOrderList>();
    All->SetReadAhead(false);
    All->SetActive(true);
    // A strict search finds a key given as a 32-bit integer, as callers
    // and automation clients pass it.
    EXPECT_EQ(All->FindIndex(I32(7), true), 6);
    const Variant Keys[] = {I32(6), Variant(qint64(7))};
    for (const Variant& Key : Keys) {
        const qint32 From = Key.ToInteger();
        TOrderList* Old = Clustered(From);
        TOrderList* New = Clustered(1);
        TOrder* O = Order(Key);
        ASSERT_NE(O, nullptr);
        O->SetCustomerID(I32(1));
        O->Save();
        auto Occurrences = [&](TZorbelList* L) {
            int N = 0;
            for (int I = 0; I < L->Count(); ++I)
                N += CInt64(L->Keys(I)) == From ? 1 : 0;
            return N;
        };
        EXPECT_EQ(Occurrences(Old), 0) << From;
        EXPECT_EQ(Occurrences(New), 1) << From;
        EXPECT_EQ(Occurrences(All), 1) << From;
        EXPECT_EQ(All->Count(), 10) << From;
    }
}

Z_INSTANTIATE_ORDERS_TESTS(TDBZorbelListTest);

// --- SQLite only ---------------------------------------------------------------

class TDBZorbelListSQLite : public TModelTest {};

TEST_P(TDBZorbelListSQLite, TableStatementAndDataHint) {
    auto* List = static_cast<TOrderList*>(NewZorbelList(&TOrderList::ClassInfo(), &THintOrder::ClassInfo(), nullptr));
    List->SetReadAhead(false);
    List->SetZorbelKeyField(QStringLiteral("ORDERID"));
    List->SetActive(true);
    EXPECT_EQ(List->AskedSQL, QStringLiteral("SELECT Orders.ORDERID FROM Orders"));
    EXPECT_EQ(List->LastSQL(), QStringLiteral("SELECT ALL Orders.ORDERID FROM ORDERS"));
    EXPECT_EQ(List->Count(), 10);
    TDBZorbel* Z = List->GetItem(3);
    ASSERT_NE(Z, nullptr);
    EXPECT_EQ(THintOrder::LastHint, QStringLiteral(";SQL=SELECT ALL Orders.ORDERID FROM ORDERS;INDEX=3"));
    EXPECT_EQ(_GetDataHint(), QString());
    EXPECT_EQ(CInt64(Z->Key()), 4);
}

TEST_P(TDBZorbelListSQLite, ClusterConditions) {
    TOrderList* List = NewList<TOrderList>();
    List->SetClusterField(QStringLiteral("CustomerID"));
    List->SetClustered(true);
    List->SetCluster(I32(5));
    EXPECT_EQ(List->ClusterCondition(), QStringLiteral("(CUSTOMERID = 5)"));
    // The list reloads with each change; columns A and B do not exist.
    Raised([&] { List->SetClusterField(QStringLiteral("A;B")); });
    Raised([&] { List->SetCluster(Variant::ArrayOf({I32(5), Variant("x")})); });
    EXPECT_EQ(List->ClusterCondition(), QStringLiteral("((A = 5)) AND ((B = 'x'))"));
}

TEST_P(TDBZorbelListSQLite, Refusals) {
    TOrderList* List = NewList<TOrderList>();
    List->SetReadAhead(false);
    List->SetClusterField(QStringLiteral("CustomerID"));
    List->SetClusterName(QStringLiteral("CustomerID"));
    List->SetClustered(true);
    EXPECT_EQ(Raised([&] { List->SetFilter(QStringLiteral("Note = 'x'")); }),
              QStringLiteral("Cannot filter a zorbellist that is clustered"));
    List->SetCluster(I32(6));
    List->SetActive(true);
    const QList<qint64> Before = Keys(List);
    EXPECT_EQ(Before, (QList<qint64>{6}));
    Exec({QStringLiteral("UPDATE Orders SET CustomerID = 5 WHERE OrderID = 7")});
    EXPECT_EQ(Raised([&] { List->Add(I32(7)); }),
              QStringLiteral("TOrderList: Cannot add zorbel (TOrder, 7), because it does not fit in the cluster"));
    EXPECT_EQ(Keys(List), Before);

    TOrderList* NoData = NewList<TOrderList>();
    NoData->NoData = true;
    EXPECT_EQ(Raised([&] { NoData->SetActive(true); }), QStringLiteral("TOrderList: BeginLoading has no dataset"));

    TOrderList* Complex = NewList<TOrderList>();
    Complex->SetDataStatement(QStringLiteral("SELECT  FROM Orders"));
    EXPECT_EQ(Raised([&] { Complex->FindZorbel(QStringLiteral("Note"), Variant("x"), TZCompareOptions()); }),
              QStringLiteral("SQL statement of zorbellists too complex for Find"));
}

TEST_P(TDBZorbelListSQLite, ReadAheadCountsFromTheDataset) {
    TOrderList* List = NewList<TOrderList>();
    List->SetActive(true);
    EXPECT_TRUE(List->IsLoading());
    Debug.Mark();
    EXPECT_EQ(List->Count(), 10);
    EXPECT_EQ(Debug.Containing(QStringLiteral("Count used field FShouldBeCount")).size(), 1);
    EXPECT_EQ(CInt64(List->Keys(9)), 10);
    EXPECT_TRUE(List->IsComplete());
}

TEST_P(TDBZorbelListSQLite, SlicesReadUpToTheIndexAndAskAnOverriddenKeyGetValue) {
    TOrderList* List = NewList<TOrderList>();
    List->SetActive(true);
    EXPECT_EQ(CInt64(List->Keys(3)), 4);
    EXPECT_EQ(List->EntryCount(), 4);  // rows up to the index, no further
    EXPECT_TRUE(List->IsLoading());
    EXPECT_EQ(CInt64(List->Keys(6)), 7);
    EXPECT_EQ(List->EntryCount(), 7);
    EXPECT_EQ(Keys(List), QList<qint64>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(List->IsComplete());

    for (const bool ReadAhead : {true, false}) {
        TOffsetOrderList* Own = NewList<TOffsetOrderList>();
        Own->SetReadAhead(ReadAhead);
        Own->SetActive(true);
        EXPECT_EQ(Keys(Own), QList<qint64>({1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010}));
    }
}

TEST_P(TDBZorbelListSQLite, ALoadCallsTheOverriddenHooksOfEveryEntry) {
    const auto Heard = [&](auto* List, bool ReadAhead) {
        List->SetReadAhead(ReadAhead);
        List->SetActive(true);
        EXPECT_EQ(CInt64(List->Keys(8)), 9);  // the rows up to it read at once
        EXPECT_EQ(Keys(List), QList<qint64>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        return List->Calls;
    };
    for (const bool ReadAhead : {true, false}) {
        EXPECT_EQ(Heard(NewList<TAddHearingList>(), ReadAhead), 10) << ReadAhead;
        EXPECT_EQ(Heard(NewList<TNotifyHearingList>(), ReadAhead), 10) << ReadAhead;
        EXPECT_EQ(Heard(NewList<TUpdateHearingList>(), ReadAhead), 10) << ReadAhead;
    }
}

// A load makes the same entries whichever way it makes them: in line (a
// list nobody hears, integer keys), out of line (text keys) or through the
// collection's hooks (a list that hears them), over more rows than one
// chunk of entries holds, with and without read-ahead.
TEST_P(TDBZorbelListSQLite, ALoadMakesTheSameEntriesAcrossEntryChunksWhateverItsKeys) {
    Exec({QStringLiteral("WITH RECURSIVE k(n) AS (SELECT 11 UNION ALL SELECT n + 1 FROM k WHERE n < 610) "
                         "INSERT INTO Orders(OrderID, CustomerID) SELECT n, 1 FROM k"),
          QStringLiteral("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 300) "
                         "INSERT INTO Customers(CustomerID, CompanyName) SELECT printf('K%03d', n), 'x' FROM k")});
    const auto Entries = [&](TZorbelList* List, bool ReadAhead) {
        List->SetReadAhead(ReadAhead);
        List->SetActive(true);
        QStringList Seen;
        Seen << List->Keys(List->Count() - 1).ToString();  // the rows up to it read at once
        for (int I = 0; I < List->Count(); ++I) {
            const Variant Key = List->Keys(I);  // reads up to entry I
            const TZorbelKey* E = List->Entry(I);
            Seen << QStringLiteral("%1 %2:%3 %4 %5")
                        .arg(E->Index())
                        .arg(Key.ToString())
                        .arg(Key.VarType())
                        .arg(E->ZorbelClass() ? E->ZorbelClass()->ClassName() : QStringLiteral("-"))
                        .arg(E->Active());
        }
        Seen << QString::number(List->EntryCount()) << QString::number(List->IsComplete());
        return Seen;
    };
    for (const bool ReadAhead : {true, false}) {
        const QStringList Orders = Entries(NewList<TOrderList>(), ReadAhead);
        ASSERT_EQ(Orders.size(), 1 + 610 + 2) << ReadAhead;
        EXPECT_EQ(Orders[301], QStringLiteral("300 301:3 TOrder 0"));
        EXPECT_EQ(Entries(NewList<TNotifyHearingList>(), ReadAhead), Orders) << ReadAhead;
        const QStringList Customers = Entries(NewList<TCustomerList>(), ReadAhead);
        ASSERT_EQ(Customers.size(), 1 + 9 + 300 + 2) << ReadAhead;
        EXPECT_EQ(Customers[266], QStringLiteral("265 K257:256 TCustomer 0")) << ReadAhead;
    }
}

// Without read-ahead a load is one slice per row, each reported once, in
// row order with its count as its number, whether the rows are read one by
// one (a list that reads its keys its own way) or all in one call, and
// whether the reports go into the queue in line (the debug report off) or
// the full way; the same again on a Refresh after ClearItems. Lists of two
// classes load one after the other before anything is delivered: each
// report names its own list, and the second list's counts start again.
TEST_P(TDBZorbelListSQLite, WithoutReadAheadEveryRowIsReportedAsItsOwnSlice) {
    TStatusRecorder Events(TZStatusEvents({seZorbelListLoadBegin, seZorbelListLoadProgress,
                                           seZorbelListLoadIncomplete, seZorbelListLoadFinished}));
    // What a load of List is heard as: its texts, and its progress numbers.
    const auto Expected = [](TZorbelList* List) {
        const QString Name = List->ClassName();
        // (The start is reported again once the dataset is open.)
        QStringList R{Name + QStringLiteral(": Loading started"), Name + QStringLiteral(": Loading started")};
        for (int I = 1; I <= 10; ++I)
            R << QStringLiteral("%1: Loaded key #%2").arg(Name).arg(I);
        R << Name + QStringLiteral(": Loading completed");
        return R;
    };
    Events.Clear();
    for (const bool Reports : {false, true}) {
        DbgReports(Reports);
        TOrderList* InOneCall = NewList<TOrderList>();
        TOffsetOrderList* RowByRow = NewList<TOffsetOrderList>();
        const QList<TZorbelList*> Lists{InOneCall, RowByRow};
        for (int Round = 0; Round < 2; ++Round) {
            Events.Clear();
            for (TZorbelList* List : Lists) {
                List->ClearItems();
                List->SetReadAhead(false);
                List->Refresh();
                EXPECT_TRUE(List->IsComplete());
                EXPECT_EQ(List->EntryCount(), 10);
            }
            QStringList Heard, Want;
            int At = 0;
            for (TZorbelList* List : Lists) {
                Want << Expected(List);
                for (int I = 0; I < 13 && At < Events.Flush().size(); ++I, ++At) {
                    const TStatusRecorder::TEntry& E = Events.Flush()[At];
                    Heard << E.Text;
                    EXPECT_EQ(E.Obj, List) << E.Text.toStdString();
                    EXPECT_EQ(E.Serial, List->Serial()) << E.Text.toStdString();
                    if (E.Event == seZorbelListLoadProgress) {
                        EXPECT_EQ(E.Progress, float(I - 1)) << E.Text.toStdString();
                    }
                }
            }
            EXPECT_EQ(Events.Flush().size(), 26) << Reports << Round;
            EXPECT_EQ(Heard, Want) << Reports << Round;
        }
        EXPECT_EQ(Keys(InOneCall), QList<qint64>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        EXPECT_EQ(Keys(RowByRow), QList<qint64>({1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010}));
    }
}

// A hook that, while a load adds entries, asks for an entry beyond those
// loaded, or to clear or refresh the list, gets a clear error, not a second
// reader of the source nor a source closed under the running one: every
// row is listed once, in order, whichever way the list loads.
TEST_P(TDBZorbelListSQLite, AHookCannotLoadClearOrRefreshItsListMidSlice) {
    for (const bool ReadAhead : {true, false}) {
        TReenteringList* List = NewList<TReenteringList>();
        List->SetReadAhead(ReadAhead);
        List->SetActive(true);
        (void)List->Keys(5);
        EXPECT_EQ(List->Answers,
                  QStringList({QStringLiteral("List index out of bounds (9)"),
                               QStringLiteral("TReenteringList.ClearItems: Invalid while the list is adding loaded entries"),
                               QStringLiteral("TReenteringList.Refresh: Invalid while the list is adding loaded entries")}))
            << ReadAhead;
        EXPECT_EQ(Keys(List), QList<qint64>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << ReadAhead;
        EXPECT_TRUE(List->IsComplete()) << ReadAhead;
    }
}

// A large list loaded again (a grid's refresh, the next form's list) reuses
// the memory the last load gave up: its entries, the dataset's held rows and
// the list's item array take no fresh pages from the system (each page a
// fault, several microseconds on a virtual machine), with read-ahead and
// without. The sanitizers' allocators keep freed memory apart on purpose.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST_P(TDBZorbelListSQLite, ALargeListLoadedAgainTakesNoFreshMemory) {
    constexpr int Rows = 100000;
    Exec({QStringLiteral("WITH RECURSIVE k(n) AS (SELECT 11 UNION ALL SELECT n + 1 FROM k WHERE n < %1) "
                         "INSERT INTO Orders(OrderID, CustomerID) SELECT n, 1 FROM k")
              .arg(Rows)});
    DbgReports(false);  // as an application runs: no debug line per row
    const auto MinorFaults = [] {
        rusage Usage{};
        getrusage(RUSAGE_SELF, &Usage);
        return long(Usage.ru_minflt);
    };
    for (const bool ReadAhead : {true, false}) {
        long Faults = 0;
        for (int Load = 0; Load < 3; ++Load) {
            const long Before = MinorFaults();
            TOrderList* List = NewList<TOrderList>();
            List->SetReadAhead(ReadAhead);
            List->SetActive(true);
            EXPECT_EQ(CInt64(List->Keys(List->Count() - 1)), Rows);
            EXPECT_TRUE(FreeZorbelList(List, false));
            QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0);  // the event loop between loads
            Faults = MinorFaults() - Before;
        }
        // A load in fresh memory takes over 2,000 (8 MB of entries alone).
        EXPECT_LT(Faults, 100) << ReadAhead;
    }
}
#endif

INSTANTIATE_TEST_SUITE_P(SQLite, TDBZorbelListSQLite, ::testing::Values(SQLiteTestTarget()), DbTestTargetName);
