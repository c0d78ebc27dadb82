// Tests of the data explorer over the database-bound shop (testshopdb.so on
// a SQLite file made here): values, storing typed cells before anything
// moves or closes, failing saves, keys, Inspect, the detail list and its
// link depth. Real windows, driven with QTest and found by object name.
#include "../ExplorerFixture.h"

#include "ConnectionPasswordCases.h"

#include "DbDriver.h"
#include "DbTestSupport.h"
#include "Z_DBPackage.h"
#include "Z_DataSet.h"
#include "Z_Database.h"
#include "StatusRecorder.h"
#include "ZConnection.h"
#include "DataSetGrid.h"
#include "DataSetModel.h"
#include "DataSetNavigator.h"
#include "fDataExplorer.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>

namespace {

using namespace ztest;

// Beep counter for the handler installed in SetUp. It is reset there, so each test counts only its
// own beeps: a key press the explorer refuses raises it to 1.
int Beeps = 0;

// Each test gets a fresh SQLite shop file in its own temporary folder. The environment variable
// points at that file before the explorer starts and testshopdb.so is opened, and TearDown undoes
// all of it.
class DataBindingTest : public ExplorerFixture {
protected:
    void SetUp() override {
        ExplorerFixture::SetUp();
        ASSERT_TRUE(Dir.isValid());
        Db.Name = QStringLiteral("SQLite");
        // The file lies inside Dir, so it is removed with the fixture. The same path serves
        // DbTestExecute, the environment variable and Read.
        Db.ConnectionString = Dir.filePath(QStringLiteral("shop.db"));
        // The seed rows the tests count on. There are three customers. There are three orders, and
        // order 3 has neither customer nor date, which is the empty-reference case. There are four
        // order lines with a two-part key, three of them on order 1: the detail list of order 1
        // shows 3 rows, and its second line has key (1; 2) and Qty 7.
        DbTestExecute(Db, {
            QStringLiteral("CREATE TABLE Customers(CustomerID VARCHAR(10) PRIMARY KEY, Name VARCHAR(40), City VARCHAR(40))"),
            QStringLiteral("INSERT INTO Customers VALUES ('C1', 'Customer 1', 'Utrecht'), ('C2', 'Customer 2', 'Gent'), "
                           "('C3', 'Customer 3', 'Delft')"),
            QStringLiteral("CREATE TABLE Orders(OrderID INTEGER PRIMARY KEY, CustomerID VARCHAR(10), OrderDate DATETIME)"),
            QStringLiteral("INSERT INTO Orders VALUES (1, 'C1', '2024-03-05 00:00:00'), (2, 'C2', '2024-04-01 00:00:00'), "
                           "(3, NULL, NULL)"),
            QStringLiteral("CREATE TABLE OrderLines(OrderID INTEGER NOT NULL, LineNo INTEGER NOT NULL, Qty INTEGER, "
                           "PRIMARY KEY(OrderID, LineNo))"),
            QStringLiteral("INSERT INTO OrderLines VALUES (1, 1, 5), (1, 2, 7), (1, 3, 9), (2, 1, 1)"),
        });
        // Set before Start and OpenLibrary, and removed again in TearDown.
        qputenv("TESTSHOPDB_FILE", Db.ConnectionString.toLocal8Bit());
        Beeps = 0;
        // The lambda captures nothing: it only increments the file-level counter.
        SetBeepHandler([] { ++Beeps; });
        Start();
        frmClassExplorer->OpenLibrary(Package(QStringLiteral("testshopdb.so")));
        // Runs pending work so the opened library is in place before a test opens any window.
        Idle();
    }
    void TearDown() override {
        // The fixture's own teardown runs first; package datasets and connections are released
        // after it. The beep handler and the environment variable go last.
        ExplorerFixture::TearDown();
        ReleasePackageDatasets();
        TZConnection::ReleaseAll();
        SetBeepHandler(nullptr);
        qunsetenv("TESTSHOPDB_FILE");
    }

    // The first value of SQL, read on a connection of the test's own.
    QString Read(const QString& SQL) const {
        // Handles pending events first, so the read sees the database after any queued GUI work
        // has run.
        QCoreApplication::processEvents();
        TDbConnectParams P;
        P.Backend = DbBackendFor(Db.ConnectionString, &P.Target);
        std::unique_ptr<IDbConnection> C = DbConnect(P);
        std::unique_ptr<IDbStatement> S = C->Prepare(SQL);
        S->Execute();
        return S->Fetch() ? S->Value(0).ToString() : QStringLiteral("<none>");
    }

    // Linear search on the name column. It returns -1 when no row has that name.
    static int RowOf(const TfrmDataExplorer* W, const QString& Name) {
        for (int I = 0; I < W->ItemData->rowCount(); ++I)
            if (W->ItemData->item(I, 0)->text() == Name) return I;
        return -1;
    }
    // Returns the text of the value column (column 1) for the named row.
    static QString Value(const TfrmDataExplorer* W, const QString& Name) {
        return W->ItemData->item(RowOf(W, Name), 1)->text();
    }
    // Moves to the value column of the row. The assert fails when the explorer refuses the move,
    // for example while a failing edit is pending.
    static void Select(TfrmDataExplorer* W, const QString& Name) {
        W->ItemData->setCurrentCell(RowOf(W, Name), 1);
        ASSERT_EQ(W->ItemData->currentRow(), RowOf(W, Name));
    }
    // Types Text into the current cell as a person does: the first key
    // opens the editor, the rest go to it.
    static void Type(TfrmDataExplorer* W, const QString& Text) {
        // Focus first, so the key clicks reach the grid and can open its editor.
        W->ItemData->setFocus();
        QTest::keyClicks(W->ItemData, Text.left(1));
        // The single-letter click above opened the editor and put that letter in it.
        QWidget* Editor = W->ItemData->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(Editor, nullptr);
        // Select-all makes the full Text replace that first letter. Typing "Leiden" thus ends as
        // "Leiden", not "LLeiden".
        QTest::keyClick(Editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(Editor, Text);
    }
    // Sends the key to the editor while one is visible, otherwise to the grid. Up, Down and Esc
    // thus act on an open edit first and move the grid only when no edit is open.
    static void Key(TfrmDataExplorer* W, Qt::Key K) {
        QWidget* Editor = W->ItemData->viewport()->findChild<QLineEdit*>();
        QTest::keyClick(Editor && Editor->isVisible() ? Editor : static_cast<QWidget*>(W->ItemData), K);
    }
    TfrmDataExplorer* Open(const char* Class) {
        // The second argument is true for every open through this helper. Processing events
        // afterwards lets the new window finish showing.
        TfrmDataExplorer* W = frmMain->OpenDataExplorer(QLatin1String(Class), true);
        QCoreApplication::processEvents();
        return W;
    }
    // Only error boxes count. Information boxes, such as the empty-table notice, are left out.
    QStringList Errors() const {
        QStringList R;
        for (const auto& M : Dlg.Messages)
            if (M.Type == TMsgDlgType::mtError) R << M.Text;
        return R;
    }
    static QStringList Columns(const TDataSetModel* M) {
        // Syncs first, so the headers reflect the current link depth. The cast is needed because
        // SyncNow is not const.
        const_cast<TDataSetModel*>(M)->SyncNow();
        QStringList R;
        for (int C = 0; C < M->columnCount(); ++C) R << M->headerData(C, Qt::Horizontal).toString();
        return R;
    }

    // Object names of the visible buttons, in button order. A null navigator gives an empty list.
    static QStringList Shown(const TDataSetNavigator* N) {
        QStringList R;
        if (!N) return R;
        for (int I = 0; I < NAVIGATOR_BUTTON_COUNT; ++I)
            if (!N->Button(TNavigateBtn(I))->isHidden()) R << N->Button(TNavigateBtn(I))->objectName();
        return R;
    }
    // The key of the set's second object, as the database gives it.
    static Variant Key2(TfrmDataExplorer* W) {
        // Index 1 of the zorbel list. For order lines this is the line with key (1; 2).
        TZorbelList* L = W->ZItemSet->ZorbelList();
        return L->GetItem(1)->Key();
    }

    QTemporaryDir Dir;
    TDbTestTarget Db;
};

using Row = QPair<QString, QString>;

TEST_F(DataBindingTest, AnOrderShowsItsValuesAndKey) {
    TfrmDataExplorer* W = Open("TOrder");
    ASSERT_NE(W, nullptr);
    // The class name is looked up in the package and shown as "TOrder" in both the title and the
    // label.
    EXPECT_EQ(W->windowTitle(), QStringLiteral("TOrder - DataExplorer"));
    EXPECT_EQ(W->lblClassName->text(), QStringLiteral("TOrder"));
    QList<Row> Rows;
    for (int I = 0; I < W->ItemData->rowCount(); ++I)
        Rows.append({W->ItemData->item(I, 0)->text(), W->ItemData->item(I, 1)->text()});
    // Order 1 from the seed data. '2024-03-05 00:00:00' is shown as "5 March, 2024". Reference and
    // list rows show their class in parentheses instead of a value.
    EXPECT_EQ(Rows, (QList<Row>{{QStringLiteral("Customer"), QStringLiteral("(TCustomer)")},
                                {QStringLiteral("Lines[..]"), QStringLiteral("(TOrderLine)")},
                                {QStringLiteral("OrderDate"), QStringLiteral("5 March, 2024")}}));
    // An integer key is shown bare; compare the quoted text keys of TCustomer below.
    EXPECT_EQ(W->lblKey->text(), QStringLiteral("1"));
    EXPECT_TRUE(Dlg.Messages.isEmpty());
    // The main navigator has no Post or Cancel button. The detail navigator has both, plus the
    // moves, Insert and Delete.
    EXPECT_EQ(Shown(W->findChild<TDataSetNavigator*>(QStringLiteral("Navigator"))),
              QStringList({"nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert", "nbDelete", "nbRefresh"}));
    EXPECT_EQ(Shown(W->findChild<TDataSetNavigator*>(QStringLiteral("DetailNavigator"))),
              QStringList({"nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert", "nbDelete", "nbPost", "nbCancel"}));
    EXPECT_EQ(W->findChild<TDataSetGrid*>(QStringLiteral("DetailData")), W->DetailData);

    Select(W, QStringLiteral("OrderDate"));
    EXPECT_EQ(W->pnlDetail->currentWidget(), W->pnlDetailValue);
    EXPECT_EQ(W->lblDetailValueName->text(), QStringLiteral("OrderDate"));
    // The lookup ignores case: "orderdate" matches the OrderDate row. A reference row is not an
    // item field.
    EXPECT_TRUE(W->IsItemField(QStringLiteral("orderdate")));
    EXPECT_FALSE(W->IsItemField(QStringLiteral("Customer")));
    // The names stay in view: the grid never scrolls sideways to a value.
    EXPECT_EQ(W->ItemData->horizontalScrollBar()->value(), 0);
}

TEST_F(DataBindingTest, AnEmptyTableSaysSoAndNothingEdits) {
    // All order lines are deleted before the window opens, so the set has no rows.
    DbTestExecute(Db, {QStringLiteral("DELETE FROM OrderLines")});
    TfrmDataExplorer* W = Open("TOrderLine");
    ASSERT_NE(W, nullptr);
    ASSERT_EQ(Dlg.Messages.size(), 1);
    EXPECT_EQ(Dlg.Messages[0].Type, TMsgDlgType::mtInformation);
    // The window still opens after the notice and stays registered.
    EXPECT_EQ(Dlg.LastText(), QStringLiteral("The database contains no data for these zorbels. Press the New button to "
                                             "create a new zorbel in this database."));
    EXPECT_TRUE(frmMain->DataWindows().contains(W));
    EXPECT_EQ(Value(W, QStringLiteral("Qty")), QString());
    Select(W, QStringLiteral("Qty"));
    // With no object shown the value row takes no edits, so a typed key only beeps.
    EXPECT_EQ(W->ItemData->editTriggers(), QAbstractItemView::NoEditTriggers);
    // A key with no object shown: one beep, no text.
    QTest::keyClicks(W->ItemData, QStringLiteral("5"));
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(Value(W, QStringLiteral("Qty")), QString());
    // The refused key leaves the set in browse state.
    EXPECT_EQ(W->ZItemSet->State(), dsBrowse);
}

TEST_F(DataBindingTest, AFailedOpenLeavesNoWindow) {
    // Without the Orders table the open fails.
    DbTestExecute(Db, {QStringLiteral("DROP TABLE Orders")});
    // A failed open returns null with one error box and leaves neither a registered window nor an
    // MDI subwindow behind.
    EXPECT_EQ(frmMain->OpenDataExplorer(QStringLiteral("TOrder"), true), nullptr);
    EXPECT_EQ(Errors().size(), 1);
    EXPECT_TRUE(frmMain->DataWindows().isEmpty());
    EXPECT_TRUE(frmMain->MdiArea->subWindowList().isEmpty());
}

// Every form of the password table as the model's connection, each
// failing to connect for real (a port nothing listens on, a missing data
// source or folder, a text the library refuses): the error box, the debug
// report (on) and the database debug lines show no piece of the password.
TEST_F(DataBindingTest, NoPasswordFormShowsInTheErrorBoxOrTheDebugReport) {
    // Static because a message handler is a plain function pointer: the lambda below cannot
    // capture, so it writes to this list.
    static QStringList QtLines;
    // Switches the database debug category on, so its lines are produced and can be searched for
    // the password.
    QLoggingCategory::setFilterRules(QStringLiteral("zorbels.db.debug=true"));
    const QtMessageHandler Previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& Msg) { QtLines << Msg; });
    ztest::TPasswordPlaces Fail;
    Fail.Port = 1;
    Fail.Dsn = QStringLiteral("zmissing");
    Fail.Dir = Dir.filePath(QStringLiteral("missing"));
    for (const ztest::TPasswordCase& C : ztest::PasswordCases()) {
        // Each pass releases datasets and connections first, so nothing from the previous case
        // stays open.
        ReleasePackageDatasets();
        TZConnection::ReleaseAll();
        Z_DBConnection = ztest::PasswordCaseText(C, Fail);
        Z_DBPassword = ztest::PasswordCaseVariable(C);
        // Boxes and Qt lines are cleared per pass, and Debug is made per pass, so each check sees
        // only this case's texts.
        Dlg.Messages.clear();
        QtLines.clear();
        ztest::TDebugLines Debug;
        EXPECT_EQ(frmMain->OpenDataExplorer(QStringLiteral("TOrder"), true), nullptr) << C.Name;
        const QStringList Boxes = Errors();
        EXPECT_EQ(Boxes.size(), 1) << C.Name;
        const QStringList Texts = Boxes + Debug.Lines() + QtLines;
        // Joining the offending texts and comparing with "" makes a failure print the very texts
        // that leak, tagged with the case name.
        EXPECT_EQ(ztest::TextsShowingPassword(Texts, C).join(u'\n').toStdString(), "") << C.Name;
    }
    // Restores the previous handler and filter rules, and points the model back at the test file
    // with no password.
    qInstallMessageHandler(Previous);
    QLoggingCategory::setFilterRules(QString());
    ReleasePackageDatasets();
    TZConnection::ReleaseAll();
    Z_DBConnection = Db.ConnectionString;
    Z_DBPassword.clear();
}

TEST_F(DataBindingTest, InspectReusesOneWindowAndFollowsTheObject) {
    TfrmDataExplorer* Orders = Open("TOrder");
    ASSERT_NE(Orders, nullptr);
    Select(Orders, QStringLiteral("Customer"));
    EXPECT_EQ(Orders->pnlDetail->currentWidget(), Orders->pnlDetailZorbel);
    EXPECT_TRUE(Orders->btnInspect->isEnabled());
    // Inspect on the Customer row of order 1 opens a TCustomer window on customer C1.
    QTest::mouseClick(Orders->btnInspect, Qt::LeftButton);
    // Fetches the TCustomer window that Inspect opened. The count of two windows checked further
    // down shows that the second Inspect reuses it.
    TfrmDataExplorer* Customers = frmMain->OpenDataExplorer(QStringLiteral("TCustomer"), false);
    ASSERT_NE(Customers, nullptr);
    // The key as the kernel writes keys: a text key between quotes.
    EXPECT_EQ(Customers->lblKey->text(), QStringLiteral("'C1'"));
    EXPECT_EQ(Value(Customers, QStringLiteral("Name")), QStringLiteral("Customer 1"));
    EXPECT_EQ(frmMain->MdiArea->activeSubWindow(), Customers->Frame);

    // Order 2 has customer C2. The second Inspect moves the same window to C2 and activates it
    // again.
    Orders->ZItemSet->SetRecNo(2);
    EXPECT_EQ(Orders->lblKey->text(), QStringLiteral("2"));
    QTest::mouseClick(Orders->btnInspect, Qt::LeftButton);
    EXPECT_EQ(frmMain->DataWindows().size(), 2);
    EXPECT_EQ(Customers->lblKey->text(), QStringLiteral("'C2'"));
    EXPECT_EQ(frmMain->MdiArea->activeSubWindow(), Customers->Frame);
    QStringList Menu;
    // The Window menu lists each data window by its title.
    for (QAction* A : frmMain->miWindow->actions()) Menu << A->text();
    EXPECT_TRUE(Menu.contains(QStringLiteral("TOrder - DataExplorer")));
    EXPECT_TRUE(Menu.contains(QStringLiteral("TCustomer - DataExplorer")));
    EXPECT_TRUE(Errors().isEmpty());
}

TEST_F(DataBindingTest, InspectingAnEmptyReferenceOpensNoWindow) {
    TfrmDataExplorer* Orders = Open("TOrder");
    ASSERT_NE(Orders, nullptr);
    // Order 3 has a NULL customer, so its Customer reference is empty.
    Orders->ZItemSet->SetRecNo(3);
    Select(Orders, QStringLiteral("Customer"));
    QTest::mouseClick(Orders->btnInspect, Qt::LeftButton);
    EXPECT_EQ(Dlg.LastText(), QStringLiteral("The property returned a nil-pointer, meaning there is no zorbel linked to "
                                             "this property."));
    // Only the order window remains; Inspect opened nothing.
    EXPECT_EQ(frmMain->DataWindows(), QList<TfrmDataExplorer*>{Orders});
}

TEST_F(DataBindingTest, AListRowShowsItsItemsAtTheChosenDepth) {
    TfrmDataExplorer* W = Open("TOrder");
    ASSERT_NE(W, nullptr);
    Select(W, QStringLiteral("Lines[..]"));
    EXPECT_EQ(W->pnlDetail->currentWidget(), W->pnlDetailList);
    EXPECT_EQ(W->lblDetailListName->text(), QStringLiteral("Lines"));
    EXPECT_EQ(W->lblDetailListClass->text(), QStringLiteral("TOrderLine"));
    // Choosing the list row opens the detail set on the lines of order 1.
    ASSERT_TRUE(W->ZDetailSet->Active());
    W->DetailSource->SyncNow();
    EXPECT_EQ(W->DetailSource->rowCount(), 3);

    // Two steps up from depth 0 reach depth 2. The detail columns then run through two links, to
    // Order.Customer.Name, and the row count stays 3.
    W->spinLinkFields->stepUp();
    W->spinLinkFields->stepUp();
    EXPECT_TRUE(Columns(W->DetailSource).contains(QStringLiteral("Order.Customer.Name")));
    EXPECT_EQ(W->DetailSource->rowCount(), 3);
    W->txtLinkFields->setFocus();
    W->txtLinkFields->selectAll();
    QTest::keyClicks(W->txtLinkFields, QStringLiteral("1"));
    // Called directly, as when focus leaves the edit. It applies the typed 1, which drops the
    // two-link column and keeps the one-link Order.OrderDate.
    W->txtLinkFieldsExit();
    EXPECT_FALSE(Columns(W->DetailSource).contains(QStringLiteral("Order.Customer.Name")));
    EXPECT_TRUE(Columns(W->DetailSource).contains(QStringLiteral("Order.OrderDate")));
    W->txtLinkFields->setText(QStringLiteral("x"));
    // A non-number is refused: the text goes back to 1 and the depth stays 1.
    W->txtLinkFieldsExit();
    EXPECT_EQ(W->txtLinkFields->text(), QStringLiteral("1"));
    EXPECT_EQ(W->ZDetailSet->LinkFieldDepth(), 1);

    // Inspect a list item: the order line's own window, on that line.
    W->ZDetailSet->SetRecNo(2);
    QTest::mouseClick(W->btnInspectListItem, Qt::LeftButton);
    TfrmDataExplorer* Lines = frmMain->OpenDataExplorer(QStringLiteral("TOrderLine"), false);
    ASSERT_NE(Lines, nullptr);
    EXPECT_EQ(Lines->lblKey->toolTip(), QStringLiteral("The key of this zorbel consists of 2 values (1; 2)"));

    // Another row closes the detail set.
    Select(W, QStringLiteral("OrderDate"));
    EXPECT_FALSE(W->ZDetailSet->Active());
}

TEST_F(DataBindingTest, APendingDetailEditIsPostedBeforeTheDetailCloses) {
    TfrmDataExplorer* W = Open("TOrder");
    ASSERT_NE(W, nullptr);
    Select(W, QStringLiteral("Lines[..]"));
    // The edit is on the first line of order 1, whose Qty is 5 in the seed data.
    W->ZDetailSet->Edit();
    W->ZDetailSet->FieldByName(QStringLiteral("Qty"))->SetAsString(QStringLiteral("11"));
    // Leaving the list row posts the pending detail edit before the set closes, so 11 reaches the
    // database with no error.
    Select(W, QStringLiteral("OrderDate"));
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(u'\n').toStdString();
    EXPECT_EQ(Read(QStringLiteral("SELECT Qty FROM OrderLines WHERE OrderID = 1 AND LineNo = 1")), QStringLiteral("11"));

    // A post that fails: the error box, then the edit is dropped.
    Select(W, QStringLiteral("Lines[..]"));
    W->ZDetailSet->Edit();
    // The package rejects a negative Qty, so the post fails.
    W->ZDetailSet->FieldByName(QStringLiteral("Qty"))->SetAsString(QStringLiteral("-3"));
    // Changing the depth also tries to post the pending edit.
    W->spinLinkFields->stepUp();
    EXPECT_EQ(Errors().size(), 1);
    EXPECT_EQ(W->ZDetailSet->State(), dsBrowse);
    EXPECT_EQ(W->ZDetailSet->LinkFieldDepth(), 1);
    // One error box, the set back in browse, and the database still holds the 11 from the first
    // part.
    EXPECT_EQ(Read(QStringLiteral("SELECT Qty FROM OrderLines WHERE OrderID = 1 AND LineNo = 1")), QStringLiteral("11"));
}

TEST_F(DataBindingTest, ATypedValueIsStoredWhenTheSelectionMoves) {
    TfrmDataExplorer* W = Open("TCustomer");
    ASSERT_NE(W, nullptr);
    const int City = RowOf(W, QStringLiteral("City"));
    Select(W, QStringLiteral("City"));
    // Customer C1 is the first record. Typing puts the set in edit state before anything is
    // stored.
    Type(W, QStringLiteral("Leiden"));
    EXPECT_EQ(W->ZItemSet->State(), dsEdit);
    // Down leaves the cell: the value is stored first, then the current row moves down by one.
    Key(W, Qt::Key_Down);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(u'\n').toStdString();
    EXPECT_EQ(Read(QStringLiteral("SELECT City FROM Customers WHERE CustomerID = 'C1'")), QStringLiteral("Leiden"));
    EXPECT_EQ(Value(W, QStringLiteral("City")), QStringLiteral("Leiden"));
    EXPECT_EQ(W->ItemData->currentRow(), City + 1);
    EXPECT_EQ(W->ZItemSet->State(), dsBrowse);
}

TEST_F(DataBindingTest, AnEditorOpenedByDoubleClickStoresToo) {
    TfrmDataExplorer* W = Open("TCustomer");
    ASSERT_NE(W, nullptr);
    Select(W, QStringLiteral("Name"));
    const QModelIndex Cell = W->ItemData->model()->index(RowOf(W, QStringLiteral("Name")), 1);
    // Opens the editor without a key press, so the first-letter path of Type is not involved.
    W->ItemData->edit(Cell);  // F2 or a double click
    EXPECT_EQ(W->ZItemSet->State(), dsEdit);
    auto* Editor = W->ItemData->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(Editor, nullptr);
    Editor->setText(QStringLiteral("Smit & Co"));
    // Up stores the edited text just as Down does in the test above.
    Key(W, Qt::Key_Up);
    EXPECT_EQ(Read(QStringLiteral("SELECT Name FROM Customers WHERE CustomerID = 'C1'")), QStringLiteral("Smit & Co"));
}

TEST_F(DataBindingTest, ATextThatDoesNotConvertStoresNothingAndMoves) {
    TfrmDataExplorer* W = Open("TOrderLine");
    ASSERT_NE(W, nullptr);
    const int Qty = RowOf(W, QStringLiteral("Qty"));
    Select(W, QStringLiteral("Qty"));
    // Qty is an integer, and "abc" does not convert to one.
    Type(W, QStringLiteral("abc"));
    // The move still happens (Qty to Qty - 1) without an error box. Nothing is stored, and the
    // cell shows the stored 5 again.
    Key(W, Qt::Key_Up);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(u'\n').toStdString();
    EXPECT_EQ(Read(QStringLiteral("SELECT Qty FROM OrderLines WHERE OrderID = 1 AND LineNo = 1")), QStringLiteral("5"));
    EXPECT_EQ(Value(W, QStringLiteral("Qty")), QStringLiteral("5"));
    EXPECT_EQ(W->ItemData->currentRow(), Qty - 1);
}

TEST_F(DataBindingTest, AFailedSaveKeepsTheTextUntilEscCancels) {
    TfrmDataExplorer* W = Open("TOrderLine");
    ASSERT_NE(W, nullptr);
    const int Qty = RowOf(W, QStringLiteral("Qty"));
    Select(W, QStringLiteral("Qty"));
    // "-1" converts to a number but the package rejects it.
    Type(W, QStringLiteral("-1"));
    // The move up is refused. The error box shows, the typed text stays, the row stays at Qty and
    // the set stays in edit state.
    Key(W, Qt::Key_Up);
    EXPECT_EQ(Errors(), QStringList{QStringLiteral("EZorbelError: Qty must not be negative")});
    EXPECT_EQ(Value(W, QStringLiteral("Qty")), QStringLiteral("-1"));
    EXPECT_EQ(W->ItemData->currentRow(), Qty);
    EXPECT_EQ(W->ZItemSet->State(), dsEdit);
    // A click elsewhere is refused the same way; the selection stays.
    QTableWidgetItem* Other = W->ItemData->item(Qty - 1, 1);
    // A click on the row above is refused as well: a second error, and only the Qty value cell
    // remains selected.
    QTest::mouseClick(W->ItemData->viewport(), Qt::LeftButton, {}, W->ItemData->visualItemRect(Other).center());
    EXPECT_EQ(Errors().size(), 2);
    EXPECT_EQ(W->ItemData->currentRow(), Qty);
    EXPECT_EQ(W->ItemData->selectedItems(), QList<QTableWidgetItem*>{W->ItemData->item(Qty, 1)});
    EXPECT_EQ(Value(W, QStringLiteral("Qty")), QStringLiteral("-1"));
    // A move by the dataset's own key is refused the same way.
    const Variant Second = Key2(W);
    // SetKey to line (1; 2) throws while the failing edit is pending. The key label still shows
    // line (1; 1).
    EXPECT_THROW(W->SetKey(Second), Exception);
    // A two-part key shows as "(multi)", and its tooltip lists the values in key order.
    EXPECT_EQ(W->lblKey->text(), QStringLiteral("(multi)"));
    EXPECT_EQ(W->lblKey->toolTip(), QStringLiteral("The key of this zorbel consists of 2 values (1; 1)"));

    // Esc cancels the edit: the cell shows 5 again, the set is in browse and the database is
    // untouched.
    Key(W, Qt::Key_Escape);
    EXPECT_EQ(Value(W, QStringLiteral("Qty")), QStringLiteral("5"));
    EXPECT_EQ(W->ZItemSet->State(), dsBrowse);
    EXPECT_EQ(Read(QStringLiteral("SELECT Qty FROM OrderLines WHERE OrderID = 1 AND LineNo = 1")), QStringLiteral("5"));

    // With no edit pending the same key now moves the set, to line (1; 2) with Qty 7.
    W->SetKey(Second);
    EXPECT_EQ(W->lblKey->toolTip(), QStringLiteral("The key of this zorbel consists of 2 values (1; 2)"));
    EXPECT_EQ(Value(W, QStringLiteral("Qty")), QStringLiteral("7"));
}

TEST_F(DataBindingTest, TheNavigatorStoresATypedValueBeforeItMoves) {
    TfrmDataExplorer* W = Open("TCustomer");
    ASSERT_NE(W, nullptr);
    Select(W, QStringLiteral("City"));
    Type(W, QStringLiteral("Delft"));
    // Next stores "Delft" for C1 first, then moves to C2, whose City is still Gent.
    QTest::mouseClick(W->Navigator->Button(nbNext), Qt::LeftButton);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(u'\n').toStdString();
    EXPECT_EQ(Read(QStringLiteral("SELECT City FROM Customers WHERE CustomerID = 'C1'")), QStringLiteral("Delft"));
    EXPECT_EQ(W->lblKey->text(), QStringLiteral("'C2'"));
    EXPECT_EQ(Value(W, QStringLiteral("City")), QStringLiteral("Gent"));

    // A store that fails keeps the set where it is.
    TfrmDataExplorer* L = Open("TOrderLine");
    ASSERT_NE(L, nullptr);
    Select(L, QStringLiteral("Qty"));
    Type(L, QStringLiteral("-2"));
    // Next with a rejected "-2" shows the error and does not move: RecNo stays 1 and the typed
    // text and edit state remain.
    QTest::mouseClick(L->Navigator->Button(nbNext), Qt::LeftButton);
    EXPECT_EQ(Errors(), QStringList{QStringLiteral("EZorbelError: Qty must not be negative")});
    EXPECT_EQ(L->ZItemSet->RecNo(), 1);
    EXPECT_EQ(L->ZItemSet->State(), dsEdit);
    EXPECT_EQ(Value(L, QStringLiteral("Qty")), QStringLiteral("-2"));
}

TEST_F(DataBindingTest, ClosingTheWindowStoresATypedValue) {
    TfrmDataExplorer* W = Open("TCustomer");
    ASSERT_NE(W, nullptr);
    Select(W, QStringLiteral("City"));
    Type(W, QStringLiteral("Gouda"));
    // QPointer clears itself when the frame is deleted, which the check below relies on.
    QPointer<QWidget> Frame = W->Frame;
    ASSERT_TRUE(Frame);
    Frame->close();
    // Runs the pending deleteLater, so the frame is really gone before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Frame);
    // Closing stored "Gouda" without an error and unregistered the window.
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(u'\n').toStdString();
    EXPECT_EQ(Read(QStringLiteral("SELECT City FROM Customers WHERE CustomerID = 'C1'")), QStringLiteral("Gouda"));
    EXPECT_TRUE(frmMain->DataWindows().isEmpty());
}

TEST_F(DataBindingTest, AWindowWithAFailingEditStaysOpenUntilForced) {
    TfrmDataExplorer* W = Open("TOrderLine");
    ASSERT_NE(W, nullptr);
    Select(W, QStringLiteral("Qty"));
    Type(W, QStringLiteral("-4"));
    // The close stores first. "-4" is rejected, so the close is refused and the window stays
    // registered.
    W->Frame->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(Errors().size(), 1);
    ASSERT_EQ(frmMain->DataWindows().size(), 1);
    // The forced close tries to store once more: a second error box, yet every window closes. The
    // database keeps the seed Qty of 5.
    frmMain->CloseDataWindows();  // as the main window's close or a library change does
    EXPECT_EQ(Errors().size(), 2);
    EXPECT_TRUE(frmMain->DataWindows().isEmpty());
    EXPECT_EQ(Read(QStringLiteral("SELECT Qty FROM OrderLines WHERE OrderID = 1 AND LineNo = 1")), QStringLiteral("5"));
}

TEST_F(DataBindingTest, OnlyValueRowsTakeKeys) {
    TfrmDataExplorer* W = Open("TOrder");
    ASSERT_NE(W, nullptr);
    Select(W, QStringLiteral("Lines[..]"));
    // A key on a list row only beeps; the set stays in browse and the row text is unchanged.
    QTest::keyClicks(W->ItemData, QStringLiteral("x"));
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(W->ZItemSet->State(), dsBrowse);
    EXPECT_EQ(W->ItemData->item(RowOf(W, QStringLiteral("Lines[..]")), 1)->text(), QStringLiteral("(TOrderLine)"));

    Select(W, QStringLiteral("Customer"));
    // Return and Down on a reference row neither edit nor beep; Beeps is still 1 from the list
    // row.
    QTest::keyClick(W->ItemData, Qt::Key_Return);
    QTest::keyClick(W->ItemData, Qt::Key_Down);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(u'\n').toStdString();
    EXPECT_EQ(W->ZItemSet->State(), dsBrowse);
    EXPECT_EQ(Beeps, 1);
}

TEST_F(DataBindingTest, TheKeyChangesOnlyWithTheObject) {
    TfrmDataExplorer* W = Open("TCustomer");
    ASSERT_NE(W, nullptr);
    // C9 is not in the table, so SetKey throws and the current object, C1, stays.
    EXPECT_THROW(W->SetKey(Variant(QStringLiteral("C9"))), Exception);
    // CurrentKey gives the bare text, while the label quotes it.
    EXPECT_EQ(W->CurrentKey().ToString(), QStringLiteral("C1"));
    EXPECT_EQ(W->lblKey->text(), QStringLiteral("'C1'"));
    // C3 is the third record, so the set moves to RecNo 3, whose City is Delft.
    W->SetKey(Variant(QStringLiteral("C3")));
    EXPECT_EQ(W->lblKey->text(), QStringLiteral("'C3'"));
    EXPECT_EQ(Value(W, QStringLiteral("City")), QStringLiteral("Delft"));
    EXPECT_EQ(W->ZItemSet->RecNo(), 3);
}

TEST_F(DataBindingTest, ANewObjectTakesValuesAndIsSavedWithItsFirstOne) {
    TfrmDataExplorer* W = Open("TOrder");
    ASSERT_NE(W, nullptr);
    const auto Count = [this] { return Read(QStringLiteral("SELECT COUNT(*) FROM Orders")); };
    // Leaving a new object nobody typed into saves nothing: by the
    // navigator, and by Esc.
    QTest::mouseClick(W->Navigator->Button(nbInsert), Qt::LeftButton);
    ASSERT_EQ(W->ZItemSet->State(), dsInsert);
    QTest::mouseClick(W->Navigator->Button(nbNext), Qt::LeftButton);
    EXPECT_EQ(W->ZItemSet->State(), dsBrowse);
    EXPECT_EQ(Count(), QStringLiteral("3"));
    EXPECT_EQ(W->lblKey->text(), QStringLiteral("2"));
    QTest::mouseClick(W->Navigator->Button(nbInsert), Qt::LeftButton);
    Select(W, QStringLiteral("OrderDate"));
    Type(W, QStringLiteral("1 June, 2024"));
    // Esc drops the typed date and the new object. The set returns to order 2 with its April date.
    Key(W, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed editor
    EXPECT_EQ(W->ZItemSet->State(), dsBrowse);
    EXPECT_EQ(W->lblKey->text(), QStringLiteral("2"));
    EXPECT_EQ(Value(W, QStringLiteral("OrderDate")), QStringLiteral("1 April, 2024"));

    // The value rows edit at once; the first stored value saves the object,
    // which then shows the key the database gave it.
    QTest::mouseClick(W->Navigator->Button(nbInsert), Qt::LeftButton);
    ASSERT_EQ(W->ZItemSet->State(), dsInsert);
    // A new object has no key yet and shows "(empty)".
    EXPECT_EQ(W->lblKey->text(), QStringLiteral("(empty)"));
    // Moving onto a reference row stores nothing, so the insert stays pending.
    Select(W, QStringLiteral("Customer"));  // a cell move keeps it waiting
    EXPECT_EQ(W->ZItemSet->State(), dsInsert);
    Select(W, QStringLiteral("OrderDate"));
    Type(W, QStringLiteral("1 June, 2024"));
    // The first stored value posts the new object: one more row in Orders, and the set back in
    // browse.
    Key(W, Qt::Key_Up);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(u'\n').toStdString();
    EXPECT_EQ(W->ZItemSet->State(), dsBrowse);
    EXPECT_EQ(Count(), QStringLiteral("4"));
    const QString NewKey = Read(QStringLiteral("SELECT MAX(OrderID) FROM Orders"));
    // quote() turns a NULL date into the text "NULL", so the check below proves a date was stored.
    const QString Date = QStringLiteral("SELECT quote(OrderDate) FROM Orders WHERE OrderID = ") + NewKey;
    const QString June1 = Read(Date);
    EXPECT_NE(June1, QStringLiteral("NULL"));
    // The label shows the key the database assigned, here the highest OrderID.
    EXPECT_EQ(W->lblKey->text(), NewKey);
    EXPECT_EQ(Value(W, QStringLiteral("OrderDate")), QStringLiteral("1 June, 2024"));
    // Later values are ordinary edits of the saved object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Select(W, QStringLiteral("OrderDate"));
    Type(W, QStringLiteral("2 June, 2024"));
    Key(W, Qt::Key_Up);
    // The second date updates the same row: the count stays 4 and the stored date differs from the
    // first.
    EXPECT_EQ(Count(), QStringLiteral("4"));
    EXPECT_NE(Read(Date), June1);
    EXPECT_EQ(Value(W, QStringLiteral("OrderDate")), QStringLiteral("2 June, 2024"));
}

}  // namespace
