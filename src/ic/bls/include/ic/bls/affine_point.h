#pragma once

namespace ic::bls {

// A curve point in affine coordinates; the point at infinity has no coordinates.
template <class Field> struct AffinePoint {
    Field x;
    Field y;
    bool infinity = false;

    static constexpr AffinePoint pointAtInfinity() { return {Field{}, Field{}, true}; }

    constexpr AffinePoint negated() const { return infinity ? *this : AffinePoint{x, -y, false}; }

    friend constexpr bool operator==(const AffinePoint& a, const AffinePoint& b) {
        if (a.infinity || b.infinity) {
            return a.infinity == b.infinity;
        }
        return a.x == b.x && a.y == b.y;
    }
};

} // namespace ic::bls
