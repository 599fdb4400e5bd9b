#include "feature/utils/desktop_webview_result.h"

#include "core/error/norvane_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringBuilder>

namespace norvane {

namespace {

constexpr int maxFailureLength = 500;

} // namespace

QString completionJson(const QVariant& value) {
    if (!value.isValid()) {
        return QStringLiteral("null");
    }
    const QByteArray array =
        QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString jsonReadingScript(const QString& expression) {
    // The expression is ours; the page may still have replaced JSON.stringify or made
    // the value throw, so every outcome is turned into a string or a failure record.
    return u"(function () {\n"
           u"  try {\n"
           u"    var text = JSON.stringify((\n" %
           expression %
           u"\n    ));\n"
           u"    return typeof text === 'string' ? text : 'null';\n"
           u"  } catch (error) {\n"
           u"    var reason = 'unknown error';\n"
           u"    try { reason = String(error); } catch (ignored) {}\n"
           u"    return { scriptFailure: reason };\n"
           u"  }\n"
           u"})()";
}

QString readJsonReading(const QVariant& value) {
    if (value.typeId() == QMetaType::QString) {
        return value.toString();
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariant failure = value.toMap().value(QStringLiteral("scriptFailure"));
        if (failure.isValid()) {
            throw NorvaneError(QStringLiteral("The page's script failed: ") %
                               failure.toString().left(maxFailureLength));
        }
    }
    return completionJson(value);
}

} // namespace norvane
