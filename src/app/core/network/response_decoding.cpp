#include "core/network/response_decoding.h"

#include "core/error/norvane_error.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace norvane {

bool isJsonContentType(const QByteArray& contentType) {
    const QByteArray mediaType = contentType.split(';').constFirst().trimmed().toLower();
    return mediaType == "application/json" ||
           (mediaType.startsWith("application/") && mediaType.endsWith("+json"));
}

QJsonValue decodeJsonBody(const QByteArray& body) {
    if (body.trimmed().isEmpty()) {
        return QJsonValue(QJsonValue::Null);
    }
    // QJsonDocument reads only objects and arrays at the top; a one-element array takes
    // any JSON value. Trailing text after the value makes the parse fail, and a body such
    // as "1,2" gives two elements, which is refused as well.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() ||
        document.array().size() != 1) {
        const QString reason = error.error != QJsonParseError::NoError
                                   ? error.errorString()
                                   : QStringLiteral("more than one value");
        throw NorvaneError(u"The answer is declared as JSON but cannot be read: " % reason);
    }
    return document.array().at(0);
}

} // namespace norvane
