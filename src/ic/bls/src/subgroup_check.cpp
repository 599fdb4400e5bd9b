#include "ic/bls/subgroup_check.h"

#include "ic/bls/curve_parameters.h"
#include "ic/bls/frobenius_constants.h"

namespace ic::bls {

namespace {

constexpr Fp computePrimitiveCubeRoot() {
    const auto division = (curve::kFieldModulus - WideUint<6>::fromU64(1)).dividedBy(3);
    for (std::uint64_t base = 2;; ++base) {
        const Fp root = Fp::fromU64(base).pow(division.quotient);
        if (root != Fp::one()) {
            return root;
        }
    }
}

constexpr Fp kCubeRoot = computePrimitiveCubeRoot();
static_assert(kCubeRoot.squared() * kCubeRoot == Fp::one());

// Of the two primitive cube roots, pick the one whose endomorphism is [-x^2] on G1.
const Fp& phiCoefficient() {
    static const Fp beta = [] {
        const G1Point generator = G1Point::fromAffine(g1Generator());
        const G1Point expected = -timesParameterAbs(timesParameterAbs(generator));
        const G1Point mapped =
            G1Point::fromCoordinates(generator.x() * kCubeRoot, generator.y(), generator.z());
        return mapped == expected ? kCubeRoot : kCubeRoot.squared();
    }();
    return beta;
}

struct PsiCoefficients {
    Fp2 x;
    Fp2 y;
};

const PsiCoefficients& psiCoefficients() {
    static const PsiCoefficients coefficients{frobeniusGamma()[2].inverse(),
                                              frobeniusGamma()[3].inverse()};
    return coefficients;
}

} // namespace

template <class Curve> JacobianPoint<Curve> timesParameterAbs(const JacobianPoint<Curve>& point) {
    JacobianPoint<Curve> result = point;
    for (int bit = 62; bit >= 0; --bit) {
        result = result.doubled();
        if (((curve::kParameterAbs >> bit) & 1U) != 0) {
            result += point;
        }
    }
    return result;
}

template G1Point timesParameterAbs(const G1Point&);
template G2Point timesParameterAbs(const G2Point&);

G1Point applyPhi(const G1Point& point) {
    return G1Point::fromCoordinates(point.x() * phiCoefficient(), point.y(), point.z());
}

G2Point applyPsi(const G2Point& point) {
    // In Jacobian coordinates conj(x) = conj(X) / conj(Z)^2, so Z is conjugated as well.
    const auto& coefficients = psiCoefficients();
    return G2Point::fromCoordinates(point.x().conjugate() * coefficients.x,
                                    point.y().conjugate() * coefficients.y, point.z().conjugate());
}

bool isInG1(const G1Affine& point) {
    if (point.infinity) {
        return true;
    }
    const G1Point p = G1Point::fromAffine(point);
    if (!p.isOnCurve()) {
        return false;
    }
    return applyPhi(p) == -timesParameterAbs(timesParameterAbs(p));
}

bool isInG2(const G2Affine& point) {
    if (point.infinity) {
        return true;
    }
    const G2Point q = G2Point::fromAffine(point);
    if (!q.isOnCurve()) {
        return false;
    }
    return applyPsi(q) == -timesParameterAbs(q);
}

} // namespace ic::bls
