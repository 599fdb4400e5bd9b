#include "feature/app/data/entities/twitter_entity.h"

#include "core/error/norvane_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace norvane {

namespace {

QString textMember(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (!value.isString()) {
        throw NorvaneError(u"The X account's \"" % key % u"\" is not a text");
    }
    return value.toString();
}

QString jsonText(const QString& text) {
    // QJsonDocument escapes exactly as JSON wants; strip the array brackets.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

QByteArray TwitterEntity::toJson() const {
    // Written by hand to keep the members in their declared order.
    const QString json = u"{\"authToken\":" % jsonText(authToken) % u",\"authTokenSecret\":" %
                         jsonText(authTokenSecret) % u",\"userId\":" % QString::number(userId) %
                         u",\"userName\":" % jsonText(userName) % u",\"screenName\":" %
                         jsonText(screenName) % u",\"thumbnail\":" % jsonText(thumbnail) % u'}';
    return json.toUtf8();
}

TwitterEntity TwitterEntity::fromJson(const QJsonObject& json) {
    const QJsonValue userId = json.value(QStringLiteral("userId"));
    if (!userId.isDouble() || !std::isfinite(userId.toDouble())) {
        throw NorvaneError(QStringLiteral("The X account's \"userId\" is not a number"));
    }
    return TwitterEntity{
        textMember(json, QStringLiteral("authToken")),
        textMember(json, QStringLiteral("authTokenSecret")),
        // Whole numbers are read exactly (ids exceed 2^53); fractions are truncated.
        userId.toInteger(static_cast<qint64>(std::trunc(userId.toDouble()))),
        textMember(json, QStringLiteral("userName")),
        textMember(json, QStringLiteral("screenName")),
        textMember(json, QStringLiteral("thumbnail")),
    };
}

} // namespace norvane
