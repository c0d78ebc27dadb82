// fCreateProp.h - the new-property dialog of the class editing page. The
// Wizard creates it at start; its fields and behaviour come with the class
// editing page.
#pragma once

#include <QDialog>

class TfrmCreateProp : public QDialog {
public:
    explicit TfrmCreateProp(QWidget* Parent = nullptr) : QDialog(Parent) {
        setObjectName(QStringLiteral("frmCreateProp"));
        setWindowTitle(QStringLiteral("New property"));
    }
};
