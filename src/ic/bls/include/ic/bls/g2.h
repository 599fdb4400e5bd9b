#pragma once

#include "ic/bls/affine_point.h"
#include "ic/bls/fp2.h"
#include "ic/bls/jacobian_point.h"

namespace ic::bls {

// The sextic twist E': y^2 = x^3 + 4 (1 + u) over F_p^2; G2 is its subgroup of order r.
struct G2Curve {
    using Field = Fp2;
    static constexpr Fp2 b() { return {Fp::fromU64(4), Fp::fromU64(4)}; }
};

using G2Point = JacobianPoint<G2Curve>;
using G2Affine = AffinePoint<Fp2>;

// The standard generator of G2.
const G2Affine& g2Generator();

} // namespace ic::bls
