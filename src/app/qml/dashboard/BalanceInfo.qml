import QtQuick
import QtQuick.Layouts
import Norvane

// One balance card of the desktop dashboard, with how long the node has been on.
Rectangle {
    id: card

    required property string title
    required property real amount
    required property int uptimeSeconds
    property string uptimeLabel: "Uptime: "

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

        StyledText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: card.title
            textStyle: TextStyles.urbanistSemiBold(16)
        }

        NorvanePoints {
            Layout.fillWidth: true
            value: card.amount
            fontSize: 18
            textColor: AppColors.accentYellow
            iconSize: 24
            alignment: Qt.AlignHCenter
        }

        StyledText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            objectName: "uptimeLine"
            text: card.uptimeLabel + Formats.uptime(card.uptimeSeconds)
            textStyle: TextStyles.urbanistRegular(14)
        }
    }
}
