#pragma once

#include "feature/home/data/entities/speed_test_server.h"

#include "core/async/task.h"
#include <QList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace norvane {

// The download measurement of the network quality test. Servers are tried in order;
// the first whose twelve test files all download gives the speed, a server with a
// failed download is given up for the next. Plain GET requests, one after another,
// outside the application's HTTP client (no interceptors, no "Authorization").
class DownloadSpeedTest {
public:
    // What the last successful measurement was made of.
    struct Measurement {
        qint64 bytes = 0;
        double elapsedMilliseconds = 0;
        QString serverUrl;
    };

    explicit DownloadSpeedTest(std::chrono::milliseconds connectTimeout = std::chrono::seconds(30));
    ~DownloadSpeedTest();

    // Megabits per second, 0 when no server succeeded.
    QCoro::Task<double> downloadSpeed(QList<SpeedTestServer> servers);

    // The test files of a server: "upload.php" in its url replaced by
    // "random<size>x<size>.jpg?r=<attempt>", sizes 350, 750, 1500, 3000, attempts 0 to 2.
    static QList<QUrl> testFileUrls(const QString& serverUrl);
    // bytes × 8 / 1024 / seconds / 1000.
    static double megabitsPerSecond(qint64 bytes, double elapsedMilliseconds);

    const Measurement& lastMeasurement() const { return _lastMeasurement; }

    // Told of each test file before it is requested (for tests and diagnostics).
    void setRequestObserver(std::function<void(const QUrl&)> observer);

private:
    // The bytes of one test file's body; throws NorvaneError when it fails.
    QCoro::Task<qint64> download(QUrl url);
    // The speed of one server; throws when any of its downloads fails.
    QCoro::Task<double> measure(SpeedTestServer server);

    std::chrono::milliseconds _connectTimeout;
    std::unique_ptr<QNetworkAccessManager> _manager;
    std::function<void(const QUrl&)> _observer;
    Measurement _lastMeasurement;
};

} // namespace norvane
