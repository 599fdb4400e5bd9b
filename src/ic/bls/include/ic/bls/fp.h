#pragma once

#include "ic/bls/curve_parameters.h"
#include "ic/bls/montgomery_limbs.h"
#include "ic/bls/wide_uint.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ic::bls {

// An element of the base field F_p, kept in Montgomery form.
class Fp {
public:
    static constexpr std::size_t kByteSize = 48;

    constexpr Fp() = default;

    static constexpr Fp zero() { return {}; }
    static constexpr Fp one() { return fromMontgomery(montgomery::kOne); }
    static constexpr Fp fromU64(std::uint64_t value) {
        return fromCanonical(WideUint<6>::fromU64(value));
    }
    // value must be below p (checked during constant evaluation).
    static constexpr Fp fromCanonical(const WideUint<6>& value) {
        if (!(value < curve::kFieldModulus)) {
            throw "field element out of range";
        }
        return fromMontgomery(montgomery::toMontgomery(value.limbs));
    }
    static constexpr Fp fromHex(std::string_view hex) {
        return fromCanonical(WideUint<6>::fromHex(hex));
    }

    // 48 bytes, big endian; nothing for a value not below p.
    static std::optional<Fp> fromBigEndian(std::span<const std::uint8_t, kByteSize> bytes);
    // 64 bytes, big endian, reduced modulo p (hash_to_field).
    static Fp fromBigEndianReduced(std::span<const std::uint8_t, 64> bytes);

    constexpr WideUint<6> toCanonical() const {
        WideUint<6> out;
        out.limbs = montgomery::fromMontgomery(m_value);
        return out;
    }
    std::array<std::uint8_t, kByteSize> toBigEndian() const;

    constexpr bool isZero() const { return m_value == montgomery::Limbs{}; }

    // The Montgomery representation x R mod p, for arithmetic with delayed reduction.
    constexpr const montgomery::Limbs& montgomeryLimbs() const { return m_value; }
    static constexpr Fp fromMontgomeryLimbs(const montgomery::Limbs& limbs) {
        return fromMontgomery(limbs);
    }

    friend constexpr bool operator==(const Fp&, const Fp&) = default;

    friend constexpr Fp operator+(const Fp& a, const Fp& b) {
        return fromMontgomery(montgomery::add(a.m_value, b.m_value));
    }
    friend constexpr Fp operator-(const Fp& a, const Fp& b) {
        return fromMontgomery(montgomery::subtract(a.m_value, b.m_value));
    }
    friend constexpr Fp operator*(const Fp& a, const Fp& b) {
        return fromMontgomery(montgomery::multiply(a.m_value, b.m_value));
    }
    friend constexpr Fp operator-(const Fp& a) { return zero() - a; }

    constexpr Fp& operator+=(const Fp& other) { return *this = *this + other; }
    constexpr Fp& operator-=(const Fp& other) { return *this = *this - other; }
    constexpr Fp& operator*=(const Fp& other) { return *this = *this * other; }

    constexpr Fp squared() const { return *this * *this; }
    constexpr Fp doubled() const { return *this + *this; }

    template <std::size_t N> constexpr Fp pow(const WideUint<N>& exponent) const;

    // Multiplicative inverse; zero maps to zero (inv0 of RFC 9380).
    Fp inverse() const;
    // Some square root when one exists.
    std::optional<Fp> sqrt() const;
    // Parity of the canonical value (sgn0 of RFC 9380).
    bool sgn0() const;
    // Whether the canonical value exceeds (p - 1) / 2: the ZCash sign convention.
    bool isLexicographicallyLargest() const;

private:
    static constexpr Fp fromMontgomery(const montgomery::Limbs& limbs) {
        Fp out;
        out.m_value = limbs;
        return out;
    }

    montgomery::Limbs m_value{};
};

template <std::size_t N> constexpr Fp Fp::pow(const WideUint<N>& exponent) const {
    // Fixed 4-bit windows, most significant first.
    std::array<Fp, 16> table{};
    table[0] = one();
    for (std::size_t i = 1; i < 16; ++i) {
        table[i] = table[i - 1] * *this;
    }
    Fp result = one();
    const std::size_t windows = (exponent.bitLength() + 3) / 4;
    for (std::size_t w = windows; w-- > 0;) {
        for (int s = 0; s < 4; ++s) {
            result = result.squared();
        }
        const auto digit =
            static_cast<std::size_t>((exponent.limbs[(w * 4) / 64] >> ((w * 4) % 64)) & 0xF);
        if (digit != 0) {
            result *= table[digit];
        }
    }
    return result;
}

} // namespace ic::bls
