// DbValueText.h - the text forms of values that the client libraries speak
// (libpq's text protocol, ODBC's decimal text, libmdb's numerics): exact
// numbers and ISO dates, always with "." and never with grouping, whatever
// the process's locale and format settings say.
//
// Internal to zdb: the drivers share these so that one value reads back to
// the same variant kind and digits on every backend.
#pragma once

#include "Types.h"
#include "Variant.h"

#include <QByteArray>
#include <QByteArrayView>

namespace zdbtext {

// The shortest decimal text that reads back to the same double ("2.5",
// "1e+300"); "NaN", "Infinity", "-Infinity" for the special values.
QByteArray FormatDouble(double Value);
// A currency amount with all its digits: "-1234.5", "7" (no trailing zeros).
QByteArray FormatCurrency(Currency Value);

// Reads a decimal text ("-12.3400", "5", "1e3" refused) into a currency
// amount; false when it is not a plain decimal, has more than four
// significant decimals, or is outside the currency range.
bool ParseCurrency(QByteArrayView Text, Currency& Value);

// The text of a value as a parameter in a text protocol: numbers exact as
// above, Booleans "true"/"false", dates as DbDateTimeText, strings UTF-8, byte arrays as
// raw bytes (Binary set). IsNull is set for Empty and Null. Raises
// EDatabaseError for kinds a database cannot take (interfaces, errors,
// arrays of variants).
QByteArray BindText(const Variant& Value, bool& IsNull, bool& Binary);

// A zero-based byte array variant holding Size bytes of Data.
Variant ByteArrayVariant(const char* Data, qsizetype Size);
// The bytes of a byte array variant (or of any one-dimensional array whose
// elements convert to bytes).
QByteArray VariantBytes(const Variant& Value);

}  // namespace zdbtext
