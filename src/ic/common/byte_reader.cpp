#include "common/byte_reader.h"

#include "ic/error.h"

namespace ic {

namespace {

// Longest LEB128 number accepted for nat/int values (about 7,000 bits).
constexpr qsizetype kMaxBigLebBytes = 1024;

} // namespace

ByteReader::ByteReader(QByteArrayView data, QStringView context)
    : m_pos(reinterpret_cast<const unsigned char*>(data.data()))
    , m_end(reinterpret_cast<const unsigned char*>(data.data()) + data.size())
    , m_context(context.toString()) {}

void ByteReader::fail(const QString& reason) const {
    throw Error(ErrorKind::Decode, m_context + u": " + reason);
}

quint8 ByteReader::readByte() {
    if (m_pos == m_end) {
        fail(QStringLiteral("unexpected end of input"));
    }
    return *m_pos++;
}

QByteArrayView ByteReader::readBytes(qsizetype count) {
    if (count < 0 || count > remaining()) {
        fail(QStringLiteral("unexpected end of input"));
    }
    const QByteArrayView view(reinterpret_cast<const char*>(m_pos), count);
    m_pos += count;
    return view;
}

quint64 ByteReader::readLittleEndian(int width) {
    const QByteArrayView bytes = readBytes(width);
    quint64 value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

quint64 ByteReader::readUleb64() {
    quint64 value = 0;
    for (int shift = 0;; shift += 7) {
        const quint8 byte = readByte();
        const quint64 digit = byte & 0x7f;
        if (shift == 63 && digit > 1) {
            fail(QStringLiteral("number too large"));
        }
        if (shift > 63) {
            if (digit != 0) {
                fail(QStringLiteral("number too large"));
            }
        } else {
            value |= digit << shift;
        }
        if ((byte & 0x80) == 0) {
            return value;
        }
        if (shift > 70) {
            fail(QStringLiteral("number too large"));
        }
    }
}

qint64 ByteReader::readSleb64() {
    const BigInt value = readSlebBig();
    const auto small = toInt64(value);
    if (!small) {
        fail(QStringLiteral("number too large"));
    }
    return *small;
}

BigInt ByteReader::readUlebBig() {
    // Fast path: up to nine bytes fit 63 bits.
    quint64 small = 0;
    int shift = 0;
    const unsigned char* start = m_pos;
    while (shift < 63) {
        const quint8 byte = readByte();
        small |= static_cast<quint64>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) {
            return BigInt(small);
        }
        shift += 7;
    }
    m_pos = start;
    BigInt value = 0;
    shift = 0;
    for (qsizetype count = 0;; ++count) {
        if (count >= kMaxBigLebBytes) {
            fail(QStringLiteral("number too large"));
        }
        const quint8 byte = readByte();
        value |= BigInt(byte & 0x7f) << shift;
        shift += 7;
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
}

BigInt ByteReader::readSlebBig() {
    BigInt value = 0;
    unsigned shift = 0;
    for (qsizetype count = 0;; ++count) {
        if (count >= kMaxBigLebBytes) {
            fail(QStringLiteral("number too large"));
        }
        const quint8 byte = readByte();
        value |= BigInt(byte & 0x7f) << shift;
        shift += 7;
        if ((byte & 0x80) == 0) {
            if ((byte & 0x40) != 0) {
                value -= BigInt(1) << shift;
            }
            return value;
        }
    }
}

} // namespace ic
