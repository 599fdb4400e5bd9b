#pragma once

#include "ic/candid/type.h"

#include <QByteArray>
#include <QHash>

#include <optional>
#include <vector>

namespace ic::candid {

// Builds the type table of an outgoing message from the types of a TypeTable:
// children before parents, structurally equal types sharing one entry.
class WireTypeBuilder {
public:
    explicit WireTypeBuilder(const TypeTable& source);

    void addRoot(TypeRef ref);
    void appendTypeRef(QByteArray& out, TypeRef ref) const;
    void appendTable(QByteArray& out) const;

private:
    qint32 visit(TypeRef ref);
    QString keyOf(TypeRef ref, std::vector<bool>& visiting);
    QByteArray encodeEntry(const CompositeType& type) const;

    const TypeTable& m_source;
    std::vector<std::optional<qint32>> m_wireIndex;
    std::vector<bool> m_inProgress;
    std::vector<QByteArray> m_entries;
    QHash<QString, qint32> m_byKey;
};

} // namespace ic::candid
