// ZConnection.h - shared database connections of the data-access library.
//
// One TZConnection exists per (connection string, user name, password): the
// datasets that name the same triple share it. It is opened on first use
// (Db()), keeps each table's catalog once, and stays registered until
// ReleaseAll() (the datasets that still use it keep it alive through their
// shared pointers; the driver connection closes when the last one lets go).
//
// The password is held only to open the connection: it never appears in a
// debug line or a message. DisplayString() masks the connection string's
// passwords, the password given apart and the kernel's password variable
// Z_DBPassword; the driver masks its messages against the same.
//
// GUI thread only.
#pragma once

#include "DbDriver.h"

#include <QHash>
#include <QString>
#include <memory>

class TZConnection {
public:
    // The shared connection for the triple (created unopened when new).
    static std::shared_ptr<TZConnection> Get(const QString& ConnectionString, const QString& UserName,
                                             const QString& Password);
    // The same connection by reference, without a share of its ownership:
    // for a use that ends before the registry could let it go (a question
    // asked per save). Valid until ReleaseAll().
    static TZConnection& Shared(const QString& ConnectionString, const QString& UserName, const QString& Password);
    // Forgets every registered connection (tests; shutdown). Connections in
    // use by a dataset stay open until it lets go.
    static void ReleaseAll();
    // Counts the ReleaseAll calls: a connection found by Shared stays the
    // registered one for its triple while this answers the same (a triple
    // is registered anew only after ReleaseAll).
    static quint64 Generation() { return FGeneration; }

    TZConnection(const QString& ConnectionString, const QString& UserName, const QString& Password);
    ~TZConnection();
    TZConnection(const TZConnection&) = delete;
    TZConnection& operator=(const TZConnection&) = delete;

    const QString& ConnectionString() const { return FConnectionString; }
    // The connection string as it may be shown: passwords as "***".
    QString DisplayString() const;
    TDbBackend Backend() const { return FBackend; }
    bool Connected() const { return FDb != nullptr; }

    // The driver connection, opened on first use. EDatabaseError when the
    // connection string names no backend or the driver cannot connect (the
    // driver's message, masked; tried again at the next use).
    IDbConnection& Db() { return FDb ? *FDb : Open(); }

    // Table's catalog, read once per connection.
    const TDbTableInfo& TableInfo(const QString& Table);

private:
    // The registered connection for the triple (see Get).
    static const std::shared_ptr<TZConnection>& Registered(const QString& ConnectionString, const QString& UserName,
                                                           const QString& Password);
    // Db()'s first use: opens the driver connection.
    IDbConnection& Open();
    // What no text of this connection may show.
    QStringList Passwords() const;

    static inline quint64 FGeneration = 0;

    QString FConnectionString;
    QString FUserName;
    QString FPassword;
    TDbBackend FBackend = TDbBackend::None;
    QString FTarget;
    std::unique_ptr<IDbConnection> FDb;
    QHash<QString, TDbTableInfo> FTables;  // by upper-cased name
};
