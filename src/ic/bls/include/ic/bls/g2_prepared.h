#pragma once

#include "ic/bls/g2.h"
#include "ic/bls/miller_line.h"

#include <vector>

namespace ic::bls {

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
