#include "ic/bls/point_encoding.h"

#include <algorithm>

namespace ic::bls::encoding {

namespace {

constexpr std::uint8_t kCompressedFlag = 0x80;
constexpr std::uint8_t kInfinityFlag = 0x40;
constexpr std::uint8_t kSignFlag = 0x20;
constexpr std::uint8_t kFlagMask = kCompressedFlag | kInfinityFlag | kSignFlag;

struct Header {
    bool infinity = false;
    bool sign = false;
};

// Validates the flag bits; for infinity, every other bit must be zero.
std::optional<Header> readHeader(std::span<const std::uint8_t> bytes) {
    const std::uint8_t first = bytes[0];
    if ((first & kCompressedFlag) == 0) {
        return std::nullopt;
    }
    Header header{(first & kInfinityFlag) != 0, (first & kSignFlag) != 0};
    if (header.infinity) {
        const bool restIsZero =
            (first & ~kFlagMask) == 0 &&
            std::all_of(bytes.begin() + 1, bytes.end(), [](std::uint8_t b) { return b == 0; });
        if (header.sign || !restIsZero) {
            return std::nullopt;
        }
    }
    return header;
}

std::optional<Fp> readCoordinate(std::span<const std::uint8_t> bytes, bool clearFlags) {
    std::array<std::uint8_t, Fp::kByteSize> copy{};
    std::copy_n(bytes.begin(), Fp::kByteSize, copy.begin());
    if (clearFlags) {
        copy[0] &= static_cast<std::uint8_t>(~kFlagMask);
    }
    return Fp::fromBigEndian(copy);
}

template <class Field>
std::optional<AffinePoint<Field>> pointFromX(const Field& x, const Field& b, bool sign) {
    const auto y = (x.squared() * x + b).sqrt();
    if (!y) {
        return std::nullopt;
    }
    if (y->isZero() && sign) {
        return std::nullopt;
    }
    const Field chosen = y->isLexicographicallyLargest() == sign ? *y : -*y;
    return AffinePoint<Field>{x, chosen, false};
}

std::uint8_t flagsFor(bool infinity, bool sign) {
    return static_cast<std::uint8_t>(kCompressedFlag | (infinity ? kInfinityFlag : 0) |
                                     (sign ? kSignFlag : 0));
}

} // namespace

std::optional<G1Affine> decodeG1(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != kG1CompressedSize) {
        return std::nullopt;
    }
    const auto header = readHeader(bytes);
    if (!header) {
        return std::nullopt;
    }
    if (header->infinity) {
        return G1Affine::pointAtInfinity();
    }
    const auto x = readCoordinate(bytes, true);
    if (!x) {
        return std::nullopt;
    }
    return pointFromX(*x, G1Curve::b(), header->sign);
}

std::optional<G2Affine> decodeG2(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != kG2CompressedSize) {
        return std::nullopt;
    }
    const auto header = readHeader(bytes);
    if (!header) {
        return std::nullopt;
    }
    if (header->infinity) {
        return G2Affine::pointAtInfinity();
    }
    const auto c1 = readCoordinate(bytes.first(Fp::kByteSize), true);
    const auto c0 = readCoordinate(bytes.subspan(Fp::kByteSize), false);
    if (!c0 || !c1) {
        return std::nullopt;
    }
    return pointFromX(Fp2{*c0, *c1}, G2Curve::b(), header->sign);
}

std::array<std::uint8_t, kG1CompressedSize> encodeG1(const G1Affine& point) {
    std::array<std::uint8_t, kG1CompressedSize> out{};
    if (point.infinity) {
        out[0] = flagsFor(true, false);
        return out;
    }
    out = point.x.toBigEndian();
    out[0] |= flagsFor(false, point.y.isLexicographicallyLargest());
    return out;
}

std::array<std::uint8_t, kG2CompressedSize> encodeG2(const G2Affine& point) {
    std::array<std::uint8_t, kG2CompressedSize> out{};
    if (point.infinity) {
        out[0] = flagsFor(true, false);
        return out;
    }
    const auto c1 = point.x.c1.toBigEndian();
    const auto c0 = point.x.c0.toBigEndian();
    std::copy(c1.begin(), c1.end(), out.begin());
    std::copy(c0.begin(), c0.end(), out.begin() + Fp::kByteSize);
    out[0] |= flagsFor(false, point.y.isLexicographicallyLargest());
    return out;
}

} // namespace ic::bls::encoding
