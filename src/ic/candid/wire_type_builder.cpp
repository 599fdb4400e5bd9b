#include "candid/wire_type_builder.h"

#include "ic/error.h"
#include "ic/leb128.h"

namespace ic::candid {

WireTypeBuilder::WireTypeBuilder(const TypeTable& source)
    : m_source(source)
    , m_wireIndex(static_cast<size_t>(source.size()))
    , m_inProgress(static_cast<size_t>(source.size()), false) {}

void WireTypeBuilder::addRoot(TypeRef ref) {
    if (ref.isIndex()) {
        visit(ref);
    }
}

QString WireTypeBuilder::keyOf(TypeRef ref, std::vector<bool>& visiting) {
    if (!ref.isIndex()) {
        return QString::number(ref.code);
    }
    const auto position = static_cast<size_t>(ref.code);
    if (visiting[position]) {
        return u'#' + QString::number(ref.code);
    }
    visiting[position] = true;
    const CompositeType& type = m_source.at(ref);
    QString key = QString::number(static_cast<qint32>(type.kind)) + u'(';
    if (type.kind == Opcode::Opt || type.kind == Opcode::Vec) {
        key += keyOf(type.element, visiting);
    } else {
        for (const Field& field : type.fields) {
            key += QString::number(field.id) + u':' + keyOf(field.type, visiting) + u';';
        }
    }
    visiting[position] = false;
    return key + u')';
}

qint32 WireTypeBuilder::visit(TypeRef ref) {
    const auto position = static_cast<size_t>(ref.code);
    if (m_wireIndex[position]) {
        return *m_wireIndex[position];
    }
    if (m_inProgress[position]) {
        // A cycle: the entry needs its index before its children are done.
        const auto reserved = static_cast<qint32>(m_entries.size());
        m_entries.emplace_back();
        m_wireIndex[position] = reserved;
        return reserved;
    }
    std::vector<bool> visiting(m_inProgress.size(), false);
    const QString key = keyOf(ref, visiting);
    if (const auto existing = m_byKey.constFind(key); existing != m_byKey.constEnd()) {
        m_wireIndex[position] = *existing;
        return *existing;
    }
    m_inProgress[position] = true;
    const CompositeType& type = m_source.at(ref);
    if (type.kind == Opcode::Func || type.kind == Opcode::Service) {
        throw Error(ErrorKind::Encode,
                    QStringLiteral("Candid func and service values are not supported"));
    }
    if (type.kind == Opcode::Opt || type.kind == Opcode::Vec) {
        addRoot(type.element);
    } else {
        for (const Field& field : type.fields) {
            addRoot(field.type);
        }
    }
    m_inProgress[position] = false;
    qint32 index = 0;
    if (m_wireIndex[position]) {
        index = *m_wireIndex[position];
        m_entries[static_cast<size_t>(index)] = encodeEntry(type);
    } else {
        index = static_cast<qint32>(m_entries.size());
        m_wireIndex[position] = index;
        m_entries.push_back(encodeEntry(type));
    }
    m_byKey.insert(key, index);
    return index;
}

QByteArray WireTypeBuilder::encodeEntry(const CompositeType& type) const {
    QByteArray entry;
    appendSleb128(entry, static_cast<qint64>(type.kind));
    if (type.kind == Opcode::Opt || type.kind == Opcode::Vec) {
        appendTypeRef(entry, type.element);
        return entry;
    }
    appendUleb128(entry, static_cast<quint64>(type.fields.size()));
    for (const Field& field : type.fields) {
        appendUleb128(entry, static_cast<quint64>(field.id));
        appendTypeRef(entry, field.type);
    }
    return entry;
}

void WireTypeBuilder::appendTypeRef(QByteArray& out, TypeRef ref) const {
    if (!ref.isIndex()) {
        appendSleb128(out, static_cast<qint64>(ref.code));
        return;
    }
    const auto& index = m_wireIndex[static_cast<size_t>(ref.code)];
    if (!index) {
        throw Error(ErrorKind::Encode, QStringLiteral("Candid type missing from the type table"));
    }
    appendSleb128(out, static_cast<qint64>(*index));
}

void WireTypeBuilder::appendTable(QByteArray& out) const {
    appendUleb128(out, static_cast<quint64>(m_entries.size()));
    for (const QByteArray& entry : m_entries) {
        out.append(entry);
    }
}

} // namespace ic::candid
