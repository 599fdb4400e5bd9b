#include "feature/utils/desktop_webview_result.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringBuilder>

namespace norvane {

QString completionJson(const QVariant& value) {
    if (!value.isValid()) {
        return QStringLiteral("null");
    }
    const QByteArray array =
        QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString jsonReadingScript(const QString& expression) {
    // The expression is ours; the page may still have replaced JSON.stringify, made the
    // value cyclic or made it throw. A value it cannot serialise reads as null.
    return u"(function () {\n"
           u"  try {\n"
           u"    var text = JSON.stringify((\n" %
           expression %
           u"\n    ));\n"
           u"    return typeof text === 'string' ? text : 'null';\n"
           u"  } catch (ignored) {\n"
           u"    return 'null';\n"
           u"  }\n"
           u"})()";
}

QString readJsonReading(const QVariant& value) {
    if (value.typeId() == QMetaType::QString) {
        return value.toString();
    }
    return completionJson(value);
}

} // namespace norvane
