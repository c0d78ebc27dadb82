// ExplorerServices.cpp - the desktop's dialogs, the hint, the web address.
#include "ExplorerServices.h"

#include "Registry.h"
#include "Z_Debug.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>

namespace {

class TDesktopDialogs final : public IExplorerDialogs {
public:
    void MessageBox(TMsgDlgType Type, const QString& Text) override {
        switch (Type) {
            case TMsgDlgType::mtWarning: QMessageBox::warning(nullptr, QStringLiteral("Warning"), Text); break;
            case TMsgDlgType::mtError: QMessageBox::critical(nullptr, QStringLiteral("Error"), Text); break;
            case TMsgDlgType::mtInformation:
                QMessageBox::information(nullptr, QStringLiteral("Information"), Text);
                break;
            case TMsgDlgType::mtConfirmation:
                QMessageBox::question(nullptr, QStringLiteral("Confirm"), Text, QMessageBox::StandardButtons(QMessageBox::Ok));
                break;
        }
    }
    bool Confirm(TMsgDlgType Type, const QString& Text) override {
        QMessageBox Box(Type == TMsgDlgType::mtWarning ? QMessageBox::Warning : QMessageBox::Question,
                        Type == TMsgDlgType::mtWarning ? QStringLiteral("Warning") : QStringLiteral("Confirm"), Text,
                        QMessageBox::Ok | QMessageBox::Cancel);
        return Box.exec() == QMessageBox::Ok;
    }
    QString OpenFileName(QWidget* Parent, const QString& Filter, const QString& DefaultSuffix) override {
        QFileDialog Dlg(Parent, QString(), QString(), Filter);
        Dlg.setFileMode(QFileDialog::ExistingFile);
        Dlg.setDefaultSuffix(DefaultSuffix);
        if (Dlg.exec() != QDialog::Accepted || Dlg.selectedFiles().isEmpty()) return QString();
        return Dlg.selectedFiles().first();
    }
    QString SaveFileName(QWidget* Parent, const QString& Filter, const QString& DefaultSuffix) override {
        QFileDialog Dlg(Parent, QString(), QString(), Filter);
        Dlg.setAcceptMode(QFileDialog::AcceptSave);
        Dlg.setFileMode(QFileDialog::AnyFile);
        Dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
        Dlg.setDefaultSuffix(DefaultSuffix);
        if (Dlg.exec() != QDialog::Accepted || Dlg.selectedFiles().isEmpty()) return QString();
        return Dlg.selectedFiles().first();
    }
    void OpenUrl(const QUrl& Url) override { QDesktopServices::openUrl(Url); }
};

IExplorerDialogs* Installed = nullptr;
QString Hint;
THintHandler HintHandler = nullptr;

}  // namespace

IExplorerDialogs& Dialogs() {
    static TDesktopDialogs Desktop;
    return Installed ? *Installed : Desktop;
}

void SetDialogs(IExplorerDialogs* Value) { Installed = Value; }

QString ApplicationHint() { return Hint; }

void SetApplicationHint(const QString& Value) {
    Hint = Value;
    if (HintHandler) HintHandler();
}

void SetHintHandler(THintHandler Handler) { HintHandler = Handler; }

QString WebAddress() {
    TRegistry Reg;
    if (Reg.OpenKey(QString::fromLatin1(EXPLORER_KEY), false) && Reg.ValueExists(QString::fromLatin1(WEB_ADDRESS_VALUE)))
        return Reg.ReadString(QString::fromLatin1(WEB_ADDRESS_VALUE));
    return QString::fromLatin1(DEFAULT_WEB_ADDRESS);
}

void GoToWebAddress() {
    const QString Address = WebAddress();
    const QUrl Url(Address, QUrl::StrictMode);
    const QString Scheme = Url.scheme().toLower();
    if (Url.isValid() && !Url.host().isEmpty() && (Scheme == QLatin1String("http") || Scheme == QLatin1String("https")))
        Dialogs().OpenUrl(Url);
    else
        DbgReport(QStringLiteral("Web address not opened: not an http or https address"));
}

QString OwnText(const QString& S) { return QString(S.constData(), S.size()); }

QIcon TilePicture(QRgb Color, char Letter) {
    QPixmap Pix(16, 16);
    Pix.fill(Qt::transparent);
    QPainter Painter(&Pix);
    Painter.setBrush(QColor(Color));
    Painter.setPen(Qt::NoPen);
    Painter.drawRoundedRect(1, 1, 14, 14, 3, 3);
    Painter.setPen(Qt::white);
    Painter.drawText(Pix.rect(), Qt::AlignCenter, QString(QLatin1Char(Letter)));
    Painter.end();
    return QIcon(Pix);
}
