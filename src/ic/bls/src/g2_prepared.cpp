#include "ic/bls/g2_prepared.h"

#include "ic/bls/curve_parameters.h"

namespace ic::bls {

namespace {

// A point of E'(F_p^2) in homogeneous projective coordinates (x = X / Z, y = Y / Z).
struct ProjectiveG2 {
    Fp2 x;
    Fp2 y;
    Fp2 z;
};

// 3 b' Z^2 for b' = 4 (1 + u).
Fp2 threeTwistBTimes(const Fp2& zz) {
    const Fp2 bzz = zz.mulByNonResidue().doubled().doubled();
    return bzz.doubled() + bzz;
}

// Tangent at T, and T <- 2T. With the curve equation the tangent becomes
// (3 b' Z^2 - Y^2) + 3 X^2 xP v - 2 Y Z yP v w; the doubled point, scaled by 4, is
// X' = 2 X Y (Y^2 - 9 b' Z^2), Y' = (Y^2 + 9 b' Z^2)^2 - 108 b'^2 Z^4, Z' = 8 Y^3 Z.
MillerLine doublingStep(ProjectiveG2& t) {
    const Fp2 xx = t.x.squared();
    const Fp2 yy = t.y.squared();
    const Fp2 yz = t.y * t.z;
    const Fp2 bzz3 = threeTwistBTimes(t.z.squared());
    const Fp2 bzz9 = bzz3.doubled() + bzz3;
    const MillerLine line{bzz3 - yy, xx.doubled() + xx, -yz.doubled()};
    const Fp2 bzz3SquaredTimes4 = bzz3.squared().doubled().doubled();
    t.x = (t.x * t.y).doubled() * (yy - bzz9);
    t.y = (yy + bzz9).squared() - (bzz3SquaredTimes4.doubled() + bzz3SquaredTimes4);
    t.z = (yy * yz).doubled().doubled().doubled();
    return line;
}

// Chord through T and the affine Q, and T <- T + Q. With theta = Y - yQ Z and
// lambda = X - xQ Z the chord is (theta xQ - lambda yQ) - theta xP v + lambda yP v w.
MillerLine additionStep(ProjectiveG2& t, const G2Affine& q) {
    const Fp2 theta = t.y - q.y * t.z;
    const Fp2 lambda = t.x - q.x * t.z;
    const MillerLine line{theta * q.x - lambda * q.y, -theta, lambda};
    const Fp2 c = theta.squared();
    const Fp2 d = lambda.squared();
    const Fp2 e = lambda * d;
    const Fp2 f = t.z * c;
    const Fp2 g = t.x * d;
    const Fp2 h = e + f - g.doubled();
    t.x = lambda * h;
    t.y = theta * (g - h) - t.y * e;
    t.z = t.z * e;
    return line;
}

} // namespace

G2Prepared::G2Prepared(const G2Affine& q) {
    if (q.infinity) {
        return;
    }
    // Bits of |x| below the leading one: a doubling each, an addition for each set bit.
    m_lines.reserve(63 + 5);
    ProjectiveG2 t{q.x, q.y, Fp2::one()};
    for (int bit = 62; bit >= 0; --bit) {
        m_lines.push_back(doublingStep(t));
        if (((curve::kParameterAbs >> bit) & 1U) != 0) {
            m_lines.push_back(additionStep(t, q));
        }
    }
}

} // namespace ic::bls
