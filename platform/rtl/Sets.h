// Sets.h - small sets over an enumeration, stored as a bit mask.
//
// TSet<E, N> holds any subset of the N values of enumeration E (ordinals
// 0..N-1, N <= 64). Ordinal n is bit n of the mask, so the mask is the
// same value the published-property layer reads and writes for a set
// (GetOrdProp / SetOrdProp / SetToString) and can be stored as an integer.
// The mask lives in the smallest unsigned type with N bits: quint8 for
// N <= 8, then quint16, quint32 and quint64.
//
// Invariant: no bit at or above N is ever set. Values outside 0..N-1 are
// ignored by Include/Exclude and never contained; FromBits drops the bits
// above N.
#pragma once

#include <QtGlobal>
#include <initializer_list>
#include <type_traits>

namespace ZSetDetail {
// The smallest unsigned integer type with at least N bits.
template<int N>
using TBitsFor = std::conditional_t<
    (N <= 8), quint8,
    std::conditional_t<(N <= 16), quint16, std::conditional_t<(N <= 32), quint32, quint64>>>;
}  // namespace ZSetDetail

template<class E, int N>
class TSet {
    static_assert(std::is_enum_v<E>, "TSet holds values of an enumeration");
    static_assert(N >= 1 && N <= 64, "TSet holds 1 to 64 values");

public:
    using Element = E;
    using Bits = ZSetDetail::TBitsFor<N>;
    static constexpr int Size = N;
    // Every bit that may be set.
    static constexpr Bits AllBits =
        N == int(sizeof(Bits) * 8) ? Bits(~Bits(0)) : Bits((Bits(1) << (N % (sizeof(Bits) * 8))) - 1);

    // The empty set.
    constexpr TSet() = default;
    // The set of the given values.
    constexpr TSet(std::initializer_list<E> Values) {
        for (E V : Values)
            Include(V);
    }

    // Adds V (no-op when V is already contained or outside the range).
    constexpr TSet& Include(E V) {
        FBits = Bits(FBits | BitOf(V));
        return *this;
    }
    // Removes V (no-op when not contained).
    constexpr TSet& Exclude(E V) {
        FBits = Bits(FBits & Bits(~BitOf(V)));
        return *this;
    }
    constexpr bool Contains(E V) const { return (FBits & BitOf(V)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    // Number of values in the set.
    constexpr int Count() const {
        int C = 0;
        for (Bits B = FBits; B != 0; B = Bits(B & (B - 1)))
            ++C;
        return C;
    }

    // The mask: bit n set when ordinal n is contained.
    constexpr Bits ToBits() const { return FBits; }
    // The set whose mask is B; bits at or above N are dropped.
    static constexpr TSet FromBits(Bits B) {
        TSet S;
        S.FBits = Bits(B & AllBits);
        return S;
    }

    // Union, difference and intersection.
    friend constexpr TSet operator+(TSet A, TSet B) { return FromBits(Bits(A.FBits | B.FBits)); }
    friend constexpr TSet operator-(TSet A, TSet B) { return FromBits(Bits(A.FBits & Bits(~B.FBits))); }
    friend constexpr TSet operator*(TSet A, TSet B) { return FromBits(Bits(A.FBits & B.FBits)); }
    constexpr TSet& operator+=(TSet B) { return *this = *this + B; }
    constexpr TSet& operator-=(TSet B) { return *this = *this - B; }
    constexpr TSet& operator*=(TSet B) { return *this = *this * B; }
    friend constexpr bool operator==(TSet A, TSet B) { return A.FBits == B.FBits; }
    // A is a subset of B.
    friend constexpr bool operator<=(TSet A, TSet B) { return (A.FBits & Bits(~B.FBits)) == 0; }

private:
    // The bit of V, or 0 for a value outside 0..N-1.
    static constexpr Bits BitOf(E V) {
        const auto Ord = static_cast<long long>(static_cast<std::underlying_type_t<E>>(V));
        return (Ord < 0 || Ord >= N) ? Bits(0) : Bits(Bits(1) << Ord);
    }

    Bits FBits = 0;  // invariant: (FBits & ~AllBits) == 0
};
