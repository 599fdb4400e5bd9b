#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ic {

// RFC 4648 base-32, lower case, without padding.
QString base32Encode(QByteArrayView data);
// Lower-case input without padding; none on a character outside the alphabet or
// non-zero trailing bits.
std::optional<QByteArray> base32Decode(QStringView text);

} // namespace ic
