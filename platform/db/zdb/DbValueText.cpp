// DbValueText.cpp - exact text forms of numbers and dates for the drivers.
#include "DbValueText.h"

#include "DbDriver.h"
#include "SysUtils.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <cmath>

namespace zdbtext {

QByteArray FormatDouble(double Value) {
    if (std::isnan(Value))
        return QByteArrayLiteral("NaN");
    if (std::isinf(Value))
        return Value > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
    return QString::number(Value, 'g', QLocale::FloatingPointShortest).toLatin1();
}

QByteArray FormatCurrency(Currency Value) {
    const bool Negative = Value.Value < 0;
    // The magnitude as unsigned, so the smallest amount has one too.
    const quint64 Abs = Negative ? quint64(0) - quint64(Value.Value) : quint64(Value.Value);
    QByteArray S = QByteArray::number(Abs / quint64(Currency::Scale));
    quint64 Frac = Abs % quint64(Currency::Scale);
    if (Frac != 0) {
        QByteArray F = QByteArray::number(Frac).rightJustified(4, '0');
        while (F.endsWith('0'))
            F.chop(1);
        S += '.' + F;
    }
    return Negative ? '-' + S : S;
}

QByteArray FormatIsoDateTime(TDateTime Value) {
    int Y = 0, Mo = 0, D = 0, H = 0, Mi = 0, Se = 0, Ms = 0;
    DecodeDate(Value, Y, Mo, D);
    DecodeTime(Value, H, Mi, Se, Ms);
    char Buf[40];
    std::snprintf(Buf, sizeof Buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", Y, Mo, D, H, Mi, Se, Ms);
    return QByteArray(Buf);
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
        if (Whole > quint64(INT64_MAX) / quint64(Currency::Scale) + 1)
            return false;
    }
    quint64 Frac = 0;
    int FracDigits = 0;
    if (I < N && Text[I] == '.') {
        for (++I; I < N && Text[I] >= '0' && Text[I] <= '9'; ++I) {
            if (FracDigits < 4) {
                Frac = Frac * 10 + quint64(Text[I] - '0');
                ++FracDigits;
            } else if (Text[I] != '0') {
                return false;  // a fifth significant decimal would be lost
            }
            ++Digits;
        }
    }
    if (I != N || Digits == 0)
        return false;
    for (int K = FracDigits; K < 4; ++K)
        Frac *= 10;
    const quint64 Abs = Whole * quint64(Currency::Scale) + Frac;
    if (Negative ? Abs > quint64(INT64_MAX) + 1 : Abs > quint64(INT64_MAX))
        return false;
    Value.Value = Negative ? qint64(quint64(0) - Abs) : qint64(Abs);
    return true;
}

namespace {

// Reads Count digits at I; -1 when they are not all digits.
int Digits(QByteArrayView T, qsizetype I, int Count) {
    if (I + Count > T.size())
        return -1;
    int V = 0;
    for (int K = 0; K < Count; ++K) {
        const char C = T[I + K];
        if (C < '0' || C > '9')
            return -1;
        V = V * 10 + (C - '0');
    }
    return V;
}

}  // namespace

bool ParseIsoDateTime(QByteArrayView T, TDateTime& Value) {
    qsizetype I = 0;
    bool HasDate = false, HasTime = false;
    int Y = 1899, Mo = 12, D = 30, H = 0, Mi = 0, Se = 0;
    qint64 Micro = 0;
    if (T.size() >= 10 && T[4] == '-' && T[7] == '-') {
        Y = Digits(T, 0, 4);
        Mo = Digits(T, 5, 2);
        D = Digits(T, 8, 2);
        if (Y < 1 || Mo < 1 || D < 1)
            return false;
        HasDate = true;
        I = 10;
        if (I < T.size() && (T[I] == ' ' || T[I] == 'T'))
            ++I;
    }
    if (I + 8 <= T.size() && T[I + 2] == ':' && T[I + 5] == ':') {
        H = Digits(T, I, 2);
        Mi = Digits(T, I + 3, 2);
        Se = Digits(T, I + 6, 2);
        if (H < 0 || Mi < 0 || Se < 0)
            return false;
        HasTime = true;
        I += 8;
        if (I < T.size() && T[I] == '.') {
            int Scale = 100000;
            for (++I; I < T.size() && T[I] >= '0' && T[I] <= '9'; ++I) {
                Micro += (T[I] - '0') * Scale;
                Scale /= 10;
            }
        }
    }
    if (!HasDate && !HasTime)
        return false;
    int OffsetSecs = 0;
    bool HasOffset = false;
    if (I < T.size() && (T[I] == '+' || T[I] == '-')) {
        const int Sign = T[I] == '-' ? -1 : 1;
        const int OH = Digits(T, I + 1, 2);
        if (OH < 0)
            return false;
        I += 3;
        int OM = 0, OS = 0;
        if (I < T.size() && T[I] == ':') {
            OM = Digits(T, I + 1, 2);
            I += 3;
            if (I < T.size() && T[I] == ':') {
                OS = Digits(T, I + 1, 2);
                I += 3;
            }
        }
        if (OM < 0 || OS < 0)
            return false;
        OffsetSecs = Sign * (OH * 3600 + OM * 60 + OS);
        HasOffset = true;
    }
    if (I != T.size() || H > 24 || Mi > 59 || Se > 60)
        return false;

    QDate Day(Y, Mo, D);
    if (!Day.isValid())
        return false;
    qint64 Ms = (qint64(H) * 3600 + Mi * 60 + Se) * 1000 + (Micro + 500) / 1000;
    if (HasOffset) {
        const QDateTime Local = QDateTime(Day, QTime(0, 0), QTimeZone(OffsetSecs))
                                    .addMSecs(Ms)
                                    .toLocalTime();
        Day = Local.date();
        Ms = Local.time().msecsSinceStartOfDay();
    }
    Day = Day.addDays(Ms / 86400000);
    Ms %= 86400000;
    TDateTime DatePart = 0;
    if (!TryEncodeDate(Day.year(), Day.month(), Day.day(), DatePart))
        return false;
    Value = ComposeDateTime(HasDate ? DatePart : 0, double(Ms) / 86400000.0);
    return true;
}

QByteArray BindText(const Variant& Value, bool& IsNull, bool& Binary) {
    IsNull = false;
    Binary = false;
    const quint16 T = Value.BaseType();
    if (Value.IsArray()) {
        Binary = true;
        return VariantBytes(Value);
    }
    switch (T) {
    case varEmpty:
    case varNull: IsNull = true; return QByteArray();
    case varBoolean: return Value.ToBoolean() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: return QByteArray::number(Value.ToInt64());
    case varSingle:
    case varDouble: return FormatDouble(Value.ToDouble());
    case varCurrency: return FormatCurrency(Value.ToCurrency());
    case varDate: return FormatIsoDateTime(Value.ToDate());
    case varOleStr:
    case varString: return Value.ToString().toUtf8();
    default: break;
    }
    DatabaseError(QStringLiteral("Cannot pass a value of variant type %1 to the database").arg(T));
}

Variant ByteArrayVariant(const char* Data, qsizetype Size) {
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
