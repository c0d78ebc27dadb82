// Exceptions.cpp - the run-time layer's exception hierarchy.
#include "Exceptions.h"


Exception::Exception(const QString& Msg, int HelpContext)
    : FMessage(Msg), FUtf8(Msg.toUtf8()), FHelpContext(HelpContext) {}

Exception::~Exception() = default;

void Exception::SetMessage(const QString& Msg) {
    FMessage = Msg;
    FUtf8 = Msg.toUtf8();
}

void Abort() { throw EAbort(QStringLiteral("Operation aborted")); }

void AbstractError() { throw EAbstractError(QStringLiteral("Abstract Error")); }

void RaiseListIndexError(qint64 Index) {
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

