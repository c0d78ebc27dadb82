// JpegImage.cpp - the libjpeg decoder with its error exit replaced.
//
// The error exit jumps back (longjmp) into DecodeInto. That jump crosses
// only libjpeg's C frames; DecodeInto itself holds no object with a
// destructor between its setjmp and the jump, and the objects it fills
// live in the caller, so nothing is skipped.
#include "JpegImage.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

struct ErrorManager {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr Info) {
    auto* Err = reinterpret_cast<ErrorManager*>(Info->err);
    (*Info->err->format_message)(Info, Err->Message);
    std::longjmp(Err->Jump, 1);
}

void Quiet(j_common_ptr) {}

// Decodes into Image (allocated here once the size is known); answers
// false with Err->Message set on failure.
bool DecodeInto(const QByteArray& Data, QImage& Image, ErrorManager& Err) {
    jpeg_decompress_struct Info;
    Info.err = jpeg_std_error(&Err.Pub);
    Err.Pub.error_exit = ErrorExit;
    Err.Pub.output_message = Quiet;
    Err.Message[0] = '\0';
    if (setjmp(Err.Jump)) {
        jpeg_destroy_decompress(&Info);
        return false;
    }
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, reinterpret_cast<const unsigned char*>(Data.constData()),
                 static_cast<unsigned long>(Data.size()));
    jpeg_read_header(&Info, TRUE);
    if (Info.image_width > static_cast<JDIMENSION>(JpegMaxDimension) ||
        Info.image_height > static_cast<JDIMENSION>(JpegMaxDimension)) {
        std::snprintf(Err.Message, sizeof(Err.Message), "Picture too large (%u x %u)", Info.image_width,
                      Info.image_height);
        jpeg_destroy_decompress(&Info);
        return false;
    }
    Info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&Info);
    Image = QImage(static_cast<int>(Info.output_width), static_cast<int>(Info.output_height), QImage::Format_RGB888);
    if (Image.isNull()) {
        std::snprintf(Err.Message, sizeof(Err.Message), "Out of memory for the picture");
        jpeg_destroy_decompress(&Info);
        return false;
    }
    while (Info.output_scanline < Info.output_height) {
        JSAMPROW Row = Image.scanLine(static_cast<int>(Info.output_scanline));
        jpeg_read_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_decompress(&Info);
    jpeg_destroy_decompress(&Info);
    return true;
}

}  // namespace

QImage DecodeJpeg(const QByteArray& Data, QString* Error) {
    ErrorManager Err;
    QImage Image;
    if (Data.isEmpty()) {
        if (Error)
            *Error = QStringLiteral("Empty input file");
        return QImage();
    }
    if (!DecodeInto(Data, Image, Err)) {
        if (Error)
            *Error = QString::fromLocal8Bit(Err.Message);
        return QImage();
    }
    if (Error)
        Error->clear();
    return Image;
}

QImage LoadJpeg(const QString& FileName, QString* Error) {
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = F.errorString();
        return QImage();
    }
    return DecodeJpeg(F.readAll(), Error);
}
