// ExplorerServices.h - what the Explorer's windows ask of the desktop:
// message boxes, the file dialog, opening a web address; the application
// hint; the web-address setting; the idle moment.
//
// The dialogs sit behind an interface so that tests answer and record them
// instead of blocking; the program installs the real one (QMessageBox,
// QFileDialog, QDesktopServices). GUI thread only.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QUrl>

class QWidget;

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

class IExplorerDialogs {
public:
    virtual ~IExplorerDialogs() = default;
    // A message box with an OK button.
    virtual void MessageBox(TMsgDlgType Type, const QString& Text) = 0;
    // A message box with OK and Cancel: true for OK.
    virtual bool Confirm(TMsgDlgType Type, const QString& Text) = 0;
    // An open-file dialog for an existing file; "" when cancelled.
    virtual QString OpenFileName(QWidget* Parent, const QString& Filter, const QString& DefaultSuffix) = 0;
    // A save-file dialog in an existing folder, asking before it answers a
    // file that exists; "" when cancelled.
    virtual QString SaveFileName(QWidget* Parent, const QString& Filter, const QString& DefaultSuffix) = 0;
    // Opens an http or https address in the desktop's browser.
    virtual void OpenUrl(const QUrl& Url) = 0;
};

// The dialogs in use (the desktop's unless SetDialogs installed others; the
// Explorer does not own an installed one; nullptr restores the desktop's).
IExplorerDialogs& Dialogs();
void SetDialogs(IExplorerDialogs* Value);

// The application hint (the status line of the main window shows it).
QString ApplicationHint();
void SetApplicationHint(const QString& Hint);
// Called whenever the hint changes (the main window's AppEventsHint).
using THintHandler = void (*)();
void SetHintHandler(THintHandler Handler);

// The maker's web address: the registry stand-in's value "WebAddress" under
// "\Software\Zorbels\Explorer", else DEFAULT_WEB_ADDRESS.
inline constexpr char EXPLORER_KEY[] = "\\Software\\Zorbels\\Explorer";
inline constexpr char WEB_ADDRESS_VALUE[] = "WebAddress";
inline constexpr char DEFAULT_WEB_ADDRESS[] = "https://zorbels.example/";
QString WebAddress();
// Opens the web address when it is a valid http or https address;
// otherwise writes a debug line and does nothing.
void GoToWebAddress();

// Deep copy of a text: class and property names come from records that
// live in a package; the Explorer keeps texts of its own.
QString OwnText(const QString& S);

// The Explorer's pictures, drawn by its own code at 16 x 16 and 32 x 32.
enum class TPicture {
    Class,          // a persistent class: a class box
    ValueProperty,  // a value property: a green diamond
    ListProperty,   // a list property: three listed items
    ClassExplorer,  // the class explorer: a small tree of boxes
    Open,           // opening a library: an open folder
    DataExplorer,   // the data explorer: a grid with a title row
    ComWizard,      // the COM wizard: a wand with a star
    DebugExplorer,  // the debug report: a bug
    Save,           // saving: a disk
    Clear,          // clearing: a sheet crossed out
    Explorer        // the Explorer itself: a magnifier over a class box
};
QIcon Picture(TPicture Kind);
// The Explorer's own icon, for every one of its windows.
QIcon ExplorerIcon();
