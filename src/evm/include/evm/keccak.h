#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace evm {

// Keccak-256 as Ethereum uses it (the original Keccak padding, not SHA3-256).
QByteArray keccak256(QByteArrayView data);

} // namespace evm
