#pragma once

#include "ic/big_int.h"
#include "ic/cbor/cbor_value.h"
#include "ic/principal/principal.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace ic {

// One link of a delegation chain: the key allowed to sign, until when, and for which
// canisters (all when there are no targets).
struct Delegation {
    QByteArray pubkey; // DER public key the authority is delegated to
    BigInt expiration; // nanoseconds since the Unix epoch
    std::optional<std::vector<Principal>> targets;

    // The map {pubkey, expiration, targets?} as requests carry it.
    cbor::Value toCbor() const;
    // The bytes the delegating key signs: "\x1Aic-request-auth-delegation" followed by
    // the representation-independent hash of the map.
    QByteArray signingMessage() const;
};

struct SignedDelegation {
    Delegation delegation;
    QByteArray signature;

    cbor::Value toCbor() const;
};

} // namespace ic
