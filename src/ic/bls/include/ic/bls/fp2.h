#pragma once

#include "ic/bls/fp.h"

#include <optional>

namespace ic::bls {

// F_p^2 = F_p[u] / (u^2 + 1), written c0 + c1 u.
struct Fp2 {
    Fp c0;
    Fp c1;

    static constexpr Fp2 zero() { return {}; }
    static constexpr Fp2 one() { return {Fp::one(), Fp::zero()}; }

    constexpr bool isZero() const { return c0.isZero() && c1.isZero(); }

    friend constexpr bool operator==(const Fp2&, const Fp2&) = default;

    friend constexpr Fp2 operator+(const Fp2& a, const Fp2& b) {
        return {a.c0 + b.c0, a.c1 + b.c1};
    }
    friend constexpr Fp2 operator-(const Fp2& a, const Fp2& b) {
        return {a.c0 - b.c0, a.c1 - b.c1};
    }
    friend constexpr Fp2 operator-(const Fp2& a) { return {-a.c0, -a.c1}; }
    friend constexpr Fp2 operator*(const Fp2& a, const Fp2& b) {
        // Karatsuba with one reduction per coefficient: c0 = a0 b0 - a1 b1 and
        // c1 = (a0 + a1)(b0 + b1) - a0 b0 - a1 b1, both below p R before reduction.
        using namespace montgomery;
        const WideLimbs t0 = multiplyWide(a.c0.montgomeryLimbs(), b.c0.montgomeryLimbs());
        const WideLimbs t1 = multiplyWide(a.c1.montgomeryLimbs(), b.c1.montgomeryLimbs());
        WideLimbs cross =
            multiplyWide(addUnreduced(a.c0.montgomeryLimbs(), a.c1.montgomeryLimbs()),
                         addUnreduced(b.c0.montgomeryLimbs(), b.c1.montgomeryLimbs()));
        subtractWideInPlace(cross, t0);
        subtractWideInPlace(cross, t1);
        WideLimbs real = t0;
        if (subtractWideInPlace(real, t1) != 0) {
            addModulusHighInPlace(real);
        }
        return {Fp::fromMontgomeryLimbs(reduce(real)), Fp::fromMontgomeryLimbs(reduce(cross))};
    }

    constexpr Fp2& operator+=(const Fp2& other) { return *this = *this + other; }
    constexpr Fp2& operator-=(const Fp2& other) { return *this = *this - other; }
    constexpr Fp2& operator*=(const Fp2& other) { return *this = *this * other; }

    constexpr Fp2 squared() const {
        const Fp product = c0 * c1;
        return {(c0 + c1) * (c0 - c1), product.doubled()};
    }
    constexpr Fp2 doubled() const { return {c0.doubled(), c1.doubled()}; }
    constexpr Fp2 scaled(const Fp& factor) const { return {c0 * factor, c1 * factor}; }
    // The Frobenius map x -> x^p.
    constexpr Fp2 conjugate() const { return {c0, -c1}; }
    // Multiplication by xi = 1 + u, the non-residue that builds F_p^6.
    constexpr Fp2 mulByNonResidue() const { return {c0 - c1, c0 + c1}; }

    template <std::size_t N> constexpr Fp2 pow(const WideUint<N>& exponent) const {
        Fp2 result = one();
        for (std::size_t i = exponent.bitLength(); i-- > 0;) {
            result = result.squared();
            if (exponent.bit(i)) {
                result *= *this;
            }
        }
        return result;
    }

    Fp2 inverse() const; // zero maps to zero
    std::optional<Fp2> sqrt() const;
    // ZCash order on F_p^2: compare c1 first, c0 when c1 is zero.
    bool isLexicographicallyLargest() const;
};

} // namespace ic::bls
