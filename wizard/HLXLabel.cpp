// HLXLabel.cpp - the label control.
#include "HLXLabel.h"

#include <QPainter>

namespace {
// The offset of the highlight copy of a disabled label's text.
constexpr int EMBOSS_OFFSET = 1;
// A measurement's width limit when the label may grow freely.
constexpr int UNLIMITED_WIDTH = 100000;
}  // namespace

THLXLabel::THLXLabel(QWidget* Parent) : QLabel(Parent) {}

void THLXLabel::SetUseEndEllipsis(bool Value) {
    if (Value == FUseEndEllipsis)
        return;
    FUseEndEllipsis = Value;
    if (Value)
        FUsePathEllipsis = false;
    SetAutoSize(false);
    update();
}

void THLXLabel::SetUsePathEllipsis(bool Value) {
    if (Value == FUsePathEllipsis)
        return;
    FUsePathEllipsis = Value;
    if (Value)
        FUseEndEllipsis = false;
    SetAutoSize(false);
    update();
}

// Switching off does not resize the label; only switching on fits it to the size hint.
void THLXLabel::SetAutoSize(bool Value) {
    FAutoSize = Value;
    if (FAutoSize)
        resize(sizeHint());
}

// The accelerator flag changes the measured width (whether "&" is drawn or hidden), so layouts are
// told the size hint changed.
void THLXLabel::SetShowAccelChar(bool Value) {
    FShowAccelChar = Value;
    updateGeometry();
    update();
}

void THLXLabel::SetCaption(const QString& Value) {
    setText(Value);
    if (FAutoSize)
        resize(sizeHint());
    update();
}

// Measuring and drawing share these flags, so the measured rectangle matches what is painted.
int THLXLabel::DrawFlags() const {
    int Flags = static_cast<int>(alignment());
    if (wordWrap())
        Flags |= Qt::TextWordWrap;
    Flags |= FShowAccelChar ? Qt::TextShowMnemonic : 0;
    return Flags;
}

QRect THLXLabel::DoDrawText(QPainter* Painter, const QRect& Rect, bool CalcRect) const {
    QString Text = text();
    const QFontMetrics Metrics(font());
    if (CalcRect) {
        if (Text.isEmpty())
            Text = QStringLiteral(" ");
        else if (FShowAccelChar && Text == QLatin1String("&"))
            Text += QLatin1Char(' ');
        // A wrapping label with a known width measures to that width. Anything else gets a limit
        // of 100000, so the text lays out on unbroken lines. Example: sizeHint passes width 0 when
        // not wrapping, which takes the unlimited path.
        const int Width = wordWrap() && Rect.width() > 0 ? Rect.width() : UNLIMITED_WIDTH;
        return Metrics.boundingRect(QRect(Rect.topLeft(), QSize(Width, UNLIMITED_WIDTH)), DrawFlags(), Text);
    }
    // Ellipses apply only without word wrap. The mnemonic flag is passed on so that an "&" prefix
    // is not counted as a visible character when cutting.
    if (!wordWrap() && (FUseEndEllipsis || FUsePathEllipsis))
        Text = Metrics.elidedText(Text, FUseEndEllipsis ? Qt::ElideRight : Qt::ElideMiddle, Rect.width(),
                                  FShowAccelChar ? Qt::TextShowMnemonic : 0);
    Painter->setFont(font());
    if (isEnabled()) {
        Painter->setPen(palette().color(QPalette::WindowText));
        Painter->drawText(Rect, DrawFlags(), Text);
    } else {
        // Embossed: the highlight copy one pixel right and down, the shadow
        // copy on top at the place itself.
        Painter->setPen(palette().color(QPalette::Light));
        Painter->drawText(Rect.translated(EMBOSS_OFFSET, EMBOSS_OFFSET), DrawFlags(), Text);
        Painter->setPen(palette().color(QPalette::Dark));
        Painter->drawText(Rect, DrawFlags(), Text);
    }
    return Rect;
}

// The text's measured size plus the contents margins.
QSize THLXLabel::sizeHint() const {
    const QRect R = DoDrawText(nullptr, QRect(0, 0, wordWrap() ? width() : 0, 0), true);
    const QMargins M = contentsMargins();
    return QSize(R.width() + M.left() + M.right(), R.height() + M.top() + M.bottom());
}

QSize THLXLabel::minimumSizeHint() const {
    // With AutoSize off, the minimum width is 0, so layouts may squeeze the label below its text
    // and the ellipsis can cut it. The height stays that of the text.
    return FAutoSize ? sizeHint() : QSize(0, sizeHint().height());
}

void THLXLabel::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    // Drawing into contentsRect keeps the text inside the contents margins that sizeHint adds.
    DoDrawText(&Painter, contentsRect(), false);
}
