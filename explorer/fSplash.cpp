// fSplash.cpp - the about box.
#include "fSplash.h"

#include "Application.h"
#include "ExplorerServices.h"
#include "ExplorerWindows.h"
#include "JpegImage.h"
#include "fMain.h"

#include <QAction>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <memory>

// A frameless, always-on-top dialog fixed at 600 by 226. The white palette with auto-fill paints
// the background, and Shape1 spans the whole rectangle as a two-pixel border.
TfrmSplash::TfrmSplash(QWidget* Parent) : QDialog(Parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmSplash"));
    setFixedSize(600, 226);
    setAutoFillBackground(true);
    QPalette Pal = palette();
    Pal.setColor(QPalette::Window, Qt::white);
    setPalette(Pal);
    const QString Family = QStringLiteral("Garamond");

    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setLineWidth(2);
    Shape1->setGeometry(rect());

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 601, 113);
    // When the resource is missing or DecodeJpeg cannot read it, Image1 stays without a picture
    // instead of failing.
    QFile Banner(QString::fromLatin1(SPLASH_BANNER_RESOURCE));
    if (Banner.open(QIODevice::ReadOnly)) {
        const QImage Picture = DecodeJpeg(Banner.readAll());
        if (!Picture.isNull()) Image1->setPixmap(QPixmap::fromImage(Picture));
    }

    Label1 = new QLabel(QString::fromUtf8(RS_SPLASH_TITLE), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(QFont(Family, 16, QFont::Bold));
    Label1->setGeometry(16, 120, 560, 30);

    Label2 = new QLabel(QString::fromUtf8(RS_SPLASH_INFO), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(QFont(Family, 11));
    Label2->setGeometry(16, 152, 560, 22);

    lblURL = new QLabel(this);
    lblURL->setObjectName(QStringLiteral("lblURL"));
    lblURL->setTextFormat(Qt::PlainText);  // a setting: never read as markup
    lblURL->setText(WebAddress());
    QFont UrlFont(Family, 11);
    UrlFont.setUnderline(true);
    lblURL->setFont(UrlFont);
    QPalette UrlPal = lblURL->palette();
    UrlPal.setColor(QPalette::WindowText, Qt::blue);
    lblURL->setPalette(UrlPal);
    lblURL->setCursor(Qt::PointingHandCursor);
    lblURL->setGeometry(16, 176, 440, 22);
    // The filter turns a left-button release on the link into lblURLClick.
    lblURL->installEventFilter(this);

    btn = new QPushButton(QString::fromUtf8(RS_SPLASH_CLOSE), this);
    btn->setObjectName(QStringLiteral("btn"));
    btn->setToolTip(QString::fromUtf8(RS_SPLASH_CLOSE_HINT));
    btn->setDefault(true);
    // Places the button 16 pixels from the right edge (600 - 91 = 509, plus its width 75 gives
    // 584) and 8 from the bottom (226 - 33 = 193, plus its height 25 gives 218).
    btn->setGeometry(600 - 91, 226 - 33, 75, 25);
    connect(btn, &QPushButton::clicked, this, &QDialog::accept);
}

// Goes through the main window's action when there is one, so the link runs the same guarded
// handler as the Help menu item. Otherwise it calls GoToWebAddress directly.
void TfrmSplash::lblURLClick() {
    if (frmMain)
        frmMain->actHelpWWW->trigger();
    else
        GoToWebAddress();
}

// The release is consumed, so the label does no handling of its own.
bool TfrmSplash::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == lblURL && Event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        GuardedCall([this] { lblURLClick(); });
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// The window's own surface (not the link, not the button) drags the window.
void TfrmSplash::mousePressEvent(QMouseEvent* Event) {
    // FDragOffset is the cursor's distance from the frame's top-left. mouseMoveEvent keeps that
    // distance while the left button is held, and any release ends the drag.
    if (Event->button() == Qt::LeftButton && !lblURL->geometry().contains(Event->position().toPoint())) {
        FDragging = true;
        FDragOffset = Event->globalPosition().toPoint() - frameGeometry().topLeft();
        Event->accept();
        return;
    }
    QDialog::mousePressEvent(Event);
}

void TfrmSplash::mouseMoveEvent(QMouseEvent* Event) {
    if (FDragging && (Event->buttons() & Qt::LeftButton)) {
        move(Event->globalPosition().toPoint() - FDragOffset);
        Event->accept();
        return;
    }
    QDialog::mouseMoveEvent(Event);
}

void TfrmSplash::mouseReleaseEvent(QMouseEvent* Event) {
    FDragging = false;
    QDialog::mouseReleaseEvent(Event);
}

// The factory's dialog is shown modally. The unique_ptr deletes it when exec returns or throws.
void ShowAboutBox(const std::function<QDialog*()>& Factory) {
    std::unique_ptr<QDialog> Form(Factory());
    Form->exec();
}
