#pragma once

#include "ic/cbor/cbor_value.h"

#include <QByteArray>

#include <vector>

namespace ic {

// Outcome of looking a path up in a hash tree.
struct LookupResult {
    enum class Status {
        Absent,  // provably not in the tree
        Unknown, // pruned away: cannot be told
        Found,   // a leaf, with its value
        Error,   // the path ends at an inner node
    };
    Status status = Status::Absent;
    QByteArray value;

    bool found() const { return status == Status::Found; }
};

// A certified hash tree (empty, fork, labeled, leaf, pruned), its root hash with the
// domain-separated "ic-hashtree-*" labels, and path lookup.
class HashTree {
public:
    enum class NodeType { Empty = 0, Fork = 1, Labeled = 2, Leaf = 3, Pruned = 4 };

    // Throws ic::Error (Decode) when the value is not a well-formed tree.
    static HashTree fromCbor(const cbor::Value& value);

    QByteArray digest() const;
    LookupResult lookup(const std::vector<QByteArray>& path) const;

private:
    struct Node {
        NodeType type = NodeType::Empty;
        QByteArray data; // label, leaf value or pruned hash
        qint32 left = -1;
        qint32 right = -1; // fork's right; labeled's subtree is `left`
    };

    qint32 parse(const cbor::Value& value, int depth);
    QByteArray digestOf(qint32 node) const;
    void flattenForks(qint32 node, std::vector<qint32>& out) const;
    LookupResult lookupFrom(qint32 node, const std::vector<QByteArray>& path,
                            size_t position) const;

    std::vector<Node> m_nodes;
    qint32 m_root = -1;
};

} // namespace ic
