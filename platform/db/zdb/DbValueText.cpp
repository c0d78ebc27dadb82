// DbValueText.cpp - exact text forms of numbers and dates for the drivers.
#include "DbValueText.h"

#include "DbDriver.h"

#include <QLocale>
#include <cmath>

namespace zdbtext {

QByteArray FormatDouble(double Value) {
    if (std::isnan(Value))
        return QByteArrayLiteral("NaN");
    if (std::isinf(Value))
        return Value > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
    // QString::number writes digits with "." whatever the default locale is, and
    // FloatingPointShortest picks the fewest digits that read back to the same double; the text is
    // plain ASCII, so toLatin1 loses nothing.
    return QString::number(Value, 'g', QLocale::FloatingPointShortest).toLatin1();
}

QByteArray FormatCurrency(Currency Value) {
    const bool Negative = Value.Value < 0;
    // The magnitude as unsigned, so the smallest amount has one too.
    const quint64 Abs = Negative ? quint64(0) - quint64(Value.Value) : quint64(Value.Value);
    // The whole units and the remainder are split from the unsigned magnitude, and the sign is put
    // back only at the end.
    QByteArray S = QByteArray::number(Abs / quint64(Currency::Scale));
    quint64 Frac = Abs % quint64(Currency::Scale);
    if (Frac != 0) {
        // The remainder is padded to four digits so that its leading zeros stay: a remainder of 5
        // becomes "0005". The trailing zeros are then cut, so 5000 gives "5000" and then "5".
        QByteArray F = QByteArray::number(Frac).rightJustified(4, '0');
        while (F.endsWith('0'))
            F.chop(1);
        S += '.' + F;
    }
    return Negative ? '-' + S : S;
}

bool ParseCurrency(QByteArrayView Text, Currency& Value) {
    qsizetype I = 0;
    const qsizetype N = Text.size();
    bool Negative = false;
    if (I < N && (Text[I] == '-' || Text[I] == '+'))
        Negative = Text[I++] == '-';
    quint64 Whole = 0;
    int Digits = 0;
    for (; I < N && Text[I] >= '0' && Text[I] <= '9'; ++I, ++Digits) {
        Whole = Whole * 10 + quint64(Text[I] - '0');
        // The bound is one above INT64_MAX / Scale so that the magnitude of the most negative
        // amount can still pass; the exact range test comes after scaling. Stopping here also
        // keeps Whole * 10 from wrapping on a long run of digits.
        if (Whole > quint64(INT64_MAX) / quint64(Currency::Scale) + 1)
            return false;
    }
    quint64 Frac = 0;
    int FracDigits = 0;
    if (I < N && Text[I] == '.') {
        for (++I; I < N && Text[I] >= '0' && Text[I] <= '9'; ++I) {
            // Digits past the fourth are accepted only when they are zeros: "1.50000" reads,
            // "1.00001" is refused.
            if (FracDigits < 4) {
                Frac = Frac * 10 + quint64(Text[I] - '0');
                ++FracDigits;
            } else if (Text[I] != '0') {
                return false;  // a fifth significant decimal would be lost
            }
            // Fractional digits count too, so ".5" is valid while "", "-" and "." are not.
            ++Digits;
        }
    }
    // Any character left over, such as an exponent in "1e3" or a space, refuses the whole text.
    if (I != N || Digits == 0)
        return false;
    // The fraction is scaled to four places: "12.3" gives Frac 3, which becomes 3000.
    for (int K = FracDigits; K < 4; ++K)
        Frac *= 10;
    const quint64 Abs = Whole * quint64(Currency::Scale) + Frac;
    // A negative amount may reach INT64_MAX + 1, so that the minimum currency value parses.
    if (Negative ? Abs > quint64(INT64_MAX) + 1 : Abs > quint64(INT64_MAX))
        return false;
    // The negation is done in unsigned arithmetic, so the minimum value does not overflow a signed
    // type.
    Value.Value = Negative ? qint64(quint64(0) - Abs) : qint64(Abs);
    return true;
}

QByteArray BindText(const Variant& Value, bool& IsNull, bool& Binary) {
    IsNull = false;
    Binary = false;
    const quint16 T = Value.BaseType();
    // Arrays are tested before the element type, so any array is sent as raw bytes.
    if (Value.IsArray()) {
        Binary = true;
        return VariantBytes(Value);
    }
    if (VarTypeIsInteger(T))
        return QByteArray::number(Value.ToInt64());
    switch (T) {
    case varEmpty:
    case varNull: IsNull = true; return QByteArray();
    case varBoolean: return Value.ToBoolean() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case varSingle:
    case varDouble: return FormatDouble(Value.ToDouble());
    case varCurrency: return FormatCurrency(Value.ToCurrency());
    case varDate: return DbDateTimeText(Value.ToDate()).toLatin1();
    case varOleStr:
    case varString: return Value.ToString().toUtf8();
    default: break;
    }
    DatabaseError(QStringLiteral("Cannot pass a value of variant type %1 to the database").arg(T));
}

Variant ByteArrayVariant(const char* Data, qsizetype Size) {
    // The bounds are 0..Size-1, one element for each byte.
    Variant R = Variant::CreateArray(0, int(Size) - 1, varByte);
    for (qsizetype I = 0; I < Size; ++I)
        R.PutElement(int(I), Variant(quint8(Data[I])));
    return R;
}

QByteArray VariantBytes(const Variant& Value) {
    QByteArray R;
    const int Lo = Value.ArrayLowBound(), Hi = Value.ArrayHighBound();
    R.reserve(Hi - Lo + 1);
    for (int I = Lo; I <= Hi; ++I)
        R.append(char(quint8(Value.GetElement(I).ToInteger())));
    return R;
}

}  // namespace zdbtext
