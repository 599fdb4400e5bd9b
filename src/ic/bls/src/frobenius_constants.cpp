#include "ic/bls/frobenius_constants.h"

namespace ic::bls {

static_assert((curve::kFieldModulus - WideUint<6>::fromU64(1)).dividedBy(6).remainder == 0,
              "w^(p - 1) = xi^((p - 1) / 6) needs p = 1 (mod 6)");

const std::array<Fp2, 6>& frobeniusGamma() {
    static const std::array<Fp2, 6> gamma = [] {
        const auto division = (curve::kFieldModulus - WideUint<6>::fromU64(1)).dividedBy(6);
        const Fp2 xi{Fp::one(), Fp::one()};
        const Fp2 gamma1 = xi.pow(division.quotient);
        std::array<Fp2, 6> powers{};
        powers[0] = Fp2::one();
        for (std::size_t k = 1; k < powers.size(); ++k) {
            powers[k] = powers[k - 1] * gamma1;
        }
        return powers;
    }();
    return gamma;
}

} // namespace ic::bls
