#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace evm {

// "0x" followed by the bytes as lowercase hexadecimal digits.
QString toHex(QByteArrayView bytes);

// Hexadecimal text with an optional "0x" prefix and an even number of digits. Throws
// Error(InvalidArgument) otherwise; the message never repeats the text.
QByteArray decodeHex(QStringView text);

// JSON-RPC DATA: "0x" followed by an even number of hexadecimal digits.
QByteArray decodeHexData(QStringView text);

// The value of one hexadecimal digit, or -1.
int hexDigitValue(QChar digit) noexcept;

} // namespace evm
