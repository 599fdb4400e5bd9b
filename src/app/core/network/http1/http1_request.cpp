#include "core/network/http1/http1_request.h"

#include "core/network/http1/http1_syntax.h"

#include <QStringBuilder>

namespace norvane {

namespace {

bool isFieldValue(QByteArrayView text) {
    for (const char c : text) {
        if (c == '\r' || c == '\n' || c == '\0') {
            return false;
        }
    }
    return true;
}

bool isClientOwned(QByteArrayView name) {
    for (const char* owned :
         {"host", "content-length", "transfer-encoding", "connection", "accept-encoding"}) {
        if (name.compare(owned, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QByteArray hostHeader(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    const int defaultPort = url.scheme() == u"https" ? 443 : 80;
    if (url.port() != -1 && url.port() != defaultPort) {
        host += ':' + QByteArray::number(url.port());
    }
    return host;
}

QByteArray target(const QUrl& url) {
    QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty()) {
        path = "/";
    }
    if (url.hasQuery()) {
        path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    }
    return path;
}

} // namespace

QByteArray http1RequestBytes(const Http1Request& request, QString* error) {
    if (!isHttpToken(request.method)) {
        *error = QStringLiteral("The request method is not a valid HTTP token");
        return {};
    }
    QByteArray bytes = request.method + ' ' + target(request.url) + " HTTP/1.1\r\n";
    bytes += "Host: " + hostHeader(request.url) + "\r\n";
    for (const auto& [name, value] : request.headers) {
        if (!isHttpToken(name) || !isFieldValue(value)) {
            *error = u"The request header " % QString::fromLatin1(name.left(64)) %
                     u" cannot be sent: its name or value is malformed";
            return {};
        }
        if (!isClientOwned(name)) {
            bytes += name + ": " + value + "\r\n";
        }
    }
    // The answer's framing is checked byte by byte, so it must come without a content coding.
    bytes += "Accept-Encoding: identity\r\n";
    const bool sendsLength = !request.body.isEmpty() || request.method == "POST" ||
                             request.method == "PUT" || request.method == "PATCH";
    if (sendsLength) {
        bytes += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    }
    bytes += "\r\n";
    bytes += request.body;
    return bytes;
}

} // namespace norvane
