// DBConfirm.cpp - the data controls' confirmation (see the header).
#include "DBConfirm.h"

#include <QApplication>
#include <QMessageBox>

namespace {
class TMessageBoxConfirm : public IDBConfirm {
public:
    bool Confirm(QWidget* Parent, const QString& Text) override {
        // No is the default button, so only an explicit Yes returns true.
        return QMessageBox::question(Parent, QApplication::applicationDisplayName(), Text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    }
};
TMessageBoxConfirm DefaultConfirm;
// Not owned; while nullptr, DBConfirm() answers with DefaultConfirm's message box.
IDBConfirm* InstalledConfirm = nullptr;
}  // namespace

IDBConfirm& DBConfirm() { return InstalledConfirm ? *InstalledConfirm : DefaultConfirm; }

// Takes effect at the next DBConfirm() call.
void SetDBConfirm(IDBConfirm* Value) { InstalledConfirm = Value; }
