// Tests of the Wizard's window: start, page engine, Step 1 on nwind.mdb,
// SQLite and ODBC, the analysis and its model, Steps 4-5, closing.
#include "WizardFixture.h"

#include "WizardMain.h"
#include "fCreateProp.h"
#include "fRenameClass.h"

#include <QApplication>
#include <QTimer>

namespace {

using namespace Dao;

// Tests the wizard's main window from start-up through the class model: StartWizard with engine
// factories that fail or succeed, table selection, a file that is no database, the analysis of
// nwind, SQLite and ODBC sources into class and property items, default texts, class-name clashes,
// cancelling, package names, closing with unsaved edits, LogFmt and rewriting the base files. Most
// tests queue file names, ODBC strings and box answers in Script in the order the window will ask
// for them, then read back the boxes and dialog titles it recorded. Tests that build their own
// Database call UseDatabase before MakeWindow so the new window opens that object.
const QStringList NwindTables = {"Categories", "Customers", "Employees", "Order Details", "Orders",
                                 "Products",   "Shippers",  "Suppliers", "Umsätze"};

// Each factory call records the id asked for; returning null for every id means no engine, so
// StartWizard returns false, creates no main form and shows one DAO-needed box.
TEST(WizardStart, NoEngineEndsTheProgram) {
    TScriptedDialogs Script;
    InstallWizardDialogs(&Script);
    QStringList Asked;
    SetDBEngineFactory([&](const QString& Id) -> DBEnginePtr {
        Asked.append(Id);
        return nullptr;
    });
    TWizardForms Forms;
    EXPECT_FALSE(StartWizard(Forms));
    EXPECT_EQ(Forms.frmMain, nullptr);
    // The 3.6 id is always asked before 3.5.
    EXPECT_EQ(Asked, QStringList({"DAO.DBEngine.36", "DAO.DBEngine.35"}));
    ASSERT_EQ(Script.Boxes.size(), 1u);
    EXPECT_EQ(Script.Boxes[0].Caption, QStringLiteral("Zorbels® Wizard - DAO needed"));
    EXPECT_EQ(Script.Boxes[0].Text, QStringLiteral("Initialization of DAO failed. DAO is probably not (properly) "
                                                   "installed. \nPlease install DAO 3.5 or DAO 3.6 before using "
                                                   "Zorbels® Wizard."));
    // No top-level widget may be left showing after the failed start.
    for (QWidget* Top : QApplication::topLevelWidgets())
        EXPECT_FALSE(Top->isVisible()) << Top->objectName().toStdString();

    // Only ".35" present: it is used.
    Asked.clear();
    // Only the .35 id yields an engine; the .36 id is still asked first, and the start succeeds
    // with the other forms made.
    SetDBEngineFactory([&](const QString& Id) -> DBEnginePtr {
        Asked.append(Id);
        return Id.endsWith(QLatin1String(".35")) ? std::make_shared<DBEngine>() : nullptr;
    });
    TWizardForms Forms2;
    EXPECT_TRUE(StartWizard(Forms2));
    EXPECT_EQ(Asked, QStringList({"DAO.DBEngine.36", "DAO.DBEngine.35"}));
    EXPECT_EQ(Application()->Title(), QStringLiteral("Zorbels® Wizzard"));
    EXPECT_NE(Forms2.frmRenameClass, nullptr);
    EXPECT_NE(Forms2.frmCreateProp, nullptr);
    EXPECT_EQ(Forms2.frmMain->windowTitle(), QStringLiteral("Zorbels® Wizard"));
    // Resetting Forms2 releases the forms, and the factory, error box and dialogs go back to their
    // defaults for later tests in the binary.
    Forms2 = TWizardForms();
    SetDBEngineFactory({});
    Application()->SetErrorBox(nullptr);
    InstallWizardDialogs(nullptr);
}

TEST_F(WizardTest, StartsOnTheIntroduction) {
    EXPECT_EQ(W->windowTitle(), QStringLiteral("Zorbels® Wizard"));
    EXPECT_EQ(W->PageIndex(), pgIntroduction);
    EXPECT_EQ(Find<QLabel>("lblPageName")->text(), QStringLiteral("Introduction"));
    EXPECT_FALSE(Enabled("btnBack"));
    EXPECT_TRUE(Enabled("btnForward"));
    EXPECT_FALSE(Find<QPushButton>("btnCancel")->isVisible());
    EXPECT_EQ(Find<QComboBox>("cmbDBType")->currentText(), QStringLiteral("UseJet"));
    EXPECT_EQ(Find<QStackedWidget>("pcWizard")->count(), 9);
}

TEST_F(WizardTest, SelectDatabaseListsTheTables) {
    ZTEST_NEED_FIXTURE("nwind.mdb");
    OpenFile(CopyNwind());
    EXPECT_EQ(Script.FileTitles.value(0), QStringLiteral("Select the database..."));
    // The first file dialog opens in the program's own folder.
    EXPECT_EQ(Script.FileFolders.value(0), QDir(QCoreApplication::applicationDirPath()).absolutePath());
    EXPECT_EQ(Find<QLineEdit>("txtDatabase")->text(), CopyNwind());
    EXPECT_EQ(Rows(), NwindTables);
    auto* T = Find<QTreeWidget>("lvTables");
    for (int I = 0; I < T->topLevelItemCount(); ++I) {
        EXPECT_EQ(T->topLevelItem(I)->text(1), QStringLiteral("Table"));
        EXPECT_EQ(T->topLevelItem(I)->text(2), QString());
    }
    EXPECT_EQ(T->headerItem()->text(0), QStringLiteral("Dataset Name"));
    // Forward stays off until at least one table is checked.
    EXPECT_FALSE(Enabled("btnForward"));

    CheckRows({"Orders", "Shippers"});
    EXPECT_TRUE(Enabled("btnForward"));
    Find<QCheckBox>("chkShowSystem")->click();
    // Showing system tables lifts the list to 19 rows, ten of them marked yes in the third column;
    // hiding them brings back the nine rows with both checks kept.
    EXPECT_EQ(T->topLevelItemCount(), 19);
    int Yes = 0;
    for (int I = 0; I < T->topLevelItemCount(); ++I)
        Yes += T->topLevelItem(I)->text(2) == QLatin1String("yes");
    EXPECT_EQ(Yes, 10);
    Find<QCheckBox>("chkShowSystem")->click();
    EXPECT_EQ(Rows(), NwindTables);
    int Checked = 0;
    for (int I = 0; I < T->topLevelItemCount(); ++I)
        if (T->topLevelItem(I)->checkState(0) == Qt::Checked) {
            ++Checked;
            EXPECT_TRUE(T->topLevelItem(I)->text(0) == QLatin1String("Orders") ||
                        T->topLevelItem(I)->text(0) == QLatin1String("Shippers"));
        }
    EXPECT_EQ(Checked, 2);

    // Invert twice; select all.
    Find<QAction>("mnuTablesInvertSelection")->trigger();
    // Inverting the two checks leaves seven checked, so Forward stays on; after CheckAll,
    // inverting clears every check and turns it off.
    EXPECT_TRUE(Enabled("btnForward"));
    CheckAll();
    Find<QAction>("mnuTablesInvertSelection")->trigger();
    EXPECT_FALSE(Enabled("btnForward"));
    // Browse opens the dialog in the database's folder; a cancel keeps the rows.
    Script.Files.push_back(QString());
    Click("btnBrowse");
    EXPECT_EQ(Script.FileFolders.value(1), Tmp.path());
    EXPECT_EQ(Rows(), NwindTables);
    EXPECT_FALSE(W->DatabaseOpen());
    // A double click switches the kind and leaves the field's text alone.
    QTest::mouseDClick(Find<QComboBox>("cmbDBType"), Qt::LeftButton);
    // A double click moves the kind to index 1 without touching the database text.
    EXPECT_EQ(Find<QComboBox>("cmbDBType")->currentIndex(), 1);
    EXPECT_EQ(Find<QLineEdit>("txtDatabase")->text(), CopyNwind());
    Find<QComboBox>("cmbDBType")->setCurrentIndex(0);
    // Back at index 0, browsing to the file again reopens the database for the key tests.
    Script.Files.push_back(CopyNwind());
    Click("btnBrowse");
    ASSERT_TRUE(W->DatabaseOpen());

    // The popup's shortcuts work in the list.
    QApplication::setActiveWindow(W.get());
    Find<QTreeWidget>("lvTables")->setFocus();
    QTest::keyClick(Find<QTreeWidget>("lvTables"), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(Enabled("btnForward"));
    // Ctrl+A turned Forward on and Ctrl+Insert turns it off again, so both reach the list's popup
    // actions.
    QTest::keyClick(Find<QTreeWidget>("lvTables"), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_FALSE(Enabled("btnForward"));
}

TEST_F(WizardTest, ANonDatabaseFileKeepsStepOne) {
    const QString Bad = Tmp.filePath(QStringLiteral("words.mdb"));
    QFile F(Bad);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("no database in here\n");
    F.close();
    OpenFile(Bad);
    ASSERT_EQ(Script.Boxes.size(), 1u);
    EXPECT_EQ(Script.Boxes[0].Caption, QStringLiteral("Waarschuwing"));
    EXPECT_EQ(Script.Boxes[0].Text,
              QStringLiteral("The database could not be opened. Make sure no other computer or application is using "
                             "it and that it is not read-only,so it can be accessed exclusively."));
    // One warning box with the open failure text, and no database open.
    EXPECT_FALSE(W->DatabaseOpen());
    // Forward tries again; a cancelled dialog stays on Step 1 as well.
    Script.Files.push_back(Bad);
    // While no database is open Forward opens the file dialog again instead of moving on: the bad
    // file raises a second box and the cancel raises none.
    Click("btnForward");
    EXPECT_EQ(W->PageIndex(), pgSelectDatabase);
    Script.Files.push_back(QString());
    Click("btnForward");
    EXPECT_EQ(W->PageIndex(), pgSelectDatabase);
    EXPECT_EQ(Script.Boxes.size(), 2u);  // no error box for the cancel
}

TEST_F(WizardTest, AnalysingNwind) {
    ZTEST_NEED_FIXTURE("nwind.mdb");
    OpenFile(CopyNwind());
    CheckAll();
    Click("btnForward");
    ASSERT_EQ(W->PageIndex(), pgManualRefs) << LogLines().join(QLatin1Char('\n')).toStdString();
    // Exactly these three lines, nine being the count of checked tables.
    EXPECT_EQ(LogLines(), QStringList({"Determining the work to do...", "9 datasets to analyse.",
                                       "Analysis Complete. Press \"Forward\" to proceed..."}));
    EXPECT_EQ(Find<QLabel>("lblPageInfo")->text(), QStringLiteral("View and edit your Zorbels® Class Model"));
    EXPECT_EQ(Find<QLineEdit>("txtPackageName")->text(), QStringLiteral("nwind"));
    EXPECT_EQ(W->Description(), QStringLiteral("nwind.mdb [MS Access]"));
    EXPECT_TRUE(Script.Boxes.empty());

    // Spaces and non-ASCII letters in table names become underscores, as TOrder_Details and
    // TUms_tze show, while Table() keeps the original name.
    EXPECT_EQ(ClassNames(), QStringList({"TCategories", "TCustomers", "TEmployees", "TOrders", "TOrder_Details",
                                         "TProducts", "TShippers", "TSuppliers", "TUms_tze"}));
    EXPECT_EQ(Find<QComboBox>("cmbItemClasses")->count(), 9);
    EXPECT_EQ(ClassItems()->FindByName(QStringLiteral("TUms_tze"))->Table(), QStringLiteral("Umsätze"));
    // Key fields form a semicolon-terminated list.
    EXPECT_EQ(ClassItems()->FindByName(QStringLiteral("TOrder_Details"))->KeyFields(),
              QStringLiteral("OrderID;ProductID;"));

    QStringList OrderProps;
    TClassItem* Orders = ClassItems()->FindByName(QStringLiteral("TOrders"));
    for (int I = 0; I < Orders->Properties()->Count(); ++I)
        OrderProps.append(Orders->Properties()->Items(I)->Name());
    // The key comes first and the derived Order_Detailsses last; CustomerID and EmployeeID appear
    // as Customer and Employee while ShipVia keeps its name, and the rest of this list runs in
    // case-insensitive alphabetical order.
    EXPECT_EQ(OrderProps, QStringList({"OrderID", "Customer", "Employee", "Freight", "OrderDate", "RequiredDate",
                                       "ShipAddress", "ShipCity", "ShipCountry", "ShipName", "ShippedDate",
                                       "ShipPostalCode", "ShipRegion", "ShipVia", "Order_Detailsses"}));

    TPropertyItem* Customer = Prop("TOrders", "Customer");
    ASSERT_NE(Customer, nullptr);
    // Kind 1 is a reference to another class: its type is that class, its default nil, and it is
    // stored under FCustomerKey.
    EXPECT_EQ(Customer->Kind(), 1);
    EXPECT_EQ(Customer->DataType(), QStringLiteral("TCustomers"));
    EXPECT_EQ(Customer->Default(), QStringLiteral("nil"));
    EXPECT_EQ(Customer->ReferencedTable(), QStringLiteral("Customers"));
    EXPECT_EQ(Customer->ReferencedField(), QStringLiteral("CustomerID"));
    EXPECT_EQ(Customer->StorageName(), QStringLiteral("FCustomerKey"));
    TPropertyItem* ShipVia = Prop("TOrders", "ShipVia");
    ASSERT_NE(ShipVia, nullptr);
    EXPECT_EQ(ShipVia->DataType(), QStringLiteral("TShippers"));
    EXPECT_EQ(ShipVia->ReferencedField(), QStringLiteral("ShipperID"));
    TPropertyItem* DetailOrder = Prop("TOrder_Details", "OrderID");
    ASSERT_NE(DetailOrder, nullptr);
    EXPECT_EQ(DetailOrder->Kind(), 1);
    EXPECT_EQ(DetailOrder->DataType(), QStringLiteral("TOrders"));

    // Kind 2 is the derived list on the referenced side, named after the referring table plus sses
    // and typed T<table>sses; FieldName is this class's key, ReferencedField the referring column,
    // and there is no storage name.
    TPropertyItem* Ordersses = Prop("TCustomers", "Ordersses");
    ASSERT_NE(Ordersses, nullptr);
    EXPECT_EQ(Ordersses->Kind(), 2);
    EXPECT_TRUE(Ordersses->Derived());
    EXPECT_EQ(Ordersses->DataType(), QStringLiteral("TOrdersses"));
    EXPECT_EQ(Ordersses->FieldName(), QStringLiteral("CustomerID"));
    EXPECT_EQ(Ordersses->ReferencedField(), QStringLiteral("CustomerID"));
    EXPECT_EQ(Ordersses->ReferencedTable(), QStringLiteral("Orders"));
    EXPECT_EQ(Ordersses->StorageName(), QString());
    TPropertyItem* ShipperOrders = Prop("TShippers", "Ordersses");
    ASSERT_NE(ShipperOrders, nullptr);
    EXPECT_EQ(ShipperOrders->FieldName(), QStringLiteral("ShipperID"));
    // For Shippers the referring column is ShipVia, so FieldName and ReferencedField differ.
    EXPECT_EQ(ShipperOrders->ReferencedField(), QStringLiteral("ShipVia"));
    for (const auto& [Class, List] : std::vector<std::pair<QString, QString>>{
             {"TEmployees", "Ordersses"}, {"TOrders", "Order_Detailsses"}, {"TProducts", "Order_Detailsses"},
             {"TCategories", "Productsses"}, {"TSuppliers", "Productsses"}}) {
        TPropertyItem* P = Prop(Class, List);
        ASSERT_NE(P, nullptr);
        EXPECT_EQ(P->Kind(), 2);
    }
    int Derived = 0;
    for (int C = 0; C < ClassItems()->Count(); ++C)
        for (int I = 0; I < ClassItems()->Items(C)->Properties()->Count(); ++I)
            Derived += ClassItems()->Items(C)->Properties()->Items(I)->Derived();
    // Seven derived lists in all: the two checked above and the five in the loop.
    EXPECT_EQ(Derived, 7);

    // ReadOnly follows the column, not key status: both are keys, only OrderID is read-only.
    EXPECT_TRUE(Prop("TOrders", "OrderID")->ReadOnly());
    EXPECT_FALSE(Prop("TCustomers", "CustomerID")->ReadOnly());
    EXPECT_EQ(Prop("TProducts", "Discontinued")->Default(), QStringLiteral("False"));
    EXPECT_EQ(Prop("TOrder_Details", "Quantity")->Default(), QStringLiteral("1"));
    EXPECT_EQ(Prop("TOrders", "OrderDate")->Default(), QStringLiteral("Now"));
    EXPECT_EQ(Prop("TCategories", "Description")->DataType(), QStringLiteral("TStringList"));
    // Memo and picture columns report size 0, while ShipName keeps its declared 40.
    EXPECT_EQ(Prop("TCategories", "Description")->Size(), 0);
    EXPECT_EQ(Prop("TCategories", "Picture")->DataType(), QStringLiteral("string"));
    EXPECT_EQ(Prop("TCategories", "Picture")->Size(), 0);
    EXPECT_EQ(Prop("TOrders", "ShipName")->Size(), 40);

    // Back from Step 3 lands on Step 1, with the rows and their marks.
    Click("btnBack");
    EXPECT_EQ(W->PageIndex(), pgSelectDatabase);
    EXPECT_EQ(Rows(), NwindTables);
    // Forward is on again at once, because the checked rows are kept.
    EXPECT_TRUE(Enabled("btnForward"));
}

TEST_F(WizardTest, AReferencedTableNotSelected) {
    ZTEST_NEED_FIXTURE("nwind.mdb");
    OpenFile(CopyNwind());
    CheckAll();
    CheckRows({"Customers"}, false);
    Click("btnForward");
    ASSERT_EQ(W->PageIndex(), pgManualRefs);
    // With Customers unchecked only eight classes are made.
    EXPECT_EQ(ClassItems()->Count(), 8);
    TPropertyItem* Customer = Prop("TOrders", "CustomerID");
    ASSERT_NE(Customer, nullptr);
    // Orders.CustomerID stays a plain string value of Kind 0, yet still records Customers as its
    // referenced table; Employees keeps its Ordersses list because Orders is selected.
    EXPECT_EQ(Customer->Kind(), 0);
    EXPECT_EQ(Customer->DataType(), QStringLiteral("string"));
    EXPECT_EQ(Customer->ReferencedTable(), QStringLiteral("Customers"));
    EXPECT_NE(Prop("TEmployees", "Ordersses"), nullptr);
}

TEST_F(WizardTest, PageFlowBackAndTheKeyWarning) {
    ZTEST_NEED_FIXTURE("nwind.mdb");
    OpenFile(CopyNwind());
    CheckRows({"Customers", "Shippers"});
    Click("btnForward");
    ASSERT_EQ(W->PageIndex(), pgManualRefs);
    // A class with no key fields makes Forward show the warning and stay on the class page.
    ClassItems()->FindByName(QStringLiteral("TCustomers"))->SetKeyFields(QString());
    Click("btnForward");
    EXPECT_EQ(W->PageIndex(), pgManualRefs);
    ASSERT_EQ(Script.Boxes.size(), 1u);
    EXPECT_EQ(Script.Boxes[0].Caption, QStringLiteral("Waarschuwing"));
    EXPECT_EQ(Script.Boxes[0].Text,
              QStringLiteral("The class [TCustomers] has no KeyFields specified, which prevents it from functioning. "
                             "Please specify one or more keyfields for this class by right-clicking the field"));
    // The key is restored so the next Forward can generate.
    ClassItems()->FindByName(QStringLiteral("TCustomers"))->SetKeyFields(QStringLiteral("CustomerID;"));

    // Forward generates (Step 4) and lands on Step 5, whose save dialog is cancelled.
    Script.Files.push_back(QString());
    Click("btnForward");
    ASSERT_EQ(W->PageIndex(), pgShowUnit);
    EXPECT_EQ(Script.FileTitles.last(), QStringLiteral("Specify the package name"));
    EXPECT_EQ(Script.FilePresets.last(), QStringLiteral("nwind.dpk"));
    EXPECT_FALSE(Enabled("btnForward"));
    EXPECT_GT(W->GeneratedLines()->Count(), 10);
    // The unit pane shows one block for each generated line.
    EXPECT_EQ(Find<QPlainTextEdit>("txtUnit")->document()->blockCount(), W->GeneratedLines()->Count());
    Click("btnBack");
    EXPECT_EQ(W->PageIndex(), pgManualRefs);

    // Saving writes the package's files and enables Forward.
    const QString Package = Tmp.filePath(QStringLiteral("nwind.dpk"));
    // Back then Forward generates again; this time the dialog returns a path, and the .dpk and
    // nwind_classes.h are written beside it.
    Script.Files.push_back(Package);
    Click("btnForward");
    ASSERT_EQ(W->PageIndex(), pgShowUnit);
    EXPECT_EQ(Find<QLineEdit>("txtPackageFile")->text(), Package);
    EXPECT_TRUE(QFile::exists(Package));
    EXPECT_TRUE(QFile::exists(Tmp.filePath(QStringLiteral("nwind_classes.h"))));
    EXPECT_TRUE(Enabled("btnForward"));
}

TEST_F(WizardTest, SqliteFile) {
    const QString File = Tmp.filePath(QStringLiteral("shop.db"));
    ASSERT_EQ(ztest::MakeSqliteFile(File, QStringLiteral(
        "CREATE TABLE T1 (A INTEGER, B TEXT);"
        "CREATE TABLE Lines (OrderID INTEGER NOT NULL, LineNo INTEGER NOT NULL, Qty INTEGER DEFAULT 1,"
        "  Code VARCHAR(10) DEFAULT 'abc', Empty VARCHAR(10) DEFAULT '', PRIMARY KEY (LineNo, OrderID));"
        "CREATE TABLE Groups (GroupNo INTEGER, Name TEXT, PRIMARY KEY (GroupNo, Name));"
        "CREATE TABLE Members (ID INTEGER PRIMARY KEY, GroupNo INTEGER REFERENCES Groups (GroupNo));")),
              QString());
    OpenFile(File);
    EXPECT_EQ(Rows(), QStringList({"Groups", "Lines", "Members", "T1"}));
    CheckRows({"Lines", "Members", "T1"});
    Click("btnForward");
    EXPECT_EQ(W->PageIndex(), pgParseDatabase);  // the note keeps the wizard here
    EXPECT_TRUE(Enabled("btnForward"));
    // T1 has no key, so this note is logged.
    EXPECT_TRUE(LogLines().contains(QStringLiteral("T1: Zorbels® Wizard did not find a primairy key for this class; "
                                                   "KeyFields will consist of all fields of the table.")));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Analysis Complete. Press \"Forward\" to proceed..."));
    // The key comes out as OrderID;LineNo; although the table declares PRIMARY KEY (LineNo,
    // OrderID); T1 gets all its fields as its key.
    EXPECT_EQ(ClassItems()->FindByName(QStringLiteral("TLines"))->KeyFields(), QStringLiteral("OrderID;LineNo;"));
    EXPECT_EQ(ClassItems()->FindByName(QStringLiteral("TT1"))->KeyFields(), QStringLiteral("A;B;"));
    // A quoted default loses its quotes, an empty-string default becomes two double quotes, and a
    // number stays as written.
    EXPECT_EQ(Prop("TLines", "Code")->Default(), QStringLiteral("abc"));
    EXPECT_EQ(Prop("TLines", "Empty")->Default(), QStringLiteral("\"\""));
    EXPECT_EQ(Prop("TLines", "Qty")->Default(), QStringLiteral("1"));
    // An INTEGER PRIMARY KEY column is read-only.
    EXPECT_TRUE(Prop("TMembers", "ID")->ReadOnly());
    // A reference to a field that is not unique, in a table not selected: stays a value.
    TPropertyItem* Group = Prop("TMembers", "GroupNo");
    ASSERT_NE(Group, nullptr);
    EXPECT_EQ(Group->Kind(), 0);
    EXPECT_EQ(Group->DataType(), QStringLiteral("integer"));
    EXPECT_EQ(Group->ReferencedTable(), QStringLiteral("Groups"));
    EXPECT_EQ(Group->ReferencedField(), QStringLiteral("GroupNo"));
    // A second Forward moves past the note to the class page.
    Click("btnForward");
    EXPECT_EQ(W->PageIndex(), pgManualRefs);
    EXPECT_EQ(W->Description(), QStringLiteral("shop.db [SQLite]"));
    EXPECT_EQ(Find<QLineEdit>("txtPackageName")->text(), QStringLiteral("shop"));

    // With the referenced table selected the field becomes a list of its class.
    Click("btnBack");
    CheckRows({"Groups"});
    // The analysis runs again with the added table.
    Click("btnForward");
    TPropertyItem* Groups = Prop("TMembers", "GroupNo");
    ASSERT_NE(Groups, nullptr);
    EXPECT_EQ(Groups->Kind(), 2);
    EXPECT_EQ(Groups->DataType(), QStringLiteral("TGroupsses"));
}

TEST_F(WizardTest, DefaultTexts) {
    auto Db = std::make_shared<Database>();
    Db->Name = Tmp.filePath(QStringLiteral("made.mdb"));
    TableDef T;
    T.Name = QStringLiteral("Defaults");
    struct Case { const char* Name; qint16 Type; const char* Value; const char* Default; };
    // Expected: an empty number or currency gives 0, an empty date Now, an empty memo nil; quotes
    // and date hashes are stripped, but two bare quotes stay; Date() becomes SysUtils.Date while
    // Now() is kept; 0 and No give False, and -1, 1, =Yes and ja give True.
    const Case Cases[] = {
        {"Num", dbLong, "", "0"},           {"Quoted", dbText, "\"abc\"", "abc"},
        {"Two", dbText, "\"\"", "\"\""},     {"Plain", dbText, "abc", "abc"},
        {"Jet", dbDate, "#1/1/2000#", "1/1/2000"}, {"Today", dbDate, "Date()", "SysUtils.Date"},
        {"Moment", dbDate, "Now()", "Now()"}, {"None", dbDate, "", "Now"},
        {"Zero", dbBoolean, "0", "False"},  {"MinusOne", dbBoolean, "-1", "True"},
        {"One", dbBoolean, "1", "True"},    {"Yes", dbBoolean, "=Yes", "True"},
        {"Ja", dbBoolean, "ja", "True"},    {"No", dbBoolean, "No", "False"},
        {"Amount", dbCurrency, "", "0"},    {"Memo", dbMemo, "", "nil"}};
    for (const Case& K : Cases) {
        Field F;
        F.Name = QString::fromUtf8(K.Name);
        F.Type = K.Type;
        F.DefaultValue = Variant::FromOleStr(QString::fromUtf8(K.Value));
        T.Fields.Add(F);
    }
    // A primary key on Num keeps the table clear of the no-key note, so one Forward reaches the
    // class page.
    Index Pk;
    Pk.Name = QStringLiteral("PrimaryKey");
    Pk.Primary = Pk.Unique = true;
    Field KeyField;
    KeyField.Name = QStringLiteral("Num");
    Pk.Fields.Add(KeyField);
    T.Indexes.Add(Pk);
    Db->TableDefs.Add(T);
    // UseDatabase comes before MakeWindow so the new window opens this object; the made.mdb path
    // is never created on disk.
    UseDatabase(Db);
    W = MakeWindow();
    OpenFile(Db->Name);
    CheckAll();
    Click("btnForward");
    ASSERT_EQ(W->PageIndex(), pgManualRefs) << LogLines().join(QLatin1Char('\n')).toStdString();
    for (const Case& K : Cases) {
        TPropertyItem* P = Prop(QStringLiteral("TDefaults"), QString::fromUtf8(K.Name));
        ASSERT_NE(P, nullptr);
        EXPECT_EQ(P->Default(), QString::fromUtf8(K.Default)) << K.Name;
    }
}

TEST_F(WizardTest, OwnersAndDuplicateClassNames) {
    // Two owners' tables of one name, and Order beside Orders: every class name is unique.
    auto Db = std::make_shared<Database>();
    // An ODBC connect string sends the analysis down the ODBC path; every table has just an
    // auto-increment long ID.
    Db->Connect = QStringLiteral("ODBC;DSN=made");
    for (const char* Name : {"dbo.Items", "sales.Items", "Order", "Orders"}) {
        TableDef T;
        T.Name = QString::fromUtf8(Name);
        Field F;
        F.Name = QStringLiteral("ID");
        F.Type = dbLong;
        F.Attributes = dbAutoIncrField;
        T.Fields.Add(F);
        Db->TableDefs.Add(T);
    }
    UseDatabase(Db);
    W = MakeWindow();
    // An empty name cancels the first file dialog; then with index 1 chosen, browsing takes
    // Script.Odbc as the source.
    OpenFile(QString());
    Find<QComboBox>("cmbDBType")->setCurrentIndex(1);
    Script.Odbc = QStringLiteral("DSN=made");
    Click("btnBrowse");
    ASSERT_TRUE(W->DatabaseOpen());
    CheckAll();
    Click("btnForward");
    // The ODBC note keeps the wizard on the analysis page.
    EXPECT_EQ(W->PageIndex(), pgParseDatabase);
    QStringList Names = ClassNames();
    Names.removeDuplicates();
    EXPECT_EQ(Names.size(), 4) << Names.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(ClassItems()->FindByTable(QStringLiteral("dbo.Items"))->ClassName(), QStringLiteral("TItems"));
    const QString Second = ClassItems()->FindByTable(QStringLiteral("sales.Items"))->ClassName();
    EXPECT_NE(Second, QStringLiteral("TItems"));
    // The first Items table keeps TItems; the second gets another name and the log records the
    // change.
    EXPECT_TRUE(LogLines().contains(QStringLiteral("TItems classname changed into ") + Second))
        << LogLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ClassItems()->FindByTable(QStringLiteral("dbo.Items"))->KeyFields(), QStringLiteral("ID;"));
}

TEST_F(WizardTest, OdbcSource) {
    const QString File = Tmp.filePath(QStringLiteral("odbc.db"));
    ASSERT_EQ(ztest::MakeSqliteFile(File, QStringLiteral(
        "CREATE TABLE Items (ItemID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(30));"
        "CREATE TABLE Pairs (A INTEGER, B INTEGER, Note TEXT);"
        "CREATE UNIQUE INDEX PairsAB ON Pairs (A, B);")), QString());
    // Registers a DSN named zt for the file under Tmp; without the driver the test is skipped, or
    // failed when servers are required.
    if (!ztest::SetUpSqliteOdbc(Tmp.path(), {{QStringLiteral("zt"), File}})) {
        if (ztest::ServersRequired())
            FAIL() << "the SQLite ODBC driver is missing";
        GTEST_SKIP() << "the SQLite ODBC driver is missing";
    }
    OpenFile(QString());  // the Jet kind's dialog is cancelled
    Find<QComboBox>("cmbDBType")->setCurrentIndex(1);
    Find<QLineEdit>("txtDatabase")->setText(QStringLiteral("DSN=zt"));
    // The dialog returns a string with a user and password; the preset it was given is the field's
    // earlier text, and afterwards the field shows an ODBC; prefix without the password.
    Script.Odbc = QStringLiteral("DSN=zt;UID=u;PWD=secret");
    Click("btnBrowse");
    EXPECT_EQ(Script.OdbcPreset, QStringLiteral("DSN=zt"));
    ASSERT_TRUE(W->DatabaseOpen());
    const QString Shown = Find<QLineEdit>("txtDatabase")->text();
    EXPECT_TRUE(Shown.startsWith(QLatin1String("ODBC;"))) << Shown.toStdString();
    EXPECT_FALSE(Shown.contains(QLatin1String("secret"))) << Shown.toStdString();
    CheckRows({"Items", "Pairs"});
    Click("btnForward");
    EXPECT_EQ(W->PageIndex(), pgParseDatabase);
    EXPECT_TRUE(LogLines().contains(
        QStringLiteral("Selected database is ODBC. References are not resolved. Check the classes manually.")));
    EXPECT_EQ(ClassItems()->FindByName(QStringLiteral("TItems"))->KeyFields(), QStringLiteral("ItemID;"));
    // Pairs has only a unique index, and its key fields are all three columns.
    EXPECT_EQ(ClassItems()->FindByName(QStringLiteral("TPairs"))->KeyFields(), QStringLiteral("A;B;Note;"));
    Click("btnForward");
    EXPECT_EQ(W->PageIndex(), pgManualRefs);
    EXPECT_EQ(W->Description(), QStringLiteral("zt [ODBC]"));

    // Switching the kind brings the other text back.
    Find<QComboBox>("cmbDBType")->setCurrentIndex(0);
    // Each kind keeps its own text: index 0 had none.
    EXPECT_EQ(Find<QLineEdit>("txtDatabase")->text(), QString());
    Find<QComboBox>("cmbDBType")->setCurrentIndex(1);
    EXPECT_EQ(Find<QLineEdit>("txtDatabase")->text(), Shown);
}

TEST_F(WizardTest, CancelStopsTheAnalysis) {
    ZTEST_NEED_FIXTURE("nwind.mdb");
    OpenFile(CopyNwind());
    CheckAll();
    // Cancel as soon as the first table's analysis has begun (its first field lets the click in).
    QTimer Press;
    // A zero-interval timer polls the progress bar from the event loop the analysis keeps running;
    // once the bar reads 1 or more it stops itself and clicks Cancel.
    QObject::connect(&Press, &QTimer::timeout, W.get(), [&] {
        if (Find<QProgressBar>("pbProgress")->value() >= 1) {
            Press.stop();
            Click("btnCancel");
        }
    });
    Press.start(0);
    Click("btnForward");
    EXPECT_EQ(W->PageIndex(), pgParseDatabase);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Analysis cancelled by user. Zorbels® Class Model incomplete..."));
    EXPECT_FALSE(LogLines().contains(QStringLiteral("Analysis Complete. Press \"Forward\" to proceed...")));
    EXPECT_FALSE(Enabled("btnForward"));
    EXPECT_TRUE(Enabled("btnBack"));
    EXPECT_FALSE(Find<QPushButton>("btnCancel")->isVisible());
    // The first class is left as the cancel found it: all its fields as key fields, with the
    // no-key note logged.
    TClassItem* First = ClassItems()->Items(0);
    EXPECT_EQ(First->KeyFields(), QStringLiteral("CategoryID;CategoryName;Description;Picture;"));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Categories: Zorbels® Wizard did not find a primairy key for this "
                                                   "class; KeyFields will consist of all fields of the table.")));
}

// A field name its table does not know (a name from no column list: the
// analysis itself only passes the table's own names) is logged and ends the
// analysis of that table with the collection's error; the class gets no
// property for it.
TEST_F(WizardTest, AnUnknownFieldEndsTheAnalysis) {
    ZTEST_NEED_FIXTURE("nwind.mdb");
    OpenFile(CopyNwind());
    CheckRows({"Shippers"});
    Click("btnForward");  // the analysis has run: its log is in place
    // Forward has run the analysis, so the window's database is open and Shippers can be fetched;
    // Item is a fresh class item for the direct calls.
    const TableDef& Shippers = W->Database()->TableDefs.Item(QStringLiteral("Shippers"));
    TClassItem* Item = ClassItems()->Add();
    try {
        W->AnalyseField(&Shippers, QStringLiteral("X"), Item);
        // Reaching this line means the unknown name did not throw.
        ADD_FAILURE() << "an unknown field name was analysed";
    } catch (const EDaoError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Item not found in this collection."));
    }
    // The name is logged before the throw, and no property is added.
    EXPECT_EQ(LogLines().last(), QStringLiteral("X: fieldname not recoqnized"));
    EXPECT_EQ(Item->Properties()->Count(), 0);
    // The table's own names analyse as usual.
    W->AnalyseField(&Shippers, QStringLiteral("Phone"), Item);
    ASSERT_EQ(Item->Properties()->Count(), 1);
    EXPECT_EQ(Item->Properties()->Items(0)->FieldName(), QStringLiteral("Phone"));
}

TEST_F(WizardTest, PackageNamesFromTheDatabaseField) {
    struct Case { int Kind; const char* Field; const char* Name; const char* Description; };
    const Case Cases[] = {
        {1, "ODBC;DSN=Sales;UID=x;DATABASE=salesdb", "salesdb", "salesdb [ODBC]"},
        {1, "ODBC;DSN=Sales", "Sales", "Sales [ODBC]"},
        {1, "ODBC;UID=x", "", " [ODBC]"},
        {0, "/data/my shop.mdb", "my_shop", "my shop.mdb [MS Access]"},
        {0, "C:\\data\\my shop.mdb", "my_shop", "my shop.mdb [MS Access]"}};
    for (const Case& K : Cases) {
        Find<QComboBox>("cmbDBType")->setCurrentIndex(K.Kind);
        Find<QLineEdit>("txtDatabase")->setText(QString::fromUtf8(K.Field));
        // Entering the class page derives the package name and description from the database
        // field: DATABASE= wins over DSN=, a string with neither gives an empty name, and a file
        // path with either separator gives its base name with spaces turned into underscores.
        W->EnterPage(pgParseDatabase, pgManualRefs);
        EXPECT_EQ(Find<QLineEdit>("txtPackageName")->text(), QString::fromUtf8(K.Name)) << K.Field;
        EXPECT_EQ(W->Description(), QString::fromUtf8(K.Description)) << K.Field;
    }
}

TEST_F(WizardTest, ClosingAsksAboutUnsavedEdits) {
    W->SetModified(true);
    // With edits marked, the close button asks and No keeps the window open.
    Script.Answers = {QMessageBox::No};
    Click("btnCloseApp");
    EXPECT_TRUE(W->isVisible());
    ASSERT_EQ(Script.Boxes.size(), 1u);
    EXPECT_EQ(Script.Boxes[0].Caption, QStringLiteral("Informatie"));
    EXPECT_EQ(Script.Boxes[0].Text, QStringLiteral("Do you want to exit the Zorbels® Wizard without saving?"));
    EXPECT_EQ(Script.Boxes[0].Buttons, QStringList({"&Ja", "&Nee"}));
    Script.Answers = {QMessageBox::No};
    W->close();  // the title bar asks the same
    EXPECT_TRUE(W->isVisible());
    Script.Answers = {QMessageBox::Yes};
    // Yes lets the window close: three boxes in all, one for each attempt.
    W->close();
    EXPECT_FALSE(W->isVisible());
    EXPECT_EQ(Script.Boxes.size(), 3u);
}

// A log text is filled once: a marker an argument brings along stays.
TEST_F(WizardTest, LogFmtFillsTheTextOnce) {
    TStringList* Lines = new TStringList;
    W->SetLogTarget(Lines);
    // The %2 inside the first argument stays literal because the text is filled in one pass; the
    // second call has no second argument, so its %2 remains.
    W->LogFmt(QStringLiteral("%1|%2"), {QStringLiteral("100%2"), QStringLiteral("b")});
    W->LogFmt(QStringLiteral("%1 and %2"), {QStringLiteral("one")});
    const QStringList Got = Lines->ToStringList();
    W->SetLogTarget(nullptr);
    // The list is freed only after the log target is cleared, so the window holds no pointer to
    // it.
    Lines->Free();
    EXPECT_EQ(Got, (QStringList{QStringLiteral("100%2|b"), QStringLiteral("one and %2")}));
}

// "Replace the classes unit" writes each base file that is missing and
// leaves the one present as it stands.
TEST_F(WizardTest, ReplacingTheClassesUnitWritesEachMissingBaseFile) {
    const QString Dpk = Tmp.filePath(QStringLiteral("x.dpk"));
    const QString H = Tmp.filePath(QStringLiteral("x_base.h")), Cpp = Tmp.filePath(QStringLiteral("x_base.cpp"));
    // The first save writes x.dpk and both base files; the .cpp text is kept for comparison.
    Script.Files.push_back(Dpk);
    W->btnSaveUnitClick();
    ASSERT_TRUE(QFileInfo::exists(H));
    ASSERT_TRUE(QFileInfo::exists(Cpp));
    const auto Text = [](const QString& Path) {
        QFile F(Path);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
    };
    const QByteArray Source = Text(Cpp);
    {
        QFile F(H);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("// edited\r\n");
    }
    ASSERT_TRUE(QFile::remove(Cpp));
    Script.Files.push_back(Dpk);
    Script.Answers.push_back(QMessageBox::No);
    // Answered No, the second save restores the removed .cpp byte for byte and leaves the edited
    // .h as it stands.
    W->btnSaveUnitClick();
    ASSERT_FALSE(Script.Boxes.empty());
    EXPECT_EQ(Text(Cpp), Source);
    EXPECT_EQ(Text(H), QByteArray("// edited\r\n"));
}

}  // namespace
