#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <compare>

namespace evm {

// A 20-byte account or contract address.
class Address {
public:
    static constexpr int size = 20;

    // The zero address.
    Address() = default;

    // Parses 40 hexadecimal digits, with or without "0x". All-lowercase and all-uppercase
    // digits are taken as they are; mixed case must match the EIP-55 checksum. Throws
    // Error(InvalidArgument) with a message naming the address and the reason.
    static Address fromHex(QStringView text);
    // Exactly 20 bytes; throws Error(InvalidArgument) otherwise.
    static Address fromBytes(QByteArrayView bytes);
    // The last 20 bytes of the Keccak-256 hash of a 64-byte public key (x and y, without the
    // 0x04 prefix) or a 65-byte uncompressed public key.
    static Address fromPublicKey(QByteArrayView publicKey);

    // Whether fromHex() would accept the text.
    static bool isValid(QStringView text);

    // "0x" and 40 lowercase hexadecimal digits.
    QString toHex() const;
    // "0x" and the EIP-55 mixed-case checksum form.
    QString toChecksumHex() const;
    QByteArray toBytes() const;
    const std::array<unsigned char, size>& bytes() const noexcept { return m_bytes; }
    bool isZero() const noexcept;

    friend bool operator==(const Address&, const Address&) = default;
    friend auto operator<=>(const Address&, const Address&) = default;

private:
    std::array<unsigned char, size> m_bytes{};
};

} // namespace evm
