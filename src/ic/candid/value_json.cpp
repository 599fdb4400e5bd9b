#include "ic/candid/value_json.h"

#include "ic/error.h"
#include "ic/hex.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace ic::candid {

namespace {

constexpr double kLargestExactInteger = 9007199254740992.0; // 2^53
constexpr int kMaxDepth = 100;

[[noreturn]] void mismatch(const TypeTable& table, TypeRef type) {
    throw Error(ErrorKind::InvalidInput,
                u"JSON value does not fit Candid type " + table.describe(type));
}

BigInt readInteger(const QJsonValue& json, const TypeTable& table, TypeRef type) {
    if (json.isString()) {
        return bigIntFromDecimal(json.toString(), u"Candid integer");
    }
    if (json.isDouble()) {
        const double number = json.toDouble();
        if (std::trunc(number) != number || std::fabs(number) > kLargestExactInteger) {
            mismatch(table, type);
        }
        return BigInt(static_cast<qint64>(number));
    }
    mismatch(table, type);
}

bool isSmallInteger(Opcode opcode) {
    switch (opcode) {
    case Opcode::Nat8:
    case Opcode::Nat16:
    case Opcode::Nat32:
    case Opcode::Int8:
    case Opcode::Int16:
    case Opcode::Int32:
        return true;
    default:
        return false;
    }
}

Value readPrimitive(const QJsonValue& json, const TypeTable& table, TypeRef type) {
    const Opcode opcode = type.opcode();
    switch (opcode) {
    case Opcode::Null:
        if (!json.isNull()) {
            mismatch(table, type);
        }
        return Value();
    case Opcode::Reserved:
        return Value();
    case Opcode::Bool:
        if (!json.isBool()) {
            mismatch(table, type);
        }
        return Value(json.toBool());
    case Opcode::Float32:
    case Opcode::Float64:
        if (!json.isDouble()) {
            mismatch(table, type);
        }
        return Value(json.toDouble());
    case Opcode::Text:
        if (!json.isString()) {
            mismatch(table, type);
        }
        return Value(json.toString());
    case Opcode::Principal:
        if (!json.isString()) {
            mismatch(table, type);
        }
        return Value(Principal::fromText(json.toString()));
    case Opcode::Empty:
        mismatch(table, type);
    default: {
        const BigInt number = readInteger(json, table, type);
        if (isSmallInteger(opcode)) {
            const auto small = toInt64(number);
            if (!small) {
                mismatch(table, type);
            }
            return Value(*small);
        }
        return Value(number);
    }
    }
}

Value read(const QJsonValue& json, const TypeTable& table, TypeRef type, int depth) {
    if (depth > kMaxDepth) {
        throw Error(ErrorKind::InvalidInput, QStringLiteral("JSON value nested too deeply"));
    }
    if (!type.isIndex()) {
        return readPrimitive(json, table, type);
    }
    const CompositeType& composite = table.at(type);
    switch (composite.kind) {
    case Opcode::Opt:
        if (json.isNull() || json.isUndefined()) {
            return Value::none();
        }
        return Value::some(read(json, table, composite.element, depth + 1));
    case Opcode::Vec: {
        if (composite.element == TypeRef::primitive(Opcode::Nat8) && json.isString()) {
            return Value(fromHex(json.toString(), u"Blob"));
        }
        if (!json.isArray()) {
            mismatch(table, type);
        }
        Vector vector;
        for (const QJsonValue& element : json.toArray()) {
            vector.push_back(read(element, table, composite.element, depth + 1));
        }
        return Value(std::move(vector));
    }
    case Opcode::Record: {
        if (!json.isObject()) {
            mismatch(table, type);
        }
        const QJsonObject object = json.toObject();
        Record record;
        for (const Field& field : composite.fields) {
            if (object.contains(field.name)) {
                record.insert(field.name,
                              read(object.value(field.name), table, field.type, depth + 1));
            }
        }
        return Value(std::move(record));
    }
    case Opcode::Variant: {
        const QJsonObject object = json.toObject();
        if (!json.isObject() || object.size() != 1) {
            mismatch(table, type);
        }
        const QString caseName = object.begin().key();
        for (const Field& field : composite.fields) {
            if (field.name == caseName) {
                return Value::variant(caseName,
                                      read(object.begin().value(), table, field.type, depth + 1));
            }
        }
        mismatch(table, type);
    }
    default:
        mismatch(table, type);
    }
}

} // namespace

QJsonValue toJson(const Value& value) {
    struct Visitor {
        QJsonValue operator()(Null) const { return QJsonValue::Null; }
        QJsonValue operator()(bool flag) const { return flag; }
        QJsonValue operator()(qint64 number) const { return number; }
        QJsonValue operator()(const BigInt& number) const { return toDecimal(number); }
        QJsonValue operator()(double number) const {
            if (std::isfinite(number)) {
                return number;
            }
            return std::isnan(number)
                       ? QStringLiteral("NaN")
                       : (number > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
        }
        QJsonValue operator()(const QString& text) const { return text; }
        QJsonValue operator()(const QByteArray& bytes) const { return toHex(bytes); }
        QJsonValue operator()(const Principal& principal) const { return principal.toText(); }
        QJsonValue operator()(const Vector& vector) const {
            QJsonArray array;
            for (const Value& element : vector) {
                array.append(toJson(element));
            }
            return array;
        }
        QJsonValue operator()(const Record& record) const {
            QJsonObject object;
            for (const auto& [name, fieldValue] : record.entries()) {
                object.insert(name, toJson(fieldValue));
            }
            return object;
        }
        QJsonValue operator()(const Optional& optional) const {
            return optional.hasValue() ? toJson(optional.value()) : QJsonValue(QJsonValue::Null);
        }
    };
    return std::visit(Visitor{}, value.data());
}

Value fromJson(const QJsonValue& json, const TypeTable& table, TypeRef type) {
    return read(json, table, type, 0);
}

} // namespace ic::candid
