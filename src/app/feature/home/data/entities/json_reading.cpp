#include "feature/home/data/entities/json_reading.h"

#include "core/error/norvane_error.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace norvane::json {

namespace {

[[noreturn]] void wrongType(const QString& key, QStringView record, QStringView expected,
                            const QJsonValue& value) {
    throw NorvaneError(record % u": \"" % key % u"\" must be " % expected % u", got " %
                       jsonText(value));
}

} // namespace

QString jsonText(const QJsonValue& value) {
    if (value.isUndefined()) {
        return QStringLiteral("nothing");
    }
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString requiredText(const QJsonObject& object, const QString& key, QStringView record) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        wrongType(key, record, u"a text", value);
    }
    return value.toString();
}

QString optionalText(const QJsonObject& object, const QString& key, QStringView record,
                     const QString& fallback) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return fallback;
    }
    if (!value.isString()) {
        wrongType(key, record, u"a text", value);
    }
    return value.toString();
}

double requiredNumber(const QJsonObject& object, const QString& key, QStringView record) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) {
        wrongType(key, record, u"a number", value);
    }
    return value.toDouble();
}

} // namespace norvane::json
