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

QString trayToolTip(TrayStatus status, const TrayInputs& inputs,
                    const std::optional<TrayFigures>& figures) {
    QString text = QStringLiteral("Norvane Network: ");
    // The status line says it for every state the node itself is in.
    const bool nodeSpeaks = status != TrayStatus::Attention || inputs.xNeedsSignIn;
    if (nodeSpeaks && !inputs.statusLine.isEmpty()) {
        text += inputs.statusLine;
    } else
        switch (status) {
        case TrayStatus::Off:
            text += QStringLiteral("the node is off");
            break;
        case TrayStatus::Connecting:
            text += QStringLiteral("the node is connecting");
            break;
        case TrayStatus::Reconnecting:
            text += QStringLiteral("the node is reconnecting");
            break;
        case TrayStatus::Offline:
            text += QStringLiteral("Offline: waiting for the network");
            break;
        case TrayStatus::On:
            text += QStringLiteral("the node is on");
            break;
        case TrayStatus::Scraping:
            text += QStringLiteral("the node is on, working on a task");
            break;
        case TrayStatus::Attention:
            if (!inputs.signedInWithX) {
                text += QStringLiteral("sign in to run the node");
            } else if (inputs.xNeedsSignIn) {
                text += QStringLiteral("X needs you to sign in again");
            } else {
                text += QStringLiteral("the node went off; open the window");
            }
            break;
        }
    if (figures) {
        text += QStringLiteral("\nTotal Balance: ") % formatNorvanePoints(figures->balance) %
                QStringLiteral("\nToday's Earnings: ") %
                formatNorvanePoints(figures->todaysEarnings);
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
