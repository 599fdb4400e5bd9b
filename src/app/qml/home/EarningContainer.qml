import QtQuick
import QtQuick.Layouts
import Norvane

// The narrow form's today's earnings card with the uptime, and the node switch (with a
// line above it while the node waits for the network).
ColumnLayout {
    id: container

    required property real todaysEarnings
    required property bool isActive
    required property int uptimeSeconds
    // Switched on, with no network to connect over.
    property bool waitingForNetwork: false

    signal activeChanged(bool active)

    spacing: 16

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 48
        color: AppColors.panelDark
        radius: 30

        ColumnLayout {
            id: cardColumn

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 24
            spacing: 8

            StyledText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Today's Earnings"
                textStyle: TextStyles.urbanistSemiBold(16)
            }

            Item {
                Layout.fillWidth: true
                implicitHeight: Math.max(amount.implicitHeight, uptime.implicitHeight)

                NorvanePoints {
                    id: amount

                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - uptime.width - 8)
                    value: container.todaysEarnings
                    fontSize: 16
                    textColor: "white"
                    iconSize: 24
                    alignment: Qt.AlignHCenter
                }

                RowText {
                    id: uptime

                    objectName: "uptimeText"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    label: "Uptime: "
                    value: Formats.uptime(container.uptimeSeconds)
                }
            }
        }
    }

    StyledText {
        objectName: "offlineText"
        Layout.fillWidth: true
        visible: container.waitingForNetwork
        horizontalAlignment: Text.AlignHCenter
        text: "Offline: waiting for the network"
        textStyle: TextStyles.urbanistSemiBold(12, AppColors.mutedGrey)
    }

    WsConnectContainer {
        objectName: "switch"
        Layout.fillWidth: true
        Layout.preferredHeight: 44
        // Waiting for the network or reconnecting, the node is still switched on.
        isActive: container.isActive || container.waitingForNetwork || statusLine.reconnecting
        onActiveChanged: active => container.activeChanged(active)
    }

    StatusLineRow {
        id: statusLine

        Layout.fillWidth: true
        // The line above says it while offline.
        visible: !container.waitingForNetwork
    }
}
