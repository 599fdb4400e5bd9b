// ic::bls::verifySignature on arbitrary bytes: the first 96 bytes are the public key, the
// next 48 the signature and the rest the message; shorter inputs give short key or
// signature encodings, which must be refused like any other malformed input.
#include "ic/bls/bls12_381.h"
#include "ic/bls/point_encoding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    const std::size_t keySize = std::min<std::size_t>(size, ic::bls::encoding::kG2CompressedSize);
    const auto key = input.first(keySize);
    const auto rest = input.subspan(keySize);
    const std::size_t signatureSize =
        std::min<std::size_t>(rest.size(), ic::bls::encoding::kG1CompressedSize);
    const auto signature = rest.first(signatureSize);
    const auto message = rest.subspan(signatureSize);

    const bool valid = ic::bls::verifySignature(key, message, signature);
    // Anything that verifies has well-formed points.
    if (valid && (!ic::bls::encoding::decodeG2(key) || !ic::bls::encoding::decodeG1(signature))) {
        __builtin_trap();
    }
    return 0;
}
