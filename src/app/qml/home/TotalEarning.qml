import QtQuick
import QtQuick.Layouts
import Norvane

// The narrow form's yellow card: the total balance, network quality and uptime.
Rectangle {
    id: card

    required property real balance
    required property real internetSpeed
    required property int internetPing
    required property int uptimeSeconds

    color: AppColors.accentYellow
    radius: 30
    implicitHeight: column.implicitHeight + 48

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 24
        spacing: 0

        StyledText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "1 Epoch Earnings"
            textStyle: TextStyles.urbanistSemiBold(16, "black")
        }

        NorvanePoints {
            Layout.fillWidth: true
            Layout.topMargin: 8
            value: card.balance
            fontSize: 28
            textColor: "black"
            iconSize: 24
            alignment: Qt.AlignHCenter
        }

        Item {
            Layout.fillWidth: true
            Layout.topMargin: 16
            implicitHeight: Math.max(quality.implicitHeight, uptime.implicitHeight)

            Column {
                id: quality

                anchors.left: parent.left
                anchors.top: parent.top
                width: Math.min(implicitWidth, parent.width - uptime.width - 8)

                RowText {
                    objectName: "speedText"
                    width: parent.width
                    label: "Network Quality: "
                    value: Formats.speed(card.internetSpeed)
                    color: "black"
                }

                RowText {
                    objectName: "pingText"
                    width: parent.width
                    label: "Ping: "
                    value: Formats.ping(card.internetPing)
                    color: "black"
                }
            }

            RowText {
                id: uptime

                objectName: "uptimeText"
                anchors.right: parent.right
                anchors.top: parent.top
                label: "Uptime: "
                value: Formats.uptime(card.uptimeSeconds)
                color: "black"
            }
        }
    }
}
