import QtQuick
import QtQuick.Layouts
import Norvane

// Connection status: the badge follows whether the node is on (or waits for the network); the switch,
// the network quality and the linked X account below it.
Rectangle {
    id: panel

    required property real internetSpeed
    required property int internetPing
    required property bool isActive
    // Switched on, with no network to connect over.
    property bool waitingForNetwork: false
    // Switched on, trying again after its connections failed.
    readonly property bool reconnecting: statusLine.reconnecting
    property real windowWidth: Window.width

    signal activeChanged(bool active)

    color: AppColors.cardGrey
    radius: 30
    implicitHeight: column.implicitHeight + 48

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 24
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            ButtonIcon {
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                icon: "assets/icons/ic_phone.svg"
                backgroundColor: AppColors.tileGrey
                padding: 6
            }

            StyledText {
                Layout.fillWidth: true
                text: "Connection Status"
                elide: Text.ElideRight
                maximumLineCount: 1
                textStyle: TextStyles.urbanistSemiBold(14)
            }

            StatusBadge {
                objectName: "statusBadge"
                text: panel.waitingForNetwork ? "Offline: waiting for the network" : panel.isActive ? "Connected" : panel.reconnecting ? "Reconnecting" : "Disconnected"
                color: panel.waitingForNetwork ? AppColors.mutedGrey : panel.isActive ? AppColors.positiveGreen : AppColors.negativeOrange
            }
        }

        WsConnectContainer {
            objectName: "switch"
            Layout.fillWidth: true
            // Waiting for the network or reconnecting, the node is still switched on.
            isActive: panel.isActive || panel.waitingForNetwork || panel.reconnecting
            height: ScreenLayout.switchHeight(panel.windowWidth)
            Layout.preferredHeight: height
            onActiveChanged: active => panel.activeChanged(active)
        }

        StatusLineRow {
            id: statusLine

            Layout.fillWidth: true
        }

        Item {
            Layout.fillWidth: true
            implicitHeight: Math.max(speed.implicitHeight, ping.implicitHeight)

            RowText {
                id: speed

                objectName: "speedText"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - ping.width - 8)
                label: "Network Quality: "
                value: Formats.speed(panel.internetSpeed)
            }

            RowText {
                id: ping

                objectName: "pingText"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                label: "Ping: "
                value: Formats.ping(panel.internetPing)
            }
        }

        TwitterStatus {
            Layout.fillWidth: true
        }
    }
}
