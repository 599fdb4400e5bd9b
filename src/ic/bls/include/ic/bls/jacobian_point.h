#pragma once

#include "ic/bls/affine_point.h"
#include "ic/bls/wide_uint.h"

#include <cstddef>
#include <cstdint>

namespace ic::bls {

// A point of y^2 = x^3 + b (Curve::b(), a = 0) in Jacobian coordinates:
// (X, Y, Z) stands for (X / Z^2, Y / Z^3); Z = 0 is the point at infinity.
template <class Curve> class JacobianPoint {
public:
    using Field = typename Curve::Field;
    using Affine = AffinePoint<Field>;

    constexpr JacobianPoint() = default;

    static constexpr JacobianPoint fromCoordinates(const Field& x, const Field& y, const Field& z) {
        JacobianPoint point;
        point.m_x = x;
        point.m_y = y;
        point.m_z = z;
        return point;
    }

    static constexpr JacobianPoint fromAffine(const Affine& point) {
        if (point.infinity) {
            return {};
        }
        return fromCoordinates(point.x, point.y, Field::one());
    }

    constexpr const Field& x() const { return m_x; }
    constexpr const Field& y() const { return m_y; }
    constexpr const Field& z() const { return m_z; }

    constexpr bool isInfinity() const { return m_z.isZero(); }

    constexpr JacobianPoint operator-() const { return fromCoordinates(m_x, -m_y, m_z); }

    JacobianPoint doubled() const {
        // S = 4 X Y^2, M = 3 X^2, X' = M^2 - 2 S, Y' = M (S - X') - 8 Y^4, Z' = 2 Y Z.
        const Field xx = m_x.squared();
        const Field yy = m_y.squared();
        const Field yyyy = yy.squared();
        const Field s = ((m_x + yy).squared() - xx - yyyy).doubled();
        const Field m = xx.doubled() + xx;
        const Field x3 = m.squared() - s.doubled();
        const Field eightYyyy = yyyy.doubled().doubled().doubled();
        return fromCoordinates(x3, m * (s - x3) - eightYyyy, (m_y * m_z).doubled());
    }

    friend JacobianPoint operator+(const JacobianPoint& p, const JacobianPoint& q) {
        if (p.isInfinity()) {
            return q;
        }
        if (q.isInfinity()) {
            return p;
        }
        const Field z1z1 = p.m_z.squared();
        const Field z2z2 = q.m_z.squared();
        const Field u1 = p.m_x * z2z2;
        const Field u2 = q.m_x * z1z1;
        const Field s1 = p.m_y * q.m_z * z2z2;
        const Field s2 = q.m_y * p.m_z * z1z1;
        return combine(u1, s1, u2, s2, p, p.m_z * q.m_z);
    }

    // Mixed addition with an affine point.
    JacobianPoint plusAffine(const Affine& q) const {
        if (q.infinity) {
            return *this;
        }
        if (isInfinity()) {
            return fromAffine(q);
        }
        const Field z1z1 = m_z.squared();
        return combine(m_x, m_y, q.x * z1z1, q.y * m_z * z1z1, *this, m_z);
    }

    JacobianPoint& operator+=(const JacobianPoint& other) { return *this = *this + other; }

    template <std::size_t N> JacobianPoint times(const WideUint<N>& scalar) const {
        JacobianPoint result;
        for (std::size_t i = scalar.bitLength(); i-- > 0;) {
            result = result.doubled();
            if (scalar.bit(i)) {
                result += *this;
            }
        }
        return result;
    }

    JacobianPoint times(std::uint64_t scalar) const { return times(WideUint<1>::fromU64(scalar)); }

    Affine toAffine() const {
        if (isInfinity()) {
            return Affine::pointAtInfinity();
        }
        const Field zInverse = m_z.inverse();
        const Field zInverseSquared = zInverse.squared();
        return {m_x * zInverseSquared, m_y * zInverseSquared * zInverse, false};
    }

    // Y^2 = X^3 + b Z^6.
    bool isOnCurve() const {
        if (isInfinity()) {
            return true;
        }
        const Field z2 = m_z.squared();
        const Field z6 = z2.squared() * z2;
        return m_y.squared() == m_x.squared() * m_x + Curve::b() * z6;
    }

    friend bool operator==(const JacobianPoint& p, const JacobianPoint& q) {
        if (p.isInfinity() || q.isInfinity()) {
            return p.isInfinity() == q.isInfinity();
        }
        const Field z1z1 = p.m_z.squared();
        const Field z2z2 = q.m_z.squared();
        return p.m_x * z2z2 == q.m_x * z1z1 && p.m_y * z2z2 * q.m_z == q.m_y * z1z1 * p.m_z;
    }

private:
    // Sum of two finite points given as U1 = x1 Z^2.., S1 = y1 Z^3.. over the common
    // denominator zProduct; falls back to doubling or infinity when x coordinates meet.
    static JacobianPoint combine(const Field& u1, const Field& s1, const Field& u2, const Field& s2,
                                 const JacobianPoint& first, const Field& zProduct) {
        const Field h = u2 - u1;
        const Field r = s2 - s1;
        if (h.isZero()) {
            return r.isZero() ? first.doubled() : JacobianPoint{};
        }
        const Field hh = h.squared();
        const Field hhh = hh * h;
        const Field v = u1 * hh;
        const Field x3 = r.squared() - hhh - v.doubled();
        return fromCoordinates(x3, r * (v - x3) - s1 * hhh, zProduct * h);
    }

    Field m_x{};
    Field m_y = Field::one();
    Field m_z{};
};

} // namespace ic::bls
