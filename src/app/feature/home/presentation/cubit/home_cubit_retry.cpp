// The node controller after a failure of its connections: trying again with growing
// waits while the node stays switched on, or staying off where the retry policy says so.
#include "feature/home/presentation/cubit/home_cubit.h"

#include "core/async/detached.h"
#include "core/logger/log.h"
#include "feature/home/presentation/cubit/connection_failure_reason.h"

#include <QStringBuilder>
#include <cmath>

namespace norvane {

void HomeCubit::onConnectionClosed(quint64 activation) {
    if (activation != _activation) {
        return;
    }
    startDetached(retryAfter(ConnectionFailure::closed, connectionClosedReason(), std::nullopt));
}

QCoro::Task<void> HomeCubit::retryAfter(ConnectionFailure failure, QString reason,
                                        std::optional<QString> notice) {
    _stableTimer.stop();
    const auto delay = _retry.nextDelay(failure);
    // The failed activation ends here; a switch by the user while we wait wins.
    const quint64 waiting = ++_activation;
    _switchingOn = false;
    disposeConnections(true);
    // Readers see "reconnecting" from the moment the node is off.
    if (delay) {
        setPendingRetry(reason, QDeadlineTimer(*delay));
    } else {
        setPendingRetry(std::nullopt);
    }
    publish(state().setOff());
    dismissOverlay();
    if (!delay) {
        Log::error(QStringLiteral("The gateway closed the connection ") %
                   QString::number(_retry.failures()) %
                   QStringLiteral(" times in a row; the node stays off"));
        publish(state().copyWith(
            {.snackbarMessage = QStringLiteral("Failed to connect to Node Service")}));
        co_return;
    }
    if (notice && _retry.takeNotice()) {
        publish(state().copyWith({.snackbarMessage = *notice}));
    }
    Log::info(reason % QStringLiteral("; trying again in ") % QString::number(delay->count()) %
              QStringLiteral(" ms"));
    TaskScope::Sleep delaying = _waits.sleep(*delay);
    co_await delaying;
    if (waiting == _activation) {
        setPendingRetry(reason);
        co_await activate(true, true);
    }
}

void HomeCubit::retryNow() {
    // Only while waiting: an attempt already under way is not started twice.
    if (!isReconnecting() || _retryAt.hasExpired()) {
        return;
    }
    Log::info(QStringLiteral("Trying to connect again now, as the user asked"));
    setPendingRetry(_retryReason);
    startDetached(activate(true, true));
}

bool HomeCubit::isReconnecting() const {
    return _retryReason && !state().isActive && !isWaitingForNetwork();
}

QString HomeCubit::retryReason() const {
    return isReconnecting() ? *_retryReason : QString();
}

std::optional<qint64> HomeCubit::retryInSeconds() const {
    if (!isReconnecting()) {
        return std::nullopt;
    }
    return static_cast<qint64>(std::ceil(static_cast<double>(_retryAt.remainingTime()) / 1000.0));
}

void HomeCubit::setPendingRetry(std::optional<QString> reason, QDeadlineTimer at) {
    const bool changed = reason != _retryReason || at != _retryAt;
    _retryReason = std::move(reason);
    _retryAt = at;
    if (changed) {
        Q_EMIT retryChanged();
    }
}

} // namespace norvane
