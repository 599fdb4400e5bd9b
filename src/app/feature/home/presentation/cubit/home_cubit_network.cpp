// The node controller and the machine's network: waiting while it is gone, and
// rebuilding both connections at once when it returns or the machine wakes.
#include "feature/home/presentation/cubit/home_cubit.h"

#include "core/async/detached.h"
#include "core/logger/log.h"

namespace norvane {

void HomeCubit::setNetworkOnline(bool online) {
    if (_networkOffline == !online) {
        return;
    }
    const bool wasWaiting = isWaitingForNetwork();
    _networkOffline = !online;
    if (_switchedOn) {
        if (online) {
            Log::info(QStringLiteral("The network is back: reconnecting the node now"));
            startDetached(rebuildConnections());
        } else {
            Log::info(QStringLiteral("The network is gone: the node waits for it"));
            standDown();
        }
    }
    if (wasWaiting != isWaitingForNetwork()) {
        Q_EMIT waitingForNetworkChanged();
    }
}

QCoro::Task<void> HomeCubit::rebuildConnections() {
    if (!_switchedOn || _networkOffline) {
        co_return;
    }
    // The failures before were the network's, not the gateway's.
    _retry.reset();
    co_await activate(true);
}

void HomeCubit::standDown() {
    ++_activation;
    setPendingRetry(std::nullopt);
    _switchingOn = false;
    _stableTimer.stop();
    disposeConnections(false);
    publish(state().setOff());
    dismissOverlay();
}

void HomeCubit::setSwitchedOn(bool on) {
    const bool wasWaiting = isWaitingForNetwork();
    _switchedOn = on;
    if (wasWaiting != isWaitingForNetwork()) {
        Q_EMIT waitingForNetworkChanged();
    }
}

} // namespace norvane
