// WizardDialogs.cpp - the real dialogs and the message-box builders.
#include "WizardDialogs.h"

#include "fChooseODBC.h"

#include <QFileDialog>
#include <QPushButton>

namespace {

// Real dialogs are the default. Installing a non-null set overrides them, and installing nullptr
// returns to the real ones.
TWizardDialogs RealDialogs;
TWizardDialogs* Installed = nullptr;

}  // namespace

int TWizardDialogs::Exec(QMessageBox& Box) { return Box.exec(); }

// Accepting with no file selected counts as cancelled.
bool TWizardDialogs::ExecFile(QFileDialog& Dialog) {
    return Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty();
}

// ConnectString is the starting value and is replaced only when the chooser is accepted.
bool TWizardDialogs::ChooseOdbcSource(QWidget* Parent, QString& ConnectString) {
    TfrmChooseODBC Chooser(Parent);
    Chooser.SetConnectString(ConnectString);
    if (Chooser.exec() != QDialog::Accepted)
        return false;
    ConnectString = Chooser.ConnectString();
    return true;
}

TWizardDialogs& WizardDialogs() { return Installed ? *Installed : RealDialogs; }

void InstallWizardDialogs(TWizardDialogs* Dialogs) {
    Installed = Dialogs;
    // The same pointer is also handed to SetWizardDialogs, so both points of installation stay in
    // step.
    SetWizardDialogs(Dialogs);
}

QString MsgDlgCaption(TMsgDlgType Type) {
    switch (Type) {
    case TMsgDlgType::mtWarning: return QStringLiteral("Waarschuwing");
    case TMsgDlgType::mtError: return QStringLiteral("Fout");
    case TMsgDlgType::mtInformation: return QStringLiteral("Informatie");
    case TMsgDlgType::mtConfirmation: return QStringLiteral("Bevestigen");
    }
    // A type outside the four cases gets an empty caption.
    return QString();
}

unsigned MessageDlg(QWidget* Parent, const QString& Text, TMsgDlgType Type, unsigned Buttons) {
    QMessageBox Box(Parent);
    Box.setWindowTitle(MsgDlgCaption(Type));
    Box.setText(Text);
    switch (Type) {
    case TMsgDlgType::mtWarning: Box.setIcon(QMessageBox::Warning); break;
    case TMsgDlgType::mtError: Box.setIcon(QMessageBox::Critical); break;
    case TMsgDlgType::mtInformation: Box.setIcon(QMessageBox::Information); break;
    case TMsgDlgType::mtConfirmation: Box.setIcon(QMessageBox::Question); break;
    }
    struct Entry { TMsgDlgBtn Btn; QMessageBox::StandardButton Std; const char* Text; };
    static constexpr Entry Table[] = {{mbYes, QMessageBox::Yes, "&Ja"}, {mbNo, QMessageBox::No, "&Nee"},
                                      {mbOK, QMessageBox::Ok, "OK"}, {mbCancel, QMessageBox::Cancel, "Annuleren"}};
    // Buttons appear in the table's order, whatever order the flags were given in, each with its
    // text replaced.
    for (const Entry& E : Table)
        if (Buttons & E.Btn)
            Box.addButton(E.Std)->setText(QString::fromUtf8(E.Text));
    // The answer is the clicked standard button, mapped back to its flag. Example: mbYes | mbNo
    // with "Nee" clicked returns mbNo. Any answer matching no entry gives mbCancel.
    const int Answer = WizardDialogs().Exec(Box);
    for (const Entry& E : Table)
        if (Answer == E.Std)
            return E.Btn;
    return mbCancel;
}

// No icon is set and the answer is ignored.
void MessageBoxOK(QWidget* Parent, const QString& Text, const QString& Caption) {
    QMessageBox Box(Parent);
    Box.setWindowTitle(Caption);
    Box.setText(Text);
    Box.addButton(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    WizardDialogs().Exec(Box);
}

// The box has no parent and takes its title from the application; ClassName does not appear in it.
void TWizardErrorBox::ShowError(const QString& ClassName, const QString& Message) {
    Q_UNUSED(ClassName);
    try {
        QMessageBox Box;
        Box.setIcon(QMessageBox::Critical);
        Box.setWindowTitle(Application()->Title());
        Box.setText(Message);
        Box.addButton(QMessageBox::Ok)->setText(QStringLiteral("OK"));
        WizardDialogs().Exec(Box);
    } catch (...) {
        // The error box must not raise.
    }
}
