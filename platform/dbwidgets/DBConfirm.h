// DBConfirm.h - the question the data controls ask before they delete a
// record ("Delete record?"), behind a small interface so that tests answer
// it instead of a blocking box.
//
// The default asks with a QMessageBox (Yes / No, No by default). GUI thread
// only.
#pragma once

#include <QString>

class QWidget;

inline constexpr char RS_DELETE_RECORD_QUESTION[] = "Delete record?";

class IDBConfirm {
public:
    virtual ~IDBConfirm() = default;
    // Asks Text with Yes and No; true for Yes. Must not throw.
    virtual bool Confirm(QWidget* Parent, const QString& Text) = 0;
};

// The confirmation in use: the installed one, else the message box.
IDBConfirm& DBConfirm();
// Installs Value (not owned; nullptr restores the message box).
void SetDBConfirm(IDBConfirm* Value);
