// ZConnection.cpp - the registry of shared connections.
#include "ZConnection.h"

#include "Exceptions.h"
#include "Z_Database.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcZorbelsDb, "zorbels.db")

namespace {

// The registry key: a connection is shared only when all three texts match, so a different
// password gives a separate connection.
struct TConnKey {
    QString ConnectionString, UserName, Password;
    bool operator==(const TConnKey& O) const {
        return ConnectionString == O.ConnectionString && UserName == O.UserName && Password == O.Password;
    }
};
// Found by QHash through argument-dependent lookup; it combines all three fields with the seed.
size_t qHash(const TConnKey& K, size_t Seed = 0) {
    return qHashMulti(Seed, K.ConnectionString, K.UserName, K.Password);
}

QHash<TConnKey, std::shared_ptr<TZConnection>>& Registry() {
    static QHash<TConnKey, std::shared_ptr<TZConnection>> R;
    return R;
}

// The registry's last answer: callers that ask per operation (a class's
// storage transaction per save) mostly ask for the same triple again, and
// three string compares cost less than hashing it. Invariant: when Conn is
// set it is Registry()[Key]; ReleaseAll empties both.
struct TLastGet {
    TConnKey Key;
    std::shared_ptr<TZConnection> Conn;
};
TLastGet& LastGet() {
    static TLastGet L;
    return L;
}

}  // namespace

std::shared_ptr<TZConnection> TZConnection::Get(const QString& ConnectionString, const QString& UserName,
                                                const QString& Password) {
    // Returns a copy of the shared pointer, so the caller shares ownership of the connection.
    return Registered(ConnectionString, UserName, Password);
}

TZConnection& TZConnection::Shared(const QString& ConnectionString, const QString& UserName,
                                   const QString& Password) {
    return *Registered(ConnectionString, UserName, Password);
}

// The reference returned points at the cache's pointer and is replaced by the next lookup that
// misses. Get copies it at once, and Shared dereferences it at once.
const std::shared_ptr<TZConnection>& TZConnection::Registered(const QString& ConnectionString,
                                                              const QString& UserName, const QString& Password) {
    TLastGet& L = LastGet();
    if (L.Conn && SameKeptText(L.Key.ConnectionString, ConnectionString) && SameKeptText(L.Key.UserName, UserName) &&
        SameKeptText(L.Key.Password, Password))
        return L.Conn;
    // On a miss, the hash is searched and an unopened connection is made when the triple is new.
    auto& R = Registry();
    const TConnKey K{ConnectionString, UserName, Password};
    auto It = R.find(K);
    std::shared_ptr<TZConnection> C;
    if (It != R.end()) {
        C = It.value();
    } else {
        C = std::make_shared<TZConnection>(ConnectionString, UserName, Password);
        R.insert(K, C);
    }
    // The cache is updated after every miss, so two triples asked for in turn are hashed each
    // time.
    L.Key = K;
    L.Conn = std::move(C);
    return L.Conn;
}

void TZConnection::ReleaseAll() {
    // Generation tells holders of a Shared reference that it may no longer be the registered one.
    ++FGeneration;
    // The cache is emptied along with the registry, so it never holds a connection the registry
    // has dropped.
    LastGet() = TLastGet();
    Registry().clear();
}

TZConnection::TZConnection(const QString& ConnectionString, const QString& UserName, const QString& Password)
    : FConnectionString(ConnectionString), FUserName(UserName), FPassword(Password) {
    FBackend = DbBackendFor(ConnectionString, &FTarget);
}

// No log line here: the registry may be destroyed after the logging
// category when the library unloads.
TZConnection::~TZConnection() = default;

QStringList TZConnection::Passwords() const {
    QStringList R = ConnectionPasswords(FConnectionString);
    R << FPassword << Z_DBPassword;
    return R;
}

QString TZConnection::DisplayString() const { return MaskPasswords(FConnectionString, Passwords()); }

IDbConnection& TZConnection::Open() {
    // DatabaseError raises here and FDb stays null, so the next Db() tries again. A failing
    // DbConnect leaves FDb unchanged in the same way.
    if (FBackend == TDbBackend::None) DatabaseError(QStringLiteral("No database connection"));
    qCDebug(lcZorbelsDb).noquote() << "Connecting to" << DisplayString();
    TDbConnectParams P;
    P.Backend = FBackend;
    P.Target = FTarget;
    P.UserName = FUserName;
    P.Password = FPassword;
    P.OtherPasswords = QStringList{Z_DBPassword};
    FDb = DbConnect(P);
    return *FDb;
}

const TDbTableInfo& TZConnection::TableInfo(const QString& Table) {
    // The key is upper-cased, so "Orders" and "ORDERS" share one entry. The catalog is read under
    // the name given the first time.
    const QString K = Table.toUpper();
    auto It = FTables.find(K);
    if (It == FTables.end()) It = FTables.insert(K, Db().TableInfo(Table));
    return It.value();
}
