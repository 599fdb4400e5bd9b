#include "core/network/authorization_interceptor.h"

#include "core/storage/secure_storage.h"
#include "feature/app/data/store_keys.h"

namespace norvane {

AuthorizationInterceptor::AuthorizationInterceptor(SecureStorage* storage)
    : _storage(storage) {}

void AuthorizationInterceptor::setUnauthorizedHandler(std::function<void()> handler) {
    _onUnauthorized = std::move(handler);
}

QCoro::Task<HttpRequest> AuthorizationInterceptor::onRequest(HttpRequest request) {
    return _onEveryRequest(std::move(request));
}

QCoro::Task<void> AuthorizationInterceptor::onError(HttpRequest, NetworkException error) {
    _onEveryRequestError(error);
    co_return;
}

QCoro::Task<HttpRequest> AuthorizationInterceptor::_onEveryRequest(HttpRequest request) {
    // Read anew for every request, so a sign-in or sign-out counts from the next one.
    const std::optional<QString> principalId = co_await _storage->read(storeKeys::principalId);
    const QString authorization = QStringLiteral("Authorization");
    if (principalId && !request.headers.contains(authorization)) {
        request.headers.set(authorization, *principalId);
    }
    co_return request;
}

void AuthorizationInterceptor::_onEveryRequestError(const NetworkException& error) {
    if (error.response() && error.response()->statusCode == 401 && _onUnauthorized) {
        _onUnauthorized();
    }
}

} // namespace norvane
