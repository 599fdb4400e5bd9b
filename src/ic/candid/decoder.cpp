#include "ic/candid/decoder.h"

#include "candid/wire_message.h"
#include "common/byte_reader.h"
#include "ic/error.h"

#include <algorithm>
#include <bit>
#include <map>
#include <optional>

namespace ic::candid {

namespace {

constexpr int kMaxDepth = 100;

class MessageDecoder {
public:
    MessageDecoder(QByteArrayView message, const TypeTable* expectedTable)
        : m_reader(message, u"Candid")
        , m_header(readWireHeader(m_reader))
        , m_expected(expectedTable != nullptr ? *expectedTable : m_header.table)
        , m_budget(4 * static_cast<qint64>(message.size()) + 10000) {}

    const std::vector<TypeRef>& wireArguments() const { return m_header.arguments; }

    std::vector<Value> decode(const std::vector<TypeRef>& expected) {
        const auto& wire = m_header.arguments;
        std::vector<Value> values;
        values.reserve(expected.size());
        for (size_t i = 0; i < wire.size(); ++i) {
            if (i < expected.size()) {
                values.push_back(decodeValue(wire[i], expected[i], 0));
            } else {
                skipValue(wire[i], 0);
            }
        }
        for (size_t i = wire.size(); i < expected.size(); ++i) {
            if (!acceptsAbsence(expected[i])) {
                m_reader.fail(QStringLiteral("missing argument %1 of type %2")
                                  .arg(i)
                                  .arg(m_expected.describe(expected[i])));
            }
            values.push_back(absentValue(expected[i]));
        }
        if (!m_reader.atEnd()) {
            m_reader.fail(QStringLiteral("unexpected bytes after the arguments"));
        }
        return values;
    }

private:
    Opcode wireKind(TypeRef ref) const { return m_header.table.kindOf(ref); }
    Opcode expectedKind(TypeRef ref) const { return m_expected.kindOf(ref); }

    bool acceptsAbsence(TypeRef expected) const {
        const Opcode kind = expectedKind(expected);
        return kind == Opcode::Opt || kind == Opcode::Null || kind == Opcode::Reserved;
    }

    Value absentValue(TypeRef expected) const {
        return expectedKind(expected) == Opcode::Opt ? Value::none() : Value();
    }

    [[noreturn]] void mismatch(TypeRef wire, TypeRef expected) const {
        m_reader.fail(u"expected " + m_expected.describe(expected) + u" but the message has " +
                      m_header.table.describe(wire));
    }

    void spend(qint64 values) {
        m_budget -= values;
        if (m_budget < 0) {
            m_reader.fail(QStringLiteral("too many values for the message size"));
        }
    }

    void checkDepth(int depth) const {
        if (depth > kMaxDepth) {
            m_reader.fail(QStringLiteral("values nested deeper than %1").arg(kMaxDepth));
        }
    }

    // Type-level subtyping; opt, reserved and variant cases are settled per value.
    bool isSubtype(TypeRef wire, TypeRef expected, int depth) {
        const Opcode expectedOp = expectedKind(expected);
        const Opcode wireOp = wireKind(wire);
        if (expectedOp == Opcode::Reserved || wireOp == Opcode::Empty ||
            expectedOp == Opcode::Opt) {
            return true;
        }
        if (!wire.isIndex() || !expected.isIndex()) {
            return wire.isIndex() == expected.isIndex() &&
                   (wireOp == expectedOp || (wireOp == Opcode::Nat && expectedOp == Opcode::Int));
        }
        if (wireOp != expectedOp || depth > kMaxDepth) {
            return false;
        }
        const auto key = std::make_pair(wire.code, expected.code);
        if (const auto known = m_subtypes.find(key); known != m_subtypes.end()) {
            return known->second;
        }
        m_subtypes[key] = true; // assumed while recursing, as for recursive types
        const CompositeType& wireType = m_header.table.at(wire);
        const CompositeType& expectedType = m_expected.at(expected);
        bool result = false;
        switch (wireOp) {
        case Opcode::Vec:
            result = isSubtype(wireType.element, expectedType.element, depth + 1);
            break;
        case Opcode::Record:
            result = true;
            for (const Field& field : expectedType.fields) {
                const Field* wireField = findField(wireType, field.id);
                result = result &&
                         (wireField != nullptr ? isSubtype(wireField->type, field.type, depth + 1)
                                               : acceptsAbsence(field.type));
            }
            break;
        case Opcode::Variant:
            result = true;
            for (const Field& field : wireType.fields) {
                const Field* expectedField = findField(expectedType, field.id);
                result = result && (expectedField == nullptr ||
                                    isSubtype(field.type, expectedField->type, depth + 1));
            }
            break;
        default:
            result = false;
        }
        m_subtypes[key] = result;
        return result;
    }

    static const Field* findField(const CompositeType& type, quint32 id) {
        for (const Field& field : type.fields) {
            if (field.id == id) {
                return &field;
            }
        }
        return nullptr;
    }

    Value decodeValue(TypeRef wire, TypeRef expected, int depth) {
        checkDepth(depth);
        spend(1);
        const Opcode expectedOp = expectedKind(expected);
        const Opcode wireOp = wireKind(wire);
        if (expectedOp == Opcode::Reserved) {
            skipValue(wire, depth);
            return Value();
        }
        if (expectedOp == Opcode::Opt) {
            return decodeOptional(wire, expected, depth);
        }
        if (wireOp == Opcode::Empty) {
            m_reader.fail(QStringLiteral("a value of type empty cannot exist"));
        }
        if (!expected.isIndex()) {
            if (wire.isIndex()) {
                mismatch(wire, expected);
            }
            if (wireOp == Opcode::Nat && expectedOp == Opcode::Int) {
                return Value(m_reader.readUlebBig());
            }
            if (wireOp != expectedOp) {
                mismatch(wire, expected);
            }
            return decodePrimitive(wireOp);
        }
        if (!wire.isIndex() || wireOp != expectedOp) {
            mismatch(wire, expected);
        }
        switch (expectedOp) {
        case Opcode::Vec:
            return decodeVector(wire, expected, depth);
        case Opcode::Record:
            return decodeRecord(wire, expected, depth);
        case Opcode::Variant:
            return decodeVariant(wire, expected, depth);
        default:
            m_reader.fail(QStringLiteral("func and service values are not supported"));
        }
    }

    Value decodeOptional(TypeRef wire, TypeRef expected, int depth) {
        const TypeRef inner = m_expected.at(expected).element;
        const Opcode wireOp = wireKind(wire);
        if (wireOp == Opcode::Null || wireOp == Opcode::Reserved) {
            skipValue(wire, depth);
            return Value::none();
        }
        if (wireOp == Opcode::Opt) {
            const quint8 flag = m_reader.readByte();
            if (flag == 0) {
                return Value::none();
            }
            if (flag != 1) {
                m_reader.fail(QStringLiteral("invalid opt flag %1").arg(flag));
            }
            const TypeRef wireInner = m_header.table.at(wire).element;
            if (isSubtype(wireInner, inner, 0)) {
                return Value::some(decodeValue(wireInner, inner, depth + 1));
            }
            skipValue(wireInner, depth + 1);
            return Value::none();
        }
        const Opcode innerOp = expectedKind(inner);
        const bool innerTakesNull =
            innerOp == Opcode::Null || innerOp == Opcode::Reserved || innerOp == Opcode::Opt;
        if (!innerTakesNull && isSubtype(wire, inner, 0)) {
            return Value::some(decodeValue(wire, inner, depth + 1));
        }
        skipValue(wire, depth);
        return Value::none();
    }

    QString readText() {
        const QByteArrayView utf8 = m_reader.readBytes(readLength());
        if (!utf8.isValidUtf8()) {
            m_reader.fail(QStringLiteral("text is not valid UTF-8"));
        }
        return QString::fromUtf8(utf8);
    }

    qsizetype readLength() {
        const quint64 length = m_reader.readUleb64();
        if (length > static_cast<quint64>(m_reader.remaining())) {
            m_reader.fail(QStringLiteral("length %1 exceeds the remaining input").arg(length));
        }
        return static_cast<qsizetype>(length);
    }

    Principal readPrincipal() {
        if (m_reader.readByte() != 1) {
            m_reader.fail(QStringLiteral("opaque principal references are not supported"));
        }
        const qsizetype length = readLength();
        if (length > Principal::kMaxLength) {
            m_reader.fail(QStringLiteral("principal longer than 29 bytes"));
        }
        return Principal::fromBytes(m_reader.readBytes(length));
    }

    static qint64 signExtend(quint64 value, int width) {
        const int shift = 64 - 8 * width;
        return static_cast<qint64>(value << shift) >> shift;
    }

    Value decodePrimitive(Opcode opcode) {
        switch (opcode) {
        case Opcode::Null:
            return Value();
        case Opcode::Bool: {
            const quint8 byte = m_reader.readByte();
            if (byte > 1) {
                m_reader.fail(QStringLiteral("invalid bool %1").arg(byte));
            }
            return Value(byte == 1);
        }
        case Opcode::Nat:
            return Value(m_reader.readUlebBig());
        case Opcode::Int:
            return Value(m_reader.readSlebBig());
        case Opcode::Nat8:
            return Value(static_cast<qint64>(m_reader.readLittleEndian(1)));
        case Opcode::Nat16:
            return Value(static_cast<qint64>(m_reader.readLittleEndian(2)));
        case Opcode::Nat32:
            return Value(static_cast<qint64>(m_reader.readLittleEndian(4)));
        case Opcode::Nat64:
            return Value(BigInt(m_reader.readLittleEndian(8)));
        case Opcode::Int8:
            return Value(signExtend(m_reader.readLittleEndian(1), 1));
        case Opcode::Int16:
            return Value(signExtend(m_reader.readLittleEndian(2), 2));
        case Opcode::Int32:
            return Value(signExtend(m_reader.readLittleEndian(4), 4));
        case Opcode::Int64:
            return Value(BigInt(static_cast<qint64>(m_reader.readLittleEndian(8))));
        case Opcode::Float32:
            return Value(static_cast<double>(
                std::bit_cast<float>(static_cast<quint32>(m_reader.readLittleEndian(4)))));
        case Opcode::Float64:
            return Value(std::bit_cast<double>(m_reader.readLittleEndian(8)));
        case Opcode::Text:
            return Value(readText());
        case Opcode::Principal:
            return Value(readPrincipal());
        default:
            m_reader.fail(QStringLiteral("cannot decode a value of this type"));
        }
    }

    qsizetype readVectorLength() {
        const quint64 length = m_reader.readUleb64();
        if (length > static_cast<quint64>(m_budget)) {
            m_reader.fail(QStringLiteral("vector length %1 too large for the message").arg(length));
        }
        return static_cast<qsizetype>(length);
    }

    Value decodeVector(TypeRef wire, TypeRef expected, int depth) {
        const TypeRef wireElement = m_header.table.at(wire).element;
        const TypeRef expectedElement = m_expected.at(expected).element;
        const TypeRef nat8 = TypeRef::primitive(Opcode::Nat8);
        if (wireElement == nat8 && expectedElement == nat8) {
            return Value(m_reader.readBytes(readLength()).toByteArray());
        }
        const qsizetype length = readVectorLength();
        Vector vector;
        vector.reserve(static_cast<size_t>(std::min(length, m_reader.remaining() + 1)));
        for (qsizetype i = 0; i < length; ++i) {
            vector.push_back(decodeValue(wireElement, expectedElement, depth + 1));
        }
        return Value(std::move(vector));
    }

    Value decodeRecord(TypeRef wire, TypeRef expected, int depth) {
        const CompositeType& wireType = m_header.table.at(wire);
        const CompositeType& expectedType = m_expected.at(expected);
        std::vector<std::optional<Value>> slots(expectedType.fields.size());
        size_t next = 0;
        for (const Field& wireField : wireType.fields) {
            while (next < expectedType.fields.size() &&
                   expectedType.fields[next].id < wireField.id) {
                ++next;
            }
            if (next < expectedType.fields.size() && expectedType.fields[next].id == wireField.id) {
                slots[next] =
                    decodeValue(wireField.type, expectedType.fields[next].type, depth + 1);
            } else {
                skipValue(wireField.type, depth + 1);
            }
        }
        Record record;
        record.reserve(static_cast<qsizetype>(slots.size()));
        for (size_t i = 0; i < slots.size(); ++i) {
            const Field& field = expectedType.fields[i];
            if (slots[i]) {
                record.insert(field.name, std::move(*slots[i]));
            } else if (acceptsAbsence(field.type)) {
                record.insert(field.name, absentValue(field.type));
            } else {
                m_reader.fail(u"record lacks the field " + field.name);
            }
        }
        return Value(std::move(record));
    }

    Value decodeVariant(TypeRef wire, TypeRef expected, int depth) {
        const CompositeType& wireType = m_header.table.at(wire);
        const quint64 index = m_reader.readUleb64();
        if (index >= wireType.fields.size()) {
            m_reader.fail(QStringLiteral("variant index %1 out of range").arg(index));
        }
        const Field& wireCase = wireType.fields[static_cast<size_t>(index)];
        const Field* expectedCase = findField(m_expected.at(expected), wireCase.id);
        if (expectedCase == nullptr) {
            m_reader.fail(u"variant case " + wireCase.name + u" is not in the expected type " +
                          m_expected.describe(expected));
        }
        return Value::variant(expectedCase->name,
                              decodeValue(wireCase.type, expectedCase->type, depth + 1));
    }

    void skipValue(TypeRef wire, int depth) {
        checkDepth(depth);
        spend(1);
        if (!wire.isIndex()) {
            skipPrimitive(wire.opcode());
            return;
        }
        const CompositeType& type = m_header.table.at(wire);
        switch (type.kind) {
        case Opcode::Opt:
            if (m_reader.readByte() != 0) {
                skipValue(type.element, depth + 1);
            }
            return;
        case Opcode::Vec: {
            if (type.element == TypeRef::primitive(Opcode::Nat8)) {
                m_reader.readBytes(readLength());
                return;
            }
            const qsizetype length = readVectorLength();
            for (qsizetype i = 0; i < length; ++i) {
                skipValue(type.element, depth + 1);
            }
            return;
        }
        case Opcode::Record:
            for (const Field& field : type.fields) {
                skipValue(field.type, depth + 1);
            }
            return;
        case Opcode::Variant: {
            const quint64 index = m_reader.readUleb64();
            if (index >= type.fields.size()) {
                m_reader.fail(QStringLiteral("variant index %1 out of range").arg(index));
            }
            skipValue(type.fields[static_cast<size_t>(index)].type, depth + 1);
            return;
        }
        default:
            m_reader.fail(QStringLiteral("func and service values are not supported"));
        }
    }

    void skipPrimitive(Opcode opcode) {
        switch (opcode) {
        case Opcode::Null:
        case Opcode::Reserved:
            return;
        case Opcode::Nat:
            m_reader.readUlebBig();
            return;
        case Opcode::Int:
            m_reader.readSlebBig();
            return;
        case Opcode::Text:
            m_reader.readBytes(readLength());
            return;
        case Opcode::Empty:
            m_reader.fail(QStringLiteral("a value of type empty cannot exist"));
        default:
            decodePrimitive(opcode);
        }
    }

    ByteReader m_reader;
    WireHeader m_header;
    const TypeTable& m_expected;
    qint64 m_budget;
    std::map<std::pair<qint32, qint32>, bool> m_subtypes;
};

} // namespace

std::vector<Value> decodeArguments(QByteArrayView message, const TypeTable& table,
                                   const std::vector<TypeRef>& expected) {
    MessageDecoder decoder(message, &table);
    return decoder.decode(expected);
}

std::vector<Value> decodeArguments(QByteArrayView message) {
    MessageDecoder decoder(message, nullptr);
    const std::vector<TypeRef> types = decoder.wireArguments();
    return decoder.decode(types);
}

} // namespace ic::candid
