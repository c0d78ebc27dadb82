// fRenameClass.h - the rename-class dialog of the class editing page:
// renames a generated class and carries the new name into every property
// whose type names the class or its list class.
//
// The entry stands for a class name: "T" and the entry made a valid name
// (a leading "t"/"T" taken as the prefix), then cleaned of reserved names.
// OK refuses an empty entry (a beep) and a name that is, or whose list
// class is, another class's name or list class (the information box); the
// dialog stays open then and nothing changes. All on the GUI thread.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class TClassItem;

class TfrmRenameClass : public QDialog {
public:
    explicit TfrmRenameClass(QWidget* Parent = nullptr);

    // Runs a dialog for ClassItem (nothing when nullptr) through the
    // Wizard's dialogs and frees it; answers true when the class was renamed.
    static bool Execute(TClassItem* ClassItem, QWidget* Parent = nullptr);

    // The class name an entry stands for: blanks trimmed; "" stays "";
    // otherwise "T" + MakeValidName of the entry, without its first
    // character when that is a "T" (any case).
    virtual QString NormalizeName(const QString& Text) const;
    // NormalizeName, then cleaned of reserved names: the name a rename gives.
    QString NewClassName(const QString& Text) const;

    // Hands the dialog its class (shows its names).
    void SetClassItem(TClassItem* Item);
    TClassItem* ClassItem() const { return FClassItem; }
    // True after OK renamed the class.
    bool Renamed() const { return FRenamed; }

    QLineEdit* txtOldIdentifiers;
    QLineEdit* txtItemNew;
    QLineEdit* txtNewIdentifiers;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void txtItemNewChange();
    void btnOKClick();
    // The other class whose name or list class equals Name or its list class.
    TClassItem* ClassInUse(const QString& Name) const;
    TClassItem* FClassItem = nullptr;
    bool FRenamed = false;
};
