// WizardTestMain.cpp - the main of the Wizard's test programs: a Qt
// application on the offscreen platform, the Wizard's units started as the
// Wizard starts them (no kernel library), then GoogleTest.
#include "WizardUnits.h"

#include "Application.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    WizardUnits_Initialize();
    ::testing::InitGoogleTest(&argc, argv);
    const int Result = RUN_ALL_TESTS();
    ApplicationShutdown();
    WizardUnits_Finalize();
    return Result;
}
