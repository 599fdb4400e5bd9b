#include "core/network/content_type_interceptor.h"

namespace norvane {

QCoro::Task<HttpRequest> ContentTypeInterceptor::onRequest(HttpRequest request) {
    const QString contentType = QStringLiteral("Content-Type");
    if (request.data && (request.data->isObject() || request.data->isArray()) &&
        !request.headers.contains(contentType)) {
        request.headers.set(contentType, QStringLiteral("application/json"));
    }
    co_return request;
}

} // namespace norvane
