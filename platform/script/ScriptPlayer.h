// ScriptPlayer.h - plays a script of user steps on a program's own windows:
// the tools' test hook (SCOUTDECK_SCRIPT, ZWIZARD_SCRIPT), a test's way to
// drive the real program from outside and run it to its end.
//
// One step a line; blank lines and lines starting with "#" are skipped. A
// step's object is found by its object name among the shown windows, the
// active modal one first:
//   trigger <action>          triggers a menu action (enabled)
//   click <button>            clicks a button (enabled)
//   checkall <list>           checks every item of a list or every top
//                             item of a tree
//   set <edit> <text>         puts text into a line edit (the rest of the
//                             line, blanks included)
//   accept <dialog>           accepts a dialog (a file dialog takes the
//                             name in its file name box)
//   wait <widget> <text>      waits until the widget's text (a label, a
//                             line edit, a status bar's message, the last
//                             line of a text box) equals text
//   shot <widget> <file>      saves a picture of the widget
//   quit                      ends the program with exit status 0
// A step waits until its object is shown (and enabled). A trigger, a click
// or an accept runs from an event loop of its own; the next step waits
// until every such handler still running has either returned or opened a
// modal window that is now the active one (a handler that runs a tool
// processes events while it lasts). So a step after accepting a dialog
// waits for the code that opened the dialog to finish too, even when that
// code processes events on the way. A step that
// cannot be done, or a wait longer than SCRIPT_WAIT_MS, ends the program
// with exit status 3 and the step on the error output. Each step done is
// written there too.
//
// GUI thread only; the player lives while the program's event loop runs.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

class QWidget;

class TScriptPlayer {
public:
    // The longest a wait lasts (a wait may span a whole tool run).
    static constexpr int SCRIPT_WAIT_MS = 600 * 1000;
    // How often the player looks for the next step's object.
    static constexpr int SCRIPT_TICK_MS = 50;

    // Reads the script at Path and starts playing it with the event loop;
    // a script that cannot be read fails its first step.
    explicit TScriptPlayer(const QString& Path);
    TScriptPlayer(const TScriptPlayer&) = delete;
    TScriptPlayer& operator=(const TScriptPlayer&) = delete;

private:
    bool Step();
    bool Waiting(const QString& What) const;
    void Fail(const QString& Why);
    void Launch(std::function<void()> Action);
    void Tick();

    // Whether a handler still running holds the next step back.
    bool HeldBack() const;

    QStringList FSteps;
    qsizetype FNext = 0;
    bool FBusy = false;
    // The triggers', clicks' and accepts' handlers launched and not yet
    // returned, innermost last, each with the modal windows that were shown
    // when it was launched (guarded: a window destroyed meanwhile is none of
    // them). Handlers nest on the call stack, so they return in the reverse
    // order.
    std::vector<QList<QPointer<QWidget>>> FRunning;
    QElapsedTimer FWaited;
    QTimer FTimer;
};
