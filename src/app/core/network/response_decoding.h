#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace norvane {

// Whether a Content-Type value declares JSON ("application/json", "application/*+json").
bool isJsonContentType(const QByteArray& contentType);

// Reads a body as JSON: any JSON value, or null for an empty body. Throws NorvaneError
// with the parser's reason when the text is not JSON.
QJsonValue decodeJsonBody(const QByteArray& body);

} // namespace norvane
