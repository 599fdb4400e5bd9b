#include "ic/bls/bls12_381.h"

#include "ic/bls/hash_to_g1.h"
#include "ic/bls/pairing.h"
#include "ic/bls/point_encoding.h"
#include "ic/bls/prepared_key_cache.h"
#include "ic/bls/subgroup_check.h"

#include <array>

namespace ic::bls {

namespace {

bool verifyOrThrow(std::span<const std::uint8_t> publicKeyG2, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signatureG1) {
    // The identity is refused for both: with it any message would verify.
    const auto signature = encoding::decodeG1(signatureG1);
    if (!signature || signature->infinity || !isInG1(*signature)) {
        return false;
    }
    static PreparedKeyCache keys;
    const auto publicKey = keys.prepare(publicKeyG2);
    if (!publicKey) {
        return false;
    }
    const auto hashed = hashToG1(message, kIcSignatureDst);
    if (!hashed) {
        return false;
    }
    // e(sig, g2) == e(H(m), pk)  <=>  e(sig, -g2) e(H(m), pk) == 1
    static const G2Prepared negatedGenerator(g2Generator().negated());
    const std::array<PreparedPairingInput, 2> pairs{{
        {*signature, &negatedGenerator},
        {*hashed, publicKey.get()},
    }};
    return pairingProductIsOne(pairs);
}

} // namespace

bool verifySignature(std::span<const std::uint8_t> publicKeyG2,
                     std::span<const std::uint8_t> message,
                     std::span<const std::uint8_t> signatureG1) {
    try {
        return verifyOrThrow(publicKeyG2, message, signatureG1);
    } catch (...) {
        // Only allocation can fail here; a verifier that cannot run does not accept.
        return false;
    }
}

} // namespace ic::bls
