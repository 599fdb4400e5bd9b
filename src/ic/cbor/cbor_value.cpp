#include "ic/cbor/cbor_value.h"

namespace ic::cbor {

namespace {

constexpr quint64 kPositiveBignumTag = 2;
constexpr quint64 kNegativeBignumTag = 3;

QByteArray bigEndianMagnitude(const BigInt& magnitude) {
    QByteArray bytes;
    BigInt rest = magnitude;
    while (rest > 0) {
        bytes.prepend(static_cast<char>(static_cast<unsigned>(rest & 0xff)));
        rest >>= 8;
    }
    return bytes;
}

} // namespace

bool operator==(const Tagged& a, const Tagged& b) {
    if (a.tag != b.tag) {
        return false;
    }
    if (!a.item || !b.item) {
        return a.item == b.item;
    }
    return *a.item == *b.item;
}

Value Value::undefined() {
    Value value;
    value.m_data = Undefined{};
    return value;
}

Value Value::tagged(quint64 tag, Value item) {
    return Value(Tagged{tag, std::make_shared<const Value>(std::move(item))});
}

Value Value::fromBigInt(const BigInt& value) {
    if (const auto small = toUint64(value)) {
        return Value(*small);
    }
    if (value < 0) {
        const BigInt magnitude = -1 - value;
        if (const auto small = toUint64(magnitude)) {
            return Value(NegativeInt{*small});
        }
        return tagged(kNegativeBignumTag, Value(bigEndianMagnitude(magnitude)));
    }
    return tagged(kPositiveBignumTag, Value(bigEndianMagnitude(value)));
}

std::optional<BigInt> Value::toBigInt() const {
    if (const auto* value = std::get_if<quint64>(&m_data)) {
        return BigInt(*value);
    }
    if (const auto* negative = std::get_if<NegativeInt>(&m_data)) {
        return BigInt(-1) - BigInt(negative->magnitude);
    }
    if (const auto* tagged = std::get_if<Tagged>(&m_data)) {
        if ((tagged->tag != kPositiveBignumTag && tagged->tag != kNegativeBignumTag) ||
            !tagged->item || !tagged->item->isBytes()) {
            return std::nullopt;
        }
        BigInt magnitude = 0;
        for (const char byte : *tagged->item->asBytes()) {
            magnitude = (magnitude << 8) | static_cast<unsigned char>(byte);
        }
        return tagged->tag == kPositiveBignumTag ? magnitude : BigInt(-1 - magnitude);
    }
    return std::nullopt;
}

const Value* Value::find(QStringView key) const {
    const auto* map = asMap();
    if (map == nullptr) {
        return nullptr;
    }
    for (const auto& [entryKey, entryValue] : *map) {
        if (const auto* text = entryKey.asText(); text != nullptr && *text == key) {
            return &entryValue;
        }
    }
    return nullptr;
}

} // namespace ic::cbor
