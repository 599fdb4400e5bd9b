#include "core/network/websocket/gateway_frames.h"

#include "core/error/norvane_error.h"

#include "ic/cbor/cbor_decoder.h"
#include "ic/cbor/cbor_encoder.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

namespace norvane::gateway {

namespace {

using ic::cbor::Map;
using ic::cbor::Value;

Value key(const char16_t* name) {
    return Value(name);
}

QByteArray encodeSigned(const char16_t* contentKey, const QByteArray& content,
                        const QByteArray& signature) {
    return ic::cbor::encode(
        Value(Map{{key(contentKey), Value(content)}, {key(u"sig"), Value(signature)}}));
}

} // namespace

QByteArray encodeRegistrationContent(const ic::BigInt& clientId, const QString& canisterId,
                                     const QString& userPrincipalId) {
    return ic::cbor::encode(Value(Map{{key(u"client_id"), Value::fromBigInt(clientId)},
                                      {key(u"canister_id"), Value(canisterId)},
                                      {key(u"user_principal_id"), Value(userPrincipalId)}}));
}

QByteArray encodeRegistrationFrame(const QByteArray& content, const QByteArray& signature) {
    return encodeSigned(u"client_canister_id", content, signature);
}

QByteArray encodeApplicationMessage(const QString& text, const QString& data,
                                    const QString& userPrincipalId,
                                    const std::optional<ic::BigInt>& nodeClientId) {
    const Value nodeClient = nodeClientId ? Value::fromBigInt(*nodeClientId) : Value();
    return ic::cbor::encode(Value(Map{{key(u"text"), Value(text)},
                                      {key(u"data"), Value(data)},
                                      {key(u"user_principal_id"), Value(userPrincipalId)},
                                      {key(u"node_client_id"), nodeClient}}));
}

QByteArray encodeMessageContent(const ic::BigInt& clientId, quint64 sequenceNum,
                                quint64 timestampMicros, const QByteArray& message) {
    return ic::cbor::encode(Value(Map{{key(u"client_id"), Value::fromBigInt(clientId)},
                                      {key(u"sequence_num"), Value(sequenceNum)},
                                      {key(u"timestamp"), Value(timestampMicros)},
                                      {key(u"message"), Value(message)}}));
}

QByteArray encodeMessageFrame(const QByteArray& content, const QByteArray& signature) {
    return encodeSigned(u"val", content, signature);
}

std::optional<IncomingContent> readIncomingContent(QByteArrayView frame) {
    try {
        const Value decoded = ic::cbor::decode(frame);
        const Value* val = decoded.find(u"val");
        if (!val || !val->asBytes()) {
            return std::nullopt;
        }
        const Value content = ic::cbor::decode(*val->asBytes());
        const Value* sequenceNum = content.find(u"sequence_num");
        std::optional<ic::BigInt> number = sequenceNum ? sequenceNum->toBigInt() : std::nullopt;
        if (!number) {
            return std::nullopt;
        }
        IncomingContent result{std::move(*number), std::nullopt};
        if (const Value* message = content.find(u"message"); message && message->asBytes()) {
            result.message = *message->asBytes();
        }
        return result;
    } catch (const std::exception&) {
        // Not CBOR: the frame is not one the client reads.
        return std::nullopt;
    }
}

Value decodeApplicationMessage(QByteArrayView message) {
    Value decoded = ic::cbor::decode(message);
    if (!decoded.isMap()) {
        throw NorvaneError(QStringLiteral("The message is not a map"));
    }
    return decoded;
}

QJsonObject applicationMessageData(const Value& message) {
    const Value* data = message.find(u"data");
    if (!data) {
        throw NorvaneError(QStringLiteral("The message has no data"));
    }
    if (!data->asText()) {
        throw NorvaneError(QStringLiteral("The message data is not text"));
    }
    QString text = *data->asText();
    // A trailing comma before the closing brace is tolerated.
    if (text.endsWith(u",}")) {
        text.replace(QStringLiteral(",}"), QStringLiteral("}"));
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw NorvaneError(QStringLiteral("The message data is not JSON: ") %
                           parseError.errorString() % QStringLiteral(" at offset ") %
                           QString::number(parseError.offset));
    }
    if (!document.isObject()) {
        throw NorvaneError(QStringLiteral("The message data is not a JSON object"));
    }
    return document.object();
}

QString describe(const Value& value) {
    return std::visit(
        [](const auto& item) -> QString {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, ic::cbor::Null>) {
                return QStringLiteral("null");
            } else if constexpr (std::is_same_v<T, ic::cbor::Undefined>) {
                return QStringLiteral("undefined");
            } else if constexpr (std::is_same_v<T, bool>) {
                return item ? QStringLiteral("true") : QStringLiteral("false");
            } else if constexpr (std::is_same_v<T, quint64>) {
                return QString::number(item);
            } else if constexpr (std::is_same_v<T, ic::cbor::NegativeInt>) {
                return ic::toDecimal(-1 - ic::BigInt(item.magnitude));
            } else if constexpr (std::is_same_v<T, double>) {
                return QString::number(item);
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                QStringList bytes;
                for (const char byte : item) {
                    bytes.append(QString::number(static_cast<quint8>(byte)));
                }
                return u'[' + bytes.join(QStringLiteral(", ")) + u']';
            } else if constexpr (std::is_same_v<T, QString>) {
                return item;
            } else if constexpr (std::is_same_v<T, ic::cbor::Array>) {
                QStringList items;
                for (const Value& element : item) {
                    items.append(describe(element));
                }
                return u'[' + items.join(QStringLiteral(", ")) + u']';
            } else if constexpr (std::is_same_v<T, ic::cbor::Map>) {
                QStringList entries;
                for (const auto& [entryKey, entryValue] : item) {
                    entries.append(describe(entryKey) + QStringLiteral(": ") +
                                   describe(entryValue));
                }
                return u'{' + entries.join(QStringLiteral(", ")) + u'}';
            } else {
                const std::optional<ic::BigInt> number = Value(item).toBigInt();
                if (number) {
                    return ic::toDecimal(*number);
                }
                return item.item ? describe(*item.item) : QStringLiteral("null");
            }
        },
        value.data());
}

} // namespace norvane::gateway
