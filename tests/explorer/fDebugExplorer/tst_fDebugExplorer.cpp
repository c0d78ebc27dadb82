// Tests of the debug explorer: copying the kernel's report on each tick,
// the on/off switch, clearing, keeping the selection, saving.
#include "../ExplorerFixture.h"

#include "Z_Debug.h"
#include "fDebugExplorer.h"

#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

namespace {

using namespace ztest;

// Fixture for every debug explorer test: SetUp starts the Explorer and triggers the view action,
// so each test begins with the window shown. TearDown switches the kernel report off before the
// base teardown, so a test that turned it on does not leave it on for the next test. D returns the
// global window, Shown reads the list rows top to bottom, and TopRow gives the row under the
// list's top-left pixel.
class DebugExplorerTest : public ExplorerFixture {
protected:
    void SetUp() override {
        ExplorerFixture::SetUp();
        Start();
        frmMain->actViewDebugExplorer->trigger();
        Idle();
    }
    void TearDown() override {
        // Runs before the base teardown so the report switch is off while the Explorer is still
        // up; the fresh-start test in the main window tests expects it off.
        DbgReports(false);
        ExplorerFixture::TearDown();
    }
    static TfrmDebugExplorer* D() { return frmDebugExplorer; }
    static QStringList Shown() {
        QStringList R;
        // Copies every row's text in order; the tests compare its size with expected counts and
        // its last entry with the newest report line.
        for (int I = 0; I < D()->lstMessages->count(); ++I) R << D()->lstMessages->item(I)->text();
        return R;
    }
    // QAbstractItemView::indexAt returns an invalid index, row -1, when no item lies at that
    // point.
    static int TopRow() { return D()->lstMessages->indexAt(QPoint(0, 0)).row(); }
};

TEST_F(DebugExplorerTest, FirstShownListsTheReportAndTheSwitchTurnsItOn) {
    ASSERT_TRUE(D()->isVisible());
    EXPECT_EQ(D()->windowTitle(), QStringLiteral("Debug explorer"));
    // It first floats along the bottom of the main window's work area, as
    // wide as that area: below the menu and tool bar, its lines readable.
    QWidget* Work = frmMain->centralWidget();
    // Global coordinates, because a floating dock window's geometry is given relative to the
    // screen, not the main window.
    const QRect Area(Work->mapToGlobal(QPoint(0, 0)), Work->size());
    EXPECT_TRUE(D()->isFloating());
    EXPECT_TRUE(Area.contains(D()->geometry())) << D()->x() << "," << D()->y() << " " << D()->width() << "x"
                                                << D()->height();
    EXPECT_EQ(D()->width(), Area.width());
    EXPECT_EQ(D()->height(), DEBUG_WINDOW_HEIGHT);
    EXPECT_EQ(D()->tbDebugInfo->toolTip(), QStringLiteral("Turn on Debug Information"));
    // The window's timer is expected to run whenever the window is shown; the end of this test
    // checks that it stops on hide.
    EXPECT_TRUE(D()->tmrMessages->isActive());
    EXPECT_EQ(D()->tmrMessages->interval(), 1000);
    for (const char* Name : {"CoolBar1", "ToolBar1", "tbDebugInfo", "tbSave", "lstMessages", "sbStatus"})
        EXPECT_NE(D()->findChild<QWidget*>(QLatin1String(Name)), nullptr) << Name;
    auto* OnOff = D()->findChild<QAction*>(QStringLiteral("miDebugOnOff"));
    ASSERT_EQ(OnOff, D()->miDebugOnOff);
    EXPECT_EQ(OnOff->text(), QStringLiteral("Turn on Debug &Information"));
    EXPECT_FALSE(OnOff->isChecked());
    EXPECT_EQ(D()->findChild<QAction*>(QStringLiteral("miDebugClear"))->text(), QStringLiteral("&Clear all messages"));
    EXPECT_EQ(D()->findChild<QAction*>(QStringLiteral("miDebugSave"))->text(), QStringLiteral("&Save to file..."));
    // Only the third popup entry's kind is checked here: it must be a separator.
    EXPECT_TRUE(D()->mnuDebug->actions()[2]->isSeparator());

    // The tick handler is called directly rather than waiting for the timer, so each copy from the
    // kernel happens at a known point.
    D()->tmrMessagesTimer();
    ASSERT_FALSE(Shown().isEmpty());
    EXPECT_TRUE(Shown().last().endsWith(QStringLiteral("Debuginformation turned off"))) << Shown().last().toStdString();
    // After a tick the window has taken everything up to one past the kernel's newest line; for
    // example a first index of 3 with 5 lines gives 8.
    EXPECT_EQ(D()->LinesTaken, DbgReportsFirstIndex() + DbgReportsCount());

    // While the report is off nothing new appears.
    const int Before = Shown().size();
    // Written while the report is off, so no row may follow from it.
    DbgReport(QStringLiteral("not reported"));
    D()->tmrMessagesTimer();
    EXPECT_EQ(Shown().size(), Before);

    // Switching on makes the kernel write its own "turned on" line, so the next tick adds exactly
    // one row.
    QTest::mouseClick(D()->tbDebugInfo, Qt::LeftButton);
    EXPECT_TRUE(DbgReports());
    D()->tmrMessagesTimer();
    ASSERT_EQ(Shown().size(), Before + 1);
    EXPECT_TRUE(Shown().last().endsWith(QStringLiteral("Debuginformation turned on")));
    EXPECT_TRUE(Shown().last().contains(QStringLiteral("Zorbels®"))) << Shown().last().toStdString();
    EXPECT_EQ(OnOff->text(), QStringLiteral("Turn off Debug &Information"));
    EXPECT_TRUE(OnOff->isChecked());

    // The popup item switches the same way as the button.
    OnOff->trigger();
    // Triggering the popup item also unchecks the tool button, so button and item never disagree.
    EXPECT_FALSE(DbgReports());
    EXPECT_FALSE(D()->tbDebugInfo->isChecked());
    EXPECT_EQ(OnOff->text(), QStringLiteral("Turn on Debug &Information"));
    EXPECT_FALSE(OnOff->isChecked());

    // The timer runs exactly while the window is shown.
    frmMain->actViewDebugExplorer->trigger();
    Idle();
    EXPECT_FALSE(D()->isVisible());
    EXPECT_FALSE(D()->tmrMessages->isActive());
}

// Clear empties both the rows and the window's own line copy; the "turned off" line written
// afterwards is then the only row.
TEST_F(DebugExplorerTest, ClearingThenSwitchingOffShowsOnlyTheOffLine) {
    QTest::mouseClick(D()->tbDebugInfo, Qt::LeftButton);
    D()->tmrMessagesTimer();
    D()->miDebugClear->trigger();
    EXPECT_TRUE(Shown().isEmpty());
    // ReportLines is the copy the list is reloaded from when the window docks or floats.
    EXPECT_EQ(D()->ReportLines->Count(), 0);
    QTest::mouseClick(D()->tbDebugInfo, Qt::LeftButton);
    D()->tmrMessagesTimer();
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_TRUE(Shown().first().endsWith(QStringLiteral("Debuginformation turned off")));
}

// LinesTaken is above 1 when the kernel buffer is cleared; the next tick must still take the new
// line instead of waiting for the buffer to reach the old count again.
TEST_F(DebugExplorerTest, AClearedKernelBufferIsCopiedFromItsStart) {
    QTest::mouseClick(D()->tbDebugInfo, Qt::LeftButton);
    D()->tmrMessagesTimer();
    ASSERT_GT(D()->LinesTaken, 1);
    DbgReportsClear();
    DbgReport(QStringLiteral("after the clear"));
    D()->tmrMessagesTimer();
    EXPECT_TRUE(Shown().last().endsWith(QStringLiteral("after the clear")));
    EXPECT_EQ(D()->LinesTaken, DbgReportsFirstIndex() + DbgReportsCount());
}

// A clear made elsewhere (an automation client) between two ticks: every
// line written after it is shown, however many lines the window had taken.
TEST_F(DebugExplorerTest, EveryLineWrittenAfterAClearElsewhereIsShown) {
    QTest::mouseClick(D()->tbDebugInfo, Qt::LeftButton);
    D()->tmrMessagesTimer();
    D()->miDebugClear->trigger();
    // Window and kernel are both cleared, so the window's LinesTaken is now larger than anything
    // the kernel holds.
    DbgReportsClear();
    DbgReport(QStringLiteral("one taken"));
    D()->tmrMessagesTimer();
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_TRUE(Shown().first().endsWith(QStringLiteral("one taken")));
    DbgReportsClear();
    QStringList Written;
    for (int I = 1; I <= 4; ++I) {
        DbgReport(QStringLiteral("after the clear %d"), {I});
        QString S;
        // Reads a kernel line back into S; these are the exact texts the window must show after
        // the next tick.
        DbgReports(S, -1);
        Written << S;
    }
    D()->tmrMessagesTimer();
    // The first row is "one taken"; the four lines written after the second clear must all follow
    // it, in order.
    EXPECT_EQ(Shown().mid(1), Written);
    // A partial clear of lines already taken shows nothing twice.
    DbgReportsClearFirst(2);
    DbgReport(QStringLiteral("after the partial clear"));
    D()->tmrMessagesTimer();
    ASSERT_EQ(Shown().size(), 6);
    EXPECT_TRUE(Shown().last().endsWith(QStringLiteral("after the partial clear")));
}

TEST_F(DebugExplorerTest, NewLinesKeepTheSelectedAndTheTopRow) {
    QTest::mouseClick(D()->tbDebugInfo, Qt::LeftButton);
    // Sixty lines, enough that the list scrolls and row 2 can be placed at the top.
    for (int I = 0; I < 60; ++I) DbgReport(QStringLiteral("line %d"), {I});
    D()->tmrMessagesTimer();
    D()->lstMessages->setCurrentRow(3);
    D()->lstMessages->scrollToItem(D()->lstMessages->item(2), QAbstractItemView::PositionAtTop);
    // Lets the scroll take effect before TopRow reads the viewport.
    QCoreApplication::processEvents();
    ASSERT_EQ(TopRow(), 2);
    const int Before = Shown().size();
    // Fifty more lines are appended; selection and scroll position must not jump to the new end.
    for (int I = 0; I < 50; ++I) DbgReport(QStringLiteral("more %d"), {I});
    D()->tmrMessagesTimer();
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown().size(), Before + 50);
    EXPECT_EQ(D()->lstMessages->currentRow(), 3);
    EXPECT_EQ(TopRow(), 2);

    // Docking or floating reloads the list from the copy, keeping both rows.
    D()->setFloating(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(D()->sbStatus->isVisible());
    EXPECT_EQ(Shown().size(), D()->ReportLines->Count());
    EXPECT_EQ(D()->lstMessages->currentRow(), 3);
    EXPECT_EQ(TopRow(), 2);
    D()->setFloating(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(D()->sbStatus->isVisible());
}

TEST_F(DebugExplorerTest, SavingWritesTheListedLinesOrReportsTheFailure) {
    QTest::mouseClick(D()->tbDebugInfo, Qt::LeftButton);
    // A line with non-ASCII characters, so the file must come back identical when read as UTF-8.
    DbgReport(QStringLiteral("Grüße – ünïcode"));
    D()->tmrMessagesTimer();
    QTemporaryDir Tmp;
    const QString Path = Tmp.filePath(QStringLiteral("r.txt"));
    // Queues the path the next save dialog returns; with nothing queued the dialog behaves as
    // cancelled.
    Dlg.FileAnswers << Path;
    D()->miDebugSave->trigger();
    EXPECT_EQ(Dlg.SaveSuffix, QStringLiteral("txt"));
    EXPECT_EQ(Dlg.SaveFilter, QStringLiteral("Text files (*.txt);;All files (*)"));
    EXPECT_TRUE(Dlg.Messages.isEmpty()) << Dlg.LastText().toStdString();
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(F.readAll());
    // The file holds every row, each ended by a newline, including the last.
    EXPECT_EQ(Text, Shown().join(QLatin1Char('\n')) + QLatin1Char('\n'));

    // Cancelling writes nothing.
    D()->miDebugSave->trigger();
    EXPECT_TRUE(Dlg.Messages.isEmpty());

    // A path inside a folder that does not exist cannot be opened: one error box naming the path,
    // and no file left behind.
    const QString Missing = Tmp.filePath(QStringLiteral("missing/r.txt"));
    Dlg.FileAnswers << Missing;
    QTest::mouseClick(D()->tbSave, Qt::LeftButton);
    ASSERT_EQ(Dlg.Messages.size(), 1);
    EXPECT_EQ(Dlg.Messages.first().Type, TMsgDlgType::mtError);
    EXPECT_TRUE(Dlg.LastText().contains(Missing)) << Dlg.LastText().toStdString();
    EXPECT_FALSE(QFile::exists(Missing));
}

}  // namespace
