#pragma once

#include "ic/bls/fp2.h"

#include <array>

namespace ic::bls {

// gamma[k] = xi^(k (p - 1) / 6), so that (w^k)^p = gamma[k] w^k. Derived from xi = 1 + u by
// exponentiation on first use instead of being typed in.
const std::array<Fp2, 6>& frobeniusGamma();

} // namespace ic::bls
