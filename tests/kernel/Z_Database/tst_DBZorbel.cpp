// Tests of the database-bound object over each database target: loading by
// key, saving stored and new objects, failures, multi-field keys,
// transactions and the search near the cursor.
#include "ModelTest.h"

#include "Application.h"
#include "Z_DBPackage.h"
#include "Z_Database.h"
#include "Z_Debug.h"
#include "Z_UtilsSQL.h"
#include "ZConnection.h"
#include "ZDataSet.h"

#include <QRegularExpression>
#include <climits>
#include <sqlite3.h>
#include <vector>

using namespace ztest;

namespace {

Variant I32(qint32 V) { return Variant(V); }

// Runs F and answers the message of the exception it raised ("" when none)
// and its class name in Cls.
template<class F>
QString Raised(F&& Fn, QString* Cls = nullptr) {
    try {
        Fn();
    } catch (const Exception& E) {
        if (Cls)
            *Cls = E.ClassName();
        return E.Message();
    }
    return QString();
}

// Reads its key its own way: the search must ask it, never the field.
class TOffsetKeyOrder : public TOrder {
    Z_DECLARE_CLASS(TOffsetKeyOrder, TOrder)
public:
    Variant KeyGetValue() override {
        const Variant K = Inherited::KeyGetValue();
        return K.VarType() == varInteger || K.VarType() == varInt64 ? Variant(K.ToInt64() + 1000) : K;
    }

protected:
    TOffsetKeyOrder() = default;
};

// Takes part in a save its own way: the save must call these overrides.
class TStepCountingOrder : public TOrder {
    Z_DECLARE_CLASS(TStepCountingOrder, TOrder)
public:
    int KeysStored = 0;
    int Scans = 0;
    int Positionings = 0;
    int DataChecks = 0;
    int Writes = 0;
    void CheckData() override {
        ++DataChecks;
        Inherited::CheckData();
    }
    void Write(qint32 ObjectLevel) override {
        ++Writes;
        Inherited::Write(ObjectLevel);
    }
    bool KeyGotoValue(const Variant& Key) override {
        ++Positionings;
        return Inherited::KeyGotoValue(Key);
    }
    void StoreNewKey() override {
        ++KeysStored;
        Inherited::StoreNewKey();
    }
    void ScanForContainers() override {
        ++Scans;
        Inherited::ScanForContainers();
    }

protected:
    TStepCountingOrder() = default;
};

// Clears and tells its state its own way: its creation and the text
// setters must ask these overrides.
class TOwnStateOrder : public TOrder {
    Z_DECLARE_CLASS(TOwnStateOrder, TOrder)
public:
    int Clears = 0;
    bool ClearedWhileUpdating = false;
    bool SayModified = false;
    bool SayStored = false;
    void Clear() override {
        ++Clears;
        ClearedWhileUpdating = IsUpdating();
        Inherited::Clear();
    }
    bool GetIsModified() const override { return SayModified || Inherited::GetIsModified(); }
    bool GetIsNew() const override { return !SayStored && Inherited::GetIsNew(); }

protected:
    TOwnStateOrder() = default;
};

// Closes in _Initialize the update its creation opened around it: the
// creation's own updates still open and close in pairs.
class TUnbalancedInitOrder : public TOrder {
    Z_DECLARE_CLASS(TUnbalancedInitOrder, TOrder)
public:
    bool ClearedWhileUpdating = false;
    void _Initialize() override {
        Inherited::_Initialize();
        EndUpdate();
    }
    void _Clear() override {
        ClearedWhileUpdating = IsUpdating();
        Inherited::_Clear();
    }

protected:
    TUnbalancedInitOrder() = default;
};

// Adds to the SQLite file a trigger that stores every updated company name
// in capitals, so that a saved row differs from what was posted; answers
// SQLite's result code. (Trigger bodies hold ";": straight through the C API.)
int AddUpperNameTrigger(const QString& File) {
    sqlite3* Db = nullptr;
    int Rc = sqlite3_open(File.toUtf8().constData(), &Db);
    if (Rc == SQLITE_OK)
        Rc = sqlite3_exec(Db,
                          "CREATE TRIGGER NameUp AFTER UPDATE ON Customers BEGIN "
                          "UPDATE Customers SET CompanyName = upper(NEW.CompanyName) "
                          "WHERE CustomerID = NEW.CustomerID AND CompanyName <> upper(NEW.CompanyName); END;",
                          nullptr, nullptr, nullptr);
    sqlite3_close(Db);
    return Rc;
}

}  // namespace

Z_IMPLEMENT_CLASS(TOffsetKeyOrder) {}
Z_IMPLEMENT_CLASS(TStepCountingOrder) {}
Z_IMPLEMENT_CLASS(TOwnStateOrder) {}
Z_IMPLEMENT_CLASS(TUnbalancedInitOrder) {}

using TDBZorbelTest = TModelTest;

TEST_P(TDBZorbelTest, LoadsAndSavesOnlyItsRow) {
    TOrder* O = Order(I32(7));
    EXPECT_EQ(CInt64(O->CustomerID()), 7);
    QStringList Before = DbTestOrdersRows(Target());
    O->SetNote(QStringLiteral("x"));
    O->Save();
    EXPECT_FALSE(O->IsModified());
    const QStringList After = DbTestOrdersRows(Target());
    ASSERT_EQ(After.size(), 10);
    for (int I = 0; I < 10; ++I) {
        if (I == 6)
            EXPECT_TRUE(After[I].endsWith(QLatin1String("|x"))) << After[I].toStdString();
        else
            EXPECT_EQ(After[I], Before[I]);
    }
}

TEST_P(TDBZorbelTest, MissingKeysAreNotFound) {
    EXPECT_EQ(Raised([&] { Order(I32(99)); }), QStringLiteral("TOrder: Zorbel not found (Key=99)"));
    const QStringList L = Debug.Lines();
    const int Locate = L.indexOf(QRegularExpression(QStringLiteral(".*KeyGotoValue used TDataset\\.Locate$")));
    const int Failed = L.indexOf(QRegularExpression(QStringLiteral(".*KeyGotoValue failed!$")));
    EXPECT_GE(Locate, 0);
    EXPECT_GT(Failed, Locate);
    EXPECT_EQ(Raised([&] { ZorbelSystem()->GetZorbel(&TCustomer::ClassInfo(), Variant(QStringLiteral("XXXXX"))); }),
              QStringLiteral("TCustomer: Zorbel not found (Key='XXXXX')"));
}

TEST_P(TDBZorbelTest, NewObjectsTakeTheKeyOfTheirOwnRow) {
    TCustomerList* List = NewList<TCustomerList>();
    List->SetReadAhead(false);
    List->SetActive(true);
    auto* C = static_cast<TCustomer*>(NewZorbel(&TCustomer::ClassInfo()));
    C->NewID = QStringLiteral("E");
    C->SetCompanyName(QStringLiteral("Company E"));
    C->Save();
    EXPECT_EQ(KeyToStr(C->Key()), QStringLiteral("'E'"));
    EXPECT_EQ(ZorbelSystem()->GetZorbel(&TCustomer::ClassInfo(), Variant(QStringLiteral("E"))), C);
    int Count = 0;
    for (int I = 0; I < List->Count(); ++I)
        Count += KeyEqual(List->Keys(I), Variant(QStringLiteral("E"))) ? 1 : 0;
    EXPECT_EQ(Count, 1);
    EXPECT_GE(List->FindIndex(Variant(QStringLiteral("E")), true), 0);

    auto* O = static_cast<TOrder*>(NewZorbel(&TOrder::ClassInfo()));
    O->SetCustomerID(I32(3));
    O->Save();
    EXPECT_EQ(CInt64(O->Key()), 11);
    EXPECT_FALSE(O->IsNew());
    EXPECT_EQ(DbTestOrdersRows(Target()).size(), 11);
}

TEST_P(TDBZorbelTest, ANewRowWithoutAKeyIsRefused) {
    // Neither the database nor _Write gives this customer a key (SQLite
    // would store a NULL primary key): the save fails, nothing is stored,
    // and the object keeps its edits for a second try.
    const QStringList Before = DbTestRows(Target(), QStringLiteral("SELECT CustomerID FROM Customers ORDER BY CustomerID"));
    auto* C = static_cast<TCustomer*>(NewZorbel(&TCustomer::ClassInfo()));
    C->SetCompanyName(QStringLiteral("Keyless"));
    EXPECT_FALSE(Raised([&] { C->Save(); }).isEmpty());
    EXPECT_TRUE(C->IsNew());
    EXPECT_EQ(C->CompanyName(), QStringLiteral("Keyless"));
    EXPECT_EQ(DbTestRows(Target(), QStringLiteral("SELECT CustomerID FROM Customers ORDER BY CustomerID")), Before);
    C->NewID = QStringLiteral("K");
    C->Save();
    EXPECT_EQ(KeyToStr(C->Key()), QStringLiteral("'K'"));
    EXPECT_EQ(DbTestRows(Target(), QStringLiteral("SELECT CustomerID FROM Customers ORDER BY CustomerID")).size(),
              Before.size() + 1);
}

TEST_P(TDBZorbelTest, AFailedSaveKeepsTheObjectAndTheRow) {
    TStatusRecorder Events;
    TOrder* O = Order(I32(7));
    const QStringList Before = DbTestOrdersRows(Target());
    O->SetCustomerID(Variant::Null());
    QString Cls;
    const QString Msg = Raised([&] { O->Save(); }, &Cls);
    EXPECT_EQ(Cls, QStringLiteral("EDatabaseError"));
    if (IsSQLite()) {
        EXPECT_EQ(Msg, QStringLiteral("NOT NULL constraint failed: Orders.CustomerID"));
    }
    EXPECT_FALSE(Msg.isEmpty());
    Events.Flush();
    ASSERT_EQ(Events.Count(seError), 1);
    EXPECT_EQ(Events.Texts(seError).first(),
              QStringLiteral("Exception occured when saving zorbel (key=7)\r\nEDatabaseError: ") + Msg);
    EXPECT_EQ(O->Dataset()->State(), dsBrowse);
    EXPECT_TRUE(O->IsModified());
    EXPECT_EQ(DbTestOrdersRows(Target()), Before);

    // A new order failing alike stays new and outside the cache; fixed, it
    // inserts one row.
    Events.Clear();
    auto* N = static_cast<TOrder*>(NewZorbel(&TOrder::ClassInfo()));
    N->SetCustomerID(Variant::Null());
    EXPECT_FALSE(Raised([&] { N->Save(); }).isEmpty());
    Events.Flush();
    ASSERT_EQ(Events.Count(seError), 1);
    EXPECT_TRUE(Events.Texts(seError).first().startsWith(
        QStringLiteral("Exception occured when saving zorbel (key=(empty))\r\nEDatabaseError: ")));
    EXPECT_TRUE(N->IsNew());
    EXPECT_EQ(Cache->FindZorbelKey(&TOrder::ClassInfo(), I32(11)), nullptr);
    N->SetCustomerID(I32(4));
    N->Save();
    const QStringList After = DbTestOrdersRows(Target());
    ASSERT_EQ(After.size(), 11);
    EXPECT_EQ(After.mid(0, 10), Before);
    // The row's generated key (a server's sequence may have moved on with
    // the failed insert).
    EXPECT_EQ(QString::number(CInt64(N->Key())), After[10].section(QLatin1Char('|'), 0, 0));
}

TEST_P(TDBZorbelTest, ARowDeletedMeanwhileIsNotFound) {
    TStatusRecorder Events;
    TOrder* O = Order(I32(7));
    Exec({QStringLiteral("DELETE FROM Orders WHERE OrderID = 7")});
    O->SetNote(QStringLiteral("y"));
    QString Cls;
    EXPECT_EQ(Raised([&] { O->Save(); }, &Cls), QStringLiteral("TOrder: Zorbel not found (Key=7)"));
    EXPECT_EQ(Cls, QStringLiteral("EDatabaseError"));
    Events.Flush();
    EXPECT_EQ(Events.Count(seError), 0);
    EXPECT_TRUE(O->IsModified());
}

// The shared table stays open between loads and saves; every positioning
// still reads the row afresh, so rows another connection wrote meanwhile
// are seen.
TEST_P(TDBZorbelTest, RowsOtherConnectionsWroteAreSeen) {
    TOrder* O = Order(I32(7));
    ASSERT_TRUE(O->Dataset() && O->Dataset()->Active());
    Exec({QStringLiteral("UPDATE Orders SET Note = 'other' WHERE OrderID = 7"),
          QStringLiteral("INSERT INTO Orders(OrderID, CustomerID, Note) VALUES (50, 5, 'new')")});
    O->Reload();
    EXPECT_EQ(O->Note(), QStringLiteral("other"));
    EXPECT_EQ(Order(I32(50))->Note(), QStringLiteral("new"));
    O->SetNote(QStringLiteral("mine"));
    O->Save();
    Exec({QStringLiteral("UPDATE Orders SET Note = 'again' WHERE OrderID = 7")});
    O->Reload();
    EXPECT_EQ(O->Note(), QStringLiteral("again"));
}

// A changed object's save stands on its record by the key without a
// search; with every other column written (no City column) the update may
// run on the key alone, else the record is read before the post. Either
// way the row, the object and the table afterwards are those of a save
// that searched, a column the object does not write keeps what another
// connection stored, and a record deleted meanwhile fails the save as
// before, with nothing written.
TEST_P(TDBZorbelTest, AChangedObjectIsSavedByItsKey) {
    for (const bool EveryColumnWritten : {false, true}) {
        SCOPED_TRACE(EveryColumnWritten);
        // The tables afresh, read by new datasets (the object left modified
        // by the last round goes unsaved).
        const TZLibraryCloseAction Close = std::exchange(Z_LIBRARYCLOSEACTION, lcaDiscardChanges);
        Cache->ClearAll();
        Z_LIBRARYCLOSEACTION = Close;
        ReleasePackageDatasets();
        TZConnection::ReleaseAll();
        Exec(ModelTablesSQL());
        if (EveryColumnWritten)
            Exec({QStringLiteral("ALTER TABLE Customers DROP COLUMN City")});
        else
            Exec({QStringLiteral("UPDATE Customers SET City = 'Gouda' WHERE CustomerID = 'B'")});
        const auto Customer = [](const char* Key) {
            return static_cast<TCustomer*>(
                ZorbelSystem()->GetZorbel(&TCustomer::ClassInfo(), Variant(QString::fromLatin1(Key))));
        };
        TStatusRecorder Events;
        for (const bool InTransaction : {false, true}) {
            TCustomer* B = Customer("B");
            B->SetCompanyName(InTransaction ? QStringLiteral("B two") : QStringLiteral("B one"));
            Debug.Mark();
            if (InTransaction)
                Transaction()->Start();
            B->Save();
            if (InTransaction)
                Transaction()->Commit();
            EXPECT_EQ(Debug.Containing(QStringLiteral("Save edits the record by its key")).size(), 1);
            EXPECT_EQ(Debug.Containing(QStringLiteral("KeyGotoValue used TDataset.Locate")).size(), 0);
            EXPECT_FALSE(B->IsModified());
            EXPECT_EQ(B->CompanyName(), InTransaction ? QStringLiteral("B two") : QStringLiteral("B one"));
            EXPECT_EQ(B->Dataset()->State(), dsBrowse);
        }
        const QString Rows = EveryColumnWritten ? QStringLiteral("SELECT CustomerID, CompanyName FROM Customers ORDER BY 1")
                                                : QStringLiteral("SELECT CustomerID, CompanyName, City FROM Customers ORDER BY 1");
        QStringList Before = DbTestRows(Target(), Rows);
        EXPECT_EQ(Before[1], EveryColumnWritten ? QStringLiteral("B|B two") : QStringLiteral("B|B two|Gouda"));

        TCustomer* C = Customer("C");
        Exec({QStringLiteral("DELETE FROM Customers WHERE CustomerID = 'C'")});
        Before = DbTestRows(Target(), Rows);
        C->SetCompanyName(QStringLiteral("gone"));
        Events.Clear();
        Debug.Mark();
        QString Cls;
        EXPECT_EQ(Raised([&] { C->Save(); }, &Cls), QStringLiteral("TCustomer: Zorbel not found (Key='C')"));
        EXPECT_EQ(Cls, QStringLiteral("EDatabaseError"));
        EXPECT_EQ(Debug.Containing(QStringLiteral("Save found no record by its key")).size(), 1);
        Events.Flush();
        EXPECT_EQ(Events.Count(seError), 0);
        EXPECT_TRUE(C->IsModified());
        EXPECT_EQ(C->Dataset()->State(), dsBrowse);
        EXPECT_TRUE(C->Dataset()->IsEmpty());
        EXPECT_EQ(DbTestRows(Target(), Rows), Before);
    }
}

// The reload after a save by the key reports and reads as the full one,
// whether it takes the row the table holds (SQLite, which posts by the key
// alone: the update's first post read back, a later one predicted, the
// first after a trigger came read back again) or must look at the row (the
// other backends; SQLite once the trigger withdrew its account of the row):
// the same debug lines and status events, and the values as stored.
TEST_P(TDBZorbelTest, TheReloadAfterASaveByKeyReportsAndReadsAsTheFullOne) {
    Exec({QStringLiteral("ALTER TABLE Customers DROP COLUMN City")});  // every column written
    struct TRun {
        QStringList Lines, Events;
        QString Name;
    };
    TStatusRecorder Events;
    const auto Save = [&](const QString& Name, bool InTransaction) {
        auto* B = static_cast<TCustomer*>(
            ZorbelSystem()->GetZorbel(&TCustomer::ClassInfo(), Variant(QStringLiteral("B"))));
        B->SetCompanyName(Name);
        Events.Clear();
        Debug.Mark();
        if (InTransaction)
            Transaction()->Start();
        B->Save();
        TRun R{Debug.Lines(), {}, B->CompanyName()};
        if (InTransaction)
            Transaction()->Commit();
        for (const TStatusRecorder::TEntry& E : Events.Flush())
            R.Events << QString::number(int(E.Event)) + u' ' + E.Text;
        return R;
    };
    const TRun First = Save(QStringLiteral("one"), false);
    EXPECT_EQ(First.Name, QStringLiteral("one"));
    EXPECT_EQ(First.Lines.filter(QStringLiteral("Save edits the record by its key")).size(), 1);
    EXPECT_EQ(First.Lines.filter(QStringLiteral("KeyGotoValue used Optimization")).size(), 1);
    EXPECT_FALSE(First.Events.isEmpty());
    const TRun Later = Save(QStringLiteral("two"), true);
    EXPECT_EQ(Later.Lines, First.Lines);
    EXPECT_EQ(Later.Events, First.Events);
    EXPECT_EQ(Later.Name, QStringLiteral("two"));
    EXPECT_EQ(DbTestRows(Target(), QStringLiteral("SELECT CompanyName FROM Customers WHERE CustomerID = 'B'")),
              QStringList{QStringLiteral("two")});
    if (Target().Name != QLatin1String("SQLite"))
        return;
    ASSERT_EQ(AddUpperNameTrigger(Target().ConnectionString), SQLITE_OK);
    for (const char* Name : {"three", "four"}) {
        SCOPED_TRACE(Name);
        const TRun R = Save(QString::fromLatin1(Name), true);
        EXPECT_EQ(R.Name, QString::fromLatin1(Name).toUpper());
        EXPECT_EQ(R.Lines, First.Lines);
        EXPECT_EQ(R.Events, First.Events);
    }
}

// A stored object's reload after a save by the key, with the report off
// (no line to write) as with it on: the same values as stored, status
// events and dataset afterwards, whether the table holds the posted row or
// must look at it (SQLite after a trigger changed the row, the other
// backends always). Two saves in each state, so that a first save after
// the trigger and a later one are both met.
TEST_P(TDBZorbelTest, AStoredObjectsReloadIsAlikeWithTheReportOffAndOn) {
    Exec({QStringLiteral("ALTER TABLE Customers DROP COLUMN City")});  // every column written
    struct TRun {
        QStringList Events;
        QString Name;
        bool Empty = false;
    };
    TStatusRecorder Events;
    const auto Save = [&](const QString& Name) {
        auto* B = static_cast<TCustomer*>(
            ZorbelSystem()->GetZorbel(&TCustomer::ClassInfo(), Variant(QStringLiteral("B"))));
        B->SetCompanyName(Name);
        Events.Clear();
        B->Save();
        TRun R{{}, B->CompanyName(), B->Dataset()->IsEmpty()};
        EXPECT_FALSE(B->IsModified());
        for (const TStatusRecorder::TEntry& E : Events.Flush())
            R.Events << QString::number(int(E.Event)) + u' ' + E.Text;
        return R;
    };
    for (const bool Trigger : {false, true}) {
        SCOPED_TRACE(Trigger);
        if (Trigger) {
            if (Target().Name != QLatin1String("SQLite"))
                break;
            ASSERT_EQ(AddUpperNameTrigger(Target().ConnectionString), SQLITE_OK);
        }
        std::vector<TRun> Runs;
        for (const bool On : {false, true}) {
            DbgReports(On);
            for (const char* Name : {"first", "second"})
                Runs.push_back(Save(QString::fromLatin1(Name) + (On ? u'+' : u'-')));
        }
        for (size_t I = 0; I < 2; ++I) {
            const QString Name = QString::fromLatin1(I == 0 ? "first" : "second");
            EXPECT_EQ(Runs[I].Name, Trigger ? (Name + u'-').toUpper() : Name + u'-');
            EXPECT_EQ(Runs[I + 2].Name, Trigger ? (Name + u'+').toUpper() : Name + u'+');
            EXPECT_EQ(Runs[I].Events, Runs[I + 2].Events);
            EXPECT_FALSE(Runs[I].Events.isEmpty());
            EXPECT_EQ(Runs[I].Empty, Runs[I + 2].Empty);
        }
    }
}

// A new object's reload takes the row its post left current, with the
// report off (no line to write) as with it on (the line of that look): the
// same values as stored, status events and dataset afterwards.
TEST_P(TDBZorbelTest, ANewObjectsReloadIsAlikeWithTheReportOffAndOn) {
    TStatusRecorder Events;
    struct TRun {
        QStringList Lines, Events;
        QString Note;
        bool Empty = false;
    };
    std::vector<TRun> Runs;
    for (const bool On : {false, true}) {
        DbgReports(On);
        auto* O = static_cast<TOrder*>(NewZorbel(&TOrder::ClassInfo()));
        O->SetCustomerID(I32(3));
        O->SetNote(QStringLiteral("note"));
        Events.Clear();
        Debug.Mark();
        O->Save();
        TRun R{Debug.Lines(), {}, O->Note(), O->Dataset()->IsEmpty()};
        for (const TStatusRecorder::TEntry& E : Events.Flush())  // the texts name the key
            R.Events << QString::number(int(E.Event));
        EXPECT_FALSE(O->IsNew());
        EXPECT_FALSE(O->IsModified());
        Runs.push_back(R);
    }
    EXPECT_TRUE(Runs[0].Lines.isEmpty());
    EXPECT_EQ(Runs[1].Lines.filter(QStringLiteral("KeyGotoValue used Optimization")).size(), 1);
    EXPECT_EQ(Runs[0].Events, Runs[1].Events);
    EXPECT_FALSE(Runs[0].Events.isEmpty());
    EXPECT_EQ(Runs[0].Note, QStringLiteral("note"));
    EXPECT_EQ(Runs[1].Note, QStringLiteral("note"));
    EXPECT_EQ(Runs[0].Empty, Runs[1].Empty);
}

TEST_P(TDBZorbelTest, MultiFieldKeys) {
    auto* D = static_cast<TDetail*>(ZorbelSystem()->GetZorbel(
        &TDetail::ClassInfo(), Variant::ArrayOf({Variant(qint32(10248)), Variant(qint32(11))})));
    EXPECT_EQ(KeyToStr(D->Key()), QStringLiteral("10248; 11"));
    EXPECT_EQ(D->Quantity(), 12);

    auto* N = static_cast<TDetail*>(NewZorbel(&TDetail::ClassInfo()));
    N->GivenKey = Variant::ArrayOf({I32(1), I32(2), I32(3)});
    N->SetQuantity(5);
    EXPECT_EQ(Raised([&] { N->Save(); }),
              QStringLiteral("TDetail: Key (1; 2; 3) does not match KeyField (ORDERID;PRODUCTID)"));
    EXPECT_EQ(N->Dataset()->State(), dsBrowse);
    EXPECT_TRUE(N->IsNew());  // the key it was given does not stay outside the cache
    N->Free();
}

TEST_P(TDBZorbelTest, RolledBackInsertsLeaveNoTrace) {
    TOrderList* List = NewList<TOrderList>();
    List->SetReadAhead(false);
    List->SetActive(true);
    QList<TOrder*> New;
    Transaction()->Start();
    for (int I = 0; I < 3; ++I) {
        auto* O = static_cast<TOrder*>(NewZorbel(&TOrder::ClassInfo()));
        O->SetCustomerID(I32(5));
        O->Save();
        EXPECT_FALSE(O->IsNew());
        New.append(O);
    }
    EXPECT_EQ(List->Count(), 13);
    Transaction()->Rollback();
    EXPECT_EQ(DbTestOrdersRows(Target()).size(), 10);
    EXPECT_EQ(List->Count(), 10);
    for (TOrder* O : New) {
        EXPECT_TRUE(O->IsNew());
        EXPECT_EQ(Cache->GetItem(0) ? Cache->FindZorbelKey(&TOrder::ClassInfo(), I32(11)) : nullptr, nullptr);
    }
    Transaction()->Start();
    for (TOrder* O : New)
        O->Save();
    EXPECT_EQ(DbTestOrdersRows(Target()).size(), 10);  // not yet committed for another connection
    Transaction()->Commit();
    EXPECT_EQ(DbTestOrdersRows(Target()).size(), 13);
    for (TOrder* O : New)
        EXPECT_FALSE(O->IsNew());
}

TEST_P(TDBZorbelTest, DatesAreWrittenInIsoForm) {
    Order(I32(1));  // connects
    const TDateTime D = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0);
    Exec({QStringLiteral("UPDATE Orders SET OrderDate = '1999-12-31 23:59:58' WHERE OrderID = 3")});
    TOrderList* List = NewList<TOrderList>();
    EXPECT_EQ(SQLMakeValue(Variant::FromDate(D), List->SQLDateStyle(nullptr)),
              QStringLiteral("'1999-12-31 23:59:58'"));
    List->SetReadAhead(false);
    List->SetClusterField(QStringLiteral("OrderDate"));
    List->SetClustered(true);
    List->SetCluster(Variant::FromDate(D));
    List->SetActive(true);
    ASSERT_EQ(List->Count(), 1);
    EXPECT_EQ(CInt64(List->Keys(0)), 3);
}

Z_INSTANTIATE_ORDERS_TESTS(TDBZorbelTest);

// --- SQLite only ---------------------------------------------------------------

class TDBZorbelSQLite : public TModelTest {};

TEST_P(TDBZorbelSQLite, NoDataAndNoFile) {
    Z_DBConnection.clear();
    EXPECT_EQ(Raised([&] { Order(I32(1)); }), QStringLiteral("TOrder.CheckData: data not available."));
    Z_DBConnection = DbTestTempDir() + QStringLiteral("/missing.db");
    Debug.Mark();
    EXPECT_EQ(Raised([&] { Order(I32(1)); }),
              QStringLiteral("TOrder: Preparing the dataset failed. See debugoutput for possible reason"));
    const QStringList L = Debug.Containing(QStringLiteral("TOrder.PrepareData: Exception while activating dataset:"));
    ASSERT_EQ(L.size(), 1);
    EXPECT_TRUE(L.first().endsWith(
        QStringLiteral("TOrder.PrepareData: Exception while activating dataset:\r\nEDatabaseError: unable to open "
                       "database file")))
        << L.first().toStdString();
    Z_DBConnection = Target().ConnectionString;
    TOrder* O = Order(I32(1));
    O->SetNote(QStringLiteral("n"));
    EXPECT_EQ(Raised([&] { O->SetKeyField(QStringLiteral("X")); }),
              QStringLiteral("TOrder: KeyField cannot be changed when modified"));
}

// Whether the class's storage transaction runs is asked of the connection
// registered for the three variables at the time of asking: the name in a
// text of its own, another name and back, and the name registered anew
// after the registry let go (the old connection still in its transaction).
TEST_P(TDBZorbelSQLite, TheStorageTransactionIsTheRegisteredConnections) {
    const TZorbelClassInfo& Meta = TOrder::ClassInfo();
    const QString Name = Z_DBConnection;
    EXPECT_FALSE(Meta.TransactionRunning());
    Meta.TransactionStart();
    EXPECT_TRUE(Meta.TransactionRunning());
    Z_DBConnection = QString(Name.constData(), Name.size());
    EXPECT_TRUE(Meta.TransactionRunning());
    Z_DBConnection = DbTestTempDir() + QStringLiteral("/other.db");
    EXPECT_FALSE(Meta.TransactionRunning());
    Z_DBConnection = Name;
    EXPECT_TRUE(Meta.TransactionRunning());
    const std::shared_ptr<TZConnection> Old = TZConnection::Get(Name, Z_DBUsername, Z_DBPassword);
    TZConnection::ReleaseAll();
    EXPECT_TRUE(Old->Db().InTransaction());
    EXPECT_FALSE(Meta.TransactionRunning());
    Old->Db().Rollback();
    Meta.TransactionStart();
    EXPECT_TRUE(Meta.TransactionRunning());
    EXPECT_FALSE(Old->Db().InTransaction());
    Meta.TransactionRollback();
    EXPECT_FALSE(Meta.TransactionRunning());
    // Let go again with nothing holding the connection asked last.
    Meta.TransactionStart();
    TZConnection::ReleaseAll();
    EXPECT_FALSE(Meta.TransactionRunning());
}

// An object's dataset is the pool's one table for the three variables:
// asked with the connection name in a text of its own (the same
// characters at another address), the same table, and the pool grows by
// none.
TEST_P(TDBZorbelSQLite, TheSharedTableIsFoundByTheVariablesCharacters) {
    TOrder* O = Order(I32(1));
    TDataSet* const Table = O->GetData();
    ASSERT_NE(Table, nullptr);
    const int Tables = PackageDatasetCount();
    const QString Name = Z_DBConnection;
    Z_DBConnection = QString(Name.constData(), Name.size());
    ASSERT_NE(Z_DBConnection.constData(), Name.constData());
    EXPECT_EQ(O->GetData(), Table);
    EXPECT_EQ(PackageDatasetCount(), Tables);
    // Another name is another table.
    Z_DBConnection = DbTestTempDir() + QStringLiteral("/other.db");
    EXPECT_NE(O->GetData(), Table);
    EXPECT_EQ(PackageDatasetCount(), Tables + 1);
}

// A new object takes its key from the key field its dataset has at the
// time: after the table was closed and opened again (its fields made anew)
// as before.
TEST_P(TDBZorbelSQLite, ANewObjectsKeyIsReadFromTheFieldsOfTheTime) {
    for (const char* Id : {"E", "K"}) {
        auto* C = static_cast<TCustomer*>(NewZorbel(&TCustomer::ClassInfo()));
        C->NewID = QString::fromLatin1(Id);
        C->SetCompanyName(QStringLiteral("Company"));
        C->Save();
        EXPECT_EQ(KeyToStr(C->Key()), QStringLiteral("'%1'").arg(QString::fromLatin1(Id)));
        C->Dataset()->Close();
    }
}

// A class that stores its new key, positions or scans the lists after a
// save its own way has its overrides called at those steps, also with no
// list registered.
TEST_P(TDBZorbelSQLite, ASaveCallsTheClassesOwnKeyAndListSteps) {
    const TList* Lists = ZorbelSystem()->ZorbelLists();
    ASSERT_TRUE(!Lists || Lists->Count() == 0);
    auto* O = static_cast<TStepCountingOrder*>(NewZorbel(&TStepCountingOrder::ClassInfo()));
    O->SetCustomerID(I32(3));
    O->Save();
    EXPECT_EQ(CInt64(O->Key()), 11);
    EXPECT_EQ(O->KeysStored, 2);  // before the row is appended, then from the posted row
    EXPECT_EQ(O->Positionings, 1);  // the reload's
    EXPECT_EQ(O->Scans, 1);
}

// A class that checks its data or writes its record its own way has those
// overrides called by every save, new or stored, and the row holds what
// they wrote.
TEST_P(TDBZorbelSQLite, ASaveCallsTheClassesOwnDataCheckAndWrite) {
    auto* O = static_cast<TStepCountingOrder*>(NewZorbel(&TStepCountingOrder::ClassInfo()));
    for (const qint32 CustomerID : {3, 4, 5}) {  // new, then stored twice
        SCOPED_TRACE(CustomerID);
        const int DataChecks = O->DataChecks;
        const int Writes = O->Writes;
        O->SetCustomerID(I32(CustomerID));
        O->Save();
        EXPECT_EQ(CInt64(O->Key()), 11);
        EXPECT_EQ(O->DataChecks - DataChecks, 2);  // the save's and its reload's
        EXPECT_EQ(O->Writes - Writes, 1);
        EXPECT_FALSE(O->IsModified());
        O->Reload();
        EXPECT_EQ(CInt64(O->CustomerID()), CustomerID);
    }
}

// Save asks a class that tells its state its own way: an object it calls
// stored and unmodified is not saved; called new, the same object is.
TEST_P(TDBZorbelSQLite, SaveAsksTheClassesOwnState) {
    auto* O = static_cast<TOwnStateOrder*>(NewZorbel(&TOwnStateOrder::ClassInfo()));
    O->SayStored = true;
    O->Save();
    EXPECT_TRUE(O->Key().IsEmpty());
    O->SayStored = false;
    O->SetCustomerID(I32(3));
    O->Save();
    EXPECT_EQ(CInt64(O->Key()), 11);
}

// The reload after a save reads the row as the database stored it (here a
// trigger changes it), for a stored and a new object.
TEST_P(TDBZorbelSQLite, TheReloadAfterASaveShowsTheStoredRow) {
    // Trigger bodies hold ";": straight through the C API.
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open(Target().ConnectionString.toUtf8().constData(), &Db), SQLITE_OK);
    const int Rc = sqlite3_exec(Db,
                                "CREATE TRIGGER NoteUp AFTER UPDATE ON Orders BEGIN "
                                "UPDATE Orders SET Note = upper(NEW.Note) WHERE OrderID = NEW.OrderID; END;"
                                "CREATE TRIGGER NoteNew AFTER INSERT ON Orders BEGIN "
                                "UPDATE Orders SET Note = 'new ' || NEW.Note WHERE OrderID = NEW.OrderID; END;",
                                nullptr, nullptr, nullptr);
    sqlite3_close(Db);
    ASSERT_EQ(Rc, SQLITE_OK);
    TOrder* O = Order(I32(7));
    O->SetNote(QStringLiteral("quiet"));
    O->Save();
    EXPECT_EQ(O->Note(), QStringLiteral("QUIET"));
    auto* N = static_cast<TOrder*>(NewZorbel(&TOrder::ClassInfo()));
    N->SetCustomerID(I32(5));
    N->SetNote(QStringLiteral("one"));
    N->Save();
    EXPECT_EQ(N->Note(), QStringLiteral("NEW ONE"));  // the insert's trigger fires the update's
}

TEST_P(TDBZorbelSQLite, KeyFieldSeparators) {
    auto* O = static_cast<TOrder*>(NewZorbel(&TOrder::ClassInfo()));
    O->SetKeyField(QStringLiteral("ID;"));
    EXPECT_FALSE(O->IsMultiKey());
    EXPECT_EQ(O->KeyField(), QStringLiteral("ID"));
    O->SetKeyField(QStringLiteral("A;B;"));
    EXPECT_TRUE(O->IsMultiKey());
    EXPECT_EQ(O->KeyField(), QStringLiteral("A;B"));
    O->Free();
}

// Objects that set the same key field and data statement share the
// texts; one object's change leaves the others' texts as they were, and a
// null text stays apart from an empty one.
TEST_P(TDBZorbelSQLite, ObjectsShareTheirKeyFieldAndStatement) {
    auto* A = static_cast<TOrder*>(NewZorbel(&TOrder::ClassInfo()));
    auto* B = static_cast<TOrder*>(NewZorbel(&TOrder::ClassInfo()));
    EXPECT_EQ(&A->KeyField(), &B->KeyField());
    EXPECT_EQ(&A->DataStatement(), &B->DataStatement());
    const QString Key = A->KeyField();
    const QString Statement = A->DataStatement();
    B->SetKeyField(QStringLiteral("id;"));
    EXPECT_EQ(B->KeyField(), QStringLiteral("ID;"));
    EXPECT_EQ(A->KeyField(), Key);
    auto* C = static_cast<TOrder*>(NewZorbel(&TOrder::ClassInfo()));
    C->SetKeyField(QStringLiteral("id;"));
    EXPECT_FALSE(B->IsMultiKey());
    EXPECT_EQ(B->KeyField(), QStringLiteral("ID"));
    EXPECT_EQ(C->KeyField(), QStringLiteral("ID;"));  // shortened when asked
    EXPECT_EQ(C->DataStatement(), Statement);
    B->SetDataStatement(QStringLiteral(""));
    C->SetDataStatement(QString());
    EXPECT_FALSE(B->DataStatement().isNull());
    EXPECT_TRUE(B->DataStatement().isEmpty());
    EXPECT_TRUE(C->DataStatement().isNull());
    EXPECT_EQ(A->DataStatement(), Statement);
    for (TOrder* O : {A, B, C})
        O->Free();
}

// A class with its own Clear has it called once at its creation, inside
// the update; one that tells its state its own way is asked by the text
// setters, also for the texts its objects set when made.
// An _Initialize that closes the update around it leaves the clear that
// follows inside an update, and the new object outside of any.
TEST_P(TDBZorbelSQLite, AnInitializeThatClosesItsUpdateLeavesNoneOpen) {
    auto* O = static_cast<TUnbalancedInitOrder*>(NewZorbel(&TUnbalancedInitOrder::ClassInfo()));
    EXPECT_TRUE(O->ClearedWhileUpdating);
    EXPECT_EQ(O->UpdateCount(), 0);
    O->Free();
}

TEST_P(TDBZorbelSQLite, OwnClearAndStateAreAskedAtCreationAndByTheTextSetters) {
    auto* O = static_cast<TOwnStateOrder*>(NewZorbel(&TOwnStateOrder::ClassInfo()));
    EXPECT_EQ(O->Clears, 1);
    EXPECT_TRUE(O->ClearedWhileUpdating);
    EXPECT_FALSE(O->IsUpdating());
    EXPECT_FALSE(O->IsModified());
    EXPECT_EQ(O->KeyField(), QStringLiteral("ORDERID"));
    EXPECT_EQ(O->DataStatement(), QStringLiteral("Orders"));
    O->SayModified = true;
    EXPECT_EQ(Raised([&] { O->SetKeyField(QStringLiteral("OrderID")); }),
              QStringLiteral("TOwnStateOrder: KeyField cannot be changed when modified"));
    O->SayModified = false;
    O->SayStored = true;
    EXPECT_EQ(Raised([&] { O->SetDataStatement(QStringLiteral("Orders")); }),
              QStringLiteral("TOwnStateOrder: Cannot set DataStatement for loaded zorbel."));
    O->SayStored = false;
    O->SetKeyField(QStringLiteral("CustomerID"));
    O->SetDataStatement(QStringLiteral("Customers"));
    EXPECT_EQ(O->Texts(), TDBZorbelTexts::For(QStringLiteral("Customers"), QStringLiteral("CUSTOMERID")));
    EXPECT_EQ(O->Clears, 1);
    O->Free();
}

// Every pair of texts an object takes reads back as it was set, also when
// many pairs are made (the table that numbers them grows several times),
// and an older pair stays the same object.
TEST_P(TDBZorbelSQLite, ManyStatementsReadBackOnEachObject) {
    std::vector<TOrder*> Orders;
    for (int I = 0; I < 300; ++I) {
        auto* O = static_cast<TOrder*>(NewZorbel(&TOrder::ClassInfo()));
        O->SetDataStatement(QStringLiteral("SELECT * FROM Orders WHERE OrderID > %1").arg(I));
        O->SetKeyField(QStringLiteral("k%1").arg(I % 7));
        Orders.push_back(O);
    }
    const TDBZorbelTexts* First = Orders.front()->Texts();
    for (int I = 0; I < 300; ++I) {
        EXPECT_EQ(Orders[size_t(I)]->DataStatement(), QStringLiteral("SELECT * FROM Orders WHERE OrderID > %1").arg(I));
        EXPECT_EQ(Orders[size_t(I)]->KeyField(), QStringLiteral("K%1").arg(I % 7));
    }
    EXPECT_EQ(Orders.front()->Texts(), First);
    EXPECT_EQ(TDBZorbelTexts::At(First->Id), First);
    for (TOrder* O : Orders)
        O->Free();
}

// A key field and a data statement set on new objects one after the
// other land on the pair the texts name (For), both when the change made
// last from the same pair is asked for again (answered in line) and when
// another text is asked for: one of the same length, another case of the
// key field, an empty text against a null one, and back.
TEST_P(TDBZorbelSQLite, KeyFieldAndStatementLandOnTheNamedPair) {
    struct TCase {
        QString Key, Statement;
    };
    const QString Null;
    const TCase Cases[] = {
        {QStringLiteral("ID"), QStringLiteral("bench")}, {QStringLiteral("ID"), QStringLiteral("bench")},
        {QStringLiteral("id"), QStringLiteral("bench")}, {QStringLiteral("IE"), QStringLiteral("bencH")},
        {QStringLiteral("ID"), QStringLiteral("bench")}, {QStringLiteral(""), QStringLiteral("")},
        {Null, Null},                                    {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("A;B"), QStringLiteral("bench")}, {QStringLiteral("A;C"), QStringLiteral("bench")},
        {QStringLiteral("ID"), QStringLiteral("bench")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE((C.Key.isNull() ? QStringLiteral("<null>") : C.Key).toStdString());
        auto* O = static_cast<TOrder*>(NewZorbel(&TOrder::ClassInfo()));
        O->SetKeyField(C.Key);
        O->SetDataStatement(C.Statement);
        const QString Key = C.Key.toUpper();
        EXPECT_EQ(O->KeyField(), Key);
        EXPECT_EQ(O->KeyField().isNull(), Key.isNull());
        EXPECT_EQ(O->DataStatement(), C.Statement);
        EXPECT_EQ(O->DataStatement().isNull(), C.Statement.isNull());
        EXPECT_EQ(O->Texts(), TDBZorbelTexts::For(C.Statement, Key));
        EXPECT_EQ(O->IsMultiKey(), C.Key.contains(QLatin1Char(';')));
        O->Free();
    }
}

TEST_P(TDBZorbelSQLite, SearchNearTheCursor) {
    TOwnedPtr<TZQuery> Q = NewDataSet<TZQuery>(Target(), QStringLiteral("SELECT * FROM Orders ORDER BY OrderID"));
    Q->Open();
    auto* O = static_cast<TOrder*>(NewZorbel(&TOrder::ClassInfo()));
    O->OwnData = Q.get();
    O->CheckData();
    O->SetDataOptimization(doForward);
    ASSERT_TRUE(Q->Locate(QStringLiteral("OrderID"), I32(3), TLocateOptions()));
    Debug.Mark();
    EXPECT_TRUE(O->KeyGotoValue(I32(5)));
    EXPECT_EQ(Debug.Containing(QStringLiteral("KeyGotoValue used Optimization")).size(), 1);
    EXPECT_TRUE(Debug.Lines().last().endsWith(QLatin1String("TOrder: KeyGotoValue used Optimization")))
        << Debug.Lines().last().toStdString();
    ASSERT_TRUE(Q->Locate(QStringLiteral("OrderID"), I32(3), TLocateOptions()));
    Debug.Mark();
    EXPECT_TRUE(O->KeyGotoValue(I32(6)));
    EXPECT_EQ(Debug.Containing(QStringLiteral("KeyGotoValue used TDataset.Locate")).size(), 1);
    EXPECT_EQ(CInt64(Q->FieldByName(QStringLiteral("OrderID"))->Value()), 6);
    EXPECT_EQ(Raised([&] { O->KeyGotoValue(Variant::Null()); }),
              QStringLiteral("TOrder: KeyGotoValue.Key is not a valid identifier."));
    O->ReleaseData();
    O->Free();
}

// The check of the row under the cursor answers what KeyGetValue compared
// with the key answers, for every kind of key field (integers of both
// widths, texts of both field kinds, doubles, money, dates, Null, keys of
// several fields) and for a class that reads its key its own way; and the
// search that follows Locate finds the row or fails as that comparison says.
TEST_P(TDBZorbelSQLite, TheRowsKeyIsCheckedAsKeyGetValueReadsIt) {
    Exec({QStringLiteral("CREATE TABLE KeyKinds (I INTEGER, T VARCHAR(20), M TEXT, D REAL, B MONEY, W DATETIME, U)"),
          QStringLiteral("INSERT INTO KeyKinds VALUES (7, 'abc', '7', 1.5, 2.25, '2020-01-02 03:04:05', 'u')"),
          QStringLiteral("INSERT INTO KeyKinds VALUES (5000000000, 'ABC', 'x', 3.0, 4, NULL, 8)"),
          QStringLiteral("INSERT INTO KeyKinds VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL)")});
    const Variant Keys[] = {I32(7),     Variant(qint64(7)),      Variant(qint64(5000000000)), I32(1007),
                            I32(8),     Variant(QStringLiteral("abc")), Variant(QStringLiteral("ABC")),
                            Variant(QStringLiteral("7")), Variant(QStringLiteral("x")), Variant(1.5), Variant(3.0),
                            Variant(2.25), I32(4), I32(3)};
    struct TCase {
        const char* KeyField;
        bool Offset;  // TOffsetKeyOrder
    };
    const TCase Cases[] = {{"I", false}, {"T", false}, {"M", false}, {"D", false}, {"B", false},
                           {"W", false}, {"U", false}, {"I;T", false}, {"I", true}, {"D", true}};
    TOwnedPtr<TZQuery> Q = NewDataSet<TZQuery>(Target(), QStringLiteral("SELECT * FROM KeyKinds ORDER BY rowid"));
    Q->Open();
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.KeyField) + (C.Offset ? " (own KeyGetValue)" : ""));
        auto* O = static_cast<TOrder*>(NewZorbel(C.Offset ? &TOffsetKeyOrder::ClassInfo() : &TOrder::ClassInfo()));
        O->SetKeyField(QString::fromLatin1(C.KeyField));
        O->OwnData = Q.get();
        O->CheckData();
        O->SetDataOptimization(doNone);
        for (int Row = 1; Row <= 3; ++Row) {
            for (const Variant& Key : Keys) {
                SCOPED_TRACE(Row);
                SCOPED_TRACE(KeyToStr(Key).toStdString());
                Q->SetRecNo(Row);
                const bool Expected = KeyEqual(O->KeyGetValue(), Key, false);
                // Twice: the key field is found by the first look.
                EXPECT_EQ(O->KeyGotoValueOptimized(Key), Expected);
                EXPECT_EQ(Q->RecNo(), Row);
                EXPECT_EQ(O->KeyGotoValueOptimized(Key), Expected);
            }
        }
        // The search: the row Locate finds is taken only when its key, as
        // KeyGetValue reads it, is the one sought.
        if (!C.Offset && QString::fromLatin1(C.KeyField) != QLatin1String("I;T")) {
            for (const Variant& Key : Keys) {
                SCOPED_TRACE(KeyToStr(Key).toStdString());
                Q->First();
                const bool Located = Q->Locate(QString::fromLatin1(C.KeyField), Key, TLocateOptions());
                const bool Expected = Located && KeyEqual(O->KeyGetValue(), Key, false);
                Q->First();
                if (Expected) {
                    EXPECT_TRUE(O->KeyGotoValueUnOptimized(Key));
                } else if (!Located) {
                    EXPECT_FALSE(O->KeyGotoValueUnOptimized(Key));
                }
            }
        }
        O->ReleaseData();
        O->Free();
    }
}

// The index hint holds every value it is given (the common small ones in
// the object, others kept aside), through changes between the two, and
// the search uses it.
TEST_P(TDBZorbelSQLite, TheIndexHintHoldsAnyValue) {
    auto* O = static_cast<TOrder*>(NewZorbel(&TOrder::ClassInfo()));
    auto* P = static_cast<TOrder*>(NewZorbel(&TOrder::ClassInfo()));
    EXPECT_EQ(O->IndexHint(), -1);
    O->SetDataOptimization(doNone);
    for (const qint32 V : {0, 126, 127, 1000, -1, -2, INT_MAX, INT_MIN, 5, 128, 128, 3, 1, 2, 1, -1, 4, 0}) {
        O->SetIndexHint(V);
        P->SetIndexHint(V / 3);
        EXPECT_EQ(O->IndexHint(), V);
        EXPECT_EQ(P->IndexHint(), V / 3);
        EXPECT_EQ(O->DataOptimization(), doNone);  // the hint shares the flags' byte
        EXPECT_EQ(P->DataOptimization(), doAuto);
    }
    TOwnedPtr<TZQuery> Q = NewDataSet<TZQuery>(Target(), QStringLiteral("SELECT * FROM Orders ORDER BY OrderID"));
    Q->Open();
    O->OwnData = Q.get();
    O->CheckData();
    O->SetDataOptimization(doNone);
    ASSERT_TRUE(Q->Locate(QStringLiteral("OrderID"), I32(1), TLocateOptions()));
    const Variant Key = Q->FieldByName(QStringLiteral("OrderID"))->Value();
    Q->Last();
    O->SetIndexHint(0);
    Debug.Mark();
    EXPECT_TRUE(O->KeyGotoValue(Key));
    EXPECT_EQ(Debug.Containing(QStringLiteral("KeyGotoValue used")).size(), 1);
    EXPECT_EQ(Debug.Containing(QLatin1String(RS_DB_USEDTRYINDEX)).size(), 1);
    O->ReleaseData();
    O->Free();
    P->Free();
}

// A save that fills the database raises the database's own error, not the
// failure of the rollback that follows it; the row and the object stay as
// they were.
TEST_P(TDBZorbelSQLite, AFullDatabaseIsReportedAsSuch) {
    TStatusRecorder Events;
    TOrder* O = Order(I32(7));
    const QStringList Before = DbTestOrdersRows(Target());
    TZDataSet* DS = O->GetData()->As<TZDataSet>();
    ASSERT_NE(DS, nullptr);
    IDbConnection& Db = DS->Connection().Db();
    auto Pages = Db.Prepare(QStringLiteral("PRAGMA page_count"));
    Pages->Execute();
    ASSERT_TRUE(Pages->Fetch());
    // The file may not grow by a single page on this connection.
    Db.Prepare(QStringLiteral("PRAGMA max_page_count = %1").arg(Pages->Value(0).ToInt64()))->Execute();
    O->SetNote(QString(200000, u'x'));
    EXPECT_EQ(Raised([&] { O->Save(); }), QStringLiteral("database or disk is full"));
    Events.Flush();
    ASSERT_EQ(Events.Count(seError), 1);
    EXPECT_TRUE(Events.Texts(seError).first().endsWith(QStringLiteral("database or disk is full")));
    EXPECT_TRUE(O->IsModified());
    EXPECT_EQ(DbTestOrdersRows(Target()), Before);
}

INSTANTIATE_TEST_SUITE_P(SQLite, TDBZorbelSQLite, ::testing::Values(SQLiteTestTarget()), DbTestTargetName);
