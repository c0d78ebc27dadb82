// fChooseODBC.h - the ODBC source chooser of Step 1: the data sources the
// driver manager knows (SQLDataSources) and a connect-string field. Picking
// a source puts "DSN=<name>" into the field; the field may also be edited
// freely (a driver connect string). OK is enabled while the field holds text.
#pragma once

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

class TfrmChooseODBC : public QDialog {
public:
    explicit TfrmChooseODBC(QWidget* Parent = nullptr);

    QString ConnectString() const;
    // Presets the field (a leading "ODBC;" is dropped).
    void SetConnectString(const QString& Value);

    QListWidget* lstSources;
    QLineEdit* txtConnect;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};
