#pragma once

#include "evm/uint256.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace evm {

// One Recursive Length Prefix item: a byte string or a list of items.
class RlpItem {
public:
    // The empty byte string.
    RlpItem() = default;

    static RlpItem fromBytes(QByteArray bytes);
    static RlpItem fromList(QList<RlpItem> items);
    // A scalar: its shortest big-endian form (zero is the empty string).
    static RlpItem fromUint(const Uint256& value);

    // Decodes exactly one canonical item covering all of data. Throws Error(Rlp) on truncated
    // input, trailing bytes, non-canonical lengths or nesting deeper than maxDepth.
    static RlpItem decode(QByteArrayView data);
    static constexpr int maxDepth = 64;

    QByteArray encode() const;

    bool isList() const noexcept { return m_isList; }
    // The byte string; throws Error(Rlp) for a list.
    const QByteArray& bytes() const;
    // The items of a list; throws Error(Rlp) for a byte string.
    const QList<RlpItem>& items() const;
    // The byte string read as a canonical scalar (no leading zero byte, at most 32 bytes);
    // throws Error(Rlp) otherwise.
    Uint256 toUint() const;

    friend bool operator==(const RlpItem& a, const RlpItem& b);

private:
    bool m_isList = false;
    QByteArray m_bytes;
    QList<RlpItem> m_items;
};

} // namespace evm
