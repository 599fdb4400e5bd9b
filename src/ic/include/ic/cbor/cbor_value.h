#pragma once

#include "ic/big_int.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace ic::cbor {

class Value;

using Array = std::vector<Value>;
// Definite-length map; entries keep their order, which the encoder writes as given.
using Map = std::vector<std::pair<Value, Value>>;

struct Null {
    friend bool operator==(Null, Null) { return true; }
};
struct Undefined {
    friend bool operator==(Undefined, Undefined) { return true; }
};
// Major type 1: the number -1 - magnitude.
struct NegativeInt {
    quint64 magnitude = 0;
    friend bool operator==(NegativeInt, NegativeInt) = default;
};
struct Tagged {
    quint64 tag = 0;
    std::shared_ptr<const Value> item;
    friend bool operator==(const Tagged& a, const Tagged& b);
};

// One CBOR data item (RFC 8949) as far as the Internet Computer uses them.
class Value {
public:
    using Storage = std::variant<Null, Undefined, bool, quint64, NegativeInt, double, QByteArray,
                                 QString, Array, Map, Tagged>;

    Value()
        : m_data(Null{}) {}
    Value(Null) {}
    Value(bool value)
        : m_data(value) {}
    Value(quint64 value)
        : m_data(value) {}
    Value(NegativeInt value)
        : m_data(value) {}
    Value(double value)
        : m_data(value) {}
    Value(QByteArray bytes)
        : m_data(std::move(bytes)) {}
    Value(QString text)
        : m_data(std::move(text)) {}
    Value(const char16_t* text)
        : m_data(QString::fromUtf16(text)) {}
    Value(Array array)
        : m_data(std::move(array)) {}
    Value(Map map)
        : m_data(std::move(map)) {}
    Value(Tagged tagged)
        : m_data(std::move(tagged)) {}

    static Value undefined();
    static Value tagged(quint64 tag, Value item);
    // Shortest form: major type 0 or 1 when it fits 64 bits, else a bignum (tag 2 or 3).
    static Value fromBigInt(const BigInt& value);

    const Storage& data() const noexcept { return m_data; }

    bool isNull() const { return std::holds_alternative<Null>(m_data); }
    bool isUnsigned() const { return std::holds_alternative<quint64>(m_data); }
    bool isBytes() const { return std::holds_alternative<QByteArray>(m_data); }
    bool isText() const { return std::holds_alternative<QString>(m_data); }
    bool isArray() const { return std::holds_alternative<Array>(m_data); }
    bool isMap() const { return std::holds_alternative<Map>(m_data); }

    // Accessors for the expected kind; nullptr when the value is of another kind.
    const quint64* asUnsigned() const { return std::get_if<quint64>(&m_data); }
    const QByteArray* asBytes() const { return std::get_if<QByteArray>(&m_data); }
    const QString* asText() const { return std::get_if<QString>(&m_data); }
    const Array* asArray() const { return std::get_if<Array>(&m_data); }
    const Map* asMap() const { return std::get_if<Map>(&m_data); }
    const Tagged* asTagged() const { return std::get_if<Tagged>(&m_data); }

    // The integer of major type 0/1 or of a bignum tag; none for other kinds.
    std::optional<BigInt> toBigInt() const;

    // In a map: the value of the first entry whose key is the text `key`, else nullptr.
    const Value* find(QStringView key) const;

    friend bool operator==(const Value& a, const Value& b) { return a.m_data == b.m_data; }

private:
    Storage m_data;
};

} // namespace ic::cbor
