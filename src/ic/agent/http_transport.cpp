#include "agent/http_transport.h"

#include "ic/agent/bounded_body.h"
#include "ic/error.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

#include <memory>

namespace ic::detail {

namespace {

// A replica answers with at most 2 MiB and a certificate; a longer answer is refused while
// it arrives.
constexpr qint64 answerLimit = 4 * 1024 * 1024;

struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

Error transportFailure(const QUrl& url, const QString& reason) {
    return Error(ErrorKind::Transport, u"Request to " + url.host() + u" failed: " + reason);
}

QCoro::Task<HttpResponse> postOnce(QNetworkAccessManager* network, const QUrl& url,
                                   const QByteArray& body, std::chrono::milliseconds timeout) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/cbor"));
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(network->post(request, body));
    BoundedBody answer(reply.get(), answerLimit);
    co_await reply.get();
    if (answer.tooLong()) {
        throw transportFailure(
            url,
            QStringLiteral("the answer is longer than %1 MiB").arg(answerLimit / (1024 * 1024)));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw transportFailure(url, reply->errorString());
    }
    co_return HttpResponse{status.toInt(), answer.take()};
}

} // namespace

QCoro::Task<> sleepJittered(std::chrono::milliseconds delay) {
    const double factor = 0.8 + 0.4 * QRandomGenerator::global()->generateDouble();
    co_await QCoro::sleepFor(
        std::chrono::milliseconds(static_cast<qint64>(delay.count() * factor)));
}

QCoro::Task<HttpResponse> postCbor(QNetworkAccessManager* network, QUrl url, QByteArray body,
                                   AgentTimings timings) {
    std::chrono::milliseconds delay = timings.firstRetryDelay;
    for (int attempt = 0;; ++attempt) {
        HttpResponse response = co_await postOnce(network, url, body, timings.requestTimeout);
        const bool retryable = response.status == 429 || response.status == 503;
        if (!retryable || attempt >= timings.maxRetries) {
            co_return response;
        }
        co_await sleepJittered(delay);
        delay *= 2;
    }
}

QString bodyForMessage(const QByteArray& body) {
    QString text = QString::fromUtf8(body.left(300));
    for (QChar& c : text) {
        if (!c.isPrint()) {
            c = u'?';
        }
    }
    return text.trimmed();
}

} // namespace ic::detail
