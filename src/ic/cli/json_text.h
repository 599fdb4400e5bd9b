#pragma once

#include <QJsonValue>
#include <QString>

namespace ic::cli {

// Compact JSON text of any JSON value, scalars included.
QString jsonText(const QJsonValue& value);

} // namespace ic::cli
