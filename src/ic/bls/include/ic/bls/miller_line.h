#pragma once

#include "ic/bls/fp2.h"

namespace ic::bls {

// A line of the Miller loop through multiples of Q, to be evaluated at P = (xP, yP) as
// constant + xCoefficient xP v + yCoefficient yP v w (scaled by an F_p^2 factor that the
// final exponentiation removes).
struct MillerLine {
    Fp2 constant;
    Fp2 xCoefficient;
    Fp2 yCoefficient;
};

} // namespace ic::bls
