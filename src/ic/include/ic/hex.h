#pragma once

#include <QByteArray>
#include <QString>

namespace ic {

// The value of one hexadecimal digit (either case), or -1 when it is not one.
int hexDigitValue(char16_t c);

// Lower-case hexadecimal text of the bytes.
QString toHex(QByteArrayView bytes);

// Strict hexadecimal parse (either case, even length, nothing else); throws ic::Error
// of kind InvalidInput naming `what` on bad input. The input text is never echoed, so
// secret values stay out of error texts.
QByteArray fromHex(QStringView text, QStringView what);

} // namespace ic
