#pragma once

#include "core/network/http_request.h"
#include "core/network/http_response.h"
#include "core/network/network_exception.h"

#include "core/async/task.h"

namespace norvane {

// One link of the client's chain. Request hooks run in chain order before a request
// is sent and may change it; response and error hooks run in the same order after it
// and only observe.
class Interceptor {
public:
    virtual ~Interceptor() = default;

    virtual QCoro::Task<HttpRequest> onRequest(HttpRequest request);
    virtual QCoro::Task<void> onResponse(HttpRequest request, HttpResponse response);
    virtual QCoro::Task<void> onError(HttpRequest request, NetworkException error);
};

} // namespace norvane
