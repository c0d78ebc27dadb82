// DbHooked.h - a driver connection that forwards every call to another one
// and passes each step that reaches the database (a statement's Execute and
// Fetch, the transaction steps) through one overridable hook. Tests inject
// faults with it, benchmarks time the database's share; both install it
// with SetDbConnectionWrapper.
#pragma once

#include "DbDriver.h"

#include <functional>
#include <memory>

enum class TDbStep { Execute, Fetch, StartTransaction, Commit, Rollback };

class TDbHookedConnection : public IDbConnection {
public:
    explicit TDbHookedConnection(std::unique_ptr<IDbConnection> Inner) : FInner(std::move(Inner)) {}

    // Runs one step: Run() does it. Here simply Run(); an override may
    // raise instead, or measure.
    virtual void Step(TDbStep Kind, const std::function<void()>& Run) {
        (void)Kind;
        Run();
    }

    QString BackendName() const override { return FInner->BackendName(); }
    bool ReadOnly() const override { return FInner->ReadOnly(); }
    std::unique_ptr<IDbStatement> Prepare(const QString& SQL) override {
        return std::make_unique<TStatement>(*this, FInner->Prepare(SQL));
    }
    std::unique_ptr<IDbStatement> PrepareInsert(const QString& Table, const QStringList& Columns) override {
        return std::make_unique<TStatement>(*this, FInner->PrepareInsert(Table, Columns));
    }
    std::unique_ptr<IDbStatement> PrepareUpdate(const QString& Table, const QStringList& Columns,
                                                const QStringList& KeyColumns, const std::vector<bool>& KeyIsNull) override {
        return std::make_unique<TStatement>(*this, FInner->PrepareUpdate(Table, Columns, KeyColumns, KeyIsNull));
    }
    void StartTransaction() override { Step(TDbStep::StartTransaction, [&] { FInner->StartTransaction(); }); }
    void Commit() override { Step(TDbStep::Commit, [&] { FInner->Commit(); }); }
    void Rollback() override { Step(TDbStep::Rollback, [&] { FInner->Rollback(); }); }
    bool InTransaction() const override { return FInner->InTransaction(); }
    TDbTableInfo TableInfo(const QString& Table) override { return FInner->TableInfo(Table); }
    const TDbDialect& Dialect() const override { return FInner->Dialect(); }

private:
    // A statement of the hooked connection (which outlives it, as drivers
    // require of their statements' users).
    class TStatement : public IDbStatement {
    public:
        TStatement(TDbHookedConnection& Conn, std::unique_ptr<IDbStatement> Inner)
            : FConn(Conn), FInner(std::move(Inner)) {}
        int ParamCount() const override { return FInner->ParamCount(); }
        void Bind(int Index, const Variant& Value) override { FInner->Bind(Index, Value); }
        bool BindRow(int First, const Variant* Values, const int* Pos, int Count) override {
            return FInner->BindRow(First, Values, Pos, Count);
        }
        void ClearBindings() override { FInner->ClearBindings(); }
        void Execute() override { FConn.Step(TDbStep::Execute, [&] { FInner->Execute(); }); }
        bool Fetch() override {
            bool Result = false;
            FConn.Step(TDbStep::Fetch, [&] { Result = FInner->Fetch(); });
            return Result;
        }
        void Reset() override { FInner->Reset(); }
        int ColumnCount() const override { return FInner->ColumnCount(); }
        QString ColumnName(int Index) const override { return FInner->ColumnName(Index); }
        TFieldType ColumnType(int Index) const override { return FInner->ColumnType(Index); }
        Variant Value(int Index) const override { return FInner->Value(Index); }
        void AppendValues(int Count, TRowValues& Out) const override { FInner->AppendValues(Count, Out); }
        qint64 RowsAffected() const override { return FInner->RowsAffected(); }
        bool StoredAs(int Index, const Variant& Bound, Variant& Stored) const override {
            return FInner->StoredAs(Index, Bound, Stored);
        }

    private:
        TDbHookedConnection& FConn;
        std::unique_ptr<IDbStatement> FInner;
    };

    std::unique_ptr<IDbConnection> FInner;
};
