// Z_Utils.cpp - the kernel's exceptions, converters, string helpers, keys
// and sort options.
#include "Z_Utils.h"

#include "Z_Debug.h"

// ---------------------------------------------------------------------------
// Exceptions.

EZorbelError::EZorbelError(const QString& Msg, int HelpContext) : Exception(Msg, HelpContext) {
    ReportRaised(Msg);
}

EZorbelError::EZorbelError(const QString& Fmt, ArrayOfConst Args, int HelpContext)
    : Exception(Format(Fmt, Args), HelpContext) {
    ReportRaised(Fmt);
}

void EZorbelError::ReportRaised(const QString& MsgArg) const {
    DbgReport(TDbgSender(*this), QStringLiteral("Raised an exception \"") + MsgArg + QStringLiteral("\"."));
}

// ---------------------------------------------------------------------------
// Unit start-up.

namespace {
int UnitUsers = 0;
}

void Z_Utils_Initialize() {
    if (UnitUsers++ > 0) return;
}

void Z_Utils_Finalize() {
    if (UnitUsers == 0 || --UnitUsers > 0) return;
}
