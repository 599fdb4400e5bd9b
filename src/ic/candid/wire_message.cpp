#include "candid/wire_message.h"

namespace ic::candid {

namespace {

TypeRef readTypeRef(ByteReader& reader) {
    const qint64 code = reader.readSleb64();
    if (code < std::numeric_limits<qint32>::min() || code > std::numeric_limits<qint32>::max()) {
        reader.fail(QStringLiteral("type reference out of range"));
    }
    return TypeRef{static_cast<qint32>(code)};
}

void checkTypeRef(ByteReader& reader, TypeRef ref, qsizetype tableSize) {
    if (ref.isIndex() ? ref.code >= tableSize : !isPrimitive(ref.opcode())) {
        reader.fail(QStringLiteral("invalid type reference %1").arg(ref.code));
    }
}

qsizetype readCount(ByteReader& reader) {
    const quint64 count = reader.readUleb64();
    if (count > static_cast<quint64>(reader.remaining())) {
        reader.fail(QStringLiteral("count %1 exceeds the remaining input").arg(count));
    }
    return static_cast<qsizetype>(count);
}

std::vector<Field> readFields(ByteReader& reader) {
    const qsizetype count = readCount(reader);
    std::vector<Field> fields;
    fields.reserve(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
        const quint64 id = reader.readUleb64();
        if (id > 0xffffffffu) {
            reader.fail(QStringLiteral("field id out of range"));
        }
        if (!fields.empty() && id <= fields.back().id) {
            reader.fail(QStringLiteral("field ids not in increasing order"));
        }
        const auto fieldId = static_cast<quint32>(id);
        fields.push_back(
            Field{fieldId, u'_' + QString::number(fieldId) + u'_', readTypeRef(reader)});
    }
    return fields;
}

void skipFuncSignature(ByteReader& reader) {
    for (int list = 0; list < 2; ++list) {
        const qsizetype count = readCount(reader);
        for (qsizetype i = 0; i < count; ++i) {
            readTypeRef(reader);
        }
    }
    reader.readBytes(readCount(reader));
}

void skipServiceSignature(ByteReader& reader) {
    const qsizetype count = readCount(reader);
    for (qsizetype i = 0; i < count; ++i) {
        reader.readBytes(readCount(reader));
        readTypeRef(reader);
    }
}

CompositeType readEntry(ByteReader& reader) {
    const qint64 opcode = reader.readSleb64();
    CompositeType type;
    type.kind = static_cast<Opcode>(opcode);
    switch (type.kind) {
    case Opcode::Opt:
    case Opcode::Vec:
        type.element = readTypeRef(reader);
        break;
    case Opcode::Record:
    case Opcode::Variant:
        type.fields = readFields(reader);
        break;
    case Opcode::Func:
        skipFuncSignature(reader);
        break;
    case Opcode::Service:
        skipServiceSignature(reader);
        break;
    default:
        reader.fail(QStringLiteral("invalid type table opcode %1").arg(opcode));
    }
    return type;
}

} // namespace

WireHeader readWireHeader(ByteReader& reader) {
    if (reader.remaining() < 4 || reader.readBytes(4) != QByteArrayView("DIDL")) {
        reader.fail(QStringLiteral("missing the DIDL magic bytes"));
    }
    WireHeader header;
    const qsizetype entryCount = readCount(reader);
    for (qsizetype i = 0; i < entryCount; ++i) {
        header.table.add(readEntry(reader));
    }
    for (qsizetype i = 0; i < entryCount; ++i) {
        const CompositeType& entry = header.table.at(TypeRef::index(static_cast<qint32>(i)));
        if (entry.kind == Opcode::Opt || entry.kind == Opcode::Vec) {
            checkTypeRef(reader, entry.element, entryCount);
        }
        for (const Field& field : entry.fields) {
            checkTypeRef(reader, field.type, entryCount);
        }
    }
    const qsizetype argumentCount = readCount(reader);
    for (qsizetype i = 0; i < argumentCount; ++i) {
        const TypeRef ref = readTypeRef(reader);
        checkTypeRef(reader, ref, entryCount);
        header.arguments.push_back(ref);
    }
    return header;
}

} // namespace ic::candid
