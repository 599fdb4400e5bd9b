#pragma once

#include <cstdint>
#include <span>

namespace ic::bls {

// Verifies a BLS signature of the Internet Computer's scheme: signature in G1
// (48-byte compressed, ZCash encoding), public key in G2 (96-byte compressed),
// hash-to-curve BLS_SIG_BLS12381G1_XMD:SHA-256_SSWU_RO_NUL_. Returns false for any
// malformed encoding, point off the curve or outside the prime-order subgroup.
bool verifySignature(std::span<const std::uint8_t> publicKeyG2,
                     std::span<const std::uint8_t> message,
                     std::span<const std::uint8_t> signatureG1);

} // namespace ic::bls
