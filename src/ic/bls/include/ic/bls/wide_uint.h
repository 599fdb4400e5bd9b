#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ic::bls {

__extension__ typedef unsigned __int128 UInt128;

// Fixed-width unsigned integer of N 64-bit limbs (least significant first), usable in
// constant expressions. It derives the curve constants and holds exponents and scalars;
// the field arithmetic itself lives in Fp.
template <std::size_t N> struct WideUint {
    std::array<std::uint64_t, N> limbs{};

    static constexpr WideUint fromU64(std::uint64_t value) {
        WideUint out;
        out.limbs[0] = value;
        return out;
    }

    // Big-endian hexadecimal digits, optional "0x" prefix. Overlong input is a programming
    // error and fails constant evaluation.
    static constexpr WideUint fromHex(std::string_view hex) {
        if (hex.size() >= 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) {
            hex.remove_prefix(2);
        }
        WideUint out;
        std::size_t bitPosition = 0;
        for (std::size_t i = hex.size(); i-- > 0;) {
            const std::uint64_t digit = hexDigit(hex[i]);
            if (digit != 0 && bitPosition / 64 >= N) {
                throw "hex constant does not fit";
            }
            if (bitPosition / 64 < N) {
                out.limbs[bitPosition / 64] |= digit << (bitPosition % 64);
            }
            bitPosition += 4;
        }
        return out;
    }

    template <std::size_t M> constexpr WideUint<M> resized() const {
        WideUint<M> out;
        for (std::size_t i = 0; i < N; ++i) {
            if (i < M) {
                out.limbs[i] = limbs[i];
            } else if (limbs[i] != 0) {
                throw "value does not fit";
            }
        }
        return out;
    }

    constexpr bool isZero() const {
        for (auto limb : limbs) {
            if (limb != 0) {
                return false;
            }
        }
        return true;
    }

    constexpr bool bit(std::size_t index) const {
        return index / 64 < N && ((limbs[index / 64] >> (index % 64)) & 1U) != 0;
    }

    constexpr std::size_t bitLength() const {
        for (std::size_t i = N; i-- > 0;) {
            if (limbs[i] != 0) {
                return i * 64 + 64 - static_cast<std::size_t>(__builtin_clzll(limbs[i]));
            }
        }
        return 0;
    }

    friend constexpr bool operator==(const WideUint&, const WideUint&) = default;

    friend constexpr bool operator<(const WideUint& a, const WideUint& b) {
        for (std::size_t i = N; i-- > 0;) {
            if (a.limbs[i] != b.limbs[i]) {
                return a.limbs[i] < b.limbs[i];
            }
        }
        return false;
    }

    // Wrapping addition and subtraction modulo 2^(64N); callers keep values in range.
    friend constexpr WideUint operator+(const WideUint& a, const WideUint& b) {
        WideUint out;
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < N; ++i) {
            const UInt128 sum = UInt128{a.limbs[i]} + b.limbs[i] + carry;
            out.limbs[i] = static_cast<std::uint64_t>(sum);
            carry = static_cast<std::uint64_t>(sum >> 64);
        }
        return out;
    }

    friend constexpr WideUint operator-(const WideUint& a, const WideUint& b) {
        WideUint out;
        std::uint64_t borrow = 0;
        for (std::size_t i = 0; i < N; ++i) {
            const UInt128 difference = UInt128{a.limbs[i]} - b.limbs[i] - borrow;
            out.limbs[i] = static_cast<std::uint64_t>(difference);
            borrow = static_cast<std::uint64_t>(difference >> 127);
        }
        return out;
    }

    template <std::size_t M> constexpr WideUint<N + M> times(const WideUint<M>& other) const {
        WideUint<N + M> out;
        for (std::size_t i = 0; i < N; ++i) {
            std::uint64_t carry = 0;
            for (std::size_t j = 0; j < M; ++j) {
                const UInt128 product =
                    UInt128{limbs[i]} * other.limbs[j] + out.limbs[i + j] + carry;
                out.limbs[i + j] = static_cast<std::uint64_t>(product);
                carry = static_cast<std::uint64_t>(product >> 64);
            }
            out.limbs[i + M] = carry;
        }
        return out;
    }

    struct SmallDivision;

    constexpr SmallDivision dividedBy(std::uint64_t divisor) const;

    constexpr WideUint shiftedRight(std::size_t bits) const {
        WideUint out;
        const std::size_t limbShift = bits / 64;
        const std::size_t bitShift = bits % 64;
        for (std::size_t i = 0; i + limbShift < N; ++i) {
            out.limbs[i] = limbs[i + limbShift] >> bitShift;
            if (bitShift != 0 && i + limbShift + 1 < N) {
                out.limbs[i] |= limbs[i + limbShift + 1] << (64 - bitShift);
            }
        }
        return out;
    }

private:
    static constexpr std::uint64_t hexDigit(char c) {
        if (c >= '0' && c <= '9') {
            return static_cast<std::uint64_t>(c - '0');
        }
        if (c >= 'a' && c <= 'f') {
            return static_cast<std::uint64_t>(c - 'a' + 10);
        }
        if (c >= 'A' && c <= 'F') {
            return static_cast<std::uint64_t>(c - 'A' + 10);
        }
        throw "not a hex digit";
    }
};

template <std::size_t N> struct WideUint<N>::SmallDivision {
    WideUint<N> quotient;
    std::uint64_t remainder = 0;
};

template <std::size_t N>
constexpr typename WideUint<N>::SmallDivision WideUint<N>::dividedBy(std::uint64_t divisor) const {
    SmallDivision result;
    UInt128 remainder = 0;
    for (std::size_t i = N; i-- > 0;) {
        const UInt128 current = (remainder << 64) | limbs[i];
        result.quotient.limbs[i] = static_cast<std::uint64_t>(current / divisor);
        remainder = current % divisor;
    }
    result.remainder = static_cast<std::uint64_t>(remainder);
    return result;
}

} // namespace ic::bls
