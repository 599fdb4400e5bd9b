#pragma once

#include "ic/bls/fp2.h"

#include <array>

namespace ic::bls {

// gamma[k] = xi^(k (p - 1) / 6), so that (w^k)^p = gamma[k] w^k. Computed at compile time
// from xi = 1 + u instead of being typed in.
constexpr std::array<Fp2, 6> computeFrobeniusGamma() {
    const auto division = (curve::kFieldModulus - WideUint<6>::fromU64(1)).dividedBy(6);
    if (division.remainder != 0) {
        throw "p - 1 must be divisible by 6";
    }
    const Fp2 xi{Fp::one(), Fp::one()};
    const Fp2 gamma1 = xi.pow(division.quotient);
    std::array<Fp2, 6> gamma{};
    gamma[0] = Fp2::one();
    for (std::size_t k = 1; k < gamma.size(); ++k) {
        gamma[k] = gamma[k - 1] * gamma1;
    }
    return gamma;
}

inline constexpr std::array<Fp2, 6> kFrobeniusGamma = computeFrobeniusGamma();

} // namespace ic::bls
