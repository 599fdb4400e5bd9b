#pragma once

#include "ic/bls/fp2.h"
#include "ic/bls/g2.h"

#include <vector>

namespace ic::bls {

// A line of the Miller loop through multiples of Q, to be evaluated at P = (xP, yP) as
// constant + xCoefficient xP v + yCoefficient yP v w (scaled by an F_p^2 factor that the
// final exponentiation removes).
struct MillerLine {
    Fp2 constant;
    Fp2 xCoefficient;
    Fp2 yCoefficient;
};

// The Miller loop's lines for one point of G2, in loop order. They depend on Q alone, so a
// fixed point such as the generator is prepared once and reused.
class G2Prepared {
public:
    // q must be in G2; the point at infinity prepares no lines.
    explicit G2Prepared(const G2Affine& q);

    bool isInfinity() const { return m_lines.empty(); }
    const std::vector<MillerLine>& lines() const { return m_lines; }

private:
    std::vector<MillerLine> m_lines;
};

} // namespace ic::bls
