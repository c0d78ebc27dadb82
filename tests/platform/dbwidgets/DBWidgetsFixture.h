// DBWidgetsFixture.h - the fixture of the data-control tests: a shown
// window holding a grid and a navigator over one set (the grid's model
// watched by Qt's model tester), the delete question answered by a
// recorder, the error box recorded.
#pragma once
#include "../../kernel/Z_DataSet/ZorbelSetFixture.h"

#include "Application.h"
#include "DBConfirm.h"
#include "DataSetGrid.h"
#include "DataSetNavigator.h"

#include <QAbstractItemModelTester>
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace ztest {

struct TConfirmRecorder final : IDBConfirm {
    QStringList Asked;
    bool Answer = true;
    bool Confirm(QWidget*, const QString& Text) override {
        Asked << Text;
        return Answer;
    }
};

struct TErrorRecorder final : IErrorBox {
    QStringList Errors;
    void ShowError(const QString& ClassName, const QString& Message) override {
        Errors << ClassName + QStringLiteral(": ") + Message;
    }
};

class DBWidgetsTest : public ZorbelSetTest {
protected:
    void SetUp() override {
        ZorbelSetTest::SetUp();
        SetDBConfirm(&Confirm);
        Application()->SetErrorBox(&Errors);
    }
    void TearDown() override {
        Tester.reset();
        Window.reset();  // the controls leave their sets before the sets go
        Application()->SetErrorBox(nullptr);
        SetDBConfirm(nullptr);
        ZorbelSetTest::TearDown();
    }
    // A shown window: grid, navigator and a line edit to move the focus to.
    void ShowOver(TDataSet* S) {
        Window = std::make_unique<QWidget>();
        Window->setObjectName(QStringLiteral("frmTest"));
        auto* L = new QVBoxLayout(Window.get());
        auto* Nav = new TDataSetNavigator(Window.get());
        auto* Grid = new TDataSetGrid(Window.get());
        auto* Other = new QLineEdit(Window.get());
        Other->setObjectName(QStringLiteral("edtOther"));
        L->addWidget(Nav);
        L->addWidget(Grid);
        L->addWidget(Other);
        Tester = std::make_unique<QAbstractItemModelTester>(Grid->Model(),
                                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
        Grid->SetDataSet(S);
        Nav->SetDataSet(S);
        Window->resize(640, 260);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        QApplication::setActiveWindow(Window.get());
        Turn();
    }
    // A set open on rows 1..N shown in the window.
    TZorbelSet* ShowRows(int N) {
        TZorbelSet* S = NewSet();
        S->SetZorbelList(Rows(N));
        S->Open();
        ShowOver(S);
        return S;
    }
    template <class T>
    T* Find(const char* Name) const {
        return Window->findChild<T*>(QString::fromLatin1(Name));
    }
    TDataSetGrid* Grid() const { return Find<TDataSetGrid>("grdDataSet"); }
    TDataSetNavigator* Nav() const { return Find<TDataSetNavigator>("navDataSet"); }
    QAbstractButton* Btn(const char* Name) const { return Find<QAbstractButton>(Name); }
    int Column(const QString& Name) const {
        TDataSetModel* M = Grid()->Model();
        for (int C = 0; C < M->columnCount(); ++C)
            if (M->headerData(C, Qt::Horizontal).toString() == Name) return C;
        return -1;
    }
    QString Cell(int Row, const QString& Name) const {
        TDataSetModel* M = Grid()->Model();
        return M->data(M->index(Row, Column(Name))).toString();
    }
    // Clicks the grid's cell (Row, Column).
    void ClickCell(int Row, int Col) {
        TDataSetGrid* G = Grid();
        const QRect R = G->visualRect(G->Model()->index(Row, Col));
        QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, R.center());
        Turn();
    }
    static void Turn() {
        for (int I = 0; I < 3; ++I) QCoreApplication::processEvents();
    }
    TConfirmRecorder Confirm;
    TErrorRecorder Errors;
    std::unique_ptr<QWidget> Window;
    std::unique_ptr<QAbstractItemModelTester> Tester;
};

}  // namespace ztest
