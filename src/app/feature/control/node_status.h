#pragma once

#include "feature/control/last_task_source.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace norvane {

class HomeCubit;
struct AppState;
struct HomeState;

// Where the node is on its way. Offline: switched on, waiting for the network.
// Reconnecting: switched on, trying again after its connections failed.
enum class NodePhase { Off, Connecting, On, Offline, Reconnecting };

QString textForm(NodePhase phase);
// Where `node` is now.
NodePhase nodePhase(const HomeCubit& node);

// What `--status` prints: signedIn, principal, node, scraping, balance, todaysEarnings,
// lastTask, uptimeSeconds, version, updatePending (and updateVersion, the installed newer
// version or null), owedMints (granted rewards not yet recorded and minted), statusLine;
// while reconnecting, retryInSeconds and lastError. Unknown values are null.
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
    // While reconnecting: the next attempt (0 while it runs) and why the last one failed.
    std::optional<qint64> retryInSeconds{};
    QString lastError{};
    // What the node is doing, in the words the dashboard and the tray show.
    QString statusLine{};

    QJsonObject toJson() const;
};

} // namespace norvane
