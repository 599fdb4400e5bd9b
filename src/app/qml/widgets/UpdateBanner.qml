import QtQuick
import Norvane
import Norvane.Services

// Shown once a newer version was installed under the running client: what happened, and
// "Restart now", which ends this run as quitting does and starts the new program.
Rectangle {
    id: banner

    objectName: "updateBanner"
    visible: Update.pending
    implicitWidth: 640
    implicitHeight: 56
    radius: 12
    color: AppColors.cardGrey
    border.width: 1
    border.color: AppColors.accentYellow

    Accessible.role: Accessible.AlertMessage
    Accessible.name: Update.notice

    StyledText {
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: restartButton.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: Update.notice
        textStyle: TextStyles.urbanistSemiBold(15, "white")
    }

    DefaultButton {
        id: restartButton

        objectName: "restartNowButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 150
        implicitHeight: 40
        text: "Restart now"
        fontSize: 15
        textColor: "black"
        backgroundColor: AppColors.accentYellow
        borderColor: AppColors.accentYellow
        Accessible.role: Accessible.Button
        Accessible.name: text
        onTap: Update.restartNow()
    }
}
