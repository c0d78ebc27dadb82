// fTypeLib.h - TfrmCOMWizard, the COM wizard. For now the window and its
// class operation Execute, which runs a fresh instance modally.
#pragma once

#include <QDialog>

class TfrmCOMWizard : public QDialog {
public:
    explicit TfrmCOMWizard(QWidget* Parent = nullptr);
    // Runs a new wizard modally and frees it afterwards.
    static void Execute();
};
