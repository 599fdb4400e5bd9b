#pragma once

#include "ic/cbor/cbor_value.h"
#include "ic/identity/delegation.h"

#include <QJsonValue>

#include <vector>

namespace ic {

// A chain of delegations from the key `publicKey` (whose principal acts) down to the
// key that signs requests.
struct DelegationChain {
    QByteArray publicKey; // DER public key of the delegating principal
    std::vector<SignedDelegation> delegations;

    // Reads the JSON form of the public agents (DelegationChain.toJSON()): "publicKey"
    // hex text, "delegations" array of {delegation: {pubkey, expiration (hex text of
    // nanoseconds), targets?}, signature}; keys and signatures as hex text or arrays of
    // bytes. Throws ic::Error (InvalidInput); a non-array "delegations" is reported as
    // "Invalid delegations type.".
    static DelegationChain fromJson(const QJsonValue& json);

    // The "sender_delegation" array of a request.
    cbor::Value toCbor() const;
};

} // namespace ic
