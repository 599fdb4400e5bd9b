#pragma once

#include "ic/bls/g1.h"
#include "ic/bls/g2.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Compressed points in the ZCash format: big-endian x (for F_p^2 the c1 half first) with the
// top three bits of the first byte as flags: compressed (0x80), infinity (0x40) and sign
// (0x20, set when y is the lexicographically larger root).
namespace ic::bls::encoding {

inline constexpr std::size_t kG1CompressedSize = 48;
inline constexpr std::size_t kG2CompressedSize = 96;

// Nothing for a wrong length, an uncompressed or badly flagged encoding, x not below p or
// x without a point on the curve. The point at infinity decodes (callers decide on it).
// Subgroup membership is not checked here.
std::optional<G1Affine> decodeG1(std::span<const std::uint8_t> bytes);
std::optional<G2Affine> decodeG2(std::span<const std::uint8_t> bytes);

std::array<std::uint8_t, kG1CompressedSize> encodeG1(const G1Affine& point);
std::array<std::uint8_t, kG2CompressedSize> encodeG2(const G2Affine& point);

} // namespace ic::bls::encoding
