#pragma once

#include "core/network/interceptor.h"

namespace norvane {

// Declares a JSON body as "application/json" unless the request names a type itself.
class ContentTypeInterceptor final : public Interceptor {
public:
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override;
};

} // namespace norvane
