#include "ic/agent/request_id.h"

#include "common/sha.h"
#include "ic/error.h"
#include "ic/leb128.h"

#include <algorithm>

namespace ic {

namespace {

QByteArray hashOfMap(const cbor::Map& map) {
    std::vector<QByteArray> pairs;
    pairs.reserve(map.size());
    for (const auto& [key, value] : map) {
        const auto* name = key.asText();
        if (name == nullptr) {
            throw Error(ErrorKind::Encode, QStringLiteral("Request maps must have text keys"));
        }
        pairs.push_back(sha256(name->toUtf8()) + representationIndependentHash(value));
    }
    std::sort(pairs.begin(), pairs.end());
    Sha256 hasher;
    for (const auto& pair : pairs) {
        hasher.add(pair);
    }
    return hasher.result();
}

} // namespace

QByteArray representationIndependentHash(const cbor::Value& value) {
    if (const auto* bytes = value.asBytes()) {
        return sha256(*bytes);
    }
    if (const auto* text = value.asText()) {
        return sha256(text->toUtf8());
    }
    if (const auto* number = value.asUnsigned()) {
        return sha256(uleb128(*number));
    }
    if (const auto* negative = std::get_if<cbor::NegativeInt>(&value.data())) {
        QByteArray encoded;
        appendSleb128(encoded, BigInt(-1) - BigInt(negative->magnitude));
        return sha256(encoded);
    }
    if (const auto* array = value.asArray()) {
        Sha256 hasher;
        for (const auto& element : *array) {
            hasher.add(representationIndependentHash(element));
        }
        return hasher.result();
    }
    if (const auto* map = value.asMap()) {
        return hashOfMap(*map);
    }
    if (const auto big = value.toBigInt(); big && *big >= 0) {
        QByteArray encoded;
        appendUleb128(encoded, *big);
        return sha256(encoded);
    }
    throw Error(ErrorKind::Encode, QStringLiteral("Value has no representation-independent hash"));
}

} // namespace ic
