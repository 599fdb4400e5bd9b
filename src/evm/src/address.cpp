#include "evm/address.h"

#include "evm/error.h"
#include "evm/hex.h"
#include "evm/keccak.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace evm {

namespace {

[[noreturn]] void fail(QStringView text, const QString& reason) {
    // Addresses are public; naming the rejected text makes the error actionable. Very long
    // input is cut so that a wrong value in a configuration cannot flood a log line.
    constexpr qsizetype shownLength = 44;
    const QString shown =
        text.size() > shownLength ? text.left(shownLength).toString() + u"…"_s : text.toString();
    throw Error(Error::Kind::InvalidArgument, u"invalid address \""_s + shown + u"\": "_s + reason);
}

// The nibble of the Keccak-256 hash of the lowercase hex text that decides the case of
// digit i: a value of 8 or more means upper case.
bool upperCaseAt(const QByteArray& hash, int i) {
    const auto byte = static_cast<unsigned char>(hash[i / 2]);
    const int nibble = (i % 2 == 0) ? (byte >> 4) : (byte & 0x0f);
    return nibble >= 8;
}

QByteArray lowercaseDigitsHash(const Address& address) {
    return keccak256(address.toHex().mid(2).toLatin1());
}

} // namespace

Address Address::fromHex(QStringView text) {
    QStringView digits = text;
    if (digits.size() >= 2 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X')) {
        digits = digits.mid(2);
    }
    if (digits.size() != 2 * size) {
        fail(text, u"expected 40 hexadecimal digits"_s);
    }
    bool hasLower = false;
    bool hasUpper = false;
    Address address;
    for (int i = 0; i < 2 * size; ++i) {
        const QChar digit = digits[i];
        const int value = hexDigitValue(digit);
        if (value < 0) {
            fail(text, u"not a hexadecimal digit at position "_s + QString::number(i));
        }
        hasLower = hasLower || (digit >= u'a' && digit <= u'f');
        hasUpper = hasUpper || (digit >= u'A' && digit <= u'F');
        address.m_bytes[i / 2] = static_cast<unsigned char>(
            (i % 2 == 0) ? (value << 4) : (address.m_bytes[i / 2] | value));
    }
    if (hasLower && hasUpper) {
        const QByteArray hash = lowercaseDigitsHash(address);
        for (int i = 0; i < 2 * size; ++i) {
            const QChar digit = digits[i];
            if (digit.isDigit()) {
                continue;
            }
            if (digit.isUpper() != upperCaseAt(hash, i)) {
                fail(text, u"EIP-55 checksum mismatch"_s);
            }
        }
    }
    return address;
}

Address Address::fromBytes(QByteArrayView bytes) {
    if (bytes.size() != size) {
        throw Error(Error::Kind::InvalidArgument,
                    u"invalid address: expected 20 bytes, got "_s + QString::number(bytes.size()));
    }
    Address address;
    std::copy(bytes.begin(), bytes.end(), address.m_bytes.begin());
    return address;
}

Address Address::fromPublicKey(QByteArrayView publicKey) {
    QByteArrayView point = publicKey;
    if (point.size() == 65 && point[0] == '\x04') {
        point = point.sliced(1);
    }
    if (point.size() != 64) {
        throw Error(Error::Kind::InvalidArgument,
                    u"invalid public key: expected 64 bytes or 65 bytes starting with 0x04"_s);
    }
    return fromBytes(QByteArrayView(keccak256(point)).sliced(32 - size));
}

bool Address::isValid(QStringView text) {
    try {
        fromHex(text);
        return true;
    } catch (const Error&) {
        return false;
    }
}

QString Address::toHex() const {
    return evm::toHex(QByteArrayView(m_bytes.data(), size));
}

QString Address::toChecksumHex() const {
    QString text = toHex();
    const QByteArray hash = lowercaseDigitsHash(*this);
    for (int i = 0; i < 2 * size; ++i) {
        QChar& digit = text[2 + i];
        if (digit.isLetter() && upperCaseAt(hash, i)) {
            digit = digit.toUpper();
        }
    }
    return text;
}

QByteArray Address::toBytes() const {
    return QByteArray(reinterpret_cast<const char*>(m_bytes.data()), size);
}

bool Address::isZero() const noexcept {
    return std::all_of(m_bytes.begin(), m_bytes.end(), [](unsigned char b) { return b == 0; });
}

} // namespace evm
