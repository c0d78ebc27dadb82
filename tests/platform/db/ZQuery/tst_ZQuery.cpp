// TZQuery on every database target: lazy rows, Last, Locate by hash,
// field names in any case, one statement per call.
#include "DbTestSupport.h"

#include "Exceptions.h"

using TZQueryTest = TOrdersTest;

TEST_P(TZQueryTest, CountsLocatesAndFindsFieldsInAnyCase) {
    auto Q = NewDataSet<TZQuery>(Target(), QStringLiteral("SELECT OrderID FROM Orders ORDER BY OrderID"));
    Q->Open();
    EXPECT_FALSE(Q->IsEmpty());
    Q->Last();
    EXPECT_TRUE(Q->Eof());
    EXPECT_EQ(Q->RecordCount(), 10);
    EXPECT_EQ(Q->RecNo(), 10);
    ASSERT_TRUE(Q->Locate(QStringLiteral("OrderID"), Variant(7), {}));
    EXPECT_EQ(Q->RecNo(), 7);
    ASSERT_NE(Q->FindField(QStringLiteral("orderid")), nullptr);
    EXPECT_EQ(Q->FieldByName(QStringLiteral("orderid"))->Value().ToInt64(), 7);
    EXPECT_FALSE(Q->Locate(QStringLiteral("OrderID"), Variant(70), {}));
    EXPECT_EQ(Q->RecNo(), 7);
    try {
        Q->FieldByName(QStringLiteral("Missing"));
        ADD_FAILURE();
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Field 'Missing' not found"));
    }
    EXPECT_EQ(Q->MoveBy(-10), -6);
    EXPECT_TRUE(Q->Bof());
    EXPECT_EQ(Q->RecNo(), 1);
    EXPECT_THROW(Q->Edit(), EDatabaseError);
}

TEST_P(TZQueryTest, RefusesASecondStatementBeforeAnythingRuns) {
    auto Q = NewDataSet<TZQuery>(Target(), QStringLiteral("SELECT OrderID FROM Orders; DELETE FROM Orders"));
    try {
        Q->Open();
        ADD_FAILURE() << "two statements ran";
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Only one SQL statement allowed"));
    }
    EXPECT_FALSE(Q->Active());
    EXPECT_EQ(DbTestOrdersRows(Target()).size(), 10);

    // The filter text is pasted into the statement: the same rule holds.
    auto F = NewDataSet<TZQuery>(Target(), QStringLiteral("SELECT OrderID FROM Orders"));
    F->SetFilter(QStringLiteral("1=1); DELETE FROM Orders; --"));
    F->SetFiltered(true);
    EXPECT_THROW(F->Open(), EDatabaseError);
    EXPECT_EQ(DbTestOrdersRows(Target()).size(), 10);
}

TEST_P(TZQueryTest, AppliesFilterAndIndexAtOpen) {
    DbTestExecute(Target(), {QStringLiteral("CREATE INDEX ByCustomer ON Orders (CustomerID)"),
                             QStringLiteral("UPDATE Orders SET CustomerID = 20 - OrderID")});
    auto Q = NewDataSet<TZQuery>(Target(), QStringLiteral("SELECT OrderID, CustomerID FROM Orders"));
    Q->SetFilter(QStringLiteral("OrderID <= 3"));
    Q->SetFiltered(true);
    Q->SetIndexName(QStringLiteral("ByCustomer"));
    Q->Open();
    QStringList Ids;
    for (; !Q->Eof(); Q->Next()) Ids << Q->FieldByName(QStringLiteral("OrderID"))->AsString();
    EXPECT_EQ(Ids.join(u','), QStringLiteral("3,2,1"));
    Q->Close();
    Q->SetIndexName(QStringLiteral("NoSuchIndex"));
    EXPECT_THROW(Q->Open(), EDatabaseError);
    // An index over a column the statement does not select orders nothing:
    // an error, never rows in the order they come.
    auto K = NewDataSet<TZQuery>(Target(), QStringLiteral("SELECT OrderID FROM Orders"));
    K->SetIndexName(QStringLiteral("ByCustomer"));
    EXPECT_THROW(K->Open(), EDatabaseError);
    EXPECT_FALSE(K->Active());
}

// The one-statement check reads a statement by the quoting rules of the
// database it runs on: a backslash in '...' is an ordinary character, so a
// correctly quoted text holding \'; is no second statement; PostgreSQL's
// E'...' escapes are still read where they exist.
TEST_P(TZQueryTest, QuotedTextIsReadAsTheDatabaseReadsIt) {
    DbTestExecute(Target(), {QStringLiteral("UPDATE Orders SET Note = 'C:\\''; x' WHERE OrderID = 4")});
    auto Q = NewDataSet<TZQuery>(Target(), QStringLiteral("SELECT OrderID, Note FROM Orders WHERE Note = 'C:\\''; x'"));
    Q->Open();
    ASSERT_EQ(Q->RecordCount(), 1);
    EXPECT_EQ(Q->FieldByName(QStringLiteral("Note"))->AsString(), QStringLiteral("C:\\'; x"));
    if (Target().Name.contains(QLatin1String("PostgreSQL"))) {
        auto E = NewDataSet<TZQuery>(Target(),
                                     QStringLiteral("SELECT OrderID FROM Orders WHERE Note = E'\\''; DELETE FROM Orders; --'"));
        EXPECT_THROW(E->Open(), EDatabaseError);
        EXPECT_EQ(DbTestOrdersRows(Target()).size(), 10);
    }
}

TEST_P(TZQueryTest, RefreshRunsTheStatementAgainAndKeepsTheRecordNumber) {
    auto Q = NewDataSet<TZQuery>(Target(), QStringLiteral("SELECT OrderID FROM Orders ORDER BY OrderID"));
    Q->Open();
    ASSERT_TRUE(Q->Locate(QStringLiteral("OrderID"), Variant(5), {}));
    DbTestExecute(Target(), {QStringLiteral("DELETE FROM Orders WHERE OrderID = 2")});
    Q->Refresh();
    EXPECT_EQ(Q->RecNo(), 5);
    EXPECT_EQ(Q->FieldByName(QStringLiteral("OrderID"))->Value().ToInt64(), 6);
    EXPECT_EQ(Q->RecordCount(), 9);
    EXPECT_FALSE(Q->Locate(QStringLiteral("OrderID"), Variant(2), {}));  // the hash index was rebuilt
}

TEST_P(TZQueryTest, LocatesWithOptionsAndFieldLists) {
    DbTestExecute(Target(), {QStringLiteral("UPDATE Orders SET Note = 'Gift' WHERE OrderID = 6"),
                             QStringLiteral("UPDATE Orders SET Note = 'gift' WHERE OrderID = 8")});
    auto Q = NewDataSet<TZQuery>(Target(), QStringLiteral("SELECT OrderID, CustomerID, Note FROM Orders ORDER BY OrderID"));
    Q->Open();
    struct Case {
        const char* Fields;
        Variant Values;
        TLocateOptions Options;
        int Found;  // OrderID, 0: not found
    } Cases[] = {
        {"Note", Variant(QStringLiteral("gift")), {}, 8},
        {"Note", Variant(QStringLiteral("GIFT")), TLocateOptions{loCaseInsensitive}, 6},
        {"Note", Variant(QStringLiteral("gI")), TLocateOptions{loCaseInsensitive, loPartialKey}, 6},
        {"Note", Variant(QStringLiteral("gi")), TLocateOptions{loPartialKey}, 8},
        {"Note", Variant::Null(), {}, 1},
        {"OrderID;CustomerID", Variant::ArrayOf({Variant(4.0), Variant(qint64(4))}), {}, 4},
        {"OrderID;CustomerID", Variant::ArrayOf({Variant(4), Variant(5)}), {}, 0},
    };
    for (const Case& C : Cases) {
        const bool Found = Q->Locate(QString::fromLatin1(C.Fields), C.Values, C.Options);
        EXPECT_EQ(Found, C.Found != 0) << C.Fields << " " << C.Found;
        if (Found) {
            EXPECT_EQ(Q->FieldByName(QStringLiteral("OrderID"))->Value().ToInt64(), C.Found) << C.Fields;
        }
    }
}

namespace {

QString Shown(const Variant& V) {
    return V.IsNull() ? QStringLiteral("null") : V.ToString() + u':' + QString::number(V.VarType());
}

// Opens SQL, steps StepsFirst rows, then (unless -1) goes to the last and
// back to the first; answers every row (its values shown), then the record
// count.
QStringList RowsSeen(const TDbTestTarget& Target, const QString& SQL, int StepsFirst) {
    auto Q = NewDataSet<TZQuery>(Target, SQL);
    Q->Open();
    QStringList Seen;
    if (StepsFirst >= 0) {
        for (int I = 0; I < StepsFirst; ++I) Q->Next();
        Q->Last();
        Seen << QString::number(Q->RecNo());
        Q->First();
    }
    for (; !Q->Eof(); Q->Next()) {
        QString Row;
        for (int F = 0; F < Q->FieldCount(); ++F) Row += Shown(Q->Fields(F)->Value()) + u';';
        Seen << Row;
    }
    Seen << QString::number(Q->RecordCount());
    return Seen;
}

}  // namespace

TEST_P(TZQueryTest, ReadsForwardInBulkAsValueAndNextWould) {
    DbTestExecute(Target(), {QStringLiteral("UPDATE Orders SET Note = 'n' || OrderID WHERE OrderID IN (3, 6, 9)")});
    const QString SQL = QStringLiteral("SELECT OrderID, Note FROM Orders ORDER BY OrderID");
    // From the third record on, four at a time: the values, then where the
    // set stands after each call, then a step back from the end.
    auto Walk = [&](const QString& Name, bool Bulk) {
        auto Q = NewDataSet<TZQuery>(Target(), SQL);
        Q->Open();
        Q->Next();
        Q->Next();
        TField* F = Q->FieldByName(Name);
        QStringList Seen;
        while (!Q->Eof()) {
            int N = 0;
            if (Bulk) {
                N = Q->ReadForward(F, 4, [&](const Variant& V) { Seen << Shown(V); });
                if (N == 0) return QStringList({"not read in bulk"});
            } else {
                for (; N < 4 && !Q->Eof(); ++N) {
                    Seen << Shown(F->Value());
                    Q->Next();
                }
            }
            Seen << QStringLiteral("%1 read, at %2 eof %3 bof %4").arg(N).arg(Q->RecNo()).arg(Q->Eof()).arg(Q->Bof());
        }
        Q->Prior();
        Seen << Shown(F->Value()) << QString::number(Q->RecNo());
        return Seen;
    };
    for (const QString& Name : {QStringLiteral("OrderID"), QStringLiteral("Note")}) {
        const QStringList Looped = Walk(Name, false);
        EXPECT_EQ(Walk(Name, true), Looped) << Name.toStdString();
        EXPECT_EQ(Looped.count(), 8 + 2 + 2) << Looped.join(u',').toStdString();
    }

    auto Q = NewDataSet<TZQuery>(Target(), SQL);
    Q->Open();
    TField* Id = Q->FieldByName(QStringLiteral("OrderID"));
    auto Sink = [](const Variant&) {};
    EXPECT_EQ(Q->ReadForward(Id, 0, Sink), 0);
    // A Sink that raises leaves the set on the record it was handed.
    int Handed = 0;
    EXPECT_THROW(Q->ReadForward(Id, 9, [&](const Variant&) {
        if (++Handed == 3) throw EDatabaseError(QStringLiteral("stop"));
    }),
                 EDatabaseError);
    EXPECT_EQ(Q->RecNo(), 3);
    EXPECT_FALSE(Q->Bof());
    Q->Next();
    EXPECT_EQ(Id->Value().ToInt64(), 4);
    // A scroll handler hears each step: the caller steps itself.
    int Scrolled = 0;
    Q->AfterScroll = TDataSetNotifyEvent([&](TDataSet*) { ++Scrolled; });
    EXPECT_EQ(Q->ReadForward(Id, 2, Sink), 0);
    EXPECT_EQ(Q->RecNo(), 4);
    Q->AfterScroll = TDataSetNotifyEvent();
    Q->Last();
    EXPECT_EQ(Q->ReadForward(Id, 2, Sink), 0);  // at the end
}

// A bulk read over many rows: the same values, positions and flags as the
// loop of Value and Next, whether the rows are held already (Last first:
// the held values are walked chunk by chunk) or fetched as it goes, from
// several starts and in slices of several sizes. 1,000 rows of three
// values fill more than one chunk of held values, one row spanning two;
// the integer column of the outer join holds Nulls.
TEST_P(TZQueryTest, ReadsForwardOverManyRowsAsValueAndNextWould) {
    const QString SQL = QStringLiteral(
        "SELECT A.OrderID, B.CustomerID, D.OrderID AS Joined FROM Orders A CROSS JOIN Orders B CROSS JOIN Orders C "
        "LEFT JOIN Orders D ON D.OrderID = C.OrderID + 5 ORDER BY A.OrderID, B.OrderID, C.OrderID");
    auto Walk = [&](const QString& Name, bool Held, int Start, int Max, bool Bulk) {
        auto Q = NewDataSet<TZQuery>(Target(), SQL);
        Q->Open();
        if (Held) {
            Q->Last();
            Q->First();
        }
        for (int I = 0; I < Start; ++I) Q->Next();
        TField* F = Q->FieldByName(Name);
        QStringList Seen;
        while (!Q->Eof()) {
            int N = 0;
            if (Bulk) {
                N = Q->ReadForward(F, Max, [&](const Variant& V) { Seen << Shown(V); });
                if (N == 0) return QStringList({"not read in bulk"});
            } else {
                for (; N < Max && !Q->Eof(); ++N) {
                    Seen << Shown(F->Value());
                    Q->Next();
                }
            }
            Seen << QStringLiteral("%1 read, at %2 eof %3 bof %4").arg(N).arg(Q->RecNo()).arg(Q->Eof()).arg(Q->Bof());
        }
        Q->Prior();
        Seen << Shown(F->Value()) << QString::number(Q->RecNo());
        return Seen;
    };
    struct Case {
        const char* Field;
        bool Held;
        int Start;
        int Max;
    } Cases[] = {
        {"Joined", true, 0, 1000}, {"Joined", true, 3, 7},    {"Joined", false, 3, 7},
        {"OrderID", true, 681, 2}, {"OrderID", true, 0, 683}, {"OrderID", false, 0, 683},
        {"CustomerID", true, 1, 5000}, {"Joined", false, 999, 3},
    };
    for (const Case& C : Cases) {
        const QString Name = QString::fromLatin1(C.Field);
        const QStringList Looped = Walk(Name, C.Held, C.Start, C.Max, false);
        EXPECT_EQ(Walk(Name, C.Held, C.Start, C.Max, true), Looped) << C.Field << " " << C.Start << " " << C.Max;
        EXPECT_GT(Looped.count(), 1000 - C.Start) << C.Field;
    }

    // A Sink that raises in the middle of the held rows leaves the set on
    // the record it was handed.
    auto Q = NewDataSet<TZQuery>(Target(), SQL);
    Q->Open();
    Q->Last();
    Q->First();
    Q->Next();
    TField* Id = Q->FieldByName(QStringLiteral("OrderID"));
    int Handed = 0;
    EXPECT_THROW(Q->ReadForward(Id, 900, [&](const Variant&) {
        if (++Handed == 700) throw EDatabaseError(QStringLiteral("stop"));
    }),
                 EDatabaseError);
    EXPECT_EQ(Q->RecNo(), 701);
    EXPECT_FALSE(Q->Bof());
    EXPECT_FALSE(Q->Eof());
    EXPECT_EQ(Id->Value().ToInt64(), 8);
    Q->Next();
    EXPECT_EQ(Q->RecNo(), 702);
}

// Last reads rows of integer columns only in a loop of their own: it holds
// what stepping row by row holds, for one column and for two (with Nulls
// from an outer join; on SQLite also a value past 32 bits and a text that
// an integer column keeps).
TEST_P(TZQueryTest, LastHoldsTheRowsOfIntegerColumnsThatSteppingHolds) {
    if (Target().Name.endsWith(QStringLiteral("SQLite")))
        DbTestExecute(Target(), {QStringLiteral("UPDATE Orders SET CustomerID = 5000000000 WHERE OrderID = 4"),
                                 QStringLiteral("UPDATE Orders SET CustomerID = 'x' WHERE OrderID = 6")});
    const QString Joins = QStringLiteral(" FROM Orders A CROSS JOIN Orders B CROSS JOIN Orders C LEFT JOIN Orders D "
                                         "ON D.OrderID = C.OrderID + 5 ORDER BY A.OrderID, B.OrderID, C.OrderID");
    auto Rows = [&](const QString& SQL, int StepsFirst) { return RowsSeen(Target(), SQL, StepsFirst); };
    for (const char* Columns : {"C.CustomerID", "D.OrderID", "A.OrderID, C.CustomerID", "D.CustomerID, B.OrderID"}) {
        const QString SQL = QStringLiteral("SELECT ") + QString::fromLatin1(Columns) + Joins;
        QStringList Stepped = Rows(SQL, -1);
        ASSERT_EQ(Stepped.size(), 1001) << Columns;
        Stepped.prepend(QStringLiteral("1000"));
        for (const int StepsFirst : {0, 1, 999}) EXPECT_EQ(Rows(SQL, StepsFirst), Stepped) << Columns << " " << StepsFirst;
    }
}

// Last reads the rest of the rows in one go: it holds what stepping row
// by row holds, from the start or from halfway through a scan. 1,000 rows
// of three values fill more than one chunk of held values, one row
// spanning two; some texts among Nulls.
TEST_P(TZQueryTest, LastHoldsTheRowsThatSteppingHolds) {
    DbTestExecute(Target(), {QStringLiteral("UPDATE Orders SET Note = 'n' || OrderID WHERE OrderID IN (3, 6, 9)")});
    const QString SQL = QStringLiteral("SELECT A.OrderID, B.CustomerID, C.Note FROM Orders A, Orders B, Orders C "
                                       "ORDER BY A.OrderID, B.OrderID, C.OrderID");
    auto Rows = [&](int StepsFirst) { return RowsSeen(Target(), SQL, StepsFirst); };
    QStringList Stepped = Rows(-1);
    ASSERT_EQ(Stepped.size(), 1001);
    EXPECT_EQ(Stepped.last(), QStringLiteral("1000"));
    Stepped.prepend(QStringLiteral("1000"));
    for (const int StepsFirst : {0, 1, 683, 999}) EXPECT_EQ(Rows(StepsFirst), Stepped) << StepsFirst;
}

Z_INSTANTIATE_ORDERS_TESTS(TZQueryTest);
