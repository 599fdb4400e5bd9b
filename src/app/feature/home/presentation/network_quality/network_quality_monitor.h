#pragma once

#include "feature/home/data/entities/speed_test_server.h"
#include "feature/home/presentation/network_quality/network_quality_durations.h"

#include "core/async/task.h"
#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>

namespace norvane {

class DownloadSpeedTest;
class HomeRepository;

// The network quality test for the node controller: fetches the speed-test servers,
// measures ping and download speed, repeats the measurement on a timer and ticks the
// periodic report. The controller keeps the values in its state from the signals.
class NetworkQualityMonitor : public QObject {
    Q_OBJECT
public:
    NetworkQualityMonitor(HomeRepository* repository, DownloadSpeedTest* speedTest,
                          NetworkQualityDurations durations = {}, QObject* parent = nullptr);
    ~NetworkQualityMonitor() override;

    // Fetches the server list; with servers, starts (without waiting) one measurement
    // followed by the two timers, and returns once the list is handed on. A failed or
    // empty list starts nothing. A new run replaces the timers of an earlier one.
    QCoro::Task<void> checkSpeedTest();
    // One measurement: the ping of the first server, then the download test over the
    // whole list. Failures are logged; values already emitted stay.
    QCoro::Task<void> startSpeedTest(QList<SpeedTestServer> servers);

    // The last measured values (0 until measured).
    int internetPing() const { return _internetPing; }
    double internetSpeed() const { return _internetSpeed; }
    bool timersRunning() const { return _reportTimer && _reportTimer->isActive(); }

Q_SIGNALS:
    void pingMeasured(int milliseconds);
    void speedMeasured(double megabitsPerSecond);
    // Every report interval once the timers run: time for the controller's
    // sendSpeedTestMessage (which sends only while NetworkQualityReport::shouldSend).
    void reportDue();

private:
    QCoro::Task<void> measureThenRepeat(QList<SpeedTestServer> servers);

    HomeRepository* _repository;
    DownloadSpeedTest* _speedTest;
    NetworkQualityDurations _durations;
    int _internetPing = 0;
    double _internetSpeed = 0;
    std::unique_ptr<QTimer> _remeasureTimer;
    std::unique_ptr<QTimer> _reportTimer;
};

} // namespace norvane
