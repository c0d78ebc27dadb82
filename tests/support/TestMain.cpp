// TestMain.cpp - the main of every test program: a Qt application on the
// offscreen platform, then GoogleTest.
#include "TestSupport.h"

#include "Application.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int Result = RUN_ALL_TESTS();
    // Destroy the application's components (the kernel's system object last)
    // while Qt is still up, as a program's main does.
    ApplicationShutdown();
    return Result;
}
