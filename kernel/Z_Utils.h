// Z_Utils.h - the kernel's exceptions, converters, string helpers, keys and
// sort options.
#pragma once

#include "Exceptions.h"
#include "SysUtils.h"

// ---------------------------------------------------------------------------
// Exceptions.
//
// EZorbelError is the kernel's exception class. Constructing one (or a
// descendant) writes a debug line with the new exception as sender:
//     Raised an exception "<message argument>".
// where the message argument is the unformatted format for the forms that
// take one. The line names the class actually created, so each descendant
// is declared with Z_ZORBEL_EXCEPTION_CLASS, whose constructors write the
// line once, from the most derived class.
class EZorbelError : public Exception {
public:
    explicit EZorbelError(const QString& Msg, int HelpContext = 0);
    EZorbelError(const QString& Fmt, ArrayOfConst Args, int HelpContext = 0);
    // A braced list is always the arguments, never the help context.
    EZorbelError(const QString& Fmt, std::initializer_list<TVarRec> Args, int HelpContext = 0)
        : EZorbelError(Fmt, ArrayOfConst(Args), HelpContext) {}
    QString ClassName() const override { return QStringLiteral("EZorbelError"); }

protected:
    // Construction without the debug line: the most derived class writes it.
    struct NoReport {};
    EZorbelError(NoReport, const QString& Msg, int HelpContext) : Exception(Msg, HelpContext) {}
    // Writes the "Raised an exception" line for MsgArg.
    void ReportRaised(const QString& MsgArg) const;
};

#define Z_ZORBEL_EXCEPTION_CLASS(Name, Base)                                          \
    class Name : public Base {                                                        \
    public:                                                                           \
        explicit Name(const QString& Msg, int HelpContext = 0)                        \
            : Base(NoReport{}, Msg, HelpContext) {                                    \
            ReportRaised(Msg);                                                        \
        }                                                                             \
        Name(const QString& Fmt, ArrayOfConst Args, int HelpContext = 0)              \
            : Base(NoReport{}, Format(Fmt, Args), HelpContext) {                      \
            ReportRaised(Fmt);                                                        \
        }                                                                             \
        Name(const QString& Fmt, std::initializer_list<TVarRec> Args, int HelpContext = 0) \
            : Name(Fmt, ArrayOfConst(Args), HelpContext) {}                            \
        QString ClassName() const override { return QStringLiteral(#Name); }          \
                                                                                      \
    protected:                                                                        \
        Name(NoReport N, const QString& Msg, int HelpContext) : Base(N, Msg, HelpContext) {} \
    }

Z_ZORBEL_EXCEPTION_CLASS(EZUtilError, EZorbelError);     // this unit's own failures
Z_ZORBEL_EXCEPTION_CLASS(EZDesignError, EZorbelError);   // the class registry
Z_ZORBEL_EXCEPTION_CLASS(EZorbelsError, EZorbelError);   // the system object
Z_ZORBEL_EXCEPTION_CLASS(EZCacheError, EZorbelError);    // the object cache
Z_ZORBEL_EXCEPTION_CLASS(EZDataSetError, EZorbelError);  // the dataset

void Z_Utils_Initialize();
void Z_Utils_Finalize();
