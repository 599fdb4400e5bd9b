import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Norvane

// The narrow form: header, total earnings and today's earnings with the node switch.
// The uptime counts from the user's "On" tap and returns to 0 on "Off".
Flickable {
    id: view

    property string screenName
    property string thumbnail
    property QtObject nodeState
    readonly property alias uptime: counter

    signal activeChanged(bool active)

    function startTimer(active) {
        activeChanged(active);
        if (active)
            counter.start();
        else
            counter.stop();
    }

    contentWidth: width
    contentHeight: column.implicitHeight + 32
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    UptimeCounter {
        id: counter
    }

    ColumnLayout {
        id: column

        x: 16
        y: 16
        width: view.width - 32
        spacing: 0

        HomeMobileHeader {
            Layout.fillWidth: true
            hasTwitter: view.screenName !== "" || view.thumbnail !== ""
            thumbnail: view.thumbnail
            showClose: false
        }

        XSessionBanner {
            objectName: "xSessionBanner"
            Layout.fillWidth: true
            Layout.topMargin: visible ? 16 : 0
        }

        TotalEarning {
            Layout.fillWidth: true
            Layout.topMargin: 32
            balance: view.nodeState ? view.nodeState.balance : 0
            internetSpeed: view.nodeState ? view.nodeState.internetSpeed : 0
            internetPing: view.nodeState ? view.nodeState.internetPing : 0
            uptimeSeconds: counter.uptimeSeconds
        }

        EarningContainer {
            Layout.fillWidth: true
            Layout.topMargin: 32
            todaysEarnings: view.nodeState ? view.nodeState.todaysEarnings : 0
            isActive: view.nodeState ? view.nodeState.isActive : false
            waitingForNetwork: view.nodeState ? !!view.nodeState.waitingForNetwork : false
            uptimeSeconds: counter.uptimeSeconds
            onActiveChanged: active => view.startTimer(active)
        }

        Item {
            Layout.preferredHeight: 232
        }
    }
}
