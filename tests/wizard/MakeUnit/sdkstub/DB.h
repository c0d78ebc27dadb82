// DB.h (test stand-in) - the declarations of the dataset layer that
// generated units call, until the real dataset layer lands. Only for
// compiling generated source with -fsyntax-only.
#pragma once

#include "Classes.h"
#include "Variant.h"

class TField : public TObject {
    Z_DECLARE_CLASS(TField, TObject)
public:
    Variant Value() const;
    void SetValue(const Variant& V);
    void Clear();

protected:
    TField() = default;
    ~TField() override = default;
};

class TDataSet : public TComponent {
    Z_DECLARE_CLASS(TDataSet, TComponent)
public:
    TField* FieldByName(const QString& Name) const;
    bool Active() const;
    void SetActive(bool Value);

protected:
    TDataSet() = default;
    ~TDataSet() override = default;
};
