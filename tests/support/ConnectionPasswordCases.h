// ConnectionPasswordCases.h - one table of connection strings, one row per
// form in which a driver takes a password, for every test of a place where
// a connection text can show (debug lines, the exception of a failed
// connect, the automation root, the Explorer's error box, the Wizard's
// files). No piece of three or more characters of a row's password, as
// meant or as written, may show in any of them; the passwords are made of
// pieces that no ordinary text holds.
//
// A row's text names the places it connects to with {host}, {port}, {db},
// {user} (the PostgreSQL server and its sign-in role), {dsn} (an ODBC data
// source over SQLite) and {dir} (a folder holding the SQLite file pw.db).
// Rows that sign in do so when the role's password is the row's Password;
// a test makes them fail by setting another one, naming a missing data
// source or a missing folder.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace ztest {

enum class TPwBackend { PostgreSQL, ODBC, SQLite };

struct TPasswordCase {
    const char* Name;
    TPwBackend Backend;
    const char* Text;      // the connection string, with the places above
    const char* Password;  // the password as the user meant it
    const char* Written;   // as written in Text when that differs (an encoding), else nullptr
    const char* Variable;  // given apart (user's password variable), else nullptr
    bool SignsIn;          // the library reads Password and signs in with it
};

inline const std::vector<TPasswordCase>& PasswordCases() {
    static const std::vector<TPasswordCase> Cases = {
        {"OdbcPlain", TPwBackend::ODBC, "DSN={dsn};UID={user};PWD=Od8cPl4in7", "Od8cPl4in7", nullptr, nullptr, true},
        {"OdbcBlanks", TPwBackend::ODBC, "DSN={dsn};UID={user};Pwd=Od8cS3Q X7t10", "Od8cS3Q X7t10", nullptr, nullptr,
         true},
        {"OdbcQuoted", TPwBackend::ODBC, "DSN={dsn};PWD='Qu0 t3d';UID={user}", "'Qu0 t3d'", nullptr, nullptr, true},
        {"OdbcBraced", TPwBackend::ODBC, "DSN={dsn};PWD={Br;Q7x }}d9 };UID={user}", "Br;Q7x }d9 ", "Br;Q7x }}d9 ",
         nullptr, true},
        {"PgKeyword", TPwBackend::PostgreSQL, "host={host} port={port} dbname={db} user={user} password=Kw7Pl4in",
         "Kw7Pl4in", nullptr, nullptr, true},
        // libpq reads "SpQ4" and refuses "x9Z" (no "=" after it), naming it.
        {"PgKeywordBlank", TPwBackend::PostgreSQL, "host={host} port={port} dbname={db} user={user} password=SpQ4 x9Z",
         "SpQ4 x9Z", nullptr, nullptr, false},
        {"PgKeywordQuoted", TPwBackend::PostgreSQL,
         "host={host} port={port} dbname={db} user={user} password='Q b\\'x 7;}z'", "Q b'x 7;}z", "Q b\\'x 7;}z",
         nullptr, true},
        {"PgUri", TPwBackend::PostgreSQL, "postgresql://{user}:P%40sQ%20w0rd@{host}:{port}/{db}", "P@sQ w0rd",
         "P%40sQ%20w0rd", nullptr, true},
        // libpq refuses the value and quotes it whole.
        {"PgUriBadEncoding", TPwBackend::PostgreSQL, "postgresql://{user}:Bad%zzPw8@{host}:{port}/{db}", "Bad%zzPw8",
         nullptr, nullptr, false},
        {"PgUriParameter", TPwBackend::PostgreSQL, "postgresql://{host}:{port}/{db}?user={user}&password=Qp%3Bx%26y9",
         "Qp;x&y9", "Qp%3Bx%26y9", nullptr, true},
        {"PgVariable", TPwBackend::PostgreSQL, "host={host} port={port} dbname={db} user={user}", "V4r1abQ8", nullptr,
         "V4r1abQ8", true},
        {"SqliteUri", TPwBackend::SQLite, "file:{dir}/pw.db?mode=rw&password=Sq1Lxt3%20pw", "Sq1Lxt3 pw",
         "Sq1Lxt3%20pw", nullptr, true},
        // SQLite refuses an authority other than "localhost" and quotes it.
        {"SqliteUriAuthority", TPwBackend::SQLite, "file://{user}:Au7hPw9@localhost{dir}/pw.db", "Au7hPw9", nullptr,
         nullptr, false},
    };
    return Cases;
}

// The places a row's text names.
struct TPasswordPlaces {
    QString Host = QStringLiteral("127.0.0.1");
    int Port = 5432;
    QString Db = QStringLiteral("postgres");
    QString User = QStringLiteral("zpw");
    QString Dsn = QStringLiteral("zsqlite");
    QString Dir = QStringLiteral("/tmp");
};

inline QString PasswordCaseText(const TPasswordCase& C, const TPasswordPlaces& P = TPasswordPlaces()) {
    QString T = QString::fromUtf8(C.Text);
    T.replace(QStringLiteral("{host}"), P.Host)
        .replace(QStringLiteral("{port}"), QString::number(P.Port))
        .replace(QStringLiteral("{db}"), P.Db)
        .replace(QStringLiteral("{user}"), P.User)
        .replace(QStringLiteral("{dsn}"), P.Dsn)
        .replace(QStringLiteral("{dir}"), P.Dir);
    return T;
}

inline QString PasswordCaseVariable(const TPasswordCase& C) {
    return C.Variable ? QString::fromUtf8(C.Variable) : QString();
}

// The first piece of three or more characters of C's password (as meant
// or as written) that Text shows; "" when there is none.
inline QString ShownPasswordPart(const QString& Text, const TPasswordCase& C) {
    for (const char* Secret : {C.Password, C.Written}) {
        if (!Secret)
            continue;
        const QString S = QString::fromUtf8(Secret);
        for (qsizetype I = 0; I + 3 <= S.size(); ++I)
            if (Text.contains(S.mid(I, 3)))
                return S.mid(I, 3);
    }
    return QString();
}

// Every text of Texts that shows a piece of C's password, with the piece.
inline QStringList TextsShowingPassword(const QStringList& Texts, const TPasswordCase& C) {
    QStringList R;
    for (const QString& T : Texts) {
        const QString Part = ShownPasswordPart(T, C);
        if (!Part.isEmpty())
            R << QStringLiteral("[%1] in: %2").arg(Part, T);
    }
    return R;
}

}  // namespace ztest
