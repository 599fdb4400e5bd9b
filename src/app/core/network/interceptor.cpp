#include "core/network/interceptor.h"

namespace norvane {

QCoro::Task<HttpRequest> Interceptor::onRequest(HttpRequest request) {
    co_return request;
}

QCoro::Task<void> Interceptor::onResponse(HttpRequest, HttpResponse) {
    co_return;
}

QCoro::Task<void> Interceptor::onError(HttpRequest, NetworkException) {
    co_return;
}

} // namespace norvane
