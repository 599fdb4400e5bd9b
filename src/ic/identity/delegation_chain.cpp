#include "ic/identity/delegation_chain.h"

#include "ic/error.h"
#include "ic/hex.h"

#include <QJsonArray>
#include <QJsonObject>

namespace ic {

namespace {

[[noreturn]] void invalid(const QString& reason) {
    throw Error(ErrorKind::InvalidInput, reason);
}

QByteArray readBlob(const QJsonValue& json, QStringView what) {
    if (json.isString()) {
        return fromHex(json.toString(), what);
    }
    if (json.isArray()) {
        QByteArray bytes;
        for (const QJsonValue& element : json.toArray()) {
            const double number = element.toDouble(-1);
            if (!element.isDouble() || number < 0 || number > 255 ||
                number != static_cast<int>(number)) {
                invalid(what.toString() + u" is not an array of bytes");
            }
            bytes.append(static_cast<char>(static_cast<int>(number)));
        }
        return bytes;
    }
    invalid(what.toString() + u" is neither hex text nor an array of bytes");
}

BigInt readHexNumber(const QJsonValue& json) {
    const QString text = json.toString();
    if (!json.isString() || text.isEmpty() || text.size() > 64) {
        invalid(QStringLiteral("Delegation expiration is not hex text"));
    }
    BigInt value = 0;
    for (const QChar c : text) {
        const int digit = QStringView(u"0123456789abcdef").indexOf(c.toLower());
        if (digit < 0) {
            invalid(QStringLiteral("Delegation expiration is not hex text"));
        }
        value = value * 16 + digit;
    }
    return value;
}

SignedDelegation readSignedDelegation(const QJsonValue& json) {
    if (!json.isObject() || !json[u"delegation"].isObject()) {
        invalid(QStringLiteral("Invalid delegation."));
    }
    const QJsonObject delegation = json[u"delegation"].toObject();
    SignedDelegation signedDelegation;
    signedDelegation.delegation.pubkey =
        readBlob(delegation.value(u"pubkey"), u"Delegation public key");
    signedDelegation.delegation.expiration = readHexNumber(delegation.value(u"expiration"));
    if (delegation.contains(u"targets")) {
        const QJsonValue targets = delegation.value(u"targets");
        if (!targets.isArray()) {
            invalid(QStringLiteral("Invalid targets."));
        }
        std::vector<Principal> principals;
        for (const QJsonValue& target : targets.toArray()) {
            if (!target.isString()) {
                invalid(QStringLiteral("Invalid target."));
            }
            principals.push_back(
                Principal::fromBytes(fromHex(target.toString(), u"Delegation target")));
        }
        signedDelegation.delegation.targets = std::move(principals);
    }
    signedDelegation.signature = readBlob(json[u"signature"], u"Delegation signature");
    return signedDelegation;
}

} // namespace

DelegationChain DelegationChain::fromJson(const QJsonValue& json) {
    if (!json.isObject()) {
        invalid(QStringLiteral("Delegation chain is not a JSON object."));
    }
    const QJsonObject object = json.toObject();
    const QJsonValue delegations = object.value(u"delegations");
    if (!delegations.isArray()) {
        invalid(QStringLiteral("Invalid delegations type."));
    }
    DelegationChain chain;
    chain.publicKey = readBlob(object.value(u"publicKey"), u"Delegation chain public key");
    for (const QJsonValue& element : delegations.toArray()) {
        chain.delegations.push_back(readSignedDelegation(element));
    }
    return chain;
}

cbor::Value DelegationChain::toCbor() const {
    cbor::Array array;
    array.reserve(delegations.size());
    for (const SignedDelegation& delegation : delegations) {
        array.push_back(delegation.toCbor());
    }
    return cbor::Value(std::move(array));
}

} // namespace ic
