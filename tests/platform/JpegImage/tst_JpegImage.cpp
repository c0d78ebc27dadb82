// Tests of the JPEG decoder: a picture made here decodes to its size and
// colours; damaged and foreign data give an error text, never an exit.
#include "JpegImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace {

// A W x H picture, left half red, right half blue, encoded with libjpeg.
QByteArray MakeJpeg(int W, int H) {
    jpeg_compress_struct Info;
    jpeg_error_mgr Err;
    Info.err = jpeg_std_error(&Err);
    jpeg_create_compress(&Info);
    unsigned char* Out = nullptr;
    unsigned long OutSize = 0;
    jpeg_mem_dest(&Info, &Out, &OutSize);
    Info.image_width = static_cast<JDIMENSION>(W);
    Info.image_height = static_cast<JDIMENSION>(H);
    Info.input_components = 3;
    Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, 95, TRUE);
    jpeg_start_compress(&Info, TRUE);
    std::vector<unsigned char> Row(static_cast<size_t>(W) * 3);
    for (int X = 0; X < W; ++X) {
        Row[X * 3] = X < W / 2 ? 255 : 0;
        Row[X * 3 + 1] = 0;
        Row[X * 3 + 2] = X < W / 2 ? 0 : 255;
    }
    while (Info.next_scanline < Info.image_height) {
        JSAMPROW P = Row.data();
        jpeg_write_scanlines(&Info, &P, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    QByteArray Result(reinterpret_cast<const char*>(Out), static_cast<qsizetype>(OutSize));
    free(Out);
    return Result;
}

TEST(JpegImage, DecodesAPicture) {
    QString Error = QStringLiteral("x");
    const QImage Img = DecodeJpeg(MakeJpeg(64, 16), &Error);
    ASSERT_FALSE(Img.isNull());
    EXPECT_TRUE(Error.isEmpty());
    EXPECT_EQ(Img.size(), QSize(64, 16));
    EXPECT_GT(qRed(Img.pixel(4, 8)), 200);
    EXPECT_GT(qBlue(Img.pixel(60, 8)), 200);
}

TEST(JpegImage, BadDataGivesAnError) {
    const QByteArray Good = MakeJpeg(32, 32);
    const QByteArray Cases[] = {QByteArray(), QByteArray("not a picture at all"), Good.left(20),
                                Good.left(Good.size() / 2) + QByteArray(64, '\xff')};
    for (const QByteArray& Data : Cases) {
        QString Error;
        const QImage Img = DecodeJpeg(Data, &Error);
        // A truncated picture may still decode (libjpeg pads it with grey); what matters
        // is that the process goes on and a failure says why.
        if (Img.isNull()) {
            EXPECT_FALSE(Error.isEmpty());
        }
    }
    QString Error;
    EXPECT_TRUE(DecodeJpeg(QByteArray("not a picture at all"), &Error).isNull());
    EXPECT_FALSE(Error.isEmpty());
    EXPECT_TRUE(LoadJpeg(QStringLiteral("/no/such/file.jpg"), &Error).isNull());
    EXPECT_FALSE(Error.isEmpty());
}

}  // namespace
