#pragma once

#include <QObject>
#include <chrono>

namespace norvane {

// A public one-way signal to await with a time-out, for sources whose own signals
// cannot be awaited directly (private signals, callbacks).
class Trigger : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void fire() { Q_EMIT fired(); }

Q_SIGNALS:
    void fired();
};

} // namespace norvane
