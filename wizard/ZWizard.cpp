// ZWizard.cpp - the Wizard program: turns an existing database into a
// Zorbels model package.
//
// With ZWIZARD_SCRIPT naming a file, the program plays that script once its
// window shows (TScriptPlayer: a test's way to drive the real program from
// outside). Its file dialogs are the real ones, which the script fills in
// and accepts; its message boxes are written to the error output and
// answered with their first button, as nobody is there to read them.
#include "ScriptPlayer.h"
#include "WizardDialogs.h"
#include "WizardMain.h"

#include <QAbstractButton>
#include <QApplication>

#include <memory>

namespace {

inline constexpr char SCRIPT_ENV[] = "ZWIZARD_SCRIPT";

class TScriptRunDialogs final : public TWizardDialogs {
public:
    int Exec(QMessageBox& Box) override {
        qWarning("message: %s", qUtf8Printable(Box.text()));
        const QList<QAbstractButton*> Buttons = Box.buttons();
        return Buttons.isEmpty() ? int(QMessageBox::Ok) : int(Box.standardButton(Buttons.first()));
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    const QString Script = qEnvironmentVariable(SCRIPT_ENV);
    TScriptRunDialogs ScriptDialogs;
    std::unique_ptr<TScriptPlayer> Player;
    if (!Script.isEmpty()) {
        InstallWizardDialogs(&ScriptDialogs);
        Player = std::make_unique<TScriptPlayer>(Script);
    }
    const int Result = RunWizard();
    Player.reset();
    InstallWizardDialogs(nullptr);
    return Result;
}
