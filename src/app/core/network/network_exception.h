#pragma once

#include "core/error/norvane_error.h"
#include "core/network/http_request.h"
#include "core/network/http_response.h"

#include <optional>

namespace norvane {

// The HTTP client's exception: why a request failed, the request as it was sent and,
// when a server answered, its response. Its text never holds header values.
class NetworkException : public NorvaneError {
public:
    enum class Kind { connectionTimeout, badResponse, connectionError, cancel, unknown };

    NetworkException(Kind kind, HttpRequest request, std::optional<HttpResponse> response,
                     const QString& message);

    Kind kind() const { return _kind; }
    const HttpRequest& request() const { return _request; }
    const std::optional<HttpResponse>& response() const { return _response; }
    // The message alone, without the kind; what() holds "NetworkException [kind]: message".
    const QString& message() const { return _message; }

    static QString kindName(Kind kind);

private:
    Kind _kind;
    HttpRequest _request;
    std::optional<HttpResponse> _response;
    QString _message;
};

} // namespace norvane
