#pragma once

#include "ic/bls/g1.h"
#include "ic/bls/g2.h"

// Prime-order subgroup membership through the curve endomorphisms: a point of E is in G1
// exactly when phi(P) = [-x^2] P, a point of E' is in G2 exactly when psi(Q) = [x] Q
// (M. Scott, "A note on group membership tests for G1, G2 and GT on BLS pairing-friendly
// curves", 2021).
namespace ic::bls {

bool isInG1(const G1Affine& point);
bool isInG2(const G2Affine& point);

// phi(x, y) = (beta x, y) with beta the cube root of unity for which phi acts as [-x^2]
// on G1.
G1Point applyPhi(const G1Point& point);
// psi = untwist, Frobenius, twist: psi(x, y) = (conj(x) / xi^((p-1)/3), conj(y) / xi^((p-1)/2)).
G2Point applyPsi(const G2Point& point);

// [|x|] P for the curve parameter x, by double-and-add over its six set bits.
template <class Curve> JacobianPoint<Curve> timesParameterAbs(const JacobianPoint<Curve>& point);

} // namespace ic::bls
