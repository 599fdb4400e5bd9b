#include "feature/doctor/http_probe.h"

#include "ic/agent/bounded_body.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <memory>

namespace norvane {

namespace {

constexpr qint64 bodyLimit = 64 * 1024;

} // namespace

QCoro::Task<HttpProbeAnswer> httpProbe(QNetworkRequest request, QByteArray verb,
                                       std::chrono::milliseconds timeout) {
    const auto network = std::make_shared<QNetworkAccessManager>();
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    const std::unique_ptr<QNetworkReply> reply(network->sendCustomRequest(request, verb));
    // Ended as soon as it runs past the bound: a check neither holds nor waits for more.
    ic::BoundedBody body(reply.get(), bodyLimit);
    co_await reply.get();
    HttpProbeAnswer answer;
    if (body.tooLong()) {
        answer.networkError =
            QStringLiteral("the answer is longer than %1 KiB, the most a check reads")
                .arg(bodyLimit / 1024);
        co_return answer;
    }
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = body.take();
    if (answer.status == 0) {
        answer.networkError = reply->errorString();
    }
    co_return answer;
}

} // namespace norvane
