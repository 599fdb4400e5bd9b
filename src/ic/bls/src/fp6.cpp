#include "ic/bls/fp6.h"

namespace ic::bls {

Fp6 Fp6::inverse() const {
    // Adjugate over F_p^2: (A + B v + C v^2) (c0 + c1 v + c2 v^2) = norm in F_p^2.
    const Fp2 a = c0.squared() - (c1 * c2).mulByNonResidue();
    const Fp2 b = c2.squared().mulByNonResidue() - c0 * c1;
    const Fp2 c = c1.squared() - c0 * c2;
    const Fp2 norm = c0 * a + (c2 * b + c1 * c).mulByNonResidue();
    const Fp2 normInverse = norm.inverse();
    return {a * normInverse, b * normInverse, c * normInverse};
}

} // namespace ic::bls
