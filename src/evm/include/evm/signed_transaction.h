#pragma once

#include "evm/address.h"
#include "evm/legacy_transaction.h"
#include "evm/uint256.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace evm {

// A signed legacy transaction: what eth_sendRawTransaction takes.
class SignedTransaction {
public:
    SignedTransaction(LegacyTransaction transaction, Uint256 v, Uint256 r, Uint256 s);

    // Decodes a signed legacy transaction (an RLP list of nine canonical fields). Throws
    // Error(Rlp) on malformed data.
    static SignedTransaction decode(QByteArrayView raw);

    const LegacyTransaction& transaction() const noexcept { return m_transaction; }
    const Uint256& v() const noexcept { return m_v; }
    const Uint256& r() const noexcept { return m_r; }
    const Uint256& s() const noexcept { return m_s; }

    // The EIP-155 chain id encoded in v, or nothing for a pre-EIP-155 signature (v 27 or 28).
    // Throws Error(InvalidArgument) when v is neither form.
    std::optional<quint64> chainId() const;

    // The RLP encoding, as sent to the node.
    QByteArray raw() const;
    // The transaction hash: Keccak-256 of raw().
    QByteArray hash() const;
    // The signer, recovered from the signature. Throws Error(InvalidArgument) when the
    // signature does not verify.
    Address sender() const;

    friend bool operator==(const SignedTransaction&, const SignedTransaction&) = default;

private:
    LegacyTransaction m_transaction;
    Uint256 m_v;
    Uint256 m_r;
    Uint256 m_s;
};

} // namespace evm
