#pragma once

#include "ic/bls/fp6.h"

#include <cstdint>

namespace ic::bls {

// F_p^12 = F_p^6[w] / (w^2 - v), written c0 + c1 w. Over F_p^2 its basis is
// 1, w, w^2 = v, w^3, w^4 = v^2, w^5 with w^6 = xi.
struct Fp12 {
    Fp6 c0;
    Fp6 c1;

    static constexpr Fp12 one() { return {Fp6::one(), Fp6::zero()}; }

    friend constexpr bool operator==(const Fp12&, const Fp12&) = default;

    friend constexpr Fp12 operator*(const Fp12& a, const Fp12& b) {
        const Fp6 t0 = a.c0 * b.c0;
        const Fp6 t1 = a.c1 * b.c1;
        return {t0 + t1.mulByNonResidue(), (a.c0 + a.c1) * (b.c0 + b.c1) - t0 - t1};
    }
    constexpr Fp12& operator*=(const Fp12& other) { return *this = *this * other; }

    constexpr Fp12 squared() const {
        const Fp6 product = c0 * c1;
        return {(c0 + c1) * (c0 + c1.mulByNonResidue()) - product - product.mulByNonResidue(),
                product + product};
    }

    // x -> x^(p^6); equals the inverse on the cyclotomic subgroup.
    constexpr Fp12 conjugate() const { return {c0, -c1}; }

    // Multiplication by a line value a0 + a1 v + b1 v w (entries 0, 1 and 4 over F_p^2).
    constexpr Fp12 mulBy014(const Fp2& a0, const Fp2& a1, const Fp2& b1) const {
        const Fp6 t0 = c0.mulBy01(a0, a1);
        const Fp6 t1 = c1.mulBy1(b1);
        return {t0 + t1.mulByNonResidue(), (c0 + c1).mulBy01(a0, a1 + b1) - t0 - t1};
    }

    Fp12 inverse() const;
    // x -> x^p.
    Fp12 frobenius() const;
    // Squaring for elements of the cyclotomic subgroup (norm 1 over F_p^6 and F_p^2).
    Fp12 cyclotomicSquared() const;
    // x^u for u = |x| of the curve, for cyclotomic elements.
    Fp12 cyclotomicPowParameter() const;
};

} // namespace ic::bls
