// JpegImage.h - decodes JPEG pictures with libjpeg into a QImage.
//
// libjpeg's default error handler ends the process (exit()); here it is
// replaced by one that returns to the decoder, so a damaged or foreign
// picture gives an error text and a null image, never an exit. Libjpeg's
// warnings are not printed.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Largest width or height decoded; a header that claims more is refused
// before any pixel memory is taken.
inline constexpr int JpegMaxDimension = 16384;

// Decodes Data (a whole JPEG file) into an RGB image. On failure answers a
// null image and, when Error is given, libjpeg's message.
QImage DecodeJpeg(const QByteArray& Data, QString* Error = nullptr);

// Reads and decodes the JPEG file (or Qt resource) FileName.
QImage LoadJpeg(const QString& FileName, QString* Error = nullptr);
