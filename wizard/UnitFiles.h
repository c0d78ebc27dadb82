// UnitFiles.h - writing generated source files, shared by the Wizard (model
// units, package files) and the Explorer's COM wizard (IDL, server units and
// project files): UTF-8 text with every line ending in CR LF, written all or
// nothing through QSaveFile, and a unit's lines split into a header and a
// source file at its implementation line.
#pragma once

#include "Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// File error raised by the writers: "Cannot create file "%s". %s".
Z_EXCEPTION_CLASS(EFCreateError, Exception);

// The line that separates a unit's interface part from its implementation.
inline constexpr char IMPLEMENTATION_LINE[] = "// implementation";

// The lines of a text file: UTF-8, every line ending in CR LF.
QByteArray FileBytes(const QStringList& Lines);

// Writes Bytes to Path through a QSaveFile (all or nothing); EFCreateError
// when it cannot.
void SaveBytes(const QString& Path, const QByteArray& Bytes);

// Splits a unit's lines at IMPLEMENTATION_LINE (the whole text is the
// header when there is none) into Stem.h ("#pragma once", then the lines
// before it) and Stem.cpp ("#include "<name>.h"", then the rest), each saved
// with SaveBytes; with OnlyMissing each file is written only where it is
// missing (the other is left as it stands).
void SaveUnitPair(const QString& Stem, const QStringList& Lines, bool OnlyMissing = false);
