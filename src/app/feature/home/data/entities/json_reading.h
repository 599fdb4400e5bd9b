#pragma once

#include <QJsonObject>
#include <QString>

namespace norvane::json {

// Members of a record read from JSON; each throws NorvaneError naming the record and
// the key when the value is missing or of another JSON type.
QString requiredText(const QJsonObject& object, const QString& key, QStringView record);
// Absent or null gives `fallback`; any other type but text throws.
QString optionalText(const QJsonObject& object, const QString& key, QStringView record,
                     const QString& fallback);
double requiredNumber(const QJsonObject& object, const QString& key, QStringView record);
// The JSON text of a value, for error messages ("12", "\"x\"", "null").
QString jsonText(const QJsonValue& value);

} // namespace norvane::json
