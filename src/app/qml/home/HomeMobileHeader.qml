import QtQuick
import Norvane

// The narrow form's header: the short logo, and at the right a close button, the
// default profile picture, or the account's avatar that opens the profile page.
Item {
    id: header

    property bool hasTwitter: false
    property string thumbnail
    property bool showClose: false

    implicitHeight: 40

    DefaultImage {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 78
        height: 21
        path: "assets/images/logo_norvane_short.png"
    }

    ButtonIcon {
        objectName: "closeButton"
        anchors.right: parent.right
        width: 40
        height: 40
        visible: header.showClose
        icon: "assets/icons/ic_close_black.svg"
        backgroundColor: "black"
        padding: 10
        onTap: if (Navigation.stack) Navigation.stack.pop()
    }

    DefaultImage {
        anchors.right: parent.right
        width: 40
        height: 40
        visible: !header.showClose && !header.hasTwitter
        path: "assets/icons/ic_default_profile.svg"
    }

    RoundedImage {
        objectName: "avatar"
        anchors.right: parent.right
        width: 40
        height: 40
        visible: !header.showClose && header.hasTwitter
        url: header.thumbnail

        MouseArea {
            anchors.fill: parent
            enabled: parent.visible
            cursorShape: Qt.PointingHandCursor
            onClicked: if (Navigation.stack) Navigation.stack.push(Qt.resolvedUrl("../profile/ProfilePage.qml"))
        }
    }
}
