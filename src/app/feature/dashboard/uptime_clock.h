#pragma once

#include <QDate>
#include <QDateTime>

namespace norvane {

// How long the node has been on: since the user last switched it on, and today (local
// time, from midnight). Only time with the node connected counts, so the pauses while
// it reconnects do not; switching off ends the count since switching on, while today's
// count keeps what it had until the day ends. Every operation takes the current time,
// so the counts can be checked against any clock.
class UptimeClock {
public:
    void switchedOn(const QDateTime& now);
    void switchedOff(const QDateTime& now);
    // The node connected (true) or lost its connection (false).
    void setConnected(bool connected, const QDateTime& now);

    qint64 sinceSwitchedOnSeconds(const QDateTime& now) const;
    qint64 todaySeconds(const QDateTime& now) const;

private:
    // Adds the connected time up to `now` to the counts.
    void settle(const QDateTime& now);

    bool _switchedOn = false;
    bool _connected = false;
    QDateTime _settledAt;
    qint64 _sinceSwitchedOnMs = 0;
    QDate _day;
    qint64 _todayMs = 0;
};

} // namespace norvane
