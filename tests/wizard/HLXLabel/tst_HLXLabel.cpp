// Tests of the label control: its flags, its measuring of empty and "&"
// captions, and the embossed drawing of a disabled label.
#include "HLXLabel.h"
#include "WizardTestSupport.h"

#include <QImage>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

// AutoSize starts on and is switched off when end ellipsis is turned on. Turning path ellipsis on
// clears end ellipsis and AutoSize. After SetAutoSize(true) followed by switching path ellipsis
// off, AutoSize still reads false.
TEST(HLXLabel, EllipsisFlags) {
    THLXLabel L;
    EXPECT_FALSE(L.UseEndEllipsis());
    EXPECT_FALSE(L.UsePathEllipsis());
    EXPECT_TRUE(L.AutoSize());
    L.SetUseEndEllipsis(true);
    EXPECT_FALSE(L.AutoSize());
    L.SetAutoSize(true);
    L.SetUsePathEllipsis(true);
    EXPECT_TRUE(L.UsePathEllipsis());
    EXPECT_FALSE(L.UseEndEllipsis());
    EXPECT_FALSE(L.AutoSize());
    L.SetAutoSize(true);
    L.SetUsePathEllipsis(false);
    EXPECT_FALSE(L.UsePathEllipsis());
    EXPECT_FALSE(L.UseEndEllipsis());
    EXPECT_FALSE(L.AutoSize());
}

TEST(HLXLabel, MeasuresEmptyAndAmpersandCaptions) {
    THLXLabel Empty;
    Empty.SetCaption(QString());
    // An empty caption must still be one font line high and have a positive width.
    EXPECT_EQ(Empty.sizeHint().height(), QFontMetrics(Empty.font()).height());
    EXPECT_GT(Empty.sizeHint().width(), 0);
    // AutoSize fits the label to its caption.
    EXPECT_EQ(Empty.size(), Empty.sizeHint());

    THLXLabel Amp;
    Amp.SetCaption(QStringLiteral("&"));
    THLXLabel AmpBlank;
    AmpBlank.SetCaption(QStringLiteral("& "));
    // A lone "&" and "& " must measure the same, with a height above zero.
    EXPECT_EQ(Amp.sizeHint(), AmpBlank.sizeHint());
    EXPECT_GT(Amp.sizeHint().height(), 0);
}

TEST(HLXLabel, DisabledLabelIsEmbossed) {
    THLXLabel L;
    QFont F = L.font();
    // A 24-pixel font makes the glyphs big enough to give both colours a clear pixel extent.
    F.setPixelSize(24);
    L.setFont(F);
    QPalette P = L.palette();
    // All three colour groups get the same colours, so the result does not depend on which group
    // is in use when the widget is grabbed.
    for (QPalette::ColorGroup G : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        P.setColor(G, QPalette::Window, Qt::white);
        P.setColor(G, QPalette::Light, Qt::red);
        P.setColor(G, QPalette::Dark, Qt::blue);
    }
    L.setPalette(P);
    L.setAutoFillBackground(true);
    L.SetCaption(QStringLiteral("HLX"));
    L.setEnabled(false);
    const QImage Img = L.grab().toImage();
    // The extent of the pixels of each colour.
    QRect Red, Blue;
    for (int Y = 0; Y < Img.height(); ++Y)
        for (int X = 0; X < Img.width(); ++X) {
            const QColor C = Img.pixelColor(X, Y);
            // The thresholds accept antialiased pixels that are strongly red or strongly blue
            // while rejecting blends with the white background.
            if (C.red() > 200 && C.green() < 60 && C.blue() < 60)
                Red |= QRect(X, Y, 1, 1);
            else if (C.blue() > 200 && C.red() < 60 && C.green() < 60)
                Blue |= QRect(X, Y, 1, 1);
        }
    ASSERT_FALSE(Red.isEmpty());
    ASSERT_FALSE(Blue.isEmpty());
    // The highlight copy lies one pixel right of and below the shadow copy.
    EXPECT_EQ(Red.right(), Blue.right() + 1);
    EXPECT_EQ(Red.bottom(), Blue.bottom() + 1);

    L.setEnabled(true);
    const QImage On = L.grab().toImage();
    bool AnyRed = false;
    for (int Y = 0; Y < On.height(); ++Y)
        for (int X = 0; X < On.width(); ++X)
            AnyRed = AnyRed || On.pixelColor(X, Y) == QColor(Qt::red);
    EXPECT_FALSE(AnyRed);
}

}  // namespace
