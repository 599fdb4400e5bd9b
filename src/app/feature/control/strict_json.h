#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <variant>

namespace norvane::strict_json {

// One JSON object with no keys but `allowed`; or why the bytes are not that.
std::variant<QJsonObject, QString> object(QByteArrayView bytes, const QSet<QString>& allowed);

} // namespace norvane::strict_json
