#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace norvane {

// How reconnections after a gateway close are spaced and bounded.
struct ReconnectPolicy {
    std::chrono::milliseconds base{std::chrono::seconds(1)};
    std::chrono::milliseconds cap{std::chrono::seconds(30)};
    // Closes in a row (without a stable connection between them) before giving up.
    int maxAttempts = 8;
    // A connection that stays up this long resets the count.
    std::chrono::milliseconds stablePeriod{std::chrono::seconds(60)};
};

// Exponential backoff with jitter: attempt n waits between half and all of
// min(cap, base × 2^n).
class ReconnectBackoff {
public:
    // `random` gives values in [0, 1); the system's generator when none is given.
    explicit ReconnectBackoff(ReconnectPolicy policy = {}, std::function<double()> random = {});

    // The wait before the next attempt, or none once the attempts are spent.
    std::optional<std::chrono::milliseconds> nextDelay();
    // The wait before attempt `attempt` (from 0), `random` in [0, 1).
    static std::chrono::milliseconds delayFor(const ReconnectPolicy& policy, int attempt,
                                              double random);
    void reset() { _attempts = 0; }
    int attempts() const { return _attempts; }
    const ReconnectPolicy& policy() const { return _policy; }

private:
    ReconnectPolicy _policy;
    std::function<double()> _random;
    int _attempts = 0;
};

} // namespace norvane
