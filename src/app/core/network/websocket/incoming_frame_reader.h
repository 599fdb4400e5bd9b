#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace norvane {

// Reads the binary frames a gateway connection receives, in order: a frame is taken
// only when its sequence number is the one expected next; any other is dropped and
// the reader keeps waiting for exactly that number.
class IncomingFrameReader {
public:
    struct Result {
        enum class Kind {
            // Not a frame the client reads, or out of sequence: no log line.
            Dropped,
            // In sequence, carrying a JSON object message.
            Accepted,
            // In sequence, but its message could not be decoded or parsed.
            Unreadable,
        };
        Kind kind = Kind::Dropped;
        // The decoded application message in text form, when it could be decoded.
        std::optional<QString> description;
        QJsonObject message;
        QString error;
        QString trace;
    };

    Result read(QByteArrayView frame);

    // The sequence number expected in the next frame.
    quint64 expected() const { return _expected; }

private:
    quint64 _expected = 0;
};

} // namespace norvane
