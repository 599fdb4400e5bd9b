#include "ic/identity/delegation.h"

#include "ic/agent/request_id.h"

namespace ic {

namespace {

const QByteArray kDelegationDomainSeparator = QByteArrayLiteral("\x1A"
                                                                "ic-request-auth-delegation");

} // namespace

cbor::Value Delegation::toCbor() const {
    cbor::Map map;
    map.emplace_back(cbor::Value(u"pubkey"), cbor::Value(pubkey));
    map.emplace_back(cbor::Value(u"expiration"), cbor::Value::fromBigInt(expiration));
    if (targets) {
        cbor::Array list;
        for (const Principal& target : *targets) {
            list.emplace_back(target.bytes());
        }
        map.emplace_back(cbor::Value(u"targets"), cbor::Value(std::move(list)));
    }
    return cbor::Value(std::move(map));
}

QByteArray Delegation::signingMessage() const {
    return kDelegationDomainSeparator + representationIndependentHash(toCbor());
}

cbor::Value SignedDelegation::toCbor() const {
    cbor::Map map;
    map.emplace_back(cbor::Value(u"delegation"), delegation.toCbor());
    map.emplace_back(cbor::Value(u"signature"), cbor::Value(signature));
    return cbor::Value(std::move(map));
}

} // namespace ic
