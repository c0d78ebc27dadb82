// WizardDialogs.h - every modal dialog of the Wizard goes through one
// injectable interface: message boxes, the open and save file dialogs and
// the ODBC source chooser. The program uses the real dialogs; tests install
// a script that reads each dialog and answers it without blocking.
//
// Message boxes carry the Wizard's Dutch captions ("Waarschuwing", "Fout",
// "Informatie", "Bevestigen") and button texts ("&Ja", "&Nee",
// "Annuleren"); MessageDlg builds them.
//
// The standard error box of the application layer is routed through the
// same interface (TWizardErrorBox), so a script sees errors too.
// Everything here runs on the GUI thread.
#pragma once

#include "Application.h"
#include "uUnitStruct.h"

#include <QMessageBox>
#include <QString>

class QFileDialog;
class QWidget;

// The Wizard's dialogs: the message boxes of IWizardDialogs (which the
// generators show too) plus the file dialogs and the ODBC source chooser.
// The defaults show the real dialogs.
class TWizardDialogs : public IWizardDialogs {
public:
    // Shows a prepared message box modally; answers what QMessageBox::exec
    // answers (the standard button pressed).
    int Exec(QMessageBox& Box) override;
    // Shows a prepared file dialog modally; answers true when a file was
    // accepted (it is then the dialog's first selected file).
    virtual bool ExecFile(QFileDialog& Dialog);
    // Lets the user pick an ODBC source; ConnectString holds the preset
    // text on entry and the chosen connect string (without "ODBC;") on a
    // true answer.
    virtual bool ChooseOdbcSource(QWidget* Parent, QString& ConnectString);
};

// The dialogs in use (the real ones unless a script is installed).
TWizardDialogs& WizardDialogs();
// Installs Dialogs (not owned) for every dialog of the Wizard, the
// generators' message boxes included; nullptr restores the real dialogs.
void InstallWizardDialogs(TWizardDialogs* Dialogs);

// Kinds and buttons of the Wizard's message boxes.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };

// The caption of a message box kind: "Waarschuwing", "Fout", "Informatie",
// "Bevestigen".
QString MsgDlgCaption(TMsgDlgType Type);

// Shows Text in a message box of Type with Buttons (a set of TMsgDlgBtn)
// through WizardDialogs(); answers the pressed button as a TMsgDlgBtn
// (mbCancel when the box was closed otherwise).
unsigned MessageDlg(QWidget* Parent, const QString& Text, TMsgDlgType Type, unsigned Buttons);

// Shows Text in a plain box with Caption and an OK button.
void MessageBoxOK(QWidget* Parent, const QString& Text, const QString& Caption);

// The application's standard error box over WizardDialogs(): the error's
// message in a box captioned with the application's title.
class TWizardErrorBox : public IErrorBox {
public:
    void ShowError(const QString& ClassName, const QString& Message) override;
};
