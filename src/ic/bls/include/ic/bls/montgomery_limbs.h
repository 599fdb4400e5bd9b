#pragma once

#include "ic/bls/curve_parameters.h"
#include "ic/bls/wide_uint.h"

#include <array>
#include <cstdint>

// Six-limb Montgomery arithmetic modulo p with R = 2^384, written as constexpr functions
// so that field constants are converted at compile time.
namespace ic::bls::montgomery {

using Limbs = std::array<std::uint64_t, 6>;

inline constexpr Limbs kModulus = curve::kFieldModulus.limbs;

// The multiplication below skips the final carry word; that is sound while the top limb
// of p leaves its highest bit clear with room to spare.
static_assert(kModulus[5] < (~std::uint64_t{0} >> 1) - 1);

// -p^-1 mod 2^64 by Newton iteration (each step doubles the correct low bits).
constexpr std::uint64_t computeNegativeInverse() {
    std::uint64_t inverse = 1;
    for (int i = 0; i < 7; ++i) {
        inverse *= 2 - kModulus[0] * inverse;
    }
    return ~inverse + 1;
}

inline constexpr std::uint64_t kNegativeInverse = computeNegativeInverse();
static_assert(kModulus[0] * kNegativeInverse == ~std::uint64_t{0});

constexpr Limbs subtractModulusIfNeeded(const Limbs& value) {
    Limbs reduced{};
    std::uint64_t borrow = 0;
    for (int i = 0; i < 6; ++i) {
        const UInt128 difference = UInt128{value[i]} - kModulus[i] - borrow;
        reduced[i] = static_cast<std::uint64_t>(difference);
        borrow = static_cast<std::uint64_t>(difference >> 127);
    }
    // borrow set: value < p, keep it.
    const std::uint64_t keepMask = ~std::uint64_t{0} * borrow;
    Limbs out{};
    for (int i = 0; i < 6; ++i) {
        out[i] = (value[i] & keepMask) | (reduced[i] & ~keepMask);
    }
    return out;
}

constexpr Limbs add(const Limbs& a, const Limbs& b) {
    Limbs sum{};
    std::uint64_t carry = 0;
    for (int i = 0; i < 6; ++i) {
        const UInt128 s = UInt128{a[i]} + b[i] + carry;
        sum[i] = static_cast<std::uint64_t>(s);
        carry = static_cast<std::uint64_t>(s >> 64);
    }
    return subtractModulusIfNeeded(sum);
}

constexpr Limbs subtract(const Limbs& a, const Limbs& b) {
    Limbs difference{};
    std::uint64_t borrow = 0;
    for (int i = 0; i < 6; ++i) {
        const UInt128 d = UInt128{a[i]} - b[i] - borrow;
        difference[i] = static_cast<std::uint64_t>(d);
        borrow = static_cast<std::uint64_t>(d >> 127);
    }
    const std::uint64_t addMask = ~std::uint64_t{0} * borrow;
    std::uint64_t carry = 0;
    for (int i = 0; i < 6; ++i) {
        const UInt128 s = UInt128{difference[i]} + (kModulus[i] & addMask) + carry;
        difference[i] = static_cast<std::uint64_t>(s);
        carry = static_cast<std::uint64_t>(s >> 64);
    }
    return difference;
}

// a * b / R mod p for a, b < p (coarsely interleaved operand scanning).
constexpr Limbs multiply(const Limbs& a, const Limbs& b) {
    Limbs t{};
    for (int i = 0; i < 6; ++i) {
        UInt128 product = UInt128{a[0]} * b[i] + t[0];
        std::uint64_t productCarry = static_cast<std::uint64_t>(product >> 64);
        const std::uint64_t low = static_cast<std::uint64_t>(product);
        const std::uint64_t m = low * kNegativeInverse;
        UInt128 reduction = UInt128{m} * kModulus[0] + low;
        std::uint64_t reductionCarry = static_cast<std::uint64_t>(reduction >> 64);
        for (int j = 1; j < 6; ++j) {
            product = UInt128{a[j]} * b[i] + t[j] + productCarry;
            productCarry = static_cast<std::uint64_t>(product >> 64);
            reduction =
                UInt128{m} * kModulus[j] + static_cast<std::uint64_t>(product) + reductionCarry;
            reductionCarry = static_cast<std::uint64_t>(reduction >> 64);
            t[j - 1] = static_cast<std::uint64_t>(reduction);
        }
        t[5] = productCarry + reductionCarry;
    }
    return subtractModulusIfNeeded(t);
}

// 2^(64 * 6 * k) mod p by repeated doubling: k = 1 gives R, k = 2 gives R^2.
constexpr Limbs computePowerOfR(int k) {
    Limbs value{1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 384 * k; ++i) {
        value = add(value, value);
    }
    return value;
}

inline constexpr Limbs kOne = computePowerOfR(1);
inline constexpr Limbs kRSquared = computePowerOfR(2);

constexpr Limbs toMontgomery(const Limbs& canonical) {
    return multiply(canonical, kRSquared);
}

constexpr Limbs fromMontgomery(const Limbs& value) {
    return multiply(value, Limbs{1, 0, 0, 0, 0, 0});
}

} // namespace ic::bls::montgomery
