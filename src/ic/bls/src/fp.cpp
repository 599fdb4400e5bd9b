#include "ic/bls/fp.h"

namespace ic::bls {

namespace {

constexpr WideUint<6> kSqrtExponent =
    (curve::kFieldModulus + WideUint<6>::fromU64(1)).shiftedRight(2);
constexpr WideUint<6> kHalfModulus = curve::kFieldModulus.shiftedRight(1); // (p - 1) / 2

WideUint<6> readBigEndian48(std::span<const std::uint8_t, Fp::kByteSize> bytes) {
    WideUint<6> value;
    for (std::size_t i = 0; i < Fp::kByteSize; ++i) {
        const std::size_t fromEnd = Fp::kByteSize - 1 - i;
        value.limbs[fromEnd / 8] |= std::uint64_t{bytes[i]} << (8 * (fromEnd % 8));
    }
    return value;
}

} // namespace

std::optional<Fp> Fp::fromBigEndian(std::span<const std::uint8_t, kByteSize> bytes) {
    const WideUint<6> value = readBigEndian48(bytes);
    if (!(value < curve::kFieldModulus)) {
        return std::nullopt;
    }
    return fromMontgomery(montgomery::toMontgomery(value.limbs));
}

Fp Fp::fromBigEndianReduced(std::span<const std::uint8_t, 64> bytes) {
    // Split into two 256-bit halves (each below p) and fold: high * 2^256 + low.
    std::array<std::uint8_t, kByteSize> high{};
    std::array<std::uint8_t, kByteSize> low{};
    for (std::size_t i = 0; i < 32; ++i) {
        high[16 + i] = bytes[i];
        low[16 + i] = bytes[32 + i];
    }
    const Fp highValue = fromMontgomery(montgomery::toMontgomery(readBigEndian48(high).limbs));
    const Fp lowValue = fromMontgomery(montgomery::toMontgomery(readBigEndian48(low).limbs));
    constexpr Fp twoTo256 = [] {
        Fp value = Fp::one();
        for (int i = 0; i < 256; ++i) {
            value = value.doubled();
        }
        return value;
    }();
    return highValue * twoTo256 + lowValue;
}

std::array<std::uint8_t, Fp::kByteSize> Fp::toBigEndian() const {
    const WideUint<6> value = toCanonical();
    std::array<std::uint8_t, kByteSize> out{};
    for (std::size_t i = 0; i < kByteSize; ++i) {
        const std::size_t fromEnd = kByteSize - 1 - i;
        out[i] = static_cast<std::uint8_t>(value.limbs[fromEnd / 8] >> (8 * (fromEnd % 8)));
    }
    return out;
}

namespace {

using montgomery::Limbs;

bool isOne(const Limbs& value) {
    return value == Limbs{1, 0, 0, 0, 0, 0};
}

void shiftRightOnce(Limbs& value) {
    for (std::size_t i = 0; i < 5; ++i) {
        value[i] = (value[i] >> 1) | (value[i + 1] << 63);
    }
    value[5] >>= 1;
}

bool lessThan(const Limbs& a, const Limbs& b) {
    for (std::size_t i = 6; i-- > 0;) {
        if (a[i] != b[i]) {
            return a[i] < b[i];
        }
    }
    return false;
}

void subtractInPlace(Limbs& a, const Limbs& b) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        a[i] = montgomery::subtractWithBorrow(a[i], b[i], borrow);
    }
}

// value / 2 mod p for value < p.
void halveModulo(Limbs& value) {
    if ((value[0] & 1U) != 0) {
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < 6; ++i) {
            value[i] = montgomery::addWithCarry(value[i], montgomery::kModulus[i], carry);
        }
    }
    shiftRightOnce(value);
}

} // namespace

Fp Fp::inverse() const {
    if (isZero()) {
        return zero();
    }
    // Binary extended Euclid on the canonical value, keeping x1 a = u and x2 a = v (mod p).
    // It runs in variable time, which is fine: only public values are inverted here.
    Limbs u = montgomery::fromMontgomery(m_value);
    Limbs v = montgomery::kModulus;
    Limbs x1{1, 0, 0, 0, 0, 0};
    Limbs x2{};
    while (!isOne(u) && !isOne(v)) {
        while ((u[0] & 1U) == 0) {
            shiftRightOnce(u);
            halveModulo(x1);
        }
        while ((v[0] & 1U) == 0) {
            shiftRightOnce(v);
            halveModulo(x2);
        }
        if (lessThan(u, v)) {
            subtractInPlace(v, u);
            x2 = montgomery::subtract(x2, x1);
        } else {
            subtractInPlace(u, v);
            x1 = montgomery::subtract(x1, x2);
        }
    }
    return fromMontgomery(montgomery::toMontgomery(isOne(u) ? x1 : x2));
}

std::optional<Fp> Fp::sqrt() const {
    const Fp candidate = pow(kSqrtExponent);
    if (candidate.squared() != *this) {
        return std::nullopt;
    }
    return candidate;
}

bool Fp::sgn0() const {
    return (toCanonical().limbs[0] & 1U) != 0;
}

bool Fp::isLexicographicallyLargest() const {
    return kHalfModulus < toCanonical();
}

} // namespace ic::bls
