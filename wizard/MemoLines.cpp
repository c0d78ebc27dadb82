// MemoLines.cpp - the lines of a plain-text edit as a TStrings.
#include "MemoLines.h"

#include "Exceptions.h"
#include "SysUtils.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

Z_IMPLEMENT_CLASS(TMemoLines) {}

// Limit is inclusive. Insert passes Count, so Index == Count appends, while the other methods pass
// Count − 1, which for an empty edit is −1 and rejects every index.
void TMemoLines::CheckIndex(int Index, int Limit) const {
    if (Index < 0 || Index > Limit)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

int TMemoLines::Count() const {
    const QTextDocument* Doc = FEdit->document();
    // An empty document still holds one block; isEmpty makes that count as no lines.
    return Doc->isEmpty() ? 0 : Doc->blockCount();
}

QString TMemoLines::Get(int Index) const {
    CheckIndex(Index, Count() - 1);
    return FEdit->document()->findBlockByNumber(Index).text();
}

void TMemoLines::Insert(int Index, const QString& S) {
    const int N = Count();
    CheckIndex(Index, N);
    if (N == 0) {
        // (an edit holding one empty line looks like an empty one: Count is then 0)
        FEdit->setPlainText(S);
        return;
    }
    if (Index == N) {
        FEdit->appendPlainText(S);
        return;
    }
    // Inserting S plus a line break at the start of block Index shifts the old line to Index + 1.
    QTextCursor C(FEdit->document()->findBlockByNumber(Index));
    C.movePosition(QTextCursor::StartOfBlock);
    C.insertText(S + QLatin1Char('\n'));
}

// The selection depends on where the line is. A line before the last is taken with the break that
// follows it. The last of several is taken with the break that precedes it. Example: with "a" and
// "b", Delete(1) selects from the end of "a" through "b", leaving "a". A sole line loses only its
// text, leaving an empty document whose Count is 0.
void TMemoLines::Delete(int Index) {
    const int N = Count();
    CheckIndex(Index, N - 1);
    QTextCursor C(FEdit->document()->findBlockByNumber(Index));
    C.movePosition(QTextCursor::StartOfBlock);
    if (Index < N - 1) {
        C.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    } else if (Index > 0) {
        C.movePosition(QTextCursor::PreviousBlock);
        C.movePosition(QTextCursor::EndOfBlock);
        C.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        C.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    } else {
        C.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    }
    C.removeSelectedText();
}

void TMemoLines::Clear() { FEdit->clear(); }

// Only the block's text is replaced; a line break inside S splits it into several blocks.
void TMemoLines::Put(int Index, const QString& S) {
    CheckIndex(Index, Count() - 1);
    QTextCursor C(FEdit->document()->findBlockByNumber(Index));
    C.movePosition(QTextCursor::StartOfBlock);
    C.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    C.insertText(S);
}

// Text adds one trailing line break and SetText strips one, so the pair round-trips. Example:
// "a\nb" reads as "a\nb\n" and writes back as "a\nb".
QString TMemoLines::Text() const {
    const QString T = FEdit->toPlainText();
    return T.isEmpty() ? T : T + QStringLiteral("\n");
}

void TMemoLines::SetText(const QString& Value) {
    QString V = Value;
    if (V.endsWith(QLatin1Char('\n')))
        V.chop(1);
    FEdit->setPlainText(V);
}
