// Tests of Step 3, the class editing page: the class combo, the property
// grid and its drawing, the Datatype drop-down, the popup commands and the
// rename-class and new-property dialogs, in the real window.
#include "WizardFixture.h"

#include "CellButton.h"
#include "fCreateProp.h"
#include "fRenameClass.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QTableWidget>

namespace {

// This counts the calls that reach CountBeep; SetUp resets it to 0 for each test.
int Beeps = 0;
// Takes the list by value and returns it sorted, so button sets can be compared whatever their
// order on the box.
QStringList Sorted(QStringList L) {
    L.sort();
    return L;
}
void CountBeep() { ++Beeps; }

// The eleven built-in type names, in the order expected at the top of the Datatype drop-down;
// index 4 is "integer" and index 10 is "TStringList".
const QStringList SimpleTypes = {"boolean", "byte",   "currency",  "double", "integer",    "int64",
                                 "single",  "string", "TDateTime", "TGUID",  "TStringList"};

class ClassPageTest : public WizardTest {
protected:
    // Beeps is reset before the handler is installed; TearDown removes the handler before the base
    // fixture tears the window down.
    void SetUp() override {
        WizardTest::SetUp();
        Beeps = 0;
        SetBeepHandler(&CountBeep);
    }
    void TearDown() override {
        SetBeepHandler(nullptr);
        WizardTest::TearDown();
    }

    // Analyses the nwind tables (all when empty) and lands on Step 3.
    void Analyse(const QStringList& Tables = {}) {
        OpenFile(CopyNwind());
        if (Tables.isEmpty())
            CheckAll();
        else
            CheckRows(Tables);
        Click("btnForward");
        // Forward from the table list may stop at the parse page first, so a second Forward is
        // needed there; on failure the assertion prints the analysis log.
        if (W->PageIndex() == pgParseDatabase)
            Click("btnForward");
        ASSERT_EQ(W->PageIndex(), pgManualRefs) << LogLines().join(QLatin1Char('\n')).toStdString();
        // The window is made active so that the key clicks in the tests reach the focused widget.
        QApplication::setActiveWindow(W.get());
    }
    QTableWidget* Grid() const { return Find<QTableWidget>("gridReferences"); }
    QComboBox* Combo() const { return Find<QComboBox>("cmbItemClasses"); }
    QLineEdit* ComboEdit() const { return Combo()->lineEdit(); }
    QListWidget* List() const { return Find<QListWidget>("CellButtonList"); }
    QAction* Action(const char* Name) const { return Find<QAction>(Name); }

    void Show(const QString& Class) {
        // After ShowClass, a processEvents call lets the grid's scroll range catch up with its new
        // rows.
        W->ShowClass(Class, -1);
        ASSERT_NE(W->CurrentClass(), nullptr) << Class.toStdString();
        ASSERT_EQ(W->CurrentClass()->ClassName(), Class);
        QCoreApplication::processEvents();  // the grid's scroll range follows its rows
    }
    // The grid row of a property of the shown class.
    int RowOf(const QString& Name) const {
        for (int R = 0; R < Grid()->rowCount(); ++R)
            if (Grid()->item(R, 1) && Grid()->item(R, 1)->text() == Name)
                return R;
        ADD_FAILURE() << "no row " << Name.toStdString();
        return -1;
    }
    // Cells without an item give an empty string, so the list has one entry per grid row.
    QStringList Column(int Col) const {
        QStringList L;
        for (int R = 0; R < Grid()->rowCount(); ++R)
            L.append(Grid()->item(R, Col) ? Grid()->item(R, Col)->text() : QString());
        return L;
    }
    // Returns an empty list when the class is not found, because the loop condition tests C.
    QStringList PropertyNames(const QString& Class) const {
        QStringList L;
        TClassItem* C = ClassItems()->FindByName(Class);
        for (int I = 0; C && I < C->Properties()->Count(); ++I)
            L.append(C->Properties()->Items(I)->Name());
        return L;
    }
    // Types Text into a cell through its editor and closes it with Enter.
    void TypeInto(int Row, int Col, const QString& Text) {
        Grid()->setFocus();
        Grid()->setCurrentCell(Row, Col);
        QTest::keyClick(Grid(), Qt::Key_F2);
        QWidget* Editor = QApplication::focusWidget();
        ASSERT_TRUE(Editor && Grid()->viewport()->isAncestorOf(Editor));
        auto* Line = qobject_cast<QLineEdit*>(Editor);
        ASSERT_NE(Line, nullptr);
        Line->selectAll();
        QTest::keyClicks(Line, Text);
        QTest::keyClick(Line, Qt::Key_Return);
        QCoreApplication::processEvents();  // the editor commits by a queued call
    }
    // Opens the Datatype drop-down of Row by Alt+Down and clicks Entry.
    void ChooseType(int Row, const QString& Entry) {
        Grid()->setFocus();
        Grid()->setCurrentCell(Row, 2);
        ASSERT_TRUE(W->CellButton()->isVisible());
        QTest::keyClick(Grid(), Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(List()->isVisible());
        const auto Found = List()->findItems(Entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_EQ(Found.size(), 1) << Entry.toStdString();
        List()->scrollToItem(Found[0]);
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->visualItemRect(Found[0]).center());
        EXPECT_FALSE(List()->isVisible());
    }
    // Renames the shown class with the rename button and Entry typed.
    void RenameTo(const QString& Entry, int OkClicks = 1) {
        // The step is queued before the button is clicked so it runs inside the dialog; the loop
        // stops clicking OK once the dialog hides, so OkClicks above 1 only matters when an
        // earlier OK is refused.
        Script.DialogSteps.push_back([Entry, OkClicks](QDialog& D) {
            auto* Edit = D.findChild<QLineEdit*>(QStringLiteral("txtItemNew"));
            Edit->selectAll();
            QTest::keyClicks(Edit, Entry);
            for (int I = 0; I < OkClicks && D.isVisible(); ++I)
                QTest::mouseClick(D.findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
        });
        Click("btnRenameClass");
    }
};

TEST_F(ClassPageTest, TypingSelectsTheFirstMatchingClass) {
    for (const char* Name : {"TCustomer", "TOrder"}) {
        // Two classes are built by hand with no database; then the page is switched directly and
        // entered as if coming from the parse page.
        TClassItem* C = ClassItems()->Add();
        C->SetClassName(QString::fromLatin1(Name));
        C->SetKeyFields(QStringLiteral("ID;"));
        TPropertyItem* P = C->Properties()->Add();
        P->SetFieldName(QStringLiteral("ID"));
        P->SetDataType(QStringLiteral("integer"));
        P->SetName(QStringLiteral("ID"));
    }
    Find<QStackedWidget>("pcWizard")->setCurrentIndex(pgManualRefs);
    W->EnterPage(pgParseDatabase, pgManualRefs);
    QApplication::setActiveWindow(W.get());
    ComboEdit()->selectAll();
    // Typing "T" completes to the first class that matches, TCustomer, with the completed rest
    // selected; "O" then narrows the typed text to "TO" and gives TOrder at index 1.
    QTest::keyClick(ComboEdit(), Qt::Key_T, Qt::ShiftModifier);
    EXPECT_EQ(ComboEdit()->text(), QStringLiteral("TCustomer"));
    EXPECT_EQ(ComboEdit()->selectedText(), QStringLiteral("Customer"));
    QTest::keyClick(ComboEdit(), Qt::Key_O);
    EXPECT_EQ(ComboEdit()->text(), QStringLiteral("TOrder"));
    EXPECT_EQ(ComboEdit()->selectedText(), QStringLiteral("rder"));
    EXPECT_EQ(W->TypedText(), QStringLiteral("TO"));
    EXPECT_EQ(Combo()->currentIndex(), 1);
    // Backspace removes the selected completion rather than a typed letter, so the text stays
    // "TOrder" while the selection grows to "Order".
    QTest::keyClick(ComboEdit(), Qt::Key_Backspace);
    EXPECT_EQ(ComboEdit()->text(), QStringLiteral("TOrder"));
    EXPECT_EQ(ComboEdit()->selectedText(), QStringLiteral("Order"));
    EXPECT_TRUE(Grid()->isEnabled());
    EXPECT_EQ(Column(1), QStringList({"ID"}));

    // A letter that begins no class name.
    ComboEdit()->selectAll();
    // With no match, the current class is cleared and the grid is disabled, keeping one empty row
    // and its header captions.
    QTest::keyClick(ComboEdit(), Qt::Key_X);
    EXPECT_EQ(W->CurrentClass(), nullptr);
    EXPECT_EQ(ComboEdit()->text(), QStringLiteral("x"));
    EXPECT_EQ(Combo()->currentIndex(), -1);
    EXPECT_FALSE(Grid()->isEnabled());
    EXPECT_EQ(Grid()->rowCount(), 1);
    EXPECT_EQ(Column(1), QStringList({""}));
    EXPECT_EQ(Grid()->horizontalHeaderItem(1)->text(), QStringLiteral("PropertyName"));
    // Choosing from the list shows the class with its whole name.
    Combo()->activated(1);
    EXPECT_EQ(W->CurrentClass()->ClassName(), QStringLiteral("TOrder"));
    EXPECT_TRUE(Grid()->isEnabled());
}

TEST_F(ClassPageTest, TheGridAndItsDrawing) {
    ZTEST_NEED_FIXTURE("nwind.mdb");
    Analyse();
    EXPECT_EQ(W->CurrentClass()->ClassName(), QStringLiteral("TCategories"));
    QStringList Captions;
    for (int C = 0; C < 4; ++C)
        Captions.append(Grid()->horizontalHeaderItem(C)->text());
    EXPECT_EQ(Captions, QStringList({"Fieldname", "PropertyName", "Datatype", "Default"}));
    // The field-name column starts at 120 and widens to show "CategoryID
    // (readonly)" whole.
    QFont Bold = Grid()->font();
    Bold.setBold(true);
    EXPECT_GE(Grid()->columnWidth(0), 120);
    // Column 0 must be at least 120 pixels and wide enough for the bold text plus 14 pixels.
    EXPECT_GE(Grid()->columnWidth(0), QFontMetrics(Bold).horizontalAdvance(QStringLiteral("CategoryID (readonly)")) + 14);
    EXPECT_EQ(Grid()->columnWidth(1), 130);
    EXPECT_EQ(Grid()->columnWidth(2), 112);
    EXPECT_EQ(Grid()->columnWidth(3), 115);
    EXPECT_EQ(Grid()->rowHeight(0), 18);
    EXPECT_EQ(W->BaseClassName(), QStringLiteral("TBDEZorbel"));
    // The two radio buttons switch BaseClassName between the two names and back.
    Find<QRadioButton>("rbBaseClassADO")->click();
    EXPECT_EQ(W->BaseClassName(), QStringLiteral("TADOZorbel"));
    Find<QRadioButton>("rbBaseClassBDE")->click();
    EXPECT_EQ(W->BaseClassName(), QStringLiteral("TBDEZorbel"));

    Show(QStringLiteral("TOrders"));
    EXPECT_EQ(Column(1), PropertyNames(QStringLiteral("TOrders")));
    const int Customer = RowOf(QStringLiteral("Customer"));
    EXPECT_EQ(Grid()->item(Customer, 0)->text(), QStringLiteral("CustomerID"));
    EXPECT_EQ(Grid()->item(Customer, 2)->text(), QStringLiteral("TCustomers"));
    EXPECT_EQ(Grid()->item(Customer, 3)->text(), QStringLiteral("nil"));
    // For a reference, the field name and the default are read-only, while the name and the type
    // stay editable.
    EXPECT_FALSE(Grid()->item(Customer, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(Grid()->item(Customer, 3)->flags() & Qt::ItemIsEditable);  // a reference's default
    EXPECT_TRUE(Grid()->item(Customer, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(Grid()->item(Customer, 2)->flags() & Qt::ItemIsEditable);

    // Maroon reference, green derived list, the red key marker.
    W->resize(603, 1000);
    QCoreApplication::processEvents();
    Grid()->setCurrentCell(RowOf(QStringLiteral("Freight")), 3);
    const QImage Shot = Grid()->viewport()->grab().toImage();
    // Counts the pixels inside R, with both edges included, for which Test holds, all read from
    // the single grab Shot.
    auto Count = [&](const QRect& R, auto Test) {
        int N = 0;
        for (int Y = R.top(); Y <= R.bottom(); ++Y)
            for (int X = R.left(); X <= R.right(); ++X)
                N += Test(QColor(Shot.pixel(X, Y)));
        return N;
    };
    const auto Cell = [&](int Row, int Col) { return Grid()->visualRect(Grid()->model()->index(Row, Col)); };
    // Three colour bands: a dark red (maroon), a dark green, and a bright red, each with the other
    // channels low.
    const auto Maroonish = [](QColor C) { return C.red() > 60 && C.red() < 200 && C.green() < 40 && C.blue() < 40; };
    const auto Greenish = [](QColor C) { return C.green() > 60 && C.green() < 200 && C.red() < 40 && C.blue() < 40; };
    const auto Redish = [](QColor C) { return C.red() > 200 && C.green() < 60 && C.blue() < 60; };
    EXPECT_GT(Count(Cell(Customer, 1), Maroonish), 5);
    EXPECT_EQ(Count(Cell(Customer, 1), Greenish), 0);
    const int Details = RowOf(QStringLiteral("Order_Detailsses"));
    EXPECT_GT(Count(Cell(Details, 1), Greenish), 5);
    EXPECT_EQ(Count(Cell(Details, 1), Maroonish), 0);
    const QRect Key = Cell(RowOf(QStringLiteral("OrderID")), 0);
    // The key marker is looked for in an 11-pixel strip starting 4 pixels into OrderID's
    // field-name cell; Customer's field-name cell must show no red.
    EXPECT_GT(Count(QRect(Key.left() + 4, Key.top(), 11, Key.height()), Redish), 2);
    EXPECT_EQ(Count(Cell(Customer, 0), Redish), 0);  // no key
}

TEST_F(ClassPageTest, TheDropDownList) {
    ZTEST_NEED_FIXTURE("nwind.mdb");
    // Five tables give five classes, so the list holds 21 entries: the 11 simple types plus two
    // per class, a class and its "sses" list.
    Analyse({"Customers", "Employees", "Orders", "Shippers", "Order Details"});
    ASSERT_EQ(ClassItems()->Count(), 5);
    W->resize(603, 1200);
    QCoreApplication::processEvents();
    Grid()->setFocus();
    Grid()->setCurrentCell(0, 1);
    // The cell button appears only on the Datatype column, and its right edge lines up with the
    // cell's right edge in window coordinates.
    EXPECT_FALSE(W->CellButton()->isVisible());
    Grid()->setCurrentCell(0, 2);
    EXPECT_TRUE(W->CellButton()->isVisible());
    const QRect Cell = Grid()->visualRect(Grid()->model()->index(0, 2));
    const QPoint CellRight = Grid()->viewport()->mapTo(W.get(), Cell.topRight());
    EXPECT_EQ(W->CellButton()->geometry().right(), CellRight.x());
    QTest::keyClick(Grid(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(List()->isVisible());
    EXPECT_EQ(List()->count(), 21);
    EXPECT_EQ(List()->height(), 266);
    QStringList Entries;
    for (int I = 0; I < List()->count(); ++I)
        Entries.append(List()->item(I)->text());
    EXPECT_EQ(Entries.mid(0, 11), SimpleTypes);
    EXPECT_EQ(Entries.mid(11, 2), QStringList({"TCustomers", "TCustomersses"}));
    // Simple-type rows are 17 pixels high and class rows 13.
    EXPECT_EQ(List()->visualItemRect(List()->item(10)).height(), 17);
    EXPECT_EQ(List()->visualItemRect(List()->item(11)).height(), 13);
    // The entry of the cell's text is preselected; Esc closes without a change.
    EXPECT_EQ(List()->currentItem()->text(), Grid()->item(0, 2)->text());
    QTest::keyClick(List(), Qt::Key_Escape);
    EXPECT_FALSE(List()->isVisible());
    EXPECT_TRUE(Script.Boxes.empty());
    // The button opens and closes the list; Enter in the list takes the entry.
    QTest::mousePress(W->CellButton(), Qt::LeftButton);
    EXPECT_TRUE(List()->isVisible());
    EXPECT_TRUE(W->CellButton()->Pressed);
    QTest::mouseRelease(W->CellButton(), Qt::LeftButton);
    EXPECT_FALSE(W->CellButton()->Pressed);
    EXPECT_EQ(QApplication::focusWidget(), List());
    QTest::mouseClick(W->CellButton(), Qt::LeftButton);
    EXPECT_FALSE(List()->isVisible());
    QTest::keyClick(Grid(), Qt::Key_Down, Qt::AltModifier);
    // Enter takes row 4, "integer"; the No answer goes to the single box that asks about other
    // properties of that name.
    List()->setCurrentRow(4);  // integer
    Script.Answers = {QMessageBox::No};
    QTest::keyClick(List(), Qt::Key_Return);
    EXPECT_FALSE(List()->isVisible());
    EXPECT_EQ(Grid()->item(0, 2)->text(), QStringLiteral("integer"));
    EXPECT_EQ(W->CurrentClass()->Properties()->Items(0)->DataType(), QStringLiteral("integer"));
    EXPECT_EQ(Script.Boxes.size(), 1u);

    // Three classes: 17 entries, 227 pixels; shorter where the window ends.
    Click("btnBack");
    CheckRows({"Employees", "Order Details"}, false);
    Click("btnForward");
    ASSERT_EQ(W->PageIndex(), pgManualRefs);
    QApplication::setActiveWindow(W.get());
    Grid()->setFocus();
    Grid()->setCurrentCell(0, 2);
    QTest::keyClick(Grid(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(List()->count(), 17);
    EXPECT_EQ(List()->height(), 227);
    QTest::keyClick(List(), Qt::Key_Escape);
    // In a window only 454 pixels high, the list is shortened so that its bottom sits 2 pixels
    // above the window's lower edge; moving to column 1 and back re-places the cell button first.
    W->resize(603, 454);
    QCoreApplication::processEvents();
    Grid()->setCurrentCell(0, 1);
    Grid()->setCurrentCell(0, 2);
    QTest::keyClick(Grid(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(List()->isVisible());
    EXPECT_LT(List()->height(), 227);
    EXPECT_EQ(List()->geometry().bottom(), W->height() - 2);
}

TEST_F(ClassPageTest, DataTypeChoices) {
    ZTEST_NEED_FIXTURE("nwind.mdb");
    Analyse();
    Show(QStringLiteral("TOrders"));
    // Choosing a class makes a reference (Kind 1) with default "nil"; an "sses" list gives Kind 2;
    // a simple type gives Kind 0 and clears the default. No is the answer to each question box.
    TPropertyItem* Ship = Prop("TOrders", "ShipName");
    Script.Answers = {QMessageBox::No};
    ChooseType(RowOf(QStringLiteral("ShipName")), QStringLiteral("TCustomers"));
    ASSERT_EQ(Script.Boxes.size(), 1u);
    EXPECT_EQ(Script.Boxes[0].Caption, QStringLiteral("Bevestigen"));
    EXPECT_EQ(Sorted(Script.Boxes[0].Buttons), QStringList({"&Ja", "&Nee", "Annuleren"}));
    EXPECT_EQ(Ship->Kind(), 1);
    EXPECT_EQ(Ship->DataType(), QStringLiteral("TCustomers"));
    EXPECT_EQ(Ship->Default(), QStringLiteral("nil"));
    EXPECT_FALSE(Grid()->item(RowOf(QStringLiteral("ShipName")), 3)->flags() & Qt::ItemIsEditable);
    Script.Answers = {QMessageBox::No};
    ChooseType(RowOf(QStringLiteral("ShipName")), QStringLiteral("TCustomersses"));
    EXPECT_EQ(Ship->Kind(), 2);
    Script.Answers = {QMessageBox::No};
    ChooseType(RowOf(QStringLiteral("ShipName")), QStringLiteral("integer"));
    EXPECT_EQ(Ship->Kind(), 0);
    EXPECT_EQ(Ship->DataType(), QStringLiteral("integer"));
    EXPECT_EQ(Ship->Default(), QString());
    EXPECT_EQ(Grid()->item(RowOf(QStringLiteral("ShipName")), 3)->text(), QString());
    EXPECT_TRUE(W->Modified());
    // Annuleren through the drop-down: nothing changes, the cell reverts.
    Script.Answers = {QMessageBox::Cancel};
    ChooseType(RowOf(QStringLiteral("ShipName")), QStringLiteral("string"));
    EXPECT_EQ(Ship->DataType(), QStringLiteral("integer"));
    EXPECT_EQ(Grid()->item(RowOf(QStringLiteral("ShipName")), 2)->text(), QStringLiteral("integer"));
}

TEST_F(ClassPageTest, TypingADataTypeForEveryPropertyOfThatName) {
    ZTEST_NEED_FIXTURE("nwind.mdb");
    Analyse();
    Show(QStringLiteral("TCustomers"));
    // Cancel on the question leaves Region's type and cell unchanged.
    Script.Answers = {QMessageBox::Cancel};
    TypeInto(RowOf(QStringLiteral("Region")), 2, QStringLiteral("TStringList"));
    ASSERT_EQ(Script.Boxes.size(), 1u);
    EXPECT_EQ(Script.Boxes[0].Text, QStringLiteral("The datatype of the \"Region\" property has changed. Do you want "
                                                   "to change the datatype of all properties by that name?"));
    EXPECT_EQ(Prop("TCustomers", "Region")->DataType(), QStringLiteral("string"));
    EXPECT_EQ(Grid()->item(RowOf(QStringLiteral("Region")), 2)->text(), QStringLiteral("string"));

    // Yes changes every property named Region, in three classes, but not ShipRegion, whose name
    // differs; the new TStringList type gets the default "nil".
    Script.Answers = {QMessageBox::Yes};
    TypeInto(RowOf(QStringLiteral("Region")), 2, QStringLiteral("TStringList"));
    for (const char* Class : {"TCustomers", "TEmployees", "TSuppliers"})
        EXPECT_EQ(Prop(QString::fromLatin1(Class), "Region")->DataType(), QStringLiteral("TStringList")) << Class;
    EXPECT_EQ(Prop("TOrders", "ShipRegion")->DataType(), QStringLiteral("string"));
    EXPECT_EQ(Prop("TCustomers", "Region")->Default(), QStringLiteral("nil"));
}

TEST_F(ClassPageTest, NamesAndDefaults) {
    ZTEST_NEED_FIXTURE("nwind.mdb");
    Analyse();
    Show(QStringLiteral("TOrders"));
    // A default of NULL.
    TypeInto(RowOf(QStringLiteral("ShipCity")), 3, QStringLiteral("NULL"));
    EXPECT_EQ(Prop("TOrders", "ShipCity")->Default(), QStringLiteral("(null)"));
    EXPECT_EQ(Grid()->item(RowOf(QStringLiteral("ShipCity")), 3)->text(), QStringLiteral("(null)"));
    // A reference's default cannot be edited.
    const int Customer = RowOf(QStringLiteral("Customer"));
    // F2 on a reference's default opens no editor, so focus never enters the viewport.
    Grid()->setCurrentCell(Customer, 3);
    QTest::keyClick(Grid(), Qt::Key_F2);
    EXPECT_FALSE(Grid()->viewport()->isAncestorOf(QApplication::focusWidget()));
    // A reference typed with its ID keeps the name without it.
    TypeInto(Customer, 1, QStringLiteral("CustomerID"));
    EXPECT_EQ(Prop("TOrders", "Customer")->Kind(), 1);
    EXPECT_EQ(Grid()->item(Customer, 1)->text(), QStringLiteral("Customer"));
    // A reserved word gets "_"; the properties are sorted again.
    TypeInto(RowOf(QStringLiteral("ShipName")), 1, QStringLiteral("end"));
    EXPECT_NE(Prop("TOrders", "end_"), nullptr);
    TypeInto(RowOf(QStringLiteral("Freight")), 1, QStringLiteral("Aaa"));
    EXPECT_EQ(PropertyNames(QStringLiteral("TOrders")).mid(0, 3), QStringList({"OrderID", "Aaa", "Customer"}));
    EXPECT_EQ(Column(1), PropertyNames(QStringLiteral("TOrders")));
    // An emptied name keeps the old one.
    const int Aaa = RowOf(QStringLiteral("Aaa"));
    // Delete on the name cell beeps once and leaves the name, and the property, as they were.
    Grid()->setCurrentCell(Aaa, 1);
    QTest::keyClick(Grid(), Qt::Key_Delete);
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(Grid()->item(Aaa, 1)->text(), QStringLiteral("Aaa"));
    EXPECT_NE(Prop("TOrders", "Aaa"), nullptr);
    EXPECT_TRUE(W->Modified());
}

TEST_F(ClassPageTest, PopupCommands) {
    ZTEST_NEED_FIXTURE("nwind.mdb");
    Analyse();
    Show(QStringLiteral("TOrders"));
    // The popup actions track the current row: a reference allows only Read only, a derived list
    // allows neither, and OrderID shows both checked.
    Grid()->setCurrentCell(RowOf(QStringLiteral("Customer")), 1);
    EXPECT_FALSE(Action("mnuEditPrimairyKey")->isEnabled());
    EXPECT_TRUE(Action("mnuEditReadonly")->isEnabled());
    Grid()->setCurrentCell(RowOf(QStringLiteral("Order_Detailsses")), 1);
    EXPECT_FALSE(Action("mnuEditPrimairyKey")->isEnabled());
    EXPECT_FALSE(Action("mnuEditReadonly")->isEnabled());
    Grid()->setCurrentCell(RowOf(QStringLiteral("OrderID")), 1);
    EXPECT_TRUE(Action("mnuEditPrimairyKey")->isChecked());
    EXPECT_TRUE(Action("mnuEditReadonly")->isChecked());

    // Primary key: asked, then toggled and sorted.
    Grid()->setCurrentCell(RowOf(QStringLiteral("Freight")), 1);
    EXPECT_TRUE(Action("mnuEditPrimairyKey")->isEnabled());
    EXPECT_FALSE(Action("mnuEditPrimairyKey")->isChecked());
    // The first trigger is cancelled at the warning, so the key stays off; the second, with Yes,
    // adds a second box and makes Freight a key, sorted ahead of OrderID.
    Script.Answers = {QMessageBox::Cancel};
    Action("mnuEditPrimairyKey")->trigger();
    EXPECT_FALSE(Prop("TOrders", "Freight")->IsKey());
    EXPECT_FALSE(Action("mnuEditPrimairyKey")->isChecked());
    Script.Answers = {QMessageBox::Yes};
    Action("mnuEditPrimairyKey")->trigger();
    ASSERT_EQ(Script.Boxes.size(), 2u);
    EXPECT_EQ(Script.Boxes[1].Caption, QStringLiteral("Waarschuwing"));
    EXPECT_EQ(Sorted(Script.Boxes[1].Buttons), QStringList({"&Ja", "Annuleren"}));
    EXPECT_EQ(Script.Boxes[1].Text,
              QStringLiteral("With changing a property's presence in the Zorbels® Key, the generated Class Model may "
                             "not work properly if the database requires the field behind the property to be in the "
                             "primairy key. Before changing this value, be sure to check this! Do you still want to "
                             "change the Primairy check of this property?"));
    EXPECT_TRUE(Prop("TOrders", "Freight")->IsKey());
    EXPECT_EQ(PropertyNames(QStringLiteral("TOrders")).mid(0, 3), QStringList({"Freight", "OrderID", "Customer"}));
    EXPECT_EQ(Column(1), PropertyNames(QStringLiteral("TOrders")));

    // Read only.
    Grid()->setCurrentCell(RowOf(QStringLiteral("ShipCity")), 1);
    // Read only toggles with no question, so the box count stays at 2.
    Action("mnuEditReadonly")->trigger();
    EXPECT_TRUE(Prop("TOrders", "ShipCity")->ReadOnly());
    EXPECT_EQ(Script.Boxes.size(), 2u);

    // Delete.
    Show(QStringLiteral("TCustomers"));
    const int Before = ClassItems()->FindByName(QStringLiteral("TCustomers"))->Properties()->Count();
    Grid()->setCurrentCell(RowOf(QStringLiteral("Fax")), 1);
    // Cancel keeps Fax; Ctrl+Delete then triggers the same delete command, and with Yes the
    // property and its row go.
    Script.Answers = {QMessageBox::Cancel};
    Action("mnuEditDeleteProp")->trigger();
    EXPECT_EQ(Script.Boxes.back().Text,
              QStringLiteral("Zorbels® Wizzard will not generate code for properties not listed here.\nDo you want "
                             "to delete the property \"Fax\"? \n"));
    EXPECT_NE(ClassItems()->FindByName(QStringLiteral("TCustomers"))->Properties()->FindByName("Fax"), nullptr);
    Script.Answers = {QMessageBox::Yes};
    Grid()->setFocus();
    QTest::keyClick(Grid(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(ClassItems()->FindByName(QStringLiteral("TCustomers"))->Properties()->FindByName("Fax"), nullptr);
    EXPECT_EQ(Grid()->rowCount(), Before - 1);
    EXPECT_EQ(Column(1), PropertyNames(QStringLiteral("TCustomers")));
}

TEST_F(ClassPageTest, RightClickSelectsTheRow) {
    ZTEST_NEED_FIXTURE("nwind.mdb");
    Analyse();
    Show(QStringLiteral("TOrders"));
    // A right-click on a normal cell moves the current cell to it, here row 3, column 2.
    Grid()->setCurrentCell(0, 1);
    QWidget* View = Grid()->viewport();
    const QRect Target = Grid()->visualRect(Grid()->model()->index(3, 2));
    QTest::mouseClick(View, Qt::RightButton, {}, Target.center());
    EXPECT_EQ(Grid()->currentRow(), 3);
    EXPECT_EQ(Grid()->currentColumn(), 2);
    // The platform's context-menu event follows the press: the menu opens on the selected row.
    QContextMenuEvent Menu(QContextMenuEvent::Mouse, Target.center(), View->mapToGlobal(Target.center()));
    QApplication::sendEvent(View, &Menu);
    EXPECT_TRUE(Find<QMenu>("popEdit")->isVisible());
    EXPECT_EQ(Grid()->currentRow(), 3);
    Find<QMenu>("popEdit")->hide();
    // Right-clicks on the field-name column or on the header leave the current row at 3; a point
    // beyond every column gives x = -1.
    const QRect Fixed = Grid()->visualRect(Grid()->model()->index(5, 0));
    QTest::mouseClick(View, Qt::RightButton, {}, Fixed.center());
    EXPECT_EQ(Grid()->currentRow(), 3);
    QTest::mouseClick(Grid()->horizontalHeader()->viewport(), Qt::RightButton, {}, QPoint(200, 5));
    EXPECT_EQ(Grid()->currentRow(), 3);
    EXPECT_EQ(W->CellAtPoint(Grid(), QPoint(5000, 5)).x(), -1);
    Find<QMenu>("popEdit")->hide();
}

TEST_F(ClassPageTest, RenamingAClass) {
    ZTEST_NEED_FIXTURE("nwind.mdb");
    Analyse();
    Show(QStringLiteral("TOrders"));
    // The dialog shows the names; a name in use is refused.
    Script.DialogSteps.push_back([](QDialog& D) {
        EXPECT_EQ(D.windowTitle(), QStringLiteral("Rename Zorbel Class..."));
        auto* Old = D.findChild<QLineEdit*>(QStringLiteral("txtOldIdentifiers"));
        auto* New = D.findChild<QLineEdit*>(QStringLiteral("txtItemNew"));
        auto* Shown = D.findChild<QLineEdit*>(QStringLiteral("txtNewIdentifiers"));
        EXPECT_EQ(Old->text(), QStringLiteral("TOrders (TOrdersses)"));
        EXPECT_EQ(New->text(), QStringLiteral("TOrders"));
        for (const auto& [Entry, Expected] : std::vector<std::pair<QString, QString>>{
                 {"Order Line", "TOrder_Line (TOrder_Lines)"}, {"tOrders", "TOrders (TOrdersses)"},
                 {"Orders", "TOrders (TOrdersses)"}, {"Object", "TObject_ (TObject_s)"}}) {
            New->setText(Entry);
            EXPECT_EQ(Shown->text(), Expected) << Entry.toStdString();
        }
        // "customers" is already in use by TCustomers and a blank name is empty, so OK keeps the
        // dialog open each time; the in-use case shows the one Informatie box.
        New->setText(QStringLiteral("customers"));
        QTest::mouseClick(D.findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
        EXPECT_TRUE(D.isVisible());
        New->setText(QStringLiteral("  "));
        QTest::mouseClick(D.findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
        EXPECT_TRUE(D.isVisible());
        QTest::mouseClick(D.findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
    });
    Click("btnRenameClass");
    ASSERT_EQ(Script.Boxes.size(), 1u);
    EXPECT_EQ(Script.Boxes[0].Caption, QStringLiteral("Informatie"));
    EXPECT_EQ(Script.Boxes[0].Text,
              QStringLiteral("This classname is already in use (connecting to the Customers table)."));
    EXPECT_EQ(Beeps, 1);
    EXPECT_NE(ClassItems()->FindByName(QStringLiteral("TOrders")), nullptr);
    // After Cancel, TOrders and the references to it are unchanged; one beep was counted in all.
    EXPECT_EQ(Prop("TOrder_Details", "OrderID")->DataType(), QStringLiteral("TOrders"));

    // A list class that is another class's name is refused too.
    ClassItems()->FindByName(QStringLiteral("TShippers"))->SetClassName(QStringLiteral("TSales"));
    Show(QStringLiteral("TOrders"));
    RenameTo(QStringLiteral("Sale"));
    EXPECT_EQ(Script.Boxes.size(), 2u);
    EXPECT_NE(ClassItems()->FindByName(QStringLiteral("TOrders")), nullptr);
    ClassItems()->FindByName(QStringLiteral("TSales"))->SetClassName(QStringLiteral("TShippers"));

    // Sale. A second reverse list of the class in TShippers keeps its suffix.
    TPropertyItem* Second = ClassItems()->FindByName(QStringLiteral("TShippers"))->Properties()->Add();
    Second->SetKind(2);
    Second->SetDataType(QStringLiteral("TOrdersses"));
    Second->SetDerived(true);
    Second->SetName(QStringLiteral("Ordersses_Other"));
    Show(QStringLiteral("TOrders"));
    RenameTo(QStringLiteral("Sale"));
    // "Sale" renames the class to TSale, its references and its lists to TSales, and the list
    // properties to Sales; the class list is resorted, and the combo shows and selects the new
    // name.
    EXPECT_EQ(ClassItems()->FindByName(QStringLiteral("TOrders")), nullptr);
    EXPECT_NE(ClassItems()->FindByName(QStringLiteral("TSale")), nullptr);
    EXPECT_EQ(Prop("TOrder_Details", "OrderID")->DataType(), QStringLiteral("TSale"));
    for (const char* Class : {"TCustomers", "TEmployees", "TShippers"}) {
        TPropertyItem* P = Prop(QString::fromLatin1(Class), "Sales");
        ASSERT_NE(P, nullptr) << Class;
        EXPECT_EQ(P->DataType(), QStringLiteral("TSales"));
        EXPECT_EQ(P->Kind(), 2);
    }
    EXPECT_EQ(Second->Name(), QStringLiteral("Sales_Other"));
    EXPECT_EQ(Second->DataType(), QStringLiteral("TSales"));
    EXPECT_EQ(ComboEdit()->text(), QStringLiteral("TSale"));
    EXPECT_EQ(ComboEdit()->selectedText(), QStringLiteral("TSale"));
    EXPECT_EQ(Combo()->findText(QStringLiteral("TSale")), ClassNames().indexOf(QStringLiteral("TSale")));
    EXPECT_EQ(ClassNames(), QStringList({"TCategories", "TCustomers", "TEmployees", "TOrder_Details", "TProducts",
                                         "TSale", "TShippers", "TSuppliers", "TUms_tze"}));
    EXPECT_TRUE(W->Modified());

    // The type list offers the new names.
    Grid()->setFocus();
    Grid()->setCurrentCell(0, 2);
    QTest::keyClick(Grid(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(List()->findItems(QStringLiteral("TSales"), Qt::MatchExactly).size(), 1);
    EXPECT_EQ(List()->findItems(QStringLiteral("TOrdersses"), Qt::MatchExactly).size(), 0);
    QTest::keyClick(List(), Qt::Key_Escape);

    // Object: cleaned before it reaches the types.
    RenameTo(QStringLiteral("Object"));
    EXPECT_NE(ClassItems()->FindByName(QStringLiteral("TObject_")), nullptr);
    EXPECT_EQ(Prop("TOrder_Details", "OrderID")->DataType(), QStringLiteral("TObject_"));
    EXPECT_EQ(Prop("TCustomers", "Object_s")->DataType(), QStringLiteral("TObject_s"));
    // The same name in other letters closes without a change.
    RenameTo(QStringLiteral("tobject_"));
    EXPECT_NE(ClassItems()->FindByName(QStringLiteral("TObject_")), nullptr);
    TfrmRenameClass Dialog;
    EXPECT_EQ(Dialog.NormalizeName(QStringLiteral("  ")), QString());
    EXPECT_EQ(Dialog.NormalizeName(QStringLiteral(" x y ")), QStringLiteral("Tx_y"));
}

TEST_F(ClassPageTest, NewProperties) {
    ZTEST_NEED_FIXTURE("nwind.mdb");
    Analyse();
    Show(QStringLiteral("TCustomers"));
    const int Before = ClassItems()->FindByName(QStringLiteral("TCustomers"))->Properties()->Count();
    // Queues a dialog step that picks the field, the type when one is given, and the default, then
    // presses OK; Ctrl+Insert opens the dialog.
    auto NewProperty = [&](const QString& Field, const QString& Type, const QString& Default) {
        Script.DialogSteps.push_back([=](QDialog& D) {
            auto* Fields = D.findChild<QComboBox*>(QStringLiteral("cmbFieldname"));
            auto* Types = D.findChild<QComboBox*>(QStringLiteral("cmbDataType"));
            Fields->setCurrentIndex(Fields->findText(Field));
            Fields->activated(Fields->currentIndex());
            if (!Type.isEmpty())
                Types->setCurrentIndex(Types->findText(Type));
            QTest::keyClicks(D.findChild<QLineEdit*>(QStringLiteral("txtDefaultValue")), Default);
            QTest::mouseClick(D.findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
        });
        Grid()->setFocus();
        QTest::keyClick(Grid(), Qt::Key_Insert, Qt::ControlModifier);
    };
    // The dialog's texts, lists and the preselected type.
    Script.DialogSteps.push_back([](QDialog& D) {
        EXPECT_EQ(D.windowTitle(), QStringLiteral("TCustomers : New property..."));
        EXPECT_EQ(D.findChild<QLabel*>(QStringLiteral("lblInfo"))->text(),
                  QStringLiteral("Specify the fieldname, datatype and default value for the new property of the "
                                 "TCustomers zorbel class..."));
        auto* Fields = D.findChild<QComboBox*>(QStringLiteral("cmbFieldname"));
        auto* Types = D.findChild<QComboBox*>(QStringLiteral("cmbDataType"));
        QStringList Names;
        for (int I = 0; I < Fields->count(); ++I)
            Names.append(Fields->itemText(I));
        EXPECT_EQ(Names.count(QStringLiteral("CustomerID")), 1);
        EXPECT_EQ(Fields->currentIndex(), -1);
        EXPECT_EQ(Types->currentIndex(), -1);
        EXPECT_EQ(Types->count(), 11 + 2 * 9);
        EXPECT_EQ(Types->itemText(10), QStringLiteral("TStringList"));
        Fields->setCurrentIndex(Fields->findText(QStringLiteral("Phone")));
        Fields->activated(Fields->currentIndex());
        EXPECT_EQ(Types->currentText(), QStringLiteral("string"));
        // OK without a field beeps and stays.
        Fields->setCurrentIndex(-1);
        QTest::mouseClick(D.findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
        EXPECT_TRUE(D.isVisible());
        QTest::mouseClick(D.findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
    });
    Grid()->setFocus();
    QTest::keyClick(Grid(), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(ClassItems()->FindByName(QStringLiteral("TCustomers"))->Properties()->Count(), Before);

    // New properties are derived, go last, and take the current cell at their name; a repeated
    // name gains another underscore each time (NewProperty, NewProperty_, NewProperty__).
    NewProperty(QStringLiteral("Phone"), QString(), QStringLiteral("n/a"));
    TPropertyItem* First = Prop("TCustomers", "NewProperty");
    ASSERT_NE(First, nullptr);
    EXPECT_TRUE(First->Derived());
    EXPECT_EQ(First->DataType(), QStringLiteral("string"));
    EXPECT_EQ(First->Default(), QStringLiteral("n/a"));
    EXPECT_EQ(First->FieldName(), QStringLiteral("Phone"));
    EXPECT_EQ(PropertyNames(QStringLiteral("TCustomers")).last(), QStringLiteral("NewProperty"));
    EXPECT_EQ(Grid()->currentRow(), RowOf(QStringLiteral("NewProperty")));
    EXPECT_EQ(Grid()->currentColumn(), 1);

    // An "sses" type with CustomerID makes a list (Kind 2) that refers to that field, with default
    // "nil"; a plain class type makes a reference (Kind 1).
    NewProperty(QStringLiteral("CustomerID"), QStringLiteral("TOrdersses"), QString());
    TPropertyItem* List = Prop("TCustomers", "NewProperty_");
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(List->Kind(), 2);
    EXPECT_EQ(List->ReferencedField(), QStringLiteral("CustomerID"));
    EXPECT_EQ(List->Default(), QStringLiteral("nil"));
    NewProperty(QStringLiteral("CustomerID"), QStringLiteral("TOrders"), QString());
    TPropertyItem* Ref = Prop("TCustomers", "NewProperty__");
    ASSERT_NE(Ref, nullptr);
    EXPECT_EQ(Ref->Kind(), 1);
    EXPECT_EQ(Column(1), PropertyNames(QStringLiteral("TCustomers")));
    // Four new-property dialogs were opened in this test, the cancelled one included.
    EXPECT_EQ(Script.DialogTitles.size(), 4);
}

}  // namespace
