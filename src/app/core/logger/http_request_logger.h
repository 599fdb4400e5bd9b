#pragma once

#include "core/network/interceptor.h"

#include <functional>

namespace norvane {

// How much the request log writer writes; the client uses `body`.
enum class HttpLogLevel { none, body };

// Where the request log writer's entries go: trace entries (requests, responses) and
// error entries (failures). By default the logging facade (Log::trace, Log::error).
struct HttpLogSink {
    std::function<void(const QString&)> trace;
    std::function<void(const QString&)> error;

    static HttpLogSink facade();
};

// Writes one log entry per request, response and failure. Header values that carry
// credentials ("Authorization", cookies) are masked, as are the OAuth token fields of
// form-encoded answers.
class HttpRequestLogger final : public Interceptor {
public:
    explicit HttpRequestLogger(HttpLogLevel level = HttpLogLevel::body,
                               HttpLogSink sink = HttpLogSink::facade());

    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override;
    QCoro::Task<void> onResponse(HttpRequest request, HttpResponse response) override;
    QCoro::Task<void> onError(HttpRequest request, NetworkException error) override;

    // The entries themselves, for the hooks above and for tests.
    static QString requestEntry(const HttpRequest& request);
    static QString responseEntry(const HttpRequest& request, const HttpResponse& response);
    static QString errorEntry(const HttpRequest& request, const NetworkException& error);

    static const QString maskedValue;

private:
    HttpLogLevel _level;
    HttpLogSink _sink;
};

} // namespace norvane
