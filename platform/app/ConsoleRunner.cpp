// ConsoleRunner.cpp - see ConsoleRunner.h.
#include "ConsoleRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

// Each early return leaves the defaults (not started, not finished, exit code -1, no output):
// Started is set only once the program has started, and Finished only when the wait loop ends
// without hitting the bound.
TConsoleRun RunConsoleCommand(const QString& Program, const QStringList& Arguments, const QString& WorkingFolder,
                              int TimeoutMs, const std::function<void()>& Tick) {
    TConsoleRun Run;
    QTemporaryFile OutFile(QDir::tempPath() + QStringLiteral("/zorbels-run-XXXXXX.txt"));
    if (!OutFile.open())
        return Run;
    // Closed so that the program, not this process, holds the file open for writing; the file is
    // still removed when OutFile goes out of scope.
    OutFile.close();  // the process writes it; the name stays reserved until OutFile is destroyed
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.setStandardOutputFile(OutFile.fileName(), QIODevice::Truncate);
    P.setStandardInputFile(QProcess::nullDevice());
    if (!WorkingFolder.trimmed().isEmpty())
        P.setWorkingDirectory(WorkingFolder);
    P.start(Program, Arguments);
    if (!P.waitForStarted())
        return Run;
    Run.Started = true;
    QElapsedTimer Clock;
    Clock.start();
    // waitForFinished answers false both when a tick passes and when the process is no longer
    // running; the state check tells these apart, so a program that already ended leaves the loop
    // as finished.
    while (!P.waitForFinished(RunCommandTickMs)) {
        if (P.state() == QProcess::NotRunning)
            break;
        // With the default bound of 600000 ms and ticks of 100 ms, this allows about 6000 ticks
        // before the kill; a killed run answers Started true, Finished false and no output.
        if (Clock.elapsed() >= TimeoutMs) {
            P.kill();
            P.waitForFinished();
            return Run;
        }
        if (Tick)
            Tick();
        // After the tick, so the window repaints with its progress.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    Run.Finished = true;
    // A crash gives CrashExit, so the exit code becomes -1 whatever exitCode reports.
    Run.ExitCode = P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
    QFile F(OutFile.fileName());
    if (F.open(QIODevice::ReadOnly)) {
        QString Text = QString::fromUtf8(F.readAll());
        // Windows line ends are made plain, then one final newline is cut, so "a\r\nb\r\n" gives
        // the lines "a" and "b" with no empty last line; output with no text stays an empty list.
        Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (Text.endsWith(QLatin1Char('\n')))
            Text.chop(1);
        if (!Text.isEmpty())
            Run.Output = Text.split(QLatin1Char('\n'));
    }
    return Run;
}
