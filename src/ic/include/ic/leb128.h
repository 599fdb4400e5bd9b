#pragma once

#include "ic/big_int.h"

#include <QByteArray>

namespace ic {

// Unsigned and signed LEB128, as used by Candid, request ids and certified times.
void appendUleb128(QByteArray& out, quint64 value);
void appendUleb128(QByteArray& out, const BigInt& value); // value must not be negative
void appendSleb128(QByteArray& out, qint64 value);
void appendSleb128(QByteArray& out, const BigInt& value);

QByteArray uleb128(quint64 value);

} // namespace ic
