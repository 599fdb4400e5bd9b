#include "core/logger/http_request_logger.h"

#include "core/logger/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace norvane {

namespace {

bool isCredentialHeader(QStringView name) {
    for (const auto credential :
         {u"authorization", u"proxy-authorization", u"cookie", u"set-cookie"}) {
        if (name.compare(credential, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool isTokenField(QStringView name) {
    return name == u"oauth_token" || name == u"oauth_token_secret" || name == u"oauth_verifier";
}

QString requestHeaderLines(const HttpRequest& request) {
    QStringList lines;
    for (const auto& [name, value] : request.headers.entries()) {
        lines.append(name % u": " %
                     (isCredentialHeader(name) ? HttpRequestLogger::maskedValue : value));
    }
    return lines.join(u'\n');
}

QString responseHeaderLines(const HttpResponse& response) {
    QStringList lines;
    for (const auto& [rawName, rawValue] : response.headers) {
        const QString name = QString::fromLatin1(rawName);
        const QString value =
            isCredentialHeader(name) ? HttpRequestLogger::maskedValue : QString::fromUtf8(rawValue);
        lines.append(name % u": [" % value % u']');
    }
    return lines.join(u'\n');
}

// Masks the token fields of a form-encoded text ("oauth_token=...&...").
QString maskTokenFields(const QString& text) {
    if (!text.contains(u"oauth_")) {
        return text;
    }
    QStringList pairs = text.split(u'&');
    for (QString& pair : pairs) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals > 0 && isTokenField(QStringView(pair).left(equals))) {
            pair = pair.left(equals + 1) % HttpRequestLogger::maskedValue;
        }
    }
    return pairs.join(u'&');
}

QJsonValue maskTokens(const QJsonValue& value) {
    if (value.isString()) {
        return maskTokenFields(value.toString());
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            it.value() = isTokenField(it.key()) ? QJsonValue(HttpRequestLogger::maskedValue)
                                                : maskTokens(it.value());
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it) {
            *it = maskTokens(*it);
        }
        return array;
    }
    return value;
}

// The body as JSON text; a JSON document holds any value inside a one-element array.
QString bodyAsJson(const QJsonValue& body) {
    const QByteArray array =
        QJsonDocument(QJsonArray{maskTokens(body)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString statusText(const std::optional<HttpResponse>& response) {
    return response ? QString::number(response->statusCode) : QStringLiteral("null");
}

QString fullUri(const HttpRequest& request) {
    return request.url.toString(QUrl::FullyEncoded);
}

} // namespace

const QString HttpRequestLogger::maskedValue = QStringLiteral("********");

HttpLogSink HttpLogSink::facade() {
    return {[](const QString& entry) { Log::trace(entry); },
            [](const QString& entry) {
                Log::error(entry);
            }};
}

HttpRequestLogger::HttpRequestLogger(HttpLogLevel level, HttpLogSink sink)
    : _level(level)
    , _sink(std::move(sink)) {}

QString HttpRequestLogger::requestEntry(const HttpRequest& request) {
    return u"REQUEST: " % request.method % u' ' % fullUri(request) % u'\n' %
           requestHeaderLines(request) % u'\n';
}

QString HttpRequestLogger::responseEntry(const HttpRequest& request, const HttpResponse& response) {
    const QString status = QString::number(response.statusCode);
    return u"RESPONSE: " % request.method % u' ' % fullUri(request) % u" [" % status % u"]\n" %
           requestHeaderLines(request) % u'\n' % u"RESPONSE: " % status % u"\n\n" %
           bodyAsJson(response.data) % u"\n\n\n";
}

QString HttpRequestLogger::errorEntry(const HttpRequest& request, const NetworkException& error) {
    const auto& response = error.response();
    const QString status = statusText(response);
    QString entry = u"RESPONSE: " % request.method % u' ' % fullUri(request) % u" [" % status %
                    u"]\n" % requestHeaderLines(request) % u'\n' % u"ERROR: " % status % u"\n\n";
    if (response) {
        entry += responseHeaderLines(*response) % u'\n';
        if (!response->data.isNull() && !response->data.isUndefined()) {
            entry += bodyAsJson(response->data) % u'\n';
        }
    }
    return entry;
}

QCoro::Task<HttpRequest> HttpRequestLogger::onRequest(HttpRequest request) {
    if (_level == HttpLogLevel::body && _sink.trace) {
        _sink.trace(requestEntry(request));
    }
    co_return request;
}

QCoro::Task<void> HttpRequestLogger::onResponse(HttpRequest request, HttpResponse response) {
    if (_level == HttpLogLevel::body && _sink.trace) {
        _sink.trace(responseEntry(request, response));
    }
    co_return;
}

QCoro::Task<void> HttpRequestLogger::onError(HttpRequest request, NetworkException error) {
    if (_level == HttpLogLevel::body && _sink.error) {
        _sink.error(errorEntry(request, error));
    }
    co_return;
}

} // namespace norvane
