// Tests of the class explorer: loading and unloading packages, the class
// tree with its filters and recursive nodes, and the failures of loading.
#include "../ExplorerFixture.h"

#include "PackageLoader.h"
#include "Z_Base.h"
#include "Z_Database.h"
#include "Z_DsgnIntf.h"
#include "Z_Cache.h"
#include "Z_System.h"
#include "fHierarchyExplorer.h"

#include <QKeyEvent>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <iostream>

#include <dlfcn.h>

namespace {

using namespace ztest;
using ClassExplorerTest = ExplorerFixture;

// Walks only the direct children of N and returns the first whose column-0 text matches exactly,
// or null, so a test that needs a deeper node must chain calls level by level.
QTreeWidgetItem* Child(QTreeWidgetItem* N, const QString& Text) {
    for (int I = 0; I < N->childCount(); ++I)
        if (N->child(I)->text(0) == Text) return N->child(I);
    return nullptr;
}

// Searches only the top-level class nodes of the class explorer's tree; the text must include the
// ancestor suffix, e.g. "TOrder (TBaseZorbel)", while the ancestor filter is on.
QTreeWidgetItem* Root(const QString& Text) {
    for (int I = 0; I < frmClassExplorer->tvClass->topLevelItemCount(); ++I)
        if (frmClassExplorer->tvClass->topLevelItem(I)->text(0) == Text) return frmClassExplorer->tvClass->topLevelItem(I);
    return nullptr;
}

// The tests expect this as the single child of a node that has not been filled yet, so a match on
// it means the node has not been expanded.
const QString Dummy = QStringLiteral("_dummy");

TEST_F(ClassExplorerTest, RelativeArgumentListsTheClassesAfterTheFirstIdle) {
    const QString Before = QDir::currentPath();
    // The relative argument is resolved against the current folder, which is restored before any
    // check so that LibraryName can be compared with the absolute path from Package().
    QDir::setCurrent(PackagesDir());
    Start({QStringLiteral("testshop.so")});
    QDir::setCurrent(Before);
    const QString Path = Package(QStringLiteral("testshop.so"));
    EXPECT_EQ(frmClassExplorer->LibraryName, Path);
    EXPECT_EQ(RootTexts(), (QStringList{QStringLiteral("TCustomer (TBaseZorbel)"), QStringLiteral("TOrder (TBaseZorbel)"),
                                        QStringLiteral("TOrderLine (TBaseZorbel)")}));
    // Each class node starts with just the placeholder, so its properties are only read when the
    // node is first expanded.
    for (int I = 0; I < 3; ++I) EXPECT_EQ(ChildTexts(frmClassExplorer->tvClass->topLevelItem(I)), QStringList{Dummy});
    EXPECT_EQ(Status(), QStringLiteral("3 item classes found"));
    EXPECT_EQ(frmClassExplorer->windowTitle(), QStringLiteral("testshop.so - Zorbels® Explorer"));
    EXPECT_EQ(Application()->Title(), QStringLiteral("testshop.so - Zorbels® Explorer"));
    EXPECT_TRUE(frmMain->actViewDataExplorer->isEnabled());
    EXPECT_TRUE(frmMain->actViewCOMWizard->isEnabled());
    // Recent entries are captioned "&<n>. <path>", numbered from 1.
    EXPECT_EQ(RecentCaptions(), QStringList{QStringLiteral("&1. ") + Path});
    EXPECT_EQ(frmMain->actViewDataExplorer->text(), QStringLiteral("&Explore TCustomer's data..."));
    EXPECT_EQ(frmMain->actViewDataExplorer->statusTip(),
              QStringLiteral("Shows the DataExplorer for viewing data of the TCustomer class"));
    EXPECT_FALSE(frmClassExplorer->pnlNoLibrary->isVisible());
    EXPECT_TRUE(frmClassExplorer->tvClass->isEnabled());
    EXPECT_EQ(frmClassExplorer->ClassCount(), 3);
    EXPECT_EQ(frmClassExplorer->ClassNameAt(1), QStringLiteral("TOrder"));
    EXPECT_EQ(frmClassExplorer->SelectedClassName(), QStringLiteral("TCustomer"));
    // The hierarchy explorer is expected to rebuild at least once when the library opens.
    EXPECT_GE(frmHierarchyExplorer->RebuildCount, 1);
    EXPECT_TRUE(Dlg.Messages.isEmpty());
    // Its recent item names the open library: nothing happens.
    const QList<QAction*> All = frmMain->mnuFile->actions();
    // The recent-file actions follow miFileNoRecent in the File menu, so the one right after it is
    // entry 1.
    All[All.indexOf(frmMain->miFileNoRecent) + 1]->trigger();
    EXPECT_TRUE(Dlg.Messages.isEmpty());
    EXPECT_NE(frmClassExplorer->PackageHandle, nullptr);
    EXPECT_FALSE(frmClassExplorer->RescanPending);
    // Opening it again does nothing at all.
    frmMain->ClearRecentFiles();
    // The recent list is emptied first so that any real reopen would add the path back; a count of
    // 0 shows OpenLibrary skipped a library that is already open.
    frmClassExplorer->OpenLibrary(Path);
    EXPECT_EQ(frmMain->RecentFileCount(), 0);
}

// Each view filter changes which properties a class node lists, and the column width follows the
// deepest visible entry.
TEST_F(ClassExplorerTest, ExpandingShowsPropertiesThroughTheFilters) {
    Start({Package(QStringLiteral("testshop.so"))});
    QTreeWidgetItem* Order = Root(QStringLiteral("TOrder (TBaseZorbel)"));
    ASSERT_NE(Order, nullptr);
    Order->setExpanded(true);
    EXPECT_EQ(ChildTexts(Order), (QStringList{QStringLiteral("Customer: TCustomer (TBaseZorbel)"),
                                              QStringLiteral("Lines[..]: TOrderLine"), QStringLiteral("OrderDate: TDateTime")}));
    QTreeWidgetItem* Customer = Child(Order, QStringLiteral("Customer: TCustomer (TBaseZorbel)"));
    Customer->setExpanded(true);
    EXPECT_EQ(ChildTexts(Customer), (QStringList{QStringLiteral("Name: String"), QStringLiteral("Orders[..]: TOrder")}));
    QTreeWidgetItem* Orders = Child(Customer, QStringLiteral("Orders[..]: TOrder"));
    // Both Orders here and Order under Lines point back to TOrder, which is already higher up the
    // branch; the test expects such nodes grey (C0,C0,C0), while Customer keeps the normal colour.
    EXPECT_EQ(Orders->foreground(0).color(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_NE(Customer->foreground(0).color(), QColor(0xC0, 0xC0, 0xC0));
    // Lines is a list node, expandable; its item class repeats nothing yet.
    QTreeWidgetItem* Lines = Child(Order, QStringLiteral("Lines[..]: TOrderLine"));
    EXPECT_EQ(ChildTexts(Lines), QStringList{Dummy});
    Lines->setExpanded(true);  // sorted without regard to case
    EXPECT_EQ(ChildTexts(Lines), (QStringList{QStringLiteral("comment: String"), QStringLiteral("Order: TOrder (TBaseZorbel)"),
                                              QStringLiteral("Qty: Integer")}));
    EXPECT_EQ(Child(Lines, QStringLiteral("Order: TOrder (TBaseZorbel)"))->foreground(0).color(), QColor(0xC0, 0xC0, 0xC0));
    // The column is as wide as its widest entry: a narrow window scrolls
    // sideways instead of cutting "Order: TOrder (TBaseZorbel)".
    QTreeWidget* Tree = frmClassExplorer->tvClass;
    QCoreApplication::processEvents();
    const QTreeWidgetItem* Deep = Child(Lines, QStringLiteral("Order: TOrder (TBaseZorbel)"));
    const QRect Text = Tree->visualItemRect(Deep);
    // The column must be at least as wide as the item's left edge, which includes its indent, plus
    // the pixel width of its text.
    EXPECT_GE(Tree->columnWidth(0), Text.left() + Tree->fontMetrics().horizontalAdvance(Deep->text(0)));
    // The window is narrower than that text, so the tree must scroll sideways instead of cutting
    // the column at the viewport.
    EXPECT_GT(Tree->columnWidth(0), Tree->viewport()->width());
    EXPECT_TRUE(Tree->horizontalScrollBar()->isVisible());

    // With the value-property filter off, OrderDate (a TDateTime) is no longer listed.
    frmMain->actViewClassPropValue->trigger();
    EXPECT_FALSE(frmMain->actViewClassPropValue->isChecked());
    Order = Root(QStringLiteral("TOrder (TBaseZorbel)"));
    // Collapsing and expanding again makes the node refill its children with the new filter,
    // leaving only Customer and Lines.
    Order->setExpanded(false);
    Order->setExpanded(true);
    EXPECT_EQ(ChildTexts(Order),
              (QStringList{QStringLiteral("Customer: TCustomer (TBaseZorbel)"), QStringLiteral("Lines[..]: TOrderLine")}));
    Idle();  // the filter action asked for a rebuild

    // The ancestor filter is checked in two steps: right after the trigger the old "(TBaseZorbel)"
    // captions are still there, and only after Idle() are the roots rebuilt without them.
    frmMain->actViewClassAncestor->trigger();
    EXPECT_TRUE(Root(QStringLiteral("TOrder (TBaseZorbel)")) != nullptr);  // not before the idle moment
    Idle();
    EXPECT_EQ(RootTexts(), (QStringList{QStringLiteral("TCustomer"), QStringLiteral("TOrder"), QStringLiteral("TOrderLine")}));
    // Object and list filters.
    frmMain->actViewClassPropItem->trigger();
    Idle();
    Root(QStringLiteral("TOrder"))->setExpanded(true);
    EXPECT_EQ(ChildTexts(Root(QStringLiteral("TOrder"))), QStringList{QStringLiteral("Lines[..]: TOrderLine")});
    frmMain->actViewClassPropList->trigger();
    Idle();
    Root(QStringLiteral("TOrder"))->setExpanded(true);
    EXPECT_TRUE(ChildTexts(Root(QStringLiteral("TOrder"))).isEmpty());
}

// Keypad * expands a whole branch, but stops at nodes whose class already appears above them.
TEST_F(ClassExplorerTest, KeypadStarExpandsUpToRecursiveNodes) {
    Start({Package(QStringLiteral("testshop.so"))});
    QTreeWidgetItem* Order = Root(QStringLiteral("TOrder (TBaseZorbel)"));
    frmClassExplorer->tvClass->setCurrentItem(Order);
    // The key works on the current item, so TOrder is selected first; ExpandingAll is already true
    // when keyClick returns, before any Idle().
    QTest::keyClick(frmClassExplorer->tvClass, Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_TRUE(frmClassExplorer->ExpandingAll);
    QTreeWidgetItem* Customer = Child(Order, QStringLiteral("Customer: TCustomer (TBaseZorbel)"));
    QTreeWidgetItem* Lines = Child(Order, QStringLiteral("Lines[..]: TOrderLine"));
    ASSERT_NE(Customer, nullptr);
    ASSERT_NE(Lines, nullptr);
    EXPECT_TRUE(Order->isExpanded());
    EXPECT_TRUE(Customer->isExpanded());
    EXPECT_TRUE(Lines->isExpanded());
    QTreeWidgetItem* Orders = Child(Customer, QStringLiteral("Orders[..]: TOrder"));
    QTreeWidgetItem* OrderOfLine = Child(Lines, QStringLiteral("Order: TOrder (TBaseZorbel)"));
    ASSERT_NE(Orders, nullptr);
    ASSERT_NE(OrderOfLine, nullptr);
    // Orders and Order-of-line lead back to TOrder; they stay collapsed with only the placeholder,
    // which keeps the expand-all from going round the TOrder–TCustomer loop.
    EXPECT_FALSE(Orders->isExpanded());
    EXPECT_FALSE(OrderOfLine->isExpanded());
    EXPECT_EQ(ChildTexts(Orders), QStringList{Dummy});
    EXPECT_EQ(ChildTexts(OrderOfLine), QStringList{Dummy});
    Idle();
    EXPECT_FALSE(frmClassExplorer->ExpandingAll);
    // Once the expand-all has finished, painting of the tree must be switched back on.
    EXPECT_TRUE(frmClassExplorer->tvClass->updatesEnabled());
    // Outside an expand-all a recursive node expands.
    Orders->setExpanded(true);
    // A manual expand of the same recursive node fills it, so only an expand-all skips such nodes.
    EXPECT_NE(ChildTexts(Orders), QStringList{Dummy});
}

TEST_F(ClassExplorerTest, EscStopsFillingUntilTheNextIdle) {
    Start({Package(QStringLiteral("testshop.so"))});
    // Esc sets CancelRequested at once; while it is set, expanding leaves the placeholder in
    // place, and the next Idle() clears the flag.
    QTest::keyClick(frmClassExplorer->tvClass, Qt::Key_Escape);
    EXPECT_TRUE(frmClassExplorer->CancelRequested);
    QTreeWidgetItem* Order = Root(QStringLiteral("TOrder (TBaseZorbel)"));
    Order->setExpanded(true);
    EXPECT_EQ(ChildTexts(Order), QStringList{Dummy});
    Idle();
    EXPECT_FALSE(frmClassExplorer->CancelRequested);
    Order->setExpanded(false);
    Order->setExpanded(true);
    EXPECT_EQ(ChildTexts(Order).size(), 3);
}

TEST_F(ClassExplorerTest, PackageWithoutConnectionDisablesTheDataExplorer) {
    Start({Package(QStringLiteral("testshop.so"))});
    EXPECT_TRUE(frmMain->actViewDataExplorer->isEnabled());
    frmClassExplorer->OpenLibrary(Package(QStringLiteral("testnoconn.so")));
    ASSERT_EQ(Dlg.Messages.size(), 1);
    EXPECT_EQ(Dlg.Messages[0].Type, TMsgDlgType::mtInformation);
    EXPECT_EQ(Dlg.LastText(), QStringLiteral("This library does not contain a database-alias or other database connection "
                                             "from itself. Therefore, you cannot use the DataExplorer feature for this library."));
    EXPECT_FALSE(frmMain->actViewDataExplorer->isEnabled());
    EXPECT_FALSE(ModuleLoaded(Package(QStringLiteral("testshop.so"))));
    Idle();
    // The tree is rebuilt only at the idle moment, after which the test expects three classes from
    // the new package.
    EXPECT_EQ(frmClassExplorer->ClassCount(), 3);
}

// The package's initialization fails with "boom"; the explorer reports it as a warning and leaves
// no title, status, handle, recent entry or registered class behind.
TEST_F(ClassExplorerTest, FailingInitializationLeavesNothing) {
    Start();
    const QString Path = Package(QStringLiteral("testbadinit.so"));
    frmClassExplorer->OpenLibrary(Path);
    ASSERT_EQ(Dlg.Messages.size(), 1);
    EXPECT_EQ(Dlg.Messages[0].Type, TMsgDlgType::mtWarning);
    EXPECT_EQ(Dlg.LastText(), QStringLiteral("This library cannot be loaded because of the following error:\nboom\nPlease "
                                             "select another library to view."));
    EXPECT_EQ(frmClassExplorer->windowTitle(), QStringLiteral("Kestrum Class Explorer"));
    EXPECT_EQ(Application()->Title(), QStringLiteral("Kestrum Class Explorer"));
    EXPECT_EQ(Status(), QStringLiteral("Error loading library \"%1\"...").arg(Path));
    EXPECT_TRUE(frmClassExplorer->pnlNoLibrary->isVisible());
    EXPECT_TRUE(frmClassExplorer->LibraryName.isEmpty());
    EXPECT_EQ(frmClassExplorer->PackageHandle, nullptr);
    // The module must be unmapped as well, not just forgotten by the explorer.
    EXPECT_FALSE(ModuleLoaded(Path));
    EXPECT_EQ(frmMain->RecentFileCount(), 0);
    EXPECT_FALSE(frmMain->actViewCOMWizard->isEnabled());
    Idle();
    EXPECT_EQ(frmClassExplorer->ClassCount(), 0);
    // No class stays registered from the failed initialization.
    EXPECT_EQ(ZGetRegisteredClassCount(), 0);
}

TEST_F(ClassExplorerTest, LibraryFailuresShowTheLoadersText) {
    Start();
    struct Case {
        const char* File;
        const char* Text;
    } Cases[] = {{"notapackage.so", "undefined symbol: ZorbelsPackageInitialize"}, {"missing.so", "No such file or directory"}};
    for (const Case& C : Cases) {
        Dlg.Messages.clear();
        const QString Path = Package(QLatin1String(C.File));
        frmClassExplorer->OpenLibrary(Path);
        ASSERT_EQ(Dlg.Messages.size(), 1) << C.File;
        const QString Text = Dlg.LastText();
        EXPECT_TRUE(Text.startsWith(QStringLiteral("This library cannot be loaded because of the following error:\n"))) << C.File;
        EXPECT_TRUE(Text.endsWith(QStringLiteral("\nPlease select another library to view."))) << C.File;
        EXPECT_TRUE(Text.contains(QLatin1String(C.Text))) << Text.toStdString();
        EXPECT_FALSE(ModuleLoaded(Path)) << C.File;
    }
}

TEST_F(ClassExplorerTest, StartWithTwoArgumentsOpensAtOnceEvenAMissingFile) {
    const QString Missing = Package(QStringLiteral("missing.so"));
    // CreateExplorerWindows is called directly instead of Start() so the dialog record can be
    // checked before the main window is shown.
    CreateExplorerWindows({Missing, QStringLiteral("second")});
    // Before the main window shows: the failure message is there already.
    ASSERT_EQ(Dlg.Messages.size(), 1);
    EXPECT_TRUE(Dlg.LastText().contains(QStringLiteral("No such file or directory")));
    QApplication::setQuitOnLastWindowClosed(false);
    frmMain->show();
    Idle();
    // With two arguments the library is opened when the windows are created; the attempt made when
    // the window shows does not retry a missing file, so no second message appears.
    EXPECT_EQ(Dlg.Messages.size(), 1);  // the show-time attempt skips a missing file
    Stop();
    Dlg.Messages.clear();
    // With one missing argument nothing is opened and no message is shown, whether at creation or
    // at show time.
    Start({Missing});  // one argument, missing: nothing opened, nothing shown
    EXPECT_TRUE(Dlg.Messages.isEmpty());
    EXPECT_TRUE(frmClassExplorer->LibraryName.isEmpty());
}

// Closing unregisters every class, unmaps the package, clears the connection and user name, and
// empties the tree at the next idle moment.
TEST_F(ClassExplorerTest, CloseLibraryUnloadsAndForgetsTheConnection) {
    Start({Package(QStringLiteral("testshop.so"))});
    TZorbelClass Customer = ZFindZorbelClass(QStringLiteral("TCustomer"));
    ASSERT_NE(Customer, nullptr);
    const QString Copied = Customer->ClassName();
    // Until class records own their names, a copy shares the package's bytes.
    const bool SharesPackageBytes = PackageContains(frmClassExplorer->PackageHandle, Copied.constData());
    // OwnText gives an independent copy, which must still read "TCustomer" after the close.
    const QString OwnCopy = OwnText(Copied);
    frmMain->actFileCloseLibrary->trigger();
    EXPECT_EQ(ZGetRegisteredClassCount(), 0);
    EXPECT_FALSE(ModuleLoaded(Package(QStringLiteral("testshop.so"))));
    EXPECT_TRUE(Z_DBConnection.isEmpty());
    EXPECT_TRUE(Z_DBUsername.isEmpty());
    EXPECT_EQ(OwnCopy, QStringLiteral("TCustomer"));
    if (!SharesPackageBytes)
        EXPECT_EQ(Copied, QStringLiteral("TCustomer"));
    else
        std::cout << "[ NOTE ] class names still share the package's bytes; the copy is not read\n";
    // ClassCount still reports the old three classes until Idle() rebuilds the tree.
    EXPECT_EQ(frmClassExplorer->ClassCount(), 3);  // until the idle moment
    Idle();
    EXPECT_EQ(frmClassExplorer->ClassCount(), 0);
    EXPECT_EQ(Status(), QStringLiteral("No Library selected"));
    EXPECT_TRUE(frmClassExplorer->pnlNoLibrary->isVisible());
    EXPECT_FALSE(frmMain->actViewCOMWizard->isEnabled());
    // After the close the DataExplorer action is enabled again, and the window title keeps the
    // last library's name.
    EXPECT_TRUE(frmMain->actViewDataExplorer->isEnabled());
    EXPECT_EQ(frmClassExplorer->windowTitle(), QStringLiteral("testshop.so - Zorbels® Explorer"));
    EXPECT_EQ(frmClassExplorer->SelectedClassName(), QString());
}

// testempty.so registers no classes, so the no-classes panel covers the tree.
TEST_F(ClassExplorerTest, PackageWithoutClassesAndAlreadyLoadedModules) {
    Start({Package(QStringLiteral("testempty.so"))});
    EXPECT_TRUE(frmClassExplorer->pnlNoClasses->isVisible());
    EXPECT_EQ(Status(), QStringLiteral("No item classes found"));
    // A module the process holds already (the kernel itself) is not loaded again.
    Dl_info Info{};
    // dladdr finds the shared object that holds ZGetRegisteredClassCount; opening that file is
    // recognized as already loaded, so no package handle is taken but LibraryName records the
    // path.
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&ZGetRegisteredClassCount), &Info), 0);
    const QString Kernel = QFileInfo(QString::fromLocal8Bit(Info.dli_fname)).absoluteFilePath();
    frmClassExplorer->OpenLibrary(Kernel);
    EXPECT_EQ(frmClassExplorer->PackageHandle, nullptr);
    EXPECT_EQ(Status(), QStringLiteral("Library \"%1\" already loaded...").arg(Kernel));
    EXPECT_EQ(frmClassExplorer->LibraryName, Kernel);
    // An empty name closes the current library; a module the explorer did not load itself must
    // stay mapped afterwards.
    frmClassExplorer->OpenLibrary(QString());
    EXPECT_TRUE(ModuleLoaded(Kernel));
}

TEST_F(ClassExplorerTest, FindClassNodeFillsThePlaceholder) {
    Start({Package(QStringLiteral("testshop.so"))});
    // The lookup ignores surrounding spaces and case, and fills the found node, so it has three
    // children instead of the placeholder.
    QTreeWidgetItem* Node = frmClassExplorer->FindClassNode(QStringLiteral(" torder "));
    ASSERT_NE(Node, nullptr);
    EXPECT_EQ(Node->text(0), QStringLiteral("TOrder (TBaseZorbel)"));
    EXPECT_EQ(Node->childCount(), 3);
    EXPECT_EQ(frmClassExplorer->FindClassNode(QStringLiteral("TNope")), nullptr);
    // A double click on the cover label asks for a library.
    frmClassExplorer->OpenLibrary(QString());
    Idle();
    QTest::mouseDClick(frmClassExplorer->lblNoLibrary, Qt::LeftButton);
    EXPECT_EQ(Dlg.FileAsked, 1);
}

TEST_F(ClassExplorerTest, LiveListOfThePackageKeepsItMapped) {
    // The copy gives the package a path of its own, so whether this module stays mapped is checked
    // apart from testshop.so.
    QTemporaryDir Tmp;
    const QString Copy = Tmp.path() + QStringLiteral("/ShopCopy.so");
    ASSERT_TRUE(QFile::copy(Package(QStringLiteral("testshop.so")), Copy));
    Start({Copy});
    // A list made from the package's TOrder classes stays alive through the close; the close still
    // unregisters the classes but keeps the module mapped and reports an error naming the path.
    TZorbelList* List = NewZorbelList(ZFindZorbelListClass(QStringLiteral("TOrder")),
                                      ZFindZorbelClass(QStringLiteral("TOrder")), nullptr);
    frmMain->actFileCloseLibrary->trigger();
    ASSERT_EQ(Dlg.Messages.size(), 1);
    EXPECT_EQ(Dlg.Messages[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(Dlg.LastText(), QStringLiteral("The library \"%1\" stays loaded: its classes are still in use.").arg(Copy));
    EXPECT_TRUE(ModuleLoaded(Copy));  // the list's class is still there to be freed
    EXPECT_EQ(ZGetRegisteredClassCount(), 0);
    // The list's class is still readable after the close because the module was not unmapped.
    EXPECT_EQ(List->ClassName(), QStringLiteral("TOrderList"));
    EXPECT_TRUE(FreeZorbelList(List, false));
}

TEST_F(ClassExplorerTest, EmptiedClassCacheGoesWithItsClass) {
    QTemporaryDir Tmp;
    const QString Copy = Tmp.path() + QStringLiteral("/ShopCached.so");
    ASSERT_TRUE(QFile::copy(Package(QStringLiteral("testshop.so")), Copy));
    Start({Copy});
    // A class cache the package's class once had (its objects are gone):
    // unregistering the class drops it, so the package can leave.
    const int Before = ZorbelSystem()->Cache()->ClassCacheCount();
    ZorbelSystem()->Cache()->Add(ZFindZorbelClass(QStringLiteral("TCustomer")));
    frmMain->actFileCloseLibrary->trigger();
    EXPECT_TRUE(Dlg.Messages.empty()) << Dlg.LastText().toStdString();
    EXPECT_FALSE(ModuleLoaded(Copy));
    EXPECT_EQ(ZorbelSystem()->Cache()->ClassCacheCount(), Before);
}

// The package's finalization raises "fini boom": the first close shows it as an error and keeps
// the library name, handle and mapping unchanged.
TEST_F(ClassExplorerTest, RaisingFinalizationKeepsTheLibrary) {
    const QString Path = Package(QStringLiteral("testbadfini.so"));
    Start({Path});
    TPackageHandle Handle = frmClassExplorer->PackageHandle;
    ASSERT_NE(Handle, nullptr);
    frmMain->actFileCloseLibrary->trigger();
    ASSERT_EQ(Dlg.Messages.size(), 1);
    EXPECT_EQ(Dlg.Messages[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(Dlg.LastText(), QStringLiteral("fini boom"));
    EXPECT_EQ(frmClassExplorer->LibraryName, Path);
    EXPECT_EQ(frmClassExplorer->PackageHandle, Handle);
    EXPECT_TRUE(ModuleLoaded(Path));
    // Its units finalized once; the next close unmaps it.
    frmMain->actFileCloseLibrary->trigger();
    EXPECT_EQ(Dlg.Messages.size(), 1);
    EXPECT_TRUE(frmClassExplorer->LibraryName.isEmpty());
    EXPECT_FALSE(ModuleLoaded(Path));
}

}  // namespace
