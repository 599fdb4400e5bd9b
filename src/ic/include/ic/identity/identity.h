#pragma once

#include "ic/cbor/cbor_value.h"
#include "ic/principal/principal.h"

#include <QByteArray>

#include <optional>

namespace ic {

// Who signs requests: the sender principal, the public key and delegations that go
// into a request's envelope, and the signature over the request id.
class Identity {
public:
    virtual ~Identity() = default;

    virtual Principal principal() const = 0;
    // DER public key for "sender_pubkey"; none for the anonymous identity.
    virtual std::optional<QByteArray> senderPublicKey() const = 0;
    // Signature for "sender_sig" over the given bytes (domain separator and request id).
    virtual QByteArray sign(QByteArrayView message) const = 0;
    // The "sender_delegation" array, when the identity acts through delegations.
    virtual std::optional<cbor::Value> senderDelegation() const { return std::nullopt; }
};

} // namespace ic
