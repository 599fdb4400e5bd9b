#pragma once

#include "feature/home/presentation/cubit/reconnect_backoff.h"

#include <chrono>
#include <functional>
#include <optional>

namespace norvane {

// How a node the user switched on keeps trying to connect: waits from `base`, doubling
// up to `cap`, with jitter.
struct RetryTimings {
    std::chrono::milliseconds base{std::chrono::seconds(1)};
    std::chrono::milliseconds cap{std::chrono::minutes(5)};
};

enum class ConnectionFailure {
    // The gateway ended a connection (a close, or the stream cut).
    closed,
    // A connection could not be opened or registered, or reported a transport error.
    failed,
    // The NODE connection never came within the watchdog's time.
    noNodeConnection,
};

// Whether and when the node tries again after a failure of its connections. Keeping
// on trying, every failure leads to another attempt and no count gives up. Without it
// only a close by the gateway is retried, a bounded number of times; any other failure
// leaves the node off.
class RetryPolicy {
public:
    // `random` gives values in [0, 1); the system's generator when none is given.
    RetryPolicy(RetryTimings keepTrying, ReconnectPolicy closesOnly,
                std::function<double()> random = {});

    void setKeepTrying(bool keepTrying) { _keepTrying = keepTrying; }
    bool keepsTrying() const { return _keepTrying; }

    // The wait before the next attempt after `failure`, or none when the node stays off.
    std::optional<std::chrono::milliseconds> nextDelay(ConnectionFailure failure);
    // True once after each reset: the first failure's notice is shown, the later ones'
    // are not.
    bool takeNotice();
    // A stable connection, or the user's own switch: the next failure is a first one.
    void reset();

    // Failures since the last reset.
    int failures() const { return _failures; }
    std::chrono::milliseconds stablePeriod() const { return _closesOnly.policy().stablePeriod; }

private:
    RetryTimings _timings;
    ReconnectBackoff _closesOnly;
    std::function<double()> _random;
    bool _keepTrying = true;
    bool _noticeShown = false;
    int _failures = 0;
};

} // namespace norvane
