#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace norvane {

// The two clocks a sleep shows between.
struct SleepClocks {
    std::function<std::chrono::milliseconds()> wall;
    std::function<std::chrono::milliseconds()> monotonic;

    static SleepClocks system();
};

struct SleepCheckTimings {
    std::chrono::milliseconds checkInterval{std::chrono::seconds(5)};
    // Clock corrections stay far below this; a sleep of less goes unnoticed.
    std::chrono::milliseconds threshold{std::chrono::seconds(15)};
};

// Notices that the machine slept: the monotonic clock stops while it sleeps and the
// wall clock does not, so on waking the wall clock has run ahead of the monotonic one.
class SleepDetector : public QObject {
    Q_OBJECT
public:
    explicit SleepDetector(SleepClocks clocks = SleepClocks::system(),
                           SleepCheckTimings timings = {}, QObject* parent = nullptr);

Q_SIGNALS:
    // The machine woke after sleeping for about `slept`.
    void resumed(std::chrono::milliseconds slept);

private:
    void check();

    SleepClocks _clocks;
    SleepCheckTimings _timings;
    QTimer _timer;
    std::chrono::milliseconds _lastWall{};
    std::chrono::milliseconds _lastMonotonic{};
};

} // namespace norvane
