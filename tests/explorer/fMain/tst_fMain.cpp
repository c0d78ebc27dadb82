// Tests of the main window: start-up state, actions, the recent list in
// the registry stand-in, data windows and the Window menu, the dockable
// windows, the about box and the shut-down order.
#include <QToolBar>
#include <QToolButton>
#include "../ExplorerFixture.h"

#include "PackageLoader.h"
#include "TestSupport.h"
#include "Z_Debug.h"
#include "Z_System.h"
#include "fAppDockWindow.h"
#include "fDataExplorer.h"
#include "fDebugExplorer.h"
#include "fSplash.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace {

using namespace ztest;
using MainWindowTest = ExplorerFixture;

// Starting with no library: title and status set, six fixed File items, a disabled "no recent
// files" placeholder, the data explorer and COM wizard actions disabled, and the class explorer
// docked on the left.
TEST_F(MainWindowTest, FreshStartWithoutArgument) {
    Start();
    EXPECT_EQ(frmMain->windowTitle(), QStringLiteral("Zorbels® Explorer"));
    EXPECT_EQ(Application()->Title(), QStringLiteral("Zorbels® Explorer"));
    EXPECT_EQ(Status(), QStringLiteral("Ready"));
    // Six is the number of File menu items before the recent entries begin.
    EXPECT_EQ(frmMain->FixedFileItemCount, 6);
    EXPECT_EQ(frmMain->miFileNoRecent->text(), QStringLiteral("(no recent files)"));
    EXPECT_TRUE(frmMain->miFileNoRecent->isVisible());
    EXPECT_FALSE(frmMain->miFileNoRecent->isEnabled());
    EXPECT_FALSE(frmMain->actViewDataExplorer->isEnabled());
    EXPECT_FALSE(frmMain->actViewCOMWizard->isEnabled());
    EXPECT_TRUE(frmClassExplorer->isVisible());
    EXPECT_FALSE(frmClassExplorer->isFloating());
    EXPECT_TRUE(frmClassExplorer->Docked());
    EXPECT_EQ(frmMain->dockWidgetArea(frmClassExplorer), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(frmMain->actViewClassExplorer->isChecked());
    EXPECT_EQ(frmMain->actViewClassExplorer->text(), QStringLiteral("Hide &Class Explorer"));
    auto* Label = frmClassExplorer->findChild<QLabel*>(QStringLiteral("lblNoLibrary"));
    ASSERT_NE(Label, nullptr);
    EXPECT_EQ(Label->text(), QStringLiteral("Please select a library to view the Zorbels contents..."));
    EXPECT_TRUE(frmClassExplorer->findChild<QWidget*>(QStringLiteral("pnlNoLibrary"))->isVisible());
    // The stored count already reads "0" after start; the unreadable-list test shows that an
    // unparsable count is rewritten the same way.
    EXPECT_EQ(Ini(QStringLiteral("Recent/Count")).toString(), QStringLiteral("0"));
    EXPECT_TRUE(ZorbelSystemPresent());
    EXPECT_FALSE(DbgReports());
    // The windows the program creates, found by name.
    for (const char* Name : {"frmClassExplorer", "frmCOMWizard", "frmDebugExplorer", "frmHierarchyExplorer", "sbMain",
                             "MdiArea", "ToolBar1", "btnOpen", "btnClassExplorer", "btnDataExplorer", "btnCOMWizard"})
        EXPECT_NE(frmMain->findChild<QWidget*>(QLatin1String(Name)), nullptr) << Name;
    // The debug window exists from start-up but stays hidden until its view action is used.
    EXPECT_TRUE(frmDebugExplorer->isHidden());
}

TEST_F(MainWindowTest, ActionsCarryTheirTextsHintsAndShortcuts) {
    Start();
    struct Case {
        // One row per action: name, caption, status tip and shortcut; an empty shortcut string
        // means none, which is what QKeySequence::toString gives for an empty sequence.
        const char *Name, *Text, *Tip, *Shortcut;
    } Cases[] = {
        {"actFileOpenLibrary", "&Open a Zorbels® library...", "Open another library containing a Zorbels® Class Model", "Ctrl+O"},
        {"actFileCloseLibrary", "Close Library", "Close the current opened Zorbels® Library", ""},
        {"actFileExit", "E&xit", "Close the application", "Alt+F4"},
        {"actHelpAbout", "&About the Zorbels® Explorer...", "Information about the Zorbels® Explorer", ""},
        {"actHelpWWW", "Go To the Zorbels® &Web...", "Go to the Zorbels® Web on the Internet", ""},
        {"actViewClassExplorer", "Hide &Class Explorer", "Click to view/hide the Class Explorer", "F6"},
        {"actViewClassAncestor", "&Ancestor", "Click to view/hide the classname of the ancestor in the Class Explorer", ""},
        {"actViewClassPropValue", "&Value properties", "Click to view/hide value-properties in the Class Explorer", ""},
        {"actViewClassPropList", "&List properties", "Click to view/hide TZorbelList-properties in the Class Explorer", ""},
        {"actViewClassPropItem", "&Zorbel properties", "Click to view/hide TZorbel-properties in the Class Explorer", ""},
        {"actViewDataExplorer", "&Data Explorer...", "Show the Data Explorer", "F8"},
        {"actViewInheritanceExplorer", "Inheritance Explorer", "Show the Inheritance Explorer", "F7"},
        {"actViewCOMWizard", "COM-Wizard...", "Start the Zorbels® COM-Wizard", "F9"},
        {"actViewDebugExplorer", "Debug Explorer", "Click to view/hide the Debug Explorer", ""},
    };
    for (const Case& C : Cases) {
        auto* A = frmMain->findChild<QAction*>(QLatin1String(C.Name));
        ASSERT_NE(A, nullptr) << C.Name;
        EXPECT_EQ(A->text(), QString::fromUtf8(C.Text)) << C.Name;
        EXPECT_EQ(A->statusTip(), QString::fromUtf8(C.Tip)) << C.Name;
        EXPECT_EQ(A->shortcut().toString(), QLatin1String(C.Shortcut)) << C.Name;
    }
    // The class explorer's display options and the inheritance explorer start checked.
    for (const char* Name : {"actViewClassAncestor", "actViewClassPropValue", "actViewClassPropList", "actViewClassPropItem",
                             "actViewInheritanceExplorer"})
        EXPECT_TRUE(frmMain->findChild<QAction*>(QLatin1String(Name))->isChecked()) << Name;
    // Every tool button shows its action's caption as its tool tip, and a
    // picture of the Explorer's own; every window has the Explorer's icon.
    for (QToolButton* B : frmMain->ToolBar1->findChildren<QToolButton*>()) {
        // Buttons that carry no action are skipped; only action buttons must mirror a caption.
        if (!B->defaultAction()) continue;
        QString Caption = B->defaultAction()->text();
        // The expected tip is the caption without mnemonic ampersands and ellipsis: "&Open a …
        // library..." becomes "Open a … library", which the btnOpen check below confirms.
        Caption.remove(QLatin1Char('&')).remove(QStringLiteral("..."));
        EXPECT_EQ(B->toolTip(), Caption) << B->objectName().toStdString();
        EXPECT_FALSE(B->icon().isNull()) << B->objectName().toStdString();
    }
    EXPECT_EQ(frmMain->btnClassExplorer->toolTip(), QStringLiteral("Hide Class Explorer"));
    EXPECT_EQ(frmMain->btnOpen->toolTip(), QStringLiteral("Open a Zorbels® library"));
    EXPECT_FALSE(frmMain->windowIcon().isNull());
    // Equal cache keys mean the same icon instance, not just an equal-looking picture.
    EXPECT_EQ(frmMain->windowIcon().cacheKey(), ExplorerIcon().cacheKey());
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), ExplorerIcon().cacheKey());
    // The main image list: the pictures the actions and the tree use are drawn.
    for (const int I : {0, 1, 2, 5, 6, 7, 8, 9}) EXPECT_FALSE(ilMain(I).pixmap(16, 16).isNull()) << I;
    // The Window menu's fixed items.
    EXPECT_EQ(frmMain->miWindowTile->text(), QStringLiteral("&Tile"));
    EXPECT_EQ(frmMain->miWindowCascade->text(), QStringLiteral("&Cascade"));
    EXPECT_EQ(frmMain->miViewClass->title(), QStringLiteral("&Class Explorer"));
    // The status line follows the application hint.
    SetApplicationHint(QStringLiteral("Selecting library"));
    EXPECT_EQ(Status(), QStringLiteral("Selecting library"));
    SetApplicationHint(QStringLiteral("   "));
    EXPECT_EQ(Status(), QStringLiteral("Ready"));
}

TEST_F(MainWindowTest, OpenDialogCancelledClearsTheHint) {
    Start();
    // An empty answer counts as a cancelled dialog: it is asked once, the hint returns to "Ready"
    // and no library opens.
    Dlg.FileAnswers = {QString()};
    frmMain->actFileOpenLibrary->trigger();
    EXPECT_EQ(Dlg.FileAsked, 1);
    EXPECT_EQ(Status(), QStringLiteral("Ready"));
    EXPECT_TRUE(frmClassExplorer->LibraryName.isEmpty());
    Dlg.FileAnswers = {Package(QStringLiteral("testshop.so"))};
    frmMain->actFileOpenLibrary->trigger();
    EXPECT_EQ(frmClassExplorer->LibraryName, Package(QStringLiteral("testshop.so")));
}

TEST_F(MainWindowTest, DataWindowsAndTheWindowMenu) {
    Start({Package(QStringLiteral("testshop.so"))});
    // The class name is matched ignoring case: "tcustomer" finds TCustomer, and asking again
    // returns the same window instead of adding a second one.
    TfrmDataExplorer* First = frmMain->OpenDataExplorer(QStringLiteral("tcustomer"), true);
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(frmMain->OpenDataExplorer(QStringLiteral("tcustomer"), true), First);
    EXPECT_EQ(frmMain->MdiArea->subWindowList().size(), 1);
    // The caption uses the registered spelling of the class, not the spelling asked for.
    EXPECT_EQ(First->windowTitle(), QStringLiteral("TCustomer - DataExplorer"));
    // Window menu items are named Window followed by their index, which is how this test and the
    // next find them.
    auto* Item = frmMain->miWindow->findChild<QAction*>(QStringLiteral("Window0"));
    ASSERT_NE(Item, nullptr);
    EXPECT_EQ(Item->text(), QStringLiteral("TCustomer - DataExplorer"));
    EXPECT_EQ(frmMain->OpenDataExplorer(QStringLiteral("TNope"), true), nullptr);
    // Opened without showing: the window exists but is hidden and is not added to the MDI area.
    // QPointer lets the test see it being deleted.
    QPointer<TfrmDataExplorer> Hidden = frmMain->OpenDataExplorer(QStringLiteral("TOrder"), false);
    ASSERT_NE(Hidden, nullptr);
    EXPECT_TRUE(Hidden->isHidden());
    EXPECT_EQ(frmMain->MdiArea->subWindowList().size(), 1);

    // Close Library deletes both before the package goes.
    QPointer<TfrmDataExplorer> Shown = First;
    // Closing the library must delete the shown and the hidden window, and their menu item, while
    // the package is still loaded.
    frmMain->actFileCloseLibrary->trigger();
    EXPECT_TRUE(Shown.isNull());
    EXPECT_TRUE(Hidden.isNull());
    EXPECT_EQ(frmMain->miWindow->findChild<QAction*>(QStringLiteral("Window0")), nullptr);
}

TEST_F(MainWindowTest, WindowMenuClickBringsTheWindowToTheFront) {
    Start({Package(QStringLiteral("testshop.so"))});
    TfrmDataExplorer* A = frmMain->OpenDataExplorer(QStringLiteral("TCustomer"), true);
    frmMain->OpenDataExplorer(QStringLiteral("TOrder"), true);
    // Rebuilds the Window menu so Window0 is the first window, A.
    frmMain->UpdateWindowMenu(nullptr);
    auto* Item = frmMain->miWindow->findChild<QAction*>(QStringLiteral("Window0"));
    ASSERT_NE(Item, nullptr);
    Item->trigger();
    EXPECT_EQ(frmMain->MdiArea->activeSubWindow()->widget(), A);
    // A caption changed after the menu was built: nothing happens.
    A->setWindowTitle(QStringLiteral("renamed"));
    frmMain->OpenDataExplorer(QStringLiteral("TOrder"), true);
    auto* Active = frmMain->MdiArea->activeSubWindow();
    Item->trigger();
    EXPECT_EQ(frmMain->MdiArea->activeSubWindow(), Active);
}

TEST_F(MainWindowTest, RecentListKeepsCaseAndOrderAcrossStarts) {
    QTemporaryDir Tmp;
    const QString Shop = Tmp.path() + QStringLiteral("/Shop");
    ASSERT_TRUE(QDir().mkpath(Shop));
    // Two copies of one package under different names, so the recent list can hold two real,
    // openable files.
    ASSERT_TRUE(QFile::copy(Package(QStringLiteral("testshop.so")), Shop + QStringLiteral("/LibA.so")));
    ASSERT_TRUE(QFile::copy(Package(QStringLiteral("testshop.so")), Shop + QStringLiteral("/B.so")));
    Start();
    // Opening LibA again moves it back to the top without adding a duplicate, and the path keeps
    // its case.
    for (const char* Name : {"LibA.so", "B.so", "LibA.so"}) frmClassExplorer->OpenLibrary(Shop + QLatin1Char('/') + QLatin1String(Name));
    const QStringList Expected = {QStringLiteral("&1. ") + Shop + QStringLiteral("/LibA.so"),
                                  QStringLiteral("&2. ") + Shop + QStringLiteral("/B.so")};
    EXPECT_EQ(RecentCaptions(), Expected);
    EXPECT_FALSE(frmMain->miFileNoRecent->isVisible());
    // Stop writes the count and one FileN value per entry; the next Start reads them back in the
    // same order.
    Stop();
    EXPECT_EQ(Ini(QStringLiteral("Recent/Count")).toInt(), 2);
    EXPECT_EQ(Ini(QStringLiteral("Recent/File0")).toString(), Shop + QStringLiteral("/LibA.so"));
    EXPECT_EQ(Ini(QStringLiteral("Recent/File1")).toString(), Shop + QStringLiteral("/B.so"));
    Start();
    EXPECT_EQ(RecentCaptions(), Expected);
    EXPECT_EQ(frmMain->GetRecentFile(0), Shop + QStringLiteral("/LibA.so"));
}

TEST_F(MainWindowTest, UnreadableOrLongerStoredLists) {
    // An unparsable count is read as no entries and stored back as "0".
    SetIni(QStringLiteral("Recent/Count"), QStringLiteral("abc"));
    Start();
    EXPECT_EQ(frmMain->RecentFileCount(), 0);
    EXPECT_EQ(Ini(QStringLiteral("Recent/Count")).toString(), QStringLiteral("0"));
    Stop();

    SetIni(QStringLiteral("Recent/Count"), 5);
    for (int I = 0; I < 5; ++I) SetIni(QStringLiteral("Recent/File%1").arg(I), QStringLiteral("/p/F%1.so").arg(I));
    Start();
    EXPECT_EQ(frmMain->RecentFileCount(), 5);
    EXPECT_EQ(frmMain->GetRecentFile(0), QStringLiteral("/p/F0.so"));
    EXPECT_EQ(frmMain->GetRecentFile(4), QStringLiteral("/p/F4.so"));
    frmMain->ClearRecentFiles();
    EXPECT_TRUE(frmMain->miFileNoRecent->isVisible());
    frmMain->AddRecentFile(QStringLiteral("/p/Y.so"));
    // The path is trimmed, and its ampersand is doubled in the caption so it shows literally
    // instead of marking a mnemonic; the stored value keeps a single ampersand.
    frmMain->AddRecentFile(QStringLiteral("  /p/X&Y.so "));
    EXPECT_EQ(RecentCaptions(), (QStringList{QStringLiteral("&1. /p/X&&Y.so"), QStringLiteral("&2. /p/Y.so")}));
    Stop();
    EXPECT_EQ(Ini(QStringLiteral("Recent/Count")).toInt(), 2);
    EXPECT_EQ(Ini(QStringLiteral("Recent/File0")).toString(), QStringLiteral("/p/X&Y.so"));
    // Only the count and the entries in the list are rewritten; File2 to File4 remain but are
    // ignored while the count is 2.
    for (int I = 2; I < 5; ++I) EXPECT_EQ(Ini(QStringLiteral("Recent/File%1").arg(I)).toString(), QStringLiteral("/p/F%1.so").arg(I));
    Start();
    EXPECT_EQ(frmMain->RecentFileCount(), 2);
    Stop();

    // A count far above the values present reads only those, at once.
    SetIni(QStringLiteral("Recent/Count"), 2000000000);
    Start();
    EXPECT_EQ(frmMain->RecentFileCount(), 5);
}

TEST_F(MainWindowTest, RecentItemOfAMissingFileWarnsAndStays) {
    QTemporaryDir Tmp;
    const QString Path = Tmp.path() + QStringLiteral("/Gone.so");
    Start();
    frmMain->AddRecentFile(Path);
    const QList<QAction*> All = frmMain->mnuFile->actions();
    // The first recent entry is the action right after the placeholder in the File menu.
    QAction* Item = All[All.indexOf(frmMain->miFileNoRecent) + 1];
    Item->trigger();
    ASSERT_EQ(Dlg.Messages.size(), 1);
    EXPECT_EQ(Dlg.Messages[0].Type, TMsgDlgType::mtWarning);
    // The entry stays in the list after the warning, and no library is opened.
    EXPECT_EQ(Dlg.LastText(), QStringLiteral("The file [%1] is not accessible. Either it has been moved or deleted or the network "
                                             "path if not accessible.").arg(Path));
    EXPECT_EQ(frmMain->RecentFileCount(), 1);
    EXPECT_TRUE(frmClassExplorer->LibraryName.isEmpty());
}

TEST_F(MainWindowTest, GetRecentFileOutsideTheListRaises) {
    Start();
    frmMain->AddRecentFile(QStringLiteral("/p/A.so"));
    frmMain->AddRecentFile(QStringLiteral("/p/B.so"));
    // An empty path is not added: the count stays 2.
    frmMain->AddRecentFile(QStringLiteral(""));
    EXPECT_EQ(frmMain->RecentFileCount(), 2);
    // An index outside 0..count-1 raises EListError naming the index; Raised returns the class and
    // message.
    EXPECT_EQ(Raised([] { frmMain->GetRecentFile(2); }), QStringLiteral("EListError: Index out of bounds (2)"));
    EXPECT_EQ(Raised([] { frmMain->GetRecentFile(-1); }), QStringLiteral("EListError: Index out of bounds (-1)"));
    // Adding one that is there moves it to the top.
    frmMain->AddRecentFile(QStringLiteral("/p/A.so"));
    EXPECT_EQ(frmMain->GetRecentFile(0), QStringLiteral("/p/A.so"));
    EXPECT_EQ(frmMain->RecentFileCount(), 2);
}

TEST_F(MainWindowTest, DockableWindowCloseButtonConstraintsAndRememberedWidth) {
    Start();
    TfrmClassExplorer* W = frmClassExplorer;
    // Docked, the window has no minimum height; floating, it gets a minimum of 150 high and 50
    // wide and shows its status bar.
    EXPECT_EQ(W->minimumHeight(), 0);  // docked
    W->setFloating(true);
    Idle();
    EXPECT_FALSE(W->Docked());
    EXPECT_EQ(W->minimumHeight(), 150);
    EXPECT_TRUE(W->sbStatus->isVisibleTo(W));
    auto* Close = W->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_closebutton"));
    ASSERT_NE(Close, nullptr);
    // The dock title bar's close button hides the window and flips the view action to unchecked,
    // with the caption "Show".
    Close->click();
    Idle();
    EXPECT_TRUE(W->isHidden());
    EXPECT_FALSE(frmMain->actViewClassExplorer->isChecked());
    EXPECT_EQ(frmMain->actViewClassExplorer->text(), QStringLiteral("Show &Class Explorer"));
    frmMain->actViewClassExplorer->trigger();  // F6
    Idle();
    EXPECT_FALSE(W->isHidden());
    EXPECT_TRUE(frmMain->actViewClassExplorer->isChecked());

    frmMain->DockWindow(W, Qt::LeftDockWidgetArea);
    Idle();
    EXPECT_TRUE(W->Docked());
    EXPECT_EQ(W->minimumHeight(), 0);
    EXPECT_FALSE(W->sbStatus->isVisibleTo(W));
    W->setFloating(true);
    Idle();
    EXPECT_EQ(W->minimumHeight(), 150);
    EXPECT_EQ(W->minimumWidth(), 50);

    frmMain->DockWindow(W, Qt::LeftDockWidgetArea);
    // Sets the docked width; hiding stores it in DockSizes for the left area, and showing again
    // restores it.
    frmMain->resizeDocks({W}, {260}, Qt::Horizontal);
    Idle();
    const int Width = W->width();
    frmMain->actViewClassExplorer->trigger();
    Idle();
    EXPECT_TRUE(W->isHidden());
    EXPECT_EQ(DockSizes[alLeft], Width);
    frmMain->actViewClassExplorer->trigger();
    Idle();
    EXPECT_EQ(W->width(), Width);

    // Undocking the only window of the left area remembers its width.
    frmMain->resizeDocks({W}, {240}, Qt::Horizontal);
    Idle();
    const int LeftWidth = W->width();
    // Floating the only window of the left area must also store that area's width.
    W->setFloating(true);
    Idle();
    EXPECT_EQ(DockSizes[alLeft], LeftWidth);
    frmMain->DockWindow(W, Qt::LeftDockWidgetArea);
    Idle();
    EXPECT_EQ(W->width(), LeftWidth);

    // A floating window docked by dragging into the empty right area takes
    // that area's remembered width.
    DockSizes[alRight] = 230;
    W->setFloating(true);
    Idle();
    frmMain->addDockWidget(Qt::RightDockWidgetArea, W);
    W->setFloating(false);
    Idle();
    EXPECT_TRUE(W->Docked());
    EXPECT_EQ(W->width(), 230);
    // DockSizes is shared by all tests, so it is reset to the default.
    for (int& Size : DockSizes) Size = DOCK_SIZE_DEFAULT;
}

TEST_F(MainWindowTest, CloseWithoutViewActionBeepsAndStays) {
    // Static, so a lambda with no captures can count the beeps.
    static int Beeps = 0;
    Start();
    SetBeepHandler([] { ++Beeps; });
    // Without a view action, closing must not hide the window: it beeps once and stays shown.
    frmDebugExplorer->ViewAction = nullptr;
    frmDebugExplorer->show();
    Idle();
    frmDebugExplorer->close();
    EXPECT_EQ(Beeps, 1);
    EXPECT_FALSE(frmDebugExplorer->isHidden());
    SetBeepHandler(nullptr);
}

TEST_F(MainWindowTest, AboutBoxIsModalAndEscCloses) {
    Start();
    QString Seen;
    // A zero-delay timer runs once the modal about box's event loop has started: it records the
    // box's name, labels, button and frameless flag, then closes it with Escape, so the trigger
    // below returns.
    QTimer::singleShot(0, [&] {
        QWidget* Box = QApplication::activeModalWidget();
        if (!Box) return;
        Seen = Box->objectName();
        Seen += QLatin1Char('|') + Box->findChild<QLabel*>(QStringLiteral("Label1"))->text();
        Seen += QLatin1Char('|') + Box->findChild<QLabel*>(QStringLiteral("Label2"))->text();
        Seen += QLatin1Char('|') + Box->findChild<QPushButton*>(QStringLiteral("btn"))->text();
        Seen += QLatin1Char('|') + QString::number(Box->windowFlags().testFlag(Qt::FramelessWindowHint));
        QTest::keyClick(Box, Qt::Key_Escape);
    });
    frmMain->actHelpAbout->trigger();
    EXPECT_EQ(Seen, QStringLiteral("frmSplash|Zorbels® Explorer|For more information on Zorbels®, please visit our website at:|&Close|1"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindowTest, AboutBoxMovesWhenItsSurfaceIsDragged) {
    Start();
    TfrmSplash Splash;
    Splash.move(100, 100);
    Splash.show();
    const QPoint Before = Splash.pos();
    // Dragging the surface from (300,60) to (340,90) must move the box by (40,30).
    QTest::mousePress(&Splash, Qt::LeftButton, Qt::NoModifier, QPoint(300, 60));
    QTest::mouseMove(&Splash, QPoint(340, 90));
    QTest::mouseRelease(&Splash, Qt::LeftButton, Qt::NoModifier, QPoint(340, 90));
    EXPECT_EQ(Splash.pos(), Before + QPoint(40, 30));
    // Pressing on the link does not drag.
    const QPoint Still = Splash.pos();
    // Pressing on the link must not start a drag.
    const QPoint OnLink = Splash.lblURL->geometry().center();
    QTest::mousePress(&Splash, Qt::LeftButton, Qt::NoModifier, OnLink);
    QTest::mouseMove(&Splash, OnLink + QPoint(30, 0));
    QTest::mouseRelease(&Splash, Qt::LeftButton, Qt::NoModifier, OnLink + QPoint(30, 0));
    EXPECT_EQ(Splash.pos(), Still);
}

TEST_F(MainWindowTest, WebLinkOpensOnlyHttpAddresses) {
    Start();
    struct Case {
        const char* Setting;
        int Opened;
    } Cases[] = {{"https://x.example/", 1}, {"file:///etc/passwd", 0}, {"javascript:alert(1)", 0}, {"http://", 0}};
    for (const Case& C : Cases) {
        Dlg.Urls.clear();
        SetIni(QStringLiteral("WebAddress"), QLatin1String(C.Setting));
        TfrmSplash Splash;
        Splash.show();
        EXPECT_EQ(Splash.lblURL->text(), QLatin1String(C.Setting));
        QTest::mouseClick(Splash.lblURL, Qt::LeftButton);
        EXPECT_EQ(Dlg.Urls.size(), C.Opened) << C.Setting;
        if (C.Opened) {
            EXPECT_EQ(Dlg.Urls[0].toString(), QLatin1String(C.Setting));
        }
    }
    Dlg.Urls.clear();
    SetIni(QStringLiteral("WebAddress"), QStringLiteral("https://x.example/"));
    // The Help menu's web action follows the same setting and opens the https address once.
    frmMain->actHelpWWW->trigger();
    EXPECT_EQ(Dlg.Urls.size(), 1);
}

TEST_F(MainWindowTest, ClosingTheMainWindowFreesDataWindowsBeforeTheListIsWritten) {
    Start({Package(QStringLiteral("testshop.so"))});
    QList<QPointer<TfrmDataExplorer>> Windows;
    for (const char* Name : {"TCustomer", "TOrder", "TOrderLine"})
        Windows.append(frmMain->OpenDataExplorer(QLatin1String(Name), true));
    EXPECT_EQ(frmMain->MdiArea->subWindowList().size(), 3);
    // Closing the main window deletes every data window; the stored recent count is still 0,
    // because the list is written only when the window is destroyed.
    frmMain->close();
    for (const auto& W : Windows) EXPECT_TRUE(W.isNull());
    EXPECT_EQ(Ini(QStringLiteral("Recent/Count")).toInt(), 0);  // written at destruction
    Stop();
    // Stop destroys the main window, which writes the one recent entry, and unloads the package.
    EXPECT_EQ(Ini(QStringLiteral("Recent/Count")).toInt(), 1);
    EXPECT_FALSE(ModuleLoaded(Package(QStringLiteral("testshop.so"))));
}

TEST_F(MainWindowTest, RegistryErrorsReachTheErrorBoxNeverADestructor) {
    // The registry folder is a file: nothing can be read or written.
    QTemporaryDir Tmp;
    const QString NotAFolder = Tmp.path() + QStringLiteral("/file");
    QFile F(NotAFolder);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.close();
    // The settings folder path points at a plain file, so nothing can be read or written there.
    qputenv(REGISTRY_DIR_ENV, NotAFolder.toLocal8Bit());
    Start();
    // Start reports the failure in exactly one error box.
    ASSERT_EQ(Dlg.Messages.size(), 1);
    EXPECT_EQ(Dlg.Messages[0].Type, TMsgDlgType::mtError);
    EXPECT_TRUE(Dlg.LastText().startsWith(QStringLiteral("Failed to create key")));
    frmMain->AddRecentFile(QStringLiteral("/p/A.so"));
    Stop();
    // The write during Stop must report a second error box instead of letting the failure escape
    // the destructor.
    EXPECT_EQ(Dlg.Messages.size(), 2);
}

}  // namespace
