#pragma once

#include "feature/control/node_status.h"
#include "norvane_app_export.h"

#include <QString>
#include <optional>

namespace norvane {

// What the one line about the node is made of.
struct StatusLineInputs {
    NodePhase phase = NodePhase::Off;
    // The task being worked on, while there is one.
    QString taskKind{};
    QString taskUrl{};
    // X holds scraping back.
    bool xNeedsSignIn = false;
    bool xRateLimited = false;
    // While reconnecting: why, and the seconds until the next try (0 while it runs).
    QString retryReason{};
    std::optional<qint64> retryInSeconds{};
};

// The line the dashboard, the tray and `--status` show: "Waiting for the next task",
// "The network refused the connection (503). Trying again in 40 s", ...
NORVANE_APP_EXPORT QString statusLine(const StatusLineInputs& inputs);

// "Trying again in 40 s" (in 1 s, in 2 min 5 s), or "Trying again now" at 0.
NORVANE_APP_EXPORT QString nextTryText(qint64 seconds);

} // namespace norvane
