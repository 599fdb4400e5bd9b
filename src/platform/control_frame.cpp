#include "platform/control_frame.h"

namespace norvane::platform {

namespace {

ControlFrame::Decoded invalid(QString error) {
    return {ControlFrame::Status::Invalid, {}, std::move(error), 0};
}

} // namespace

qsizetype ControlFrame::maxPayloadBytes(Kind kind) {
    return kind == Kind::Request ? maxRequestBytes : maxAnswerBytes;
}

std::optional<QByteArray> ControlFrame::encode(Kind kind, QByteArrayView payload) {
    if (payload.size() > maxPayloadBytes(kind)) {
        return std::nullopt;
    }
    const auto length = static_cast<quint32>(payload.size());
    QByteArray frame;
    frame.reserve(headerBytes + payload.size());
    frame.append(static_cast<char>(kind));
    frame.append(static_cast<char>((length >> 16) & 0xff));
    frame.append(static_cast<char>((length >> 8) & 0xff));
    frame.append(static_cast<char>(length & 0xff));
    frame.append(payload);
    return frame;
}

ControlFrame::Decoded ControlFrame::decode(Kind kind, QByteArrayView buffer) {
    if (buffer.isEmpty()) {
        return {};
    }
    if (buffer.front() != static_cast<char>(kind)) {
        return invalid(QStringLiteral("Not a frame of the expected kind"));
    }
    if (buffer.size() < headerBytes) {
        return {};
    }
    const auto byte = [&buffer](qsizetype at) {
        return static_cast<quint32>(static_cast<unsigned char>(buffer[at]));
    };
    const quint32 length = (byte(1) << 16) | (byte(2) << 8) | byte(3);
    if (length > static_cast<quint32>(maxPayloadBytes(kind))) {
        return invalid(
            QStringLiteral("The message is longer than %1 bytes").arg(maxPayloadBytes(kind)));
    }
    const qsizetype frameBytes = headerBytes + static_cast<qsizetype>(length);
    if (buffer.size() < frameBytes) {
        return {};
    }
    return {Status::Complete, buffer.sliced(headerBytes, length).toByteArray(), {}, frameBytes};
}

} // namespace norvane::platform
