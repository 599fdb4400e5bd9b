#pragma once

#include <QByteArray>
#include <QString>

namespace norvane {

// The content of a stored result file: the UTF-8 bytes of `text` written as one JSON
// string literal. Quotes and backslashes are escaped, control characters below U+0020
// become \b \t \n \f \r or \u00xx (lower-case hex); everything else is kept as it is.
QByteArray encodeFileContent(const QString& text);

} // namespace norvane
