// The Wizard's pages as a person first sees them: each page reached by the
// page flow over a small SQLite shop, written as a picture at the window's
// first size, at its minimum size and maximised (into ZORBELS_SCREENSHOTS,
// build/tests/screenshots/wizard); at the minimum size every control of the
// page is whole and no two draw over each other, and a generated file shows
// from its top.
#include "WizardFixture.h"

#include <QAbstractItemView>
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QHeaderView>

namespace {

QString ShotsDir() {
    const QString Root = qEnvironmentVariable("ZORBELS_SCREENSHOTS", QDir::temp().filePath(QStringLiteral("zorbels-shots")));
    return Root + QStringLiteral("/wizard");
}

void Settle() {
    for (int I = 0; I < 3; ++I) QCoreApplication::processEvents();
}

// The controls a person reads or uses on the page shown.
QList<QWidget*> Controls(QWidget* Page) {
    QList<QWidget*> L;
    for (QWidget* C : Page->findChildren<QWidget*>()) {
        if (!C->isVisibleTo(Page)) continue;
        if (qobject_cast<QLabel*>(C) || qobject_cast<QLineEdit*>(C) || qobject_cast<QAbstractButton*>(C) ||
            qobject_cast<QComboBox*>(C) || qobject_cast<QAbstractItemView*>(C) || qobject_cast<QPlainTextEdit*>(C) ||
            qobject_cast<QProgressBar*>(C))
            L.append(C);
    }
    // Parts of a control (a combo box's line edit, a view's header) belong to it.
    QList<QWidget*> Top;
    for (QWidget* C : L) {
        bool Inner = false;
        for (QWidget* Other : L)
            if (Other != C && Other->isAncestorOf(C)) Inner = true;
        if (!Inner) Top.append(C);
    }
    return Top;
}

// What is not whole on Page: a control lower than it needs, or two
// controls drawing over each other.
QStringList Problems(QWidget* Page) {
    QStringList P;
    const QList<QWidget*> L = Controls(Page);
    const auto Rect = [Page](QWidget* C) { return QRect(C->mapTo(Page, QPoint(0, 0)), C->size()); };
    for (QWidget* C : L) {
        const int Needs = C->minimumSizeHint().height();
        if (Needs > 0 && C->height() < Needs)
            P << QStringLiteral("%1 is %2 high, needs %3").arg(C->objectName()).arg(C->height()).arg(Needs);
    }
    for (int I = 0; I < L.size(); ++I)
        for (int J = I + 1; J < L.size(); ++J)
            if (Rect(L[I]).intersects(Rect(L[J])))
                P << QStringLiteral("%1 and %2 overlap").arg(L[I]->objectName(), L[J]->objectName());
    return P;
}

class WizardScreenshots : public WizardTest {
protected:
    // Writes the page shown at the first, minimum and maximised sizes and
    // checks it at the minimum size.
    void Shoot(const QString& Name) {
        QWidget* Page = Find<QStackedWidget>("pcWizard")->currentWidget();
        const QDir Dir(ShotsDir());
        W->showNormal();
        W->resize(FFirstSize);
        Settle();
        EXPECT_TRUE(W->grab().save(Dir.filePath(Name + QStringLiteral(".png")))) << Name.toStdString();
        W->resize(W->minimumSize());
        Settle();
        EXPECT_EQ(W->size(), QSize(473, 300));
        EXPECT_TRUE(W->grab().save(Dir.filePath(Name + QStringLiteral("-min.png"))));
        EXPECT_EQ(Problems(Page), QStringList()) << Name.toStdString();
        W->showMaximized();
        W->resize(W->screen()->availableSize());
        Settle();
        EXPECT_TRUE(W->grab().save(Dir.filePath(Name + QStringLiteral("-max.png"))));
        EXPECT_EQ(Problems(Page), QStringList()) << Name.toStdString();
        W->showNormal();
        W->resize(FFirstSize);
        Settle();
    }
    QSize FFirstSize;
};

TEST_F(WizardScreenshots, EveryPageIsWholeAtEverySize) {
    QDir(ShotsDir()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(ShotsDir()));
    FFirstSize = W->size();
    const QString File = Tmp.filePath(QStringLiteral("shop.db"));
    ASSERT_EQ(ztest::MakeSqliteFile(File, QStringLiteral(
        "CREATE TABLE Categories (CategoryID INTEGER PRIMARY KEY AUTOINCREMENT, CategoryName VARCHAR(40),"
        "  Description TEXT);"
        "CREATE TABLE Products (ProductID INTEGER PRIMARY KEY AUTOINCREMENT, ProductName VARCHAR(40) NOT NULL,"
        "  CategoryID INTEGER REFERENCES Categories (CategoryID), QuantityPerUnit VARCHAR(20),"
        "  UnitPrice NUMERIC DEFAULT 0, UnitsInStock INTEGER DEFAULT 0, Discontinued BOOLEAN DEFAULT 0);")),
              QString());
    Shoot(QStringLiteral("page0-introduction"));
    OpenFile(File);
    CheckAll();
    Shoot(QStringLiteral("page1-database"));
    Click("btnForward");
    if (W->PageIndex() == pgParseDatabase) {
        Shoot(QStringLiteral("page2-analysis"));
        Click("btnForward");
    }
    ASSERT_EQ(W->PageIndex(), pgManualRefs);
    auto* Grid = Find<QTableWidget>("gridReferences");
    // The class with the read-only key: its field names and marks are whole.
    auto* Classes = Find<QComboBox>("cmbItemClasses");
    Classes->setCurrentIndex(Classes->findText(QStringLiteral("TCategories")));
    Settle();
    const QString Marked = QStringLiteral("CategoryID (readonly)");
    QFont Bold = Grid->font();
    Bold.setBold(true);
    EXPECT_GE(Grid->columnWidth(0), QFontMetrics(Bold).horizontalAdvance(Marked) + 14);
    Shoot(QStringLiteral("page3-classes"));
    // At the minimum size the grid shows several rows.
    W->resize(W->minimumSize());
    Settle();
    EXPECT_GE(Grid->viewport()->height(), 4 * 18);
    W->resize(FFirstSize);
    Settle();

    // Generating and saving: the source shows from its first line.
    Script.Files.push_back(Tmp.filePath(QStringLiteral("shop.dpk")));
    Click("btnForward");
    ASSERT_EQ(W->PageIndex(), pgShowUnit);
    auto* Unit = Find<QPlainTextEdit>("txtUnit");
    Settle();
    EXPECT_EQ(Unit->verticalScrollBar()->value(), 0);
    EXPECT_EQ(Unit->cursorForPosition(QPoint(2, 2)).blockNumber(), 0);
    Shoot(QStringLiteral("page5-source"));
    Click("btnForward");
    if (W->PageIndex() == pgCompilerOptions) Shoot(QStringLiteral("page6-compiler"));
}

}  // namespace
