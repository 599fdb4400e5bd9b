import QtQuick
import QtQuick.Controls.Basic
import Norvane.Services

// The blocking loading overlay: a half-black mask over the window with a yellow box
// holding a black spinner. Taps do not dismiss it.
Item {
    visible: Overlay.visible

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.5)
    }

    // Swallows every pointer and wheel event while shown.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        onWheel: wheel => wheel.accepted = true
    }

    Rectangle {
        anchors.centerIn: parent
        width: 75
        height: 75
        radius: 16
        color: "#ffee53"

        BusyIndicator {
            anchors.centerIn: parent
            width: 25
            height: 25
            running: parent.visible
            palette.dark: "#000000"
        }
    }
}
