// TZTable on every database target: insert with a generated key, change
// one row by key, no implicit post, read-only behaviour.
#include "DbTestSupport.h"

#include "DbHooked.h"
#include "Exceptions.h"
#include "Z_Utils.h"

#include <optional>

using TZTableTest = TOrdersTest;

namespace {

// Counts the statements run (Execute) on the connections made while it is installed.
int Executes = 0;
class TCountingConnection : public TDbHookedConnection {
public:
    using TDbHookedConnection::TDbHookedConnection;
    void Step(TDbStep Kind, const std::function<void()>& Run) override {
        if (Kind == TDbStep::Execute)
            ++Executes;
        Run();
    }
};
struct TCountExecutes {
    TCountExecutes() {
        TZConnection::ReleaseAll();
        SetDbConnectionWrapper([](std::unique_ptr<IDbConnection> Inner) -> std::unique_ptr<IDbConnection> {
            return std::make_unique<TCountingConnection>(std::move(Inner));
        });
    }
    ~TCountExecutes() {
        SetDbConnectionWrapper(nullptr);
        TZConnection::ReleaseAll();
    }
};

}  // namespace

TEST_P(TZTableTest, AppendPostReadsTheGeneratedKeyAndEditChangesOneRow) {
    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Orders"));
    T->Open();
    EXPECT_EQ(T->State(), dsBrowse);
    T->Append();
    EXPECT_EQ(T->State(), dsInsert);
    T->FieldByName(QStringLiteral("CustomerID"))->SetValue(Variant(5));
    T->Post();
    EXPECT_EQ(T->State(), dsBrowse);
    TField* Id = T->FieldByName(QStringLiteral("OrderID"));
    const Variant Inserted = Id->Value();
    EXPECT_EQ(Inserted.ToInt64(), 11);
    if (Target().GeneratedKeyIsAutoInc) {
        EXPECT_EQ(Id->DataType(), ftAutoInc);
    }
    EXPECT_EQ(T->FieldByName(QStringLiteral("CustomerID"))->Value().ToInt64(), 5);

    const QStringList Before = DbTestOrdersRows(Target());
    ASSERT_TRUE(T->Locate(QStringLiteral("OrderID"), Variant(3), {}));
    T->Edit();
    T->FieldByName(QStringLiteral("Note"))->SetValue(Variant(QStringLiteral("x")));
    T->Post();
    EXPECT_EQ(T->FieldByName(QStringLiteral("Note"))->AsString(), QStringLiteral("x"));
    const QStringList After = DbTestOrdersRows(Target());
    ASSERT_EQ(Before.size(), After.size());
    for (int i = 0; i < Before.size(); ++i) {
        const QString Want =
            i == 2 ? Before[i].left(Before[i].lastIndexOf(u'|') + 1) + QStringLiteral("x") : Before[i];
        EXPECT_EQ(After[i], Want);
    }

    // The generated key read three ways is one key, kind included.
    ASSERT_TRUE(T->Locate(QStringLiteral("OrderID"), Inserted, {}));
    const Variant Located = Id->Value();
    auto Q = NewDataSet<TZQuery>(Target(), QStringLiteral("SELECT OrderID FROM Orders WHERE OrderID = 11"));
    Q->Open();
    const Variant Queried = Q->FieldByName(QStringLiteral("OrderID"))->Value();
    EXPECT_TRUE(KeyEqual(Inserted, Located, true));
    EXPECT_TRUE(KeyEqual(Inserted, Queried, true));
}

TEST_P(TZTableTest, PostsOfChangingShapesWriteExactlyTheirFields) {
    // Each post writes its own fields only, whatever the post before it
    // wrote: one field, then another, then both, then the first again.
    struct TCase {
        int Order;
        bool Note, Customer;
    };
    const TCase Cases[] = {{2, true, false}, {3, false, true}, {4, true, true}, {5, true, false}, {6, true, false}};
    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Orders"));
    T->Open();
    for (const TCase& C : Cases) {
        ASSERT_TRUE(T->Locate(QStringLiteral("OrderID"), Variant(C.Order), {}));
        T->Edit();
        if (C.Note)
            T->FieldByName(QStringLiteral("Note"))->SetValue(Variant(QStringLiteral("n") + QString::number(C.Order)));
        if (C.Customer)
            T->FieldByName(QStringLiteral("CustomerID"))->SetValue(Variant(100 + C.Order));
        T->Post();
    }
    const QStringList Rows = DbTestRows(Target(), QStringLiteral("SELECT OrderID, CustomerID, Note FROM Orders ORDER BY OrderID"));
    ASSERT_EQ(Rows.size(), 10);
    for (int Order = 1; Order <= 10; ++Order) {
        QString Want = QString::number(Order) + u'|' + QString::number(Order) + QStringLiteral("|NULL");
        for (const TCase& C : Cases)
            if (C.Order == Order)
                Want = QString::number(Order) + u'|' + QString::number(C.Customer ? 100 + Order : Order) + u'|' +
                       (C.Note ? QStringLiteral("n") + QString::number(Order) : QStringLiteral("NULL"));
        EXPECT_EQ(Rows[Order - 1], Want);
    }
}

// New rows alike: each insert writes its own fields only, whether the
// insert before it wrote fewer, more, others of as many, or the same.
TEST_P(TZTableTest, InsertsOfChangingShapesWriteExactlyTheirFields) {
    struct TCase {
        bool Shipped, Note;
    };
    const TCase Cases[] = {{false, false}, {false, true}, {false, false}, {false, false},
                           {true, false},  {false, true}, {true, true},   {false, true}};
    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Orders"));
    T->Open();
    int Customer = 100;
    for (const TCase& C : Cases) {
        T->Append();
        T->FieldByName(QStringLiteral("CustomerID"))->SetValue(Variant(++Customer));
        if (C.Shipped)
            T->FieldByName(QStringLiteral("Shipped"))->SetValue(Variant(true));
        if (C.Note)
            T->FieldByName(QStringLiteral("Note"))->SetValue(Variant(QStringLiteral("n") + QString::number(Customer)));
        T->Post();
    }
    const QStringList Rows = DbTestRows(
        Target(), QStringLiteral("SELECT CustomerID, Shipped, Note FROM Orders WHERE OrderID > 10 ORDER BY OrderID"));
    ASSERT_EQ(Rows.size(), int(std::size(Cases)));
    Customer = 100;
    for (int i = 0; i < Rows.size(); ++i) {
        const QStringList Got = Rows[i].split(u'|');
        ASSERT_EQ(Got.size(), 3) << i;
        EXPECT_EQ(Got[0], QString::number(++Customer)) << i;
        EXPECT_EQ(Got[1] != QStringLiteral("NULL"), Cases[i].Shipped) << i;
        EXPECT_EQ(Got[2], Cases[i].Note ? QStringLiteral("n") + QString::number(Customer) : QStringLiteral("NULL")) << i;
    }
}

TEST_P(TZTableTest, AnInsertThatFailedIsPostedAgainWithItsRow) {
    // The same fields written each time (one insert statement): a post
    // after one that failed while running writes its own row.
    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Orders"));
    T->Open();
    TField* Customer = T->FieldByName(QStringLiteral("CustomerID"));
    TField* Note = T->FieldByName(QStringLiteral("Note"));
    T->Append();
    Customer->SetValue(Variant(7));
    Note->SetValue(Variant(QStringLiteral("a")));
    T->Post();
    T->Append();
    Customer->Clear();  // NOT NULL: the insert fails
    Note->SetValue(Variant(QStringLiteral("b")));
    EXPECT_THROW(T->Post(), EDatabaseError);
    EXPECT_EQ(T->State(), dsInsert);
    Customer->SetValue(Variant(8));
    T->Post();
    EXPECT_EQ(DbTestRows(Target(), QStringLiteral("SELECT CustomerID, Note FROM Orders WHERE OrderID > 10 ORDER BY OrderID")),
              QStringList({QStringLiteral("7|a"), QStringLiteral("8|b")}));
}

TEST_P(TZTableTest, AMoveWhileEditingPostsAModifiedRecordAndMissingRowsAreReported) {
    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Orders"));
    T->Open();
    ASSERT_TRUE(T->Locate(QStringLiteral("OrderID"), Variant(4), {}));
    T->Edit();
    T->FieldByName(QStringLiteral("Note"))->SetValue(Variant(QStringLiteral("pending")));
    T->Next();  // posts the modified record first
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_TRUE(DbTestOrdersRows(Target()).join(u'\n').contains(QStringLiteral("pending")));
    // An unmodified edit is cancelled by a move.
    T->Edit();
    T->Prior();
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->FieldByName(QStringLiteral("Note"))->AsString(), QStringLiteral("pending"));
    T->Edit();
    T->FieldByName(QStringLiteral("Note"))->Clear();
    T->Cancel();
    EXPECT_EQ(T->FieldByName(QStringLiteral("Note"))->AsString(), QStringLiteral("pending"));

    // A row deleted behind the dataset's back: the change touches no row.
    DbTestExecute(Target(), {QStringLiteral("DELETE FROM Orders WHERE OrderID = 4")});
    T->Edit();
    T->FieldByName(QStringLiteral("Note"))->SetValue(Variant(QStringLiteral("y")));
    try {
        T->Post();
        ADD_FAILURE() << "Post of a missing row succeeded";
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Record not found"));
    }
    EXPECT_EQ(T->State(), dsEdit);  // a failed Post keeps the edit
    T->Cancel();
    EXPECT_THROW(T->Delete(), EDatabaseError);
    EXPECT_THROW(T->Refresh(), EDatabaseError);
}

TEST_P(TZTableTest, ScansInKeyOrderFilteredAndDeletesByKey) {
    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Orders"));
    T->SetFilter(QStringLiteral("OrderID > 7"));
    T->SetFiltered(true);
    T->Open();
    EXPECT_EQ(T->RecordCount(), 3);
    T->First();
    EXPECT_EQ(T->FieldByName(QStringLiteral("OrderID"))->Value().ToInt64(), 8);
    EXPECT_FALSE(T->Locate(QStringLiteral("OrderID"), Variant(2), {}));  // filtered out
    EXPECT_EQ(T->FieldByName(QStringLiteral("OrderID"))->Value().ToInt64(), 8);  // did not move
    T->Next();
    T->Delete();
    EXPECT_EQ(T->FieldByName(QStringLiteral("OrderID"))->Value().ToInt64(), 10);
    EXPECT_EQ(DbTestOrdersRows(Target()).size(), 9);
}

TEST_P(TZTableTest, DroppedRowsAreNotScannedAgain) {
    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Orders"));
    T->Open();
    EXPECT_EQ(T->RecordCount(), 10);
    ASSERT_TRUE(T->DropHeldRows());
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_TRUE(T->IsEmpty());
    T->Last();
    EXPECT_EQ(T->RecordCount(), 0);
    // Rows come back by key; an append posts after them.
    ASSERT_TRUE(T->Locate(QStringLiteral("OrderID"), Variant(4), {}));
    EXPECT_EQ(T->RecordCount(), 1);
    T->Append();
    T->FieldByName(QStringLiteral("CustomerID"))->SetValue(Variant(5));
    T->Post();
    EXPECT_EQ(T->FieldByName(QStringLiteral("OrderID"))->Value().ToInt64(), 11);
    EXPECT_EQ(T->RecordCount(), 2);
    EXPECT_EQ(DbTestOrdersRows(Target()).size(), 11);
    // Not while editing.
    T->Edit();
    EXPECT_FALSE(T->DropHeldRows());
    T->Cancel();
}

// A drop nobody hears (no link, no scroll handler) leaves the dataset as
// one that is heard does: empty, at Bof and Eof, and the next search finds
// its row; only the heard one has its handlers called.
TEST_P(TZTableTest, ADropLeavesTheSameHeardOrNot) {
    QStringList Seen[2];
    for (const bool Heard : {false, true}) {
        auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Orders"));
        T->SetKeyedAccess(true);
        int Scrolls = 0;
        if (Heard) {
            T->BeforeScroll = [&Scrolls](TDataSet*) { ++Scrolls; };
            T->AfterScroll = [&Scrolls](TDataSet*) { ++Scrolls; };
        }
        T->Open();
        ASSERT_TRUE(T->Locate(QStringLiteral("OrderID"), Variant(4), {}));
        Scrolls = 0;
        ASSERT_TRUE(T->DropHeldRows());
        EXPECT_EQ(Scrolls, Heard ? 2 : 0);
        Seen[Heard] << QStringLiteral("state=%1 empty=%2 bof=%3 eof=%4 recno=%5 count=%6")
                           .arg(int(T->State()))
                           .arg(T->IsEmpty())
                           .arg(T->Bof())
                           .arg(T->Eof())
                           .arg(T->RecNo())
                           .arg(T->RecordCount());
        ASSERT_TRUE(T->Locate(QStringLiteral("OrderID"), Variant(7), {}));
        Seen[Heard] << T->FieldByName(QStringLiteral("CustomerID"))->AsString();
    }
    EXPECT_EQ(Seen[0], Seen[1]);
    EXPECT_TRUE(Seen[0][0].startsWith(QStringLiteral("state=%1 empty=1 bof=1 eof=1").arg(int(dsBrowse))));
}

// Appends, edits, their posts and cancels nobody hears (no link, no
// handler: the dataset an object saves through) leave the table as heard
// ones do: the state, RecNo, Bof, Eof, the record count and the values
// shown, and the rows written; only the heard ones call their handlers.
// On a keyed table and on a scan.
TEST_P(TZTableTest, AppendsEditsAndPostsLeaveTheSameHeardOrNot) {
    if (Target().Name != QLatin1String("SQLite")) GTEST_SKIP() << "the steps do not depend on the target";
    QStringList Seen[2];
    for (const bool Keyed : {true, false}) {
        for (const bool Heard : {false, true}) {
            TZConnection::ReleaseAll();
            DbTestExecute(Target(), Target().OrdersSQL);
            auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Orders"));
            T->SetKeyedAccess(Keyed);
            QStringList Handlers;
            if (Heard) {
                T->BeforeInsert = [&Handlers](TDataSet*) { Handlers << QStringLiteral("BeforeInsert"); };
                T->AfterInsert = [&Handlers](TDataSet*) { Handlers << QStringLiteral("AfterInsert"); };
                T->BeforePost = [&Handlers](TDataSet*) { Handlers << QStringLiteral("BeforePost"); };
                T->AfterPost = [&Handlers](TDataSet*) { Handlers << QStringLiteral("AfterPost"); };
                T->BeforeEdit = [&Handlers](TDataSet*) { Handlers << QStringLiteral("BeforeEdit"); };
                T->AfterEdit = [&Handlers](TDataSet*) { Handlers << QStringLiteral("AfterEdit"); };
            }
            T->Open();
            TField* Customer = T->FieldByName(QStringLiteral("CustomerID"));
            TField* Note = T->FieldByName(QStringLiteral("Note"));
            const auto Shot = [&](const QString& What) {
                Seen[Heard] << What + QStringLiteral(": state=%1 recno=%2 bof=%3 eof=%4 count=%5 id=%6 customer=%7 note=%8")
                                          .arg(int(T->State()))
                                          .arg(T->RecNo())
                                          .arg(T->Bof())
                                          .arg(T->Eof())
                                          .arg(T->RecordCount())
                                          .arg(T->FieldByName(QStringLiteral("OrderID"))->AsString(), Customer->AsString(),
                                               Note->AsString());
            };
            T->Append();
            Shot(QStringLiteral("append"));
            Customer->SetValue(Variant(41));
            T->Post();
            Shot(QStringLiteral("post"));
            T->Append();
            Customer->SetValue(Variant(42));
            T->Cancel();
            Shot(QStringLiteral("cancel"));
            // Another set of fields, then the first set again.
            T->Append();
            Customer->SetValue(Variant(43));
            Note->SetValue(Variant(QStringLiteral("n43")));
            T->Post();
            Shot(QStringLiteral("post with a note"));
            T->Append();
            Customer->SetValue(Variant(44));
            T->Post();
            Shot(QStringLiteral("post without"));
            // The row just posted edited, then an edit cancelled.
            T->Edit();
            Shot(QStringLiteral("edit"));
            Customer->SetValue(Variant(45));
            T->Post();
            Shot(QStringLiteral("edit posted"));
            T->Edit();
            Note->SetValue(Variant(QStringLiteral("n46")));
            T->Cancel();
            Shot(QStringLiteral("edit cancelled"));
            Seen[Heard] << DbTestRows(Target(), QStringLiteral("SELECT OrderID, CustomerID, Note FROM Orders WHERE OrderID > 10 ORDER BY OrderID"));
            const QStringList Insert = {QStringLiteral("BeforeInsert"), QStringLiteral("AfterInsert")};
            const QStringList Post = {QStringLiteral("BeforePost"), QStringLiteral("AfterPost")};
            const QStringList Edit = {QStringLiteral("BeforeEdit"), QStringLiteral("AfterEdit")};
            EXPECT_EQ(Handlers, Heard ? Insert + Post + Insert + Insert + Post + Insert + Post + Edit + Post + Edit
                                      : QStringList());
        }
    }
    EXPECT_EQ(Seen[0].join(u'\n').toStdString(), Seen[1].join(u'\n').toStdString());
    ASSERT_EQ(Seen[0].size(), 22);
    EXPECT_TRUE(Seen[0][1].endsWith(QStringLiteral("id=11 customer=41 note="))) << Seen[0][1].toStdString();
    EXPECT_TRUE(Seen[0][5].endsWith(QStringLiteral("id=13 customer=44 note="))) << Seen[0][5].toStdString();
    EXPECT_TRUE(Seen[0][7].endsWith(QStringLiteral("id=13 customer=45 note="))) << Seen[0][7].toStdString();
    EXPECT_EQ(Seen[0].mid(8, 3), QStringList({QStringLiteral("11|41|NULL"), QStringLiteral("12|43|n43"), QStringLiteral("13|45|NULL")}));
}

// A key given as one value or as an array of that one value positions
// alike: an integer key and a text key, the key field of the kind a read
// gives, the other fields as stored.
TEST_P(TZTableTest, AKeyAsOneValueOrAnArrayOfItPositionsAlike) {
    DbTestExecute(Target(), {QStringLiteral("DROP TABLE IF EXISTS ByNumber"),
                             QStringLiteral("CREATE TABLE ByNumber(ID INTEGER PRIMARY KEY, Name TEXT)"),
                             QStringLiteral("INSERT INTO ByNumber VALUES (1, 'one'), (2, 'two')"),
                             QStringLiteral("DROP TABLE IF EXISTS ByText"),
                             QStringLiteral("CREATE TABLE ByText(Code VARCHAR(10) PRIMARY KEY, Name TEXT)"),
                             QStringLiteral("INSERT INTO ByText VALUES ('a', 'one'), ('bb', 'two')")});
    const struct {
        const char* Table;
        const char* Key;
        Variant Value;
    } Cases[] = {{"ByNumber", "ID", Variant(2)}, {"ByText", "Code", Variant(QStringLiteral("bb"))}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Table);
        auto T = NewDataSet<TZTable>(Target(), QString::fromLatin1(C.Table));
        T->SetKeyedAccess(true);
        T->Open();
        const QString Key = QString::fromLatin1(C.Key);
        Variant One = Variant::CreateArray(0, 0);
        One.PutElement(0, C.Value);
        QStringList Shown;
        for (const Variant& Given : {C.Value, One}) {
            ASSERT_TRUE(T->PositionOnKey(Key, Given));
            const Variant K = T->FieldByName(Key)->Value();
            Shown << QString::number(K.VarType()) + u'|' + K.ToString() + u'|' +
                         T->FieldByName(QStringLiteral("Name"))->AsString();
            ASSERT_TRUE(T->DropHeldRows());
        }
        EXPECT_EQ(Shown[0], Shown[1]);
        EXPECT_TRUE(Shown[0].endsWith(QStringLiteral("|two"))) << Shown[0].toStdString();
    }
}

// A row stood on by its key alone shows what a Locate shows: its key at
// once, its other fields read when first asked for; an edit that writes
// every other field posts by the key alone where the backend can tell the
// stored row (SQLite), else after a read; a missing row fails the post and
// the edit's cancel leaves no row. Where the table cannot do so it refuses
// and nothing moves.
TEST_P(TZTableTest, AKeyedPositionShowsAndEditsWhatALocateWould) {
    DbTestExecute(Target(), {QStringLiteral("DROP TABLE IF EXISTS Keyed"),
                             QStringLiteral("CREATE TABLE Keyed(ID INTEGER PRIMARY KEY, Name TEXT, Amount DOUBLE PRECISION)"),
                             QStringLiteral("INSERT INTO Keyed VALUES (1, 'one', 1.5), (2, 'two', 2.5), (3, 'three', 3.5), "
                                            "(4, 'four', 4.5), (5, 'five', 5.5)")});
    const auto Rows = [&] { return DbTestRows(Target(), QStringLiteral("SELECT ID, Name, CAST(Amount * 100 AS INTEGER) FROM Keyed ORDER BY ID")); };
    const auto Shown = [](TZTable& T) {
        return T.FieldByName(QStringLiteral("ID"))->AsString() + u'|' + T.FieldByName(QStringLiteral("Name"))->AsString() +
               u'|' + QString::number(T.FieldByName(QStringLiteral("Amount"))->Value().ToDouble());
    };
    const QString Id = QStringLiteral("ID");
    const TCountExecutes Counting;
    auto Plain = NewDataSet<TZTable>(Target(), QStringLiteral("Keyed"));
    Plain->Open();
    EXPECT_FALSE(Plain->PositionOnKey(Id, Variant(2)));  // it scans: no keyed access

    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Keyed"));
    T->SetKeyedAccess(true);
    T->Open();
    IDbConnection& Db = T->Connection().Db();
    ASSERT_TRUE(T->Locate(Id, Variant(1), {}));
    EXPECT_FALSE(T->PositionOnKey(Id, Variant(2)));  // it holds a row
    ASSERT_TRUE(T->DropHeldRows());
    EXPECT_FALSE(T->PositionOnKey(Id, Variant::Null()));
    EXPECT_FALSE(T->PositionOnKey(QStringLiteral("Name"), Variant(QStringLiteral("two"))));
    T->SetFilter(QStringLiteral("ID > 0"));
    T->SetFiltered(true);
    EXPECT_FALSE(T->PositionOnKey(Id, Variant(2)));
    T->SetFiltered(false);
    EXPECT_TRUE(T->IsEmpty());

    ASSERT_TRUE(T->PositionOnKey(Id, Variant(2)));
    EXPECT_EQ(T->RecNo(), 1);
    EXPECT_EQ(T->RecordCount(), 1);
    EXPECT_EQ(Shown(*T), QStringLiteral("2|two|2.5"));

    // Every other field written, rows 3 and 4 in a transaction (the second
    // post of the statement takes the stored row from the backend's
    // account); then only the name of row 5, outside one (read first).
    QStringList Want = Rows();
    Db.StartTransaction();
    for (const int Key : {3, 4}) {
        ASSERT_TRUE(T->DropHeldRows());
        Executes = 0;
        ASSERT_TRUE(T->PositionOnKey(Id, Variant(Key)));
        T->Edit();
        T->FieldByName(QStringLiteral("Name"))->SetValue(Variant(QStringLiteral("new %1").arg(Key)));
        T->FieldByName(QStringLiteral("Amount"))->SetValue(Variant(Key * 10.25));
        T->Post();
        // The update alone where the backend tells the stored row, else a
        // read, the update and the read-back.
        if (Key == 4 && Target().Name == QLatin1String("SQLite")) {
            EXPECT_EQ(Executes, 1);
        } else {
            EXPECT_GE(Executes, 2);
        }
        EXPECT_EQ(T->State(), dsBrowse);
        EXPECT_EQ(T->RecNo(), 1);
        const QString AfterPost = Shown(*T);
        ASSERT_TRUE(T->DropHeldRows());
        ASSERT_TRUE(T->Locate(Id, Variant(Key), {}));
        EXPECT_EQ(AfterPost, Shown(*T));
        Want[Key - 1] = QStringLiteral("%1|new %1|%2").arg(Key).arg(Key * 1025);
    }
    Db.Commit();
    ASSERT_TRUE(T->DropHeldRows());
    ASSERT_TRUE(T->PositionOnKey(Id, Variant(5)));
    T->Edit();
    T->FieldByName(QStringLiteral("Name"))->SetValue(Variant(QStringLiteral("new 5")));
    T->Post();
    EXPECT_EQ(Shown(*T), QStringLiteral("5|new 5|5.5"));
    Want[4] = QStringLiteral("5|new 5|550");
    EXPECT_EQ(Rows(), Want);
    // The next edit shows its own row's values, the written one and the
    // stored ones, nothing of the row edited before.
    ASSERT_TRUE(T->DropHeldRows());
    ASSERT_TRUE(T->PositionOnKey(Id, Variant(2)));
    T->Edit();
    T->FieldByName(QStringLiteral("Name"))->SetValue(Variant(QStringLiteral("new 2")));
    EXPECT_EQ(Shown(*T), QStringLiteral("2|new 2|2.5"));
    T->Cancel();
    EXPECT_EQ(Rows(), Want);

    // A missing row, in and outside a transaction.
    for (const bool InTransaction : {true, false}) {
        SCOPED_TRACE(InTransaction);
        if (InTransaction)
            Db.StartTransaction();
        ASSERT_TRUE(T->DropHeldRows());
        ASSERT_TRUE(T->PositionOnKey(Id, Variant(99)));
        EXPECT_FALSE(T->KeyedRecordMissing());
        T->Edit();
        T->FieldByName(QStringLiteral("Name"))->SetValue(Variant(QStringLiteral("gone")));
        T->FieldByName(QStringLiteral("Amount"))->SetValue(Variant(1.0));
        try {
            T->Post();
            ADD_FAILURE() << "Post of a missing row succeeded";
        } catch (const EDatabaseError& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Record not found"));
        }
        EXPECT_TRUE(T->KeyedRecordMissing());
        T->Cancel();
        EXPECT_TRUE(T->IsEmpty());
        if (InTransaction)
            Db.Commit();
        EXPECT_EQ(Rows(), Want);
    }
}

// After a post by the key alone (SQLite, in a transaction: the
// statement's first post read back, the next one predicted) the table
// tells that it holds that row as stored, for that key alone; not before
// the post, not once anything changed the rows held or the cursor's
// state, and not where the post read the row first.
TEST_P(TZTableTest, ARowPostedByItsKeyIsKnownUntilTheRowsChange) {
    DbTestExecute(Target(), {QStringLiteral("DROP TABLE IF EXISTS Keyed"),
                             QStringLiteral("CREATE TABLE Keyed(ID INTEGER PRIMARY KEY, Name TEXT, Amount DOUBLE PRECISION)"),
                             QStringLiteral("INSERT INTO Keyed VALUES (1, 'one', 1.5), (2, 'two', 2.5), (3, 'three', 3.5)")});
    const QString Id = QStringLiteral("ID");
    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Keyed"));
    T->SetKeyedAccess(true);
    T->Open();
    IDbConnection& Db = T->Connection().Db();
    const bool Predicts = Target().Name == QLatin1String("SQLite");
    const auto PostByKey = [&](int Key) {
        ASSERT_TRUE(T->DropHeldRows());
        ASSERT_TRUE(T->PositionOnKey(Id, Variant(Key)));
        EXPECT_FALSE(T->HoldsPostedRecord(Id, Variant(Key)));
        T->Edit();
        T->FieldByName(QStringLiteral("Name"))->SetValue(Variant(QStringLiteral("new %1").arg(Key)));
        T->FieldByName(QStringLiteral("Amount"))->SetValue(Variant(Key * 10.25));
        T->Post();
    };
    Db.StartTransaction();
    for (const int Key : {1, 2}) {
        PostByKey(Key);
        EXPECT_EQ(T->HoldsPostedRecord(Id, Variant(Key)), Predicts) << Key;
        EXPECT_EQ(T->HoldsPostedRecord(Id, Variant(qint64(Key))), Predicts) << Key;
        EXPECT_EQ(T->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("new %1").arg(Key));
    }
    EXPECT_FALSE(T->HoldsPostedRecord(Id, Variant(1)));
    EXPECT_FALSE(T->HoldsPostedRecord(Id, Variant(QStringLiteral("2"))));
    EXPECT_FALSE(T->HoldsPostedRecord(Id, Variant::ArrayOf({Variant(2), Variant(2)})));
    EXPECT_FALSE(T->HoldsPostedRecord(QStringLiteral("Name"), Variant(2)));
    struct TChange {
        const char* What;
        std::function<void()> Run;
    };
    const TChange Changes[] = {
        {"edit", [&] { T->Edit(); }},
        {"post of the read row", [&] {
             T->Edit();
             T->FieldByName(QStringLiteral("Name"))->SetValue(Variant(QStringLiteral("again")));
             T->Post();
         }},
        {"drop", [&] { ASSERT_TRUE(T->DropHeldRows()); }},
        {"locate", [&] { ASSERT_TRUE(T->Locate(Id, Variant(2), {})); }},
        {"delete", [&] { T->Delete(); }},
    };
    for (const TChange& C : Changes) {
        SCOPED_TRACE(C.What);
        PostByKey(2);
        C.Run();
        EXPECT_FALSE(T->HoldsPostedRecord(Id, Variant(2)));
        if (T->State() != dsBrowse)
            T->Cancel();
    }
    Db.Commit();
    PostByKey(3);  // outside a transaction: read first
    EXPECT_FALSE(T->HoldsPostedRecord(Id, Variant(3)));
    EXPECT_EQ(T->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("new 3"));
}

// Posts by the key alone follow the table as opened: reopened on another
// table (other columns, in another order), a post writes that table's
// fields; a post that leaves a field unwritten reads the row first and
// writes only its own field.
TEST_P(TZTableTest, PostsByTheKeyAloneFollowTheTableAsOpened) {
    DbTestExecute(Target(), {QStringLiteral("DROP TABLE IF EXISTS Keyed"), QStringLiteral("DROP TABLE IF EXISTS Keyed2"),
                             QStringLiteral("CREATE TABLE Keyed(ID INTEGER PRIMARY KEY, Name TEXT, Amount DOUBLE PRECISION)"),
                             QStringLiteral("CREATE TABLE Keyed2(ID INTEGER PRIMARY KEY, City TEXT, Amount DOUBLE PRECISION, Name TEXT)"),
                             QStringLiteral("INSERT INTO Keyed VALUES (1, 'a', 1), (2, 'b', 2), (3, 'c', 3)"),
                             QStringLiteral("INSERT INTO Keyed2 VALUES (1, 'x', 1, 'a'), (2, 'y', 2, 'b'), (3, 'z', 3, 'c')")});
    struct TCase {
        const char* Table;
        QStringList Texts;  // the text fields, every one written
        const char* Rows;   // every row afterwards, in ID order
    };
    const TCase Cases[] = {
        {"Keyed", {QStringLiteral("Name")}, "1|Name1|150;2|Name2|250;3|Name3|300"},
        {"Keyed2", {QStringLiteral("City"), QStringLiteral("Name")},
         "1|City1|150|Name1;2|City2|250|Name2;3|City3|300|Name3"},
        {"Keyed", {QStringLiteral("Name")}, "1|Name1|150;2|Name2|250;3|Name3|300"},
    };
    const QString Id = QStringLiteral("ID");
    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Keyed"));
    T->SetKeyedAccess(true);
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Table);
        T->SQL()->SetText(QString::fromLatin1(C.Table));
        T->Open();
        IDbConnection& Db = T->Connection().Db();
        Db.StartTransaction();
        // Rows 1 and 2: every field but the key (the second post as the
        // first); row 3: the texts alone.
        for (const int Key : {1, 2, 3}) {
            ASSERT_TRUE(T->DropHeldRows());
            ASSERT_TRUE(T->PositionOnKey(Id, Variant(Key)));
            T->Edit();
            for (const QString& F : C.Texts) T->FieldByName(F)->SetValue(Variant(F + QString::number(Key)));
            if (Key != 3) T->FieldByName(QStringLiteral("Amount"))->SetValue(Variant(Key + 0.5));
            T->Post();
            for (const QString& F : C.Texts) EXPECT_EQ(T->FieldByName(F)->AsString(), F + QString::number(Key));
            EXPECT_EQ(T->FieldByName(QStringLiteral("Amount"))->Value().ToDouble(), Key == 3 ? 3.0 : Key + 0.5);
        }
        Db.Commit();
        T->Close();
        const QString Cols = QStringLiteral("ID, ") + C.Texts.first() + QStringLiteral(", CAST(Amount * 100 AS INTEGER)") +
                             (C.Texts.size() > 1 ? QStringLiteral(", ") + C.Texts[1] : QString());
        EXPECT_EQ(DbTestRows(Target(), QStringLiteral("SELECT %1 FROM %2 ORDER BY ID").arg(Cols, QString::fromLatin1(C.Table)))
                      .join(u';'),
                  QString::fromLatin1(C.Rows));
    }
}

TEST_P(TZTableTest, ASelectIsReadOnly) {
    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("SELECT OrderID, Note FROM Orders"));
    T->Open();
    EXPECT_FALSE(T->CanModify());
    try {
        T->Edit();
        ADD_FAILURE() << "Edit of a SELECT";
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Cannot modify a read-only dataset"));
    }
    EXPECT_TRUE(T->Locate(QStringLiteral("OrderID"), Variant(6), {}));
    EXPECT_EQ(T->RecNo(), 6);
}

TEST_P(TZTableTest, LocatesByFieldListsNullsAndOptions) {
    DbTestExecute(Target(), {QStringLiteral("UPDATE Orders SET Note = 'Gift' WHERE OrderID = 6")});
    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Orders"));
    T->Open();
    struct Case {
        const char* Fields;
        Variant Values;
        TLocateOptions Options;
        int Found;  // OrderID, 0: not found
        int Held;   // rows the table holds afterwards (every match)
    } Cases[] = {
        {"OrderID;CustomerID", Variant::ArrayOf({Variant(3), Variant(3)}), {}, 3, 1},
        {"OrderID;CustomerID", Variant::ArrayOf({Variant(3), Variant(4)}), {}, 0, 0},
        {"OrderID", Variant(7), {}, 7, 1},
        {"Note", Variant::Null(), {}, 1, 9},
        {"Note", Variant(QStringLiteral("gift")), {}, 0, 0},
        {"Note", Variant(QStringLiteral("gift")), TLocateOptions{loCaseInsensitive}, 6, 1},
        {"Note", Variant(QStringLiteral("GI")), TLocateOptions{loCaseInsensitive, loPartialKey}, 6, 1},
        {"Note", Variant(QStringLiteral("G%")), TLocateOptions{loPartialKey}, 0, 0},
    };
    for (const Case& C : Cases) {
        const bool Found = T->Locate(QString::fromLatin1(C.Fields), C.Values, C.Options);
        EXPECT_EQ(Found, C.Found != 0) << C.Fields << " " << C.Found;
        if (Found) {
            EXPECT_EQ(T->FieldByName(QStringLiteral("OrderID"))->Value().ToInt64(), C.Found) << C.Fields;
            EXPECT_EQ(T->RecordCount(), C.Held) << C.Fields << " " << C.Found;
        }
    }
}

TEST_P(TZTableTest, ASearchAgainByOneFieldFindsWhatAFirstSearchFinds) {
    // The same single field searched again (the usual read of an object by
    // its key) finds, holds and shows what a dataset's first search by it
    // finds: after a find, after a miss, by a key and by a text field whose
    // value more rows hold; on the connection as it is and behind a wrapper
    // of its statements (one run per search either way).
    DbTestExecute(Target(), {QStringLiteral("UPDATE Orders SET Note = 'Gift' WHERE OrderID IN (6, 9)")});
    const struct {
        const char* Field;
        Variant Value;
        int Found;  // the first row's OrderID, 0: not found
        int Held;   // rows held afterwards
    } Cases[] = {
        {"OrderID", Variant(3), 3, 1},
        {"OrderID", Variant(3), 3, 1},
        {"OrderID", Variant(42), 0, 0},
        {"OrderID", Variant(7), 7, 1},
        {"OrderID", Variant(qint64(10)), 10, 1},
        {"Note", Variant(QStringLiteral("Gift")), 6, 2},
        {"Note", Variant(QStringLiteral("none")), 0, 0},
        {"Note", Variant(QStringLiteral("Gift")), 6, 2},
        {"OrderID", Variant(2), 2, 1},
    };
    for (const bool Wrapped : {false, true}) {
        std::optional<TCountExecutes> Counting;
        if (Wrapped) Counting.emplace();
        auto Again = NewDataSet<TZTable>(Target(), QStringLiteral("Orders"));
        Again->Open();
        for (const auto& C : Cases) {
            const QString Field = QString::fromLatin1(C.Field);
            auto First = NewDataSet<TZTable>(Target(), QStringLiteral("Orders"));
            First->Open();
            Executes = 0;
            const bool Found = Again->Locate(Field, C.Value, {});
            if (Wrapped) {
                EXPECT_EQ(Executes, 1) << C.Field << " " << C.Found;
            }
            EXPECT_EQ(Found, C.Found != 0) << C.Field << " " << C.Found << " " << Wrapped;
            EXPECT_EQ(First->Locate(Field, C.Value, {}), Found) << C.Field << " " << C.Found;
            EXPECT_EQ(Again->State(), dsBrowse);
            if (!Found) continue;
            for (TZTable* T : {Again.get(), First.get()}) {
                EXPECT_EQ(T->FieldByName(QStringLiteral("OrderID"))->Value().ToInt64(), C.Found) << C.Field;
                EXPECT_EQ(T->FieldByName(QStringLiteral("CustomerID"))->Value().ToInt64(), C.Found) << C.Field;
                EXPECT_EQ(T->RecNo(), 1) << C.Field;
                EXPECT_EQ(T->RecordCount(), C.Held) << C.Field << " " << C.Found;
            }
        }
    }
}

TEST_P(TZTableTest, NewRowsPostedOneAfterAnotherHoldWhatTheTableStores) {
    // Posts of new rows, the written fields the same or another set, a
    // value of its column's kind or of another: each row held after its
    // post is the row stored, with its generated key; on the connection as
    // it is and behind a wrapper of its statements.
    const struct {
        Variant Customer;
        Variant Note;  // Unassigned: not written
    } Rows[] = {
        {Variant(21), Variant(QStringLiteral("first"))},
        {Variant(22), Variant(QStringLiteral("second"))},
        {Variant(23), Variant()},
        {Variant(24), Variant(QStringLiteral("fourth"))},
        {Variant(25), Variant(250)},
        {Variant(26), Variant(QStringLiteral("sixth"))},
        {Variant(27), Variant(QStringLiteral("sixth"))},
    };
    for (const bool Wrapped : {false, true}) {
        std::optional<TCountExecutes> Counting;
        if (Wrapped) Counting.emplace();
        auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Orders"));
        T->Open();
        for (const auto& R : Rows) {
            T->Append();
            T->FieldByName(QStringLiteral("CustomerID"))->SetValue(R.Customer);
            if (!R.Note.IsEmpty()) T->FieldByName(QStringLiteral("Note"))->SetValue(R.Note);
            T->Post();
            const qint64 Key = T->FieldByName(QStringLiteral("OrderID"))->Value().ToInt64();
            const QString Held = QString::number(Key) + u'|' + T->FieldByName(QStringLiteral("CustomerID"))->AsString() +
                                 u'|' + (T->FieldByName(QStringLiteral("Note"))->IsNull()
                                             ? QStringLiteral("NULL")
                                             : T->FieldByName(QStringLiteral("Note"))->AsString());
            const QStringList Stored = DbTestRows(
                Target(), QStringLiteral("SELECT OrderID, CustomerID, Note FROM Orders WHERE OrderID = %1").arg(Key));
            ASSERT_EQ(Stored.size(), 1) << Held.toStdString();
            EXPECT_EQ(Held, Stored[0]) << Wrapped;
            EXPECT_EQ(T->State(), dsBrowse);
        }
    }
}

TEST_P(TZTableTest, ALocateFollowsTheFilterSwitchedBetweenSearches) {
    // A search like the last one reuses its statement while the filter
    // stays: switched on or off between two searches for one key, the
    // filter changes the answer; a blank one filters nothing.
    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Orders"));
    T->SetKeyedAccess(true);
    T->Open();
    const struct {
        const char* Filter;
        bool Filtered;
        bool Found;
    } Steps[] = {
        {"", false, true},           {"OrderID > 7", true, false}, {"OrderID > 7", false, true},
        {"  ", true, true},          {"OrderID < 3", true, true},  {"OrderID > 7", true, false},
        {"OrderID > 7", true, false}, {"", true, true},
    };
    for (const auto& S : Steps) {
        T->SetFilter(QString::fromLatin1(S.Filter));
        T->SetFiltered(S.Filtered);
        EXPECT_EQ(T->Locate(QStringLiteral("OrderID"), Variant(2), {}), S.Found)
            << "'" << S.Filter << "' " << S.Filtered;
        if (S.Found) {
            EXPECT_EQ(T->FieldByName(QStringLiteral("OrderID"))->Value().ToInt64(), 2);
        }
    }
}

// An edit starts from the row's values wherever the row lies among the
// held values: a scan holds its rows value by value where a row would
// straddle two chunks of them, so with three columns row 683 (0-based 682,
// values 2046 to 2048) is split between the first two. (The held rows are
// the backend's rows alike on every target: SQLite only.)
TEST_P(TZTableTest, AnEditStartsFromTheRowWhereverItIsHeld) {
    if (Target().Name != QLatin1String("SQLite")) GTEST_SKIP() << "held rows do not depend on the target";
    DbTestExecute(Target(), {QStringLiteral("DROP TABLE IF EXISTS Three"),
                             QStringLiteral("CREATE TABLE Three(ID INTEGER PRIMARY KEY, A TEXT, B INTEGER)"),
                             QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 700) "
                                            "INSERT INTO Three SELECT I, 'a' || I, I * 2 FROM N")});
    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Three"));
    T->Open();
    ASSERT_EQ(T->RecordCount(), 700);
    for (int RecNo : {682, 683, 684}) {
        T->SetRecNo(RecNo);
        T->Edit();
        EXPECT_EQ(T->FieldByName(QStringLiteral("ID"))->Value().ToInt64(), RecNo);
        EXPECT_EQ(T->FieldByName(QStringLiteral("A"))->Value().ToString(), QStringLiteral("a%1").arg(RecNo));
        EXPECT_EQ(T->FieldByName(QStringLiteral("B"))->Value().ToInt64(), 2 * RecNo);
        T->FieldByName(QStringLiteral("B"))->SetValue(Variant(-RecNo));
        T->Post();
        EXPECT_EQ(T->FieldByName(QStringLiteral("A"))->Value().ToString(), QStringLiteral("a%1").arg(RecNo));
        EXPECT_EQ(T->FieldByName(QStringLiteral("B"))->Value().ToInt64(), -RecNo);
    }
    auto Check = NewDataSet<TZTable>(Target(), QStringLiteral("Three"));
    Check->Open();
    for (int RecNo : {682, 683, 684}) {
        ASSERT_TRUE(Check->Locate(QStringLiteral("ID"), Variant(RecNo), {}));
        EXPECT_EQ(Check->FieldByName(QStringLiteral("A"))->Value().ToString(), QStringLiteral("a%1").arg(RecNo));
        EXPECT_EQ(Check->FieldByName(QStringLiteral("B"))->Value().ToInt64(), -RecNo);
    }
}

namespace {
// A link that writes down the data events it hears, by name.
struct TEventLink : TDataLink {
    QStringList Events;
    void DataEvent(TDataEvent Event, qintptr) override { Events << TypeInfoOf<TDataEvent>()->EnumNames[Event]; }
};

// A table that hears its own data events in an override of DataEvent.
class THearingTable : public TZTable {
    Z_DECLARE_CLASS(THearingTable, TZTable)
public:
    QStringList Changed;  // the fields of the deFieldChange events heard
    void DataEvent(TDataEvent Event, qintptr Info) override {
        if (Event == deFieldChange) Changed << reinterpret_cast<TField*>(Info)->FieldName();
        Inherited::DataEvent(Event, Info);
    }

protected:
    THearingTable() = default;
};
}  // namespace

Z_IMPLEMENT_CLASS(THearingTable) {}

// A field's write reaches a descendant's DataEvent, in an insert and in
// an edit, with a link listening or none, and marks the record modified.
TEST_P(TZTableTest, AWriteIsHeardByADescendantsDataEvent) {
    if (Target().Name != QLatin1String("SQLite")) GTEST_SKIP() << "the events do not depend on the target";
    for (const bool Linked : {false, true}) {
        SCOPED_TRACE(Linked);
        auto T = NewDataSet<THearingTable>(Target(), QStringLiteral("Orders"));
        TEventLink L;
        if (Linked) L.SetDataSet(&*T);
        T->Open();
        T->Append();
        T->FieldByName(QStringLiteral("Note"))->SetValue(Variant(QStringLiteral("new")));
        EXPECT_TRUE(T->Modified());
        T->Cancel();
        ASSERT_TRUE(T->Locate(QStringLiteral("OrderID"), Variant(3), {}));
        T->Edit();
        T->FieldByName(QStringLiteral("Note"))->SetValue(Variant(QStringLiteral("x")));
        EXPECT_TRUE(T->Modified());
        T->Cancel();
        EXPECT_EQ(T->Changed, QStringList({QStringLiteral("Note"), QStringLiteral("Note")}));
        EXPECT_EQ(L.Events.count(QStringLiteral("deFieldChange")), Linked ? 2 : 0);
    }
}

// A field's write reaches a link only while the controls are enabled and
// the link attached; either way it marks the record modified.
TEST_P(TZTableTest, AWriteIsHeardAsTheControlsAndLinksStand) {
    if (Target().Name != QLatin1String("SQLite")) GTEST_SKIP() << "the events do not depend on the target";
    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Orders"));
    TEventLink L;
    L.SetDataSet(&*T);
    T->Open();
    ASSERT_TRUE(T->Locate(QStringLiteral("OrderID"), Variant(3), {}));
    T->Edit();
    const auto Heard = [&](const char* Text) {
        L.Events.clear();
        T->FieldByName(QStringLiteral("Note"))->SetValue(Variant(QString::fromLatin1(Text)));
        EXPECT_TRUE(T->Modified());
        return L.Events.count(QStringLiteral("deFieldChange"));
    };
    T->DisableControls();
    T->DisableControls();
    EXPECT_EQ(Heard("a"), 0);
    T->EnableControls();
    EXPECT_EQ(Heard("b"), 0);
    T->EnableControls();
    EXPECT_EQ(Heard("c"), 1);
    L.SetDataSet(nullptr);
    EXPECT_EQ(Heard("d"), 0);
    T->Cancel();
}

// A move shows the same whether nobody shows the dataset (a ring of one
// buffer) or a link shows three records: the data events and scroll
// handlers in order, RecNo, Bof and the record's values; by a search on a
// keyed table (after a drop too, and one that finds nothing) and by a move
// among the rows a scan holds.
TEST_P(TZTableTest, AMoveShowsAlikeReadAloneOrShown) {
    if (Target().Name != QLatin1String("SQLite")) GTEST_SKIP() << "the ring does not depend on the target";
    QStringList Seen[2];
    for (const bool Keyed : {true, false}) {
        for (const int Ring : {1, 3}) {
            QStringList& Shots = Seen[Ring == 3];
            auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Orders"));
            T->SetKeyedAccess(Keyed);
            TEventLink L;
            L.SetBufferCount(Ring);
            L.SetDataSet(&*T);
            T->BeforeScroll = [&L](TDataSet*) { L.Events << QStringLiteral("BeforeScroll"); };
            T->AfterScroll = [&L](TDataSet*) { L.Events << QStringLiteral("AfterScroll"); };
            T->Open();
            const auto Shot = [&](const QString& What) {
                Shots << What + QStringLiteral(": ") + L.Events.join(u',') +
                             QStringLiteral(" recno=%1 bof=%2 id=%3 customer=%4")
                                 .arg(T->RecNo())
                                 .arg(T->Bof())
                                 .arg(T->IsEmpty() ? QString() : T->FieldByName(QStringLiteral("OrderID"))->AsString())
                                 .arg(T->IsEmpty() ? QString() : T->FieldByName(QStringLiteral("CustomerID"))->AsString());
                L.Events.clear();
            };
            Shot(QStringLiteral("open"));
            if (Keyed) {
                for (int Key : {4, 7, 99}) {
                    T->Locate(QStringLiteral("OrderID"), Variant(Key), {});
                    Shot(QStringLiteral("locate %1").arg(Key));
                    if (Key == 4) {
                        ASSERT_TRUE(T->DropHeldRows());
                        Shot(QStringLiteral("drop"));
                    }
                }
            } else {
                for (int RecNo : {3, 8, 1}) {
                    T->SetRecNo(RecNo);
                    Shot(QStringLiteral("recno %1").arg(RecNo));
                }
            }
        }
    }
    EXPECT_EQ(Seen[0], Seen[1]);
    ASSERT_EQ(Seen[0].size(), 9);
    EXPECT_EQ(Seen[0][1], QStringLiteral("locate 4: deCheckBrowseMode,BeforeScroll,deDataSetChange,AfterScroll "
                                         "recno=1 bof=0 id=4 customer=4"));
    EXPECT_EQ(Seen[0][7], QStringLiteral("recno 8: deCheckBrowseMode,BeforeScroll,deDataSetChange,AfterScroll "
                                         "recno=8 bof=0 id=8 customer=8"));
}

// A post, a cancel and a delete show the same whether nobody shows the
// dataset (a ring of one buffer) or a link shows three records: the data
// events and post handlers in order, the state, RecNo, Eof and the record's
// values; on a keyed table and on a scan, the last delete leaving a row
// behind the cursor to find.
TEST_P(TZTableTest, APostShowsAlikeReadAloneOrShown) {
    if (Target().Name != QLatin1String("SQLite")) GTEST_SKIP() << "the ring does not depend on the target";
    QStringList Seen[2];
    for (const bool Keyed : {true, false}) {
        for (const int Ring : {1, 3}) {
            TZConnection::ReleaseAll();
            DbTestExecute(Target(), Target().OrdersSQL);
            QStringList& Shots = Seen[Ring == 3];
            auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Orders"));
            T->SetKeyedAccess(Keyed);
            TEventLink L;
            L.SetBufferCount(Ring);
            L.SetDataSet(&*T);
            T->AfterPost = [&L](TDataSet*) { L.Events << QStringLiteral("AfterPost"); };
            T->AfterCancel = [&L](TDataSet*) { L.Events << QStringLiteral("AfterCancel"); };
            T->AfterDelete = [&L](TDataSet*) { L.Events << QStringLiteral("AfterDelete"); };
            T->Open();
            TField* Customer = T->FieldByName(QStringLiteral("CustomerID"));
            const auto Shot = [&](const QString& What) {
                Shots << What + QStringLiteral(": ") + L.Events.join(u',') +
                             QStringLiteral(" state=%1 recno=%2 eof=%3 id=%4 customer=%5")
                                 .arg(int(T->State()))
                                 .arg(T->RecNo())
                                 .arg(T->Eof())
                                 .arg(T->IsEmpty() ? QString() : T->FieldByName(QStringLiteral("OrderID"))->AsString())
                                 .arg(T->IsEmpty() ? QString() : Customer->AsString());
                L.Events.clear();
            };
            Shot(QStringLiteral("open"));
            T->Append();
            Customer->SetValue(Variant(41));
            T->Post();
            Shot(QStringLiteral("append"));
            T->Edit();
            Customer->SetValue(Variant(42));
            T->Post();
            Shot(QStringLiteral("edit"));
            T->Append();
            Customer->SetValue(Variant(43));
            T->Cancel();
            Shot(QStringLiteral("cancel"));
            ASSERT_TRUE(T->Locate(QStringLiteral("OrderID"), Variant(5), {}));
            L.Events.clear();
            T->Delete();
            Shot(QStringLiteral("delete"));
        }
    }
    EXPECT_EQ(Seen[0].join(u'\n').toStdString(), Seen[1].join(u'\n').toStdString());
    ASSERT_EQ(Seen[0].size(), 10);
    EXPECT_EQ(Seen[0][1].toStdString(), QStringLiteral("append: deCheckBrowseMode,deUpdateState,deDataSetChange,deFieldChange,deUpdateRecord,"
                                                       "deCheckBrowseMode,deUpdateState,deDataSetChange,AfterPost "
                                                       "state=1 recno=1 eof=0 id=11 customer=41").toStdString());
}

Z_INSTANTIATE_ORDERS_TESTS(TZTableTest);

// A field of an edited row written with the very text it holds (read from
// it, sharing its data), or with equal text of its own, or with another text
// and then its own again: each write counts as a change, and the field
// reads what was written last; posting it back rewrites nothing.
TEST_P(TZTableTest, AFieldWrittenWithTheTextItHoldsKeepsItAndCountsAsAChange) {
    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Orders"));
    T->Open();
    ASSERT_TRUE(T->Locate(QStringLiteral("OrderID"), Variant(3), {}));
    TField* Note = T->FieldByName(QStringLiteral("Note"));
    T->Edit();
    Note->SetValue(Variant(QStringLiteral("a note")));
    T->Post();
    T->Close();
    T->Open();
    const QStringList Before = DbTestOrdersRows(Target());
    ASSERT_TRUE(T->Locate(QStringLiteral("OrderID"), Variant(3), {}));
    Note = T->FieldByName(QStringLiteral("Note"));
    const Variant Held = Note->Value();
    ASSERT_EQ(Held.VarType(), varString);
    const QString Text = Held.ToString();
    const Variant Other(QStringLiteral("other"));
    const Variant Equal(QString(Text.constData(), Text.size()));  // equal text, data of its own
    const std::vector<const Variant*> Writes = {&Held, &Equal, &Other, &Held};
    T->Edit();
    for (size_t i = 0; i < Writes.size(); ++i) {
        T->Edit();  // (in edit state already: no change)
        const Variant Own = Note->Value();
        Note->SetValue(i == 0 ? Own : *Writes[i]);  // the first: the text read from the edit buffer
        EXPECT_TRUE(T->Modified()) << i;
        EXPECT_EQ(Note->AsString(), Writes[i]->ToString()) << i;
    }
    T->Post();
    EXPECT_EQ(Note->AsString(), Text);
    EXPECT_EQ(DbTestOrdersRows(Target()), Before);
}

// A text handed over to SetValue (a value its caller gives up) may be
// taken over by the usual write of an edit buffer's slot, and is left as
// it was by every other write: one not in an edit state or to a read-only field
// (raising as a shared text would), and one whose slot holds a text
// already (the field written twice in one edit). The values posted are
// the texts written; a refused write leaves the row as it was.
TEST_P(TZTableTest, ATextHandedOverIsWrittenOrLeftAsItWas) {
    if (Target().Name != QLatin1String("SQLite")) GTEST_SKIP() << "the edit buffer does not depend on the target";
    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("Orders"));
    T->Open();
    TField* Note = T->FieldByName(QStringLiteral("Note"));
    const QString Text = QStringLiteral("handed %1").arg(1);
    struct TCase {
        const char* Name;
        bool Editing, ReadOnly, WrittenBefore;
        const char* Error;  // the exception's text, nullptr for none
        bool Taken;
    };
    const TCase Cases[] = {
        {"usual", true, false, false, nullptr, true},
        {"written before", true, false, true, nullptr, false},
        {"not editing", false, false, false, RS_DB_NOT_EDITING, false},
        {"read-only", true, true, false, "Field 'Note' cannot be modified", false},
    };
    int Row = 3;  // a row per case, its note Null as made
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        ASSERT_TRUE(T->Locate(QStringLiteral("OrderID"), Variant(Row++), {}));
        ASSERT_TRUE(Note->IsNull());
        if (C.Editing) T->Edit();
        if (C.WrittenBefore) Note->SetValue(Variant(QStringLiteral("before")));
        Note->SetReadOnly(C.ReadOnly);
        Variant V(Text);
        if (C.Error) {
            try {
                Note->SetValue(std::move(V));
                ADD_FAILURE() << "no exception";
            } catch (const EDatabaseError& E) {
                EXPECT_EQ(E.Message(), QString::fromLatin1(C.Error));
            }
        } else {
            Note->SetValue(std::move(V));
            EXPECT_EQ(Note->AsString(), Text);
        }
        if (!C.Taken) {  // (a taken text may leave V Empty: nothing to check)
            ASSERT_EQ(V.VarType(), varString);
            EXPECT_EQ(V.ToString(), Text);
        }
        if (C.Error) {
            if (T->State() == dsEdit) T->Cancel();
            EXPECT_TRUE(Note->IsNull());
        } else {
            T->Post();
            EXPECT_EQ(Note->AsString(), Text);
        }
    }
}
