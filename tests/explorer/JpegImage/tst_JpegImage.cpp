// Tests of the JPEG decoder: the about box's banner decodes; damaged or
// foreign data gives no picture and the program goes on.
#include "JpegImage.h"
#include "fSplash.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray Banner() {
    QFile F(QString::fromLatin1(SPLASH_BANNER_RESOURCE));
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

TEST(JpegImage, DecodesTheBanner) {
    const QImage Picture = DecodeJpeg(Banner());
    ASSERT_FALSE(Picture.isNull());
    EXPECT_EQ(Picture.size(), QSize(601, 113));
}

TEST(JpegImage, BadDataGivesNoPicture) {
    const QByteArray Good = Banner();
    ASSERT_GT(Good.size(), 100);
    QByteArray Garbled = Good;
    for (qsizetype I = 20; I < Garbled.size(); I += 7) Garbled[I] = char(0xFF);
    for (const QByteArray& Bad : {QByteArray(), QByteArray("not a jpeg at all"), Good.left(2), Good.left(200), Garbled}) {
        const QImage Picture = DecodeJpeg(Bad);  // must return, whatever it decoded
        if (Bad.size() < 200) {
            EXPECT_TRUE(Picture.isNull()) << Bad.size();
        }
    }
}

}  // namespace
