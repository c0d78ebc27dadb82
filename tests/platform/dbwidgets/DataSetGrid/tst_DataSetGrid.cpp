// TDataSetGrid in a shown window: the current row and the cursor follow
// each other, editing in cells, the delete question, leaving an insert,
// fields shown as the set formats them, the columns after a field rebuild,
// and a picture of a grid for a person to look at.
#include "../DBWidgetsFixture.h"

#include <QDir>
#include <QHeaderView>

using namespace ztest;

namespace {

using DataSetGridTest = DBWidgetsTest;

TEST_F(DataSetGridTest, CurrentRowAndCursorFollowEachOther) {
    TZorbelSet* S = ShowRows(5);
    EXPECT_EQ(Grid()->currentIndex().row(), 0);
    S->SetRecNo(3);
    Turn();
    EXPECT_EQ(Grid()->currentIndex().row(), 2);
    ClickCell(4, 0);
    EXPECT_EQ(S->RecNo(), 5);
    // An edit through the model stays pending until a row is chosen.
    TDataSetModel* M = Grid()->Model();
    ASSERT_TRUE(M->setData(M->index(3, Column(QStringLiteral("Name"))), QStringLiteral("Q")));
    EXPECT_EQ(S->RecNo(), 4);
    EXPECT_EQ(S->State(), dsEdit);
    Turn();
    EXPECT_EQ(Grid()->currentIndex().row(), 3);
    MemoryStore().Log.clear();
    ClickCell(0, 0);
    EXPECT_EQ(MemoryStore().LogOf(QStringLiteral("Save")), QStringList{QStringLiteral("Save 4")});
    EXPECT_EQ(S->RecNo(), 1);
    EXPECT_EQ(S->State(), dsBrowse);
    EXPECT_EQ(Cell(3, QStringLiteral("Name")), QStringLiteral("Q"));
    EXPECT_TRUE(Errors.Errors.isEmpty()) << Errors.Errors.join(u'\n').toStdString();
}

TEST_F(DataSetGridTest, TabWalksTheCellsAndTheNextRowMovesTheCursor) {
    TZorbelSet* S = ShowRows(3);
    Grid()->setFocus();
    ClickCell(0, 0);
    const int Last = Grid()->Model()->columnCount() - 1;
    for (int C = 0; C < Last; ++C) QTest::keyClick(Grid(), Qt::Key_Tab);
    EXPECT_EQ(Grid()->currentIndex().column(), Last);
    EXPECT_EQ(S->RecNo(), 1);
    QTest::keyClick(Grid(), Qt::Key_Tab);  // past the last cell: the next row
    Turn();
    EXPECT_EQ(Grid()->currentIndex().row(), 1);
    EXPECT_EQ(S->RecNo(), 2);
    EXPECT_EQ(Grid()->Model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
}

TEST_F(DataSetGridTest, TypingInACellEditsAndTheEditorRefusesWhatTheFieldRejects) {
    TZorbelSet* S = ShowRows(3);
    Grid()->setFocus();
    ClickCell(1, Column(QStringLiteral("Amount")));
    ASSERT_EQ(S->RecNo(), 2);
    QTest::keyClicks(Grid(), QStringLiteral("7"));  // a key opens the editor
    auto* Editor = Grid()->findChild<QLineEdit*>(QStringLiteral("edtGridCell"));
    ASSERT_NE(Editor, nullptr);
    QTest::keyClicks(Editor, QStringLiteral("x8a9"));
    EXPECT_EQ(Editor->text(), QStringLiteral("789"));
    EXPECT_EQ(S->State(), dsEdit);  // the first change started the edit
    // Post writes the open editor's text first.
    MemoryStore().Log.clear();
    S->Post();
    Turn();
    EXPECT_EQ(MemoryStore().LogOf(QStringLiteral("Save")), QStringList{QStringLiteral("Save 2")});
    EXPECT_EQ(Cell(1, QStringLiteral("Amount")), QStringLiteral("789"));
    // Typed, then cancelled: the text is dropped.
    ClickCell(0, Column(QStringLiteral("Name")));
    QTest::keyClicks(Grid(), QStringLiteral("Z"));
    S->Cancel();
    Turn();
    EXPECT_FALSE(Grid()->CellEditorOpen());
    EXPECT_EQ(Cell(0, QStringLiteral("Name")), QStringLiteral("N1"));
    EXPECT_TRUE(Errors.Errors.isEmpty()) << Errors.Errors.join(u'\n').toStdString();
}

TEST_F(DataSetGridTest, CtrlDeleteAsksFirst) {
    TZorbelSet* S = ShowRows(3);
    S->SetRecNo(2);
    Turn();
    Grid()->setFocus();
    Confirm.Answer = false;
    QTest::keyClick(Grid(), Qt::Key_Delete, Qt::ControlModifier);
    Turn();
    EXPECT_EQ(Confirm.Asked, QStringList{QStringLiteral("Delete record?")});
    EXPECT_EQ(Grid()->Model()->rowCount(), 3);
    Confirm.Answer = true;
    QTest::keyClick(Grid(), Qt::Key_Delete, Qt::ControlModifier);
    Turn();
    EXPECT_EQ(Grid()->Model()->rowCount(), 2);
    EXPECT_EQ(S->RecordCount(), 2);
    EXPECT_EQ(Grid()->currentIndex().row(), S->RecNo() - 1);
}

TEST_F(DataSetGridTest, LeavingTheGridCancelsAnUntouchedInsertOnly) {
    TZorbelSet* S = ShowRows(3);
    Grid()->setFocus();
    S->SetRecNo(2);
    Btn("nbInsert")->click();  // the navigator takes no focus
    Turn();
    ASSERT_TRUE(Grid()->hasFocus());
    EXPECT_EQ(Grid()->Model()->rowCount(), 4);
    EXPECT_EQ(Grid()->currentIndex().row(), 1);
    Find<QLineEdit>("edtOther")->setFocus(Qt::TabFocusReason);
    Turn();
    EXPECT_EQ(S->State(), dsBrowse);
    EXPECT_EQ(Grid()->Model()->rowCount(), 3);

    Grid()->setFocus();
    S->Insert();
    S->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Neu"));
    Find<QLineEdit>("edtOther")->setFocus(Qt::TabFocusReason);
    Turn();
    EXPECT_EQ(S->State(), dsInsert);
    // Escape in the grid cancels it.
    Grid()->setFocus();
    QTest::keyClick(Grid(), Qt::Key_Escape);
    Turn();
    EXPECT_EQ(S->State(), dsBrowse);
    EXPECT_EQ(Grid()->Model()->rowCount(), 3);
}

TEST_F(DataSetGridTest, CellsShowTheSetsTextsAndReadOnlyFieldsStayReadOnly) {
    ZRegisterClass({&TPropZorbel::ClassInfo()}, {&TMemoryList::ClassInfo()});
    TMemoryList* L = NewMemoryList({}, &TPropZorbel::ClassInfo());
    LoadAll(L);
    L->SetActive(true);
    auto* Z = static_cast<TPropZorbel*>(NewZorbel(&TPropZorbel::ClassInfo()));
    Z->Born = EncodeDate(2024, 3, 5);
    L->AddZorbel(Z);
    TZorbelSet* S = NewSet();
    S->SetZorbelList(L);
    S->Open();
    ShowOver(S);
    TDataSetModel* M = Grid()->Model();
    EXPECT_EQ(Cell(0, QStringLiteral("Born")), QStringLiteral("5 March, 2024"));
    EXPECT_FALSE(M->flags(M->index(0, Column(QStringLiteral("Fixed")))).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(M->flags(M->index(0, Column(QStringLiteral("Title")))).testFlag(Qt::ItemIsEditable));
    Window.reset();
    Tester.reset();
    S->Close();
    S->SetZorbelList(nullptr);
    EXPECT_TRUE(L->Free(false));
    Z->Free();
    ZUnRegisterClass({&TPropZorbel::ClassInfo()});
}

TEST_F(DataSetGridTest, ColumnsAreRebuiltWithTheLinkFieldDepth) {
    TZorbelSet* S = ShowRows(3);
    EXPECT_EQ(Column(QStringLiteral("Friend.Name")), -1);
    S->SetLinkFieldDepth(1);
    Turn();
    EXPECT_GE(Column(QStringLiteral("Friend.Name")), 0);
    EXPECT_EQ(Grid()->Model()->rowCount(), 3);
    EXPECT_EQ(Grid()->horizontalHeader()->count(), Grid()->Model()->columnCount());
    S->SetLinkFieldDepth(0);
    Turn();
    EXPECT_EQ(Column(QStringLiteral("Friend.Name")), -1);
}

// grid.png (in the test's working folder, under screenshots/): a grid and a
// navigator over five rows, the third current.
TEST_F(DataSetGridTest, SavesAPictureOfAGridAndNavigator) {
    TZorbelSet* S = ShowRows(5);
    S->SetRecNo(3);
    Turn();
    const QImage Shot = Window->grab().toImage();
    ASSERT_FALSE(Shot.isNull());
    QDir().mkpath(QStringLiteral("screenshots"));
    EXPECT_TRUE(Shot.save(QStringLiteral("screenshots/grid.png")));
}

}  // namespace
