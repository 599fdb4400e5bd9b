#pragma once

#include "platform/norvane_platform_export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace norvane::platform {

// A command from the command line to the running instance, and that instance's answer,
// on the single-instance socket. Each is one frame: a kind byte, a 3-byte big-endian
// length and that many bytes of payload. A hand-off message starts with a zero byte (its
// link is far shorter than 16 MiB), so the first byte tells the two apart.
class NORVANE_PLATFORM_EXPORT ControlFrame {
public:
    enum class Kind : char { Request = 0x01, Answer = 0x02 };

    static constexpr qsizetype headerBytes = 4;
    // Requests are a few words; an answer is one small JSON object.
    static constexpr qsizetype maxRequestBytes = 4 * 1024;
    static constexpr qsizetype maxAnswerBytes = 64 * 1024;

    enum class Status { Incomplete, Complete, Invalid };

    struct Decoded {
        Status status = Status::Incomplete;
        QByteArray payload;       // when Complete
        QString error;            // when Invalid
        qsizetype frameBytes = 0; // when Complete: header and payload
    };

    static qsizetype maxPayloadBytes(Kind kind);

    // None when the payload is longer than the kind allows.
    static std::optional<QByteArray> encode(Kind kind, QByteArrayView payload);

    // Reads one frame of `kind` from the start of `buffer`; bytes after it are ignored.
    static Decoded decode(Kind kind, QByteArrayView buffer);
};

} // namespace norvane::platform
