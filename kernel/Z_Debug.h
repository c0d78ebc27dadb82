// Z_Debug.h - the debug report.
//
// The one place where the kernel, model packages and the tools write
// diagnostic lines. Each line goes to the debugger output (the Qt logging
// category "zorbels.debugger" at debug level, or standard error when the
// environment variable ZORBELS_DEBUG_STDERR is set) and to the report
// buffer, an in-memory list of lines without a size limit that the debug
// explorer and the automation layer read.
//
// A line is: the tick count in milliseconds, a blank, a prefix and a body.
// The prefix is "Zorbels®: " while the process has one thread, and
// "Zorbels® [MainThread (=id)]: " or "Zorbels® [MaintananceThread (=id)]: "
// once the cache's maintenance thread has started. The body is the text
// formatted with Z_DEBUG_MESSAGE, Z_DEBUG_POSMESSAGE, Z_DEBUG_CLASSMESSAGE
// or Z_DEBUG_CLASSPOSMESSAGE by whether a sender and a position are given.
//
// Concurrency: the GUI thread and the maintenance thread both write; the
// buffer is guarded by a mutex of its own. Reading, copying and clearing
// happen on the GUI thread (they take the same mutex). The switch is atomic.
#pragma once

#include "SysUtils.h"

#include <QString>
#include <atomic>

class TObject;
class Exception;
class TStringList;

// The object a line is about: only its class name is used. Built from any
// framework object or exception; a null object means "no sender".
class TDbgSender {
public:
    TDbgSender(const TObject* Obj);
    TDbgSender(const Exception& E);
    static TDbgSender Named(const QString& ClassName);

    bool Given() const { return FGiven; }
    const QString& ClassName() const { return FClassName; }

private:
    TDbgSender() = default;
    QString FClassName;
    bool FGiven = false;
};

// Writing: eight forms by sender, position and arguments. Each does nothing
// while the report is switched off. Forms with Args format Msg with them; a
// format that does not fit gives Msg + " [format error: <message>]".
// An empty or all-blank text is written as "(pass)". A position counts as
// given when it is not blank.
void DbgReport(const QString& Msg);
void DbgReport(const QString& Msg, ArrayOfConst Args);
void DbgReport(const QString& Msg, const QString& Position);
void DbgReport(const QString& Msg, const QString& Position, ArrayOfConst Args);
void DbgReport(const TDbgSender& Sender, const QString& Msg);
void DbgReport(const TDbgSender& Sender, const QString& Msg, ArrayOfConst Args);
void DbgReport(const TDbgSender& Sender, const QString& Msg, const QString& Position);
void DbgReport(const TDbgSender& Sender, const QString& Msg, const QString& Position, ArrayOfConst Args);
// Braced argument lists: DbgReport(Obj, "%d rows", {7}). A braced list binds
// to these before it could be taken for a position text.
inline void DbgReport(const QString& Msg, std::initializer_list<TVarRec> Args) {
    DbgReport(Msg, ArrayOfConst(Args));
}
inline void DbgReport(const QString& Msg, const QString& Position, std::initializer_list<TVarRec> Args) {
    DbgReport(Msg, Position, ArrayOfConst(Args));
}
inline void DbgReport(const TDbgSender& Sender, const QString& Msg, std::initializer_list<TVarRec> Args) {
    DbgReport(Sender, Msg, ArrayOfConst(Args));
}
inline void DbgReport(const TDbgSender& Sender, const QString& Msg, const QString& Position,
                      std::initializer_list<TVarRec> Args) {
    DbgReport(Sender, Msg, Position, ArrayOfConst(Args));
}

// The switch's state; read by DbgReports, set by DbgReports(bool).
extern std::atomic<bool> ZDbgReportOn;
// The switch (on at start). In line: every load by key asks it.
inline bool DbgReports() { return ZDbgReportOn.load(); }
// Sets the switch. Writes "Debuginformation turned off" first when it was on,
// and "Debuginformation turned on" when it is on afterwards.
void DbgReports(bool On);
// The buffered line at Index (0 the oldest, -1 the newest). Raises EListError
// "List index out of bounds (%d)" for an index outside the buffer.
void DbgReports(QString& S, int Index);
// Copies buffered lines into Lines: at most MaxCount (0: all); Append keeps
// what Lines holds and starts at FromIndex, otherwise Lines is emptied and
// copying starts at line 0. A null Lines writes "DbgReports queried without
// buffer". A FromIndex above the largest 32-bit signed integer raises
// ERangeError.
void DbgReports(TStringList* Lines, quint32 MaxCount, bool Append, quint32 FromIndex);
// Appends to Lines every buffered line whose number is Number or higher and
// sets Number to the number the next line written will get. Lines are
// numbered in the order written, from 0, over the whole run: a clear (by
// this process or by an automation client) removes lines but never
// renumbers the others, so a reader that keeps Number between calls gets
// every line written after its last call exactly once, whatever was
// cleared meanwhile. Lines removed before they were taken are skipped.
void DbgReportsTake(TStringList* Lines, qint64& Number);
// The number of the oldest buffered line: how many lines were removed from
// the buffer so far. It never decreases.
qint64 DbgReportsFirstIndex();
// Empties the buffer.
void DbgReportsClear();
// Removes the Count oldest lines (all when fewer are buffered); lines
// written meanwhile by another thread stay.
void DbgReportsClearFirst(int Count);
// The number of buffered lines.
int DbgReportsCount();

void Z_Debug_Initialize();
void Z_Debug_Finalize();
