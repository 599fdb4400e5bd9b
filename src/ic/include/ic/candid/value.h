#pragma once

#include "ic/big_int.h"
#include "ic/principal/principal.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace ic::candid {

class Value;

using Vector = std::vector<Value>;

struct Null {
    friend bool operator==(Null, Null) { return true; }
};

struct RecordField;

// A record's fields by name, in the order of the type (or of insertion). A variant is
// a record with exactly one field: the case name and its value.
class Record {
public:
    Record();
    Record(std::initializer_list<RecordField> entries);
    Record(const Record& other);
    Record(Record&& other) noexcept;
    Record& operator=(const Record& other);
    Record& operator=(Record&& other) noexcept;
    ~Record();

    void insert(QString name, Value value);
    const Value* find(QStringView name) const;
    bool contains(QStringView name) const { return find(name) != nullptr; }
    const Value& at(QStringView name) const; // throws ic::Error (InvalidInput) when absent

    const std::vector<RecordField>& entries() const noexcept { return m_entries; }
    qsizetype size() const noexcept;
    void reserve(qsizetype count);

    friend bool operator==(const Record& a, const Record& b);

private:
    std::vector<RecordField> m_entries;
};

// opt T: absent, or one value.
class Optional {
public:
    Optional() = default;
    explicit Optional(Value value);

    bool hasValue() const noexcept { return m_value != nullptr; }
    const Value& value() const; // throws ic::Error (InvalidInput) when absent

    friend bool operator==(const Optional& a, const Optional& b);

private:
    std::shared_ptr<const Value> m_value;
};

// A Candid value as callers see it: text, bytes (blob / vec nat8), small integers
// (nat8..nat32, int8..int32), arbitrary-precision integers (nat, int, nat64, int64),
// float64/float32 as double, principal, vector, record (variants as one-entry
// records), optional, null (also for reserved).
class Value {
public:
    using Storage = std::variant<Null, bool, qint64, BigInt, double, QString, QByteArray, Principal,
                                 Vector, Record, Optional>;

    Value() = default;
    Value(Null) {}
    Value(bool value)
        : m_data(value) {}
    Value(qint64 value)
        : m_data(value) {}
    Value(int value)
        : m_data(static_cast<qint64>(value)) {}
    Value(BigInt value)
        : m_data(std::move(value)) {}
    Value(double value)
        : m_data(value) {}
    Value(QString text)
        : m_data(std::move(text)) {}
    Value(const char16_t* text)
        : m_data(QString::fromUtf16(text)) {}
    Value(QByteArray bytes)
        : m_data(std::move(bytes)) {}
    Value(Principal principal)
        : m_data(std::move(principal)) {}
    Value(Vector vector)
        : m_data(std::move(vector)) {}
    Value(Record record)
        : m_data(std::move(record)) {}
    Value(Optional optional)
        : m_data(std::move(optional)) {}

    // A variant value: a record holding only `caseName`.
    static Value variant(QString caseName, Value value = Value());
    static Value some(Value value) { return Value(Optional(std::move(value))); }
    static Value none() { return Value(Optional()); }

    const Storage& data() const noexcept { return m_data; }

    bool isNull() const { return std::holds_alternative<Null>(m_data); }
    bool isText() const { return std::holds_alternative<QString>(m_data); }
    bool isBytes() const { return std::holds_alternative<QByteArray>(m_data); }
    bool isVector() const { return std::holds_alternative<Vector>(m_data); }
    bool isRecord() const { return std::holds_alternative<Record>(m_data); }
    bool isOptional() const { return std::holds_alternative<Optional>(m_data); }
    bool isPrincipal() const { return std::holds_alternative<Principal>(m_data); }

    // Typed access; each throws ic::Error (InvalidInput) naming the expected kind when
    // the value holds another kind.
    bool toBool() const;
    qint64 toInt() const;    // small integers, and big ones that fit 64 bits
    BigInt toBigInt() const; // any integer
    double toDouble() const;
    const QString& toText() const;
    const QByteArray& toBytes() const;
    const Principal& toPrincipal() const;
    const Vector& toVector() const;
    const Record& toRecord() const;
    const Optional& toOptional() const;

    // For a variant: its case name and value.
    const QString& variantCase() const;
    const Value& variantValue() const;

    // A readable form in Candid's text syntax style, for logs and messages.
    QString toDisplayString() const;

    friend bool operator==(const Value& a, const Value& b) { return a.m_data == b.m_data; }

private:
    Storage m_data;
};

struct RecordField {
    QString name;
    Value value;

    friend bool operator==(const RecordField& a, const RecordField& b) = default;
};

} // namespace ic::candid
