#pragma once

#include "core/network/http_headers.h"

#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <optional>

namespace norvane {

// One request as the interceptors see it.
struct HttpRequest {
    QString method = QStringLiteral("GET");
    QUrl url;
    HttpHeaders headers;
    // A JSON body (object or array); none for every request the client makes today.
    std::optional<QJsonValue> data;
};

} // namespace norvane
