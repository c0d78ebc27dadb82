// WizardMain.h - the Wizard program's start and end: the utility units'
// initializations, the application title, the error box, the forms, and
// the DAO engine check that ends the program with exit code 1 when no
// engine exists.
#pragma once

#include <memory>

class TfrmMain;
class TfrmRenameClass;
class TfrmCreateProp;

struct TWizardForms {
    std::unique_ptr<TfrmMain> frmMain;
    std::unique_ptr<TfrmRenameClass> frmRenameClass;
    std::unique_ptr<TfrmCreateProp> frmCreateProp;
};

// Sets the title "Zorbels® Wizzard", installs the error box and creates the
// forms (the main window, which shows page 0, then the two dialogs). Answers
// false, with the forms freed and nothing shown, when the main window finds
// no DAO engine (it has shown its message then).
bool StartWizard(TWizardForms& Forms);

// The whole program on an existing QApplication: units, forms, engine
// check, window, message loop. Answers the exit code (1 without DAO).
int RunWizard();
