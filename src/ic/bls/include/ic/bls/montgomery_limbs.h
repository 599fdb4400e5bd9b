#pragma once

#include "ic/bls/curve_parameters.h"
#include "ic/bls/wide_uint.h"

#include <array>
#include <cstdint>
#include <type_traits>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

// Six-limb Montgomery arithmetic modulo p with R = 2^384, written as constexpr functions
// so that field constants are converted at compile time.
namespace ic::bls::montgomery {

using Limbs = std::array<std::uint64_t, 6>;

inline constexpr Limbs kModulus = curve::kFieldModulus.limbs;

// Sums of two reduced values and the Montgomery result (below 2p) fit in six limbs.
static_assert(kModulus[5] < (std::uint64_t{1} << 62));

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

// Carry and borrow chains. At run time on x86-64 they use the carry-flag intrinsics, which
// compilers turn into add/adc chains; the portable form serves constant evaluation.
constexpr std::uint64_t addWithCarry(std::uint64_t a, std::uint64_t b, std::uint64_t& carry) {
#if defined(__x86_64__)
    if (!std::is_constant_evaluated()) {
        unsigned long long sum = 0;
        carry = _addcarry_u64(static_cast<unsigned char>(carry), a, b, &sum);
        return sum;
    }
#endif
    const std::uint64_t partial = a + b;
    const std::uint64_t sum = partial + carry;
    carry = static_cast<std::uint64_t>(partial < a) | static_cast<std::uint64_t>(sum < partial);
    return sum;
}

constexpr std::uint64_t subtractWithBorrow(std::uint64_t a, std::uint64_t b,
                                           std::uint64_t& borrow) {
#if defined(__x86_64__)
    if (!std::is_constant_evaluated()) {
        unsigned long long difference = 0;
        borrow = _subborrow_u64(static_cast<unsigned char>(borrow), a, b, &difference);
        return difference;
    }
#endif
    const std::uint64_t partial = a - b;
    const std::uint64_t difference = partial - borrow;
    borrow = static_cast<std::uint64_t>(a < b) | static_cast<std::uint64_t>(partial < borrow);
    return difference;
}

// value - p when value >= p, for value < 2p.
constexpr Limbs subtractModulusIfNeeded(const Limbs& value) {
    Limbs reduced{};
    std::uint64_t borrow = 0;
#pragma GCC unroll 12
    for (int i = 0; i < 6; ++i) {
        reduced[i] = subtractWithBorrow(value[i], kModulus[i], borrow);
    }
    return borrow != 0 ? value : reduced;
}

constexpr Limbs add(const Limbs& a, const Limbs& b) {
    // a + b < 2p < 2^382: no carry leaves the top limb.
    Limbs sum{};
    std::uint64_t carry = 0;
#pragma GCC unroll 12
    for (int i = 0; i < 6; ++i) {
        sum[i] = addWithCarry(a[i], b[i], carry);
    }
    return subtractModulusIfNeeded(sum);
}

constexpr Limbs subtract(const Limbs& a, const Limbs& b) {
    Limbs difference{};
    std::uint64_t borrow = 0;
#pragma GCC unroll 12
    for (int i = 0; i < 6; ++i) {
        difference[i] = subtractWithBorrow(a[i], b[i], borrow);
    }
    if (borrow == 0) {
        return difference;
    }
    std::uint64_t carry = 0;
#pragma GCC unroll 12
    for (int i = 0; i < 6; ++i) {
        difference[i] = addWithCarry(difference[i], kModulus[i], carry);
    }
    return difference;
}

// (c2, c1, c0) += a * b.
constexpr void multiplyAccumulate(std::uint64_t a, std::uint64_t b, std::uint64_t& c0,
                                  std::uint64_t& c1, std::uint64_t& c2) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (!std::is_constant_evaluated()) {
        // mul, add, adc, adc: compilers otherwise spill the 128-bit product to memory.
        std::uint64_t high = 0;
        asm("mulq %[b]\n\t"
            "addq %%rax, %[c0]\n\t"
            "adcq %%rdx, %[c1]\n\t"
            "adcq $0, %[c2]"
            : [c0] "+r"(c0), [c1] "+r"(c1), [c2] "+r"(c2), "+a"(a), "=d"(high)
            : [b] "r"(b)
            : "cc");
        return;
    }
#endif
    const UInt128 product = UInt128{a} * b;
    const auto low = static_cast<std::uint64_t>(product);
    auto high = static_cast<std::uint64_t>(product >> 64);
    c0 += low;
    high += static_cast<std::uint64_t>(c0 < low);
    c1 += high;
    c2 += static_cast<std::uint64_t>(c1 < high);
}

// a * b / R mod p for a, b < p: Montgomery multiplication in product-scanning form. Column
// k of the running sum holds the a_i b_j and m_i p_j with i + j = k; the m_i are chosen so
// that the six low columns vanish. A column sums at most 12 products, so three words suffice.
constexpr Limbs multiply(const Limbs& a, const Limbs& b) {
    Limbs m{};
    Limbs t{};
    std::uint64_t c0 = 0;
    std::uint64_t c1 = 0;
    std::uint64_t c2 = 0;
#pragma GCC unroll 12
    for (int k = 0; k < 6; ++k) {
#pragma GCC unroll 12
        for (int i = 0; i <= k; ++i) {
            multiplyAccumulate(a[i], b[k - i], c0, c1, c2);
        }
#pragma GCC unroll 12
        for (int i = 0; i < k; ++i) {
            multiplyAccumulate(m[i], kModulus[k - i], c0, c1, c2);
        }
        m[k] = c0 * kNegativeInverse;
        multiplyAccumulate(m[k], kModulus[0], c0, c1, c2);
        c0 = c1;
        c1 = c2;
        c2 = 0;
    }
#pragma GCC unroll 12
    for (int k = 6; k < 11; ++k) {
#pragma GCC unroll 12
        for (int i = k - 5; i < 6; ++i) {
            multiplyAccumulate(a[i], b[k - i], c0, c1, c2);
            multiplyAccumulate(m[i], kModulus[k - i], c0, c1, c2);
        }
        t[k - 6] = c0;
        c0 = c1;
        c1 = c2;
        c2 = 0;
    }
    t[5] = c0;
    return subtractModulusIfNeeded(t);
}

// Unreduced arithmetic for lazy reduction: a product of two six-limb values is kept as twelve
// limbs and reduced once after sums and differences of such products.
using WideLimbs = std::array<std::uint64_t, 12>;

// a + b without reduction, for a + b < 2^384.
constexpr Limbs addUnreduced(const Limbs& a, const Limbs& b) {
    Limbs sum{};
    std::uint64_t carry = 0;
#pragma GCC unroll 12
    for (int i = 0; i < 6; ++i) {
        sum[i] = addWithCarry(a[i], b[i], carry);
    }
    return sum;
}

// The full 768-bit product a * b (product scanning).
constexpr WideLimbs multiplyWide(const Limbs& a, const Limbs& b) {
    WideLimbs t{};
    std::uint64_t c0 = 0;
    std::uint64_t c1 = 0;
    std::uint64_t c2 = 0;
#pragma GCC unroll 12
    for (int k = 0; k < 11; ++k) {
        const int first = k < 6 ? 0 : k - 5;
        const int last = k < 6 ? k : 5;
#pragma GCC unroll 12
        for (int i = first; i <= last; ++i) {
            multiplyAccumulate(a[i], b[k - i], c0, c1, c2);
        }
        t[k] = c0;
        c0 = c1;
        c1 = c2;
        c2 = 0;
    }
    t[11] = c0;
    return t;
}

// a - b on twelve limbs; the borrow out is returned.
constexpr std::uint64_t subtractWideInPlace(WideLimbs& a, const WideLimbs& b) {
    std::uint64_t borrow = 0;
#pragma GCC unroll 12
    for (int i = 0; i < 12; ++i) {
        a[i] = subtractWithBorrow(a[i], b[i], borrow);
    }
    return borrow;
}

// a + p * 2^384 on twelve limbs (wrapping), to lift a negative difference of products.
constexpr void addModulusHighInPlace(WideLimbs& a) {
    std::uint64_t carry = 0;
#pragma GCC unroll 12
    for (int i = 0; i < 6; ++i) {
        a[6 + i] = addWithCarry(a[6 + i], kModulus[i], carry);
    }
}

// t / R mod p for t < p R (Montgomery reduction in product-scanning form).
constexpr Limbs reduce(const WideLimbs& t) {
    Limbs m{};
    Limbs out{};
    std::uint64_t c0 = 0;
    std::uint64_t c1 = 0;
    std::uint64_t c2 = 0;
    auto addWord = [&](std::uint64_t word) {
        c0 += word;
        const std::uint64_t carry = static_cast<std::uint64_t>(c0 < word);
        c1 += carry;
        c2 += static_cast<std::uint64_t>(c1 < carry);
    };
#pragma GCC unroll 12
    for (int k = 0; k < 6; ++k) {
        addWord(t[k]);
#pragma GCC unroll 12
        for (int i = 0; i < k; ++i) {
            multiplyAccumulate(m[i], kModulus[k - i], c0, c1, c2);
        }
        m[k] = c0 * kNegativeInverse;
        multiplyAccumulate(m[k], kModulus[0], c0, c1, c2);
        c0 = c1;
        c1 = c2;
        c2 = 0;
    }
#pragma GCC unroll 12
    for (int k = 6; k < 12; ++k) {
        addWord(t[k]);
#pragma GCC unroll 12
        for (int i = k - 5; i < 6; ++i) {
            multiplyAccumulate(m[i], kModulus[k - i], c0, c1, c2);
        }
        out[k - 6] = c0;
        c0 = c1;
        c1 = c2;
        c2 = 0;
    }
    return subtractModulusIfNeeded(out);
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
