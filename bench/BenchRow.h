// BenchRow.h - TBenchRow, the database benchmarks' persistent class: one
// row of their table bench(ID, NAME, CITY, AMOUNT) over the base package,
// shaped as the Wizard generates a class.
#pragma once

#include "DB.h"
#include "Z_BDE.h"
#include "Z_Debug.h"

class TBenchRow : public TBDEZorbel {
    Z_DECLARE_CLASS(TBenchRow, TBDEZorbel)
public:
    // Each getter first calls CheckDataLevel(0), the level that _Read fills, then returns its
    // field; each setter stores the value and calls SetModified.
    QString Name() { CheckDataLevel(0); return FName; }
    void SetName(const QString& V) { FName = V; SetModified(); }
    QString City() { CheckDataLevel(0); return FCity; }
    void SetCity(const QString& V) { FCity = V; SetModified(); }
    double Amount() { CheckDataLevel(0); return FAmount; }
    void SetAmount(double V) { FAmount = V; SetModified(); }

    // When the inherited preparation answers false, this activates the dataset itself. An
    // exception during activation is reported through DbgReport, and the result stays false.
    bool PrepareData() override {
        bool Result = Inherited::PrepareData();
        if (!Result) {
            try {
                Dataset()->SetActive(true);
                Result = true;
            } catch (const Exception& E) {
                DbgReport(QStringLiteral("%s.%s: Exception while activating dataset:\r\n%s: %s"),
                          {ClassName(), QStringLiteral("PrepareData"), E.ClassName(), E.Message()});
            }
        }
        return Result;
    }
    void _Clear() override {
        FName.clear();
        FCity.clear();
        FAmount = 0;
    }
    // Answers true without doing any work of its own.
    bool _Delete() override { return true; }
    void _Initialize() override {
        // The key column is ID and the data statement is "bench"; _Clear then empties the three
        // fields.
        SetKeyField(QStringLiteral("ID"));
        SetDataStatement(QStringLiteral("bench"));
        _Clear();
    }
    void _Read(qint32 DataLevel) override {
        // Only data level 0 reads the fields; any other level leaves them as they are.
        if (DataLevel != 0)
            return;
        FName = Dataset()->FieldByName(u"NAME")->Value().ToString();
        // CITY is read through AsString, while NAME and AMOUNT go through Value().
        FCity = Dataset()->FieldByName(u"CITY")->AsString();
        FAmount = Dataset()->FieldByName(u"AMOUNT")->Value().ToDouble();
    }
    // Every write copies all three fields into the dataset, whatever the level.
    void _Write(qint32 /*ObjectLevel*/) override {
        Dataset()->FieldByName(u"NAME")->SetValue(Variant(FName));
        Dataset()->FieldByName(u"CITY")->SetValue(Variant(FCity));
        Dataset()->FieldByName(u"AMOUNT")->SetValue(Variant(FAmount));
    }

protected:
    TBenchRow() = default;

private:
    QString FName, FCity;
    double FAmount = 0;
};
Z_IMPLEMENT_CLASS_INLINE(TBenchRow) {}
