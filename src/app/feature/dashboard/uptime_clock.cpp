/*
 * Keeps two running totals of connected time by adding the span since the last event to them. Each
 * change settles first and sets its flags afterwards, so a span is counted under the state that
 * held during it. The readers settle a copy, which leaves the clock itself as it was.
 */
#include "feature/dashboard/uptime_clock.h"

#include <algorithm>

namespace norvane {

void UptimeClock::settle(const QDateTime& now) {
    const QDateTime local = now.toLocalTime();
    const QDate today = local.date();
    if (_connected && _settledAt.isValid()) {
        // A system clock that was set back would give a negative span; it counts as zero.
        const qint64 elapsed = std::max<qint64>(0, _settledAt.msecsTo(now));
        if (_switchedOn) {
            _sinceSwitchedOnMs += elapsed;
        }
        // Only the part after the last midnight counts for today.
        const QDateTime midnight = today.startOfDay();
        const QDateTime from = std::max(_settledAt.toLocalTime(), midnight);
        const qint64 todayPart = std::max<qint64>(0, from.msecsTo(local));
        // Settled at 23:50 and now 00:10: the count since switching on gains 20 minutes, while
        // today's restarts at 10.
        _todayMs = _day == today ? _todayMs + todayPart : todayPart;
    } else if (_day != today) {
        _todayMs = 0;
    }
    _day = today;
    _settledAt = now;
}

void UptimeClock::switchedOn(const QDateTime& now) {
    settle(now);
    _switchedOn = true;
    _sinceSwitchedOnMs = 0;
}

void UptimeClock::switchedOff(const QDateTime& now) {
    settle(now);
    _switchedOn = false;
    _sinceSwitchedOnMs = 0;
}

void UptimeClock::setConnected(bool connected, const QDateTime& now) {
    settle(now);
    // A node that connects has been switched on, whoever did it.
    if (connected && !_switchedOn) {
        _switchedOn = true;
        _sinceSwitchedOnMs = 0;
    }
    _connected = connected;
}

qint64 UptimeClock::sinceSwitchedOnSeconds(const QDateTime& now) const {
    UptimeClock settled = *this;
    settled.settle(now);
    return settled._sinceSwitchedOnMs / 1000;
}

qint64 UptimeClock::todaySeconds(const QDateTime& now) const {
    UptimeClock settled = *this;
    settled.settle(now);
    return settled._todayMs / 1000;
}

} // namespace norvane
