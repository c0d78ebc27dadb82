// fRenameClass.cpp - the rename-class dialog.
#include "fRenameClass.h"

#include "WizardDialogs.h"
#include "uUnitStruct.h"

#include "Application.h"
#include "SysUtils.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Starting size of the dialog; resize only sets the first size, so the layout can still change it
// later.
constexpr int DialogWidth = 400, DialogHeight = 161;
// Shown when the new name or its list name clashes with another class; %1 becomes that other
// class's Table().
constexpr char RS_InUse[] = "This classname is already in use (connecting to the %1 table).";

// Builds one of the dialog's line edits, with its text drawn in the palette's highlight colour. A
// read-only edit also takes the button colour as its background, so the two display fields look
// different from the editable one.
QLineEdit* Shown(QWidget* Parent, const char* Name, bool ReadOnly) {
    auto* E = new QLineEdit(Parent);
    E->setObjectName(QString::fromLatin1(Name));
    E->setReadOnly(ReadOnly);
    QPalette P = E->palette();
    P.setColor(QPalette::Text, P.color(QPalette::Highlight));
    if (ReadOnly)
        P.setColor(QPalette::Base, P.color(QPalette::Button));
    E->setPalette(P);
    return E;
}

// Shows a class name with its list name in brackets: "TFoo" gives "TFoo (" + PluralName("TFoo") +
// ")".
QString WithPlural(const QString& Name) { return Name + QStringLiteral(" (") + PluralName(Name) + QLatin1Char(')'); }

}  // namespace

// The grid has three columns: the info label across the top, the current name spanning two
// columns, then the editable new name beside a read-only preview of the resulting names, then the
// OK/Cancel row. Both signal handlers run through GuardedCall.
TfrmRenameClass::TfrmRenameClass(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("frmRenameClass"));
    setWindowTitle(QStringLiteral("Rename Zorbel Class..."));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(DialogWidth, DialogHeight);
    auto* L = new QGridLayout(this);
    auto* Info = new QLabel(QStringLiteral("The name of each zorbel class is the same as the name of the table with a "
                                           "'T' in front of it. Note that changing the name of an zorbel class means "
                                           "that the name of the zorbellist class also changes."),
                            this);
    Info->setWordWrap(true);
    L->addWidget(Info, 0, 0, 1, 3);
    txtOldIdentifiers = Shown(this, "txtOldIdentifiers", true);
    txtItemNew = Shown(this, "txtItemNew", false);
    txtNewIdentifiers = Shown(this, "txtNewIdentifiers", true);
    L->addWidget(new QLabel(QStringLiteral("Current name"), this), 1, 0);
    L->addWidget(txtOldIdentifiers, 1, 1, 1, 2);
    L->addWidget(new QLabel(QStringLiteral("New name"), this), 2, 0);
    L->addWidget(txtItemNew, 2, 1);
    L->addWidget(txtNewIdentifiers, 2, 2);
    // NewOkCancelRow sets btnOK and btnCancel through its arguments, so the connect to btnOK must
    // come after this line.
    L->addLayout(NewOkCancelRow(this, btnOK, btnCancel), 3, 0, 1, 3);
    // Every change to the new name, whether typed or set in code, refreshes the preview.
    connect(txtItemNew, &QLineEdit::textChanged, this, [this] { GuardedCall([this] { txtItemNewChange(); }); });
    connect(btnOK, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnOKClick(); }); });
    txtItemNew->setFocus();
}

// A null item returns false and shows nothing. The dialog is a stack object, so it is destroyed on
// every return or throw. The result is read through Renamed() after the modal run, and btnOKClick
// sets FRenamed only on the path that really renames the class.
bool TfrmRenameClass::Execute(TClassItem* ClassItem, QWidget* Parent) {
    if (!ClassItem)
        return false;
    TfrmRenameClass Dialog(Parent);  // freed on every way out
    Dialog.SetClassItem(ClassItem);
    WizardDialogs().ExecDialog(Dialog);
    return Dialog.Renamed();
}

// Forces a leading "T". When the trimmed text already starts with "t" or "T", that letter is
// dropped and "T" is put in its place; otherwise "T" is added in front. The rest goes through
// MakeValidName. So "tOrder" and "Order" both give "T" + MakeValidName("Order"). Blank input stays
// empty, so callers can tell there is no name.
QString TfrmRenameClass::NormalizeName(const QString& Text) const {
    const QString T = Text.trimmed();
    if (T.isEmpty())
        return T;
    if (T.at(0).toUpper() != QLatin1Char('T'))
        return QStringLiteral("T") + MakeValidName(T);
    return QStringLiteral("T") + MakeValidName(T.mid(1));
}

// An empty result means no usable name, and callers test for it; otherwise CleanedClassName shapes
// the final name.
QString TfrmRenameClass::NewClassName(const QString& Text) const {
    const QString N = NormalizeName(Text);
    return N.isEmpty() ? N : CleanedClassName(N);
}

// FClassItem is also the item that ClassInUse skips, so a class never clashes with itself.
void TfrmRenameClass::SetClassItem(TClassItem* Item) {
    FClassItem = Item;
    txtOldIdentifiers->setText(Item ? WithPlural(Item->ClassName()) : QString());
}

// setText emits textChanged, so txtItemNewChange fills the preview from the current name as the
// dialog appears.
void TfrmRenameClass::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (FClassItem)
        txtItemNew->setText(FClassItem->ClassName());
    txtItemNew->setFocus();
}

// The preview goes blank when the input normalizes to nothing.
void TfrmRenameClass::txtItemNewChange() {
    const QString N = NewClassName(txtItemNew->text());
    txtNewIdentifiers->setText(N.isEmpty() ? QString() : WithPlural(N));
}

// Upper-cases both the new name and its list name, and compares each with each other class's name
// and list name. A clash in any of the four pairs counts, for example a new class name equal to
// another class's list name. Returns the first clashing class, or null.
TClassItem* TfrmRenameClass::ClassInUse(const QString& Name) const {
    const QString Mine[2] = {AnsiUpperCase(Name), AnsiUpperCase(PluralName(Name))};
    for (int I = 0; I < ClassItems()->Count(); ++I) {
        TClassItem* Other = ClassItems()->Items(I);
        if (Other == FClassItem)
            continue;
        const QString Theirs[2] = {AnsiUpperCase(Other->ClassName()), AnsiUpperCase(PluralName(Other->ClassName()))};
        for (const QString& A : Mine)
            for (const QString& B : Theirs)
                if (A == B)
                    return Other;
    }
    return nullptr;
}

// The checks run in this order: no item rejects; an empty name beeps and keeps the dialog open;
// the unchanged name accepts without touching the model; a clash shows a message and stays open.
// Otherwise property types are rewritten in every class, then the class is renamed and the dialog
// accepts.
void TfrmRenameClass::btnOKClick() {
    if (!FClassItem) {
        reject();
        return;
    }
    const QString N = NewClassName(txtItemNew->text());
    if (N.isEmpty()) {
        Beep();  // a class needs a name
        return;
    }
    // SameName decides here. The dialog closes with FRenamed untouched.
    if (FClassItem->SameName(N)) {
        accept();
        return;
    }
    if (const TClassItem* Other = ClassInUse(N)) {
        MessageDlg(this, QString::fromUtf8(RS_InUse).arg(Other->Table()), TMsgDlgType::mtInformation, mbOK);
        return;
    }
    const QString OldName = FClassItem->ClassName();
    const QString OldList = PluralName(OldName);
    const QString NewList = PluralName(N);
    // Walks every property of every class, the renamed one included. Types are matched exactly and
    // case-sensitively: a type equal to the old class name becomes N, and one equal to the old
    // list name becomes the new list name.
    for (int C = 0; C < ClassItems()->Count(); ++C) {
        TPropertyItems* Props = ClassItems()->Items(C)->Properties();
        for (int I = 0; I < Props->Count(); ++I) {
            TPropertyItem* P = Props->Items(I);
            if (P->DataType() == OldName) {
                P->SetDataType(N);
            } else if (P->DataType() == OldList) {
                P->SetDataType(NewList);
                // A derived list property is renamed too: its name becomes the new list name
                // without its first character. If another property of the same class already has
                // that name and this property's name holds "_", the part from its last "_" is
                // kept. So with old name "Items_2" and a taken name, the new name is Name + "_2".
                if (P->Derived()) {
                    // A reverse list is named after its list class; the holder's
                    // other properties decide whether that name is taken.
                    QString Name = NewList.mid(1);
                    const TPropertyItem* Taken = Props->FindByName(Name);
                    if (Taken && Taken != P && P->Name().contains(QLatin1Char('_')))
                        Name += P->Name().mid(P->Name().lastIndexOf(QLatin1Char('_')));
                    P->SetName(Name);
                }
            }
        }
    }
    // The class name changes only after the loop, so OldName and OldList stay valid while the
    // references are rewritten.
    FClassItem->SetClassName(N);
    FRenamed = true;
    accept();
}
