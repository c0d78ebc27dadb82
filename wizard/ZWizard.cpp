// ZWizard.cpp - the Wizard program: turns an existing database into a
// Zorbels model package.
#include "WizardMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    return RunWizard();
}
