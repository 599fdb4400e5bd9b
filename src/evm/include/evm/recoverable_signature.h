#pragma once

#include "evm/address.h"

#include <QByteArrayView>

#include <array>

namespace evm {

// A secp256k1 ECDSA signature (r, s) with the recovery id that selects the signer's public key
// among the candidates (0 or 1 for the signatures this library makes).
struct RecoverableSignature {
    std::array<unsigned char, 32> r{};
    std::array<unsigned char, 32> s{};
    int recoveryId = 0;

    // The address whose key made this signature over the 32-byte digest. Throws
    // Error(InvalidArgument) when the signature is malformed or no key matches.
    Address recoverSigner(QByteArrayView digest) const;

    friend bool operator==(const RecoverableSignature&, const RecoverableSignature&) = default;
};

} // namespace evm
