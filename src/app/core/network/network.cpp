#include "core/network/network.h"

#include "core/env/env.h"
#include "core/network/authorization_interceptor.h"
#include "core/network/content_type_interceptor.h"
#include "core/network/http1/http1_client.h"
#include "core/network/network_exception.h"
#include "core/network/response_decoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace norvane {

namespace {

const QString verifyCredentialsPath =
    QStringLiteral("/1.1/account/verify_credentials.json?include_email=true");

bool isAbsolute(const QString& path) {
    return path.startsWith(u"http://", Qt::CaseInsensitive) ||
           path.startsWith(u"https://", Qt::CaseInsensitive);
}

QByteArray encodedBody(const HttpRequest& request) {
    if (!request.data || request.data->isNull() || request.data->isUndefined()) {
        return {};
    }
    if (request.data->isObject()) {
        return QJsonDocument(request.data->toObject()).toJson(QJsonDocument::Compact);
    }
    if (request.data->isArray()) {
        return QJsonDocument(request.data->toArray()).toJson(QJsonDocument::Compact);
    }
    return request.data->toVariant().toString().toUtf8();
}

QByteArray headerValue(const Http1HeaderList& headers, QByteArrayView name) {
    for (const auto& [headerName, value] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// The body decoded by its declared type: JSON as its value, anything else as text.
// Throws NorvaneError when a body declared as JSON is not JSON.
QJsonValue decodeBody(const Http1Answer& answer, bool* isJson) {
    *isJson = isJsonContentType(headerValue(answer.headers, "Content-Type"));
    const QByteArray& body = answer.body;
    return *isJson ? decodeJsonBody(body) : QJsonValue(QString::fromUtf8(body));
}

QString badResponseMessage(const HttpRequest& request, int statusCode, const QString& reason) {
    return u"The server answered " % QString::number(statusCode) %
           (reason.isEmpty() ? QString() : QString(u' ' % reason)) % u" for " % request.method %
           u' ' % request.url.toString(QUrl::RemoveQuery | QUrl::FullyEncoded);
}

} // namespace

NetworkOptions NetworkOptions::fromEnv() {
    NetworkOptions options;
    options.baseUrl = appEnv().nodeCanisterUrl();
    options.twitterApiBaseUrl = appEnv().twitterApiBaseUrl();
    return options;
}

Network::Network(SecureStorage* storage, NetworkOptions options)
    : _storage(storage)
    , _options(std::move(options)) {}

Network::~Network() = default;

QString Network::userAgent() {
    return u"QtNetwork/" % QString::fromLatin1(qVersion());
}

QCoro::Task<void> Network::initialize() {
    if (_client) {
        co_return;
    }
    _client = std::make_unique<Http1Client>(_options.connectTimeout);
    _interceptors.push_back(std::make_unique<ContentTypeInterceptor>());
    _interceptors.push_back(
        std::make_unique<HttpRequestLogger>(HttpLogLevel::body, _options.logSink));
    auto authorization = std::make_unique<AuthorizationInterceptor>(_storage);
    _authorization = authorization.get();
    _authorization->setUnauthorizedHandler(std::move(_pendingUnauthorizedHandler));
    _interceptors.push_back(std::move(authorization));
    co_return;
}

void Network::setUnauthorizedHandler(std::function<void()> handler) {
    if (_authorization) {
        _authorization->setUnauthorizedHandler(std::move(handler));
    } else {
        _pendingUnauthorizedHandler = std::move(handler);
    }
}

QString Network::verifyCredentialsUrl() const {
    return _options.twitterApiBaseUrl % verifyCredentialsPath;
}

QUrl Network::resolve(const QString& path, const QMap<QString, QString>& queryParameters) const {
    QString address = path;
    if (!isAbsolute(path)) {
        QString base = _options.baseUrl;
        while (base.endsWith(u'/')) {
            base.chop(1);
        }
        address = path.startsWith(u'/') ? QString(base % path) : QString(base % u'/' % path);
    }
    QUrl url(address);
    if (!queryParameters.isEmpty()) {
        QUrlQuery query(url);
        for (auto it = queryParameters.cbegin(); it != queryParameters.cend(); ++it) {
            query.addQueryItem(QString(it.key()).replace(u'%', QStringLiteral("%25")),
                               QString(it.value()).replace(u'%', QStringLiteral("%25")));
        }
        url.setQuery(query);
    }
    return url;
}

QCoro::Task<HttpResponse> Network::get(QString path, QMap<QString, QString> queryParameters) {
    HttpRequest request;
    request.method = QStringLiteral("GET");
    request.url = resolve(path, queryParameters);
    HttpResponse response = co_await send(std::move(request));
    co_return response;
}

QCoro::Task<HttpResponse> Network::twitterGet(HttpHeaders headers) {
    HttpRequest request;
    request.method = QStringLiteral("GET");
    request.url = QUrl(verifyCredentialsUrl());
    request.headers = std::move(headers);
    HttpResponse response = co_await send(std::move(request));
    co_return response;
}

QCoro::Task<HttpResponse> Network::twitterPost(QString url, HttpHeaders headers) {
    HttpRequest request;
    request.method = QStringLiteral("POST");
    request.url = resolve(url, {});
    request.headers = std::move(headers);
    HttpResponse response = co_await send(std::move(request));
    co_return response;
}

QCoro::Task<HttpResponse> Network::send(HttpRequest request) {
    if (!_client) {
        throw NorvaneError(QStringLiteral("The HTTP client is used before initialize()"));
    }
    HttpHeaders headers{{QStringLiteral("user-agent"), userAgent()}};
    for (const auto& [name, value] : request.headers.entries()) {
        headers.set(name, value);
    }
    request.headers = std::move(headers);
    for (const auto& interceptor : _interceptors) {
        request = co_await interceptor->onRequest(std::move(request));
    }

    std::optional<HttpResponse> response;
    std::optional<NetworkException> failure;
    try {
        response = co_await transmit(request);
    } catch (const NetworkException& e) {
        failure = e;
    }
    if (failure) {
        for (const auto& interceptor : _interceptors) {
            co_await interceptor->onError(request, *failure);
        }
        throw *failure;
    }
    for (const auto& interceptor : _interceptors) {
        co_await interceptor->onResponse(request, *response);
    }
    co_return std::move(*response);
}

QCoro::Task<HttpResponse> Network::transmit(HttpRequest request) {
    Http1Request outgoing;
    outgoing.url = request.url;
    outgoing.method = request.method.toLatin1();
    for (const auto& [name, value] : request.headers.entries()) {
        outgoing.headers.append({name.toLatin1(), value.toUtf8()});
    }
    outgoing.body = encodedBody(request);

    std::optional<Http1Answer> answer;
    try {
        answer = co_await _client->send(std::move(outgoing));
    } catch (const Http1Failure& failure) {
        if (failure.connectTimedOut) {
            throw NetworkException(NetworkException::Kind::connectionTimeout, std::move(request),
                                   std::nullopt,
                                   QStringLiteral("The connection took longer than ") %
                                       QString::number(_options.connectTimeout.count()) %
                                       QStringLiteral(" ms. It was aborted."));
        }
        throw NetworkException(NetworkException::Kind::connectionError, std::move(request),
                               std::nullopt, failure.message);
    }
    const QByteArray coding = headerValue(answer->headers, "Content-Encoding").trimmed().toLower();
    if (!coding.isEmpty() && coding != "identity") {
        throw NetworkException(NetworkException::Kind::unknown, std::move(request), std::nullopt,
                               QStringLiteral("The server answered with the content coding ") %
                                   QString::fromLatin1(coding.left(64)) %
                                   QStringLiteral(", which was not asked for"));
    }
    const int statusCode = answer->statusCode;
    const bool success = statusCode >= 200 && statusCode < 300;
    HttpResponse response;
    response.statusCode = statusCode;
    response.headers = answer->headers;
    try {
        response.data = decodeBody(*answer, &response.dataIsJson);
    } catch (const NorvaneError& e) {
        if (success) {
            throw NetworkException(NetworkException::Kind::unknown, std::move(request),
                                   std::nullopt, e.message());
        }
        // A malformed body of an error answer is kept as text; the status is what counts.
        response.data = QString::fromUtf8(answer->body);
        response.dataIsJson = false;
    }
    if (!success) {
        const QString reason = QString::fromLatin1(answer->reasonPhrase);
        const QString message = badResponseMessage(request, statusCode, reason);
        throw NetworkException(NetworkException::Kind::badResponse, std::move(request),
                               std::move(response), message);
    }
    co_return response;
}

} // namespace norvane
