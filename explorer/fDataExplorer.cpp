// fDataExplorer.cpp - the data explorer's window.
#include "fDataExplorer.h"

#include "ExplorerServices.h"
#include "ExplorerWindows.h"
#include "Z_DsgnIntf.h"
#include "fMain.h"

TfrmDataExplorer::TfrmDataExplorer(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("frmDataExplorer"));
    resize(500, 300);
}

TfrmDataExplorer::~TfrmDataExplorer() {
    // The frame may be half destroyed already: it is only compared.
    if (frmMain) frmMain->UpdateWindowMenu(Frame ? Frame : this);
}

void TfrmDataExplorer::SetZorbelClassName(const QString& Name) {
    const TZorbelClass Cls = ZFindZorbelClass(Name);
    FZorbelClassName = OwnText(Cls ? Cls->ClassName() : Name.trimmed());
    setWindowTitle(QString::fromLatin1(RSF_DATAEXPLORER_CAPTION).arg(FZorbelClassName));
}

void TfrmDataExplorer::OpenData() {}

bool TfrmDataExplorer::ShowsClass(const QString& Name) const {
    return FZorbelClassName.compare(Name, Qt::CaseInsensitive) == 0;
}

void TfrmDataExplorer::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    if (frmMain) frmMain->UpdateWindowMenu(nullptr);
}
