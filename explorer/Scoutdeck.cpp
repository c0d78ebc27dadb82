// Scoutdeck.cpp - the Explorer program: loads a model package, shows its
// classes. The first argument names a package (opened when the main window
// shows; at once when there are two or more arguments).
//
// With SCOUTDECK_SCREENSHOT_DIR set, the program waits for the first idle
// rebuild of the class tree, shows the hierarchy and debug explorers and a
// data window on the first root class (its first list row selected), writes
// <objectName>.png of the main window, each dockable window, the data
// window, the COM wizard and the about box as they first open, then
// <objectName>-min.png at each window's minimum size and
// <objectName>-max.png maximised (a data window inside the main window),
// and exits 0. Nobody answers boxes in that run: they are written to the
// error output.
//
// With SCOUTDECK_SCRIPT naming a file, the program plays that script once
// its main window shows: a test's way to drive the real program from
// outside. One step a line (blank lines and lines starting with "#" are
// skipped; a step's object is found by its object name among the shown
// windows, the active modal one first):
//   trigger <action>          triggers a menu action
//   click <button>            clicks a button
//   checkall <list>           checks every item of a list
//   wait <widget> <text>      waits until the widget's text (a label, a
//                             line edit, a status bar's message, the last
//                             line of a text box) equals text
//   shot <widget> <file>      saves a picture of the widget
//   quit                      ends the program with exit status 0
// A step waits until its object is shown (and enabled); a step that cannot
// be done, or a wait longer than SCRIPT_WAIT_MS, ends the program with
// exit status 3 and the step on the error output. Boxes
// are answered as in the screenshot run.
#include "Application.h"
#include "ExplorerServices.h"
#include "ExplorerWindows.h"
#include "fClassExplorer.h"
#include "fDataExplorer.h"
#include "fDebugExplorer.h"
#include "fHierarchyExplorer.h"
#include "fMain.h"
#include "fSplash.h"
#include "fTypeLib.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

inline constexpr char SCREENSHOT_DIR_ENV[] = "SCOUTDECK_SCREENSHOT_DIR";
// Polling interval while waiting for the first rebuild of the class tree.
inline constexpr int SCREENSHOT_POLL_MS = 50;
inline constexpr char SCRIPT_ENV[] = "SCOUTDECK_SCRIPT";
// The longest a script's wait lasts (a wait spans a whole tool run).
inline constexpr int SCRIPT_WAIT_MS = 600 * 1000;
inline constexpr int SCRIPT_TICK_MS = 50;

void GrabAll(const QString& Folder);

// The dialogs of the screenshot run: nobody is there to answer, so a box
// is written to the error output and answered with OK; file dialogs are
// cancelled.
class TUnattendedDialogs final : public IExplorerDialogs {
public:
    void MessageBox(TMsgDlgType, const QString& Text) override { qWarning("%s", qUtf8Printable(Text)); }
    bool Confirm(TMsgDlgType Type, const QString& Text) override {
        MessageBox(Type, Text);
        return true;
    }
    QString OpenFileName(QWidget*, const QString&, const QString&) override { return QString(); }
    QString SaveFileName(QWidget*, const QString&, const QString&) override { return QString(); }
    void OpenUrl(const QUrl&) override {}
};

bool Grab(QWidget* W, const QString& Folder, const QString& Suffix = QString()) {
    W->ensurePolished();
    if (W->isHidden()) W->adjustSize();
    return W->grab().save(QDir(Folder).filePath(W->objectName() + Suffix + QStringLiteral(".png")));
}

// Lets pending layouts and item views settle before a grab.
void Settle() {
    for (int I = 0; I < 3; ++I) QCoreApplication::processEvents();
}

void TakeScreenshots(const QString& Folder) {
    // Wait until the first idle rebuild has run, then grab and quit.
    if (frmClassExplorer->RescanPending || frmClassExplorer->Scanning) {
        QTimer::singleShot(SCREENSHOT_POLL_MS, [Folder] { TakeScreenshots(Folder); });
        return;
    }
    if (frmHierarchyExplorer->isHidden()) frmMain->actViewInheritanceExplorer->trigger();
    if (frmDebugExplorer->isHidden()) frmMain->actViewDebugExplorer->trigger();
    if (frmClassExplorer->ClassCount() > 0)
        if (TfrmDataExplorer* Data = frmMain->OpenDataExplorer(frmClassExplorer->ClassNameAt(0), true)) {
            for (int Row = 0; Row < Data->ItemData->rowCount(); ++Row)
                if (Data->RowKind(Row) == TfrmDataExplorer::rkList) {
                    Data->ItemData->setCurrentCell(Row, 1);
                    break;
                }
        }
    // The first tick lists the report; the list lays out its rows before the grab.
    frmDebugExplorer->tmrMessagesTimer();
    QTimer::singleShot(SCREENSHOT_POLL_MS, [Folder] { GrabAll(Folder); });
}

void GrabAll(const QString& Folder) {
    QDir().mkpath(Folder);
    const QList<QWidget*> Docks = {frmClassExplorer, frmHierarchyExplorer, frmDebugExplorer};
    // As they first open.
    bool Ok = Grab(frmMain, Folder);
    for (TfrmDataExplorer* Data : frmMain->DataWindows()) Ok = Grab(Data, Folder) && Ok;
    for (QWidget* W : Docks) Ok = Grab(W, Folder) && Ok;
    TfrmSplash Splash;
    Splash.show();
    Ok = Grab(&Splash, Folder) && Ok;
    Splash.hide();
    TfrmCOMWizard Wizard(frmMain);
    Wizard.setModal(false);
    Wizard.show();
    Settle();
    Ok = Grab(&Wizard, Folder) && Ok;
    // Each page of the COM wizard at its first size (the last one holds Register).
    for (int Page = 1; Page < Wizard.pcWizard->count(); ++Page) {
        Wizard.pcWizard->setCurrentIndex(Page);
        Settle();
        Ok = Grab(&Wizard, Folder, QStringLiteral("-page%1").arg(Page)) && Ok;
    }
    Wizard.pcWizard->setCurrentIndex(0);

    // At the minimum size.
    const auto AtMinimum = [](QWidget* W) {
        W->resize(W->minimumSize().expandedTo(W->minimumSizeHint()).expandedTo(QSize(1, 1)));
        Settle();
    };
    for (QWidget* W : Docks) {
        AtMinimum(W);
        Ok = Grab(W, Folder, QStringLiteral("-min")) && Ok;
    }
    for (TfrmDataExplorer* Data : frmMain->DataWindows()) {
        QWidget* Frame = Data->Frame ? Data->Frame : Data;
        AtMinimum(Frame);
        Ok = Grab(Data, Folder, QStringLiteral("-min")) && Ok;
    }
    AtMinimum(frmMain);
    Ok = Grab(frmMain, Folder, QStringLiteral("-min")) && Ok;
    AtMinimum(&Wizard);
    Ok = Grab(&Wizard, Folder, QStringLiteral("-min")) && Ok;

    // Maximised: the main window and the COM wizard fill the screen, a data
    // window fills the main window's work area, a floating window the screen.
    frmMain->showMaximized();
    Wizard.showMaximized();
    for (QWidget* W : Docks) W->showMaximized();
    Settle();
    for (QWidget* W : Docks) Ok = Grab(W, Folder, QStringLiteral("-max")) && Ok;
    Ok = Grab(&Wizard, Folder, QStringLiteral("-max")) && Ok;
    for (TfrmDataExplorer* Data : frmMain->DataWindows()) {
        if (Data->Frame) Data->Frame->showMaximized();
        Settle();
        Ok = Grab(Data, Folder, QStringLiteral("-max")) && Ok;
    }
    Ok = Grab(frmMain, Folder, QStringLiteral("-max")) && Ok;
    Wizard.hide();
    QCoreApplication::exit(Ok ? 0 : 1);
}

// Plays a script (see the head of this file), one step per tick. A trigger
// or a click runs from the event loop of its own; the next step waits
// until its handler has returned or has opened a new modal window (a
// handler that runs a tool processes events while it lasts).
class TScriptPlayer {
public:
    explicit TScriptPlayer(const QString& Path) {
        QFile F(Path);
        if (F.open(QIODevice::ReadOnly | QIODevice::Text))
            for (const QString& L : QString::fromUtf8(F.readAll()).split(QLatin1Char('\n')))
                if (!L.trimmed().isEmpty() && !L.trimmed().startsWith(QLatin1Char('#')))
                    FSteps.append(L.trimmed());
        if (FSteps.isEmpty())
            FSteps.append(QStringLiteral("<no script in %1>").arg(Path));
        FTimer.setInterval(SCRIPT_TICK_MS);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start();
    }

private:
    template <class T>
    static T* Find(const QString& Name) {
        QWidgetList Tops;
        if (QWidget* Modal = QApplication::activeModalWidget())
            Tops.append(Modal);
        Tops.append(QApplication::topLevelWidgets());
        for (QWidget* Top : Tops) {
            if (!Top->isVisible())
                continue;
            if (Top->objectName() == Name)
                if (T* Self = qobject_cast<T*>(Top))
                    return Self;
            if (T* Child = Top->findChild<T*>(Name))
                return Child;
        }
        return nullptr;
    }
    static QString TextOf(QWidget* W) {
        if (auto* L = qobject_cast<QLabel*>(W))
            return L->text();
        if (auto* E = qobject_cast<QLineEdit*>(W))
            return E->text();
        if (auto* S = qobject_cast<QStatusBar*>(W))
            return S->currentMessage();
        if (auto* P = qobject_cast<QPlainTextEdit*>(W))
            return P->toPlainText().section(QLatin1Char('\n'), -1);
        return QString();
    }
    void Fail(const QString& Why) {
        FTimer.stop();
        qWarning("script step failed: %s: %s", qUtf8Printable(FSteps.value(FNext)), qUtf8Printable(Why));
        QCoreApplication::exit(3);
    }
    // False while the wait lasts; throws once it has lasted too long.
    bool Waiting(const QString& What) const {
        if (FWaited.elapsed() > SCRIPT_WAIT_MS)
            throw What;
        return false;
    }
    // Runs the next step; false while a wait goes on.
    bool Step() {
        const QString Line = FSteps[FNext];
        const QString Verb = Line.section(QLatin1Char(' '), 0, 0);
        const QString Name = Line.section(QLatin1Char(' '), 1, 1);
        const QString Rest = Line.section(QLatin1Char(' '), 2);
        if (Verb == QLatin1String("trigger")) {
            QAction* A = frmMain->findChild<QAction*>(Name);
            if (!A || !A->isEnabled())
                return Waiting(QStringLiteral("no enabled action"));
            Launch([A] { A->trigger(); });
        } else if (Verb == QLatin1String("click")) {
            QAbstractButton* B = Find<QAbstractButton>(Name);
            if (!B || !B->isEnabled())
                return Waiting(QStringLiteral("no enabled button"));
            Launch([B] { B->click(); });
        } else if (Verb == QLatin1String("checkall")) {
            QListWidget* L = Find<QListWidget>(Name);
            if (!L)
                return Waiting(QStringLiteral("no list"));
            for (int I = 0; I < L->count(); ++I)
                L->item(I)->setCheckState(Qt::Checked);
        } else if (Verb == QLatin1String("wait")) {
            QWidget* W = Find<QWidget>(Name);
            if (!W || TextOf(W) != Rest)
                return Waiting(QStringLiteral("still \"%1\"").arg(W ? TextOf(W) : QStringLiteral("<not shown>")));
        } else if (Verb == QLatin1String("shot")) {
            QWidget* W = Find<QWidget>(Name);
            if (!W)
                return Waiting(QStringLiteral("not shown"));
            if (!W->grab().save(Rest))
                throw QStringLiteral("cannot save the picture");
        } else if (Verb == QLatin1String("quit")) {
            FTimer.stop();
            QCoreApplication::exit(0);
        } else {
            throw QStringLiteral("unknown step");
        }
        return true;
    }
    void Launch(std::function<void()> Action) {
        FPending = true;
        FModalBefore = QApplication::activeModalWidget();
        QTimer::singleShot(0, &FTimer, [this, Action = std::move(Action)] {
            Action();
            FPending = false;
        });
    }
    void Tick() {
        if (FBusy || FNext >= FSteps.size())
            return;
        if (FPending && QApplication::activeModalWidget() == FModalBefore)
            return;
        FPending = false;
        FBusy = true;
        if (!FWaited.isValid())
            FWaited.start();
        try {
            if (Step()) {
                ++FNext;
                FWaited.invalidate();
            }
        } catch (const QString& Why) {
            Fail(Why);
        } catch (...) {
            Fail(QStringLiteral("an exception"));
        }
        FBusy = false;
    }

    QStringList FSteps;
    qsizetype FNext = 0;
    bool FBusy = false;
    bool FPending = false;  // a trigger's or click's handler has not returned
    QWidget* FModalBefore = nullptr;
    QElapsedTimer FWaited;
    QTimer FTimer;
};

}  // namespace

int main(int argc, char* argv[]) {
    int Result = 0;
    {
        QApplication App(argc, argv);
        SetBeepHandler(&QApplication::beep);
        QStringList Args = QCoreApplication::arguments();
        Args.removeFirst();
        const QString Folder = qEnvironmentVariable(SCREENSHOT_DIR_ENV);
        const QString Script = qEnvironmentVariable(SCRIPT_ENV);
        TUnattendedDialogs Unattended;
        if (!Folder.isEmpty() || !Script.isEmpty()) SetDialogs(&Unattended);
        CreateExplorerWindows(Args);
        frmMain->show();
        if (!Folder.isEmpty()) QTimer::singleShot(0, [Folder] { TakeScreenshots(Folder); });
        std::unique_ptr<TScriptPlayer> Player;
        if (!Script.isEmpty()) Player = std::make_unique<TScriptPlayer>(Script);
        Result = QApplication::exec();
        Player.reset();
        DestroyExplorerWindows();
        SetDialogs(nullptr);
        ApplicationShutdown();
    }
    return Result;
}
