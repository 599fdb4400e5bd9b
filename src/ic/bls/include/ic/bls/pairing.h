#pragma once

#include "ic/bls/fp12.h"
#include "ic/bls/g1.h"
#include "ic/bls/g2.h"
#include "ic/bls/g2_prepared.h"

#include <span>

// The optimal ate pairing on BLS12-381.
namespace ic::bls {

struct PairingInput {
    G1Affine p;
    G2Affine q;
};

// A pair whose G2 point has its lines prepared; q must outlive the call.
struct PreparedPairingInput {
    G1Affine p;
    const G2Prepared* q = nullptr;
};

// Product of the Miller loops f_{x,Q}(P) over all pairs sharing one accumulator; pairs with
// a point at infinity contribute 1. Points must lie in G1 and G2.
Fp12 millerLoop(std::span<const PairingInput> pairs);
Fp12 millerLoop(std::span<const PreparedPairingInput> pairs);

// f^(3 (p^12 - 1) / r). The hard part uses 3 (p^4 - p^2 + 1) / r =
// (x - 1)^2 (x + p) (x^2 + p^2 - 1) + 3, so the result is the cube of the usual reduced
// pairing: still bilinear and non-degenerate, and equal to 1 exactly when the usual value is.
Fp12 finalExponentiation(const Fp12& f);

// e(P, Q) in the normalisation of finalExponentiation.
Fp12 pairing(const G1Affine& p, const G2Affine& q);

// Whether the product of e(P_i, Q_i) is 1, with a single final exponentiation.
bool pairingProductIsOne(std::span<const PairingInput> pairs);
bool pairingProductIsOne(std::span<const PreparedPairingInput> pairs);

} // namespace ic::bls
