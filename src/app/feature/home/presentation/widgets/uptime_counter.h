#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace norvane {

// The narrow home view's uptime: counts seconds from the user's "On" tap. start()
// restarts the tick without resetting the count; stop() stops and resets it to 0.
class UptimeCounter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int uptimeSeconds READ uptimeSeconds NOTIFY uptimeSecondsChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
public:
    explicit UptimeCounter(QObject* parent = nullptr);

    int uptimeSeconds() const { return _seconds; }
    bool isRunning() const { return _timer.isActive(); }

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void uptimeSecondsChanged();
    void runningChanged();

private:
    void setSeconds(int seconds);

    int _seconds = 0;
    QTimer _timer;
};

} // namespace norvane
