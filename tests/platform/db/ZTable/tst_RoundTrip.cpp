// Every field kind the drivers map, on every database target: a table's
// fields read exactly the values stored, and an edit that writes each field
// back as read (as an object that loads and saves does) changes no byte of
// the row, as a second connection sees it.
#include "DbTestSupport.h"

#include "Exceptions.h"
#include "Z_Utils.h"

#include <QLocale>

namespace {

// One column: its type and two stored values per database family, and the
// value read, as Render writes it ("NULL" for a null; a third row is null
// throughout).
struct TRoundTripColumn {
    const char* Name;
    const char* SQLiteType;
    const char* PgType;
    const char* SQLiteValues[2];
    const char* PgValues[2];
    const char* Read[2];
    const char* PgRead[2];  // where PostgreSQL reads another text (nullptr: Read)
    bool AnyCase = false;   // a GUID: its hex digits in either case
};

// A field's value as text: integers and other numbers by value (the
// shortest text that reads back the same double), dates to the millisecond,
// bytes as hex; so a value read 10,000 times too small or with its
// fraction lost shows.
QString Render(const Variant& V) {
    if (V.IsNull() || V.IsEmpty()) return QStringLiteral("NULL");
    if (V.IsArray()) {
        QByteArray B;
        for (int I = V.ArrayLowBound(); I <= V.ArrayHighBound(); ++I) B.append(char(V.GetElement(I).ToInteger()));
        return QStringLiteral("x") + QString::fromLatin1(B.toHex());
    }
    const quint16 T = V.VarType();
    if (VarTypeIsInteger(T)) return QString::number(V.ToInt64());
    switch (T) {
    case varBoolean: return V.ToBoolean() ? QStringLiteral("true") : QStringLiteral("false");
    case varCurrency:
    case varSingle:
    case varDouble: return QString::number(V.ToDouble(), 'g', QLocale::FloatingPointShortest);
    case varDate: return DbDateTimeText(V.ToDate());
    default: return V.ToString();
    }
}

const TRoundTripColumn Columns[] = {
    {"I16", "SMALLINT", "smallint", {"-32768", "32767"}, {"-32768", "32767"}, {"-32768", "32767"}, {}},
    {"I32", "INTEGER", "integer", {"-2147483648", "2147483647"}, {"-2147483648", "2147483647"},
     {"-2147483648", "2147483647"}, {}},
    {"I64", "BIGINT", "bigint", {"9007199254740993", "-9223372036854775807"},
     {"9007199254740993", "-9223372036854775807"}, {"9007199254740993", "-9223372036854775807"}, {}},
    {"Flag", "BOOLEAN", "boolean", {"1", "0"}, {"true", "false"}, {"true", "false"}, {}},
    {"F", "DOUBLE", "double precision", {"0.1", "-1.5e300"}, {"0.1", "-1.5e300"}, {"0.1", "-1.5e+300"}, {}},
    {"Cur", "MONEY", "money", {"18.5", "32.38"}, {"'18.50'", "'32.38'"}, {"18.5", "32.38"}, {}},
    {"Num", "NUMERIC(12,4)", "numeric(12,4)", {"1234.5678", "-0.0001"}, {"1234.5678", "-0.0001"},
     {"1234.5678", "-1e-04"}, {}},
    {"D", "DATE", "date", {"'2024-02-29'", "'1999-12-31'"}, {"'2024-02-29'", "'1999-12-31'"},
     {"2024-02-29 00:00:00.000", "1999-12-31 00:00:00.000"}, {}},
    {"T", "TIME", "time", {"'13:45:10'", "'23:59:59'"}, {"'13:45:10'", "'23:59:59'"},
     {"1899-12-30 13:45:10.000", "1899-12-30 23:59:59.000"}, {}},
    {"DT", "DATETIME", "timestamp(3)", {"'2024-02-29 13:45:10.123'", "'1970-01-01 00:00:00'"},
     {"'2024-02-29 13:45:10.123'", "'1970-01-01 00:00:00'"}, {"2024-02-29 13:45:10.123", "1970-01-01 00:00:00.000"},
     {}},
    {"S", "VARCHAR(40)", "varchar(40)", {"'\xc3\x9cnal ''q'' \\'", "''"}, {"'\xc3\x9cnal ''q'' \\'", "''"},
     {"\xc3\x9cnal 'q' \\", ""}, {}},
    {"Memo", "TEXT", "text", {"'line 1\nline 2'", "'x'"}, {"'line 1\nline 2'", "'x'"}, {"line 1\nline 2", "x"}, {}},
    {"Bin", "BLOB", "bytea", {"X'00FF27'", "X'41'"}, {"'\\x00ff27'::bytea", "'\\x41'::bytea"}, {"x00ff27", "x41"},
     {}},
    {"G", "CHAR(38)", "uuid", {"'{6F9619FF-8B86-D011-B42D-00C04FC964FF}'", "'{00000000-0000-0000-0000-000000000001}'"},
     {"'6F9619FF-8B86-D011-B42D-00C04FC964FF'", "'00000000-0000-0000-0000-000000000001'"},
     {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "{00000000-0000-0000-0000-000000000001}"},
     {"6f9619ff-8b86-d011-b42d-00c04fc964ff", "00000000-0000-0000-0000-000000000001"},
     true},
    {"Unset", "INTEGER", "integer", {"NULL", "NULL"}, {"NULL", "NULL"}, {"NULL", "NULL"}, {}},
};

class TRoundTripTest : public ::testing::TestWithParam<TDbTestTarget> {
protected:
    void TearDown() override { TZConnection::ReleaseAll(); }
    const TDbTestTarget& Target() const { return GetParam(); }
    bool Pg() const { return Target().Name.contains(QLatin1String("PostgreSQL")); }

    // (Re)creates RoundTrip(ID generated key, one column per kind) with two
    // rows of values and one of nulls.
    void CreateTable() {
        QStringList Defs{Pg() ? QStringLiteral("ID serial PRIMARY KEY")
                              : QStringLiteral("ID INTEGER PRIMARY KEY AUTOINCREMENT")};
        QStringList Names;
        QStringList Rows[2];
        for (const TRoundTripColumn& C : Columns) {
            Defs << QString::fromUtf8(C.Name) + u' ' + QString::fromUtf8(Pg() ? C.PgType : C.SQLiteType);
            Names << QString::fromUtf8(C.Name);
            for (int R = 0; R < 2; ++R) Rows[R] << QString::fromUtf8(Pg() ? C.PgValues[R] : C.SQLiteValues[R]);
        }
        DbTestExecute(Target(),
                      {QStringLiteral("DROP TABLE IF EXISTS RoundTrip"),
                       QStringLiteral("CREATE TABLE RoundTrip(") + Defs.join(QStringLiteral(", ")) + u')',
                       QStringLiteral("INSERT INTO RoundTrip(%1) VALUES (%2)")
                           .arg(Names.join(QStringLiteral(", ")), Rows[0].join(QStringLiteral(", "))),
                       QStringLiteral("INSERT INTO RoundTrip(%1) VALUES (%2)")
                           .arg(Names.join(QStringLiteral(", ")), Rows[1].join(QStringLiteral(", "))),
                       QStringLiteral("INSERT INTO RoundTrip(Unset) VALUES (NULL)")});
    }

    // Every stored byte of the table, through a connection of its own: the
    // storage class and exact content of each value.
    QStringList StoredRows() {
        QStringList Exprs{QStringLiteral("ID")};
        for (const TRoundTripColumn& C : Columns) {
            const QString N = QString::fromUtf8(C.Name);
            Exprs << (Pg() ? QStringLiteral("pg_typeof(%1)::text || ':' || coalesce(%1::text, 'NULL')").arg(N)
                           : QStringLiteral("typeof(%1) || ':' || CASE typeof(%1) WHEN 'real' THEN "
                                            "printf('%!.17g', %1) ELSE hex(%1) END")
                                 .arg(N));
        }
        return DbTestRows(Target(), QStringLiteral("SELECT %1 FROM RoundTrip ORDER BY ID").arg(Exprs.join(u',')));
    }
};

TEST_P(TRoundTripTest, FieldsReadWhatIsStoredAndWritingThemBackChangesNoByte) {
    CreateTable();
    const QStringList Before = StoredRows();
    ASSERT_EQ(Before.size(), 3);

    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("RoundTrip"));
    T->Open();
    int Row = 0;
    for (T->First(); !T->Eof(); T->Next(), ++Row) {
        ASSERT_LT(Row, 3);
        for (const TRoundTripColumn& C : Columns) {
            const QString N = QString::fromUtf8(C.Name);
            TField* F = T->FieldByName(N);
            const char* const* Read = Pg() && C.PgRead[0] ? C.PgRead : C.Read;
            const QString Want = Row < 2 ? QString::fromUtf8(Read[Row]) : QStringLiteral("NULL");
            const QString Got = Render(F->AsVariant());
            EXPECT_EQ((C.AnyCase ? Got.toLower() : Got).toStdString(), (C.AnyCase ? Want.toLower() : Want).toStdString())
                << N.toStdString() << " row " << Row;
        }
        // Each field written back as it was read.
        T->Edit();
        for (int I = 0; I < T->FieldCount(); ++I) {
            TField* F = T->Fields(I);
            if (!F->ReadOnly()) F->SetAsVariant(F->AsVariant());
        }
        T->Post();
    }
    EXPECT_EQ(Row, 3);
    const QStringList After = StoredRows();
    ASSERT_EQ(After.size(), Before.size());
    for (int R = 0; R < Before.size(); ++R) EXPECT_EQ(After[R].toStdString(), Before[R].toStdString()) << "row " << R;
}

// A field read in browse state (straight from the held row where the
// dataset keeps the value as the field answers it) gives what it gives
// from the edit buffer (through GetData): value and kind, by every reading
// accessor, for every field kind and for nulls; in the edit buffer it reads
// what was written there.
TEST_P(TRoundTripTest, FieldsReadTheSameFromTheHeldRowAndFromTheEditBuffer) {
    CreateTable();
    auto T = NewDataSet<TZTable>(Target(), QStringLiteral("RoundTrip"));
    T->Open();
    // The readings of every field, each as "kind:text" (or the class of what it raised).
    const auto Readings = [&] {
        QStringList R;
        for (int I = 0; I < T->FieldCount(); ++I) {
            TField* F = T->Fields(I);
            const auto Text = [](auto&& Read) {
                try {
                    return Read();
                } catch (const Exception& E) {
                    return E.ClassName();
                }
            };
            R << F->FieldName() + u'=' + Text([&] {
                const Variant V = F->AsVariant();
                return QString::number(V.VarType()) + u':' + Render(V);
            }) + u'|' + Text([&] { return Render(F->Value()); }) + u'|' + Text([&] { return F->AsString(); }) + u'|' +
                     Text([&] { return QString::number(F->AsFloat(), 'g', 17); }) + u'|' +
                     Text([&] { return QString::number(F->IsNull()); });
        }
        return R;
    };
    int Row = 0;
    for (T->First(); !T->Eof(); T->Next(), ++Row) {
        const QStringList Held = Readings();
        T->Edit();
        const QStringList Edited = Readings();
        // In the edit buffer a field reads what was written there.
        for (int I = 0; I < T->FieldCount(); ++I) {
            TField* F = T->Fields(I);
            if (F->ReadOnly()) continue;
            F->Clear();
            EXPECT_TRUE(F->AsVariant().IsNull()) << F->FieldName().toStdString() << " row " << Row;
            EXPECT_EQ(F->AsString(), QString()) << F->FieldName().toStdString() << " row " << Row;
        }
        T->Cancel();
        ASSERT_EQ(Held.size(), Edited.size());
        for (int I = 0; I < Held.size(); ++I) EXPECT_EQ(Held[I].toStdString(), Edited[I].toStdString()) << "row " << Row;
    }
    EXPECT_EQ(Row, 3);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(AllTargets, TRoundTripTest, ::testing::ValuesIn(DbTestTargetList()), DbTestTargetName);
