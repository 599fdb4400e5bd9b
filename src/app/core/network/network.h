#pragma once

#include "core/network/http_request.h"
#include "core/network/http_response.h"
#include "core/network/network_options.h"

#include "core/async/task.h"
#include <QMap>
#include <functional>
#include <memory>
#include <vector>

namespace norvane {

class AuthorizationInterceptor;
class Http1Client;
class Interceptor;
class SecureStorage;

// The one HTTP client of the application. Every request passes, in this order, the
// content-type inference, the request log writer and the authorization interceptor;
// answers and failures pass them again in the same order. An answer outside 2xx and
// any transport failure end the call with a NetworkException.
class Network {
public:
    explicit Network(SecureStorage* storage, NetworkOptions options = NetworkOptions::fromEnv());
    ~Network();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    // Builds the client; called once, before any request.
    QCoro::Task<void> initialize();

    // What a 401 answer from any server runs (the session controller's logout).
    void setUnauthorizedHandler(std::function<void()> handler);

    // GET of `path` (relative to the base URL, or absolute) with query parameters.
    QCoro::Task<HttpResponse> get(QString path, QMap<QString, QString> queryParameters = {});
    // GET of the X account verification resource with the given headers.
    QCoro::Task<HttpResponse> twitterGet(HttpHeaders headers);
    // POST without a body to an absolute address with the given headers.
    QCoro::Task<HttpResponse> twitterPost(QString url, HttpHeaders headers);

    // The X API host, and the account verification address on it (with its query).
    QString twitterApiBaseUrl() const { return _options.twitterApiBaseUrl; }
    QString verifyCredentialsUrl() const;

    // `path` joined to the base URL (or taken as it is when absolute), with the query
    // parameters added to any query it already has.
    QUrl resolve(const QString& path, const QMap<QString, QString>& queryParameters) const;

    static QString userAgent();

private:
    QCoro::Task<HttpResponse> send(HttpRequest request);
    QCoro::Task<HttpResponse> transmit(HttpRequest request);

    SecureStorage* _storage;
    NetworkOptions _options;
    std::unique_ptr<Http1Client> _client;
    std::vector<std::unique_ptr<Interceptor>> _interceptors;
    AuthorizationInterceptor* _authorization = nullptr;
    std::function<void()> _pendingUnauthorizedHandler;
};

} // namespace norvane
