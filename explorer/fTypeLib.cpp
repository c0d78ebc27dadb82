// fTypeLib.cpp - the COM wizard's window.
#include "fTypeLib.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>
#include <memory>

TfrmCOMWizard::TfrmCOMWizard(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("frmCOMWizard"));
    setWindowTitle(QStringLiteral("Zorbels® COM-Wizard"));
    auto* L = new QVBoxLayout(this);
    auto* Info = new QLabel(QStringLiteral("Zorbels® COM-Wizard"), this);
    Info->setObjectName(QStringLiteral("lblTitle"));
    L->addWidget(Info);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    L->addWidget(Buttons);
}

void TfrmCOMWizard::Execute() {
    auto Wizard = std::make_unique<TfrmCOMWizard>();
    Wizard->exec();
}
