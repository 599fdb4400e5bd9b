#pragma once

#include "ic/bls/affine_point.h"
#include "ic/bls/fp.h"
#include "ic/bls/jacobian_point.h"

namespace ic::bls {

// E: y^2 = x^3 + 4 over F_p; G1 is its subgroup of order r.
struct G1Curve {
    using Field = Fp;
    static constexpr Fp b() { return Fp::fromU64(4); }
};

using G1Point = JacobianPoint<G1Curve>;
using G1Affine = AffinePoint<Fp>;

// The standard generator of G1.
const G1Affine& g1Generator();

} // namespace ic::bls
