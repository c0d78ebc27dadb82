// fHierarchyExplorer.cpp - the hierarchy explorer's window: building the
// tree of classes, laying it out and painting it.
#include "fHierarchyExplorer.h"

#include "ExplorerServices.h"
#include "ExplorerWindows.h"
#include "Z_Base.h"
#include "Z_Debug.h"
#include "Z_DsgnIntf.h"
#include "fClassExplorer.h"
#include "uUtils.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollArea>
#include <algorithm>

namespace {

// The outline colour of each class box in DrawNode.
const QColor Navy(0, 0, 128);

// The painted surface: its paint event is the window's DisplayPaint.
class THierarchyDisplay final : public QWidget {
public:
    // Owner is the window, which is also Display's indirect parent through ScrollBox, so it
    // outlives this widget.
    THierarchyDisplay(TfrmHierarchyExplorer* Owner, QWidget* Parent) : QWidget(Parent), FOwner(Owner) {}

protected:
    // A QPainter may open on Display only during Display's own paint event, which is why
    // DisplayPaint is called from here.
    void paintEvent(QPaintEvent*) override { FOwner->DisplayPaint(); }

private:
    TfrmHierarchyExplorer* FOwner;
};

}  // namespace

TfrmHierarchyExplorer::TfrmHierarchyExplorer(QWidget* Parent)
    : TAppDockWindow(QStringLiteral("Hierarchy Explorer"), Parent) {
    setObjectName(QStringLiteral("frmHierarchyExplorer"));
    resize(483, 267);
    FirstFloatSide = Qt::RightDockWidgetArea;  // at the work area's top right
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("sbxHierarchy"));
    ScrollBox->setFrameShape(QFrame::NoFrame);
    // Not resizable, so Display keeps the size SizeDisplay gives it and a tree larger than the
    // viewport scrolls.
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setBackgroundRole(QPalette::Base);
    QPalette Pal = ScrollBox->palette();
    Pal.setColor(QPalette::Base, Qt::white);
    Pal.setColor(QPalette::Window, Qt::white);
    ScrollBox->setPalette(Pal);
    ScrollBox->setAutoFillBackground(true);
    Display = new THierarchyDisplay(this, ScrollBox);
    Display->setObjectName(QStringLiteral("Display"));
    Display->setAutoFillBackground(true);
    Display->setPalette(Pal);
    QFont F = Display->font();
    F.setFamily(QStringLiteral("Tahoma"));
    F.setPointSize(8);
    F.setBold(false);
    F.setItalic(false);
    Display->setFont(F);
    ScrollBox->setWidget(Display);
    setWidget(ScrollBox);
    // Each resize of the visible area reaches eventFilter and rebuilds and re-centres the tree;
    // the destructor removes the filter before freeing the tree.
    ScrollBox->viewport()->installEventFilter(this);
    FormCreate();
}

TfrmHierarchyExplorer::~TfrmHierarchyExplorer() {
    ScrollBox->viewport()->removeEventFilter(this);
    FreeHierarchy();
}

void TfrmHierarchyExplorer::FormCreate() {
    // With no tree, SizeDisplay sizes Display from the margins alone, grown to at least the
    // viewport.
    Root.reset();
    SizeDisplay();
}

void TfrmHierarchyExplorer::FormResize() { RebuildHierarchy(); }

bool TfrmHierarchyExplorer::eventFilter(QObject* Watched, QEvent* Event) {
    // The base result is returned, so the resize is not consumed here.
    if (Watched == ScrollBox->viewport() && Event->type() == QEvent::Resize) FormResize();
    return TAppDockWindow::eventFilter(Watched, Event);
}

void TfrmHierarchyExplorer::RebuildHierarchy() {
    // A call arriving while a rebuild runs only sets FRebuildAgain; the running call then makes
    // another pass instead of nesting.
    if (FRebuilding) {
        FRebuildAgain = true;
        return;
    }
    FRebuilding = true;
    int Pass = 0;
    // Passes repeat while a call came in during the last one, capped at
    // HIERARCHY_MAX_REBUILD_PASSES.
    do {
        FRebuildAgain = false;
        try {
            FreeHierarchy();
            BuildHierarchy();
            LayoutHierarchy();
            SizeDisplay();
        } catch (const Exception& E) {
            DbgReport(QStringLiteral("RebuildHierarchy: %s"), {E.Message()});
        } catch (const std::exception& E) {
            DbgReport(QStringLiteral("RebuildHierarchy: %s"), {QString::fromUtf8(E.what())});
        }
    } while (FRebuildAgain && ++Pass < HIERARCHY_MAX_REBUILD_PASSES);
    FRebuilding = false;
    FRebuildAgain = false;
    // Counted once per call, however many passes it made.
    ++RebuildCount;
    Display->update();
}

void TfrmHierarchyExplorer::FreeHierarchy() {
    // Children first, so a deep tree is not freed by deep recursion of
    // destructors holding the parent.
    std::vector<std::unique_ptr<THierarchy>> Pending;
    if (Root) Pending.push_back(std::move(Root));
    while (!Pending.empty()) {
        std::unique_ptr<THierarchy> Node = std::move(Pending.back());
        Pending.pop_back();
        // The children move to Pending before Node is destroyed at the end of the iteration, so
        // each destructor finds an empty child list.
        for (auto& C : Node->Children) Pending.push_back(std::move(C));
    }
}

void TfrmHierarchyExplorer::BuildHierarchy() {
    Root.reset();
    // Without a class explorer or a library name the tree stays empty.
    if (!frmClassExplorer || frmClassExplorer->LibraryName.isEmpty()) return;
    const int Count = frmClassExplorer->ClassCount();
    for (int I = 0; I < Count; ++I) AddClassToHierarchy(frmClassExplorer->ClassNameAt(I));
}

void TfrmHierarchyExplorer::AddClassToHierarchy(const QString& Name) {
    // The kernel's registered persistent class, else the class registered
    // by name; neither (after a library switch the class explorer's roots
    // may name classes of the old library until its rescan): nothing.
    TClass Cls = ZFindZorbelClass(Name);
    if (!Cls) Cls = GetClass(Name);
    if (!Cls) return;
    // A class already in the tree, e.g. reached earlier as an ancestor, is not added twice.
    if (FindHierarchyNode(Cls->ClassName())) return;
    std::unique_ptr<THierarchy> Pending;
    // Pending holds the chain built so far, from the start class up to the class below Cls. It
    // ends at a parentless class, which becomes Root, or at the first ancestor already in the
    // tree. E.g. with B in the tree, adding D whose parent is C and C's parent B builds D, then C
    // holding D, and hangs C under B.
    for (;;) {
        auto Node = std::make_unique<THierarchy>();
        Node->Name = OwnText(Cls->ClassName());
        if (Pending) Node->Children.push_back(std::move(Pending));
        TClass ParentCls = Cls->ClassParent();
        if (!ParentCls) {
            Root = std::move(Node);
            return;
        }
        Cls = ParentCls;
        Pending = std::move(Node);
        if (THierarchy* Existing = FindHierarchyNode(Cls->ClassName())) {
            Existing->Children.push_back(std::move(Pending));
            return;
        }
    }
}

// Depth-first, parent before children; the first matching name wins, and a null Start searches
// from Root.
THierarchy* TfrmHierarchyExplorer::FindHierarchyNode(const QString& Name, THierarchy* Start) const {
    if (!Start) Start = Root.get();
    if (!Start) return nullptr;
    if (Start->Name == Name) return Start;
    for (const auto& C : Start->Children)
        if (THierarchy* Hit = FindHierarchyNode(Name, C.get())) return Hit;
    return nullptr;
}

int TfrmHierarchyExplorer::NodeWidth(const THierarchy* Node) const {
    if (!Node) return 0;
    return QFontMetrics(Display->font()).horizontalAdvance(Node->Name) + HIERARCHY_TEXT_MARGIN;
}

int TfrmHierarchyExplorer::NodeHeight(const THierarchy* Node) const {
    if (!Node) return 0;
    // A leaf takes one band.
    if (Node->Children.empty()) return HIERARCHY_MIN_BAND;
    int H = 0;
    for (const auto& C : Node->Children) H += NodeHeight(C.get());
    // Children are stacked with one gap between neighbours: three leaves need 3 ×
    // HIERARCHY_MIN_BAND + 2 × HIERARCHY_GAP_Y.
    H += HIERARCHY_GAP_Y * (static_cast<int>(Node->Children.size()) - 1);
    return std::max(H, HIERARCHY_MIN_BAND);
}

int TfrmHierarchyExplorer::SubtreeWidth(const THierarchy* Node) const {
    if (!Node) return 0;
    int W = NodeWidth(Node);
    if (!Node->Children.empty()) {
        int Widest = 0;
        // Children share one column, so only the widest branch adds to the width.
        for (const auto& C : Node->Children) Widest = std::max(Widest, SubtreeWidth(C.get()));
        W += HIERARCHY_GAP_X + Widest;
    }
    return W;
}

void TfrmHierarchyExplorer::LayoutHierarchy() {
    if (Root) PlaceNode(QPoint(HIERARCHY_ROOT_X, HIERARCHY_ROOT_Y), Root.get());
}

void TfrmHierarchyExplorer::PlaceNode(QPoint P, THierarchy* Node) {
    Node->X = P.x();
    // X is the box's left edge and Y the middle of the node's band, where the box is centred.
    Node->Y = P.y() + NodeHeight(Node) / 2;
    int Top = P.y();
    // All children share one column and fill the band from its top, each taking its own height
    // plus a gap.
    const int ChildX = P.x() + NodeWidth(Node) + HIERARCHY_GAP_X;
    for (const auto& C : Node->Children) {
        PlaceNode(QPoint(ChildX, Top), C.get());
        Top += NodeHeight(C.get()) + HIERARCHY_GAP_Y;
    }
}

void TfrmHierarchyExplorer::SizeDisplay() {
    int W = SubtreeWidth(Root.get()) + HIERARCHY_MARGIN_W;
    int H = NodeHeight(Root.get()) + HIERARCHY_MARGIN_H;
    OffsetX = HIERARCHY_OFFSET_X;
    OffsetY = HIERARCHY_OFFSET_Y;
    const QSize Client = ScrollBox->viewport()->size();
    // A narrower tree is centred: with a 500-pixel viewport and W 300, OffsetX becomes 100 +
    // HIERARCHY_OFFSET_X and Display 500 wide.
    if (W < Client.width()) {
        OffsetX = (Client.width() - W) / 2 + HIERARCHY_OFFSET_X;
        W = Client.width();
    }
    if (H < Client.height()) {
        OffsetY = (Client.height() - H) / 2 + HIERARCHY_OFFSET_Y;
        H = Client.height();
    }
    Display->resize(W, H);
}

QRect TfrmHierarchyExplorer::NodeRect(const THierarchy* Node) const {
    // The offsets are added only when painting, so the layout's coordinates do not depend on the
    // centring.
    return QRect(Node->X + OffsetX, Node->Y - HIERARCHY_BOX_HALF + OffsetY, NodeWidth(Node), 2 * HIERARCHY_BOX_HALF);
}

QList<QLine> TfrmHierarchyExplorer::ConnectorPoints(const THierarchy* Parent, const THierarchy* Child) const {
    const QPoint P1(Parent->X + NodeWidth(Parent) + OffsetX, Parent->Y + OffsetY);
    const QPoint P2(Child->X + OffsetX, Child->Y + OffsetY);
    // E.g. a parent's right edge at x 100 and a child at x 120 give Mid 110, Tip 105 and Base 112:
    // a triangle 10 pixels tall at the parent's height.
    const int Mid = P1.x() + (P2.x() - P1.x()) / 2;
    const int Tip = Mid - 5;
    const int Base = Mid + 2;
    const QPoint TipPt(Tip, P1.y());
    const QPoint BasePt(Base, P1.y());
    return {QLine(P1, TipPt),
            // The triangle pointing at the parent.
            QLine(TipPt, QPoint(Base, P1.y() - 5)), QLine(QPoint(Base, P1.y() - 5), BasePt),
            QLine(BasePt, QPoint(Base, P1.y() + 5)), QLine(QPoint(Base, P1.y() + 5), TipPt),
            // Down or up to the child's centre and on to its box.
            QLine(BasePt, QPoint(Base, P2.y())), QLine(QPoint(Base, P2.y()), P2)};
}

void TfrmHierarchyExplorer::DisplayPaint() {
    QPainter Canvas(Display);
    // The whole tree is drawn from Root, with recursion and connectors.
    DrawHierarchy(Canvas, Root.get(), true, true);
}

void TfrmHierarchyExplorer::DrawHierarchy(QPainter& Canvas, const THierarchy* Node, bool Recurse, bool Connect) const {
    if (!Node) return;
    DrawNode(Canvas, Node);
    if (!Recurse) return;
    for (const auto& C : Node->Children) {
        DrawHierarchy(Canvas, C.get(), Recurse, Connect);
        // A connector is drawn after the child's subtree, so no box's white fill covers it.
        if (Connect) DrawConnector(Canvas, Node, C.get());
    }
}

void TfrmHierarchyExplorer::DrawNode(QPainter& Canvas, const THierarchy* Node) const {
    const QRect Box = NodeRect(Node);
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.fillRect(Box, Qt::white);
    Canvas.setPen(QPen(Navy, 1, Qt::SolidLine));
    Canvas.setBrush(Qt::NoBrush);
    // A stroked QRect covers its size plus the pen: one less each way.
    Canvas.drawRect(Box.adjusted(0, 0, -1, -1));
    const QRect Inner = Box.adjusted(1, 1, -1, -1);
    Canvas.setFont(Display->font());
    // The name passes through TextBeforeParen and is then cut with an ellipsis to fit inside the
    // border.
    const QString Text = Canvas.fontMetrics().elidedText(TextBeforeParen(Node->Name), Qt::ElideRight, Inner.width());
    Canvas.drawText(Inner, Qt::AlignLeft | Qt::AlignTop, Text);
}

void TfrmHierarchyExplorer::DrawConnector(QPainter& Canvas, const THierarchy* Parent, const THierarchy* Child) const {
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    Canvas.setBrush(Qt::NoBrush);
    // Each QLine from ConnectorPoints is stroked as its own segment.
    Canvas.drawLines(ConnectorPoints(Parent, Child));
}
