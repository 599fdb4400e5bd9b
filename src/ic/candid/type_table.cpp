#include "ic/candid/type.h"

#include <QStringList>

#include <set>

namespace ic::candid {

namespace {

QString primitiveName(Opcode opcode) {
    switch (opcode) {
    case Opcode::Null:
        return QStringLiteral("null");
    case Opcode::Bool:
        return QStringLiteral("bool");
    case Opcode::Nat:
        return QStringLiteral("nat");
    case Opcode::Int:
        return QStringLiteral("int");
    case Opcode::Nat8:
        return QStringLiteral("nat8");
    case Opcode::Nat16:
        return QStringLiteral("nat16");
    case Opcode::Nat32:
        return QStringLiteral("nat32");
    case Opcode::Nat64:
        return QStringLiteral("nat64");
    case Opcode::Int8:
        return QStringLiteral("int8");
    case Opcode::Int16:
        return QStringLiteral("int16");
    case Opcode::Int32:
        return QStringLiteral("int32");
    case Opcode::Int64:
        return QStringLiteral("int64");
    case Opcode::Float32:
        return QStringLiteral("float32");
    case Opcode::Float64:
        return QStringLiteral("float64");
    case Opcode::Text:
        return QStringLiteral("text");
    case Opcode::Reserved:
        return QStringLiteral("reserved");
    case Opcode::Empty:
        return QStringLiteral("empty");
    case Opcode::Principal:
        return QStringLiteral("principal");
    default:
        return QStringLiteral("?");
    }
}

constexpr int kMaxDescribedDepth = 16;

QString describeRef(const TypeTable& table, TypeRef ref, std::set<qint32>& visiting) {
    if (!ref.isIndex()) {
        return primitiveName(ref.opcode());
    }
    if (visiting.contains(ref.code)) {
        return QStringLiteral("<recursive>");
    }
    if (static_cast<int>(visiting.size()) >= kMaxDescribedDepth) {
        return QStringLiteral("...");
    }
    visiting.insert(ref.code);
    const CompositeType& type = table.at(ref);
    QString text;
    switch (type.kind) {
    case Opcode::Opt:
        text = u"opt " + describeRef(table, type.element, visiting);
        break;
    case Opcode::Vec:
        text = u"vec " + describeRef(table, type.element, visiting);
        break;
    case Opcode::Record:
    case Opcode::Variant: {
        QStringList parts;
        for (const Field& field : type.fields) {
            const QString label = field.name.isEmpty() ? QString::number(field.id) : field.name;
            parts.append(label + u" : " + describeRef(table, field.type, visiting));
        }
        text =
            (type.kind == Opcode::Record ? u"record {" : u"variant {") + parts.join(u"; ") + u'}';
        break;
    }
    case Opcode::Func:
        text = QStringLiteral("func");
        break;
    default:
        text = QStringLiteral("service");
        break;
    }
    visiting.erase(ref.code);
    return text;
}

} // namespace

bool isPrimitive(Opcode code) {
    const auto value = static_cast<qint32>(code);
    return (value <= -1 && value >= -17) || code == Opcode::Principal;
}

TypeRef TypeTable::add(CompositeType type) {
    m_entries.push_back(std::move(type));
    return TypeRef::index(static_cast<qint32>(m_entries.size() - 1));
}

TypeRef TypeTable::reserve() {
    return add(CompositeType{});
}

void TypeTable::set(TypeRef ref, CompositeType type) {
    m_entries.at(static_cast<size_t>(ref.code)) = std::move(type);
}

QString TypeTable::describe(TypeRef ref) const {
    std::set<qint32> visiting;
    return describeRef(*this, ref, visiting);
}

} // namespace ic::candid
