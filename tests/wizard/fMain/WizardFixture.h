// WizardFixture.h - the Wizard's window under test: scripted dialogs that
// record every box and answer without blocking, and helpers that find the
// controls by object name and walk the pages.
#pragma once

#include "WizardDialogs.h"
#include "WizardTestSupport.h"
#include "fMain.h"
#include "uUnitStruct.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <deque>
#include <memory>
#include <optional>

#include "OdbcFixture.h"

// Records every dialog and answers it from the script.
class TScriptedDialogs : public TWizardDialogs {
public:
    // One message box as Exec saw it: its caption, its text and the texts of its buttons in the
    // box's own order.
    struct Box {
        QString Caption, Text;
        QStringList Buttons;
    };
    std::vector<Box> Boxes;
    // Answers are used front first, one for each box; once the deque is empty, Exec answers with
    // the box's first button, or Ok when the box has no buttons.
    std::deque<QMessageBox::StandardButton> Answers;  // the default: the first button
    // File dialogs: the files to accept in turn (an empty text cancels);
    // the titles and presets seen.
    std::deque<QString> Files;
    // Each file dialog appends one entry to each of these three lists, in the order the dialogs
    // open, even when the script cancels it.
    QStringList FileTitles, FilePresets, FileFolders;
    std::optional<QString> Odbc;  // the chooser's answer; none cancels
    // The connect text the chooser was handed; it is recorded even when the chooser cancels.
    QString OdbcPreset;

    // The box is recorded before it is answered, so Boxes also lists the boxes that got the
    // fallback answer; tests count and inspect them afterwards.
    int Exec(QMessageBox& B) override {
        Box R{B.windowTitle(), B.text(), {}};
        for (QAbstractButton* Btn : B.buttons())
            R.Buttons.append(Btn->text());
        Boxes.push_back(R);
        if (!Answers.empty()) {
            const auto A = Answers.front();
            Answers.pop_front();
            return A;
        }
        return B.buttons().isEmpty() ? QMessageBox::Ok : B.standardButton(B.buttons().first());
    }
    // The title, folder and preset are recorded before Files is consulted, so cancelled dialogs
    // leave a trace too; value(0) yields an empty preset when nothing is selected.
    bool ExecFile(QFileDialog& D) override {
        FileTitles.append(D.windowTitle());
        FileFolders.append(D.directory().absolutePath());
        FilePresets.append(QFileInfo(D.selectedFiles().value(0)).fileName());
        if (Files.empty())
            return false;
        const QString F = Files.front();
        Files.pop_front();
        if (F.isEmpty())
            return false;
        // Accepting points the dialog at F's folder and file, so the dialog's selection holds F
        // when it returns true.
        D.setDirectory(QFileInfo(F).absolutePath());
        D.selectFile(QFileInfo(F).fileName());
        return true;
    }
    bool ChooseOdbcSource(QWidget*, QString& Connect) override {
        OdbcPreset = Connect;
        if (!Odbc)
            return false;
        Connect = *Odbc;
        return true;
    }
    QStringList Captions() const {
        QStringList L;
        for (const Box& B : Boxes)
            L.append(B.Caption);
        return L;
    }
};

class WizardTest : public ::testing::Test {
protected:
    // Each test gets its own temporary directory; CopyNwind puts the database copy here.
    QTemporaryDir Tmp;
    TScriptedDialogs Script;
    TWizardErrorBox ErrorBox;
    std::unique_ptr<TfrmMain> W;

    // The scripted dialogs and the error box are installed before MakeWindow, so the window is
    // built with the hooks already in place.
    void SetUp() override {
        InstallWizardDialogs(&Script);
        Application()->SetErrorBox(&ErrorBox);
        Application()->SetTitle(QString::fromUtf8(WizardTitle));
        W = MakeWindow();
    }
    // The window is destroyed first, while the hooks still exist; then the hooks are removed, the
    // engine factory set by UseDatabase is cleared, and the shared ClassItems list is emptied for
    // the next test.
    void TearDown() override {
        W.reset();
        Application()->SetErrorBox(nullptr);
        InstallWizardDialogs(nullptr);
        Dao::SetDBEngineFactory({});
        ClassItems()->Clear();
    }
    // This is virtual so that a derived fixture can build the window its own way; the engine is
    // fetched before the window is shown.
    virtual std::unique_ptr<TfrmMain> MakeWindow() {
        auto Window = std::make_unique<TfrmMain>();
        Window->GetDBEngine();
        Window->show();
        return Window;
    }

    template <class T>
    T* Find(const char* Name) const {
        // A missing control is reported with its name as a non-fatal failure, and nullptr is
        // returned.
        T* C = W->findChild<T*>(QString::fromLatin1(Name));
        EXPECT_NE(C, nullptr) << Name;
        return C;
    }
    void Click(const char* Name) { QTest::mouseClick(Find<QPushButton>(Name), Qt::LeftButton); }
    bool Enabled(const char* Name) const { return Find<QPushButton>(Name)->isEnabled(); }

    // The copy is made only once per test; later calls return the same path, so changes made to
    // the copy remain within that test.
    QString CopyNwind() {
        const QString Copy = Tmp.filePath(QStringLiteral("nwind.mdb"));
        if (!QFile::exists(Copy)) {
            EXPECT_TRUE(QFile::copy(ztest::FixturesDir() + QStringLiteral("/nwind.mdb"), Copy));
        }
        return Copy;
    }
    // From the introduction to Step 1 with File chosen in the open dialog.
    void OpenFile(const QString& File) {
        Script.Files.push_back(File);
        Click("btnForward");
        // ASSERT_EQ in a void helper returns only from OpenFile; the test itself keeps running.
        ASSERT_EQ(W->PageIndex(), pgSelectDatabase);
    }
    QStringList Rows() const {
        QStringList L;
        auto* T = Find<QTreeWidget>("lvTables");
        for (int I = 0; I < T->topLevelItemCount(); ++I)
            L.append(T->topLevelItem(I)->text(0));
        return L;
    }
    // Names are matched exactly against column 0; rows that are not named keep their check state.
    void CheckRows(const QStringList& Names, bool Checked = true) {
        auto* T = Find<QTreeWidget>("lvTables");
        for (int I = 0; I < T->topLevelItemCount(); ++I)
            if (Names.contains(T->topLevelItem(I)->text(0)))
                T->topLevelItem(I)->setCheckState(0, Checked ? Qt::Checked : Qt::Unchecked);
    }
    void CheckAll() { Find<QAction>("mnuTablesSelectAll")->trigger(); }
    QStringList LogLines() const {
        return Find<QPlainTextEdit>("txtAnalysis")->toPlainText().split(QLatin1Char('\n'));
    }
    QStringList ClassNames() const {
        QStringList L;
        for (int I = 0; I < ClassItems()->Count(); ++I)
            L.append(ClassItems()->Items(I)->ClassName());
        return L;
    }
    // Records a failure and returns nullptr when either the class or the property is not found.
    static TPropertyItem* Prop(const QString& Class, const QString& Name) {
        TClassItem* C = ClassItems()->FindByName(Class);
        EXPECT_NE(C, nullptr) << Class.toStdString();
        if (!C)
            return nullptr;
        TPropertyItem* P = C->Properties()->FindByName(Name);
        EXPECT_NE(P, nullptr) << Class.toStdString() << "." << Name.toStdString();
        return P;
    }
    // A database of the test's own making behind the engine factory, for
    // default texts no real file can carry.
    static void UseDatabase(Dao::DatabasePtr Db) {
        // OpenDatabase ignores all of its arguments and returns the same Db to every caller.
        struct TEngine : Dao::DBEngine {
            Dao::DatabasePtr Db;
            Dao::DatabasePtr OpenDatabase(const QString&, const Variant&, const Variant&, const Variant&) override {
                return Db;
            }
        };
        // The factory ignores its name argument and builds a new engine on each call, and every
        // such engine shares Db; TearDown resets the factory.
        Dao::SetDBEngineFactory([Db](const QString&) {
            auto E = std::make_shared<TEngine>();
            E->Db = Db;
            return E;
        });
    }
};
