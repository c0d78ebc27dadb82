// Z_Debug.cpp - the debug report.
#include "Z_Debug.h"

#include "Application.h"
#include "ClassInfo.h"
#include "Classes.h"
#include "Exceptions.h"
#include "Threads.h"
#include "Tick.h"
#include "Z_Consts.h"

#include <QLoggingCategory>
#include <QStringList>
#include <algorithm>

#include <atomic>
#include <climits>
#include <cstdio>
#include <mutex>

// The category is enabled from info level by default, so the debug-level output that WriteDebugger
// uses stays hidden until a logging rule enables debug for "zorbels.debugger".
Q_LOGGING_CATEGORY(lcZorbelsDebugger, "zorbels.debugger", QtInfoMsg)

constinit std::atomic<bool> ZDbgReportOn{true};

namespace {

// This is set by the first Z_Debug_Initialize from the environment. It only picks the output
// channel, so relaxed loads are enough.
std::atomic<bool> ToStderr{false};

// The report buffer. Created by the first line written before the
// application terminates; freed at the unit's finalization, after which no
// buffer is created again.
std::mutex BufferLock;
QStringList* Buffer = nullptr;  // guarded by BufferLock
bool Finalized = false;          // guarded by BufferLock
// How many lines left the buffer's front (clears, partial clears, the
// unit's finalization): the number of the oldest buffered line.
qint64 Dropped = 0;  // guarded by BufferLock

// This counts Z_Debug_Initialize calls not yet matched by Z_Debug_Finalize. Only the first
// initialization and the last finalization do any work.
int UnitUsers = 0;

QString InvalidSpecifiersLine() {
    return QStringLiteral("Invalid (number of) specifiers in Z_DEBUG_MESSAGExxx");
}
QString TerminatedNotice() {
    return QStringLiteral("Application Terminated; will only write debugmessages to debugger");
}

// The tick count is taken again here, so this stamp can differ from the one stored with the
// buffered copy of the same line.
void WriteDebugger(const QString& Line) {
    const QString Stamped = QString::number(GetTickCount()) + QLatin1Char(' ') + Line;
    if (ToStderr.load(std::memory_order_relaxed)) {
        const QByteArray Utf8 = Stamped.toUtf8() + '\n';
        std::fwrite(Utf8.constData(), 1, static_cast<size_t>(Utf8.size()), stderr);
    } else if (lcZorbelsDebugger().isDebugEnabled()) {
        qCDebug(lcZorbelsDebugger).noquote() << Stamped;
    }
}

// An empty string counts as blank, so an empty position is "not given" and an empty text becomes
// "(pass)".
bool OnlyBlanks(const QString& S) {
    for (QChar C : S)
        if (C != QLatin1Char(' ')) return false;
    return true;
}

// The thread id is added only once IsMultiThread reports more than one thread.
QString Prefix() {
    if (!IsMultiThread()) return QStringLiteral("Zorbels®: ");
    const quint32 Id = GetCurrentThreadID();
    return IsMainThread() ? QStringLiteral("Zorbels® [MainThread (=%1)]: ").arg(Id)
                          : QStringLiteral("Zorbels® [MaintananceThread (=%1)]: ").arg(Id);
}

// Composes prefix and body; a debug format that does not fit its arguments
// gives the fixed line without prefix.
QString ComposeLine(const TDbgSender* Sender, const QString& Text, const QString& Position) {
    // Format throws when the format's specifiers do not fit the arguments; the catch then returns
    // the fixed line, without prefix or sender.
    try {
        const bool HasPosition = !OnlyBlanks(Position);
        // One copy of the format, read once: another thread may assign it.
        QString Fmt;
        QString Body;
        // For example, a given sender and the position "Unit(12)" select Z_DEBUG_CLASSPOSMESSAGE
        // with three arguments: class name, position and text. An empty format in any branch
        // leaves the plain text as the body.
        if (!Sender && !HasPosition) {
            Fmt = Z_DEBUG_MESSAGE.Value();
            if (!Fmt.isEmpty()) Body = Format(Fmt, {Text});
        } else if (!Sender) {
            Fmt = Z_DEBUG_POSMESSAGE.Value();
            if (!Fmt.isEmpty()) Body = Format(Fmt, {Position, Text});
        } else if (!HasPosition) {
            Fmt = Z_DEBUG_CLASSMESSAGE.Value();
            if (!Fmt.isEmpty()) Body = Format(Fmt, {Sender->ClassName(), Text});
        } else {
            Fmt = Z_DEBUG_CLASSPOSMESSAGE.Value();
            if (!Fmt.isEmpty()) Body = Format(Fmt, {Sender->ClassName(), Position, Text});
        }
        if (Fmt.isEmpty()) Body = Text;
        return Prefix() + Body;
    } catch (...) {
        return InvalidSpecifiersLine();
    }
}

void WriteLine(const TDbgSender* Sender, const QString& Msg, const QString& Position,
               const ArrayOfConst* Args) {
    // The switch is checked before any formatting, so a switched-off report costs only this load.
    if (!ZDbgReportOn.load(std::memory_order_relaxed)) return;

    QString Text = Msg;
    if (Args) {
        try {
            // For example, "%d rows" given a string argument makes Format throw. The text then
            // becomes the unformatted Msg followed by " [format error: ...]" carrying the
            // exception's message.
            Text = Format(Msg, *Args);
        } catch (const Exception& E) {
            Text = Msg + Format(QStringLiteral(" [format error: %s]"), {E.Message()});
        } catch (const std::exception& E) {
            Text = Msg + QStringLiteral(" [format error: %1]").arg(QString::fromUtf8(E.what()));
        }
    }
    if (OnlyBlanks(Text)) Text = QStringLiteral("(pass)");

    // A sender built from a null object has Given false and is treated exactly like no sender.
    const QString Line = ComposeLine(Sender && Sender->Given() ? Sender : nullptr, Text, Position);

    bool Buffered = false;
    bool Notice = false;
    {
        std::lock_guard<std::mutex> Guard(BufferLock);
        // The buffer is created lazily by the first line, but never after finalization or once the
        // application has terminated.
        if (!Buffer && !Finalized && !ApplicationTerminated()) Buffer = new QStringList;
        if (Buffer) {
            Buffer->append(QString::number(GetTickCount()) + QLatin1Char(' ') + Line);
            Buffered = true;
        } else {
            // Between termination and finalization the buffer is missing while Finalized is false,
            // so every line written then is preceded by the terminated notice. After finalization
            // lines go to the debugger alone.
            Notice = !Finalized;
        }
    }
    // Debugger output happens outside the lock. Every line reaches the debugger whether or not it
    // was buffered.
    if (!Buffered && Notice) WriteDebugger(ComposeLine(nullptr, TerminatedNotice(), QString()));
    WriteDebugger(Line);
}

}  // namespace

// A null object leaves FGiven false, which WriteLine treats as no sender.
TDbgSender::TDbgSender(const TObject* Obj) {
    if (Obj) {
        FClassName = Obj->ClassName();
        FGiven = true;
    }
}

TDbgSender::TDbgSender(const Exception& E) : FClassName(E.ClassName()), FGiven(true) {}

TDbgSender TDbgSender::Named(const QString& ClassName) {
    TDbgSender S;
    S.FClassName = ClassName;
    S.FGiven = true;
    return S;
}

void DbgReport(const QString& Msg) { WriteLine(nullptr, Msg, QString(), nullptr); }
void DbgReport(const QString& Msg, ArrayOfConst Args) { WriteLine(nullptr, Msg, QString(), &Args); }
void DbgReport(const QString& Msg, const QString& Position) { WriteLine(nullptr, Msg, Position, nullptr); }
void DbgReport(const QString& Msg, const QString& Position, ArrayOfConst Args) {
    WriteLine(nullptr, Msg, Position, &Args);
}
void DbgReport(const TDbgSender& Sender, const QString& Msg) { WriteLine(&Sender, Msg, QString(), nullptr); }
void DbgReport(const TDbgSender& Sender, const QString& Msg, ArrayOfConst Args) {
    WriteLine(&Sender, Msg, QString(), &Args);
}
void DbgReport(const TDbgSender& Sender, const QString& Msg, const QString& Position) {
    WriteLine(&Sender, Msg, Position, nullptr);
}
void DbgReport(const TDbgSender& Sender, const QString& Msg, const QString& Position, ArrayOfConst Args) {
    WriteLine(&Sender, Msg, Position, &Args);
}

void DbgReports(bool On) {
    // The "off" line is written while the switch is still on, so it gets through. The "on" line is
    // written only after the store.
    if (ZDbgReportOn.load()) DbgReport(QStringLiteral("Debuginformation turned off"));
    ZDbgReportOn.store(On);
    if (On) DbgReport(QStringLiteral("Debuginformation turned on"));
}

void DbgReports(QString& S, int Index) {
    std::lock_guard<std::mutex> Guard(BufferLock);
    const int Count = Buffer ? static_cast<int>(Buffer->size()) : 0;
    // Index -1 selects the newest line. With an empty or missing buffer, Count - 1 is -1, so the
    // range check raises before Buffer is dereferenced.
    if (Index == -1) Index = Count - 1;
    if (Index < 0 || Index >= Count) RaiseListIndexError(Index);
    S = Buffer->at(Index);
}

void DbgReports(TStringList* Lines, quint32 MaxCount, bool Append, quint32 FromIndex) {
    if (!Lines) {
        DbgReport(QStringLiteral("DbgReports queried without buffer"));
        return;
    }
    // FromIndex is limited to INT_MAX before it becomes a qsizetype start.
    if (FromIndex > static_cast<quint32>(INT_MAX)) throw ERangeError(QStringLiteral("Range check error"));

    // Take the lines under the lock and hand them over outside it, so that
    // Lines' change events may write debug lines themselves.
    QStringList Copy;
    bool HaveBuffer;
    {
        std::lock_guard<std::mutex> Guard(BufferLock);
        HaveBuffer = Buffer != nullptr;
        if (HaveBuffer) {
            const qsizetype Start = Append ? static_cast<qsizetype>(FromIndex) : 0;
            qsizetype Stop = Buffer->size();
            if (MaxCount > 0 && Start + static_cast<qsizetype>(MaxCount) < Stop)
                Stop = Start + static_cast<qsizetype>(MaxCount);
            for (qsizetype I = Start; I < Stop; ++I) Copy.append(Buffer->at(I));
        }
    }
    Lines->BeginUpdate();
    try {
        // With no buffer, Lines is emptied even when Append is set.
        if (!HaveBuffer || !Append) Lines->Clear();
        for (const QString& L : Copy) Lines->Add(L);
    } catch (...) {
        Lines->EndUpdate();
        throw;
    }
    Lines->EndUpdate();
}

void DbgReportsTake(TStringList* Lines, qint64& Number) {
    if (!Lines) {
        DbgReport(QStringLiteral("DbgReports queried without buffer"));
        return;
    }
    // Take the lines under the lock and hand them over outside it, so that
    // Lines' change events may write debug lines themselves.
    QStringList Copy;
    {
        std::lock_guard<std::mutex> Guard(BufferLock);
        const qsizetype Size = Buffer ? Buffer->size() : 0;
        // For example, with Dropped 10 and 5 buffered lines (numbers 10 to 14), Number 12 gives
        // start 2, copies 12 to 14 and sets Number to 15. Number 4 clamps to 0 and takes all five.
        // Number 20 takes nothing and is reset to 15.
        const qsizetype Start = static_cast<qsizetype>(std::clamp<qint64>(Number - Dropped, 0, Size));
        for (qsizetype I = Start; I < Size; ++I) Copy.append(Buffer->at(I));
        Number = Dropped + Size;
    }
    Lines->BeginUpdate();
    try {
        for (const QString& L : Copy) Lines->Add(L);
    } catch (...) {
        Lines->EndUpdate();
        throw;
    }
    Lines->EndUpdate();
}

qint64 DbgReportsFirstIndex() {
    std::lock_guard<std::mutex> Guard(BufferLock);
    return Dropped;
}

void DbgReportsClear() {
    std::lock_guard<std::mutex> Guard(BufferLock);
    if (!Buffer) return;
    // Dropped grows by the removed count, so later lines keep their run-wide numbers.
    Dropped += Buffer->size();
    Buffer->clear();
}

void DbgReportsClearFirst(int Count) {
    std::lock_guard<std::mutex> Guard(BufferLock);
    if (!Buffer || Count <= 0) return;
    // Count is capped at the buffer size; the removed amount, not Count, advances Dropped.
    const qsizetype Removed = std::min<qsizetype>(Count, Buffer->size());
    Buffer->remove(0, Removed);
    Dropped += Removed;
}

int DbgReportsCount() {
    std::lock_guard<std::mutex> Guard(BufferLock);
    return Buffer ? static_cast<int>(Buffer->size()) : 0;
}

void Z_Debug_Initialize() {
    if (UnitUsers++ > 0) return;
    // Only the first user reads the environment variable; later changes to it are not seen.
    ToStderr.store(qEnvironmentVariableIsSet("ZORBELS_DEBUG_STDERR"));
    // Create the logging category now, during the package's start-up, so it
    // outlives the package's shut-down (statics die in reverse order).
    lcZorbelsDebugger();
    std::lock_guard<std::mutex> Guard(BufferLock);
    // Clearing Finalized lets a re-initialized unit create a buffer again.
    Finalized = false;
}

void Z_Debug_Finalize() {
    // A Finalize without a matching Initialize leaves the counter at zero.
    if (UnitUsers == 0 || --UnitUsers > 0) return;
    std::lock_guard<std::mutex> Guard(BufferLock);
    // Dropped absorbs the freed lines so numbering stays continuous. Finalized then stops
    // WriteLine from recreating the buffer.
    if (Buffer) Dropped += Buffer->size();
    delete Buffer;
    Buffer = nullptr;
    Finalized = true;
}
