#include "feature/home/presentation/widgets/uptime_counter.h"

namespace norvane {

UptimeCounter::UptimeCounter(QObject* parent)
    : QObject(parent) {
    _timer.setInterval(1000);
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, [this] { setSeconds(_seconds + 1); });
}

void UptimeCounter::start() {
    const bool wasRunning = _timer.isActive();
    _timer.start();
    if (!wasRunning) {
        Q_EMIT runningChanged();
    }
}

void UptimeCounter::stop() {
    const bool wasRunning = _timer.isActive();
    _timer.stop();
    setSeconds(0);
    if (wasRunning) {
        Q_EMIT runningChanged();
    }
}

void UptimeCounter::setSeconds(int seconds) {
    if (seconds == _seconds) {
        return;
    }
    _seconds = seconds;
    Q_EMIT uptimeSecondsChanged();
}

} // namespace norvane
