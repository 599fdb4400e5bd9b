#pragma once

#include "ic/big_int.h"
#include "ic/cbor/cbor_value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <optional>

// The CBOR frames spoken with the network's WebSocket gateway. Every nested encoding
// is a byte string that starts with the self-describe tag, maps have definite lengths
// and keep the key order written here, integers take their shortest form.
namespace norvane::gateway {

// { "client_id", "canister_id", "user_principal_id" }: the bytes the registration signs.
QByteArray encodeRegistrationContent(const ic::BigInt& clientId, const QString& canisterId,
                                     const QString& userPrincipalId);
// { "client_canister_id": content, "sig": signature }
QByteArray encodeRegistrationFrame(const QByteArray& content, const QByteArray& signature);

// { "text", "data", "user_principal_id", "node_client_id" }; an absent node client id
// is written as null.
QByteArray encodeApplicationMessage(const QString& text, const QString& data,
                                    const QString& userPrincipalId,
                                    const std::optional<ic::BigInt>& nodeClientId);
// { "client_id", "sequence_num", "timestamp", "message" }: the bytes a message signs.
QByteArray encodeMessageContent(const ic::BigInt& clientId, quint64 sequenceNum,
                                quint64 timestampMicros, const QByteArray& message);
// { "val": content, "sig": signature }
QByteArray encodeMessageFrame(const QByteArray& content, const QByteArray& signature);

// What the client reads of an incoming frame's content.
struct IncomingContent {
    ic::BigInt sequenceNum;
    // The encoded application message; none when the content carries no byte string
    // "message".
    std::optional<QByteArray> message;
};

// The content of an incoming frame; none when the frame is not CBOR, has no byte
// string "val" holding a map, or that map has no integer "sequence_num".
std::optional<IncomingContent> readIncomingContent(QByteArrayView frame);

// Decodes an incoming application message; throws when it is not a CBOR map.
ic::cbor::Value decodeApplicationMessage(QByteArrayView message);

// The JSON object carried in "data". A text ending in ",}" has every ",}" replaced by
// "}" first. Throws when "data" is missing, not text, not JSON or not an object.
QJsonObject applicationMessageData(const ic::cbor::Value& message);

// A readable text form of a decoded value, maps as {key: value, ...}.
QString describe(const ic::cbor::Value& value);

} // namespace norvane::gateway
