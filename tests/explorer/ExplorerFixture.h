// ExplorerFixture.h - a fixture for the Explorer's windows: a fresh
// registry folder, dialogs that answer and record instead of blocking, the
// windows created and destroyed as the program does, and the hand-written
// test packages.
#pragma once

#include "Application.h"
#include "ExplorerServices.h"
#include "ExplorerWindows.h"
#include "Registry.h"
#include "fClassExplorer.h"
#include "fMain.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStatusBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace ztest {

class TRecordingDialogs final : public IExplorerDialogs {
public:
    struct TMessage {
        TMsgDlgType Type;
        QString Text;
    };
    QList<TMessage> Messages;
    QStringList FileAnswers;  // answers of the file dialog, in order ("" cancels)
    int FileAsked = 0;
    QList<QUrl> Urls;

    QList<bool> ConfirmAnswers;  // answers of OK/Cancel boxes, in order (none left: OK)
    void MessageBox(TMsgDlgType Type, const QString& Text) override { Messages.append({Type, Text}); }
    bool Confirm(TMsgDlgType Type, const QString& Text) override {
        Messages.append({Type, Text});
        return ConfirmAnswers.isEmpty() ? true : ConfirmAnswers.takeFirst();
    }
    QString OpenFileName(QWidget*, const QString&, const QString&) override {
        ++FileAsked;
        return FileAnswers.isEmpty() ? QString() : FileAnswers.takeFirst();
    }
    QString SaveFileName(QWidget*, const QString& Filter, const QString& DefaultSuffix) override {
        ++FileAsked;
        SaveFilter = Filter;
        SaveSuffix = DefaultSuffix;
        return FileAnswers.isEmpty() ? QString() : FileAnswers.takeFirst();
    }
    QString SaveFilter, SaveSuffix;  // of the last save dialog
    void OpenUrl(const QUrl& Url) override { Urls.append(Url); }
    QString LastText() const { return Messages.isEmpty() ? QString() : Messages.last().Text; }
};

// The folder of the test packages.
inline QString PackagesDir() { return qEnvironmentVariable("ZORBELS_TEST_PACKAGES"); }
inline QString Package(const QString& Name) { return QDir(PackagesDir()).filePath(Name); }

class ExplorerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Registry.isValid());
        ASSERT_FALSE(PackagesDir().isEmpty()) << "ZORBELS_TEST_PACKAGES is not set";
        qputenv(REGISTRY_DIR_ENV, Registry.path().toLocal8Bit());
        SetDialogs(&Dlg);
        SetApplicationHint(QString());
    }

    void TearDown() override {
        Stop();
        SetDialogs(nullptr);
        SetApplicationHint(QString());
        qunsetenv(REGISTRY_DIR_ENV);
    }

    // Starts the Explorer as the program does and shows the main window.
    void Start(const QStringList& Args = {}) {
        CreateExplorerWindows(Args);
        QApplication::setQuitOnLastWindowClosed(false);
        frmMain->show();
        Idle();
    }
    void Stop() {
        if (frmMain) DestroyExplorerWindows();
    }

    // Runs pending events until the class explorer's idle work is done.
    static void Idle() {
        QCoreApplication::processEvents();
        if (frmClassExplorer)
            (void)QTest::qWaitFor([] {
                return !frmClassExplorer->RescanPending && !frmClassExplorer->ExpandingAll &&
                       !frmClassExplorer->CancelRequested;
            }, 2000);
        QCoreApplication::processEvents();
    }

    // A value of the current user's INI file, read fresh.
    QVariant Ini(const QString& Name) const {
        QSettings S(Registry.path() + QStringLiteral("/HKEY_CURRENT_USER.ini"), QSettings::IniFormat);
        return S.value(QStringLiteral("Software/Zorbels/Explorer/") + Name);
    }
    void SetIni(const QString& Name, const QVariant& Value) const {
        QSettings S(Registry.path() + QStringLiteral("/HKEY_CURRENT_USER.ini"), QSettings::IniFormat);
        S.setValue(QStringLiteral("Software/Zorbels/Explorer/") + Name, Value);
    }

    QStringList RootTexts() const {
        QStringList R;
        for (int I = 0; I < frmClassExplorer->tvClass->topLevelItemCount(); ++I)
            R << frmClassExplorer->tvClass->topLevelItem(I)->text(0);
        return R;
    }
    static QStringList ChildTexts(const QTreeWidgetItem* N) {
        QStringList R;
        for (int I = 0; I < N->childCount(); ++I) R << N->child(I)->text(0);
        return R;
    }
    QStringList RecentCaptions() const {
        QStringList R;
        for (int I = 0; I < frmMain->RecentFileCount(); ++I) {
            const QList<QAction*> All = frmMain->mnuFile->actions();
            R << All[All.indexOf(frmMain->miFileNoRecent) + 1 + I]->text();
        }
        return R;
    }
    QString Status() const { return frmMain->sbMain->currentMessage(); }

    QTemporaryDir Registry;
    TRecordingDialogs Dlg;
};

}  // namespace ztest
