/*
 * Computes randomized, growing waits between reconnection attempts and stops giving them once the
 * policy's attempts are used up. nextDelay keeps the count and leaves the arithmetic to the static
 * delayFor, which RetryPolicy also calls with a count of its own.
 */
#include "feature/home/presentation/cubit/reconnect_backoff.h"

#include <QRandomGenerator>
#include <algorithm>

namespace norvane {

ReconnectBackoff::ReconnectBackoff(ReconnectPolicy policy, std::function<double()> random)
    : _policy(policy)
    , _random(random ? std::move(random) : std::function<double()>([] {
        return QRandomGenerator::global()->generateDouble();
    })) {}

std::optional<std::chrono::milliseconds> ReconnectBackoff::nextDelay() {
    if (_attempts >= _policy.maxAttempts) {
        return std::nullopt;
    }
    return delayFor(_policy, _attempts++, _random());
}

// With base 1 s and cap 30 s, attempt 3 has a ceiling of 8 s, and random 0.5 gives the fraction
// 0.75, so 6 s. Attempt 5 doubles to 32 s, is cut to 30 s and waits 15 to 30 s.
std::chrono::milliseconds ReconnectBackoff::delayFor(const ReconnectPolicy& policy, int attempt,
                                                     double random) {
    // Doubling stops at the cap, so the shift never overflows.
    auto ceiling = policy.base;
    for (int i = 0; i < attempt && ceiling < policy.cap; ++i) {
        ceiling *= 2;
    }
    ceiling = std::min(ceiling, policy.cap);
    const double fraction = 0.5 + 0.5 * std::clamp(random, 0.0, 1.0);
    return std::chrono::milliseconds(
        static_cast<qint64>(static_cast<double>(ceiling.count()) * fraction));
}

} // namespace norvane
