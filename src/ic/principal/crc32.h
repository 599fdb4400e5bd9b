#pragma once

#include <QByteArrayView>

namespace ic {

// CRC-32 (IEEE 802.3, the one of zlib and PNG).
quint32 crc32(QByteArrayView data);

} // namespace ic
