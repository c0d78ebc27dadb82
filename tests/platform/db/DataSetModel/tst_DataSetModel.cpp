// TDataSetModel over a TZorbelSet on in-memory lists, with Qt's model
// tester attached: reads that leave the cursor alone, editing through the
// model, the insert row, the coalesced signals and the background count.
#include "../../../kernel/Z_DataSet/ZorbelSetFixture.h"

#include "DataSetModel.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

using namespace ztest;

namespace {

class DataSetModelTest : public ZorbelSetTest {
protected:
    void TearDown() override {
        for (auto& S : Sets) S->OnDataEvent = nullptr;
        Tester.reset();
        Model.reset();
        ZorbelSetTest::TearDown();
    }
    // A model with the tester over a set open on rows 1..N.
    TZorbelSet* OpenModel(int N) {
        TZorbelSet* S = NewSet();
        S->SetZorbelList(Rows(N));
        S->Open();
        Model = std::make_unique<TDataSetModel>();
        Tester = std::make_unique<QAbstractItemModelTester>(Model.get(),
                                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
        Model->SetDataSet(S);
        return S;
    }
    int Column(const QString& Name) const {
        for (int C = 0; C < Model->columnCount(); ++C)
            if (Model->headerData(C, Qt::Horizontal).toString() == Name) return C;
        return -1;
    }
    QString Cell(int Row, const QString& Name) const {
        return Model->data(Model->index(Row, Column(Name))).toString();
    }
    static void Turn() { QCoreApplication::processEvents(); }
    std::unique_ptr<TDataSetModel> Model;
    std::unique_ptr<QAbstractItemModelTester> Tester;
};

TEST_F(DataSetModelTest, ReadingEveryCellLeavesTheCursorAlone) {
    TZorbelSet* S = OpenModel(1000);
    S->SetRecNo(10);
    int Scrolls = 0;
    S->OnDataEvent = TZDataEventEvent([&](TZorbelSet*, TDataEvent E, qintptr) { Scrolls += E == deDataSetScroll; });
    ASSERT_EQ(Model->rowCount(), 1000);
    EXPECT_GE(Column(QStringLiteral("Name")), 0);
    for (int R = 0; R < Model->rowCount(); ++R)
        for (int C = 0; C < Model->columnCount(); ++C) (void)Model->data(Model->index(R, C));
    EXPECT_EQ(Cell(499, QStringLiteral("Name")), QStringLiteral("N500"));
    EXPECT_EQ(Model->data(Model->index(0, Column(QStringLiteral("Amount"))), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(S->RecNo(), 10);
    EXPECT_EQ(Scrolls, 0);
    Turn();
    EXPECT_EQ(Model->CursorRow(), 9);
}

TEST_F(DataSetModelTest, EditInsertCancelDeleteAndClose) {
    TZorbelSet* S = OpenModel(5);
    const int Name = Column(QStringLiteral("Name"));
    EXPECT_TRUE(Model->flags(Model->index(0, Name)).testFlag(Qt::ItemIsEditable));
    ASSERT_TRUE(Model->setData(Model->index(3, Name), QStringLiteral("Q")));
    EXPECT_EQ(S->RecNo(), 4);
    EXPECT_EQ(S->State(), dsEdit);
    Turn();
    EXPECT_EQ(Cell(3, QStringLiteral("Name")), QStringLiteral("Q"));
    MemoryStore().Log.clear();
    S->First();  // leaving the row posts
    EXPECT_EQ(MemoryStore().LogOf(QStringLiteral("Save")), QStringList{QStringLiteral("Save 4")});
    Turn();

    S->SetRecNo(2);
    QSignalSpy Inserted(Model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy Removed(Model.get(), &QAbstractItemModel::rowsRemoved);
    S->Insert();
    Turn();
    EXPECT_EQ(Model->rowCount(), 6);
    ASSERT_EQ(Inserted.count(), 1);
    EXPECT_EQ(Inserted[0][1].toInt(), 1);
    EXPECT_EQ(Model->CursorRow(), 1);
    S->Cancel();
    Turn();
    EXPECT_EQ(Model->rowCount(), 5);
    EXPECT_EQ(Removed.count(), 1);

    S->SetRecNo(2);
    S->Delete();
    Turn();
    EXPECT_EQ(Model->rowCount(), 4);
    S->Close();
    Turn();
    EXPECT_EQ(Model->rowCount(), 0);
    EXPECT_FALSE(Model->flags(Model->index(0, 0)).testFlag(Qt::ItemIsEditable));
}

TEST_F(DataSetModelTest, AnObjectRenamedOutsideIsShownWithinOneTurn) {
    TZorbelSet* S = OpenModel(3);
    auto* Row2 = static_cast<TMemoryZorbel*>(S->ZorbelList()->GetItem(1));
    QSignalSpy Changed(Model.get(), &QAbstractItemModel::dataChanged);
    Row2->SetName(QStringLiteral("outside"));
    Row2->SetAmount(7);
    EXPECT_EQ(Changed.count(), 0);  // never inside the operation
    Turn();
    ASSERT_EQ(Changed.count(), 1);  // coalesced
    const QModelIndex From = Changed[0][0].value<QModelIndex>(), To = Changed[0][1].value<QModelIndex>();
    EXPECT_LE(From.row(), 1);
    EXPECT_GE(To.row(), 1);
    EXPECT_EQ(Cell(1, QStringLiteral("Name")), QStringLiteral("outside"));
}

TEST_F(DataSetModelTest, ABackgroundLoadIsAnnouncedAsRowsInserted) {
    std::vector<Variant> Keys;
    for (int I = 1; I <= 3; ++I) {
        MemoryStore().Put(K(I), QStringLiteral("N%1").arg(I), I);
        Keys.push_back(K(I));
    }
    TMemoryList* L = NewMemoryList(Keys);  // read-ahead: one row per tick
    TZorbelSet* S = NewSet();
    S->SetZorbelList(L);
    S->Open();
    Model = std::make_unique<TDataSetModel>();
    Tester = std::make_unique<QAbstractItemModelTester>(Model.get(),
                                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    Model->SetDataSet(S);
    EXPECT_EQ(Model->rowCount(), 1);
    QSignalSpy Inserted(Model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy Reset(Model.get(), &QAbstractItemModel::modelReset);
    for (int I = 0; I < 5 && !L->IsComplete(); ++I) {
        ZorbelSystem()->PostTimer_Execute(nullptr);
        QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0);
    }
    ASSERT_TRUE(L->IsComplete());
    Model->SyncNow();
    EXPECT_EQ(Model->rowCount(), 3);
    EXPECT_GE(Inserted.count(), 1);
    EXPECT_EQ(Reset.count(), 0);
}

}  // namespace
