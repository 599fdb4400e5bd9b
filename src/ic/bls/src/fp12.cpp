#include "ic/bls/fp12.h"

#include "ic/bls/curve_parameters.h"
#include "ic/bls/frobenius_constants.h"

#include <utility>

namespace ic::bls {

namespace {

// Square in F_p^4 = F_p^2[s] / (s^2 - xi) of x + y s.
std::pair<Fp2, Fp2> squareInFp4(const Fp2& x, const Fp2& y) {
    const Fp2 t0 = x.squared();
    const Fp2 t1 = y.squared();
    return {t1.mulByNonResidue() + t0, (x + y).squared() - t0 - t1};
}

Fp2 threeTimesMinusTwice(const Fp2& tripled, const Fp2& doubled) {
    return (tripled - doubled).doubled() + tripled;
}

Fp2 threeTimesPlusTwice(const Fp2& tripled, const Fp2& doubled) {
    return (tripled + doubled).doubled() + tripled;
}

} // namespace

Fp12 Fp12::inverse() const {
    const Fp6 normInverse = (c0.squared() - c1.squared().mulByNonResidue()).inverse();
    return {c0 * normInverse, -(c1 * normInverse)};
}

Fp12 Fp12::frobenius() const {
    const auto& gamma = frobeniusGamma();
    return {
        {c0.c0.conjugate(), c0.c1.conjugate() * gamma[2], c0.c2.conjugate() * gamma[4]},
        {c1.c0.conjugate() * gamma[1], c1.c1.conjugate() * gamma[3], c1.c2.conjugate() * gamma[5]},
    };
}

Fp12 Fp12::cyclotomicSquared() const {
    // Granger-Scott: view the element as A + B w + C w^2 over F_p^4 with w^3 = s, where
    // A = (g0, g3), B = (g1, g4), C = (g2, g5) hold the coefficients of w^k. Then
    // A' = 3A^2 - 2 conj(A), B' = 3 s C^2 + 2 conj(B), C' = 3B^2 - 2 conj(C).
    const Fp2& g0 = c0.c0;
    const Fp2& g1 = c1.c0;
    const Fp2& g2 = c0.c1;
    const Fp2& g3 = c1.c1;
    const Fp2& g4 = c0.c2;
    const Fp2& g5 = c1.c2;
    const auto [a0, a1] = squareInFp4(g0, g3);
    const auto [b0, b1] = squareInFp4(g1, g4);
    const auto [d0, d1] = squareInFp4(g2, g5);
    const Fp2 h0 = threeTimesMinusTwice(a0, g0);
    const Fp2 h3 = threeTimesPlusTwice(a1, g3);
    const Fp2 h1 = threeTimesPlusTwice(d1.mulByNonResidue(), g1);
    const Fp2 h4 = threeTimesMinusTwice(d0, g4);
    const Fp2 h2 = threeTimesMinusTwice(b0, g2);
    const Fp2 h5 = threeTimesPlusTwice(b1, g5);
    return {{h0, h2, h4}, {h1, h3, h5}};
}

Fp12 Fp12::cyclotomicPowParameter() const {
    constexpr std::uint64_t exponent = curve::kParameterAbs;
    Fp12 result = *this;
    for (int bit = 62; bit >= 0; --bit) {
        result = result.cyclotomicSquared();
        if (((exponent >> bit) & 1U) != 0) {
            result *= *this;
        }
    }
    return result;
}

} // namespace ic::bls
