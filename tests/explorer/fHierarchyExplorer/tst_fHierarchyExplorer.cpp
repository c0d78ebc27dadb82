// Tests of the hierarchy explorer: the tree built from the class explorer's
// roots, its layout, the centring in the client area and the painted boxes
// and connectors.
#include "../ExplorerFixture.h"

#include "Classes.h"
#include "fHierarchyExplorer.h"

#include <QFontMetrics>
#include <QImage>
#include <QScrollArea>

namespace {

using namespace ztest;

class HierarchyExplorerTest : public ExplorerFixture {
protected:
    // Starts the Explorer with Name loaded and the hierarchy window shown.
    void Open(const QString& Name) {
        Start();
        if (!Name.isEmpty()) frmClassExplorer->OpenLibrary(Package(Name));
        Idle();
        frmMain->actViewInheritanceExplorer->trigger();
        Idle();
        ASSERT_TRUE(frmHierarchyExplorer->isVisible());
    }
    static TfrmHierarchyExplorer* H() { return frmHierarchyExplorer; }
    static THierarchy* Node(const char* Name) { return H()->FindHierarchyNode(QLatin1String(Name)); }
    static QStringList Names(const THierarchy* N) {
        QStringList R;
        for (const auto& C : N->Children) R << C->Name;
        return R;
    }
    static int CountNodes(const THierarchy* N, const QString& Name) {
        if (!N) return 0;
        int Count = N->Name == Name ? 1 : 0;
        for (const auto& C : N->Children) Count += CountNodes(C.get(), Name);
        return Count;
    }
    // Makes the window float with a client area (viewport) of Size.
    static void SetClientSize(QSize Size) {
        H()->setFloating(true);
        for (int Try = 0; Try < 3 && H()->ScrollBox->viewport()->size() != Size; ++Try) {
            const QSize Extra = H()->size() - H()->ScrollBox->viewport()->size();
            H()->resize(Size + Extra);
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(H()->ScrollBox->viewport()->size(), Size);
    }
};

TEST_F(HierarchyExplorerTest, NoLibraryLeavesTheDiagramEmptyAndTheDisplayFillsTheClientArea) {
    Open(QString());
    EXPECT_EQ(H()->windowTitle(), QStringLiteral("Hierarchy Explorer"));
    EXPECT_EQ(H()->Root, nullptr);
    EXPECT_EQ(H()->Display->size(), H()->ScrollBox->viewport()->size());
    EXPECT_EQ(H()->findChild<QWidget*>(QStringLiteral("Display")), H()->Display);
}

// One box per ancestor of the model classes, from TObject on, each at Y 40
// and right of its parent; the three model classes at Y 10, 40 and 70.
void CheckChain(const QStringList& Chain) {
    ASSERT_NE(frmHierarchyExplorer->Root, nullptr);
    EXPECT_EQ(frmHierarchyExplorer->Root->Name, QStringLiteral("TObject"));
    const THierarchy* Prev = nullptr;
    for (const QString& Name : Chain) {
        const THierarchy* N = frmHierarchyExplorer->FindHierarchyNode(Name);
        ASSERT_NE(N, nullptr) << Name.toStdString();
        EXPECT_EQ(N->Y, 40) << Name.toStdString();
        if (Prev) {
            EXPECT_EQ(N->X, Prev->X + frmHierarchyExplorer->NodeWidth(Prev) + 20) << Name.toStdString();
        }
        Prev = N;
    }
    EXPECT_EQ(frmHierarchyExplorer->Root->X, 20);
    ASSERT_EQ(Prev->Children.size(), 3u);
    const int Ys[] = {10, 40, 70};
    const char* Names[] = {"TCustomer", "TOrder", "TOrderLine"};
    for (int I = 0; I < 3; ++I) {
        const THierarchy* C = Prev->Children[size_t(I)].get();
        EXPECT_EQ(C->Name, QLatin1String(Names[I]));
        EXPECT_EQ(C->Y, Ys[I]) << C->Name.toStdString();
        EXPECT_EQ(C->X, Prev->X + frmHierarchyExplorer->NodeWidth(Prev) + 20);
        EXPECT_TRUE(C->Children.empty());
    }
}

TEST_F(HierarchyExplorerTest, EachModelClassChainsToTObjectAndChildrenSitRightOfTheirParents) {
    Open(QStringLiteral("testshop.so"));
    ASSERT_NE(H()->Root, nullptr);
    CheckChain({"TObject", "TPersistent", "TZorbel", "TBaseZorbel"});
    for (const char* Name : {"TObject", "TPersistent", "TZorbel", "TBaseZorbel"})
        EXPECT_EQ(CountNodes(H()->Root.get(), QLatin1String(Name)), 1) << Name;
    EXPECT_EQ(H()->NodeWidth(Node("TOrder")), QFontMetrics(H()->Display->font()).horizontalAdvance(QStringLiteral("TOrder")) + 10);
    EXPECT_EQ(H()->NodeHeight(H()->Root.get()), 80);
    EXPECT_EQ(H()->NodeHeight(nullptr), 0);
    EXPECT_EQ(H()->SubtreeWidth(nullptr), 0);
}

TEST_F(HierarchyExplorerTest, TheDatabaseBoundShopChainsThroughTheBasePackage) {
    Open(QStringLiteral("testshopdb.so"));
    CheckChain({"TObject", "TPersistent", "TZorbel", "TDBZorbel", "TDBPackageZorbel", "TBDEZorbel", "TBaseZorbel"});
}

TEST_F(HierarchyExplorerTest, SharedBaseBandsAParenthesisedNameAndAClassThatIsAlsoAnAncestor) {
    Open(QStringLiteral("testhier.so"));
    ASSERT_NE(Node("TZeta"), nullptr);
    // TZeta is a model class and the parent of two others: drawn once.
    EXPECT_EQ(CountNodes(H()->Root.get(), QStringLiteral("TZeta")), 1);
    EXPECT_EQ(Names(Node("TZeta")), (QStringList{QStringLiteral("TAlpha"), QStringLiteral("TBeta")}));
    EXPECT_EQ(H()->NodeHeight(Node("TZeta")), 50);
    EXPECT_EQ(Node("TAlpha")->Y - (Node("TZeta")->Y - 25), 10);
    EXPECT_EQ(Node("TBeta")->Y - (Node("TZeta")->Y - 25), 40);
    ASSERT_NE(Node("TOdd(1)"), nullptr);
    EXPECT_EQ(Names(Node("TOdd(1)")), QStringList{QStringLiteral("TQuirk")});
    EXPECT_EQ(Names(Node("TBaseZorbel")), (QStringList{QStringLiteral("TZeta"), QStringLiteral("TOdd(1)")}));
    // The box is as wide as the whole name; only "TOdd" is drawn in it.
    EXPECT_EQ(H()->NodeWidth(Node("TOdd(1)")),
              QFontMetrics(H()->Display->font()).horizontalAdvance(QStringLiteral("TOdd(1)")) + 10);

    // A name that is not registered (after a library switch, before the
    // class explorer's rescan) adds nothing and raises nothing.
    const int Before = CountNodes(H()->Root.get(), QStringLiteral("TObject"));
    EXPECT_NO_THROW(H()->AddClassToHierarchy(QStringLiteral("TNoSuchClass")));
    EXPECT_EQ(CountNodes(H()->Root.get(), QStringLiteral("TObject")), Before);
    EXPECT_EQ(H()->FindHierarchyNode(QStringLiteral("TNoSuchClass")), nullptr);
    EXPECT_EQ(H()->FindHierarchyNode(QStringLiteral("tzeta")), nullptr);  // case-sensitive

    // A class registered by name only joins at its ancestor already drawn.
    RegisterClass(&TStringList::ClassInfo());
    H()->AddClassToHierarchy(QStringLiteral("TStringList"));
    UnRegisterClass(&TStringList::ClassInfo());
    ASSERT_NE(Node("TStringList"), nullptr);
    EXPECT_EQ(Names(Node("TStrings")), QStringList{QStringLiteral("TStringList")});
    EXPECT_TRUE(Names(Node("TPersistent")).contains(QStringLiteral("TStrings")));
    EXPECT_EQ(CountNodes(H()->Root.get(), QStringLiteral("TObject")), 1);
}

TEST_F(HierarchyExplorerTest, ALargeClientAreaCentresTheDiagram) {
    Open(QStringLiteral("testshop.so"));
    const int Rebuilds = H()->RebuildCount;
    SetClientSize(QSize(900, 500));
    EXPECT_GT(H()->RebuildCount, Rebuilds);  // a resize rebuilds
    const int W = H()->SubtreeWidth(H()->Root.get()) + 40;
    const int Ht = H()->NodeHeight(H()->Root.get()) + 20;
    ASSERT_LT(W, 900);
    EXPECT_EQ(H()->OffsetX, (900 - W) / 2 + 20);
    EXPECT_EQ(H()->OffsetY, (500 - Ht) / 2 + 10);
    EXPECT_EQ(H()->Display->size(), QSize(900, 500));

    // A client area smaller than the diagram: it starts at (20, 10) and the
    // display keeps the diagram's size (the window scrolls).
    SetClientSize(QSize(120, 60));
    EXPECT_EQ(H()->OffsetX, 20);
    EXPECT_EQ(H()->OffsetY, 10);
    EXPECT_EQ(H()->Display->size(), QSize(H()->SubtreeWidth(H()->Root.get()) + 40, H()->NodeHeight(H()->Root.get()) + 20));
}

TEST_F(HierarchyExplorerTest, BoxesAndConnectorsArePaintedWhereTheRectanglesSay) {
    Open(QStringLiteral("testshop.so"));
    SetClientSize(QSize(900, 500));
    const QImage Img = H()->Display->grab().toImage();
    const QColor Navy(0, 0, 128);
    auto At = [&](QPoint P) { return Img.pixelColor(P); };
    for (const char* Name : {"TObject", "TBaseZorbel", "TCustomer", "TOrderLine"}) {
        const THierarchy* N = Node(Name);
        const QRect Box = H()->NodeRect(N);
        EXPECT_EQ(Box, QRect(N->X + H()->OffsetX, N->Y - 10 + H()->OffsetY, H()->NodeWidth(N), 20)) << Name;
        // The outline covers the box's pixels (right and bottom included)...
        for (QPoint P : {Box.topLeft(), Box.topRight(), Box.bottomLeft(), Box.bottomRight()})
            EXPECT_EQ(At(P), Navy) << Name << " " << P.x() << "," << P.y();
        // ... white inside, where the text does not reach ...
        EXPECT_EQ(At(Box.bottomRight() - QPoint(2, 2)), QColor(Qt::white)) << Name;
        // ... and nothing above or left of it.
        EXPECT_EQ(At(Box.topLeft() - QPoint(1, 1)), QColor(Qt::white)) << Name;
    }
    // The connectors: black lines from the parent's right edge.
    const THierarchy* Base = Node("TBaseZorbel");
    for (const auto& C : Base->Children) {
        const QList<QLine> Lines = H()->ConnectorPoints(Base, C.get());
        ASSERT_EQ(Lines.size(), 7);
        EXPECT_EQ(Lines.first().p1(), QPoint(H()->NodeRect(Base).right() + 1, Base->Y + H()->OffsetY));
        EXPECT_EQ(Lines.last().p2(), QPoint(C->X + H()->OffsetX, C->Y + H()->OffsetY));
        EXPECT_EQ(At(Lines.first().p1() + QPoint(1, 0)), QColor(Qt::black));
        const QLine Vertical = Lines[5];
        EXPECT_EQ(At((Vertical.p1() + Vertical.p2()) / 2), QColor(Qt::black));
        EXPECT_EQ(At((Lines.last().p1() + Lines.last().p2()) / 2), QColor(Qt::black));
    }
}

TEST_F(HierarchyExplorerTest, UnloadingEmptiesTheDiagram) {
    Open(QStringLiteral("testhier.so"));
    ASSERT_NE(H()->Root, nullptr);
    frmClassExplorer->OpenLibrary(QString());
    Idle();
    H()->RebuildHierarchy();
    EXPECT_EQ(H()->Root, nullptr);
    EXPECT_EQ(H()->Display->size(), H()->ScrollBox->viewport()->size());
}

}  // namespace
