#pragma once

#include "core/network/interceptor.h"

#include <functional>

namespace norvane {

class SecureStorage;

// Sends the signed-in principal as "Authorization" on every request that has no such
// header, and signs the user out when any server answers 401.
class AuthorizationInterceptor final : public Interceptor {
public:
    explicit AuthorizationInterceptor(SecureStorage* storage);

    // Called on every 401 answer; set once the session controller exists.
    void setUnauthorizedHandler(std::function<void()> handler);

    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override;
    QCoro::Task<void> onError(HttpRequest request, NetworkException error) override;

private:
    QCoro::Task<HttpRequest> _onEveryRequest(HttpRequest request);
    void _onEveryRequestError(const NetworkException& error);

    SecureStorage* _storage;
    std::function<void()> _onUnauthorized;
};

} // namespace norvane
