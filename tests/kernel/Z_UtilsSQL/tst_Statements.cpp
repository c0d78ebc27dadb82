// Tests of the statement helpers: composing a SELECT, reading each clause
// (markers only as whole words outside quoted text and brackets, line
// breaks, tabs and comments), rebuilding a statement with one clause
// replaced, and the field-list conversions.
#include "Z_UtilsSQL.h"

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>

// Lets GoogleTest show a failing QString as quoted text.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace {

// Converts UTF-8 literals, which include ß, to QString for every table below.
QString U(const char* S) { return QString::fromUtf8(S); }

// Going by the rows, the predicate, FROM, GROUP BY and ORDER BY are upper-cased outside quoted
// text and brackets, while the select list, WHERE and HAVING keep their case. A blank part is left
// out along with its keyword. Any other part is written untrimmed with one blank on each side, so
// " A " gives "SELECT  A  FROM T", and all-empty parts give just "SELECT".
TEST(SQLStatements, MakeSelect) {
    const struct {
        // The seven clause texts, in the order of SQLMakeSelect's parameters.
        const char *Distinct, *Select, *From, *Where, *Group, *Having, *Order;
        const char* Result;
    } Cases[] = {
        {"distinct", "p.Name, p.ID", "Persons p", "p.Age > 30", "", "", "p.Name",
         "SELECT DISTINCT p.Name, p.ID FROM PERSONS P WHERE p.Age > 30 ORDER BY P.NAME"},
        {"", "", "", "", "", "", "", "SELECT"},
        {" ", "  ", "\t", " \r\n", "", " ", "  ", "SELECT"},  // blank parts are left out
        {"", " A ", "T", "", "", "", "", "SELECT  A  FROM T"},    // content is written untrimmed
        {"all", "a", "t", "x = 'Low'", "a", "count(*) > 1", "a desc",
         "SELECT ALL a FROM T WHERE x = 'Low' GROUP BY A HAVING count(*) > 1 ORDER BY A DESC"},
        // Quoted text keeps its case where the clause is upper-cased.
        {"", "o.ID", "Orders o JOIN Lines l ON l.Kind = 'Gift'", "", "", "", "\"Name\", [Sub Total]",
         "SELECT o.ID FROM ORDERS O JOIN LINES L ON L.KIND = 'Gift' ORDER BY \"Name\", [Sub Total]"},
        {"", "A", "Straße", "", "", "", "", "SELECT A FROM STRASSE"},  // the locale's upper case
    };
    // The expected text is printed so a failing row can be found.
    for (const auto& C : Cases)
        EXPECT_EQ(SQLMakeSelect(U(C.Distinct), U(C.Select), U(C.From), U(C.Where), U(C.Group), U(C.Having),
                                U(C.Order)),
                  U(C.Result))
            << C.Result;
}

// What each reader must return for SQL. Distinct is "ALL" for a SELECT without a predicate and ""
// for any text that is not a SELECT.
struct ReadCase {
    const char* SQL;
    const char* Distinct;
    const char* Select;
    const char* From;
    const char* Where;
    const char* Group;
    const char* Having;
    const char* Order;
};

// Each reader runs on its own on every row, so one row checks all seven readers against the same
// parse rules.
TEST(SQLStatements, ReadClauses) {
    const ReadCase Cases[] = {
        {"select p.Name, p.ID from Persons p where p.Age > 30 order by p.Name", "ALL", "p.Name, p.ID", "PERSONS P",
         "p.Age > 30", "", "", "P.NAME"},
        {"SELECT DISTINCT Name FROM Persons", "DISTINCT", "Name", "PERSONS", "", "", "", ""},
        {"SELECT DISTINCTROW A FROM T", "DISTINCTROW", "A", "T", "", "", "", ""},
        {"SELECT ALL A FROM T", "ALL", "A", "T", "", "", "", ""},
        {"SELECT A FROM T", "ALL", "A", "T", "", "", "", ""},
        {"  SELECT A FROM T  ", "ALL", "A", "T", "", "", "", ""},
        {"SELECT DISTINCT(A) FROM T", "DISTINCT", "(A)", "T", "", "", "", ""},
        // Line breaks and tabs separate like blanks.
        {"select *\r\nfrom T", "ALL", "*", "T", "", "", "", ""},
        {"SELECT\tA\tFROM\tT\tWHERE\tX=1", "ALL", "A", "T", "X=1", "", "", ""},
        {"SELECT A\nFROM T\nORDER\r\nBY a", "ALL", "A", "T", "", "", "", "A"},
        {"SELECT A FROM T GROUP   BY a", "ALL", "A", "T", "", "A", "", ""},
        // Markers are whole words only.
        {"SELECT A FROM NOWHERE", "ALL", "A", "NOWHERE", "", "", "", ""},
        {"SELECT DISTINCTIVE FROM T", "ALL", "DISTINCTIVE", "T", "", "", "", ""},
        {"SELECT ALLOCATED FROM T", "ALL", "ALLOCATED", "T", "", "", "", ""},
        {"SELECT SELECTED, FROMAGE FROM ORDERS_FROM WHERE WHEREABOUTS = 1 ORDER BY BYWORD, ORDERED", "ALL",
         "SELECTED, FROMAGE", "ORDERS_FROM", "WHEREABOUTS = 1", "", "", "BYWORD, ORDERED"},
        {"SELECT A FROM T WHERE(X=1)ORDER BY(A)", "ALL", "A", "T", "(X=1)", "", "", "(A)"},
        {"SELECT A FROM T WHERE ORDERS BY 1", "ALL", "A", "T", "ORDERS BY 1", "", "", ""},
        // ... and never inside quoted text.
        {"SELECT A FROM T WHERE Note = 'see ORDER BY' ORDER BY A", "ALL", "A", "T", "Note = 'see ORDER BY'", "",
         "", "A"},
        {"SELECT A FROM T WHERE N = 'it''s ORDER BY' ORDER BY A", "ALL", "A", "T", "N = 'it''s ORDER BY'", "", "",
         "A"},
        {"SELECT [Order] FROM [Order Details] WHERE [From] = 1 ORDER BY [Order]", "ALL", "[Order]",
         "[Order Details]", "[From] = 1", "", "", "[Order]"},
        {"SELECT \"Name\" FROM \"Persons\" p WHERE \"Where\" = 'x' ORDER BY \"Name\"", "ALL", "\"Name\"",
         "\"Persons\" P", "\"Where\" = 'x'", "", "", "\"Name\""},
        {"SELECT A FROM T WHERE X = 'abc ORDER BY A", "ALL", "A", "T", "X = 'abc ORDER BY A", "", "", ""},
        // ... nor inside brackets: sub-queries and function calls.
        {"SELECT A, (SELECT MAX(B) FROM U WHERE U.K = T.A) AS M FROM T WHERE C IN (SELECT K FROM V ORDER BY K) "
         "GROUP BY A HAVING COUNT(*) > 1",
         "ALL", "A, (SELECT MAX(B) FROM U WHERE U.K = T.A) AS M", "T", "C IN (SELECT K FROM V ORDER BY K)", "A",
         "COUNT(*) > 1", ""},
        {"SELECT A FROM T WHERE X IN (SELECT Y FROM U WHERE Z IN (SELECT W FROM V)) ORDER BY A", "ALL", "A", "T",
         "X IN (SELECT Y FROM U WHERE Z IN (SELECT W FROM V))", "", "", "A"},
        {"SELECT A FROM (SELECT A FROM T WHERE B = ')') X WHERE A > 1", "ALL", "A",
         "(SELECT A FROM T WHERE B = ')') X", "A > 1", "", "", ""},
        {"SELECT A) FROM T WHERE X", "ALL", "A)", "T", "X", "", "", ""},  // a stray ")" hides nothing
        // Clause order and the markers that end each clause.
        {"SELECT A, COUNT(*) FROM T GROUP BY a HAVING count(*) > 1 ORDER BY a", "ALL", "A, COUNT(*)", "T", "", "A",
         "count(*) > 1", "A"},
        {"SELECT A FROM T ORDER BY B WHERE X", "ALL", "A", "T", "X", "", "", "B"},
        {"SELECT A FROM T ORDER BY B", "ALL", "A", "T", "", "", "", "B"},
        {"SELECT A FROM T WITH OWNERACCESS OPTION", "ALL", "A", "T", "", "", "", ""},
        {"SELECT A FROM T WHERE X = 1 WITH  OWNERACCESS\tOPTION", "ALL", "A", "T", "X = 1", "", "", ""},
        {"SELECT A FROM T WITH X", "ALL", "A", "T WITH X", "", "", "", ""},
        // Comments are left out; a line break inside a literal is its value.
        {"SELECT A -- the key\r\nFROM T /* all rows; ORDER BY none */ WHERE X = 1", "ALL", "A", "T", "X = 1", "", "",
         ""},
        {"SELECT A FROM T WHERE X = 1 -- ORDER BY A", "ALL", "A", "T", "X = 1", "", "", ""},
        {"SELECT A FROM T WHERE N = 'a\r\nb -- c'", "ALL", "A", "T", "N = 'a\r\nb -- c'", "", "", ""},
        {"SELECT A FROM T WHERE X = 1 /* open", "ALL", "A", "T", "X = 1", "", "", ""},
        {"SELECT A FROM Straße", "ALL", "A", "STRASSE", "", "", "", ""},
        // A closing ";" ends the statement; one inside a literal is text.
        {"SELECT A FROM T WHERE X = 1;", "ALL", "A", "T", "X = 1", "", "", ""},
        {"SELECT A FROM T ; ;\r\n", "ALL", "A", "T", "", "", "", ""},
        {"SELECT A FROM T WHERE X = ';'", "ALL", "A", "T", "X = ';'", "", "", ""},
        {"SELECT A FROM T WHERE X = 1; DELETE FROM T", "ALL", "A", "T", "X = 1; DELETE FROM T", "", "", ""},
        // Not a SELECT: every clause "", the predicate only with a SELECT.
        {"", "", "", "", "", "", "", ""},
        {"Orders", "", "", "", "", "", "", ""},
        {"DELETE FROM T WHERE X = 1", "", "", "", "", "", "", ""},
        {"UPDATE T SET A = 'SELECT X FROM Y'", "", "", "", "", "", "", ""},
        {"SELECT A", "ALL", "", "", "", "", "", ""},
        {"SELECT (A FROM T", "ALL", "", "", "", "", "", ""},
        {"SELECTA FROM T", "", "", "", "", "", "", ""},
        {"(SELECT A FROM T)", "", "", "", "", "", "", ""},
        {"INSERT INTO X SELECT A FROM T", "", "", "", "", "", "", ""},
        {"WITH C AS (SELECT A FROM T) SELECT A FROM C", "", "", "", "", "", "", ""},
        {"SELECT A FROM T WHERE X = 1 UNION SELECT B FROM U ORDER BY 1", "", "", "", "", "", "", ""},
        {"SELECT A FROM T UNION ALL (SELECT B FROM U)", "", "", "", "", "", "", ""},
        {"SELECT A FROM T WHERE X = 'UNION' AND [Except] = 1", "ALL", "A", "T", "X = 'UNION' AND [Except] = 1", "",
         "", ""},
    };
    for (const ReadCase& C : Cases) {
        const QString S = U(C.SQL);
        EXPECT_EQ(SQLGetDistinct(S), U(C.Distinct)) << C.SQL;
        EXPECT_EQ(SQLGetSelect(S), U(C.Select)) << C.SQL;
        EXPECT_EQ(SQLGetFrom(S), U(C.From)) << C.SQL;
        EXPECT_EQ(SQLGetWhere(S), U(C.Where)) << C.SQL;
        EXPECT_EQ(SQLGetGroup(S), U(C.Group)) << C.SQL;
        EXPECT_EQ(SQLGetHaving(S), U(C.Having)) << C.SQL;
        EXPECT_EQ(SQLGetOrder(S), U(C.Order)) << C.SQL;
        // A statement counts as a SELECT exactly when both the select list and FROM read as
        // non-empty. "SELECT A" reads Select "" and fails, while "SELECT A FROM T" passes.
        EXPECT_EQ(SQLIsSelect(S), *C.Select != 0 && *C.From != 0) << C.SQL;
    }
}

// Each writer reads every clause, swaps in one, and lays the statement out again as SQLMakeSelect
// does. A missing predicate therefore comes back as "SELECT ALL", WITH OWNERACCESS OPTION,
// comments and a closing ";" are lost, and text that is not a SELECT reads as empty, so only the
// new clause is left.
TEST(SQLStatements, RebuildWithOneClauseReplaced) {
    // Lower-case keywords in the source show that the rebuilt statement upper-cases them, as well
    // as the FROM and ORDER BY contents.
    const QString S = U("select p.Name, p.ID from Persons p where p.Age > 30 order by p.Name");
    const struct {
        // Each Result is computed when the array is built; the loop below only compares.
        QString Result, Expected;
    } Cases[] = {
        {SQLSetWhere(S, U("p.City = 'Leiden'")),
         U("SELECT ALL p.Name, p.ID FROM PERSONS P WHERE p.City = 'Leiden' ORDER BY P.NAME")},
        {SQLSetOrder(U("SELECT DISTINCT Name FROM Persons"), U("name desc")),
         U("SELECT DISTINCT Name FROM PERSONS ORDER BY NAME DESC")},
        {SQLSetFrom(U("SELECT o.ID FROM T"), U("Orders o JOIN Lines l ON l.Kind = 'Gift'")),
         U("SELECT ALL o.ID FROM ORDERS O JOIN LINES L ON L.KIND = 'Gift'")},
        {SQLSetFrom(U("SELECT o.ID FROM T"), U("orders o")), U("SELECT ALL o.ID FROM ORDERS O")},
        {SQLSetHaving(U("SELECT A FROM T GROUP BY a"), U("count(*) > 1")),
         U("SELECT ALL A FROM T GROUP BY A HAVING count(*) > 1")},
        {SQLSetGroup(U("SELECT A FROM T WHERE b = 'x' ORDER BY a"), U("a")),
         U("SELECT ALL A FROM T WHERE b = 'x' GROUP BY A ORDER BY A")},
        {SQLSetSelect(U("SELECT DISTINCTROW A FROM T WHERE X = 'a'"), U("B, c")),
         U("SELECT DISTINCTROW B, c FROM T WHERE X = 'a'")},
        {SQLSetDistinct(U("SELECT DISTINCT A FROM T"), U("")), U("SELECT A FROM T")},
        {SQLSetDistinct(U("SELECT A FROM T"), U("distinct")), U("SELECT DISTINCT A FROM T")},
        // The old clause goes, an empty value drops it.
        {SQLSetOrder(U("SELECT A FROM T ORDER BY B"), U("")), U("SELECT ALL A FROM T")},
        {SQLSetWhere(U("SELECT A FROM T WITH OWNERACCESS OPTION"), U("X=1")), U("SELECT ALL A FROM T WHERE X=1")},
        // A text that is not a SELECT.
        {SQLSetWhere(U(""), U("X=1")), U("SELECT WHERE X=1")},
        {SQLSetWhere(U("Orders"), U("X=1")), U("SELECT WHERE X=1")},
        // Literals keep their case and their line breaks; comments go.
        {SQLSetOrder(U("SELECT A FROM T WHERE N = 'a\r\nb'"), U("a")),
         U("SELECT ALL A FROM T WHERE N = 'a\r\nb' ORDER BY A")},
        {SQLSetWhere(U("SELECT A\r\nFROM T -- all rows\r\nORDER BY A"), U("X = 1")),
         U("SELECT ALL A FROM T WHERE X = 1 ORDER BY A")},
        {SQLSetOrder(U("SELECT A FROM T WHERE X = 1;\r\n"), U("b")), U("SELECT ALL A FROM T WHERE X = 1 ORDER BY B")},
        {SQLSetWhere(U("SELECT A FROM T WHERE Note = 'see ORDER BY' ORDER BY A"), U("Y = 2")),
         U("SELECT ALL A FROM T WHERE Y = 2 ORDER BY A")},
        {SQLSetOrder(U("SELECT A FROM \"Persons\" WHERE C IN (SELECT K FROM V ORDER BY K)"), U("a")),
         U("SELECT ALL A FROM \"Persons\" WHERE C IN (SELECT K FROM V ORDER BY K) ORDER BY A")},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(C.Result, C.Expected);
}

// Names are split at ";" or ",", empty ones are dropped, and the table and a dot are put in front
// unless the table is "". The names are then joined with ", ". A blank after ";" stays part of the
// name, so "A; B" gives "A,  B".
TEST(SQLStatements, FieldLists) {
    const struct {
        const char *Keys, *Table, *Fields;
    } ToSQL[] = {
        {"ID;NAME", "P", "P.ID, P.NAME"},
        {"ID;", "", "ID"},
        {"A;;", "", "A"},
        {"ID", "Orders", "Orders.ID"},
        {"A,", "P", "P.A"},
        {"A; B", "", "A,  B"},  // names are not trimmed
        {"", "P", ""},
        {";;", "P", ""},  // no names: no field list
    };
    for (const auto& C : ToSQL)
        EXPECT_EQ(KeyFieldsToSQLFields(U(C.Keys), U(C.Table)), U(C.Fields)) << C.Keys << " / " << C.Table;

    // The reverse: split at "," or ";", drop empty names, join with ";". " B" keeps its blank, so
    // "A, B" gives "A; B".
    const struct {
        const char *Fields, *Keys;
    } ToKeys[] = {
        {"A, B", "A; B"}, {"A,B,", "A;B"}, {"A,,", "A"}, {"A,;,", "A"}, {"", ""}, {"ID", "ID"},
    };
    for (const auto& C : ToKeys)
        EXPECT_EQ(SQLFieldsToKeyFields(U(C.Fields)), U(C.Keys)) << C.Fields;
}


// Well-formed statements built at random from pieces that hold marker words
// where they must not count (inside names, literals, bracketed names and
// sub-queries), with random white space and case around the markers: every
// reader finds exactly the clause it was built from, and every writer
// replaces exactly one clause.
class TStatementMaker {
public:
    // A fixed seed gives the same statements on every run, so a failure can be reproduced.
    explicit TStatementMaker(quint32 Seed) : FState(Seed) {}

    // A clause of 1..4 pieces separated by single blanks.
    QString Content() {
        // Each piece either hides a marker word inside a longer name, literal, bracketed name or
        // sub-query, or tests quoting. "'('" holds a bracket that must not change the depth,
        // "'it''s FROM x'" holds a doubled quote, and "'a\r\nb'" holds a line break that belongs
        // to the value.
        static const char* const Pieces[] = {
            "A", "p.Name", "NOWHERE", "ORDERS", "BYWORD", "FROMAGE", "SELECTED", "WHEREABOUTS", "GROUPS",
            "X = 1", "'see ORDER BY'", "'it''s FROM x'", "'a\r\nb'", "'Gift'", "[Order Details]", "[From]",
            "\"Where\"", "(SELECT MAX(B) FROM U WHERE U.K = 1 ORDER BY 1)", "COUNT(*)", "IN (1, 2)",
            "UPPER(Name) LIKE 'A%'", ">", "AND", "desc", "'('", "x.y",
        };
        QString R;
        // N is 1 to 4, so a clause is never empty.
        const int N = 1 + int(Next() % 4);
        for (int I = 0; I < N; ++I) {
            if (I > 0)
                R += u' ';
            R += QString::fromUtf8(Pieces[Next() % std::size(Pieces)]);
        }
        return R;
    }
    // White space between a marker and its neighbours.
    QString Space() {
        // A tab, a line break or a mix of them stands between the words, so the readers must treat
        // every kind of white space as a blank.
        static const char* const Spaces[] = {" ", "  ", "\t", "\r\n", " \t "};
        return QString::fromUtf8(Spaces[Next() % std::size(Spaces)]);
    }
    // A marker's words in a random case, separated by random white space.
    QString Marker(const char* Words) {
        QString R;
        // Multi-word markers such as "GROUP BY" are split at the blank, and each word gets its own
        // random white space before it.
        for (const QString& W : QString::fromUtf8(Words).split(u' ')) {
            if (!R.isEmpty())
                R += Space();
            // Each word is lower-cased about half the time; otherwise it keeps the upper case it
            // was written in.
            R += (Next() % 2) ? W.toLower() : W;
        }
        return R;
    }
    bool Chance() { return Next() % 2 == 0; }

private:
    // One step of a multiply-and-add generator. Unsigned arithmetic wraps modulo 2^32, which is
    // well defined, and the 8 low bits, which repeat with short periods in a step like this, are
    // dropped.
    quint32 Next() {
        FState = FState * 1664525u + 1013904223u;
        return FState >> 8;
    }
    // The generator's whole state; every random choice comes from it in call order.
    quint32 FState;
};

// Upper case outside quoted text, as the readers give FROM, GROUP BY and
// ORDER BY (the pieces are ASCII).
QString UpperOutsideQuotes(const QString& S) {
    // Mirrors the readers' upper-casing. Close holds the character that ends the current quoted
    // run and is null outside one. For "[Order Details] x" the bracketed part is copied as is and
    // only "x" becomes "X".
    QString R;
    QChar Close;
    for (QChar C : S) {
        // Inside quotes, characters are copied unchanged. In "'it''s'" the second quote closes the
        // run and the third opens a new one, so every character still comes through as given.
        if (!Close.isNull()) {
            R += C;
            if (C == Close)
                Close = QChar();
        } else if (C == u'\'' || C == u'"' || C == u'[') {
            // A bracket run ends at "]"; a quote run ends at the same quote character.
            Close = C == u'[' ? QChar(u']') : C;
            R += C;
        } else {
            // Parentheses are not quotes, so sub-query text outside literals is upper-cased.
            R += C.toUpper();
        }
    }
    return R;
}

TEST(SQLStatements, RandomWellFormedStatements) {
    TStatementMaker Make(20261214);
    // ASSERT ends the test at the first failing round, so the message shows only that statement.
    for (int Round = 0; Round < 400; ++Round) {
        const char* const Predicates[] = {"", "DISTINCT", "DISTINCTROW", "ALL"};
        // Round % 4 uses each predicate kind in 100 of the 400 rounds; "" means the statement has
        // none.
        const QString Predicate = QString::fromUtf8(Predicates[Round % 4]);
        // Select and From are always present, so every built statement is a SELECT. The other
        // clauses are each present with about even chance.
        const QString Select = Make.Content(), From = Make.Content();
        const QString Where = Make.Chance() ? Make.Content() : QString();
        const QString Group = Make.Chance() ? Make.Content() : QString();
        const QString Having = Make.Chance() ? Make.Content() : QString();
        const QString Order = Make.Chance() ? Make.Content() : QString();
        // Leading white space must be skipped before the SELECT marker is found.
        QString S = Make.Space() + Make.Marker("SELECT") + Make.Space();
        if (!Predicate.isEmpty())
            S += Make.Marker(Predicate.toUtf8().constData()) + Make.Space();
        S += Select + Make.Space() + Make.Marker("FROM") + Make.Space() + From;
        const struct {
            const char* Marker;
            const QString& Text;
        } Tail[] = {{"WHERE", Where}, {"GROUP BY", Group}, {"HAVING", Having}, {"ORDER BY", Order}};
        for (const auto& T : Tail)
            if (!T.Text.isEmpty())
                S += Make.Space() + Make.Marker(T.Marker) + Make.Space() + T.Text;
        // The optional suffix must end the last clause without becoming part of it.
        if (Make.Chance())
            S += Make.Space() + Make.Marker("WITH OWNERACCESS OPTION");
        S += Make.Space();

        // Converted once to a std::string so every failure message can show the whole statement.
        const std::string Shown = S.toStdString();
        // A lower-cased predicate marker still reads back as the upper-case word, and no predicate
        // reads as "ALL".
        ASSERT_EQ(SQLGetDistinct(S), Predicate.isEmpty() ? QStringLiteral("ALL") : Predicate) << Shown;
        ASSERT_EQ(SQLGetSelect(S), Select) << Shown;
        // FROM, GROUP BY and ORDER BY come back upper-cased outside quotes; the select list, WHERE
        // and HAVING come back exactly as built.
        ASSERT_EQ(SQLGetFrom(S), UpperOutsideQuotes(From)) << Shown;
        ASSERT_EQ(SQLGetWhere(S), Where) << Shown;
        ASSERT_EQ(SQLGetGroup(S), UpperOutsideQuotes(Group)) << Shown;
        ASSERT_EQ(SQLGetHaving(S), Having) << Shown;
        ASSERT_EQ(SQLGetOrder(S), UpperOutsideQuotes(Order)) << Shown;
        ASSERT_TRUE(SQLIsSelect(S)) << Shown;

        // Each writer changes its clause only; the result reads back.
        const QString Value = Make.Content();
        // After replacing WHERE, the select list, ORDER BY and HAVING must read back as before.
        const QString R = SQLSetWhere(S, Value);
        ASSERT_EQ(SQLGetWhere(R), Value) << Shown;
        ASSERT_EQ(SQLGetSelect(R), Select) << Shown;
        ASSERT_EQ(SQLGetOrder(R), UpperOutsideQuotes(Order)) << Shown;
        ASSERT_EQ(SQLGetHaving(R), Having) << Shown;
        // The new ORDER BY is upper-cased on the way out, so it is compared through
        // UpperOutsideQuotes.
        const QString O = SQLSetOrder(S, Value);
        ASSERT_EQ(SQLGetOrder(O), UpperOutsideQuotes(Value)) << Shown;
        ASSERT_EQ(SQLGetWhere(O), Where) << Shown;
        ASSERT_EQ(SQLGetGroup(O), UpperOutsideQuotes(Group)) << Shown;
        // Writer and reader are chained, so the text SQLSetFrom writes must parse back to the
        // value it was given.
        ASSERT_EQ(SQLGetFrom(SQLSetFrom(S, Value)), UpperOutsideQuotes(Value)) << Shown;
        ASSERT_EQ(SQLGetSelect(SQLSetSelect(S, Value)), Value) << Shown;
    }
}

}  // namespace
