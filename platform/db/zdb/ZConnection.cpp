// ZConnection.cpp - the registry of shared connections.
#include "ZConnection.h"

#include "Exceptions.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcZorbelsDb, "zorbels.db")

namespace {

struct TConnKey {
    QString ConnectionString, UserName, Password;
    bool operator==(const TConnKey& O) const {
        return ConnectionString == O.ConnectionString && UserName == O.UserName && Password == O.Password;
    }
};
size_t qHash(const TConnKey& K, size_t Seed = 0) {
    return qHashMulti(Seed, K.ConnectionString, K.UserName, K.Password);
}

QHash<TConnKey, std::shared_ptr<TZConnection>>& Registry() {
    static QHash<TConnKey, std::shared_ptr<TZConnection>> R;
    return R;
}

}  // namespace

std::shared_ptr<TZConnection> TZConnection::Get(const QString& ConnectionString, const QString& UserName,
                                                const QString& Password) {
    auto& R = Registry();
    const TConnKey K{ConnectionString, UserName, Password};
    auto It = R.find(K);
    if (It != R.end()) return It.value();
    auto C = std::make_shared<TZConnection>(ConnectionString, UserName, Password);
    R.insert(K, C);
    return C;
}

void TZConnection::ReleaseAll() { Registry().clear(); }

TZConnection::TZConnection(const QString& ConnectionString, const QString& UserName, const QString& Password)
    : FConnectionString(ConnectionString), FUserName(UserName), FPassword(Password) {
    FBackend = DbBackendFor(ConnectionString, &FTarget);
}

// No log line here: the registry may be destroyed after the logging
// category when the library unloads.
TZConnection::~TZConnection() = default;

IDbConnection& TZConnection::Db() {
    if (FDb) return *FDb;
    if (FBackend == TDbBackend::None) DatabaseError(QStringLiteral("No database connection"));
    qCDebug(lcZorbelsDb).noquote() << "Connecting to" << DisplayString();
    TDbConnectParams P;
    P.Backend = FBackend;
    P.Target = FTarget;
    P.UserName = FUserName;
    P.Password = FPassword;
    FDb = DbConnect(P);
    return *FDb;
}

const TDbTableInfo& TZConnection::TableInfo(const QString& Table) {
    const QString K = Table.toUpper();
    auto It = FTables.find(K);
    if (It == FTables.end()) It = FTables.insert(K, Db().TableInfo(Table));
    return It.value();
}
