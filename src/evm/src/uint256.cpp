#include "evm/uint256.h"

#include "evm/error.h"
#include "evm/hex.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace evm {

namespace {

[[noreturn]] void fail(const QString& message) {
    throw Error(Error::Kind::InvalidArgument, message);
}

constexpr int maxBytes = 32;

} // namespace

Uint256 uint256FromBigEndian(QByteArrayView bytes) {
    if (bytes.size() > maxBytes) {
        fail(u"integer of "_s + QString::number(bytes.size()) + u" bytes exceeds 256 bits"_s);
    }
    Uint256 value = 0;
    for (const char byte : bytes) {
        value <<= 8;
        value |= static_cast<unsigned char>(byte);
    }
    return value;
}

QByteArray toBigEndian(const Uint256& value, int width) {
    if (width < 1 || width > maxBytes) {
        fail(u"integer width of "_s + QString::number(width) + u" bytes is not in 1..32"_s);
    }
    if (width < maxBytes && (value >> (8 * width)) != 0) {
        fail(u"integer does not fit in "_s + QString::number(width) + u" bytes"_s);
    }
    QByteArray bytes(width, '\0');
    Uint256 rest = value;
    for (int i = width - 1; i >= 0 && rest != 0; --i) {
        bytes[i] = static_cast<char>(static_cast<unsigned>(rest & 0xff));
        rest >>= 8;
    }
    return bytes;
}

QByteArray toMinimalBigEndian(const Uint256& value) {
    QByteArray bytes = toBigEndian(value, maxBytes);
    qsizetype leadingZeros = 0;
    while (leadingZeros < bytes.size() && bytes[leadingZeros] == '\0') {
        ++leadingZeros;
    }
    return bytes.mid(leadingZeros);
}

Uint256 parseQuantity(QStringView text) {
    if (text.size() < 3 || text[0] != u'0' || (text[1] != u'x' && text[1] != u'X')) {
        fail(u"invalid quantity: expected \"0x\" followed by hexadecimal digits"_s);
    }
    QStringView digits = text.mid(2);
    while (digits.size() > 1 && digits.front() == u'0') {
        digits = digits.mid(1);
    }
    if (digits.size() > 2 * maxBytes) {
        fail(u"invalid quantity: exceeds 256 bits"_s);
    }
    Uint256 value = 0;
    for (const QChar digit : digits) {
        const int nibble = hexDigitValue(digit);
        if (nibble < 0) {
            fail(u"invalid quantity: not a hexadecimal digit"_s);
        }
        value <<= 4;
        value |= static_cast<unsigned>(nibble);
    }
    return value;
}

QString toQuantity(const Uint256& value) {
    if (value == 0) {
        return u"0x0"_s;
    }
    QString text = toHex(toMinimalBigEndian(value));
    if (text[2] == u'0') {
        text.remove(2, 1);
    }
    return text;
}

Uint256 parseDecimal(QStringView text) {
    if (text.isEmpty()) {
        fail(u"invalid decimal integer: empty text"_s);
    }
    // 2^256 has 78 decimal digits; leading zeros aside, more cannot fit.
    QStringView digits = text;
    while (digits.size() > 1 && digits.front() == u'0') {
        digits = digits.mid(1);
    }
    if (digits.size() > 78) {
        fail(u"invalid decimal integer: exceeds 256 bits"_s);
    }
    boost::multiprecision::cpp_int wide = 0;
    for (const QChar digit : digits) {
        if (digit < u'0' || digit > u'9') {
            fail(u"invalid decimal integer: not a decimal digit"_s);
        }
        wide = wide * 10 + (digit.unicode() - u'0');
    }
    if (wide > std::numeric_limits<Uint256>::max()) {
        fail(u"invalid decimal integer: exceeds 256 bits"_s);
    }
    return Uint256(wide);
}

QString toDecimal(const Uint256& value) {
    // Groups of 18 digits, least significant first (Boost's own str() trips a false
    // -Wrestrict warning of GCC 12 in optimised builds).
    constexpr quint64 groupBase = 1'000'000'000'000'000'000ULL;
    QString text;
    Uint256 rest = value;
    do {
        const auto group = static_cast<quint64>(rest % groupBase);
        rest /= groupBase;
        const QString digits = QString::number(group);
        text.prepend(rest == 0 ? digits : QString(18 - digits.size(), u'0') + digits);
    } while (rest != 0);
    return text;
}

Uint256 uint256FromDouble(double value) {
    if (!std::isfinite(value) || value < 0) {
        fail(u"cannot convert "_s + QString::number(value) + u" to an unsigned integer"_s);
    }
    // value = mantissa * 2^exponent with mantissa in [0.5, 1): 53 significant bits suffice.
    int exponent = 0;
    const double mantissa = std::frexp(std::trunc(value), &exponent);
    if (exponent > 256) {
        fail(u"value "_s + QString::number(value) + u" exceeds 256 bits"_s);
    }
    if (exponent <= 0) {
        return 0;
    }
    constexpr int mantissaBits = 53;
    const auto significand = static_cast<quint64>(std::ldexp(mantissa, mantissaBits));
    Uint256 result = significand;
    if (exponent >= mantissaBits) {
        result <<= (exponent - mantissaBits);
    } else {
        result >>= (mantissaBits - exponent);
    }
    return result;
}

quint64 toUint64(const Uint256& value) {
    if (value > std::numeric_limits<quint64>::max()) {
        fail(u"integer exceeds 64 bits"_s);
    }
    return static_cast<quint64>(value);
}

} // namespace evm
