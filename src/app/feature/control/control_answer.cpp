/*
 * Builds the answer to a command and turns it into bytes and back, so both ends share one format.
 * A failure carries a text in place of a result. Reading goes through the strict JSON reader
 * first, then checks that the fields fit the "ok" value, and gives either an answer or the reason
 * for refusing the bytes.
 */
#include "feature/control/control_answer.h"

#include "feature/control/strict_json.h"

#include <QJsonDocument>
#include <algorithm>

namespace norvane {

namespace {

const QString okKey = QStringLiteral("ok");
const QString resultKey = QStringLiteral("result");
const QString errorKey = QStringLiteral("error");

// Control characters such as a newline, a tab or an escape all fail. Empty text passes, so the
// caller tests for that itself.
bool isOneLine(const QString& text) {
    return std::none_of(text.cbegin(), text.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

ControlAnswer ControlAnswer::success(QJsonObject result) {
    return {true, std::move(result), {}};
}

ControlAnswer ControlAnswer::failure(QString error) {
    return {false, {}, std::move(error)};
}

QByteArray ControlAnswer::toJson() const {
    QJsonObject object{{okKey, ok}};
    if (ok) {
        object.insert(resultKey, result);
    } else {
        object.insert(errorKey, error);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::variant<ControlAnswer, QString> ControlAnswer::fromJson(QByteArrayView bytes) {
    auto parsed = strict_json::object(bytes, {okKey, resultKey, errorKey});
    if (const auto* error = std::get_if<QString>(&parsed)) {
        return *error;
    }
    const QJsonObject& object = std::get<QJsonObject>(parsed);
    const QJsonValue ok = object.value(okKey);
    // A missing key reads as an undefined value, so this one test covers both {} and {"ok":1}.
    if (!ok.isBool()) {
        return QStringLiteral("\"ok\" is missing or not true or false");
    }
    if (ok.toBool()) {
        const QJsonValue result = object.value(resultKey);
        // contains() looks at presence, not value: {"ok":true,"result":{},"error":null} is refused
        // although its result is fine.
        if (!result.isObject() || object.contains(errorKey)) {
            return QStringLiteral("A success carries one \"result\" object and no error");
        }
        return success(result.toObject());
    }
    const QJsonValue error = object.value(errorKey);
    if (!error.isString() || object.contains(resultKey)) {
        return QStringLiteral("A failure carries one \"error\" text and no result");
    }
    const QString text = error.toString();
    if (text.isEmpty() || !isOneLine(text)) {
        return QStringLiteral("The error is empty or not one line");
    }
    return failure(text);
}

} // namespace norvane
