// ConnectionText.h - how a connection string may be shown: in a log line,
// a status text, an error description, a written file or to an automation
// client. The one place that knows where a password stands in a
// connection string; the drivers, the kernel and the tools all ask it.
//
// A connection string is read the way each database library reads it, and
// a value that any of these readings takes for a password is a password:
//   - ODBC: "key=value" pairs separated by ";"; a value in braces runs to
//     the "}" that is not doubled ("}}" stands for "}"), any other value to
//     the next ";". Password keys: PWD, PASSWORD (any case).
//   - libpq keyword/value: pairs separated by blanks; a value in single
//     quotes runs to the closing quote, backslash escaping a character
//     inside and outside quotes. Password keys: password, sslpassword.
//     Words after an unquoted password that no "=" follows (which libpq
//     refuses) count as part of the password as it was typed.
//   - URIs ("postgresql://", "postgres://", "file:" and any "scheme://"):
//     the password of "user:password@" (up to the first "@" before a "/"),
//     and the query parameters password, sslpassword, pwd, and SQLite's
//     encryption keys key, hexkey, textkey (a value runs to the next "&"
//     that starts a "name=value" parameter), percent-encoding decoded where
//     it is valid and kept as written where it is not.
#pragma once

#include <QString>
#include <QStringList>

// How a database library reads a connection string; the first matching
// form wins (the data-access library picks its backend by the same rule):
//   ""                                                      None
//   ends ".mdb"                                             File (Jet)
//   leading "ODBC;" (OdbcTarget drops it), or holds DSN=, DRIVER=, FILEDSN=
//                                                           Odbc
//   "postgresql://...", "postgres://..."                    PgUri
//   other leading "key=" word                               PgKeywords
//   holds "/" or ends .db/.sqlite/.sqlite3, or "file:" URI  File (SQLite)
//   a bare name                                             DataSourceName
enum class TConnectionForm { None, File, Odbc, PgUri, PgKeywords, DataSourceName };
TConnectionForm ConnectionFormOf(const QString& ConnectionString);

// The connection string as it may be shown: every password value, as
// written (quotes, braces, escapes and encodings included), replaced by
// "***".
QString MaskConnectionString(const QString& ConnectionString);

// The connection string without its password pairs, read in its own form ("PWD=..." with its
// ";", "password=..." with its blanks, ":password" of a URI's user, a
// password query parameter with its "&"), for texts that are written and
// may be used again (a generated file, a reopened data source).
QString StripConnectionPasswords(const QString& ConnectionString);

// Every password the connection string holds: as written and as the
// library reads it (unquoted, unescaped, decoded), for MaskPasswords.
QStringList ConnectionPasswords(const QString& ConnectionString);

// Text as it may be shown when it may repeat a password: password values
// of any connection string in it masked (MaskConnectionString), then every
// occurrence of each of Passwords, and of each part of one that a library
// may quote alone (the parts between blanks, ";", "&" and "="), replaced by
// "***". Texts shorter than MinMaskedPasswordLength are not searched for:
// they would mask ordinary words.
QString MaskPasswords(const QString& Text, const QStringList& Passwords);

inline constexpr qsizetype MinMaskedPasswordLength = 3;
