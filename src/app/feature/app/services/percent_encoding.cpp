#include "feature/app/services/percent_encoding.h"

namespace norvane {

namespace {

bool keptAsIs(char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || QByteArrayView("-_.!~*'()").contains(byte);
}

} // namespace

QString percentEncode(const QString& text) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QByteArray encoded;
    encoded.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        if (keptAsIs(byte)) {
            encoded.append(byte);
        } else {
            const auto value = static_cast<unsigned char>(byte);
            encoded.append('%');
            encoded.append(hexDigits[value >> 4]);
            encoded.append(hexDigits[value & 0x0f]);
        }
    }
    return QString::fromLatin1(encoded);
}

} // namespace norvane
