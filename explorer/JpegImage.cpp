// JpegImage.cpp - libjpeg on a memory source, errors turned into a null image.
#include "JpegImage.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// Manager must stay the first member: ErrorExit casts the pointer libjpeg holds to its
// jpeg_error_mgr back to the whole struct to reach Escape.
struct TJpegError {
    jpeg_error_mgr Manager;
    std::jmp_buf Escape;
};

// libjpeg requires error_exit not to return, so it jumps back to the setjmp in DecodeJpeg.
[[noreturn]] void ErrorExit(j_common_ptr Info) {
    std::longjmp(reinterpret_cast<TJpegError*>(Info->err)->Escape, 1);
}

void OutputMessage(j_common_ptr) {}  // warnings stay quiet

}  // namespace

QImage DecodeJpeg(const QByteArray& Data) {
    if (Data.isEmpty()) return QImage();
    jpeg_decompress_struct Info{};
    TJpegError Error{};
    Info.err = jpeg_std_error(&Error.Manager);
    Error.Manager.error_exit = &ErrorExit;
    Error.Manager.output_message = &OutputMessage;
    // Only plain values live across setjmp; the image is filled after the header.
    QImage* volatile Result = nullptr;
    // setjmp returns nonzero only when ErrorExit jumps here; Info is zero-initialised, so
    // destroying it is harmless at any stage.
    if (setjmp(Error.Escape)) {
        jpeg_destroy_decompress(&Info);
        delete Result;
        return QImage();
    }
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, reinterpret_cast<const unsigned char*>(Data.constData()), static_cast<unsigned long>(Data.size()));
    jpeg_read_header(&Info, TRUE);
    // RGB output gives three bytes per pixel, matching Format_RGB888, so each scanline is written
    // straight into the image row.
    Info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&Info);
    Result = new QImage(static_cast<int>(Info.output_width), static_cast<int>(Info.output_height), QImage::Format_RGB888);
    // A null image means the allocation failed, for instance for huge header dimensions.
    if (Result->isNull()) {
        jpeg_destroy_decompress(&Info);
        delete Result;
        return QImage();
    }
    while (Info.output_scanline < Info.output_height) {
        JSAMPROW Row = Result->scanLine(static_cast<int>(Info.output_scanline));
        jpeg_read_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_decompress(&Info);
    jpeg_destroy_decompress(&Info);
    // Copying is cheap through implicit sharing, and it lets the heap object be freed.
    QImage Picture = *Result;
    delete Result;
    return Picture;
}
