#pragma once

#include "feature/dashboard/uptime_clock.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>

namespace norvane {

class HomeCubit;

// The dashboard's uptime: follows the node controller's switch and connection, and
// publishes the counts when they change and once a minute.
class UptimeTracker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(int sinceSwitchedOnSeconds READ sinceSwitchedOnSeconds NOTIFY uptimeChanged)
    Q_PROPERTY(int todaySeconds READ todaySeconds NOTIFY uptimeChanged)
public:
    using Clock = std::function<QDateTime()>;

    // Without a clock, the system's.
    explicit UptimeTracker(Clock clock = {},
                           std::chrono::milliseconds refresh = std::chrono::minutes(1),
                           QObject* parent = nullptr);

    void follow(HomeCubit* home);
    void switched(bool on);
    void setConnected(bool connected);

    int sinceSwitchedOnSeconds() const { return _sinceSwitchedOn; }
    int todaySeconds() const { return _today; }

    // Reads the clock and publishes the counts if they changed.
    void refresh();

Q_SIGNALS:
    void uptimeChanged();

private:
    Clock _clock;
    UptimeClock _uptime;
    QTimer _timer;
    bool _connected = false;
    int _sinceSwitchedOn = 0;
    int _today = 0;
};

} // namespace norvane
