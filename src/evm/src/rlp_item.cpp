#include "evm/rlp_item.h"

#include "evm/error.h"

using namespace Qt::StringLiterals;

namespace evm {

namespace {

[[noreturn]] void fail(const QString& reason) {
    throw Error(Error::Kind::Rlp, u"invalid RLP: "_s + reason);
}

constexpr unsigned char stringOffset = 0x80;
constexpr unsigned char longStringOffset = 0xb7;
constexpr unsigned char listOffset = 0xc0;
constexpr unsigned char longListOffset = 0xf7;
constexpr qsizetype shortLimit = 55;

void appendLength(QByteArray& out, qsizetype length, unsigned char shortBase,
                  unsigned char longBase) {
    if (length <= shortLimit) {
        out.append(static_cast<char>(shortBase + length));
        return;
    }
    QByteArray lengthBytes;
    for (auto rest = static_cast<quint64>(length); rest != 0; rest >>= 8) {
        lengthBytes.prepend(static_cast<char>(rest & 0xff));
    }
    out.append(static_cast<char>(longBase + lengthBytes.size()));
    out.append(lengthBytes);
}

void encodeInto(QByteArray& out, const RlpItem& item) {
    if (!item.isList()) {
        const QByteArray& bytes = item.bytes();
        if (bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) < stringOffset) {
            out.append(bytes);
            return;
        }
        appendLength(out, bytes.size(), stringOffset, longStringOffset);
        out.append(bytes);
        return;
    }
    QByteArray payload;
    for (const RlpItem& child : item.items()) {
        encodeInto(payload, child);
    }
    appendLength(out, payload.size(), listOffset, longListOffset);
    out.append(payload);
}

class Decoder {
public:
    explicit Decoder(QByteArrayView data)
        : m_data(data) {}

    // Decodes the item starting at `position` and ending before `end`; returns the position
    // after it.
    qsizetype decodeAt(qsizetype position, qsizetype end, int depth, RlpItem& item) const {
        if (depth > RlpItem::maxDepth) {
            fail(u"nesting deeper than "_s + QString::number(RlpItem::maxDepth));
        }
        if (position >= end) {
            fail(u"truncated item"_s);
        }
        const auto prefix = static_cast<unsigned char>(m_data[position]);
        if (prefix < stringOffset) {
            item = RlpItem::fromBytes(QByteArray(1, static_cast<char>(prefix)));
            return position + 1;
        }
        const bool isList = prefix >= listOffset;
        const unsigned char shortBase = isList ? listOffset : stringOffset;
        const unsigned char longBase = isList ? longListOffset : longStringOffset;
        qsizetype payloadStart = position + 1;
        qsizetype length = 0;
        if (prefix <= longBase) {
            length = prefix - shortBase;
        } else {
            const int lengthSize = prefix - longBase;
            if (payloadStart + lengthSize > end) {
                fail(u"truncated length"_s);
            }
            if (m_data[payloadStart] == '\0') {
                fail(u"length with a leading zero byte"_s);
            }
            quint64 value = 0;
            for (int i = 0; i < lengthSize; ++i) {
                if (value > (std::numeric_limits<quint64>::max() >> 8)) {
                    fail(u"length too large"_s);
                }
                value = (value << 8) | static_cast<unsigned char>(m_data[payloadStart + i]);
            }
            if (value <= static_cast<quint64>(shortLimit)) {
                fail(u"long form used for a short length"_s);
            }
            payloadStart += lengthSize;
            if (value > static_cast<quint64>(end - payloadStart)) {
                fail(u"truncated payload"_s);
            }
            length = static_cast<qsizetype>(value);
        }
        const qsizetype payloadEnd = payloadStart + length;
        if (payloadEnd > end) {
            fail(u"truncated payload"_s);
        }
        if (!isList) {
            if (length == 1 && static_cast<unsigned char>(m_data[payloadStart]) < stringOffset) {
                fail(u"single byte below 0x80 must encode itself"_s);
            }
            item = RlpItem::fromBytes(m_data.sliced(payloadStart, length).toByteArray());
            return payloadEnd;
        }
        QList<RlpItem> children;
        for (qsizetype next = payloadStart; next < payloadEnd;) {
            RlpItem child;
            next = decodeAt(next, payloadEnd, depth + 1, child);
            children.append(std::move(child));
        }
        item = RlpItem::fromList(std::move(children));
        return payloadEnd;
    }

private:
    QByteArrayView m_data;
};

} // namespace

RlpItem RlpItem::fromBytes(QByteArray bytes) {
    RlpItem item;
    item.m_bytes = std::move(bytes);
    return item;
}

RlpItem RlpItem::fromList(QList<RlpItem> items) {
    RlpItem item;
    item.m_isList = true;
    item.m_items = std::move(items);
    return item;
}

RlpItem RlpItem::fromUint(const Uint256& value) {
    return fromBytes(toMinimalBigEndian(value));
}

RlpItem RlpItem::decode(QByteArrayView data) {
    RlpItem item;
    const qsizetype end = Decoder(data).decodeAt(0, data.size(), 0, item);
    if (end != data.size()) {
        fail(QString::number(data.size() - end) + u" trailing bytes"_s);
    }
    return item;
}

QByteArray RlpItem::encode() const {
    QByteArray out;
    encodeInto(out, *this);
    return out;
}

const QByteArray& RlpItem::bytes() const {
    if (m_isList) {
        fail(u"expected a byte string, found a list"_s);
    }
    return m_bytes;
}

const QList<RlpItem>& RlpItem::items() const {
    if (!m_isList) {
        fail(u"expected a list, found a byte string"_s);
    }
    return m_items;
}

bool operator==(const RlpItem& a, const RlpItem& b) {
    return a.m_isList == b.m_isList && a.m_bytes == b.m_bytes && a.m_items == b.m_items;
}

Uint256 RlpItem::toUint() const {
    const QByteArray& value = bytes();
    if (!value.isEmpty() && value[0] == '\0') {
        fail(u"scalar with a leading zero byte"_s);
    }
    if (value.size() > 32) {
        fail(u"scalar exceeds 256 bits"_s);
    }
    return uint256FromBigEndian(value);
}

} // namespace evm
