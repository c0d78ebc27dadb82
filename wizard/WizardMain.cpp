// WizardMain.cpp - the Wizard program's start and end.
#include "WizardMain.h"

#include "WizardDialogs.h"
#include "WizardUnits.h"
#include "fCreateProp.h"
#include "fMain.h"
#include "fRenameClass.h"

#include "Application.h"

#include <QApplication>
#include <QScreen>

namespace {
// The single error box given to the application layer; it lives for the whole program, and
// RunWizard unhooks it before the application shuts down.
TWizardErrorBox ErrorBox;
}

bool StartWizard(TWizardForms& Forms) {
    Application()->SetTitle(QString::fromUtf8(WizardTitle));
    QCoreApplication::setApplicationName(QString::fromUtf8(WizardTitle));
    Application()->SetErrorBox(&ErrorBox);
    Forms.frmMain = std::make_unique<TfrmMain>();
    Forms.frmRenameClass = std::make_unique<TfrmRenameClass>();
    Forms.frmCreateProp = std::make_unique<TfrmCreateProp>();
    // The main window has been constructed by now, so its engine check has already run; on failure
    // the forms are freed in reverse order of creation.
    if (!Forms.frmMain->GetDBEngine()) {
        Forms.frmCreateProp.reset();
        Forms.frmRenameClass.reset();
        Forms.frmMain.reset();
        return false;
    }
    return true;
}

int RunWizard() {
    WizardUnits_Initialize();
    // Stays 1 when StartWizard fails, so a missing engine ends the program with code 1.
    int ExitCode = 1;
    {
        // The inner block ends the forms' lifetime before the error box is unhooked and the
        // application and units shut down, so the forms are destroyed while everything they use
        // still exists.
        TWizardForms Forms;
        if (StartWizard(Forms)) {
            if (const QScreen* Screen = Forms.frmMain->screen())  // centred on the screen
                Forms.frmMain->move(Screen->availableGeometry().center() - Forms.frmMain->rect().center());
            Forms.frmMain->show();
            ExitCode = QApplication::exec();
        }
    }
    Application()->SetErrorBox(nullptr);
    ApplicationShutdown();
    WizardUnits_Finalize();
    return ExitCode;
}
