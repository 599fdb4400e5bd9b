#include "evm/keccak.h"

#include <QCryptographicHash>

namespace evm {

QByteArray keccak256(QByteArrayView data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Keccak_256);
}

} // namespace evm
