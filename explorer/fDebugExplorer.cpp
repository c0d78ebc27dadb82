// fDebugExplorer.cpp - the debug explorer's window.
#include "fDebugExplorer.h"

#include <QPlainTextEdit>
#include <QStatusBar>
#include <QVBoxLayout>

TfrmDebugExplorer::TfrmDebugExplorer(QWidget* Parent) : TAppDockWindow(QStringLiteral("Debug Explorer"), Parent) {
    setObjectName(QStringLiteral("frmDebugExplorer"));
    resize(400, 200);
    auto* Body = new QWidget(this);
    auto* L = new QVBoxLayout(Body);
    L->setContentsMargins(0, 0, 0, 0);
    memDebug = new QPlainTextEdit(Body);
    memDebug->setObjectName(QStringLiteral("memDebug"));
    memDebug->setReadOnly(true);
    sbStatus = new QStatusBar(Body);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    L->addWidget(memDebug, 1);
    L->addWidget(sbStatus);
    setWidget(Body);
}

void TfrmDebugExplorer::DockedChanged() {
    TAppDockWindow::DockedChanged();
    sbStatus->setVisible(!Docked());
}
