#pragma once

#include "platform/norvane_platform_export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace norvane::platform {

// The one message a second start sends to the running instance: its launch link
// (empty when it has none) as a 4-byte big-endian length followed by that many bytes
// of UTF-8. The running instance answers with one acknowledgement byte.
class NORVANE_PLATFORM_EXPORT HandOffMessage {
public:
    static constexpr qsizetype maxLinkBytes = 256 * 1024;
    static constexpr char acknowledgement = 0x06;

    enum class Status { Incomplete, Complete, Invalid };

    struct Decoded {
        Status status = Status::Incomplete;
        QString link;  // when Complete
        QString error; // when Invalid
    };

    // None when the link is longer than maxLinkBytes.
    static std::optional<QByteArray> encode(const QString& link);

    // Reads one message from the start of `buffer`; bytes after it are ignored.
    static Decoded decode(QByteArrayView buffer);
};

} // namespace norvane::platform
