#include "feature/widgets/tap_counter.h"

namespace norvane {

TapCounter::TapCounter(QObject* parent)
    : QObject(parent) {
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(2000);
    connect(&_timer, &QTimer::timeout, this, [this] { setTapCount(0); });
}

void TapCounter::setRequired(int required) {
    if (required == _required) {
        return;
    }
    _required = required;
    Q_EMIT requiredChanged();
}

void TapCounter::setWindow(int milliseconds) {
    if (milliseconds == _timer.interval()) {
        return;
    }
    _timer.setInterval(milliseconds);
    Q_EMIT windowChanged();
}

void TapCounter::tap() {
    _timer.stop();
    setTapCount(_tapCount + 1);
    if (_tapCount < _required) {
        _timer.start();
        return;
    }
    Q_EMIT completed();
    setTapCount(0);
}

void TapCounter::setTapCount(int count) {
    if (count == _tapCount) {
        return;
    }
    _tapCount = count;
    Q_EMIT tapCountChanged();
}

} // namespace norvane
