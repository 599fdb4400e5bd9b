/*
 * Joins the home cubit's signals to an uptime clock and caches the counts in whole seconds for
 * QML. Switch and connection changes go to the clock first and then through refresh(), which the
 * timer also calls, so the signal has a single source.
 */
#include "feature/dashboard/uptime_tracker.h"

#include "feature/home/presentation/cubit/home_cubit.h"

namespace norvane {

UptimeTracker::UptimeTracker(Clock clock, std::chrono::milliseconds refresh, QObject* parent)
    : QObject(parent)
    , _clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); }) {
    _timer.setInterval(refresh);
    connect(&_timer, &QTimer::timeout, this, &UptimeTracker::refresh);
    _timer.start();
}

void UptimeTracker::follow(HomeCubit* home) {
    connect(home, &HomeCubit::switched, this, &UptimeTracker::switched);
    connect(home, &HomeCubit::stateChanged, this,
            [this, home] { setConnected(home->state().isActive); });
    // The signal reports later changes only, so the present state is taken once here.
    setConnected(home->state().isActive);
}

void UptimeTracker::switched(bool on) {
    if (on) {
        _uptime.switchedOn(_clock());
    } else {
        _uptime.switchedOff(_clock());
    }
    refresh();
}

void UptimeTracker::setConnected(bool connected) {
    // State changes that leave the connection as it was stop here.
    if (connected == _connected) {
        return;
    }
    _connected = connected;
    _uptime.setConnected(connected, _clock());
    refresh();
}

void UptimeTracker::refresh() {
    const QDateTime now = _clock();
    const int sinceSwitchedOn = static_cast<int>(_uptime.sinceSwitchedOnSeconds(now));
    const int today = static_cast<int>(_uptime.todaySeconds(now));
    // A tick while disconnected usually moves neither count and emits nothing.
    if (sinceSwitchedOn != _sinceSwitchedOn || today != _today) {
        _sinceSwitchedOn = sinceSwitchedOn;
        _today = today;
        Q_EMIT uptimeChanged();
    }
}

} // namespace norvane
