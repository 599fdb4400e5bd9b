#pragma once

#include "feature/control/last_task_source.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace norvane {

struct AppState;
struct HomeState;

// Where the node is on its way. Offline: switched on, waiting for the network.
enum class NodePhase { Off, Connecting, On, Offline };

QString textForm(NodePhase phase);

// What `--status` prints: signedIn, principal, node, scraping, balance, todaysEarnings,
// lastTask, uptimeSeconds, version, updatePending (and updateVersion, the installed newer
// version or null), owedMints (granted rewards not yet recorded and minted). Unknown
// values are null.
struct NodeStatus {
    const AppState& session;
    const HomeState& node;
    NodePhase phase;
    std::optional<LastTask> lastTask;
    qint64 uptimeSeconds;
    QString version;
    // The newer version installed under the running client, or empty.
    QString updateVersion;
    int owedMints = 0;

    QJsonObject toJson() const;
};

} // namespace norvane
