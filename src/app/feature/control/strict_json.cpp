/*
 * Parses bytes into one JSON object and refuses the first key outside the allowed set, with a text
 * for each kind of refusal.
 */
#include "feature/control/strict_json.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringBuilder>

namespace norvane::strict_json {

std::variant<QJsonObject, QString> object(QByteArrayView bytes, const QSet<QString>& allowed) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError) {
        return u"Not JSON: " % error.errorString();
    }
    if (!document.isObject()) {
        return QStringLiteral("Not a JSON object");
    }
    QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // Only extra keys are caught; a missing one is left to the caller. The message repeats at
        // most 40 characters of the key.
        if (!allowed.contains(it.key())) {
            return QStringLiteral("Unknown key \"%1\"").arg(it.key().left(40));
        }
    }
    return object;
}

} // namespace norvane::strict_json
