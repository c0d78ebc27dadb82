// ConnectionText.h - how a connection string may be shown: in a log line,
// a status text, an error description or to an automation client.
#pragma once

#include <QString>

// The connection string as it may be shown: the values of PWD= and
// password= (and a password in a URI) replaced by "***".
QString MaskConnectionString(const QString& ConnectionString);
