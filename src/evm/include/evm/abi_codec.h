#pragma once

#include "evm/abi_type.h"
#include "evm/abi_value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace evm {

// Standard (non-packed) ABI encoding of a tuple of values, as used for call arguments,
// constructor arguments and return data. Throws Error(Abi) naming the argument when a value
// does not match its type or is out of its range.
QByteArray encodeAbi(const QList<AbiType>& types, const QList<AbiValue>& values);

// Strict decoding of a tuple: rejects offsets and lengths outside the data, truncated data,
// dirty high bits (address, uint<M>, bool), non-zero padding of bytes<M>, invalid UTF-8 in a
// string, and data whose pointers make the decoded value much larger than the data itself.
// Bytes after the tuple are ignored, as the EVM does. Throws Error(Abi).
QList<AbiValue> decodeAbi(const QList<AbiType>& types, QByteArrayView data);

} // namespace evm
