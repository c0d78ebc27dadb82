// StatusRecorder.h - test helpers that watch what the kernel reports: the
// debug lines written since a mark, and the status events delivered to a
// listener.
#pragma once

#include "Z_System.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <ostream>

// Readable texts in GoogleTest's failure messages.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace ztest {

// The debug lines written after construction (or the last Mark), without
// their tick count and "Zorbels®...: " prefix. Switches the report on.
class TDebugLines {
public:
    TDebugLines();
    // Forgets the lines written so far.
    void Mark();
    // The lines written since the mark, oldest first.
    QStringList Lines() const;
    // Lines() that contain Text.
    QStringList Containing(const QString& Text) const;
    // The number of Lines() equal to Line.
    int Count(const QString& Line) const;

private:
    int FStart = 0;
};

// A status listener (TZorbelInterface) that records every event delivered
// to it. Events are delivered by Flush(), which runs what waits at the
// system object's hidden window.
class TStatusRecorder {
public:
    struct TEntry {
        TZStatusEvent Event;
        TObject* Obj;  // compare only: it may have been destroyed
        QString Text;
        quint64 Serial = 0;  // the sender's serial (the listener's SenderSerial)
        float Progress = 0;  // the event's number
    };

    // Listens to every event (or to Events).
    TStatusRecorder();
    explicit TStatusRecorder(TZStatusEvents Events);
    ~TStatusRecorder();
    TStatusRecorder(const TStatusRecorder&) = delete;
    TStatusRecorder& operator=(const TStatusRecorder&) = delete;

    // Delivers the waiting events and answers what was recorded so far.
    const QList<TEntry>& Flush();
    // Delivers the waiting events, then forgets every record.
    void Clear();
    // After Flush: the texts of the recorded events of kind Event.
    QStringList Texts(TZStatusEvent Event) const;
    // After Flush: the number of recorded events of kind Event.
    int Count(TZStatusEvent Event) const;

private:
    TZorbelInterface* FListener = nullptr;
    QList<TEntry> FEntries;
};

// Every status event.
TZStatusEvents AllStatusEvents();

}  // namespace ztest
