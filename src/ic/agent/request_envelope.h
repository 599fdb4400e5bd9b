#pragma once

#include "ic/cbor/cbor_value.h"
#include "ic/identity/identity.h"
#include "ic/principal/principal.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace ic::detail {

using StatePath = std::vector<QByteArray>;

struct SignedRequest {
    QByteArray requestId;
    QByteArray body; // the CBOR envelope
};

cbor::Value callContent(const Principal& canister, const QString& methodName, const QByteArray& arg,
                        const Principal& sender, quint64 ingressExpiry, const QByteArray& nonce);
cbor::Value readStateContent(const std::vector<StatePath>& paths, const Principal& sender,
                             quint64 ingressExpiry);

// The envelope {content, sender_pubkey?, sender_sig?, sender_delegation?}; the
// signature covers "\x0Aic-request" followed by the request id.
SignedRequest signRequest(const cbor::Value& content, const Identity& identity);

} // namespace ic::detail
