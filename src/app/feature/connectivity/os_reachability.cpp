#include "feature/connectivity/os_reachability.h"

#include <QNetworkInformation>

namespace norvane {

namespace {

// Only a machine with no network at all is offline: a local or site-only network may
// still reach the gateway, and an unknown state must not keep the node waiting.
bool isOnlineReachability(QNetworkInformation::Reachability reachability) {
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

bool loadBackend() {
    if (QNetworkInformation::instance()) {
        return true;
    }
    return QNetworkInformation::loadDefaultBackend() ||
           QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
}

} // namespace

OsReachability::OsReachability(QObject* parent)
    : ReachabilitySource(parent) {
    QNetworkInformation* information = loadBackend() ? QNetworkInformation::instance() : nullptr;
    if (!information || !information->supports(QNetworkInformation::Feature::Reachability)) {
        return;
    }
    _following = true;
    _online = isOnlineReachability(information->reachability());
    connect(information, &QNetworkInformation::reachabilityChanged, this, &OsReachability::update);
}

void OsReachability::update() {
    const bool online = isOnlineReachability(QNetworkInformation::instance()->reachability());
    if (online != _online) {
        _online = online;
        Q_EMIT onlineChanged(online);
    }
}

} // namespace norvane
