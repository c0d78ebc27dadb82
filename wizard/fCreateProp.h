// fCreateProp.h - the new-property dialog of the class editing page: adds
// one property (field, data type, default) to a class.
//
// The Wizard creates one dialog at start (Instance() finds it); it remembers
// the last class it was given. Its type combo offers the entries of the
// Datatype drop-down, drawn the same way. OK without a field or a type
// chosen from the lists beeps and keeps the dialog open. The new property is
// Derived (sorted after the class's own), named "NewProperty" (made unique);
// a class type makes it a reference, a list-class type a list that reads
// the item class's field of the chosen name. All on the GUI thread.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TClassItem;
class TPropertyItem;

class TfrmCreateProp : public QDialog {
public:
    explicit TfrmCreateProp(QWidget* Parent = nullptr);
    ~TfrmCreateProp() override;

    // The dialog the Wizard created first; nullptr when none exists.
    static TfrmCreateProp* Instance();

    TClassItem* ClassItem() const { return FClassItem; }
    // Stores Item and refills the field list when Item differs.
    void SetClassItem(TClassItem* Item);
    // The property the last OK added; nullptr before.
    TPropertyItem* NewProperty() const { return FNewProperty; }

    QLabel* lblInfo;
    QComboBox* cmbFieldname;
    QComboBox* cmbDataType;
    QLineEdit* txtDefaultValue;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FillFieldList();
    void cmbFieldnameChange();
    void btnOKClick();
    TClassItem* FClassItem = nullptr;
    TPropertyItem* FNewProperty = nullptr;
};
