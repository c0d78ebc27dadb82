// fHierarchyExplorer.cpp - the hierarchy explorer's window.
#include "fHierarchyExplorer.h"

#include <QLabel>

TfrmHierarchyExplorer::TfrmHierarchyExplorer(QWidget* Parent)
    : TAppDockWindow(QStringLiteral("Inheritance Explorer"), Parent) {
    setObjectName(QStringLiteral("frmHierarchyExplorer"));
    resize(300, 250);
    auto* Body = new QLabel(this);
    Body->setObjectName(QStringLiteral("pbHierarchy"));
    Body->setAlignment(Qt::AlignCenter);
    setWidget(Body);
}

void TfrmHierarchyExplorer::RebuildHierarchy() { ++RebuildCount; }
