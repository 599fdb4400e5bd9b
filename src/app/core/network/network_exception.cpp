#include "core/network/network_exception.h"

namespace norvane {

NetworkException::NetworkException(Kind kind, HttpRequest request,
                                   std::optional<HttpResponse> response, const QString& message)
    : NorvaneError(u"NetworkException [" % kindName(kind) % u"]: " % message)
    , _kind(kind)
    , _request(std::move(request))
    , _response(std::move(response))
    , _message(message) {}

QString NetworkException::kindName(Kind kind) {
    switch (kind) {
    case Kind::connectionTimeout:
        return QStringLiteral("connection timeout");
    case Kind::badResponse:
        return QStringLiteral("bad response");
    case Kind::connectionError:
        return QStringLiteral("connection error");
    case Kind::cancel:
        return QStringLiteral("request cancelled");
    case Kind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace norvane
