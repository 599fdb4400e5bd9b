#pragma once

#include "evm/address.h"
#include "evm/recoverable_signature.h"

#include <QByteArrayView>
#include <QDebug>
#include <QStringView>

#include <array>
#include <ostream>

namespace evm {

// A secp256k1 private key. It is a secret: the type offers no way to print, stream or turn
// it back into text, its errors never quote it, and every copy is wiped when it goes away.
class PrivateKey {
public:
    // 64 hexadecimal digits, with or without "0x", naming a valid secp256k1 scalar
    // (1 .. n-1). Throws Error(InvalidArgument) without quoting the text.
    static PrivateKey fromHex(QStringView text);
    // Exactly 32 bytes naming a valid scalar.
    static PrivateKey fromBytes(QByteArrayView bytes);

    PrivateKey(const PrivateKey& other) = default;
    PrivateKey& operator=(const PrivateKey& other) = default;
    PrivateKey(PrivateKey&& other) noexcept;
    PrivateKey& operator=(PrivateKey&& other) noexcept;
    ~PrivateKey();

    // The 65-byte uncompressed public key (0x04, x, y).
    QByteArray publicKey() const;
    Address address() const;

    // Deterministic (RFC 6979) signature with low s over a 32-byte digest.
    RecoverableSignature sign(QByteArrayView digest) const;

private:
    PrivateKey() = default;
    void wipe() noexcept;

    std::array<unsigned char, 32> m_secret{};
};

// Deliberately unavailable: a key must never reach a log or a stream.
QDebug operator<<(QDebug debug, const PrivateKey& key) = delete;
std::ostream& operator<<(std::ostream& stream, const PrivateKey& key) = delete;

} // namespace evm
