#include "feature/doctor/http_probe.h"

#include "ic/agent/bounded_body.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <memory>

namespace norvane {

namespace {

constexpr qint64 bodyLimit = 64 * 1024;

// The probe may end inside a signal of its reply: both go from the event loop while one
// runs.
struct LaterDeleter {
    void operator()(QObject* object) const {
        if (QThread::currentThread()->loopLevel() > 0) {
            object->deleteLater();
        } else {
            delete object;
        }
    }
};

} // namespace

QCoro::Task<HttpProbeAnswer> httpProbe(QNetworkRequest request, QByteArray verb,
                                       std::chrono::milliseconds timeout) {
    const std::unique_ptr<QNetworkAccessManager, LaterDeleter> network(new QNetworkAccessManager);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    const std::unique_ptr<QNetworkReply, LaterDeleter> reply(
        network->sendCustomRequest(request, verb));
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
