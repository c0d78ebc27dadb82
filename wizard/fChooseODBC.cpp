// fChooseODBC.cpp - the ODBC source chooser.
#include "fChooseODBC.h"

#include "Dao.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfrmChooseODBC::TfrmChooseODBC(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("frmChooseODBC"));
    setWindowTitle(QStringLiteral("Select Data Source"));
    auto* Layout = new QVBoxLayout(this);
    auto* lblSources = new QLabel(QStringLiteral("&Data sources"), this);
    lstSources = new QListWidget(this);
    lstSources->setObjectName(QStringLiteral("lstSources"));
    lblSources->setBuddy(lstSources);
    // Each item shows the name, with the description in parentheses when there is one: name
    // "Sales" and description "Access" give "Sales (Access)". The bare name is kept in the
    // UserRole data for building the connect string.
    for (const Dao::DataSource& S : Dao::DataSources()) {
        auto* Item = new QListWidgetItem(S.Description.isEmpty() ? S.Name : S.Name + QStringLiteral(" (") +
                                                                                 S.Description + QLatin1Char(')'),
                                         lstSources);
        Item->setData(Qt::UserRole, S.Name);
    }
    auto* lblConnect = new QLabel(QStringLiteral("&Connect string"), this);
    txtConnect = new QLineEdit(this);
    txtConnect->setObjectName(QStringLiteral("txtConnect"));
    lblConnect->setBuddy(txtConnect);
    auto* Buttons = new QDialogButtonBox(this);
    btnOK = Buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = Buttons->addButton(QStringLiteral("Annuleren"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    Layout->addWidget(lblSources);
    Layout->addWidget(lstSources);
    Layout->addWidget(lblConnect);
    Layout->addWidget(txtConnect);
    Layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Item is null when the current item goes away, and the check skips that case. Picking "Sales"
    // replaces whatever was typed with "DSN=Sales".
    connect(lstSources, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* Item) {
        if (Item)
            txtConnect->setText(QStringLiteral("DSN=") + Item->data(Qt::UserRole).toString());
    });
    connect(lstSources, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    // OK follows the field, so it is enabled both by picking a source, which sets the text, and by
    // typing; text that is only whitespace keeps it disabled.
    connect(txtConnect, &QLineEdit::textChanged, this,
            [this](const QString& T) { btnOK->setEnabled(!T.trimmed().isEmpty()); });
    // No textChanged has fired for the empty starting field, so the button's starting state is set
    // here.
    btnOK->setEnabled(false);
}

// Trimmed, like the text the OK rule tests; a preset "ODBC;" prefix was already removed by
// SetConnectString.
QString TfrmChooseODBC::ConnectString() const { return txtConnect->text().trimmed(); }

void TfrmChooseODBC::SetConnectString(const QString& Value) {
    // Example: " odbc;DSN=Sales " becomes "DSN=Sales", because the prefix test ignores case.
    QString V = Value.trimmed();
    if (V.startsWith(QLatin1String("ODBC;"), Qt::CaseInsensitive))
        V = V.mid(5);
    txtConnect->setText(V);
    // setText emits textChanged only when the text actually differs, so the button is set directly
    // as well.
    btnOK->setEnabled(!V.isEmpty());
}
