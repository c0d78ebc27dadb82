// PropZorbel.h - a persistent class publishing one property of every kind
// the class records carry (TPropZorbel), with the enumeration, set and plain
// object types it uses: for property access and for datasets over objects.
#pragma once

#include "MemoryZorbel.h"
#include "Z_Base.h"

enum TShade { shRed, shGreen, shBlue, shCyan, shMagenta };
using TShades = TSet<TShade, 5>;
Z_DECLARE_ENUM_TYPEINFO(TShade, "shRed", "shGreen", "shBlue", "shCyan", "shMagenta");
Z_DECLARE_SET_TYPEINFO(TShades, "TShades");

// A plain object with published properties, reached through a path: it is
// no persistent object, so the rest of a path is resolved with the
// properties of the declared class.
class TTag : public TPersistent {
    Z_DECLARE_CLASS(TTag, TPersistent)
public:
    QString Label;
    TTag* Next = nullptr;  // may point at itself
    static TTag* New() { return static_cast<TTag*>(ClassInfo().NewInstance()); }

protected:
    TTag() = default;
    ~TTag() override = default;
};

// A persistent class publishing one property of every kind the class
// records carry.
class TPropZorbel : public TZorbel {
    Z_DECLARE_CLASS(TPropZorbel, TZorbel)
public:
    qint32 Count = 0;
    quint8 Small = 0;      // Byte: 0..255
    quint32 Unsigned = 0;  // Cardinal
    qint64 Huge = 0;
    char Letter = 'a';
    QChar Wide = QLatin1Char('w');
    TShade Shade = shRed;
    bool Flag = false;
    TShades Shades;
    float Ratio = 0;
    double Amount = 0;
    TDateTime Born = 0;
    TDateTime Day = 0;
    Currency Price;
    long double Precise = 0;
    QString Title;
    QString WideTitle;
    Variant Anything;
    TPropZorbel* Partner = nullptr;
    ztest::TMemoryZorbel* Friend = nullptr;
    TTag* Tag = nullptr;
    qint32 WriteOnlyValue = 0;

    qint32 Broken() const { throw EZorbelError(QStringLiteral("the getter broke")); }
    void SetBroken(qint32) { throw EZorbelError(QStringLiteral("the setter broke")); }

protected:
    TPropZorbel() = default;
    ~TPropZorbel() override = default;
};

