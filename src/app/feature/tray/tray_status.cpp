#include "feature/tray/tray_status.h"

#include "feature/widgets/norvane_points_format.h"

#include <QStringBuilder>

namespace norvane {

TrayStatus trayStatus(const TrayInputs& inputs) {
    if (inputs.restoring) {
        return TrayStatus::Off;
    }
    if (inputs.signedInWithX && inputs.xNeedsSignIn) {
        return TrayStatus::Attention;
    }
    if (inputs.nodeOn) {
        return inputs.scraping ? TrayStatus::Scraping : TrayStatus::On;
    }
    if (inputs.waitingForNetwork) {
        return TrayStatus::Offline;
    }
    if (inputs.reconnecting) {
        return TrayStatus::Reconnecting;
    }
    if (inputs.connecting) {
        return TrayStatus::Connecting;
    }
    if (!inputs.signedInWithX) {
        return TrayStatus::Attention;
    }
    // Switched on, yet off without the user's say: the connection failed or dropped.
    return inputs.wantedOn ? TrayStatus::Attention : TrayStatus::Off;
}

namespace {

// The tray's own words for a status, where no status line says it.
QString statusWords(TrayStatus status, const TrayInputs& inputs) {
    switch (status) {
    case TrayStatus::Off:
        return QStringLiteral("the node is off");
    case TrayStatus::Connecting:
        return QStringLiteral("the node is connecting");
    case TrayStatus::Reconnecting:
        return QStringLiteral("the node is reconnecting");
    case TrayStatus::Offline:
        return QStringLiteral("Offline: waiting for the network");
    case TrayStatus::On:
        return QStringLiteral("the node is on");
    case TrayStatus::Scraping:
        return QStringLiteral("the node is on, working on a task");
    case TrayStatus::Attention:
        if (!inputs.signedInWithX) {
            return QStringLiteral("sign in to run the node");
        }
        if (inputs.xNeedsSignIn) {
            return QStringLiteral("X needs you to sign in again");
        }
        return QStringLiteral("the node went off; open the window");
    }
    return {};
}

} // namespace

QString trayToolTip(TrayStatus status, const TrayInputs& inputs,
                    const std::optional<TrayFigures>& figures) {
    // The status line says it for every state the node itself is in.
    const bool nodeSpeaks = status != TrayStatus::Attention || inputs.xNeedsSignIn;
    QString text = QStringLiteral("Norvane Network: ") % (nodeSpeaks && !inputs.statusLine.isEmpty()
                                                              ? inputs.statusLine
                                                              : statusWords(status, inputs));
    if (figures) {
        text += QStringLiteral("\nTotal Balance: ") % formatNorvanePoints(figures->balance) %
                QStringLiteral("\nToday's Earnings: ") %
                formatNorvanePoints(figures->todaysEarnings);
    }
    if (!inputs.updatedTo.isEmpty()) {
        text += QStringLiteral("\nUpdated to %1: restart to use it").arg(inputs.updatedTo);
    }
    return text;
}

bool nodeSwitchTurnsOff(const TrayInputs& inputs) {
    return inputs.nodeOn || inputs.connecting || inputs.waitingForNetwork || inputs.reconnecting;
}

QString nodeSwitchText(const TrayInputs& inputs) {
    return nodeSwitchTurnsOff(inputs) ? QStringLiteral("Node off") : QStringLiteral("Node on");
}

} // namespace norvane
