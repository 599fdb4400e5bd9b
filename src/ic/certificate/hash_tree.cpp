#include "ic/certificate/hash_tree.h"

#include "common/sha.h"
#include "ic/error.h"

namespace ic {

namespace {

constexpr int kMaxDepth = 128;

QByteArray domainSeparator(const char* name) {
    const QByteArray text(name);
    return static_cast<char>(text.size()) + text;
}

[[noreturn]] void malformed(const QString& reason) {
    throw Error(ErrorKind::Decode, u"Malformed hash tree: " + reason);
}

const QByteArray& bytesAt(const cbor::Array& node, size_t index) {
    const auto* bytes = node[index].asBytes();
    if (bytes == nullptr) {
        malformed(QStringLiteral("expected a byte string"));
    }
    return *bytes;
}

} // namespace

HashTree HashTree::fromCbor(const cbor::Value& value) {
    HashTree tree;
    tree.m_root = tree.parse(value, 0);
    return tree;
}

qint32 HashTree::parse(const cbor::Value& value, int depth) {
    if (depth > kMaxDepth) {
        malformed(QStringLiteral("nested too deeply"));
    }
    const auto* node = value.asArray();
    if (node == nullptr || node->empty() || !node->front().isUnsigned()) {
        malformed(QStringLiteral("a node is not a tagged array"));
    }
    const quint64 tag = *node->front().asUnsigned();
    static constexpr size_t kSizes[] = {1, 3, 3, 2, 2};
    if (tag > 4 || node->size() != kSizes[tag]) {
        malformed(QStringLiteral("unknown node or wrong node size"));
    }
    Node parsed;
    parsed.type = static_cast<NodeType>(tag);
    switch (parsed.type) {
    case NodeType::Empty:
        break;
    case NodeType::Fork:
        parsed.left = parse((*node)[1], depth + 1);
        parsed.right = parse((*node)[2], depth + 1);
        break;
    case NodeType::Labeled:
        parsed.data = bytesAt(*node, 1);
        parsed.left = parse((*node)[2], depth + 1);
        break;
    case NodeType::Leaf:
        parsed.data = bytesAt(*node, 1);
        break;
    case NodeType::Pruned:
        parsed.data = bytesAt(*node, 1);
        if (parsed.data.size() != 32) {
            malformed(QStringLiteral("a pruned hash is not 32 bytes"));
        }
        break;
    }
    m_nodes.push_back(std::move(parsed));
    return static_cast<qint32>(m_nodes.size() - 1);
}

QByteArray HashTree::digest() const {
    return digestOf(m_root);
}

QByteArray HashTree::digestOf(qint32 index) const {
    static const QByteArray kEmpty = domainSeparator("ic-hashtree-empty");
    static const QByteArray kFork = domainSeparator("ic-hashtree-fork");
    static const QByteArray kLabeled = domainSeparator("ic-hashtree-labeled");
    static const QByteArray kLeaf = domainSeparator("ic-hashtree-leaf");
    const Node& node = m_nodes[static_cast<size_t>(index)];
    switch (node.type) {
    case NodeType::Empty:
        return sha256(kEmpty);
    case NodeType::Fork: {
        Sha256 hasher;
        hasher.add(kFork);
        hasher.add(digestOf(node.left));
        hasher.add(digestOf(node.right));
        return hasher.result();
    }
    case NodeType::Labeled: {
        Sha256 hasher;
        hasher.add(kLabeled);
        hasher.add(node.data);
        hasher.add(digestOf(node.left));
        return hasher.result();
    }
    case NodeType::Leaf: {
        Sha256 hasher;
        hasher.add(kLeaf);
        hasher.add(node.data);
        return hasher.result();
    }
    case NodeType::Pruned:
        return node.data;
    }
    return {};
}

void HashTree::flattenForks(qint32 index, std::vector<qint32>& out) const {
    const Node& node = m_nodes[static_cast<size_t>(index)];
    if (node.type == NodeType::Empty) {
        return;
    }
    if (node.type == NodeType::Fork) {
        flattenForks(node.left, out);
        flattenForks(node.right, out);
        return;
    }
    out.push_back(index);
}

LookupResult HashTree::lookup(const std::vector<QByteArray>& path) const {
    return lookupFrom(m_root, path, 0);
}

LookupResult HashTree::lookupFrom(qint32 index, const std::vector<QByteArray>& path,
                                  size_t position) const {
    const Node& node = m_nodes[static_cast<size_t>(index)];
    if (position == path.size()) {
        switch (node.type) {
        case NodeType::Empty:
            return {LookupResult::Status::Absent, {}};
        case NodeType::Leaf:
            return {LookupResult::Status::Found, node.data};
        case NodeType::Pruned:
            return {LookupResult::Status::Unknown, {}};
        default:
            return {LookupResult::Status::Error, {}};
        }
    }
    const QByteArray& label = path[position];
    std::vector<qint32> children;
    flattenForks(index, children);
    auto labelOf = [&](size_t i) -> const QByteArray* {
        const Node& child = m_nodes[static_cast<size_t>(children[i])];
        return child.type == NodeType::Labeled ? &child.data : nullptr;
    };
    for (size_t i = 0; i < children.size(); ++i) {
        if (const QByteArray* childLabel = labelOf(i);
            childLabel != nullptr && *childLabel == label) {
            return lookupFrom(m_nodes[static_cast<size_t>(children[i])].left, path, position + 1);
        }
    }
    // Absent only when the neighbours prove it; a pruned gap leaves it unknown.
    if (children.empty()) {
        return {LookupResult::Status::Absent, {}};
    }
    if (const QByteArray* first = labelOf(0); first != nullptr && label < *first) {
        return {LookupResult::Status::Absent, {}};
    }
    if (const QByteArray* last = labelOf(children.size() - 1); last != nullptr && *last < label) {
        return {LookupResult::Status::Absent, {}};
    }
    for (size_t i = 0; i + 1 < children.size(); ++i) {
        const QByteArray* before = labelOf(i);
        const QByteArray* after = labelOf(i + 1);
        if (before != nullptr && after != nullptr && *before < label && label < *after) {
            return {LookupResult::Status::Absent, {}};
        }
    }
    return {LookupResult::Status::Unknown, {}};
}

} // namespace ic
