#pragma once

#include "ic/bls/g1.h"

namespace ic::bls {

// E': y^2 = x^3 + A' x + B', 11-isogenous to E, the curve the simplified SWU map targets
// (RFC 9380, section 8.8.1).
struct IsogenousG1Curve {
    static constexpr Fp a() {
        return Fp::fromHex(
            "144698a3b8e9433d693a02c96d4982b0ea985383ee66a8d8e8981aefd881ac98936f8da0e0f"
            "97f5cf428082d584c1d");
    }
    static constexpr Fp b() {
        return Fp::fromHex(
            "12e2908d11688030018b12e8753eee3b2016c1f0f24f4070a0b9c14fcef35ef55a23215a316"
            "ceaa5d1cc48e98e172be0");
    }
};

// The 11-isogeny E' -> E of RFC 9380, appendix E.2. A point in its kernel (a zero
// denominator) maps to infinity.
G1Affine isogenyToG1Curve(const G1Affine& pointOnIsogenousCurve);

} // namespace ic::bls
