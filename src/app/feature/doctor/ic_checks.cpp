/*
 * Asks the Internet Computer directly in two checks: one measures how far this computer's clock is
 * off, the other reads the certified time to show that the IC answers. Each builds its own agent
 * with makeAgent, makes one call and turns the outcome into a CheckResult. Errors that are not
 * about the clock leave the coroutine as exceptions, which the code running the checks reports as
 * failures.
 */
#include "core/env/env.h"
#include "core/error/norvane_error.h"
#include "feature/doctor/doctor_checks.h"

#include "ic/agent/agent.h"
#include "ic/principal/principal.h"

#include <QUrl>
#include <cstdlib>

namespace norvane {

namespace {

// Both limits are exclusive: an offset of exactly 30 s still passes and one of exactly 4 minutes
// still only warns. The failure limit lies a minute under the 5 minutes named in the failure's
// text.
constexpr qint64 clockWarnMs = 30'000;
constexpr qint64 clockFailMs = 4 * 60'000;

// Throws on an unusable host. Its callers are the checks' coroutines, so the exception ends up as
// that check's result.
std::shared_ptr<ic::Agent>
makeAgent(const DoctorSetup& setup, std::function<qint64()> clock = {},
          std::chrono::milliseconds ingressExpiry = ic::AgentTimings().ingressExpiryDelta) {
    const AppEnv& env = *setup.env;
    ic::AgentOptions options;
    options.host = QUrl(env.icApiScheme() + QStringLiteral("://") + env.icApiHost());
    // Caught here, a wrong setting is named as such instead of showing up as a network error.
    if (!options.host.isValid() || options.host.host().isEmpty()) {
        throw NorvaneError(QStringLiteral("the IC host is not a valid address"));
    }
    options.rootKey = QByteArray::fromHex(env.icRootKey().toLatin1());
    options.timings.requestTimeout = setup.networkTimeout;
    // One attempt only, so retries cannot outlast the check's time-out.
    options.timings.maxRetries = 0;
    options.timings.ingressExpiryDelta = ingressExpiry;
    options.clock = std::move(clock);
    return ic::Agent::create(std::move(options));
}

const QString setTheClock =
    QStringLiteral("Set this computer's clock, best by turning on automatic time "
                   "(\"timedatectl set-ntp true\" on Linux).");

const QString reachTheIc = QStringLiteral(
    "Check this computer's internet connection; if it works, the Internet Computer cannot be "
    "reached from here just now: try again in a few minutes.");

// The sign is dropped, as clockVerdict adds the direction in words. 45 300 ms gives "45.3 s" and
// 180 000 ms gives "3 min"; minutes start at 120 000 ms.
QString secondsText(qint64 milliseconds) {
    const auto size = static_cast<double>(std::llabs(milliseconds));
    if (size >= 120'000) {
        return QString::number(size / 60'000.0, 'f', 0) % QStringLiteral(" min");
    }
    return QString::number(size / 1000.0, 'f', 1) % QStringLiteral(" s");
}

// The refusal itself points to the clock, so the next step is to set it rather than the check's
// general advice on reaching the IC.
CheckResult refusedExpiry(const QString& error) {
    return CheckResult::failed(QStringLiteral("the IC refused a request for its expiry time, so "
                                              "this computer's clock is off by minutes (") %
                                   error % u')',
                               setTheClock);
}

QCoro::Task<CheckResult> measureClock(DoctorSetup setup) {
    // A short expiry keeps the request inside the replica's window for a clock that is
    // some minutes off, so the offset is measured rather than the request refused.
    const auto agent = makeAgent(setup, setup.clock, std::chrono::minutes(3));
    try {
        co_await agent->syncTime(ic::Principal::fromText(setup.env->nodeCanisterId()));
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        // The error is recognised by its wording alone, so this depends on the text containing
        // "expiry". Anything else is thrown on and gets the check's general next step.
        if (text.contains(QStringLiteral("expiry"), Qt::CaseInsensitive)) {
            co_return refusedExpiry(text);
        }
        throw;
    }
    co_return clockVerdict(agent->clockOffsetMilliseconds());
}

CheckResult certifiedTimeRead(const QUrl& host, bool delegated) {
    QString detail = QStringLiteral("the IC at ") % host.toString() %
                     QStringLiteral(" answered, and its certified answer is genuine (checked "
                                    "against the IC's root key");
    detail += delegated ? QStringLiteral(" through the subnet's delegation)") : QStringLiteral(")");
    return CheckResult::passed(detail);
}

// Reads the single path "time" and nothing of the canister's own; the canister's ID is needed to
// address the request.
QCoro::Task<CheckResult> readCertifiedTime(DoctorSetup setup) {
    const auto agent = makeAgent(setup);
    std::vector<std::vector<QByteArray>> paths{{QByteArrayLiteral("time")}};
    const ic::Certificate certificate = co_await agent->readState(
        ic::Principal::fromText(setup.env->nodeCanisterId()), std::move(paths));
    co_return certifiedTimeRead(agent->host(), certificate.delegation().has_value());
}

} // namespace

// An offset of -45 000 ms means this computer is ahead: 45 000 is over the 30 000 limit but under
// 240 000, so the result is a warning with "45.0 s ahead of".
CheckResult clockVerdict(qint64 offsetMs) {
    // The limits apply to the size alone. Under 100 ms counts as agreement, so the smallest offset
    // shown is "0.1 s".
    const qint64 size = std::llabs(offsetMs);
    // The offset is the IC's time minus this computer's.
    const QString detail =
        size < 100 ? QStringLiteral("this computer's clock agrees with the IC's certified time")
                   : QStringLiteral("this computer's clock is ") % secondsText(offsetMs) %
                         (offsetMs < 0 ? QStringLiteral(" ahead of") : QStringLiteral(" behind")) %
                         QStringLiteral(" the IC's certified time");
    // The larger limit is tested first, since an offset beyond it is beyond the warning limit as
    // well.
    if (size > clockFailMs) {
        return CheckResult::failed(
            detail % QStringLiteral("; the IC refuses calls more than 5 minutes off"), setTheClock);
    }
    if (size > clockWarnMs) {
        return CheckResult::warned(detail %
                                   QStringLiteral("; set the clock before it drifts further"));
    }
    return CheckResult::passed(detail);
}

// The general step covers an IC that cannot be reached; verdicts about the clock itself bring
// setTheClock along.
DoctorCheck clockCheck(const DoctorSetup& setup) {
    return {QStringLiteral("clock"), setup.networkTimeout, [setup] { return measureClock(setup); },
            reachTheIc};
}

DoctorCheck icApiCheck(const DoctorSetup& setup) {
    return {QStringLiteral("IC API"), setup.networkTimeout,
            [setup] { return readCertifiedTime(setup); }, reachTheIc};
}

} // namespace norvane
