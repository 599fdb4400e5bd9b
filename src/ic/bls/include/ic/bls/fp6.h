#pragma once

#include "ic/bls/fp2.h"

namespace ic::bls {

// F_p^6 = F_p^2[v] / (v^3 - xi) with xi = 1 + u, written c0 + c1 v + c2 v^2.
struct Fp6 {
    Fp2 c0;
    Fp2 c1;
    Fp2 c2;

    static constexpr Fp6 zero() { return {}; }
    static constexpr Fp6 one() { return {Fp2::one(), Fp2::zero(), Fp2::zero()}; }

    constexpr bool isZero() const { return c0.isZero() && c1.isZero() && c2.isZero(); }

    friend constexpr bool operator==(const Fp6&, const Fp6&) = default;

    friend constexpr Fp6 operator+(const Fp6& a, const Fp6& b) {
        return {a.c0 + b.c0, a.c1 + b.c1, a.c2 + b.c2};
    }
    friend constexpr Fp6 operator-(const Fp6& a, const Fp6& b) {
        return {a.c0 - b.c0, a.c1 - b.c1, a.c2 - b.c2};
    }
    friend constexpr Fp6 operator-(const Fp6& a) { return {-a.c0, -a.c1, -a.c2}; }
    friend constexpr Fp6 operator*(const Fp6& a, const Fp6& b) {
        const Fp2 t0 = a.c0 * b.c0;
        const Fp2 t1 = a.c1 * b.c1;
        const Fp2 t2 = a.c2 * b.c2;
        return {
            ((a.c1 + a.c2) * (b.c1 + b.c2) - t1 - t2).mulByNonResidue() + t0,
            (a.c0 + a.c1) * (b.c0 + b.c1) - t0 - t1 + t2.mulByNonResidue(),
            (a.c0 + a.c2) * (b.c0 + b.c2) - t0 - t2 + t1,
        };
    }

    constexpr Fp6& operator+=(const Fp6& other) { return *this = *this + other; }
    constexpr Fp6& operator-=(const Fp6& other) { return *this = *this - other; }
    constexpr Fp6& operator*=(const Fp6& other) { return *this = *this * other; }

    constexpr Fp6 squared() const {
        // Chung-Hasan SQR2: 2 multiplications and 3 squarings in F_p^2.
        const Fp2 s0 = c0.squared();
        const Fp2 s1 = (c0 * c1).doubled();
        const Fp2 s2 = (c0 - c1 + c2).squared();
        const Fp2 s3 = (c1 * c2).doubled();
        const Fp2 s4 = c2.squared();
        return {
            s3.mulByNonResidue() + s0,
            s4.mulByNonResidue() + s1,
            s1 + s2 + s3 - s0 - s4,
        };
    }

    // Multiplication by v.
    constexpr Fp6 mulByNonResidue() const { return {c2.mulByNonResidue(), c0, c1}; }

    // Multiplication by b0 + b1 v.
    constexpr Fp6 mulBy01(const Fp2& b0, const Fp2& b1) const {
        const Fp2 t0 = c0 * b0;
        const Fp2 t1 = c1 * b1;
        return {
            ((c1 + c2) * b1 - t1).mulByNonResidue() + t0,
            (c0 + c1) * (b0 + b1) - t0 - t1,
            (c0 + c2) * b0 - t0 + t1,
        };
    }

    // Multiplication by b1 v.
    constexpr Fp6 mulBy1(const Fp2& b1) const {
        return {(c2 * b1).mulByNonResidue(), c0 * b1, c1 * b1};
    }

    Fp6 inverse() const;
};

} // namespace ic::bls
