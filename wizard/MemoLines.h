// MemoLines.h - the lines of a QPlainTextEdit as a TStrings: the log panes
// and the unit pane of the Wizard are written through it. Each string is
// one text block (a string holding line breaks becomes several blocks, as a
// memo's lines do). The edit is not owned and must outlive the adapter.
#pragma once

#include "Classes.h"

class QPlainTextEdit;

class TMemoLines : public TStrings {
    Z_DECLARE_CLASS(TMemoLines, TStrings)
public:
    explicit TMemoLines(QPlainTextEdit* Edit) : FEdit(Edit) {}

    QString Get(int Index) const override;
    // 0 for an empty edit.
    int Count() const override;
    void Insert(int Index, const QString& S) override;
    void Delete(int Index) override;
    void Clear() override;
    void Put(int Index, const QString& S) override;
    QString Text() const override;
    void SetText(const QString& Value) override;

protected:
    TMemoLines() = default;
    ~TMemoLines() override = default;

private:
    void CheckIndex(int Index, int Limit) const;
    QPlainTextEdit* FEdit = nullptr;
};
