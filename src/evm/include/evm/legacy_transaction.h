#pragma once

#include "evm/address.h"
#include "evm/uint256.h"

#include <QByteArray>

#include <optional>

namespace evm {

class PrivateKey;
class SignedTransaction;

// A legacy (type 0) transaction before signing.
struct LegacyTransaction {
    Uint256 nonce = 0;
    Uint256 gasPrice = 0;
    Uint256 gasLimit = 0;
    std::optional<Address> to; // absent for a contract creation
    Uint256 value = 0;
    QByteArray data;

    // The RLP list that EIP-155 signs: the six fields, then chainId, 0, 0.
    QByteArray signingPayload(quint64 chainId) const;
    // Keccak-256 of signingPayload().
    QByteArray signingHash(quint64 chainId) const;

    // Signs per EIP-155: v = chainId * 2 + 35 + recovery id.
    SignedTransaction sign(const PrivateKey& key, quint64 chainId) const;

    friend bool operator==(const LegacyTransaction&, const LegacyTransaction&) = default;
};

} // namespace evm
