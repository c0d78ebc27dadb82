// OdbcFixture.h - an ODBC setup of the test's own: the SQLite ODBC driver
// and data sources declared in ini files inside a temporary folder, found
// by unixODBC through ODBCSYSINI / ODBCINI. Nothing is written to /etc or
// the home folder. Set up before the process makes its first ODBC call.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTextStream>
#include <dlfcn.h>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace ztest {

// The SQLite ODBC driver, or "" when it is not installed.
inline QString SqliteOdbcDriver() {
    for (const char* P : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so",
                          "/usr/lib64/libsqlite3odbc.so"})
        if (QFile::exists(QString::fromLatin1(P)))
            return QString::fromLatin1(P);
    return QString();
}

// Keeps unixODBC's installer library, its driver manager and the SQLite
// driver mapped until the process ends. They allocate settings and handles
// that they never free; once a library is unmapped (an in-process server
// that unloads takes the driver manager with it) the leak checker can no
// longer name it, and its suppression in .ci/lsan.supp would not apply.
inline void KeepOdbcInstMapped() {
    static void* const Handles[] = {dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE),
                                    dlopen("libodbc.so.2", RTLD_NOW | RTLD_NODELETE),
                                    dlopen(QFile::encodeName(SqliteOdbcDriver()).constData(), RTLD_NOW | RTLD_NODELETE)};
    (void)Handles;
}

// Writes odbcinst.ini (driver "SQLite3") and odbc.ini (one DSN per pair of
// name and database file) into Dir and points unixODBC at them. Answers
// false when the driver is missing.
inline bool SetUpSqliteOdbc(const QString& Dir, const std::vector<std::pair<QString, QString>>& Sources) {
    const QString Driver = SqliteOdbcDriver();
    if (Driver.isEmpty())
        return false;
    KeepOdbcInstMapped();
    QFile Inst(QDir(Dir).filePath(QStringLiteral("odbcinst.ini")));
    if (!Inst.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream(&Inst) << "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=" << Driver << "\nDontDLClose=1\n";
    Inst.close();
    QFile Ini(QDir(Dir).filePath(QStringLiteral("odbc.ini")));
    if (!Ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream Out(&Ini);
    for (const auto& [Name, File] : Sources)
        Out << "[" << Name << "]\nDescription=test source " << Name << "\nDriver=SQLite3\nDatabase=" << File
            << "\n\n";
    Ini.close();
    qputenv("ODBCSYSINI", QFile::encodeName(Dir));
    qputenv("ODBCINI", QFile::encodeName(QDir(Dir).filePath(QStringLiteral("odbc.ini"))));
    return true;
}

// Creates the SQLite file Path (replacing it) and runs Sql in it; answers
// SQLite's error text, "" on success. Needs sqlite3 linked (zdao brings it).
inline QString MakeSqliteFile(const QString& Path, const QString& Sql) {
    QFile::remove(Path);
    sqlite3* Db = nullptr;
    if (sqlite3_open(QFile::encodeName(Path).constData(), &Db) != SQLITE_OK) {
        sqlite3_close(Db);
        return QStringLiteral("cannot create ") + Path;
    }
    char* Error = nullptr;
    QString Result;
    if (sqlite3_exec(Db, Sql.toUtf8().constData(), nullptr, nullptr, &Error) != SQLITE_OK)
        Result = QString::fromUtf8(Error ? Error : "error");
    sqlite3_free(Error);
    sqlite3_close(Db);
    return Result;
}

// Whether a missing server or driver must fail the test instead of skipping it.
inline bool ServersRequired() { return qgetenv("ZORBELS_REQUIRE_SERVERS") == "1"; }

}  // namespace ztest
