#include "feature/home/data/speed_test/download_speed_test.h"

#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "core/network/connect_timeout.h"
#include "core/network/reply_completeness.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace norvane {

namespace {

constexpr int imageSizes[] = {350, 750, 1500, 3000};
constexpr int attemptsPerSize = 3;

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

} // namespace

DownloadSpeedTest::DownloadSpeedTest(std::chrono::milliseconds connectTimeout)
    : _connectTimeout(connectTimeout)
    , _manager(std::make_unique<QNetworkAccessManager>()) {
    _manager->setAutoDeleteReplies(false);
}

DownloadSpeedTest::~DownloadSpeedTest() = default;

void DownloadSpeedTest::setRequestObserver(std::function<void(const QUrl&)> observer) {
    _observer = std::move(observer);
}

QList<QUrl> DownloadSpeedTest::testFileUrls(const QString& serverUrl) {
    QList<QUrl> urls;
    for (const int size : imageSizes) {
        for (int attempt = 0; attempt < attemptsPerSize; ++attempt) {
            const QString file = QStringLiteral("random%1x%1.jpg?r=%2").arg(size).arg(attempt);
            urls.append(QUrl(QString(serverUrl).replace(QStringLiteral("upload.php"), file)));
        }
    }
    return urls;
}

double DownloadSpeedTest::megabitsPerSecond(qint64 bytes, double elapsedMilliseconds) {
    // A measurement shorter than the clock's resolution counts as one microsecond rather
    // than dividing by zero.
    const double seconds = std::max(elapsedMilliseconds, 0.001) / 1000;
    return static_cast<double>(bytes) * 8 / 1024 / seconds / 1000;
}

QCoro::Task<double> DownloadSpeedTest::downloadSpeed(QList<SpeedTestServer> servers) {
    for (const auto& server : servers) {
        try {
            const double speed = co_await measure(server);
            co_return speed;
        } catch (const std::exception& e) {
            Log::debug(QStringLiteral("Speed test server ") % server.url %
                       QStringLiteral(" given up: ") % errorText(e));
        }
    }
    co_return 0.0;
}

QCoro::Task<double> DownloadSpeedTest::measure(SpeedTestServer server) {
    const QList<QUrl> urls = testFileUrls(server.url);
    qint64 bytes = 0;
    QElapsedTimer stopwatch;
    stopwatch.start();
    for (const QUrl& url : urls) {
        bytes += co_await download(url);
    }
    const double elapsedMilliseconds = static_cast<double>(stopwatch.nsecsElapsed()) / 1e6;
    _lastMeasurement = {bytes, elapsedMilliseconds, server.url};
    co_return megabitsPerSecond(bytes, elapsedMilliseconds);
}

QCoro::Task<qint64> DownloadSpeedTest::download(QUrl url) {
    if (_observer) {
        _observer(url);
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(0);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(_manager->get(request));
    ConnectTimeout connectTimeout(reply.get(), _connectTimeout);
    qint64 received = 0;
    // Counted and dropped as it arrives, so large files are never held whole.
    const auto counting =
        QObject::connect(reply.get(), &QIODevice::readyRead, reply.get(),
                         [&received, raw = reply.get()] { received += raw->readAll().size(); });
    co_await reply.get();
    QObject::disconnect(counting);
    received += reply->readAll().size();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        throw NorvaneError(QStringLiteral("Downloading ") % url.toString() %
                           QStringLiteral(" failed: ") %
                           (connectTimeout.expired() ? QStringLiteral("no connection in time")
                                                     : reply->errorString()));
    }
    if (!bodyIsComplete(*reply, received)) {
        throw NorvaneError(QStringLiteral("Downloading ") % url.toString() %
                           QStringLiteral(" failed: the connection closed in the middle"));
    }
    co_return received;
}

} // namespace norvane
