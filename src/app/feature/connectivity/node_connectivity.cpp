/*
 * Wires a node to the machine it runs on: network changes set its online state, and a wake-up
 * rebuilds its connections. forThisMachine() picks the network source by the gateway's host and
 * gives both sources to the object it returns.
 */
#include "feature/connectivity/node_connectivity.h"
#include "core/logger/console_printer.h"

#include "core/async/detached.h"
#include "core/env/env.h"
#include "core/logger/log.h"
#include "feature/connectivity/always_online.h"
#include "feature/connectivity/os_reachability.h"
#include "feature/connectivity/sleep_detector.h"
#include "feature/home/presentation/cubit/home_cubit.h"

#include <QHostAddress>
#include <QStringBuilder>
#include <QUrl>
#include <cstdio>

namespace norvane {

namespace {

// A gateway on loopback (the local network) is reachable whatever the machine's network.
bool isOnThisMachine(const QUrl& gateway) {
    const QString host = gateway.host();
    return host == u"localhost" || QHostAddress(host).isLoopback();
}

void printLine(const char* line) {
    ConsolePrinter::printLine(QString::fromUtf8(line));
}

} // namespace

NodeConnectivity::NodeConnectivity(HomeCubit* node, ReachabilitySource* reachability,
                                   SleepDetector* sleep, QObject* parent)
    : QObject(parent) {
    // The present state is set by hand, as onlineChanged reports only later changes.
    node->setNetworkOnline(reachability->isOnline());
    connect(reachability, &ReachabilitySource::onlineChanged, node, &HomeCubit::setNetworkOnline);
    // With `node` as the context the connection ends when the node is destroyed, so the captured
    // pointer is not used after that.
    connect(sleep, &SleepDetector::resumed, node, [node](std::chrono::milliseconds slept) {
        Log::info(QStringLiteral("Woke after about ") %
                  QString::number(std::chrono::duration_cast<std::chrono::seconds>(slept).count()) %
                  QStringLiteral(" s of sleep: rebuilding the node's connections"));
        startDetached(node->rebuildConnections());
    });
}

std::unique_ptr<NodeConnectivity> NodeConnectivity::forThisMachine(HomeCubit* node) {
    ReachabilitySource* reachability = nullptr;
    if (isOnThisMachine(QUrl(appEnv().gatewayUrl()))) {
        reachability = new AlwaysOnline();
    } else {
        auto* os = new OsReachability();
        if (!os->isFollowing()) {
            printLine("The network's state cannot be followed here (no NetworkManager): the "
                      "client takes the network as always online");
        }
        reachability = os;
    }
    auto* sleep = new SleepDetector();
    auto connectivity = std::make_unique<NodeConnectivity>(node, reachability, sleep);
    // The constructor needs the sources first, so they get their parent afterwards and are deleted
    // with it.
    reachability->setParent(connectivity.get());
    sleep->setParent(connectivity.get());
    return connectivity;
}

} // namespace norvane
