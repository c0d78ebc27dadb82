// Dao.cpp - the engine, its factory, collection errors and connect-string
// cleaning of the schema-reading layer.
#include "Dao.h"

#include "ConnectionText.h"
#include "SysUtils.h"

#include <QFile>
#include <mutex>

namespace Dao {

// The name is not part of the message, so every unknown name raises the same text.
void RaiseItemNotFound(const QString& Name) {
    Q_UNUSED(Name);
    throw EDaoError(QStringLiteral("Item not found in this collection."));
}

// Unlike an unknown name, a bad index is written into the message, e.g. index 7 gives "... (index
// 7).".
void RaiseItemIndex(int Index) {
    throw EDaoError(QStringLiteral("Item not found in this collection (index %1).").arg(Index));
}

// Reads at most 16 bytes. A file that cannot be opened, or is shorter than 16 bytes, answers
// false, so OpenDatabase then hands it to the Jet backend.
bool IsSqliteFile(const QString& FileName) {
    // sizeof(Header) is 16, so QByteArray(Header, 16) includes the terminating zero in the
    // comparison.
    static constexpr char Header[] = "SQLite format 3";  // 15 characters and the terminating zero
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly))
        return false;
    const QByteArray Head = F.read(16);
    return Head.size() == 16 && Head == QByteArray(Header, 16);
}

DatabasePtr DBEngine::OpenDatabase(const QString& Name, const Variant& Options, const Variant& ReadOnly,
                                   const Variant& Connect) {
    Q_UNUSED(Options);
    Q_UNUSED(ReadOnly);  // the layer only reads: every database is opened read-only
    // The ODBC test comes before the Name checks, so an ODBC source needs no Name; e.g.
    // "odbc;DSN=Sales" passes "DSN=Sales" on, with the five-character prefix cut.
    const QString ConnectText = (Connect.IsEmpty() || Connect.IsNull()) ? QString() : Connect.ToString();
    if (ConnectText.startsWith(QLatin1String("ODBC;"), Qt::CaseInsensitive))
        return OpenOdbcDatabase(ConnectText.mid(5));
    if (Name.isEmpty())
        throw EDaoError(QStringLiteral("No database name and no ODBC connect string given."));
    if (!QFile::exists(Name))
        throw EDaoError(QStringLiteral("Could not find file '%1'.").arg(Name));
    if (IsSqliteFile(Name))
        return OpenSqliteDatabase(Name);
    return OpenJetDatabase(Name);
}

namespace {

std::mutex FactoryLock;
// The function-local static holds an empty function until SetDBEngineFactory installs one;
// FactoryLock guards every read and write of it.
DBEngineFactory& InstalledFactory() {
    static DBEngineFactory Factory;
    return Factory;
}

// Matches case-sensitively and only the ".36" and ".35" suffixes; "DAO.DBEngine" alone or ".120"
// answer nullptr.
DBEnginePtr BuiltInFactory(const QString& ProgId) {
    const QString Base = QLatin1String(DBEngineProgId);
    if (ProgId == Base + QLatin1String(".36") || ProgId == Base + QLatin1String(".35"))
        return std::make_shared<DBEngine>();
    return nullptr;
}

}  // namespace

void SetDBEngineFactory(DBEngineFactory Factory) {
    std::lock_guard<std::mutex> Guard(FactoryLock);
    InstalledFactory() = std::move(Factory);
}

// The factory is copied under the lock and called outside it, so a factory that calls
// SetDBEngineFactory does not deadlock. A concurrent replacement also cannot change the call
// already under way.
DBEnginePtr CreateEngine(const QString& ProgId) {
    DBEngineFactory Factory;
    {
        std::lock_guard<std::mutex> Guard(FactoryLock);
        Factory = InstalledFactory();
    }
    try {
        // An empty installed function falls back to the built-in identifiers; anything the factory
        // throws becomes nullptr.
        return Factory ? Factory(ProgId) : BuiltInFactory(ProgId);
    } catch (...) {
        return nullptr;
    }
}

QString StripPassword(const QString& ConnectString) { return StripConnectionPasswords(ConnectString); }

}  // namespace Dao
