#include "ic/principal/principal.h"

#include "common/sha.h"
#include "ic/error.h"
#include "principal/base32.h"
#include "principal/crc32.h"

#include <algorithm>

namespace ic {

namespace {

constexpr char kSelfAuthenticatingSuffix = 0x02;
constexpr char kAnonymousByte = 0x04;
constexpr qsizetype kGroupSize = 5;

[[noreturn]] void invalidText(const QString& reason) {
    throw Error(ErrorKind::InvalidInput, u"Invalid principal text: " + reason);
}

} // namespace

Principal Principal::fromBytes(QByteArrayView bytes) {
    if (bytes.size() > kMaxLength) {
        throw Error(ErrorKind::InvalidInput,
                    QStringLiteral("A principal has at most 29 bytes, got %1").arg(bytes.size()));
    }
    return Principal(bytes.toByteArray());
}

Principal Principal::fromText(QStringView text) {
    const QString lower = text.toString().toLower();
    QString compact = lower;
    compact.remove(u'-');
    const auto decoded = base32Decode(compact);
    if (!decoded) {
        invalidText(QStringLiteral("not base-32"));
    }
    if (decoded->size() < 4) {
        invalidText(QStringLiteral("too short"));
    }
    if (decoded->size() - 4 > kMaxLength) {
        invalidText(QStringLiteral("too long"));
    }
    const QByteArray body = decoded->mid(4);
    const auto* prefix = reinterpret_cast<const unsigned char*>(decoded->constData());
    const quint32 checksum = (quint32(prefix[0]) << 24) | (quint32(prefix[1]) << 16) |
                             (quint32(prefix[2]) << 8) | quint32(prefix[3]);
    if (checksum != crc32(body)) {
        invalidText(QStringLiteral("wrong checksum"));
    }
    Principal principal(body);
    if (principal.toText() != lower) {
        invalidText(QStringLiteral("wrong grouping"));
    }
    return principal;
}

Principal Principal::selfAuthenticating(QByteArrayView derPublicKey) {
    QByteArray bytes = sha224(derPublicKey);
    bytes.append(kSelfAuthenticatingSuffix);
    return Principal(bytes);
}

Principal Principal::anonymous() {
    return Principal(QByteArray(1, kAnonymousByte));
}

bool Principal::isAnonymous() const {
    return m_bytes.size() == 1 && m_bytes[0] == kAnonymousByte;
}

QString Principal::toText() const {
    const quint32 checksum = crc32(m_bytes);
    QByteArray withChecksum;
    withChecksum.reserve(m_bytes.size() + 4);
    withChecksum.append(static_cast<char>(checksum >> 24));
    withChecksum.append(static_cast<char>(checksum >> 16));
    withChecksum.append(static_cast<char>(checksum >> 8));
    withChecksum.append(static_cast<char>(checksum));
    withChecksum.append(m_bytes);
    const QString plain = base32Encode(withChecksum);
    QString grouped;
    grouped.reserve(plain.size() + plain.size() / kGroupSize);
    for (qsizetype i = 0; i < plain.size(); i += kGroupSize) {
        if (i > 0) {
            grouped.append(u'-');
        }
        grouped.append(QStringView(plain).mid(i, kGroupSize));
    }
    return grouped;
}

std::strong_ordering operator<=>(const Principal& a, const Principal& b) {
    const auto* left = reinterpret_cast<const unsigned char*>(a.m_bytes.constData());
    const auto* right = reinterpret_cast<const unsigned char*>(b.m_bytes.constData());
    return std::lexicographical_compare_three_way(left, left + a.m_bytes.size(), right,
                                                  right + b.m_bytes.size());
}

} // namespace ic
