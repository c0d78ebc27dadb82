// fRenameClass.h - the rename-class dialog of the class editing page. The
// Wizard creates it at start; its fields and behaviour come with the class
// editing page.
#pragma once

#include <QDialog>

class TfrmRenameClass : public QDialog {
public:
    explicit TfrmRenameClass(QWidget* Parent = nullptr) : QDialog(Parent) {
        setObjectName(QStringLiteral("frmRenameClass"));
        setWindowTitle(QStringLiteral("Rename class"));
    }
};
