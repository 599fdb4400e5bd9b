#include "ic/bls/fp2.h"

namespace ic::bls {

namespace {

constexpr Fp kOneHalf =
    Fp::fromCanonical((curve::kFieldModulus + WideUint<6>::fromU64(1)).shiftedRight(1));
constexpr WideUint<6> kSqrtExponent =
    (curve::kFieldModulus + WideUint<6>::fromU64(1)).shiftedRight(2);

} // namespace

Fp2 Fp2::inverse() const {
    const Fp normInverse = (c0.squared() + c1.squared()).inverse();
    return {c0 * normInverse, -(c1 * normInverse)};
}

std::optional<Fp2> Fp2::sqrt() const {
    if (c1.isZero()) {
        if (auto root = c0.sqrt()) {
            return Fp2{*root, Fp::zero()};
        }
        // -1 is a non-residue, so -c0 is a square and (r u)^2 = -r^2 = c0.
        if (auto root = (-c0).sqrt()) {
            return Fp2{Fp::zero(), *root};
        }
        return std::nullopt;
    }
    // A square in F_p^2 has a square norm n^2 = c0^2 + c1^2, and its root x0 + x1 u has
    // x0^2 = (c0 +- n) / 2 and x1 = c1 / (2 x0). The two candidates for x0^2 multiply to
    // -c1^2 / 4, so when d = (c0 + n) / 2 is not a square, s = d^((p+1)/4) is a root of -d
    // (p = 3 mod 4) and the root is c1 / (2 s) + s u, which saves a second exponentiation.
    const auto normRoot = (c0.squared() + c1.squared()).sqrt();
    if (!normRoot) {
        return std::nullopt;
    }
    const Fp d = (c0 + *normRoot) * kOneHalf;
    const Fp s = d.pow(kSqrtExponent);
    if (s.isZero()) {
        return std::nullopt;
    }
    const Fp halfInverse = s.doubled().inverse();
    const Fp2 root = s.squared() == d ? Fp2{s, c1 * halfInverse} : Fp2{c1 * halfInverse, s};
    if (root.squared() != *this) {
        return std::nullopt;
    }
    return root;
}

bool Fp2::isLexicographicallyLargest() const {
    if (!c1.isZero()) {
        return c1.isLexicographicallyLargest();
    }
    return c0.isLexicographicallyLargest();
}

} // namespace ic::bls
