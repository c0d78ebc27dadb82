// HLXLabel.h - THLXLabel, a text label that shortens a text that does not
// fit with an ellipsis, either at its end (UseEndEllipsis) or in its middle,
// keeping the end of a path (UsePathEllipsis). The Wizard shows it under
// each page title and on its database page; the Explorer's COM wizard uses
// it for its page title.
//
// State: at most one of the two ellipsis flags is on. Switching either flag
// (on or off) also switches AutoSize off, so the label keeps the width it
// was given and the ellipsis has something to cut to.
#pragma once

#include <QLabel>

class THLXLabel : public QLabel {
public:
    explicit THLXLabel(QWidget* Parent = nullptr);

    bool UseEndEllipsis() const { return FUseEndEllipsis; }
    // Nothing when unchanged; else stores Value (True turns the path
    // ellipsis off), switches AutoSize off and repaints.
    virtual void SetUseEndEllipsis(bool Value);
    bool UsePathEllipsis() const { return FUsePathEllipsis; }
    // The same for the path ellipsis.
    virtual void SetUsePathEllipsis(bool Value);

    // AutoSize on: the label resizes itself to its text's size hint whenever
    // the text changes (and at once when switched on). On at creation.
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    // The accelerator-character flag: "&x" shows x underlined; off, an "&"
    // is drawn as it stands. On at creation.
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool Value);

    // The label's text; with AutoSize on, the label fits itself to it.
    void SetCaption(const QString& Value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    // Draws the caption into Rect, or when CalcRect only measures it and
    // answers the rectangle it needs (an empty text measures as one blank,
    // "&" with the accelerator flag on as "& ").
    virtual QRect DoDrawText(QPainter* Painter, const QRect& Rect, bool CalcRect) const;

private:
    int DrawFlags() const;

    bool FUseEndEllipsis = false;
    bool FUsePathEllipsis = false;
    bool FAutoSize = true;
    bool FShowAccelChar = true;
};
