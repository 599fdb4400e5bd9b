#pragma once

#include "core/logger/http_request_logger.h"

#include <QString>
#include <chrono>

namespace norvane {

// What the HTTP client is built with: by default the configuration record's addresses
// and the documented 30-second connect timeout.
struct NetworkOptions {
    // Relative paths join it; absolute addresses replace it.
    QString baseUrl;
    QString twitterApiBaseUrl;
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
    HttpLogSink logSink = HttpLogSink::facade();

    static NetworkOptions fromEnv();
};

} // namespace norvane
