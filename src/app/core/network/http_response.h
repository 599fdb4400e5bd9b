#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <utility>

namespace norvane {

// An answer: its status, its headers as received, and its body decoded by content
// type (a body declared as JSON as the JSON value, any other body as a JSON string).
struct HttpResponse {
    int statusCode = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QJsonValue data;
    bool dataIsJson = false;

    // The body as text; empty when it was decoded as JSON other than a string.
    QString text() const { return data.toString(); }
};

} // namespace norvane
