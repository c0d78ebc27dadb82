// fDataExplorer.cpp - the data explorer's window: its structure, the
// property grid and the detail pages.
#include "fDataExplorer.h"

#include "Application.h"
#include "ExplorerServices.h"
#include "ExplorerWindows.h"
#include "Z_Base.h"
#include "Z_DsgnIntf.h"
#include "fClassExplorer.h"
#include "fMain.h"
#include "uUtils.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <limits>

namespace {

QLabel* NewLabel(QWidget* Parent, const char* Name, const QString& Text = QString()) {
    auto* L = new QLabel(Text, Parent);
    if (Name) L->setObjectName(QLatin1String(Name));
    return L;
}

// A detail page: a header line of caption/label pairs, then Body below.
QWidget* NewPage(QWidget* Parent, const char* Name) {
    auto* P = new QWidget(Parent);
    P->setObjectName(QLatin1String(Name));
    auto* L = new QVBoxLayout(P);
    L->setContentsMargins(4, 4, 4, 4);
    return P;
}

QHBoxLayout* HeaderLine(QWidget* Page) {
    auto* H = new QHBoxLayout;
    static_cast<QVBoxLayout*>(Page->layout())->addLayout(H);
    return H;
}

QString StripParens(const QString& S) {
    if (S.size() >= 2 && S.startsWith(QLatin1Char('(')) && S.endsWith(QLatin1Char(')'))) return S.mid(1, S.size() - 2);
    return S;
}

}  // namespace

TfrmDataExplorer::TfrmDataExplorer(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("frmDataExplorer"));
    resize(DATA_CLIENT_WIDTH, DATA_CLIENT_HEIGHT);
    QFont F = font();
    F.setFamily(QStringLiteral("Tahoma"));
    F.setPointSize(8);
    setFont(F);
    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(0, 0, 0, 0);
    Main->setSpacing(0);

    CoolBar1 = new QWidget(this);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
    auto* CL = new QVBoxLayout(CoolBar1);
    CL->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QToolBar(CoolBar1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    CL->addWidget(ToolBar1);
    Main->addWidget(CoolBar1);

    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setAutoFillBackground(true);
    QPalette HP = pnlHeader->palette();
    HP.setColor(QPalette::Window, HP.color(QPalette::Dark));
    pnlHeader->setPalette(HP);
    auto* HL = new QHBoxLayout(pnlHeader);
    HL->setContentsMargins(4, 2, 4, 2);
    QFont Big = font();
    Big.setPixelSize(DATA_HEADER_FONT_PIXELS);
    QFont BigBold = Big;
    BigBold.setBold(true);
    HL->addWidget(NewLabel(pnlHeader, "lblKeyCaption", QStringLiteral("key")));
    lblKey = NewLabel(pnlHeader, "lblKey");
    lblKey->setFont(BigBold);
    HL->addWidget(lblKey);
    HL->addSpacing(12);
    HL->addWidget(NewLabel(pnlHeader, "lblClassCaption", QStringLiteral("class")));
    lblClassName = NewLabel(pnlHeader, "lblClassName");
    lblClassName->setFont(Big);
    HL->addWidget(lblClassName, 1);
    Main->addWidget(pnlHeader);

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setHandleWidth(DATA_SPLITTER_WIDTH);
    Splitter->setOpaqueResize(true);
    Splitter->setChildrenCollapsible(false);
    Main->addWidget(Splitter, 1);

    ItemData = new QTableWidget(0, 2, Splitter);
    ItemData->setObjectName(QStringLiteral("ItemData"));
    ItemData->verticalHeader()->hide();
    ItemData->verticalHeader()->setDefaultSectionSize(DATA_ROW_HEIGHT);
    ItemData->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ItemData->setHorizontalHeaderLabels({QString(), QString()});
    ItemData->setColumnWidth(0, DATA_NAME_COLUMN_WIDTH);
    ItemData->setColumnWidth(1, DATA_VALUE_COLUMN_WIDTH);
    ItemData->setShowGrid(false);
    ItemData->setSelectionMode(QAbstractItemView::SingleSelection);
    ItemData->setSelectionBehavior(QAbstractItemView::SelectItems);
    QPalette GP = ItemData->palette();
    GP.setColor(QPalette::Text, QColor(0, 0, 128));
    ItemData->setPalette(GP);

    pnlDetail = new QStackedWidget(Splitter);
    pnlDetail->setObjectName(QStringLiteral("pnlDetail"));
    pnlDetail->setMinimumHeight(DATA_DETAIL_MIN_HEIGHT);

    pnlDetailValue = NewPage(pnlDetail, "pnlDetailValue");
    {
        QHBoxLayout* H = HeaderLine(pnlDetailValue);
        H->addWidget(NewLabel(pnlDetailValue, "lblDetailValueCaption", QStringLiteral("value property")));
        lblDetailValueName = NewLabel(pnlDetailValue, "lblDetailValueName");
        H->addWidget(lblDetailValueName, 1);
        QLabel* Text = NewLabel(pnlDetailValue, "lblDetailValueInfo", QString::fromUtf8(RS_DETAIL_VALUE_TEXT));
        Text->setWordWrap(true);
        pnlDetailValue->layout()->addWidget(Text);
        static_cast<QVBoxLayout*>(pnlDetailValue->layout())->addStretch(1);
    }
    pnlDetailZorbel = NewPage(pnlDetail, "pnlDetailZorbel");
    {
        QHBoxLayout* H = HeaderLine(pnlDetailZorbel);
        H->addWidget(NewLabel(pnlDetailZorbel, "lblDetailZorbelCaption", QStringLiteral("class property")));
        lblDetailZorbelName = NewLabel(pnlDetailZorbel, "lblDetailZorbelName");
        H->addWidget(lblDetailZorbelName);
        H->addSpacing(12);
        H->addWidget(NewLabel(pnlDetailZorbel, "lblDetailZorbelClassCaption", QStringLiteral("classtype")));
        lblDetailZorbelClass = NewLabel(pnlDetailZorbel, "lblDetailZorbelClass");
        H->addWidget(lblDetailZorbelClass, 1);
        auto* Row = new QHBoxLayout;
        lblDetailZorbelInfo = NewLabel(pnlDetailZorbel, "lblDetailZorbelInfo");
        lblDetailZorbelInfo->setWordWrap(true);
        Row->addWidget(lblDetailZorbelInfo, 1);
        btnInspect = new QPushButton(QStringLiteral("&Inspect..."), pnlDetailZorbel);
        btnInspect->setObjectName(QStringLiteral("btnInspect"));
        Row->addWidget(btnInspect, 0, Qt::AlignTop);
        static_cast<QVBoxLayout*>(pnlDetailZorbel->layout())->addLayout(Row, 1);
    }
    pnlDetailList = NewPage(pnlDetail, "pnlDetailList");
    {
        QHBoxLayout* H = HeaderLine(pnlDetailList);
        H->addWidget(NewLabel(pnlDetailList, "lblDetailListCaption", QStringLiteral("TZorbelList property")));
        lblDetailListName = NewLabel(pnlDetailList, "lblDetailListName");
        H->addWidget(lblDetailListName);
        H->addSpacing(12);
        H->addWidget(NewLabel(pnlDetailList, "lblDetailListClassCaption", QStringLiteral("contains")));
        lblDetailListClass = NewLabel(pnlDetailList, "lblDetailListClass");
        H->addWidget(lblDetailListClass, 1);
        auto* Row = new QHBoxLayout;
        DetailData = new QTableView(pnlDetailList);
        DetailData->setObjectName(QStringLiteral("DetailData"));
        Row->addWidget(DetailData, 1);
        auto* Side = new QVBoxLayout;
        btnInspectListItem = new QPushButton(QStringLiteral("&Inspect..."), pnlDetailList);
        btnInspectListItem->setObjectName(QStringLiteral("btnInspectListItem"));
        Side->addWidget(btnInspectListItem);
        Side->addWidget(NewLabel(pnlDetailList, "lblLinkFields", QStringLiteral("Specify LinkFieldDepth")));
        spinLinkFields = new QSpinBox(pnlDetailList);
        spinLinkFields->setObjectName(QStringLiteral("spinLinkFields"));
        spinLinkFields->setRange(0, DATA_LINK_DEPTH_MAX);
        spinLinkFields->setValue(0);
        spinLinkFields->setWrapping(false);
        txtLinkFields = spinLinkFields->findChild<QLineEdit*>();
        txtLinkFields->setObjectName(QStringLiteral("txtLinkFields"));
        Side->addWidget(spinLinkFields);
        Side->addStretch(1);
        Row->addLayout(Side);
        static_cast<QVBoxLayout*>(pnlDetailList->layout())->addLayout(Row, 1);
    }
    pnlDetail->addWidget(pnlDetailValue);
    pnlDetail->addWidget(pnlDetailZorbel);
    pnlDetail->addWidget(pnlDetailList);
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    Splitter->setSizes({DATA_CLIENT_HEIGHT - DATA_DETAIL_HEIGHT, DATA_DETAIL_HEIGHT});

    connect(ItemData, &QTableWidget::currentCellChanged, this,
            [this](int Row, int, int, int) { GuardedCall([&] { ShowPropertyDetail(Row + 1); }); });
    connect(Splitter, &QSplitter::splitterMoved, this, [this] { SplitterMoved(); });
    connect(spinLinkFields, &QSpinBox::editingFinished, this, [this] { GuardedCall([this] { txtLinkFieldsExit(); }); });

    SetGridEditing(false);
}

TfrmDataExplorer::~TfrmDataExplorer() {
    // The frame may be half destroyed already: it is only compared.
    if (frmMain) frmMain->UpdateWindowMenu(Frame ? Frame : this);
}

void TfrmDataExplorer::SetZorbelClass(const TZorbelClassInfo* Cls) {
    CloseData();
    ZorbelClass = Cls;
    FClassName = Cls ? OwnText(Cls->ClassName()) : QString();
    lblClassName->setText(FClassName);
    setWindowTitle(QString::fromLatin1(RSF_DATAEXPLORER_CAPTION).arg(FClassName));
    FillPropertyGrid(QString());
}

void TfrmDataExplorer::SetZorbelClassName(const QString& Name) {
    CloseData();
    SetZorbelClass(ZFindZorbelClass(Name));
}

QString TfrmDataExplorer::ZorbelClassName() const { return ZorbelClass ? FClassName : QString(); }

void TfrmDataExplorer::OpenData() {}

void TfrmDataExplorer::CloseData() {}

bool TfrmDataExplorer::ShowsClass(const QString& Name) const {
    return ZorbelClass && FClassName.compare(Name, Qt::CaseInsensitive) == 0;
}

void TfrmDataExplorer::FillPropertyGrid(const QString& Name) {
    QString Wanted = Name.trimmed();
    if (Wanted.isEmpty()) Wanted = ZorbelClassName();
    QTreeWidgetItem* Node = !Wanted.isEmpty() && frmClassExplorer ? frmClassExplorer->FindClassNode(Wanted) : nullptr;
    ItemData->clearContents();
    auto Put = [this](int Row, const QString& Col0, const QString& Col1, TRowKind Kind) {
        auto* NameCell = new QTableWidgetItem(Col0);
        NameCell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        NameCell->setData(ROW_KIND_ROLE, int(Kind));
        auto* ValueCell = new QTableWidgetItem(Col1);
        ValueCell->setFlags(Kind == rkValue ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                            : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ItemData->setItem(Row, 0, NameCell);
        ItemData->setItem(Row, 1, ValueCell);
    };
    if (!Wanted.isEmpty() && Node) {
        ItemData->setRowCount(Node->childCount());
        for (int I = 0; I < Node->childCount(); ++I) {
            const QTreeWidgetItem* Child = Node->child(I);
            const QString Text = Child->text(0);
            const QString Col0 = TextBeforeColon(Text);
            if (Col0.contains(QLatin1String(RS_LIST_MARKER)))
                Put(I, Col0, QStringLiteral("(%1)").arg(NodeClassName(Text)), rkList);
            else if (Child->childCount() == 0)
                Put(I, Col0, QString(), rkValue);
            else
                Put(I, Col0, QStringLiteral("(%1)").arg(NodeClassName(Text)), rkObject);
        }
    } else {
        ItemData->setRowCount(1);
        Put(0, QString(), QString::fromLatin1(RS_NO_CLASSTYPE), rkObject);
    }
}

TfrmDataExplorer::TRowKind TfrmDataExplorer::RowKind(int Row) const {
    const QTableWidgetItem* Cell = ItemData->item(Row, 0);
    return Cell ? TRowKind(Cell->data(ROW_KIND_ROLE).toInt()) : rkObject;
}

bool TfrmDataExplorer::IsItemField(const QString& Name) const {
    if (Name.isEmpty()) return false;
    for (int R = 0; R < ItemData->rowCount(); ++R)
        if (ItemData->item(R, 0) && ItemData->item(R, 0)->text() == Name) return RowKind(R) == rkValue;
    return false;
}

void TfrmDataExplorer::ShowPropertyDetail(int Row) {
    auto Cell = [this](int R, int C) {
        const QTableWidgetItem* I = ItemData->item(R, C);
        return I ? I->text() : QString();
    };
    QString Name, Text;
    if (Row > 0) {
        Name = Cell(Row - 1, 0);
        Text = Cell(Row - 1, 1);
    }
    if (Name.isEmpty() && ItemData->currentRow() >= 0) {
        Name = Cell(ItemData->currentRow(), 0);
        Text = Cell(ItemData->currentRow(), 1);
    }
    if (!Name.contains(QLatin1String(RS_LIST_MARKER))) {
        if (IsItemField(Name)) {
            pnlDetail->setCurrentWidget(pnlDetailValue);
            ValueEditable = true;
            lblDetailValueName->setText(Name);
        } else {
            const QString ClassName = StripParens(Text);
            lblDetailZorbelName->setText(Name);
            lblDetailZorbelClass->setText(ClassName);
            const bool Known = ZFindZorbelClass(ClassName) != nullptr;
            lblDetailZorbelInfo->setText(QString::fromUtf8(Known ? RS_DETAIL_ZORBEL_INFO : RS_DETAIL_OBJECT_INFO));
            btnInspect->setEnabled(Known);
            pnlDetail->setCurrentWidget(pnlDetailZorbel);
            ValueEditable = false;
        }
    } else {
        lblDetailListName->setText(QString(Name).remove(QLatin1String(RS_LIST_MARKER)));
        lblDetailListClass->setText(StripParens(Text));
        pnlDetail->setCurrentWidget(pnlDetailList);
        ValueEditable = false;
    }
    SetGridEditing(ValueEditable);
}

void TfrmDataExplorer::SetGridEditing(bool On) {
    ItemData->setEditTriggers(On ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                       QAbstractItemView::AnyKeyPressed
                                 : QAbstractItemView::NoEditTriggers);
}

void TfrmDataExplorer::txtLinkFieldsExit() {
    bool Ok = false;
    const int Value = txtLinkFields->text().trimmed().toInt(&Ok);
    if (Ok && Value >= std::numeric_limits<qint16>::min() && Value <= std::numeric_limits<qint16>::max())
        spinLinkFields->setValue(Value);
    txtLinkFields->setText(QString::number(spinLinkFields->value()));
}

void TfrmDataExplorer::FormActivate() {
    ShowPropertyDetail(0);
    AdjustGridScroll();
}

void TfrmDataExplorer::FormResize() {
    // The layouts give the detail pages and lblClassName their widths.
    AdjustGridScroll();
}

void TfrmDataExplorer::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    FormResize();
}

void TfrmDataExplorer::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    if (frmMain) frmMain->UpdateWindowMenu(nullptr);
}
