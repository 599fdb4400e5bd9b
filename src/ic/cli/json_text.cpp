#include "cli/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ic::cli {

QString jsonText(const QJsonValue& value) {
    // QJsonDocument writes only arrays and objects: write [value] and drop the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

} // namespace ic::cli
