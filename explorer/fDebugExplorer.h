// fDebugExplorer.h - TfrmDebugExplorer, the dockable window that shows the
// kernel's debug report while the Explorer runs.
//
// Once a second while the window is shown (tmrMessages runs exactly then)
// the report lines written since the last copy are appended to ReportLines
// and to the list. LinesTaken is the number of the first kernel line not
// yet copied; the kernel numbers its lines over the whole run and never
// renumbers them when its report is cleared (here or by an automation
// client), so every line written after the last copy is copied once.
// Clearing the window's copy does not touch LinesTaken, so only later lines
// appear.
//
// The toolbar button tbDebugInfo and the popup item miDebugOnOff switch the
// kernel's report on and off; the item's caption and check mark follow the
// button. At start both say "off" (the program switches the report off).
//
// GUI thread only (the copy reads the kernel's guarded report buffer).
#pragma once

#include "fAppDockWindow.h"

#include <QIcon>

class QAction;
class QListWidget;
class QMenu;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class TStringList;

// The pictures of the window's toolbar and popup (0 debug switch, 1 save,
// 2 clear).
QIcon ilToolbar(int Index);

class TfrmDebugExplorer : public TAppDockWindow {
public:
    explicit TfrmDebugExplorer(QWidget* Parent = nullptr);
    ~TfrmDebugExplorer() override;

    void DockedChanged() override;
    void FormShow() override;
    void FormHide() override;

    QWidget* CoolBar1;
    QToolBar* ToolBar1;
    QToolButton* tbDebugInfo;
    QToolButton* tbSave;
    QListWidget* lstMessages;
    QStatusBar* sbStatus;
    QTimer* tmrMessages;
    QMenu* mnuDebug;
    QAction *miDebugClear, *miDebugSave, *miDebugOnOff;

    TStringList* ReportLines = nullptr;  // owned; lives as long as the window
    qint64 LinesTaken = 0;

    // Event handlers (none raises out of a Qt signal: failures reach the
    // application's error box).
    void FormCreate();
    void FormDestroy();
    void tmrMessagesTimer();
    void tbDebugInfoClick();
    void TurnOffDebugInformation1Click();
    void miDebugClearClick();
    void tbSaveClick();

    // Writes the list's lines to Path as UTF-8, one per line ("\n"), through
    // a temporary file, so a failed write leaves an existing file whole.
    // Raises EOSError naming the path and the system's text.
    void SaveLines(const QString& Path) const;

private:
    // Refills the list from ReportLines, keeping its selected and top rows.
    void ReloadList();
};

// Save dialog settings.
inline constexpr char DEBUG_SAVE_FILTER[] = "Text files (*.txt);;All files (*)";
inline constexpr char DEBUG_SAVE_SUFFIX[] = "txt";
inline constexpr int DEBUG_TIMER_INTERVAL_MS = 1000;
inline constexpr int DEBUG_WINDOW_HEIGHT = 145;
// The width when the main window's work area is not known.
inline constexpr int DEBUG_WINDOW_WIDTH = 600;
inline constexpr int DEBUG_ITEM_HEIGHT = 13;
