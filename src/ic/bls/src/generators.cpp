#include "ic/bls/g1.h"
#include "ic/bls/g2.h"
#include "ic/bls/point_encoding.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace ic::bls {

namespace {

// The generators are kept as their published compressed encodings; y is recovered by
// decompression, which the tests compare with the published coordinates.
template <std::size_t N> constexpr std::array<std::uint8_t, N> bytesFromHex(std::string_view hex) {
    if (hex.size() != 2 * N) {
        throw "wrong encoding length";
    }
    std::array<std::uint8_t, N> out{};
    auto nibble = [](char c) {
        return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    };
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = static_cast<std::uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
    }
    return out;
}

constexpr auto kG1GeneratorCompressed = bytesFromHex<encoding::kG1CompressedSize>(
    "97f1d3a73197d7942695638c4fa9ac0fc3688c4f9774b905a14e3a3f171bac586c55e83ff97a1aeffb3af00adb"
    "22c6bb");

constexpr auto kG2GeneratorCompressed = bytesFromHex<encoding::kG2CompressedSize>(
    "93e02b6052719f607dacd3a088274f65596bd0d09920b61ab5da61bbdc7f5049334cf11213945d57e5ac7d055d"
    "042b7e024aa2b2f08f0a91260805272dc51051c6e47ad4fa403b02b4510b647ae3d1770bac0326a805bbefd480"
    "56c8c121bdb8");

} // namespace

const G1Affine& g1Generator() {
    static const G1Affine generator = *encoding::decodeG1(kG1GeneratorCompressed);
    return generator;
}

const G2Affine& g2Generator() {
    static const G2Affine generator = *encoding::decodeG2(kG2GeneratorCompressed);
    return generator;
}

} // namespace ic::bls
