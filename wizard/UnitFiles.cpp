// UnitFiles.cpp - writing generated source files.
#include "UnitFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

// The last line is also terminated, and an empty list gives no bytes.
QByteArray FileBytes(const QStringList& Lines) {
    QByteArray B;
    for (const QString& L : Lines) {
        B += L.toUtf8();
        B += "\r\n";
    }
    return B;
}

void SaveBytes(const QString& Path, const QByteArray& Bytes) {
    QSaveFile F(Path);
    // The checks stop at the first failure, and the message carries that step's error text with
    // the path in native separators.
    if (!F.open(QIODevice::WriteOnly) || F.write(Bytes) != Bytes.size() || !F.commit())
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(Path), F.errorString()));
}

void SaveUnitPair(const QString& Stem, const QStringList& Lines, bool OnlyMissing) {
    qsizetype Split = Lines.indexOf(QLatin1String(IMPLEMENTATION_LINE));
    if (Split < 0)
        Split = Lines.size();
    QStringList Header = {QStringLiteral("#pragma once")};
    Header << Lines.mid(0, Split);
    // The include names only the file, without the Stem's directory, so both files must sit side
    // by side.
    QStringList Source = {QStringLiteral("#include \"%1.h\"").arg(QFileInfo(Stem).fileName())};
    Source << Lines.mid(Split);
    const QString HeaderPath = Stem + QStringLiteral(".h"), SourcePath = Stem + QStringLiteral(".cpp");
    // The header is written first; if its save raises, the source file is not written.
    if (!OnlyMissing || !QFileInfo::exists(HeaderPath))
        SaveBytes(HeaderPath, FileBytes(Header));
    if (!OnlyMissing || !QFileInfo::exists(SourcePath))
        SaveBytes(SourcePath, FileBytes(Source));
}
