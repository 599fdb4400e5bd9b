#include "feature/home/presentation/network_quality/network_quality_monitor.h"

#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "feature/home/data/speed_test/download_speed_test.h"
#include "feature/home/domain/home_repository.h"

#include <QPointer>

namespace norvane {

NetworkQualityMonitor::NetworkQualityMonitor(HomeRepository* repository,
                                             DownloadSpeedTest* speedTest,
                                             NetworkQualityDurations durations, QObject* parent)
    : QObject(parent)
    , _repository(repository)
    , _speedTest(speedTest)
    , _durations(durations) {}

NetworkQualityMonitor::~NetworkQualityMonitor() = default;

QCoro::Task<void> NetworkQualityMonitor::checkSpeedTest() {
    const QPointer<NetworkQualityMonitor> self(this);
    const auto result = co_await _repository->getSpeedTestServer();
    if (!self) {
        co_return;
    }
    // A failure was logged when its NetworkError was built.
    if (result.isLeft() || result.rightValue().isEmpty()) {
        co_return;
    }
    measureThenRepeat(result.rightValue());
}

QCoro::Task<void> NetworkQualityMonitor::measureThenRepeat(QList<SpeedTestServer> servers) {
    const QPointer<NetworkQualityMonitor> self(this);
    co_await startSpeedTest(servers);
    if (!self) {
        co_return;
    }
    _remeasureTimer = std::make_unique<QTimer>();
    _remeasureTimer->setInterval(_durations.remeasureInterval);
    connect(_remeasureTimer.get(), &QTimer::timeout, this,
            [this, servers] { startSpeedTest(servers); });
    _reportTimer = std::make_unique<QTimer>();
    _reportTimer->setInterval(_durations.reportInterval);
    connect(_reportTimer.get(), &QTimer::timeout, this, &NetworkQualityMonitor::reportDue);
    _remeasureTimer->start();
    _reportTimer->start();
}

QCoro::Task<void> NetworkQualityMonitor::startSpeedTest(QList<SpeedTestServer> servers) {
    const QPointer<NetworkQualityMonitor> self(this);
    try {
        if (servers.isEmpty()) {
            throw NorvaneError(QStringLiteral("No speed-test server to measure with"));
        }
        const int ping = co_await _repository->getSpeedTestPing(servers.constFirst().host);
        if (!self) {
            co_return;
        }
        _internetPing = ping;
        Q_EMIT pingMeasured(ping);
        const double speed = co_await _speedTest->downloadSpeed(servers);
        if (!self) {
            co_return;
        }
        _internetSpeed = speed;
        Q_EMIT speedMeasured(speed);
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Failed to Get Internet Speed ") % errorText(e), errorTrace(e));
    }
}

} // namespace norvane
