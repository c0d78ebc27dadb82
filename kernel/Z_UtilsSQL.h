// Z_UtilsSQL.h - SQL text helpers: composing a SELECT from its clauses,
// reading and replacing one clause, converting between key field lists
// ("A;B") and SQL field lists ("T.A, T.B"), writing a value as an SQL
// literal and reading it back, and building one comparison term of a WHERE
// clause or a filter.
//
// The kernel's SQL is plain text in the Jet dialect. A statement is
// expected to be one flat SELECT:
//     SELECT [predicate] list FROM tables [WHERE c] [GROUP BY g]
//         [HAVING h] [ORDER BY o] [WITH OWNERACCESS OPTION]
// where the predicate is DISTINCTROW, DISTINCT or ALL. A rebuilt statement
// always carries a predicate ("ALL" when it had none), writes its clauses in
// the order above, upper-cases FROM, GROUP BY and ORDER BY, and drops WITH
// OWNERACCESS OPTION.
//
// How a statement is read (the scanner in Z_UtilsSQL.cpp):
//   - The working text is the statement with line breaks outside quoted
//     text turned into blanks and comments ("-- ..." to the end of the line,
//     "/* ... */") turned into one blank, then trimmed of white space
//     (blanks, tabs, line breaks). A line break inside a quoted literal is
//     part of the value and stays.
//   - Quoted text is '...', "..." (a doubled quote inside stays inside) and
//     [...]; an unterminated one runs to the end. Round brackets nest.
//   - Clause markers (SELECT, FROM, WHERE, ORDER BY, GROUP BY, HAVING,
//     WITH OWNERACCESS OPTION) and the predicate words count only as whole
//     words, in any case, outside quoted text and outside round brackets
//     (so a sub-query or a function call never ends a clause). The words of
//     a two- or three-word marker may be separated by any white space.
//     A word is a run of letters, digits, "_" and "$".
//   - The text must begin with SELECT, and neither another SELECT nor
//     UNION, INTERSECT or EXCEPT may stand outside brackets: INSERT ...
//     SELECT, WITH ... SELECT and joined statements are not a SELECT here,
//     because rebuilding one of their clauses would silently change what
//     they do.
//   - A clause runs from its marker to the next marker that may end it (any
//     other clause's marker; the first FROM ends only the select list). A
//     closing ";" ends the statement.
//   - Upper-casing (FROM, GROUP BY, ORDER BY, a filter's field name) follows
//     the locale's rules but leaves quoted text as it is: 'Gift' stays
//     'Gift' and a quoted identifier keeps its name.
//
// Literals (SQLMakeValue / SQLGetValue) write numbers in the C locale, never
// the process's separators: integers with all their digits, floats as the
// shortest text that reads back to the same double, currency exactly; so a
// value reads back unchanged whatever the process's number format.
//
// Every routine is a pure function of its arguments and of the ZSQL_*
// settings, which it reads at each call; none keeps state, none raises
// (except for a failed allocation). Everything runs on the calling thread;
// the settings are written on the GUI thread only.
#pragma once

#include "ClassInfo.h"
#include "Sets.h"
#include "Variant.h"

#include <QLatin1String>
#include <QString>
#include <iterator>

// ---------------------------------------------------------------------------
// Statements and clauses.

// "SELECT", then each part that holds more than white space, in this order
// and written as given (its own outer blanks included): " " Distinct
// upper-cased, " " Select, " FROM " From upper-cased, " WHERE " Where,
// " GROUP BY " Group upper-cased, " HAVING " Having, " ORDER BY " Order
// upper-cased. Upper-casing leaves quoted text alone. All parts blank:
// "SELECT".
QString SQLMakeSelect(const QString& Distinct, const QString& Select, const QString& From, const QString& Where,
                      const QString& Group, const QString& Having, const QString& Order);
// The text has a select list and a FROM clause (SQLGetSelect and SQLGetFrom
// both not empty).
bool SQLIsSelect(const QString& SQL);

// The clause readers. Each gives "" when the text is not a SELECT (no
// SELECT marker, or no FROM marker after it) or has no such clause; the
// clause is trimmed of white space.
// The select list without the predicate, case kept.
QString SQLGetSelect(const QString& SQL);
// The FROM clause, upper-cased.
QString SQLGetFrom(const QString& SQL);
// The WHERE condition, case kept.
QString SQLGetWhere(const QString& SQL);
// The ORDER BY list, upper-cased.
QString SQLGetOrder(const QString& SQL);
// The GROUP BY list, upper-cased.
QString SQLGetGroup(const QString& SQL);
// The HAVING condition, case kept.
QString SQLGetHaving(const QString& SQL);
// The predicate: "DISTINCTROW", "DISTINCT" or "ALL" (also when the SELECT
// has none); "" only when the text holds no SELECT marker (a FROM is not
// needed here).
QString SQLGetDistinct(const QString& SQL);

// The clause writers: SQLMakeSelect with Value in the place of the clause
// and every other clause as its reader gives it. For a text that is not a
// SELECT the readers give "", so SQLSetWhere("", "X=1") is
// "SELECT WHERE X=1".
QString SQLSetSelect(const QString& SQL, const QString& Value);
QString SQLSetFrom(const QString& SQL, const QString& Value);
QString SQLSetWhere(const QString& SQL, const QString& Value);
QString SQLSetOrder(const QString& SQL, const QString& Value);
QString SQLSetGroup(const QString& SQL, const QString& Value);
QString SQLSetHaving(const QString& SQL, const QString& Value);
QString SQLSetDistinct(const QString& SQL, const QString& Value);

// A key field list as an SQL field list: trailing ";" removed, every other
// ";" becomes ", ", each name prefixed with Table and "." when Table is not
// empty, trailing "," removed. Names are not trimmed. ("ID;NAME", "P") gives
// "P.ID, P.NAME"; ("A;;", "") gives "A"; a list without names gives "".
QString KeyFieldsToSQLFields(const QString& KeyFields, const QString& Table);
// An SQL field list as a key field list: trailing "," removed, every other
// "," becomes ";", trailing ";" removed. Blanks stay: "A, B" gives "A; B".
QString SQLFieldsToKeyFields(const QString& SQLFields);

// ---------------------------------------------------------------------------
// The dialect: process-wide settings, assigned by Z_UtilsSQL_Initialize and
// read at every use. The kernel never changes them.

extern QChar ZSQL_QUOTE;     // "'": quotes text literals
extern QChar ZSQL_DATE;      // "#": delimits date literals
extern QChar ZSQL_LIKEANY;   // "%": the wildcard of a partial search by names
extern QChar ZSQL_LIKEONE;   // "_": declared for applications; the kernel does not use it
extern QString& ZSQL_TRUE;    // "TRUE"
extern QString& ZSQL_FALSE;   // "FALSE"
extern QString& ZSQL_NOT;     // "NOT": the negated null test
extern QString& ZSQL_NULL;    // "NULL"
extern QString& ZSQL_ISNULL;  // "IS NULL"

// The comparison of a filter term.
enum TSQLCompareOp { opEqual, opNotEqual, opGreater, opGreaterEqual, opLess, opLessEqual, opIn, opLike };
Z_DECLARE_ENUM_TYPEINFO(TSQLCompareOp, "opEqual", "opNotEqual", "opGreater", "opGreaterEqual", "opLess",
                        "opLessEqual", "opIn", "opLike");
using TSQLCompareOps = TSet<TSQLCompareOp, 8>;

// The operator text of each comparison, a blank on each side.
inline constexpr QLatin1String SQL_OPERATORS[] = {
    QLatin1String(" = "),  QLatin1String(" <> "), QLatin1String(" > "),  QLatin1String(" >= "),
    QLatin1String(" < "),  QLatin1String(" <= "), QLatin1String(" IN "), QLatin1String(" LIKE "),
};
static_assert(std::size(SQL_OPERATORS) == opLike + 1, "one operator text per comparison");

// ---------------------------------------------------------------------------
// Values.

// The SQL literal of Value, by its kind:
//   - empty, null, error: ZSQL_NULL;
//   - Boolean: ZSQL_TRUE or ZSQL_FALSE;
//   - text (either string kind): ZSQL_QUOTE, the text with every ZSQL_QUOTE
//     doubled, ZSQL_QUOTE ("'O''Brien'");
//   - date: ZSQL_DATE, the date formatted by CNVFMT_SQL_DATETIME with the
//     process's date separator, ZSQL_DATE ("#31/12/99#"); "" when it cannot
//     be formatted;
//   - integers (every width): all digits ("-9007199254740993");
//   - single and double: the shortest text that reads back to the same
//     double, "." as decimal separator, no grouping ("2.5", "1e+20");
//     ZSQL_NULL for an infinity or NaN, which no SQL literal writes;
//   - currency: exactly, "." and no trailing zeros ("1234.5");
//   - anything else (interfaces, arrays of any kind): "", which no
//     statement accepts, so misuse fails loudly at the database.
QString SQLMakeValue(const Variant& Value);

// How the database a statement runs on writes a date literal: the
// delimiter on each side and the FormatDateTime format between them. The
// kernel's own style is ZSQL_DATE with CNVFMT_SQL_DATETIME; a base package
// answers another one for a connection whose SQL reads dates otherwise
// (TDBZorbelList::SQLDateStyle), without touching those settings.
struct TZSQLDateStyle {
    QChar Delimiter;
    QString Format;
};
// ZSQL_DATE and CNVFMT_SQL_DATETIME as they stand now.
TZSQLDateStyle SQLKernelDateStyle();
// SQLMakeValue with dates written in Style (every other kind as above).
QString SQLMakeValue(const Variant& Value, const TZSQLDateStyle& Style);
// The value a literal stands for. The text trimmed of white space (T):
//   - empty: Unassigned;
//   - at least 2 characters between ZSQL_QUOTE: the text up to the next
//     single ZSQL_QUOTE, each doubled one read as one (a string);
//   - between ZSQL_DATE: CDate of the text inside when IsDate accepts it,
//     else Null;
//   - upper-cased equal to ZSQL_TRUE / ZSQL_FALSE: True / False;
//   - a number in the C form (optional sign, digits, optional "." and
//     digits, optional exponent): a 32-bit integer when it is whole and fits
//     one, a 64-bit integer for a longer whole number written without
//     fraction or exponent, else the double;
//   - anything else: as the converters read it with the process's format
//     settings: CInt(T) when CDouble(T) equals it, else CDouble(T) (so a
//     text that holds no number gives the integer 0; "NULL" too).
Variant SQLGetValue(const QString& Literal);
// One comparison term: the field name upper-cased (quoted text kept), then
// for an empty or null Value "NAME IS NULL" (opNotEqual:
// "NOT (NAME IS NULL)"), else the operator text and SQLMakeValue(Value).
// With Brackets the term is wrapped in "(" and ")".
QString SQLMakeFilterExpr(const QString& Field, const Variant& Value, TSQLCompareOp Operator, bool Brackets);
// The same term with a date Value written in Style.
QString SQLMakeFilterExpr(const QString& Field, const Variant& Value, TSQLCompareOp Operator, bool Brackets,
                          const TZSQLDateStyle& Style);

// ---------------------------------------------------------------------------
// Rows.

class TDataSet;

// The values of DataSet's current row as one variant: Null for a nil or
// closed dataset or one without fields; the value itself for one field;
// otherwise a variant array 0..FieldCount-1 in field order. A field whose
// value cannot be read leaves Null (one field) or Unassigned (an element).
// Fields is accepted and not consulted.
Variant FieldsToVariant(TDataSet* DataSet, const QString& Fields);

// Unit start-up and shut-down (counted; see Zorbels5.h).
void Z_UtilsSQL_Initialize();
void Z_UtilsSQL_Finalize();
