import QtQuick
import QtQuick.Layouts
import Norvane

// The balance panel of the narrow form's dashboard page: the amounts with how long the
// node has been on since it was switched on and today. The device box and the note are
// fixed texts.
Rectangle {
    id: panel

    required property real balance
    required property real todaysEarnings
    required property int uptimeSinceOnSeconds
    required property int uptimeTodaySeconds

    color: AppColors.cardGrey
    radius: 24
    implicitHeight: 517

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 24
        spacing: 0

        StyledText {
            Layout.fillWidth: true
            Layout.bottomMargin: 32
            text: "Balance"
            elide: Text.ElideRight
            maximumLineCount: 1
            textStyle: TextStyles.labelSemiBold(18)
        }

        NorvanePoints {
            Layout.fillWidth: true
            Layout.bottomMargin: 16
            title: "Total Balance"
            value: panel.balance
            fontSize: 32
            textColor: "white"
            iconSize: 40
            alignment: Qt.AlignLeft
        }

        StyledText {
            Layout.fillWidth: true
            Layout.bottomMargin: 32
            objectName: "uptimeSinceOn"
            text: "Uptime: " + Formats.uptimeInWords(panel.uptimeSinceOnSeconds)
            elide: Text.ElideRight
            maximumLineCount: 1
            textStyle: TextStyles.labelRegular(12, AppColors.mutedGrey)
        }

        NorvanePoints {
            Layout.fillWidth: true
            Layout.bottomMargin: 16
            title: "Today Reward"
            value: panel.todaysEarnings
            fontSize: 32
            textColor: "white"
            iconSize: 40
            alignment: Qt.AlignLeft
        }

        StyledText {
            Layout.fillWidth: true
            objectName: "uptimeToday"
            text: "Uptime today: " + Formats.uptimeInWords(panel.uptimeTodaySeconds)
            elide: Text.ElideRight
            maximumLineCount: 1
            textStyle: TextStyles.labelRegular(12, AppColors.mutedGrey)
        }

        Item {
            Layout.fillHeight: true
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 51
            Layout.bottomMargin: 16
            color: "transparent"
            border.width: 1
            border.color: "white"
            radius: 24

            StyledText {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - 32 - ratio.width - 8)
                elide: Text.ElideRight
                text: "Device Type:Only Node Ver."
                textStyle: TextStyles.labelRegular(14)
            }

            StyledText {
                id: ratio

                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "1.00x"
                textStyle: TextStyles.labelSemiBold(16)
            }
        }

        StyledText {
            Layout.fillWidth: true
            Layout.bottomMargin: 32
            wrapMode: Text.Wrap
            text: "You can get reward boosters through various devices and node data. To change the settings, click 'here'"
            textStyle: TextStyles.labelRegular(12, AppColors.mutedGrey)
        }
    }
}
