// ConsoleRunner.h - runs one command-line program for a tool (the Wizard's
// compile step, the Explorer's COM wizard) and hands back its output.
//
// The program runs as a QProcess with an argument list (no shell: no text
// of a path or a name is ever interpreted). Standard output and error go,
// merged, to a private temporary file (created by QTemporaryFile, mode
// 0600, deleted after), read once the program has ended.
//
// The wait is bounded: while it lasts, Tick runs every RunCommandTickMs
// with the GUI's events processed except user input, so windows repaint
// but no button, key or close reacts. A program that does not end within
// the bound is killed; then, as after a failed start, the run has no output.
//
// GUI thread only (it processes events); one run at a time per caller.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The step between two ticks of the wait.
inline constexpr int RunCommandTickMs = 100;
// The bound of a compile's wait.
inline constexpr int RunCommandDefaultTimeoutMs = 600 * 1000;

struct TConsoleRun {
    bool Started = false;   // the program started
    bool Finished = false;  // it ended by itself within the bound
    int ExitCode = -1;      // its exit code when Finished (-1 after a crash)
    QStringList Output;     // its merged output, by line; empty unless Finished
};

// Runs Program with Arguments in WorkingFolder (blank: the current folder),
// waiting at most TimeoutMs; Tick (may be empty) runs once per tick.
TConsoleRun RunConsoleCommand(const QString& Program, const QStringList& Arguments, const QString& WorkingFolder,
                              int TimeoutMs, const std::function<void()>& Tick);
