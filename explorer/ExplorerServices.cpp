// ExplorerServices.cpp - the desktop's dialogs, the hint, the web address.
#include "ExplorerServices.h"

#include "Registry.h"
#include "Z_Debug.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace {

// The desktop implementation of the dialogs, used whenever SetDialogs has installed none; each
// call blocks in a modal Qt box or dialog until the user answers.
class TDesktopDialogs final : public IExplorerDialogs {
public:
    // Each message type maps to its own QMessageBox kind and title, and only an OK button is
    // offered, so nothing is returned.
    void MessageBox(TMsgDlgType Type, const QString& Text) override {
        switch (Type) {
            case TMsgDlgType::mtWarning: QMessageBox::warning(nullptr, QStringLiteral("Warning"), Text); break;
            case TMsgDlgType::mtError: QMessageBox::critical(nullptr, QStringLiteral("Error"), Text); break;
            case TMsgDlgType::mtInformation:
                QMessageBox::information(nullptr, QStringLiteral("Information"), Text);
                break;
            // A confirmation shown through MessageBox still offers only OK; Confirm is the path
            // that returns an answer.
            case TMsgDlgType::mtConfirmation:
                QMessageBox::question(nullptr, QStringLiteral("Confirm"), Text, QMessageBox::StandardButtons(QMessageBox::Ok));
                break;
        }
    }
    // Only mtWarning gets the warning icon and title; every other type, mtError included, is shown
    // as a question. Any answer but OK, closing the box too, returns false.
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
        // A cancelled dialog, or an accepted one with nothing selected, yields an empty string,
        // which callers take as "no file".
        if (Dlg.exec() != QDialog::Accepted || Dlg.selectedFiles().isEmpty()) return QString();
        return Dlg.selectedFiles().first();
    }
    // Unlike OpenFileName the file need not exist yet, and the suffix is appended when the typed
    // name has none.
    QString SaveFileName(QWidget* Parent, const QString& Filter, const QString& DefaultSuffix) override {
        QFileDialog Dlg(Parent, QString(), QString(), Filter);
        Dlg.setAcceptMode(QFileDialog::AcceptSave);
        Dlg.setFileMode(QFileDialog::AnyFile);
        // Clearing this option keeps Qt's overwrite question, so an existing file is only returned
        // after the user agrees to replace it.
        Dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
        Dlg.setDefaultSuffix(DefaultSuffix);
        if (Dlg.exec() != QDialog::Accepted || Dlg.selectedFiles().isEmpty()) return QString();
        return Dlg.selectedFiles().first();
    }
    void OpenUrl(const QUrl& Url) override { QDesktopServices::openUrl(Url); }
};

// Not owned: SetDialogs only stores the pointer, and the caller must keep the object alive until
// it installs nullptr again.
IExplorerDialogs* Installed = nullptr;
QString Hint;
// A plain function pointer, so only one listener is notified; a later SetHintHandler replaces the
// earlier one.
THintHandler HintHandler = nullptr;

}  // namespace

// The desktop instance is a function-local static, built on first use; an installed implementation
// takes precedence without replacing it, so installing nullptr falls back to it.
IExplorerDialogs& Dialogs() {
    static TDesktopDialogs Desktop;
    return Installed ? *Installed : Desktop;
}

void SetDialogs(IExplorerDialogs* Value) { Installed = Value; }

QString ApplicationHint() { return Hint; }

// The handler runs on every call, even when the new hint equals the old one, so the status line
// can repaint unconditionally.
void SetApplicationHint(const QString& Value) {
    Hint = Value;
    if (HintHandler) HintHandler();
}

void SetHintHandler(THintHandler Handler) { HintHandler = Handler; }

QString WebAddress() {
    TRegistry Reg;
    // OpenKey is called with false so a missing key is not created; a missing key or value both
    // fall back to the built-in address.
    if (Reg.OpenKey(QString::fromLatin1(EXPLORER_KEY), false) && Reg.ValueExists(QString::fromLatin1(WEB_ADDRESS_VALUE)))
        return Reg.ReadString(QString::fromLatin1(WEB_ADDRESS_VALUE));
    return QString::fromLatin1(DEFAULT_WEB_ADDRESS);
}

void GoToWebAddress() {
    const QString Address = WebAddress();
    // StrictMode rejects malformed input instead of repairing it, so a damaged registry value
    // fails the validity check below.
    const QUrl Url(Address, QUrl::StrictMode);
    const QString Scheme = Url.scheme().toLower();
    if (Url.isValid() && !Url.host().isEmpty() && (Scheme == QLatin1String("http") || Scheme == QLatin1String("https")))
        Dialogs().OpenUrl(Url);
    else
        DbgReport(QStringLiteral("Web address not opened: not an http or https address"));
}

// Constructing from the raw characters and length forces a new buffer rather than sharing the
// source's implicitly shared data.
QString OwnText(const QString& S) { return QString(S.constData(), S.size()); }

namespace {

// Draws Kind on a 16 x 16 grid (the painter is scaled for larger sizes).
void DrawPicture(QPainter& P, TPicture Kind) {
    const QColor Ink(40, 40, 60);
    // Round joins and caps keep short strokes and corners soft once the painter is scaled to
    // larger sizes.
    const auto Pen = [&](const QColor& C, qreal W = 1.0) {
        QPen Result(C, W);
        Result.setJoinStyle(Qt::RoundJoin);
        Result.setCapStyle(Qt::RoundCap);
        return Result;
    };
    // Draws a box with a filled head strip one third of its height, the common class motif of the
    // Class and Explorer pictures.
    const auto ClassBox = [&](const QRectF& R, const QColor& Head) {
        P.setPen(Pen(Ink));
        P.setBrush(QColor(250, 250, 255));
        P.drawRect(R);
        P.setBrush(Head);
        P.drawRect(QRectF(R.left(), R.top(), R.width(), R.height() / 3));
    };
    switch (Kind) {
    case TPicture::Class: {
        ClassBox(QRectF(2.5, 2.5, 11, 11), QColor(60, 110, 200));
        P.setPen(Pen(QColor(120, 120, 140)));
        P.drawLine(QPointF(4.5, 9), QPointF(11.5, 9));
        P.drawLine(QPointF(4.5, 11.5), QPointF(9.5, 11.5));
        break;
    }
    case TPicture::ValueProperty: {
        const QPointF D[] = {{8, 2.5}, {13.5, 8}, {8, 13.5}, {2.5, 8}};
        P.setPen(Pen(QColor(20, 100, 40)));
        P.setBrush(QColor(70, 180, 90));
        P.drawPolygon(D, 4);
        P.setPen(Pen(Qt::white, 1.5));
        P.drawLine(QPointF(6, 8), QPointF(10, 8));
        break;
    }
    case TPicture::ListProperty:
        for (int I = 0; I < 3; ++I) {
            // Rows start at 2.5 and step 4.5, so the three markers sit at Y = 2.5, 7.0 and 11.5,
            // each 3.5 high, with the text line through their middle.
            const qreal Y = 2.5 + I * 4.5;
            P.setPen(Pen(QColor(150, 90, 10)));
            P.setBrush(QColor(240, 170, 50));
            P.drawRect(QRectF(1.5, Y, 3.5, 3.5));
            P.setPen(Pen(Ink, 1.5));
            P.drawLine(QPointF(7, Y + 1.75), QPointF(14.5, Y + 1.75));
        }
        break;
    case TPicture::ClassExplorer:
        P.setPen(Pen(QColor(90, 90, 110)));
        P.drawLine(QPointF(4, 6), QPointF(4, 12.5));
        P.drawLine(QPointF(4, 8.5), QPointF(8, 8.5));
        P.drawLine(QPointF(4, 12.5), QPointF(8, 12.5));
        P.setPen(Pen(Ink));
        P.setBrush(QColor(60, 110, 200));
        P.drawRect(QRectF(1.5, 1.5, 5, 4.5));
        P.setBrush(QColor(70, 180, 90));
        P.drawRect(QRectF(8.5, 7, 5, 3));
        P.setBrush(QColor(240, 170, 50));
        P.drawRect(QRectF(8.5, 11, 5, 3));
        break;
    case TPicture::Open: {
        P.setPen(Pen(QColor(140, 100, 10)));
        P.setBrush(QColor(230, 190, 80));
        const QPointF Back[] = {{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {13.5, 5}, {13.5, 13.5}, {1.5, 13.5}};
        P.drawPolygon(Back, 6);
        P.setBrush(QColor(250, 215, 110));
        const QPointF Front[] = {{1.5, 13.5}, {4, 7.5}, {15.5, 7.5}, {13.5, 13.5}};
        P.drawPolygon(Front, 4);
        break;
    }
    case TPicture::DataExplorer:
        P.setPen(Pen(Ink));
        P.setBrush(Qt::white);
        P.drawRect(QRectF(1.5, 2.5, 13, 11));
        P.setBrush(QColor(60, 110, 200));
        P.drawRect(QRectF(1.5, 2.5, 13, 3));
        P.setPen(Pen(QColor(140, 140, 160)));
        P.drawLine(QPointF(6, 5.5), QPointF(6, 13.5));
        P.drawLine(QPointF(10.5, 5.5), QPointF(10.5, 13.5));
        P.drawLine(QPointF(1.5, 8.25), QPointF(14.5, 8.25));
        P.drawLine(QPointF(1.5, 10.75), QPointF(14.5, 10.75));
        break;
    case TPicture::ComWizard: {
        P.setPen(Pen(QColor(70, 30, 90), 2.0));
        P.drawLine(QPointF(2.5, 13.5), QPointF(9, 7));
        QPainterPath Star;
        // Ten points alternate between an outer and an inner radius, giving a five-pointed star
        // centred at (11, 5).
        for (int I = 0; I < 10; ++I) {
            // Even indices take the outer radius 4.5 and odd ones the inner 1.8.
            const qreal R = I % 2 ? 1.8 : 4.5;
            // Points step 36 degrees starting at -90, so I = 0 lands straight above the centre at
            // (11, 0.5) and I = 1 at radius 1.8, 36 degrees clockwise.
            const qreal A = (I * 36.0 - 90.0) * 3.14159265 / 180.0;
            const QPointF Q(11 + R * std::cos(A), 5 + R * std::sin(A));
            if (I == 0)
                Star.moveTo(Q);
            else
                Star.lineTo(Q);
        }
        Star.closeSubpath();
        P.setPen(Pen(QColor(170, 120, 0)));
        P.setBrush(QColor(255, 210, 40));
        P.drawPath(Star);
        break;
    }
    case TPicture::DebugExplorer: {
        P.setPen(Pen(Ink));
        // Each leg pair crosses at the body's centre line, giving three pairs of legs at Y 6.5, 9
        // and 11.5.
        for (const qreal Y : {6.5, 9.0, 11.5}) {
            P.drawLine(QPointF(2, Y - 1), QPointF(14, Y + 1));
            P.drawLine(QPointF(2, Y + 1), QPointF(14, Y - 1));
        }
        P.drawLine(QPointF(6.5, 2), QPointF(7.5, 4));
        P.drawLine(QPointF(9.5, 2), QPointF(8.5, 4));
        P.setBrush(QColor(200, 50, 40));
        P.drawEllipse(QRectF(4.5, 4.5, 7, 10));
        P.setPen(Pen(QColor(90, 20, 20)));
        P.drawLine(QPointF(8, 5), QPointF(8, 14));
        break;
    }
    case TPicture::Save:
        P.setPen(Pen(QColor(20, 40, 90)));
        P.setBrush(QColor(50, 90, 170));
        P.drawRect(QRectF(2.5, 2.5, 11, 11));
        P.setBrush(Qt::white);
        P.drawRect(QRectF(4.5, 2.5, 7, 4.5));
        P.setBrush(QColor(200, 200, 210));
        P.drawRect(QRectF(5, 9.5, 6, 4));
        break;
    case TPicture::Clear:
        P.setPen(Pen(QColor(110, 110, 120)));
        P.setBrush(Qt::white);
        P.drawRect(QRectF(2.5, 1.5, 9, 12));
        // Three text lines on the sheet before the red cross is drawn over it.
        for (const qreal Y : {4.5, 7.0, 9.5}) P.drawLine(QPointF(4.5, Y), QPointF(9.5, Y));
        P.setPen(Pen(QColor(210, 40, 30), 2.0));
        P.drawLine(QPointF(8, 8), QPointF(14, 14));
        P.drawLine(QPointF(14, 8), QPointF(8, 14));
        break;
    case TPicture::Explorer:
        ClassBox(QRectF(1.5, 1.5, 9, 9), QColor(60, 110, 200));
        P.setPen(Pen(QColor(60, 60, 70), 2.2));
        P.drawLine(QPointF(11.5, 11.5), QPointF(14.5, 14.5));
        P.setPen(Pen(QColor(60, 60, 70), 1.4));
        P.setBrush(QColor(200, 230, 255, 170));
        P.drawEllipse(QPointF(9, 9), 3.6, 3.6);
        break;
    }
}

// Renders one picture as a square pixmap of Size pixels with antialiasing.
QPixmap PicturePixmap(TPicture Kind, int Size) {
    QPixmap Pix(Size, Size);
    // The pixmap starts uninitialised, so it is cleared to transparent for the picture's empty
    // parts.
    Pix.fill(Qt::transparent);
    QPainter Painter(&Pix);
    Painter.setRenderHint(QPainter::Antialiasing);
    // All drawing coordinates are on the 16 x 16 grid; for Size 24 the factor is 1.5, so the point
    // 2.5 maps to 3.75 pixels.
    Painter.scale(Size / 16.0, Size / 16.0);
    DrawPicture(Painter, Kind);
    // Ends painting before the pixmap is returned, so the painter no longer holds it.
    Painter.end();
    return Pix;
}

}  // namespace

QIcon Picture(TPicture Kind) {
    QIcon Icon;
    // Each size is drawn separately rather than scaled from one bitmap, and QIcon picks the
    // nearest size for each request.
    for (const int Size : {16, 24, 32, 48}) Icon.addPixmap(PicturePixmap(Kind, Size));
    return Icon;
}

QIcon ExplorerIcon() {
    // Built once on the first call and shared afterwards; as with any QPixmap, the application
    // object must exist by then.
    static const QIcon Icon = Picture(TPicture::Explorer);
    return Icon;
}
