#include "agent/request_envelope.h"

#include "ic/agent/request_id.h"
#include "ic/cbor/cbor_encoder.h"

namespace ic::detail {

namespace {

const QByteArray kRequestDomainSeparator = QByteArrayLiteral("\x0A"
                                                             "ic-request");

void add(cbor::Map& map, const char16_t* key, cbor::Value value) {
    map.emplace_back(cbor::Value(key), std::move(value));
}

} // namespace

cbor::Value callContent(const Principal& canister, const QString& methodName, const QByteArray& arg,
                        const Principal& sender, quint64 ingressExpiry, const QByteArray& nonce) {
    cbor::Map content;
    add(content, u"request_type", cbor::Value(u"call"));
    add(content, u"canister_id", cbor::Value(canister.bytes()));
    add(content, u"method_name", cbor::Value(methodName));
    add(content, u"arg", cbor::Value(arg));
    add(content, u"sender", cbor::Value(sender.bytes()));
    add(content, u"ingress_expiry", cbor::Value(ingressExpiry));
    if (!nonce.isEmpty()) {
        add(content, u"nonce", cbor::Value(nonce));
    }
    return cbor::Value(std::move(content));
}

cbor::Value readStateContent(const std::vector<StatePath>& paths, const Principal& sender,
                             quint64 ingressExpiry) {
    cbor::Array pathList;
    for (const StatePath& path : paths) {
        cbor::Array labels;
        for (const QByteArray& label : path) {
            labels.emplace_back(label);
        }
        pathList.emplace_back(std::move(labels));
    }
    cbor::Map content;
    add(content, u"request_type", cbor::Value(u"read_state"));
    add(content, u"paths", cbor::Value(std::move(pathList)));
    add(content, u"ingress_expiry", cbor::Value(ingressExpiry));
    add(content, u"sender", cbor::Value(sender.bytes()));
    return cbor::Value(std::move(content));
}

SignedRequest signRequest(const cbor::Value& content, const Identity& identity) {
    SignedRequest request;
    request.requestId = requestIdOf(content);
    cbor::Map envelope;
    add(envelope, u"content", content);
    if (const auto publicKey = identity.senderPublicKey()) {
        add(envelope, u"sender_pubkey", cbor::Value(*publicKey));
        add(envelope, u"sender_sig",
            cbor::Value(identity.sign(QByteArray(kRequestDomainSeparator + request.requestId))));
        if (auto delegation = identity.senderDelegation()) {
            add(envelope, u"sender_delegation", std::move(*delegation));
        }
    }
    request.body = cbor::encode(cbor::Value(std::move(envelope)));
    return request;
}

} // namespace ic::detail
