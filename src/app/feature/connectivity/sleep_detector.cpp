/*
 * Compares the progress of two clocks at each timer tick and reports a wake-up when the wall clock
 * gained more than the threshold.
 */
#include "feature/connectivity/sleep_detector.h"

namespace norvane {

namespace {

template <typename Clock> std::chrono::milliseconds sinceEpoch() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
}

} // namespace

SleepClocks SleepClocks::system() {
    return {&sinceEpoch<std::chrono::system_clock>, &sinceEpoch<std::chrono::steady_clock>};
}

SleepDetector::SleepDetector(SleepClocks clocks, SleepCheckTimings timings, QObject* parent)
    : QObject(parent)
    , _clocks(std::move(clocks))
    , _timings(timings)
    , _lastWall(_clocks.wall())
    , _lastMonotonic(_clocks.monotonic()) {
    connect(&_timer, &QTimer::timeout, this, &SleepDetector::check);
    _timer.start(_timings.checkInterval);
}

void SleepDetector::check() {
    const std::chrono::milliseconds wall = _clocks.wall();
    const std::chrono::milliseconds monotonic = _clocks.monotonic();
    // A wall clock set back, or a late tick (both clocks ran on), is no sleep.
    const std::chrono::milliseconds ahead = (wall - _lastWall) - (monotonic - _lastMonotonic);
    // Moved on at each tick, so small differences do not add up. With the default timings a 60 s
    // sleep gives wall +65 s, monotonic +5 s: 60 s ahead, above 15 s.
    _lastWall = wall;
    _lastMonotonic = monotonic;
    if (ahead > _timings.threshold) {
        Q_EMIT resumed(ahead);
    }
}

} // namespace norvane
