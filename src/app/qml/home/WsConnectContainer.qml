import QtQuick
import Norvane

// The node switch: "On" and "Off" halves; the half matching the node's state is
// filled. Both halves take taps in every state.
Rectangle {
    id: container

    required property bool isActive

    signal activeChanged(bool active)

    implicitHeight: 44
    color: AppColors.panelDark
    radius: Math.min(30, height / 2)

    DefaultButton {
        objectName: "onButton"
        anchors.left: parent.left
        width: parent.width / 2
        height: container.height
        text: "On"
        fontSize: 12
        textColor: container.isActive ? AppColors.panelDark : AppColors.positiveGreen
        backgroundColor: container.isActive ? AppColors.positiveGreen : AppColors.panelDark
        borderColor: AppColors.panelDark
        onTap: container.activeChanged(true)
    }

    DefaultButton {
        objectName: "offButton"
        anchors.right: parent.right
        width: parent.width / 2
        height: container.height
        text: "Off"
        fontSize: 12
        textColor: container.isActive ? AppColors.negativeOrange : AppColors.panelDark
        backgroundColor: container.isActive ? AppColors.panelDark : AppColors.negativeOrange
        borderColor: AppColors.panelDark
        onTap: container.activeChanged(false)
    }
}
