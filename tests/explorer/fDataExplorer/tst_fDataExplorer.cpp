// Tests of the data explorer's structure: the property grid built from the
// class explorer's tree, the detail pages that follow the selected row and
// the link-depth edit.
#include "../ExplorerFixture.h"

#include "fDataExplorer.h"

#include <QSplitter>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>

namespace {

using namespace ztest;

// Opens testshop.so, which has no database behind it. The grid therefore shows structure only, and
// value cells are empty.
class DataExplorerTest : public ExplorerFixture {
protected:
    void SetUp() override {
        ExplorerFixture::SetUp();
        Start();
        frmClassExplorer->OpenLibrary(Package(QStringLiteral("testshop.so")));
        Idle();
    }
    // All rows as name and value pairs, in grid order.
    static QList<QPair<QString, QString>> Rows(const TfrmDataExplorer* W) {
        QList<QPair<QString, QString>> R;
        for (int I = 0; I < W->ItemData->rowCount(); ++I)
            R.append({W->ItemData->item(I, 0)->text(), W->ItemData->item(I, 1)->text()});
        return R;
    }
    static int RowOf(const TfrmDataExplorer* W, const QString& Name) {
        for (int I = 0; I < W->ItemData->rowCount(); ++I)
            if (W->ItemData->item(I, 0)->text() == Name) return I;
        return -1;
    }
    template<class T>
    static T* Find(const TfrmDataExplorer* W, const char* Name) {
        // Finds a child by object name. It gives null when no child of that type has the name.
        return W->findChild<T*>(QLatin1String(Name));
    }
};

using Row = QPair<QString, QString>;

TEST_F(DataExplorerTest, TheGridListsTheClassNodesPropertiesByKind) {
    // The class name is matched regardless of case: "torder" opens TOrder.
    TfrmDataExplorer* W = frmMain->OpenDataExplorer(QStringLiteral("torder"), true);
    ASSERT_NE(W, nullptr);
    EXPECT_EQ(W->windowTitle(), QStringLiteral("TOrder - DataExplorer"));
    EXPECT_EQ(Find<QLabel>(W, "lblClassName")->text(), QStringLiteral("TOrder"));
    EXPECT_EQ(W->ZorbelClassNameText(), QStringLiteral("TOrder"));
    // Without a database, OrderDate has an empty value, while reference and list rows still show
    // their class.
    EXPECT_EQ(Rows(W), (QList<Row>{{QStringLiteral("Customer"), QStringLiteral("(TCustomer)")},
                                   {QStringLiteral("Lines[..]"), QStringLiteral("(TOrderLine)")},
                                   {QStringLiteral("OrderDate"), QString()}}));
    // Fixed widths for the name and value columns.
    EXPECT_EQ(W->ItemData->columnWidth(0), 137);
    EXPECT_EQ(W->ItemData->columnWidth(1), 385);
    // Names are never editable, on any row.
    for (int I = 0; I < W->ItemData->rowCount(); ++I)
        EXPECT_FALSE(W->ItemData->item(I, 0)->flags() & Qt::ItemIsEditable) << I;
    for (const char* Name : {"CoolBar1", "ToolBar1", "pnlHeader", "lblKey", "ItemData", "Splitter", "pnlDetail",
                             "pnlDetailValue", "pnlDetailZorbel", "pnlDetailList", "btnInspect", "btnInspectListItem",
                             "DetailData", "spinLinkFields", "txtLinkFields"})
        EXPECT_NE(Find<QWidget>(W, Name), nullptr) << Name;
    // The key label is bold, and the detail page keeps at least 60 pixels of height.
    EXPECT_TRUE(Find<QLabel>(W, "lblKey")->font().bold());
    EXPECT_GE(W->pnlDetail->minimumHeight(), 60);
}

// The property grid and the detail page share the height: both grow with
// the window, and the user's splitter position holds through a resize.
TEST_F(DataExplorerTest, GridAndDetailShareTheHeight) {
    TfrmDataExplorer* W = frmMain->OpenDataExplorer(QStringLiteral("TOrder"), true);
    ASSERT_NE(W, nullptr);
    // Resizes the MDI frame when there is one, else the explorer itself.
    QWidget* Frame = W->Frame ? W->Frame : W;
    const auto Heights = [W] { return std::pair{W->ItemData->height(), W->pnlDetail->height()}; };
    Frame->resize(560, 400);
    QCoreApplication::processEvents();
    const auto [Grid1, Detail1] = Heights();
    Frame->resize(560, 800);
    QCoreApplication::processEvents();
    const auto [Grid2, Detail2] = Heights();
    // Going from 400 to 800 high, both parts grow by more than 150 pixels.
    EXPECT_GT(Detail2, Detail1 + 150) << Detail1 << " -> " << Detail2;
    EXPECT_GT(Grid2, Grid1 + 150) << Grid1 << " -> " << Grid2;
    // The user moves the splitter: its share stays when the window grows.
    W->Splitter->setSizes({Grid2 / 2, Detail2 + Grid2 - Grid2 / 2});
    // Called directly because setSizes does not emit the splitter's moved signal; this records the
    // new share.
    W->SplitterMoved();
    const double Share = W->GridShare();
    EXPECT_LT(Share, 0.4);
    Frame->resize(560, 600);
    QCoreApplication::processEvents();
    const auto [Grid3, Detail3] = Heights();
    // After a resize to 600, the grid keeps the recorded share within 0.02.
    EXPECT_NEAR(double(Grid3) / (Grid3 + Detail3), Share, 0.02);
}

TEST_F(DataExplorerTest, ValuePropertiesOffLeavesObjectAndListRows) {
    // Turns value properties off, so the OrderDate row disappears and only the reference and list
    // rows remain.
    frmMain->actViewClassPropValue->trigger();
    Idle();
    ASSERT_FALSE(frmMain->actViewClassPropValue->isChecked());
    TfrmDataExplorer* W = frmMain->OpenDataExplorer(QStringLiteral("TOrder"), true);
    ASSERT_NE(W, nullptr);
    EXPECT_EQ(Rows(W), (QList<Row>{{QStringLiteral("Customer"), QStringLiteral("(TCustomer)")},
                                   {QStringLiteral("Lines[..]"), QStringLiteral("(TOrderLine)")}}));
}

TEST_F(DataExplorerTest, WithoutAClassOneRowSaysSo) {
    TfrmDataExplorer W;
    // An unknown class leaves the name empty, and the grid shows a single row that says so.
    W.SetZorbelClassName(QStringLiteral("TNoSuchClass"));
    EXPECT_EQ(W.ZorbelClassName(), QString());
    EXPECT_FALSE(W.ShowsClass(QString()));
    EXPECT_EQ(Rows(&W), (QList<Row>{{QString(), QStringLiteral("no classtype specified")}}));
}

TEST_F(DataExplorerTest, TheSelectedRowBringsItsDetailPageToTheFront) {
    TfrmDataExplorer* W = frmMain->OpenDataExplorer(QStringLiteral("TOrder"), true);
    ASSERT_NE(W, nullptr);
    // The Customer reference row shows the zorbel page with Inspect enabled. That row takes no
    // edits.
    W->ItemData->setCurrentCell(RowOf(W, QStringLiteral("Customer")), 1);
    EXPECT_EQ(W->pnlDetail->currentWidget(), Find<QWidget>(W, "pnlDetailZorbel"));
    EXPECT_EQ(Find<QLabel>(W, "lblDetailZorbelName")->text(), QStringLiteral("Customer"));
    EXPECT_EQ(Find<QLabel>(W, "lblDetailZorbelClass")->text(), QStringLiteral("TCustomer"));
    EXPECT_EQ(Find<QLabel>(W, "lblDetailZorbelInfo")->text(),
              QStringLiteral("This property returns a reference to a zorbel. This zorbel stores detail information. "
                             "Press the 'Inspect' button to open DataExplorer Window for this zorbel."));
    EXPECT_TRUE(Find<QPushButton>(W, "btnInspect")->isEnabled());
    EXPECT_EQ(Find<QPushButton>(W, "btnInspect")->text(), QStringLiteral("&Inspect..."));
    EXPECT_EQ(W->ItemData->editTriggers(), QAbstractItemView::NoEditTriggers);

    // The value row shows the value page and allows edits.
    W->ItemData->setCurrentCell(RowOf(W, QStringLiteral("OrderDate")), 1);
    EXPECT_EQ(W->pnlDetail->currentWidget(), Find<QWidget>(W, "pnlDetailValue"));
    EXPECT_EQ(Find<QLabel>(W, "lblDetailValueName")->text(), QStringLiteral("OrderDate"));
    EXPECT_TRUE(W->ValueEditable);

    // The list row shows the list page, named without its "[..]" suffix, and allows no value
    // edits.
    W->ItemData->setCurrentCell(RowOf(W, QStringLiteral("Lines[..]")), 1);
    EXPECT_EQ(W->pnlDetail->currentWidget(), Find<QWidget>(W, "pnlDetailList"));
    EXPECT_EQ(Find<QLabel>(W, "lblDetailListName")->text(), QStringLiteral("Lines"));
    EXPECT_EQ(Find<QLabel>(W, "lblDetailListClass")->text(), QStringLiteral("TOrderLine"));
    EXPECT_FALSE(W->ValueEditable);

    // Row 0 takes the current row.
    W->ShowPropertyDetail(0);
    EXPECT_EQ(W->pnlDetail->currentWidget(), Find<QWidget>(W, "pnlDetailList"));
}

TEST_F(DataExplorerTest, ActivatingTheWindowShowsTheCurrentRowsDetail) {
    TfrmDataExplorer* A = frmMain->OpenDataExplorer(QStringLiteral("TOrder"), true);
    TfrmDataExplorer* B = frmMain->OpenDataExplorer(QStringLiteral("TCustomer"), true);
    ASSERT_TRUE(A && B);
    A->ItemData->setCurrentCell(RowOf(A, QStringLiteral("Customer")), 1);
    // The page is forced away from the current row's page before the window is activated.
    A->pnlDetail->setCurrentWidget(A->pnlDetailValue);
    // Activation shows the detail of the current row again: the Customer row's zorbel page.
    frmMain->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(A->Frame));
    EXPECT_EQ(A->pnlDetail->currentWidget(), A->pnlDetailZorbel);
}

TEST_F(DataExplorerTest, TheDepthEditTakesNumbersInRangeOnly) {
    TfrmDataExplorer* W = frmMain->OpenDataExplorer(QStringLiteral("TOrder"), true);
    ASSERT_NE(W, nullptr);
    auto* Spin = Find<QSpinBox>(W, "spinLinkFields");
    auto* Edit = Find<QLineEdit>(W, "txtLinkFields");
    // The range is 0 to 3 without wrapping, so four steps from 0 stop at 3.
    EXPECT_EQ(Spin->minimum(), 0);
    EXPECT_EQ(Spin->maximum(), 3);
    EXPECT_FALSE(Spin->wrapping());
    Spin->stepUp();
    Spin->stepUp();
    Spin->stepUp();
    Spin->stepUp();
    EXPECT_EQ(Spin->value(), 3);
    Edit->setText(QStringLiteral("1"));
    // Exit applies the typed text: the spin box follows to 1, and "x" afterwards is refused,
    // restoring "1".
    W->txtLinkFieldsExit();
    EXPECT_EQ(Spin->value(), 1);
    Edit->setText(QStringLiteral("x"));
    W->txtLinkFieldsExit();
    EXPECT_EQ(Edit->text(), QStringLiteral("1"));
    EXPECT_EQ(Spin->value(), 1);
}

}  // namespace
