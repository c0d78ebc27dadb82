// StatusRecorder.cpp - test helpers that watch debug lines and status events.
#include "StatusRecorder.h"

#include "Z_Debug.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace ztest {

TDebugLines::TDebugLines() {
    // Reporting is switched on before the mark, so every line written from now on is kept.
    DbgReports(true);
    Mark();
}

// Lines() reads from this index, so every report written before the mark is skipped.
void TDebugLines::Mark() { FStart = DbgReportsCount(); }

QStringList TDebugLines::Lines() const {
    // Strips the tick count, "Zorbels®", an optional bracketed part and ": ", so a line like "12
    // Zorbels® [x]: Save 5" becomes "Save 5".
    static const QRegularExpression Prefix(QStringLiteral("^\\d+ Zorbels®(?: \\[[^\\]]*\\])?: "));
    QStringList Result;
    const int N = DbgReportsCount();
    for (int I = FStart; I < N; ++I) {
        QString S;
        DbgReports(S, I);
        Result.append(S.remove(Prefix));
    }
    return Result;
}

QStringList TDebugLines::Containing(const QString& Text) const {
    QStringList Result;
    for (const QString& S : Lines())
        if (S.contains(Text))
            Result.append(S);
    return Result;
}

// Counts exact matches only, unlike Containing, which matches substrings.
int TDebugLines::Count(const QString& Line) const { return static_cast<int>(Lines().count(Line)); }

TZStatusEvents AllStatusEvents() {
    TZStatusEvents All;
    // Adds every index below ZStatusEventCount, cast to the event type.
    for (int E = 0; E < ZStatusEventCount; ++E)
        All.Include(static_cast<TZStatusEvent>(E));
    return All;
}

TStatusRecorder::TStatusRecorder() : TStatusRecorder(AllStatusEvents()) {}

TStatusRecorder::TStatusRecorder(TZStatusEvents Events) {
    FListener = NewInstanceOf<TZorbelInterface>();
    FListener->Create(nullptr);
    FListener->SetStatusEvents(Events);
    FListener->SetOnStatus(
        TZOnStatusEvent([this](TZStatusEvent Event, TObject* Obj, float Progress, const QString& Text) {
            // The serial is read from the listener while the event is delivered, so each entry
            // names its own sender.
            FEntries.append({Event, Obj, Text, FListener->SenderSerial(), Progress});
        }));
    // Events raised before the listener existed are not its business.
    QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0);
    // Whatever that delivery recorded is dropped, so the recorder starts empty.
    FEntries.clear();
}

TStatusRecorder::~TStatusRecorder() {
    // Any exception from freeing is swallowed, so the destructor never throws.
    try {
        FListener->Free();
    } catch (...) {
    }
}

const QList<TStatusRecorder::TEntry>& TStatusRecorder::Flush() {
    // Unlike the constructor, this checks that the system object still exists, so Flush stays
    // usable after it is gone.
    if (ZorbelSystemPresent())
        QCoreApplication::sendPostedEvents(ZorbelSystem()->Handle(), 0);
    return FEntries;
}

void TStatusRecorder::Clear() {
    // Waiting events are delivered first; otherwise they would show up as records after Clear.
    Flush();
    FEntries.clear();
}

// Reads only what is already recorded; it never delivers waiting events itself.
QStringList TStatusRecorder::Texts(TZStatusEvent Event) const {
    QStringList Result;
    for (const TEntry& E : FEntries)
        if (E.Event == Event)
            Result.append(E.Text);
    return Result;
}

int TStatusRecorder::Count(TZStatusEvent Event) const { return static_cast<int>(Texts(Event).size()); }

}  // namespace ztest
