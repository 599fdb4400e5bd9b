#include "ic/candid/encoder.h"

#include "candid/wire_type_builder.h"
#include "ic/error.h"
#include "ic/leb128.h"

#include <cstring>
#include <limits>

namespace ic::candid {

namespace {

constexpr int kMaxDepth = 128;

class ValueEncoder {
public:
    ValueEncoder(const TypeTable& table, QByteArray& out)
        : m_table(table)
        , m_out(out) {}

    void encode(TypeRef type, const Value& value, int depth) {
        if (depth > kMaxDepth) {
            throw Error(ErrorKind::Encode, QStringLiteral("Candid value nested too deeply"));
        }
        if (type.isIndex()) {
            encodeComposite(m_table.at(type), type, value, depth);
        } else {
            encodePrimitive(type.opcode(), value);
        }
    }

private:
    [[noreturn]] void mismatch(TypeRef type) const {
        throw Error(ErrorKind::Encode, u"Value does not fit Candid type " + m_table.describe(type));
    }

    void fixed(quint64 value, int width) {
        for (int i = 0; i < width; ++i) {
            m_out.append(static_cast<char>((value >> (8 * i)) & 0xff));
        }
    }

    BigInt integer(TypeRef type, const Value& value) const {
        const auto& data = value.data();
        if (const auto* small = std::get_if<qint64>(&data)) {
            return BigInt(*small);
        }
        if (const auto* big = std::get_if<BigInt>(&data)) {
            return *big;
        }
        mismatch(type);
    }

    void fixedInteger(TypeRef type, const Value& value, int width, bool isSigned) {
        const BigInt number = integer(type, value);
        const int bits = 8 * width;
        const BigInt low = isSigned ? -(BigInt(1) << (bits - 1)) : BigInt(0);
        const BigInt high = isSigned ? (BigInt(1) << (bits - 1)) - 1 : (BigInt(1) << bits) - 1;
        if (number < low || number > high) {
            mismatch(type);
        }
        const BigInt twosComplement = number < 0 ? number + (BigInt(1) << bits) : number;
        fixed(twosComplement.convert_to<quint64>(), width);
    }

    void encodePrimitive(Opcode opcode, const Value& value) {
        const TypeRef type = TypeRef::primitive(opcode);
        const auto& data = value.data();
        switch (opcode) {
        case Opcode::Null:
        case Opcode::Reserved:
            return;
        case Opcode::Bool:
            if (const auto* flag = std::get_if<bool>(&data)) {
                m_out.append(static_cast<char>(*flag ? 1 : 0));
                return;
            }
            mismatch(type);
        case Opcode::Nat: {
            const BigInt number = integer(type, value);
            if (number < 0) {
                mismatch(type);
            }
            appendUleb128(m_out, number);
            return;
        }
        case Opcode::Int:
            appendSleb128(m_out, integer(type, value));
            return;
        case Opcode::Nat8:
            return fixedInteger(type, value, 1, false);
        case Opcode::Nat16:
            return fixedInteger(type, value, 2, false);
        case Opcode::Nat32:
            return fixedInteger(type, value, 4, false);
        case Opcode::Nat64:
            return fixedInteger(type, value, 8, false);
        case Opcode::Int8:
            return fixedInteger(type, value, 1, true);
        case Opcode::Int16:
            return fixedInteger(type, value, 2, true);
        case Opcode::Int32:
            return fixedInteger(type, value, 4, true);
        case Opcode::Int64:
            return fixedInteger(type, value, 8, true);
        case Opcode::Float32:
        case Opcode::Float64: {
            const auto* number = std::get_if<double>(&data);
            if (number == nullptr) {
                mismatch(type);
            }
            if (opcode == Opcode::Float32) {
                const auto single = static_cast<float>(*number);
                quint32 bits = 0;
                std::memcpy(&bits, &single, sizeof bits);
                fixed(bits, 4);
            } else {
                quint64 bits = 0;
                std::memcpy(&bits, number, sizeof bits);
                fixed(bits, 8);
            }
            return;
        }
        case Opcode::Text: {
            const auto* text = std::get_if<QString>(&data);
            if (text == nullptr) {
                mismatch(type);
            }
            const QByteArray utf8 = text->toUtf8();
            appendUleb128(m_out, static_cast<quint64>(utf8.size()));
            m_out.append(utf8);
            return;
        }
        case Opcode::Principal: {
            const auto* principal = std::get_if<Principal>(&data);
            if (principal == nullptr) {
                mismatch(type);
            }
            m_out.append(static_cast<char>(1));
            appendUleb128(m_out, static_cast<quint64>(principal->bytes().size()));
            m_out.append(principal->bytes());
            return;
        }
        default: // empty has no values
            mismatch(type);
        }
    }

    void encodeComposite(const CompositeType& composite, TypeRef type, const Value& value,
                         int depth) {
        const auto& data = value.data();
        switch (composite.kind) {
        case Opcode::Opt: {
            if (std::holds_alternative<Null>(data)) {
                m_out.append(static_cast<char>(0));
                return;
            }
            const auto* optional = std::get_if<Optional>(&data);
            if (optional == nullptr) {
                mismatch(type);
            }
            if (!optional->hasValue()) {
                m_out.append(static_cast<char>(0));
                return;
            }
            m_out.append(static_cast<char>(1));
            encode(composite.element, optional->value(), depth + 1);
            return;
        }
        case Opcode::Vec:
            encodeVector(composite, type, value, depth);
            return;
        case Opcode::Record:
            encodeRecord(composite, type, value, depth);
            return;
        case Opcode::Variant:
            encodeVariant(composite, type, value, depth);
            return;
        default:
            mismatch(type);
        }
    }

    void encodeVector(const CompositeType& composite, TypeRef type, const Value& value, int depth) {
        const auto& data = value.data();
        if (const auto* bytes = std::get_if<QByteArray>(&data)) {
            if (composite.element != TypeRef::primitive(Opcode::Nat8)) {
                mismatch(type);
            }
            appendUleb128(m_out, static_cast<quint64>(bytes->size()));
            m_out.append(*bytes);
            return;
        }
        const auto* vector = std::get_if<Vector>(&data);
        if (vector == nullptr) {
            mismatch(type);
        }
        appendUleb128(m_out, static_cast<quint64>(vector->size()));
        for (const Value& element : *vector) {
            encode(composite.element, element, depth + 1);
        }
    }

    static bool acceptsAbsence(const TypeTable& table, TypeRef type) {
        const Opcode kind = table.kindOf(type);
        return kind == Opcode::Opt || kind == Opcode::Null || kind == Opcode::Reserved;
    }

    void encodeRecord(const CompositeType& composite, TypeRef type, const Value& value, int depth) {
        const auto* record = std::get_if<Record>(&value.data());
        if (record == nullptr) {
            mismatch(type);
        }
        for (const Field& field : composite.fields) {
            const Value* fieldValue = record->find(field.name);
            if (fieldValue != nullptr) {
                encode(field.type, *fieldValue, depth + 1);
            } else if (acceptsAbsence(m_table, field.type)) {
                encode(field.type, Value(), depth + 1);
            } else {
                throw Error(ErrorKind::Encode,
                            u"Candid record value lacks the field " + field.name);
            }
        }
    }

    void encodeVariant(const CompositeType& composite, TypeRef type, const Value& value,
                       int depth) {
        const auto* record = std::get_if<Record>(&value.data());
        if (record == nullptr || record->size() != 1) {
            mismatch(type);
        }
        const auto& [caseName, caseValue] = record->entries().front();
        for (size_t index = 0; index < composite.fields.size(); ++index) {
            const Field& field = composite.fields[index];
            if (field.name == caseName) {
                appendUleb128(m_out, static_cast<quint64>(index));
                encode(field.type, caseValue, depth + 1);
                return;
            }
        }
        throw Error(ErrorKind::Encode,
                    u"Candid variant " + m_table.describe(type) + u" has no case " + caseName);
    }

    const TypeTable& m_table;
    QByteArray& m_out;
};

} // namespace

QByteArray encodeArguments(const TypeTable& table, const std::vector<TypeRef>& types,
                           const std::vector<Value>& values) {
    if (types.size() != values.size()) {
        throw Error(ErrorKind::Encode, QStringLiteral("Expected %1 Candid arguments, got %2")
                                           .arg(types.size())
                                           .arg(values.size()));
    }
    WireTypeBuilder builder(table);
    for (const TypeRef type : types) {
        builder.addRoot(type);
    }
    QByteArray out("DIDL");
    builder.appendTable(out);
    appendUleb128(out, static_cast<quint64>(types.size()));
    for (const TypeRef type : types) {
        builder.appendTypeRef(out, type);
    }
    ValueEncoder encoder(table, out);
    for (size_t i = 0; i < types.size(); ++i) {
        encoder.encode(types[i], values[i], 0);
    }
    return out;
}

} // namespace ic::candid
