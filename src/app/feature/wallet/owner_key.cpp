#include "feature/wallet/owner_key.h"

#include <stdexcept>

namespace norvane {

QString ownerKeyFromPrincipal(const QString& principalId) {
    constexpr qsizetype keyDigits = 64;
    const QByteArray hex = principalId.toUtf8().toHex();
    if (hex.size() < keyDigits) {
        throw std::out_of_range(
            QStringLiteral("RangeError: the principal id has %1 bytes; an owner key needs 32")
                .arg(hex.size() / 2)
                .toStdString());
    }
    return QString::fromLatin1(hex.left(keyDigits));
}

} // namespace norvane
