#include "platform/hand_off_message.h"

#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>

namespace norvane::platform {

namespace {

constexpr qsizetype headerBytes = 4;

HandOffMessage::Decoded invalid(QString error) {
    return {HandOffMessage::Status::Invalid, {}, std::move(error)};
}

} // namespace

std::optional<QByteArray> HandOffMessage::encode(const QString& link) {
    const QByteArray text = link.toUtf8();
    if (text.size() > maxLinkBytes) {
        return std::nullopt;
    }
    QByteArray message(headerBytes, '\0');
    qToBigEndian(static_cast<quint32>(text.size()), message.data());
    message.append(text);
    return message;
}

HandOffMessage::Decoded HandOffMessage::decode(QByteArrayView buffer) {
    if (buffer.size() < headerBytes) {
        return {};
    }
    const quint32 length = qFromBigEndian<quint32>(buffer.data());
    if (length > static_cast<quint32>(maxLinkBytes)) {
        return invalid(QStringLiteral("The link is longer than %1 bytes").arg(maxLinkBytes));
    }
    if (buffer.size() - headerBytes < static_cast<qsizetype>(length)) {
        return {};
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString link = utf8(buffer.sliced(headerBytes, length));
    if (utf8.hasError()) {
        return invalid(QStringLiteral("The link is not valid UTF-8"));
    }
    const bool hasControl = std::any_of(
        link.cbegin(), link.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
    if (hasControl) {
        return invalid(QStringLiteral("The link contains control characters"));
    }
    return {Status::Complete, std::move(link), {}};
}

} // namespace norvane::platform
