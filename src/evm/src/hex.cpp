#include "evm/hex.h"

#include "evm/error.h"

using namespace Qt::StringLiterals;

namespace evm {

int hexDigitValue(QChar digit) noexcept {
    const char16_t c = digit.unicode();
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

QString toHex(QByteArrayView bytes) {
    static constexpr char16_t digits[] = u"0123456789abcdef";
    QString text(2 + 2 * bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    *out++ = u'0';
    *out++ = u'x';
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        *out++ = QChar(digits[value >> 4]);
        *out++ = QChar(digits[value & 0x0f]);
    }
    return text;
}

namespace {

bool hasPrefix(QStringView text) {
    return text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X');
}

QByteArray decodeDigits(QStringView digits) {
    if (digits.size() % 2 != 0) {
        throw Error(Error::Kind::InvalidArgument,
                    u"invalid hexadecimal text: odd number of digits"_s);
    }
    QByteArray bytes(digits.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = hexDigitValue(digits[2 * i]);
        const int low = hexDigitValue(digits[2 * i + 1]);
        if (high < 0 || low < 0) {
            throw Error(Error::Kind::InvalidArgument,
                        u"invalid hexadecimal text: not a hexadecimal digit at position "_s +
                            QString::number(2 * i + (high < 0 ? 0 : 1)));
        }
        bytes[i] = static_cast<char>((high << 4) | low);
    }
    return bytes;
}

} // namespace

QByteArray decodeHex(QStringView text) {
    return decodeDigits(hasPrefix(text) ? text.mid(2) : text);
}

QByteArray decodeHexData(QStringView text) {
    if (!hasPrefix(text)) {
        throw Error(Error::Kind::InvalidArgument,
                    u"invalid hexadecimal data: missing \"0x\" prefix"_s);
    }
    return decodeDigits(text.mid(2));
}

} // namespace evm
