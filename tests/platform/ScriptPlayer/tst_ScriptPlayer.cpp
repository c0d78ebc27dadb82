// The tools' script player on a window of the test's own: a step after a
// dialog's accept waits for the code that opened the dialog to finish.
#include "ScriptPlayer.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// How long the opener works after its dialog closed, processing events as
// a tool run does (several of the player's ticks).
constexpr int OpenerWorkMs = 400;
// The test gives up after this long (the player itself would wait minutes).
constexpr int TestTimeoutMs = 30 * 1000;

// A step window: "btnOpen" runs a modal dialog "dlgChoose", then works on
// what was chosen, then fills "lstTables"; "btnNext" is enabled while a
// table is checked. The wizard's first page works so.
struct TStepWindow {
    QWidget Window;
    QPushButton* Open = new QPushButton(QStringLiteral("Open"), &Window);
    QListWidget* Tables = new QListWidget(&Window);
    QPushButton* Next = new QPushButton(QStringLiteral("Next"), &Window);
    bool NextClicked = false;

    TStepWindow() {
        Open->setObjectName(QStringLiteral("btnOpen"));
        Tables->setObjectName(QStringLiteral("lstTables"));
        Next->setObjectName(QStringLiteral("btnNext"));
        Next->setEnabled(false);
        auto* L = new QVBoxLayout(&Window);
        L->addWidget(Open);
        L->addWidget(Tables);
        L->addWidget(Next);
        QObject::connect(Open, &QPushButton::clicked, [this] { OpenClick(); });
        QObject::connect(Tables, &QListWidget::itemChanged, [this] {
            bool Any = false;
            for (int I = 0; I < Tables->count(); ++I)
                Any = Any || Tables->item(I)->checkState() == Qt::Checked;
            Next->setEnabled(Any);
        });
        QObject::connect(Next, &QPushButton::clicked, [this] { NextClicked = true; });
    }

    void OpenClick() {
        QDialog Choose(&Window);
        Choose.setObjectName(QStringLiteral("dlgChoose"));
        if (Choose.exec() != QDialog::Accepted)
            return;
        QElapsedTimer Work;
        Work.start();
        while (Work.elapsed() < OpenerWorkMs) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        for (const char* Name : {"Customers", "Orders", "Products"}) {
            auto* Row = new QListWidgetItem(QLatin1String(Name), Tables);
            Row->setFlags(Row->flags() | Qt::ItemIsUserCheckable);
            Row->setCheckState(Qt::Unchecked);
        }
    }
};

TEST(ScriptPlayer, AStepAfterAnAcceptWaitsForTheCodeThatOpenedTheDialog) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Path = Dir.filePath(QStringLiteral("steps.script"));
    {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("click btnOpen\naccept dlgChoose\ncheckall lstTables\nclick btnNext\nquit\n");
    }
    TStepWindow W;
    W.Window.show();
    TScriptPlayer Player(Path);
    QTimer GiveUp;
    GiveUp.setSingleShot(true);
    QObject::connect(&GiveUp, &QTimer::timeout, [] { QCoreApplication::exit(9); });
    GiveUp.start(TestTimeoutMs);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(W.NextClicked);
    ASSERT_EQ(W.Tables->count(), 3);
    for (int I = 0; I < W.Tables->count(); ++I)
        EXPECT_EQ(W.Tables->item(I)->checkState(), Qt::Checked) << I;
}

}  // namespace
