#include "feature/doctor/http_probe.h"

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
    reply->setReadBufferSize(bodyLimit);
    co_await reply.get();
    HttpProbeAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->read(bodyLimit);
    if (answer.status == 0) {
        answer.networkError = reply->errorString();
    }
    co_return answer;
}

} // namespace norvane
