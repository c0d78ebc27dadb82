// bench_UtilsSQL - the SQL text helpers on the path a database-bound list
// runs when it builds its statement (read the WHERE clause, replace it,
// replace the ORDER BY) and when it writes a cluster term, against a
// baseline that reads clauses the plain way: an upper-cased copy of the
// statement per reader, searched for the markers as substrings, with no
// regard to quotes or brackets. Prints the time per statement and the ratio
// beside its goal: the whole-word, quote-aware scanner must not cost more
// than the plain search it replaces.
#include "SysUtils.h"
#include "Variant.h"
#include "Z_UtilsSQL.h"

#include <QCoreApplication>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int Rounds = 5;        // best of
constexpr int Repeats = 20000;   // statements per round
constexpr double GoalRebuild = 1.0;
constexpr double GoalFilter = 1.5;

// --- The plain way: one upper-cased copy per reader, substring search. ---

QString Working(const QString& S) {
    QString W = S.trimmed();
    W.replace(u'\r', u' ');
    W.replace(u'\n', u' ');
    return W;
}

// The clause behind Start up to the first of Ends, or "".
QString PlainClause(const QString& SQL, const QString& Start, const QStringList& Ends, bool Upper) {
    const QString W = Working(SQL);
    const QString UW = W.toUpper();
    if (!UW.contains(u"SELECT ") || !UW.contains(u" FROM "))
        return QString();
    const qsizetype P = UW.indexOf(Start);
    if (P < 0)
        return QString();
    QString R = W.mid(P + Start.size()).trimmed();
    for (const QString& E : Ends) {
        const qsizetype Q = R.toUpper().indexOf(E);
        if (Q >= 0)
            R.truncate(Q);
    }
    R = R.trimmed();
    return Upper ? R.toUpper() : R;
}

QString PlainRebuild(const QString& S, const QString& Where, const QString& Order) {
    static const QStringList WhereEnds = {u"ORDER BY"_qs, u"GROUP BY"_qs, u"HAVING"_qs, u"WITH OWNERACCESS OPTION"_qs};
    static const QStringList FromEnds = {u"WHERE"_qs, u"ORDER BY"_qs, u"GROUP BY"_qs, u"HAVING"_qs,
                                         u"WITH OWNERACCESS OPTION"_qs};
    static const QStringList OtherEnds = {u"WHERE"_qs, u"ORDER BY"_qs, u"GROUP BY"_qs, u"HAVING"_qs,
                                          u"WITH OWNERACCESS OPTION"_qs};
    // SQLGetWhere, then the two writers, each reading every other clause.
    const QString W = PlainClause(S, u" WHERE "_qs, WhereEnds, false);
    QString R;
    const QString* Source = &S;
    for (int Step = 0; Step < 2; ++Step) {
        const QString Select = PlainClause(*Source, u"SELECT "_qs, {u" FROM "_qs}, false);
        const QString From = PlainClause(*Source, u" FROM "_qs, FromEnds, true);
        const QString Group = PlainClause(*Source, u" GROUP BY "_qs, OtherEnds, true);
        const QString Having = PlainClause(*Source, u" HAVING "_qs, OtherEnds, false);
        const QString OldWhere = PlainClause(*Source, u" WHERE "_qs, WhereEnds, false);
        const QString OldOrder = PlainClause(*Source, u" ORDER BY "_qs, OtherEnds, true);
        const QString NewWhere = Step == 0 ? Where + u" AND "_qs + W : OldWhere;
        const QString NewOrder = Step == 0 ? OldOrder : Order;
        R = u"SELECT ALL "_qs + Select + u" FROM "_qs + From;
        if (!NewWhere.isEmpty())
            R += u" WHERE "_qs + NewWhere;
        if (!Group.isEmpty())
            R += u" GROUP BY "_qs + Group;
        if (!Having.isEmpty())
            R += u" HAVING "_qs + Having;
        if (!NewOrder.isEmpty())
            R += u" ORDER BY "_qs + NewOrder.toUpper();
        Source = &R;
    }
    return R;
}

QString PlainFilter(const QString& Field, const Variant& V) {
    return u"("_qs + Field.toUpper() + u" = "_qs + FloatToStr(V.ToDouble()) + u")"_qs;
}

// --- Timing. ---

template<class F>
double BestNsPerCall(F Call) {
    double Best = 1e300;
    for (int R = 0; R < Rounds; ++R) {
        const auto Start = std::chrono::steady_clock::now();
        for (int I = 0; I < Repeats; ++I)
            Call(I);
        const double Ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - Start).count() / Repeats;
        Best = Ns < Best ? Ns : Best;
    }
    return Best;
}

void Report(const char* Name, double Base, double Ours, double Goal) {
    const double Ratio = Ours / Base;
    std::printf("%-32s plain %8.0f ns  helpers %8.0f ns  ratio %.2f  goal <= %.2f  %s\n", Name, Base, Ours, Ratio,
                Goal, Ratio <= Goal ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const QString Statements[] = {
        u"SELECT Orders.ORDERID FROM Orders"_qs,
        u"select p.Name, p.ID from Persons p where p.Age > 30 order by p.Name"_qs,
        u"SELECT o.OrderID, o.CustomerID FROM Orders o INNER JOIN Customers c ON c.CustomerID = o.CustomerID\r\n"
        u"WHERE c.City = 'London' AND o.ShipVia IN (1, 2) ORDER BY o.OrderDate DESC"_qs,
    };
    const QString Cluster = u"(CUSTOMERID = 5)"_qs;
    const QString Order = u"orderid desc"_qs;
    qsizetype Sink = 0;

    const double Base = BestNsPerCall([&](int I) {
        Sink += PlainRebuild(Statements[I % 3], Cluster, Order).size();
    });
    const double Ours = BestNsPerCall([&](int I) {
        const QString& S = Statements[I % 3];
        const QString W = SQLGetWhere(S);
        const QString Where = W.isEmpty() ? Cluster : Cluster + u" AND "_qs + W;
        Sink += SQLSetOrder(SQLSetWhere(S, Where), Order).size();
    });
    Report("statement rebuild (where+order)", Base, Ours, GoalRebuild);

    const QString Field = u"Amount"_qs;
    const double FBase = BestNsPerCall([&](int I) { Sink += PlainFilter(Field, Variant(I * 0.25)).size(); });
    const double FOurs =
        BestNsPerCall([&](int I) { Sink += SQLMakeFilterExpr(Field, Variant(I * 0.25), opEqual, true).size(); });
    Report("filter term (double)", FBase, FOurs, GoalFilter);

    std::printf("(%lld characters written)\n", static_cast<long long>(Sink));
    return 0;
}
