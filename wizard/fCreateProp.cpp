// fCreateProp.cpp - the new-property dialog.
#include "fCreateProp.h"

#include "CellButton.h"
#include "WizardDialogs.h"
#include "uUnitStruct.h"

#include "Application.h"
#include "SysUtils.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int DialogWidth = 403, DialogHeight = 155;
constexpr char RS_Info[] = "Specify the fieldname, datatype and default value for the new property of the %1 zorbel "
                           "class...";
constexpr char RS_NewProperty[] = "NewProperty";

// The first dialog constructed, which Instance answers; it is cleared only when that dialog is
// destroyed.
TfrmCreateProp* TheDialog = nullptr;

}  // namespace

TfrmCreateProp::TfrmCreateProp(QWidget* Parent) : QDialog(Parent) {
    // A later dialog leaves an existing registration alone.
    if (!TheDialog)
        TheDialog = this;
    setObjectName(QStringLiteral("frmCreateProp"));
    setWindowTitle(QStringLiteral("New property"));
    resize(DialogWidth, DialogHeight);
    auto* L = new QGridLayout(this);
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    L->addWidget(lblInfo, 0, 0, 1, 3);
    cmbFieldname = new QComboBox(this);
    cmbFieldname->setObjectName(QStringLiteral("cmbFieldname"));
    cmbDataType = new QComboBox(this);
    cmbDataType->setObjectName(QStringLiteral("cmbDataType"));
    cmbDataType->setItemDelegate(new TTypeListDelegate(cmbDataType));
    txtDefaultValue = new QLineEdit(this);
    txtDefaultValue->setObjectName(QStringLiteral("txtDefaultValue"));
    L->addWidget(new QLabel(QStringLiteral("FieldName"), this), 1, 0);
    L->addWidget(new QLabel(QStringLiteral("Datatype"), this), 1, 1);
    L->addWidget(new QLabel(QStringLiteral("Default value"), this), 1, 2);
    L->addWidget(cmbFieldname, 2, 0);
    L->addWidget(cmbDataType, 2, 1);
    L->addWidget(txtDefaultValue, 2, 2);
    L->addLayout(NewOkCancelRow(this, btnOK, btnCancel), 3, 0, 1, 3);
    // Both handlers run inside GuardedCall.
    connect(cmbFieldname, &QComboBox::activated, this, [this] { GuardedCall([this] { cmbFieldnameChange(); }); });
    connect(btnOK, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnOKClick(); }); });
}

TfrmCreateProp::~TfrmCreateProp() {
    if (TheDialog == this)
        TheDialog = nullptr;
}

TfrmCreateProp* TfrmCreateProp::Instance() { return TheDialog; }

void TfrmCreateProp::SetClassItem(TClassItem* Item) {
    // Setting the same item again does not refill the field list.
    if (Item == FClassItem)
        return;
    FClassItem = Item;
    FillFieldList();
}

// One entry per field name, compared without case and kept in property order: "Name" then "NAME"
// lists only "Name".
void TfrmCreateProp::FillFieldList() {
    cmbFieldname->clear();
    if (!FClassItem)
        return;
    QStringList Seen;
    const TPropertyItems* Props = FClassItem->Properties();
    for (int I = 0; I < Props->Count(); ++I) {
        const QString& F = Props->Items(I)->FieldName();
        if (!Seen.contains(F, Qt::CaseInsensitive)) {
            Seen.append(F);
            cmbFieldname->addItem(F);
        }
    }
}

// Each showing starts over: a rebuilt type list, a refreshed field list, nothing selected, an
// empty default and a null FNewProperty, so a dialog closed with Cancel answers no new property.
void TfrmCreateProp::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    cmbDataType->clear();
    cmbDataType->addItems(TCellButton::TypeEntries());
    FillFieldList();  // the class's properties may have changed since it was set
    if (FClassItem) {
        lblInfo->setText(QString::fromUtf8(RS_Info).arg(FClassItem->ClassName()));
        setWindowTitle(FClassItem->ClassName() + QStringLiteral(" : New property..."));
    }
    FNewProperty = nullptr;
    cmbFieldname->setCurrentIndex(-1);
    cmbDataType->setCurrentIndex(-1);
    txtDefaultValue->clear();
    cmbFieldname->setFocus();
}

// Takes the type of the first property whose field name matches exactly, case included. findText
// answers -1 for a type that is not listed, which clears the type selection.
void TfrmCreateProp::cmbFieldnameChange() {
    const QString Field = cmbFieldname->currentText();
    const TPropertyItems* Props = FClassItem ? FClassItem->Properties() : nullptr;
    for (int I = 0; Props && I < Props->Count(); ++I) {
        if (Props->Items(I)->FieldName() == Field) {
            cmbDataType->setCurrentIndex(
                cmbDataType->findText(Props->Items(I)->DataType(), Qt::MatchExactly | Qt::MatchCaseSensitive));
            return;
        }
    }
}

void TfrmCreateProp::btnOKClick() {
    const int TypeIndex = cmbDataType->currentIndex();
    // A class, a field and a type are all required; otherwise the dialog beeps and stays open.
    if (!FClassItem || cmbFieldname->currentIndex() < 0 || TypeIndex < 0) {
        Beep();
        return;
    }
    TPropertyItem* P = FClassItem->Properties()->Add();
    P->SetFieldName(cmbFieldname->currentText());
    P->SetDataType(cmbDataType->currentText());
    // Type entries after TCellButton::SeparatorIndex set a kind by index parity: odd indexes give
    // kind 1, even ones kind 2. Index 7 gives 1 and index 8 gives 2, provided both lie past the
    // separator.
    if (TypeIndex > TCellButton::SeparatorIndex) {
        P->SetKind(TypeIndex % 2 == 1 ? 1 : 2);
        if (P->Kind() == 2)
            P->SetReferencedField(P->FieldName());  // the item class's field of that name
    }
    P->SetDerived(true);
    // The default is stored only when it holds more than whitespace, and it is stored untrimmed.
    if (!txtDefaultValue->text().trimmed().isEmpty())
        P->SetDefault(txtDefaultValue->text());
    P->SetName(QString::fromLatin1(RS_NewProperty));
    // Every new property is named "NewProperty" and the list is sorted once it has been added.
    FClassItem->Properties()->SortProperties();
    FNewProperty = P;
    accept();
}
