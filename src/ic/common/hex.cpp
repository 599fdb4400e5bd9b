#include "ic/hex.h"

#include "ic/error.h"

namespace ic {

int hexDigitValue(char16_t c) {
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
    return QString::fromLatin1(bytes.toByteArray().toHex());
}

QByteArray fromHex(QStringView text, QStringView what) {
    if (text.size() % 2 != 0) {
        throw Error(ErrorKind::InvalidInput,
                    what.toString() + u" is not valid hexadecimal (odd length)");
    }
    QByteArray out(text.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int high = hexDigitValue(text[2 * i].unicode());
        const int low = hexDigitValue(text[2 * i + 1].unicode());
        if (high < 0 || low < 0) {
            throw Error(ErrorKind::InvalidInput, what.toString() + u" is not valid hexadecimal");
        }
        out[i] = static_cast<char>((high << 4) | low);
    }
    return out;
}

} // namespace ic
