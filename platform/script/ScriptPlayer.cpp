// ScriptPlayer.cpp - the tools' script player (see ScriptPlayer.h).
#include "ScriptPlayer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTreeWidget>

namespace {

// Where a step looks for its object.
enum class TReach {
    Input,  // what a user can reach: the active modal window alone while one is open
    Any,    // every shown window, the active modal one first (waits, pictures)
};

// The shown windows Reach allows, the active modal one first.
QWidgetList ShownTops(TReach Reach) {
    QWidgetList Tops;
    if (QWidget* Modal = QApplication::activeModalWidget()) {
        Tops.append(Modal);
        if (Reach == TReach::Input)
            return Tops;
    }
    for (QWidget* Top : QApplication::topLevelWidgets())
        if (Top->isVisible() && !Tops.contains(Top))
            Tops.append(Top);
    return Tops;
}

// The object named Name of type T in a shown window that Reach allows (the
// window itself included), or nullptr.
template <class T>
T* Find(const QString& Name, TReach Reach = TReach::Input) {
    for (QWidget* Top : ShownTops(Reach)) {
        if (Top->objectName() == Name)
            if (T* Self = qobject_cast<T*>(Top))
                return Self;
        if (T* Child = Top->findChild<T*>(Name))
            return Child;
    }
    return nullptr;
}

QString TextOf(QWidget* W) {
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

}  // namespace

TScriptPlayer::TScriptPlayer(const QString& Path) {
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

void TScriptPlayer::Fail(const QString& Why) {
    FTimer.stop();
    qWarning("script step failed: %s: %s", qUtf8Printable(FSteps.value(FNext)), qUtf8Printable(Why));
    QCoreApplication::exit(3);
}

// False while the wait lasts; throws once it has lasted too long.
bool TScriptPlayer::Waiting(const QString& What) const {
    if (FWaited.elapsed() > SCRIPT_WAIT_MS)
        throw What;
    return false;
}

// Runs the next step; false while a wait goes on.
bool TScriptPlayer::Step() {
    const QString Line = FSteps[FNext];
    const QString Verb = Line.section(QLatin1Char(' '), 0, 0);
    const QString Name = Line.section(QLatin1Char(' '), 1, 1);
    const QString Rest = Line.section(QLatin1Char(' '), 2);
    if (Verb == QLatin1String("trigger")) {
        QAction* A = Find<QAction>(Name);
        if (!A || !A->isEnabled())
            return Waiting(QStringLiteral("no enabled action"));
        Launch([A] { A->trigger(); });
    } else if (Verb == QLatin1String("click")) {
        QAbstractButton* B = Find<QAbstractButton>(Name);
        if (!B || !B->isVisible() || !B->isEnabled())
            return Waiting(QStringLiteral("no enabled button"));
        Launch([B] { B->click(); });
    } else if (Verb == QLatin1String("checkall")) {
        if (QListWidget* L = Find<QListWidget>(Name)) {
            for (int I = 0; I < L->count(); ++I)
                L->item(I)->setCheckState(Qt::Checked);
        } else if (QTreeWidget* T = Find<QTreeWidget>(Name)) {
            for (int I = 0; I < T->topLevelItemCount(); ++I)
                T->topLevelItem(I)->setCheckState(0, Qt::Checked);
        } else {
            return Waiting(QStringLiteral("no list"));
        }
    } else if (Verb == QLatin1String("set")) {
        QLineEdit* E = Find<QLineEdit>(Name);
        if (!E || !E->isVisible() || !E->isEnabled())
            return Waiting(QStringLiteral("no enabled line edit"));
        E->setText(Rest);
    } else if (Verb == QLatin1String("accept")) {
        QDialog* D = Find<QDialog>(Name);
        if (!D)
            return Waiting(QStringLiteral("no dialog shown"));
        Launch([D] { D->accept(); });
    } else if (Verb == QLatin1String("wait")) {
        QWidget* W = Find<QWidget>(Name, TReach::Any);
        if (!W || TextOf(W) != Rest)
            return Waiting(QStringLiteral("still \"%1\"").arg(W ? TextOf(W) : QStringLiteral("<not shown>")));
    } else if (Verb == QLatin1String("shot")) {
        QWidget* W = Find<QWidget>(Name, TReach::Any);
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

void TScriptPlayer::Launch(std::function<void()> Action) {
    QList<QPointer<QWidget>> Modals;
    for (QWidget* Top : QApplication::topLevelWidgets())
        if (Top->isVisible() && Top->isModal())
            Modals.append(Top);
    FRunning.push_back(std::move(Modals));
    QTimer::singleShot(0, &FTimer, [this, Action = std::move(Action)] {
        try {
            Action();
        } catch (...) {
            Fail(QStringLiteral("an exception"));
        }
        FRunning.pop_back();
    });
}

// A handler holds the next step back until it returns, unless a modal
// window opened since it was launched is the active one now (the step then
// acts on that window). A handler whose own modal window has closed still
// holds it back: the code after that window's exec() is still running,
// whether or not it processes events.
bool TScriptPlayer::HeldBack() const {
    QWidget* Modal = QApplication::activeModalWidget();
    for (const QList<QPointer<QWidget>>& ShownBefore : FRunning)
        if (!Modal || ShownBefore.contains(Modal))
            return true;
    return false;
}

void TScriptPlayer::Tick() {
    if (FBusy || FNext >= FSteps.size())
        return;
    if (HeldBack())
        return;
    FBusy = true;
    if (!FWaited.isValid())
        FWaited.start();
    try {
        if (Step()) {
            qInfo("script step done: %s", qUtf8Printable(FSteps[FNext]));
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
