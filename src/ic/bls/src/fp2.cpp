#include "ic/bls/fp2.h"

namespace ic::bls {

namespace {

constexpr Fp kOneHalf =
    Fp::fromCanonical((curve::kFieldModulus + WideUint<6>::fromU64(1)).shiftedRight(1));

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
    // A square in F_p^2 has a square norm; the root's c0 satisfies
    // c0'^2 = (c0 +- sqrt(norm)) / 2 and c1' = c1 / (2 c0').
    const auto normRoot = (c0.squared() + c1.squared()).sqrt();
    if (!normRoot) {
        return std::nullopt;
    }
    auto realPart = ((c0 + *normRoot) * kOneHalf).sqrt();
    if (!realPart) {
        realPart = ((c0 - *normRoot) * kOneHalf).sqrt();
    }
    if (!realPart || realPart->isZero()) {
        return std::nullopt;
    }
    const Fp2 root{*realPart, c1 * realPart->doubled().inverse()};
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
