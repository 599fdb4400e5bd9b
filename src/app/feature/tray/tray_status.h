#pragma once

#include "norvane_app_export.h"

#include <QString>
#include <optional>

namespace norvane {

// What the tray icon says about the node.
enum class TrayStatus { Off, Connecting, Offline, On, Scraping, Attention, Reconnecting };

// What the tray's look is derived from.
struct TrayInputs {
    // The saved sign-in is still being restored: nothing is known yet.
    bool restoring = false;
    // Signed in with an X account: the node can run.
    bool signedInWithX = false;
    bool nodeOn = false;
    bool connecting = false;
    // Switched on, waiting for the machine's network to return.
    bool waitingForNetwork = false;
    bool scraping = false;
    // The user's last switch in this run was to on.
    bool wantedOn = false;
    // Scraping waits until the user signs in to X again.
    bool xNeedsSignIn = false;
    // A newer version was installed under the running client: restarting uses it.
    QString updatedTo = {};
    // Switched on, trying again after its connections failed.
    bool reconnecting = false;
    // What the node is doing, as the dashboard says it (empty: the tray's own words).
    QString statusLine{};
};

// The account figures the dashboard shows, when known.
struct TrayFigures {
    double balance = 0;
    double todaysEarnings = 0;
};

NORVANE_APP_EXPORT TrayStatus trayStatus(const TrayInputs& inputs);

// The tooltip: the status in words, then the balance and today's earnings as the
// dashboard names them, then an installed update.
NORVANE_APP_EXPORT QString trayToolTip(TrayStatus status, const TrayInputs& inputs,
                                       const std::optional<TrayFigures>& figures);

// The text of the menu entry that switches the node: what choosing it does.
NORVANE_APP_EXPORT QString nodeSwitchText(const TrayInputs& inputs);
// Whether that entry switches the node off.
NORVANE_APP_EXPORT bool nodeSwitchTurnsOff(const TrayInputs& inputs);

} // namespace norvane
