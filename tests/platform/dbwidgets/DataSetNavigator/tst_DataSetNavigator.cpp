// TDataSetNavigator in a shown window beside a grid: which buttons are
// enabled in each state, what the buttons do, the delete question, the
// visible buttons and failures going to the error box.
#include "../DBWidgetsFixture.h"

#include <QToolButton>

using namespace ztest;

namespace {

using DataSetNavigatorTest = DBWidgetsTest;

// The names of the enabled buttons, in order.
QStringList Enabled(TDataSetNavigator* N) {
    QStringList R;
    for (int I = 0; I < NAVIGATOR_BUTTON_COUNT; ++I)
        if (N->Button(TNavigateBtn(I))->isEnabled()) R << N->Button(TNavigateBtn(I))->objectName();
    return R;
}

TEST_F(DataSetNavigatorTest, ButtonsFollowTheState) {
    TZorbelSet* S = ShowRows(3);
    const QStringList Browse{"nbNext", "nbLast", "nbInsert", "nbDelete", "nbEdit", "nbRefresh"};
    EXPECT_EQ(Enabled(Nav()), Browse);
    Btn("nbEdit")->click();
    EXPECT_EQ(S->State(), dsEdit);
    EXPECT_EQ(Enabled(Nav()),
              QStringList({"nbNext", "nbLast", "nbInsert", "nbDelete", "nbPost", "nbCancel", "nbRefresh"}));
    Btn("nbCancel")->click();
    EXPECT_EQ(S->State(), dsBrowse);
    Btn("nbLast")->click();
    EXPECT_EQ(S->RecNo(), 3);
    EXPECT_EQ(Enabled(Nav()), QStringList({"nbFirst", "nbPrior", "nbInsert", "nbDelete", "nbEdit", "nbRefresh"}));
    Btn("nbPrior")->click();
    EXPECT_EQ(S->RecNo(), 2);
    Btn("nbFirst")->click();
    Btn("nbNext")->click();
    EXPECT_EQ(S->RecNo(), 2);
    S->Close();
    EXPECT_EQ(Enabled(Nav()), QStringList());
}

TEST_F(DataSetNavigatorTest, DeleteAsksAndNoKeepsTheRecord) {
    TZorbelSet* S = ShowRows(3);
    Confirm.Answer = false;
    Btn("nbDelete")->click();
    EXPECT_EQ(Confirm.Asked, QStringList{QStringLiteral("Delete record?")});
    EXPECT_EQ(S->RecordCount(), 3);
    Confirm.Answer = true;
    Btn("nbDelete")->click();
    EXPECT_EQ(S->RecordCount(), 2);
    Nav()->SetConfirmDelete(false);
    Btn("nbDelete")->click();
    EXPECT_EQ(S->RecordCount(), 1);
    EXPECT_EQ(Confirm.Asked.size(), 2);
    Turn();
    EXPECT_EQ(Grid()->Model()->rowCount(), 1);
}

TEST_F(DataSetNavigatorTest, InsertAddsOneRowAtTheCursorAndCancelRemovesIt) {
    TZorbelSet* S = ShowRows(3);
    S->SetRecNo(2);
    Turn();
    Btn("nbInsert")->click();
    Turn();
    EXPECT_EQ(Grid()->Model()->rowCount(), 4);
    EXPECT_EQ(Grid()->Model()->InsertRow(), 1);
    EXPECT_EQ(Grid()->currentIndex().row(), 1);
    EXPECT_EQ(Enabled(Nav()), QStringList({"nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert", "nbDelete", "nbPost",
                                           "nbCancel", "nbRefresh"}));
    Btn("nbCancel")->click();
    Turn();
    EXPECT_EQ(Grid()->Model()->rowCount(), 3);
    EXPECT_EQ(S->RecNo(), 2);
    EXPECT_EQ(Grid()->currentIndex().row(), 1);
    // Insert, a name, Post: the store gains the object.
    Btn("nbInsert")->click();
    S->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Neu"));
    MemoryStore().Log.clear();
    Btn("nbPost")->click();
    Turn();
    EXPECT_EQ(MemoryStore().LogOf(QStringLiteral("Save")).size(), 1);
    EXPECT_EQ(Grid()->Model()->rowCount(), 4);
    EXPECT_EQ(Cell(S->RecNo() - 1, QStringLiteral("Name")), QStringLiteral("Neu"));
    EXPECT_TRUE(Errors.Errors.isEmpty()) << Errors.Errors.join(u'\n').toStdString();
}

TEST_F(DataSetNavigatorTest, VisibleButtonsAndErrors) {
    TZorbelSet* S = ShowRows(3);
    Nav()->SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbRefresh});
    EXPECT_FALSE(Btn("nbPost")->isVisible());
    EXPECT_FALSE(Btn("nbEdit")->isVisible());
    EXPECT_TRUE(Btn("nbRefresh")->isVisible());
    // A failing action reaches the error box, and nothing escapes.
    MemoryStore().FailSave = true;
    S->SetRecNo(2);
    S->Edit();
    S->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("X"));
    Nav()->BtnClick(nbPost);
    MemoryStore().FailSave = false;
    ASSERT_EQ(Errors.Errors.size(), 1);
    EXPECT_TRUE(Errors.Errors[0].startsWith(QStringLiteral("EDatabaseError: "))) << Errors.Errors[0].toStdString();
    EXPECT_EQ(S->State(), dsEdit);
    EXPECT_TRUE(Btn("nbCancel")->isEnabled());
    Nav()->BtnClick(nbCancel);
    EXPECT_EQ(S->State(), dsBrowse);
}

}  // namespace

namespace {

TEST_F(DataSetNavigatorTest, ARaisingBeforeActionCancelsTheClick) {
    TZorbelSet* S = ShowRows(3);
    QList<TNavigateBtn> Asked;
    Nav()->BeforeAction = [&](TNavigateBtn B) {
        Asked << B;
        if (B == nbNext) throw EZorbelError(QStringLiteral("not now"));
    };
    Btn("nbNext")->click();
    EXPECT_EQ(S->RecNo(), 1);
    EXPECT_EQ(Errors.Errors, QStringList{QStringLiteral("EZorbelError: not now")});
    Btn("nbLast")->click();
    EXPECT_EQ(S->RecNo(), 3);
    EXPECT_EQ(Asked, (QList<TNavigateBtn>{nbNext, nbLast}));
    Nav()->BeforeAction = nullptr;
}

}  // namespace
