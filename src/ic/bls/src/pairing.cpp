#include "ic/bls/pairing.h"

#include "ic/bls/curve_parameters.h"

#include <array>
#include <vector>

namespace ic::bls {

namespace {

// A point of E'(F_p^2) in homogeneous projective coordinates (x = X / Z, y = Y / Z).
struct ProjectiveG2 {
    Fp2 x;
    Fp2 y;
    Fp2 z;
};

// A line through points of E' evaluated at P = (xP, yP) of E, scaled by a factor in F_p^2
// that the final exponentiation removes:
// constant + xCoefficient xP v + yCoefficient yP v w.
struct Line {
    Fp2 constant;
    Fp2 xCoefficient;
    Fp2 yCoefficient;
};

// 3 b' Z^2 for b' = 4 (1 + u).
Fp2 threeTwistBTimes(const Fp2& zz) {
    const Fp2 bzz = zz.mulByNonResidue().doubled().doubled();
    return bzz.doubled() + bzz;
}

// Tangent at T, and T <- 2T. With the curve equation the tangent becomes
// (3 b' Z^2 - Y^2) + 3 X^2 xP v - 2 Y Z yP v w; the doubled point, scaled by 4, is
// X' = 2 X Y (Y^2 - 9 b' Z^2), Y' = (Y^2 + 9 b' Z^2)^2 - 108 b'^2 Z^4, Z' = 8 Y^3 Z.
Line doublingStep(ProjectiveG2& t) {
    const Fp2 xx = t.x.squared();
    const Fp2 yy = t.y.squared();
    const Fp2 yz = t.y * t.z;
    const Fp2 bzz3 = threeTwistBTimes(t.z.squared());
    const Fp2 bzz9 = bzz3.doubled() + bzz3;
    const Line line{bzz3 - yy, xx.doubled() + xx, -yz.doubled()};
    const Fp2 bzz3SquaredTimes4 = bzz3.squared().doubled().doubled();
    t.x = (t.x * t.y).doubled() * (yy - bzz9);
    t.y = (yy + bzz9).squared() - (bzz3SquaredTimes4.doubled() + bzz3SquaredTimes4);
    t.z = (yy * yz).doubled().doubled().doubled();
    return line;
}

// Chord through T and the affine Q, and T <- T + Q. With theta = Y - yQ Z and
// lambda = X - xQ Z the chord is (theta xQ - lambda yQ) - theta xP v + lambda yP v w.
Line additionStep(ProjectiveG2& t, const G2Affine& q) {
    const Fp2 theta = t.y - q.y * t.z;
    const Fp2 lambda = t.x - q.x * t.z;
    const Line line{theta * q.x - lambda * q.y, -theta, lambda};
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

Fp12 applyLine(const Fp12& f, const Line& line, const G1Affine& p) {
    return f.mulBy014(line.constant, line.xCoefficient.scaled(p.x), line.yCoefficient.scaled(p.y));
}

// a^x for the (negative) curve parameter, a in the cyclotomic subgroup.
Fp12 powParameter(const Fp12& a) {
    return a.cyclotomicPowParameter().conjugate();
}

} // namespace

Fp12 millerLoop(std::span<const PairingInput> pairs) {
    std::vector<PairingInput> active;
    std::vector<ProjectiveG2> accumulators;
    for (const auto& pair : pairs) {
        if (!pair.p.infinity && !pair.q.infinity) {
            active.push_back(pair);
            accumulators.push_back({pair.q.x, pair.q.y, Fp2::one()});
        }
    }
    Fp12 f = Fp12::one();
    for (int bit = 62; bit >= 0; --bit) {
        f = f.squared();
        for (std::size_t i = 0; i < active.size(); ++i) {
            f = applyLine(f, doublingStep(accumulators[i]), active[i].p);
        }
        if (((curve::kParameterAbs >> bit) & 1U) != 0) {
            for (std::size_t i = 0; i < active.size(); ++i) {
                f = applyLine(f, additionStep(accumulators[i], active[i].q), active[i].p);
            }
        }
    }
    // x < 0: f_{x,Q} = 1 / f_{|x|,Q} up to factors the final exponentiation removes, and
    // after it the inverse is the conjugate.
    return f.conjugate();
}

Fp12 finalExponentiation(const Fp12& f) {
    // Easy part: f^((p^6 - 1)(p^2 + 1)) lands in the cyclotomic subgroup.
    Fp12 t = f.conjugate() * f.inverse();
    t = t.frobenius().frobenius() * t;
    // Hard part: t^((x - 1)^2 (x + p) (x^2 + p^2 - 1) + 3).
    Fp12 a = powParameter(t) * t.conjugate();
    a = powParameter(a) * a.conjugate();
    const Fp12 b = powParameter(a) * a.frobenius();
    const Fp12 c = powParameter(powParameter(b)) * b.frobenius().frobenius() * b.conjugate();
    return c * t.cyclotomicSquared() * t;
}

Fp12 pairing(const G1Affine& p, const G2Affine& q) {
    const std::array<PairingInput, 1> pairs{{{p, q}}};
    return finalExponentiation(millerLoop(pairs));
}

bool pairingProductIsOne(std::span<const PairingInput> pairs) {
    return finalExponentiation(millerLoop(pairs)) == Fp12::one();
}

} // namespace ic::bls
