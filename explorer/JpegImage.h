// JpegImage.h - decoding a JPEG picture with libjpeg.
//
// libjpeg's default error handler calls exit(); here it is replaced by one
// that unwinds (longjmp) back to the decoder, so a damaged or foreign file
// gives no picture and the program goes on.
#pragma once

#include <QByteArray>
#include <QImage>

// The picture in Data, or a null image when Data is no readable JPEG.
QImage DecodeJpeg(const QByteArray& Data);
