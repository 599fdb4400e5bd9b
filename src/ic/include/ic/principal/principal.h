#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <compare>

namespace ic {

// An Internet Computer principal: up to 29 bytes, written in the standard text form
// (CRC-32 prefix, base-32 lower case, groups of five joined by dashes).
class Principal {
public:
    static constexpr qsizetype kMaxLength = 29;

    // The empty principal, which is the management canister "aaaaa-aa".
    Principal() = default;

    // Throws ic::Error (InvalidInput) when longer than kMaxLength.
    static Principal fromBytes(QByteArrayView bytes);
    // Throws ic::Error (InvalidInput) on bad characters, grouping, length or checksum.
    static Principal fromText(QStringView text);
    // Self-authenticating principal: SHA-224 of the DER public key followed by 0x02.
    static Principal selfAuthenticating(QByteArrayView derPublicKey);
    static Principal anonymous();
    static Principal managementCanister() { return {}; }

    const QByteArray& bytes() const noexcept { return m_bytes; }
    QString toText() const;
    bool isAnonymous() const;

    friend bool operator==(const Principal& a, const Principal& b) {
        return a.m_bytes == b.m_bytes;
    }
    // Byte-wise order; a prefix sorts first (the order of canister ranges).
    friend std::strong_ordering operator<=>(const Principal& a, const Principal& b);

private:
    explicit Principal(QByteArray bytes)
        : m_bytes(std::move(bytes)) {}

    QByteArray m_bytes;
};

} // namespace ic

Q_DECLARE_METATYPE(ic::Principal)
