/*
 * Decides after each connection failure whether to try again and how long to wait. It counts
 * failures itself for the keep-trying mode and hands closes to a bounded ReconnectBackoff
 * otherwise; reset clears both counts and the notice flag together.
 */
#include "feature/home/presentation/cubit/retry_policy.h"

#include <QRandomGenerator>
#include <limits>

namespace norvane {

// The backoff gets a copy of `random` before the original is moved into _random.
RetryPolicy::RetryPolicy(RetryTimings keepTrying, ReconnectPolicy closesOnly,
                         std::function<double()> random)
    : _timings(keepTrying)
    , _closesOnly(closesOnly, random)
    , _random(random ? std::move(random) : std::function<double()>([] {
        return QRandomGenerator::global()->generateDouble();
    })) {}

std::optional<std::chrono::milliseconds> RetryPolicy::nextDelay(ConnectionFailure failure) {
    const int attempt = _failures;
    // Stops at the largest int instead of overflowing, since keep-trying has no limit.
    if (_failures < std::numeric_limits<int>::max()) {
        ++_failures;
    }
    if (!_keepTrying) {
        if (failure != ConnectionFailure::closed) {
            return std::nullopt;
        }
        return _closesOnly.nextDelay();
    }
    // With the default timings, the fifth failure is attempt 4: a ceiling of 16 s, so a wait of 8
    // to 16 s.
    return ReconnectBackoff::delayFor({.base = _timings.base, .cap = _timings.cap}, attempt,
                                      _random());
}

bool RetryPolicy::takeNotice() {
    const bool first = !_noticeShown;
    _noticeShown = true;
    return first;
}

void RetryPolicy::reset() {
    _failures = 0;
    _noticeShown = false;
    _closesOnly.reset();
}

} // namespace norvane
